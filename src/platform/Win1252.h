#pragma once
// Windows-1252 ("ANSI") conversion with our own table, independent of the locale.
#include <QByteArray>
#include <QString>

namespace clavora::platform {

// Unicode code point of a Windows-1252 byte; the five unassigned bytes
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control of the same value.
char16_t win1252ToUnicode(unsigned char b);
// The Windows-1252 byte of a character, or -1 when the code page lacks it.
int unicodeToWin1252(char16_t c);

QString fromWin1252(const QByteArray& bytes);
QString fromWin1252(const char* data, qsizetype size);
// Characters outside the code page become '?'.
QByteArray toWin1252(const QString& text);
// True when every character of the text exists in Windows-1252.
bool isWin1252Encodable(const QString& text);

} // namespace clavora::platform
