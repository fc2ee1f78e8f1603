#include "database/LogFileLockUnit.h"

#include "database/AccessProtectUnit.h"
#include "database/Base32Unit.h"
#include "foundation/LogFilesUnit.h"
#include "platform/Clock.h"
#include "platform/DateTimeValue.h"
#include "platform/MessagePump.h"
#include "platform/Presenter.h"
#include "support/PlatformSandbox.h"
#include "support/TestSupport.h"

#include "SecondProcess.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace clavora;
using namespace clavora::platform;
using clavora::test::SecondProcess;

namespace {

class LogFileLock : public ::testing::Test, protected test::PlatformSandbox {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        resetAccessProtections();
        installLogFileAccessLock();
        lockFile = dir.filePath(QStringLiteral("Client.wpf"));
        logFile = dir.filePath(QStringLiteral("Hist2024.alg"));
    }
    void TearDown() override {
        resetLogFilesUnit();
        resetAccessProtections();
    }

    QString lockFile;
    QString logFile;
};

// Log lines are appended under the database's access lock: while another workstation holds it
// they stay pending, and they are written once it is free; the lock is given back each time.
TEST_F(LogFileLock, AppendsWaitForTheAccessLockOfAnotherProcess) {
    const TAccessProtectionRef pRef = accessProtectionOf(lockFile); // the first database: the default protection
    TAccessProtection* p = pRef.get();
    ASSERT_EQ(defaultAccessProtection().get(), p);

    TLogFilesList log;
    log.setLocation(dir.path(), "Hist", ".alg", false);
    ASSERT_TRUE(log.addLine("2024", "before", false));
    EXPECT_FALSE(p->isOpen());

    SecondProcess holder(QStringLiteral("access_lock_helper"), {QStringLiteral("hold"), lockFile});
    ASSERT_TRUE(holder.started());
    ASSERT_EQ(holder.line(), QByteArray("locked"));
    EXPECT_FALSE(log.addLine("2024", "while held", false));
    EXPECT_EQ(log.file(0)->pendingLineCount(), 1);
    EXPECT_EQ(test::readAll(logFile), QByteArray("\x01\r\nbefore\r\n"));

    holder.send("go");
    ASSERT_EQ(holder.line(), QByteArray("released"));
    EXPECT_EQ(holder.finish(), 0);
    EXPECT_TRUE(log.flushAll(false, false));
    EXPECT_EQ(test::readAll(logFile), QByteArray("\x01\r\nbefore\r\nwhile held\r\n"));
    EXPECT_FALSE(p->isOpen());
    EXPECT_EQ(p->ticketCount(), 0);
}

// The log's UTC stamp uses the digits of the item database's base-32 codec.
TEST_F(LogFileLock, UtcStampIsTheBase32OfTheDateTimeNumber) {
    clock.setNow(QDateTime(QDate(2024, 7, 1), QTime(12, 34, 56)));
    EXPECT_EQ(utcNowBase32(), FloatToBase32(toDateTimeValue(clock.utcNow())));
}

} // namespace
