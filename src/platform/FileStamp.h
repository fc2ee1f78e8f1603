#pragma once
// Size and last-write time of a file, as the reload test compares them.
#include <QString>
#include <QtGlobal>

namespace clavora::platform {

struct FileStamp {
    bool exists = false;
    qint64 size = -1;
    qint64 mtimeNs = 0; // last-write time, nanoseconds since the epoch (UTC)

    bool operator==(const FileStamp&) const = default;
};

FileStamp fileStamp(const QString& path);

} // namespace clavora::platform
