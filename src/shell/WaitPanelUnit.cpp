#include "shell/WaitPanelUnit.h"

#include "database/AccessProtectUnit.h"
#include "domain/UnitCV100Globals.h"
#include "foundation/LngUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/UnitCV100Win.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/ZoomUnit.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace clavora {

namespace {
constexpr int kMargin = 30;

// Panels are searched through, never disabled themselves.
bool isPanel(const QWidget* w) {
    return w->metaObject() == &QFrame::staticMetaObject || w->metaObject() == &QWidget::staticMetaObject;
}

bool isUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}

// A wait panel's own controls (this one's or another's standing with it) still answer.
bool isOnWaitPanel(const QWidget* target) {
    for (const QWidget* w = target; w; w = w->parentWidget())
        if (qobject_cast<const TWaitPanel*>(w)) return true;
    return false;
}
} // namespace

TWaitPanel::TWaitPanel(QWidget* parent, const QString& message, const QString& cancelCaption) : QFrame(parent) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, bgrColor(0x808000));
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::ButtonText, Qt::black);
    setPalette(p);
    QFont f = parent ? parent->font() : font();
    f.setBold(true);
    setFont(f);
    m_message = new QLabel(this);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setText(message);
    m_message->move(kMargin, kMargin);
    if (!cancelCaption.isEmpty()) {
        m_cancel = new QPushButton(cancelCaption, this);
        QPalette bp = m_cancel->palette();
        bp.setColor(QPalette::ButtonText, Qt::black);
        m_cancel->setPalette(bp);
        connect(m_cancel, &QPushButton::clicked, this, [this] {
            m_cancelled = true;
            m_cancel->setEnabled(false);
            m_cancel->repaint();
        });
    }
    fitToMessage();
    // The panel places itself in the middle of its parent: a zoom step changes its font only,
    // and the panel then fits the message again, so that no word is cut.
    setZoomMode(this, 4);
    // ... and stays in the middle when its parent changes its size.
    if (parent) parent->installEventFilter(this);
}

bool TWaitPanel::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == parentWidget() && type == QEvent::Resize) layoutPanel();
    if (!isVisible()) return QFrame::eventFilter(watched, event);
    // The work behind the panel lets messages run: a click or key meant for the window behind
    // would change what it shows (another record, a refreshed card) while the work goes on.
    if (isUserInput(type) && watched->isWidgetType()) {
        auto* target = static_cast<QWidget*>(watched);
        if (!isOnWaitPanel(target) && target->window() == window()) return true;
    }
    // A keyboard shortcut (a menu item's, a page's, a menu title's Alt+letter) would start
    // another command in the window behind. Before a key is matched to a shortcut the focused
    // widget is asked whether it takes the key itself: here it does, so no shortcut matches and
    // the key press that follows is dropped above. A shortcut event that comes all the same
    // (sent to an action or a shortcut object) is dropped while this window is the active one.
    if (type == QEvent::ShortcutOverride && watched->isWidgetType()) {
        auto* target = static_cast<QWidget*>(watched);
        if (!isOnWaitPanel(target) && target->window() == window()) {
            event->accept();
            return true;
        }
    }
    if (type == QEvent::Shortcut && QApplication::activeWindow() == window()) {
        auto* target = qobject_cast<QWidget*>(watched);
        if (!target || !isOnWaitPanel(target)) return true;
    }
    return QFrame::eventFilter(watched, event);
}

void TWaitPanel::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    qApp->installEventFilter(this);
}

void TWaitPanel::hideEvent(QHideEvent* event) {
    qApp->removeEventFilter(this);
    QFrame::hideEvent(event);
}

void TWaitPanel::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    // The message and the button have their new font by now (a font reaches the children first).
    if (event->type() == QEvent::FontChange && m_message) fitToMessage();
}

void TWaitPanel::fitToMessage() {
    m_message->adjustSize();
    resize(m_message->width() + 2 * kMargin, m_message->height() + 2 * kMargin);
    m_nextTop = m_message->geometry().bottom() + 1 + kMargin;
    if (m_cancel) {
        const int w = QFontMetrics(m_cancel->font()).horizontalAdvance(m_cancel->text()) + zoomX(20);
        m_cancel->resize(w, m_cancel->sizeHint().height());
    }
    layoutPanel();
}

