#pragma once
// The in-memory table behind every list, print and export: rows of cells with optional
// column descriptions, sort keys, the HTML page and table writers and the CSV line reader.
//
// Texts are 8-bit UTF-8 (QByteArray); sort keys are wide. The lists own their entries
// (TObjectOwnerList): freeing a table frees its columns, rows, cells and attached objects.
#include "foundation/CacheUnit.h"
#include "foundation/ListUnit.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace clavora {

class TIntegerList;
class TStringList;
class TTable;
class TTableRow;
class TTableCols;

// Kinds of a cell's content.
enum TTableCellKind : int32_t { ckText = 0, ckInt32 = 1, ckInt64 = 2, ckDate = 3 };

// Kinds of a row; kind 3 and other values are kept and counted but never written as HTML.
enum TTableRowKind : int32_t { rkBody = 0, rkHeader = 1, rkFooter = 2, rkTextBlock = 4 };

class TTableCell : public TObject {
public:
    explicit TTableCell(TTableRow* owningRow) : row(owningRow) {}

    TTableRow* const row;
    QByteArray text; // the content of kind 0
    bool alignRight = false;
    bool hideInGrid = false;
    bool bold = false;
    int32_t kind = ckText;
    int64_t value = 0; // the integer, or the bit pattern of the date-time number (kind 3)

    // The text shown: the text, the integer in decimal, the date in the user's format.
    QByteArray getText() const;
    // The date as "yyyy-mm-dd", every other kind its display text with digit runs padded.
    QByteArray getSortText() const;
    bool isRightAligned() const;
    // The same for a cell whose column the caller knows (a writer walking the row), without
    // looking the cell up in its row.
    bool isRightAligned(int32_t column) const;
    // "42" and "-7" become integers; "007", "+7", " 7" and "" stay text.
    void setTextDetectInteger(const QByteArray& s);
    // Kind 1 when the value fits into 32 signed bits, else kind 2.
    void setInteger(int64_t v);
    void setDate(double dateTime);
    double dateValue() const;

    // The elements of one cell (the text escaped as XML).
    void writeHtmlTd(TGrowingString& buffer) const;
    void writeHtmlTh(TGrowingString& buffer) const;
    // A cell whose lines are kept whole does not wrap them (each line of it stands on one).
    void writeHtmlTd(TGrowingString& buffer, int32_t column, bool linesWhole = false) const;
    void writeHtmlTh(TGrowingString& buffer, int32_t column, bool lineWhole = false) const;
};

class TTableRow : public TTypedObjectList<TTableCell> {
public:
    explicit TTableRow(TTable* owningTable) : table(owningTable) {}

    int32_t rowKind = rkBody;
    TTable* const table;
    QString sortKey;
    int64_t sortId1 = 0;
    int64_t sortId2 = 0;

    // The object attached to the row; the row owns and frees it.
    TObject* dataObject() const { return m_dataObject; }
    void attachObject(TObject* obj);

    // Appends an empty text cell.
    TTableCell* addCell();
    // Cell i, empty text cells appended up to i; nullptr for i below 0.
    TTableCell* getCell(int32_t i);
    // The display text of cell i; '' past the end (no cell is made).
    QByteArray getCellText(int32_t column) const;
    void setCellText(int32_t column, const QByteArray& text);
    void setCellInteger(int32_t column, int32_t v);
    void setCellDate(int32_t column, double dateTime);
    void swapCells(int32_t i, int32_t j);
    // Column definition i gets the text of every cell i with a non-empty display text.
    void captionsToCols(TTableCols& cols) const;
    // Text cells equal to oldText without regard to case get newText.
    void replaceCellText(const QByteArray& oldText, const QByteArray& newText);
    // The visible cells between "<tr>" and "</tr>\r\n"; the row's cell count (0 writes nothing).
    int32_t writeHtmlTdRow(const TTableCols* cols, TGrowingString& buffer,
                           const std::vector<bool>* linesKeptWhole = nullptr) const;
    int32_t writeHtmlThRow(const TTableCols* cols, TGrowingString& buffer,
                           const std::vector<bool>* headingsKeptWhole = nullptr) const;
    // One cell per field of the CSV line; the number of fields.
    int32_t loadCsvLine(const QByteArray& line, char& separator);

private:
    TObject* m_dataObject = nullptr;
};

