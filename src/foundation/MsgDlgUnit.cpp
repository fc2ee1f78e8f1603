/*
 * Builds each message box as a request value, passes it to the platform presenter and returns the
 * answer as a modal result, a number from 0 to 3, or a flag. For standard boxes, composeDialog
 * first sets English captions, the button order and the Escape and unattended answers.
 * TranslateMessageRequest then rewrites the captions, so a caption a caller supplies itself has to
 * be set after that step. Task dialogs bypass both steps and receive texts that are already in
 * their final form. The only state kept between calls is the text table pointer and the horizontal
 * zoom factor.
 */
#include "foundation/MsgDlgUnit.h"

#include "foundation/LngUnit.h"
#include "platform/GlobalResets.h"

#include <cmath>

namespace clavora {

using platform::DialogButton;
using platform::MessageRequest;
using platform::mrCancel;
using platform::mrNo;
using platform::mrNone;
using platform::mrOk;
using platform::mrRetry;
using platform::mrYes;

namespace {

constexpr QChar kCR = QChar(u'\r');

TMLStringList* g_texts = nullptr;
// Stays above zero because SetZoomFactorX is its only writer; scaledX multiplies by it.
double g_zoomFactorX = 1.0;

// Rounds to the nearest whole pixel: 500 at a factor of 1.25 gives 625, and 380 gives 475.
int scaledX(int pixels) {
    return static_cast<int>(std::lround(pixels * g_zoomFactorX));
}

QString fromGerman(const QString& text) {
    return TranslateText(GlobalLngEnv(), text, kLangGerman).Text;
}

QString fromEnglish(const QString& text) {
    return TranslateText(GlobalLngEnv(), text, kLangEnglish).Text;
}

// The toolkit's own caption of a button, before translation.
QString standardCaption(int result) {
    switch (result) {
    case mrYes:
        return QStringLiteral("Yes");
    case mrNo:
        return QStringLiteral("No");
    case mrOk:
        return QStringLiteral("OK");
    case mrCancel:
        return QStringLiteral("Cancel");
    case mrRetry:
        return QStringLiteral("Retry");
    default:
        return QString();
    }
}

// The extra width starts at 0. TranslateMessageRequest and threeWayRequest set it once the final
// caption is known; task dialog buttons keep 0.
void addButton(MessageRequest& r, int result, const QString& caption) {
    r.buttons.append(DialogButton{result, caption, 0});
}

bool hasButton(const MessageRequest& r, int result) {
    for (const DialogButton& b : r.buttons)
        if (b.result == result) return true;
    return false;
}

// The standard dialog before translation.
MessageRequest composeDialog(const QString& message, DialogType type, TMsgDlgButtons buttons) {
    MessageRequest r;
    r.type = type;
    r.caption = MsgDlgUnit::DialogTypeCaption(type);
    r.message = message;
    // The table, not the bit values, decides the order on screen: mbCancel (8) is smaller than
    // mbRetry (16), yet Retry comes first. The set mbYes | mbNo | mbCancel is 11 and yields Yes,
    // No, Cancel.
    static const struct {
        TMsgDlgBtn button;
        int result;
    } order[] = {{mbYes, mrYes}, {mbNo, mrNo}, {mbOK, mrOk}, {mbRetry, mrRetry}, {mbCancel, mrCancel}};
    for (const auto& o : order)
        if (buttons & o.button) addButton(r, o.result, standardCaption(o.result));
    // Escape answers as on the desktop: Cancel, else No, else OK.
    for (const int result : {mrCancel, mrNo, mrOk})
        if (hasButton(r, result)) {
            // Yes with No ends at mrNo, and a lone OK at mrOk. A set of only Yes or Retry matches
            // nothing, so the request keeps its initial escapeResult.
            r.escapeResult = result;
            break;
        }
    // An unattended run gives the answer that changes nothing.
    if (hasButton(r, mrCancel))
        r.defaultResult = mrCancel;
    else if (hasButton(r, mrNo))
        r.defaultResult = mrNo;
    return r;
}

// Passes on only the modal result. Dialogs that need the input text or the check box state call
// the presenter themselves.
int show(const MessageRequest& r) {
    return platform::presenter().showMessage(r).result;
}

// defaultButton is the button Enter gives. It is separate from escapeResult and from
// defaultResult, the answer of an unattended run, both of which composeDialog derives from the
// button set.
int translatedDialog(const QString& message, DialogType type, TMsgDlgButtons buttons,
                     int defaultButton = mrNone) {
    MessageRequest r = composeDialog(message, type, buttons);
    r.defaultButton = defaultButton;
    MsgDlgUnit::TranslateMessageRequest(r);
    return show(r);
}

// 1, 2, 3 for the Yes, No and Retry answers, 0 otherwise.
int threeWayResult(int modalResult) {
    switch (modalResult) {
    case mrYes:
        return 1;
    case mrNo:
        return 2;
    case mrRetry:
        return 3;
    // mrCancel and mrNone both become 0, so callers of the three-way questions cannot tell Cancel
    // from a box closed without an answer.
    default:
        return 0;
    }
}

} // namespace

namespace MsgDlgUnit {

QString GetText(int number) {
    // The numbers are used as literals further down: 5 to 8 for buttons, 9 for the input caption
    // and 10 for the check box. Renumbering an entry means changing those calls too.
    TMLStringList* t = UnitTextTable(g_texts, "MsgDlgUnit",
                                     {
                                         {1, u"Informationen"},
                                         {2, u"Fehler"},
                                         {3, u"Best\u00E4tigung"},
                                         {4, u"Warnung"},
                                         {5, u"Ja"},
                                         {6, u"Nein"},
                                         {7, u"OK"},
                                         {8, u"Abbrechen"},
                                         {9, u"Eingabe"},
                                         {10, u"Diese Meldung nicht mehr anzeigen"},
                                     });
    return GetUnitText(t, number).Text;
}

void SetZoomFactorX(double factor) {
    // Zero, negative and NaN factors all fail the comparison and fall back to 1.0, so a scaled
    // width cannot collapse to nothing.
    g_zoomFactorX = factor > 0 ? factor : 1.0;
}

double ZoomFactorX() {
    return g_zoomFactorX;
}

QString DialogTypeCaption(DialogType type) {
    switch (type) {
    case DialogType::Information:
        return QStringLiteral("Information");
    case DialogType::Warning:
        return QStringLiteral("Warning");
    case DialogType::Error:
        return QStringLiteral("Error");
    case DialogType::Confirmation:
        return QStringLiteral("Confirmation");
    }
    return QString();
}

int ButtonExtraWidth(const QString& caption) {
    // "Abbrechen" has 9 characters and gets 20 pixels, while "Abbruch" has 7 and gets none. The
    // test also keeps short captions from producing a negative width.
    return caption.size() > 8 ? 20 * static_cast<int>(caption.size() - 8) : 0;
}

// Works in place and expects an English caption, so it should run once per request, before any
// caption that is already translated is put in.
void TranslateMessageRequest(MessageRequest& request) {
    request.caption = fromEnglish(request.caption);
    for (DialogButton& b : request.buttons) {
        int number = 0;
        switch (b.result) {
        case mrOk:
            number = 7;
            break;
        case mrCancel:
            number = 8;
            break;
        case mrYes:
            number = 5;
            break;
        case mrNo:
            number = 6;
            break;
        default:
            break;
        }
        // Retry has no entry in the text table and keeps its caption and width here;
        // threeWayRequest replaces both afterwards.
        if (number == 0) continue;
        b.caption = GetText(number);
        b.extraWidth = ButtonExtraWidth(b.caption);
    }
}

} // namespace MsgDlgUnit

int ShowTranslatedDialog(const QString& message, DialogType type, TMsgDlgButtons buttons) {
    return translatedDialog(message, type, buttons);
}

int MsgInfo(const QString& message) {
    return translatedDialog(message, DialogType::Information, mbOK);
}

int MsgWarning(const QString& message) {
    return translatedDialog(message, DialogType::Warning, mbOK);
}

int MsgError(const QString& message) {
    return translatedDialog(message, DialogType::Error, mbOK);
}

int AskYesNo(const QString& message) {
    return translatedDialog(message, DialogType::Confirmation, mbYes | mbNo);
}

// Only the default button differs from AskYesNo. Escape and an unattended run already answer No
// there.
int AskYesNoDefaultNo(const QString& message) {
    return translatedDialog(message, DialogType::Confirmation, mbYes | mbNo, mrNo);
}

// With Cancel in the set, composeDialog moves the Escape and unattended answers from No to Cancel.
int AskYesNoCancel(const QString& message) {
    return translatedDialog(message, DialogType::Confirmation, mbYes | mbNo | mbCancel);
}

int AskYesNoBothActing(const QString& message) {
    MessageRequest r = composeDialog(message, DialogType::Confirmation, mbYes | mbNo);
    // Neither answer changes nothing: Escape and the close box choose none of them. An
    // unattended run takes No, as it did before.
    r.escapeResult = mrNone;
    MsgDlgUnit::TranslateMessageRequest(r);
    return show(r);
}

// Declining comes back as mrCancel, so callers must not test for mrNo.
int AskYesCancel(const QString& message) {
    return translatedDialog(message, DialogType::Confirmation, mbYes | mbCancel);
}

int AskYesCancelDefaultCancel(const QString& message) {
    return translatedDialog(message, DialogType::Confirmation, mbYes | mbCancel, mrCancel);
}

int AskOkCancel(const QString& message) {
    return translatedDialog(message, DialogType::Confirmation, mbOK | mbCancel);
}

int AskOkCancelDefaultCancel(const QString& message) {
    return translatedDialog(message, DialogType::Confirmation, mbOK | mbCancel, mrCancel);
}

int MsgErrorYesCancel(const QString& message) {
    return translatedDialog(message, DialogType::Error, mbYes | mbCancel);
}

int MsgErrorToRead(const QString& message) {
    MessageRequest r = composeDialog(message, DialogType::Error, mbOK);
    r.answeredOnPurpose = true;
    // composeDialog chose mrOk, the only button. Overriding it lets the result tell Escape from a
    // real press of OK.
    r.escapeResult = mrCancel;
    MsgDlgUnit::TranslateMessageRequest(r);
    return show(r);
}

// The line-break marks of a phrase are never shown as they stand.
int MsgInfoById(int32_t id) {
    return MsgInfo(GetLngTextCr(id));
}

int MsgErrorById(int32_t id) {
    return MsgError(GetLngTextCr(id));
}

int MsgFileNotFound(const QString& fileName) {
    // Only the phrase is translated. The file name is joined on afterwards so that it does not
    // become part of the text looked up.
    return MsgError(fromGerman(QStringLiteral("Datei nicht gefunden:")) + kCR + fileName);
}

namespace {

// Each caption keeps its own answer even when an earlier one is empty: with captions 1 and 3 only,
// the buttons are Yes and Retry and the results are 1 and 3, not 1 and 2.
MessageRequest threeWayRequest(const QString& message, const QString& caption1, const QString& caption2,
                               const QString& caption3, bool withCancel) {
    TMsgDlgButtons buttons = 0;
    if (!caption1.isEmpty()) buttons |= mbYes;
    if (!caption2.isEmpty()) buttons |= mbNo;
    if (!caption3.isEmpty()) buttons |= mbRetry;
    if (withCancel) buttons |= mbCancel;
    MessageRequest r = composeDialog(message, DialogType::Confirmation, buttons);
    MsgDlgUnit::TranslateMessageRequest(r);
    // Without Cancel an unattended run takes the first answer, as the toolkit's default button;
    // every answer is one of the caller's own, so Escape chooses none of them.
    if (!withCancel) {
        // With a second caption, composeDialog has set both fields to mrNo, which here would mean
        // picking the caller's second answer unasked.
        r.defaultResult = mrNone;
        r.escapeResult = mrNone;
    }
    // Has to follow the translation, which would otherwise overwrite the caller's first two
    // captions with the texts for Yes and No.
    for (DialogButton& b : r.buttons) {
        switch (b.result) {
        case mrYes:
            b.caption = caption1;
            break;
        case mrNo:
            b.caption = caption2;
            break;
        case mrRetry:
            b.caption = caption3;
            break;
        case mrCancel:
            b.caption = fromGerman(QStringLiteral("Abbruch"));
            break;
        default:
            continue;
        }
        // The width set during translation belonged to the replaced caption. A caller's caption of
        // 12 characters now gets 80 pixels.
        b.extraWidth = MsgDlgUnit::ButtonExtraWidth(b.caption);
    }
    return r;
}

} // namespace

int AskThreeWay(const QString& message, const QString& caption1, const QString& caption2,
                const QString& caption3, bool withCancel) {
    const MessageRequest r = threeWayRequest(message, caption1, caption2, caption3, withCancel);
    return r.buttons.isEmpty() ? 0 : threeWayResult(show(r));
}

int AskThreeWayDefaultCancel(const QString& message, const QString& caption1, const QString& caption2,
                             const QString& caption3) {
    // Cancel is always included, so there is at least one button and no check for an empty set is
    // needed.
    MessageRequest r = threeWayRequest(message, caption1, caption2, caption3, true);
    r.defaultButton = mrCancel;
    return threeWayResult(show(r));
}

int AskWithTaskDialog(QObject* owner, const QString& text, const QString& caption1, const QString& caption2,
                      const QString& caption3, bool withCancel) {
    MessageRequest r;
    r.taskDialog = true;
    r.owner = owner;
    r.type = DialogType::Confirmation;
    r.caption = withCancel || !caption2.isEmpty() ? QStringLiteral(" Confirm") : QStringLiteral(" Info");
    r.message = text;
    if (!caption1.isEmpty()) addButton(r, mrYes, caption1);
    if (!caption2.isEmpty()) addButton(r, mrNo, caption2);
    if (!caption3.isEmpty()) addButton(r, mrRetry, caption3);
    if (withCancel) {
        // Taken from the text table directly because this path does not run
        // TranslateMessageRequest.
        addButton(r, mrCancel, MsgDlgUnit::GetText(8));
        r.escapeResult = mrCancel;
        r.defaultResult = mrCancel;
    } else if (r.buttons.size() == 1) {
        // A box with one answer (a message) is closed with it.
        r.escapeResult = r.buttons.first().result;
    }
    if (r.buttons.isEmpty()) return 0;
    return threeWayResult(show(r));
}

int TaskDialogInfo(QObject* owner, const QString& text) {
    // The one button is the first caption, so pressing it or Escape gives 1.
    return AskWithTaskDialog(owner, text, fromEnglish(QStringLiteral("Ok")), QString(), QString(), false);
}

int TaskDialogInfoById(QObject* owner, int32_t id) {
    return TaskDialogInfo(owner, GetLngTextCr(id));
}

bool InputTextDialog(const QString& prompt, QString& text, bool editable) {
    MessageRequest r =
        composeDialog(prompt + QString(3, kCR), DialogType::Information, editable ? (mbOK | mbCancel) : mbOK);
    MsgDlgUnit::TranslateMessageRequest(r);
    // Text 9 is already in the current language; set before the translation, it would be looked up
    // as English.
    if (editable) r.caption = MsgDlgUnit::GetText(9);
    r.minWidth = scaledX(500);
    r.inputWidth = scaledX(380);
    r.hasInput = true;
    r.inputEditable = editable;
    r.inputText = text;
    const platform::MessageAnswer a = platform::presenter().showMessage(r);
    // Cancel and Escape leave the caller's text untouched when editable. The read-only form has
    // only OK, which is also its Escape answer, so Escape returns true there.
    if (a.result != mrOk) return false;
    if (editable) text = a.inputText;
    return true;
}

bool ShowTextForCopy(const QString& prompt, const QString& text) {
    // InputTextDialog needs a modifiable string, though it does not write to it when editable is
    // false.
    QString copy = text;
    return InputTextDialog(prompt, copy, false);
}

bool MsgInfoDontShowAgain(const QString& message) {
    QString padded = message;
    // A message of 25 characters gets 15 trailing spaces. The whole text is counted, line breaks
    // included, so several short lines totalling 40 or more are not padded.
    if (padded.size() < 40) padded += QString(40 - padded.size(), QLatin1Char(' '));
    MessageRequest r = composeDialog(padded + QString(3, kCR), DialogType::Information, mbOK);
    r.checkBoxText = MsgDlgUnit::GetText(10);
    r.checkBoxLeft = 56;
    r.checkBoxTop = 64;
    r.checkBoxWidth = 240;
    MsgDlgUnit::TranslateMessageRequest(r);
    // Returns the check box state however the box was closed; the modal result is dropped.
    return platform::presenter().showMessage(r).checked;
}

namespace {
// Dialog widths unzoomed.
const platform::GlobalResetRegistrar g_reset("foundation.MsgDlgUnit", [] {
    MsgDlgUnit::SetZoomFactorX(1.0);
});
} // namespace

} // namespace clavora
