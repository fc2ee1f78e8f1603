// Speed of the spreadsheet files: 100,000 rows of 10 text cells written and read back as
// .xlsx, .ods and CSV, beside writing the same sheet's CSV bytes plainly to a file.
//
// Counters:
//   x_plain   time of the operation / time to write the sheet's CSV bytes to a file plainly
//   file_MB   size of the written file
#include "output/ExcelUnit.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include "BenchSupport.h"

#include <chrono>

using namespace clavora;

namespace {

// Builds one sheet in memory, then times writing it and reading it back in each format. The sheet,
// the temporary folder and the plain-write time are function statics, made on first use and shared
// by the later benchmarks, so all formats work on the same cells and are divided by the same
// baseline. Each benchmark fills its counters after its timed loop.
constexpr int kRows = 100000;
constexpr int kCols = 10;

const TSheetTexts& sheet() {
    static const TSheetTexts s = [] {
        TSheetTexts t;
        // Row 2, column 3 gets surname 5 and the number 23. The number differs in every cell, so
        // no two texts are equal although the surnames repeat.
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kCols; ++c)
                t.setText(c, r,
                          QString::fromUtf8(bench::kSurnames[(r + c) % 18]) + QLatin1Char(' ') +
                              QString::number(r * kCols + c));
        return t;
    }();
    return s;
}

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

// Mean of five writes, measured once. The first caller pays for them, so it has to call from
// outside a timed loop.
double plainWriteSeconds() {
    static const double seconds = [] {
        const QByteArray bytes = sheetToCsvBytes(sheet());
        const QString name = folder().filePath(QStringLiteral("plain.bin"));
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 5; ++i) {
            // Made anew each pass: its destructor flushes and closes the file within the measured
            // time.
            QFile f(name);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
                std::abort();
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 5;
    }();
    return seconds;
}

void report(benchmark::State& state, const QString& file) {
    // The library computes value * iterations / time and then inverts it. With a plain write of
    // 0.02 s and 2 iterations in 3 s, that gives 3 / (2 * 0.02) = 75.
    state.counters["x_plain"] = benchmark::Counter(
        plainWriteSeconds(), benchmark::Counter::Flags(benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert));
    state.counters["file_MB"] = double(QFile(file).size()) / (1024.0 * 1024.0);
}

void BM_Write(benchmark::State& state, const char* ext) {
    const QString file = folder().filePath(QStringLiteral("w.") + QLatin1String(ext));
    (void)sheet();
    for (auto _ : state) {
        const TSheetWriteResult r = writeSheetFile(sheet(), file, sfByExtension, QStringLiteral("Bench"));
        if (!r.ok) state.SkipWithError(r.error.toStdString().c_str());
    }
    report(state, file);
}

void BM_Read(benchmark::State& state, const char* ext) {
    const QString file = folder().filePath(QStringLiteral("r.") + QLatin1String(ext));
    // Written before the loop, so only the reading is timed.
    if (!writeSheetFile(sheet(), file, sfByExtension, QStringLiteral("Bench")).ok) std::abort();
    for (auto _ : state) {
        const TSheetReadResult r = readSpreadsheetFile(file);
        // Rows count from 0, so a whole sheet ends at 99,999. The cell texts are not compared.
        if (!r.ok || r.sheet.lastRow() != kRows - 1) state.SkipWithError("the sheet did not read back whole");
        benchmark::DoNotOptimize(r.sheet.rows.size());
    }
    report(state, file);
}

void BM_PlainWriteOfTheCsvBytes(benchmark::State& state) {
    const QByteArray bytes = sheetToCsvBytes(sheet());
    const QString name = folder().filePath(QStringLiteral("plain2.bin"));
    for (auto _ : state) {
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            std::abort();
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

BENCHMARK_CAPTURE(BM_Write, xlsx, "xlsx")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_Write, ods, "ods")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_Write, csv, "csv")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_Read, xlsx, "xlsx")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_Read, ods, "ods")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_Read, csv, "csv")->Unit(benchmark::kMillisecond)->Iterations(2);
// No fixed iteration count here: the library repeats this short run until its time is steady
// enough to report.
BENCHMARK(BM_PlainWriteOfTheCsvBytes)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Takes the library's own flags out of argv; whatever is left counts as unrecognized below.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
