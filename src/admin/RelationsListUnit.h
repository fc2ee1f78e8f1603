#pragma once
// The relations list: how keys, their holders, the doors they open and the cylinders of those
// doors hang together, as one flat output table. One record class leads (keys, persons,
// cylinders or doors); its records come in name order, each followed by the combinations it
// takes part in, with the ticked fields of the four classes as columns. Combinations whose
// leader is none of the leader records follow at the end.
//
// Every body row keeps its combination as the row's object (TRelationRowObject) and the
// leader's ID in sortId1.
#include "foundation/ListUnit.h"

#include <QList>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace clavora {

class TTable;

// One combination; 0 where a partner is absent.
struct TRelationRec {
    int64_t key = 0;
    int64_t cylinder = 0;
    int64_t door = 0;
    int64_t holder = 0;
    bool used = false;

    // The partner of the class (3 door, 4 key, 5 holder, 6 cylinder; 0 for another class).
    int64_t of(int cls) const;
};

class TRelationRowObject : public TObject {
public:
    explicit TRelationRowObject(const TRelationRec& r) : rec(r) {}
    TRelationRec rec;
};

// The combinations of every active key (ascending ID; bunches are not walked): for each door
// the key opens (with the door's first cylinder) and each person holding a copy one
// combination; only doors or only holders give one each; a key with neither gives one.
std::vector<TRelationRec> collectAllRelations();

// The field list of one class: field definitions (indexes into fieldDefinitions()) with their
// ticks, and whether the list is shown.
struct TRelationFieldList {
    std::vector<int32_t> fields;
    std::vector<bool> ticked;
    bool shown = true;
};
// The field list of the class with every definition a list may show, the first ticked.
TRelationFieldList defaultRelationFields(int cls);

struct TRelationsChoice {
    int leaderClass = 4; // 3 doors, 4 keys, 5 persons, 6 cylinders
    std::map<int, TRelationFieldList> lists;
};

// The order of the classes for a leader (the leader first); empty for another class.
QList<int> relationClassOrder(int leaderClass);

struct TRelationColumn {
    int cls = 0;
    int32_t field = 0; // index into fieldDefinitions()
};
// The columns: the leader's ticked fields (the first entry when none is ticked), then the
// ticked fields of each shown class in the leader's order. sortColumn: the column of the first
// following class whose first entry is ticked and lands above column 0; -1 when none.
std::vector<TRelationColumn> buildRelationColumns(const TRelationsChoice& choice, int32_t& sortColumn);

// The table of the relations (header row with the column captions, then the rows); nullptr for
// a leader class outside 3..6 or without relations. Equal rows of one leader block appear once;
// with a sort column the blocks are ordered by it.
std::unique_ptr<TTable> listRelations(std::vector<TRelationRec>& relations, const TRelationsChoice& choice);

// Orders the rows of each leader block by the text of the column; nothing for column 0 or less.
void sortBlocksByColumn(TTable& table, int32_t column);

} // namespace clavora
