#pragma once
// An item's link fields are lines "l<kind>=<ids>" with the kind in decimal, 0..255.
#include <QByteArrayView>

namespace clavora {

// The kind of a link field line ("l" or "L", decimal digits, "="); -1 for other lines and for
// kinds above 255.
inline int linkKindOfLine(QByteArrayView line) {
    const qsizetype eq = line.indexOf('=');
    if (eq < 2 || eq > 4 || (line[0] != 'l' && line[0] != 'L')) return -1;
    int kind = 0;
    for (qsizetype i = 1; i < eq; ++i) {
        if (line[i] < '0' || line[i] > '9') return -1;
        kind = kind * 10 + (line[i] - '0');
    }
    return kind <= 255 ? kind : -1;
}

} // namespace clavora
