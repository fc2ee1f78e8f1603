/*
 * Tests the registry kept in text files, one for the user hive and one for the machine hive.
 * ScopedRegistryFiles points the Registry class at files in a temporary folder, and each test
 * opens a key, writes or reads values and often looks at the file itself. Separate Registry
 * objects are used to show that values really pass through the file. The later tests cover damaged
 * lines, files that are too large and writes that fail.
 */
#include "platform/Registry.h"
#include "support/FileSizeLimit.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace clavora::platform;
using clavora::test::readAll;
using clavora::test::writeAll;

namespace {

const QString kKey = QStringLiteral("\\Software\\TARVO\\Clavora");

// Gives each test its own empty temporary folder. A test has to create a ScopedRegistryFiles from
// files() before it opens a key, as that is what directs the hives to this folder.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }
    // The folders in this path do not exist at first, so a test that writes the file directly has
    // to make them, while Registry makes them itself.
    QString userFile() const { return tmp.path() + QStringLiteral("/home/Tarvo/Clavora/registry-user.ini"); }
    QString machineFile() const {
        return tmp.path() + QStringLiteral("/etc/Tarvo/Clavora/registry-machine.ini");
    }
    RegistryFiles files(bool machineWritable) const {
        return RegistryFiles{userFile(), machineFile(), machineWritable};
    }

    QTemporaryDir tmp;
};

TEST_F(RegistryTest, ValuesOfEveryTypeSurviveTheFile) {
    ScopedRegistryFiles guard(files(false));
    // Holds what could break a format of quoted lines: a quote, a backslash, line breaks, a tab, a
    // control character and letters beyond ASCII.
    const QString awkward = QStringLiteral("a\"b\\c\r\nd\te\x01f ÄÖü €");
    {
        Registry reg;
        ASSERT_TRUE(reg.openKey(kKey, true));
        EXPECT_TRUE(reg.writeString(QStringLiteral("ini"), awkward));
        // The top bit is set, so a number that passed through a signed type on the way would show
        // here.
        EXPECT_TRUE(reg.writeInteger(QStringLiteral("Count"), 0xDEADBEEFu));
        // The length is given because the data starts with a zero byte, at which a plain literal
        // would end.
        EXPECT_TRUE(reg.writeBinary(QStringLiteral("Blob"), QByteArray("\x00\xff\x10", 3)));
        // Type 7 has no writer of its own here; its number and its raw bytes, zeros included, must
        // both come back.
        EXPECT_TRUE(
            reg.writeValue(QStringLiteral("Multi"), RegistryValue::binary(QByteArray("A\0B\0", 4), 7)));
        EXPECT_TRUE(reg.writeValue(QStringLiteral("Exp"),
                                   RegistryValue{regExpandString, QStringLiteral("%HOME%"), 0, {}}));
        EXPECT_TRUE(reg.writeString(QStringLiteral("Empty"), QString()));
    }
    // A fresh object reads the file; key path and names match in any case, with or without
    // the leading delimiter.
    Registry reg;
    ASSERT_TRUE(reg.openKeyReadOnly(QStringLiteral("software\\tarvo\\CLAVORA\\")));
    RegistryValue v;
    ASSERT_TRUE(reg.readValue(QStringLiteral("INI"), v));
    EXPECT_EQ(v.type, regString);
    EXPECT_EQ(v.text, awkward);
    ASSERT_TRUE(reg.readValue(QStringLiteral("count"), v));
    EXPECT_EQ(v.type, regInteger);
    EXPECT_EQ(v.number, 0xDEADBEEFu);
    ASSERT_TRUE(reg.readValue(QStringLiteral("Blob"), v));
    EXPECT_EQ(v.type, regBinary);
    EXPECT_EQ(v.bytes, QByteArray("\x00\xff\x10", 3));
    ASSERT_TRUE(reg.readValue(QStringLiteral("Multi"), v));
    EXPECT_EQ(v.type, 7);
    EXPECT_EQ(v.bytes, QByteArray("A\0B\0", 4));
    ASSERT_TRUE(reg.readValue(QStringLiteral("Exp"), v));
    EXPECT_EQ(v.type, regExpandString);
    EXPECT_EQ(v.text, QStringLiteral("%HOME%"));
    ASSERT_TRUE(reg.readValue(QStringLiteral("Empty"), v));
    EXPECT_EQ(v.type, regString);
    EXPECT_TRUE(v.text.isEmpty());
    EXPECT_FALSE(reg.readValue(QStringLiteral("Missing"), v));
    // v still held the string type from the read before, so a failed read has to reset it.
    EXPECT_EQ(v.type, regNone);
    // Overwriting keeps one value; deleting removes it.
    ASSERT_TRUE(reg.openKey(kKey, false));
    EXPECT_TRUE(reg.writeString(QStringLiteral("COUNT"), QStringLiteral("x")));
    ASSERT_TRUE(reg.readValue(QStringLiteral("Count"), v));
    EXPECT_EQ(v.type, regString);
    // Either spelling of the name may stay in the file, so both are counted; a sum of 2 would mean
    // the overwrite had added a second line.
    EXPECT_EQ(readAll(userFile()).count("\"Count\"") + readAll(userFile()).count("\"COUNT\""), 1);
    EXPECT_TRUE(reg.deleteValue(QStringLiteral("count")));
    EXPECT_FALSE(reg.valueExists(QStringLiteral("Count")));
    EXPECT_FALSE(reg.deleteValue(QStringLiteral("count")));
}

