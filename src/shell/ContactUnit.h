#pragma once
// The string grids of the pages: a grid model without widgets (a text and a 64-bit value per
// cell, fixed title rows on top and fixed columns on the left, a selection and a current row)
// with the routines every page shares: clearing, selecting and finding rows, sorting by a
// clicked title, inserting and appending rows and columns, transposing, expanding number
// ranges into rows, and copying to and from plain rows of texts. TStringGridTableModel shows a
// grid in a Qt item view.
//
// Conventions: rows and columns count from 0, title rows included; data rows are fixedRows()
// .. rowCount() - 1. The value of cell (0, row) is the row's payload (usually a record ID).
#include <QAbstractTableModel>
#include <QPoint>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QTableView;

namespace clavora {

struct TGridCell {
    QString text;
    int64_t value = 0;
    bool operator==(const TGridCell&) const = default;
};

// Selection bounds; (-1, -1, -1, -1) for none.
struct TGridRect {
    int left = -1;
    int top = -1;
    int right = -1;
    int bottom = -1;
    bool operator==(const TGridRect&) const = default;
};

class TStringGridModel {
public:
    TStringGridModel(int colCount = 5, int rowCount = 2, int fixedCols = 0, int fixedRows = 1);

    int colCount() const { return m_colCount; }
    int rowCount() const { return static_cast<int>(m_rows.size()); }
    int fixedCols() const { return m_fixedCols; }
    int fixedRows() const { return m_fixedRows; }
    // New cells are empty; cells beyond the new count are dropped. At least 1 column and 1 row;
    // fixed counts are lowered to fit (a grid may hold title rows only).
    void setColCount(int n);
    void setRowCount(int n);
    void setFixedCols(int n);
    void setFixedRows(int n);

    // '' and 0 outside the grid; writes outside are ignored.
    QString cell(int col, int row) const;
    void setCell(int col, int row, const QString& text);
    int64_t value(int col, int row) const;
    void setValue(int col, int row, int64_t value);
    const TGridCell* cellAt(int col, int row) const;
    TGridCell* cellAt(int col, int row);
    // The payload of a row: the value of its cell 0.
    int64_t rowObject(int row) const { return value(0, row); }
    void setRowObject(int row, int64_t object) { setValue(0, row, object); }
    bool isDataRow(int row) const { return row >= m_fixedRows && row < rowCount(); }

    const TGridRect& selection() const { return m_selection; }
    void setSelection(const TGridRect& rect);
    int currentRow() const { return m_currentRow; }
    int currentCol() const { return m_currentCol; }
    void setCurrent(int col, int row);

    // Changes between beginUpdate and the outermost endUpdate are told once.
    void beginUpdate() { ++m_updating; }
    void endUpdate();
    // Told after every change (a view resets itself); one listener.
    void setChangeListener(std::function<void()> listener) { m_listener = std::move(listener); }

