#pragma once
// A file handle with share modes. A share mode other than "deny none" becomes an
// open-file-description lock (F_OFD_SETLK) taken at open: a write lock when the handle may
// write, else a read lock (the most a read-only handle can hold). So readers that deny
// writing share the file with each other, and a writer excludes them all. The locks are
// advisory: they hold between the handles of our programs, also between two handles of one
// process, and never pass to a child process.
#include "platform/ScopedSwitch.h"

#include <QString>
#include <QtGlobal>

namespace clavora::platform {

enum class FileAccess { Read, Write, ReadWrite };
enum class FileShare { DenyNone, DenyWrite, DenyAll };
enum class FileCreate {
    OpenExisting, // fails when the file is missing
    CreateAlways, // creates or empties (emptied only after the lock was granted)
    CreateNew,    // fails when the file exists
    OpenAlways    // opens or creates, keeping the content
};

class OsFile {
public:
    OsFile() = default;
    ~OsFile() { close(); }
    OsFile(OsFile&& other) noexcept;
    OsFile& operator=(OsFile&& other) noexcept;
    OsFile(const OsFile&) = delete;
    OsFile& operator=(const OsFile&) = delete;

    // Opens the file (closing a file held before). False with lastError() set; a share lock
    // refused by another handle leaves lockRefused() true.
    bool open(const QString& path, FileAccess access, FileShare share, FileCreate create);
    bool isOpen() const { return m_fd >= 0; }
    int handle() const { return m_fd; }
    int lastError() const { return m_error; }
    bool lockRefused() const { return m_lockRefused; }

    qint64 size() const; // -1 when not open
    // Reads up to count bytes (fewer only at the end of the file); -1 on failure.
    qint64 read(void* buffer, qint64 count);
    // Writes count bytes; returns the bytes written, -1 when nothing could be written.
    qint64 write(const void* buffer, qint64 count);
    bool seek(qint64 pos);
    qint64 position() const; // -1 when not open
    bool flush();            // to the disk
    bool close();            // true when closed without error (also when nothing was open)

private:
    int m_fd = -1;
    int m_error = 0;
    bool m_lockRefused = false;
};

// Sets the permission bits that stand for the read-only attribute: read-only means no write
// permission for the owner.
bool isReadOnlyPath(const QString& path);
bool setReadOnlyPath(const QString& path, bool readOnly);
// Sets the last-modification time (nanoseconds since the epoch, UTC).
bool setModificationTimeNs(const QString& path, qint64 ns);
// Writes the folder's entries to the disk (after a rename in it); false when that failed.
bool syncFolder(const QString& folder);

// Makes a new file that only its owner may read and write (never one that is there, nor through
// a link) and writes the bytes into it; on any failure the file is gone again.
bool writeNewOwnerOnlyFile(const QString& path, QByteArrayView bytes);

// Test seam: every flush to the disk fails (EIO) while set. Returns the previous setting.
bool setFailingDiskSync(bool on);

using ScopedFailingDiskSync = ScopedSwitch<setFailingDiskSync>;

} // namespace clavora::platform
