/*
 * Converts text between numbered code pages and UTF-16. Each direction switches on the number: the
 * UTF forms and Latin-1 are done by small loops or by Qt, other numbers are turned into an iconv
 * name and run through a growing-buffer loop, and whatever remains is treated as Windows-1252.
 * directlyHandled has to agree with both switches, because a number it accepts is never offered to
 * iconv. Nothing is kept between calls, so a multi-byte sequence must not be split over two of
 * them.
 */
#include "platform/CodePage.h"

#include "platform/Win1252.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QSysInfo>
#include <cerrno>
#include <iconv.h>

namespace clavora::platform {

namespace {

// iconv works straight on QString's memory, so the byte order must be the host's. Naming the order
// also keeps a byte order mark out of the text.
const char* hostUtf16() {
    return QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE";
}

// The iconv name of a code page that is not handled directly ('' when there is none).
QByteArray iconvName(int cp) {
    // 28592 becomes ISO-8859-2 and 28606 becomes ISO-8859-16. Whether iconv knows the name shows
    // only when it is opened.
    if (cp >= 28592 && cp <= 28606) return "ISO-8859-" + QByteArray::number(cp - 28590);
    switch (cp) {
    case cpUtf7:
        return "UTF-7";
    case 20866:
        return "KOI8-R";
    case 21866:
        return "KOI8-U";
    case 10000:
        return "MACINTOSH";
    case 20932:
    case 51932:
        return "EUC-JP";
    case 50220:
        return "ISO-2022-JP";
    case 51949:
        return "EUC-KR";
    case 54936:
        return "GB18030";
    case 52936:
        return "HZ";
    case 20127:
        return "ASCII";
    default:
        break;
    }
    // 1251 becomes CP1251. Zero, negative numbers and unlisted ones from 20000 up get an empty
    // name, which callers take as unsupported.
    if (cp > 0 && cp < 20000) return "CP" + QByteArray::number(cp);
    return QByteArray();
}

// Owns one iconv descriptor and closes it once, hence no copying. A failed open is marked by -1,
// not null, so ok() has to be asked before cd() is used.
class Iconv {
public:
    Iconv(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok()) iconv_close(m_cd);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t cd() const { return m_cd; }

private:
    iconv_t m_cd;
};

// The numbers iconv is not tried for. 0, cpAnsi and cpRawBytes have no case of their own in the
// conversion switches and so end up at Windows-1252.
bool directlyHandled(int cp) {
    switch (cp) {
    case 0:
    case cpAnsi:
    case cpRawBytes:
    case cpUtf8:
    case cpUtf16LE:
    case cpUtf16BE:
    case 12000:
    case 12001:
    case 28591:
        return true;
    default:
        return false;
    }
}

QString utf16Decode(const char* data, qsizetype size, bool bigEndian) {
    // An odd last byte is dropped.
    const qsizetype n = size / 2;
    QString out(n, Qt::Uninitialized);
    QChar* dst = out.data();
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    for (qsizetype i = 0; i < n; ++i) {
        // The names fit little-endian order; for big-endian the first byte is the high one, so the
        // bytes 20 AC give 0x20 << 8 | 0xAC, which is U+20AC.
        const unsigned lo = p[2 * i], hi = p[2 * i + 1];
        dst[i] = QChar(static_cast<char16_t>(bigEndian ? (lo << 8 | hi) : (hi << 8 | lo)));
    }
    return out;
}

QByteArray utf16Encode(const QString& text, bool bigEndian) {
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    char* dst = out.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const char a = static_cast<char>(c & 0xFF), b = static_cast<char>(c >> 8);
        dst[2 * i] = bigEndian ? b : a;
        dst[2 * i + 1] = bigEndian ? a : b;
    }
    return out;
}

// ok tells only whether the conversion could be opened. Bad bytes leave it true and show up as
// replacement characters.
QString iconvDecode(const char* data, qsizetype size, const QByteArray& name, bool& ok) {
    Iconv conv(hostUtf16(), name.constData());
    ok = conv.ok();
    if (!ok) return QString();
    QString out;
    out.resize(size + 16);
    char* in = const_cast<char*>(data);
    size_t inLeft = static_cast<size_t>(size);
    qsizetype used = 0; // characters
    while (true) {
        // Taken anew in each round, because resize can move the buffer.
        char* outPtr = reinterpret_cast<char*>(out.data() + used);
        size_t outLeft = static_cast<size_t>(out.size() - used) * 2;
        const size_t r = inLeft > 0 ? iconv(conv.cd(), &in, &inLeft, &outPtr, &outLeft)
                                    : iconv(conv.cd(), nullptr, nullptr, &outPtr, &outLeft);
        used = (outPtr - reinterpret_cast<char*>(out.data())) / 2;
        if (r != static_cast<size_t>(-1)) {
            if (inLeft == 0) break;
            continue;
        }
        if (errno == E2BIG) {
            // iconv has already moved in and inLeft past what it converted, so the next round
            // carries on from there with more room.
            out.resize(out.size() * 2 + 16);
        } else if (inLeft > 0) { // an invalid or incomplete sequence: one byte is replaced
            // The buffer can be exactly full when the bad byte turns up, and iconv has not
            // reported that.
            if (used >= out.size()) out.resize(out.size() * 2 + 16);
            out[used++] = QChar(QChar::ReplacementCharacter);
            ++in;
            --inLeft;
        } else {
            break;
        }
    }
    out.truncate(used);
    return out;
}

// lossless is only ever cleared here, so the caller must set it to true first. When ok comes back
// false the result is empty and lossless is untouched.
QByteArray iconvEncode(const QString& text, const QByteArray& name, bool& ok, bool& lossless) {
    Iconv conv(name.constData(), hostUtf16());
    ok = conv.ok();
    if (!ok) return QByteArray();
    QByteArray out;
    out.resize(text.size() * 2 + 16);
    char* in = reinterpret_cast<char*>(const_cast<QChar*>(text.constData()));
    size_t inLeft = static_cast<size_t>(text.size()) * 2;
    qsizetype used = 0;
    bool flushed = false;
    while (!flushed) {
        char* outPtr = out.data() + used;
        size_t outLeft = static_cast<size_t>(out.size() - used);
        size_t r;
        if (inLeft > 0) {
            r = iconv(conv.cd(), &in, &inLeft, &outPtr, &outLeft);
        } else {
            // Stateful encodings such as ISO-2022-JP need a closing sequence that returns to
            // ASCII. The loop therefore ends on a successful flush, not when the input runs out; a
            // flush that lacks room is repeated after the buffer has grown.
            r = iconv(conv.cd(), nullptr, nullptr, &outPtr, &outLeft);
            flushed = r != static_cast<size_t>(-1);
        }
        used = outPtr - out.data();
        if (r != static_cast<size_t>(-1)) continue;
        if (errno == E2BIG) {
            out.resize(out.size() * 2 + 16);
            flushed = false;
        } else if (inLeft >= 2) { // a character the code page lacks
            lossless = false;
            if (used >= out.size()) out.resize(out.size() * 2 + 16);
            out[used++] = '?';
            const QChar c = *reinterpret_cast<const QChar*>(in);
            // Lengths are in bytes. U+1F600 is the pair D83D DE00, so four bytes are skipped and
            // one '?' stands for the whole character.
            const size_t skip = (c.isHighSurrogate() && inLeft >= 4) ? 4 : 2;
            in += skip;
            inLeft -= skip;
        } else {
            break;
        }
    }
    out.truncate(used);
    return out;
}

} // namespace

