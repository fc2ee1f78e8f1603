#pragma once
// The stock overview's logic without widgets: the categories of keys and cylinders, the
// filters, the rows with their stock against their total, minimum stock, holders, cabinets
// and hooks, the colours of the stock and minimum cells, and the sums.
//
// What the user may not see stays out of the overview and its sums: items of a key system or
// building hidden from the user, and, for a user whose keys right is limited to his own key
// cabinets, items kept in none of them. An item without a display name is listed (and summed)
// as long as no name is searched for.
#include "database/ItemListUnit.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace clavora {

class TMiniDB;
class TUserAuth;

namespace KeyBoxUnit {
QString GetText(int number);
} // namespace KeyBoxUnit

// Category kinds: keys 0..6, cylinders 10..12.
enum TStockKind : int {
    skEmptyLine = 0,
    skAllKeys = 1,
    skAvailableKeys = 2,
    skBelowMinimum = 3,
    skIssuedKeys = 4,
    skLostKeys = 5,
    skDefectKeys = 6,
    skAllCylinders = 10,
    skAvailableCylinders = 11,
    skRetiredCylinders = 12,
};
inline bool isCylinderKind(int kind) {
    return kind >= skAllCylinders;
}

struct TStockCategory {
    int kind = 0;
    QString text;
};
// The list in its order; "below minimum" only with the minimum-stock feature on.
std::vector<TStockCategory> stockCategories(bool minimumStockOn);
// Whether the database's settings record holds a minimum stock of keys ("MinStkKeys").
bool minimumStockFeatureOn(TMiniDB& db);

struct TStockFilter {
    int kind = skAvailableKeys;
    int64_t keySystem = 2147483647; // every key system; 0: items without one
    int64_t group = 0;              // 0: any
    int64_t building = 0;           // 0: any
    QString name;
    QString lockingNumber;
    QString length; // cylinders only
    bool withBunches = true;
    bool cabinetRows = false; // one row per cabinet (not for issued keys)
    bool holderRows = false;  // one row per person holder (issued keys only)
    bool minimumStockOn = false;
};

// What the user may see.
struct TStockScope {
    TItemList hiddenKeySystems;
    TItemList hiddenBuildings;
    bool ownCabinetsOnly = false;
};
// The logged-in user's scope: his hidden key systems and buildings, and his cabinets alone when
// his view setting asks for only the assigned cabinets.
TStockScope stockScopeOf(const TUserAuth& auth);

// The optional columns after the fixed five (-1 when absent).
struct TStockColumns {
    int min = -1;
    int holders = -1;
    int cabinet = 5;
    int hook = 6;
    int remark = 7;
    int count = 8;
    QStringList titles;
};
TStockColumns stockColumns(const TStockFilter& filter);

struct TStockRow {
    QStringList cells;
    int64_t item = 0;
    int64_t holder = 0; // the single person holder of the row, else 0
    QColor stockColour; // invalid: none
    QColor minColour;   // invalid: none
    bool firstOfItem = false;
};

struct TStockTable {
    TStockColumns columns;
    std::vector<TStockRow> rows;
    int32_t items = 0;
    int64_t sumAll = 0;
    int64_t sumAvailable = 0;
    QString sumText() const;
    // The notice for no rows ('' for the empty line between keys and cylinders).
    QString noResultText;
    // The first row of the item; -1 when it has none.
    int firstRowOf(int64_t item) const;
};

inline const QColor kStockPositiveColour{0xE0, 0xFF, 0xE0};
inline const QColor kStockNegativeColour{0xFF, 0xE0, 0xE0};

// The rows the filter and the scope let through, sorted by the keys' sort form of the names.
TStockTable buildStockTable(TMiniDB& db, const TStockFilter& filter, const TStockScope& scope);

// Sorts the rows by the column's texts (digit runs in natural order, without regard to case,
// empty cells last); rows already in that order are turned round.
void sortStockRows(TStockTable& table, int column);

// Stock cell: stock, " von ", total; an empty stock "0", an empty total "  0", a total of one
// character with two blanks before it.
QString stockCellText(const QString& stock, const QString& total);

// Whether the overview reloads the database: when the second of the UTC day differs from that
// of the last reload by more than 10 (lastSecond -1: never reloaded).
bool stockReloadDue(int lastSecond, int nowSecond);

} // namespace clavora
