#include "database/ItemLockUnit.h"
#include "database/MiniDBUnit.h"
#include "database/RunProofUnit.h"
#include "foundation/BasicsUnit.h"
#include "platform/Clock.h"
#include "platform/MessagePump.h"
#include "platform/Presenter.h"
#include "platform/SystemInfo.h"
#include "support/FileSizeLimit.h"
#include "support/PlatformSandbox.h"
#include "support/FileAge.h"
#include "support/TestSupport.h"
#include "support/doubles/ManualClock.h"

#include "SecondProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include <fcntl.h>
#include <unistd.h>

using namespace clavora;
using namespace clavora::platform;
using clavora::test::SecondProcess;

namespace {

const QByteArray kA = "anna@pc1";
const QByteArray kB = "bernd@pc2";

TEST(StationIdentity, NamesFollowTheRule) {
    struct Case {
        QString user, computer;
        QByteArray expected;
    };
    const Case cases[] = {
        {"anna", "PC1", "anna@PC1"},
        {"Anna", "anna", "Anna"}, // equal names without regard to case: once
        {"anna", " PC1 ", "anna@PC1"},
        {"", "pc", "NoName@pc"},
        {"anna", "", "anna@NoName"},
        {"", "", "NoName"},
        {QString(257, QLatin1Char('x')), "pc", "NoName@pc"},
        {QStringLiteral("j\u00F6rg"), "pc", "j&#246;rg@pc"},
        {"a&b", "pc", "a&#38;b@pc"},
        {QStringLiteral("\u4E2D"), "pc", "&#20013;@pc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(makeStationName(c.user, c.computer), c.expected) << c.user.toStdString();
}

TEST(StationIdentity, InstanceTagCountsTwoMillisecondUnits) {
    const QDate day(2026, 3, 14);
    EXPECT_EQ(makeInstanceTag(QDateTime(day, QTime(10, 0))), QByteArray("251F2C80"));
    EXPECT_EQ(makeInstanceTag(QDateTime(day, QTime(10, 0, 0, 999))), QByteArray("251F2E73"));
    EXPECT_EQ(makeInstanceTag(QDateTime(QDate(2026, 1, 31), QTime(23, 59, 59, 999))), QByteArray("5265BFFF"));

    // The process's tag: the tag of its start, its process ID and a random part, the same for
    // the whole run.
    const QByteArray plain = makeStationName(userName(), computerName());
    const QByteArray tag = processInstanceTag();
    EXPECT_TRUE(isRunTag(tag)) << tag.constData();
    EXPECT_EQ(tag.split('-').value(1), QByteArray::number(qint64(::getpid()))) << tag.constData();
    setStationIdentity(true);
    EXPECT_EQ(stationName(), plain + "@@" + tag);
    EXPECT_EQ(processInstanceTag(), tag);
    EXPECT_EQ(displayStationName(stationName()), plain);
    setStationIdentity(false);
    EXPECT_EQ(stationName(), plain);
    EXPECT_EQ(displayStationName(plain), plain);
}

// The pid of a process that ran and ended.
// Sets the time stamp of the run's lock file the seconds before now (the clock): as if it had
// not been renewed since.
void ageRunProof(const QString& folder, const QByteArray& station, qint64 seconds) {
    const QString file = runProofFileName(folder, stationInstanceTag(station));
    ASSERT_TRUE(test::setFileAge(file, seconds)) << file.toStdString();
}

qint64 endedProcessId() {
    QProcess p;
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 0")});
    if (!p.waitForStarted(20000)) return 0;
    const qint64 pid = p.processId();
    p.waitForFinished(20000);
    return pid;
}

TEST(StationIdentity, RunTagsAndTheirStart) {
    const struct {
        QByteArray tag;
        bool runTag;
    } forms[] = {
        {"251F2C80-1234-0A1B2C3D", true}, {"251F2C80-1234", false},       {"251F2C80", false},
        {"251f2c80-1234-0A1B2C3D", false}, {"251F2C80-12x4-0A1B2C3D", false}, {"251F2C80-1234-0A1B2C3", false},
        {"251F2C80-1234-0A1B2C3W", false}, {"-1234-0A1B2C3D", false},       {"", false},
    };
    for (const auto& f : forms) EXPECT_EQ(isRunTag(f.tag), f.runTag) << f.tag.constData();
    // The start as the tag gives it, in the last month where it is not after now.
    const QDateTime now(QDate(2026, 3, 14), QTime(11, 0));
    EXPECT_EQ(runStartOfTag("251F2C80-1-00000000", now), QDateTime(QDate(2026, 3, 14), QTime(10, 0)));
    EXPECT_EQ(runStartOfTag(makeInstanceTag(QDateTime(QDate(2026, 2, 20), QTime(9, 30, 5))) + "-1-00000000", now),
              QDateTime(QDate(2026, 2, 20), QTime(9, 30, 5)));
    EXPECT_EQ(runStartOfTag(makeInstanceTag(QDateTime(QDate(2026, 1, 31), QTime(8, 0))), now),
              QDateTime(QDate(2026, 1, 31), QTime(8, 0))) << "February has no 31st";
    EXPECT_FALSE(runStartOfTag("zz", now).isValid());
}

// Only a run's lock file shows whether it runs: a process number proves nothing either way.
TEST(StationIdentity, ARunHasEndedOnlyWhenItsLockFileIsFree) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path();
    const qint64 ended = endedProcessId();
    const QByteArray runningPid = QByteArray::number(qint64(::getppid()));
    // A run of a process number that is running now (ours, our parent's), whose file is free.
    const QByteArray reusedOwn = "AB12-" + QByteArray::number(qint64(::getpid())) + "-0000000A";
    const QByteArray reusedParent = "AB12-" + runningPid + "-0000000B";
    SecondProcess live(QStringLiteral("items_lock_helper"),
                       {dir.filePath(QStringLiteral("C.wpi")), dir.filePath(QStringLiteral("C.wpf")), QStringLiteral("run")});
    ASSERT_TRUE(live.started());
    const QByteArray liveLine = live.line();
    ASSERT_TRUE(liveLine.startsWith("station ")) << liveLine.constData();
    const QByteArray liveTag = stationInstanceTag(liveLine.mid(8));
    ASSERT_TRUE(isRunTag(liveTag)) << liveLine.constData();
    ASSERT_TRUE(QFileInfo::exists(runProofFileName(folder, liveTag)));
    // Files of runs of this computer: their lock decides at once.
    for (const QByteArray& tag : {reusedOwn, reusedParent})
        ASSERT_TRUE(test::writeAll(runProofFileName(folder, tag),
                                   "started=then\r\ncomputer=" + computerName().toUtf8() + "\r\n"));
    const struct {
        QByteArray tag;
        bool ended;
        const char* why;
    } cases[] = {
        {reusedOwn, true, "a free lock file, though our process has the number"},
        {reusedParent, true, "a free lock file, though a running process has the number"},
        {"AB12-" + QByteArray::number(ended) + "-0000000C", true, "no lock file: removed once free"},
        {"AB12-" + runningPid + "-0000000D", false, "no lock file, but a process of the number runs here"},
        {liveTag, false, "a running run"},
        {runTag(), false, "this run"},
        {"AB12-" + QByteArray::number(ended), false, "a tag of another form cannot be asked"},
        {"AB12", false, "a tag of another form cannot be asked"},
    };
    for (const auto& c : cases) EXPECT_EQ(runHasEnded(folder, c.tag), c.ended) << c.why;
    EXPECT_FALSE(runHasEnded(folder + QStringLiteral("/gone"), "AB12-1-0000000C")) << "a folder not seen tells nothing";

    live.kill(); // the system frees the lock with the process
    EXPECT_TRUE(runHasEnded(folder, liveTag));
    // The free file of a number another process runs under stays: gone, it would count as
    // running. Our own number runs no other run.
    EXPECT_EQ(removeEndedRunProofs(folder), 2);
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("~run-*")}, QDir::Files),
              QStringList{QFileInfo(runProofFileName(folder, reusedParent)).fileName()});
    for (const QByteArray& tag : {reusedOwn, reusedParent}) EXPECT_TRUE(runHasEnded(folder, tag)) << tag.constData();
}

