#include "output/TableGridUnit.h"

#include "output/TableUnit.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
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

namespace {

// A list of 200 rows with two title rows and a name column, eight columns wide.
std::unique_ptr<TTable> wideTable() {
    auto t = std::make_unique<TTable>();
    t->fixedRows = 2;
    t->fixedCols = 1;
    for (int r = 0; r < 200; ++r) {
        TTableRow* row = t->addRow();
        for (int c = 0; c < 8; ++c) row->setCellText(c, "R" + QByteArray::number(r) + "C" + QByteArray::number(c));
    }
    return t;
}

QTableView* fixedPart(TTableGrid* grid, const char* name) {
    return grid->findChild<QTableView*>(QLatin1String(name), Qt::FindDirectChildrenOnly);
}

struct ShownGrid {
    QWidget window;
    TTableGrid* grid = new TTableGrid(&window);
    explicit ShownGrid(std::unique_ptr<TTable> table) {
        window.resize(420, 300);
        grid->setGeometry(0, 0, 400, 280);
        grid->setTable(table.release(), true, true);
        for (int c = 0; c < 8; ++c) grid->setColumnWidth(c, 90);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // The point of the viewport where a cell of the first data row/column would lie unscrolled.
    QPoint cellCentre(int row, int col) const {
        return grid->visualRect(grid->model()->index(row, col)).center();
    }
};

} // namespace

TEST(TableGridViewTest, FixedRowsAndColumnsStayWhileTheDataScrolls) {
    ShownGrid g(wideTable());
    TTableGrid* grid = g.grid;
    const QSize fixed = grid->fixedSize();
    EXPECT_EQ(fixed, QSize(90, 2 * grid->rowHeight(0)));
    const QPoint title = g.cellCentre(1, 3);  // second title row, fourth column
    const QPoint name = g.cellCentre(5, 0);   // name column, a data row
    const QPoint corner = g.cellCentre(1, 0); // where both meet
    const QPoint data = g.cellCentre(5, 3);
    ASSERT_EQ(grid->indexAt(data), grid->model()->index(5, 3));

    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    grid->horizontalScrollBar()->setValue(grid->horizontalScrollBar()->maximum());
    QApplication::processEvents();
    ASSERT_GT(grid->verticalScrollBar()->value(), 100 * grid->rowHeight(0));
    ASSERT_GT(grid->horizontalScrollBar()->value(), 200);

    // The titles and the corner are where they were; the name column follows the rows, the
    // title rows follow the columns.
    EXPECT_EQ(grid->indexAt(corner), grid->model()->index(1, 0));
    const QModelIndex titleNow = grid->indexAt(title);
    EXPECT_EQ(titleNow.row(), 1);
    EXPECT_GT(titleNow.column(), 3);
    const QModelIndex nameNow = grid->indexAt(name);
    EXPECT_EQ(nameNow.column(), 0);
    EXPECT_GT(nameNow.row(), 150);
    const QModelIndex dataNow = grid->indexAt(data);
    EXPECT_EQ(dataNow.row(), nameNow.row());
    EXPECT_EQ(dataNow.column(), titleNow.column());

    // What the user sees there is the fixed part, placed on the viewport's first pixels.
    const QPoint inGrid = grid->viewport()->mapTo(grid, corner);
    QWidget* under = grid->childAt(inGrid);
    ASSERT_NE(under, nullptr);
    EXPECT_EQ(under->parentWidget(), fixedPart(grid, "FixedCorner"));
    EXPECT_EQ(fixedPart(grid, "FixedCorner")->geometry(), QRect(grid->viewport()->pos(), fixed));
    EXPECT_EQ(grid->childAt(grid->viewport()->mapTo(grid, title))->parentWidget(), fixedPart(grid, "FixedRows"));
    EXPECT_EQ(grid->childAt(grid->viewport()->mapTo(grid, name))->parentWidget(), fixedPart(grid, "FixedColumns"));
    EXPECT_EQ(grid->childAt(grid->viewport()->mapTo(grid, data)), grid->viewport());

    // The last row and the last column can be reached whole, beside and below the fixed parts.
    const QRect last = grid->visualRect(grid->model()->index(199, 7));
    EXPECT_LE(last.bottom(), grid->viewport()->height());
    EXPECT_LE(last.right(), grid->viewport()->width());

    // Moving to a data row above brings it out from under the title rows.
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->value() - 10 * grid->rowHeight(0) - 3);
    const QModelIndex under2 = grid->indexAt(QPoint(data.x(), fixed.height() - 2));
    ASSERT_TRUE(under2.isValid());
    grid->scrollTo(grid->model()->index(150, 3));
    EXPECT_EQ(grid->rowViewportPosition(150), fixed.height());
    // A click on a name cell marks its data row; a click on a title cell marks nothing.
    QWidget* nameView = fixedPart(grid, "FixedColumns")->viewport();
    const int row = grid->indexAt(name).row();
    QTest::mouseClick(nameView, Qt::LeftButton, {}, name);
    EXPECT_EQ(grid->getMarkedRows(), QList<int32_t>{row});
    const QSignalSpy clicks(grid, &QAbstractItemView::clicked);
    const QModelIndex caption = grid->indexAt(title);
    ASSERT_EQ(caption.row(), 1);
    QTest::mouseClick(fixedPart(grid, "FixedRows")->viewport(), Qt::LeftButton, {}, title);
    EXPECT_EQ(grid->getMarkedRows(), QList<int32_t>{row});
    // The owner hears of the click on a caption as from the grid (lists sort by it).
    ASSERT_EQ(clicks.count(), 1);
    EXPECT_EQ(clicks.at(0).at(0).value<QModelIndex>(), caption);