// For an iconv code page the answer comes from opening the conversion, since it depends on the
// iconv of the system.
bool isCodePageSupported(int cp) {
    if (directlyHandled(cp)) return true;
    const QByteArray name = iconvName(cp);
    if (name.isEmpty()) return false;
    Iconv conv(hostUtf16(), name.constData());
    return conv.ok();
}

QString codePageToUnicode(const char* data, qsizetype size, int cp) {
    if (size <= 0) return QString();
    switch (cp) {
    case cpUtf8:
        return QString::fromUtf8(data, size);
    case cpUtf16LE:
        return utf16Decode(data, size, false);
    case cpUtf16BE:
        return utf16Decode(data, size, true);
    case 12000:
    case 12001: {
        QStringDecoder dec(cp == 12000 ? QStringConverter::Utf32LE : QStringConverter::Utf32BE,
                           QStringConverter::Flag::Stateless);
        return dec.decode(QByteArrayView(data, size));
    }
    case 28591:
        return QString::fromLatin1(data, size);
    default:
        break;
    }
    // An unknown name or a failed open is no error: both fall through to Windows-1252 below.
    if (!directlyHandled(cp)) {
        const QByteArray name = iconvName(cp);
        if (!name.isEmpty()) {
            bool ok = false;
            QString s = iconvDecode(data, size, name, ok);
            if (ok) return s;
        }
    }
    return fromWin1252(data, size);
}

QByteArray unicodeToCodePage(const QString& text, int cp, bool* lossless) {
    bool exact = true;
    QByteArray out;
    switch (cp) {
    case cpUtf8:
        out = text.toUtf8();
        break;
    case cpUtf16LE:
        out = utf16Encode(text, false);
        break;
    case cpUtf16BE:
        out = utf16Encode(text, true);
        break;
    case 12000:
    case 12001: {
        QStringEncoder enc(cp == 12000 ? QStringConverter::Utf32LE : QStringConverter::Utf32BE,
                           QStringConverter::Flag::Stateless);
        out = enc.encode(text);
        break;
    }
    case 28591:
        out.resize(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t c = text.at(i).unicode();
            // Works by UTF-16 unit, so U+20AC gives one '?' and a surrogate pair gives two.
            if (c > 0xFF) exact = false;
            out[i] = c > 0xFF ? '?' : static_cast<char>(c);
        }
        break;
    default: {
        // Stays false when iconv has no name for the code page or cannot open it; the Windows-1252
        // fallback then sets both the bytes and exact.
        bool done = false;
        if (!directlyHandled(cp)) {
            const QByteArray name = iconvName(cp);
            if (!name.isEmpty()) {
                bool ok = false;
                out = iconvEncode(text, name, ok, exact);
                done = ok;
            }
        }
        if (!done) {
            exact = isWin1252Encodable(text);
            out = toWin1252(text);
        }
        break;
    }
    }
    if (lossless) *lossless = exact;
    return out;
}

} // namespace clavora::platform
