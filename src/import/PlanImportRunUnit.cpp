/*
 * Turns a recognised table plan into database records in one pass under the tool frame. Rows come
 * first, each giving a door, a cylinder and a single key, whose ids are stored by row number. The
 * matrix columns then use those ids to link marked rows to group keys and groups. Lookups go
 * through in-memory indexes that are updated whenever the run makes a record or changes an indexed
 * position. Links on the row side are gathered and written late, and the counts parked in
 * "imptotal" are applied last. A duplicate position or a cancel ends the run early with a reason.
 */
#include "import/PlanImportRunUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/ToolFrameUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100KeySystems.h"
#include "domain/UnitCV100Lookups.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/StrToolsUnit.h"
#include "import/ImportBookingUnit.h"
#include "import/ImportProgressUnit.h"
#include "shell/UnitCV100WinServices.h"

#include <QHash>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace clavora {

namespace ImportPlanUnit {
namespace {
// The numbers are what callers hand to GetText and GetTextFmt, so an entry must keep its number.
// Not all are messages; some are labels.
TMLStringList* texts() {
    static TMLStringList* table = nullptr;
    return UnitTextTable(
        table, "ImportPlanUnit",
        {
            {1, u"Mehrere bereits vorhandene Zylinder mit gleicher Position %1 gefunden."},
            {2, u"Mehrere bereits vorhandene T\u00FCren mit gleicher Position %1 gefunden."},
            {3, u"schliessplan-erfassen.html"},
            {4, u"Bitte laden Sie eine Tabellendatei."},
            {5, u"Einzelschl\u00FCssel"},
            {6, u"W\u00E4hlen Sie die Optionen und klicken Sie dann auf \"Import ausf\u00FChren\", um "
                u"fortzufahren."},
            {7, u"Der Inhalt der Tabelle wurde nicht richtig erkannt."},
            {8, u"Schlie\u00DFnummer + L\u00E4nge  (empfohlen)"},
            {9, u"Schl\u00FCssel-Anzahl"},
            {10, u"Zylinder-Anzahl"},
            {11, u"Zylinder-Typ"},
            {12, u"Zylinder-L\u00E4nge"},
            {13, u"Oberfl\u00E4che"},
            {14, u"wie die T\u00FCrbezeichnung"},
            {15, u"Schlie\u00DFnummer + T\u00FCrbezeichnung"},
            {16, u"wie Spalte \"Zylinder\""},
            {17, u"Es fehlt eine Spalte, die f\u00FCr die gew\u00FCnschte Benennung der Zylinder "
                 u"erforderlich ist."},
            {18, u"Bemerkung zum Schl\u00FCssel"},
            {19, u"Bemerkung zum Zylinder"},
            {20, u"Bemerkung zur T\u00FCr"},
            {21, u"Schl\u00FCssel-Typ"},
            {22, u"Anzahl Gruppenschl\u00FCssel"},
            {23, u"Wollen Sie wirklich alle Bereichsdefinitionen entfernen?"},
            {24, u"Pr\u00FCfen Sie die Datenbereiche (gr\u00FCn) oder definieren Sie sie manuell (rechte "
                 u"Maustaste)"},
            {25, u"wie Spalte \"Zylinder\" + L\u00E4nge"},
            {26, u"ohne Zylinder"},
            {27, u"Neue T\u00FCr angelegt:"},
            {28, u"Neuer Zylinder angelegt:"},
            {29, u"Position: "},
            {30, u"Der Schlie\u00DFplan wurde unvollst\u00E4ndig importiert: ab Zeile %1 wurden keine Zeilen "
                 u"und keine Schlie\u00DFmatrix \u00FCbernommen."},
            {31, u"Der Import wurde abgebrochen."},
            {32, u"Der Schlie\u00DFplan wird importiert."},
            // The cell (column letters and row number) and the most rows a split may leave.
            {33, u"Die Aufz\u00E4hlung in Zelle %1 w\u00FCrde die Tabelle l\u00E4nger als %2 Zeilen machen. "
                 u"Die Tabelle bleibt unver\u00E4ndert."},
            // The cell (column letters and row number) and the most cells a table may hold.
            {34, u"Das Kippen an Zelle %1 w\u00FCrde eine Tabelle mit mehr als %2 Zellen ergeben. Die "
                 u"Tabelle bleibt unver\u00E4ndert."},
            // The sheet's farthest cell (column letters and row number) and the most cells a table may hold.
            {35, u"Die Tabelle reicht bis Zelle %1 und h\u00E4tte damit mehr als %2 Zellen. Sie wird nicht "
                 u"geladen."},
            // The file.
            {36, u"Die Tabelle der Datei enth\u00E4lt keine Zellen und wird nicht geladen:#13#%1"},
        });
}
} // namespace
QString GetText(int number) {
    return GetUnitText(texts(), number).Text;
}
QString GetTextFmt(int number, const QString& arg) {
    return GetUnitTextFmt(texts(), number, arg);
}
} // namespace ImportPlanUnit

using ImportPlanUnit::GetText;
using ImportPlanUnit::GetTextFmt;

