// Speed of the key relations on a generated key system of 100,000 records (keys, cylinders,
// doors, nested locking groups with a few cycles, buildings, persons), each pass beside one
// enumeration of the same records:
//   KeysOfEveryCylinder     keysOfCylinder for every cylinder (groups above through the
//                           reverse "l7" index of the saved state)
//   RepresentativeCold      for every key its name and representative door, worked out, each
//                           pass on a new saved state of the database
//   RepresentativeCached    the same through the representative-door cache, warmed once
// The enumerations read, for every record of the class, its ID, its display name and one link
// field: the least a list of those records does.
//
// Counters:
//   x_enum   time of the pass / time of the enumeration of the same records
//   ns/rec   time per record of the pass
#include "database/MiniDBUnit.h"
#include "domain/DsRepresentativesUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Relations.h"
#include "database/ItemLockUnit.h"
#include "foundation/BasicsUnit.h"
#include "BenchSupport.h"

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace clavora;

namespace {

using bench::QuietPresenter;
using bench::secondsSince;
using bench::SteadyClock;

constexpr int kBuildings = 20;
constexpr int kGroups = 2000;
constexpr int kCylinders = 30000;
constexpr int kDoors = kCylinders;
constexpr int kKeys = 36000;
constexpr int kPersons = 100000 - kBuildings - kGroups - kCylinders - kDoors - kKeys;
constexpr int kKeySystems = 5;

struct Run {
    std::unique_ptr<QTemporaryDir> dir;
    QuietPresenter presenter;
    TItemList keys, cylinders;
    std::map<std::string, double> figures; // seconds per pass
    std::string failure;
};

Run& run() {
    static Run r;
    return r;
}

// The records and their links, planned by ID first, then written once each.
bool generate() {
    TMiniDB& db = mainDB();
    const int64_t base = db.lastID() + 1;
    const int64_t building0 = base;
    const int64_t group0 = building0 + kBuildings;
    const int64_t cylinder0 = group0 + kGroups;
    const int64_t door0 = cylinder0 + kCylinders;
    const int64_t key0 = door0 + kDoors;
    const int64_t person0 = key0 + kKeys;
    const int64_t total = person0 + kPersons - base;

    bench::TRecordPlan plan(base, total);
    auto at = [&](int64_t id) -> bench::TPlannedRecord& { return plan.at(id); };
    auto linkBoth = [&](int64_t a, int64_t b) { plan.linkBoth(a, b); };
    for (int i = 0; i < kBuildings; ++i)
        at(building0 + i) = {rcBuilding, "Building " + QByteArray::number(i), 0, -1, {}};
    for (int i = 0; i < kGroups; ++i) {
        at(group0 + i) = {rcGroup, "Group " + QByteArray::number(i), 1 + i % kKeySystems, -1, {}};
        // A tree of four sub-groups each; every 200th group also lists its grandparent: a cycle.
        for (int c = 4 * i + 1; c <= 4 * i + 4 && c < kGroups; ++c)
            at(group0 + i).links[rcGroup].push_back(group0 + c);
        if (i % 200 == 199) at(group0 + i).links[rcGroup].push_back(group0 + ((i - 1) / 4 - 1) / 4);
    }
    for (int i = 0; i < kCylinders; ++i)
        at(cylinder0 + i) = {rcCylinder, "Cylinder " + QByteArray::number(i), 1 + i % kKeySystems, -1, {}};
    for (int i = 0; i < kDoors; ++i) {
        at(door0 + i) = {rcDoor, "Door " + QByteArray::number(i), 1 + i % kKeySystems, -1, {}};
        linkBoth(door0 + i, cylinder0 + i);
        if (i % 7 != 0) linkBoth(door0 + i, building0 + i % kBuildings);
        if (i % 5 != 0) linkBoth(cylinder0 + i, group0 + (i * 7) % kGroups);
    }
    for (int i = 0; i < kKeys; ++i) {
        const int64_t key = key0 + i;
        at(key) = {
            rcKey, "Key " + QByteArray::number(i), 1 + i % kKeySystems, i < kKeySystems ? 5 : 1 + i % 4, {}};
        if (i < kKeySystems) continue;
        switch (i % 10) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
            linkBoth(key, group0 + (i * 13) % kGroups);
            break;
        case 6:
        case 7:
        case 8:
            linkBoth(key, cylinder0 + (i * 17) % kCylinders);
            break;
        default:
            linkBoth(key, door0 + (i * 19) % kDoors);
        }
    }
    for (int i = 0; i < kPersons; ++i) {
        at(person0 + i) = {rcPerson, "Person " + QByteArray::number(i), 0, -1, {}};
        linkBoth(person0 + i, key0 + kKeySystems + i);
    }

    if (!plan.write(db)) return false;
    db.fillItemsOfClass(rcKey, run().keys);
    db.fillItemsOfClass(rcCylinder, run().cylinders);
    return run().keys.count() == kKeys && run().cylinders.count() == kCylinders;
}

// One enumeration of the records: ID, display name and one link field each.
size_t enumerate(const TItemList& ids, int linkKind) {
    TMiniDB& db = mainDB();
    size_t sum = 0;
    TItemList links;
    for (const int64_t id : ids) {
        sum += static_cast<size_t>(db.getCachedName(id).size());
        db.getItemLinks(id, linkKind, links);
        sum += static_cast<size_t>(links.count());
    }
    return sum;
}

