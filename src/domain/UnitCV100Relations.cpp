/*
 * Answers what follows from the links between keys, groups, cylinders, doors and persons, and
 * edits a few of those links. Most group, key and door queries build a short-lived Relations,
 * which borrows the shared Snapshot when the database state is valid and otherwise owns a private
 * one; the snapshot fills its tables on first demand. Lists go to the caller as unique_ptr, empty
 * for ids below 1 where that is checked. The editing functions run in a fixed order: lock and
 * reload, work out the changes, reserve the records, change them in a bracket, commit.
 */
#include "domain/UnitCV100Relations.h"

#include "database/MandantUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/DsRepresentativesUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100SortKeys.h"
#include "platform/GlobalResets.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace clavora {

namespace {

// ---------------------------------------------------------------------------------------------
// What the relations need beyond one record's links: the groups above a group (the reverse of
// "l7", which only the whole class can tell) and the master key of each key system. Both are
// built once for a saved state of the database and kept while that state lasts; while the
// database holds unsaved changes each query builds its own.

class Snapshot {
public:
    // Starts with empty tables; each is filled by the first question that needs it. The mark never
    // changes afterwards, so the db given to the methods must be the one the mark was taken from,
    // in the same state. Relations keeps to this by passing its own m_db.
    explicit Snapshot(TDBStateMark mark) : m_mark(mark) {}
    const TDBStateMark& mark() const { return m_mark; }

    // The groups that link directly to this one, a single step up. A group without parents gets
    // the shared empty m_none, so the returned reference stays good as long as the snapshot does.
    const std::vector<int64_t>& parentsOf(TMiniDB& db, int64_t group) {
        if (!m_parentsBuilt) buildParents(db);
        const auto it = m_parents.find(group);
        return it == m_parents.end() ? m_none : it->second;
    }
    // 0 stands for "no master key", and ids below 1 are answered before the pass over all active
    // keys is spent on them.
    int64_t masterKeyOf(TMiniDB& db, int64_t keySystem) {
        if (keySystem < 1) return 0;
        if (!m_mastersBuilt) buildMasters(db);
        const auto it = m_masters.find(keySystem);
        return it == m_masters.end() ? 0 : it->second;
    }

    // The keys of a group and of the groups above it, once worked out (nullptr: not yet).
    const std::vector<int64_t>* groupKeys(int64_t group) const {
        const auto it = m_groupKeys.find(group);
        return it == m_groupKeys.end() ? nullptr : &it->second;
    }
    // The reference handed back points into the map. An unordered_map leaves its elements where
    // they are when it grows, so keeping the keys of further groups does not invalidate it.
    const std::vector<int64_t>& keepGroupKeys(int64_t group, std::vector<int64_t> keys) {
        return m_groupKeys[group] = std::move(keys);
    }

