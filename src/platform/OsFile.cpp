/*
 * Wraps a POSIX descriptor with share locks, complete transfers and error codes, and adds path
 * helpers for folder syncs, permissions and file times. OsFile owns its descriptor: open fills it,
 * a move hands it on, and close or the destructor releases it. Failed system calls mostly leave
 * their errno in m_error, which the next open clears. read, write and writeNewOwnerOnlyFile share
 * transferAll, while flush and syncFolder share the switch that makes syncs fail in tests.
 */
#include "platform/OsFile.h"

#include "platform/FolderSyncWatch.h"
#include "platform/GlobalResets.h"

#include <atomic>

#include <QFile>
#include <utility>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace clavora::platform {

OsFile::OsFile(OsFile&& other) noexcept
    : m_fd(other.m_fd), m_error(other.m_error), m_lockRefused(other.m_lockRefused) {
    // The source gives up the descriptor, or its destructor would close the one now held here.
    other.m_fd = -1;
}

OsFile& OsFile::operator=(OsFile&& other) noexcept {
    if (this != &other) {
        // Releases the file held so far, and with it its lock, before the new descriptor
        // overwrites it.
        close();
        m_fd = other.m_fd;
        m_error = other.m_error;
        m_lockRefused = other.m_lockRefused;
        other.m_fd = -1;
    }
    return *this;
}

bool OsFile::open(const QString& path, FileAccess access, FileShare share, FileCreate create) {
    close();
    m_error = 0;
    m_lockRefused = false;
    if (path.isEmpty()) {
        m_error = ENOENT;
        return false;
    }
    int flags = O_CLOEXEC;
    switch (access) {
    case FileAccess::Read:
        flags |= O_RDONLY;
        break;
    case FileAccess::Write:
        flags |= O_WRONLY;
        break;
    case FileAccess::ReadWrite:
        flags |= O_RDWR;
        break;
    }
    switch (create) {
    case FileCreate::OpenExisting:
        break;
    case FileCreate::CreateAlways:
    case FileCreate::OpenAlways:
        flags |= O_CREAT;
        break;
    case FileCreate::CreateNew:
        flags |= O_CREAT | O_EXCL;
        break;
    }
    const QByteArray native = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(native.constData(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        m_error = errno;
        return false;
    }
    struct stat st {};
    // Opening a directory for reading succeeds on POSIX, so it has to be refused here.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        m_error = EISDIR;
        return false;
    }
    if (share != FileShare::DenyNone) {
        // A handle that may write takes a write lock; a reading one a read lock (the most it
        // can hold), which keeps writers out while readers share.
        const short type = access == FileAccess::Read ? F_RDLCK : F_WRLCK;
        struct flock fl {};
        fl.l_type = type;
        fl.l_whence = SEEK_SET;
        fl.l_start = 0;
        // A length of 0 from the start covers the whole file, including what is appended later.
        fl.l_len = 0;
        // Does not wait: a conflicting lock fails at once with EAGAIN or EACCES, which
        // lockRefused() tells apart from other errors.
        if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
            m_error = errno;
            m_lockRefused = (m_error == EAGAIN || m_error == EACCES);
            ::close(fd);
            return false;
        }
    }
    // Emptying waits until the lock is held; O_TRUNC at open would wipe a file that another handle
    // has locked.
    if (create == FileCreate::CreateAlways && S_ISREG(st.st_mode) && st.st_size > 0) {
        if (::ftruncate(fd, 0) != 0) {
            m_error = errno;
            ::close(fd);
            return false;
        }
    }
    m_fd = fd;
    return true;
}

qint64 OsFile::size() const {
    if (m_fd < 0) return -1;
    struct stat st {};
    if (::fstat(m_fd, &st) != 0) return -1;
    return st.st_size;
}

