#pragma once
// File operations of the program: path tests, safe file names, whole files with result
// codes, deleting and renaming that cope with read-only files and short-lived locks held by
// other programs, checked copies, folder write tests, file stamps, special folders, the list
// of files to delete later, and the encoding of a text by its byte-order mark.
//
// Paths: '/' is the delimiter; '\' is accepted as a delimiter as well, since stored paths
// may still hold it (StoredPathToLocal turns such a path into a local one). There are no
// drive letters: a test for one is false. A path is full (absolute) when it begins with a
// delimiter. Read-only is the lack of the owner's write permission. Waits between retries
// run on the clock seam and let messages run through the message-pump seam.
#include "foundation/ErrorUnit.h"
#include "platform/OsFile.h"
#include "platform/ScopedSwitch.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace clavora {

using TFileHandle = platform::OsFile;

enum BOMType : uint8_t {
    bomNotTested,
    bomFileErr,
    bomNoBOM,
    bomNoBOM_useCodepage,
    bomNoBOM_useUtf8,
    bomUTF8,
    bomUTF16LE,
    bomUTF16BE,
    bomUTF32LE,
    bomUTF32BE
};

// Size and last-write time for change detection. A missing file has both size halves
// at 0xFFFFFFFF (-1) and time 0.
struct TFileStamp {
    uint32_t SizeLow = 0xFFFFFFFFu;
    uint32_t SizeHigh = 0xFFFFFFFFu;
    int64_t LastWrite = 0; // Windows file time: 100-ns ticks since 1601-01-01 UTC

    int64_t size() const {
        return SizeLow == 0xFFFFFFFFu && SizeHigh == 0xFFFFFFFFu
                   ? -1
                   : static_cast<int64_t>((static_cast<uint64_t>(SizeHigh) << 32) | SizeLow);
    }
    bool operator==(const TFileStamp&) const = default;
};

// ---------------------------------------------------------------------------------------------
// Path tests and building

bool isPathDelimiter(QChar c);
// A stored path with '\' delimiters as a local path ('/').
QString StoredPathToLocal(const QString& path);

// Begins with a delimiter (at least one character).
bool IsFullPath(const QString& path);
// At least 2 characters: a delimiter followed by a character that is not invalid in a file
// name (a second delimiter is allowed).
bool IsAbsolutePath(const QString& path);
bool IsAbsolutePathA(const QByteArray& path);
// Not empty, shorter than 256 characters, none of / * ? < > | \ : and the double quote.
bool IsValidFileName(const QString& name);
// IsAbsolutePath; the name after the last delimiter passes IsValidFileName; the folder part
// holds none of * ? < > | and the double quote.
bool IsValidFilePath(const QString& path);
bool IsValidFilePathA(const QByteArray& path);

// A path ending with a delimiter stays; else trimmed, trailing blanks, control characters
// and delimiters removed and one '/' appended; an empty result stays empty.
void FolderWithTrailingBackslash(QString& s, const QString& path);
QString FolderWithTrailingBackslash(const QString& path);
// A non-empty relative path gets baseFolder (with a trailing delimiter) in front, one
// leading delimiter of the path dropped; nothing when baseFolder is empty.
void MakePathAbsolute(const QString& baseFolder, QString& path);
void MakePathAbsoluteA(const QByteArray& baseFolder, QByteArray& path);

// ---------------------------------------------------------------------------------------------
// File names

// Trimmed; control characters become blanks and invalid characters look-alikes; pairs of
// blanks become one (one pass); cut to maxLen (>= 1) without splitting a surrogate pair and
// trailing blanks removed.
void MakeSafeFileName(QString& s, const QString& text, int maxLen = 0);
QString MakeSafeFileName(const QString& text, int maxLen = 0);
// Characters below 32 and the invalid ones replaced by replacement (deleted when it is
// the character 0); cut to maxLen when > 0.
void ReplaceInvalidFileNameChars(QString& s, const QString& text, QChar replacement, int maxLen = 0);
// A name that does not exist yet: folder (the temporary folder when folder is not a full
// path) + prefix + running number + ext.
void MakeUniqueFileName(QString& name, const QString& folder, const QString& prefix = QStringLiteral("Tmp"),
                        const QString& ext = QStringLiteral(".tmp"));