    // The group and every group below it ("l7"), depth first in link order, each once: the
    // order in which a key's walk through its groups meets them.
    const std::vector<int64_t>& groupClosure(TMiniDB& db, int64_t group) {
        // Closures are kept per starting group, not shared between them: the closure of a
        // sub-group is walked anew when it is asked for itself.
        if (const auto it = m_closures.find(group); it != m_closures.end()) return it->second;
        std::vector<int64_t> order;
        std::unordered_set<int64_t> visited;
        std::vector<int64_t> pending{group};
        TItemList links;
        while (!pending.empty()) {
            const int64_t g = pending.back();
            pending.pop_back();
            // A group reachable by two paths can be pending twice; the second time it is dropped
            // here. The same test ends the walk when "l7" links form a cycle.
            if (!visited.insert(g).second) continue;
            order.push_back(g);
            db.getItemLinks(g, rcGroup, links);
            // Pushed last to first, so that the first link is popped first. With group 1 linking
            // to 2 and 3, and 2 linking to 4, the stack goes 1, then 3 2, then 3 4, then 3, which
            // gives the order 1, 2, 4, 3.
            for (int32_t i = links.count() - 1; i >= 0; --i)
                if (!visited.count(links.get(i))) pending.push_back(links.get(i));
        }
        return m_closures[group] = std::move(order);
    }
    // The doors of the cylinders of the group itself ("l6", then each cylinder's "l3").
    const std::vector<int64_t>& ownDoorsOfGroup(TMiniDB& db, int64_t group) {
        // A door with two cylinders in the group stands here twice, as nothing removes
        // repetitions. The consumer, RepresentativeChoice::consider, is not disturbed by a door
        // met again.
        if (const auto it = m_groupDoors.find(group); it != m_groupDoors.end()) return it->second;
        std::vector<int64_t> doors;
        TItemList cylinders;
        TItemList links;
        db.getItemLinks(group, rcCylinder, cylinders);
        for (const int64_t cylinder : cylinders) {
            db.getItemLinks(cylinder, rcDoor, links);
            doors.insert(doors.end(), links.begin(), links.end());
        }
        return m_groupDoors[group] = std::move(doors);
    }
    // The active doors of the key system (its own or its first cylinder's "ks"), ascending. One
    // pass over the doors fills the lists of every key system.
    const std::vector<int64_t>& doorsOfKeySystem(TMiniDB& db, int64_t keySystem) {
        if (!m_systemDoorsBuilt) buildSystemDoors(db);
        const auto it = m_systemDoors.find(keySystem);
        return it == m_systemDoors.end() ? m_none : it->second;
    }
    // What the choice of a representative door asks of a door: whether it is left out ("nii"
    // is "2") and its first building.
    struct DoorFacts {
        bool excluded = false;
        int64_t building = 0;
    };
    // Returned by value, so callers may keep the facts. They cost a field read and a link lookup
    // per door, and the doors of popular groups come up again for key after key.
    DoorFacts doorFacts(TMiniDB& db, int64_t door) {
        if (const auto it = m_doorFacts.find(door); it != m_doorFacts.end()) return it->second;
        const DoorFacts facts{db.getItemField(door, "nii") == "2", db.getFirstLinkedItem(door, rcBuilding)};
        m_doorFacts.emplace(door, facts);
        return facts;
    }

private:
    void buildParents(TMiniDB& db) {
        // Set before the pass and regardless of its outcome: a database without nested groups
        // leaves m_parents empty, and the flag is what stops each later query from scanning again.
        m_parentsBuilt = true;
        TItemList groups;
        TItemList subs;
        db.fillItemsOfClass(rcGroup, groups);
        for (const int64_t group : groups) {
            db.getItemLinks(group, rcGroup, subs);
            for (const int64_t sub : subs) {
                // A group linked to itself is not its own parent.
                if (sub == group) continue;
                std::vector<int64_t>& parents = m_parents[sub];
                // Groups come in ascending order: a repeated link repeats the last entry.
                if (parents.empty() || parents.back() != group) parents.push_back(group);
            }
        }
    }
    void buildSystemDoors(TMiniDB& db) {
        m_systemDoorsBuilt = true;
        TItemList doors;
        db.fillActiveItemsOfClass(rcDoor, doors);
        for (const int64_t door : doors) {
            const int64_t own = db.getItemKeySystem(door);
            if (own > 0) m_systemDoors[own].push_back(door);
            const int64_t cylinder = db.getFirstLinkedItem(door, rcCylinder);
            const int64_t ofCylinder = cylinder > 0 ? db.getItemKeySystem(cylinder) : 0;
            // A door whose own key system differs from its cylinder's belongs to both lists: own 3
            // and cylinder 5 puts it under 3 and under 5. When both are 3, the comparison with own
            // keeps it from being entered twice.
            if (ofCylinder > 0 && ofCylinder != own) m_systemDoors[ofCylinder].push_back(door);
        }
    }
    void buildMasters(TMiniDB& db) {
        m_mastersBuilt = true;
        TItemList keys;
        db.fillActiveItemsOfClass(rcKey, keys);
        for (const int64_t key : keys) {
            // Type "5" is the general master key; active keys of other types are passed over. One
            // without a key system cannot be looked up and is left out below.
            if (db.getItemField(key, "kt") != "5") continue;
            const int64_t keySystem = db.getItemKeySystem(key);
            if (keySystem > 0) m_masters.emplace(keySystem, key); // the first one stays
        }
    }

    TDBStateMark m_mark;
    bool m_parentsBuilt = false;
    bool m_mastersBuilt = false;
    bool m_systemDoorsBuilt = false;
    std::unordered_map<int64_t, std::vector<int64_t>> m_parents;
    std::unordered_map<int64_t, int64_t> m_masters;
    std::unordered_map<int64_t, std::vector<int64_t>> m_groupKeys;
    std::unordered_map<int64_t, std::vector<int64_t>> m_closures;
    std::unordered_map<int64_t, std::vector<int64_t>> m_groupDoors;
    std::unordered_map<int64_t, std::vector<int64_t>> m_systemDoors;
    std::unordered_map<int64_t, DoorFacts> m_doorFacts;
    // The answer of parentsOf and doorsOfKeySystem when there is no entry. Being a member, it
    // gives those methods something lasting to refer to.
    const std::vector<int64_t> m_none;
};

// One snapshot for the whole program, of one database state at a time. Queries that alternate
// between two databases replace it at each change. As a function-local static it is made on the
// first call, whatever the order in which the file-level objects are set up.
std::unique_ptr<Snapshot>& cachedSnapshot() {
    static std::unique_ptr<Snapshot> snapshot;
    return snapshot;
}

void dropSnapshot() {
    cachedSnapshot().reset();
}
const platform::GlobalResetRegistrar g_reset("UnitCV100Relations", &dropSnapshot);

// The mark holds the database's address. Once the object is freed, another database could come to
// lie at the same address, so a snapshot of the freed one must not stay behind to be compared with
// it.
void databaseFreed(TMiniDB& db) {
    auto& snapshot = cachedSnapshot();
    if (snapshot && snapshot->mark().db == &db) snapshot.reset();
}
// Its one instance, g_hook, exists only for its constructor, which registers databaseFreed during
// static initialisation.
struct HookRegistration {
    HookRegistration() { addMiniDBFreedHook(&databaseFreed); }
} const g_hook;

// One query's view of the database.
class Relations {
public:
    // Picks the snapshot for the whole life of the object. m_snapshot is only borrowed when it
    // points into the cache, and a Relations made for another state replaces what is cached there;
    // so an instance is meant to serve one query and not to be kept.
    explicit Relations(TMiniDB& db) : m_db(db) {
        const TDBState state = dbStateOf(db);
        if (!state.valid) {
            // Without a valid state there is no mark to recognise the tables by later. They are
            // collected in a snapshot that dies with this query and leaves the cached one
            // untouched.
            m_own = std::make_unique<Snapshot>(TDBStateMark{});
            m_snapshot = m_own.get();
            return;
        }
        auto& cached = cachedSnapshot();
        if (!cached || !(cached->mark() == state.mark)) cached = std::make_unique<Snapshot>(state.mark);
        m_snapshot = cached.get();
    }

