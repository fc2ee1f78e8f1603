/*
 * Turns CSS declaration text into block boxes, width rules and text formats and checks the
 * resulting plain fields. The text goes through a TNamedValues list into applyBlockStyles or
 * applySpanStyles, and lengths are resolved against one shared context. Font changes go through a
 * fake store that hands out the addresses of its own records as font pointers, so a test can
 * compare a font by content or by identity. Refused declarations are read back from the error
 * list.
 */
#include "output/OutputAdapterForCanvasStyles.h"

#include <QStringList>
#include <deque>
#include <gtest/gtest.h>

using namespace clavora;

namespace {

// A font store stand-in: variants are records kept by the store and never changed; the cache
// knows a fixed set of families.
struct FakeFont {
    QString family;
    bool bold = false, italic = false, underline = false;
    int32_t size = 0;
    bool operator==(const FakeFont&) const = default;
};

// The pointers handed out lead to FakeFont records, not to real TFontProps objects, so code that
// gets one may only pass it back to the store and must not read members through it. A changed
// property never alters a record: it leads to another one, found or newly added.
class FakeFontStore final : public TFontVariants {
public:
    QStringList known = {"Arial", "Times New Roman", "Courier New"};

    // Undoes the cast made in find and make, so it holds only for non-null pointers that came from
    // a store of this type.
    static const FakeFont& of(TFontProps* font) { return *reinterpret_cast<FakeFont*>(font); }

    TFontProps* newDefaultFont() override { return make(FakeFont{QString(), false, false, false, 12}); }
    // Unlike the other setters this one accepts a null font: it starts from an empty record, whose
    // size 0 is then raised to 12.
    TFontProps* withFamily(const QString& family, TFontProps* font) override {
        FakeFont f = font ? of(font) : FakeFont{};
        f.family = family;
        if (f.size == 0) f.size = 12;
        return find(f);
    }
    // A null font comes back as null, and a size of zero or below leaves the font as it is.
    TFontProps* withSize(int32_t size, TFontProps* font) override {
        if (!font || size <= 0 || size == of(font).size) return font;
        FakeFont f = of(font);
        f.size = size;
        return find(f);
    }
    TFontProps* withBold(bool flag, TFontProps* font) override { return with(font, &FakeFont::bold, flag); }
    TFontProps* withItalic(bool flag, TFontProps* font) override { return with(font, &FakeFont::italic, flag); }
    TFontProps* withUnderline(bool flag, TFontProps* font) override { return with(font, &FakeFont::underline, flag); }
    // Matches without regard to case but returns the store's own spelling, so "arial" gives
    // "Arial". An empty result means the family is not known.
    QString cachedFamily(const QString& name) override {
        for (const QString& k : known)
            if (k.compare(name, Qt::CaseInsensitive) == 0) return k;
        return QString();
    }

private:
    // The pointer to member lets bold, italic and underline share one path. A flag that already
    // has the wanted value returns the same pointer, so an unchanged font keeps its identity.
    TFontProps* with(TFontProps* font, bool FakeFont::*flag, bool on) {
        if (!font || of(font).*flag == on) return font;
        FakeFont f = of(font);
        f.*flag = on;
        return find(f);
    }
    // Compares all five fields, so two different routes to the same properties end at the same
    // record and the same pointer.
    TFontProps* find(const FakeFont& f) {
        for (FakeFont& v : m_variants)
            if (v == f) return reinterpret_cast<TFontProps*>(&v);
        return make(f);
    }
    TFontProps* make(const FakeFont& f) {
        m_variants.push_back(f);
        return reinterpret_cast<TFontProps*>(&m_variants.back());
    }
    // A deque keeps its elements in place when one is added at the end. A vector could move them
    // and leave every font pointer handed out before dangling.
    std::deque<FakeFont> m_variants;
};

// The expected pixels below follow from this context: 1in gives 72, 50% gives 200 and 2em gives
// 16.
const TLengthContext k72{72, 400, 8, 12};

// Parsing and applying report to the same error list. A caller that passes none gets a local list
// that is dropped on return; it is declared first because the value list keeps using it until the
// end.
TBlockBox boxFrom(const char* declarations, TErrorList* errors = nullptr) {
    TErrorList own;
    TNamedValues list(errors ? errors : &own);
    list.addNamedValues(declarations, false);
    TBlockBox box;
    applyBlockStyles(list, k72, errors ? errors : &own, box);
    return box;
}

} // namespace

