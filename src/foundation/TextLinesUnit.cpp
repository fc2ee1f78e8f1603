/*
 * Walks 8-bit text once, either cutting it at its line ends or just counting the pieces; the two
 * loops must keep the same rules so that count and list agree.
 */
#include "foundation/TextLinesUnit.h"

namespace clavora {

QByteArrayList splitAnyLineEnds(const QByteArray& text) {
    QByteArrayList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c != '\r' && c != '\n') continue;
        lines.append(text.mid(start, i - start));
        // Skipping the LF keeps CR LF one break; LF CR is two, so "a\n\rb" gives "a", an empty
        // line and "b".
        if (c == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.append(text.mid(start));
    return lines;
}

qsizetype countAnyLineEnds(const QByteArray& text) {
    qsizetype lines = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c != '\r' && c != '\n') continue;
        ++lines;
        if (c == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n') ++i;
        start = i + 1;
    }
    return start < text.size() ? lines + 1 : lines;
}

} // namespace clavora
