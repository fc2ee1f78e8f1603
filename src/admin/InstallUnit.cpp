/*
 * Carries out an install: unpacks the file lists held in the running program's sections into a
 * prefix and adds an uninstall entry, shortcuts and an install log. A TInstall carries order,
 * options and places through both phases and collects the written files, created folders and
 * failed writes from which the log and the warnings are made. doInstall_Begin checks the sections
 * and prepares the prefix, and doInstall_Finish extracts, registers, logs and starts the program.
 * For administrator rights the order travels as a command string to an elevated copy, which
 * decodes it and runs the same phases; the user's own entries are written separately.
 */
#include "admin/InstallUnit.h"

#include "database/MandantUnit.h"
#include "foundation/CommandStrUnit.h"
#include "foundation/DebugUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "foundation/SelfLoadSectionsUnit.h"
#include "foundation/SettingsStoreUnit.h"
#include "platform/GlobalResets.h"
#include "platform/Presenter.h"
#include "platform/ProcessLauncher.h"
#include "platform/Win1252.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace clavora {

namespace {

// The reader finds an order by this group and the command below and skips a record in which either
// differs, so InstallOrderToCommandStr and CommandStrToInstallOrder must keep sharing both values.
constexpr uint8_t kInstallGroup = 1;
constexpr uint8_t kOrderCommand = '(';
// Two length bytes plus five flag bytes, 2 + 5 = 7. One more flag means raising this together with
// the flag lists in the writer and the reader, because the reader indexes its list up to this
// bound.
constexpr int kOrderFixedBytes = 7;
const QByteArray kLibrarySection = QByteArrayLiteral("wkHtmlToX64.dll");
// The maker tag of the log's second line; no reader checks it.
const QByteArray kLogMakerTag = QByteArrayLiteral("TarvoSetup");

// Callers append names such as "applications/" directly, so the result has to end in a separator,
// also when Qt knows no location and the usual folder below the home is taken.
QString dataHome() {
    QString home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (home.isEmpty()) home = QDir::homePath() + QStringLiteral("/.local/share");
    return FolderWithTrailingBackslash(home);
}

// Bundles code, function name and affected path, so that a caller can tell where an install
// stopped and at which file. The path stays empty where none is concerned.
TResultRec result(TStandardResult code, const char* function, const QString& fileName = QString()) {
    TResultRec rec;
    rec.Code = code;
    rec.FunctionName = QString::fromLatin1(function);
    rec.FileName = fileName;
    return rec;
}

// The path's real folder lies inside root (both resolved; root itself counts).
bool realFolderInside(const QString& folder, const QString& root) {
    // canonicalFilePath resolves links and gives an empty string for a path that does not exist,
    // and realPathInside refuses empty input. Both folders must therefore exist before they are
    // tested.
    return realPathInside(QFileInfo(folder).canonicalFilePath(), QFileInfo(root).canonicalFilePath());
}

// The file-list records of a section: name and content pairs; nullopt with the reason when
// the list is malformed or a name is refused.
struct TSectionFile {
    QString name;
    QByteArray content;
};
// Outcome of parsing one section. Use files only while code is rOk: a list that breaks off with an
// error still holds the pairs read before it. refusedName is filled only when
// checkedSectionFileName turned a name down.
struct TSectionFiles {
    std::vector<TSectionFile> files;
    TStandardResult code = rOk;
    QString refusedName;
};
// Keeps the last name in pending until its content arrives. The order name, content, name, content
// gives two files; name, name ends with rDifferentID; content without a waiting name ends with
// rNoFilename.
TSectionFiles readSectionFiles(const QByteArray& sectionData) {
    TSectionFiles out;
    TCommandStr cs;
    cs.loadFrom(sectionData);
    TCommandRec rec;
    std::optional<QByteArray> pending;
    while (cs.readNext(rec) == crRecordRead) {
        if (rec.Command == kFileListNameCommand) {
            if (pending) {
                out.code = rDifferentID;
                return out;
            }
            pending = commandRecDataToString(rec);
        } else if (rec.Command == kFileListContentCommand) {
            if (!pending) {
                out.code = rNoFilename;
                return out;
            }
            // Names are checked while parsing, so a refused one is reported before a caller has
            // written any file of the same list.
            const std::optional<QString> name = checkedSectionFileName(*pending);
            if (!name) {
                out.code = rInvalidFilename;
                out.refusedName = QString::fromUtf8(*pending);
                return out;
            }
            out.files.push_back({*name, commandRecDataToString(rec)});
            pending.reset();
        } else {
            // Another command drops the waiting name. The order name, other, content therefore
            // ends with rNoFilename instead of pairing the content with a name it does not
            // directly follow.
            pending.reset();
        }
    }
    return out;
}

// Line form of the logs, the uninstall entry and FolderId.ini. The .desktop text is put together
// with a plain line feed instead.
QByteArray crlf(const QString& line) { return line.toUtf8() + "\r\n"; }

// Escapes a text for a value of a .desktop file.
QString desktopStringValue(const QString& s) {
    // The value must stay on one line: a raw line break would end it and turn the rest into
    // another line of the entry. The path "/opt/a\b" comes out as "/opt/a\\b".
    QString out;
    for (const QChar c : s) {
        switch (c.unicode()) {
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        default: out += c;
        }
    }
    return out;
}

// One quoted argument of an Exec key: '"', '`', '$' and '\' escaped inside the quotes, '%'
// doubled (a field code otherwise).
QString desktopExecArgument(const QString& arg) {
    // The quotes keep a path with spaces together as one argument. The path /opt/50%/a$b gives
    // "/opt/50%%/a\$b", with the quotes as part of the result.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : arg) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += u'\\';
        if (c == u'%') quoted += u'%';
        quoted += c;
    }
    quoted += u'"';
    return quoted;
}

// Shared by the desktop icon and the menu entry. Writing through saveFile refuses a link standing
// at the target and puts the new file into WrittenFiles, from which the logs are made.
bool createShortcutIn(TInstall& install, const QString& folder, const QString& fileName, bool executable) {
    if (folder.isEmpty()) return false;
    const QString exe = installedExePath(install);
    const QString icon = install.Order.DestPath + kIconFileName;
    const QString link = FolderWithTrailingBackslash(folder) + fileName;
    if (install.saveFile(link, desktopEntryText(install.Options.DisplayName, exe, icon)) != rOk) return false;
    // The execute bits are added to the permissions the file already has. Desktop environments
    // commonly refuse to start an icon on the desktop that is not marked executable; a menu entry
    // does without it.
    if (executable) QFile::setPermissions(link, QFile::permissions(link) | QFile::ExeOwner | QFile::ExeUser);
    return true;
}

