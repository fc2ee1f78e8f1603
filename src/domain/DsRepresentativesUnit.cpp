#include "domain/DsRepresentativesUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Relations.h"
#include "platform/GlobalResets.h"

namespace clavora {

TDBState dbStateOf(TMiniDB& db) {
    TDBState state;
    // Edits not yet saved do not move the change counter: such an image has no stable mark.
    if (db.isModified() || db.isCurrentChanged()) return state;
    state.valid = true;
    state.mark = TDBStateMark{&db, db.changeCounter(), db.fileStampOfImage()};
    return state;
}

namespace {

// Made once and kept for the whole run, so that databases freed during the program's exit
// still find it.
TAllDsRepresentatives& theList() {
    static TAllDsRepresentatives* list = new TAllDsRepresentatives();
    return *list;
}

void databaseFreed(TMiniDB& db) {
    theList().replaceDatabase(&db, nullptr);
}

struct HookRegistration {
    HookRegistration() { addMiniDBFreedHook(&databaseFreed); }
} const g_hook;

void resetRepresentatives() {
    theList().clear();
}
const platform::GlobalResetRegistrar g_reset("DsRepresentativesUnit", &resetRepresentatives);

} // namespace

TAllDsRepresentatives& allDsRepresentatives() {
    return theList();
}

// ---------------------------------------------------------------------------------------------

void TDsRepresentative::refresh(int64_t contextID) {
    if (!m_db) return;
    const TDBState state = dbStateOf(*m_db);
    if (state.valid && state.mark == m_seen && (contextID == 0 || contextID == m_contextID)) return;

    int64_t building = 0;
    // The preferred building: the first building linked to the context record.
    if (contextID != 0) building = mainDB().getFirstLinkedItem(contextID, rcBuilding);
    const TRepresentativeDoor found = getRepresentativeDoorOfKey(*m_db, m_recordID, building);
    m_door = found.door;
    m_building = found.building;
    m_contextID = contextID;
    // Unsaved changes leave no mark: the next request works the values out again.
    m_seen = state.valid ? state.mark : TDBStateMark{};
    if (m_owner) ++m_owner->m_computations;
}

int64_t TDsRepresentative::getDoorBuilding(int64_t contextID) {
    refresh(contextID);
    return m_building;
}

int64_t TDsRepresentative::getDoor(int64_t contextID) {
    refresh(contextID);
    return m_door;
}

int64_t getDoorBuilding(TDsRepresentative* entry, int64_t contextID) {
    return entry ? entry->getDoorBuilding(contextID) : 0;
}

int64_t getDoor(TDsRepresentative* entry, int64_t contextID) {
    return entry ? entry->getDoor(contextID) : 0;
}

// ---------------------------------------------------------------------------------------------

TDsRepresentative* TAllDsRepresentatives::findOrAdd(TMiniDB* db, int64_t recordID) {
    if (!db) return nullptr;
    const auto key = std::make_pair(static_cast<const TMiniDB*>(db), recordID);
    if (const auto it = m_index.find(key); it != m_index.end()) return it->second;
    m_entries.push_back(std::unique_ptr<TDsRepresentative>(new TDsRepresentative(this, db, recordID)));
    TDsRepresentative* entry = m_entries.back().get();
    m_index.emplace(key, entry);
    return entry;
}

void TAllDsRepresentatives::replaceDatabase(TMiniDB* oldDB, TMiniDB* newDB) {
    if (!oldDB || oldDB == newDB) return;
    for (const auto& entry : m_entries) {
        if (entry->m_db != oldDB) continue;
        m_index.erase(std::make_pair(static_cast<const TMiniDB*>(oldDB), entry->m_recordID));
        entry->m_db = newDB;
        // The new database's state is another one: its next request computes.
        entry->m_seen = TDBStateMark{};
        if (newDB)
            m_index.emplace(std::make_pair(static_cast<const TMiniDB*>(newDB), entry->m_recordID),
                            entry.get());
    }
}

void TAllDsRepresentatives::clear() {
    m_index.clear();
    m_entries.clear();
    m_computations = 0;
}

} // namespace clavora
