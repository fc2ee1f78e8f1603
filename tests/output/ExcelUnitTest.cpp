/*
 * Runs spreadsheet export and import against each other: sheets of awkward texts are written to
 * files or byte arrays, read back and compared cell by cell. Small helpers build the sheets, pack
 * hand-written XML into xlsx and ods archives and strip trailing empty cells, so a case needs
 * little more than its input and the expected rows or a piece of the error text. Refused input has
 * to give an error and a sheet without cells, which shows as a last row of -1. Further cases drive
 * the packed row storage beside a plain list of string lists, with fixed random sequences. The
 * last ones bring in a second process that reads during writes, and an installed office suite.
 */
#include "output/ExcelUnit.h"
#include "foundation/FileCtrl2.h"

#include "output/ExcelFormats.h"
#include "output/TableUnit.h"
#include "shell/ContactUnit.h"
#include "support/FileSizeLimit.h"
#include "support/SecondProcess.h"
#include "support/TestPaths.h"
#include "support/TestSupport.h"
#include "support/ZipPatch.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace clavora;
using clavora::test::patchZipEntry;
using clavora::test::ZipField;

namespace {

// A file that cannot be opened gives the same empty array as an empty file. A missing file
// therefore shows up as a failed comparison of contents at the caller, not as an error here.
QByteArray fileBytes(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Texts that trip writers up: umlauts, blanks at the ends and in runs, TAB, line breaks,
// quotes, separators, a leading apostrophe, characters outside the BMP, an empty row between.
TSheetTexts trickySheet() {
    // The order of the arguments is column, then row. Row 2 is never set and comes into being when
    // row 3 is written, and column 2 of row 0 is skipped in the same way, so both an empty row and
    // an empty cell stand between filled ones.
    TSheetTexts s;
    s.setText(0, 0, QStringLiteral("Schlüssel"));
    s.setText(1, 0, QStringLiteral("Tür; \"Nord\""));
    s.setText(3, 0, QStringLiteral("  two  blanks  "));
    s.setText(0, 1, QStringLiteral("a\tb"));
    s.setText(1, 1, QStringLiteral("line1\nline2"));
    s.setText(2, 1, QStringLiteral("'quoted"));
    s.setText(0, 3, QStringLiteral("Straße 𝄞 ÄÖÜ"));
    s.setText(2, 3, QStringLiteral("0042"));
    s.setText(3, 3, QStringLiteral("1.5"));
    return s;
}

// Cells compared without trailing empty cells of a row.
QList<QStringList> normalized(const TSheetTexts& s) {
    // Works on a copy, in two steps whose order matters: a row of nothing but empty cells becomes
    // an empty row in the first step, and the second can then drop it from the end. {{"a", ""},
    // {""}} becomes {{"a"}}. Empty rows and cells before filled ones stay, because they hold a
    // position.
    QList<QStringList> rows = s.rows;
    for (QStringList& r : rows)
        while (!r.isEmpty() && r.last().isEmpty()) r.removeLast();
    while (!rows.isEmpty() && rows.last().isEmpty()) rows.removeLast();
    return rows;
}

// Text for failure messages: one line per row, in brackets so that an empty row is still seen as
// [], with | between cells so that empty cells and blanks at the ends can be told apart.
std::string show(const QList<QStringList>& rows) {
    std::string out;
    for (const QStringList& r : rows) out += "[" + r.join(QStringLiteral("|")).toStdString() + "]\n";
    return out;
}

} // namespace

TEST(ExcelNamesTest, FormatsColumnLettersAndCleaning) {
    struct Case {
        const char* name;
        int32_t format;
        bool spreadsheet;
    };
    // The extension decides, in either case of letters, and a dot in a directory name is no
    // extension, as "/x.y/a" shows. The two functions answer differently for text files: .csv and
    // .txt have a format of their own but do not count as spreadsheets. An unknown extension
    // leaves the format at sfByExtension.
    for (const Case& c :
         {Case{"a.xls", sfXlsx, true}, Case{"a.XLSX", sfXlsx, true}, Case{"a.ods", sfOds, true},
          Case{"a.csv", sfCsv, false}, Case{"a.Txt", sfCsv, false}, Case{"a.pdf", sfByExtension, false},
          Case{"noext", sfByExtension, false}, Case{"/x.y/a", sfByExtension, false}}) {
        EXPECT_EQ(spreadsheetFormatOfFile(QString::fromLatin1(c.name)), c.format) << c.name;
        EXPECT_EQ(isSpreadsheetFileName(QString::fromLatin1(c.name)), c.spreadsheet) << c.name;
    }
    // Columns count from 1 and there is no digit for zero: 52 is 1 * 26 + 26 and so "AZ", 53 is 2
    // * 26 + 1 and so "BA". Two letters end at 26 * 26 + 26 = 702. From 703 on, and for 0, the
    // answer is empty, although a sheet has more columns than that.
    const QList<std::pair<int, const char*>> letters = {{1, "A"},   {26, "Z"},   {27, "AA"}, {52, "AZ"},
                                                        {53, "BA"}, {702, "ZZ"}, {703, ""},  {0, ""}};
    for (const auto& [n, text] : letters)
        EXPECT_EQ(spreadsheetColumnLetters(n), QString::fromLatin1(text)) << n;

    // A CR or LF standing alone becomes the replacement, but the two next to each other, in either
    // order, stay as they are, and so does TAB. Other control characters are replaced one for one,
    // so four of them in a row give four blanks and not one.
    const QList<std::pair<QString, QString>> cleaned = {
        {QStringLiteral("a\nb"), QStringLiteral("a b")},
        {QStringLiteral("a\r\nb"), QStringLiteral("a\r\nb")},
        {QStringLiteral("a\n\rb"), QStringLiteral("a\n\rb")},
        {QStringLiteral("a\rb\n"), QStringLiteral("a b ")},
        {QStringLiteral("a\tb"), QStringLiteral("a\tb")},
        {QString::fromUtf16(u"a\u0001\u000B\u000C\u001Fb"), QStringLiteral("a    b")},
    };
    for (const auto& [in, out] : cleaned) EXPECT_EQ(cleanCellText(in, QLatin1Char(' ')), out);

    // The caller's own mask appears twice in the result: at the end of the first group, which
    // joins the known extensions, and as a group of its own at the end.
    const QString filter = makeSpreadsheetFileFilter(QStringLiteral("Tabellen"), QStringLiteral("Profile"),
                                                     QStringLiteral("*.ipo"));
    EXPECT_EQ(filter, QStringLiteral(
                          "Tabellen (.xls .xlsx .ods .csv .txt .ipo)|*.xls;*.xlsx;*.ods;*.csv;*.txt;*.ipo"
                          "|Excel (.xls/x)|*.xls;*.xlsx|OpenOffice (.ods)|*.ods|CSV (.csv .txt)|*.csv;*.txt"
                          "|Profile|*.ipo"));
    // Titles and masks alternate between the bars, so entry 1 is the second pair. The dialog form
    // puts the masks in brackets behind the title and parts them by blanks where the filter had
    // semicolons.
    EXPECT_EQ(FileDialogFilters(filter).at(1), QStringLiteral("Excel (.xls/x) (*.xls *.xlsx)"));
}

// An xlsx export types numbers and dates, but what only looks like one stays text: "-0", and a
// slash date that reads two ways ("1/2/2026": 2 January or 1 February).
TEST(ExcelNamesTest, TextThatOnlyLooksLikeANumberOrDateStaysText) {
    // A slash date becomes a date when just one reading is possible: in "12/15/2026" the 15 cannot
    // be a month. "12/12/2026" stays text even though both readings name the same day, so the rule
    // looks at whether the parts are ambiguous and not at the resulting date. A date with dots has
    // one reading.
    const std::pair<const char*, TTypedCell::Kind> cases[] = {
        {"-0", TTypedCell::Text},          {"0", TTypedCell::Number},        {"-12", TTypedCell::Number},
        {"1/2/2026", TTypedCell::Text},    {"12/12/2026", TTypedCell::Text}, {"12/15/2026", TTypedCell::Date},
        {"15.12.2026", TTypedCell::Date},
    };
    for (const auto& [text, kind] : cases) EXPECT_EQ(typedCellOf(QString::fromUtf8(text)).kind, kind) << text;
}

TEST(ExcelNamesTest, SheetNamesAreMadeValidForEveryFormat) {
    // Forbidden characters are dropped without a substitute, and when nothing is left the name
    // falls back to Table1. Apostrophes at the ends go too. Surrogate halves alone and U+FFFF
    // become a blank instead, while a proper pair is kept. The long name is cut after exactly 31
    // characters, in the middle of "Gebäude".
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("Tabelle1"), QStringLiteral("Tabelle1")},
        {QStringLiteral("a[b]:c*d?e/f\\g"), QStringLiteral("abcdefg")},
        {QString(), QStringLiteral("Table1")},
        {QStringLiteral("[]:*?"), QStringLiteral("Table1")},
        {QStringLiteral("'quoted'"), QStringLiteral("quoted")},
        {QStringLiteral("Schlüsselübersicht aller Gebäude und Türen"),
         QStringLiteral("Schlüsselübersicht aller Gebäud")},
        {QStringLiteral("a") + QChar(char16_t(0xD834)) + QStringLiteral("b") + QChar(char16_t(0xFFFF)) +
             QStringLiteral("c𝄞"),
         QStringLiteral("a b c𝄞")},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(validSheetName(in), out) << in.toStdString();
        // The size is counted in UTF-16 units, so a character outside the BMP takes two of the 31
        // that Excel allows for a sheet name.
        EXPECT_LE(validSheetName(in).size(), 31);
    }
    // A long translated name with forbidden characters never makes the write fail.
    QTemporaryDir dir;
    for (const char* ext : {"xlsx", "ods"}) {
        const QString file = dir.filePath(QStringLiteral("n.") + QLatin1String(ext));
        const TSheetWriteResult w =
            writeSheetFile(trickySheet(), file, sfByExtension,
                           QStringLiteral("Übersicht: [alle] Schlüssel / Türen? *2026*"));
        ASSERT_TRUE(w.ok) << ext << ": " << w.error.toStdString();
        const TSheetReadResult r = readSpreadsheetFile(file);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        // Without the forbidden characters the name is "Übersicht alle Schlüssel  Türen 2026",
        // with two blanks where the slash stood between its own. "Türen" ends at character 31, so
        // the year is cut off. Both formats have to store the same shortened name.
        EXPECT_EQ(r.sheetName, QStringLiteral("Übersicht alle Schlüssel  Türen"));
    }
}

