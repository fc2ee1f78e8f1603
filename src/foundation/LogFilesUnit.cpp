#include "foundation/LogFilesUnit.h"

#include "foundation/CryUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/WideSLUnit.h"
#include "platform/Clock.h"
#include "platform/DateTimeValue.h"
#include "platform/GlobalResets.h"
#include "platform/OsFile.h"
#include "platform/Win1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <unistd.h>

namespace clavora {

namespace {

// ---------------------------------------------------------------------------------------------
// Lock

class FreeLock final : public TLogFileLock {
public:
    bool acquire(int32_t& ticket) override {
        ticket = 0;
        return true;
    }
    void release(int32_t) override {}
};

FreeLock& freeLock() {
    static FreeLock lock;
    return lock;
}

// The files whose zero bytes were reported in this run.
QSet<QString>& zeroReportedFiles() {
    static QSet<QString> files;
    return files;
}

TLogFileLock*& installedLock() {
    static TLogFileLock* lock = nullptr;
    return lock;
}

class LockGuard {
public:
    explicit LockGuard(TLogFileLock& lock) : m_lock(lock) { m_held = m_lock.acquire(m_ticket); }
    ~LockGuard() {
        if (m_held) m_lock.release(m_ticket);
    }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;
    bool held() const { return m_held; }

private:
    TLogFileLock& m_lock;
    int32_t m_ticket = 0;
    bool m_held = false;
};

// ---------------------------------------------------------------------------------------------
// Lines

const QByteArray kCrLf("\r\n");
const QByteArray kHeadLine("\x01", 1);

// A line of the in-memory list: Windows-1252 when the code page holds every character, else
// UTF-8 tagged as such, so that a rewrite never turns characters into '?'.
TCodePageString listLine(const QString& wide) {
    if (platform::isWin1252Encodable(wide)) return TCodePageString(platform::toWin1252(wide), kCpAnsi);
    return TCodePageString(wide.toUtf8(), kCpUtf8);
}

// Decodes a stored line in place; true when it changed. codePage becomes UTF-8 when the
// decoded line holds characters that Windows-1252 lacks.
bool decodeStoredLine(QByteArray& line, uint16_t* codePage = nullptr) {
    bool changed = false;
    if (line.startsWith("z=")) {
        QByteArray plain;
        decipherLine(logCipher(), line, plain); // '' on any failure
        line = plain;
        changed = true;
    }
    if (line.contains("&#160;")) {
        line.replace("&#160;", "\xA0");
        changed = true;
    }
    if (line.contains('&')) {
        QString wide = platform::fromWin1252(line);
        if (decodeCharRefsW(wide)) {
            const TCodePageString decoded = listLine(wide);
            line = decoded.bytes;
            if (codePage) *codePage = decoded.codePage;
            changed = true;
        }
    }
    return changed;
}

void decodeLines(TStringList& list) {
    for (int i = 0; i < list.count(); ++i) {
        QByteArray line = list.get(i);
        uint16_t cp = list.codePage(i);
        if (decodeStoredLine(line, &cp)) list.put(i, TCodePageString(line, cp));
    }
}

// Replaces target by a complete new file: the bytes go to a temporary file beside it, which
// is on the disk before it takes the target's name in one step (after a power loss the name
// stands for the old file or the whole new one, never for an empty or partial one).
bool replaceFileWith(const QString& target, const QByteArray& bytes) {
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder)) return false;
    const QString temp = target + QStringLiteral(".new");
    platform::OsFile out;
    bool written = out.open(temp, platform::FileAccess::Write, platform::FileShare::DenyNone,
                            platform::FileCreate::CreateAlways) &&
                   (bytes.isEmpty() || out.write(bytes.constData(), bytes.size()) == bytes.size()) && out.flush();
    written = out.close() && written;
    if (!written ||
        ::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(temp);
        return false;
    }
    (void)platform::syncFolder(folder); // the rename itself; the file is complete either way
    return true;
}

} // namespace

TLogFileLock& logFileLock() {
    TLogFileLock* lock = installedLock();
    return lock ? *lock : freeLock();
}

TLogFileLock* setLogFileLock(TLogFileLock* lock) {
    TLogFileLock* prev = installedLock();
    installedLock() = lock;
    return prev;
}

void resetLogFilesUnit() {
    setLogFileLock(nullptr);
    zeroReportedFiles().clear();
}

// ---------------------------------------------------------------------------------------------
// Line encoding and time stamps

