#pragma once
// A grid of texts on a card (the keys of a door, the whereabouts of a cylinder, the keys in a
// cabinet): the non-widget grid model (shell/ContactUnit.h) shown in a table view whose first
// row is the title row, rows selected whole, every second data row pale green.
#include <QString>

class QTableView;
class QWidget;

namespace clavora {

class TStringGridModel;

// The view over the grid (the grid outlives it); headers hidden, the wheel guarded.
QTableView* newCardGridView(TStringGridModel& grid, QWidget* parent, const QString& objectName);
// Columns sized to their texts (at most 300 pixels), the last one filling the width.
void sizeCardGridColumns(QTableView* view);
// The data row under the view's current index, or -1.
int currentCardGridRow(const QTableView* view);

} // namespace clavora
