#include "foundation/LogFilesUnit.h"

#include "foundation/CryUnit.h"
#include "foundation/OwnedObjectUnit.h"
#include "platform/Clock.h"
#include "platform/FileStamp.h"
#include "platform/OsFile.h"
#include "platform/Presenter.h"
#include "support/FileSizeLimit.h"
#include "support/TestSupport.h"
#include "support/doubles/ManualClock.h"
#include "support/doubles/RecordingPresenter.h"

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

const QByteArray kHead("\x01\r\n", 3);

// A lock that can be refused and counts its use.
class ScriptedLock final : public TLogFileLock {
public:
    bool acquire(int32_t& ticket) override {
        ++acquired;
        ticket = acquired;
        if (refuse) return false;
        ++held;
        return true;
    }
    void release(int32_t) override { --held; }
    bool refuse = false;
    int acquired = 0;
    int held = 0;
};

// Something the user attaches to a log file; tells when it is freed.
class Attached final : public TObject {
public:
    explicit Attached(bool& freed) : m_freed(freed) {}
    ~Attached() override { m_freed = true; }

private:
    bool& m_freed;
};

// Lines of a list as plain byte texts.
QList<QByteArray> linesOf(TStringList* list) {
    QList<QByteArray> out;
    if (list)
        for (int i = 0; i < list->count(); ++i) out << list->get(i);
    return out;
}

class LogFiles : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        resetLogFilesUnit();
    }
    void TearDown() override { resetLogFilesUnit(); }

    // A list on the temporary folder as the journal keeps it: one file per year.
    void place(TLogFilesList& list, bool yearSubfolder = false) const {
        list.setLocation(tmp.path() + "/logs", "J", ".alg", yearSubfolder);
    }
    QString path(const char* name) const { return tmp.path() + "/logs/J" + name + ".alg"; }
    // What a second workstation sees: a fresh list on the same folder.
    QList<QByteArray> linesOnDisk(const char* name) const {
        TLogFilesList other;
        place(other);
        return linesOf(other.getLines(name));
    }
    static bool appendRaw(const QString& file, const QByteArray& bytes) {
        QFile f(file);
        return f.open(QIODevice::Append) && f.write(bytes) == bytes.size();
    }

    QTemporaryDir tmp;
    ManualClock clock{QDateTime(QDate(2026, 3, 14), QTime(10, 0))};
    ScopedClock useClock{clock};
    RecordingPresenter presenter;
    ScopedPresenter usePresenter{presenter};
};

TEST_F(LogFiles, FileNamesOfTheList) {
    TLogFilesList list;
    list.setLocation("/data/TimeTravel", "", ".tbl", true);
    EXPECT_EQ(list.makeFileName("2024-03"), QString("/data/TimeTravel/2024/2024-03.tbl"));
    list.setLocation("/data/Log/", "Hist", ".alg", false);
    EXPECT_EQ(list.makeFileName("2024"), QString("/data/Log/Hist2024.alg"));
    EXPECT_EQ(list.makeFileName(""), QString());
    EXPECT_EQ(list.findOrCreateLogFile("", true), nullptr);
    list.setLocation("/data/Log/", "Hist", "", false);
    EXPECT_EQ(list.makeFileName("2024"), QString());
    list.setLocation("", "Hist", ".alg", false);
    EXPECT_EQ(list.makeFileName("2024"), QString());
}

