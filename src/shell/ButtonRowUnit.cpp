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

QList<int32_t> speedButtonWidths(const QList<QToolButton*>& buttons) {
    if (buttons.isEmpty()) return {};
    const QFontMetrics fm(buttons.first()->font());
    const int margin = fm.horizontalAdvance(QStringLiteral("   "));
    QList<int32_t> widths;
    for (QToolButton* b : buttons)
        if (!b->isHidden()) widths.append(fm.horizontalAdvance(b->text()));
    return buttonRowWidths(widths, margin, buttons.last()->height());
}

void arrangeButtonRow(const QList<QToolButton*>& buttons) {
    const QList<int32_t> sized = speedButtonWidths(buttons);
    int x = 0;
    qsizetype i = 0;
    for (QToolButton* b : buttons) {
        if (b->isHidden()) continue;
        b->setGeometry(x, b->y(), sized[i], b->height());
        storeOrigBounds(b);
        x += sized[i++];
    }
}

QList<TRowPlace> wrapButtonRow(const QList<int32_t>& widths, int32_t rowWidth, int32_t gap) {
    QList<TRowPlace> places;
    int32_t x = 0, line = 0;
    for (const int32_t w : widths) {
        if (x > 0 && x + w > rowWidth) {
            x = 0;
            ++line;
        }
        places.append({x, line});
        x += w + gap;
    }
    return places;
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
