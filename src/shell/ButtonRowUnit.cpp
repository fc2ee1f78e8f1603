#include "shell/ButtonRowUnit.h"

#include "foundation/LngUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ZoomUnit.h"

#include <QFontMetrics>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <algorithm>

namespace clavora {

namespace {
double medianOf(const std::vector<int32_t>& v, size_t from, size_t count) {
    const size_t mid = from + count / 2;
    if (count % 2) return v[mid];
    return (v[mid - 1] + v[mid]) / 2.0;
}
} // namespace

int32_t robustMax(const QList<int32_t>& values) {
    if (values.isEmpty()) return 0;
    if (values.size() == 1) return values.first();
    std::vector<int32_t> v(values.begin(), values.end());
    std::sort(v.begin(), v.end());
    const size_t h = v.size() / 2;
    const double q1 = medianOf(v, 0, h);
    const double q3 = medianOf(v, h, h);
    const int32_t limit = roundHalfEven(q3 + 1.5 * (q3 - q1));
    int32_t best = v.front();
    for (int32_t x : v)
        if (x <= limit) best = x;
    return best;
}

QList<int32_t> buttonRowWidths(const QList<int32_t>& captionWidths, int32_t margin, int32_t minWidth) {
    int32_t m = robustMax(captionWidths);
    if (m < minWidth) m = minWidth;
    QList<int32_t> out;
    for (int32_t w : captionWidths) out.append(margin + std::max(w, m));
    return out;
}

QList<QToolButton*> collectSpeedButtonsByLeft(QWidget* container) {
    QList<QToolButton*> list;
    if (!container) return list;
    list = container->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly);
    std::stable_sort(list.begin(), list.end(), [](QToolButton* a, QToolButton* b) { return a->x() < b->x(); });
    return list;
}

void arrangeButtonRow(const QList<QToolButton*>& buttons) {
    if (buttons.size() < 1) return;
    const QFontMetrics fm(buttons.first()->font());
    const int margin = fm.horizontalAdvance(QStringLiteral("   "));
    QList<QToolButton*> visible;
    QList<int32_t> widths;
    for (QToolButton* b : buttons) {
        if (b->isHidden()) continue;
        visible.append(b);
        widths.append(fm.horizontalAdvance(b->text()));
    }
    const QList<int32_t> sized = buttonRowWidths(widths, margin, buttons.last()->height());
    int x = 0;
    for (qsizetype i = 0; i < visible.size(); ++i) {
        visible[i]->setGeometry(x, visible[i]->y(), sized[i], visible[i]->height());
        storeOrigBounds(visible[i]);
        x += sized[i];
    }
}

void sizeControlToCaption(QWidget* control, const QString& caption, const QWidget* other) {
    if (!control) return;
    SetControlText(control, caption);
    control->resize(QFontMetrics(control->font()).horizontalAdvance(caption + QStringLiteral("XXXXXX")),
                    control->height());
    centerOverControl(control, other);
    storeOrigBounds(control);
    control->show();
}

void shiftControlsBelow(QWidget* container, int top, int delta) {
    if (!container) return;
    auto* area = qobject_cast<QScrollArea*>(container);
    QWidget* content = area ? area->widget() : container;
    if (!content) return;
    if (area) area->verticalScrollBar()->setValue(0);
    int lowest = -1;
    for (QWidget* c : content->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (c->y() < top) continue;
        c->move(c->x(), c->y() + delta);
        storeOrigBounds(c);
        lowest = std::max(lowest, c->geometry().bottom() + 1);
    }
    if (area && lowest >= 0) content->resize(content->width(), lowest + zoomY(12));
}

} // namespace clavora
