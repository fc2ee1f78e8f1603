/*
 * Builds the rows of the stock list for keys, bunches and cylinders, together with its categories,
 * column layout, texts and sums. buildStockTable takes the active items of a class, drops those
 * that the filter, the user's scope or the category excludes, sorts the rest by name and turns
 * each into one or more rows. The column positions come from stockColumns and travel inside the
 * table, so filling and sorting use the same layout. Sums are taken per item while the rows are
 * built; sortStockRows later only rearranges finished rows.
 */
#include "handover/StockOverviewUnit.h"

#include "handover/KeysCardServiceUnit.h"

#include "database/HolderUnit.h"
#include "database/MandantUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/SearchLikeGoogleUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Lookups.h"
#include "domain/UnitCV100Relations.h"
#include "domain/UnitCV100SortKeys.h"
#include "domain/UnitCV100Stock.h"
#include "domain/UnitCV100Vocabulary.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LngUnit.h"
#include "handover/KeysCardServiceUnit.h"
#include "shell/ContactUnit.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace clavora {

namespace KeyBoxUnit {
namespace {
// Callers address the texts by these numbers, so an entry may be reworded but not renumbered.
// Texts 6, 7 and 15 must keep their %1, which sumText replaces with a number.
TMLStringList* texts() {
    static TMLStringList* table = nullptr;
    return UnitTextTable(table, "KeyBox",
                         {
                             {1, u"Typ"},
                             {2, u"verf\u00FCgbar"},
                             {3, u"Keine entsprechenden Schl\u00FCssel gefunden"},
                             {4, u"ohne Anlage"},
                             {5, u"alle Anlagen"},
                             {6, u"%1 Eintr\u00E4ge gefunden."},
                             {7, u"Summe aller Exemplare: %1"},
                             {8, u"Keine entsprechenden Zylinder gefunden"},
                             {9, u"Schlie\u00DFung"},
                             {10, u"verf\u00FCgbare Schl\u00FCssel"},
                             {11, u"mehrere"},
                             {12, u"Schl\u00FCssel aufrufen"},
                             {13, u"Zylinder aufrufen"},
                             {14, u"L\u00E4nge"},
                             {15, u"Summe verf\u00FCgbarer Exemplare: %1"},
                             {16, u"Schl\u00FCssel unter Mindestbestand"},
                             {17, u"ausgegebene Schl\u00FCssel"},
                             {18, u"verlorene Schl\u00FCssel"},
                             {19, u"defekte Schl\u00FCssel"},
                             {20, u"verf\u00FCgbare Zylinder"},
                             {21, u"ausgemusterte Zylinder"},
                             {22, u"1 Eintrag gefunden."},
                         });
}
} // namespace
QString GetText(int number) {
    return GetUnitText(texts(), number).Text;
}
} // namespace KeyBoxUnit

using KeyBoxUnit::GetText;

