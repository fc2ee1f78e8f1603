/*
 * Takes the stock-taking of keys through its whole round: the template is exported, a counted
 * sheet is written as a file, checked against the database, confirmed by the user, booked, saved
 * and journalled. Most import tests store keys, save the database, write a sheet whose path the
 * file chooser then returns, queue the answers to the coming questions and call the import. The
 * answers must be queued first, because the import asks while it runs. Results are read from the
 * saved fields, the messages shown and the journal lines. Row numbers in messages count from 1
 * with the header as row 1, whereas the sheet object counts rows and columns from 0.
 */
#include "admin/StockCountUnit.h"
#include "admin/AdminToolFixture.h"

#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/LngUnit.h"
#include "foundation/ParamsUnit.h"
#include "output/PrintSelectUnit.h"
#include "platform/OsFile.h"
#include "shell/BasicsWinUnit.h"
#include "support/FolderDigest.h"
#include "support/LngTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <map>
#include <set>

namespace clavora::test {
namespace {

// A text is taken only if it is written just as the number itself would be, and -1 stands for
// everything refused. 2147483647 is the largest int32_t, so one more is refused instead of
// wrapping. "5 " is refused here although a sheet cell " 8 " is booked as 8 further down, so
// blanks around a count have to go before this check.
TEST(StockCountRules, OnlyCanonicalCountsFromZeroAreTaken) {
    const std::pair<const char*, int32_t> cases[] = {
        {"0", 0},  {"7", 7},   {"2147483647", 2147483647}, {"05", -1}, {"+5", -1},  {"5.0", -1},
        {"-1", -1}, {"-0", -1}, {"2147483648", -1},        {"5 ", -1}, {"fünf", -1}, {"", -1},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(StockCountUnit::canonicalCount(QString::fromUtf8(text)), expected) << text;
}

// Gives the tests German texts, two named key systems and file choosers that answer without a
// dialog. Keys refer to their system by number, sheets by name: 1 is Haus A and 2 is Haus B.
class StockCountTest : public AdminToolFixture {
protected:
    void SetUp() override {
        AdminToolFixture::SetUp();
        ResetGlobalLngEnv();
        ASSERT_NE(LoadLngFile(GlobalLngEnv(), programLanguageFile()), nullptr);
        GlobalLngEnv()->setLanguage(kLangGerman, kLangGerman);
        shellGlobals().keySystemNames[1] = QStringLiteral("Haus A");
        shellGlobals().keySystemNames[2] = QStringLiteral("Haus B");
        // Opened files are noted instead of being handed to another program. The lambda captures
        // this, so it must be replaced before the fixture is destroyed; the opener it displaces is
        // kept for that.
        previousOpener = setUrlOpener([this](const QString& path, bool) {
            opened << path;
            return true;
        });
    }
    // Undoes SetUp in reverse, the base fixture last. The choosers are cleared because some of
    // them hold references to locals of a test that has ended, and the language is reset because
    // some tests switch to English.
    void TearDown() override {
        setUrlOpener(previousOpener);
        (void)setInventorySheetChooser(nullptr);
        (void)setSpreadsheetFileChooser(nullptr);
        ResetGlobalLngEnv();
        AdminToolFixture::TearDown();
    }
    // A counted sheet as a CSV file (rows of "A;B;C;D"); the import is pointed at it.
    QString countedSheet(const QStringList& rows) {
        // Every call overwrites the same file, so a test can run several sheets one after another
        // and the chooser gives the latest.
        const QString file = dir.filePath(QStringLiteral("counted.csv"));
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write((rows.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
        // The file is closed before the import opens it, so that no buffered rows are missing.
        f.close();
        (void)setInventorySheetChooser([file](const QString&) { return file; });
        return file;
    }
    // Stores a key and returns its ID. An empty ks means no key system; an empty cnt or total is a
    // field without a number, which the tests keep apart from zero.
    int64_t key(const char* name, const char* ks, const char* cnt, const char* total) {
        return item(rcKey, {{"n", name}, {"ks", ks}, {"cnt", cnt}, {"total", total}});
    }

    // Holds the opener found in SetUp until TearDown puts it back.
    TUrlOpener previousOpener;
    QStringList opened;
};

// The deleted key and the key bunch must not be listed, which leaves three of the five items. They
// come out in the order they were stored, not sorted by system or name.
TEST_F(StockCountTest, TheTemplateListsEveryKeyWithItsKeySystemAndStock) {
    (void)key("Tor", "1", "3", "10");
    const int64_t gone = key("Weg", "1", "1", "1");
    ASSERT_TRUE(db().deleteItem(gone));
    (void)item(rcKeyBunch, {{"n", "Bund"}, {"ks", "1"}, {"cnt", "1"}});
    (void)key("Tor", "", "", "");
    (void)key("Keller", "2", "12", "");
    ASSERT_TRUE(db().saveDB());
    // The answer is a .csv path although an .xlsx name is suggested: the export has to write to
    // the path it is given.
    const QString file = dir.filePath(QStringLiteral("template.csv"));
    (void)setSpreadsheetFileChooser([&](const QString& suggested) {
        EXPECT_TRUE(suggested.startsWith(QString::fromUtf8("Schl\xC3\xBCssel-Inventur "))) << suggested.toStdString();
        EXPECT_TRUE(suggested.endsWith(QStringLiteral(".xlsx")));
        return file;
    });

    ASSERT_TRUE(exportInventoryTemplate());
    EXPECT_EQ(opened, QStringList{file}) << "the written template is opened";
    EXPECT_EQ(lastInventoryTemplateFile(), file);
    const TSheetReadResult read = readSpreadsheetFile(file);
    ASSERT_TRUE(read.ok) << read.error.toStdString();
    const TSheetTexts& s = read.sheet;
    // lastRow() is an index: the header is row 0, so three keys end at row 3.
    ASSERT_EQ(s.lastRow(), 3) << "header and the three active keys";
    EXPECT_EQ(s.text(0, 0), QString::fromUtf8("Schlie\xC3\x9F" "anlage"));
    EXPECT_EQ(s.text(2, 0), GetLngTextFmt(259, PackedDateToText(DateToPackedDate(platform::currentClock().today()))));
    // A key without a system gets an empty first cell, and an empty stock stays empty instead of
    // turning into 0.
    const QStringList expected[] = {
        {QStringLiteral("Haus A"), QStringLiteral("Tor"), QStringLiteral("3")},
        {QString(), QStringLiteral("Tor"), QString()},
        {QStringLiteral("Haus B"), QStringLiteral("Keller"), QStringLiteral("12")},
    };
    for (int row = 1; row <= 3; ++row) {
        for (int col = 0; col < 3; ++col) EXPECT_EQ(s.text(col, row), expected[row - 1][col]) << row << ',' << col;
        // The fourth column is left blank for the counted number, which the import reads from
        // there.
        EXPECT_TRUE(s.text(3, row).isEmpty());
    }
}

TEST_F(StockCountTest, CountsAreBookedWithTheirJournalLinesAndOneSave) {
    // A booking moves the total by the same difference as the stock. Here Haus A's Tor goes from 3
    // / 10 to 7 / 14 with its first row, then to 9 / 16 with its last.
    const int64_t hausA = key("Tor", "1", "3", "10");
    const int64_t noSystem = key("Tor", "", "2", "");
    const int64_t hausB = key("Tor", "2", "5", "5");
    const int64_t same = key("Gleich", "1", "4", "4");
    const int64_t uncounted = key("Leer", "1", "6", "6");
    ASSERT_TRUE(db().saveDB());
    countedSheet({
        QStringLiteral("Schließanlage;Schlüssel;Bestand;gezählt"),
        QStringLiteral("Haus A;Tor;3;7"),
        QStringLiteral(";  tor ;2;0"),
        QStringLiteral(";;;"),
        QStringLiteral("haus a;Gleich;4;4"),
        QStringLiteral("Haus A;Leer;6;"),
        QStringLiteral("Haus B;Tor;5; 8 "),
        QStringLiteral("Haus A;Tor;;9"),
    });
    // The first Yes lets the totals grow, the second confirms the booking. The third message only
    // reports the result.
    yes();
    yes();
    ASSERT_TRUE(importInventoryCounts(hooks));

    // Growing totals are asked about before the booking itself, hence the question is looked up at
    // index 1.
    ASSERT_EQ(shown.requests.size(), 3u) << "the totals that grow, the question and what was booked";
    const QString question = shown.requests[1].message;
    EXPECT_EQ(shown.requests.back().message,
              TranslateText(QStringLiteral("Inventur gebucht: %1 Best\u00E4nde ge\u00E4ndert, %2 unver\u00E4ndert."),
                            kLangGerman)
                  .Text.arg(4)
                  .arg(1));
    // Five rows carry a count: 7, 0, 4, 8 and 9. The blank row and the row of Leer, whose count is
    // empty, are passed over without an error.
    EXPECT_EQ(question, GetLngTextFmt(261, QStringLiteral("5")) + u'\r' + GetLngTextFmt(262, QStringLiteral("1")) +
                            QStringLiteral("\rFortsetzen?"));
    const std::pair<int64_t, std::pair<const char*, const char*>> after[] = {
        {hausA, {"9", "16"}}, // 3 → 7 → 9: a key named twice is booked twice
        {noSystem, {"0", ""}}, // an empty total stays empty
        {hausB, {"8", "8"}},
        {same, {"4", "4"}},
        {uncounted, {"6", "6"}},
    };
    for (const auto& [id, v] : after) {
        EXPECT_EQ(savedField(id, "cnt"), QByteArray(v.first)) << id;
        EXPECT_EQ(savedField(id, "total"), QByteArray(v.second)) << id;
    }
    EXPECT_FALSE(db().isModified());
    EXPECT_EQ(refreshes, 1);
    const std::vector<QByteArray> lines = journalLines("Inv");
    // The lines follow the rows of the sheet, with the unchanged Gleich left out: 7, 0, 8 and 9.
    // Haus A's Tor therefore has both the first and the last line.
    ASSERT_EQ(lines.size(), 4u) << "no line for an unchanged stock";
    EXPECT_TRUE(lines[0].contains("c=4;i=" + QByteArray::number(hausA) + ";")) << lines[0].constData();
    EXPECT_TRUE(lines[0].contains("stock=7 / 14")) << lines[0].constData();
    // An empty total leaves nothing after the slash, not a 0.
    EXPECT_TRUE(lines[1].contains("stock=0 / ")) << lines[1].constData();
    EXPECT_TRUE(lines[3].contains("stock=9 / 16")) << lines[3].constData();
}

// The counts of the key's only cabinet follow the count; a key in several cabinets keeps them
// and is named, and the import ends saying what it booked, in the user's language.
TEST_F(StockCountTest, TheCabinetFollowsTheCountAndTheImportSaysWhatItBooked) {
    const int64_t one = key("Tor", "1", "2", "2");
    const int64_t two = key("Keller", "1", "4", "4");
    const int64_t cabA = item(rcKeyCabinet, {{"n", "Schrank A"}});
    const int64_t cabB = item(rcKeyCabinet, {{"n", "Schrank B"}});
    // Links a key to a cabinet and sets ct and tl in both directions, since each direction is set
    // and read on its own.
    const auto place = [&](int64_t k, int64_t cab, const char* n) {
        link(k, cab);
        for (const auto& [a, b] : {std::pair{k, cab}, std::pair{cab, k}}) {
            db().setLinkSetting(a, b, "ct", n);
            db().setLinkSetting(a, b, "tl", n);
        }
    };
    place(one, cabA, "2");
    place(two, cabA, "2");
    place(two, cabB, "2");
    ASSERT_TRUE(db().saveDB());
    countedSheet({QStringLiteral("A;B;C;D"), QStringLiteral("Haus A;Tor;2;1"), QStringLiteral("Haus A;Keller;4;3")});
    // One answer is enough: both counts lie below the stock, so no total grows and only the
    // booking question comes.
    yes();
    ASSERT_TRUE(importInventoryCounts(hooks));
    // A second database object opened from the folder shows what was really saved, apart from what
    // db() holds in memory.
    auto fresh = std::make_unique<TMiniDB>();
    ASSERT_TRUE(fresh->openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
    EXPECT_EQ(fresh->getItemField(one, "cnt") + "/" + fresh->getItemField(one, "total"), QByteArray("1/1"));
    for (const auto& [a, b] : {std::pair{one, cabA}, std::pair{cabA, one}})
        EXPECT_EQ(fresh->getLinkSetting(a, b, "ct") + "/" + fresh->getLinkSetting(a, b, "tl"), QByteArray("1/1"))
            << "the cabinet follows the count on both sides";
    // Keller drops from 4 to 3 but lies in two cabinets with 2 each. The count does not tell which
    // one lacks a piece, so both keep their numbers and the key is named in the closing message.
    EXPECT_EQ(fresh->getLinkSetting(two, cabA, "ct"), QByteArray("2")) << "no cabinet is guessed";
    EXPECT_EQ(fresh->getLinkSetting(two, cabB, "ct"), QByteArray("2"));
    const QString said = shown.requests.back().message;
    EXPECT_TRUE(said.startsWith(QString::fromUtf8("Inventur gebucht: 2 Best\xC3\xA4nde ge\xC3\xA4ndert, 0 unver"))) << said.toStdString();
    EXPECT_TRUE(said.endsWith(QStringLiteral("\rKeller"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("Tor")));

    // The text is made in the language set at the time of the call, so switching here is enough
    // and no second import is needed.
    GlobalLngEnv()->setLanguage(kLangEnglish, kLangEnglish);
    TInvBookingResult english;
    english.count = 3;
    english.count2 = 1;
    EXPECT_EQ(inventoryBookedText(english), QStringLiteral("Stock-taking booked: 3 stocks changed, 1 unchanged."));
}

// The closing message names one changed stock in the singular, in both languages.
TEST_F(StockCountTest, TheClosingMessageCountsInTheRightNumber) {
    // Only the number of changed stocks decides between singular and plural, and 0 takes the
    // plural. The unchanged ones are given without a noun, so their wording is the same for 1 and
    // for 5.
    const struct {
        uint8_t language;
        int32_t changed, unchanged;
        const char* said;
    } cases[] = {
        {kLangEnglish, 1, 0, "Stock-taking booked: 1 stock changed, 0 unchanged."},
        {kLangEnglish, 0, 1, "Stock-taking booked: 0 stocks changed, 1 unchanged."},
        {kLangEnglish, 2, 5, "Stock-taking booked: 2 stocks changed, 5 unchanged."},
        {kLangGerman, 1, 1, "Inventur gebucht: 1 Bestand ge\xC3\xA4ndert, 1 unver\xC3\xA4ndert."},
        {kLangGerman, 3, 0, "Inventur gebucht: 3 Best\xC3\xA4nde ge\xC3\xA4ndert, 0 unver\xC3\xA4ndert."},
    };
    for (const auto& c : cases) {
        GlobalLngEnv()->setLanguage(c.language, c.language);
        TInvBookingResult booked;
        booked.count = c.changed;
        booked.count2 = c.unchanged;
        EXPECT_EQ(inventoryBookedText(booked), QString::fromUtf8(c.said));
    }
}

// The counted sheet is read in the columns the check uses (key system, key, counted): the stock
// and whatever follows the counted number are left out, in every format.
TEST(StockCountSheet, OnlyTheColumnsTheCheckUsesAreRead) {
    TSheetTexts sheet;
    const QStringList header = {QStringLiteral("Anlage"), QStringLiteral("Schl\u00FCssel"), QStringLiteral("Bestand"),
                                QStringLiteral("Gez\u00E4hlt"), QStringLiteral("Bemerkung")};
    // The long remark gives the size check below its meaning: the texts of the first four columns
    // come to about forty characters, so reading the remark as well would far exceed the limit of
    // 100.
    const QStringList row = {QStringLiteral("Haus A"), QStringLiteral("Tor"), QStringLiteral("7"), QStringLiteral("5"),
                             QString(5000, u'n')};
    for (int c = 0; c < header.size(); ++c) {
        ASSERT_TRUE(sheet.setText(c, 0, header[c]));
        ASSERT_TRUE(sheet.setText(c, 1, row[c]));
    }
    QTemporaryDir dir;
    for (const char* name : {"counted.csv", "counted.xlsx", "counted.ods"}) {
        SCOPED_TRACE(name);
        const QString file = dir.filePath(QLatin1String(name));
        // The format follows from the file name, so the same sheet is written as CSV, XLSX and ODS
        // in turn.
        ASSERT_TRUE(writeSheetFile(sheet, file, sfByExtension, QStringLiteral("T")).ok);
        const TSheetReadResult read = readInventorySheet(file);
        ASSERT_TRUE(read.ok) << read.error.toStdString();
        EXPECT_EQ(read.sheet.lastRow(), 1);
        EXPECT_EQ(read.sheet.text(0, 1), QStringLiteral("Haus A"));
        EXPECT_EQ(read.sheet.text(1, 1), QStringLiteral("Tor"));
        // The skipped stock leaves an empty cell and the columns do not move up: the counted
        // number is still found in column 3.
        EXPECT_EQ(read.sheet.text(2, 1), QString()) << "the stock is not read";
        EXPECT_EQ(read.sheet.text(3, 1), QStringLiteral("5"));
        EXPECT_EQ(read.sheet.lastCol(), 3) << "nothing beyond the counted number";
        EXPECT_LT(read.sheet.rows.textChars(), 100);
    }
}

TEST_F(StockCountTest, EveryRefusedRowIsReportedAndNothingIsBooked) {
    const int64_t k = key("Tor", "1", "3", "3");
    ASSERT_TRUE(db().saveDB());
    // Kept to show that a refused sheet leaves the database file the same byte for byte.
    const QByteArray before = dbFileBytes();
    // Row 2 is good and row 3, with 05, is the first faulty one. The good row must not be booked,
    // and the faults after row 3 are not reported.
    countedSheet({
        QStringLiteral("A;B;C;D"),
        QStringLiteral("Haus A;Tor;3;4"),
        QStringLiteral("Haus A;Tor;3;05"),
        QStringLiteral("Haus A;;3;4"),
        QStringLiteral("Haus Z;Tor;3;4"),
        QStringLiteral("Haus B;Tor;3;4"),
        QStringLiteral("Haus A;Tor;3;-1"),
    });
    EXPECT_FALSE(importInventoryCounts(hooks));
    ASSERT_EQ(shown.requests.size(), 1u) << "the error, no question";
    // The first faulty row ends the check with its error.
    EXPECT_EQ(lastMessage(), GetLngTextFmt(256, QStringLiteral("3")) + QStringLiteral(".\r") +
                                 GetLngTextFmt(257, QStringLiteral("05")));
    EXPECT_EQ(dbFileBytes(), before);
    // Each kind of fault, as the first faulty row of its sheet.
    const struct {
        // In turn: no key name, an unknown key system, a known system that has no such key, and a
        // count below zero.
        const char* row;
        QString message;
    } faults[] = {
        {"Haus A;;3;4", GetLngTextFmt(228, QStringLiteral("3"))},
        {"Haus Z;Tor;3;4", GetLngTextFmt(258, QStringLiteral("Haus Z"))},
        {"Haus B;Tor;3;4", GetLngTextFmt(263, QStringLiteral("Tor"))},
        {"Haus A;Tor;3;-1", GetLngTextFmt(257, QStringLiteral("-1"))},
    };
    for (const auto& f : faults) {
        // The tested row stands at row 3 between a good row and another faulty one. The message
        // must name row 3 and its own fault, not the x in row 4.
        countedSheet({QStringLiteral("A;B;C;D"), QStringLiteral("Haus A;Tor;3;4"), QString::fromUtf8(f.row),
                      QStringLiteral("Haus A;Tor;3;x")});
        EXPECT_FALSE(importInventoryCounts(hooks)) << f.row;
        EXPECT_EQ(lastMessage(), GetLngTextFmt(256, QStringLiteral("3")) + QStringLiteral(".\r") + f.message)
            << f.row;
    }

    // Twenty-five faulty rows still give a message of two lines, so its length does not grow with
    // the sheet.
    QStringList manyBad{QStringLiteral("A;B;C;D")};
    for (int i = 0; i < 25; ++i) manyBad << QStringLiteral("Haus A;Tor;3;x");
    countedSheet(manyBad);
    EXPECT_FALSE(importInventoryCounts(hooks));
    EXPECT_EQ(lastMessage().split(u'\r').size(), 2) << "one row, its number and its fault";
    EXPECT_EQ(db().getItemField(k, "cnt"), QByteArray("3"));

    // Rows without a count are no fault in themselves, but a sheet with nothing else to book is
    // refused with a message of its own.
    countedSheet({QStringLiteral("A;B;C;D"), QStringLiteral("Haus A;Tor;3;"), QStringLiteral(";;;")});
    EXPECT_FALSE(importInventoryCounts(hooks));
    EXPECT_EQ(lastMessage(), GetLngText(264)) << "no counted line";

    // The file is never created; the message has to name the path that could not be read.
    const QString missing = dir.filePath(QStringLiteral("missing.xlsx"));
    (void)setInventorySheetChooser([&](const QString&) { return missing; });
    EXPECT_FALSE(importInventoryCounts(hooks));
    EXPECT_EQ(lastMessage(), GetLngText(113) + u'\r' + missing);
    // Covers all the refused imports above: not one of them left a journal line.
    EXPECT_TRUE(journalLines("Inv").empty());
}

// A row is matched by key system and name together. Among several active keys that match, the one
// stored first wins, and more than one row may point at the same key.
TEST_F(StockCountTest, EachRowFindsTheFirstActiveKeyOfItsSystemAndName) {
    const int64_t gone = key("Tor", "1", "1", "1");
    // Deleted before its twins are stored, so it would win by order if deleted keys were still
    // looked at.
    ASSERT_TRUE(db().deleteItem(gone));
    const int64_t first = key("Tor", "1", "1", "1");
    (void)key("TOR", "1", "1", "1");
    // Stored with two blanks between the words but looked up with one, so runs of blanks must
    // count as one when names are compared.
    const int64_t spaced = key("Hof  Nord", "2", "1", "1");
    const int64_t plain = key("Tor", "", "1", "1");
    (void)item(rcKeyBunch, {{"n", "Bund"}, {"ks", "1"}});
    TSheetTexts sheet;
    const struct {
        const char* system;
        const char* name;
        int64_t found; // 0: the row is refused
    } rows[] = {
        {"Haus A", "Tor", first},       // the deleted key is passed over, the later twin too
        {"haus a", " tor ", first},     // key system and name without regard to case
        {"Haus B", "hof nord", spaced}, // inner blanks as names are matched
        {"", "Tor", plain},             // no key system: the key without one
        {"Haus A", "Tor", first},       // the same row again finds the same key
        {"Haus B", "Tor", 0},
        {"Haus A", "Bund", 0}, // a key bunch is no key
    };
    // The rows that find a key on one sheet; each refused one on a sheet of its own, since the
    // first faulty row ends the check.
    int32_t row = 1;
    for (const auto& r : rows) {
        if (r.found == 0) continue;
        (void)sheet.setText(0, row, QString::fromUtf8(r.system));
        (void)sheet.setText(1, row, QString::fromUtf8(r.name));
        (void)sheet.setText(3, row, QStringLiteral("1"));
        // Advances only for rows put on the sheet, so the rows that find a key lie without gaps at
        // indexes 1 to 5.
        ++row;
    }
    const TInvCheck check = checkInventorySheet(db(), sheet);
    EXPECT_TRUE(check.errors.empty());
    std::map<int32_t, int64_t> found;
    // A row missing from the check's lines reads as 0 from the map later, which can't equal the ID
    // expected for it.
    for (const TInvLine& line : check.lines) found[line.RowNo] = line.KeyID;
    // Restarts at 2 because RowNo counts from 1: the row at sheet index 1 is reported as 2, the
    // last one at index 5 as 6.
    row = 2;
    for (const auto& r : rows) {
        // A refused row was not on the shared sheet, so it is checked alone and skips the
        // increment of row; otherwise the rows after it would be compared with the wrong line.
        if (r.found == 0) {
            TSheetTexts alone;
            (void)alone.setText(0, 1, QString::fromUtf8(r.system));
            (void)alone.setText(1, 1, QString::fromUtf8(r.name));
            (void)alone.setText(3, 1, QStringLiteral("1"));
            const TInvCheck refused = checkInventorySheet(db(), alone);
            ASSERT_EQ(refused.errors.size(), 1u) << r.name;
            EXPECT_EQ(refused.errors[0].RowNo, 2) << r.name;
            continue;
        }
        EXPECT_EQ(found[row], r.found) << row;
        ++row;
    }
}

// Four ways for an import to end without a booking, run one after the other on the same key and
// sheet. Each obstacle is lifted before the next begins, so that every refusal has its own cause.
TEST_F(StockCountTest, DeclinedBlockedOrUnsavedBookingsChangeNothing) {
    const int64_t k = key("Tor", "1", "3", "3");
    ASSERT_TRUE(db().saveDB());
    // The count lies below the stock, so no total would grow and a single answer covers each run.
    countedSheet({QStringLiteral("A;B;C;D"), QStringLiteral("Haus A;Tor;3;2")});

    shown.queueAnswer(platform::mrCancel);
    EXPECT_FALSE(importInventoryCounts(hooks));

    userAuth().Rights[UserCanEditKeys] = UaNo;
    EXPECT_FALSE(importInventoryCounts(hooks)) << "booking keys needs the keys right";
    userAuth().setAll(UaYesAll);

    // A fatal failure inside the helper would only leave the helper. The wrapper stops the test as
    // well, so that it does not go on without the key being held.
    ASSERT_NO_FATAL_FAILURE(holdElsewhere(k));
    yes();
    EXPECT_FALSE(importInventoryCounts(hooks)) << "another workstation edits";
    ASSERT_NO_FATAL_FAILURE(releaseElsewhere());

    {
        // Saving fails only inside this block; the object's end restores it for the checks that
        // follow.
        platform::ScopedFailingDiskSync failing;
        yes();
        EXPECT_FALSE(importInventoryCounts(hooks)) << "the save fails";
    }
    // First the value on disk, then the one in memory: the failed run had already changed the
    // latter and has to take it back.
    EXPECT_EQ(savedField(k, "cnt"), QByteArray("3"));
    EXPECT_EQ(db().getItemField(k, "cnt"), QByteArray("3")) << "the failed run's change is thrown away";
    EXPECT_TRUE(journalLines("Inv").empty());
}

TEST_F(StockCountTest, AnotherProgramIsRefusedTheDatabaseWhileCountsAreBooked) {
    const int64_t k = key("Tor", "1", "3", "3");
    ASSERT_TRUE(db().saveDB());
    countedSheet({QStringLiteral("A;B;C;D"), QStringLiteral("Haus A;Tor;3;4")});
    QByteArray during;
    // The callback tries the lock from another program while the import is at work. during is
    // empty until then, so the result "refused" also proves that the callback ran.
    CheckingProgress progress([&] { during = otherProgramGetsLock(); });
    hooks.progress = &progress;
    yes();
    yes();
    ASSERT_TRUE(importInventoryCounts(hooks));
    EXPECT_EQ(during, "refused");
    // Once the import is over, the other program gets the lock again.
    EXPECT_EQ(otherProgramGetsLock(), "locked");
    EXPECT_EQ(savedField(k, "cnt"), QByteArray("4"));
}

// A count above the stock (the total less the copies out) makes the total grow: the import asks
// first, naming each such key and by how much; No leaves every file as it was, Yes books it.
TEST_F(StockCountTest, ACountAboveTheStockAsksWhetherTheTotalGrows) {
    // One piece is in stock and two are out. Counting 2 means one more than there should be, so
    // the total would go from 3 to 4.
    const int64_t grows = key("Tor", "1", "1", "3"); // 2 of 3 out
    const int64_t twice = key("Hof", "1", "2", "2");
    const int64_t fewer = key("Keller", "1", "4", "4");
    ASSERT_TRUE(db().saveDB());
    // Hof is named twice, 2 to 3 and then 3 to 5, and is asked about once with the sum of both
    // steps: by 3, from 2 to 5. Keller loses pieces and is not mentioned.
    countedSheet({QStringLiteral("A;B;C;D"), QStringLiteral("Haus A;Tor;1;2"),
                  QStringLiteral("Haus A;Hof;2;3"), QStringLiteral("Haus A;Hof;3;5"),
                  QStringLiteral("Haus A;Keller;4;1")});
    const QString expected = QString::fromUtf8(
        "Bei diesen Schl\xC3\xBCsseln wurden mehr St\xC3\xBC"
        "ck gez\xC3\xA4hlt, als nach Gesamtanzahl "
        "und ausgegebenen St\xC3\xBC"
        "cken vorhanden sind; ihre Gesamtanzahl w\xC3\xBCrde erh\xC3\xB6ht:"
        "\rTor: um 1 (von 3 auf 4)\rHof: um 3 (von 2 auf 5)\r\rGesamtanzahl erh\xC3\xB6hen?");
    // Taken over the whole folder, so a changed journal or any other file would show up too, not
    // just the database.
    const FolderDigest before = folderDigest(dir.path());
    shown.queueAnswer(platform::mrNo);
    EXPECT_FALSE(importInventoryCounts(hooks));
    ASSERT_EQ(shown.requests.size(), 1u) << "nothing asked after No";
    EXPECT_EQ(shown.requests.front().message, expected);
    EXPECT_EQ(folderDigest(dir.path()), before) << "No changes nothing";

    // Emptied so that front() is again the growth question, this time of the second run.
    shown.requests.clear();
    yes();
    yes();
    ASSERT_TRUE(importInventoryCounts(hooks));
    EXPECT_EQ(shown.requests.front().message, expected);
    for (const auto& [id, v] :
         {std::pair{grows, "2 / 4"}, std::pair{twice, "5 / 5"}, std::pair{fewer, "1 / 1"}})
        EXPECT_EQ(savedField(id, "cnt") + " / " + savedField(id, "total"), QByteArray(v)) << id;

    // Counts that do not exceed any stock ask nothing more than the booking's question.
    const auto growthOf = [this](const char* row) {
        // Works out the question's text without booking anything, so each call starts from the
        // same stocks. After the import above, Tor stands at 2 / 4.
        const QString file = countedSheet({QStringLiteral("A;B;C;D"), QString::fromUtf8(row)});
        return inventoryGrowthText(db(), checkInventorySheet(db(), readInventorySheet(file).sheet).lines);
    };
    EXPECT_TRUE(growthOf("Haus A;Tor;2;2").isEmpty());
    EXPECT_TRUE(growthOf("Haus A;Tor;2;1").isEmpty());

    GlobalLngEnv()->setLanguage(kLangEnglish, kLangEnglish);
    // A count of 6 is four above the stock of 2, so the total of 4 would become 8.
    EXPECT_EQ(
        growthOf("Haus A;Tor;2;6"),
        QStringLiteral("More pieces were counted of this key than there are by its total and the pieces "
                       "out; its total would grow:\rTor: by 4 (from 4 to 8)\r\rIncrease the total?"))
        << "one key in the singular";
}

} // namespace
} // namespace clavora::test
