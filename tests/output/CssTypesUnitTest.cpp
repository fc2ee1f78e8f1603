/*
 * Checks the readers for single CSS values: lengths with units, conversion to pixels and points,
 * colours and keywords. A length is read in two steps, first into a number and a unit, then by
 * cssToPixels or cssToPoints with a context that supplies resolution, percentage base and em size.
 * Most readers return success as a bool and write through a reference, so the tests also fix what
 * a failed call leaves behind.
 */
#include "output/CssTypesUnit.h"

#include <gtest/gtest.h>

using namespace clavora;

namespace {
// The two contexts differ only in resolution, so a result that changes between them depends on it.
// Percentages are taken of the 300.
const TLengthContext k72{72, 300, 8, 12};
const TLengthContext k96{96, 300, 8, 12};
} // namespace

// A number may start with a point or carry an exponent, so ".5in" and "1e2px" pass, but "5." and a
// decimal comma fail. Units ignore case, and a blank before them or a semicolon after them does no
// harm.
TEST(CssTypesUnit, LengthsReadWithTheirUnits) {
    struct Case {
        const char* text;
        bool ok;
        float value;
        TCssUnit unit;
    } cases[] = {
        {"12px", true, 12, cuPx},   {"12 PX", true, 12, cuPx},  {"1.5em", true, 1.5f, cuEm},
        {"50%", true, 50, cuPercent}, {".5in", true, 0.5f, cuIn}, {"-2mm", true, -2, cuMm},
        {"12", true, 12, cuNumber}, {"3cm;", true, 3, cuCm},     {"7pT", true, 7, cuPt},
        {"12,5pt", false, 0, cuPt}, {"auto", false, 0, cuInvalid}, {"inherit", false, 0, cuInvalid},
        {"thin", false, 0, cuInvalid}, {"px", false, 0, cuInvalid}, {"12qx", false, 0, cuInvalid},
        {"5.", false, 0, cuInvalid},  {"1e2px", true, 100, cuPx},  {"12abc", false, 0, cuInvalid},
        {"x", false, 0, cuInvalid}, {"", false, 0, cuNumber},    {"1-", false, 0, cuInvalid},
    };
    for (const Case& c : cases) {
        // Starting at -1 shows that a failed read writes 0 instead of leaving the old value.
        float v = -1;
        TCssUnit u = cuInvalid;
        EXPECT_EQ(parseCssLength(c.text, v, u), c.ok) << c.text;
        EXPECT_FLOAT_EQ(v, c.value) << c.text;
        // The unit is compared only on success; after a failure callers should not rely on it.
        if (c.ok) {
            EXPECT_EQ(u, c.unit) << c.text;
        }
    }
}

TEST(CssTypesUnit, ExtractUnitCutsTheUnitAndTrailingBlanks) {
    // The text is edited in place: semicolon, unit and the blanks around them go, leaving "12"
    // ready to be read as a number.
    QByteArray t = "12 px ;";
    EXPECT_EQ(extractCssUnit(t), cuPx);
    EXPECT_EQ(t, "12");
    t = "  ";
    // Nothing but blanks counts as a bare number, whereas a letter that forms no unit is invalid.
    EXPECT_EQ(extractCssUnit(t), cuNumber);
    t = "m";
    EXPECT_EQ(extractCssUnit(t), cuInvalid);
    t = "40 %";
    EXPECT_EQ(extractCssUnit(t), cuPercent);
    EXPECT_EQ(t, "40");
}

