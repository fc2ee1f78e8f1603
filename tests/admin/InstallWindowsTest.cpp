// The install dialog and the data-folder check: the folder rules, the refusals that keep the
// dialog open, a direct install through the dialog, and the write test that removes only what
// it made.
#include "admin/DataFoldersFrameUnit.h"
#include "admin/InstallFixture.h"
#include "admin/InstallFormUnit.h"
#include "admin/UninstallUnit.h"
#include "foundation/InstallUnit.h"

#include "support/TestPaths.h"
#include "support/doubles/RecordingProcessLauncher.h"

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

// A folder that needs rights the user lacks: with "Admin-Rechte bei Bedarf anfordern" the
// install goes to a copy of the program started through the desktop's rights tool, with the
// order that checks back, and the dialog closes; without the tool the user is told what to run;
// without the box the failure is shown and the dialog stays.
TEST_F(InstallFormTest, AFailedInstallAsksForAdministratorRightsOrSaysWhatToRun) {
    // A folder that cannot be made (a file stands in the way), as a folder without rights.
    const QString blocker = dir.filePath("blocker");
    ASSERT_TRUE(writeAll(blocker, "file"));
    const QString target = blocker + "/Clavora/";
    platform::RecordingProcessLauncher launcher;
    platform::ScopedProcessLauncher scopedLauncher(launcher);

    const QString setup = buildSetup();
    auto form = openForm(setup);
    form->ElevationTool = QStringLiteral("/usr/bin/pkexec");
    form->show();
    shown.shown.clear();
    form->PathEd->setText(target);
    QTest::mouseClick(form->OkBtn, Qt::LeftButton);
    EXPECT_TRUE(shown.shown.isEmpty()) << "the copy with rights reports itself";
    EXPECT_EQ(form->result(), QDialog::Accepted);
    ASSERT_EQ(launcher.requests.size(), 1u);
    const platform::LaunchRequest& asked = launcher.requests[0];
    EXPECT_EQ(asked.program, QStringLiteral("/usr/bin/pkexec"));
    EXPECT_TRUE(asked.arguments.contains(QStringLiteral("multistart")));
    EXPECT_TRUE(asked.arguments.contains(QStringLiteral("action=install.cs")));
    QString base64;
    for (const QString& a : asked.arguments)
        if (a.startsWith(QStringLiteral("install.cs="))) base64 = a.mid(11);
    TInstallOrderRec expected = form->order();
    EXPECT_TRUE(checkInstallCommandStr(base64, expected, true)) << "the order travels whole";
    const auto decoded = CommandStrToInstallOrder(QByteArray::fromBase64(base64.toLatin1()));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->DestPath, target);
    EXPECT_EQ(decoded->StartProgram, 0) << "the copy with rights starts nothing";
    EXPECT_FALSE(QFileInfo::exists(target));

    // No rights tool: the command to run is told.
    form = openForm(setup);
    form->ElevationTool.clear();
    form->show();
    shown.shown.clear();
    form->PathEd->setText(target);
    QTest::mouseClick(form->OkBtn, Qt::LeftButton);
    ASSERT_EQ(shown.shown.size(), 1);
    EXPECT_TRUE(shown.shown[0].contains(QStringLiteral("sudo"))) << shown.shown[0].toStdString();
    EXPECT_TRUE(shown.shown[0].contains(QStringLiteral("install.cs=")));
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(launcher.requests.size(), 1u);

    // Without the box: the failure, and the dialog stays for another folder.
    form = openForm(setup);
    form->AdminCheck->setChecked(false);
    form->show();
    shown.shown.clear();
    form->PathEd->setText(target);
    QTest::mouseClick(form->OkBtn, Qt::LeftButton);
    ASSERT_EQ(shown.shown.size(), 1);
    EXPECT_TRUE(shown.shown[0].contains(GetLngTextCr(75)));
    EXPECT_TRUE(form->isVisible());
    EXPECT_NE(form->result(), QDialog::Accepted);
    EXPECT_EQ(launcher.requests.size(), 1u);
}

