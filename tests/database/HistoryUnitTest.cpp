/*
 * Tests the journal, which records what happens to keys, persons and users as comma-separated
 * lines in one file per year. Entries go through the log calls into year files, and the tests read
 * them back with a separate reader, by search or by a tag made of year and line number. Other
 * tests change old lines by blanking them or erasing a person's name, which must not shift the
 * line numbers that tags depend on. The journal, the clock, the current client and the access
 * locks are shared by the whole process, so the fixture resets them around each test. Locking
 * between stations is tested with a helper process that really holds the lock.
 */
#include "database/HistoryUnit.h"

#include "database/AccessProtectUnit.h"
#include "database/LogFileLockUnit.h"
#include "database/MandantUnit.h"
#include "database/MiniDBUnit.h"
#include "foundation/LogFilesUnit.h"
#include "foundation/SLUnit.h"
#include "foundation/StrToolsUnit.h"
#include "platform/AppTermination.h"
#include "platform/Clock.h"
#include "platform/MessagePump.h"
#include "platform/Presenter.h"
#include "support/PlatformSandbox.h"
#include "support/TestSupport.h"

#include "SecondProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <span>
#include <vector>

using namespace clavora;
using namespace clavora::platform;

namespace {

// The kLig values tie a transfer to its documents, and the kPdf values name the documents. They
// differ in their first characters, so a mix-up shows in a failure message.
const QByteArray kLig1 = "{11111111-2222-3333-4444-555555555555}";
const QByteArray kLig2 = "{21111111-2222-3333-4444-555555555555}";
const QByteArray kPdf1 = "{A1111111-2222-3333-4444-555555555555}";
const QByteArray kPdf2 = "{A2111111-2222-3333-4444-555555555555}";
const QByteArray kPdf3 = "{A3111111-2222-3333-4444-555555555555}";

QByteArrayList keysOf(const QByteArrayList& items) {
    QByteArrayList keys;
    for (const QByteArray& item : items) keys.append(item.left(item.indexOf('=')));
    return keys;
}

// A transfer entry as the transfer code builds it.
void writeTransfer(TransferModeType mode, const QByteArray& date, const QByteArray& keyRef,
                   const QByteArray& src, const QByteArray& dest, const QByteArray& lig,
                   const QByteArray& prelig = {}) {
    // Two dates are written: "d" is the day given by the caller and may lie in the past, "d2" is
    // the time of the entry. setWhenSet leaves an item out when its value is empty, so a transfer
    // without a source has no "src" at all.
    THistoryEntry e(historyTransferKind(mode));
    e.set("d", date);
    e.set("d2", toUtf8(logTimeStamp()));
    e.set("o", keyRef);
    e.setWhenSet("src", src);
    e.setWhenSet("dest", dest);
    e.setWhenSet("u", historyUserRef());
    e.set("stock", "2/5");
    e.set("utc", utcNowBase32());
    e.setWhenSet("lig", lig);
    e.setWhenSet("prelig", prelig);
    // The year comes from the transfer's own date and not from the clock: "2010-01-05" goes to the
    // file of 2010, whatever the current year is.
    writeHistoryLine(date.left(4), e.commaText(), true);
}

class History : public ::testing::Test, protected test::PlatformSandbox {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The resets come before the folder is set, because resetting the journal also drops its
        // location.
        resetAccessProtections();
        resetHistoryUnit();
        setHistoryDataFolder(dir.path());
        setHistoryLogSubfolder(QStringLiteral("Log"));
    }
    void TearDown() override {
        resetMandantUnit();
        // The finder set by a test captures a local list by reference and must not outlive that
        // test.
        setHandoverPdfFinder({});
        // This flag belongs to the process. Left on, it would make the walks through the journal
        // in later tests stop at once.
        setApplicationTerminating(false);
        resetHistoryUnit();
        resetAccessProtections();
    }

    QString yearPath(int year) const { return dir.filePath(QStringLiteral("Log%1.alg").arg(year)); }
    // Moves the clock to 2 May of the year, so that calls which stamp their own date write into
    // that year's file.
    void setYear(int year) { clock.setNow(QDateTime(QDate(year, 5, 2), QTime(9, 30, 15))); }

    // The lines of a year file as a second reader sees them on disk (UTF-8).
    std::vector<QByteArray> diskLines(int year) const {
        // A list of its own has nothing in memory, so lines still waiting in the journal under
        // test do not show up here.
        TLogFilesList reader;
        reader.setLocation(historyDataFolder(), historyFilePrefix(), QStringLiteral(".alg"), false);
        std::vector<QByteArray> out;
        const TStringList* lines = reader.getLines(QByteArray::number(year));
        // A year without a file gives no list and so an empty result.
        for (int i = 0; lines && i < lines->count(); ++i) out.push_back(toUtf8(lines->getTagged(i)));
        return out;
    }

    // The references of a line (o, src, dest) decoded.
    static THistoryDataTermRec refOf(const QByteArray& line, const char* key) {
        // Picks the item by its key from the split line and then takes the reference apart into
        // class, id and name.
        THistoryDataTermRec rec;
        parseHistoryObjectRef(historyItemValue(commaTextToFields(line), key), rec);
        return rec;
    }
};

