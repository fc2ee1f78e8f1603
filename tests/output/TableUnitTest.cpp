/*
 * Checks tables from their cells to the printed page: how rows become HTML, how CSV lines become
 * typed cells, how rows are sorted and deleted, and how column widths are planned. Most tests
 * build a small table with addRow, run one operation and compare the result with literal text,
 * often through rowTexts. The sort test instead compares with a slow, literal reference procedure,
 * which needs the sort keys to be made first. In the width tests control runs from text extents to
 * a font size and then to the marks for columns kept on one line, which the HTML writer turns into
 * nowrap styles. CSV messages are caught by a recording presenter that lives as long as its scope.
 */
#include "foundation/IntegerListUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/SLUnit.h"
#include "output/FontStoreUnit.h"
#include "output/TableUnit.h"
#include "platform/DateTimeValue.h"
#include "support/doubles/RecordingPresenter.h"

#include <QRandomGenerator>
#include <algorithm>
#include <gtest/gtest.h>

namespace clavora {
namespace {

// Flattens a table to one string, rows parted by '|' and cells by '/', without quoting, so test
// texts should hold neither character. Each row is read up to its own cell count: rows of
// different lengths show as such, and a row without cells leaves nothing between its bars.
QByteArray rowTexts(const TTable& t) {
    QByteArray out;
    for (int32_t r = 0; r < t.Count(); ++r) {
        if (r) out += '|';
        for (int32_t c = 0; c < t.item(r)->Count(); ++c) {
            if (c) out += '/';
            out += t.item(r)->getCellText(c);
        }
    }
    return out;
}

// Fills the cells from index 0 and returns the row, which stays in the table, so a caller can add
// cells or a sort id. An empty list gives a row with no cells at all, which is not the same as a
// row with one empty cell.
TTableRow* addRow(TTable& t, int32_t kind, std::initializer_list<const char*> cells) {
    TTableRow* row = t.addRow();
    row->rowKind = kind;
    int32_t i = 0;
    for (const char* s : cells) row->setCellText(i++, s);
    return row;
}

TEST(TableHtml, PageIsWrittenByteForByte) {
    TTable t;
    addRow(t, rkHeader, {"Name", "Nr"});
    TTableRow* body = addRow(t, rkBody, {"a & b\r\nc"});
    body->getCell(1)->setInteger(42);
    addRow(t, rkFooter, {"sum"});
    // In a text block cell 0 is the class of the div, cell 1 is HTML written as it stands, and
    // cell 2 is plain text that gets escaped. Cell 1 is empty here, so "x<y" is the text used.
    addRow(t, rkTextBlock, {"note", "", "x<y"});
    addRow(t, rkBody, {"last"});
    // Headings are written left-aligned unless their column says otherwise; the flag is what turns
    // "Nr" to the right.
    t.cols().getOrAddCol(1)->alignRight = true;

    // The text block ends the first table, so the row after it has to open a second one. The
    // footer "sum" appears nowhere, and the CR LF in the first body cell has become a single line
    // break.
    const QByteArray expected =
        "<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\">\r\n"
        "<title>A &amp; &quot;B&quot;</title>\r\n"
        "<style type=\"text/css\">body {font-family:Arial,Helvetica; font-size:12pt;} td,th "
        "{vertical-align:top; padding-right:1em;}</style>\r\n</head>\r\n<body>\r\n"
        "<h1 style=\"font-size:14pt;\">A &amp; &quot;B&quot;</h1>\r\n"
        "<table width=\"100%\">\r\n<thead>\r\n"
        "<tr><th style=\"text-align:left;\">Name</th>\t<th style=\"text-align:right;\">Nr</th></tr>\r\n"
        "</thead>\r\n<tbody>\r\n"
        "<tr><td>a &amp; b<br>c</td>\t<td style=\"text-align:right;\">42</td></tr>\r\n"
        "</tbody>\r\n</table>\r\n"
        "<div class=\"note\">x&lt;y</div>\r\n"
        "<table width=\"100%\">\r\n<tbody>\r\n<tr><td>last</td></tr>\r\n</tbody>\r\n</table>\r\n"
        "</body></html>";
    EXPECT_EQ(t.tableToHtmlPage("A & \"B\""), expected);
}

TEST(TableHtml, SectionsAndCellsEdgeCases) {
    struct Case {
        const char* what;
        std::function<void(TTable&)> fill;
        const char* attributes;
        QByteArray expected;
    };
    const std::vector<Case> cases = {
        {"no rows: nothing at all", [](TTable&) {}, "width=\"100%\"", ""},
        {"only header rows", [](TTable& t) { addRow(t, rkHeader, {"h"}); }, "  ",
         "<table>\r\n<thead>\r\n<tr><th style=\"text-align:left;\">h</th></tr>\r\n</thead>\r\n</table>\r\n"},
        {"body row without cells opens the body", [](TTable& t) { addRow(t, rkBody, {}); }, "",
         "<table>\r\n<tbody>\r\n</tbody>\r\n</table>\r\n"},
        {"footer and kind 3 close the body and are not written",
         [](TTable& t) {
             addRow(t, rkBody, {"a"});
             addRow(t, rkFooter, {"f"});
             addRow(t, 3, {"k"});
         },
         "", "<table>\r\n<tbody>\r\n<tr><td>a</td></tr>\r\n</tbody>\r\n</table>\r\n"},
        {"head after body opens a second head in the same table",
         [](TTable& t) {
             // Rows are written in table order: a header after a body row is not moved to the
             // front, it closes the body and opens another head.
             addRow(t, rkBody, {"a"});
             addRow(t, rkHeader, {"h"});
         },
         "",
         "<table>\r\n<tbody>\r\n<tr><td>a</td></tr>\r\n</tbody>\r\n<thead>\r\n"
         "<tr><th style=\"text-align:left;\">h</th></tr>\r\n</thead>\r\n</table>\r\n"},
        {"hidden column left out, header cell keeps CR LF escaped",
         [](TTable& t) {
             // Leaving out column 0 must also leave out its tab, so the row starts directly with
             // the second cell. CR LF becomes character references in a heading, while body cells
             // get line breaks.
             addRow(t, rkHeader, {"x", "a\r\nb", "z"});
             t.cols().getOrAddCol(0)->hidden = true;
         },
         "",
         "<table>\r\n<thead>\r\n<tr><th style=\"text-align:left;\">a&#13;&#10;b</th>\t"
         "<th style=\"text-align:left;\">z</th></tr>\r\n</thead>\r\n</table>\r\n"},
        {"text blocks: html verbatim, a div as it is, empty skipped",
         [](TTable& t) {
             addRow(t, rkTextBlock, {"", "<b>x</b>"});
             // Cell 1 already is a div, recognised in capitals too, so no second one is put around
             // it and the class "c" goes unused.
             addRow(t, rkTextBlock, {"c", "<DIV>y</DIV>"});
             // With neither HTML nor text the block writes nothing, even though it has a class.
             addRow(t, rkTextBlock, {"c", "", ""});
             addRow(t, rkTextBlock, {"q\"", "", "a\nb"});
         },
         "", "<div><b>x</b></div>\r\n<DIV>y</DIV>\r\n<div class=\"q&quot;\">a&#10;b</div>\r\n"},
    };
    for (const Case& c : cases) {
        TTable t;
        c.fill(t);
        // Attributes made of blanks only count as none: the case passing two blanks expects a
        // table tag with nothing after its name.
        EXPECT_EQ(t.htmlTableToString(c.attributes), c.expected) << c.what;
    }
}

TEST(TableHtml, PageWithoutRowsStillHasHeadAndEnd) {
    TTable t;
    TGrowingString buffer(0, kCodePageUtf8);
    // An empty title drops the title element, and the last argument is the font size in points
    // that lands in the style sheet.
    t.writeHtmlPage("", buffer, 9);
    const QByteArray page = buffer.getText();
    EXPECT_TRUE(page.contains("font-size:9pt;"));
    EXPECT_FALSE(page.contains("<title>"));
    EXPECT_FALSE(page.contains("<table"));
    EXPECT_TRUE(page.endsWith("<body>\r\n</body></html>"));
}

TEST(TableCells, DisplaySortAndAlignment) {
    ResetDateFormat("dd.MM.yyyy");
    TTable t;
    // Asking for row 5 of an empty table creates rows 0 to 5, hence six. Reading a cell text is
    // different: cell 3 reads as empty and the row still has no cells. A negative index creates
    // nothing and gives null.
    TTableRow* row = t.getRow(5);
    EXPECT_EQ(t.Count(), 6);
    EXPECT_EQ(row->getCellText(3), "");
    EXPECT_EQ(row->Count(), 0);
    EXPECT_EQ(t.getRow(-1), nullptr);

    // The added 0.75 is a part of a day and shows in neither text. The display follows the date
    // format set above, while the sort text runs year, month, day, so comparing it as text gives
    // date order.
    row->setCellDate(0, platform::dateTimeValueDays(QDate(2024, 3, 7)) + 0.75);
    EXPECT_EQ(row->getCellText(0), "07.03.2024");
    EXPECT_EQ(row->item(0)->getSortText(), "2024-03-07");
    EXPECT_FALSE(row->item(0)->isRightAligned());

    // -5000000000 lies below the 32-bit minimum of -2147483648, so the cell has to take the 64-bit
    // kind.
    row->getCell(1)->setInteger(-5000000000LL);
    EXPECT_EQ(row->item(1)->kind, ckInt64);
    EXPECT_EQ(row->getCellText(1), "-5000000000");
    row->setCellText(2, "Key 12b");
    // Digit runs are padded with zeros to seven places in the sort text, so that "Key 2" comes
    // before "Key 12" although '1' is less than '2'.
    EXPECT_EQ(row->item(2)->getSortText(), "Key 0000012b");

    struct Detect {
        const char* text;
        int32_t kind;
    };
    // Text becomes a number only if the number would print back as exactly the same text. Leading
    // zeros, a plus sign or a blank would be lost, so those stay text. 9223372036854775807 is the
    // largest signed 64-bit value; one more no longer fits and stays text too.
    for (const Detect& d : {Detect{"42", ckInt32}, Detect{"-7", ckInt32}, Detect{"007", ckText},
                            Detect{"+7", ckText}, Detect{" 7", ckText}, Detect{"", ckText},
                            Detect{"9223372036854775807", ckInt64}, Detect{"9223372036854775808", ckText}}) {
        TTableCell cell(nullptr);
        cell.setTextDetectInteger(d.text);
        EXPECT_EQ(cell.kind, d.kind) << d.text;
        EXPECT_EQ(cell.getText(), QByteArray(d.text)) << d.text;
    }
}

TEST(TableCsv, LinesBecomeCells) {
    struct Case {
        std::vector<QByteArray> lines;
        QByteArray expected; // rows by '|', cells by ','
        int messages;
    };
    // The first separator found outside quotes settles the separator for the lines after it: in
    // "a\tb" then "c\td,e" the tab wins and the comma is data. A trailing separator adds no empty
    // cell, but two in a row do. A doubled quote stands for one quote, and an unclosed quote runs
    // to the end of the line. Anything but the settled separator after a closing quote gives a
    // message and ends the row there, so "\"a\"x,b" leaves only "a".
    const std::vector<Case> cases = {
        {{"a;b;"}, "a/b", 0},
        {{"a;;b"}, "a//b", 0},
        {{"\"x\"\"y\";z"}, "x\"y/z", 0},
        {{"a,b;c"}, "a/b;c", 0},
        {{"x\"\"y,1"}, "x\"y/1", 0},
        {{"\"open,end"}, "open,end", 0},
        {{"a,b", "\"a\";b"}, "a/b|a", 1},
        {{"\"a\"x,b"}, "a", 1},
        {{"a\tb", "c\td,e"}, "a/b|c/d,e", 0},
        {{""}, "", 0},
    };
    for (const Case& c : cases) {
        // A new recorder for each case keeps the message counts from adding up, and the scope
        // sends messages to it while the lines are loaded.
        platform::RecordingPresenter p;
        platform::ScopedPresenter scope(p);
        TStringList lines;
        for (const QByteArray& l : c.lines) lines.add(TCodePageString(l, kCpUtf8));
        TTable t;
        t.loadCsvLines(lines);
        EXPECT_EQ(rowTexts(t), c.expected) << c.lines.back().constData();
        EXPECT_EQ(p.shown.size(), c.messages) << c.lines.back().constData();
    }
}

TEST(TableCsv, SeparatorConflictNamesPositionAndLine) {
    platform::RecordingPresenter p;
    platform::ScopedPresenter scope(p);
    char sep = ',';
    // With ',' given as the separator, the ';' behind the closing quote cannot part fields.
    // Splitting stops there with one message, and the field read so far is still returned.
    const std::unique_ptr<TStringList> fields = splitCsvLine("\"a\";b", sep);
    ASSERT_TRUE(fields);
    ASSERT_EQ(fields->count(), 1);
    EXPECT_EQ(fields->get(0), "a");
    ASSERT_EQ(p.shown.size(), 1);
    EXPECT_EQ(p.shown[0], QString("CSV separator is not distinct (pos 5)\r\"a\";b"));
    // An empty line gives null rather than an empty list, so callers have to check before using
    // the result.
    EXPECT_EQ(splitCsvLine("", sep), nullptr);
}

TEST(TableCsv, IntegersAlignRightAndHostileLinesAreBounded) {
    TStringList lines;
    lines.add(TCodePageString(QByteArray("42;007"), kCpUtf8));
    // Twice as many separators as the limit: the row must end up with exactly the limit's number
    // of cells instead of growing with the line.
    lines.add(TCodePageString(QByteArray(kMaxCsvFieldsPerLine * 2, ';'), kCpUtf8));
    // 100000 quotes hold no separator outside quotes, so whatever text they give must land in a
    // single cell.
    lines.add(TCodePageString(QByteArray(100000, '"'), kCpUtf8));
    TTable t;
    t.loadCsvLines(lines);
    EXPECT_TRUE(t.getCellAt(0, 0)->isRightAligned());
    EXPECT_EQ(t.getCellAt(1, 0)->kind, ckText);
    EXPECT_FALSE(t.getCellAt(1, 0)->isRightAligned());
    EXPECT_EQ(t.item(1)->Count(), kMaxCsvFieldsPerLine);
    EXPECT_EQ(t.item(2)->Count(), 1);
}

// The order the bucket-and-bubble procedure gives, built literally (quadratic, small inputs).
std::vector<QString> referenceOrder(const TTable& t) {
    const int32_t head = t.headerRowCount();
    // One bucket for each possible UTF-16 code unit, chosen by the first character of the key: a
    // key starting with 'B' goes to bucket 66. Rows with an empty key share bucket 0 and therefore
    // come first.
    std::vector<std::vector<const TTableRow*>> buckets(65536);
    for (int32_t i = head; i < t.Count(); ++i) {
        const TTableRow* r = t.item(i);
        buckets[r->sortKey.isEmpty() ? 0 : r->sortKey.at(0).unicode()].push_back(r);
    }
    std::vector<QString> out;
    for (int32_t i = 0; i < head; ++i) out.push_back(t.item(i)->getCellText(0));
    for (auto& b : buckets) {
        // Header rows at the start of a bucket and footer rows at its end keep their places
        // whatever their keys are; only the rows from lo up to hi are sorted. A header or footer
        // between body rows is sorted like them.
        size_t lo = 0, hi = b.size();
        if (b.size() > 1) {
            while (lo < hi && b[lo]->rowKind == rkHeader) ++lo;
            while (hi > lo && b[hi - 1]->rowKind == rkFooter) --hi;
            // The test against lo + 1 ends the work for ranges of no or one row, which is what
            // remains when a bucket holds only headers.
            for (bool swapped = true; swapped && hi > lo + 1;) {
                swapped = false;
                for (size_t k = lo; k + 1 < hi; ++k) {
                    // Only a strictly greater key is swapped, so rows with equal keys keep their
                    // order. Swapping equal ones would lose that and also never finish.
                    if (b[k]->sortKey > b[k + 1]->sortKey) {
                        std::swap(b[k], b[k + 1]);
                        swapped = true;
                    }
                }
            }
        }
        for (const TTableRow* r : b) out.push_back(r->getCellText(0));
    }
    return out;
}

TEST(TableSort, MatchesTheBucketAndBubbleOrder) {
    // The fixed seed gives the same tables on each run, so a failing round can be repeated.
    QRandomGenerator rng(1234);
    // Chosen for their ties and near ties: upper and lower case, an umlaut beside its spelled-out
    // form, numbers with and without leading zeros, and the empty text.
    const QList<QByteArray> words = {"", "b", "B", "a2", "a10", "Ärger", "Aerger", "z", "5", "05", "Öl", "ß"};
    for (int round = 0; round < 40; ++round) {
        TTable t;
        const int headers = rng.bounded(3);
        // "zz" in the sort column would send these rows to the end if they were sorted, so it
        // shows that leading headers stay in front.
        for (int i = 0; i < headers; ++i) addRow(t, rkHeader, {"head"})->setCellText(1, "zz");
        const int n = rng.bounded(40);
        for (int i = 0; i < n; ++i) {
            const int kindPick = rng.bounded(10);
            // About one row in ten is a footer and one in ten a header, so buckets also get such
            // rows at their edges and in their middle.
            const int32_t kind = kindPick == 0 ? rkFooter : kindPick == 1 ? rkHeader : rkBody;
            // Cell 0 holds the running number, which identifies the row when the orders are
            // compared; with the words alone, a swap of two equal rows would go unseen.
            TTableRow* row = addRow(t, kind, {QByteArray::number(i).constData()});
            row->setCellText(1, words[rng.bounded(words.size())]);
            row->sortId1 = rng.bounded(3);
        }
        // The keys must exist before both sorts, since referenceOrder reads them as well. Odd
        // rounds append sortId1 to the key, even rounds leave it out.
        t.makeSortKeys(1, round % 2 == 1, false);
        // Must run before sortRows: the reference depends on the order the rows were added in, and
        // equal keys keep that order.
        const std::vector<QString> expected = referenceOrder(t);
        t.sortRows();
        std::vector<QString> got;
        for (int32_t i = 0; i < t.Count(); ++i) got.push_back(t.item(i)->getCellText(0));
        ASSERT_EQ(got, expected) << "round " << round;
    }
}

TEST(TableSort, StableEmptyFirstHeadersStay) {
    TTable t;
    addRow(t, rkHeader, {"H", "zz"});
    addRow(t, rkBody, {"1", "b"});
    addRow(t, rkBody, {"2", ""});
    addRow(t, rkBody, {"3", "a"});
    addRow(t, rkBody, {"4", "B"});
    addRow(t, rkBody, {"5", "Ärger"});
    addRow(t, rkBody, {"6", "Aerger"});
    t.makeSortKeys(1, false, false);
    // Keys are in upper case with umlauts spelled out, so "Ärger" and "Aerger" get the same key
    // and only their order in the table decides.
    EXPECT_EQ(t.item(5)->sortKey, u"AERGER");
    t.sortRows();
    // The empty text leads, then "A" before "AERGER", where row 5 stays before row 6; "b" and "B"
    // tie, so row 1 stays before row 4.
    EXPECT_EQ(rowTexts(t), "H/zz|2/|3/a|5/Ärger|6/Aerger|1/b|4/B");

    // the tie-break stands behind the text
    TTable u;
    addRow(u, rkBody, {"x", "k"})->sortId1 = 2;
    addRow(u, rkBody, {"y", "k"})->sortId1 = 1;
    u.makeSortKeys(1, true, false);
    // The id is appended with leading zeros, so ids compare as numbers although the key is text.
    // Both rows share the "K", so id 1 puts "y" before "x".
    EXPECT_EQ(u.item(0)->sortKey, u"K0000000000000002");
    u.sortRows();
    EXPECT_EQ(u.item(0)->getCellText(0), "y");
}

// Many rows go in one pass: every other row of a long table, the order of the rest kept; a
// row that stands in two slots is freed only when both go (ASan sees a double free or a leak).
TEST(TableRows, DeletingManyRowsKeepsTheRestInOrderAndFreesEachRowOnce) {
    TTable t;
    constexpr int kRows = 20000;
    for (int i = 0; i < kRows; ++i) addRow(t, rkBody, {QByteArray::number(i).constData()});
    TIntegerList odd;
    for (int i = kRows - 1; i >= 0; --i)
        if (i % 2) odd.add(i);
    t.deleteRows(odd);
    ASSERT_EQ(t.Count(), kRows / 2);
    // The odd numbers are gone, so slot i must hold 2 * i; a wrong neighbour or a changed order
    // shows at the first slot it touches.
    for (int i = 0; i < t.Count(); ++i) ASSERT_EQ(t.item(i)->getCellText(0), QByteArray::number(2 * i));
    // The indices rise this time. Applied one by one to a shrinking table they would skip every
    // second row, so a count of 0 shows that they mean the slots before the call.
    TIntegerList all;
    for (int i = 0; i < t.Count(); ++i) all.add(i);
    t.deleteRows(all);
    EXPECT_EQ(t.Count(), 0);

    TTable shared;
    addRow(shared, rkBody, {"a"});
    addRow(shared, rkBody, {"b"});
    shared.add(shared.item(0)); // "a" in slots 0 and 2
    TIntegerList first;
    first.add(0);
    shared.deleteRows(first);
    ASSERT_EQ(shared.Count(), 2);
    EXPECT_EQ(shared.item(1)->getCellText(0), "a") << "still listed, so not freed";
    TIntegerList last;
    last.add(1);
    shared.deleteRows(last);
    EXPECT_EQ(rowTexts(shared), "b");
}

TEST(TableRows, DeleteSwapTakeAndRemove) {
    TTable t;
    for (int i = 0; i < 7; ++i) addRow(t, rkBody, {QByteArray::number(i).constData(), "x"});
    TIntegerList del;
    // Neither sorted nor unique, and 99 is past the end: the repeated 5 removes one row only and
    // 99 is ignored, which leaves five of the seven rows.
    del.add(5);
    del.add(3);
    del.add(5);
    del.add(99);
    t.deleteRows(del);
    EXPECT_EQ(rowTexts(t), "0/x|1/x|2/x|4/x|6/x");

    t.cols().getOrAddCol(0)->caption = "first";
    // The rows have two cells, so swapping with column 2 has to create the third one first. The
    // caption moves along with the cells.
    t.swapColumns(0, 2, true);
    EXPECT_EQ(t.item(0)->getCellText(2), "0");
    EXPECT_EQ(t.item(0)->Count(), 3);
    EXPECT_EQ(t.getCol(2)->caption, "first");

    TTable other;
    other.title = "kept";
    addRow(other, rkBody, {});
    TTableRow* moved = other.item(0);
    // The row object itself moves, not a copy: it is appended behind the five rows at index 5 with
    // the same address. The source loses its rows but keeps its title.
    t.takeRowsFrom(other);
    EXPECT_EQ(other.Count(), 0);
    EXPECT_EQ(other.title, "kept");
    EXPECT_EQ(t.item(5), moved);
    t.removeEmptyRows();
    EXPECT_EQ(t.Count(), 5);

    TTableRow* r = t.item(0);
    r->setCellText(1, "Öl");
    r->setCellText(2, "Öls");
    // The whole cell has to match, ignoring case for umlauts too: "öL" finds "Öl", but "Öls" stays
    // as it is.
    r->replaceCellText("öL", "yes");
    EXPECT_EQ(r->getCellText(1), "yes");
    EXPECT_EQ(r->getCellText(2), "Öls");

    TTableCols& cols = t.cols();
    // Names are trimmed and lowered when stored and when looked up, so differing spellings reach
    // the same column object. A blank name finds no column.
    TTableCol* byName = cols.findOrAddByName("  Person.Name ");
    EXPECT_EQ(byName->name, "person.name");
    EXPECT_EQ(cols.findByName("PERSON.NAME"), byName);
    EXPECT_EQ(cols.findByName(" "), nullptr);
    cols.findOrAddByField(77)->hidden = true;
    EXPECT_EQ(cols.visibleCount(), cols.Count() - 1);
    t.shareEqualTexts();
}

// ---------------------------------------------------------------------------------------------
// Printed width

const QByteArray kZw("\xE2\x80\x8B"); // where a long word may wrap

TEST(TablePrintWidth, OnlyLongWordsMayWrapAndThenAfterTheirSeparators) {
    const struct {
        const char* what;
        QByteArray text;
        QByteArray expected;
    } cases[] = {
        {"short words stay", "Key 234 (System1)", "Key 234 (System1)"},
        {"a word of the limit stays", QByteArray(kLongWordChars, 'a'), QByteArray(kLongWordChars, 'a')},
        {"mail addresses after each ';'", "a1@x.de;a2@x.de;a3@x.de;a4@x.de",
         "a1@x.de;" + kZw + "a2@x.de;" + kZw + "a3@x.de;" + kZw + "a4@x.de"},
        {"a path after each '/', none behind the last character", "/srv/data/clavora/archive/2026/",
         "/" + kZw + "srv/" + kZw + "data/" + kZw + "clavora/" + kZw + "archive/" + kZw + "2026/"},
        {"no separator: every limit's characters", QByteArray(60, 'x'),
         QByteArray(24, 'x') + kZw + QByteArray(24, 'x') + kZw + QByteArray(12, 'x')},
        {"characters, not bytes", QByteArray("\xC3\xBC").repeated(30),
         QByteArray("\xC3\xBC").repeated(24) + kZw + QByteArray("\xC3\xBC").repeated(6)},
        {"only the long word of a line", "see C:\\Users\\clavora\\Documents\\keys.pdf now",
         "see C:\\" + kZw + "Users\\" + kZw + "clavora\\" + kZw + "Documents\\" + kZw + "keys.pdf now"},
    };
    // The limit is 24 characters: 60 letters without a separator split into 24, 24 and 12. The
    // umlaut case has 30 characters in 60 bytes and splits after 24 characters, since counting
    // bytes would break too early. Breaks go behind a separator, so an address keeps its ';'.
    for (const auto& c : cases) EXPECT_EQ(withBreaksInLongWords(c.text), c.expected) << c.what;
}

TEST(TablePrintWidth, ExtentsCountTheLongestLineAndTheLongestUnbreakablePiece) {
    TTable t;
    addRow(t, rkHeader, {"Name", "Keys", "Mail", "hidden"});
    addRow(t, rkBody, {"Person 1", "Key 1 (System1)\r\nKey 22 (System1)", "a1@x.de;a2@x.de;a3@x.de;a4@x.de",
                       "a very long text in a hidden column"});
    // Longer than any text of column 0 above, so counting footers would raise the longest line
    // expected there from 8.
    addRow(t, rkFooter, {"a footer row is not printed in the table"});
    t.cols().getOrAddCol(3)->hidden = true;
    const std::vector<TColumnTextExtent> e = tableColumnTextExtents(t);
    // The hidden column may be missing at the end or be present with an extent of zero; both are
    // accepted, so only three entries are required.
    ASSERT_GE(e.size(), 3u);
    // "Person 1" has 8 characters and its longest word "Person" has 6. In the next column "Key 22
    // (System1)" gives 16 and "(System1)" gives 9.
    EXPECT_EQ(e[0].longestLine, 8);
    EXPECT_EQ(e[0].longestWord, 6);
    EXPECT_EQ(e[1].longestLine, 16) << "each line of the keys on its own";
    EXPECT_EQ(e[1].longestWord, 9);
    EXPECT_EQ(e[2].longestWord, 8) << "an address with its ';'";
    EXPECT_EQ(e[2].longestLine, 31);
    if (e.size() > 3) {
        EXPECT_EQ(e[3].longestLine, 0);
    }
    // A long unbroken word does not make the list small: it wraps instead.
    EXPECT_EQ(tableFontSizeForWidth(t, 450, 11), 11);
}

TEST(TablePrintWidth, ShortColumnsKeepTheirLinesWholeBesideALongText) {
    const QByteArray remark = QByteArray("this remark goes on and on ").repeated(20);
    const struct {
        const char* what;
        std::vector<QByteArray> cells;
        std::vector<bool> expected;
    } cases[] = {
        {"a person's name and keys beside a long remark", {"Person 1", "Key 1 (System1)", remark},
         {true, true, false}},
        {"everything fits: nothing to mark", {"Person 1", "Key 1 (System1)", "short"}, {false, false, false}},
        {"two long texts both give up width", {"Key 234", remark, remark}, {true, false, false}},
    };
    for (const auto& c : cases) {
        TTable t;
        TTableRow* row = t.addRow();
        for (size_t i = 0; i < c.cells.size(); ++i) row->setCellText(int32_t(i), c.cells[i]);
        const std::vector<TColumnTextExtent> e = tableColumnTextExtents(t);
        std::vector<bool> whole = columnsKeptWhole(t, e, 450, 11);
        // The marks may be shorter than the number of columns, and a missing entry means not kept
        // whole. Without the resize the comparison would fail on length alone.
        whole.resize(c.expected.size(), false);
        EXPECT_EQ(whole, c.expected) << c.what;
    }
}

// A long word's break chances are written as <wbr/> between its escaped pieces: the printed
// text keeps exactly its characters; short texts are written as they are.
TEST(TablePrintWidth, BreakChancesInLongWordsAddNoCharacters) {
    const struct {
        const char* what;
        QByteArray text;
        QByteArray expected;
    } cases[] = {
        {"short words stay", "Key 234 (System1)", "Key 234 (System1)"},
        {"mail addresses after each ';'", "a1@x.de;a2@x.de;a3@x.de;a4@x.de",
         "a1@x.de;<wbr/>a2@x.de;<wbr/>a3@x.de;<wbr/>a4@x.de"},
        {"each piece escaped, the mark not", "<a1@x.de>;<a2@x.de>;<a3@x.de>;&",
         "&lt;a1@x.de&gt;;<wbr/>&lt;a2@x.de&gt;;<wbr/>&lt;a3@x.de&gt;;<wbr/>&amp;"},
        {"no separator: every limit's characters", QByteArray(30, 'x'), QByteArray(24, 'x') + "<wbr/>" + QByteArray(6, 'x')},
    };
    // The text has to be cut before it is escaped: cut afterwards, the ';' that ends an escaped
    // bracket would itself count as a place to break.
    for (const auto& c : cases) EXPECT_EQ(htmlEscapedWithBreaks(c.text), c.expected) << c.what;
    TTable t;
    addRow(t, rkHeader, {"/srv/clavora/archive/2026/receipts/issued"});
    addRow(t, rkBody, {"/srv/clavora/archive/2026/receipts/issued"});
    const QByteArray html = t.htmlTableToString("");
    EXPECT_FALSE(html.contains("\xE2\x80\x8B")) << html.constData();
    // The path has six slashes, each followed by more text, so six break chances in the heading
    // and six in the body cell.
    EXPECT_EQ(html.count("<wbr/>"), 12) << html.constData();
}

// A heading that may wrap wraps between its words only: a browser would break a short word
// after its hyphen ("E-" / "mail"); a long word keeps its break chances.
TEST(TablePrintWidth, AHeadingThatMayWrapKeepsItsWordsWhole) {
    const struct {
        QByteArray text, expected;
    } cases[] = {
        {"E-mail", "<span style=\"white-space:nowrap\">E-mail</span>"},
        {"Tel.-Nr. <privat>", "<span style=\"white-space:nowrap\">Tel.-Nr.</span> &lt;privat&gt;"},
        {"Copy no.", "Copy no."},
        {"Schwarzenberg-Oberhausener/Nord", htmlEscapedWithBreaks("Schwarzenberg-Oberhausener/Nord")},
    };
    // Only a short word that could break inside, at its hyphen, gets the span; "Copy no." has none
    // and stays plain. The last heading is one word of 31 characters, over the limit of 24, so it
    // gets break chances instead.
    for (const auto& c : cases) EXPECT_EQ(htmlHeadingWithWholeWords(c.text), c.expected) << c.text.constData();
    TTable t;
    addRow(t, rkHeader, {"E-mail", "Name"});
    // The two flags take different routes: false puts a span around the hyphenated word, true sets
    // nowrap on the heading cell itself and needs no span.
    t.headingsKeptWhole = {false, true};
    const QByteArray html = t.htmlTableToString("");
    EXPECT_TRUE(html.contains("<th style=\"text-align:left;\"><span style=\"white-space:nowrap\">E-mail</span></th>"))
        << html.constData();
    EXPECT_TRUE(html.contains("<th style=\"text-align:left; white-space:nowrap;\">Name</th>")) << html.constData();
}

// The planned columns: a column of short cells keeps its lines (and a short heading) whole,
// an empty column lets its heading wrap, a long text wraps; at the size the planner gives,
// the plan fits the width, and a list that fits at the lists' size keeps it.
TEST(TablePrintWidth, ColumnsAskForWhatTheyHold) {
    const QByteArray remark = QByteArray("this remark goes on and on ").repeated(6);
    TTable t;
    addRow(t, rkHeader, {"Holder", "New stock", "Door", "Remark", "Key"});
    for (int i = 0; i < 5; ++i) addRow(t, rkBody, {"Holder Fortyfive", "12", "", remark.constData(), "Key 1 (System1)"});
    const TTableWidthPlanner planner(t, QString());
    for (const double width : {250.0, 400.0, 700.0}) {
        SCOPED_TRACE(width);
        const double size = planner.fontSizeFor(width, 11);
        EXPECT_LE(size, 11);
        // The marks belong to a width and a font size together, so they are asked for with the
        // size just planned for that width.
        const TTableWidthMarks marks = planner.marksAt(width, size);
        ASSERT_EQ(marks.linesKeptWhole.size(), 5u);
        EXPECT_EQ(marks.linesKeptWhole, (std::vector<bool>{true, true, false, false, true}));
        EXPECT_EQ(marks.headingsKeptWhole, (std::vector<bool>{true, true, false, false, true}))
            << "\"New stock\" stands on one line over its numbers";
    }
    EXPECT_EQ(planner.fontSizeFor(700, 11), 11) << "the short cells and some remark fit at 11 pt";
    EXPECT_LT(planner.fontSizeFor(250, 11), 11);
    // Smaller than the plan's size can go: the longest lines give way first, the headings wrap.
    const TTableWidthMarks squeezed = planner.marksAt(250, 11);
    // The vector may end before column 3, which counts as not kept whole, so the size is tested
    // before the index is used.
    EXPECT_FALSE(squeezed.linesKeptWhole.size() > 3 && squeezed.linesKeptWhole[3]);
    EXPECT_TRUE(std::none_of(squeezed.headingsKeptWhole.begin(), squeezed.headingsKeptWhole.end(), [](bool b) { return b; }));
}

// A long name keeps its line beside shorter columns: the columns of longer texts wrap or narrow
// to their longest words first, and only when the name does not fit beside them is the font
// made smaller (the name still on one line). A line of many words of that width is a text and
// wraps.
TEST(TablePrintWidth, ALongNameKeepsItsLineWhileOtherColumnsCanGiveRoom) {
    const QByteArray name = "Maximiliane Schwarzenberg-Oberhausen";
    const QByteArray remark = QByteArray("this remark goes on and on ").repeated(6);
    // At 43 characters this is not much longer than the name with its 36, but it has five words
    // against two; the number of words, not the length alone, decides what may wrap.
    const QByteArray department = "Facilities Management and Building Services"; // five words: may wrap
    const struct {
        const char* what;
        std::vector<QByteArray> heads, cells;
        double width;
        bool smaller; // the font is made smaller
        std::vector<bool> whole;
    } cases[] = {
        {"beside department and building", {"Holder", "Department", "Building"}, {name, "Facility", "Haus Nord"},
         500, false, {true, true, true}},
        {"beside a long remark, which wraps", {"Holder", "New stock", "Remark"}, {name, "12", remark}, 500, false,
         {true, true, false}},
        {"beside a longer department, which wraps", {"Name", "Department", "Building"}, {name, department, "Haus Nord"},
         500, false, {true, false, true}},
        {"narrow: the font gives way, the name not", {"Holder", "Department", "Remark"}, {name, "Facility", remark},
         250, true, {true, true, false}},
        {"a sentence of that width is a text", {"Remark", "Building"},
         {"the key was handed over at the gate by the porter", "Haus Nord"}, 250, false, {false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TTable t;
        TTableRow* head = t.addRow();
        head->rowKind = rkHeader;
        for (size_t i = 0; i < c.heads.size(); ++i) head->setCellText(int32_t(i), c.heads[i]);
        for (int r = 0; r < 3; ++r) {
            TTableRow* row = t.addRow();
            for (size_t i = 0; i < c.cells.size(); ++i) row->setCellText(int32_t(i), c.cells[i]);
        }
        const TTableWidthPlanner planner(t, QString());
        const double size = planner.fontSizeFor(c.width, 11);
        // A size below 11 means that wrapping the other columns did not make enough room for the
        // lines to be kept.
        EXPECT_EQ(size < 11, c.smaller) << size;
        std::vector<bool> whole = planner.marksAt(c.width, size).linesKeptWhole;
        whole.resize(c.whole.size(), false);
        EXPECT_EQ(whole, c.whole);
    }
}

// Squeezed below what its columns ask for, a list keeps whole the columns that fit as drawn in
// the face it is printed in: in a face wider than Arial, the lines of the columns kept whole
// and the longest words of the others still fit the width, at every width that keeps any.
TEST(TablePrintWidth, ColumnsKeptWholeFitInTheFacePrinted) {
    const QString family = QStringLiteral("DejaVu Sans");
    const TTrueTypeCacheItem* face = TrueTypeCache::find(family, false, false);
    // The widths below are measured in the face itself, so without it there is nothing to compare
    // and the test is skipped rather than failed.
    if (!face) GTEST_SKIP() << "the face " << family.toStdString() << " is not installed";
    const QByteArray remark = QByteArray("this remark goes on and on ").repeated(20);
    const std::vector<QByteArray> cells = {"Mustermann-Ludenscheid, Hans-Joachim", "Gebaudemanagement Nord-West",
                                           "Key 1234 (Schliessanlage Sud)", "Wartungsvertrag 2026/0815",
                                           remark};
    TTable t;
    TTableRow* row = t.addRow();
    for (size_t i = 0; i < cells.size(); ++i) row->setCellText(int32_t(i), cells[i]);
    // Measures with the face directly instead of asking the planner, so the planner's own estimate
    // is not used to prove itself right.
    const auto widthOf = [&](const QByteArray& text, double pt) { return face->textWidth(QString::fromUtf8(text), pt); };
    // Splits at blanks only, so a hyphenated word counts in full: the narrowest a wrapping column
    // can get without breaking inside a word.
    const auto widestWord = [&](const QByteArray& text, double pt) {
        double widest = 0;
        for (const QByteArray& word : text.split(' ')) widest = std::max(widest, widthOf(word, pt));
        return widest;
    };
    const TTableWidthPlanner planner(t, family);
    const TTableWidthPlanner inDefaultFace(t, QString());
    constexpr double kPt = 11;
    int squeezedWithWholeColumns = 0;
    int plannedOtherwiseThanInDefaultFace = 0;
    for (double width = 200; width <= 1000; width += 1) {
        // Only widths where 11 pt is too large are of interest. The marks are then asked for at 11
        // pt all the same, which forces the planner to choose the columns that can stay whole.
        if (planner.fontSizeFor(width, kPt) >= kPt) continue; // fits as asked: not squeezed
        const std::vector<bool> whole = planner.marksAt(width, kPt).linesKeptWhole;
        // Counts widths where both planners are squeezed but choose different columns. If the
        // family were ignored, the two would agree everywhere and the count would stay 0.
        if (inDefaultFace.fontSizeFor(width, kPt) < kPt && whole != inDefaultFace.marksAt(width, kPt).linesKeptWhole)
            ++plannedOtherwiseThanInDefaultFace;
        if (std::none_of(whole.begin(), whole.end(), [](bool b) { return b; })) continue;
        ++squeezedWithWholeColumns;
        double drawn = 0;
        // A column kept whole needs its full line, any other at least its longest word; the sum is
        // the least width the row can be drawn in.
        for (size_t c = 0; c < cells.size(); ++c)
            drawn += c < whole.size() && whole[c] ? widthOf(cells[c], kPt) : widestWord(cells[c], kPt);
        EXPECT_LE(drawn, width) << "at " << width << " pt the columns kept whole do not fit as drawn";
    }
    // Guards against an empty proof: if no width kept a column whole, the check inside the loop
    // would never have run.
    EXPECT_GE(squeezedWithWholeColumns, 5); // the band where some columns stay whole is narrow
    EXPECT_GT(plannedOtherwiseThanInDefaultFace, 0) << "the columns kept whole are planned as if in the default face";
}

TEST(TableHtml, CellsKeepTheirLinesAndTheCallersStyle) {
    TTable t;
    // LF, CR and CR LF each give one line break; the pair must not count as two.
    addRow(t, rkBody, {"one\ntwo\rthree\r\nfour", "Key 1"});
    t.linesKeptWhole = {false, true};
    const QByteArray html = t.htmlTableToString("");
    EXPECT_TRUE(html.contains("<td>one<br>two<br>three<br>four</td>")) << html.constData();
    EXPECT_TRUE(html.contains("<td style=\"white-space:nowrap;\">Key 1</td>")) << html.constData();
    t.headingsKeptWhole = {false, true};
    // The header row uses headingsKeptWhole and the body row linesKeptWhole, so the same column
    // can be treated differently in each.
    addRow(t, rkHeader, {"Remark", "New stock"});
    EXPECT_TRUE(t.htmlTableToString("").contains("<th style=\"text-align:left; white-space:nowrap;\">New stock</th>"));

    // A line kept whole offers no break chance, not even in a long word (the converter would take it).
    TTable names;
    // The second word has 26 characters, over the limit of 24, so without the mark on its column
    // it would get break chances.
    addRow(names, rkBody, {"x", "Maximiliane Schwarzenberg-Oberhausener"});
    names.linesKeptWhole = {false, true};
    EXPECT_TRUE(names.htmlTableToString("").contains(
        "<td style=\"white-space:nowrap;\">Maximiliane Schwarzenberg-Oberhausener</td>"))
        << names.htmlTableToString("").constData();

    // The table's own style is added to whatever style the caller passes: appended behind the
    // existing declarations in the caller's quotes, with one ';' between them even if the caller
    // already ended with one. Without a style attribute a new one is written. An unquoted value is
    // left alone, and the table's style is then not added.
    t.htmlStyle = "font-size:8.5pt";
    const struct {
        const char* attributes;
        const char* expected;
    } styles[] = {
        {"", " style=\"font-size:8.5pt\""},
        {"class=\"ListStyle\" style=\"border:1px solid\" ", "class=\"ListStyle\" style=\"border:1px solid; font-size:8.5pt\""},
        {"STYLE='color:red;'", "STYLE='color:red; font-size:8.5pt'"},
        {"style=\"\"", "style=\"font-size:8.5pt\""},
        {"style=color:red", "style=color:red"},
    };
    // Only the start of the output is compared. A blank is put in front of the expected text just
    // for non-empty attributes, because the entry for empty ones begins with its own.
    for (const auto& s : styles)
        EXPECT_TRUE(t.htmlTableToString(s.attributes).startsWith(QByteArray("<table") + (s.attributes[0] ? " " : "") + s.expected))
            << s.attributes << " -> " << t.htmlTableToString(s.attributes).left(80).constData();
}

} // namespace
} // namespace clavora
