#pragma once
// A word-wrapped message inside the program's own window frame: an information window with
// OK alone (Enter and Esc close it) and a confirmation window with OK and Cancel.
#include "shell/ContentFrameUnit.h"

class QLabel;

namespace clavora {

class TContentForm;
class TWindowFrame;

class TMsgDlgFrame : public TContentFrame {
    Q_OBJECT
public:
    explicit TMsgDlgFrame(QWidget* parent = nullptr);
    // The text wraps at 400 pixels (zoomed); the frame grows in height, not in width.
    void setText(const QString& text);
    QLabel* TextLabel;

private:
    void arrange();
};

// A window frame on the form (a free window without one) holding the message; null when the
// form cannot give one.
TWindowFrame* createMsgDlgWindow(TContentForm* form, const QString& text);
void showMsgDlgFrameInfo(TContentForm* form, const QString& text);
// 1 OK, 2 Cancel, 11 closed (also when no window could be made).
int askConfirmMsgDlgFrame(TContentForm* form, const QString& text);

} // namespace clavora
