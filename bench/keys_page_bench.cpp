// Speed of the keys page (the real card, offscreen) on a generated key system of 100,000
// records (keys and bunches, cylinders, doors, nested locking groups, buildings, persons, as in
// relations_bench), each pass beside one enumeration of the listed records:
//   EnumerateKeys  the reference: for every key and bunch its ID, its shown text and one link
//                  field (its doors): the least a list of them does
//   FirstFill      the first fill of a page made anew, each pass on a new saved state of the
//                  database (nothing of an earlier state to go by)
//   Fill           a later fill of the same page
//   TypeKey        one typed key in the list's search box, averaged over a word
//   BuildingFilter a fill with the building filter chosen (the keys whose doors are in it)
//
// Counters:
//   x_enum   time of the pass (of one key for TypeKey) / time of the enumeration
//   rows     rows in the list after the pass
#include "BenchSupport.h"
#include "cards/ListingFrameUnit.h"
#include "database/ItemLockUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100DisplayTexts.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "foundation/BasicsUnit.h"
#include "handover/FrameKeysUnit.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace clavora;

namespace {

using bench::QuietPresenter;
using bench::secondsSince;
using bench::SteadyClock;

constexpr int kBuildings = 20;
constexpr int kGroups = 2000;
constexpr int kCylinders = 30000;
// Door i is paired with cylinder i in generate(), so the two counts have to stay equal.
constexpr int kDoors = kCylinders;
constexpr int kKeys = 35000;
constexpr int kBunches = 1000;
// The remainder up to 100,000, here 1,980; raising another count by more than that would make it
// negative.
constexpr int kPersons = 100000 - kBuildings - kGroups - kCylinders - kDoors - kKeys - kBunches;
constexpr int kKeySystems = 5;

struct Run {
    std::unique_ptr<QTemporaryDir> dir;
    QuietPresenter presenter;
    TItemList listed; // keys and bunches
    int64_t building = 0;
    // Seconds of one enumeration, set by BM_EnumerateKeys; while it is 0, report() leaves x_enum
    // out.
    double enumSeconds = 0;
};

Run& run() {
    static Run r;
    return r;
}

// Lays the classes out as consecutive ID blocks, plans records and links in memory, writes them in
// one go and then collects the records the passes work on. A block's start plus the loop index is
// the ID, so a link may point to a record planned later.
bool generate() {
    TMiniDB& db = mainDB();
    const int64_t base = db.lastID() + 1;
    const int64_t building0 = base;
    const int64_t group0 = building0 + kBuildings;
    const int64_t cylinder0 = group0 + kGroups;
    const int64_t door0 = cylinder0 + kCylinders;
    const int64_t key0 = door0 + kDoors;
    const int64_t bunch0 = key0 + kKeys;
    const int64_t person0 = bunch0 + kBunches;
    const int64_t total = person0 + kPersons - base;
    bench::TRecordPlan plan(base, total);
    auto at = [&](int64_t id) -> bench::TPlannedRecord& { return plan.at(id); };
    auto linkBoth = [&](int64_t a, int64_t b) { plan.linkBoth(a, b); };
    for (int i = 0; i < kBuildings; ++i)
        at(building0 + i) = {rcBuilding, "Building " + QByteArray::number(i), 0, -1, {}};
    for (int i = 0; i < kGroups; ++i) {
        at(group0 + i) = {rcGroup, "Group " + QByteArray::number(i), 1 + i % kKeySystems, -1, {}};
        // Nests the groups as a tree with four children each: group 0 holds 1 to 4, group 1 holds
        // 5 to 8. The bound cuts the last family short, so group 499 holds 1997 to 1999. The link
        // is put on the parent alone, unlike linkBoth.
        for (int c = 4 * i + 1; c <= 4 * i + 4 && c < kGroups; ++c)
            at(group0 + i).links[rcGroup].push_back(group0 + c);
    }
    for (int i = 0; i < kCylinders; ++i)
        at(cylinder0 + i) = {rcCylinder, "Cylinder " + QByteArray::number(i), 1 + i % kKeySystems, -1, {}};
    for (int i = 0; i < kDoors; ++i) {
        at(door0 + i) = {rcDoor, "Door " + QByteArray::number(i), 1 + i % kKeySystems, -1, {}};
        linkBoth(door0 + i, cylinder0 + i);
        // Every seventh door stays without a building, so the building filter also meets doors
        // that belong to none.
        if (i % 7 != 0) linkBoth(door0 + i, building0 + i % kBuildings);
        // Seven shares no factor with 2,000, so the cylinders spread evenly: 15 for each group
        // that gets one. Leaving out every fifth cylinder also leaves groups 0, 5, 10 and so on
        // without a cylinder of their own, since i * 7 is divisible by five exactly when i is.
        if (i % 5 != 0) linkBoth(cylinder0 + i, group0 + (i * 7) % kGroups);
    }
    for (int i = 0; i < kKeys; ++i) {
        const int64_t key = key0 + i;
        // The name joins a number from 4711 to 4715 with the index: key 331 becomes "Schlüssel
        // 4712-331". BM_TypeKey searches for such a text, so a change here must keep its word
        // matching.
        at(key) = {rcKey,
                   "Schlüssel " + QByteArray::number(4711 + i % 5) + '-' + QByteArray::number(i),
                   1 + i % kKeySystems,
                   -1,
                   {}};
        // Of ten keys, six are linked to a group, three to a cylinder and one to a door: key 5 to
        // group 65, key 6 to cylinder 102, key 9 to door 171. For nine of ten keys the way to a
        // door therefore leads through other records.
        if (i % 10 < 6)
            linkBoth(key, group0 + (i * 13) % kGroups);
        else if (i % 10 < 9)
            linkBoth(key, cylinder0 + (i * 17) % kCylinders);
        else
            linkBoth(key, door0 + (i * 19) % kDoors);
    }
    for (int i = 0; i < kBunches; ++i) at(bunch0 + i) = {rcKeyBunch, "Bund " + QByteArray::number(i), 0, -1, {}};
    for (int i = 0; i < kPersons; ++i) at(person0 + i) = {rcPerson, "Person " + QByteArray::number(i), 0, -1, {}};

    if (!plan.write(db)) return false;
    db.fillActiveItemsOfClass(rcKey, run().listed);
    TItemList bunches;
    db.fillActiveItemsOfClass(rcKeyBunch, bunches);
    // Joined into one list because the page is compared with an enumeration of keys and bunches
    // together.
    run().listed.addList(&bunches);
    // Building 1 has 1,285 doors: the 1,500 with i % 20 == 1, less the 215 of them divisible by
    // seven.
    run().building = building0 + 1;
    return run().listed.count() == kKeys + kBunches;
}

// Adds up IDs, text lengths and door counts so that the reads have a result the compiler must
// keep.
int64_t enumerate() {
    TMiniDB& db = mainDB();
    int64_t sum = 0;
    TItemList doors;
    for (const int64_t id : run().listed) {
        sum += id + QString::fromUtf8(db.getCachedText(id, true)).size();
        db.getItemLinks(id, rcDoor, doors);
        sum += doors.count();
    }
    return sum;
}

void report(benchmark::State& state, double perPass, int rows) {
    state.counters["rows"] = rows;
    if (run().enumSeconds > 0) state.counters["x_enum"] = perPass / run().enumSeconds;
}

void BM_EnumerateKeys(benchmark::State& state) {
    double total = 0;
    for (auto _ : state) {
        const auto t0 = SteadyClock::now();
        benchmark::DoNotOptimize(enumerate());
        const double s = secondsSince(t0);
        // The benchmarks are registered with UseManualTime, so each pass has to report its own
        // time here.
        state.SetIterationTime(s);
        total += s;
    }
    run().enumSeconds = total / static_cast<double>(state.iterations());
}

// Makes a page of fixed size and leaves refreshList to the caller, so that BM_FirstFill can time
// the first call and the others can run it untimed.
std::unique_ptr<TFrameKeys> newPage() {
    auto page = std::make_unique<TFrameKeys>();
    page->resize(1200, 800);
    page->show();
    page->initFrame();
    return page;
}

void BM_FirstFill(benchmark::State& state) {
    // Static, so the number goes on rising if the function is called again and each save stores a
    // new value.
    static int pass = 0;
    double total = 0;
    int rows = 0;
    for (auto _ : state) {
        // The manual time covers refreshList alone; the pause also keeps the save and the making
        // of the page out of the CPU time.
        state.PauseTiming();
        if (mainDB().setFileValue("BenchPass", QByteArray::number(++pass)) != rOk) {
            state.SkipWithError("the new state could not be saved");
            return;
        }
        auto page = newPage();
        state.ResumeTiming();
        const auto t0 = SteadyClock::now();
        page->refreshList();
        const double s = secondsSince(t0);
        rows = page->ListingFrame->ListBox->count();
        // Asks for the 35,000 keys at least and does not insist on the bunches. The loop must be
        // left by hand after SkipWithError.
        if (rows < kKeys) {
            state.SkipWithError("the list was not filled");
            return;
        }
        state.SetIterationTime(s);
        total += s;
    }
    report(state, total / static_cast<double>(state.iterations()), rows);
}

void BM_Fill(benchmark::State& state) {
    auto page = newPage();
    // The untimed first fill; the timed ones then run on the same page and an unchanged database.
    page->refreshList();
    double total = 0;
    for (auto _ : state) {
        const auto t0 = SteadyClock::now();
        page->refreshList();
        const double s = secondsSince(t0);
        state.SetIterationTime(s);
        total += s;
    }
    report(state, total / static_cast<double>(state.iterations()), page->ListingFrame->ListBox->count());
}

void BM_TypeKey(benchmark::State& state) {
    const QString word = QStringLiteral("4712-33");
    auto page = newPage();
    TListingFrame& frame = *page->ListingFrame;
    double total = 0;
    int64_t keys = 0;
    for (auto _ : state) {
        // The box is emptied with seekTag at 1, which goes back to 0 before the word is typed, so
        // each pass starts from the same state.
        frame.seekTag = 1;
        frame.SeekCombo->setEditText(QString());
        frame.seekTag = 0;
        page->refreshList(); // the whole list, untimed
        double s = 0;
        // Sets the growing beginnings "4", "47", "471" up to "4712-33", as typing would: seven
        // keys a pass. Work put off to the event loop would not be in the time.
        for (qsizetype n = 1; n <= word.size(); ++n) {
            const auto t0 = SteadyClock::now();
            frame.SeekCombo->setEditText(word.left(n));
            s += secondsSince(t0);
            ++keys;
        }
        // Guards against timing a search that finds nothing. In the generated names the word
        // occurs 222 times, in keys such as 331, 336 and 3301.
        if (frame.ListBox->count() == 0) {
            state.SkipWithError("the word matched nothing");
            return;
        }
        // The reported time is that of the whole word, while ms/key and x_enum are per typed key.
        state.SetIterationTime(s);
        total += s;
    }
    const double perKey = total / static_cast<double>(keys);
    state.counters["ms/key"] = perKey * 1e3;
    report(state, perKey, frame.ListBox->count());
}

void BM_BuildingFilter(benchmark::State& state) {
    auto page = newPage();
    TListingFrame& frame = *page->ListingFrame;
    // Switched on before the fill, and the building is looked up in the combo after it, by the ID
    // kept as item data.
    frame.setBuildingRestriction(true);
    page->refreshList();
    const int index = frame.HouseCombo->findData(QVariant::fromValue<qlonglong>(run().building));
    if (index < 0) {
        state.SkipWithError("the building is not offered");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        const auto t0 = SteadyClock::now();
        // Choosing the entry that is already current emits no change signal in Qt, so another
        // entry is chosen first. The time of a pass thus covers both switches, and the list ends
        // on the wanted building.
        frame.HouseCombo->setCurrentIndex(index == 1 ? 2 : 1);
        frame.HouseCombo->setCurrentIndex(index);
        const double s = secondsSince(t0);
        state.SetIterationTime(s);
        total += s;
    }
    report(state, total / static_cast<double>(state.iterations()), frame.ListBox->count());
}

} // namespace

