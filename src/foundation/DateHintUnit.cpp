/*
 * Builds the message for a refused date, with wording and examples that follow the date order in
 * use.
 */
#include "foundation/DateHintUnit.h"

#include "foundation/LngUnit.h"
#include "foundation/ParamsUnit.h"

namespace clavora {

QString dateOrderHintText() {
    // The template is translated before .arg fills it in, so the lookup sees constant text and not
    // a particular date.
    const auto german = [](const QString& text) { return TranslateText(text, kLangGerman).Text; };
    // A day above 12 cannot be taken for a month, which makes the order visible.
    const PackedDate example = MakePackedDate(2026, 3, 14);
    const QString iso = FormatPackedDate(example);
    switch (DateOrderChar().unicode()) {
    case 'D':
        return german(QStringLiteral("Ein Datum wird mit dem Tag zuerst gelesen (Tag, Monat, Jahr), z.B. %1 oder %2."))
            .arg(FormatPackedDateDMY(example), iso);
    case 'M':
        return german(QStringLiteral("Ein Datum wird mit dem Monat zuerst gelesen (Monat, Tag, Jahr), z.B. %1 oder "
                                     "%2."))
            .arg(FormatPackedDateMDY(example), iso);
    default:
        return german(QStringLiteral("Ein Datum wird mit dem Jahr zuerst gelesen (Jahr-Monat-Tag), z.B. %1.")).arg(iso);
    }
}

QString unreadableDateText() {
    return GetLngTextCr(230) + u'\r' + dateOrderHintText();
}

} // namespace clavora
