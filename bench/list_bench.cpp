// Speed of the record lists through the real list frame of the cards (offscreen), on a
// database of 100,000 persons, 100,000 keys and 100,000 doors:
//   Fill/<class>      one fill of the whole list (empty search box)
//   TypeKey/<class>   one typed key in the search box, averaged over a word typed key by key
//                     into the filled list (each key refills the list as the frame does)
//   Enumerate/<class> the reference: the records of the class, each with its shown text (the
//                     long text from the cache, as text) and one link field (its parent, which
//                     the list's order asks for): the least a list of them does, as in
//                     relations_bench
//
// Counters:
//   x_enum   time of the pass (of one key for TypeKey) / time of the enumeration of the same
//            records (aim: <= 10)
//   rows     rows in the list after the pass
//   ms/key   TypeKey: milliseconds per typed key (its Time column is the whole word)
#include "BenchSupport.h"
#include "cards/ListingFrameUnit.h"
#include "database/ItemLockUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100DisplayTexts.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "foundation/BasicsUnit.h"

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

using namespace clavora;
using namespace clavora::bench;

namespace {

using bench::QuietPresenter;
using bench::secondsSince;
using bench::SteadyClock;

// Records per class; LIST_BENCH_RECORDS may set fewer for a quick look.
int kPerClass = 100000;

struct Run {
    std::unique_ptr<QTemporaryDir> dir;
    QuietPresenter presenter;
    std::map<int, double> enumSeconds; // per class
};

Run& run() {
    static Run r;
    return r;
}


template <size_t N> QByteArray pick(uint32_t i, const char* const (&list)[N]) {
    return QByteArray(list[i % N]);
}

// A deterministic spread of numbers.
uint32_t mix(uint32_t i) {
    i ^= i >> 16;
    i *= 0x7feb352dU;
    i ^= i >> 15;
    i *= 0x846ca68bU;
    i ^= i >> 16;
    return i;
}

bool generate() {
    TMiniDB& db = mainDB();
    const int64_t building = db.lastID() + 1;
    db.reserveCapacity(3 * kPerClass + 8);
    db.setSaveAfterWriteBack(false);
    {
        // Held throughout, as tools that write many records do: the write-backs need not look
        // at the file again.
        const TAccessTicket access = db.lockAccess();
        if (!access) return false;
        TUpdateBracket bracket(db);
        if (db.newItem(rcBuilding) != building) return false;
        db.setItemField(building, "n", "Verwaltung");
        QByteArray doorsOfBuilding;
        for (uint32_t i = 0; i < static_cast<uint32_t>(kPerClass); ++i) {
            const uint32_t r = mix(i);
            const int64_t person = db.newItem(rcPerson);
            db.setItemField(person, "n", pick(r, kSurnames) + ", " + pick(r >> 8, kFirstNames));
            db.setItemField(person, "Abt", pick(r >> 12, kDepartments));
            db.setItemField(person, "Nr", QByteArray::number(100000 + (r >> 8) % 900000));

            const int64_t key = db.newItem(rcKey);
            db.setItemField(key, "n",
                            "Schlüssel " + QByteArray::number(4711 + r % 5) + '-' +
                                QByteArray::number((r >> 4) % 1000).rightJustified(3, '0'));
            db.setItemField(key, "ks", QByteArray::number(1 + (r >> 10) % 4));

            const int64_t door = db.newItem(rcDoor);
            db.setItemField(door, "n",
                            "Tür " + QByteArray::number(r % 4) + '.' +
                                QByteArray::number((r >> 3) % 300).rightJustified(3, '0') + ' ' +
                                pick(r >> 9, kRooms));
            db.setItemField(door, "flr", pick(r >> 14, kFloors));
            if (i % 3 != 0) {
                db.addOneWayLink(door, building, rcBuilding);
                doorsOfBuilding += QByteArray::number(door) + ';';
            }
        }
        // The building's side in one write, as linking each door in turn would leave it: each
        // link alone would rewrite the building's growing line (quadratic).
        doorsOfBuilding.chop(1);
        db.setItemField(building, "l" + QByteArray::number(rcDoor), doorsOfBuilding);
        db.releaseCurrentItem();
        if (!bracket.commit()) return false;
    }
    db.setSaveAfterWriteBack(true);
    return !db.isModified();
}

int64_t enumerate(int cls) {
    TMiniDB& db = mainDB();
    TItemList ids;
    (void)db.fillActiveItemsOfClass(cls, ids);
    int64_t sum = 0;
    TItemList parent;
    for (const int64_t id : ids) {
        sum += id + QString::fromUtf8(db.getCachedText(id, true)).size();
        db.getItemLinks(id, TMiniDB::kLinkParent, parent);
        sum += parent.count();
    }
    return sum;
}

void reportAgainstEnumeration(benchmark::State& state, int cls, double perPass, int rows) {
    state.counters["rows"] = rows;
    const auto e = run().enumSeconds.find(cls);
    if (e != run().enumSeconds.end() && e->second > 0) state.counters["x_enum"] = perPass / e->second;
}

void BM_Enumerate(benchmark::State& state, int cls) {
    double total = 0;
    for (auto _ : state) {
        const auto t0 = SteadyClock::now();
        benchmark::DoNotOptimize(enumerate(cls));
        const double s = secondsSince(t0);
        state.SetIterationTime(s);
        total += s;
    }
    run().enumSeconds[cls] = total / static_cast<double>(state.iterations());
}

// Sets the search box's text without a refill.
void setSearchQuietly(TListingFrame& frame, const QString& text) {
    frame.seekTag = 1;
    frame.SeekCombo->setEditText(text);
    frame.seekTag = 0;
}

void BM_Fill(benchmark::State& state, int cls) {
    TListingFrame frame;
    frame.setItemClasses(cls, 0, 300, 600);
    frame.show();
    double total = 0;
    for (auto _ : state) {
        const int before = frame.completedFills();
        const auto t0 = SteadyClock::now();
        frame.fillList();
        const double s = secondsSince(t0);
        if (frame.completedFills() != before + 1 || frame.ListBox->count() < kPerClass) {
            state.SkipWithError("the list was not filled");
            return;
        }
        state.SetIterationTime(s);
        total += s;
    }
    reportAgainstEnumeration(state, cls, total / static_cast<double>(state.iterations()),
                             frame.ListBox->count());
}

// The word is typed key by key into the filled list, as the search box's change does it.
void BM_TypeKey(benchmark::State& state, int cls, const QString& word) {
    TListingFrame frame;
    frame.setItemClasses(cls, 0, 300, 600);
    frame.show();
    double total = 0;
    int64_t keys = 0;
    for (auto _ : state) {
        setSearchQuietly(frame, QString());
        frame.fillList(); // the whole list, untimed
        double s = 0;
        for (qsizetype n = 1; n <= word.size(); ++n) {
            const int before = frame.completedFills();
            const auto t0 = SteadyClock::now();
            frame.SeekCombo->setEditText(word.left(n)); // the change refills
            s += secondsSince(t0);
            if (frame.completedFills() != before + 1) {
                state.SkipWithError("a typed key did not refill the list");
                return;
            }
            ++keys;
        }
        if (frame.ListBox->count() == 0) {
            state.SkipWithError("the word matched nothing");
            return;
        }
        state.SetIterationTime(s);
        total += s;
    }
    const double perKey = total / static_cast<double>(keys);
    state.counters["ms/key"] = perKey * 1e3;
    reportAgainstEnumeration(state, cls, perKey, frame.ListBox->count());
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (const int n = qEnvironmentVariableIntValue("LIST_BENCH_RECORDS"); n > 0) kPerClass = n;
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
    installDisplayBuilders(mainDB());
    const auto t0 = SteadyClock::now();
    if (!generate()) {
        std::fprintf(stderr, "generating the records failed\n");
        return 1;
    }
    std::fprintf(stderr, "generated %d records in %.2f s\n", mainDB().lastID(), secondsSince(t0));

    struct Class {
        const char* name;
        int cls;
        QString word;
    };
    const Class classes[] = {{"Persons", rcPerson, QStringLiteral("müller j")},
                             {"Keys", rcKey, QStringLiteral("4712-05")},
                             {"Doors", rcDoor, QStringLiteral("tür 2.1")}};
    for (const Class& c : classes) {
        enumerate(c.cls); // texts are cached on first use: every pass below finds them
        const std::string name = c.name;
        benchmark::RegisterBenchmark(("List/Enumerate/" + name).c_str(), BM_Enumerate, c.cls)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("List/Fill/" + name).c_str(), BM_Fill, c.cls)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->MinTime(1.0);
        benchmark::RegisterBenchmark(("List/TypeKey/" + name).c_str(), BM_TypeKey, c.cls, c.word)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->MinTime(1.0);
    }
    const int benchFailures = bench::runBenchmarks();
    benchmark::Shutdown();
    const bool failed = benchFailures > 0 || !run().presenter.shown.isEmpty();
    for (const QString& text : run().presenter.shown) std::fprintf(stderr, "shown: %s\n", qPrintable(text));
    (void)mainDB().closeDB();
    resetShellGlobals();
    run().dir.reset();
    return failed ? 1 : 0;
}