// Adds the entries the install wrote, and the folders it made, to the user's log of the
// prefix's entries (a later install into the same prefix keeps what the log held).
bool writeUserEntriesLog(TInstall& install, const QString& prefix) {
    const QString manifests = install.Places.Manifests;
    const QString path = userEntriesLogPath(manifests, prefix);
    // The folder is made before CreatedDirs is read further down, so that a folder created just
    // for this log is listed in it as well.
    if (path.isEmpty() || !install.forceInstallDirs(manifests)) return false;
    const QFileInfo info(path);
    // Anything but a regular file at the log's place, a link included, is left as it is and the
    // write counts as failed.
    if (info.isSymLink() || (info.exists() && !info.isFile())) return false;
    QStringList files;
    QStringList folders;
    QByteArray old;
    if (info.exists() && ReadFileToStringMax(path, old, kMaxUserEntriesLogBytes) == rOk) {
        // A log that belongs to another prefix yields nullopt and counts as empty here, so its
        // entries are not carried over into this one.
        files = userEntriesOfLog(old, prefix).value_or(QStringList());
        folders = userFoldersOfLog(old, prefix).value_or(QStringList());
    }
    for (const QString& e : install.WrittenFiles)
        if (!files.contains(e)) files << e;
    for (const QString& d : install.CreatedDirs)
        if (!folders.contains(d)) folders << d;
    QByteArray text = QByteArray("\xEF\xBB\xBF") + crlf(QStringLiteral("PgmPath=") + prefix);
    for (const QString& f : files) text += crlf(QStringLiteral("File=") + f);
    for (const QString& d : folders) text += crlf(QStringLiteral("Dir=") + d);
    QSaveFile file(path);
    // QSaveFile writes a temporary file and renames it on commit. With the fallback off, a folder
    // that allows no temporary file gives an error rather than an in-place write that could leave
    // half a log and lose the earlier entries.
    file.setDirectWriteFallback(false);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
}

// The lines of a user's entries log that begin with key, without it; nullopt when the log is
// not the one of prefix.
std::optional<QStringList> userLogLines(const QByteArray& text, const QString& prefix,
                                        const QByteArray& key) {
    // Reads the log with or without a byte-order mark and with either line ending. For the key
    // "File=" the line "File=/home/u/a.desktop" gives "/home/u/a.desktop", and a bare "File=" is
    // dropped. The prefixes are compared after cleanPath, so "/opt/x/" and "/opt/x" count as the
    // same.
    QStringList lines;
    bool ofPrefix = false;
    QByteArray t = text;
    if (t.startsWith("\xEF\xBB\xBF")) t.remove(0, 3);
    for (QByteArray line : t.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        if (line.startsWith("PgmPath="))
            ofPrefix = QDir::cleanPath(QString::fromUtf8(line.mid(8))) == QDir::cleanPath(prefix);
        else if (line.startsWith(key) && line.size() > key.size())
            lines << QString::fromUtf8(line.mid(key.size()));
    }
    // Decided after the loop, so the PgmPath line may stand anywhere in the log. An empty list
    // means the right log without such lines, which callers can tell from nullopt.
    if (!ofPrefix) return std::nullopt;
    lines.removeDuplicates();
    return lines;
}

} // namespace

bool realPathInside(const QString& realPath, const QString& realRoot) {
    if (realPath.isEmpty() || realRoot.isEmpty()) return false;
    // The added '/' keeps a neighbour out: "/opt/ab" starts with "/opt/a" but not with "/opt/a/".
    // For the root "/" nothing is added, since "//" would match no resolved path.
    return realPath == realRoot || realPath.startsWith(realRoot == u'/' ? realRoot : realRoot + u'/');
}

// ---------------------------------------------------------------------------------------------
// Description and places

TInstallOptions fillProgramDescriptor() {
    // Title and version come from PgmSet where it has them and from the built-in constants
    // otherwise, so the descriptor is complete even before PgmSet is filled.
    TInstallOptions o;
    o.DisplayName = PgmSet().Title.isEmpty() ? kPgmTitle : PgmSet().Title;
    o.Version = PgmSet().Version.isEmpty() ? kPgmVersion : PgmSet().Version;
    o.ProductName = QStringLiteral("Clavora");
    o.ExeName = kProgramFileName;
    o.Publisher = QStringLiteral("Tarvo GmbH");
    o.InfoUrl = QStringLiteral("https://clavora.example.org/");
    // The installed program is to open the same data as the running one. This folder ends up as
    // DataPath in the installed ini file and as the datapath argument of an elevated install.
    o.DataFolder =
        gClientsRoot().isEmpty() ? defaultUserDataFolder() : FolderWithTrailingBackslash(gClientsRoot());
    return o;
}

QString defaultUserDataFolder() {
    return dataHome() + QStringLiteral("Tarvo/Clavora/Data/");
}

// Paths for the user running this process. They are only computed here; folders are created later
// by forceInstallDirs, which also records them.
TInstallPlaces defaultInstallPlaces() {
    TInstallPlaces p;
    const QString data = dataHome();
    p.UserApplications = data + QStringLiteral("applications/");
    p.SystemApplications = QStringLiteral("/usr/local/share/applications/");
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // Qt can answer with the home folder when there is no separate desktop folder. Desktop then
    // stays empty, createShortcutIn returns false, and the icon is reported as failed instead of
    // landing in the home folder.
    if (!desktop.isEmpty() && desktop != QDir::homePath() && QFileInfo(desktop).isDir())
        p.Desktop = FolderWithTrailingBackslash(desktop);
    p.Manifests = data + QStringLiteral("Tarvo/Clavora/Uninstall/");
    QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty()) config = QDir::homePath() + QStringLiteral("/.config");
    p.Autostart = FolderWithTrailingBackslash(config) + QStringLiteral("autostart/");
    p.UserHome = QDir::homePath();
    p.InvokingUserHome = invokingUserHome();
    return p;
}

// Like defaultInstallPlaces, but for a home that need not be the running user's, so fixed folder
// names are used and not QStandardPaths, which answers for this process. SystemApplications and
// InvokingUserHome are not set.
TInstallPlaces userPlacesOfHome(const QString& home) {
    TInstallPlaces p;
    const QString h = FolderWithTrailingBackslash(QDir::cleanPath(home));
    // An empty or relative home gives places without paths. The functions that write entries treat
    // an empty folder as a failure, so nothing lands relative to the working folder.
    if (home.isEmpty() || !QDir::isAbsolutePath(home)) return p;
    p.UserApplications = h + QStringLiteral(".local/share/applications/");
    p.Desktop = h + QStringLiteral("Desktop/");
    p.Manifests = h + QStringLiteral(".local/share/Tarvo/Clavora/Uninstall/");
    p.Autostart = h + QStringLiteral(".config/autostart/");
    p.UserHome = QDir::cleanPath(home);
    return p;
}

// Home of the user behind an elevated run, or an empty string when the process is not root or no
// such user can be found. It is written to the install log as UserHome.
QString invokingUserHome() {
    if (::geteuid() != 0) return QString();
    // pkexec and sudo name the user who asked for the rights.
    for (const char* name : {"PKEXEC_UID", "SUDO_UID"}) {
        bool ok = false;
        const uint uid = qEnvironmentVariable(name).toUInt(&ok);
        // A variable that is missing or not a number fails the conversion, and uid 0 would only
        // name root again. Either way the next variable is tried.
        if (!ok || uid == 0) continue;
        passwd entry{};
        passwd* found = nullptr;
        // getpwuid_r places the strings of the entry in this buffer, so pw_dir is valid only as
        // long as the buffer lives. It is converted to a QString before the loop iteration ends.
        std::vector<char> buffer(16384);
        if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir) continue;
        const QString home = QFile::decodeName(found->pw_dir);
        // Service accounts may have "/" as home. Taking it would place user entries directly below
        // the root folder, so it is passed over.
        if (QDir::isAbsolutePath(home) && QDir::cleanPath(home) != QStringLiteral("/")) return QDir::cleanPath(home);
    }
    return QString();
}

