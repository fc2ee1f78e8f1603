#pragma once
// A text shown in a window frame of the content window: a memo with both scroll bars, read-only
// or editable, wrapped or not, with 12 pixels of space left and right of the text. The main
// window shows the component licence notice in it.
#include "shell/ContentFrameUnit.h"

#include <QPlainTextEdit>
#include <QString>
#include <memory>

class QWidget;

namespace clavora {

// A plain-text memo whose text keeps a margin to the left and right edge.
class TTextMemo final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TTextMemo(QWidget* parent = nullptr);
    void setSideMargins(int left, int right);
    QMargins sideMargins() const { return viewportMargins(); }
};

class TTextContentFrame final : public TContentFrame {
    Q_OBJECT
public:
    explicit TTextContentFrame(QWidget* parent = nullptr);
    ~TTextContentFrame() override;

    TTextMemo* LicMemo;
};

// Sets the memo's left and right text margins in pixels.
void setMemoMargins(TTextMemo* memo, int left, int right);

// Shows the text in the frame inside a new window frame of owner, modally, titled by a German
// text translated; the window and the frame are freed when it closes. Nothing is shown (and
// the frame is freed) without a frame or when owner is not a content window. The window's
// result, 0 when nothing was shown.
int showTextWindow(std::unique_ptr<TTextContentFrame> frame, QWidget* owner, const QString& germanTitle,
                   const QString& text, bool readOnly, bool wordWrap);

} // namespace clavora
