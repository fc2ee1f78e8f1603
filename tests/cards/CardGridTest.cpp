// The painting of a card grid on the offscreen platform: rows alternate white and pale green,
// the selected row takes its colour (an empty row none when asked), the part of a text after
// a TAB and the right columns are drawn at the cell's right edge.
#include "cards/CardGridUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ContactUnit.h"
#include "support/DrawnTexts.h"

#include <QApplication>
#include <QImage>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

TEST(CardGridCells, TheTextAfterATabIsTheRightPartCutAt126Characters) {
    EXPECT_EQ(cardCellParts(QStringLiteral("Keller")), (QPair<QString, QString>{QStringLiteral("Keller"), {}}));
    EXPECT_EQ(cardCellParts(QStringLiteral("\t3 / 5 ")), (QPair<QString, QString>{{}, QStringLiteral("3 / 5 ")}));
    EXPECT_EQ(cardCellParts(QStringLiteral("a\tb\tc")), (QPair<QString, QString>{QStringLiteral("a"), QStringLiteral("b\tc")}));
    EXPECT_EQ(cardCellParts(QStringLiteral("a\t") + QString(200, u'x')).second.size(), 126);
}

class CardGridPainting : public ::testing::Test {
protected:
    void SetUp() override {
        grid.setCell(0, 0, QStringLiteral(" Titel"));
        for (int r = 1; r <= 4; ++r) grid.setCell(1, r, QStringLiteral("1"));
        grid.setCell(0, 1, QStringLiteral("\tX"));
        grid.setCell(0, 2, QStringLiteral("Zwei"));
        // Row 3 stays empty in its first cell.
        grid.setCell(0, 4, QStringLiteral("Vier"));
        view = newCardGridView(grid, &parent, QStringLiteral("Grid"));
        view->setGeometry(0, 0, 400, 200);
        view->setColumnWidth(0, 200);
        view->setColumnWidth(1, 100);
        parent.resize(400, 200);
        parent.show();
    }
    QImage picture() { return view->viewport()->grab().toImage(); }
    QRect cell(int col, int row) { return view->visualRect(view->model()->index(row, col)); }
    // The x of the leftmost and rightmost pixel in the cell that is neither of the two colours.
    std::pair<int, int> inkSpan(const QImage& image, const QRect& r, QColor back) {
        int first = -1, last = -1;
        for (int x = r.left(); x <= r.right(); ++x)
            for (int y = r.top() + 2; y < r.bottom() - 1; ++y) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - back.red()) + std::abs(c.green() - back.green()) + std::abs(c.blue() - back.blue()) > 200) {
                    if (first < 0) first = x;
                    last = x;
                    break;
                }
            }
        return {first, last};
    }
    QWidget parent;
    TStringGridModel grid{2, 5, 0, 1};
    QTableView* view = nullptr;
};

TEST_F(CardGridPainting, RowsAlternateAndTheSelectionTakesItsColour) {
    setCardGridPainting(view, {0xC56A31, {1}, true});
    view->selectRow(2);
    QImage image = picture();
    const auto backOf = [&](int row) { return image.pixelColor(cell(0, row).right() - 3, cell(0, row).center().y()); };
    EXPECT_EQ(backOf(1), QColor(Qt::white)) << "odd rows white";
    EXPECT_EQ(backOf(2), bgrColor(0xC56A31)) << "the selected row";
    EXPECT_EQ(backOf(4), bgrColor(0xF0FFE8)) << "even rows pale green";

    view->selectRow(3);
    image = picture();
    EXPECT_EQ(backOf(3), QColor(Qt::white)) << "a row without a first text shows no selection";
    EXPECT_EQ(backOf(2), bgrColor(0xF0FFE8));
}

TEST_F(CardGridPainting, TheRightPartAndRightColumnsSitAtTheCellsRightEdge) {
    setCardGridPainting(view, {0x6B2408, {1}, false});
    const QImage image = picture();
    const QRect tabCell = cell(0, 1);
    const auto [first, last] = inkSpan(image, tabCell, Qt::white);
    ASSERT_GE(first, 0) << "the part after the TAB is drawn";
    EXPECT_GT(first, tabCell.center().x()) << "right-aligned";
    EXPECT_LE(last, tabCell.right() - 8 + 1);
    EXPECT_GE(last, tabCell.right() - 8 - 3);

    const QRect number = cell(1, 2);
    const auto [nFirst, nLast] = inkSpan(image, number, bgrColor(0xF0FFE8));
    ASSERT_GE(nFirst, 0);
    EXPECT_GT(nFirst, number.center().x()) << "a right column is drawn right-aligned";
    const QRect word = cell(0, 2);
    const auto [wFirst, wLast] = inkSpan(image, word, bgrColor(0xF0FFE8));
    ASSERT_GE(wFirst, 0);
    EXPECT_LT(wFirst, word.left() + 6) << "other texts start 2 pixels in";
    (void)wLast;
    (void)nLast;
}