// The first line creates folder and file with the head 01 0D 0A; plain lines keep ASCII, TAB
// and byte 30 and write every other character as a decimal reference.
TEST_F(LogFiles, NewFileHeadAndPlainLines) {
    TLogFilesList list;
    place(list, true);
    const QString file = tmp.path() + "/logs/2024/J2024.alg";
    const QString text = QString::fromUtf8("a\tb \xC4\x8D \xC3\xA4 &x") + QChar(30) + QChar(7);
    ASSERT_TRUE(list.addLine("2024", TCodePageString(text), false));
    ASSERT_TRUE(list.addLine("2024", "", false)); // an empty line changes nothing
    EXPECT_EQ(readAll(file), kHead + "a\tb &#269; &#228; &x\x1E&#7;\r\n");

    // Another workstation reads the line back; c with caron is not in the code page, so the
    // line is held as UTF-8 and nothing is lost.
    TLogFilesList other;
    place(other, true);
    TStringList* read = other.getLines("2024");
    const QList<QByteArray> lines = linesOf(read);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QByteArray("\x01"));
    EXPECT_EQ(read->getWide(1), text.left(text.size() - 1) + QChar(7));
    // The writer's own list holds the same text.
    EXPECT_EQ(linesOf(list.getLines("2024")), lines);

    // A rewrite keeps the characters outside Windows-1252.
    TLogFile* f = other.findOrCreateLogFile("2024", false);
    ASSERT_TRUE(f->rewriteFile(false));
    EXPECT_EQ(readAll(file), "&#1;\r\na\tb &#269; &#228; &x\x1E&#7;\r\n");
    TStringList* plain = other.getLines("2024");
    ASSERT_TRUE(f->rewriteFile(true));
    TLogFilesList third;
    place(third, true);
    EXPECT_EQ(third.getLines("2024")->getWide(1), plain->getWide(1));
    // Text that looks like a character reference reads back as it was written.
    ASSERT_TRUE(list.addLine("2024", TCodePageString(QString("x &#65; &#38; &y")), false));
    TLogFilesList fourth;
    place(fourth, true);
    EXPECT_EQ(fourth.getLines("2024")->get(2), QByteArray("x &#65; &#38; &y"));
    ASSERT_TRUE(fourth.findOrCreateLogFile("2024", false)->rewriteFile(true));
    TLogFilesList fifth;
    place(fifth, true);
    EXPECT_EQ(fifth.getLines("2024")->get(2), QByteArray("x &#65; &#38; &y"));
    // A line that the code page holds stays Windows-1252.
    ASSERT_TRUE(list.addLine("2024", TCodePageString(QString::fromUtf8("\xC3\xA4")), false));
    EXPECT_EQ(list.getLines("2024")->get(3), QByteArray("\xE4"));
}

// A line break inside a plain line is written as a reference: the file keeps one line per
// entry, so the positions of the lines after it stay, and the line reads back whole.
TEST_F(LogFiles, PlainLinesKeepTheirLineBreaks) {
    const struct {
        QString text;
        QByteArray stored;
    } cases[] = {
        {"a\rb", "a&#13;b"},
        {"a\nb", "a&#10;b"},
        {"a\r\nb\r\n", "a&#13;&#10;b&#13;&#10;"},
        {"\r\n", "&#13;&#10;"},
        {"tab\tstays, &#13; as text", "tab\tstays, &#38;#13; as text"},
        // Byte 30 at the start marks a line of references: as text it is written as one.
        {"\x1e&", "&#30;&"},
        {"\x1etext", "&#30;text"},
        {"\x1e", "&#30;"},
        {"a\x1e&b", "a\x1e&b"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        const QByteArray name = QByteArray::number(2000 + n++);
        TLogFilesList list;
        place(list);
        ASSERT_TRUE(list.addLine(name, "before", false));
        ASSERT_TRUE(list.addLine(name, TCodePageString(c.text), false));
        ASSERT_TRUE(list.addLine(name, "after", false));
        EXPECT_EQ(readAll(path(name.constData())), kHead + "before\r\n" + c.stored + "\r\nafter\r\n");

        const QList<QByteArray> expected{"\x01", "before", c.text.toLatin1(), "after"};
        EXPECT_EQ(linesOnDisk(name.constData()), expected) << "the line at index 3 is still \"after\"";
        EXPECT_EQ(linesOf(list.getLines(name)), expected);
        // A rewrite of the whole file keeps them so.
        TLogFilesList other;
        place(other);
        other.getLines(name);
        ASSERT_TRUE(other.findOrCreateLogFile(name, false)->rewriteFile(false));
        EXPECT_EQ(linesOnDisk(name.constData()), expected);
        for (const bool encipher : {false, true}) {
            QByteArray stored;
            ASSERT_TRUE(encodeLogLine(c.text, encipher, stored));
            EXPECT_EQ(decodeLogLine(stored), c.text.toLatin1()) << "enciphered: " << encipher;
        }
    }
}

// A zero byte spoils no more than its line: the file is read, reported once and still written.
TEST_F(LogFiles, AZeroByteLeavesTheFileWritable) {
    QDir().mkpath(tmp.path() + "/logs");
    ASSERT_TRUE(writeAll(path("2024"), kHead + "one\r\nt" + QByteArray(1, '\0') + "o\r\nthree\r\n"));
    TLogFilesList list;
    place(list);
    const QList<QByteArray> lines = linesOf(list.getLines("2024"));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[1], "one");
    EXPECT_EQ(lines[3], "three");
    ASSERT_EQ(presenter.shown.size(), 1);
    EXPECT_TRUE(presenter.shown[0].startsWith("23\r#221b\r")) << presenter.shown[0].toStdString();

    ASSERT_TRUE(list.addLine("2024", "four", false));
    EXPECT_FALSE(list.findOrCreateLogFile("2024", false)->failed());
    EXPECT_TRUE(readAll(path("2024")).endsWith("three\r\nfour\r\n"));
    // Another reader of the same file in this run: not reported again.
    EXPECT_EQ(linesOnDisk("2024").size(), 5);
    EXPECT_EQ(presenter.shown.size(), 1);
}

