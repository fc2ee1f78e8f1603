// One key issue (access lock, reload, counters, holder line, journal line, save) on databases
// of 10,000 and 100,000 items, beside one plain write and fsync of the same file's bytes.
//
// Counters:
//   x_write   time of the issue / time of the plain write+fsync of the file at that size
//             (measured in the same run, by the plain benchmark before)
//   x_beside  time of the issues / time of a plain write+fsync of the same bytes done beside
//             each issue (untimed for it), so that both meet the same load of the machine;
//             the aim is <= 3 at 100,000 items
//   plain_ms  that plain write+fsync per issue
#include "database/HistoryUnit.h"
#include "database/LogFileLockUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "foundation/ParamsUnit.h"
#include "handover/TransferUnit.h"
#include "platform/Presenter.h"
#include "BenchSupport.h"
#include "BookingBenchSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

using namespace clavora;
using bench::BenchDatabase;
using bench::plainWriteFsync;

namespace {

std::map<int64_t, double>& plainWriteSeconds() {
    static std::map<int64_t, double> m;
    return m;
}

void BM_PlainWriteFsync(benchmark::State& state) {
    BenchDatabase data(static_cast<int>(state.range(0)));
    QFile f(data.file());
    if (!f.open(QIODevice::ReadOnly)) {
        state.SkipWithError("no file");
        return;
    }
    const QByteArray bytes = f.readAll();
    const QByteArray target = data.dir.filePath(QStringLiteral("plain.tmp")).toLocal8Bit();
    double total = 0;
    for (auto _ : state) {
        const double s = plainWriteFsync(target, bytes);
        if (s < 0) {
            state.SkipWithError("plain write failed");
            return;
        }
        total += s;
    }
    plainWriteSeconds()[state.range(0)] = total / static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes.size());
}

void BM_IssueOneKey(benchmark::State& state) {
    platform::LoggingPresenter quiet;
    platform::ScopedPresenter scoped(quiet);
    BenchDatabase data(static_cast<int>(state.range(0)));
    // A plain write and fsync of the same bytes beside every issue, untimed for the issue: the
    // ratio then compares both under the same load of a shared machine.
    QByteArray bytes;
    {
        QFile f(data.file());
        if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
    }
    const QByteArray plainTarget = data.dir.filePath(QStringLiteral("plain.tmp")).toLocal8Bit();
    double plainTotal = 0;
    double total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const double plain = plainWriteFsync(plainTarget, bytes);
        state.ResumeTiming();
        if (bytes.isEmpty() || plain < 0) {
            state.SkipWithError("plain write failed");
            break;
        }
        plainTotal += plain;
        TTransferOrder o;
        o.ItemId = data.key;
        o.Count = 1;
        o.Date = GetLocalPackedDate();
        setOrderEndpoints(o, tmIssue, data.person, data.cabinet);
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = o.execute();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!ok) {
            state.SkipWithError("booking failed");
            break;
        }
        // The copy goes back untimed, so that the holder lines stay as they were.
        state.PauseTiming();
        TTransferOrder back;
        back.ItemId = data.key;
        back.Count = 1;
        back.Date = o.Date;
        back.PrevLineGuid = o.LineGuid;
        setOrderEndpoints(back, tmReturn, data.person, data.cabinet);
        (void)back.execute();
        state.ResumeTiming();
    }
    const double perIssue = total / static_cast<double>(std::max<int64_t>(1, state.iterations()));
    const auto plain = plainWriteSeconds().find(state.range(0));
    if (plain != plainWriteSeconds().end() && plain->second > 0)
        state.counters["x_write"] = perIssue / plain->second;
    if (plainTotal > 0) {
        state.counters["x_beside"] = total / plainTotal;
        state.counters["plain_ms"] =
            plainTotal * 1e3 / static_cast<double>(std::max<int64_t>(1, state.iterations()));
    }
}

// For comparison: the database's own save of one changed field (synced temporary file, rename,
// synced folder), without lock, holder line or journal.
void BM_SaveOneField(benchmark::State& state) {
    platform::LoggingPresenter quiet;
    platform::ScopedPresenter scoped(quiet);
    BenchDatabase data(static_cast<int>(state.range(0)));
    int32_t n = 0;
    for (auto _ : state) {
        TUpdateBracket bracket(mainDB());
        mainDB().setItemFieldInt(data.key, "min", ++n);
        (void)bracket.commit();
    }
}

BENCHMARK(BM_SaveOneField)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainWriteFsync)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_IssueOneKey)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const int failed = bench::runBenchmarks();
    benchmark::Shutdown();
    return failed ? 1 : 0;
}
