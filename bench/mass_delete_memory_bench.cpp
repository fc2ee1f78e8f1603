// The program's resident memory around the special functions' "Delete all keys" on 15,000 keys:
// before the run, at its peak and once it is done. What the run took must go back then, within
// 50 MB of where the program stood before.
//
// The database is made by the demo-data generator: 15,000 keys, 3,500 cylinders and 4,600
// persons holding some of the keys, in one key system. The run is the program's: the tool frame
// (lock, whole-database reservation, reload, a journal line per key, one save) with the handed-out
// copies of every key booked back through the key handover first, as the deletion page's button
// does. Every run starts on a fresh copy of the generated file, opened as the program opens it,
// with the keys page listing the keys and the journal page showing the whole journal (empty on
// the fresh copy); the run refreshes both as it refreshes the main window's pages, so that what
// they show afterwards (no key, the run's journal lines) counts as kept.
//
// Counters (MB of resident memory, VmRSS / VmHWM):
//   keys          keys deleted
//   held          keys a person held before the run (their copies are booked back)
//   listed_before keys the keys page listed before the run; listed_after once it is refreshed
//   journal_before, journal_after  lines the journal page showed before and after the run
//   before_MB     the program before the run (the database open, what earlier work left free
//                 given back first)
//   peak_MB       the program's peak during the run
//   after_MB      the program once the run is done
//   heap_free_MB  memory the allocator holds free after the run (freed by the program, kept by
//                 the allocator; after the run's trim mostly not resident)
//   kept_MB       after_MB less before_MB (the aim: at most 50)
//   trimmed_MB    the program once more freed memory is given back after the run: what of
//                 after_MB is still in use (the database, the pages and what they show)
//   above         1 when kept_MB passes 50 (the run then fails, naming it)
//   run_s         seconds of the run
#include "admin/DemoDataUnit.h"
#include "database/HistoryUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/MassDeleteUnit.h"
#include "domain/UnitCV100Globals.h"
#include "foundation/LogFilesUnit.h"
#include "handover/FrameHistoryUnit.h"
#include "handover/HandoverHooksInstallUnit.h"
#include "platform/MemoryAdvice.h"
#include "shell/ToolsFormUnit.h"

#include <QApplication>
#include <QListWidget>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "DemoKeysPageBench.h"
#include "GuiBenchSupport.h"
#include "ToolBenchSupport.h"

using namespace clavora;

