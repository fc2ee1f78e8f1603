/*
 * Converts between UTF-16 text and Windows-1252 bytes. Both directions rest on kHigh for 0x80 to
 * 0x9F, while the other bytes equal their code points; the string functions apply the two
 * single-character ones in a loop.
 */
#include "platform/Win1252.h"

#include <array>

namespace clavora::platform {

namespace {
// 0x80..0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
} // namespace

char16_t win1252ToUnicode(unsigned char b) {
    if (b >= 0x80 && b <= 0x9F) return kHigh[b - 0x80];
    return b;
}

int unicodeToWin1252(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
    // A plain search of the table: 0x20AC sits at index 0 and gives 0x80.
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == c) return 0x80 + i;
    return -1;
}

QString fromWin1252(const char* data, qsizetype size) {
    QString out(size, Qt::Uninitialized);
    QChar* dst = out.data();
    for (qsizetype i = 0; i < size; ++i) dst[i] = QChar(win1252ToUnicode(static_cast<unsigned char>(data[i])));
    return out;
}

QString fromWin1252(const QByteArray& bytes) { return fromWin1252(bytes.constData(), bytes.size()); }

QByteArray toWin1252(const QString& text) {
    // One byte for each UTF-16 unit is the upper bound; surrogate pairs need less, hence the
    // truncate at the end.
    QByteArray out(text.size(), Qt::Uninitialized);
    char* dst = out.data();
    const QChar* src = text.constData();
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = src[i].unicode();
        // c keeps the high surrogate, which has no byte, so the whole pair becomes a single '?'.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && src[i + 1].isLowSurrogate()) ++i;
        const int b = unicodeToWin1252(c);
        dst[n++] = static_cast<char>(b < 0 ? '?' : b);
    }
    out.truncate(n);
    return out;
}

bool isWin1252Encodable(const QString& text) {
    for (QChar c : text)
        if (unicodeToWin1252(c.unicode()) < 0) return false;
    return true;
}

} // namespace clavora::platform
