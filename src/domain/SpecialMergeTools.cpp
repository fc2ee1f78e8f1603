// Merging duplicate keys and cylinders, and generating keys from cylinders and back.
#include "database/ItemListUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/SpecialLinkToolsUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100KeySystems.h"
#include "domain/UnitCV100Lookups.h"
#include "domain/UnitCV100Stock.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"

#include <vector>

namespace clavora {
namespace {

// Empty or non-numeric text counts as 0, so a damaged count adds nothing to a sum.
int32_t numberOr0(const QByteArray& text) {
    bool ok = false;
    const int32_t v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

std::vector<int64_t> toVector(const TItemList& list) {
    return {list.begin(), list.end()};
}

// With the guard off, a record card in edit mode does not stop these tools.
TToolFrameSpec mergeSpec(TUserAuthIndex right) {
    TToolFrameSpec spec;
    spec.rights = {right};
    spec.inputGuard = false;
    return spec;
}

} // namespace

// Compares each key with the ones behind it; the first of a group of equal keys survives and takes
// over the counts of the others, which are deleted. The survivors get their new names in a second
// pass.
TToolResult mergeKeysOfEqualLocking(int64_t keySystem, const TToolHooks& hooks) {
    return runTool(hooks, mergeSpec(UserCanEditKeys), [keySystem](TToolContext& ctx, TToolResult& r) {
        TMiniDB& db = ctx.db();
        std::vector<int64_t> keys;
        for (const int64_t key : activeItemsOfClassInKeySystem(rcKey, keySystem)) {
            // Both counts must be present because the merge adds up both; keys with an "own" field
            // or a parent are left alone.
            if (db.hasItemField(key, "own") || !db.hasItemField(key, "total") || !db.hasItemField(key, "cnt") ||
                db.getParentItem(key) != 0)
                continue;
            keys.push_back(key);
        }
        // The total is that of the unmerged list. Absorbed keys leave the list, so the position
        // may end below it.
        ctx.setTotal(static_cast<int32_t>(keys.size()));
        std::vector<int64_t> absorbing;
        for (size_t i = 0; i < keys.size(); ++i) {
            // Leaving the loop instead of the function lets the renaming below still reach the
            // keys merged before a cancel.
            if (!ctx.step(static_cast<int32_t>(i))) break;
            const int64_t a = keys[i];
            bool absorbed = false;
            for (size_t j = i + 1; j < keys.size();) {
                const int64_t b = keys[j];
                // Keys are equal only when the locking and the links to all four classes agree.
                // Two empty lockings agree as well, so the links alone then decide.
                const bool same = db.getItemField(a, "k603") == db.getItemField(b, "k603") &&
                                  db.haveSameLinks(a, b, rcKeyCabinet) && db.haveSameLinks(a, b, rcCylinder) &&
                                  db.haveSameLinks(a, b, rcGroup) && db.haveSameLinks(a, b, rcDoor);
                if (!same) {
                    ++j;
                    continue;
                }
                // Read before the deletion, while the record still holds its counts.
                const int32_t count = numberOr0(db.getItemField(b, "cnt"));
                const int32_t total = numberOr0(db.getItemField(b, "total"));
                if (!db.deleteItem(b)) {
                    // Both stay as they are.
                    r.failures << QString::fromUtf8(db.getCachedName(b));
                    ++j;
                    continue;
                }
                // Counts move only after b is deleted, otherwise they would exist twice. Example:
                // a with total 5 and cnt 3 absorbs b with 2 and 1 and ends with 7 and 4.
                db.setItemFieldInt(a, "total", numberOr0(db.getItemField(a, "total")) + total);
                db.setItemFieldInt(a, "cnt", numberOr0(db.getItemField(a, "cnt")) + count);
                // The next key slides into position j, so j is not advanced: erasing 11 from 10,
                // 11, 12 puts 12 at index 1. Index i lies before j and stays valid.
                keys.erase(keys.begin() + static_cast<std::ptrdiff_t>(j));
                absorbed = true;
                ++r.count;
            }
            if (absorbed) absorbing.push_back(a);
        }
        for (const int64_t a : absorbing) {
            const QByteArray locking = db.getItemField(a, "k603");
            // Without a locking there is nothing to name the key after, so it keeps its old names.
            if (locking.isEmpty()) continue;
            db.deleteItemField(a, "n2");
            db.setItemField(a, "n", locking);
        }
    });
}

// Works like the merging of keys, except that the doors need not agree: the survivor is linked to
// the doors of all cylinders it absorbs. Each survivor is finished, with count, doors and name,
// before the next one is looked at.
TToolResult mergeCylindersOfKeySystem(int64_t keySystem, const TToolHooks& hooks) {
    return runTool(hooks, mergeSpec(UserCanEditSystems), [keySystem](TToolContext& ctx, TToolResult& r) {
        TMiniDB& db = ctx.db();
        std::vector<int64_t> cylinders;
        for (const int64_t c : activeItemsOfClassInKeySystem(rcCylinder, keySystem)) {
            // Either count field is enough here, as the amount is read through cylinderTotal and
            // written back to "ccnt".
            if (db.hasItemField(c, "own") || (!db.hasItemField(c, "total") && !db.hasItemField(c, "ccnt"))) continue;
            cylinders.push_back(c);
        }
        // Lengths are compared in reduced form, so differences in spelling that the reduction
        // removes do not keep two cylinders apart.
        auto lengthKey = [&db](int64_t c) { return reduceToAlnumAndDots(db.getItemFieldW(c, "len")); };
        ctx.setTotal(static_cast<int32_t>(cylinders.size()));
        TItemList links;
        for (size_t i = 0; i < cylinders.size(); ++i) {
            if (!ctx.step(static_cast<int32_t>(i))) break;
            const int64_t a = cylinders[i];
            TItemList doors;
            // Starts with the survivor's own doors, because the collected list is later written as
            // its door links.
            db.getItemLinks(a, rcDoor, doors);
            int32_t sum = 0;
            bool absorbed = false;
            for (size_t j = i + 1; j < cylinders.size();) {
                const int64_t b = cylinders[j];
                const bool same = db.getItemField(a, "k603") == db.getItemField(b, "k603") &&
                                  lengthKey(a) == lengthKey(b) && db.haveSameLinks(a, b, rcKey) &&
                                  db.haveSameLinks(a, b, rcGroup);
                if (!same) {
                    ++j;
                    continue;
                }
                // Count and doors of b must be fetched before the deletion; they are added to the
                // survivor's only once it has succeeded.
                const int32_t count = cylinderTotal(b);
                db.getItemLinks(b, rcDoor, links);
                if (!db.deleteItem(b)) {
                    r.failures << QString::fromUtf8(db.getCachedName(b));
                    ++j;
                    continue;
                }
                doors.addList(&links);
                sum += count;
                cylinders.erase(cylinders.begin() + static_cast<std::ptrdiff_t>(j));
                absorbed = true;
                ++r.count;
            }
            if (!absorbed) continue;
            // The sum of the absorbed cylinders is kept apart until here, so the survivor's own
            // amount is added once: 2 of its own and absorbed ones of 1 and 3 give 6.
            db.setItemFieldInt(a, "ccnt", cylinderTotal(a) + sum);
            // Merged cylinders may share a door: 4, 7 and 7, 9 become 4, 7, 9.
            doors.removeDuplicates();
            QByteArray station;
            if (!db.setItemLinks(station, a, rcCylinder, rcDoor, &doors, false))
                r.failures << QString::fromUtf8(db.getCachedName(a));
            const QByteArray locking = db.getItemField(a, "k603");
            if (!locking.isEmpty()) {
                db.deleteItemField(a, "n2");
                // Locking "A1" and length "30/35" give "A1  30/35"; trimming removes the two
                // blanks when the length is empty.
                db.setItemField(a, "n", (locking + "  " + db.getItemField(a, "len")).trimmed());
            }
        }
    });
}

// Makes a key for each cylinder without a parent, named after the cylinder (byName) or after its
// locking, and links the two. The count is of keys made, not of cylinders visited.
TToolResult newKeysLikeCylinders(int64_t keySystem, bool byName, const TToolHooks& hooks) {
    TToolResult result =
        runTool(hooks, mergeSpec(UserCanEditKeys), [keySystem, byName](TToolContext& ctx, TToolResult& r) {
            TMiniDB& db = ctx.db();
            const std::vector<int64_t> cylinders = toVector(activeItemsOfClassInKeySystem(rcCylinder, keySystem));
            ctx.setTotal(static_cast<int32_t>(cylinders.size()));
            int32_t index = 0;
            for (const int64_t c : cylinders) {
                // The index also counts cylinders skipped below, so the progress follows the list
                // and not the keys made.
                if (!ctx.step(index++)) break;
                if (db.getParentItem(c) != 0) continue;
                const QByteArray locking = db.getItemField(c, "k603");
                QByteArray name = db.getItemField(c, "n");
                QByteArray name2 = db.getItemField(c, "n2");
                QString display = QString::fromUtf8(db.getCachedName(c));
                // The display text must change along with the name, since the search for an
                // existing key uses it. A cylinder without locking offers no name and is skipped.
                if (!byName) {
                    if (locking.isEmpty()) continue;
                    name = locking;
                    name2.clear();
                    display = QString::fromUtf8(locking);
                }
                // A key of that name already in the key system is left as it is, and the cylinder
                // is not linked to it.
                if (findItemByDisplayNameInKeySystem(display, rcKey, keySystem, 0) != 0) continue;
                const int64_t key = db.newNamedItem(rcKey, name, name2);
                // When no record can be made the run ends early; the keys made before stay part of
                // it.
                if (key == 0) break;
                db.setItemKeySystem(key, keySystem);
                db.setItemFieldIfNotEmpty(key, "k603", locking);
                db.linkItems(key, c, rcKey, rcCylinder);
                ++r.count;
            }
        });
    // Told only after runTool has returned, when the wait panel is gone and the file lock given
    // back. A cancelled run that was saved reports its count too.
    if (result.ran()) MsgInfo(GetLngTextFmt(28, QString::number(result.count)));
    return result;
}

// The way back from keys to cylinders. There is no choice of name here: the cylinder takes both
// name fields of the key, and the locking only when the key has one.
TToolResult newCylindersLikeKeys(int64_t keySystem, const TToolHooks& hooks) {
    TToolResult result =
        runTool(hooks, mergeSpec(UserCanEditSystems), [keySystem](TToolContext& ctx, TToolResult& r) {
            TMiniDB& db = ctx.db();
            const std::vector<int64_t> keys = toVector(activeItemsOfClassInKeySystem(rcKey, keySystem));
            ctx.setTotal(static_cast<int32_t>(keys.size()));
            int32_t index = 0;
            for (const int64_t key : keys) {
                if (!ctx.step(index++)) break;
                if (db.getParentItem(key) != 0) continue;
                const QString display = QString::fromUtf8(db.getCachedName(key));
                if (findItemByDisplayNameInKeySystem(display, rcCylinder, keySystem, 0) != 0) continue;
                const int64_t c = db.newNamedItem(rcCylinder, db.getItemField(key, "n"), db.getItemField(key, "n2"));
                if (c == 0) break;
                db.setItemKeySystem(c, keySystem);
                db.setItemFieldIfNotEmpty(c, "k603", db.getItemField(key, "k603"));
                // The key comes first although the cylinder is the new record: the items must
                // stand in the order of the two classes behind them.
                db.linkItems(key, c, rcKey, rcCylinder);
                ++r.count;
            }
        });
    if (result.ran()) MsgInfo(GetLngTextFmt(28, QString::number(result.count)));
    return result;
}

} // namespace clavora
