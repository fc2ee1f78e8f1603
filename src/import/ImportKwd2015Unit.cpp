#include "import/ImportKwd2015Unit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/StrToolsUnit.h"
#include "platform/Win1252.h"

#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <utility>

namespace clavora {

namespace ImportKwdUnit {
namespace {
TMLStringList* texts() {
    static TMLStringList* table = nullptr;
    return UnitTextTable(table, "ImportKwdUnit",
                         {
                             {1, u"Unbekannte Satzart \"%1\" gefunden."},
                             {2, u"Bitte senden Sie Ihre KWD-Datei zur Pr\u00FCfung an TARVO."},
                             {3, u"Der Import wird trotzdem fortgesetzt."},
                             {5, u"Die KWD-Datei wird gepr\u00FCft."},
                             {7, u"Ladefehler!#13#Der Importvorgang konnte nicht gestartet werden."},
                             {8, u"Die KWD-Datei wird importiert."},
                             {9, u"Die KWD-Datei wurde unvollst\u00E4ndig importiert."},
                             {10, u"Die KWD-Datei wurde nicht importiert."},
                             {11, u"Anlage ohne ID"},
                             {12, u"Schlie\u00DFgruppe ohne Namen"},
                             {14, u"Unbenannt"},
                             {16, u"Auftr\u00E4ge werden nicht importiert"},
                             {17, u"Die KWD-Datei endet mitten in einer Zeile: sie ist "
                                  u"unvollst\u00E4ndig.#13#Es wurde nichts importiert."},
                             // A line of binary junk after the header.
                             {18, u"Zeile %1 der KWD-Datei enth\u00E4lt Steuerzeichen oder Bytes, die kein "
                                  u"Text sind: sie ist keine Zeile des KWD-Formats.#13#Es wurde nichts "
                                  u"importiert."},
                             // The title of the file dialog.
                             {20, u"KWD importieren"},
                             // The importing pass's last step.
                             {21, u"Die Datenbank wird gespeichert."},
                             // The importing pass's closing step.
                             {24, u"Das \u00C4nderungsprotokoll wird erstellt."},
                             // The line and the field a refusing record lacks.
                             {22, u"Zeile %1, Feld %2 (Feld %3 nach der Satzart \"%4\") ist leer."},
                             {23, u"Zeile %1, Felder %2 und %3 (Feld %4 und %5 nach der Satzart \"%6\") "
                                  u"sind leer."},
                             // The lines the import skipped, in the closing notice.
                             {41, u"Eine Zeile der KWD-Datei wurde \u00FCbersprungen:"},
                             {42, u"%1 Zeilen der KWD-Datei wurden \u00FCbersprungen:"},
                             // A line's field by its number and its place after the kind.
                             {48, u"Zeile %1, Feld %2 (Feld %3 nach der Satzart \"%4\")"},
                             // Why a line was skipped: its closing is not in the file, or empty.
                             {43, u"%1: die Schlie\u00DFung \"%2\" von \"%3\" steht nicht in der Datei."},
                             {44, u"%1 ist leer: \"%2\" nennt keine Schlie\u00DFung."},
                             // A line of text that is no record (a note).
                             {45, u"Zeile %1: nach dem ersten Zeichen fehlt das Trennzeichen, die Zeile "
                                  u"ist kein Datensatz."},
                             // A key line without a name (fields 301 and 307 empty).
                             {49, u"%1 ist leer, Feld 307 ebenso: der Schl\u00FCssel hat keinen Namen."},
                             {46, u"\u2026 und %1 weitere"},
                             // A quoted field without its closing quote: the line is not whole.
                             // A door line that names no cylinder and gives no count.
                             {50, u"Zeile %1: die Felder 201 und 202 (Feld 1 und 2 nach der Satzart \"D\") "
                                  u"sind leer, und Feld 212 (Feld 12) gibt keine Anzahl: die Zeile nennt "
                                  u"keinen Zylinder."},
                             // Further key systems of a file, in the closing notice.
                             {51, u"Die KWD-Datei nennt mehr als eine Schlie\u00DFanlage; importiert wird "
                                  u"in die erste, \"%1\":"},
                             {52, u"Zeile %1: die weitere Schlie\u00DFanlage \"%2\" wurde nicht angelegt; "
                                  u"die Zeilen danach (Zylinder: %3, Schl\u00FCssel: %4) kamen in \"%5\"."},
                             {47, u"%1: das Anf\u00FChrungszeichen, mit dem das Feld beginnt, wird nicht "
                                  u"geschlossen: die Zeile ist unvollst\u00E4ndig.#13#Es wurde nichts "
                                  u"importiert."},
                         });
}
} // namespace
QString GetText(int number) {
    return GetUnitText(texts(), number).Text;
}
QString GetTextFmt(int number, const QString& arg) {
    return GetUnitTextFmt(texts(), number, arg);
}
} // namespace ImportKwdUnit

int32_t kwdFieldBase(QChar kind) {
    switch (kind.unicode()) {
    case u'A':
        return 700;
    case u'C':
        return 600;
    case u'D':
        return 200;
    case u'E':
        return 140000;
    case u'F':
        return 1200;
    case u'K':
        return 300;
    case u'L':
        return 100;
    default:
        return 0;
    }
}

namespace {

bool blankByte(char c) {
    return static_cast<unsigned char>(c) < 33;
}

// A header's delimiter: an ASCII byte that is no control character (but TAB), the rule every
// line after the header is held to as well.
bool kwdDelimiterByte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= 32 && b <= 127) || c == '\t';
}

