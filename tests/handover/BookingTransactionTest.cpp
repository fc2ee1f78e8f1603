// A booking is saved whole or not at all: one that fails after its first write leaves nothing,
// also inside a list, where the orders before it stay booked; journal lines are written only
// for changes that were saved.
#include "BookingFixture.h"
#include "database/HolderUnit.h"
#include "domain/ToolFrameUnit.h"
#include "handover/TransferUnit.h"
#include "handover/UniquePiecesUnit.h"
#include "platform/OsFile.h"

#include <QDir>
#include <QUuid>
#include <functional>
#include <gtest/gtest.h>

using namespace clavora;

namespace {

// Injects a failure into a booking, a list of orders, a tool or a document, and compares the
// database file, the journal and the image in memory with their state before. Three switches cause
// the failures: a count of holder writes, failing copy records and a failing disk sync. The tests
// turn the first two off again by hand, the third ends with its scope. What was saved is read
// through reopen(), so those checks see the file and not the image.
class BookingTransaction : public test::BookingFixture {
protected:
    // Every journal file of the folder, byte for byte.
    QByteArray journalBytes() const {
        // The journal at rest: the year files of earlier bookings synced, their pending files gone.
        waitForHistorySyncs();
        QByteArray all;
        // Each file's name goes in front of its bytes, so a journal file that is new, gone or
        // renamed changes the result too; sorting by name keeps two calls comparable.
        const QDir folder(dir.path());
        for (const QString& name : folder.entryList({QStringLiteral("Log*")}, QDir::Files, QDir::Name))
            all += name.toUtf8() + ':' + test::readAll(folder.filePath(name));
        return all;
    }
    // What the image in memory says about the key.
    QByteArray keyState() {
        // lastID() is part of the state: an id taken for a record that is thrown away has to be
        // given back. The link is read from person2's side as well, since a link has two sides
        // that are written separately.
        return db().getItemField(key, "own") + '|' + db().getItemField(key, "cnt") + '|' +
               db().getItemField(key, "embs") + '|' + db().getLinkField(key, rcPerson) + '|' +
               db().getLinkField(key, rcKeyCopy) + '|' + db().getLinkField(person2, rcKey) + '|' +
               QByteArray::number(db().lastID()) + '|' + db().getLinkSetting(key, cab, "ct");
    }
    QString personKey(int64_t p) const { return ownerKey(owAPerson, p); }
    // Sums one owner's lines in the database handed in, so a test can ask the reopened file
    // instead of the image; an owner without a line gives 0.
    int32_t heldBy(TMiniDB& from, const QString& ownerKeyText) {
        const auto lines = createOwnersInfoList(from, key, 0, true);
        int32_t sum = 0;
        for (int32_t i = 0; i < lines->Count(); ++i)
            if (lines->item(i)->Key == ownerKeyText) sum += lines->item(i)->quantityValue();
        return sum;
    }
};

TEST_F(BookingTransaction, ABookingThatFailsAfterItsFirstWriteLeavesNoTrace) {
    TTransferOrder issued = order(tmIssue, 1, person);
    ASSERT_TRUE(issued.execute());
    struct Case {
        const char* what;
        std::function<TTransferOrder()> make;
        std::function<void()> fail; // the failure injected after the first write
    };
    const Case cases[] = {
        {"a loss whose second holder-line write fails",
         [&] { return order(tmLost, 1, person); },
         [] { setHolderWritesBeforeFailure(1); }},
        {"an issue whose copy record cannot be made after the holder line and counters",
         [&] {
             TTransferOrder o = order(tmIssue, 1, person2);
             o.CopyId = QStringLiteral("C-9");
             return o;
         },
         [] { setFailingCopyRecords(true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray fileBefore = dbFileBytes();
        const QByteArray journalBefore = journalBytes();
        const QByteArray stateBefore = keyState();
        TTransferOrder o = c.make();
        // The failure is switched on last, after the snapshots, and off again before the
        // comparisons, so it strikes only this one booking.
        c.fail();
        EXPECT_FALSE(o.execute());
        EXPECT_FALSE(o.Executed);
        setHolderWritesBeforeFailure(-1);
        setFailingCopyRecords(false);
        EXPECT_EQ(dbFileBytes(), fileBefore);
        EXPECT_EQ(journalBytes(), journalBefore);
        EXPECT_EQ(keyState(), stateBefore) << "the image is as before";
        EXPECT_FALSE(db().isModified());
    }
    // A later booking saves nothing of the failed ones.
    ASSERT_TRUE(order(tmOrder, 1).execute());
    auto fresh = reopen();
    EXPECT_EQ(heldBy(*fresh, personKey(person)), 1);
    EXPECT_EQ(heldBy(*fresh, personKey(person2)), 0);
    EXPECT_EQ(heldBy(*fresh, ownerKey(owLost, person)), 0);
    // One issue takes the count from 5 to 4 and the order of one copy brings it back to 5; had the
    // failed issue to person2 stayed, it would be 4.
    EXPECT_EQ(fresh->getItemField(key, "cnt"), "5");
    EXPECT_EQ(fresh->getItemField(key, "embs"), "");
    EXPECT_EQ(fresh->getLinkField(key, rcKeyCopy), "");
    EXPECT_EQ(journal().size(), 2u) << "the issue and the order";
}

// The three orders cover the places around a failure: index 0 is booked and stays, index 1 fails
// at its copy record, and index 2 is left unbooked because the list ends at the failure.
TEST_F(BookingTransaction, InAListTheOrdersBeforeAFailedOneStayBookedAndItLeavesNothing) {
    TTransferOrderList list;
    list.add(order(tmIssue, 1, person));
    TTransferOrder failing = order(tmIssue, 2, person2);
    failing.CopyId = QStringLiteral("C-9");
    list.add(failing);
    list.add(order(tmOrder, 1));
    TDoneTransfersList done;
    setFailingCopyRecords(true);
    const TTransferOrderList::TResult r = list.execute(&done);
    setFailingCopyRecords(false);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failedIndex, 1);
    EXPECT_TRUE(list.item(0)->Executed);
    EXPECT_FALSE(list.item(1)->Executed);
    EXPECT_FALSE(list.item(2)->Executed);
    EXPECT_EQ(done.count(), 1);
    EXPECT_FALSE(db().isModified());

    auto fresh = reopen();
    EXPECT_EQ(heldBy(*fresh, personKey(person)), 1);
    EXPECT_EQ(heldBy(*fresh, personKey(person2)), 0);
    // This is 5 less the one copy of the first order; with the failed issue of two it would be 2,
    // and the last order would have added one.
    EXPECT_EQ(fresh->getItemField(key, "cnt"), "4");
    EXPECT_EQ(fresh->getItemField(key, "embs"), "");
    EXPECT_FALSE(fresh->isLinkedTo(key, rcPerson, person2));
    EXPECT_EQ(fresh->getLinkSetting(key, cab, "ct"), "4");
    ASSERT_EQ(journal().size(), 1u) << "only the booked order is journalled";
}

// The holders' sides of the links that take-backs end are written in one pass per holder,
// before an order that links and at the end of the list. A pass that cannot write fails the
// first take-back whose holder's side it held, as a failed take-back would: that order and
// those after it are not booked, the key's side of their links stays as well, and nothing is
// journalled or reported as booked that the file does not have.
TEST_F(BookingTransaction, AFailedPassOverTheHoldersSidesFailsTheTakeBacksItHeld) {
    struct Case {
        const char* what;
        bool withIssues;  // an issue before the take-backs and one after them
        int writesBefore; // holder writes before the pass that fails
        bool once;        // the write works again when the list books its orders again
        int32_t failedIndex;
    };
    // Each issue or take-back makes one holder write of its own before the pass. Without issues
    // that is two, so the third write, the pass, fails and index 0 is the first take-back it held.
    // With issues the list is issue, take-back, take-back, issue: three writes go through and the
    // pass before the last issue fails. If the write then works again, the second run books index
    // 0 and stops at index 1; if it keeps failing, the second run already fails at index 0.
    const Case cases[] = {
        {"two take-backs, the pass at the end fails", false, 2, false, 0},
        {"the pass before the last issue fails once", true, 3, true, 1},
        {"the pass before the last issue keeps failing", true, 3, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case gets four keys of its own, each with a count of 5 and a total of 8, so that
        // no case starts from the counts of another.
        const auto newKey = [&] {
            const int64_t k = item(rcKey, {{"n", "K"}, {"cnt", "5"}, {"total", "8"}});
            link(k, cab);
            setCabinetCounts(k, "5", "8");
            return k;
        };
        const auto orderOf = [&](int64_t k, TransferModeType mode, int64_t holder) {
            TTransferOrder o = order(mode, 1, holder);
            o.ItemId = k;
            return o;
        };
        const int64_t first = newKey(), second = newKey(), before = newKey(), after = newKey();
        ASSERT_TRUE(db().flushCacheAndSaveDB());
        // The take-backs need something to take back: both keys are issued and saved before the
        // snapshots, which takes their count from 5 to 4.
        for (const int64_t k : {first, second}) {
            TTransferOrder o = orderOf(k, tmIssue, person);
            ASSERT_TRUE(o.execute());
        }
        TTransferOrderList list;
        if (c.withIssues) list.add(orderOf(before, tmIssue, person2));
        list.add(orderOf(first, tmReturn, person));
        list.add(orderOf(second, tmReturn, person));
        if (c.withIssues) list.add(orderOf(after, tmIssue, person2));

        waitForHistorySyncs();
        const QByteArray fileBefore = dbFileBytes();
        const std::size_t journalBefore = journal().size();
        TDoneTransfersList done;
        int runs = 0;
        setHolderWritesBeforeFailure(c.writesBefore);
        // The callback counts the runs over the list; at the second one it lifts the failure if
        // the case asks for it, which tells a failure that passes from one that stays.
        const TTransferOrderList::TResult r = list.execute(&done, [&](TMiniDB&) {
            if (++runs == 2 && c.once) setHolderWritesBeforeFailure(-1);
        });
        setHolderWritesBeforeFailure(-1);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.failedIndex, c.failedIndex);
        int32_t executed = 0;
        for (int32_t i = 0; i < list.count(); ++i) {
            EXPECT_EQ(list.item(i)->Executed, i < c.failedIndex) << i;
            executed += list.item(i)->Executed ? 1 : 0;
        }
        EXPECT_EQ(done.count(), executed);
        EXPECT_FALSE(db().isModified());
        // With one order booked the file has rightly changed, so only a list without a booked
        // order can be compared byte for byte.
        if (executed == 0) {
            EXPECT_EQ(dbFileBytes(), fileBefore) << "the file was changed";
        }
        EXPECT_EQ(journal().size(), journalBefore + std::size_t(executed));

        auto fresh = reopen();
        for (const int64_t k : {first, second}) {
            EXPECT_TRUE(fresh->isLinkedTo(k, rcPerson, person)) << k << " the key's side";
            EXPECT_TRUE(fresh->isLinkedTo(person, rcKey, k)) << k << " the holder's side";
            // Still 4, the count after the issue: a take-back kept in part could show 5.
            EXPECT_EQ(fresh->getItemField(k, "cnt"), "4") << k;
        }
        // The first issue is in the file just when the second run booked it; the last one, behind
        // the failure, never is.
        EXPECT_EQ(fresh->isLinkedTo(before, rcPerson, person2), executed > 0);
        EXPECT_FALSE(fresh->isLinkedTo(after, rcPerson, person2));
        EXPECT_EQ(fresh->getItemField(after, "cnt"), "5");

        // Once the holders' lists can be written, the same take-backs book.
        TTransferOrderList again;
        again.add(orderOf(first, tmReturn, person));
        again.add(orderOf(second, tmReturn, person));
        ASSERT_TRUE(again.execute(nullptr).ok);
        fresh = reopen();
        for (const int64_t k : {first, second}) {
            EXPECT_FALSE(fresh->isLinkedTo(k, rcPerson, person)) << k;
            EXPECT_FALSE(fresh->isLinkedTo(person, rcKey, k)) << k;
        }
    }
}

TEST_F(BookingTransaction, ABookingWhoseSaveFailsIsThrownAwayWithItsJournalLine) {
    const QByteArray fileBefore = dbFileBytes();
    const QByteArray journalBefore = journalBytes();
    const QByteArray stateBefore = keyState();
    TTransferOrder o = order(tmIssue, 2, person);
    {
        // The failure ends with this block, because the order below has to be able to save; that
        // save would carry along anything the failed booking had left in the image.
        platform::ScopedFailingDiskSync failing;
        EXPECT_FALSE(o.execute());
    }
    EXPECT_EQ(dbFileBytes(), fileBefore);
    EXPECT_EQ(journalBytes(), journalBefore);
    EXPECT_EQ(keyState(), stateBefore);
    ASSERT_TRUE(order(tmOrder, 1).execute());
    EXPECT_EQ(heldBy(*reopen(), personKey(person)), 0) << "the later save holds nothing of it";
}

TEST_F(BookingTransaction, ToolsAndDocumentsWriteJournalLinesOnlyForSavedChanges) {
    TTransferOrder issued = order(tmIssue, 1, person);
    ASSERT_TRUE(issued.execute());
    TDoneTransfersList done;
    done.addOrder(issued);
    const auto tool = [&] {
        return runTool({}, unguardedPlan(UserCanEditKeys), [&](TToolContext& context, TToolResult& result) {
            context.db().setItemField(person2, "n", "Huber-Tool");
            logHistoryRename(rcPerson, person2, "Huber", "Huber-Tool");
            result.count = 1;
        });
    };
    const auto document = [&] {
        return done.recordDocument(QStringLiteral("0099"), GetLocalPackedDate(), QUuid::createUuid(), tmIssue);
    };
    // The failing round comes first: the name is then still Huber when that round checks it, and
    // the second round shows that the same tool and document go through afterwards.
    for (const bool failing : {true, false}) {
        SCOPED_TRACE(failing ? "the save fails" : "saved");
        const QByteArray fileBefore = dbFileBytes();
        const size_t journalBefore = journal().size();
        {
            // An empty optional leaves the disk alone; a filled one makes the sync fail until the
            // closing brace, before the results are read.
            std::optional<platform::ScopedFailingDiskSync> fail;
            if (failing) fail.emplace();
            EXPECT_EQ(tool().status, failing ? TToolStatus::SaveFailed : TToolStatus::Done);
        }
        EXPECT_EQ(journal().size(), journalBefore + (failing ? 0 : 1));
        EXPECT_EQ(db().getItemField(person2, "n"), failing ? "Huber" : "Huber-Tool");
        {
            std::optional<platform::ScopedFailingDiskSync> fail;
            if (failing) fail.emplace();
            EXPECT_EQ(document(), !failing);
        }
        // Counted from before the tool: one line for the rename and one for the document.
        EXPECT_EQ(journal().size(), journalBefore + (failing ? 0 : 2));
        if (failing) {
            EXPECT_EQ(dbFileBytes(), fileBefore);
            EXPECT_FALSE(db().isModified());
        }
        EXPECT_EQ(createOwnersInfoList(*reopen(), key, person, true)->item(0)->DocNumber,
                  failing ? QString() : QStringLiteral("0099"));
    }
}

} // namespace
