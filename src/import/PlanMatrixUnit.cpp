/*
 * Builds the plan view of one key system as a grid, with door and cylinder rows against key
 * columns and a mark where a key belongs to a row. buildPlanMatrix drives it: columns are laid
 * out, the rows collected and sorted, the info cells filled, the key columns appended, the marks
 * set and unused key columns dropped. Grid rows below the header run parallel to the matrix's row
 * records, and each key column carries its key id as the value of its topmost cell, so the lookups
 * from cell to record need both kept in step. The settings are also packed into and read from a
 * short letter code, and separate helpers search a finished matrix or work out its sizes.
 */
#include "import/PlanMatrixUnit.h"

#include "database/MandantUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Lookups.h"
#include "domain/UnitCV100Relations.h"
#include "domain/UnitCV100SortKeys.h"
#include "domain/UnitCV100Stock.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/BasicsUnit.h"
#include "foundation/LngUnit.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace clavora {

namespace PlanUnit {
namespace {
TMLStringList* texts() {
    static TMLStringList* table = nullptr;
    return UnitTextTable(table, "PlanUnit",
                         {{1, u"L\u00E4nge"},
                          {2, u"Stk"},
                          {3, u"Pos"},
                          {4, u"keine Zuordnungen zu dieser Schlie\u00DFanlage gefunden"},
                          {5, u"Schlie\u00DFung"},
                          {6, u"ZYA"},
                          {7, u"SLA"},
                          {8, u"Typ"},
                          {9, u"F\u00E4rbung"},
                          {10, u"In dieser Ansicht wurde kein Zentralzylinder gefunden."},
                          {11, u"Der Schl\u00FCssel ist in dieser Ansicht nicht vorhanden."},
                          {12, u"Der Zylinder ist in dieser Ansicht nicht vorhanden."},
                          {13, u"In dieser Ansicht wurde keine Mitschlie\u00DFung gefunden."}});
}
} // namespace
QString GetText(int number) {
    return GetUnitText(texts(), number).Text;
}
} // namespace PlanUnit

namespace {

// The letters of the columns in their table order.
constexpr std::array<char, kPlanColumnCount> kLetters = {'A', 'B', 'M', 'L', 'C', 'D',
                                                          'E', 'F', 'G', 'H', 'I', 'J'};
// The order the code lists them in.
constexpr std::array<char, kPlanColumnCount> kCodeOrder = {'A', 'B', 'C', 'D', 'E', 'F',
                                                            'G', 'H', 'I', 'J', 'L', 'M'};
// Sorts rows without the value last.
const QString kLast = QString(QChar(0xFF));

// A blank and the text without its trailing blanks; empty stays empty.
QString cellText(const QString& text) {
    // Only blanks are cut, and a text of nothing but blanks becomes empty, so that later isEmpty
    // tests see such a cell as unused. "12  " becomes " 12".
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == u' ') --end;
    return end == 0 ? QString() : QLatin1Char(' ') + text.left(end);
}

// An id of 0 means no record and gives an empty text, so callers can pass a missing cylinder or
// door without a test of their own.
QString field(TMiniDB& db, int64_t id, QByteArrayView key) {
    return id > 0 ? db.getItemFieldW(id, key) : QString();
}

QString captionOf(TPlanColumn column) {
    switch (column) {
    case pcPosition: return PlanUnit::GetText(3);
    case pcDoor: return UnitCV100::GetText(3);
    case pcRoomNumber: return UnitCV100::GetText(121);
    case pcRoom: return UnitCV100::GetText(87);
    case pcCylinder: return wordCylinder().Text;
    case pcLocking: return PlanUnit::GetText(5);
    case pcCylinderCount: return PlanUnit::GetText(6);
    case pcType: return PlanUnit::GetText(8);
    case pcColour: return PlanUnit::GetText(9);
    case pcLength: return PlanUnit::GetText(1);
    case pcSingleKey: return wordKey().Text;
    case pcKeyCount: return PlanUnit::GetText(7);
    default: return {};
    }
}

