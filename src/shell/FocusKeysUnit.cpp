#include "shell/FocusKeysUnit.h"

#include "shell/AppFilterUnit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabBar>
#include <QTextBrowser>

namespace clavora {

namespace {

// Draws the focus apart from the default button: the base style frames both alike, so a
// button is drawn without its focus and gets the dashed frame instead.
class TFocusFrameStyle final : public QProxyStyle {
public:
    TFocusFrameStyle(QStyle* base, bool compactTabs) : QProxyStyle(base), m_compactTabs(compactTabs) {}

    // The base style measures a tab's caption through this style too, so a tab row that keeps
    // little space beside its pictures and captions is sized and drawn alike.
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        const int value = QProxyStyle::pixelMetric(metric, option, widget);
        return m_compactTabs && metric == PM_TabBarTabHSpace ? value / 3 : value;
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (const auto* box = qstyleoption_cast<const QStyleOptionComboBox*>(option);
            element == CE_ComboBoxLabel && box && !box->editable) {
            // A choice wider than its box ends with "…" instead of being cut off.
            QStyleOptionComboBox fitted = *box;
            int room = subControlRect(CC_ComboBox, box, SC_ComboBoxEditField, widget).width() - 2;
            if (!box->currentIcon.isNull()) room -= box->iconSize.width() + 4;
            if (box->fontMetrics.horizontalAdvance(box->currentText) > room)
                fitted.currentText = box->fontMetrics.elidedText(box->currentText, Qt::ElideRight, room);
            QProxyStyle::drawControl(element, &fitted, painter, widget);
            return;
        }
        if (element == CE_ShapedFrame && (option->state & State_HasFocus) &&
            qobject_cast<const QAbstractScrollArea*>(widget)) {
            // Lists, grids, text fields and pages of text show the focus on their frame.
            QProxyStyle::drawControl(element, option, painter, widget);
            drawFrame(painter, option->rect);
            return;
        }
        if (element == CE_TabBarTab && qobject_cast<const QTabBar*>(widget) && widget->hasFocus() &&
            (option->state & State_Selected)) {
            // The tab row with the focus frames its current tab (the base style marks nothing).
            QStyleOptionTab plain;
            if (const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option))
                plain = *tab;
            else
                plain.QStyleOption::operator=(*option);
            plain.state &= ~State_HasFocus;
            QProxyStyle::drawControl(element, &plain, painter, widget);
            drawFrame(painter, option->rect.adjusted(2, 2, -2, -2));
            return;
        }
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (element != CE_PushButton || !button || !(option->state & State_HasFocus)) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        QStyleOptionButton plain = *button;
        plain.state &= ~State_HasFocus;
        QProxyStyle::drawControl(element, &plain, painter, widget);
        drawFrame(painter, option->rect.adjusted(3, 3, -3, -3));
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_FrameFocusRect) {
            drawFrame(painter, option->rect);
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        // Alt alone goes to the menu bar; the letters that pick menus and items are underlined.
        if (hint == SH_MenuBar_AltKeyNavigation || hint == SH_UnderlineShortcut) return 1;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }

private:
    bool m_compactTabs;

    static void drawFrame(QPainter* painter, const QRect& rect) {
        painter->save();
        QPen pen(focusFrameColor(), 2, Qt::DashLine);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRectF(rect).adjusted(1, 1, -1, -1));
        painter->restore();
    }
};

bool takesText(const QWidget* w) {
    if (const auto* e = qobject_cast<const QPlainTextEdit*>(w)) return !e->isReadOnly();
    if (const auto* e = qobject_cast<const QTextEdit*>(w)) return !e->isReadOnly();
    return false;
}

// Grids and multi-line fields let Tab go on to the next control. A browser keeps Tab for its
// links and passes it on after the last one.
void letTabLeave(QObject* o) {
    if (auto* view = qobject_cast<QAbstractItemView*>(o))
        view->setTabKeyNavigation(false);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(o))
        plain->setTabChangesFocus(true);
    else if (auto* text = qobject_cast<QTextEdit*>(o); text && !qobject_cast<QTextBrowser*>(o))
        text->setTabChangesFocus(true);
}

class TTabLeavesFields final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish) {
            letTabLeave(watched);
            return false;
        }
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            // The frame that shows the focus is drawn again.
            if (auto* area = qobject_cast<QAbstractScrollArea*>(watched)) area->update();
            return false;
        }
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        auto* w = qobject_cast<QWidget*>(watched);
        if (key->key() != Qt::Key_Tab || key->modifiers() != Qt::ControlModifier || !takesText(w))
            return false;
        // Ctrl+Tab types the TAB that Tab no longer does.
        if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
            plain->insertPlainText(QStringLiteral("\t"));
        else if (auto* text = qobject_cast<QTextEdit*>(w))
            text->insertPlainText(QStringLiteral("\t"));
        return true;
    }
};

QString baseStyleName() {
    QStyle* style = QApplication::style();
    if (auto* focus = dynamic_cast<TFocusFrameStyle*>(style)) style = focus->baseStyle();
    return style ? style->name() : QString();
}

} // namespace

QColor focusFrameColor() {
    return QColor(0xE0, 0x60, 0x00);
}

QStyle* newFocusFrameStyle(bool compactTabs) {
    return new TFocusFrameStyle(QStyleFactory::create(baseStyleName()), compactTabs);
}

void installKeyboardFocus() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) ||
        !installAppFilterOnce<TTabLeavesFields>("TabLeavesFields"))
        return;
    for (QWidget* w : QApplication::allWidgets()) letTabLeave(w);
    if (!dynamic_cast<TFocusFrameStyle*>(QApplication::style())) QApplication::setStyle(newFocusFrameStyle());
}

} // namespace clavora
