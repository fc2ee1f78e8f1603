#pragma once
// Append-only text logs that several workstations write into the same data folder (the yearly
// journal files, the time-travel logs). A TLogFilesList knows where its files lie and how they
// are named; each TLogFile holds the lines read from its file and a buffer of lines not yet
// written.
//
// File format: 8-bit text, CR LF line ends, no byte-order mark. A new file begins with the
// bytes 01 0D 0A (a first line holding the character 1). Every further line is one log line,
// either plain (ASCII with numeric character references for every control character other
// than TAB and byte 30 and for every character from 128 up) or enciphered ("z=" + the
// upper-case hexadecimal form of the enciphered plain form with its check value; readers
// ignore a "," and anything after the hexadecimal part).
//
// Every append and every read of a log file happens under the shared access lock, and a
// file's stamp (size and last-write time) tells whether another workstation wrote to it
// since this object last read or wrote it. Lines another workstation appended are always
// taken into the line list before this object writes, so the list mirrors the file: an
// append keeps the stamp, and a rewrite of the whole file keeps every line another
// workstation added in the meantime.
#include "foundation/BasicsUnit.h"
#include "foundation/CacheUnit.h"
#include "foundation/OwnedObjectUnit.h"
#include "foundation/SLUnit.h"
#include "platform/FileStamp.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace clavora {

// ---------------------------------------------------------------------------------------------
// The shared access lock

// The lock taken around every append to and read of a log file. This layer knows only the
// interface; the database layer installs the lock of its access protection
// (installLogFileAccessLock in database/LogFileLockUnit.h). Until then every acquire succeeds,
// as the access protection without a database does.
class TLogFileLock {
public:
    virtual ~TLogFileLock() = default;
    // True when the lock is held; ticket is what release needs back.
    virtual bool acquire(int32_t& ticket) = 0;
    virtual void release(int32_t ticket) = 0;
};

// The lock in use; never null.
TLogFileLock& logFileLock();
// Installs a lock (not owned); nullptr restores the always-free one. Returns the previous one
// (nullptr when none was installed).
TLogFileLock* setLogFileLock(TLogFileLock* lock);

class ScopedLogFileLock {
public:
    explicit ScopedLogFileLock(TLogFileLock& lock) : m_prev(setLogFileLock(&lock)) {}
    ~ScopedLogFileLock() { setLogFileLock(m_prev); }
    ScopedLogFileLock(const ScopedLogFileLock&) = delete;
    ScopedLogFileLock& operator=(const ScopedLogFileLock&) = delete;

private:
    TLogFileLock* m_prev;
};

// Forgets an installed lock and which damaged files were reported (tests). The log cipher is
// CryUnit's logCipher().
void resetLogFilesUnit();

// ---------------------------------------------------------------------------------------------
// Line encoding and time stamps

// A pending buffer is written once it holds more than this many bytes, hold or not.
constexpr int64_t kLogFlushThreshold = 80000;
constexpr int64_t kLogPendingGrowthStep = 100000;
constexpr int64_t kLogRewriteGrowthStep = 1000000;
// How many of a file's last bytes are kept to recognise a file replaced by another one.
constexpr int64_t kKnownEndBytes = 64;

// The stored form of a line (without CR LF): plain, or enciphered with the global log cipher.
// False (and '') when enciphering is asked and the cipher is not ready.
bool encodeLogLine(const QString& line, bool encipher, QByteArray& out);
// The text of a stored line: an enciphered line is deciphered and its check value verified
// (any failure gives ''), "&#160;" becomes byte 160, then character references are decoded.
// The result is Windows-1252 when that code page holds every character; a decoded line with a
// character it lacks comes back whole as UTF-8 bytes (nothing becomes '?'), untagged.
QByteArray decodeLogLine(const QByteArray& stored);

// The current local time as "yyyy-mm-dd_hh:nn:ss".
QByteArray nowFileStamp();
// The same with a non-breaking space (byte 160) in place of "_", tagged Windows-1252.
TCodePageString logTimeStamp();
// The current UTC time as base-32 text ("0"-"9", "A"-"V", no leading zeros) of the 64-bit
// pattern of its date-time number; the digits of the item database's base-32 codec.
QByteArray utcNowBase32();
// The same text of a given moment.
QByteArray utcBase32(const QDateTime& utc);

// ---------------------------------------------------------------------------------------------
// Log files

class TLogFilesList;

class TLogFile {
public:
    // A file of the list (owner may be null) with its full path and its key.
    TLogFile(TLogFilesList* owner, const QString& fileName, const QByteArray& name);
    ~TLogFile();
    TLogFile(const TLogFile&) = delete;
    TLogFile& operator=(const TLogFile&) = delete;

    // Adds a line (any code page). An empty line changes nothing (true). The file is read first
    // when it has not been read yet or changed on disk. The line goes into the line list as
    // Windows-1252 text and, encoded, into the pending buffer; a buffer of more than
    // kLogFlushThreshold bytes is written at once. False for a failed file (with the message
    // "#221c") or when the line cannot be encoded.
    bool addLine(const TCodePageString& line, bool encipher);
    // The line list (lines in Windows-1252, the first one the character 1 of the file's head).
    // When the file has not been read yet or changed on disk, pending lines are written first
    // and the file is read. Never null.
    TStringList* getLines();
    // Writes the whole line list back as the file's content, every line encoded again
    // (enciphered when asked; the first line, the character 1, as its reference "&#1;"). Under
    // the access lock: lines another workstation appended since this object last saw the file
    // are taken into the list first (ahead of the lines still pending) and written too; a file
    // that was shortened or replaced meanwhile is not overwritten (false). The new content
    // replaces the file only once it is complete. True when written.
    bool rewriteFile(bool encipher);
    // Appends the pending lines to the file under the access lock (see the top of this file).
    // Nothing pending: true. A read-only file or one without name: false. A failed file: false,
    // with the message "#221a" unless quiet. The lock refused or the write failed: false, the
    // lines stay pending. Without toDisk the lines are written but not synced: the caller
    // syncs the file (its lines kept elsewhere until then).
    bool flush(bool quiet, bool toDisk = true);