TEST(ExcelRoundTripTest, EveryFormatReadsBackTheSameCells) {
    QTemporaryDir dir;
    // One sheet serves as input and as expectation for the four files, so "0042" and "1.5" have to
    // come back with the same characters, whatever cell type a format stores them in.
    const TSheetTexts sheet = trickySheet();
    for (const char* ext : {"xlsx", "ods", "csv", "xls"}) {
        const QString file = dir.filePath(QStringLiteral("t.") + QLatin1String(ext));
        const TSheetWriteResult w = writeSheetFile(sheet, file, sfByExtension, QStringLiteral("Liste"));
        ASSERT_TRUE(w.ok) << ext << ": " << w.error.toStdString();
        const TSheetReadResult r = readSpreadsheetFile(file);
        ASSERT_TRUE(r.ok) << ext << ": " << r.error.toStdString();
        // Compared without trailing empty cells because the rows of the sheet differ in length,
        // and a format is free to fill them up to a common width.
        EXPECT_EQ(normalized(r.sheet), normalized(sheet)) << ext << "\n" << show(normalized(r.sheet));
    }
    // An .xls name holds Office Open XML; any other extension too.
    EXPECT_TRUE(fileBytes(dir.filePath(QStringLiteral("t.xls"))).startsWith("PK"));
    // The .xls file above was read although its content is a zip archive, and a genuine old .xls
    // is read further down under the same extension, so content must decide on reading. On writing
    // the name decides, and an extension it does not know gives the same archive as .xlsx.
    ASSERT_TRUE(writeSheetFile(sheet, dir.filePath(QStringLiteral("t.dat")), sfByExtension, QString()).ok);
    TZipReader zip;
    ASSERT_TRUE(zip.open(dir.filePath(QStringLiteral("t.dat"))));
    EXPECT_TRUE(zip.contains(QStringLiteral("xl/workbook.xml")));
    // The ods media type stands first and uncompressed.
    EXPECT_EQ(fileBytes(dir.filePath(QStringLiteral("t.ods"))).mid(30, 8), QByteArray("mimetype"));
    // CSV for outside programs: UTF-8 with a mark, ';', CR LF, quotes where needed.
    const QByteArray csv = fileBytes(dir.filePath(QStringLiteral("t.csv")));
    // Fields get quotes for a reason each: the second for its separator and its own quotes, which
    // are doubled, the fourth for the blanks at its ends. The empty third field is nothing between
    // two separators, and "Schlüssel" needs no quotes although it is not ASCII.
    EXPECT_TRUE(csv.startsWith("\xEF\xBB\xBFSchl\xC3\xBC"
                               "ssel;\"T\xC3\xBCr; \"\"Nord\"\"\";;\"  two  blanks  \"\r\n"))
        << csv.left(60).toStdString();
}

TEST(ExcelRoundTripTest, CsvNeverHandsAFormulaToASpreadsheetProgram) {
    // Texts that a spreadsheet program would take for a formula get an apostrophe in front. A
    // leading minus or plus does not settle it: -5 and -2,5 are numbers and pass unchanged, while
    // the phone number starting with +49 is none and is marked.
    TSheetTexts s;
    s.setText(0, 0, QStringLiteral("=HYPERLINK(\"http://x\")"));
    s.setText(1, 0, QStringLiteral("-5"));
    s.setText(2, 0, QStringLiteral("+49 30 1234"));
    s.setText(3, 0, QStringLiteral("@SUM(A1)"));
    s.setText(4, 0, QStringLiteral("-2,5"));
    // The apostrophe is put on before the field is quoted, so it stands inside the quotes of the
    // first field. The last field has quotes just for its comma, which a program could take for a
    // separator.
    EXPECT_EQ(
        sheetToCsvBytes(s),
        QByteArray("\xEF\xBB\xBF\"'=HYPERLINK(\"\"http://x\"\")\";-5;'+49 30 1234;'@SUM(A1);\"-2,5\"\r\n"));
}

TEST(ExcelRoundTripTest, TablesAndGridsGoOutAsTheListShowsThem) {
    QTemporaryDir dir;
    TTable table;
    TTableRow* head = table.addRow();
    head->setCellText(0, "Nr");
    head->setCellText(1, "Name");
    head->setCellText(2, "Intern");
    head->setCellText(3, "Anzahl");
    TTableRow* row = table.addRow();
    row->setCellText(0, "1");
    row->setCellText(1, "  Haus A  ");
    row->setCellText(2, "geheim");
    row->setCellInteger(3, 12);
    // A hidden column is left out altogether and not exported as an empty one, so "Anzahl" moves
    // from the fourth column to the third.
    table.cols().getOrAddCol(2)->hidden = true; // the field the user unticked
    const QString file = dir.filePath(QStringLiteral("table.xlsx"));
    ASSERT_TRUE(tableToSpreadsheetFile(table, 0, 0, file));
    TSheetReadResult r = readSpreadsheetFile(file);
    ASSERT_TRUE(r.ok);
    // The integer cell comes back as the text "12", and the blanks around "Haus A" are still
    // there: a table cell is exported untrimmed, unlike the grid cells further down.
    EXPECT_EQ(normalized(r.sheet), (QList<QStringList>{{"Nr", "Name", "Anzahl"}, {"1", "  Haus A  ", "12"}}));
    // From the second column and row on: those become A1.
    ASSERT_TRUE(tableToSpreadsheetFile(table, 1, 1, file));
    r = readSpreadsheetFile(file);
    // Offsets count the columns of the table, hidden ones included or not makes no difference
    // here: leaving out column 0 and the heading row leaves the name and the number.
    EXPECT_EQ(normalized(r.sheet), (QList<QStringList>{{"  Haus A  ", "12"}}));

    // Three by three cells with one fixed column and one fixed row. With offsets of 1 the fixed
    // cells stay out of the export, which the text in column 0 proves.
    TStringGridModel grid(3, 3, 1, 1);
    grid.setCell(1, 1, QStringLiteral("  x  "));
    grid.setCell(2, 1, QStringLiteral("   "));
    grid.setCell(1, 2, QStringLiteral("y"));
    grid.setCell(0, 2, QStringLiteral("fixed"));
    ASSERT_TRUE(gridToSpreadsheetFile(grid, 1, 1, dir.filePath(QStringLiteral("grid.ods"))));
    r = readSpreadsheetFile(dir.filePath(QStringLiteral("grid.ods")));
    // Grid texts are trimmed on export: "  x  " arrives as "x", and the cell of three blanks
    // arrives empty and falls away in the comparison.
    EXPECT_EQ(normalized(r.sheet), (QList<QStringList>{{"x"}, {"y"}}));
    // A path that is not absolute is refused before it could depend on the current directory of
    // the process.
    EXPECT_FALSE(gridToSpreadsheetFile(grid, 1, 1, QStringLiteral("relative.xlsx")));
}

TEST(ExcelReaderTest, SheetToGridLinesAndTable) {
    QTemporaryDir dir;
    TSheetTexts s;
    // The two cells differ in their line break on purpose: the ods file stores lines as
    // paragraphs, so after reading both have a plain LF, and the CR LF form is gone.
    s.setText(0, 0, QStringLiteral("a\nb"));
    s.setText(1, 0, QStringLiteral("c\r\nd"));
    s.setText(0, 1, QStringLiteral("e  "));
    const QString file = dir.filePath(QStringLiteral("r.ods"));
    ASSERT_TRUE(writeSheetFile(s, file, sfByExtension, QString()).ok);
    TReadExcel reader;
    ASSERT_TRUE(reader.openFile(file));

    TStringGridModel grid(2, 2, 0, 0);
    grid.setCell(0, 0, QStringLiteral("keep"));
    grid.setCell(1, 1, QStringLiteral("old"));
    // Column offset 1, row offset 0. The sheet is two columns wide, so the grid has to grow from 2
    // to 3 columns, while column 0, which lies before the offset, is not touched.
    ASSERT_TRUE(reader.sheetToGrid(grid, 1, 0, false));
    EXPECT_EQ(grid.colCount(), 3);
    EXPECT_EQ(grid.cell(0, 0), QStringLiteral("keep")) << "cells before the offsets stay";
    EXPECT_EQ(grid.cell(1, 0), QStringLiteral("a b"));
    EXPECT_EQ(grid.cell(2, 0), QStringLiteral("c d")) << "ods keeps paragraphs, joined by LF";
    EXPECT_EQ(grid.cell(1, 1), QStringLiteral("e  "));
    // With the last argument true a text is trimmed and gets one blank in front: "e  " becomes "
    // e". An empty cell gets no such blank. The sheet now starts one row lower, so its second row
    // lands in grid row 2, which the grid did not have before.
    ASSERT_TRUE(reader.sheetToGrid(grid, 1, 1, true));
    EXPECT_EQ(grid.cell(1, 1), QStringLiteral(" a b"));
    EXPECT_EQ(grid.cell(1, 2), QStringLiteral(" e"));
    EXPECT_EQ(grid.cell(2, 2), QString()) << "cells after the offsets are emptied";

    QStringList lines{QStringLiteral("before")};
    reader.sheetToLines(lines);
    // Lines are added behind what the list already holds. A TAB follows each cell, the last and
    // the empty ones included, so the second row ends in two of them. Line breaks inside cells are
    // passed on as they are, unlike in the grid, so an entry of the list can hold more than one
    // line of text.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("before"), QStringLiteral("a\nb\tc\nd\t"),
                                  QStringLiteral("e  \t\t")}));
    TTable table;
    ASSERT_TRUE(reader.sheetToTable(table));
    ASSERT_EQ(table.Count(), 2);
    // The second row has a text in its first cell but still gets two cells, as wide as the sheet.
    // Table cells keep trailing blanks.
    EXPECT_EQ(table.item(1)->Count(), 2);
    EXPECT_EQ(table.getCellAt(0, 1)->text, QByteArray("e  "));

    QStringList fromFile;
    EXPECT_TRUE(loadSpreadsheetLines(file, fromFile));
    EXPECT_FALSE(loadSpreadsheetLines(dir.filePath(QStringLiteral("none.xlsx")), fromFile));
    // After a failed open the reader stays closed, and filling a grid from it is refused instead
    // of working on an empty sheet.
    TReadExcel failed;
    EXPECT_FALSE(failed.openFile(dir.filePath(QStringLiteral("none.xlsx"))));
    EXPECT_FALSE(failed.isOpen());
    EXPECT_FALSE(failed.sheetToGrid(grid, 0, 0, false));
}