TEST(StationIdentity, StaleLinesOfThisUserAndComputer) {
    const QByteArray own = "anna@pc1@@" + runTag();
    const struct {
        QByteArray station;
        bool stale;
    } cases[] = {
        {"anna@pc1", true},                      // a program that did not tell its instances apart
        {"ANNA@PC1", true},                      // names without regard to case
        {" anna@pc1 ", true},
        {"anna@pc1@@1A2B", true},                // an older version's tag
        {"anna@pc1@@1A2B-" + QByteArray::number(endedProcessId()), true}, // ... whose process has ended
        {"anna@pc1@@1A2B-" + QByteArray::number(qint64(::getppid())), false}, // ... or still runs
        {"anna@pc1@@1A2B-77-0000000A", false},   // a run of this version: its lock file decides
        {own, false},
        {"anna@pc2", false},                     // another computer
        {"bernd@pc1", false},                    // another user
    };
    for (const auto& c : cases)
        EXPECT_EQ(isStaleLineOfThisStation(c.station, own), c.stale) << c.station.constData();
    EXPECT_FALSE(isStaleLineOfThisStation("anna@pc1", "anna@pc1@@1A2B")) << "only a station that tells its runs apart";
    EXPECT_FALSE(isStaleLineOfThisStation("anna@pc1@@1A2B", "anna@pc1"));
}

class ItemsLock : public ::testing::Test, protected test::PlatformSandbox {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        resetAccessProtections();
        wpi = dir.filePath(QStringLiteral("Client.wpi"));
        protection = accessProtectionOf(dir.filePath(QStringLiteral("Client.wpf")));
    }
    void TearDown() override {
        protection.reset();
        setStationIdentity(false);
    }

    // The lock list as the given station sees it.
    std::unique_ptr<TItemsLock> open(const QByteArray& station) {
        setStationName(station);
        return std::make_unique<TItemsLock>(wpi, protection);
    }
    QByteArray file() const { return test::readAll(wpi); }

    static bool reserve(TItemsLock& lock, QByteArrayList entries, QByteArray* station = nullptr) {
        QByteArray s;
        const bool ok = lock.setDBAccess(s, TItemsLock::actReserve, entries);
        EXPECT_EQ(ok, s.isEmpty());
        if (station) *station = s;
        return ok;
    }
    static bool release(TItemsLock& lock, QByteArrayList entries) {
        QByteArray s;
        return lock.setDBAccess(s, TItemsLock::actRelease, entries);
    }

    QString wpi;
    TAccessProtectionRef protection;
};

TEST_F(ItemsLock, ReservesAndFreesEntriesOfThisStation) {
    auto a = open(kA);
    EXPECT_FALSE(a->hadEntry());
    EXPECT_EQ(a->station(), kA);

    EXPECT_TRUE(reserve(*a, {"12"}));
    EXPECT_EQ(file(), "anna@pc1=12\r\n");
    QByteArrayList again{"12"};
    QByteArray station = "x";
    EXPECT_TRUE(a->setDBAccess(station, TItemsLock::actReserve, again));
    EXPECT_TRUE(again.isEmpty()) << "entries already held are taken out of the request";
    EXPECT_TRUE(station.isEmpty());
    EXPECT_TRUE(reserve(*a, {"15", "16", "15"}));
    EXPECT_EQ(file(), "anna@pc1=12,15,16\r\n");
    EXPECT_EQ(a->ownEntry(), "12,15,16");

    EXPECT_TRUE(release(*a, {"12", "16"}));
    EXPECT_EQ(file(), "anna@pc1=15\r\n");
    EXPECT_TRUE(release(*a, {"99"})); // not held: nothing to do
    EXPECT_EQ(file(), "anna@pc1=15\r\n");
    EXPECT_TRUE(release(*a, {"15"}));
    EXPECT_EQ(file(), "") << "the last entry takes the line with it";
    EXPECT_TRUE(QFileInfo::exists(wpi));
    EXPECT_FALSE(protection->isOpen()) << "the access lock is given back after each change";
    EXPECT_EQ(clock.totalSleptMs(), 0);
}

