#pragma once
// The lowest layer of our own code: string and number functions, the growable wide-text
// builder and the status message list into which file and database routines write.
//
// 8-bit texts are QByteArray. Where the code page of an 8-bit text matters it travels with
// it in a TCodePageString. "ANSI" is always Windows-1252. Positions given to or returned by
// the functions below are 1-based (0 means "not found"), as in the stored formats.
#include "foundation/ErrorUnit.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace clavora {

// ---------------------------------------------------------------------------------------------
// Code pages

constexpr uint16_t kCpAcp = 0;      // untagged: the system default code page
constexpr uint16_t kCpAnsi = 1252;  // Windows-1252
constexpr uint16_t kCpUtf8 = 65001; // UTF-8
constexpr uint16_t kCpRaw = 0xFFFF; // raw bytes, never converted

// The ANSI code page of the process (always 1252 here).
uint16_t ansiCodePage();
// The code page an untagged text is taken in (the ANSI code page).
uint16_t defaultSystemCodePage();

// An 8-bit text with its code page tag.
struct TCodePageString {
    QByteArray bytes;
    uint16_t codePage = kCpAcp;

    TCodePageString() = default;
    TCodePageString(const char* text) : bytes(text) {} // untagged
    TCodePageString(const QByteArray& b, uint16_t cp = kCpAcp) : bytes(b), codePage(cp) {}
    TCodePageString(const QString& text) : bytes(text.toUtf8()), codePage(kCpUtf8) {}

    // The effective code page (an untagged text counts as the system default).
    uint16_t effectiveCodePage() const { return codePage == kCpAcp ? defaultSystemCodePage() : codePage; }
    bool isUtf8() const { return effectiveCodePage() == kCpUtf8; }
};

// The wide text of the bytes taken in the given code page (0 = system default), converted by
// platform::codePageToUnicode: bytes the code page lacks become U+FFFD; raw bytes and code
// pages without a converter are taken as Windows-1252.
QString decodeCodePage(const QByteArray& bytes, uint16_t codePage);
inline QString toWide(const TCodePageString& s) {
    return decodeCodePage(s.bytes, s.codePage);
}

// ---------------------------------------------------------------------------------------------
// Status message list

// Levels of a status entry; higher is more severe.
enum TStatusLevel : int32_t {
    slInfo = 0,
    slNote = 1,
    slWarning = 2,
    slError = 3,
    slFatal = 4,
};

class TStatusMsgList;

struct TStatusEntry {
    TStatusMsgList* Owner = nullptr;
    uint32_t Number = 0;    // from the process-wide running number
    QDateTime Moment;       // moment of recording (UTC; toLine shows it in local time)
    QByteArray Where;       // the routine, e.g. "SLUnit.saveToFile_asAnsi()"
    TCodePageString Detail; // detail text with its code page
    QByteArray FileName;    // UTF-8
    int32_t Level = slInfo;
    TStandardResult Code = rOk;

    // "yyyy-mm-dd hh.nn,ss  where: code detail file"
    QString toLine() const;
};

// An owning list of status entries. Each entry is also copied to the global status list
// when the copy flag is set (it is, unless the constructor is told otherwise).
class TStatusMsgList {
public:
    explicit TStatusMsgList(bool copyToGlobal = true);
    ~TStatusMsgList();
    TStatusMsgList(const TStatusMsgList&) = delete;
    TStatusMsgList& operator=(const TStatusMsgList&) = delete;

    // Records an entry with the next running number and the clock's current moment.
    void addMsg(int32_t level, TStandardResult code, const QByteArray& where, const TCodePageString& detail,
                const QString& fileName);
    void addMsg_noDetail(int32_t level, TStandardResult code, const QByteArray& where);
    // addMsg with the file name already in UTF-8 (for callers that record often and keep it).
    void addMsgOfUtf8File(int32_t level, TStandardResult code, const QByteArray& where,
                          const TCodePageString& detail, const QByteArray& fileNameUtf8);

    // Appends one line per entry (see TStatusEntry::toLine); when objects is given, the entry
    // of each line is appended there in step. Returns the number of entries.
    int toStrings(QStringList& target, std::vector<const TStatusEntry*>* objects = nullptr) const;

    int count() const { return static_cast<int>(m_entries.size()); }
    // 0-based; nullptr outside the range.
    const TStatusEntry* entry(int index) const;
    const TStatusEntry* lastEntry() const { return m_entries.empty() ? nullptr : m_entries.back().get(); }
    int32_t highestLevel() const { return m_highestLevel; }
    bool copyToGlobal() const { return m_copyToGlobal; }
    void setCopyToGlobal(bool on) { m_copyToGlobal = on; }

private:
    void append(std::unique_ptr<TStatusEntry> e);

    std::vector<std::unique_ptr<TStatusEntry>> m_entries;
    int32_t m_highestLevel = 0;
    bool m_copyToGlobal = true;
};

// The same on a list that may be absent: an absent list ignores the call / gives 0.
void addMsg(TStatusMsgList* list, int32_t level, TStandardResult code, const QByteArray& where,
            const TCodePageString& detail, const QString& fileName);
