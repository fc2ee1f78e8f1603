// Speed of the table import: 20,000 persons, then 20,000 keys, then 20,000 key handovers
// imported into a database of 100,000 records (half of the persons and keys found, half made;
// every handover booked as the transfer page books it, with its journal line), beside a plain
// write of the bytes of the resulting file.
//
// Counters:
//   s        seconds of the run
//   x_write  seconds of the run / seconds of the plain write of the resulting file
//   us/row   time per imported row
#include "database/HistoryUnit.h"
#include "database/ItemLockUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/ListFieldsUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100KeySystems.h"
#include "domain/UserAuthUnit.h"
#include "foundation/BasicsUnit.h"
#include "foundation/LogFilesUnit.h"
#include "foundation/ParamsUnit.h"
#include "import/ImportRunUnit.h"
#include "BenchSupport.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace clavora;

namespace {

using bench::QuietPresenter;
using bench::secondsSince;
using bench::SteadyClock;

constexpr int kRows = 20000;
constexpr int kPersons = 30000, kKeys = 30000, kDoors = 40000; // 100,000 records

struct Run {
    std::unique_ptr<QTemporaryDir> source;
    std::unique_ptr<QTemporaryDir> work;
    QuietPresenter presenter;
    QByteArray sourceBytes;
    QByteArray resultBytes;
    double seconds[3] = {};
    double writeSeconds = 0;
};

Run& run() {
    static Run r;
    return r;
}

bool generate() {
    TMiniDB& db = mainDB();
    if (!db.openDB(run().source->path(), QStringLiteral("Data"), "Clavora")) return false;
    db.reserveCapacity(kPersons + kKeys + kDoors + 8);
    db.setSaveAfterWriteBack(false);
    {
        TUpdateBracket bracket(db);
        for (int i = 0; i < kPersons; ++i) {
            const int64_t p = db.newNamedItem(rcPerson, "Person " + QByteArray::number(i), {});
            db.setItemField(p, "Abt", "Alt");
        }
        for (int i = 0; i < kKeys; ++i) {
            const int64_t k = db.newNamedItem(rcKey, "Key " + QByteArray::number(i), {});
            db.setItemField(k, "ks", "1");
            db.setItemField(k, "cnt", "5");
            db.setItemField(k, "total", "5");
        }
        for (int i = 0; i < kDoors; ++i) db.newNamedItem(rcDoor, "Door " + QByteArray::number(i), {});
        db.releaseCurrentItem();
        if (!bracket.commit()) return false;
    }
    db.setSaveAfterWriteBack(true);
    if (db.isModified() || db.closeDB() != rOk) return false;
    QFile f(run().source->filePath(QStringLiteral("Data.ada")));
    if (!f.open(QIODevice::ReadOnly)) return false;
    run().sourceBytes = f.readAll();
    return true;
}

bool prepare() {
    (void)mainDB().closeDB();
    resetHistoryUnit();
    run().work = std::make_unique<QTemporaryDir>();
    if (!run().work->isValid()) return false;
    if (!bench::writeSyncedFile(run().work->filePath(QStringLiteral("Data.ada")), run().sourceBytes)) return false;
    setHistoryDataFolder(run().work->path());
    setHistoryLogSubfolder(QStringLiteral("Log"));
    setHistoryDatabase(&mainDB());
    if (!mainDB().openDB(run().work->path(), QStringLiteral("Data"), "Clavora")) return false;
    loadKeySystemNames();
    return true;
}

TImportSetup table(int content, const char* ids, const std::function<QStringList(int)>& row) {
    TImportSetup s;
    s.contentClass = content;
    s.columns = columnsFromIds(QString::fromLatin1(ids));
    s.headlines = true;
    s.lines.append(QStringList{QStringLiteral("heading")});
    for (int i = 0; i < kRows; ++i) s.lines.append(row(i));
    return s;
}

// Half of the rows name records the database has, half new ones.
QString half(const char* known, const char* fresh, int i) {
    return i % 2 == 0 ? QStringLiteral("%1 %2").arg(QString::fromLatin1(known)).arg(i)
                      : QStringLiteral("%1 %2").arg(QString::fromLatin1(fresh)).arg(i);
}

void BM_TableImport(benchmark::State& state) {
    const TImportSetup persons = table(rcPerson, "501;502;503", [](int i) {
        return QStringList{half("Person", "Neu", i), QStringLiteral("Technik"), QString::number(i)};
    });
    const TImportSetup keys = table(rcKey, "401;415;417", [](int i) {
        return QStringList{half("Key", "NKey", i), QStringLiteral("1"), QStringLiteral("5")};
    });
    const TImportSetup handovers = table(rcHandover, "1501;1502;1503;1511", [](int i) {
        return QStringList{QStringLiteral("Key %1").arg(i), QStringLiteral("1"), QStringLiteral("Person %1").arg(i),
                           QStringLiteral("12.03.2024")};
    });
    ScopedDateFormat dates(QStringLiteral("dd.MM.yyyy"));
    shellGlobals().keySystemNames[1] = QStringLiteral("1");
    for (auto _ : state) {
        state.PauseTiming();
        if (!prepare()) {
            state.SkipWithError("cannot prepare the database");
            return;
        }
        shellGlobals().keySystemNames[1] = QStringLiteral("1");
        state.ResumeTiming();
        const TImportSetup* setups[] = {&persons, &keys, &handovers};
        for (int i = 0; i < 3; ++i) {
            const auto t0 = SteadyClock::now();
            const TImportRunResult r = runImport(*setups[i], false, true);
            run().seconds[i] = secondsSince(t0);
            if (!r.ok() || r.rowsWritten != kRows) {
                std::fprintf(stderr, "run %d: status %d rows %d\n", i, int(r.status), r.rowsWritten);
                state.SkipWithError("the import did not write every row");
                return;
            }
        }
        state.PauseTiming();
        if (mainDB().countActiveItemsOfClass(rcPerson) != kPersons + kRows / 2 ||
            mainDB().countActiveItemsOfClass(rcKey) != kKeys + kRows / 2 ||
            mainDB().getItemField(mainDB().findItemByName(QStringLiteral("Key 7"), rcKey, 0), "cnt") != "4") {
            state.SkipWithError("the records are not as imported");
            return;
        }
        QFile f(run().work->filePath(QStringLiteral("Data.ada")));
        if (f.open(QIODevice::ReadOnly)) run().resultBytes = f.readAll();
        state.ResumeTiming();
    }
    const double total = run().seconds[0] + run().seconds[1] + run().seconds[2];
    state.counters["s_persons"] = run().seconds[0];
    state.counters["s_keys"] = run().seconds[1];
    state.counters["s_handovers"] = run().seconds[2];
    state.counters["us/row"] = total * 1e6 / (3.0 * kRows);
    state.counters["MB"] = double(run().resultBytes.size()) / 1e6;
}

void BM_PlainWrite(benchmark::State& state) {
    const QString path = run().work->filePath(QStringLiteral("plain.bin"));
    run().writeSeconds = 0;
    for (auto _ : state) {
        const auto t0 = SteadyClock::now();
        if (!bench::writeSyncedFile(path, run().resultBytes)) {
            state.SkipWithError("cannot write");
            return;
        }
        run().writeSeconds += secondsSince(t0);
    }
    const double per = run().writeSeconds / double(state.iterations());
    const double total = run().seconds[0] + run().seconds[1] + run().seconds[2];
    if (per > 0) {
        state.counters["x_write"] = total / per;
        state.counters["x_write_persons"] = run().seconds[0] / per;
        state.counters["x_write_keys"] = run().seconds[1] / per;
        state.counters["x_write_handovers"] = run().seconds[2] / per;
    }
    state.counters["MB"] = double(run().resultBytes.size()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    platform::ScopedPresenter scoped(run().presenter);
    resetGlobalStatusList();
    setStationName("BENCH@HOST");
    userAuth().setAll(UaYesAll);
    QFile fields(QStringLiteral(CLAVORA_SOURCE_DIR "/System/Fields.csv"));
    if (!fields.open(QIODevice::ReadOnly) ||
        fieldDefinitions().parse(fieldsTextToUtf8(fields.readAll())) != TFieldsParse::ok) {
        std::fprintf(stderr, "no field definitions\n");
        return 1;
    }
    run().source = std::make_unique<QTemporaryDir>();
    if (!run().source->isValid() || !generate()) {
        std::fprintf(stderr, "generating the database failed\n");
        return 1;
    }
    benchmark::RegisterBenchmark("TableImport/20000PersonsKeysHandoversInto100000", BM_TableImport)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("TableImport/PlainWriteOfResult", BM_PlainWrite)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);
    const int benchFailures = bench::runBenchmarks();
    (void)mainDB().closeDB();
    (void)historyLog().flushAll(true, true);
    resetHistoryUnit();
    benchmark::Shutdown();
    return benchFailures ? 1 : 0;
}
