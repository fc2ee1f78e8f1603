// Speed of the locking-plan view's matrix on a key system of 2,000 doors, each with its
// cylinder, against 300 keys (one general master key, 19 master keys over locking groups of
// about a hundred cylinders, 250 keys linked to 24 cylinders each, 30 single keys), each pass
// beside one enumeration of the same records:
//   Enumerate            for every door, cylinder and key its ID, display name and one link
//                        field: the least a view of those records reads
//   BuildMatrix          the matrix with the default columns (position, cylinder, single key)
//   BuildMatrixAll       every information column shown, sorted by door name
//   BuildMatrixCompact   unused keys hidden, single keys shown
//   AutoSize             the column widths and row heights of a built matrix
//
// Counters:
//   x_enum   time of the pass / time of the enumeration
//   ns/cell  time per cell of the matrix (rows × key columns)
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "import/PlanMatrixUnit.h"
#include "BenchSupport.h"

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

// The record counts the whole benchmark hangs on. kKeys is derived (1 + 19 + 250 + 30 = 300), so a
// changed count moves the ID layout and the final check in generate() with it.
constexpr int kDoors = 2000;
constexpr int kMasterKeys = 19;
constexpr int kGroupKeys = 250;
constexpr int kSingleKeys = 30;
constexpr int kKeys = 1 + kMasterKeys + kGroupKeys + kSingleKeys;
constexpr int kCylindersPerGroupKey = 24;

// State shared by main and the passes. A figure holds the summed seconds while its pass runs and
// the mean seconds per iteration once report() has replaced it.
struct Run {
    std::unique_ptr<QTemporaryDir> dir;
    QuietPresenter presenter;
    TItemList doors, cylinders, keys;
    std::map<std::string, double> figures;
};

Run& run() {
    static Run r;
    return r;
}

// Plans all records in memory under consecutive IDs, writes them in one go and then fills the ID
// lists that the passes read. Returns false when the write fails or the door or key count differs
// from the constants.
bool generate() {
    TMiniDB& db = mainDB();
    // The IDs follow the last one in use, in the order groups, cylinders, doors, keys. The plan
    // must span all of them: 19 + 2000 + 2000 + 300 = 4319 records.
    const int64_t base = db.lastID() + 1;
    const int64_t group0 = base;
    const int64_t cylinder0 = group0 + kMasterKeys;
    const int64_t door0 = cylinder0 + kDoors;
    const int64_t key0 = door0 + kDoors;
    bench::TRecordPlan plan(base, key0 + kKeys - base);
    for (int i = 0; i < kMasterKeys; ++i) plan.at(group0 + i) = {rcGroup, "Gruppe " + QByteArray::number(i), 1, -1, {}};
    for (int i = 0; i < kDoors; ++i) {
        // Assigning a planned record replaces it whole, so each record is assigned before it is
        // linked.
        plan.at(cylinder0 + i) = {rcCylinder, "Zyl " + QByteArray::number(i), 1, -1, {}};
        plan.at(door0 + i) = {rcDoor, QByteArray(bench::kRooms[i % 6]) + ' ' + QByteArray::number(i), 1, -1, {}};
        plan.linkBoth(door0 + i, cylinder0 + i);
        // Integer division cuts the cylinders into consecutive, nearly equal groups: cylinders 0
        // to 105 fall into group 0 (105 * 19 / 2000 = 0), cylinder 106 starts group 1, and
        // cylinder 1999 lands in group 18, the last.
        plan.linkBoth(cylinder0 + i, group0 + (i * kMasterKeys) / kDoors);
    }
    // This key gets no links here, unlike the keys below, which are linked to a group or to
    // cylinders.
    plan.at(key0) = {rcKey, "GHS", 1, 5, {}};
    for (int i = 0; i < kMasterKeys; ++i) {
        plan.at(key0 + 1 + i) = {rcKey, "HS " + QByteArray::number(i), 1, 3, {}};
        plan.linkBoth(key0 + 1 + i, group0 + i);
    }
    for (int i = 0; i < kGroupKeys; ++i) {
        const int64_t key = key0 + 1 + kMasterKeys + i;
        plan.at(key) = {rcKey, "GS " + QByteArray::number(i), 1, 2, {}};
        // The steps of 83 span at most 23 * 83 = 1909, less than the 2,000 cylinders, so a key
        // never meets the same cylinder twice even after the wrap. Key 249 starts at 1992, and its
        // second cylinder is 2075 % 2000 = 75.
        for (int c = 0; c < kCylindersPerGroupKey; ++c)
            plan.linkBoth(key, cylinder0 + (i * 8 + c * 83) % kDoors);
    }
    for (int i = 0; i < kSingleKeys; ++i) {
        const int64_t key = key0 + 1 + kMasterKeys + kGroupKeys + i;
        plan.at(key) = {rcKey, "ES " + QByteArray::number(i), 1, 1, {}};
        // There is no wrap here: the last index is 29 * 61 = 1769. With more than 33 single keys
        // the product would pass 1999 and reach the IDs of the doors.
        plan.linkBoth(key, cylinder0 + i * 61);
    }
    if (!plan.write(db)) return false;
    db.fillActiveItemsOfClass(rcDoor, run().doors);
    db.fillActiveItemsOfClass(rcCylinder, run().cylinders);
    db.fillActiveItemsOfClass(rcKey, run().keys);
    return run().doors.count() == kDoors && run().keys.count() == kKeys;
}

