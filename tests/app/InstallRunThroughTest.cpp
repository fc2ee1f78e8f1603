// Installing the program for real: the installer file built from the program itself, installed
// into a temporary prefix, the installed program started from there and ended, then removed
// again; and the install dialog and the data-folder check opened from the real main window.
#include "admin/AdminHooksInstallUnit.h"
#include "admin/DataFoldersFrameUnit.h"
#include "admin/InstallFormUnit.h"
#include "admin/InstallUnit.h"
#include "admin/SetupBuilderUnit.h"
#include "admin/UninstallUnit.h"
#include "app/RunThroughFixture.h"
#include "database/MiniDBUnit.h"
#include "foundation/SelfLoadSectionsUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/WindowFrameUnit.h"
#include "support/FolderDigest.h"
#include "support/FolderTreeCopy.h"
#include "support/TestPaths.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDirIterator>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <unistd.h>

namespace clavora::test {
namespace {

// The program's own file in a folder of its own, without its debug sections (they only make
// the installer file slow to pack); the plain file where no strip tool is at hand.
bool placeProgram(const QString& target) {
    QProcess strip;
    strip.start(QStringLiteral("strip"), {QStringLiteral("--strip-debug"), QStringLiteral("-o"), target, appBinaryPath()});
    if (strip.waitForFinished(120000) && strip.exitStatus() == QProcess::NormalExit && strip.exitCode() == 0) return true;
    QFile::remove(target);
    return QFile::copy(appBinaryPath(), target);
}

// A second name of the same file (the builder's copy of the program).
bool linkCopy(const QString& from, const QString& to) {
    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 || QFile::copy(from, to);
}

// The environment of a started copy: every place of the user below root.
QProcessEnvironment scratchEnvironment(const QDir& root) {
    for (const char* sub : {"run", "config", "data", "cache"}) QDir().mkpath(root.filePath(sub));
    QFile::setPermissions(root.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", root.filePath("run"));
    env.insert("XDG_CONFIG_HOME", root.filePath("config"));
    env.insert("XDG_DATA_HOME", root.filePath("data"));
    env.insert("XDG_CACHE_HOME", root.filePath("cache"));
    env.insert("TMPDIR", root.filePath("cache"));
    return env;
}

// Starts the program with the arguments from folder and waits for its end; its exit code.
int runCopy(const QString& program, const QStringList& args, const QString& folder,
            const QProcessEnvironment& env, QString& errors) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(folder);
    p.start(program, args);
    if (!p.waitForStarted(20000)) return -1;
    const bool ended = p.waitForFinished(180000);
    if (!ended) p.kill(); // a message waits for an answer nobody gives
    errors = QString::fromLocal8Bit(p.readAllStandardError());
    return ended ? p.exitCode() : -2;
}

// The installer file leaves the folder it is started from as it was; the installed program
// opens the data folder of the installing one without being told; uninstalling leaves the
// prefix with only the user's data, and the installer's folder still as it was.
TEST(InstallFromTheProgram, TheInstalledProgramFindsItsDataAndNothingIsLeftBehind) {
    PlatformSandbox box;
    const QDir root(box.dir.path());
    const QString exe = root.filePath("build") + u'/';
    ASSERT_TRUE(QDir().mkpath(exe));
    ASSERT_TRUE(copyFolderTree(sourceRootDir() + "/System", exe + "System"));
    const QString program = exe + QStringLiteral("clavora");
    ASSERT_TRUE(placeProgram(program));
    ASSERT_TRUE(linkCopy(program, setupCopyName(program)));
    QString setup;
    ASSERT_TRUE(makeSetupFile({exe, program, exe}, &setup)) << box.shown.shown.join(u'|').toStdString();

    // The installer file started from a download folder of its own: it runs and ends, and the
    // folder holds the installer file alone, as before.
    const QString downloads = root.filePath("downloads") + u'/';
    ASSERT_TRUE(QDir().mkpath(downloads));
    const QString carried = downloads + QFileInfo(setup).fileName();
    ASSERT_TRUE(QFile::copy(setup, carried));
    QFile::setPermissions(carried, QFile::permissions(setup));
    const QStringList downloadsBefore = folderDigest(downloads);
    const QProcessEnvironment env = scratchEnvironment(root);
    QString errors;
    EXPECT_EQ(runCopy(carried, {"multistart", "closeAtOnce"}, downloads, env, errors), 0)
        << errors.toStdString();
    const QStringList downloadsAfterRun = folderDigest(downloads);
    EXPECT_EQ(downloadsAfterRun.join(u'\n').toStdString(), downloadsBefore.join(u'\n').toStdString());

    // The data folder the installing program works with, holding a record.
    const QString data = root.filePath("clients") + u'/';
    {
        TMiniDB made;
        ASSERT_TRUE(QDir().mkpath(data));
        ASSERT_TRUE(made.openDB(data, QStringLiteral("Data"), "Clavora"));
        const int64_t key = made.newItem(rcKey);
        made.setItemField(key, "n", "Probe-Schl\xC3\xBCssel");
        made.releaseCurrentItem();
        ASSERT_EQ(made.saveDB(), rOk);
        ASSERT_EQ(made.closeDB(), rOk);
    }

    TInstallPlaces places;
    places.UserApplications = root.filePath("share/applications") + u'/';
    places.Manifests = root.filePath("share/Tarvo/Clavora/Uninstall") + u'/';
    places.Autostart = root.filePath("config/autostart") + u'/';
    TInstallOptions options = fillProgramDescriptor();
    options.DataFolder = data;
    TInstallOrderRec order;
    order.StartMenuEntry = 1;
    order.UninstallEntry = 1;
    order.DestPath = root.filePath("home/.local/opt/Tarvo/Clavora") + u'/';
    TFileSections sections(carried);
    const TResultRec rec = doFullInstall(options, order, &sections, places);
    ASSERT_TRUE(rec.ok()) << ResultRecText(rec).toStdString();
    const QString installed = order.DestPath + "clavora";
    ASSERT_TRUE(QFileInfo(installed).isExecutable());
    EXPECT_TRUE(QFileInfo::exists(order.DestPath + "System/Languages/Clavora.lng"));

    // The installed program runs from its prefix alone (no installer file, no build folder)
    // and, told nothing, opens the data folder it was installed with: no other is made.
    QFile::remove(setup);
    QDir(exe).removeRecursively();
    // Databases outside the data folder (the installer file's first run made one of its own).
    const auto databasesElsewhere = [&root, &data] {
        QStringList found;
        QDirIterator it(root.path(), {"*.ada"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            if (const QString f = it.next(); !f.startsWith(data)) found << f;
        found.sort();
        return found;
    };
    const QStringList elsewhereBefore = databasesElsewhere();
    const QStringList dataFolderBefore = folderDigest(data);
    EXPECT_EQ(runCopy(installed, {"multistart", "closeAtOnce"}, order.DestPath, env, errors), 0)
        << errors.toStdString();
    EXPECT_NE(folderDigest(data), dataFolderBefore) << "the data folder was opened";
    EXPECT_EQ(databasesElsewhere().join(u' ').toStdString(), elsewhereBefore.join(u' ').toStdString())
        << "no other database made";
    {
        TMiniDB opened;
        ASSERT_TRUE(opened.openDB(
            QString::fromUtf8(readAll(order.DestPath + "Clavora.ini")).section(u'=', 1).trimmed(),
            QStringLiteral("Data"), "Clavora"));
        TItemList keys;
        opened.fillActiveItemsOfClass(rcKey, keys);
        ASSERT_EQ(keys.count(), 1);
        EXPECT_EQ(opened.getItemField(keys.get(0), "n"), "Probe-Schl\xC3\xBCssel");
    }

    // A database put into the prefix stays when the program goes; nothing else does.
    ASSERT_TRUE(writeAll(order.DestPath + "Data.ada", "database"));
    const TUninstallReport report = uninstallByLog(options, order.DestPath, places);
    EXPECT_EQ(report.Code, rOk);
    QStringList left;
    QDirIterator it(root.filePath("home"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) left << it.next();
    EXPECT_EQ(left, QStringList{order.DestPath + "Data.ada"});
    EXPECT_FALSE(QFileInfo::exists(places.UserApplications + kMenuEntryFileName));
    EXPECT_FALSE(QFileInfo::exists(places.Manifests)) << "no empty folder of the manifests stays";
    const QStringList downloadsAfterUninstall = folderDigest(downloads);
    EXPECT_EQ(downloadsAfterUninstall.join(u'\n').toStdString(), downloadsBefore.join(u'\n').toStdString());
}

// ---------------------------------------------------------------------------------------------

class InstallRunThrough : public AdminRunThroughFixture {
protected:
    ScopedPgmParams params{{QStringLiteral("datapath=") + dir.path(), QStringLiteral("window=small")}};
};

TEST_F(InstallRunThrough, TheMenuOpensTheInstallDialogAndTheDataFolderCheck) {
    (void)makeLoginUser(db(), "Anna", QStringLiteral("secret"));
    ASSERT_EQ(db().saveDB(), rOk);
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());

    // Each window is answered once it waits for the user.
    QString title, folder;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<TInstallForm*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        poll.stop();
        title = dialog->windowTitle();
        folder = dialog->PathEd->text();
        QTest::mouseClick(dialog->CancelBtn, Qt::LeftButton);
    });
    poll.start();
    form()->runMenuCommand(QStringLiteral("InstallPgmMenu"));
    poll.stop();
    poll.disconnect();
    EXPECT_TRUE(title.contains(QStringLiteral("Clavora (2025-09)"))) << title.toStdString();
    EXPECT_TRUE(folder.endsWith(QStringLiteral("/Tarvo/Clavora/"))) << folder.toStdString();

    int rows = 0;
    QString caption, windowTitle;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TContentForm* content = form()->findChild<TContentForm*>();
        TWindowFrame* w = content ? content->topWindowFrame() : nullptr;
        auto* frame = w ? w->findChild<TDataFoldersFrame*>() : nullptr;
        if (!frame || !w->waiting()) return;
        poll.stop();
        rows = frame->Grid->rowCount();
        caption = frame->Grid->item(3, 0)->text();
        windowTitle = w->WindowCaption->text();
        w->closeWith(kResultCancel);
    });
    poll.start();
    form()->runMenuCommand(QStringLiteral("FoldersWinMenu"));
    poll.stop();
    EXPECT_EQ(rows, 5);
    EXPECT_EQ(caption, QStringLiteral("./Data"));
    EXPECT_FALSE(windowTitle.isEmpty());
}

} // namespace
} // namespace clavora::test
