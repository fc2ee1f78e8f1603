/*
 * Books key movements through single orders, order lists and holder-based calls, then checks what
 * reached storage. A test builds an order with the fixture's order(), executes it and compares
 * item fields, cabinet link settings, holder lines and journal entries, mostly through a database
 * reopened from the file, so that a change left only in memory would fail. Steps inside one test
 * build on each other: the GUID that an issue puts into LineGuid goes into PrevLineGuid of the
 * return or loss that follows. Refused bookings are checked the other way round, by comparing the
 * file's bytes and the journal length with those from before.
 */
#include "handover/TransferUnit.h"

#include "BookingFixture.h"
#include "domain/UnitCV100Globals.h"
#include "handover/PrintOrderData.h"
#include "handover/UniquePiecesUnit.h"
#include "shell/ShellServicesFixture.h"
#include "support/SecondProcess.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace clavora;

namespace {

// Adds to the fixture checks that read through reopen() instead of db(). The expected numbers in
// these tests start from a key with 5 copies in stock of 8 in total, linked to one cabinet with
// the same two numbers.
class Booking : public test::BookingFixture {
protected:
    // cnt and total are fields of the key, ct and tl are settings of its cabinet link. The pairs
    // mostly move together but are not the same: marking 2 copies as damaged lowers tl from 10 to
    // 8 while total stays 10.
    struct Expect {
        QByteArray cnt, total, ct, tl;
    };
    // Counters of the key and both sides of its cabinet link, read from the file.
    void expectCounters(const Expect& e) {
        // The cabinet link carries its settings once per direction, key to cabinet and cabinet to
        // key. A booking that updates just one side would leave the two records disagreeing, so
        // both are compared with the same value.
        auto fresh = reopen();
        EXPECT_EQ(fresh->getItemField(key, "cnt"), e.cnt);
        EXPECT_EQ(fresh->getItemField(key, "total"), e.total);
        EXPECT_EQ(fresh->getLinkSetting(key, cab, "ct"), e.ct);
        EXPECT_EQ(fresh->getLinkSetting(cab, key, "ct"), e.ct);
        EXPECT_EQ(fresh->getLinkSetting(key, cab, "tl"), e.tl);
        EXPECT_EQ(fresh->getLinkSetting(cab, key, "tl"), e.tl);
    }
    // Quantity of the holder line with that key ("E12"), 0 when there is none; read from the file.
    int32_t heldBy(const QString& ownerKeyText) {
        auto fresh = reopen();
        // Holder id 0 asks for the lines of all holders, and the loop then picks by key text.
        // Quantities are summed because one holder can have several lines for the same key, for
        // example after two issues.
        const auto lines = createOwnersInfoList(*fresh, key, 0, true);
        int32_t sum = 0;
        for (int32_t i = 0; i < lines->Count(); ++i)
            if (lines->item(i)->Key == ownerKeyText) sum += lines->item(i)->quantityValue();
        return sum;
    }
    QString personKey(int64_t p) const { return ownerKey(owAPerson, p); }
};

TEST_F(Booking, EveryModeChangesItsCountersAndHolderLinesAndWritesOneJournalLine) {
    // Order 2, issue 3 (identified), return 1, lose 1, find it, damage 2, repair them, return
    // the last copy: each step read back from the file.
    TTransferOrder ord = order(tmOrder, 2);
    // Ordering adds new copies to stock and total alike: 5/8 becomes 7/10, on the key and on the
    // link.
    ASSERT_TRUE(ord.execute());
    expectCounters({"7", "10", "7", "10"});

    TTransferOrder issue = order(tmIssue, 3, person);
    // The copy identifier is what makes this issue touch more than counters. It has to show up in
    // the holder line, in the key's "embs" field and as a copy record of its own, all checked
    // below.
    issue.CopyId = QStringLiteral("A-7");
    issue.Remark = QStringLiteral("Nachschicht");
    issue.SeqNo = QStringLiteral("0042");
    ASSERT_TRUE(issue.execute());
    EXPECT_TRUE(issue.Executed);
    // Issuing lowers the stock only: 7 - 3 = 4, while the total stays 10 because the copies still
    // exist, now in the holder's hands.
    expectCounters({"4", "10", "4", "10"});
    EXPECT_EQ(heldBy(personKey(person)), 3);
    {
        auto fresh = reopen();
        // The link between key and person must exist from both ends, as either record may be the
        // starting point of a lookup.
        EXPECT_TRUE(fresh->isLinkedTo(key, rcPerson, person));
        EXPECT_TRUE(fresh->isLinkedTo(person, rcKey, key));
        const auto lines = createOwnersInfoList(*fresh, key, person, true);
        ASSERT_EQ(lines->Count(), 1);
        EXPECT_EQ(lines->item(0)->GUID, issue.LineGuid);
        EXPECT_EQ(lines->item(0)->CopyID, QStringLiteral("A-7"));
        EXPECT_EQ(lines->item(0)->DocNumber, QStringLiteral("0042"));
        EXPECT_EQ(lines->item(0)->CabinetID, cab);
        // An "embs" entry is the identifier, a vertical tab (character 11) and a closing TAB. Both
        // characters are therefore refused inside booked texts, as a later test checks.
        EXPECT_EQ(fresh->getItemFieldW(key, "embs"), QStringLiteral("A-7") + QChar(11) + QChar(u'\t'))
            << "a TAB after every entry";
        TItemList copies;
        fresh->getItemLinks(key, rcKeyCopy, copies);
        ASSERT_EQ(copies.count(), 1);
        EXPECT_EQ(fresh->getItemClass(copies.get(0)), rcKeyCopy);
        EXPECT_EQ(fresh->getItemField(copies.get(0), "emb"), "A-7");
        // The copy record points back to its key through "prt", which holds the key's id as
        // decimal text, in addition to the link from the key.
        EXPECT_EQ(fresh->getItemField(copies.get(0), "prt"), QByteArray::number(key));
        EXPECT_EQ(fresh->getItemField(copies.get(0), "prc"), "4");
    }

    TTransferOrder ret = order(tmReturn, 1, person);
    // PrevLineGuid names the holder line to take from. The line shrinks from 3 to 2 and keeps its
    // GUID, so the return reports the same LineGuid as the issue, and later steps can go on using
    // the issue's GUID.
    ret.PrevLineGuid = issue.LineGuid;
    ASSERT_TRUE(ret.execute());
    expectCounters({"5", "10", "5", "10"});
    EXPECT_EQ(heldBy(personKey(person)), 2);
    EXPECT_EQ(ret.LineGuid, issue.LineGuid);

    TTransferOrder lost = order(tmLost, 1, person);
    lost.PrevLineGuid = issue.LineGuid;
    lost.CopyId = QStringLiteral("A-7");
    ASSERT_TRUE(lost.execute());
    // Losing a copy leaves the counters alone, since the copy had already left the stock when it
    // was issued. It only moves from the person's line (2 to 1) to a lost line that is still tied
    // to that person.
    expectCounters({"5", "10", "5", "10"});
    EXPECT_EQ(heldBy(personKey(person)), 1);
    EXPECT_EQ(heldBy(ownerKey(owLost, person)), 1);

    TTransferOrder found = order(tmFound, 1, person);
    // The lost line has a GUID of its own, so finding the copy must refer to the loss and not to
    // the original issue. The found copy goes back into stock (5 to 6), not back to the person,
    // who still holds 1.
    found.PrevLineGuid = lost.LineGuid;
    ASSERT_TRUE(found.execute());
    expectCounters({"6", "10", "6", "10"});
    EXPECT_EQ(heldBy(ownerKey(owLost, person)), 0);

    TTransferOrder damaged = order(tmDamaged, 2);
    ASSERT_TRUE(damaged.execute());
    // Two copies leave the stock as damaged: cnt and ct fall from 6 to 4 and tl from 10 to 8, but
    // the key's total stays 10. The damaged line belongs to no person, hence owner id 0.
    expectCounters({"4", "10", "4", "8"});
    EXPECT_EQ(heldBy(ownerKey(owDamaged, 0)), 2);

    {
        // This block keeps the list alive while bookNotDamaged uses the pointer taken from it. The
        // lines come from the live database here, not from a reopened one, because the booking
        // works on that database.
        const auto lines = createOwnersInfoList(db(), key, 0, true);
        const TOwnerInfo* defective = lines->findByGuid(damaged.LineGuid);
        ASSERT_NE(defective, nullptr);
        ASSERT_TRUE(bookNotDamaged(defective, QStringLiteral("repariert")));
    }
    expectCounters({"6", "10", "6", "10"});
    EXPECT_EQ(heldBy(ownerKey(owDamaged, 0)), 0);

    // With no line named, the return takes what the person still holds, here the last copy. That
    // brings the stock from 6 to 7 and must also remove the link between key and person.
    ASSERT_TRUE(returnKeyOfHolder(key, person, QString(), 0));
    expectCounters({"7", "10", "7", "10"});
    EXPECT_EQ(heldBy(personKey(person)), 0);
    EXPECT_FALSE(reopen()->isLinkedTo(key, rcPerson, person)) << "the last line's holder is unlinked";

    const auto lines = journal();
    QByteArrayList kinds;
    // The first field of a journal line names the kind of booking. Comparing the full sequence
    // shows that the eight bookings wrote one line each, in the order they were made.
    for (const QByteArrayList& l : lines) kinds.append(l.value(0));
    EXPECT_EQ(kinds, (QByteArrayList{"a=Trans1", "a=Trans2", "a=Trans3", "a=Trans5", "a=Trans6", "a=Trans4",
                                     "a=Trans7", "a=Trans3"}));
    ASSERT_GE(lines.size(), 2u);
    const QByteArrayList& issueLine = lines[1];
    const QByteArrayList expectedOrder{"a",     "d",   "d2",  "o",      "src",  "dest", "u2",     "u", "cnt",
                                       "stock", "emb", "utc", "protid", "sqnr", "lig",  "prelig", "r"};
    // Walks the keys of the issue line and requires their positions in expectedOrder not to go
    // backwards. Fields may be left out, but an unknown key yields -1 and fails at once, because
    // "at" starts at 0.
    qsizetype at = 0;
    for (const QByteArray& k : keysOf(issueLine)) {
        const qsizetype pos = expectedOrder.indexOf(k);
        ASSERT_GE(pos, at) << k.constData() << " out of order";
        at = pos;
    }
    EXPECT_TRUE(issueLine.contains("cnt=3"));
    // The journal stores the counters as they are after the booking: 4 left in stock of 10.
    EXPECT_TRUE(issueLine.contains("stock=4/10"));
    EXPECT_TRUE(issueLine.contains("emb=A-7"));
    EXPECT_TRUE(issueLine.contains("lig=" + issue.LineGuid.toLatin1()));
    EXPECT_TRUE(issueLine.contains("o=" + historyObjectRef(rcKey, key, "K1")));
    EXPECT_TRUE(issueLine.contains("dest=" + historyObjectRef(rcPerson, person, "Meier")));
    // The return's journal line names the holder line it took from, which ties it to the "lig" of
    // the issue.
    EXPECT_TRUE(lines[2].contains("prelig=" + issue.LineGuid.toLatin1()));
}

TEST_F(Booking, EdgeCasesOfCountsAndItems) {
    // A bunch whose "cnt" is empty, to show that a missing number is counted as 0 rather than
    // refused.
    const int64_t bunch = item(rcKeyBunch, {{"n", "Bund"}, {"cnt", ""}, {"total", "4"}});
    // The cases run in order on the same records, so each expected count includes the ones before.
    // The key goes from 5 to 2 with the issue of 3, stays at 2 with count 0 and reaches 1 with the
    // last case.
    struct Case {
        const char* what;
        int64_t item;
        int count;
        QByteArray cnt, total;
        bool lineLeft;
        bool cntInJournal;
        const char* copyId = "";
    } cases[] = {
        {"issue of 3 from 5/8", key, 3, "2", "8", true, true},
        {"count 0 changes nothing and leaves no line", key, 0, "2", "8", false, false},
        {"empty cnt counts 0", bunch, 1, "-1", "4", true, true},
        {"an identifier of blanks only is none", key, 1, "1", "8", true, true, "   "},
    };
    size_t journalLines = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTransferOrder o = order(tmIssue, c.count, person2);
        o.ItemId = c.item;
        o.CopyId = QString::fromUtf8(c.copyId);
        ASSERT_TRUE(o.execute());
        auto fresh = reopen();
        // A count of 0 is accepted and still writes a journal line, but it creates no holder line,
        // leaves LineGuid empty and omits "cnt" from the journal.
        if (c.lineLeft) {
            const auto held = createOwnersInfoList(*fresh, c.item, person2, true);
            const TOwnerInfo* line = held->findByGuid(o.LineGuid);
            ASSERT_NE(line, nullptr);
            EXPECT_TRUE(line->CopyID.isEmpty()) << "no identifier in the holder line";
        }
        EXPECT_EQ(fresh->getItemField(c.item, "cnt"), c.cnt);
        EXPECT_EQ(fresh->getItemField(c.item, "total"), c.total);
        EXPECT_EQ(o.LineGuid.isEmpty(), !c.lineLeft);
        const auto lines = journal();
        // The expected length grows by one in each pass, so an order that wrote no line or two
        // lines is noticed in the case that caused it.
        ASSERT_EQ(lines.size(), ++journalLines);
        EXPECT_EQ(keysOf(lines.back()).contains("cnt"), c.cntInJournal);
        EXPECT_FALSE(keysOf(lines.back()).contains("emb")) << "no copy id, no emb";
        // Journal references to a bunch use the class rcKey, not rcKeyBunch, although the record
        // was created as a bunch.
        if (c.item == bunch) {
            EXPECT_TRUE(lines.back().contains("o=" + historyObjectRef(rcKey, bunch, "Bund")));
        }
    }
    // Blanks alone must not count as an identifier anywhere: they leave neither an "embs" field
    // nor a copy record behind.
    EXPECT_FALSE(reopen()->hasItemField(key, "embs"));
    EXPECT_EQ(listCopyItems(key)->count(), 0);
}

