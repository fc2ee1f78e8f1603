/*
 * Tests loading text files into string lists, saving lists back to disk, and the list classes
 * themselves. Most tests write exact bytes into a temporary folder, call a load or save function,
 * and compare the lines, the code page tag or the resulting bytes. Failures are checked twice, by
 * the returned result and by the entry left in the global status list, which the fixture resets
 * around each test. The save tests also provoke failing writes, syncs and renames, and run a
 * second process against the same file, to show that the target stays complete.
 */
#include "foundation/SLUnit.h"
#include "foundation/BasicsUnit.h"
#include "foundation/OwnedObjectUnit.h"
#include "platform/Clock.h"
#include "platform/MessagePump.h"
#include "platform/OsFile.h"
#include "platform/Presenter.h"
#include "support/FileSizeLimit.h"
#include "support/FileFolderFixture.h"
#include "support/TestSupport.h"
#include "support/SecondProcess.h"
#include "support/doubles/RecordingPresenter.h"
#include "helpers/SaveRace.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace clavora;
using namespace clavora::platform;
using clavora::test::readAll;
using clavora::test::writeAll;

namespace {

class SLUnitTest : public test::FileFolderFixture {
protected:
    // The status list is global to the process, so it is emptied first; otherwise lastStatus()
    // could return an entry left by an earlier test.
    void SetUp() override {
        resetGlobalStatusList();
        FileFolderFixture::SetUp();
    }
    void TearDown() override {
        resetGlobalStatusList();
        FileFolderFixture::TearDown();
    }

