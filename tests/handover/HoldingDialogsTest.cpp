// The holding details, barcode and double-lock rules: what they write, what they refuse, and
// that a second workstation or a failing save never leaves half a change.
#include "BookingFixture.h"
#include "handover/BarcodeUnit.h"
#include "handover/DoubleLockUnit.h"
#include "handover/HoldingDetailsUnit.h"
#include "support/FileSizeLimit.h"
#include "support/SecondProcess.h"

#include <gtest/gtest.h>

namespace clavora::test {
namespace {

// Calls the rules behind the dialogs directly, without a window, and compares the open database
// with the file. SetUp issues two of the key to the person and remembers the GUID of the new line,
// by which later checks find it again. line() reads the file afresh and holding() reads the open
// database, so a test can tell a saved change from one that exists in memory only. Other
// workstations are played by a second open database or by a helper process. Failing saves are
// forced by limiting the size a file may reach.
class HoldingDialogs : public BookingFixture {
protected:
    void SetUp() override {
        BookingFixture::SetUp();
        TTransferOrder o = order(tmIssue, 2, person);
        o.CopyId = QStringLiteral("G-7");
        o.Remark = QStringLiteral("Ersatz");
        ASSERT_TRUE(o.execute());
        // Known only after execute() has made the line.
        guid = o.LineGuid;
    }
    // The person's holder line of the key as it is in the file now (none: nullptr).
    std::unique_ptr<TOwnerInfo> line() {
        auto fresh = reopen();
        auto list = createOwnersInfoList(*fresh, key, person, false);
        // Matches by GUID, so a line written anew under another GUID counts as missing.
        for (int i = 0; i < list->Count(); ++i)
            if (list->item(i)->GUID == guid) return list->item(i)->clone();
        return nullptr;
    }
    // The line as the open database has it, which may be older than the file. A test keeps the
    // clone to act for a window that still shows the old state.
    std::unique_ptr<TOwnerInfo> holding() {
        auto list = createOwnersInfoList(db(), key, person, false);
        return list->Count() > 0 ? list->item(0)->clone() : nullptr;
    }
    // Starts booking_helper on the same data as the user OTHER@PC9. The arguments say what it
    // holds. Its first output line reports whether it got it, so a test reads that line before
    // going on.
    SecondProcess other(const QStringList& args) {
        return SecondProcess(QStringLiteral("booking_helper"),
                             QStringList{dir.path(), QStringLiteral("Data"), QStringLiteral("OTHER@PC9")} + args);
    }
    QString guid;
};

// ----- holding details ------------------------------------------------------------------------

TEST_F(HoldingDialogs, SavingTheDetailsChangesOnlyIdentifierDeadlineAndRemark) {
    // In the cases below, blanks around identifier and remark are cut, so " G-8 " becomes G-8 and
    // a lone blank becomes empty. A date of year and month is stored without a day, and empty
    // input clears what the case before had set.
    const PackedDate day = DateToPackedDate(QDate(2031, 3, 14));
    struct Case {
        const char* name;
        THoldingDetailsInput input;
        QString copyId, deadline, remark;
    } cases[] = {
        {"all set", {QStringLiteral(" G-8 "), PackedDateToText(day), QStringLiteral(" neu ")},
         QStringLiteral("G-8"), QStringLiteral("2031-03-14"), QStringLiteral("neu")},
        {"a year and month", {QStringLiteral("G-8"), QStringLiteral("2031-05"), QStringLiteral("neu")},
         QStringLiteral("G-8"), QStringLiteral("2031-05"), QStringLiteral("neu")},
        {"all emptied", {QStringLiteral(" "), QString(), QString()}, QString(), QString(), QString()},
    };
    // Read once, before the loop: quantity, date, document number, GUID and cabinet have to stay
    // the same through all three saves, not just from one to the next.
    const std::unique_ptr<TOwnerInfo> before = line();
    ASSERT_TRUE(before);
    const size_t journalBefore = journal().size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto h = holding();
        ASSERT_EQ(saveHoldingDetails(db(), *h, c.input), THoldingSaveResult::Saved) << lastMessage().toStdString();
        const std::unique_ptr<TOwnerInfo> after = line();
        ASSERT_TRUE(after);
        EXPECT_EQ(after->CopyID, c.copyId);
        EXPECT_EQ(after->Deadline, c.deadline);
        EXPECT_EQ(after->Remark, c.remark);
        for (const auto& [was, is] : {std::pair{before->Quantity, after->Quantity}, {before->Date, after->Date},
                                      {before->DocNumber, after->DocNumber}, {before->GUID, after->GUID}})
            EXPECT_EQ(was, is);
        EXPECT_EQ(after->CabinetID, before->CabinetID);
    }
    EXPECT_EQ(journal().size(), journalBefore) << "no movement, no journal line";
    EXPECT_EQ(reopen()->getItemField(key, "cnt"), "3");
}

TEST_F(HoldingDialogs, AFieldLeftAsShownKeepsWhatAnotherWorkstationSavedMeanwhile) {
    const auto h = holding();
    ASSERT_TRUE(h);
    // The texts as the dialog showed them on opening. Passed to the save, they tell which fields
    // the user really touched.
    const THoldingDetailsInput shown = holdingDetailsShown(*h);
    EXPECT_EQ(shown.copyId, QStringLiteral("G-7"));
    EXPECT_EQ(shown.remark, QStringLiteral("Ersatz"));
    {
        // Another workstation (its own image of the file) sets the deadline and the remark.
        auto other = reopen();
        const QString day = PackedDateToText(DateToPackedDate(QDate(2031, 3, 14)));
        ASSERT_EQ(saveHoldingDetails(*other, *h, {QStringLiteral("G-7"), day, QStringLiteral("von B")}),
                  THoldingSaveResult::Saved);
    }
    // This window still shows the old line; the user changes only the identifier.
    THoldingDetailsInput typed = shown;
    typed.copyId = QStringLiteral("G-9");
    // G-9 differs from the shown G-7 and is written. Deadline and remark equal what was shown, so
    // the file's values stay: 2031-03-14 and "von B", not the empty deadline and "Ersatz" that
    // this window still holds.
    ASSERT_EQ(saveHoldingDetails(db(), *h, typed, &shown), THoldingSaveResult::Saved) << lastMessage().toStdString();
    const std::unique_ptr<TOwnerInfo> after = line();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->CopyID, QStringLiteral("G-9"));
    EXPECT_EQ(after->Deadline, QStringLiteral("2031-03-14"));
    EXPECT_EQ(after->Remark, QStringLiteral("von B"));
    // The fresh line is what the dialog shows when it opens now.
    const std::unique_ptr<TOwnerInfo> fresh = holdingInFile(db(), *h);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->Remark, QStringLiteral("von B"));
}

