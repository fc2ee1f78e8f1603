/*
 * Shows an in-memory table in a Qt table view with row marking, automatic column widths and title
 * rows and columns that stay in place. The model reads the table directly and asks the marks for
 * row colours, and the delegate paints what the model answers. Three extra views over the grid's
 * viewport share its model and selection model; they send presses, drags and wheel turns to the
 * grid, which in turn gives them their sizes and scroll offsets. Since the table can change
 * without the model noticing, a change made outside setData has to be followed by refresh, which
 * resets the model, updates the limits of the marks and lays out the fixed views again.
 */
#include "output/TableGridUnit.h"

#include "foundation/IntegerListUnit.h"
#include "output/TableUnit.h"
#include "shell/ZoomUnit.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <climits>
#include <cstdlib>

namespace clavora {

// ---------------------------------------------------------------------------------------------
// Marks

void TTableGridMarks::click() {
    // Runs after the press has been handled. State 2 is left by toggleMark when the last mark went
    // away; it turns into 0 here, so that the same press does not select the row again.
    if (markState == 0)
        markState = 1;
    else if (markState == 2)
        markState = 0;
}

// The list keeps the order of marking and the set answers lookups. Both are filled and emptied
// together, and append needs the list to exist, so a start always comes first.
void TTableGridMarks::startList() {
    m_markedRows = QList<int32_t>();
    m_marked.clear();
}

void TTableGridMarks::dropList() {
    m_markedRows.reset();
    m_marked.clear();
}

void TTableGridMarks::append(int32_t row) {
    m_markedRows->append(row);
    m_marked.insert(row);
}

// Replaces the marks by all rows between the two, in ascending order whichever is larger. Title
// rows are cut off: with firstDataRow 1, anchor -1 and row 4 give rows 1 to 4. The current row is
// not moved, so a following range can start from the same anchor.
void TTableGridMarks::markRange(int32_t anchorRow, int32_t row) {
    startList();
    anchorRow = std::max(anchorRow, firstDataRow);
    row = std::max(row, firstDataRow);
    for (int32_t r = std::min(anchorRow, row); r <= std::max(anchorRow, row); ++r) append(r);
}

void TTableGridMarks::toggleMark(int32_t row) {
    if (!m_markedRows) startList();
    // The first toggle takes the plain selection into the list. With row 3 selected, toggling row
    // 5 marks 3 and 5, while toggling row 3 itself adds and removes it, which leaves the list
    // empty.
    if (m_markedRows->isEmpty() && selectionTop >= 0)
        for (int32_t r = selectionTop; r <= selectionBottom; ++r) append(r);
    if (m_marked.erase(row) > 0)
        m_markedRows->removeOne(row);
    else
        append(row);
    if (m_markedRows->isEmpty()) {
        dropList();
        markState = 2;
    }
}

// Once a list exists it alone decides; the plain selection counts only without a list and while
// markState is 1.
bool TTableGridMarks::isRowMarked(int32_t row) const {
    if (m_markedRows) return m_marked.contains(row);
    return markState == 1 && selectionTop >= 0 && row >= selectionTop && row <= selectionBottom;
}

void TTableGridMarks::markAllRows() {
    startList();
    m_markedRows->reserve(std::max(rowCount - firstDataRow, 0));
    m_marked.reserve(static_cast<size_t>(std::max(rowCount - firstDataRow, 0)));
    for (int32_t r = firstDataRow; r < rowCount; ++r) append(r);
    markState = 1;
}

// Answers whether there was anything to clear, so that the caller can save a repaint. The current
// row and the selection bounds stay as they are.
bool TTableGridMarks::clearMarks() {
    if (markState == 0 && (!m_markedRows || m_markedRows->isEmpty())) return false;
    markState = 0;
    dropList();
    return true;
}

int32_t TTableGridMarks::currentRowIfSelected() const {
    return markState == 1 ? currentRow : -1;
}

// The explicit marks come first, in the order they were made, not sorted by row. Without them the
// current row stands in if it is selected; otherwise there is no value rather than an empty list.
std::optional<QList<int32_t>> TTableGridMarks::getMarkedRows() const {
    if (m_markedRows && !m_markedRows->isEmpty()) return m_markedRows;
    const int32_t row = currentRowIfSelected();
    if (row >= 0) return QList<int32_t>{row};
    return std::nullopt;
}

// Drops the marks even when the row is out of range; the current row then keeps its old value. As
// markState is 0 afterwards, the row shows as marked only once click() has made it 1.
void TTableGridMarks::selectRow(int32_t row) {
    markState = 0;
    dropList();
    if (row >= firstDataRow && row < rowCount) {
        currentRow = row;
        selectionTop = row;
        selectionBottom = row;
    }
}

// ---------------------------------------------------------------------------------------------
// Widths

std::vector<int> tableGridColumnWidths(const TTable& table, const std::function<int(const QString&)>& measure,
                                       int maxWidth) {
    // At least one column, to match the model, which shows one cell even for an empty table.
    const int32_t cols = std::max(table.maxCellCount(), 1);
    std::vector<int> widths(static_cast<size_t>(cols), 0);
    for (int32_t c = 0; c < cols; ++c) {
        int w = 0;
        // Measuring stops as soon as a text reaches maxWidth, since no later row could change the
        // result.
        for (int32_t r = 0; r < table.Count() && w < maxWidth; ++r) {
            const TTableCell* cell = table.getCellAt(c, r);
            if (!cell || cell->hideInGrid) continue;
            int tw = measure(QString::fromUtf8(cell->getText()));
            // The measure function knows only the normal font, so bold text gets an eighth more:
            // 80 becomes 90.
            if (cell->bold) tw += tw / 8;
            w = std::min(std::max(w, tw), maxWidth);
        }
        // The padding comes on top of the limit: with maxWidth 60 a long text gives a column of
        // 72.
        widths[static_cast<size_t>(c)] = w + 12;
    }
    return widths;
}

// What is left of the grid's width after the margin, 2 pixels per column and the columns
// themselves. Width 400, margin 20 and columns of 100 and 150 leave 400 - 20 - 4 - 250 = 126; a
// negative rest counts as 0.
int tableGridFillExtra(int gridWidth, const std::vector<int>& widths, int margin) {
    int rest = gridWidth - margin - 2 * static_cast<int>(widths.size());
    for (int w : widths) rest -= w;
    return rest > 0 ? rest : 0;
}

// The last border within 3 pixels wins. With edges at 50 and 54, x = 52 is near both and gives the
// right column, so a column dragged very narrow can still be widened. The wide type keeps the
// difference from overflowing.
int tableGridBorderAt(const std::vector<int>& rightEdges, int x) {
    int found = -1;
    for (size_t c = 0; c < rightEdges.size(); ++c)
        if (std::abs(static_cast<long long>(x) - rightEdges[c]) <= 3) found = static_cast<int>(c);
    return found;
}

// ---------------------------------------------------------------------------------------------
// Model

void TTableGridModel::setTable(TTable* table) {
    beginResetModel();
    m_table = table;
    endResetModel();
}

// An empty reset makes the attached views ask again for row and column counts, which may have
// changed in the table itself.
void TTableGridModel::reload() {
    beginResetModel();
    endResetModel();
}

int TTableGridModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    // Never less than one row, also without a table; data() answers such a cell with empty values
    // when the table has none there.
    return std::max(m_table ? m_table->Count() : 0, 1);
}

int TTableGridModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return std::max(m_table ? m_table->maxCellCount() : 0, 1);
}

QVariant TTableGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !m_table) return {};
    const int32_t col = index.column();
    const int32_t row = index.row();
    // A cell is fixed when it lies in a title column or a title row; being in one of them is
    // enough.
    const bool fixed = col < m_table->fixedCols || row < m_table->fixedRows;
    const TTableCell* cell = m_table->getCellAt(col, row);
    switch (role) {
    case Qt::DisplayRole:
        return cell && !cell->hideInGrid ? QString::fromUtf8(cell->getText()) : QString();
    case Qt::EditRole:
        // The edit text is the cell's text, also of a cell the grid does not show.
        return cell ? QString::fromUtf8(cell->getText()) : QString();
    case Qt::FontRole: {
        if (!cell || !cell->bold) return {};
        QFont f;
        f.setBold(true);
        return f;
    }
    case Qt::TextAlignmentRole:
        // Integers go right; dates and texts left, whatever the cell or column says.
        if (cell && (cell->kind == ckInt32 || cell->kind == ckInt64))
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignTop);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignTop);
    case Qt::BackgroundRole:
        // The order is the priority: title colour, mark, the colour from the callback, then the
        // stripes. An invalid colour from the callback means it has no wish for this cell.
        if (fixed) return QApplication::palette().button();
        if (m_marks && m_marks->isRowMarked(row)) return kGridMarkedBackground;
        if (cellBackground)
            if (const QColor c = cellBackground(col, row); c.isValid()) return c;
        return row % 2 == 0 ? kGridEvenRowBackground : QColor(Qt::white);
    case Qt::ForegroundRole:
        // No colour of its own: the delegate then takes the text colour of the palette.
        if (fixed) return {};
        return m_marks && m_marks->isRowMarked(row) ? QColor(Qt::white) : QColor(Qt::black);
    default:
        return {};
    }
}

