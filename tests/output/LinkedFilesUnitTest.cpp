/*
 * Tests the catalogue of files linked to records together with what happens to those files on
 * disk. A file is described, attached to a record and then shown by a model, whose rows offer
 * opening, deleting and copying into the data folder. The fixture keeps the data folder and an
 * outside folder apart, because copying depends on which side a file lies. Answers to questions
 * are queued before the call that asks them, and most results are checked on disk as well as in
 * the model. The last tests cover a copy that breaks off, a record held elsewhere and two
 * processes competing for the same names.
 */
#include "output/LinkedFilesUnit.h"

#include "domain/DomainFixture.h"
#include "domain/UserAuthUnit.h"
#include "domain/UnitCV100DataFolder.h"
#include "domain/UnitCV100Globals.h"
#include "foundation/ProcessUtilsUnit.h"
#include "output/TableUnit.h"

#include "support/FileSizeLimit.h"
#include "support/SecondProcess.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace clavora {
namespace {

class LinkedFilesTest : public test::DomainFixture {
protected:
    void SetUp() override {
        DomainFixture::SetUp();
        userAuth().setAll(UaYesAll); // deleting and copying need the record's right
        PgmSet().DataPath = dir.path() + u'/';
        outside = outsideDir.path(); // apart from the data folder
    }

    QString makeFile(const QString& folder, const QString& name, const QByteArray& data = "content") {
        const QString path = QDir(folder).filePath(name);
        // A failed write marks the test as failed but still returns the path, so the caller
        // continues.
        EXPECT_TRUE(test::writeAll(path, data));
        return path;
    }
    int64_t attach(int64_t record, const QString& path, const QString& entry = QStringLiteral("Contract")) {
        auto desc = describeFile(path);
        EXPECT_TRUE(desc.has_value()) << path.toStdString();
        // Returns 0 when the file could not be described, which is also the value for a refused
        // link. Callers assert a result above 0 and so stop at either. The group is a fixed date,
        // the same for every file.
        return desc ? addLinkedFile(db(), record, *desc, QStringLiteral("2026-12-14"), entry, false) : 0;
    }
    TLinkedFilesModel model(int64_t record) {
        TLinkedFilesModel m(db(), record);
        // Notes the call instead of starting a program. The prefix records the folder flag, so one
        // list shows both what was opened and in which way.
        m.setOpener([this](const QString& path, bool folder) {
            opened << (folder ? QStringLiteral("folder ") : QStringLiteral("file ")) + path;
            return true;
        });
        // A fixed value in place of a random one makes the free name chosen by copyToDataFolder()
        // predictable.
        m.setRandom([] { return 42; });
        // Rows are a snapshot from the last refresh, so the model is filled before it is handed
        // out. Returning it by value is fine for the opener, which captures the fixture and not
        // the model.
        m.refresh();
        return m;
    }

