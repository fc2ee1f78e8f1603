#include "MiniDBTestFixture.h"

#include "database/RunProofUnit.h"
#include "database/ItemLockUnit.h"
#include "platform/SystemInfo.h"
#include "platform/FileStamp.h"
#include "support/FileAge.h"

#include "SecondProcess.h"

using namespace clavora;
using namespace clavora::test;

namespace {

class MiniDBLocking : public MiniDBFixture {};

TEST_F(MiniDBLocking, NothingIsSavedInsideABracketAndTheOutermostEndSavesOnce) {
    ASSERT_TRUE(openWith(adaFile(3, {"i=1,c=4", "i=2,c=3", "i=3,c=3"})));
    RecordingObserver journal;
    db->setWriteBackObserver(&journal);
    const QByteArray file = bytes();
    const platform::FileStamp stamp = platform::fileStamp(this->file());
    const int before = saves();

    db->beginUpdate();
    db->linkItems(1, 2, rcKey, rcDoor); // a bracket of its own inside
    db->beginUpdate();
    db->setItemField(3, "n", "x");
    db->getItemName(1);
    db->endUpdate();
    EXPECT_EQ(db->saveDB(), rOk);
    QByteArray station;
    TItemList doors;
    doors.add(2);
    doors.add(3);
    db->setItemLinks(station, 1, rcKey, rcDoor, &doors, false);
    EXPECT_EQ(saves(), before);
    EXPECT_EQ(bytes(), file);
    EXPECT_EQ(platform::fileStamp(this->file()), stamp);
    EXPECT_EQ(journal.holds, 1);
    db->endUpdate();
    EXPECT_EQ(saves(), before + 1);
    EXPECT_EQ(saved(1, "l3"), "2;3");
    EXPECT_EQ(saved(3, "n"), encodeStoredValue(QStringLiteral("x")));
    EXPECT_EQ(journal.holds, 0);
    ASSERT_FALSE(journal.calls.empty());
    for (const RecordingObserver::Call& c : journal.calls) EXPECT_GE(c.holds, 1) << "held until the end";

    db->endUpdate(); // one end more than begun
    EXPECT_EQ(db->updateNesting(), 0);
    EXPECT_EQ(journal.holds, 0) << "an end without a begin ends no hold";
    EXPECT_EQ(saves(), before + 1);
    db->setWriteBackObserver(nullptr);
}

TEST_F(MiniDBLocking, TheJournalSeesEveryWriteBackButTheSkippedItem) {
    ASSERT_TRUE(openWith(adaFile(2, {"i=1,c=4", "i=2,c=3"})));
    auto owned = std::make_unique<RecordingObserver>();
    RecordingObserver& journal = *owned;
    bool destroyed = false;
    journal.destroyed = &destroyed;
    db->setWriteBackObserver(std::move(owned));

    db->setItemField(1, "n", "a");
    db->releaseCurrentItem();
    ASSERT_EQ(journal.calls.size(), 1u);
    EXPECT_EQ(journal.calls[0].id, 1);
    EXPECT_EQ(journal.calls[0].line, "i=1,c=4,n=" + encodeStoredValue(QStringLiteral("a")));
    EXPECT_EQ(journal.calls[0].holds, 0);

    db->setJournalSkipID(1);
    db->setItemField(1, "n", "b");
    db->setItemField(2, "n", "c");
    db->releaseCurrentItem();
    EXPECT_EQ(journal.callsFor(1), 1) << "the skipped item's intermediate state";
    EXPECT_EQ(journal.callsFor(2), 1);
    db->setJournalSkipID(0);
    db->rewriteItem(1);
    EXPECT_EQ(journal.callsFor(1), 2);
    EXPECT_EQ(journal.calls.back().line, savedLine(1)) << "the whole state, and saved";

    db->setJournalSkipID(TMiniDB::kJournalSkipAll);
    db->rewriteItem(2);
    db->setItemField(1, "n", "d");
    db->releaseCurrentItem();
    EXPECT_EQ(journal.calls.size(), 3u) << "nothing is journaled";
    db->setJournalSkipID(0);
    db->rewriteItem(0);
    db->rewriteItem(9);
    EXPECT_EQ(journal.calls.size(), 3u);

    // Replacing the observer inside a bracket moves the hold; the owned one is freed.
    RecordingObserver next;
    db->beginUpdate();
    EXPECT_EQ(journal.holds, 1);
    db->setWriteBackObserver(&next);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(next.holds, 1);
    db->endUpdate();
    EXPECT_EQ(next.holds, 0);

    // Closing with a bracket still open saves the edit and ends the hold.
    db->beginUpdate();
    db->setItemField(2, "n", "late");
    EXPECT_EQ(db->closeDB(), rOk);
    EXPECT_EQ(next.holds, 0);
    EXPECT_EQ(db->writeBackObserver(), nullptr);
    EXPECT_EQ(db->updateNesting(), 0);
    EXPECT_EQ(saved(2, "n"), encodeStoredValue(QStringLiteral("late")));
    ASSERT_FALSE(next.calls.empty());
    EXPECT_EQ(next.calls.back().id, 2);
}

TEST_F(MiniDBLocking, RejectionMessages) {
    const QByteArray run = "anna@pc1@@1A2B-77-0000000A";
    const QByteArray here = makeStationName(platform::userName(), platform::computerName());
    const struct {
        QByteArray station;
        bool saving;
        QString expected;
    } cases[] = {
        {run, false,
         MiniDBUnit::GetText(3) + '\r' + MiniDBUnit::GetTextFmt(5, QStringLiteral("anna@pc1")) + "\r\r" +
             MiniDBUnit::GetText(6)},
        {"*", false, MiniDBUnit::GetText(3) + '\r' + MiniDBUnit::GetText(4) + "\r\r" + MiniDBUnit::GetText(6)},
        {"", true, MiniDBUnit::GetText(2) + '\r' + MiniDBUnit::GetText(4) + "\r\r" + MiniDBUnit::GetText(6)},
        // A line no run frees: trying again does not help; the text says what frees it.
        {"anna@pc1", true, MiniDBUnit::GetText(2) + '\r' + MiniDBUnit::GetTextFmt(19, QStringLiteral("anna@pc1"))},
        {here + "@@1A2B", false, MiniDBUnit::GetText(3) + '\r' + MiniDBUnit::GetTextFmt(19, QString::fromLatin1(here))},
        // Another computer's tagged line whose run names no lock file ends as a free run does.
        {"anna@pc1@@1A2B", false,
         MiniDBUnit::GetText(3) + '\r' + MiniDBUnit::GetTextFmt(5, QStringLiteral("anna@pc1")) + "\r\r" +
             MiniDBUnit::GetText(6)},
        // This program's reservation taken, or freed, elsewhere meanwhile.
        {"[taken]anna@pc1@@1A2B-77-0000000A", true,
         MiniDBUnit::GetText(2) + '\r' + MiniDBUnit::GetTextFmt(24, QStringLiteral("anna@pc1"))},
        {"[taken]", false, MiniDBUnit::GetText(3) + '\r' + MiniDBUnit::GetText(25)},
    };
    for (const auto& c : cases) {
        showEditRejected(c.station, c.saving);
        EXPECT_EQ(lastMessage(), c.expected) << c.station.constData();
        EXPECT_EQ(shown.requests.back().type, platform::DialogType::Error);
    }
    showNoExclusiveAccess(run);
    EXPECT_EQ(lastMessage(), MiniDBUnit::GetTextFmt(9, QStringLiteral("anna@pc1")));
    EXPECT_TRUE(lastMessage().contains(QLatin1Char('\r')));
    showNoExclusiveAccess("bernd@pc2");
    EXPECT_EQ(lastMessage(), MiniDBUnit::GetText(20) + '\r' + MiniDBUnit::GetTextFmt(19, QStringLiteral("bernd@pc2")));
}

// A line of another computer's run whose lock file looks free here but was renewed a moment
// ago still counts as running (its program may run where locks are not shared); the refusal
// says in how many minutes at the latest it frees itself should that program have ended, and
// who may free it before: counted on this computer's clock from when it last saw the file
// change, whatever the file's time stamp says. A run that holds its file, or one of this
// computer, gets no such sentence; once the file has stayed unchanged long enough the line is
// gone.
TEST_F(MiniDBLocking, ARefusalByAFreeButRenewedRunOfAnotherComputerSaysWhenItFreesItself) {
    ASSERT_TRUE(openWith(adaFile(2, {"i=1,c=5", "i=2,c=5"})));
    const QByteArray tag = "1A2B-77-0000000A";
    const QByteArray station = "anna@otherpc@@" + tag;
    const QString proof = runProofFileName(dir.path(), tag);
    const auto proofOf = [&](const QByteArray& computer) {
        return writeAll(proof, "started=then\r\ncomputer=" + computer + "\r\nprocess=77\r\n");
    };
    ASSERT_TRUE(proofOf("otherpc"));
    const QString refused = MiniDBUnit::GetText(3) + '\r' +
                            MiniDBUnit::GetTextFmt(5, QStringLiteral("anna@otherpc")) + "\r\r" +
                            MiniDBUnit::GetText(6);
    const struct {
        qint64 seen;  // seconds since this computer saw the file change
        qint64 stamp; // the file's time stamp, seconds before this computer's clock
        const char* span;
    } cases[] = {
        {0, 0, "5 Minuten"},     {59, 0, "5 Minuten"},       {60, 0, "4 Minuten"},
        {239, 0, "2 Minuten"},   {240, 0, "einer Minute"},   {kRunProofStaleSeconds - 1, 0, "einer Minute"},
        {0, -400, "5 Minuten"},  {120, -400, "3 Minuten"}, // a clock ahead of this one
        {0, 900, "5 Minuten"},   {240, 900, "einer Minute"}, // a clock behind this one
    };
    qint64 seenFor = 0;
    QDateTime stamp;
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 s, stamp %2 s").arg(c.seen).arg(c.stamp).toStdString());
        ASSERT_TRUE(writeAll(wpi(), station + "=2\r\n"));
        // A stamp other than the last counts as a renewal: the count starts again.
        if (c.seen == 0) {
            ASSERT_TRUE(setFileAge(proof, c.stamp));
            seenFor = 0;
        }
        clock.advanceMs((c.seen - seenFor) * 1000);
        seenFor = c.seen;
        EXPECT_FALSE(db->reserveForEdit(2, true).granted());
        const QString sentence = MiniDBUnit::GetTextFmt(21, QString::fromUtf8(c.span));
        EXPECT_EQ(lastMessage(), refused + "\r\r" + sentence);
        showNoExclusiveAccess(station);
        EXPECT_EQ(lastMessage(),
                  MiniDBUnit::GetTextFmt(9, QStringLiteral("anna@otherpc")) + "\r\r" + sentence);
    }

