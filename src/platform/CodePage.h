#pragma once
// Conversion between 8-bit text of a numbered code page and Unicode: Windows-1252 by our own
// table, the UTF forms and Latin-1 through Qt, every other code page through iconv.
#include <QByteArray>
#include <QString>

namespace clavora::platform {

constexpr int cpAnsi = 1252; // "ANSI" is always Windows-1252 here
constexpr int cpUtf16LE = 1200;
constexpr int cpUtf16BE = 1201;
constexpr int cpUtf7 = 65000;
constexpr int cpUtf8 = 65001;
constexpr int cpRawBytes = 65535; // bytes without a code page

// True when text of this code page can be converted (0 and 65535 count as Windows-1252).
bool isCodePageSupported(int codePage);
// The bytes as text of the code page; bytes the code page lacks become U+FFFD.
// 0, 65535 and unsupported code pages read as Windows-1252.
QString codePageToUnicode(const char* data, qsizetype size, int codePage);
inline QString codePageToUnicode(const QByteArray& bytes, int codePage) {
    return codePageToUnicode(bytes.constData(), bytes.size(), codePage);
}
// The text in the code page; characters it lacks become '?' and clear *lossless.
QByteArray unicodeToCodePage(const QString& text, int codePage, bool* lossless = nullptr);

} // namespace clavora::platform
