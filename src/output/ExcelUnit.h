#pragma once
// Tables to and from spreadsheet files: one sheet of texts written as .xlsx (libxlsxwriter),
// .ods (our own XML in a zip container) or CSV (our own), and the active sheet of an .xlsx,
// .ods, .xls (libfreexl) or CSV file read back as texts.
//
// Every write goes to a temporary file beside the target that replaces it in one step when it
// is complete: a failed write leaves the old file as it was, and a reader never sees half a
// file. All cells are written as text cells; numbers and dates are not typed.
//
// Numbers and dates read as text (what the imports get):
// - A text cell gives its text (the paragraphs of a cell joined by LF).
// - A number gives its shortest exact decimal form with "." as the decimal point and no
//   thousands separator, whatever the locale or the cell's display format: 42, -3.5, 0.1,
//   1e+20. A whole number never gets ".0".
// - A number whose display format is a date or time format, and a date cell of a format that
//   has them, give ISO text: "yyyy-mm-dd" for a date, "hh:mm:ss" for a time of day, and
//   "yyyy-mm-dd hh:mm:ss" for both (seconds rounded, fractions dropped).
// - A truth value gives "TRUE" or "FALSE"; an error value its code ("#DIV/0!"); a formula
//   its last computed value by the same rules.
// - CSV fields stay exactly as they stand in the file.
// So a date typed in any display format reaches the imports in one form that sorts and parses
// the same on every workstation.
#include <QList>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <initializer_list>
#include <iterator>

class QIODevice;

namespace clavora {

class TStringGridModel;
class TTable;

// Format numbers of the spreadsheet files.
enum TSpreadsheetFormat : int32_t { sfXlsx = 4, sfOds = 5, sfCsv = 6, sfByExtension = 10 };

// By the extension: its first three characters upper-cased: "CSV" and "TXT" give sfCsv,
// "XLS" sfXlsx (an .xls name is written as Office Open XML too), "ODS" sfOds, else
// sfByExtension.
int32_t spreadsheetFormatOfFile(const QString& fileName);
// The extension's first three characters are "XLS" or "ODS" (case ignored).
bool isSpreadsheetFileName(const QString& fileName);
// The file-dialog filter in the "caption|patterns|..." form; extraCaption adds an entry.
QString makeSpreadsheetFileFilter(const QString& caption, const QString& extraCaption,
                                  const QString& extraPattern);
// 1 A, 26 Z, 27 AA, 702 ZZ; '' outside 1..702.
QString spreadsheetColumnLetters(int32_t column);
// Control characters 0-8, 11, 12 and 14-31 become blanks; TAB stays; CR and LF stay in the
// pairs CR LF and LF CR and become replacement alone.
QString cleanCellText(const QString& text, QChar replacement);
// A sheet name every format takes: none of [ ] : * ? / \, control characters, non-characters
// and surrogate halves alone as blanks, no apostrophe at either end, at most 31 characters;
// "Table1" when nothing is left.
QString validSheetName(const QString& name);

// The rows of a sheet, packed: the texts of all cells one after the other in one block (a byte
// a character while every text is Latin-1), per cell its place in the block and per row the
// place of its cells, so that a big table costs little more than its texts. A row reads as a
// list of texts made when it is asked for. A text set again beside or below the same text, or a
// shared string of a workbook met again, takes the place of the first instead of a copy, and a
// row made of the same cells as the row above reads that row's cells.
class TSheetRows {
public:
    // A cell holds at most this many characters, a row at most this many cells.
    static constexpr qsizetype kMaxCellText = (qsizetype(1) << 24) - 1;
    static constexpr int32_t kMaxRowCells = 16384;

    TSheetRows() = default;
    TSheetRows(const QList<QStringList>& rows) { assign(rows); } // NOLINT: reads as the list it was
    TSheetRows(std::initializer_list<QStringList> rows) { assign(QList<QStringList>(rows)); }

