#pragma once
// The base of every dialog content and of the window frames: placement in the parent
// (centred or filling it), going into a window frame on a content window, staying reachable
// when dragged, passing wheel turns to a scrolling parent. Also the picture helpers of the
// cards and the output (JPEG loading and size-limited saving).
#include <QByteArray>
#include <QFrame>
#include <QImage>
#include <QPointer>
#include <QString>
#include <functional>

namespace clavora {

class TContentForm;
class TWindowFrame;

class TContentFrame : public QFrame {
    Q_OBJECT
public:
    enum Placement : int32_t { plNone = 0, plCentered = 1, plFill = 2 };

    explicit TContentFrame(QWidget* parent = nullptr);
    ~TContentFrame() override;

    // Off the stack and frame list of the content window that holds it (no backdrop change).
    virtual void releaseFromForm();
    // Centres or fills by the placement mode; the content window calls it on each resize.
    virtual void placeInParent();

    void setCentered();
    void centerInParent();
    void fillParent();
    // Opens this frame in a new window frame of the content window (mode 2: sized to this
    // frame, 3: maximized); null when the window is missing, closing or refuses.
    TWindowFrame* showInWindowFrame(TContentForm* form, int mode, bool withBackdrop);
    // Pulls the frame back so that 70 pixels stay inside the parent; true when it was out of reach.
    bool keepReachable(bool apply);
    bool setHostEnabled(bool enabled);

    bool destroying() const { return m_destroying; }
    int32_t placementMode() const { return m_placement; }
    void setPlacementMode(int32_t mode) { m_placement = mode; }
    bool finished() const { return m_finished; }
    void setFinished(bool f) { m_finished = f; }
    TWindowFrame* host() const;
    TContentFrame* content() const { return m_content.data(); }

    std::function<void(TContentFrame*)> OnFrameDestroy;

protected:
    void wheelEvent(QWheelEvent* event) override;
    // The content window that holds this frame (its parent), or null.
    TContentForm* contentForm() const;
    void markDestroying();

    bool m_destroying = false;
    int32_t m_placement = plNone;
    bool m_finished = false;
    QPointer<TContentFrame> m_host;
    QPointer<TContentFrame> m_content;
    friend class TWindowFrame;
};

// Where a frame at pos with size goes so that it stays reachable in a parent of parentSize.
QPoint keepReachablePos(const QPoint& pos, const QSize& size, const QSize& parentSize);
// Where a frame of size is centred in a client area of parentSize (never negative).
QPoint centeredPos(const QSize& size, const QSize& parentSize);

// Picture helpers. A JPEG file starts with "JFIF" at bytes 7 to 10.
using TJpegEncoder = std::function<QByteArray(const QImage& image, int quality)>;
// The picture of a file in any readable format as a 24-bit image; null for a missing file.
QImage loadPictureIntoBitmap(const QString& fileName);
// JPEG at quality 95, then 90, ... down to 20 while it is larger than maxBytes (maxBytes ≥ 1);
// the last result even when still too large.
QByteArray encodeJpegLimited(const QImage& image, int64_t maxBytes, const TJpegEncoder& encoder = {});
bool saveJpegLimited(const QImage& image, int64_t maxBytes, const QString& fileName);
QImage loadJpegFromText(const QByteArray& bytes);
// Reads a JPEG file of 600 bytes to 32 MiB with the JFIF mark; null otherwise.
QImage loadJpegFile(const QString& fileName);
bool hasJfifMark(const QByteArray& bytes);

} // namespace clavora