TEST_F(ItemsLock, RefusalRecordsNothing) {
    auto b = open(kB);
    ASSERT_TRUE(reserve(*b, {"15"}));
    auto a = open(kA);
    ASSERT_TRUE(reserve(*a, {"3"}));

    QByteArrayList request{"12", "15"};
    QByteArray station;
    EXPECT_FALSE(a->setDBAccess(station, TItemsLock::actReserve, request));
    EXPECT_EQ(station, kB);
    EXPECT_TRUE(request.isEmpty());
    EXPECT_EQ(a->ownEntry(), "3");
    EXPECT_EQ(file(), "bernd@pc2=15\r\nanna@pc1=3\r\n");

    // Station names compare without regard to case; another computer or instance is another station.
    auto sameOtherCase = open("ANNA@PC1");
    EXPECT_TRUE(reserve(*sameOtherCase, {"3"}));
    for (const QByteArray& other : {QByteArray("anna@pc9"), QByteArray("anna@pc1@@1A2B")}) {
        auto lock = open(other);
        EXPECT_FALSE(reserve(*lock, {"3"}, &station));
        EXPECT_EQ(station, kA);
    }
}

TEST_F(ItemsLock, WholeDatabase) {
    auto a = open(kA);
    auto b = open(kB);
    QByteArray station;

    ASSERT_TRUE(reserve(*b, {"7"}));
    EXPECT_FALSE(a->reserveAllAccess(station));
    EXPECT_EQ(station, kB);
    EXPECT_EQ(a->allCount(), 0);
    // The decision under the lock holds too, whatever the quick test said before.
    EXPECT_FALSE(reserve(*a, {"all"}, &station));
    EXPECT_EQ(station, kB);
    ASSERT_TRUE(release(*b, {"7"}));

    ASSERT_TRUE(a->reserveAllAccess(station));
    ASSERT_TRUE(a->reserveAllAccess(station));
    EXPECT_EQ(a->allCount(), 2);
    EXPECT_EQ(file(), "anna@pc1=all\r\n");
    EXPECT_TRUE(reserve(*a, {"5"})) << "held by the whole-database reservation";
    EXPECT_EQ(file(), "anna@pc1=all\r\n");
    EXPECT_FALSE(reserve(*b, {"5"}, &station));
    EXPECT_EQ(station, kA);

    EXPECT_TRUE(a->releaseAllAccess());
    EXPECT_EQ(file(), "anna@pc1=all\r\n");
    EXPECT_TRUE(a->releaseAllAccess());
    EXPECT_EQ(file(), "");
    EXPECT_EQ(a->allCount(), 0);
    EXPECT_TRUE(reserve(*b, {"5"}));
}

TEST_F(ItemsLock, AttendingStations) {
    struct Case {
        QByteArray text;
        QByteArray busy;
    };
    const Case cases[] = {
        {"", ""},
        {"bernd@pc2=attend\r\n", ""},
        {"bernd@pc2=7\r\n", "bernd@pc2"},
        {" bernd@pc2 = attend \r\n", ""},
        {" bernd@pc2 = 7 \r\n", "bernd@pc2"},
        {"bernd@pc2=attend,7\r\n", "bernd@pc2"},
        {"anna@pc1=5\r\nANNA@PC1=all\r\n", ""},
        {"no station here\r\nbernd@pc2=\r\n", ""},
        {"bernd@pc2=attend\ncarla@pc3=all\n", "carla@pc3"},
    };
    auto a = open(kA);
    for (const Case& c : cases) {
        ASSERT_TRUE(test::writeAll(wpi, c.text));
        EXPECT_EQ(a->getAttendingStation(), c.busy) << c.text.constData();
    }
    ASSERT_TRUE(test::writeAll(wpi, "bernd@pc2=attend\r\n"));
    QByteArray station;
    EXPECT_TRUE(a->reserveAllAccess(station)) << "presence alone does not block";
    EXPECT_TRUE(a->releaseAllAccess());
}

