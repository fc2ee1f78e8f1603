// Columns sized to their texts: every row counts, however long the list; the widest text as the
// view draws it wins over one with more characters; the title is the least, the maximum the most.
#include "shell/ColumnWidthsUnit.h"
#include "support/ColumnFit.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <numeric>

namespace clavora::test {
namespace {

TEST(ColumnWidths, EveryRowCountsAndTheTextAsDrawnWins) {
    const struct {
        const char* what;
        int rows;
        int wideRow;         // the row holding the wide text (-1: none)
        const char* wide;    // its text
        const char* usual;   // every other row's text
    } cases[] = {
        {"one wide text in the middle of many", 5000, 2500, "Schl\xC3\xBCssel Hauptgeb\xC3\xA4ude Nordfl\xC3\xBCgel 17", "HS 1"},
        {"fewer but wider letters", 3000, 1200, "WWWWWWWW", "iiiiiiiiiiii"},
        {"dates that differ in their words", 3000, 2999, "R\xC3\xBC" "ck. 2024-03-02 10:00", "Ausg. 2024-03-01 10:00"},
        {"the last row", 3000, 2999, "Anlage Nord Campus", "Anlage"},
        {"empty rows under a title", 100, -1, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QStandardItemModel model(c.rows, 2);
        model.setHorizontalHeaderLabels({QStringLiteral("Objekt"), QStringLiteral("Bemerkung")});
        std::vector<QString> texts(static_cast<size_t>(c.rows));
        for (int r = 0; r < c.rows; ++r) {
            texts[static_cast<size_t>(r)] = QString::fromUtf8(r == c.wideRow ? c.wide : c.usual);
            model.setItem(r, 0, new QStandardItem(texts[static_cast<size_t>(r)]));
        }
        QTableView view;
        view.setModel(&model);
        view.resize(600, 400);
        view.show();
        const TColumnTexts columnTexts{c.rows, [&](int row, int) -> QStringView { return texts[static_cast<size_t>(row)]; }};
        sizeColumnsToTexts(&view, {0}, columnTexts, 10000);
        EXPECT_EQ(cutColumns(&view, {0}, 10000), "");
        if (c.wideRow < 0) {
            EXPECT_EQ(view.columnWidth(0), view.horizontalHeader()->sectionSizeHint(0));
        }
        // At most the maximum; never under the title.
        sizeColumnsToTexts(&view, {0}, columnTexts, 20);
        EXPECT_EQ(view.columnWidth(0), std::max(20, view.horizontalHeader()->sectionSizeHint(0)));
    }
}


// The widths of a row of columns: what each needs up to the cap, the cut ones widened while
// the room lasts (the smallest shortfall first), a kept width as it is, the last stretched.
TEST(ColumnWidths, ColumnsFitTheRoomAndTheLastStretches) {
    const struct {
        const char* what;
        std::vector<int> needs, kept;
        int room;
        std::vector<int> widths;
    } cases[] = {
        {"all fit: the last takes the rest", {50, 80, 40}, {}, 400, {50, 80, 270}},
        {"a long name widened beside room to spare", {50, 420, 40}, {}, 600, {50, 420, 130}},
        {"no room to spare: the cap holds", {50, 420, 40}, {}, 300, {50, 300, 40}},
        {"some room: the cut column takes it", {50, 420, 40}, {}, 450, {50, 360, 40}},
        {"the smaller shortfall whole first", {320, 500, 40}, {}, 700, {320, 340, 40}},
        {"a long last column whole where it fits", {50, 80, 500}, {}, 700, {50, 80, 570}},
        {"a long last column to its cap, then scrolled", {50, 80, 900}, {}, 500, {50, 80, 600}},
        {"a dragged width kept, the last still stretched", {50, 80, 40}, {0, 200, 0}, 400, {50, 200, 150}},
        {"a dragged narrow width kept", {50, 420, 40}, {0, 30, 0}, 600, {50, 30, 520}},
        {"a dragged last column kept", {50, 80, 40}, {0, 0, 90}, 400, {50, 80, 90}},
        {"no columns", {}, {}, 400, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<int> widths = fitColumnWidths(c.needs, c.kept, 300, 600, c.room);
        EXPECT_EQ(widths, c.widths);
    }
}

// A view sized by the sizer: its last column ends at the view's right edge and shows its text
// whole where it fits; a width the user drags on a title stays over the next fills, the last
// column following it to the edge.
TEST(ColumnWidths, TheSizerStretchesTheLastColumnAndKeepsWhatTheUserDragged) {
    QStandardItemModel model(3, 3);
    model.setHorizontalHeaderLabels({QStringLiteral("Datum"), QStringLiteral("Objekt"), QStringLiteral("Bemerkung")});
    std::vector<std::array<QString, 3>> texts{
        {QStringLiteral("2024-03-01"), QStringLiteral("HS 1"), QStringLiteral("alter Name: \u00F6zt\u00FCrk, Ay\u015Fe")},
        {QStringLiteral("2024-03-02"), QStringLiteral("Schl\u00FCssel Nordfl\u00FCgel 17"), QString()},
        {QStringLiteral("2024-03-03"), QStringLiteral("HS 2"), QStringLiteral("Ersatz")}};
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col) model.setItem(r, col, new QStandardItem(texts[size_t(r)][size_t(col)]));
    QTableView view;
    view.setModel(&model);
    view.resize(700, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    TColumnSizer* sizer = TColumnSizer::of(&view);
    const TColumnTexts columnTexts{3, [&](int row, int column) -> QStringView {
                                       return texts[size_t(row)][size_t(column)];
                                   }};
    const auto rightEdge = [&] { return view.columnViewportPosition(2) + view.columnWidth(2); };
    sizer->sizeToTexts(columnTexts, 300, 600);
    EXPECT_EQ(cutColumns(&view, {0, 1, 2}, 600), "");
    EXPECT_EQ(rightEdge(), view.viewport()->width()) << "the last column reaches the right edge";

    // Narrower than the texts: the remark keeps its text, the view scrolls.
    view.resize(260, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(cutColumns(&view, {2}, 600), "") << "the remark stands whole";
    view.resize(700, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(rightEdge(), view.viewport()->width());

    // The user drags the object column's divider 60 pixels to the left.
    QHeaderView* titles = view.horizontalHeader();
    const int divider = titles->sectionViewportPosition(1) + titles->sectionSize(1) - 1;
    const int dragged = titles->sectionSize(1) - 60;
    QTest::mousePress(titles->viewport(), Qt::LeftButton, {}, QPoint(divider, titles->height() / 2));
    QTest::mouseMove(titles->viewport(), QPoint(divider - 30, titles->height() / 2));
    QTest::mouseMove(titles->viewport(), QPoint(divider - 60, titles->height() / 2));
    QTest::mouseRelease(titles->viewport(), Qt::LeftButton, {}, QPoint(divider - 60, titles->height() / 2));
    ASSERT_EQ(view.columnWidth(1), dragged);
    EXPECT_TRUE(sizer->userSized(1));
    EXPECT_FALSE(sizer->userSized(0));
    EXPECT_EQ(rightEdge(), view.viewport()->width()) << "the last column follows the drag";
    // A refill, as after a booking elsewhere: the dragged width stays, the others are measured.
    texts[0][1] = QStringLiteral("Schl\u00FCssel Nordfl\u00FCgel Treppenhaus 2");
    sizer->sizeToTexts(columnTexts, 300, 600);
    EXPECT_EQ(view.columnWidth(1), dragged);
    EXPECT_EQ(rightEdge(), view.viewport()->width());
    // Forgotten, the column is measured again.
    sizer->forgetUserWidths();
    sizer->sizeToTexts(columnTexts, 300, 600);
    EXPECT_EQ(cutColumns(&view, {1}, 300), "");
}

} // namespace
} // namespace clavora::test
