/*
 * Checks font lookup and text measuring against design numbers of the installed faces. A family,
 * size and weight go into a record, the store turns the record into a shared font, and the font
 * measures through the cached face its family resolves to, or as Arial when there is none.
 * Expected widths and heights are worked out in em units and scaled by size, with 144 as
 * resolution giving twice the result of 72. The later tests put the same store behind an output
 * adapter and behind CSS span styles. The faces must be installed, or the lookups fail before
 * anything is measured.
 */
#include "output/FontStoreUnit.h"
#include "output/OutputAdapterForCanvasUnit.h"

#include <gtest/gtest.h>

namespace clavora {
namespace {

// Fills in family, size and weight and leaves the other fields at the record's own defaults. Two
// calls with the same arguments therefore describe the same font, which the tests that compare
// pointers depend on.
TFontPropsRec rec(const char* family, int32_t size, bool bold = false) {
    TFontPropsRec r;
    r.FontFamily = family;
    r.Size = size;
    r.Bold = bold;
    return r;
}

TEST(TrueTypeCache, FamiliesResolveToMetricTwins) {
    struct Case {
        const char* family;
        const char* face;
    };
    for (const Case& c : {Case{"Arial", "Liberation Sans"}, Case{"helvetica", "Liberation Sans"},
                          Case{"Times New Roman", "Liberation Serif"}, Case{"Courier New", "Liberation Mono"},
                          Case{"Liberation Sans", "Liberation Sans"}}) {
        // Lower-case "helvetica" has to resolve like "Arial", and a face named by its own name has
        // to find itself. The null check must stop the test, because the next check reads through
        // the pointer.
        const TTrueTypeCacheItem* item = TrueTypeCache::find(c.family, false, false);
        ASSERT_NE(item, nullptr) << c.family << " (fonts-liberation2 installed?)";
        EXPECT_EQ(item->familyName(), c.face) << c.family;
    }
    EXPECT_EQ(TrueTypeCache::find("", false, false), nullptr);
    EXPECT_EQ(TrueTypeCache::find("No Such Family 42", false, false), nullptr);
    EXPECT_EQ(TrueTypeCache::find("sans-serif", false, false), nullptr); // no generic names
    const TTrueTypeCacheItem* bold = TrueTypeCache::find("Arial", true, false);
    ASSERT_NE(bold, nullptr);
    EXPECT_EQ(bold->postScriptName(), "LiberationSans-Bold");
}

TEST(TrueTypeCache, WidthsAreTheDesignAdvancesOfTheMetricFaces) {
    // Advance widths of the faces in 1/1000 em: H 722, e 556, l 222, o 556; Courier 600 each.
    struct Case {
        const char* family;
        bool bold;
        const char* text;
        int32_t size;
        double width;
    };
    // "Hello" adds up to 722 + 556 + 222 + 222 + 556 = 2278 thousandths, so 2.278 em and 27.336 at
    // size 12. "abc" is 3 * 600 thousandths, 18.0 at size 10. "AV" expects 13.34, twice 6.67: the
    // plain sum of both advances, with no kerning between them.
    for (const Case& c :
         {Case{"Arial", false, "Hello", 12, 12 * 2.278}, Case{"Courier New", false, "abc", 10, 18.0},
          Case{"Arial", true, "H", 100, 100 * 1479 / 2048.0}, Case{"Arial", false, "AV", 10, 13.34}}) {
        TFontStore store;
        TFontProps* f = store.findOrCreateCachedFont(rec(c.family, c.size, c.bold));
        EXPECT_NEAR(f->textWidth(c.text, 72), c.width, 0.02) << c.family << " " << c.text;
        // Twice the resolution gives twice the width, so the permitted deviation doubles too.
        EXPECT_NEAR(f->textWidth(c.text, 144), 2 * c.width, 0.04) << c.family << " " << c.text;
    }
    TFontStore store;
    TFontProps* f = store.findOrCreateCachedFont(rec("Arial", 10));
    // An empty text is exactly 0 wide. The adapter's answer without a font is -1, so the two cases
    // stay distinct.
    EXPECT_EQ(f->textWidth("", 72), 0.0f);
}

TEST(TrueTypeCache, TextHeightsAreTheReachOfTheTextsGlyphs) {
    // Glyph bounds of the metric faces in 1/2048 em above (+) and below (-) the baseline:
    // X 1409, x 1082, Ä 1714, g 1099/-425 (bold g -434), o 1102/-20, "," 219/-262, space none.
    struct Case {
        const char* text;
        bool bold;
        int32_t size;
        double height;    // without descender
        double withDescender;
    };
    // "o" dips slightly below the baseline: at size 20 it is 20 * 1102 / 2048 = 10.76 high without
    // the descender and 20 * 1122 / 2048 = 10.96 with it. "X" ends on the baseline, so both
    // heights are the same. A space has no outline and measures 0 either way.
    for (const Case& c : {Case{"X", false, 10, 10 * 1409 / 2048.0, 10 * 1409 / 2048.0},
                          Case{"x", false, 10, 10 * 1082 / 2048.0, 10 * 1082 / 2048.0},
                          Case{"Xg", false, 10, 10 * 1409 / 2048.0, 10 * (1409 + 425) / 2048.0},
                          Case{"Xg", true, 12, 12 * 1409 / 2048.0, 12 * (1409 + 434) / 2048.0},
                          Case{"Äx", false, 10, 10 * 1714 / 2048.0, 10 * 1714 / 2048.0},
                          Case{"o", false, 20, 20 * 1102 / 2048.0, 20 * (1102 + 20) / 2048.0},
                          Case{",", false, 10, 10 * 219 / 2048.0, 10 * (219 + 262) / 2048.0},
                          Case{" ", false, 10, 0.0, 0.0}}) {
        TFontStore store;
        TFontProps* f = store.findOrCreateCachedFont(rec("Arial", c.size, c.bold));
        // The text is decoded as UTF-8 because "Ä" takes two bytes in the literal; read byte by
        // byte it would be measured as two other characters.
        EXPECT_NEAR(f->textHeight(QString::fromUtf8(c.text), 72, false), c.height, 0.001) << c.text;
        EXPECT_NEAR(f->textHeight(QString::fromUtf8(c.text), 72, true), c.withDescender, 0.001) << c.text;
        EXPECT_NEAR(f->textHeight(QString::fromUtf8(c.text), 144, true), 2 * c.withDescender, 0.02) << c.text;
    }
    TFontStore store;
    TFontProps* f = store.findOrCreateCachedFont(rec("Arial", 10));
    EXPECT_EQ(f->textHeight("", 72, true), 0.0f);
    EXPECT_EQ(f->textHeight("", 72, false), 0.0f);
    // Without a size the font measures at 12.
    TFontProps* unsized = store.findOrCreateCachedFont(rec("Arial", 0));
    // Size 0 is replaced by 12 when measuring, which gives 12 * 1409 / 2048 = 8.26 for "X" rather
    // than 0.
    EXPECT_NEAR(unsized->textHeight("X", 72, false), 12 * 1409 / 2048.0, 0.01);
}

// One line of a face is its ascent, descent and leading (in 1/2048 em for the metric faces:
// sans 1854 + 434 + 67, serif 1825 + 443 + 87, mono 1705 + 615 + 0); the baseline lies half
// the leading and the ascent below the line's top. Both scale with the size and resolution.
TEST(FontStore, ALineIsTheFacesAscentDescentAndLeading) {
    struct Case {
        const char* family;
        int32_t size;
        double ascent, descent, leading; // 1/2048 em
    };
    for (const Case& c : {Case{"Arial", 10, 1854, 434, 67}, Case{"Arial", 9, 1854, 434, 67},
                          Case{"Times New Roman", 14, 1825, 443, 87}, Case{"Courier New", 11, 1705, 615, 0}}) {
        SCOPED_TRACE(c.family);
        TFontStore store;
        TFontProps* f = store.findOrCreateCachedFont(rec(c.family, c.size));
        ASSERT_NE(f, nullptr);
        const double em = c.size / 2048.0;
        // Arial at 10: 1854 + 434 + 67 = 2355 units, times 10 / 2048 is a line of 11.50. Its
        // baseline lies (1854 + 33.5) * 10 / 2048 = 9.22 below the top. Courier New has no
        // leading, so there the baseline is just the ascent.
        EXPECT_NEAR(f->lineHeight(72), (c.ascent + c.descent + c.leading) * em, 0.01);
        EXPECT_NEAR(f->baselineInLine(72), (c.ascent + c.leading / 2) * em, 0.01);
        EXPECT_NEAR(f->lineHeight(144), 2 * (c.ascent + c.descent + c.leading) * em, 0.02);
        // Always taller than "Xg", the tallest and the deepest of the usual letters.
        EXPECT_GT(f->lineHeight(72), f->textHeight(QStringLiteral("Xg"), 72, true));
    }
    TFontStore store;
    EXPECT_EQ(store.findOrCreateCachedFont(rec("NoSuchFamilyAnywhere", 10))->lineHeight(72) > 0, true)
        << "an unknown family measures as Arial";
}

TEST(FontStore, VariantsAreSharedAndDerived) {
    TFontStore store;
    TFontProps* a = store.findOrCreateCachedFont(rec("Arial", 10));
    // Asking again with an equal record returns the same object, so equal pointers mean equal
    // fonts throughout this test.
    EXPECT_EQ(store.findOrCreateCachedFont(rec("Arial", 10)), a);
    // The number is set before the 14 point variant is created, because the new variant takes it
    // over from its sibling with the same face. Setting it afterwards would not show the handover.
    a->PdfFontNumber = 3;
    TFontProps* b = store.findOrCreateCachedFont(rec("Arial", 14));
    ASSERT_NE(b, a);
    EXPECT_EQ(b->CacheItem, a->CacheItem);
    EXPECT_NE(b->CacheItem, nullptr);
    EXPECT_EQ(b->PdfFontNumber, 3);
    store.resetPdfFontNumbers();
    EXPECT_EQ(a->PdfFontNumber, -1);

    // A change that changes nothing returns the font passed in: an empty family, size 0, the size
    // it already has, or bold switched off on a regular font.
    EXPECT_EQ(store.withFamily("", a), a);
    EXPECT_EQ(store.withSize(0, a), a);
    EXPECT_EQ(store.withSize(10, a), a);
    EXPECT_EQ(store.withBold(false, a), a);
    TFontProps* bold = store.withBold(true, a);
    EXPECT_TRUE(bold->Rec.Bold);
    // Taking bold away again leads back to the first object, not to an equal copy of it.
    EXPECT_EQ(store.withBold(false, bold), a);
    EXPECT_TRUE(store.withUnderline(true, a)->Rec.Underline);
    EXPECT_TRUE(store.withItalic(true, a)->Rec.Italic);
    // Without a font to start from, the variant is built on defaults, hence size 12.
    TFontProps* fromNothing = store.withFamily("Courier New", nullptr);
    EXPECT_EQ(fromNothing->Rec.Size, 12);

    TFontProps* def = store.newDefaultFont();
    // Unlike the cached lookup, this call makes a new object each time, so one caller's changes to
    // its default font do not reach another's.
    EXPECT_NE(store.newDefaultFont(), def);
    EXPECT_TRUE(def->Rec.FontFamily.isEmpty());
    EXPECT_EQ(def->getSize(), 12);
    EXPECT_EQ(TFontProps::getSize(nullptr), 12);
}

TEST(FontStore, UnknownFamilyMeasuresAsArial) {
    TFontStore store;
    TFontProps* unknown = store.findOrCreateCachedFont(rec("No Such Family 42", 12));
    // The font keeps the failed lookup as null, while its measurements and its PostScript name
    // come from Arial's face. Code that reads CacheItem directly has to expect null.
    EXPECT_EQ(unknown->CacheItem, nullptr); // looked up without the fallback
    TFontProps* arial = store.findOrCreateCachedFont(rec("Arial", 12));
    EXPECT_FLOAT_EQ(unknown->textWidth("Hello", 72), arial->textWidth("Hello", 72));
    EXPECT_EQ(unknown->postScriptName(true), "LiberationSans");
    TFontProps* def = store.newDefaultFont();
    EXPECT_FLOAT_EQ(def->textWidth("Hello", 72), arial->textWidth("Hello", 72));
}

TEST(OutputAdapter, MarginsAndMeasuresWithoutFont) {
    // The resolution is set before any margin, since the conversion from millimetres depends on
    // it.
    TOutputAdapter adapter;
    adapter.Resolution = 72;
    adapter.PageWidth = 595;
    struct Case {
        int32_t mm, px;
    };
    // Pixels are mm * 72 / 25.4, rounded to the nearest: 15 mm is 42.52 and becomes 43, 16 mm is
    // 45.35 and becomes 45.
    for (const Case& c : {Case{15, 43}, Case{16, 45}, Case{20, 57}, Case{22, 62}, Case{25, 71}, Case{0, 0}})
        EXPECT_EQ(adapter.mmToPixels(c.mm), c.px) << c.mm;
    // The arguments run top, right, bottom, left. The client width loses the left and right
    // margins only: 595 - 62 - 45 = 488.
    adapter.setMargins(15, 16, 20, 22);
    EXPECT_EQ(adapter.MarginTop, 43);
    EXPECT_EQ(adapter.MarginRight, 45);
    EXPECT_EQ(adapter.MarginBottom, 57);
    EXPECT_EQ(adapter.MarginLeft, 62);
    EXPECT_EQ(adapter.ClientWidth, 595 - 62 - 45);
    // With no font in the format, -1 says "not measurable", while an empty text with a font
    // measures 0 further down.
    EXPECT_EQ(adapter.textWidth("x"), -1.0f);
    EXPECT_EQ(adapter.textHeight("x"), -1.0f);
    EXPECT_FALSE(adapter.selectPage(0, true));
    adapter.Format.Font = adapter.fontStore().newDefaultFont();
    EXPECT_EQ(adapter.textWidth(""), 0.0f);
    EXPECT_GT(adapter.textWidth("x"), 0.0f);
}

} // namespace
} // namespace clavora


