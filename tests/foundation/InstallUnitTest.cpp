/*
 * Tests how a system file is looked up and how a section of the program file is extracted to disk.
 * Each test builds its files inside the sandbox folder: loose copies under exe/ and pgm/, and a
 * small program file with sections appended to it. The lookup depends on process-wide state that
 * the fixture sets and puts back, so a test that needs sections must point the TFileSections
 * instance at its program file before it calls loadSystemFile.
 */
#include "foundation/InstallUnit.h"

#include "foundation/CacheUnit.h"
#include "foundation/CommandStrUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/ListUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "foundation/SelfLoadSectionsUnit.h"
#include "support/PlatformSandbox.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace clavora {
namespace {

class InstallUnitTest : public ::testing::Test, protected test::PlatformSandbox {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        setSectionSearchStart(0);
        // No test creates a file "none", so there are no sections until a test resets the instance
        // itself.
        TFileSections::resetInstance(dir.filePath("none"));
        PgmSet().ExeFolder = dir.filePath("exe") + u'/';
        PgmSet().PgmFolder = dir.filePath("pgm") + u'/';
    }
    void TearDown() override {
        resetSectionSearchStart();
        TFileSections::resetInstance();
    }
    // The ASSERT returns only from this helper, so after a failed write the calling test carries
    // on.
    void writeFile(const QString& relative, const QByteArray& bytes) {
        const QString full = dir.filePath(relative);
        QDir().mkpath(QFileInfo(full).path());
        ASSERT_EQ(WriteStringToFile(full, bytes), rOk);
    }
    // A program file whose "MiscSysFiles" section carries the entries (name, bytes), and a
    // raw section "Blob".
    QString programWith(const QList<QPair<QString, QByteArray>>& entries) {
        TCommandStr list;
        for (const auto& [name, bytes] : entries) {
            // ASSERT macros need a void function; this helper returns the path and can only use
            // EXPECT.
            EXPECT_TRUE(list.addCommand(1, kFileListNameCommand, 0, name.toUtf8()));
            EXPECT_TRUE(list.addCommand(1, kFileListContentCommand, 0, bytes));
        }
        TGrowingMem sections;
        EXPECT_TRUE(appendBeginningSection(&sections));
        EXPECT_TRUE(appendFileSection(kSectionMiscSysFiles, list.bytes(), true, &sections));
        EXPECT_TRUE(appendFileSection("Blob", "blob bytes", true, &sections));
        const QString pgm = dir.filePath("program");
        // The image has to be on disk first, because the sections are appended to the existing
        // file.
        writeFile("program", "PROGRAM IMAGE");
        EXPECT_EQ(appendSectionsToFile(pgm, sections), rOk);
        return pgm;
    }
    ScopedPgmSet m_pgmSet; // declared after the sandbox: restored first
};

TEST_F(InstallUnitTest, SectionFirstThenExeFolderThenProgramFolder) {
    writeFile("exe/System/Fields.csv", "from exe folder");
    writeFile("pgm/System/Fields.csv", "from program folder");
    writeFile("pgm/System/Only.csv", "only in program folder");
    TFileSections::resetInstance(programWith({{"System\\Fields.csv", "from section"}}));

    // The entry is found although other folders stand in front of its name, and the next call
    // shows that case does not matter either.
    EXPECT_EQ(loadSystemFile(kSectionMiscSysFiles, "C:\\Programs\\X\\System\\Fields.csv"), "from section");
    EXPECT_EQ(loadSystemFile(kSectionMiscSysFiles, "system\\fields.csv"), "from section");
    // Neither the section nor exe/ has this name, so the third place answers.
    EXPECT_EQ(loadSystemFile(kSectionMiscSysFiles, "System\\Only.csv"), "only in program folder");

    TFileSections::resetInstance(dir.filePath("no program"));
    EXPECT_EQ(loadSystemFile(kSectionMiscSysFiles, "System\\Fields.csv"), "from exe folder");
    EXPECT_TRUE(shown.requests.empty()); // a program without sections says nothing
}

TEST_F(InstallUnitTest, PathsThatLeaveTheProgramFolderGiveNothing) {
    // The file exists one level above exe/ and pgm/, so an empty result means the path was
    // refused, not that there was nothing to read.
    writeFile("secret.txt", "secret");
    for (const QString& p : {QStringLiteral("../secret.txt"), QStringLiteral("System/../../secret.txt"),
                             dir.filePath("secret.txt")})
        EXPECT_TRUE(loadSystemFile(kSectionMiscSysFiles, p).isEmpty()) << p.toStdString();
}

TEST_F(InstallUnitTest, ExtractAndSaveFile) {
    const QString pgm = programWith({});
    TFileSections sections(pgm);
    const QString target = dir.filePath("out/blob.bin");
    QDir().mkpath(dir.filePath("out"));

    TResultRec rec = extractAndSaveFile(true, &sections, nullptr, "Blob", target);
    EXPECT_TRUE(rec.ok());
    QByteArray written;
    ASSERT_EQ(ReadFileToString(written, target), rOk);
    EXPECT_EQ(written, "blob bytes");

    // Records what it is given and then reports a failure, which shows both that the section's
    // bytes reach the saver and that its result code comes back in rec.
    struct Saver : TInstallFileSaver {
        QString path;
        QByteArray bytes;
        TStandardResult saveFile(const QString& p, const QByteArray& b) override {
            path = p;
            bytes = b;
            return rFileWriteErr;
        }
    } saver;
    rec = extractAndSaveFile(true, &sections, &saver, "Blob", target);
    EXPECT_EQ(saver.bytes, "blob bytes");
    EXPECT_EQ(rec.Code, rFileWriteErr);
    EXPECT_EQ(rec.FunctionName, "extractAndSaveFile()");
    EXPECT_EQ(rec.Detail, "Blob");
    EXPECT_EQ(rec.FileName, target);

    rec = extractAndSaveFile(false, &sections, nullptr, "Missing", target);
    EXPECT_FALSE(rec.ok());
    EXPECT_EQ(rec.Detail, "Missing");
}

} // namespace
} // namespace clavora
