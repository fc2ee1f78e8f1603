/*
 * Tests a store that keeps numbered blobs in one file: a 16-byte header, a table of 20-byte
 * entries and a data area. Opening reads and checks the table, writes and deletes change the store
 * in memory, and a flush or close puts a whole new image in place of the file. Expected files are
 * built here byte by byte, so an error shared by the store's reader and writer would still show.
 * The last tests cover the scrambling of blob bytes, whose keys are shared by the whole process
 * and can be replaced from the settings.
 */
#include "database/BinDatabaseUnit.h"

#include "foundation/FileCtrl2.h"
#include "foundation/SettingsStoreUnit.h"
#include "platform/OsFile.h"
#include "support/PlatformSandbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace clavora::test {
namespace {

// A hand-made table entry.
struct Entry {
    // ID 0 marks a free entry: its offset and size describe a gap that a later blob can take.
    int32_t id;
    int32_t offset;
    int32_t size;
    uint16_t word = 0;
    uint32_t value = 0;
};

// The low byte goes first whatever the machine's own order is: 0x1234 in 2 bytes is appended as 34
// 12.
void putLE(QByteArray& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A store file written byte by byte, independently of the store's own writer.
QByteArray storeFile(const std::vector<Entry>& entries, const QByteArray& data, int32_t fatLength = -1,
                     int32_t dataLength = -1) {
    QByteArray out;
    // A negative argument means "work the length out from the content", for instance 3 entries x
    // 20 = 60. A header with a negative length therefore cannot be made here, and the damage table
    // spells those out as raw bytes.
    putLE(out, static_cast<uint32_t>(fatLength >= 0 ? fatLength : int32_t(entries.size() * 20)), 4);
    putLE(out, static_cast<uint32_t>(dataLength >= 0 ? dataLength : int32_t(data.size())), 4);
    putLE(out, 0, 8);
    for (const Entry& e : entries) {
        putLE(out, static_cast<uint32_t>(e.id), 4);
        putLE(out, e.word, 2);
        putLE(out, 0, 2);
        putLE(out, e.value, 4);
        putLE(out, static_cast<uint32_t>(e.offset), 4);
        putLE(out, static_cast<uint32_t>(e.size), 4);
    }
    return out + data;
}

class BinDatabase : public ::testing::Test, protected NoSleepClock {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }
    QString path(const QString& name = QStringLiteral("Images/Persons.bdb")) const {
        return tmp.path() + u'/' + name;
    }
    static bool writeFile(const QString& p, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }
    static QByteArray readFile(const QString& p) {
        QFile f(p);
        // A file that cannot be opened gives a marker text, so that it does not compare equal to
        // an empty file.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // The IDs in table order, with 0 for each free entry, which lets a test check the layout in
    // one comparison.
    static std::vector<int32_t> ids(const TBinDatabase& s) {
        std::vector<int32_t> out;
        for (const TFatEntryRec& e : s.fat()) out.push_back(e.ID);
        return out;
    }

    QTemporaryDir tmp;
};

TEST_F(BinDatabase, AMissingFileBecomesAnEmptyStoreAndAnUnchangedStoreWritesNothing) {
    TBinDatabase store;
    ASSERT_TRUE(store.openFile(path()));
    EXPECT_EQ(store.mode(), 2);
    EXPECT_TRUE(store.fat().empty());
    EXPECT_EQ(QFileInfo(path()).size(), 0) << "made with its folder";
    // A flush that writes puts a new file under the name, so an unchanged inode shows that neither
    // flush nor close replaced the file. Size alone would not tell, as an empty store rewritten
    // could look much the same.
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &before), 0);
    EXPECT_TRUE(store.flush());
    EXPECT_TRUE(store.close());
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "nothing was written";
    EXPECT_EQ(after.st_size, 0);
    EXPECT_EQ(store.mode(), 0);

    EXPECT_FALSE(store.openFile(QString()));
    EXPECT_EQ(store.lastResult(), rNoFilename);
}

