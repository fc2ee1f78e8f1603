/*
 * Exercises the file helpers: path and name rules, reading and writing with locks and retries,
 * renaming, copying and deleting, file stamps, and the detection of text encodings. Path, encoding
 * and dialog filter tests are mostly tables of inputs and results; the others work on real files
 * in a temporary folder. Retries run against a test clock and a counting message pump, so waits
 * are checked as sums and take no real time. Failure tests look at the file contents as well as
 * the result, since a failed operation must not damage what was there before.
 */
#include "foundation/FileCtrl2.h"
#include "platform/Clock.h"
#include "platform/FileStamp.h"
#include "platform/MessagePump.h"
#include "platform/OsFile.h"
#include "support/FileSizeLimit.h"
#include "support/FileFolderFixture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace clavora;
using namespace clavora::platform;
using clavora::test::readAll;
using clavora::test::writeAll;

namespace {

// A temporary folder, a clock that never sleeps and a pump that counts.
class FileCtrl2Test : public test::FileFolderFixture {
protected:
    // The sum runs on through a whole test and is not reset between calls, so later checks in the
    // same test include the earlier waits.
    int64_t slept() const { return clock.totalSleptMs(); }
};

// Holds a write lock on the file as another program would.
OsFile holdExclusively(const QString& file) {
    OsFile h;
    h.open(file, FileAccess::ReadWrite, FileShare::DenyAll, FileCreate::OpenExisting);
    return h;
}

} // namespace

TEST(FileCtrl2Paths, FullAbsoluteAndValidPathsHaveNoDriveLetters) {
    struct Case {
        const char* path;
        bool full, absolute, validPath;
    };
    const QString name255(255, u'n'), name256(256, u'n');
    // Either kind of slash at the start makes a path full, and drive letters do not. Absolute
    // needs more: "/" alone and "/:x" are full only. A valid file path also needs a file name, so
    // "/data/" fails, and characters such as ':' or '*' are refused in folder names too, although
    // Linux itself would allow them.
    const Case cases[] = {
        {"/x", true, true, true},
        {"//server", true, true, true},
        {"\\\\server\\share\\f.txt", true, true, true},
        {"\\data\\f.txt", true, true, true},
        {"C:x", false, false, false},
        {"C:\\data\\f.txt", false, false, false},
        {"1:", false, false, false},
        {"x", false, false, false},
        {"rel/a.txt", false, false, false},
        {"", false, false, false},
        {"/", true, false, false},
        {"/data/a:b", true, true, false},
        {"/data/a\"b", true, true, false},
        {"/da*ta/ab", true, true, false},
        {"/data/", true, true, false},
        {"/:x", true, false, false},
    };
    for (const Case& c : cases) {
        const QString p = QString::fromUtf8(c.path);
        EXPECT_EQ(IsFullPath(p), c.full) << c.path;
        EXPECT_EQ(IsAbsolutePath(p), c.absolute) << c.path;
        EXPECT_EQ(IsValidFilePath(p), c.validPath) << c.path;
        EXPECT_EQ(IsValidFilePathA(QByteArray(c.path)), c.validPath) << c.path;
    }
    // The limit of 255 characters applies to the file name alone; the folder in front does not
    // count towards it.
    EXPECT_TRUE(IsValidFilePath(QStringLiteral("/data/") + name255));
    EXPECT_FALSE(IsValidFilePath(QStringLiteral("/data/") + name256));
    EXPECT_FALSE(IsValidFileName(QString()));
    // A backslash counts as a path delimiter here, so it cannot be part of a name.
    EXPECT_FALSE(IsValidFileName(QStringLiteral("a\\b")));
    EXPECT_TRUE(IsValidFileName(QStringLiteral("Schlüssel 12.txt")));
    EXPECT_FALSE(IsDriveOfType(QStringLiteral("C:\\"), 3));
    EXPECT_EQ(StoredPathToLocal(QStringLiteral("\\data\\x\\f.txt")), QStringLiteral("/data/x/f.txt"));
}

