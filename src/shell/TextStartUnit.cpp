#include "shell/TextStartUnit.h"

#include "shell/AppFilterUnit.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTimer>

#include <utility>

namespace clavora {

namespace {

const char* const kShowsStart = "clavoraShowsTextStart";

// Keeps one field's cursor at the start while nobody types in it.
class TFieldStart final : public QObject {
public:
    explicit TFieldStart(QLineEdit* field) : QObject(field), m_field(field) {
        // Text written by the program moves the cursor to its end; what the user types or
        // pastes (also keys a test sends to a field without the focus) leaves it where it is.
        connect(field, &QLineEdit::textEdited, this, [this] {
            m_edited = true;
            ++m_typed;
        });
        connect(field, &QLineEdit::textChanged, this, [this] {
            if (!m_typing && !m_edited) toStartUnlessInUse();
        });
        // The same text written again moves the cursor without a change of text; so does a
        // cursor the program places itself, which the keys that follow may need. The cursor
        // goes back to the start after the moment's events, unless something was typed.
        connect(field, &QLineEdit::cursorPositionChanged, this, [this] {
            if (std::exchange(m_edited, false) || m_typing || m_field->hasFocus()) return;
            QTimer::singleShot(0, this, [this, typed = m_typed] {
                if (typed == m_typed) toStartUnlessInUse();
            });
        });
        field->installEventFilter(this);
        toStartUnlessInUse();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A field being destroyed is no longer one.
        if (watched != m_field || !qobject_cast<QLineEdit*>(watched)) return false;
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::InputMethod:
            // The key goes on to the field (and to every other filter) as it would without
            // this one; what it changes is known as typed until its delivery is over: until
            // its release, or the events after it.
            m_edited = false;
            ++m_typed;
            m_typing = true;
            if (!m_endOfKeyQueued) {
                m_endOfKeyQueued = true;
                QTimer::singleShot(0, this, [this] {
                    m_endOfKeyQueued = false;
                    m_typing = false;
                });
            }
            return false;
        case QEvent::KeyRelease:
            m_typing = false;
            return false;
        case QEvent::FocusOut: {
            // A pop-up (a context menu, a box's list), the menu bar (Alt, a menu closed by
            // Escape) or another window takes the focus only for a while: the field stays as
            // the user left it.
            m_edited = false;
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason &&
                reason != Qt::MenuBarFocusReason && m_field->cursorPosition() != 0)
                m_field->setCursorPosition(0);
            return false;
        }
        default:
            return false;
        }
    }

private:
    // A selection the program made (an editor that selects all) stays.
    void toStartUnlessInUse() {
        if (!m_field->hasFocus() && !m_field->hasSelectedText() && m_field->cursorPosition() != 0)
            m_field->setCursorPosition(0);
    }
    QLineEdit* m_field;
    bool m_typing = false; // a key is being delivered to the field
    bool m_endOfKeyQueued = false;
    bool m_edited = false;
    unsigned m_typed = 0; // counts what was typed, so that a later look sees whether anything was
};

// Every field is given its start when it is polished, before it is first shown.
class TFieldsShowStart final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish)
            if (auto* field = qobject_cast<QLineEdit*>(watched)) showTextStart(field);
        return false;
    }
};

} // namespace

void showTextStart(QLineEdit* field) {
    if (!field || field->property(kShowsStart).toBool()) return;
    field->setProperty(kShowsStart, true);
    new TFieldStart(field);
}

void showTextStart(QComboBox* box) {
    if (box) showTextStart(box->lineEdit());
}

void installTextStarts() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) ||
        !installAppFilterOnce<TFieldsShowStart>("FieldsShowStart"))
        return;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* field = qobject_cast<QLineEdit*>(w)) showTextStart(field);
}

} // namespace clavora