// Windows-1252 bytes turned into UTF-8 in their own buffer, without a second copy of the
// file: the buffer grows to the UTF-8 size, the bytes move to its end and are decoded from
// there to its front. A character never takes fewer bytes in UTF-8, so that the writing never
// overtakes the reading.
void win1252ToUtf8InPlace(QByteArray& text) {
    const qsizetype raw = text.size();
    qsizetype size = 0;
    for (const char c : std::as_const(text)) {
        const char16_t u = platform::win1252ToUnicode(static_cast<unsigned char>(c));
        size += u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
    }
    if (size == raw) return; // ASCII only
    text.resize(size);
    char* data = text.data();
    std::memmove(data + size - raw, data, static_cast<size_t>(raw));
    const char* in = data + size - raw;
    char* o = data;
    for (qsizetype i = 0; i < raw; ++i) {
        const char16_t u = platform::win1252ToUnicode(static_cast<unsigned char>(in[i]));
        if (u < 0x80) {
            *o++ = static_cast<char>(u);
        } else if (u < 0x800) {
            *o++ = static_cast<char>(0xC0 | u >> 6);
            *o++ = static_cast<char>(0x80 | (u & 0x3F));
        } else {
            *o++ = static_cast<char>(0xE0 | u >> 12);
            *o++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (u & 0x3F));
        }
    }
}

// A byte no line of a plan holds: a control character but TAB (CR and LF end lines).
bool kwdControlByte(char c) {
    return static_cast<unsigned char>(c) < 32 && c != '\t';
}

// A byte of the end of a text that holds no more text: an end-of-file mark (Ctrl-Z), a blank,
// a tab or a line break.
bool kwdEndMarkByte(char c) {
    return c == '\x1A' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Where the text's end-of-file marks begin: an editor or a copy may end a file with Ctrl-Z
// bytes, followed by blanks, tabs and line breaks, but no more text.
qsizetype kwdEndMarksStart(QByteArrayView text) {
    qsizetype e = text.size();
    while (e > 0 && kwdEndMarkByte(text[e - 1])) --e;
    return e;
}

// The line [b, e) of the text holds a control character (but TAB) anywhere, its ends
// included; an end-of-file mark at or after endMarks is none.
bool kwdLineHoldsControl(const char* b, const char* e, const char* endMarks) {
    for (const char* p = b; p < e; ++p)
        if (kwdControlByte(*p) && !(*p == '\x1A' && p >= endMarks)) return true;
    return false;
}

} // namespace

