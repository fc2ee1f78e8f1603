/*
 * Checks the helpers that change a TStringGridModel in place: sorting, splitting number lists into
 * rows, transposing, clearing, selecting, and copying rows out and in. Many tests build a small
 * grid with gridOf, run one helper and read the result with columnOf, which leaves out the title
 * rows. Cells are addressed column first, then row, and data rows begin at fixedRows(). The last
 * test watches a table model follow the same grid.
 */
#include "shell/ContactUnit.h"

#include <QLocale>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace clavora {
namespace {

// A grid with one title row and the given column texts, one row each, payload = row number.
TStringGridModel gridOf(const QStringList& column) {
    TStringGridModel grid(2, static_cast<int>(column.size()) + 1, 0, 1);
    grid.setCell(0, 0, QStringLiteral("Name"));
    for (int i = 0; i < column.size(); ++i) {
        grid.setCell(0, i + 1, column[i]);
        // Column 1 keeps each row's first position as text and the payload is 100 plus that
        // position, so a test can tell after a sort where a row came from.
        grid.setCell(1, i + 1, QString::number(i));
        grid.setRowObject(i + 1, 100 + i);
    }
    return grid;
}

QStringList columnOf(const TStringGridModel& grid, int col) {
    QStringList texts;
    for (int r = grid.fixedRows(); r < grid.rowCount(); ++r) texts << grid.cell(col, r);
    return texts;
}

TEST(StringGrid, SortTogglesOnSecondClickAndNumbersSortByValue) {
    TStringGridModel grid = gridOf({"Tür 10", "tür 9", "", "Alpha"});
    sortGridByColumn(grid, 0, true);
    // Case is ignored and digits compare by value, so 9 comes before 10 although the character 1
    // sorts before 9. Payload 103 belongs to "Alpha", the fourth text given.
    EXPECT_EQ(columnOf(grid, 0), (QStringList{"Alpha", "tür 9", "Tür 10", ""})) << "empty cells last";
    EXPECT_EQ(grid.rowObject(1), 103) << "payload travels with its row";
    sortGridByColumn(grid, 0, true);
    EXPECT_EQ(columnOf(grid, 0), (QStringList{"", "Tür 10", "tür 9", "Alpha"}));
    sortGridByColumn(grid, 0, false);
    EXPECT_EQ(columnOf(grid, 0), (QStringList{"Alpha", "tür 9", "Tür 10", ""})) << "no toggle: ascending";
    sortGridByColumn(grid, 5, true); // outside: nothing
    EXPECT_EQ(grid.cell(0, 1), QStringLiteral("Alpha"));
}

// Equal keys come in the order of the sorted-list insert (each before those already there):
// the later row first.
TEST(StringGrid, EqualKeysKeepTheInsertOrder) {
    TStringGridModel grid = gridOf({"b", "a", "b", "a", "c"});
    sortGridByColumn(grid, 0, false);
    EXPECT_EQ(columnOf(grid, 0), (QStringList{"a", "a", "b", "b", "c"}));
    // Both a came from positions 1 and 3, both b from 0 and 2; each pair comes out backwards.
    EXPECT_EQ(columnOf(grid, 1), (QStringList{"3", "1", "2", "0", "4"}));
}

TEST(StringGrid, UmlautsBesideTheirLettersAndEmptyCellsLastInAnyLanguage) {
    for (const bool german : {false, true}) {
        // A default-constructed QLocale takes the current default, which is put back at the end of
        // each pass so that later tests do not run in German.
        const QLocale before;
        if (german) QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        TStringGridModel grid = gridOf({"Zorn", "", "\u00D6l", "yak", "\u00C4rger", "Ober", "Adler"});
        sortGridByColumn(grid, 0, false);
        // By code point the umlauts would follow Z and "yak" would follow "Zorn"; here each umlaut
        // sorts next to its base letter and case does not matter.
        EXPECT_EQ(columnOf(grid, 0),
                  (QStringList{"Adler", "\u00C4rger", "Ober", "\u00D6l", "yak", "Zorn", ""}))
            << "german " << german;
        QLocale::setDefault(before);
    }
}

TEST(StringGrid, EqualValuesNeverSortDescendingAndSwapOnEachClick) {
    TStringGridModel grid = gridOf({"x", "x", "x"});
    sortGridByColumn(grid, 0, true);
    // Inserting each row before its equals turns 0, 1, 2 into 2, 1, 0. The second click takes that
    // order as its input, and the same insert turns it back.
    EXPECT_EQ(columnOf(grid, 1), (QStringList{"2", "1", "0"}));
    sortGridByColumn(grid, 0, true);
    EXPECT_EQ(columnOf(grid, 1), (QStringList{"0", "1", "2"}));
}

TEST(StringGrid, ExpandRangeTable) {
    struct Case {
        QString text;
        QStringList expected;
    };
    // A range needs a number on both sides of the dash, the second not smaller than the first.
    // Other texts stay a single entry as written, while "5-5" shrinks to "5".
    const std::vector<Case> cases = {
        {"1 - 3", {"1", "2", "3"}},
        {"3-1", {"3-1"}},
        {"1-a", {"1-a"}},
        {"-3", {"-3"}},
        {"4-", {"4-"}},
        {"7", {"7"}},
        {"5-5", {"5"}},
        {"0-999999999", {"0-999999999"}}, // too many entries stay one
    };
    for (const Case& c : cases) {
        QStringList list;
        expandRange(c.text, list);
        EXPECT_EQ(list, c.expected) << c.text.toStdString();
    }
}

TEST(StringGrid, SplitCellListsMakesOneRowPerNumber) {
    TStringGridModel grid(3, 3, 0, 1);
    grid.setCell(0, 1, QStringLiteral("A"));
    grid.setCell(1, 1, QStringLiteral(" ES 5, 7 - 8 "));
    grid.setCell(2, 1, QStringLiteral("x"));
    grid.setCell(0, 2, QStringLiteral("B"));
    grid.setCell(1, 2, QStringLiteral("9"));
    // The cell is trimmed and its leading "ES " dropped; 5 and the range 7 to 8 then give three
    // rows that repeat A and x. With the title and row B that makes 5.
    splitCellLists(grid, 1);
    ASSERT_EQ(grid.rowCount(), 5);
    EXPECT_EQ(columnOf(grid, 0), (QStringList{"A", "A", "A", "B"}));
    EXPECT_EQ(columnOf(grid, 1), (QStringList{"5", "7", "8", "9"}));
    EXPECT_EQ(columnOf(grid, 2), (QStringList{"x", "x", "x", ""}));
}

// The rows made in one pass are those that inserting rows below each row, from the last data
// row up, gives: also with fixed columns (which keep their places, the inserted rows copying the
// whole row) and with the split column among them.
TEST(StringGrid, SplitCellListsGivesTheRowsOfInsertingRowByRow) {
    const auto byInsertion = [](TStringGridModel& grid, int col) {
        // From the bottom up, the rows inserted below r shift only rows already handled, so the
        // indexes still to come stay right.
        for (int r = grid.rowCount() - 1; r >= grid.fixedRows(); --r) {
            QString t = grid.cell(col, r).trimmed();
            if (t.startsWith(QLatin1String("ES "))) t = t.mid(3).trimmed();
            grid.setCell(col, r, t);
            QStringList entries;
            for (const QString& part : t.split(QLatin1Char(','))) expandRange(part.trimmed(), entries);
            const int n = static_cast<int>(entries.size());
            // A row with one entry keeps its trimmed text: "7-7" expands to the single entry 7,
            // yet the cell still reads "7-7". The one-pass split has to agree with this.
            if (n <= 1) continue;
            insertGridRows(grid, r + 1, n - 1, true);
            // Assigning the whole row brings the fixed columns and the cell values along; the next
            // loop then overwrites only the split column.
            for (int j = 1; j < n; ++j) grid.rowCells(r + j) = grid.rowCells(r);
            for (int j = 0; j < n; ++j) grid.setCell(col, r + j, entries[j]);
        }
    };
    const auto cells = [](const TStringGridModel& grid) {
        std::vector<std::vector<TGridCell>> out;
        for (int r = 0; r < grid.rowCount(); ++r) out.push_back(grid.rowCells(r));
        return out;
    };
    struct Case {
        int fixedCols, fixedRows, col;
        QStringList lists;
    };
    const QStringList mixed = {"1-3", "4", "ES 5, 6", "7-7", "x, 8-9", "", "10,11,12", "13"};
    const Case cases[] = {
        {0, 1, 1, mixed},
        {1, 1, 1, mixed},
        {2, 0, 2, mixed},
        {2, 1, 0, mixed}, // the split column is fixed
        {1, 1, 1, {"1", "2", "3"}},
        {1, 2, 1, {"1-4", "5-6"}},
        {1, 1, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fixedCols << "/" << c.fixedRows << "/" << c.col);
        TStringGridModel one(3, c.fixedRows + static_cast<int>(c.lists.size()), c.fixedCols, c.fixedRows);
        for (int r = 0; r < one.rowCount(); ++r)
            for (int k = 0; k < 3; ++k) {
                const int i = r - c.fixedRows;
                // Title rows give a negative i, which is tested before lists is indexed; they and
                // the other columns get filler text naming their row and column.
                one.setCell(k, r, k == c.col && i >= 0 ? c.lists[i] : QStringLiteral("r%1c%2").arg(r).arg(k));
                // Each cell gets a different number, as k stays below 10, so a cell copied from
                // the wrong row shows.
                one.setValue(k, r, r * 10 + k);
            }
        TStringGridModel reference = one;
        byInsertion(reference, c.col);
        splitCellLists(one, c.col);
        ASSERT_EQ(one.rowCount(), reference.rowCount());
        EXPECT_EQ(cells(one), cells(reference));
    }
}

TEST(StringGrid, TransposeSwapsAcrossTheDiagonal) {
    // 2 data columns × 3 data rows below one title row and right of one fixed column.
    TStringGridModel grid(3, 4, 1, 1);
    const QStringList texts = {"a", "b", "c", "d", "e", "f"};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c) grid.setCell(c + 1, r + 1, texts[r * 2 + c]);
    // Three data rows need three columns, so the grid widens from 2 to 3 data columns; the row
    // count stays at 3 and does not drop to 2.
    transposeGrid(grid, 1, 1);
    ASSERT_EQ(grid.colCount() - 1, 3);
    ASSERT_EQ(grid.rowCount() - 1, 3);
    // Row 1 was a b: now column 1 reads a b (and the first row a c e).
    EXPECT_EQ(grid.cell(1, 1), QStringLiteral("a"));
    EXPECT_EQ(grid.cell(2, 1), QStringLiteral("c"));
    EXPECT_EQ(grid.cell(3, 1), QStringLiteral("e"));
    EXPECT_EQ(grid.cell(1, 2), QStringLiteral("b"));
    EXPECT_EQ(grid.cell(2, 2), QStringLiteral("d"));
    EXPECT_EQ(grid.cell(3, 2), QStringLiteral("f"));