// One log per prefix in a shared folder: the name holds the first 16 hex digits of the SHA-1 of
// the cleaned path. "/opt/x/" and "/opt/x" share one log. The PgmPath line inside tells whether a
// log really belongs to the prefix, so the name alone need not prove it.
QString userEntriesLogPath(const QString& manifests, const QString& prefix) {
    if (manifests.isEmpty() || prefix.isEmpty()) return QString();
    const QByteArray hash =
        QCryptographicHash::hash(QDir::cleanPath(prefix).toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return FolderWithTrailingBackslash(manifests) + QStringLiteral("UserEntries-") + QString::fromLatin1(hash) +
           QStringLiteral(".log");
}

std::optional<QStringList> userEntriesOfLog(const QByteArray& text, const QString& prefix) {
    return userLogLines(text, prefix, "File=");
}

std::optional<QStringList> userFoldersOfLog(const QByteArray& text, const QString& prefix) {
    return userLogLines(text, prefix, "Dir=");
}

// Needs both the program and the install log as regular files. A program that was merely copied
// there has no log and does not count, and neither does a link in place of either file.
bool isInstalledIn(const QString& prefix, const TInstallOptions& options) {
    const QString folder = FolderWithTrailingBackslash(prefix);
    if (folder.isEmpty() || options.ExeName.isEmpty()) return false;
    const QFileInfo program(folder + options.ExeName);
    const QFileInfo log(folder + kInstallLogName);
    return program.isFile() && !program.isSymLink() && log.isFile() && !log.isSymLink();
}

// A prefix in the user's home uses the user's manifests folder, another one keeps its entries
// inside the prefix. For the home "/home/u" the prefix "/home/u/opt" is the user's while
// "/home/u2/opt" is not, because the comparison includes the '/'. Without a known home the user's
// folder is taken.
QString uninstallManifestFolder(const QString& prefix, const TInstallPlaces& places) {
    if (places.UserHome.isEmpty()) return places.Manifests;
    const QString home = QDir::cleanPath(places.UserHome);
    const QString folder = QDir::cleanPath(prefix);
    const bool ofThisUser = folder == home || folder.startsWith(home == u'/' ? home : home + u'/');
    return ofThisUser ? places.Manifests : FolderWithTrailingBackslash(prefix) + kPrefixManifestsName;
}

// Climbs to the nearest existing ancestor and tests that one, because missing folders would be
// created there. If only "/opt" exists, the answer for "/opt/Tarvo/Clavora/" is whether "/opt" can
// be written and entered. Nothing is created by asking.
bool folderWritableOrCreatable(const QString& folder) {
    QString f = QDir::cleanPath(folder);
    if (f.isEmpty() || !QDir::isAbsolutePath(f)) return false;
    while (!QFileInfo::exists(f) && f != u'/') f = QFileInfo(f).absolutePath();
    const QFileInfo info(f);
    return info.isDir() && ::access(QFile::encodeName(f).constData(), W_OK | X_OK) == 0;
}

QString userInstallPrefix() { return QDir::homePath() + QStringLiteral("/.local/opt/Tarvo/Clavora/"); }
QString systemInstallPrefix() { return QStringLiteral("/opt/Tarvo/Clavora/"); }

// ---------------------------------------------------------------------------------------------
// TInstall

TInstall::TInstall(const TInstallOptions& options, const TInstallOrderRec& order, TFileSections* sections,
                   TInstallPlaces places)
    : Options(options), Order(order), Places(std::move(places)), Sections(sections) {}

// Works like mkdir -p but records each folder it makes, parents first. With only "/opt" present,
// "/opt/Tarvo/Clavora/" adds "/opt/Tarvo" and then "/opt/Tarvo/Clavora" to CreatedDirs. Folders
// that were there before are not recorded, so the log names just what this install made.
bool TInstall::forceInstallDirs(const QString& folder) {
    QString name = folder;
    while (name.size() > 1 && name.endsWith(u'/')) name.chop(1);
    if (name.isEmpty()) return false;
    const QFileInfo info(name);
    if (info.isDir()) return true;
    // A link or a file in the folder's place is not made over.
    if (info.exists() || info.isSymLink()) return false;
    const qsizetype cut = name.lastIndexOf(u'/');
    if (cut < 0) return false;
    // A cut at 0 means a folder directly below the root, such as "/opt"; left(0) would give an
    // empty parent there and the recursion would fail.
    const QString parent = cut == 0 ? QStringLiteral("/") : name.left(cut);
    if (parent == name || !forceInstallDirs(parent)) return false;
    if (!QDir().mkdir(name)) return false;
    // Recorded right after it is made, so that when a deeper level fails, the parents already
    // created still reach the log.
    CreatedDirs << name;
    return true;
}

// A path written twice in one install is listed once, which keeps the log free of repeated File
// lines.
void TInstall::addWrittenFile(const QString& path) {
    const QString p = path.trimmed();
    if (!p.isEmpty() && !WrittenFiles.contains(p)) WrittenFiles << p;
}

// The common way to write a file of the install, inside the prefix or outside it as for shortcuts.
// All checks come before the first change on disk, and the path is recorded only after the commit,
// so WrittenFiles holds no file whose write failed.
TStandardResult TInstall::saveFile(const QString& path, const QByteArray& bytes) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) return rParametersErr;
    const QFileInfo info(path);
    // A link at the target is refused rather than written to, as are a folder and a special file.
    // An existing regular file is replaced.
    if (info.isSymLink() || (info.exists() && !info.isFile())) return rInvalidFilename;
    const QString folder = info.absolutePath();
    // Below the prefix, a folder that links out of it is neither written through nor made
    // through: the nearest folder that exists must really lie inside.
    if (path.startsWith(Order.DestPath)) {
        // Climbs until something exists or the prefix is reached. For the prefix "/opt/T/" and
        // "/opt/T/System/a.lng" with System missing, it goes from "/opt/T/System" to "/opt/T",
        // which resolves to the root itself and is accepted. The prefix must already exist, or the
        // test refuses every file below it; doInstall_Begin and installCvTEMP create it first.
        QString existing = folder;
        while (!QFileInfo(existing).exists() && existing.size() > Order.DestPath.size())
            existing = QFileInfo(existing).absolutePath();
        if (!realFolderInside(existing, Order.DestPath)) return rInvalidPath;
    }
    // Comes after the link test above, as creating folders first could already make some outside
    // the prefix.
    if (!forceInstallDirs(folder)) return rCannotCreateFolder;
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) return rCannotCreateFile;
    if (file.write(bytes) != bytes.size() || !file.commit()) return rFileWriteErr;
    // Only the program file gets fixed permissions: the owner may write, everyone may read and run
    // it. Without that, an installed program would lack its execute bit, since the section records
    // carry just a name and content.
    if (path == Order.DestPath + Options.ExeName)
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                        QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther | QFile::ReadUser |
                                        QFile::WriteUser | QFile::ExeUser);
    addWrittenFile(path);
    return rOk;
}

// ---------------------------------------------------------------------------------------------
// Sections

