// The holders of the keys card and the identified copies without widgets: the enabling table
// by holder kind, the seek filter, the movements started on the transfer page or booked here,
// the GUID of a holding, identifier ranges and their text checks, and the rights of every write.
#include "KeysCardFixture.h"
#include "handover/KeyHoldersUnit.h"
#include "handover/StampedKeysUnit.h"
#include "handover/TransferUnit.h"
#include "platform/Presenter.h"
#include "shell/ShellServicesFixture.h"
#include "support/SecondProcess.h"

#include <gtest/gtest.h>

namespace clavora::test {
namespace {

// Each test sets up a key with the fixture's helpers, calls a holder, transfer or identifier
// function, and then checks what was stored. Three kinds of check recur: a list built again from
// the database, a second database from reopen(), and fileBytes() compared before and after a call
// that must write nothing. Rights, the read-only flag and the shell services are global state,
// which tests change in place. Some tests start a helper process that holds a record or the lock,
// and wait for its "held" line before they act.
class KeyHolders : public KeysCardFixture {
protected:
    // Builds a new list on every call, so a test that has booked something calls it again to see
    // the result.
    std::unique_ptr<TOwnersInfoList> holdings(int64_t key) {
        return createOwnersInfoList(db(), key, 0, true);
    }
    // Gives the first row of that kind, or nullptr when there is none. Rows of the same kind
    // further down are not reached, so tests use it where one holder per kind is enough.
    TOwnerInfo* holdingOf(TOwnersInfoList& list, int32_t type) {
        for (int32_t i = 0; i < list.Count(); ++i)
            if (list.item(i)->OwnerType == type) return list.item(i);
        return nullptr;
    }
};

TEST_F(KeyHolders, TheActionsFollowTheKindOfHolder) {
    struct Case {
        int32_t type;
        unsigned actions;
    };
    const unsigned always = haDetails | haPrintOwners;
    // The widest set. The bunch row below is derived from it by removing haGotoHolder, which
    // leaves return, loss, receipt, lend control and the two common actions.
    const unsigned person = haGotoHolder | haReturn | haLost | haReceipt | haLendControl | always;
    const Case cases[] = {
        {owManu, always},
        {owStandardStorage, always},
        {owAPerson, person},
        {owBunch, person & ~haGotoHolder},
        {owLost, haGotoHolder | haFound | haReceipt | haLendControl | always},
        {owDamaged, haReceipt | haNotDamaged | always},
    };
    // The masks are compared whole, so an action added to a kind of holder fails here until the
    // table is extended too.
    for (const Case& c : cases) {
        TOwnerInfo h;
        h.OwnerType = c.type;
        EXPECT_EQ(holderActionsFor(&h, false), c.actions) << c.type;
        EXPECT_EQ(holderActionsFor(&h, true), 0u) << "nothing while the card edits";
    }
    // A card with no selected holder may pass nullptr; the answer is an empty mask.
    EXPECT_EQ(holderActionsFor(nullptr, false), 0u);
}

TEST_F(KeyHolders, TheSeekFilterFindsHolderNamesAndIdentifiers) {
    const int64_t key = savedKey(QStringLiteral("K"), 5, cab);
    const int64_t huber = item(rcPerson, {{"n", "Huber"}});
    ASSERT_EQ(db().saveDB(), rOk);
    (void)issue(key, person, 1, QStringLiteral("A-17"), cab);
    (void)issue(key, huber, 1, QString(), cab);
    const auto list = holdings(key);
    struct Case {
        const char* seek;
        size_t rows;
    };
    // The rows show the matching rule: an empty filter keeps both holders, case is ignored ("MEI",
    // "a-1"), part of a text is enough ("a-1" finds A-17), and blanks around the text are dropped
    // ("  hub ").
    for (const Case& c : {Case{"", 2}, Case{"MEI", 1}, Case{"a-1", 1}, Case{"  hub ", 1}, Case{"x", 0}}) {
        SCOPED_TRACE(c.seek);
        EXPECT_EQ(holdingRows(*list, QString::fromLatin1(c.seek), false).size(), c.rows);
    }
    const auto rows = holdingRows(*list, QStringLiteral("a-17"), false);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].cells[0], QStringLiteral("Meier")) << "found by the identifier, not by the name";
    EXPECT_EQ(rows[0].cells[2], QStringLiteral("A-17"));
}

