/*
 * Turns the links between keys, doors, cylinders and holders into one table. collectAllRelations()
 * produces the flat list of combinations, buildRelationColumns() turns the ticked fields into
 * columns, and listRelations() writes one row per combination, grouped by the leading record and
 * without repeated rows. Each row carries the leader's ID in sortId1, and sortBlocksByColumn()
 * relies on it to find where a block begins and ends. The used flag in the combinations is working
 * state of a single listing and is reset at its start.
 */
#include "admin/RelationsListUnit.h"

#include "database/HolderUnit.h"
#include "database/MandantUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/ListFieldsUnit.h"
#include "domain/UnitCV100Globals.h"
#include "foundation/SLUnit.h"
#include "output/TableUnit.h"

#include <QCollator>
#include <QSet>
#include <algorithm>

namespace clavora {

// An unknown class gives 0, the same answer as an absent partner.
int64_t TRelationRec::of(int cls) const {
    switch (cls) {
    case rcDoor:
        return door;
    case rcKey:
        return key;
    case rcPerson:
        return holder;
    case rcCylinder:
        return cylinder;
    default:
        return 0;
    }
}

std::vector<TRelationRec> collectAllRelations() {
    TMiniDB& db = mainDB();
    std::vector<TRelationRec> out;
    TItemList keys;
    db.fillActiveItemsOfClass(rcKey, keys);
    std::vector<int64_t> ordered(keys.begin(), keys.end());
    // Fixes the order of the combinations, which later decides the order of rows within a leader
    // block.
    std::sort(ordered.begin(), ordered.end());
    for (const int64_t key : ordered) {
        const std::unique_ptr<TItemList> holders = ownerIdsOfType(db, key, owAPerson);
        const std::unique_ptr<TItemList> doors = doorsOpenedBy(db, key);
        const bool anyHolder = holders && holders->count() > 0;
        const bool anyDoor = doors && doors->count() > 0;
        if (anyDoor) {
            for (const int64_t door : *doors) {
                const int64_t cylinder = db.getFirstLinkedItem(door, rcCylinder);
                if (!anyHolder) {
                    // The braces fill the members in declaration order: key, cylinder, door,
                    // holder. All four are of the same type, so the compiler would not notice a
                    // swap.
                    out.push_back({key, cylinder, door, 0});
                    continue;
                }
                // Every door is paired with every holder: a key with 2 doors and 3 holders gives 6
                // combinations.
                for (const int64_t holder : *holders) out.push_back({key, cylinder, door, holder});
            }
        } else if (anyHolder) {
            for (const int64_t holder : *holders) out.push_back({key, 0, 0, holder});
        } else {
            out.push_back({key, 0, 0, 0});
        }
    }
    return out;
}

TRelationFieldList defaultRelationFields(int cls) {
    TRelationFieldList list;
    TStringList names;
    fieldDefinitions().listFieldNames(cls, false, false, true, true, names);
    QStringList captions;
    for (int i = 0; i < names.count(); ++i) {
        // The name list carries the index of the definition as the object of each entry.
        const auto index = static_cast<int32_t>(itemIDFromObject(names.getObject(i)));
        // A second definition under the same caption (the display name beside the name) would
        // show as the same column twice.
        const QString caption = fieldCaption(fieldDefinitions().item(index), false);
        if (captions.contains(caption)) continue;
        captions << caption;
        list.fields.push_back(index);
        // Tested after the push, so the size is 1 only for the first accepted field and just that
        // one is ticked.
        list.ticked.push_back(list.fields.size() == 1);
    }
    return list;
}

// The order sets the sequence of the columns and also which class is considered first for the sort
// column.
QList<int> relationClassOrder(int leaderClass) {
    switch (leaderClass) {
    case rcDoor:
        return {rcDoor, rcCylinder, rcKey, rcPerson};
    case rcKey:
        return {rcKey, rcPerson, rcCylinder, rcDoor};
    case rcPerson:
        return {rcPerson, rcKey, rcCylinder, rcDoor};
    case rcCylinder:
        return {rcCylinder, rcDoor, rcKey, rcPerson};
    default:
        return {};
    }
}

std::vector<TRelationColumn> buildRelationColumns(const TRelationsChoice& choice, int32_t& sortColumn) {
    sortColumn = -1;
    std::vector<TRelationColumn> columns;
    const QList<int> order = relationClassOrder(choice.leaderClass);
    for (int k = 0; k < order.size(); ++k) {
        const int cls = order[k];
        const auto found = choice.lists.find(cls);
        // A class without an entry in the map adds no columns, not even as leader.
        if (found == choice.lists.end()) continue;
        const TRelationFieldList& list = found->second;
        const bool leader = k == 0;
        if (!leader && !list.shown) continue;
        // Taken before the fields are added, so it is the column where this class would begin.
        const int32_t first = static_cast<int32_t>(columns.size());
        bool any = false;
        for (size_t i = 0; i < list.fields.size(); ++i)
            if (i < list.ticked.size() && list.ticked[i]) {
                columns.push_back({cls, list.fields[i]});
                any = true;
            }
        // The leader always has a column.
        if (leader && !any && !list.fields.empty()) columns.push_back({cls, list.fields.front()});
        // Example: keys lead with two ticked fields and persons follow with their first entry
        // ticked, so sortColumn becomes 2. If only a later entry of the persons is ticked, they
        // are passed over and the next class is tried.
        if (!leader && sortColumn < 0 && !list.ticked.empty() && list.ticked.front() && first > 0)
            sortColumn = first;
    }
    return columns;
}

namespace {

// An unknown field or an absent partner gives an empty cell.
QByteArray cellValue(const TRelationColumn& column, const TRelationRec& rec) {
    const TField* field = fieldDefinitions().item(column.field);
    const int64_t id = rec.of(column.cls);
    return field && id > 0 ? field->valueOf(id).toUtf8() : QByteArray();
}

// The rows of the block of the row's leader (rows above and below with the same sortId1).
std::pair<int32_t, int32_t> leaderBlockBounds(const TTable& table, int32_t row) {
    // Looks in both directions from the row but never above fixedRows, so the caption row cannot
    // become part of a block.
    const int64_t leader = table.item(row)->sortId1;
    int32_t first = row;
    int32_t last = row;
    while (first - 1 >= table.fixedRows && table.item(first - 1)->sortId1 == leader) --first;
    while (last + 1 < table.Count() && table.item(last + 1)->sortId1 == leader) ++last;
    return {first, last};
}

} // namespace

std::unique_ptr<TTable> listRelations(std::vector<TRelationRec>& relations, const TRelationsChoice& choice) {
    const int leaderClass = choice.leaderClass;
    if (relationClassOrder(leaderClass).isEmpty() || relations.empty()) return nullptr;
    int32_t sortColumn = -1;
    const std::vector<TRelationColumn> columns = buildRelationColumns(choice, sortColumn);
    const auto columnCount = static_cast<int32_t>(columns.size());

    auto table = std::make_unique<TTable>();
    TTableRow* header = table->getRow(0);
    header->rowKind = rkHeader;
    table->fixedRows = 1;
    for (int32_t c = 0; c < columnCount; ++c)
        header->setCellText(c, fieldCaption(fieldDefinitions().item(columns[c].field), false).toUtf8());

    // The leader records, deleted ones included, by display name (equal names kept in order).
    TMiniDB& db = mainDB();
    TItemList all;
    db.fillItemsOfClass(leaderClass, all);
    // Names are fetched once and kept beside their IDs, so sorting does not have to look them up
    // for every comparison.
    std::vector<std::pair<QString, int64_t>> leaders;
    for (const int64_t id : all) leaders.emplace_back(QString::fromUtf8(db.getCachedName(id)), id);
    std::stable_sort(leaders.begin(), leaders.end(), [](const auto& a, const auto& b) {
        return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
    });

    // The same vector is listed again for other leaders and for the output, so marks from an
    // earlier run must go.
    for (TRelationRec& r : relations) r.used = false;
    // The row that the next combination is written to; row 0 is the header.
    int32_t next = 1;
    // A row equal to one above in the same block (the run of rows with the same first column)
    // is written over. The rows of the running block are kept as a set, so that a block of
    // thousands of rows (all rows without a leader) is checked in constant time per row.
    QByteArray blockLead;
    bool blockOpen = false;
    QSet<QByteArray> blockRows;
    auto write = [&](TRelationRec& rec) {
        TTableRow* row = table->getRow(next);
        row->Clear();
        QByteArray signature;
        for (int32_t c = 0; c < columnCount; ++c) {
            row->setCellText(c, cellValue(columns[c], rec));
            const QByteArray text = row->getCellText(c);
            // The length in front keeps cell borders apart: "ab", "c" gives "2:ab1:c" and "a",
            // "bc" gives "1:a2:bc", while plain joining would give "abc" for both.
            signature += QByteArray::number(text.size()) + ':' + text;
        }
        row->sortId1 = rec.of(leaderClass);
        // The object holds its own copy of the combination, so the row stays usable independently
        // of the vector.
        row->attachObject(new TRelationRowObject(rec));
        // Set for a repeated row too; otherwise the final pass over the unused combinations would
        // write it once more.
        rec.used = true;
        const QByteArray lead = row->getCellText(0);
        if (!blockOpen || lead != blockLead) {
            blockOpen = true;
            blockLead = lead;
            blockRows.clear();
        }
        // Leaving without raising next lets the following combination overwrite this row. Equal
        // rows arise, for example, when a key has several holders but no person field is ticked;
        // the first combination stays with the row.
        if (blockRows.contains(signature)) return;
        blockRows.insert(signature);
        ++next;
    };
    // Groups the combinations by leader in one pass and keeps their order, so the loop over the
    // leaders need not search the whole vector each time.
    std::map<int64_t, std::vector<size_t>> byLeader;
    for (size_t i = 0; i < relations.size(); ++i) byLeader[relations[i].of(leaderClass)].push_back(i);
    for (const auto& leader : leaders) {
        const auto found = byLeader.find(leader.second);
        if (found == byLeader.end()) continue;
        for (const size_t i : found->second) write(relations[i]);
    }
    for (TRelationRec& rec : relations)
        if (!rec.used) write(rec);
    // A last row written over leaves a row behind that belongs to no relation.
    while (table->Count() > next) table->Delete(table->Count() - 1);
    if (table->Count() <= 1) return table;
    // Sorting comes last because it moves rows only within their block, after all repeats have
    // been dropped.
    if (sortColumn > 0) sortBlocksByColumn(*table, sortColumn);
    return table;
}

// Blocks keep their place in the table, and only the rows inside them are reordered.
void sortBlocksByColumn(TTable& table, int32_t column) {
    if (column <= 0) return;
    int32_t row = table.fixedRows;
    while (row < table.Count()) {
        const auto [first, last] = leaderBlockBounds(table, row);
        std::vector<TTableRow*> block;
        for (int32_t r = first; r <= last; ++r) block.push_back(table.item(r));
        // The sort is stable, so rows with equal text keep their previous order. The comparison is
        // by text without regard to case, which puts "10" before "9".
        std::stable_sort(block.begin(), block.end(), [column](const TTableRow* a, const TTableRow* b) {
            return QString::fromUtf8(a->getCellText(column))
                       .compare(QString::fromUtf8(b->getCellText(column)), Qt::CaseInsensitive) < 0;
        });
        // Puts the same row pointers back into the same range in their new order, so no row leaves
        // its block.
        for (int32_t r = first; r <= last; ++r) table.setItems(r, block[static_cast<size_t>(r - first)]);
        // last is never below row, so each pass moves on by at least one row and the loop ends.
        row = last + 1;
    }
}

} // namespace clavora