std::optional<QString> checkedSectionFileName(const QByteArray& name) {
    if (name.isEmpty() || name.size() > 4096 || name.contains('\0')) return std::nullopt;
    QString n = QString::fromUtf8(name);
    // Separators are unified before the tests below, so that "..\x" is caught as a ".." part too.
    // The name "System\Clavora.lng" is accepted as "System/Clavora.lng".
    n.replace(u'\\', u'/');
    if (n.startsWith(u'/')) return std::nullopt;
    if (n.size() >= 2 && n.at(1) == u':') return std::nullopt; // a drive letter
    // Apart from being awkward on disk, a line break in a name would split its File line in the
    // install log, which is read line by line.
    for (const QChar c : n)
        if (c.unicode() < 32 || c.unicode() == 0x7F) return std::nullopt;
    const QStringList parts = n.split(u'/');
    // An empty part covers a doubled and a trailing '/', for instance "a//b" and "System/". With
    // "." and ".." refused as well, the name can be appended to the destination and stays below it
    // by its text; saveFile checks the links.
    for (const QString& part : parts)
        if (part.isEmpty() || part == QStringLiteral(".") || part == QStringLiteral("..") || part.size() > 255)
            return std::nullopt;
    return n;
}

// Has two uses. Without an install it only checks the list, and with one it writes the files below
// destFolder. The list is parsed completely first, so a malformed one writes nothing; a failed
// write stops the loop, and the files before it remain on disk and in WrittenFiles.
TResultRec saveFilesFromCommandStr(const QByteArray& sectionData, const QString& destFolder, TInstall* install) {
    TResultRec rec = result(rOk, "saveFilesFromCommandStr()");
    const TSectionFiles list = readSectionFiles(sectionData);
    if (list.code != rOk) {
        rec.Code = list.code;
        rec.FileName = list.refusedName;
        return rec;
    }
    if (!install) return rec;
    if (destFolder.isEmpty()) {
        rec.Code = rParametersErr;
        return rec;
    }
    for (const TSectionFile& f : list.files) {
        // Plain concatenation: destFolder has to end in '/', otherwise the file name would be
        // joined to the last folder's name.
        const QString path = destFolder + f.name;
        rec.Code = install->saveFile(path, f.content);
        if (rec.Code != rOk) {
            rec.FileName = path;
            return rec;
        }
    }
    return rec;
}

// Removes files left by earlier installs in the same prefix. It runs after the sections have been
// written, so a section must not deliver a file under one of these names, nor into Help.
void deleteObsoleteFiles(const TInstall& install) {
    const QString dest = install.Order.DestPath;
    if (dest.isEmpty()) return;
    const QString root = QFileInfo(dest).canonicalFilePath();
    // Only a regular file or a real folder whose folder really lies in the prefix; a link is
    // neither followed nor removed.
    const auto inside = [&root](const QFileInfo& f) {
        // The parent folder is resolved, not the file alone: if System were a link to a folder
        // elsewhere, System/Clavora.lng would look like a plain file and yet lie outside the
        // prefix.
        return !f.isSymLink() && realFolderInside(f.absolutePath(), root);
    };
    for (const QString& name : {QStringLiteral("uninstall.exe"), QStringLiteral("System/Clavora.lng"),
                                QStringLiteral("System/DemoTour.lng"), QStringLiteral("System/DemoData-DE-PL.csv"),
                                QStringLiteral("System/LockingPlan.lng"), QStringLiteral("System/SoCert.xml")}) {
        const QFileInfo f(dest + name);
        if (f.isFile() && inside(f)) (void)QFile::remove(f.filePath());
    }
    const QFileInfo help(dest + QStringLiteral("Help"));
    if (help.isDir() && inside(help)) (void)QDir(help.filePath()).removeRecursively();
}

QByteArray folderIdText(const QString& version, const QString& guid) {
    return crlf(QStringLiteral("Folder.Id=Tarvo.Clavora.System")) + crlf(QStringLiteral("App.Id=Tarvo.Clavora")) +
           crlf(QStringLiteral("App.Version=") + version) + crlf(QStringLiteral("Folder.GUID=") + guid);
}

// Writes FolderId.ini with a fresh GUID on each call, so installing again into the same folder
// changes its id. The write goes through saveFile and is therefore logged and checked like the
// others.
TResultRec saveFolderId(TInstall& install, const QString& folder) {
    if (folder.isEmpty()) return result(rParametersErr, "saveFolderId()");
    const QString path = FolderWithTrailingBackslash(folder) + QStringLiteral("FolderId.ini");
    const QString guid = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    return result(install.saveFile(path, folderIdText(PgmSet().Version.isEmpty() ? kPgmVersion : PgmSet().Version, guid)),
                  "saveFolderId()", path);
}

// Works in two passes: one reads and checks all the needed sections, the other writes. With write
// false it stops after the first, which is how doInstall_Begin tests the setup file, and no
// destination is needed. withProgramFiles false leaves out the program section, the clean-up and
// the data folder, as installCvTEMP needs it.
TResultRec extractAllCVInstallFiles(TInstall& install, bool withProgramFiles, bool write) {
    TFileSections& sections = install.Sections ? *install.Sections : TFileSections::getInstance();
    TResultRec rec;
    sections.loadSelf(rec);
    if (!rec.ok()) return rec;
    if (write && install.Order.DestPath.isEmpty()) return result(rObjectNIL, "extractAllCVInstallFiles()");
    const QString dest = install.Order.DestPath;
    QList<QByteArray> names;
    // Order matters for the result: sections are written in this order, so where two hold the same
    // name the later one's content remains.
    if (withProgramFiles) names << kSectionPgmFiles;
    names << kSectionMiscSysFiles << kSectionLngFilesDE << kSectionLngFilesEN;
    // Every section is read and every name checked before the first file is written.
    QList<QByteArray> data;
    for (const QByteArray& name : names) {
        QByteArray bytes;
        TSectionFault fault = sfNone;
        // A section that is absent or unreadable ends the install here with its name and the
        // reason, before the disk is touched.
        if (!sections.readSection(name, true, bytes, &fault)) {
            TResultRec r = result(rNoData, "extractAllCVInstallFiles()", QString::fromUtf8(name));
            r.Detail = sectionFaultText(fault);
            return r;
        }
        TResultRec check = saveFilesFromCommandStr(bytes, QString(), nullptr);
        if (!check.ok()) {
            // FileName already holds the refused file name, if there was one, so the section it
            // came from goes into Detail.
            check.Detail = QString::fromUtf8(name);
            return check;
        }
        data << bytes;
    }
    if (write) {
        for (qsizetype i = 0; i < names.size(); ++i) {
            TResultRec r = saveFilesFromCommandStr(data[i], dest, &install);
            if (!r.ok()) return r;
        }
        // Manuals of older versions.
        for (const char* old : {"Anleitung_CLAVORA.pdf", "UserGuide.pdf"}) {
            const QFileInfo f(dest + QString::fromLatin1(old));
            if (f.isFile() && !f.isSymLink()) QFile::remove(f.filePath());
        }
        if (withProgramFiles) deleteObsoleteFiles(install);
        // The HTML-to-PDF library of the other platform is not used here; a setup file that
        // carries it anyway gets it written beside the system files.
        if (withProgramFiles && sections.hasSection(kLibrarySection)) {
            const TResultRec r = extractAndSaveFile(true, &sections, &install, kLibrarySection,
                                                    dest + QStringLiteral("System/") + QString::fromUtf8(kLibrarySection));
            if (!r.ok()) return r;
        }
        // Written after the sections, so that it replaces a FolderId.ini which one of them might
        // have delivered.
        TResultRec r = saveFolderId(install, dest + QStringLiteral("System/"));
        if (!r.ok()) return r;
        const QString ini = dest + QStringLiteral("Clavora.ini");
        // The installed program opens the data it was installed with; an ini that names a data
        // folder already keeps it.
        const QString dataFolder = withProgramFiles ? install.Options.DataFolder : QString();
        // Written as the settings store writes its files: Windows-1252 where the path fits,
        // else UTF-8 with a byte-order mark, so that a folder such as "/home/łukasz/" reads
        // back unchanged.
        const QString dataPathText = QStringLiteral("DataPath=") + dataFolder;
        const QByteArray dataPathLine =
            dataFolder.isEmpty() ? QByteArray()
            : platform::isWin1252Encodable(dataPathText)
                ? platform::toWin1252(dataPathText) + "\r\n"
                : QByteArray("\xEF\xBB\xBF") + dataPathText.toUtf8() + "\r\n";
        // A new ini is written even if there is no data folder to name, and is then empty. The
        // separate link test matters because exists() is false for a link whose target is missing.
        if (!QFileInfo::exists(ini) && !QFileInfo(ini).isSymLink()) {
            const TStandardResult c = install.saveFile(ini, dataPathLine);
            if (c != rOk) return result(c, "extractAllCVInstallFiles()", ini);
        } else if (!dataPathLine.isEmpty() && QFileInfo(ini).isFile() && !QFileInfo(ini).isSymLink()) {
            // Changes only an empty DataPath and keeps the other settings. The file is saved by
            // the store and not by saveFile, so an ini that was there before is not logged as
            // written by this install.
            TIniFileStore store;
            if (store.loadFromFile(ini) == rOk &&
                store.value(QStringLiteral("DataPath")).trimmed().isEmpty()) {
                store.setValue(QStringLiteral("DataPath"), dataFolder);
                if (!store.saveToFile()) return result(rFileWriteErr, "extractAllCVInstallFiles()", ini);
            }
        }
    }
    return result(rOk, "extractAllCVInstallFiles()");
}