TEST_F(RegistryTest, MissingKeysAndReadOnlyMachineHive) {
    ScopedRegistryFiles guard(files(false));
    Registry user;
    EXPECT_FALSE(user.openKeyReadOnly(kKey)); // no file yet
    EXPECT_FALSE(user.openKey(kKey, false));  // missing and not to be created
    // Failed opens must not leave an empty file behind.
    EXPECT_FALSE(QFile::exists(userFile()));

    Registry machine(RegistryHive::LocalMachine);
    EXPECT_FALSE(machine.hiveWritable());
    EXPECT_FALSE(machine.openKey(kKey, true));
    EXPECT_FALSE(machine.writeString(QStringLiteral("Exec"), QStringLiteral("/x")));
    EXPECT_FALSE(QFile::exists(machineFile()));
    {
        // The inner guard makes the machine hive writable for this block only; after it the outer,
        // read-only setting applies again.
        ScopedRegistryFiles root(files(true));
        Registry m(RegistryHive::LocalMachine);
        ASSERT_TRUE(m.openKey(kKey, true));
        EXPECT_TRUE(m.writeString(QStringLiteral("Exec"), QStringLiteral("/opt/c/Clavora")));
    }
    // Readable by everyone, still not writable.
    ASSERT_TRUE(machine.openKeyReadOnly(kKey));
    RegistryValue v;
    ASSERT_TRUE(machine.readValue(QStringLiteral("Exec"), v));
    EXPECT_EQ(v.text, QStringLiteral("/opt/c/Clavora"));
    EXPECT_FALSE(machine.openKey(kKey, false));
    // The two hives are apart.
    EXPECT_FALSE(user.openKeyReadOnly(kKey));
}

TEST_F(RegistryTest, BadLinesAreSkippedAndOtherKeysKept) {
    ScopedRegistryFiles guard(files(false));
    ASSERT_TRUE(QDir().mkpath(tmp.path() + QStringLiteral("/home/Tarvo/Clavora")));
    // Each bad line fails in its own way: a value before any key, a string without its end, nine
    // hex digits where 32 bits hold eight, a byte that is not hex, a hex form with type 1, and an
    // unknown escape. Line ends are mixed on purpose, and Good comes last to show that reading
    // went on past all of them.
    ASSERT_TRUE(writeAll(userFile(), "\"Orphan\"=sz:\"x\"\n"
                                     "[Software\\Other]\r\n"
                                     "\"Keep\"=dword:2a\r\n"
                                     "[Software\\TARVO\\Clavora]\n"
                                     "\"Bad1\"=sz:\"unterminated\n"
                                     "\"Bad2\"=dword:123456789\n"
                                     "\"Bad3\"=hex:1,zz\n"
                                     "\"Bad4\"=hex(1):41,00\n"
                                     "\"Bad5\"=sz:\"\\q\"\n"
                                     "garbage\n"
                                     "\"Good\"=sz:\"yes\"\n"));
    Registry reg;
    ASSERT_TRUE(reg.openKey(kKey, false));
    RegistryValue v;
    for (const char* bad : {"Orphan", "Bad1", "Bad2", "Bad3", "Bad4", "Bad5"})
        EXPECT_FALSE(reg.readValue(QString::fromLatin1(bad), v)) << bad;
    ASSERT_TRUE(reg.readValue(QStringLiteral("Good"), v));
    EXPECT_EQ(v.text, QStringLiteral("yes"));
    // Writing one value saves the file anew, so the check of the other key shows that its content
    // is carried over; dword:2a is 42.
    ASSERT_TRUE(reg.writeString(QStringLiteral("New"), QStringLiteral("1")));
    Registry other;
    ASSERT_TRUE(other.openKeyReadOnly(QStringLiteral("Software\\Other")));
    ASSERT_TRUE(other.readValue(QStringLiteral("Keep"), v));
    EXPECT_EQ(v.number, 42u);
}

