// Two real starts of the program: the second hands over to the first and ends.
#include "support/TestPaths.h"
#include "shell/ReceiveFormUnit.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

namespace clavora {
namespace {

class AppInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        for (const char* sub : {"run", "config", "data", "cache", "clients"}) QDir().mkpath(dir.filePath(sub));
        QFile::setPermissions(dir.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", dir.filePath("run"));
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.insert("XDG_DATA_HOME", dir.filePath("data"));
        env.insert("XDG_CACHE_HOME", dir.filePath("cache"));
    }
    void start(QProcess& p, QStringList args) {
        p.setProcessEnvironment(env);
        args << "datapath=" + dir.filePath("clients");
        p.start(::clavora::test::appBinaryPath(), args);
        ASSERT_TRUE(p.waitForStarted(10000));
    }
    QString channel() const { return handOverChannelName(kCommWindowCaption, dir.filePath("run")); }

    QTemporaryDir dir;
    QProcessEnvironment env;
};

TEST_F(AppInstanceTest, SecondStartBringsTheFirstToTheFrontAndEnds) {
    QProcess first;
    start(first, {});
    // The first instance opens its channel shortly after its window is up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(channel()); }, 60000))
        << first.readAllStandardError().toStdString();
    QByteArray firstLog;

    QProcess second;
    start(second, {});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            firstLog += first.readAllStandardError();
            return firstLog.contains("come-to-the-front order received");
        },
        60000))
        << firstLog.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    // A reminder start does not touch the running instance.
    QProcess reminder;
    start(reminder, {"remind"});
    ASSERT_TRUE(reminder.waitForFinished(60000));
    EXPECT_EQ(reminder.exitCode(), 0);
    QTest::qWait(300);
    firstLog += first.readAllStandardError();
    EXPECT_EQ(firstLog.count("come-to-the-front order received"), 1);

    // A killed instance leaves its socket behind; the next start is not held up by it.
    first.kill();
    ASSERT_TRUE(first.waitForFinished(10000));
    ASSERT_TRUE(QFileInfo::exists(channel()));
    QProcess third;
    start(third, {"closeAtOnce"});
    ASSERT_TRUE(third.waitForFinished(60000));
    EXPECT_EQ(third.exitCode(), 0) << third.readAllStandardError().toStdString();
}

// A data folder named relative to the folder the program is started in is that folder: the
// program opens (and here makes) its database there and ends without a word, instead of taking
// it for an unwritable folder beside the program and going read-only.
TEST_F(AppInstanceTest, ARelativeDataFolderOnTheCommandLineIsTheOneInTheStartFolder) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir.path());
    p.start(::clavora::test::appBinaryPath(), {"datapath=clients", "closeAtOnce"});
    ASSERT_TRUE(p.waitForStarted(10000));
    const bool ended = p.waitForFinished(90000);
    if (!ended) p.kill(); // a message box waits for an answer nobody gives
    ASSERT_TRUE(ended) << "the start stopped at a message: " << p.readAllStandardError().toStdString();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("clients/Data.ada")));
}

} // namespace
} // namespace clavora
