// Speed of the KWD import as the plan grows: a file of 10,000, 30,000 and 100,000 closings,
// each with its cylinder position (door) and a key, read, checked and imported into an empty
// database. The time per closing should stay flat: no lookup may scan the file or the records
// once per line.
//
// Counters:
//   closings      closings in the file
//   s_read        seconds to read the file into its lines
//   s_check       seconds of the checking pass
//   s_import      seconds of the import pass (records, links, counts, the one save)
//   us_per_close  (check + import) per closing, in microseconds
//
// Two hostile plans: one closing whose group record repeats with a relation before each copy
// (N pairs "E;G1;C1" / "A;G1;..."), whose cost per pair should stay flat as N doubles
// (us_per_pair), and a file of one 30 MB line of one field, read and imported (s_read,
// s_check, s_import).
//
// The reader's peak as a whole process (Qt's start included): each file is read by a fresh
// process of this program ("--read-peak <file>": read, judged, parsed, looked up), which tells
// its peak resident size (VmHWM). Counters file_MiB, peak_MiB, over_MiB (peak beyond the
// file's size; at most 50 is the aim).
#include "database/HistoryUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LogFilesUnit.h"
#include "import/ImportKwdUnit.h"
#include "BenchSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

using namespace clavora;

namespace {

using bench::QuietPresenter;
using bench::secondsSince;
using bench::SteadyClock;

// A plan of the closings: every closing with its door and key, every hundredth closing a group
// that takes the next 99 ones.
QByteArray kwdPlan(int closings, const QByteArray& keySystem = "Anlage Bench") {
    QByteArray text = "O;KWD;2015\r\nL;;;" + keySystem + "\r\nB;;Hauptbau;HB\r\n";
    for (int i = 0; i < closings; ++i) {
        const QByteArray n = QByteArray::number(i);
        text += "C;C" + n + ";;Z" + n + ";;ES;;;;;1\r\n";
        text += "D;T\xC3\xBCr " + n + ";;EG;;P" + n + ";L=30/35;;;;;;1;;;;;C" + n + ";HB\r\n";
        text += "K;Schl\xC3\xBCssel " + n + ";;;" + n + ";;;;;;;;2;;;;;C" + n + "\r\n";
    }
    for (int g = 0; g + 1 < closings; g += 100) {
        const QByteArray n = QByteArray::number(g);
        text += "A;G" + n + ";Gruppe " + n + ";GS" + n + ";;GS\r\n";
        for (int i = g + 1; i < std::min(g + 100, closings); ++i) text += "E;G" + n + ";C" + QByteArray::number(i) + "\r\n";
    }
    return text;
}

bool prepareDatabase(const QString& folder) {
    (void)mainDB().closeDB();
    resetHistoryUnit();
    resetKwdRunMemory();
    setHistoryDataFolder(folder);
    setHistoryLogSubfolder(QStringLiteral("Log"));
    setHistoryDatabase(&mainDB());
    return mainDB().openDB(folder, QStringLiteral("Data"), "Clavora");
}

void BM_KwdImport(benchmark::State& state) {
    const int closings = static_cast<int>(state.range(0));
    double readSeconds = 0, checkSeconds = 0, importSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("plan.kwd"));
        if (!folder.isValid() || !bench::writeSyncedFile(file, kwdPlan(closings)) || !prepareDatabase(folder.path())) {
            state.SkipWithError("cannot prepare the file or the database");
            return;
        }
        state.ResumeTiming();
        auto t0 = SteadyClock::now();
        std::optional<TKwdTextLines> lines = loadKwdFileLines(file);
        readSeconds = secondsSince(t0);
        if (!lines) {
            state.SkipWithError("the file was not read");
            return;
        }
        TKwdImport run(std::move(*lines));
        t0 = SteadyClock::now();
        const bool checked = run.runKwdImport(true, nullptr);
        checkSeconds = secondsSince(t0);
        t0 = SteadyClock::now();
        const bool imported = checked && run.runKwdImport(false, nullptr);
        importSeconds = secondsSince(t0);
        state.PauseTiming();
        TMiniDB& db = mainDB();
        if (!imported || db.countActiveItemsOfClass(rcCylinder) != closings ||
            db.countActiveItemsOfClass(rcDoor) != closings || db.countActiveItemsOfClass(rcKey) != closings) {
            std::fprintf(stderr, "checked %d imported %d cylinders %d doors %d keys %d\n", checked, imported,
                         db.countActiveItemsOfClass(rcCylinder), db.countActiveItemsOfClass(rcDoor),
                         db.countActiveItemsOfClass(rcKey));
            state.SkipWithError("the records are not as imported");
            return;
        }
        (void)db.closeDB();
        state.ResumeTiming();
    }
    state.counters["closings"] = closings;
    state.counters["s_read"] = readSeconds;
    state.counters["s_check"] = checkSeconds;
    state.counters["s_import"] = importSeconds;
    state.counters["us_per_close"] = (checkSeconds + importSeconds) * 1e6 / closings;
}

