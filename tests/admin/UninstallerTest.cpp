// The uninstaller: removes exactly what the install log lists inside the program folder and
// the entries it made, keeps the user's data, follows no link and leaves foreign things alone.
#include "admin/InstallFixture.h"
#include "admin/UninstallUnit.h"
#include "shell/MainToolsUnit.h"

#include <sys/stat.h>
#include <unistd.h>

namespace clavora::test {
namespace {

class UninstallerTest : public InstallFixture {
protected:
    void appendToLog(const QStringList& lines) {
        QFile log(prefix + kInstallLogName);
        ASSERT_TRUE(log.open(QIODevice::Append));
        for (const QString& l : lines) log.write((l + "\r\n").toUtf8());
    }
};

TEST_F(UninstallerTest, RemovesWhatWasLoggedAndNothingElse) {
    ASSERT_TRUE(install(buildSetup(), order()).ok());
    // A second manifest of another folder stays.
    ASSERT_TRUE(writeAll(places.Manifests + "Clavora 2020-01-01 10.00.00.ini", "DisplayIcon=/elsewhere/clavora\r\n"));
    // The user's data in the program folder, listed in the log.
    ASSERT_TRUE(writeAll(prefix + "Data.ada", "database"));
    ASSERT_TRUE(writeAll(prefix + "System/2025.alg", "journal"));
    ASSERT_TRUE(writeAll(prefix + "Persons.bdb", "photos"));
    // A file outside behind a link that someone planted in the program folder, and files
    // outside named directly; a .desktop file that is not ours.
    const QString outside = dir.filePath("outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(writeAll(outside + "/victim.txt", "keep me"));
    ASSERT_TRUE(writeAll(outside + "/other.txt", "keep me too"));
    ASSERT_TRUE(writeAll(outside + "/foreign.desktop", "[Desktop Entry]\nExec=/usr/bin/other\n"));
    // An entry that starts this very program, but in no folder where the installer puts one.
    ASSERT_TRUE(QFile::copy(places.UserApplications + kMenuEntryFileName, outside + "/own-elsewhere.desktop"));
    ASSERT_TRUE(QFile::link(outside, prefix + "System/linked"));
    ASSERT_TRUE(QFile::link(outside + "/other.txt", prefix + "System/alias.txt"));
    appendToLog({"File=" + prefix + "Data.ada", "FILE=" + prefix + "System/2025.alg", "file=" + prefix + "Persons.bdb",
                 "File=" + prefix + "System/linked/victim.txt", "File=" + prefix + "System/alias.txt",
                 "File=" + outside + "/other.txt", "File=" + prefix + "System/../../../../outside/other.txt",
                 "File=" + outside + "/foreign.desktop", "File=" + outside + "/own-elsewhere.desktop",
                 "File=" + prefix + "gone.txt", "Dir=" + outside});
    // A file that the install did not write stays, and so does its folder.
    ASSERT_TRUE(writeAll(prefix + "System/Languages/de/mine.html", "mine"));

    const TUninstallReport report = uninstallByLog(options, prefix, places);
    ASSERT_EQ(report.Code, rOk);
    EXPECT_TRUE(report.Failed.isEmpty()) << report.Failed.join(u' ').toStdString();
    EXPECT_EQ(readAll(outside + "/victim.txt"), "keep me");
    EXPECT_EQ(readAll(outside + "/other.txt"), "keep me too");
    EXPECT_TRUE(QFileInfo::exists(outside + "/foreign.desktop"));
    EXPECT_TRUE(QFileInfo::exists(outside + "/own-elsewhere.desktop"));
    EXPECT_EQ(report.Refused.size(), 6) << report.Refused.join(u'|').toStdString();
    EXPECT_EQ(report.Kept.size(), 3);
    // What stays in the program folder: the data, the links (no regular files) and the
    // user's own file, with the folders that hold them.
    EXPECT_EQ(filesBelowFolder(QDir::cleanPath(prefix)),
              (QStringList{"Data.ada", "Persons.bdb", "System/2025.alg", "System/Languages/de/mine.html",
                           "System/alias.txt"}));
    EXPECT_FALSE(QFileInfo::exists(prefix + "System/Languages/en"));
    EXPECT_FALSE(QFileInfo::exists(prefix + kInstallLogName));
    // The menu entry, the desktop icon and this folder's manifest are gone; the other stays.
    EXPECT_FALSE(QFileInfo::exists(places.UserApplications + kMenuEntryFileName));
    EXPECT_FALSE(QFileInfo::exists(desktop + kDesktopIconFileName));
    EXPECT_EQ(QDir(places.Manifests).entryList(QDir::Files), QStringList{"Clavora 2020-01-01 10.00.00.ini"});
    EXPECT_TRUE(QFileInfo(outside).isDir());
}

TEST_F(UninstallerTest, AnEmptiedInstallLeavesNoFolderItMade) {
    ASSERT_TRUE(install(buildSetup(), order()).ok());
    // An earlier install into the same folder left a manifest too; both go.
    ASSERT_TRUE(writeAll(places.Manifests + "Clavora 2020-01-01 10.00.00.ini",
                         ("DisplayIcon=" + prefix + "clavora\r\n").toUtf8()));
    const TUninstallReport report = uninstallByLog(options, prefix, places);
    ASSERT_EQ(report.Code, rOk);
    EXPECT_EQ(report.RemovedManifests.size(), 2);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("opt"))) << filesBelowFolder(dir.filePath("opt")).join(u' ').toStdString();
    EXPECT_TRUE(QFileInfo(dir.path()).isDir());
    // The folder the install made for its menu entry goes too once empty.
    EXPECT_FALSE(QFileInfo::exists(places.UserApplications));
    EXPECT_TRUE(QDir(places.Manifests).isEmpty());
}

// The folders the install made for its manifest and menu entry go when the uninstall leaves
// them empty, up to the shared data folder it had to make; a folder that still holds something
// (another program's file, the user's data) stays with every folder above it.
TEST_F(UninstallerTest, TheFoldersMadeForTheManifestAndTheMenuEntryGoWhenLeftEmpty) {
    struct Case {
        const char* other; // a file below share/ that is not the install's ('' none)
        const char* stays; // the deepest folder that stays ('' : share/ goes too)
    };
    const QString setup = buildSetup();
    for (const Case c : {Case{"", ""}, Case{"fonts/other.ttf", "share"},
                         Case{"Tarvo/Clavora/Data/Data.ada", "share/Tarvo/Clavora/Data"}}) {
        SCOPED_TRACE(c.other);
        const QString share = dir.filePath(QStringLiteral("share"));
        ASSERT_FALSE(QFileInfo::exists(share));
        ASSERT_TRUE(install(setup, order()).ok());
        EXPECT_TRUE(readAll(prefix + kInstallLogName).contains(("Dir=" + share + "\r\n").toUtf8()))
            << "the install made the folder and logged it";
        if (*c.other) {
            const QString other = share + u'/' + QLatin1String(c.other);
            ASSERT_TRUE(QDir().mkpath(QFileInfo(other).absolutePath()));
            ASSERT_TRUE(writeAll(other, "not the install's"));
        }
        const TUninstallReport report = uninstallByLog(options, prefix, places);
        ASSERT_EQ(report.Code, rOk);
        EXPECT_FALSE(QFileInfo::exists(places.Manifests));
        EXPECT_FALSE(QFileInfo::exists(places.UserApplications));
        if (*c.stays) {
            EXPECT_TRUE(QFileInfo(dir.filePath(QLatin1String(c.stays))).isDir());
            EXPECT_EQ(filesBelowFolder(share), QStringList{QLatin1String(c.other)});
        } else {
            EXPECT_FALSE(QFileInfo::exists(share)) << report.RemovedDirs.join(u' ').toStdString();
        }
        EXPECT_TRUE(QFileInfo(dir.path()).isDir());
        ASSERT_TRUE(QDir(share).removeRecursively());
    }
}

// An install into an empty home (as a new user's) leaves it as it was: empty, and there.
TEST_F(UninstallerTest, AnInstallIntoAnEmptyHomeLeavesItEmptyAndThere) {
    const QString home = dir.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home));
    const QString setup = buildSetup();
    places = userPlacesOfHome(home);
    places.SystemApplications = dir.filePath(QStringLiteral("system/applications")) + u'/';
    prefix = home + QStringLiteral("/.local/opt/Tarvo/Clavora/");
    ASSERT_TRUE(install(setup, order()).ok());
    ASSERT_TRUE(QFileInfo::exists(places.UserApplications + kMenuEntryFileName));
    ASSERT_FALSE(QDir(places.Manifests).isEmpty());

    const TUninstallReport report = uninstallByLog(options, prefix, places);
    ASSERT_EQ(report.Code, rOk);
    EXPECT_TRUE(QFileInfo(home).isDir());
    EXPECT_EQ(QDir(home).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList())
        << report.RemovedDirs.join(u' ').toStdString();
}