TEST_F(HoldingDialogs, RefusedInputIsToldAndChangesNothing) {
    // Each case breaks one rule and leaves the other fields valid, so the result names the rule
    // that was broken.
    struct Case {
        const char* name;
        THoldingDetailsInput input;
        THoldingSaveResult result;
    } cases[] = {
        {"unreadable deadline", {QStringLiteral("G-8"), QStringLiteral("kein Datum"), QString()},
         THoldingSaveResult::BadDeadline},
        {"remark with ;", {QStringLiteral("G-8"), QString(), QStringLiteral("a;b")}, THoldingSaveResult::BadRemark},
        {"remark with |", {QStringLiteral("G-8"), QString(), QStringLiteral("a|b")}, THoldingSaveResult::BadRemark},
        {"identifier too long", {QString(101, u'x'), QString(), QString()}, THoldingSaveResult::BadCopyId},
        {"identifier with the clear marker", {QStringLiteral("\u00FF"), QString(), QString()},
         THoldingSaveResult::BadCopyId},
    };
    const QByteArray before = dbFileBytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t shownBefore = shown.requests.size();
        const auto h = holding();
        EXPECT_EQ(saveHoldingDetails(db(), *h, c.input), c.result);
        EXPECT_EQ(shown.requests.size(), shownBefore + 1) << "told once";
        // Nothing is written in part: the good identifier G-8 beside a bad deadline or remark does
        // not reach the file either.
        EXPECT_EQ(dbFileBytes(), before);
    }
}

