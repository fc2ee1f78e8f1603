/*
 * Manages the dialogs that open on a content window: it lists their frames, keeps the order they
 * lie in and lays one washed-out backdrop beneath them. A new frame comes after a sweep of
 * finished ones and, if wanted, after the backdrop; frame and backdrop are tied by a level number,
 * and level 0 means no backdrop. Frames enter m_frames when created and m_stack when brought to
 * the top. Both lists hold guarded pointers, so an entry can turn null when its frame is deleted.
 */
#include "shell/ContentFormUnit.h"

#include "foundation/LngUnit.h"
#include "platform/GlobalResets.h"
#include "shell/BasicsWinUnit.h"
#include "shell/BitmapFiltersUnit.h"
#include "shell/WaitPanelUnit.h"
#include "shell/WindowFrameUnit.h"
#include "shell/ZoomUnit.h"

#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>

namespace clavora {

namespace {
// Raised before use, so the first backdrop has level 1 and 0 stays free to mean "none" in
// newWindowFrame and releaseWindowFrame.
int32_t g_levelCounter = 0;
const platform::GlobalResetRegistrar g_reset("shell.ContentFormUnit", [] { g_levelCounter = 0; });
} // namespace

void resetBackdropLevels() { g_levelCounter = 0; }

QImage washOut(const QImage& picture) {
    QImage img = picture;
    paleBitmap(img);
    return img;
}

// Strictly less, in both directions: a picture of 800 x 600 covers a client area up to 809 x 609,
// while 810 x 600 is no longer covered.
bool backdropCovers(const QSize& client, const QSize& picture) {
    return client.width() < picture.width() + 10 && client.height() < picture.height() + 10;
}

// ---------------------------------------------------------------------------------------------

TUnsharpImage::TUnsharpImage(TContentForm* form) : QLabel(form), m_form(form), m_level(++g_levelCounter) {
    hide();
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

// Undoes showOver. A hidden child is shown again only if it still exists and still belongs to the
// form. The wait panels were searched at any depth, so for them being a descendant is enough.
TUnsharpImage::~TUnsharpImage() {
    restoreMenuItems(m_disabledMenus);
    for (const QPointer<QWidget>& w : m_hidden)
        if (w && w->parentWidget() == m_form) w->show();
    // The wait panels that still wait come back, over the page, with what they say now.
    for (const QPointer<TWaitPanel>& panel : m_panelsAside)
        if (panel && m_form->isAncestorOf(panel)) {
            panel->show();
            panel->raise();
        }
}

void TUnsharpImage::showOver() {
    // The backdrop must not appear in the picture that is about to be painted.
    hide();
    // A wait panel is no part of the picture: washed out behind the dialog it would stand
    // there, outdated, for as long as the dialog is up.
    for (TWaitPanel* panel : m_form->findChildren<TWaitPanel*>()) {
        // A panel that is hidden already is not noted, otherwise the destructor would show it.
        if (!panel->isVisible()) continue;
        panel->hide();
        m_panelsAside.append(panel);
    }
    // The picture has to be taken before the loop below hides the children, or they would be
    // missing from it.
    const QImage picture = washOut(m_form->paintToBitmap());
    m_pictureSize = picture.size();
    setPixmap(QPixmap::fromImage(picture));
    m_active = true;
    if (auto* mw = qobject_cast<QMainWindow*>(m_form->window()))
        disableMenuItems(qobject_cast<QMenuBar*>(mw->menuWidget()), m_disabledMenus);
    for (QObject* o : m_form->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        // Children hidden beforehand are left out of m_hidden, so they stay hidden when the
        // backdrop goes. The wait panels put aside above are skipped here for the same reason.
        if (!w || w == this || w->isWindow() || !w->isVisible()) continue;
        m_hidden.append(w);
        w->hide();
    }
    setGeometry(0, 0, m_form->width(), m_form->height());
    show();
    raise();
}

// The picture is not made anew on a resize. When the window outgrows it the backdrop just hides,
// and it comes back once the window is small enough again.
void TUnsharpImage::updateVisibility() {
    if (!m_active) return;
    setVisible(backdropCovers(m_form->size(), m_pictureSize));
}

// ---------------------------------------------------------------------------------------------

TContentForm::TContentForm(QWidget* parent) : QWidget(parent) {
    // A click on its free room takes the focus from a field; Tab passes it by, as it shows none.
    setFocusPolicy(Qt::ClickFocus);
}

TContentForm::~TContentForm() {
    // Set first: from here on newWindowFrame returns null and removeBackdropIfLevel sends no
    // signal.
    m_closing = true;
    closeAllWindowFrames();
    // The frames go while this is still a content window, so that they can leave its lists.
    const QList<TContentFrame*> frames = findChildren<TContentFrame*>(Qt::FindDirectChildrenOnly);
    for (TContentFrame* f : frames) delete f;
    m_stack.clear();
    m_frames.clear();
    // Deleted by hand while the form is still whole, because the backdrop's destructor works on
    // m_form and its children.
    delete m_backdrop.data();
    UnregisterFormTranslator(GlobalLngEnv(), this);
}

QImage TContentForm::paintToBitmap() { return paintFormToBitmap(this); }

TWindowFrame* TContentForm::newWindowFrame(bool withBackdrop) {
    if (m_closing) return nullptr;
    freeFinishedFrames();
    int32_t level = 0;
    if (withBackdrop) {
        level = makeBackdrop();
        processMessagesCounted();
        if (m_closing) return nullptr;
    }
    auto* w = new TWindowFrame(this, level);
    m_frames.append(w);
    return w;
}

void TContentForm::freeFinishedFrames() {
    for (qsizetype i = m_frames.size() - 1; i >= 0; --i) {
        // Deleting a frame can take further entries off the list through releaseWindowFrame, so
        // the index is checked again on each round.
        if (i >= m_frames.size()) continue;
        QPointer<TContentFrame> f = m_frames[i];
        if (!f) {
            m_frames.removeAt(i);
            continue;
        }
        if (f->finished()) {
            // Off the list before the delete: when the frame's base destructor calls
            // releaseWindowFrame, that finds it no longer listed and stops after tidying the
            // stack.
            m_frames.removeAt(i);
            delete f.data();
        }
    }
}

void TContentForm::bringWindowFrameToTop(TContentFrame* frame) {
    if (!frame) return;
    // Removing first keeps one entry per frame; the end of the list is the top.
    m_stack.removeAll(frame);
    m_stack.append(frame);
    frame->raise();
}

TWindowFrame* TContentForm::topWindowFrame() const {
    for (qsizetype i = m_stack.size() - 1; i >= 0; --i)
        if (auto* w = qobject_cast<TWindowFrame*>(m_stack[i].data())) return w;
    return nullptr;
}

// Without drop the frame leaves the stack but stays in m_frames, where freeFinishedFrames can
// delete it later. Example: two dialogs share level 1. When the second closes, the first is still
// on the stack with level 1 and the backdrop stays; when the first closes, no such frame is left
// and the backdrop goes.
void TContentForm::releaseWindowFrame(TContentFrame* frame, bool drop, int32_t level) {
    m_stack.removeAll(frame);
    m_stack.removeAll(nullptr);
    if (!m_frames.contains(frame)) return;
    if (drop) m_frames.removeAll(frame);
    if (level == 0 || !m_backdrop || m_backdrop->level() != level) return;
    // Nested dialogs share the backdrop: it stays while another open frame shares its level.
    for (const QPointer<TContentFrame>& other : m_stack) {
        auto* w = qobject_cast<TWindowFrame*>(other.data());
        if (w && w != frame && w->backdropLevel() == level && !w->destroying()) return;
    }
    removeBackdropIfLevel(level);
}

void TContentForm::removeBackdropIfLevel(int32_t& level) {
    if (!m_backdrop || m_backdrop->level() != level) return;
    // The backdrop's destructor brings menus and children back before the signal below goes out.
    // The caller's level becomes 0, so it no longer refers to a backdrop.
    delete m_backdrop.data();
    level = 0;
    if (!m_closing) emit dialogShownChanged(false);
}

bool TContentForm::closeAllWindowFrames(bool force) {
    freeFinishedFrames();
    // Works on a copy, as closing changes m_stack. A frame deleted along with another one turns
    // null in the copy and is skipped.
    const QList<QPointer<TContentFrame>> stack = m_stack;
    bool allClosed = true;
    for (qsizetype i = stack.size() - 1; i >= 0; --i) {
        auto* w = qobject_cast<TWindowFrame*>(stack[i].data());
        if (!w) continue;
        if (force || !w->isVisible()) {
            w->doClose(kResultClosed);
            continue;
        }
        // closeWith may delete the frame, so it is looked at again only through a guarded pointer.
        // Gone or hidden counts as closed.
        const QPointer<TWindowFrame> frame = w;
        frame->closeWith(kResultClosed);
        if (frame && frame->isVisible()) allClosed = false;
    }
    return allClosed;
}

void TContentForm::centerFrame(TContentFrame* frame) {
    if (!frame) return;
    frame->move(centeredPos(frame->size(), size()));
    storeOrigBounds(frame);
}

int32_t TContentForm::makeBackdrop() {
    // A nested dialog gets the level of the backdrop that is already there; no new picture is
    // taken and no signal is sent.
    if (m_backdrop) return m_backdrop->level();
    auto* b = new TUnsharpImage(this);
    m_backdrop = b;
    b->showOver();
    // Read before the signal, since a slot could make the backdrop go.
    const int32_t level = b->level();
    emit dialogShownChanged(true);
    return level;
}

void TContentForm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_backdrop) m_backdrop->updateVisibility();
    for (TContentFrame* f : findChildren<TContentFrame*>(Qt::FindDirectChildrenOnly)) f->placeInParent();
}

void TContentForm::keyPressEvent(QKeyEvent* event) {
    // Only the topmost window frame is asked, for Escape first and then for Enter. A key it does
    // not use takes the normal way.
    if (TWindowFrame* w = topWindowFrame(); w && (w->cancelOnEscape(event->key()) || w->okOnEnter(event->key()))) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

TContentForm* contentFormOf(QWidget* owner) {
    if (!owner) return nullptr;
    if (auto* f = qobject_cast<TContentForm*>(owner)) return f;
    // The search does not climb beyond the owner's top-level window: a separate dialog without a
    // content form inside yields null, even if its parent window has one.
    QWidget* top = owner->window();
    if (auto* f = qobject_cast<TContentForm*>(top)) return f;
    return top ? top->findChild<TContentForm*>() : nullptr;
}

} // namespace clavora
