// A history of changes made through the database's own operations, with the change journal
// attached as the opening step attaches it: replaying the month's snapshot and journal up to
// the moment of every step gives the file exactly as it was saved at that moment.
#include "MiniDBTestFixture.h"

#include "database/ItemListUnit.h"
#include "database/TimeBackUnit.h"
#include "platform/DateTimeValue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <functional>
#include <string>
#include <unistd.h>

using namespace clavora;
using namespace clavora::test;
using platform::TDateTime;

namespace {

// Built in UTC, so the month boundaries the tests cross do not move with the time zone of the
// machine.
QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}

// The lines of a file (CR LF ends a line).
QByteArrayList fileLines(const QByteArray& bytes) {
    // Text that ends with a line break leaves an empty last piece after the split. Only that one
    // is dropped, so "a\r\n\r\n" still gives two lines, "a" and "", and empty input gives none.
    QByteArrayList lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    for (QByteArray& l : lines)
        if (l.endsWith('\r')) l.chop(1);
    return lines;
}

// '' when both files hold the same lines, else the first difference.
std::string lineDifference(const QByteArray& expected, const QByteArray& actual) {
    const QByteArrayList e = fileLines(expected), a = fileLines(actual);
    // Runs to the end of the longer file, so a line missing on one side shows as "(none)". Line
    // endings are already stripped here: a difference in CR or in the last line break alone gives
    // ''. Where exact bytes matter, the tests compare with == and use this text as the message.
    for (qsizetype i = 0; i < std::max(e.size(), a.size()); ++i) {
        const QByteArray x = i < e.size() ? e[i] : QByteArray("(none)");
        const QByteArray y = i < a.size() ? a[i] : QByteArray("(none)");
        if (x != y)
            return "line " + std::to_string(i) + ": saved \"" + x.toStdString() + "\", replayed \"" +
                   y.toStdString() + "\"";
    }
    return std::string();
}

class TimeTravelHistory : public MiniDBFixture {
protected:
    // One expected result: the file's bytes at a moment, with the step's name for the failure
    // message.
    struct State {
        std::string what;
        TDateTime moment;
        QByteArray file;
    };

    void SetUp() override {
        MiniDBFixture::SetUp();
        // Two hours before the end of March. Each step takes one minute, so all the March steps,
        // the last at 22:09, stay within the month.
        clock.setNow(utc(2026, 3, 31, 22, 0));
        db->setActingUserID(1);
    }

    QString dataFolder() const { return dir.path() + u'/'; }
    QString ttFolder() const { return timeTravelFolderOf(dataFolder()); }
    QString snapshotOf(const char* month) const {
        // The month's first four characters name the year folder: "2026-03" gives
        // "2026/2026-03.ada" under the time-travel folder.
        return ttFolder() + QString::fromLatin1(month).left(4) + u'/' + QString::fromLatin1(month) +
               QStringLiteral(".ada");
    }

    // The opening step of the main window.
    void openAndAttach() {
        // ASSERT_ leaves only this helper, so nothing is attached when the opening fails.
        ASSERT_TRUE(db->openDB(dir.path(), QStringLiteral("Client"), "Clavora"));
        ASSERT_NE(attachTimeTravelJournal(*db, dataFolder()), nullptr);
    }

    // Does not move the clock. The recorded moment is the moment of the changes themselves, so a
    // replay up to it has to include changes made exactly then.
    void record(const std::string& what) {
        states.push_back({what, utcDateTimeValue(clock.utcNow()), bytes()});
    }
    // Every step has a moment of its own; the database is saved at its end.
    void step(const std::string& what, const std::function<void()>& action) {
        // The clock moves before the action, not after it, so the previous state's moment stays
        // clear of this step's changes and a minute lies between the two.
        clock.advanceMs(60000);
        action();
        ASSERT_TRUE(db->flushCacheAndSaveDB()) << what;
        EXPECT_FALSE(db->isModified()) << what;
        record(what);
    }

    // The month's snapshot and its journal replayed up to the moment.
    QByteArray replayTo(TDateTime moment) {
        // A new log on the folder for each replay: the result comes from what is on disk, not from
        // the journal object attached to the database.
        TTimebackLog log(ttFolder());
        QString snapshot;
        // The function returns a value, so a fatal ASSERT_ cannot be used here. The failure is
        // noted and empty bytes go back to the caller.
        if (lookupSnapshot(&log, moment, snapshot) != tlFound) {
            ADD_FAILURE() << "no snapshot for " << monthText(moment).constData();
            return QByteArray();
        }
        // The snapshot has to be loaded first, as the journal's changes are applied on top of it.
        TAdaReplay replay;
        EXPECT_EQ(replay.loadFile(snapshot), rOk);
        EXPECT_TRUE(readChangeJournal(replay, snapshot, moment, true, nullptr, nullptr));
        return replay.fileBytes();
    }

