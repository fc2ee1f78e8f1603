/*
 * Builds the keys-and-holders table from the database, one row per holding, for both the grid and
 * the output. buildKeysAndHoldersTable collects the active keys and bunches, applies the filter
 * and writes rows in a fixed column order, leaving the item and holder IDs in sortId1 and sortId2.
 * arrangeKeysAndHoldersTable then reorders rows or columns for the chosen view, and group marking
 * hides repeated values in neighbouring rows. The order matters: columns are filled by their kh
 * index before any swap, and groups are marked after sorting.
 */
#include "admin/KeysHoldersListUnit.h"

#include "database/HolderUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Relations.h"
#include "domain/UnitCV100Stock.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/LngUnit.h"
#include "foundation/ParamsUnit.h"
#include "output/TableUnit.h"

#include <QSet>
#include <algorithm>
#include <limits>
#include <vector>

namespace clavora {

namespace {

QString translated(const QString& german) {
    return TranslateText(GlobalLngEnv(), german, kLangGerman).Text;
}

QByteArray utf8(const QString& s) {
    return s.toUtf8();
}

// Blank text leaves the cell untouched, while text that is no whole number or does not fit 32 bits
// is shown as 0. So " 12 " gives 12, and both "abc" and "3000000000" give 0.
void setNumberFromText(TTableRow& row, int32_t column, const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return;
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok, 10);
    const bool fits =
        ok && v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
    row.setCellInteger(column, fits ? static_cast<int32_t>(v) : 0);
}

QString actionWord(int32_t ownerType) {
    switch (ownerType) {
    case owAPerson:
    case owBunch:
        return translated(QStringLiteral("Ausgabe"));
    case owDamaged:
        return translated(QStringLiteral("Defekt"));
    case owLost:
        return translated(QStringLiteral("Verlust"));
    default:
        return QStringLiteral("-");
    }
}

void addHeader(TTable& table) {
    TTableRow* row = table.getRow(0);
    row->rowKind = rkHeader;
    // The position in this array is the column index, so the order must match the kh constants
    // used by fillHolderRow. A new column needs its text at the same place.
    const QString texts[khColumnCount] = {
        classWord(rcKey, false).Text,
        UnitCV100::GetText(115),
        UnitCV100::GetText(1),
        UnitCV100::GetText(8),
        UnitCV100::GetText(101),
        translated(QStringLiteral("Gesamt")),
        translated(QStringLiteral("Ausgabedatum")),
        translated(QStringLiteral("Aktion")),
        UnitCV100::GetText(6),
        wordHolder().Text,
        UnitCV100::GetText(62),
        UnitCV100::GetText(61),
        UnitCV100::GetText(10),
        classWord(rcDoor, false).Text,
        classWord(rcBuilding, false).Text,
        classWord(rcKeyCabinet, false).Text,
        UnitCV100::GetText(99),
    };
    for (int32_t c = 0; c < khColumnCount; ++c) row->setCellText(c, utf8(texts[c]));
    for (const int32_t c : {khStock, khTotal, khQuantity}) row->getCell(c)->alignRight = true;
    table.fixedRows = 1;
}

// The 17 cells of one holding.
void fillHolderRow(TMiniDB& db, TTableRow& row, const TOwnerInfo& holding) {
    const int64_t item = holding.ItemID;
    const int64_t holder = holding.HolderID;
    row.setCellText(khKey, db.getCachedName(item));
    // A copy ID is stored as a number only if converting it back gives the same text. "12" becomes
    // 12, while "007" stays text and keeps its zeros.
    if (isCanonicalInteger(holding.CopyID)) {
        row.getCell(khCopyId)->setInteger(holding.CopyID.toLongLong());
    } else {
        row.setCellText(khCopyId, utf8(holding.CopyID));
    }
    row.setCellText(khKeySystem, utf8(keySystemNameOfItem(item)));
    row.setCellText(khKeyType, utf8(keyTypeAbbrOfKey(item)));
    setNumberFromText(row, khStock, db.getItemFieldW(item, "cnt"));
    setNumberFromText(row, khTotal, db.getItemFieldW(item, "total"));
    // Text of any other length than ten characters is not parsed and leaves the date cell empty,
    // as does a date that yields no positive value.
    if (holding.Date.size() == 10) {
        const PackedDate d = ParseDateText(holding.Date, false, true);
        const double when = d > 0 ? PackedDateToDateTime(d) : 0.0;
        if (when > 0) row.setCellDate(khDate, when);
    }
    row.setCellText(khAction, utf8(actionWord(holding.OwnerType)));
    setNumberFromText(row, khQuantity, holding.Quantity);
    if (holder > 0) {
        row.setCellText(khHolder, db.getCachedName(holder));
        row.setCellText(khDepartment, db.getItemField(holder, "Abt"));
        row.setCellText(khNumber, db.getItemField(holder, "Nr"));
    }
    row.setCellText(khRemark, utf8(holding.Remark));

    // The holder's building is passed to the door search and also serves as fallback: the building
    // column shows the building of the door found, and the holder's own if there is none.
    const int64_t holderBuilding = holder > 0 ? db.getFirstLinkedItem(holder, rcBuilding) : 0;
    const TRepresentativeDoor door = getRepresentativeDoorOfKey(db, item, holderBuilding);
    if (door.door > 0) row.setCellText(khDoor, db.getCachedName(door.door));
    const int64_t building = door.building > 0 ? door.building : holderBuilding;
    if (building > 0) row.setCellText(khBuilding, db.getCachedName(building));

    // A holding that names no cabinet takes the one linked to the item, provided there is exactly
    // one. With two or more links the choice would be ambiguous, so cabinet and hook stay empty.
    int64_t cabinet = holding.CabinetID;
    if (cabinet <= 0 && db.countLinksOfClass(item, rcKeyCabinet) == 1)
        cabinet = db.getFirstLinkedItem(item, rcKeyCabinet);
    if (cabinet > 0) {
        row.setCellText(khCabinet, db.getCachedName(cabinet));
        row.setCellText(khHook, utf8(keyCabinetPosition(item, cabinet)));
    }
}

// Compares each row with the one directly above by ID, not by displayed name, so rows of a group
// must already be adjacent. For item IDs 5, 5, 7 the first and third rows get a bold first cell,
// and the second has its repeated cells hidden in the grid. The hidden cells keep their content.
void markGroups(TTable& table, bool byHolder) {
    int64_t previous = std::numeric_limits<int32_t>::max();
    for (int32_t r = 0; r < table.Count(); ++r) {
        TTableRow* row = table.item(r);
        const int64_t value = byHolder ? row->sortId2 : row->sortId1;
        TTableCell* first = row->getCell(0);
        if (value != previous || row->rowKind != rkBody) {
            first->bold = row->rowKind == rkBody;
            first->hideInGrid = false;
        } else {
            first->bold = false;
            first->hideInGrid = true;
            // In the holder view these two columns hold what stood in columns 10 and 11 before the
            // swaps in arrangeKeysAndHoldersTable. Changing the swaps means changing these
            // indexes.
            if (byHolder) {
                row->getCell(1)->hideInGrid = true;
                row->getCell(2)->hideInGrid = true;
            } else {
                row->getCell(khKeySystem)->hideInGrid = true;
            }
        }
        previous = value;
    }
}

} // namespace

