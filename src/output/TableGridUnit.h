#pragma once
// The table grid: a QTableView that shows an in-memory table (TTable) through a model; the
// grid holds no texts of its own. Rows can be marked with Shift and Ctrl clicks, rows are
// striped, cells are bold, integers right-aligned, and a cell text "left TAB right" shows its
// second part at the cell's right edge. Column widths follow the texts; the user resizes a
// column by dragging its border in the title rows.
//
// The fixed (title) rows and columns stay in place while the data scrolls: three views over
// the same model and selection lie on the grid's viewport, one for the corner where fixed rows
// and columns meet, one for the fixed rows and one for the fixed columns. The grid keeps their
// place, sizes and scroll positions in step with its own.
//
// The marking rules live in TTableGridMarks and the widths in tableGridColumnWidths, without
// widgets; the view only passes clicks on and paints.
#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <QStyledItemDelegate>
#include <QTableView>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_set>
#include <vector>

namespace clavora {

class TTable;

// Colours of the grid (the toolkit's $C56A31 and $F0FFE8).
inline const QColor kGridMarkedBackground = QColor(49, 106, 197);
inline const QColor kGridEvenRowBackground = QColor(232, 255, 240);

// Which rows are marked. Row numbers count from 0, fixed rows included; data rows begin at
// firstDataRow. State 0: nothing marked; 1: the selection (top..bottom) counts as marked;
// 2: the mark list was just emptied by a Ctrl click. The list keeps the order of marking; a
// set beside it answers isRowMarked for every painted cell at once, however many are marked.
class TTableGridMarks {
public:
    int32_t markState = 0;
    // The marked rows in the order they were marked; none without a mark list.
    const std::optional<QList<int32_t>>& markedRows() const { return m_markedRows; }
    int32_t firstDataRow = 0;
    int32_t rowCount = 0;
    int32_t currentRow = -1;
    int32_t selectionTop = -1;
    int32_t selectionBottom = -1;

    // A plain click: state 0 becomes 1, 2 becomes 0.
    void click();
    void markRange(int32_t anchorRow, int32_t row);
    void toggleMark(int32_t row);
    bool isRowMarked(int32_t row) const;
    void markAllRows();
    // True when something changed.
    bool clearMarks();
    int32_t currentRowIfSelected() const;
    // The marked rows: the list, else the current row while selected, else none.
    std::optional<QList<int32_t>> getMarkedRows() const;
    // Marks dropped; a data row becomes the current and selected row.
    void selectRow(int32_t row);

private:
    void startList();
    void dropList();
    void append(int32_t row);
    std::optional<QList<int32_t>> m_markedRows;
    std::unordered_set<int32_t> m_marked;
};

// The width of each column: the widest display text of the cells not hidden in the grid (a
// bold one counts one eighth more), stopping at maxWidth, plus 12 pixels.
std::vector<int> tableGridColumnWidths(const TTable& table, const std::function<int(const QString&)>& measure,
                                       int maxWidth);
// What the last column gains to fill the grid: the width left after the columns, 2 pixels per
// column and the margin; 0 when nothing is left.
int tableGridFillExtra(int gridWidth, const std::vector<int>& widths, int margin);
// The column whose right border lies within 3 pixels of x, given the x of each column's right
// border (a later column wins where borders lie close); -1 when none does.
int tableGridBorderAt(const std::vector<int>& rightEdges, int x);

class TTableGridModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TTableGridModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
    void setTable(TTable* table);
    TTable* table() const { return m_table; }
    void setMarks(const TTableGridMarks* marks) { m_marks = marks; }
    // Called before an edit is stored: may change the text or refuse it (accept = false).
    std::function<void(int32_t col, int32_t row, QString& text, bool& accept)> onCellEdited;
    // The background of a body cell that is not marked, in place of the stripes; an invalid
    // colour keeps the stripe.
    std::function<QColor(int32_t col, int32_t row)> cellBackground;
    // Tells the view that the table changed.
    void reload();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool editable = false;

private:
    TTable* m_table = nullptr;
    const TTableGridMarks* m_marks = nullptr;
};

// Paints a cell: insets of 6 pixels left and 4 at the top, integers right-aligned with 6 on
// the right, and the part after a TAB at the right edge.
class TTableGridDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

class TTableGridFixedPart;

class TTableGrid : public QTableView {
    Q_OBJECT
public:
    explicit TTableGrid(QWidget* parent = nullptr);
    ~TTableGrid() override;

    TTable* table() const { return m_model->table(); }
    // Shows another table; with owns the grid frees it when replaced (freeOld) or at its end.
    void setTable(TTable* table, bool owns, bool freeOld);
    void clear(bool alsoTitle);
    void refresh(bool autoWidths);
    void autoColumnWidths(bool fill, int maxWidth);

    // Shift and Ctrl clicks mark ranges and single rows (off: a click selects one row).
    bool rangeSelect = false;
    TTableGridMarks& marks() { return m_marks; }
    const TTableGridMarks& marks() const { return m_marks; }
    void markAllRows();
    void clearMarks();
    bool isRowMarked(int32_t row) const { return m_marks.isRowMarked(row); }
    std::optional<QList<int32_t>> getMarkedRows() const { return m_marks.getMarkedRows(); }
    void deleteRows(const QList<int32_t>& rows);
    void markRange(int32_t anchorRow, int32_t row);
    void toggleMark(int32_t row);
    void selectRow(int32_t row);
    int32_t currentRowIfSelected() const { return m_marks.currentRowIfSelected(); }
    TTableGridModel* gridModel() const { return m_model; }

    // The cell shown at a point of the viewport, a fixed cell where the fixed parts lie.
    QModelIndex indexAt(const QPoint& point) const override;
    // Also keeps the cell out from under the fixed rows and columns.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    // The width of the fixed columns and the height of the fixed rows, within the viewport.
    QSize fixedSize() const;
    // The column whose right border lies under a point of the fixed rows (viewport
    // coordinates), else -1.
    int columnBorderAt(const QPoint& point) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;

private:
    friend class TTableGridFixedPart;
    void syncMarks();
    // A press on a cell: marks and selects as the modifiers say; nothing on a title row.
    void pressCell(const QModelIndex& index, Qt::KeyboardModifiers modifiers);
    // Places the fixed parts over the viewport and brings their sizes and scrolling in step.
    void syncFixedParts();
    bool beginColumnDrag(const QPoint& point);
    bool dragColumnTo(const QPoint& point);
    bool endColumnDrag();
    TTableGridModel* m_model;
    TTable* m_ownedTable = nullptr;
    TTableGridMarks m_marks;
    TTableGridFixedPart* m_fixedCorner = nullptr;
    TTableGridFixedPart* m_fixedTop = nullptr;
    TTableGridFixedPart* m_fixedLeft = nullptr;
    int m_dragColumn = -1;
    int m_dragStartX = 0;
    int m_dragStartWidth = 0;
};

} // namespace clavora