void initInstallUnit() {
    if (PgmSet().PgmFolder.isEmpty()) DebugMessage(QStringLiteral("Error: PgmSet not initialized"));
}

// Both phases call the extractor through this reference, so it can be exchanged; an empty one
// makes them return rParametersErr. Being a local static, it is set up on first use, whatever the
// order in which other globals are initialised.
TExtractInstallFilesProc& ExtractInstallFilesProc() {
    static TExtractInstallFilesProc proc = extractAllCVInstallFiles;
    return proc;
}

namespace {
// Registers a step that puts the standard extractor back, so that a replacement does not outlast a
// global reset.
const platform::GlobalResetRegistrar g_extractReset("admin.InstallUnit.extract", [] {
    ExtractInstallFilesProc() = extractAllCVInstallFiles;
});
} // namespace

// Unpacks just the system and language files for a program that runs without being installed. No
// shortcut, uninstall entry or install log is written, and DataPath is not set.
TResultRec installCvTEMP(const QString& folder, TFileSections* sections) {
    if (folder.isEmpty()) return result(rCannotCreateFolder, "installCvTEMP()");
    TInstallOrderRec order;
    order.DestPath = FolderWithTrailingBackslash(folder);
    TInstall install(fillProgramDescriptor(), order, sections);
    if (!install.forceInstallDirs(order.DestPath))
        return result(rCannotCreateFolder, "installCvTEMP()", order.DestPath);
    // PgmFolder is changed only when this succeeds; after a failure the program goes on with the
    // folder it had.
    TResultRec r = extractAllCVInstallFiles(install, false, true);
    if (!r.ok()) return r;
    // System files are looked for there for the rest of the run.
    PgmSet().PgmFolder = order.DestPath;
    return r;
}

// ---------------------------------------------------------------------------------------------
// The two phases

TResultRec doInstall_Begin(TInstall& install, bool checkFiles) {
    if (install.Order.DestPath.isEmpty()) return result(rNoPath, "doInstall_Begin()");
    // The check comes before the folder is made, so a damaged setup file leaves no empty prefix
    // behind.
    if (checkFiles) {
        if (!ExtractInstallFilesProc()) return result(rParametersErr, "doInstall_Begin()");
        TResultRec r = ExtractInstallFilesProc()(install, true, false);
        if (!r.ok()) return r;
    }
    const QString dest = install.Order.DestPath;
    if (!install.forceInstallDirs(dest)) return result(rCannotCreateFolder, "doInstall_Begin()", dest);
    // The status of this call becomes the result of the phase, with the folder named on failure.
    // doInstall_Finish is not entered unless it is rOk.
    const TStandardResult w = MakeTempFileName(dest, false);
    TResultRec rec = result(w, "doInstall_Begin()");
    if (w != rOk) rec.FileName = dest;
    return rec;
}

// Expects a prefix prepared by doInstall_Begin. The order of steps matters: the uninstall entry
// and the shortcuts add lines, files and folders to the install, so the log is written after them,
// and the program starts last. extractFiles false skips unpacking and does just the rest.
TResultRec doInstall_Finish(TInstall& install, bool extractFiles) {
    TResultRec rec = result(rOk, "doInstall_Finish()");
    // Both lists are cleared, as the same TInstall or options may have been used before and old
    // failures would be reported again.
    install.FailedWrites.clear();
    install.Options.FailedWrites.clear();
    // Whatever fails from here on, what was written is logged for the uninstaller.
    const auto logWhatWasWritten = [&install] {
        if (!install.WrittenFiles.isEmpty() || !install.CreatedDirs.isEmpty()) (void)writeInstallLog(install);
    };
    if (extractFiles) {
        if (!ExtractInstallFilesProc()) return result(rParametersErr, "doInstall_Finish()");
        rec = ExtractInstallFilesProc()(install, true, true);
        if (!rec.ok()) {
            logWhatWasWritten();
            return rec;
        }
    }
    // Unlike a shortcut, a requested uninstall entry that cannot be written fails the install. The
    // extracted files stay, and the log written below names them.
    if (install.Order.UninstallEntry && !writeUninstallEntry(install, QDateTime::currentDateTime())) {
        rec = result(rRegistryWriteErr, "doInstall_Finish()",
                     uninstallManifestFolder(install.Order.DestPath, install.Places));
        logWhatWasWritten();
        return rec;
    }
    // Shortcuts are a convenience: their failures do not fail the install, but each is told.
    if (install.Order.DesktopIcon && !createDesktopShortcut(install))
        install.FailedWrites << (install.Places.Desktop.isEmpty()
                                     ? kDesktopIconFileName
                                     : install.Places.Desktop + kDesktopIconFileName);
    if (install.Order.StartMenuEntry && !createStartMenuShortcut(install))
        install.FailedWrites << (install.Order.AllUsers ? install.Places.SystemApplications
                                                        : install.Places.UserApplications) +
                                    kMenuEntryFileName;
    // A missing log is reported but does not undo the success, since the program itself is in
    // place by now.
    if (!writeInstallLog(install)) install.FailedWrites << install.Order.DestPath + kInstallLogName;
    install.Options.FailedWrites = install.FailedWrites;
    install.Options.Installed = rec.ok();
    install.Options.ProgramStarted = false;
    if (rec.ok() && install.Order.StartProgram)
        install.Options.ProgramStarted = startInstalledProgram(installedExePath(install));
    return rec;
}

// ---------------------------------------------------------------------------------------------
// Manifest, shortcuts, log