// ----- an import into a database that earlier imports filled ------------------------------------

// The database an earlier import of another key system left with about the given number of
// records (a closing makes three: cylinder, door, key), kept as the bytes of its file.
QByteArray filledDatabase(int records) {
    static std::map<int, QByteArray> made;
    if (const auto it = made.find(records); it != made.end()) return it->second;
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("earlier.kwd"));
    if (!folder.isValid() || !bench::writeSyncedFile(file, kwdPlan(records / 3, "Anlage Vorher")) ||
        !prepareDatabase(folder.path()))
        return {};
    std::optional<TKwdTextLines> lines = loadKwdFileLines(file);
    if (!lines) return {};
    TKwdImport run(std::move(*lines));
    if (!run.runKwdImport(true, nullptr) || !run.runKwdImport(false, nullptr) || mainDB().closeDB() != rOk)
        return {};
    QFile data(folder.filePath(QStringLiteral("Data.ada")));
    if (!data.open(QIODevice::ReadOnly)) return {};
    return made[records] = data.readAll();
}

// The whole run a user waits on (file read, check, import with its save, the text cache and
// the journal) of a plan of 10,000 closings of a new key system, into a new database and into
// one that holds 100,000 records of an earlier import. The cost per closing must not grow with
// the records already there: us_per_close of the filled database at most 1.5 times that of the
// new one (us_ratio, given with the filled one).
void BM_KwdImportIntoFilled(benchmark::State& state) {
    static double emptyMicroseconds = 0;
    const int records = static_cast<int>(state.range(0));
    constexpr int kClosings = 10000;
    double runSeconds = 0, saveSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QByteArray earlier = records > 0 ? filledDatabase(records) : QByteArray();
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("plan.kwd"));
        if ((records > 0 && earlier.isEmpty()) || !folder.isValid() ||
            !bench::writeSyncedFile(file, kwdPlan(kClosings)) ||
            (records > 0 && !bench::writeSyncedFile(folder.filePath(QStringLiteral("Data.ada")), earlier)) ||
            !prepareDatabase(folder.path())) {
            state.SkipWithError("cannot prepare the file or the database");
            return;
        }
        TMiniDB& db = mainDB();
        const int before = db.countActiveItemsOfClass(rcKey);
        state.ResumeTiming();
        const auto t0 = SteadyClock::now();
        std::optional<TKwdTextLines> lines = loadKwdFileLines(file);
        bool imported = false;
        QStringList journal;
        SteadyClock::time_point saveStart{};
        if (lines) {
            TKwdImport run(std::move(*lines));
            imported = run.runKwdImport(true, nullptr) &&
                       run.runKwdImport(false, nullptr, [&] { saveStart = SteadyClock::now(); });
            saveSeconds = secondsSince(saveStart);
            db.rebuildTextCache();
            journal = run.booking().buildBookingJournal();
        }
        runSeconds = secondsSince(t0);
        state.PauseTiming();
        if (!imported || db.countActiveItemsOfClass(rcKey) != before + kClosings || journal.size() < kClosings) {
            state.SkipWithError("the records are not as imported");
            return;
        }
        (void)db.closeDB();
        state.ResumeTiming();
    }
    const double perClose = runSeconds * 1e6 / kClosings;
    if (records == 0) emptyMicroseconds = perClose;
    state.counters["records_before"] = records;
    state.counters["s_run"] = runSeconds;
    state.counters["s_save"] = saveSeconds;
    state.counters["us_per_close"] = perClose;
    if (records > 0 && emptyMicroseconds > 0) state.counters["us_ratio"] = perClose / emptyMicroseconds;
}