namespace {

// Begins with a blank; places that put it alone into a cell trim it to "(mehrere)".
QString severalText() {
    return QStringLiteral(" (") + GetText(11) + u')';
}

// A whole number, or nothing.
std::optional<int64_t> wholeNumber(const QString& text) {
    // Blanks around the number are accepted, but empty text or text such as "12a" gives nothing,
    // so callers can tell "no number" from 0.
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<int64_t>(n) : std::nullopt;
}

// Collects each person once, in the order of first appearance, and skips id 0. A person with three
// holdings of the item therefore gives one holder row, not three.
TItemList distinctPersonHolders(TMiniDB& db, int64_t id) {
    TItemList out;
    if (const auto ids = ownerIdsOfType(db, id, owAPerson))
        for (const int64_t p : *ids)
            if (p != 0 && out.indexOf(p) < 0) out.add(p);
    return out;
}

// The remark of the person's holdings of the item when they agree: an empty remark gives way
// to a later one; a later different one gives the several-text.
QString holderCommonRemark(TMiniDB& db, int64_t item, int64_t person) {
    const auto holdings = createOwnersInfoList(db, item, person, false);
    QString common;
    // A missing list is treated like an empty one and gives an empty remark. For example, the
    // remarks "", "A", "A" give "A", while "A", "B" end the loop with "(mehrere)".
    for (int32_t i = 0; holdings && i < holdings->Count(); ++i) {
        const TOwnerInfo* h = holdings->item(i);
        if (h->OwnerType != owAPerson || h->HolderID != person || h->Remark.isEmpty()) continue;
        if (common.isEmpty())
            common = h->Remark;
        else if (common != h->Remark)
            return severalText().trimmed();
    }
    return common;
}

// Decides whether one item belongs to the chosen category. cls is needed only for the stock count;
// the other tests work on the item's holders or its minimum. The kinds for all keys and all
// cylinders reach the default and let every item pass.
bool inCategory(TMiniDB& db, int64_t id, int cls, int kind) {
    switch (kind) {
    case skAvailableKeys:
    case skAvailableCylinders:
        return stockCount(id, cls) >= 1;
    case skBelowMinimum:
        return isBelowMinimumStock(id, true);
    case skIssuedKeys:
        // The link test comes first, so holders are counted only for items that are linked to a
        // person at all.
        return db.hasLinksOfClass(id, rcPerson) && countHoldersOfType(db, id, owAPerson, false) > 0;
    case skLostKeys:
        return countHoldersOfType(db, id, owLost, false) > 0;
    case skDefectKeys:
    case skRetiredCylinders:
        return countHoldersOfType(db, id, owDamaged, false) > 0;
    default:
        return true;
    }
}

// Each restriction applies only when it is set, and an item must pass all that are. Because
// excluded items never become candidates, they are missing from the sums as well as from the rows.
bool inScope(TMiniDB& db, int64_t id, const TStockScope& scope) {
    if (scope.hiddenKeySystems.count() > 0) {
        const int64_t ks = db.getItemKeySystem(id);
        // An item without a key system cannot be hidden by this list, as only ids above 0 are
        // looked up.
        if (ks > 0 && scope.hiddenKeySystems.indexOf(ks) >= 0) return false;
    }
    if (scope.hiddenBuildings.count() > 0 && !isItemVisibleUnderHiddenBuildings(id, scope.hiddenBuildings))
        return false;
    if (scope.ownCabinetsOnly) {
        TItemList cabinets;
        db.getItemLinks(id, rcKeyCabinet, cabinets);
        if (!TUserAuth::hasAnyOfCabinets(&cabinets)) return false;
    }
    return true;
}

// Holds the sort key next to the id, so that it is computed once per item and not at every
// comparison.
struct TCandidate {
    QString sortKey;
    int64_t id;
};

} // namespace

// Gives nine entries, or ten with the minimum stock. The entry with empty text separates the key
// categories from the cylinder categories.
std::vector<TStockCategory> stockCategories(bool minimumStockOn) {
    std::vector<TStockCategory> out = {{skAllKeys, wordKeys().Text}, {skAvailableKeys, GetText(10)}};
    if (minimumStockOn) out.push_back({skBelowMinimum, GetText(16)});
    out.push_back({skIssuedKeys, GetText(17)});
    out.push_back({skLostKeys, GetText(18)});
    out.push_back({skDefectKeys, GetText(19)});
    out.push_back({skEmptyLine, QString()});
    out.push_back({skAllCylinders, wordLockCylinders().Text});
    out.push_back({skAvailableCylinders, GetText(20)});
    out.push_back({skRetiredCylinders, GetText(21)});
    return out;
}

bool minimumStockFeatureOn(TMiniDB& db) {
    if (!db.isLoaded()) return false;
    const int64_t settings = db.getSettingsItemID(false);
    // Any text in the field switches the feature on, even "0"; only an empty field or a missing
    // settings record leaves it off.
    return settings > 0 && !db.getItemField(settings, "MinStkKeys").isEmpty();
}

TStockScope stockScopeOf(const TUserAuth& auth) {
    TStockScope scope;
    scope.hiddenKeySystems = auth.HiddenKeySystems;
    scope.hiddenBuildings = auth.HiddenBuildings;
    // Only the user's setting "Dem Benutzer nur Schlüssel aus zugewiesenen Schränken anzeigen"
    // limits the list, as it does the keys list; a right to edit only the keys of his cabinets
    // hides nothing.
    scope.ownCabinetsOnly = TKeysCardService::usersCabinetsOnly();
    return scope;
}

