// The grid model shown in a Qt item view.
#include "shell/ContactUnit.h"

#include <QBrush>
#include <QGuiApplication>
#include <QPalette>

namespace clavora {

// Adapts a string grid to Qt's table model interface without copying it: each read and write goes
// straight to the grid's cells. Changes made through the grid arrive by its change listener and
// reset the whole model, while setData reports just the cell it wrote. The grid has a single
// listener slot, so it serves one adapter at a time.
TStringGridTableModel::TStringGridTableModel(TStringGridModel& grid, QObject* parent)
    : QAbstractTableModel(parent), m_grid(grid) {
    // Every change of the grid (sorting, inserting, refilling) resets the view.
    m_grid.setChangeListener([this] {
        beginResetModel();
        endResetModel();
    });
}

// The listener captures this, so it must be removed before the adapter goes; the grid has to be
// alive here.
TStringGridTableModel::~TStringGridTableModel() {
    m_grid.setChangeListener(nullptr);
}

int TStringGridTableModel::rowCount(const QModelIndex& parent) const {
    // A flat table has no children, hence 0 under any valid parent.
    return parent.isValid() ? 0 : m_grid.rowCount();
}

int TStringGridTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_grid.colCount();
}

QVariant TStringGridTableModel::data(const QModelIndex& index, int role) const {
    const TGridCell* cell = index.isValid() ? m_grid.cellAt(index.column(), index.row()) : nullptr;
    if (!cell) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return cell->text;
    case kGridValueRole:
        return QVariant::fromValue<qint64>(cell->value);
    case Qt::BackgroundRole:
        if (index.row() < m_grid.fixedRows() || index.column() < m_grid.fixedCols())
            return QGuiApplication::palette().brush(QPalette::Button);
        return {};
    default:
        return {};
    }
}

bool TStringGridTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    TGridCell* cell = index.isValid() ? m_grid.cellAt(index.column(), index.row()) : nullptr;
    if (!cell) return false;
    if (role == Qt::EditRole || role == Qt::DisplayRole)
        cell->text = value.toString();
    else if (role == kGridValueRole)
        cell->value = value.toLongLong();
    else
        return false;
    // The cell was written directly, without the grid's listener, so views learn of it only
    // through this signal.
    emit dataChanged(index, index, {role});
    return true;
}

Qt::ItemFlags TStringGridTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Without the editable flag, views open no editor; setData is for calls from code.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace clavora
