/*
 * Reads and writes ZIP archives through libzip. The reader opens an archive from a path or from
 * bytes it keeps; an entry is then taken whole, or as a device that inflates while it is read, in
 * both cases under a byte limit set by the caller. The writer only collects entries until it is
 * asked for a file or for bytes; both go through one routine that builds the archive in a
 * temporary file. Failures come back as false, null or an empty optional, mostly with a text left
 * in error_.
 */
#include "output/ZipArchiveUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <zip.h>

namespace clavora {

namespace {

QString zipErrorText(zip_error_t* error) {
    return QString::fromUtf8(zip_error_strerror(error));
}

// One entry inflated while it is read, at most maxBytes of it.
class TZipEntryDevice final : public QIODevice {
public:
    // Unbuffered: the reader's own buffer is enough.
    TZipEntryDevice(zip_file_t* file, qint64 maxBytes) : m_file(file), m_left(maxBytes) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    ~TZipEntryDevice() override {
        if (m_file) zip_fclose(m_file);
    }
    bool isSequential() const override { return true; }
    // A sequential device with an empty buffer counts as at its end for QIODevice, even before the
    // first read, so m_ended has to confirm it.
    bool atEnd() const override { return m_ended && QIODevice::atEnd(); }

protected:
    // With 10 bytes left and a large buffer, 11 are asked for: an entry of 10 gives 10, then 0 on
    // the next call, which marks the end; an entry of 11 gives 11 and fails.
    qint64 readData(char* data, qint64 maxSize) override {
        if (m_ended || !m_file) return m_failed ? -1 : 0;
        if (maxSize <= 0) return 0; // asked for nothing: no end of the entry
        // One byte beyond the limit is asked for, so that an entry of exactly the limit ends
        // (m_left + 1 is formed only below maxSize, so that a limit of INT64_MAX cannot overflow).
        const qint64 want = m_left < maxSize ? m_left + 1 : maxSize;
        const zip_int64_t n = zip_fread(m_file, data, zip_uint64_t(want));
        if (n < 0) return fail(zipErrorText(zip_file_get_error(m_file)));
        if (n > m_left) return fail(QStringLiteral("entry too large"));
        m_left -= n;
        if (n == 0) m_ended = true;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    // Remembers the failure, so that later reads answer -1 again and a broken entry cannot pass
    // for one that ended normally.
    qint64 fail(const QString& error) {
        m_ended = m_failed = true;
        setErrorString(error);
        return -1;
    }
    zip_file_t* m_file;
    qint64 m_left;
    bool m_ended = false;
    bool m_failed = false;
};

} // namespace

TZipReader::~TZipReader() { close(); }

// The device inflates from this archive, so the reader must stay open while it is in use. A stated
// size above the limit is refused here at once; where the size is not stated or is wrong, the
// device itself stops at maxBytes.
std::unique_ptr<QIODevice> TZipReader::openEntry(const QString& name, qint64 maxBytes) {
    if (!archive_) return nullptr;
    // Tested before the cast below, which would turn -1 into a huge unsigned limit.
    if (maxBytes < 0) {
        error_ = QStringLiteral("entry %1 is too large").arg(name);
        return nullptr;
    }
    const QByteArray entryName = name.toUtf8();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(archive_, entryName.constData(), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) &&
        st.size > zip_uint64_t(maxBytes)) {
        error_ = QStringLiteral("entry %1 is too large").arg(name);
        return nullptr;
    }
    zip_file_t* file = zip_fopen(archive_, entryName.constData(), 0);
    if (!file) {
        error_ = QStringLiteral("missing entry %1").arg(name);
        return nullptr;
    }
    return std::make_unique<TZipEntryDevice>(file, maxBytes);
}

// Drains the device, so that libzip reaches the entry's end and compares the checksum. False when
// a read failed, be it by damaged data or by the size limit.
bool readZipEntryToEnd(QIODevice& device) {
    char buffer[16384];
    qint64 n = 0;
    while ((n = device.read(buffer, sizeof buffer)) > 0) {
    }
    return n == 0;
}

// The archive may still point into bytes_. Moving a QByteArray hands over its block at the same
// address, so that pointer stays valid; other loses its archive and will not discard it a second
// time.
TZipReader& TZipReader::operator=(TZipReader&& other) noexcept {
    if (this != &other) {
        close();
        archive_ = std::exchange(other.archive_, nullptr);
        bytes_ = std::move(other.bytes_);
        error_ = std::move(other.error_);
    }
    return *this;
}

void TZipReader::close() {
    if (archive_) zip_discard(archive_);
    archive_ = nullptr;
}

bool TZipReader::open(const QString& fileName) {
    close();
    error_.clear();
    int code = 0;
    const QByteArray path = QFile::encodeName(fileName);
    // zip_open reports only a number, from which an error object is built to get the text.
    archive_ = zip_open(path.constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!archive_) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        error_ = zipErrorText(&error);
        zip_error_fini(&error);
        return false;
    }
    return true;
}

bool TZipReader::openBytes(const QByteArray& bytes) {
    close();
    error_.clear();
    // libzip does not copy the buffer, so the member must hold it as long as the archive is open.
    // It is replaced only after close(), because the previous archive may read from the old one.
    bytes_ = bytes;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes_.constData(), zip_uint64_t(bytes_.size()), 0, &error);
    if (!source) {
        error_ = zipErrorText(&error);
        zip_error_fini(&error);
        return false;
    }
    archive_ = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive_) {
        // The archive takes over the source only when opening succeeds; until then it has to be
        // freed here.
        zip_source_free(source);
        error_ = zipErrorText(&error);
        zip_error_fini(&error);
        return false;
    }
    zip_error_fini(&error);
    return true;
}

