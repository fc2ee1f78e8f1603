/*
 * Keeps UTF-16 text to what XML 1.0 can hold, walking it by the length found at each position.
 */
#include "foundation/XmlCharsUnit.h"

namespace clavora {

qsizetype xmlCharLength(QStringView s, qsizetype i) {
    const QChar c = s.at(i);
    if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) return 2;
    const char16_t u = c.unicode();
    // Complete pairs have returned above, so a surrogate here stands alone.
    if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF) return 0;
    if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') return 0;
    return 1;
}

QString xmlCleanText(QStringView s, QStringView replacement) {
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size();) {
        const qsizetype n = xmlCharLength(s, i);
        if (n == 0) {
            out += replacement;
            // Steps past the refused unit; adding its length 0 would loop forever.
            ++i;
        } else {
            out += s.mid(i, n);
            i += n;
        }
    }
    return out;
}

} // namespace clavora