    TMiniDB& db() { return m_db; }
    Snapshot& snapshot() { return *m_snapshot; }
    const std::vector<int64_t>& parentsOf(int64_t group) { return m_snapshot->parentsOf(m_db, group); }
    int64_t masterKeyOf(int64_t keySystem) { return m_snapshot->masterKeyOf(m_db, keySystem); }

    // Depth first, each group once, the group itself never.
    void addGroupsAbove(int64_t group, TItemList& out) {
        // Seeded with the start group, so a cycle leading back to it neither lists it nor walks it
        // again.
        std::unordered_set<int64_t> visited{group};
        struct Frame {
            int64_t group;
            size_t next;
        };
        // Each frame remembers which parent comes next, which gives the order of a recursive walk
        // without recursion. If 1 lies in 2 and 3, and 2 lies in 4, the result is 2, 4, 3.
        std::vector<Frame> stack{{group, 0}};
        while (!stack.empty()) {
            Frame& top = stack.back();
            const std::vector<int64_t>& parents = parentsOf(top.group);
            if (top.next >= parents.size()) {
                stack.pop_back();
                continue;
            }
            // The position is advanced before the push further down: push_back may move the
            // frames, and `top` must not be used after it.
            const int64_t parent = parents[top.next++];
            if (!visited.insert(parent).second) continue;
            out.add(parent);
            stack.push_back({parent, 0});
        }
    }

    void addKeysOfGroup(int64_t group, TItemList& out, std::unordered_set<int64_t>& seen) {
        for (const int64_t key : keysOfGroup(group))
            if (seen.insert(key).second) out.add(key);
    }

    // Lists of many cylinders ask for the same groups again and again: kept per state.
    const std::vector<int64_t>& keysOfGroup(int64_t group) {
        // Worked out once per group: its own keys first, then those of the groups above in the
        // order of addGroupsAbove, each key once. The callers' own `seen` sets are not involved,
        // so the kept list does not depend on who asked first.
        if (const std::vector<int64_t>* kept = m_snapshot->groupKeys(group)) return *kept;
        TItemList above;
        addGroupsAbove(group, above);
        TItemList keys;
        std::unordered_set<int64_t> seen;
        addLinksOf(group, rcKey, keys, seen);
        for (const int64_t g : above) addLinksOf(g, rcKey, keys, seen);
        return m_snapshot->keepGroupKeys(group, std::vector<int64_t>(keys.begin(), keys.end()));
    }

    void addKeysOfCylinder(int64_t cylinder, TItemList& out, std::unordered_set<int64_t>& seen) {
        addLinksOf(cylinder, rcKey, out, seen);
        // A list of its own and not m_links: addKeysOfGroup may end in addLinksOf, which refills
        // m_links while this loop is still running.
        TItemList groups;
        m_db.getItemLinks(cylinder, rcGroup, groups);
        for (const int64_t group : groups) addKeysOfGroup(group, out, seen);
    }

    // The common case of a list, a cylinder in one group without keys of its own, without
    // hashing: the group's kept keys are free of repetitions already.
    bool keysOfCylinderInOneGroup(int64_t cylinder, TItemList& out) {
        // On false, `out` has not been touched, so keysOfCylinder can go on to the general path
        // with the same list. The answer is the same either way; only the work differs.
        if (m_db.countLinksOfClass(cylinder, rcKey) != 0) return false;
        const int64_t group = m_db.getOnlyLinkedItem(cylinder, rcGroup);
        if (group == 0) return false;
        const std::vector<int64_t>& keys = keysOfGroup(group);
        out.ensureCapacity(static_cast<int32_t>(keys.size()));
        for (const int64_t key : keys) out.add(key);
        return true;
    }