TKwdTextLines::TKwdTextLines(const QStringList& lines) {
    m_breaks = false;
    m_ends.reserve(static_cast<size_t>(lines.size()));
    for (const QString& l : lines) {
        const QByteArray bytes = l.toUtf8();
        if (m_text.size() + bytes.size() > std::numeric_limits<uint32_t>::max()) break;
        m_text += bytes;
        m_ends.push_back(static_cast<uint32_t>(m_text.size()));
    }
}

std::optional<TKwdTextLines> TKwdTextLines::ofBytes(QByteArray bytes, qsizetype maxLines) {
    TKwdTextLines lines;
    // Valid UTF-8 is kept as it is (the bytes are shared, not copied); Windows-1252 is decoded
    // in the bytes' own buffer when no one else shares it.
    if (!isValidUtf8(bytes)) win1252ToUtf8InPlace(bytes);
    lines.m_text = std::move(bytes);
    if (lines.m_text.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    // A CR, an LF or a CR LF ends a line; a break at the end starts no further line. Blank
    // lines stay, so that an entry's index is its line in the file.
    const char* text = lines.m_text.constData();
    const qsizetype n = lines.m_text.size();
    // Room for every line at once: a file of a million lines does not grow its list step by step.
    qsizetype breaks = 0;
    for (qsizetype i = 0; i < n; ++i) breaks += text[i] == '\n' || (text[i] == '\r' && (i + 1 == n || text[i + 1] != '\n'));
    lines.m_ends.reserve(static_cast<size_t>(std::min(breaks + 1, maxLines)));
    qsizetype start = 0;
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n && text[i] != '\r' && text[i] != '\n') continue;
        if (i == n && start == n) break;
        if (lines.size() >= maxLines) return std::nullopt;
        lines.m_ends.push_back(static_cast<uint32_t>(i));
        if (i + 1 < n && text[i] == '\r' && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    return lines;
}

TKwdTextLines kwdTextLines(const QByteArray& bytes) {
    return *TKwdTextLines::ofBytes(bytes, std::numeric_limits<qsizetype>::max());
}

// Judged before the bytes are decoded: a text decoded from Windows-1252 takes two to three
// times the file's size.
qsizetype kwdRefusedPrefix(const QByteArray& bytes) {
    const char* text = bytes.constData();
    const qsizetype n = bytes.size();
    const char* endMarks = text + kwdEndMarksStart(bytes);
    bool header = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n && text[i] != '\r' && text[i] != '\n') continue;
        const qsizetype lineStart = start;
        qsizetype b = start;
        qsizetype e = i;
        start = i + 1;
        while (b < e && static_cast<unsigned char>(text[b]) < 33) ++b;
        while (e > b && static_cast<unsigned char>(text[e - 1]) < 33) --e;
        if (!header) {
            if (b == e) continue; // a blank line is left out
            const QByteArrayView t(text + b, e - b);
            if (t.size() < 2 || t[0] != 'O') continue;
            if (static_cast<unsigned char>(t[1]) > 127) return -1;
            // A control character declares no delimiter: such a line is no header.
            header = t.size() >= 5 && t.sliced(2, 3) == QByteArrayView("KWD") && kwdDelimiterByte(t[1]);
            if (!header) continue;
        }
        // From the header on, any first character is a line's kind; a control character (but
        // TAB) anywhere in a line, its ends included, makes the file no plan. The prefix keeps
        // the break after the line.
        if (!kwdLineHoldsControl(text + lineStart, text + i, endMarks)) continue;
        qsizetype prefix = std::min(i + 1, n);
        // A Ctrl-Z that is junk only for the text after it would end the prefix as an
        // end-of-file mark: the prefix then reaches to the first byte of that text.
        const char* prefixMarks = text + kwdEndMarksStart(QByteArrayView(text, prefix));
        if (!kwdLineHoldsControl(text + lineStart, text + i, prefixMarks)) {
            while (prefix < n && kwdEndMarkByte(text[prefix])) ++prefix;
            prefix = std::min(prefix + 1, n);
        }
        return prefix;
    }
    return header ? -1 : 0;
}