bool encodeLogLine(const QString& line, bool encipher, QByteArray& out) {
    // A plain line is one line of the file: its CR and LF are written as references, which the
    // reader decodes. Inside an enciphered line they are hidden and stay as they are.
    static const TAnsiCharSet keepEnciphered = makeCharSet({9, 10, 13, 30});
    static const TAnsiCharSet keepPlain = makeCharSet({9, 30});
    const TAnsiCharSet& keep = encipher ? keepEnciphered : keepPlain;
    QByteArray plain;
    // The reader decodes every "&#n;", so an "&" that starts such a sequence in the text itself
    // is written as a reference too; any other "&" stays as it is.
    if (line.contains(QLatin1String("&#"))) {
        QString escaped = line;
        escaped.replace(QLatin1String("&#"), QLatin1String("&#38;#"));
        wideToAsciiCharRefs(escaped, TAnsiCharSet(), keep, plain, false);
    } else {
        wideToAsciiCharRefs(line, TAnsiCharSet(), keep, plain, false);
    }
    // Byte 30 at the start of a line tells the reader that references follow and is dropped by
    // it: as the text's own first character it is written as a reference.
    if (plain.startsWith(kCharRefMarker)) plain.replace(0, 1, "&#30;");
    if (!encipher) {
        out = plain;
        return true;
    }
    return encipherLine(logCipher(), plain, out);
}

QByteArray decodeLogLine(const QByteArray& stored) {
    QByteArray line = stored;
    decodeStoredLine(line);
    return line;
}

QByteArray nowFileStamp() {
    return platform::currentClock().now().toString(QStringLiteral("yyyy-MM-dd_HH:mm:ss")).toLatin1();
}

TCodePageString logTimeStamp() {
    QByteArray s = nowFileStamp();
    s.replace('_', '\xA0');
    return TCodePageString(s, kCpAnsi);
}

QByteArray utcNowBase32() {
    return utcBase32(platform::currentClock().utcNow());
}

QByteArray utcBase32(const QDateTime& utc) {
    const platform::TDateTime value = platform::toDateTimeValue(utc.toUTC());
    return base32Digits(std::bit_cast<uint64_t>(value));
}

// ---------------------------------------------------------------------------------------------
// TLogFile

namespace {

// Whether a reader could open the file now, as the line list's reader opens it (a missing file
// it can: it is empty).
TStandardResult openableForRead(const QString& fileName) {
    if (!QFileInfo::exists(fileName)) return rOk;
    platform::OsFile file;
    return file.open(fileName, platform::FileAccess::Read, platform::FileShare::DenyAll,
                     platform::FileCreate::OpenExisting)
               ? rOk
               : rCannotOpenFile;
}

// Said after the read error of a journal of the older format that could not be converted.
QString oldFormatNotConvertedText() {
    return TranslateText(QStringLiteral("Die Protokolldatei hat ein \u00E4lteres Format und konnte nicht in das "
                                        "heutige umgewandelt werden. Sie bleibt unver\u00E4ndert und wird nicht "
                                        "angezeigt."),
                         kLangGerman)
        .Text;
}

} // namespace

TLogFile::TLogFile(TLogFilesList* owner, const QString& fileName, const QByteArray& name)
    : m_owner(owner), m_fileName(fileName), m_name(name) {}

TLogFile::~TLogFile() = default;

TLogFileLock& TLogFile::lock() const {
    return m_owner ? m_owner->accessLock() : logFileLock();
}

QString TLogFile::messageText(const char* tag) const {
    return QString::fromLatin1(tag) + u'\r' + GetLngText(221) + u'\r' + m_fileName;
}

void TLogFile::reportZeros() {
    if (!zeroReportedFiles().contains(m_fileName)) {
        zeroReportedFiles().insert(m_fileName);
        globalStatusList()->addMsg(slError, rDataContainsZeros, QByteArrayLiteral("TLogFile.read()"),
                                   TCodePageString(), m_fileName);
        MsgError(QString::number(static_cast<int>(rDataContainsZeros)) + u'\r' + messageText("#221b"));
    }
}

void TLogFile::fail(const QString& message) {
    m_failed = true;
    m_readOnly = true;
    MsgError(message);
}

bool TLogFile::needsRead() const {
    if (m_fileName.isEmpty()) return false;
    return !m_read || platform::fileStamp(m_fileName) != m_stamp;
}

