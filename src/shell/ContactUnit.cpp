// The grid model and the routines the pages share for their grids.
#include "shell/ContactUnit.h"

#include "domain/UnitCV100SortKeys.h"
#include "foundation/BasicsUnit.h"

#include <algorithm>
#include <utility>

namespace clavora {

// ---------------------------------------------------------------------------------------------
// The model

TStringGridModel::TStringGridModel(int colCount, int rowCount, int fixedCols, int fixedRows)
    : m_colCount(std::max(colCount, 1)), m_fixedCols(std::clamp(fixedCols, 0, m_colCount)),
      m_rows(static_cast<size_t>(std::max(rowCount, 1)),
             std::vector<TGridCell>(static_cast<size_t>(m_colCount))) {
    // Set in the body, as the clamp needs the rows to exist. The parameter hides the method of the
    // same name, hence this->.
    m_fixedRows = std::clamp(fixedRows, 0, this->rowCount());
}

// Keeps at least one column. Cells beyond the new width are lost, new ones are empty, and the
// fixed columns shrink with the grid but do not grow back.
void TStringGridModel::setColCount(int n) {
    n = std::max(n, 1);
    if (n == m_colCount) return;
    m_colCount = n;
    for (auto& row : m_rows) row.resize(static_cast<size_t>(n));
    m_fixedCols = std::min(m_fixedCols, n);
    changed();
}

void TStringGridModel::setRowCount(int n) {
    n = std::max(n, 1);
    // An unchanged count returns without a notice, which is why routines that also write cells
    // call changed() themselves.
    if (n == rowCount()) return;
    m_rows.resize(static_cast<size_t>(n), std::vector<TGridCell>(static_cast<size_t>(m_colCount)));
    m_fixedRows = std::min(m_fixedRows, n);
    // A current row that was cut off becomes -1, for none; the selection is left as it is.
    if (m_currentRow >= n) m_currentRow = -1;
    changed();
}

void TStringGridModel::setFixedCols(int n) {
    m_fixedCols = std::clamp(n, 0, m_colCount);
    changed();
}

void TStringGridModel::setFixedRows(int n) {
    m_fixedRows = std::clamp(n, 0, rowCount());
    changed();
}

const TGridCell* TStringGridModel::cellAt(int col, int row) const {
    // The one bounds check behind cell, setCell, value and setValue: outside the grid reading
    // gives an empty text or 0, and writing does nothing. The pointer holds only until the grid is
    // resized.
    if (col < 0 || col >= m_colCount || row < 0 || row >= rowCount()) return nullptr;
    return &m_rows[static_cast<size_t>(row)][static_cast<size_t>(col)];
}

TGridCell* TStringGridModel::cellAt(int col, int row) {
    // The cast is allowed because this object is not const; it keeps the bounds check in one
    // place.
    return const_cast<TGridCell*>(std::as_const(*this).cellAt(col, row));
}

QString TStringGridModel::cell(int col, int row) const {
    const TGridCell* c = cellAt(col, row);
    return c ? c->text : QString();
}

void TStringGridModel::setCell(int col, int row, const QString& text) {
    if (TGridCell* c = cellAt(col, row)) {
        c->text = text;
        // Each text written gives a notice, so loops over many cells hold a TGridUpdate around
        // them.
        changed();
    }
}

int64_t TStringGridModel::value(int col, int row) const {
    const TGridCell* c = cellAt(col, row);
    return c ? c->value : 0;
}

void TStringGridModel::setValue(int col, int row, int64_t value) {
    // Gives no notice, unlike setCell; a caller whose listener should know of the value calls
    // changed().
    if (TGridCell* c = cellAt(col, row)) c->value = value;
}

void TStringGridModel::setSelection(const TGridRect& rect) {
    m_selection = rect;
    changed();
}

// Neither checks the position nor gives a notice. selectGridRow therefore sets the current cell
// first and lets setSelection tell the listener about both.
void TStringGridModel::setCurrent(int col, int row) {
    m_currentCol = col;
    m_currentRow = row;
}

void TStringGridModel::endUpdate() {
    if (m_updating > 0) --m_updating;
    // Updates nest, and only the end of the outermost one reports: ten setCell calls under two
    // nested updates reach the listener once, and an update without changes not at all.
    if (m_updating == 0 && m_pendingChange) changed();
}

void TStringGridModel::changed() {
    if (m_updating > 0) {
        m_pendingChange = true;
        return;
    }
    // Cleared before the listener runs, so a change the listener makes within an update of its own
    // is not wiped out afterwards.
    m_pendingChange = false;
    if (m_listener) m_listener();
}

// ---------------------------------------------------------------------------------------------
// Clearing and selecting

void clearGrid(TStringGridModel& grid) {
    // The texts are emptied first, since the first data row survives the cut below and would keep
    // its contents. One data row remains: with one fixed row the grid ends with two rows. Texts in
    // the fixed rows, and in the fixed columns of the rows that remain, are kept.
    TGridUpdate update(grid);
    for (int r = grid.fixedRows(); r < grid.rowCount(); ++r)
        for (int c = grid.fixedCols(); c < grid.colCount(); ++c) grid.setCell(c, r, QString());
    grid.setRowCount(grid.fixedRows() + 1);
    grid.setRowObject(grid.fixedRows(), 0);
    grid.changed();
}

void clearGridSelection(TStringGridModel& grid) {
    grid.setSelection(TGridRect{});
}

bool selectGridRow(TStringGridModel& grid, int row) {
    // A row that is no data row leaves the current cell and the selection as they were.
    if (!grid.isDataRow(row)) return false;
    grid.setCurrent(grid.fixedCols(), row);
    grid.setSelection(TGridRect{grid.fixedCols(), row, grid.colCount() - 1, row});
    return true;
}

int64_t getGridRowObject(const TStringGridModel& grid) {
    // 0 stands both for no current data row and for a row whose object is 0.
    return grid.isDataRow(grid.currentRow()) ? grid.rowObject(grid.currentRow()) : 0;
}

int findGridRowByObject(const TStringGridModel& grid, int64_t object) {
    // Searches from row 0, fixed rows included, and gives the first match; looking for 0 finds the
    // first row without an object, which may be a title row.
    for (int r = 0; r < grid.rowCount(); ++r)
        if (grid.rowObject(r) == object) return r;
    return -1;
}

void gridMouseAction(TStringGridModel& grid, int mode, int col, int row) {
    const TGridRect& s = grid.selection();
    // While the selection spans several rows the mouse neither sorts nor moves the current cell.
    if (s.top != s.bottom) return;
    if (mode == 0 && row == 0)
        sortGridByColumn(grid, col, true);
    else if (mode == 1 && grid.isDataRow(row))
        grid.setCurrent(col, row);
}

// ---------------------------------------------------------------------------------------------
// Sorting and copying

QString gridSortKey(const QString& text) {
    // An empty cell gets a key of one character, as an empty key would sort before all others.
    if (text.isEmpty()) return QString(QChar(0x00FF));
    return padDigitRunsForSort(text);
}

void sortGridByColumn(TStringGridModel& grid, int col, bool allowToggle) {
    if (col < 0 || col >= grid.colCount()) return;
    const TSortKeyCollator collator;
    struct Entry {
        QString key;
        int row;
    };
    std::vector<Entry> sorted;
    sorted.reserve(static_cast<size_t>(std::max(grid.rowCount() - grid.fixedRows(), 0)));
    // Each row goes before the equal keys already there: a stable sort of the rows taken from
    // the last one up gives that order in n log n.
    for (int r = grid.rowCount() - 1; r >= grid.fixedRows(); --r) sorted.push_back({gridSortKey(grid.cell(col, r)), r});
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const Entry& a, const Entry& b) { return collator.compare(a.key, b.key) < 0; });
    // The rows count as in order when sorting would move none of them. Equal keys come out in
    // reverse, so titles aside, A, B, C turns to descending on the next sort, while A, A, B only
    // swaps its first two.
    bool inOrder = true;
    for (size_t i = 0; i < sorted.size(); ++i)
        if (sorted[i].row != grid.fixedRows() + static_cast<int>(i)) inOrder = false;
    const bool descending = allowToggle && inOrder;

    // The rows are overwritten in place, so they are read from a copy. Whole rows move, fixed
    // columns and values too, but the current row and the selection stay at their positions.
    TStringGridModel copy;
    copyGrid(grid, copy);
    TGridUpdate update(grid);
    for (size_t i = 0; i < sorted.size(); ++i) {
        // With five rows, one of them fixed, the first sorted entry goes to row 1, or to row 4
        // when descending.
        const int target =
            descending ? grid.rowCount() - 1 - static_cast<int>(i) : grid.fixedRows() + static_cast<int>(i);
        grid.rowCells(target) = copy.rowCells(sorted[i].row);
    }
    grid.changed();
}