std::optional<TKwdTextLines> loadKwdFileLines(const QString& fileName) {
    if (QFileInfo(fileName).size() > kMaxKwdFileBytes) return std::nullopt;
    QByteArray bytes;
    if (ReadFileToStringMax(fileName, bytes, kMaxKwdFileBytes + 1) != rOk || bytes.size() > kMaxKwdFileBytes)
        return std::nullopt;
    // A file the table refuses is decoded only up to the line it refuses.
    if (const qsizetype prefix = kwdRefusedPrefix(bytes); prefix >= 0) bytes.truncate(prefix);
    return TKwdTextLines::ofBytes(std::move(bytes), kMaxKwdLines);
}

namespace {

QByteArrayView trim33(QByteArrayView s) {
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && blankByte(s[b])) ++b;
    while (e > b && blankByte(s[e - 1])) --e;
    return s.sliced(b, e - b);
}

// The length of the UTF-8 sequence a lead byte starts.
qsizetype utf8Length(char lead) {
    const auto b = static_cast<unsigned char>(lead);
    return b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
}

// Where the quoted field that opens at start closes: the index of its closing quote, the first
// one of its kind followed by the delimiter or the line's end. A doubled quote is a quote inside
// the field, at the line's end too ('"abc""' is not closed). -1 when it never closes.
qsizetype kwdClosingQuote(QByteArrayView line, qsizetype start, char delimiter) {
    const qsizetype n = line.size();
    const char q = line[start];
    for (qsizetype i = start + 1; i < n; ++i) {
        if (line[i] != q) continue;
        if (i + 1 < n && line[i + 1] == q && q != delimiter) {
            ++i; // a doubled quote inside the field
            continue;
        }
        if (i + 1 == n || line[i + 1] == delimiter) return i;
    }
    return -1;
}

// The field that starts at pos as cutCsvField cuts it, still quoted (quote: its quote
// character, 0 for none); pos moves behind its delimiter (to the end when there is none).
// A field opening with a double quote that never closes runs to the end of the line (open).
// An apostrophe that never closes opens no quote: it belongs to the text ("'t Hof"), and the
// field ends at the delimiter like any other.
QByteArrayView takeKwdField(QByteArrayView line, qsizetype& pos, char delimiter, char& quote, bool* open = nullptr) {
    const qsizetype n = line.size();
    quote = 0;
    if (open) *open = false;
    if (pos >= n) return {};
    const qsizetype start = pos;
    const char q = line[start];
    if (q == '"' || q == '\'') {
        if (const qsizetype close = kwdClosingQuote(line, start, delimiter); close >= 0) {
            quote = q;
            pos = std::min(close + 2, n);
            return line.sliced(start, close + 1 - start);
        }
        if (q == '"') {
            quote = q;
            pos = n;
            if (open) *open = true;
            return line.sliced(start);
        }
    }
    const void* at = std::memchr(line.data() + start, delimiter, static_cast<size_t>(n - start));
    if (!at) {
        pos = n;
        return line.sliced(start);
    }
    const qsizetype end = static_cast<const char*>(at) - line.data();
    pos = end + 1;
    return line.sliced(start, end - start);
}

// The kind of a (trimmed, non-empty) line: its first character; one beyond a UTF-16 unit
// stands as the replacement character.
QChar kwdKindOf(QByteArrayView t) {
    const QString first = QString::fromUtf8(t.first(std::min(utf8Length(t[0]), t.size())));
    return first.size() == 1 ? first.front() : QChar(QChar::ReplacementCharacter);
}

