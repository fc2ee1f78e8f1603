/*
 * Converts integers and doubles to base-32 text and back: each sign case is reduced to an unsigned
 * digit run with an optional "-", and doubles travel through the 64-bit pair as raw bits.
 */
#include "database/Base32Unit.h"

#include "foundation/BasicsUnit.h"

#include <bit>
#include <limits>

namespace clavora {

namespace {

QByteArray unsignedToBase32(uint64_t v, bool negative) {
    return negative ? '-' + base32Digits(v) : base32Digits(v);
}

} // namespace

QByteArray IntToBase32(uint32_t value, bool isSigned) {
    const auto s = static_cast<int32_t>(value);
    // The smallest value is left out because negating it would overflow int32_t. It goes out as
    // its pattern, 2^31 or "2000000", which Base32ToInt casts back to the same number.
    if (isSigned && s < 0 && s != std::numeric_limits<int32_t>::min())
        return unsignedToBase32(static_cast<uint32_t>(-s), true);
    return unsignedToBase32(value, false);
}

int32_t Base32ToInt(QByteArrayView text) {
    uint64_t v;
    bool negative;
    if (!readBase32Digits(text, 7, v, negative)) return 0;
    uint32_t r = static_cast<uint32_t>(v); // bits beyond 32 fall off
    // Unsigned subtraction wraps, so no signed overflow can arise: "-1" gives 0xFFFFFFFF, cast to
    // -1.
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
    if (!readBase32Digits(text, 13, v, negative)) return 0;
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