// Return, loss and find of a holding start on the transfer page with the holding, which books
// them with date, remark and receipt: nothing is booked from the card. A person's keys show
// the person on the persons card first (not activated); a bunch stays where it is.
TEST_F(KeyHolders, ReturnLossAndFindStartOnTheTransferPageWithTheHolding) {
    FakeHost host;
    TShellServices services{shown, host};
    // The services are a local object behind a global pointer, so the pointer is cleared again at
    // the end of the test.
    setShellServices(&services);
    const int64_t key = savedKey(QStringLiteral("K"), 5, cab);
    TKeyFields bf = keyFields(QStringLiteral("Bund"));
    // A bunch is saved through the same service as a key; only the record class makes it one.
    bf.recordClass = rcKeyBunch;
    const int64_t bunch = service.save(0, bf).id;
    (void)issue(key, person, 2, QStringLiteral("A1"), cab);
    (void)issue(key, bunch, 1, QString(), cab);
    // Books one loss directly, so that the list also holds an owLost row for the last case. Of the
    // person's 2 copies 1 stays held and 1 is lost, which is why every case expects the count 1.
    TTransferOrder lost;
    lost.ItemId = key;
    lost.Count = 1;
    lost.Date = GetLocalPackedDate();
    setOrderEndpoints(lost, tmLost, person, 0);
    // The order names the holder line it takes the copy from. The temporary list lives until the
    // end of this statement, long enough to read the GUID.
    lost.PrevLineGuid = holdingOf(*holdings(key), owAPerson)->GUID;
    ASSERT_TRUE(lost.execute());
    // Taken after the issues and the loss, so a difference found later can only come from the
    // starts in the loop.
    const QByteArray before = fileBytes();

    struct Case {
        int32_t holderType;
        TransferModeType mode;
        int64_t holder;
        const char* count;
        int64_t cabinet;
        bool personShown;
    };
    // Only a return carries the cabinet along; loss and find start with 0. The lost row still
    // names the person who lost the copy, yet starting its find does not show that person.
    const Case cases[] = {
        {owAPerson, tmReturn, person, "1", cab, true},
        {owAPerson, tmLost, person, "1", 0, true},
        {owBunch, tmReturn, bunch, "1", cab, false},
        {owBunch, tmLost, bunch, "1", 0, false},
        {owLost, tmFound, person, "1", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.holderType << "/" << int(c.mode));
        // Forgets the pages of the previous case. Otherwise its transfer would be counted again,
        // and a persons page left over from it could pass for one shown now.
        host.pages = {};
        host.created.clear();
        auto list = holdings(key);
        TOwnerInfo* h = holdingOf(*list, c.holderType);
        ASSERT_NE(h, nullptr);
        (void)startHoldingTransfer(*h, c.mode);
        ASSERT_NE(host.existing(pgTransfer), nullptr);
        ASSERT_EQ(host.existing(pgTransfer)->transfers.size(), 1u);
        const TTransferStart& t = host.existing(pgTransfer)->transfers[0];
        EXPECT_EQ(t.mode, c.mode);
        EXPECT_EQ(t.item, key);
        EXPECT_EQ(t.holder, c.holder);
        EXPECT_EQ(t.count, QByteArray(c.count).toInt());
        EXPECT_EQ(t.cabinetHook, c.cabinet);
        // The start carries the GUID as UTF-8 bytes while the row has it as text, hence the
        // conversion.
        EXPECT_EQ(QString::fromUtf8(t.guid), h->GUID);
        EXPECT_FALSE(t.guid.isEmpty());
        EXPECT_EQ(t.copyID, h->CopyID);
        const FakePage* persons = host.existing(pgPersons);
        // A persons page that was never created counts as not shown, so the null check belongs to
        // the comparison.
        EXPECT_EQ(persons && persons->current == person, c.personShown);
        EXPECT_EQ(host.current, 1) << "the holder's page is not activated";
    }
    EXPECT_EQ(fileBytes(), before) << "nothing booked from the card";

    // What the holding does not offer, or the user may not do, starts nothing.
    host.pages = {};
    auto list = holdings(key);
    // A person's row does not offer haFound and a lost row does not offer haReturn, so these two
    // calls fail on the action table, before any right matters.
    EXPECT_FALSE(startHoldingTransfer(*holdingOf(*list, owAPerson), tmFound));
    EXPECT_FALSE(startHoldingTransfer(*holdingOf(*list, owLost), tmReturn));
    // Loss is offered for a person's row, so with this right withdrawn the next call can fail only
    // on the right.
    userAuth().Rights[UserCanKeyLost] = UaNo;
    const size_t messages = shown.requests.size();
    EXPECT_FALSE(startHoldingTransfer(*holdingOf(*list, owAPerson), tmLost));
    EXPECT_EQ(shown.requests.size(), messages + 1) << "the refusal is shown";
    // The pages were emptied before the three refused calls, so a missing transfer page covers all
    // of them.
    EXPECT_EQ(host.existing(pgTransfer), nullptr);
    setShellServices(nullptr);
}

