#include "database/AccessProtectUnit.h"
#include "database/AccessRefusalUnit.h"
#include "foundation/BasicsUnit.h"
#include "platform/Clock.h"
#include "platform/MessagePump.h"
#include "platform/Presenter.h"
#include "support/PlatformSandbox.h"
#include "support/TestSupport.h"

#include "MiniDBTestFixture.h"
#include "SecondProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

using namespace clavora;
using namespace clavora::platform;
using clavora::test::SecondProcess;

namespace {

const QString kHelper = QStringLiteral("access_lock_helper");

class AccessProtection : public ::testing::Test, protected test::PlatformSandbox {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        resetAccessProtections();
        resetGlobalStatusList();
        lockFile = dir.filePath(QStringLiteral("Client.wpf"));
    }
    void TearDown() override {
        setCreateWaitPanelHook({});
        resetAccessProtections();
    }

    QString lockFile;
};

TEST_F(AccessProtection, NestedTicketsKeepTheFileUntilTheLastIsGivenBack) {
    ASSERT_TRUE(test::writeAll(lockFile, "left over"));
    const TAccessProtectionRef pRef = accessProtectionOf(lockFile);
    TAccessProtection* p = pRef.get();

    int32_t outer = 0, inner = 0;
    ASSERT_TRUE(TAccessProtection::Start(p, nullptr, outer));
    EXPECT_GT(outer, 0);
    EXPECT_TRUE(p->isOpen());
    EXPECT_EQ(QFileInfo(lockFile).size(), 0) << "the holder empties the lock file";

    ASSERT_TRUE(TAccessProtection::Start(p, nullptr, inner));
    EXPECT_GT(inner, 0);
    EXPECT_NE(inner, outer);
    EXPECT_EQ(p->ticketCount(), 2);

    TAccessProtection::Stop(p, inner);
    EXPECT_TRUE(p->isOpen());
    TAccessProtection::Stop(p, outer);
    EXPECT_FALSE(p->isOpen());
    EXPECT_TRUE(QFileInfo::exists(lockFile)) << "the lock file stays on disk";
    EXPECT_EQ(clock.totalSleptMs(), 0);
    EXPECT_TRUE(shown.shown.isEmpty());
}

TEST_F(AccessProtection, StopIgnoresForeignTicketsAndCloseForgetsAll) {
    const TAccessProtectionRef pRef = accessProtectionOf(lockFile);
    TAccessProtection* p = pRef.get();
    int32_t a = 0, b = 0;
    ASSERT_TRUE(TAccessProtection::Start(p, nullptr, a));
    ASSERT_TRUE(TAccessProtection::Start(p, nullptr, b));

    TAccessProtection::Stop(p, -1);
    TAccessProtection::Stop(p, b + 1000); // never handed out
    TAccessProtection::Stop(p, 0);        // the ticket of a failed Start
    EXPECT_TRUE(p->isOpen());
    EXPECT_EQ(p->ticketCount(), 2);

    TAccessProtection::close(p);
    EXPECT_FALSE(p->isOpen());
    EXPECT_EQ(p->ticketCount(), 0);
    TAccessProtection::Stop(p, a); // after close: nothing left to give back
    EXPECT_FALSE(p->isOpen());
}

TEST_F(AccessProtection, WithoutFileOrObject) {
    TAccessProtection* nameless = defaultAccessProtection().get();
    int32_t ticket = -5;
    EXPECT_TRUE(TAccessProtection::Start(nameless, nullptr, ticket));
    EXPECT_EQ(ticket, 0);
    EXPECT_FALSE(nameless->isOpen());
    nameless->resultWithoutFile = false;
    EXPECT_FALSE(TAccessProtection::Start(nameless, nullptr, ticket));

    EXPECT_FALSE(TAccessProtection::Start(nullptr, nullptr, ticket));
    EXPECT_EQ(ticket, 0);
    EXPECT_EQ(shown.shown, QStringList{QStringLiteral("TAccessProtection=nil")});
}