// One closing with its door and key; N times a relation of the group to the closing followed
// by the group record again.
QByteArray repeatedGroupPlan(int pairs) {
    QByteArray text = "O;KWD;2015\r\nL;;;Anlage Bench\r\nB;;Hauptbau;HB\r\nC;C1;;Z1;;ES;;;;;1\r\n"
                      "D;T\xC3\xBCr 1;;EG;;P1;L=30/35;;;;;;1;;;;;C1;HB\r\nK;Schl\xC3\xBCssel 1;;;1;;;;;;;;2;;;;;C1\r\n";
    for (int i = 0; i < pairs; ++i) text += "E;G1;C1\r\nA;G1;Gruppe 1;GS1;;GS\r\n";
    return text;
}

// A key line whose one field is 30 MB long.
QByteArray oneFieldPlan() {
    return "O;KWD;2015\r\nL;;;Anlage Bench\r\nK;" + QByteArray(30 * 1000 * 1000, 'x') + "\r\n";
}

struct TPassSeconds {
    double read = 0, check = 0, import = 0;
    bool ok = false;
};

TPassSeconds readCheckImport(const QString& folder, const QByteArray& bytes) {
    TPassSeconds s;
    const QString file = folder + QStringLiteral("/plan.kwd");
    if (!bench::writeSyncedFile(file, bytes) || !prepareDatabase(folder)) return s;
    auto t0 = SteadyClock::now();
    std::optional<TKwdTextLines> lines = loadKwdFileLines(file);
    s.read = secondsSince(t0);
    if (!lines) return s;
    TKwdImport run(std::move(*lines));
    t0 = SteadyClock::now();
    const bool checked = run.runKwdImport(true, nullptr);
    s.check = secondsSince(t0);
    t0 = SteadyClock::now();
    s.ok = checked && run.runKwdImport(false, nullptr);
    s.import = secondsSince(t0);
    return s;
}

void BM_KwdRepeatedGroup(benchmark::State& state) {
    const int pairs = static_cast<int>(state.range(0));
    TPassSeconds s;
    for (auto _ : state) {
        QTemporaryDir folder;
        s = readCheckImport(folder.path(), repeatedGroupPlan(pairs));
        if (!s.ok || mainDB().countActiveItemsOfClass(rcGroup) != 1 || mainDB().countActiveItemsOfClass(rcCylinder) != 1) {
            state.SkipWithError("the plan was not imported");
            return;
        }
        (void)mainDB().closeDB();
    }
    state.counters["pairs"] = pairs;
    state.counters["s_read"] = s.read;
    state.counters["s_check"] = s.check;
    state.counters["s_import"] = s.import;
    state.counters["us_per_pair"] = (s.check + s.import) * 1e6 / pairs;
}

void BM_KwdOne30MbField(benchmark::State& state) {
    TPassSeconds s;
    for (auto _ : state) {
        QTemporaryDir folder;
        s = readCheckImport(folder.path(), oneFieldPlan());
        if (!s.ok) {
            state.SkipWithError("the plan was not imported");
            return;
        }
        (void)mainDB().closeDB();
    }
    state.counters["s_read"] = s.read;
    state.counters["s_check"] = s.check;
    state.counters["s_import"] = s.import;
}

// ----- the reader's peak as a whole process --------------------------------------------------