// A bunch's copies are lost from the bunch; found again they come back into the cabinet.
TEST_F(KeyHolders, ABunchsCopyIsLostFromTheBunchAndFoundAgain) {
    const int64_t key = savedKey(QStringLiteral("K"), 3, cab);
    TKeyFields bf = keyFields(QStringLiteral("Bund"));
    bf.recordClass = rcKeyBunch;
    const int64_t bunch = service.save(0, bf).id;
    // issue() returns the GUID of the new holder line, which the loss order below needs as its
    // source.
    const QString line = issue(key, bunch, 1, QString(), cab);
    TTransferOrder o;
    o.ItemId = key;
    o.Count = 1;
    o.Date = GetLocalPackedDate();
    o.PrevLineGuid = line;
    setOrderEndpoints(o, tmLost, bunch, 0);
    ASSERT_TRUE(o.execute());
    auto list = holdings(key);
    EXPECT_EQ(holdingOf(*list, owBunch), nullptr) << "the bunch holds it no more";
    const TOwnerInfo* gone = holdingOf(*list, owLost);
    ASSERT_NE(gone, nullptr);
    // The lost row keeps the bunch as its holder, and the find order further down has to name that
    // same holder.
    EXPECT_EQ(gone->HolderID, bunch);
    // The loss lowers the key's count from 3 to 2, read here from the reopened data.
    EXPECT_EQ(reopen()->getItemField(key, "cnt"), "2");
    TTransferOrder found;
    found.ItemId = key;
    found.Count = 1;
    found.Date = GetLocalPackedDate();
    // The find starts from the lost row, which has its own place in the list; the line of the
    // first issue is no longer the source.
    found.PrevLineGuid = gone->GUID;
    // The cabinet given here is where the copy goes back to. That empties the holder list and
    // brings the count from 2 to 3.
    setOrderEndpoints(found, tmFound, bunch, cab);
    ASSERT_TRUE(found.execute());
    EXPECT_EQ(holdings(key)->Count(), 0);
    EXPECT_EQ(reopen()->getItemField(key, "cnt"), "3");
}

// The revocation of a defect and every holding back at once are booked from the card.
TEST_F(KeyHolders, ADefectIsRevokedAndEveryHoldingTakenBackAtOnce) {
    const int64_t key = savedKey(QStringLiteral("K"), 5, cab);
    defect(key, QStringLiteral("7"), cab);
    auto list = holdings(key);
    TOwnerInfo* broken = holdingOf(*list, owDamaged);
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(broken->CopyID, QStringLiteral("7"));
    // One of the 5 copies is defective. The total on the key and the count on its cabinet link
    // both drop to 4, and the two have to move together.
    EXPECT_EQ(reopen()->getItemField(key, "cnt"), "4");
    EXPECT_EQ(reopen()->getLinkSetting(key, cab, "ct"), "4");
    // Sets the answer to the confirmation that revokeDefectNow asks for. After a no the row is
    // still usable, and the second call revokes the same defect.
    no();
    EXPECT_FALSE(revokeDefectNow(*broken)) << "answered no";
    yes();
    ASSERT_TRUE(revokeDefectNow(*broken));
    EXPECT_EQ(holdings(key)->Count(), 0);
    EXPECT_EQ(reopen()->getItemField(key, "cnt"), "5");

    (void)issue(key, person, 1, QString(), cab);
    (void)issue(key, item(rcPerson, {{"n", "Huber"}}), 2, QString(), cab);
    // With no particular holder or identifier given, the call takes back both holdings, 1 and 2
    // copies, so total and cabinet count are 5 again.
    ASSERT_TRUE(returnKeyOfHolder(key, 0, QString(), 0));
    EXPECT_EQ(holdings(key)->Count(), 0);
    auto fresh = reopen();
    EXPECT_EQ(fresh->getItemField(key, "cnt"), "5");
    EXPECT_EQ(fresh->getLinkSetting(key, cab, "ct"), "5");
}