TStockColumns stockColumns(const TStockFilter& filter) {
    TStockColumns c;
    const bool cylinders = isCylinderKind(filter.kind);
    // Columns 0 to 4 are fixed and the optional ones take the next free places. Issued keys with
    // minimum stock on give min 5, holders 6, cabinet 7, hook 8, remark 9 and count 10.
    int next = 5;
    if (!cylinders && filter.minimumStockOn) c.min = next++;
    if (filter.kind == skIssuedKeys) c.holders = next++;
    c.cabinet = next;
    c.hook = next + 1;
    c.remark = next + 2;
    c.count = next + 3;
    // The titles must be added in the same order as the positions above, and their number must
    // equal count; a new column has to be entered in both places.
    c.titles = {cylinders ? wordLockCylinder().Text : wordKey().Text, GetText(9),
                cylinders ? GetText(14) : GetText(1), UnitCV100::GetText(1), GetText(2)};
    if (c.min >= 0) c.titles << QStringLiteral("min.");
    if (c.holders >= 0) c.titles << wordHolders().Text;
    c.titles << wordKeyCabinet().Text << UnitCV100::GetText(99) << UnitCV100::GetText(10);
    return c;
}

QString TStockTable::sumText() const {
    // One item has its own text for the singular. With 1 item, 5 copies and 3 available, the text
    // names one entry, then the sum 5, then the available sum 3.
    return (items == 1 ? GetText(22) : GetText(6).replace(QStringLiteral("%1"), QString::number(items))) + u' ' +
           GetText(7).replace(QStringLiteral("%1"), QString::number(sumAll)) + QStringLiteral(", ") +
           GetText(15).replace(QStringLiteral("%1"), QString::number(sumAvailable));
}

// Searches in the current row order, so after sorting the result may be a row whose firstOfItem is
// false.
int TStockTable::firstRowOf(int64_t item) const {
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].item == item) return static_cast<int>(i);
    return -1;
}

QString stockCellText(const QString& stock, const QString& total) {
    QString s = stock.trimmed().isEmpty() ? QStringLiteral("0") : stock.trimmed();
    // A total of two or more characters is kept as it is: "12" stays "12", while "7" gets its two
    // blanks.
    QString t = total.trimmed();
    if (t.isEmpty())
        t = QStringLiteral("  0");
    else if (t.size() == 1)
        t = QStringLiteral("  ") + t;
    return s + u' ' + UnitCV100::GetText(97) + u' ' + t;
}

bool stockReloadDue(int lastSecond, int nowSecond) {
    // From second 100, second 110 is not yet due and 111 is. The absolute value also covers
    // midnight, when the second of the day falls back: from 86395 to 5 the difference is 86390, so
    // a reload is due.
    return lastSecond < 0 || std::abs(nowSecond - lastSecond) > 10;
}