std::vector<TStringList::Item> TLogFile::pendingTail() const {
    std::vector<TStringList::Item> tail;
    if (!m_lines) return tail;
    const auto& items = m_lines->items();
    const size_t n = std::min(items.size(), static_cast<size_t>(std::max(m_pendingLines, 0)));
    tail.assign(items.end() - static_cast<std::ptrdiff_t>(n), items.end());
    return tail;
}

void TLogFile::takeStamp() {
    m_stamp = platform::fileStamp(m_fileName);
    m_knownEnd.clear();
    if (!m_stamp.exists || m_stamp.size == 0) return;
    TFileHandle handle;
    int64_t size = 0;
    if (OpenFileWithRetry(m_fileName,
                          TFileOpenMode{platform::FileAccess::Read, platform::FileShare::DenyNone}, 1, handle,
                          size) != rOk)
        return;
    const qint64 n = std::min<qint64>(size, kKnownEndBytes);
    QByteArray end(n, Qt::Uninitialized);
    if (handle.seek(size - n) && handle.read(end.data(), n) == n) m_knownEnd = end;
}

bool TLogFile::readUnderLock() {
    LockGuard guard(lock());
    if (!guard.held()) return false;
    return syncWithDisk(platform::fileStamp(m_fileName), false);
}

// Under the lock. Nothing when the stamp still matches; the new tail when the file grew since
// this object last saw it (other workstations only append); else the whole file.
bool TLogFile::syncWithDisk(const platform::FileStamp& disk, bool wholeOnly) {
    if (m_read && disk == m_stamp) return true;
    if (!wholeOnly && m_read && m_stamp.exists && disk.exists && disk.size > m_stamp.size && readTail(disk))
        return true;
    return readWhole(disk);
}

bool TLogFile::readWhole(const platform::FileStamp& disk) {
    if (disk.exists && disk.size >= 2) {
        QByteArray head;
        if (ReadFileToStringMax(m_fileName, head, 2) == rOk && head == QByteArray("\xFF\xFE", 2)) {
            // Read as 8-bit text, a file of the older format would show as garbage, and lines
            // appended to it would spoil it: it stays unchanged, unread and unwritten.
            if (!convertUtf16File()) {
                globalStatusList()->addMsg(slError, rFileWriteErr, QByteArrayLiteral("TLogFile.convertUtf16File()"),
                                           TCodePageString(), m_fileName);
                fail(QString::number(static_cast<int>(rFileWriteErr)) + u'\r' + messageText("#221b") +
                     QStringLiteral("\r\r") + oldFormatNotConvertedText());
                return false;
            }
        }
    }
    m_userObject.reset();
    auto fresh = std::make_unique<TStringList>();
    const TStandardResult r = loadFileToStringlist(m_fileName, fresh.get(), true, false, kCpAcp);
    if (r == rOk || r == rDataContainsZeros) {
        // A zero byte spoils its line only: the lines are taken as read and the file stays in
        // use, so that later lines still reach it. The damage is reported once.
        if (r == rDataContainsZeros) reportZeros();
        takeStamp();
        decodeLines(*fresh);
    } else if (r == rFileNotFound) {
        fresh->clear();
        takeStamp();
    } else {
        fail(QString::number(static_cast<int>(r)) + u'\r' + messageText("#221b"));
        return false;
    }
    // Lines not yet written stay in the list behind those of the file.
    std::vector<TCodePageString> pending;
    for (auto& item : pendingTail()) pending.push_back(std::move(item.text));
    fresh->insertLoadedLines(fresh->count(), std::move(pending));
    m_lines = std::move(fresh);
    m_read = true;
    ++m_readCount;
    return true;
}