// After an install with rights, the user's own process made his entries and the folders for
// them and their log: the uninstall removes those folders when it leaves them empty, and leaves
// one that holds something else with the folders above it.
TEST_F(UninstallerTest, TheFoldersTheUsersOwnProcessMadeGoWhenLeftEmpty) {
    const QString home = dir.filePath(QStringLiteral("home"));
    const QString setup = buildSetup();
    places = userPlacesOfHome(home);
    places.SystemApplications = dir.filePath(QStringLiteral("system/applications")) + u'/';
    for (const bool otherEntry : {false, true}) {
        SCOPED_TRACE(otherEntry);
        ASSERT_TRUE(QDir().mkpath(home));
        ASSERT_TRUE(install(setup, order(0)).ok());
        ASSERT_EQ(createUserShortcuts(options, order(1), places), QStringList());
        const QByteArray log = readAll(userEntriesLogPath(places.Manifests, prefix));
        EXPECT_EQ(userFoldersOfLog(log, prefix).value_or(QStringList()).size(), 7) << log.toStdString();
        const QString other = places.UserApplications + QStringLiteral("other.desktop");
        if (otherEntry) {
            ASSERT_TRUE(writeAll(other, "[Desktop Entry]\nExec=/usr/bin/other\n"));
        }
        const TUninstallReport report = uninstallByLog(options, prefix, places);
        ASSERT_EQ(report.Code, rOk);
        EXPECT_TRUE(QFileInfo(home).isDir());
        const QStringList left = QDir(home).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        EXPECT_EQ(left, otherEntry ? QStringList{QStringLiteral(".local")} : QStringList())
            << report.RemovedDirs.join(u' ').toStdString();
        EXPECT_EQ(filesBelowFolder(home),
                  otherEntry ? QStringList{".local/share/applications/other.desktop"} : QStringList());
        ASSERT_TRUE(QDir(home).removeRecursively());
    }
}

