/*
 * Places frames within their parent, takes them off the content window when they die, and loads
 * and saves size-limited JPEGs. On a content window centring goes through the form, which uses the
 * same centeredPos as the other parents. A window frame and its content refer to each other
 * through m_host and m_content, and the destructor cuts both links. loadJpegFile checks a file
 * cheaply before it hands the bytes to loadJpegFromText.
 */
#include "shell/ContentFrameUnit.h"

#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/PictureBudgetUnit.h"
#include "shell/WindowFrameUnit.h"
#include "shell/ZoomUnit.h"

#include <QAbstractScrollArea>
#include <QBuffer>
#include <QFile>
#include <QScrollBar>
#include <QWheelEvent>

namespace clavora {

TContentFrame::TContentFrame(QWidget* parent) : QFrame(parent) {
    // Without this a child widget does not paint its own Window colour, and the parent would show
    // through.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, bgrColor(0xD0D0D0));
    setPalette(p);
}

TContentFrame::~TContentFrame() {
    // Must come before releaseFromForm, which passes m_destroying as the drop flag: only then does
    // the frame leave m_frames as well as the stack.
    markDestroying();
    releaseFromForm();
    // The partner's link is cleared only if it still points here, as the partner may have been
    // joined to another frame since.
    if (m_host && m_host->m_content == this) m_host->m_content = nullptr;
    if (m_content && m_content->m_host == this) m_content->m_host = nullptr;
    UnregisterFormTranslator(GlobalLngEnv(), this);
}

void TContentFrame::markDestroying() {
    if (m_destroying) return;
    // The flag is set before the callback, so a nested call returns at once. The callback is moved
    // out first, so it runs once and may itself change OnFrameDestroy.
    m_destroying = true;
    if (OnFrameDestroy) {
        auto fn = std::move(OnFrameDestroy);
        fn(this);
    }
}

TWindowFrame* TContentFrame::host() const { return qobject_cast<TWindowFrame*>(m_host.data()); }

TContentForm* TContentFrame::contentForm() const { return qobject_cast<TContentForm*>(parentWidget()); }

void TContentFrame::releaseFromForm() {
    // Level 0 makes the form leave the backdrop alone. A frame that is not being destroyed leaves
    // the stack only.
    if (TContentForm* f = contentForm()) f->releaseWindowFrame(this, m_destroying, 0);
}

void TContentFrame::placeInParent() {
    if (m_placement == plCentered)
        centerInParent();
    else if (m_placement == plFill)
        fillParent();
}

void TContentFrame::setCentered() {
    m_placement = plCentered;
    centerInParent();
}

// A frame of 400 x 300 in 1000 x 800 goes to (300, 250). One 1200 wide would get -100 and is held
// at 0, so its left edge stays in view.
QPoint centeredPos(const QSize& size, const QSize& parentSize) {
    return QPoint(std::max(0, (parentSize.width() - size.width()) / 2),
                  std::max(0, (parentSize.height() - size.height()) / 2));
}

void TContentFrame::centerInParent() {
    if (TContentForm* f = contentForm()) {
        f->centerFrame(this);
        return;
    }
    if (!parentWidget()) return;
    move(centeredPos(size(), parentWidget()->contentsRect().size()));
    storeOrigBounds(this);
}

void TContentFrame::fillParent() {
    if (!parentWidget()) return;
    setGeometry(0, 0, parentWidget()->contentsRect().width(), parentWidget()->contentsRect().height());
    storeOrigBounds(this);
}

TWindowFrame* TContentFrame::showInWindowFrame(TContentForm* form, int mode, bool withBackdrop) {
    if (!form) return nullptr;
    TWindowFrame* w = form->newWindowFrame(withBackdrop);
    if (!w) return nullptr;
    w->setContent(this, mode == 2);
    if (mode == 3) w->maximize();
    return w;
}

void TContentFrame::wheelEvent(QWheelEvent* event) {
    // Only the sign counts: a turn of 30 or of 120 moves the nearest enclosing scroll area by one
    // single step, upwards when positive.
    const int delta = event->angleDelta().y();
    for (QWidget* p = parentWidget(); p && delta != 0; p = p->parentWidget()) {
        if (auto* a = qobject_cast<QAbstractScrollArea*>(p)) {
            a->verticalScrollBar()->triggerAction(delta > 0 ? QAbstractSlider::SliderSingleStepSub
                                                            : QAbstractSlider::SliderSingleStepAdd);
            break;
        }
    }
    // Accepted in every case, so that Qt does not pass the event on to the parents and scroll a
    // second time.
    event->accept();
}

// Example with a parent of 1000 x 600 and a frame 300 wide: (950, 580) becomes (930, 530), and a
// left of -250 becomes -230. A top down to -10 is tolerated; -11 becomes 0.
QPoint keepReachablePos(const QPoint& pos, const QSize& size, const QSize& parentSize) {
    int left = pos.x();
    int top = pos.y();
    if (top < -10) top = 0;
    if (top > parentSize.height() - 70) top = parentSize.height() - 70;
    if (left > parentSize.width() - 70) left = parentSize.width() - 70;
    // The test for a negative left lets a frame narrower than 70 rest near the left edge: at width
    // 50, left 5 stays although 70 - 50 is 20, but left -1 becomes 20.
    if (left < 0 && left < 70 - size.width()) left = 70 - size.width();
    return QPoint(left, top);
}

bool TContentFrame::keepReachable(bool apply) {
    if (!parentWidget()) return false;
    const QPoint p = keepReachablePos(pos(), size(), parentWidget()->contentsRect().size());
    const bool out = p != pos();
    if (apply && out) {
        move(p);
        storeOrigBounds(this);
    }
    return out;
}

// True only when the state really changed, so a caller can tell whether there is something to
// undo.
bool TContentFrame::setHostEnabled(bool enabled) {
    if (!m_host || m_host->isEnabled() == enabled) return false;
    m_host->setEnabled(enabled);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Pictures

namespace {
constexpr int64_t kMinJpegFile = 600;
constexpr int64_t kMaxJpegFile = 32 * 1024 * 1024;

QByteArray encodeJpeg(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    image.save(&buf, "JPEG", quality);
    return bytes;
}
} // namespace

bool hasJfifMark(const QByteArray& bytes) { return bytes.size() >= 10 && bytes.mid(6, 4) == "JFIF"; }

QImage loadPictureIntoBitmap(const QString& fileName) {
    if (fileName.isEmpty()) return QImage();
    const QImage img = readPictureFileWithinBudget(fileName);
    if (img.isNull()) return QImage();
    return img.convertToFormat(QImage::Format_RGB888);
}

QByteArray encodeJpegLimited(const QImage& image, int64_t maxBytes, const TJpegEncoder& encoder) {
    // Both branches give a temporary function object; binding it to a const reference keeps it
    // alive until the end of the function.
    const TJpegEncoder& enc = encoder ? encoder : TJpegEncoder(encodeJpeg);
    int quality = 95;
    QByteArray out = enc(image, quality);
    // With a limit of 100000, results of 150000 at 95, 120000 at 90 and 90000 at 85 end the loop
    // at 85. At most 16 encodings are made, the last at quality 20. A limit below 1 means no
    // limit: one encoding at 95.
    while (maxBytes >= 1 && out.size() > maxBytes && quality - 5 >= 20) {
        quality -= 5;
        out = enc(image, quality);
    }
    return out;
}

bool saveJpegLimited(const QImage& image, int64_t maxBytes, const QString& fileName) {
    const QByteArray bytes = encodeJpegLimited(image, maxBytes);
    // An image that cannot be encoded, such as a null one, gives no bytes; no file is written
    // then.
    if (bytes.isEmpty()) return false;
    TResultRec rec;
    return writeWholeFile(fileName, bytes, rec) && rec.Code == rOk;
}

QImage loadJpegFromText(const QByteArray& bytes) {
    if (!hasJfifMark(bytes)) return QImage();
    const QImage img = readPictureBytesWithinBudget(bytes, "JPEG");
    if (img.isNull()) return QImage();
    return img.convertToFormat(QImage::Format_RGB888);
}

QImage loadJpegFile(const QString& fileName) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) return QImage();
    const qint64 size = f.size();
    // Size and mark are tested before the bulk is read, so an unsuitable file costs 16 bytes at
    // most. The lower limit also keeps size - 16 positive.
    if (size < kMinJpegFile || size > kMaxJpegFile) return QImage();
    const QByteArray head = f.read(16);
    if (head.size() != 16 || !hasJfifMark(head)) return QImage();
    const QByteArray rest = f.read(size - 16);
    if (rest.size() != size - 16) return QImage();
    return loadJpegFromText(head + rest);
}

} // namespace clavora