// The file after writes, byte for byte: header, entries in data order, the data area.
TEST_F(BinDatabase, FlushWritesTheWholeImageInTheFileFormat) {
    TBinDatabase store;
    ASSERT_TRUE(store.openFile(path()));
    // An ID of 1 or more is used as given, while 0 or less asks for the next free number above the
    // largest. After 7 the two following calls therefore get 8 and 9.
    EXPECT_EQ(store.writeBlob(7, 0x1234, 0xA1B2C3D4u, "abc"), 7);
    EXPECT_EQ(store.writeBlob(0, 0, 0, "hello"), 8) << "a new ID above the largest";
    EXPECT_EQ(store.writeBlob(-5, 0, 0, "z"), 9);
    ASSERT_TRUE(store.flush());
    EXPECT_FALSE(store.isChanged());
    // The blobs lie end to end: 3 bytes at 0, 5 at 3 and 1 at 8. The word and the value of the
    // first entry come back in their own fields of the table.
    EXPECT_EQ(readFile(path()),
              storeFile({{7, 0, 3, 0x1234, 0xA1B2C3D4u}, {8, 3, 5}, {9, 8, 1}}, "abchelloz"));
    EXPECT_FALSE(
        QFileInfo::exists(path() + QStringLiteral(".~%1.tmp").arg(QCoreApplication::applicationPid())));

    // A delete and a shorter replacement: the image is written whole again, truncated.
    ASSERT_TRUE(store.deleteBlob(8));
    // No flush comes before this close, so the close itself has to write the pending delete.
    ASSERT_TRUE(store.close());
    // The deleted entry stays in the table with ID 0 and its old place, and its bytes stay in the
    // data area. Only the entry's ID differs from the file before.
    EXPECT_EQ(readFile(path()),
              storeFile({{7, 0, 3, 0x1234, 0xA1B2C3D4u}, {0, 3, 5}, {9, 8, 1}}, "abchelloz"));

    ASSERT_TRUE(store.openFile(path()));
    EXPECT_EQ(store.maxID(), 9);
    EXPECT_EQ(store.readBlob(7), QByteArray("abc"));
    EXPECT_EQ(store.readBlob(9), QByteArray("z"));
    EXPECT_FALSE(store.readBlob(8));
    EXPECT_FALSE(store.readBlob(0));
    EXPECT_FALSE(store.readBlob(-1));
}

// The offsets in this test build on each other, so a changed size in one step moves the expected
// places of all steps after it.
TEST_F(BinDatabase, PlacementReusesGapsExactlyThenSplitsTheLastLargerGapThenAppends) {
    TBinDatabase store;
    ASSERT_TRUE(store.openFile(path()));
    ASSERT_TRUE(store.writeBlob(1, 0, 0, "AAAA"));   // 0..4
    ASSERT_TRUE(store.writeBlob(2, 0, 0, "BBBBBB")); // 4..10
    ASSERT_TRUE(store.writeBlob(3, 0, 0, "CC"));     // 10..12
    ASSERT_TRUE(store.writeBlob(4, 0, 0, "DDDDD"));  // 12..17

    // The same size keeps the place.
    ASSERT_TRUE(store.writeBlob(2, 0, 0, "bbbbbb"));
    EXPECT_EQ(store.fat()[1].Offset, 4);
    // Another size frees the old place and appends.
    ASSERT_TRUE(store.writeBlob(1, 0, 0, "aaaaaaa"));
    // Blob 1 grew from 4 to 7 bytes. Its old entry becomes a gap of 4 at offset 0 and the new one
    // goes to the end at 17, which moves the ID to the back of the table.
    EXPECT_EQ(ids(store), (std::vector<int32_t>{0, 2, 3, 4, 1}));
    EXPECT_EQ(store.fat()[4].Offset, 17);
    ASSERT_TRUE(store.deleteBlob(4)); // a gap of 5 at 12
    // A blob of exactly 4 takes the first gap of that size.
    ASSERT_EQ(store.writeBlob(0, 0, 0, "EEEE"), 5);
    EXPECT_EQ(store.fat()[0].ID, 5);
    EXPECT_EQ(store.fat()[0].Offset, 0);
    // A smaller one splits the last larger gap.
    ASSERT_TRUE(store.writeBlob(6, 0, 0, "FF"));
    ASSERT_EQ(ids(store), (std::vector<int32_t>{5, 2, 3, 6, 0, 1}));
    // The gap of 5 at offset 12 is cut in two: 2 bytes at 12 for the blob, and a new free entry of
    // 3 at 14.
    EXPECT_EQ(store.fat()[3].Offset, 12);
    EXPECT_EQ(store.fat()[4].Offset, 14);
    EXPECT_EQ(store.fat()[4].Size, 3);
    // Nothing fits: appended after the last entry.
    ASSERT_TRUE(store.writeBlob(7, 0, 0, "GGGGGGGGGG"));
    // The last entry starts at 17 and is 7 bytes long, so the next free offset is 24. The gap of 3
    // is too small for 10 bytes.
    EXPECT_EQ(store.fat().back().Offset, 24);

    const std::vector<std::pair<int32_t, QByteArray>> expected{
        {5, "EEEE"}, {2, "bbbbbb"}, {3, "CC"}, {6, "FF"}, {1, "aaaaaaa"}, {7, "GGGGGGGGGG"}};
    for (const auto& [id, bytes] : expected) EXPECT_EQ(store.readBlob(id), bytes) << id;
    ASSERT_TRUE(store.close());
    // Reading everything again after a reopen shows that the table on disk matches the one in
    // memory, gaps included.
    ASSERT_TRUE(store.openFile(path()));
    for (const auto& [id, bytes] : expected) EXPECT_EQ(store.readBlob(id), bytes) << "reopened " << id;
}