// A quoted field (as takeKwdField cuts it) that unquotes to '': its quotes and nothing between
// them; judged without the unquoted copy, which for a long field would be a second copy of it.
bool quotedFieldEmpty(QByteArrayView field, char quote) {
    qsizetype end = field.size();
    if (end >= 2 && field[end - 1] == quote) --end;
    return end <= 1;
}

int32_t numberOf(const QString& text) {
    bool ok = false;
    const int32_t n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

} // namespace

namespace {
// The header line ("O", the delimiter, "KWD") and its delimiter byte; -1 without one. Fields
// are cut as bytes: a delimiter beyond ASCII declares none. A control character (but TAB) as
// the delimiter makes the line no header, as kwdRefusedPrefix judges it.
std::pair<qsizetype, char> kwdHeader(const TKwdTextLines& textLines) {
    for (qsizetype i = 0; i < textLines.size(); ++i) {
        const QByteArrayView t = trim33(textLines.line(i));
        if (t.size() < 2 || t[0] != 'O') continue;
        const qsizetype length = utf8Length(t[1]);
        if (1 + length + 3 <= t.size() && t.sliced(1 + length, 3) == QByteArrayView("KWD")) {
            if (length != 1 || static_cast<unsigned char>(t[1]) > 127) return {-1, 0};
            if (kwdDelimiterByte(t[1])) return {i, t[1]};
        }
    }
    return {-1, 0};
}

// A field of the line opens with a double quote that is never closed (the line ends inside it).
bool kwdLineQuoteOpen(QByteArrayView t, char delimiter) {
    qsizetype pos = 0;
    while (pos < t.size()) {
        char quote = 0;
        bool open = false;
        (void)takeKwdField(t, pos, delimiter, quote, &open);
        if (open) return true;
    }
    return false;
}
} // namespace

bool kwdLastLineCut(const TKwdTextLines& textLines) {
    const auto [header, delimiter] = kwdHeader(textLines);
    qsizetype last = textLines.size() - 1;
    while (last >= 0 && trim33(textLines.line(last)).isEmpty()) --last;
    if (header < 0 || last <= header) return false; // the reader tells what is wrong
    const QByteArrayView t = trim33(textLines.line(last));
    // A record starts with its kind letter and the delimiter.
    if (t[0] < 'A' || t[0] > 'Z' || t.size() < 2 || t[1] != delimiter) return true;
    // A quoted field that runs to the end of the text lost its closing quote; a line that is
    // only short may be whole (trailing empty fields left off), so its field count proves nothing.
    return kwdLineQuoteOpen(t, delimiter);
}

static_assert(sizeof(TKwdLine) <= 24, "a line of the table stays small");

