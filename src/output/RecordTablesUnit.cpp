/*
 * Builds printable tables out of database records and sends them to a spreadsheet file or a
 * document template. The four column sets are made at first use and shared by all callers, so a
 * tick changed for one print is still there for the next until the sets are dropped. A list of
 * record ids becomes a header row and one row per record, with the text of each visible cell
 * fetched through its column. The finished table then goes to one of two installable routes,
 * chosen by whether the order names an export file.
 */
#include "output/RecordTablesUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/BasicsUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/SLUnit.h"
#include "output/ListPrintProgressUnit.h"
#include "output/PrintSettingsUnit.h"

#include <QDebug>

namespace clavora {

TTableCol* addFieldColumn(TTableCols& columns, const QByteArray& path, const QString& caption, bool shown) {
    if (path.isEmpty()) return nullptr;
    TFields& fields = fieldDefinitions();
    // The path is lowered only to look up the definition; a column without one is named by the
    // path exactly as given.
    const TField* def = fields.findByPath(path.toLower());
    TTableCol* col = def ? columns.findOrAddByField(fields.indexOf(def)) : columns.findOrAddByName(path);
    if (!col) {
        qDebug().noquote() << "TTableCols.addField()\rField not added: " + QString::fromUtf8(path);
        return nullptr;
    }
    // An empty caption marks a column as new, so this test must come before the caption is set. On
    // later calls the caption is there and the user's tick is left alone; in the other order a new
    // column given a caption would never get its starting tick.
    if (col->caption.isEmpty()) col->hidden = !shown;
    if (!caption.isEmpty()) col->caption = caption.toUtf8();
    return col;
}

QString columnValueOfItem(const TTableCol* column, int64_t record) {
    if (!column || record <= 0) return {};
    // Only an index above 0 counts as bound to a definition; otherwise the column's name is
    // evaluated as a field expression.
    if (column->fieldRef > 0) {
        const TField* def = fieldDefinitions().item(static_cast<int32_t>(column->fieldRef));
        if (!def) return {};
        // The lists on screen show a remark on one line; a printed list keeps its lines.
        if (def->dbField == "(r)") return remarkLines(record);
        return def->valueOf(record);
    }
    return resolveFieldExpression(QString::fromUtf8(column->name), record, nullptr);
}

QString remarkLines(int64_t record) {
    QString text = mainDB().getItemFieldW(record, "r");
    // The pairs go first: if single CRs were replaced before them, each CR LF would turn into two
    // line ends and add a blank line.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    QStringList lines;
    // Trimming comes before the empty lines are dropped, so that a line of mere blanks counts as
    // empty too. Blank lines between text stay: "\r\nlost\r\n\r\nfound\r\n" becomes
    // "lost\n\nfound".
    for (const QString& line : text.split(u'\n')) lines << trimBlanksW(line);
    while (!lines.isEmpty() && lines.front().isEmpty()) lines.removeFirst();
    while (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    return lines.join(u'\n');
}

// ---------------------------------------------------------------------------------------------
// The default column sets

namespace {

// One row of a default set. The caption is a function and not a text, so that it is fetched anew
// each time columnSet runs; shown is the tick a new column starts with, and right aligns its cells
// to the right. In the keys set, for example, key.instock starts ticked and right-aligned,
// key.level unticked and left as it is.
struct TColumnDef {
    const char* path;
    std::function<QString()> caption;
    bool shown;
    bool right = false;
};

QString unitText(int number) {
    return UnitCV100::GetText(number);
}
std::function<QString()> text(int number) {
    return [number] { return unitText(number); };
}
std::function<QString()> german(const char* source) {
    // The lambda keeps the pointer and not a copy of the text, so the source must outlive it, as a
    // string literal does.
    return [source] { return TranslateText(QString::fromUtf8(source), kLangGerman).Text; };
}
std::function<QString()> word(TLngStrRec (*w)()) {
    return [w] { return w().Text; };
}

// The values index the array of sets; kSetCount gives its size and so has to stay last.
enum TSetIndex { kPersons, kKeys, kDoors, kCylinders, kSetCount };

std::array<std::unique_ptr<TTableCols>, kSetCount>& columnSets() {
    static std::array<std::unique_ptr<TTableCols>, kSetCount> sets;
    return sets;
}

const TTableCols* columnSet(TSetIndex index, const std::vector<TColumnDef>& columns) {
    auto& slot = columnSets()[index];
    if (!slot) {
        // Has to come before the set is made: a filled slot is taken as loaded, and later calls no
        // longer ask for the definitions.
        if (!fieldDefinitions().loadFieldsCsv(false)) return nullptr;
        slot = std::make_unique<TTableCols>();
    }
    // A set made earlier keeps its ticks; its captions follow the language in use.
    for (const TColumnDef& column : columns)
        if (TTableCol* col = addFieldColumn(*slot, column.path, column.caption(), column.shown))
            col->alignRight = column.right;
    return slot.get();
}

} // namespace

const TTableCols* personListColumns() {
    return columnSet(kPersons, {
                                   {"person.name", text(2), true},
                                   {"person.dept", [] { return sharedWords().deptWord.Text; }, true},
                                   {"person.number", text(61), true},
                                   {"person.address", text(139), false},
                                   {"person.phone", text(140), false},
                                   {"person.email", text(142), false},
                                   {"person.remark", text(10), true},
                                   {"person.extid", [] { return QStringLiteral("extID"); }, false},
                                   {"person.ownsitems", word(&wordKeys), true},
                               });
}

const TTableCols* keyListColumns() {
    return columnSet(kKeys, {
                                {"key.name", word(&wordKey), true},
                                {"key.lockid", text(120), true},
                                {"key.area", german("Bereich"), false},
                                {"key.keysystem", text(1), true},
                                {"key.level", text(8), false},
                                {"key.instock", text(101), true, true},
                                {"key.total", german("Gesamtanzahl"), true, true},
                                {"key.remark", text(10), false},
                            });
}

const TTableCols* doorListColumns() {
    return columnSet(kDoors, {
                                 {"door.name", text(3), true},
                                 {"door.house", word(&wordBuilding), true},
                                 {"door.floor", text(88), false},
                                 {"door.roomno", text(121), true},
                                 {"door.room", text(87), false},
                                 {"door.lock", word(&wordCylinder), false},
                                 {"door.lock.lockid", text(120), false},
                                 {"door.lock.keysystem", text(1), false},
                                 {"door.lock.pos", text(35), false},
                                 {"door.lock.length", text(36), false},
                                 {"door.remark", text(10), false},
                             });
}

const TTableCols* cylinderListColumns() {
    return columnSet(kCylinders, {
                                     {"lock.name", word(&wordCylinder), true},
                                     {"lock.keysystem", text(1), true},
                                     {"lock.lockid", text(120), true},
                                     {"lock.type", german("Zylinder-Typ"), false},
                                     {"lock.pos", text(35), false},
                                     {"lock.length", text(36), false},
                                     {"lock.total", text(101), true, true},
                                     {"lock.remark", text(10), false},
                                 });
}

// Every set pointer handed out earlier is invalid after this. The next call of a list function
// builds its set anew, with the default ticks in place of the user's.
void resetListColumnSets() {
    for (auto& set : columnSets()) set.reset();
}

// ---------------------------------------------------------------------------------------------
// The records of a table

bool TDsInfoList::addItems(const TStringList& lines) {
    // The line count is an upper bound, since lines with object 0 add nothing. New ids follow
    // those already in the list, and an id that comes twice gets two rows.
    m_ids.reserve(m_ids.size() + static_cast<size_t>(lines.count()));
    for (int i = 0; i < lines.count(); ++i)
        if (const int64_t id = itemIDFromObject(lines.getObject(i)); id != 0) m_ids.push_back(id);
    return true;
}

std::unique_ptr<TTable> TDsInfoList::makeTable(const TTableCols& columns) const {
    auto table = std::make_unique<TTable>();
    // A failed or cancelled fill drops the half-made table, so the caller gets a complete table or
    // nullptr. Callers of fillTable itself may be left with the rows added so far.
    if (!fillTable(columns, *table)) return nullptr;
    return table;
}

bool TDsInfoList::fillTable(const TTableCols& columns, TTable& table) const {
    TTableRow* header = table.addRow();
    if (!header) return false;
    header->rowKind = rkHeader;
    // This loop and the one in fillRows must skip the same columns; if they differed, cells would
    // slide under the wrong captions.
    for (int32_t c = 0; c < columns.Count(); ++c) {
        const TTableCol* col = columns.item(c);
        if (!col || col->hidden) continue;
        TTableCell* cell = header->addCell();
        cell->text = col->caption;
        cell->alignRight = col->alignRight;
    }
    return fillRows(columns, table);
}

namespace {

// A field of several lines (the keys a person holds, one a line) keeps its lines in the table:
// a line ends with CR LF there, which the table's HTML shows as a line break and the
// spreadsheets as a break within the cell.
QByteArray cellText(const QString& value) {
    if (!value.contains(u'\n')) return value.toUtf8();
    QString text;
    text.reserve(value.size() + 8);
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A CR is added only where it is lacking: "A\nB" becomes "A\r\nB", while "A\r\nB" stays as
        // it is. The test for i == 0 keeps a leading LF from reading before the text.
        if (value[i] == u'\n' && (i == 0 || value[i - 1] != u'\r')) text += u'\r';
        text += value[i];
    }
    return text.toUtf8();
}

} // namespace

bool TDsInfoList::fillRows(const TTableCols& columns, TTable& table) const {
    const auto total = static_cast<int64_t>(m_ids.size());
    for (int64_t i = 0; i < total; ++i) {
        // A list print cancelled while its records are read makes no table.
        if (!listPrintStep(TListPrintPhase::Table, i, total)) return false;
        const int64_t id = m_ids[static_cast<size_t>(i)];
        TTableRow* row = table.addRow();
        if (!row) return false;
        for (int32_t c = 0; c < columns.Count(); ++c) {
            const TTableCol* col = columns.item(c);
            if (!col || col->hidden) continue;
            TTableCell* cell = row->addCell();
            cell->text = cellText(columnValueOfItem(col, id));
            cell->alignRight = col->alignRight;
        }
    }
    // Reports the full count once the last row is done; a cancel at this point still discards the
    // table. For an empty list this is the only step, with 0 of 0.
    return listPrintStep(TListPrintPhase::Table, total, total);
}

bool TDsInfoList::printOrExport(const TTableCols& columns, TPrintOrder& order, bool openAfterwards) const {
    // The table lives here until the output has returned, which is why it can be lent and need not
    // be handed over.
    const std::unique_ptr<TTable> table = makeTable(columns);
    return table && outputTableByPrintOrder(*table, order, openAfterwards);
}

// ---------------------------------------------------------------------------------------------
// Output

TTableOutputRoutes& tableOutputRoutes() {
    static TTableOutputRoutes routes;
    return routes;
}

void resetTableOutputRoutes() {
    // Clears the three functions in place, so a reference obtained from tableOutputRoutes earlier
    // stays valid and sees the empty routes.
    tableOutputRoutes() = {};
}

namespace {

// The table into the spreadsheet file, or lent to the order's values for its document (handed
// over when owned); it is gone from the values afterwards.
bool outputListedTable(TTable* table, bool owned, TPrintOrder& order, bool openAfterwards) {
    // Takes hold of an owned table at once, so that the early return below frees it. For a lent
    // table this stays null and the caller remains the owner.
    std::unique_ptr<TTable> ownedTable(owned ? table : nullptr);
    const TTableOutputRoutes& routes = tableOutputRoutes();
    // The export file alone decides the route, and the table is written without being narrowed to
    // the page.
    if (!order.exportFile.isEmpty()) return routes.spreadsheet && routes.spreadsheet(*table, order.exportFile);
    // The destructor takes the table out of the order on every way out, an exception included;
    // otherwise the order could keep pointing at a table its caller has since destroyed.
    struct TLend {
        TPrintOrder& order;
        ~TLend() { order.setListObject(nullptr, false); }
    } lend{order};
    narrowTableToPage(*table, order);
    // For an owned table, release() passes the ownership on to the order's values, so that
    // ownedTable does not free it a second time.
    order.setListObject(owned ? ownedTable.release() : table, owned);
    const bool ok = routes.templated && routes.templated(order);
    if (ok && openAfterwards) {
        order.outcome = 3; // written and opened
        if (routes.open) routes.open(order.pdfFile);
    }
    return ok;
}

} // namespace

bool outputTableByPrintOrder(TTable& table, TPrintOrder& order, bool openAfterwards) {
    return outputListedTable(&table, false, order, openAfterwards);
}

bool outputTableByPrintOrder(std::unique_ptr<TTable> table, TPrintOrder& order, bool openAfterwards) {
    if (!table) return false;
    // The raw pointer is taken into a unique_ptr again by the first statement of
    // outputListedTable; nothing that can fail may come before that.
    return outputListedTable(table.release(), true, order, openAfterwards);
}

} // namespace clavora