// The rule for numbers and dates read as text (ExcelUnit.h), on files as other programs write them.
TEST(ExcelReaderTest, NumbersDatesAndTruthValuesReadInOneForm) {
    TZipWriter xlsx;
    // activeTab counts from 0, so 1 means the second sheet. The archive holds no part for "Other";
    // the file still has to read, which shows that the reader does not need the sheets it leaves
    // out.
    xlsx.add(QStringLiteral("xl/workbook.xml"),
             "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
             "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><bookViews>"
             "<workbookView activeTab=\"1\"/></bookViews><sheets><sheet name=\"Other\" sheetId=\"1\" "
             "r:id=\"rId1\"/>"
             "<sheet name=\"Daten\" sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>");
    // Targets come in two forms: relative to the xl folder, and absolute within the archive with a
    // leading slash. The sheet that is read uses the absolute one.
    xlsx.add(QStringLiteral("xl/_rels/workbook.xml.rels"),
             "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/>"
             "<Relationship Id=\"rId2\" Target=\"/xl/worksheets/data.xml\"/></Relationships>");
    // The second string consists of two formatted runs, which are joined to "rich"; the phonetic
    // text in rPh does not belong to it. In the third, _x000D_ is the escape that Office Open XML
    // uses for a CR.
    xlsx.add(QStringLiteral("xl/sharedStrings.xml"),
             "<sst><si><t>plain</t></si><si><r><t>ri</t></r><r><t>ch</t></r><rPh><t>x</t></rPh></si>"
             "<si><t>a_x000D_b</t></si></sst>");
    // The s attribute of a cell is a position in cellXfs, counted from 0, and not a format number:
    // s="2" leads to format 164, which is day, month and year. In format 165 the letter d stands
    // in quotes and is literal text, so a cell in that format remains a number.
    xlsx.add(QStringLiteral("xl/styles.xml"),
             "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/>"
             "<numFmt numFmtId=\"165\" formatCode=\"&quot;d&quot;0.00\"/><numFmt numFmtId=\"166\" "
             "formatCode=\"[h]:mm\"/>"
             "</numFmts><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf "
             "numFmtId=\"22\"/>"
             "<xf numFmtId=\"165\"/><xf numFmtId=\"20\"/><xf numFmtId=\"4\"/></cellXfs></styleSheet>");
    // Some cells carry no reference and follow the one before them. Row 4 is missing and has to
    // appear as an empty row, and row 5 begins in column B, so its first cell is empty. The
    // formula cell is there for its stored result, not for the text of the formula.
    xlsx.add(
        QStringLiteral("xl/worksheets/data.xml"),
        "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
        "<c r=\"C1\" t=\"s\"><v>2</v></c></row>"
        "<row r=\"2\"><c><v>42</v></c><c><v>-3.5</v></c><c><v>0.1</v></c><c><v>1E+20</v></c><c "
        "s=\"6\"><v>1234.5</v></c></row>"
        "<row r=\"3\"><c s=\"1\"><v>45000</v></c><c s=\"2\"><v>45000</v></c><c s=\"3\"><v>45000.75</v></c>"
        "<c s=\"4\"><v>7</v></c><c s=\"5\"><v>0.5</v></c><c s=\"1\"><v>59</v></c></row>"
        "<row r=\"5\"><c r=\"B5\" t=\"b\"><v>1</v></c><c t=\"b\"><v>0</v></c><c t=\"e\"><v>#DIV/0!</v></c>"
        "<c t=\"str\"><f>A1</f><v>calc</v></c><c t=\"inlineStr\"><is><t>in line</t></is></c></row>"
        "</sheetData></worksheet>");
    // The archive is built in memory and may fail, so the result is checked before it is
    // dereferenced. The variable is used again for the ods file.
    auto bytes = xlsx.toBytes();
    ASSERT_TRUE(bytes);
    TSheetReadResult r = readXlsxBytes(*bytes);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.sheetName, QStringLiteral("Daten")) << "the active sheet";
    // Serial day 45000 is 2023-03-15, and the fraction .75 is 18:00. The time format turns 0.5
    // into 12:00:00 without a date. Day 59 is 1900-02-28, the last day before the 29 February 1900
    // that this calendar counts though it never existed, so days up to 59 need a different start
    // than later ones.
    EXPECT_EQ(normalized(r.sheet), (QList<QStringList>{{"plain", "rich", "a\rb"},
                                                       {"42", "-3.5", "0.1", "1e+20", "1234.5"},
                                                       {"2023-03-15", "2023-03-15", "2023-03-15 18:00:00",
                                                        "7", "12:00:00", "1900-02-28"},
                                                       {},
                                                       {"", "TRUE", "FALSE", "#DIV/0!", "calc", "in line"}}))
        << show(normalized(r.sheet));

    // Where a cell has both a typed value and a displayed text, the value has to win: 1234.5 and
    // not "1.234,50 €", 0.25 and not "25%". Fractions of a second are dropped. The line breaks and
    // blanks between the elements must not turn into cells. The repeated empty rows fill up the
    // sheet without going past its end.
    const QByteArray content =
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>"
        "<table:table table:name=\"Erste\"><table:table-row><table:table-cell office:value-type=\"string\">"
        "<text:p>wrong</text:p></table:table-cell></table:table-row></table:table>"
        "<table:table table:name=\"Zweite\">\n  <table:table-row>\n    "
        "<table:table-cell office:value-type=\"float\" office:value=\"1234.5\"><text:p>1.234,50 "
        "€</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"date\" "
        "office:date-value=\"2023-03-15\"><text:p>15.03.23</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"date\" office:date-value=\"2023-03-15T18:00:00.5\"/>"
        "<table:table-cell office:value-type=\"time\" office:time-value=\"PT12H05M00S\"/>"
        "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"true\"/>"
        "<table:table-cell office:value-type=\"percentage\" "
        "office:value=\"0.25\"><text:p>25%</text:p></table:table-cell>"
        "</table:table-row>\n  <table:table-row table:number-rows-repeated=\"1048570\">"
        "<table:table-cell table:number-columns-repeated=\"16384\"/></table:table-row>"
        "</table:table></office:spreadsheet></office:body></office:document-content>";
    TZipWriter ods;
    ods.add(QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.spreadsheet", true);
    ods.add(QStringLiteral("content.xml"), content);
    // The active table is given by name here, not by number. The first table holds the text
    // "wrong", so a reader that ignores the settings fails at once.
    ods.add(QStringLiteral("settings.xml"),
            "<office:document-settings xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
            "xmlns:config=\"urn:oasis:names:tc:opendocument:xmlns:config:1.0\"><config:config-item "
            "config:name=\"ActiveTable\" "
            "config:type=\"string\">Zweite</config:config-item></office:document-settings>");
    bytes = ods.toBytes();
    ASSERT_TRUE(bytes);
    r = readOdsBytes(*bytes);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.sheetName, QStringLiteral("Zweite"));
    EXPECT_EQ(normalized(r.sheet), (QList<QStringList>{{"1234.5", "2023-03-15", "2023-03-15 18:00:00",
                                                        "12:05:00", "TRUE", "0.25"}}))
        << show(normalized(r.sheet));
    EXPECT_EQ(r.sheet.lastRow(), 0) << "a million repeated empty rows make no rows";
}

TEST(ExcelReaderTest, CsvOfOtherProgramsReads) {
    struct Case {
        QByteArray bytes;
        QList<QStringList> rows;
    };
    // The separator is worked out from the content: comma, semicolon or TAB, and TAB wins over a
    // semicolon in the same line. An unclosed quote runs to the end of the file and takes the line
    // break with it. Some literals are split because a following letter such as e would count as
    // part of the hexadecimal escape; the UTF-16 one needs its length, since it contains NUL
    // bytes.
    const QList<Case> cases = {
        {"a,b,c\r\n1,2,3\r\n", {{"a", "b", "c"}, {"1", "2", "3"}}},
        {"a\tb;c\n", {{"a", "b;c"}}},
        {"\"x;y\";\"multi\r\nline\";\"q\"\"q\"\n\nlast", {{"x;y", "multi\r\nline", "q\"q"}, {}, {"last"}}},
        {"Stra\xDF"
         "e;T\xFCr\n",
         {{QStringLiteral("Straße"), QStringLiteral("Tür")}}},
        {"\xEF\xBB\xBF"
         "\xC3\xA4;b",
         {{QStringLiteral("ä"), "b"}}},
        {QByteArray("\xFF\xFE"
                    "a\0;\0b\0",
                    8),
         {{"a", "b"}}},
        {"", {}},
        {"\"unclosed;a\nb", {{"unclosed;a\nb"}}},
    };
    for (const Case& c : cases) {
        const TSheetReadResult r = readCsvBytes(c.bytes);
        ASSERT_TRUE(r.ok) << c.bytes.toStdString();
        // Compared without normalizing, so the number of cells in a row counts too: the blank line
        // is a row without cells, and an empty file has no rows.
        EXPECT_EQ(r.sheet.rows, c.rows) << c.bytes.toStdString() << "\n" << show(r.sheet.rows);
    }
}