bool writeUninstallEntry(TInstall& install, const QDateTime& localNow) {
    // The name becomes the section, the file name and the UninstallKey line alike. The time is
    // written with dots because it ends up in a file name.
    const QString keyName = install.Options.ProductName + localNow.toString(QStringLiteral(" yyyy-MM-dd hh.mm.ss"));
    const QString exe = installedExePath(install);
    QByteArray text = crlf(u'[' + keyName + u']');
    text += crlf(QStringLiteral("DisplayName=") + install.Options.DisplayName);
    text += crlf(QStringLiteral("UninstallString=\"") + exe + QStringLiteral("\" /action=uninstall"));
    text += crlf(QStringLiteral("DisplayIcon=") + exe);
    text += crlf(QStringLiteral("Publisher=") + install.Options.Publisher);
    text += crlf(QStringLiteral("URLInfoAbout=") + install.Options.InfoUrl);
    text += crlf(QStringLiteral("DisplayVersion=") + install.Options.Version);
    text += crlf(QStringLiteral("EstimatedSize=") + QString::number(install.Options.EstimatedSizeKB));
    text += crlf(QStringLiteral("InstallDate=") + localNow.toString(QStringLiteral("yyyyMMdd")));
    text += crlf(QStringLiteral("NoModify=1"));
    text += crlf(QStringLiteral("NoRepair=1"));
    const QString folder = uninstallManifestFolder(install.Order.DestPath, install.Places);
    if (folder.isEmpty()) return false;
    // The folders made for it are logged, inside the prefix or in the user's home, so that the
    // uninstaller removes those that are left empty.
    if (!install.forceInstallDirs(folder)) return false;
    const QString path = folder + keyName + QStringLiteral(".ini");
    // The entry is written directly and not through saveFile, so it has no File line in the log;
    // the UninstallKey line stands for it.
    if (QFileInfo(path).isSymLink()) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) return false;
    // Clears an earlier key and then drops the emptied lines, so that the log names exactly one
    // uninstall key, the one just written.
    for (QString& line : install.LogLines)
        if (line.startsWith(QStringLiteral("UninstallKey="))) line.clear();
    install.LogLines.removeAll(QString());
    install.LogLines << QStringLiteral("UninstallKey=") + keyName;
    return true;
}

QByteArray desktopExecLine(const QString& exePath) {
    // The two escapes must run in this order, since a reader undoes them the other way round:
    // first the string value, then the quoting. A '$' becomes "\$" by the quoting and "\\$" by the
    // string escape; a single backslash ends up as four.
    return QStringLiteral("Exec=%1").arg(desktopStringValue(desktopExecArgument(exePath))).toUtf8();
}

// One text serves both the menu entry and the desktop icon. Besides starting the program it offers
// an uninstall action, which calls the same program with a parameter. The parameter stands outside
// the quoted path, so that it reaches the program as its own argument.
QByteArray desktopEntryText(const QString& name, const QString& exePath, const QString& iconPath) {
    const QString folder = QFileInfo(exePath).absolutePath();
    QByteArray t = "[Desktop Entry]\n"
                   "Type=Application\n"
                   "Version=1.0\n";
    t += QStringLiteral("Name=%1\n").arg(desktopStringValue(name)).toUtf8();
    t += desktopExecLine(exePath) + '\n';
    t += QStringLiteral("Path=%1\n").arg(desktopStringValue(folder)).toUtf8();
    t += QStringLiteral("Icon=%1\n").arg(desktopStringValue(iconPath)).toUtf8();
    t += "Terminal=false\n"
         "Categories=Office;\n"
         "Actions=Uninstall;\n"
         "\n"
         "[Desktop Action Uninstall]\n";
    t += QStringLiteral("Name=%1\n")
             .arg(desktopStringValue(TranslateText(QStringLiteral("Uninstall"), kLangEnglish).Text))
             .toUtf8();
    t += QStringLiteral("Exec=%1 action=uninstall\n")
             .arg(desktopStringValue(desktopExecArgument(exePath)))
             .toUtf8();
    return t;
}

bool createDesktopShortcut(TInstall& install) {
    // There is no desktop of all users here: the icon goes on this user's desktop.
    return createShortcutIn(install, install.Places.Desktop, kDesktopIconFileName, true);
}

// The applications folder may not exist yet in a new home. Creating it through forceInstallDirs
// puts it into CreatedDirs, so it is logged with the rest.
bool createStartMenuShortcut(TInstall& install) {
    const QString folder = install.Order.AllUsers ? install.Places.SystemApplications : install.Places.UserApplications;
    if (folder.isEmpty() || !install.forceInstallDirs(folder)) return false;
    return createShortcutIn(install, folder, kMenuEntryFileName, false);
}

// Builds the text without touching the disk. LogLines come before the files and folders; UserHome
// is written only for an elevated run whose calling user was found.
QByteArray installLogText(const TInstall& install) {
    QByteArray t = QByteArray("\xEF\xBB\xBF") + "\r\n" + "LogFileType=" + kLogMakerTag + "\tinstaller logfile\t3.0\r\n";
    t += crlf(QStringLiteral("PgmPath=") + install.Order.DestPath);
    t += crlf(QStringLiteral("PgmVersion=") + install.Options.Version);
    // The user whose own process writes his entries after an install with rights: the
    // uninstaller looks for them in his home.
    if (!install.Places.InvokingUserHome.isEmpty())
        t += crlf(QStringLiteral("UserHome=") + install.Places.InvokingUserHome);
    for (const QString& line : install.LogLines) t += crlf(line);
    for (const QString& f : install.WrittenFiles) t += crlf(QStringLiteral("File=") + f);
    // Runs backwards because CreatedDirs holds parents first. "/opt/Tarvo/Clavora" is then listed
    // before "/opt/Tarvo", the order in which folders can be removed once they are empty.
    for (qsizetype i = install.CreatedDirs.size() - 1; i >= 0; --i) t += crlf(QStringLiteral("Dir=") + install.CreatedDirs[i]);
    return t;
}

bool writeInstallLog(TInstall& install) {
    const QString path = install.Order.DestPath + kInstallLogName;
    if (QFileInfo(path).isSymLink()) return false;
    // Its folder may be missing after a failed install, and must not link out of the prefix.
    const QString folder = QFileInfo(path).absolutePath();
    if (!install.forceInstallDirs(folder) || !realFolderInside(folder, install.Order.DestPath)) return false;
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    // Built only after forceInstallDirs above, so that a folder made for the log itself is
    // included.
    const QByteArray text = installLogText(install);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
}

// Relies on DestPath ending in '/': "/opt/Tarvo/Clavora/" plus the program's name. The icon and
// log paths are joined the same way.
QString installedExePath(const TInstall& install) { return install.Order.DestPath + install.Options.ExeName; }

// ---------------------------------------------------------------------------------------------
// Starting the installed program

QString buildInstallDoneMessage(bool withPhrase140) {
    QString text = GetLngTextCr(74) + u'\r';
    if (withPhrase140) text += GetLngTextCr(140) + u'\r';
    const QString exe = QFileInfo(PgmSet().ExePath).fileName();
    text += u'\r' + GetLngTextFmt(141, u'"' + exe + u'"');
    // The message is handed over on a command line, so its length is limited; what lies beyond the
    // limit is cut off at the end.
    return text.left(kMaxStartMessageChars);
}

