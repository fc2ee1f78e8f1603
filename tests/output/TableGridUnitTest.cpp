#include "output/TableGridUnit.h"

#include "output/TableUnit.h"

#include <QApplication>
#include <QFontMetrics>
#include <QTest>
#include <gtest/gtest.h>

using namespace clavora;

namespace {

TTableGridMarks marksFor(int rows, int firstDataRow = 1) {
    TTableGridMarks m;
    m.rowCount = rows;
    m.firstDataRow = firstDataRow;
    return m;
}

std::unique_ptr<TTable> sampleTable() {
    auto t = std::make_unique<TTable>();
    t->fixedRows = 1;
    TTableRow* head = t->addRow();
    head->setCellText(0, "Schlüssel");
    head->setCellText(1, "Anzahl");
    for (int i = 1; i <= 6; ++i) {
        TTableRow* r = t->addRow();
        r->setCellText(0, "Key " + QByteArray::number(i));
        r->setCellInteger(1, i * 10);
    }
    return t;
}

} // namespace

TEST(TableGridMarksTest, ClicksTogglesAndRanges) {
    // With nothing marked and row 2 selected, Ctrl-marking 5 and 3 marks 2, 5 and 3.
    TTableGridMarks m = marksFor(8);
    m.selectRow(2);
    m.toggleMark(5);
    m.toggleMark(3);
    EXPECT_EQ(m.getMarkedRows(), (QList<int32_t>{2, 5, 3}));
    for (int r : {2, 3, 5}) EXPECT_TRUE(m.isRowMarked(r)) << r;
    EXPECT_FALSE(m.isRowMarked(4));

    // Ctrl-clicking the only marked row unmarks it; after the click nothing is marked.
    m = marksFor(8);
    m.toggleMark(4);
    m.click();
    EXPECT_TRUE(m.isRowMarked(4));
    m.toggleMark(4);
    EXPECT_EQ(m.markState, 2);
    m.click();
    EXPECT_EQ(m.markState, 0);
    EXPECT_FALSE(m.getMarkedRows());

    // A plain click makes the row current and the only marked one.
    m = marksFor(8);
    m.selectRow(6);
    m.click();
    EXPECT_EQ(m.currentRowIfSelected(), 6);
    EXPECT_EQ(m.getMarkedRows(), QList<int32_t>{6});
    EXPECT_TRUE(m.isRowMarked(6));

    // Ranges go upward as well and never reach into the title rows.
    m.markRange(4, 0);
    EXPECT_EQ(m.markedRows(), (QList<int32_t>{1, 2, 3, 4}));
    m.markAllRows();
    EXPECT_EQ(m.markedRows(), (QList<int32_t>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(m.clearMarks());
    EXPECT_FALSE(m.clearMarks()) << "nothing left to clear";
    m.selectRow(0);
    EXPECT_EQ(m.currentRow, 6) << "a title row is never selected";
}

TEST(TableGridModelTest, StripesMarksAlignmentAndWidths) {
    auto t = sampleTable();
    t->getCellAt(0, 2)->bold = true;
    t->getCellAt(1, 3)->hideInGrid = true;
    TTableGridMarks marks = marksFor(7);
    marks.toggleMark(3);
    TTableGridModel model;
    model.setTable(t.get());
    model.setMarks(&marks);
    EXPECT_EQ(model.rowCount(), 7);
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.data(model.index(2, 0)).toString(), QStringLiteral("Key 2"));
    EXPECT_EQ(model.data(model.index(3, 1)).toString(), QString()) << "hidden in the grid";
    EXPECT_EQ(model.data(model.index(3, 1), Qt::EditRole).toString(), QString::fromUtf8(t->getCellAt(1, 3)->getText()))
        << "its edit text is its text";
    EXPECT_FALSE(model.data(model.index(3, 1), Qt::EditRole).toString().isEmpty());
    EXPECT_TRUE(model.data(model.index(2, 0), Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(model.data(model.index(1, 1), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight,
              Qt::AlignRight);
    EXPECT_EQ(model.data(model.index(1, 0), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight,
              0);
    EXPECT_EQ(model.data(model.index(2, 0), Qt::BackgroundRole).value<QColor>(), kGridEvenRowBackground);
    EXPECT_EQ(model.data(model.index(1, 0), Qt::BackgroundRole).value<QColor>(), QColor(Qt::white));
    EXPECT_EQ(model.data(model.index(3, 0), Qt::BackgroundRole).value<QColor>(), kGridMarkedBackground);
    EXPECT_EQ(model.data(model.index(3, 0), Qt::ForegroundRole).value<QColor>(), QColor(Qt::white));
    // A list's own cell colours take the stripes' place; a marked row and the captions keep theirs.
    model.cellBackground = [](int32_t col, int32_t row) { return row == 2 ? QColor() : QColor(col, row, 7); };
    EXPECT_EQ(model.data(model.index(1, 1), Qt::BackgroundRole).value<QColor>(), QColor(1, 1, 7));
    EXPECT_EQ(model.data(model.index(2, 0), Qt::BackgroundRole).value<QColor>(), kGridEvenRowBackground);
    EXPECT_EQ(model.data(model.index(3, 0), Qt::BackgroundRole).value<QColor>(), kGridMarkedBackground);
    EXPECT_NE(model.data(model.index(0, 0), Qt::BackgroundRole).value<QColor>(), QColor(0, 0, 7));
    model.cellBackground = {};

    // An empty table shows one row and one column.
    TTable empty;
    model.setTable(&empty);
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.columnCount(), 1);

    // Widths: 8 pixels a character here; a bold text counts one eighth more; the maximum stops it.
    TTable w;
    w.addRow()->setCellText(0, "12345678");
    w.addRow()->setCellText(0, "1234");
    w.getCellAt(0, 1)->bold = true;
    auto measure = [](const QString& s) { return int(s.size()) * 8; };
    EXPECT_EQ(tableGridColumnWidths(w, measure, 300), std::vector<int>{64 + 12});
    w.getCellAt(0, 0)->bold = true;
    EXPECT_EQ(tableGridColumnWidths(w, measure, 300), std::vector<int>{72 + 12});
    EXPECT_EQ(tableGridColumnWidths(w, measure, 50), std::vector<int>{50 + 12});
    EXPECT_EQ(tableGridFillExtra(500, {100, 100}, 20), 500 - 200 - 4 - 20);
    EXPECT_EQ(tableGridFillExtra(100, {100, 100}, 20), 0);

    // Edits go into the table; the owner may change or refuse them.
    model.setTable(t.get());
    model.onCellEdited = [](int32_t, int32_t row, QString& text, bool& accept) {
        if (row == 4) accept = false;
        text = text.toUpper();
    };
    EXPECT_TRUE(model.setData(model.index(2, 0), QStringLiteral("neu")));
    EXPECT_EQ(t->getCellAt(0, 2)->text, QByteArray("NEU"));
    EXPECT_FALSE(model.setData(model.index(4, 0), QStringLiteral("nein")));
    EXPECT_EQ(t->getCellAt(0, 4)->text, QByteArray("Key 4"));
}

TEST(TableGridViewTest, ClicksMarkRowsAndDeleteTakesTheMarked) {
    QWidget window;
    auto* grid = new TTableGrid(&window);
    window.resize(500, 400);
    grid->resize(480, 380);
    auto t = sampleTable();
    grid->setTable(t.release(), true, true);
    grid->rangeSelect = true;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto centre = [grid](int row) { return grid->visualRect(grid->model()->index(row, 0)).center(); };
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre(2));
    EXPECT_EQ(grid->getMarkedRows(), QList<int32_t>{2});
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, centre(5));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, centre(3));
    EXPECT_EQ(grid->getMarkedRows(), (QList<int32_t>{2, 5, 3}));
    grid->deleteRows(*grid->getMarkedRows());
    ASSERT_EQ(grid->table()->Count(), 4);
    EXPECT_EQ(grid->table()->getCellAt(0, 1)->text, QByteArray("Key 1"));
    EXPECT_EQ(grid->table()->getCellAt(0, 2)->text, QByteArray("Key 4"));
    EXPECT_EQ(grid->table()->getCellAt(0, 3)->text, QByteArray("Key 6"));
    // A click on the title row does nothing; Shift marks a range from the current row.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre(1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier, centre(3));
    EXPECT_EQ(grid->getMarkedRows(), (QList<int32_t>{1, 2, 3}));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre(0));
    EXPECT_EQ(grid->getMarkedRows(), (QList<int32_t>{1, 2, 3}));

    // Automatic widths: the last column takes what is left.
    grid->autoColumnWidths(true, 300);
    const QFontMetrics fm(grid->font());
    EXPECT_EQ(grid->columnWidth(0), fm.horizontalAdvance(QStringLiteral("Schlüssel")) + 12);
    EXPECT_GT(grid->columnWidth(1), fm.horizontalAdvance(QStringLiteral("Anzahl")) + 12);
    // A cell "Key TAB 12" paints: nothing to assert on pixels beyond not failing.
    grid->table()->setTextAt(0, 1, "Key\t12");
    grid->refresh(false);
    grid->viewport()->repaint();
}
