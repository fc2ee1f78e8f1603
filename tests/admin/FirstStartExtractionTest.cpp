// The first start of a program that carries its system files: they are extracted into the
// folder given (the program folder, or the user's own folder when that cannot be written),
// which then becomes the program folder; an extraction that fails changes nothing.
#include "admin/InstallFixture.h"

#include "foundation/ProcessUtilsUnit.h"

namespace clavora::test {
namespace {

class FirstStartExtraction : public InstallFixture {
protected:
    void TearDown() override {
        PgmSet().PgmFolder = savedFolder;
        InstallFixture::TearDown();
    }
    QString savedFolder = PgmSet().PgmFolder;
};

TEST_F(FirstStartExtraction, TheSystemFilesGoIntoTheFolderWhichBecomesTheProgramFolder) {
    const QString setup = setupWith(fileListSection({{"clavora", "program"}}),
                                    fileListSection({{"System/Fields.csv", "fields"}}));
    TFileSections carried(setup);
    const QString target = dir.filePath(QStringLiteral("user/Tarvo/Clavora"));
    const TResultRec rec = installCvTEMP(target, &carried);
    ASSERT_TRUE(rec.ok()) << ResultRecText(rec).toStdString();
    EXPECT_EQ(readAll(target + QStringLiteral("/System/Fields.csv")), QByteArray("fields"));
    EXPECT_EQ(readAll(target + QStringLiteral("/System/Languages/en/a.html")), QByteArray("en"));
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/clavora"))) << "no program files";
    EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/Clavora.ini")));
    EXPECT_EQ(PgmSet().PgmFolder, target + u'/');

    // An ini the user has is kept on the next start.
    ASSERT_TRUE(writeAll(target + QStringLiteral("/Clavora.ini"), "Lng=EN\r\n"));
    ASSERT_TRUE(installCvTEMP(target, &carried).ok());
    EXPECT_EQ(readAll(target + QStringLiteral("/Clavora.ini")), QByteArray("Lng=EN\r\n"));
}

TEST_F(FirstStartExtraction, AFailedExtractionLeavesTheProgramFolderAsItWas) {
    const QString before = PgmSet().PgmFolder;
    // A bad name in the section: refused before anything is written.
    const QString setup =
        setupWith(fileListSection({{"clavora", "program"}}),
                  fileListSection({{"System/Fields.csv", "ok"}, {"../escaped.txt", "evil"}}));
    TFileSections carried(setup);
    const QString target = dir.filePath(QStringLiteral("user/Tarvo/Clavora"));
    TResultRec rec = installCvTEMP(target, &carried);
    EXPECT_GE(rec.Code, rErr);
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/System/Fields.csv")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("user/Tarvo/escaped.txt"))));
    EXPECT_EQ(PgmSet().PgmFolder, before);
    // A folder that cannot be made.
    ASSERT_TRUE(writeAll(dir.filePath(QStringLiteral("blocked")), "a file"));
    rec = installCvTEMP(dir.filePath(QStringLiteral("blocked/sub")), &carried);
    EXPECT_GE(rec.Code, rErr);
    EXPECT_EQ(PgmSet().PgmFolder, before);
    EXPECT_GE(installCvTEMP(QString(), &carried).Code, rErr);
}

} // namespace
} // namespace clavora::test