int main(int argc, char** argv) {
    // Has to come before QApplication, which picks the platform plugin in its constructor; a value
    // set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    platform::ScopedPresenter scoped(run().presenter);
    resetGlobalStatusList();
    setStationName("BENCH@HOST");
    userAuth().setAll(UaYesAll);
    run().dir = std::make_unique<QTemporaryDir>();
    if (!run().dir->isValid() || !mainDB().openDB(run().dir->path(), QStringLiteral("Data"), "Clavora")) {
        std::fprintf(stderr, "cannot open the database\n");
        return 1;
    }
    // Installed before enumerate() asks for the texts below, because they are cached on first use.
    installDisplayBuilders(mainDB());
    const auto t0 = SteadyClock::now();
    if (!generate()) {
        std::fprintf(stderr, "generating the key system failed\n");
        return 1;
    }
    std::fprintf(stderr, "generated %d records in %.2f s\n", mainDB().lastID(), secondsSince(t0));
    enumerate(); // texts are cached on first use

    // The enumeration comes first since the others divide by its time. Each benchmark runs a fixed
    // three passes.
    for (const auto& [name, fn] : std::vector<std::pair<const char*, void (*)(benchmark::State&)>>{
             {"KeysPage/EnumerateKeys", BM_EnumerateKeys},
             {"KeysPage/FirstFill", BM_FirstFill},
             {"KeysPage/Fill", BM_Fill},
             {"KeysPage/TypeKey", BM_TypeKey},
             {"KeysPage/BuildingFilter", BM_BuildingFilter}})
        benchmark::RegisterBenchmark(name, fn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
    const int benchFailures = bench::runBenchmarks();
    benchmark::Shutdown();
    const bool failed = benchFailures > 0 || !run().presenter.shown.isEmpty();
    for (const QString& text : run().presenter.shown) std::fprintf(stderr, "shown: %s\n", qPrintable(text));
    // The pages are gone by now, as each belongs to its benchmark function; the globals are reset
    // next and the database folder is removed last.
    resetShellGlobals();
    run().dir.reset();
    return failed ? 1 : 0;
}
