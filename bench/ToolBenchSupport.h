// Shared pieces of the benchmarks of the database tools: the generated database kept as bytes,
// a fresh working copy opened as the main database before every run, the bytes of the result,
// and the plain write of those bytes the run is measured against.
#pragma once

#include "BenchSupport.h"
#include "database/HistoryUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/ToolFrameUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "foundation/BasicsUnit.h"
#include "foundation/LogFilesUnit.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

namespace clavora::bench {

struct ToolRun {
    std::unique_ptr<QTemporaryDir> source; // the generated file
    std::unique_ptr<QTemporaryDir> work;
    QuietPresenter presenter{true}; // the tool's confirmation is given
    QByteArray sourceBytes;
    QByteArray resultBytes;
    double toolSeconds = 0;
    double writeSeconds = 0;
};

inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const bool ok = f.write(bytes) == bytes.size() && f.flush() && ::fsync(f.handle()) == 0;
    f.close();
    return ok;
}

inline bool readBytes(const QString& path, QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    bytes = f.readAll();
    return true;
}

// After the generation: the closed database file kept as bytes.
inline bool keepSource(ToolRun& run) {
    return readBytes(run.source->filePath(QStringLiteral("Data.ada")), run.sourceBytes);
}

// A fresh copy of the generated database, opened as the main database.
inline bool prepareCopy(ToolRun& run) {
    (void)mainDB().closeDB();
    resetHistoryUnit();
    run.work = std::make_unique<QTemporaryDir>();
    if (!run.work->isValid()) return false;
    if (!writeFile(run.work->filePath(QStringLiteral("Data.ada")), run.sourceBytes)) return false;
    setHistoryDataFolder(run.work->path());
    setHistoryLogSubfolder(QStringLiteral("Log"));
    return mainDB().openDB(run.work->path(), QStringLiteral("Data"), "Clavora");
}

// After a run: the saved file kept as bytes.
inline void keepResult(ToolRun& run) {
    (void)readBytes(run.work->filePath(QStringLiteral("Data.ada")), run.resultBytes);
}

// The plain write of the result's bytes; x_write is the tool's time per run over it.
inline void plainWriteOfResult(benchmark::State& state, ToolRun& run) {
    const QString path = run.work->filePath(QStringLiteral("plain.bin"));
    run.writeSeconds = 0;
    for (auto _ : state) {
        const auto t0 = SteadyClock::now();
        if (!writeFile(path, run.resultBytes)) {
            state.SkipWithError("cannot write");
            return;
        }
        run.writeSeconds += secondsSince(t0);
    }
    const double per = run.writeSeconds / double(state.iterations());
    if (per > 0) state.counters["x_write"] = run.toolSeconds / per;
    state.counters["MB"] = double(run.resultBytes.size()) / 1e6;
}

// '' when the run did what it must, else what went wrong (with its status and count printed).
inline std::string checkToolRun(const TToolResult& r, bool ok, const char* what) {
    if (ok) return {};
    std::fprintf(stderr, "status %d count %d\n", int(r.status), r.count);
    return what;
}

// Times one run of the tool per iteration, each on a fresh copy. The tool returns what went wrong
// ('' when the run did what it must); us/rec is the time per record of the run.
inline void timeToolRuns(benchmark::State& state, ToolRun& run, int records,
                         const std::function<std::string()>& tool) {
    run.toolSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!prepareCopy(run)) {
            state.SkipWithError("cannot prepare the database");
            return;
        }
        state.ResumeTiming();
        const auto t0 = SteadyClock::now();
        const std::string failure = tool();
        run.toolSeconds += secondsSince(t0);
        state.PauseTiming();
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            return;
        }
        keepResult(run);
        state.ResumeTiming();
    }
    const double per = run.toolSeconds / double(state.iterations());
    run.toolSeconds = per;
    state.counters["us/rec"] = per * 1e6 / records;
    state.counters["MB"] = double(run.resultBytes.size()) / 1e6;
}

// The program around a tool's benchmark: generates the database, runs the tool (3 times) and the
// plain write of its result (20 times) under the name, and cleans up.
inline int runToolBenchmark(int argc, char** argv, ToolRun& run, const std::function<bool()>& generate,
                            const std::string& name, void (*toolBenchmark)(benchmark::State&)) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    platform::ScopedPresenter scoped(run.presenter);
    resetGlobalStatusList();
    setStationName("BENCH@HOST");
    userAuth().setAll(UaYesAll);
    run.source = std::make_unique<QTemporaryDir>();
    if (!run.source->isValid() || !generate()) {
        std::fprintf(stderr, "generating the database failed\n");
        return 1;
    }
    benchmark::RegisterBenchmark(name.c_str(), toolBenchmark)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark((name.substr(0, name.find('/')) + "/PlainWriteOfResult").c_str(),
                                 [&run](benchmark::State& state) { plainWriteOfResult(state, run); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);
    const int benchFailures = runBenchmarks();
    (void)mainDB().closeDB();
    (void)historyLog().flushAll(true, true);
    resetHistoryUnit();
    benchmark::Shutdown();
    return benchFailures ? 1 : 0;
}

} // namespace clavora::bench
