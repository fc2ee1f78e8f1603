/*
 * Takes a file's stamp from stat and judges by the wall clock whether it is still too young to
 * rely on. The whole-seconds switch affects only stamps taken while it is on.
 */
#include "platform/FileStamp.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <ctime>
#include <sys/stat.h>

namespace clavora::platform {

namespace {
std::atomic<bool> gWholeSeconds{false};

constexpr qint64 kNsPerSecond = 1000000000LL;

qint64 toNs(const struct timespec& t) {
    return static_cast<qint64>(t.tv_sec) * kNsPerSecond + t.tv_nsec;
}
qint64 cutToSeconds(qint64 ns) {
    return ns - ns % kNsPerSecond;
}
} // namespace

bool setWholeSecondFileStamps(bool on) {
    return gWholeSeconds.exchange(on);
}

FileStamp fileStamp(const QString& path) {
    FileStamp s;
    struct stat st {};
    // A missing file, a folder and a failed stat all give the same default stamp, with exists
    // false.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return s;
    s.exists = true;
    s.size = st.st_size;
    s.mtimeNs = toNs(st.st_mtim);
    s.ctimeNs = toNs(st.st_ctim);
    s.device = static_cast<quint64>(st.st_dev);
    s.inode = static_cast<quint64>(st.st_ino);
    if (gWholeSeconds.load()) {
        s.mtimeNs = cutToSeconds(s.mtimeNs);
        s.ctimeNs = cutToSeconds(s.ctimeNs);
    }
    return s;
}

bool isAmbiguousStamp(const FileStamp& stamp) {
    if (!stamp.exists) return false;
    // The tick is guessed from the values. A fine stamp that happens to fall on whole seconds
    // merely gets the longer window.
    const bool wholeSeconds = stamp.mtimeNs % kNsPerSecond == 0 && stamp.ctimeNs % kNsPerSecond == 0;
    const qint64 window = wholeSeconds ? 3 * kNsPerSecond : kNsPerSecond / 10;
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const qint64 nowNs = toNs(now);
    // A program can set the last-write time back, but doing so moves the status-change time
    // forward.
    const qint64 latest = std::max(stamp.mtimeNs, stamp.ctimeNs);
    // A time ahead of this clock (a file server's clock) counts as recent.
    return nowNs - latest < window;
}

} // namespace clavora::platform
