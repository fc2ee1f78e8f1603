// Speed of the keys-and-holders list on a generated database of 100,000 records (keys, persons
// with departments, doors, buildings) with 20,000 holdings of keys by persons, beside one
// enumeration of the same keys:
//   EnumerateKeys     for every key its ID, display name and holder text: the least the list
//                     reads
//   ListByKey         the list built in the key view (every holding a row, groups marked)
//   ListByHolder      the same rearranged into the holder view (columns swapped, sorted)
// Counters:
//   x_enum   time of the pass / time of the enumeration
//   ns/key   time per key of the pass
#include "BenchSupport.h"
#include "admin/KeysHoldersListUnit.h"
#include "database/ItemLockUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "foundation/BasicsUnit.h"
#include "output/TableUnit.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

using namespace clavora;

namespace {

using bench::QuietPresenter;
using bench::secondsSince;
using bench::SteadyClock;

constexpr int kBuildings = 20;
constexpr int kDoors = 10000;
constexpr int kKeys = 50000;
// Persons make up the rest of the 100,000 records: 100000 - 20 - 10000 - 50000 = 39,980. Changing
// another count moves this one and keeps the total.
constexpr int kPersons = 100000 - kBuildings - kDoors - kKeys;
// Holding i goes to key 2 * i, so twice this number must not exceed kKeys: the last one lands on
// key 39,998 of 50,000. Beyond that the links would run into the IDs of the persons.
constexpr int kHoldings = 20000;

struct Run {
    std::unique_ptr<QTemporaryDir> dir;
    QuietPresenter presenter;
    TItemList keys;
    // Mean seconds of a pass under its name; measure() divides a later pass by the entry of its
    // reference.
    std::map<std::string, double> figures;
};

Run& run() {
    static Run r;
    return r;
}

// Gives each class one unbroken block of IDs before any record exists, so that links can be
// computed from the loop indexes. Returns false when a write fails or the keys found afterwards
// are not kKeys.
bool generate() {
    TMiniDB& db = mainDB();
    const int64_t base = db.lastID() + 1;
    const int64_t building0 = base;
    const int64_t door0 = building0 + kBuildings;
    const int64_t key0 = door0 + kDoors;
    const int64_t person0 = key0 + kKeys;
    bench::TRecordPlan plan(base, kBuildings + kDoors + kKeys + kPersons);
    for (int i = 0; i < kBuildings; ++i)
        plan.at(building0 + i) = {rcBuilding, "Building " + QByteArray::number(i), 0, -1, {}};
    for (int i = 0; i < kDoors; ++i) {
        plan.at(door0 + i) = {rcDoor, "Door " + QByteArray::number(i), 1 + i % 5, -1, {}};
        plan.linkBoth(door0 + i, building0 + i % kBuildings);
    }
    for (int i = 0; i < kKeys; ++i) {
        plan.at(key0 + i) = {rcKey, "Key " + QByteArray::number(i), 1 + i % 5, 1 + i % 4, {}};
        // Each door gets five keys: door 3 is shared by keys 3, 10003, 20003, 30003 and 40003. As
        // 10,000 is a multiple of five, a key and its door also get the same 1 + i % 5 value.
        plan.linkBoth(key0 + i, door0 + i % kDoors);
    }
    for (int i = 0; i < kPersons; ++i)
        plan.at(person0 + i) = {
            rcPerson, bench::kSurnames[i % 18] + QByteArray(" ") + QByteArray::number(i), 0, -1, {}};
    // Among the first 40,000 keys every second one is held, the rest stay free. There are fewer
    // holdings than persons, so the modulo does not wrap and nobody holds two keys.
    for (int i = 0; i < kHoldings; ++i) plan.linkBoth(key0 + i * 2, person0 + i % kPersons);
    if (!plan.write(db)) return false;

    // The holder texts and departments in a second bracket, saved once.
    {
        // Declared before the bracket so that the ticket outlives it: locals are destroyed in
        // reverse order.
        const TAccessTicket access = db.lockAccess();
        if (!access) return false;
        TUpdateBracket bracket(db);
        for (int i = 0; i < kHoldings; ++i) {
            const int64_t person = person0 + i % kPersons;
            // For i = 12 the day is 1 + 12 % 9 = 4 and the text "E<person
            // ID>=1|2025-03-04||||112". The day stays within 1 to 9, which the fixed "0" before it
            // relies on.
            db.setItemField(key0 + i * 2, "own",
                            "E" + QByteArray::number(person) + "=1|2025-03-0" +
                                QByteArray::number(1 + i % 9) + "||||" + QByteArray::number(100 + i));
            db.setItemField(key0 + i * 2, "cnt", QByteArray::number(2));
            db.setItemField(key0 + i * 2, "total", QByteArray::number(3));
        }
        for (int i = 0; i < kPersons; ++i) db.setItemField(person0 + i, "Abt", bench::kDepartments[i % 7]);
        db.releaseCurrentItem();
        if (!bracket.commit()) return false;
    }
    // Read back from the database after the commit, so the count below tests what was stored and
    // not the plan.
    db.fillItemsOfClass(rcKey, run().keys);
    return run().keys.count() == kKeys;
}

// The sum gives the reads a used result. It is no row count, which is why this pass is measured
// without a reference and so without the row check.
size_t enumerateKeys() {
    TMiniDB& db = mainDB();
    size_t sum = 0;
    for (const int64_t id : run().keys) {
        sum += static_cast<size_t>(db.getCachedName(id).size());
        sum += static_cast<size_t>(db.getItemField(id, "own").size());
    }
    return sum;
}

size_t listByKey() {
    return static_cast<size_t>(makeKeysAndHoldersTable({}, false)->Count());
}

size_t listByHolder() {
    return static_cast<size_t>(makeKeysAndHoldersTable({}, true)->Count());
}

// Google Benchmark may call a benchmark several times with growing iteration counts; the entry in
// figures is then overwritten and the last run counts.
template <size_t (*Pass)()>
void measure(benchmark::State& state, const std::string& what, const std::string& reference) {
    double total = 0;
    size_t rows = 0;
    for (auto _ : state) {
        const auto t0 = SteadyClock::now();
        rows = Pass();
        benchmark::DoNotOptimize(rows);
        total += secondsSince(t0);
    }
    const double per = state.iterations() ? total / double(state.iterations()) : 0;
    run().figures[what] = per;
    state.counters["ns/key"] = per * 1e9 / double(kKeys);
    // The empty name has no entry, so the enumeration itself gets no x_enum; neither does a list
    // when a filter left the enumeration out.
    if (run().figures.count(reference) && run().figures[reference] > 0)
        state.counters["x_enum"] = per / run().figures[reference];
    // Both views must give 20,001 rows: one for each holding and one more that the table counts.
    if (!reference.empty() && rows != size_t(kHoldings) + 1) state.SkipWithError("not one row per holding");
}

void BM_EnumerateKeys(benchmark::State& state) {
    measure<enumerateKeys>(state, "enumKeys", "");
}
void BM_ListByKey(benchmark::State& state) {
    measure<listByKey>(state, "byKey", "enumKeys");
}
void BM_ListByHolder(benchmark::State& state) {
    measure<listByHolder>(state, "byHolder", "enumKeys");
}

} // namespace

// Registered first because the two lists need its figure when they finish.
BENCHMARK(BM_EnumerateKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListByKey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListByHolder)->Unit(benchmark::kMillisecond);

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
        std::fprintf(stderr, "generating the records failed\n");
        return 1;
    }
    std::fprintf(stderr, "generated %d records in %.2f s\n", mainDB().lastID(), secondsSince(t0));
    (void)enumerateKeys(); // names are cached on first use
    const int benchFailures = bench::runBenchmarks();
    benchmark::Shutdown();
    // A message shown during the run fails it even if the benchmarks passed; the texts are printed
    // to tell why.
    const bool failed = benchFailures > 0 || !run().presenter.shown.isEmpty();
    for (const QString& text : run().presenter.shown) std::fprintf(stderr, "shown: %s\n", qPrintable(text));
    resetShellGlobals();
    // The folder holds the database, so it goes after the globals are reset. Left to the static
    // Run it would last until the statics are destroyed at exit.
    run().dir.reset();
    return failed ? 1 : 0;
}