// Numbers the shown columns, sizes the grid and writes the captions and labels.
void setupPlanColumns(TPlanMatrix& m, const TPlanViewSettings& settings) {
    int n = 0;
    // Shown columns are numbered without gaps in table order and hidden ones get -1, which every
    // writer of info cells has to test for.
    for (int c = 0; c < kPlanColumnCount; ++c) m.columnOf[static_cast<size_t>(c)] = settings.shown[static_cast<size_t>(c)] ? n++ : -1;
    m.infoColumns = n;
    // With three shown columns, 0 to 2 are info columns, 3 holds the labels and 4 is the one key
    // column the grid starts with: five columns, four of them fixed.
    m.grid.setColCount(n + 2);
    m.grid.setRowCount(kPlanHeaderRows + 1);
    m.grid.setFixedRows(kPlanHeaderRows);
    m.grid.setFixedCols(n + 1);
    // The info captions stand in row 2, because rows 0 and 1 belong to the count and the name of
    // the keys.
    for (int c = 0; c < kPlanColumnCount; ++c)
        if (const int col = m.columnOf[static_cast<size_t>(c)]; col >= 0)
            m.grid.setCell(col, 2, cellText(captionOf(static_cast<TPlanColumn>(c))));
    m.grid.setCell(n, 0, cellText(PlanUnit::GetText(2)));
    m.grid.setCell(n, 1, cellText(wordKey().Text));
}

// Pairs a row with its sort text, so that the database is read once per row and not in every
// comparison.
struct TSortedRow {
    QString key;
    TPlanRowRec rec;
};

QString posKey(TMiniDB& db, int64_t id) {
    const QString pos = field(db, id, "pos");
    return pos.isEmpty() ? QString() : padDigitRunsForSort(pos);
}

QString nameKey(TMiniDB& db, int cls, int64_t id) {
    return id > 0 ? classSortKey(cls, QString::fromUtf8(db.getCachedName(id))) : QString();
}

// Puts the chosen sort value first and the names behind it to settle ties. A missing leading value
// is replaced by kLast, which moves the row to the end instead of the beginning.
TSortedRow sortedRow(TMiniDB& db, const TPlanViewSettings& s, int64_t cylinder, int64_t door, uint8_t fromDoor) {
    const QString cylPos = posKey(db, cylinder);
    const QString cylName = nameKey(db, rcCylinder, cylinder);
    const QString doorPos = posKey(db, door);
    const QString doorName = nameKey(db, rcDoor, door);
    QString key;
    switch (s.sort) {
    case TPlanSort::Door:
        key = (doorName.isEmpty() ? kLast : doorName) + u' ' + cylName;
        break;
    case TPlanSort::RoomNumber: {
        const QString room = field(db, door, "romn");
        key = (room.isEmpty() ? kLast : padDigitRunsForSort(room)) + u' ' + doorName + cylName;
        break;
    }
    case TPlanSort::Position:
        // The leading position follows the column choice: the door's when the door column is
        // shown, otherwise the cylinder's. The other position comes next, so it breaks ties and
        // also takes the lead when the first is empty; a row has no position only if both are
        // empty.
        if (!s.shown[pcDoor]) {
            const QString pos = cylPos + doorPos;
            key = (pos.isEmpty() ? kLast : pos) + cylName + doorName;
        } else {
            const QString pos = doorPos + cylPos;
            key = (pos.isEmpty() ? kLast : pos) + doorName + cylName;
        }
        break;
    }
    return {key, {cylinder, door, fromDoor}};
}