// A table given its least height shows its title (the header, or a card grid's own first row)
// and three rows whole, a sideways scroll bar and larger rows counted; the grid of the fixture
// holds a title row and four rows.
TEST_F(CardGridPainting, AtItsLeastHeightATableShowsItsTitleAndThreeRows) {
    struct Case {
        const char* what;
        bool header;
        int rowHeight;
        bool sideways;
    };
    const Case cases[] = {
        {"card grid", false, 0, false},
        {"card grid with taller rows", false, 40, false},
        {"card grid scrolling sideways", false, 0, true},
        {"table with its header", true, 0, false},
        {"table with its header scrolling sideways", true, 30, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view->horizontalHeader()->setVisible(c.header);
        if (c.rowHeight) view->verticalHeader()->setDefaultSectionSize(c.rowHeight);
        view->setColumnWidth(0, c.sideways ? 900 : 200);
        const int least = tableLeastHeight(view);
        view->resize(400, least);
        QCoreApplication::processEvents();
        const int row = view->verticalHeader()->defaultSectionSize();
        // The first row below the title ends within the viewport, the third as well.
        const int firstData = c.header ? 0 : 1;
        const QRect third = view->visualRect(view->model()->index(firstData + 2, 0));
        EXPECT_LE(third.bottom(), view->viewport()->height()) << "least " << least << ", row " << row;
        EXPECT_GE(view->viewport()->height(), (c.header ? 3 : 4) * row);
        if (c.header) {
            EXPECT_GE(view->horizontalHeader()->height(), view->horizontalHeader()->sizeHint().height());
        }
        EXPECT_EQ(view->horizontalScrollBar()->isVisible(), c.sideways);
    }
}

// A cell with two long parts ("matching keys": the group, then its key system) in columns of
// several widths: each part shows its beginning, ends with "…" where it is cut, and the two never
// stand over each other; a text too long for a right column or a cell of its own is cut with
// "…" as well.
TEST_F(CardGridPainting, LongPartsShareTheirCellCutWithAnEllipsis) {
    const QString left = QString::fromUtf8("Generalschl\xC3\xBCssel S\xC3\xBC" "d");
    const QString right = QString::fromUtf8("Schlie\xC3\x9F" "anlage Nord");
    grid.setCell(0, 1, left + QLatin1Char('\t') + right);
    grid.setCell(0, 2, QString::fromUtf8("Verwaltungsgeb\xC3\xA4ude Nord, Erdgeschoss, Besprechungsraum"));
    grid.setCell(1, 2, QStringLiteral("123456789012"));
    setCardGridPainting(view, {0x6B2408, {1}, false});
    const QFontMetrics fm(view->font());
    for (const int width : {400, 220, 150, 90}) {
        SCOPED_TRACE(width);
        view->setColumnWidth(0, width);
        view->setColumnWidth(1, 40);
        const QRect first = cell(0, 1);
        EXPECT_EQ(cutTexts(view->viewport()), QStringList());
        std::vector<TDrawnText> inCell;
        for (const TDrawnText& t : drawnTexts(view->viewport()))
            if (first.contains(t.box.center().toPoint())) inCell.push_back(t);
        ASSERT_EQ(inCell.size(), 2u);
        const TDrawnText& a = inCell[0].box.left() < inCell[1].box.left() ? inCell[0] : inCell[1];
        const TDrawnText& b = &a == &inCell[0] ? inCell[1] : inCell[0];
        EXPECT_LE(a.box.right() + 6, b.box.left()) << "the parts stand apart";
        EXPECT_LE(b.box.right(), first.right() - 8 + 1) << "the right part ends before the margin";
        EXPECT_EQ(a.text.left(1), left.left(1)) << "the left part shows its beginning";
        EXPECT_EQ(b.text.left(1), right.left(1)) << "the right part shows its beginning";
        if (fm.horizontalAdvance(left) + fm.horizontalAdvance(right) + 18 <= width) {
            EXPECT_EQ(a.text, left);
            EXPECT_EQ(b.text, right);
        }
    }
}

} // namespace
} // namespace clavora::test
