#pragma once
// Lines of 8-bit text files whose line ends vary: CR LF, LF or CR alone.
#include <QByteArray>
#include <QByteArrayList>

namespace clavora {

// The lines of the text: a CR, an LF or a CR LF ends a line; a final line end gives no extra
// empty line.
QByteArrayList splitAnyLineEnds(const QByteArray& text);
// The number of lines splitAnyLineEnds gives, counted without cutting them.
qsizetype countAnyLineEnds(const QByteArray& text);

} // namespace clavora
