#pragma once
// A dialog inside the main window: a frame with its own title bar (caption, full-screen
// button, close button "X") that can be dragged, and a footer with OK and Cancel. showModal
// waits in a counted nested event loop and answers 1 OK, 2 Cancel, 11 closed (title-bar "X",
// program end, or the frame or its window deleted while waiting).
#include "shell/ContentFrameUnit.h"

#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdint>

class QMemo;
class QPlainTextEdit;

namespace clavora {

constexpr int kResultOk = 1;
constexpr int kResultCancel = 2;
constexpr int kResultClosed = 11;

// The least size a window frame gives its content when the content is width wide: the
// content's own minimum (set, else what its layout needs) and, for text that wraps, the height
// it takes at that width.
QSize leastContentSize(const QWidget* content, int width);

class TWindowFrame final : public TContentFrame {
    Q_OBJECT
public:
    explicit TWindowFrame(QWidget* parent = nullptr, int32_t backdropLevel = 0);
    ~TWindowFrame() override;

    void setContent(TContentFrame* content, bool sizeTo);
    void sizeToContent();
    // Sizes the frame for content of width × height, never less than the content needs
    // (leastContentSize) and never more than the window it lives in.
    void setContentSize(int width, int height);
    // The title (lang 7 German, 9 English, 176 composed: never translated).
    void setTitle(const QString& text, uint8_t lang);
    QString title() const;
    void addFootGradient();
    QFrame* addTopPanel();
    QPlainTextEdit* addMemo();
    void closeWith(int result);
    void doClose(int result);
    void releaseFromForm() override;
    void removeBackdrop();
    int showModal(QWidget* focusControl = nullptr);
    void maximize();
    void restoreSize();
    void setSizeWithin(int width, int height);
    // Esc answers Cancel while the Cancel button is visible and enabled; true when taken.
    bool cancelOnEscape(int key);
    // Enter presses the frame's button that has the focus; else OK, or Cancel where it is the
    // frame's one answer, where the frame's user made it the default button (setDefault) and it
    // is visible and enabled; true when taken.
    bool okOnEnter(int key);

    int32_t result() const { return m_result; }
    int32_t backdropLevel() const { return m_backdropLevel; }
    bool waiting() const { return m_waitLoop != nullptr; }
    // Whether the frame waits for its user right now: its own loop runs and no command started
    // in it is letting messages run.
    bool waitsForInput() const;
    bool KeepBackdrop = false;
    // May refuse a close (canClose starts true).
    std::function<void(TWindowFrame*, int result, bool& canClose)> OnCloseQuery;
    std::function<void(TWindowFrame*)> OnClose;

    QFrame* FullPanel;
    QFrame* WindowBar;
    QLabel* WindowCaption;
    QPushButton* WindowCloseBtn;
    QPushButton* FullscreenBtn;
    QFrame* FootPanel;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeBarButtons();
    void toggleFullscreen();

    QVBoxLayout* m_fullLayout;
    QRect m_storedBounds;
    int32_t m_storedPlacement = plNone;
    QPoint m_dragStart;
    bool m_dragging = false;
    QEventLoop* m_waitLoop = nullptr;
    int m_waitNesting = -1; // the nesting level inside the frame's own loop
    QLabel* m_footGradient = nullptr;
    int32_t m_result = 0;
    int32_t m_backdropLevel = 0;
};

} // namespace clavora
