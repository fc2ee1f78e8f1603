// A view of the moment of a booking's journal entry shows that booking done: the orders of a list
// are booked under one bracket whose records are written back at its end, however long the
// booking takes; the change journal's lines and the journal entries of the list carry one moment.
#include "BookingFixture.h"
#include "database/Base32Unit.h"
#include "TimeTravelView.h"

#include <algorithm>
#include <set>
#include <gtest/gtest.h>

using namespace clavora;

namespace {

class BookingTimeTravel : public test::BookingFixture {
protected:
    void SetUp() override {
        BookingFixture::SetUp();
        ASSERT_NE(attachTimeTravelJournal(db(), dataFolder()), nullptr);
        staff = item(rcPerson, {{"n", "Staff 2"}});
        for (int i = 1; i <= 5; ++i) {
            const int64_t k =
                item(rcKey, {{"n", "Key " + QByteArray::number(i)}, {"cnt", "3"}, {"total", "3"}});
            link(k, cab);
            for (const auto& [a, b] : {std::pair{k, cab}, std::pair{cab, k}}) {
                db().setLinkSetting(a, b, "ct", "3");
                db().setLinkSetting(a, b, "tl", "3");
            }
            keys.push_back(k);
        }
        ASSERT_TRUE(db().flushCacheAndSaveDB());
    }
    QString dataFolder() const { return dir.path() + u'/'; }

    TAdaReplay viewAt(platform::TDateTime moment, TChangeList* changes = nullptr) const {
        return test::viewAt(dataFolder(), moment, changes);
    }
    TAdaReplay saved() const { return test::savedFile(dir.filePath(QStringLiteral("Data.ada"))); }

    // Every journal entry from the first one given: a view of its moment shows the records as
    // saved now, and the detailed change log names their changes at that moment. Returns the
    // entries' moment.
    platform::TDateTime expectEveryEntryShowsTheBooking(size_t firstEntry,
                                                        const std::vector<int64_t>& records) {
        const TAdaReplay after = saved();
        const std::vector<QByteArrayList> entries = journal();
        EXPECT_GT(entries.size(), firstEntry);
        platform::TDateTime first = 0;
        for (size_t e = firstEntry; e < entries.size(); ++e) {
            const platform::TDateTime moment = Base32ToFloat(historyItemValue(entries[e], "utc").left(15));
            EXPECT_GT(moment, 0) << "entry " << e;
            if (first == 0) first = moment;
            EXPECT_EQ(moment, first) << "entry " << e << ": the entries of one booking carry one moment";
            TChangeList changes;
            const TAdaReplay view = viewAt(moment, &changes);
            for (const int64_t id : records)
                EXPECT_EQ(view.itemLine(id), after.itemLine(id)) << "entry " << e << ", record " << id;
            std::set<int64_t> named;
            for (const TChangeEntry& c : changes) {
                const bool ofBooking = c.info.time > first - 1e-9; // not the records' earlier changes
                if (!ofBooking || std::find(records.begin(), records.end(), c.info.itemID) == records.end())
                    continue;
                EXPECT_EQ(c.info.time, moment) << "entry " << e << ", record " << c.info.itemID;
                named.insert(c.info.itemID);
            }
            EXPECT_EQ(named.size(), records.size()) << "entry " << e << ": the change log names every record";
        }
        return first;
    }

    int64_t staff = 0;
    std::vector<int64_t> keys;
};

TEST_F(BookingTimeTravel, EveryEntryOfABookingShowsTheWholeBookingDone) {
    const QByteArray staffBefore = saved().itemLine(staff);
    test::MovingClock moving(clock.utcNow().addSecs(60));
    platform::ScopedClock scoped(moving);

    // A basket: five keys issued to one person in one run.
    size_t firstEntry = journal().size();
    TTransferOrderList list;
    for (const int64_t k : keys) {
        TTransferOrder o = order(tmIssue, 1, staff);
        o.ItemId = k;
        list.add(o);
    }
    TDoneTransfersList done;
    ASSERT_TRUE(list.execute(&done).ok) << lastMessage().toStdString();
    ASSERT_NE(saved().itemLine(staff), staffBefore) << "the person holds the keys";
    ASSERT_EQ(journal().size(), firstEntry + keys.size());
    std::vector<int64_t> records = keys;
    records.push_back(staff);
    const platform::TDateTime basket = expectEveryEntryShowsTheBooking(firstEntry, records);
    // A moment before the booking shows the person without the keys.
    EXPECT_EQ(viewAt(basket - 1.0 / 86400.0).itemLine(staff), staffBefore);

    // One return from the transfer page.
    firstEntry = journal().size();
    TTransferOrder back = order(tmReturn, 1, staff);
    back.ItemId = keys[2];
    ASSERT_TRUE(back.execute()) << lastMessage().toStdString();
    ASSERT_EQ(journal().size(), firstEntry + 1);
    (void)expectEveryEntryShowsTheBooking(firstEntry, {keys[2], staff});
}

} // namespace