bool TTableGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || !m_table || role != Qt::EditRole) return false;
    QString text = value.toString();
    bool accept = true;
    // The callback is asked before the table is touched. If accept comes back false, nothing is
    // stored and no change is announced.
    if (onCellEdited) onCellEdited(index.column(), index.row(), text, accept);
    if (!accept) return false;
    m_table->setTextAt(index.column(), index.row(), text.toUtf8());
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags TTableGridModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Title cells stay read-only even when the grid is editable.
    if (editable && m_table && index.column() >= m_table->fixedCols && index.row() >= m_table->fixedRows)
        f |= Qt::ItemIsEditable;
    return f;
}

// ---------------------------------------------------------------------------------------------
// Painting

void TTableGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    // The view uses the same painter for the following cells, so pen and font must be put back at
    // the end.
    painter->save();
    const QVariant bg = index.data(Qt::BackgroundRole);
    if (bg.canConvert<QBrush>()) painter->fillRect(option.rect, bg.value<QBrush>());
    const QVariant fg = index.data(Qt::ForegroundRole);
    painter->setPen(fg.canConvert<QColor>() && fg.value<QColor>().isValid()
                        ? fg.value<QColor>()
                        : option.palette.color(QPalette::Text));
    QFont font = option.font;
    const QVariant fontData = index.data(Qt::FontRole);
    // Only the boldness is taken over. The model's font is a default one, and using it whole would
    // lose the font set on the view.
    if (fontData.canConvert<QFont>()) font.setBold(fontData.value<QFont>().bold());
    painter->setFont(font);
    const QString text = index.data(Qt::DisplayRole).toString();
    const bool right = index.data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight;
    QRect r = option.rect.adjusted(6, 4, right ? -6 : 0, 0);
    const int flags = Qt::TextSingleLine | Qt::AlignTop | (right ? Qt::AlignRight : Qt::AlignLeft);
    // A tab splits the text in two: the first part on the left, the second at the right edge of
    // the same cell. With the text starting at 106 and a first part 40 wide, the second may use
    // the room from 106 + 40 + 8 = 154 on.
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    if (tab < 0) {
        painter->drawText(r, flags, text);
    } else {
        const QString first = text.left(tab);
        const QString second = text.mid(tab + 1);
        painter->drawText(r, flags, first);
        if (!second.isEmpty()) {
            r.setLeft(r.left() + QFontMetrics(font).horizontalAdvance(first) + 8);
            r.setRight(r.right() - 2);
            painter->drawText(r, Qt::TextSingleLine | Qt::AlignTop | Qt::AlignRight, second);
        }
    }
    painter->restore();
}

// ---------------------------------------------------------------------------------------------
// Fixed parts

