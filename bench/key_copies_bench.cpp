// Speed of two lookups of the keys card that grow with one key's size, each at two sizes so
// that the ratio shows whether the time grows with the size or with its square:
//   CopiesLoad   the identified copies of one key (copy records, holdings naming copies)
//   MasterDoors  the doors listed for a general master key ("GHS ausführlich": every door of
//                its key system)
// Counters:
//   ns/item  time per copy or door
//   x_small  time of the large pass / time of the small pass (4 times the items: about 4 when
//            linear, about 16 when quadratic)
#include "BenchSupport.h"
#include "database/ItemLockUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "handover/KeysCardServiceUnit.h"
#include "handover/UniquePiecesUnit.h"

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

constexpr int kSmall = 2000;
constexpr int kLarge = 4 * kSmall;

struct Run {
    std::unique_ptr<QTemporaryDir> dir;
    QuietPresenter presenter;
    std::map<int, int64_t> copyKey;   // copies -> the key holding them
    std::map<int, int64_t> masterKey; // doors -> the general master key of their key system
    std::map<std::string, double> figures;
};

Run& run() {
    static Run r;
    return r;
}

// A key with n identified copies, half of them held by a person; a key system (number ks)
// with n doors and its general master key.
bool generate(int n, int64_t ks) {
    TMiniDB& db = mainDB();
    const TAccessTicket access = db.lockAccess();
    if (!access) return false;
    TUpdateBracket bracket(db);
    const int64_t person = db.newItem(rcPerson);
    db.setItemField(person, "n", "Person");
    const int64_t key = db.newItem(rcKey);
    db.setItemField(key, "n", "Key " + QByteArray::number(n));
    QByteArray own;
    for (int i = 0; i < n; ++i) {
        const QByteArray id = "C-" + QByteArray::number(i);
        const int64_t copy = db.newItem(rcKeyCopy);
        db.setItemField(copy, "emb", id);
        db.linkItems(key, copy, rcKey, rcKeyCopy);
        if (i % 2 == 0)
            own += (own.isEmpty() ? "" : ";") + ("E" + QByteArray::number(person) + "=1|2025-03-01||||" + id);
    }
    db.setItemField(key, "own", own);
    for (int i = 0; i < n; ++i) {
        const int64_t door = db.newItem(rcDoor);
        db.setItemField(door, "n", "Door " + QByteArray::number(i));
        db.setItemField(door, "ks", QByteArray::number(ks));
    }
    const int64_t master = db.newItem(rcKey);
    db.setItemField(master, "n", "Master " + QByteArray::number(n));
    db.setItemField(master, "kt", "5");
    db.setItemField(master, "ks", QByteArray::number(ks));
    db.releaseCurrentItem();
    if (!bracket.commit()) return false;
    run().copyKey[n] = key;
    run().masterKey[n] = master;
    return true;
}

size_t copiesLoad(int n) {
    TUniquePiecesList list;
    (void)list.load(run().copyKey[n]);
    return static_cast<size_t>(list.count());
}

size_t masterDoors(int n) {
    return static_cast<size_t>(TKeysCardService::listedDoorsOf(run().masterKey[n]).count());
}

template <size_t (*Pass)(int)>
void measure(benchmark::State& state, const std::string& what, int n, const std::string& small) {
    double total = 0;
    size_t items = 0;
    for (auto _ : state) {
        const auto t0 = SteadyClock::now();
        items = Pass(n);
        benchmark::DoNotOptimize(items);
        total += secondsSince(t0);
    }
    const double per = state.iterations() ? total / double(state.iterations()) : 0;
    run().figures[what] = per;
    state.counters["ns/item"] = per * 1e9 / double(n);
    if (!small.empty() && run().figures.count(small) && run().figures[small] > 0)
        state.counters["x_small"] = per / run().figures[small];
    if (items < size_t(n)) state.SkipWithError("fewer items than made");
}

void BM_CopiesLoadSmall(benchmark::State& state) {
    measure<copiesLoad>(state, "copiesSmall", kSmall, "");
}
void BM_CopiesLoadLarge(benchmark::State& state) {
    measure<copiesLoad>(state, "copiesLarge", kLarge, "copiesSmall");
}
void BM_MasterDoorsSmall(benchmark::State& state) {
    measure<masterDoors>(state, "doorsSmall", kSmall, "");
}
void BM_MasterDoorsLarge(benchmark::State& state) {
    measure<masterDoors>(state, "doorsLarge", kLarge, "doorsSmall");
}

} // namespace

BENCHMARK(BM_CopiesLoadSmall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopiesLoadLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MasterDoorsSmall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MasterDoorsLarge)->Unit(benchmark::kMillisecond);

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
    if (!generate(kSmall, 1) || !generate(kLarge, 2)) {
        std::fprintf(stderr, "generating the records failed\n");
        return 1;
    }
    const int benchFailures = bench::runBenchmarks();
    benchmark::Shutdown();
    const bool failed = benchFailures > 0 || !run().presenter.shown.isEmpty();
    for (const QString& text : run().presenter.shown) std::fprintf(stderr, "shown: %s\n", qPrintable(text));
    resetShellGlobals();
    run().dir.reset();
    return failed ? 1 : 0;
}
