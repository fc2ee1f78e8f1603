#pragma once
// Double locks: pairs of keys that one holder may not hold together. A pair is a record of
// class 67 whose name is the pair's remark and whose "l16" holds the two keys; each key holds
// the record in its "l67" (all four links one way). Two keys form at most one pair; removing a
// pair unlinks its record, which stays in the database linked to nothing.
//
// Every change runs the write protocol: access lock (refused: told), reload, reservation of
// the records changed, update bracket, commit. Only keys are paired.
#include "database/ItemListUnit.h"
#include "database/MiniDBUnit.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace clavora {

// The pair record that key links ("l67") and that links other ("l16"): the first in the key's
// list; 0 when none, when an id is 0 or both are equal.
int64_t findDoubleLockRecord(TMiniDB& db, int64_t key, int64_t other);

// Results of addDoubleLock and removeDoubleLock.
enum TDoubleLockResult : int { dlRefused = 0, dlDone = 1, dlExists = 2, dlNoPair = 2, dlInvalid = 3 };
// 1 made, 2 the pair exists already (also when another workstation made it meanwhile), 3 invalid
// (an id 0, both equal, or an id that names no record), 0 refused (shown).
int addDoubleLock(TMiniDB& db, int64_t key, int64_t other, const QString& remark);
// 1 removed, 2 no such pair, 3 invalid, 0 refused (shown): the write is refused, or the user
// lacks the right of a key on the state the write reloaded (see isUnpairDenied).
int removeDoubleLock(TMiniDB& db, int64_t key, int64_t other);
// The pair's remark as typed; false when refused (shown).
bool renameDoubleLock(TMiniDB& db, int64_t record, const QString& remark);

// One row of the dialog: the partner key, its text and the pair's remark (each after a blank,
// trailing blanks cut; an empty remark gives an empty cell).
struct TDoubleLockRow {
    int64_t partner = 0;
    QString keyText;
    QString remark;
};
std::vector<TDoubleLockRow> doubleLockRows(TMiniDB& db, int64_t key);

// Pairs the shown key with every record the basket names (the shown key itself is skipped);
// made counts the pairs made now. Each partner needs the editing right of its class (for a key,
// of one of its cabinets): one refused pairs none. The caller empties the basket whatever the
// results.
struct TBasketPairing {
    int made = 0;
};
TBasketPairing pairWithBasket(TMiniDB& db, int64_t shownKey, const TItemList& basketRecords);
// Whether the user may not part the two keys: the pair is unlinked from both, so both ask their
// right (for a key, one of its cabinets). Refused: shown once. Asked before the question.
[[nodiscard]] bool isUnpairDenied(TMiniDB& db, int64_t key, int64_t other);

} // namespace clavora