TEST_F(BinDatabase, EmptyBytesDeleteAndDeleteAnswersByTheRules) {
    TBinDatabase store;
    EXPECT_FALSE(store.deleteBlob(1)) << "closed";
    EXPECT_FALSE(store.writeBlob(1, 0, 0, "x")) << "closed";
    EXPECT_FALSE(store.readBlob(1));
    ASSERT_TRUE(store.openFile(path()));
    ASSERT_TRUE(store.writeBlob(3, 0, 0, "xyz"));
    // The call still answers with the ID, so a caller sees success and not the 0 of a refused
    // write.
    EXPECT_EQ(store.writeBlob(3, 0, 0, QByteArrayView()), 3);
    EXPECT_FALSE(store.readBlob(3));
    EXPECT_EQ(ids(store), std::vector<int32_t>{0});
    EXPECT_TRUE(store.deleteBlob(0)) << "an ID below 1 does nothing";
    EXPECT_FALSE(store.deleteBlob(3)) << "no entry";
}

TEST_F(BinDatabase, RunsOfFreeEntriesAreMergedAtOpen) {
    ASSERT_TRUE(
        writeFile(path(), storeFile({{4, 0, 2}, {0, 2, 3}, {0, 5, 1}, {0, 6, 4}, {9, 10, 2}, {0, 12, 1}},
                                    "aaXXXYZZZZbbQ")));
    TBinDatabase store;
    ASSERT_TRUE(store.openFile(path()));
    // The free entries of 3, 1 and 4 bytes at offset 2 become one of 8. The free entry at the end
    // stays apart, because blob 9 lies between them.
    ASSERT_EQ(ids(store), (std::vector<int32_t>{4, 0, 9, 0}));
    EXPECT_EQ(store.fat()[1].Offset, 2);
    EXPECT_EQ(store.fat()[1].Size, 8);
    EXPECT_EQ(store.maxID(), 9);
    EXPECT_FALSE(store.isChanged()) << "merging alone writes nothing";
    // The merged run takes a blob of its size.
    ASSERT_TRUE(store.writeBlob(11, 0, 0, "12345678"));
    EXPECT_EQ(store.fat()[1].ID, 11);
    EXPECT_EQ(store.readBlob(9), QByteArray("bb"));
}