// A workstation stopped while it appended leaves a last line without its line end. The next
// append ends that line first: it stays one damaged line of its own, every new line is whole,
// and a workstation that read the torn line before sees the same lines as a fresh reader. The
// repair is reported once, and it stays when the lines behind it cannot be written.
TEST_F(LogFiles, ATornLastLineIsEndedBeforeTheNextAppend) {
    const auto tornReports = [] {
        int n = 0;
        for (int i = 0; i < globalStatusList()->count(); ++i)
            n += globalStatusList()->entry(i)->Where == "TLogFile.append()" ? 1 : 0;
        return n;
    };
    for (const QByteArray& torn : {QByteArray("z=3F2A"), QByteArray("half\r")}) {
        SCOPED_TRACE(torn.constData());
        const int reported = tornReports();
        QDir().mkpath(tmp.path() + "/logs");
        ASSERT_TRUE(writeAll(path("2024"), kHead + "one\r\n" + torn));
        TLogFilesList before; // read the file while its last line was torn
        place(before);
        ASSERT_EQ(linesOf(before.getLines("2024")).size(), 3);

        TLogFilesList writer;
        place(writer);
        {
            // The lines cannot be written: they stay pending, the torn line is ended all the same.
            const test::ScopedFileSizeLimit limit(static_cast<rlim_t>(QFileInfo(path("2024")).size() + 4));
            ASSERT_TRUE(limit.ok());
            writer.beginHold();
            for (int i = 1; i <= 10; ++i) ASSERT_TRUE(writer.addLine("2024", "line " + QByteArray::number(i), false));
            EXPECT_FALSE(writer.flushAll(true, true));
        }
        const QByteArray ended = kHead + "one\r\n" + torn + (torn.endsWith('\r') ? "\n" : "\r\n");
        EXPECT_EQ(readAll(path("2024")), ended);
        EXPECT_EQ(tornReports() - reported, 1);
        ASSERT_TRUE(writer.flushAll(true, true));
        QByteArray lines;
        for (int i = 1; i <= 10; ++i) lines += "line " + QByteArray::number(i) + "\r\n";
        EXPECT_EQ(readAll(path("2024")), ended + lines);
        EXPECT_EQ(tornReports() - reported, 1);

        const QList<QByteArray> onDisk = linesOnDisk("2024");
        ASSERT_EQ(onDisk.size(), 13);
        EXPECT_EQ(onDisk[1], "one");
        EXPECT_EQ(onDisk[12], "line 10");
        EXPECT_EQ(linesOf(before.getLines("2024")), onDisk);
        EXPECT_EQ(linesOf(writer.getLines("2024")), onDisk);
        ASSERT_TRUE(QFile::remove(path("2024")));
    }
}

