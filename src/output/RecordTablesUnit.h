#pragma once
// Record tables with chosen fields: the default column sets of the persons, keys, doors and
// cylinders lists, the list of records a table is built from, the building of the table from
// records and columns, and its output through a print order.
//
// A column bound to a field definition keeps the definition's index in the global field list
// (fieldDefinitions()) as its fieldRef; a column without one is named by its field path and
// takes its values from the path as a field expression.
#include "domain/ListFieldsUnit.h"
#include "output/TableUnit.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace clavora {

class TPrintOrder;
class TStringList;

// The column bound to the path's definition (or named by the path), found or added. A column
// without a caption yet is hidden unless shown; a given caption becomes its caption. nullptr
// without a path.
TTableCol* addFieldColumn(TTableCols& columns, const QByteArray& path, const QString& caption, bool shown);
// The column's text for the record.
QString columnValueOfItem(const TTableCol* column, int64_t record);
// The record's remark as typed, one line a line ("\n" between), blank lines at its start and
// end left out.
QString remarkLines(int64_t record);

// The default column sets, made once after the field definitions loaded; nullptr when they
// cannot be loaded (a later call tries again).
const TTableCols* personListColumns();
const TTableCols* keyListColumns();
const TTableCols* doorListColumns();
const TTableCols* cylinderListColumns();
// Drops the four sets (the definitions or the language changed; tests).
void resetListColumnSets();

// The records of one table, in table order.
class TDsInfoList {
public:
    uint8_t cls = 0; // the record class, set by the calling card

    void add(int64_t id) { m_ids.push_back(id); }
    // Every line's object is a record ID; lines whose object is 0 (group lines) are left out.
    bool addItems(const TStringList& lines);
    int32_t count() const { return static_cast<int32_t>(m_ids.size()); }
    int64_t at(int32_t i) const { return m_ids[static_cast<size_t>(i)]; }

    // A caption row (the header) of the visible columns, then one row per record.
    std::unique_ptr<TTable> makeTable(const TTableCols& columns) const;
    bool fillTable(const TTableCols& columns, TTable& table) const;
    bool fillRows(const TTableCols& columns, TTable& table) const;
    // The table through the order's output; false when nothing was put out.
    bool printOrExport(const TTableCols& columns, TPrintOrder& order, bool openAfterwards) const;

private:
    std::vector<int64_t> m_ids;
};

// Where a finished table goes: a spreadsheet file, or a document filled from the order's
// template. The spreadsheet writer and the templated output are installed by the units that own
// them; without one, that output fails.
struct TTableOutputRoutes {
    std::function<bool(const TTable& table, const QString& file)> spreadsheet;
    std::function<bool(TPrintOrder& order)> templated;
    std::function<void(const QString& file)> open;
};
TTableOutputRoutes& tableOutputRoutes();
void resetTableOutputRoutes();

// The table into the order's export file when it names one (nothing opened), else lent to the
// order's values as its list table for the templated output; the order gives it back either way.
bool outputTableByPrintOrder(TTable& table, TPrintOrder& order, bool openAfterwards);
// The same with the table handed over to the order's values: a document filled from it lets it
// go before its PDF is made, so that a long list is not held beside its pages.
bool outputTableByPrintOrder(std::unique_ptr<TTable> table, TPrintOrder& order, bool openAfterwards);

} // namespace clavora