// One of the three views that keep the fixed rows and columns in place. It lies on the grid's
// viewport with its own viewport at the same origin, so points mean the same in both; it never
// scrolls by itself but follows the grid. Presses mark rows as on the grid; in the title rows
// a press on a column border drags it.
class TTableGridFixedPart final : public QTableView {
public:
    TTableGridFixedPart(TTableGrid* grid, const char* name) : QTableView(grid), m_grid(grid) {
        setObjectName(QLatin1String(name));
        setFrameShape(QFrame::NoFrame);
        horizontalHeader()->hide();
        verticalHeader()->hide();
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setSelectionMode(QAbstractItemView::NoSelection);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setFocusPolicy(Qt::NoFocus);
        setAutoScroll(false);
        setItemDelegate(new TTableGridDelegate(this));
        // The model has to be set first, because a selection model is accepted only if it belongs
        // to the view's model. Sharing both makes an index from this view valid in the grid.
        setModel(grid->model());
        setSelectionModel(grid->selectionModel());
        viewport()->setMouseTracking(true);
        // Passed on as the grid's own signals, so that listeners need to connect to the grid
        // alone.
        for (auto signal : {&QAbstractItemView::pressed, &QAbstractItemView::clicked,
                            &QAbstractItemView::doubleClicked, &QAbstractItemView::activated})
            connect(this, signal, grid, signal);
        hide();
    }

    // Takes the grid's column widths and row height and scrolls to the grid's offsets.
    void follow(int fixedRows, int x, int y) {
        verticalHeader()->setDefaultSectionSize(m_grid->verticalHeader()->defaultSectionSize());
        // Only the title rows take over their single heights; the other rows rely on the default
        // size. Comparing first avoids a new layout when nothing changed.
        for (int r = 0; r < fixedRows; ++r)
            if (rowHeight(r) != m_grid->rowHeight(r)) setRowHeight(r, m_grid->rowHeight(r));
        const int columns = model() ? model()->columnCount() : 0;
        for (int c = 0; c < columns; ++c)
            if (columnWidth(c) != m_grid->columnWidth(c)) setColumnWidth(c, m_grid->columnWidth(c));
        // Has to come before the two calls below: a scroll bar cuts a value to its range, and the
        // old range may be too short.
        updateGeometries(); // the scroll ranges of the new sizes
        horizontalScrollBar()->setValue(x);
        verticalScrollBar()->setValue(y);
    }

    void scrollTo(const QModelIndex&, ScrollHint) override {} // the grid scrolls the fixed parts

protected:
    void mousePressEvent(QMouseEvent* event) override {
        const QPoint p = event->position().toPoint();
        if (m_grid->focusPolicy() & Qt::ClickFocus) m_grid->setFocus(Qt::MouseFocusReason);
        // A press on a column border belongs to the drag alone; it neither marks a row nor reaches
        // the base class.
        if (event->button() == Qt::LeftButton && m_grid->beginColumnDrag(p)) return;
        // Comes before the base class, which emits pressed, so that listeners already find the new
        // marks.
        m_grid->pressCell(indexAt(p), event->modifiers());
        QTableView::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        const QPoint p = event->position().toPoint();
        if (m_grid->dragColumnTo(p)) return;
        // The split cursor is offered only while no button is down; mouse tracking on the viewport
        // delivers these moves.
        if (event->buttons() == Qt::NoButton && m_grid->columnBorderAt(p) >= 0)
            viewport()->setCursor(Qt::SplitHCursor);
        else
            viewport()->unsetCursor();
        QTableView::mouseMoveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The release that ends a drag is kept from the base class, so it does not count as a
        // click on a cell.
        if (m_grid->endColumnDrag()) return;
        QTableView::mouseReleaseEvent(event);
    }
    void wheelEvent(QWheelEvent* event) override { m_grid->wheelEvent(event); }
    void contextMenuEvent(QContextMenuEvent* event) override {
        if (m_grid->contextMenuPolicy() == Qt::CustomContextMenu)
            emit m_grid->customContextMenuRequested(event->pos());
        else
            event->ignore();
    }

private:
    TTableGrid* m_grid;
};