void TWaitPanel::layoutPanel() {
    int bottom = m_message->geometry().bottom() + 1;
    if (m_progress) {
        const int w = std::max(width() - 2 * kMargin, zoomX(200));
        if (w + 2 * kMargin > width()) resize(w + 2 * kMargin, height());
        m_progress->setGeometry(kMargin, m_nextTop, w, m_progress->sizeHint().height());
        bottom = m_progress->geometry().bottom() + 1;
    }
    if (m_cancel) {
        const int top = m_progress ? bottom + kMargin : m_nextTop;
        int left = (width() - m_cancel->width()) / 2;
        if (left < kMargin) {
            left = kMargin;
            resize(m_cancel->width() + 2 * kMargin, height());
        }
        m_cancel->move(left, top);
        bottom = m_cancel->geometry().bottom() + 1;
    }
    resize(width(), bottom + kMargin);
    if (QWidget* p = parentWidget()) {
        const QRect c = p->contentsRect();
        move((c.width() - width()) / 2, (c.height() - height()) / 2);
    }
}

void TWaitPanel::setMax(int n) {
    m_max = n < 1 ? 0 : n;
    if (!m_progress && m_max >= 1) {
        m_progress = new QProgressBar(this);
        m_progress->setTextVisible(false);
        m_progress->show();
        layoutPanel();
    }
    if (m_progress) m_progress->setMaximum(m_max);
}

void TWaitPanel::setPosition(int n) {
    m_position = n < 1 ? 0 : n;
    if (m_progress) m_progress->setValue(std::min(m_position, m_progress->maximum()));
}

void TWaitPanel::setMessage(const QString& message) {
    m_message->setText(message);
    m_message->adjustSize();
    if (m_message->width() + 2 * kMargin > width()) resize(m_message->width() + 2 * kMargin, height());
    layoutPanel();
    m_message->repaint();
}

TWaitPanelsAside::TWaitPanelsAside(const QWidget* waiting) {
    const auto setAside = [this, waiting](TWaitPanel* panel) {
        if (!panel->isVisible() || (waiting && (panel == waiting || waiting->isAncestorOf(panel)))) return;
        panel->hide();
        m_aside.append(panel);
    };
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* panel = qobject_cast<TWaitPanel*>(top)) setAside(panel);
        for (TWaitPanel* panel : top->findChildren<TWaitPanel*>()) setAside(panel);
    }
}

TWaitPanelsAside::~TWaitPanelsAside() {
    for (const QPointer<TWaitPanel>& panel : m_aside)
        if (panel) {
            panel->show();
            panel->raise();
        }
}

TWaitPanel* showWaitPanel(QWidget* parent, const QString& message, const QString& cancelCaption) {
    auto* p = new TWaitPanel(parent, message, cancelCaption);
    p->show();
    p->raise();
    return p;
}

void installAccessLockWaitPanel() {
    setCreateWaitPanelHook([](QObject* parent) -> TWaitPanelHandle {
        auto* w = qobject_cast<QWidget*>(parent);
        // A wait for another workstation's lock shows itself on the main window when the
        // caller named no window: nobody waits seconds without a sign.
        if (!w && !parent)
            if (TShellServices* services = shellServices())
                if (QWidget* main = services->host().mainWidget(); main && main->isVisible()) w = main;
        if (!w) return nullptr;
        TWaitPanel* panel = showWaitPanel(w, UnitCV100::GetText(45));
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QObject::connect(panel, &QObject::destroyed, [] { QApplication::restoreOverrideCursor(); });
        return TWaitPanelHandle(panel);
    });
}

void disableControls(QWidget* container, TControlList& list) {
    if (!container) return;
    for (QObject* o : container->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow()) continue;
        if (isPanel(w)) {
            disableControls(w, list);
        } else if (w->isEnabled()) {
            w->setEnabled(false);
            list.append(w);
        }
    }
}

void reenableControls(QWidget* container, TControlList& list, bool freeList) {
    if (container) {
        for (QObject* o : container->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (!w || w->isWindow()) continue;
            if (isPanel(w))
                reenableControls(w, list, false);
            else if (list.contains(w))
                w->setEnabled(true);
        }
    }
    if (freeList) list.clear();
}

QString guidToText(const QUuid& guid) {
    if (guid.isNull()) return QString();
    return guid.toString(QUuid::WithBraces).toUpper();
}

QUuid textToGuid(const QString& text) { return QUuid::fromString(text.trimmed()); }

} // namespace clavora