// What a reader run does with a file: read it, judge its end, build the table and look up.
int readPeak(const char* fileName) {
    const QString file = QString::fromLocal8Bit(fileName);
    int refused = 1;
    if (std::optional<TKwdTextLines> lines = loadKwdFileLines(file)) {
        (void)kwdLastLineCut(*lines);
        TKwdTable table;
        if (table.parseKwdLines(*lines)) {
            refused = 0;
            (void)table.kwdPositionsUnique();
            (void)table.countKwdGroupLines();
            table.forEachKwdGroupClosing(QStringLiteral("G1"), [](const QString&) {});
        }
    }
    // The peak of this program's memory since its start (VmHWM; ru_maxrss would count the
    // memory of the process that started it, kept across the exec).
    std::printf("%.0f %d\n", bench::residentPeakMb() * 1024.0, refused);
    return 0;
}

const char* gProgram = nullptr;

void BM_KwdReaderPeak(benchmark::State& state, const std::function<QByteArray()>& bytes) {
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("peak.kwd"));
    if (!bench::writeSyncedFile(file, bytes())) {
        state.SkipWithError("cannot write the file");
        return;
    }
    double peakMiB = 0;
    int refused = 0;
    for (auto _ : state) {
        QProcess reader;
        reader.start(QString::fromLocal8Bit(gProgram), {QStringLiteral("--read-peak"), file});
        if (!reader.waitForFinished(600000) || reader.exitCode() != 0) {
            state.SkipWithError("the reader process failed");
            return;
        }
        const QList<QByteArray> out = reader.readAllStandardOutput().trimmed().split(' ');
        peakMiB = out.value(0).toDouble() / 1024.0;
        refused = out.value(1).toInt();
    }
    const double fileMiB = double(QFile(file).size()) / (1024.0 * 1024.0);
    state.counters["file_MiB"] = fileMiB;
    state.counters["peak_MiB"] = peakMiB;
    state.counters["over_MiB"] = peakMiB - fileMiB;
    state.counters["refused"] = refused;
}

const QByteArray kPeakHead = "O,KWD,2015\r\nL,,,Anlage Nord\r\n";

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--read-peak") == 0) return readPeak(argv[2]);
    gProgram = argv[0];
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    QuietPresenter presenter;
    platform::ScopedPresenter scoped(presenter);
    resetGlobalStatusList();
    setStationName("BENCH@HOST");
    userAuth().setAll(UaYesAll);
    benchmark::RegisterBenchmark("KwdImport/Closings", BM_KwdImport)
        ->Arg(10000)
        ->Arg(30000)
        ->Arg(100000)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_KwdImportIntoFilled", BM_KwdImportIntoFilled)
        ->Arg(0)
        ->Arg(100000)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("KwdImport/RepeatedGroup", BM_KwdRepeatedGroup)
        ->Arg(10000)
        ->Arg(20000)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("KwdImport/One30MbField", BM_KwdOne30MbField)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    const std::pair<const char*, std::function<QByteArray()>> peaks[] = {
        {"KwdReaderPeak/ASmallPlan", [] { return kPeakHead + "K,a\r\n"; }},
        {"KwdReaderPeak/One30MbLineOfText", [] { return kPeakHead + "K," + QByteArray(30000000, 'x'); }},
        {"KwdReaderPeak/One30MbLineOfQuotedFields",
         [] { return kPeakHead + "K," + QByteArray("\"a,b\",").repeated(5000000); }},
        {"KwdReaderPeak/One30MbLineOfWindows1252",
         [] { return kPeakHead + "K," + QByteArray(30000000, '\xFC'); }},
        {"KwdReaderPeak/AMillionDoorLinesSharingPositions",
         [] {
             return kPeakHead + "C,C1,,Z101,,ES,,,,,1\r\n" +
                    QByteArray("D,T1,,EG,,001,,,,,,,1,,,,,C1\r\n").repeated(1000000);
         }},
    };
    for (const auto& [name, bytes] : peaks)
        benchmark::RegisterBenchmark(name, [bytes](benchmark::State& state) { BM_KwdReaderPeak(state, bytes); })
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    const int benchFailures = bench::runBenchmarks();
    (void)mainDB().closeDB();
    (void)historyLog().flushAll(true, true);
    resetHistoryUnit();
    benchmark::Shutdown();
    return benchFailures ? 1 : 0;
}