    const QString& fileName() const { return m_fileName; }
    const QByteArray& name() const { return m_name; }
    TLogFilesList* owner() const { return m_owner; }
    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool on) { m_readOnly = on; }
    bool failed() const { return m_failed; }
    // Size and time of the file as last read or written; exists false when it did not exist.
    const platform::FileStamp& stamp() const { return m_stamp; }
    bool hasBeenRead() const { return m_read; }
    int64_t pendingBytes() const { return m_pending ? m_pending->usedLength() : 0; }
    int pendingLineCount() const { return m_pendingLines; }
    // Number of times the file was taken from disk (whole or its new tail).
    int readCount() const { return m_readCount; }

    // The user slot: one object the file's user attaches (the yearly journal keeps the year's
    // PDF index there). The log file frees it whenever it takes lines from disk, since the
    // object describes the lines, and when it is freed itself.
    TObject* userObject() const { return m_userObject.get(); }
    void setUserObject(std::unique_ptr<TObject> object) { m_userObject = std::move(object); }
    std::unique_ptr<TObject> takeUserObject() { return std::move(m_userObject); }

private:
    TLogFileLock& lock() const;
    bool needsRead() const;
    // Takes the lock and brings the list in step with the file. False when the lock was
    // refused or the file could not be read.
    bool readUnderLock();
    // Under the lock: takes lines written by others since the stamp (see the cpp).
    bool syncWithDisk(const platform::FileStamp& disk, bool wholeOnly);
    bool readWhole(const platform::FileStamp& disk);
    bool readTail(const platform::FileStamp& disk);
    // The lines still pending, as the last entries of the line list.
    std::vector<TStringList::Item> pendingTail() const;
    bool convertUtf16File();
    bool appendToFile(const QByteArray& bytes, bool& headWritten, bool toDisk);
    // Stamp and last bytes of the file as it is now.
    void takeStamp();
    void fail(const QString& message);
    // Status entry and message for a file holding a zero byte, once per file and run.
    void reportZeros();
    QString messageText(const char* tag) const;

    TLogFilesList* m_owner;
    QString m_fileName;
    QByteArray m_name;
    std::unique_ptr<TStringList> m_lines;
    std::unique_ptr<TGrowingMem> m_pending;
    std::unique_ptr<TObject> m_userObject;
    platform::FileStamp m_stamp;
    QByteArray m_knownEnd; // the file's last bytes at the stamp, to tell an append from a replacement
    int m_pendingLines = 0;
    int m_readCount = 0;
    bool m_read = false;
    bool m_readOnly = false;
    bool m_failed = false;
};

// An owning list of log files in one folder.
class TLogFilesList {
public:
    TLogFilesList() = default;
    // Closes every file (quiet flush, then free).
    virtual ~TLogFilesList();
    TLogFilesList(const TLogFilesList&) = delete;
    TLogFilesList& operator=(const TLogFilesList&) = delete;

    // When anything differs, every file is closed first, then the values are taken.
    void setLocation(const QString& folder, const QString& prefix, const QString& extension,
                     bool yearSubfolder);
    // folder + [first 4 characters of the name + '/' with yearSubfolder] + prefix + name +
    // extension; '' when the name, the folder or the extension is empty.
    void makeFileName(QString& path, const QByteArray& name) const;
    QString makeFileName(const QByteArray& name) const;
    // The file whose name equals name byte for byte; when none and create is set, a new one
    // with the made path (none when the path is empty), read-only when the list is not
    // writable.
    TLogFile* findOrCreateLogFile(const QByteArray& name, bool create);
    // Adds a line to the named file; without a hold the file is written at once and the
    // result is the write's. False when the file cannot be had or the line was refused.
    bool addLine(const QByteArray& name, const TCodePageString& line, bool encipher);
    // The named file's lines (the file object is made when missing); nullptr when no file
    // can be had.
    TStringList* getLines(const QByteArray& name);
    // Nothing for a list that is not writable (false when lines are waiting). endHolds sets the
    // hold counter to 0. While a hold is active and force is not set nothing happens; otherwise
    // every file is written (not quietly). True when every file was written.
    bool flushAll(bool force, bool endHolds);
    void beginHold() { ++m_holdCount; }
    // Lowers the hold counter (not below 0) and writes the files when no hold is left.
    void endHold();
    void setWritable(bool writable);
    // Writes every file quietly and frees it.
    void closeAll();

    const QString& folder() const { return m_folder; }
    const QString& prefix() const { return m_prefix; }
    const QString& extension() const { return m_extension; }
    bool yearSubfolder() const { return m_yearSubfolder; }
    int32_t holdCount() const { return m_holdCount; }
    bool writable() const { return !m_notWritable; }
    int count() const { return static_cast<int>(m_files.size()); }
    TLogFile* file(int index) const;

    // The lock of this list's files: the one given here (not owned), else logFileLock().
    void setAccessLock(TLogFileLock* lock) { m_lock = lock; }
    TLogFileLock& accessLock() const;

private:
    std::vector<std::unique_ptr<TLogFile>> m_files;
    QString m_folder;
    QString m_prefix;
    QString m_extension;
    TLogFileLock* m_lock = nullptr;
    int32_t m_holdCount = 0;
    bool m_yearSubfolder = false;
    bool m_notWritable = false;
};

} // namespace clavora
