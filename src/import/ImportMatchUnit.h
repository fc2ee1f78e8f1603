#pragma once
// Record matching of the table import: what one row says about each record class is gathered
// in a seek record; the matcher finds the existing record (database ID, external ID, then the
// name passes), creates it when that is allowed, and writes single cells into found records by
// their field definition.
//
// The matcher keeps per-run indexes of the candidates (by class and key system or building)
// so that a large table is matched in one pass over each class; every write the import makes
// through the matcher keeps those indexes true.
#include <QByteArray>
#include <QHash>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace clavora {

class TMiniDB;
struct TField;

struct TSeekItemRec {
    uint8_t cls = 0;
    int64_t keySystem = 0;
    int64_t building = 0;
    QString name;     // at most 127 characters
    QString name2;    // at most 127 characters
    int32_t dbId = 0; // < 0: do not search; 0: none; > 0: take this item when its class fits
    QString extId;    // at most 63 characters
    int64_t foundId = 0;

    void setName(const QString& text) { name = text.left(127); }
    void setName2(const QString& text) { name2 = text.left(127); }
    void setExtId(const QString& text) { extId = text.left(63); }
};

// One row's seek records, index = class.
using TSeekItemsArray = std::array<TSeekItemRec, 256>;
// Zeroes the records, each with its class, the key system and the building.
void resetSeekItems(TSeekItemsArray& recs, int64_t keySystem, int64_t building);

bool seekRecHasKey(const TSeekItemRec& rec);
// Upper case, then every blank, "-", "." and "/" removed.
QString normalizeSeekText(const QString& text);
// "Miller, Anna", "ANNA MILLER" and "Anna  Miller" name the same person.
bool samePersonName(const QString& a, const QString& b);
// "Main entrance [Lobby]" → name "Main entrance", extra "Lobby"; without brackets extra is ''.
void splitNameExtra(const QString& text, QString& name, QString& extra);

class TImportMatcher {
public:
    explicit TImportMatcher(TMiniDB& db);
    ~TImportMatcher();
    TImportMatcher(const TImportMatcher&) = delete;
    TImportMatcher& operator=(const TImportMatcher&) = delete;

    TMiniDB& db() const { return m_db; }

    // Which classes may be created: by default doors, keys, persons, cylinders, groups,
    // cabinets and key bunches.
    std::array<bool, 256> canCreateClass{};
    // Doors without a building may be taken over by a row of a building.
    bool overwriteDoors = false;

    // The found ID (also stored in rec.foundId); 0 when nothing matches.
    int64_t seekItem(TSeekItemRec& rec);
    // The record of the class by external ID, else by name, among the records of every key
    // system; 0 when there is none, or (ambiguous) when records of that name live in more than
    // one key system.
    int64_t seekInAnyKeySystem(const TSeekItemRec& rec, bool& ambiguous);
    // The created item, or the foundId already there; 0 when nothing was made.
    int64_t createItemFromSeekRec(TSeekItemRec& rec);
    // Writes one cell; false when the value was refused (unknown special key, missing
    // reference, bad date). seekRecs may be nullptr.
    bool applyImportedValue(int64_t item, const TField& field, const QString& value,
                            const TSeekItemsArray* seekRecs);

    // Writes through the matcher keep the indexes true.
    void setField(int64_t id, QByteArrayView key, const QByteArray& utf8);
    void deleteField(int64_t id, QByteArrayView key);
    void setKeySystem(int64_t id, int64_t keySystem);
    // Makes other the item's only link of otherClass.
    void setOnlyLink(int64_t id, int64_t other, int otherClass);
    // Links the two items both ways (nothing when they are linked).
    void linkItems(int64_t a, int64_t b);
    // Forgets every index (after writes that bypassed the matcher, once a run's rows are done).
    void invalidate();

private:
    // The filter of an index over every record of the class.
    static constexpr int64_t kAnyFilter = std::numeric_limits<int64_t>::min();
    struct TIndex;
    TIndex& indexOf(int cls, int64_t filter);
    // The index filter of the record: a door's building, the key system of keys, cylinders
    // and groups, else 0.
    int64_t filterOf(int cls, int64_t id);
    bool hasIndexOfClass(int cls) const;
    // Takes the record out of (remove) or puts it into the index its filter selects.
    void indexRecord(int64_t id, bool remove);
    void relinked(const std::vector<int64_t>& touched, const std::function<void()>& write);
    int64_t searchPasses(TSeekItemRec& rec, int64_t filter, bool& byExtId);

    TMiniDB& m_db;
    std::map<std::pair<int, int64_t>, std::unique_ptr<TIndex>> m_indexes;
    // Classes whose records were sorted into the indexes of every filter in one pass: a filter
    // without an index then has no record.
    std::set<int> m_partitioned;
};

} // namespace clavora