void addMsg_noDetail(TStatusMsgList* list, int32_t level, TStandardResult code, const QByteArray& where);
int toStrings(const TStatusMsgList* list, QStringList* target);

// The global status list of the run; never null.
TStatusMsgList* globalStatusList();
// Replaces the global list by a fresh empty one (tests). Pointers to the old list die.
void resetGlobalStatusList();

// The process-wide running number of status entries (the last one given; starts at 0).
uint32_t statusRunningNumber();
// Sets the running number (tests).
void resetStatusRunningNumber(uint32_t value = 0);

// ---------------------------------------------------------------------------------------------
// Growable wide-text builder

class TLongUnicodeString {
public:
    static constexpr int32_t kDefaultGrowthStep = 30000;

    TLongUnicodeString() = default;
    explicit TLongUnicodeString(int32_t growthStep) : m_growthStep(growthStep) {}

    void add(const QString& text);
    void add(QChar c);
    void add(const QChar* chars, qsizetype count);
    // Raw UTF-16LE bytes; an odd last byte is dropped.
    void addUtf16Bytes(const char* bytes, qsizetype count);
    // The used text; the capacity becomes the used length.
    QString getText();
    // Text, used length and capacity to empty and 0.
    void clear();
    // Shortens the used length by n, not below 0; n <= 0 does nothing.
    void dropLast(int32_t n);

    int32_t length() const { return m_used; }
    int32_t capacity() const { return m_capacity; }
    int32_t growthStep() const { return m_growthStep; }
    void setGrowthStep(int32_t step) { m_growthStep = step; }
    // The used characters, for writing the buffer out directly (valid until the next change).
    const QChar* constData() const { return m_buf.constData(); }

private:
    void reserveFor(qsizetype k);

    QString m_buf;
    int32_t m_used = 0;
    int32_t m_capacity = 0;
    int32_t m_growthStep = kDefaultGrowthStep;
};

// '' for an absent builder.
QString getText(TLongUnicodeString* s);
// An absent builder is ignored.
void clear(TLongUnicodeString* s);

// ---------------------------------------------------------------------------------------------
// Numbers

// Decimal text (leading blanks and a sign allowed, nothing after the digits) -> value;
// -1 when it does not read.
int64_t strToInt64OrMinus1(const QByteArray& s);
// Decimal text -> 0..255; 0 when it does not read or is outside.
uint8_t strToByteOr0(const QByteArray& s);
// Wide decimal text -> 32-bit value; 0 when it does not read.
int32_t strToIntOr0W(const QString& s);
// Optional leading '-', then digits up to the first non-digit. No digit, more than 19 digits
// or overflow set error and give 0.
int64_t parseInt64Chars(const char* chars, qsizetype count, bool& error);
int64_t parseInt64Chars(const QChar* chars, qsizetype count, bool& error);

// 1 to 8 hex digits (both cases) -> value. count < 1 gives 0; no characters, more than 8
// or a non-hex character give 0xFFFFFFFF.
uint32_t hexCharsToUInt32(const char* chars, qsizetype count);
uint32_t hexCharsToUInt32(const QChar* chars, qsizetype count);
// Two hex characters -> 0..255, or -1.
int hexPairToByte(char16_t hi, char16_t lo);

// Base-32 digits "0"-"9", "A"-"V" (upper case only), most significant first, no leading zeros
// ("0" for 0).
QByteArray base32Digits(uint64_t value);
// An optional leading '-', then 1 to maxDigits base-32 digits accumulated in 64 bits (higher
// bits falling off). False (value 0) for an empty text, a lone '-', too many digits or any
// other character.
bool readBase32Digits(QByteArrayView text, int maxDigits, uint64_t& value, bool& negative);

// Trimmed text: one number, or two numbers joined by '-' (a leading '-' belongs to the
// number). first/last are -1 where a part does not read; firstLen is the length of the
// first part's text. False when the text holds anything but digits and '-', a second inner
// '-', or no digit.
bool parseNumberRange(const QString& text, int64_t& first, int64_t& last, int& firstLen);

// ---------------------------------------------------------------------------------------------
// Cutting and trimming

// The first n bytes / 4 bytes / n wide characters; n <= 0 gives ''.
QByteArray leftStr(const QByteArray& s, qsizetype n);
QByteArray leftStr4(const QByteArray& s);
QString leftStrW(const QString& s, qsizetype n);
// Without the first n characters; n <= 0 gives the text, n >= length ''.
QByteArray dropLeft(const QByteArray& s, qsizetype n);
QString dropLeftW(const QString& s, qsizetype n);
void dropLeftInPlace(QByteArray& s, qsizetype n);
// From 1-based position p to the end; p <= 1 gives the text.
QByteArray copyFromPos(const QByteArray& s, qsizetype p);
QByteArray dropFirstChar(const QByteArray& s);
QString dropFirstCharW(const QString& s);

