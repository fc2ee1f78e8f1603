// One apply of the transfer page (its checks, then access lock, reload, reservation, counters,
// holder lines, journal lines and save of every key under one bracket) for one key and for ten
// keys on a database of 100,000 items, beside one plain write and fsync of the same file.
//
// Counters:
//   x_beside  time of the applies / time of a plain write+fsync of the same bytes done beside
//             each apply (untimed for it), so that both meet the same load of the machine
//   plain_ms  that plain write+fsync per apply
//   start_ms  the start of the movement before each apply (untimed for it): rights, the holder
//             choices with every person, the stock preview
#include "domain/UnitCV100Globals.h"
#include "foundation/ParamsUnit.h"
#include "handover/TransferPageUnit.h"
#include "handover/TransferUnit.h"
#include "platform/Presenter.h"
#include "BenchSupport.h"
#include "BookingBenchSupport.h"

#include <QFile>
#include <benchmark/benchmark.h>

using namespace clavora;

namespace {

void BM_TransferPageApply(benchmark::State& state) {
    platform::LoggingPresenter quiet;
    platform::ScopedPresenter scoped(quiet);
    const int keyCount = static_cast<int>(state.range(1));
    bench::BenchDatabase data(static_cast<int>(state.range(0)), keyCount);
    QByteArray bytes;
    {
        QFile f(data.file());
        if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
    }
    const QByteArray plainTarget = data.dir.filePath(QStringLiteral("plain.tmp")).toLocal8Bit();
    TItemList keys;
    for (const int64_t k : data.keys) keys.add(k);
    TTransferPageController page;
    double plainTotal = 0, startTotal = 0, applyTotal = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const double plain = bench::plainWriteFsync(plainTarget, bytes);
        if (bytes.isEmpty() || plain < 0) {
            state.SkipWithError("plain write failed");
            break;
        }
        plainTotal += plain;
        TTransferStartArgs a;
        a.mode = tmIssue;
        a.holder = data.person;
        a.keys = &keys;
        const auto t0 = bench::SteadyClock::now();
        const bool started = page.startTransfer(a);
        startTotal += bench::secondsSince(t0);
        state.ResumeTiming();
        if (!started) {
            state.SkipWithError("start refused");
            break;
        }
        const auto t1 = bench::SteadyClock::now();
        const auto r = page.apply();
        applyTotal += bench::secondsSince(t1);
        if (r.outcome != TTransferPageController::TApplyOutcome::Booked || r.booked != keyCount) {
            state.SkipWithError("apply did not book every key");
            break;
        }
        // The copies go back untimed, so that the holder lines stay as they were.
        state.PauseTiming();
        for (const int64_t k : data.keys)
            if (!returnKeyOfHolder(k, data.person, QString(), 0)) state.SkipWithError("return failed");
        state.ResumeTiming();
    }
    const double n = static_cast<double>(std::max<int64_t>(1, state.iterations()));
    if (plainTotal > 0) {
        state.counters["x_beside"] = applyTotal / plainTotal;
        state.counters["plain_ms"] = plainTotal * 1e3 / n;
    }
    state.counters["start_ms"] = startTotal * 1e3 / n;
    state.counters["keys"] = keyCount;
}

BENCHMARK(BM_TransferPageApply)
    ->Args({100000, 1})
    ->Args({100000, 10})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const int failed = bench::runBenchmarks();
    benchmark::Shutdown();
    return failed ? 1 : 0;
}