TEST(CssTypesUnit, PixelsAndPointsByResolution) {
    float px = 0;
    // A null context is enough for a bare number, but a percentage has no base without one and
    // fails.
    EXPECT_TRUE(cssToPixels(12, cuNumber, nullptr, px));
    EXPECT_FLOAT_EQ(px, 12); // a bare number is pixels as a width
    EXPECT_TRUE(cssToPixels(12, cuPt, &k72, px));
    EXPECT_FLOAT_EQ(px, 12);
    EXPECT_TRUE(cssToPixels(12, cuPt, &k96, px));
    // 12 points * 96 / 72 = 16 pixels.
    EXPECT_FLOAT_EQ(px, 16);
    EXPECT_TRUE(cssToPixels(2, cuEm, &k72, px));
    EXPECT_FLOAT_EQ(px, 16); // one em is 8 points
    EXPECT_TRUE(cssToPixels(50, cuPercent, &k96, px));
    EXPECT_FLOAT_EQ(px, 150);
    EXPECT_FALSE(cssToPixels(50, cuPercent, nullptr, px));
    EXPECT_TRUE(cssToPixels(1, cuIn, &k96, px));
    EXPECT_FLOAT_EQ(px, 96);
    EXPECT_TRUE(cssToPixels(2.54f, cuCm, &k72, px));
    // 2.54 cm is one inch, thus 72 pixels; the tolerance absorbs float rounding.
    EXPECT_NEAR(px, 72, 1e-4);
    // Millimetres need a resolution, so zero dots per inch is refused even though a context is
    // given.
    const TLengthContext noDpi{0, 100, 8, 12};
    EXPECT_FALSE(cssToPixels(1, cuMm, &noDpi, px));
    EXPECT_FALSE(cssToPixels(1, cuInvalid, &k72, px));

    int32_t pt = -1;
    EXPECT_TRUE(cssToPoints(12, cuNumber, nullptr, pt));
    EXPECT_EQ(pt, 12); // a bare number is points as a font size
    EXPECT_TRUE(cssToPoints(2.5f, cuPt, nullptr, pt));
    EXPECT_EQ(pt, 2); // halves to even
    EXPECT_TRUE(cssToPoints(3.5f, cuPt, nullptr, pt));
    EXPECT_EQ(pt, 4);
    EXPECT_TRUE(cssToPoints(16, cuPx, &k96, pt));
    // The way back: 16 pixels * 72 / 96 = 12 points.
    EXPECT_EQ(pt, 12);
    EXPECT_TRUE(cssToPoints(2, cuEm, &k96, pt));
    // Two em of 8 points each make 16 whatever the resolution.
    EXPECT_EQ(pt, 16);
    EXPECT_FALSE(cssToPoints(12, cuPx, nullptr, pt));
    EXPECT_FALSE(cssToPoints(3e38f, cuPt, nullptr, pt)); // beyond 32 bits: refused, not wrapped
}

// Kind is 2 for a colour with a value, 1 for transparent and 0 for a failure. Value is written
// only for kind 2; the preset 0x123456 survives in the other cases.
TEST(CssTypesUnit, Colours) {
    struct Case {
        const char* text;
        bool ok;
        int kind;
        uint32_t value;
    } cases[] = {
        {"Black", true, 2, 0},           {"TRANSPARENT", true, 1, 0x123456}, {"#808080", true, 2, 0x808080},
        {"#fff", true, 2, 0xFFF},        {" red ", true, 2, 0xFF0000},       {"lightgray", true, 2, 0xD3D3D3},
        {"#xyz", false, 0, 0x123456},    {"orange", false, 0, 0x123456},     {"rgb(1,2,3)", false, 0, 0x123456},
        {"#1000000", false, 0, 0x123456}, {"", false, 0, 0x123456},           {"#", false, 0, 0x123456},
    };
    for (const Case& c : cases) {
        TCssColor colour;
        colour.Value = 0x123456;
        EXPECT_EQ(parseCssColor(colour, c.text), c.ok) << c.text;
        EXPECT_EQ(colour.Kind, c.kind) << c.text;
        EXPECT_EQ(colour.Value, c.value) << c.text;
    }
}

TEST(CssTypesUnit, KeywordSets) {
    // Each variable starts away from the expected result, so the check proves that the call wrote
    // it. Empty text is accepted as initial, while an unknown word returns false but also resets
    // to initial.
    TCssDisplay d = dBlock;
    EXPECT_TRUE(parseDisplay("", d));
    EXPECT_EQ(d, dInitial);
    EXPECT_TRUE(parseDisplay(" Table-Row ", d));
    EXPECT_EQ(d, dTableRow);
    EXPECT_FALSE(parseDisplay("flex", d));
    EXPECT_EQ(d, dInitial);
    TCssBorderStyle b = bSolid;
    EXPECT_TRUE(parseBorderStyle("dashed", b));
    EXPECT_EQ(b, bDashed);
    TCssSizeType s = TCssSizeType::none;
    EXPECT_TRUE(parseCssSizeType("", s));
    EXPECT_EQ(s, TCssSizeType::initial);
    EXPECT_TRUE(parseCssSizeType("max-content", s));
    EXPECT_EQ(s, TCssSizeType::maxContent);
    EXPECT_TRUE(parseCssSizeType("none", s));
    EXPECT_EQ(s, TCssSizeType::none);
    // The variable holds none from the call before, so initial here comes from the failed call.
    EXPECT_FALSE(parseCssSizeType("auto", s));
    EXPECT_EQ(s, TCssSizeType::initial);
    EXPECT_EQ(parseTextAlign("CENTER"), 3);
    // The align readers return the number itself and have no success flag; an unknown word gives
    // 0.
    EXPECT_EQ(parseTextAlign("start"), 0);
    EXPECT_EQ(parseVerticalAlign("middle"), 4);
}