TEST(ExcelReaderTest, DamagedFilesAreErrorsNotCrashes) {
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("g.xlsx"));
    ASSERT_TRUE(writeSheetFile(trickySheet(), good, sfXlsx, QString()).ok);
    const QByteArray bytes = fileBytes(good);
    // Four kinds of damage: a file cut in half, which loses the zip directory at its end, fifty
    // bytes overwritten, and the signatures of a zip archive and of an old .xls file with nothing
    // usable behind them.
    const QList<QByteArray> damaged = {
        bytes.left(bytes.size() / 2), QByteArray(bytes).replace(100, 50, QByteArray(50, 'z')),
        QByteArray("PK\x03\x04garbage"), QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 broken")};
    for (const QByteArray& b : damaged) {
        const QString f = dir.filePath(QStringLiteral("bad.xlsx"));
        ASSERT_TRUE(test::writeAll(f, b));
        const TSheetReadResult r = readSpreadsheetFile(f);
        // Success is not ruled out here, as not every overwritten byte has to matter. If a file is
        // refused, though, the user must get a reason.
        if (!r.ok) {
            EXPECT_FALSE(r.error.isEmpty());
        }
    }
    // XFE is the column right after XFD, the last one of a sheet. The first text also breaks off
    // within a value, and the second has a negative row number and a negative string index. A
    // wrong number that was taken over unchecked would show in the width of the sheet.
    for (const QByteArray& xml :
         {QByteArray("<worksheet><sheetData><row><c r=\"XFE1\"><v>1</v></c><c r=\"A99999999\"><v>2"),
          QByteArray("<worksheet><sheetData><row r=\"-5\"><c t=\"s\"><v>-1</v></c></row>")}) {
        TZipWriter w;
        w.add(QStringLiteral("xl/workbook.xml"), "<workbook/>");
        w.add(QStringLiteral("xl/worksheets/sheet1.xml"), xml);
        const TSheetReadResult r = readXlsxBytes(*w.toBytes());
        EXPECT_LE(r.sheet.lastCol(), kMaxSheetCols);
    }
}

