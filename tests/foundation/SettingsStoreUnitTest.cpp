/*
 * Checks how an INI-style store loads, looks up, changes and saves its key=value lines, with real
 * files in a temporary directory and a manual clock for the load time. The store keeps its file
 * name, state and lines between calls, so the order of steps within a test matters: later ones
 * build on what earlier ones left. The global status list is reset around each test.
 */
#include "foundation/SettingsStoreUnit.h"
#include "foundation/BasicsUnit.h"
#include "platform/Clock.h"
#include "support/TestSupport.h"
#include "support/doubles/ManualClock.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace clavora;
using clavora::test::readAll;
using clavora::test::writeAll;

namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        resetGlobalStatusList();
    }
    void TearDown() override { resetGlobalStatusList(); }
    QString path(const char* name) const { return tmp.path() + u'/' + QString::fromLatin1(name); }

    QTemporaryDir tmp;
    platform::ManualClock clock;
    // Built after clock and destroyed before it, so the guard does not refer to a clock that is
    // gone.
    platform::ScopedClock clockGuard{clock};
};

TEST_F(SettingsStoreTest, LoadFromFileStatesAndKeptLines) {
    TIniFileStore store;
    EXPECT_TRUE(store.falseByDefault() == false && store.isFlagClear());
    // No path and no file name: nothing changes.
    EXPECT_EQ(store.loadFromFile(), rParametersErr);
    EXPECT_EQ(store.state(), TSettingsStore::ssNotLoaded);
    EXPECT_FALSE(store.hasLoadTime());

    // A missing file: state 1, the name is taken, the lines stay empty.
    EXPECT_EQ(store.loadFromFile(path("none.ini")), rFileNotFound);
    EXPECT_EQ(store.state(), TSettingsStore::ssFileMissing);
    EXPECT_EQ(store.fileName(), path("none.ini"));
    EXPECT_EQ(store.lines().count(), 0);
    // A load that finds no file stamps the load time too.
    EXPECT_EQ(store.loadTime(), clock.monotonicMs());

    // Windows-1252 without a mark, UTF-8 with one.
    ASSERT_TRUE(writeAll(path("a.ini"), "Lng=de\r\nPersonsTerm=Mitarbeiter\xE4\r\n"));
    ASSERT_TRUE(writeAll(path("u.ini"), "\xEF\xBB\xBFPersonsTerm=K\xC3\xA4ufer\r\n"));
    // Moves the clock so that the next load's stamp differs from the one left by the missing file.
    clock.advanceMs(1234);
    EXPECT_EQ(store.loadFromFile(path("a.ini")), rOk);
    EXPECT_EQ(store.state(), TSettingsStore::ssLoaded);
    EXPECT_EQ(store.loadTime(), clock.monotonicMs());
    EXPECT_EQ(store.value(QStringLiteral("personsterm")), QStringLiteral("Mitarbeiterä"));
    TIniFileStore utf8;
    EXPECT_EQ(utf8.loadFromFile(path("u.ini")), rOk);
    EXPECT_EQ(utf8.value(QStringLiteral("PersonsTerm")), QStringLiteral("Käufer"));

    // A later missing file keeps the lines loaded before; an empty path reloads the name.
    EXPECT_EQ(store.loadFromFile(path("gone.ini")), rFileNotFound);
    EXPECT_EQ(store.state(), TSettingsStore::ssFileMissing);
    EXPECT_EQ(store.value(QStringLiteral("Lng")), QStringLiteral("de"));
    // The failed load has already taken this name, so loadFromFile() without a path finds the file
    // now that it exists. Its one line replaces the two loaded before.
    ASSERT_TRUE(writeAll(path("gone.ini"), "Lng=en\r\n"));
    EXPECT_EQ(store.loadFromFile(), rOk);
    EXPECT_EQ(store.value(QStringLiteral("Lng")), QStringLiteral("en"));
    EXPECT_EQ(store.lines().count(), 1);
}

TEST_F(SettingsStoreTest, ValuesAndSaving) {
    TIniFileStore store;
    ASSERT_TRUE(writeAll(path("s.ini"), "DATAPATH=/data\r\nOther=  \"quoted\"  \r\nNoEquals\r\n"));
    ASSERT_EQ(store.loadFromFile(path("s.ini")), rOk);
    // Key lookup ignores case; blanks and quotes after the equals sign belong to the value.
    EXPECT_EQ(store.value(QStringLiteral("DataPath")), QStringLiteral("/data"));
    EXPECT_EQ(store.value(QStringLiteral("Other")), QStringLiteral("  \"quoted\"  "));
    EXPECT_EQ(store.value(QStringLiteral("NoEquals")), QString());
    EXPECT_EQ(store.value(QString()), QString());

    // setValue() answers whether the lines changed. An empty value removes the line, and for an
    // absent key that changes nothing.
    EXPECT_FALSE(store.setValue(QStringLiteral("datapath"), QStringLiteral("/data"))); // unchanged
    EXPECT_TRUE(store.setValue(QStringLiteral("datapath"), QStringLiteral("/neu/€")));
    EXPECT_TRUE(store.setValue(QStringLiteral("Other"), QString())); // removed
    EXPECT_FALSE(store.setValue(QStringLiteral("Absent"), QString()));
    EXPECT_TRUE(store.setValue(QStringLiteral("Lng"), QStringLiteral("fr")));
    EXPECT_EQ(store.text(), QStringLiteral("DATAPATH=/neu/€\r\nNoEquals\r\nLng=fr\r\n"));

    // Written whole in Windows-1252; the stored key keeps its spelling.
    ASSERT_TRUE(store.saveToFile());
    // The euro sign is the single byte 0x80 in this code page.
    EXPECT_EQ(readAll(path("s.ini")), QByteArray("DATAPATH=/neu/\x80\r\nNoEquals\r\nLng=fr\r\n"));

    // A file that cannot be written answers false and leaves no trace.
    ASSERT_TRUE(writeAll(path("plain"), "x"));
    // `plain` is a regular file, so no file can be created below it.
    store.setFileName(path("plain") + QStringLiteral("/s.ini"));
    EXPECT_FALSE(store.saveToFile());
    EXPECT_EQ(readAll(path("plain")), QByteArray("x"));
    store.setFileName(QString());
    EXPECT_FALSE(store.saveToFile());
}

} // namespace
