#pragma once
// The keys-and-holders list: one row per holding of a key or key bunch (held by a person, lost
// or damaged), with the key's data, the holding's data, the holder's data and where the key
// belongs (door, building, cabinet, hook), built as an output table so that it prints through
// the print-selection dialog and exports as it is shown. Optionally one stock row per key in a chosen
// cabinet. Shown key by key (groups of a key's rows) or holder by holder.
//
// Row 0 is the header row; every body row keeps the key's ID in sortId1 and the holder's ID
// in sortId2.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

namespace clavora {

class TTable;

// The object of an "all" entry of the key-system and cabinet choices.
inline constexpr int64_t kAllChoices = 2147483647;

// The 17 columns in key order.
enum TKeysHoldersColumn : int32_t {
    khKey = 0,
    khCopyId,
    khKeySystem,
    khKeyType,
    khStock,
    khTotal,
    khDate,
    khAction,
    khQuantity,
    khHolder,
    khDepartment,
    khNumber,
    khRemark,
    khDoor,
    khBuilding,
    khCabinet,
    khHook,
    khColumnCount
};

struct TKeysHoldersFilter {
    int64_t keySystem = kAllChoices; // kAllChoices: every key system; 0: keys without one
    bool withLostAndDamaged = true;
    bool departmentFiltered = false;
    QString department;  // compared exactly with the holder's "Abt"
    int64_t cabinet = 0; // 0: any
    bool cabinetStockLines = false;
};

// "0", or an optional "-" (not alone) followed by digits whose first is not 0; a text longer
// than 9 characters must also read back as the same 64-bit integer.
bool isCanonicalInteger(const QString& text);

// Fills an empty table from the main database: keys (ascending ID), then key bunches.
void buildKeysAndHoldersTable(TTable& table, const TKeysHoldersFilter& filter);

// The rows as the list shows them: key view in build order with the rows of one key grouped
// (or, with a cabinet chosen, ordered by hook, no groups); holder view with the columns
// rearranged (holder, department, number, date, key, ...) and ordered by holder name.
void arrangeKeysAndHoldersTable(TTable& table, bool holderView, bool cabinetChosen);
// A new table built and arranged for the filter and the view.
std::unique_ptr<TTable> makeKeysAndHoldersTable(const TKeysHoldersFilter& filter, bool holderView);

// Groups of equal keys (sortId1) or holders (sortId2): the first row of a group has its cell 0
// bold; the following rows hide cell 0 and the group's other cells in the grid (key view: the
// key system; holder view: department and number).
void markKeyGroups(TTable& table);
void markHolderGroups(TTable& table);

// The distinct departments ("Abt") of the active persons, sorted without regard to case.
QStringList personDepartments();

} // namespace clavora