// A desktop without a desktop folder gets no icon offered: the install reports no icon that
// could not be written.
TEST_F(InstallFormTest, WithoutADesktopFolderNoIconIsOfferedOrReportedMissing) {
    places.Desktop.clear();
    auto form = openForm(buildSetup());
    EXPECT_FALSE(form->IconCheck->isChecked());
    EXPECT_FALSE(form->IconCheck->isEnabled());
    form->show();
    shown.shown.clear();
    QTest::mouseClick(form->UserProfileBtn, Qt::LeftButton);
    QTest::mouseClick(form->OkBtn, Qt::LeftButton);
    EXPECT_EQ(form->result(), QDialog::Accepted);
    for (const QString& text : shown.shown) EXPECT_FALSE(text.contains(kDesktopIconFileName)) << text.toStdString();
}

// The dialog waits for the desktop's rights tool: a refusal (cancelled authentication, no agent
// to ask) or a failed copy with rights is told and the dialog stays, for nothing was installed;
// only a copy that installed closes it without a word (it reports itself).
TEST_F(InstallFormTest, ARefusedOrFailedInstallWithRightsIsToldAndTheDialogStays) {
    const QString blocker = dir.filePath("blocker");
    ASSERT_TRUE(writeAll(blocker, "file"));
    const QString target = blocker + "/Clavora/";
    platform::RecordingProcessLauncher launcher;
    platform::ScopedProcessLauncher scopedLauncher(launcher);
    const QString setup = buildSetup();
    const struct Case {
        int exitStatus;
        QString told; // '' : nothing, the dialog closes
    } cases[] = {
        {0, QString()},
        {126, elevationRefusedText()},
        {127, elevationRefusedText()},
        {1, elevatedInstallFailedText(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exitStatus);
        launcher.exitStatus = c.exitStatus;
        auto form = openForm(setup);
        form->ElevationTool = QStringLiteral("/usr/bin/pkexec");
        form->show();
        shown.shown.clear();
        form->PathEd->setText(target);
        QTest::mouseClick(form->OkBtn, Qt::LeftButton);
        if (c.told.isEmpty()) {
            EXPECT_TRUE(shown.shown.isEmpty()) << shown.shown.join(u'|').toStdString();
            EXPECT_EQ(form->result(), QDialog::Accepted);
            continue;
        }
        ASSERT_EQ(shown.shown.size(), 1);
        EXPECT_TRUE(shown.shown[0].startsWith(c.told)) << shown.shown[0].toStdString();
        EXPECT_TRUE(form->isVisible()) << "the dialog stays for another try";
        EXPECT_NE(form->result(), QDialog::Accepted);
    }
    EXPECT_EQ(launcher.requests.size(), 4u);
}

// The copy with rights runs with the administrator's home: it writes no entry of one user. The
// menu entry of this user and the desktop icon come from the user's own process once the copy
// installed; a menu entry of all users stays with the copy. While the rights tool asks, the
// dialog takes no second OK and cannot be closed.
TEST_F(InstallFormTest, TheUsersEntriesComeFromHisOwnProcessAndTheDialogWaitsForTheRights) {
    const QString blocker = dir.filePath("blocker");
    ASSERT_TRUE(writeAll(blocker, "file"));
    const QString target = blocker + "/Clavora/";
    platform::RecordingProcessLauncher launcher;
    platform::ScopedProcessLauncher scopedLauncher(launcher);
    const QString setup = buildSetup();
    const struct Case {
        bool allUsers;
        int exitStatus;
        bool userMenuEntry, desktopIcon; // written by this process afterwards
        uint8_t copyMenuEntry;           // in the copy's order
    } cases[] = {
        {false, 0, true, true, 0},
        {true, 0, false, true, 1},
        {false, 126, false, false, 0},
        {false, 1, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.allUsers << ' ' << c.exitStatus);
        QFile::remove(places.UserApplications + kMenuEntryFileName);
        QFile::remove(desktop + kDesktopIconFileName);
        launcher.requests.clear();
        launcher.exitStatus = c.exitStatus;
        auto form = openForm(setup);
        form->ElevationTool = QStringLiteral("/usr/bin/pkexec");
        (c.allUsers ? form->AllUsersRadio : form->ThisUserRadio)->setChecked(true);
        form->show();
        form->PathEd->setText(target);
        bool visibleWhileAsking = false, okOffered = true, cancelOffered = true;
        launcher.whileRunning = [&] {
            okOffered = form->OkBtn->isEnabled();
            cancelOffered = form->CancelBtn->isEnabled();
            form->OkBtnClick();
            form->reject();
            QTest::keyClick(form.get(), Qt::Key_Escape);
            form->close();
            visibleWhileAsking = form->isVisible();
        };
        QTest::mouseClick(form->OkBtn, Qt::LeftButton);
        launcher.whileRunning = nullptr;
        EXPECT_FALSE(okOffered);
        EXPECT_FALSE(cancelOffered);
        EXPECT_TRUE(visibleWhileAsking);
        ASSERT_EQ(launcher.requests.size(), 1u) << "a second OK started a second install";
        EXPECT_EQ(form->result(), c.exitStatus == 0 ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(form->isVisible(), c.exitStatus != 0);

        QString base64;
        for (const QString& a : launcher.requests[0].arguments)
            if (a.startsWith(QStringLiteral("install.cs="))) base64 = a.mid(11);
        const auto copyOrder = CommandStrToInstallOrder(QByteArray::fromBase64(base64.toLatin1()));
        ASSERT_TRUE(copyOrder.has_value());
        EXPECT_EQ(copyOrder->DesktopIcon, 0);
        EXPECT_EQ(copyOrder->StartMenuEntry, c.copyMenuEntry);
        EXPECT_EQ(copyOrder->AllUsers, c.allUsers ? 1 : 0);

        EXPECT_EQ(QFileInfo::exists(places.UserApplications + kMenuEntryFileName), c.userMenuEntry);
        EXPECT_EQ(QFileInfo::exists(desktop + kDesktopIconFileName), c.desktopIcon);
        EXPECT_FALSE(QFileInfo::exists(places.SystemApplications + kMenuEntryFileName)) << "the copy's part";
        if (c.desktopIcon) {
            const QByteArray icon = readAll(desktop + kDesktopIconFileName);
            EXPECT_TRUE(icon.contains(desktopExecLine(target + kProgramFileName))) << icon.toStdString();
        }
        form->reject();
        EXPECT_FALSE(form->isVisible()) << "closed once nothing runs";
    }
}

// An install with administrator rights, then its uninstall with them: the copy with rights
// records whose own process writes the entries; the uninstall run by the administrator removes
// the menu entry and the desktop icon that process wrote (his desktop folder of another name
// too), the log of them and its emptied folders, whether the install log or the rights tool
// names the user. Entries the program did not make stay, even one that starts it.
TEST_F(InstallFormTest, AnUninstallWithRightsRemovesTheEntriesTheUsersOwnProcessMade) {
    const QString anna = dir.filePath("home/anna");
    const QString admin = dir.filePath("home/admin");
    places = userPlacesOfHome(anna);
    places.Desktop = anna + "/Schreibtisch/";
    places.SystemApplications = dir.filePath("system/applications") + u'/';
    desktop = places.Desktop;
    TInstallPlaces adminPlaces = userPlacesOfHome(admin);
    adminPlaces.SystemApplications = places.SystemApplications;
    adminPlaces.InvokingUserHome = anna;
    for (const QString& folder : {places.Desktop, adminPlaces.Desktop}) ASSERT_TRUE(QDir().mkpath(folder));
    const QString blocker = dir.filePath("blocker");
    const QString target = blocker + "/Clavora/";
    const QString setup = buildSetup();
    platform::RecordingProcessLauncher launcher;
    platform::ScopedProcessLauncher scopedLauncher(launcher);

    const struct Case {
        const char* name;
        bool logNamesTheUser;   // the install log's record (an uninstall without sudo)
        bool rightsNameTheUser; // the user who asked for the rights now
    } cases[] = {
        {"named by the install log", true, false},
        {"named by the rights tool", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeAll(blocker, "file"));
        // The copy with rights: started by the rights tool, with the administrator's places.
        TResultRec copyResult;
        launcher.whileRunning = [&] {
            QString base64;
            for (const QString& a : launcher.requests.back().arguments)
                if (a.startsWith(QStringLiteral("install.cs="))) base64 = a.mid(11);
            QFile::remove(blocker);
            TInstallOptions copyOptions = options;
            copyResult = doInstall_byCommandlineParameter(base64, copyOptions, sections.get(), adminPlaces);
        };
        auto form = openForm(setup);
        form->ElevationTool = QStringLiteral("/usr/bin/pkexec");
        form->ThisUserRadio->setChecked(true);
        form->show();
        form->PathEd->setText(target);
        shown.shown.clear();
        QTest::mouseClick(form->OkBtn, Qt::LeftButton);
        launcher.whileRunning = nullptr;
        ASSERT_TRUE(copyResult.ok()) << ResultRecText(copyResult).toStdString();
        ASSERT_EQ(form->result(), QDialog::Accepted) << shown.shown.join(u'|').toStdString();
        const QString menuEntry = places.UserApplications + kMenuEntryFileName;
        const QString icon = places.Desktop + kDesktopIconFileName;
        ASSERT_TRUE(QFileInfo::exists(menuEntry));
        ASSERT_TRUE(QFileInfo::exists(icon));
        EXPECT_FALSE(QFileInfo::exists(adminPlaces.UserApplications)) << "nothing of one user in the administrator's home";
        const QByteArray installLog = readAll(target + kInstallLogName);
        EXPECT_FALSE(installLog.contains(menuEntry.toUtf8())) << "the entries are in no install log";
        EXPECT_TRUE(installLog.contains(("UserHome=" + anna + "\r\n").toUtf8())) << installLog.toStdString();
        const QString entriesLog = userEntriesLogPath(places.Manifests, target);
        ASSERT_EQ(userEntriesOfLog(readAll(entriesLog), target), (QStringList{icon, menuEntry}));

        // Entries the program did not make: another program's, and the user's own copy of the
        // menu entry, which starts this program but is in no log.
        const QString foreign = places.UserApplications + "other.desktop";
        const QString ownCopy = places.UserApplications + "Clavora-mine.desktop";
        ASSERT_TRUE(writeAll(foreign, "[Desktop Entry]\nExec=/usr/bin/other\n"));
        ASSERT_TRUE(QFile::copy(menuEntry, ownCopy));
        if (!c.logNamesTheUser) {
            QByteArray older = installLog;
            older.replace(("UserHome=" + anna + "\r\n").toUtf8(), QByteArray());
            ASSERT_TRUE(writeAll(target + kInstallLogName, older));
        }

        // The uninstall, run by the administrator.
        TInstallPlaces uninstallPlaces = adminPlaces;
        if (!c.rightsNameTheUser) uninstallPlaces.InvokingUserHome.clear();
        const TUninstallReport report = uninstallByLog(options, target, uninstallPlaces);
        ASSERT_EQ(report.Code, rOk);
        EXPECT_TRUE(report.Failed.isEmpty()) << report.Failed.join(u'|').toStdString();
        EXPECT_TRUE(report.EntriesLeft.isEmpty()) << report.EntriesLeft.join(u'|').toStdString();
        EXPECT_FALSE(QFileInfo::exists(menuEntry));
        EXPECT_FALSE(QFileInfo::exists(icon));
        EXPECT_FALSE(QFileInfo::exists(entriesLog));
        EXPECT_FALSE(QFileInfo::exists(anna + "/.local/share/Tarvo")) << "its emptied folders go";
        EXPECT_TRUE(QFileInfo::exists(foreign));
        EXPECT_TRUE(QFileInfo::exists(ownCopy));
        EXPECT_FALSE(QFileInfo::exists(blocker)) << filesBelowFolder(blocker).join(u' ').toStdString();
        EXPECT_TRUE(uninstallReportText(report).contains(QStringLiteral("has been uninstalled")));
        QFile::remove(foreign);
        QFile::remove(ownCopy);
    }
}

// The entries of this user are made by his own process once the program is installed, never
// for an install that did not happen: where no rights tool asks, the command to run is told,
// and the entries follow only when it was run before the message was closed; a failed install
// without the box makes none.
TEST_F(InstallFormTest, TheUsersEntriesAreMadeOnlyOnceTheProgramIsThere) {
    const QString blocker = dir.filePath("blocker");
    const QString target = blocker + "/Clavora/";
    const QString setup = buildSetup();
    const struct Case {
        const char* name;
        bool adminBox;
        bool commandRun; // while the message with the command is open
    } cases[] = {
        {"command told, not run", true, false},
        {"command told and run", true, true},
        {"failed without the box", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(blocker).removeRecursively();
        QFile::remove(blocker);
        ASSERT_TRUE(writeAll(blocker, "file"));
        QFile::remove(places.UserApplications + kMenuEntryFileName);
        QFile::remove(desktop + kDesktopIconFileName);
        auto form = openForm(setup);
        form->ElevationTool.clear();
        form->AdminCheck->setChecked(c.adminBox);
        form->ThisUserRadio->setChecked(true);
        form->show();
        form->PathEd->setText(target);
        shown.shown.clear();
        bool entriesWhileAsking = true;
        shown.whileShown = [&](const platform::MessageRequest&) {
            entriesWhileAsking = QFileInfo::exists(places.UserApplications + kMenuEntryFileName) ||
                                 QFileInfo::exists(desktop + kDesktopIconFileName);
            if (!c.commandRun) return;
            // The administrator runs the told command: the copy's order, with rights.
            QFile::remove(blocker);
            TInstallOrderRec copy = elevatedInstallOrder(form->order());
            TInstallOptions copyOptions = options;
            ASSERT_TRUE(doFullInstall(copyOptions, copy, sections.get(), places).ok());
        };
        QTest::mouseClick(form->OkBtn, Qt::LeftButton);
        shown.whileShown = nullptr;
        EXPECT_FALSE(entriesWhileAsking) << "nothing installed yet, nothing to point at";
        ASSERT_EQ(shown.shown.size(), 1) << shown.shown.join(u'|').toStdString();
        EXPECT_EQ(shown.shown[0].contains(QStringLiteral("install.cs=")), c.adminBox);
        EXPECT_EQ(shown.shown[0].contains(userEntriesAfterCommandText()), c.adminBox);
        EXPECT_EQ(QFileInfo::exists(places.UserApplications + kMenuEntryFileName), c.commandRun);
        EXPECT_EQ(QFileInfo::exists(desktop + kDesktopIconFileName), c.commandRun);
        if (c.commandRun) {
            EXPECT_TRUE(readAll(desktop + kDesktopIconFileName).contains(desktopExecLine(target + kProgramFileName)));
        }
        EXPECT_EQ(form->result() == QDialog::Accepted, c.adminBox);
    }
}

// A failed install says in words what failed and where, in the user's language; the names of
// the install's inner steps are not shown.
TEST_F(InstallFormTest, AFailedInstallSaysInWordsWhatFailed) {
    ASSERT_NE(LoadLngFile(GlobalLngEnv(), sourceRootDir() + QStringLiteral("/System/Languages/Clavora.lng")),
              nullptr);
    const QString blocker = dir.filePath("blocker");
    ASSERT_TRUE(writeAll(blocker, "file"));
    const QString inTheWay = dir.filePath("inTheWay/Clavora/");
    ASSERT_TRUE(QDir().mkpath(inTheWay + "clavora"));
    const QString broken = dir.filePath("broken.run");
    ASSERT_TRUE(writeAll(broken, "program bytes without sections"));
    const QString setup = buildSetup();
    const struct Case {
        const char* name;
        QString setupFile, folder;
        uint8_t language;
        QString told;
    } cases[] = {
        {"a folder that cannot be made", setup, blocker + "/Clavora/", kLangGerman,
         QStringLiteral("Der Ordner konnte nicht angelegt werden:\r") + blocker + "/Clavora/"},
        {"a folder in a program file's place", setup, inTheWay, kLangGerman,
         QStringLiteral("Hier steht ein Verweis oder ein Ordner, der nicht \u00FCberschrieben wird:\r") + inTheWay +
             "clavora"},
        {"an installer file without its sections", broken, prefix, kLangGerman,
         QStringLiteral("Die Installationsdatei ist unvollst\u00E4ndig oder besch\u00E4digt:\rPgmFiles")},
        {"a folder that cannot be made, in English", setup, blocker + "/Clavora/", kLangEnglish,
         QStringLiteral("The folder could not be created:\r") + blocker + "/Clavora/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlobalLngEnv()->setLanguage(c.language, c.language == kLangGerman ? kLangEnglish : kLangGerman);
        auto form = openForm(c.setupFile);
        form->AdminCheck->setChecked(false);
        form->show();
        form->PathEd->setText(c.folder);
        shown.shown.clear();
        QTest::mouseClick(form->OkBtn, Qt::LeftButton);
        ASSERT_EQ(shown.shown.size(), 1);
        const QString& text = shown.shown[0];
        EXPECT_TRUE(text.startsWith(GetLngTextCr(75))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QStringLiteral("\r\r") + c.told)) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("()"))) << text.toStdString();
        EXPECT_TRUE(form->isVisible());
    }
}

// Every kind of failure the install and the copy with rights report is said in a sentence of
// the user's language with what it concerns; never with a step's inner name or a code's English
// text.
TEST_F(InstallFormTest, EveryInstallFailureIsSaidInTheUsersLanguage) {
    ASSERT_NE(LoadLngFile(GlobalLngEnv(), sourceRootDir() + QStringLiteral("/System/Languages/Clavora.lng")),
              nullptr);
    const auto failure = [](TStandardResult code, const QString& file, const QString& detail = QString()) {
        TResultRec rec;
        rec.Code = code;
        rec.FunctionName = QStringLiteral("doInstall_Begin()");
        rec.FileName = file;
        rec.Detail = detail;
        return rec;
    };
    const struct Case {
        TResultRec rec;
        QString german, english;
    } cases[] = {
        {failure(rCannotCreateFolder, "/opt/C/"), "Der Ordner konnte nicht angelegt werden:\r/opt/C/",
         "The folder could not be created:\r/opt/C/"},
        {failure(rCannotCreateFile, "/opt/C/"), "In diesen Ordner kann nicht geschrieben werden:\r/opt/C/",
         "This folder cannot be written to:\r/opt/C/"},
        {failure(rFileWriteErr, "/opt/C/clavora"), "Diese Datei konnte nicht geschrieben werden:\r/opt/C/clavora",
         "This file could not be written:\r/opt/C/clavora"},
        {failure(rDataError, QString(), "PgmFiles"),
         QStringLiteral("Die Installationsdatei ist unvollst\u00E4ndig oder besch\u00E4digt:\rPgmFiles"),
         "The installer file is incomplete or damaged:\rPgmFiles"},
        {failure(rRegistryWriteErr, "/home/a/.local/share/Tarvo/"),
         "Der Deinstallations-Eintrag konnte nicht geschrieben werden:\r/home/a/.local/share/Tarvo/",
         "The uninstall entry could not be written:\r/home/a/.local/share/Tarvo/"},
        {failure(rNoPath, QString()), QStringLiteral("Dieser Pfad ist ung\u00FCltig:"), "This path is invalid:"},
        {failure(rParametersErr, QString()), QStringLiteral("Unerwarteter Fehler: %1").arg(int(rParametersErr)),
         QStringLiteral("Unexpected error: %1").arg(int(rParametersErr))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english.toStdString());
        GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
        EXPECT_EQ(installFailureText(c.rec), c.german);
        GlobalLngEnv()->setLanguage(kLangEnglish, kLangGerman);
        EXPECT_EQ(installFailureText(c.rec), c.english);
    }
}

// The explanation: the heading runs on after six blanks, and the explanation's last word is the
// link to the setup tips.
TEST_F(InstallFormTest, TheExplanationsLastWordLeadsToTheSetupTips) {
    ASSERT_NE(LoadLngFile(GlobalLngEnv(), sourceRootDir() + QStringLiteral("/System/Languages/Clavora.lng")),
              nullptr);
    GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
    const QString html = installExplanationHtml();
    EXPECT_TRUE(html.startsWith(QStringLiteral("<p>") + GetLngTextCr(70).toHtmlEscaped() +
                                QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp; ")))
        << html.toStdString();
    const QString explanation = GetLngTextCr(77).trimmed();
    const QString lastWord = explanation.section(u' ', -1);
    EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"") + GetLngTextCr(78).trimmed() +
                              QStringLiteral("\">") + lastWord.toHtmlEscaped() + QStringLiteral("</a>")))
        << html.toStdString();
    EXPECT_EQ(html.count(QStringLiteral("<a ")), 1);
    EXPECT_FALSE(html.contains(QStringLiteral("<b>")));
}