// Another holder of the file (a second open file description, as another program has) keeps
// Start waiting for 2.7 s on the clock seam, the message pump running and the wait panel shown;
// one message (another workstation is writing, nothing lost; no file name) and one status entry
// report it.
TEST_F(AccessProtection, HeldFileFailsAfterItsWait) {
    TAccessProtection other(lockFile);
    int32_t otherTicket = 0;
    ASSERT_TRUE(TAccessProtection::Start(&other, nullptr, otherTicket));

    const TAccessProtectionRef pRef = accessProtectionOf(lockFile);
    TAccessProtection* p = pRef.get();
    QObject parent;
    int panelsShown = 0, panelsGone = 0;
    setCreateWaitPanelHook([&](QObject* on) {
        EXPECT_EQ(on, &parent);
        ++panelsShown;
        auto panel = std::make_unique<QObject>();
        QObject::connect(panel.get(), &QObject::destroyed, [&] { ++panelsGone; });
        return panel;
    });

    int32_t ticket = -1;
    EXPECT_FALSE(TAccessProtection::Start(p, &parent, ticket));
    EXPECT_EQ(ticket, 0);
    EXPECT_FALSE(p->isOpen());
    EXPECT_EQ(clock.totalSleptMs(), 9 * 300);
    EXPECT_GT(pump.calls(), 9);
    EXPECT_EQ(panelsShown, 1);
    EXPECT_EQ(panelsGone, 1);
    EXPECT_EQ(shown.shown, QStringList{AccessProtectUnit::GetText(3)});
    EXPECT_TRUE(AccessProtectUnit::GetText(3).startsWith(QStringLiteral("Ein anderer Arbeitsplatz schreibt")));
    const TStatusEntry* entry = globalStatusList()->lastEntry();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Level, 4);
    EXPECT_EQ(entry->Code, rCannotCreateFile);
    EXPECT_EQ(entry->Where, QByteArray("TAccessProtection.Start()"));

    {
        // The refusal says why; a caller that names no window still gets the panel
        // (the hook finds one).
        int nullParents = 0;
        setCreateWaitPanelHook([&](QObject* on) {
            if (!on) ++nullParents;
            return std::make_unique<QObject>();
        });
        const TAccessTicket refused(pRef, nullptr, TLockRefusal::CallerShows);
        EXPECT_FALSE(refused);
        EXPECT_TRUE(accessRefusedAsBusy(pRef));
        EXPECT_EQ(nullParents, 1);
    }
    TAccessProtection::Stop(&other, otherTicket);
    EXPECT_TRUE(TAccessProtection::Start(p, nullptr, ticket));
    EXPECT_GT(ticket, 0);
    TAccessProtection::Stop(p, ticket);
}

TEST_F(AccessProtection, UnreachableFolderFails) {
    const TAccessProtectionRef pRef = accessProtectionOf(dir.filePath(QStringLiteral("missing/Client.wpf")));
    TAccessProtection* p = pRef.get();
    int32_t ticket = 0;
    EXPECT_FALSE(TAccessProtection::Start(p, nullptr, ticket));
    // A lock file that cannot be made is a write that failed: told as such, with the file.
    EXPECT_EQ(shown.shown, QStringList{QStringLiteral("Cannot write file\r") + p->fileName()});
    EXPECT_FALSE(accessRefusedAsBusy(pRef));
    const TAccessTicket refused(pRef, nullptr, TLockRefusal::CallerShows);
    EXPECT_FALSE(refused);
    EXPECT_FALSE(accessRefusedAsBusy(pRef));
}

