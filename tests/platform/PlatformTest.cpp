/*
 * Tests the small platform services: Windows-1252 conversion, the replaceable clock and message
 * pump, user and path names, file stamps and program launching.
 */
#include "platform/Clock.h"
#include "platform/FileStamp.h"
#include "platform/MessagePump.h"
#include "platform/ProcessLauncher.h"
#include "platform/SystemInfo.h"
#include "platform/Win1252.h"
#include "support/TestSupport.h"
#include "support/doubles/CountingMessagePump.h"
#include "support/doubles/ManualClock.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace clavora::platform;

TEST(Win1252, RoundTripsEveryAssignedByte) {
    QByteArray all;
    // All 256 values go in, also the few that Windows-1252 leaves unassigned, so these must
    // survive the round trip too.
    for (int b = 0; b < 256; ++b) all.append(static_cast<char>(b));
    const QString text = fromWin1252(all);
    EXPECT_EQ(text.at(0x80), QChar(0x20AC));
    EXPECT_EQ(text.at(0xFC), QChar(0xFC));
    EXPECT_EQ(toWin1252(text), all);
}

TEST(Win1252, CharactersOutsideBecomeQuestionMarks) {
    const QString text = QStringLiteral("a\u20ACb\u4E2D");
    EXPECT_FALSE(isWin1252Encodable(text));
    // The literal is split because the hex escape would otherwise take in the following b as
    // another digit.
    EXPECT_EQ(toWin1252(text), QByteArray("a\x80" "b?"));
    EXPECT_TRUE(isWin1252Encodable(QStringLiteral("Gr\u00FC\u00DFe \u20AC")));
}

TEST(Clock, ManualClockWaitsWithoutSleeping) {
    ManualClock mc;
    // Both doubles have to be in place before the wait, which then moves the manual clock on by
    // exactly 300 ms.
    ScopedClock sc(mc);
    CountingMessagePump pump;
    ScopedMessagePump sp(pump);
    const qint64 before = currentClock().monotonicMs();
    waitWithMessages(300);
    EXPECT_EQ(currentClock().monotonicMs() - before, 300);
    // Six calls in 300 ms means the messages are pumped at least every 50 ms on average.
    EXPECT_GE(pump.calls(), 6);
}

TEST(SystemInfo, NamesAndPathsAreKnown) {
    EXPECT_FALSE(userName().isEmpty());
    EXPECT_FALSE(computerName().isEmpty());
    EXPECT_TRUE(exePath().endsWith(QStringLiteral("test_platform")));
    EXPECT_TRUE(exeFolder().endsWith(QLatin1Char('/')));
}

TEST(FileStamp, ChangesWithSize) {
    QTemporaryDir dir;
    const QString p = dir.filePath("a.txt");
    EXPECT_FALSE(fileStamp(p).exists);
    ASSERT_TRUE(clavora::test::writeAll(p, "abc"));
    const FileStamp a = fileStamp(p);
    EXPECT_TRUE(a.exists);
    EXPECT_EQ(a.size, 3);
    // Growing from 3 to 4 bytes makes the stamps differ even if both writes get the same file
    // time.
    ASSERT_TRUE(clavora::test::writeAll(p, "abcd"));
    EXPECT_NE(fileStamp(p), a);
}

TEST(ProcessLauncher, WaitsForTheProgramAndTakesArgumentsVerbatim) {
    QTemporaryDir dir;
    // A shell would split this name at the semicolon and spaces; passed verbatim it is one file
    // name, which cp creates.
    const QString out = dir.filePath("out; rm -rf x");
    LaunchRequest r{QStringLiteral("/bin/cp"), {QStringLiteral("/proc/self/cmdline"), out}, {}, true};
    ASSERT_TRUE(processLauncher().launch(r));
    EXPECT_TRUE(QFile::exists(out));
    EXPECT_FALSE(processLauncher().launch(LaunchRequest{}));
}
