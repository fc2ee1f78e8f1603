#pragma once
// What a user sees wrong in a window as it stands: two visible controls drawn over each other,
// a caption or a chosen entry cut without "…", a list shrunk below its title and three rows,
// a control beyond the window's (or its panel's) edge where no scroll bar reaches it, tabs out
// of reach. Each fault is one line naming the controls by their object names.
#include "shell/ZoomUnit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTableView>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <map>
#include <vector>

namespace clavora::test {

namespace layout_detail {

// A control as a user meets it: one of these kinds, and not a part of another control (a
// combo box's edit, a table's title row, a scroll bar).
inline bool isControlKind(const QWidget* w) {
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLabel*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
           qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
           qobject_cast<const QTabBar*>(w);
}

inline bool insideControl(const QWidget* w, const QWidget* top) {
    for (const QWidget* p = w->parentWidget(); p && p != top; p = p->parentWidget())
        if (isControlKind(p) || qobject_cast<const QScrollBar*>(p)) return true;
    return false;
}

inline QString nameOf(const QWidget* w) {
    QString name = w->objectName();
    if (name.isEmpty()) {
        name = QString::fromLatin1(w->metaObject()->className());
        if (const auto* l = qobject_cast<const QLabel*>(w))
            name += QStringLiteral(" \"%1\"").arg(l->text().left(30));
        if (const auto* b = qobject_cast<const QAbstractButton*>(w))
            name += QStringLiteral(" \"%1\"").arg(b->text().left(30));
    }
    // The nearest named panel around it tells which of several alike controls it is.
    for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (!p->objectName().isEmpty() && !p->objectName().startsWith(QLatin1String("qt_")))
            return p->objectName() + QLatin1Char('.') + name;
    return name;
}

// The scroll area whose scrolled content w is (its viewport's child), else null.
inline QAbstractScrollArea* scrolledBy(const QWidget* w) {
    const QWidget* viewport = w->parentWidget();
    if (!viewport) return nullptr;
    auto* area = qobject_cast<QAbstractScrollArea*>(viewport->parentWidget());
    return area && area->viewport() == viewport ? area : nullptr;
}

// The part of w that can come into sight in top's coordinates: its rectangle clipped by each
// panel around it, a scrolled panel counting whole where its scroll bars reach it.
inline QRect reachableRect(const QWidget* w, const QWidget* top) {
    QRect r = w->rect();
    const QWidget* c = w;
    while (c && c != top) {
        const QWidget* p = c->parentWidget();
        if (!p) break;
        if (QAbstractScrollArea* area = scrolledBy(c)) {
            // Scrolled: what lies on the content can be brought into sight in each direction
            // the area scrolls (as much of it as the area shows); elsewhere only what shows now.
            const QWidget* viewport = area->viewport();
            r = r.intersected(c->rect());
            const QRect inSight(-c->pos(), viewport->size());
            const bool acrossX = c->width() <= viewport->width() ||
                                 area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
            const bool acrossY = c->height() <= viewport->height() ||
                                 area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
            if (!acrossX) r = r.intersected(QRect(inSight.left(), r.top(), inSight.width(), r.height()));
            if (!acrossY) r = r.intersected(QRect(r.left(), inSight.top(), r.width(), inSight.height()));
            // A control larger than the area is seen part by part as the area scrolls; what
            // the area itself loses at the panels around it is lost to it as well.
            const QRect areaReach = reachableRect(area, top);
            const int lostW = area->width() - areaReach.width();
            const int lostH = area->height() - areaReach.height();
            return QRect(areaReach.topLeft(),
                         QSize(std::max(r.width() - lostW, 0), std::max(r.height() - lostH, 0)));
        }
        r.translate(c->pos());
        r = r.intersected(p->rect());
        c = p;
    }
    return r;
}

// The part of w in sight now, in top's coordinates: its rectangle clipped by each panel around it.
inline QRect inSightRect(const QWidget* w, const QWidget* top) {
    QRect r = w->rect();
    for (const QWidget* c = w; c && c != top && c->parentWidget(); c = c->parentWidget())
        r = r.translated(c->pos()).intersected(c->parentWidget()->rect());
    return r;
}

inline QString textOf(const QWidget* w) {
    if (const auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
    if (const auto* l = qobject_cast<const QLabel*>(w)) return l->text();
    return {};
}

inline bool elided(const QString& text) {
    return text.contains(QChar(0x2026)) || text.endsWith(QLatin1String("..."));
}

// The room a button gives its caption, and the room the caption needs.
inline int captionRoom(const QAbstractButton* b) {
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    QStyle::SubElement part = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox*>(b))
        part = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton*>(b))
        part = QStyle::SE_RadioButtonContents;
    else if (!qobject_cast<const QPushButton*>(b))
        return b->width() - 4; // a tool button draws its caption a few pixels in from its edges
    int room = b->style()->subElementRect(part, &opt, b).width();
    if (part == QStyle::SE_PushButtonContents)
        room -= 2 * b->style()->pixelMetric(QStyle::PM_ButtonMargin, &opt, b) / 2;
    return room;
}

// A button whose caption goes on to further lines (it tells a height for its width).
inline bool wrapsCaption(const QAbstractButton* b) {
    return b->hasHeightForWidth() && !qobject_cast<const QPushButton*>(b);
}

inline int captionNeed(const QAbstractButton* b) {
    QString t = b->text();
    t.remove(QLatin1Char('&'));
    int need = 0;
    // A wrapping caption needs room for its longest word; its lines, the height for its width.
    const QRegularExpression breaks(wrapsCaption(b) ? QStringLiteral("\\s+") : QStringLiteral("\n"));
    for (const QString& line : t.split(breaks, Qt::SkipEmptyParts))
        need = std::max(need, b->fontMetrics().horizontalAdvance(line));
    if (!b->icon().isNull() && qobject_cast<const QPushButton*>(b)) need += b->iconSize().width() + 4;
    return need;
}

} // namespace layout_detail