// A refused lock is told once, in the words of its cause, whoever tells it: Start itself, or
// the caller that left it to itself (then exactly once, and nothing once the lock was granted
// since). Another workstation's hold and a lock file that cannot be made differ only in words.
TEST_F(AccessProtection, ARefusalIsToldOnceByStartOrByItsCaller) {
    TAccessProtection other(lockFile);
    int32_t otherTicket = 0;
    ASSERT_TRUE(TAccessProtection::Start(&other, nullptr, otherTicket));
    const TAccessProtectionRef held = accessProtectionOf(lockFile);
    const TAccessProtectionRef missing =
        accessProtectionOf(dir.filePath(QStringLiteral("missing/Client.wpf")));
    const QString busy = AccessProtectUnit::GetText(3);
    const QString cannot = QStringLiteral("Cannot write file\r") + missing->fileName();
    struct Case {
        const char* name;
        const TAccessProtectionRef* protection;
        TLockRefusal refusal;
        QString byStart;   // what Start showed
        QString toldLater; // what the caller's telling adds
    };
    const Case cases[] = {
        {"held, Start tells", &held, TLockRefusal::ShowMessage, busy, QString()},
        {"held, the caller tells", &held, TLockRefusal::CallerShows, QString(), busy},
        {"no lock file, Start tells", &missing, TLockRefusal::ShowMessage, cannot, QString()},
        {"no lock file, the caller tells", &missing, TLockRefusal::CallerShows, QString(), cannot},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown.shown.clear();
        {
            const TAccessTicket refused(*c.protection, nullptr, c.refusal);
            EXPECT_FALSE(refused);
            EXPECT_TRUE(lastAccessLockRefused());
            EXPECT_EQ(shown.shown, c.byStart.isEmpty() ? QStringList() : QStringList{c.byStart});
        }
        shown.shown.clear();
        tellUntoldAccessRefusal();
        tellUntoldAccessRefusal();
        EXPECT_EQ(shown.shown, c.toldLater.isEmpty() ? QStringList() : QStringList{c.toldLater});
    }
    // Refused with the telling left to the caller, then granted: nothing is left to tell.
    { const TAccessTicket refused(held, nullptr, TLockRefusal::CallerShows); }
    TAccessProtection::Stop(&other, otherTicket);
    {
        const TAccessTicket granted(held, nullptr, TLockRefusal::CallerShows);
        EXPECT_TRUE(granted);
        EXPECT_TRUE(accessLockHeldHere());
    }
    EXPECT_FALSE(accessLockHeldHere());
    EXPECT_FALSE(lastAccessLockRefused());
    EXPECT_EQ(takeUntoldAccessRefusal(), QString());
}

TEST_F(AccessProtection, OneObjectPerLockFileWhileSomebodyHoldsIt) {
    const QString first = dir.filePath(QStringLiteral("First.wpf"));
    const QString second = dir.filePath(QStringLiteral("Second.wpf"));
    const int before = accessProtectionCount();

    // The first protection with a file name becomes the default one and outlives its holders.
    TAccessProtectionRef client = accessProtectionOf(first);
    EXPECT_EQ(defaultAccessProtection(), client);
    EXPECT_EQ(accessProtectionCount(), before) << "the nameless start object gave way to the client's";

    TAccessProtectionRef a = accessProtectionOf(second);
    TAccessProtectionRef b = accessProtectionOf(second);
    EXPECT_EQ(a, b);
    EXPECT_EQ(accessProtectionCount(), before + 1);
    const std::weak_ptr<TAccessProtection> watch = a;

    // A ticket keeps its protection alive; the last share frees it.
    {
        const TAccessTicket ticket(a);
        ASSERT_TRUE(ticket.granted());
        a.reset();
        b.reset();
        EXPECT_FALSE(watch.expired());
        EXPECT_TRUE(watch.lock()->isOpen());
    }
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(accessProtectionCount(), before);
    EXPECT_NE(accessProtectionOf(second).get(), nullptr) << "made anew when asked again";

    client.reset();
    EXPECT_EQ(defaultAccessProtection()->fileName(), first) << "the default outlives its holders";
    EXPECT_EQ(accessProtectionOf(first), defaultAccessProtection());
}