TEST(FileCtrl2Paths, FolderWithTrailingDelimiterAndMakePathAbsolute) {
    // An existing delimiter of either kind is kept, and blanks and tabs around the path are
    // trimmed first. Empty or blank input stays empty; adding a delimiter would turn it into the
    // root folder "/".
    const std::pair<const char*, const char*> folders[] = {
        {"/a/", "/a/"},  {"/a\\", "/a\\"}, {"/a", "/a/"}, {" /a  ", "/a/"},
        {"/a\t", "/a/"}, {"", ""},         {"   ", ""},
    };
    for (const auto& [in, out] : folders)
        EXPECT_EQ(FolderWithTrailingBackslash(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;

    struct Case {
        const char* base;
        const char* path;
        const char* result;
    };
    // The base is put in front only of a relative path. An empty base leaves the path relative,
    // and an empty path stays empty instead of becoming the base folder.
    const Case cases[] = {
        {"/base", "x/y.txt", "/base/x/y.txt"},
        {"/base/", "y.txt", "/base/y.txt"},
        {"/base", "/abs/y.txt", "/abs/y.txt"},
        {"", "y.txt", "y.txt"},
        {"/base", "", ""},
    };
    for (const Case& c : cases) {
        QString p = QString::fromUtf8(c.path);
        // The path is changed in place, which is why each round works on a fresh copy.
        MakePathAbsolute(QString::fromUtf8(c.base), p);
        EXPECT_EQ(p, QString::fromUtf8(c.result)) << c.base << " + " << c.path;
        QByteArray a(c.path);
        MakePathAbsoluteA(QByteArray(c.base), a);
        EXPECT_EQ(a, QByteArray(c.result));
    }
}

TEST(FileCtrl2Names, SafeFileNamesUseLookAlikesAndCutCleanly) {
    EXPECT_EQ(MakeSafeFileName(QStringLiteral("a:b/c?")), QStringLiteral("a\u02D0b\u2044c\uFE56"));
    EXPECT_EQ(MakeSafeFileName(QStringLiteral("\"*<>|\\")),
              QStringLiteral("\u201C\uFE61\uFE64\uFE65\u2F01\u2216"));
    // The tab becomes a blank, and blanks at both ends are dropped.
    EXPECT_EQ(MakeSafeFileName(QStringLiteral("  x\ty  ")), QStringLiteral("x y"));
    // Each pair of blanks becomes one, and the result is not searched again, so four blanks end as
    // two.
    EXPECT_EQ(MakeSafeFileName(QStringLiteral("a    b")), QStringLiteral("a  b")); // one pass only
    // The cut after 4 characters leaves "abc " with a blank at its end, which is trimmed as well.
    EXPECT_EQ(MakeSafeFileName(QStringLiteral("abc def"), 4), QStringLiteral("abc"));
    // A surrogate pair is never split by the cut.
    const QString smile = QString::fromUcs4(U"ab\U0001F600");
    // The smiley takes two UTF-16 units, so the text has length 4. A cut at 3 would keep half of
    // the pair; the whole character goes instead and "ab" is left.
    EXPECT_EQ(MakeSafeFileName(smile, 3), QStringLiteral("ab"));
    EXPECT_EQ(MakeSafeFileName(smile, 4), smile);

    QString s;
    // A limit of 0 means no cut. The ':', the control character and the '/' are each replaced, so
    // two neighbours give two underscores.
    ReplaceInvalidFileNameChars(s, QStringLiteral("a:b\x01/c"), u'_', 0);
    EXPECT_EQ(s, QStringLiteral("a_b__c"));
    // A null character as replacement removes the invalid characters instead of replacing them.
    ReplaceInvalidFileNameChars(s, QStringLiteral("a:b\x01/c"), QChar(0), 0);
    EXPECT_EQ(s, QStringLiteral("abc"));
    ReplaceInvalidFileNameChars(s, QStringLiteral("abcdef"), u'_', 3);
    EXPECT_EQ(s, QStringLiteral("abc"));
}

TEST_F(FileCtrl2Test, UniqueFileNamesCountFromMillisecondsSinceMidnight) {
    QString name;
    MakeUniqueFileName(name, tmp.path());
    EXPECT_EQ(name, path(QStringLiteral("Tmp36000001.tmp"))); // 10:00 is 36,000,000 ms
    writeAll(path(QStringLiteral("Tmp36000002.dat")), "x");
    // The number goes on from the previous call although the clock stands still: 36000001 is used
    // up, 36000002 is taken on disk, so 36000003 follows. The extension may be given without its
    // dot.
    MakeUniqueFileName(name, tmp.path(), QStringLiteral("Tmp"), QStringLiteral("dat"));
    EXPECT_EQ(name, path(QStringLiteral("Tmp36000003.dat"))); // the taken name is skipped
    // A relative folder is not used; the name is made in the system's temporary folder.
    MakeUniqueFileName(name, QStringLiteral("relative"), QStringLiteral("K"), QStringLiteral(".x"));
    EXPECT_TRUE(name.startsWith(FolderWithTrailingBackslash(QDir::tempPath()) + QStringLiteral("K")));
}

TEST_F(FileCtrl2Test, ReadFileToStringResults) {
    QByteArray data = "stale";
    EXPECT_EQ(ReadFileToStringMax(QString(), data, 0), rNoFilename);
    // A failed read must also clear the buffer, or the caller could take the old content for the
    // file's.
    EXPECT_EQ(ReadFileToString(data, path(QStringLiteral("missing"))), rFileNotFound);
    EXPECT_TRUE(data.isEmpty());

    writeAll(path(QStringLiteral("empty")), QByteArray());
    data = "stale";
    // An empty file is a success with empty data, not an error.
    EXPECT_EQ(ReadFileToString(data, path(QStringLiteral("empty"))), rOk);
    EXPECT_TRUE(data.isEmpty());

    // The length is given because the data holds a zero byte, at which a plain C string would end.
    // The first two bytes look like a byte order mark and must still come back unchanged, as this
    // function does not decode.
    const QByteArray bytes("\xFF\xFE\x00\x01raw", 7);
    writeAll(path(QStringLiteral("f")), bytes);
    EXPECT_EQ(ReadFileToString(data, path(QStringLiteral("f"))), rOk);
    EXPECT_EQ(data, bytes);
    EXPECT_EQ(ReadFileToStringMax(path(QStringLiteral("f")), data, 3), rOk);
    EXPECT_EQ(data, bytes.left(3));
    // Neither the missing file nor the successful reads may cause a wait; retries are for files
    // that cannot be opened.
    EXPECT_EQ(slept(), 0);
}

TEST_F(FileCtrl2Test, ReadingAFileHeldExclusivelyFailsAfterThreeAttempts) {
    writeAll(path(QStringLiteral("f")), "data");
    OsFile other = holdExclusively(path(QStringLiteral("f")));
    ASSERT_TRUE(other.isOpen());
    QByteArray data;
    EXPECT_EQ(ReadFileToString(data, path(QStringLiteral("f"))), rCannotOpenFile);
    // The waits between the three attempts add up to 400 ms on the test clock.
    EXPECT_EQ(slept(), 400);
    other.close();
    EXPECT_EQ(ReadFileToString(data, path(QStringLiteral("f"))), rOk);
    EXPECT_EQ(data, QByteArray("data"));

    // Readers share: a second reader gets in at once.
    OsFile reader;
    // DenyWrite keeps out writers only, so the read below succeeds while this handle is open.
    ASSERT_TRUE(reader.open(path(QStringLiteral("f")), FileAccess::Read, FileShare::DenyWrite,
                            FileCreate::OpenExisting));
    EXPECT_EQ(ReadFileToString(data, path(QStringLiteral("f"))), rOk);
}

TEST_F(FileCtrl2Test, ReadTextFileUtf8DecodesByMark) {
    writeAll(path(QStringLiteral("u16")), QByteArray("\xFF\xFE"
                                                     "G\0\xFC\0",
                                                     6));
    // Preset to an error so that the check for rOk shows that the call has set it.
    TStandardResult r = rErr;
    QByteArray text;
    EXPECT_EQ(ReadTextFileUtf8(text, path(QStringLiteral("u16")), r), bomUTF16LE);
    EXPECT_EQ(r, rOk);
    // The result is UTF-8 without the mark: FC 00 is U+00FC with its low byte first.
    EXPECT_EQ(text, QStringLiteral("G\u00FC").toUtf8());
    EXPECT_EQ(ReadTextFileUtf8(text, path(QStringLiteral("none")), r), bomFileErr);
    EXPECT_EQ(r, rFileNotFound);
}

TEST_F(FileCtrl2Test, WriteBufferToFileResults) {
    EXPECT_EQ(WriteBufferToFile(QString(), "x", 1), rNoFilename);
    // A negative length and a null buffer with a length above 0 are refused as wrong parameters
    // before the file matters.
    EXPECT_EQ(WriteBufferToFile(path(QStringLiteral("f")), "x", -1), rParametersErr);
    EXPECT_EQ(WriteBufferToFile(path(QStringLiteral("f")), nullptr, 3), rParametersErr);
    EXPECT_EQ(WriteStringToFile(QStringLiteral("relative.txt"), "x"), rCannotCreateFile);
    EXPECT_EQ(WriteStringToFile(path(QStringLiteral("no/such/folder/f")), "x"), rCannotCreateFile);

    EXPECT_EQ(WriteStringToFile(path(QStringLiteral("f")), "longer content"), rOk);
    // The second text is shorter than the first, so a write that did not truncate would leave the
    // tail "r content" behind it.
    EXPECT_EQ(WriteStringToFile(path(QStringLiteral("f")), "short"), rOk);
    EXPECT_EQ(readAll(path(QStringLiteral("f"))), QByteArray("short"));
    // Writing nothing still succeeds and leaves an empty file.
    EXPECT_EQ(WriteStringToFile(path(QStringLiteral("f")), QByteArray()), rOk);
    EXPECT_EQ(QFileInfo(path(QStringLiteral("f"))).size(), 0);
}

TEST_F(FileCtrl2Test, WritingALockedFileFailsWithoutTruncatingIt) {
    writeAll(path(QStringLiteral("f")), "keep me");
    OsFile reader;
    ASSERT_TRUE(reader.open(path(QStringLiteral("f")), FileAccess::Read, FileShare::DenyWrite,
                            FileCreate::OpenExisting));
    // The file may be truncated only once it is locked for writing. Opening it with truncation
    // first would empty it before the conflict with the reader is noticed.
    EXPECT_EQ(WriteStringToFile(path(QStringLiteral("f")), "new"), rCannotCreateFile);
    EXPECT_EQ(readAll(path(QStringLiteral("f"))), QByteArray("keep me"));
}

TEST_F(FileCtrl2Test, AShortWriteDeletesThePartialFile) {
    const QByteArray big(10000, 'x');
    TStandardResult r;
    {
        // 10000 bytes cannot fit under a limit of 4096, so the write breaks off partway. The inner
        // block ends the limit before the results are checked.
        test::ScopedFileSizeLimit limit(4096);
        ASSERT_TRUE(limit.ok());
        r = WriteStringToFile(path(QStringLiteral("f")), big);
    }
    EXPECT_EQ(r, rFileWriteErr);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("f"))));
}

