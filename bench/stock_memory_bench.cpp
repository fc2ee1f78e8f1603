// The program's resident memory around the stock overview on a large database: before it is
// opened, while it shows all keys, and once it is closed. Closed, the window keeps its choices
// and lets go of its rows and cells; what it took must go back then, within 50 MB of where the
// program stood before.
//
// The database is made by the demo-data generator: of every 100 records 65 keys, 20 persons
// holding some of them and 15 cylinders, in one key system. /100000 and /190000 are the
// database's records. The window is the program's own, opened and closed the way the program
// does it (the rows built and the grid filled on open, let go on close).
//
// Counters (MB of resident memory, VmRSS):
//   records    records in the database
//   rows       rows the overview showed
//   before_MB  the program before the overview (what earlier work left free given back first)
//   open_MB    the program with the overview open
//   after_MB   the program once the overview is closed
//   heap_free_MB  memory the allocator holds free once the overview is closed (freed by the
//              program, kept by the allocator; after the close's trim mostly not resident)
//   kept_MB    after_MB less before_MB (the aim: at most 50)
//   open_s     seconds from the open to the filled grid
//   close_s    seconds of the close (the rows and cells let go, the memory given back)
#include "admin/DemoDataUnit.h"
#include "database/HistoryUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100DisplayTexts.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "foundation/BasicsUnit.h"
#include "handover/KeyBoxUnit.h"
#include "handover/StockOverviewUnit.h"
#include "platform/MemoryAdvice.h"

#include <QApplication>
#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "DemoKeysPageBench.h"
#include "GuiBenchSupport.h"

using namespace clavora;

namespace {

constexpr double kAllowedKeptMb = 50;


std::vector<std::string>& aboveLimit() {
    static std::vector<std::string> names;
    return names;
}

// A database of that many records, open as the program's database while it lives.
struct TStockDatabase {
    std::unique_ptr<QTemporaryDir> dir;
    int records = 0;
    QString error;
};

TStockDatabase& database() {
    static TStockDatabase d;
    return d;
}

bool prepareDatabase(int records) {
    TStockDatabase& d = database();
    if (d.records == records && d.error.isEmpty()) return true;
    if (d.dir) {
        delete ensureKeyBoxForm();
        (void)mainDB().closeDB();
        d.dir.reset();
    }
    d.records = records;
    d.error = QStringLiteral("cannot open a database");
    d.dir = bench::openDemoDatabase();
    if (!d.dir) return false;
    d.error = QStringLiteral("the demo records were not made");
    const int keys = records / 100 * 65;
    const int cylinders = records / 100 * 15;
    const int persons = records - keys - cylinders;
    if (!bench::generateDemoRecordsInRuns(rcKey, keys, QStringLiteral("Schl\u00FCssel "), false) ||
        !bench::generateDemoRecordsInRuns(rcCylinder, cylinders, QStringLiteral("Zylinder "), true) ||
        !bench::generateDemoRecordsInRuns(rcPerson, persons, QStringLiteral("Mitarbeiter "), true))
        return false;
    if (!mainDB().flushCacheAndSaveDB()) return false;
    d.error.clear();
    return true;
}

void BM_StockOverview(benchmark::State& state) {
    const int records = int(state.range(0));
    if (!prepareDatabase(records)) {
        state.SkipWithError(database().error.toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        platform::returnFreedMemory();
        const double before = bench::residentMb();
        double open = 0, openS = 0;
        size_t rows = 0;
        const auto t0 = std::chrono::steady_clock::now();
        (void)openKeyBoxForm([&](TKeyBoxForm& form) {
            form.selectKind(skAllKeys);
            QApplication::processEvents();
            openS = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            rows = form.table().rows.size();
            open = bench::residentMb();
            return 2;
        });
        const double closeS =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() - openS;
        QApplication::processEvents();
        const double after = bench::residentMb();
        const struct mallinfo2 heap = mallinfo2();
        state.counters["records"] = records;
        state.counters["rows"] = double(rows);
        state.counters["before_MB"] = before;
        state.counters["open_MB"] = open;
        state.counters["after_MB"] = after;
        state.counters["kept_MB"] = after - before;
        state.counters["heap_free_MB"] = double(heap.fordblks) / (1024.0 * 1024.0);
        state.counters["open_s"] = openS;
        state.counters["close_s"] = closeS;
        if (after - before > kAllowedKeptMb) aboveLimit().push_back("StockOverview/" + std::to_string(records));
    }
}

} // namespace

BENCHMARK(BM_StockOverview)->Arg(100000)->Arg(190000)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    bench::GuiBenchRun bench(argc, argv);
    if (!bench.argumentsOk()) return 1;
    const int failed = bench.run();
    delete ensureKeyBoxForm();
    (void)mainDB().closeDB();
    for (const std::string& name : aboveLimit())
        std::fprintf(stderr, "%s keeps more than %.0f MB once it is closed\n", name.c_str(), kAllowedKeptMb);
    return failed || !aboveLimit().empty() ? 1 : 0;
}