// Damaged or short files are refused, the store stays closed and the file is never written.
TEST_F(BinDatabase, DamagedFilesAreRefusedAndLeftAsTheyAre) {
    // Two kinds of damage are told apart. rDataIncomplete means that the file is shorter than its
    // header needs, as with 9 data bytes announced and 4 present. rDataError means that the
    // numbers contradict each other: an entry at 4 with size 9 in a data area of 8, a table length
    // of 19 that is no multiple of 20, or the raw lengths -20 and -4.
    const struct Case {
        const char* what;
        QByteArray bytes;
        TStandardResult result;
    } cases[] = {
        {"1 byte", QByteArray(1, '\0'), rDataIncomplete},
        {"header only", QByteArray(16, '\0'), rDataIncomplete},
        {"data area short", storeFile({{1, 0, 4}}, "abcd", -1, 9), rDataIncomplete},
        {"table longer than the file", storeFile({{1, 0, 4}}, "abcd", 400), rDataIncomplete},
        {"entry beyond the data area", storeFile({{1, 0, 4}, {2, 4, 9}}, "abcdefgh"), rDataError},
        {"negative offset", storeFile({{1, -4, 4}}, "abcd"), rDataError},
        {"negative size", storeFile({{1, 0, -1}}, "abcd"), rDataError},
        {"overlapping entries", storeFile({{1, 0, 4}, {2, 2, 4}}, "abcdefgh"), rDataError},
        {"free entry overlapping", storeFile({{1, 0, 6}, {0, 4, 2}}, "abcdefgh"), rDataError},
        {"out of data order", storeFile({{1, 4, 4}, {2, 0, 4}}, "abcdefgh"), rDataError},
        {"table length not in entries", storeFile({{1, 0, 4}}, "abcd", 19), rDataError},
        {"negative table length", QByteArray("\xEC\xFF\xFF\xFF\x04\0\0\0", 8) + QByteArray(8, '\0') + "abcd",
         rDataError},
        {"negative data length", QByteArray("\0\0\0\0\xFC\xFF\xFF\xFF", 8) + QByteArray(8, '\0') + "abcd",
         rDataError},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(writeFile(path(), c.bytes)) << c.what;
        TBinDatabase store;
        EXPECT_FALSE(store.openFile(path())) << c.what;
        EXPECT_EQ(store.lastResult(), c.result) << c.what;
        EXPECT_EQ(store.mode(), 0) << c.what;
        // After a refused open the store must take no blobs, or the following close could write an
        // almost empty image over a file that might still be rescued.
        EXPECT_FALSE(store.writeBlob(1, 0, 0, "new")) << c.what;
        // Closing a store that is not open counts as success.
        EXPECT_TRUE(store.close()) << c.what;
        EXPECT_EQ(readFile(path()), c.bytes) << c.what;
    }
    // A gap between entries is no damage; neither are bytes after the data area.
    ASSERT_TRUE(writeFile(path(), storeFile({{1, 0, 2}, {2, 5, 3}}, "ab...cde") + "tail"));
    TBinDatabase store;
    ASSERT_TRUE(store.openFile(path()));
    EXPECT_EQ(store.readBlob(2), QByteArray("cde"));
}

// Two stores on one file: the second is refused while the first holds it, also after the first
// replaced the file by a flush.
TEST_F(BinDatabase, TheFileIsExclusiveFromOpeningToClosing) {
    TBinDatabase first;
    ASSERT_TRUE(first.openFile(path()));
    TBinDatabase second;
    EXPECT_FALSE(second.openFile(path()));
    EXPECT_EQ(second.lastResult(), rCannotOpenFile);
    ASSERT_TRUE(first.writeBlob(1, 0, 0, "photo"));
    ASSERT_TRUE(first.flush());
    // The flush put another file under the name, so a lock held just on the old one would no
    // longer keep the second store out.
    EXPECT_FALSE(second.openFile(path())) << "the new file was locked before it took the name";
    platform::OsFile reader;
    EXPECT_FALSE(reader.open(path(), platform::FileAccess::Read, platform::FileShare::DenyWrite,
                             platform::FileCreate::OpenExisting));
    // Asks for the reason as well, since an open that fails because the file is missing would also
    // return false.
    EXPECT_TRUE(reader.lockRefused());
    ASSERT_TRUE(first.close());
    ASSERT_TRUE(second.openFile(path()));
    EXPECT_EQ(second.readBlob(1), QByteArray("photo"));
}

TEST_F(BinDatabase, AFailedFlushLeavesTheOldFileAndKeepsTheChanges) {
    TBinDatabase store;
    ASSERT_TRUE(store.openFile(path()));
    ASSERT_TRUE(store.writeBlob(1, 0, 0, "old"));
    ASSERT_TRUE(store.flush());
    const QByteArray saved = readFile(path());
    ASSERT_TRUE(store.writeBlob(1, 0, 0, "newer"));
    {
        // The failure lasts as long as this object lives; the inner block ends it before the next
        // step.
        ScopedFailingFileReplace failing(true);
        EXPECT_FALSE(store.flush());
    }
    EXPECT_EQ(store.lastResult(), rFileWriteErr);
    {
        // Here the data cannot be brought safely to disk, a step that must succeed before the old
        // file may be given up.
        platform::ScopedFailingDiskSync failing(true);
        EXPECT_FALSE(store.flush());
    }
    EXPECT_EQ(readFile(path()), saved);
    EXPECT_TRUE(store.isChanged());
    EXPECT_EQ(QDir(QFileInfo(path()).absolutePath()).entryList(QDir::Files), QStringList{"Persons.bdb"})
        << "no temporary file left";
    // The retry needs no second writeBlob, because the failed flushes left the change pending.
    ASSERT_TRUE(store.flush());
    ASSERT_TRUE(store.close());
    ASSERT_TRUE(store.openFile(path()));
    EXPECT_EQ(store.readBlob(1), QByteArray("newer"));
}