    // Appends the linked ids of one class that `seen` does not hold yet, in link order. Sharing
    // one `seen` over several calls is what keeps a combined list free of repetitions, so it must
    // know all that `out` already holds.
    void addLinksOf(int64_t id, int kind, TItemList& out, std::unordered_set<int64_t>& seen) {
        m_db.getItemLinks(id, kind, m_links);
        for (const int64_t v : m_links)
            if (seen.insert(v).second) out.add(v);
    }

private:
    TMiniDB& m_db;
    Snapshot* m_snapshot = nullptr;
    std::unique_ptr<Snapshot> m_own;
    // Scratch list of addLinksOf, kept as a member so that its storage can be used again. Its
    // content lasts only until the next call.
    TItemList m_links;
};

// A double lock's own list of keys.
constexpr int kDoubleLockKeys = 16;

std::unique_ptr<TItemList> newList() {
    return std::make_unique<TItemList>();
}

void addUnique(TItemList& out, std::unordered_set<int64_t>& seen, int64_t id) {
    if (seen.insert(id).second) out.add(id);
}

// The record being edited and its link partners, as the decimal texts reserveItems takes. Both
// ends of each link are thus reserved before it is made or cut.
QByteArrayList idEntries(int64_t first, const TItemList& more) {
    QByteArrayList entries;
    entries.reserve(more.count() + 1);
    entries.append(QByteArray::number(first));
    for (const int64_t id : more) entries.append(QByteArray::number(id));
    return entries;
}

// The access lock taken and the database reloaded; false when refused (the lock shows its own
// message) or the file cannot be read.
bool lockAndReload(TMiniDB& db, TAccessTicket& ticket) {
    // The ticket belongs to the caller, so the lock lasts beyond this function and covers the
    // decision, the reservation and the save.
    ticket = db.lockAccess();
    if (!ticket) return false;
    return db.reloadDB() < rlNoAccess;
}

// The cylinders reached through the group's sub-groups, the group itself not counted again
// when a cycle leads back to it.
std::unordered_set<int64_t> cylindersBelowGroup(TMiniDB& db, int64_t group) {
    std::unordered_set<int64_t> cylinders;
    // If a cycle let the group in again, its own cylinders would all count as reached from below,
    // and removeRedundantGroupCylinderLinks would cut every one of its direct links.
    std::unordered_set<int64_t> visited{group};
    std::vector<int64_t> pending;
    TItemList links;
    db.getItemLinks(group, rcGroup, links);
    pending.assign(links.begin(), links.end());
    while (!pending.empty()) {
        const int64_t g = pending.back();
        pending.pop_back();
        if (!visited.insert(g).second) continue;
        db.getItemLinks(g, rcCylinder, links);
        cylinders.insert(links.begin(), links.end());
        db.getItemLinks(g, rcGroup, links);
        pending.insert(pending.end(), links.begin(), links.end());
    }
    return cylinders;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Keys and groups

int64_t masterKeyOfKeySystem(int64_t keySystem) {
    return Relations(mainDB()).masterKeyOf(keySystem);
}

// One step up only; groupsAbove goes on to the top.
std::unique_ptr<TItemList> directParentGroups(int64_t group) {
    auto list = newList();
    if (group < 1) return list;
    Relations r(mainDB());
    for (const int64_t parent : r.parentsOf(group)) list->add(parent);
    return list;
}

std::unique_ptr<TItemList> groupsAbove(int64_t group) {
    auto list = newList();
    if (group < 1) return list;
    Relations(mainDB()).addGroupsAbove(group, *list);
    return list;
}

std::unique_ptr<TItemList> keysOfGroup(int64_t group) {
    auto list = newList();
    if (group < 1) return list;
    std::unordered_set<int64_t> seen;
    Relations(mainDB()).addKeysOfGroup(group, *list, seen);
    return list;
}

// Keys linked to the cylinder itself come first, then those of its groups and of the groups above
// them, each key once. Tries the one-group shortcut before it sets up a `seen` set.
std::unique_ptr<TItemList> keysOfCylinder(int64_t cylinder) {
    auto list = newList();
    if (cylinder < 1) return list;
    Relations r(mainDB());
    if (r.keysOfCylinderInOneGroup(cylinder, *list)) return list;
    std::unordered_set<int64_t> seen;
    r.addKeysOfCylinder(cylinder, *list, seen);
    return list;
}

// Collects in a fixed order: the door's own keys, then per cylinder its keys and the master key of
// its key system, and last the bunches. All steps share one `seen`, so two cylinders of the same
// key system add their master key once.
std::unique_ptr<TItemList> keysOfDoor(int64_t door, bool withMaster, bool withBunches) {
    auto list = newList();
    if (door < 1) return list;
    Relations r(mainDB());
    TMiniDB& db = r.db();
    std::unordered_set<int64_t> seen;
    r.addLinksOf(door, rcKey, *list, seen);
    TItemList cylinders;
    db.getItemLinks(door, rcCylinder, cylinders);
    // The door's own key system decides only when there is no cylinder to ask.
    if (withMaster && cylinders.count() == 0)
        if (const int64_t master = r.masterKeyOf(db.getItemKeySystem(door))) addUnique(*list, seen, master);
    for (const int64_t cylinder : cylinders) {
        r.addKeysOfCylinder(cylinder, *list, seen);
        if (withMaster)
            if (const int64_t master = r.masterKeyOf(db.getItemKeySystem(cylinder)))
                addUnique(*list, seen, master);
    }
    if (withBunches) {
        // A copy, because the loop appends to *list. The bunches added must not be walked as if
        // they were keys, and growing the list under its own iteration would upset the loop.
        const TItemList keys = *list;
        for (const int64_t key : keys) r.addLinksOf(key, rcKeyBunch, *list, seen);
    }
    return list;
}

// Extends the caller's list in place, with its entries as starting points. From {5}, where 5 links
// to 7 and 7 to 5 and 9, it becomes {5, 7, 9}: the link back to 5 is already in `seen`, which also
// ends cycles.
void addGroupsReachable(TItemList& list) {
    TMiniDB& db = mainDB();
    std::unordered_set<int64_t> seen(list.begin(), list.end());
    TItemList links;
    // Entries appended are visited in turn: the passes of "add the links of the new ones".
    for (int32_t i = 0; i < list.count(); ++i) {
        db.getItemLinks(list.get(i), rcGroup, links);
        for (const int64_t g : links)
            if (seen.insert(g).second) list.add(g);
    }
}

namespace {
// Two steps: from the record to its keys, and from each key to its direct links of the wanted
// class, each result once. Groups further up or down are not followed.
std::unique_ptr<TItemList> linksOfLinkedKeys(int64_t id, int kind) {
    auto list = newList();
    if (id < 1) return list;
    TMiniDB& db = mainDB();
    TItemList keys;
    TItemList links;
    db.getItemLinks(id, rcKey, keys);
    std::unordered_set<int64_t> seen;
    for (const int64_t key : keys) {
        db.getItemLinks(key, kind, links);
        for (const int64_t v : links) addUnique(*list, seen, v);
    }
    return list;
}
} // namespace

std::unique_ptr<TItemList> groupsOfLinkedKeys(int64_t id) {
    return linksOfLinkedKeys(id, rcGroup);
}

std::unique_ptr<TItemList> cylindersOfLinkedKeys(int64_t id) {
    return linksOfLinkedKeys(id, rcCylinder);
}

std::unique_ptr<TItemList> getKeysAndBunchesOfItem(int64_t id) {
    auto list = newList();
    if (id < 1) return list;
    TMiniDB& db = mainDB();
    db.getItemLinks(id, rcKey, *list);
    TItemList bunches;
    db.getItemLinks(id, rcKeyBunch, bunches);
    list->addList(&bunches);
    return list;
}

// Tells none, one and several apart, and no more: counting stops at 2. The key returned is the
// first match, so it is the single one only when count is 1.
TSingleLockKey singleLockKeyOf(int64_t id) {
    TSingleLockKey result;
    if (id < 1) return result;
    TMiniDB& db = mainDB();
    TItemList keys;
    db.getItemLinks(id, rcKey, keys);
    for (const int64_t key : keys) {
        // No type, 0 or ES (1).
        if (db.getItemFieldInt(key, "kt") >= 2) continue;
        if (result.count == 0) result.key = key;
        if (++result.count == 2) break;
    }
    return result;
}

std::unique_ptr<TStringList> linkedKeysList(int64_t id, bool withKeySystem, bool withBunches) {
    auto list = std::make_unique<TStringList>();
    if (id < 1) return list;
    TMiniDB& db = mainDB();
    struct Entry {
        QString text;
        QString sortForm;
        int64_t id;
    };
    std::vector<Entry> entries;
    auto addAll = [&](int kind) {
        TItemList ids;
        db.getItemLinks(id, kind, ids);
        for (const int64_t v : ids) {
            QString text = QString::fromUtf8(db.getCachedName(v));
            // Records without a name are left out, not shown as blank lines.
            if (text.isEmpty()) continue;
            if (withKeySystem) {
                const QString system = keySystemNameOfItem(v);
                if (!system.isEmpty()) text += QStringLiteral(" (") + system + u')';
            }
            // Made from the full text, so the key system in brackets takes part in the order, and
            // made before the text is moved into the entry.
            QString sortForm = classSortKey(kind, text);
            entries.push_back({std::move(text), std::move(sortForm), v});
        }
    };
    addAll(rcKey);
    if (withBunches) addAll(rcKeyBunch);
    // Entries are gathered keys first, then bunches. The stable sort keeps that order, and the
    // link order within each class, where two sort forms differ at most in case.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.sortForm.compare(b.sortForm, Qt::CaseInsensitive) < 0;
    });
    list->setCapacity(static_cast<int>(entries.size()));
    for (const Entry& e : entries) list->addObject(TCodePageString(e.text), itemIDToObject(e.id));
    return list;
}

