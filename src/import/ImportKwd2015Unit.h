#pragma once
// KWD planning files: delimited text lines whose first character is the record kind ("L" key
// system, "B" building, "C" closing, "A" locking group, "E"/"F" relations between closings,
// "D" cylinder position with its door, "K" key, "O" header). The header line declares the
// delimiter ("O;KWD;..." splits at ";"). A line's fields are numbered from its kind's base
// (the n-th field after the kind is base + n). This unit reads the lines into a table and
// holds the small derivations the import shares (closings, key kinds, cylinder names, position
// digits, cylinder features).
#include <QByteArray>
#include <QHashFunctions>
#include <QChar>
#include <QString>
#include <QStringList>
#include <QByteArrayView>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <unordered_map>
#include <functional>
#include <utility>
#include <vector>

namespace clavora {

// The texts of the KWD import (section "ImportKwdUnit").
namespace ImportKwdUnit {
QString GetText(int number);
QString GetTextFmt(int number, const QString& arg);
} // namespace ImportKwdUnit

constexpr int kKwdFieldCount = 60;

// A line's fields: 0 the kind letter, 1..59 the fields after it, cut from the line's bytes in
// the table's text when one is read (a table costs little more than the file's text). Only the
// fields up to the line's last non-empty one count; one beyond reads as ''.
class TKwdFields {
public:
    QString operator[](size_t n) const { return QString::fromUtf8(bytes(n)); }
    // The field's text as UTF-8: a view of the line where the field is not quoted, else the
    // unquoted copy in scratch.
    QByteArrayView bytes(size_t n, QByteArray& scratch) const;
    QByteArray bytes(size_t n) const {
        QByteArray scratch;
        const QByteArrayView v = bytes(n, scratch);
        return v.data() == scratch.constData() ? scratch : v.toByteArray();
    }
    qsizetype size() const { return m_count; }
    bool operator==(const TKwdFields& other) const {
        if (m_count != other.m_count) return false;
        for (size_t n = 0; n < m_count; ++n)
            if ((*this)[n] != other[n]) return false;
        return true;
    }

private:
    friend class TKwdTable;
    const char* m_line = nullptr; // the line's bytes, trimmed, in the table's text
    uint32_t m_length = 0;
    char m_delimiter = 0;
    uint8_t m_count = 0;
};

// The field-number base of a record kind (0 for kinds without one).
int32_t kwdFieldBase(QChar kind);

// A line of the table: 24 bytes, so that a file of a million short lines costs little beside
// its text.
struct TKwdLine {
    QChar kind; // 0 for an empty line
    bool processed = false;
    int32_t lineNumber = 0; // among the text lines
    TKwdFields fields;
    int32_t base() const { return kwdFieldBase(kind); }
};

// The text lines of a KWD file, held as one UTF-8 text and the place of each line in it.
class TKwdTextLines {
public:
    TKwdTextLines() = default;
    // Each string one line, as it stands.
    TKwdTextLines(const QStringList& lines); // NOLINT: lists of lines stand for their text
    TKwdTextLines(std::initializer_list<QString> lines) : TKwdTextLines(QStringList(lines)) {}
    // The lines of the bytes, up to maxLines of them; none beyond.
    static std::optional<TKwdTextLines> ofBytes(QByteArray bytes, qsizetype maxLines);

    qsizetype size() const { return static_cast<qsizetype>(m_ends.size()); }
    QByteArrayView line(qsizetype i) const {
        const uint32_t end = m_ends[static_cast<size_t>(i)];
        const uint32_t start = i == 0 ? 0 : m_ends[static_cast<size_t>(i) - 1] + breakAt(m_ends[static_cast<size_t>(i) - 1]);
        return QByteArrayView(m_text.constData() + start, end - start);
    }
    QString operator[](qsizetype i) const { return QString::fromUtf8(line(i)); }
    // The lines' text, as UTF-8 (shared, not copied).
    const QByteArray& text() const { return m_text; }

private:
    // The length of the break at pos, where a line ends: CR LF 2, CR or LF 1; lines joined
    // without breaks 0.
    uint32_t breakAt(uint32_t pos) const {
        if (!m_breaks) return 0;
        const qsizetype p = pos;
        return m_text[p] == '\r' && p + 1 < m_text.size() && m_text[p + 1] == '\n' ? 2 : 1;
    }
    QByteArray m_text;
    // Where each line ends (its break or the text's end); a line starts after the break that
    // ends the line before it: four bytes a line.
    std::vector<uint32_t> m_ends;
    bool m_breaks = true; // the lines stand between their breaks in the text
};

// A KWD file's lines: the bytes as UTF-8 when the whole file is valid UTF-8, else as
// Windows-1252; blank lines are kept as lines. None when it cannot be read, is larger than
// kMaxKwdFileBytes or holds more than kMaxKwdLines lines.
// A file the table would refuse (no header, or a line after it that is no record: binary junk)
// is judged on its bytes and read only up to the line it refuses (no lines without a header),
// so that the table refuses it at the same line.
constexpr int64_t kMaxKwdFileBytes = 32 * 1024 * 1024;
constexpr qsizetype kMaxKwdLines = 1024 * 1024;
std::optional<TKwdTextLines> loadKwdFileLines(const QString& fileName);
// Where the table would refuse the file's lines, judged on its bytes before they are decoded:
// the bytes up to the first line from the header on that is no record, with the break that
// ends it (and, when a Ctrl-Z is junk only for the text after it, up to that text's first
// byte); 0 when no line is a header, -1 when the lines may be taken. Every byte that decides it is ASCII, which reads
// the same in UTF-8 and in Windows-1252; a header whose delimiter is no ASCII byte is left to
// the table (-1). A line whose delimiter would be a control character (but TAB) is no header,
// for the table as for this judgement.
qsizetype kwdRefusedPrefix(const QByteArray& bytes);
// The lines of the bytes by the same rules, without the line bound.
TKwdTextLines kwdTextLines(const QByteArray& bytes);
// For a file that ends without a line break: its last line is not a whole record (no kind
// letter with its delimiter, or a field's double quote without its closing quote). A line with fewer
// fields than others of its kind is taken: writers leave trailing empty fields off.
bool kwdLastLineCut(const TKwdTextLines& lines);

class TKwdTable {
public:
    // Builds the table from the text lines, one entry per line (blank ones without a kind);
    // false (table empty) without a header line that declares the delimiter, or when a line
    // from the header on holds a control character but TAB anywhere (its ends included; only
    // end-of-file marks, Ctrl-Z, with nothing but blanks, tabs and line breaks after them are
    // none): a file that goes on
    // with binary junk is damaged, not a plan. badLine() then gives that line's index (-1
    // otherwise).
    bool parseKwdLines(const TKwdTextLines& textLines);
    qsizetype badLine() const { return m_badLine; }
    // The first record (from the header on, its kind followed by the delimiter) with a field
    // opened by a double quote whose closing quote never comes (a doubled quote is one inside
    // the field, at the line's end too): the field takes the rest of the line, so the line is
    // not whole. An apostrophe that never closes is text, not a quote ("'t Hof"). line -1 when
    // every quote is closed; field is the field's place after the kind.
    struct TOpenQuote {
        qsizetype line = -1;
        int field = 0;
    };
    TOpenQuote openQuote() const { return m_openQuote; }
    void clearKwdLines();
    // Only a line's "processed" mark may change through this: the lookups below are built from
    // the fields once per parse.
    std::vector<TKwdLine>& lines() { return m_lines; }
    const std::vector<TKwdLine>& lines() const { return m_lines; }
    QChar delimiter() const { return m_delimiter; }

