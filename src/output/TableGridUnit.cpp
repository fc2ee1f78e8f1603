#include "output/TableGridUnit.h"

#include "foundation/IntegerListUnit.h"
#include "output/TableUnit.h"
#include "shell/ZoomUnit.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace clavora {

// ---------------------------------------------------------------------------------------------
// Marks

void TTableGridMarks::click() {
    if (markState == 0)
        markState = 1;
    else if (markState == 2)
        markState = 0;
}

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

void TTableGridMarks::markRange(int32_t anchorRow, int32_t row) {
    startList();
    anchorRow = std::max(anchorRow, firstDataRow);
    row = std::max(row, firstDataRow);
    for (int32_t r = std::min(anchorRow, row); r <= std::max(anchorRow, row); ++r) append(r);
}

void TTableGridMarks::toggleMark(int32_t row) {
    if (!m_markedRows) startList();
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

bool TTableGridMarks::clearMarks() {
    if (markState == 0 && (!m_markedRows || m_markedRows->isEmpty())) return false;
    markState = 0;
    dropList();
    return true;
}

int32_t TTableGridMarks::currentRowIfSelected() const {
    return markState == 1 ? currentRow : -1;
}

std::optional<QList<int32_t>> TTableGridMarks::getMarkedRows() const {
    if (m_markedRows && !m_markedRows->isEmpty()) return m_markedRows;
    const int32_t row = currentRowIfSelected();
    if (row >= 0) return QList<int32_t>{row};
    return std::nullopt;
}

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
    const int32_t cols = std::max(table.maxCellCount(), 1);
    std::vector<int> widths(static_cast<size_t>(cols), 0);
    for (int32_t c = 0; c < cols; ++c) {
        int w = 0;
        for (int32_t r = 0; r < table.Count() && w < maxWidth; ++r) {
            const TTableCell* cell = table.getCellAt(c, r);
            if (!cell || cell->hideInGrid) continue;
            int tw = measure(QString::fromUtf8(cell->getText()));
            if (cell->bold) tw += tw / 8;
            w = std::min(std::max(w, tw), maxWidth);
        }
        widths[static_cast<size_t>(c)] = w + 12;
    }
    return widths;
}

int tableGridFillExtra(int gridWidth, const std::vector<int>& widths, int margin) {
    int rest = gridWidth - margin - 2 * static_cast<int>(widths.size());
    for (int w : widths) rest -= w;
    return rest > 0 ? rest : 0;
}

// ---------------------------------------------------------------------------------------------
// Model

void TTableGridModel::setTable(TTable* table) {
    beginResetModel();
    m_table = table;
    endResetModel();
}

void TTableGridModel::reload() {
    beginResetModel();
    endResetModel();
}

int TTableGridModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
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
        if (fixed) return QApplication::palette().button();
        if (m_marks && m_marks->isRowMarked(row)) return kGridMarkedBackground;
        if (cellBackground)
            if (const QColor c = cellBackground(col, row); c.isValid()) return c;
        return row % 2 == 0 ? kGridEvenRowBackground : QColor(Qt::white);
    case Qt::ForegroundRole:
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
    if (onCellEdited) onCellEdited(index.column(), index.row(), text, accept);
    if (!accept) return false;
    m_table->setTextAt(index.column(), index.row(), text.toUtf8());
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags TTableGridModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (editable && m_table && index.column() >= m_table->fixedCols && index.row() >= m_table->fixedRows)
        f |= Qt::ItemIsEditable;
    return f;
}

// ---------------------------------------------------------------------------------------------
// Painting

void TTableGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    painter->save();
    const QVariant bg = index.data(Qt::BackgroundRole);
    if (bg.canConvert<QBrush>()) painter->fillRect(option.rect, bg.value<QBrush>());
    const QVariant fg = index.data(Qt::ForegroundRole);
    painter->setPen(fg.canConvert<QColor>() && fg.value<QColor>().isValid()
                        ? fg.value<QColor>()
                        : option.palette.color(QPalette::Text));
    QFont font = option.font;
    const QVariant fontData = index.data(Qt::FontRole);
    if (fontData.canConvert<QFont>()) font.setBold(fontData.value<QFont>().bold());
    painter->setFont(font);
    const QString text = index.data(Qt::DisplayRole).toString();
    const bool right = index.data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight;
    QRect r = option.rect.adjusted(6, 4, right ? -6 : 0, 0);
    const int flags = Qt::TextSingleLine | Qt::AlignTop | (right ? Qt::AlignRight : Qt::AlignLeft);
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
// View

TTableGrid::TTableGrid(QWidget* parent) : QTableView(parent), m_model(new TTableGridModel(this)) {
    m_ownedTable = new TTable();
    m_model->setTable(m_ownedTable);
    m_model->setMarks(&m_marks);
    setModel(m_model);
    setItemDelegate(new TTableGridDelegate(this));
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8 + 4);
    setShowGrid(true);
    syncMarks();
}

TTableGrid::~TTableGrid() {
    m_model->setTable(nullptr);
    delete m_ownedTable;
}

void TTableGrid::syncMarks() {
    TTable* t = m_model->table();
    m_marks.firstDataRow = t ? t->fixedRows : 0;
    m_marks.rowCount = m_model->rowCount();
}

void TTableGrid::setTable(TTable* table, bool owns, bool freeOld) {
    TTable* old = m_model->table();
    if (table == old) {
        m_ownedTable = owns ? table : nullptr;
        return;
    }
    m_marks.clearMarks();
    m_marks.currentRow = m_marks.selectionTop = m_marks.selectionBottom = -1;
    m_model->setTable(table);
    if (old && old == m_ownedTable && freeOld) delete old;
    m_ownedTable = owns ? table : nullptr;
    refresh(false);
}

void TTableGrid::clear(bool alsoTitle) {
    m_marks.clearMarks();
    if (TTable* t = m_model->table()) t->clear(alsoTitle);
    refresh(false);
}

void TTableGrid::refresh(bool autoWidths) {
    m_model->reload();
    syncMarks();
    if (autoWidths) autoColumnWidths(true, 300);
    viewport()->update();
}

void TTableGrid::autoColumnWidths(bool fill, int maxWidth) {
    TTable* t = m_model->table();
    if (!t || !parentWidget()) return;
    const QFontMetrics fm(font());
    std::vector<int> widths = tableGridColumnWidths(
        *t, [&fm](const QString& s) { return fm.horizontalAdvance(s); }, zoomX(maxWidth));
    if (fill && !widths.empty()) widths.back() += tableGridFillExtra(viewport()->width(), widths, zoomX(20));
    for (size_t c = 0; c < widths.size(); ++c) setColumnWidth(static_cast<int>(c), widths[c]);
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

void TTableGrid::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    syncMarks();
    if (index.isValid() && index.row() >= m_marks.firstDataRow) {
        if (rangeSelect && (event->modifiers() & Qt::ShiftModifier)) {
            markRange(m_marks.currentRow, index.row());
        } else if (rangeSelect && (event->modifiers() & Qt::ControlModifier)) {
            toggleMark(index.row());
        } else {
            selectRow(index.row());
        }
        m_marks.click();
        viewport()->update();
    }
    QTableView::mousePressEvent(event);
}

} // namespace clavora
