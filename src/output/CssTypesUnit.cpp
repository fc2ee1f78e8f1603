/*
 * Turns single CSS value words into the layout engine's enums, numbers and colours, and converts
 * lengths between units. The keyword readers trim and lower a word, then compare it with a fixed
 * list. A length takes two stages: parseCssLength splits the unit from the number, and the pair
 * can then go to cssToPixels or cssToPoints with a TLengthContext that supplies the resolution and
 * the bases. The functions share no changing state, so what a call returns depends on its
 * arguments alone.
 */
#include "output/CssTypesUnit.h"

#include "foundation/BasicsUnit.h"

#include <cstring>
#include <cmath>
#include <limits>

namespace clavora {

namespace {

// The index of the matching word is cast straight to T, so each table must list its words in the
// order of the enum's values, starting at 0. For example "solid" stands at index 4 of the border
// table and bSolid is 4. The words must be lower case, because only the text is lowered before
// comparing.
template <class T, size_t N>
bool matchKeyword(const QByteArray& text, const char* const (&words)[N], T first, T& out) {
    out = first;
    const QByteArray t = lowerAscii(trimBlanks(text));
    if (t.isEmpty()) return true;
    for (size_t i = 0; i < N; ++i) {
        if (t == words[i]) {
            out = static_cast<T>(i);
            return true;
        }
    }
    return false;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal number with "." as separator, optional sign and exponent, blanks around it allowed;
// nothing else (no thousands separators, no words).
bool readNumber(const QByteArray& text, double& value) {
    const QByteArray t = trimBlanks(text);
    const qsizetype n = t.size();
    qsizetype i = 0;
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    // Counts digits on both sides of the point together, so ".5" and "5." pass while "." and "+"
    // alone fail.
    qsizetype digits = 0;
    while (i < n && isDigit(t[i])) ++i, ++digits;
    if (i < n && t[i] == '.') {
        ++i;
        while (i < n && isDigit(t[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        qsizetype j = i + 1;
        if (j < n && (t[j] == '+' || t[j] == '-')) ++j;
        qsizetype expDigits = 0;
        while (j < n && isDigit(t[j])) ++j, ++expDigits;
        // An exponent mark needs at least one digit after it: "1e3" passes, "1e" and "1e+" do not.
        if (expDigits == 0) return false;
        i = j;
    }
    if (i != n) return false;
    bool ok = false;
    value = t.toDouble(&ok); // C locale: "." is the decimal separator
    return ok && std::isfinite(value);
}

} // namespace

QByteArray lowerAscii(const QByteArray& text) {
    // A text without capitals is shared, not copied.
    qsizetype first = 0;
    while (first < text.size() && !(text[first] >= 'A' && text[first] <= 'Z')) ++first;
    if (first == text.size()) return text;
    QByteArray r = text;
    for (qsizetype i = first; i < r.size(); ++i)
        if (r[i] >= 'A' && r[i] <= 'Z') r[i] = static_cast<char>(r[i] + 32);
    return r;
}

bool roundToInt32(double value, int32_t& result) {
    if (!std::isfinite(value)) return false;
    const double r = std::nearbyint(value); // the default mode rounds halves to even
    // The range is tested after rounding and before the cast, since casting a double outside the
    // range is undefined. So 2147483647.4 passes as 2147483647, while 2147483647.5 rounds up to
    // 2147483648 and is refused. On false the result keeps its old value.
    if (r < std::numeric_limits<int32_t>::min() || r > std::numeric_limits<int32_t>::max()) return false;
    result = static_cast<int32_t>(r);
    return true;
}

bool parseCssSizeType(const QByteArray& text, TCssSizeType& type) {
    // Same order as TCssSizeType. The enum's last value, isNumber, has no word here, so this
    // reader never gives it.
    static const char* const words[] = {"none",        "inherit",     "initial",     "unset",    "revert",
                                        "min-content", "max-content", "fit-content", "intrinsic"};
    // The empty text gives "initial", the first value of the set as the system counts it.
    if (trimBlanks(text).isEmpty()) {
        type = TCssSizeType::initial;
        return true;
    }
    if (matchKeyword(text, words, TCssSizeType::initial, type)) return true;
    type = TCssSizeType::initial;
    return false;
}

bool parseBorderStyle(const QByteArray& text, TCssBorderStyle& style) {
    static const char* const words[] = {"initial", "inherit", "none",  "hidden", "solid", "dotted",
                                        "dashed",  "double",  "groove", "ridge", "inset", "outset"};
    if (matchKeyword(text, words, bInitial, style)) return true;
    style = bInitial;
    return false;
}

bool parseDisplay(const QByteArray& text, TCssDisplay& display) {
    // Must stay in step with TCssDisplay: "table-row" is at index 15, as is dTableRow.
    static const char* const words[] = {"initial",
                                        "inherit",
                                        "none",
                                        "inline",
                                        "block",
                                        "contents",
                                        "list-item",
                                        "inline-block",
                                        "inline-table",
                                        "table",
                                        "table-cell",
                                        "table-column",
                                        "table-column-group",
                                        "table-footer-group",
                                        "table-header-group",
                                        "table-row",
                                        "table-row-group"};
    if (matchKeyword(text, words, dInitial, display)) return true;
    display = dInitial;
    return false;
}

// Empty and unknown words both give 0, which the block layout takes as "not set": a th cell with 0
// is then centred.
TCssTextAlign parseTextAlign(const QByteArray& text) {
    const QByteArray t = lowerAscii(trimBlanks(text));
    if (t == "left") return 1;
    if (t == "right") return 2;
    if (t == "center") return 3;
    if (t == "justify") return 4;
    return 0;
}

// Blocks read their valign attribute only while this value is 0, and shift their content down only
// for 3 and 4.
TCssVerticalAlign parseVerticalAlign(const QByteArray& text) {
    const QByteArray t = lowerAscii(trimBlanks(text));
    if (t == "baseline") return 1;
    if (t == "top") return 2;
    if (t == "bottom") return 3;
    if (t == "middle") return 4;
    return 0;
}

// Looks only at the last one or two significant characters and does not check that a number stands
// before them. The text is changed only when a unit is recognised; for cuNumber and cuInvalid it
// stays as it came.
TCssUnit extractCssUnit(QByteArray& text) {
    if (text.isEmpty()) return cuNumber;
    qsizetype i = text.size() - 1;
    while (static_cast<uint8_t>(text[i]) <= 32 || text[i] == ';') {
        // Text of nothing but blanks and semicolons ends here, before the index could drop below
        // 0.
        if (i == 0) return cuNumber;
        --i;
    }
    const char c = text[i];
    // Cuts from the unit's first character on, which also removes whatever followed the unit, then
    // drops blanks before it: "50 % ;" becomes "50".
    auto cutAt = [&text](qsizetype at) {
        text.truncate(at);
        while (!text.isEmpty() && static_cast<uint8_t>(text.back()) <= 32) text.chop(1);
    };
    if (c == '%') {
        cutAt(i);
        return cuPercent;
    }
    if (isDigit(c)) return cuNumber;
    if (std::strchr("&'()*+,-./", c) && c != '\0') return cuInvalid;
    // A single character cannot hold a two-letter unit, and text[i - 1] below needs a character
    // before it.
    if (i == 0) return cuInvalid;
    // Setting bit 0x20 lowers an ASCII letter, so "PX" and "px" match alike.
    const char l = static_cast<char>(c | 0x20);
    const char p = static_cast<char>(text[i - 1] | 0x20);
    TCssUnit unit = cuInvalid;
    if (l == 'm') {
        if (p == 'c') unit = cuCm;
        else if (p == 'm') unit = cuMm;
        else if (p == 'e') unit = cuEm;
    } else if (l == 'n') {
        if (p == 'i') unit = cuIn;
    } else if (l == 't') {
        if (p == 'p') unit = cuPt;
    } else if (l == 'x') {
        if (p == 'p') unit = cuPx;
    }
    if (unit != cuInvalid) cutAt(i - 1);
    return unit;
}

bool parseCssLength(const QByteArray& text, float& value, TCssUnit& unit) {
    // Works on a copy because extractCssUnit shortens its argument.
    QByteArray t = text;
    unit = extractCssUnit(t);
    value = 0;
    if (unit == cuInvalid) return false;
    double v = 0;
    // The bound on the magnitude keeps the cast to float in range. The unit stays set when the
    // number fails: "px" gives false with cuPx and value 0.
    if (!readNumber(t, v) || std::fabs(v) > std::numeric_limits<float>::max()) return false;
    value = static_cast<float>(v);
    return true;
}

bool cssToPixels(float value, TCssUnit unit, const TLengthContext* context, float& pixels) {
    if (unit == cuNumber || unit == cuPx) {
        pixels = value;
        return true;
    }
    // Every unit below is relative to something in the context; pixels is left untouched on false.
    if (!context) return false;
    if (unit == cuPercent) {
        // Percentages need no resolution, so they are handled before the DotsPerInch test: 50% of
        // a base of 640 is 320.
        pixels = static_cast<float>(double(context->PercentBase) * value / 100.0);
        return true;
    }
    if (context->DotsPerInch < 1) return false;
    const double dpi = context->DotsPerInch;
    double r = 0;
    // Absolute units go through inches: 12pt at 96 dpi is 12 * 96 / 72 = 16 pixels. EmBase is in
    // points, so 1.5em with a base of 8 is 12 points and also 16 pixels.
    switch (unit) {
    case cuCm: r = value * dpi / 2.54; break;
    case cuMm: r = value * dpi / 25.4; break;
    case cuIn: r = value * dpi; break;
    case cuPt: r = value * dpi / 72.0; break;
    case cuEm: r = double(context->EmBase) * value * dpi / 72.0; break;
    default: return false;
    }
    pixels = static_cast<float>(r);
    return true;
}

bool pixelsToCss(float pixels, TCssUnit unit, const TLengthContext* context, float& value) {
    if (unit != cuPt || !context || context->DotsPerInch < 1) return false;
    // Inverse of the cuPt case above: 16 pixels at 96 dpi give 12 points.
    value = static_cast<float>(double(pixels) / context->DotsPerInch * 72.0);
    return true;
}

bool cssToPoints(float value, TCssUnit unit, const TLengthContext* context, int32_t& points) {
    // Points and bare numbers need no context and are only rounded: 2.5 gives 2, 3.5 gives 4.
    if (unit == cuNumber || unit == cuPt) return roundToInt32(value, points);
    points = 0;
    float pixels = 0, pt = 0;
    // Other units make a detour through pixels, so even cuPx needs a context with a resolution
    // here.
    if (!cssToPixels(value, unit, context, pixels)) return false;
    if (!pixelsToCss(pixels, cuPt, context, pt)) return false;
    return roundToInt32(pt, points);
}

bool parseCssColor(TCssColor& colour, const QByteArray& text) {
    QByteArray t = trimBlanks(text);
    if (t.isEmpty()) return false;
    if (t[0] != '#') {
        t = lowerAscii(t);
        if (t == "transparent") {
            // Only Kind changes; Value keeps what it held, so readers must check Kind first.
            colour.Kind = 1;
            return true;
        }
        static const char* const names[][2] = {
            {"black", "#0"},          {"white", "#FFFFFF"},     {"gray", "#808080"},   {"darkgray", "#A9A9A9"},
            {"lightgray", "#D3D3D3"}, {"red", "#FF0000"},       {"green", "#008000"},  {"blue", "#0000FF"},
            {"yellow", "#FFFF00"},    {"magenta", "#FF00FF"},   {"cyan", "#00FFFF"}};
        bool found = false;
        for (const auto& n : names) {
            if (t == n[0]) {
                // A name is replaced by its hexadecimal form and then takes the same path as a
                // written "#" value.
                t = n[1];
                found = true;
                break;
            }
        }
        if (!found) return false;
    }
    // Read as a 32-bit hexadecimal integer: more than 8 digits cannot be one.
    const QByteArray digits = t.mid(1);
    // Eight digits fill 32 bits exactly, so the sum below cannot overflow.
    if (digits.isEmpty() || digits.size() > 8) return false;
    uint32_t v = 0;
    for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        v = v * 16 + static_cast<uint32_t>(d);
    }
    // Seven or eight digits pass only with leading zeros: "#00FF0000" is red, "#FF000000" is
    // refused. The colour is written only after this last test.
    if (v > 0xFFFFFF) return false;
    colour.Value = v;
    colour.Reserved = 0;
    colour.Kind = 2;
    return true;
}

} // namespace clavora