bool TLogFile::readTail(const platform::FileStamp& disk) {
    TFileHandle handle;
    int64_t size = 0;
    if (OpenFileWithRetry(m_fileName,
                          TFileOpenMode{platform::FileAccess::Read, platform::FileShare::DenyNone}, 3, handle,
                          size) != rOk)
        return false;
    // The file must still end, at the stamp's size, with the bytes this object saw last;
    // otherwise it was replaced, not appended to.
    const qint64 sampleAt = m_stamp.size - m_knownEnd.size();
    if (size < m_stamp.size || size != disk.size || sampleAt < 0 || !handle.seek(sampleAt)) return false;
    QByteArray sample(m_knownEnd.size(), Qt::Uninitialized);
    if (handle.read(sample.data(), sample.size()) != sample.size() || sample != m_knownEnd) return false;
    // The list's last line was torn then: the line end an append put behind it ends that line
    // and begins no line of its own.
    qint64 skip = 0;
    if (!m_knownEnd.isEmpty() && !m_knownEnd.endsWith('\n')) {
        char next[2] = {0, 0};
        const qint64 got = handle.read(next, std::min<qint64>(2, size - m_stamp.size));
        if (got >= 1 && next[0] == '\n') skip = 1;
        else if (got == 2 && next[0] == '\r' && next[1] == '\n') skip = 2;
        if (!handle.seek(m_stamp.size + skip)) return false;
    }
    TStringList tail;
    if (loadAnsiFileToStringlist(handle, size - m_stamp.size - skip, &tail, kCpAcp) != rOk) return false;
    handle.close();
    decodeLines(tail);
    std::vector<TCodePageString> lines;
    lines.reserve(static_cast<size_t>(tail.count()));
    for (const auto& item : tail.items()) lines.push_back(item.text);
    if (!m_lines) m_lines = std::make_unique<TStringList>();
    const int at = std::max(0, m_lines->count() - m_pendingLines);
    m_lines->insertLoadedLines(at, std::move(lines));
    takeStamp();
    m_userObject.reset();
    ++m_readCount;
    return true;
}

// A log of an older format in UTF-16LE (possibly with 8-bit lines appended later) becomes a
// log of today's format; the old file is kept as name + ".bak".
bool TLogFile::convertUtf16File() {
    QByteArray data;
    if (ReadFileToString(data, m_fileName) != rOk || !data.startsWith(QByteArray("\xFF\xFE", 2)))
        return false;
    static const QByteArray kUtf16End("\r\0\n\0", 4);
    QByteArray out;
    out.reserve(data.size());
    qsizetype pos = 2;
    while (pos < data.size()) {
        const qsizetype wide = data.indexOf(kUtf16End, pos);
        const qsizetype narrow = data.indexOf(kCrLf, pos);
        qsizetype end;
        bool isWide;
        if (wide >= 0 && (narrow < 0 || wide < narrow)) {
            end = wide;
            isWide = true;
        } else if (narrow >= 0) {
            end = narrow;
            isWide = false;
        } else {
            end = data.size();
            isWide = data.indexOf('\0', pos) >= 0;
        }
        const QByteArray part = data.mid(pos, end - pos);
        pos = end + (end == data.size() ? 0 : (isWide ? 4 : 2));
        QByteArray line;
        if (isWide) {
            const QString text =
                QString::fromUtf16(reinterpret_cast<const char16_t*>(part.constData()), part.size() / 2);
            // Enciphered from the encoded form, so that no character is lost.
            if (text.size() >= 2 && !text.startsWith(u"z="))
                encodeLogLine(text, true, line);
            else
                line = text.toUtf8();
        } else if (part.size() >= 2 && !part.startsWith("z=")) {
            encipherLine(logCipher(), part, line);
        } else {
            line = part;
        }
        out += line;
        out += kCrLf;
    }
    // The old file is kept as ".bak"; the new content replaces the journal in one synced step,
    // so after a crash the journal is either the old file or the whole new one.
    const QString bak = m_fileName + QStringLiteral(".bak");
    if (!CopyFileChecked(m_fileName, bak, false, true, true)) return false;
    return replaceFileWith(m_fileName, out);
}

bool TLogFile::appendToFile(const QByteArray& bytes, bool& headWritten, bool toDisk) {
    headWritten = false;
    using namespace platform;
    const QString folder = QFileInfo(m_fileName).absolutePath();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) return false;
    OsFile file;
    if (!file.open(m_fileName, FileAccess::ReadWrite, FileShare::DenyNone, FileCreate::OpenAlways))
        return false;
    qint64 size = file.size();
    if (size < 0 || !file.seek(size)) return false;
    // A last line without its line end was torn (its writer stopped while writing it): it is
    // ended here, so that it stays one damaged line of its own and the lines below begin lines
    // of their own. The end stays even when the lines below fail.
    if (size > 0) {
        char last = 0;
        if (!file.seek(size - 1) || file.read(&last, 1) != 1 || !file.seek(size)) return false;
        if (last != '\n') {
            const QByteArray lineEnd = last == '\r' ? QByteArray("\n") : kCrLf;
            if (file.write(lineEnd.constData(), lineEnd.size()) != lineEnd.size()) {
                (void)::ftruncate(file.handle(), size);
                (void)file.close();
                return false;
            }
            size += lineEnd.size();
            globalStatusList()->addMsg(slWarning, rDataIncomplete, QByteArrayLiteral("TLogFile.append()"),
                                       TCodePageString("a torn last line was ended"), m_fileName);
        }
    }
    const QByteArray head = size == 0 ? kHeadLine + kCrLf : QByteArray();
    // The lines reach the disk before the append counts, as a database save does (unless the
    // caller syncs them later).
    bool ok = (head.isEmpty() || file.write(head.constData(), head.size()) == head.size()) &&
              file.write(bytes.constData(), bytes.size()) == bytes.size() && (!toDisk || file.flush());
    // A part of the lines must not stay behind: they are written again with the next flush.
    if (!ok && ::ftruncate(file.handle(), size) != 0) ok = false;
    ok = file.close() && ok;
    headWritten = ok && !head.isEmpty();
    return ok;
}