TEST_F(FileCtrl2Test, ReadOnlyAttributeIsClearedAndReadOnlyFilesAreDeleted) {
    const QString f = path(QStringLiteral("ro.txt"));
    writeAll(f, "x");
    ASSERT_TRUE(setReadOnlyPath(f, true));
    EXPECT_EQ(ClearReadOnlyAttribute(f), rOk);
    EXPECT_FALSE(isReadOnlyPath(f));
    // A second call finds nothing to clear and says so with its own code, which still counts as a
    // success.
    EXPECT_EQ(ClearReadOnlyAttribute(f), rOk_NotChanged);
    EXPECT_EQ(ClearReadOnlyAttribute(path(QStringLiteral("missing"))), rFileNotFound);

    ASSERT_TRUE(setReadOnlyPath(f, true));
    TResultRec rec;
    rec.Code = rDataError; // a success leaves the record alone
    EXPECT_TRUE(deleteFileEvenIfReadOnly(f, rec));
    EXPECT_FALSE(QFileInfo::exists(f));
    EXPECT_EQ(rec.Code, rDataError);
    // A file that does not exist counts as deleted, so callers need not test for it first.
    EXPECT_TRUE(deleteFileEvenIfReadOnly(f, rec)); // gone already

    // An empty name and a folder are refused without touching the record, so the return value is
    // the only sign of failure here.
    EXPECT_FALSE(deleteFileEvenIfReadOnly(QString(), rec));
    EXPECT_FALSE(deleteFileEvenIfReadOnly(tmp.path(), rec)); // a folder
    EXPECT_EQ(rec.Code, rDataError);
    EXPECT_TRUE(QFileInfo(tmp.path()).isDir());

    // Linux can create a name with '|', but the name rules of this unit refuse it. The file
    // exists, so the failure comes from the name, and this time the record is filled.
    const QString odd = path(QStringLiteral("a|b"));
    writeAll(odd, "x");
    EXPECT_FALSE(deleteFileEvenIfReadOnly(odd, rec));
    EXPECT_EQ(rec.Code, rInvalidFilename);
    EXPECT_EQ(rec.FunctionName, QStringLiteral("FileCtrl2.deleteFileEvenIfReadOnly()"));
    EXPECT_EQ(rec.FileName, odd);
}

