#include "admin/UninstallUnit.h"

#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "platform/GlobalResets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace clavora {

namespace {

TUninstallRemoveFile& removeFileSeam() {
    static TUninstallRemoveFile remove;
    return remove;
}
const platform::GlobalResetRegistrar kRemoveSeamReset("UninstallUnit.removeFile", [] { removeFileSeam() = nullptr; });

bool removeFile(const QString& path) { return removeFileSeam() ? removeFileSeam()(path) : QFile::remove(path); }

// The entry itself, not what a link names.
bool isRegularFile(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}
bool isRealFolder(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QString canonicalFolder(const QString& folder) {
    QString c = QFileInfo(folder).canonicalFilePath();
    return c;
}
bool realFolderIsInside(const QString& folder, const QString& realRoot) {
    return realPathInside(canonicalFolder(folder), realRoot);
}

// A regular file whose folder really lies in the program folder (no link on the way).
bool fileInsideProgram(const QString& path, const QString& realRoot) {
    if (!isRegularFile(path)) return false;
    const QFileInfo info(path);
    return realPathInside(canonicalFolder(info.absolutePath()), realRoot);
}

// A .desktop file (no link) that starts this very program, as the installer writes it.
bool startsProgram(const QString& path, const QString& exePath) {
    if (!QDir::isAbsolutePath(path) || !path.endsWith(QStringLiteral(".desktop")) || !isRegularFile(path)) return false;
    QByteArray text;
    if (ReadFileToStringMax(path, text, 64 * 1024) != rOk) return false;
    const QByteArray exec = desktopExecLine(exePath);
    for (const QByteArray& line : text.split('\n'))
        if (line.trimmed() == exec) return true;
    return false;
}

bool inShortcutFolder(const QString& realFolder, const TInstallPlaces& places) {
    if (realFolder.isEmpty()) return false;
    for (const QString& place : {places.Desktop, places.UserApplications, places.SystemApplications})
        if (!place.isEmpty() && canonicalFolder(place) == realFolder) return true;
    return false;
}

// A menu entry or desktop icon of this very program, as the installer wrote it, in one of the
// folders where the installer puts them.
bool isOwnDesktopEntry(const QString& path, const QString& exePath, const TInstallPlaces& places) {
    return inShortcutFolder(canonicalFolder(QFileInfo(path).absolutePath()), places) && startsProgram(path, exePath);
}

// An entry of a user's entries log: as above, or in his home (a desktop folder of another name).
bool isLoggedDesktopEntry(const QString& path, const QString& exePath, const TInstallPlaces& places) {
    const QString realFolder = canonicalFolder(QFileInfo(path).absolutePath());
    const bool inHome = !places.UserHome.isEmpty() && realPathInside(realFolder, canonicalFolder(places.UserHome));
    return (inHome || inShortcutFolder(realFolder, places)) && startsProgram(path, exePath);
}

// While the administrator works in a user's home, the file system is asked with that user's
// rights: a link put into the home leads nowhere the user could not go himself, and what is
// made or removed there is as the user would make or remove it. Without administrator rights
// nothing changes.
class TFileRightsOfHome {
public:
    explicit TFileRightsOfHome(const QString& home) {
        struct stat st {};
        if (::stat(QFile::encodeName(home).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
        if (::geteuid() != 0 || st.st_uid == 0) {
            m_usable = true;
            return;
        }
        m_gid = ::setfsgid(st.st_gid);
        m_uid = ::setfsuid(st.st_uid);
        m_switched = true;
        // setfsuid answers with the former id either way: asked again, it tells the one in force.
        m_usable = ::setfsuid(static_cast<uid_t>(-1)) == static_cast<int>(st.st_uid) &&
                   ::setfsgid(static_cast<gid_t>(-1)) == static_cast<int>(st.st_gid);
    }
    ~TFileRightsOfHome() {
        if (!m_switched) return;
        ::setfsuid(static_cast<uid_t>(m_uid));
        ::setfsgid(static_cast<gid_t>(m_gid));
    }
    TFileRightsOfHome(const TFileRightsOfHome&) = delete;
    TFileRightsOfHome& operator=(const TFileRightsOfHome&) = delete;
    bool usable() const { return m_usable; }

private:
    bool m_usable = false;
    bool m_switched = false;
    int m_uid = 0;
    int m_gid = 0;
};

// The menu entry and desktop icon a user's own process wrote for the program in folder: those
// his entries log lists (named when one stays), then those under the installer's own names
// (left alone, unnamed, when they are not the program's). The log goes once none of its
// entries is left.
void removeUserEntries(const TInstallPlaces& places, const QString& folder, const QString& exePath,
                       TUninstallReport& report) {
    const auto gone = [](const QString& path) {
        const QFileInfo info(path);
        return !info.exists() && !info.isSymLink();
    };
    const QString log = userEntriesLogPath(places.Manifests, folder);
    std::optional<QStringList> logged;
    QByteArray text;
    if (!log.isEmpty() && isRegularFile(log) && ReadFileToStringMax(log, text, kMaxUserEntriesLogBytes) == rOk)
        logged = userEntriesOfLog(text, folder);
    bool loggedLeft = false;
    for (const QString& path : logged.value_or(QStringList())) {
        if (gone(path)) continue;
        if (isLoggedDesktopEntry(path, exePath, places) && removeFile(path)) {
            report.Removed << path;
            continue;
        }
        report.EntriesLeft << path;
        loggedLeft = true;
    }
    QStringList named;
    if (!places.UserApplications.isEmpty()) named << places.UserApplications + kMenuEntryFileName;
    if (!places.Desktop.isEmpty()) named << places.Desktop + kDesktopIconFileName;
    for (const QString& path : named) {
        if ((logged && logged->contains(path)) || gone(path) || !isOwnDesktopEntry(path, exePath, places)) continue;
        if (removeFile(path))
            report.Removed << path;
        else
            report.EntriesLeft << path;
    }
    if (!logged || loggedLeft || !QFile::remove(log)) return;
    // Then the folders the process made for them, those left empty, the deepest first: only
    // real folders inside the home, never the home itself.
    const QString realHome = places.UserHome.isEmpty() ? QString() : canonicalFolder(places.UserHome);
    if (realHome.isEmpty()) return;
    QStringList folders;
    for (const QString& d : userFoldersOfLog(text, folder).value_or(QStringList()))
        folders << QDir::cleanPath(d);
    std::sort(folders.begin(), folders.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    folders.removeDuplicates();
    for (const QString& d : folders) {
        if (!QDir::isAbsolutePath(d) || d == realHome || !isRealFolder(d) || canonicalFolder(d) != d ||
            !realPathInside(d, realHome))
            continue;
        if (QDir().rmdir(d)) report.RemovedDirs << d;
    }
}

// The home the install log names as the one of the user who asked for the rights.
QString installingUserHome(const QByteArray& logText) {
    for (QByteArray line : logText.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        if (line.startsWith("UserHome=")) return QString::fromUtf8(line.mid(9));
    }
    return QString();
}

// An autostart entry that starts this very program (with whatever options), as the main
// window's "deadline check into autostart" writes it.
bool isOwnAutostartEntry(const QString& path, const QString& exePath) {
    if (!path.endsWith(QStringLiteral(".desktop")) || !isRegularFile(path)) return false;
    QByteArray text;
    if (ReadFileToStringMax(path, text, 64 * 1024) != rOk) return false;
    const QByteArray exec = desktopExecLine(exePath);
    for (const QByteArray& line : text.split('\n')) {
        const QByteArray t = line.trimmed();
        if (t == exec || t.startsWith(exec + ' ')) return true;
    }
    return false;
}

// The empty manifests folder of the user, then the product's and the maker's folders above it
// when nothing else is left in them.
void removeEmptyManifestFolders(const QString& manifests, TUninstallReport& report) {
    if (manifests.isEmpty()) return;
    QString folder = QDir::cleanPath(manifests);
    for (int level = 0; level < 3 && QDir::isAbsolutePath(folder) && folder != QStringLiteral("/"); ++level) {
        if (!isRealFolder(folder) || !QDir().rmdir(folder)) return;
        report.RemovedDirs << folder;
        folder = QFileInfo(folder).path();
    }
}

} // namespace

TInstallLogEntries parseInstallLog(const QByteArray& text) {
    TInstallLogEntries e;
    QByteArray t = text;
    if (t.startsWith("\xEF\xBB\xBF")) t.remove(0, 3);
    for (QByteArray line : t.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        const QByteArray head = line.left(5).toLower();
        if (head == "file=")
            e.Files << QString::fromUtf8(line.mid(5));
        else if (head.left(4) == "dir=")
            e.Dirs << QString::fromUtf8(line.mid(4));
    }
    return e;
}

bool isKeptDataFile(const QString& path) {
    const QString ext = QFileInfo(path).suffix().toLower();
    return ext == QStringLiteral("ada") || ext == QStringLiteral("alg") || ext == QStringLiteral("filg") ||
           ext == QStringLiteral("bdb");
}

TUninstallReport uninstallByLog(const TInstallOptions& options, const QString& pgmFolder, const TInstallPlaces& places) {
    TUninstallReport report;
    const QString folder = FolderWithTrailingBackslash(pgmFolder);
    const QString logPath = folder + kInstallLogName;
    QByteArray text;
    if (folder.isEmpty() || !isRegularFile(logPath) || ReadFileToStringMax(logPath, text, kMaxInstallLogBytes) != rOk ||
        text.isEmpty()) {
        report.Code = rFileNotFound;
        return report;
    }
    const QString realRoot = canonicalFolder(folder);
    const QString exePath = folder + options.ExeName;
    const TInstallLogEntries entries = parseInstallLog(text);

    // Files, the last written first.
    for (qsizetype i = entries.Files.size() - 1; i >= 0; --i) {
        const QString& path = entries.Files[i];
        if (path.isEmpty()) continue;
        if (isKeptDataFile(path)) {
            report.Kept << path;
            continue;
        }
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink()) continue; // gone already
        if (!QDir::isAbsolutePath(path) || (!fileInsideProgram(path, realRoot) && !isOwnDesktopEntry(path, exePath, places))) {
            report.Refused << path;
            continue;
        }
        if (removeFile(path))
            report.Removed << path;
        else
            report.Failed << path;
    }
    // The deadline check's autostart entry would start a program that is no longer there.
    if (!places.Autostart.isEmpty()) {
        const QDir autostart(places.Autostart);
        for (const QString& name :
             autostart.entryList({QStringLiteral("*.desktop")}, QDir::Files | QDir::NoSymLinks)) {
            const QString path = autostart.filePath(name);
            if (!isOwnAutostartEntry(path, exePath)) continue;
            if (removeFile(path))
                report.Removed << path;
            else
                report.Failed << path;
        }
    }
    // A file that could not be deleted keeps the log and the manifests, so that the uninstall
    // can be run again once the cause is gone.
    if (!report.Failed.isEmpty()) return report;
    QFile::remove(logPath);

    // The entries that users' own processes wrote after an install with administrator rights:
    // this user's, then (as administrator) those of the user who installed and of the one who
    // asked for the rights now, in their homes.
    removeUserEntries(places, folder, exePath, report);
    QStringList homes;
    for (const QString& home : {installingUserHome(text), places.InvokingUserHome}) {
        if (home.isEmpty() || !QDir::isAbsolutePath(home)) continue;
        const QString clean = QDir::cleanPath(home);
        if (clean == QStringLiteral("/") || homes.contains(clean)) continue;
        if (!places.UserHome.isEmpty() && clean == QDir::cleanPath(places.UserHome)) continue;
        homes << clean;
    }
    for (const QString& home : homes) {
        const TFileRightsOfHome rights(home);
        if (!rights.usable()) continue;
        const TInstallPlaces theirs = userPlacesOfHome(home);
        removeUserEntries(theirs, folder, exePath, report);
        removeEmptyManifestFolders(theirs.Manifests, report);
    }

    // The manifests first: those of an install outside the user's home lie inside the prefix.
    report.RemovedManifests = deleteUninstallEntries(options.ProductName, folder, places.Manifests);
    const QString inPrefix = folder + kPrefixManifestsName;
    if (isRealFolder(QDir::cleanPath(inPrefix)) && realFolderIsInside(inPrefix, realRoot))
        report.RemovedManifests << deleteUninstallEntries(options.ProductName, folder, inPrefix);

    // Folders the install made: inside the program folder or above it on its way, or the
    // folders of its menu entries, icon and manifest (and those above them); never a link,
    // only when empty; the deepest first, so that the log's order does not matter.
    QStringList ownPlaces;
    for (const QString& place : {places.UserApplications, places.SystemApplications, places.Desktop, places.Manifests})
        if (!place.isEmpty()) ownPlaces << QDir::cleanPath(place);
    const auto madeByInstall = [&](const QString& clean) {
        if (realPathInside(clean, realRoot) || realRoot.startsWith(clean + u'/')) return true;
        for (const QString& place : ownPlaces)
            if (place == clean || place.startsWith(clean + u'/')) return true;
        return false;
    };
    // A home, and the folders that hold one, stay even when empty.
    QStringList keptHomes{QDir::cleanPath(QDir::homePath())};
    for (const QString& home : {places.UserHome, places.InvokingUserHome, installingUserHome(text)})
        if (!home.isEmpty() && QDir::isAbsolutePath(home)) keptHomes << QDir::cleanPath(home);
    const auto holdsAHome = [&keptHomes](const QString& clean) {
        for (const QString& home : keptHomes)
            if (home == clean || home.startsWith(clean + u'/')) return true;
        return false;
    };
    const auto realFolderAt = [&holdsAHome](const QString& clean) {
        return QDir::isAbsolutePath(clean) && clean != QStringLiteral("/") && isRealFolder(clean) &&
               canonicalFolder(clean) == clean && !holdsAHome(clean);
    };
    QStringList dirs;
    for (const QString& d : entries.Dirs) {
        const QString clean = QDir::cleanPath(d);
        if (realFolderAt(clean) && madeByInstall(clean)) dirs << clean;
    }
    QStringList byDepth = dirs;
    std::sort(byDepth.begin(), byDepth.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    byDepth.removeDuplicates();
    for (const QString& d : byDepth)
        if (QDir().rmdir(d)) report.RemovedDirs << d;
    // Then the folder that held each of them, when nothing else is left in it.
    for (const QString& d : dirs) {
        const QString parent = QFileInfo(d).path();
        if (parent == d || !realFolderAt(parent)) continue;
        if (QDir().rmdir(parent)) report.RemovedDirs << parent;
    }
    removeEmptyManifestFolders(places.Manifests, report);
    return report;
}

QString uninstallReportText(const TUninstallReport& report) {
    const auto english = [](const QString& text) { return TranslateText(text, kLangEnglish).Text; };
    if (report.Code != rOk)
        return english(QStringLiteral("Nothing was uninstalled: the install log was not found."));
    // Entries of the log that lie outside the program (a desktop folder that moved, a link) are
    // named, so that the user can remove them; the log that named them is gone afterwards.
    const QString refused =
        report.Refused.isEmpty()
            ? QString()
            : QStringLiteral("\r\r") +
                  english(QStringLiteral(
                      "These entries of the install log lie outside the program and were left:")) +
                  u'\r' + report.Refused.join(u'\r');
    const QString entriesLeft =
        report.EntriesLeft.isEmpty()
            ? QString()
            : QStringLiteral("\r\r") +
                  english(QStringLiteral("These menu entries and desktop icons could not be removed:")) + u'\r' +
                  report.EntriesLeft.join(u'\r');
    if (report.Failed.isEmpty())
        return english(QStringLiteral("Clavora has been uninstalled. Data files stay where they are.")) +
               (report.Kept.isEmpty() ? QString() : u'\r' + report.Kept.join(u'\r')) + refused + entriesLeft;
    return english(QStringLiteral("These files could not be deleted:")) + u'\r' + report.Failed.join(u'\r') +
           QStringLiteral("\r\r") +
           english(QStringLiteral(
               "The install log and the uninstall entry were kept, so that the uninstall can be "
               "run again once these files can be deleted.")) +
           refused;
}

TUninstallRemoveFile setUninstallRemoveFile(TUninstallRemoveFile remove) {
    return std::exchange(removeFileSeam(), std::move(remove));
}

QString findUninstallKey(const QString& productName, const QString& folder, const QString& manifests) {
    if (productName.isEmpty() || manifests.isEmpty()) return QString();
    const QString prefix = productName.toUpper() + u' ';
    const QString wanted = QDir::cleanPath(folder);
    const QStringList names = QDir(manifests).entryList({QStringLiteral("*.ini")}, QDir::Files | QDir::NoSymLinks, QDir::Name);
    for (const QString& name : names) {
        if (!name.toUpper().startsWith(prefix)) continue;
        QByteArray text;
        const QString path = QDir(manifests).filePath(name);
        if (!isRegularFile(path) || ReadFileToStringMax(path, text, 64 * 1024) != rOk) continue;
        for (QByteArray line : text.split('\n')) {
            line = line.trimmed();
            if (!line.startsWith("DisplayIcon=")) continue;
            const QString icon = QString::fromUtf8(line.mid(12));
            if (QDir::cleanPath(QFileInfo(icon).absolutePath()) == wanted) return name.chopped(4);
        }
    }
    return QString();
}

QStringList deleteUninstallEntries(const QString& productName, const QString& folder, const QString& manifests) {
    QStringList removed;
    for (int i = 0; i < 3; ++i) {
        const QString key = findUninstallKey(productName, folder, manifests);
        if (key.isEmpty()) break;
        if (!QFile::remove(QDir(manifests).filePath(key + QStringLiteral(".ini")))) break;
        removed << key;
    }
    return removed;
}

} // namespace clavora
