// Growth of two administration runs with the number of records, at 5,000, 10,000 and 20,000:
//   DemoKeys/N           the demo-data window's generation of N keys in one key system (lock,
//                        whole-database reservation, reload, one bracket, one save), on an
//                        empty database each time
//   RelationsNoHolders/N the relations list led by persons over N keys without holders: the
//                        relations collected and listed (all rows form the block without leader)
// A run that grows linearly shows the same time per record at every size.
//
// Counters:
//   us/rec   time per record of the run
#include "admin/DemoDataUnit.h"
#include "admin/RelationsListUnit.h"
#include "database/HistoryUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/ListFieldsUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "foundation/BasicsUnit.h"
#include "foundation/LogFilesUnit.h"
#include "output/TableUnit.h"
#include "BenchSupport.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace clavora;

namespace {

using bench::secondsSince;
using bench::SteadyClock;

bench::QuietPresenter& presenter() {
    static bench::QuietPresenter p{true};
    return p;
}

// A new empty database in its own folder, opened as the main database.
std::unique_ptr<QTemporaryDir> openEmpty() {
    (void)mainDB().closeDB();
    resetHistoryUnit();
    auto dir = std::make_unique<QTemporaryDir>();
    if (!dir->isValid()) return nullptr;
    setHistoryDataFolder(dir->path());
    setHistoryLogSubfolder(QStringLiteral("Log"));
    if (!mainDB().openDB(dir->path(), QStringLiteral("Data"), "Clavora")) return nullptr;
    return dir;
}

TDemoRequest keysRequest(int count) {
    TDemoRequest r;
    r.cls = rcKey;
    r.count = count;
    r.first = 1;
    r.keySystem = 1;
    r.prefix = QStringLiteral("Key ");
    return r;
}

void BM_DemoKeys(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::unique_ptr<QTemporaryDir> dir = openEmpty();
        if (!dir) {
            state.SkipWithError("cannot open a database");
            return;
        }
        seedDemoRandom(4711);
        state.ResumeTiming();
        const auto t0 = SteadyClock::now();
        const int made = generateDemoRecords(keysRequest(count));
        seconds += secondsSince(t0);
        state.PauseTiming();
        if (made != count) {
            state.SkipWithError("not every key was made");
            return;
        }
        (void)mainDB().closeDB();
        (void)historyLog().flushAll(true, true);
        state.ResumeTiming();
    }
    state.counters["us/rec"] = seconds / double(state.iterations()) * 1e6 / count;
}

void BM_RelationsNoHolders(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::unique_ptr<QTemporaryDir> dir = openEmpty();
    seedDemoRandom(4711);
    if (!dir || generateDemoRecords(keysRequest(count)) != count) {
        state.SkipWithError("cannot make the keys");
        return;
    }
    TRelationsChoice choice;
    choice.leaderClass = rcPerson;
    for (const int cls : {int(rcDoor), int(rcKey), int(rcPerson), int(rcCylinder)})
        choice.lists[cls] = defaultRelationFields(cls);
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = SteadyClock::now();
        std::vector<TRelationRec> relations = collectAllRelations();
        const std::unique_ptr<TTable> table = listRelations(relations, choice);
        seconds += secondsSince(t0);
        if (!table || table->Count() != count + 1) {
            state.SkipWithError("not one row per key");
            return;
        }
    }
    state.counters["us/rec"] = seconds / double(state.iterations()) * 1e6 / count;
    (void)mainDB().closeDB();
    (void)historyLog().flushAll(true, true);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    platform::ScopedPresenter scoped(presenter());
    resetGlobalStatusList();
    setStationName("BENCH@HOST");
    userAuth().setAll(UaYesAll);
    QFile fields(QStringLiteral(CLAVORA_SOURCE_DIR "/System/Fields.csv"));
    if (!fields.open(QIODevice::ReadOnly) ||
        fieldDefinitions().parse(fieldsTextToUtf8(fields.readAll())) != TFieldsParse::ok) {
        std::fprintf(stderr, "no field definitions\n");
        return 1;
    }
    for (const int n : {5000, 10000, 20000}) {
        benchmark::RegisterBenchmark("DemoKeys", BM_DemoKeys)->Arg(n)->Unit(benchmark::kMillisecond)->Iterations(3);
        benchmark::RegisterBenchmark("RelationsNoHolders", BM_RelationsNoHolders)
            ->Arg(n)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    const int failures = bench::runBenchmarks();
    (void)mainDB().closeDB();
    resetHistoryUnit();
    benchmark::Shutdown();
    return failures ? 1 : 0;
}