// ---------------------------------------------------------------------------------------------
// View

TTableGrid::TTableGrid(QWidget* parent) : QTableView(parent), m_model(new TTableGridModel(this)) {
    // The grid starts with an empty table of its own, which is deleted when setTable replaces it
    // with freeOld set.
    m_ownedTable = new TTable();
    m_model->setTable(m_ownedTable);
    m_model->setMarks(&m_marks);
    setModel(m_model);
    setItemDelegate(new TTableGridDelegate(this));
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // The text height plus 12 pixels; the delegate begins the text 4 below the top. A font height
    // of 16 gives rows of 28.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8 + 4);
    setShowGrid(true);
    // By pixel, so that the data slides under the fixed parts and every row can be reached.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Made after setModel, since their constructor takes over the grid's model and selection
    // model.
    m_fixedTop = new TTableGridFixedPart(this, "FixedRows");
    m_fixedLeft = new TTableGridFixedPart(this, "FixedColumns");
    m_fixedCorner = new TTableGridFixedPart(this, "FixedCorner");
    syncMarks();
    syncFixedParts();
}

TTableGrid::~TTableGrid() {
    // The corner goes first: once its pointer is null, syncFixedParts returns at once, so a layout
    // call during the teardown does not reach a deleted view.
    for (TTableGridFixedPart** part : {&m_fixedCorner, &m_fixedTop, &m_fixedLeft}) {
        delete *part;
        *part = nullptr;
    }
    // The model lets go of the table before it is deleted, so it never holds a dead pointer.
    m_model->setTable(nullptr);
    delete m_ownedTable;
}

// The marks hold copies of these limits, so they have to be renewed after a change of the table
// and before they are used to check a row.
void TTableGrid::syncMarks() {
    TTable* t = m_model->table();
    m_marks.firstDataRow = t ? t->fixedRows : 0;
    m_marks.rowCount = m_model->rowCount();
}

void TTableGrid::setTable(TTable* table, bool owns, bool freeOld) {
    TTable* old = m_model->table();
    // The same table again changes only who owns it; nothing is deleted and the marks stay.
    if (table == old) {
        m_ownedTable = owns ? table : nullptr;
        return;
    }
    m_marks.clearMarks();
    // Row numbers of the old table mean nothing in the new one.
    m_marks.currentRow = m_marks.selectionTop = m_marks.selectionBottom = -1;
    m_model->setTable(table);
    // Deleted only after the model has moved on, and only if the grid owned it. With freeOld false
    // an owned table passes to the caller.
    if (old && old == m_ownedTable && freeOld) delete old;
    m_ownedTable = owns ? table : nullptr;
    refresh(false);
}

void TTableGrid::clear(bool alsoTitle) {
    m_marks.clearMarks();
    if (TTable* t = m_model->table()) t->clear(alsoTitle);
    refresh(false);
}

// The order matters: the reset comes first, then the marks read the new row count, and the fixed
// parts are laid out last because they copy the final column widths.
void TTableGrid::refresh(bool autoWidths) {
    m_model->reload();
    syncMarks();
    if (autoWidths) autoColumnWidths(true, 300);
    syncFixedParts();
    viewport()->update();
}

void TTableGrid::autoColumnWidths(bool fill, int maxWidth) {
    TTable* t = m_model->table();
    if (!t || !parentWidget()) return;
    const QFontMetrics fm(font());
    std::vector<int> widths = tableGridColumnWidths(
        *t, [&fm](const QString& s) { return fm.horizontalAdvance(s); }, zoomX(maxWidth));
    // The last column takes the whole rest of the viewport's width, so the others keep their
    // measured size.
    if (fill && !widths.empty()) widths.back() += tableGridFillExtra(viewport()->width(), widths, zoomX(20));
    for (size_t c = 0; c < widths.size(); ++c) setColumnWidth(static_cast<int>(c), widths[c]);
    syncFixedParts();
}