TEST(OutputAdapterForCanvasStyles, BordersAreOnePixelAtMost) {
    TBlockBox b = boxFrom("border: 3px solid red");
    // Each side asks for 3 and gets 1, so the sum is 4 and not 12.
    EXPECT_EQ(b.Border.Top + b.Border.Right + b.Border.Bottom + b.Border.Left, 4);
    EXPECT_EQ(b.BorderColor.Value, 0xFF0000u);
    b = boxFrom("border-color: blue; border: 2px");
    EXPECT_EQ(b.Border.Left, 1);
    EXPECT_EQ(b.BorderColor.Value, 0x0000FFu); // a single value keeps the colour
    b = boxFrom("border-radius: 4px");         // taken as a border width on all sides
    EXPECT_EQ(b.Border.Top, 1);
    EXPECT_EQ(b.Border.Bottom, 1);
    // The limit only cuts down: 0 stays 0, while 5px becomes 1.
    b = boxFrom("border-top: 0; border-left: 5px; border-style: dotted");
    EXPECT_EQ(b.Border.Top, 0);
    EXPECT_EQ(b.Border.Left, 1);
    EXPECT_EQ(b.BorderStyle, bDotted);
    resetBorderColor(b);
    EXPECT_EQ(b.BorderColor.Kind, 2);
    EXPECT_EQ(b.BorderColor.Value, 0u);
}

TEST(OutputAdapterForCanvasStyles, FourSidesFromOneDeclaration) {
    // Sides stand in the order top, right, bottom, left. With three values the left side repeats
    // the right one, and a fifth value is dropped. In the em case 2em first gives 16 all round,
    // then margin-left replaces only the last side with 72.
    struct Case {
        const char* decl;
        TSides margin, padding;
    } cases[] = {
        {"margin: 10px 20px", {10, 20, 10, 20}, {}},
        {"padding: 1px 2px 3px", {}, {1, 2, 3, 2}},
        {"margin: 1px 2px 3px 4px 5px", {1, 2, 3, 4}, {}},
        {"margin: 7", {7, 7, 7, 7}, {}},
        {"margin: 1px auto", {1, 0, 1, 0}, {}}, // a value that does not convert leaves its sides
        {"margin: 2em; margin-left: 1in; padding-right: 50%", {16, 16, 16, 72}, {0, 200, 0, 0}},
        {"margin:", {}, {}},
    };
    for (const Case& c : cases) {
        const TBlockBox b = boxFrom(c.decl);
        EXPECT_EQ(std::tie(b.Margin.Top, b.Margin.Right, b.Margin.Bottom, b.Margin.Left),
                  std::tie(c.margin.Top, c.margin.Right, c.margin.Bottom, c.margin.Left))
            << c.decl;
        EXPECT_EQ(std::tie(b.Padding.Top, b.Padding.Right, b.Padding.Bottom, b.Padding.Left),
                  std::tie(c.padding.Top, c.padding.Right, c.padding.Bottom, c.padding.Left))
            << c.decl;
    }
}

