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
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok && code < 256) {
                out.append(char(code));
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
    return path == mountPoint || path.startsWith(mountPoint + QLatin1Char('/'));
}

} // namespace

LockSharing lockSharingOfMount(const QString& fileSystem, const QString& options) {
    const QStringList opts = options.split(QLatin1Char(','), Qt::SkipEmptyParts);
    const auto has = [&](const char* option) { return opts.contains(QLatin1String(option)); };
    const QString fs = fileSystem.toLower();
    if (fs == QLatin1String("nfs") || fs == QLatin1String("nfs4"))
        return has("nolock") || has("local_lock=posix") || has("local_lock=all") ? LockSharing::NotShared
                                                                                 : LockSharing::Shared;
    if (fs == QLatin1String("cifs") || fs == QLatin1String("smb3") || fs == QLatin1String("smbfs"))
        return has("nobrl") ? LockSharing::NotShared : LockSharing::Shared;
    if (fs == QLatin1String("fuse.sshfs") || fs == QLatin1String("sshfs")) return LockSharing::NotShared;
    // Another FUSE file system, or one spoken to over a network of its own: it may or may not.
    if (fs.startsWith(QLatin1String("fuse")) || fs == QLatin1String("9p") || fs == QLatin1String("afs") ||
        fs == QLatin1String("ncpfs") || fs == QLatin1String("davfs"))
        return LockSharing::Unknown;
    return LockSharing::Shared;
}

FolderLockSharing lockSharingIn(const QString& folder, const QByteArray& mountInfo) {
    const QFileInfo info(folder);
    QString path = info.canonicalFilePath();
    if (path.isEmpty()) path = QDir::cleanPath(info.absoluteFilePath());
    FolderLockSharing best;
    qsizetype bestLength = -1;
    for (const QByteArray& line : mountInfo.split('\n')) {
        // "id parent major:minor root mountpoint options [optional...] - fstype source superoptions"
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype dash = fields.indexOf("-");
        if (dash < 6 || dash + 1 >= fields.size()) continue;
        const QString mountPoint = unescapeMountPath(fields[4]);
        if (!holds(mountPoint, path) || mountPoint.size() < bestLength) continue;
        const QString fileSystem = QString::fromUtf8(fields.value(dash + 1));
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