namespace {

// Gives 0 for empty text, for text that is not a whole number and for values beyond 32 bits.
// Callers read 0 as no count or no type.
int32_t intOf(const QString& text) {
    bool ok = false;
    const int32_t n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

} // namespace

// Checked before a run starts. Field positions count from 1, so 0 means the plan has no such
// column. One of the two length columns is enough: lock number plus length needs pcfClosing and
// either pcfLengthA or pcfLengthB. A naming not listed, such as pcnNoCylinders, needs nothing.
bool planNamingHasColumns(const TPlanRecognition& plan, int naming) {
    const auto has = [&plan](int f) { return plan.FieldColumns[static_cast<size_t>(f)] > 0; };
    const bool length = has(pcfLengthA) || has(pcfLengthB);
    switch (naming) {
    case pcnLockNoAndLength:
        return has(pcfClosing) && length;
    case pcnDoorName:
        return has(pcfDoor) || has(pcfRoom) || has(pcfRoomNo);
    case pcnLockNoAndDoor:
        return has(pcfClosing) && has(pcfDoor);
    case pcnCylinderColumn:
        return has(pcfCylinder);
    case pcnCylinderColumnAndLength:
        return has(pcfCylinder) && length;
    default:
        return true;
    }
}

// With both columns present, "30" and "35" give "30 / 35", and "30" with an empty second cell
// gives "30 / -". Two empty cells become "- / -", which is turned back into an empty length, as is
// "0 / 0".
QString planCylinderLength(const QString& lengthA, const QString& lengthB, bool hasA, bool hasB) {
    QString a = lengthA, b = lengthB;
    if (a.isEmpty() && hasB) a = QStringLiteral("-");
    if (b.isEmpty() && hasA) b = QStringLiteral("-");
    if (a.isEmpty() && !b.isEmpty()) a = std::exchange(b, QString());
    if (b.isEmpty()) return a;
    const QString joined = a.isEmpty() ? b : a + QStringLiteral(" / ") + b;
    return joined == QStringLiteral("- / -") || joined == QStringLiteral("0 / 0") ? QString() : joined;
}

// Splits at the first blank: "12  30" gives number 12, and the text after it is trimmed and
// reduced to form the rest. A first word that is not a number gives -1, and text without a blank
// leaves the rest empty.
TLockNumberParts splitLockNumber(const QString& text) {
    const qsizetype blank = text.indexOf(u' ');
    const QString head = blank < 0 ? text : text.left(blank);
    TLockNumberParts parts;
    bool ok = false;
    const int32_t n = head.toInt(&ok);
    parts.number = ok ? n : -1;
    if (blank >= 0) parts.rest = reduceToAlnumAndDots(text.mid(blank + 1).trimmed());
    return parts;
}

// Only the first word counts, and it must match in upper case: "GS 4" gives 2, while "GS4" or "gs"
// gives 0. 0 means not recognised and lets the caller try another source.
int32_t planKeyTypeFromText(const QString& text) {
    const QString head = text.section(u' ', 0, 0);
    if (head == QStringLiteral("E") || head == QStringLiteral("ES")) return 1;
    if (head == QStringLiteral("GS")) return 2;
    if (head == QStringLiteral("GHS")) return 5;
    if (head == QStringLiteral("I") || head == QStringLiteral("Z")) return 8;
    if (head == QStringLiteral("M")) return 9;
    return 0;
}

namespace {

// Records by a text, each list in ID order (the order the database enumerates them in).
class TIdIndex {
public:
    // Inserts at the sorted place, so first gives the lowest id even when records are added out of
    // order. The same id added twice under one text would be listed twice, so callers add a record
    // once per text.
    void add(const QString& key, int64_t id) {
        std::vector<int64_t>& ids = m_map[key];
        ids.insert(std::lower_bound(ids.begin(), ids.end(), id), id);
    }
    void remove(const QString& key, int64_t id) {
        const auto it = m_map.find(key);
        if (it == m_map.end()) return;
        it->erase(std::remove(it->begin(), it->end(), id), it->end());
    }
    // The result refers into the map, or to a shared empty list for an unknown text. Do not add or
    // remove entries while holding it.
    const std::vector<int64_t>& at(const QString& key) const {
        static const std::vector<int64_t> none;
        const auto it = m_map.constFind(key);
        return it == m_map.constEnd() ? none : *it;
    }
    int64_t first(const QString& key) const {
        const std::vector<int64_t>& ids = at(key);
        return ids.empty() ? 0 : ids.front();
    }

private:
    QHash<QString, std::vector<int64_t>> m_map;
};

// Result of a search or of one row's import. Cylinders use it as well, so the member door then
// holds a cylinder's id. With duplicate set, the id is 0 and the reason is already in
// m_result.reason.
struct TDoorHit {
    int64_t door = 0;
    bool duplicate = false;
};

// One run over one plan.
class TPlanRun {
public:
    TPlanRun(const TPlanGrid& grid, const TPlanRecognition& plan, const TPlanImportOptions& options)
        : m_grid(grid), m_plan(plan), m_opt(options), m_db(mainDB()) {
        // The options are copied because this default is written into them. Grid and plan are held
        // by reference and must outlive the run.
        if (m_opt.keySystem == 0) m_opt.keySystem = 1;
    }

    void work(TToolContext& context);
    TPlanImportResult& result() { return m_result; }
    const QStringList& notices() const { return m_notices; }

private:
    bool has(int field) const { return m_plan.FieldColumns[static_cast<size_t>(field)] > 0; }
    bool hasRow(int field) const { return m_plan.FieldRows[static_cast<size_t>(field)] > 0; }
    // A field without a column reads as an empty cell. Where absent and empty must differ, for
    // example to decide whether to overwrite a value, the callers ask has as well.
    QString cell(int field, int32_t row) const {
        return has(field) ? cleanPlanCell(m_grid.cell(m_plan.FieldColumns[static_cast<size_t>(field)], row))
                          : QString();
    }
    QString rowCell(int field, int32_t col) const {
        return hasRow(field) ? cleanPlanCell(m_grid.cell(col, m_plan.FieldRows[static_cast<size_t>(field)]))
                             : QString();
    }
    // The class the recognition gave the cell (what the window showed), not the text classed
    // again; a cell beyond the plan's marks holds none.
    uint8_t markAt(int32_t col, int32_t row) const {
        if (col < 0 || static_cast<size_t>(col) >= m_plan.Marks.size() || row < 0) return kMarkEmpty;
        const QByteArray& column = m_plan.Marks[static_cast<size_t>(col)];
        return row < column.size() ? static_cast<uint8_t>(column[row]) : kMarkEmpty;
    }