// A line without a usable station name holds its entries for a station nobody can name: it
// refuses what it holds, and the lines after it are still looked at.
TEST_F(ItemsLock, LineWithoutStationNameHoldsItsEntries) {
    struct Case {
        QByteArray text;
        QByteArrayList request;
        QByteArray blocking; // "" : the reservation succeeds
    };
    const Case cases[] = {
        {"=12\r\n", {"12"}, "?"},
        {" =12\r\n", {"12"}, "?"},
        {"=all\r\n", {"7"}, "?"},
        {"*=12\r\n", {"12"}, "?"},
        {"=12\r\n", {"7"}, ""},
        {"=5\r\nbernd@pc2=7\r\n", {"7"}, "bernd@pc2"},
        {"=\r\nbernd@pc2=7\r\n", {"7"}, "bernd@pc2"},
        {"=12\r\n", {"all"}, "?"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(test::writeAll(wpi, c.text));
        auto a = open(kA);
        QByteArray station;
        EXPECT_EQ(reserve(*a, c.request, &station), c.blocking.isEmpty()) << c.text.constData();
        EXPECT_EQ(station, c.blocking) << c.text.constData();
        if (c.blocking.isEmpty()) {
            EXPECT_TRUE(a->releaseOwnEntry());
        }
    }
    // Two stations are never both granted a record a nameless line holds.
    ASSERT_TRUE(test::writeAll(wpi, "=12\r\n"));
    auto a = open(kA);
    auto b = open(kB);
    EXPECT_FALSE(reserve(*a, {"7", "12"}));
    EXPECT_FALSE(reserve(*b, {"12"}));
    EXPECT_EQ(file(), "=12\r\n");
    EXPECT_EQ(a->getAttendingStation(), "?");
}

TEST_F(ItemsLock, StaleLineOfThisStationIsFoundAndRemoved) {
    const QByteArray other = "bernd@pc2=9\r\ncarla@pc3=caf\xE9\r\n"; // stored bytes stay as they are
    ASSERT_TRUE(test::writeAll(wpi, "anna@pc1= 3 , 4\r\n" + other));
    auto a = open(kA);
    EXPECT_TRUE(a->hadEntry());
    EXPECT_EQ(a->ownEntry(), " 3 , 4");
    EXPECT_TRUE(a->releaseOwnEntry());
    EXPECT_EQ(file(), other);

    ASSERT_TRUE(reserve(*a, {"8", "10"}));
    a.reset(); // closing frees what is left
    EXPECT_EQ(file(), other);
    EXPECT_EQ(protection.use_count(), 2) << "the lock list gave its share back (the fixture and the default keep theirs)";
}

// An instance opening the list removes the lines of ended runs and the stale lines of its user on
// its computer (without a run tag); running ones and other computers' lines without a tag keep
// theirs, and they stay readable as "station=entries".
TEST_F(ItemsLock, LinesOfEndedRunsAndStaleLinesGoAtTheOpen) {
    const QByteArray plain = makeStationName(userName(), computerName());
    SecondProcess live(QStringLiteral("items_lock_helper"),
                       {wpi, protection->fileName(), QStringLiteral("run"), QStringLiteral("manual")});
    ASSERT_TRUE(live.started());
    const QByteArray liveStation = live.line().mid(8);
    live.send("reserve 6");
    ASSERT_EQ(live.line(), "ok");
    // An older version's line of this computer whose process runs stays too.
    const QByteArray keep = liveStation + "=6\r\n" + kB + "=8\r\n" + "bernd@pc2@@1A2B=9\r\n" + plain + "@@AB12-" +
                            QByteArray::number(qint64(::getppid())) + "=3\r\n";
    ASSERT_TRUE(test::writeAll(wpi, plain + "@@AB12-" + QByteArray::number(endedProcessId()) + "-0000000A=5\r\n" +
                                        keep + plain + "=7\r\n" + plain + "@@AB12-" +
                                        QByteArray::number(endedProcessId()) + "=all\r\n"));
    setStationIdentity(true);
    auto a = std::make_unique<TItemsLock>(wpi, protection);
    EXPECT_FALSE(a->hadEntry());
    EXPECT_EQ(file(), keep);
    EXPECT_TRUE(reserve(*a, {"5"}));
    EXPECT_TRUE(reserve(*a, {"7"}));
    QByteArray station;
    EXPECT_FALSE(reserve(*a, {"6"}, &station)) << "a running program of this user is another station";
    EXPECT_EQ(station, liveStation);
    EXPECT_FALSE(reserve(*a, {"9"}, &station)) << "another computer's line that cannot be asked counts as running";
    EXPECT_FALSE(reserve(*a, {"3"}, &station)) << "an older version's program that runs";
    live.send("quit");
    EXPECT_EQ(live.finish(), 0);
}

// A run killed while it holds records or the whole database blocks nobody: the next station that
// meets its line frees it and goes on, without a restart over there: at once on this computer,
// on another once its lock file has gone without renewal for a while.
TEST_F(ItemsLock, AKilledRunsReservationsGoWhenMet) {
    const bool otherComputer = test::SecondProcess::otherComputersPossible();
    setStationIdentity(true);
    auto a = std::make_unique<TItemsLock>(wpi, protection);
    for (const char* held : {"reserve 12", "all"}) {
        for (const bool elsewhere : {false, true}) {
            if (elsewhere && !otherComputer) continue;
            SCOPED_TRACE(std::string(held) + (elsewhere ? " on another computer" : " on this computer"));
            const QStringList args{wpi, protection->fileName(), QStringLiteral("run"), QStringLiteral("manual")};
            auto helper = std::make_unique<test::SecondProcess>(QStringLiteral("items_lock_helper"), args,
                                                           elsewhere ? QStringLiteral("werk-2") : QString());
            ASSERT_TRUE(helper->started());
            const QByteArray other = helper->line().mid(8);
            EXPECT_EQ(other.contains("@werk-2@@"), elsewhere) << other.constData();
            helper->send(held);
            ASSERT_EQ(helper->line(), "ok");
            QByteArray station;
            EXPECT_FALSE(reserve(*a, {"12"}, &station)) << "a running program holds it";
            EXPECT_EQ(station, other);
            EXPECT_EQ(a->getAttendingStation(), other);

            helper->kill();
            EXPECT_TRUE(file().contains(other)) << "the killed run freed nothing itself";
            const QString proof = runProofFileName(dir.path(), stationInstanceTag(other));
            if (elsewhere) {
                // Another computer's free lock may be one kept where it runs: only a file left
                // without renewal while this computer watches shows the end.
                EXPECT_FALSE(reserve(*a, {"12"}, &station)) << "free, but not yet watched long enough";
                EXPECT_EQ(station, other);
                clock.advanceMs((kRunProofStaleSeconds - 1) * 1000);
                EXPECT_FALSE(reserve(*a, {"12"}, &station)) << "a second short of the time allowed";
                clock.advanceMs(1000);
            }
            EXPECT_EQ(a->getAttendingStation(), QByteArray()) << "an ended run keeps nobody waiting";
            EXPECT_TRUE(reserve(*a, {"12"}));
            EXPECT_FALSE(file().contains(other)) << "its line went with the first change";
            // Nothing names this computer's ended run any more: its lock file went with its line.
            EXPECT_EQ(QFileInfo::exists(proof), elsewhere) << proof.toStdString();
            EXPECT_TRUE(release(*a, {"12"}));
            EXPECT_EQ(file(), QByteArray());
        }
    }
    a.reset();
    (void)removeEndedRunProofs(dir.path());
    // Another computer's stays a day after its last renewal (a station meeting that run's lines
    // later judges them by it).
    for (const QString& left : QDir(dir.path()).entryList({QStringLiteral("~run-*")}, QDir::Files))
        EXPECT_TRUE(test::readAll(dir.filePath(left)).contains("computer=werk-2"))
            << "every lock file of an ended run of this computer goes once met, this run's at its close";
}

// Two instances of the program of one user on one computer, each with the identity the program
// gives it: a record one of them edits is refused to the other with the usual message, which
// names the station without the instance tag; the reservation of an instance that was killed
// goes when the next instance opens the database.
TEST_F(ItemsLock, TwoInstancesOfOneUserAreTwoStations) {
    ASSERT_TRUE(test::writeAll(dir.filePath(QStringLiteral("Client.ada")),
                               "\x01\r\nLastID=2\r\ni=1,c=5\r\ni=2,c=5\r\n"));
    const QStringList args{dir.path(), QStringLiteral("Client"), QStringLiteral("edit"), QStringLiteral("1")};
    const QByteArray plain = makeStationName(userName(), computerName());
    {
        SecondProcess first(QStringLiteral("instance_helper"), args);
        ASSERT_TRUE(first.started());
        const QByteArray held = first.line();
        ASSERT_TRUE(held.startsWith("held " + plain + "@@")) << held.constData();
        EXPECT_TRUE(file().contains(held.mid(5) + "=1")) << file().constData();

        SecondProcess second(QStringLiteral("instance_helper"), args);
        ASSERT_TRUE(second.started());
        const QByteArray refused = second.line();
        EXPECT_TRUE(refused.startsWith("refused ")) << refused.constData();
        EXPECT_TRUE(refused.contains(plain)) << refused.constData();
        EXPECT_FALSE(refused.contains("@@")) << "users see the station without its instance tag";
        EXPECT_EQ(second.finish(), 0);

        first.kill(); // ends without freeing its reservation
        EXPECT_TRUE(file().contains(held.mid(5) + "=1"));
    }
    SecondProcess third(QStringLiteral("instance_helper"), args);
    ASSERT_TRUE(third.started());
    EXPECT_TRUE(third.line().startsWith("held ")) << "the killed instance's reservation went at this start";
    EXPECT_EQ(third.finish(), 0);
    EXPECT_EQ(file(), QByteArray());
}

// A release that answers true leaves no own entry and no own line, whatever the line held.
TEST_F(ItemsLock, ReleasingTheOwnLineLeavesNoOwnEntry) {
    const QByteArray other = "bernd@pc2=9\r\n";
    const QByteArray ownLines[] = {
        "anna@pc1=\x01",     "anna@pc1= \t ",   "anna@pc1=,",          "anna@pc1=\"\"",
        "ANNA@PC1=\x7F\x01", "anna@pc1=3,\x01", "anna@pc1=all,attend",
    };
    for (const QByteArray& own : ownLines) {
        SCOPED_TRACE(own.toHex().toStdString());
        ASSERT_TRUE(test::writeAll(wpi, own + "\r\n" + other));
        auto a = open(kA);
        ASSERT_TRUE(a->hadEntry());
        EXPECT_TRUE(a->releaseOwnEntry());
        EXPECT_EQ(a->ownEntry(), "");
        EXPECT_EQ(file(), other);
        EXPECT_TRUE(a->releaseOwnEntry());
        a.reset();
        EXPECT_EQ(file(), other);
    }
}

TEST_F(ItemsLock, UnreachableFileAnswersStar) {
    auto a = open(kA);
    QByteArray station;

    // The lock held elsewhere: ten tries of the access lock.
    TAccessProtection elsewhere(protection->fileName());
    int32_t ticket = 0;
    ASSERT_TRUE(TAccessProtection::Start(&elsewhere, nullptr, ticket));
    QByteArrayList request{"1"};
    EXPECT_FALSE(a->setDBAccess(station, TItemsLock::actReserve, request));
    EXPECT_EQ(station, "*");
    EXPECT_TRUE(request.isEmpty());
    EXPECT_EQ(clock.totalSleptMs(), 9 * 300);
    TAccessProtection::Stop(&elsewhere, ticket);

    // A file far too large for a lock list is not read, and is left as it is.
    {
        QFile huge(wpi);
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly) && huge.resize(16 * 1024 * 1024 + 1));
    }
    request = {"1"};
    EXPECT_FALSE(a->setDBAccess(station, TItemsLock::actReserve, request));
    EXPECT_EQ(station, "*");
    EXPECT_EQ(QFileInfo(wpi).size(), 16 * 1024 * 1024 + 1);
    ASSERT_TRUE(QFile::remove(wpi));

    // The list cannot be read: three tries, two pauses.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Client.wpi")));
    const qint64 before = clock.totalSleptMs();
    request = {"1"};
    EXPECT_FALSE(a->setDBAccess(station, TItemsLock::actReserve, request));
    EXPECT_EQ(station, "*");
    EXPECT_EQ(clock.totalSleptMs() - before, 2 * 300);
    EXPECT_GT(pump.calls(), 0);
    EXPECT_FALSE(protection->isOpen());
    EXPECT_EQ(a->ownEntry(), "");
    EXPECT_FALSE(a->reserveAllAccess(station));
    EXPECT_EQ(a->allCount(), 0);

    request = {"1"};
    EXPECT_FALSE(a->setDBAccess(station, 3, request));
    EXPECT_EQ(station, "[invalid action for setDBAccess]");
    EXPECT_TRUE(request.isEmpty());
}