TEST_F(HoldingDialogs, ALineTakenBackMeanwhileIsNotWrittenAgain) {
    const auto h = holding();
    // Both pieces go back, and PrevLineGuid names the line they came from, so that line
    // disappears. h still describes it, like a dialog left open.
    TTransferOrder back = order(tmReturn, 2, person);
    back.PrevLineGuid = guid;
    ASSERT_TRUE(back.execute());
    ASSERT_FALSE(line());
    EXPECT_EQ(saveHoldingDetails(db(), *h, {QStringLiteral("G-9"), QString(), QStringLiteral("x")}),
              THoldingSaveResult::Gone);
    EXPECT_EQ(lastMessage(), GetLngTextCr(91));
    EXPECT_FALSE(line());
    // line() would miss a line written under a new GUID, so the person's lines of the key are
    // counted as well.
    EXPECT_EQ(createOwnersInfoList(*reopen(), key, person, true)->Count(), 0);
}

TEST_F(HoldingDialogs, AnotherWorkstationHoldingTheKeyOrTheLockKeepsTheDetailsClosed) {
    const auto h = holding();
    {
        // The helper reserves the key until finish(). Waiting for "held" makes sure the
        // reservation stands before openHolding() tries.
        SecondProcess held = other({QStringLiteral("reserve"), QString::number(key)});
        ASSERT_EQ(held.line(), "held");
        const THoldingEditHold hold = openHolding(db(), *h);
        EXPECT_FALSE(hold);
        EXPECT_TRUE(lastMessage().contains(QStringLiteral("OTHER@PC9"))) << lastMessage().toStdString();
        const QByteArray before = dbFileBytes();
        // The save checks for itself: called without a hold from openHolding(), it is refused too
        // and leaves the file alone.
        EXPECT_EQ(saveHoldingDetails(db(), *h, {QStringLiteral("G-9"), QString(), QString()}),
                  THoldingSaveResult::Refused);
        EXPECT_EQ(dbFileBytes(), before);
        EXPECT_EQ(held.finish(), 0);
    }
    {
        // Now the lock is held instead of the key. The refusal must give exactly one message.
        SecondProcess locked = other({QStringLiteral("hold-lock")});
        ASSERT_EQ(locked.line(), "held");
        const qsizetype shownBefore = shown.shown.size();
        const THoldingEditHold hold = openHolding(db(), *h);
        EXPECT_FALSE(hold);
        EXPECT_EQ(shown.shown.size(), shownBefore + 1) << "a refused lock is told once";
        EXPECT_EQ(locked.finish(), 0);
    }
    // Free again: the details open and hold the key against the other workstation.
    const THoldingEditHold hold = openHolding(db(), *h);
    ASSERT_TRUE(hold);
    // Runs while hold is still in scope, since hold is what keeps the key reserved. The helper's
    // "failed" shows that the reservation is seen from another process.
    SecondProcess probe = other({QStringLiteral("reserve"), QString::number(key)});
    EXPECT_EQ(probe.line(), "failed");
}

TEST_F(HoldingDialogs, ADetailsSaveThatFailsMidwayKeepsTheLineAsItWas) {
    // Fills the file so that the 2048 bytes allowed below are not enough to write it again. It is
    // saved first, so the bytes compared later already contain these persons.
    for (int i = 0; i < 200; ++i) item(rcPerson, {{"n", QByteArray("Person ") + QByteArray::number(i)}});
    ASSERT_EQ(db().saveDB(), rOk);
    const QByteArray before = dbFileBytes();
    const auto h = holding();
    {
        // Kept in its own block, so the limit is lifted before the checks that follow.
        ScopedFileSizeLimit limit(2048);
        ASSERT_TRUE(limit.ok());
        EXPECT_EQ(saveHoldingDetails(db(), *h, {QStringLiteral("G-9"), QString(), QStringLiteral("neu")}),
                  THoldingSaveResult::SaveFailed);
    }
    EXPECT_EQ(dbFileBytes(), before);
    // The failed change must leave memory as well, or the next save of something else would carry
    // G-9 into the file. holding() reads memory and still finds G-7.
    EXPECT_FALSE(db().isModified()) << "nothing waits for a later save";
    EXPECT_EQ(holding()->CopyID, QStringLiteral("G-7"));
}

