/*
 * Judges whether locks on files in a folder are seen by other computers that use the same folder.
 * folderLockSharing reads the mount table and hands it to lockSharingIn, which picks the mount
 * that holds the folder and passes its type and options to lockSharingOfMount for the verdict. An
 * installed probe answers in place of this whole path. A table that cannot be opened, or one
 * without a matching mount, leaves the verdict at Unknown with an empty file system name.
 */
#include "platform/FolderLocks.h"

#include "platform/GlobalResets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace clavora::platform {

namespace {

std::function<FolderLockSharing(const QString&)>& probe() {
    static std::function<FolderLockSharing(const QString&)> p;
    return p;
}

const GlobalResetRegistrar kReset("platform.FolderLocks", [] { probe() = nullptr; });

// mountinfo writes blanks, tabs, line ends and backslashes in paths as octal escapes.
QString unescapeMountPath(const QByteArray& field) {
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        // Needs three characters after the backslash: "\040" is octal 40, so 32, a blank. A
        // sequence that is not octal, or is above 255 such as "\777", is kept as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok && code < 256) {
                out.append(char(code));
                // Skips the three digits; the loop's own step moves past the backslash.
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QFile::decodeName(out);
}

bool holds(const QString& mountPoint, const QString& path) {
    if (mountPoint == QLatin1String("/")) return true;
    // The added slash keeps "/home" from matching "/home2/x".
    return path == mountPoint || path.startsWith(mountPoint + QLatin1Char('/'));
}

} // namespace

LockSharing lockSharingOfMount(const QString& fileSystem, const QString& options) {
    // Options are compared as whole entries, so an option that merely contains one of the names
    // does not count.
    const QStringList opts = options.split(QLatin1Char(','), Qt::SkipEmptyParts);
    const auto has = [&](const char* option) { return opts.contains(QLatin1String(option)); };
    const QString fs = fileSystem.toLower();
    if (fs == QLatin1String("nfs") || fs == QLatin1String("nfs4"))
        return has("nolock") || has("local_lock=posix") || has("local_lock=all") ? LockSharing::NotShared
                                                                                 : LockSharing::Shared;
    if (fs == QLatin1String("cifs") || fs == QLatin1String("smb3") || fs == QLatin1String("smbfs"))
        return has("nobrl") ? LockSharing::NotShared : LockSharing::Shared;
    if (fs == QLatin1String("fuse.sshfs") || fs == QLatin1String("sshfs")) return LockSharing::NotShared;
    // A file system of this computer's own disks and memory (every program that reaches it runs
    // here), or a cluster file system that takes its locks across its nodes. Every other kind
    // (FUSE, 9p, WebDAV, AFS, one not known here) cannot be shown to share them.
    static const QStringList kShared{
        QStringLiteral("ext2"),   QStringLiteral("ext3"),    QStringLiteral("ext4"),    QStringLiteral("xfs"),
        QStringLiteral("btrfs"),  QStringLiteral("bcachefs"), QStringLiteral("zfs"),    QStringLiteral("f2fs"),
        QStringLiteral("jfs"),    QStringLiteral("reiserfs"), QStringLiteral("nilfs2"), QStringLiteral("tmpfs"),
        QStringLiteral("ramfs"),  QStringLiteral("overlay"),  QStringLiteral("vfat"),   QStringLiteral("msdos"),
        QStringLiteral("exfat"),  QStringLiteral("ntfs"),     QStringLiteral("ntfs3"),  QStringLiteral("hfsplus"),
        QStringLiteral("ecryptfs"), QStringLiteral("ocfs2"),  QStringLiteral("gfs2"),   QStringLiteral("ceph")};
    return kShared.contains(fs) ? LockSharing::Shared : LockSharing::Unknown;
}

FolderLockSharing lockSharingIn(const QString& folder, const QByteArray& mountInfo) {
    const QFileInfo info(folder);
    QString path = info.canonicalFilePath();
    // The canonical path is empty for a folder that does not exist; the cleaned absolute path then
    // stands in, with links left unresolved.
    if (path.isEmpty()) path = QDir::cleanPath(info.absoluteFilePath());
    FolderLockSharing best;
    qsizetype bestLength = -1;
    for (const QByteArray& line : mountInfo.split('\n')) {
        // "id parent major:minor root mountpoint options [optional...] - fstype source superoptions"
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-");
        // Six fixed fields come before the dash, so it stands at index 6 or later, and a type must
        // follow it. This also drops the empty piece after the last line end.
        if (dash < 6 || dash + 1 >= fields.size()) continue;
        const QString mountPoint = unescapeMountPath(fields[4]);
        // The longest mount point wins: for "/home/a", "/home" (5) beats "/" (1). On equal length
        // the later line wins, because a mount placed over another at the same point is listed
        // after it.
        if (!holds(mountPoint, path) || mountPoint.size() < bestLength) continue;
        const QString fileSystem = QString::fromUtf8(fields.value(dash + 1));
        // Joins the options of the mount with those of the file system; value() gives an empty
        // text when the latter are absent.
        const QString options =
            QString::fromUtf8(fields[5]) + QLatin1Char(',') + QString::fromUtf8(fields.value(dash + 3));
        best = {lockSharingOfMount(fileSystem, options), fileSystem};
        bestLength = mountPoint.size();
    }
    return best;
}

FolderLockSharing folderLockSharing(const QString& folder) {
    if (probe()) return probe()(folder);
    QFile f(QStringLiteral("/proc/self/mountinfo"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    // A mount table is a few hundred lines.
    return lockSharingIn(folder, f.read(4 * 1024 * 1024));
}

void setFolderLockSharingProbe(std::function<FolderLockSharing(const QString&)> p) {
    probe() = std::move(p);
}

} // namespace clavora::platform