class TTableCol : public TObject {
public:
    int64_t fieldRef = 0;
    QByteArray name; // trimmed and lower-cased
    QByteArray caption;
    bool alignRight = false;
    bool hidden = false;
};

class TTableCols : public TTypedObjectList<TTableCol> {
public:
    TTableCol* getOrAddCol(int32_t i);
    bool isColVisible(int32_t i) const;
    int32_t visibleCount() const;
    TTableCol* findByField(int64_t fieldRef) const;
    TTableCol* findByName(const QByteArray& name) const;
    TTableCol* findOrAddByField(int64_t fieldRef);
    TTableCol* findOrAddByName(const QByteArray& name);
    // Exchanges two definitions (made when missing); nothing when both are past the end.
    void swapCols(int32_t i, int32_t j);
};

// A missing column list shows every column.
inline bool isColVisible(const TTableCols* cols, int32_t i) {
    return !cols || cols->isColVisible(i);
}

// Makes the rows of a table: TTableRow or a descendant.
using TTableRowClass = TTableRow* (*)(TTable* table);
template <class Row> TTableRow* makeTableRow(TTable* table) {
    return new Row(table);
}

class TTable : public TTypedObjectList<TTableRow> {
public:
    explicit TTable(TTableRowClass rowClassIn = &makeTableRow<TTableRow>);
    ~TTable() override;

    const TTableRowClass rowClass;
    QByteArray title;
    // CSS put into the table tag's style, after the caller's own style if it gives one (a print
    // that narrows the table to its page); '' for none.
    QByteArray htmlStyle;
    // By column index: the cells' lines are kept whole (never wrapped) in HTML; empty for none.
    std::vector<bool> linesKeptWhole;
    // By column index: the heading stands on one line; empty for none.
    std::vector<bool> headingsKeptWhole;
    int32_t fixedCols = 0;
    int32_t fixedRows = 0;

    TTableCols& cols() { return *m_cols; }
    const TTableCols& cols() const { return *m_cols; }

    // A new row of rowClass, appended.
    TTableRow* addRow();
    // Row i, rows appended up to i; nullptr for i below 0.
    TTableRow* getRow(int32_t i);
    TTableCell* getCellAt(int32_t column, int32_t row) const;
    void setTextAt(int32_t column, int32_t row, const QByteArray& text);
    TTableCol* getCol(int32_t i) const { return m_cols->item(i); }

    int32_t headerRowCount() const;
    int32_t footerRowCount() const;
    int32_t bodyRowCount() const;
    TTableRow* firstHeaderRow() const;
    int32_t maxCellCount() const;

    void clear(bool alsoTitle);
    // Appends the rows of other, which is left empty (its title kept).
    void takeRowsFrom(TTable& other);
    void removeEmptyRows();
    // Each listed row once, highest first.
    void deleteRows(const TIntegerList& rows);
    void swapColumns(int32_t i, int32_t j, bool alsoDefinitions);

    // The table's elements appended to buffer; the number of rows visited.
    int32_t writeHtmlTable(const QByteArray& attributes, TGrowingString& buffer) const;
    QByteArray htmlTableToString(const QByteArray& attributes) const;
    void writeHtmlPage(const QByteArray& pageTitle, TGrowingString& buffer, int32_t fontSizePt) const;
    QByteArray tableToHtmlPage(const QByteArray& pageTitle) const;

    // One row per line, the separator of the first line that has one binding all later lines.
    void loadCsvLines(const TStringList& lines);

    void makeSortKeys(int32_t column, bool withId1, bool withId2);
    // Rows after the header rows, ascending by sortKey (UTF-16 code units), stable.
    void sortRows();
    // The rows between the header and the footer rows, ascending by sortKey, stable.
    void bubbleSortRows();
    // Equal texts in a column share one stored string.
    void shareEqualTexts();

private:
    std::unique_ptr<TTableCols> m_cols;
};

// '"', '&', '<', '>' as entities.
QByteArray htmlEscape(const QByteArray& s);
// Ä AE, Ö OE, Ü UE, ß ss, ä ae, ö oe, ü ue.
QString spellOutUmlauts(const QString& s);

// State of the CSV field reader.
struct TCsvCol {
    QByteArray line;
    int64_t position = 1; // 1-based, the next byte to read
    char separator = 0;   // 0 while not yet determined
    bool error = false;
    QByteArray fieldText;
};

// Reads one field at the position; true when a separator ended it.
bool parseCsvField(TCsvCol& state);
// The fields of a line (nullptr for an empty line); separator is 0 until a line binds it.
std::unique_ptr<TStringList> splitCsvLine(const QByteArray& line, char& separator);

