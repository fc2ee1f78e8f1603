/*
 * Computes SHA-1 digests and draws random codes of letters and digits. A code is made in layers:
 * newRandomCode calls randomCode, which picks a length and calls randomCodeExact, which turns
 * bytes of the platform's random source into characters. A failing source comes back up this chain
 * as false with an empty output.
 */
#include "foundation/HashRandomUnit.h"

#include "platform/RandomSource.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace clavora {

namespace {

// Searched in text that is already lower-cased, with 0 read as o and 1 as l, so an entry with a
// capital letter or one of these two digits could never match.
const char* const kUnwantedWords[] = {
    "idiot", "puke",  "stupid", "fool",  "mad",   "ill",  "bad",   "mal",   "sex",   "porn",   "eroti",
    "dick",  "peni",  "pene",   "fuck",  "suck",  "puss", "gay",   "lesb",  "bitch", "whore",  "hustl",
    "puta",  "pedo",  "kid",    "child", "shit",  "ass",  "culo",  "bomb",  "kill",  "shoot",  "shot",
    "die",   "tot",   "tod",    "dead",  "death", "god",  "bibel", "bibl",  "jesu",  "christ", "allah",
    "koran", "quran", "coran",  "moham", "muham", "maho", "islam", "musli", "mosle", "666",    "evil"};

} // namespace

void sha1OfBytes(const void* bytes, qsizetype count, TSha1Digest& digest) {
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (bytes && count > 0) hash.addData(QByteArrayView(static_cast<const char*>(bytes), count));
    const QByteArrayView result = hash.resultView();
    // The view points into hash, so the bytes must be copied out before hash is destroyed.
    std::memcpy(digest.data(), result.data(), digest.size());
}

void sha1OfString(const QByteArray& text, TSha1Digest& digest) {
    sha1OfBytes(text.constData(), text.size(), digest);
}

QByteArray sha1DigestToHex(const TSha1Digest& digest) {
    return QByteArray(reinterpret_cast<const char*>(digest.data()), digest.size()).toHex();
}

bool constantTimeEqual(QByteArrayView a, QByteArrayView b) {
    // Unequal lengths count as a difference, yet the common part is still compared; differences
    // are gathered with OR, without an early return.
    unsigned diff = a.size() == b.size() ? 0u : 1u;
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) diff |= static_cast<unsigned>(static_cast<uint8_t>(a[i] ^ b[i]));
    return diff == 0;
}

bool osRandomBytes(void* buffer, qsizetype count) {
    if (!buffer || count < 1) return false;
    return platform::randomSource().fill(buffer, count);
}

bool randomBytesString(QByteArray& out, qsizetype count) {
    out.clear();
    if (count < 1) return false;
    try {
        out.resize(count);
    } catch (const std::bad_alloc&) {
        out.clear();
        return false;
    }
    if (!osRandomBytes(out.data(), count)) {
        out.fill('\0'); // never leave partial random bytes behind
        out.clear();
        return false;
    }
    return true;
}

bool randomCodeExact(QByteArray& out, int length) {
    out.clear();
    if (length < 1) return true;
    if (!randomBytesString(out, length)) return false;
    // Byte 200 gives 200 mod 62 = 14, the letter E. The cast keeps bytes above 127 from becoming a
    // negative index.
    for (char& c : out) c = kRandomCodeAlphabet[static_cast<uint8_t>(c) % 62];
    return true;
}

bool randomCode(QByteArray& out, int wantedLength) {
    // A wanted length of 20 gives m = 20, q = 5 and a length of 15 to 25; a wanted length below 8
    // gives 6 to 10. The bound of the draw is exclusive, hence the + 1.
    const int m = std::max(wantedLength, 8);
    const int q = m / 4;
    // Computed in 64 bits: m + q can pass the int range for a huge wanted length.
    const int64_t length = int64_t(m) - q + QRandomGenerator::global()->bounded(qint64(2) * q + 1);
    if (length > std::numeric_limits<int>::max()) {
        out.clear();
        return false;
    }
    return randomCodeExact(out, static_cast<int>(length));
}

bool containsUnwantedWord(const QByteArray& code) {
    QByteArray s = code.toLower();
    s.replace('0', 'o');
    s.replace('1', 'l');
    for (const char* word : kUnwantedWords)
        if (s.contains(word)) return true;
    return false;
}

bool newRandomCode(QByteArray& out, int wantedLength) {
    for (int draw = 0; draw < kMaxCodeDraws; ++draw) {
        if (!randomCode(out, wantedLength)) return false;
        if (!containsUnwantedWord(out)) return true;
    }
    // The last rejected code still stands in out.
    out.clear();
    return false;
}

} // namespace clavora
