/*
 * Checks the conversion between numbers and base-32 text, whose digits are 0 to 9 and then A to V.
 * Integers are written and read back, and a table of malformed text must read as 0. Doubles are
 * compared by bit pattern, because their text carries the 64 raw bits and not a decimal value. The
 * tests share no state.
 */
#include "database/Base32Unit.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

using namespace clavora;

// The signed flag changes the text but not the value: 0xFFFFFFFB is written as -5 when signed and
// as 3VVVVVR when not, and both read back to the same 32 bits.
TEST(Base32, Writes32BitValues) {
    struct Case {
        uint32_t value;
        bool isSigned;
        QByteArray text;
    } cases[] = {
        {0, false, "0"},
        {31, false, "V"},
        {32, false, "10"},
        {1000, false, "V8"}, // 31 * 32 + 8
        {1000, true, "V8"},
        {static_cast<uint32_t>(-5), true, "-5"},
        {static_cast<uint32_t>(-5), false, "3VVVVVR"}, // the unsigned pattern, 7 digits
        {static_cast<uint32_t>(-1), true, "-1"},
        {0xFFFFFFFFu, false, "3VVVVVV"},
        {0x7FFFFFFFu, true, "1VVVVVV"},
        {0x80000000u, true, "2000000"}, // the smallest value is written unsigned
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IntToBase32(c.value, c.isSigned), c.text) << c.value << " signed " << c.isSigned;
        EXPECT_EQ(static_cast<uint32_t>(Base32ToInt(c.text)), c.value) << c.text.constData();
    }
}

TEST(Base32, Reads32BitValues) {
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {
        {"V8", 1000},    {"00000V8", 1000}, // leading zeros are read
        {"-V8", -1000},  {"-2000000", std::numeric_limits<int32_t>::min()},
        {"VVVVVVV", -1}, // 35 bits: the high ones fall off
        {"12345678", 0}, // more than 7 digits
        {"v8", 0},       // lower case is not a digit
        {"W", 0},        {"", 0},
        {"-", 0},        {"--1", 0},
        {" 1", 0},       {"1-", 0},
    };
    // Refused text gives 0, the same answer as a real zero, so the result alone does not show a
    // failure.
    for (const Case& c : cases) EXPECT_EQ(Base32ToInt(c.text), c.value) << c.text;
}

TEST(Base32, SixtyFourBitValues) {
    struct Case {
        uint64_t value;
        bool isSigned;
        QByteArray text;
    } cases[] = {
        {0, false, "0"},
        {1000, true, "V8"},
        {static_cast<uint64_t>(-5), true, "-5"},
        {static_cast<uint64_t>(-5), false, "FVVVVVVVVVVVR"}, // 13 digits
        {0x8000000000000000ull, true, "8000000000000"},      // the smallest value is written unsigned
        {0x7FFFFFFFFFFFFFFFull, true, "7VVVVVVVVVVVV"},
        {0x100000000ull, false, "4000000"}, // beyond 32 bits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Int64ToBase32(c.value, c.isSigned), c.text) << c.value;
        EXPECT_EQ(static_cast<uint64_t>(Base32ToInt64(c.text)), c.value) << c.text.constData();
    }
    EXPECT_EQ(Base32ToInt64("-8000000000000"), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(Base32ToInt64("12345678901234"), 0);     // 14 digits
    // The digits weigh 32^7 down to 1, so the leading 1 gives 2^35 = 0x800000000 and the 2 adds
    // 0x80000000.
    EXPECT_EQ(Base32ToInt64("12345678"), 0x8864298E8); // 8 digits are fine for 64 bits
    EXPECT_EQ(Base32ToInt64("a"), 0);
}

TEST(Base32, DoublesRoundTripBitForBit) {
    // 1.0 has the bits 0x3FF0000000000000. The first of 13 digits takes the top 4 bits (0011 = 3),
    // the others 5 bits each: 11111 = V, 11100 = S, then zeros.
    EXPECT_EQ(FloatToBase32(1.0), "3VS0000000000");
    EXPECT_EQ(FloatToBase32(-2.5), "C010000000000");
    const double values[] = {0.0,
                             -0.0,
                             1.0,
                             -2.5,
                             46000.123456789,
                             -1e-300,
                             std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::lowest(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::bit_cast<double>(0x7FF8000000000123ull)}; // NaN with a payload
    for (double v : values) {
        const QByteArray text = FloatToBase32(v);
        // Comparing the doubles themselves would fail for NaN, which is unequal to itself, and
        // would let -0.0 pass for 0.0.
        EXPECT_EQ(std::bit_cast<uint64_t>(Base32ToFloat(text)), std::bit_cast<uint64_t>(v))
            << text.constData();
        // The sign is bit 63 and falls in the leading digit, so a negative double fills all 13
        // digits.
        if (std::signbit(v)) {
            EXPECT_EQ(text.size(), 13) << text.constData();
        }
    }
    EXPECT_EQ(std::bit_cast<uint64_t>(Base32ToFloat("x")), 0u);
}