// Enciphered lines read back as their plain text; a line whose check value fails reads empty;
// text behind a "," is ignored.
TEST_F(LogFiles, EncipheredLinesAndATamperedOne) {
    TLogFilesList list;
    place(list);
    ASSERT_TRUE(list.addLine("2025", TCodePageString(QString::fromUtf8("geheim \xC3\xBC")), true));
    ASSERT_TRUE(list.addLine("2025", "zweite Zeile", true));
    const QByteArray stored = readAll(path("2025"));
    ASSERT_TRUE(stored.startsWith(kHead + "z="));
    QList<QByteArray> raw = stored.split('\n');
    ASSERT_EQ(raw.size(), 4); // head, two lines, the empty rest
    for (int i = 1; i <= 2; ++i) {
        QByteArray hex = raw[i].mid(2).chopped(1);
        EXPECT_EQ(hex, hex.toUpper());
        EXPECT_EQ(hex.size() % 2, 0);
    }
    EXPECT_EQ(linesOnDisk("2025"), (QList<QByteArray>{"\x01", "geheim \xFC", "zweite Zeile"}));

    // One hex digit changed in the first line, a comment added to the second.
    QByteArray tampered = raw[1];
    tampered[6] = tampered[6] == 'A' ? 'B' : 'A';
    writeAll(path("2025"), kHead + tampered + "\n" + raw[2].chopped(1) + ",note\r\n");
    EXPECT_EQ(linesOnDisk("2025"), (QList<QByteArray>{"\x01", "", "zweite Zeile"}));
    EXPECT_EQ(decodeLogLine("z="), QByteArray());
    EXPECT_EQ(decodeLogLine("z=,1234"), QByteArray());
    EXPECT_EQ(decodeLogLine("z=XYZ1"), QByteArray());
}

// While a hold is active, lines are written only when the buffer passes 80,000 bytes and when
// the last hold ends: 2,000 lines of 50 bytes in two writes.
TEST_F(LogFiles, HoldBuffersUntilThresholdOrLastEnd) {
    TLogFilesList list;
    place(list);
    const QByteArray line(48, 'x'); // 50 bytes with CR LF
    list.beginHold();
    list.beginHold();
    int writes = 0;
    int64_t lastSize = -1;
    for (int i = 1; i <= 2000; ++i) {
        ASSERT_TRUE(list.addLine("2024", line, false));
        const int64_t size = fileStamp(path("2024")).size;
        if (size != lastSize) {
            ++writes;
            lastSize = size;
            if (i < 1601) {
                ADD_FAILURE() << "written after line " << i;
            }
            if (i == 1601) {
                EXPECT_EQ(size, 3 + 1601 * 50);
            }
        }
    }
    EXPECT_EQ(writes, 1); // the second write comes with the end of the last hold
    list.endHold();       // one hold is still active
    EXPECT_EQ(fileStamp(path("2024")).size, 3 + 1601 * 50);
    EXPECT_EQ(list.file(0)->pendingLineCount(), 399);
    list.endHold();
    EXPECT_EQ(fileStamp(path("2024")).size, 3 + 2000 * 50);
    list.endHold(); // not below 0
    EXPECT_EQ(list.holdCount(), 0);
    EXPECT_EQ(linesOnDisk("2024").size(), 2001);

    // A forced flush writes during a hold; endHolds drops every hold.
    list.beginHold();
    list.addLine("2024", "more", false);
    EXPECT_TRUE(list.flushAll(true, false));
    EXPECT_EQ(list.holdCount(), 1);
    EXPECT_EQ(list.file(0)->pendingBytes(), 0);
    list.addLine("2024", "last", false);
    EXPECT_TRUE(list.flushAll(false, true));
    EXPECT_EQ(list.holdCount(), 0);
    EXPECT_EQ(linesOnDisk("2024").size(), 2003);
}