// Changing attributes through a link would reach its target. The link has to go while the target
// stays both present and read-only.
TEST_F(FileCtrl2Test, DeletingALinkLeavesItsReadOnlyTargetAlone) {
    const QString target = path(QStringLiteral("target.txt"));
    const QString link = path(QStringLiteral("link.txt"));
    writeAll(target, "x");
    ASSERT_TRUE(setReadOnlyPath(target, true));
    ASSERT_TRUE(QFile::link(target, link));
    TResultRec rec;
    EXPECT_TRUE(deleteFileEvenIfReadOnly(link, rec));
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(target));
    EXPECT_TRUE(isReadOnlyPath(target));
}

TEST_F(FileCtrl2Test, DeleteAndMoveRetryFourTimesWithMessagesBetween) {
    // A folder is no file: each of the 4 attempts fails.
    QDir(tmp.path()).mkdir(QStringLiteral("sub"));
    EXPECT_FALSE(DeleteFileWithRetry(path(QStringLiteral("sub"))));
    // The waits between the four attempts add up to 900 ms, during which the pump runs six times
    // so that messages are still handled.
    EXPECT_EQ(slept(), 900);
    EXPECT_EQ(pump.calls(), 6);
    // As with the read-only variant, a missing file counts as deleted.
    EXPECT_TRUE(DeleteFileWithRetry(path(QStringLiteral("never-was"))));

    writeAll(path(QStringLiteral("a")), "A");
    writeAll(path(QStringLiteral("b")), "B");
    EXPECT_FALSE(MoveFileWithRetry(path(QStringLiteral("a")), path(QStringLiteral("b")))); // no replacing
    EXPECT_EQ(readAll(path(QStringLiteral("b"))), QByteArray("B"));
    // 900 ms from the failed delete plus another 900 for the failed move. The delete of a missing
    // file in between added nothing.
    EXPECT_EQ(slept(), 1800);
    EXPECT_TRUE(MoveFileWithRetry(path(QStringLiteral("a")), path(QStringLiteral("c"))));
    EXPECT_EQ(readAll(path(QStringLiteral("c"))), QByteArray("A"));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("a"))));
}

