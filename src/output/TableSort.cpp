// Sort keys and sorting of the in-memory table.
#include "output/TableUnit.h"

#include <algorithm>
#include <vector>

namespace clavora {

QString spellOutUmlauts(const QString& s) {
    QString out;
    out.reserve(s.size() + 8);
    for (QChar c : s) {
        switch (c.unicode()) {
        case 0x00C4:
            out += u"AE";
            break;
        case 0x00D6:
            out += u"OE";
            break;
        case 0x00DC:
            out += u"UE";
            break;
        case 0x00DF:
            out += u"ss";
            break;
        case 0x00E4:
            out += u"ae";
            break;
        case 0x00F6:
            out += u"oe";
            break;
        case 0x00FC:
            out += u"ue";
            break;
        default:
            out += c;
        }
    }
    return out;
}

void TTable::makeSortKeys(int32_t column, bool withId1, bool withId2) {
    for (int32_t r = headerRowCount(); r < Count(); ++r) {
        TTableRow* row = item(r);
        if (!row) continue;
        const TTableCell* cell = row->getCell(column);
        QByteArray key = cell ? cell->getSortText() : QByteArray();
        if (withId1)
            key +=
                QByteArray::number(static_cast<quint64>(row->sortId1), 16).toUpper().rightJustified(16, '0');
        if (withId2)
            key +=
                QByteArray::number(static_cast<quint64>(row->sortId2), 16).toUpper().rightJustified(16, '0');
        row->sortKey = spellOutUmlauts(QString::fromUtf8(key)).toUpper();
    }
}

namespace {

bool keyLess(const TTableRow* a, const TTableRow* b) {
    return a->sortKey < b->sortKey;
}

// The order a pass-until-no-swap bubble sort gives over [first, last): rows with equal keys
// keep their order, so a stable sort yields the very same order in O(n log n).
void sortRange(std::vector<TTableRow*>& rows, size_t first, size_t last) {
    if (last > first + 1) std::stable_sort(rows.begin() + first, rows.begin() + last, keyLess);
}

// The part of rows[first, last) that the bubble sort touches: without the leading header rows
// and the trailing footer rows of that run.
void sortBetweenHeadersAndFooters(std::vector<TTableRow*>& rows, size_t first, size_t last) {
    while (first < last && rows[first]->rowKind == rkHeader) ++first;
    while (last > first && rows[last - 1]->rowKind == rkFooter) --last;
    sortRange(rows, first, last);
}

uint16_t bucketOf(const TTableRow* row) {
    return row->sortKey.isEmpty() ? 0 : row->sortKey.at(0).unicode();
}

} // namespace

void TTable::sortRows() {
    const int32_t head = headerRowCount();
    std::vector<TTableRow*> rows;
    rows.reserve(static_cast<size_t>(std::max(0, Count() - head)));
    for (int32_t i = head; i < Count(); ++i) {
        if (item(i)) rows.push_back(item(i));
    }
    // Rows go into buckets by the first unit of their key, in their incoming order; each
    // bucket of two or more rows is then sorted as a table of its own (its own leading
    // header rows and trailing footer rows stay where they are).
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TTableRow* a, const TTableRow* b) { return bucketOf(a) < bucketOf(b); });
    size_t first = 0;
    while (first < rows.size()) {
        size_t last = first + 1;
        while (last < rows.size() && bucketOf(rows[last]) == bucketOf(rows[first])) ++last;
        if (last - first > 1) sortBetweenHeadersAndFooters(rows, first, last);
        first = last;
    }
    setCount(head); // the rows are put back below, none is freed
    for (TTableRow* row : rows) add(row);
}

void TTable::bubbleSortRows() {
    const int32_t head = headerRowCount();
    const int32_t foot = footerRowCount();
    const int32_t end = Count() - foot;
    if (end - head < 2) return;
    std::vector<TTableRow*> rows;
    rows.reserve(static_cast<size_t>(end - head));
    for (int32_t i = head; i < end; ++i) rows.push_back(item(i));
    sortRange(rows, 0, rows.size());
    for (int32_t i = head; i < end; ++i) setItems(i, rows[static_cast<size_t>(i - head)]);
}

} // namespace clavora