// Another workstation's append makes the file be read again (and frees the user's object);
// one's own append does not. A change of the time alone counts as well.
TEST_F(LogFiles, ReadAgainAfterAnOutsideChange) {
    TLogFilesList mine;
    place(mine);
    ASSERT_TRUE(mine.addLine("2024", "first", false));
    TLogFile* f = mine.findOrCreateLogFile("2024", false);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(linesOf(f->getLines()), (QList<QByteArray>{"\x01", "first"}));
    bool freed = false;
    f->setUserObject(std::make_unique<Attached>(freed));
    const int reads = f->readCount();

    ASSERT_TRUE(mine.addLine("2024", "own", false));
    EXPECT_EQ(linesOf(f->getLines()), (QList<QByteArray>{"\x01", "first", "own"}));
    EXPECT_EQ(f->readCount(), reads);
    EXPECT_FALSE(freed);

    TLogFilesList other;
    place(other);
    ASSERT_TRUE(other.addLine("2024", "theirs", false));
    EXPECT_EQ(linesOf(f->getLines()), (QList<QByteArray>{"\x01", "first", "own", "theirs"}));
    EXPECT_EQ(f->readCount(), reads + 1);
    EXPECT_TRUE(freed);
    EXPECT_EQ(f->userObject(), nullptr);

    // Same size, other content and time: read whole.
    const QByteArray bytes = readAll(path("2024"));
    QByteArray changed = bytes;
    changed.replace("own", "OWN");
    ASSERT_TRUE(writeAll(path("2024"), changed));
    ASSERT_TRUE(setModificationTimeNs(path("2024"), fileStamp(path("2024")).mtimeNs + 5000000000LL));
    EXPECT_EQ(linesOf(f->getLines()), (QList<QByteArray>{"\x01", "first", "OWN", "theirs"}));
    EXPECT_EQ(f->readCount(), reads + 2);
}

// An append to a file this object has not read reads it first: the list holds the file's lines
// in file order, and the new line after them.
TEST_F(LogFiles, AppendReadsAFileNotReadYetFirst) {
    {
        TLogFilesList other;
        place(other);
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(other.addLine("2024", "old " + QByteArray::number(i), false));
        ASSERT_TRUE(other.flushAll(true, true));
    }
    TLogFilesList mine;
    place(mine);
    mine.beginHold();
    ASSERT_TRUE(mine.addLine("2024", "new", false));
    TLogFile* f = mine.findOrCreateLogFile("2024", false);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->readCount(), 1);
    mine.endHold();
    EXPECT_EQ(linesOnDisk("2024"), (QList<QByteArray>{"\x01", "old 0", "old 1", "old 2", "new"}));
    ASSERT_TRUE(mine.addLine("2024", "pending", false));
    EXPECT_EQ(linesOf(f->getLines()), (QList<QByteArray>{"\x01", "old 0", "old 1", "old 2", "new", "pending"}));
    EXPECT_EQ(f->readCount(), 1) << "nothing changed on disk but this object's own appends";
}

// Appending after another workstation wrote takes its lines into the list first, in file order.
TEST_F(LogFiles, AppendTakesTheLinesOfOthersInFileOrder) {
    TLogFilesList a;
    TLogFilesList b;
    place(a);
    place(b);
    ASSERT_TRUE(a.addLine("2024", "a1", false));
    ASSERT_TRUE(b.addLine("2024", "b1", false));
    a.beginHold();
    ASSERT_TRUE(a.addLine("2024", "a2", false));
    ASSERT_TRUE(b.addLine("2024", "b2", false));
    a.endHold();
    const QList<QByteArray> expected{"\x01", "a1", "b1", "b2", "a2"};
    EXPECT_EQ(linesOnDisk("2024"), expected);
    TLogFile* f = a.findOrCreateLogFile("2024", false);
    EXPECT_EQ(linesOf(f->getLines()), expected);
    EXPECT_EQ(f->stamp(), fileStamp(path("2024")));
}