// Accepts text that is exactly the usual decimal spelling of a number: "0", "15" and "-12" pass,
// while "", "-", "-0", "+5", "007" and " 5" fail.
bool isCanonicalInteger(const QString& text) {
    if (text == QLatin1String("0")) return true;
    const int start = text.startsWith(u'-') ? 1 : 0;
    if (text.size() <= start) return false;
    if (text.at(start) == u'0') return false;
    for (int i = start; i < text.size(); ++i)
        if (text.at(i) < u'0' || text.at(i) > u'9') return false;
    // Up to nine characters cannot overflow, so the digit check is enough. Longer text must
    // survive a round trip through 64 bits; a number of 20 digits fails and is treated as text.
    if (text.size() > 9) {
        bool ok = false;
        const qlonglong v = text.toLongLong(&ok, 10);
        return ok && QString::number(v) == text;
    }
    return true;
}

void buildKeysAndHoldersTable(TTable& table, const TKeysHoldersFilter& filter) {
    TMiniDB& db = mainDB();
    std::vector<int64_t> items;
    for (const int cls : {int(rcKey), int(rcKeyBunch)}) {
        TItemList ofClass;
        db.fillActiveItemsOfClass(cls, ofClass);
        const size_t from = items.size();
        items.insert(items.end(), ofClass.begin(), ofClass.end());
        // Sorts just the part added in this pass, so keys by ascending ID come first and bunches
        // by ascending ID follow. The unsorted key view relies on this order.
        std::sort(items.begin() + static_cast<std::ptrdiff_t>(from), items.end());
    }

    addHeader(table);
    int32_t next = 1;
    auto addRow = [&](const TOwnerInfo& holding) {
        TTableRow* row = table.getRow(next++);
        fillHolderRow(db, *row, holding);
        // These IDs outlast sorting and column swaps: markGroups groups by them, and the window
        // takes the key or person to open from them.
        row->sortId1 = holding.ItemID;
        row->sortId2 = holding.HolderID;
    };

    for (const int64_t item : items) {
        if (filter.keySystem != kAllChoices && db.getItemKeySystem(item) != filter.keySystem) continue;
        if (filter.cabinet > 0) {
            if (!db.isLinkedTo(item, rcKeyCabinet, filter.cabinet)) continue;
            if (filter.cabinetStockLines) {
                // The count kept on the link between item and cabinet comes first. If it is blank,
                // the item's whole stock is used, but only when this is its sole cabinet: with
                // "cnt" 5 and one cabinet the row shows 5, with two cabinets there is no stock
                // row. A count of "0" gives none either. The row is added before the department
                // filter, which does not apply to it.
                QString count = QString::fromUtf8(db.getLinkSetting(item, filter.cabinet, "ct")).trimmed();
                if (count.isEmpty() && db.countLinksOfClass(item, rcKeyCabinet) == 1)
                    count = db.getItemFieldW(item, "cnt").trimmed();
                if (!count.isEmpty() && count != QLatin1String("0")) {
                    TOwnerInfo stock;
                    stock.ItemID = item;
                    stock.OwnerType = owAStorage;
                    stock.CabinetID = filter.cabinet;
                    stock.Quantity = count;
                    addRow(stock);
                }
            }
        }
        const std::unique_ptr<TOwnersInfoList> holdings =
            createOwnersInfoList(db, item, 0, filter.withLostAndDamaged);
        for (int32_t i = 0; holdings && i < holdings->Count(); ++i) {
            const TOwnerInfo& h = *holdings->item(i);
            // Holdings of other owner types get no row. Cabinet stock enters the list through the
            // block above instead.
            if (h.OwnerType != owAPerson && h.OwnerType != owLost && h.OwnerType != owDamaged) continue;
            // Damaged copies belong to nobody's department and always pass.
            if (filter.departmentFiltered && h.OwnerType != owDamaged &&
                db.getItemFieldW(h.HolderID, "Abt") != filter.department)
                continue;
            addRow(h);
        }
    }
    table.shareEqualTexts();
}