void copyGrid(const TStringGridModel& source, TStringGridModel& target) {
    TGridUpdate update(target);
    // The sizes come before the fixed counts, which are clamped to them. Selection, current cell
    // and listener of the target are not copied over.
    target.setColCount(source.colCount());
    target.setRowCount(source.rowCount());
    target.setFixedCols(source.fixedCols());
    target.setFixedRows(source.fixedRows());
    for (int r = 0; r < source.rowCount(); ++r) target.rowCells(r) = source.rowCells(r);
    target.changed();
}

// ---------------------------------------------------------------------------------------------
// Inserting and appending

void insertGridRows(TStringGridModel& grid, int at, int count, bool fromFixedCol) {
    if (count <= 0 || at < 0) return;
    TGridUpdate update(grid);
    const int oldCount = grid.rowCount();
    // A place past the end means appending.
    at = std::min(at, oldCount);
    grid.setRowCount(oldCount + count);
    const int firstCol = fromFixedCol ? grid.fixedCols() : 0;
    // From the bottom up, so no row is overwritten before it has moved: two rows inserted at 2
    // into five move 4 to 6, 3 to 5 and 2 to 4, then 2 and 3 are emptied. With fromFixedCol the
    // fixed columns stay where they are.
    for (int r = oldCount - 1; r >= at; --r)
        for (int c = firstCol; c < grid.colCount(); ++c) *grid.cellAt(c, r + count) = *grid.cellAt(c, r);
    for (int r = at; r < at + count; ++r)
        for (int c = firstCol; c < grid.colCount(); ++c) *grid.cellAt(c, r) = TGridCell{};
    grid.changed();
}