// The lines are joined, so there is no newline after the last one; doorsOfKeyText ends each line
// with one.
QString linkedKeysText(int64_t id, bool withKeySystem, bool withBunches) {
    const auto list = linkedKeysList(id, withKeySystem, withBunches);
    QStringList lines;
    for (int i = 0; i < list->count(); ++i) lines.append(list->getWide(i));
    return lines.join(u'\n');
}

// ---------------------------------------------------------------------------------------------
// Doors of a key

std::unique_ptr<TStringList> doorsOfKeyList(int64_t key) {
    auto list = std::make_unique<TStringList>();
    TMiniDB& db = mainDB();
    // A general master key gets one line that names its key system in place of a long list of
    // doors. That line carries no door id.
    if (const int64_t keySystem = masterKeySystemOf(db, key)) {
        list->add(TCodePageString(UnitCV100::GetText(19) + u' ' + keySystemName(keySystem)));
        return list;
    }
    // Different doors can have the same text. Each entry carries its own door's id, so all of them
    // have to stay in the list.
    list->setDuplicates(dupAccept);
    list->setSorted(true);
    const auto doors = doorsOpenedBy(db, key);
    list->beginUpdate();
    for (const int64_t door : *doors) {
        const QByteArray text = db.buildItemText(door, false, '(');
        if (!text.isEmpty()) list->addObject(TCodePageString(text, kCpUtf8), itemIDToObject(door));
    }
    list->endUpdate();
    // A key that opens nothing still gives one line, again without an id; callers must not take
    // each entry for a door.
    if (list->count() == 0) list->add(TCodePageString("-"));
    return list;
}

