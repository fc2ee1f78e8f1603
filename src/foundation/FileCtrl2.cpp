/*
 * Path, file and folder helpers on top of POSIX calls and Qt, reporting through bool,
 * TStandardResult or a filled TResultRec. Single-step functions try an operation once, and the
 * retry functions repeat them with pauses in which messages are processed. Content is written
 * either straight to the named file or to a second file that then takes the name by rename, so the
 * old file stays until the new one is complete. The module keeps state between calls: the counter
 * for unique names, the list of files to delete later, the cached documents folder and a switch
 * that makes replacing fail.
 */
#include "foundation/FileCtrl2.h"

#include "foundation/BasicsUnit.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/FileStamp.h"
#include "platform/GlobalResets.h"
#include "platform/MessagePump.h"
#include "platform/Win1252.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace clavora {

namespace {

constexpr int64_t kFileTimeUnixEpoch = 116444736000000000LL; // 1970-01-01 in 100-ns ticks since 1601
constexpr int64_t kCopyBlock = 64512;

// These are the characters refused in a single name. Both delimiters are among them, so a name
// that passes cannot contain a folder part.
bool isInvalidFileNameChar(QChar c) {
    switch (c.unicode()) {
    case '/':
    case '*':
    case '?':
    case '<':
    case '>':
    case '|':
    case '\\':
    case ':':
    case '"':
        return true;
    default:
        return false;
    }
}

// In a folder part the delimiters are allowed (and ':', once a drive mark).
bool isInvalidFolderChar(QChar c) {
    switch (c.unicode()) {
    case '*':
    case '?':
    case '<':
    case '>':
    case '|':
    case '"':
        return true;
    default:
        return false;
    }
}

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// Uses lstat, so a symbolic link is looked at itself and not its target. A dangling link therefore
// counts as an existing entry in entryExists and in the checks built on it. The stat data is
// meaningful only when the result is true.
bool lstatPath(const QString& path, struct stat& st) {
    return !path.isEmpty() && ::lstat(native(path).constData(), &st) == 0;
}

bool entryExists(const QString& path) {
    struct stat st {};
    return lstatPath(path, st);
}

// Either slash counts, whichever comes last. The result is -1 when the path is a bare name.
qsizetype lastDelimiter(const QString& path) {
    for (qsizetype i = path.size() - 1; i >= 0; --i)
        if (isPathDelimiter(path.at(i))) return i;
    return -1;
}

// The milliseconds since local midnight on the clock seam.
int64_t msSinceMidnight() {
    return platform::currentClock().now().time().msecsSinceStartOfDay();
}

// A negative value means not seeded yet; MakeUniqueFileName then starts from the time of day.
int64_t g_uniqueCounter = -1;

QStringList& deleteLaterList() {
    static QStringList list;
    return list;
}

// Set only after a successful lookup, so a failed one is tried again on the next call of
// GetDocumentsFolder.
bool g_documentsKnown = false;
QString g_documentsFolder;

// Accepts only conditions that can pass by themselves, such as a refused lock, a busy file or a
// shortage of file descriptors. openWithRetry gives up at once on other errors.
bool isTransientOpenError(const TFileHandle& h) {
    const int e = h.lastError();
    return h.lockRefused() || e == EACCES || e == EBUSY || e == ETXTBSY || e == EAGAIN || e == EINTR ||
           e == EMFILE || e == ENFILE;
}

// Resets handle and size first, so a failure leaves size at -1 and no file from an earlier call
// open. A missing file returns at once, because waiting is meant for busy files only. The pause
// comes between attempts and not after the last: 3 attempts with 200 ms wait at most 400 ms.
TStandardResult openWithRetry(const QString& fileName, TFileOpenMode mode, int attempts, int64_t delayMs,
                              TFileHandle& handle, int64_t& size) {
    size = -1;
    handle.close();
    if (fileName.isEmpty()) return rNoFilename;
    // A count of zero or less still gives one attempt.
    if (attempts < 1) attempts = 1;
    for (int i = 1;; ++i) {
        if (handle.open(fileName, mode.access, mode.share, platform::FileCreate::OpenExisting)) {
            size = handle.size();
            return rOk;
        }
        const int e = handle.lastError();
        if (e == ENOENT || e == ENOTDIR) return rFileNotFound;
        if (i >= attempts || !isTransientOpenError(handle)) return rCannotOpenFile;
        platform::currentClock().sleepMs(delayMs);
    }
}

// Waits between retries of a deletion or a move; messages run before and after.
void waitBetweenAttempts() {
    // Message handlers can run inside this call, so anything the caller checked before the wait
    // may have changed afterwards. This is why the retry loops repeat the whole single step each
    // time.
    platform::messagePump().processMessages();
    platform::currentClock().sleepMs(300);
    platform::messagePump().processMessages();
}

// Success means that the name is gone, not that this call removed it: when unlink fails but no
// entry is left, the result is still true. Folders and empty paths are refused.
bool deleteOnce(const QString& path) {
    if (path.isEmpty()) return false;
    struct stat st {};
    if (lstatPath(path, st) && S_ISDIR(st.st_mode)) return false;
    if (::unlink(native(path).constData()) == 0) return true;
    return !entryExists(path);
}

// Moves without ever replacing dest. Each of the three ways keeps that rule: the rename carries a
// no-replace flag, link fails when the name exists, and the copy is preceded by a check. If the
// source cannot be removed at the end, the new name is taken away again, so the file does not
// remain under both.
bool moveOnce(const QString& src, const QString& dest) {
    const QByteArray s = native(src), d = native(dest);
    if (::renameat2(AT_FDCWD, s.constData(), AT_FDCWD, d.constData(), RENAME_NOREPLACE) == 0) return true;
    // errno is saved at once, because later calls may overwrite it.
    const int e = errno;
    if (e == EINVAL || e == ENOSYS) { // the file system knows no "no replace": link and unlink
        if (::link(s.constData(), d.constData()) != 0) return false;
        if (::unlink(s.constData()) == 0) return true;
        ::unlink(d.constData());
        return false;
    }
    if (e == EXDEV) { // another file system: copy, then remove the source
        if (entryExists(dest) || !QFile::copy(src, dest)) return false;
        if (::unlink(s.constData()) == 0) return true;
        ::unlink(d.constData());
        return false;
    }
    return false;
}

bool g_failingReplace = false;

// The folder of a path, '.' for a bare name.
QString folderOfPath(const QString& path) {
    // For example "/a/b.txt" gives "/a", while "/b.txt" gives "/" because cutting before the
    // delimiter would leave an empty string.
    const qsizetype d = lastDelimiter(path);
    if (d < 0) return QStringLiteral(".");
    return d == 0 ? path.left(1) : path.left(d);
}

// rename(2), which replaces dest in one step. Across file systems the source is first copied
// into dest's folder, so that the last step is still a rename there.
bool replaceOnce(const QString& src, const QString& dest) {
    if (g_failingReplace) return false;
    const QByteArray s = native(src), d = native(dest);
    if (::rename(s.constData(), d.constData()) == 0) return true;
    if (errno != EXDEV) return false;
    QString near;
    // The process number in the prefix keeps two processes apart whose counters happen to stand at
    // the same value. Process 4321 gets names such as "Tmp4321_36000001.tmp".
    MakeUniqueFileName(near, folderOfPath(dest) + u'/', QStringLiteral("Tmp") + QString::number(::getpid()) + u'_');
    if (near.isEmpty() || !CopyFileChecked(src, near, false, false, true)) return false;
    platform::OsFile f;
    // The copy is flushed before the rename, so that dest does not come to name a file whose bytes
    // have not reached the disk. If opening or flushing fails, the copy is removed and dest stays
    // as it was.
    const bool synced = f.open(near, platform::FileAccess::Read, platform::FileShare::DenyNone,
                               platform::FileCreate::OpenExisting) &&
                        f.flush();
    f.close();
    if (!synced || ::rename(native(near).constData(), d.constData()) != 0) {
        ::unlink(native(near).constData());
        return false;
    }
    ::unlink(s.constData());
    // The replacement counts as done even when the source could not be removed, since dest already
    // holds the new content.
    return true;
}

// Four attempts with three waits of 300 ms, so a lasting failure takes about 900 ms to come back.
bool replaceWithRetry(const QString& src, const QString& dest) {
    for (int attempt = 1;; ++attempt) {
        if (replaceOnce(src, dest)) return true;
        if (attempt >= 4) return false;
        waitBetweenAttempts();
    }
}

// A second name for the file: a hard link, or a checked copy where links are not possible.
bool linkOrCopy(const QString& file, const QString& second) {
    if (::link(native(file).constData(), native(second).constData()) == 0) return true;
    // An existing second name is never overwritten; the caller has to clear it first, as
    // forcedRenameFile does with the .bak file. Any other link error leads to the copy, which
    // refuses an existing target as well.
    if (errno == EEXIST) return false;
    return CopyFileChecked(file, second, false, false, true);
}

// InitResultRec leaves the texts alone, so the function name and the file name are set here, while
// Detail keeps what it held before.
void fillRec(TResultRec& rec, const char* function, TStandardResult code, const QString& fileName) {
    InitResultRec(rec);
    rec.FunctionName = QString::fromLatin1(function);
    rec.Code = code;
    SetResultRecFileName(rec, fileName);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Path tests and building

bool isPathDelimiter(QChar c) {
    return c == u'/' || c == u'\\';
}

QString StoredPathToLocal(const QString& path) {
    QString s = path;
    s.replace(u'\\', u'/');
    return s;
}

// Looks at the first character only, so "/" alone passes here but not in IsAbsolutePath.
bool IsFullPath(const QString& path) {
    return !path.isEmpty() && isPathDelimiter(path.at(0));
}

// Needs a second character that is a delimiter or could begin a name: "/a" and "//srv" pass, while
// "/", "/:x" and "a/b" do not.
bool IsAbsolutePath(const QString& path) {
    if (path.size() < 2 || !isPathDelimiter(path.at(0))) return false;
    const QChar c = path.at(1);
    return isPathDelimiter(c) || (!isInvalidFileNameChar(c) && c.unicode() >= 32);
}

bool IsAbsolutePathA(const QByteArray& path) {
    return IsAbsolutePath(platform::fromWin1252(path));
}

bool IsValidFileName(const QString& name) {
    // The limit is counted in UTF-16 units, so 255 is the longest length accepted.
    if (name.isEmpty() || name.size() >= 256) return false;
    for (QChar c : name)
        if (isInvalidFileNameChar(c)) return false;
    return true;
}

// Splits at the last delimiter and applies the strict rule to the name and the looser one to the
// folder part. A path that ends in a delimiter has an empty name and fails. It is a test of the
// text alone; the disk is not consulted.
bool IsValidFilePath(const QString& path) {
    if (!IsAbsolutePath(path)) return false;
    const qsizetype d = lastDelimiter(path);
    if (d < 0 || !IsValidFileName(path.mid(d + 1))) return false;
    for (qsizetype i = 0; i <= d; ++i)
        if (isInvalidFolderChar(path.at(i))) return false;
    return true;
}

bool IsValidFilePathA(const QByteArray& path) {
    return IsValidFilePath(platform::fromWin1252(path));
}

// A path that already ends in a delimiter is returned unchanged, even if that is a backslash.
// Otherwise blanks and control characters are cut off at the end, together with delimiters found
// behind them, and one slash is added: "/a/b " and "/a/b/ " both become "/a/b/". An empty or blank
// path gives an empty string and not "/", so it cannot turn into the root folder.
void FolderWithTrailingBackslash(QString& s, const QString& path) {
    if (!path.isEmpty() && isPathDelimiter(path.back())) {
        s = path;
        return;
    }
    QString t = path.trimmed();
    qsizetype n = t.size();
    while (n > 0 && (t.at(n - 1).unicode() <= 32 || isPathDelimiter(t.at(n - 1)))) --n;
    t.truncate(n);
    s = t.isEmpty() ? QString() : t + u'/';
}

QString FolderWithTrailingBackslash(const QString& path) {
    QString s;
    FolderWithTrailingBackslash(s, path);
    return s;
}

// Leaves path alone when it is absolute or when either argument is empty. With the base "/data",
// "sub/x" becomes "/data/sub/x". A lone "/" is not absolute by the rule above; its delimiter is
// dropped and the result is "/data/".
void MakePathAbsolute(const QString& baseFolder, QString& path) {
    if (baseFolder.isEmpty() || path.isEmpty() || IsAbsolutePath(path)) return;
    QString rest = path;
    if (isPathDelimiter(rest.at(0))) rest.remove(0, 1);
    path = FolderWithTrailingBackslash(baseFolder) + rest;
}

void MakePathAbsoluteA(const QByteArray& baseFolder, QByteArray& path) {
    QString p = platform::fromWin1252(path);
    const QString before = p;
    MakePathAbsolute(platform::fromWin1252(baseFolder), p);
    // The bytes are written back only after a real change, so a path that needs no base does not
    // go through the conversion to text and back.
    if (p != before) path = platform::toWin1252(p);
}

// ---------------------------------------------------------------------------------------------
// File names

void MakeSafeFileName(QString& s, const QString& text, int maxLen) {
    qsizetype b = 0, e = text.size();
    while (b < e && text.at(b).unicode() <= 32) ++b;
    while (e > b && text.at(e - 1).unicode() <= 32) --e;
    QString t;
    t.reserve(e - b);
    for (qsizetype i = b; i < e; ++i) {
        const char16_t c = text.at(i).unicode();
        char16_t r = c;
        if (c < 32)
            r = u' ';
        else {
            switch (c) {
            case '"':
                r = 0x201C;
                break;
            case '*':
                r = 0xFE61;
                break;
            case '/':
                r = 0x2044;
                break;
            case ':':
                r = 0x02D0;
                break;
            case '<':
                r = 0xFE64;
                break;
            case '>':
                r = 0xFE65;
                break;
            case '?':
                r = 0xFE56;
                break;
            case '\\':
                r = 0x2216;
                break;
            case '|':
                r = 0x2F01;
                break;
            default:
                break;
            }
        }
        t.append(QChar(r));
    }
    t.replace(QStringLiteral("  "), QStringLiteral(" "));
    if (maxLen >= 1 && t.size() > maxLen) {
        qsizetype n = maxLen;
        // The cut must not fall between the two halves of a surrogate pair. With maxLen 5 and a
        // pair at positions 4 and 5, only 4 units are kept. Spaces that the cut leaves at the end
        // are removed afterwards.
        if (t.at(n - 1).isHighSurrogate() && t.at(n).isLowSurrogate()) --n;
        t.truncate(n);
        while (!t.isEmpty() && t.back() == u' ') t.chop(1);
    }
    s = t;
}

QString MakeSafeFileName(const QString& text, int maxLen) {
    QString s;
    MakeSafeFileName(s, text, maxLen);
    return s;
}

// Replaces each forbidden or control character with the same replacement, or drops it when the
// replacement is null: "a:b" becomes "a_b" with '_' and "ab" with a null character. The
// replacement itself is not checked against the forbidden characters. A maxLen of 0 or less means
// no limit.
void ReplaceInvalidFileNameChars(QString& s, const QString& text, QChar replacement, int maxLen) {
    bool changed = false;
    QString t;
    t.reserve(text.size());
    for (QChar c : text) {
        if (c.unicode() < 32 || isInvalidFileNameChar(c)) {
            changed = true;
            if (!replacement.isNull()) t.append(replacement);
        } else {
            t.append(c);
        }
    }
    if (maxLen > 0 && t.size() > maxLen) {
        t.truncate(maxLen);
        changed = true;
    }
    s = changed ? t : text;
}

// Counts up until a name is free. Seeded at 10:00:00 the counter holds 36000000, and the first
// name tried with default arguments ends in "Tmp36000001.tmp". A folder that does not begin with a
// delimiter is replaced by the system's temporary folder. The file is not created, so the name is
// free only at the time of the test; an empty name reports that none was found.
void MakeUniqueFileName(QString& name, const QString& folder, const QString& prefix, const QString& ext) {
    QString dir = IsFullPath(folder) ? folder : QDir::tempPath();
    dir = FolderWithTrailingBackslash(dir);
    const QString pre = prefix.isEmpty() ? QStringLiteral("Tmp") : prefix;
    QString x = ext.isEmpty() ? QStringLiteral(".tmp") : ext;
    if (!x.startsWith(u'.')) x.prepend(u'.');
    if (g_uniqueCounter < 0) g_uniqueCounter = msSinceMidnight();
    // Bounded only against a folder that reports every name as taken.
    for (int tries = 0; tries < 1000000; ++tries) {
        ++g_uniqueCounter;
        const QString candidate = dir + pre + QString::number(g_uniqueCounter) + x;
        if (!entryExists(candidate)) {
            name = candidate;
            return;
        }
    }
    name.clear();
}

void ResetUniqueFileNameCounter() {
    g_uniqueCounter = -1;
}

// ---------------------------------------------------------------------------------------------
// Whole files

TStandardResult ReadFileToStringMax(const QString& fileName, QByteArray& data, int64_t maxBytes) {
    // Cleared first, and again on later failures, so data never holds part of a file together with
    // an error code.
    data.clear();
    if (fileName.isEmpty()) return rNoFilename;
    TFileHandle h;
    int64_t size = -1;
    const TStandardResult r = OpenFileWithRetry(fileName, TFileOpenMode{}, 3, h, size);
    if (r != rOk) return r;
    if (size == 0) return rOk;
    // The size limit of 2 GiB applies to the whole file, even when maxBytes asks for only a few
    // bytes of it.
    if (size < 0 || size >= (int64_t(1) << 31)) return rInvalidLength;
    int64_t n = size;
    if (maxBytes > 0 && maxBytes < n) n = maxBytes;
    if (!trySetLength(data, static_cast<qsizetype>(n))) {
        data.clear();
        return rOutOfMemoryErr;
    }
    // The size was taken at opening; if the file has become shorter since then, the count differs
    // and the read is reported as failed.
    if (h.read(data.data(), n) != n) {
        data.clear();
        return rFileReadErr;
    }
    return rOk;
}

TStandardResult ReadFileToString(QByteArray& data, const QString& fileName) {
    return ReadFileToStringMax(fileName, data, 0);
}

// maxBytes counts bytes as stored, including a BOM, before decoding. On failure the returned type
// is bomFileErr and the exact reason is in result.
BOMType ReadTextFileUtf8(QByteArray& text, const QString& fileName, TStandardResult& result,
                         int64_t maxBytes) {
    result = ReadFileToStringMax(fileName, text, maxBytes);
    if (result != rOk) return bomFileErr;
    return DecodeTextByBOM(text);
}

TStandardResult CreateFileForWriting(const QString& fileName, TFileHandle& handle) {
    handle.close();
    if (fileName.isEmpty()) return rNoFilename;
    if (!IsValidFilePath(fileName)) return rCannotCreateFile;
    using namespace platform;
    if (handle.open(fileName, FileAccess::Write, FileShare::DenyAll, FileCreate::CreateAlways)) return rOk;
    // The second attempt is made only when the read-only state was really removed.
    // ClearReadOnlyAttribute returns rOk_NotChanged for a file that was already writable, and then
    // trying again would change nothing.
    if (handle.lastError() == EACCES && isReadOnlyPath(fileName) && ClearReadOnlyAttribute(fileName) == rOk) {
        currentClock().sleepMs(50);
        if (handle.open(fileName, FileAccess::Write, FileShare::DenyAll, FileCreate::CreateAlways))
            return rOk;
    }
    return rCannotCreateFile;
}

// A null buffer is accepted with a count of 0, which creates an empty file. An existing file is
// overwritten in place, so after a failed write neither the old content nor the incomplete new
// file remains. Use writeWholeFile where the old content has to survive a failure.
TStandardResult WriteBufferToFile(const QString& fileName, const char* buffer, int64_t count) {
    if (fileName.isEmpty()) return rNoFilename;
    if (count < 0 || (!buffer && count > 0)) return rParametersErr;
    TFileHandle h;
    const TStandardResult r = CreateFileForWriting(fileName, h);
    if (r != rOk) return r;
    const bool written = count == 0 || h.write(buffer, count) == count;
    // The file is closed whether or not the write succeeded, and a failed close counts as a write
    // error because the system may report a delayed error only then.
    const bool closed = h.close();
    if (!written || !closed) {
        deleteOnce(fileName);
        return rFileWriteErr;
    }
    return rOk;
}

TStandardResult WriteStringToFile(const QString& fileName, const QByteArray& data) {
    return WriteBufferToFile(fileName, data.constData(), data.size());
}

TStandardResult OpenFileWithRetry(const QString& fileName, TFileOpenMode mode, int attempts,
                                  TFileHandle& handle, int64_t& size) {
    return openWithRetry(fileName, mode, attempts, 200, handle, size);
}

// ---------------------------------------------------------------------------------------------
// Delete, rename, copy

TStandardResult ClearReadOnlyAttribute(const QString& path) {
    struct stat st {};
    if (path.isEmpty() || ::stat(native(path).constData(), &st) != 0) return rFileNotFound;
    if (st.st_mode & S_IWUSR) return rOk_NotChanged;
    return platform::setReadOnlyPath(path, false) ? rOk : rErr;
}

// An empty path or a folder goes through all attempts and waits before it fails, about 900 ms;
// deleteFileEvenIfReadOnly filters both out beforehand.
bool DeleteFileWithRetry(const QString& path) {
    for (int attempt = 1;; ++attempt) {
        if (deleteOnce(path)) return true;
        if (attempt >= 4) return false;
        waitBetweenAttempts();
    }
}

// An existing dest is not replaced; the call keeps trying in case the name becomes free and then
// returns false. forcedRenameFile is the variant that replaces.
bool MoveFileWithRetry(const QString& src, const QString& dest) {
    if (src.isEmpty() || dest.isEmpty()) return false;
    for (int attempt = 1;; ++attempt) {
        if (moveOnce(src, dest)) return true;
        if (attempt >= 4) return false;
        waitBetweenAttempts();
    }
}

// A missing file counts as deleted. For an empty path or a folder the result is false but rec
// stays untouched, so the caller has to initialise rec first and must not conclude from its code
// alone that the call succeeded.
bool deleteFileEvenIfReadOnly(const QString& path, TResultRec& rec) {
    static const char* const kWhere = "FileCtrl2.deleteFileEvenIfReadOnly()";
    if (path.isEmpty()) return false;
    struct stat st {};
    if (!lstatPath(path, st)) return true;
    if (S_ISDIR(st.st_mode)) return false;
    if (!IsValidFilePath(path)) {
        fillRec(rec, kWhere, rInvalidFilename, path);
        return false;
    }
    // A link is removed itself; its target's attributes are never touched.
    if (!S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0 && ClearReadOnlyAttribute(path) == rErr) {
        fillRec(rec, kWhere, rCannotSetFileAttributes, path);
        return false;
    }
    if (!DeleteFileWithRetry(path)) {
        fillRec(rec, kWhere, rCannotDeleteFile, path);
        return false;
    }
    return true;
}

bool forcedRenameFile(const QString& src, const QString& dest, bool keepBak, TResultRec& rec) {
    static const char* const kWhere = "FileCtrl2.forcedRenameFile()";
    InitResultRec(rec);
    rec.FunctionName = QString::fromLatin1(kWhere);
    if (!IsValidFilePath(src)) {
        fillRec(rec, kWhere, rInvalidFilename, src);
        return false;
    }
    if (!IsValidFilePath(dest)) {
        fillRec(rec, kWhere, rInvalidFilename, dest);
        return false;
    }
    if (!FileExistsW(src)) {
        fillRec(rec, kWhere, rFileNotFound, src);
        return false;
    }
    if (keepBak) {
        // The previous file is kept under a second name while it still stands under its own,
        // so that the target name is never empty.
        const QString bak = dest + QStringLiteral(".bak");
        if (!deleteFileEvenIfReadOnly(bak, rec)) {
            // A folder standing in the way fails without a code.
            if (rec.ok()) fillRec(rec, kWhere, rCannotDeleteFile, bak);
            return false;
        }
        struct stat st {};
        if (lstatPath(dest, st) && S_ISREG(st.st_mode) && !linkOrCopy(dest, bak)) {
            fillRec(rec, kWhere, rCannotCopyFile, bak);
            return false;
        }
    }
    // One rename replaces the target: readers see the old file or the new one, never none.
    if (!replaceWithRetry(src, dest)) {
        fillRec(rec, kWhere, rCannotRenameFile, dest);
        return false;
    }
    // At this point the rename has already happened. A false result with rFileWriteErr means only
    // that the folder entry could not be confirmed on disk, not that the old file is back.
    if (!platform::syncFolder(folderOfPath(dest))) {
        fillRec(rec, kWhere, rFileWriteErr, dest);
        return false;
    }
    return true;
}

// Returns the former setting so that a caller can restore it. The switch acts in replaceOnce only,
// so forcedRenameFile runs through its retries and reports rCannotRenameFile, while
// CopyFileChecked and writeWholeFile are unaffected.
bool setFailingFileReplace(bool on) {
    return std::exchange(g_failingReplace, on);
}

// Creates missing folders and then writes through QSaveFile, which puts the bytes into a temporary
// file and gives it the final name at commit. Until then an existing file keeps its content, and
// after cancelWriting it stays as it was.
bool writeWholeFile(const QString& path, const QByteArray& bytes, TResultRec& rec) {
    InitResultRec(rec);
    rec.FunctionName = QStringLiteral("writeWholeFile()");
    SetResultRecFileName(rec, path);
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        rec.Code = rCannotCreateFolder;
        return false;
    }
    // Unbuffered, so that a short write shows in the count here and the incomplete temporary
    // file is discarded instead of committed.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        rec.Code = rCannotCreateFile;
        rec.Detail = file.errorString();
        return false;
    }
    if (file.write(bytes) != bytes.size() || file.error() != QFileDevice::NoError || !file.commit()) {
        file.cancelWriting();
        rec.Code = rFileWriteErr;
        rec.Detail = file.errorString();
        return false;
    }
    return true;
}