    // Writes the bytes and loads them as ANSI.
    TStandardResult load(const QByteArray& bytes, TQStringList& list, bool detectBOM = false,
                         uint16_t cp = 0) {
        // The same file is overwritten on each call, and the list is cleared on loading, so a test
        // may call load() repeatedly with one list.
        writeAll(path(QStringLiteral("in.txt")), bytes);
        return loadFileToStringlist(path(QStringLiteral("in.txt")), &list, true, detectBOM, cp);
    }
    // Copies the lines out so that a whole list can be compared in one expectation.
    static QList<QByteArray> lines(const TStringList& list) {
        QList<QByteArray> out;
        for (int i = 0; i < list.count(); ++i) out << list.get(i);
        return out;
    }
    // Tests check the pointer against null before first reading through it, since a list without
    // entries has no last one.
    const TStatusEntry* lastStatus() const { return globalStatusList()->lastEntry(); }
    // Hidden entries are included so that a leftover temporary file shows up even under a dot
    // name. Sorting by name lets the result be compared with a fixed list.
    QStringList folderEntries() const {
        return QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
};

// An object without content: the list tests compare its address only.
class Tag : public TObject {};

} // namespace

// The reader splits at CR and drops a single LF directly behind it. So "a\r\r\nb" gives "a", "",
// "b": the first CR ends "a", the second ends an empty line, and its LF is skipped. A line end
// closing the file does not open another, empty line.
TEST_F(SLUnitTest, CarriageReturnEndsALineAndOneLineFeedAfterItIsSkipped) {
    struct Case {
        QByteArray bytes;
        QList<QByteArray> lines;
    };
    const Case cases[] = {
        {"a\r\nb", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"a\nb", {"a\nb"}}, // a bare LF is data
        {"a\r\n", {"a"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"a\r\n\nb", {"a", "\nb"}}, // only one LF is skipped
        {"\r\n", {""}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
    };
    // The bytes are printed as hex on failure, because CR and LF would be unreadable in the
    // message.
    for (const Case& c : cases) {
        TQStringList list;
        EXPECT_EQ(load(c.bytes, list), rOk) << c.bytes.toHex().constData();
        EXPECT_EQ(lines(list), c.lines) << c.bytes.toHex().constData();
        if (list.count() > 0) {
            EXPECT_EQ(list.codePage(0), kCpAnsi);
        }
    }
}

TEST_F(SLUnitTest, LineEndsAcrossTheBlockEdge) {
    const qsizetype B = kSLReadBlock;
    // One byte short of a block, so that a CR appended to it is the last byte of the first block
    // and whatever follows opens the second. The reader must remember across the two reads that a
    // LF is still to be skipped.
    const QByteArray x(B - 1, 'x');
    struct Case {
        const char* what;
        QByteArray bytes;
        QList<QByteArray> lines;
    };
    const Case cases[] = {
        {"CR last byte of a block, LF first of the next", x + "\r\ny", {x, "y"}},
        {"CR last byte of a block, data next", x + "\rz\r\n", {x, "z"}},
        {"CR last byte of the file's first block, LF ends the file", x + "\r\n", {x}},
        {"LF first byte of a block without CR before",
         QByteArray(B, 'x') + "\ny",
         {QByteArray(B, 'x') + "\ny"}},
        {"CR first byte of the next block", QByteArray(B, 'x') + "\r\ny", {QByteArray(B, 'x'), "y"}},
        {"line over three blocks",
         "a\r\n" + QByteArray(2 * B + 100, 'l') + "\r\nend",
         {"a", QByteArray(2 * B + 100, 'l'), "end"}},
        {"CR CR at the edge", x + "\r\r\nb", {x, "", "b"}},
        {"CR last byte of a file of exactly one block", x + "\r", {x}},
        {"CR LF closing a file of exactly two blocks",
         QByteArray(2 * B - 2, 'x') + "\r\n",
         {QByteArray(2 * B - 2, 'x')}},
    };
    for (const Case& c : cases) {
        TQStringList list;
        EXPECT_EQ(load(c.bytes, list), rOk) << c.what;
        // The count is asserted first, and the lines are compared inside EXPECT_TRUE, so a failure
        // does not print lines that are blocks long.
        ASSERT_EQ(list.count(), c.lines.size()) << c.what;
        EXPECT_TRUE(lines(list) == c.lines) << c.what;
    }
}

// A zero byte is not an error that stops the load: the lines arrive complete, and the result code
// merely tells the caller that zeros were met.
TEST_F(SLUnitTest, ZeroBytesAreLoadedAndReported) {
    TQStringList list;
    // The length 9 is passed explicitly, because the text would otherwise end at the zero byte.
    EXPECT_EQ(load(QByteArray("a\r\nb\0c\r\nd", 9), list), rDataContainsZeros);
    EXPECT_EQ(lines(list), (QList<QByteArray>{"a", QByteArray("b\0c", 3), "d"}));

    // Also when the zero stands in a later block.
    QByteArray big = QByteArray(kSLReadBlock + 10, 'q');
    // With the seven bytes of "first\r\n" in front, the zero lies at file offset kSLReadBlock +
    // 12, past the first block. The result must therefore be gathered over all blocks, not taken
    // from the first.
    big[static_cast<qsizetype>(kSLReadBlock + 5)] = '\0';
    EXPECT_EQ(load("first\r\n" + big, list), rDataContainsZeros);
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.get(1).size(), big.size());
}

TEST_F(SLUnitTest, AShortReadKeepsTheLinesReadSoFar) {
    QByteArray bytes;
    while (bytes.size() < kSLReadBlock) bytes += "line\r\n";
    // The cut may leave a piece of a line at the end. The integer division by 6, the length of
    // "line\r\n", expects whole lines only, so such a piece must not appear in the list.
    bytes.truncate(kSLReadBlock);
    writeAll(path(QStringLiteral("f")), bytes);
    OsFile h;
    ASSERT_TRUE(
        h.open(path(QStringLiteral("f")), FileAccess::Read, FileShare::DenyWrite, FileCreate::OpenExisting));
    TQStringList list;
    // The size passed in is 100 bytes more than the file holds. The first block is read in full,
    // the next read returns 0 bytes, and the load ends with an error while the list keeps its
    // lines.
    EXPECT_EQ(loadAnsiFileToStringlist(h, kSLReadBlock + 100, &list, 0), rFileReadErr);
    EXPECT_EQ(list.count(), kSLReadBlock / 6);
    ASSERT_NE(lastStatus(), nullptr);
    EXPECT_EQ(lastStatus()->Code, rFileReadErr);
    EXPECT_EQ(lastStatus()->Level, 4);
    EXPECT_EQ(lastStatus()->Where, QByteArray("SLUnit.loadAnsiFileToStringlist()"));
    EXPECT_EQ(lastStatus()->Detail.bytes, QByteArray("FileRead() bytes read = 0"));

    OsFile closed;
    // An unopened file and a null list are both refused as parameter errors, while a size of 0 is
    // a valid request that reads nothing.
    EXPECT_EQ(loadAnsiFileToStringlist(closed, 10, &list, 0), rParametersErr);
    EXPECT_EQ(loadAnsiFileToStringlist(h, 10, nullptr, 0), rParametersErr);
    EXPECT_EQ(loadAnsiFileToStringlist(h, 0, &list, 0), rOk);
}

// The third argument decides about old lines. With false the file's lines are put before them, so
// "old" moves to the end; with true they are removed, even when the file is empty and brings
// nothing new.
TEST_F(SLUnitTest, LoadedLinesGoAheadOfOldOnesUnlessCleared) {
    writeAll(path(QStringLiteral("f")), "a\r\nb");
    writeAll(path(QStringLiteral("empty")), QByteArray());
    TQStringList list;
    list.add("old");
    EXPECT_EQ(loadFileToStringlist(path(QStringLiteral("f")), &list, false, false, 0), rOk);
    EXPECT_EQ(lines(list), (QList<QByteArray>{"a", "b", "old"}));
    EXPECT_EQ(loadFileToStringlist(path(QStringLiteral("empty")), &list, false, false, 0), rOk);
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(loadFileToStringlist(path(QStringLiteral("empty")), &list, true, false, 0), rOk);
    EXPECT_EQ(list.count(), 0);

    // A sorted list takes the file's order as it stands.
    TQStringList sorted;
    // Loading bypasses sorted insertion: "z", "a", "z" is neither reordered nor stripped of its
    // duplicate, whereas addStrings() on a sorted list does both.
    sorted.setSorted(true);
    writeAll(path(QStringLiteral("g")), "z\r\na\r\nz");
    EXPECT_EQ(loadFileToStringlist(path(QStringLiteral("g")), &sorted, true, false, 0), rOk);
    EXPECT_EQ(lines(sorted), (QList<QByteArray>{"z", "a", "z"}));
}

// The reader is chosen from the mark if detection is on, and otherwise from the code page
// argument. A detected mark is removed from the first line; with detection off its bytes stay
// there as data.
TEST_F(SLUnitTest, ByteOrderMarksSelectTheReader) {
    struct Case {
        const char* what;
        QByteArray bytes;
        bool detect;
        // 0 leaves the lines tagged kCpAnsi when there is no mark. 1200 selects the UTF-16 reader,
        // and 1250 is passed through as the tag.
        uint16_t cp;
        TStandardResult result;
        QList<QByteArray> lines;
        // The tag describes the stored bytes, not the file: UTF-16 input is converted while
        // loading, so its lines carry kCpUtf8.
        uint16_t tag;
    };
    // Six units of two bytes: the mark, G, U+00FC, CR, LF and x. The length is given because every
    // unit of ASCII text contains a zero byte. U+00FC must come out as the two bytes C3 BC.
    const QByteArray u16("\xFF\xFE"
                         "G\0\xFC\0\r\0\n\0"
                         "x\0",
                         12);
    // In the odd-byte case the nine bytes are four whole units and a single "c", which is dropped
    // without changing the result code. In the UTF-32LE case all four mark bytes are removed,
    // leaving the four bytes of the "a" unit with their zeros.
    const Case cases[] = {
        {"UTF-8 mark", "\xEF\xBB\xBFGr\xC3\xBC\r\nx", true, 0, rOk, {"Gr\xC3\xBC", "x"}, kCpUtf8},
        {"UTF-8 mark not detected", "\xEF\xBB\xBFGr\r\nx", false, 0, rOk, {"\xEF\xBB\xBFGr", "x"}, kCpAnsi},
        {"UTF-16LE mark", u16, true, 0, rOk, {"G\xC3\xBC", "x"}, kCpUtf8},
        {"UTF-16LE without mark, code page 1200, odd byte",
         QByteArray("a\0\r\0\n\0b\0c", 9),
         false,
         1200,
         rOk,
         {"a", "b"},
         kCpUtf8},
        {"UTF-16LE mark with code page 1200", u16, true, 1200, rOk, {"G\xC3\xBC", "x"}, kCpUtf8},
        // FF FE 00 00 is UTF-32LE, not UTF-16LE: the single-byte reader gets the rest.
        {"UTF-32LE mark",
         QByteArray("\xFF\xFE\0\0a\0\0\0", 8),
         true,
         0,
         rDataContainsZeros,
         {QByteArray("a\0\0\0", 4)},
         kCpAnsi},
        {"no mark, detection on", "plain\r\n", true, 0, rOk, {"plain"}, kCpAnsi},
        {"explicit code page", "x", false, 1250, rOk, {"x"}, 1250},
    };
    for (const Case& c : cases) {
        TQStringList list;
        EXPECT_EQ(load(c.bytes, list, c.detect, c.cp), c.result) << c.what;
        EXPECT_EQ(lines(list), c.lines) << c.what;
        if (list.count() > 0) {
            EXPECT_EQ(list.codePage(0), c.tag) << c.what;
        }
    }
}

TEST_F(SLUnitTest, Utf16LinesAcrossTheBlockEdge) {
    // 31,744 units per block: a CR as the last unit of a block and its LF opening the next.
    QByteArray bytes;
    // These units take indexes 0 to 31742, which leaves index 31743, the last of the block, for
    // the CR.
    for (int i = 0; i < 31743; ++i) bytes += QByteArray("y\0", 2);
    bytes += QByteArray("\r\0\n\0z\0\0\0", 8);
    TQStringList list;
    EXPECT_EQ(load(bytes, list, false, 1200), rDataContainsZeros);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.get(0), QByteArray(31743, 'y'));
    // The U+0000 unit after z is kept as one zero byte of UTF-8, and it is also the reason for
    // rDataContainsZeros.
    EXPECT_EQ(list.get(1), QByteArray("z\0", 2));
}

TEST_F(SLUnitTest, LoadFailuresAreRecorded) {
    TQStringList list;
    // A missing file already fails at the size query, before any attempt to open it, and is
    // recorded at level 2. The held file below passes that query and fails at opening, at level 3.
    EXPECT_EQ(loadFileToStringlist(path(QStringLiteral("missing")), &list, true, false, 0), rFileNotFound);
    ASSERT_NE(lastStatus(), nullptr);
    EXPECT_EQ(lastStatus()->Level, 2);
    EXPECT_EQ(lastStatus()->Where, QByteArray("SLUnit.loadFileToStringlist()"));
    EXPECT_EQ(lastStatus()->Detail.bytes, QByteArray("getFileSize64() failed"));
    EXPECT_EQ(QString::fromUtf8(lastStatus()->FileName), path(QStringLiteral("missing")));

    // Neither a null list nor an empty file name reaches the disk; both are answered with
    // rParametersErr.
    EXPECT_EQ(loadFileToStringlist(path(QStringLiteral("x")), nullptr, true, false, 0), rParametersErr);
    EXPECT_EQ(lastStatus()->Code, rParametersErr);
    EXPECT_EQ(loadFileToStringlist(QString(), &list, true, false, 0), rParametersErr);

    // Opened without sharing: a file another program holds open for writing is refused.
    writeAll(path(QStringLiteral("held")), "a\r\n");
    // Stays open until the end of the test, so the load below runs against a file in use.
    OsFile writer;
    ASSERT_TRUE(writer.open(path(QStringLiteral("held")), FileAccess::ReadWrite, FileShare::DenyWrite,
                            FileCreate::OpenExisting));
    EXPECT_EQ(loadFileToStringlist(path(QStringLiteral("held")), &list, true, false, 0), rCannotOpenFile);
    EXPECT_EQ(lastStatus()->Level, 3);
    EXPECT_EQ(lastStatus()->Detail.bytes, QByteArray("FileOpen() failed"));
}

TEST_F(SLUnitTest, SavingWritesAnsiWithCrLf) {
    TQStringList list;
    // The literal is split before "e" because e is a hex digit and would otherwise become part of
    // the \xDF escape.
    list.add(TCodePageString(QByteArray("Gr\xFC\xDF"
                                        "e"),
                             kCpAnsi));
    list.add(TCodePageString(QStringLiteral("\u20AC 5"))); // UTF-8 tagged, fits the code page
    list.add("");
    // Each line, the last and the empty one included, is followed by CR LF. The euro sign is
    // converted from its UTF-8 line to the single byte 80.
    EXPECT_TRUE(saveToFile_asAnsi(&list, path(QStringLiteral("out.txt"))));
    EXPECT_EQ(readAll(path(QStringLiteral("out.txt"))), QByteArray("Gr\xFC\xDF"
                                                                   "e\r\n\x80 5\r\n\r\n"));
    ASSERT_NE(lastStatus(), nullptr);
    // A successful save is recorded too, at level 0, so an entry in the status list does not by
    // itself mean a failure.
    EXPECT_EQ(lastStatus()->Level, 0);
    EXPECT_EQ(lastStatus()->Code, rOk);
    EXPECT_EQ(lastStatus()->Detail.bytes, QByteArray("File saved: Ok"));

    TQStringList empty;
    writeAll(path(QStringLiteral("e.txt")), "old content");
    // An empty list is a valid save: the old content goes and a file of 0 bytes remains.
    EXPECT_TRUE(saveToFile_asAnsi(&empty, path(QStringLiteral("e.txt"))));
    EXPECT_EQ(QFileInfo(path(QStringLiteral("e.txt"))).size(), 0);

    EXPECT_FALSE(saveToFile_asAnsi(nullptr, path(QStringLiteral("n.txt"))));
    EXPECT_EQ(lastStatus()->Code, rParametersErr);
    EXPECT_FALSE(saveToFile_asAnsi(&list, path(QStringLiteral("no/folder/n.txt"))));
    EXPECT_EQ(lastStatus()->Code, rCannotCreateFile);
    EXPECT_EQ(lastStatus()->Level, 4);
}

TEST_F(SLUnitTest, ManyLinesRoundTrip) {
    TQStringList list;
    QByteArray expected;
    // The lines differ, so one that is lost, doubled or swapped where the writer or reader changes
    // buffers breaks the comparison. The file comes to 1,188,890 bytes.
    for (int i = 0; i < 100000; ++i) {
        const QByteArray line = "line " + QByteArray::number(i);
        list.add(TCodePageString(line, kCpAnsi));
        expected += line + "\r\n";
    }
    ASSERT_TRUE(saveToFile_asAnsi(&list, path(QStringLiteral("big.txt"))));
    EXPECT_EQ(readAll(path(QStringLiteral("big.txt"))), expected);
    TQStringList back;
    EXPECT_EQ(loadFileToStringlist(path(QStringLiteral("big.txt")), &back, true, true, 0), rOk);
    EXPECT_EQ(lines(back), lines(list));
}

// One line with a character outside the ANSI code page switches the whole file to UTF-8. The ANSI
// line is converted as well, since a file mixing both encodings could not be read back.
TEST_F(SLUnitTest, TextOutsideTheCodePageIsSavedAsUtf8WithMark) {
    TQStringList list;
    list.add(TCodePageString(QByteArray("Gr\xFC\xDF"
                                        "e"),
                             kCpAnsi));
    list.add(TCodePageString(QStringLiteral("Ko\u010Dka \u4E2D")));
    ASSERT_TRUE(saveToFile_asAnsi(&list, path(QStringLiteral("u.txt"))));
    const QByteArray expected =
        "\xEF\xBB\xBF" + QStringLiteral("Gr\u00FC\u00DFe\r\nKo\u010Dka \u4E2D\r\n").toUtf8();
    EXPECT_EQ(readAll(path(QStringLiteral("u.txt"))), expected);

    TQStringList back;
    EXPECT_EQ(loadFileToStringlist(path(QStringLiteral("u.txt")), &back, true, true, 0), rOk);
    ASSERT_EQ(back.count(), 2);
    // getWide() is used because the bytes of this line now differ from those put in: it was saved
    // from an ANSI line and comes back as UTF-8.
    EXPECT_EQ(back.getWide(0), QStringLiteral("Gr\u00FC\u00DFe"));
    EXPECT_EQ(back.getWide(1), QStringLiteral("Ko\u010Dka \u4E2D"));
}

// Saved as they are, such first lines would lose their opening bytes on the next load, which would
// take them for a mark. Writing UTF-8 with a real mark avoids this. Incomplete marks such as EF
// BB, or mark bytes further along the line, do not trigger it.
TEST_F(SLUnitTest, AFirstLineThatBeginsLikeAMarkIsSavedWithAMarkOfItsOwn) {
    struct Case {
        QByteArray first; // Windows-1252 bytes of the first line
        bool marked;      // saved as UTF-8 with a mark
    };
    const Case cases[] = {
        {QByteArray("\xFF\xFEZ"), true},          {QByteArray("\xFF\xFE\0\0x", 5), true},
        {QByteArray("\xFE\xFFtwo"), true},        {QByteArray("\xEF\xBB\xBFtext"), true},
        {QByteArray("\0\0\xFE\xFFtwo", 7), true}, {QByteArray("\xFF"), false},
        {QByteArray("\xEF\xBBx"), false},         {QByteArray("\0\0\xFE", 3), false},
        {QByteArray("a\xFF\xFE"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first.toHex().toStdString());
        // The decision must depend on the characters, not on how the line is stored, so both forms
        // have to give the same file. Latin-1 conversion is exact here, as the bytes used mean the
        // same in Windows-1252.
        for (const bool tagged : {false, true}) {
            TQStringList list;
            // The same characters as an ANSI line and as a UTF-8 line.
            if (tagged)
                list.add(TCodePageString(QString::fromLatin1(c.first).toUtf8(), kCpUtf8));
            else
                list.add(TCodePageString(c.first, kCpAnsi));
            // Mark bytes at the start of the second line: they must not cause a mark by
            // themselves, as the unmarked cases show.
            list.add(TCodePageString(QByteArray("\xFF\xFE"), kCpAnsi));
            const QString file = path(QStringLiteral("m.txt"));
            ASSERT_TRUE(saveToFile_asAnsi(&list, file));
            const QByteArray plain = c.first + "\r\n\xFF\xFE\r\n";
            if (c.marked)
                EXPECT_EQ(readAll(file), "\xEF\xBB\xBF" + QString::fromLatin1(plain).toUtf8());
            else
                EXPECT_EQ(readAll(file), plain);
            TQStringList back;
            const TStandardResult r = loadFileToStringlist(file, &back, true, true, 0);
            // Some first lines contain zero bytes, which are reported on loading although the text
            // is complete.
            EXPECT_TRUE(r == rOk || r == rDataContainsZeros);
            ASSERT_EQ(back.count(), 2);
            EXPECT_EQ(back.getWide(0), QString::fromLatin1(c.first));
            EXPECT_EQ(back.getWide(1), QStringLiteral("\u00FF\u00FE"));
        }
    }
}

TEST_F(SLUnitTest, AFailedWriteRemovesThePartialFile) {
    TQStringList list;
    // 5000 lines of 17 characters plus CR LF make 95,000 bytes, far beyond the limit of 8192 set
    // below.
    for (int i = 0; i < 5000; ++i) list.add("some line of text");
    bool saved;
    {
        // The limit is confined to this block, so the checks and later file writes run without it.
        test::ScopedFileSizeLimit limit(8192);
        ASSERT_TRUE(limit.ok());
        saved = saveToFile_asAnsi(&list, path(QStringLiteral("part.txt")));
    }
    EXPECT_FALSE(saved);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("part.txt"))));
    bool sawWriteErr = false;
    const TStatusMsgList* st = globalStatusList();
    // The whole list is searched, since the write error need not be the last entry. Its text must
    // give the count of bytes that did reach the file, here 8192.
    for (int i = 0; i < st->count(); ++i)
        if (st->entry(i)->Code == rFileWriteErr &&
            st->entry(i)->Detail.bytes == QByteArray("FileWrite() bytes written = 8192"))
            sawWriteErr = true;
    EXPECT_TRUE(sawWriteErr);
}