    std::vector<State> states;
};

// Items 1 and 2 exist from the start, so the tests can edit item 2 by its number. The ids of later
// items are taken from the calls that make them.
const QByteArray kBase = crlfLines({"\x01", "LastID=2", "FileTitle=", "AppName=Clavora",
                                    "AppOptions=", "i=1,c=1,n=" + encodeStoredValue(QStringLiteral("Admin")),
                                    "i=2,c=2,n=" + encodeStoredValue(QStringLiteral("Hall"))});

TEST_F(TimeTravelHistory, ReplayGivesTheFileSavedAtEveryStepAcrossMonths) {
    ASSERT_TRUE(writeAll(file(), kBase));
    openAndAttach();
    EXPECT_EQ(readAll(snapshotOf("2026-03")), kBase) << "the month's snapshot is written at opening";
    // No change has been made yet, so this state has to come from the snapshot alone.
    record("opened");

    // Declared outside the steps because the lambdas fill them by reference and later steps use
    // the ids again.
    int64_t door = 0, key = 0, person = 0, copyOfKey = 0, cylinder = 0, key3 = 0, copyOfDoor = 0;
    // March.
    step("a new door", [&] {
        door = db->newNamedItem(rcDoor, "Tür Süd", "");
        db->setItemField(door, "flr", "EG");
    });
    step("a new key named outside ASCII", [&] {
        key = db->newItem(rcKey);
        // Semicolons, quotes, a line break and letters outside ASCII all have to survive the
        // line-based files unchanged.
        db->setItemFieldW(key, "n", QStringLiteral("Müller & Söhne; Tür №1"));
        db->setItemField(key, "r", "erste Zeile\r\nzweite \"Zeile\"");
    });
    step("the key opens the door", [&] { db->linkItems(key, door, rcKey, rcDoor); });
    step("a person holds the key", [&] {
        person = db->newNamedItem(rcPerson, "Pat", "");
        db->linkItems(person, key, rcPerson, rcKey);
        db->setLinkSetting(key, person, "since", "2026-03-31");
    });
    step("closed and opened again", [&] {
        EXPECT_EQ(db->closeDB(), rOk);
        openAndAttach();
    });
    // The second opening is still in March. Were the snapshot rewritten now, replays to the
    // earlier moments would start from a later file.
    EXPECT_EQ(readAll(snapshotOf("2026-03")), kBase) << "a snapshot present is kept";
    step("field edits", [&] {
        db->setItemField(door, "n", "Tür Nord");
        db->deleteItemField(door, "flr");
        db->setItemField(2, "n2", "Ost");
    });
    step("a copy of the key", [&] {
        copyOfKey = db->duplicateItem(key, true, false);
        ASSERT_GT(copyOfKey, 0);
    });
    // An edit still in the buffer when a new item is made: the file as newItem leaves it.
    clock.advanceMs(60000);
    // Not a step(), since its flush would also save the new item and hide the state in between.
    db->setItemField(2, "n", "Main hall");
    cylinder = db->newItem(rcCylinder);
    ASSERT_GT(cylinder, 0);
    record("the edit written back by newItem");
    EXPECT_EQ(saved(2, "n"), encodeStoredValue(QStringLiteral("Main hall")));
    EXPECT_TRUE(savedFields(cylinder).isEmpty()) << "the new item is not saved before its first write-back";
    step("the new cylinder named", [&] { db->setItemField(cylinder, "n", "Z-1"); });
    // A copy of the bytes, as a reference into states would not outlive the vector's growth.
    const QByteArray endOfMarch = states.back().file;

    // April: the first change writes the month's snapshot.
    clock.setNow(utc(2026, 4, 1, 0, 0, 30));
    const TDateTime beforeFirstAprilChange = utcDateTimeValue(clock.utcNow());
    step("the person deleted", [&] { ASSERT_TRUE(db->deleteItem(person)); });
    EXPECT_TRUE(readAll(snapshotOf("2026-04")) == endOfMarch)
        << lineDifference(endOfMarch, readAll(snapshotOf("2026-04")));
    step("the cylinder in the door", [&] { db->linkItems(cylinder, door, rcCylinder, rcDoor); });
    step("the copy erased", [&] { ASSERT_TRUE(db->eraseItem(copyOfKey)); });
    // Clearing the field "v" is what brings the deleted person back here.
    step("the person back", [&] { db->deleteItemField(person, "v"); });
    // Three changes inside one bracket share one moment; the flush in step() comes after
    // endUpdate.
    step("a bracket: a new key for the cylinder, the door renamed", [&] {
        db->beginUpdate();
        key3 = db->newNamedItem(rcKey, "K3", "");
        db->linkItems(key3, cylinder, rcKey, rcCylinder);
        db->setItemField(door, "n", "Tür West");
        db->endUpdate();
    });
    step("a copy of the door, the door deleted", [&] {
        copyOfDoor = db->duplicateItem(door, false, false);
        ASSERT_GT(copyOfDoor, 0);
        ASSERT_TRUE(db->deleteItem(door));
    });
    // This item was deleted a step earlier, while the key's copy was erased without being deleted
    // first, so both ways are covered.
    step("the deleted door erased", [&] { ASSERT_TRUE(db->eraseItem(door)); });
    step("the key's doors replaced", [&] {
        TItemList doors;
        doors.add(copyOfDoor);
        QByteArray station;
        ASSERT_TRUE(db->setItemLinks(station, key, rcKey, rcDoor, &doors, false));
    });
    step("another user's edit", [&] {
        // Stays in force for the rest of the test, the May steps included.
        db->setActingUserID(2);
        db->setItemField(key3, "ks", "5");
    });
    const QByteArray endOfApril = states.back().file;

    // May: the first change is a copy whose links are set while it is kept out of the journal.
    clock.setNow(utc(2026, 5, 1, 0, 0, 30));
    const TDateTime beforeFirstMayChange = utcDateTimeValue(clock.utcNow());
    step("a copy of the cylinder, linked to its key",
         [&] { ASSERT_GT(db->duplicateItem(cylinder, true, true), 0); });
    EXPECT_TRUE(readAll(snapshotOf("2026-05")) == endOfApril)
        << lineDifference(endOfApril, readAll(snapshotOf("2026-05")));
    step("a key deleted, then the deleted items purged", [&] {
        ASSERT_TRUE(db->deleteItem(key3));
        // Only key3 is left to purge: the person was brought back, and the door and the key's copy
        // are already erased.
        EXPECT_EQ(db->purgeDeletedItems(true), 1);
    });

    // Every saved state, and the state between two steps.
    for (size_t i = 0; i < states.size(); ++i) {
        const State& s = states[i];
        const QByteArray replayed = replayTo(s.moment);
        EXPECT_TRUE(replayed == s.file) << "at \"" << s.what << "\": " << lineDifference(s.file, replayed);
        if (i + 1 < states.size()) {
            // The midpoint falls in the month of the earlier state, even across a month's end:
            // between 22:09 on 31 March and 00:01:30 on 1 April it is 23:05:15, still March.
            // Nothing happened since that state, so the same file is expected.
            const TDateTime between = s.moment + (states[i + 1].moment - s.moment) / 2;
            EXPECT_EQ(lineDifference(s.file, replayTo(between)), "") << "after \"" << s.what << "\"";
        }
    }
    // The moment is 00:00:30 on 1 April, a minute before the first change, so April's snapshot is
    // used with none of its changes applied.
    EXPECT_EQ(lineDifference(endOfMarch, replayTo(beforeFirstAprilChange)), "")
        << "April's snapshot is the file before the first change of April";
    EXPECT_EQ(lineDifference(endOfApril, replayTo(beforeFirstMayChange)), "");

    // A rebuild through every month, on a copy of the database that lost its file.
    QTemporaryDir copyDir;
    ASSERT_TRUE(copyDir.isValid());
    ASSERT_TRUE(writeAll(copyDir.filePath(QStringLiteral("Client.ada")), kBase));
    TMiniDB copy;
    ASSERT_TRUE(copy.openDB(copyDir.path(), QStringLiteral("Client"), "Clavora"));
    EXPECT_TRUE(reconstructFromTimetravel(copy, ttFolder(), 2026, 3, 2026, 5));
    // Read from disk while the copy is still open: the rebuild itself has to have written the
    // file.
    const QByteArray rebuilt = readAll(copyDir.filePath(QStringLiteral("Client.ada")));
    EXPECT_TRUE(rebuilt == states.back().file) << lineDifference(states.back().file, rebuilt);
    EXPECT_TRUE(shown.requests.empty());
}

