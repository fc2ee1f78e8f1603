#pragma once
// Whole numbers and doubles as short texts of base-32 digits "0"-"9", "A"-"V"
// (upper case only), most significant digit first, no leading zeros, "-" in front
// of negative signed values. A double is written as its 64-bit pattern taken as
// unsigned, so reading gives back the same bits. The digits themselves are BasicsUnit's
// base32Digits / readBase32Digits.
#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>

namespace clavora {

// isSigned: a negative value (other than the smallest) is written as "-" and its
// absolute value; otherwise the pattern is written as unsigned (at most 7 digits).
QByteArray IntToBase32(uint32_t value, bool isSigned);
// 0 for an empty text, a lone "-", more than 7 digits or any other character.
int32_t Base32ToInt(QByteArrayView text);

// The same for 64-bit values (at most 13 digits).
QByteArray Int64ToBase32(uint64_t value, bool isSigned);
int64_t Base32ToInt64(QByteArrayView text);

QByteArray FloatToBase32(double value);
double Base32ToFloat(QByteArrayView text);

} // namespace clavora