TEST_F(Booking, AListSeesItsOwnCountersAndStopsAtTheFirstFailure) {
    TTransferOrderList list;
    // Both orders draw on the same stock, 5 - 2 = 3 and 3 - 1 = 2. If the second had worked with
    // counters read before the first was booked, its journal line would say 4/8.
    list.add(order(tmIssue, 2, person));
    list.add(order(tmIssue, 1, person2));
    TDoneTransfersList done;
    const TTransferOrderList::TResult r = list.execute(&done);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.failedIndex, -1);
    EXPECT_EQ(done.count(), 2);
    expectCounters({"2", "8", "2", "8"});
    auto lines = journal();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].contains("stock=3/8"));
    EXPECT_TRUE(lines[1].contains("stock=2/8")) << "the second order read the first one's counters";

    // A return of a holding that is gone stops the list: the order before stays booked.
    TTransferOrderList second;
    TTransferOrder back = order(tmReturn, 1, person);
    // The orders were added as temporaries, so the GUID of the booked line is read from the list's
    // own item after execute.
    back.PrevLineGuid = list.item(0)->LineGuid;
    second.add(back);
    TTransferOrder gone = order(tmReturn, 1, person2);
    // person2 does hold a copy. The order fails because neither the GUID nor the date given fits
    // that line; an order that names a holding must not fall back to another one.
    gone.PrevLineGuid = QStringLiteral("{00000000-0000-0000-0000-0000000000AB}");
    gone.HoldingDate = QStringLiteral("2001-01-01");
    second.add(gone);
    second.add(order(tmIssue, 1, person));
    TDoneTransfersList done2;
    const TTransferOrderList::TResult r2 = second.execute(&done2);
    EXPECT_FALSE(r2.ok);
    // Index 1 is the order that failed. The return before it stays booked, raising the stock from
    // 2 to 3, and the issue after it is not attempted, so the journal grows from 2 lines to 3.
    EXPECT_EQ(r2.failedIndex, 1);
    EXPECT_EQ(done2.count(), 1);
    EXPECT_TRUE(second.item(0)->Executed);
    EXPECT_FALSE(second.item(2)->Executed);
    expectCounters({"3", "8", "3", "8"});
    EXPECT_EQ(heldBy(personKey(person)), 1);
    EXPECT_EQ(heldBy(personKey(person2)), 1);
    EXPECT_EQ(journal().size(), 3u);
    EXPECT_FALSE(shown.requests.empty()) << "the vanished holding is told";
}

