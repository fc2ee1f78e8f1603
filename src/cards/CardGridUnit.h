#pragma once
// A grid of texts on a card (the keys of a door, the whereabouts of a cylinder, the keys in a
// cabinet): the non-widget grid model (shell/ContactUnit.h) shown in a table view whose first
// row is the title row, rows selected whole, every second data row pale green.
#include <QList>
#include <QPair>
#include <QString>
#include <cstdint>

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
// The height that shows a table's title and three rows whole: its title row (the header shown,
// else the grid's own first row), three rows of its present height, the sideways scroll bar
// where the columns are wider than the view, and the frame.
int tableLeastHeight(const QTableView* view);

// How a card grid paints its data rows (title rows keep the view's own drawing): odd rows
// white, even rows pale green ($F0FFE8), the selected row in its colour with white text; one
// line, vertically centred, ampersands as they are. A text holding a TAB is drawn in two
// parts: the part before it left-aligned, the part after it right-aligned in the rest of the
// cell, which begins 8 pixels after the first part and ends 8 pixels before the cell's edge.
// Right columns are drawn right-aligned 8 pixels from the edge; other texts start 2 pixels in.
struct TCardGridPainting {
    uint32_t selectedBgr = 0x6B2408;
    QList<int> rightColumns;
    // Only a row whose first cell holds text shows the selection (an empty row stays plain).
    bool selectOnlyRowsWithText = false;
};
void setCardGridPainting(QTableView* view, const TCardGridPainting& painting);
// The two parts of a cell text: before the first TAB and after it (at most 126 characters);
// without a TAB the text and ''.
QPair<QString, QString> cardCellParts(const QString& text);

} // namespace clavora