// An install into a folder below folders that were there before: the folder that held the
// program folder goes when it is left empty, but nothing above it, and no folder that still
// holds something.
TEST_F(UninstallerTest, TheFolderThatHeldTheProgramGoesWhenLeftEmpty) {
    struct Case {
        const char* other; // a file beside the program folder ('' none)
        bool parentGoes;
    };
    const QString setup = buildSetup();
    for (const Case c : {Case{"", true}, Case{"notes.txt", false}}) {
        SCOPED_TRACE(c.other);
        const QString base = dir.filePath(QStringLiteral("home/apps"));
        ASSERT_TRUE(QDir().mkpath(base));
        if (*c.other) {
            ASSERT_TRUE(writeAll(base + u'/' + QLatin1String(c.other), "mine"));
        }
        prefix = base + QStringLiteral("/Clavora/");
        ASSERT_TRUE(install(setup, order()).ok());
        const TUninstallReport report = uninstallByLog(options, prefix, places);
        ASSERT_EQ(report.Code, rOk);
        EXPECT_FALSE(QFileInfo::exists(prefix));
        EXPECT_EQ(QFileInfo::exists(base), !c.parentGoes) << report.RemovedDirs.join(u' ').toStdString();
        EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("home"))).isDir()) << "one level only";
        ASSERT_TRUE(QDir(base).removeRecursively());
    }
}