// Both paths need a delimiter, so bare names are refused. Success requires that exactly as many
// bytes were written as the source had at the start; a source that grows or shrinks meanwhile
// makes the copy fail. On such a failure the incomplete target is deleted.
bool CopyFileChecked(const QString& src, const QString& dest, bool createFolder, bool overwrite,
                     bool keepDate) {
    if (lastDelimiter(src) < 0 || lastDelimiter(dest) < 0) return false;
    if (!overwrite && entryExists(dest)) return false;
    const int64_t srcSize = GetFileSizeByName(src);
    if (srcSize < 0) return false;
    const QString destFolder = dest.left(lastDelimiter(dest));
    if (!destFolder.isEmpty() && !QFileInfo(destFolder).isDir()) {
        if (!createFolder || !QDir().mkpath(destFolder)) return false;
    }
    // A file that is there is replaced only by a complete copy: the bytes go to a file beside
    // it first, which then takes its name (a copy that breaks off leaves the old file).
    const bool replacing = overwrite && entryExists(dest);
    // Two paths can lead to the same file, for example through a link; comparing the canonical
    // paths stops a file from being copied over itself.
    if (replacing && QFileInfo(src).canonicalFilePath() == QFileInfo(dest).canonicalFilePath()) return false;
    const QString target = replacing ? dest + QStringLiteral(".copying") : dest;
    TFileHandle in;
    int64_t size = -1;
    if (openWithRetry(src, TFileOpenMode{}, 4, 10, in, size) != rOk) return false;
    TFileHandle out;
    using namespace platform;
    if (!out.open(target, FileAccess::Write, FileShare::DenyAll, FileCreate::CreateAlways)) return false;
    QByteArray block(kCopyBlock, Qt::Uninitialized);
    int64_t written = 0;
    // Copies block by block until nothing more is read. A source of 150000 bytes takes blocks of
    // 64512, 64512 and 20976. A read error also ends the loop and shows up later as a wrong total.
    while (true) {
        const int64_t got = in.read(block.data(), kCopyBlock);
        if (got <= 0) break;
        const int64_t put = out.write(block.constData(), got);
        if (put > 0) written += put;
        if (put != got) break;
    }
    // A copy that replaces a file is on the disk before it takes the name, and the rename is
    // synced with its folder: after a power loss the name stands for the old or the whole new file.
    const bool synced = !replacing || (written == srcSize && out.flush());
    const bool closed = out.close();
    bool ok = closed && synced && written == srcSize;
    // The date is set after closing, since writing would change it again, and before the rename,
    // so that the file appears under its final name with the right date.
    if (ok && keepDate) {
        const platform::FileStamp st = platform::fileStamp(src);
        if (st.exists) platform::setModificationTimeNs(target, st.mtimeNs);
    }
    if (ok && replacing) {
        ok = ::rename(native(target).constData(), native(dest).constData()) == 0;
        if (ok) (void)platform::syncFolder(destFolder.isEmpty() ? QStringLiteral(".") : destFolder);
    }
    if (!ok) {
        currentClock().sleepMs(10);
        deleteOnce(target);
    }
    return ok;
}