    // It holds its file: a running program, the plain wait.
    setRunLockProbe([&](const QString& name) { return name == proof ? 1 : 0; });
    EXPECT_FALSE(db->reserveForEdit(2, true).granted());
    EXPECT_EQ(lastMessage(), refused);
    setRunLockProbe(nullptr);

    // Free and unchanged for the time allowed as this computer counts: ended, the record free.
    EXPECT_FALSE(db->reserveForEdit(2, true).granted());
    clock.advanceMs(kRunProofStaleSeconds * 1000);
    EXPECT_TRUE(db->reserveForEdit(2, true).granted());
    EXPECT_FALSE(readAll(wpi()).contains(station));
}

// The protocol of a writer against a real second workstation.
TEST_F(MiniDBLocking, AnItemHeldByAnotherWorkstationIsRefused) {
    ASSERT_TRUE(openWith(adaFile(3, {"i=1,c=5", "i=2,c=5", "i=3,c=5,v=0"})));
    SecondProcess other(QStringLiteral("items_lock_helper"),
                        {wpi(), wpf(), QStringLiteral("bernd@pc2"), QStringLiteral("manual")});
    ASSERT_TRUE(other.started());
    other.send("reserve 2");
    ASSERT_EQ(other.line(), "ok");

    {
        const TAccessTicket access = db->lockAccess();
        ASSERT_TRUE(access.granted());
        db->reloadDB();
        const TUpdateBracket bracket(*db);
        EXPECT_FALSE(db->reserveForEdit(2, true).granted());
        EXPECT_EQ(db->updateNesting(), 1) << "the caller's bracket stays the caller's";
        EXPECT_TRUE(db->isDBFileLocked()) << "and so does its ticket";
    }
    EXPECT_EQ(db->updateNesting(), 0);
    EXPECT_FALSE(db->isDBFileLocked());
    ASSERT_EQ(shown.requests.size(), 1u);
    // The helper's line carries no run tag: no run can be shown to free it.
    EXPECT_EQ(lastMessage(), MiniDBUnit::GetText(3) + '\r' + MiniDBUnit::GetTextFmt(19, QStringLiteral("bernd@pc2")));

    // A free item: reserved, edited, saved and freed.
    {
        const TAccessTicket access = db->lockAccess();
        ASSERT_TRUE(access.granted());
        db->setSaveAfterWriteBack(false);
        TItemEditReservation edit = db->reserveForEdit(1, true);
        EXPECT_TRUE(edit.granted());
        EXPECT_TRUE(db->saveAfterWriteBack());
        EXPECT_EQ(db->itemsLock()->ownEntry(), "1");
        EXPECT_TRUE(readAll(wpi()).contains("TEST@HOST=1"));
        db->setItemField(1, "n", "Anna");
    }
    EXPECT_FALSE(db->isDBFileLocked());
    EXPECT_EQ(saved(1, "n"), encodeStoredValue(QStringLiteral("Anna")));
    EXPECT_TRUE(db->itemsLock()->ownEntry().isEmpty());
    other.send("reserve 1");
    EXPECT_EQ(other.line(), "ok");
    other.send("release 1");
    EXPECT_EQ(other.line(), "ok");

    // Deleting with the locks, and purging, while the other station edits item 2.
    const QByteArray file = bytes();
    EXPECT_FALSE(db->deleteItemWithLocks(2));
    EXPECT_TRUE(db->isItemActive(2));
    EXPECT_EQ(shown.requests.size(), 2u);
    EXPECT_EQ(db->purgeDeletedItems(false), 0);
    EXPECT_EQ(lastMessage(), MiniDBUnit::GetText(20) + '\r' + MiniDBUnit::GetTextFmt(19, QStringLiteral("bernd@pc2")));
    EXPECT_EQ(bytes(), file);
    EXPECT_FALSE(db->isDBFileLocked());

    EXPECT_TRUE(db->deleteItemWithLocks(1));
    EXPECT_FALSE(db->isItemActive(1));
    EXPECT_EQ(saved(1, "v"), "0");
    EXPECT_TRUE(db->itemsLock()->ownEntry().isEmpty());
    EXPECT_FALSE(db->isDBFileLocked());

    other.send("release 2");
    EXPECT_EQ(other.line(), "ok");
    EXPECT_EQ(db->purgeDeletedItems(false), 2);
    EXPECT_EQ(saved(1, "c"), "99");
    EXPECT_EQ(saved(3, "co"), "5");
    other.send("quit");
    EXPECT_EQ(other.finish(), 0);
}