TEST_F(ItemsLock, AWriteThatBreaksOffLeavesEveryStationsLines) {
    // This station's line comes first, other stations' reservations fill the list beyond what
    // may still be written: freeing it rewrites every byte of the file.
    QByteArray others;
    for (int i = 0; i < 300; ++i) others += "station" + QByteArray::number(i) + "@pc=" + QByteArray::number(1000 + i) + "\r\n";
    const QByteArray before = "anna@pc1=5\r\n" + others;
    ASSERT_TRUE(test::writeAll(wpi, before));
    auto a = open(kA);
    ASSERT_EQ(a->ownEntry(), "5");
    {
        test::ScopedFileSizeLimit limit(4096);
        ASSERT_TRUE(limit.ok());
        EXPECT_FALSE(a->releaseOwnEntry());
        QByteArray station;
        EXPECT_FALSE(reserve(*a, {"7"}, &station));
        EXPECT_EQ(station, "*") << "a reservation that did not reach the file is none";
    }
    EXPECT_EQ(file(), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".wpi")),
              QStringList{QStringLiteral("Client.wpi")})
        << "no partial copy is left";
    EXPECT_TRUE(a->releaseOwnEntry());
    EXPECT_EQ(file(), others);
}

TEST_F(ItemsLock, ReadsBareLineFeedsAndWritesCrLf) {
    ASSERT_TRUE(test::writeAll(wpi, "bernd@pc2=9\ncarla@pc3=attend"));
    auto a = open(kA);
    ASSERT_TRUE(reserve(*a, {"1"}));
    EXPECT_EQ(file(), "bernd@pc2=9\r\ncarla@pc3=attend\r\nanna@pc1=1\r\n");
}

