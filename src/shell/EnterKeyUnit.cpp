#include "shell/EnterKeyUnit.h"

#include "shell/AppFilterUnit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

namespace clavora {

namespace {

// Key press `event` for `receiver` is Enter on a push button that takes it: the button is its
// window's focus, shown, enabled and opens no menu.
bool isEnterOnFocusedButton(QObject* receiver, const QEvent* event) {
    if (!event || event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    if (key->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier)) return false;
    auto* button = qobject_cast<QPushButton*>(receiver);
    if (!button || button->menu() || !button->isVisible() || !button->isEnabled()) return false;
    // The key reached the button as its window's focus (not passed on from a child).
    return button->window()->focusWidget() == button;
}

class TEnterOnFocusedButton final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!isEnterOnFocusedButton(watched, event)) return false;
        // A held key answers one box, not the next ones that open under it.
        if (!static_cast<QKeyEvent*>(event)->isAutoRepeat()) static_cast<QPushButton*>(watched)->click();
        event->accept();
        return true;
    }
};

} // namespace

void installEnterPressesFocusedButton() {
    installAppFilterOnce<TEnterOnFocusedButton>("EnterPressesFocusedButton");
}

} // namespace clavora