TEST_F(KeyHolders, AMovementIsRefusedWhileAnotherWorkstationHoldsTheKeyOrTheHolder) {
    const int64_t key = savedKey(QStringLiteral("K"), 5, cab);
    (void)issue(key, person, 1, QString(), cab);
    // Either record is enough to block the booking: the key itself, or the person who holds it.
    for (const int64_t held : {key, person}) {
        SecondProcess other(QStringLiteral("booking_helper"),
                            QStringList{dir.path(), QStringLiteral("Data"), QStringLiteral("OTHER@PC9"),
                                        QStringLiteral("reserve"), QString::number(held)});
        // Waits until the helper reports its hold. Without this the return could run first and
        // succeed.
        ASSERT_EQ(other.line(), "held");
        // The snapshot is taken once the helper holds the record, so only a write by the refused
        // call could change the comparison.
        const QByteArray before = fileBytes();
        EXPECT_FALSE(returnKeyOfHolder(key, 0, QString(), 0)) << held;
        EXPECT_TRUE(lastMessage().contains(QStringLiteral("OTHER"))) << lastMessage().toStdString();
        EXPECT_EQ(fileBytes(), before);
        EXPECT_EQ(other.finish(), 0);
    }
    // The same call succeeds once nobody holds the records, which shows that the hold alone caused
    // the refusals.
    EXPECT_TRUE(returnKeyOfHolder(key, 0, QString(), 0));
}

TEST_F(KeyHolders, AHoldingGetsItsGuidOnlyWhereTheDataMayChange) {
    const int64_t key = savedKey(QStringLiteral("K"), 5, cab);
    // A holder line of older data, without GUID.
    db().setItemField(key, "own", "E" + QByteArray::number(person) + "=1|2024-01-02");
    link(key, person);
    ASSERT_EQ(db().saveDB(), rOk);
    struct Case {
        const char* what;
        bool readOnly, timeTravel;
    };
    // Each case sets just one of the two flags, so each is shown to refuse on its own.
    for (const Case& c : {Case{"read-only", true, false}, Case{"past state", false, true}}) {
        SCOPED_TRACE(c.what);
        shellGlobals().readOnly = c.readOnly;
        shellGlobals().timeTravelMode = c.timeTravel;
        const QByteArray before = fileBytes();
        auto list = holdings(key);
        EXPECT_FALSE(ensureHoldingGuid(*list->item(0)));
        EXPECT_EQ(lastMessage(), KeyHoldersUnit::GetText(9));
        EXPECT_EQ(fileBytes(), before);
        // Both flags are global and have to be cleared before the next case and before the
        // successful call below.
        shellGlobals().readOnly = false;
        shellGlobals().timeTravelMode = false;
    }
    auto list = holdings(key);
    ASSERT_TRUE(ensureHoldingGuid(*list->item(0)));
    EXPECT_FALSE(list->item(0)->GUID.isEmpty());
    // A list built anew shows the same GUID, so it was stored with the holding and not merely set
    // on the row in memory.
    EXPECT_EQ(holdings(key)->item(0)->GUID, list->item(0)->GUID);
}

// ----- identified copies -------------------------------------------------------------------