void insertGridColumns(TStringGridModel& grid, int at, int count, bool fromFixedRow) {
    if (count <= 0 || at < 0) return;
    TGridUpdate update(grid);
    const int oldCount = grid.colCount();
    at = std::min(at, oldCount);
    grid.setColCount(oldCount + count);
    const int firstRow = fromFixedRow ? grid.fixedRows() : 0;
    for (int r = firstRow; r < grid.rowCount(); ++r) {
        // From right to left for the same reason; with fromFixedRow the titles do not move along.
        for (int c = oldCount - 1; c >= at; --c) *grid.cellAt(c + count, r) = *grid.cellAt(c, r);
        for (int c = at; c < at + count; ++c) *grid.cellAt(c, r) = TGridCell{};
    }
    grid.changed();
}

void appendGridRows(TStringGridModel& grid, int count) {
    // A count of 0 or less changes nothing.
    if (count > 0) grid.setRowCount(grid.rowCount() + count);
}

void appendGridColumns(TStringGridModel& grid, int count) {
    if (count > 0) grid.setColCount(grid.colCount() + count);
}

void appendGridColumn(TStringGridModel& grid) {
    appendGridColumns(grid, 1);
}

// ---------------------------------------------------------------------------------------------
// Reshaping

void transposeGrid(TStringGridModel& grid, int col, int row) {
    const int fc = grid.fixedCols();
    const int fr = grid.fixedRows();
    if (col < fc || row < fr || col >= grid.colCount() || row >= grid.rowCount()) return;
    TGridUpdate update(grid);
    // How far the cell lies off the diagonal of the data area. With one fixed column and row,
    // column 2 and row 4 give 3 - 1 = 2: two columns are inserted and the cell moves to column 4,
    // on the diagonal.
    const int d = (row - fr) - (col - fc);
    if (d > 0) {
        insertGridColumns(grid, col, d, true);
        col += d;
    } else if (d < 0) {
        insertGridRows(grid, row, -d, true);
        row += -d;
    }
    // The data area is made square, so row stays inside the grid for as long as col does in the
    // loop below.
    const int e = (grid.rowCount() - fr) - (grid.colCount() - fc);
    if (e > 0)
        appendGridColumns(grid, e);
    else if (e < 0)
        appendGridRows(grid, -e);
    // Walks down the diagonal and swaps the part of each row left of it with the part of the
    // column above it. At column 3, row 3 with one fixed each, (1,3) changes with (3,1) and (2,3)
    // with (3,2). Only texts are swapped; the values stay.
    while (col < grid.colCount()) {
        for (int i = fc; i < col; ++i)
            std::swap(grid.cellAt(i, row)->text, grid.cellAt(col, i - fc + fr)->text);
        ++col;
        ++row;
    }
    grid.changed();
}