TEST(BlobScramble, IsItsOwnInverseAndStartsBothKeysBySeed) {
    // The length is given because the bytes contain zeros, at which a plain C string would end.
    const QByteArray plain("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00 the picture bytes ...", 34);
    for (const uint32_t seed : {0u, 1u, 19u, 140u, 4711u, 0xFFFFFFFFu}) {
        QByteArray b = plain;
        scrambleBlobBytes(b, seed);
        EXPECT_NE(b, plain) << seed;
        scrambleBlobBytes(b, seed);
        EXPECT_EQ(b, plain) << seed;
    }
    // Seeds 0 and 20 x 7 both start at the first byte of each key.
    QByteArray a = plain, b = plain, c = plain;
    // 140 is a multiple of both key lengths, so its start positions are those of seed 0. Seed 1
    // starts one byte further in each key.
    scrambleBlobBytes(a, 0);
    scrambleBlobBytes(b, kBlobKeyALength * kBlobKeyBLength);
    scrambleBlobBytes(c, 1);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);

    // A stored photo: scrambled with the person's ID, or a plain JPEG taken as it is.
    QByteArray stored = plain;
    scrambleBlobBytes(stored, 42);
    // The same call handles both forms: the person's ID undoes the scrambling, and bytes that
    // already are a JPEG come back untouched.
    EXPECT_EQ(photoBytesFromBlob(stored, 42), plain);
    EXPECT_EQ(photoBytesFromBlob(plain, 42), plain);
    // The literal is split after \x08 because the E of Exif is a hexadecimal digit and would be
    // read as part of the escape.
    const QByteArray exif("\xFF\xD8\xFF\xE1\x00\x08" "Exif\x00\x00 the picture bytes ...", 34);
    EXPECT_EQ(photoBytesFromBlob(exif, 42), exif) << "a plain JPEG of another flavour";
}

TEST(BlobScramble, KeysComeFromTheSettingsWithBuiltInDefaults) {
    const QByteArray plain("some picture");
    // Taken before any settings are applied, as the keys are global and the last check needs the
    // built-in result.
    QByteArray builtIn = plain;
    scrambleBlobBytes(builtIn, 3);

    // Two letters make one byte, A to P standing for 0 to 15 with the lower half first: A, B give
    // 0x10 and P, A give 0x0F. Q is out of range, and three letters cannot fill two bytes.
    EXPECT_EQ(blobKeyFromText(u"ABPA", 2), QByteArray("\x10\x0F", 2)) << "second letter: upper four bits";
    EXPECT_FALSE(blobKeyFromText(u"ABQA", 2));
    EXPECT_FALSE(blobKeyFromText(u"ABA", 2));

    TIniFileStore store;
    // Forty letters B make 20 bytes of 0x11, which is the value each byte is expected to be XORed
    // with below.
    ASSERT_TRUE(store.setValue(QString::fromLatin1(kBlobScrambleKeyASetting), QString(40, u'B')));
    ASSERT_TRUE(store.setValue(QString::fromLatin1(kBlobScrambleKeyBSetting), QString(14, u'A')));
    ASSERT_TRUE(applyBlobScrambleSettings(store));
    QByteArray own = plain;
    scrambleBlobBytes(own, 3);
    for (qsizetype i = 0; i < plain.size(); ++i) EXPECT_EQ(own[i], char(plain[i] ^ 0x11)) << i;

    // The first key in the store is still well formed, yet it is dropped together with the
    // malformed one. This also leaves the built-in keys in force for tests that run later.
    ASSERT_TRUE(store.setValue(QString::fromLatin1(kBlobScrambleKeyBSetting), QStringLiteral("ZZ")));
    EXPECT_FALSE(applyBlobScrambleSettings(store));
    QByteArray back = plain;
    scrambleBlobBytes(back, 3);
    EXPECT_EQ(back, builtIn) << "a malformed value takes both defaults";
}

} // namespace
} // namespace clavora::test