// Forgets the running number so that it starts again at the milliseconds since midnight.
void ResetUniqueFileNameCounter();

// ---------------------------------------------------------------------------------------------
// Whole files

// Raw bytes of the file, at most maxBytes when maxBytes > 0. Opens sharing reads only,
// up to 3 attempts 200 ms apart.
TStandardResult ReadFileToStringMax(const QString& fileName, QByteArray& data, int64_t maxBytes);
TStandardResult ReadFileToString(QByteArray& data, const QString& fileName);
// ReadFileToStringMax, then on rOk DecodeTextByBOM: text holds UTF-8.
BOMType ReadTextFileUtf8(QByteArray& text, const QString& fileName, TStandardResult& result,
                         int64_t maxBytes = 0);
// Creates or overwrites the file with count bytes; a partial file is deleted.
TStandardResult WriteBufferToFile(const QString& fileName, const char* buffer, int64_t count);
TStandardResult WriteStringToFile(const QString& fileName, const QByteArray& data);
// Creates or overwrites a file for writing (deny all), the path must pass IsValidFilePath;
// when creation fails and a read-only attribute could be cleared, once more after 50 ms.
TStandardResult CreateFileForWriting(const QString& fileName, TFileHandle& handle);

struct TFileOpenMode {
    platform::FileAccess access = platform::FileAccess::Read;
    platform::FileShare share = platform::FileShare::DenyWrite;
};
// Opens an existing file with up to attempts tries 200 ms apart: rOk with the size and the
// position at 0, or rNoFilename, rFileNotFound, rCannotOpenFile.
TStandardResult OpenFileWithRetry(const QString& fileName, TFileOpenMode mode, int attempts,
                                  TFileHandle& handle, int64_t& size);

// ---------------------------------------------------------------------------------------------
// Delete, rename, copy

// rFileNotFound, rOk_NotChanged (not read-only), rOk (cleared) or rErr.
TStandardResult ClearReadOnlyAttribute(const QString& path);
// Up to 4 attempts, waiting 300 ms between them while messages run. A deletion also
// succeeds when the file is gone; a move never replaces an existing target.
bool DeleteFileWithRetry(const QString& path);
bool MoveFileWithRetry(const QString& src, const QString& dest);
// True for a missing path and after deletion; false without touching rec for an empty
// path or a folder; else false with rec filled.
bool deleteFileEvenIfReadOnly(const QString& path, TResultRec& rec);
// Renames src to dest, replacing dest in one step (rename(2)), then writes dest's folder to
// the disk; the name dest never stands empty. With keepBak the previous dest is kept as
// dest + ".bak" (a hard link, or a copy where links are not possible) before the rename. On
// failure dest is left as it was and src stays; rec tells why.
bool forcedRenameFile(const QString& src, const QString& dest, bool keepBak, TResultRec& rec);
// Test seam: every replacing rename of forcedRenameFile fails while set. Returns the previous
// setting.
bool setFailingFileReplace(bool on);
using ScopedFailingFileReplace = platform::ScopedSwitch<setFailingFileReplace>;
// Writes bytes as a complete new file (folder made when missing; the old file, if any, stays
// until the new one is complete and replaces it in one step). False with the result record
// filled on failure.
bool writeWholeFile(const QString& path, const QByteArray& bytes, TResultRec& rec);
// Copies in blocks of 64,512 bytes; true when the bytes written equal src's size.
bool CopyFileChecked(const QString& src, const QString& dest, bool createFolder, bool overwrite,
                     bool keepDate);