TEST_F(ItemsLock, SecondProcessIsAnotherStation) {
    SecondProcess b(QStringLiteral("items_lock_helper"),
                    {wpi, protection->fileName(), QString::fromLatin1(kB), QStringLiteral("manual")});
    ASSERT_TRUE(b.started());
    b.send("reserve 15");
    ASSERT_EQ(b.line(), "ok");

    // The other station changes the list only under the access lock.
    int32_t ticket = 0;
    ASSERT_TRUE(TAccessProtection::Start(protection.get(), nullptr, ticket));
    b.send("reserve 20");
    EXPECT_EQ(b.line(), "refused *");
    EXPECT_EQ(file(), "bernd@pc2=15\r\n");
    TAccessProtection::Stop(protection.get(), ticket);
    b.send("release 20");
    EXPECT_EQ(b.line(), "ok");

    auto a = open(kA);
    QByteArray station;
    EXPECT_FALSE(reserve(*a, {"12", "15"}, &station));
    EXPECT_EQ(station, kB);
    EXPECT_EQ(file(), "bernd@pc2=15\r\n");

    b.send("release 15");
    ASSERT_EQ(b.line(), "ok");
    EXPECT_TRUE(reserve(*a, {"12", "15"}));
    b.send("reserve 15");
    EXPECT_EQ(b.line(), "refused " + kA);
    b.send("all");
    EXPECT_EQ(b.line(), "refused " + kA);
    b.send("reserve 16");
    EXPECT_EQ(b.line(), "ok");
    EXPECT_EQ(file(), "anna@pc1=12,15\r\nbernd@pc2=16\r\n");
    b.send("quit");
    EXPECT_EQ(b.finish(), 0);
    EXPECT_EQ(file(), "anna@pc1=12,15\r\n") << "the other station freed its entries when it ended";
}

// A second program that writes its entries into the line of this station's name (programs
// without instance tags): this object's own entry is only what it reserved, so a write of its
// own frees exactly that, the other's entries stay in the line and never keep this one busy.
TEST_F(ItemsLock, ALineSharedWithAnotherProgramGivesEachOnlyItsOwn) {
    SecondProcess b(QStringLiteral("items_lock_helper"),
                    {wpi, protection->fileName(), QString::fromLatin1(kA), QStringLiteral("manual")});
    ASSERT_TRUE(b.started());
    auto a = open(kA);
    b.send("reserve 7");
    ASSERT_EQ(b.line(), "ok");
    const struct {
        const char* what;
        QByteArrayList entries;
    } writes[] = {{"one record", {"8"}}, {"two records", {"8", "9"}}, {"three records", {"8", "9", "10"}}};
    for (const auto& w : writes) {
        SCOPED_TRACE(w.what);
        ASSERT_TRUE(reserve(*a, w.entries));
        EXPECT_EQ(a->ownEntry(), w.entries.join(','));
        EXPECT_TRUE(release(*a, w.entries));
        EXPECT_EQ(a->ownEntry(), "") << "nothing of this program is left";
        EXPECT_EQ(file(), "anna@pc1=7\r\n") << "the other program keeps its entry";
    }
    b.send("release 7");
    ASSERT_EQ(b.line(), "ok");
    EXPECT_EQ(file(), "");
    b.send("quit");
    EXPECT_EQ(b.finish(), 0);
}

// Two processes change the list at the same time; no change of either may get lost.
TEST_F(ItemsLock, ConcurrentStationsLoseNoChange) {
    const QString wpf = protection->fileName();
    SecondProcess b(QStringLiteral("items_lock_helper"), {wpi, wpf, "bernd@pc2", "stress", "100", "30"});
    SecondProcess c(QStringLiteral("items_lock_helper"), {wpi, wpf, "carla@pc3", "stress", "200", "30"});
    ASSERT_TRUE(b.started());
    ASSERT_TRUE(c.started());
    EXPECT_EQ(b.line(), "done 0");
    EXPECT_EQ(c.line(), "done 0");

    QByteArrayList bWants, cWants;
    for (int i = 101; i < 130; i += 2) bWants << QByteArray::number(i);
    for (int i = 201; i < 230; i += 2) cWants << QByteArray::number(i);
    QByteArrayList lines = file().split('\n');
    QByteArray bLine, cLine;
    for (QByteArray& l : lines) {
        l = l.trimmed();
        if (l.startsWith("bernd@pc2=")) bLine = l.mid(10);
        if (l.startsWith("carla@pc3=")) cLine = l.mid(10);
    }
    EXPECT_EQ(bLine.split(','), bWants);
    EXPECT_EQ(cLine.split(','), cWants);
    b.send("go");
    c.send("go");
    EXPECT_EQ(b.finish(), 0);
    EXPECT_EQ(c.finish(), 0);
    EXPECT_EQ(file(), "");
}

} // namespace

// On a file system that keeps locks on each computer another computer's running program looks
// free (played here by a lock test that answers "free" for every file). It is judged on this
// computer's clock alone: its records stay its own while its lock file changes, however far its
// own clock is behind or ahead, and go once the file has stayed unchanged for the time allowed as
// this computer counts. A program that wakes after that finds its records taken: its save is
// refused and writes nothing over the other station's work; once they are free it asks anew.
TEST_F(ItemsLock, WhereLocksAreNotSharedARunIsJudgedOnThisComputersClock) {
    if (!SecondProcess::otherComputersPossible()) GTEST_SKIP() << "no other host name can be played here";
    setStationIdentity(true);
    const QByteArray self = stationName();
    auto a = std::make_unique<TItemsLock>(wpi, protection);
    for (const qint64 behind : {qint64(360), qint64(-360)}) {
        SCOPED_TRACE(behind > 0 ? "its clock six minutes behind" : "its clock six minutes ahead");
        SecondProcess b(QStringLiteral("items_lock_helper"),
                        {wpi, protection->fileName(), QStringLiteral("run"), QStringLiteral("behind=%1").arg(behind)},
                        QStringLiteral("werk-2"));
        ASSERT_TRUE(b.started());
        const QByteArray other = b.line().mid(8);
        b.send("reserve 12");
        ASSERT_EQ(b.line(), "ok");
        setRunLockProbe([](const QString&) { return 0; });

        QByteArray station;
        for (int minute = 0; minute < 8; ++minute) {
            SCOPED_TRACE(minute);
            clock.advanceMs(kRunProofRenewSeconds * 1000);
            b.send("advance 60");
            ASSERT_EQ(b.line(), "ok");
            b.send("renew");
            ASSERT_EQ(b.line(), "ok");
            EXPECT_FALSE(reserve(*a, {"12"}, &station)) << "renewed, though on a clock of its own";
            EXPECT_EQ(station, other);
        }
        b.send("check");
        EXPECT_EQ(b.line(), "ok") << "its reservation stands";

        // It stops renewing (its computer sleeps).
        clock.advanceMs((kRunProofStaleSeconds - 1) * 1000);
        EXPECT_FALSE(reserve(*a, {"12"}, &station)) << "not yet unchanged for the time allowed";
        EXPECT_EQ(a->getAttendingStation(), other);
        clock.advanceMs(1000);
        ASSERT_TRUE(reserve(*a, {"12"})) << "unchanged for the time allowed: ended";
        EXPECT_EQ(file(), self + "=12\r\n");

        // It wakes: the renewal's look and the save's reservation find the record taken.
        b.send("check");
        EXPECT_EQ(b.line(), "lost");
        b.send("reserve 12");
        EXPECT_EQ(b.line(), "refused [taken]" + self);
        EXPECT_EQ(file(), self + "=12\r\n") << "nothing written over this station's reservation";
        b.send("reserve 12");
        EXPECT_EQ(b.line(), "refused " + self) << "asked anew: refused while this station holds it";
        EXPECT_TRUE(release(*a, {"12"}));
        b.send("reserve 12");
        EXPECT_EQ(b.line(), "ok");
        EXPECT_EQ(file(), other + "=12\r\n");

        // An administrator frees its line: its next save is told so and asks anew.
        ASSERT_EQ(a->freeStationLine(other, "12"), TFreeStationResult::Freed);
        b.send("reserve 12");
        EXPECT_EQ(b.line(), "refused [taken]");
        EXPECT_EQ(file(), "");
        b.send("reserve 12");
        EXPECT_EQ(b.line(), "ok");

        b.kill();
        clock.advanceMs(kRunProofStaleSeconds * 1000);
        EXPECT_TRUE(reserve(*a, {"12"})) << "killed: free and unchanged for the time allowed";
        EXPECT_FALSE(file().contains(other));
        EXPECT_TRUE(release(*a, {"12"}));
        EXPECT_EQ(removeEndedRunProofs(dir.path()), 0)
            << "another computer's ended run keeps its file a day, so that its lines are judged by it";
        ageRunProof(dir.path(), other, 86400);
        EXPECT_EQ(removeEndedRunProofs(dir.path()), 1);
        setRunLockProbe(nullptr);
    }
}