// Works in two passes: the first selects and sorts the items, the second makes their rows. A
// database that is not loaded gives a table with columns but without rows or notice.
TStockTable buildStockTable(TMiniDB& db, const TStockFilter& filter, const TStockScope& scope) {
    TStockTable table;
    table.columns = stockColumns(filter);
    const TStockColumns& col = table.columns;
    if (!db.isLoaded()) return table;
    const bool cylinders = isCylinderKind(filter.kind);
    const int cls = cylinders ? rcCylinder : rcKey;
    if (filter.kind != skEmptyLine) table.noResultText = GetText(cylinders ? 8 : 3);

    TSearchLikeGoogle nameQuery, lockQuery, lengthQuery;
    nameQuery.setQuery(filter.name.trimmed());
    lockQuery.setQuery(filter.lockingNumber.trimmed());
    lengthQuery.setTermTransform(reduceToAlnumAndDots);
    // For keys the length query is left empty, so a length still standing in the filter does not
    // restrict them.
    lengthQuery.setQuery(cylinders ? filter.length.trimmed() : QString());

    // Candidates: the active items of the class (and the bunches for keys).
    std::vector<int64_t> ids;
    // This list is used twice; the keys are copied into ids before it is filled with the bunches.
    TItemList list;
    db.fillActiveItemsOfClass(cls, list);
    ids.assign(list.begin(), list.end());
    if (!cylinders && filter.withBunches) {
        db.fillActiveItemsOfClass(rcKeyBunch, list);
        ids.insert(ids.end(), list.begin(), list.end());
    }
    std::vector<TCandidate> kept;
    // An item must pass every test to be kept. Group and building 0 switch their test off, but key
    // system 0 is a real choice, and only kAllKeySystems lets every system pass.
    for (const int64_t id : ids) {
        const QString name = QString::fromUtf8(db.getCachedName(id));
        // No name searched: every item, also one without a name.
        if (!nameQuery.isEmpty() && !nameQuery.matches(name)) continue;
        if (!lockQuery.isEmpty() && !lockQuery.matches(db.getItemFieldW(id, "k603"))) continue;
        if (!lengthQuery.isEmpty() && !lengthQuery.matches(db.getItemFieldW(id, "len"))) continue;
        if (filter.keySystem != kAllKeySystems && db.getItemKeySystem(id) != filter.keySystem) continue;
        if (filter.group != 0 && !db.isLinkedTo(id, rcGroup, filter.group)) continue;
        if (filter.building != 0 && !isInBuildingSet(db, id, filter.building, nullptr)) continue;
        if (!inScope(db, id, scope)) continue;
        // The item's own class is passed instead of cls, since the candidates for keys may include
        // bunches.
        if (!inCategory(db, id, db.getItemClass(id), filter.kind)) continue;
        // All candidates get their key in the form used for keys, so bunches are sorted in among
        // the keys by name.
        kept.push_back({classSortKey(rcKey, name), id});
    }
    const TSortKeyCollator collator(true);
    // The stable sort keeps the candidate order for equal names, so a key comes before a bunch of
    // the same name.
    std::stable_sort(kept.begin(), kept.end(), [&](const TCandidate& a, const TCandidate& b) {
        return collator.compare(a.sortKey, b.sortKey) < 0;
    });

    // The holder column exists only for issued keys, so a holderRows setting left on has no effect
    // in other categories.
    const bool holderMode = filter.holderRows && col.holders >= 0;
    const bool cabinetMode = filter.cabinetRows && filter.kind != skIssuedKeys && !holderMode;
    for (const TCandidate& c : kept) {
        const int64_t id = c.id;
        const int itemCls = db.getItemClass(id);
        TItemList cabinets;
        db.getItemLinks(id, rcKeyCabinet, cabinets);
        // An item in more than one cabinet is either split into rows or marked as several. A key
        // in two cabinets gives two rows in cabinet mode; otherwise the set stays empty and one
        // row shows "(mehrere)".
        const bool severalCabinets = cabinets.count() > 1;
        const TItemList persons = col.holders >= 0 ? distinctPersonHolders(db, id) : TItemList();

        // The row set: persons, cabinets, or one row.
        std::vector<int64_t> set;
        if (holderMode)
            set.assign(persons.begin(), persons.end());
        else if (cabinetMode || !severalCabinets)
            set.assign(cabinets.begin(), cabinets.end());
        // The 0 stands for no person or cabinet. Without it, an item that has neither would be
        // counted in the sums but have no row.
        if (set.empty()) set.push_back(0);

        const QString stock =
            cylinders ? QString::number(stockCount(id, itemCls)) : db.getItemFieldW(id, "cnt");
        // A cylinder's count as its stock counts it: an empty count is one cylinder.
        const QString total =
            cylinders ? QString::number(cylinderTotal(id)) : db.getItemFieldW(id, "total");
        const int32_t stockValue = stockCount(id, itemCls);
        const QString minText = db.getItemFieldW(id, "min").trimmed();
        const std::optional<int64_t> minValue = wholeNumber(minText);

        // Counted here and not in the row loop, so an item spread over three cabinets adds its
        // copies once.
        ++table.items;
        // A total that is empty or not a number adds 0.
        table.sumAll += wholeNumber(total).value_or(0);
        // Negative stock is left out, so that it does not reduce what other items have available:
        // stocks of 4 and -1 give 4.
        if (stockValue > 0) table.sumAvailable += stockValue;

        bool first = true;
        for (const int64_t member : set) {
            TStockRow row;
            row.item = id;
            row.firstOfItem = first;
            // All cells exist from the start, so every position in col can be assigned directly.
            // Only min and holders can be -1 and must be tested before use.
            row.cells = QStringList(col.count, QString());
            row.cells[0] = QString::fromUtf8(db.getCachedName(id));
            row.cells[1] = db.getItemFieldW(id, "k603");
            row.cells[2] = cylinders ? db.getItemFieldW(id, "len") : keyTypeAbbrOfKey(id);
            row.cells[3] = keySystemNameOfItem(id);
            // Only the item's first row carries the stock text and its colour; repeated on each
            // row, the same copies would seem to be there several times.
            if (first) {
                row.cells[4] = stockCellText(stock, total);
                if (stockValue > 0)
                    row.stockColour = kStockPositiveColour;
                else if (stockValue < 0)
                    row.stockColour = kStockNegativeColour;
            }
            if (col.min >= 0) {
                row.cells[col.min] = minText;
                // Stock equal to the minimum is not coloured: with minimum 5, stock 4 is marked
                // and 5 is not. A minimum of 0 marks only negative stock, and a minimum that is no
                // number marks nothing. Unlike the stock, this appears on every row of the item.
                if (minValue && *minValue >= 0 && stockValue < *minValue)
                    row.minColour = kStockNegativeColour;
            }
            // A member of the set is a person in holder mode and a cabinet in the other modes; the
            // two ids must not be mixed up below.
            const int64_t person = holderMode ? member : 0;
            const int64_t cabinet = holderMode ? 0 : member;
            if (col.holders >= 0) {
                if (person != 0) {
                    row.cells[col.holders] = QString::fromUtf8(db.getCachedName(person)).trimmed();
                    // The holder id is set only when the row stands for exactly one person. With
                    // several persons in one row it stays 0 and the cell shows "(mehrere)".
                    row.holder = person;
                } else if (persons.count() == 1) {
                    row.cells[col.holders] = QString::fromUtf8(db.getCachedName(persons.get(0))).trimmed();
                    row.holder = persons.get(0);
                } else if (persons.count() > 1) {
                    row.cells[col.holders] = severalText().trimmed();
                }
            }
            if (severalCabinets && !cabinetMode) {
                row.cells[col.cabinet] = severalText().trimmed();
            } else if (cabinet != 0) {
                row.cells[col.cabinet] = QString::fromUtf8(db.getCachedName(cabinet));
                // The position belongs to the pair of item and cabinet, so it is filled only where
                // the row names one cabinet.
                row.cells[col.hook] = keyCabinetPosition(id, cabinet);
            }
            // A row made for a person shows the remark of that person's holdings; every other row
            // shows the item's remark, even if the item has a single holder.
            row.cells[col.remark] = person != 0 ? holderCommonRemark(db, id, person) : remarkAsOneLine(id);
            table.rows.push_back(std::move(row));
            first = false;
        }
    }
    return table;
}