TEST_F(History, FileNamesFollowTheClientAndTheYear) {
    struct Case {
        QByteArray client;
        const char* fileName;
    } cases[] = {{"", "Log2026.alg"}, {"North", "Log-North 2026.alg"}, {"B-2.x", "Log-B-2.x 2026.alg"}};
    for (const Case& c : cases) {
        TMandantInfoRec client;
        client.name = c.client;
        gCurrentClient() = client;
        // The prefix is worked out when this is called and does not follow the client by itself,
        // so each change of client needs the call again.
        setHistoryLogSubfolderOfCurrentClient();
        const QString expected = dir.filePath(QString::fromLatin1(c.fileName));
        EXPECT_EQ(historyLog().makeFileName("2026"), expected) << c.fileName;
        logHistoryLogin(rcUser, 7, "Admin");
        EXPECT_TRUE(QFileInfo::exists(expected)) << c.fileName;
        EXPECT_FALSE(historyLog().yearSubfolder());
    }
    resetMandantUnit();
    setHistoryLogSubfolderOfCurrentClient();
    EXPECT_EQ(historyFilePrefix(), QStringLiteral("Log")) << "no current client";
    // Without a folder there is no file name and the line goes nowhere.
    setHistoryDataFolder(QString());
    EXPECT_TRUE(historyLog().makeFileName("2026").isEmpty());
    logHistoryLogin(rcUser, 7, "Admin");
    // Three cases made one file each. The login after the folder was cleared added none.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3);
}