namespace clavora {
// Text styling asks the real store for its variants: a CSS family list and weight end in a
// face of the cache that measures like the family named.
TEST(FontStoreStyling, SpanStylesReachTheCacheFaces) {
    TFontStore store;
    TTextFormat format;
    initBodyFormat(format, &store);
    ASSERT_NE(format.Font, nullptr);
    TErrorList errors;
    TNamedValues list(&errors);
    list.addNamedValues("font-family: Courier, serif; font-weight: bold; font-size: 10pt", false);
    applySpanStyles(list, TLengthContext{72, 400, 8, 12}, &errors, format);
    ASSERT_NE(format.Font, nullptr);
    // Checked before the comparison below, because two empty names would be equal as well.
    EXPECT_FALSE(store.cachedFamily(QStringLiteral("Courier")).isEmpty());
    EXPECT_EQ(format.Font->Rec.FontFamily, store.cachedFamily(QStringLiteral("Courier")));
    EXPECT_TRUE(format.Font->Rec.Bold);
    EXPECT_EQ(format.Font->Rec.Size, 10);
    // A monospaced face: four narrow letters are as wide as four wide ones.
    EXPECT_GT(format.Font->textWidth(QStringLiteral("iiii"), 72), 0.0f);
    // The width was checked to be above zero first; two texts that both measured 0 would also pass
    // as equally wide.
    EXPECT_FLOAT_EQ(format.Font->textWidth(QStringLiteral("iiii"), 72), format.Font->textWidth(QStringLiteral("MMMM"), 72));
    EXPECT_TRUE(store.cachedFamily(QStringLiteral("No Such Face")).isEmpty());
}

} // namespace clavora
