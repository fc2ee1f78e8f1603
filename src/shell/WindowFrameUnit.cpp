/*
 * Builds a dialog that lives inside its parent widget: a title bar, a middle for content or a
 * memo, and a foot with OK and Cancel. Buttons, Esc and Enter all end in closeWith, which lets
 * OnCloseQuery refuse and then has doClose store the result and hide the frame. While showModal
 * waits, m_waitLoop is set and doClose only ends that loop; showModal then runs OnClose and gives
 * the frame back to its form. Without a wait, doClose does both itself. An m_result of 0 means no
 * answer yet, so an answer has to be nonzero to end the wait. Mouse and resize events of the bar
 * come in through eventFilter, which drags the frame and places the bar's boxes.
 */
#include "shell/WindowFrameUnit.h"

#include "foundation/LngUnit.h"
#include "platform/AppTermination.h"
#include "shell/BasicsWinUnit.h"
#include "shell/BitmapFiltersUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/EnterKeyUnit.h"
#include "shell/ScrollingFormUnit.h"
#include "shell/WaitPanelUnit.h"
#include "shell/ZoomUnit.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollArea>

#include <algorithm>

namespace clavora {

namespace {
// Heights before zooming. The foot's buttons start at 12 and are 30 high, which leaves 14 below
// them in 56.
constexpr int kBarHeight = 34;
constexpr int kFootHeight = 56;

QFrame* colouredPanel(QWidget* parent, uint32_t bgr) {
    auto* p = new QFrame(parent);
    // Without this the palette's window colour would not be painted, and the parent would show
    // through.
    p->setAutoFillBackground(true);
    QPalette pal = p->palette();
    pal.setColor(QPalette::Window, bgrColor(bgr));
    p->setPalette(pal);
    return p;
}
} // namespace

TWindowFrame::TWindowFrame(QWidget* parent, int32_t backdropLevel)
    : TContentFrame(parent), m_backdropLevel(backdropLevel) {
    installEnterPressesFocusedButton();
    // An explicit hide: a child that was never hidden would appear together with its parent.
    hide();
    resize(506, 329);
    FullPanel = new QFrame(this);
    FullPanel->setObjectName(QStringLiteral("FullPanel"));
    FullPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    FullPanel->setLineWidth(2);
    FullPanel->setAutoFillBackground(true);
    FullPanel->setGeometry(rect());
    m_fullLayout = new QVBoxLayout(FullPanel);
    m_fullLayout->setContentsMargins(2, 2, 2, 2);
    m_fullLayout->setSpacing(0);

    WindowBar = colouredPanel(FullPanel, 0xFF0000);
    WindowBar->setObjectName(QStringLiteral("WindowBar"));
    WindowBar->setFixedHeight(zoomY(kBarHeight));
    // The bar is a plain QFrame, so its mouse and resize events are handled in this frame's
    // eventFilter.
    WindowBar->installEventFilter(this);
    WindowCaption = new QLabel(WindowBar);
    WindowCaption->setObjectName(QStringLiteral("WindowCaption"));
    // Presses on the caption fall through to the bar, so the frame can be dragged by its title
    // too.
    WindowCaption->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont barFont(QStringLiteral("Verdana"));
    barFont.setPixelSize(13);
    barFont.setBold(true);
    WindowCaption->setFont(barFont);
    QPalette capPal = WindowCaption->palette();
    capPal.setColor(QPalette::WindowText, Qt::white);
    WindowCaption->setPalette(capPal);
    WindowCaption->setTextFormat(Qt::PlainText);

    QFont btnFont(QStringLiteral("Verdana"));
    btnFont.setPixelSize(13);
    WindowCloseBtn = new QPushButton(QStringLiteral("X"), WindowBar);
    WindowCloseBtn->setObjectName(QStringLiteral("WindowCloseBtn"));
    WindowCloseBtn->setFont(btnFont);
    // The bar's boxes never take the focus on a click, so it stays in the content and okOnEnter
    // does not find the close box as the focused button.
    WindowCloseBtn->setFocusPolicy(Qt::NoFocus);
    FullscreenBtn = new QPushButton(QString(QChar(0x25A1)), WindowBar);
    FullscreenBtn->setObjectName(QStringLiteral("FullscreenBtn"));
    FullscreenBtn->setFocusPolicy(Qt::NoFocus);
    FullscreenBtn->hide();
    m_fullLayout->addWidget(WindowBar);

    FootPanel = new QFrame(FullPanel);
    FootPanel->setObjectName(QStringLiteral("FootPanel"));
    FootPanel->setFixedHeight(zoomY(kFootHeight));
    OkBtn = new QPushButton(FootPanel);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setGeometry(zoomX(20), zoomY(12), zoomX(117), zoomY(30));
    SetBitBtnDefaultCaption(OkBtn, 1);
    CancelBtn = new QPushButton(FootPanel);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(zoomX(152), zoomY(12), zoomX(117), zoomY(30));
    SetBitBtnDefaultCaption(CancelBtn, 2);
    // Keeps index 1 of the layout, between bar and foot, until setContent or addMemo takes that
    // place.
    m_fullLayout->addStretch(1);
    m_fullLayout->addWidget(FootPanel);

    connect(OkBtn, &QPushButton::clicked, this, [this] { closeWith(kResultOk); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { closeWith(kResultCancel); });
    connect(WindowCloseBtn, &QPushButton::clicked, this, [this] { closeWith(kResultClosed); });
    connect(FullscreenBtn, &QPushButton::clicked, this, [this] { toggleFullscreen(); });
    RegisterFormTranslator(this);
}

TWindowFrame::~TWindowFrame() {
    // Comes before releaseFromForm, which passes m_destroying on to the form.
    markDestroying();
    // A wait on this frame ends; it sees the frame gone and answers "closed".
    if (m_waitLoop) m_waitLoop->quit();
    m_waitLoop = nullptr;
    releaseFromForm();
}

// Puts the content into the scrolling middle of the frame. With sizeTo the frame is then sized
// around the content's design size; null content changes nothing.
void TWindowFrame::setContent(TContentFrame* content, bool sizeTo) {
    if (!content) return;
    // Read before the content goes into the scroll area, which may resize it.
    const QSize design = content->size();
    m_content = content;
    content->m_host = this;
    // The stretch keeps the place of the content between bar and footer.
    QLayoutItem* stretch = m_fullLayout->itemAt(1);
    // Only a spacer is removed here; a widget already standing at index 1 stays in the layout.
    if (stretch && stretch->spacerItem()) delete m_fullLayout->takeAt(1);
    // Content that needs more room than the window leaves it (a small or scaled screen, a
    // larger font) scrolls inside the frame; bar and buttons stay in sight.
    QScrollArea* scroll = newScrollingBody(FullPanel, content, QStringLiteral("ContentScroll"));
    m_fullLayout->insertWidget(1, scroll, 1);
    content->show();
    if (sizeTo) setContentSize(design.width(), design.height());
}

void TWindowFrame::sizeToContent() {
    if (!m_content) return;
    setContentSize(m_content->width(), m_content->height());
}

// The least size the content can do with, each dimension taken on its own. Null gives QSize's
// invalid -1 by -1, which loses every std::max in setContentSize, so a frame without content
// simply gets the size asked for.
QSize leastContentSize(const QWidget* content, int width) {
    if (!content) return {};
    // As a layout sees it: a minimum set on the widget counts, else what its own layout needs.
    const QSize hint = content->minimumSizeHint();
    const QSize set = content->minimumSize();
    // A widget without a layout reports a hint of -1, hence the floor of 0.
    QSize least(set.width() > 0 ? set.width() : std::max(hint.width(), 0),
                set.height() > 0 ? set.height() : std::max(hint.height(), 0));
    // Text that wraps needs more height at a narrower width.
    if (content->hasHeightForWidth())
        least.setHeight(std::max(least.height(), content->heightForWidth(std::max(width, least.width()))));
    return least;
}

void TWindowFrame::setContentSize(int width, int height) {
    // The content is never given less than it needs: its fonts are the zoom's by now, and a
    // minimum it set (often a zoomed design width) is more than its size hint may say.
    // Text that wraps is measured at the width the frame gets, not the width it asked for.
    const QWidget* parent = parentWidget();
    const int given = parent ? std::min(width, parent->width() - 8) : width;
    const QSize least = leastContentSize(m_content, given);
    // The 8 is the panel's edge: line width 2 and layout margin 2 on each of two sides. Content of
    // 400 by 300, unzoomed and with bar and foot shown, gives 408 by 300 + 8 + 34 + 56 = 398, if
    // the parent has room.
    int w = std::max(width, least.width()) + 8;
    // The buttons of the foot stand whole beside each other.
    if (!FootPanel->isHidden())
        for (const QPushButton* b : {OkBtn, CancelBtn})
            if (!b->isHidden()) w = std::max(w, b->geometry().right() + zoomX(20));
    int h = std::max(height, least.height()) + 8;
    if (!WindowBar->isHidden()) h += WindowBar->height();
    if (!FootPanel->isHidden()) h += FootPanel->height();
    // A frame never outgrows the window it lives in (a large zoom step): its layout shares out
    // what there is, and a page that needs more scrolls.
    if (parent) {
        w = std::min(w, parent->width());
        h = std::min(h, parent->height());
    }
    const QSize old = size();
    resize(w, h);
    storeOrigBounds(this);
    // Centred only on a real change of size, so a frame the user has dragged stays where it is
    // when the same size is set again.
    if (size() != old) centerInParent();
}

void TWindowFrame::setTitle(const QString& text, uint8_t lang) {
    SetComponentText(WindowCaption, QStringLiteral("  ") + text, lang);
    // Falls back to the text as given when the call above leaves the label empty. The two leading
    // blanks are the caption's indent; title() trims them off.
    if (WindowCaption->text().isEmpty()) WindowCaption->setText(QStringLiteral("  ") + text);
    WindowCaption->adjustSize();
}

QString TWindowFrame::title() const { return WindowCaption->text().trimmed(); }

void TWindowFrame::addFootGradient() {
    // Made once; further calls keep the first image.
    if (m_footGradient) return;
    m_footGradient = createGradientImage(FootPanel, 100);
}

QFrame* TWindowFrame::addTopPanel() {
    auto* p = new QFrame(FullPanel);
    // The panel is outside the layout and placed once, from where the bar is now. QRect's bottom()
    // is the last row inside, so + 1 reaches the edge and 4 more make the gap.
    p->move(2, WindowBar->geometry().bottom() + 1 + 4);
    p->show();
    return p;
}

// The memo takes the same place as the content of setContent, between bar and foot, with all the
// spare height.
QPlainTextEdit* TWindowFrame::addMemo() {
    auto* m = new QPlainTextEdit(FullPanel);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QLayoutItem* stretch = m_fullLayout->itemAt(1);
    if (stretch && stretch->spacerItem()) delete m_fullLayout->takeAt(1);
    m_fullLayout->insertWidget(1, m, 1);
    return m;
}

void TWindowFrame::closeWith(int result) {
    // A hidden frame has been answered already, so a second click or key cannot close it twice.
    if (!isVisible()) return;
    if (OnCloseQuery) {
        bool canClose = true;
        OnCloseQuery(this, result, canClose);
        if (!canClose) return;
    }
    doClose(result);
}

void TWindowFrame::doClose(int result) {
    m_result = result;
    hide();
    if (m_waitLoop) {
        m_waitLoop->quit();
        // OnClose and the release are left to showModal, which goes on once its loop returns;
        // doing them here too would run them twice.
        return;
    }
    if (OnClose) OnClose(this);
    releaseFromForm();
}

void TWindowFrame::releaseFromForm() {
    // With KeepBackdrop the form gets level 0 and m_backdropLevel keeps its value. Otherwise the
    // level is cleared below, so a second release, such as the destructor's, does not hand it over
    // again.
    const int32_t level = KeepBackdrop ? 0 : m_backdropLevel;
    TContentForm* f = contentForm();
    if (f) f->releaseWindowFrame(this, m_destroying, level);
    if (level != 0) m_backdropLevel = 0;
}

void TWindowFrame::removeBackdrop() {
    if (m_backdropLevel == 0) return;
    if (TContentForm* f = contentForm()) f->removeBackdropIfLevel(m_backdropLevel);
}

// Shows the frame and returns only when it is answered, the program ends or the frame is deleted.
// The last two give kResultClosed.
int TWindowFrame::showModal(QWidget* focusControl) {
    if (platform::applicationTerminating() || m_destroying) {
        m_result = kResultClosed;
        return kResultClosed;
    }
    // Event handlers may delete the frame while it waits; this guarded pointer becomes null then,
    // and no member may be touched afterwards.
    QPointer<TWindowFrame> self(this);
    m_result = 0;
    const TWaitPanelsAside aside(this);
    if (TContentForm* f = contentForm()) f->bringWindowFrameToTop(this);
    show();
    raise();
    if (focusControl) focusControl->setFocus(Qt::OtherFocusReason);
    else setFocus(Qt::OtherFocusReason);

    QEventLoop loop;
    m_waitLoop = &loop;
    onProgramEnd(&loop, [&loop] { loop.quit(); });
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    // The nesting level at which this wait is the innermost one. waitsForInput compares with it,
    // so a frame under another open wait answers false.
    m_waitNesting = nestingLevel() + 1;
    // An answer may already arrive here, so the loop below checks m_result before it waits.
    processMessagesCounted();
    int32_t result = 0;
    for (;;) {
        // The frame or its window was deleted while we waited: touch nothing of it.
        if (!self) return kResultClosed;
        if (m_result != 0) {
            result = m_result;
            break;
        }
        if (platform::applicationTerminating()) {
            m_result = kResultClosed;
            result = kResultClosed;
            hide();
            break;
        }
        m_waitNesting = nestingLevel() + 1;
        // A return from the loop is no proof of an answer; the next pass checks again and waits on
        // if there is none.
        execCounted(loop);
    }
    m_waitLoop = nullptr;
    m_waitNesting = -1;
    if (TContentForm* f = contentForm()) f->releaseWindowFrame(this, false, 0);
    if (OnClose) OnClose(this);
    // OnClose may have deleted the frame; the result was copied to a local for this case.
    if (!self) return result;
    releaseFromForm();
    return result;
}

bool TWindowFrame::waitsForInput() const {
    return m_waitLoop && nestingLevel() == m_waitNesting;
}

void TWindowFrame::maximize() {
    if (m_placement == plFill) return;
    m_storedPlacement = m_placement;
    m_storedBounds = geometry();
    fillParent();
    m_placement = plFill;
}

void TWindowFrame::restoreSize() {
    // A default QRect has right and bottom at -1, so nothing is restored where no bounds were
    // stored.
    if (m_placement != plFill || m_storedBounds.right() < 1 || m_storedBounds.bottom() <= 0) return;
    setGeometry(m_storedBounds);
    keepReachable(true);
    m_placement = m_storedPlacement;
    // Centred anew, as the parent may have another size than when the bounds were stored.
    if (m_placement == plCentered) centerInParent();
}

void TWindowFrame::setSizeWithin(int width, int height) {
    if (!parentWidget()) return;
    const QSize c = parentWidget()->contentsRect().size();
    // Leaves 40 pixels of the parent free each way: 1000 by 500 asked for in a parent of 800 by
    // 600 gives 760 by 500, at the top left corner.
    setGeometry(0, 0, std::min(width, c.width() - 40), std::min(height, c.height() - 40));
    storeOrigBounds(this);
}

bool TWindowFrame::cancelOnEscape(int key) {
    if (key != Qt::Key_Escape || !isVisible() || !isEnabled()) return false;
    if (!CancelBtn || CancelBtn->isHidden() || !CancelBtn->isEnabled()) return false;
    closeWith(kResultCancel);
    // The key counts as used even when OnCloseQuery kept the frame open.
    return true;
}

bool TWindowFrame::okOnEnter(int key) {
    if ((key != Qt::Key_Return && key != Qt::Key_Enter) || !isVisible() || !isEnabled()) return false;
    // Enter on a button that has the focus presses that button (Cancel included), not OK.
    if (auto* focused = qobject_cast<QPushButton*>(window()->focusWidget());
        focused && isAncestorOf(focused) && focused->isVisible() && focused->isEnabled()) {
        focused->click();
        return true;
    }
    // Else the default button: OK, or Cancel where it is the frame's one answer (Close).
    for (QPushButton* b : {OkBtn, CancelBtn}) {
        if (!b || !b->isDefault() || b->isHidden() || !b->isEnabled()) continue;
        b->click();
        return true;
    }
    return false;
}

void TWindowFrame::keyPressEvent(QKeyEvent* event) {
    if (cancelOnEscape(event->key()) || okOnEnter(event->key())) {
        event->accept();
        return;
    }
    TContentFrame::keyPressEvent(event);
}

void TWindowFrame::resizeEvent(QResizeEvent* event) {
    TContentFrame::resizeEvent(event);
    // FullPanel is in no layout of the frame, so it has to follow the size by hand.
    FullPanel->setGeometry(rect());
}

void TWindowFrame::placeBarButtons() {
    // The boxes follow the zoom as their places do, and stay within the bar when the zoom
    // makes it lower than the design.
    // The caption and the boxes' letters grow with the zoom as the bar does.
    for (QWidget* text : {static_cast<QWidget*>(WindowCaption), static_cast<QWidget*>(WindowCloseBtn)})
        if (text->font().pixelSize() != zoomY(13)) {
            QFont f = text->font();
            f.setPixelSize(zoomY(13));
            text->setFont(f);
        }
    const int w = WindowBar->width();
    const int h = std::min(zoomY(25), WindowBar->height());
    const int top = (WindowBar->height() - h) / 2;
    // Unzoomed, in a bar 500 wide, the close box covers 460 to 491, the fullscreen box 424 to 455,
    // and the caption ends at 420.
    WindowCloseBtn->setGeometry(w - zoomX(40), top, zoomX(31), h);
    FullscreenBtn->setGeometry(w - zoomX(76), top, zoomX(31), h);
    WindowCaption->setGeometry(0, 0, std::max(0, w - zoomX(80)), WindowBar->height());
}

void TWindowFrame::toggleFullscreen() {
    if (m_placement == plFill)
        restoreSize();
    else
        maximize();
}

bool TWindowFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched != WindowBar) return TContentFrame::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Resize:
        placeBarButtons();
        break;
    case QEvent::MouseButtonPress:
        m_dragStart = static_cast<QMouseEvent*>(event)->position().toPoint();
        m_dragging = true;
        return true;
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (!m_dragging || !(me->buttons() & Qt::LeftButton)) break;
        const QPoint d = me->position().toPoint() - m_dragStart;
        // The position is relative to the bar, which moves along with the frame, so the distance
        // is measured from the same m_dragStart each time and added to the current place.
        if (!d.isNull()) move(pos() + d);
        return true;
    }
    case QEvent::MouseButtonRelease:
        storeOrigBounds(this);
        if (m_dragging) {
            m_dragging = false;
            keepReachable(true);
        }
        return true;
    case QEvent::MouseButtonDblClick:
        if (!FullscreenBtn->isHidden() && FullscreenBtn->isEnabled()) {
            // Ends a drag before the size changes, so a mouse move still waiting cannot shift the
            // frame.
            m_dragging = false;
            processMessagesCounted();
            toggleFullscreen();
        }
        return true;
    default:
        break;
    }
    return TContentFrame::eventFilter(watched, event);
}

} // namespace clavora