TEST_F(History, EntriesOfEveryKindAreWrittenInOrderAndFoundBySearch) {
    setHistoryUserRef(historyUserRefOf(7, "Admin"));
    const QByteArray keyName = "K 1;a"; // a blank makes the reference quoted, ';' becomes ','
    // Built from the same name as the entries below, so that the transfer carries the same
    // reference and the search finds it too.
    const QByteArray keyRef = historyObjectRef(rcKey, 12, keyName);
    logHistoryNew(rcKey, 12, keyName, "3 / 5");
    logHistoryDel(rcKey, 12, keyName);
    logHistoryTotal(rcKey, 12, keyName, -2, ""); // an empty stock is still written
    logHistoryInv(rcKey, 12, keyName, "3", "counted \"twice\"");
    logHistoryRename(rcKey, 12, "Old", keyName);
    logHistoryLogin(rcUser, 7, "Admin");
    logHistoryPdf(kLig1, kPdf1, "2026-03-14", "17", tmIssue);
    logHistoryPdf("", kPdf2, "2026-03-14", "", tmIssue); // no line without lig
    logHistoryPdf(kLig1, "", "2026-03-14", "", tmIssue); // nor without pdfg
    writeTransfer(tmIssue, "2026-03-14", keyRef, {}, historyObjectRef(rcPerson, 30, "Meier"), kLig1);

    // The order of the keys is checked as well as their presence, and it is not the same for all
    // kinds: "Inv" has "utc" before "u".
    struct Expected {
        const char* kind;
        QByteArrayList keys;
    } expected[] = {
        {"New", {"a", "d", "o", "u", "stock", "utc"}},
        {"Del", {"a", "d", "o", "u", "utc"}},
        {"Total", {"a", "d", "o", "u", "cnt", "stock", "utc"}},
        {"Inv", {"a", "d", "o", "utc", "u", "stock", "r"}},
        {"Ren", {"a", "d", "o", "oldName", "u", "utc"}},
        {"Login", {"a", "d", "o", "u", "utc"}},
        {"Pdf", {"a", "tt", "utc", "lig", "pdfg", "pdfdate", "sqnr"}},
        {"Trans2", {"a", "d", "d2", "o", "dest", "u", "stock", "utc", "lig"}},
    };
    const std::vector<QByteArray> lines = diskLines(2026);
    ASSERT_EQ(lines.size(), std::size(expected) + 1);
    EXPECT_EQ(lines[0], QByteArray("\x01"));
    const QByteArray raw = test::readAll(yearPath(2026));
    EXPECT_TRUE(raw.startsWith("\x01\r\n"));
    // Counts the entries on disk in their stored form. The separate reader returns the readable
    // text, so the file itself has to be examined for this.
    EXPECT_EQ(raw.count("\r\nz="), static_cast<qsizetype>(std::size(expected)))
        << "every entry is enciphered";

    for (size_t n = 0; n < std::size(expected); ++n) {
        const QByteArrayList items = commaTextToFields(lines[n + 1]);
        EXPECT_EQ(keysOf(items), expected[n].keys) << expected[n].kind;
        EXPECT_EQ(historyItemValue(items, "a"), QByteArray(expected[n].kind));
        EXPECT_EQ(historyItemValue(items, "utc"), utcNowBase32());
        // The first six kinds take time and user from the surroundings. The document line has
        // neither "d" nor "u", and the transfer's "d" is just the date it was given.
        if (n < 6) {
            // Date and time are joined by a no-break space (C2 A0 in UTF-8), which does not force
            // quotes as a blank would. The literal is split because the digits of the time would
            // otherwise continue the \xA0 escape.
            EXPECT_EQ(historyItemValue(items, "d"), QByteArray("2026-03-14\xC2\xA0"
                                                               "10:00:00"));
            // Names inside references are stored scrambled, so the expected text has to be
            // scrambled too.
            EXPECT_EQ(historyItemValue(items, "u"), "i=7;n=" + scrambleChars("Admin"));
        }
    }
    THistoryDataTermRec o = refOf(lines[1], "o");
    EXPECT_EQ(o.cls, rcKey);
    EXPECT_EQ(o.id, 12);
    EXPECT_EQ(o.name, QByteArray("K 1,a"));
    EXPECT_TRUE(lines[1].contains("\"o=c=4;i=12;n=")) << "the name's blank quotes the item";
    EXPECT_EQ(historyItemValue(commaTextToFields(lines[1]), "stock"), QByteArray("3 / 5"));
    // "stock" stands between two commas with nothing after the equals sign: present but empty,
    // unlike the items that are left out.
    EXPECT_TRUE(lines[3].contains(",stock=,")) << lines[3].constData();
    EXPECT_EQ(historyItemValue(commaTextToFields(lines[3]), "cnt"), QByteArray("-2"));
    EXPECT_EQ(historyItemValue(commaTextToFields(lines[4]), "r"), QByteArray("counted \"twice\""));
    EXPECT_EQ(historyItemValue(commaTextToFields(lines[5]), "oldName"), QByteArray("Old"));
    // A login names the user twice, as the object and as the one who acts.
    EXPECT_EQ(refOf(lines[6], "o").cls, rcUser);
    EXPECT_EQ(historyItemValue(commaTextToFields(lines[7]), "tt"), QByteArray("Trans2"));
    EXPECT_EQ(refOf(lines[8], "dest").name, QByteArray("Meier"));

    // Search: the key is named by six entries (one of them a transfer), the person by one,
    // the user (class 0) as u and as o of the login.
    struct Search {
        uint8_t cls;
        int64_t id;
        std::vector<int> indexes;
    } searches[] = {
        {rcKey, 12, {1, 2, 3, 4, 5, 8}},     {rcPerson, 30, {8}},
        {0, 7, {1, 2, 3, 4, 5, 6, 8}},       {rcPerson, 12, {}},
        {0, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
    };
    // Key and person lines share the number 12, yet a search for person 12 finds nothing, as the
    // class is part of the key. Class 0 leaves it out and matches the id in any reference, and 0
    // with 0 returns every line, even the head.
    for (const Search& s : searches) {
        TStringList found;
        findHistoryLinesAllYears(s.cls, s.id, &found);
        ASSERT_EQ(found.count(), static_cast<int>(s.indexes.size())) << int(s.cls) << "/" << s.id;
        for (int i = 0; i < found.count(); ++i) {
            // Each hit carries its tag in the object slot of the list. The tag alone must lead
            // back to the same line.
            const int32_t tag = static_cast<int32_t>(historyNumberFromObject(found.getObject(i)));
            EXPECT_EQ(historyTagYear(tag), 2026);
            EXPECT_EQ(historyTagIndex(tag), s.indexes[static_cast<size_t>(i)]);
            TCodePageString byTag;
            getHistoryLineByTag(byTag, tag);
            EXPECT_EQ(toUtf8(byTag), lines[static_cast<size_t>(s.indexes[static_cast<size_t>(i)])]);
        }
    }
}

TEST_F(History, KeysTagsAndTransferModes) {
    struct KeyCase {
        uint8_t cls;
        int64_t id;
        const char* key;
    } keys[] = {{5, 12, "=c=5;i=12;"}, {0, 12, "i=12;"}, {5, 0, "=c=5;"}, {0, 0, ""}};
    for (const KeyCase& k : keys) {
        QByteArray key;
        // The closing ";" keeps id 12 from matching 120, and the leading "=" keeps class 5 from
        // matching 15. An empty key, from class and id 0, matches every line.
        historyObjectSearchKey(key, k.cls, k.id);
        EXPECT_EQ(key, QByteArray(k.key));
    }
    struct Match {
        const char* line;
        const char* key;
        bool hit;
    } matches[] = {
        {"a=New,o=c=5;i=12;n=x", "=c=5;i=12;", true},   {"a=New,o=c=5;i=120;n=x", "=c=5;i=12;", false},
        {"a=New,o=c=15;i=12;n=x", "=c=5;i=12;", false}, {"a=New,u=i=12;n=x", "i=12;", true},
        {"a=New,o=c=4;i=12;n=x", "i=12;", true},        {"a=New,o=c=4;i=112;n=x", "i=12;", false},
        {"a=New,u=i=112;n=x", "i=12;", false},          {"anything", "", true},
    };
    for (const Match& m : matches)
        EXPECT_EQ(historyLineHasKey(m.line, m.key), m.hit) << m.line << " / " << m.key;

    // A tag holds the year above bit 19 and the line number in the lower 19 bits. 524287 is 2^19 -
    // 1, the last number that fits; the next one would spill into the year, so 0 is returned,
    // which stands for no line.
    EXPECT_EQ(makeHistoryLineTag(2026, 524287), (2026 << 19) | 524287);
    EXPECT_EQ(makeHistoryLineTag(2026, 524288), 0) << "lines beyond 2^19 cannot be addressed";
    EXPECT_EQ(historyTagYear(makeHistoryLineTag(2026, 5)), 2026);
    EXPECT_EQ(historyTagIndex(makeHistoryLineTag(2026, 5)), 5);

    struct Tt {
        const char* tt;
        int mode;
    } tts[] = {{"Trans", 0}, {"Trans2", 2}, {"Trans<", 12}, {"Trans9x", 9}, {"Tran2", 0}, {"", 0}};
    // One character after "Trans" gives the mode, counted from '0'. That is why '<', 12 places
    // after '0', means 12, and why the x in "Trans9x" has no effect.
    for (const Tt& t : tts) EXPECT_EQ(transferModeFromTt(t.tt), t.mode) << t.tt;
    EXPECT_EQ(historyTransferKind(tmShowPerson), QByteArray("Trans<"));

    THistoryDataTermRec rec;
    // Class 300 does not fit into 8 bits and the id is negative. Both become 0, while the name is
    // still read.
    parseHistoryObjectRef("c=300;i=-4;n=" + scrambleChars("A"), rec);
    EXPECT_EQ(rec.cls, 0);
    EXPECT_EQ(rec.id, 0);
    EXPECT_EQ(rec.name, QByteArray("A"));
    // The record is used again on purpose: parsing empty text must clear the name left from the
    // call before.
    parseHistoryObjectRef("", rec);
    EXPECT_EQ(rec.id, 0);
    EXPECT_TRUE(rec.name.isEmpty());
}

TEST_F(History, BlankingKeepsThePositionsOfTheOtherLines) {
    // With the head line this makes six lines, numbered 0 to 5, and user i stands in line i.
    for (int i = 1; i <= 5; ++i) logHistoryLogin(rcUser, i, "User " + QByteArray::number(i));
    TStringList all;
    findHistoryLines(0, 0, "2026", &all);
    ASSERT_EQ(all.count(), 6);
    std::vector<int32_t> tags;
    for (int i = 0; i < all.count(); ++i)
        tags.push_back(static_cast<int32_t>(historyNumberFromObject(all.getObject(i))));
    const std::vector<QByteArray> before = diskLines(2026);

    const int32_t blank[] = {
        tags[2], tags[4], tags[2], makeHistoryLineTag(2025, 3), 0, makeHistoryLineTag(2026, 99)};
    // Tags of another year, the tag 0 and a line number beyond the end are passed over without
    // harm to the rest. The count is 3 for two blanked lines.
    EXPECT_EQ(deleteTaggedHistoryLines("2026", blank), 3) << "a tag given twice counts twice";

    resetHistoryUnit(); // read everything from disk again
    setHistoryDataFolder(dir.path());
    const std::vector<QByteArray> after = diskLines(2026);
    ASSERT_EQ(after.size(), before.size());
    // Blanked lines stay as empty lines. Removing them would move the later ones up, and tags
    // already handed out would point to the wrong entries.
    for (size_t i = 0; i < after.size(); ++i) {
        if (i == 2 || i == 4)
            EXPECT_TRUE(after[i].isEmpty()) << i;
        else
            EXPECT_EQ(after[i], before[i]) << i;
    }
    TCodePageString line;
    getHistoryLineByTag(line, tags[3]);
    EXPECT_EQ(toUtf8(line), before[3]);
    // A year or a line number without an entry clears the result. The line read before is still in
    // it, so an untouched result would show. Number 6 is one past the last line.
    getHistoryLineByTag(line, makeHistoryLineTag(1899, 1));
    EXPECT_TRUE(line.bytes.isEmpty());
    getHistoryLineByTag(line, makeHistoryLineTag(2026, 6));
    EXPECT_TRUE(line.bytes.isEmpty());

    historyLog().setWritable(false); // time travel
    // The tag is valid here, so the 0 comes from the journal being read-only.
    EXPECT_EQ(deleteTaggedHistoryLines("2026", std::span<const int32_t>(&tags[3], 1)), 0);
    EXPECT_EQ(diskLines(2026)[3], before[3]);
}

TEST_F(History, YearsListReachesThirtyYearsBack) {
    buildHistoryYearsList();
    EXPECT_EQ(historyYears(), QByteArray("2026")) << "the current year is listed without a file";
    EXPECT_EQ(historyOldestYear(), 2026);

    // Thirty years before 2026 is 1996, so that file is the oldest one listed and 1995 is left
    // out.
    for (int year : {2024, 2019, 1996, 1995}) ASSERT_TRUE(test::writeAll(yearPath(year), "\x01\r\n"));
    // The folder is the same as before; setting it is enough to empty the list.
    setHistoryDataFolder(dir.path()); // a new location empties the list
    EXPECT_TRUE(historyYears().isEmpty());
    EXPECT_EQ(historyOldestYear(), 0);
    buildHistoryYearsList();
    EXPECT_EQ(historyYears(), QByteArray("1996\r\n2019\r\n2024\r\n2026"));
    EXPECT_EQ(historyOldestYear(), 1996);
    EXPECT_EQ(historyYearNumbers(), (std::vector<int>{1996, 2019, 2024, 2026}));

    // A back-dated transfer in a year not listed yet, and a new year begun since.
    ASSERT_TRUE(QFile::remove(yearPath(1996)));
    buildHistoryYearsList();
    // The year is put in its sorted place without the list being built again.
    writeTransfer(tmIssue, "2010-01-05", historyObjectRef(rcKey, 1, "K"), {}, {}, {});
    EXPECT_EQ(historyYears(), QByteArray("2010\r\n2019\r\n2024\r\n2026"));
    historyLog().beginHold();
    writeTransfer(tmIssue, "2005-01-05", historyObjectRef(rcKey, 1, "K"), {}, {}, {});
    EXPECT_EQ(historyYearNumbers().front(), 2005) << "a year whose lines wait in a hold counts";
    historyLog().endHold();
    clock.setNow(QDateTime(QDate(2027, 1, 1), QTime(0, 0, 5)));
    logHistoryLogin(rcUser, 7, "Admin");
    // 2026 is gone: it had no file and was listed just for being the current year. 2027 takes over
    // that role once the login is written.
    EXPECT_EQ(historyYears(), QByteArray("2005\r\n2010\r\n2019\r\n2024\r\n2027"));

    setHistoryDataFolder(QString());
    buildHistoryYearsList();
    // Without a folder there are no files to look for, and the current year is all that remains.
    EXPECT_EQ(historyYears(), QByteArray("2027"));
}

class HistoryAnonymize : public History {
protected:
    void SetUp() override {
        History::SetUp();
        // Persons 12 and 120 are chosen because one number begins with the other. Person 12
        // appears as object, source and destination across two years, with a rename among the
        // entries, so each place that can hold the name is covered.
        const QByteArray keyRef = historyObjectRef(rcKey, 3, "Main key");
        setYear(2024);
        logHistoryNew(rcPerson, 12, "Meier", "");
        logHistoryRename(rcPerson, 12, "Maier", "Meier");
        writeTransfer(tmIssue, "2024-05-02", keyRef, historyObjectRef(rcPerson, 12, "Meier"),
                      historyObjectRef(rcPerson, 120, "Huber"), kLig1);
        setYear(2026);
        logHistoryNew(rcPerson, 120, "Huber", "");
        writeTransfer(tmReturn, "2026-05-02", keyRef, historyObjectRef(rcPerson, 120, "Huber"),
                      historyObjectRef(rcPerson, 12, "Meier"), kLig2);
        // The journal has not looked at any year file yet, as after a new login.
        resetHistoryUnit();
        setHistoryDataFolder(dir.path());
    }
};

TEST_F(HistoryAnonymize, NameIsReplacedInEveryYearFileAndEveryField) {
    const std::vector<QByteArray> before2024 = diskLines(2024);
    const std::vector<QByteArray> before2026 = diskLines(2026);
    // The head line plus three entries in 2024, and plus two in 2026.
    ASSERT_EQ(before2024.size(), 4u);
    ASSERT_EQ(before2026.size(), 3u);
    // The reader used above is separate from the journal, so the journal still has no year file
    // open.
    ASSERT_EQ(historyLog().count(), 0);
    // As in the program: the log files take the client database's lock, which the erasure
    // holds around each file as well.
    const TAccessProtectionRef protectionRef = accessProtectionOf(dir.filePath(QStringLiteral("Data.wpf")));
    TAccessProtection* protection = protectionRef.get();
    // From here on, writing a log file asks for the lock. The erasure holds the same lock around
    // each file, so it must be able to take it a second time without blocking itself.
    installLogFileAccessLock();

    EXPECT_TRUE(anonymizePersonInHistory(12));
    EXPECT_FALSE(protection->isOpen()) << "every ticket was given back";
    resetLogFilesUnit();
    EXPECT_GE(pump.calls(), 41) << "messages run between the years";

    const std::vector<QByteArray> after2024 = diskLines(2024);
    const std::vector<QByteArray> after2026 = diskLines(2026);
    ASSERT_EQ(after2024.size(), before2024.size());
    ASSERT_EQ(after2026.size(), before2026.size());
    struct Ref {
        const QByteArray* line;
        const char* key;
        int64_t id;
        const char* name;
    } refs[] = {
        {&after2024[1], "o", 12, "(deleted)"},   {&after2024[2], "o", 12, "(deleted)"},
        {&after2024[3], "src", 12, "(deleted)"}, {&after2024[3], "dest", 120, "Huber"},
        {&after2024[3], "o", 3, "Main key"},     {&after2026[1], "o", 120, "Huber"},
        {&after2026[2], "src", 120, "Huber"},    {&after2026[2], "dest", 12, "(deleted)"},
    };
    // The ids stay and just the name of person 12 is replaced, so the history of the item can
    // still be followed. Person 120 and the key keep their names within the same lines.
    for (const Ref& r : refs) {
        const THistoryDataTermRec rec = refOf(*r.line, r.key);
        EXPECT_EQ(rec.id, r.id) << r.key;
        EXPECT_EQ(rec.name, QByteArray(r.name)) << r.line->constData();
    }
    EXPECT_FALSE(keysOf(commaTextToFields(after2024[2])).contains("oldName")) << "the former name goes too";
    EXPECT_EQ(after2026[1], before2026[1]) << "lines of other persons stay as they were";
    EXPECT_EQ(historyItemValue(commaTextToFields(after2024[3]), "lig"), kLig1);

    // A second run finds nothing left to change.
    const QByteArray raw = test::readAll(yearPath(2024));
    EXPECT_TRUE(anonymizePersonInHistory(12));
    // Equal bytes show that a run with nothing to change gives the same file content.
    EXPECT_EQ(test::readAll(yearPath(2024)), raw);
}

TEST_F(HistoryAnonymize, NothingChangesWhileAnotherStationHoldsTheLock) {
    const QString lockFile = dir.filePath(QStringLiteral("Data.wpf"));
    const TAccessProtectionRef protection = accessProtectionOf(lockFile); // the client database's lock becomes the default
    ASSERT_EQ(defaultAccessProtection(), protection);
    const QByteArray raw2024 = test::readAll(yearPath(2024));
    const QByteArray raw2026 = test::readAll(yearPath(2026));
    {
        // The lock has to be held by another process, since the same process could be granted it
        // again. The helper reports "locked" when it has it and keeps it until it is told "go".
        test::SecondProcess holder(QStringLiteral("access_lock_helper"), {QStringLiteral("hold"), lockFile});
        ASSERT_TRUE(holder.started());
        ASSERT_EQ(holder.line(), QByteArray("locked"));
        EXPECT_FALSE(anonymizePersonInHistory(12));
        EXPECT_EQ(test::readAll(yearPath(2024)), raw2024);
        EXPECT_EQ(test::readAll(yearPath(2026)), raw2026);
        // Blanking lines depends on the same lock and reports 0 lines instead of an error.
        EXPECT_EQ(deleteTaggedHistoryLines("2024", std::vector<int32_t>{makeHistoryLineTag(2024, 1)}), 0);
        EXPECT_EQ(test::readAll(yearPath(2024)), raw2024);
        holder.send("go");
        // Waiting for this answer matters: without it the next erasure could start before the lock
        // is free and fail by chance.
        EXPECT_EQ(holder.line(), QByteArray("released"));
    }
    // The refused run left nothing behind that would hinder a repetition.
    EXPECT_TRUE(anonymizePersonInHistory(12));
    EXPECT_NE(test::readAll(yearPath(2024)), raw2024);
}

TEST_F(HistoryAnonymize, EndingProgramStopsTheWalk) {
    const QByteArray raw = test::readAll(yearPath(2024));
    setApplicationTerminating(true);
    // A walk cut short returns false, so the caller can tell it from a finished erasure.
    EXPECT_FALSE(anonymizePersonInHistory(12));
    EXPECT_EQ(test::readAll(yearPath(2024)), raw);
    EXPECT_TRUE(anonymizePersonInHistory(0)) << "id 0 does nothing";
}

// A person's display name joins first and last name; the journal names the item by it.
QByteArray personDisplayName(TMiniDB&, int64_t, const QByteArrayList& fields, int) {
    QByteArray first, last;
    for (const QByteArray& f : fields) {
        // The two keys cannot be confused, as "vn=" does not start with "n=". The values are
        // stored encoded and must be decoded before they are joined.
        if (f.startsWith("n=")) last = decodeStoredValue(f.mid(2));
        if (f.startsWith("vn=")) first = decodeStoredValue(f.mid(3));
    }
    return first + ' ' + last;
}

TEST_F(History, ItemReferencesCarryTheCachedDisplayName) {
    const QByteArray person = fieldsToCommaText(
        {"i=7", "c=5", "n=" + encodeStoredValue("Meier"), "vn=" + encodeStoredValue("Eva")});
    const QByteArray key = fieldsToCommaText({"i=3", "c=4", "n=" + encodeStoredValue("Main;key")});
    // A database file written by hand: head, the largest id, then one line per item. LastID=7
    // makes 9 an id that cannot exist.
    ASSERT_TRUE(test::writeAll(dir.filePath(QStringLiteral("Client.ada")),
                               "\x01\r\nLastID=7\r\n" + person + "\r\n" + key + "\r\n"));
    TMiniDB db;
    // Set before the database is opened, so the builder is already there when the items are read.
    db.setNameBuilder(rcPerson, personDisplayName);
    ASSERT_TRUE(db.openDB(dir.path(), QStringLiteral("Client"), "Clavora"));
    // The journal keeps this pointer, so it has to be taken back before db goes out of scope at
    // the end of the test.
    setHistoryDatabase(&db);

    struct Case {
        int64_t id;
        uint8_t cls;
        QByteArray name;
    } cases[] = {
        {7, rcPerson, "Eva Meier"}, // the display name, not the raw "n"
        {3, rcKey, "Main,key"},     // ";" would end the reference
        {9, 0, ""},                 // beyond the database
    };
    for (const Case& c : cases) {
        QByteArray ref;
        // For an unknown item the id is still written, with class 0 and no name, so the entry can
        // be found by its number.
        historyObjectRefOfItem(ref, c.id);
        THistoryDataTermRec rec;
        parseHistoryObjectRef(ref, rec);
        EXPECT_EQ(rec.id, c.id);
        EXPECT_EQ(rec.cls, c.cls) << c.id;
        EXPECT_EQ(rec.name, c.name) << c.id;
    }
    setHistoryDatabase(nullptr);
    QByteArray ref;
    historyObjectRefOfItem(ref, 7);
    // The database is still open here, but the journal no longer asks it.
    EXPECT_EQ(ref, historyObjectRef(0, 7, {})) << "without a database neither class nor name";
}

TEST_F(History, NamesOfAClassAreCollectedOncePerNameAndId) {
    const QByteArray keyRef = historyObjectRef(rcKey, 3, "Main key");
    setYear(2025);
    writeTransfer(tmIssue, "2025-05-02", keyRef, historyObjectRef(rcPerson, 12, "Meier"),
                  historyObjectRef(rcPerson, 31, "Zorn"), kLig1); // only the first match counts
    logHistoryNew(rcPerson, 40, "Schulz", "");
    setYear(2026);
    logHistoryNew(rcPerson, 30, "Meier", "");
    // Meier with id 12 now stands in both years and is expected once. Meier with id 30 is another
    // person and gets a line of his own.
    logHistoryDel(rcPerson, 12, "Meier");

    struct Case {
        uint8_t cls;
        const char* filter;
        std::vector<std::pair<QByteArray, int64_t>> names;
    } cases[] = {
        {rcPerson, "", {{"Meier", 30}, {"Meier", 12}, {"Schulz", 40}}},
        {rcPerson, "meI", {{"Meier", 30}, {"Meier", 12}}},
        {rcPerson, "xyz", {}},
        {rcKey, "", {{"Main key", 3}}}, // o of the transfer
    };
    // Zorn is missing from the results since he is the second person in his line. The filter "meI"
    // finds Meier, so case does not matter.
    for (const Case& c : cases) {
        TStringList names;
        collectObjectHistory(c.cls, QString::fromLatin1(c.filter), &names);
        EXPECT_FALSE(names.sorted());
        ASSERT_EQ(names.count(), static_cast<int>(c.names.size())) << c.filter;
        for (int i = 0; i < names.count(); ++i) {
            EXPECT_EQ(names.get(i), c.names[static_cast<size_t>(i)].first);
            // The id travels in the object slot beside the name and is what tells the two Meiers
            // apart.
            EXPECT_EQ(historyNumberFromObject(names.getObject(i)), c.names[static_cast<size_t>(i)].second);
        }
    }
}

TEST_F(History, HandoverDocumentsAreFoundByLineAndByPerson) {
    const QByteArray keyRef = historyObjectRef(rcKey, 3, "Main key");
    setYear(2025);
    writeTransfer(tmIssue, "2025-05-02", keyRef, {}, historyObjectRef(rcPerson, 12, "Meier"), kLig1);
    logHistoryPdf(kLig1, kPdf1, "2025-05-02", "1", tmIssue);
    logHistoryPdf(kLig1, "no guid", "2025-05-02", "", tmIssue); // never indexed
    setYear(2026);
    // The return names the issue it follows up in "prelig". This link later leads from the
    // person's return to the documents of the issue.
    writeTransfer(tmReturn, "2026-05-02", keyRef, historyObjectRef(rcPerson, 12, "Meier"), {}, kLig2, kLig1);
    logHistoryPdf(kLig1, kPdf2, "2026-05-02", "2", tmIssueOverview);
    logHistoryPdf(kLig2, kPdf3, "2026-05-02", "3", tmReturnOverview);

    std::unique_ptr<TFoundPdfGuidsList> found = findPdfsOfHistoryLine(kLig1);
    ASSERT_TRUE(found);
    // The documents come from two year files, the older year first. The line whose document id is
    // no GUID is not among them.
    ASSERT_EQ(found->Count(), 2);
    EXPECT_EQ(found->item(0)->pdfGuid, QUuid::fromString(QString::fromLatin1(kPdf1)));
    EXPECT_EQ(found->item(1)->pdfDate, QByteArray("2026-05-02"));
    // Text that is no GUID, the null GUID and a GUID without documents all give a null pointer and
    // not an empty list.
    EXPECT_FALSE(findPdfsOfHistoryLine("nonsense"));
    EXPECT_FALSE(findPdfsOfHistoryLine("{00000000-0000-0000-0000-000000000000}"));
    EXPECT_FALSE(findPdfsOfHistoryLine("{31111111-2222-3333-4444-555555555555}"));

    // Modes: an overview also answers its plain mode.
    std::unique_ptr<TFoundPdfGuidsList> overviewFirst = findPdfsOfHistoryLine(kLig2);
    ASSERT_TRUE(overviewFirst);
    struct ModeCase {
        const TFoundPdfGuidsList* list;
        int32_t mode;
        const QByteArray* pdf;
    } modes[] = {{found.get(), tmIssue, &kPdf1},          {found.get(), tmIssueOverview, &kPdf2},
                 {overviewFirst.get(), tmReturn, &kPdf3}, {found.get(), tmReturn, nullptr},
                 {overviewFirst.get(), tmLost, nullptr},  {nullptr, tmIssue, nullptr}};
    // Asked for tmIssue, the first list answers with the plain document kPdf1. The second list
    // holds just a return overview, and that serves for tmReturn. A null list is allowed and finds
    // nothing.
    for (const ModeCase& m : modes) {
        const TPdfGuidAndLineGuid* entry = TFoundPdfGuidsList::findByTransferMode(m.list, m.mode);
        if (!m.pdf) {
            EXPECT_EQ(entry, nullptr) << m.mode;
            continue;
        }
        ASSERT_NE(entry, nullptr) << m.mode;
        EXPECT_EQ(entry->pdfGuid, QUuid::fromString(QString::fromLatin1(*m.pdf))) << m.mode;
    }
    TFoundPdfGuidsList empty;
    EXPECT_EQ(TFoundPdfGuidsList::findByTransferMode(&empty, tmIssue), nullptr);

    // An index already built learns a new document without being built again.
    TLogFile* file = historyLog().findOrCreateLogFile("2026", false);
    ASSERT_TRUE(file);
    TPdfGuidStore* store = historyPdfStore(file);
    ASSERT_TRUE(store);
    // The index covers this one year file: kPdf2 and kPdf3 were logged in 2026, kPdf1 in 2025.
    EXPECT_EQ(store->Count(), 2);
    logHistoryPdf(kLig2, kPdf1, "2026-05-03", "", tmReturn);
    EXPECT_EQ(historyPdfStore(file), store);
    // The pointer taken before the new entry is still valid, and the index behind it has grown.
    EXPECT_EQ(store->Count(), 3);

    // Documents of the person: issue (dest) and return (src, following up the issue).
    QStringList asked;
    // Stands in for the search for files: the path is made from the id and the date, so the
    // expected list can be written down without any real documents.
    setHandoverPdfFinder([&asked](const QString& guid, const QByteArray& date) {
        asked << guid;
        return QStringLiteral("/receipts/%1 %2.pdf").arg(guid, QString::fromLatin1(date));
    });
    QStringList paths;
    paths << QStringLiteral(
        "/receipts/{A1111111-2222-3333-4444-555555555555} 2025-05-02.pdf"); // held already
    // The walk finds the issue through "dest" and the return through "src". The return leads to
    // kPdf3 and kPdf1 of its own and, by "prelig", to kPdf1 and kPdf2 of the issue. The 2025 path
    // of kPdf1 is met more than once and listed once.
    collectHandoverPdfPaths(12, &paths);
    // 2025: the issue (dest); 2026: the return (src), its own documents first, then those of
    // the issue it follows up (prelig).
    auto receipt = [](char pdf, const char* date) {
        return QStringLiteral("/receipts/{A") + QLatin1Char(pdf) +
               QStringLiteral("111111-2222-3333-4444-555555555555} ") + QLatin1String(date) +
               QStringLiteral(".pdf");
    };
    // kPdf1 appears twice because its two entries have different dates, which gives two different
    // paths.
    const QStringList expected{receipt('1', "2025-05-02"), receipt('3', "2026-05-02"),
                               receipt('1', "2026-05-03"), receipt('2', "2026-05-02")};
    EXPECT_EQ(paths, expected) << paths.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(asked.contains(QStringLiteral("{A1111111-2222-3333-4444-555555555555}")));

    QStringList none;
    // Person 40 occurs in no line of this journal.
    collectHandoverPdfPaths(40, &none);
    EXPECT_TRUE(none.isEmpty());
    setApplicationTerminating(true);
    // The list still holds the paths of the earlier call, so the empty result shows that it is
    // cleared and not just left alone.
    collectHandoverPdfPaths(12, &paths);
    EXPECT_TRUE(paths.isEmpty()) << "an ending program leaves an empty list";
}

TEST_F(History, YearFilesAreCopiedWithTheirPendingLines) {
    setYear(2024);
    logHistoryLogin(rcUser, 7, "Admin");
    clock.setNow(QDateTime(QDate(2027, 2, 1), QTime(8, 0))); // the current year has no file
    // The hold keeps the next line in memory, so a copy made from the files on disk alone would
    // miss it.
    historyLog().beginHold();
    writeTransfer(tmIssue, "2025-05-02", historyObjectRef(rcKey, 3, "K"), {}, {}, {});
    const QString target = dir.filePath(QStringLiteral("Sandbox 1/"));
    EXPECT_TRUE(copyHistoryFilesTo(target));
    historyLog().endHold();
    for (int year : {2024, 2025}) {
        const QString copy = QDir(target).filePath(QStringLiteral("Log%1.alg").arg(year));
        // The original is read after the hold has ended. Equal content therefore means that the
        // waiting line went into both files.
        EXPECT_EQ(test::readAll(copy), test::readAll(yearPath(year))) << year;
        // Guards the comparison above, which two missing files might pass as well.
        EXPECT_FALSE(test::readAll(copy).isEmpty()) << year;
    }
    // The current year is in the list of years even without a file, and copying must not create
    // one for it.
    EXPECT_FALSE(QFileInfo::exists(QDir(target).filePath(QStringLiteral("Log2027.alg"))));
    // Copying again overwrites.
    EXPECT_TRUE(copyHistoryFilesTo(target));
}

TEST_F(History, AfterASwitchOfClientTheJournalTakesTheNewClientsLock) {
    installLogFileAccessLock(); // as at program start
    const QString first = dir.filePath(QStringLiteral("North"));
    const QString second = dir.filePath(QStringLiteral("South"));
    ASSERT_TRUE(QDir().mkpath(first) && QDir().mkpath(second));
    TMiniDB north;
    // Each client folder has its own lock file, Client.wpf, beside the database.
    ASSERT_TRUE(north.openDB(first, QStringLiteral("Client"), "Clavora"));
    setHistoryDataFolder(first);
    setHistoryDatabase(&north);
    // Writes once with the first client, so the journal has already used that client's lock before
    // the switch.
    logHistoryLogin(rcUser, 7, "Admin");
    TMiniDB south;
    ASSERT_TRUE(south.openDB(second, QStringLiteral("Client"), "Clavora"));
    // The switch takes both calls: one moves the files, the other changes the database behind the
    // journal.
    setHistoryDataFolder(second);
    setHistoryDatabase(&south);
    const QString southYear = QDir(second).filePath(QStringLiteral("Log2026.alg"));
    // Counts line ends on disk, so lines that still wait in memory are not included.
    auto linesInFile = [&southYear] { return test::readAll(southYear).count("\r\n"); };

    // The first client's lock held elsewhere does not stop the second client's journal.
    {
        // The helper is not told to let go. Leaving the block ends it, after the line has been
        // written in spite of it.
        test::SecondProcess other(QStringLiteral("access_lock_helper"),
                                  {QStringLiteral("hold"), QDir(first).filePath(QStringLiteral("Client.wpf"))});
        ASSERT_TRUE(other.started());
        ASSERT_EQ(other.line(), "locked");
        logHistoryLogin(rcUser, 7, "Admin");
        EXPECT_EQ(linesInFile(), 2) << "head and the line";
    }
    // The second client's lock held elsewhere: the line waits.
    {
        test::SecondProcess other(QStringLiteral("access_lock_helper"),
                                  {QStringLiteral("hold"), QDir(second).filePath(QStringLiteral("Client.wpf"))});
        ASSERT_TRUE(other.started());
        ASSERT_EQ(other.line(), "locked");
        logHistoryLogin(rcUser, 8, "Berta");
        EXPECT_EQ(linesInFile(), 2);
        // The line is not lost: it stays in memory with the year file until the lock can be had.
        EXPECT_EQ(historyLog().findOrCreateLogFile("2026", false)->pendingLineCount(), 1);
        // Blanking lines is refused as well.
        const int32_t tag = makeHistoryLineTag(2026, 1);
        EXPECT_EQ(deleteTaggedHistoryLines("2026", std::span<const int32_t>(&tag, 1)), 0);
        other.send("go");
        ASSERT_EQ(other.line(), "released");
    }
    // With the lock free again, the waiting line reaches the file behind the two that are there.
    EXPECT_TRUE(historyLog().flushAll(true, false));
    EXPECT_EQ(linesInFile(), 3);
    // Both databases are locals of this test, so the journal must let go of the pointer before
    // they are destroyed.
    setHistoryDatabase(nullptr);
    resetLogFilesUnit();
}

TEST_F(History, AZeroByteInAYearFileLosesNoLaterLine) {
    setYear(2026);
    // These resets make sure that the file is looked at afresh and that the status list holds no
    // entry from an earlier test.
    resetLogFilesUnit();
    resetGlobalStatusList();
    // The zero byte is added as a piece of its own, because in the literal it would end the
    // string. The first 6 bytes are the head line and "bro".
    ASSERT_TRUE(test::writeAll(yearPath(2026), QByteArray("\x01\r\nbro", 6) + QByteArray(1, '\0') + "ken\r\n"));
    logHistoryLogin(rcUser, 7, "Admin");
    logHistoryDel(rcKey, 3, "K-3");

    // Both lines are in the file, read by another workstation.
    const std::vector<QByteArray> lines = diskLines(2026);
    // Head, damaged line and two entries. A reader that stopped at the zero byte would return
    // fewer.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[2].startsWith("a=Login,")) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith("a=Del,")) << lines[3].toStdString();
    // The damage is reported once: one status entry, one message.
    int messages = 0;
    // Two entries were written and the file was read again since, so a report on each access would
    // give more than one.
    for (const auto& r : shown.requests) messages += r.message.contains(QLatin1String("#221")) ? 1 : 0;
    EXPECT_EQ(messages, 1);
    int entries = 0;
    for (int i = 0; i < globalStatusList()->count(); ++i)
        entries += globalStatusList()->entry(i)->Code == rDataContainsZeros ? 1 : 0;
    EXPECT_EQ(entries, 1);
    // Found by search as well.
    TStringList found;
    // The search goes through the journal's own list, where the damaged line must not hide the
    // ones after it.
    findHistoryLines(rcKey, 3, "2026", &found);
    EXPECT_EQ(found.count(), 1);
    resetLogFilesUnit();
}


} // namespace