// The plan rows in their order.
std::vector<TPlanRowRec> buildPlanRowList(TMiniDB& db, const TPlanViewSettings& s, int64_t keySystem,
                                          const TItemList* buildings) {
    std::vector<TSortedRow> list;
    QSet<int64_t> cylindersInRows;
    TItemList doors;
    db.fillActiveItemsOfClass(rcDoor, doors);
    TItemList links;
    // Each door gives at most one row, with its first active cylinder of this key system. A
    // cylinder linked to two doors therefore appears in two rows.
    for (const int64_t door : doors) {
        // The door's first linked building alone decides whether it belongs to the selection.
        if (buildings && buildings->indexOf(db.getFirstLinkedItem(door, rcBuilding)) < 0) continue;
        int64_t cylinder = 0;
        db.getItemLinks(door, rcCylinder, links);
        for (const int64_t c : links)
            if (db.isItemActive(c) && db.getItemKeySystem(c) == keySystem) {
                cylinder = c;
                break;
            }
        // A door without a matching cylinder stays in the plan only if the door itself belongs to
        // the key system.
        if (cylinder == 0 && db.getItemKeySystem(door) != keySystem) continue;
        if (cylinder) cylindersInRows.insert(cylinder);
        list.push_back(sortedRow(db, s, cylinder, door, 1));
    }
    // With a building selection only door rows are listed. Without one, the cylinders no door row
    // has taken up follow; if a door has two cylinders of this system, the second gets its own row
    // here. This pass must come after the doors, since it relies on cylindersInRows being
    // complete.
    if (!buildings) {
        TItemList cylinders;
        db.fillActiveItemsOfClass(rcCylinder, cylinders);
        for (const int64_t c : cylinders) {
            if (db.getItemKeySystem(c) != keySystem || cylindersInRows.contains(c)) continue;
            list.push_back(sortedRow(db, s, c, db.getFirstLinkedItem(c, rcDoor), 0));
        }
    }
    // Rows with equal sort texts stay as collected, door rows ahead of cylinder rows.
    std::stable_sort(list.begin(), list.end(), [](const TSortedRow& a, const TSortedRow& b) {
        return QString::compare(a.key, b.key, Qt::CaseInsensitive) < 0;
    });
    std::vector<TPlanRowRec> rows;
    rows.reserve(list.size());
    for (const TSortedRow& r : list) rows.push_back(r.rec);
    return rows;
}

void fillInfoCells(TPlanMatrix& m, TMiniDB& db, int row, const TPlanRowRec& r, bool doorByName) {
    // Drops the text when the column is hidden. The argument is worked out before that, so the
    // column tests ahead of some calls spare the lookup itself.
    const auto put = [&](TPlanColumn c, const QString& text) {
        if (const int col = m.columnOf[c]; col >= 0) m.grid.setCell(col, row, cellText(text));
    };
    const int64_t cyl = r.Cylinder;
    const int64_t door = r.Door;
    // Uses the same preference as the position sort: the door's position while the door column is
    // shown, else the cylinder's, and the door's again when the row has no cylinder.
    if (m.columnOf[pcPosition] >= 0)
        put(pcPosition, field(db, door && m.columnOf[pcDoor] >= 0 ? door : (cyl ? cyl : door), "pos"));
    if (m.columnOf[pcDoor] >= 0 && door)
        put(pcDoor, QString::fromUtf8(doorByName ? db.getCachedName(door) : db.buildItemText(door, false, 40)));
    put(pcRoomNumber, field(db, door, "romn"));
    if (m.columnOf[pcRoom] >= 0 && door) put(pcRoom, roomText(door));
    // Without a cylinder record the name comes from the door's own "cyl" field; the length below
    // falls back to the door in the same way.
    put(pcCylinder, cyl ? QString::fromUtf8(db.getCachedName(cyl)) : field(db, door, "cyl"));
    put(pcLocking, field(db, cyl, "k603"));
    if (m.columnOf[pcCylinderCount] >= 0 && cyl) put(pcCylinderCount, cylinderTotalText(cyl));
    put(pcType, field(db, cyl, "ctyp"));
    put(pcColour, field(db, cyl, "ofl"));
    put(pcLength, field(db, cyl ? cyl : door, "len"));
    if ((m.columnOf[pcSingleKey] >= 0 || m.columnOf[pcKeyCount] >= 0) && cyl) {
        const TSingleLockKey single = singleLockKeyOf(cyl);
        if (single.count > 0) {
            QString name = QString::fromUtf8(db.getCachedNameIfActive(single.key));
            // With several single keys one name stands for all, followed by ", ...". The count
            // cell then stays empty, because the total of one key would be misleading beside it.
            if (single.count > 1) name += QStringLiteral(", ...");
            put(pcSingleKey, name);
            if (single.count == 1) put(pcKeyCount, field(db, single.key, "total"));
        }
    }
}

