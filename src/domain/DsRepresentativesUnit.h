#pragma once
// The door that stands for a key (or key bunch) on lists and prints, and that door's building,
// kept per record and database. Working them out walks the key's links; lists ask for every
// key, so the values are kept and worked out again only when the database changed since (its
// change counter moved, or it holds changes not yet saved) or another context record is asked
// for.
//
// Entries are made on first request and live for the whole run; when their database is freed
// they keep answering their last values.
#include "platform/FileStamp.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace clavora {

class TMiniDB;
class TAllDsRepresentatives;

// One state of a database's image: equal marks mean the records read the same. A database
// with changes not yet saved has no mark (its image can change without the counter moving).
struct TDBStateMark {
    const TMiniDB* db = nullptr;
    int32_t changeCounter = -1;
    platform::FileStamp stamp;
    bool operator==(const TDBStateMark&) const = default;
};
// The mark of the database's image; none (valid false) while it holds unsaved changes.
struct TDBState {
    bool valid = false;
    TDBStateMark mark;
};
TDBState dbStateOf(TMiniDB& db);

class TDsRepresentative {
public:
    int64_t recordID() const { return m_recordID; }
    // nullptr after the database was freed.
    TMiniDB* database() const { return m_db; }
    TAllDsRepresentatives* owner() const { return m_owner; }

    // The building of the record's representative door for the context record (0: the last
    // computation's, as long as the database did not change).
    int64_t getDoorBuilding(int64_t contextID);
    // The record's representative door for the context record (0 as above).
    int64_t getDoor(int64_t contextID);

private:
    friend class TAllDsRepresentatives;
    TDsRepresentative(TAllDsRepresentatives* owner, TMiniDB* db, int64_t id)
        : m_recordID(id), m_db(db), m_owner(owner) {}
    void refresh(int64_t contextID);

    int64_t m_recordID;
    TMiniDB* m_db;
    TAllDsRepresentatives* m_owner;
    // The state of the database at the last computation (changeCounter -1: none yet).
    TDBStateMark m_seen;
    int64_t m_contextID = 0;
    int64_t m_building = 0;
    int64_t m_door = 0;
};

// Null-safe forms: an absent entry gives 0.
int64_t getDoorBuilding(TDsRepresentative* entry, int64_t contextID);
int64_t getDoor(TDsRepresentative* entry, int64_t contextID);

class TAllDsRepresentatives {
public:
    TAllDsRepresentatives() = default;
    TAllDsRepresentatives(const TAllDsRepresentatives&) = delete;
    TAllDsRepresentatives& operator=(const TAllDsRepresentatives&) = delete;

    // The entry of the pair, made and appended when missing; nullptr for no database.
    TDsRepresentative* findOrAdd(TMiniDB* db, int64_t recordID);
    // Every entry of the old database moves to the new one (nullptr: the old one was freed;
    // its entries keep their last values). An entry whose record the new database has an
    // entry for already stays with the old database's values but is no longer found.
    void replaceDatabase(TMiniDB* oldDB, TMiniDB* newDB);

    int32_t count() const { return static_cast<int32_t>(m_entries.size()); }
    // How many times representative doors were worked out (for the tests and the benchmark).
    int64_t computations() const { return m_computations; }
    // Drops every entry.
    void clear();

private:
    friend class TDsRepresentative;
    struct PairHash {
        size_t operator()(const std::pair<const TMiniDB*, int64_t>& p) const {
            return std::hash<const void*>()(p.first) ^
                   (std::hash<int64_t>()(p.second) * 0x9E3779B97F4A7C15ULL);
        }
    };
    std::vector<std::unique_ptr<TDsRepresentative>> m_entries;
    std::unordered_map<std::pair<const TMiniDB*, int64_t>, TDsRepresentative*, PairHash> m_index;
    int64_t m_computations = 0;
};

// The one list of the run.
TAllDsRepresentatives& allDsRepresentatives();

} // namespace clavora