TEST_F(UninstallerTest, AFileThatCannotBeDeletedKeepsTheLogAndTheEntrySoThatItCanBeRunAgain) {
    ASSERT_TRUE(install(buildSetup(), order()).ok());
    const QString stuck = prefix + "ReadMe.txt";
    setUninstallRemoveFile([stuck](const QString& path) { return path != stuck && QFile::remove(path); });
    const TUninstallReport first = uninstallByLog(options, prefix, places);
    setUninstallRemoveFile(nullptr);
    ASSERT_EQ(first.Code, rOk);
    EXPECT_EQ(first.Failed, QStringList{stuck});
    EXPECT_TRUE(QFileInfo::exists(stuck));
    EXPECT_TRUE(QFileInfo::exists(prefix + kInstallLogName));
    EXPECT_EQ(QDir(places.Manifests).entryList(QDir::Files).size(), 1);

    // Once the cause is gone, a second run removes the rest.
    const TUninstallReport second = uninstallByLog(options, prefix, places);
    ASSERT_EQ(second.Code, rOk);
    EXPECT_TRUE(second.Failed.isEmpty());
    EXPECT_EQ(second.Removed, QStringList{stuck});
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("opt")));
    EXPECT_TRUE(QDir(places.Manifests).isEmpty());
}

// What the uninstaller tells at its end: the files that stayed and that another run is possible.
TEST_F(UninstallerTest, TheReportNamesTheFilesThatStayedAndThatTheEntryWasKept) {
    ASSERT_TRUE(install(buildSetup(), order()).ok());
    const QString stuck = prefix + "ReadMe.txt";
    setUninstallRemoveFile([stuck](const QString& path) { return path != stuck && QFile::remove(path); });
    const TUninstallReport failed = uninstallByLog(options, prefix, places);
    setUninstallRemoveFile(nullptr);
    const QString text = uninstallReportText(failed);
    EXPECT_TRUE(text.contains(stuck)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("could not be deleted"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("were kept"))) << text.toStdString();

    const TUninstallReport done = uninstallByLog(options, prefix, places);
    EXPECT_FALSE(uninstallReportText(done).contains(QStringLiteral("could not be deleted")));
    EXPECT_TRUE(uninstallReportText(done).contains(QStringLiteral("has been uninstalled")));
    EXPECT_NE(uninstallReportText(uninstallByLog(options, prefix, places)), uninstallReportText(done))
        << "a second run without a log says that nothing was done";
}

// Nothing of the program stays in the user's places: the deadline check's autostart entry goes
// (another program's stays), and so does the emptied folder of the manifests; log entries that
// lie outside the program are named in the report, since the log that named them is gone.
TEST_F(UninstallerTest, TheAutostartEntryAndTheEmptyManifestFolderGoAndRefusedEntriesAreNamed) {
    places.Autostart = dir.filePath(QStringLiteral("config/autostart")) + u'/';
    ASSERT_TRUE(install(buildSetup(), order()).ok());
    ASSERT_TRUE(createDeadlineCheckAutostart(prefix + "clavora", places.Autostart));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("old-desktop"))));
    ASSERT_TRUE(writeAll(places.Autostart + "other.desktop",
                         "[Desktop Entry]\nExec=\"/usr/bin/other\" \"DeadlineCheck\"\n"));
    const QString moved = dir.filePath(QStringLiteral("old-desktop/Clavora.desktop"));
    ASSERT_TRUE(writeAll(moved, "[Desktop Entry]\n"));
    appendToLog({"File=" + moved});

    const TUninstallReport report = uninstallByLog(options, prefix, places);
    ASSERT_EQ(report.Code, rOk);
    EXPECT_EQ(QDir(places.Autostart).entryList(QDir::Files), QStringList{"other.desktop"});
    EXPECT_FALSE(QFileInfo::exists(places.Manifests));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("share/Tarvo"))));
    EXPECT_TRUE(QFileInfo::exists(moved));
    const QString text = uninstallReportText(report);
    EXPECT_TRUE(text.contains(QStringLiteral("has been uninstalled"))) << text.toStdString();
    EXPECT_TRUE(text.contains(moved)) << text.toStdString();
}