QString doorsOfKeyText(int64_t key) {
    const auto list = doorsOfKeyList(key);
    QString text;
    for (int i = 0; i < list->count(); ++i) text += list->getWide(i) + u'\n';
    return text;
}

// ---------------------------------------------------------------------------------------------
// Representative door

namespace {

// The choice among the doors a key opens, met in the order of doorsOpenedBy (a door met again
// changes nothing, so the walk needs no list of its own).
class RepresentativeChoice {
public:
    RepresentativeChoice(Relations& r, int64_t building) : m_r(r), m_building(building) {}

    // Walks the doors of the key or bunch until the choice is made.
    void walk(int64_t item) {
        TMiniDB& db = m_r.db();
        // A bunch is treated as its keys in link order. The candidates found so far carry over
        // from key to key, so a door in the wanted building on a later key still beats a fallback
        // from an earlier one.
        if (item >= 1 && db.getItemClass(item) == rcKeyBunch) {
            TItemList keys;
            db.getItemLinks(item, rcKey, keys);
            for (const int64_t key : keys)
                if (walkKey(key)) return;
            return;
        }
        walkKey(item);
    }
    // From best to weakest: a door that met the wish, the first door with some building, the first
    // door at all. Door 0 means none of them was found.
    TRepresentativeDoor result() const {
        if (m_found.door != 0) return m_found;
        return m_firstWithBuilding.door != 0 ? m_firstWithBuilding : m_firstDoor;
    }

private:
    // The key's doors, its cylinders' doors, then those of its groups and the groups below
    // them; a general master key: every door of its key system. True when chosen.
    bool walkKey(int64_t key) {
        TMiniDB& db = m_r.db();
        Snapshot& s = m_r.snapshot();
        // A general master key is answered from its key system alone; its direct links are not
        // looked at.
        if (const int64_t keySystem = masterKeySystemOf(db, key))
            return consider(s.doorsOfKeySystem(db, keySystem));
        if (key < 1) return false;
        TItemList links;
        db.getItemLinks(key, rcDoor, links);
        if (consider(links)) return true;
        TItemList cylinders;
        db.getItemLinks(key, rcCylinder, cylinders);
        for (const int64_t cylinder : cylinders) {
            db.getItemLinks(cylinder, rcDoor, links);
            if (consider(links)) return true;
        }
        TItemList groups;
        db.getItemLinks(key, rcGroup, groups);
        for (const int64_t group : groups)
            for (const int64_t g : s.groupClosure(db, group))
                if (consider(s.ownDoorsOfGroup(db, g))) return true;
        return false;
    }
    // Say building 7 is wanted and the doors are 11 (excluded), 12 (no building), 13 (building 4)
    // and 14 (building 7). 12 becomes m_firstDoor, 13 becomes m_firstWithBuilding, 14 is m_found
    // and stops the walk. Without 14 the result is 13. With m_building 0 any building will do, and
    // 13 ends the walk at once.
    template <class List> bool consider(const List& doors) {
        for (const int64_t door : doors) {
            const Snapshot::DoorFacts facts = m_r.snapshot().doorFacts(m_r.db(), door);
            if (facts.excluded) continue;
            if (m_firstDoor.door == 0) m_firstDoor = {door, facts.building};
            if (facts.building == 0) continue;
            if (m_building == 0 || facts.building == m_building) {
                m_found = {door, facts.building};
                return true;
            }
            if (m_firstWithBuilding.door == 0) m_firstWithBuilding = {door, facts.building};
        }
        return false;
    }

    Relations& m_r;
    int64_t m_building;
    // Set once, together with the return of true that ends the walk. The two fallbacks below are
    // each set by the first door that fits and not replaced.
    TRepresentativeDoor m_found;
    TRepresentativeDoor m_firstDoor;
    TRepresentativeDoor m_firstWithBuilding;
};

} // namespace

// The key may also be a bunch. A wanted building is a preference, not a filter: the door returned
// can lie elsewhere or have no building, so callers who care must compare the building in the
// result.
TRepresentativeDoor getRepresentativeDoorOfKey(TMiniDB& db, int64_t key, int64_t building) {
    if (key < 1) return {};
    // The groups below a group, their doors and the doors' facts are worked out once for a
    // saved state of the database, not again for every key.
    Relations r(db);
    RepresentativeChoice choice(r, building);
    choice.walk(key);
    return choice.result();
}

TRepresentativeDoor getRepresentativeDoorOfKey(int64_t key, int64_t building) {
    return getRepresentativeDoorOfKey(mainDB(), key, building);
}