void TTableGrid::markAllRows() {
    syncMarks();
    m_marks.markAllRows();
    viewport()->update();
}

void TTableGrid::clearMarks() {
    if (m_marks.clearMarks()) viewport()->update();
}

void TTableGrid::deleteRows(const QList<int32_t>& rows) {
    TTable* t = m_model->table();
    if (rows.isEmpty() || !t) return;
    // The marks go first, because the rows behind a deleted one get new numbers.
    m_marks.clearMarks();
    TIntegerList list;
    for (int32_t r : rows) list.add(r);
    t->deleteRows(list);
    refresh(false);
}

void TTableGrid::markRange(int32_t anchorRow, int32_t row) {
    m_marks.markRange(anchorRow, row);
    viewport()->update();
}

void TTableGrid::toggleMark(int32_t row) {
    m_marks.toggleMark(row);
    viewport()->update();
}

void TTableGrid::selectRow(int32_t row) {
    syncMarks();
    m_marks.selectRow(row);
    if (row == m_marks.currentRow) setCurrentIndex(m_model->index(row, std::max(currentIndex().column(), 0)));
    viewport()->update();
}

// Shared by the grid and its fixed parts. A press in the title rows changes no marks, whereas one
// in a title column beside the data marks that row. Shift goes before Ctrl, and without
// rangeSelect both act as a plain press.
void TTableGrid::pressCell(const QModelIndex& index, Qt::KeyboardModifiers modifiers) {
    syncMarks();
    if (!index.isValid() || index.row() < m_marks.firstDataRow) return;
    if (rangeSelect && (modifiers & Qt::ShiftModifier)) {
        markRange(m_marks.currentRow, index.row());
    } else if (rangeSelect && (modifiers & Qt::ControlModifier)) {
        toggleMark(index.row());
    } else {
        selectRow(index.row());
    }
    // Completes the press: after selectRow the state goes from 0 to 1 and the row shows as marked.
    m_marks.click();
    viewport()->update();
}

void TTableGrid::mousePressEvent(QMouseEvent* event) {
    pressCell(indexAt(event->position().toPoint()), event->modifiers());
    QTableView::mousePressEvent(event);
}

QSize TTableGrid::fixedSize() const {
    const TTable* t = table();
    if (!t) return {0, 0};
    // A table may declare more title rows or columns than it has, so both counts are limited to
    // what the model shows.
    const int rows = std::min<int>(t->fixedRows, m_model->rowCount());
    const int cols = std::min<int>(t->fixedCols, m_model->columnCount());
    int w = 0;
    int h = 0;
    for (int c = 0; c < cols; ++c) w += columnWidth(c);
    for (int r = 0; r < rows; ++r) h += rowHeight(r);
    return {w, h};
}

void TTableGrid::syncFixedParts() {
    if (!m_fixedCorner) return; // still being made
    const QSize fixed = fixedSize();
    const QRect area = viewport()->geometry();
    const int w = std::min(fixed.width(), area.width());
    const int h = std::min(fixed.height(), area.height());
    const int fixedRows = table() ? std::min<int>(table()->fixedRows, m_model->rowCount()) : 0;
    auto place = [&](TTableGridFixedPart* part, int width, int height, int x, int y) {
        if (width <= 0 || height <= 0) {
            part->hide();
            return;
        }
        // The parts are children of the grid, not of its viewport, hence the viewport's own
        // position is added here.
        part->setGeometry(area.x(), area.y(), width, height);
        part->follow(fixedRows, x, y);
        part->show();
        part->raise();
    };
    // The top part follows sideways only, the left part up and down only, and the corner not at
    // all. It is placed and raised last, because it covers the place where the other two overlap.
    place(m_fixedTop, area.width(), h, horizontalScrollBar()->value(), 0);
    place(m_fixedLeft, w, area.height(), 0, verticalScrollBar()->value());
    place(m_fixedCorner, w, h, 0, 0);
}

void TTableGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    syncFixedParts();
}

void TTableGrid::updateGeometries() {
    QTableView::updateGeometries();
    syncFixedParts();
}

