// Speed of the locking-plan import: a plan of 2,000 doors and 300 group keys (every tenth cell
// of the locking matrix marked, 60,000 marks) written as .xlsx, then read, recognised and
// imported into an empty database, beside reading the sheet alone.
//
// Counters:
//   s_read       seconds to read the .xlsx into texts (the reference)
//   s_load       seconds of the import's own load: the same read, and the texts put into the grid
//   s_recognise  seconds to recognise the plan in the grid
//   s_import     seconds of the import run (records, links, counts, the one save)
//   x_read       (load + recognise + import) / read: the whole import, which reads the sheet
//                once, beside reading the sheet alone
#include "database/HistoryUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100KeySystems.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LogFilesUnit.h"
#include "import/PlanImportSessionUnit.h"
#include "output/ExcelUnit.h"
#include "BenchSupport.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace clavora;

namespace {

using bench::QuietPresenter;
using bench::secondsSince;
using bench::SteadyClock;

// The checks after the import depend on these two counts: 2,000 doors with one single key each and
// 300 group keys must give 2,300 key records.
constexpr int kDoors = 2000;
constexpr int kKeys = 300;

// State shared by main and both benchmarks. Each time field holds the latest measurement, not a
// sum or mean, so a later iteration overwrites an earlier one.
struct Run {
    std::unique_ptr<QTemporaryDir> dir;
    QuietPresenter presenter;
    TPlanVocabulary words;
    QString sheetFile;
    double readSeconds = 0, loadSeconds = 0, recogniseSeconds = 0, importSeconds = 0;
};

// The function-local static is built on the first call and lives until program exit, so the
// presenter in it outlasts the scope in main that refers to it, and the temporary folder stays for
// the whole run.
Run& run() {
    static Run r;
    return r;
}

// Takes the part before the first line break, since a phrase's text may hold several lines and a
// heading cell needs just one. The vocabulary must be loaded and its language set before this is
// called.
QString word(int phrase) {
    return run().words.words(phrase).section(u'\n', 0, 0);
}

// Lays out the sheet with 0-based indices: rows 0 to 2 describe the group keys from column 10 on,
// with their titles in column 9; row 3 holds the door headings in columns 0 to 8; doors start at
// row 4. The first failed cell turns ok false, and the && chains then skip the remaining writes.
bool writePlan() {
    TSheetTexts sheet;
    const int title = 9; // sheet column J (0-based)
    auto set = [&sheet](int col, int row, const QString& text) { return sheet.setText(col, row, text); };
    bool ok = set(title, 0, word(ppGroupKey)) && set(title, 1, word(ppKeyType)) && set(title, 2, word(ppGroupKeyCount));
    for (int k = 0; k < kKeys; ++k) {
        ok = ok && set(title + 1 + k, 0, QStringLiteral("GS %1").arg(k + 1)) && set(title + 1 + k, 1, QStringLiteral("GS")) &&
             set(title + 1 + k, 2, QString::number(1 + k % 3));
    }
    const int phrases[] = {ppPosition, ppDoor, ppRoom, ppClosing, ppLengthA, ppLengthB, ppSingleKey, ppKeyCount, ppCylinderCount};
    for (int c = 0; c < 9; ++c) ok = ok && set(c, 3, word(phrases[c]));
    for (int d = 0; d < kDoors; ++d) {
        const int row = 4 + d;
        const QString n = QString::number(d + 1);
        ok = ok && set(0, row, n) && set(1, row, QStringLiteral("T\u00FCr ") + n) &&
             set(2, row, QStringLiteral("Raum %1").arg(d % 50)) && set(3, row, n) && set(4, row, QStringLiteral("30")) &&
             set(5, row, QString::number(30 + 5 * (d % 4))) && set(6, row, QStringLiteral("ES ") + n) &&
             set(7, row, QStringLiteral("2")) && set(8, row, QStringLiteral("1"));
        // Door 0 is marked for keys 0, 10, ... 290 and door 1 for keys 9, 19, ... 299. Each door
        // thus gets 30 marks, shifted by one column from row to row, which makes 60,000 in all.
        for (int k = 0; k < kKeys; ++k)
            if ((d + k) % 10 == 0) ok = ok && set(title + 1 + k, row, QStringLiteral("X"));
    }
    run().sheetFile = run().dir->filePath(QStringLiteral("plan.xlsx"));
    return ok && writeSheetFile(sheet, run().sheetFile, sfByExtension, QStringLiteral("Plan")).ok;
}

// Starts each import from a new folder: the database still open from before is closed first, then
// the history is reset and pointed at the new folder before the database opens there.
bool prepareDatabase(const QString& folder) {
    (void)mainDB().closeDB();
    resetHistoryUnit();
    setHistoryDataFolder(folder);
    setHistoryLogSubfolder(QStringLiteral("Log"));
    setHistoryDatabase(&mainDB());
    if (!mainDB().openDB(folder, QStringLiteral("Data"), "Clavora")) return false;
    shellGlobals().keySystemNames[1] = QStringLiteral("1");
    return true;
}

void BM_ReadSheet(benchmark::State& state) {
    for (auto _ : state) {
        const auto t0 = SteadyClock::now();
        const TSheetReadResult r = readSpreadsheetFile(run().sheetFile);
        // The clock stops before the check below, and the value stays in the shared state for the
        // x_read ratio of the import benchmark.
        run().readSeconds = secondsSince(t0);
        // Row indices are 0-based, so the last door stands in row 4 + 1999 = 2003, which is 3 +
        // kDoors.
        if (!r.ok || r.sheet.lastRow() != 3 + kDoors) state.SkipWithError("the sheet did not read back whole");
    }
    state.counters["s_read"] = run().readSeconds;
}

void BM_RecogniseAndImport(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // Declared inside the loop so that each iteration has its own folder, which is deleted at
        // the end of the iteration, after the database in it was closed below.
        QTemporaryDir folder;
        if (!folder.isValid() || !prepareDatabase(folder.path())) {
            state.SkipWithError("cannot prepare the database");
            return;
        }
        TIndiDefList none;
        state.ResumeTiming();
        auto t0 = SteadyClock::now();
        TPlanImportSession session;
        if (!session.loadSheet(run().sheetFile)) {
            state.SkipWithError("the sheet was not loaded");
            return;
        }
        run().loadSeconds = secondsSince(t0);
        t0 = SteadyClock::now();
        if (!session.recognize(run().words, none)) {
            state.SkipWithError("the plan was not recognised");
            return;
        }
        run().recogniseSeconds = secondsSince(t0);
        t0 = SteadyClock::now();
        const TPlanImportResult r = runPlanImport(session.grid, session.plan, TPlanImportOptions(), nullptr);
        run().importSeconds = secondsSince(t0);
        // The record counts and the closing of the database are kept out of the benchmark's time;
        // the s_ counters have their own clock readings and are not affected by the pauses.
        state.PauseTiming();
        TMiniDB& db = mainDB();
        if (r.status != TPlanImportStatus::Done || db.countActiveItemsOfClass(rcDoor) != kDoors ||
            db.countActiveItemsOfClass(rcCylinder) != kDoors || db.countActiveItemsOfClass(rcKey) != kDoors + kKeys ||
            db.countActiveItemsOfClass(rcGroup) != kKeys) {
            std::fprintf(stderr, "status %d doors %d cylinders %d keys %d groups %d\n", int(r.status),
                         db.countActiveItemsOfClass(rcDoor), db.countActiveItemsOfClass(rcCylinder),
                         db.countActiveItemsOfClass(rcKey), db.countActiveItemsOfClass(rcGroup));
            state.SkipWithError("the records are not as imported");
            return;
        }
        (void)db.closeDB();
        state.ResumeTiming();
    }
    state.counters["s_read"] = run().readSeconds;
    state.counters["s_load"] = run().loadSeconds;
    state.counters["s_recognise"] = run().recogniseSeconds;
    state.counters["s_import"] = run().importSeconds;
    // The read time stays 0 when a filter leaves out the reading benchmark; the ratio is then
    // omitted instead of dividing by zero.
    if (run().readSeconds > 0)
        state.counters["x_read"] = (run().loadSeconds + run().recogniseSeconds + run().importSeconds) / run().readSeconds;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    platform::ScopedPresenter scoped(run().presenter);
    resetGlobalStatusList();
    setStationName("BENCH@HOST");
    userAuth().setAll(UaYesAll);
    run().dir = std::make_unique<QTemporaryDir>();
    if (!run().dir->isValid() || !run().words.load(TPlanVocabulary::filePath(QStringLiteral(CLAVORA_SOURCE_DIR)))) {
        std::fprintf(stderr, "no vocabulary\n");
        return 1;
    }
    // Must come before writePlan, which takes its headings from this vocabulary; the recognition
    // later searches with the same object, so headings and search words agree.
    run().words.setLanguage(7);
    if (!writePlan()) {
        std::fprintf(stderr, "writing the plan failed\n");
        return 1;
    }
    // Benchmarks run in the order of registration, so the sheet is read first and its time is
    // ready when the import computes x_read.
    benchmark::RegisterBenchmark("PlanImport/ReadSheetOf2000x300", BM_ReadSheet)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("PlanImport/RecogniseAndImport2000DoorsX300Keys", BM_RecogniseAndImport)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    const int benchFailures = bench::runBenchmarks();
    (void)mainDB().closeDB();
    (void)historyLog().flushAll(true, true);
    resetHistoryUnit();
    benchmark::Shutdown();
    return benchFailures ? 1 : 0;
}