// The new content is written to a temporary file, which then takes the target's name. With the
// backup flag the previous target replaces an older .bak; without it, an existing .bak is left
// alone.
TEST_F(SLUnitTest, SaveThroughTemporaryFileLeavesBakAndRightContent) {
    const QString target = path(QStringLiteral("data.ini"));
    writeAll(target, "old\r\n");
    writeAll(target + QStringLiteral(".bak"), "older\r\n");
    TQStringList list;
    list.add("a=1");
    list.add("b=2");
    TResultRec rec;
    int64_t fileTime = 0;
    EXPECT_TRUE(saveToFile_asAnsi_detourTMP(&list, target, true, rec, &fileTime));
    EXPECT_EQ(rec.Code, rOk);
    EXPECT_EQ(readAll(target), QByteArray("a=1\r\nb=2\r\n"));
    EXPECT_EQ(readAll(target + QStringLiteral(".bak")), QByteArray("old\r\n"));
    EXPECT_EQ(folderEntries(), (QStringList{"data.ini", "data.ini.bak"})); // no temporary file left
    TFileStamp stamp;
    ASSERT_TRUE(GetFileSizeAndTime(target, stamp));
    // The time handed back must be that of the finished target, so a caller can compare it with a
    // later stamp of the file.
    EXPECT_EQ(fileTime, stamp.LastWrite);

    list.add("c=3");
    EXPECT_TRUE(saveToFile_asAnsi_detourTMP(&list, target, false, rec));
    EXPECT_EQ(readAll(target), QByteArray("a=1\r\nb=2\r\nc=3\r\n"));
    // Still the content from before the first save: the second one, without backup, did not store
    // "a=1", "b=2" here.
    EXPECT_EQ(readAll(target + QStringLiteral(".bak")), QByteArray("old\r\n"));
}

