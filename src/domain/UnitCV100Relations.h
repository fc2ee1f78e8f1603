#pragma once
// Relations between keys, cylinders, doors and locking groups, in both directions, on the main
// database.
//
// A key opens a door when it is linked to the door, to one of the door's cylinders, to a group
// of such a cylinder or to a group above that group; a general master key ("kt" 5) opens every
// door of its key system ("ks"). Groups form a hierarchy: a group's "l7" lists its sub-groups
// (one way). So the keys that open a cylinder are its own keys and those of its groups and of
// every group above them; the cylinders a key closes are its own and those of its groups and of
// every group below them. A cycle of groups ends the walk.
//
// Lists are new and ordered as the links are, repetitions removed keeping the first; they
// count deleted records too unless said otherwise.
#include "database/ItemListUnit.h"
#include "foundation/SLUnit.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

namespace clavora {

class TMiniDB;

// ---------------------------------------------------------------------------------------------
// Keys and groups

// The first active key whose "kt" is "5" and whose "ks" is the key system; 0 when none. (The
// grand master key of the key system.)
int64_t masterKeyOfKeySystem(int64_t keySystem);
// The groups other than the group itself whose "l7" lists it (deleted groups too), ascending.
std::unique_ptr<TItemList> directParentGroups(int64_t group);
// Every group above the group to any depth, each once, depth first; never the group itself.
std::unique_ptr<TItemList> groupsAbove(int64_t group);
// The keys of the group and of every group above it.
std::unique_ptr<TItemList> keysOfGroup(int64_t group);
// The cylinder's keys, then the keys of each of its groups (keysOfGroup).
std::unique_ptr<TItemList> keysOfCylinder(int64_t cylinder);
// The door's keys; with withMaster for a door without cylinders the master key of the door's
// key system; then for each of its cylinders keysOfCylinder and with withMaster the master key
// of the cylinder's key system. With withBunches the key bunches of every key found follow.
std::unique_ptr<TItemList> keysOfDoor(int64_t door, bool withMaster, bool withBunches);
// Extends the list in place by the groups its entries link ("l7"), then those of the new
// entries, until nothing is added: for groups, every group below them.
void addGroupsReachable(TItemList& list);
// The groups ("l7") and the cylinders ("l6") of every key linked to the item ("l4").
std::unique_ptr<TItemList> groupsOfLinkedKeys(int64_t id);
std::unique_ptr<TItemList> cylindersOfLinkedKeys(int64_t id);
// The item's keys ("l4") followed by its key bunches ("l14"); empty for 0.
std::unique_ptr<TItemList> getKeysAndBunchesOfItem(int64_t id);

struct TSingleLockKey {
    int64_t key = 0;   // the first key without type, of type 0 or ES; 0 when none
    int32_t count = 0; // how many such keys (the walk stops at 2)
};
TSingleLockKey singleLockKeyOf(int64_t id);

// The display names of the item's keys (with withBunches also its bunches), each with the ID
// as object, ordered by the keys' sort form (classSortKey); with withKeySystem each name is
// followed by " (" + key-system name + ")" when the key has one. Nameless keys are left out.
std::unique_ptr<TStringList> linkedKeysList(int64_t id, bool withKeySystem, bool withBunches);
// That list joined with "\n" (none after the last).
QString linkedKeysText(int64_t id, bool withKeySystem, bool withBunches);

// ---------------------------------------------------------------------------------------------
// Doors of a key

// For a general master key the single entry "alle von <key system>"; otherwise the sorted texts
// ("(" form of the door's text builder) of the doors the key or bunch opens, each with the door
// as object, or "-" when there are none.
std::unique_ptr<TStringList> doorsOfKeyList(int64_t key);
// That list, each line followed by "\n".
QString doorsOfKeyText(int64_t key);

// ---------------------------------------------------------------------------------------------
// Representative door

struct TRepresentativeDoor {
    int64_t door = 0;
    int64_t building = 0;
    bool operator==(const TRepresentativeDoor&) const = default;
};
// Of the doors the key or bunch opens (less those whose "nii" is "2"): the first in the given
// building; for building 0, or when none is there, the first that has a building; else the
// first door.
TRepresentativeDoor getRepresentativeDoorOfKey(TMiniDB& db, int64_t key, int64_t building);
TRepresentativeDoor getRepresentativeDoorOfKey(int64_t key, int64_t building);

// Through the cached representative door of the key (class 4 only; '' otherwise). The context
// record's first linked building is preferred.
QString keyRepresentativeDoorName(int64_t key, int64_t context);
QString keyRepresentativeBuildingName(int64_t key, int64_t context);
struct TRoom {
    QString number; // the door's "romn"
    QString name;   // the door's "rom"
};
// None for an item that is no key or has no representative door.
std::optional<TRoom> keyRepresentativeRoom(int64_t key, int64_t context);

// ---------------------------------------------------------------------------------------------
// Double locks (class 67 records whose "l16" lists keys that must not be held together)

// The set is the list, the extra ID (when not 0) and the keys of every bunch in it. The first
// double lock linked to a member whose key list holds another member; 0 when none.
int64_t findDoubleLockInKeySet(const TItemList& keys, int64_t extraID);
// findDoubleLockInKeySet over the holder's keys and bunches followed by the list, with the
// holder as extra ID.
int64_t findDoubleLockForHolder(int64_t holder, const TItemList& list);

// ---------------------------------------------------------------------------------------------
// Clean-up of direct links. Each runs under the access lock with the concerned records
// reserved; none when the lock or the reservation was refused (shown to the user), else the
// number of links removed or made.

// Removes each direct door link of the key whose door belongs to a cylinder that the key closes
// directly or through its groups.
std::optional<int32_t> removeRedundantKeyDoorLinks(int64_t key);
// Removes each direct cylinder link of the group whose cylinder the group also reaches through
// its sub-groups.
std::optional<int32_t> removeRedundantGroupCylinderLinks(int64_t group);
// Links the key both ways to every active cylinder of the key's key system whose "k603" equals
// the locking number; an empty locking number links nothing. Links there already do not count.
std::optional<int32_t> linkCylindersByLockingNumber(int64_t key, const QString& lockingNumber);

// ---------------------------------------------------------------------------------------------
// Visibility and persons

// Whether a record may be shown to a user with these hidden buildings.
bool isItemVisibleUnderHiddenBuildings(int64_t id, const TItemList& hiddenBuildings);
// The person when it has keys; else the first active person with keys; when none: 0 without
// fallback, else the person, or when that is 0 the last active person.
int64_t personWithKeys(int64_t person, bool fallback);

} // namespace clavora