    qsizetype size() const { return m_rows.size(); }
    qsizetype count() const { return m_rows.size(); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    // The row's texts; an empty cell reads as a null text.
    QStringList at(qsizetype row) const;
    // Read only: a row is made when it is asked for (set() changes a cell).
    const QStringList operator[](qsizetype row) const { return at(row); }
    QStringList value(qsizetype row) const { return row >= 0 && row < size() ? at(row) : QStringList(); }
    // The number of cells of the row (empty ones before a text included).
    qsizetype width(qsizetype row) const { return row >= 0 && row < size() ? m_rows.at(row).count : 0; }
    QString text(int32_t col, int32_t row) const;
    // The characters the rows hold: every text once, and the copies set over again since the
    // last packing.
    qsizetype textChars() const { return m_text.size() + m_inlineChars; }
    QList<QStringList> toList() const;
    operator QList<QStringList>() const { return toList(); } // NOLINT: the rows as a plain list
    bool operator==(const TSheetRows& other) const { return toList() == other.toList(); }
    friend bool operator==(const TSheetRows& a, const QList<QStringList>& b) { return a.toList() == b; }

    // A row of these texts at the end; false when a text is longer than kMaxCellText.
    bool append(const QStringList& cells);
    TSheetRows& operator<<(const QStringList& cells) {
        (void)append(cells);
        return *this;
    }
    // An empty row at the end, and a cell at the end of the last row (a new row when there is none).
    void appendRow();
    bool appendCell(QStringView text);
    // Sets a cell, adding rows and cells as needed (false beyond kMaxRowCells); shareKey >= 0 names a text
    // that comes again (a shared string's number), so that every cell of that key reads one copy.
    bool set(int32_t col, int32_t row, QStringView text, int64_t shareKey = -1);
    void clear() { *this = TSheetRows(); }
    // Only the columns of the mask (bit c: column c, below 64) are read: a text set in another
    // one is left out (its cell reads empty), and a row keeps no cell beyond the last column of
    // the mask. 0: every column.
    void keepColumns(quint64 mask) { m_keptColumns = mask; }
    // Every text trimmed of white space at both ends (as QString::trimmed), in place: a cell
    // reads the part of its text within the blanks, no copy is made.
    void trimCells();
    // Room for what a reader expects, so that the rows do not grow step by step.
    void reserve(qsizetype rows, qsizetype cells, qsizetype chars);

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = QStringList;
        using difference_type = qsizetype;
        using pointer = void;
        using reference = QStringList;
        const_iterator() = default;
        const_iterator(const TSheetRows* rows, qsizetype row) : m_rows(rows), m_row(row) {}
        QStringList operator*() const { return m_rows->at(m_row); }
        const_iterator& operator++() {
            ++m_row;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++m_row;
            return before;
        }
        bool operator==(const const_iterator& other) const { return m_row == other.m_row; }

    private:
        const TSheetRows* m_rows = nullptr;
        qsizetype m_row = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    // A cell: its text's offset in the block (upper 40 bits) and length (lower 24 bits); a text
    // of at most kInlineChars Latin-1 characters stands in the cell itself (top bit set, the
    // characters in bits 24 on), not in the block.
    using TSpan = quint64;
    static constexpr qsizetype kInlineChars = 4;
    static constexpr TSpan kInline = TSpan(1) << 63;
    // A row's cells are m_cells[first, first + count); it owns room slots from first on. Rows
    // that read the same cells (a row made of the cells of the row above, and that row) own
    // none (count above room): one gets its own when one of its cells is set.
    struct TRow {
        quint32 first = 0;
        quint16 count = 0;
        quint16 room = 0;
    };
    static constexpr TSpan kNoSpan = ~TSpan(0);
    static TSpan spanOf(qsizetype offset, qsizetype length) {
        return quint64(offset) << 24 | quint64(length);
    }
    static qsizetype offsetOf(TSpan span) { return qsizetype(span >> 24); }
    static qsizetype lengthOf(TSpan span) { return qsizetype(span & kMaxCellText); }
    static bool isInline(TSpan span) { return (span & kInline) != 0 && lengthOf(span) <= kInlineChars; }
    // The text in a cell of its own (0 for an empty one), or kNoSpan when it does not fit.
    static TSpan inlineSpanOf(QStringView text);
    static QString inlineText(TSpan span);
    static bool sharesCells(const TRow& r) { return r.count > r.room; }
    // The texts one after the other: one byte a character while every character is Latin-1,
    // two from the first one that is not on.
    class TTextBlock {
    public:
        qsizetype size() const { return m_wide ? m_utf16.size() : m_latin1.size(); }
        void reserve(qsizetype chars);
        void append(QStringView text);
        // The characters of the other block's span.
        void append(const TTextBlock& other, qsizetype at, qsizetype length);
        QString text(qsizetype at, qsizetype length) const;
        bool equals(qsizetype at, qsizetype length, QStringView text) const;
        bool isSpaceAt(qsizetype i) const {
            return m_wide ? m_utf16.at(i).isSpace() : QChar(uchar(m_latin1.at(i))).isSpace();
        }

    private:
        void widen();
        QByteArray m_latin1;
        QString m_utf16;
        bool m_wide = false;
    };
    QString textOf(TSpan span) const {
        return isInline(span) ? inlineText(span) : m_text.text(offsetOf(span), lengthOf(span));
    }
    bool spanEquals(TSpan span, QStringView text) const {
        if (lengthOf(span) != text.size()) return false;
        return isInline(span) ? inlineSpanOf(text) == span : m_text.equals(offsetOf(span), lengthOf(span), text);
    }
    // The last row reads the cells of the row above when they are the same.
    void shareLastRowCells();
    void assign(const QList<QStringList>& rows);
    // The span of the text: that of an equal neighbour when there is one, else a new copy.
    TSpan place(QStringView text, int32_t col, int32_t row, int64_t shareKey);
    [[nodiscard]] bool makeRoom(TRow& r, int32_t cells, bool leaveCells = false);
    void compactText();

    TTextBlock m_text;
    QList<TSpan> m_cells;
    QList<TRow> m_rows;
    QList<TSpan> m_shared;   // per share key: its span, or kNoSpan
    qsizetype m_garbage = 0; // characters of the block no cell reads any more
    qsizetype m_inlineChars = 0; // the characters of the texts held in their cells, each once
    quint64 m_keptColumns = 0;
};

// One sheet of texts; row 0, column 0 is A1.
struct TSheetTexts {
    TSheetRows rows;
    int32_t lastRow() const { return static_cast<int32_t>(rows.size()) - 1; } // -1: empty
    int32_t lastCol() const;                                                  // -1: empty
    QString text(int32_t col, int32_t row) const;
    // Rows and cells are added as needed; false outside the sheet limits or when the sheet
    // would hold more than kMaxSheetCells cells (empty ones before a text included).
    bool setText(int32_t col, int32_t row, const QString& text);
    // The same for a text that comes again under the same key (a workbook's shared string).
    bool setSharedText(int32_t col, int32_t row, const QString& text, int64_t shareKey);
    int64_t cellSlots = 0;
    // .xlsx: a text that is a whole number (no leading zero, at most 15 digits) is written as a
    // number, and a date ("dd.mm.yyyy", "yyyy-mm-dd", "m/d/yyyy", each optionally with " hh:mm")
    // as a date; every other text stays text. Off: every cell is text.
    bool typedValues = false;
};
// What typedValues makes of a text: a number, a date (and time), or nothing (text).
struct TTypedCell {
    enum Kind { Text, Number, Date, DateTime } kind = Text;
    double number = 0;
    QDateTime moment;
};
TTypedCell typedCellOf(const QString& text);

// The limits of a sheet (those of .xlsx) and of what a reader takes in.
constexpr int32_t kMaxSheetRows = 1048576;
constexpr int32_t kMaxSheetCols = 16384;
constexpr int64_t kMaxSheetCells = 8 * 1024 * 1024;
constexpr int64_t kMaxSpreadsheetFileBytes = 256ll * 1024 * 1024;

struct TSheetWriteResult {
    bool ok = false;
    QString error;
};
// Writes the sheet as one worksheet named sheetName (made valid) in the format (sfByExtension:
// by the extension, else .xlsx). The old file stays unless the new one was written whole.
TSheetWriteResult writeSheetFile(const TSheetTexts& sheet, const QString& fileName, int32_t format,
                                 const QString& sheetName);
// The sheet name of exports: "Table1" in the user's language.
QString defaultSheetName();

// The grid's cells from (firstCol, firstRow) on, trimmed of characters up to the blank, the
// empty ones left out; (firstCol, firstRow) becomes A1.
bool gridToSpreadsheetFile(const TStringGridModel& grid, int32_t firstCol, int32_t firstRow,
                           const QString& fileName, int32_t format = sfByExtension);
// The table's display texts from (firstCol, firstRow) on, not trimmed, empty ones left out;
// hidden columns are left out, so that an export lists the fields the user chose.
bool tableToSpreadsheetFile(const TTable& table, int32_t firstCol, int32_t firstRow, const QString& fileName,
                            int32_t format = sfByExtension);

struct TSheetReadResult {
    bool ok = false;
    QString error;
    QString sheetName;
    TSheetTexts sheet;
    // Refused because the file holds no text (a NUL, or bytes that are not text in the encoding
    // its byte-order mark names): a binary file, not a table.
    bool notText = false;
    // Refused because its widest row times its rows passed the bound the caller gave: the
    // width and the rows when it was passed (the reading stopped there).
    bool overRectangle = false;
    int64_t rectangleCols = 0;
    int64_t rectangleRows = 0;
};
// The active sheet of a file, chosen by its content (zip: .xlsx or .ods; OLE: .xls; else CSV).
// With maxRectangle above 0, a sheet whose widest row times its rows passes it is refused as
// soon as a CSV or .xlsx file is read that far.
// With columns other than 0 only those columns are read (see TSheetRows::keepColumns).
TSheetReadResult readSpreadsheetFile(const QString& fileName, int64_t maxRectangle = 0, quint64 columns = 0);
// The readers on bytes (the fuzz targets and tests); .xls needs a file.
TSheetReadResult readXlsxBytes(const QByteArray& bytes);
TSheetReadResult readOdsBytes(const QByteArray& bytes);
TSheetReadResult readCsvBytes(const QByteArray& bytes);
// CSV from the device's start, read and decoded piece by piece.
TSheetReadResult readCsvDevice(QIODevice& in, int64_t maxRectangle = 0, quint64 columns = 0);
TSheetReadResult readXlsFile(const QString& fileName, quint64 columns = 0);

// The CSV of exports: UTF-8 with a byte-order mark, ';' between fields, CR LF after each row;
// a field is quoted when it holds ';', ',', TAB, '"', CR or LF or begins or ends with a blank. A text
// beginning with '=', '+', '-' or '@' that is not a plain number gets a leading apostrophe, so
// that a spreadsheet program never runs it as a formula.
QByteArray sheetToCsvBytes(const TSheetTexts& sheet);
// Number text of the reading rule above.
QString spreadsheetNumberText(double value);

// Reads the active sheet of a file and hands it out as a grid, a table or lines.
class TReadExcel {
public:
    bool openFile(const QString& fileName);
    void close();
    bool isOpen() const { return m_open; }
    QString fileName() const { return m_fileName; }
    QString errorText() const { return m_error; }
    const TSheetTexts& sheet() const { return m_sheet; }

    // Grows the grid to hold the sheet at the offsets, empties everything from the offsets on
    // and puts the cleaned texts there (line breaks alone become blanks); with padForDisplay a
    // text gets a leading blank and loses its trailing blanks.
    bool sheetToGrid(TStringGridModel& grid, int32_t colOffset, int32_t rowOffset, bool padForDisplay) const;
    // Appends one row per sheet row with one text cell per column.
    bool sheetToTable(TTable& table) const;
    // Appends one line per sheet row: each cell's text followed by a TAB.
    void sheetToLines(QStringList& lines) const;
    bool writeCellText(int32_t col, int32_t row, const QString& text);

private:
    bool m_open = false;
    QString m_fileName;
    QString m_error;
    TSheetTexts m_sheet;
};

// Appends the lines of the file's active sheet; false when the file is missing or unreadable.
bool loadSpreadsheetLines(const QString& fileName, QStringList& lines);

} // namespace clavora
