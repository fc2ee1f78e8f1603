// Speed of the merge and generate tools of the special functions on one key system, at two sizes:
// keys and cylinders in pairs of equal locking number merged, and keys made like the cylinders
// and cylinders like the keys. Each run goes through the tool frame (lock, whole-database
// reservation, reload, one save) on a fresh copy of the generated database.
//
// Counters:
//   us/rec   time per key (or cylinder) of the key system; flat from the small to the large size
//            when the work grows in step with the records
//   MB       size of the saved file
#include "database/ItemListUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/LinkRepairUnit.h"
#include "ToolBenchSupport.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

using namespace clavora;

namespace {

constexpr std::array<int, 2> kSizes = {4000, 16000};
constexpr int64_t kKeySystem = 1;

std::array<bench::ToolRun, kSizes.size()>& runs() {
    static std::array<bench::ToolRun, kSizes.size()> r;
    return r;
}

// n keys and n cylinders in the key system, two of each locking number, each key in a cabinet of
// its pair and locking the cylinders of its number.
bool generate(bench::ToolRun& run, int n) {
    TMiniDB& db = mainDB();
    if (!db.openDB(run.source->path(), QStringLiteral("Data"), "Clavora")) return false;
    db.reserveCapacity(2 * n + n / 2);
    db.setSaveAfterWriteBack(false);
    {
        TUpdateBracket bracket(db);
        std::vector<int64_t> cylinders;
        cylinders.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            const int64_t c = db.newItem(rcCylinder);
            db.setItemField(c, "n", "Z " + QByteArray::number(i));
            db.setItemField(c, "k603", QByteArray::number(i / 2));
            db.setItemField(c, "len", i % 3 == 0 ? "30/30" : "30 / 30");
            db.setItemField(c, "ccnt", "1");
            db.setItemKeySystem(c, kKeySystem);
            cylinders.push_back(c);
        }
        int64_t cabinet = 0;
        for (int i = 0; i < n; ++i) {
            if (i % 20 == 0) {
                cabinet = db.newItem(rcKeyCabinet);
                db.setItemField(cabinet, "n", "Schrank " + QByteArray::number(i / 20));
            }
            const int64_t k = db.newItem(rcKey);
            db.setItemField(k, "n", "S " + QByteArray::number(i));
            db.setItemField(k, "k603", QByteArray::number(i / 2));
            db.setItemField(k, "total", "2");
            db.setItemField(k, "cnt", "2");
            db.setItemKeySystem(k, kKeySystem);
            db.linkItems(k, cabinet, rcKey, rcKeyCabinet);
            const int pair = (i / 2) * 2;
            db.linkItems(k, cylinders[static_cast<size_t>(pair)], rcKey, rcCylinder);
            db.linkItems(k, cylinders[static_cast<size_t>(pair + 1)], rcKey, rcCylinder);
        }
        db.releaseCurrentItem();
        if (!bracket.commit()) return false;
    }
    db.setSaveAfterWriteBack(true);
    if (db.isModified() || db.closeDB() != rOk) return false;
    return bench::keepSource(run);
}

using Tool = std::function<std::string(int n)>;

void registerTool(const char* name, size_t size, const Tool& tool) {
    const int n = kSizes[size];
    const std::string full = std::string("LinkRepair/") + name + '/' + std::to_string(n);
    benchmark::RegisterBenchmark(full.c_str(),
                                 [size, n, tool](benchmark::State& state) {
                                     bench::timeToolRuns(state, runs()[size], n, [&] { return tool(n); });
                                 })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    for (bench::ToolRun& run : runs()) {
        run.source = std::make_unique<QTemporaryDir>();
        if (!run.source->isValid()) return 1;
    }
    platform::ScopedPresenter scoped(runs()[0].presenter);
    resetGlobalStatusList();
    setStationName("BENCH@HOST");
    userAuth().setAll(UaYesAll);
    for (size_t s = 0; s < kSizes.size(); ++s)
        if (!generate(runs()[s], kSizes[s])) {
            std::fprintf(stderr, "generating the database of %d keys failed\n", kSizes[s]);
            return 1;
        }
    TToolHooks hooks;
    for (size_t s = 0; s < kSizes.size(); ++s) {
        registerTool("MergeKeysOfEqualLocking", s, [&hooks](int n) -> std::string {
            const TToolResult r = mergeKeysOfEqualLocking(kKeySystem, hooks);
            return bench::checkToolRun(r, r.status == TToolStatus::Done && r.count == n / 2,
                                       "the run did not merge every pair of keys");
        });
        registerTool("MergeCylindersOfKeySystem", s, [&hooks](int) -> std::string {
            const TToolResult r = mergeCylindersOfKeySystem(kKeySystem, hooks);
            return bench::checkToolRun(r, r.status == TToolStatus::Done && r.count > 0,
                                       "the run merged no cylinders");
        });
        registerTool("NewKeysLikeCylinders", s, [&hooks](int n) -> std::string {
            const TToolResult r = newKeysLikeCylinders(kKeySystem, true, hooks);
            return bench::checkToolRun(r, r.status == TToolStatus::Done && r.count == n,
                                       "the run did not make a key for every cylinder");
        });
        registerTool("NewCylindersLikeKeys", s, [&hooks](int n) -> std::string {
            const TToolResult r = newCylindersLikeKeys(kKeySystem, hooks);
            return bench::checkToolRun(r, r.status == TToolStatus::Done && r.count == n,
                                       "the run did not make a cylinder for every key");
        });
    }
    const int failures = bench::runBenchmarks();
    (void)mainDB().closeDB();
    (void)historyLog().flushAll(true, true);
    resetHistoryUnit();
    benchmark::Shutdown();
    return failures ? 1 : 0;
}