struct TKeyEntry {
    QString name;
    int64_t id;
};

// The key columns: the keys of type 2..6, then (with single keys) the others, each sorted by
// name.
std::vector<int64_t> planKeys(TMiniDB& db, int64_t keySystem, bool singleKeys) {
    std::vector<TKeyEntry> first;
    std::vector<TKeyEntry> second;
    TItemList keys;
    db.fillActiveItemsOfClass(rcKey, keys);
    for (const int64_t key : keys) {
        if (db.getItemKeySystem(key) != keySystem) continue;
        QString name = QString::fromUtf8(db.getCachedName(key));
        // The name is turned into its sort text in place and serves only the ordering; the caption
        // is read afresh from the database when the column is made.
        applyClassSortKey(rcKey, name);
        const int32_t type = db.getItemFieldInt(key, "kt");
        // Every type outside 2 to 6, a missing one included, counts as a single key and gets a
        // column only when singleKeys is set.
        if (type >= 2 && type <= 6)
            first.push_back({name, key});
        else if (singleKeys)
            second.push_back({name, key});
    }
    const auto byName = [](const TKeyEntry& a, const TKeyEntry& b) {
        return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0;
    };
    std::stable_sort(first.begin(), first.end(), byName);
    std::stable_sort(second.begin(), second.end(), byName);
    std::vector<int64_t> out;
    out.reserve(first.size() + second.size());
    for (const auto& k : first) out.push_back(k.id);
    for (const auto& k : second) out.push_back(k.id);
    return out;
}

