#pragma once
// The content window: the main window's central widget, on which the program's own dialogs
// open in window frames. While a dialog with backdrop is open, the rest of the window lies
// under a washed-out picture of itself (shared by nested dialogs), its menus are disabled and
// its other children hidden; a wait panel is left out of the picture and comes back after.
#include <QImage>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace clavora {

class TContentFrame;
class TWindowFrame;
class TWaitPanel;

// Each channel moves halfway towards a grey of the pixel's own mean (contrast halved
// around mid-grey): black becomes 32, white 223.
QImage washOut(const QImage& picture);
// The backdrop still covers a client area smaller than the picture plus 10 in both directions.
bool backdropCovers(const QSize& client, const QSize& picture);

class TContentForm;

class TUnsharpImage final : public QLabel {
    Q_OBJECT
public:
    explicit TUnsharpImage(TContentForm* form);
    ~TUnsharpImage() override;
    void showOver();
    void updateVisibility();
    bool active() const { return m_active; }
    int32_t level() const { return m_level; }
    QSize pictureSize() const { return m_pictureSize; }

private:
    TContentForm* m_form;
    bool m_active = false;
    int32_t m_level;
    QSize m_pictureSize;
    QList<QPointer<QAction>> m_disabledMenus;
    QList<QPointer<QWidget>> m_hidden;
    QList<QPointer<TWaitPanel>> m_panelsAside;
};

class TContentForm : public QWidget {
    Q_OBJECT
public:
    explicit TContentForm(QWidget* parent = nullptr);
    ~TContentForm() override;

    // The client area as a picture (the backdrop is made of it).
    virtual QImage paintToBitmap();

    TWindowFrame* newWindowFrame(bool withBackdrop);
    void freeFinishedFrames();
    void bringWindowFrameToTop(TContentFrame* frame);
    TWindowFrame* topWindowFrame() const;
    void releaseWindowFrame(TContentFrame* frame, bool drop, int32_t level);
    void removeBackdropIfLevel(int32_t& level);
    // Closes every window frame, top first, with result 11. With force each one closes;
    // without, a frame whose close query refuses stays open and the answer is false.
    bool closeAllWindowFrames(bool force = true);
    void centerFrame(TContentFrame* frame);
    int32_t makeBackdrop();

    bool closing() const { return m_closing; }
    TUnsharpImage* backdrop() const { return m_backdrop.data(); }
    // A dialog with backdrop is open (the window beneath is washed out and waits).
    bool dialogShown() const { return m_backdrop && m_backdrop->active(); }
    int stackCount() const { return static_cast<int>(m_stack.size()); }
    int frameCount() const { return static_cast<int>(m_frames.size()); }

signals:
    // The first dialog with backdrop came up (true), or the last one went (false): windows that
    // stay on top of the main window make way for it.
    void dialogShownChanged(bool shown);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_closing = false;
    QList<QPointer<TContentFrame>> m_frames;
    QList<QPointer<TContentFrame>> m_stack;
    QPointer<TUnsharpImage> m_backdrop;
};

// Resets the counter of backdrop levels (tests).
void resetBackdropLevels();

// The content form a window of the owner opens in: the owner itself, its top-level window, or
// the first content form inside that window; nullptr when none.
TContentForm* contentFormOf(QWidget* owner);

} // namespace clavora