// Without a GUID a return takes back the holder's line with the document number given, else the
// one with the date given, else the holder's last line; a date that differs does not stand in
// the way of a document number that matches.
TEST_F(Booking, AReturnWithoutGuidFindsItsHoldingByDocumentNumberThenDateThenLast) {
    TTransferOrder first = order(tmIssue, 1, person);
    first.SeqNo = QStringLiteral("D-1");
    ASSERT_TRUE(first.execute());
    TTransferOrder second = order(tmIssue, 2, person);
    second.SeqNo = QStringLiteral("D-2");
    ASSERT_TRUE(second.execute());
    // Both issues are expected to carry the local date of today, in the text form that the holder
    // lines use for dates.
    const QString today = FormatPackedDate(GetLocalPackedDate());
    // A line that has been used up is removed from the holder lines, so a GUID that is not found
    // counts as 0.
    auto quantityOf = [&](const QString& guid) {
        auto fresh = reopen();
        const auto lines = createOwnersInfoList(*fresh, key, 0, true);
        const TOwnerInfo* line = lines->findByGuid(guid);
        return line ? line->quantityValue() : 0;
    };
    // Each case returns one copy and leaves its result to the next. The lines start with 1 and 2
    // copies: D-1 empties the first, the unknown D-9 with today's date takes one from the second,
    // and the last case takes the copy that remains.
    struct Case {
        const char* what;
        const char* docNo;
        QString date;
        int firstLeft, secondLeft;
    } cases[] = {
        {"document number of the first line, another date", "D-1", QStringLiteral("2001-01-01"), 0, 2},
        {"unknown document number: the line of the date", "D-9", today, 0, 1},
        {"neither: the holder's last line", "", QString(), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTransferOrder back = order(tmReturn, 1, person);
        back.HoldingDocNo = QString::fromLatin1(c.docNo);
        back.HoldingDate = c.date;
        EXPECT_TRUE(back.execute());
        EXPECT_EQ(quantityOf(first.LineGuid), c.firstLeft);
        EXPECT_EQ(quantityOf(second.LineGuid), c.secondLeft);
    }
    EXPECT_EQ(heldBy(personKey(person)), 0);
}

TEST_F(Booking, RefusalsChangeNothingAndWriteNoJournalLine) {
    TTransferOrder issue = order(tmIssue, 1, person);
    ASSERT_TRUE(issue.execute());
    const QString guid = issue.LineGuid;
    // The file's bytes serve as the reference: a refusal must not even rewrite the database with a
    // different content. The one issued copy gives the cases below a real holding to fail on.
    const QByteArray before = dbFileBytes();
    const size_t journalBefore = journal().size();

    // Each case performs its booking when called and returns the result, so all of them run
    // against the same unchanged starting state.
    struct Case {
        const char* what;
        std::function<bool()> book;
    } cases[] = {
        {"right denied",
         [&] {
             // Rights are restored before the lambda returns. Otherwise the cases that follow
             // would be refused for lack of rights and would no longer test their own reason.
             userAuth().setAll(UaNo);
             TTransferOrder o = order(tmIssue, 1, person);
             const bool ok = o.execute();
             userAuth().setAll(UaYesAll);
             return ok;
         }},
        {"return of a holding that is gone",
         [&] {
             TTransferOrder o = order(tmReturn, 1, person2);
             // The GUID exists but its line belongs to the other person, so an existing GUID alone
             // is not enough: the holder has to match too.
             o.PrevLineGuid = guid;
             return o.execute();
         }},
        {"return of more copies than held",
         [&] {
             // Two copies are asked back from a line that holds 1. The order is refused as a whole
             // instead of returning the one copy that is there.
             TTransferOrder o = order(tmReturn, 2, person);
             o.PrevLineGuid = guid;
             return o.execute();
         }},
        {"find without lost line",
         [&] {
             TTransferOrder o = order(tmFound, 1, person);
             return o.execute();
         }},
        {"invalid mode",
         [&] {
             TTransferOrder o = order(tmIssue, 1, person);
             // order() fills in the endpoints for a normal issue and only the mode is replaced
             // afterwards, so the mode is the reason for the refusal.
             o.Mode = tmList;
             return o.execute();
         }},
        {"negative count", [&] { return order(tmIssue, -1, person).execute(); }},
        {"bookReturn of an empty holding",
         [&] {
             TOwnerInfo empty;
             empty.ItemID = key;
             empty.Quantity = QStringLiteral("0");
             return bookReturn(&empty, QString(), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.book());
        EXPECT_EQ(dbFileBytes(), before);
        EXPECT_EQ(journal().size(), journalBefore);
    }
}

// A holding to take back that is not there blames another workstation only when the reload
// under the lock brought another station's save; its reason is given without a box as well.
TEST_F(Booking, AMissingHoldingNamesAnotherWorkstationOnlyWhenOneSaved) {
    TTransferOrder issue = order(tmIssue, 1, person);
    ASSERT_TRUE(issue.execute());
    const QString otherStation = QStringLiteral("anderen Arbeitsplatz");
    // The first pass runs with no foreign save, the second after one. The return asks for 2 copies
    // where 1 is held, so it is refused both times and only the wording may differ.
    for (const bool otherSaved : {false, true}) {
        SCOPED_TRACE(otherSaved);
        if (otherSaved) {
            auto other = reopen();
            // The change concerns a field of another person and has nothing to do with the
            // holding. That another station saved at all is enough for the message to mention it.
            other->setItemField(person2, "Abt", "Technik");
            ASSERT_EQ(other->saveDB(), rOk);
        }
        TTransferOrder o = order(tmReturn, 2, person);
        EXPECT_EQ(transferOrderRefusal(o), holdingMissingText(QStringLiteral("K1"), QStringLiteral("Meier"), 2));
        // Counted after transferOrderRefusal, so that the one additional request is the box raised
        // by execute.
        const auto before = shown.requests.size();
        EXPECT_FALSE(o.execute());
        ASSERT_EQ(shown.requests.size(), before + 1);
        EXPECT_EQ(lastMessage().contains(otherStation), otherSaved) << lastMessage().toStdString();
    }
}

TEST_F(Booking, TextsWithSeparatorsOrControlCharactersAreRefusedEverywhere) {
    TTransferOrder issue = order(tmIssue, 1, person);
    ASSERT_TRUE(issue.execute());
    const QByteArray before = dbFileBytes();
    const size_t journalBefore = journal().size();
    // ";" and "|" separate the entries and fields of "own", and the vertical tab and TAB structure
    // "embs", so such a character inside a text would break the stored line apart. The last text
    // consists of plain letters and is refused for its length of 101.
    const QString bad[] = {QStringLiteral("a;b"),
                           QStringLiteral("a|b"),
                           QStringLiteral("a\tb"),
                           QStringLiteral("a\rb"),
                           QStringLiteral("a\nb"),
                           QStringLiteral("a") + QChar(11),
                           QString(QChar(0xFF)) + QStringLiteral("x"),
                           QString(101, u'x')};
    for (const QString& text : bad) {
        SCOPED_TRACE(text.toStdString());
        // Cleared for each text, so the check for a shown warning at the end of the pass cannot be
        // met by a warning from an earlier text.
        shown.requests.clear();
        // Pointers to members let the same check run over the four free texts of an order; a fresh
        // order for each keeps the other three acceptable.
        for (QString TTransferOrder::*field : {&TTransferOrder::CopyId, &TTransferOrder::Remark,
                                               &TTransferOrder::SeqNo, &TTransferOrder::ProtId}) {
            TTransferOrder o = order(tmIssue, 1, person);
            o.*field = text;
            EXPECT_FALSE(o.execute());
        }
        TTransferOrderList list;
        TTransferOrder withBad = order(tmIssue, 1, person);
        withBad.Remark = text;
        list.add(withBad);
        // textsAllowed lets a caller ask beforehand, while execute refuses the same list by itself
        // as well.
        EXPECT_FALSE(list.textsAllowed());
        EXPECT_FALSE(list.execute(nullptr).ok);
        // The copy issued at the start gives these calls a holding they could really return, so
        // the bad text is what stops them.
        const auto lines = createOwnersInfoList(db(), key, person, true);
        EXPECT_FALSE(bookReturn(lines->item(0), text, 0));
        EXPECT_FALSE(returnKeyOfHolder(key, person, text, 0));
        EXPECT_FALSE(returnAllOfHolder(person, text, 0));
        EXPECT_EQ(ensureCopyItem(key, text), 0);
        TDoneTransfersList done;
        // The entry refers to a line that exists, so recording the document would have a target if
        // the text were accepted.
        done.addDone(key, QUuid::fromString(issue.LineGuid), QString());
        EXPECT_FALSE(done.recordDocument(text, GetLocalPackedDate(), QUuid::createUuid(), tmIssue));
        EXPECT_FALSE(shown.requests.empty()) << "a warning is shown";
        EXPECT_EQ(dbFileBytes(), before);
        EXPECT_EQ(journal().size(), journalBefore);
    }
}

TEST_F(Booking, ALockOrReservationHeldElsewhereRefusesWithoutAChange) {
    const QByteArray before = dbFileBytes();
    // One pass has another process hold the database lock, the other has it reserve the person's
    // record. Either must stop an issue to that person.
    for (const QStringList& args : {QStringList{QStringLiteral("hold-lock")},
                                    QStringList{QStringLiteral("reserve"), QString::number(person)}}) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        test::SecondProcess other(
            QStringLiteral("booking_helper"),
            QStringList{dir.path(), QStringLiteral("Data"), QStringLiteral("OTHER@PC2")} + args);
        ASSERT_TRUE(other.started());
        // Waits until the helper reports that it holds the lock or reservation. Without this the
        // booking could run first and succeed.
        ASSERT_EQ(other.line(), "held");
        shown.requests.clear();
        shown.shown.clear();
        TTransferOrder o = order(tmIssue, 1, person);
        EXPECT_FALSE(o.execute());
        EXPECT_FALSE(o.Executed);
        TTransferOrderList list;
        list.add(order(tmIssue, 1, person));
        // The list is refused before any of its orders is tried, so no index is reported. A
        // failedIndex of -1 alone therefore does not mean success; callers have to look at ok.
        EXPECT_EQ(list.execute(nullptr).failedIndex, -1);
        EXPECT_FALSE(shown.shown.empty());
        // Only the reservation has a second argument, the record id, and only there is the message
        // required to name the other user and workstation.
        if (args.size() > 1) {
            EXPECT_TRUE(lastMessage().contains(QStringLiteral("OTHER@PC2")));
        }
        // Ends the helper so that its hold does not carry over into the next pass.
        other.finish();
    }
    EXPECT_EQ(dbFileBytes(), before);
    EXPECT_TRUE(journal().empty());
}

TEST_F(Booking, ReceiptDocumentsAreRecordedOrTheBlockingWorkstationIsNamed) {
    TTransferOrderList list;
    list.add(order(tmIssue, 1, person));
    TDoneTransfersList done;
    ASSERT_TRUE(list.execute(&done).ok);
    ASSERT_EQ(done.count(), 1);
    const QUuid pdf = QUuid::createUuid();
    TPrintOrderData print;
    // The form number reaches the holder line padded to four digits: 17 is stored as "0017".
    print.FormSeqNo = 17;
    print.PdfGuid = pdf;
    print.Mode = tmIssue;
    print.DocumentDateTime = QDateTime(QDate(2026, 3, 14), QTime(10, 0));
    // The record pages show their record again, so that the holder lines show the receipt.
    test::FakeHost host;
    // The services object and the host are locals, and setShellServices is given their address.
    // That is why it is set back to nullptr right after the action.
    TShellServices services{shown, host};
    setShellServices(&services);
    // All four pages start out on the person, then the key page is moved to the key, so every page
    // has a current record that could be shown again.
    for (const int page : {pgPersons, pgKeys, pgCylinders, pgDoors}) host.page(page)->current = person;
    host.page(pgKeys)->current = key;
    EXPECT_TRUE(done.doAction(true, &print));
    setShellServices(nullptr);
    for (const int page : {pgPersons, pgKeys, pgCylinders}) EXPECT_EQ(host.existing(page)->shows, 1) << page;
    // The door page has a current record as well, yet it is not refreshed, and the key page must
    // still be on its key afterwards.
    EXPECT_EQ(host.existing(pgDoors)->shows, 0);
    EXPECT_EQ(host.existing(pgKeys)->current, key);
    {
        auto fresh = reopen();
        const auto lines = createOwnersInfoList(*fresh, key, person, true);
        ASSERT_EQ(lines->Count(), 1);
        EXPECT_EQ(lines->item(0)->DocNumber, QStringLiteral("0017"));
        EXPECT_EQ(lines->item(0)->DocGUID, holderGuidText(pdf));
        EXPECT_EQ(lines->item(0)->DocDate, QStringLiteral("2026-03-14"));
    }
    ASSERT_EQ(journal().size(), 2u);
    EXPECT_EQ(journal().back().value(0), "a=Pdf");
    // With false as first argument nothing is recorded and the call reports false.
    EXPECT_FALSE(done.doAction(false, &print));

    // The key reserved at another workstation: the user is told who, the status log keeps it.
    test::SecondProcess other(QStringLiteral("booking_helper"),
                              {dir.path(), QStringLiteral("Data"), QStringLiteral("OTHER@PC2"),
                               QStringLiteral("reserve"), QString::number(key)});
    ASSERT_EQ(other.line(), "held");
    shown.requests.clear();
    const int statusBefore = globalStatusList()->count();
    EXPECT_FALSE(
        done.recordDocument(QStringLiteral("0018"), GetLocalPackedDate(), QUuid::createUuid(), tmIssue));
    EXPECT_TRUE(lastMessage().contains(QStringLiteral("OTHER@PC2")));
    EXPECT_GT(globalStatusList()->count(), statusBefore);
    // The refused number 0018 must not reach the file, so the line still shows the first receipt.
    // The reopened database and the list are temporaries that live until the end of this
    // statement, long enough for the comparison.
    EXPECT_EQ(createOwnersInfoList(*reopen(), key, person, true)->item(0)->DocNumber, QStringLiteral("0017"));
    other.finish();
}

TEST_F(Booking, DoneTransfersOfAHolderGiveLinesTheirGuids) {
    const int64_t key2 = item(rcKey, {{"n", "K2"}, {"cnt", "1"}, {"total", "3"}});
    // Two lines of the same person without a line GUID. The first holds 2 copies and has no
    // document; the second holds 1 and ends with a document date and document GUID, which makes it
    // the documented one.
    db().setItemFieldW(
        key2, "own",
        QStringLiteral(
            "E%1=2|2025-01-01;E%2=1|2025-02-01|||||||0||2025-02-02|{AAAAAAAA-0000-0000-0000-000000000001}")
            .arg(person)
            .arg(person));
    link(key2, person);
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    const auto all = doneTransfersOfHolder(person, false);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->Holder, person);
    EXPECT_EQ(all->count(), 2);
    const auto undocumented = doneTransfersOfHolder(person, true);
    // Only the line with 2 copies lacks a document, so the filtered list has one entry where the
    // full list has two.
    ASSERT_EQ(undocumented->count(), 1);
    EXPECT_FALSE(createOwnersInfoList(*reopen(), key2, 0, true)->anyWithoutGuid()) << "saved with GUIDs";
    // Looks the holding up again by the GUID it was just given. Without the GUIDs being assigned
    // and saved, the two lines of the same person and key could not be told apart reliably.
    const auto holding = reloadHolding(undocumented->item(0), person);
    ASSERT_NE(holding, nullptr);
    EXPECT_EQ(holding->Quantity, QStringLiteral("2"));
    EXPECT_EQ(doneTransfersOfHolder(0, false), nullptr);
}

TEST_F(Booking, ReturnAllOfAHolderTakesBackEveryKey) {
    const int64_t key2 = item(rcKey, {{"n", "K2"}, {"cnt", "3"}, {"total", "3"}});
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    ASSERT_TRUE(order(tmIssue, 2, person).execute());
    TTransferOrder o = order(tmIssue, 1, person);
    o.ItemId = key2;
    // This key has no cabinet link in the test, so the copy is taken from the standard storage and
    // the cabinet set by order() is cleared.
    o.Source = {owStandardStorage, 0};
    o.CabinetId = 0;
    ASSERT_TRUE(o.execute());
    // Returns 2 copies of the first key and 1 of the second in one call. The stocks come back to 5
    // and 3, "own" becomes empty, and the journal has two issue lines and two return lines.
    EXPECT_TRUE(returnAllOfHolder(person, QStringLiteral("Austritt"), 0));
    auto fresh = reopen();
    EXPECT_EQ(fresh->getItemField(key, "cnt"), "5");
    EXPECT_EQ(fresh->getItemField(key2, "cnt"), "3");
    EXPECT_EQ(fresh->getItemField(key, "own"), "");
    EXPECT_EQ(fresh->getItemField(key2, "own"), "");
    EXPECT_EQ(journal().size(), 4u);
}

TEST(DateEntry, DateAndOptionalTime) {
    test::NoSleepClock clock;
    const QChar nbsp(0x00A0);
    // A time without a leading zero is completed to two digits, and the stamp joins date and time
    // with a no-break space. When only the time is wrong, as with 25:00, the entry is not ok but
    // the date is still delivered; without a time the stamp stays empty.
    struct Case {
        const char* text;
        bool ok;
        PackedDate date;
        QString stamp;
    } cases[] = {
        {"2024-03-05 9:05", true, MakePackedDate(2024, 3, 5),
         QStringLiteral("2024-03-05") + nbsp + QStringLiteral("09:05")},
        {"2024-03-05 25:00", false, MakePackedDate(2024, 3, 5), QString()},
        {"2024-03-05", true, MakePackedDate(2024, 3, 5), QString()},
        {"kein Datum", false, 0, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TDateTimeEntry r = parseDateTimeEntry(QString::fromLatin1(c.text));
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.date, c.date);
        EXPECT_EQ(r.stamp, c.stamp);
    }
}

TEST_F(Booking, BackDatedBookingsRaiseTheWarningOnlyWhenEarlierThanBefore) {
    // The steps share one remembered date. The first back-dated booking sets it without a warning,
    // a later date leaves it alone, and 2026-02-01 comes before 2026-03-01 and so raises the
    // warning, which then stays at 1 for the last step.
    struct Step {
        PackedDate date;
        PackedDate earliest;
        int warning;
    } steps[] = {
        {GetLocalPackedDate(), 0, 0},
        {MakePackedDate(2026, 3, 1), MakePackedDate(2026, 3, 1), 0},
        {MakePackedDate(2026, 3, 5), MakePackedDate(2026, 3, 1), 0},
        {MakePackedDate(2026, 2, 1), MakePackedDate(2026, 2, 1), 1},
        {MakePackedDate(2027, 1, 1), MakePackedDate(2026, 2, 1), 1},
    };
    for (const Step& s : steps) {
        TTransferOrder o = order(tmOrder, 1);
        o.Date = s.date;
        ASSERT_TRUE(o.execute());
        EXPECT_EQ(earliestBackdatedDate(), s.earliest);
        EXPECT_EQ(backdatingWarning(), s.warning);
    }
}

} // namespace
