#pragma once
// The dialog seam: every message box and short question of the program goes through one
// presenter. The shell installs one with real dialogs; unattended runs log and answer by
// default; tests script the answers and read what was shown.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace clavora::platform {

enum class DialogType { Information, Warning, Error, Confirmation };

// The toolkit's modal results.
enum ModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrRetry = 4, mrYes = 6, mrNo = 7 };

struct DialogButton {
    int result = mrOk;
    QString caption;
    int extraWidth = 0; // pixels added to the standard button width for a long caption
};

// One message dialog: caption, text, buttons and optional input field or check box.
struct MessageRequest {
    DialogType type = DialogType::Information;
    QString caption;
    QString message;
    QList<DialogButton> buttons;
    int defaultResult = mrNone; // answer of unattended runs; mrNone: the first button
    // The default button: the one Enter answers and the focus stands on as the box opens;
    // mrNone: the first button. A question whose Yes frees or destroys what another running
    // program may still use has No here.
    int defaultButton = mrNone;
    // The answer Escape and the close box give: the button that changes nothing (Cancel, else
    // No, else OK); mrNone: neither closes the dialog.
    int escapeResult = mrNone;
    QString checkBoxText; // '' : no check box
    bool hasInput = false;
    bool inputEditable = false;
    QString inputText;
    int minWidth = 0;   // pixels, 0: the toolkit's choice
    int inputWidth = 0; // pixels of the input field (centred), 0: the toolkit's choice
    // Place of the check box in the dialog's client area; 0: the toolkit's choice.
    int checkBoxLeft = 0;
    int checkBoxTop = 0;
    int checkBoxWidth = 0;
    // A task dialog: the caption as given, the buttons as listed, no type icon.
    bool taskDialog = false;
    // Answered only on purpose: no button takes Enter or Space until one is chosen (mouse, Tab),
    // so that keys typed on after the click that opened it do not close it unread; Escape
    // closes it (with escapeResult).
    bool answeredOnPurpose = false;
    QPointer<QObject> owner; // the window to place the dialog by; null: the main window
};

struct MessageAnswer {
    int result = mrNone; // a ModalResult; mrNone when closed otherwise
    bool checked = false;
    QString inputText;
};

class Presenter {
public:
    virtual ~Presenter() = default;
    // The toolkit's plain message box: one OK button, no translation.
    virtual void plainMessage(const QString& text) = 0;
    // A modal message dialog centred on the main window.
    virtual MessageAnswer showMessage(const MessageRequest& request) = 0;
};

// The answer an unattended run gives: the default result, else the first button.
MessageAnswer defaultAnswer(const MessageRequest& request);
// The result of the box's default button (MessageRequest::defaultButton when the box has that
// button, else its first); mrNone for a box without buttons.
int defaultButtonResult(const MessageRequest& request);

// Writes messages to standard error and answers by default; the presenter of unattended
// runs and the default until the shell installs its dialogs.
class LoggingPresenter final : public Presenter {
public:
    void plainMessage(const QString& text) override;
    MessageAnswer showMessage(const MessageRequest& request) override;
};

Presenter& presenter();
Presenter* setPresenter(Presenter* p); // nullptr restores the logging presenter

class ScopedPresenter {
public:
    explicit ScopedPresenter(Presenter& p) : m_prev(setPresenter(&p)) {}
    ~ScopedPresenter() { setPresenter(m_prev); }
    ScopedPresenter(const ScopedPresenter&) = delete;
    ScopedPresenter& operator=(const ScopedPresenter&) = delete;

private:
    Presenter* m_prev;
};

} // namespace clavora::platform