bool startInstalledProgram(const QString& exePath) {
    if (exePath.isEmpty()) return false;
    QStringList args{QStringLiteral("multistart")};
    const QString message = buildInstallDoneMessage(true);
    if (!message.isEmpty())
        args << QStringLiteral("ShowMsg=") + QString::fromLatin1(message.toUtf8().toBase64());
    return RunProgram(exePath, args);
}

// ---------------------------------------------------------------------------------------------
// Install orders on the command line

QByteArray InstallOrderToCommandStr(TInstallOrderRec& order) {
    // Layout: length 7 as two bytes, low byte first, then five flag bytes, a tab, the path in
    // UTF-8 and a tab. An order with just the desktop icon starts with the bytes 7, 0, 1, 0, 0, 0,
    // 0. The record's SizeOfRec is set too, for the comparison in checkInstallCommandStr.
    order.SizeOfRec = kOrderFixedBytes;
    QByteArray data;
    data.append(static_cast<char>(kOrderFixedBytes & 0xFF));
    data.append(static_cast<char>(kOrderFixedBytes >> 8));
    for (const uint8_t b : {order.DesktopIcon, order.StartMenuEntry, order.AllUsers, order.UninstallEntry, order.StartProgram})
        data.append(static_cast<char>(b));
    data += '\t' + order.DestPath.toUtf8() + '\t';
    TCommandStr cs;
    cs.reset(kInstallGroup);
    if (!cs.addCommand(kInstallGroup, kOrderCommand, 0, data)) return QByteArray();
    return cs.bytes();
}

// Takes the first install record and skips others. nullopt stands for no such record, a length
// that does not fit the data, or a missing or empty path. Whether the path is a usable install
// folder is tested later by doInstall_byCommandStr.
std::optional<TInstallOrderRec> CommandStrToInstallOrder(const QByteArray& cmdStr) {
    TCommandStr cs;
    cs.loadFrom(cmdStr);
    TCommandRec rec;
    while (cs.readNext(rec) == crRecordRead) {
        if (rec.Group != kInstallGroup || rec.Command != kOrderCommand) continue;
        const QByteArray data = commandRecDataToString(rec);
        if (data.size() < 2) return std::nullopt;
        // The casts keep a byte of 0x80 or more from turning negative where char is signed. The
        // bytes 7 and 0 give 7.
        const int n = static_cast<uint8_t>(data[0]) | (static_cast<uint8_t>(data[1]) << 8);
        if (n < 2 || n > data.size()) return std::nullopt;
        TInstallOrderRec order;
        order.SizeOfRec = static_cast<uint16_t>(std::min(n, kOrderFixedBytes));
        uint8_t* flags[] = {&order.DesktopIcon, &order.StartMenuEntry, &order.AllUsers, &order.UninstallEntry,
                            &order.StartProgram};
        // Accepts records of other lengths. With n = 5 only the first three flags are read and the
        // other two keep their defaults; with n = 9 the two extra bytes are skipped, since the
        // path is looked for from n on.
        for (int i = 2; i < std::min(n, kOrderFixedBytes); ++i) *flags[i - 2] = static_cast<uint8_t>(data[i]);
        // What follows the fixed part begins with a tab, so the first piece is empty and the path
        // is the second.
        const QList<QByteArray> rest = data.mid(n).split('\t');
        if (rest.size() < 2) return std::nullopt;
        order.DestPath = QString::fromUtf8(rest[1]);
        if (order.DestPath.isEmpty()) return std::nullopt;
        return order;
    }
    return std::nullopt;
}

