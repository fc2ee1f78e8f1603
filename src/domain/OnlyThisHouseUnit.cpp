/*
 * Narrows the doors, keys, cylinders and persons shown by a target to one building, following
 * choices kept for the whole run. The key-system choice is switched off for a building without a
 * key system and restored for the next one that has one.
 */
#include "domain/OnlyThisHouseUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "platform/GlobalResets.h"

namespace clavora {
namespace {

struct TState {
    TOnlyThisHouseChoice choice;
    bool keySystemEnabled = true;
    // The key-system box's tick while the box is disabled.
    bool rememberedKeySystem = false;
};

TState& state() {
    static TState s;
    return s;
}

const platform::GlobalResetRegistrar g_reset("domain.OnlyThisHouseUnit", [] { state() = TState{}; });

} // namespace

TOnlyThisHouseChoice& onlyThisHouseChoice() {
    return state().choice;
}

bool onlyThisHouseKeySystemEnabled() {
    return state().keySystemEnabled;
}

// Resets the choices only; whether the key-system box is enabled and its remembered tick stay as
// they are.
void resetOnlyThisHouseForm() {
    state().choice = TOnlyThisHouseChoice{};
}

int64_t keySystemOfBuilding(int64_t building) {
    const int64_t keySystem = mainDB().getItemKeySystem(building);
    return keySystem == kBuildingKeySystemBase ? kBuildingKeySystemBase + building : keySystem;
}

bool showOnlyThisHouse(int64_t building, bool alwaysAsk, const TOnlyThisHouseAsk& ask,
                       TBuildingFilterTarget& target) {
    if (building == 0) return false;
    TState& s = state();
    const int64_t keySystem = keySystemOfBuilding(building);
    if (keySystem == 0) {
        // Saved only on the change to disabled. With the tick set, two buildings without a key
        // system in a row keep the remembered true; saving again would overwrite it with false.
        if (s.keySystemEnabled) s.rememberedKeySystem = s.choice.keySystem;
        s.choice.keySystem = false;
        s.keySystemEnabled = false;
    } else if (!s.keySystemEnabled) {
        s.choice.keySystem = s.rememberedKeySystem;
        s.keySystemEnabled = true;
    }
    if (alwaysAsk || !s.choice.dontAskAgain) {
        // Without an ask callback, a due question counts as declined and no filter is set.
        if (!ask || !ask(s.choice, s.keySystemEnabled)) return false;
    }
    const TOnlyThisHouseChoice c = s.choice;
    if (c.doors) target.filterDoorsByBuilding(building);
    if (c.keySystem && keySystem != 0) {
        target.filterKeysByKeySystem(keySystem);
        target.filterCylindersByKeySystem(keySystem);
    }
    if (c.keys) {
        target.filterKeysByBuilding(building);
        target.filterCylindersByBuilding(building);
    }
    if (c.persons) target.filterPersonsByBuilding(building);
    return true;
}

} // namespace clavora