namespace {

constexpr int kKeys = 15000;
constexpr int kCylinders = 3500;
constexpr int kPersons = 4600;
constexpr double kAllowedKeptMb = 50;

std::vector<std::string>& aboveLimit() {
    static std::vector<std::string> names;
    return names;
}

bench::ToolRun& run() {
    static bench::ToolRun r;
    return r;
}

// The generated database, closed and kept as bytes; '' when it was made, else what failed.
QString generate() {
    bench::ToolRun& r = run();
    r.source = bench::openDemoDatabase();
    if (!r.source) return QStringLiteral("cannot open a database");
    if (!bench::generateDemoRecordsInRuns(rcKey, kKeys, QStringLiteral("Schl\u00FCssel "), false) ||
        !bench::generateDemoRecordsInRuns(rcCylinder, kCylinders, QStringLiteral("Zylinder "), true) ||
        !bench::generateDemoRecordsInRuns(rcPerson, kPersons, QStringLiteral("Mitarbeiter "), true))
        return QStringLiteral("the demo records were not made");
    if (!mainDB().flushCacheAndSaveDB() || mainDB().closeDB() != rOk || !bench::keepSource(r))
        return QStringLiteral("the demo database was not saved");
    (void)historyLog().flushAll(true, true);
    return {};
}

void BM_DeleteAllKeys(benchmark::State& state) {
    static const QString generated = generate();
    if (!generated.isEmpty()) {
        state.SkipWithError(generated.toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        if (!bench::prepareCopy(run())) {
            state.SkipWithError("cannot prepare the database");
            return;
        }
        // The keys page as the main window shows it, listing the keys; the run refreshes it.
        TFrameKeys page;
        page.resize(1200, 800);
        page.show();
        page.initFrame();
        page.refreshList();
        QApplication::processEvents();
        const int listed = page.ListingFrame->ListBox->count();
        TItemList keys;
        mainDB().fillActiveItemsOfClass(rcKey, keys);
        int held = 0;
        for (const int64_t key : keys) held += mainDB().hasLinksOfClass(key, rcPerson) ? 1 : 0;
        keys = TItemList();
        setHistoryDatabase(&mainDB());
        buildHistoryYearsList();
        TFrameHistory journalPage;
        journalPage.resize(1200, 800);
        journalPage.show();
        journalPage.initFrame();
        journalPage.fillGrid(0, 0, QString());
        QApplication::processEvents();
        const size_t journalBefore = journalPage.rows().size();
        TToolHooks hooks;
        hooks.refreshAllPages = [&page, &journalPage] {
            page.refreshList();
            journalPage.refreshList();
            QApplication::processEvents();
        };
        platform::returnFreedMemory();
        const double before = bench::residentMb();
        bench::resetResidentPeak();
        state.ResumeTiming();
        const auto t0 = bench::SteadyClock::now();
        TMassDeleteRequest request;
        request.entityWords = QStringLiteral("Schl\u00FCssel/1");
        request.cls = rcKey;
        request.page = sdpKeys;
        request.keySystem = 1;
        request.remark = QStringLiteral("Schl\u00FCssel gel\u00F6scht (1)");
        const TToolResult r = massDelete(request, handoverKeyReturns(), hooks);
        QApplication::processEvents();
        const double seconds = bench::secondsSince(t0);
        state.PauseTiming();
        const double peak = bench::residentPeakMb();
        const double after = bench::residentMb();
        const struct mallinfo2 heap = mallinfo2();
        // What of after_MB the allocator merely holds free: given back here, the rest is live.
        platform::returnFreedMemory();
        const double trimmed = bench::residentMb();
        const std::string failure =
            bench::checkToolRun(r,
                                r.status == TToolStatus::Done && r.count == kKeys &&
                                    mainDB().countActiveItemsOfClass(rcKey) == 0,
                                "the run did not delete exactly the keys");
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            return;
        }
        state.counters["keys"] = r.count;
        state.counters["held"] = held;
        state.counters["journal_before"] = double(journalBefore);
        state.counters["journal_after"] = double(journalPage.rows().size());
        state.counters["listed_before"] = listed;
        state.counters["listed_after"] = page.ListingFrame->ListBox->count();
        state.counters["before_MB"] = before;
        state.counters["peak_MB"] = peak;
        state.counters["after_MB"] = after;
        state.counters["heap_free_MB"] = double(heap.fordblks) / (1024.0 * 1024.0);
        state.counters["kept_MB"] = after - before;
        state.counters["trimmed_MB"] = trimmed;
        state.counters["above"] = after - before > kAllowedKeptMb ? 1 : 0;
        state.counters["run_s"] = seconds;
        if (after - before > kAllowedKeptMb) aboveLimit().push_back("DeleteAllKeys/" + std::to_string(kKeys));
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_DeleteAllKeys)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    bench::GuiBenchRun bench(argc, argv);
    if (!bench.argumentsOk()) return 1;
    installHandoverHooks();
    const int failed = bench.run();
    setHistoryDatabase(nullptr);
    (void)mainDB().closeDB();
    (void)historyLog().flushAll(true, true);
    resetHistoryUnit();
    for (const std::string& name : aboveLimit())
        std::fprintf(stderr, "%s keeps more than %.0f MB once it is done\n", name.c_str(), kAllowedKeptMb);
    return failed || !aboveLimit().empty() ? 1 : 0;
}