TEST_F(HoldingDialogs, TheDeadlineFieldStepsAndCleansItsText) {
    const PackedDate today = GetLocalPackedDate();
    const PackedDate day = DateToPackedDate(QDate(2030, 12, 31));
    // An empty or unreadable text steps from today. 31 December 2030 goes up into the next year,
    // and a time after the date is dropped before stepping down to the 30th. 2031-05 has no day to
    // step, so it stays the same month.
    struct Step {
        QString text;
        bool up;
        QString result;
    } steps[] = {
        {QString(), true, PackedDateToText(PackedDateNextDay(today))},
        {QStringLiteral("kein Datum"), true, PackedDateToText(PackedDateNextDay(today))},
        {PackedDateToText(day), true, PackedDateToText(DateToPackedDate(QDate(2031, 1, 1)))},
        {PackedDateToText(day) + QStringLiteral(" 10:15"), false, PackedDateToText(DateToPackedDate(QDate(2030, 12, 30)))},
        {QStringLiteral("2031-05"), true, PackedDateToText(deadlineOfEntry(QStringLiteral("2031-05")))},
    };
    for (const Step& s : steps) EXPECT_EQ(stepDeadlineText(s.text, s.up), s.result) << s.text.toStdString();
    EXPECT_EQ(PackedDateDay(deadlineOfEntry(QStringLiteral("2031-05"))), 0) << "a partial date stays partial";

    // Empty means no deadline and a year alone is a partial date: both are accepted.
    EXPECT_FALSE(isDeadlineTextBad(QString()));
    EXPECT_FALSE(isDeadlineTextBad(QStringLiteral("2031")));
    EXPECT_TRUE(isDeadlineTextBad(QStringLiteral("kein Datum")));
    // Leaving the field cuts the time off: 2030-12-31 10:15 becomes the display form of
    // 2030-12-31.
    EXPECT_EQ(deadlineTextOnExit(QStringLiteral("2030-12-31 10:15")), IsoDateToDisplayDate(QStringLiteral("2030-12-31")));
}

// ----- barcodes ------------------------------------------------------------------------------

class Barcodes : public HoldingDialogs {
protected:
    // Only the key gets a code. The persons start without one, which the tests below rely on.
    void SetUp() override {
        HoldingDialogs::SetUp();
        db().setItemField(key, "bc", "ABC1234");
        db().releaseCurrentItem();
        ASSERT_TRUE(db().flushCacheAndSaveDB());
    }
};

TEST_F(Barcodes, TheTypedCodeSaysWhoCarriesIt) {
    // The same code is judged by the record on show: with none the key is Found, with the person
    // it is UsedByOther, with the key itself it is Own. Blanks around the code and its case do not
    // count. A short or unknown code yields record 0.
    struct Case {
        int64_t shown;
        const char* typed;
        TBarcodeState::Kind kind;
        int64_t record;
    } cases[] = {
        {0, "ABC123", TBarcodeState::TooShort, 0},      {0, " abc1234 ", TBarcodeState::Found, key},
        {0, "XYZ9999", TBarcodeState::Unknown, 0},      {person, "abc1234", TBarcodeState::UsedByOther, key},
        {key, "ABC1234", TBarcodeState::Own, key},      {person, "XYZ9999", TBarcodeState::Unknown, 0},
    };
    for (const Case& c : cases) {
        const TBarcodeState s = barcodeState(db(), c.shown, QString::fromLatin1(c.typed));
        EXPECT_EQ(s.kind, c.kind) << c.typed;
        EXPECT_EQ(s.record, c.record) << c.typed;
    }
}

TEST_F(Barcodes, ACodeIsSavedAtOnceAndNeverGivenToASecondRecord) {
    EXPECT_EQ(saveBarcode(db(), person, QStringLiteral(" P-000001 ")), TBarcodeSaveResult::Saved);
    EXPECT_EQ(reopen()->getItemFieldW(person, "bc"), QStringLiteral("P-000001"));
    EXPECT_FALSE(db().isModified());

    const QByteArray before = dbFileBytes();
    // Differs from the key's ABC1234 only in case, which is enough to be refused.
    EXPECT_EQ(saveBarcode(db(), person2, QStringLiteral("abc1234")), TBarcodeSaveResult::Taken);
    EXPECT_EQ(lastMessage(), BarcodeFormUnit::GetText(3));
    EXPECT_EQ(dbFileBytes(), before);

    // The check for a second carrier leaves out the record being saved, otherwise no record could
    // keep its code.
    EXPECT_EQ(saveBarcode(db(), key, QStringLiteral("abc1234")), TBarcodeSaveResult::Saved) << "its own code";
    // An empty code is neither too short nor taken. Saved without a shown text, it removes the
    // code.
    EXPECT_EQ(saveBarcode(db(), person, QString()), TBarcodeSaveResult::Saved);
    EXPECT_TRUE(reopen()->getItemFieldW(person, "bc").isEmpty());
}