void DeleteFileLater(const QString& fileName) {
    if (fileName.isEmpty()) return;
    QStringList& list = deleteLaterList();
    // A name is listed once, compared as exact text; two spellings of the same path are two
    // entries.
    if (!list.contains(fileName)) list.append(fileName);
}

// Makes a single attempt without waiting. A false result for a non-empty name means that the file
// is now on the list for DeleteFilesOfLaterList.
bool DeleteFileNowOrLater(const QString& fileName) {
    if (fileName.isEmpty()) return false;
    if (deleteOnce(fileName)) {
        // Names differing in case are different files here: only the exact name is forgotten.
        deleteLaterList().removeAll(fileName);
        return true;
    }
    DeleteFileLater(fileName);
    return false;
}

QStringList DeleteLaterList() {
    return deleteLaterList();
}

void DeleteFilesOfLaterList() {
    // Works on a copy and empties the list first. Each file gets one attempt, and a name that
    // still cannot be deleted is not listed again.
    const QStringList names = deleteLaterList();
    deleteLaterList().clear();
    for (const QString& name : names) deleteOnce(name);
}

void ClearDeleteLaterList() {
    deleteLaterList().clear();
}

// ---------------------------------------------------------------------------------------------
// Folders

TStandardResult MakeTempFileName(const QString& folder, bool createIfMissing) {
    if (folder.isEmpty()) return rParametersErr;
    if (createIfMissing) {
        if (!QDir().mkpath(folder)) return rCannotCreateFolder;
    } else if (!QFileInfo(folder).isDir()) {
        return rFolderNotFound;
    }
    const QString dir = FolderWithTrailingBackslash(folder);
    QString name;
    for (int i = 0; i < 100 && name.isEmpty(); ++i) {
        const QString candidate = dir + QStringLiteral("Temp") +
                                  QString::number(QRandomGenerator::global()->bounded(10000)) + ".tmp";
        if (!entryExists(candidate)) name = candidate;
    }
    if (name.isEmpty()) return rInternalErr;
    TFileHandle h;
    using namespace platform;
    // CreateNew makes the opening fail if another process has taken the name since the check, so a
    // foreign file is neither overwritten nor deleted below.
    if (!h.open(name, FileAccess::Write, FileShare::DenyAll, FileCreate::CreateNew)) return rCannotCreateFile;
    const bool written = h.write("    ", 4) == 4;
    const bool closed = h.close();
    // The file is removed before the results are judged, so a failed write does not leave it
    // behind.
    const bool deleted = ::unlink(native(name).constData()) == 0;
    if (!written || !closed) return rFileWriteErr;
    return deleted ? rOk : rCannotDeleteFile;
}