bool TKwdTable::parseKwdLines(const TKwdTextLines& textLines) {
    // No view of an earlier text stays in the lookups.
    m_lines.clear();
    m_text.clear();
    indexKwdLines();
    m_delimiter = QChar();
    m_badLine = -1;
    m_openQuote = {};
    const auto [header, delimiter] = kwdHeader(textLines);
    if (header < 0) return false;
    m_delimiter = QChar::fromLatin1(delimiter);
    // From the header on every line is a record whose first character is its kind (an unknown
    // kind is reported by the run); a control character (but TAB) belongs to no text of a plan,
    // wherever it stands in the line: a line of binary junk often begins and ends with some.
    const QByteArrayView text(textLines.text());
    const char* endMarks = text.data() + kwdEndMarksStart(text);
    for (qsizetype i = header; i < textLines.size(); ++i) {
        const QByteArrayView t = textLines.line(i);
        if (kwdLineHoldsControl(t.data(), t.data() + t.size(), endMarks)) {
            m_badLine = i;
            m_delimiter = QChar();
            return false;
        }
    }
    m_text = textLines.text();
    m_lines.resize(static_cast<size_t>(textLines.size()));
    for (qsizetype i = 0; i < textLines.size(); ++i) {
        TKwdLine& line = m_lines[static_cast<size_t>(i)];
        line.lineNumber = static_cast<int32_t>(i);
        const QByteArrayView t = trim33(textLines.line(i));
        if (t.isEmpty()) continue;
        // Lines before the header are not judged: their first character may be any.
        line.kind = kwdKindOf(t);
        line.fields.m_line = t.data();
        line.fields.m_length = static_cast<uint32_t>(t.size());
        line.fields.m_delimiter = delimiter;
        // The fields count up to the last one that is not empty (the kind stands as field 0).
        qsizetype pos = 0;
        char quote = 0;
        (void)takeKwdField(t, pos, delimiter, quote);
        int count = 1;
        int kept = 1;
        // Only a record's fields are judged: a note line (no delimiter after its first
        // character) or a line before the header is no record.
        const bool record = i >= header && t.size() >= 2 && t[1] == delimiter;
        for (int n = 1; n < kKwdFieldCount && pos < t.size(); ++n) {
            bool open = false;
            const QByteArrayView field = takeKwdField(t, pos, delimiter, quote, &open);
            ++count;
            if (quote ? !quotedFieldEmpty(field, quote) : !field.isEmpty()) kept = count;
            if (open && record && m_openQuote.line < 0) m_openQuote = {i, n};
        }
        line.fields.m_count = static_cast<uint8_t>(kept);
    }
    indexKwdLines();
    return true;
}

QByteArrayView TKwdFields::bytes(size_t n, QByteArray& scratch) const {
    if (n >= m_count) return {};
    const QByteArrayView t(m_line, m_length);
    if (n == 0) {
        scratch = QString(kwdKindOf(t)).toUtf8();
        return scratch;
    }
    qsizetype pos = 0;
    char quote = 0;
    QByteArrayView field = takeKwdField(t, pos, m_delimiter, quote);
    for (size_t k = 1; k <= n; ++k) field = takeKwdField(t, pos, m_delimiter, quote);
    if (!quote) return field;
    scratch = unquoteField(field, quote);
    return scratch;
}


void TKwdTable::clearKwdLines() {
    m_lines.clear();
    m_text.clear();
    m_openQuote = {};
    indexKwdLines();
}

namespace {
bool bytesBefore(QByteArrayView a, QByteArrayView b) {
    const qsizetype common = std::min(a.size(), b.size());
    const int c = common == 0 ? 0 : std::memcmp(a.data(), b.data(), static_cast<size_t>(common));
    return c != 0 ? c < 0 : a.size() < b.size();
}
} // namespace

void TKwdTable::TIndex::sort(const std::vector<TKwdLine>& lines) {
    std::stable_sort(m_lines.begin(), m_lines.end(), [&](uint32_t a, uint32_t b) {
        QByteArray scratchA;
        QByteArray scratchB;
        return bytesBefore(lines[a].fields.bytes(m_field, scratchA), lines[b].fields.bytes(m_field, scratchB));
    });
    m_lines.shrink_to_fit();
}

std::vector<uint32_t> TKwdTable::TIndex::find(const std::vector<TKwdLine>& lines, QByteArrayView key) const {
    const auto from = std::lower_bound(m_lines.begin(), m_lines.end(), key, [&](uint32_t line, QByteArrayView k) {
        QByteArray scratch;
        return bytesBefore(lines[line].fields.bytes(m_field, scratch), k);
    });
    const auto to = std::upper_bound(from, m_lines.end(), key, [&](QByteArrayView k, uint32_t line) {
        QByteArray scratch;
        return bytesBefore(k, lines[line].fields.bytes(m_field, scratch));
    });
    return std::vector<uint32_t>(from, to);
}