    QString f(int64_t id, const char* key) { return m_db.getItemFieldW(id, key); }
    void set(int64_t id, const char* key, const QString& value) { (void)m_db.setItemFieldW(id, key, value); }
    // Called for the doors, cylinders and keys a row or column takes. For groups it is called when
    // an existing one is found, since their indexes hold deleted records too.
    void revive(int64_t id) { (void)m_db.deleteItemField(id, "v"); }
    QString displayName(int64_t id) { return QString::fromUtf8(m_db.getCachedName(id)); }
    void link(int64_t a, int64_t b, int kindOfA, int kindOfB) {
        if (a != 0 && b != 0) m_db.linkItems(a, b, kindOfA, kindOfB);
    }
    bool notForKeys(int64_t cylinder) {
        return cylinder != 0 && semicolonListContains("4", m_db.getItemField(cylinder, "dnl"));
    }
    // Doors and buildings get no key system of their own. Doors are accordingly searched across
    // all key systems, while the other classes are searched within m_opt.keySystem. Returns 0 when
    // the record could not be made, and callers must test for it.
    int64_t makeItem(int cls, const QString& name) {
        const int64_t id = m_db.newNamedItem(cls, name.toUtf8(), QByteArray());
        if (id != 0 && cls != rcDoor && cls != rcBuilding) m_db.setItemKeySystem(id, m_opt.keySystem);
        return id;
    }
    // imptotal := count, plus the parked count when counts are added over the rows.
    void parkCount(int64_t id, int32_t count, bool addUp) {
        // A count of 0 or less leaves the field as it is. With addUp, rows counting 3 and 2 for
        // one record park 5; without it the later row replaces the earlier and 2 remains.
        if (count <= 0) return;
        if (addUp) count += intOf(f(id, "imptotal"));
        set(id, "imptotal", QString::number(count));
    }

    QString doorNameOfRow(int32_t row) const;
    int64_t buildingOfRow(int32_t row);
    QString cylinderLengthOfRow(int32_t row) const;
    TDoorHit findPlanDoor(const QString& name, const QString& position, int64_t building);
    TDoorHit importDoorOfRow(int32_t row);
    TDoorHit importCylinderOfRow(int32_t row);
    int64_t importSingleKeyOfRow(int32_t row);
    int64_t findPlanKeyByName(const QString& name);
    int64_t importGroupKeyOfColumn(int32_t col);
    int64_t findOrCreatePlanGroup(const QString& name);
    bool importCoLockingColumn(int32_t col);
    void linkMarksOfColumn(int32_t col, int32_t firstRow, int64_t key, int64_t group);
    // The marks' links from a row's door or cylinder to the columns' keys and groups, gathered
    // over all columns and written once per record and list: a cylinder marked in a hundred
    // columns is not written a hundred times. Each list keeps the order the marks asked in.
    void deferLink(int64_t item, int64_t other, int kind);
    void writeDeferredLinks();
    // The new text is complete before it is assigned, so callers may pass m_result.reason itself.
    // Column 0 of the grid supplies the label of the row for the message.
    void stopWith(int32_t row, const QString& reason) {
        m_result.status = TPlanImportStatus::Incomplete;
        // Why first (the duplicate's error names the position and both records), then from
        // which row nothing was taken.
        m_result.reason = reason + u'\r' + u'\r' + GetTextFmt(30, m_grid.cell(0, row));
    }