// The order's check: each fault with its own text, shown only when asked.
TEST(InstallCommandCheck, EachFaultHasItsText) {
    platform::RecordingPresenter shown;
    platform::ScopedPresenter scoped(shown);
    TInstallOrderRec order;
    order.DestPath = QStringLiteral("/opt/Tarvo/Clavora/");
    order.StartMenuEntry = 1;
    const QString good = QString::fromLatin1(InstallOrderToCommandStr(order).toBase64());
    EXPECT_TRUE(checkInstallCommandStr(good, order, true));
    TInstallOrderRec other = order;
    other.DestPath = QStringLiteral("/opt/Other/");
    TInstallOrderRec shorter = order;
    shorter.SizeOfRec = 5;
    struct Case {
        QString base64;
        const TInstallOrderRec* order;
        QString text;
    };
    const Case cases[] = {
        {QStringLiteral("@@@"), &order, QStringLiteral("Err DecodeStringBase64()\r@@@")},
        {QString::fromLatin1(QByteArray("no order").toBase64()), &order,
         QStringLiteral("Err CommandStrToInstallOrder()")},
        {good, &shorter, QStringLiteral("Err OrderRec.SizeOfRec")},
        {good, &other, QStringLiteral("Err OrderRec.DestPath8\r/opt/Other/\r/opt/Tarvo/Clavora/")},
    };
    for (const Case& c : cases) {
        shown.shown.clear();
        EXPECT_FALSE(checkInstallCommandStr(c.base64, *c.order, false)) << c.text.toStdString();
        EXPECT_TRUE(shown.shown.isEmpty()) << "silent without showErrors";
        EXPECT_FALSE(checkInstallCommandStr(c.base64, *c.order, true));
        ASSERT_EQ(shown.shown.size(), 1);
        EXPECT_EQ(shown.shown[0], c.text);
    }
}

// The rights tool starts the program with a bare environment: the display goes along through
// env; the data folder and the order are single arguments.
TEST(InstallCommandCheck, TheElevatedCopyGetsTheDisplayTheOrderAndTheDataFolder) {
    QProcessEnvironment env;
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":98"));
    env.insert(QStringLiteral("XAUTHORITY"), QStringLiteral("/home/a b/.Xauthority"));
    EXPECT_EQ(
        elevatedInstallArguments(QStringLiteral("/tmp/clavora"), QStringLiteral("QUJD"),
                                 QStringLiteral("/home/a b/Daten/"), env),
        (QStringList{"/usr/bin/env", "DISPLAY=:98", "XAUTHORITY=/home/a b/.Xauthority", "/tmp/clavora",
                     "multistart", "action=install.cs", "install.cs=QUJD", "datapath=/home/a b/Daten/"}));
    EXPECT_EQ(elevatedInstallArguments(QStringLiteral("/tmp/clavora"), QStringLiteral("QUJD"), QString(), {}),
              (QStringList{"/tmp/clavora", "multistart", "action=install.cs", "install.cs=QUJD"}));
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