int64_t TKwdTable::TIndex::findFirst(const std::vector<TKwdLine>& lines, QByteArrayView key) const {
    // Lines of one key stand in file order: the first of them is the first in the file.
    const auto at = std::lower_bound(m_lines.begin(), m_lines.end(), key, [&](uint32_t line, QByteArrayView k) {
        QByteArray scratch;
        return bytesBefore(lines[line].fields.bytes(m_field, scratch), k);
    });
    if (at == m_lines.end()) return -1;
    QByteArray scratch;
    return lines[*at].fields.bytes(m_field, scratch) == key ? int64_t(*at) : -1;
}

void TKwdTable::indexKwdLines() {
    m_closingById.clear();
    m_closingByDesignation.clear();
    m_relationsFrom.clear();
    m_fLinesTo.clear();
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const TKwdLine& l = m_lines[i];
        if (l.kind == u'A' || l.kind == u'C') m_closingById.add(i);
        if (l.kind == u'C') {
            QByteArray scratch;
            if (l.fields.bytes(1, scratch).isEmpty() || l.fields.bytes(10, scratch) == QByteArrayView("6"))
                m_closingByDesignation.add(i);
        }
        if (l.kind == u'E' || l.kind == u'F') m_relationsFrom.add(i);
        if (l.kind == u'F') m_fLinesTo.add(i);
    }
    for (TIndex* index : {&m_closingById, &m_closingByDesignation, &m_relationsFrom, &m_fLinesTo})
        index->sort(m_lines);
}

QString TKwdTable::GetKwdField(const TKwdLine& line, int32_t number) {
    const int64_t index = int64_t(number) - line.base();
    if (index < 0 || index >= kKwdFieldCount) {
        MsgError(QStringLiteral("internal Error in GetKwdField-Method"));
        return QString();
    }
    return line.fields[static_cast<size_t>(index)];
}

bool TKwdTable::findKwdClosing(const QString& identifier, QString& designation, QString& type) const {
    const QByteArray key = identifier.toUtf8();
    if (const int64_t id = m_closingById.findFirst(m_lines, key); id >= 0) {
        const TKwdLine& l = m_lines[static_cast<size_t>(id)];
        designation = l.fields[3];
        type = l.fields[5];
        return true;
    }
    const int64_t named = m_closingByDesignation.findFirst(m_lines, key);
    if (named < 0) return false;
    const TKwdLine& l = m_lines[static_cast<size_t>(named)];
    designation = l.fields[3];
    type = l.fields[5];
    if (type.isEmpty()) {
        switch (numberOf(l.fields[10])) {
        case 1:
            type = QStringLiteral("E");
            break;
        case 2:
            type = QStringLiteral("I");
            break;
        case 6:
            type = designation == QStringLiteral("GHS") ? QStringLiteral("GHS") : QStringLiteral("GS");
            break;
        default:
            break;
        }
    }
    return true;
}

QString TKwdTable::findMasterClosing(const QString& identifier) const {
    QString designation;
    QString type;
    if (!findKwdClosing(identifier, designation, type) || type != QStringLiteral("I")) return QString();
    for (const uint32_t i : m_relationsFrom.find(m_lines, identifier.toUtf8())) {
        const QString other = m_lines[i].fields[2];
        if (findKwdClosing(other, designation, type) && type == QStringLiteral("M")) return other;
    }
    return QString();
}

void TKwdTable::forEachKwdGroupClosing(const QString& identifier,
                                       const std::function<void(const QString&)>& take) const {
    const QByteArray key = identifier.toUtf8();
    // The closings pointing at the group stand once for its first relation to itself; a
    // repeated one would only name them again.
    bool selfTaken = false;
    for (const uint32_t i : m_relationsFrom.find(m_lines, key)) {
        const QString other = m_lines[i].fields[2];
        if (other.isEmpty()) continue;
        if (other != identifier) {
            take(other);
            continue;
        }
        if (selfTaken) continue;
        selfTaken = true;
        for (const uint32_t j : m_fLinesTo.find(m_lines, key)) take(m_lines[j].fields[1]);
    }
}