TEST_F(AccessProtection, SecondProcessNeverHoldsTheLockAtTheSameTime) {
    SecondProcess holder(kHelper, {QStringLiteral("hold"), lockFile});
    ASSERT_TRUE(holder.started());
    ASSERT_EQ(holder.line(), QByteArray("locked"));

    const TAccessProtectionRef pRef = accessProtectionOf(lockFile);
    TAccessProtection* p = pRef.get();
    int32_t ticket = 0;
    EXPECT_FALSE(TAccessProtection::Start(p, nullptr, ticket));
    EXPECT_EQ(clock.totalSleptMs(), 9 * 300);

    holder.send("go");
    ASSERT_EQ(holder.line(), QByteArray("released"));
    EXPECT_EQ(holder.finish(), 0);
    ASSERT_TRUE(TAccessProtection::Start(p, nullptr, ticket));

    // Now this program holds it: the other one is refused until the last ticket is back.
    int32_t inner = 0;
    ASSERT_TRUE(TAccessProtection::Start(p, nullptr, inner));
    {
        SecondProcess other(kHelper, {QStringLiteral("try"), lockFile});
        EXPECT_EQ(other.line(), QByteArray("refused"));
    }
    TAccessProtection::Stop(p, inner);
    {
        SecondProcess other(kHelper, {QStringLiteral("try"), lockFile});
        EXPECT_EQ(other.line(), QByteArray("refused"));
    }
    TAccessProtection::Stop(p, ticket);
    {
        SecondProcess other(kHelper, {QStringLiteral("try"), lockFile});
        EXPECT_EQ(other.line(), QByteArray("locked"));
    }
}

// Seven workstations book back to back; an eighth that asks for the lock gets it within its wait
// every time, and none of the seven is ever refused: the lock goes round in the order asked.
TEST_F(AccessProtection, AnEighthStationGetsInWhileSevenBookBackToBack) {
    const QString dataFile = dir.filePath(QStringLiteral("Client.ada"));
    ASSERT_TRUE(test::writeAll(dataFile, "0"));
    std::vector<std::unique_ptr<SecondProcess>> seven;
    for (int i = 0; i < 7; ++i) {
        seven.push_back(std::make_unique<SecondProcess>(
            kHelper, QStringList{QStringLiteral("busy"), lockFile, dataFile}));
        ASSERT_TRUE(seven.back()->started());
    }
    for (auto& s : seven) ASSERT_EQ(s->line(60000), QByteArray("busy"));

    const TAccessProtectionRef pRef = accessProtectionOf(lockFile);
    int granted = 0;
    for (int i = 0; i < 20; ++i) {
        const TAccessTicket ticket(pRef);
        if (ticket) ++granted;
    }
    EXPECT_EQ(granted, 20);
    EXPECT_TRUE(shown.shown.isEmpty()) << shown.shown.join(u'|').toStdString();

    qint64 rounds = 0;
    for (auto& s : seven) {
        s->send("stop");
        const QList<QByteArray> parts = s->line(60000).split(' ');
        ASSERT_EQ(parts.size(), 4);
        EXPECT_EQ(parts[0], "done");
        EXPECT_GT(parts[1].toLongLong(), 0);
        EXPECT_EQ(parts[2], "0") << "no booking station was refused";
        rounds += parts[1].toLongLong();
        EXPECT_EQ(s->finish(), 0);
    }
    EXPECT_EQ(test::readAll(dataFile).trimmed().toLongLong(), rounds) << "no two holders at once";
}