TEST_F(FileCtrl2Test, ForcedRenameKeepsThePreviousFileAsBak) {
    const QString dest = path(QStringLiteral("data.txt"));
    const QString bak = dest + QStringLiteral(".bak");
    writeAll(dest, "old");
    writeAll(bak, "older");
    writeAll(path(QStringLiteral("new.tmp")), "new");
    // A read-only destination must not stop the rename.
    ASSERT_TRUE(setReadOnlyPath(dest, true));
    TResultRec rec;
    // The older backup has to make way first, then the current file takes the .bak name, and only
    // then does the new file take its place. Content therefore moves on by one step, and "older"
    // is lost.
    EXPECT_TRUE(forcedRenameFile(path(QStringLiteral("new.tmp")), dest, true, rec));
    EXPECT_EQ(rec.Code, rOk);
    EXPECT_EQ(readAll(dest), QByteArray("new"));
    EXPECT_EQ(readAll(bak), QByteArray("old"));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("new.tmp"))));

    writeAll(path(QStringLiteral("newer.tmp")), "newer");
    EXPECT_TRUE(forcedRenameFile(path(QStringLiteral("newer.tmp")), dest, false, rec));
    EXPECT_EQ(readAll(dest), QByteArray("newer"));
    EXPECT_EQ(readAll(bak), QByteArray("old")); // untouched without keepBak
}

TEST_F(FileCtrl2Test, ForcedRenameFailures) {
    const QString dest = path(QStringLiteral("data.txt"));
    TResultRec rec;
    EXPECT_FALSE(forcedRenameFile(path(QStringLiteral("missing.tmp")), dest, true, rec));
    EXPECT_EQ(rec.Code, rFileNotFound);
    EXPECT_EQ(rec.FunctionName, QStringLiteral("FileCtrl2.forcedRenameFile()"));
    // The record names the path that caused the failure: the source here, the destination in the
    // next case.
    EXPECT_EQ(rec.FileName, path(QStringLiteral("missing.tmp")));

    writeAll(path(QStringLiteral("src.tmp")), "new");
    EXPECT_FALSE(forcedRenameFile(path(QStringLiteral("src.tmp")), QStringLiteral("rel.txt"), true, rec));
    EXPECT_EQ(rec.Code, rInvalidFilename);
    EXPECT_EQ(rec.FileName, QStringLiteral("rel.txt"));

    // A folder in the way of the backup is a failure with a code, never a silent one.
    writeAll(dest, "old");
    QDir(tmp.path()).mkdir(QStringLiteral("data.txt.bak"));
    EXPECT_FALSE(forcedRenameFile(path(QStringLiteral("src.tmp")), dest, true, rec));
    // The old backup has to be deleted before the destination is moved, so the failure comes while
    // data.txt is still in place and its content survives.
    EXPECT_EQ(rec.Code, rCannotDeleteFile);
    EXPECT_EQ(readAll(dest), QByteArray("old"));
}

