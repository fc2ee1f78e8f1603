/*
 * Computes widths and positions for rows of controls and applies them to widgets. For plain button
 * rows, caption widths go through robustMax and buttonRowWidths to a common width, which
 * arrangeButtonRow lays out from left to right. For rows that may wrap, wrapButtonRow assigns a
 * left edge and a line to each width, and TWrapRowLayout::arrange turns these into item geometry;
 * the same pass answers height queries, so measured and placed heights agree. Two helpers at the
 * end size a single control to its caption and push children down.
 */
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
// Median of the count values beginning at from. The vector must be sorted and count at least 1; an
// even count averages the two middle values.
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
    // For 40, 42, 44, 46, 48, 50, 52, 200 the quartiles are 43 and 51, so the limit is 63 and the
    // result 52: the 200 does not widen the whole row.
    const int32_t limit = roundHalfEven(q3 + 1.5 * (q3 - q1));
    int32_t best = v.front();
    for (int32_t x : v)
        if (x <= limit) best = x;
    return best;
}

// With a robust maximum of 52, a margin of 10 and a minimum of 20, captions up to 52 get 62, while
// one of 200 gets 210.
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
    // The stable sort keeps buttons with the same left edge in child order.
    std::stable_sort(list.begin(), list.end(), [](QToolButton* a, QToolButton* b) { return a->x() < b->x(); });
    return list;
}

// Measures every caption in the first button's font. The last button's height serves as the
// minimum caption width, so even a short caption gives a button wider than that height. Hidden
// buttons get no entry in the result.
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
        // Must skip the same buttons as speedButtonWidths, because i counts only visible ones;
        // otherwise widths would go to the wrong buttons.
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

TWrapRowLayout::TWrapRowLayout(QWidget* parent, int horizontalGap, int verticalGap)
    : QLayout(parent), m_hGap(horizontalGap), m_vGap(verticalGap) {
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items; takeAt returns null once the list is empty, which ends the loop.
TWrapRowLayout::~TWrapRowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void TWrapRowLayout::addGroup(QLayout* group) {
    // Gives the group this layout as its parent, which addItem alone does not do.
    addChildLayout(group);
    addItem(group);
}

void TWrapRowLayout::addRightWidget(QWidget* widget) {
    addWidget(widget);
    // addWidget has just appended the new item through addItem, so the last entry is this
    // widget's.
    m_right.append(m_items.last());
}

void TWrapRowLayout::addItem(QLayoutItem* item) {
    m_items.append(item);
    invalidate();
}

int TWrapRowLayout::count() const {
    return static_cast<int>(m_items.size());
}

QLayoutItem* TWrapRowLayout::itemAt(int index) const {
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

// Ownership passes to the caller. The item also leaves m_right, so no dangling pointer stays
// there.
QLayoutItem* TWrapRowLayout::takeAt(int index) {
    if (index < 0 || index >= m_items.size()) return nullptr;
    QLayoutItem* item = m_items.takeAt(index);
    m_right.removeAll(item);
    invalidate();
    return item;
}

Qt::Orientations TWrapRowLayout::expandingDirections() const {
    return {};
}

bool TWrapRowLayout::hasHeightForWidth() const {
    return true;
}

int TWrapRowLayout::heightForWidth(int width) const {
    // Measuring leaves the items and m_lines untouched.
    return arrange(QRect(0, 0, width, 0), false);
}

QSize TWrapRowLayout::minimumSize() const {
    // The widest item alone on its line; the height of the row at that width.
    int width = 0;
    for (const QLayoutItem* item : m_items)
        if (!item->isEmpty()) width = std::max(width, item->minimumSize().width());
    const QMargins m = contentsMargins();
    width += m.left() + m.right();
    return {width, heightForWidth(width)};
}

QSize TWrapRowLayout::sizeHint() const {
    // Everything on one line.
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        width += hint.width();
        height = std::max(height, hint.height());
        ++shown;
    }
    const QMargins m = contentsMargins();
    // There is one gap fewer than shown items; the max keeps the gap count from going negative
    // when none is shown.
    return {width + std::max(shown - 1, 0) * m_hGap + m.left() + m.right(), height + m.top() + m.bottom()};
}

void TWrapRowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    (void)arrange(rect, true);
}