    // Raw row access for the helpers.
    std::vector<TGridCell>& rowCells(int row) { return m_rows[static_cast<size_t>(row)]; }
    const std::vector<TGridCell>& rowCells(int row) const { return m_rows[static_cast<size_t>(row)]; }
    void changed();

private:
    int m_colCount;
    int m_fixedCols;
    int m_fixedRows;
    std::vector<std::vector<TGridCell>> m_rows;
    TGridRect m_selection;
    int m_currentRow = -1;
    int m_currentCol = -1;
    int m_updating = 0;
    bool m_pendingChange = false;
    std::function<void()> m_listener;
};

// Groups of changes told once.
class TGridUpdate {
public:
    explicit TGridUpdate(TStringGridModel& grid) : m_grid(grid) { m_grid.beginUpdate(); }
    ~TGridUpdate() { m_grid.endUpdate(); }
    TGridUpdate(const TGridUpdate&) = delete;
    TGridUpdate& operator=(const TGridUpdate&) = delete;

private:
    TStringGridModel& m_grid;
};

// ---------------------------------------------------------------------------------------------
// Clearing and selecting

// Empties every non-fixed cell of every data row, leaves exactly one data row and clears its
// payload.
void clearGrid(TStringGridModel& grid);
void clearGridSelection(TStringGridModel& grid);
// A data row is selected from the first non-fixed column to the last and becomes current;
// false (nothing changed) for other rows.
bool selectGridRow(TStringGridModel& grid, int row);
// The payload of the current row when it is a data row, else 0.
int64_t getGridRowObject(const TStringGridModel& grid);
// The first row (title rows included) whose payload equals the object, else -1.
int findGridRowByObject(const TStringGridModel& grid, int64_t object);
// A click at (col, row) while the selection spans one row: mode 0 on row 0 sorts by the
// column with toggling, mode 1 on a data row makes it current.
void gridMouseAction(TStringGridModel& grid, int mode, int col, int row);

// ---------------------------------------------------------------------------------------------
// Sorting and copying

// The sort form of a cell text: digit runs padded to 7 digits; an empty text sorts last ("ÿ").
QString gridSortKey(const QString& text);
// Sorts the data rows by the column's sort keys, case ignored; descending exactly when
// toggling is allowed and the rows are in ascending order already. Rows with equal keys come
// out in the reverse of their previous order. Nothing for a column outside the grid.
void sortGridByColumn(TStringGridModel& grid, int col, bool allowToggle);
// The target becomes a copy of the source (counts, fixed counts, texts and values).
void copyGrid(const TStringGridModel& source, TStringGridModel& target);

// ---------------------------------------------------------------------------------------------
// Inserting and appending (new cells are empty)

// Rows at .. old last move down by count; with fromFixedCol only the columns from fixedCols()
// on are moved and emptied.
void insertGridRows(TStringGridModel& grid, int at, int count, bool fromFixedCol);
void insertGridColumns(TStringGridModel& grid, int at, int count, bool fromFixedRow);
void appendGridRows(TStringGridModel& grid, int count);
void appendGridColumns(TStringGridModel& grid, int count);
void appendGridColumn(TStringGridModel& grid);

// ---------------------------------------------------------------------------------------------
// Reshaping (the locking-plan import)

// Transposes the data part from the cell (col, row) on (nothing unless col >= fixedCols() and
// row >= fixedRows()): the start is moved onto the diagonal by inserting columns or rows, the
// data part made square, then texts are swapped across the diagonal (values stay).
void transposeGrid(TStringGridModel& grid, int col, int row);
// The most entries one range may give; a longer range stays one entry.
constexpr int64_t kMaxRangeEntries = 100000;
// "a-b" (blanks allowed around the parts) with whole numbers 0 <= a <= b adds a .. b; any
// other text is added as it is.
void expandRange(const QString& text, QStringList& list);
// Cells of the column that list several numbers ("ES " in front dropped, parts separated by
// commas, ranges expanded) become one row per number, the other cells copied.
void splitCellLists(TStringGridModel& grid, int col);

// ---------------------------------------------------------------------------------------------
// Grid and rows of texts (what the output's tables are made from)

using TGridRows = QList<QStringList>;
// One row per grid row from startRow, each with the texts from startCol, trimmed of
// characters up to the blank. With selectedOnly, data rows outside the selection are left out
// (title rows always copied); a selection within the title rows copies all.
TGridRows gridToRows(const TStringGridModel& grid, int startCol, int startRow, bool selectedOnly);
// Fills the grid from the rows at (startCol, startRow): columns appended as needed, a
// non-empty text prefixed by a blank with leadingBlank, the row's payload from rowObjects
// (when given); with trimColumns columns right of the last filled one are removed.
void rowsToGrid(const TGridRows& rows, TStringGridModel& grid, int startCol, int startRow, bool leadingBlank,
                bool trimColumns, const QList<int64_t>& rowObjects = {});

// ---------------------------------------------------------------------------------------------
// The grid in a Qt item view: texts as display role, values as kGridValueRole; fixed cells
// carry the button colour as background. The grid must outlive the adapter.

class TStringGridTableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kGridValueRole = Qt::UserRole + 1;
    explicit TStringGridTableModel(TStringGridModel& grid, QObject* parent = nullptr);
    ~TStringGridTableModel() override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    TStringGridModel& grid() const { return m_grid; }

private:
    TStringGridModel& m_grid;
};

// ---------------------------------------------------------------------------------------------
// Column widths and the mouse wheel of a grid view

// The width of each column for its widest text (title rows included) in pixels as measure
// gives it, cut at maximum (a column's scan stops there), plus the font's point size plus 4.
std::vector<int> autoSizeColumnWidths(const TStringGridModel& grid, const std::function<int(const QString&)>& measure,
                                      int fontPointSize, int maximum);
// What the last column gains to fill the client width: the width left after the columns and
// 2 pixels per column and the zoomed margin; 0 when nothing is left.
int fillLastColumnExtra(int clientWidth, const std::vector<int>& widths, int zoomedMargin);
// Sizes the view's columns to their texts in the view's font (only for a view with a parent
// and a grid model); with fillLast the last column takes the width left (margin zoomX(20)).
void autoSizeGridColumns(QTableView* view, bool fillLast, int maximum);

// Whether the control is a string grid view and the point (the mouse cursor's when none is
// given; global coordinates) lies over its title row (row 0).
bool isMouseOnGridTitle(const QWidget* control, std::optional<QPoint> globalPos = std::nullopt);

// The wheel does nothing while the grid's current row is a title row (it would scroll away
// from a list the user has not entered yet).
bool isGridWheelBlocked(const TStringGridModel& grid);
// Installs that guard on the view (a view without a grid model is never blocked).
void installGridWheelGuard(QTableView* view);

} // namespace clavora