bool GetSpecialFolderPath(QString& path, int csidl) {
    path.clear();
    switch (csidl) {
    case CSIDL_PERSONAL:
        path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        break;
    case CSIDL_DESKTOPDIRECTORY:
        path = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        break;
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA:
        path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        break;
    case CSIDL_COMMON_APPDATA: {
        // The variable holds a list separated by colons, and the first entry wins:
        // "/etc/custom:/etc/xdg" gives "/etc/custom".
        const QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
        const QStringList list = dirs.split(u':', Qt::SkipEmptyParts);
        path = list.isEmpty() ? QStringLiteral("/etc/xdg") : list.first();
        break;
    }
    default:
        break;
    }
    while (path.size() > 1 && isPathDelimiter(path.back())) path.chop(1);
    // A path longer than 260 characters is reported as not found. Results carry no trailing
    // delimiter, except for the root itself.
    if (path.size() > 260) path.clear();
    return !path.isEmpty();
}

bool GetDesktopFolder(QString& path, bool allUsers) {
    path.clear();
    if (allUsers || !GetSpecialFolderPath(path, CSIDL_DESKTOPDIRECTORY)) return false;
    path = FolderWithTrailingBackslash(path);
    return true;
}

// The folder is looked up once and then served from the cache, with a trailing slash. Later
// changes of the setting are seen only after ResetDocumentsFolder.
bool GetDocumentsFolder(QString& path) {
    if (!g_documentsKnown) {
        QString p;
        if (GetSpecialFolderPath(p, CSIDL_PERSONAL)) {
            g_documentsFolder = FolderWithTrailingBackslash(p);
            g_documentsKnown = true;
        }
    }
    path = g_documentsFolder;
    return g_documentsKnown;
}