namespace {
// Gives nullptr for anything but a key, bunches included, in contrast to
// getRepresentativeDoorOfKey, which accepts both.
TDsRepresentative* representativeOfKey(int64_t key) {
    TMiniDB& db = mainDB();
    if (key < 1 || db.getItemClass(key) != rcKey) return nullptr;
    return allDsRepresentatives().findOrAdd(&db, key);
}
} // namespace

QString keyRepresentativeDoorName(int64_t key, int64_t context) {
    const int64_t door = getDoor(representativeOfKey(key), context);
    return door ? QString::fromUtf8(mainDB().getCachedName(door)) : QString();
}

QString keyRepresentativeBuildingName(int64_t key, int64_t context) {
    const int64_t doorBuilding = getDoorBuilding(representativeOfKey(key), context);
    // The building's plain name: its short code belongs to lists, not to a key's door line.
    return doorBuilding ? mainDB().getItemFieldW(doorBuilding, "n") : QString();
}

// No value means there is no door; a door whose room fields are empty gives a TRoom with empty
// texts.
std::optional<TRoom> keyRepresentativeRoom(int64_t key, int64_t context) {
    const int64_t door = getDoor(representativeOfKey(key), context);
    if (door == 0) return std::nullopt;
    TMiniDB& db = mainDB();
    return TRoom{db.getItemFieldW(door, "romn"), db.getItemFieldW(door, "rom")};
}

// ---------------------------------------------------------------------------------------------
// Double locks

int64_t findDoubleLockInKeySet(const TItemList& keys, int64_t extraID) {
    TMiniDB& db = mainDB();
    TItemList members;
    std::unordered_set<int64_t> seen;
    for (const int64_t id : keys) addUnique(members, seen, id);
    // 0 means no extra record. Any other id is treated as one more member, with its bunch keys if
    // it is a bunch.
    if (extraID != 0) addUnique(members, seen, extraID);
    TItemList links;
    // The count is fixed before the list grows: only the records given are opened as bunches, not
    // the keys those bunches add.
    const int32_t given = members.count();
    for (int32_t i = 0; i < given; ++i) {
        const int64_t id = members.get(i);
        if (db.getItemClass(id) != rcKeyBunch) continue;
        db.getItemLinks(id, rcKey, links);
        for (const int64_t key : links) addUnique(members, seen, key);
    }
    // A lock counts when it lists a member other than the one it was reached from. Given key 4 and
    // bunch 20 with keys 6 and 8, the members are 4, 20, 6, 8; if lock 30 lists 4 and 8, member 4
    // leads to 30, which finds 8 and is returned. A lock that lists only 4 is passed over. The
    // first hit ends the search.
    TItemList locks;
    for (const int64_t member : members) {
        db.getItemLinks(member, rcDoubleLock, locks);
        for (const int64_t lock : locks) {
            db.getItemLinks(lock, kDoubleLockKeys, links);
            for (const int64_t other : links)
                if (other != member && seen.count(other)) return lock;
        }
    }
    return 0;
}

// Tests the list together with what the holder already has. The holder goes in as the extra
// member, so if it is itself a key, its own double locks are checked too.
int64_t findDoubleLockForHolder(int64_t holder, const TItemList& list) {
    auto set = getKeysAndBunchesOfItem(holder);
    set->addList(&list);
    return findDoubleLockInKeySet(*set, holder);
}

// ---------------------------------------------------------------------------------------------
// Clean-up of direct links

std::optional<int32_t> removeRedundantKeyDoorLinks(int64_t key) {
    // Three outcomes: 0 when there is nothing to remove, a positive count when links were cut and
    // saved, no value when the lock, the reload, the reservation or the save failed.
    if (key < 1) return 0;
    TMiniDB& db = mainDB();
    TAccessTicket ticket;
    if (!lockAndReload(db, ticket)) return std::nullopt;
    TItemList direct;
    db.getItemLinks(key, rcDoor, direct);
    if (direct.count() == 0) return 0;
    TItemList reached;
    const auto cylinders = cylindersClosedBy(db, key, true, true);
    for (const int64_t cylinder : *cylinders) addDoorsOfCylinder(db, cylinder, reached);
    // With direct doors 5, 6 and 9, and cylinders that lead to 5, 9 and 12, the links to 5 and 9
    // are redundant and the result is 2. Door 6 keeps its link, the only way the key has to it
    // here.
    const std::unordered_set<int64_t> reachedSet(reached.begin(), reached.end());
    TItemList redundant;
    for (const int64_t door : direct)
        if (reachedSet.count(door) && redundant.indexOf(door) < 0) redundant.add(door);
    if (redundant.count() == 0) return 0;
    const TItemReservation reservation = db.reserveItems(idEntries(key, redundant));
    if (!reservation) {
        showEditRejected(reservation.blockingStation(), true);
        return std::nullopt;
    }
    // The changes count only once commit succeeds; leaving the function without it throws them
    // away.
    TUpdateBracket bracket(db);
    for (const int64_t door : redundant) db.unlinkItems(key, door, rcKey, rcDoor);
    if (!bracket.commit()) return std::nullopt; // the failed save was shown
    return redundant.count();
}