// More fields than this in one line are not read (a spreadsheet has at most 16,384 columns).
constexpr int32_t kMaxCsvFieldsPerLine = 65536;

// A word longer than this many characters (a path, mail addresses joined by ';') may wrap in a
// printed list: after its separators (";,/\\|_") and, where it has none, after every this many
// characters. Shorter words are never broken.
constexpr int32_t kLongWordChars = 24;
// The UTF-8 text cut at each place where a long word may wrap (one piece when it may not).
QList<QByteArray> longWordPieces(const QByteArray& utf8);
// The UTF-8 text with a zero-width space (U+200B, a break opportunity without a blank) at each
// place where a long word may wrap; the text itself when it holds no long word.
QByteArray withBreaksInLongWords(const QByteArray& utf8);
// The text escaped for HTML with a break chance (<wbr/>) at each such place: the printed text
// keeps exactly its characters.
QByteArray htmlEscapedWithBreaks(const QByteArray& utf8);
// A heading that may wrap, escaped like htmlEscapedWithBreaks, but wrapping only between its
// words: a short word with a hyphen ("E-mail") is kept on one line.
QByteArray htmlHeadingWithWholeWords(const QByteArray& utf8);

// What a column's texts need across, in characters: its longest unbreakable piece of a word
// (after the breaks of withBreaksInLongWords) and its longest line (lines end at CR/LF).
struct TColumnTextExtent {
    int32_t longestWord = 0;
    int32_t longestLine = 0;
};
// Per column index (hidden columns stay at 0), over the heading and body rows.
std::vector<TColumnTextExtent> tableColumnTextExtents(const TTable& table);

// The font size (in pt) at which the table's visible columns, each as wide as its longest word
// (bold in heading rows) with its cell padding of 0.4em a side, fit widthPt; basePt when they fit
// at that size already. Words are taken at 0.6em a character, more than most fonts need.
double tableFontSizeForWidth(const TTable& table, double widthPt, double basePt);
double tableFontSizeForWidth(const TTable& table, const std::vector<TColumnTextExtent>& extents,
                             double widthPt, double basePt);

// Which columns of a printed table keep their lines (and headings) on one line.
struct TTableWidthMarks {
    std::vector<bool> linesKeptWhole;
    std::vector<bool> headingsKeptWhole;
};

// What a column of a printed table asks for across at a font size of 1 (in em, with the cell's
// padding), and whether its lines and its heading stand whole.
struct TColumnWidthNeed {
    double em = 0;
    bool linesWhole = false;
    bool headingWhole = false;
};

// How wide the columns of a printed table are planned, measured once in the face it is
// printed in (the family as the own engine finds it; Arial when ''). A column asks for what
// it holds: an empty column its heading's widest word (the heading wraps), a column of short
// cells (names, numbers, dates, a key with its system) its widest line kept whole, a column
// of longer text its widest word and some room to be read, wrapping. Both engines leave the
// room over to the columns that wrap.
class TTableWidthPlanner {
public:
    TTableWidthPlanner(const TTable& table, const QString& family);
    ~TTableWidthPlanner();
    // The font size (at most basePt) at which every column gets what it asks for within widthPt.
    double fontSizeFor(double widthPt, double basePt) const;
    // The columns kept whole at that size: as planned when the needs fit; else (the size was
    // not to be made smaller) the columns with the longest lines give way first.
    TTableWidthMarks marksAt(double widthPt, double fontPt) const;

private:
    const TTable& m_table;
    std::vector<TColumnTextExtent> m_extents;
    std::vector<TColumnWidthNeed> m_needs;
    double m_slack = 0; // points the columns take beside their text
    QString m_family;   // the face the table is printed in
};

// The visible columns whose lines stand whole when the table is printed widthPt wide at
// fontPt: as in the own engine, the columns with the longest lines give up width first (down to
// their longest words) so that the short ones keep every line whole. Texts are measured in the
// face the table is printed in (family as the own engine finds it; Arial when '', a character
// estimate without the face). Nothing is marked when all columns fit whole anyway. A fiftieth of
// the width is kept free for the rounding of either engine.
std::vector<bool> columnsKeptWhole(const TTable& table, const std::vector<TColumnTextExtent>& extents,
                                   double widthPt, double fontPt, const QString& family = QString());

} // namespace clavora
