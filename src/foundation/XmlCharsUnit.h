#pragma once
// The characters XML 1.0 can hold, for the writers of office files: a control character other
// than TAB, LF and CR, a surrogate half alone, U+FFFE and U+FFFF cannot be written.
#include <QString>
#include <QStringView>

namespace clavora {

// The length of the character at i (1, or 2 for a surrogate pair) when XML can hold it; 0
// when it cannot.
qsizetype xmlCharLength(QStringView s, qsizetype i);
// The text with each character XML cannot hold replaced by replacement ('' leaves it out).
QString xmlCleanText(QStringView s, QStringView replacement = {});

} // namespace clavora
