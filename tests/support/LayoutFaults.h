#pragma once
// What a user sees wrong in a window as it stands: two visible controls drawn over each other,
// a caption or a chosen entry cut without "…", a list shrunk below its title and three rows,
// a control beyond the window's (or its panel's) edge where no scroll bar reaches it, tabs out
// of reach. Each fault is one line naming the controls by their object names.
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
    for (const QWidget* p = w->parentWidget(); p && p->objectName().isEmpty() == false; p = nullptr)
        name = p->objectName() + QLatin1Char('.') + name;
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
        r.translate(c->pos());
        if (QAbstractScrollArea* area = scrolledBy(c)) {
            // Scrolled: reachable as far as the content's own rectangle; in sight in the area.
            r = r.intersected(c->geometry());
            r = area->viewport()->rect().intersects(r) ? r.intersected(area->viewport()->rect()) : r;
            r = QRect(area->viewport()->mapTo(area, r.topLeft()), r.size()).intersected(area->rect());
            c = area;
            continue;
        }
        r = r.intersected(p->rect());
        c = p;
    }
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
        return b->width() - (b->sizeHint().width() -
                             b->fontMetrics().horizontalAdvance(QString(b->text()).remove(QLatin1Char('&'))));
    int room = b->style()->subElementRect(part, &opt, b).width();
    if (part == QStyle::SE_PushButtonContents)
        room -= 2 * b->style()->pixelMetric(QStyle::PM_ButtonMargin, &opt, b) / 2;
    return room;
}

inline int captionNeed(const QAbstractButton* b) {
    QString t = b->text();
    t.remove(QLatin1Char('&'));
    int need = 0;
    for (const QString& line : t.split(QLatin1Char('\n')))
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
    std::vector<QRect> shown;
    shown.reserve(controls.size());
    for (QWidget* w : controls) shown.push_back(reachableRect(w, top));
    for (size_t i = 0; i < controls.size(); ++i)
        for (size_t j = i + 1; j < controls.size(); ++j) {
            if (controls[i]->isAncestorOf(controls[j]) || controls[j]->isAncestorOf(controls[i])) continue;
            const QRect both = shown[i].intersected(shown[j]);
            if (both.width() > 3 && both.height() > 3)
                faults << QStringLiteral("%1 and %2 overlap (%3 x %4)")
                              .arg(nameOf(controls[i]), nameOf(controls[j]))
                              .arg(both.width())
                              .arg(both.height());
        }
    for (QWidget* w : controls) {
        const QFontMetrics fm = w->fontMetrics();
        // Captions whole, or cut with "…".
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && !b->text().isEmpty() && !elided(b->text())) {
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
    if (window->frameGeometry().width() > screen.width() ||
        window->frameGeometry().height() > screen.height())
        faults << QStringLiteral("%1: %2 x %3, larger than the screen")
                      .arg(layout_detail::nameOf(window))
                      .arg(window->frameGeometry().width())
                      .arg(window->frameGeometry().height());
    return faults;
}

} // namespace clavora::test
