#include "platform/FolderLocks.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace clavora::platform;

// What each kind of mount says about locks seen from other computers.
TEST(FolderLocks, MountsThatKeepLocksOnEachComputer) {
    const struct {
        const char* fileSystem;
        const char* options;
        LockSharing sharing;
    } cases[] = {
        {"ext4", "rw,relatime", LockSharing::Shared},
        {"nfs4", "rw,relatime,vers=4.2,local_lock=none", LockSharing::Shared},
        {"nfs4", "rw,vers=4.2,local_lock=flock",
         LockSharing::Shared}, // flock only: fcntl locks go to the server
        {"nfs", "rw,vers=3,nolock", LockSharing::NotShared},
        {"nfs", "rw,vers=3,local_lock=posix", LockSharing::NotShared},
        {"nfs4", "rw,local_lock=all", LockSharing::NotShared},
        {"cifs", "rw,vers=3.1.1,cache=strict", LockSharing::Shared},
        {"cifs", "rw,vers=3.1.1,nobrl", LockSharing::NotShared},
        {"fuse.sshfs", "rw,nosuid,nodev", LockSharing::NotShared},
        {"fuse.rclone", "rw", LockSharing::Unknown},
        {"9p", "rw", LockSharing::Unknown},
        // Every kind that cannot be shown to share them, not only the known ones.
        {"fuse.bindfs", "rw,nosuid,nodev", LockSharing::Unknown},
        {"fuse", "rw", LockSharing::Unknown},
        {"davfs", "rw", LockSharing::Unknown},
        {"fuse.davfs2", "rw", LockSharing::Unknown},
        {"virtiofs", "rw", LockSharing::Unknown},
        {"somefs", "rw", LockSharing::Unknown},
        {"xfs", "rw", LockSharing::Shared},
        {"btrfs", "rw", LockSharing::Shared},
        {"tmpfs", "rw", LockSharing::Shared},
        {"overlay", "rw", LockSharing::Shared},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lockSharingOfMount(QString::fromLatin1(c.fileSystem), QString::fromLatin1(c.options)),
                  c.sharing)
            << c.fileSystem << " " << c.options;
}

// The mount whose point holds the folder most closely decides, its mount and file-system options
// together; escaped blanks in mount points are read.
TEST(FolderLocks, TheClosestMountOfTheFolderDecides) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray path = QFileInfo(dir.path()).canonicalFilePath().toUtf8();
    const QByteArray table = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                             "40 22 0:50 / " +
                             path +
                             " rw,relatime shared:2 - nfs server:/data rw,vers=3,nolock\n"
                             "41 22 0:51 / " +
                             path +
                             "/sub\\040dir rw - fuse.sshfs host:/x rw\n"
                             "42 22 0:52 / " +
                             path + "x rw - cifs //s/x rw,nobrl\n";
    const FolderLockSharing folder = lockSharingIn(dir.path(), table);
    EXPECT_EQ(folder.sharing, LockSharing::NotShared);
    EXPECT_EQ(folder.fileSystem, QStringLiteral("nfs"));
    EXPECT_EQ(lockSharingIn(dir.path() + QStringLiteral("/sub dir"), table).fileSystem,
              QStringLiteral("fuse.sshfs"));
    EXPECT_EQ(lockSharingIn(QStringLiteral("/elsewhere"), table).sharing, LockSharing::Shared);
    EXPECT_EQ(lockSharingIn(dir.path(), QByteArray()).sharing, LockSharing::Unknown)
        << "no table: nothing told";
    // The folder of this test lies on some mount of this system.
    EXPECT_FALSE(folderLockSharing(dir.path()).fileSystem.isEmpty());
}