// The comparison is exact, so an empty field, a lower-case letter or a longer text is no mark
// letter and the row keeps its "X".
bool isMarkLetter(const QString& s) {
    return s == u"I" || s == u"M" || s == u"Z";
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Settings and the column code

TPlanViewSettings TPlanViewSettings::defaults() {
    TPlanViewSettings s;
    s.shown[pcPosition] = s.shown[pcCylinder] = s.shown[pcSingleKey] = true;
    return s;
}

// Returns a corrected copy and leaves the user's choice alone. The key count is dropped before the
// check for an empty choice: if only the key count was chosen, nothing is left after the first
// step and the cylinder column is switched on.
TPlanViewSettings TPlanViewSettings::effective() const {
    TPlanViewSettings s = *this;
    if (!s.shown[pcSingleKey]) s.shown[pcKeyCount] = false;
    if (std::none_of(s.shown.begin(), s.shown.end(), [](bool b) { return b; })) s.shown[pcCylinder] = true;
    return s;
}

char planColumnLetter(TPlanColumn column) {
    return column >= 0 && column < kPlanColumnCount ? kLetters[static_cast<size_t>(column)] : '\0';
}

// The letters follow kCodeOrder, not the table order: with A, M and L shown, the table has them as
// A, M, L but the code reads "ALM". 'K' is no column; it stands for sorting by door.
QByteArray planViewCode(const TPlanViewSettings& settings) {
    QByteArray code;
    for (const char letter : kCodeOrder)
        for (int c = 0; c < kPlanColumnCount; ++c)
            if (kLetters[static_cast<size_t>(c)] == letter && settings.shown[static_cast<size_t>(c)]) code.append(letter);
    if (settings.sort == TPlanSort::Door) code.append('K');
    return code;
}

// Everything from the first semicolon on is ignored: "ABK;C" shows A and B, sorts by door and
// leaves C hidden. A code without column letters shows nothing, which effective() later turns into
// the cylinder column.
TPlanViewSettings applyPlanViewCode(const QByteArray& stored) {
    const qsizetype semicolon = stored.indexOf(';');
    const QByteArray code = semicolon < 0 ? stored : stored.left(semicolon);
    TPlanViewSettings s;
    for (int c = 0; c < kPlanColumnCount; ++c) s.shown[static_cast<size_t>(c)] = code.contains(kLetters[static_cast<size_t>(c)]);
    s.sort = code.contains('K') ? TPlanSort::Door : TPlanSort::Position;
    return s;
}

// ---------------------------------------------------------------------------------------------
// The matrix

TPlanMatrix::TPlanMatrix() : grid(2, kPlanHeaderRows + 1, 1, kPlanHeaderRows) {
    columnOf.fill(-1);
}

// The key id is the cell's value, separate from its text, which shows the key's count.
int64_t TPlanMatrix::keyOfColumn(int col) const {
    return isKeyColumn(col) ? grid.value(col, 0) : 0;
}

// The pointer leads into rows and is valid only until that vector changes.
const TPlanRowRec* TPlanMatrix::rowRec(int row) const {
    return isPlanRow(row) ? &rows[static_cast<size_t>(row - kPlanHeaderRows)] : nullptr;
}

int TPlanMatrix::columnOfKey(int64_t key) const {
    // 0 stands for no key and must not match a column that carries none.
    if (key == 0) return -1;
    for (int col = firstKeyColumn(); col < grid.colCount(); ++col)
        if (grid.value(col, 0) == key) return col;
    return -1;
}

// Gives the topmost row when several doors share the cylinder.
int TPlanMatrix::rowOfCylinder(int64_t cylinder) const {
    if (cylinder == 0) return -1;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].Cylinder == cylinder) return static_cast<int>(i) + kPlanHeaderRows;
    return -1;
}

TPlanTargets TPlanMatrix::targetsAt(int col, int row) const {
    TPlanTargets t;
    t.key = keyOfColumn(col);
    if (const TPlanRowRec* r = rowRec(row)) {
        t.door = r->Door;
        t.cylinder = r->Cylinder;
    }
    return t;
}

