/*
 * Decides whether a typed text can be stored unchanged in a separated record format, and words the
 * refusal when it cannot. isStorableRecordText makes the decision; recordTextRefusal turns it into
 * a message and checkNameAllowed shows that message, so an empty refusal means "accepted" along
 * the whole path.
 */
#include "domain/UnitCV100TextChecks.h"

#include "domain/UnitCV100Globals.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "platform/AppTermination.h"

namespace clavora {

namespace {

constexpr char16_t kReplaceMarker = 0x00FF;

bool isControl(char16_t c) {
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

} // namespace

bool isStorableRecordText(const QString& text) {
    if (text.size() > kMaxRecordTextLength) return false;
    // Only the first place matters: "ÿa" is refused, "aÿ" passes.
    if (!text.isEmpty() && text.front().unicode() == kReplaceMarker) return false;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (isControl(c) || c == u';' || c == u'|') return false;
    }
    return true;
}

QString recordTextRefusal(const QString& text, const QString& fieldLabel) {
    if (isStorableRecordText(text)) return {};
    const QString label = TranslateText(fieldLabel, kLangGerman).Text;
    // Phrase 11 speaks of the length, phrase 95 of the characters (as the shell's check).
    const int32_t phrase = text.size() > kMaxRecordTextLength ? 11 : 95;
    QString message = GetLngTextFmt(phrase, label);
    // The message must not stay empty for a refused text: checkNameAllowed reads an empty one as
    // acceptance, and the text would go through. Hence the built-in German wording when the phrase
    // yields nothing.
    if (message.isEmpty()) {
        message = QStringLiteral("\"%1\": höchstens %2 Zeichen, ohne \";\", \"|\" und Steuerzeichen.")
                      .arg(label)
                      .arg(kMaxRecordTextLength);
    }
    return message;
}

bool checkNameAllowed(const QString& text, const QString& fieldLabel) {
    const QString message = recordTextRefusal(text, fieldLabel);
    if (message.isEmpty()) return true;
    MsgWarning(message);
    return false;
}

void showProgramIncompleteError(int number) {
    if (platform::applicationTerminating()) return;
    MsgError(UnitCV100::GetTextFmt(33, QString::number(number)));
}

} // namespace clavora