// Without leading and trailing bytes <= 32; the same (shared) string when nothing is cut.
QByteArray trimBlanks(const QByteArray& s);
void trimBlanksInPlace(QByteArray& s);
QString trimBlanksW(const QString& s); // characters <= 32
// Without trailing characters below 33.
QString trimRightW(const QString& s);
bool containsNonBlank(const QByteArray& s);
// " " + the text without trailing bytes <= 32; '' when nothing is left.
QByteArray spaceBeforeTrimmed(const QByteArray& s);
// " " + text + " ".
QByteArray spaceAround(const QByteArray& s);
// True when prefix is not empty and text begins with it.
bool startsWithStr(const QByteArray& prefix, const QByteArray& text);

// Last 1-based position of c at or before start (clipped to the length); 0 if none.
qsizetype lastCharPos(char c, const QByteArray& text, qsizetype start);
qsizetype lastWideCharPos(QChar c, const QString& text, qsizetype start);
// Last 1-based position at or before start where part begins; 0 if none, part empty or
// longer than the text.
qsizetype lastPosBefore(const QByteArray& part, const QByteArray& text, qsizetype start);

// Every run of fewer than 7 digits padded with leading '0' to 7 digits: a sort key in which
// numbers sort by value.
QString padDigitRunsForSort(const QString& s);
QByteArray padDigitRunsForSort(const QByteArray& s);
inline QByteArray padDigitRunsForSort(const char* s) {
    return padDigitRunsForSort(QByteArray(s));
}

// ---------------------------------------------------------------------------------------------
// Case

// ASCII letters changed (the text is shared when nothing changes); a byte above 127 makes
// the whole text go through the Windows-1252 -> Unicode case mapping -> Windows-1252 path
// (a character whose counterpart is missing in the code page stays).
QByteArray fastUpperCase(const QByteArray& s);
QByteArray fastLowerCase(const QByteArray& s);
// ASCII letters only; the text is detached only when a letter changes.
void upperCaseAsciiInPlace(QByteArray& s);
void lowerCaseAsciiInPlace(QByteArray& s);

// ---------------------------------------------------------------------------------------------
// Memory

// Sets the length without raising: false for a negative length or when memory runs out
// (then the program's out-of-memory flag is set). New bytes are unspecified.
bool trySetLength(QByteArray& s, qsizetype length);
bool trySetLengthUtf8(QByteArray& s, qsizetype length);
// Overwrites the bytes with zeros when not shared, then makes the text '' (passwords, keys).
void wipeAndClear(QByteArray& s);
void wipeAndClear(QString& s);

// ---------------------------------------------------------------------------------------------
// UTF-8, UTF-16 and ASCII

// True when every sequence is well-formed (lead byte and the right number of 10xxxxxx bytes).
bool isValidUtf8(const char* bytes, qsizetype count);
inline bool isValidUtf8(const QByteArray& b) {
    return isValidUtf8(b.constData(), b.size());
}
// 0 pure ASCII, 1 well-formed UTF-8 with a multi-byte sequence, 2 not well-formed.
int utf8Kind(const char* bytes, qsizetype count);
inline int utf8Kind(const QByteArray& b) {
    return utf8Kind(b.constData(), b.size());
}
bool isPlainAscii(const QByteArray& s);
// One character per byte, the byte value as its code.
QString widenBytes(const QByteArray& s);
// 8-bit text when every character is below 128, else ''.
QByteArray wideCharsToAscii(const QChar* chars, qsizetype count);
inline QByteArray wideCharsToAscii(const QString& s) {
    return wideCharsToAscii(s.constData(), s.size());
}
// The bytes taken as UTF-16LE; false (and '') for an odd byte count.
bool bytesToUnicodeString(const QByteArray& bytes, QString& out);
// The same in place: the content becomes the UTF-8 text of those characters.
bool bytesAsUtf16ToText(QByteArray& s);

// The text as UTF-8: UTF-8 and raw texts (and untagged ones while the system default is
// UTF-8) are copied, others converted through wide text.
QByteArray toUtf8(const TCodePageString& s);
// When no non-UTF-8 line is malformed UTF-8 and at least one holds multi-byte UTF-8, every
// non-UTF-8 line is tagged UTF-8 without changing its bytes. Returns true when it retagged.
bool retagUtf8Lines(std::span<TCodePageString> lines);
// Every non-UTF-8 line holding a byte >= 128 is converted to UTF-8 (and tagged so).
void convertLinesToUtf8(std::span<TCodePageString> lines);

// ---------------------------------------------------------------------------------------------
// XML, name=value lines, comma text

// '\'', '>', '<', '&', '"', 0, 10, 13 as entities; all else copied.
QString xmlEscapeW(const QString& s);
// Sets the name=value line (name compared without regard to case); an empty value deletes it.
void setStringsValue(QStringList& strings, const QString& name, const QString& value);
// The text as one comma-text field: quoted, inner quotes doubled, when it holds a quote, a
// comma or a character <= 32.
QString quoteForCommaText(const QString& s);
// The comma text's fields, split as a comma text list does it.
QStringList commaTextFields(const QString& commaText);
// The fields trimmed, the non-empty ones joined by single blanks.
QString commaTextToBlankSeparated(const QString& commaText);
// One field: that field unquoted. Several: the fields, each followed by CR LF.
QString commaTextToLines(const QString& commaText);

} // namespace clavora
