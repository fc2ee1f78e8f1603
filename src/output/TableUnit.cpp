#include "output/TableUnit.h"

#include "output/FontStoreUnit.h"
#include "output/ListPrintProgressUnit.h"
#include "output/TableReflowUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/IntegerListUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/SLUnit.h"
#include "platform/DateTimeValue.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <bit>
#include <cmath>
#include <charconv>
#include <unordered_set>
#include <vector>

namespace clavora {

namespace {

// Removes the marked slots in one pass (removing them one by one shifts the rest each time);
// an owning list frees each removed object once, unless it still stands in a kept slot.
void removeSlots(TObjectList& list, const std::vector<char>& drop) {
    std::vector<TObject*> gone;
    int32_t kept = 0;
    for (int32_t i = 0; i < list.Count(); ++i) {
        TObject* obj = list.Items(i);
        if (drop[static_cast<size_t>(i)])
            gone.push_back(obj);
        else
            list.setItems(kept++, obj);
    }
    if (gone.empty()) return;
    for (int32_t i = kept; i < list.Count(); ++i) list.setItems(i, nullptr);
    list.setCount(kept);
    if (list.Capacity() > 256 && kept < list.Capacity() / 4) list.setCapacity(std::max(kept, 256));
    if (!list.OwnsObjects()) return;
    const std::unordered_set<TObject*> stay(list.begin(), list.end());
    std::unordered_set<TObject*> freed;
    for (TObject* obj : gone)
        if (obj && !stay.contains(obj) && freed.insert(obj).second) delete obj;
}

QByteArray keyOfName(const QByteArray& name) {
    return QString::fromUtf8(trimBlanks(name)).toLower().toUtf8();
}

// XML escaping of UTF-8 text.
QByteArray xmlEscaped(const QByteArray& s) {
    return xmlEscapeW(QString::fromUtf8(s)).toUtf8();
}

void appendUtf8(TGrowingString& buffer, QByteArrayView s) {
    buffer.append(s, kCodePageUtf8);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Cells

QByteArray TTableCell::getText() const {
    switch (kind) {
    case ckText:
        return text;
    case ckInt32:
        return QByteArray::number(static_cast<int32_t>(static_cast<uint32_t>(value & 0xFFFFFFFF)));
    case ckInt64:
        return QByteArray::number(static_cast<qlonglong>(value));
    case ckDate:
        return IsoDateToDisplayDate(QString::fromLatin1(getSortText())).toUtf8();
    default:
        return {};
    }
}

QByteArray TTableCell::getSortText() const {
    if (kind == ckDate) {
        // UTC keeps the wall-clock date of the number whatever the local zone does.
        return platform::fromDateTimeValue(dateValue(), Qt::UTC).date().toString(u"yyyy-MM-dd").toLatin1();
    }
    return padDigitRunsForSort(getText());
}

bool TTableCell::isRightAligned() const {
    if (alignRight || kind == ckInt32 || kind == ckInt64) return true;
    if (!row || !row->table) return false;
    return isRightAligned(row->indexOf(this));
}

bool TTableCell::isRightAligned(int32_t column) const {
    if (alignRight || kind == ckInt32 || kind == ckInt64) return true;
    if (!row || !row->table) return false;
    const TTableCol* col = row->table->getCol(column);
    return col && col->alignRight;
}

void TTableCell::setTextDetectInteger(const QByteArray& s) {
    int64_t v = 0;
    const char* first = s.constData();
    const char* last = first + s.size();
    const auto [end, ec] = std::from_chars(first, last, v);
    if (!s.isEmpty() && ec == std::errc() && end == last &&
        QByteArray::number(static_cast<qlonglong>(v)) == s) {
        setInteger(v);
        return;
    }
    kind = ckText;
    text = s;
}

void TTableCell::setInteger(int64_t v) {
    value = v;
    kind = (v >= INT32_MIN && v <= INT32_MAX) ? ckInt32 : ckInt64;
}

void TTableCell::setDate(double dateTime) {
    value = std::bit_cast<int64_t>(dateTime);
    kind = ckDate;
}

double TTableCell::dateValue() const {
    return std::bit_cast<double>(value);
}

void TTableCell::writeHtmlTd(TGrowingString& buffer) const {
    writeHtmlTd(buffer, row ? row->indexOf(this) : 0);
}

void TTableCell::writeHtmlTh(TGrowingString& buffer) const {
    writeHtmlTh(buffer, row ? row->indexOf(this) : 0);
}

void TTableCell::writeHtmlTd(TGrowingString& buffer, int32_t column, bool linesWhole) const {
    const bool right = isRightAligned(column);
    if (linesWhole)
        appendUtf8(buffer, right ? "<td style=\"text-align:right; white-space:nowrap;\">"
                                 : "<td style=\"white-space:nowrap;\">");
    else
        appendUtf8(buffer, right ? "<td style=\"text-align:right;\">" : "<td>");
    // A line kept whole has no break chances: the converter breaks at <wbr/> even in nowrap.
    QByteArray s = linesWhole ? xmlEscaped(getText()) : htmlEscapedWithBreaks(getText());
    // Each line of the text stands on a line of its own, whatever ended it.
    s.replace("&#13;&#10;", "<br>");
    s.replace("&#13;", "<br>");
    s.replace("&#10;", "<br>");
    appendUtf8(buffer, s);
    appendUtf8(buffer, "</td>");
}

void TTableCell::writeHtmlTh(TGrowingString& buffer, int32_t column, bool lineWhole) const {
    if (lineWhole)
        appendUtf8(buffer, isRightAligned(column) ? "<th style=\"text-align:right; white-space:nowrap;\">"
                                                  : "<th style=\"text-align:left; white-space:nowrap;\">");
    else
        appendUtf8(buffer, isRightAligned(column) ? "<th style=\"text-align:right;\">"
                                                  : "<th style=\"text-align:left;\">");
    appendUtf8(buffer, lineWhole ? xmlEscaped(getText()) : htmlHeadingWithWholeWords(getText()));
    appendUtf8(buffer, "</th>");
}

// ---------------------------------------------------------------------------------------------
// Rows

void TTableRow::attachObject(TObject* obj) {
    if (obj == m_dataObject) return;
    if (!obj) {
        TObject* old = m_dataObject;
        m_dataObject = nullptr;
        if (old && owns(old)) {
            removeOwned(old);
            delete old;
        }
        return;
    }
    replaceOwned(m_dataObject, obj);
}

TTableCell* TTableRow::addCell() {
    auto* cell = new TTableCell(this);
    if (add(cell) < 0) {
        delete cell;
        return nullptr;
    }
    return cell;
}

TTableCell* TTableRow::getCell(int32_t i) {
    if (i < 0) return nullptr;
    while (Count() <= i) {
        if (!addCell()) return nullptr;
    }
    return item(i);
}

QByteArray TTableRow::getCellText(int32_t column) const {
    const TTableCell* cell = item(column);
    return cell ? cell->getText() : QByteArray();
}

void TTableRow::setCellText(int32_t column, const QByteArray& text) {
    if (TTableCell* cell = getCell(column)) {
        cell->kind = ckText;
        cell->text = text;
    }
}

void TTableRow::setCellInteger(int32_t column, int32_t v) {
    if (TTableCell* cell = getCell(column)) {
        cell->value = v;
        cell->kind = ckInt32;
    }
}

void TTableRow::setCellDate(int32_t column, double dateTime) {
    if (TTableCell* cell = getCell(column)) cell->setDate(dateTime);
}

void TTableRow::swapCells(int32_t i, int32_t j) {
    if (i < 0 || j < 0 || i == j) return;
    if (!getCell(std::max(i, j))) return;
    exchange(i, j);
}

void TTableRow::captionsToCols(TTableCols& cols) const {
    for (int32_t i = 0; i < Count(); ++i) {
        const QByteArray s = getCellText(i);
        if (s.isEmpty()) continue;
        if (TTableCol* col = cols.getOrAddCol(i)) col->caption = s;
    }
}

void TTableRow::replaceCellText(const QByteArray& oldText, const QByteArray& newText) {
    // The texts are UTF-8: compared through Unicode upper case, not the 8-bit code page.
    const QString oldUpper = QString::fromUtf8(oldText).toUpper();
    for (int32_t i = 0; i < Count(); ++i) {
        TTableCell* cell = item(i);
        if (cell && cell->kind == ckText && QString::fromUtf8(cell->text).toUpper() == oldUpper)
            cell->text = newText;
    }
}

namespace {

int32_t writeRow(const TTableRow& row, const TTableCols* cols, TGrowingString& buffer, bool header,
                 const std::vector<bool>* linesKeptWhole) {
    if (row.Count() == 0) return 0;
    appendUtf8(buffer, "<tr>");
    bool first = true;
    for (int32_t i = 0; i < row.Count(); ++i) {
        if (!isColVisible(cols, i)) continue;
        const TTableCell* cell = row.item(i);
        if (!first) appendUtf8(buffer, "\t");
        first = false;
        if (!cell) continue;
        const bool whole = linesKeptWhole && size_t(i) < linesKeptWhole->size() && (*linesKeptWhole)[size_t(i)];
        if (header)
            cell->writeHtmlTh(buffer, i, whole);
        else
            cell->writeHtmlTd(buffer, i, whole);
    }
    appendUtf8(buffer, "</tr>\r\n");
    return row.Count();
}

} // namespace

int32_t TTableRow::writeHtmlTdRow(const TTableCols* cols, TGrowingString& buffer,
                                  const std::vector<bool>* linesKeptWhole) const {
    return writeRow(*this, cols, buffer, false, linesKeptWhole);
}

int32_t TTableRow::writeHtmlThRow(const TTableCols* cols, TGrowingString& buffer,
                                  const std::vector<bool>* headingsKeptWhole) const {
    return writeRow(*this, cols, buffer, true, headingsKeptWhole);
}

int32_t TTableRow::loadCsvLine(const QByteArray& line, char& separator) {
    const std::unique_ptr<TStringList> fields = splitCsvLine(line, separator);
    if (!fields) return 0;
    for (int i = 0; i < fields->count(); ++i) {
        if (TTableCell* cell = addCell()) cell->setTextDetectInteger(fields->get(i));
    }
    return fields->count();
}

// ---------------------------------------------------------------------------------------------
// Column definitions

TTableCol* TTableCols::getOrAddCol(int32_t i) {
    if (i < 0) return nullptr;
    while (Count() <= i) {
        auto* col = new TTableCol;
        if (add(col) < 0) {
            delete col;
            return nullptr;
        }
    }
    return item(i);
}

bool TTableCols::isColVisible(int32_t i) const {
    const TTableCol* col = item(i);
    return !col || !col->hidden;
}

int32_t TTableCols::visibleCount() const {
    int32_t n = 0;
    for (int32_t i = 0; i < Count(); ++i) n += isColVisible(i) ? 1 : 0;
    return n;
}

TTableCol* TTableCols::findByField(int64_t fieldRef) const {
    for (int32_t i = 0; i < Count(); ++i) {
        if (TTableCol* col = item(i); col && col->fieldRef == fieldRef) return col;
    }
    return nullptr;
}

TTableCol* TTableCols::findByName(const QByteArray& name) const {
    const QByteArray key = keyOfName(name);
    if (key.isEmpty()) return nullptr;
    for (int32_t i = 0; i < Count(); ++i) {
        if (TTableCol* col = item(i); col && col->name == key) return col;
    }
    return nullptr;
}

TTableCol* TTableCols::findOrAddByField(int64_t fieldRef) {
    if (TTableCol* col = findByField(fieldRef)) return col;
    TTableCol* col = getOrAddCol(Count());
    if (col) col->fieldRef = fieldRef;
    return col;
}

TTableCol* TTableCols::findOrAddByName(const QByteArray& name) {
    if (TTableCol* col = findByName(name)) return col;
    TTableCol* col = getOrAddCol(Count());
    if (col) col->name = keyOfName(name);
    return col;
}

void TTableCols::swapCols(int32_t i, int32_t j) {
    if (i < 0 || j < 0 || i == j) return;
    if (i >= Count() && j >= Count()) return;
    if (!getOrAddCol(std::max(i, j))) return;
    exchange(i, j);
}

// ---------------------------------------------------------------------------------------------
// Table

TTable::TTable(TTableRowClass rowClassIn)
    : rowClass(rowClassIn ? rowClassIn : &makeTableRow<TTableRow>), m_cols(std::make_unique<TTableCols>()) {}

TTable::~TTable() {
    m_cols.reset(); // the definitions go before the rows
}

TTableRow* TTable::addRow() {
    TTableRow* row = rowClass(this);
    if (!row) return nullptr;
    if (add(row) < 0) {
        delete row;
        return nullptr;
    }
    return row;
}

TTableRow* TTable::getRow(int32_t i) {
    if (i < 0) return nullptr;
    while (Count() <= i) {
        if (!addRow()) return nullptr;
    }
    return item(i);
}

TTableCell* TTable::getCellAt(int32_t column, int32_t row) const {
    const TTableRow* r = item(row);
    return r ? r->item(column) : nullptr;
}

void TTable::setTextAt(int32_t column, int32_t row, const QByteArray& text) {
    if (column < 0) return;
    if (TTableRow* r = getRow(row)) r->setCellText(column, text);
}

int32_t TTable::headerRowCount() const {
    int32_t n = 0;
    while (n < Count() && item(n) && item(n)->rowKind == rkHeader) ++n;
    return n;
}

int32_t TTable::footerRowCount() const {
    int32_t n = 0;
    while (n < Count() && item(Count() - 1 - n) && item(Count() - 1 - n)->rowKind == rkFooter) ++n;
    return n;
}

int32_t TTable::bodyRowCount() const {
    int32_t n = 0;
    for (int32_t i = 0; i < Count(); ++i) n += (item(i) && item(i)->rowKind == rkBody) ? 1 : 0;
    return n;
}

TTableRow* TTable::firstHeaderRow() const {
    for (int32_t i = 0; i < Count(); ++i) {
        if (item(i) && item(i)->rowKind == rkHeader) return item(i);
    }
    return nullptr;
}

int32_t TTable::maxCellCount() const {
    int32_t n = 0;
    for (int32_t i = 0; i < Count(); ++i) {
        if (item(i)) n = std::max(n, item(i)->Count());
    }
    return n;
}

void TTable::clear(bool alsoTitle) {
    Clear();
    if (alsoTitle) title.clear();
}

void TTable::takeRowsFrom(TTable& other) {
    if (&other == this) return;
    for (int32_t i = 0; i < other.Count(); ++i) add(other.Items(i));
    other.setCount(0); // the rows now belong to this table
}

void TTable::removeEmptyRows() {
    std::vector<char> drop(static_cast<size_t>(Count()), 0);
    for (int32_t i = 0; i < Count(); ++i) drop[static_cast<size_t>(i)] = !item(i) || item(i)->Count() == 0;
    removeSlots(*this, drop);
}

void TTable::deleteRows(const TIntegerList& rows) {
    std::vector<char> drop(static_cast<size_t>(Count()), 0);
    for (int32_t i : rows)
        if (i >= 0 && i < Count()) drop[static_cast<size_t>(i)] = 1;
    removeSlots(*this, drop);
}

void TTable::swapColumns(int32_t i, int32_t j, bool alsoDefinitions) {
    if (i < 0 || j < 0 || i == j) return;
    for (int32_t r = 0; r < Count(); ++r) {
        if (item(r)) item(r)->swapCells(i, j);
    }
    if (alsoDefinitions) m_cols->swapCols(i, j);
}

// ---------------------------------------------------------------------------------------------
// HTML

QByteArray htmlEscape(const QByteArray& s) {
    QByteArray out;
    out.reserve(s.size() + s.size() / 8);
    for (char c : s) {
        switch (c) {
        case '"':
            out += "&quot;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

namespace {

// The table tag's attributes with css added to their style: behind the caller's own style
// (the later declaration wins), or as a style of its own when they give none.
QByteArray withStyleAdded(const QByteArray& attributes, const QByteArray& css) {
    static const QRegularExpression quotedStyle(QStringLiteral("(^|\\s)style\\s*=\\s*(\"([^\"]*)\"|'([^']*)')"),
                                                QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression anyStyle(QStringLiteral("(^|\\s)style\\s*="),
                                             QRegularExpression::CaseInsensitiveOption);
    const QString text = QString::fromUtf8(attributes);
    const QRegularExpressionMatch m = quotedStyle.match(text);
    if (!m.hasMatch()) {
        // An unquoted style is left as the caller wrote it.
        if (anyStyle.match(text).hasMatch()) return attributes;
        const QByteArray style = "style=\"" + htmlEscape(css) + '"';
        return attributes.trimmed().isEmpty() ? style : attributes + ' ' + style;
    }
    const int group = m.capturedStart(3) >= 0 ? 3 : 4;
    QString own = m.captured(group).trimmed();
    if (!own.isEmpty() && !own.endsWith(u';')) own += u';';
    const QString merged = own + (own.isEmpty() ? QString() : QStringLiteral(" ")) + QString::fromUtf8(htmlEscape(css));
    QString out = text;
    out.replace(m.capturedStart(group), m.capturedLength(group), merged);
    return out.toUtf8();
}

struct TTableWriteState {
    bool tableOpen = false;
    bool headOpen = false;
    bool bodyOpen = false;
};

void openTable(TTableWriteState& st, const QByteArray& attributes, TGrowingString& buffer) {
    if (st.tableOpen) return;
    appendUtf8(buffer, "<table");
    appendUtf8(buffer, spaceBeforeTrimmed(attributes));
    appendUtf8(buffer, ">\r\n");
    st.tableOpen = true;
}

void closeAll(TTableWriteState& st, TGrowingString& buffer) {
    if (st.headOpen) appendUtf8(buffer, "</thead>\r\n");
    if (st.bodyOpen) appendUtf8(buffer, "</tbody>\r\n");
    if (st.tableOpen) appendUtf8(buffer, "</table>\r\n");
    st = {};
}

void writeTextBlock(const TTableRow& row, TGrowingString& buffer) {
    const QByteArray cssClass = row.getCellText(0);
    QByteArray text = row.getCellText(1);
    if (text.isEmpty()) text = xmlEscaped(row.getCellText(2));
    if (text.isEmpty()) return;
    if (text.left(4).toLower() == "<div") {
        appendUtf8(buffer, text);
        appendUtf8(buffer, "\r\n");
        return;
    }
    if (!cssClass.isEmpty()) {
        // The class goes into an attribute: escaped like every text put there.
        appendUtf8(buffer, "<div class=\"" + htmlEscape(cssClass) + "\">");
    } else {
        appendUtf8(buffer, "<div>");
    }
    appendUtf8(buffer, text);
    appendUtf8(buffer, "</div>\r\n");
}

} // namespace

int32_t TTable::writeHtmlTable(const QByteArray& attributesIn, TGrowingString& buffer) const {
    TTableWriteState st;
    QByteArray attributes = attributesIn;
    if (!htmlStyle.isEmpty()) attributes = withStyleAdded(attributes, htmlStyle);
    int32_t visited = 0;
    for (int32_t i = 0; i < Count(); ++i) {
        // A list print cancelled while its page is built leaves the page unfinished; it is not
        // printed.
        if (!listPrintStep(TListPrintPhase::Page, i, Count())) break;
        const TTableRow* row = item(i);
        if (!row) continue;
        ++visited;
        if (st.headOpen && row->rowKind != rkHeader) {
            appendUtf8(buffer, "</thead>\r\n");
            st.headOpen = false;
        }
        if (st.bodyOpen && row->rowKind != rkBody) {
            appendUtf8(buffer, "</tbody>\r\n");
            st.bodyOpen = false;
        }
        switch (row->rowKind) {
        case rkBody:
            if (!st.bodyOpen) {
                openTable(st, attributes, buffer);
                appendUtf8(buffer, "<tbody>\r\n");
                st.bodyOpen = true;
            }
            row->writeHtmlTdRow(m_cols.get(), buffer, &linesKeptWhole);
            break;
        case rkHeader:
            if (!st.headOpen) {
                openTable(st, attributes, buffer);
                appendUtf8(buffer, "<thead>\r\n");
                st.headOpen = true;
            }
            row->writeHtmlThRow(m_cols.get(), buffer, &headingsKeptWhole);
            break;
        case rkTextBlock:
            closeAll(st, buffer);
            writeTextBlock(*row, buffer);
            break;
        default:
            break;
        }
    }
    closeAll(st, buffer);
    return visited;
}

QByteArray TTable::htmlTableToString(const QByteArray& attributes) const {
    TGrowingString buffer(0, kCodePageUtf8);
    writeHtmlTable(attributes, buffer);
    return buffer.getText();
}

void TTable::writeHtmlPage(const QByteArray& pageTitle, TGrowingString& buffer, int32_t fontSizePt) const {
    appendUtf8(buffer, "<!DOCTYPE html>\r\n<html><head><meta charset=\"utf-8\">\r\n");
    if (!pageTitle.isEmpty()) {
        appendUtf8(buffer, "<title>");
        appendUtf8(buffer, htmlEscape(pageTitle));
        appendUtf8(buffer, "</title>\r\n");
    }
    appendUtf8(buffer, "<style type=\"text/css\">body {font-family:Arial,Helvetica; font-size:");
    appendUtf8(buffer, QByteArray::number(fontSizePt));
    appendUtf8(buffer,
               "pt;} td,th {vertical-align:top; padding-right:1em;}</style>\r\n</head>\r\n<body>\r\n");
    // The title heads the page as well: a page printed without a page head shows it too.
    if (!pageTitle.isEmpty()) {
        appendUtf8(buffer, "<h1 style=\"font-size:14pt;\">");
        appendUtf8(buffer, htmlEscape(pageTitle));
        appendUtf8(buffer, "</h1>\r\n");
    }
    writeHtmlTable("width=\"100%\"", buffer);
    appendUtf8(buffer, "</body></html>");
}

QByteArray TTable::tableToHtmlPage(const QByteArray& pageTitle) const {
    TGrowingString buffer(100000, kCodePageUtf8);
    writeHtmlPage(pageTitle, buffer, 12);
    return buffer.getText();
}

// ---------------------------------------------------------------------------------------------
// Memory

void TTable::shareEqualTexts() {
    const int32_t columns = maxCellCount();
    for (int32_t c = 0; c < columns; ++c) {
        const QByteArray* last = nullptr;
        for (int32_t r = 0; r < Count(); ++r) {
            TTableCell* cell = getCellAt(c, r);
            if (!cell || cell->kind != ckText) continue;
            if (last && cell->text == *last && !cell->text.isSharedWith(*last))
                cell->text = *last;
            else
                last = &cell->text;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Width on paper

namespace {

constexpr double kCharEm = 0.6, kPaddingEm = 0.8, kBorderPt = 1.0;
// The share of the width the short columns' whole lines plan with: the rest is kept free for
// what the converter draws differently.
constexpr double kKeptWholeShare = 0.98;
// The share of the planned width kept free for rounding: the plan measures the face that is
// drawn, so little is needed.
constexpr double kSpareShare = 0.01;
const QByteArray kZeroWidthSpace("\xE2\x80\x8B");

bool isBlankByte(char ch) {
    return ch == ' ' || ch == '\r' || ch == '\n' || ch == '\t';
}

bool isBreakAfter(char ch) {
    return ch == ';' || ch == ',' || ch == '/' || ch == '\\' || ch == '|' || ch == '_';
}

// A character starts at every byte that is no UTF-8 continuation byte.
bool startsCharacter(char ch) {
    return (static_cast<uint8_t>(ch) & 0xC0) != 0x80;
}

// Calls breakAt(i) for every byte position i before which a long word may wrap.
template <class F> void forEachLongWordBreak(const QByteArray& text, F breakAt) {
    const qsizetype n = text.size();
    qsizetype start = 0;
    while (start < n) {
        while (start < n && isBlankByte(text[start])) ++start;
        qsizetype end = start;
        int32_t chars = 0;
        while (end < n && !isBlankByte(text[end])) chars += startsCharacter(text[end++]) ? 1 : 0;
        if (chars > kLongWordChars) {
            int32_t run = 0; // characters since the last break
            for (qsizetype i = start; i < end; ++i) {
                if (!startsCharacter(text[i])) continue;
                if (run == kLongWordChars) {
                    breakAt(i);
                    run = 0;
                }
                ++run;
                // The break after a separator falls before the next character.
                qsizetype next = i + 1;
                while (next < end && !startsCharacter(text[next])) ++next;
                if (isBreakAfter(text[i]) && next < end) {
                    breakAt(next);
                    run = 0;
                    i = next - 1;
                }
            }
        }
        start = end;
    }
}

} // namespace

QList<QByteArray> longWordPieces(const QByteArray& utf8) {
    QList<QByteArray> pieces;
    qsizetype from = 0;
    forEachLongWordBreak(utf8, [&](qsizetype at) {
        pieces << utf8.mid(from, at - from);
        from = at;
    });
    pieces << (from == 0 ? utf8 : utf8.mid(from));
    return pieces;
}

QByteArray withBreaksInLongWords(const QByteArray& utf8) {
    return longWordPieces(utf8).join(kZeroWidthSpace);
}

QByteArray htmlEscapedWithBreaks(const QByteArray& utf8) {
    QList<QByteArray> pieces = longWordPieces(utf8);
    for (QByteArray& piece : pieces) piece = xmlEscaped(piece);
    return pieces.join("<wbr/>");
}

QByteArray htmlHeadingWithWholeWords(const QByteArray& utf8) {
    QByteArray out;
    const qsizetype n = utf8.size();
    qsizetype i = 0;
    while (i < n) {
        qsizetype end = i;
        if (isBlankByte(utf8[i])) {
            while (end < n && isBlankByte(utf8[end])) ++end;
            out += xmlEscaped(utf8.mid(i, end - i));
        } else {
            int32_t chars = 0;
            while (end < n && !isBlankByte(utf8[end])) chars += startsCharacter(utf8[end++]) ? 1 : 0;
            const QByteArray word = utf8.mid(i, end - i);
            // A browser may break after a hyphen ("E-" / "mail"); a long word keeps its own breaks.
            if (chars <= kLongWordChars && word.contains('-'))
                out += "<span style=\"white-space:nowrap\">" + xmlEscaped(word) + "</span>";
            else
                out += htmlEscapedWithBreaks(word);
        }
        i = end;
    }
    return out;
}

std::vector<TColumnTextExtent> tableColumnTextExtents(const TTable& table) {
    std::vector<TColumnTextExtent> extents;
    std::vector<qsizetype> breaks;
    // The first half of fitting a list's columns (a cancelled print stops here; its table is
    // not printed).
    for (int32_t r = 0; r < table.Count(); ++r) {
        if (!listPrintStep(TListPrintPhase::Fit, r, 2 * int64_t(table.Count()))) break;
        const TTableRow* row = table.item(r);
        if (!row || (row->rowKind != rkBody && row->rowKind != rkHeader)) continue;
        for (int32_t c = 0; c < row->Count(); ++c) {
            if (!table.cols().isColVisible(c)) continue;
            const TTableCell* cell = row->item(c);
            if (!cell) continue;
            const QByteArray text = cell->getText();
            breaks.clear();
            forEachLongWordBreak(text, [&breaks](qsizetype i) { breaks.push_back(i); });
            size_t nextBreak = 0;
            int32_t piece = 0, line = 0, mostPiece = 0, mostLine = 0;
            for (qsizetype i = 0; i < text.size(); ++i) {
                const char ch = text[i];
                if (nextBreak < breaks.size() && breaks[nextBreak] == i) {
                    piece = 0;
                    ++nextBreak;
                }
                if (ch == '\r' || ch == '\n') {
                    piece = line = 0;
                } else if (isBlankByte(ch)) {
                    piece = 0;
                    mostLine = std::max(mostLine, ++line);
                } else if (startsCharacter(ch)) {
                    mostPiece = std::max(mostPiece, ++piece);
                    mostLine = std::max(mostLine, ++line);
                }
            }
            if (size_t(c) >= extents.size()) extents.resize(size_t(c) + 1);
            TColumnTextExtent& e = extents[size_t(c)];
            e.longestWord = std::max(e.longestWord, mostPiece);
            e.longestLine = std::max(e.longestLine, mostLine);
        }
    }
    return extents;
}

double tableFontSizeForWidth(const TTable& table, double widthPt, double basePt) {
    return tableFontSizeForWidth(table, tableColumnTextExtents(table), widthPt, basePt);
}

double tableFontSizeForWidth(const TTable& table, const std::vector<TColumnTextExtent>& extents,
                             double widthPt, double basePt) {
    double ems = 0, borders = kBorderPt;
    for (size_t c = 0; c < extents.size(); ++c) {
        if (!table.cols().isColVisible(int32_t(c))) continue;
        ems += extents[c].longestWord * kCharEm + kPaddingEm;
        borders += kBorderPt;
    }
    if (ems <= 0 || ems * basePt + borders <= widthPt) return basePt;
    return std::max(1.0, (widthPt - borders) / ems);
}

namespace {

// What a column's texts need across at a font size of 1 (in em), as the face draws them
// (headings in its bold): the widest piece of a word of any of its cells, the widest line of
// its body cells, and its heading's widest word and whole line; the character estimate where
// the system has no such face.
struct TColumnEms {
    double widestWord = 0;
    double widestLine = 0;
    double headWord = 0;
    double headLine = 0;
    int32_t mostWords = 0; // words of the body line that has the most
    bool hasBody = false;
};

// What one cell's text needs: its widest word and line (in em) and the words of its fullest line.
struct TTextEms {
    double word = 0;
    double line = 0;
    int32_t words = 0;
};

std::vector<TColumnEms> measuredColumnEms(const TTable& table, const std::vector<TColumnTextExtent>& extents,
                                          const QString& family) {
    std::vector<TColumnEms> ems(extents.size());
    const bool canMeasure = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    const QString name = family.isEmpty() ? QStringLiteral("Arial") : family;
    TTrueTypeCacheItem* plain = canMeasure ? TrueTypeCache::find(name, false, false) : nullptr;
    TTrueTypeCacheItem* bold = canMeasure ? TrueTypeCache::find(name, true, false) : nullptr;
    // Lists repeat their texts (a department, a key system): each is measured once.
    QHash<QByteArray, TTextEms> known;
    for (int32_t r = 0; r < table.Count(); ++r) {
        if (!listPrintStep(TListPrintPhase::Fit, table.Count() + int64_t(r), 2 * int64_t(table.Count()))) break;
        const TTableRow* row = table.item(r);
        if (!row || (row->rowKind != rkBody && row->rowKind != rkHeader)) continue;
        const bool head = row->rowKind == rkHeader;
        TTrueTypeCacheItem* face = head ? bold : plain;
        for (int32_t c = 0; c < row->Count() && size_t(c) < ems.size(); ++c) {
            if (!table.cols().isColVisible(c)) continue;
            const TTableCell* cell = row->item(c);
            if (!cell) continue;
            QByteArray text = cell->getText();
            if (text.trimmed().isEmpty()) continue;
            const QByteArray key = (head ? "b" : "p") + text;
            auto it = known.constFind(key);
            if (it == known.constEnd()) {
                TTextEms m;
                text.replace("\r\n", "\n");
                text.replace('\r', '\n');
                for (const QByteArray& line : text.split('\n')) {
                    const QList<QByteArray> pieces = longWordPieces(line);
                    QString whole = QString::fromUtf8(pieces.join());
                    whole.replace(u'\t', u' ');
                    if (!face) {
                        // Without the face: 0.6 em a character, more than most faces need.
                        m.line = std::max(m.line, whole.size() * kCharEm);
                    } else {
                        m.line = std::max(m.line, face->textWidth(whole, 1.0));
                    }
                    m.words = std::max(m.words, int32_t(whole.split(u' ', Qt::SkipEmptyParts).size()));
                    for (const QByteArray& piece : pieces) {
                        QString p = QString::fromUtf8(piece);
                        p.replace(u'\t', u' ');
                        for (const QString& word : p.split(u' ', Qt::SkipEmptyParts))
                            m.word = std::max(m.word, face ? face->textWidth(word, 1.0) : word.size() * kCharEm);
                    }
                }
                it = known.insert(key, m);
            }
            TColumnEms& e = ems[size_t(c)];
            e.widestWord = std::max(e.widestWord, it->word);
            if (head) {
                e.headWord = std::max(e.headWord, it->word);
                e.headLine = std::max(e.headLine, it->line);
            } else {
                e.widestLine = std::max(e.widestLine, it->line);
                e.mostWords = std::max(e.mostWords, it->words);
                e.hasBody = true;
            }
        }
    }
    return ems;
}

// A body line up to this wide (in em) is a short cell kept on one line: a name, a number, a
// date, a key with its system. So is a line of at most kNameWords words up to kNameLineEm: a
// long name ("Maximiliane Schwarzenberg-Oberhausen") keeps its line while the columns of longer
// texts give room, and only then is the font made smaller. A longer text wraps and asks for at
// least kLongTextEm across (about 25 characters) where it has that much. A short column's
// heading stands on one line when it is no wider than its cells or than kShortHeadingEm ("New
// stock" over numbers).
constexpr double kShortLineEm = 18, kNameLineEm = 30, kLongTextEm = 12, kShortHeadingEm = 8;
constexpr int32_t kNameWords = 4;
// What a column takes across beside its text in either engine, in points: its rules (two where
// the borders are not collapsed) and the rounding of its width and padding to whole pixels.
constexpr double kColumnSlackPt = 3;

// What each visible column asks for: an empty column its heading's widest word; a short one
// its widest line (and its heading whole when that is short too); a long text its widest
// word and what it wants to be readable.
std::vector<TColumnWidthNeed> columnNeeds(const TTable& table, const std::vector<TColumnEms>& ems) {
    std::vector<TColumnWidthNeed> needs(ems.size());
    for (size_t c = 0; c < ems.size(); ++c) {
        if (!table.cols().isColVisible(int32_t(c))) continue;
        const TColumnEms& e = ems[c];
        TColumnWidthNeed& n = needs[c];
        const bool shortHeading = e.headLine <= std::max(e.widestLine, kShortHeadingEm);
        if (!e.hasBody) {
            n.em = e.headWord;
        } else if (e.widestLine <= kShortLineEm || (e.widestLine <= kNameLineEm && e.mostWords <= kNameWords)) {
            n.linesWhole = true;
            n.headingWhole = shortHeading;
            n.em = std::max(e.widestLine, shortHeading ? e.headLine : e.headWord);
        } else {
            n.em = std::max(e.widestWord, std::min(e.widestLine, kLongTextEm));
        }
        n.em += kPaddingEm;
    }
    return needs;
}

double slackOf(const TTable& table, size_t columns) {
    double slack = kBorderPt;
    for (size_t c = 0; c < columns; ++c)
        if (table.cols().isColVisible(int32_t(c))) slack += kColumnSlackPt;
    return slack;
}

double sumOfNeeds(const std::vector<TColumnWidthNeed>& needs) {
    double sum = 0;
    for (const TColumnWidthNeed& n : needs) sum += n.em;
    return sum;
}

} // namespace

TTableWidthPlanner::TTableWidthPlanner(const TTable& table, const QString& family)
    : m_table(table), m_extents(tableColumnTextExtents(table)), m_family(family) {
    m_needs = columnNeeds(table, measuredColumnEms(table, m_extents, family));
    m_slack = slackOf(table, m_needs.size());
}

TTableWidthPlanner::~TTableWidthPlanner() = default;

double TTableWidthPlanner::fontSizeFor(double widthPt, double basePt) const {
    const double ems = sumOfNeeds(m_needs) * (1 + kSpareShare);
    if (ems <= 0 || ems * basePt + m_slack <= widthPt) return basePt;
    return std::max(0.5, (widthPt - m_slack) / ems);
}

TTableWidthMarks TTableWidthPlanner::marksAt(double widthPt, double fontPt) const {
    TTableWidthMarks marks;
    if (fontPt <= 0) return marks;
    if (sumOfNeeds(m_needs) * (1 + kSpareShare) * fontPt + m_slack <= widthPt + 1e-6) {
        for (const TColumnWidthNeed& n : m_needs) {
            marks.linesKeptWhole.push_back(n.linesWhole);
            marks.headingsKeptWhole.push_back(n.headingWhole);
        }
        return marks;
    }
    // Smaller than the smallest size: the columns with the longest lines give way first.
    marks.linesKeptWhole = columnsKeptWhole(m_table, m_extents, widthPt, fontPt, m_family);
    return marks;
}

namespace {

// The widest piece of a word and the widest line of each column in the face printed (for the
// narrowing at the smallest size).
struct TWordLineEms {
    double widestWord = 0;
    double widestLine = 0;
};

std::vector<TWordLineEms> wordLineEms(const TTable& table, const std::vector<TColumnTextExtent>& extents,
                                      const QString& family) {
    std::vector<TWordLineEms> out;
    for (const TColumnEms& e : measuredColumnEms(table, extents, family))
        out.push_back({e.widestWord, std::max(e.widestLine, e.headLine)});
    return out;
}

} // namespace

std::vector<bool> columnsKeptWhole(const TTable& table, const std::vector<TColumnTextExtent>& extents,
                                   double widthPt, double fontPt, const QString& family) {
    std::vector<bool> whole(extents.size(), false);
    if (fontPt <= 0) return whole;
    const std::vector<TWordLineEms> ems = wordLineEms(table, extents, family);
    // Widths in hundredths of an em at the font size, with the cell's padding.
    const auto hundredths = [](double em) { return int32_t(std::ceil((em + kPaddingEm) * 100)); };
    std::vector<int32_t> mins(extents.size(), 0), maxs(extents.size(), 0), visible;
    double borders = kBorderPt;
    for (size_t c = 0; c < extents.size(); ++c) {
        if (!table.cols().isColVisible(int32_t(c))) continue;
        mins[c] = hundredths(ems[c].widestWord);
        maxs[c] = std::max(mins[c], hundredths(ems[c].widestLine));
        visible.push_back(int32_t(c));
        borders += kBorderPt;
    }
    const double roomEm = (widthPt * kKeptWholeShare - borders) / fontPt;
    if (visible.empty() || roomEm <= 0) return whole;
    const auto target = int32_t(std::floor(roomEm * 100));
    const int32_t cap = columnCap(mins, maxs, visible, target);
    int32_t widest = 0;
    for (const int32_t c : visible) widest = std::max(widest, maxs[size_t(c)]);
    if (cap <= 0 || cap >= widest) return whole; // nothing fits, or everything does
    for (const int32_t c : visible) whole[size_t(c)] = maxs[size_t(c)] <= cap;
    return whole;
}

} // namespace clavora