bool TLogFile::flush(bool quiet, bool toDisk) {
    if (pendingBytes() == 0) return true;
    if (m_failed) {
        if (!quiet) MsgError(messageText("#221a"));
        return false;
    }
    if (m_readOnly || m_fileName.isEmpty()) return false;
    LockGuard guard(lock());
    if (!guard.held()) return false;
    // A file not read yet is only appended to: its lines are read when someone asks for them.
    // It must be readable all the same, as a read would find it.
    if (m_read) {
        if (!syncWithDisk(platform::fileStamp(m_fileName), false)) return false;
    } else if (const TStandardResult r = openableForRead(m_fileName); r != rOk) {
        fail(QString::number(static_cast<int>(r)) + u'\r' + messageText("#221b"));
        return false;
    }
    const QByteArrayView used = m_pending->usedBytes();
    bool headWritten = false;
    if (!appendToFile(QByteArray::fromRawData(used.data(), used.size()), headWritten, toDisk)) return false;
    if (!m_read && !headWritten) {
        // The list held only the lines just written; they are in the file now, after lines
        // this object has not read.
        m_lines.reset();
        m_pending.reset();
        m_pendingLines = 0;
        return true;
    }
    // A file this append began holds just the list's lines: the list mirrors it.
    m_read = true;
    if (headWritten) {
        // The list mirrors the file: its head line comes before the lines just written.
        std::vector<TCodePageString> head{TCodePageString(kHeadLine, kCpAnsi)};
        m_lines->insertLoadedLines(std::max(0, m_lines->count() - m_pendingLines), std::move(head));
    }
    m_pending.reset();
    m_pendingLines = 0;
    takeStamp();
    return true;
}

bool TLogFile::addLine(const TCodePageString& line, bool encipher) {
    if (line.bytes.isEmpty()) return true;
    // The list follows the file before a line is added: read when not read yet or changed on
    // disk since (journal files are per year or month, so a first read is small).
    if (!m_failed && needsRead()) readUnderLock();
    if (!m_lines) m_lines = std::make_unique<TStringList>();
    const QString wide = toWide(line);
    if (m_failed) {
        m_lines->add(listLine(wide));
        MsgError(messageText("#221c"));
        return false;
    }
    QByteArray encoded;
    if (!encodeLogLine(wide, encipher, encoded)) return false;
    m_lines->add(listLine(wide));
    if (!m_pending) m_pending = std::make_unique<TGrowingMem>(kLogPendingGrowthStep);
    if (!m_pending->appendTwo(encoded, kCrLf)) {
        m_lines->deleteAt(m_lines->count() - 1);
        return false;
    }
    ++m_pendingLines;
    if (m_pending->usedLength() > kLogFlushThreshold) flush(false);
    return true;
}

TStringList* TLogFile::getLines() {
    if (!m_failed && needsRead()) {
        if (pendingBytes() > 0) flush(true);
        if (!m_failed && needsRead()) readUnderLock();
    }
    if (!m_lines) m_lines = std::make_unique<TStringList>();
    return m_lines.get();
}