    TStringGridModel untouched(3, 3, 1, 1);
    untouched.setCell(0, 0, QStringLiteral("t"));
    transposeGrid(untouched, 0, 1); // in the fixed column: nothing
    EXPECT_EQ(untouched.colCount(), 3);
}

TEST(StringGrid, ClearSelectAndFind) {
    TStringGridModel titleOnly(2, 1, 0, 1);
    ASSERT_FALSE(titleOnly.isDataRow(1));
    clearGrid(titleOnly);
    EXPECT_EQ(titleOnly.rowCount(), 2) << "one empty data row after the title";

    TStringGridModel grid = gridOf({"a", "b", "c"});
    EXPECT_TRUE(selectGridRow(grid, 2));
    EXPECT_EQ(getGridRowObject(grid), 101);
    // The rectangle reads left, top, right, bottom: one selected row spans both columns and has
    // equal top and bottom.
    EXPECT_EQ(grid.selection(), (TGridRect{0, 2, 1, 2}));
    EXPECT_FALSE(selectGridRow(grid, 0)) << "title row";
    EXPECT_EQ(findGridRowByObject(grid, 102), 3);
    EXPECT_EQ(findGridRowByObject(grid, 5), -1);
    clearGrid(grid);
    EXPECT_EQ(grid.rowCount(), 2) << "exactly one empty data row";
    EXPECT_EQ(grid.cell(0, 1), QString());
    EXPECT_EQ(grid.rowObject(1), 0);
    EXPECT_EQ(grid.cell(0, 0), QStringLiteral("Name")) << "titles stay";
}

