#include "shell/WidgetPresenter.h"

#include "platform/Clock.h"
#include "shell/BasicsWinUnit.h"
#include "shell/EnterKeyUnit.h"
#include "shell/FocusKeysUnit.h"
#include "shell/WaitPanelUnit.h"
#include "shell/ZoomUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace clavora {

using platform::DialogType;
using platform::MessageAnswer;
using platform::MessageRequest;

namespace {

QStyle::StandardPixmap iconOf(DialogType type) {
    switch (type) {
    case DialogType::Warning:
        return QStyle::SP_MessageBoxWarning;
    case DialogType::Error:
        return QStyle::SP_MessageBoxCritical;
    case DialogType::Confirmation:
        return QStyle::SP_MessageBoxQuestion;
    case DialogType::Information:
        break;
    }
    return QStyle::SP_MessageBoxInformation;
}

// The text as shown: CR as line break; the blank lines that made room for an input field or
// a check box go, the widgets take that room.
QString shownText(const MessageRequest& r) {
    QString t = r.message;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (r.hasInput || !r.checkBoxText.isEmpty()) {
        while (t.endsWith(QLatin1Char('\n'))) t.chop(1);
        // The padding to 40 characters only widened the old dialog.
        while (t.endsWith(QLatin1Char(' '))) t.chop(1);
    }
    return t;
}

// Each line broken where it would be wider than maxWidth: at a blank where there is one, else
// anywhere (a long name without blanks); the label then never grows past the screen.
QString wrappedToWidth(const QString& text, const QFont& font, int maxWidth) {
    if (maxWidth <= 0) return text;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QStringList out;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(line, font);
        layout.setTextOption(option);
        layout.beginLayout();
        const qsizetype before = out.size();
        for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
            l.setLineWidth(maxWidth);
            QString part = line.mid(l.textStart(), l.textLength());
            // The blank a line was broken at stays out.
            if (l.textStart() + l.textLength() < line.size())
                while (part.endsWith(QLatin1Char(' '))) part.chop(1);
            out << part;
        }
        layout.endLayout();
        if (out.size() == before) out << QString();
    }
    return out.join(QLatin1Char('\n'));
}

// The widest a message text may be: two thirds of the screen's free width.
int maxMessageWidth(const QWidget* near) {
    const QScreen* screen = near ? near->screen() : QGuiApplication::primaryScreen();
    if (!screen) return 0;
    return screen->availableGeometry().width() * 2 / 3;
}

} // namespace

