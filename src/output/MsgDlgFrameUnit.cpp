/*
 * Shows a text in a modal window of the program's own and, for a question, returns the user's
 * answer. setText unifies the line breaks, then arrange sizes the label and the window around it,
 * or the frame itself while it has no window. Both dialogs get their window from
 * createMsgDlgWindow, show it and delete it afterwards; the information window adds an event
 * filter for Esc.
 */
#include "output/MsgDlgFrameUnit.h"

#include "foundation/LngUnit.h"
#include "shell/BitmapFiltersUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/WindowFrameUnit.h"
#include "shell/ZoomUnit.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPointer>

namespace clavora {

namespace {
// Esc answers OK in a window that has no Cancel button.
class TEscapeAsOk final : public QObject {
public:
    explicit TEscapeAsOk(TWindowFrame* window) : QObject(window), m_window(window) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            m_window->closeWith(kResultOk);
            // The key ends here, so the window's own Esc handling does not see it as well.
            return true;
        }
        return false;
    }

private:
    TWindowFrame* m_window;
};
} // namespace

TMsgDlgFrame::TMsgDlgFrame(QWidget* parent) : TContentFrame(parent) {
    setObjectName(QStringLiteral("MsgDlgFrame"));
    createGradientImage(this, 100);
    TextLabel = new QLabel(this);
    TextLabel->setObjectName(QStringLiteral("TextLabel"));
    TextLabel->setWordWrap(true);
    TextLabel->setTextFormat(Qt::PlainText);
    TextLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    zoomForm(this, 2, [this](TFormZoomer*) { arrange(); });
}

void TMsgDlgFrame::setText(const QString& text) {
    QString t = text;
    // The pairs go first: the other way round, each CR LF would become two line breaks.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    TextLabel->setText(t);
    arrange();
}

// The label keeps the full wrap width and only the frame follows the text. Unzoomed, a widest line
// of 250 pixels gives 40 + 250 + 40 = 330, while one of 600 counts as 400 and gives 480.
void TMsgDlgFrame::arrange() {
    const int width = zoomX(400);
    TextLabel->setFixedWidth(width);
    const int height = TextLabel->heightForWidth(width);
    TextLabel->setGeometry(zoomX(40), zoomY(20), width, height);
    // As wide as the widest line (at most the wrap width) + the margins.
    const QFontMetrics fm(TextLabel->font());
    int widest = 0;
    for (const QString& line : TextLabel->text().split(QLatin1Char('\n')))
        widest = std::max(widest, std::min(fm.horizontalAdvance(line), width));
    const QSize size(zoomX(40) + widest + zoomX(40), zoomY(20) + height + zoomY(20));
    if (TWindowFrame* w = host())
        w->setContentSize(size.width(), size.height());
    else
        resize(size);
}

TWindowFrame* createMsgDlgWindow(TContentForm* form, const QString& text) {
    // The frame lives over the program's window; without one there is none (a question then
    // answers "closed").
    TWindowFrame* window = form ? form->newWindowFrame(true) : nullptr;
    if (!window) return nullptr;
    auto* frame = new TMsgDlgFrame;
    frame->setText(text);
    window->setContent(frame, true);
    frame->setText(text); // sized again inside the window
    return window;
}

void showMsgDlgFrameInfo(TContentForm* form, const QString& text) {
    // Watches the window through the modal loop: if it is destroyed there, the pointer becomes
    // null and the delete at the end does nothing.
    QPointer<TWindowFrame> window = createMsgDlgWindow(form, text);
    if (!window) return;
    window->setTitle(QStringLiteral("Info"), kLangGerman);
    window->CancelBtn->hide();
    window->addFootGradient();
    window->OkBtn->setDefault(true);
    // Esc closes like OK: the window's own Esc answers Cancel only while Cancel is visible.
    auto* escape = new TEscapeAsOk(window);
    window->installEventFilter(escape);
    // A key press goes to the focused widget first, so the button needs the filter as well as the
    // window.
    window->OkBtn->installEventFilter(escape);
    window->showModal(window->OkBtn);
    delete window.data();
}

int askConfirmMsgDlgFrame(TContentForm* form, const QString& text) {
    QPointer<TWindowFrame> window = createMsgDlgWindow(form, text);
    if (!window) return kResultClosed;
    window->setTitle(QStringLiteral("Best\u00E4tigung"), kLangGerman);
    window->addFootGradient();
    const int result = window->showModal(window->OkBtn);
    delete window.data();
    return result;
}

} // namespace clavora