// An install outside the installing user's home (as one under /opt) keeps its manifest beside
// the program, where every user's uninstall finds it, and removes it with the rest.
TEST_F(UninstallerTest, AnInstallOutsideTheHomeKeepsItsManifestInThePrefix) {
    places.UserHome = dir.filePath("home");
    const QString setup = buildSetup();
    ASSERT_TRUE(install(setup, order()).ok());
    EXPECT_FALSE(QFileInfo::exists(places.Manifests)) << "nothing in the installing user's folder";
    const QStringList manifests = QDir(prefix + kPrefixManifestsName).entryList(QDir::Files);
    ASSERT_EQ(manifests.size(), 1);
    EXPECT_FALSE(findUninstallKey(options.ProductName, prefix, prefix + kPrefixManifestsName).isEmpty());
    // The menu entry offers the uninstall.
    const QByteArray entry = readAll(places.UserApplications + kMenuEntryFileName);
    EXPECT_TRUE(entry.contains("Actions=Uninstall;")) << entry.toStdString();
    EXPECT_TRUE(entry.contains("[Desktop Action Uninstall]"));
    EXPECT_TRUE(entry.contains(desktopExecLine(prefix + "clavora") + " action=uninstall\n"))
        << entry.toStdString();

    const TUninstallReport report = uninstallByLog(options, prefix, places);
    ASSERT_EQ(report.Code, rOk);
    EXPECT_EQ(report.RemovedManifests.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("opt")))
        << filesBelowFolder(dir.filePath("opt")).join(u' ').toStdString();
    EXPECT_FALSE(QFileInfo::exists(places.UserApplications + kMenuEntryFileName));

    // Inside the home the manifest stays in the user's folder, as before.
    places.UserHome = dir.path();
    ASSERT_TRUE(install(setup, order()).ok());
    EXPECT_EQ(QDir(places.Manifests).entryList(QDir::Files).size(), 1);
    EXPECT_FALSE(QFileInfo::exists(prefix + kPrefixManifestsName));
}

// The menu entry and desktop icon a user's own process wrote after an install with rights, as
// his entries log lists them: each goes only while it is a .desktop file (no link) in one of
// his shortcut folders or his home that starts this very program; one that stays is named and
// keeps the log. The log of another prefix is not read.
TEST_F(UninstallerTest, TheUsersLoggedEntriesGoOnlyWhileTheyAreTheProgramsOwn) {
    const QString home = dir.filePath("home");
    places.UserHome = home;
    places.Desktop = home + "/Desktop/";
    desktop = places.Desktop;
    ASSERT_TRUE(QDir().mkpath(places.Desktop));
    ASSERT_TRUE(install(buildSetup(), order(0)).ok());
    TInstallOrderRec withEntries = order(1);
    ASSERT_EQ(createUserShortcuts(options, withEntries, places), QStringList());
    const QString menuEntry = places.UserApplications + kMenuEntryFileName;
    const QString icon = places.Desktop + kDesktopIconFileName;
    const QByteArray own = readAll(icon);
    const QString outside = dir.filePath("outside");
    struct Entry {
        QString path;
        QByteArray content; // '' : a link to a copy outside
        bool goes;
    };
    const Entry entries[] = {
        {home + QStringLiteral("/Arbeitsfl\u00E4che/Clavora.desktop"), own, true},
        {outside + "/Clavora.desktop", own, false},
        {places.UserApplications + "Linked.desktop", QByteArray(), false},
        {places.UserApplications + "Edited.desktop", "[Desktop Entry]\nExec=\"/usr/bin/other\"\n", false},
        {home + "/Fails/Clavora.desktop", own, false},
    };
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(writeAll(outside + "/copy.desktop", own));
    QByteArray log = readAll(userEntriesLogPath(places.Manifests, prefix));
    for (const Entry& e : entries) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(e.path).absolutePath()));
        if (e.content.isEmpty())
            ASSERT_TRUE(QFile::link(outside + "/copy.desktop", e.path));
        else
            ASSERT_TRUE(writeAll(e.path, e.content));
        log += ("File=" + e.path + "\r\n").toUtf8();
    }
    log += ("File=" + home + "/gone.desktop\r\n").toUtf8();
    ASSERT_TRUE(writeAll(userEntriesLogPath(places.Manifests, prefix), log));
    // Another prefix's log, naming an entry of this program: not read.
    const QString otherLog = userEntriesLogPath(places.Manifests, dir.filePath("other/"));
    const QString otherEntry = home + "/Other/Clavora.desktop";
    ASSERT_TRUE(QDir().mkpath(home + "/Other"));
    ASSERT_TRUE(writeAll(otherEntry, own));
    ASSERT_TRUE(writeAll(otherLog, ("PgmPath=" + dir.filePath("other/") + "\r\nFile=" + otherEntry + "\r\n").toUtf8()));
    const auto previous = setUninstallRemoveFile([&home](const QString& path) {
        return !path.startsWith(home + "/Fails/") && QFile::remove(path);
    });

    const TUninstallReport report = uninstallByLog(options, prefix, places);
    setUninstallRemoveFile(previous);
    ASSERT_EQ(report.Code, rOk);
    QStringList left;
    for (const Entry& e : entries) {
        EXPECT_EQ(!QFileInfo(e.path).exists() && !QFileInfo(e.path).isSymLink(), e.goes) << e.path.toStdString();
        if (!e.goes) left << e.path;
    }
    EXPECT_FALSE(QFileInfo::exists(menuEntry));
    EXPECT_FALSE(QFileInfo::exists(icon));
    EXPECT_EQ(report.EntriesLeft, left);
    EXPECT_TRUE(QFileInfo::exists(outside + "/copy.desktop"));
    EXPECT_TRUE(QFileInfo::exists(otherEntry));
    EXPECT_TRUE(QFileInfo::exists(otherLog));
    EXPECT_TRUE(QFileInfo::exists(userEntriesLogPath(places.Manifests, prefix))) << "kept while an entry stays";
    const QString text = uninstallReportText(report);
    EXPECT_TRUE(text.contains(QStringLiteral("has been uninstalled"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("could not be removed:\r") + left.join(u'\r'))) << text.toStdString();
}

