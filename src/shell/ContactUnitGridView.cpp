// Column widths and the wheel guard of a grid shown in a Qt table view.
#include "shell/ContactUnit.h"
#include "shell/ZoomUnit.h"

#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <algorithm>

namespace clavora {

// Sizes a grid view's columns to their texts and holds back the mouse wheel while a title row is
// current. The width arithmetic works on the plain grid model with a measuring callback, and
// autoSizeGridColumns feeds it the view's font metrics and writes the results back. Functions that
// take a view reach its grid through gridOf, so a view with another kind of model is left alone.
// With a maximum of 200 and a 9 point font, a widest text of 60 pixels gives a column of 73, and
// one of 250 gives 213.
std::vector<int> autoSizeColumnWidths(const TStringGridModel& grid,
                                      const std::function<int(const QString&)>& measure, int fontPointSize,
                                      int maximum) {
    std::vector<int> widths;
    widths.reserve(static_cast<size_t>(grid.colCount()));
    for (int col = 0; col < grid.colCount(); ++col) {
        int widest = 0;
        for (int row = 0; row < grid.rowCount() && widest < maximum; ++row)
            widest = std::max(widest, measure(grid.cell(col, row)));
        widths.push_back(std::min(widest, maximum) + fontPointSize + 4);
    }
    return widths;
}

// For a client width of 400, columns of 100 and 120 and a margin of 20, the gain is 400 - 220 - 4
// - 20 = 156.
int fillLastColumnExtra(int clientWidth, const std::vector<int>& widths, int zoomedMargin) {
    int used = 0;
    for (const int w : widths) used += w;
    const int left = clientWidth - used - 2 * static_cast<int>(widths.size()) - zoomedMargin;
    return std::max(0, left);
}

namespace {
// Gives null for a null view as well as for a foreign model, so callers need only the one test.
TStringGridModel* gridOf(const QTableView* view) {
    auto* model = view ? qobject_cast<TStringGridTableModel*>(view->model()) : nullptr;
    return model ? &model->grid() : nullptr;
}
} // namespace

void autoSizeGridColumns(QTableView* view, bool fillLast, int maximum) {
    TStringGridModel* grid = gridOf(view);
    if (!grid || !view->parentWidget()) return;
    const QFont font = view->font();
    const QFontMetrics metrics(font);
    // Qt reports a point size of -1 for a font set in pixels; 10 then stands in, so the padding
    // stays positive.
    const int pointSize = font.pointSize() > 0 ? font.pointSize() : 10;
    std::vector<int> widths = autoSizeColumnWidths(
        *grid, [&metrics](const QString& text) { return metrics.horizontalAdvance(text); }, pointSize,
        maximum);
    if (widths.empty()) return;
    if (fillLast) widths.back() += fillLastColumnExtra(view->viewport()->width(), widths, zoomX(20));
    // Repainting is held until all widths are set, otherwise each column could be drawn at an
    // intermediate layout.
    view->setUpdatesEnabled(false);
    for (size_t col = 0; col < widths.size(); ++col) view->setColumnWidth(static_cast<int>(col), widths[col]);
    view->setUpdatesEnabled(true);
}

bool isMouseOnGridTitle(const QWidget* control, std::optional<QPoint> globalPos) {
    const auto* view = qobject_cast<const QTableView*>(control);
    if (!view || !gridOf(view)) return false;
    const QPoint at = view->viewport()->mapFromGlobal(globalPos ? *globalPos : QCursor::pos());
    // Both tests use viewport coordinates, as rowAt expects. Only row 0 counts, even with several
    // fixed rows.
    return view->viewport()->rect().contains(at) && view->rowAt(at.y()) == 0;
}

bool isGridWheelBlocked(const TStringGridModel& grid) {
    const int row = grid.currentRow();
    // A current row of -1 (none) does not block.
    return row >= 0 && row < grid.fixedRows();
}

namespace {
// Swallows wheel events on the view (and its viewport) while the guard holds.
class TGridWheelGuard final : public QObject {
public:
    static constexpr const char* kName = "clavoraGridWheelGuard";
    // The view is the parent and so deletes the guard, which keeps m_view valid.
    explicit TGridWheelGuard(QTableView* view) : QObject(view), m_view(view) {
        setObjectName(QLatin1String(kName));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Wheel) {
            // The grid is looked up at each event, so a model set after installation is respected.
            const TStringGridModel* grid = gridOf(m_view);
            if (grid && isGridWheelBlocked(*grid)) return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QTableView* m_view;
};
} // namespace

void installGridWheelGuard(QTableView* view) {
    // The guard's object name marks a view that already has one, so a repeated call adds nothing.
    if (!view || view->findChild<QObject*>(QLatin1String(TGridWheelGuard::kName), Qt::FindDirectChildrenOnly))
        return;
    auto* guard = new TGridWheelGuard(view);
    view->viewport()->installEventFilter(guard);
    view->installEventFilter(guard);
}

} // namespace clavora