    // Without fixed rows and columns no fixed part is shown.
    auto plain = std::make_unique<TTable>();
    plain->addRow()->setCellText(0, "a");
    grid->setTable(plain.release(), true, true);
    for (const char* name : {"FixedCorner", "FixedRows", "FixedColumns"})
        EXPECT_TRUE(fixedPart(grid, name)->isHidden()) << name;
}

TEST(TableGridViewTest, ADraggedTitleBorderResizesTheColumnEverywhere) {
    ShownGrid g(wideTable());
    TTableGrid* grid = g.grid;
    QWidget* titles = fixedPart(grid, "FixedRows")->viewport();
    QWidget* corner = fixedPart(grid, "FixedCorner")->viewport();
    const int y = grid->rowHeight(0) / 2;
    const int border2 = grid->columnViewportPosition(2) + grid->columnWidth(2) - 1;
    const int start3 = grid->columnViewportPosition(3);

    EXPECT_EQ(grid->columnBorderAt(QPoint(border2 + 2, y)), 2);
    EXPECT_EQ(grid->columnBorderAt(QPoint(border2 + 20, y)), -1) << "inside the cell";
    EXPECT_EQ(grid->columnBorderAt(QPoint(border2, grid->fixedSize().height() + 5)), -1) << "not in the data";

    QTest::mousePress(titles, Qt::LeftButton, {}, QPoint(border2 + 1, y));
    QTest::mouseMove(titles, QPoint(border2 + 41, y));
    QTest::mouseRelease(titles, Qt::LeftButton, {}, QPoint(border2 + 41, y));
    EXPECT_EQ(grid->columnWidth(2), 130);
    EXPECT_EQ(fixedPart(grid, "FixedRows")->columnWidth(2), 130);
    EXPECT_EQ(grid->columnViewportPosition(3), start3 + 40) << "the data follows";
    EXPECT_EQ(grid->indexAt(QPoint(start3 + 45, 200)).column(), 3);
    EXPECT_TRUE(grid->getMarkedRows() == std::nullopt) << "a drag marks nothing";

    // The fixed column narrows from the corner; the other parts follow.
    QTest::mousePress(corner, Qt::LeftButton, {}, QPoint(89, y));
    QTest::mouseMove(corner, QPoint(59, y));
    QTest::mouseRelease(corner, Qt::LeftButton, {}, QPoint(59, y));
    EXPECT_EQ(grid->columnWidth(0), 60);
    EXPECT_EQ(grid->fixedSize().width(), 60);
    EXPECT_EQ(fixedPart(grid, "FixedColumns")->width(), 60);
    EXPECT_EQ(fixedPart(grid, "FixedColumns")->columnWidth(0), 60);

    // Borders in a table of one title row and no fixed column; the last border wins close by.
    EXPECT_EQ(tableGridBorderAt({89, 179, 269}, 182), 1);
    EXPECT_EQ(tableGridBorderAt({89, 91, 269}, 90), 1);
    EXPECT_EQ(tableGridBorderAt({89, 179}, 130), -1);
    EXPECT_EQ(tableGridBorderAt({}, 0), -1);
}

TEST(TableGridViewTest, TheEditorOfAHiddenCellGetsItsText) {
    ShownGrid g(sampleTable());
    TTableGrid* grid = g.grid;
    grid->table()->getCellAt(1, 3)->hideInGrid = true;
    grid->gridModel()->editable = true;
    const QModelIndex index = grid->model()->index(3, 1);
    grid->edit(index);
    auto* editor = grid->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("30"));
    EXPECT_EQ(grid->model()->data(index).toString(), QString()) << "still hidden in the grid";
}