// Works in steps that depend on each other: clamp widths, wrap, shift right-hand items, then
// derive line heights and tops. Positions stay relative to the area inside the margins until
// setGeometry.
int TWrapRowLayout::arrange(const QRect& rect, bool place) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    QList<int32_t> widths;
    QList<QLayoutItem*> shown;
    for (QLayoutItem* item : m_items)
        if (!item->isEmpty()) {
            shown.append(item);
            // An item wider than the area is cut to its width; the inner max keeps a negative area
            // from giving a negative width.
            widths.append(std::min(item->sizeHint().width(), std::max(area.width(), 0)));
        }
    QList<TRowPlace> places = wrapButtonRow(widths, area.width(), m_hGap);
    // The right-hand items of a line move to its right edge.
    QList<int> lineEnds;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        while (lineEnds.size() <= places[i].line) lineEnds.append(0);
        lineEnds[places[i].line] = std::max(lineEnds[places[i].line], places[i].x + widths[i]);
    }
    // If a line's items end at 220 in an area of 300, its right-hand ones move by 80. Left-hand
    // items stay put, so those sharing a line must be added before the right-hand ones to avoid an
    // overlap.
    for (qsizetype i = 0; i < shown.size(); ++i)
        if (m_right.contains(shown[i])) places[i].x += std::max(area.width() - lineEnds[places[i].line], 0);
    // The height of each line: its highest item.
    QList<int> lineHeights;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const int line = places[i].line;
        while (lineHeights.size() <= line) lineHeights.append(0);
        lineHeights[line] = std::max(lineHeights[line], shown[i]->sizeHint().height());
    }
    QList<int> lineTops;
    int y = 0;
    for (const int h : lineHeights) {
        lineTops.append(y);
        y += h + m_vGap;
    }
    // Takes off the gap that the loop added after the last line.
    const int used = lineHeights.isEmpty() ? 0 : y - m_vGap;
    if (place) m_lines.clear();
    // Walks all items, not just the shown ones, so that m_lines keeps the same indexes as m_items,
    // with -1 for a hidden item.
    for (QLayoutItem* item : m_items) {
        const qsizetype i = shown.indexOf(item);
        if (!place) continue;
        m_lines.append(i < 0 ? -1 : places[i].line);
        if (i < 0) continue;
        const int line = places[i].line;
        const int h = item->sizeHint().height();
        item->setGeometry(QRect(area.x() + places[i].x, area.y() + lineTops[line] + (lineHeights[line] - h) / 2,
                                widths[i], h));
    }
    const QMargins m = contentsMargins();
    return used + m.top() + m.bottom();
}

void sizeControlToCaption(QWidget* control, const QString& caption, const QWidget* other) {
    if (!control) return;
    SetControlText(control, caption);
    control->resize(QFontMetrics(control->font()).horizontalAdvance(caption + QStringLiteral("XXXXXX")),
                    control->height());
    // Centring depends on the new width, so it follows the resize, and the bounds are stored once
    // both are done.
    centerOverControl(control, other);
    storeOrigBounds(control);
    control->show();
}

void shiftControlsBelow(QWidget* container, int top, int delta) {
    if (!container) return;
    auto* area = qobject_cast<QScrollArea*>(container);
    // For a scroll area the children to move belong to its inner widget, not to the area itself.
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
    // The content ends just below the lowest moved child; if nothing moved, lowest is still -1 and
    // the size stays.
    if (area && lowest >= 0) content->resize(content->width(), lowest + zoomY(12));
}

} // namespace clavora