TEST_F(TimeTravelHistory, TheJournalIsAttachedOnlyToADatabaseThatSaves) {
    ASSERT_TRUE(writeAll(file(), kBase));

    TMiniDB closed;
    EXPECT_EQ(attachTimeTravelJournal(closed, dataFolder()), nullptr) << "not open";

    const struct Case {
        const char* what;
        std::function<void(TMiniDB&)> prepare;
        // nullptr stands for the fixture's own data folder, while "" is passed on as it is.
        const char* dataFolder;
    } refused[] = {
        {"a time-travel view", [](TMiniDB& d) { d.setLoadState(lsTimeTravel); }, nullptr},
        {"saving disabled after a read error", [](TMiniDB& d) { d.setLoadState(lsReadError); }, nullptr},
        {"every journal line stopped", [](TMiniDB& d) { d.setJournalSkipID(TMiniDB::kJournalSkipAll); },
         nullptr},
        {"no data folder", [](TMiniDB&) {}, ""},
    };
    for (const Case& c : refused) {
        // A new database for each case, so the state set by one cannot cause the refusal of the
        // next.
        TMiniDB other;
        ASSERT_TRUE(other.openDB(dir.path(), QStringLiteral("Client"), "Clavora")) << c.what;
        c.prepare(other);
        const QString folder = c.dataFolder ? QString::fromLatin1(c.dataFolder) : dataFolder();
        EXPECT_EQ(attachTimeTravelJournal(other, folder), nullptr) << c.what;
        EXPECT_EQ(other.writeBackObserver(), nullptr) << c.what;
    }
    // Root may write in spite of the permission bits, so the case would prove nothing there.
    if (::geteuid() != 0) {
        // A file that may not be written.
        TMiniDB other;
        ASSERT_TRUE(other.openDB(dir.path(), QStringLiteral("Client"), "Clavora"));
        // Taken away after the opening, so the refusal has to come from the file's state when the
        // journal is attached. The right is given back below because the good case writes to the
        // same file.
        QFile::setPermissions(file(), QFile::ReadOwner);
        EXPECT_EQ(attachTimeTravelJournal(other, dataFolder()), nullptr) << "a read-only file";
        QFile::setPermissions(file(), QFile::ReadOwner | QFile::WriteOwner);
    }
    // Has to come before the good case, which creates this folder.
    EXPECT_FALSE(QFileInfo::exists(ttFolder())) << "nothing written for a refused database";

    // The good case: the observer is the journal, the snapshot is written, closing drops it.
    ASSERT_TRUE(db->openDB(dir.path(), QStringLiteral("Client"), "Clavora"));
    // The test does not delete the journal. The database holds it as its observer until closeDB,
    // and the pointer is not used after that.
    TTimeTravelJournal* journal = attachTimeTravelJournal(*db, dataFolder());
    ASSERT_NE(journal, nullptr);
    EXPECT_EQ(db->writeBackObserver(), journal);
    EXPECT_EQ(journal->log().snapshotPath("2026-03"), snapshotOf("2026-03"));
    EXPECT_EQ(readAll(snapshotOf("2026-03")), kBase);
    db->setItemField(2, "n", "x");
    // Letting go of the edited item writes it back, so its journal line can be read without a
    // flush.
    db->releaseCurrentItem();
    const QByteArray journalFile = readAll(ttFolder() + QStringLiteral("2026/2026-03.tbl"));
    // Matches from the middle of the line, so what stands before it is left unchecked.
    EXPECT_TRUE(journalFile.contains(";2;1\ti=2,c=2,n=")) << journalFile.constData();
    EXPECT_EQ(db->closeDB(), rOk);
    EXPECT_EQ(db->writeBackObserver(), nullptr) << "the journal goes with the database";

    // Attached again in a new month: that month's snapshot is the database as opened.
    clock.setNow(utc(2026, 5, 2, 8, 0));
    ASSERT_TRUE(db->openDB(dir.path(), QStringLiteral("Client"), "Clavora"));
    ASSERT_NE(attachTimeTravelJournal(*db, dataFolder()), nullptr);
    // No change is made in May; attaching alone writes the snapshot. It is compared with the
    // present file, not kBase, since item 2 was edited in between.
    EXPECT_EQ(readAll(snapshotOf("2026-05")), bytes());
}

} // namespace
