// Speed of the KWD import as the plan grows: a file of 10,000, 30,000 and 100,000 closings,
// each with its cylinder position (door) and a key, read, checked and imported into an empty
// database. The time per closing should stay flat: no lookup may scan the file or the records
// once per line.
//
// Counters:
//   closings      closings in the file
//   s_read        seconds to read the file into its lines
//   s_check       seconds of the checking pass
//   s_import      seconds of the import pass (records, links, counts, the one save)
//   us_per_close  (check + import) per closing, in microseconds
#include "database/HistoryUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LogFilesUnit.h"
#include "import/ImportKwdUnit.h"
#include "BenchSupport.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace clavora;

namespace {

using bench::QuietPresenter;
using bench::secondsSince;
using bench::SteadyClock;

// A plan of the closings: every closing with its door and key, every hundredth closing a group
// that takes the next 99 ones.
QByteArray kwdPlan(int closings) {
    QByteArray text = "O;KWD;2015\r\nL;;;Anlage Bench\r\nB;;Hauptbau;HB\r\n";
    for (int i = 0; i < closings; ++i) {
        const QByteArray n = QByteArray::number(i);
        text += "C;C" + n + ";;Z" + n + ";;ES;;;;;1\r\n";
        text += "D;T\xC3\xBCr " + n + ";;EG;;P" + n + ";L=30/35;;;;;;1;;;;;C" + n + ";HB\r\n";
        text += "K;Schl\xC3\xBCssel " + n + ";;;" + n + ";;;;;;;;2;;;;;C" + n + "\r\n";
    }
    for (int g = 0; g + 1 < closings; g += 100) {
        const QByteArray n = QByteArray::number(g);
        text += "A;G" + n + ";Gruppe " + n + ";GS" + n + ";;GS\r\n";
        for (int i = g + 1; i < std::min(g + 100, closings); ++i) text += "E;G" + n + ";C" + QByteArray::number(i) + "\r\n";
    }
    return text;
}

bool prepareDatabase(const QString& folder) {
    (void)mainDB().closeDB();
    resetHistoryUnit();
    resetKwdRunMemory();
    setHistoryDataFolder(folder);
    setHistoryLogSubfolder(QStringLiteral("Log"));
    setHistoryDatabase(&mainDB());
    return mainDB().openDB(folder, QStringLiteral("Data"), "Clavora");
}

void BM_KwdImport(benchmark::State& state) {
    const int closings = static_cast<int>(state.range(0));
    double readSeconds = 0, checkSeconds = 0, importSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("plan.kwd"));
        if (!folder.isValid() || !bench::writeSyncedFile(file, kwdPlan(closings)) || !prepareDatabase(folder.path())) {
            state.SkipWithError("cannot prepare the file or the database");
            return;
        }
        state.ResumeTiming();
        auto t0 = SteadyClock::now();
        std::optional<TKwdTextLines> lines = loadKwdFileLines(file);
        readSeconds = secondsSince(t0);
        if (!lines) {
            state.SkipWithError("the file was not read");
            return;
        }
        TKwdImport run(std::move(*lines));
        t0 = SteadyClock::now();
        const bool checked = run.runKwdImport(true, nullptr);
        checkSeconds = secondsSince(t0);
        t0 = SteadyClock::now();
        const bool imported = checked && run.runKwdImport(false, nullptr);
        importSeconds = secondsSince(t0);
        state.PauseTiming();
        TMiniDB& db = mainDB();
        if (!imported || db.countActiveItemsOfClass(rcCylinder) != closings ||
            db.countActiveItemsOfClass(rcDoor) != closings || db.countActiveItemsOfClass(rcKey) != closings) {
            std::fprintf(stderr, "checked %d imported %d cylinders %d doors %d keys %d\n", checked, imported,
                         db.countActiveItemsOfClass(rcCylinder), db.countActiveItemsOfClass(rcDoor),
                         db.countActiveItemsOfClass(rcKey));
            state.SkipWithError("the records are not as imported");
            return;
        }
        (void)db.closeDB();
        state.ResumeTiming();
    }
    state.counters["closings"] = closings;
    state.counters["s_read"] = readSeconds;
    state.counters["s_check"] = checkSeconds;
    state.counters["s_import"] = importSeconds;
    state.counters["us_per_close"] = (checkSeconds + importSeconds) * 1e6 / closings;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    QuietPresenter presenter;
    platform::ScopedPresenter scoped(presenter);
    resetGlobalStatusList();
    setStationName("BENCH@HOST");
    userAuth().setAll(UaYesAll);
    benchmark::RegisterBenchmark("KwdImport/Closings", BM_KwdImport)
        ->Arg(10000)
        ->Arg(30000)
        ->Arg(100000)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    const int benchFailures = bench::runBenchmarks();
    (void)mainDB().closeDB();
    (void)historyLog().flushAll(true, true);
    resetHistoryUnit();
    benchmark::Shutdown();
    return benchFailures ? 1 : 0;
}
