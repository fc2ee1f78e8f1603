// Speed of the mass deletion of the special functions: 50,000 of 100,000 records (persons of one
// department, half of them holding a key, so that their links go both ways) deleted in one run
// of the tool frame (lock, whole-database reservation, reload, a journal line per record, one
// save), beside a plain write of the bytes of the resulting file.
//
// Counters:
//   x_write  time of the deletion run / time of the plain write of the same bytes
//   us/rec   time per deleted record
#include "database/HistoryUnit.h"
#include "database/ItemLockUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/MassDeleteUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "foundation/BasicsUnit.h"
#include "foundation/LogFilesUnit.h"
#include "BenchSupport.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace clavora;

namespace {

using bench::QuietPresenter;
using bench::secondsSince;
using bench::SteadyClock;

class NoReturns final : public TKeyReturnService {
public:
    bool returnKeyCopies(int64_t, const QString&) override { return true; }
    bool returnAllKeysOfPerson(int64_t, const QString&) override { return true; }
    int32_t returnHolderEntriesOfKey(int64_t, const QString&) override { return 0; }
};

constexpr int kDeleted = 50000;   // persons of the department "Abbau"; every second one holds a key
constexpr int kKeys = kDeleted / 2;
constexpr int kKept = 100000 - kDeleted - kKeys; // persons of other departments

struct Run {
    std::unique_ptr<QTemporaryDir> source; // the generated file
    std::unique_ptr<QTemporaryDir> work;
    QuietPresenter presenter{true}; // the tool's confirmation is given
    QByteArray sourceBytes;
    QByteArray resultBytes;
    double deleteSeconds = 0;
    double writeSeconds = 0;
};

Run& run() {
    static Run r;
    return r;
}

bool generate() {
    TMiniDB& db = mainDB();
    if (!db.openDB(run().source->path(), QStringLiteral("Data"), "Clavora")) return false;
    db.reserveCapacity(kDeleted + kKeys + kKept);
    db.setSaveAfterWriteBack(false);
    {
        TUpdateBracket bracket(db);
        const int64_t firstKey = db.lastID() + 1;
        for (int i = 0; i < kKeys; ++i) {
            const int64_t key = db.newItem(rcKey);
            db.setItemField(key, "n", "Key " + QByteArray::number(i));
            db.setItemField(key, "l5", QByteArray::number(firstKey + kKeys + 2 * i));
        }
        for (int i = 0; i < kDeleted; ++i) {
            const int64_t person = db.newItem(rcPerson);
            db.setItemField(person, "n", "Person " + QByteArray::number(i));
            db.setItemField(person, "Abt", "Abbau " + QByteArray::number(i % 10));
            if (i % 2 == 0) db.setItemField(person, "l4", QByteArray::number(firstKey + i / 2));
        }
        for (int i = 0; i < kKept; ++i) {
            const int64_t person = db.newItem(rcPerson);
            db.setItemField(person, "n", "Bleibt " + QByteArray::number(i));
            db.setItemField(person, "Abt", "Bestand");
        }
        db.releaseCurrentItem();    if (!bracket.commit()) return false;
    }
    db.setSaveAfterWriteBack(true);
    if (db.isModified() || db.closeDB() != rOk) return false;
    QFile f(run().source->filePath(QStringLiteral("Data.ada")));
    if (!f.open(QIODevice::ReadOnly)) return false;
    run().sourceBytes = f.readAll();
    return true;
}

// A fresh copy of the generated database, opened as the main database.
bool prepare() {
    (void)mainDB().closeDB();
    resetHistoryUnit();
    run().work = std::make_unique<QTemporaryDir>();
    if (!run().work->isValid()) return false;
    if (!bench::writeSyncedFile(run().work->filePath(QStringLiteral("Data.ada")), run().sourceBytes)) return false;
    setHistoryDataFolder(run().work->path());
    setHistoryLogSubfolder(QStringLiteral("Log"));
    return mainDB().openDB(run().work->path(), QStringLiteral("Data"), "Clavora");
}

void BM_MassDelete(benchmark::State& state) {
    NoReturns returns;
    TToolHooks hooks;
    TMassDeleteRequest request{QStringLiteral("Personen"), rcPerson, sdpPersons, 0, {}, QStringLiteral("abbau"), 0};
    run().deleteSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!prepare()) {
            state.SkipWithError("cannot prepare the database");
            return;
        }
        state.ResumeTiming();
        const auto t0 = SteadyClock::now();
        const TToolResult r = massDelete(request, returns, hooks);
        run().deleteSeconds += secondsSince(t0);
        state.PauseTiming();
        if (r.status != TToolStatus::Done || r.count != kDeleted ||
            mainDB().countActiveItemsOfClass(rcPerson) != kKept) {
            std::fprintf(stderr, "status %d count %d\n", int(r.status), r.count);
            state.SkipWithError("the deletion did not delete exactly the department");
            return;
        }
        QFile f(run().work->filePath(QStringLiteral("Data.ada")));
        if (f.open(QIODevice::ReadOnly)) run().resultBytes = f.readAll();
        state.ResumeTiming();
    }
    const double per = run().deleteSeconds / double(state.iterations());
    run().deleteSeconds = per;
    state.counters["us/rec"] = per * 1e6 / kDeleted;
    state.counters["MB"] = double(run().resultBytes.size()) / 1e6;
}

void BM_PlainWrite(benchmark::State& state) {
    const QString path = run().work->filePath(QStringLiteral("plain.bin"));
    run().writeSeconds = 0;
    for (auto _ : state) {
        const auto t0 = SteadyClock::now();
        if (!bench::writeSyncedFile(path, run().resultBytes)) {
            state.SkipWithError("cannot write");
            return;
        }
        run().writeSeconds += secondsSince(t0);
    }
    const double per = run().writeSeconds / double(state.iterations());
    if (per > 0) state.counters["x_write"] = run().deleteSeconds / per;
    state.counters["MB"] = double(run().resultBytes.size()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    platform::ScopedPresenter scoped(run().presenter);
    resetGlobalStatusList();
    setStationName("BENCH@HOST");
    userAuth().setAll(UaYesAll);
    run().source = std::make_unique<QTemporaryDir>();
    if (!run().source->isValid() || !generate()) {
        std::fprintf(stderr, "generating the database failed\n");
        return 1;
    }
    benchmark::RegisterBenchmark("MassDelete/50000of100000", BM_MassDelete)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchmark::RegisterBenchmark("MassDelete/PlainWriteOfResult", BM_PlainWrite)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);
    const int benchFailures = bench::runBenchmarks();
    (void)mainDB().closeDB();
    (void)historyLog().flushAll(true, true);
    resetHistoryUnit();
    benchmark::Shutdown();
    return benchFailures ? 1 : 0;
}
