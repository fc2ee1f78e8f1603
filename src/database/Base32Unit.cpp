#include "database/Base32Unit.h"

#include <bit>
#include <limits>

namespace clavora {

namespace {

const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";

QByteArray unsignedToBase32(uint64_t v, bool negative) {
    char buf[14];
    int n = 0;
    do {
        buf[n++] = kDigits[v & 31];
        v >>= 5;
    } while (v != 0);
    QByteArray out;
    out.reserve(n + 1);
    if (negative) out.append('-');
    while (n > 0) out.append(buf[--n]);
    return out;
}

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'V') return c - 'A' + 10;
    return -1;
}

// Accumulates up to maxDigits digits in 64 bits (high bits falling off);
// false for invalid text.
bool readBase32(QByteArrayView text, int maxDigits, uint64_t& value, bool& negative) {
    value = 0;
    negative = false;
    qsizetype i = 0;
    if (!text.isEmpty() && text[0] == '-') {
        negative = true;
        i = 1;
    }
    const qsizetype digits = text.size() - i;
    if (digits < 1 || digits > maxDigits) return false;
    for (; i < text.size(); ++i) {
        const int d = digitValue(text[i]);
        if (d < 0) return false;
        value = (value << 5) | static_cast<uint64_t>(d);
    }
    return true;
}

} // namespace

QByteArray IntToBase32(uint32_t value, bool isSigned) {
    const auto s = static_cast<int32_t>(value);
    if (isSigned && s < 0 && s != std::numeric_limits<int32_t>::min())
        return unsignedToBase32(static_cast<uint32_t>(-s), true);
    return unsignedToBase32(value, false);
}

int32_t Base32ToInt(QByteArrayView text) {
    uint64_t v;
    bool negative;
    if (!readBase32(text, 7, v, negative)) return 0;
    uint32_t r = static_cast<uint32_t>(v); // bits beyond 32 fall off
    if (negative) r = 0u - r;
    return static_cast<int32_t>(r);
}

QByteArray Int64ToBase32(uint64_t value, bool isSigned) {
    const auto s = static_cast<int64_t>(value);
    if (isSigned && s < 0 && s != std::numeric_limits<int64_t>::min())
        return unsignedToBase32(static_cast<uint64_t>(-s), true);
    return unsignedToBase32(value, false);
}

int64_t Base32ToInt64(QByteArrayView text) {
    uint64_t v;
    bool negative;
    if (!readBase32(text, 13, v, negative)) return 0;
    if (negative) v = 0u - v;
    return static_cast<int64_t>(v);
}

QByteArray FloatToBase32(double value) {
    return Int64ToBase32(std::bit_cast<uint64_t>(value), false);
}

double Base32ToFloat(QByteArrayView text) {
    return std::bit_cast<double>(static_cast<uint64_t>(Base32ToInt64(text)));
}

} // namespace clavora