// Where locks are not shared, another computer's run is watched by the renewal's tick, not only
// when a reservation asks: its records are refused while it renews, nobody asking meanwhile,
// and go five minutes after its last renewal as this computer saw it (not five minutes after the
// next question). The refusal's "at the latest" tells that time; a lock file that goes is
// watched as gone from the tick that saw it go.
TEST_F(ItemsLock, AnotherComputersRunIsWatchedBetweenQuestions) {
    if (!SecondProcess::otherComputersPossible()) GTEST_SKIP() << "no other host name can be played here";
    setStationIdentity(true);
    auto a = std::make_unique<TItemsLock>(wpi, protection);
    const qint64 tick = 5;
    for (const bool fileGoes : {false, true}) {
        SCOPED_TRACE(fileGoes ? "its lock file removed when it stops" : "its lock file stays");
        SecondProcess b(QStringLiteral("items_lock_helper"),
                        {wpi, protection->fileName(), QStringLiteral("run"), QStringLiteral("behind=360")},
                        QStringLiteral("werk-2"));
        ASSERT_TRUE(b.started());
        const QByteArray other = b.line().mid(8);
        b.send("reserve 12");
        ASSERT_EQ(b.line(), "ok");
        setRunLockProbe([](const QString&) { return 0; });
        QByteArray station;
        EXPECT_FALSE(reserve(*a, {"12"}, &station)) << "it runs";
        EXPECT_EQ(station, other);

        // Four minutes of renewals that no reservation here asks about; this program's ticks
        // see them.
        for (int second = 0; second < 4 * 60; second += tick) {
            clock.advanceMs(tick * 1000);
            if (second % 60 == 0) {
                b.send("advance 60");
                ASSERT_EQ(b.line(), "ok");
                b.send("renew");
                ASSERT_EQ(b.line(), "ok");
            }
            EXPECT_GE(watchOtherRunProofs(), 1);
        }
        // It stops (its computer sleeps, or its file is cleared away) right after a renewal.
        b.send("advance 60");
        ASSERT_EQ(b.line(), "ok");
        b.send("renew");
        ASSERT_EQ(b.line(), "ok");
        if (fileGoes) {
            ASSERT_TRUE(QFile::remove(runProofFileName(dir.path(), stationInstanceTag(other))));
        }
        ASSERT_GE(watchOtherRunProofs(), 1);
        for (qint64 second = 0; second < kRunProofStaleSeconds - 60; second += tick) {
            clock.advanceMs(tick * 1000);
            (void)watchOtherRunProofs();
        }
        EXPECT_EQ(secondsUntilFreeRunCountsEnded(other).value_or(-1), 60)
            << "the refusal's \"at the latest\"";
        clock.advanceMs(59 * 1000);
        EXPECT_FALSE(reserve(*a, {"12"}, &station)) << "not yet unchanged for the time allowed";
        EXPECT_EQ(station, other);
        clock.advanceMs(1000);
        ASSERT_TRUE(reserve(*a, {"12"})) << "five minutes after its last renewal as this computer saw it";
        EXPECT_TRUE(release(*a, {"12"}));
        b.kill();
        setRunLockProbe(nullptr);
    }
}

// Another computer's tagged line whose run shows no lock file (gone, or a tag of an older form)
// ends as a free one does: once it has stayed unchanged for the time allowed as this computer
// counts, and the refusal says when at the latest. A line without a tag names no run: it stays
// until its user starts the program there again or an administrator frees it.
TEST_F(ItemsLock, AnotherComputersLineWithoutLockFileEndsOnThisComputersClock) {
    setStationIdentity(true);
    auto a = std::make_unique<TItemsLock>(wpi, protection);
    const struct {
        QByteArray line;
        bool ends;
    } cases[] = {
        {"root@other@@1A2B3C", true},
        {"root@other@@1A2B3C-77", true},
        {"root@other@@251F2C80-4242-0A1B2C3D", true},
        {"root@other", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.constData());
        ASSERT_TRUE(test::writeAll(wpi, c.line + "=8\r\n"));
        QByteArray station;
        EXPECT_FALSE(reserve(*a, {"8"}, &station));
        EXPECT_EQ(station, c.line);
        EXPECT_EQ(noRunCanFree(station), !c.ends);
        showEditRejected(station, false);
        const QString told = shown.requests.back().message;
        EXPECT_EQ(told.contains(MiniDBUnit::GetTextFmt(21, MiniDBUnit::GetTextFmt(23, QStringLiteral("5")))), c.ends)
            << told.toStdString();
        EXPECT_EQ(told.contains(MiniDBUnit::GetTextFmt(19, QStringLiteral("root@other"))), !c.ends) << told.toStdString();

        clock.advanceMs(200 * 1000);
        EXPECT_FALSE(reserve(*a, {"8"}, &station));
        if (c.line.endsWith("1A2B3C")) {
            // A line that changes is a program at work: the count starts again.
            ASSERT_TRUE(test::writeAll(wpi, c.line + "=8,9\r\n"));
            EXPECT_FALSE(reserve(*a, {"8"}, &station));
            clock.advanceMs(200 * 1000);
            EXPECT_FALSE(reserve(*a, {"8"}, &station));
        }
        clock.advanceMs(100 * 1000);
        EXPECT_EQ(reserve(*a, {"8"}, &station), c.ends) << station.constData();
        if (c.ends) {
            EXPECT_FALSE(file().contains(c.line));
            EXPECT_TRUE(release(*a, {"8"}));
        }
    }
}

