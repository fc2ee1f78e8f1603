/*
 * Converts and repairs the links between doors, keys, groups, cylinders and buildings in bulk. A
 * tool builds a plan of rights and hands it with a lambda to runTool; the lambda lists the record
 * IDs, changes the records one after the other and counts into the result that is shown
 * afterwards. The two tools that make cylinders for doors share a name index, built once per run
 * and extended with the cylinders they make, and one helper that links a cylinder and clears the
 * door's fields. convertKeyDoorLinks, repairLinkKinds and keepSingleLinks work straight on
 * mainDB() without starting a run, so guarding their writes is up to the caller.
 */
#include "domain/LinkRepairUnit.h"

#include "database/ItemListUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/MassDeleteUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Lookups.h"
#include "domain/UnitCV100Relations.h"
#include "foundation/MsgDlgUnit.h"

#include <QHash>

#include <vector>

namespace clavora {
namespace {

// The cylinder becomes the door's only cylinder and takes over the door's own cylinder
// fields; a refused link is listed.
void fitCylinderIntoDoor(TMiniDB& db, int64_t door, int64_t cylinder, TToolResult& r) {
    // The fields go only after the link was accepted, so a refused door keeps what was typed into
    // it. Callers copy "len" into a new cylinder before this call, because it is gone afterwards.
    if (db.replaceSingleLink(door, cylinder, rcDoor, rcCylinder)) {
        db.deleteItemField(door, "cyl");
        db.deleteItemField(door, "len");
        db.deleteItemField(door, "ks");
    } else {
        r.failures << QString::fromUtf8(db.getCachedName(door));
    }
}

using MassDeleteUnit::specialDeleteText;
using MassDeleteUnit::specialDeleteTextFmt;

// A number text as the tools read it: not a number counts 0.
int32_t numberOr0(const QByteArray& text) {
    // The whole trimmed text must be a decimal number: " 2 " gives 2, while "2a", an empty text or
    // a value beyond 32 bits gives 0.
    bool ok = false;
    const int32_t v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

// The active cylinders by key system and name as nameMatchKey gives it (with the length, when
// asked): one index per run in place of a search over all cylinders for every door. The first
// cylinder (lowest ID) of a name is the one found.
class TCylinderIndex {
public:
    TCylinderIndex(TMiniDB& db, bool withLength) : m_db(db), m_withLength(withLength) {
        TItemList cylinders;
        db.fillActiveItemsOfClass(rcCylinder, cylinders);
        m_first.reserve(cylinders.count());
        for (const int64_t c : cylinders) add(c);
    }
    // The cylinder of that name (and length), 0 when none.
    int64_t find(int64_t keySystem, const QString& name, const QString& length = QString()) const {
        // The name is folded here and the length inside key(), so callers pass both as stored. An
        // index built without length ignores that argument.
        return m_first.value(key(keySystem, nameMatchKey(name), length), 0);
    }
    // A cylinder made by the run, found by the records that follow.
    void add(int64_t cylinder) {
        // The key is read back from the record, so name, key system and length must be set before
        // a new cylinder is added; otherwise later doors would not find it.
        const QString k = key(m_db.getItemKeySystem(cylinder), nameMatchKey(QString::fromUtf8(m_db.getCachedName(cylinder))),
                              m_db.getItemFieldW(cylinder, "len"));
        // An existing entry is not overwritten, which keeps the earliest cylinder of a name as the
        // one all later doors get.
        if (!m_first.contains(k)) m_first.insert(k, cylinder);
    }

private:
    QString key(int64_t keySystem, const QString& nameKey, const QString& length) const {
        // The line breaks keep the parts apart: key system 1 with name "23" and key system 12 with
        // name "3" would both read "123" without them.
        QString k = QString::number(keySystem) + u'\n' + nameKey;
        if (m_withLength) k += u'\n' + nameMatchKey(length);
        return k;
    }
    TMiniDB& m_db;
    bool m_withLength;
    QHash<QString, int64_t> m_first;
};

} // namespace

// Doors that agree in key system, name and length share a cylinder: three such doors with no match
// in the index make one cylinder, count 1, and the second and third door find it through the
// index.
TToolResult extractCylindersFromDoors(const TToolHooks& hooks) {
    TToolPlan plan;
    plan.rights = {UserCanEditDoors};
    plan.confirmText = specialDeleteText(5);
    TToolResult result = runTool(hooks, plan, [](TToolContext& ctx, TToolResult& r) {
        TMiniDB& db = ctx.db();
        TItemList doors;
        db.fillActiveItemsOfClass(rcDoor, doors);
        ctx.setTotal(doors.count());
        TCylinderIndex cylinders(db, true);
        int32_t index = 0;
        for (const int64_t door : doors) {
            if (!ctx.step(index++)) break;
            // A door that has a cylinder link is left out, since fitting another one would replace
            // the link it has.
            if (db.hasLinksOfClass(door, rcCylinder)) continue;
            const int64_t keySystem = db.getItemKeySystem(door);
            const QByteArray name = db.getItemField(door, "cyl");
            // Key system and name are both needed to look up or create the cylinder; a missing
            // length is allowed and counts as a length of its own.
            if (keySystem == 0 || name.isEmpty()) continue;
            const QByteArray length = db.getItemField(door, "len");
            int64_t cylinder = cylinders.find(keySystem, QString::fromUtf8(name), QString::fromUtf8(length));
            if (cylinder == 0) {
                cylinder = db.newItem(rcCylinder);
                // Generating stops at the first record that cannot be made.
                if (cylinder == 0) break;
                db.setItemField(cylinder, "n", name);
                db.setItemKeySystem(cylinder, keySystem);
                db.setItemFieldIfNotEmpty(cylinder, "len", length);
                // The position is not part of the index key, so a shared cylinder carries the
                // position of the door it was made for. A cylinder found in the index keeps its
                // own fields.
                db.setItemFieldIfNotEmpty(cylinder, "pos", db.getItemField(door, "pos"));
                db.releaseCurrentItem();
                cylinders.add(cylinder);
                ++r.count;
            }
            // Reached for found and new cylinders alike, while the count above rises for new ones
            // only.
            fitCylinderIntoDoor(db, door, cylinder, r);
        }
    });
    showToolPage(hooks, result, sdpCylinders);
    showToolCount(result, 6);
    return result;
}

// Each door is judged by itself: a key on door D1 with one matching cylinder and on door D2 with
// two moves to D1's cylinder and keeps its link to D2. The answer is true once at least one door
// was converted.
bool convertKeyDoorLinks(int64_t key) {
    TMiniDB& db = mainDB();
    if (db.hasLinksOfClass(key, rcGroup)) return false;
    const int64_t keySystem = db.getItemKeySystem(key);
    TItemList doors;
    db.getItemLinks(key, rcDoor, doors);
    bool changed = false;
    for (const int64_t door : doors) {
        // With several cylinders it would be open which one the key belongs to, so such a door
        // keeps its key link.
        if (!db.isItemActive(door) || db.countLinksOfClass(door, rcCylinder) != 1) continue;
        const int64_t cylinder = db.getFirstLinkedItem(door, rcCylinder);
        if (!db.isItemActive(cylinder) || db.getItemKeySystem(cylinder) != keySystem) continue;
        // The cylinder link is made before the door link goes, so the key is not without both in
        // between.
        db.linkItems(key, cylinder, rcKey, rcCylinder);
        db.unlinkItems(key, door, rcKey, rcDoor);
        changed = true;
    }
    return changed;
}

TToolResult createCylindersForDoors(bool likeDoors, const TToolHooks& hooks) {
    TToolPlan plan;
    plan.rights = {UserCanEditDoors, UserCanEditSystems};
    TToolResult result = runTool(hooks, plan, [likeDoors](TToolContext& ctx, TToolResult& r) {
        TMiniDB& db = ctx.db();
        TItemList doors;
        db.fillActiveItemsOfClass(rcDoor, doors);
        ctx.setTotal(doors.count());
        // Lengths stay out of this index: a name counts as taken in its key system whatever the
        // length of the cylinder that has it.
        TCylinderIndex cylinders(db, false);
        int32_t index = 0;
        TItemList keys;
        for (const int64_t door : doors) {
            if (!ctx.step(index++)) break;
            if (db.hasLinksOfClass(door, rcCylinder)) continue;
            const int64_t keySystem = db.getItemKeySystem(door);
            // A door with a typed cylinder name is left to extractCylindersFromDoors, which uses
            // that name instead of a derived one.
            if (keySystem == 0 || db.hasItemField(door, "cyl")) continue;
            QByteArray name;
            QByteArray suffix;
            if (likeDoors) {
                name = db.getItemField(door, "n");
            } else {
                db.getItemLinks(door, rcKey, keys);
                if (keys.count() != 1) continue;
                name = db.getItemField(keys.get(0), "n");
                suffix = db.getItemField(keys.get(0), "n2");
            }
            if (name.isEmpty()) continue;
            QString display = QString::fromUtf8(name);
            // Builds the name as the index holds it: "n" of "K1" and "n2" of "2" give "K1 [2]". It
            // serves the lookup only; the new record gets name and suffix separately.
            if (!suffix.isEmpty()) display += QStringLiteral(" [") + QString::fromUtf8(suffix) + u']';
            // Unlike in the extraction, a cylinder that is found is not linked. Of two doors named
            // "A1" in one key system, the first gets a new cylinder and the second stays without.
            if (cylinders.find(keySystem, display) != 0) continue;
            const int64_t cylinder = db.newNamedItem(rcCylinder, name, suffix);
            // Generating stops at the first record that cannot be made.
            if (cylinder == 0) break;
            db.setItemKeySystem(cylinder, keySystem);
            // Length and position are copied before the cylinder is fitted, because fitting
            // deletes the door's "len".
            db.setItemFieldIfNotEmpty(cylinder, "len", db.getItemField(door, "len"));
            db.setItemFieldIfNotEmpty(cylinder, "pos", db.getItemField(door, "pos"));
            db.releaseCurrentItem();
            cylinders.add(cylinder);
            ++r.count;
            fitCylinderIntoDoor(db, door, cylinder, r);
        }
    });
    showToolPage(hooks, result, sdpCylinders);
    showToolCount(result, 6);
    return result;
}

TToolResult convertAllKeyDoorLinks(const TToolHooks& hooks) {
    // The keys leave their doors for the doors' cylinders: keys, doors and cylinders are written.
    TToolPlan plan;
    plan.rights = rightsOfClasses({rcKey, rcDoor, rcCylinder});
    plan.confirmText = specialDeleteText(7);
    TToolResult result = runTool(hooks, plan, [](TToolContext& ctx, TToolResult& r) {
        TItemList keys;
        ctx.db().fillActiveItemsOfClass(rcKey, keys);
        ctx.setTotal(keys.count());
        int32_t index = 0;
        for (const int64_t key : keys) {
            if (!ctx.step(index++)) break;
            // Counts keys, not links: a key converted on three doors adds 1.
            if (convertKeyDoorLinks(key)) ++r.count;
        }
    });
    showToolPage(hooks, result, sdpKeys);
    showToolCount(result, 8);
    return result;
}

TToolResult linkSingleKeysByLockingNumber(const TToolHooks& hooks) {
    TToolResult result =
        runTool(hooks, unguardedPlanWriting({rcKey, rcCylinder}), [](TToolContext& ctx, TToolResult& r) {
            TMiniDB& db = ctx.db();
            TItemList keys;
            db.fillActiveItemsOfClass(rcKey, keys);
            ctx.setTotal(keys.count());
            int32_t index = 0;
            for (const int64_t key : keys) {
                if (!ctx.step(index++)) break;
                // A missing or unreadable "kt" reads as 0 and passes; 2 and above are skipped.
                if (numberOr0(db.getItemField(key, "kt")) > 1) continue;
                if (db.hasLinksOfClass(key, rcCylinder) || db.hasLinksOfClass(key, rcGroup)) continue;
                const std::optional<int32_t> made =
                    linkCylindersByLockingNumber(key, QString::fromUtf8(db.getItemField(key, "k603")));
                // The key type is written only when at least one link was made; no value and 0
                // both leave the key as it was.
                if (made && *made > 0) {
                    db.setItemField(key, "kt", "1");
                    ++r.count;
                }
            }
        });
    showToolCount(result, 15);
    return result;
}

TToolResult removeRedundantLinks(const TToolHooks& hooks) {
    // Keys leave doors, groups leave cylinders: all four are written.
    TToolResult result =
        runTool(hooks, unguardedPlanWriting({rcKey, rcDoor, rcGroup, rcCylinder}), [](TToolContext& ctx, TToolResult& r) {
            TMiniDB& db = ctx.db();
            TItemList keys;
            TItemList groups;
            db.fillItemsOfClass(rcKey, keys);
            db.fillItemsOfClass(rcGroup, groups);
            // One progress index runs through both loops: with 10 keys and 5 groups the total is
            // 15, and the groups take steps 10 to 14.
            ctx.setTotal(keys.count() + groups.count());
            int32_t index = 0;
            for (const int64_t key : keys) {
                // Returns instead of breaking, so that a stop among the keys does not go on with
                // the groups.
                if (!ctx.step(index++)) return;
                r.count += removeRedundantKeyDoorLinks(key).value_or(0);
            }
            for (const int64_t group : groups) {
                if (!ctx.step(index++)) return;
                r.count2 += removeRedundantGroupCylinderLinks(group).value_or(0);
            }
        });
    if (result.ran())
        showToolResult(specialDeleteTextFmt(13, QString::number(result.count)) + u'\r' +
                           specialDeleteTextFmt(14, QString::number(result.count2)),
                       result.failures);
    return result;
}

// Compares the class of each listed record with the kind of the list it stands in. A door ID in a
// key's cylinder list counts 1 and, with repair, moves to that key's door list; the door's own
// lists are not touched. Without repair nothing is written.
int32_t repairLinkKinds(int cls, int kind, bool repair) {
    TMiniDB& db = mainDB();
    TItemList records;
    db.fillItemsOfClass(cls, records);
    int32_t found = 0;
    TItemList links;
    for (const int64_t id : records) {
        db.getItemLinks(id, kind, links);
        for (const int64_t other : links) {
            const int realClass = db.classOfItem(other);
            if (realClass == kind) continue;
            ++found;
            if (repair) {
                db.removeOneWayLink(id, other, kind);
                db.addOneWayLink(id, other, realClass);
            }
        }
    }
    return found;
}

TToolResult repairKeyCylinderLinkKinds(const TToolHooks& hooks) {
    TToolResult result;
    // Counting writes nothing, so it runs ahead of the tool frame, and the run is started only
    // when there is something to repair.
    if (repairLinkKinds(rcKey, rcCylinder, false) == 0) {
        MsgInfo(QStringLiteral("No incorrect connections found."));
        return result;
    }
    result = runTool(hooks, unguardedPlan(UserCanEditKeys), [](TToolContext&, TToolResult& r) {
        // The repair counts anew, so the number shown is that of the links moved in this run.
        r.count = repairLinkKinds(rcKey, rcCylinder, true);
    });
    if (result.ran())
        MsgInfo(QString::number(result.count) + QStringLiteral(" connections have been fixed."));
    return result;
}

TToolPlan moveDoorsPlan() {
    TToolPlan plan;
    plan.rights = {UserCanEditDoors};
    return plan;
}

int32_t moveDoorsToBuilding(int64_t from, int64_t to, const TToolHooks& hooks) {
    if (from == to) return -1;
    TToolResult result = runTool(hooks, moveDoorsPlan(), [from, to](TToolContext& ctx, TToolResult& r) {
        TMiniDB& db = ctx.db();
        TItemList doors;
        db.fillActiveItemsOfClass(rcDoor, doors);
        for (const int64_t door : doors) {
            // A door without building gives 0 here, so from 0 selects exactly those doors. The two
            // zero checks below then skip the side that has no building: to 0 only takes the doors
            // out of theirs.
            if (db.getFirstLinkedItem(door, rcBuilding) != from) continue;
            if (from != 0) db.unlinkItems(door, from, rcDoor, rcBuilding);
            if (to != 0) db.linkItems(door, to, rcDoor, rcBuilding);
            ++r.count;
        }
    });
    if (!result.ran()) return -1;
    // Done once after all moves instead of per door, and also when no door matched.
    mainDB().rebuildTextCacheOfClass(rcDoor);
    return result.count;
}

int32_t removeDeadBuildingLinks(int cls, bool silent, const TToolHooks& hooks) {
    TToolPlan plan;
    plan.rights = {editRightOfClass(cls)};
    plan.silent = silent;
    TToolResult result = runTool(hooks, plan, [cls](TToolContext& ctx, TToolResult& r) {
        TMiniDB& db = ctx.db();
        TItemList records;
        db.fillActiveItemsOfClass(cls, records);
        for (const int64_t id : records) {
            const int64_t building = db.getFirstLinkedItem(id, rcBuilding);
            if (building == 0) continue;
            // A link is kept only if its target is active and really a building; a deleted
            // building or a record of another class counts as dead.
            if (db.isItemActive(building) && db.classOfItem(building) == rcBuilding) continue;
            db.unlinkItems(id, building, cls, rcBuilding);
            ++r.count;
        }
    });
    return result.ran() ? result.count : -1;
}

// Works in three passes: note and detach the first link of each record of class A, strip what the
// records of class B still list, then write the noted links back. For a record linked to B1, B2
// and B3, keepFirst removes B2 and B3 and restores B1, result 2; without keepFirst all three go,
// result 3.
int32_t keepSingleLinks(int clsA, int clsB, bool keepFirst) {
    if (clsA == clsB) return 0;
    TMiniDB& db = mainDB();
    int32_t removed = 0;
    TItemList recordsA;
    TItemList recordsB;
    db.fillItemsOfClass(clsA, recordsA);
    db.fillItemsOfClass(clsB, recordsB);
    // Runs parallel to recordsA by position, so the first pass must push exactly one entry per
    // record, 0 included.
    std::vector<int64_t> noted;
    noted.reserve(static_cast<size_t>(recordsA.count()));
    for (const int64_t a : recordsA) {
        int64_t first = db.getFirstLinkedItem(a, clsB);
        if (first != 0) db.unlinkItems(a, first, clsA, clsB);
        // The first link is already off, so a link still present means there were several. The
        // count covers that first link; the others are counted in the second pass.
        if (!keepFirst && db.hasLinksOfClass(a, clsB)) {
            first = 0;
            ++removed;
        }
        // A deleted partner is not linked again.
        if (first != 0 && !db.isItemActive(first)) first = 0;
        noted.push_back(first);
    }
    TItemList links;
    for (const int64_t b : recordsB) {
        db.getItemLinks(b, clsA, links);
        for (const int64_t a : links) {
            db.unlinkItems(b, a, clsB, clsA);
            ++removed;
        }
    }
    // The noted record becomes the only link of class B (none: no link of class B left).
    QByteArray station;
    TItemList wished;
    for (int32_t i = 0; i < recordsA.count(); ++i) {
        const int64_t first = noted[static_cast<size_t>(i)];
        // Nothing noted and nothing left needs no write. If the record still lists something of
        // class B, the empty wished list below clears it.
        if (first == 0 && !db.hasLinksOfClass(recordsA.get(i), clsB)) continue;
        wished.clear();
        if (first != 0) wished.add(first);
        (void)db.setItemLinks(station, recordsA.get(i), clsA, clsB, &wished, false);
    }
    return removed;
}

} // namespace clavora