// Rewriting keeps the lines another workstation appended between our read and the rewrite.
TEST_F(LogFiles, RewriteKeepsLinesAppendedMeanwhile) {
    TLogFilesList mine;
    place(mine);
    for (const char* s : {"keep 1", "purge", "keep 2"}) ASSERT_TRUE(mine.addLine("2024", s, false));
    TLogFile* f = mine.findOrCreateLogFile("2024", false);
    TStringList* lines = f->getLines();
    ASSERT_EQ(lines->count(), 4);

    // Between our read and our rewrite another workstation appends.
    TLogFilesList other;
    place(other);
    ASSERT_TRUE(other.addLine("2024", "theirs", false));
    lines->deleteAt(2);
    mine.beginHold();
    ASSERT_TRUE(mine.addLine("2024", "pending", false));
    ASSERT_TRUE(f->rewriteFile(false));
    mine.endHold();

    const QList<QByteArray> expected{"\x01", "keep 1", "keep 2", "theirs", "pending"};
    EXPECT_EQ(readAll(path("2024")), "&#1;\r\nkeep 1\r\nkeep 2\r\ntheirs\r\npending\r\n");
    EXPECT_EQ(linesOnDisk("2024"), expected);
    EXPECT_EQ(linesOf(f->getLines()), expected);
    EXPECT_EQ(f->pendingBytes(), 0);

    // Enciphered: every line but the head.
    ASSERT_TRUE(f->rewriteFile(true));
    const QList<QByteArray> raw = readAll(path("2024")).split('\n');
    EXPECT_EQ(raw[0], QByteArray("&#1;\r"));
    for (int i = 1; i < 5; ++i) EXPECT_TRUE(raw[i].startsWith("z=")) << i;
    EXPECT_EQ(linesOnDisk("2024"), expected);
    EXPECT_FALSE(QFile::exists(path("2024") + ".new"));
}

// The new file is on the disk before it takes the old one's name: a rewrite whose data cannot
// be synced leaves the old file and no temporary file.
TEST_F(LogFiles, RewriteReplacesTheFileOnlyOnceTheNewOneIsOnTheDisk) {
    TLogFilesList mine;
    place(mine);
    for (const char* s : {"keep", "purge"}) ASSERT_TRUE(mine.addLine("2024", s, false));
    TLogFile* f = mine.findOrCreateLogFile("2024", false);
    TStringList* lines = f->getLines();
    ASSERT_EQ(lines->count(), 3);
    const QByteArray before = readAll(path("2024"));
    lines->deleteAt(2);
    {
        ScopedFailingDiskSync failing;
        EXPECT_FALSE(f->rewriteFile(false));
    }
    EXPECT_EQ(readAll(path("2024")), before);
    EXPECT_FALSE(QFile::exists(path("2024") + ".new"));
    ASSERT_TRUE(f->rewriteFile(false));
    EXPECT_EQ(readAll(path("2024")), "&#1;\r\nkeep\r\n");
}

// A file shortened or replaced by someone else since our read is not overwritten.
TEST_F(LogFiles, RewriteRefusesAFileThatNoLongerContinuesOurs) {
    TLogFilesList mine;
    place(mine);
    ASSERT_TRUE(mine.addLine("2024", "one", false));
    ASSERT_TRUE(mine.addLine("2024", "two", false));
    TLogFile* f = mine.findOrCreateLogFile("2024", false);
    f->getLines()->deleteAt(1);
    const QByteArray replaced = kHead + "someone else's\r\n";
    ASSERT_TRUE(writeAll(path("2024"), replaced));
    EXPECT_FALSE(f->rewriteFile(false));
    EXPECT_EQ(readAll(path("2024")), replaced);
}

