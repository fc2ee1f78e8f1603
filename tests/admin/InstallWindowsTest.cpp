// The install dialog and the data-folder check: the folder rules, the refusals that keep the
// dialog open, a direct install through the dialog, and the write test that removes only what
// it made.
#include "admin/DataFoldersFrameUnit.h"
#include "admin/InstallFixture.h"
#include "admin/InstallFormUnit.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include <unistd.h>

namespace clavora::test {
namespace {

TEST(InstallFolderRules, ChosenAndTypedFolders) {
    const std::pair<QString, QString> chosen[] = {
        {"/srv/Tools", "/srv/Tools/Clavora/"},
        {"/srv/Tools/", "/srv/Tools/Clavora/"},
        {"/opt/Clavora", "/opt/Clavora/"},
        {"/opt/Clavora-old", "/opt/Clavora-old/"},
    };
    for (const auto& [in, out] : chosen) EXPECT_EQ(chosenInstallFolder(in, "Clavora"), out) << in.toStdString();

    const std::pair<QString, std::optional<QString>> typed[] = {
        {"  /opt/Tarvo/Clavora  ", "/opt/Tarvo/Clavora/"},
        {"/opt/Tarvo//Clavora/", "/opt/Tarvo/Clavora/"},
        {"relative/Clavora", std::nullopt},
        {"\\opt\\Clavora", std::nullopt},
        {"/opt/Cla\nvora", std::nullopt},
        {"/", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [in, out] : typed) EXPECT_EQ(installFolderFromInput(in), out) << in.toStdString();
}

class InstallFormTest : public InstallFixture {
protected:
    std::unique_ptr<TInstallForm> openForm(const QString& setup) {
        sections = std::make_unique<TFileSections>(setup);
        auto form = std::make_unique<TInstallForm>(options, nullptr, sections.get(), places);
        form->prepare(QString());
        form->StartPgmCheck->setChecked(false);
        return form;
    }
};

TEST_F(InstallFormTest, RefusalsKeepTheDialogOpenAndASoundFolderInstalls) {
    auto form = openForm(buildSetup());
    form->show();
    // Without rights for all users the user's own folder is offered first.
    EXPECT_EQ(form->PathEd->text(), ::geteuid() == 0 ? systemInstallPrefix() : userInstallPrefix());
    QTest::mouseClick(form->UserProfileBtn, Qt::LeftButton);
    EXPECT_EQ(form->PathEd->text(), userInstallPrefix());
    EXPECT_TRUE(form->ThisUserRadio->isChecked());
    QTest::mouseClick(form->ProgramFilesBtn, Qt::LeftButton);
    EXPECT_EQ(form->PathEd->text(), systemInstallPrefix());
    EXPECT_TRUE(form->AllUsersRadio->isChecked());

    shown.shown.clear();
    form->PathEd->setText("relative/folder");
    QTest::mouseClick(form->OkBtn, Qt::LeftButton);
    ASSERT_EQ(shown.shown.size(), 1);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(QFileInfo::exists("relative"));

    ASSERT_TRUE(QDir().mkpath(prefix));
    ASSERT_TRUE(writeAll(prefix + "Data.ada", "database"));
    form->PathEd->setText(prefix);
    QTest::mouseClick(form->OkBtn, Qt::LeftButton);
    EXPECT_EQ(shown.shown.size(), 2);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(QFileInfo::exists(prefix + "clavora"));

    QFile::remove(prefix + "Data.ada");
    form->ThisUserRadio->setChecked(true);
    form->IconCheck->setChecked(false);
    QTest::mouseClick(form->OkBtn, Qt::LeftButton);
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(form->order().DestPath, prefix);
    EXPECT_EQ(form->order().DesktopIcon, 0);
    EXPECT_EQ(form->order().AllUsers, 0);
    EXPECT_TRUE(QFileInfo::exists(prefix + "clavora"));
    EXPECT_TRUE(QFileInfo::exists(places.UserApplications + kMenuEntryFileName));
    EXPECT_FALSE(QFileInfo::exists(desktop + kDesktopIconFileName));
    // Without a start of the installed program, the dialog says that it is done.
    ASSERT_EQ(shown.shown.size(), 3);
    EXPECT_TRUE(shown.shown[2].contains(GetLngTextCr(74)));
}

TEST_F(InstallFormTest, AFailedInstallSaysWhyAndAdvisesAdministratorRights) {
    // A folder that cannot be made (a file stands in the way), as a folder without rights.
    const QString blocker = dir.filePath("blocker");
    ASSERT_TRUE(writeAll(blocker, "file"));
    auto form = openForm(buildSetup());
    form->show();
    shown.shown.clear();
    form->PathEd->setText(blocker + "/Clavora/");
    QTest::mouseClick(form->OkBtn, Qt::LeftButton);
    ASSERT_EQ(shown.shown.size(), 1);
    EXPECT_TRUE(shown.shown[0].contains(runWithAdminRightsText()));
    EXPECT_TRUE(form->isVisible());
    EXPECT_NE(form->result(), QDialog::Accepted);
}

// The menu entry of all users goes to a system folder: offered only where it can be written, and
// a menu entry or icon that could not be written is told, though the install itself succeeded.
TEST_F(InstallFormTest, ForAllUsersOnlyWhereWritableAndEveryFailedWriteIsTold) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes everywhere";
    const QString system = dir.filePath("system");
    ASSERT_TRUE(QDir().mkpath(system));
    ASSERT_TRUE(QFile::setPermissions(system, QFile::ReadOwner | QFile::ExeOwner));
    {
        auto form = openForm(buildSetup());
        form->show();
        EXPECT_FALSE(form->AllUsersRadio->isEnabled());
        EXPECT_TRUE(form->ThisUserRadio->isChecked());
        QTest::mouseClick(form->ProgramFilesBtn, Qt::LeftButton);
        EXPECT_TRUE(form->ThisUserRadio->isChecked()) << "not offered for the folder of all users either";

        // A desktop that cannot be written: installed, and the icon that is missing is named.
        ASSERT_TRUE(QFile::setPermissions(desktop, QFile::ReadOwner | QFile::ExeOwner));
        form->PathEd->setText(prefix);
        shown.shown.clear();
        QTest::mouseClick(form->OkBtn, Qt::LeftButton);
        EXPECT_EQ(form->result(), QDialog::Accepted);
        ASSERT_GE(shown.shown.size(), 1);
        EXPECT_TRUE(shown.shown[0].contains(desktop + kDesktopIconFileName))
            << shown.shown.join(u'|').toStdString();
        EXPECT_EQ(options.FailedWrites, QStringList{desktop + kDesktopIconFileName});
        QFile::setPermissions(desktop, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // An order for all users that arrives anyway (a command string) reports the menu entry.
    TInstallOrderRec all = order();
    all.AllUsers = 1;
    ASSERT_TRUE(install(buildSetup(), all).ok());
    EXPECT_TRUE(options.FailedWrites.contains(places.SystemApplications + kMenuEntryFileName))
        << options.FailedWrites.join(u'|').toStdString();
    EXPECT_FALSE(options.FailedWrites.contains(desktop + kDesktopIconFileName));
    QFile::setPermissions(system, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(folderWritableOrCreatable(places.SystemApplications));
}

// ---------------------------------------------------------------------------------------------

class DataFolderCheckTest : public ::testing::Test, public PlatformSandbox {};

TEST_F(DataFolderCheckTest, TheWriteTestRemovesOnlyWhatItMade) {
    const QString place = dir.filePath("place");
    ASSERT_TRUE(QDir().mkpath(place));
    // Twice: no "test" folder stays behind.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(testDataFolderByWriting(place), rOk);
        EXPECT_TRUE(QDir(place).isEmpty());
    }
    // A "test" folder that was there stays, with what it holds.
    ASSERT_TRUE(QDir().mkpath(place + "/test"));
    ASSERT_TRUE(writeAll(place + "/test/notes.txt", "mine"));
    EXPECT_EQ(testDataFolderByWriting(place + "/"), rOk);
    EXPECT_EQ(QDir(place + "/test").entryList(QDir::Files), QStringList{"notes.txt"});
    // A missing place is not made.
    EXPECT_EQ(testDataFolderByWriting(dir.filePath("missing/deeper")), rCannotCreateFolder);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("missing")));
    // A place where a file named "test" stands: the failing step is told, the file stays.
    const QString blocked = dir.filePath("blocked");
    ASSERT_TRUE(QDir().mkpath(blocked));
    ASSERT_TRUE(writeAll(blocked + "/test", "a file"));
    EXPECT_EQ(testDataFolderByWriting(blocked), rFolderNotFound);
    EXPECT_EQ(readAll(blocked + "/test"), "a file");
    EXPECT_EQ(testDataFolderByWriting(kFolderNotFound), rParametersErr);
}

TEST_F(DataFolderCheckTest, TheWindowListsThePlacesAndTestsTheChosenRow) {
    const QString exe = dir.filePath("exe") + "/";
    ASSERT_TRUE(QDir().mkpath(exe));
    std::vector<TDataFolderRow> rows = dataFolderRows(exe);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[2].Path, QStringLiteral("/var/lib"));
    EXPECT_EQ(rows[3].Path, kFolderNotFound);
    ASSERT_TRUE(QDir().mkpath(exe + "Data"));
    rows = dataFolderRows(exe);
    EXPECT_EQ(rows[3].Path, exe + "Data");

    ScopedPgmSet keep;
    PgmSet().ExeFolder = exe;
    TDataFoldersFrame frame;
    frame.fillGrid();
    ASSERT_EQ(frame.Grid->rowCount(), 5);
    EXPECT_EQ(frame.Grid->item(3, 0)->text(), QStringLiteral("./Data"));
    frame.Grid->selectRow(3);
    frame.WriteBtnClick();
    EXPECT_EQ(frame.Grid->item(3, 2)->text(), StandardResultText(rOk));
    EXPECT_TRUE(QDir(exe + "Data").isEmpty());
}

} // namespace
} // namespace clavora::test
