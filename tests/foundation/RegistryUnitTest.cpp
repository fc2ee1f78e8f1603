/*
 * Tests the reading and writing of registry values, with two ini files in a temporary folder
 * taking the place of the user and machine hives. SetUp installs these files and then sets the
 * product key in the shared PgmSet(), without which the functions under test neither read nor
 * write. The reading test plants values of several types through put() and compares type and text.
 * The writing test checks the returned answer together with what is on disk.
 */
#include "foundation/RegistryUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace clavora;
using namespace clavora::platform;

namespace {

const QString kProductKey = QStringLiteral("\\Software\\TARVO\\Clavora");

class RegistryUnitTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        // The folder is new, so neither hive file exists yet; a test starts with no values at all.
        files = std::make_unique<ScopedRegistryFiles>(
            RegistryFiles{path("user.ini"), path("machine.ini"), false});
        PgmSet().RegistryKey = kProductKey;
    }
    QString path(const char* name) const { return tmp.path() + u'/' + QString::fromLatin1(name); }
    // Writes straight into the user hive, as another program would.
    static void put(const QString& name, const RegistryValue& v) {
        // A failed ASSERT_TRUE here leaves put() only; the calling test runs on and then fails at
        // its own checks.
        Registry reg;
        ASSERT_TRUE(reg.openKey(kProductKey, true));
        ASSERT_TRUE(reg.writeValue(name, v));
    }

    // Members are destroyed in reverse order, so the hive redirection and the settings scope end
    // before the folder is deleted.
    QTemporaryDir tmp;
    ScopedPgmSet pgmSet;
    std::unique_ptr<ScopedRegistryFiles> files;
};

TEST_F(RegistryUnitTest, ReadValueReportsTheTypeAndTextOnlyForStrings) {
    put(QStringLiteral("Exec"), RegistryValue::string(QStringLiteral("/opt/clavora/Clavora")));
    put(QStringLiteral("Path"), RegistryValue{REG_EXPAND_SZ, QStringLiteral("$HOME/x"), 0, {}});
    put(QStringLiteral("Raw"), RegistryValue::binary(QByteArray("\x01\xe4z", 3)));
    put(QStringLiteral("NoBytes"), RegistryValue::binary(QByteArray()));
    put(QStringLiteral("Count"), RegistryValue::integer(7));
    // Bytes stored under type 7: the read reports that type but gives no text, unlike the bytes of
    // a REG_BINARY value.
    put(QStringLiteral("Multi"), RegistryValue::binary(QByteArray("a\0\0", 3), 7));
    struct Case {
        const char* name;
        int type;
        QString valueText;
        QString stringText;
    } cases[] = {
        {"Exec", REG_SZ, QStringLiteral("/opt/clavora/Clavora"), QStringLiteral("/opt/clavora/Clavora")},
        {"path", REG_EXPAND_SZ, QStringLiteral("$HOME/x"), QStringLiteral("$HOME/x")},
        {"Raw", REG_BINARY, QString::fromLatin1("\x01\xe4z"), QString()},
        {"NoBytes", REG_BINARY, QString(), QString()},
        {"Count", REG_DWORD, QString(), QString()},
        {"Multi", 7, QString(), QString()},
        {"Missing", REG_NONE, QString(), QString()},
    };
    // "path" finds the value stored as "Path", so names match without regard to case.
    for (const Case& c : cases) {
        // Starting from "old" shows that the output is emptied even when there is no text to
        // return, as for "Missing".
        QString v = QStringLiteral("old");
        EXPECT_EQ(readRegValue(false, QString::fromLatin1(c.name), v), c.type) << c.name;
        EXPECT_EQ(v, c.valueText) << c.name;
        v = QStringLiteral("old");
        readRegString(v, false, QString::fromLatin1(c.name));
        EXPECT_EQ(v, c.stringText) << c.name;
    }
    // The machine hive has no product key.
    QString v;
    EXPECT_EQ(readRegValue(true, QStringLiteral("Exec"), v), REG_NONE);
    // Without a product key nothing is read.
    PgmSet().RegistryKey.clear();
    EXPECT_EQ(readRegValue(false, QStringLiteral("Exec"), v), REG_NONE);
    EXPECT_TRUE(v.isEmpty());
}

TEST_F(RegistryUnitTest, WriteRegStringAnswersWhetherTheValueWasWritten) {
    EXPECT_TRUE(writeRegString(false, QStringLiteral("LastSubscriber"), QStringLiteral("Müller & Söhne")));
    EXPECT_EQ(readRegString(false, QStringLiteral("lastsubscriber")), QStringLiteral("Müller & Söhne"));

    // The machine hive is read-only for this process.
    EXPECT_FALSE(writeRegString(true, QStringLiteral("Ver"), QStringLiteral("2025-09")));
    EXPECT_FALSE(QFile::exists(path("machine.ini")));

    // A hive file that cannot be written (its folder is a regular file).
    ASSERT_TRUE(test::writeAll(path("plain"), "x"));
    {
        ScopedRegistryFiles broken(
            RegistryFiles{path("plain") + QStringLiteral("/user.ini"), QString(), false});
        EXPECT_FALSE(writeRegString(false, QStringLiteral("Ver"), QStringLiteral("2025-09")));
    }

    // Without a product key nothing is written.
    PgmSet().RegistryKey.clear();
    // Read after the key is cleared and before the call, so equal bytes prove that the refused
    // write changed nothing.
    const QByteArray before = test::readAll(path("user.ini"));
    EXPECT_FALSE(writeRegString(false, QStringLiteral("Ver"), QStringLiteral("2025-09")));
    EXPECT_EQ(test::readAll(path("user.ini")), before);
}

} // namespace
