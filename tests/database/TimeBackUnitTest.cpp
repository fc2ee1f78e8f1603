/*
 * Exercises the time-travel journal end to end, from the format of one journal line to the
 * arguments of a second program instance. The fixture opens a database from given bytes and hooks
 * a journal to its write-back, so each committed edit lands both in the database file and in the
 * month's journal file. Most replay tests record the saved file with its moment, then rebuild it
 * from the month's snapshot plus the journal lines up to that moment and compare bytes. The
 * rebuild tests add a second process or prepared lock files to show when the database file may be
 * replaced. Time comes from the fixture's settable clock, and the month folders follow UTC, so a
 * test crosses a month by moving that clock.
 */
#include "database/TimeBackUnit.h"

#include "database/AccessProtectUnit.h"
#include "database/Base32Unit.h"
#include "database/ItemLockUnit.h"
#include "database/MiniDBUnit.h"
#include "foundation/LogFilesUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "foundation/WideSLUnit.h"
#include "platform/Clock.h"
#include "platform/MessagePump.h"
#include "platform/Presenter.h"
#include "platform/ProcessLauncher.h"
#include "support/TestSupport.h"

#include "MiniDBTestFixture.h"
#include "SecondProcess.h"
#include "support/FileSizeLimit.h"
#include "support/doubles/RecordingProcessLauncher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include <sys/stat.h>

using namespace clavora;
using namespace clavora::platform;

namespace {

QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
}

using test::crlfLines;