TPlanMatrix buildPlanMatrix(const TPlanViewSettings& chosen, const TPlanQuery& query, const TPlanTargets& previous,
                            const std::function<void()>& pump) {
    TPlanMatrix m;
    // The layout and the sort both work with the corrected settings, so that a position sort looks
    // at the same door column the grid shows.
    const TPlanViewSettings settings = chosen.effective();
    setupPlanColumns(m, settings);
    // Even an early return hands back a usable grid with captions and one empty key column;
    // noResults stays unset, as nothing was searched.
    if (query.keySystem < 1) return m;
    if (pump) pump();
    TMiniDB& db = mainDB();
    if (!db.isLoaded()) return m;
    (void)db.reloadDB();

    std::unique_ptr<TItemList> buildings;
    bool doorByName = false;
    if (query.building > 0) {
        buildings = childItemsOf(db, query.building, true);
        // When the building list has a single entry the door's plain name is shown, otherwise the
        // longer item text.
        doorByName = buildings && buildings->count() == 1;
    }
    m.rows = buildPlanRowList(db, settings, query.keySystem, buildings.get());
    const int rowCount = static_cast<int>(m.rows.size());
    // One body row remains even without data, so the grid's row count can exceed what m.rows
    // holds.
    m.grid.setRowCount(kPlanHeaderRows + std::max(rowCount, 1));
    for (int i = 0; i < rowCount; ++i) {
        const int row = kPlanHeaderRows + i;
        // The running number, from 1, is stored as the value of column 0 and does not disturb the
        // text shown there.
        m.grid.setValue(0, row, i + 1);
        fillInfoCells(m, db, row, m.rows[static_cast<size_t>(i)], doorByName);
    }

    const std::vector<int64_t> keys = planKeys(db, query.keySystem, query.singleKeys);
    const int first = m.firstKeyColumn();
    m.grid.setColCount(first + std::max(static_cast<int>(keys.size()), 1));
    QHash<int64_t, int> columnOfKey;
    columnOfKey.reserve(static_cast<qsizetype>(keys.size()));
    for (size_t k = 0; k < keys.size(); ++k) {
        const int col = first + static_cast<int>(k);
        const int64_t key = keys[k];
        columnOfKey.insert(key, col);
        m.grid.setValue(col, 0, key);
        m.grid.setCell(col, 0, cellText(field(db, key, "total")));
        m.grid.setCell(col, 1, cellText(QString::fromUtf8(db.getCachedName(key))));
        // Keys of type 5 are marked in every row, linked or not. This has to happen before the
        // marks from the links are set, which may replace an "X" with a letter.
        if (db.getItemField(key, "kt") == "5")
            for (int i = 0; i < rowCount; ++i) m.grid.setCell(col, kPlanHeaderRows + i, QStringLiteral("X"));
    }
    if (rowCount == 0 && keys.empty()) {
        m.noResults = true;
        return m;
    }

    for (int i = 0; i < rowCount; ++i) {
        const TPlanRowRec& r = m.rows[static_cast<size_t>(i)];
        // A door row takes the keys of its door, a cylinder row those of its cylinder; FromDoor
        // decides, since a cylinder row can also name a door.
        const std::unique_ptr<TItemList> rowKeys = r.FromDoor ? keysOfDoor(r.Door, false, false) : keysOfCylinder(r.Cylinder);
        if (!rowKeys) continue;
        QString mark = QStringLiteral("X");
        if (const QString own = field(db, r.Cylinder, "k605"); isMarkLetter(own)) mark = own;
        // On a cylinder marked "M" or "I" only keys whose own "k605" is "I" get the letter, the
        // others a plain "X". A cylinder marked "Z" passes its letter to all its linked keys.
        const bool coLocking = mark == u"M" || mark == u"I";
        for (const int64_t key : *rowKeys) {
            const auto it = columnOfKey.constFind(key);
            // Linked keys without a column, such as single keys that are not shown, are passed
            // over.
            if (it == columnOfKey.constEnd()) continue;
            const bool plain = coLocking && db.getItemField(key, "k605") != "I";
            m.grid.setCell(it.value(), kPlanHeaderRows + i, plain ? QStringLiteral("X") : mark);
        }
    }
    // Runs after all marks are set, because a column without a mark counts as unused. It moves
    // columns, so the local columnOfKey table no longer holds afterwards and the cursor search
    // below asks the matrix instead.
    if (!query.unusedKeys) compactKeyColumns(m);

    // Puts the cursor back on the key and row it had before the rebuild, or on the first key
    // column and first body row if they are gone.
    int col = m.columnOfKey(previous.key);
    if (col < 0) col = first;
    int row = -1;
    for (int i = 0; i < rowCount && row < 0; ++i) {
        const TPlanRowRec& r = m.rows[static_cast<size_t>(i)];
        // A row is recognised by the record it was made from, so a door row is found again even if
        // its cylinder has changed.
        if ((!r.FromDoor && previous.cylinder && r.Cylinder == previous.cylinder) ||
            (r.FromDoor && previous.door && r.Door == previous.door))
            row = kPlanHeaderRows + i;
    }
    if (row < 0) row = kPlanHeaderRows;
    m.grid.setCurrent(col, row);
    return m;
}