    ScopedPgmSet pgmSet;
    QTemporaryDir outsideDir;
    QString outside;
    QStringList opened;
};

TEST(LinkedFilesNamesTest, OnlyPlainNamesAndKnownFolders) {
    const struct {
        const char* name;
        // Both kinds of slash are refused on every platform, and so are the empty name and the two
        // directory names. Three dots are an ordinary file name and pass.
        bool plain;
    } names[] = {{"a.pdf", true}, {"Zoë [101].pdf", true}, {"", false}, {".", false}, {"..", false},
                 {"../a", false}, {"a/b", false}, {"a\\b", false}, {"...", true}};
    for (const auto& c : names) EXPECT_EQ(isPlainFileName(QString::fromUtf8(c.name)), c.plain) << c.name;

    const struct {
        const char* stored;
        const char* shown;
    } folders[] = {{"*DataPath*\\DOCUMENTS\\2026 attached files\\", "intern Clavora 2026 attached files"},
                   {"*datapath*/Documents/Scans", "intern Clavora Scans"},
                   {"*DataPath*/Other", "intern Clavora Other"},
                   {"/home/anna/scans", "/home/anna/scans"}};
    for (const auto& c : folders) EXPECT_EQ(folderDisplayText(QString::fromUtf8(c.stored)), QString::fromUtf8(c.shown)) << c.stored;
}

TEST_F(LinkedFilesTest, OneFileRecordForTwoRecordsAndRemovingOneUseKeepsIt) {
    const int64_t key = item(4, {{"n", "K1"}});
    const int64_t person = item(5, {{"n", "Anna"}});
    const QString file = makeFile(outside, QStringLiteral("contract.pdf"));
    const int64_t l1 = attach(key, file);
    const int64_t l2 = attach(person, file, QStringLiteral("Signed"));
    ASSERT_GT(l1, 0);
    ASSERT_GT(l2, 0);
    // Two links from different records lead to one file record, because both name the same path.
    // The count below confirms that no second one was created.
    EXPECT_EQ(getFileOfLink(db(), l1), getFileOfLink(db(), l2));
    TItemList files;
    db().fillActiveItemsOfClass(kFileClass, files);
    EXPECT_EQ(files.count(), 1);

    TLinkedFilesModel m = model(key);
    ASSERT_EQ(m.rows().size(), 1u);
    EXPECT_EQ(m.rows()[0].name, QStringLiteral("Contract"));
    EXPECT_EQ(m.rows()[0].fileName, QStringLiteral("contract.pdf"));
    EXPECT_EQ(m.rows()[0].fullPath, file);
    // Asked first, by the file's name; No leaves the entry.
    shown.queueAnswer(platform::mrNo);
    // Row numbers passed to the model start at 1, since row 0 is the heading; row 1 is rows()[0].
    EXPECT_FALSE(m.deleteEntry(1));
    ASSERT_EQ(shown.requests.size(), 1u);
    EXPECT_TRUE(shown.requests[0].message.contains(QStringLiteral("contract.pdf")));
    EXPECT_EQ(m.rows().size(), 1u);
    EXPECT_TRUE(db().isItemActive(l1));
    shown.requests.clear();
    // One Yes is enough here: the other record still uses the file, so the question about the disk
    // must not come up.
    shown.queueAnswer(platform::mrYes);
    EXPECT_TRUE(m.deleteEntry(1));
    EXPECT_TRUE(m.rows().empty());
    EXPECT_EQ(shown.requests.size(), 1u) << "the other use keeps the file: no question about it";
    // The file record is reached through the remaining link, as the deleted one no longer counts.
    EXPECT_TRUE(db().isItemActive(getFileOfLink(db(), l2)));
    EXPECT_TRUE(QFileInfo::exists(file));
}

TEST_F(LinkedFilesTest, RemovingTheLastUseAsksWithTheFullPathBeforeDeletingFromDisk) {
    const int64_t key = item(4, {{"n", "K1"}});
    // Both answers run on the same record. The first pass removes the entry, so the file attached
    // in the second is row 1 again, and makeFile() rewrites it if it was kept.
    for (const int answer : {platform::mrYes /* keep */, platform::mrNo /* delete */}) {
        const QString file = makeFile(outside, QStringLiteral("scan.pdf"));
        ASSERT_GT(attach(key, file), 0);
        TLinkedFilesModel m = model(key);
        // Answers are taken in the order they are queued: first the entry, then the file on disk.
        // In that second question Yes keeps the file and No deletes it.
        shown.queueAnswer(platform::mrYes); // the entry
        shown.queueAnswer(answer);
        ASSERT_TRUE(m.deleteEntry(1));
        ASSERT_FALSE(shown.requests.empty());
        // The last request must be the one about the disk. It is a task dialog and names both file
        // and folder, so the user sees exactly what would go.
        EXPECT_TRUE(shown.requests.back().taskDialog);
        EXPECT_TRUE(shown.requests.back().message.contains(QStringLiteral("scan.pdf\rin ") + outside));
        EXPECT_EQ(QFileInfo::exists(file), answer == platform::mrYes);
    }
}

// A sandbox is thrown away later: its entry goes, the real file stays without a question. Without
// the record's right nothing goes.
TEST_F(LinkedFilesTest, InASandboxTheLastEntryGoesButNeverTheFile) {
    const int64_t key = item(4, {{"n", "K1"}});
    const QString file = makeFile(outside, QStringLiteral("scan.pdf"));
    ASSERT_GT(attach(key, file), 0);
    // Without the right the entry stays and the refusal is shown. The right is given back before
    // the sandbox part, so that part depends on the sandbox alone.
    userAuth().Rights[UserCanEditKeys] = UaNo;
    EXPECT_FALSE(model(key).deleteEntry(1));
    EXPECT_EQ(lastMessage(), UnitCV100::GetText(42));
    EXPECT_EQ(model(key).rows().size(), 1u);
    userAuth().Rights[UserCanEditKeys] = UaYesAll;

    shellGlobals().sandboxMode = true;
    TLinkedFilesModel m = model(key);
    // Counted after the model is built, so the difference is what deleteEntry() itself asks: one
    // question, although this is the last use of the file.
    const size_t messages = shown.requests.size();
    shown.queueAnswer(platform::mrYes);
    ASSERT_TRUE(m.deleteEntry(1));
    EXPECT_TRUE(m.rows().empty());
    EXPECT_EQ(shown.requests.size(), messages + 1) << "the question about the entry, none about the disk";
    EXPECT_TRUE(QFileInfo::exists(file));
}

TEST_F(LinkedFilesTest, DeletingFromDiskFollowsNoLinkAndStaysInItsFolder) {
    const QString target = makeFile(dir.path(), QStringLiteral("precious.txt"));
    // The link lies in the permitted folder but points to a file outside it, so a check of the
    // name alone would let it through.
    ASSERT_TRUE(QFile::link(target, QDir(outside).filePath(QStringLiteral("link.txt"))));
    EXPECT_FALSE(deleteFileInFolder(outside, QStringLiteral("link.txt")));
    EXPECT_FALSE(deleteFileInFolder(outside, QStringLiteral("../precious.txt")));
    EXPECT_FALSE(deleteFileInFolder(outside, QStringLiteral("..")));
    // A folder has a plain name too, but is not a file and must be refused.
    QDir().mkpath(QDir(outside).filePath(QStringLiteral("sub")));
    EXPECT_FALSE(deleteFileInFolder(outside, QStringLiteral("sub")));
    EXPECT_TRUE(QFileInfo::exists(target));
    // The counterpart to the refusals above: a regular file in the folder is deleted, so the
    // function does not simply refuse everything.
    makeFile(outside, QStringLiteral("plain.txt"));
    EXPECT_TRUE(deleteFileInFolder(outside, QStringLiteral("plain.txt")));

    // A name in the database that is not plain never makes a path.
    const int64_t key = item(4, {{"n", "K1"}});
    ASSERT_GT(attach(key, makeFile(outside, QStringLiteral("ok.txt"))), 0);
    TLinkedFilesModel m = model(key);
    // Written straight into the field, past addLinkedFile(), to stand for a database that already
    // holds such a name. The path must come back empty rather than lead out of the folder.
    db().setItemFieldW(m.rows()[0].file, "fnp", QStringLiteral("../precious.txt"));
    db().releaseCurrentItem();
    EXPECT_EQ(getFilePath(db(), m.rows()[0].file), QString());
}

TEST_F(LinkedFilesTest, OpeningGoesThroughTheOpenerAndProgramsAskFirst) {
    const int64_t key = item(4, {{"n", "K1"}});
    const QString doc = makeFile(outside, QStringLiteral("a.pdf"));
    // The script is the program case. It is attached second and so becomes row 2, behind the
    // document that opens without a question.
    const QString program = makeFile(outside, QStringLiteral("run.sh"), "#!/bin/sh\n");
    ASSERT_GT(attach(key, doc), 0);
    ASSERT_GT(attach(key, program, QStringLiteral("Tool")), 0);
    TLinkedFilesModel m = model(key);
    ASSERT_EQ(m.rows().size(), 2u);
    EXPECT_TRUE(m.openFile(1));
    EXPECT_EQ(opened, QStringList{QStringLiteral("file ") + doc});
    EXPECT_TRUE(shown.requests.empty());

    // With No the list of opened files stays at one entry; the Yes further down opens the same
    // row. The question has to contain the full path.
    shown.queueAnswer(platform::mrNo);
    EXPECT_FALSE(m.openFile(2));
    EXPECT_EQ(opened.size(), 1) << "a program file is not opened without a Yes";
    EXPECT_TRUE(shown.requests.back().message.contains(program));
    shown.queueAnswer(platform::mrYes);
    EXPECT_TRUE(m.openFile(2));
    EXPECT_EQ(opened.last(), QStringLiteral("file ") + program);
}

TEST_F(LinkedFilesTest, AMissingFileIsReportedAndItsFolderStillOpens) {
    const int64_t key = item(4, {{"n", "K1"}});
    const QString file = makeFile(outside, QStringLiteral("gone.pdf"));
    ASSERT_GT(attach(key, file), 0);
    // Removed after attaching, because the case needs a record whose file has disappeared.
    QFile::remove(file);
    TLinkedFilesModel m = model(key);
    EXPECT_FALSE(m.openFile(1));
    EXPECT_TRUE(shown.shown.last().contains(file));
    // With the file gone the opener receives the bare folder. The next test shows the other case,
    // where it receives the file's path so that the file can be selected.
    EXPECT_TRUE(m.openFolder(1));
    EXPECT_EQ(opened, QStringList{QStringLiteral("folder ") + outside});
}

// "Ordner öffnen" on a file that is there: the file manager shows the folder with the file
// selected.
TEST_F(LinkedFilesTest, OpeningTheFolderOfAFileSelectsTheFile) {
    const int64_t key = item(4, {{"n", "K1"}});
    const QString file = makeFile(outside, QStringLiteral("plan.pdf"));
    ASSERT_GT(attach(key, file), 0);
    TLinkedFilesModel m = model(key);
    EXPECT_TRUE(m.openFolder(1));
    EXPECT_EQ(opened, QStringList{QStringLiteral("folder ") + file});
}

TEST_F(LinkedFilesTest, TheMenuFollowsTheSelectedRow) {
    const int64_t key = item(4, {{"n", "K1"}});
    ASSERT_GT(attach(key, makeFile(outside, QStringLiteral("a.pdf"))), 0);
    // Below the fixture's directory, which SetUp made the data folder, so this file already lies
    // inside it.
    const QString inside = dir.filePath(QStringLiteral("Documents/Scans"));
    QDir().mkpath(inside);
    ASSERT_GT(attach(key, makeFile(inside, QStringLiteral("b.pdf"))), 0);
    TLinkedFilesModel m = model(key);
    // Row 0 is the heading and row 3 is past the last file; neither offers an action. Row 1 lies
    // outside and can be copied, while row 2 is already in the data folder and can only be opened
    // or deleted.
    const struct {
        int row;
        bool folder, copy, remove;
    } cases[] = {{0, false, false, false}, {1, true, true, true}, {2, true, false, true}, {3, false, false, false}};
    for (const auto& c : cases) {
        const TLinkedFilesMenuState s = m.menuState(c.row);
        EXPECT_EQ(s.openFolder, c.folder) << c.row;
        EXPECT_EQ(s.copyToDataFolder, c.copy) << c.row;
        EXPECT_EQ(s.deleteEntry, c.remove) << c.row;
    }
    EXPECT_EQ(m.rows()[1].folderText, QStringLiteral("intern Clavora Scans"));
    TTable table;
    m.fillTable(table);
    // The heading row is counted, so two files give three. The folder text stands in column 3.
    ASSERT_EQ(table.Count(), 3);
    EXPECT_EQ(table.item(2)->getCellText(3), "intern Clavora Scans");
}

TEST_F(LinkedFilesTest, CopyingIntoTheDataFolderTakesAFreeNameAndMovesTheRecord) {
    const int64_t key = item(4, {{"n", "K1"}});
    const QString file = makeFile(outside, QStringLiteral("photo.jpg"), "new bytes");
    ASSERT_GT(attach(key, file), 0);
    const QString year = yearDocumentsFolder(true, true);
    ASSERT_FALSE(year.isEmpty());
    // Takes the wanted name beforehand, so the copy has to find another one.
    makeFile(year, QStringLiteral("photo.jpg"), "already there");
    TLinkedFilesModel m = model(key);
    // Yes deletes the old file here, the reverse of deleteEntry(), where Yes keeps it. Mixing up
    // the two would reverse the check on the old file below.
    shown.queueAnswer(platform::mrYes); // delete at the old place
    ASSERT_TRUE(m.copyToDataFolder(1));
    // The fixture's fixed 42 appears in the name as [142], before the extension.
    const QString copied = QDir(year).filePath(QStringLiteral("photo [142].jpg"));
    EXPECT_EQ(test::readAll(copied), "new bytes");
    EXPECT_EQ(test::readAll(QDir(year).filePath(QStringLiteral("photo.jpg"))), "already there") << "nothing overwritten";
    EXPECT_FALSE(QFileInfo::exists(file));
    ASSERT_EQ(m.rows().size(), 1u);
    EXPECT_EQ(m.rows()[0].fullPath, copied);
    EXPECT_TRUE(m.rows()[0].inDataPath);
    // The record now points to the copy but still remembers the path the file came from.
    EXPECT_EQ(db().getItemFieldW(m.rows()[0].file, "origFn"), file);
    // The folder is stored with the placeholder and not as an absolute path, so the entry does not
    // depend on where the data folder lies.
    EXPECT_TRUE(db().getItemFieldW(getFileFolderItem(db(), m.rows()[0].file), "path").startsWith(QStringLiteral("*DataPath*")));
    EXPECT_FALSE(m.menuState(1).copyToDataFolder);
}

// In the sandbox and in time travel the copy into the data folder is refused with the reason:
// no file is copied and the catalogue still names the old place.
TEST_F(LinkedFilesTest, TheSandboxAndTimeTravelCopyNothingAndSayWhy) {
    const int64_t key = item(4, {{"n", "K1"}});
    const QString file = makeFile(outside, QStringLiteral("photo.jpg"), "bytes");
    ASSERT_GT(attach(key, file), 0);
    const QString year = yearDocumentsFolder(true, true);
    // Pointers to members let the same checks run for both modes, with a new model in each pass.
    for (bool TShellGlobals::*mode : {&TShellGlobals::sandboxMode, &TShellGlobals::timeTravelMode}) {
        TLinkedFilesModel m = model(key);
        shellGlobals().*mode = true;
        const size_t messages = shown.requests.size();
        EXPECT_FALSE(m.copyToDataFolder(1));
        // Reset before the assertion that follows, because a failing ASSERT leaves the test at
        // once and would otherwise leave the mode on.
        shellGlobals().*mode = false;
        ASSERT_GT(shown.requests.size(), messages) << "the user is told why";
        EXPECT_EQ(lastMessage(), UnitCV100::GetText(75));
        // Hidden files are listed as well, so a leftover temporary file would be noticed.
        EXPECT_TRUE(QDir(year).entryList(QDir::Files | QDir::Hidden).isEmpty());
        // Read again from the database: the check is about what the catalogue holds, not about
        // rows left over from before.
        m.refresh();
        EXPECT_EQ(m.rows()[0].fullPath, file);
        EXPECT_TRUE(QFileInfo::exists(file));
    }
    TLinkedFilesModel m = model(key);
    // No leaves the file at its old place. The copy still counts as done, so the result is true.
    shown.queueAnswer(platform::mrNo);
    EXPECT_TRUE(m.copyToDataFolder(1)) << "the normal state copies";
}

TEST_F(LinkedFilesTest, ACopyThatFailsMidwayLeavesNothingAndKeepsTheCatalogue) {
    const int64_t key = item(4, {{"n", "K1"}});
    // At 512 KiB the file is eight times the limit set below, so writing starts and then fails
    // partway.
    const QString file = makeFile(outside, QStringLiteral("big.bin"), QByteArray(512 * 1024, 'b'));
    ASSERT_GT(attach(key, file), 0);
    const QString year = yearDocumentsFolder(true, true);
    TLinkedFilesModel m = model(key);
    bool copied = true;
    {
        // The limit applies within this block only. It must be gone before the model is refreshed,
        // so that the checks run under normal conditions.
        test::ScopedFileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.ok());
        copied = m.copyToDataFolder(1);
    }
    EXPECT_FALSE(copied);
    EXPECT_TRUE(QDir(year).entryList(QDir::Files | QDir::Hidden).isEmpty()) << "no part of the copy is left";
    m.refresh();
    EXPECT_EQ(m.rows()[0].fullPath, file);
    EXPECT_TRUE(QFileInfo::exists(file));
}