void TTableGrid::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    // Scrolling can happen before the parts exist. Asking isHidden instead of isVisible keeps them
    // in step also while the whole grid is not yet on screen.
    if (!m_fixedTop || !m_fixedLeft) return;
    if (!m_fixedTop->isHidden()) m_fixedTop->horizontalScrollBar()->setValue(horizontalScrollBar()->value());
    if (!m_fixedLeft->isHidden()) m_fixedLeft->verticalScrollBar()->setValue(verticalScrollBar()->value());
}

QModelIndex TTableGrid::indexAt(const QPoint& point) const {
    // The corner is asked first because it lies over the other two. Without this step a point on a
    // title row would give the data cell that has slid beneath it.
    for (const TTableGridFixedPart* part : {m_fixedCorner, m_fixedTop, m_fixedLeft})
        if (part && !part->isHidden() && QRect(QPoint(0, 0), part->size()).contains(point))
            return part->indexAt(point);
    return QTableView::indexAt(point);
}

void TTableGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
    const int x = horizontalScrollBar()->value();
    const int y = verticalScrollBar()->value();
    QTableView::scrollTo(index, hint);
    const TTable* t = table();
    if (!index.isValid() || !t) return;
    // A fixed cell is always in view: its direction does not scroll. A data cell that came to
    // lie under the fixed parts moves out from under them.
    const QSize fixed = fixedSize();
    if (index.row() < t->fixedRows) {
        verticalScrollBar()->setValue(y);
    } else if (const int top = rowViewportPosition(index.row()); top < fixed.height()) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() - (fixed.height() - top));
    }
    if (index.column() < t->fixedCols) {
        horizontalScrollBar()->setValue(x);
    } else if (const int left = columnViewportPosition(index.column()); left < fixed.width()) {
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - (fixed.width() - left));
    }
}

// Finds the column whose right border is near the point, or -1; only the height of the title rows
// counts.
int TTableGrid::columnBorderAt(const QPoint& point) const {
    const TTable* t = table();
    const QSize fixed = fixedSize();
    if (!t || point.y() < 0 || point.y() >= fixed.height()) return -1;
    const int cols = m_model->columnCount();
    const int fixedCols = std::min<int>(t->fixedCols, cols);
    // Columns skipped below keep this far-off edge, which no point in the view comes near.
    std::vector<int> edges(static_cast<size_t>(cols), INT_MIN / 2);
    int x = 0;
    for (int c = 0; c < cols; ++c) {
        if (isColumnHidden(c)) continue;
        if (c < fixedCols) {
            // Title columns do not scroll, so their edges are summed from the left instead of
            // being taken from the scrolled position.
            x += columnWidth(c);
            edges[static_cast<size_t>(c)] = x - 1;
        } else if (const int e = columnViewportPosition(c) + columnWidth(c) - 1; e >= fixed.width()) {
            edges[static_cast<size_t>(c)] = e; // not hidden under the fixed columns
        }
    }
    return tableGridBorderAt(edges, point.x());
}

bool TTableGrid::beginColumnDrag(const QPoint& point) {
    const int column = columnBorderAt(point);
    if (column < 0) return false;
    m_dragColumn = column;
    m_dragStartX = point.x();
    m_dragStartWidth = columnWidth(column);
    return true;
}

bool TTableGrid::dragColumnTo(const QPoint& point) {
    if (m_dragColumn < 0) return false;
    // Reckoned from the start of the drag, not from the last move, so nothing adds up. A width of
    // 100 grabbed at 200 becomes 50 at 150; at 90 it would be -10 and stays at 4, wide enough to
    // grab again.
    setColumnWidth(m_dragColumn, std::max(m_dragStartWidth + point.x() - m_dragStartX, 4));
    syncFixedParts();
    return true;
}

// Answers whether a drag was going on, which tells the fixed part to keep the release to itself.
bool TTableGrid::endColumnDrag() {
    if (m_dragColumn < 0) return false;
    m_dragColumn = -1;
    return true;
}

} // namespace clavora