bool TLogFile::rewriteFile(bool encipher) {
    if (!m_lines || m_fileName.isEmpty() || m_readOnly || m_failed) return false;
    LockGuard guard(lock());
    if (!guard.held()) return false;
    const platform::FileStamp disk = platform::fileStamp(m_fileName);
    if (!m_read) {
        // Nothing was read: the list holds only lines added since; the file's lines come first.
        if (!readWhole(disk)) return false;
    } else if (disk != m_stamp) {
        // Lines another workstation appended are kept; a file that no longer continues what
        // this object saw is not overwritten.
        if (!(m_stamp.exists && disk.exists && disk.size > m_stamp.size) || !readTail(disk)) return false;
    }
    TGrowingMem buffer(kLogRewriteGrowthStep);
    const auto& items = m_lines->items();
    for (size_t i = 0; i < items.size(); ++i) {
        const TCodePageString& text = items[i].text;
        QByteArray encoded;
        if (!text.bytes.isEmpty()) {
            const bool head = i == 0 && text.bytes == kHeadLine;
            if (!encodeLogLine(toWide(text), encipher && !head, encoded)) return false;
        }
        if (!buffer.appendTwo(encoded, kCrLf)) return false;
    }
    const QByteArrayView used = buffer.usedBytes();
    if (!replaceFileWith(m_fileName, QByteArray(used.data(), used.size()))) return false;
    // The pending lines are part of the new content.
    m_pending.reset();
    m_pendingLines = 0;
    takeStamp();
    m_read = true;
    m_userObject.reset();
    return true;
}

// ---------------------------------------------------------------------------------------------
// TLogFilesList

TLogFilesList::~TLogFilesList() {
    closeAll();
}

TLogFileLock& TLogFilesList::accessLock() const {
    return m_lock ? *m_lock : logFileLock();
}

TLogFile* TLogFilesList::file(int index) const {
    return index >= 0 && index < count() ? m_files[static_cast<size_t>(index)].get() : nullptr;
}

void TLogFilesList::setLocation(const QString& folder, const QString& prefix, const QString& extension,
                                bool yearSubfolder) {
    if (folder == m_folder && prefix == m_prefix && extension == m_extension &&
        yearSubfolder == m_yearSubfolder)
        return;
    closeAll();
    m_folder = folder;
    m_prefix = prefix;
    m_extension = extension;
    m_yearSubfolder = yearSubfolder;
}

void TLogFilesList::makeFileName(QString& path, const QByteArray& name) const {
    path.clear();
    if (name.isEmpty() || m_folder.isEmpty() || m_extension.isEmpty()) return;
    const QString wideName = decodeCodePage(name, kCpAnsi);
    path = FolderWithTrailingBackslash(m_folder);
    if (m_yearSubfolder) path += wideName.left(4) + u'/';
    path += m_prefix + wideName + m_extension;
}

QString TLogFilesList::makeFileName(const QByteArray& name) const {
    QString path;
    makeFileName(path, name);
    return path;
}

TLogFile* TLogFilesList::findOrCreateLogFile(const QByteArray& name, bool create) {
    for (const auto& f : m_files)
        if (f->name() == name) return f.get();
    if (!create) return nullptr;
    const QString path = makeFileName(name);
    if (path.isEmpty()) return nullptr;
    auto f = std::make_unique<TLogFile>(this, path, name);
    f->setReadOnly(m_notWritable);
    m_files.push_back(std::move(f));
    return m_files.back().get();
}

bool TLogFilesList::addLine(const QByteArray& name, const TCodePageString& line, bool encipher) {
    TLogFile* f = findOrCreateLogFile(name, true);
    if (!f || !f->addLine(line, encipher)) return false;
    return m_holdCount > 0 || f->flush(false);
}

TStringList* TLogFilesList::getLines(const QByteArray& name) {
    TLogFile* f = findOrCreateLogFile(name, true);
    return f ? f->getLines() : nullptr;
}

bool TLogFilesList::flushAll(bool force, bool endHolds) {
    if (m_notWritable) {
        // Nothing is written; that is a failure only where lines wait.
        for (const auto& f : m_files)
            if (f->pendingBytes() > 0) return false;
        return true;
    }
    if (endHolds) m_holdCount = 0;
    if (m_holdCount > 0 && !force) return true;
    bool ok = true;
    for (const auto& f : m_files)
        if (!f->flush(false)) ok = false;
    return ok;
}

void TLogFilesList::endHold() {
    if (m_holdCount > 0) --m_holdCount;
    flushAll(false, false);
}

void TLogFilesList::setWritable(bool writable) {
    m_notWritable = !writable;
    for (const auto& f : m_files) f->setReadOnly(!writable);
}

void TLogFilesList::closeAll() {
    for (const auto& f : m_files) f->flush(true);
    m_files.clear();
}

namespace {
// The always-free lock, no damaged file reported yet.
const platform::GlobalResetRegistrar g_reset("foundation.LogFilesUnit", [] {
    resetLogFilesUnit();
});
} // namespace

} // namespace clavora