TEST_F(FileCtrl2Test, CopyFileCheckedCopiesExactlyAndKeepsTheDate) {
    QByteArray big(200000, Qt::Uninitialized);
    // i * 7 repeats only after 256 bytes, so blocks that are shifted or left out by other
    // distances would show in the comparison.
    for (int i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    const QString src = path(QStringLiteral("src.bin"));
    writeAll(src, big);
    // 1,700,000,000 seconds as nanoseconds need 64 bits, hence the LL suffixes.
    ASSERT_TRUE(setModificationTimeNs(src, 1700000000LL * 1000000000LL));

    const QString dest = path(QStringLiteral("new/sub/dest.bin"));
    // The three flags stand for creating missing folders, overwriting an existing file and keeping
    // the modification time.
    EXPECT_FALSE(CopyFileChecked(src, dest, false, false, true)); // folder missing
    EXPECT_TRUE(CopyFileChecked(src, dest, true, false, true));
    EXPECT_EQ(readAll(dest), big);
    EXPECT_EQ(fileStamp(dest).mtimeNs, 1700000000LL * 1000000000LL);

    writeAll(dest, "other");
    EXPECT_FALSE(CopyFileChecked(src, dest, true, false, false)); // no overwrite
    EXPECT_EQ(readAll(dest), QByteArray("other"));
    EXPECT_TRUE(CopyFileChecked(src, dest, true, true, false));
    EXPECT_EQ(readAll(dest), big);

    EXPECT_FALSE(CopyFileChecked(path(QStringLiteral("missing")), dest, true, true, false));
    // A source without any path delimiter is refused.
    EXPECT_FALSE(CopyFileChecked(QStringLiteral("nodelimiter"), dest, true, true, false));
    // Copying a file onto itself must not empty it.
    EXPECT_FALSE(CopyFileChecked(src, src, true, true, false));
    EXPECT_EQ(readAll(src), big);

    // A copy over an existing file that breaks off leaves that file as it was.
    writeAll(dest, "old");
    {
        test::ScopedFileSizeLimit limit(1000);
        ASSERT_TRUE(limit.ok());
        EXPECT_FALSE(CopyFileChecked(src, dest, true, true, false));
    }
    // The old content can only survive if the copy is written under another name and takes the
    // name dest.bin once it is complete.
    EXPECT_EQ(readAll(dest), QByteArray("old"));
    // So does one whose bytes cannot be synced to the disk before they take the name.
    {
        platform::ScopedFailingDiskSync failing(true);
        EXPECT_FALSE(CopyFileChecked(src, dest, true, true, false));
    }
    EXPECT_EQ(readAll(dest), QByteArray("old"));
    // The broken-off copies must not leave a visible file beside dest.bin.
    EXPECT_EQ(QDir(path(QStringLiteral("new/sub"))).entryList(QDir::Files), QStringList{"dest.bin"});
}

TEST_F(FileCtrl2Test, DeleteLaterListRemembersFailuresUntilTheEnd) {
    // A folder cannot be deleted as a file, which makes it a dependable failure.
    QDir(tmp.path()).mkdir(QStringLiteral("busy"));
    const QString busy = path(QStringLiteral("busy"));
    EXPECT_FALSE(DeleteFileNowOrLater(busy));
    DeleteFileLater(busy);
    // The name was passed in twice but is listed once.
    EXPECT_EQ(DeleteLaterList(), QStringList{busy});

    const QString f = path(QStringLiteral("f.tmp"));
    writeAll(f, "x");
    DeleteFileLater(f);
    // A successful delete takes the name off the list again, so only the folder is left on it.
    EXPECT_TRUE(DeleteFileNowOrLater(f));
    EXPECT_FALSE(QFile::exists(f));
    EXPECT_EQ(DeleteLaterList(), QStringList{busy});

    const QString g = path(QStringLiteral("g.tmp"));
    writeAll(g, "x");
    DeleteFileLater(g);
    DeleteFilesOfLaterList();
    EXPECT_FALSE(QFile::exists(g));
    // The list outlives this test, so ending with it empty also keeps the folder's name out of
    // later tests.
    EXPECT_TRUE(DeleteLaterList().isEmpty()); // names that still fail are forgotten
}

TEST_F(FileCtrl2Test, MakeTempFileNameTestsWritingInAFolder) {
    EXPECT_EQ(MakeTempFileName(QString(), true), rParametersErr);
    const QString sub = path(QStringLiteral("w/x/"));
    // The flag decides whether missing folders are created; with false the same path is an error
    // and with true it succeeds.
    EXPECT_EQ(MakeTempFileName(sub, false), rFolderNotFound);
    EXPECT_EQ(MakeTempFileName(sub, true), rOk);
    // The test file has to be gone afterwards. Hidden entries are included so that one with a
    // leading dot would be found as well.
    EXPECT_TRUE(QDir(sub).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    writeAll(path(QStringLiteral("file")), "x");
    // "file" is an ordinary file, so no folder can be made below it.
    EXPECT_EQ(MakeTempFileName(path(QStringLiteral("file/sub/")), true), rCannotCreateFolder);
}

TEST_F(FileCtrl2Test, FileStampsDetectChanges) {
    const QString f = path(QStringLiteral("db.dat"));
    TFileStamp stamp, now;
    EXPECT_EQ(CompareFileStamp(f, stamp, now), rFileNotFound);
    // A missing file has size -1, which sets it apart from an empty file with size 0.
    EXPECT_EQ(now.size(), -1);
    EXPECT_EQ(now.LastWrite, 0);
    EXPECT_EQ(GetFileSizeByName(f), -1);

    writeAll(f, "abcd");
    ASSERT_TRUE(setModificationTimeNs(f, 1700000000123456789LL));
    ASSERT_TRUE(GetFileSizeAndTime(f, stamp));
    EXPECT_EQ(stamp.size(), 4);
    // File times count steps of 100 ns from the year 1601, and the first number is the distance to
    // 1970. 1700000000123456789 ns divided by 100 gives 17000000001234567; the last 89 ns are
    // lost.
    EXPECT_EQ(stamp.LastWrite, 116444736000000000LL + 17000000001234567LL);
    EXPECT_EQ(CompareFileStamp(f, stamp, now), rFileTimeUnchanged);

    // Same size within the same file-time tick: unchanged.
    writeAll(f, "wxyz");
    // 10 ns later still gives 17000000001234567 after the division, so new content of the same
    // size goes unnoticed.
    ASSERT_TRUE(setModificationTimeNs(f, 1700000000123456799LL));
    EXPECT_EQ(CompareFileStamp(f, stamp, now), rFileTimeUnchanged);
    // 100 ns after the first time, the count is 17000000001234568, one tick more.
    ASSERT_TRUE(setModificationTimeNs(f, 1700000000123456889LL));
    EXPECT_EQ(CompareFileStamp(f, stamp, now), rFileTimeChanged);
    // The original time is restored, so the size of 5 instead of 4 is the only difference.
    writeAll(f, "abcde");
    ASSERT_TRUE(setModificationTimeNs(f, 1700000000123456789LL));
    EXPECT_EQ(CompareFileStamp(f, stamp, now), rFileTimeChanged);

    QDateTime dt;
    // 0 is the time of a missing file and is not converted to a date.
    EXPECT_FALSE(FileTimeToLocalDateTime(0, dt));
    ASSERT_TRUE(FileTimeToLocalDateTime(stamp.LastWrite, dt));
    EXPECT_EQ(dt.toMSecsSinceEpoch(), 1700000000123LL);
}

TEST_F(FileCtrl2Test, FileExistsAFollowsLinksAndWDoesNot) {
    const QString link = path(QStringLiteral("dangling"));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("nothing")), link));
    // W looks at the link itself, which exists; A looks at its target, which does not.
    EXPECT_TRUE(FileExistsW(link));
    EXPECT_FALSE(FileExistsA(link));
    EXPECT_FALSE(FileExistsW(tmp.path()));
    EXPECT_FALSE(FileExistsA(tmp.path()));
}