TMessageDialog::TMessageDialog(const MessageRequest& request, QWidget* parent)
    : QDialog(parent), m_request(request) {
    installEnterPressesFocusedButton();
    // A box is a window of its own, out of reach of the zoom's font propagation: it takes the
    // font of the window it stands over (zoomed as the user set it) before its text is measured.
    if (parent && parent->window()->font() != font()) setFont(parent->window()->font());
    installKeyboardFocus();
    setWindowTitle(request.caption);
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(zoomX(16), zoomY(14), zoomX(16), zoomY(12));
    outer->setSpacing(zoomY(12));

    auto* top = new QHBoxLayout;
    top->setSpacing(zoomX(14));
    if (!request.taskDialog) {
        auto* icon = new QLabel(this);
        icon->setObjectName(QStringLiteral("icon"));
        const int s = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        icon->setPixmap(style()->standardIcon(iconOf(request.type), nullptr, this).pixmap(s, s));
        icon->setAlignment(Qt::AlignTop);
        top->addWidget(icon, 0, Qt::AlignTop);
    }
    auto* text = new QLabel(this);
    text->setObjectName(QStringLiteral("message"));
    text->setTextFormat(Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (request.taskDialog) {
        QFont f = text->font();
        f.setPointSizeF(f.pointSizeF() * 1.15);
        text->setFont(f);
    }
    text->setText(wrappedToWidth(shownText(request), text->font(), maxMessageWidth(parent)));
    top->addWidget(text, 1);
    outer->addLayout(top);

    if (request.hasInput) {
        m_input = new QLineEdit(request.inputText, this);
        m_input->setObjectName(QStringLiteral("input"));
        m_input->setReadOnly(!request.inputEditable);
        m_input->setFixedWidth(request.inputWidth > 0 ? request.inputWidth : zoomX(380));
        outer->addWidget(m_input, 0, Qt::AlignHCenter);
    }
    if (!request.checkBoxText.isEmpty()) {
        m_check = new QCheckBox(request.checkBoxText, this);
        m_check->setObjectName(QStringLiteral("checkBox"));
        if (request.checkBoxWidth > 0) m_check->setMinimumWidth(request.checkBoxWidth);
        auto* row = new QHBoxLayout;
        row->addSpacing(request.checkBoxLeft > 0 ? request.checkBoxLeft : 0);
        row->addWidget(m_check);
        row->addStretch(1);
        outer->addLayout(row);
    }

    auto* row = new QHBoxLayout;
    row->setSpacing(zoomX(8));
    row->addStretch(1);
    for (const platform::DialogButton& b : request.buttons) {
        auto* btn = new QPushButton(b.caption, this);
        btn->setAutoDefault(false);
        // Chosen with the mouse or by Tab only: then Space or Enter presses it.
        if (request.answeredOnPurpose) btn->setFocusPolicy(Qt::TabFocus);
        btn->setMinimumWidth(zoomX(kDialogButtonWidth) + b.extraWidth);
        btn->setProperty("modalResult", b.result);
        const int result = b.result;
        connect(btn, &QPushButton::clicked, this, [this, result] { done(result); });
        m_buttons.append(btn);
        row->addWidget(btn);
    }
    row->addStretch(1);
    outer->addLayout(row);
    if (request.minWidth > 0) setMinimumWidth(request.minWidth);

    if (request.answeredOnPurpose) {
        // No default button and the focus on the text: Enter and Space typed on do nothing
        // until the box has stood for a moment (keyPressEvent).
        text->setFocusPolicy(Qt::StrongFocus);
        text->setFocus();
    } else if (QPushButton* preset = button(platform::defaultButtonResult(request))) {
        preset->setDefault(true);
        preset->setFocus();
    }
    if (m_input && request.inputEditable) {
        m_input->setFocus();
        m_input->selectAll();
    }
    adjustSize();
}

MessageAnswer TMessageDialog::answer() const {
    MessageAnswer a;
    a.result = result();
    a.checked = m_check && m_check->isChecked();
    a.inputText = m_input ? m_input->text() : m_request.inputText;
    return a;
}

QPushButton* TMessageDialog::button(int result) const {
    for (QPushButton* b : m_buttons)
        if (b->property("modalResult").toInt() == result) return b;
    return nullptr;
}

void TMessageDialog::centerOn(const QWidget* window) {
    adjustSize();
    if (!window) return;
    const QRect g = window->frameGeometry();
    QPoint at = g.center() - QPoint(width() / 2, height() / 2);
    // Kept on the screen, whatever the main window's place.
    if (const QScreen* screen = window->screen()) {
        const QRect free = screen->availableGeometry();
        at.setX(std::clamp(at.x(), free.left(), std::max(free.left(), free.right() - width())));
        at.setY(std::clamp(at.y(), free.top(), std::max(free.top(), free.bottom() - height())));
    }
    move(at);
    setProperty(kPlacedPropertyName, true);
}

void TMessageDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Esc answers with the button that changes nothing, where the dialog has one.
        if (m_request.escapeResult != platform::mrNone) done(m_request.escapeResult);
        event->accept();
        return;
    }
    const int key = event->key();
    if (m_request.answeredOnPurpose && !m_buttons.isEmpty() &&
        (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
        !(event->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier))) {
        // Read by now: the key answers with the box's default button, as on any other box.
        if (!event->isAutoRepeat() &&
            platform::currentClock().monotonicMs() - m_shownAtMs >= kMessageReadingMs)
            done(platform::defaultButtonResult(m_request));
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TMessageDialog::showEvent(QShowEvent* event) {
    m_shownAtMs = platform::currentClock().monotonicMs();
    QDialog::showEvent(event);
}

void TMessageDialog::closeEvent(QCloseEvent* event) {
    // The close box answers as Escape does; a box Escape does not answer stays standing.
    if (isVisible() && m_request.escapeResult == platform::mrNone) {
        event->ignore();
        return;
    }
    if (isVisible()) done(m_request.escapeResult);
    event->accept();
}

QWidget* dialogPlacementWindow(QObject* owner) {
    if (auto* w = qobject_cast<QWidget*>(owner)) return w->window();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w) && w->isVisible()) return w;
    // A window that hides the main window while it is open (the table import) owns the box.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) return modal;
    QWidget* active = QApplication::activeWindow();
    return active;
}

void WidgetPresenter::plainMessage(const QString& text) {
    MessageRequest r;
    r.caption = QApplication::applicationName();
    r.message = text;
    r.taskDialog = true;
    r.buttons.append(platform::DialogButton{platform::mrOk, QStringLiteral("OK"), 0});
    r.escapeResult = platform::mrOk;
    showMessage(r);
}

MessageAnswer WidgetPresenter::showMessage(const MessageRequest& request) {
    QWidget* place = dialogPlacementWindow(request.owner.data());
    TMessageDialog d(request, place);
    // A box stands above the windows that stay on top (the basket, the records generator): a
    // window manager keeps it below them otherwise, and the program looks stuck behind it.
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    if (std::any_of(windows.begin(), windows.end(), [&d](const QWidget* w) {
            return w != &d && w->isVisible() && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        }))
        d.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Closing a message box never ends the program, whatever windows are hidden meanwhile.
    d.setAttribute(Qt::WA_QuitOnClose, false);
    d.centerOn(place);
    // A program that ends takes its open questions with it.
    onProgramEnd(&d, [&d] { d.done(platform::mrNone); });
    const int rc = execCounted(d);
    MessageAnswer a = d.answer();
    a.result = rc;
    return a;
}

void installShellSeams() {
    static WidgetPresenter presenter;
    static TCountedMessagePump pump;
    platform::setPresenter(&presenter);
    platform::setMessagePump(&pump);
    installAccessLockWaitPanel();
}

} // namespace clavora