TEST_F(RegistryTest, FailingWritesAnswerFalseAndKeepTheFile) {
    // A hive below a regular file cannot be made.
    const QString blocker = tmp.path() + QStringLiteral("/plain");
    ASSERT_TRUE(writeAll(blocker, "x"));
    {
        // The folder of this hive would be the regular file made above, so neither the folder nor
        // the file can be created.
        ScopedRegistryFiles guard(
            RegistryFiles{blocker + QStringLiteral("/registry-user.ini"), QString(), false});
        Registry reg;
        EXPECT_FALSE(reg.openKey(kKey, true));
        EXPECT_FALSE(reg.writeString(QStringLiteral("x"), QStringLiteral("y")));
    }
    // A file too large to read is neither read nor written over.
    ScopedRegistryFiles guard(files(false));
    ASSERT_TRUE(QDir().mkpath(tmp.path() + QStringLiteral("/home/Tarvo/Clavora")));
    QByteArray big = "[Software\\TARVO\\Clavora]\n";
    // The filler alone reaches the limit, and the 25 bytes of the key line put the file over it.
    big += QByteArray(kMaxRegistryFileBytes, ';');
    ASSERT_TRUE(writeAll(userFile(), big));
    Registry reg;
    EXPECT_FALSE(reg.openKeyReadOnly(kKey));
    // Asking to create the key must fail too; taking the unread file for an empty one would lose
    // its content at the next write.
    EXPECT_FALSE(reg.openKey(kKey, true));
    EXPECT_EQ(QFileInfo(userFile()).size(), big.size());
}

} // namespace

TEST_F(RegistryTest, SubKeysAreListedOnceInFileOrder) {
    ScopedRegistryFiles guard(files(false));
    Registry reg;
    // The first key makes Suite 2 known although only its child is opened. The third is the same
    // key in another case and adds nothing, so the first spelling stays. VendorOther only shares
    // the start of the name, and Vendor itself is not its own child.
    for (const char* key : {"SOFTWARE\\Vendor\\Suite 2\\Options", "SOFTWARE\\Vendor\\Office 3", "SOFTWARE\\Vendor\\suite 2",
                            "SOFTWARE\\VendorOther\\X", "SOFTWARE\\Vendor"}) {
        ASSERT_TRUE(reg.openKey(QString::fromLatin1(key), true));
        ASSERT_TRUE(reg.writeString(QStringLiteral("Path"), QStringLiteral("/x")));
    }
    EXPECT_EQ(reg.subKeyNames(QStringLiteral("\\software\\vendor\\")),
              (QStringList{QStringLiteral("Suite 2"), QStringLiteral("Office 3")}))
        << "a deeper key names its parent; a sibling with the same start is not below";
    EXPECT_EQ(reg.subKeyNames(QStringLiteral("SOFTWARE\\Vendor\\Suite 2")), QStringList{QStringLiteral("Options")});
    EXPECT_TRUE(reg.subKeyNames(QStringLiteral("SOFTWARE\\Missing")).isEmpty());
}

namespace {

// A registry file whose write fails midway (the disk fills) keeps its old content and the write
// is reported as failed; a buffered save file would have put the short file in place.
TEST_F(RegistryTest, AWriteThatFailsMidwayKeepsTheOldFileAndSaysSo) {
    ScopedRegistryFiles guard(files(false));
    {
        Registry reg;
        ASSERT_TRUE(reg.openKey(kKey, true));
        ASSERT_TRUE(reg.writeString(QStringLiteral("Kept"), QStringLiteral("yes")));
    }
    const QByteArray before = readAll(userFile());
    ASSERT_FALSE(before.isEmpty());
    bool written = true;
    {
        Registry reg;
        ASSERT_TRUE(reg.openKey(kKey, true));
        // Leaves room for 100 bytes more than the old file, while the new value alone has 3000
        // characters, so the write cannot finish. The limit is set after openKey, so only the
        // write meets it.
        clavora::test::ScopedFileSizeLimit limit(before.size() + 100);
        ASSERT_TRUE(limit.ok());
        written = reg.writeString(QStringLiteral("Big"), QString(3000, QLatin1Char('x')));
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(readAll(userFile()), before);
}

} // namespace