TEST(OutputAdapterForCanvasStyles, BoxSizesAlignmentAndRejectedProperties) {
    TErrorList errors;
    const TBlockBox b = boxFrom("display: block; width: 50%; min-width: auto; max-width: 1in; height: 2em; "
                                "text-align: center; vertical-align: bottom; box-sizing: border-box; font: 12px x; "
                                "color: red",
                                &errors);
    EXPECT_TRUE(b.Width.Resolved);
    EXPECT_EQ(b.Width.Pixels, 200);
    // The keyword auto is stored as initial, which counts as not set, so it puts no lower bound on
    // the width.
    EXPECT_EQ(b.MinWidth.SizeType, TCssSizeType::initial);
    EXPECT_FALSE(isSizeSet(b.MinWidth));
    EXPECT_EQ(b.MaxWidth.Pixels, 72);
    EXPECT_EQ(b.Height, 16);
    EXPECT_EQ(b.TextAlign, 3);
    EXPECT_EQ(b.VerticalAlign, 3);
    // The messages come in alphabetical order, although display was written first. The colour is
    // passed over without a message.
    EXPECT_EQ(errors.lines(), QStringList({"Block: Style not taken: box-sizing", "Block: Style not taken: display",
                                           "Block: Style not taken: font"}));
    EXPECT_EQ(errors.getError(0)->Code, rInvalidStyle);

    TCssSize s;
    parseCssSize(s, "12x");
    EXPECT_EQ(s.SizeType, TCssSizeType::unset);
    parseCssSize(s, "max-content");
    EXPECT_EQ(s.SizeType, TCssSizeType::maxContent);
    EXPECT_TRUE(isSizeSet(s));
    // A keyword such as max-content counts as set but has no pixel value, so isSizeSet alone does
    // not mean that Pixels can be used.
    EXPECT_FALSE(resolveCssSize(s, k72));
    parseCssSize(s, "");
    EXPECT_EQ(s.SizeType, TCssSizeType::initial);
    setSizePixels(s, 30);
    EXPECT_EQ(s.SizeType, TCssSizeType::isNumber);
    EXPECT_EQ(s.Pixels, 30);
    parseCssSize(s, "9e30px");
    // Either outcome passes: the size is refused, or it resolves to a count that is not negative.
    EXPECT_FALSE(resolveCssSize(s, k72) && s.Pixels < 0); // never a wrapped width
}

TEST(OutputAdapterForCanvasStyles, WidthRules) {
    TBlockBox box;
    TWidthRule rule;
    // The rule refers to the box instead of copying it: sizes set on the box after this call still
    // count. The box must therefore outlive the rule.
    bindWidthRule(rule, box);
    setSizePixels(box.MinWidth, 300);
    setSizePixels(box.MaxWidth, 200);
    setEntryWidth(rule.MinContent, 250);
    EXPECT_EQ(resolveWidth(rule, 0), 300); // min-width wins over max-width
    TBlockBox box2;
    TWidthRule rule2;
    bindWidthRule(rule2, box2);
    setSizePixels(box2.Width, 100);
    setEntryWidth(rule2.Content, 250);
    EXPECT_EQ(resolveWidth(rule2, 0), 250); // the CSS width is a lower bound
    setEntryWidth(rule2.MaxContent, 400);
    EXPECT_EQ(resolveWidth(rule2, 1), 400);
    EXPECT_EQ(resolveWidth(rule2, 2), 250);
    setHorizontalExtra(rule2, 10);
    EXPECT_EQ(outerWidth(rule2, 1), 410);
    int32_t w = -1;
    EXPECT_FALSE(getFixedOuterWidth(rule2, w));
    // A failed query overwrites the caller's value with 0, here the -1 from before.
    EXPECT_EQ(w, 0);
    setFixedOuterWidth(rule2, 90);
    // The fixed width is given from outside and stored without the horizontal extra: 90 - 10 = 80.
    // In mode 1 it then replaces the content's 400.
    EXPECT_EQ(rule2.Fixed.Width, 80);
    EXPECT_EQ(resolveWidth(rule2, 1), 80);
    EXPECT_EQ(resolveWidth(rule2, 2), 250); // mode 2 ignores the content measures
    EXPECT_TRUE(getFixedOuterWidth(rule2, w));
    EXPECT_EQ(w, 90);
    clearWidthRule(rule2);
    EXPECT_FALSE(rule2.Fixed.IsSet || rule2.Content.IsSet || rule2.MinContent.IsSet || rule2.MaxContent.IsSet);
}