TEST_F(KeyHolders, IdentifierRangesFollowTheirRule) {
    struct Case {
        const char* text;
        int count;
        const char* first;
        const char* last;
    };
    // A count of 0 means the text is no range. Leading zeros are kept ("001" to "012"), and
    // without them the width may grow ("9-10"). Start and end may lie at most 100 apart: 1-101
    // gives 101 identifiers, 1-102 is refused. A start of 0, a falling range, letters and a second
    // dash are refused as well.
    const Case cases[] = {
        {"001-012", 12, "001", "012"},
        {"1-3", 3, "1", "3"},
        {"9-10", 2, "9", "10"},
        {"5-200", 0, "", ""},
        {"7-3", 0, "", ""},
        {"0-4", 0, "", ""},
        {"-4", 0, "", ""},
        {"A1-A3", 0, "", ""},
        {"1-2-3", 0, "", ""},
        {"1-102", 0, "", ""},
        {"1-101", 101, "1", "101"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = offeredIdentifierRange(QString::fromLatin1(c.text));
        ASSERT_EQ(r.has_value(), c.count > 0);
        // For a refused text the optional is empty and must not be read further.
        if (!r) continue;
        const QStringList ids = r->identifiers();
        EXPECT_EQ(ids.size(), c.count);
        EXPECT_EQ(ids.first(), QString::fromLatin1(c.first));
        EXPECT_EQ(ids.last(), QString::fromLatin1(c.last));
    }
}

TEST_F(KeyHolders, NewIdentifiersPassTheTextCheckOfHolderLines) {
    const int64_t key = savedKey(QStringLiteral("K"), 5, cab);
    // One character over the limit; the save at the end of this test shows that 100 are still
    // accepted.
    const QString tooLong(101, QLatin1Char('x'));
    // The vertical tab literal is split in two because a hex escape takes in every hex digit that
    // follows: written in one piece, the 1 would become part of the escape.
    for (const QString& bad : {QStringLiteral("A;1"), QStringLiteral("A|1"), QStringLiteral("A\t1"),
                               QStringLiteral("A\x0B"
                                              "1"),
                               tooLong, QStringLiteral("  ")}) {
        SCOPED_TRACE(bad.toStdString());
        const QByteArray before = fileBytes();
        // The good identifier comes first on purpose: the whole list has to be checked before the
        // first write, or "ok1" would already be stored when the bad one is met.
        EXPECT_FALSE(saveCopyIdentifiers(key, {QStringLiteral("ok1"), bad}, cab, QString()).ok);
        EXPECT_EQ(fileBytes(), before) << "not even the good one";
    }
    // The identifier is valid here, so only the semicolon in the hook can cause the refusal.
    EXPECT_FALSE(saveCopyIdentifiers(key, {QStringLiteral("1")}, cab, QStringLiteral("H;1")).ok)
        << "the hook too";
    const TCopiesWriteResult r =
        saveCopyIdentifiers(key, {QString(100, QLatin1Char('y'))}, cab, QStringLiteral("4"));
    EXPECT_TRUE(r.ok);
}

TEST_F(KeyHolders, ARangeOfIdentifiersGetsItsCabinetAndHook) {
    const int64_t key = savedKey(QStringLiteral("K"), 12, cab);
    const auto range = offeredIdentifierRange(QStringLiteral("001-012"));
    ASSERT_TRUE(range);
    // The key lies in cab, but the copies are given cab2, so the place read back below must come
    // from this call and not from the key.
    const TCopiesWriteResult r = saveCopyIdentifiers(key, range->identifiers(), cab2, QStringLiteral("H3"));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.written, 12);
    TUniquePiecesList pieces;
    ASSERT_TRUE(pieces.load(key));
    // The checks below go by index, so the order must be fixed first: item 0 is 001, item 3 is 004
    // and item 11 is 012.
    pieces.sortByIdentifier();
    ASSERT_EQ(pieces.count(), 12);
    EXPECT_EQ(pieces.item(0)->Identifier, QStringLiteral("001"));
    const TCabinetAndHook place = getCopyCabinetAndHook(pieces.item(11)->CopyItemId);
    EXPECT_EQ(place.cabinet, cab2);
    EXPECT_EQ(place.hook, QStringLiteral("H3"));
    EXPECT_EQ(copyLineCells(*pieces.item(3))[0], QStringLiteral(" 004"));
    EXPECT_EQ(copyLineActions(pieces.item(0)), unsigned(caIssue | caDefect | caEditDepot | caDelete));

    // A held copy is not deleted; a free one is.
    (void)issue(key, person, 1, QStringLiteral("002"), cab);
    // The list does not follow the database by itself; without loading it again, copy 002 would
    // still look free.
    ASSERT_TRUE(pieces.load(key));
    pieces.sortByIdentifier();
    // Once issued, the copy offers return, loss and showing the person in place of issue, defect
    // and delete. Editing its place stays possible.
    EXPECT_EQ(copyLineActions(pieces.item(1)), unsigned(caReturn | caLost | caShowPerson | caEditDepot));
    EXPECT_FALSE(deleteCopyIdentifier(*pieces.item(1)).ok);
    EXPECT_EQ(lastMessage(), StampedKeysFrameUnit::GetText(9));
    EXPECT_TRUE(deleteCopyIdentifier(*pieces.item(0)).ok);
    ASSERT_TRUE(pieces.load(key));
    // Of the 12 copies only 001 is gone, as the held 002 was refused.
    EXPECT_EQ(pieces.count(), 11);
}

