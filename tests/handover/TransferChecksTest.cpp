// Double locks refuse issues; booked deadlines and leaving dates make holdings due.
#include "handover/TransferUnit.h"

#include "BookingFixture.h"
#include "support/SecondProcess.h"

#include <gtest/gtest.h>

using namespace clavora;

namespace {

// K1 and K2 in the cabinet form a double lock "Tresor"; a bunch holds K2.
class DoubleLocks : public test::BookingFixture {
protected:
    void SetUp() override {
        BookingFixture::SetUp();
        key2 = item(rcKey, {{"n", "K2"}, {"cnt", "5"}, {"total", "5"}});
        link(key2, cab);
        setCabinetCounts(key2, "5", "5");
        lock = item(rcDoubleLock, {{"n", "Tresor"}});
        // The record lists its keys as kind 16, each key its double locks as kind 67.
        db().linkItems(key, lock, 16, rcDoubleLock);
        db().linkItems(key2, lock, 16, rcDoubleLock);
        bunch = item(rcKeyBunch, {{"n", "Bund"}, {"cnt", "1"}, {"total", "1"}});
        link(bunch, key2);
        ASSERT_TRUE(db().flushCacheAndSaveDB());
    }

    TTransferOrder issue(int64_t item, int64_t holder) const {
        TTransferOrder o = order(tmIssue, 1, holder);
        o.ItemId = item;
        if (item == bunch) o.CabinetId = o.Source.HolderId = 0;
        return o;
    }
    void expectRefusalShown() {
        ASSERT_FALSE(shown.requests.empty());
        EXPECT_TRUE(lastMessage().contains(QStringLiteral("K1")));
        EXPECT_TRUE(lastMessage().contains(QStringLiteral("K2")));
        EXPECT_TRUE(lastMessage().contains(QStringLiteral("Tresor")));
    }

    int64_t key2 = 0, lock = 0, bunch = 0;
};

TEST_F(DoubleLocks, TheSecondKeyOfAPairIsRefusedToItsHolderUntilTheFirstIsBack) {
    TTransferOrder first = issue(key, person);
    ASSERT_TRUE(first.execute());
    const QByteArray booked = dbFileBytes();
    const size_t lines = journal().size();

    shown.requests.clear();
    TTransferOrder second = issue(key2, person);
    EXPECT_FALSE(second.execute());
    EXPECT_FALSE(second.Executed);
    expectRefusalShown();
    EXPECT_EQ(dbFileBytes(), booked);
    EXPECT_EQ(journal().size(), lines);

    // Another holder may have it; once the first key is back, so may the first holder.
    TTransferOrder other = issue(key2, person2);
    EXPECT_TRUE(other.execute());
    TTransferOrder back = order(tmReturn, 1, person);
    back.PrevLineGuid = first.LineGuid;
    ASSERT_TRUE(back.execute());
    TTransferOrder again = issue(key2, person);
    EXPECT_TRUE(again.execute());
    EXPECT_EQ(reopen()->getItemField(key2, "cnt"), "3");
}

TEST_F(DoubleLocks, AnIssueBookedAtAnotherWorkstationIsSeenBeforeTheSecondKeyIsIssued) {
    // The other station gives K1 to the person.
    ASSERT_NO_FATAL_FAILURE(otherStationIssuesOne());

    TTransferOrder second = issue(key2, person);
    EXPECT_FALSE(second.execute());
    expectRefusalShown();
    auto fresh = reopen();
    EXPECT_EQ(fresh->getItemField(key2, "cnt"), "5");
    EXPECT_FALSE(fresh->isLinkedTo(person, rcKey, key2));
}

TEST_F(DoubleLocks, ABunchHoldingTheOtherKeyCompletesThePair) {
    // Among the orders themselves, with the holder's own keys and bunches, or not at all.
    TTransferOrderList both;
    both.add(issue(key, person));
    both.add(issue(bunch, person));
    EXPECT_EQ(both.findDoubleLock(person), lock);
    TTransferOrderList single;
    single.add(issue(key, person2));
    EXPECT_EQ(single.findDoubleLock(person2), 0);

    TTransferOrder bunchOut = issue(bunch, person2);
    ASSERT_TRUE(bunchOut.execute());
    EXPECT_EQ(single.findDoubleLock(person2), lock);
    EXPECT_EQ(single.findDoubleLock(person), 0);

    shown.requests.clear();
    TTransferOrder k1 = issue(key, person2);
    EXPECT_FALSE(k1.execute());
    expectRefusalShown();
    EXPECT_EQ(createOwnersInfoList(*reopen(), key, 0, true)->Count(), 0);
}

TEST_F(DoubleLocks, AListThatCompletesAPairBooksNothing) {
    const QByteArray before = dbFileBytes();
    TTransferOrderList list;
    list.add(issue(key2, person2));
    list.add(issue(key, person));
    list.add(issue(key2, person));
    TDoneTransfersList done;
    const TTransferOrderList::TResult r = list.execute(&done);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failedIndex, 1) << "the first issue to the holder of the pair";
    EXPECT_EQ(done.count(), 0);
    for (int32_t i = 0; i < list.count(); ++i) EXPECT_FALSE(list.item(i)->Executed);
    expectRefusalShown();
    EXPECT_EQ(dbFileBytes(), before);
    EXPECT_TRUE(journal().empty());