TEST_F(Barcodes, ACodeLeftAsShownKeepsTheOneAnotherWorkstationSaved) {
    const QString shown; // the window opened on the person without a code
    {
        auto other = reopen();
        ASSERT_EQ(saveBarcode(*other, person, QStringLiteral("P-000002")), TBarcodeSaveResult::Saved);
    }
    // Typed and shown are both empty, so the user changed nothing: the result is Saved, but
    // P-000002 stays in the file. Without the last argument the same call would clear the code.
    EXPECT_EQ(saveBarcode(db(), person, QString(), &shown), TBarcodeSaveResult::Saved);
    EXPECT_EQ(reopen()->getItemFieldW(person, "bc"), QStringLiteral("P-000002")) << "nothing was typed";
    // This text differs from the shown one, so it replaces the other workstation's code.
    EXPECT_EQ(saveBarcode(db(), person, QStringLiteral("P-000003"), &shown), TBarcodeSaveResult::Saved);
    EXPECT_EQ(reopen()->getItemFieldW(person, "bc"), QStringLiteral("P-000003")) << "the typed code is the user's";
}

TEST_F(Barcodes, TwoWorkstationsWritingOneCodeAtOnceGiveItToOne) {
    // Starts a process that will write SAME-0042 to the given record under the given workstation
    // name, once it is told to go.
    const auto helper = [this](int64_t record, const char* station) {
        return std::make_unique<SecondProcess>(
            QStringLiteral("handover_dialogs_helper"),
            QStringList{dir.path(), QStringLiteral("Data"), QString::fromLatin1(station), QStringLiteral("barcode"),
                        QString::number(record), QStringLiteral("SAME-0042")});
    };
    // Which process wins is open, so the race is run several times.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto first = helper(person, "PC1@HOST");
        auto second = helper(person2, "PC2@HOST");
        // Both report ready before either gets its "go", so the two writes start as close together
        // as possible. Sending "go" to the first any earlier would let it finish alone.
        ASSERT_EQ(first->line(), "ready");
        ASSERT_EQ(second->line(), "ready");
        first->send("go");
        second->send("go");
        const QByteArray a = first->line(), b = second->line();
        // Either may win, but two "saved" or two "taken" are wrong.
        EXPECT_TRUE((a == "saved" && b == "taken") || (a == "taken" && b == "saved")) << a.constData() << ' '
                                                                                       << b.constData();
        EXPECT_EQ(first->finish(), 0);
        EXPECT_EQ(second->finish(), 0);
        const auto fresh = reopen();
        // The answers alone do not prove it, so the carriers are counted in the file: one true and
        // one false add up to 1.
        EXPECT_EQ(int(fresh->getItemFieldW(person, "bc") == QStringLiteral("SAME-0042")) +
                      int(fresh->getItemFieldW(person2, "bc") == QStringLiteral("SAME-0042")),
                  1);
        // The next round starts without the code.
        for (const int64_t p : {person, person2}) ASSERT_EQ(saveBarcode(db(), p, QString()), TBarcodeSaveResult::Saved);
    }
}

TEST_F(Barcodes, ABarcodeSaveThatFailsMidwayChangesNothing) {
    // Makes the file too large for the 2048 bytes allowed below, so the save breaks off.
    for (int i = 0; i < 200; ++i) item(rcPerson, {{"n", QByteArray("Person ") + QByteArray::number(i)}});
    ASSERT_EQ(db().saveDB(), rOk);
    const QByteArray before = dbFileBytes();
    {
        ScopedFileSizeLimit limit(2048);
        ASSERT_TRUE(limit.ok());
        EXPECT_EQ(saveBarcode(db(), person, QStringLiteral("P-000001")), TBarcodeSaveResult::SaveFailed);
    }
    EXPECT_EQ(dbFileBytes(), before);
    EXPECT_TRUE(db().getItemFieldW(person, "bc").isEmpty()) << "the change was thrown away";
    // The lookup by code has to forget the failed code too, not just the person's field. Otherwise
    // a code nobody carries would be reported as used.
    EXPECT_EQ(barcodeState(db(), 0, QStringLiteral("P-000001")).kind, TBarcodeState::Unknown);
}