// The yardstick for x_enum. The name sizes and link counts are summed and returned so that the
// caller can keep the reads from being optimised away.
size_t enumerate() {
    TMiniDB& db = mainDB();
    size_t sum = 0;
    TItemList links;
    const auto pass = [&](const TItemList& ids, int kind) {
        for (const int64_t id : ids) {
            sum += static_cast<size_t>(db.getCachedName(id).size());
            db.getItemLinks(id, kind, links);
            sum += static_cast<size_t>(links.count());
        }
    };
    pass(run().doors, rcCylinder);
    pass(run().cylinders, rcKey);
    pass(run().keys, rcCylinder);
    return sum;
}

TPlanViewSettings allColumns() {
    TPlanViewSettings s;
    s.shown.fill(true);
    s.sort = TPlanSort::Door;
    return s;
}

// The information columns before the first key column are left out, so showing more of them does
// not lower ns/cell.
int64_t cellsOf(const TPlanMatrix& m) {
    return static_cast<int64_t>(m.rows.size()) * (m.grid.colCount() - m.firstKeyColumn());
}

// Turns the summed seconds of a pass into the mean and sets the counters from it. For example,
// 0.03 s over 2000 * 300 = 600,000 cells gives 50 ns/cell. Passing 0 cells leaves that counter
// out.
void report(benchmark::State& state, const std::string& what, int64_t cells) {
    const double per = state.iterations() ? run().figures[what] / double(state.iterations()) : 0;
    run().figures[what] = per;
    if (cells > 0) state.counters["ns/cell"] = per * 1e9 / double(cells);
    // Needs the mean of an earlier Enumerate pass. If a filter leaves that pass out, the figure is
    // 0 and no x_enum is reported.
    if (what != "enum" && run().figures["enum"] > 0) state.counters["x_enum"] = per / run().figures["enum"];
}

void BM_Enumerate(benchmark::State& state) {
    // The library may call a benchmark several times while it seeks the iteration count, so the
    // sum starts afresh on each call.
    run().figures["enum"] = 0;
    for (auto _ : state) {
        const auto t0 = SteadyClock::now();
        benchmark::DoNotOptimize(enumerate());
        run().figures["enum"] += secondsSince(t0);
    }
    report(state, "enum", 0);
}

// Common body of the three build passes. Its own clock covers the build alone; counting the cells,
// checking the rows and destroying the matrix fall outside the figure.
void buildPass(benchmark::State& state, const std::string& what, const TPlanViewSettings& settings,
               const TPlanQuery& query) {
    run().figures[what] = 0;
    int64_t cells = 0;
    for (auto _ : state) {
        const auto t0 = SteadyClock::now();
        const TPlanMatrix m = buildPlanMatrix(settings, query);
        run().figures[what] += secondsSince(t0);
        cells = cellsOf(m);
        // One row per door is expected whatever the settings, so a matrix that lost rows cannot
        // pass as a fast one.
        if (m.rows.size() != static_cast<size_t>(kDoors)) state.SkipWithError("rows missing");
    }
    report(state, what, cells);
}

void BM_BuildMatrix(benchmark::State& state) {
    buildPass(state, "build", TPlanViewSettings::defaults(), {1, 0, false, true});
}
void BM_BuildMatrixAll(benchmark::State& state) {
    buildPass(state, "buildAll", allColumns(), {1, 0, true, true});
}
void BM_BuildMatrixCompact(benchmark::State& state) {
    buildPass(state, "buildCompact", TPlanViewSettings::defaults(), {1, 0, true, false});
}
void BM_AutoSize(benchmark::State& state) {
    // Built once outside the loop, with every information column shown, so only the sizing is
    // timed.
    const TPlanMatrix m = buildPlanMatrix(allColumns(), {1, 0, true, true});
    TPlanSizeRules rules;
    // A fixed 7 units per character replaces real font measuring: a text of four characters is 28
    // wide.
    rules.measure = [](const QString& s) { return static_cast<int>(s.size()) * 7; };
    run().figures["size"] = 0;
    for (auto _ : state) {
        const auto t0 = SteadyClock::now();
        benchmark::DoNotOptimize(autoSizePlanGrid(m, rules));
        run().figures["size"] += secondsSince(t0);
    }
    report(state, "size", cellsOf(m));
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
    std::fprintf(stderr, "generated %d doors x %d keys in %.2f s\n", kDoors, kKeys, secondsSince(t0));
    (void)enumerate(); // names are cached on first use

    // Benchmarks run in the order they are registered. Enumerate must stay first, as the others
    // divide by its figure.
    benchmark::RegisterBenchmark("PlanView/Enumerate", BM_Enumerate)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("PlanView/BuildMatrix", BM_BuildMatrix)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("PlanView/BuildMatrixAll", BM_BuildMatrixAll)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("PlanView/BuildMatrixCompact", BM_BuildMatrixCompact)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("PlanView/AutoSize", BM_AutoSize)->Unit(benchmark::kMillisecond);
    const int benchFailures = bench::runBenchmarks();
    benchmark::Shutdown();
    // A message shown to the presenter during the run also counts as a failure, even if every
    // benchmark finished.
    const bool failed = benchFailures > 0 || !run().presenter.shown.isEmpty();
    for (const QString& text : run().presenter.shown) std::fprintf(stderr, "shown: %s\n", qPrintable(text));
    resetShellGlobals();
    // The holder is a static, so the folder is removed here explicitly, after the globals are
    // reset, and not only at program exit.
    run().dir.reset();
    return failed ? 1 : 0;
}