TEST_F(FileCtrl2Test, ListFolderEntriesSkipsLinksUnlessAsked) {
    writeAll(path(QStringLiteral("a.txt")), "x");
    writeAll(path(QStringLiteral("b")), "x");
    QDir(tmp.path()).mkdir(QStringLiteral("sub"));
    QFile::link(path(QStringLiteral("sub")), path(QStringLiteral("link")));
    QStringList list;
    // "*.*" also matches names without a dot, such as b and sub. The link is left out of the count
    // unless the last argument asks for links.
    EXPECT_EQ(ListFolderEntries(tmp.path(), QStringLiteral("*.*"), list, false), 3);
    EXPECT_EQ(list, (QStringList{"a.txt", "b", "sub"}));
    list.clear();
    EXPECT_EQ(ListFolderEntries(tmp.path(), QStringLiteral("*.*"), list, true), 4);
    list.clear();
    EXPECT_EQ(ListFolderEntries(tmp.path(), QStringLiteral("*.txt"), list, true), 1);
}

TEST(FileCtrl2Encoding, ByteOrderMarksAreTestedInTheirOrder) {
    struct Case {
        QByteArray bytes;
        BOMType type;
        int length;
    };
    const Case cases[] = {
        {QByteArray("\xFF\xFE\x00\x00"
                    "a",
                    5),
         bomUTF32LE, 4},
        {QByteArray("\x00\x00\xFE\xFF", 4), bomUTF32BE, 4},
        {QByteArray("\xEF\xBB\xBF"
                    "a"),
         bomUTF8, 3},
        {QByteArray("\xFF\xFE"
                    "a\0",
                    4),
         bomUTF16LE, 2},
        {QByteArray("\xFF\xFE\x00", 3), bomUTF16LE, 2},
        {QByteArray("\xFE\xFF", 2), bomUTF16BE, 2},
        {QByteArray("\xEF\xBB", 2), bomNoBOM, 0},
        {QByteArray("\xFF", 1), bomNoBOM, 0},
        {QByteArray("abc"), bomNoBOM, 0},
        {QByteArray(), bomNoBOM, 0},
    };
    for (const Case& c : cases) {
        // Preset to -1 so that the expected 0 shows that the length is set even when no mark is
        // found.
        int len = -1;
        EXPECT_EQ(DetectBOM(c.bytes, len), c.type) << c.bytes.toHex().constData();
        EXPECT_EQ(len, c.length) << c.bytes.toHex().constData();
    }
}

TEST(FileCtrl2Encoding, GuessingWithoutMark) {
    const std::pair<QByteArray, BOMType> cases[] = {
        {QByteArray(), bomNoBOM},
        {QByteArray("a\0b\0c\0d\0", 8), bomUTF16LE},
        {QByteArray("a\0b\0\0c", 6), bomNoBOM_useUtf8}, // too few zero high bytes
        {QByteArray("plain"), bomNoBOM_useUtf8},
        {QByteArray("a"), bomNoBOM_useUtf8},
        {QByteArray("Gr\xC3\xBC\xC3\x9F"
                    "e"),
         bomNoBOM_useUtf8},
        {QByteArray("Gr\xFC\xDF"
                    "e"),
         bomNoBOM_useCodepage},
    };
    for (const auto& [bytes, type] : cases)
        EXPECT_EQ(GuessEncodingWithoutBOM(bytes), type) << bytes.toHex().constData();
    int len = -1;
    // The flag allows guessing when there is no mark. The length stays 0 even for a guessed type,
    // since no bytes have to be skipped.
    EXPECT_EQ(DetectTextEncoding(QByteArray("a\0b\0", 4), true, len), bomUTF16LE);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(DetectTextEncoding(QByteArray("a\0b\0", 4), false, len), bomNoBOM);
}

