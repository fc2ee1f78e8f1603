#pragma once
// Free functions on 8-bit strings that stored formats depend on: the positional
// character shift of stored field values, hexadecimal text, the two-digit check
// value, id-bound coded strings, ";" lists and the splitting of delimited and CSV
// lines. Positions in texts are 1-based where they show in results (the shift
// amount depends on the 1-based position); indexes given as arguments are 0-based.
// Nothing here raises: failures show as empty results or false.
#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

namespace clavora {

// The fixed values of the check value and of the id-bound coded strings. They are
// obfuscation, not secrecy: settings with these built-in defaults, the same on
// every workstation that shares the data (the settings store reads them from the
// data folder's ini and calls setStrToolsParams).
struct TStrToolsParams {
    uint8_t checkStart = 0x5C;             // start value of the byte sum
    uint8_t checkMask = 0xA7;              // the sum is combined with this by exclusive or
    uint32_t idBoundConstant = 0x3E7A91C5; // combined with the record id
};

const TStrToolsParams& strToolsParams();
void setStrToolsParams(const TStrToolsParams& params);
void resetStrToolsParams(); // back to the built-in defaults

// Positional shift: letters move by (position mod 16), digits and the
// punctuation block 32..47 by (position mod 8), each wrapping inside its class;
// controls and all other bytes stay. Same length; '' for '' (or when memory runs out).
QByteArray scrambleChars(const QByteArray& text);
// scrambleChars on the text itself.
void scrambleChars_inPlace(QByteArray& text);
QByteArray unscrambleChars(const QByteArray& text);
void unscrambleChars_inPlace(QByteArray& text);

// Two upper-case hexadecimal digits per byte.
QByteArray strToHex(const QByteArray& text);
// Bytes of hexadecimal digits (either case); '' when count is odd, below 2 or a
// pair is not hexadecimal.
QByteArray hexToStr(const char* chars, qsizetype count);
QByteArray hexToStr(const QByteArray& hex);

// The text followed by its two-digit check value.
QByteArray appendCheckValue(const QByteArray& text);
// True when the last two characters are the check value of the rest. An empty
// text is true; a one-character text or a non-hexadecimal last pair is false and
// leaves the text alone; otherwise the two characters are cut off in either case.
bool verifyAndStripCheckValue(QByteArray& text);
// The check value of a text as a number.
uint8_t checkValueOf(const QByteArray& text);

// Id-bound coded string: 8 hex digits of (id xor constant), the text as hex, the
// check value; with shift the whole result goes through scrambleChars. '' for ''.
void idBoundEncode(QByteArray& out, uint32_t recordId, const QByteArray& plain, bool shift);
// True with the plain text in text. An empty text is true. Id 0 accepts any id.
// On false the text holds an intermediate form and is not to be used.
bool idBoundDecode(uint32_t recordId, QByteArray& text, bool shifted);

// ";" lists (case-sensitive, whole elements).
bool semicolonListContains(const QByteArray& item, const QByteArray& list);
// Leading ";" of the item are dropped and it is cut at its first ";".
void semicolonListAdd(QByteArray& list, const QByteArray& item);
bool semicolonListAddUnique(QByteArray& list, const QByteArray& item);
// Every element equal to the item (";" taken out of it) is removed; the result
// neither begins nor ends with ";".
void semicolonListRemove(QByteArray& list, const QByteArray& item);
// Clears lines and adds each part; empty parts between two ";" give empty lines,
// a final ";" adds nothing.
void semicolonListToStrings(const QByteArray& text, QList<QByteArray>& lines);
QByteArray stringsToSemicolonList(const QList<QByteArray>& lines);

// head := text before the first c, text := text after it; without c head gets
// the whole text and text becomes empty.
void cutAtChar(QByteArray& head, QByteArray& text, char c);
void cutAtDot(QByteArray& head, QByteArray& text);
void cutAtSemicolon(QByteArray& head, QByteArray& text);
void cutAtCharW(QString& head, QString& text, QChar c);

// The field at the 0-based index of a line split at the delimiter (no quoting);
// '' when the line has fewer fields.
QByteArray delimitedFieldAt(const QByteArray& line, int index, char delimiter);

// A quoted field's text: the outer quotes (the closing one when there) dropped, a doubled quote
// inside read as one.
QByteArray unquoteField(QByteArrayView quoted, char q);

// Cuts the first CSV field off the line. A field that begins with a double or
// single quote runs to its closing quote followed by the delimiter (doubled
// quotes inside are part of the text) and is unquoted.
void cutCsvField(QByteArray& field, QByteArray& line, char delimiter);
// Every line split as CSV (delimiter ";", or TAB when some line holds a TAB) and
// joined again with TAB.
void csvLinesToTab(QList<QByteArray>& lines);

} // namespace clavora
