// The setup builder: one installer file from the program folder, the copy gone only once the
// file stands.
#include "admin/InstallFixture.h"

#include "foundation/CacheUnit.h"

namespace clavora::test {
namespace {

class SetupBuilderTest : public InstallFixture {};

// Fetches one file's content from a section of the installer. An absent name has to leave the
// content empty while findSectionFileEntry still returns true, because the tests ask for such
// names and expect an empty array without a failure here.
QByteArray entry(TFileSections& s, const QByteArray& section, const QString& name) {
    QByteArray data, content;
    EXPECT_TRUE(s.readSection(section, true, data)) << section.constData();
    EXPECT_TRUE(findSectionFileEntry(data, name, content));
    return content;
}

TEST_F(SetupBuilderTest, TheInstallerFileCarriesTheProgramAndEverySystemFile) {
    // The program goes in under its installed name, whatever the running file is called.
    const QString renamed = exeFolder + "clavora-release";
    // The setup copy's name is derived from the program's path, so both files are renamed as a
    // pair. programFile changes only afterwards, since the second rename still needs the old path.
    ASSERT_TRUE(QFile::rename(programFile, renamed));
    ASSERT_TRUE(QFile::rename(setupCopyName(programFile), setupCopyName(renamed)));
    programFile = renamed;
    // An older installer file is replaced.
    ASSERT_TRUE(writeAll(desktop + setupFileName(), "old installer"));
    const QString target = buildSetup();
    ASSERT_EQ(target, desktop + setupFileName());
    EXPECT_FALSE(QFileInfo::exists(setupCopyName(programFile)));
    EXPECT_TRUE(QFileInfo(target).permissions() & QFile::ExeOwner);
    ASSERT_EQ(shown.shown.size(), 1);
    EXPECT_TRUE(shown.shown[0].startsWith(QStringLiteral("Setup erzeugt!"))) << shown.shown[0].toStdString();

    const QByteArray bytes = readAll(target);
    // The running program's bytes come first in the installer, and the sections are read from the
    // same file.
    EXPECT_TRUE(bytes.startsWith(readAll(programFile)));
    TFileSections s(target);
    QByteArray version;
    ASSERT_TRUE(s.readSection(kSectionPgmVersion, false, version));
    EXPECT_EQ(version, "2025-09");
    EXPECT_EQ(entry(s, kSectionPgmFiles, QStringLiteral("clavora")), readAll(programFile));
    // The program must not be listed a second time under the name of the running file.
    EXPECT_TRUE(entry(s, kSectionPgmFiles, QStringLiteral("clavora-release")).isEmpty());
    EXPECT_EQ(entry(s, kSectionPgmFiles, QStringLiteral("ReadMe.txt")), "Read me first.\r\n");
    EXPECT_EQ(entry(s, kSectionMiscSysFiles, QStringLiteral("System/Fields.csv")), readAll(exeFolder + "System/Fields.csv"));
    EXPECT_EQ(entry(s, kSectionMiscSysFiles, QStringLiteral("System/Languages/Clavora.lng")),
              readAll(exeFolder + "System/Languages/Clavora.lng"));
    // The language folders' files lie only in subfolders, and still come in.
    EXPECT_EQ(entry(s, kSectionLngFilesDE, QStringLiteral("System/Languages/de/Templates/IssueKey.html")),
              readAll(exeFolder + "System/Languages/de/Templates/IssueKey.html"));
    EXPECT_EQ(entry(s, kSectionLngFilesEN, QStringLiteral("System/Languages/en/Templates/IssueKey.html")),
              readAll(exeFolder + "System/Languages/en/Templates/IssueKey.html"));
    // German files stay out of the English list.
    EXPECT_TRUE(entry(s, kSectionLngFilesEN, QStringLiteral("System/Languages/de/Templates/IssueKey.html")).isEmpty());
}

// Each case takes away one thing the build needs, then checks the exact message, the copy and that
// no installer file is left on the desktop. The copy is gone in the first case only because
// arrange removed it.
TEST_F(SetupBuilderTest, AFailedBuildKeepsTheCopyAndSaysWhy) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::function<QString()> message;
        bool copyStays;
    };
    // The lambdas capture by reference and read programFile, exeFolder and desktop when called, so
    // they see the values that hold after prepare() has run for their case.
    const Case cases[] = {
        {"no copy of the program", [&] { QFile::remove(setupCopyName(programFile)); },
         [&] { return QStringLiteral("File not found:\r") + setupCopyName(programFile); }, false},
        {"no German language folder", [&] { QDir(exeFolder + "System/Languages/de").removeRecursively(); },
         [] { return QStringLiteral("Err"); }, true},
        {"no folder to write to", [&] { QDir(desktop).removeRecursively(); },
         [&] { return QStringLiteral("Err #04\r") + desktop + setupFileName(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder per case, named after it, keeps the removals of one case out of the next.
        prepare(dir.filePath(QString::fromLatin1(c.what)));
        shown.shown.clear();
        c.arrange();
        const QString copy = setupCopyName(programFile);
        EXPECT_FALSE(makeSetupFile(sources()));
        // Comparing the whole list also shows that exactly one message came up.
        EXPECT_EQ(shown.shown, QStringList{c.message()});
        EXPECT_EQ(QFileInfo::exists(copy), c.copyStays);
        EXPECT_FALSE(QFileInfo::exists(desktop + setupFileName()));
    }
}

TEST_F(SetupBuilderTest, AnInstallerFileBuildsNothing) {
    // This first build uses up the copy, so a new one is put in place below. Without it the
    // refusal could just as well come from the missing copy.
    const QString target = buildSetup();
    // The installer file as the running program: it carries sections already.
    ASSERT_TRUE(QFile::copy(programFile, setupCopyName(programFile)));
    // Drops the success message of the first build, so that the check for silence covers the
    // second call alone.
    shown.shown.clear();
    TSetupSources s = sources();
    s.ProgramFile = target;
    EXPECT_FALSE(makeSetupFile(s));
    EXPECT_TRUE(shown.shown.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(setupCopyName(programFile)));
}

} // namespace
} // namespace clavora::test
