// Layout of the draw tree on the recording adapter: 12-point characters are 6 pixels wide and
// 14 high, so every position below is exact.
#include "RecordingOutputAdapter.h"

#include <QImage>
#include <array>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace clavora {
namespace {

using test::TDrawCall;
using test::TRenderedPage;

QByteArray page(const QByteArray& body) {
    return "<html><head></head><body>" + body + "</body></html>";
}

struct Pos {
    QString text;
    int32_t page;
    float x, y;
};

std::vector<Pos> positions(const TRenderedPage& p) {
    std::vector<Pos> out;
    for (const TDrawCall& c : p.adapter.texts()) out.push_back({c.text, c.page, c.a, c.b});
    return out;
}

void expectTexts(const TRenderedPage& p, const std::vector<Pos>& expected) {
    const std::vector<Pos> got = positions(p);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(expected[i].text.toStdString());
        EXPECT_EQ(got[i].text, expected[i].text);
        EXPECT_EQ(got[i].page, expected[i].page);
        EXPECT_FLOAT_EQ(got[i].x, expected[i].x);
        EXPECT_FLOAT_EQ(got[i].y, expected[i].y);
    }
}

// Greedy wrapping: "aaa bbb ccc " is 72 pixels with its trailing blank; "dddd" (24) does not
// fit into the remaining 18 of 90 and opens the second line. Alignment includes the blank.
TEST(DOMLayout, WrapsGreedilyAndAlignsWithTheTrailingBlank) {
    struct Case {
        const char* attr;
        float dx1, dx2;
    } cases[] = {{"", 0, 0}, {" align=right", 18, 66}, {" align=center", 9, 33}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attr);
        TRenderedPage p(page(QByteArray("<div") + c.attr + ">aaa bbb   ccc\n dddd</div>"), 100, 500, 20, 0,
                        10, 0);
        ASSERT_TRUE(p.laidOut);
        expectTexts(p, {{"aaa", 0, 10 + c.dx1, 20},
                        {"bbb", 0, 34 + c.dx1, 20},
                        {"ccc", 0, 58 + c.dx1, 20},
                        {"dddd", 0, 10 + c.dx2, 34}});
        EXPECT_EQ(p.block("div")->OuterHeight, 28);
    }
}

TEST(DOMLayout, LongWordStandsAloneAndLineBreaksGiveEmptyLines) {
    // The 14-character word is wider than 60 pixels: alone on its line, not broken.
    TRenderedPage p(page("<div>ab abcdefghijklmn cd<br>ef<br><br>gh</div>"), 60, 500);
    expectTexts(p, {{"ab", 0, 0, 0},
                    {"abcdefghijklmn", 0, 0, 14},
                    {"cd", 0, 0, 28},
                    {"ef", 0, 0, 42},
                    {"gh", 0, 0, 70}});
}

TEST(DOMLayout, LineHeightFactorAppliesToAllButTheLastLine) {
    TRenderedPage p(page("<div style=\"line-height:150%\">aaa bbb ccc</div><div>x</div>"), 40, 500);
    expectTexts(p, {{"aaa", 0, 0, 0}, {"bbb", 0, 0, 21}, {"ccc", 0, 0, 42}, {"x", 0, 0, 56}});
}

TEST(DOMLayout, WordsSitOnTheBottomOfATallImageAndImagesScale) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("pic.png");
    QImage picture(20, 40, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(file));
    const QByteArray src = file.toUtf8();

    TRenderedPage p(page("<div><img src=\"" + src + "\"> ab</div>"), 200, 500);
    expectTexts(p, {{"ab", 0, 26, 26}});
    const auto images = p.adapter.of(TDrawCall::Image);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_FLOAT_EQ(images[0].d, 40);

    struct Case {
        QByteArray attrs;
        float w, h;
    } cases[] = {{"width=\"50%\"", 100, 200},
                 {"style=\"width:30px\" width=80", 30, 60},
                 {"height=20", 10, 20},
                 {"width=80 height=10", 20, 40},
                 {"src2=x", 20, 40}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attrs.toStdString());
        TRenderedPage q(page("<div><img src=\"file://" + src + "\" " + c.attrs + "></div>"), 200, 500);
        const auto shown = q.adapter.of(TDrawCall::Image);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_FLOAT_EQ(shown[0].c, c.w);
        EXPECT_FLOAT_EQ(shown[0].d, c.h);
    }
    TRenderedPage missing(page("<div><img src=\"/no/such/file.png\">ab</div>"), 200, 500);
    expectTexts(missing, {{"ab", 0, 0, 0}});
}

