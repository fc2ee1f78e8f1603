#pragma once
// Zip containers of the office formats (xlsx, ods, docx), on libzip.
//
// TZipReader opens an archive read-only and hands out whole entries; a damaged archive or a
// missing entry is an error text, never a crash. TZipWriter collects entries in memory and
// writes the archive in one go through a temporary file that replaces the target only when
// everything was written: a failed write leaves the old file as it was.
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct zip;

namespace clavora {

class TZipReader {
public:
    TZipReader() = default;
    ~TZipReader();
    TZipReader(const TZipReader&) = delete;
    TZipReader& operator=(const TZipReader&) = delete;
    TZipReader(TZipReader&& other) noexcept : archive_(std::exchange(other.archive_, nullptr)) {}
    TZipReader& operator=(TZipReader&& other) noexcept;

    // Opens a file; false with errorText() set when it is not a readable zip archive.
    bool open(const QString& fileName);
    // Opens an archive held in memory (the bytes are copied).
    bool openBytes(const QByteArray& bytes);
    bool isOpen() const { return archive_ != nullptr; }
    QString errorText() const { return error_; }

    QStringList entryNames() const;
    bool contains(const QString& name) const;
    // The whole entry; nullopt when it is missing, unreadable or larger than maxBytes.
    std::optional<QByteArray> read(const QString& name, qint64 maxBytes = kDefaultMaxEntryBytes);

    // The entry as a sequential read-only device that inflates as it is read, so that a reader
    // never holds the whole entry (nullptr with errorText() when it is missing). The device
    // must go before this reader does; a damaged entry ends the device with an error string.
    std::unique_ptr<QIODevice> openEntry(const QString& name);

    // Entries of office files are small; a bigger entry is refused rather than read into memory.
    static constexpr qint64 kDefaultMaxEntryBytes = 256ll * 1024 * 1024;

private:
    void close();
    zip* archive_ = nullptr;
    QByteArray bytes_; // keeps the memory of openBytes alive
    QString error_;
};

class TZipWriter {
public:
    // Adds an entry; stored entries ("mimetype" of ods) are written without compression.
    void add(const QString& name, QByteArray data, bool stored = false);
    bool isEmpty() const { return entries_.empty(); }
    // Writes the archive to fileName; false with errorText() when anything failed (the old file is kept).
    bool save(const QString& fileName);
    // The archive as bytes (for tests and for a converter's input).
    std::optional<QByteArray> toBytes();
    QString errorText() const { return error_; }

private:
    struct TEntry {
        QString name;
        QByteArray data;
        bool stored = false;
    };
    bool writeTo(const QString& fileName);
    std::vector<TEntry> entries_;
    QString error_;
};

} // namespace clavora
