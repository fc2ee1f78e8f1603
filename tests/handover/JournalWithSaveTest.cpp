// A booked list and its journal lines are both there or both absent after the next start,
// wherever the booking process stopped: between the save's rename and the append of its lines
// (the failure seam), and killed at random moments (real processes).
#include "database/RunProofUnit.h"
#include "BookingFixture.h"
#include "database/MiniDBInternal.h"
#include "platform/FolderListing.h"
#include "platform/FolderSyncWatch.h"
#include "platform/OsFile.h"
#include "platform/ScopedSwitch.h"
#include "platform/SystemInfo.h"
#include "support/SecondProcess.h"
#include "support/FileAge.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

#include <QFileInfo>

#include <algorithm>
#include <memory>
#include <cerrno>
#include <iostream>
#include <mutex>
#include <vector>

#include <unistd.h>

using namespace clavora;

namespace {

class JournalWithSave : public test::BookingFixture {
protected:
    void SetUp() override {
        BookingFixture::SetUp();
        db().setItemField(key, "cnt", "1000000");
        db().setItemField(key, "total", "1000000");
        setCabinetCounts(key, "1000000", "1000000");
        ASSERT_TRUE(db().flushCacheAndSaveDB());
    }

    // The next start of the program: the journal state of a fresh process.
    void restart() {
        resetHistoryUnit();
        setHistoryDataFolder(dir.path());
        setHistoryLogSubfolder(QStringLiteral("Log"));
        setHistoryDatabase(&db());
    }

    bool bookList() {
        TTransferOrderList list;
        for (int i = 0; i < 10; ++i) list.add(order(tmIssue, 1, person));
        TDoneTransfersList done;
        return list.execute(&done).ok;
    }

    bool bookOne() {
        TTransferOrderList list;
        list.add(order(tmIssue, 1, person));
        TDoneTransfersList done;
        return list.execute(&done).ok;
    }

    // Gives the pending file the name a run of this computer that has ended would have given
    // it: the run's process is gone and its lock file is left free, as a killed run leaves it.
    bool renameAsEndedRuns(const QString& name) {
        const QString path = dir.filePath(name);
        const QString own = QString::fromLatin1(runTag());
        if (!name.contains(own)) return false;
        QProcess ended;
        ended.start(QStringLiteral("true"));
        if (!ended.waitForStarted(20000)) return false;
        const qint64 pid = ended.processId();
        if (pid <= 0 || !ended.waitForFinished(20000)) return false;
        const QByteArray tag = "AB12-" + QByteArray::number(pid) + "-0000000Q";
        if (!test::writeAll(runProofFileName(dir.path(), tag),
                            "started=then\r\ncomputer=" + platform::computerName().toUtf8() +
                                "\r\nprocess=" + QByteArray::number(pid) + "\r\n"))
            return false;
        return QFile::rename(path, QString(path).replace(own, QString::fromLatin1(tag)));
    }

    // The run tag in a pending file's name "<prefix>.~<run tag>.<token>.alp".
    static QByteArray runTagOfPendingFile(const QString& name) {
        const QString rest = name.mid(name.indexOf(QStringLiteral(".~")) + 2);
        return rest.left(rest.indexOf(QLatin1Char('.'))).toLatin1();
    }

    QStringList pendingFiles() const {
        return QDir(dir.path()).entryList({QStringLiteral("*.alp")}, QDir::Files | QDir::Hidden);
    }

    // The GUIDs of the copies the person holds, and those the journal's issue lines name (a
    // GUID named twice is listed twice).
    QStringList heldGuids() const {
        auto fresh = reopen();
        const auto lines = createOwnersInfoList(*fresh, key, 0, true);
        QStringList guids;
        for (int32_t i = 0; lines && i < lines->Count(); ++i) guids << lines->item(i)->GUID;
        guids.sort();
        return guids;
    }
    QStringList journalGuids() {
        restart();
        QStringList guids;
        for (const QByteArrayList& items : journal())
            if (historyItemValue(items, "a") == historyTransferKind(tmIssue))
                guids << QString::fromUtf8(historyItemValue(items, "lig"));
        guids.sort();
        return guids;
    }