// Divisions stretch to the space available to them, tables, rows and cells shrink to their
// content; borders frame margin box less margins and are drawn after the content.
TEST(DOMLayout, BlocksStretchOrShrinkAndBordersComeLast) {
    TRenderedPage p(page("<div style=\"border:1px solid #FF0000; margin-left:5px; padding:2px\">ab</div>"
                         "<table><tr><td style=\"border:1px solid #0000FF\">abc</td></tr></table>"),
                    200, 500);
    const TBlockElement* div = p.block("div");
    ASSERT_NE(div, nullptr);
    EXPECT_EQ(div->OuterWidth, 200);
    EXPECT_EQ(div->ContentWidth, 200 - 5 - 2 - 4);
    EXPECT_EQ(p.block("table")->OuterWidth, 20);
    EXPECT_EQ(p.block("td")->OuterWidth, 20);

    const auto& calls = p.adapter.Calls;
    std::vector<std::array<float, 4>> lines;
    int textIndex = -1, firstLine = -1;
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].kind == TDrawCall::Text && calls[i].text == "ab") textIndex = static_cast<int>(i);
        if (calls[i].kind == TDrawCall::Line && lines.size() < 4) {
            if (firstLine < 0) firstLine = static_cast<int>(i);
            lines.push_back({calls[i].a, calls[i].b, calls[i].c, calls[i].d});
        }
    }
    EXPECT_LT(textIndex, firstLine);
    // L = 5, T = 0, R = 5 + 1 + 2 + 189 + 2 + 1 = 200, B = 0 + 1 + 2 + 14 + 2 = 19.
    const std::vector<std::array<float, 4>> expected = {
        {5, 0, 200, 0}, {200, 0, 200, 19}, {5, 19, 200, 19}, {5, 0, 5, 19}};
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(p.adapter.text("ab").a, 5 + 1 + 2);
    EXPECT_EQ(p.adapter.text("ab").b, 1 + 2);
}

TEST(DOMLayout, AttributesCountOnlyWhereCssSetNothingButAlignAlwaysWins) {
    TRenderedPage p(
        page("<table><tr><td width=100 style=\"width:50px\">a</td><td width=70>b</td></tr></table>"
             "<div align=center style=\"text-align:right\">xy</div>"
             "<div valign=bottom height=50>v</div>"
             "<table><tr><td valign=bottom height=50>m</td></tr></table>"),
        200, 500);
    EXPECT_EQ(p.block("td", 0)->OuterWidth, 50);
    EXPECT_EQ(p.block("td", 1)->OuterWidth, 70);
    const TDrawCall xy = p.adapter.text("xy");
    EXPECT_FLOAT_EQ(xy.a, (200 - 12) / 2.0f);
    EXPECT_FLOAT_EQ(xy.b, 14);
    // Nothing in CSS: the valign attribute puts the text at the foot of the 50-pixel block.
    EXPECT_FLOAT_EQ(p.adapter.text("v").b, 28 + 50 - 14);
    // The default sheet's vertical-align of cells is CSS: it wins over the attribute.
    const TBlockElement* table = p.block("table", 1);
    EXPECT_FLOAT_EQ(p.adapter.text("m").b, table->Y + (50 - 14) / 2.0f);
}