// Moves used key columns to the left and cuts off the rest. With key columns 4 to 7 of which 5 and
// 7 are used, 5 goes to 4 and 7 to 5, and six columns remain. The order of the used keys is kept.
void compactKeyColumns(TPlanMatrix& m) {
    TStringGridModel& g = m.grid;
    const int first = m.firstKeyColumn();
    int to = first;
    for (int from = first; from < g.colCount(); ++from) {
        bool used = false;
        // Starts below the count and the name, which would otherwise make nearly every column look
        // used.
        for (int row = 2; row < g.rowCount() && !used; ++row) used = !g.cell(from, row).isEmpty();
        if (!used) continue;
        // Whole cells are exchanged, so the key id in the top cell travels with its column.
        if (to != from)
            for (int row = 0; row < g.rowCount(); ++row) std::swap(g.rowCells(row)[static_cast<size_t>(to)], g.rowCells(row)[static_cast<size_t>(from)]);
        ++to;
    }
    const int keep = to - first;
    // A grid keeps at least one key column; an emptied one carries nothing.
    g.setColCount(std::max(to, first + 1));
    // The column left over still belongs to an unused key; its cells are cleared so that it no
    // longer names one.
    if (keep == 0)
        for (int row = 0; row < g.rowCount(); ++row) g.rowCells(row)[static_cast<size_t>(first)] = TGridCell{};
    if (g.currentCol() >= g.colCount()) g.setCurrent(first, g.currentRow());
    g.changed();
}

// Searches row by row from the top, left to right. Marks are written without the leading blank
// other cells get, so the exact comparison holds.
std::optional<TPlanCell> findCoLocking(const TPlanMatrix& m) {
    for (int row = kPlanHeaderRows; row < m.grid.rowCount(); ++row)
        for (int col = m.firstKeyColumn(); col < m.grid.colCount(); ++col)
            if (m.grid.cell(col, row) == u"I") return TPlanCell{col, row};
    return std::nullopt;
}

// Asks the cylinder records rather than the cells, so a central cylinder is found even if no key
// column carries its mark.
int findCentralCylinderRow(const TPlanMatrix& m) {
    TMiniDB& db = mainDB();
    for (size_t i = 0; i < m.rows.size(); ++i)
        if (m.rows[i].Cylinder && db.getItemField(m.rows[i].Cylinder, "k605") == "Z")
            return static_cast<int>(i) + kPlanHeaderRows;
    return -1;
}

TPlanSizes autoSizePlanGrid(const TPlanMatrix& m, const TPlanSizeRules& rules) {
    const TStringGridModel& g = m.grid;
    TPlanSizes s;
    s.colWidths.assign(static_cast<size_t>(g.colCount()), rules.zoomX(rules.defaultColWidth));
    s.rowHeights.assign(static_cast<size_t>(g.rowCount()), rules.zoomY(rules.defaultRowHeight));
    const int maxInfo = rules.zoomX(300);
    // Info columns are as wide as their widest text from the caption down, capped and then padded.
    // If the zoom leaves numbers as they are, a widest text of 120 gives 138 and one of 450 gives
    // 318. Measuring stops once the cap is reached; the label and key columns keep the default
    // width.
    for (int col = 0; col < m.infoColumns; ++col) {
        int widest = 0;
        for (int row = 2; row < g.rowCount() && widest < maxInfo; ++row) {
            const QString& text = g.rowCells(row)[static_cast<size_t>(col)].text;
            if (!text.isEmpty()) widest = std::max(widest, rules.measure(text));
        }
        s.colWidths[static_cast<size_t>(col)] = std::min(widest, maxInfo) + rules.zoomX(18);
    }
    const int maxUpright = rules.zoomX(200);
    // The text of the two top rows stands upright, so its measured width becomes the row height.
    // That is why the cap uses zoomX like other text widths, while the padding uses zoomY.
    for (int row = 0; row < 2 && row < g.rowCount(); ++row) {
        int widest = 0;
        for (int col = m.labelColumn(); col < g.colCount() && widest < maxUpright; ++col) {
            const QString text = g.cell(col, row).trimmed();
            if (!text.isEmpty()) widest = std::max(widest, rules.measure(text));
        }
        s.rowHeights[static_cast<size_t>(row)] = std::min(widest, maxUpright) + rules.zoomY(18);
    }
    return s;
}

} // namespace clavora