// The number each hold drew from the queue's counter tells whether anybody else asked for the
// lock since an earlier hold of the same object; whatever makes that unsure answers no.
TEST_F(AccessProtection, TellsWhetherOnlyItsOwnHoldsCameSinceAnEarlierOne) {
    const QString queueFile = dir.filePath(QStringLiteral("Client.wpq"));
    const TAccessProtectionRef pRef = accessProtectionOf(lockFile);
    TAccessProtection* p = pRef.get();
    // One hold of p; its number, and whether only p held the lock since `since` (asked in it).
    auto hold = [&](std::optional<quint64> since = std::nullopt) {
        int32_t ticket = 0;
        EXPECT_TRUE(TAccessProtection::Start(p, nullptr, ticket));
        const std::optional<quint64> drawn = p->queueTicket();
        const bool own = since && p->onlyOwnHoldsSince(*since);
        TAccessProtection::Stop(p, ticket);
        return std::pair{drawn, own};
    };

    const auto [first, unused] = hold();
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(p->queueTicket()) << "no number while the lock is not held";
    EXPECT_FALSE(p->onlyOwnHoldsSince(*first)) << "not held: nobody can tell";
    const auto [second, ownSinceFirst] = hold(first);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(*second, *first + 1);
    EXPECT_TRUE(ownSinceFirst);
    {
        // Nested tickets are one hold: the same number.
        int32_t outer = 0, inner = 0;
        ASSERT_TRUE(TAccessProtection::Start(p, nullptr, outer));
        const std::optional<quint64> now = p->queueTicket();
        ASSERT_TRUE(TAccessProtection::Start(p, nullptr, inner));
        EXPECT_EQ(p->queueTicket(), now);
        EXPECT_TRUE(p->onlyOwnHoldsSince(*first));
        EXPECT_TRUE(p->onlyOwnHoldsSince(*now));
        EXPECT_FALSE(p->onlyOwnHoldsSince(*now + 1)) << "a number not drawn yet";
        TAccessProtection::Stop(p, inner);
        TAccessProtection::Stop(p, outer);
    }

    // What happens between two holds of p; before: the number of the first.
    const struct Case {
        const char* what;
        std::function<void(quint64 before)> between;
    } cases[] = {
        {"another object took the lock",
         [&](quint64) {
             TAccessProtection other(lockFile);
             int32_t ticket = 0;
             ASSERT_TRUE(TAccessProtection::Start(&other, nullptr, ticket));
             TAccessProtection::Stop(&other, ticket);
         }},
        {"another station drew a number and gave up waiting",
         [&](quint64 before) { ASSERT_TRUE(test::writeLockQueueCounter(queueFile, before + 2)); }},
        {"the counter was reset", [&](quint64) { ASSERT_TRUE(test::writeLockQueueCounter(queueFile, 0)); }},
        {"the queue file was made anew", [&](quint64) { ASSERT_TRUE(QFile::remove(queueFile)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [before, unused2] = hold();
        ASSERT_TRUE(before.has_value());
        c.between(*before);
        const auto [after, ownSinceBefore] = hold(before);
        ASSERT_TRUE(after.has_value());
        EXPECT_FALSE(ownSinceBefore);
        const auto [next, ownSinceAfter] = hold(after);
        EXPECT_TRUE(ownSinceAfter) << "a new run starts with the first hold after the break";
    }

    // A lock taken without the queue (its file cannot be opened) has no number and breaks the run.
    const auto [before, unused3] = hold();
    ASSERT_TRUE(QFile::remove(queueFile));
    ASSERT_TRUE(QDir().mkdir(queueFile));
    const auto [without, ownWithout] = hold(before);
    EXPECT_FALSE(without.has_value());
    EXPECT_FALSE(ownWithout);
    ASSERT_TRUE(QDir().rmdir(queueFile));
    const auto [again, ownAgain] = hold(before);
    ASSERT_TRUE(again.has_value());
    EXPECT_FALSE(ownAgain);
}

// A program started while the lock is held must not keep it after this program gave it back.
TEST_F(AccessProtection, StartedProgramsDoNotInheritTheLock) {
    const TAccessProtectionRef pRef = accessProtectionOf(lockFile);
    TAccessProtection* p = pRef.get();
    int32_t ticket = 0;
    ASSERT_TRUE(TAccessProtection::Start(p, nullptr, ticket));
    SecondProcess child(kHelper, {QStringLiteral("wait")});
    ASSERT_EQ(child.line(), QByteArray("ready"));
    TAccessProtection::Stop(p, ticket);

    TAccessProtection again(lockFile);
    EXPECT_TRUE(TAccessProtection::Start(&again, nullptr, ticket));
    EXPECT_EQ(clock.totalSleptMs(), 0);
    TAccessProtection::Stop(&again, ticket);
    child.send("go");
    EXPECT_EQ(child.finish(), 0);
}

} // namespace