// The faults of top as it stands now (its visible descendants), one line each.
inline QStringList layoutFaults(QWidget* top) {
    using namespace layout_detail;
    QStringList faults;
    std::vector<QWidget*> controls;
    for (QWidget* w : top->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->isWindow() || !isControlKind(w) || insideControl(w, top)) continue;
        if (w->width() <= 0 || w->height() <= 0) continue;
        controls.push_back(w);
    }
    // Every control reachable whole: within its panels, or scrolled into sight.
    for (QWidget* w : controls) {
        const QRect reach = reachableRect(w, top);
        if (reach.width() < w->width() - 2 || reach.height() < w->height() - 2)
            faults << QStringLiteral("%1: beyond the edge (%2 x %3 of %4 x %5 reachable)")
                          .arg(nameOf(w))
                          .arg(reach.width())
                          .arg(reach.height())
                          .arg(w->width())
                          .arg(w->height());
    }
    // No two controls over each other (a few pixels of a frame's edge aside). Controls in two
    // different scrolled panels are compared where they stand in sight.
    // A picture or a grey hint drawn over a box (a label without text, or one the mouse passes
    // through) is no control of its own here.
    std::vector<QWidget*> solid;
    for (QWidget* w : controls) {
        const auto* l = qobject_cast<const QLabel*>(w);
        if (l && (l->text().isEmpty() || l->testAttribute(Qt::WA_TransparentForMouseEvents))) continue;
        solid.push_back(w);
    }
    std::vector<QRect> shown;
    shown.reserve(solid.size());
    for (QWidget* w : solid) shown.push_back(inSightRect(w, top));
    for (size_t i = 0; i < solid.size(); ++i)
        for (size_t j = i + 1; j < solid.size(); ++j) {
            const std::vector<QWidget*>& controls = solid;
            if (controls[i]->isAncestorOf(controls[j]) || controls[j]->isAncestorOf(controls[i])) continue;
            const QRect both = shown[i].intersected(shown[j]);
            // A hint written inside an empty box ("Suche ...") belongs to it.
            const auto hintIn = [&](size_t a, size_t b) {
                return qobject_cast<QLabel*>(controls[a]) &&
                       (qobject_cast<QComboBox*>(controls[b]) || qobject_cast<QLineEdit*>(controls[b]) ||
                        qobject_cast<QAbstractItemView*>(controls[b])) &&
                       shown[b].contains(shown[a]);
            };
            if (hintIn(i, j) || hintIn(j, i)) continue;
            if (both.width() > 3 && both.height() > 3)
                faults << QStringLiteral("%1 and %2 overlap (%3 x %4)")
                              .arg(nameOf(controls[i]), nameOf(controls[j]))
                              .arg(both.width())
                              .arg(both.height());
        }
    for (QWidget* w : controls) {
        const QFontMetrics fm = w->fontMetrics();
        // Captions whole, or cut with "…".
        const auto* tool = qobject_cast<const QToolButton*>(w);
        const bool pictureOnly =
            tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull();
        if (auto* b = qobject_cast<QAbstractButton*>(w);
            b && !pictureOnly && !b->text().isEmpty() && !elided(b->text())) {
            if (captionRoom(b) < captionNeed(b) - 1)
                faults << QStringLiteral("%1: caption cut (%2 < %3)")
                              .arg(nameOf(w))
                              .arg(captionRoom(b))
                              .arg(captionNeed(b));
            if (b->height() < fm.height())
                faults << QStringLiteral("%1: lower than its text (%2 < %3)")
                              .arg(nameOf(w))
                              .arg(b->height())
                              .arg(fm.height());
            else if (wrapsCaption(b) && b->height() < b->heightForWidth(b->width()) - 2)
                faults << QStringLiteral("%1: wrapped caption cut (%2 < %3)")
                              .arg(nameOf(w))
                              .arg(b->height())
                              .arg(b->heightForWidth(b->width()));
        }
        if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty() && !elided(l->text())) {
            if (l->wordWrap()) {
                if (l->height() < l->heightForWidth(l->width()) - 2)
                    faults << QStringLiteral("%1: wrapped text cut (%2 < %3)")
                                  .arg(nameOf(w))
                                  .arg(l->height())
                                  .arg(l->heightForWidth(l->width()));
            } else {
                const QSize need = l->sizeHint();
                if (l->width() < need.width() - 1)
                    faults << QStringLiteral("%1: text cut (%2 < %3)")
                                  .arg(nameOf(w))
                                  .arg(l->width())
                                  .arg(need.width());
                if (l->height() < fm.height() - 1)
                    faults << QStringLiteral("%1: lower than its text (%2 < %3)")
                                  .arg(nameOf(w))
                                  .arg(l->height())
                                  .arg(fm.height());
            }
        }
        if (auto* c = qobject_cast<QComboBox*>(w)) {
            QStyleOptionComboBox opt;
            opt.initFrom(c);
            opt.editable = c->isEditable();
            const int room =
                c->isEditable() && c->lineEdit()
                    ? c->lineEdit()->width() - 4
                    : c->style()
                              ->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c)
                              .width() -
                          2;
            const QString shownText = c->currentText();
            if (!elided(shownText) && fm.horizontalAdvance(shownText) > room)
                faults << QStringLiteral("%1: \"%2\" cut (%3 < %4)")
                              .arg(nameOf(w), shownText)
                              .arg(room)
                              .arg(fm.horizontalAdvance(shownText));
            if (c->height() < fm.height()) faults << QStringLiteral("%1: lower than its text").arg(nameOf(w));
        }
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w)) {
            if (w->height() < fm.height())
                faults << QStringLiteral("%1: lower than its text (%2 < %3)")
                              .arg(nameOf(w))
                              .arg(w->height())
                              .arg(fm.height());
        }
        if (auto* g = qobject_cast<QGroupBox*>(w->parentWidget()); g && g != top && !g->title().isEmpty()) {
            const int need =
                g->fontMetrics().horizontalAdvance(QString(g->title()).remove(QLatin1Char('&'))) + 8;
            if (g->width() < need)
                faults << QStringLiteral("%1: title cut (%2 < %3)").arg(nameOf(g)).arg(g->width()).arg(need);
        }
        // A list shows its title row and three rows; a plain list ends its rows with "…"
        // rather than scrolling sideways.
        if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
            int row = fm.height() + 2;
            QHeaderView* titles = nullptr;
            if (auto* t = qobject_cast<QTableView*>(v)) {
                row = t->verticalHeader()->defaultSectionSize();
                titles = t->horizontalHeader();
            } else if (auto* tr = qobject_cast<QTreeView*>(v)) {
                titles = tr->header();
                if (v->model() && v->model()->rowCount() > 0) row = std::max(row, tr->sizeHintForRow(0));
            } else if (v->model() && v->model()->rowCount() > 0) {
                row = std::max(row, v->sizeHintForRow(0));
            }
            if (titles && titles->isVisible() && titles->height() < titles->sizeHint().height() - 1)
                faults << QStringLiteral("%1: its title row cut").arg(nameOf(w));
            const int rows = v->viewport()->height();
            if (rows < 3 * row - 2)
                faults << QStringLiteral("%1: less than three rows in sight (%2 < %3)")
                              .arg(nameOf(w))
                              .arg(rows)
                              .arg(3 * row);
            if (qobject_cast<QListView*>(v) && v->horizontalScrollBar()->isVisible())
                faults << QStringLiteral("%1: its rows scroll sideways").arg(nameOf(w));
        }
        // Every tab in reach: whole in the row, or the row scrolls.
        if (auto* bar = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < bar->count(); ++i) {
                if (!bar->isTabVisible(i)) continue;
                const QRect tab = bar->tabRect(i);
                if (!bar->rect().contains(tab) && !bar->usesScrollButtons())
                    faults << QStringLiteral("%1: tab \"%2\" out of reach").arg(nameOf(w), bar->tabText(i));
            }
        }
    }
    faults.removeDuplicates();
    return faults;
}