// A refused lock keeps the lines pending (nothing written, nothing lost); a read under a
// refused lock keeps the old lines. Each use of the lock is given back.
TEST_F(LogFiles, RefusedLockKeepsLinesPending) {
    ScriptedLock lock;
    ScopedLogFileLock useLock(lock);
    TLogFilesList list;
    place(list);
    ASSERT_TRUE(list.addLine("2024", "one", false));
    EXPECT_EQ(lock.held, 0);

    lock.refuse = true;
    EXPECT_FALSE(list.addLine("2024", "two", false));
    EXPECT_FALSE(list.file(0)->rewriteFile(false));
    EXPECT_EQ(list.file(0)->pendingLineCount(), 1);
    appendRaw(path("2024"), "outside\r\n");
    EXPECT_EQ(linesOf(list.getLines("2024")), (QList<QByteArray>{"\x01", "one", "two"}));
    EXPECT_EQ(readAll(path("2024")), kHead + "one\r\noutside\r\n");

    lock.refuse = false;
    EXPECT_TRUE(list.flushAll(false, false));
    EXPECT_EQ(readAll(path("2024")), kHead + "one\r\noutside\r\ntwo\r\n");
    EXPECT_EQ(linesOf(list.getLines("2024")), (QList<QByteArray>{"\x01", "one", "outside", "two"}));
    EXPECT_EQ(lock.held, 0);

    // A list of its own lock does not use the installed one.
    ScriptedLock own;
    TLogFilesList other;
    place(other);
    other.setAccessLock(&own);
    const int before = lock.acquired;
    ASSERT_TRUE(other.addLine("2024", "x", false));
    EXPECT_GT(own.acquired, 0);
    EXPECT_EQ(lock.acquired, before);
}

// A file that cannot be read turns failed and read-only with the messages of the unit; a
// read-only list keeps lines in memory only.
TEST_F(LogFiles, FailedFileAndReadOnlyList) {
    TLogFilesList list;
    place(list);
    list.beginHold();
    ASSERT_TRUE(list.addLine("2024", "held", false));
    // Another program holds the file that has appeared meanwhile, denying all access.
    QDir().mkpath(tmp.path() + "/logs");
    ASSERT_TRUE(writeAll(path("2024"), kHead + "x\r\n"));
    OsFile blocker;
    ASSERT_TRUE(
        blocker.open(path("2024"), FileAccess::ReadWrite, FileShare::DenyAll, FileCreate::OpenExisting));
    TLogFile* f = list.file(0);
    f->getLines();
    EXPECT_TRUE(f->failed());
    EXPECT_TRUE(f->readOnly());
    ASSERT_EQ(presenter.shown.size(), 1) << presenter.shown.join("|").toStdString();
    EXPECT_TRUE(presenter.shown[0].startsWith("40\r#221b\r")) << presenter.shown[0].toStdString();
    EXPECT_TRUE(presenter.shown[0].endsWith(path("2024")));

    EXPECT_FALSE(list.addLine("2024", "more", false));
    ASSERT_EQ(presenter.shown.size(), 2);
    EXPECT_TRUE(presenter.shown[1].startsWith("#221c\r"));
    EXPECT_FALSE(list.flushAll(true, true));
    ASSERT_EQ(presenter.shown.size(), 3);
    EXPECT_TRUE(presenter.shown[2].startsWith("#221a\r"));
    list.closeAll(); // quiet
    EXPECT_EQ(presenter.shown.size(), 3);
    blocker.close();
    EXPECT_EQ(readAll(path("2024")), kHead + "x\r\n");

    TLogFilesList demo;
    place(demo);
    demo.setWritable(false);
    EXPECT_FALSE(demo.addLine("2030", "in memory", false));
    EXPECT_FALSE(QFile::exists(path("2030")));
    EXPECT_EQ(linesOf(demo.getLines("2030")), (QList<QByteArray>{"in memory"}));
    demo.setWritable(true);
    EXPECT_TRUE(demo.flushAll(false, false));
    EXPECT_EQ(readAll(path("2030")), kHead + "in memory\r\n");
}