void expandRange(const QString& text, QStringList& list) {
    const int minus = text.indexOf(QLatin1Char('-'));
    if (minus >= 0) {
        const QString left = text.left(minus).trimmed();
        const QString right = text.mid(minus + 1).trimmed();
        bool okA = false;
        bool okB = false;
        // toLongLong would also take a sign, so both sides must be digits alone: "-5", "A1-A3" and
        // "1-2-3" stay whole.
        const auto isDigits = [](const QString& s) {
            return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c.isDigit(); });
        };
        const qint64 a = isDigits(left) ? left.toLongLong(&okA) : 0;
        const qint64 b = isDigits(right) ? right.toLongLong(&okB) : 0;
        // "3-6" gives 3, 4, 5, 6, and leading zeros are lost. A falling range, a number too large
        // for 64 bits or a range of more than kMaxRangeEntries numbers goes into the list as it
        // was written.
        if (okA && okB && a >= 0 && a <= b && b - a < kMaxRangeEntries) {
            for (qint64 n = a; n <= b; ++n) list.append(QString::number(n));
            return;
        }
    }
    list.append(text);
}

void splitCellLists(TStringGridModel& grid, int col) {
    if (col < 0 || col >= grid.colCount()) return;
    TGridUpdate update(grid);
    // The rows are built in one pass, as inserting rows below each row (from the last data row
    // up) would leave them: the data columns of a row repeat once per number; the fixed columns
    // keep their places (rows inserted from the fixed columns on), except in the inserted rows,
    // which copy the whole row, the lowest row's copy winning.
    const int firstData = grid.fixedRows();
    const int oldCount = grid.rowCount();
    const int fixedCols = std::min(grid.fixedCols(), grid.colCount());
    struct Split {
        QString text;
        QStringList entries;
    };
    std::vector<Split> splits(static_cast<size_t>(std::max(oldCount - firstData, 0)));
    int total = oldCount;
    for (int r = firstData; r < oldCount; ++r) {
        Split& s = splits[static_cast<size_t>(r - firstData)];
        s.text = grid.cell(col, r).trimmed();
        // "ES 1-3, 7" becomes "1-3, 7" with the entries 1, 2, 3 and 7, which adds three rows to
        // the total. An empty part between commas counts as an entry; an empty cell has one empty
        // entry and adds no row.
        if (s.text.startsWith(QLatin1String("ES "))) s.text = s.text.mid(3).trimmed();
        for (const QString& part : s.text.split(QLatin1Char(','))) expandRange(part.trimmed(), s.entries);
        if (s.entries.size() > 1) total += static_cast<int>(s.entries.size()) - 1;
    }
    const auto splitOf = [&](int r) -> const Split& { return splits[static_cast<size_t>(r - firstData)]; };
    const auto extra = [&](int r) { return std::max(static_cast<int>(splitOf(r).entries.size()) - 1, 0); };

    // Which row's copy a place of the fixed columns holds at the end: the lowest row whose
    // inserted rows (or, for the split column, whose group) reach it; -1 for none.
    const auto owners = [&](bool withOwnRow) {
        std::vector<int> owner(static_cast<size_t>(total), -1);
        int reached = -1;
        for (int r = firstData; r < oldCount; ++r) {
            // Starting after the last place reached leaves earlier owners in force and visits each
            // place once. With data from row 1 and three entries each in rows 1 and 2, row 1 owns
            // places 2 and 3 (and 1 with its own row), row 2 only place 4.
            const int from = std::max(withOwnRow ? r : r + 1, reached + 1);
            const int to = r + extra(r);
            for (int i = from; i <= to; ++i) owner[static_cast<size_t>(i)] = r;
            reached = std::max(reached, to);
        }
        return owner;
    };

    std::vector<std::vector<TGridCell>> rows;
    rows.reserve(static_cast<size_t>(total));
    for (int r = 0; r < firstData && r < oldCount; ++r) rows.push_back(grid.rowCells(r));
    for (int r = firstData; r < oldCount; ++r) {
        const Split& s = splitOf(r);
        std::vector<TGridCell> row = grid.rowCells(r);
        row[static_cast<size_t>(col)].text = s.text;
        // With a single entry the cell keeps its trimmed text, so "5-5" stays as it is instead of
        // becoming 5.
        if (s.entries.size() <= 1) {
            rows.push_back(std::move(row));
            continue;
        }
        for (const QString& entry : s.entries) {
            rows.push_back(row);
            rows.back()[static_cast<size_t>(col)].text = entry;
        }
    }
    if (fixedCols > 0) {
        const std::vector<int> copied = owners(false);
        // Needed only if the split column is itself a fixed one; otherwise the empty vector is
        // never indexed.
        const std::vector<int> grouped = col < fixedCols ? owners(true) : std::vector<int>();
        for (int i = firstData; i < total; ++i) {
            std::vector<TGridCell>& row = rows[static_cast<size_t>(i)];
            for (int c = 0; c < fixedCols; ++c) {
                const int owner = (c == col ? grouped : copied)[static_cast<size_t>(i)];
                // Stays empty where no row's copy reaches and the old grid had no row.
                TGridCell cell;
                if (owner >= 0) {
                    cell = grid.rowCells(owner)[static_cast<size_t>(c)];
                    if (c == col) {
                        // The split column holds the group's number at this place.
                        const Split& s = splitOf(owner);
                        // The distance from the owner is the index into its entries: place 4,
                        // owned by row 2, gets the third entry of row 2.
                        cell.text = s.entries.size() > 1 ? s.entries[i - owner] : s.text;
                    }
                } else if (i < oldCount) {
                    cell = grid.rowCells(i)[static_cast<size_t>(c)];
                }
                row[static_cast<size_t>(c)] = cell;
            }
        }
    }
    // The grid is written only now, as the loop above still reads its old cells.
    grid.setRowCount(total);
    for (int i = 0; i < total; ++i) grid.rowCells(i) = std::move(rows[static_cast<size_t>(i)]);
    grid.changed();
}