// Works like removeRedundantKeyDoorLinks, one level over. If the group links to cylinders 10 and
// 11 and a sub-group also holds 11, the link to 11 is cut and 1 returned; 11 is still reached
// through the sub-group.
std::optional<int32_t> removeRedundantGroupCylinderLinks(int64_t group) {
    if (group < 1) return 0;
    TMiniDB& db = mainDB();
    TAccessTicket ticket;
    if (!lockAndReload(db, ticket)) return std::nullopt;
    TItemList direct;
    db.getItemLinks(group, rcCylinder, direct);
    if (direct.count() == 0) return 0;
    const std::unordered_set<int64_t> below = cylindersBelowGroup(db, group);
    TItemList redundant;
    for (const int64_t cylinder : direct)
        if (below.count(cylinder) && redundant.indexOf(cylinder) < 0) redundant.add(cylinder);
    // Leaves before any reservation is made, so a call with nothing to do neither disturbs other
    // stations nor saves.
    if (redundant.count() == 0) return 0;
    const TItemReservation reservation = db.reserveItems(idEntries(group, redundant));
    if (!reservation) {
        showEditRejected(reservation.blockingStation(), true);
        return std::nullopt;
    }
    TUpdateBracket bracket(db);
    for (const int64_t cylinder : redundant) db.unlinkItems(group, cylinder, rcGroup, rcCylinder);
    if (!bracket.commit()) return std::nullopt; // the failed save was shown
    return redundant.count();
}

std::optional<int32_t> linkCylindersByLockingNumber(int64_t key, const QString& lockingNumber) {
    // An empty number would match every cylinder without one.
    if (key < 1 || lockingNumber.isEmpty()) return 0;
    TMiniDB& db = mainDB();
    TAccessTicket ticket;
    if (!lockAndReload(db, ticket)) return std::nullopt;
    const int64_t keySystem = db.getItemKeySystem(key);
    TItemList cylinders;
    db.fillActiveItemsOfClass(rcCylinder, cylinders);
    // Only cylinders of the key's own key system with exactly this number, and not yet linked to
    // the key. The result therefore counts new links, and a second call with the same number finds
    // nothing and returns 0.
    TItemList wanted;
    for (const int64_t cylinder : cylinders)
        if (db.getItemKeySystem(cylinder) == keySystem &&
            db.getItemFieldW(cylinder, "k603") == lockingNumber && !db.isLinkedTo(key, rcCylinder, cylinder))
            wanted.add(cylinder);
    if (wanted.count() == 0) return 0;
    const TItemReservation reservation = db.reserveItems(idEntries(key, wanted));
    if (!reservation) {
        showEditRejected(reservation.blockingStation(), true);
        return std::nullopt;
    }
    TUpdateBracket bracket(db);
    for (const int64_t cylinder : wanted) db.linkItems(key, cylinder, rcKey, rcCylinder);
    if (!bracket.commit()) return std::nullopt; // the failed save was shown
    return wanted.count();
}

// ---------------------------------------------------------------------------------------------
// Visibility and persons

bool isItemVisibleUnderHiddenBuildings(int64_t id, const TItemList& hiddenBuildings) {
    TMiniDB& db = mainDB();
    auto hidden = [&](int64_t building) { return hiddenBuildings.indexOf(building) >= 0; };
    // False for an empty list, which is why the cases below have to decide for themselves what
    // having no doors means. A door without a building counts as shown, and only a door's first
    // building is asked.
    auto anyDoorShown = [&](const TItemList& doors) {
        for (const int64_t door : doors) {
            const int64_t building = db.getFirstLinkedItem(door, rcBuilding);
            if (building == 0 || !hidden(building)) return true;
        }
        return false;
    };
    // Ids below 1 are not looked up; they take class 0 and end in the default, visible.
    switch (id >= 1 ? db.getItemClass(id) : 0) {
    case rcBuilding:
        return !hidden(id);
    case rcDoor:
    case rcPerson: {
        const int64_t building = db.getFirstLinkedItem(id, rcBuilding);
        return building == 0 || !hidden(building);
    }
    case rcKey:
        return anyDoorShown(*doorsRelatedTo(db, id));
    // A cylinder without doors stays visible, while a key without doors does not, even when no
    // building is hidden.
    case rcCylinder: {
        const auto doors = doorsRelatedTo(db, id);
        return doors->count() == 0 || anyDoorShown(*doors);
    }
    default:
        return true;
    }
}

// The given person wins if keys are linked to that record; otherwise the first active person with
// keys is taken, whoever that is. Callers must therefore expect an id other than the one they
// passed.
int64_t personWithKeys(int64_t person, bool fallback) {
    TMiniDB& db = mainDB();
    if (person >= 1 && db.countLinksOfClass(person, rcKey) > 0) return person;
    TItemList persons;
    db.fillActiveItemsOfClass(rcPerson, persons);
    for (const int64_t p : persons)
        if (db.countLinksOfClass(p, rcKey) > 0) return p;
    // Reached only when no active person holds a key. Without the fallback that is reported as 0;
    // with it, a given person is returned although no key is linked to them.
    if (!fallback) return 0;
    return person != 0 ? person : persons.get(persons.count() - 1);
}

} // namespace clavora