// A refused cabinet or hook loses no identifier: the range is saved, the refusal told once. A
// copy record that cannot be made ends the range there, keeping the identifiers before it.
TEST_F(KeyHolders, ARefusedPlaceKeepsTheRangeAndARefusedRecordEndsIt) {
    const int64_t key = savedKey(QStringLiteral("K"), 12, cab);
    const auto range = offeredIdentifierRange(QStringLiteral("001-005"));
    ASSERT_TRUE(range);
    const size_t messages = shown.requests.size();
    (void)setFailingCopyPlaces(true);
    // Only the place fails here, not the copy record. So the result is not ok although written
    // counts all 5 identifiers; a caller must not read a failed result as nothing saved.
    TCopiesWriteResult r = saveCopyIdentifiers(key, range->identifiers(), cab2, QStringLiteral("H3"));
    (void)setFailingCopyPlaces(false);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.refusedInWrite);
    EXPECT_EQ(r.written, 5);
    ASSERT_EQ(shown.requests.size(), messages + 1) << "told once, not once per identifier";
    EXPECT_EQ(lastMessage(), StampedKeysFrameUnit::GetText(3));
    {
        TUniquePiecesList pieces;
        ASSERT_TRUE(pieces.load(key));
        pieces.sortByIdentifier();
        ASSERT_EQ(pieces.count(), 5) << "every identifier of the range is kept";
        EXPECT_EQ(pieces.item(4)->Identifier, QStringLiteral("005"));
        // Cabinet 0 means that the copy has no place of its own.
        EXPECT_EQ(getCopyCabinetAndHook(pieces.item(0)->CopyItemId).cabinet, 0);
    }
    auto fresh = reopen();
    TItemList copies;
    fresh->getItemLinks(key, rcKeyCopy, copies);
    EXPECT_EQ(copies.count(), 5) << "saved to the file";

    // Saving again places them; a new range stops at the first record that cannot be made.
    r = saveCopyIdentifiers(key, range->identifiers(), cab2, QStringLiteral("H3"));
    EXPECT_TRUE(r.ok);
    (void)setFailingCopyRecords(true);
    // 004 and 005 already have records and only get a new place. 006 needs a new record, which
    // fails, so the call ends with 2 written, names 006 in the message and never reaches 007.
    r = saveCopyIdentifiers(key, {QStringLiteral("004"), QStringLiteral("005"), QStringLiteral("006"),
                                  QStringLiteral("007")},
                            cab, QStringLiteral("H9"));
    (void)setFailingCopyRecords(false);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.written, 2);
    EXPECT_EQ(lastMessage(), StampedKeysFrameUnit::GetText(2) + QStringLiteral(" (006)"));
    TUniquePiecesList pieces;
    ASSERT_TRUE(pieces.load(key));
    pieces.sortByIdentifier();
    // Neither 006 nor 007 was added, so there are still 5 copies and item 4 is 005, moved from
    // cab2 and H3 to cab and H9.
    ASSERT_EQ(pieces.count(), 5);
    const TCabinetAndHook place = getCopyCabinetAndHook(pieces.item(4)->CopyItemId);
    EXPECT_EQ(place.cabinet, cab) << "the identifiers before the refusal keep their new place";
    EXPECT_EQ(place.hook, QStringLiteral("H9"));
}

TEST_F(KeyHolders, IdentifierWritesNeedTheRightForTheKeyAndTheCabinet) {
    const int64_t user = item(rcUser, {{"n", "Anna"}});
    // This link makes cab the user's assigned cabinet. The key lies there too, so the first save
    // below is refused because of the target cabinet cab2.
    link(user, cab);
    db().setActingUserID(user);
    const int64_t key = savedKey(QStringLiteral("K"), 3, cab);
    userAuth().Rights[UserCanEditKeys] = UaAssignedCabinet;
    EXPECT_FALSE(saveCopyIdentifiers(key, {QStringLiteral("1")}, cab2, QString()).ok)
        << "not the user's cabinet";
    EXPECT_EQ(lastMessage(), UnitCV100::GetText(145));
    EXPECT_TRUE(saveCopyIdentifiers(key, {QStringLiteral("1")}, cab, QString()).ok);
    // Without the right both saving and deleting are refused, even in the user's own cabinet.
    // Identifier 1 from the save above serves as the copy to delete.
    userAuth().Rights[UserCanEditKeys] = UaNo;
    const QByteArray before = fileBytes();
    EXPECT_FALSE(saveCopyIdentifiers(key, {QStringLiteral("2")}, cab, QString()).ok);
    TUniquePiecesList pieces;
    ASSERT_TRUE(pieces.load(key));
    EXPECT_FALSE(deleteCopyIdentifier(*pieces.item(0)).ok);
    EXPECT_EQ(fileBytes(), before);
}