void markKeyGroups(TTable& table) {
    markGroups(table, false);
}

void markHolderGroups(TTable& table) {
    markGroups(table, true);
}

// The key view without a cabinet keeps the build order, where all rows of an item are adjacent,
// and just marks groups. With a cabinet chosen the rows are sorted by the last column, so an
// item's rows may be separated and no groups are marked.
void arrangeKeysAndHoldersTable(TTable& table, bool holderView, bool cabinetChosen) {
    if (!holderView) {
        if (!cabinetChosen) {
            markKeyGroups(table);
            return;
        }
        TTableRow* header = table.firstHeaderRow();
        const int32_t last = header ? header->Count() - 1 : khHook;
        table.makeSortKeys(last, false, false);
        table.bubbleSortRows();
        return;
    }
    // Each swap works on the result of those before it, so their order matters. The first puts the
    // holder in column 0 and the key in column 9; {4, 9} then moves the key on to column 4.
    // Likewise {5, 10} picks up what {1, 10} had put in column 10.
    static constexpr std::pair<int32_t, int32_t> swaps[] = {{0, 9}, {1, 10}, {2, 11},
                                                            {3, 6}, {4, 9},  {5, 10}};
    for (const auto& [a, b] : swaps) table.swapColumns(a, b, true);
    table.makeSortKeys(0, false, true);
    table.sortRows();
    // Has to follow the sort, since marking looks at neighbouring rows.
    markHolderGroups(table);
}

std::unique_ptr<TTable> makeKeysAndHoldersTable(const TKeysHoldersFilter& filter, bool holderView) {
    auto table = std::make_unique<TTable>();
    buildKeysAndHoldersTable(*table, filter);
    arrangeKeysAndHoldersTable(*table, holderView, filter.cabinet > 0);
    return table;
}

// Departments are compared exactly but sorted without regard to case, so "Lager" and "lager" are
// two neighbouring entries. The list filter compares the field just as exactly, so the texts must
// be returned unchanged, without trimming.
QStringList personDepartments() {
    TMiniDB& db = mainDB();
    TItemList persons;
    db.fillActiveItemsOfClass(rcPerson, persons);
    QSet<QString> seen;
    QStringList out;
    for (const int64_t p : persons) {
        const QString dept = db.getItemFieldW(p, "Abt");
        if (dept.isEmpty() || seen.contains(dept)) continue;
        seen.insert(dept);
        out << dept;
    }
    out.sort(Qt::CaseInsensitive);
    return out;
}

} // namespace clavora