// Uses lstat, so a link reports its own mode and not its target's. A path that cannot be read
// gives 0, which fails a comparison with 0600 instead of passing unnoticed.
mode_t modeOf(const QString& path) {
    struct stat st {};
    // The mask keeps the permission bits with setuid, setgid and sticky, and drops the file type
    // bits, so the result compares directly with 0600.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// The usual order is open(), then change() or commit() for each edit, then replayTo() for the
// moments collected in states. The journal does not exist before open(), so a test that uses it
// has to call open() first.
class TimeBack : public test::MiniDBTestBase {
protected:
    // The clock starts at 30 March 2026, 09:00 UTC, late enough in the month that a test gets to
    // April with one setNow() and early enough that advancing by minutes stays in March.
    TimeBack() : MiniDBTestBase(utc(2026, 3, 30, 9, 0)) {}

    void SetUp() override {
        MiniDBTestBase::SetUp();
        // A fatal assertion in the base only ends the base's own SetUp, so this one has to look
        // for the failure itself before it uses the folder.
        if (HasFatalFailure()) return;
        // The run folder goes below the test's own directory, so views and login tokens are made
        // there and their paths can be checked against getInstanceTempFolder().
        setInstanceTempBase(dir.filePath(QStringLiteral("run")));
    }
    void TearDown() override {
        // The database holds a plain pointer to the journal. It is detached first, so that closing
        // the database cannot call a journal that is already gone.
        if (db) db->setWriteBackObserver(nullptr);
        // The journal was built on the database's access protection, so it goes before the
        // database does.
        journal.reset();
        db.reset();
        resetInstanceTemp();
        MiniDBTestBase::TearDown();
    }

    QString dataFolder() const { return dir.path() + u'/'; }
    QString file() const { return dir.filePath(QStringLiteral("Client.ada")); }
    QString ttFolder() const { return timeTravelFolderOf(dataFolder()); }

    // Writes the bytes as the database file, opens it and attaches the journal as write-back
    // observer. It does not call databaseOpened(), so no month snapshot exists until a test asks
    // for one or the first change makes it. The asserts only end this helper, not the calling
    // test.
    void open(const QByteArray& content) {
        ASSERT_TRUE(test::writeAll(file(), content));
        ASSERT_TRUE(db->openDB(dir.path(), QStringLiteral("Client"), "Clavora"));
        journal = std::make_unique<TTimeTravelJournal>(ttFolder(), db->accessProtection());
        db->setWriteBackObserver(journal.get());
    }

    // One edit, written back (the journal sees it) and saved; records the moment and the file.
    void change(int64_t id, const char* key, const QByteArray& value) {
        db->setItemField(id, key, value);
        commit(id);
    }
    // Item id must be the current one, because the flush writes back the cached current item. The
    // state is taken after the save, with the clock's moment, so it pairs the file bytes with the
    // time at which that edit was journaled. Tests advance the clock between commits to keep those
    // moments apart.
    void commit(int64_t id) {
        ASSERT_EQ(db->currentID(), id);
        ASSERT_TRUE(db->flushCacheAndSaveDB());
        states.push_back({utcDateTimeValue(clock.utcNow()), test::readAll(file())});
    }

    // Goes the way a past view goes: find the snapshot of the moment's month, load it, then apply
    // the journal lines up to the moment. The result is the whole file as bytes, so header, item
    // order and quoting are compared as well as the values.
    QByteArray replayTo(TDateTime moment) {
        QString snapshot;
        EXPECT_EQ(lookupSnapshot(&journal->log(), moment, snapshot), tlFound);
        TAdaReplay replay;
        EXPECT_EQ(replay.loadFile(snapshot), rOk);
        EXPECT_TRUE(readChangeJournal(replay, snapshot, moment, true, nullptr, nullptr));
        return replay.fileBytes();
    }

    // A moment and the database file as it was saved then; the expected result of a replay to that
    // moment.
    struct State {
        TDateTime moment;
        QByteArray file;
    };

    std::unique_ptr<TTimeTravelJournal> journal;
    // In order of time, since each commit appends at the end. Tests that also want the starting
    // state push it themselves before the first change.
    std::vector<State> states;
};

// The smallest useful database: item 1 of class 1 and item 2 of class 2. LastID=2 means that the
// first item a test makes gets ID 3.
const QByteArray kBase = crlfLines({"\x01", "LastID=2", "FileTitle=", "AppName=Clavora",
                                    "AppOptions=", "i=1,c=1,n=" + encodeStoredValue(QStringLiteral("Admin")),
                                    "i=2,c=2,n=" + encodeStoredValue(QStringLiteral("Hall"))});

// ---------------------------------------------------------------------------------------------
// Journal lines

TEST_F(TimeBack, JournalLineFormatAndFile) {
    const TDateTime t = utcDateTimeValue(utc(2026, 3, 14, 10, 30, 15));
    EXPECT_EQ(makeJournalLine(t, 42, 7, "i=42,c=4,n=x"), FloatToBase32(t) + ";42;7\ti=42,c=4,n=x");

    // Only the time decides whether a line is accepted. An ID that is not a number still parses
    // and gives 0, while a time of 0, an invalid time or an empty line is refused.
    const struct Case {
        const char* what;
        QByteArray line;
        bool ok;
        int64_t id;
        QByteArray user, item;
    } cases[] = {
        {"whole line", FloatToBase32(t) + ";42;7\ti=42,c=4", true, 42, "7", "i=42,c=4"},
        {"no TAB: all head", FloatToBase32(t) + ";42;7", true, 42, "7", ""},
        {"ID not a number", FloatToBase32(t) + ";x;0\ti=1,c=2", true, 0, "0", "i=1,c=2"},
        {"time 0", "0;42;7\ti=42,c=4", false, 0, "", ""},
        {"invalid base-32", "abc;42;7\ti=42,c=4", false, 0, "", ""},
        {"empty", "", false, 0, "", ""},
    };
    for (const Case& c : cases) {
        TJournalLine jl;
        EXPECT_EQ(parseJournalLine(c.line, jl), c.ok) << c.what;
        // For a refused line only the return value is specified here; the parsed fields are not
        // compared.
        if (!c.ok) continue;
        EXPECT_EQ(jl.time, t) << c.what;
        EXPECT_EQ(jl.id, c.id) << c.what;
        EXPECT_EQ(jl.userText, c.user) << c.what;
        EXPECT_EQ(jl.itemLine, c.item) << c.what;
    }

    // On disk: the UTC month's file in the year folder, marker line first, never enciphered.
    TTimebackLog log(ttFolder());
    // addChange() takes no time of its own, so the clock has to stand at t for the line on disk to
    // equal the one built from t. 14 March lands in folder 2026, file 2026-03.
    clock.setNow(utc(2026, 3, 14, 10, 30, 15));
    QString snapshot;
    EXPECT_TRUE(log.addChange(snapshot, 42, 7, "i=42,c=4,n=x"));
    EXPECT_EQ(snapshot, ttFolder() + QStringLiteral("2026/2026-03.ada")) << "the month has no snapshot yet";
    EXPECT_EQ(test::readAll(ttFolder() + QStringLiteral("2026/2026-03.tbl")),
              crlfLines({"\x01", FloatToBase32(t) + ";42;7\ti=42,c=4,n=x"}));
}

TEST_F(TimeBack, StoredLinesRoundTripThroughTheJournal) {
    // Whatever bytes a stored line holds come back unchanged: references the log layer would
    // decode, the marker byte, Windows-1252 bytes of older values, quotes.
    auto item = [](const QByteArray& n, const QByteArray& r = QByteArray()) {
        // The second value is left out when empty, so the lines cover items with and without an
        // "r" field. fieldsToCommaText() adds the quoting where a value needs it.
        QByteArrayList fields{"i=1", "c=2", "n=" + n};
        if (!r.isEmpty()) fields << "r=" + r;
        return fieldsToCommaText(fields);
    };
    // Literals such as "\x1e" are closed before the text goes on, because a hex escape takes in
    // every following hex digit: "\x1ea b" would be read as one longer escape, not as the byte 1E
    // and an "a".
    const QByteArray lines[] = {
        item("a&#51;b", "&amp;&#160;x"),
        item("\x1e"
             "a b"),
        item("M\xfc"
             "ller",
             "\x81\x8d\xa0"),
        item("say \"hi\""),
        item(encodeStoredValue(QStringLiteral("Müller & Söhne; čšž")),
             encodeStoredValue(QStringLiteral("a\r\nb"))),
    };
    TTimebackLog log(ttFolder());
    // Every line is for item 1 at the same moment, so they all pass the time limit of the read
    // below and their number can be compared with the number of changes.
    for (const QByteArray& line : lines) EXPECT_TRUE(log.addChangeAt(clock.utcNow(), 1, 0, line));

    TAdaReplay replay;
    ASSERT_TRUE(replay.assignFileBytes(kBase));
    TChangeList changes;
    ASSERT_TRUE(replay.readJournalFile(log.journalPath("2026-03"), utcDateTimeValue(clock.utcNow()), false,
                                       nullptr, &changes));
    ASSERT_EQ(changes.size(), std::size(lines));
    // Each line also gets a journal of its own. In the shared one all lines belong to item 1, so
    // after a replay only the last would be left to look at. The same line is restored directly
    // and through the file, and both ways must give back its exact bytes.
    for (size_t i = 0; i < std::size(lines); ++i) {
        TAdaReplay one;
        ASSERT_TRUE(one.assignFileBytes(kBase));
        one.restoreItemFromLine(1, lines[i]);
        TAdaReplay viaJournal;
        ASSERT_TRUE(viaJournal.assignFileBytes(kBase));
        TTimebackLog single(dir.filePath(QStringLiteral("single%1").arg(i)));
        ASSERT_TRUE(single.addChangeAt(clock.utcNow(), 1, 0, lines[i]));
        ASSERT_TRUE(viaJournal.readJournalFile(single.journalPath("2026-03"),
                                               utcDateTimeValue(clock.utcNow()), true, nullptr, nullptr));
        EXPECT_EQ(viaJournal.itemLine(1), lines[i]) << i;
        EXPECT_EQ(one.itemLine(1), lines[i]) << i;
    }
}

// ---------------------------------------------------------------------------------------------
// Snapshots

TEST_F(TimeBack, MonthSnapshotAtOpeningAndAtTheFirstChangeOfAMonth) {
    open(kBase);
    const QString march = ttFolder() + QStringLiteral("2026/2026-03.ada");
    const QString april = ttFolder() + QStringLiteral("2026/2026-04.ada");

    // Opening is the first occasion to write the month's snapshot; the fixture's open() leaves
    // this call to the test.
    journal->databaseOpened(*db);
    EXPECT_EQ(test::readAll(march), kBase) << "no change yet: the snapshot is written at opening";
    // The snapshot is replaced by a recognisable text, so that a second write would show. The real
    // content is put back before the test goes on.
    ASSERT_TRUE(test::writeAll(march, "kept"));
    EXPECT_TRUE(journal->writeMonthSnapshot(*db));
    EXPECT_EQ(test::readAll(march), "kept") << "a snapshot present is never written again";
    ASSERT_TRUE(test::writeAll(march, kBase));

    change(2, "n", "Hall 2");
    EXPECT_FALSE(QFileInfo::exists(april));
    const QByteArray endOfMarch = test::readAll(file());

    // The first change of April writes April's snapshot first: the database before the change,
    // without the line of an item made but never written back.
    clock.setNow(utc(2026, 4, 1, 0, 5));
    const int64_t key = db->newItem(rcKey);
    // LastID in the base file is 2, so the new item takes 3.
    ASSERT_EQ(key, 3);
    db->setItemField(key, "n", "K1");
    commit(key);
    // Equal to the file at the end of March, so the snapshot holds neither the new item's line nor
    // a raised LastID, although the item already existed in memory when the snapshot was written.
    EXPECT_EQ(test::readAll(april), endOfMarch);
    change(key, "n", "K1b");
    EXPECT_EQ(test::readAll(april), endOfMarch) << "only the first change of the month writes it";

    // Splitting at the line feed leaves an empty piece after the last one. Marker, the lines for
    // K1 and K1b, and that piece make 4.
    const QList<QByteArray> aprilJournal =
        test::readAll(ttFolder() + QStringLiteral("2026/2026-04.tbl")).split('\n');
    EXPECT_EQ(aprilJournal.size(), 4) << "marker, two lines, end";

    // Inside the database's bracket the lines wait for its end.
    journal->updateBegun();
    // The edit is saved to the database file as usual, which commit() asserts. Only its journal
    // line is held back, so the count stays at 3 line feeds and becomes 4 once the bracket ends.
    change(key, "n", "K1c");
    EXPECT_EQ(test::readAll(ttFolder() + QStringLiteral("2026/2026-04.tbl")).count('\n'), 3);
    journal->updateEnded();
    EXPECT_EQ(test::readAll(ttFolder() + QStringLiteral("2026/2026-04.tbl")).count('\n'), 4);
    EXPECT_TRUE(shown.requests.empty());
}

TEST_F(TimeBack, SnapshotFolderThatCannotBeMadeIsReportedAndAskedAgain) {
    open(kBase);
    // The folder path without its trailing slash is occupied by a plain file, so the time-travel
    // folder cannot be created.
    ASSERT_TRUE(test::writeAll(ttFolder().chopped(1), "a file where the folder belongs"));
    EXPECT_FALSE(journal->writeMonthSnapshot(*db)) << "at opening: skipped silently";
    EXPECT_TRUE(shown.requests.empty());
    // The edit itself still goes through, since commit() asserts the save: a journal that cannot
    // be written does not stop the user's work, it only brings up one message.
    change(2, "n", "x");
    EXPECT_EQ(shown.requests.size(), 1u) << "during work the folder error is shown";
    QFile::remove(ttFolder().chopped(1));
    change(2, "n", "y");
    EXPECT_TRUE(QFileInfo::exists(ttFolder() + QStringLiteral("2026/2026-03.ada")))
        << "the next change asks again";
}

TEST_F(TimeBack, LookupSnapshot) {
    // Starts with a text so that the checks below show the path being cleared when nothing is
    // found.
    QString path = QStringLiteral("x");
    EXPECT_EQ(lookupSnapshot(nullptr, utcDateTimeValue(clock.utcNow()), path), tlNoTimeTravel);
    EXPECT_TRUE(path.isEmpty());
    TTimebackLog noFolder{QString()};
    EXPECT_EQ(lookupSnapshot(&noFolder, utcDateTimeValue(clock.utcNow()), path), tlNoTimeTravel);

    open(kBase);
    ASSERT_TRUE(journal->writeMonthSnapshot(*db));
    // The snapshot was written on 30 March, yet 1 March finds it: the month of the moment selects
    // the file, not the time of writing. One minute before March belongs to February, which has no
    // snapshot.
    EXPECT_EQ(lookupSnapshot(&journal->log(), utcDateTimeValue(utc(2026, 3, 1, 0, 0)), path), tlFound);
    EXPECT_EQ(path, ttFolder() + QStringLiteral("2026/2026-03.ada"));
    EXPECT_EQ(lookupSnapshot(&journal->log(), utcDateTimeValue(utc(2026, 2, 28, 23, 59)), path), tlMissing);
    EXPECT_TRUE(path.isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Replay

TEST_F(TimeBack, ReplayGivesTheFileAsSavedAtEveryMomentOverTwoMonths) {
    open(kBase);
    ASSERT_TRUE(journal->writeMonthSnapshot(*db));
    // State 0 is the untouched snapshot, so a replay that applies no line at all is checked too.
    states.push_back({utcDateTimeValue(clock.utcNow()), kBase});

    // One minute between edits gives each state a moment of its own. With equal moments a replay
    // to the earlier state would take in the later edit as well.
    auto later = [this] { clock.advanceMs(60000); };
    later();
    change(2, "n", "Main hall");
    later();
    const int64_t door = db->newItem(rcDoor);
    db->setItemField(door, "n", "Müller & Söhne");
    commit(door);
    later();
    change(door, "r", "first line\r\nsecond \"line\"");
    later();
    change(door, "v", "0"); // deleted
    later();
    // change() can only set a field, so removing one is done by hand and committed separately.
    db->deleteItemField(2, "n");
    commit(2);

    // Across the month boundary: the first April change makes a new item.
    clock.setNow(utc(2026, 4, 1, 0, 1));
    // Already in April, but one minute before its first change. The replay therefore starts from
    // April's snapshot and applies no line, which must give the file as it stood at the end of
    // March.
    const TDateTime beforeFirstAprilChange = utcDateTimeValue(clock.utcNow());
    const QByteArray endOfMarch = states.back().file;
    clock.setNow(utc(2026, 4, 1, 0, 2));
    const int64_t key = db->newItem(rcKey);
    db->setItemField(key, "n", "K-100");
    commit(key);
    later();
    db->deleteItemField(door, "v"); // active again
    commit(door);
    later();
    change(key, "ks", "5");

    for (size_t i = 0; i < states.size(); ++i)
        EXPECT_EQ(replayTo(states[i].moment), states[i].file) << "state " << i;
    EXPECT_EQ(replayTo(beforeFirstAprilChange), endOfMarch);
    // Between two changes the earlier state holds.
    EXPECT_EQ(replayTo(states[2].moment + 30.0 / 86400), states[2].file);

    // The view instance's copy.
    QString view;
    // The view is a copy in the run folder of this instance, built from the March snapshot and the
    // journal up to state 3. The snapshot itself stays as the starting point for later replays.
    ASSERT_TRUE(
        prepareTimeTravelView(ttFolder() + QStringLiteral("2026/2026-03.ada"), states[3].moment, view));
    EXPECT_TRUE(view.startsWith(getInstanceTempFolder(false)));
    EXPECT_EQ(test::readAll(view), states[3].file);

    // Rebuilding from the March snapshot through both journals gives the last state.
    const QByteArray last = states.back().file;
    ASSERT_TRUE(test::writeAll(file(), kBase)); // the database file is lost
    // Starts from the March snapshot alone and runs through the journals of March and April, so
    // the result also shows that the two journals join without a gap at the month boundary.
    EXPECT_TRUE(reconstructFromTimetravel(*db, ttFolder(), 2026, 3, 2026, 4));
    EXPECT_EQ(test::readAll(file()), last);
    // The database is now in the time-travel state. It shows the rebuilt file but no longer saves,
    // so a test that wants to go on editing needs another process or another database object.
    EXPECT_EQ(db->loadState(), lsTimeTravel);
    EXPECT_EQ(db->getItemField(key, "n"), "K-100") << "the database shows the rebuilt file";
    EXPECT_EQ(test::readAll(file() + QStringLiteral(".bak")), kBase) << "the replaced file is kept";
}

// A header value (the key-system names) changed in the month shows in the past state of each
// moment; the detailed change list holds no entry for it.
TEST_F(TimeBack, HeaderValuesShowAsTheyWereAtTheMoment) {
    open(kBase);
    ASSERT_TRUE(journal->writeMonthSnapshot(*db));
    const auto later = [this] { clock.advanceMs(60000); };
    // A header value is saved by setFileValue() itself, without an item to commit, so the state is
    // recorded here and not through commit().
    const auto setNames = [&](const QByteArray& names) {
        later();
        ASSERT_EQ(db->setFileValue("KeysystemNames", names), rOk);
        states.push_back({utcDateTimeValue(clock.utcNow()), test::readAll(file())});
    };
    setNames("Nord");
    later();
    change(2, "n", "Main hall");
    // The literal is split before the "d", which would otherwise be taken as a third hex digit of
    // the escape.
    setNames("Nord und S\xFC" "d");
    ASSERT_EQ(states.size(), 3u);
    for (size_t i = 0; i < states.size(); ++i)
        EXPECT_EQ(QString::fromLatin1(replayTo(states[i].moment)).toStdString(),
                  QString::fromLatin1(states[i].file).toStdString())
            << i;
    // Half a minute before the first name is 09:00:30, after the snapshot of 09:00, so no journal
    // line applies yet.
    EXPECT_FALSE(replayTo(states[0].moment - 30.0 / 86400).contains("KeysystemNames"))
        << "before the first name the snapshot's header";

    TAdaReplay replay;
    TChangeList changes;
    ASSERT_EQ(replay.loadFile(ttFolder() + QStringLiteral("2026/2026-03.ada")), rOk);
    ASSERT_TRUE(readChangeJournal(replay, ttFolder() + QStringLiteral("2026/2026-03.ada"),
                                  utcDateTimeValue(clock.utcNow()), true, nullptr, &changes));
    EXPECT_EQ(changes.size(), 1u) << "only the record's change";
}

TEST_F(TimeBack, RebuildNeedsTheWholeDatabaseReserved) {
    open(kBase);
    ASSERT_TRUE(journal->writeMonthSnapshot(*db));
    change(2, "n", "Other");
    const QByteArray before = test::readAll(file());
    // The reservation file says that another station holds item 2. A rebuild replaces every item,
    // so a single foreign reservation is enough to refuse it, and the message names the station
    // that holds it.
    ASSERT_TRUE(test::writeAll(dir.filePath(QStringLiteral("Client.wpi")), "OTHER@PC=2\r\n"));
    EXPECT_FALSE(reconstructFromTimetravel(*db, ttFolder(), 2026, 3, 2026, 3));
    EXPECT_EQ(test::readAll(file()), before) << "nothing written while another station edits";
    ASSERT_EQ(shown.requests.size(), 1u);
    EXPECT_TRUE(shown.requests[0].message.contains(QLatin1String("OTHER@PC")));
    // The other station's entry is still there alone: the refused attempt has left none of its own
    // behind.
    EXPECT_EQ(test::readAll(dir.filePath(QStringLiteral("Client.wpi"))), "OTHER@PC=2\r\n");
    // The refused view leaves the open database as it was: a later edit is saved and journaled.
    EXPECT_EQ(db->loadState(), lsNormal);
    EXPECT_NE(db->writeBackObserver(), nullptr);
    // Emptying the file ends the other station's reservation. The edit that follows can then
    // reserve item 2 and be saved.
    ASSERT_TRUE(test::writeAll(dir.filePath(QStringLiteral("Client.wpi")), ""));
    const QByteArray journalBefore = test::readAll(ttFolder() + QStringLiteral("2026/2026-03.tbl"));
    change(2, "n", "Saved after the refusal");
    EXPECT_NE(test::readAll(file()), before);
    EXPECT_GT(test::readAll(ttFolder() + QStringLiteral("2026/2026-03.tbl")).size(), journalBefore.size());

    // Nothing to start from, or an order of months that is not one.
    TMiniDB other;
    // A second, separate database gives the failing calls an object whose load state is still
    // normal, so any change to it would be seen.
    ASSERT_TRUE(other.openDB(dir.path(), QStringLiteral("Second"), "Clavora"));
    EXPECT_FALSE(reconstructFromTimetravel(other, ttFolder(), 2026, 1, 2026, 3)) << "no January snapshot";
    EXPECT_FALSE(reconstructFromTimetravel(other, ttFolder(), 2026, 4, 2026, 3));
    EXPECT_EQ(other.loadState(), lsNormal) << "untouched when the snapshot cannot be read";
}

TEST_F(TimeBack, RebuildWaitsForTheAccessLockOfAnotherProcess) {
    open(kBase);
    ASSERT_TRUE(journal->writeMonthSnapshot(*db));
    change(2, "n", "Other");
    const QByteArray before = test::readAll(file());
    // The rebuild moves the replaced file to .bak. At this point .bak differs from the current
    // file, so an untouched backup proves that no rebuild took place.
    const QString backup = file() + QStringLiteral(".bak");
    const QByteArray backupBefore = test::readAll(backup);
    ASSERT_NE(backupBefore, before) << "a rebuild would show in the backup";
    // A real second process is needed to hold the lock against this one. Waiting for its "locked"
    // line makes sure that the lock is held before the rebuild tries.
    test::SecondProcess other(QStringLiteral("access_lock_helper"),
                              {QStringLiteral("hold"), dir.filePath(QStringLiteral("Client.wpf"))});
    ASSERT_TRUE(other.started());
    ASSERT_EQ(other.line(), "locked");

    EXPECT_FALSE(reconstructFromTimetravel(*db, ttFolder(), 2026, 3, 2026, 3));
    EXPECT_EQ(test::readAll(file()), before) << "nothing written while another process holds the lock";
    EXPECT_EQ(test::readAll(backup), backupBefore);
    EXPECT_FALSE(test::readAll(dir.filePath(QStringLiteral("Client.wpi"))).contains("all"))
        << "the whole database is not reserved without the access lock";
    EXPECT_FALSE(shown.shown.empty()) << "the refused lock is shown";
    EXPECT_EQ(db->loadState(), lsNormal) << "the refused lock leaves the database saveable";
    EXPECT_NE(db->writeBackObserver(), nullptr) << "and journaled";

    // The helper answers only after it has let go, so reading "released" orders the second attempt
    // after the release. The same call that was refused above must now succeed.
    other.send("go");
    EXPECT_EQ(other.line(), "released");
    EXPECT_TRUE(reconstructFromTimetravel(*db, ttFolder(), 2026, 3, 2026, 3));
    EXPECT_EQ(test::readAll(file()), before) << "the replay up to now gives the current file";
    EXPECT_EQ(test::readAll(backup), before);
}

TEST_F(TimeBack, JournalFieldsAreCutBeforeTheyAreDecoded) {
    // Item lines as a journal file holds them, with the value of "n" each gives.
    const struct {
        // Fields are split at commas and quotes first, and only then are references decoded. In
        // "n=&#30;a&#44;b" the reference for a comma is still text while splitting, so one field
        // with the value "a,b" comes out; decoding first would cut it into two fields.
        QByteArray raw;
        QByteArray value;
    } cases[] = {
        {"n=&#30;abc", "\x1e"
                       "abc"},
        {"\"n=&#30;a,b\"", "\x1e"
                           "a,b"},
        {"\"n=&#30;say \"\"hi\"\"\"", "\x1e"
                                      "say \"hi\""},
        {"n=&#30;a&#44;b", "\x1e"
                           "a,b"},
        {"n=a&#44;b&#34;c", "a,b\"c"},
        {"\"n=&#30;x\ty\"", "\x1e"
                            "x\ty"},
        {"n=&#30;&#13;&#10;z", "\x1e\r\nz"},
        {"n=M&#252;ller", "M\xfc"
                          "ller"},
        {"n=a&#38;#44;b", "a&#44;b"}, // a reference written as text stays text
    };
    const TDateTime t = utcDateTimeValue(clock.utcNow());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw.toStdString());
        const QString path = dir.filePath(QStringLiteral("raw.tbl"));
        // The second line belongs to another item and comes directly after the raw one. Were the
        // raw line cut wrongly, for instance at a decoded line end, this line would be misread
        // too.
        ASSERT_TRUE(test::writeAll(path, crlfLines({"\x01", FloatToBase32(t) + ";1;7\ti=1,c=2," + c.raw,
                                                    FloatToBase32(t) + ";2;7\ti=2,c=2,n=after"})));
        // Built by the same quoting function the replay's lines follow, so the test states the
        // value and leaves open whether it needs quotes.
        const QByteArray expected = fieldsToCommaText({"i=1", "c=2", "n=" + c.value});

        TAdaReplay replay;
        ASSERT_TRUE(replay.assignFileBytes(kBase));
        TChangeList changes;
        ASSERT_TRUE(replay.readJournalFile(path, t, true, nullptr, &changes));
        EXPECT_EQ(replay.itemLine(1), expected);
        EXPECT_EQ(replay.itemLine(2), "i=2,c=2,n=after") << "the next line is read as it stands";
        ASSERT_EQ(changes.size(), 2u);
        // The new value is listed first, then the old one under the name with "_old". The old
        // value appears in its stored form, because that is how the base file holds it.
        EXPECT_EQ(changes[0].text, fieldsToCommaText({"n=" + c.value, "n_old=" + encodeStoredValue("Admin")}));
    }
}

namespace {

// A message pump that runs a step once, at the first wait.
class OnceAtFirstWait final : public MessagePump {
public:
    explicit OnceAtFirstWait(std::function<void()> step) : m_step(std::move(step)) {}
    void processMessages() override {
        // The step is taken out of the member before it runs. If it leads to another wait, the
        // nested call finds nothing to do, and later waits do nothing either.
        if (m_step) std::exchange(m_step, nullptr)();
    }

private:
    std::function<void()> m_step;
};

} // namespace

TEST_F(TimeBack, RebuildReadsWhatAnotherProcessSavedWhileItWaitedForTheLock) {
    open(kBase);
    ASSERT_TRUE(journal->writeMonthSnapshot(*db));
    change(2, "n", "Other");
    clock.advanceMs(60000);

    // Another workstation holds the access lock with a change not yet saved.
    test::SecondProcess other(QStringLiteral("journal_edit_helper"),
                              {dir.path(), QStringLiteral("Client"), QStringLiteral("OTHER@PC2"),
                               clock.utcNow().toString(Qt::ISODate), QStringLiteral("1"), QStringLiteral("r"),
                               QStringLiteral("late")});
    ASSERT_TRUE(other.started());
    ASSERT_EQ(other.line(), "locked");
    QByteArray answer;
    QByteArray savedThere;
    // Runs inside the rebuild, at its first wait for the lock: it lets the helper save and
    // release, then keeps the file as the helper left it. The rebuild must read the journal only
    // after it has the lock, or the helper's edit would be lost.
    OnceAtFirstWait step([&] {
        other.send("go");
        answer = other.line();
        savedThere = test::readAll(file());
    });
    ScopedMessagePump scopedStep(step);

    EXPECT_TRUE(reconstructFromTimetravel(*db, ttFolder(), 2026, 3, 2026, 3));
    // The step is the only place that fills this in, so the value also proves that the rebuild
    // really had to wait.
    ASSERT_EQ(answer, "saved");
    EXPECT_EQ(other.finish(), 0);
    EXPECT_EQ(test::readAll(file()), savedThere) << "the change saved while the rebuild waited is kept";
    EXPECT_EQ(db->getItemField(1, "r"), "late");
}

TEST_F(TimeBack, AfterARebuildOnlySavedEditsAreJournaled) {
    open(kBase);
    ASSERT_TRUE(journal->writeMonthSnapshot(*db));
    change(2, "n", "Other");
    const QString march = ttFolder() + QStringLiteral("2026/2026-03.tbl");
    ASSERT_TRUE(reconstructFromTimetravel(*db, ttFolder(), 2026, 3, 2026, 3));
    const QByteArray rebuilt = test::readAll(file());
    const QByteArray journalAfterRebuild = test::readAll(march);
    // Two line ends: the marker line and the edit of item 2. This is the baseline to which the
    // later edit of the other process must add exactly one line.
    EXPECT_EQ(journalAfterRebuild.count("\r\n"), 2) << "the head and the one change; the rebuild adds none";

    // This database shows the rebuilt file and saves nothing: an edit here is no state of any
    // file and gets no journal line.
    db->setItemField(2, "n", "Never saved");
    // The write-back is refused as a whole, so neither the file nor the journal may change. A line
    // in the journal without a matching save would make later replays show a state that no file
    // ever had.
    EXPECT_FALSE(db->flushCacheAndSaveDB()) << "a past state is never saved";
    EXPECT_EQ(test::readAll(file()), rebuilt);
    EXPECT_EQ(test::readAll(march), journalAfterRebuild);

    // Another process edits a record right after the rebuild: its edit is in the file and the
    // journal has exactly one more line, that record's saved line.
    clock.advanceMs(60000);
    test::SecondProcess other(QStringLiteral("journal_edit_helper"),
                              {dir.path(), QStringLiteral("Client"), QStringLiteral("OTHER@PC2"),
                               clock.utcNow().toString(Qt::ISODate), QStringLiteral("2"), QStringLiteral("n"),
                               QStringLiteral("After")});
    ASSERT_TRUE(other.started());
    ASSERT_EQ(other.line(), "locked");
    other.send("go");
    ASSERT_EQ(other.line(), "saved");
    ASSERT_EQ(other.finish(), 0);

    const QByteArray saved = test::readAll(file());
    TAdaReplay inFile;
    ASSERT_TRUE(inFile.assignFileBytes(saved));
    const QByteArray line2 = inFile.itemLine(2);
    // The line starts with "i=2,c=2", so the third field is the name, and mid(2) cuts off its
    // "n=".
    EXPECT_EQ(decodeStoredValue(commaTextToFields(line2).value(2).mid(2)), "After");
    const QByteArray journalNow = test::readAll(march);
    ASSERT_TRUE(journalNow.startsWith(journalAfterRebuild));
    // What was added must be one line with the moment, item 2, user 0 and the item exactly as the
    // file holds it. Comparing the whole rest also rules out a second line.
    EXPECT_EQ(journalNow.mid(journalAfterRebuild.size()),
              makeJournalLine(utcDateTimeValue(clock.utcNow()), 2, 0, line2) + "\r\n");
    EXPECT_EQ(replayTo(utcDateTimeValue(clock.utcNow())), saved) << "snapshot and journal give the file";
}

TEST_F(TimeBack, ARebuildWhoseWriteBreaksOffLeavesTheFile) {
    open(kBase);
    ASSERT_TRUE(journal->writeMonthSnapshot(*db));
    change(2, "n", "A much longer name than before, so that the rebuilt file is larger");
    const QByteArray last = test::readAll(file());
    ASSERT_TRUE(test::writeAll(file(), kBase)); // the database file is lost
    {
        // Ten bytes above the old file's size. The journaled name alone has 66 characters against
        // the four of "Hall", so writing the rebuilt file breaks off part way. The limit ends with
        // the block, and the second attempt can write in full.
        test::ScopedFileSizeLimit limit(static_cast<rlim_t>(kBase.size() + 10));
        ASSERT_TRUE(limit.ok());
        EXPECT_FALSE(reconstructFromTimetravel(*db, ttFolder(), 2026, 3, 2026, 3));
    }
    EXPECT_EQ(test::readAll(file()), kBase) << "the old file stays until the new one is complete";
    // After the failure the reservation of the whole database and the lock must both be gone, or
    // neither another station nor the repeated rebuild below could go on.
    EXPECT_FALSE(test::readAll(dir.filePath(QStringLiteral("Client.wpi"))).contains("all"));
    EXPECT_FALSE(db->isDBFileLocked());
    EXPECT_FALSE(shown.requests.empty()) << "the failed write is reported";

    EXPECT_TRUE(reconstructFromTimetravel(*db, ttFolder(), 2026, 3, 2026, 3));
    EXPECT_EQ(test::readAll(file()), last);
}

TEST_F(TimeBack, ReplayStopsAHundredLinesAfterALateLine) {
    const TDateTime end = utcDateTimeValue(utc(2026, 3, 14, 10, 0));
    // One second on either side of the end, as a day has 86400 seconds. The late line stands
    // between early ones, as happens when the clocks of workstations differ.
    const TDateTime early = end - 1.0 / 86400;
    const TDateTime late = end + 1.0 / 86400;
    QByteArray journalFile = "\x01\r\n";
    journalFile += makeJournalLine(early, 2, 3, "i=2,c=2,n=early") + "\r\n";
    journalFile += makeJournalLine(late, 2, 9, "i=2,c=2,n=late") + "\r\n";
    // The counter serves as user and as name, so the last line applied can be read off twice. With
    // the late line counted as the first of a hundred, k = 99 is the hundredth and k = 100 is no
    // longer read.
    for (int k = 1; k <= 100; ++k)
        journalFile += makeJournalLine(early, 5, k, "i=5,c=3,n=" + QByteArray::number(k)) + "\r\n";
    journalFile += makeJournalLine(early, 6, 1, "i=6"); // no CR: an append still under way
    const QString path = dir.filePath(QStringLiteral("j.tbl"));
    ASSERT_TRUE(test::writeAll(path, journalFile));

    TAdaReplay replay;
    ASSERT_TRUE(replay.assignFileBytes(kBase));
    int32_t lastUser = -1;
    ASSERT_TRUE(replay.readJournalFile(path, end, true, &lastUser, nullptr));
    // The late line for item 2 is skipped, not applied, although the reading goes on behind it.
    EXPECT_EQ(replay.itemLine(2), "i=2,c=2,n=early");
    EXPECT_EQ(replay.itemLine(5), "i=5,c=3,n=99") << "99 more lines are read after the late one";
    EXPECT_EQ(lastUser, 99);
    // Raised from 2 to 5 by the replayed item; item 6 at the end of the file has not been reached.
    EXPECT_EQ(replay.lastID(), 5);
    EXPECT_FALSE(
        replay.readJournalFile(dir.filePath(QStringLiteral("none.tbl")), end, true, nullptr, nullptr));
}

TEST_F(TimeBack, RestoreItemFromLine) {
    const struct Case {
        const char* what;
        int64_t id;
        QByteArray line;
        // Item 2 is "Hall" before each case, and where a line is not replayed that original line
        // is expected back. In the reference case only the leading &#30; of a value becomes the
        // marker byte; the second one in "r" stays as text.
        QByteArray expected; // the item's line afterwards
    } cases[] = {
        {"replaces in place", 2, "i=2,c=2,n=new", "i=2,c=2,n=new"},
        {"the ID wins over the line's", 2, "i=9,c=2,n=x", "i=2,c=2,n=x"},
        {"a missing ID is put first", 2, "c=2,n=x", "i=2,c=2,n=x"},
        {"the marker written as reference", 2, "i=2,c=2,\"n=&#30;a b\",r=&#30;&#30;",
         "i=2,c=2,\"n=\x1e"
         "a b\",\"r=\x1e&#30;\""},
        {"deleted stays deleted", 2, "i=2,c=2,v=0", "i=2,c=2,v=0"},
        {"class 0 is not replayed", 2, "i=2,c=0,n=x",
         "i=2,c=2,n=" + encodeStoredValue(QStringLiteral("Hall"))},
        {"class 300 is not replayed", 2, "i=2,c=300,n=x",
         "i=2,c=2,n=" + encodeStoredValue(QStringLiteral("Hall"))},
        {"ID 0 is nothing", 0, "i=0,c=2,n=x", ""},
        {"a new item far above LastID", 40, "i=40,c=4", "i=40,c=4"},
    };
    for (const Case& c : cases) {
        // A fresh copy of the base file for each case, so that no case sees the result of the one
        // before.
        TAdaReplay replay;
        ASSERT_TRUE(replay.assignFileBytes(kBase));
        replay.restoreItemFromLine(c.id, c.line);
        EXPECT_EQ(replay.itemLine(c.id), c.expected) << c.what;
    }
    TAdaReplay replay;
    ASSERT_TRUE(replay.assignFileBytes(kBase));
    replay.restoreItemFromLine(40, "i=40,c=4");
    // The new line goes to the end and LastID rises to 40, so the next new item cannot take an ID
    // already used. IDs 3 to 39 get no lines. The copy of kBase is needed because replace() works
    // in place.
    EXPECT_EQ(replay.fileBytes(), QByteArray(kBase).replace("LastID=2", "LastID=40") + "i=40,c=4\r\n");
}

TEST_F(TimeBack, ChangeEntriesListWhatChanged) {
    const QByteArray ks5 = encodeStoredValue(QStringLiteral("5"));
    TAdaReplay replay;
    // Holds one field for each outcome: "n" is changed, "r" and the empty "x" are dropped, "ks"
    // stays the same.
    ASSERT_TRUE(replay.assignFileBytes(crlfLines({"\x01", "LastID=1", "i=1,c=4,n=A,r=X,x=,ks=" + ks5})));
    TChangeList changes;
    const TDateTime t = utcDateTimeValue(clock.utcNow());
    replay.addChangeEntry(changes, t, 1, "i=1,c=4,n=B,ks=" + ks5 + ",new=1", 7);
    replay.addChangeEntry(changes, t, 9, "i=9,c=3,\"n=&#30;z\"", 0);
    ASSERT_EQ(changes.size(), 2u);
    // Changed and added fields come first, then removed ones, then the old values. The unchanged
    // "ks" is left out, and so is "x", because an empty field that disappears changes nothing.
    // "new" had no old value and gets no "new_old".
    EXPECT_EQ(changes[0].text, "n=B,new=1,r=(entfernt),r_old=X,n_old=A");
    EXPECT_EQ(changes[0].info.itemID, 1);
    EXPECT_EQ(changes[0].info.recordClass, 4);
    // Class and key system are taken from the item's line, with the stored form of "ks" decoded to
    // the number 5. The second entry has no "ks" and reports 0.
    EXPECT_EQ(changes[0].info.keySystem, 5);
    EXPECT_EQ(changes[0].info.userID, 7);
    EXPECT_EQ(changes[0].info.time, t);
    EXPECT_EQ(changes[1].text, "\"n=\x1ez\"") << "a new item lists every field";
    EXPECT_EQ(changes[1].info.keySystem, 0);
}

// ---------------------------------------------------------------------------------------------
// The second instance

TEST_F(TimeBack, StartTimeTravelBuildsTheArgumentsOfTheSecondInstance) {
    // The user's token is proved with his password hash as the database file holds it now:
    // the month's snapshot, written before he had a password, cannot prove him.
    open(kBase);
    ASSERT_TRUE(journal->writeMonthSnapshot(*db));
    db->setItemField(1, "GUID", "0001.A");
    // Written after the snapshot, so the snapshot lacks both GUID and password hash. A token that
    // can be redeemed later in this test was therefore checked against the current database file.
    db->setItemField(1, "pw2", "0123abcd");
    commit(1);
    const QString snapshot = ttFolder() + QStringLiteral("2026/2026-03.ada");
    // The program settings are global; this restores them at the end of the test.
    ScopedPgmSet keepPgmSet;
    PgmSet().ExePath = QStringLiteral("/opt/clavora/clavora");
    PgmSet().DataPath = QStringLiteral("/data/my client/");
    RecordingProcessLauncher launcher;
    ScopedProcessLauncher scopedLauncher{launcher};
    const TDateTime moment = utcDateTimeValue(utc(2026, 3, 20, 12, 0));
    const QString timetravel = QStringLiteral("timetravel=") + QString::fromLatin1(FloatToBase32(moment));

    const struct Case {
        const char* what;
        int64_t user;
        QByteArray records;
        bool launches;
    } cases[] = {
        {"user and records", 1, "12;15", true},
        {"no records: no option", 1, "", true},
        {"nobody logged in: no login", 0, "12", true},
        {"start fails", 1, "", false},
    };
    for (const Case& c : cases) {
        launcher.requests.clear();
        // Decides whether the recorded start counts as successful. The request is recorded in both
        // cases, so its arguments are checked for a failed start too.
        launcher.result = c.launches;
        EXPECT_EQ(startTimeTravel(&journal->log(), moment, c.records, c.user, db.get()),
                  c.launches ? tlFound : tlStartFailed)
            << c.what;
        ASSERT_EQ(launcher.requests.size(), 1u) << c.what;
        const LaunchRequest& r = launcher.requests[0];
        EXPECT_EQ(r.program, QStringLiteral("/opt/clavora/clavora")) << c.what;
        // The order is fixed: these four, then the optional records and login, and "multistart" at
        // the end.
        QStringList expected{QStringLiteral("window=small"), timetravel,
                             QStringLiteral("datafile=") + snapshot,
                             QStringLiteral("datapath=/data/my client/")};
        if (!c.records.isEmpty())
            expected << QStringLiteral("currentItems=") + QString::fromLatin1(c.records);
        QString tokenFile;
        if (c.user > 0) {
            ASSERT_GE(r.arguments.size(), 2) << c.what;
            // "multistart" is last, so the login is the last but one argument. mid(10) cuts off
            // the ten characters of "autoLogin=" and leaves the path of the token file.
            tokenFile = r.arguments[r.arguments.size() - 2].mid(10);
            expected << QStringLiteral("autoLogin=") + tokenFile;
            EXPECT_TRUE(tokenFile.startsWith(getInstanceTempFolder(false))) << c.what;
            EXPECT_EQ(QFileInfo::exists(tokenFile), c.launches)
                << c.what << ": a failed start leaves no token";
        }
        expected << QStringLiteral("multistart");
        EXPECT_EQ(r.arguments, expected) << c.what;
        for (const QString& a : r.arguments)
            EXPECT_FALSE(a.contains(QLatin1String(";;"))) << "no user record";
        // Redeems the token as the second instance would, against the same snapshot. It also uses
        // the token up, so the next case starts without it.
        if (c.launches && c.user > 0) {
            int64_t user = 0;
            QString why;
            EXPECT_TRUE(consumeAutoLoginToken(tokenFile, *db, user, &why, TTokenBinding::SameDatabase, snapshot))
                << c.what << why.toStdString();
            EXPECT_EQ(user, c.user);
        }
    }

    launcher.requests.clear();
    // Without a snapshot or without time travel the launcher is not reached at all, which the
    // empty request list shows.
    EXPECT_EQ(startTimeTravel(&journal->log(), utcDateTimeValue(utc(2026, 1, 5, 0, 0)), "", 0), tlMissing);
    EXPECT_EQ(startTimeTravel(nullptr, moment, "", 0), tlNoTimeTravel);
    EXPECT_TRUE(launcher.requests.empty());
}

TEST_F(TimeBack, AutoLoginTokenIsOwnerOnlyAndSingleUse) {
    // Item 1 is a user, item 2 is of another class, item 3 is a deleted user, and ID 9 does not
    // exist. The refusals at the end of the test rely on each of these.
    open(crlfLines({"\x01", "LastID=4", "i=1,c=1,n=a", "i=2,c=2,n=b", "i=3,c=1,v=0"}));
    QString token;
    EXPECT_FALSE(writeAutoLoginToken(0, token));
    ASSERT_TRUE(writeAutoLoginToken(1, token));
    EXPECT_EQ(modeOf(token), 0600u);
    EXPECT_TRUE(QFileInfo(token).fileName().startsWith(QLatin1String("AutoLogin_")));
    EXPECT_EQ(QFileInfo(token).absolutePath() + u'/', getInstanceTempFolder(false));
    // The token itself is random and may hold any letters: the file's keys are what count.
    QByteArrayList keys;
    // Cuts each line down to its key. The trim only skips the empty piece after the last line end.
    for (const QByteArray& line : test::readAll(token).split('\n'))
        if (!line.trimmed().isEmpty()) keys << line.left(line.indexOf('='));
    EXPECT_EQ(keys, (QByteArrayList{"token", "user"})) << "the file names the user, nothing more";

    int64_t user = -1;
    QString why;
    constexpr TTokenBinding byID = TTokenBinding::SameDatabase;
    // A token that names only an ID proves nothing: anybody could have written it.
    EXPECT_FALSE(consumeAutoLoginToken(token, *db, user, &why, byID));
    EXPECT_EQ(user, 0);
    EXPECT_FALSE(QFileInfo::exists(token)) << "used up all the same";

    // Outside the view of a past state the user is known by his GUID and a proof made from
    // his password hash; a token naming only an ID is refused there.
    ASSERT_TRUE(writeAutoLoginToken(1, token));
    EXPECT_FALSE(consumeAutoLoginToken(token, *db, user, &why));
    EXPECT_EQ(user, 0);
    // From here on user 1 has a GUID and a password hash, which is what a proof is made from. The
    // save matters, because the view of a past state reads them from the file and not from this
    // open database.
    db->setItemField(1, "GUID", "0001.A");
    db->setItemField(1, "pw2", "stored hash");
    db->releaseCurrentItem();
    ASSERT_TRUE(db->flushCacheAndSaveDB());
    // The view of a past state proves the user with his record as the database file beside
    // the snapshot's time-travel folder holds it.
    const QString snapshot = ttFolder() + QStringLiteral("2026/2026-03.ada");
    // (The month's first change wrote it, before the user had a password.)
    ASSERT_TRUE(QFileInfo::exists(snapshot));
    // With a snapshot given, the token also carries the name of the database file in which the
    // view has to look the user up.
    ASSERT_TRUE(writeAutoLoginToken(1, token, db.get(), snapshot));
    EXPECT_TRUE(test::readAll(token).contains("\r\ndatabase=Client.ada\r\n")) << "the file the view reads";
    EXPECT_TRUE(consumeAutoLoginToken(token, *db, user, &why, byID, snapshot)) << why.toStdString();
    EXPECT_EQ(user, 1);
    EXPECT_FALSE(QFileInfo::exists(token));
    EXPECT_FALSE(consumeAutoLoginToken(token, *db, user, nullptr, byID, snapshot)) << "single use";
    EXPECT_EQ(user, 0);
    // Without a snapshot the token is for an ordinary start: it holds GUID and proof but no
    // "database" line, and is redeemed with the default binding.
    ASSERT_TRUE(writeAutoLoginToken(1, token, db.get()));
    keys.clear();
    const QByteArray bound = test::readAll(token);
    for (const QByteArray& line : bound.split('\n'))
        if (!line.trimmed().isEmpty()) keys << line.left(line.indexOf('='));
    EXPECT_EQ(keys, (QByteArrayList{"token", "user", "guid", "proof"}));
    EXPECT_FALSE(bound.contains("stored hash")) << "the hash itself stays in the database";
    EXPECT_TRUE(consumeAutoLoginToken(token, *db, user, &why)) << why.toStdString();
    EXPECT_EQ(user, 1);

    // Refusals. keep: the file is still there afterwards.
    const struct Case {
        const char* what;
        // Called only inside the loop, so each token is written right before it is tried. It
        // returns the path to hand in, which need not be the path of the token itself.
        std::function<QString()> make;
        // A file turned down for its place, its mode or for being a link is left alone. One that
        // gets as far as being read is removed even when its content is refused.
        bool kept;
    } cases[] = {
        {"readable by others",
         [this, &snapshot] {
             QString t;
             writeAutoLoginToken(1, t, db.get(), snapshot);
             ::chmod(QFile::encodeName(t).constData(), 0644);
             return t;
         },
         true},
        {"outside a run folder",
         [this, &snapshot] {
             QString t;
             writeAutoLoginToken(1, t, db.get(), snapshot);
             const QString moved = dir.filePath(QFileInfo(t).fileName());
             // A rename keeps the file name and the owner-only mode, so the folder is the only
             // thing left to refuse.
             QFile::rename(t, moved);
             return moved;
         },
         true},
        {"a link to a token",
         [] {
             QString t;
             writeAutoLoginToken(1, t);
             // The link carries a well-formed token name with 32 characters and lies in the right
             // folder, so it can only be refused for being a link.
             const QString link = QFileInfo(t).absolutePath() + QStringLiteral("/AutoLogin_") +
                                  QString(32, u'L') + QStringLiteral(".tok");
             QFile::link(t, link);
             return link;
         },
         true},
        {"content names another token",
         [] {
             QString t;
             writeAutoLoginToken(1, t);
             QFile f(t);
             f.open(QIODevice::WriteOnly | QIODevice::Truncate);
             // Truncating and rewriting the same file keeps its mode and name, so only the token
             // inside differs from the one in the file name.
             f.write("token=" + QByteArray(32, 'x') + "\r\nuser=1\r\n");
             return t;
         },
         false},
        {"a building is no user",
         [] {
             QString t;
             writeAutoLoginToken(2, t);
             return t;
         },
         false},
        {"a deleted user",
         [] {
             QString t;
             writeAutoLoginToken(3, t);
             return t;
         },
         false},
        {"a user the database lacks",
         [] {
             QString t;
             writeAutoLoginToken(9, t);
             return t;
         },
         false},
        {"a path through ..",
         [] {
             QString t;
             writeAutoLoginToken(1, t);
             const QFileInfo fi(t);
             // Leads out of the run folder and back in, to the very same file. The path is refused
             // as it is written, although it would resolve to a valid place.
             return fi.absolutePath() + QStringLiteral("/../") + fi.absoluteDir().dirName() + u'/' +
                    fi.fileName();
         },
         true},
    };
    for (const Case& c : cases) {
        const QString path = c.make();
        user = -1;
        EXPECT_FALSE(consumeAutoLoginToken(path, *db, user, &why, byID, snapshot)) << c.what;
        EXPECT_EQ(user, 0) << c.what;
        EXPECT_FALSE(why.isEmpty()) << c.what;
        // exists() follows a link to its target, so isSymLink() is asked as well; a link that was
        // left behind counts as kept even if its target were gone.
        EXPECT_EQ(QFileInfo(path).exists() || QFileInfo(path).isSymLink(), c.kept) << c.what;
    }
}

} // namespace