// Moving the list writes and frees its files.
TEST_F(LogFiles, NewLocationClosesFiles) {
    TLogFilesList list;
    place(list);
    list.beginHold();
    list.addLine("2024", "held", false);
    place(list); // same place: nothing happens
    EXPECT_EQ(list.count(), 1);
    list.setLocation(tmp.path() + "/elsewhere", "J", ".alg", false);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(readAll(path("2024")), kHead + "held\r\n");
}

// A log of the older UTF-16 format is converted (lines enciphered) and kept as ".bak".
TEST_F(LogFiles, OlderUtf16LogIsConverted) {
    QDir().mkpath(tmp.path() + "/logs");
    QByteArray old("\xFF\xFE", 2);
    const QString wide = QString(QChar(1)) + "\r\n" +
                         QString::fromUtf8("Gr\xC3\xBC\xC3\x9F"
                                           "e \xC4\x8D") +
                         "\r\n";
    old += QByteArray(reinterpret_cast<const char*>(wide.utf16()), wide.size() * 2);
    old += "newer 8-bit\r\n";
    ASSERT_TRUE(writeAll(path("2019"), old));
    {
        // A conversion that cannot reach the disk leaves the journal as it was, says so, and
        // neither shows it as 8-bit text nor writes to it.
        platform::ScopedFailingDiskSync failing(true);
        TLogFilesList list;
        place(list);
        presenter.shown.clear();
        EXPECT_EQ(list.getLines("2019")->count(), 0) << "no garbage lines";
        ASSERT_EQ(presenter.shown.size(), 1);
        EXPECT_TRUE(presenter.shown[0].contains(QStringLiteral("#221b")));
        EXPECT_TRUE(presenter.shown[0].contains(QStringLiteral("\u00E4lteres Format und konnte nicht")))
            << presenter.shown[0].toStdString();
        TLogFile* file = list.findOrCreateLogFile("2019", false);
        ASSERT_NE(file, nullptr);
        EXPECT_TRUE(file->failed());
        (void)list.addLine("2019", "appended", false);
        list.closeAll();
        EXPECT_EQ(readAll(path("2019")), old);
    }
    TLogFilesList list;
    place(list);
    TStringList* lines = list.getLines("2019");
    ASSERT_EQ(lines->count(), 3);
    EXPECT_EQ(lines->get(0), QByteArray("\x01"));
    EXPECT_EQ(lines->getWide(1), QString::fromUtf8("Gr\xC3\xBC\xC3\x9F"
                                                    "e \xC4\x8D"));
    EXPECT_EQ(lines->get(2), QByteArray("newer 8-bit"));
    EXPECT_EQ(readAll(path("2019") + ".bak"), old);
    const QList<QByteArray> raw = readAll(path("2019")).split('\n');
    ASSERT_EQ(raw.size(), 4);
    EXPECT_EQ(raw[0], QByteArray("\x01\r"));
    EXPECT_TRUE(raw[1].startsWith("z="));
    EXPECT_TRUE(raw[2].startsWith("z="));
}

TEST_F(LogFiles, TimeStamps) {
    clock.setNow(QDateTime(QDate(2024, 2, 29), QTime(7, 8, 9)));
    EXPECT_EQ(nowFileStamp(), QByteArray("2024-02-29_07:08:09"));
    const TCodePageString t = logTimeStamp();
    EXPECT_EQ(t.bytes, QByteArray("2024-02-29\xA0"
                                  "07:08:09"));
    EXPECT_EQ(t.codePage, 1252);
    const QByteArray utc = utcNowBase32();
    EXPECT_FALSE(utc.isEmpty());
    for (char c : utc) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'V')) << c;
}

} // namespace