    const TPlanGrid& m_grid;
    const TPlanRecognition& m_plan;
    TPlanImportOptions m_opt;
    TMiniDB& m_db;
    TPlanImportResult m_result;
    // The last building named in the plan, carried down to rows whose building cell is empty.
    int64_t m_lastBuilding = 0;
    // Doors this run has already taken. importDoorOfRow uses it to tell a second row with the same
    // door name from a door known only from the database.
    std::unordered_set<int64_t> m_touchedDoors;
    bool m_doubleDoorShown = false;
    // The notes for the user (a double door, new doors and cylinders) in the order met; shown
    // once the pass has given the database back, so that no other workstation waits on them.
    QStringList m_notices;
    // Indexed by grid row, with 0 where the row gave no record. Filled by the row loop in work and
    // read by the column methods, so the rows must be finished first.
    std::vector<int64_t> m_rowDoor, m_rowCylinder, m_rowKey;
    struct TDeferredLinks {
        int64_t item;
        std::vector<std::pair<int64_t, int>> others; // (record, kind) in the order asked
    };
    std::vector<TDeferredLinks> m_deferred;
    // Holds positions in m_deferred, so both containers must be filled and cleared together.
    std::unordered_map<int64_t, size_t> m_deferredAt; // item -> its place in m_deferred
    // The row's cylinder as keys lock it: 0 for one that takes no keys ("4" in "dnl").
    std::vector<int64_t> m_rowLockingCylinder;
    // The lookups of one run, kept up to date with what the run makes and changes: doors (all
    // key systems) by upper-case name and by position; the key system's cylinders by upper-case
    // name, lock number and position, its keys by upper-case name, its groups (deleted ones
    // too) by plan name and by upper-case display name.
    void buildIndexes();
    void setDoorPosition(int64_t door, const QString& position);
    TIdIndex m_doorsByName, m_doorsByPos, m_cylsByName, m_cylsByNumber, m_cylsByPos, m_keysByName,
        m_groupsByPlanName, m_groupsByName;
};

// Runs once per pass, before the first row. Whatever makes a record or changes an indexed position
// afterwards has to update the indexes too, or later rows would miss it and make the record again.
void TPlanRun::buildIndexes() {
    TItemList doors;
    m_db.fillActiveItemsOfClass(rcDoor, doors);
    for (const int64_t d : doors) {
        m_doorsByName.add(f(d, "n").toUpper(), d);
        if (const QString pos = f(d, "pos"); !pos.isEmpty()) m_doorsByPos.add(pos, d);
    }
    for (const int64_t c : activeItemsOfClassInKeySystem(rcCylinder, m_opt.keySystem)) {
        const QString name = f(c, "n");
        m_cylsByName.add(name.toUpper(), c);
        // Names that do not start with a number all land under -1. That entry is never looked up,
        // because the search asks only for numbers from 1 on.
        m_cylsByNumber.add(QString::number(splitLockNumber(name.trimmed()).number), c);
        if (const QString pos = f(c, "pos"); !pos.isEmpty()) m_cylsByPos.add(pos, c);
    }
    for (const int64_t k : activeItemsOfClassInKeySystem(rcKey, m_opt.keySystem))
        m_keysByName.add(f(k, "n").toUpper(), k);
    // Deleted groups are included on purpose, so that a plan naming one gets it back and no second
    // group of that name appears.
    for (const int64_t g : itemsOfClassInKeySystem(rcGroup, m_opt.keySystem)) {
        m_groupsByPlanName.add(f(g, "k702"), g);
        m_groupsByName.add(displayName(g).toUpper(), g);
    }
}

// Keeps m_doorsByPos in step with the field. The old position is read before the write, as the
// entry must be removed under it. An empty position is stored too, and the door then leaves the
// index.
void TPlanRun::setDoorPosition(int64_t door, const QString& position) {
    const QString old = f(door, "pos");
    if (old == position) return;
    if (!old.isEmpty()) m_doorsByPos.remove(old, door);
    set(door, "pos", position);
    if (!position.isEmpty()) m_doorsByPos.add(position, door);
}

QString TPlanRun::doorNameOfRow(int32_t row) const {
    const QString door = cell(pcfDoor, row);
    if (!door.isEmpty()) return door;
    // Room number and room stand in for a missing door name: "1.02" and "Lager" give "1.02 Lager".
    // Trimming removes the blank when one of them is empty, so a row with neither has an empty
    // name.
    return (cell(pcfRoomNo, row) + u' ' + cell(pcfRoom, row)).trimmed();
}

int64_t TPlanRun::buildingOfRow(int32_t row) {
    if (!has(pcfBuilding)) return m_opt.defaultBuilding;
    const QString name = cell(pcfBuilding, row);
    // A dash means expressly no building. It also ends the carry-down, so a following empty cell
    // falls back to the default building.
    if (name == QStringLiteral("-")) {
        m_lastBuilding = 0;
        return 0;
    }
    if (name.isEmpty()) return m_lastBuilding != 0 ? m_lastBuilding : m_opt.defaultBuilding;
    int64_t building = findBuildingByName(name);
    // An unknown name makes the building at once, and later rows find it by the same lookup. If it
    // cannot be made, the building carried down stays the earlier one.
    if (building == 0) {
        building = makeItem(rcBuilding, name);
        if (building != 0) ++m_result.buildingsMade;
    }
    if (building != 0) m_lastBuilding = building;
    return building;
}

QString TPlanRun::cylinderLengthOfRow(int32_t row) const {
    return planCylinderLength(cell(pcfLengthA, row), cell(pcfLengthB, row), has(pcfLengthA), has(pcfLengthB));
}

// Searches by position if one is given, otherwise by name; with both empty it finds nothing. A
// door without a building serves as second choice when a building is wanted, and importDoorOfRow
// then links it to that building.
TDoorHit TPlanRun::findPlanDoor(const QString& name, const QString& position, int64_t building) {
    int64_t chosen = 0, fallback = 0;
    if (!position.isEmpty()) {
        for (const int64_t d : m_doorsByPos.at(position)) {
            if (chosen != 0) {
                m_result.reason =
                    GetTextFmt(2, position) + u'\r' + displayName(chosen) + u'\r' + displayName(d);
                return {0, true};
            }
            const int64_t b = buildingOfItem(d);
            if (b == 0 && building != 0) fallback = d;
            if (b == building) chosen = d;
        }
    } else if (!name.isEmpty()) {
        for (const int64_t d : m_doorsByName.at(name.toUpper())) {
            const int64_t b = buildingOfItem(d);
            if (b == 0 && building != 0) fallback = d;
            if (b == building) {
                chosen = d;
                break;
            }
        }
    }
    return {chosen != 0 ? chosen : fallback, false};
}

TDoorHit TPlanRun::importDoorOfRow(int32_t row) {
    const QString name = doorNameOfRow(row);
    // Without a name there is no door, even if the row has a position.
    if (name.isEmpty()) return {};
    const bool counted = intOf(cell(pcfCylinderCount, row)) > 0;
    const int64_t building = buildingOfRow(row);
    // A heading row that names the building itself.
    if (!counted && building != 0 && displayName(building).toUpper() == name.toUpper()) return {};
    const QString position = cell(pcfPosition, row);
    // One key only is passed on, the other left empty, as findPlanDoor would otherwise always
    // prefer the position. With seekByPos an empty position finds no door, so the row gets a new
    // one.
    TDoorHit hit = m_opt.seekByPos ? findPlanDoor(QString(), position, building)
                                   : findPlanDoor(name, QString(), building);
    if (hit.duplicate) return hit;
    int64_t door = hit.door;
    // Two rows called "Lager" with positions 1 and 2: the first takes or makes the door and sets
    // its position to 1; the second finds the same door, already touched and with another
    // position, and so makes its own. The note about it appears once per run.
    if (door != 0 && !m_opt.seekByPos && m_opt.wantDoubleDoors && m_touchedDoors.count(door) != 0 &&
        f(door, "pos") != position) {
        door = 0;
        if (!m_doubleDoorShown) {
            m_doubleDoorShown = true;
            m_notices << GetLngTextFmt(26, name);
        }
    }
    if (door == 0) {
        door = makeItem(rcDoor, name);
        if (door == 0) return {};
        m_doorsByName.add(name.toUpper(), door);
        ++m_result.doorsMade;
        if (m_opt.informAboutNew) m_notices << GetText(27) + u'\r' + name + u'\r' + GetText(29) + position;
    }
    m_touchedDoors.insert(door);
    revive(door);
    // The fields follow different rules. Position and floor take the cell whenever the column
    // exists, even an empty one; room and room number are filled only while the door has none.
    if (has(pcfPosition)) setDoorPosition(door, position);
    if (has(pcfRoom) && f(door, "rom").isEmpty()) set(door, "rom", cell(pcfRoom, row));
    if (has(pcfRoomNo) && f(door, "romn").isEmpty()) set(door, "romn", cell(pcfRoomNo, row));
    if (has(pcfFloor)) set(door, "flr", cell(pcfFloor, row));
    if (has(pcfDoorRemark)) (void)addRemarkLine(door, cell(pcfDoorRemark, row));
    // Without cylinders there is no other record to hold the length, so it goes to the door.
    if (m_opt.cylNaming == pcnNoCylinders)
        if (const QString length = cylinderLengthOfRow(row); !length.isEmpty()) set(door, "len", length);
    // A door that already has a building keeps it.
    if (building != 0 && buildingOfItem(door) == 0) link(door, building, rcDoor, rcBuilding);
    return {door, false};
}

TDoorHit TPlanRun::importCylinderOfRow(int32_t row) {
    const int naming = m_opt.cylNaming;
    if (naming == pcnNoCylinders) return {};
    const QString length = cylinderLengthOfRow(row);
    const QString lockNo = cell(pcfClosing, row);
    const QString doorName = doorNameOfRow(row);
    // The naming chooses the cell the name starts with: the lock number, the door name or the
    // cylinder column.
    QString base = naming == pcnLockNoAndLength || naming == pcnLockNoAndDoor ? lockNo
                   : naming == pcnDoorName                                    ? doorName
                                                                              : cell(pcfCylinder, row);
    const bool missing = base.isEmpty();
    // The substitute text serves only the combined namings below. With a plain door name or
    // cylinder column, a missing base leaves the name empty and the row without a cylinder.
    if (missing) base = UnitCV100::GetText(58);
    QString name;
    // Lock number "12" and length "30 / 35" give "12  30 / 35". The blanks between them are what
    // lets splitLockNumber take the number off again.
    if (naming == pcnLockNoAndLength || naming == pcnCylinderColumnAndLength)
        name = (base + QStringLiteral("  ") + length).trimmed();
    else if (naming == pcnLockNoAndDoor)
        name = (base + QStringLiteral("  ") + doorName).trimmed();
    else if (!missing)
        name = base;
    if (name.isEmpty()) return {};
    int32_t count = 0;
    if (has(pcfCylinderCount)) {
        count = intOf(cell(pcfCylinderCount, row));
        // A row with neither a base name nor a count is taken as having no cylinder. Without a
        // count column this test does not apply, and count stays 0, which parkCount ignores.
        if (missing && count == 0) return {};
        count = std::max(count, 0);
    }
    const QString position = cell(pcfPosition, row);
    const QString type = cell(pcfCylinderType, row);

    int64_t cylinder = 0;
    if (m_opt.seekByPos) {
        // An empty position names no cylinder (it would match every cylinder without one).
        if (!position.isEmpty())
            for (const int64_t c : m_cylsByPos.at(position)) {
                // Positions must be unique within the key system here. A second hit stops the
                // whole run, with both records named in the reason.
                if (cylinder != 0) {
                    m_result.reason =
                        GetTextFmt(1, position) + u'\r' + displayName(cylinder) + u'\r' + displayName(c);
                    return {0, true};
                }
                cylinder = c;
            }
    } else {
        const QString reducedLength = reduceToAlnumAndDots(length), upperType = type.toUpper();
        // The strict match comes first: the same name without regard to case, the same reduced
        // length and the same type.
        for (const int64_t c : m_cylsByName.at(name.toUpper()))
            if (reduceToAlnumAndDots(f(c, "len")) == reducedLength && f(c, "ctyp").toUpper() == upperType) {
                cylinder = c;
                break;
            }
        if (cylinder == 0) {
            const TLockNumberParts wanted = splitLockNumber(name.trimmed());
            // The looser match by lock number ignores the type. For "12  30 / 35" it takes a
            // cylinder whose name starts with 12 and whose remaining name or "len" reduces to the
            // same text. Numbers below 1 are not tried, as they would join unrelated names.
            if (wanted.number >= 1)
                for (const int64_t c : m_cylsByNumber.at(QString::number(wanted.number))) {
                    const TLockNumberParts got = splitLockNumber(f(c, "n").trimmed());
                    if (got.number == wanted.number &&
                        (got.rest == wanted.rest || reduceToAlnumAndDots(f(c, "len")) == wanted.rest)) {
                        cylinder = c;
                        break;
                    }
                }
        }
    }
    // The option prevents only new records: a cylinder that was found is still updated and linked
    // when its count is 0.
    if (cylinder == 0 && has(pcfCylinderCount) && count == 0 && m_opt.ignoreZeroCount) return {};
    if (cylinder == 0) {
        cylinder = makeItem(rcCylinder, name);
        if (cylinder == 0) return {};
        // Both name indexes get the new cylinder so that later rows find it. The position index
        // follows below, once the position is stored.
        m_cylsByName.add(name.toUpper(), cylinder);
        m_cylsByNumber.add(QString::number(splitLockNumber(name.trimmed()).number), cylinder);
        ++m_result.cylindersMade;
        if (m_opt.informAboutNew) m_notices << GetText(28) + u'\r' + name + u'\r' + GetText(29) + position;
    }
    revive(cylinder);
    // An existing position is never overwritten, so m_cylsByPos needs no removal here, unlike for
    // doors.
    if (f(cylinder, "pos").isEmpty() && !position.isEmpty()) {
        set(cylinder, "pos", position);
        m_cylsByPos.add(position, cylinder);
    }
    // Type, surface, lock number and length are written only from filled cells, so gaps in the
    // plan do not erase stored values.
    if (!type.isEmpty()) set(cylinder, "ctyp", type);
    if (const QString s = cell(pcfSurface, row); !s.isEmpty()) set(cylinder, "ofl", s);
    if (!lockNo.isEmpty()) set(cylinder, "k603", lockNo);
    if (has(pcfCylinderRemark)) (void)addRemarkLine(cylinder, cell(pcfCylinderRemark, row));
    if (!length.isEmpty()) set(cylinder, "len", length);
    parkCount(cylinder, count, m_opt.addKeyCounts);
    return {cylinder, false};
}

int64_t TPlanRun::findPlanKeyByName(const QString& name) {
    return m_keysByName.first(name.toUpper());
}

int64_t TPlanRun::importSingleKeyOfRow(int32_t row) {
    const QString name = cell(pcfSingleKey, row);
    if (name.isEmpty()) return 0;
    const int32_t count = intOf(cell(pcfKeyCount, row));
    int64_t key = findPlanKeyByName(name);
    // As with cylinders, a count of 0 in an existing count column can keep a new key from being
    // made, but not an existing one from being used.
    if (key == 0 && has(pcfKeyCount) && count == 0 && m_opt.ignoreZeroCount) return 0;
    if (key == 0) {
        key = makeItem(rcKey, name);
        if (key == 0) return 0;
        m_keysByName.add(name.toUpper(), key);
        ++m_result.keysMade;
        set(key, "kt", QStringLiteral("1"));
    }
    // An existing key keeps its "kt"; type 1 is given to new ones only. The position, however,
    // follows the column even when the cell is empty.
    revive(key);
    if (has(pcfPosition)) set(key, "pos", cell(pcfPosition, row));
    if (const QString lockNo = cell(pcfClosing, row); !lockNo.isEmpty()) set(key, "k603", lockNo);
    if (has(pcfKeyRemark)) (void)addRemarkLine(key, cell(pcfKeyRemark, row));
    parkCount(key, count, m_opt.addKeyCounts);
    return key;
}

int64_t TPlanRun::importGroupKeyOfColumn(int32_t col) {
    if (!hasRow(pkfGroupKey)) return 0;
    QString name = rowCell(pkfGroupKey, col);
    if (name.isEmpty()) return 0;
    // The group goes in front of the key name only if the two come from different rows: group
    // "Haus A" and key "GS 1" give "Haus A - GS 1". Otherwise the same text would appear twice.
    if (hasRow(pkfGroup) && m_plan.FieldRows[pkfGroup] != m_plan.FieldRows[pkfGroupKey])
        if (const QString group = rowCell(pkfGroup, col); !group.isEmpty())
            name = group + QStringLiteral(" - ") + name;
    const int32_t count = hasRow(pkfGroupKeyCount) ? std::max(intOf(rowCell(pkfGroupKeyCount, col)), 0) : 0;
    int64_t key = findPlanKeyByName(name);
    if (key == 0 && hasRow(pkfGroupKeyCount) && count == 0 && m_opt.ignoreZeroCount) return 0;
    // A lone dot without a count is taken as a filler and makes no key, whatever the options say.
    // A key already stored under that name is still used.
    if (key == 0 && name == QStringLiteral(".") && count == 0) return 0;
    if (key == 0) {
        key = makeItem(rcKey, name);
        if (key == 0) return 0;
        m_keysByName.add(name.toUpper(), key);
        ++m_result.keysMade;
    }
    revive(key);
    // The count replaces the parked one even when row counts are added up.
    parkCount(key, count, false);
    // The type is sought in the type row first, then in the first word of the name, and is 2 if
    // neither tells. It is stored only if the key has none, so a type already set survives.
    int32_t type = hasRow(pkfKeyType) ? planKeyTypeFromText(rowCell(pkfKeyType, col)) : 0;
    if (type < 1) type = planKeyTypeFromText(name.toUpper());
    if (type < 1) type = 2;
    if (f(key, "kt").isEmpty()) set(key, "kt", QString::number(type));
    return key;
}

int64_t TPlanRun::findOrCreatePlanGroup(const QString& name) {
    const int64_t byPlanName = m_groupsByPlanName.first(name), byName = m_groupsByName.first(name.toUpper());
    if (byPlanName != 0 || byName != 0) {
        // When plan name and display name lead to two different groups, the lower id wins, which
        // keeps the choice stable between runs.
        const int64_t g = byPlanName == 0 ? byName : byName == 0 ? byPlanName : std::min(byPlanName, byName);
        revive(g);
        return g;
    }
    const int64_t group = makeItem(rcGroup, name);
    if (group != 0) {
        ++m_result.groupsMade;
        set(group, "k702", name);
        m_groupsByPlanName.add(name, group);
        m_groupsByName.add(name.toUpper(), group);
    }
    return group;
}

// Handles a column made up solely of I, M and Z marks with at least one M or Z. True means the
// column is settled and work skips the group key handling; false hands it on as an ordinary
// column.
bool TPlanRun::importCoLockingColumn(int32_t col) {
    if (!hasRow(pkfGroupKey)) return false;
    std::vector<int32_t> iRows, mzRows;
    for (int32_t r = m_plan.FirstDataRow; r < m_grid.rowCount(); ++r) {
        const uint8_t mark = markAt(col, r);
        if (mark == kMarkEmpty) continue;
        if (mark == kMarkI)
            iRows.push_back(r);
        else if (mark == kMarkM || mark == kMarkZ)
            mzRows.push_back(r);
        else
            return false;
    }
    if (mzRows.empty()) return false;
    if (iRows.empty()) return true;
    // The cylinders' lists take the earlier columns' marks first.
    writeDeferredLinks();
    std::vector<int64_t> keys, cylinders;
    const auto addOnce = [](std::vector<int64_t>& list, int64_t id) {
        if (id != 0 && std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
    };
    for (const int32_t r : iRows) addOnce(keys, m_rowKey[static_cast<size_t>(r)]);
    for (const int32_t r : mzRows) {
        const int64_t c = m_rowCylinder[static_cast<size_t>(r)];
        if (c == 0) continue;
        set(c, "k605", QString(QChar(markAt(col, r))));
        addOnce(cylinders, c);
    }
    for (const int64_t k : keys)
        for (const int64_t c : cylinders) link(k, c, rcKey, rcCylinder);
    return true;
}

void TPlanRun::deferLink(int64_t item, int64_t other, int kind) {
    // The current size is the place the new entry is about to get. If the item is already known,
    // try_emplace leaves its place unchanged and nothing is appended. With three items gathered, a
    // fourth gets place 3.
    const auto [at, made] = m_deferredAt.try_emplace(item, m_deferred.size());
    if (made) m_deferred.push_back(TDeferredLinks{item, {}});
    m_deferred[at->second].others.emplace_back(other, kind);
}

void TPlanRun::writeDeferredLinks() {
    if (m_deferred.empty()) return;
    TUpdateBracket bracket(m_db);
    std::vector<int64_t> ids;
    for (const TDeferredLinks& d : m_deferred) {
        // One write per list: the others of each kind in the order they were asked for.
        std::vector<int> kinds;
        // The kinds are collected in order of first appearance, so an item linked to both keys and
        // groups gets one write for each.
        for (const auto& [other, kind] : d.others)
            if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(kind);
        for (const int kind : kinds) {
            ids.clear();
            for (const auto& [other, k] : d.others)
                if (k == kind) ids.push_back(other);
            (void)m_db.addOneWayLinks(d.item, ids, kind);
        }
    }
    // Both are emptied together, as the places in m_deferredAt mean nothing without the list. The
    // method can then be called again for later columns.
    m_deferred.clear();
    m_deferredAt.clear();
    (void)bracket.commit(); // inside the pass's bracket: the pass's end saves
}

void TPlanRun::linkMarksOfColumn(int32_t col, int32_t firstRow, int64_t key, int64_t group) {
    // Each marked row's door or cylinder takes the column's key or group at once; the key or
    // group gathers them all and writes each of its lists once (a group of hundreds of
    // cylinders would be written again for every mark). The lists are made in the order the
    // marks first ask for them.
    struct TGathered {
        int64_t record;
        int kind;
        std::vector<int64_t> ids;
    };
    std::vector<TGathered> gathered;
    // Records both directions of one link: the row's item is put off with deferLink, while the key
    // or group collects its items here. Both sides are needed because the links are written one
    // way at a time. An id of 0 on either side drops the mark.
    const auto linkRow = [&](int64_t item, int kindOfItem, int64_t record, int kindOfRecord) {
        if (item == 0 || record == 0) return;
        deferLink(item, record, kindOfRecord);
        auto it = std::find_if(gathered.begin(), gathered.end(), [&](const TGathered& g) {
            return g.record == record && g.kind == kindOfItem;
        });
        // insert may move the vector's storage, so the iterator it returns replaces the old one.
        if (it == gathered.end()) it = gathered.insert(gathered.end(), TGathered{record, kindOfItem, {}});
        it->ids.push_back(item);
    };
    TUpdateBracket bracket(m_db);
    for (int32_t r = firstRow; r < m_grid.rowCount(); ++r) {
        const uint8_t mark = markAt(col, r);
        // Values 0 and 255 give no link.
        if (mark < 1 || mark > 254) continue;
        const int64_t cylinder = m_rowLockingCylinder[static_cast<size_t>(r)];
        // Without a cylinder that takes keys, the door is linked to the key. With one, the
        // cylinder goes to the group if the column has one, otherwise to the key directly. The
        // link between group and key is made in work.
        if (cylinder == 0)
            linkRow(m_rowDoor[static_cast<size_t>(r)], rcDoor, key, rcKey);
        else if (group == 0)
            linkRow(cylinder, rcCylinder, key, rcKey);
        else
            linkRow(cylinder, rcCylinder, group, rcGroup);
    }
    for (const TGathered& g : gathered) (void)m_db.addOneWayLinks(g.record, g.ids, g.kind);
    (void)bracket.commit(); // inside the pass's bracket: the pass's end saves
}

void TPlanRun::work(TToolContext& context) {
    const int32_t rows = m_grid.rowCount();
    // Never starts at row 0, whose cells are not plan data, even if the recognition found no first
    // data row.
    const int32_t firstRow = std::max(m_plan.FirstDataRow, 1);
    const int32_t firstCol = m_plan.FirstMatrixCol;
    m_rowDoor.assign(static_cast<size_t>(rows), 0);
    m_rowCylinder.assign(static_cast<size_t>(rows), 0);
    m_rowKey.assign(static_cast<size_t>(rows), 0);
    m_rowLockingCylinder.assign(static_cast<size_t>(rows), 0);
    buildIndexes();
    const int32_t rowSteps = std::max(rows - firstRow, 0);
    // A first matrix column of 0 means the plan has no matrix, so it adds no steps and the column
    // loop is left out.
    const int32_t colSteps = firstCol > 0 ? std::max(m_grid.colCount() - firstCol, 0) : 0;
    context.setTotal(rowSteps + colSteps);
    // Set before the loops, so an early stop only has to overwrite it.
    m_result.status = TPlanImportStatus::Done;

    bool stopped = false;
    for (int32_t r = firstRow; r < rows && !stopped; ++r) {
        // Asked before the row is touched, so the row named in the message is the first one not
        // taken.
        if (!context.step(r - firstRow)) {
            stopWith(r, GetText(31));
            stopped = true;
            break;
        }
        const TDoorHit door = importDoorOfRow(r);
        if (door.duplicate) {
            stopWith(r, m_result.reason);
            stopped = true;
            break;
        }
        const TDoorHit cylinder = importCylinderOfRow(r);
        if (cylinder.duplicate) {
            stopWith(r, m_result.reason);
            stopped = true;
            break;
        }
        const int64_t key = importSingleKeyOfRow(r);
        m_rowDoor[static_cast<size_t>(r)] = door.door;
        m_rowCylinder[static_cast<size_t>(r)] = cylinder.door;
        m_rowKey[static_cast<size_t>(r)] = key;
        // With several cylinders per door allowed, the link is added to those present; otherwise
        // the door's cylinder is replaced by this row's.
        if (door.door != 0 && cylinder.door != 0) {
            if (m_opt.multiCylsPerDoor)
                link(door.door, cylinder.door, rcDoor, rcCylinder);
            else
                (void)m_db.replaceSingleLink(door.door, cylinder.door, rcDoor, rcCylinder);
        }
        // A cylinder that takes no keys stays linked to its door, but the row's key goes to the
        // door instead, as do the matrix marks later.
        const int64_t lockingCylinder = notForKeys(cylinder.door) ? 0 : cylinder.door;
        m_rowLockingCylinder[static_cast<size_t>(r)] = lockingCylinder;
        if (lockingCylinder != 0)
            link(lockingCylinder, key, rcCylinder, rcKey);
        else
            link(door.door, key, rcDoor, rcKey);
        ++m_result.rowsDone;
    }

    // The matrix relies on the ids of all rows, so a run stopped among the rows leaves it out
    // completely.
    if (!stopped && firstCol > 0) {
        for (int32_t col = firstCol; col < m_grid.colCount(); ++col) {
            // Column steps continue where the rows ended: with 100 rows and the first at 3, the
            // rows use steps 0 to 96 and the first column gets 97. A cancel here keeps the
            // finished columns, whose gathered links are still written below.
            if (!context.step(rowSteps + col - firstCol)) {
                m_result.status = TPlanImportStatus::Incomplete;
                m_result.reason = GetText(31);
                break;
            }
            if (importCoLockingColumn(col)) continue;
            const int64_t key = importGroupKeyOfColumn(col);
            const int32_t type = key != 0 ? intOf(f(key, "kt")) : 0;
            int64_t group = 0;
            if (m_opt.cylNaming != pcnNoCylinders) {
                QString groupName = rowCell(pkfGroup, col);
                // A key of type 2 without a group name in the plan gets a group named after
                // itself, so its cylinders are linked through that group.
                if (groupName.isEmpty() && type == 2 && key != 0) groupName = f(key, "n");
                if (!groupName.isEmpty()) group = findOrCreatePlanGroup(groupName);
            }
            if (group == 0 && key == 0) continue;
            link(group, key, rcGroup, rcKey);
            // A type 5 key without a group is kept, but its marks are not turned into links.
            if (group == 0 && type == 5) continue;
            linkMarksOfColumn(col, firstRow, key, group);
        }
    }
    // Must run after the last column, also after a cancel: the keys and groups already hold their
    // side of these links. The parked counts are applied after it, also when the run stopped
    // early.
    writeDeferredLinks();
    (void)applyImportTotalsToKeys(m_db, m_opt.addToOldCount);
    (void)applyImportTotalsToCylinders(m_db, m_opt.addToOldCount);
}

} // namespace

TPlanImportResult runPlanImport(const TPlanGrid& grid, const TPlanRecognition& plan,
                                const TPlanImportOptions& options, TToolProgress* progress) {
    // Both checks come before the run, so a refusal here takes no lock and writes nothing.
    if (!planNamingHasColumns(plan, options.cylNaming)) {
        MsgError(GetText(17));
        TPlanImportResult missing;
        missing.status = TPlanImportStatus::MissingColumn;
        return missing;
    }
    if (!mainDB().isLoaded()) {
        if (TShellServices* s = shellServices()) s->showCannotCreateDBMessage();
        return {};
    }
    TPlanRun run(grid, plan, options);
    const TToolResult frame = runImportPass(
        progress, 8, [&run](TToolContext& context, TToolResult&) { run.work(context); }, TPassSave::OnTheBar);
    // Copied so that the status can be adjusted to how the frame ended, which the run itself
    // cannot know.
    TPlanImportResult result = run.result();
    if (frame.status == TToolStatus::SaveFailed) {
        // The counts in the result stay as the run left them; the changed status tells the caller
        // that the save failed.
        result.status = TPlanImportStatus::SaveFailed;
    } else if (frame.status != TToolStatus::Done && frame.status != TToolStatus::Cancelled) {
        // The frame neither finished nor was cancelled, so the caller gets an untouched default
        // result and no closing notice appears.
        result = TPlanImportResult();
        return result;
    }
    // The file lock and the reservation are given back: the notes of the pass are shown now
    // (none after a failed save, which kept nothing they speak of).
    if (frame.status != TToolStatus::SaveFailed)
        for (const QString& notice : run.notices()) MsgInfo(notice);
    mainDB().rebuildTextCache();
    // A run stopped early kept what it wrote and booked its counts: its reason, then the closing
    // notice as after a full run.
    if (result.status == TPlanImportStatus::Incomplete) MsgError(result.reason);
    // Decided by the result and not by the frame's status, so that a run that stopped early can
    // still get the closing notice after its reason.
    if (result.wrote()) showImportClosingNotice();
    return result;
}

} // namespace clavora
