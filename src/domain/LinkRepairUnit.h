#pragma once
// The conversion and repair tools of the special functions: cylinder records made from the
// cylinder data typed into doors, key-door links turned into key-cylinder links, single keys
// linked to the cylinders of their locking number, redundant and misfiled links removed, and
// the link repairs the buildings card and the settings page call directly. The tools run in the
// tool frame (ToolFrameUnit.h); the direct operations take the locks they name.
#include "domain/ToolFrameUnit.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace clavora {

// Cylinders from the cylinder name, length and position typed into doors of a key system:
// one cylinder per name and length, linked as the door's only cylinder; the door's typed
// fields go. count: the cylinders made.
TToolResult extractCylindersFromDoors(const TToolHooks& hooks);

// A cylinder for every active door of a key system without cylinder link and without typed
// cylinder name: named like the door (likeDoors), else like the door's only key (with its
// "n2"; a door with no or several keys gets none); no cylinder is made when one of that display
// name exists in the key system. The new cylinder takes the door's length and position and
// becomes its only cylinder; the door's typed fields go. count: the cylinders made.
TToolResult createCylindersForDoors(bool likeDoors, const TToolHooks& hooks);

// The key-door links of every active key without groups become key-cylinder links where the
// door is active and has exactly one active cylinder of the key's key system. count: the keys
// changed.
TToolResult convertAllKeyDoorLinks(const TToolHooks& hooks);
// The conversion of one key (inside a run); true when it changed.
bool convertKeyDoorLinks(int64_t key);

// Every active single key (a "kt" of 1 or less) without cylinder and group links is linked to
// the cylinders of its key system with its locking number and becomes a single key ("kt" 1).
// count: the keys linked.
TToolResult linkSingleKeysByLockingNumber(const TToolHooks& hooks);

// The redundant door links of every key (count) and the redundant cylinder links of every group
// (count2).
TToolResult removeRedundantLinks(const TToolHooks& hooks);

// The IDs in the link list "l" + kind of the records of the class (deleted ones included) that
// belong to another class; with repair they move to the list of their real class (one way each).
// The number found.
int32_t repairLinkKinds(int cls, int kind, bool repair);
// The key-cylinder link repair: a count first; nothing to repair answers count 0 without a run.
TToolResult repairKeyCylinderLinkKinds(const TToolHooks& hooks);

// Moves the active doors whose first building link is from (0: doors without building) to the
// building to. The number moved; -1 when not done (equal buildings, a card in edit mode, the
// file lock refused or another workstation working: shown).
int32_t moveDoorsToBuilding(int64_t from, int64_t to, const TToolHooks& hooks);
// The plan of that move, for asking its rights before the questions that lead up to it.
TToolPlan moveDoorsPlan();

// Removes the first building link of every active record of the class that names no active
// building, both ways. The number removed; -1 when not done (messages only unless silent).
int32_t removeDeadBuildingLinks(int cls, bool silent, const TToolHooks& hooks);

// Leaves every record of class a with at most one link of class b (its first; without
// keepFirst none when it had several) and no record of class b with links to class a beyond
// those. The number of links removed. Takes no lock: the caller holds it.
int32_t keepSingleLinks(int clsA, int clsB, bool keepFirst);

// ----- merging and generating (LinkRepairMerges.cpp) ------------------------------------------

// Keys of the key system without holder text, with "total" and "cnt" and without parent that
// agree in locking number and in their cabinet, cylinder, group and door links are merged into
// the first: its counts take the others', the others are deleted, and a merged key with a
// locking number is named by it. count: the keys deleted.
TToolResult mergeKeysOfEqualLocking(int64_t keySystem, const TToolHooks& hooks);
// Cylinders of the key system without holder text and with a count that agree in locking
// number, length, key and group links are merged into the first: count and doors go over, the
// others are deleted, and a merged cylinder with a locking number is named by it and its length.
// count: the cylinders deleted.
TToolResult mergeCylindersOfKeySystem(int64_t keySystem, const TToolHooks& hooks);
// A key for every active cylinder of the key system without parent, named like the cylinder
// (byName) or by its locking number, unless a key of that name exists; linked to the cylinder.
// Stops at the first key that cannot be made. count: the keys made.
TToolResult newKeysLikeCylinders(int64_t keySystem, bool byName, const TToolHooks& hooks);
// A cylinder for every active key of the key system without parent unless one of its name
// exists; linked to the key. count: the cylinders made.
TToolResult newCylindersLikeKeys(int64_t keySystem, const TToolHooks& hooks);

// Keys of the key system with holder text but without door, cylinder and group links take over
// the links, locking number, key type, a longer name and the copy counts of the only key
// without holder text whose name they start (up to a character that is no ASCII letter or
// digit) or, failing that, whose name is the same after normalising; that key is deleted.
// count: the keys deleted.
TToolResult mergeKeyWithSimilar(int64_t keySystem, const TToolHooks& hooks);
// The only candidate other than self whose upper-case name starts with the upper-case name
// followed by its end or a character that is no ASCII letter or digit; 0 for none or several.
int64_t findUniqueNamePrefix(const QString& name, const std::vector<int64_t>& candidates, int64_t self);
// The only candidate other than self whose name equals the name after removing characters up
// to code 32, '-', '/' and '_' and upper-casing (both sides); 0 for none or several.
int64_t findUniqueSameNormalizedName(const QString& name, const std::vector<int64_t>& candidates, int64_t self);

} // namespace clavora