TEST(DOMLayout, ThIsCentredAndBoldAndFormatChangesNest) {
    TRenderedPage p(page("<table><tr><th>Head line</th></tr><tr><td>a b c d e f g</td></tr></table>"
                         "<div>x <b>y</b> z</b> <font size=3>s</font> <u>u</u></div>"),
                    400, 500);
    const TDrawCall head = p.adapter.text("Head");
    EXPECT_TRUE(head.bold);
    // The column is 78 wide (the second row), the heading 54: centred by 12.
    EXPECT_FLOAT_EQ(head.a, 12);
    EXPECT_TRUE(p.adapter.text("y").bold);
    EXPECT_FALSE(p.adapter.text("z").bold);
    EXPECT_EQ(p.adapter.text("s").fontSize, 3);
    EXPECT_EQ(p.adapter.text("u").fontSize, 12);
    // Blanks on both sides of a tag are two white spaces: "x" 6 + 6, "y" 6 + 6.
    EXPECT_FLOAT_EQ(p.adapter.text("z").a, 24);
}

// A self-closed format tag encloses nothing: the text after it keeps the block's format.
TEST(DOMLayout, ASelfClosedFormatTagRestylesNothing) {
    TRenderedPage p(page("<div>a <b/> b <i/> c <u/> d <span style=\"font-weight:bold; font-size:20pt\"/> e "
                         "<font size=3/> f <b>g</b> h</div>"),
                    400, 500);
    for (const char* word : {"a", "b", "c", "d", "e", "f", "h"}) {
        SCOPED_TRACE(word);
        const TDrawCall call = p.adapter.text(QString::fromLatin1(word));
        EXPECT_FALSE(call.bold);
        EXPECT_EQ(call.fontSize, 12);
    }
    EXPECT_TRUE(p.adapter.text("g").bold) << "a closed pair still formats";
}

TEST(DOMLayout, TableColumnsShareWidthsAndRowsShareHeights) {
    // Characters of 20 pixels font size are 10 wide. Column 1: widest word 80, one line 300;
    // column 2: widest 60, one line 100.
    const QByteArray rows = "<tr><td style=\"background-color:#00FF00\">aaaaaaaa aaaaaaaa aaaaaaaa aaa</td>"
                            "<td>aaaaaa aaa</td></tr>";
    struct Case {
        QByteArray tableStyle;
        int32_t available;
        int32_t col1, col2;
    } cases[] = {{"", 600, 300, 100},
                 {" style=\"width:100%\"", 600, 400, 200},
                 // Too narrow: the wide column gives up width first, the short one keeps its line.
                 {"", 200, 100, 100},
                 {"", 150, 80, 70},
                 {"", 100, 80, 60},
                 // A table of the page's width narrowed: the pixel the cap leaves goes to a column.
                 {" style=\"width:100%\"", 181, 91, 90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.available);
        TRenderedPage p(
            page("<div style=\"font-size:20px\"><table" + c.tableStyle + ">" + rows + "</table></div>"),
            c.available, 2000);
        EXPECT_EQ(p.block("td", 0)->OuterWidth, c.col1);
        EXPECT_EQ(p.block("td", 1)->OuterWidth, c.col2);
        EXPECT_EQ(p.block("table")->OuterWidth, c.col1 + c.col2);
        const auto rects = p.adapter.of(TDrawCall::Rect);
        ASSERT_GE(rects.size(), 2u); // the body's and the cell's
        EXPECT_FLOAT_EQ(rects[1].c, c.col1);
        EXPECT_FLOAT_EQ(rects[1].d, p.block("td", 1)->OuterHeight);
    }

    TRenderedPage h(page("<table><tr><td style=\"background-color:#010101\">a</td>"
                         "<td style=\"background-color:#020202\">a<br>b<br>c</td>"
                         "<td style=\"background-color:#030303\">a<br>b</td></tr>"
                         "<tr><td>x</td></tr></table>x"),
                    300, 500);
    const auto rects = h.adapter.of(TDrawCall::Rect);
    ASSERT_EQ(rects.size(), 4u);
    for (int i = 1; i <= 3; ++i) EXPECT_FLOAT_EQ(rects[i].d, 42);
    EXPECT_EQ(h.block("table")->ContentHeight, 42 + 14);
    // A short row leaves the other columns empty; the cells of a row sit side by side.
    EXPECT_FLOAT_EQ(rects[2].a, 6);
    EXPECT_FLOAT_EQ(rects[3].a, 12);
    // Middle alignment of the cells: "a" of the first cell 14 down.
    EXPECT_FLOAT_EQ(h.adapter.texts()[0].b, 14);
}

