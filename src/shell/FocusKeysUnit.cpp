#include "shell/FocusKeysUnit.h"

#include "platform/Clock.h"
#include "shell/AppFilterUnit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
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
        if (element == CE_MenuBarItem && (option->state & State_Selected) &&
            !(option->state & State_Sunken) && widget && widget->hasFocus()) {
            // The menu bar holds the keyboard (after Alt, or a menu closed by Escape): the title
            // that Enter or Down opens wears the frame (the base style marks only an open one).
            QProxyStyle::drawControl(element, option, painter, widget);
            drawFrame(painter, option->rect);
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
        if (element == PE_FrameLineEdit && (option->state & State_HasFocus)) {
            // A one-line field shows the focus as every other control does, not as a thin
            // outline in the highlight colour.
            drawWithoutFocus(option, [&](const QStyleOption* plain) {
                QProxyStyle::drawPrimitive(element, plain, painter, widget);
            });
            drawFrame(painter, option->rect);
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        if ((control == CC_ComboBox || control == CC_SpinBox) && (option->state & State_HasFocus)) {
            // Choice boxes and number or date fields likewise.
            drawWithoutFocus(option, [&](const QStyleOption* plain) {
                QProxyStyle::drawComplexControl(control, static_cast<const QStyleOptionComplex*>(plain),
                                                painter, widget);
            });
            drawFrame(painter, option->rect);
            return;
        }
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        // Alt alone goes to the menu bar; the letters that pick menus and items are underlined.
        if (hint == SH_MenuBar_AltKeyNavigation || hint == SH_UnderlineShortcut) return 1;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }

private:
    bool m_compactTabs;

    // Draws the option's control by draw as if it had no focus (the option's own kind kept).
    template <class Draw> static void drawWithoutFocus(const QStyleOption* option, Draw draw) {
        const auto plainCopy = [&](const auto* typed) {
            auto plain = *typed;
            plain.state &= ~(State_HasFocus | State_KeyboardFocusChange);
            draw(&plain);
        };
        if (const auto* box = qstyleoption_cast<const QStyleOptionComboBox*>(option))
            plainCopy(box);
        else if (const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(option))
            plainCopy(spin);
        else if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option))
            plainCopy(frame);
        else
            plainCopy(option);
    }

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
        if (auto* box = qobject_cast<QComboBox*>(w); box && !box->isEditable())
            return typedIntoChoice(box, key);
        if (key->key() != Qt::Key_Tab || key->modifiers() != Qt::ControlModifier || !takesText(w))
            return false;
        // Ctrl+Tab types the TAB that Tab no longer does.
        if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
            plain->insertPlainText(QStringLiteral("\t"));
        else if (auto* text = qobject_cast<QTextEdit*>(w))
            text->insertPlainText(QStringLiteral("\t"));
        return true;
    }

private:
    // A closed choice box finds its entry by the whole typed text: a blank typed on within the
    // search's interval is part of it ("Staff 2") instead of opening the list.
    bool typedIntoChoice(QComboBox* box, const QKeyEvent* key) {
        const int64_t now = platform::currentClock().monotonicMs();
        const bool typingOn =
            m_typedInto == box && now - m_typedAtMs <= QApplication::keyboardInputInterval();
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier && typingOn &&
            !box->view()->isVisible()) {
            QKeyEvent blank(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral(" "));
            QCoreApplication::sendEvent(box, &blank);
            return true;
        }
        const QString text = key->text();
        const bool typed = !text.isEmpty() && text.at(0).isPrint() &&
                           !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        m_typedInto = typed ? box : nullptr;
        m_typedAtMs = now;
        return false;
    }

    QPointer<QComboBox> m_typedInto;
    int64_t m_typedAtMs = 0;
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