// ---------------------------------------------------------------------------------------------
// Grid and rows of texts

namespace {
QString trimControl(const QString& s) {
    // Cuts blanks and control characters up to code 32 at both ends; trimmed() would leave some
    // control characters and also cut the no-break space. A text of nothing else gives an empty
    // one.
    int from = 0;
    int to = static_cast<int>(s.size());
    while (from < to && s.at(from).unicode() <= 32) ++from;
    while (to > from && s.at(to - 1).unicode() <= 32) --to;
    return s.mid(from, to - from);
}
} // namespace

TGridRows gridToRows(const TStringGridModel& grid, int startCol, int startRow, bool selectedOnly) {
    TGridRows rows;
    const TGridRect& s = grid.selection();
    // A selection that starts above the data rows does not filter, so all rows are taken.
    // Otherwise the fixed rows from startRow on still come along: with one fixed row and rows 3 to
    // 4 selected, the result is rows 0, 3 and 4.
    const bool filter = selectedOnly && s.top >= grid.fixedRows();
    for (int r = std::max(startRow, 0); r < grid.rowCount(); ++r) {
        if (filter && grid.isDataRow(r) && (r < s.top || r > s.bottom)) continue;
        QStringList cells;
        for (int c = std::max(startCol, 0); c < grid.colCount(); ++c)
            cells.append(trimControl(grid.cell(c, r)));
        rows.append(cells);
    }
    return rows;
}

void rowsToGrid(const TGridRows& rows, TStringGridModel& grid, int startCol, int startRow, bool leadingBlank,
                bool trimColumns, const QList<int64_t>& rowObjects) {
    startCol = std::max(startCol, 0);
    startRow = std::max(startRow, 0);
    TGridUpdate update(grid);
    if (grid.colCount() < startCol + 1) grid.setColCount(startCol + 1);
    // At least one data row is kept: four rows from row 1 on make five, and no rows at all still
    // leave two under one fixed row.
    const int count = std::max(static_cast<int>(rows.size()) + startRow, grid.fixedRows() + 1);
    // Grown before the clearing and cut after it, so the rows that stay are empty from startCol
    // on, values included.
    if (grid.rowCount() < count) grid.setRowCount(count);
    for (int r = startRow; r < grid.rowCount(); ++r)
        for (int c = startCol; c < grid.colCount(); ++c) *grid.cellAt(c, r) = TGridCell{};
    grid.setRowCount(count);
    int lastFilled = -1;
    for (int i = 0; i < rows.size(); ++i) {
        const int r = startRow + i;
        int c = startCol;
        for (const QString& text : rows[i]) {
            // A row longer than the grid widens it column by column; rows already written keep
            // their cells.
            if (c >= grid.colCount()) appendGridColumn(grid);
            if (!text.isEmpty()) {
                grid.setCell(c, r, leadingBlank ? QLatin1Char(' ') + text : text);
                // Empty texts do not count, so columns that hold nothing but them can be cut
                // below.
                lastFilled = std::max(lastFilled, c);
            }
            ++c;
        }
        // The list of objects may be shorter than the rows.
        if (i < rowObjects.size()) grid.setRowObject(r, rowObjects[i]);
    }
    // Cuts the columns right of the last filled one, their titles too: last filled 3 leaves four
    // columns. If no text was written the width stays.
    if (trimColumns && lastFilled >= 0 && lastFilled + 1 < grid.colCount()) grid.setColCount(lastFilled + 1);
    grid.changed();
}

} // namespace clavora