void ResetDocumentsFolder() {
    g_documentsKnown = false;
    g_documentsFolder.clear();
}

// Appends bare names without the folder to list, keeping what it already holds, and returns only
// the number added. Files and folders are both included, hidden ones too, and symbolic links only
// on request. The masks "" and "*.*" mean every entry, also names without a dot.
int ListFolderEntries(const QString& folder, const QString& mask, QStringList& list, bool withReparsePoints) {
    QString m = mask;
    if (m.isEmpty() || m == QStringLiteral("*.*")) m = QStringLiteral("*");
    QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList(
        QStringList{m}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    int added = 0;
    for (const QFileInfo& fi : entries) {
        if (fi.isSymLink() && !withReparsePoints) continue;
        list.append(fi.fileName());
        ++added;
    }
    return added;
}

bool IsDriveOfType(const QString& /*path*/, int /*driveType*/) {
    return false;
}

// ---------------------------------------------------------------------------------------------
// File stamps

int64_t GetFileSizeByName(const QString& fileName) {
    const platform::FileStamp st = platform::fileStamp(fileName);
    return st.exists ? st.size : -1;
}

int64_t UnixNsToFileTime(int64_t ns) {
    // Floor division keeps times before 1970 on the right tick.
    int64_t ticks = ns / 100;
    if (ns % 100 < 0) --ticks;
    return ticks + kFileTimeUnixEpoch;
}

bool GetFileSizeAndTime(const QString& fileName, TFileStamp& stamp) {
    stamp = TFileStamp{};
    const platform::FileStamp st = platform::fileStamp(fileName);
    if (!st.exists) return false;
    // The size is split into two 32-bit halves: 5368709120 bytes give SizeHigh 1 and SizeLow
    // 1073741824.
    stamp.SizeLow = static_cast<uint32_t>(static_cast<uint64_t>(st.size) & 0xFFFFFFFFu);
    stamp.SizeHigh = static_cast<uint32_t>(static_cast<uint64_t>(st.size) >> 32);
    stamp.LastWrite = UnixNsToFileTime(st.mtimeNs);
    return true;
}

// Both rFileTimeUnchanged and rFileTimeChanged lie above rErr, so isErr is true for either;
// callers have to compare with the exact code. newStamp is filled in both cases and can serve as
// oldStamp next time.
TStandardResult CompareFileStamp(const QString& fileName, const TFileStamp& oldStamp, TFileStamp& newStamp) {
    if (!GetFileSizeAndTime(fileName, newStamp)) return rFileNotFound;
    return newStamp == oldStamp ? rFileTimeUnchanged : rFileTimeChanged;
}

bool FileTimeToLocalDateTime(int64_t fileTime, QDateTime& dateTime) {
    // Zero stands for no time. On false, dateTime keeps its former value.
    if (fileTime == 0) return false;
    // One millisecond has 10000 ticks: 116444736010000000 lies 10000000 ticks after the epoch,
    // which gives 1000 ms or one second into 1970 UTC.
    const int64_t ms = (fileTime - kFileTimeUnixEpoch) / 10000;
    const QDateTime dt = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toLocalTime();
    if (!dt.isValid()) return false;
    dateTime = dt;
    return true;
}

// Follows symbolic links, so a dangling link does not exist here, while FileExistsW looks at the
// link itself and reports it as present.
bool FileExistsA(const QString& name) {
    struct stat st {};
    return !name.isEmpty() && ::stat(native(name).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool FileExistsW(const QString& name) {
    struct stat st {};
    return lstatPath(name, st) && !S_ISDIR(st.st_mode);
}

// ---------------------------------------------------------------------------------------------
// Encoding

BOMType DetectBOM(const char* data, int64_t length, int& bomLength) {
    bomLength = 0;
    if (!data || length < 2) return bomNoBOM;
    const auto* b = reinterpret_cast<const unsigned char*>(data);
    // The four-byte marks must be tested first, because FF FE 00 00 begins with the UTF-16LE mark
    // FF FE and would otherwise be taken for it.
    if (length >= 4) {
        if (b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0) {
            bomLength = 4;
            return bomUTF32LE;
        }
        if (b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF) {
            bomLength = 4;
            return bomUTF32BE;
        }
    }
    if (length >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        bomLength = 3;
        return bomUTF8;
    }
    if (b[0] == 0xFF && b[1] == 0xFE) {
        bomLength = 2;
        return bomUTF16LE;
    }
    if (b[0] == 0xFE && b[1] == 0xFF) {
        bomLength = 2;
        return bomUTF16BE;
    }
    return bomNoBOM;
}

// Counts zero bytes at even and odd positions. Western text in UTF-16LE has zeros almost only in
// the second byte of each pair: "Hi" is 48 00 69 00, so the shares are 0 and 100 percent and it is
// recognised. Other data is split by whether it is valid UTF-8. An odd last byte is left out of
// the counting.
BOMType GuessEncodingWithoutBOM(const QByteArray& data) {
    if (data.isEmpty()) return bomNoBOM;
    const qsizetype n = data.size() / 2;
    if (n > 0) {
        qsizetype z1 = 0, z2 = 0;
        const char* p = data.constData();
        for (qsizetype i = 0; i < n; ++i) {
            if (p[2 * i] == 0) ++z1;
            if (p[2 * i + 1] == 0) ++z2;
        }
        const qint64 r1 = qRound64(double(z1) * 100.0 / double(n));
        const qint64 r2 = qRound64(double(z2) * 100.0 / double(n));
        if (r1 < 20 && r2 > 70) return bomUTF16LE;
    }
    return isValidUtf8(data) ? bomNoBOM_useUtf8 : bomNoBOM_useCodepage;
}

// bomLength stays 0 for a guessed encoding, so the caller can skip that many bytes in either case.
BOMType DetectTextEncoding(const QByteArray& data, bool guess, int& bomLength) {
    const BOMType t = DetectBOM(data, bomLength);
    if (t == bomNoBOM && guess) return GuessEncodingWithoutBOM(data);
    return t;
}

// On success the handle stands just behind the BOM, ready for reading the text, whatever its
// position was before. size has to be the file's real size: if fewer than the expected bytes can
// be read, the result is bomFileErr.
BOMType DetectBOMOfOpenFile(TFileHandle& handle, int64_t size, int& bomLength) {
    bomLength = 0;
    if (!handle.isOpen()) return bomFileErr;
    if (!handle.seek(0)) return bomFileErr;
    const int64_t n = qMin<int64_t>(qMax<int64_t>(size, 0), 4);
    char buf[4] = {0, 0, 0, 0};
    if (n > 0 && handle.read(buf, n) != n) {
        handle.seek(0);
        return bomFileErr;
    }
    const BOMType t = DetectBOM(buf, n, bomLength);
    if (!handle.seek(bomLength)) {
        bomLength = 0;
        return bomFileErr;
    }
    return t;
}

// Turns the text into UTF-8 without a BOM and returns the type found in the original. Text without
// a BOM is read as Windows-1252, so the byte E9 becomes C3 A9. Call it only once for the same
// text: a second call would find no BOM and convert the UTF-8 bytes again.
BOMType DecodeTextByBOM(QByteArray& text) {
    int len = 0;
    const BOMType t = DetectBOM(text, len);
    if (len > 0) text.remove(0, len);
    switch (t) {
    case bomUTF8:
        break;
    case bomUTF16LE:
        text = platform::codePageToUnicode(text, platform::cpUtf16LE).toUtf8();
        break;
    default:
        text = platform::fromWin1252(text).toUtf8();
        break;
    }
    return t;
}

// A filter without '|' is taken to be in Qt's form already and is only split at ";;". Otherwise
// texts and patterns alternate: "Text|*.txt;*.log|All|*.*" gives "Text (*.txt *.log)" and "All
// (*)". A text without patterns gets "*".
QStringList FileDialogFilters(const QString& filter) {
    if (!filter.contains(u'|')) return filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    const QStringList parts = filter.split(u'|');
    QStringList lines;
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString text = parts.at(i).simplified();
        QStringList patterns;
        if (i + 1 < parts.size()) {
            for (const QString& p : parts.at(i + 1).split(u';', Qt::SkipEmptyParts)) {
                const QString pattern = p.trimmed();
                // The dialog here reads "*.*" as "names with a dot"; the filter means every file.
                const QString wanted = pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern;
                if (!wanted.isEmpty() && !patterns.contains(wanted)) patterns << wanted;
            }
        }
        if (text.isEmpty() && patterns.isEmpty()) continue;
        if (patterns.isEmpty()) patterns << QStringLiteral("*");
        const QString bracket = QStringLiteral("(") + patterns.join(u' ') + u')';
        // A text that already shows its patterns, such as "Text (*.txt)", is not given them a
        // second time.
        if (text.endsWith(bracket))
            lines << text;
        else if (text.isEmpty())
            lines << bracket;
        else
            lines << text + u' ' + bracket;
    }
    return lines;
}

namespace {
// Counters, looked-up folders and the scripted replace failure.
const platform::GlobalResetRegistrar g_reset("foundation.FileCtrl2", [] {
    ResetUniqueFileNameCounter();
    ResetDocumentsFolder();
    setFailingFileReplace(false);
});
} // namespace

} // namespace clavora