TEST(OutputAdapterForCanvasStyles, SpanStylesThroughTheFontStore) {
    FakeFontStore store;
    TTextFormat f;
    initBodyFormat(f, &store);
    ASSERT_NE(f.Font, nullptr);
    EXPECT_EQ(f.Display, dBlock);
    EXPECT_EQ(f.BackgroundColor.Value, 0xFFFFFFu);
    EXPECT_EQ(FakeFontStore::of(f.Font).size, 12);

    TErrorList errors;
    TNamedValues list(&errors);
    list.addNamedValues("font-size: 2em; font-weight: bold; font-style: Italic; color: #102030; "
                        "font-family: arial, 'Unknown Face'; line-height: 150%; background: transparent; "
                        "max-width: 3px; display: inline",
                        false);
    applySpanStyles(list, k72, &errors, f);
    const FakeFont& font = FakeFontStore::of(f.Font);
    EXPECT_EQ(font, (FakeFont{"Arial", true, true, false, 16}));
    EXPECT_EQ(f.TextColor.Value, 0x102030u);
    EXPECT_FLOAT_EQ(f.LineHeight, 1.5f);
    EXPECT_EQ(f.BackgroundColor.Kind, 1);
    EXPECT_EQ(f.Display, dInline);
    EXPECT_EQ(errors.lines(), QStringList({"Span: Style not taken: max-width"}));

    TNamedValues more(&errors);
    // This list is applied on top of the format left by the first one, so Arial, italic and size
    // 16 remain, and the line height is still 1.5 after both declarations.
    more.addNamedValues("font-weight: 700; line-height: 2; line-height: 0.5%; font-family: nope, \"none\"", false);
    applySpanStyles(more, k72, &errors, f);
    EXPECT_EQ(FakeFontStore::of(f.Font), (FakeFont{"Arial", false, true, false, 16})); // a number turns bold off
    EXPECT_FLOAT_EQ(f.LineHeight, 1.5f);

    applyFontSize("+1", k72, &store, f.Font); // a font size of +1 is 1 point
    EXPECT_EQ(FakeFontStore::of(f.Font).size, 1);
    setUnderline(f, true);
    EXPECT_TRUE(FakeFontStore::of(f.Font).underline);
    EXPECT_EQ(pickFontFamily(&store, " \"Times New Roman\" , x"), "Times New Roman");
    // Families are tried in their written order, and the first one the store knows is taken.
    EXPECT_EQ(pickFontFamily(&store, "'Unknown Face', Arial"), "Arial");
    // The declaration hands over its first blank-separated word only: a quoted family with a
    // blank is not found there, and the font stays.
    TNamedValues quoted(&errors);
    quoted.addNamedValues("font-family: 'Times New Roman', serif", false);
    TFontProps* before = f.Font;
    applySpanStyles(quoted, k72, &errors, f);
    EXPECT_EQ(f.Font, before);
    EXPECT_EQ(pickFontFamily(&store, "sans-serif"), "");
}

TEST(OutputAdapterForCanvasStyles, SpanStylesNeedAFontAndItsStore) {
    TErrorList errors;
    TNamedValues list(&errors);
    list.addNamedValues("color: red", false);
    TTextFormat f;
    applySpanStyles(list, k72, &errors, f);
    FakeFontStore store;
    // The font is set directly, without initBodyFormat, so the format now has a font but still no
    // store. That brings the second of the two messages.
    f.Font = store.newDefaultFont();
    applySpanStyles(list, k72, &errors, f);
    EXPECT_EQ(errors.lines(), QStringList({"B.rFontProps=nil", "B.rFontProps.rFontStore=nil"}));
    // Both calls stop before any declaration is applied, so the colour is still that of a fresh
    // format.
    EXPECT_EQ(f.TextColor.Kind, 0);
}
