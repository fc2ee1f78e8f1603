#pragma once
// SHA-1 digests and random codes of letters and digits drawn from the operating
// system's cryptographic random source (platform/RandomSource.h, which tests
// replace to script or fail the source).
#include <QByteArray>
#include <QByteArrayView>
#include <array>
#include <cstdint>

namespace clavora {

using TSha1Digest = std::array<uint8_t, 20>;

// The alphabet of random codes, in this order.
inline constexpr char kRandomCodeAlphabet[] =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// SHA-1 (FIPS 180). A null pointer or a count below 1 digests no bytes.
void sha1OfBytes(const void* bytes, qsizetype count, TSha1Digest& digest);
void sha1OfString(const QByteArray& text, TSha1Digest& digest);
// 40 lower-case hexadecimal characters.
QByteArray sha1DigestToHex(const TSha1Digest& digest);

// Equal bytes, compared in a time that depends only on the lengths (for hashes and keys, so
// that nothing is learnt from how long a comparison took).
bool constantTimeEqual(QByteArrayView a, QByteArrayView b);

// True when the source filled the buffer; false for no buffer, a count below 1 or
// a failing source.
bool osRandomBytes(void* buffer, qsizetype count);
// count random bytes; false with '' when the count is below 1 or the source fails.
bool randomBytesString(QByteArray& out, qsizetype count);

// A code of exactly that length (byte mod 62 picks the character); false with ''
// when the source fails. A length below 1 gives '' and true.
bool randomCodeExact(QByteArray& out, int length);
// A code whose length is drawn around the wanted length: m = max(n, 8), q = m / 4,
// length m - q + [0, 2q]. False with '' when the source fails.
bool randomCode(QByteArray& out, int wantedLength);
// True when the code (lower-cased, "0" read as "o" and "1" as "l") holds an unwanted word.
bool containsUnwantedWord(const QByteArray& code);
// randomCode repeated until it holds no unwanted word. False with '' when the
// source fails or no clean code came in kMaxCodeDraws draws (a broken source).
inline constexpr int kMaxCodeDraws = 1000;
bool newRandomCode(QByteArray& out, int wantedLength);

} // namespace clavora
