#pragma once
// Whether the locks a program takes on files of a folder are seen by programs on other computers
// that share the folder. A file system of one computer shares them with itself; a network file
// system may keep them on each computer: NFS mounted with "nolock" or "local_lock=posix|all",
// SMB (cifs) mounted with "nobrl", sshfs. What cannot be shown from here is told as unknown: every
// file system of a kind not known to share them (other FUSE file systems, 9p, WebDAV, a kind not
// known here), or a server that takes locks and does not keep them.
#include <QByteArray>
#include <QString>

#include <functional>

namespace clavora::platform {

enum class LockSharing { Shared, NotShared, Unknown };

struct FolderLockSharing {
    LockSharing sharing = LockSharing::Unknown;
    QString fileSystem; // the mount's type, as the system names it ("nfs4", "cifs", "fuse.sshfs")
};

// The judgement for a mount of the type with its options (mount and file-system options, each
// a comma text).
LockSharing lockSharingOfMount(const QString& fileSystem, const QString& options);
// The judgement for the folder from a mount table in the form of /proc/self/mountinfo: the mount
// whose point holds the folder's canonical path most closely.
FolderLockSharing lockSharingIn(const QString& folder, const QByteArray& mountInfo);
// The judgement for the folder on this system (through the probe a test installed, if any).
FolderLockSharing folderLockSharing(const QString& folder);
// Replaces the judgement of folderLockSharing for tests; an empty one restores the system's.
void setFolderLockSharingProbe(std::function<FolderLockSharing(const QString&)> probe);

} // namespace clavora::platform