namespace {

// Calls read or write until count bytes are moved or the call gives 0; an interrupted call is
// repeated. The bytes moved, or -1 when nothing was (error receives the cause).
template <class Byte, class Call>
qint64 transferAll(int fd, Byte* buffer, qint64 count, int& error, Call call) {
    // A closed handle, a negative count and a missing buffer all report EBADF; a null buffer with
    // count 0 is accepted.
    if (fd < 0 || count < 0 || (!buffer && count > 0)) {
        error = EBADF;
        return -1;
    }
    qint64 done = 0;
    while (done < count) {
        const ssize_t n = call(fd, buffer + done, static_cast<size_t>(count - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            // Bytes already moved take precedence over the error: if 100 of 300 were written when
            // the disk filled up, the result is 100 and error holds the cause. Callers must
            // compare the result with count.
            return done > 0 ? done : -1;
        }
        if (n == 0) break;
        done += n;
    }
    return done;
}

} // namespace

qint64 OsFile::read(void* buffer, qint64 count) {
    return transferAll(m_fd, static_cast<char*>(buffer), count, m_error, ::read);
}

qint64 OsFile::write(const void* buffer, qint64 count) {
    return transferAll(m_fd, static_cast<const char*>(buffer), count, m_error, ::write);
}

bool OsFile::seek(qint64 pos) {
    if (m_fd < 0 || pos < 0) return false;
    if (::lseek(m_fd, static_cast<off_t>(pos), SEEK_SET) < 0) {
        m_error = errno;
        return false;
    }
    return true;
}

qint64 OsFile::position() const {
    if (m_fd < 0) return -1;
    return ::lseek(m_fd, 0, SEEK_CUR);
}

bool writeNewOwnerOnlyFile(const QString& path, QByteArrayView bytes) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Returns before the cleanup below, so a file that was already there is never removed.
    if (fd < 0) return false;
    int error = 0;
    // The process's umask may have taken bits away from the mode given at open; fchmod sets
    // exactly 0600.
    bool ok = ::fchmod(fd, 0600) == 0 &&
              transferAll(fd, bytes.data(), static_cast<qint64>(bytes.size()), error, ::write) == bytes.size();
    // Some file systems report a failed write only at close, so this counts as a failure too.
    if (::close(fd) != 0) ok = false;
    if (!ok) (void)::unlink(native.constData());
    return ok;
}

namespace {
std::atomic<bool> gFailingSync{false};

FolderSyncWatcher& folderSyncWatcher() {
    static FolderSyncWatcher watcher;
    return watcher;
}
const GlobalResetRegistrar g_reset("platform.OsFile", [] { folderSyncWatcher() = nullptr; });
} // namespace

FolderSyncWatcher setFolderSyncWatcher(FolderSyncWatcher watcher) {
    return std::exchange(folderSyncWatcher(), std::move(watcher));
}

bool setFailingDiskSync(bool on) {
    return gFailingSync.exchange(on);
}

bool OsFile::flush() {
    if (m_fd < 0) return false;
    if (gFailingSync.load()) {
        m_error = EIO;
        return false;
    }
    // EINVAL and EROFS mean that the target cannot be synced or is mounted read-only, which is not
    // taken as a failed write.
    if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS) {
        m_error = errno;
        return false;
    }
    return true;
}

bool OsFile::close() {
    if (m_fd < 0) return true;
    const int fd = m_fd;
    // Forgotten before the call: Linux releases the descriptor even when close reports an error,
    // and a second close could hit a number that has been reused meanwhile.
    m_fd = -1;
    if (::close(fd) != 0 && errno != EINTR) {
        m_error = errno;
        return false;
    }
    return true;
}

bool syncFolder(const QString& folder) {
    // Comes before the failure switch, so a watcher is called for simulated failures as well.
    if (const FolderSyncWatcher& watcher = folderSyncWatcher()) watcher(folder);
    if (gFailingSync.load()) return false;
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    ::close(fd);
    return ok;
}

bool isReadOnlyPath(const QString& path) {
    struct stat st {};
    // A path that cannot be examined counts as not read-only.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
    return (st.st_mode & S_IWUSR) == 0;
}

bool setReadOnlyPath(const QString& path, bool readOnly) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) return false;
    mode_t mode = st.st_mode & 07777;
    // Read-only clears the write bits of everyone, but lifting it gives back only the owner's:
    // 0666 becomes 0444 and then 0644.
    mode = readOnly ? (mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    return ::chmod(native.constData(), mode) == 0;
}

bool setModificationTimeNs(const QString& path, qint64 ns) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    // Leaves the access time as it is.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(ns / 1000000000LL);
    times[1].tv_nsec = static_cast<long>(ns % 1000000000LL);
    // Division rounds toward zero, but the nanoseconds must lie in 0 to 999999999. For -1500000000
    // it gives -1 s and -500000000 ns, which becomes -2 s and 500000000 ns.
    if (times[1].tv_nsec < 0) {
        times[1].tv_nsec += 1000000000L;
        times[1].tv_sec -= 1;
    }
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

} // namespace clavora::platform