TEST_F(LinkedFilesTest, ARecordHeldElsewhereGetsNoFile) {
    const int64_t key = item(4, {{"n", "K1"}});
    ASSERT_NO_FATAL_FAILURE(holdElsewhere(key));
    // While the record is held elsewhere the link is refused with 0. The class is then searched
    // for file records, since one could have been created before the refusal.
    EXPECT_EQ(attach(key, makeFile(outside, QStringLiteral("a.pdf"))), 0);
    ASSERT_NO_FATAL_FAILURE(releaseElsewhere());
    TItemList files;
    db().fillItemsOfClass(kFileClass, files);
    EXPECT_EQ(files.count(), 0) << "nothing half-made stays";
    // The same call succeeds once the record is released, so the earlier 0 was due to the hold.
    EXPECT_GT(attach(key, makeFile(outside, QStringLiteral("a.pdf"))), 0);
}

TEST_F(LinkedFilesTest, TwoProcessesCopyingToTheSameNamesReplaceNothing) {
    const QString target = dir.filePath(QStringLiteral("target"));
    QDir().mkpath(target);
    const QString theirs = makeFile(outside, QStringLiteral("theirs.txt"), QByteArray(20000, 't'));
    const QString mine = makeFile(outside, QStringLiteral("mine.txt"), QByteArray(20000, 'm'));
    test::SecondProcess other(QStringLiteral("linked_copy_helper"), {QStringLiteral("copy"), theirs, target, QStringLiteral("200")});
    ASSERT_TRUE(other.started());
    // The helper reports when it is ready and waits for "go", so that both processes copy at about
    // the same time and really compete for the names.
    ASSERT_EQ(other.line(), "ready");
    other.send("go");
    int myCopies = 0;
    // copyFileNoReplace() returns false when the name is already taken, so the count is the number
    // of names won by this process.
    for (int i = 0; i < 200; ++i)
        if (copyFileNoReplace(mine, QDir(target).filePath(QStringLiteral("c%1.txt").arg(i)))) ++myCopies;
    const QByteArray done = other.line(120000);
    ASSERT_TRUE(done.startsWith("ok ")) << done.toStdString();
    // The helper answers with "ok " and its own count, which starts at position 3. If it says "ok
    // 80", this process must have won 120. A larger sum would mean that a file was replaced, a
    // smaller one that a name was lost.
    EXPECT_EQ(myCopies + done.mid(3).toInt(), 200) << "each name went to exactly one of the two";
    for (int i = 0; i < 200; ++i) {
        const QByteArray data = test::readAll(QDir(target).filePath(QStringLiteral("c%1.txt").arg(i)));
        // Each source repeats a single letter 20000 times, so a mixed or shortened file matches
        // neither.
        EXPECT_TRUE(data == QByteArray(20000, 't') || data == QByteArray(20000, 'm')) << i;
    }
    // Hidden files count here too: exactly the 200 targets may remain.
    EXPECT_EQ(QDir(target).entryList(QDir::Files | QDir::Hidden).size(), 200) << "no temporary file left";
}

} // namespace
} // namespace clavora