bool TKwdTable::kwdPositionsUnique() const {
    // An open table of the "D" lines by position (four bytes a slot, at most half of them
    // taken; a position is cut again where it is compared): the first position met twice ends
    // the search. The table grows with the positions met, so that a file whose first doors
    // share a position costs nothing.
    constexpr uint32_t kNoLine = std::numeric_limits<uint32_t>::max();
    std::vector<uint32_t> byPosition(16, kNoLine);
    size_t taken = 0;
    const auto slotOf = [&](QByteArrayView position) {
        const size_t mask = byPosition.size() - 1;
        size_t slot = qHash(position) & mask;
        while (byPosition[slot] != kNoLine) {
            QByteArray other;
            if (m_lines[byPosition[slot]].fields.bytes(5, other) == position) break;
            slot = (slot + 1) & mask;
        }
        return slot;
    };
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const TKwdLine& l = m_lines[i];
        if (l.kind != u'D') continue;
        QByteArray scratch;
        const QByteArrayView position = l.fields.bytes(5, scratch);
        const size_t slot = slotOf(position);
        if (byPosition[slot] != kNoLine) return false;
        byPosition[slot] = static_cast<uint32_t>(i);
        if (2 * ++taken <= byPosition.size()) continue;
        std::vector<uint32_t> old(2 * byPosition.size(), kNoLine);
        old.swap(byPosition);
        for (const uint32_t line : old) {
            if (line == kNoLine) continue;
            QByteArray cut;
            byPosition[slotOf(m_lines[line].fields.bytes(5, cut))] = line;
        }
    }
    return true;
}

int TKwdTable::countKwdGroupLines() const {
    int n = 0;
    for (const TKwdLine& l : m_lines)
        if (l.kind == u'A') ++n;
    return n;
}

int32_t kwdKeyKind(const QString& type) {
    // A single closing: the file writes "E", the key-type list calls it "ES".
    if (type == QStringLiteral("E") || type == QStringLiteral("ES")) return 1;
    if (type == QStringLiteral("GS")) return 2;
    if (type == QStringLiteral("GHS")) return 5;
    if (type == QStringLiteral("I")) return 8;
    if (type == QStringLiteral("M")) return 9;
    return 0;
}

QString kwdDigitsOnly(const QString& text) {
    QString digits;
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9') digits += c;
    qsizetype zeros = 0;
    while (zeros < digits.size() - 1 && digits[zeros] == u'0') ++zeros;
    return digits.mid(zeros);
}

TCylinderFeatures splitCylinderFeatures(const QString& text) {
    TCylinderFeatures f;
    QStringList rest;
    for (const QString& raw : text.split(u',')) {
        const QString piece = raw.trimmed();
        if (piece.isEmpty()) continue;
        const qsizetype eq = piece.indexOf(u'=');
        const QString name = eq > 0 ? piece.left(eq).trimmed().toUpper() : QString();
        if (name == QStringLiteral("L"))
            f.length = piece.mid(eq + 1).trimmed();
        else if (name == QStringLiteral("OF"))
            f.surface = piece.mid(eq + 1).trimmed();
        else
            rest << piece;
    }
    f.type = rest.join(u',');
    return f;
}

void makeKwdCylinderNames(const QString& field201, const QString& field202, const QString& designation,
                          int& unnamedCounter, QString& name, QString& second) {
    name = field201;
    second = field202;
    if (name == second) second.clear();
    if (name.isEmpty() && !second.isEmpty()) {
        name = second;
        second.clear();
    }
    if (name.isEmpty()) {
        ++unnamedCounter;
        name = ImportKwdUnit::GetText(14) + QString::number(unnamedCounter);
        if (!designation.isEmpty()) name += u' ' + designation;
    }
}

} // namespace clavora