// The administrator removes a user's entries with that user's file rights: an entry in a folder
// of the home that the user cannot change stays (and is named), as it would for him.
TEST_F(UninstallerTest, AsAdministratorTheUsersHomeIsChangedWithHisRights) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs administrator rights";
    constexpr uid_t kUser = 65534;
    constexpr gid_t kGroup = 65534;
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString anna = dir.filePath("home/anna");
    TInstallPlaces hers = userPlacesOfHome(anna);
    ASSERT_TRUE(QDir().mkpath(hers.Desktop));
    ASSERT_TRUE(install(buildSetup(), order(0)).ok());
    TInstallOrderRec withEntries = order(1);
    ASSERT_EQ(createUserShortcuts(options, withEntries, hers), QStringList());
    const QString locked = anna + "/locked/Clavora.desktop";
    ASSERT_TRUE(QDir().mkpath(anna + "/locked"));
    ASSERT_TRUE(QFile::copy(hers.Desktop + kDesktopIconFileName, locked));
    const QString log = userEntriesLogPath(hers.Manifests, prefix);
    ASSERT_TRUE(writeAll(log, readAll(log) + ("File=" + locked + "\r\n").toUtf8()));
    // Everything of her home is hers but the locked folder.
    QDirIterator it(anna, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QStringList hersToo{anna};
    while (it.hasNext()) hersToo << it.next();
    for (const QString& path : hersToo) {
        if (path != anna + "/locked") {
            ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), kUser, kGroup), 0);
        }
    }
    ASSERT_EQ(::chmod(QFile::encodeName(anna + "/locked").constData(), 0755), 0);

    TInstallPlaces administrator = userPlacesOfHome(dir.filePath("home/root"));
    administrator.InvokingUserHome = anna;
    const TUninstallReport report = uninstallByLog(options, prefix, administrator);
    ASSERT_EQ(report.Code, rOk);
    EXPECT_FALSE(QFileInfo::exists(hers.UserApplications + kMenuEntryFileName));
    EXPECT_FALSE(QFileInfo::exists(hers.Desktop + kDesktopIconFileName));
    EXPECT_TRUE(QFileInfo::exists(locked));
    EXPECT_EQ(report.EntriesLeft, QStringList{locked});
    EXPECT_TRUE(QFileInfo::exists(log));
    // The administrator's own rights are back.
    EXPECT_TRUE(writeAll(anna + "/locked/again.txt", "root writes here"));
}

TEST_F(UninstallerTest, WithoutALogNothingIsTouched) {
    ASSERT_TRUE(install(buildSetup(), order()).ok());
    for (const QByteArray& log : {QByteArray(), QByteArray("absent")}) {
        if (log.isEmpty())
            ASSERT_TRUE(writeAll(prefix + kInstallLogName, log));
        else
            QFile::remove(prefix + kInstallLogName);
        const TUninstallReport report = uninstallByLog(options, prefix, places);
        EXPECT_EQ(report.Code, rFileNotFound);
        EXPECT_TRUE(QFileInfo::exists(prefix + "clavora"));
        EXPECT_EQ(QDir(places.Manifests).entryList(QDir::Files).size(), 1);
    }
}

} // namespace
} // namespace clavora::test