TEST(DOMLayout, CentredDivisionCentresItsTable) {
    TRenderedPage p(page("<div style=\"text-align:center\"><table><tr><td>abcd</td></tr></table></div>"), 100,
                    500);
    EXPECT_FLOAT_EQ(p.adapter.text("abcd").a, 38);
}

// Page windows: 100 pixels high, margins 10 above; lines of 14 from y 10.
TEST(DOMLayout, PagesBreakByTheTopEdge) {
    QByteArray body = "<div>";
    for (int i = 1; i <= 8; ++i) body += "L" + QByteArray::number(i) + "<br>";
    body += "</div>";
    struct Case {
        int32_t marginBottom;
        int firstOnPage2;
    } cases[] = {// Window [10, 90): the line at 80 would reach 94, into the bottom margin: it moves
                 // to the next page (a line stands inside the writing area).
                 {10, 6},
                 // Window [10, 95): the line at 80 ends at 94 and stays; the line at 94 starts inside
                 // the window but would pass its edge: it moves to the next page.
                 {5, 7},
                 // Window [10, 100): the line at 94 would end at 108, beyond the paper.
                 {0, 7},
                 // Window [10, 70): the line at 66 would end at 80; it and those after it start on
                 // the next page.
                 {30, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marginBottom);
        TRenderedPage p(page(body), 100, 100, 10, c.marginBottom);
        const auto texts = p.adapter.texts();
        ASSERT_EQ(texts.size(), 8u);
        for (int i = 0; i < 8; ++i) {
            const int line = i + 1;
            const int32_t expectedPage = line < c.firstOnPage2 ? 0 : 1;
            const float onPage = line < c.firstOnPage2 ? 10 + 14 * i : 10 + 14 * (line - c.firstOnPage2);
            EXPECT_EQ(texts[i].page, expectedPage) << line;
            EXPECT_FLOAT_EQ(texts[i].b, onPage) << line;
        }
        EXPECT_EQ(p.adapter.PageCount, 2);
    }

    // An element taller than a page stays where it starts; a small document has one page.
    TRenderedPage tall(page("<div style=\"font-size:200px\">X</div>y"), 1000, 100, 10, 10);
    EXPECT_EQ(tall.adapter.text("X").page, 0);
    EXPECT_EQ(tall.adapter.text("y").page, 1);
    TRenderedPage small(page("one line"), 100, 100, 10, 10);
    EXPECT_EQ(small.adapter.PageCount, 1);
}

TEST(DOMLayout, ARowThatWouldPassThePaperMovesWholeWithItsCells) {
    QByteArray rows;
    for (int i = 0; i < 6; ++i)
        rows += "<tr><td style=\"background-color:#00FF00\">r" + QByteArray::number(i) + "<br>x</td></tr>";
    TRenderedPage p(page("<table>" + rows + "</table>"), 200, 100, 10, 5);
    // Rows are 28 high from 10: 10, 38, 66 (ends 94), 94 (would end at 122) moves.
    for (int i = 0; i < 6; ++i) {
        const TBlockElement* cell = p.block("td", i);
        SCOPED_TRACE(i);
        EXPECT_EQ(cell->Page, i < 3 ? 1 : 2);
        EXPECT_FLOAT_EQ(cell->Y, 10 + 28 * (i % 3));
        EXPECT_EQ(p.adapter.text("r" + QString::number(i)).page, i < 3 ? 0 : 1);
    }
    EXPECT_EQ(p.adapter.of(TDrawCall::Rect).size(), 1u + 6u);
}

} // namespace
} // namespace clavora