// A window fits the screen it stands on.
inline QStringList windowFaults(const QWidget* window, const QSize& screen) {
    QStringList faults;
    if (window->width() > screen.width() || window->height() > screen.height())
        faults << QStringLiteral("%1: %2 x %3, larger than the screen")
                      .arg(layout_detail::nameOf(window))
                      .arg(window->width())
                      .arg(window->height());
    return faults;
}

// A dialog fits its width: only upright scrolling, neither the dialog nor a page in it scrolls
// sideways (a list's own columns may).
inline QStringList sidewaysScrolling(const QWidget* window) {
    QStringList faults;
    for (const QScrollArea* area : window->findChildren<QScrollArea*>())
        if (area->isVisible() && area->widget() && area->horizontalScrollBar()->isVisible())
            faults << QStringLiteral("%1: scrolls sideways (%2 of %3 px in sight)")
                          .arg(layout_detail::nameOf(area))
                          .arg(area->viewport()->width())
                          .arg(area->widget()->width());
    return faults;
}

// The fonts of a window's controls in several looks, so that a control whose font stays as it
// was while the zoom changed is found: it ignores the zoom (small at larger steps, the program's
// first font on a scaled screen). Controls the zoom leaves alone on purpose (a help text that
// keeps its own size) are not counted.
class TZoomFonts {
public:
    // The point sizes of top's visible controls in look number look, under the window's name.
    void take(int look, const QString& window, QWidget* top) {
        using namespace layout_detail;
        std::map<QString, int>& sizes = m_sizes[window][look];
        std::map<QString, int> seen;
        for (QWidget* w : top->findChildren<QWidget*>()) {
            if (!w->isVisible() || w->isWindow() || !isControlKind(w) || insideControl(w, top)) continue;
            if (keptFromZoom(w, top)) continue;
            // A label without a text (a colour swatch) shows no font.
            if (const auto* label = qobject_cast<const QLabel*>(w); label && label->text().isEmpty()) continue;
            const QString name = nameOf(w);
            const QString number = QLatin1Char('#') + QString::number(seen[name]++);
            // A font set in pixels counts by its pixels (as a negative size).
            const auto sizeOf = [](const QFont& f) { return f.pointSize() > 0 ? f.pointSize() : -f.pixelSize(); };
            sizes[name + number] = sizeOf(w->font());
            // A box's list drops down in a window of its own.
            if (const auto* box = qobject_cast<const QComboBox*>(w))
                sizes[name + QStringLiteral("'s list") + number] = sizeOf(box->view()->font());
        }
    }
    // A line for each control whose font has the same size in look a as in look b.
    QStringList unchanged(int a, int b) const {
        QStringList faults;
        for (const auto& [window, looks] : m_sizes) {
            const auto first = looks.find(a);
            const auto second = looks.find(b);
            if (first == looks.end() || second == looks.end()) continue;
            for (const auto& [control, size] : first->second) {
                const auto other = second->second.find(control);
                if (other != second->second.end() && other->second == size)
                    faults << QStringLiteral("%1: %2 ignores the zoom (%3 at both steps)")
                                  .arg(window, control.section(QLatin1Char('#'), 0, 0),
                                       size > 0 ? QStringLiteral("%1 pt").arg(size)
                                                : QStringLiteral("%1 px").arg(-size));
            }
        }
        faults.removeDuplicates();
        return faults;
    }

private:
    static bool keptFromZoom(const QWidget* w, const QWidget* top) {
        for (const QWidget* p = w; p; p = p->parentWidget()) {
            if (const auto* info = findComponentInfo(p); info && info->ZoomMode == 4) return true;
            if (p == top) break;
        }
        return false;
    }
    std::map<QString, std::map<int, std::map<QString, int>>> m_sizes;
};

} // namespace clavora::test