// Empty entries ("Y=,", "bernd@pc2=,41") reserve nothing: a line of them blocks nobody and is
// nobody's attendance, and a station's own empty entries are no claim on another's.
TEST_F(ItemsLock, EmptyEntriesHoldNothing) {
    const struct {
        QByteArray text;
        QByteArray station;
        QByteArrayList request;
        QByteArray blocking; // "" : granted
        QByteArray attending;
    } cases[] = {
        {"Y=,\r\n", kB, {"12"}, "", ""},
        {"Y=,\r\nbernd@pc2=,41\r\n", kB, {"12"}, "", ""},
        {"Y=,\r\nbernd@pc2=,41\r\n", kA, {"41"}, kB, kB},
        {"Y= , ,\r\n", kA, {"all"}, "", ""},
        {"Y=,12,\r\n", kA, {"12"}, "Y", "Y"},
        {"Y=\"\",attend\r\n", kA, {"all"}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.constData());
        ASSERT_TRUE(test::writeAll(wpi, c.text));
        auto lock = open(c.station);
        EXPECT_EQ(lock->getAttendingStation(), c.attending);
        QByteArray station;
        EXPECT_EQ(reserve(*lock, c.request, &station), c.blocking.isEmpty());
        EXPECT_EQ(station, c.blocking);
        EXPECT_TRUE(lock->releaseOwnEntry());
    }
}

// A lock file deleted by hand (or by a clean-up of "~*" files) while its run edits: the record
// stays refused at every other station, and the run makes its file again.
TEST_F(ItemsLock, ARunWhoseLockFileWasDeletedKeepsItsRecords) {
    const bool otherComputer = SecondProcess::otherComputersPossible();
    setStationIdentity(true);
    auto a = std::make_unique<TItemsLock>(wpi, protection);
    for (const bool elsewhere : {false, true}) {
        if (elsewhere && !otherComputer) continue;
        SCOPED_TRACE(elsewhere ? "on another computer" : "on this computer");
        SecondProcess b(QStringLiteral("items_lock_helper"),
                        {wpi, protection->fileName(), QStringLiteral("run"), QStringLiteral("manual")},
                        elsewhere ? QStringLiteral("werk-2") : QString());
        ASSERT_TRUE(b.started());
        const QByteArray other = b.line().mid(8);
        b.send("reserve 12");
        ASSERT_EQ(b.line(), "ok");
        const QString proof = runProofFileName(dir.path(), stationInstanceTag(other));
        ASSERT_TRUE(QFile::remove(proof));

        QByteArray station;
        EXPECT_FALSE(reserve(*a, {"12"}, &station)) << "a gone file proves no end";
        EXPECT_EQ(station, other);
        EXPECT_TRUE(file().contains(other));

        b.send("renew");
        ASSERT_EQ(b.line(), "ok");
        EXPECT_TRUE(QFileInfo::exists(proof)) << "the run made its file again";
        EXPECT_FALSE(reserve(*a, {"12"}, &station));
        b.send("quit");
        EXPECT_EQ(b.finish(), 0);
        EXPECT_TRUE(reserve(*a, {"12"}));
        EXPECT_TRUE(release(*a, {"12"}));
    }
}

// This run's own files: one that is gone is made again, and the time stamp is set to now once it
// is a renewal interval old; one folder under two spellings (a link) has one file.
TEST_F(ItemsLock, RenewalMakesTheOwnFileAgainAndStampsIt) {
    const QString real = dir.filePath(QStringLiteral("real"));
    ASSERT_TRUE(QDir().mkpath(real));
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(real, link));
    const TRunProofRef proof = holdRunProof(real);
    ASSERT_NE(proof, nullptr);
    EXPECT_EQ(holdRunProof(link), proof) << "one folder, one proof";
    EXPECT_EQ(QDir(real).entryList({QStringLiteral("~run-*")}, QDir::Files | QDir::Hidden).size(), 1);

    const QString file = runProofFileName(real, runTag());
    ASSERT_TRUE(test::setFileAge(file, 10));
    (void)renewRunProofs();
    EXPECT_EQ(QFileInfo(file).lastModified().toUTC().secsTo(clock.utcNow()), 10) << "young enough: left as it is";
    ASSERT_TRUE(test::setFileAge(file, kRunProofRenewSeconds));
    EXPECT_GE(renewRunProofs(), 1);
    EXPECT_EQ(QFileInfo(file).lastModified().toUTC().secsTo(clock.utcNow()), 0);

    const auto started = [&] {
        for (const QByteArray& line : test::readAll(file).split('\n'))
            if (line.startsWith("started=")) return line.trimmed();
        return QByteArray();
    };
    const QByteArray start = started();
    EXPECT_EQ(start, "started=" + runStartText());
    clock.advanceMs(3600 * 1000);
    ASSERT_TRUE(QFile::remove(file));
    EXPECT_GE(renewRunProofs(), 1);
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(started(), start) << "made again, the file keeps the run's start";
    // The new file is locked: another open file description sees the lock.
    const int handle = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(handle, 0);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    EXPECT_EQ(::fcntl(handle, F_OFD_GETLK, &fl), 0);
    EXPECT_NE(fl.l_type, F_UNLCK);
    ::close(handle);
}
