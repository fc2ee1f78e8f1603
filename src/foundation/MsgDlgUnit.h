#pragma once
// The program's message boxes and short questions: information, warning and error messages,
// yes/no, yes/cancel and OK/cancel confirmations, a question with up to three own answers, a
// text input, a message the user can silence and the file-not-found error.
//
// Each operation composes a dialog request whose caption and buttons are in the current
// language and hands it to the presenter seam (platform/Presenter.h), which shows it modally
// centred on the main window. Callers pass message texts that are already translated.
#include "platform/Presenter.h"

#include <QObject>
#include <QString>
#include <cstdint>

namespace clavora {

using platform::DialogType;

// Button sets of the standard message dialog; buttons appear in the order Yes, No, OK, Retry,
// Cancel.
enum TMsgDlgBtn : uint8_t { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8, mbRetry = 16 };
using TMsgDlgButtons = uint8_t;

namespace MsgDlgUnit {
// Entry number of the unit's text table, translated into the current language.
QString GetText(int number);

// The horizontal zoom factor by which dialog widths are scaled (set by the zoom environment).
void SetZoomFactorX(double factor);
double ZoomFactorX();

// The English caption the toolkit gives a dialog type ("Information", "Warning", "Error",
// "Confirmation").
QString DialogTypeCaption(DialogType type);
// Translates a composed dialog: the caption from English into the current language, the
// OK, Cancel, Yes and No buttons to the unit's texts 7, 8, 5 and 6 (other buttons keep their
// captions), and a button whose new caption is longer than 8 characters widened by 20 pixels
// per character beyond 8.
void TranslateMessageRequest(platform::MessageRequest& request);
// The extra width of a button for its caption.
int ButtonExtraWidth(const QString& caption);
} // namespace MsgDlgUnit

// Shows the standard dialog for message, type and buttons, translated; the modal result.
int ShowTranslatedDialog(const QString& message, DialogType type, TMsgDlgButtons buttons);

int MsgInfo(const QString& message);           // information, OK
int MsgWarning(const QString& message);        // warning, OK
int MsgError(const QString& message);          // error, OK
// Every question has an answer Escape and the close box give, and that answer changes nothing:
// AskYesNo where No is that answer (No does nothing), AskYesNoCancel where No acts too (a save
// that goes on, a discard, a start): there Cancel does nothing; AskYesNoBothActing where the
// question comes inside a step already decided and either answer goes on: Escape and the close
// box leave it standing. The ...Default... forms are for a Yes (OK) that deletes, frees what
// another running program holds, or takes a stock below zero: the answer that changes nothing
// is their default button too, so Enter gives it and the focus stands on it as the box opens.
int AskYesNo(const QString& message);          // confirmation, Yes No
int AskYesNoDefaultNo(const QString& message); // confirmation, Yes No, No the default button
int AskYesNoCancel(const QString& message);    // confirmation, Yes No Cancel
int AskYesNoBothActing(const QString& message); // confirmation, Yes No, answered by a button only
int AskYesCancel(const QString& message);      // confirmation, Yes Cancel
int AskYesCancelDefaultCancel(const QString& message); // confirmation, Yes Cancel, Cancel the default
int AskOkCancel(const QString& message);       // confirmation, OK Cancel
int AskOkCancelDefaultCancel(const QString& message); // confirmation, OK Cancel, Cancel the default
int MsgErrorYesCancel(const QString& message); // error, Yes Cancel
// An error with OK that keys typed on do not close unread (MessageRequest::answeredOnPurpose):
// for a refusal after which the window looks as if the command had worked.
int MsgErrorToRead(const QString& message);

// MsgInfo / MsgError with the language-file phrase of the numeric ID ("#13#" as CR).
int MsgInfoById(int32_t id);
int MsgErrorById(int32_t id);
// MsgError with "Datei nicht gefunden:" (translated), a CR and the file name.
int MsgFileNotFound(const QString& fileName);

// A confirmation with a button for each caption given (unchanged) and a Cancel button when
// withCancel: 1, 2 or 3 for the caption chosen, 0 for Cancel or closing. Without any button
// nothing is shown and the result is 0.
int AskThreeWay(const QString& message, const QString& caption1, const QString& caption2,
                const QString& caption3, bool withCancel);
// AskThreeWay with Cancel, Cancel the default button.
int AskThreeWayDefaultCancel(const QString& message, const QString& caption1, const QString& caption2,
                             const QString& caption3);
// The same question as a task dialog titled " Confirm" (withCancel or a second caption) or
// " Info", placed by owner's window when given.
int AskWithTaskDialog(QObject* owner, const QString& text, const QString& caption1, const QString& caption2,
                      const QString& caption3, bool withCancel);
// A task dialog with the one button "Ok" (translated from English); Escape answers it.
int TaskDialogInfo(QObject* owner, const QString& text);
int TaskDialogInfoById(QObject* owner, int32_t id);

// An information dialog with an input field filled with text; editable: with Cancel, the
// caption "Eingabe" and text taking the input when confirmed. True when closed with OK.
bool InputTextDialog(const QString& prompt, QString& text, bool editable);
// Shows text read-only so that the user can select and copy it.
bool ShowTextForCopy(const QString& prompt, const QString& text);
// An information with a check box "Diese Meldung nicht mehr anzeigen"; the state of the
// check box when the dialog closes.
bool MsgInfoDontShowAgain(const QString& message);

} // namespace clavora