    // The field of that number; outside the line's 60 fields the internal error message and ''.
    static QString GetKwdField(const TKwdLine& line, int32_t number);

    // A closing by its identifier (first "A" or "C" line with it in field 1), else by the
    // designation of a "C" line without identifier or of kind 6 (its type then from field 610
    // when empty).
    bool findKwdClosing(const QString& identifier, QString& designation, QString& type) const;
    // For a closing of type "I": the first "M" closing that an "E" or "F" line relates it to.
    QString findMasterClosing(const QString& identifier) const;
    // The closings a locking group's "E" and "F" lines relate it to, in file order, handed one at
    // a time (a group of many closings costs no list of names); a relation of the group to
    // itself stands for the closings whose "F" lines point at the group.
    void forEachKwdGroupClosing(const QString& identifier, const std::function<void(const QString&)>& take) const;
    // No two "D" lines share a position.
    bool kwdPositionsUnique() const;
    int countKwdGroupLines() const;

private:
    void indexKwdLines();

    std::vector<TKwdLine> m_lines;
    QByteArray m_text; // the text lines' text (shared): the fields are cut from it
    QChar m_delimiter;
    qsizetype m_badLine = -1;
    TOpenQuote m_openQuote;
    // Line indexes, so that a large file is not scanned once per line: the first "A" or "C"
    // line by identifier, the first "C" line a designation finds, the "E" and "F" lines by the
    // closing they start from and the "F" lines by the closing they point at.
    // Lines by the bytes of one of their fields, sorted by those bytes and then by line; the
    // field is cut again where it is compared, so that a large file costs four bytes per
    // indexed line.
    class TIndex {
    public:
        explicit TIndex(size_t field) : m_field(field) {}
        void add(size_t line) { m_lines.push_back(static_cast<uint32_t>(line)); }
        void sort(const std::vector<TKwdLine>& lines);
        void clear() { m_lines = {}; }
        // The lines of the key, in file order.
        std::vector<uint32_t> find(const std::vector<TKwdLine>& lines, QByteArrayView key) const;
        // The first line of the key in file order, -1 without one: a key many lines share
        // costs no more than one a single line holds.
        int64_t findFirst(const std::vector<TKwdLine>& lines, QByteArrayView key) const;

    private:
        size_t m_field;
        std::vector<uint32_t> m_lines;
    };
    TIndex m_closingById{1};
    TIndex m_closingByDesignation{3};
    TIndex m_relationsFrom{1};
    TIndex m_fLinesTo{2};
};

// "E" (or "ES") 1, "GS" 2, "GHS" 5, "I" 8, "M" 9, else 0.
int32_t kwdKeyKind(const QString& type);
// The digits only, leading zeros dropped while more than one is left.
QString kwdDigitsOnly(const QString& text);

struct TCylinderFeatures {
    QString length;
    QString surface;
    QString type;
};
// "L=30/35, OF=MS, X": length 30/35, surface MS, type X.
TCylinderFeatures splitCylinderFeatures(const QString& text);

// The cylinder's name and second name from fields 201 and 202; without either, "Unbenannt" and
// the next number of unnamedCounter, then a blank and the closing's designation when given.
void makeKwdCylinderNames(const QString& field201, const QString& field202, const QString& designation,
                          int& unnamedCounter, QString& name, QString& second);

} // namespace clavora