// ----- double locks --------------------------------------------------------------------------

class DoubleLockPairs : public BookingFixture {
protected:
    // Two more keys beside the fixture's own, saved before any pairing so that other processes
    // find them in the file.
    void SetUp() override {
        BookingFixture::SetUp();
        key2 = item(rcKey, {{"n", "K2"}});
        key3 = item(rcKey, {{"n", "K3"}});
        ASSERT_TRUE(db().flushCacheAndSaveDB());
    }
    // Takes the database as an argument, so the same check works on the open one and on a freshly
    // read file.
    std::vector<int64_t> linksOf(TMiniDB& d, int64_t id, int kind) {
        TItemList l;
        d.getItemLinks(id, kind, l);
        return ids(l);
    }
    int64_t key2 = 0, key3 = 0;
};

TEST_F(DoubleLockPairs, PairsAreMadeOnceFoundEitherWayAndUnlinkedOnRemoval) {
    ASSERT_EQ(addDoubleLock(db(), key, key2, QStringLiteral("Tresor")), dlDone);
    const int64_t pair = findDoubleLockRecord(db(), key, key2);
    ASSERT_NE(pair, 0);
    // The order of the two keys does not matter when a pair is looked up.
    EXPECT_EQ(findDoubleLockRecord(db(), key2, key), pair);
    const auto fresh = reopen();
    EXPECT_EQ(fresh->getItemClass(pair), rcDoubleLock);
    EXPECT_EQ(fresh->getItemFieldW(pair, "n"), QStringLiteral("Tresor"));
    // A pair is a record of its own, linked to both keys, and each key links back to it. The three
    // checks cover both directions.
    EXPECT_EQ(linksOf(*fresh, pair, 16), (std::vector<int64_t>{key, key2}));
    EXPECT_EQ(linksOf(*fresh, key, rcDoubleLock), std::vector<int64_t>{pair});
    EXPECT_EQ(linksOf(*fresh, key2, rcDoubleLock), std::vector<int64_t>{pair});

    // A known pair is refused in either order. Invalid are a missing key, a key paired with itself
    // and an id without a record. The count afterwards shows that none of the refused calls left a
    // record behind.
    struct Case {
        int64_t a, b;
        int result;
    } adds[] = {{key, key2, dlExists},
                {key2, key, dlExists},
                {0, key, dlInvalid},
                {key, key, dlInvalid},
                {key, 987654321, dlInvalid}};
    for (const Case& c : adds) EXPECT_EQ(addDoubleLock(db(), c.a, c.b, QString()), c.result) << c.a << ' ' << c.b;
    EXPECT_EQ(db().countActiveItemsOfClass(rcDoubleLock), 1);

    ASSERT_TRUE(renameDoubleLock(db(), pair, QStringLiteral("  Tresor 2 ")));
    EXPECT_EQ(reopen()->getItemFieldW(pair, "n"), QStringLiteral("  Tresor 2 ")) << "stored as typed";
    const std::vector<TDoubleLockRow> rows = doubleLockRows(db(), key);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].partner, key2);
    // The list shows the remark differently from what is stored: three blanks in front and none
    // behind, where the record has two and one.
    EXPECT_EQ(rows[0].remark, QStringLiteral("   Tresor 2"));

    // Removed with the keys swapped. A second removal finds no pair, which is a different answer
    // from the one for a key given twice.
    EXPECT_EQ(removeDoubleLock(db(), key2, key), dlDone);
    EXPECT_EQ(removeDoubleLock(db(), key2, key), dlNoPair);
    EXPECT_EQ(removeDoubleLock(db(), key, key), dlInvalid);
    const auto after = reopen();
    EXPECT_EQ(after->getItemClass(pair), rcDoubleLock) << "the record stays";
    EXPECT_TRUE(linksOf(*after, pair, 16).empty());
    EXPECT_TRUE(linksOf(*after, key, rcDoubleLock).empty());
    EXPECT_TRUE(doubleLockRows(db(), key).empty());

    // The old record lost its links for good: pairing the keys again makes another record and does
    // not revive it.
    ASSERT_EQ(addDoubleLock(db(), key, key2, QString()), dlDone);
    EXPECT_NE(findDoubleLockRecord(db(), key, key2), pair) << "a new record";
}