TEST_F(SLUnitTest, AFailedSaveThroughTemporaryFileLeavesTheTargetUntouched) {
    const QString target = path(QStringLiteral("data.ini"));
    writeAll(target, "old\r\n");
    TQStringList list;
    for (int i = 0; i < 5000; ++i) list.add("some line of text");
    TResultRec rec;
    bool saved;
    {
        test::ScopedFileSizeLimit limit(8192);
        ASSERT_TRUE(limit.ok());
        saved = saveToFile_asAnsi_detourTMP(&list, target, true, rec);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(rec.Code, rFileWriteErr);
    EXPECT_EQ(rec.FunctionName, QStringLiteral("SLUnit.saveToFile_asAnsi_detourTMP()"));
    // The record names the temporary file, as that is where the write failed; the target was not
    // yet touched.
    EXPECT_TRUE(rec.FileName.endsWith(QStringLiteral(".tmp")));
    EXPECT_EQ(readAll(target), QByteArray("old\r\n"));
    EXPECT_EQ(folderEntries(), QStringList{"data.ini"});

    // The rename fails: a folder stands under the backup name.
    QDir(tmp.path()).mkdir(QStringLiteral("data.ini.bak"));
    // The size limit is gone, so the writing succeeds and the save fails only when the backup name
    // has to be cleared. The finished temporary file must then be removed as well.
    EXPECT_FALSE(saveToFile_asAnsi_detourTMP(&list, target, true, rec));
    EXPECT_EQ(rec.Code, rCannotDeleteFile);
    EXPECT_EQ(readAll(target), QByteArray("old\r\n"));
    EXPECT_EQ(folderEntries(), (QStringList{"data.ini", "data.ini.bak"}));

    EXPECT_FALSE(saveToFile_asAnsi_detourTMP(nullptr, target, true, rec));
    EXPECT_EQ(rec.Code, rParametersErr);
}

// Whatever step of a save fails (a write midway, the sync of the temporary file, the rename),
// the target keeps its bytes and no temporary file is left behind; with and without backup.
TEST_F(SLUnitTest, EveryFailedStepOfASaveLeavesTheTarget) {
    enum Failure { ShortWrite, FailedSync, FailedRename };
    // Each value selects one of the three scoped failures set up in the loop; the other two stay
    // inactive for that pass.
    const struct {
        const char* what;
        Failure failure;
        TStandardResult code;
    } cases[] = {
        {"write midway", ShortWrite, rFileWriteErr},
        {"sync", FailedSync, rFileWriteErr},
        {"rename", FailedRename, rCannotRenameFile},
    };
    const QString target = path(QStringLiteral("data.ini"));
    const QByteArray old = QByteArray("old=1\r\n").repeated(100);
    TQStringList list;
    for (int i = 0; i < 5000; ++i) list.add("some line of text");
    for (const auto& c : cases) {
        for (const bool keepBak : {false, true}) {
            // The target is written afresh for each pass, so damage done by one failed case cannot
            // carry over into the next.
            ASSERT_TRUE(writeAll(target, old));
            TResultRec rec;
            bool saved = true;
            {
                // RLIM_INFINITY lifts the limit for the cases that must get past the writing and
                // fail at a later step.
                test::ScopedFileSizeLimit limit(c.failure == ShortWrite ? 8192 : RLIM_INFINITY);
                ASSERT_TRUE(limit.ok());
                ScopedFailingDiskSync sync(c.failure == FailedSync);
                ScopedFailingFileReplace rename(c.failure == FailedRename);
                saved = saveToFile_asAnsi_detourTMP(&list, target, keepBak, rec);
            }
            EXPECT_FALSE(saved) << c.what << keepBak;
            EXPECT_EQ(rec.Code, c.code) << c.what << keepBak;
            EXPECT_EQ(readAll(target), old) << c.what << keepBak;
            QStringList left = folderEntries();
            // A backup may already exist when a later step fails. It is taken out of the
            // comparison, which is about temporary files.
            left.removeAll(QStringLiteral("data.ini.bak"));
            EXPECT_EQ(left, QStringList{"data.ini"}) << c.what << keepBak;
        }
    }
    // And once nothing fails, the save goes through.
    TResultRec rec;
    // The target still holds the old bytes from the last failed pass, so these are what must turn
    // up in the backup.
    EXPECT_TRUE(saveToFile_asAnsi_detourTMP(&list, target, true, rec));
    EXPECT_EQ(readAll(target + QStringLiteral(".bak")), old);
}

// Another process reads or saves the same file while this one saves or reads: every read
// finds one complete version, never a missing or partial file.
TEST_F(SLUnitTest, ReadersNeverSeeAMissingOrPartialFileWhileSavesRun) {
    const struct {
        const char* what;
        const char* helperMode;
        bool hereSaves;
    } cases[] = {
        {"this process saves, the other reads", "read", true},
        {"the other saves, this one reads", "save", false},
        {"both save, this one reads too", "save", true},
    };
    // Number of saves made by each process that saves; the helper gets it as an argument.
    constexpr int kSaves = 200;
    for (const auto& c : cases) {
        const QString file = path(QStringLiteral("shared.ini"));
        const QString done = file + QStringLiteral(".done");
        // A done file left by the previous case would look like the end of the other process's
        // saves and stop the loop too early.
        QFile::remove(done);
        // A complete version must exist before the other process starts, or its first read could
        // find no file.
        ASSERT_TRUE(test::saveRaceSave(file, "first")) << c.what;
        const bool helperSaves = QByteArray(c.helperMode) == "save";
        test::SecondProcess other(QStringLiteral("file_save_helper"),
                                  {QString::fromLatin1(c.helperMode), file, QString::number(kSaves)});
        ASSERT_TRUE(other.started()) << c.what;
        // The helper reports "ready" and waits for "go", so that its start-up time does not use up
        // the overlap the test needs.
        ASSERT_EQ(other.line(), QByteArray("ready")) << c.what;
        other.send("go");
        QByteArray bad;
        int saves = 0;
        long reads = 0;
        QElapsedTimer bound; // only a guard against a hang, never a wait
        bound.start();
        while (bad.isEmpty() && bound.elapsed() < 60000) {
            if (c.hereSaves && saves < kSaves) {
                if (!test::saveRaceSave(file, "main" + QByteArray::number(saves))) bad = "save failed";
                ++saves;
            }
            // Looked up before the read below. Once the file is seen, one more read still follows,
            // so the last version saved by the other process is checked too.
            const bool otherDone = !helperSaves || QFile::exists(done);
            if (helperSaves) {
                bad = test::saveRaceCheck(file);
                ++reads;
            }
            // Here the helper only reads and cannot tell when the saves are over; the done file
            // tells it.
            if (c.hereSaves && saves == kSaves && !helperSaves) {
                writeAll(done, QByteArray());
                break;
            }
            // Where the helper saves, the loop ends only when both sides are through: the other
            // has left its done file, and this process, if it saves at all, has made all its
            // saves.
            if (otherDone && (!c.hereSaves || saves == kSaves)) break;
        }
        EXPECT_EQ(bad, QByteArray()) << c.what << " after " << reads << " reads";
        // The helper's closing line carries its own verdict on the reads or saves it made; the
        // exit code is checked separately.
        const QByteArray otherEnd = other.line();
        EXPECT_TRUE(otherEnd.startsWith("ok ")) << c.what << ": " << otherEnd.constData();
        EXPECT_EQ(other.finish(), 0) << c.what;
        EXPECT_EQ(test::saveRaceCheck(file), QByteArray()) << c.what;
    }
    QStringList left = folderEntries();
    left.removeAll(QStringLiteral("shared.ini"));
    left.removeAll(QStringLiteral("shared.ini.done"));
    EXPECT_EQ(left, QStringList()); // no temporary file of either process is left
}

// Names are compared without regard to case and must match in full, so "alp" does not find
// "Alpha". The value begins after the first "=", which gives "two=2" for "beta=two=2".
TEST_F(SLUnitTest, ValueAccess) {
    TQStringList list;
    list.add("Alpha=1");
    list.add("beta=two=2");
    list.add("x=chr");
    // Names of 30 characters are the longest accepted. One of 31 shows a message and gives an
    // empty value.
    const QByteArray name30(30, 'n'), name31(31, 'n');
    list.add(name30 + "=long");

    EXPECT_EQ(list.getValue("ALPHA"), QByteArray("1"));
    EXPECT_EQ(list.getValue("Beta"), QByteArray("two=2"));
    EXPECT_EQ(list.getValue("alp"), QByteArray());
    EXPECT_EQ(list.getValue(""), QByteArray());
    EXPECT_EQ(list.getValue(name30), QByteArray("long"));
    RecordingPresenter presenter;
    {
        // Catches the message in a recorder instead of showing it, and only for this one call.
        ScopedPresenter usePresenter(presenter);
        EXPECT_EQ(list.getValue(name31), QByteArray());
    }
    EXPECT_EQ(presenter.shown, QStringList{QStringLiteral("Name too long: ") + QString::fromLatin1(name31)});
    EXPECT_EQ(list.getValue_char('X'), QByteArray("chr"));
    EXPECT_EQ(list.getValue_char('q'), QByteArray());
    EXPECT_EQ(TQStringList::getValue(nullptr, "a"), QByteArray());
    EXPECT_EQ(TQStringList::getCount_safe(nullptr), 0);
    EXPECT_EQ(TQStringList::getCount_safe(&list), 4);

    int changes = 0;
    list.onChange = [&] { ++changes; };
    // Setting the value already present returns false, fires no onChange and keeps the line's
    // spelling "Alpha". A real change below rewrites the whole line, name included, as "alpha=9".
    EXPECT_FALSE(list.setValueX("ALPHA", "1")); // unchanged
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(list.get(0), QByteArray("Alpha=1"));
    EXPECT_TRUE(list.setValueX("alpha", "9"));
    EXPECT_EQ(list.get(0), QByteArray("alpha=9"));
    // An empty value keeps the line as "alpha=", but for a name not in the list nothing is added
    // and the answer is false.
    EXPECT_TRUE(list.setValueX("alpha", ""));
    EXPECT_EQ(list.get(0), QByteArray("alpha="));
    EXPECT_FALSE(list.setValueX("gamma", ""));
    EXPECT_TRUE(list.setValueX("gamma", "3"));
    EXPECT_EQ(list.get(list.count() - 1), QByteArray("gamma=3"));
    EXPECT_FALSE(TQStringList::setValueX(nullptr, "a", "b"));
    EXPECT_FALSE(list.setValueX("", "b"));

    EXPECT_TRUE(list.deleteValue("GAMMA"));
    EXPECT_FALSE(list.deleteValue("gamma"));
    EXPECT_FALSE(TQStringList::deleteValue(nullptr, "alpha"));
    // Adding and deleting "gamma" cancel out, and "alpha=" still counts as a line, so the four
    // original lines remain.
    EXPECT_EQ(list.count(), 4);
}

TEST_F(SLUnitTest, AddStringsRaisesCapacityOnceAndKeepsObjects) {
    // Declared before the lists, so the objects outlive the pointers stored in them.
    Tag t1, t2;
    TQStringList src;
    src.addObject("b", &t1);
    src.addObject("a", &t2);
    src.add("b");

    TQStringList plain;
    plain.add("z");
    int changes = 0;
    plain.onChange = [&] { ++changes; };
    plain.addStrings(src);
    EXPECT_EQ(lines(plain), (QList<QByteArray>{"z", "b", "a", "b"}));
    // One old line plus three new ones: the room is reserved exactly once, not in growth steps. In
    // the same way onChange fires once for the whole call, not once per line.
    EXPECT_EQ(plain.capacity(), 4);
    EXPECT_EQ(plain.getObject(1), &t1);
    EXPECT_EQ(changes, 1);

    TQStringList sorted;
    sorted.setSorted(true);
    TQStringList::addStrings(&sorted, &src);
    EXPECT_EQ(lines(sorted), (QList<QByteArray>{"a", "b"})); // duplicates ignored
    // The object moves with its text: "a" was second in the source and is first after sorting.
    EXPECT_EQ(sorted.getObject(0), &t2);

    // The source grows while it is being read, so the count must be fixed beforehand: 4 lines
    // become 8, and the loop does not chase its own additions.
    plain.addStrings(plain); // itself: each line once more
    EXPECT_EQ(plain.count(), 8);
}

// Needs no files or status list and therefore uses no fixture. The order ignores case at first,
// which puts "Alpha" before "bravo".
TEST(TStringListBasics, SortedListsFindAndKeepOrder) {
    TStringList list;
    list.setSorted(true);
    for (const char* s : {"delta", "Alpha", "charlie", "bravo"}) list.add(s);
    EXPECT_EQ(list.text(), QByteArray("Alpha\r\nbravo\r\ncharlie\r\ndelta\r\n"));
    EXPECT_EQ(list.indexOf("ALPHA"), 0);
    EXPECT_EQ(list.indexOf("echo"), -1);
    int i = -1;
    // When nothing matches, find() still sets the index to the place where the text would be
    // inserted: 2, before "charlie".
    EXPECT_FALSE(list.find("c", i));
    EXPECT_EQ(i, 2);
    list.setCaseSensitive(true);
    EXPECT_EQ(list.indexOf("ALPHA"), -1);
    // With dupAccept the second "bravo" is kept, which makes five lines.
    list.setDuplicates(dupAccept);
    list.add("bravo");
    EXPECT_EQ(list.count(), 5);

    TStringList u;
    // Unlike the file reader, setText() also ends a line at a bare LF, so CR LF, LF and CR each
    // separate here and four lines result.
    u.setText("a\r\nb\nc\rd\r\n");
    EXPECT_EQ(u.count(), 4);
    // The target index counts after removal: "a" is taken out and put back at index 3, the end.
    u.move(0, 3);
    EXPECT_EQ(u.text(), QByteArray("b\r\nc\r\nd\r\na\r\n"));
    u.insert(9, "x"); // out of range: ignored
    EXPECT_EQ(u.count(), 4);
    EXPECT_EQ(u.get(-1), QByteArray());
    u.setValues("k", "v");
    EXPECT_EQ(u.values("K"), QByteArray("v"));
    // An empty value deletes the line here, whereas setValueX() would keep "k=".
    u.setValues("k", "");
    EXPECT_EQ(u.indexOfName("k"), -1);
}
