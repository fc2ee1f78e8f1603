// Grids of texts on the cards.
#include "cards/CardGridUnit.h"

#include "shell/BasicsWinUnit.h"
#include "shell/ContactUnit.h"
#include "shell/RowPartsUnit.h"

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>

#include <algorithm>

namespace clavora {

// Builds a plain table view over the caller's grid. The title is row 0 of the grid itself, so both
// Qt headers are hidden. The model keeps working on the grid passed by reference and is a child of
// the view, so it goes with the view; setModel alone would not take ownership.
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
    // Colours are written blue, green, red from the highest byte down: 0x6B2408 is blue 107, green
    // 36, red 8. These palette entries serve the stock delegate; once setCardGridPainting has run,
    // data rows take their background from TCardGridDelegate instead.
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

// Row 0 is the title, so a current cell there counts as no row. The first data row answers 1, not
// 0: the result is a row number of the grid with the title counted.
int currentCardGridRow(const QTableView* view) {
    const QModelIndex index = view->currentIndex();
    return index.isValid() && index.row() > 0 ? index.row() : -1;
}

int tableLeastHeight(const QTableView* view) {
    // An empty model has no row 0 to measure, so the header's default height stands in.
    const int row = std::max(view->verticalHeader()->defaultSectionSize(),
                             view->model() && view->model()->rowCount() > 0 ? view->rowHeight(0) : 0);
    const QHeaderView* titles = view->horizontalHeader();
    // With the header hidden the title is an ordinary grid row and gets a row's height. Rows of
    // 20, a frame of 1 and no sideways bar give 20 + 60 + 2 = 82.
    const int title = titles->isHidden() ? row : titles->sizeHint().height();
    // Columns wider than the view bring the sideways scroll bar, which takes its height from
    // the rows (also before the view has placed it).
    const Qt::ScrollBarPolicy policy = view->horizontalScrollBarPolicy();
    const bool across = policy == Qt::ScrollBarAlwaysOn ||
                        (policy == Qt::ScrollBarAsNeeded &&
                         view->horizontalHeader()->length() > view->width() - 2 * view->frameWidth());
    const int acrossH = across ? view->horizontalScrollBar()->sizeHint().height() : 0;
    return title + 3 * row + acrossH + 2 * view->frameWidth();
}

// Splits at the first TAB only; later ones stay in the right part. "A\t3 / 5" gives "A" and "3 /
// 5". A TAB with nothing after it gives an empty right part, which paint treats like a text
// without a TAB.
QPair<QString, QString> cardCellParts(const QString& text) {
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    if (tab < 0) return {text, QString()};
    return {text.left(tab), text.mid(tab + 1, 126)};
}

namespace {

// Draws data rows itself and leaves title rows to the base class. It holds its own copy of the
// painting settings, so changing them later takes another call of setCardGridPainting.
class TCardGridDelegate final : public QStyledItemDelegate {
public:
    TCardGridDelegate(const TCardGridPainting& painting, QObject* parent)
        : QStyledItemDelegate(parent), m_painting(painting) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto* model = qobject_cast<const TStringGridTableModel*>(index.model());
        const int row = index.row();
        // The cast gives null when the index belongs to another kind of model, a proxy for
        // instance; the stock drawing then takes over, as the grid can't be reached.
        if (!model || row < model->grid().fixedRows()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        bool selected = option.state.testFlag(QStyle::State_Selected);
        if (selected && m_painting.selectOnlyRowsWithText && model->grid().cell(0, row).isEmpty()) selected = false;
        // Selection wins over the stripes. With one title row the first data row is row 1 and
        // therefore white, row 2 green.
        const QColor back = selected ? bgrColor(m_painting.selectedBgr) : row % 2 ? QColor(Qt::white) : bgrColor(0xF0FFE8);
        // The painter is shared with the cells drawn next, so font and pen must be put back by the
        // restore at the end; a return in between would have to restore too.
        painter->save();
        painter->fillRect(option.rect, back);
        painter->setFont(option.font);
        painter->setPen(selected ? QColor(Qt::white) : option.palette.color(QPalette::Text));
        const QString text = index.data(Qt::DisplayRole).toString();
        const QRect cell = option.rect;
        constexpr int kFlags = Qt::AlignVCenter | Qt::TextSingleLine;
        const QFontMetrics fm = painter->fontMetrics();
        // A text longer than its room ends with "…"; one that fits its measured width stays whole.
        const auto fitted = [&fm](const QString& part, int width) {
            return fm.horizontalAdvance(part) <= width ? part : fm.elidedText(part, Qt::ElideRight, width);
        };
        if (m_painting.rightColumns.contains(index.column())) {
            // A cell 100 pixels wide leaves 90 for the text: 2 off the left, 8 off the right.
            const QRect right = cell.adjusted(2, 0, -8, 0);
            painter->drawText(right, kFlags | Qt::AlignRight, fitted(text, right.width()));
        } else {
            const auto [left, right] = cardCellParts(text);
            const QRect leftRect = cell.adjusted(2, 0, 0, 0);
            if (right.isEmpty()) {
                painter->drawText(leftRect, kFlags | Qt::AlignLeft, fitted(left, leftRect.width() - 2));
            } else {
                // Both parts share the cell: the gap of 8 pixels and the right margin of 8 stay
                // free, and each part gets its room, so neither is drawn over the other.
                const TRowPartWidths room =
                    rowPartWidths(leftRect.width() - 6, fm.horizontalAdvance(left), fm.horizontalAdvance(right));
                painter->drawText(leftRect, kFlags | Qt::AlignLeft, fitted(left, room.left));
                QRect rest = cell.adjusted(0, 0, -8, 0);
                // QRect::right() is the last pixel inside, hence the + 1. In a cell from 0 to 99
                // rest ends at 91; with 30 pixels of room it starts at 62 and is exactly 30 wide.
                // With no room its width is 0 and nothing is drawn.
                rest.setLeft(rest.right() + 1 - room.right);
                if (rest.width() > 0) painter->drawText(rest, kFlags | Qt::AlignRight, fitted(right, room.right));
            }
        }
        painter->restore();
    }

private:
    TCardGridPainting m_painting;
};

} // namespace

void setCardGridPainting(QTableView* view, const TCardGridPainting& painting) {
    if (!view) return;
    // setItemDelegate neither owns the new delegate nor deletes the old one. The new one is a
    // child of the view; the old one is removed only if it was the view's child too, since a
    // delegate owned elsewhere may serve other views. deleteLater keeps it alive until the current
    // event is done.
    QAbstractItemDelegate* old = view->itemDelegate();
    view->setItemDelegate(new TCardGridDelegate(painting, view));
    if (old && old->parent() == view) old->deleteLater();
}

} // namespace clavora