namespace {

// Smallest archive the xlsx reader takes: the workbook names no sheet and has no relationships,
// and the reader then goes to xl/worksheets/sheet1.xml. With an empty first argument the shared
// strings part is left out altogether, which is not the same as an empty part. The sheet XML goes
// in unescaped, so a case can break it at will.
QByteArray xlsxOf(const QByteArray& sharedStrings, const QByteArray& sheetXml) {
    TZipWriter w;
    w.add(QStringLiteral("xl/workbook.xml"), "<workbook/>");
    if (!sharedStrings.isEmpty()) w.add(QStringLiteral("xl/sharedStrings.xml"), sharedStrings);
    w.add(QStringLiteral("xl/worksheets/sheet1.xml"), "<worksheet><sheetData>" + sheetXml + "</sheetData></worksheet>");
    return *w.toBytes();
}

// Wraps finished row elements in a single table. There is no settings part, so no table is marked
// as active and the one there is gets read.
QByteArray odsOf(const QByteArray& rows) {
    TZipWriter w;
    w.add(QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.spreadsheet", true);
    w.add(QStringLiteral("content.xml"),
          "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
          "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
          "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>"
          "<table:table table:name=\"T\">" +
              rows + "</table:table></office:spreadsheet></office:body></office:document-content>");
    return *w.toBytes();
}

// The text is inserted as it is, so characters special to XML have to be escaped by the caller.
// The repeat attribute is written for counts above 1 and left out otherwise, as a plain cell would
// have it.
QByteArray odsTextCell(const QByteArray& text, int64_t repeat = 1) {
    return "<table:table-cell office:value-type=\"string\"" +
           (repeat > 1 ? " table:number-columns-repeated=\"" + QByteArray::number(repeat) + "\"" : QByteArray()) +
           "><text:p>" + text + "</text:p></table:table-cell>";
}

} // namespace

// A spreadsheet reads whole or not at all: a damaged or oversized part, a string that is not
// there or a cell beyond the sheet is an error with no cells, never a sheet with cut or empty
// cells.
TEST(ExcelReaderTest, XlsxReadsWholeOrGivesItsError) {
    const QByteArray sst = "<sst><si><t>Schl\xC3\xBCssel</t></si><si><t>T\xC3\xBCr</t></si></sst>";
    // The cells name A1 and C1 and skip B1; a reader that merely lines up the cells it meets would
    // put "Tür" into the second column.
    const QByteArray cells = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"C1\" t=\"s\"><v>1</v></c></row>";
    struct Case {
        const char* name;
        QByteArray sharedStrings;
        QByteArray sheet;
        const char* error; // nullptr: reads
    };
    const QByteArray longText(kMaxCellChars + 1, 'x');
    // Limits are met from just beyond: row 1048577, column XFE, one string or one character too
    // many. Two shared strings exist, so index 2 is the first bad one. After XFD1 a cell without
    // reference falls into column 16385. For the memory budget each string of one character is
    // charged the fixed overhead plus two bytes, and the count is the first that exceeds the sum.
    const Case cases[] = {
        {"whole", sst, cells, nullptr},
        {"whole within its dimension", sst, "<dimension ref=\"A1:C1\"/>" + cells, nullptr},
        {"a dimension beyond the sheet's rows", sst, "<dimension ref=\"A1:A1048577\"/>" + cells, "beyond"},
        {"a dimension beyond the sheet's columns", sst, "<dimension ref=\"XFE1\"/>" + cells, "beyond"},
        {"shared strings cut off", "<sst><si><t>Schl", cells, "shared strings"},
        {"shared strings not XML", "<sst><si><t>a</t></si><si></sst>", cells, "shared strings"},
        {"a shared string too long", "<sst><si><t>" + longText + "</t></si></sst>", cells, "too long"},
        {"too many shared strings", "<sst>" + QByteArray("<si/>").repeated(kMaxSharedStrings + 1) + "</sst>",
         cells, "too many"},
        {"shared strings beyond their memory budget",
         "<sst>" +
             QByteArray("<si><t>x</t></si>")
                 .repeated(kMaxSharedStringBytes / (kSharedStringOverheadBytes + 2) + 1) +
             "</sst>",
         cells, "too many"},
        {"index out of range", sst, "<row><c t=\"s\"><v>2</v></c></row>", "no shared string"},
        {"index not a number", sst, "<row><c t=\"s\"><v>x</v></c></row>", "no shared string"},
        {"no shared strings at all", "", "<row><c t=\"s\"><v>0</v></c></row>", "no shared string"},
        {"column beyond the sheet", sst, "<row><c r=\"XFE1\"><v>1</v></c></row>", "beyond"},
        {"row beyond the sheet", sst, "<row><c r=\"A1048577\"><v>1</v></c></row>", "beyond"},
        {"row number beyond the sheet", sst, "<row r=\"1048577\"><c><v>1</v></c></row>", "beyond"},
        {"next column beyond the sheet", sst, "<row><c r=\"XFD1\"><v>1</v></c><c><v>2</v></c></row>",
         "beyond"},
        {"value too long", sst, "<row><c t=\"str\"><v>" + longText + "</v></c></row>", "too long"},
        {"sheet not XML", sst, "<row><c><v>1</v></c><c><v>2", "mismatch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TSheetReadResult r = readXlsxBytes(xlsxOf(c.sharedStrings, c.sheet));
        if (!c.error) {
            ASSERT_TRUE(r.ok) << r.error.toStdString();
            EXPECT_EQ(r.sheet.rows, (QList<QStringList>{{QStringLiteral("Schlüssel"), "", QStringLiteral("Tür")}}));
            continue;
        }
        EXPECT_FALSE(r.ok);
        // The tables hold just a telling part of the message, and letter case is ignored, so the
        // wording around it may change.
        EXPECT_TRUE(r.error.contains(QLatin1String(c.error), Qt::CaseInsensitive)) << r.error.toStdString();
        EXPECT_EQ(r.sheet.lastRow(), -1) << "no cells of a refused file";
    }
}

// A worksheet whose rows reach beyond the sheet is refused from a quick look over its bytes,
// before anything else of it is parsed; what only looks like a row to a plain byte search (in a
// comment, CDATA, an instruction, another attribute) is no refusal, and a row number the look
// cannot follow is left to the parser.
TEST(ExcelReaderTest, XlsxRowsBeyondTheSheetAreRefusedBeforeTheParse) {
    // Cells with their text in place need no shared strings, so these archives can do without that
    // part.
    const auto cell = [](const char* text) {
        return "<c t=\"inlineStr\"><is><t>" + QByteArray(text) + "</t></is></c>";
    };
    struct Case {
        const char* name;
        QByteArray sheet;
        const char* error; // nullptr: reads, with text in column A of row
        int32_t row = 0;
        const char* text = "a";
    };
    // The first sheet also has a bad string index in an earlier cell; getting the message about
    // the row proves that the look over the bytes came first. A row without a number counts one up
    // from the row before it, so after 1048576 it is too far. In the last case &#52; is the digit
    // 4, which gives row index 3.
    const Case cases[] = {
        {"one row over, after a cell the parser refuses",
         "<row><c t=\"s\"><v>9</v></c></row><row r=\"1048577\"/>", "row beyond the sheet limits: 1048577"},
        {"row zero", "<row r=\"0\"/>", "row beyond the sheet limits"},
        {"a row number of many digits", "<row r=\"99999999999999999999999999\"/>", "row beyond"},
        {"a row in another namespace", "<x:row xmlns:x=\"urn:x\" r='1048577'/>", "row beyond"},
        {"a row counted past the last", "<row r=\"1048576\">" + cell("a") + "</row><row/>", "row beyond"},
        {"the last row, written with leading zeros", "<row r=\"0001048576\">" + cell("a") + "</row>", nullptr,
         kMaxSheetRows - 1},
        {"in a comment", "<!-- <row r=\"1048577\"/> --><row r=\"2\">" + cell("a") + "</row>", nullptr, 1},
        {"in CDATA",
         "<row r=\"1\"><c t=\"inlineStr\"><is><t><![CDATA[<row r=\"1048577\">]]></t></is></c></row>", nullptr,
         0, "<row r=\"1048577\">"},
        {"in an instruction", "<?note <row r=\"1048577\"/>?><row>" + cell("a") + "</row>", nullptr},
        {"in another attribute",
         "<row spans=\"r=&quot;1048577&quot;\" xr=\"1048577\" r=\"3\">" + cell("a") + "</row>", nullptr, 2},
        {"a row number as a character reference", "<row r=\"&#52;\">" + cell("a") + "</row>", nullptr, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TSheetReadResult r = readXlsxBytes(xlsxOf({}, c.sheet));
        if (!c.error) {
            ASSERT_TRUE(r.ok) << r.error.toStdString();
            // Rows count from 0 here and from 1 in the XML: r="3" is row 2, and the last row of
            // the sheet is kMaxSheetRows - 1.
            EXPECT_EQ(r.sheet.lastRow(), c.row);
            EXPECT_EQ(r.sheet.text(0, c.row), QString::fromUtf8(c.text));
            continue;
        }
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.contains(QLatin1String(c.error))) << r.error.toStdString();
    }
}

// An entry whose checksum does not match its content is refused, though its XML is whole: the
// readers read each part to its end, where the checksum is compared.
TEST(ExcelReaderTest, AnEntryWithAWrongChecksumRefusesTheFile) {
    const QByteArray sst = "<sst><si><t>a</t></si></sst>";
    const QByteArray cells = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>";
    // The same archives are read undamaged first. Otherwise a refusal below could come from the
    // XML of the test and not from the checksum.
    ASSERT_TRUE(readXlsxBytes(xlsxOf(sst, cells)).ok);
    ASSERT_TRUE(readOdsBytes(odsOf("<table:table-row>" + odsTextCell("a") + "</table:table-row>")).ok);
    const struct {
        const char* name;
        QByteArray zip;
        bool ods;
    } cases[] = {
        {"xl/worksheets/sheet1.xml", xlsxOf(sst, cells), false},
        {"xl/sharedStrings.xml", xlsxOf(sst, cells), false},
        {"content.xml", odsOf("<table:table-row>" + odsTextCell("a") + "</table:table-row>"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the stored checksum and leaves the content alone. Each of the three parts is
        // spoilt in turn, as a reader that stops at the last element it needs in one of them would
        // never get to the comparison.
        const QByteArray damaged = patchZipEntry(c.zip, c.name, ZipField::Crc, 0x12345678);
        ASSERT_FALSE(damaged.isEmpty());
        const TSheetReadResult r = c.ods ? readOdsBytes(damaged) : readXlsxBytes(damaged);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.contains(QLatin1String("CRC"), Qt::CaseInsensitive)) << r.error.toStdString();
        EXPECT_EQ(r.sheet.lastRow(), -1);
    }
}

TEST(ExcelReaderTest, OdsCellsBeyondTheSheetAreErrors) {
    // Fills the sheet up to one row before its end, 1,048,575 of 1,048,576, so the row that
    // follows is the last one allowed.
    const QByteArray emptyRows = "<table:table-row table:number-rows-repeated=\"1048575\"><table:table-cell "
                                 "table:number-columns-repeated=\"16384\"/></table:table-row>";
    struct Case {
        const char* name;
        QByteArray rows;
        const char* error; // nullptr: reads
        int32_t lastRow;
    };
    // Repeat counts are judged by what they repeat. Empty cells and rows may run past the end,
    // even with a count that does not fit into 32 bits, since they make no cells. Text may not:
    // 16,383 empty cells and one text fit, 16,384 and one do not. The huge case stays inside the
    // sheet but would make 1,048,576 * 16,384, about 17 billion cells, so it meets a limit on
    // their number.
    const Case cases[] = {
        {"last row and column", emptyRows + "<table:table-row><table:table-cell table:number-columns-repeated=\"16383\"/>" +
                                    odsTextCell("z") + "</table:table-row>",
         nullptr, kMaxSheetRows - 1},
        {"a text past the last column",
         "<table:table-row><table:table-cell table:number-columns-repeated=\"16384\"/>" + odsTextCell("z") +
             "</table:table-row>",
         "beyond", -1},
        {"a text repeated past the last column", "<table:table-row>" + odsTextCell("z", 16385) + "</table:table-row>",
         "beyond", -1},
        {"a row past the last row",
         emptyRows + "<table:table-row table:number-rows-repeated=\"2\">" + odsTextCell("z") + "</table:table-row>",
         "beyond", -1},
        {"empty rows past the end", "<table:table-row>" + odsTextCell("a") +
                                        "</table:table-row><table:table-row table:number-rows-repeated=\"9999999999\">"
                                        "<table:table-cell/></table:table-row>",
         nullptr, 0},
        {"huge repeat counts", "<table:table-row table:number-rows-repeated=\"1048576\">" +
                                   odsTextCell("z", 16384) + "</table:table-row>",
         "too many cells", -1},
        {"a text too long", "<table:table-row>" + odsTextCell(QByteArray(kMaxCellChars + 1, 'x')) + "</table:table-row>",
         "too long", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TSheetReadResult r = readOdsBytes(odsOf(c.rows));
        EXPECT_EQ(r.ok, c.error == nullptr) << r.error.toStdString();
        if (c.error) {
            EXPECT_TRUE(r.error.contains(QLatin1String(c.error))) << r.error.toStdString();
        }
        EXPECT_EQ(r.sheet.lastRow(), c.lastRow);
    }
}

// Limits hold while a line is read: an oversized line is refused when it passes one.
TEST(ExcelReaderTest, CsvLimitsHoldWithinALine) {
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* error; // nullptr: reads
    };
    // Separators stand between fields, so kMaxSheetCols - 1 of them make a line of exactly
    // kMaxSheetCols fields, and one more is too many. The text limit is tried with and without
    // quotes, because a quoted field ends by a different rule.
    const Case cases[] = {
        {"a line at the column limit", QByteArray(kMaxSheetCols - 1, ';') + "x\r\n", nullptr},
        {"a line past the column limit", QByteArray(kMaxSheetCols, ';') + "x\r\n", "too many cells"},
        {"an 8 MB line of separators", QByteArray(8 * 1024 * 1024, ';'), "too many cells"},
        {"a field at the text limit", QByteArray(kMaxCellChars, 'x'), nullptr},
        {"a field past the text limit", QByteArray(kMaxCellChars + 1, 'x'), "too long"},
        {"a quoted field past the text limit", "\"" + QByteArray(kMaxCellChars + 1, 'x') + "\"", "too long"},
        {"rows past the last row", QByteArray(kMaxSheetRows + 1, '\n'), "too many rows"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TSheetReadResult r = readCsvBytes(c.bytes);
        EXPECT_EQ(r.ok, c.error == nullptr) << r.error.toStdString();
        if (c.error) {
            EXPECT_TRUE(r.error.contains(QLatin1String(c.error))) << r.error.toStdString();
            EXPECT_EQ(r.sheet.lastRow(), -1);
        }
    }
}

// A file that may hold more rows than a sheet is counted before it is read: the count follows
// the reader's rows (line breaks in quotes, CR LF, a quote inside a field), so a file at the
// limit still reads and one row more is refused.
TEST(ExcelReaderTest, CsvRowLimitCountsTheRowsTheReaderMakes) {
    // One row short of the limit, so a case needs to add a single row to reach it.
    const QByteArray rest = QByteArray("\n").repeated(kMaxSheetRows - 1);
    struct Case {
        const char* name;
        QByteArray bytes;
        bool reads;
    };
    // Where the text in front already makes two rows, one line break is chopped off the rest. In
    // a"b the quote is not at the start of its field and opens nothing, so the line ends at its
    // break. The last case puts "x and y" into a line of its own and so has three rows in front,
    // one above the limit. CR LF counts as one break.
    const Case cases[] = {
        {"line breaks at the limit", rest + "\n", true},
        {"CR LF at the limit, then a last line without its break", QByteArray("\r\n").repeated(kMaxSheetRows - 1) + "x",
         true},
        {"one more row", QByteArray("\r\n").repeated(kMaxSheetRows) + "x", false},
        {"line breaks in quotes are no rows", "\"a\nb\r\nc\";x\n" + rest, true},
        {"a doubled quote stays in its field", "\"a\"\"\nb\"\n" + rest, true},
        {"a quote inside a field starts no quotes", "a;b\na\"b;\"x\ny\"\n" + rest.chopped(1), true},
        {"a quote inside a field, one row more", "a;b\na\"b\n\"x\ny\"\n" + rest.chopped(1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TSheetReadResult r = readCsvBytes(c.bytes);
        EXPECT_EQ(r.ok, c.reads) << r.error.toStdString();
        if (c.reads) {
            // The line break at the end of the file closes the last row and does not open another,
            // empty one.
            EXPECT_EQ(r.sheet.lastRow(), kMaxSheetRows - 1);
        } else {
            EXPECT_TRUE(r.error.contains(QLatin1String("too many rows"))) << r.error.toStdString();
        }
    }
}

// A CSV file is read piece by piece: a character split between two pieces reads whole, a file
// read from disk reads as its bytes do, and the encoding rule (UTF-8 when the whole file is
// UTF-8, else Windows-1252) holds though the first invalid byte comes pieces after the start.
TEST(ExcelReaderTest, CsvReadInPiecesReadsAsAWhole) {
    QTemporaryDir dir;
    // The split characters are placed by this size, so the cases do what their names say as long
    // as the reader's pieces have the same length. With another size they would still pass, but
    // prove less.
    const qsizetype piece = 256 * 1024;
    const QString clef = QStringLiteral("\U0001D11E");
    struct Case {
        const char* name;
        QByteArray bytes;
        QString firstCell;
        QString lastCell;
    };
    const QByteArray pad(piece - 1, 'a');
    // With 262,143 letters in front, the first byte of ä is the last of the first piece and its
    // second byte opens the next. Two letters fewer than a piece put the four bytes of the clef
    // half on each side. A lead byte with nothing behind it makes the whole file invalid as UTF-8,
    // so "b\xC3" reads as "bÃ" in Windows-1252.
    const Case cases[] = {
        {"UTF-8 split between pieces", pad + "\xC3\xA4;\xF0\x9D\x84\x9E", pad + QStringLiteral("ä"), clef},
        {"four UTF-8 bytes split", QByteArray(piece - 2, 'a') + "\xF0\x9D\x84\x9E;b",
         QByteArray(piece - 2, 'a') + clef, "b"},
        {"Windows-1252 after a piece of ASCII", pad + "\xE4;b\xDF", pad + QStringLiteral("ä"),
         QStringLiteral("bß")},
        {"UTF-8 cut off at the end", "a;b\xC3", "a", QStringLiteral("bÃ")},
        {"UTF-16 pair split between pieces",
         QByteArray("\xFF\xFE") + QByteArray("a\0", 2).repeated(piece / 2 - 1) +
             QByteArray("\x34\xD8\x1E\xDD;\0b\0", 8),
         QString(piece / 2 - 1, u'a') + clef, "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QStringLiteral("p.csv"));
        ASSERT_TRUE(test::writeAll(file, c.bytes));
        // Bytes in memory and a file on disk take different ways into the reader and have to give
        // the same cells.
        for (const TSheetReadResult& r : {readCsvBytes(c.bytes), readSpreadsheetFile(file)}) {
            ASSERT_TRUE(r.ok) << r.error.toStdString();
            ASSERT_EQ(r.sheet.rows.size(), 1);
            EXPECT_EQ(r.sheet.rows[0].front(), c.firstCell);
            EXPECT_EQ(r.sheet.rows[0].back(), c.lastCell);
        }
    }
}

// A file that holds no text is not taken as a table: NUL bytes, and UTF-16 or marked UTF-8
// that is not valid in its encoding, are refused as binary, wherever they stand.
TEST(ExcelReaderTest, BinaryFilesAreRefusedAsNoText) {
    QTemporaryDir dir;
    // 400,000 bytes, more than one piece of 256 KB, so the NUL byte added behind it is not in the
    // piece that is read first.
    const QByteArray pad = QByteArray("a;b\n").repeated(100000);
    // Lengths are given where a literal contains NUL bytes, since it would otherwise end at the
    // first. Text without a mark may fall back to Windows-1252 when it is not UTF-8, but a mark is
    // binding: after it, an invalid byte is a refusal and not a reason to try another encoding.
    const QList<QPair<const char*, QByteArray>> cases = {
        {"a NUL byte", QByteArray("a;b\n\0\n", 7)},
        {"a NUL byte pieces after the start", pad + QByteArray("\0", 1)},
        {"a NUL byte in Windows-1252 text", QByteArray("\xE4;b\n\0", 6)},
        {"a NUL in UTF-16", QByteArray("\xFF\xFE"
                                       "a\0\0\0",
                                       6)},
        {"UTF-16 of an odd length", QByteArray("\xFF\xFE"
                                               "a\0;\0b",
                                               7)},
        {"a lone high surrogate", QByteArray("\xFF\xFE\x34\xD8;\0", 6)},
        {"a lone low surrogate", QByteArray("\xFF\xFE\x1E\xDD", 4)},
        {"a high surrogate at the end", QByteArray("\xFF\xFE"
                                                   "a\0\x34\xD8",
                                                   6)},
        {"marked UTF-8 that is not", "\xEF\xBB\xBF"
                                     "a;\xE4"},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const QString file = dir.filePath(QStringLiteral("b.csv"));
        ASSERT_TRUE(test::writeAll(file, bytes));
        for (const TSheetReadResult& r : {readCsvBytes(bytes), readSpreadsheetFile(file)}) {
            EXPECT_FALSE(r.ok);
            // A flag of its own tells "this is no text" apart from other failures, so a caller
            // need not look into the message.
            EXPECT_TRUE(r.notText);
            EXPECT_EQ(r.sheet.lastRow(), -1);
        }
    }
}

// A row keeps only its own fields: a first line of 16,384 fields followed by many short lines
// once gave every row the room of the widest (about 390 KB each).
TEST(ExcelReaderTest, CsvRowsKeepOnlyTheirOwnFields) {
    const QString file =
        test::fixturePath(QStringLiteral("import/hostile/csv_wide_first_line_then_20k_lines.csv"));
    const TSheetReadResult r = readSpreadsheetFile(file);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    ASSERT_GT(r.sheet.rows.size(), 20000);
    EXPECT_EQ(r.sheet.rows[0].size(), kMaxSheetCols);
    // Capacity is checked and not size, because a row with two fields has the size 2 even if it
    // holds room for thousands.
    for (qsizetype i = 1; i < r.sheet.rows.size(); ++i) ASSERT_LT(r.sheet.rows[i].capacity(), 64) << i;
}

// A long table of repeated values holds one copy of each: equal rows, and equal cells of a
// column in rows after each other, share their storage, in every format. A row changed later
// changes alone.
TEST(ExcelReaderTest, RepeatedRowsAndCellsShareTheirTexts) {
    QTemporaryDir dir;
    TSheetTexts sheet;
    for (int32_t row = 0; row < 4; ++row) {
        sheet.setText(0, row, QStringLiteral("Haus Nord"));
        sheet.setText(1, row, QStringLiteral("EG"));
    }
    // Makes row 2 differ from its neighbours, so it cannot be taken over as a whole and has to
    // share its first two cells one by one.
    sheet.setText(2, 2, QStringLiteral("T\u00FCr 7"));
    for (const char* name : {"t.csv", "t.xlsx", "t.ods"}) {
        SCOPED_TRACE(name);
        const QString file = dir.filePath(QLatin1String(name));
        ASSERT_TRUE(writeSheetFile(sheet, file, sfByExtension, QStringLiteral("T")).ok);
        TReadExcel reader;
        ASSERT_TRUE(reader.openFile(file)) << reader.errorText().toStdString();
        const QList<QStringList> rows = reader.sheet().rows;
        ASSERT_EQ(normalized(reader.sheet()), normalized(sheet)) << show(rows);
        // Each text is held once: the equal cells of the rows below read the first one's copy.
        EXPECT_EQ(reader.sheet().rows.textChars(), QStringLiteral("Haus NordEGT\u00FCr 7").size());

        // Row 1 was equal to the rows around it. Its first cell is changed and both neighbours are
        // read again, since a write into the shared storage would change them as well.
        ASSERT_TRUE(reader.writeCellText(0, 1, QStringLiteral("Haus S\u00FCd")));
        EXPECT_EQ(reader.sheet().text(0, 0), QStringLiteral("Haus Nord"));
        EXPECT_EQ(reader.sheet().text(0, 1), QStringLiteral("Haus S\u00FCd"));
        EXPECT_EQ(reader.sheet().text(0, 2), QStringLiteral("Haus Nord"));
    }
}

// The packed rows against a plain list of rows: cells set in any order (rows before the last
// one widened, cells written again, far cells, shared keys, empty texts) read back exactly, and
// texts written over many times are let go without losing a text that cells still share.
TEST(SheetRowsTest, PackedCellsReadAsAPlainListOfRows) {
    TSheetTexts sheet;
    QList<QStringList> plain;
    // Each write goes to the packed rows and to the plain list, which grows by empty rows and
    // cells up to the place written. A negative key means an ordinary text; other keys go through
    // the shared form.
    const auto set = [&](int32_t col, int32_t row, const QString& text, int64_t key = -1) {
        ASSERT_TRUE(key < 0 ? sheet.setText(col, row, text) : sheet.setSharedText(col, row, text, key));
        while (plain.size() <= row) plain.append(QStringList());
        while (plain[row].size() <= col) plain[row].append(QString());
        plain[row][col] = text;
    };
    const QStringList texts = {QString(),
                               QStringLiteral("a"),
                               QStringLiteral("say \"hi\""),
                               QStringLiteral("two\nlines\r\n"),
                               QStringLiteral(" ;,\t "),
                               QStringLiteral("\u00C4\U0001D11E"),
                               QString(3000, u'w')};
    // A simple generator with a fixed start, so a failure can be repeated. The unsigned product
    // wraps round by definition. The low bits of such a generator repeat after a few steps, which
    // is why they are shifted out before the remainder is taken.
    quint32 x = 12345;
    const auto next = [&x](quint32 n) {
        x = x * 1103515245u + 12345u;
        return (x >> 8) % n;
    };
    for (int i = 0; i < 20000; ++i) {
        // The first half of the writes falls into 40 rows, so cells are often written again; the
        // second half spreads over 400. One write in ten may go as far as column 2999, the others
        // stay in the first twelve, which leaves most rows narrow beside a few very wide ones.
        const auto row = static_cast<int32_t>(next(i < 10000 ? 40 : 400));
        const auto col = static_cast<int32_t>(next(next(10) == 0 ? 3000 : 12));
        // Seven of nine values pick a fixed text, one a shared text and one a text of its own. The
        // shared text is made from its key, so the same key never comes with two texts; the
        // storage would go on showing the first.
        const quint32 t = next(texts.size() + 2);
        if (t < quint32(texts.size()))
            set(col, row, texts.at(t));
        else if (const quint32 key = next(5); t == quint32(texts.size()))
            set(col, row, QStringLiteral("shared %1").arg(key), key);
        else
            set(col, row, QStringLiteral("cell %1/%2 #%3").arg(col).arg(row).arg(i));
    }
    set(kMaxSheetCols - 1, 7, QStringLiteral("far right"));
    ASSERT_EQ(sheet.rows.size(), plain.size());
    EXPECT_TRUE(sheet.rows == plain);
    for (int32_t row = 0; row < plain.size(); ++row) {
        ASSERT_EQ(sheet.rows.at(row), plain.at(row)) << row;
        // Runs one column past the end of the row: reading there has to give an empty text, the
        // same as the plain list gives for a position it does not have.
        for (int32_t col = 0; col <= plain.at(row).size(); ++col)
            ASSERT_EQ(sheet.text(col, row), plain.at(row).value(col)) << col << "/" << row;
    }
    EXPECT_EQ(sheet.lastCol(), kMaxSheetCols - 1);
    qsizetype live = 0;
    for (const QStringList& r : plain)
        for (const QString& t : r) live += t.size();
    // Text that was written over may stay in the block for a while, so the bound is not exact:
    // twice the text still in use plus 2 * 1024 * 1024 characters. A block that was never packed
    // would keep growing with the writes.
    EXPECT_LT(sheet.rows.textChars(), 2 * live + 2 * 1024 * 1024) << "texts written over are let go";
    // Rows count from 0, so kMaxSheetRows is the first that does not exist. It is refused by the
    // return value, as is a text one character above the limit for a cell.
    EXPECT_FALSE(sheet.setText(0, kMaxSheetRows, QStringLiteral("x")));
    EXPECT_FALSE(sheet.rows.set(0, 0, QString(TSheetRows::kMaxCellText + 1, u'x')));
}

// Texts of a few Latin-1 characters stand in their cells, longer ones and others in the block:
// cells of both kinds beside and below each other, shared, set over again until the block is
// packed, and trimmed, read as a plain list of rows.
TEST(SheetRowsTest, ShortAndLongTextsReadAlike) {
    // Chosen around the borders between the two kinds: lengths that grow by one, U+00FF as the
    // last Latin-1 character and U+0100 as the first beyond, and blanks of several sorts for the
    // trimming at the end.
    const QStringList texts = {QString(),
                               QStringLiteral("a"),
                               QStringLiteral("abcd"),
                               QStringLiteral("abcde"),
                               QStringLiteral("\u00FF\u00FE"),
                               QStringLiteral("\u0100"),
                               QStringLiteral(" x "),
                               QStringLiteral("  "),
                               QStringLiteral("\u00A0y\u00A0"),
                               QStringLiteral("ab\u00C4"),
                               QStringLiteral("\t\u00E4\u00F6 ")};
    TSheetRows rows;
    QList<QStringList> plain;
    for (int32_t round = 0; round < 3; ++round) {
        for (int32_t row = 0; row < 30; ++row) {
            for (int32_t col = 0; col < 12; ++col) {
                const QString& t = texts.at((row * 7 + col * 3 + round) % texts.size());
                // The text moves on by one with each round, so a cell keeps changing between
                // kinds: cell 0 of row 0 is first empty, then "a", then "abcd". Columns 4 and 9 go
                // through four shared keys, and there the texts under one key differ on purpose.
                ASSERT_TRUE(col % 5 == 4 ? rows.set(col, row, t, (row + col) % 4) : rows.set(col, row, t));
                // A long text set over again: the block is packed now and then.
                ASSERT_TRUE(rows.set(12, row, QString(4000 + round, u'w')));
            }
        }
    }
    for (int32_t row = 0; row < 30; ++row) {
        QStringList cells;
        for (int32_t col = 0; col < 12; ++col) {
            const QString& t = texts.at((row * 7 + col * 3 + 2) % texts.size());
            // Cells of a shared key read the text first set under it.
            cells << rows.text(col, row);
            // Cells in the shared columns cannot be predicted from the list of texts, so they are
            // taken over as read and checked only for staying the same in the comparison and the
            // trimming below.
            if (col % 5 != 4) {
                EXPECT_EQ(cells.last(), t.isEmpty() ? QString() : t) << col << "/" << row;
            }
        }
        cells << QString(4002, u'w');
        plain << cells;
    }
    EXPECT_TRUE(rows == plain);
    // The long cells alone were written 3 * 30 * 12 = 1080 times with about 4000 characters, over
    // 4.3 million in all. The limit is near 2.2 million, so it can be kept only if replaced texts
    // were dropped on the way.
    EXPECT_LT(rows.textChars(), 30 * 4002 + 2 * 1024 * 1024) << "texts written over are let go";
    rows.trimCells();
    for (QStringList& r : plain)
        for (QString& t : r) t = t.trimmed().isEmpty() ? QString() : t.trimmed();
    EXPECT_TRUE(rows == plain);
}

// Rows made of the same cells as the row above read that row's cells: a cell set afterwards in
// any of them (the first of a run, one in the middle, the last), texts trimmed in place and the
// block packed again leave every other row as it was, against a plain list of rows.
TEST(SheetRowsTest, RepeatedRowsChangeAlone) {
    // Rows of two widths, with an empty cell and with texts inside and outside Latin-1, two of
    // them with blanks to trim. Writes below go up to column 4, so they also widen rows that were
    // repeated.
    const QStringList kinds[] = {{QStringLiteral("ab"), QStringLiteral(" cd "), QStringLiteral("\u00E4f")},
                                 {QStringLiteral("x"), QString(), QStringLiteral("\u20ACy ")},
                                 {QStringLiteral("x")}};
    quint32 seed = 777;
    const auto next = [&seed](quint32 n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        TSheetRows rows;
        QList<QStringList> plain;
        // Runs of equal rows, as a reader appends them.
        while (plain.size() < 300) {
            const QStringList& kind = kinds[next(3)];
            // A run has 1 to 40 equal rows. Two runs in a row may be of the same kind and then
            // form a longer one.
            for (quint32 n = 1 + next(40); n > 0; --n) {
                ASSERT_TRUE(rows.append(kind));
                plain << kind;
            }
        }
        for (int i = 0; i < 60; ++i) {
            const auto row = static_cast<int32_t>(next(plain.size()));
            const auto col = static_cast<int32_t>(next(5));
            // Long texts written over and over make the block pack itself again.
            const QString text = next(4) == 0 ? QString(70000 + i, u'w') : QStringLiteral(" t%1 ").arg(next(3));
            ASSERT_TRUE(rows.set(col, row, text));
            while (plain[row].size() <= col) plain[row].append(QString());
            plain[row][col] = text;
        }
        // Puts one text into the first cell of many rows that have changed in different ways, so
        // cells become equal again without their rows being equal.
        for (int i = 0; i < 40; ++i) {
            const auto row = static_cast<int32_t>(next(plain.size()));
            ASSERT_TRUE(rows.set(0, row, QStringLiteral("same")));
            plain[row][0] = QStringLiteral("same");
        }
        ASSERT_TRUE(rows == plain);
        // Half of the rounds trim and half do not, so rows are checked both as written and after a
        // change in place that touches every one of them.
        if (round % 2 == 1) {
            rows.trimCells();
            for (QStringList& r : plain)
                for (QString& t : r) t = t.trimmed().isEmpty() ? QString() : t.trimmed();
            ASSERT_TRUE(rows == plain);
        }
        // Reads row by row once more, since the comparison above and the access to a single row
        // are separate ways into the storage.
        for (qsizetype row = 0; row < plain.size(); ++row) ASSERT_EQ(rows.at(row), plain.at(row)) << row;
    }
}

// Cells that a CSV line holds in quotes, empty cells, empty rows and a row as wide as the
// sheet go out and come back exactly through the packed rows.
TEST(SheetRowsTest, AwkwardCellsRoundTripThroughCsv) {
    QStringList wide;
    // Every third cell is empty, starting with column 0, and so is the last one, number 16,383.
    // Both ends of the widest row are therefore kept by separators alone.
    for (int32_t c = 0; c < kMaxSheetCols; ++c) wide << (c % 3 == 0 ? QString() : QString::number(c));
    const QList<QStringList> rows = {
        {QStringLiteral("\"quoted\""), QStringLiteral("a \"b\" c"), QStringLiteral("\"")},
        {QString(), QString(), QStringLiteral("third")},
        {},
        {QStringLiteral("line 1\nline 2"), QStringLiteral("cr\r\nlf"), QStringLiteral("x;y,z\tw")},
        wide,
        {QStringLiteral("last"), QString()},
    };
    TSheetTexts sheet;
    sheet.rows = rows;
    ASSERT_TRUE(sheet.rows == rows);
    const TSheetReadResult back = readCsvBytes(sheetToCsvBytes(sheet));
    ASSERT_TRUE(back.ok) << back.error.toStdString();
    ASSERT_EQ(back.sheet.rows.size(), rows.size());
    // Compared without trimming the ends: the empty cell behind "last" and the row without cells
    // have to survive, so the CSV must tell a row of two cells from a row of one.
    for (qsizetype r = 0; r < rows.size(); ++r) EXPECT_EQ(back.sheet.rows.at(r), rows.at(r)) << r;
    EXPECT_EQ(back.sheet.lastCol(), kMaxSheetCols - 1);
}

// Surrogate halves alone cannot stand in XML: the .ods writer puts a blank in their place, as
// for control characters, and keeps pairs; every file it writes reads back.
TEST(ExcelRoundTripTest, OdsWriterReplacesSurrogateHalvesAlone) {
    TSheetTexts sheet;
    // The two halves of U+1D11E. Together they are one valid character, each alone is none, so the
    // same values serve for what must be replaced and for what must be kept.
    const QChar high(char16_t(0xD834));
    const QChar low(char16_t(0xDD1E));
    sheet.setText(0, 0, QStringLiteral("a") + high + QStringLiteral("b"));
    sheet.setText(1, 0, QString(low) + QStringLiteral("c") + high);
    sheet.setText(0, 1, QString(high) + low + QStringLiteral("\x01"));
    const QString longText(40000, u'x'); // read in more than one piece
    sheet.setText(1, 1, longText);
    TZipWriter zip;
    // Fills an archive in memory and goes round the file writing, so the texts reach the writer of
    // the XML directly.
    addOdsEntries(sheet, QStringLiteral("S"), zip);
    const TSheetReadResult back = readOdsBytes(*zip.toBytes());
    ASSERT_TRUE(back.ok) << back.error.toStdString();
    // The replaced halves at the start and end of a cell come back as blanks, so blanks at the
    // ends have to survive in the paragraph as well.
    EXPECT_EQ(back.sheet.rows, (QList<QStringList>{{QStringLiteral("a b"), QStringLiteral(" c ")},
                                                    {QString(high) + low + QStringLiteral(" "), longText}}));
}

// ---------------------------------------------------------------------------------------------
// Writes are whole or not at all

namespace {
// The tag stands in the first cell, in each later row and in a last cell of its own, so a file
// mixed from two versions, or one cut short, can be recognized. The factor scatters the numbers
// (919, 838, 757 for the first rows), which keeps neighbouring rows from being alike.
TSheetTexts versionSheet(const QString& tag, int rows) {
    TSheetTexts s;
    s.setText(0, 0, tag);
    for (int i = 1; i < rows; ++i) {
        s.setText(0, i, QStringLiteral("Zeile %1").arg(i));
        s.setText(1, i, QStringLiteral("Schlüssel %1 %2").arg(i * 7919 % 1000).arg(tag));
    }
    s.setText(2, rows - 1, QStringLiteral("end ") + tag);
    return s;
}
} // namespace

TEST(ExcelWriteSafetyTest, AWriteThatFailsMidwayKeepsTheOldFile) {
    QTemporaryDir dir;
    for (const char* ext : {"xlsx", "ods", "csv"}) {
        const QString file = dir.filePath(QStringLiteral("keep.") + QLatin1String(ext));
        ASSERT_TRUE(writeSheetFile(versionSheet(QStringLiteral("v1"), 3), file, sfByExtension, QString()).ok);
        const QByteArray before = fileBytes(file);
        TSheetWriteResult w;
        {
            // The limit of 16 KB holds inside this block only, so it is lifted before the file is
            // read back and the next format is written. Three rows fit below it, 20,000 do not,
            // whichever format is used.
            test::ScopedFileSizeLimit limit(16 * 1024);
            ASSERT_TRUE(limit.ok());
            w = writeSheetFile(versionSheet(QStringLiteral("v2"), 20000), file, sfByExtension, QString());
        }
        EXPECT_FALSE(w.ok) << ext;
        EXPECT_FALSE(w.error.isEmpty()) << ext;
        EXPECT_EQ(fileBytes(file), before) << ext;
        // Hidden files are listed as well, since a temporary file could have a name that starts
        // with a dot. The filter is needed because files of the formats done before lie in the
        // same directory.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QLatin1String(ext)).size(), 1)
            << ext << ": no temporary file left behind";
    }
}

TEST(ExcelWriteSafetyTest, AReaderInASecondProcessSeesOnlyWholeVersions) {
    QTemporaryDir dir;
    for (const char* ext : {"xlsx", "ods", "csv"}) {
        const QString file = dir.filePath(QStringLiteral("race.") + QLatin1String(ext));
        ASSERT_TRUE(
            writeSheetFile(versionSheet(QStringLiteral("v0"), 400), file, sfByExtension, QString()).ok);
        test::SecondProcess reader(QStringLiteral("spreadsheet_reader_helper"),
                                   {QStringLiteral("read"), file});
        ASSERT_TRUE(reader.started());
        // Waiting for this answer makes sure the other process is running before the first new
        // version is written; otherwise the writes could be over before it reads at all.
        ASSERT_EQ(reader.line(), QByteArray("ready"));
        reader.send("go");
        // Twenty-five versions of the same number of rows replace each other under one name while
        // the other process reads it. Their tags are what tells them apart.
        for (int i = 1; i <= 25; ++i) {
            const TSheetWriteResult w = writeSheetFile(versionSheet(QStringLiteral("v%1").arg(i), 400), file,
                                                       sfByExtension, QString());
            ASSERT_TRUE(w.ok) << w.error.toStdString();
        }
        // The mark is written after the last version and taken away again below, before the next
        // format starts.
        ASSERT_TRUE(test::writeAll(file + QStringLiteral(".done"), "1"));
        const QByteArray answer = reader.line(120000);
        EXPECT_TRUE(answer.startsWith("ok ")) << ext << ": " << answer.toStdString();
        EXPECT_EQ(reader.finish(), 0);
        QFile::remove(file + QStringLiteral(".done"));
        const TSheetReadResult last = readSpreadsheetFile(file);
        EXPECT_EQ(last.sheet.text(0, 0), QStringLiteral("v25"));
    }
}

// ---------------------------------------------------------------------------------------------
// Outside programs read what we write, and we read what they write

namespace {
// The office converter with its spreadsheet part, or '' when it is not installed.
QString officeConverter() {
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) return QString();
    // Finding the program is not enough, as the spreadsheet part is a library that can be missing.
    // It is looked for in two usual places; an installation elsewhere counts as not installed and
    // the test is skipped.
    for (const char* lib :
         {"/usr/lib/libreoffice/program/libsclo.so", "/usr/lib64/libreoffice/program/libsclo.so"})
        if (QFile::exists(QString::fromLatin1(lib))) return soffice;
    return QString();
}

// Converts file into outDir as the filter says; the new file or ''.
QString convert(const QString& soffice, const QString& file, const QString& filter, const QString& ext,
                const QString& outDir, const QString& inFilter = QString()) {
    QProcess p;
    // A fresh profile for each run keeps the settings of the user out, and keeps the call from
    // being handed to an office program that is already open. It has to live until the process has
    // ended, which is the case as both belong to this function.
    QTemporaryDir profile;
    QStringList args{QStringLiteral("-env:UserInstallation=file://") + profile.path(),
                     QStringLiteral("--headless")};
    if (!inFilter.isEmpty()) args << QStringLiteral("--infilter=") + inFilter;
    args << QStringLiteral("--convert-to") << filter << QStringLiteral("--outdir") << outDir << file;
    p.start(soffice, args);
    // The office suite's first start can take minutes on a loaded machine.
    if (!p.waitForFinished(480000)) {
        // After the kill it waits again, so that the process is gone before its object and the
        // profile directory are removed.
        p.kill();
        p.waitForFinished();
        return QString();
    }
    // The converter picks the name itself: ours_xlsx.xlsx becomes ours_xlsx.csv in the output
    // directory. Whether that file exists decides about success; the exit code is not looked at.
    const QString out =
        outDir + QLatin1Char('/') + QFileInfo(file).completeBaseName() + QLatin1Char('.') + ext;
    return QFile::exists(out) ? out : QString();
}
} // namespace

TEST(ExcelOutsideTest, TheOfficeSuiteReadsOurFilesAndWeReadItsXls) {
    const QString soffice = officeConverter();
    if (soffice.isEmpty()) GTEST_SKIP() << "the office converter with its spreadsheet part is not installed";
    QTemporaryDir dir;
    TSheetTexts sheet;
    sheet.setText(0, 0, QStringLiteral("Schlüssel"));
    sheet.setText(1, 0, QStringLiteral("Tür 1"));
    sheet.setText(0, 1, QStringLiteral("0042"));
    sheet.setText(2, 1, QStringLiteral("Straße"));
    for (const char* ext : {"xlsx", "ods"}) {
        // The format goes into the base name as well, since the converted files lose their old
        // extension.
        const QString file = dir.filePath(QStringLiteral("ours_") + QLatin1String(ext) + QLatin1Char('.') +
                                          QLatin1String(ext));
        ASSERT_TRUE(writeSheetFile(sheet, file, sfByExtension, QStringLiteral("Liste")).ok);
        const QString outDir = dir.filePath(QLatin1String(ext));
        QDir().mkpath(outDir);
        // UTF-8 (76), ';' (59), text in quotes (34).
        const QString csv = convert(soffice, file, QStringLiteral("csv:Text - txt - csv (StarCalc):59,34,76"),
                                    QStringLiteral("csv"), outDir);
        ASSERT_FALSE(csv.isEmpty()) << ext;
        const TSheetReadResult r = readCsvBytes(fileBytes(csv));
        EXPECT_EQ(normalized(r.sheet), normalized(sheet)) << ext << "\n" << show(normalized(r.sheet));
    }
    // Our CSV read by the office suite (';', quotes, UTF-8, every column as text: CSV has no
    // types, and a program told nothing makes "0042" the number 42) and saved as its own .xlsx,
    // which reads back through our reader with the same cells.
    const QString csv = dir.filePath(QStringLiteral("ours_csv.csv"));
    ASSERT_TRUE(writeSheetFile(sheet, csv, sfByExtension, QString()).ok);
    // A directory of its own for the result, made beforehand like those in the loop.
    const QString csvDir = dir.filePath(QStringLiteral("csv"));
    QDir().mkpath(csvDir);
    // The last part of the import filter pairs columns with types, 1/2 2/2 3/2: each of the three
    // columns is read as text.
    const QString theirs = convert(soffice, csv, QStringLiteral("xlsx"), QStringLiteral("xlsx"), csvDir,
                                   QStringLiteral("CSV:59,34,76,1,1/2/2/2/3/2"));
    ASSERT_FALSE(theirs.isEmpty());
    const TSheetReadResult fromCsv = readSpreadsheetFile(theirs);
    ASSERT_TRUE(fromCsv.ok) << fromCsv.error.toStdString();
    EXPECT_EQ(normalized(fromCsv.sheet), normalized(sheet)) << show(normalized(fromCsv.sheet));

    // An .xls the office suite made reads through the old-format reader.
    const QString ods = dir.filePath(QStringLiteral("ours_ods.ods"));
    // Takes the .ods file that the loop above left behind and its output directory, so this part
    // cannot run without the loop.
    const QString xls = convert(soffice, ods, QStringLiteral("xls"), QStringLiteral("xls"),
                                dir.filePath(QStringLiteral("ods")));
    ASSERT_FALSE(xls.isEmpty());
    // The signature of the old binary container. Without this check an archive under an .xls name,
    // as this program writes it, would pass as well and the old reader would not be tried.
    EXPECT_TRUE(fileBytes(xls).startsWith("\xD0\xCF\x11\xE0"));
    const TSheetReadResult r = readSpreadsheetFile(xls);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(normalized(r.sheet), normalized(sheet));
}
