/*
 * Turns parsed CSS declarations into the pixel sizes, colours and fonts of block boxes and text
 * formats, and works out widths from them. applyBlockStyles and applySpanStyles walk a declaration
 * list and switch on each declaration's Id; most values that cannot be read leave the field as it
 * was. A box's sizes are resolved to pixels here, and a TWidthRule bound to that box reads them
 * when resolveWidth combines them with the measured content widths. Font changes go through the
 * format's font store, which hands back the font to use next.
 */
#include "output/OutputAdapterForCanvasStyles.h"

#include <algorithm>

namespace clavora {

namespace {

bool pixelsOf(const TNamedValue& d, int index, const TLengthContext& context, int32_t& pixels) {
    // False for a value that has no pixel size; the callers then keep what the box already had.
    float px = 0;
    return d.getPixels(index, &context, px) && roundToInt32(px, pixels);
}

// One to four values: all; top+bottom, right+left; top, right+left, bottom; each side.
void applyFourSides(const TNamedValue& d, const TLengthContext& context, TSides& sides) {
    const int n = std::min(d.valueCount(), 4);
    // Bit 0 of a mask below stands for Top, bit 1 for Right, bit 2 for Bottom and bit 3 for Left,
    // so this order and the masks must change together.
    int32_t* const order[4] = {&sides.Top, &sides.Right, &sides.Bottom, &sides.Left};
    // Row n is for n values, column v for the value's place. With "10px 20px" the row is {0b0101,
    // 0b1010}: 10 goes to Top and Bottom, 20 to Right and Left.
    static const int targets[5][4] = {{}, {0b1111}, {0b0101, 0b1010}, {0b0001, 0b1010, 0b0100}, {1, 2, 4, 8}};
    for (int v = 0; v < n; ++v) {
        int32_t px = 0;
        // An unusable value skips its own sides alone; the other values still count.
        if (!pixelsOf(d, v, context, px)) continue;
        for (int side = 0; side < 4; ++side)
            if (targets[n][v] & (1 << side)) *order[side] = px;
    }
}

int32_t* sideOf(TSides& sides, int side) {
    switch (side) {
    case 1: return &sides.Top;
    case 2: return &sides.Right;
    case 3: return &sides.Bottom;
    default: return &sides.Left;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// CSS sizes

void parseCssSize(TCssSize& size, const QByteArray& text) {
    size.SizeType = TCssSizeType::initial;
    size.Value = 0;
    size.Unit = cuNumber;
    if (text.isEmpty()) return;
    // Only a digit or a point starts a number. A text with any other first character, a minus sign
    // included, is read as a keyword.
    if ((text[0] >= '0' && text[0] <= '9') || text[0] == '.') {
        float value = 0;
        TCssUnit unit = cuNumber;
        if (parseCssLength(text, value, unit)) {
            size.SizeType = TCssSizeType::isNumber;
            size.Value = value;
            size.Unit = unit;
        } else {
            // Begins like a number but cannot be read as one: isSizeSet does not count this type
            // as set.
            size.SizeType = TCssSizeType::unset;
        }
        return;
    }
    parseCssSizeType(text, size.SizeType);
}

bool resolveCssSize(TCssSize& size, const TLengthContext& context) {
    // Keywords have no pixel value, so they stay unresolved and resolveWidth passes over them.
    if (size.SizeType != TCssSizeType::isNumber) return false;
    float px = 0;
    int32_t rounded = 0;
    if (!cssToPixels(size.Value, static_cast<TCssUnit>(size.Unit), &context, px) || !roundToInt32(px, rounded))
        return false;
    size.Resolved = true;
    size.Pixels = rounded;
    return true;
}

bool isSizeSet(const TCssSize& size) {
    // A keyword outside these three counts as set even without pixels.
    return size.Resolved || (size.SizeType != TCssSizeType::none && size.SizeType != TCssSizeType::initial &&
                             size.SizeType != TCssSizeType::unset);
}

void setSizePixels(TCssSize& size, int32_t pixels) {
    // Asked before Resolved is set, since a resolved size always counts as set. A keyword already
    // there keeps its type and just gains the pixels.
    if (!isSizeSet(size)) size.SizeType = TCssSizeType::isNumber;
    size.Resolved = true;
    size.Pixels = pixels;
}

// ---------------------------------------------------------------------------------------------
// Width rules

void bindWidthRule(TWidthRule& rule, const TBlockBox& box) {
    // The rule points into the box and copies nothing: it sees later changes of the sizes, and the
    // box must stay in place for as long as the rule is used.
    rule.WidthSize = &box.Width;
    rule.MinWidthSize = &box.MinWidth;
    rule.MaxWidthSize = &box.MaxWidth;
}

void clearWidthRule(TWidthRule& rule) {
    // Clears the flags alone. The extras stay, so widths can be entered anew without calling
    // setHorizontalExtra again.
    rule.Content.IsSet = rule.MinContent.IsSet = rule.MaxContent.IsSet = rule.Fixed.IsSet = false;
}

void setHorizontalExtra(TWidthRule& rule, int32_t extra) {
    // The four extras are kept equal, which lets outerWidth and getFixedOuterWidth add the one of
    // MinContent whichever entry gave the width.
    rule.Content.Extra = rule.MinContent.Extra = rule.MaxContent.Extra = rule.Fixed.Extra = extra;
}

void setEntryWidth(TWidthEntry& entry, int32_t width) {
    entry.IsSet = true;
    entry.Width = width;
}

// Stores the inner width: 120 outside with an extra of 20 is kept as 100. The extra must therefore
// be set first.
void setEntryOuterWidth(TWidthEntry& entry, int32_t outerWidth) { setEntryWidth(entry, outerWidth - entry.Extra); }

void setFixedOuterWidth(TWidthRule& rule, int32_t outerWidth) { setEntryOuterWidth(rule.Fixed, outerWidth); }

bool getFixedOuterWidth(const TWidthRule& rule, int32_t& width) {
    if (!rule.Fixed.IsSet) {
        width = 0;
        return false;
    }
    width = rule.Fixed.Width + rule.MinContent.Extra;
    return true;
}

int32_t resolveWidth(const TWidthRule& rule, int mode) {
    // Mode 0 takes in the minimum content width, mode 1 the maximum; mode 2 leaves out both and
    // the fixed width too. In modes 0 and 1 a fixed width is returned as it is, past the limits
    // below.
    int32_t w = rule.Content.IsSet ? rule.Content.Width : 0;
    if (mode != 2) {
        if (rule.Fixed.IsSet) return rule.Fixed.Width;
        if (mode == 1 && rule.MaxContent.IsSet) w = std::max(w, rule.MaxContent.Width);
        if (mode == 0 && rule.MinContent.IsSet) w = std::max(w, rule.MinContent.Width);
    }
    // The order matters: the width can only raise the result, the maximum then cuts it and the
    // minimum has the last word. In mode 1, with a MaxContent of 200, a width of 150, a maximum of
    // 120 and a minimum of 130, the result goes from 200 to 120 and ends at 130.
    if (rule.WidthSize && rule.WidthSize->Resolved && rule.WidthSize->Pixels > w) w = rule.WidthSize->Pixels;
    if (rule.MaxWidthSize && rule.MaxWidthSize->Resolved && rule.MaxWidthSize->Pixels < w)
        w = rule.MaxWidthSize->Pixels;
    if (rule.MinWidthSize && rule.MinWidthSize->Resolved && rule.MinWidthSize->Pixels > w)
        w = rule.MinWidthSize->Pixels;
    return w;
}

int32_t outerWidth(const TWidthRule& rule, int mode) { return resolveWidth(rule, mode) + rule.MinContent.Extra; }

// ---------------------------------------------------------------------------------------------
// Block boxes

void resetBorderColor(TBlockBox& box) { parseCssColor(box.BorderColor, "#0"); }

void applyBlockStyle(const TNamedValue& d, const TLengthContext& context, TErrorList* errors, TBlockBox& box) {
    const QByteArray v0 = d.getValuePart(0);
    int32_t px = 0;
    switch (d.Id) {
    case 1: box.TextAlign = parseTextAlign(v0); break;
    case 2: box.VerticalAlign = parseVerticalAlign(v0); break;
    case 36: {
        const QByteArray v = lowerAscii(v0);
        // Any other value turns wrapping on again.
        box.NoWrap = v == "nowrap" || v == "pre";
        break;
    }
    case 4:
    case 5:
    case 6: {
        TCssSize& size = d.Id == 4 ? box.Width : d.Id == 5 ? box.MaxWidth : box.MinWidth;
        parseCssSize(size, v0);
        // The result is not needed: a keyword simply stays unresolved.
        resolveCssSize(size, context);
        break;
    }
    case 7:
        if (pixelsOf(d, 0, context, px)) box.Height = px;
        break;
    case 8:
        if (pixelsOf(d, 0, context, px)) box.Border = {px, px, px, px};
        // In the short form the first value is the line's width and the third its colour; with
        // fewer than three values the colour stays.
        if (d.valueCount() >= 3) parseCssColor(box.BorderColor, d.getValuePart(2));
        break;
    case 9: parseBorderStyle(v0, box.BorderStyle); break;
    case 10: parseCssColor(box.BorderColor, v0); break;
    case 11: applyFourSides(d, context, box.Margin); break;
    case 16: applyFourSides(d, context, box.Border); break;
    case 21: applyFourSides(d, context, box.Padding); break;
    case 12: case 13: case 14: case 15:
        // The four sides follow the Id of their short form, here 11, in the order of sideOf: Id 14
        // gives 3, the bottom. Border and padding count from 16 and 21 in the same way.
        if (pixelsOf(d, 0, context, px)) *sideOf(box.Margin, d.Id - 11) = px;
        break;
    case 17: case 18: case 19: case 20:
        if (pixelsOf(d, 0, context, px)) *sideOf(box.Border, d.Id - 16) = px;
        break;
    case 22: case 23: case 24: case 25:
        if (pixelsOf(d, 0, context, px)) *sideOf(box.Padding, d.Id - 21) = px;
        break;
    // Text styles, which applySpanStyle takes; they are passed over here without an error.
    case 28: case 29: case 30: case 31: case 32: case 33: case 34: case 35: break;
    default: // box-sizing, display, font and ids outside the known set
        addError(errors, rInvalidStyle, QStringLiteral("Block: Style not taken: ") + QString::fromUtf8(d.Name));
        break;
    }
    // Runs after every declaration, whichever it was, so a border is never left wider than one
    // pixel: 3 becomes 1, while 0 and 1 stay.
    for (int32_t* b : {&box.Border.Top, &box.Border.Right, &box.Border.Bottom, &box.Border.Left})
        if (*b > 1) *b = 1;
}

void applyBlockStyles(const TNamedValues& declarations, const TLengthContext& context, TErrorList* errors,
                      TBlockBox& box) {
    for (int i = 0; i < declarations.count(); ++i)
        if (declarations.at(i)->Id == 3) applyBlockStyle(*declarations.at(i), context, errors, box);
    // These keep their order in the list, so a later one wins: a margin of 10px followed by a left
    // margin of 5px leaves 5 on the left and 10 on the other sides.
    for (int i = 0; i < declarations.count(); ++i)
        if (declarations.at(i)->Id != 3) applyBlockStyle(*declarations.at(i), context, errors, box);
}

// ---------------------------------------------------------------------------------------------
// Text formats

void initBodyFormat(TTextFormat& format, TFontVariants* fontStore) {
    format.Display = dBlock;
    parseCssColor(format.TextColor, "#0");
    parseCssColor(format.BackgroundColor, "#FFFFFF");
    // A font already there is kept. A new one brings its store with it, as the setters below do
    // nothing unless both are present.
    if (!format.Font && fontStore) {
        format.Font = fontStore->newDefaultFont();
        format.FontStore = fontStore;
    }
}

void setBold(TTextFormat& format, bool on) {
    if (format.Font && format.FontStore) format.Font = format.FontStore->withBold(on, format.Font);
}

void setItalic(TTextFormat& format, bool on) {
    if (format.Font && format.FontStore) format.Font = format.FontStore->withItalic(on, format.Font);
}

void setUnderline(TTextFormat& format, bool on) {
    if (format.Font && format.FontStore) format.Font = format.FontStore->withUnderline(on, format.Font);
}

void applyFontSize(const QByteArray& text, const TLengthContext& context, TFontVariants* fontStore,
                   TFontProps*& font) {
    if (text.isEmpty() || !font || !fontStore) return;
    float value = 0;
    TCssUnit unit = cuNumber;
    int32_t points = 0;
    // A size that cannot be read or turned into points leaves the caller's font pointer unchanged.
    if (!parseCssLength(text, value, unit) || !cssToPoints(value, unit, &context, points)) return;
    font = fontStore->withSize(points, font);
}

QString pickFontFamily(TFontVariants* fontStore, const QByteArray& list) {
    if (!fontStore) return QString();
    QByteArray rest = list, name;
    while (!rest.isEmpty()) {
        splitAtComma(name, rest);
        name = name.trimmed();
        // A list such as "'First Sans', Arial" is tried from left to right, each name without its
        // quotes. The second trim removes blanks that stood inside them.
        if (!name.isEmpty() && (name[0] == '"' || name[0] == '\'')) {
            name.remove(0, 1);
            // A name that was a single quote is empty by now, and back() must not be called on it.
            if (!name.isEmpty() && (name.back() == '"' || name.back() == '\'')) name.chop(1);
        }
        name = name.trimmed();
        if (name.isEmpty()) continue;
        const QString found = fontStore->cachedFamily(QString::fromUtf8(name));
        if (!found.isEmpty()) return found;
    }
    return QString();
}

void applySpanStyle(const TNamedValue& d, const TLengthContext& context, TErrorList* errors,
                    TTextFormat& format) {
    // Checked for each declaration, so a format without a font or store adds one error per
    // declaration and takes none of them, not even a colour.
    if (!format.Font) {
        addError(errors, rErr, QStringLiteral("B.rFontProps=nil"));
        return;
    }
    if (!format.FontStore) {
        addError(errors, rErr, QStringLiteral("B.rFontProps.rFontStore=nil"));
        return;
    }
    const QByteArray v0 = d.getValuePart(0);
    switch (d.Id) {
    case 26: parseDisplay(v0, format.Display); break;
    case 28: {
        const QString family = pickFontFamily(format.FontStore, v0);
        // When no family of the list is found the present font stays.
        if (!family.isEmpty()) format.Font = format.FontStore->withFamily(family, format.Font);
        break;
    }
    case 29: applyFontSize(v0, context, format.FontStore, format.Font); break;
    // Every value but "bold" switches it off, so that a span can undo what it took over; italic
    // works the same way.
    case 30: setBold(format, lowerAscii(v0) == "bold"); break;
    case 31: setItalic(format, lowerAscii(v0) == "italic"); break;
    case 32: {
        float value = 0;
        TCssUnit unit = cuNumber;
        // Only a percentage of at least 1 is taken, and kept as a factor: "120%" becomes 1.2.
        // Other units leave the line height alone.
        if (parseCssLength(v0, value, unit) && unit == cuPercent && value >= 1) format.LineHeight = value / 100.0f;
        break;
    }
    case 33: parseCssColor(format.TextColor, v0); break;
    case 34:
    case 35: parseCssColor(format.BackgroundColor, v0); break;
    case 3: case 5: case 6: case 9: case 27:
        addError(errors, rInvalidStyle, QStringLiteral("Span: Style not taken: ") + QString::fromUtf8(d.Name));
        break;
    default: break;
    }
}

void applySpanStyles(const TNamedValues& declarations, const TLengthContext& context, TErrorList* errors,
                     TTextFormat& format) {
    // The family goes first wherever it stands in the list, so size, bold and italic are then
    // derived from the font of that family.
    for (int i = 0; i < declarations.count(); ++i)
        if (declarations.at(i)->Id == 28) applySpanStyle(*declarations.at(i), context, errors, format);
    for (int i = 0; i < declarations.count(); ++i)
        if (declarations.at(i)->Id != 28) applySpanStyle(*declarations.at(i), context, errors, format);
}

} // namespace clavora