// A claim that ends inside the caller's hold of the access lock is checked against the lock
// list and written to it by nobody; without the lock held it is a reservation like any other.
TEST_F(MiniDBLocking, AClaimInsideTheLockIsCheckedAndNotWritten) {
    ASSERT_TRUE(openWith(adaFile(3, {"i=1,c=5", "i=2,c=5", "i=3,c=5"})));
    SecondProcess other(QStringLiteral("items_lock_helper"),
                        {wpi(), wpf(), QStringLiteral("bernd@pc2"), QStringLiteral("manual")});
    ASSERT_TRUE(other.started());
    other.send("reserve 2");
    ASSERT_EQ(other.line(), "ok");
    const QByteArray list = readAll(wpi());

    {
        const TAccessTicket access = db->lockAccess();
        ASSERT_TRUE(access.granted());
        const TItemReservation refused = db->claimItemsInHold({"3", "2"});
        EXPECT_FALSE(refused.granted());
        EXPECT_EQ(refused.blockingStation(), "bernd@pc2");
        TItemReservation claim = db->claimItemsInHold({"1", "3"});
        EXPECT_TRUE(claim.granted());
        EXPECT_EQ(readAll(wpi()), list) << "nothing recorded";
        claim.release();
        EXPECT_EQ(readAll(wpi()), list);
    }
    {
        TItemReservation recorded = db->claimItemsInHold({"1"});
        EXPECT_TRUE(recorded.granted());
        EXPECT_TRUE(readAll(wpi()).contains("TEST@HOST=1")) << "without the lock held: recorded";
        recorded.release();
        EXPECT_FALSE(readAll(wpi()).contains("TEST@HOST"));
        EXPECT_FALSE(db->claimItemsInHold({"2"}).granted());
    }
    other.send("quit");
}

} // namespace