// Every record the basket names is paired with the shown key, bunches and other records
// alike; the shown key itself and pairs made before are skipped.
TEST_F(DoubleLockPairs, TheBasketPairsEveryRecordItNames) {
    const int64_t bunch = item(rcKeyBunch, {{"n", "B1"}});
    TItemList basket;
    // The shown key is in the basket as well, so five records give four pairs. Seen from key3 the
    // same basket gives three more: key3 itself is left out and its pair with key exists already.
    for (const int64_t id : {key, key2, person, bunch, key3}) basket.add(id);
    EXPECT_EQ(pairWithBasket(db(), key, basket).made, 4);
    std::vector<int64_t> partners;
    // The partners come in the order of the basket.
    for (const TDoubleLockRow& r : doubleLockRows(db(), key)) partners.push_back(r.partner);
    EXPECT_EQ(partners, (std::vector<int64_t>{key2, person, bunch, key3}));
    EXPECT_EQ(reopen()->countActiveItemsOfClass(rcDoubleLock), 4);
    EXPECT_NE(findDoubleLockRecord(db(), bunch, key), 0) << "found from the bunch's side too";

    // Paired before: not made again.
    EXPECT_EQ(pairWithBasket(db(), key3, basket).made, 3); // with key2, the person and the bunch
}

TEST_F(DoubleLockPairs, AKeyHeldElsewhereIsNotPairedAndTheOtherWorkstationIsNamed) {
    SecondProcess other(QStringLiteral("booking_helper"),
                        QStringList{dir.path(), QStringLiteral("Data"), QStringLiteral("OTHER@PC9"),
                                    QStringLiteral("reserve"), QString::number(key2)});
    ASSERT_EQ(other.line(), "held");
    // key2 is held by the helper and comes first, so the test shows that a refusal does not end
    // the run: key3 is still paired and made is 1.
    TItemList basket;
    basket.add(key2);
    basket.add(key3);
    const TBasketPairing p = pairWithBasket(db(), key, basket);
    EXPECT_EQ(p.made, 1);
    EXPECT_TRUE(lastMessage().contains(QStringLiteral("OTHER@PC9"))) << lastMessage().toStdString();
    EXPECT_EQ(reopen()->countActiveItemsOfClass(rcDoubleLock), 1) << "no record for the refused pair";
    // The helper still holds key2 here, yet the answer is that there is no pair, not a refusal.
    EXPECT_EQ(removeDoubleLock(db(), key, key2), dlNoPair);
    EXPECT_EQ(other.finish(), 0);
}

TEST_F(DoubleLockPairs, APairingWhoseSaveFailsMidwayLeavesNoHalfPair) {
    // Enough records to make the save below break off at 2048 bytes.
    for (int i = 0; i < 200; ++i) item(rcPerson, {{"n", QByteArray("Person ") + QByteArray::number(i)}});
    ASSERT_EQ(db().saveDB(), rOk);
    const QByteArray before = dbFileBytes();
    {
        ScopedFileSizeLimit limit(2048);
        ASSERT_TRUE(limit.ok());
        // A pair takes a new record and links on both keys, so a failed save has three things to
        // take back. The checks below look for each of them in memory, besides comparing the file.
        EXPECT_EQ(addDoubleLock(db(), key, key2, QStringLiteral("Tresor")), dlRefused);
    }
    EXPECT_EQ(dbFileBytes(), before);
    EXPECT_EQ(db().countActiveItemsOfClass(rcDoubleLock), 0) << "the record made for it is gone";
    EXPECT_TRUE(linksOf(db(), key, rcDoubleLock).empty());
    EXPECT_TRUE(linksOf(db(), key2, rcDoubleLock).empty());
    // Succeeds only if the failure left nothing behind that would count as an existing pair or
    // keep the keys from being changed.
    EXPECT_EQ(addDoubleLock(db(), key, key2, QStringLiteral("Tresor")), dlDone) << "and can be made afterwards";
}

} // namespace
} // namespace clavora::test