    // Split between two holders the same keys go out.
    list.item(2)->Destination.HolderId = person2;
    EXPECT_TRUE(list.execute(&done).ok);
    EXPECT_EQ(done.count(), 3);
    EXPECT_EQ(journal().size(), 3u);
}

// ---------------------------------------------------------------------------------------------
// Due returns

class DueReturns : public test::BookingFixture {};

TEST_F(DueReturns, DeadlinesUpToTodayAndHoldersWhoHaveLeftAreCounted) {
    const PackedDate today = GetLocalPackedDate();
    const PackedDate yesterday = PackedDatePrevDay(today);
    const PackedDate tomorrow = PackedDateNextDay(today);
    const int64_t leaver = item(rcPerson, {{"n", "Weg"}, {"Out", FormatPackedDate(today).toUtf8()}});
    const int64_t staying = item(rcPerson, {{"n", "Bleibt"}, {"Out", FormatPackedDate(tomorrow).toUtf8()}});
    const int64_t bunch = item(rcKeyBunch, {{"n", "Bund"}, {"cnt", "3"}, {"total", "3"}});
    const int64_t gone = item(rcKey, {{"n", "K9"}, {"cnt", "3"}, {"total", "3"}});
    ASSERT_TRUE(db().flushCacheAndSaveDB());

    struct Issue {
        int64_t item, holder;
        PackedDate deadline;
        int count;
        bool due;
    };
    const Issue issues[] = {
        {key, person, yesterday, 1, true},
        {key, person, today, 1, true},
        {key, person, tomorrow, 1, false},
        {key, person2, 0, 1, false},
        {key, leaver, 0, 2, true},       // one line, although it holds two copies
        {key, staying, 0, 1, false},     // leaves only tomorrow
        {bunch, person2, today, 1, true}, // bunches count like keys
        {key, bunch, yesterday, 1, true}, // a bunch as holder
        {gone, person, yesterday, 1, false},
    };
    int expected = 0;
    for (const Issue& i : issues) {
        TTransferOrder o = order(tmIssue, i.count, i.holder);
        o.ItemId = i.item;
        o.Deadline = i.deadline;
        if (i.item != key) o.CabinetId = o.Source.HolderId = 0;
        ASSERT_TRUE(o.execute());
        expected += i.due ? 1 : 0;
    }
    // A lost copy is no longer due from the one who left, unless its own deadline is.
    TTransferOrder lost = order(tmLost, 1, leaver);
    lost.HoldingDate = FormatPackedDate(today);
    ASSERT_TRUE(lost.execute());
    {
        TUpdateBracket bracket(db());
        db().setItemField(gone, "v", "0"); // deleted records hold nothing due
        ASSERT_TRUE(bracket.commit());
    }

    EXPECT_EQ(countDueReturns(*reopen()), expected);
    EXPECT_EQ(countDueReturns(db()), expected);
    TMiniDB closed;
    EXPECT_EQ(countDueReturns(closed), 0);
}

} // namespace
