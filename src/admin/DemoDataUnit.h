#pragma once
// Invented records for trying the program out: numbered keys, cylinders, doors or persons
// made in one go (the demo-data window) and the filling of a database that has no keys or no
// persons for the demo tour, which never reaches a file. The word lists follow the interface
// language; random choices come from one generator that tests seed.
#include <QString>
#include <QList>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace clavora {

// ---------------------------------------------------------------------------------------------
// Random choices and word lists

// Seeds the generator (tests: a fixed seed gives the same records every run). Unseeded, the
// first choice seeds it from the system.
void seedDemoRandom(uint32_t seed);
// A uniform value 0 .. below - 1 (0 for below < 1).
int demoRandomBelow(int below);

// German lists for German (7), English lists for every other language.
QStringList demoLastNames(uint8_t lang);
QStringList demoFirstNames(uint8_t lang);
QStringList demoDepartments(uint8_t lang);

// ---------------------------------------------------------------------------------------------
// Generating

struct TDemoRequest {
    int first = 1;
    int count = 100;
    int cls = 0;         // 3 doors, 4 keys, 5 persons, 6 cylinders
    QString prefix;      // with its blank already
    QString remark;
    int64_t keySystem = 0;
    int64_t building = 0;
    bool randomLinks = false;
    bool fewKeys = true; // persons: at most two keys each, else every candidate key
    // Asked before every 16th record, and before the next one once kDemoPumpEveryMs passed
    // since messages last ran: true stops the generation (what was made is saved).
    std::function<bool()> cancelled;
    // Told at each of those checks with the records done so far, and once more with last set
    // when the records are made: the save that follows can no longer be cancelled.
    std::function<void(int done, bool last)> progress;
};
inline constexpr qint64 kDemoPumpEveryMs = 100;

// Input of the window: count and first number as typed. A count below 1 or a first number below
// 1 is refused (the field goes back to "1"); a count above 20000 is cut.
struct TDemoInput {
    bool ok = false;
    int count = 0;
    int first = 0;
    QString countText; // what the count field shows afterwards
    QString firstText;
    bool countCut = false; // the count was above the maximum and is cut to it
};
// The information that the count was cut to the maximum.
QString demoCountCutText();
TDemoInput checkDemoInput(const QString& countText, const QString& firstText);
inline constexpr int kMaxDemoRecords = 20000;

// What a generation of the class may write for the logged-in user: the editing right of the
// class, as "New" on that class's card asks it (cylinders with the key-systems right). A user
// whose right to edit keys is limited to his key cabinets gets his keys in his one cabinet, as
// "New" on the keys card puts them there; without exactly one active cabinet of his the run is
// refused (demoKeyCabinetRefusal), since he could not edit keys in no cabinet. A refusal is
// shown unless silent (a database that must not be written shows its state text either way).
struct TDemoRights {
    bool denied = true;
    int64_t keyCabinet = 0; // the cabinet new keys go into; 0: none
};
TDemoRights demoRightsOf(int cls, bool silent);
// The refusal of keys to a user whose keys right is limited to his cabinets when he has not
// exactly one active cabinet: it names why the generator cannot place his keys (several
// cabinets: which one is not chosen here; none: he may not make keys).
QString demoKeyCabinetRefusal(int activeCabinets);
// The classes the logged-in user may make, in the window's order (keys, cylinders, doors,
// persons): those whose "New" right he holds; none while the database must not be written.
// A key right limited to his cabinets counts (whether he has one cabinet is asked on OK).
QList<int> demoClassesAllowed();
// Whether the window may open: with none of the classes allowed the refusal of the rights
// (UnitCV100 text 42) is shown, for a database that must not be written its state text.
bool demoWindowAllowed();

// Creates the records under exclusive access (the file lock and the whole database reserved;
// a refusal is shown and gives 0) in one update bracket that saves at its end; journal lines
// follow the save. A name that exists already is skipped and not counted. The number made.
// Nothing is made when demoRightsOf refuses the class (asked silently: the window asks aloud
// first); random links go only to records the user may link, and persons are handed only keys
// the user may issue.
int generateDemoRecords(const TDemoRequest& request);

// For the demo tour: a database without keys or without persons gets up to 15 of each, three
// doors when it has none and three cylinders (with keys, each in a door) when it has none; then
// every person is handed keys at random (booked in memory), at most two copies each. The database goes into
// its demo state first: it is never saved again in this run and every journal line is dropped, so nothing of
// the demo reaches a file or waits to be written. False when there was nothing to do or no database could be
// opened.
bool fillEmptyDatabaseWithDemoData();
// Whether the open database is in its demo state (never saved).
bool isDemoDatabase();
inline constexpr int32_t kDemoLoadState = 5;

// The records made since the program started.
int64_t& demoRecordsThisRun();

// Single records; each gives the new ID, or 0 when one of that name exists already (see the
// scopes in the .cpp). candidates: the records that may be linked.
int64_t newDemoDoor(const QString& name, const QString& remark, int64_t building, int room,
                    const QList<int64_t>& cylinders);
// A key with a cabinet has all its copies in that cabinet.
int64_t newDemoKey(const QString& name, int64_t keySystem, int keyType, int number, const QString& remark,
                   const QList<int64_t>& cylinders, int64_t cabinet = 0);
int64_t newDemoCylinder(const QString& name, int64_t keySystem, int number, const QString& remark,
                        const QList<int64_t>& keys, const QList<int64_t>& doors);
int64_t newDemoPerson(QString name, const QString& remark, bool randomLinks, int64_t building,
                      const QList<int64_t>& keys, bool fewKeys);

// The remark of invented records when none was given.
QString demoRemark();

} // namespace clavora
