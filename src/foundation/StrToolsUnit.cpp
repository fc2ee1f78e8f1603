/*
 * Converts byte strings between plain, scrambled, hexadecimal and check-valued forms, and splits
 * and edits semicolon lists, delimited lines and CSV fields. The record-bound coding stacks the
 * first group: hex digits, then a check value, then the positional shift, and decoding undoes
 * these in reverse order. Check values and record prefixes depend on one shared parameter set, so
 * a text must be decoded under the parameters it was encoded with. The list and cutting helpers
 * keep no state and work on the strings they are given.
 */
#include "foundation/StrToolsUnit.h"

#include "foundation/BasicsUnit.h"
#include "platform/GlobalResets.h"

#include <new>

namespace clavora {

namespace {

// Shared by the whole process and read without a lock, so change it only while no other thread
// encodes or decodes.
TStrToolsParams g_params;

const char kHexDigits[] = "0123456789ABCDEF";

// 0..255, or -1 when the pair is not hexadecimal.
int hexPair(char hi, char lo) {
    return hexPairToByte(static_cast<unsigned char>(hi), static_cast<unsigned char>(lo));
}

void appendHexByte(QByteArray& out, uint8_t b) {
    out.append(kHexDigits[b >> 4]);
    out.append(kHexDigits[b & 0x0F]);
}

// The ranges in which scrambling rotates a character, with the modulus of its step.
struct ShiftRange {
    int first, last;
    unsigned modulus;
};
constexpr ShiftRange kShiftRanges[] = {{32, 47, 8}, {48, 57, 8}, {65, 90, 16}, {97, 122, 16}};

// Rotates c within its range by pos % modulus, up or down; other characters stay.
unsigned char shiftInRange(unsigned char c, unsigned pos, bool up) {
    for (const ShiftRange& r : kShiftRanges) {
        if (c < r.first || c > r.last) continue;
        // The step is smaller than the range is long, so one correction below is enough. 'Z' (90)
        // at position 3 goes up to 93, wraps by 26 to 'C' (67); going down, 67 - 3 = 64 wraps back
        // to 90. The result stays in its range, which is what makes the shift reversible.
        const int step = static_cast<int>(pos % r.modulus);
        int v = up ? c + step : c - step;
        if (v > r.last) v -= r.last - r.first + 1;
        if (v < r.first) v += r.last - r.first + 1;
        return static_cast<unsigned char>(v);
    }
    return c;
}

unsigned char shiftUp(unsigned char c, unsigned pos) {
    return shiftInRange(c, pos, true);
}

unsigned char shiftDown(unsigned char c, unsigned pos) {
    return shiftInRange(c, pos, false);
}

} // namespace

// Expects the opening quote at index 0 and skips it unchecked; a missing closing quote is
// tolerated. Doubled quotes inside become one, so "a""b" in double quotes gives a"b.
QByteArray unquoteField(QByteArrayView quoted, char q) {
    qsizetype end = quoted.size();
    if (end >= 2 && quoted[end - 1] == q) --end;
    QByteArray out;
    out.reserve(end);
    for (qsizetype i = 1; i < end; ++i) {
        out.append(quoted[i]);
        if (quoted[i] == q && i + 1 < end && quoted[i + 1] == q) ++i;
    }
    return out;
}

const TStrToolsParams& strToolsParams() {
    return g_params;
}
void setStrToolsParams(const TStrToolsParams& params) {
    g_params = params;
}
void resetStrToolsParams() {
    g_params = TStrToolsParams();
}

// ---- positional shift ----

QByteArray scrambleChars(const QByteArray& text) {
    QByteArray out = text;
    scrambleChars_inPlace(out);
    return out;
}

// Positions count from 1, so "AB" becomes "BD" (steps 1 and 2). Unscrambling needs the text from
// its first character on, because a cut at the front would change every step.
void scrambleChars_inPlace(QByteArray& text) {
    if (text.isEmpty()) return;
    try {
        char* p = text.data(); // detaches a shared text, so others keep theirs
        for (qsizetype i = 0; i < text.size(); ++i)
            p[i] = static_cast<char>(shiftUp(static_cast<unsigned char>(p[i]), static_cast<unsigned>(i + 1)));
    } catch (const std::bad_alloc&) {
        // When the copy cannot be allocated the text ends up empty and no exception leaves the
        // function.
        text.clear();
    }
}

QByteArray unscrambleChars(const QByteArray& text) {
    QByteArray out = text;
    unscrambleChars_inPlace(out);
    return out;
}

void unscrambleChars_inPlace(QByteArray& text) {
    if (text.isEmpty()) return;
    try {
        char* p = text.data(); // detaches a shared text, so others keep theirs
        for (qsizetype i = 0; i < text.size(); ++i)
            p[i] =
                static_cast<char>(shiftDown(static_cast<unsigned char>(p[i]), static_cast<unsigned>(i + 1)));
    } catch (const std::bad_alloc&) {
        text.clear();
    }
}

// ---- hexadecimal ----

QByteArray strToHex(const QByteArray& text) {
    QByteArray out;
    out.reserve(text.size() * 2);
    for (char c : text) appendHexByte(out, static_cast<uint8_t>(c));
    return out;
}

QByteArray hexToStr(const char* chars, qsizetype count) {
    // Bad input and empty input both give an empty result, so a caller that must tell them apart
    // has to look at the input length.
    if (!chars || count < 2 || count % 2 != 0) return {};
    QByteArray out(count / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < count / 2; ++i) {
        const int b = hexPair(chars[2 * i], chars[2 * i + 1]);
        if (b < 0) return {};
        out[i] = static_cast<char>(b);
    }
    return out;
}

QByteArray hexToStr(const QByteArray& hex) {
    return hexToStr(hex.constData(), hex.size());
}

// ---- check value ----

uint8_t checkValueOf(const QByteArray& text) {
    // The sum wraps at 256. With checkStart and checkMask both 0, "AB" gives 65 + 66 = 131, and
    // appendCheckValue makes "AB83" of it.
    uint8_t sum = g_params.checkStart;
    for (char c : text) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    return static_cast<uint8_t>(sum ^ g_params.checkMask);
}

QByteArray appendCheckValue(const QByteArray& text) {
    QByteArray out;
    out.reserve(text.size() + 2);
    out.append(text);
    appendHexByte(out, checkValueOf(text));
    return out;
}

bool verifyAndStripCheckValue(QByteArray& text) {
    const qsizetype n = text.size();
    if (n == 0) return true;
    if (n < 2) return false;
    const int stored = hexPair(text[n - 2], text[n - 1]);
    if (stored < 0) return false;
    // The two digits are removed before the comparison, so a mismatch returns false with the text
    // already shortened.
    text.chop(2);
    return checkValueOf(text) == stored;
}

// ---- id-bound coded strings ----

void idBoundEncode(QByteArray& out, uint32_t recordId, const QByteArray& plain, bool shift) {
    out.clear();
    if (plain.isEmpty()) return;
    // XOR with the same constant gives the id back in idBoundDecode.
    const uint32_t prefix = recordId ^ g_params.idBoundConstant;
    QByteArray body;
    body.reserve(8 + plain.size() * 2 + 2);
    // Highest four bits first and with leading zeros, so the prefix is exactly 8 digits and the
    // decoder can cut at a fixed place.
    for (int s = 28; s >= 0; s -= 4) body.append(kHexDigits[(prefix >> s) & 0x0F]);
    body.append(strToHex(plain));
    // The check value covers the prefix and the hex digits, not the plain bytes. Two plain bytes
    // give 8 + 4 + 2 = 14 characters.
    out = appendCheckValue(body);
    if (shift) out = scrambleChars(out);
}

bool idBoundDecode(uint32_t recordId, QByteArray& text, bool shifted) {
    if (text.isEmpty()) return true;
    // 8 prefix digits and 2 check digits are the least a coded text can have.
    if (text.size() < 10) return false;
    // The shift was applied last, over the check digits too, so it must be undone before they are
    // read. From here on, a false result may leave the text changed.
    if (shifted) unscrambleChars_inPlace(text);
    if (!verifyAndStripCheckValue(text)) return false;
    // Id 0 skips the comparison, so the text decodes whatever record it was made for.
    if (recordId != 0) {
        const uint32_t stored = hexCharsToUInt32(text.constData(), 8) ^ g_params.idBoundConstant;
        if (stored != recordId) return false;
    }
    // Only the prefix is left, which stands for empty content; hexToStr would give the same empty
    // result as for bad digits.
    if (text.size() == 8) {
        text.clear();
        return true;
    }
    text = hexToStr(text.constData() + 8, text.size() - 8);
    return !text.isEmpty();
}

// ---- ";" lists ----

bool semicolonListContains(const QByteArray& item, const QByteArray& list) {
    // Only the first 255 bytes of the item take part in the comparison.
    const QByteArrayView it = QByteArrayView(item).first(qMin<qsizetype>(item.size(), 255));
    const qsizetype n = list.size();
    const qsizetype len = it.size();
    // A hit inside a longer element is passed over and the search goes on one byte later: "b" in
    // "ab;b" fails at 1 and matches at 3.
    for (qsizetype p = list.indexOf(it); p >= 0; p = list.indexOf(it, p + 1)) {
        const bool startOk = p == 0 || list[p - 1] == ';';
        const bool endOk = p + len == n || list[p + len] == ';';
        if (startOk && endOk) return true;
        // An empty item matches at every position, the end included, so the scan has to be stopped
        // there.
        if (p >= n) break;
    }
    return false;
}

namespace {
QByteArray normalizedListItem(const QByteArray& item) {
    qsizetype start = 0;
    while (start < item.size() && item[start] == ';') ++start;
    // Only the first element of the item is kept: ";;a;b" gives "a", and an item of nothing but
    // semicolons gives an empty result.
    qsizetype end = item.indexOf(';', start);
    if (end < 0) end = item.size();
    return item.mid(start, end - start);
}

void appendNormalizedItem(QByteArray& list, const QByteArray& it) {
    if (it.isEmpty()) return;
    if (list.isEmpty()) {
        list = it;
        return;
    }
    // A list that already ends in a semicolon gets no second one, so no empty element arises.
    if (!list.endsWith(';')) list.append(';');
    list.append(it);
}
} // namespace

void semicolonListAdd(QByteArray& list, const QByteArray& item) {
    appendNormalizedItem(list, normalizedListItem(item));
}

bool semicolonListAddUnique(QByteArray& list, const QByteArray& item) {
    // The item is normalised before the test so the test sees what would be added.
    const QByteArray it = normalizedListItem(item);
    if (it.isEmpty() || semicolonListContains(it, list)) return false;
    appendNormalizedItem(list, it);
    return true;
}

void semicolonListRemove(QByteArray& list, const QByteArray& item) {
    QByteArray it = item;
    // Semicolons are dropped and the rest joined, so "a;b" looks for the element "ab", unlike
    // adding, which takes the first element.
    it.replace(";", "");
    if (it.isEmpty()) return;
    QByteArray out;
    out.reserve(list.size());
    qsizetype start = 0;
    bool first = true;
    // The bound includes the size so that an empty element behind a last semicolon is visited too.
    while (start <= list.size()) {
        qsizetype end = list.indexOf(';', start);
        if (end < 0) end = list.size();
        const QByteArrayView element(list.constData() + start, end - start);
        if (element != QByteArrayView(it)) {
            if (!first) out.append(';');
            out.append(element);
            first = false;
        }
        start = end + 1;
    }
    // Semicolons at both ends are cut even when nothing was removed, while empty elements in the
    // middle stay: ";a;;b;" becomes "a;;b".
    qsizetype b = 0, e = out.size();
    while (b < e && out[b] == ';') ++b;
    while (e > b && out[e - 1] == ';') --e;
    list = out.mid(b, e - b);
}

void semicolonListToStrings(const QByteArray& text, QList<QByteArray>& lines) {
    lines.clear();
    qsizetype start = 0;
    // A last semicolon opens no further line, but empty elements in between are kept: "a;;b;"
    // gives "a", "" and "b".
    while (start < text.size()) {
        qsizetype end = text.indexOf(';', start);
        if (end < 0) end = text.size();
        lines.append(text.mid(start, end - start));
        start = end + 1;
    }
}

QByteArray stringsToSemicolonList(const QList<QByteArray>& lines) {
    return lines.join(';');
}

// ---- cutting ----

namespace {
template <class S, class C> void cutAt(S& head, S& text, C c) {
    const qsizetype p = text.indexOf(c);
    // Without the delimiter the head takes everything and the text becomes empty, so repeated
    // calls come to an end. "a.b.c" cut at the dot gives "a" and leaves "b.c".
    if (p < 0) {
        head = text;
        text.clear();
        return;
    }
    head = text.left(p);
    text.remove(0, p + 1);
}
} // namespace

void cutAtChar(QByteArray& head, QByteArray& text, char c) {
    cutAt(head, text, c);
}

void cutAtDot(QByteArray& head, QByteArray& text) {
    cutAtChar(head, text, '.');
}
void cutAtSemicolon(QByteArray& head, QByteArray& text) {
    cutAtChar(head, text, ';');
}

void cutAtCharW(QString& head, QString& text, QChar c) {
    cutAt(head, text, c);
}

QByteArray delimitedFieldAt(const QByteArray& line, int index, char delimiter) {
    qsizetype start = 0;
    for (int i = 0; i < index; ++i) {
        // The index counts from 0, and each round skips one delimiter; a line with too few gives
        // an empty field.
        const qsizetype p = line.indexOf(delimiter, start);
        if (p < 0) return {};
        start = p + 1;
    }
    qsizetype end = line.indexOf(delimiter, start);
    if (end < 0) end = line.size();
    return line.mid(start, end - start);
}

// ---- CSV ----

namespace {
// Reads the CSV field that starts at pos and moves pos behind its delimiter
// (to the end of the line when there is none).
QByteArray takeCsvField(const QByteArray& line, qsizetype& pos, char delimiter) {
    const qsizetype n = line.size();
    if (pos >= n) return {};
    const qsizetype start = pos;
    // Either quote character can open a field, and only the same one closes it. In "a;b";c the
    // quote at 4 stands before the delimiter, so the field is a;b and pos becomes 6.
    const char q = line[start];
    if (q == '"' || q == '\'') {
        // The closing quote is one that is not doubled and stands before the delimiter.
        for (qsizetype i = start + 1; i < n; ++i) {
            if (line[i] != q) continue;
            if (i + 1 < n && line[i + 1] == q && q != delimiter) {
                ++i; // a doubled quote inside the field
                continue;
            }
            // A single quote character followed by anything else counts as content, and the search
            // for the closing one goes on.
            if (i + 1 < n && line[i + 1] == delimiter) {
                pos = i + 2;
                return unquoteField(QByteArrayView(line).sliced(start, i + 1 - start), q);
            }
        }
        // Reached when the closing quote ends the line or is missing; the rest of the line is the
        // field.
        pos = n;
        return unquoteField(QByteArrayView(line).sliced(start), q);
    }
    qsizetype end = line.indexOf(delimiter, start);
    if (end < 0) {
        pos = n;
        return line.mid(start);
    }
    pos = end + 1;
    return line.mid(start, end - start);
}
} // namespace

void cutCsvField(QByteArray& field, QByteArray& line, char delimiter) {
    qsizetype pos = 0;
    field = takeCsvField(line, pos, delimiter);
    line.remove(0, pos);
}

void csvLinesToTab(QList<QByteArray>& lines) {
    char delimiter = ';';
    for (const QByteArray& l : lines) {
        // One tab in any line makes the tab the delimiter for all lines, so semicolons are then
        // ordinary text.
        if (l.contains('\t')) {
            delimiter = '\t';
            break;
        }
    }
    for (QByteArray& l : lines) {
        QByteArray out;
        out.reserve(l.size());
        qsizetype pos = 0;
        bool first = true;
        // An empty field behind a last delimiter is not produced: "a;b;" becomes two fields.
        while (pos < l.size()) {
            const QByteArray field = takeCsvField(l, pos, delimiter);
            if (!first) out.append('\t');
            out.append(field);
            first = false;
        }
        l = out;
    }
}

namespace {
// The built-in fixed numbers.
const platform::GlobalResetRegistrar g_reset("foundation.StrToolsUnit", [] {
    // Brings back the defaults of TStrToolsParams, discarding what setStrToolsParams has set.
    resetStrToolsParams();
});
} // namespace

} // namespace clavora
