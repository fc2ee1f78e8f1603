#pragma once
// What identifies one state of a file for the reload test: size, last-write and status-change
// time, device and inode. A save through a temporary file and a rename gives the file a new
// inode, so a same-size save within one time-stamp tick still shows.
#include "platform/ScopedSwitch.h"

#include <QString>
#include <QtGlobal>

namespace clavora::platform {

struct FileStamp {
    bool exists = false;
    qint64 size = -1;
    qint64 mtimeNs = 0; // last-write time, nanoseconds since the epoch (UTC)
    qint64 ctimeNs = 0; // status-change time, nanoseconds since the epoch (UTC)
    quint64 device = 0;
    quint64 inode = 0;

    bool operator==(const FileStamp&) const = default;
};

FileStamp fileStamp(const QString& path);

// Whether a file changed within the stamp's time-stamp tick could still carry this stamp: its
// times lie so close to the present that another write in the same tick would not change
// them. Stamps in whole seconds (file systems with one- or two-second stamps) stay ambiguous
// for three seconds, finer ones for a tenth of a second.
bool isAmbiguousStamp(const FileStamp& stamp);

// Test seam: file times cut to whole seconds, as network shares and FAT give them. Returns
// the previous setting.
bool setWholeSecondFileStamps(bool on);

using ScopedWholeSecondFileStamps = ScopedSwitch<setWholeSecondFileStamps>;

} // namespace clavora::platform