// A column outside the layout, or fewer than two rows, leaves the table as it is.
void sortStockRows(TStockTable& table, int column) {
    if (column < 0 || column >= table.columns.count || table.rows.size() < 2) return;
    const TSortKeyCollator collator;
    std::vector<QString> keys;
    keys.reserve(table.rows.size());
    // The keys are computed once per row and stay aligned with the rows' old positions, because
    // only the index list is sorted.
    for (const TStockRow& row : table.rows) keys.push_back(gridSortKey(row.cells.value(column)));
    std::vector<size_t> order(table.rows.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return collator.compare(keys[a], keys[b]) < 0; });
    // If the sorted index list is still 0, 1, 2 and so on, the rows already were in ascending
    // order and are reversed. Repeated calls on one column thus alternate: A, B, C becomes C, B, A
    // and then A, B, C again.
    bool inOrder = true;
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i] != i) inOrder = false;
    if (inOrder) std::reverse(order.begin(), order.end());
    std::vector<TStockRow> sorted;
    sorted.reserve(order.size());
    // Each index occurs exactly once, so every row may be moved out of the old vector. A row keeps
    // its cells and its firstOfItem mark, so rows of one item may end up apart, with the stock
    // text still on the row that was built first.
    for (const size_t i : order) sorted.push_back(std::move(table.rows[i]));
    table.rows = std::move(sorted);
}

} // namespace clavora
