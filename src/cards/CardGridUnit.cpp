// Grids of texts on the cards.
#include "cards/CardGridUnit.h"

#include "shell/BasicsWinUnit.h"
#include "shell/ContactUnit.h"

#include <QHeaderView>
#include <QTableView>

namespace clavora {

QTableView* newCardGridView(TStringGridModel& grid, QWidget* parent, const QString& objectName) {
    auto* view = new QTableView(parent);
    view->setObjectName(objectName);
    auto* model = new TStringGridTableModel(grid, view);
    view->setModel(model);
    view->horizontalHeader()->hide();
    view->verticalHeader()->hide();
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setAlternatingRowColors(true);
    view->setWordWrap(false);
    // Every second row pale green ($F0FFE8), the selection dark blue ($6B2408) with white text.
    QPalette palette = view->palette();
    palette.setColor(QPalette::AlternateBase, bgrColor(0xF0FFE8));
    palette.setColor(QPalette::Highlight, bgrColor(0x6B2408));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    view->setPalette(palette);
    installGridWheelGuard(view);
    return view;
}

void sizeCardGridColumns(QTableView* view) {
    autoSizeGridColumns(view, true, 300);
}

int currentCardGridRow(const QTableView* view) {
    const QModelIndex index = view->currentIndex();
    return index.isValid() && index.row() > 0 ? index.row() : -1;
}

} // namespace clavora