TEST(StringGrid, RowsOutAndInWithSelection) {
    TStringGridModel grid = gridOf({" a\t", "b", "c"});
    grid.setSelection(TGridRect{0, 2, 1, 3});
    EXPECT_EQ(gridToRows(grid, 0, 0, true), (TGridRows{{"Name", ""}, {"b", "1"}, {"c", "2"}}))
        << "title row and the selected rows";
    EXPECT_EQ(gridToRows(grid, 1, 1, false), (TGridRows{{"0"}, {"1"}, {"2"}}));
    grid.setSelection(TGridRect{0, 0, 1, 0});
    EXPECT_EQ(gridToRows(grid, 0, 0, true).size(), 4) << "a selection in the titles copies all";

    TStringGridModel target(6, 2, 0, 1);
    rowsToGrid(TGridRows{{"x", "", "y"}, {"z"}}, target, 1, 1, true, true, {7, 8});
    // Written from column 1, three texts in a row end at column 3, so the 6 columns shrink to 4.
    // The rows grow from 2 to 3 to hold both new ones, the texts gain a leading blank, and the
    // second payload, 8, lands on row 2.
    EXPECT_EQ(target.colCount(), 4) << "columns right of the last text removed";
    EXPECT_EQ(target.rowCount(), 3);
    EXPECT_EQ(target.cell(1, 1), QStringLiteral(" x"));
    EXPECT_EQ(target.cell(3, 1), QStringLiteral(" y"));
    EXPECT_EQ(target.rowObject(2), 8);
}

TEST(StringGrid, TableModelShowsTheGridAndFollowsItsChanges) {
    TStringGridModel grid = gridOf({"b", "a"});
    TStringGridTableModel model(grid);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), QStringLiteral("b"));
    // The title is row 0 of the table model too, so row 1 is the first data row and answers with
    // its payload.
    EXPECT_EQ(model.data(model.index(1, 0), TStringGridTableModel::kGridValueRole).toLongLong(), 100);
    EXPECT_TRUE(model.data(model.index(0, 0), Qt::BackgroundRole).isValid()) << "title cells";
    EXPECT_FALSE(model.data(model.index(1, 1), Qt::BackgroundRole).isValid());

    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    sortGridByColumn(grid, 0, true);
    EXPECT_EQ(resets.count(), 1) << "one reset per sort";
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), QStringLiteral("a"));
    appendGridRows(grid, 2);
    EXPECT_EQ(model.rowCount(), 5);
}

} // namespace
} // namespace clavora