// Decodes the text again as the elevated copy will and compares it with the order, so a transfer
// error shows before rights are asked for. A path containing a tab, for example, comes back cut
// off at the tab and fails the DestPath comparison.
bool checkInstallCommandStr(const QString& base64Text, const TInstallOrderRec& order, bool showErrors) {
    const auto fail = [showErrors](const QString& text) {
        if (showErrors) platform::presenter().plainMessage(text);
        return false;
    };
    const auto decoded = QByteArray::fromBase64Encoding(base64Text.trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return fail(QStringLiteral("Err DecodeStringBase64()\r") + base64Text);
    const std::optional<TInstallOrderRec> back = CommandStrToInstallOrder(decoded.decoded);
    if (!back) return fail(QStringLiteral("Err CommandStrToInstallOrder()"));
    if (back->SizeOfRec != order.SizeOfRec) return fail(QStringLiteral("Err OrderRec.SizeOfRec"));
    if (back->DestPath != order.DestPath)
        return fail(QStringLiteral("Err OrderRec.DestPath8\r") + order.DestPath + u'\r' + back->DestPath);
    return true;
}

// Gives the argument list for the rights tool, for instance: /usr/bin/env, DISPLAY=:0, the
// program, multistart, action=install.cs, install.cs= with the order. Without a display variable,
// env is left out and the program comes first.
QStringList elevatedInstallArguments(const QString& exePath, const QString& base64Text,
                                     const QString& dataFolder, const QProcessEnvironment& environment) {
    QStringList args;
    // The rights tool starts programs with a bare environment: the display goes along, so
    // that the installing copy can show its windows and messages.
    QStringList carried;
    for (const char* name : {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY"}) {
        const QString value = environment.value(QString::fromLatin1(name));
        if (!value.isEmpty()) carried << QString::fromLatin1(name) + u'=' + value;
    }
    if (!carried.isEmpty()) args << QStringLiteral("/usr/bin/env") << carried;
    args << exePath << QStringLiteral("multistart") << QStringLiteral("action=install.cs")
         << QStringLiteral("install.cs=") + base64Text;
    // An elevated copy's own default would lie in the home of the account it runs as, so the
    // user's data folder is passed explicitly.
    if (!dataFolder.isEmpty()) args << QStringLiteral("datapath=") + dataFolder;
    return args;
}

TInstallOrderRec elevatedInstallOrder(const TInstallOrderRec& order) {
    TInstallOrderRec elevated = order;
    // The installed program would run as the administrator and write the data folder's files
    // as his.
    elevated.StartProgram = 0;
    // The desktop icon belongs to the user and is left to createUserShortcuts. The same goes for a
    // menu entry that is not for all users, so each entry is made by one side only.
    elevated.DesktopIcon = 0;
    if (!order.AllUsers) elevated.StartMenuEntry = 0;
    return elevated;
}

// The counterpart of elevatedInstallOrder, run with the user's own rights. DestPath stays that of
// the order, so the shortcuts point to the installed program, and no sections are passed because
// nothing is unpacked. Returns the paths that could not be written, empty when all went well.
QStringList createUserShortcuts(const TInstallOptions& options, const TInstallOrderRec& order,
                                const TInstallPlaces& places) {
    TInstallOrderRec own = order;
    // Sends createStartMenuShortcut to the user's applications folder; the menu entry of all users
    // is already the elevated copy's task.
    own.AllUsers = 0;
    TInstall install(options, own, nullptr, places);
    if (order.DesktopIcon && !createDesktopShortcut(install))
        install.FailedWrites << (places.Desktop.isEmpty() ? kDesktopIconFileName
                                                          : places.Desktop + kDesktopIconFileName);
    if (order.StartMenuEntry && !order.AllUsers && !createStartMenuShortcut(install))
        install.FailedWrites << places.UserApplications + kMenuEntryFileName;
    // The install log in the prefix was written by another process and does not know these files,
    // so they get a log of their own in the user's manifests folder.
    if (!install.WrittenFiles.isEmpty() && !writeUserEntriesLog(install, order.DestPath))
        install.FailedWrites << userEntriesLogPath(places.Manifests, order.DestPath);
    return install.FailedWrites;
}

// The caller reads the outcome from the fields. An empty manualCommand means that the order could
// not be encoded; asked false with a command means there is no tool; asked true with started false
// means that the tool could not be run; otherwise exitStatus is its answer.
TElevatedInstall runInstallElevated(TInstallOrderRec& order, const TInstallOptions& options,
                                    const QString& elevationTool) {
    TElevatedInstall out;
    TInstallOrderRec elevated = elevatedInstallOrder(order);
    const QByteArray cmd = InstallOrderToCommandStr(elevated);
    // Only the size is copied back. The caller's flags keep the user's choices, which are needed
    // afterwards for createUserShortcuts.
    order.SizeOfRec = elevated.SizeOfRec;
    if (cmd.isEmpty()) return out;
    const QString base64 = QString::fromLatin1(cmd.toBase64());
    if (base64.isEmpty() || !checkInstallCommandStr(base64, elevated, false)) return out;
    const QString exe = GetExeName();
    const QStringList args =
        elevatedInstallArguments(exe, base64, options.DataFolder, QProcessEnvironment::systemEnvironment());
    // What to run by hand where the desktop offers no way to ask for the rights.
    QStringList manual{QStringLiteral("sudo")};
    manual << args;
    out.manualCommand = ProgramCommandLine(manual.takeFirst(), manual);
    if (elevationTool.isEmpty()) return out;
    out.asked = true;
    // The dialog waits for the tool's answer: a refusal is common and is told.
    platform::LaunchRequest request;
    request.program = elevationTool;
    request.arguments = args;
    // Keeps the part up to the last '/': "/usr/bin/pkexec" gives "/usr/bin/".
    request.workingFolder = elevationTool.left(elevationTool.lastIndexOf(u'/') + 1);
    const std::optional<int> status = platform::processLauncher().runToEnd(request);
    out.started = status.has_value();
    // The -1 only fills the field when nothing was started, so check started before reading it.
    out.exitStatus = status.value_or(-1);
    return out;
}

QString elevationRefusedText() {
    return TranslateText(QStringLiteral("Die Administratorrechte wurden nicht erteilt: Die Anmeldung wurde "
                                        "abgebrochen, oder kein Programm konnte danach fragen. Es wurde "
                                        "nichts installiert."),
                         kLangGerman)
        .Text;
}

QString elevatedInstallFailedText(int exitStatus) {
    return TranslateText(QStringLiteral("Die Installation mit Administratorrechten ist fehlgeschlagen "
                                        "(R\u00FCckgabewert %1)."),
                         kLangGerman)
        .Text.arg(exitStatus);
}

QString elevationToolPath() {
    return QStandardPaths::findExecutable(QStringLiteral("pkexec"));
}

QString runInstallByHandText(const QString& command) {
    return TranslateText(
               QStringLiteral(
                   "F\u00FCr diesen Ordner sind Administratorrechte n\u00F6tig. Bitte f\u00FChren Sie "
                   "diesen Befehl als Administrator aus:"),
               kLangGerman)
               .Text +
           QStringLiteral("\r\r") + command;
}

QString userEntriesAfterCommandText() {
    return TranslateText(QStringLiteral("F\u00FChren Sie den Befehl aus, bevor Sie diese Meldung schlie\u00DFen: "
                                        "Dann werden auch der Men\u00FCeintrag und das Desktop-Icon f\u00FCr "
                                        "diesen Benutzer angelegt."),
                         kLangGerman)
        .Text;
}

// Picks the failures of creating or writing files that missing rights can cause, among them
// rRegistryWriteErr from a failed uninstall entry. Refusals such as rInvalidFilename or
// rInvalidPath are left out, since more rights would not change them.
bool mayNeedAdminRights(TStandardResult code) {
    return code == rCannotCreateFolder || code == rCannotCreateFile || code == rFileWriteErr ||
           code == rCannotDeleteFile || code == rRegistryWriteErr;
}

QString runWithAdminRightsText() {
    return TranslateText(QStringLiteral("Für diesen Ordner sind Administratorrechte nötig. Bitte starten Sie das "
                                        "Programm mit Administratorrechten (zum Beispiel mit sudo) und installieren "
                                        "Sie erneut."),
                         kLangGerman)
        .Text;
}

namespace {
// An install folder must be a whole path in this system's form: a relative one would land
// wherever the program happened to be started, a backslash names no folder here.
bool installFolderRefused(const QString& dest) {
    return dest.isEmpty() || !QDir::isAbsolutePath(dest) || dest.contains(u'\\');
}

// The shared end of the dialog's and the command line's way. doInstall_Finish runs only after a
// successful doInstall_Begin; whichever fails first gives the result.
TResultRec installBothPhases(TInstallOptions& options, const TInstallOrderRec& order, TFileSections* sections,
                             const TInstallPlaces& places) {
    TInstall install(options, order, sections, places);
    TResultRec rec = doInstall_Begin(install, true);
    if (rec.ok()) rec = doInstall_Finish(install, true);
    // TInstall works on its own copy of the options, so the outcome has to be carried back to the
    // caller's record by hand.
    options.Installed = install.Options.Installed;
    options.ProgramStarted = install.Options.ProgramStarted;
    options.FailedWrites = install.Options.FailedWrites;
    return rec;
}
} // namespace

// Entry of the elevated copy once the text is decoded. The code tells the cause: rParametersErr
// for an empty string, rDataError for one without a readable order, rInvalidFilename for an
// unusable folder.
TResultRec doInstall_byCommandStr(const QByteArray& cmdStr, TInstallOptions& options, TFileSections* sections,
                                  const TInstallPlaces& places) {
    if (cmdStr.isEmpty()) return result(rParametersErr, "doInstall_byCommandStr()");
    const std::optional<TInstallOrderRec> order = CommandStrToInstallOrder(cmdStr);
    if (!order) return result(rDataError, "doInstall_byCommandStr()");
    if (installFolderRefused(order->DestPath))
        return result(rInvalidFilename, "doInstall_byCommandStr()", order->DestPath);
    return installBothPhases(options, *order, sections, places);
}

TResultRec doInstall_byCommandlineParameter(const QString& base64, TInstallOptions& options, TFileSections* sections,
                                            const TInstallPlaces& places) {
    const QString value = base64.trimmed();
    if (value.isEmpty()) return result(rParametersErr, "doInstall_byCommandlineParameter()");
    // Decoding stops at the first character that is not Base64. The lenient default would skip it
    // and go on with shifted data, giving a different order.
    const auto decoded = QByteArray::fromBase64Encoding(value.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty()) return result(rDataError, "doInstall_byCommandlineParameter()");
    return doInstall_byCommandStr(decoded.decoded, options, sections, places);
}

// Entry for an order that is already at hand and needs no decoding. The folder test is the same as
// on the command line, so both ways accept the same prefixes.
TResultRec doFullInstall(TInstallOptions& options, TInstallOrderRec& order, TFileSections* sections,
                         const TInstallPlaces& places) {
    const QString dest = order.DestPath;
    if (installFolderRefused(dest)) return result(rInvalidFilename, "doFullInstall()", dest);
    return installBothPhases(options, order, sections, places);
}

} // namespace clavora