TEST(FileCtrl2Encoding, DecodeTextByBOMTakesUnmarkedTextAsAnsi) {
    struct Case {
        QByteArray in;
        BOMType type;
        QString out;
    };
    const Case cases[] = {
        {QByteArray("\xEF\xBB\xBF"
                    "Gr\xC3\xBC"),
         bomUTF8, QStringLiteral("Gr\u00FC")},
        {QByteArray("\xFF\xFE"
                    "K\0\x0D\x01",
                    6),
         bomUTF16LE, QStringLiteral("K\u010D")},
        {QByteArray("Gr\xFC\x80"), bomNoBOM, QStringLiteral("Gr\u00FC\u20AC")},
        // Valid UTF-8 without mark is still read as ANSI.
        {QByteArray("\xC3\xBC"), bomNoBOM, QStringLiteral("\u00C3\u00BC")},
    };
    for (const Case& c : cases) {
        // The text is decoded in place and comes back as UTF-8, whatever encoding it had.
        QByteArray text = c.in;
        EXPECT_EQ(DecodeTextByBOM(text), c.type);
        EXPECT_EQ(QString::fromUtf8(text), c.out);
    }
}

TEST_F(FileCtrl2Test, DetectBOMOfOpenFileLeavesThePositionBehindTheMark) {
    writeAll(path(QStringLiteral("u8")), "\xEF\xBB\xBFxyz");
    writeAll(path(QStringLiteral("one")), "\xFF");
    OsFile h;
    int len = -1;
    // A handle that is not open is reported as a file error, not as a file without a mark.
    EXPECT_EQ(DetectBOMOfOpenFile(h, 5, len), bomFileErr);
    ASSERT_TRUE(
        h.open(path(QStringLiteral("u8")), FileAccess::Read, FileShare::DenyWrite, FileCreate::OpenExisting));
    EXPECT_EQ(DetectBOMOfOpenFile(h, h.size(), len), bomUTF8);
    EXPECT_EQ(len, 3);
    EXPECT_EQ(h.position(), 3);
    ASSERT_TRUE(h.open(path(QStringLiteral("one")), FileAccess::Read, FileShare::DenyWrite,
                       FileCreate::OpenExisting));
    EXPECT_EQ(DetectBOMOfOpenFile(h, h.size(), len), bomNoBOM);
    // With no mark the position must go back to the start, or the byte read for the test would be
    // missing from the text.
    EXPECT_EQ(h.position(), 0);
    // A size larger than the file: the read falls short.
    EXPECT_EQ(DetectBOMOfOpenFile(h, 4, len), bomFileErr);
    EXPECT_EQ(h.position(), 0);
}

TEST(FileCtrl2Folders, SpecialFoldersHaveLinuxCounterparts) {
    QString p;
    EXPECT_FALSE(GetDesktopFolder(p, true));
    EXPECT_TRUE(p.isEmpty());
    EXPECT_FALSE(GetSpecialFolderPath(p, 9999));
    // The variable belongs to the whole process and is removed again below. The checks in between
    // use EXPECT, since a failed ASSERT would leave the test before that.
    qputenv("XDG_CONFIG_DIRS", "/opt/xdg-a:/etc/xdg");
    EXPECT_TRUE(GetSpecialFolderPath(p, CSIDL_COMMON_APPDATA));
    // The variable holds a list separated by colons, and its first entry is taken.
    EXPECT_EQ(p, QStringLiteral("/opt/xdg-a"));
    qunsetenv("XDG_CONFIG_DIRS");
    ResetDocumentsFolder();
    // Not every machine has a documents folder, so only the form of the result is checked when
    // there is one.
    if (GetDocumentsFolder(p)) {
        EXPECT_TRUE(p.endsWith(u'/'));
    }
}

// Program filters alternate between a text and its patterns, separated by '|', so four parts give
// two lines. Patterns are joined by blanks and put in brackets after their text.
TEST(FileCtrl2DialogFilters, ProgramFiltersBecomeTheDialogsLines) {
    struct Case {
        const char* filter;
        QStringList lines;
    } cases[] = {
        // Several patterns of one entry are separated by blanks inside the brackets.
        {"Bilder|*.jp*;*.bmp;*.gif|JPEG|*.jp*",
         {QStringLiteral("Bilder (*.jp* *.bmp *.gif)"), QStringLiteral("JPEG (*.jp*)")}},
        // A text that already names its patterns keeps them once; "*.*" is every file.
        {"XML  (*.xml)|*.xml|all files|*.*", {QStringLiteral("XML (*.xml)"), QStringLiteral("all files (*)")}},
        // A trailing ';', repeated and blank patterns; an entry without patterns.
        {"Tabellen|*.xls;*.xlsx;;*.xls; |Rest", {QStringLiteral("Tabellen (*.xls *.xlsx)"), QStringLiteral("Rest (*)")}},
        // Already in the dialog's own form.
        {"Word (*.doc *.docx)", {QStringLiteral("Word (*.doc *.docx)")}},
        {"A (*.a);;B (*.b)", {QStringLiteral("A (*.a)"), QStringLiteral("B (*.b)")}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(FileDialogFilters(QString::fromUtf8(c.filter)), c.lines) << c.filter;
}