    // Kills a booking process at random moments; after each next start the held copies and the
    // journal's issue lines name the same GUIDs. Prints what the rounds met.
    void killRounds(int rounds) {
        const QString folder = dir.path();
        const quint32 seed = QRandomGenerator::global()->generate();
        std::cout << "kill rounds: " << rounds << ", seed " << seed << std::endl;
        QRandomGenerator random(seed);
        int replayedRounds = 0, replayedLines = 0, lists = 0;
        for (int round = 0; round < rounds; ++round) {
            SCOPED_TRACE(round);
            {
                test::SecondProcess booker(QStringLiteral("journal_kill_helper"),
                                           {folder, QStringLiteral("Data"), QStringLiteral("book"), QString::number(key),
                                            QString::number(cab), QString::number(person), QStringLiteral("1000")});
                ASSERT_TRUE(booker.started());
                ASSERT_EQ(booker.line(120000), "ready");
                // A random number of lists, then a random moment inside the next one.
                const int whole = static_cast<int>(random.bounded(3));
                for (int i = 0; i < whole; ++i) ASSERT_TRUE(booker.line(120000).startsWith("booked"));
                QThread::msleep(random.bounded(400));
                booker.kill();
            }
            test::SecondProcess start(QStringLiteral("journal_kill_helper"),
                                      {folder, QStringLiteral("Data"), QStringLiteral("start")});
            const QByteArray answer = start.line(120000);
            ASSERT_TRUE(answer.startsWith("replayed ")) << answer.constData();
            EXPECT_EQ(start.finish(), 0);
            const int n = answer.mid(9).toInt();
            if (n > 0) {
                ++replayedRounds;
                replayedLines += n;
            }
            const QStringList h = heldGuids();
            ASSERT_EQ(journalGuids(), h) << "a booked list without its journal lines, or lines without their list";
            ASSERT_EQ(h.size() % 10, 0);
            lists = static_cast<int>(h.size() / 10);
        }
        std::cout << "kill rounds: " << rounds << ", lists booked " << lists << ", rounds whose lines came at the "
                  << "next start " << replayedRounds << " (" << replayedLines << " lines), lost 0" << std::endl;
    }
};

TEST_F(JournalWithSave, LinesOfASaveStoppedBeforeTheirAppendComeAtTheNextStart) {
    {
        const platform::ScopedSwitch<setHistoryStopAfterRename> stop;
        ASSERT_TRUE(bookList());
    }
    ASSERT_EQ(heldGuids().size(), 10) << "the list was saved";
    EXPECT_TRUE(journalGuids().isEmpty()) << "the process stopped before its lines were appended";
    const QStringList pending = pendingFiles();
    ASSERT_EQ(pending.size(), 1);
    const QByteArray saved = test::readAll(dir.filePath(pending.front()));

    restart();
    EXPECT_EQ(replayHistoryPendingLines(db()), 10);
    EXPECT_EQ(journalGuids(), heldGuids());
    EXPECT_TRUE(pendingFiles().isEmpty());
    EXPECT_EQ(replayHistoryPendingLines(db()), 0);

    // Stopped after the append but before the pending file went: no line is written twice.
    ASSERT_TRUE(test::writeAll(dir.filePath(pending.front()), saved));
    restart();
    EXPECT_EQ(replayHistoryPendingLines(db()), 0);
    EXPECT_EQ(journalGuids(), heldGuids());
    EXPECT_TRUE(pendingFiles().isEmpty());
}

// A station killed while it appended to the journal left half a line at the file's end. The
// next start's replay of an interrupted save ends that line first: the save's ten lines each
// stand on a line of their own and read back, the torn line is reported once, and no earlier
// line is lost. Once in this process, once in a second real process started as the program.
TEST_F(JournalWithSave, ReplayAfterATornLastLineKeepsEveryLineReadable) {
    const auto tornReports = [] {
        int n = 0;
        for (int i = 0; i < globalStatusList()->count(); ++i)
            n += globalStatusList()->entry(i)->Where == "TLogFile.append()" ? 1 : 0;
        return n;
    };
    const auto yearFile = [this] {
        QDirIterator it(dir.path(), {QStringLiteral("*.alg")}, QDir::Files, QDirIterator::Subdirectories);
        return it.hasNext() ? it.next() : QString();
    };
    for (const bool secondProcess : {false, true}) {
        SCOPED_TRACE(secondProcess ? "second process" : "this process");
        ASSERT_TRUE(bookList());
        {
            const platform::ScopedSwitch<setHistoryStopAfterRename> stop;
            ASSERT_TRUE(bookList());
        }
        waitForHistorySyncs();
        ASSERT_EQ(pendingFiles().size(), 1);
        const QString year = yearFile();
        QByteArray bytes = test::readAll(year);
        ASSERT_TRUE(bytes.endsWith("\r\n"));
        const QByteArray last = bytes.chopped(2).mid(bytes.chopped(2).lastIndexOf('\n') + 1);
        const QByteArray torn = last.left(last.size() / 2);
        ASSERT_TRUE(test::writeAll(year, bytes + torn));

        const int reported = tornReports();
        if (secondProcess) {
            // As a killed station leaves it: the pending file of a run that has ended.
            ASSERT_TRUE(renameAsEndedRuns(pendingFiles().front()));
            test::SecondProcess start(QStringLiteral("journal_kill_helper"),
                                      {dir.path(), QStringLiteral("Data"), QStringLiteral("start")});
            ASSERT_TRUE(start.started());
            EXPECT_EQ(start.line(120000), "replayed 10");
            EXPECT_EQ(start.finish(), 0);
        } else {
            restart();
            EXPECT_EQ(replayHistoryPendingLines(db()), 10);
            EXPECT_EQ(tornReports() - reported, 1);
        }
        EXPECT_TRUE(pendingFiles().isEmpty());
        EXPECT_TRUE(test::readAll(year).startsWith(bytes + torn + "\r\n"));
        EXPECT_EQ(journalGuids().size(), secondProcess ? 50 : 20);
        EXPECT_EQ(journalGuids(), heldGuids());
        // Later appends find a whole last line: nothing more is ended or reported.
        const QByteArray replayed = test::readAll(year);
        ASSERT_TRUE(bookList());
        waitForHistorySyncs();
        EXPECT_TRUE(test::readAll(year).startsWith(replayed));
        EXPECT_EQ(tornReports() - reported, secondProcess ? 0 : 1);
        EXPECT_EQ(journalGuids(), heldGuids());
    }
}

// Dropped by the next start, or by the next save of any station once the run that wrote it
// has ended.
TEST_F(JournalWithSave, LinesOfASaveThatNeverTookItsNameAreDropped) {
    for (const bool bySave : {false, true}) {
        SCOPED_TRACE(bySave ? "met by a save" : "met by a start");
        const QByteArray before = dbFileBytes();
        const QStringList held = heldGuids();
        {
            const platform::ScopedSwitch<setHistoryStopAfterRename> stop;
            ASSERT_TRUE(bookList());
        }
        ASSERT_EQ(pendingFiles().size(), 1);
        // As if the process had stopped after writing its pending file, before the rename.
        ASSERT_TRUE(test::writeAll(dir.filePath(QStringLiteral("Data.ada")), before));
        restart();
        if (bySave) {
            ASSERT_TRUE(renameAsEndedRuns(pendingFiles().front()));
            ASSERT_TRUE(bookList());
            waitForHistorySyncs();
            EXPECT_EQ(heldGuids().size(), held.size() + 10);
        } else {
            EXPECT_EQ(replayHistoryPendingLines(db()), 0);
            EXPECT_EQ(heldGuids(), held);
        }
        EXPECT_TRUE(pendingFiles().isEmpty());
        EXPECT_EQ(journalGuids(), heldGuids());
    }
}

// A run killed between its save's rename and the append of its lines, on this computer or on
// another: however many saves other stations make meanwhile, its lines come with the first save
// (or start) that meets its pending file once it has ended; none is lost or written twice.
TEST_F(JournalWithSave, AKilledRunsLinesComeHoweverManySavesCameBetween) {
    const bool otherComputer = test::SecondProcess::otherComputersPossible();
    for (const bool elsewhere : {false, true}) {
        if (elsewhere && !otherComputer) {
            std::cout << "no second host name to be had here: another computer's run not played" << std::endl;
            continue;
        }
        SCOPED_TRACE(elsewhere ? "killed on another computer" : "killed on this computer");
        const QStringList args{dir.path(), QStringLiteral("Data"), QStringLiteral("stop"), QString::number(key),
                               QString::number(cab), QString::number(person)};
        auto stopped = std::make_unique<test::SecondProcess>(QStringLiteral("journal_kill_helper"), args,
                                                           elsewhere ? QStringLiteral("werk-2") : QString());
        ASSERT_TRUE(stopped->started());
        ASSERT_EQ(stopped->line(120000), "ready");
        ASSERT_EQ(stopped->line(120000), "booked 1");
        ASSERT_EQ(pendingFiles().size(), 1);
        const QString theirs = pendingFiles().front();
        restart();
        for (int i = 0; i < 260; ++i) ASSERT_TRUE(bookOne()) << i;
        waitForHistorySyncs();
        EXPECT_EQ(pendingFiles(), QStringList{theirs}) << "a running program's pending file stays its own";
        EXPECT_EQ(journalGuids().size() + 10, heldGuids().size());

        stopped->kill(); // ends without appending
        restart();
        if (elsewhere) {
            // Another computer's free lock file shows the end only once it has stayed unchanged
            // for the time allowed as this computer counts.
            ASSERT_TRUE(bookOne());
            waitForHistorySyncs();
            EXPECT_EQ(pendingFiles(), QStringList{theirs}) << "killed a moment ago on another computer";
            clock.advanceMs(kRunProofStaleSeconds * 1000);
        }
        ASSERT_TRUE(bookOne());
        waitForHistorySyncs();
        EXPECT_TRUE(pendingFiles().isEmpty());
        EXPECT_EQ(journalGuids(), heldGuids()) << "every booking has its journal line, once";
        EXPECT_EQ(reopen()->getFileValue("JournalSaves").split(' ').size(), 1)
            << "only the tokens of saves whose pending files are there stay";
    }
}

// A folder that cannot be listed tells nothing about a save's pending file: its token stays in
// the database until the file is resolved, and the lines come once the folder can be read.
TEST_F(JournalWithSave, AFolderThatCannotBeListedKeepsTheTokensOfPendingFiles) {
    const QStringList args{dir.path(), QStringLiteral("Data"), QStringLiteral("stop"), QString::number(key),
                           QString::number(cab), QString::number(person)};
    auto stopped = std::make_unique<test::SecondProcess>(QStringLiteral("journal_kill_helper"), args);
    ASSERT_TRUE(stopped->started());
    ASSERT_EQ(stopped->line(120000), "ready");
    ASSERT_EQ(stopped->line(120000), "booked 1");
    stopped->kill();
    ASSERT_EQ(pendingFiles().size(), 1);
    const QString theirs = pendingFiles().front();
    restart();
    {
        platform::setFolderListingProbe([](const QString&, const QString&) { return std::nullopt; });
        ASSERT_TRUE(bookOne());
        platform::setFolderListingProbe(nullptr);
    }
    waitForHistorySyncs();
    EXPECT_EQ(pendingFiles(), QStringList{theirs});
    EXPECT_EQ(reopen()->getFileValue("JournalSaves").split(' ').size(), 2) << "the stopped save's token stays";
    ASSERT_TRUE(bookOne());
    waitForHistorySyncs();
    EXPECT_TRUE(pendingFiles().isEmpty());
    EXPECT_EQ(journalGuids(), heldGuids()) << "the stopped save's lines came once the folder could be read";
}

TEST_F(JournalWithSave, ASaveWritesItsLinesAndLeavesNoPendingFile) {
    ASSERT_TRUE(bookList());
    ASSERT_TRUE(bookList());
    // The year file is synced in the background; its pending file goes then.
    waitForHistorySyncs();
    EXPECT_TRUE(pendingFiles().isEmpty());
    EXPECT_EQ(journalGuids().size(), 20);
    EXPECT_EQ(journalGuids(), heldGuids());
    // The header keeps the tokens of saves whose pending files are there: the earlier ones are
    // gone, so the next save carries its own only.
    ASSERT_TRUE(bookList());
    const QByteArray tokens = reopen()->getFileValue("JournalSaves");
    EXPECT_EQ(tokens.split(' ').size(), 1) << tokens.constData();
}

TEST_F(JournalWithSave, AFailedSaveLeavesNoTokenForTheNextSaveToCarry) {
    {
        platform::ScopedFailingDiskSync failing;
        ASSERT_FALSE(bookList());
    }
    EXPECT_TRUE(db().getFileValue("JournalSaves").isEmpty()) << "the failed save's token was taken back";
    EXPECT_TRUE(pendingFiles().isEmpty());
    ASSERT_TRUE(bookList());
    const QByteArray tokens = reopen()->getFileValue("JournalSaves");
    EXPECT_EQ(tokens.split(' ').size(), 1) << tokens.constData();
    EXPECT_EQ(journalGuids(), heldGuids());
}

TEST_F(JournalWithSave, AWriteOfTheDatabaseThatStopsMidwayKeepsNeitherLinesNorToken) {
    // The pending file is written before the database's temporary file: a write of that file
    // that stops midway takes both back, and the next booking goes through whole.
    const QByteArray before = dbFileBytes();
    {
        int calls = 0;
        const minidb_detail::TSaveWritev previous =
            minidb_detail::setSaveWritev([&calls](int fd, const iovec* pieces, int count) -> ssize_t {
                if (++calls > 1) {
                    errno = ENOSPC;
                    return -1;
                }
                iovec half = pieces[0];
                half.iov_len = std::max<size_t>(1, half.iov_len / 2);
                (void)count;
                return ::writev(fd, &half, 1);
            });
        EXPECT_FALSE(bookList());
        minidb_detail::setSaveWritev(previous);
        EXPECT_GE(calls, 2);
    }
    EXPECT_EQ(dbFileBytes(), before);
    EXPECT_TRUE(pendingFiles().isEmpty());
    EXPECT_TRUE(db().getFileValue("JournalSaves").isEmpty());
    EXPECT_TRUE(journalGuids().isEmpty());
    ASSERT_TRUE(bookList());
    waitForHistorySyncs();
    EXPECT_TRUE(pendingFiles().isEmpty());
    EXPECT_EQ(heldGuids().size(), 10);
    EXPECT_EQ(journalGuids(), heldGuids());
}

TEST_F(JournalWithSave, ThePendingFilesNameReachesTheDiskBeforeTheDatabaseTakesItsNewName) {
    // A power cut keeps what the folder syncs brought to the disk: the sync of the folder
    // that holds the pending file must come while the database still has its old bytes, or a
    // cut could keep the renamed database without the lines of its booking.
    struct TSeen {
        QString folder;
        qsizetype pendingFiles;
        bool databaseAsBefore;
    };
    std::mutex mutex;
    std::vector<TSeen> seen;
    const QByteArray before = dbFileBytes();
    const QString folder = QFileInfo(dir.path()).canonicalFilePath();
    const platform::FolderSyncWatcher previous = platform::setFolderSyncWatcher([&](const QString& synced) {
        const TSeen s{QFileInfo(synced).canonicalFilePath(), pendingFiles().size(), dbFileBytes() == before};
        const std::lock_guard<std::mutex> guard(mutex);
        seen.push_back(s);
    });
    const bool booked = bookList();
    waitForHistorySyncs();
    platform::setFolderSyncWatcher(previous);
    ASSERT_TRUE(booked);
    const auto coveredBeforeRename = std::find_if(seen.begin(), seen.end(), [&](const TSeen& s) {
        return s.folder == folder && s.pendingFiles == 1 && s.databaseAsBefore;
    });
    EXPECT_NE(coveredBeforeRename, seen.end())
        << "no sync of the folder between the pending file and the rename";
    const auto renamedSynced = std::find_if(
        seen.begin(), seen.end(), [&](const TSeen& s) { return s.folder == folder && !s.databaseAsBefore; });
    EXPECT_NE(renamedSynced, seen.end()) << "the rename was not brought to the disk";
    EXPECT_EQ(journalGuids(), heldGuids());
}

TEST_F(JournalWithSave, RealProcessKilledAtRandomMoments) {
    killRounds(3);
}

// The stress run (scripts/stress-journal.sh): not part of the quick suite.
TEST_F(JournalWithSave, DISABLED_StressRealProcessKilledAtRandomMoments) {
    const int rounds = qEnvironmentVariableIsSet("CLAVORA_KILL_ROUNDS") ? qEnvironmentVariableIntValue("CLAVORA_KILL_ROUNDS") : 120;
    killRounds(rounds);
}

} // namespace