// The list of files whose deletion failed so far.
void DeleteFileLater(const QString& fileName);
bool DeleteFileNowOrLater(const QString& fileName);
QStringList DeleteLaterList();
// Deletes every listed file once more and forgets the list (at the end of the run).
void DeleteFilesOfLaterList();
// Forgets the list without deleting (tests).
void ClearDeleteLaterList();

// ---------------------------------------------------------------------------------------------
// File dialog filters

// The program writes file filters as "text|patterns|text|patterns", patterns separated by
// ';' ("Bilder|*.jp*;*.bmp"). The file dialog wants one line per entry, "text (p1 p2)": this
// gives those lines. A text that already ends with its patterns in brackets keeps them once,
// "*.*" means every file, an entry without patterns gets "*", and a filter without '|' is
// taken to be in the dialog's form already (lines separated by ";;").
QStringList FileDialogFilters(const QString& filter);

// ---------------------------------------------------------------------------------------------
// Folders

// Write test of a folder (which ends with a delimiter): creates, writes four blanks into and
// deletes a file "Temp<n>.tmp".
TStandardResult MakeTempFileName(const QString& folder, bool createIfMissing);

// Windows shell folder numbers that have a counterpart here.
constexpr int CSIDL_PERSONAL = 5;
constexpr int CSIDL_DESKTOPDIRECTORY = 16;
constexpr int CSIDL_COMMON_DESKTOPDIRECTORY = 25;
constexpr int CSIDL_APPDATA = 26;
constexpr int CSIDL_LOCAL_APPDATA = 28;
constexpr int CSIDL_COMMON_APPDATA = 35;
// The folder (without trailing delimiter) or false: documents, desktop, $XDG_CONFIG_HOME
// for (local) application data, the first of $XDG_CONFIG_DIRS for common application data.
// There is no desktop for all users.
bool GetSpecialFolderPath(QString& path, int csidl);
bool GetDesktopFolder(QString& path, bool allUsers);
// Looked up once; ResetDocumentsFolder forgets it (tests).
bool GetDocumentsFolder(QString& path);
void ResetDocumentsFolder();
// Adds the names of folder's entries matching mask ("*.*" = all), except "." and "..";
// symbolic links only with withReparsePoints. Returns the number added.
int ListFolderEntries(const QString& folder, const QString& mask, QStringList& list, bool withReparsePoints);
// There are no drive letters: always false.
bool IsDriveOfType(const QString& path, int driveType);

// ---------------------------------------------------------------------------------------------
// File stamps

int64_t GetFileSizeByName(const QString& fileName); // -1 when not found
bool GetFileSizeAndTime(const QString& fileName, TFileStamp& stamp);
// rFileNotFound, rFileTimeChanged or rFileTimeUnchanged.
TStandardResult CompareFileStamp(const QString& fileName, const TFileStamp& oldStamp, TFileStamp& newStamp);
bool FileTimeToLocalDateTime(int64_t fileTime, QDateTime& dateTime);
int64_t UnixNsToFileTime(int64_t ns);
// A file (not a folder) exists; A follows links, W does not.
bool FileExistsA(const QString& name);
bool FileExistsW(const QString& name);

// ---------------------------------------------------------------------------------------------
// Encoding

// By the first bytes, tested in this order: FF FE 00 00, 00 00 FE FF, EF BB BF, FF FE, FE FF.
BOMType DetectBOM(const char* data, int64_t length, int& bomLength);
inline BOMType DetectBOM(const QByteArray& data, int& bomLength) {
    return DetectBOM(data.constData(), data.size(), bomLength);
}
BOMType GuessEncodingWithoutBOM(const QByteArray& data);
BOMType DetectTextEncoding(const QByteArray& data, bool guess, int& bomLength);
// Reads up to 4 bytes and leaves the position behind the mark (at 0 on failure).
BOMType DetectBOMOfOpenFile(TFileHandle& handle, int64_t size, int& bomLength);
// Removes the mark; UTF-8 stays, UTF-16LE becomes UTF-8, all else is taken as ANSI and
// converted to UTF-8.
BOMType DecodeTextByBOM(QByteArray& text);

} // namespace clavora
