#pragma once
// Value types of the layout engine's style properties and the readers of single CSS value
// words: keyword sets, lengths with their units, conversion to pixels or points, colours.
// Nothing here reports errors: a reader either fills its result or answers false.
#include <QByteArray>
#include <cstdint>

namespace clavora {

enum class TCssSizeType : int32_t {
    none,
    inherit,
    initial,
    unset,
    revert,
    minContent,
    maxContent,
    fitContent,
    intrinsic,
    isNumber
};

enum TCssBorderStyle : int32_t {
    bInitial,
    bInherit,
    bNone,
    bHidden,
    bSolid,
    bDotted,
    bDashed,
    bDouble,
    bGroove,
    bRidge,
    bInset,
    bOutset
};

enum TCssDisplay : int32_t {
    dInitial,
    dInherit,
    dNone,
    dInline,
    dBlock,
    dContents,
    dListItem,
    dInlineBlock,
    dInlineTable,
    dTable,
    dTableCell,
    dTableColumn,
    dTableColumnGroup,
    dTableFooterGroup,
    dTableHeaderGroup,
    dTableRow,
    dTableRowGroup
};

// 0 none, 1 left, 2 right, 3 center, 4 justify.
using TCssTextAlign = int32_t;
// 0 none, 1 baseline, 2 top, 3 bottom, 4 middle.
using TCssVerticalAlign = int32_t;

enum TCssUnit : int32_t { cuNumber, cuInvalid, cuPercent, cuPx, cuCm, cuMm, cuIn, cuPt, cuEm };

struct TCssColor {
    uint32_t Value = 0;    // 0xRRGGBB
    uint32_t Reserved = 0; // always 0
    int32_t Kind = 0;      // 0 not set, 1 transparent, 2 value
};

struct TLengthContext {
    int32_t DotsPerInch = 0;
    int32_t PercentBase = 0; // pixels
    int32_t EmBase = 0;      // points
    int32_t FontSize = 0;    // points
};

// Trimmed text; empty gives the first value of the set and true; a keyword sets its value and
// gives true; anything else gives false with the first value set.
bool parseCssSizeType(const QByteArray& text, TCssSizeType& type);
bool parseBorderStyle(const QByteArray& text, TCssBorderStyle& style);
bool parseDisplay(const QByteArray& text, TCssDisplay& display);
// 0 when the word is no keyword of the set.
TCssTextAlign parseTextAlign(const QByteArray& text);
TCssVerticalAlign parseVerticalAlign(const QByteArray& text);

// The unit at the end of text; a recognised unit is cut off together with trailing blanks.
TCssUnit extractCssUnit(QByteArray& text);
// Number and unit of a length word ("12px", "1.5em", "50%", a bare "12"); false with value 0
// for anything else.
bool parseCssLength(const QByteArray& text, float& value, TCssUnit& unit);
// A bare number counts as pixels here.
bool cssToPixels(float value, TCssUnit unit, const TLengthContext* context, float& pixels);
// A bare number counts as points here; halves round to even.
bool cssToPoints(float value, TCssUnit unit, const TLengthContext* context, int32_t& points);
// The reverse of cssToPixels, used for points only.
bool pixelsToCss(float pixels, TCssUnit unit, const TLengthContext* context, float& value);
// A colour name of the small set, "transparent" or "#" and hexadecimal digits; false leaves
// the colour unchanged.
bool parseCssColor(TCssColor& colour, const QByteArray& text);

// A-Z lowered, other bytes kept.
QByteArray lowerAscii(const QByteArray& text);
// Rounds to the nearest whole number, halves to even; false for values outside the 32-bit
// range or not finite.
bool roundToInt32(double value, int32_t& result);

} // namespace clavora