size_t keysOfEveryCylinder() {
    size_t sum = 0;
    for (const int64_t cylinder : run().cylinders)
        sum += static_cast<size_t>(keysOfCylinder(cylinder)->count());
    return sum;
}

size_t keyListCold() {
    TMiniDB& db = mainDB();
    size_t sum = 0;
    for (const int64_t key : run().keys) {
        sum += static_cast<size_t>(db.getCachedName(key).size());
        sum += static_cast<size_t>(getRepresentativeDoorOfKey(db, key, 0).door);
    }
    return sum;
}

size_t keyListCached() {
    TMiniDB& db = mainDB();
    size_t sum = 0;
    for (const int64_t key : run().keys) {
        sum += static_cast<size_t>(db.getCachedName(key).size());
        sum += static_cast<size_t>(getDoor(allDsRepresentatives().findOrAdd(&db, key), 0));
    }
    return sum;
}

double timeOnce(size_t (*pass)()) {
    const auto t0 = SteadyClock::now();
    benchmark::DoNotOptimize(pass());
    return secondsSince(t0);
}

void report(benchmark::State& state, const std::string& what, const std::string& reference, int64_t records) {
    const double per = state.iterations() ? run().figures[what] / double(state.iterations()) : 0;
    run().figures[what] = per;
    state.counters["ns/rec"] = per * 1e9 / double(records);
    if (run().figures.count(reference) && run().figures[reference] > 0)
        state.counters["x_enum"] = per / run().figures[reference];
}

template <size_t (*Pass)()>
void measure(benchmark::State& state, const std::string& what, const std::string& reference,
             int64_t records) {
    run().figures[what] = 0;
    for (auto _ : state) {
        const auto t0 = SteadyClock::now();
        benchmark::DoNotOptimize(Pass());
        run().figures[what] += secondsSince(t0);
    }
    report(state, what, reference, records);
}

size_t enumerateCylinders() {
    return enumerate(run().cylinders, rcKey);
}
size_t enumerateKeys() {
    return enumerate(run().keys, rcDoor);
}

void BM_EnumerateCylinders(benchmark::State& state) {
    measure<enumerateCylinders>(state, "enumCylinders", "", kCylinders);
}
void BM_KeysOfEveryCylinder(benchmark::State& state) {
    measure<keysOfEveryCylinder>(state, "keysOfCylinders", "enumCylinders", kCylinders);
}
void BM_EnumerateKeys(benchmark::State& state) {
    measure<enumerateKeys>(state, "enumKeys", "", kKeys);
}
// Every pass on a new state of the database (a header value saved before it, untimed): what a
// list meets after any change, with nothing of an earlier state to go by.
void BM_RepresentativeCold(benchmark::State& state) {
    static int pass = 0;
    run().figures["repCold"] = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (mainDB().setFileValue("BenchPass", QByteArray::number(++pass)) != rOk) {
            state.SkipWithError("the new state could not be saved");
            return;
        }
        state.ResumeTiming();
        const auto t0 = SteadyClock::now();
        benchmark::DoNotOptimize(keyListCold());
        run().figures["repCold"] += secondsSince(t0);
    }
    report(state, "repCold", "enumKeys", kKeys);
}
void BM_RepresentativeCached(benchmark::State& state) {
    allDsRepresentatives().clear();
    timeOnce(&keyListCached); // warms the cache
    const int64_t computed = allDsRepresentatives().computations();
    measure<keyListCached>(state, "repCached", "enumKeys", kKeys);
    if (allDsRepresentatives().computations() != computed) state.SkipWithError("the cache computed again");
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    platform::ScopedPresenter scoped(run().presenter);
    resetGlobalStatusList();
    setStationName("BENCH@HOST");
    run().dir = std::make_unique<QTemporaryDir>();
    if (!run().dir->isValid() || !mainDB().openDB(run().dir->path(), QStringLiteral("Data"), "Clavora")) {
        std::fprintf(stderr, "cannot open the database\n");
        return 1;
    }
    const auto t0 = SteadyClock::now();
    if (!generate()) {
        std::fprintf(stderr, "generating the key system failed\n");
        return 1;
    }
    std::fprintf(stderr, "generated %d records in %.2f s\n", mainDB().lastID(), secondsSince(t0));
    // Names are cached on first use: the first pass of any kind builds them for all.
    timeOnce(&enumerateCylinders);
    timeOnce(&enumerateKeys);

    benchmark::RegisterBenchmark("Relations/EnumerateCylinders", BM_EnumerateCylinders)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Relations/KeysOfEveryCylinder", BM_KeysOfEveryCylinder)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Relations/EnumerateKeys", BM_EnumerateKeys)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Relations/RepresentativeCold", BM_RepresentativeCold)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Relations/RepresentativeCached", BM_RepresentativeCached)
        ->Unit(benchmark::kMillisecond);
    const int benchFailures = bench::runBenchmarks();
    benchmark::Shutdown();
    const bool failed = benchFailures > 0 || !run().presenter.shown.isEmpty();
    for (const QString& text : run().presenter.shown) std::fprintf(stderr, "shown: %s\n", qPrintable(text));
    resetShellGlobals();
    run().dir.reset();
    return failed ? 1 : 0;
}
