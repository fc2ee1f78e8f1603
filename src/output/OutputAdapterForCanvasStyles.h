#pragma once
// Styling records of the output adapter: the CSS size with its resolution to pixels, the block
// box of a block element, the text format of a run of text, and the width rule that combines
// content widths with width, min-width and max-width. They turn the cascaded declarations of
// one element into what the draw tree works with. Borders are at most one pixel wide.
#include "foundation/ErrorUnit.h"
#include "output/CssFilesUnit.h"
#include "output/CssTypesUnit.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace clavora {

class TFontProps; // one font variant, owned by the font store

// What text styling asks of the font store: variants of a font, and the family lookup of the
// TrueType cache. A variant is never changed; a style change asks for another one.
class TFontVariants {
public:
    virtual ~TFontVariants() = default;
    virtual TFontProps* newDefaultFont() = 0;
    virtual TFontProps* withFamily(const QString& family, TFontProps* font) = 0;
    virtual TFontProps* withSize(int32_t size, TFontProps* font) = 0;
    virtual TFontProps* withBold(bool flag, TFontProps* font) = 0;
    virtual TFontProps* withItalic(bool flag, TFontProps* font) = 0;
    virtual TFontProps* withUnderline(bool flag, TFontProps* font) = 0;
    // The family name of the cache entry for name, bold and italic off; empty when none.
    virtual QString cachedFamily(const QString& name) = 0;
};

struct TCssSize {
    TCssSizeType SizeType = TCssSizeType::none;
    int32_t Unit = cuNumber;
    bool Resolved = false;
    int32_t Pixels = 0;
    float Value = 0;
};

struct TSides {
    int32_t Top = 0, Right = 0, Bottom = 0, Left = 0;
};

struct TBlockBox {
    TCssSize Width, MinWidth, MaxWidth;
    int32_t Height = 0;
    TSides Margin;
    TSides Border; // each at most 1
    TSides Padding;
    TCssBorderStyle BorderStyle = bInitial;
    TCssColor BorderColor;
    int32_t TextAlign = 0;     // 0 not given, 1 left, 2 right, 3 center, 4 justify
    int32_t VerticalAlign = 0; // 0 not given, 1 baseline, 2 top, 3 bottom, 4 middle
    bool NoWrap = false;       // white-space: its lines are never wrapped
};

struct TTextFormat {
    TCssDisplay Display = dInitial;
    TFontProps* Font = nullptr;          // owned by the font store
    TFontVariants* FontStore = nullptr;  // the store of Font
    float LineHeight = 0;                // 1.2 for 120 %
    TCssColor TextColor;
    TCssColor BackgroundColor;
};

struct TWidthEntry {
    bool IsSet = false;
    int32_t Extra = 0; // horizontal margins, borders and paddings
    int32_t Width = 0; // content width without the extra
};

struct TWidthRule {
    TWidthEntry Content;
    const TCssSize* WidthSize = nullptr; // the box's Width, MinWidth, MaxWidth
    const TCssSize* MinWidthSize = nullptr;
    const TCssSize* MaxWidthSize = nullptr;
    TWidthEntry MinContent, MaxContent, Fixed;
};

// CSS sizes
void parseCssSize(TCssSize& size, const QByteArray& text);
bool resolveCssSize(TCssSize& size, const TLengthContext& context);
bool isSizeSet(const TCssSize& size);
void setSizePixels(TCssSize& size, int32_t pixels);

// Width rules
void bindWidthRule(TWidthRule& rule, const TBlockBox& box);
void clearWidthRule(TWidthRule& rule);
void setHorizontalExtra(TWidthRule& rule, int32_t extra);
void setEntryWidth(TWidthEntry& entry, int32_t width);
void setEntryOuterWidth(TWidthEntry& entry, int32_t outerWidth);
void setFixedOuterWidth(TWidthRule& rule, int32_t outerWidth);
bool getFixedOuterWidth(const TWidthRule& rule, int32_t& width);
// mode 0 minimum, 1 maximum, 2 without content measures.
int32_t resolveWidth(const TWidthRule& rule, int mode);
int32_t outerWidth(const TWidthRule& rule, int mode);

// Block boxes
void applyBlockStyles(const TNamedValues& declarations, const TLengthContext& context, TErrorList* errors,
                      TBlockBox& box);
void applyBlockStyle(const TNamedValue& declaration, const TLengthContext& context, TErrorList* errors,
                     TBlockBox& box);
void resetBorderColor(TBlockBox& box);

// Text formats
void initBodyFormat(TTextFormat& format, TFontVariants* fontStore);
void applySpanStyles(const TNamedValues& declarations, const TLengthContext& context, TErrorList* errors,
                     TTextFormat& format);
void applySpanStyle(const TNamedValue& declaration, const TLengthContext& context, TErrorList* errors,
                    TTextFormat& format);
void setBold(TTextFormat& format, bool on);
void setItalic(TTextFormat& format, bool on);
void setUnderline(TTextFormat& format, bool on);
void applyFontSize(const QByteArray& text, const TLengthContext& context, TFontVariants* fontStore,
                   TFontProps*& font);
// The first family of a CSS family list that the TrueType cache knows, as the cache names it;
// empty when none.
QString pickFontFamily(TFontVariants* fontStore, const QByteArray& list);

} // namespace clavora