TEST_F(KeyHolders, IdentifiersAreNotWrittenWhileTheKeyIsHeldElsewhere) {
    const int64_t key = savedKey(QStringLiteral("K"), 3, cab);
    // Here the helper holds the lock itself instead of reserving one record, so it is given no
    // record number.
    SecondProcess other(QStringLiteral("booking_helper"),
                        QStringList{dir.path(), QStringLiteral("Data"), QStringLiteral("OTHER@PC9"),
                                    QStringLiteral("hold-lock")});
    ASSERT_EQ(other.line(), "held");
    const QByteArray before = fileBytes();
    EXPECT_FALSE(saveCopyIdentifiers(key, {QStringLiteral("1"), QStringLiteral("2")}, cab, QString()).ok);
    EXPECT_EQ(fileBytes(), before);
    EXPECT_EQ(other.finish(), 0);
    EXPECT_TRUE(saveCopyIdentifiers(key, {QStringLiteral("1"), QStringLiteral("2")}, cab, QString()).ok);
}

// A presenter that notes, for every box shown, whether this program held the access lock.
class LockWatchingPresenter final : public platform::Presenter {
public:
    void plainMessage(const QString&) override {}
    platform::MessageAnswer showMessage(const platform::MessageRequest& request) override {
        // The count has to be read inside this call, while the box would be open; afterwards the
        // lock may already have been released.
        heldWhileShown.push_back(mainDB().accessProtection()->ticketCount());
        texts << request.message;
        // Answers at once, so no test waits for a user.
        return platform::MessageAnswer{platform::mrOk, false, {}};
    }
    // Filled in step with texts, so the same index gives the lock count and the message of one
    // box.
    std::vector<int> heldWhileShown;
    QStringList texts;
};

TEST_F(KeyHolders, NoBoxIsShownWhileTheAccessLockIsHeld) {
    const int64_t key = savedKey(QStringLiteral("K"), 3, cab);
    LockWatchingPresenter watch;
    // Declared after the presenter it installs, so it goes out of scope first and never refers to
    // a destroyed one.
    platform::ScopedPresenter use(watch);
    // Covers two write paths: cab2 blocks the saving of identifiers, the door blocks the saving of
    // the card with a new door link.
    for (const int64_t held : {cab2, door}) {
        SecondProcess other(QStringLiteral("booking_helper"),
                            QStringList{dir.path(), QStringLiteral("Data"), QStringLiteral("OTHER@PC9"),
                                        QStringLiteral("reserve"), QString::number(held)});
        ASSERT_EQ(other.line(), "held");
        if (held == cab2) {
            EXPECT_FALSE(saveCopyIdentifiers(key, {QStringLiteral("1")}, cab2, QString()).ok);
        } else {
            TKeyLinks links;
            links.doors = TCardLinkList{rcDoor, {}, false, false};
            // The key itself is free; it is the linked door, held by the helper, that makes the
            // save return Blocked.
            links.doors->links.add(door);
            EXPECT_EQ(service.save(key, service.load(key), links).status, TCardStatus::Blocked);
        }
        EXPECT_EQ(other.finish(), 0);
    }
    // One box for each refusal. The size is asserted first because the loop below reads both lists
    // by index.
    ASSERT_EQ(watch.heldWhileShown.size(), 2u) << watch.texts.join(u'|').toStdString();
    for (size_t i = 0; i < watch.heldWhileShown.size(); ++i) {
        EXPECT_EQ(watch.heldWhileShown[i], 0) << watch.texts[qsizetype(i)].toStdString();
        EXPECT_TRUE(watch.texts[qsizetype(i)].contains(QStringLiteral("OTHER")));
    }
}

} // namespace
} // namespace clavora::test