QStringList TZipReader::entryNames() const {
    QStringList names;
    if (!archive_) return names;
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        // Entries whose name cannot be had are skipped, so a position in the list need not be the
        // entry's index in the archive.
        if (const char* name = zip_get_name(archive_, zip_uint64_t(i), ZIP_FL_ENC_GUESS)) names << QString::fromUtf8(name);
    }
    return names;
}

bool TZipReader::contains(const QString& name) const {
    return archive_ && zip_name_locate(archive_, name.toUtf8().constData(), 0) >= 0;
}

// The size in the directory is checked against maxBytes before memory is reserved for it. An entry
// of size 0 gives an empty array, not an empty optional.
std::optional<QByteArray> TZipReader::read(const QString& name, qint64 maxBytes) {
    if (!archive_) return std::nullopt;
    const QByteArray entryName = name.toUtf8();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(archive_, entryName.constData(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        error_ = QStringLiteral("missing entry %1").arg(name);
        return std::nullopt;
    }
    if (maxBytes < 0 || st.size > zip_uint64_t(maxBytes)) {
        error_ = QStringLiteral("entry %1 is too large").arg(name);
        return std::nullopt;
    }
    zip_file_t* file = zip_fopen(archive_, entryName.constData(), 0);
    if (!file) {
        error_ = zipErrorText(zip_get_error(archive_));
        return std::nullopt;
    }
    QByteArray data;
    data.resize(qsizetype(st.size));
    zip_int64_t total = 0;
    while (total < zip_int64_t(st.size)) {
        const zip_int64_t n = zip_fread(file, data.data() + total, st.size - zip_uint64_t(total));
        // Data that ends early, say 60 of 100 stated bytes, leaves total at 60 and the entry is
        // refused below.
        if (n <= 0) break;
        total += n;
    }
    // One more read reaches the entry's end, where its checksum is compared.
    char beyond = 0;
    const bool ok = total == zip_int64_t(st.size) && zip_fread(file, &beyond, 1) == 0;
    // The error belongs to the file handle and must be read before zip_fclose frees it.
    if (!ok) error_ = zipErrorText(zip_file_get_error(file));
    zip_fclose(file);
    if (!ok) return std::nullopt;
    return data;
}

// Nothing is written yet. Of two entries with the same name the later one wins, since writeTo adds
// with ZIP_FL_OVERWRITE.
void TZipWriter::add(const QString& name, QByteArray data, bool stored) {
    entries_.push_back({name, std::move(data), stored});
}

bool TZipWriter::writeTo(const QString& fileName) {
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(fileName).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        error_ = zipErrorText(&error);
        zip_error_fini(&error);
        return false;
    }
    for (const TEntry& entry : entries_) {
        // The data lives in entries_ until zip_close has written it.
        zip_source_t* source = zip_source_buffer(archive, entry.data.constData(), zip_uint64_t(entry.data.size()), 0);
        const zip_int64_t index =
            source ? zip_file_add(archive, entry.name.toUtf8().constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8)
                   : -1;
        if (index < 0) {
            // zip_file_add owns the source only after success.
            if (source) zip_source_free(source);
            error_ = zipErrorText(zip_get_error(archive));
            zip_discard(archive);
            return false;
        }
        if (entry.stored) zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    if (zip_close(archive) != 0) {
        error_ = zipErrorText(zip_get_error(archive));
        // A failed zip_close leaves the archive allocated, so it is still to be discarded.
        zip_discard(archive);
        return false;
    }
    return true;
}

// Builds the archive beside the target and renames it into place, so that a failure while writing
// leaves the old file untouched. On an early return the destructor of temp removes the unfinished
// file.
bool TZipWriter::save(const QString& fileName) {
    error_.clear();
    const QFileInfo target(fileName);
    // In the target's own directory, because rename works only within one file system; "b.zip"
    // gets a name like ".b.zip.Ab12Cd".
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    if (!temp.open()) {
        error_ = temp.errorString();
        return false;
    }
    const QString tempName = temp.fileName();
    temp.close();
    if (!writeTo(tempName)) return false;
    // A replaced file keeps its permissions; a new one is readable by the other workstations' users.
    const QFileDevice::Permissions perms =
        target.exists() ? QFile::permissions(fileName)
                        : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    QFile::setPermissions(tempName, perms);
    // Opened anew by name, since libzip may have put another file in place of the one temp
    // created. The sync comes before the rename, so that the target's name is not given to data
    // still waiting in the cache.
    QFile written(tempName);
    if (written.open(QIODevice::ReadWrite)) {
        written.flush();
        ::fsync(written.handle());
        written.close();
    }
    // The system call replaces an existing target in one step, whereas QFile::rename refuses when
    // the new name exists.
    if (::rename(QFile::encodeName(tempName).constData(), QFile::encodeName(fileName).constData()) != 0) {
        error_ = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    // The temporary name is gone after the rename, so there is nothing left to remove.
    temp.setAutoRemove(false);
    return true;
}

// Takes the way over a temporary file too, which lives until the bytes are read and is then
// removed by its destructor. The entries are kept, so the same writer can still save.
std::optional<QByteArray> TZipWriter::toBytes() {
    error_.clear();
    QTemporaryFile temp;
    if (!temp.open()) {
        error_ = temp.errorString();
        return std::nullopt;
    }
    const QString tempName = temp.fileName();
    if (!writeTo(tempName)) return std::nullopt;
    QFile file(tempName);
    if (!file.open(QIODevice::ReadOnly)) {
        error_ = file.errorString();
        return std::nullopt;
    }
    return file.readAll();
}

} // namespace clavora
