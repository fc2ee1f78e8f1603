// Refusals of oversized outside files: each input is refused, and the time and the memory it
// took beyond the file's own bytes are reported (the aim: under one second and 50 MB).
//
// Counters:
//   file_MB   size of the input file
//   peak_MB   the process's peak resident memory during the read, beyond what it held before
//             (the file's bytes included when the reader holds them)
//   beyond_MB peak_MB less the file's size
#include "domain/ListFieldsUnit.h"
#include "output/ExcelUnit.h"
#include "output/ZipArchiveUnit.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <functional>

using namespace clavora;

namespace {

QTemporaryDir& folder() {
    static QTemporaryDir dir;
    return dir;
}

// Resident memory in MB: the current peak ("VmHWM") after the peak was set back to the
// current size.
double residentPeakMb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    return 0;
}
void resetResidentPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

QString writeInput(const QString& name, const QByteArray& bytes) {
    const QString path = folder().filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) std::abort();
    return path;
}

QByteArray odsOf(const QByteArray& rows) {
    TZipWriter w;
    w.add(QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.spreadsheet", true);
    w.add(QStringLiteral("content.xml"),
          "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
          "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
          "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>"
          "<table:table table:name=\"T\">" +
              rows + "</table:table></office:spreadsheet></office:body></office:document-content>");
    return *w.toBytes();
}

QByteArray xlsxOf(const QByteArray& sharedStrings, const QByteArray& sheet) {
    TZipWriter w;
    w.add(QStringLiteral("xl/workbook.xml"), "<workbook/>");
    w.add(QStringLiteral("xl/sharedStrings.xml"), sharedStrings);
    w.add(QStringLiteral("xl/worksheets/sheet1.xml"), "<worksheet><sheetData>" + sheet + "</sheetData></worksheet>");
    return *w.toBytes();
}

void measure(benchmark::State& state, const QString& file, const std::function<bool()>& refused) {
    double peak = 0;
    for (auto _ : state) {
        resetResidentPeak();
        const double before = residentPeakMb();
        if (!refused()) state.SkipWithError("the input was not refused");
        peak = std::max(peak, residentPeakMb() - before);
    }
    const double fileMb = double(QFile(file).size()) / (1024.0 * 1024.0);
    state.counters["file_MB"] = fileMb;
    state.counters["peak_MB"] = peak;
    state.counters["beyond_MB"] = peak - fileMb;
}

void spreadsheet(benchmark::State& state, const QString& name, const QByteArray& bytes) {
    const QString file = writeInput(name, bytes);
    measure(state, file, [&] { return !readSpreadsheetFile(file).ok; });
}

void BM_CsvLineOf8MbSeparators(benchmark::State& state) {
    spreadsheet(state, QStringLiteral("sep8.csv"), QByteArray(8 * 1024 * 1024, ';'));
}
void BM_CsvLineOf64MbSeparators(benchmark::State& state) {
    spreadsheet(state, QStringLiteral("sep64.csv"), QByteArray(64 * 1024 * 1024, ';'));
}
void BM_CsvLineOf64MbText(benchmark::State& state) {
    spreadsheet(state, QStringLiteral("text64.csv"), QByteArray(64 * 1024 * 1024, 'x'));
}
void BM_OdsHugeRepeatCounts(benchmark::State& state) {
    spreadsheet(state, QStringLiteral("repeat.ods"),
                odsOf("<table:table-row table:number-rows-repeated=\"1048576\"><table:table-cell "
                      "office:value-type=\"string\" table:number-columns-repeated=\"16384\"><text:p>z</text:p>"
                      "</table:table-cell></table:table-row>"));
}
void BM_XlsxSharedStringsBomb(benchmark::State& state) {
    // 200 MB of shared strings packed into a small file.
    spreadsheet(state, QStringLiteral("bomb.xlsx"),
                xlsxOf("<sst>" + QByteArray("<si><t>x</t></si>").repeated(200 * 1024 * 1024 / 17) + "</sst>",
                       "<row><c t=\"s\"><v>0</v></c></row>"));
}
void BM_FieldTableOfAMillionLines(benchmark::State& state) {
    const QByteArray text = "Class\tClassName\tRefClass\tField\tDB Field\tCheck\tDocVar\tStatus\tID\n" +
                            QByteArray("5\tPerson\t0\tName\tn\t\t\t\t501\tperson\tname\n").repeated(1000000);
    const QString file = writeInput(QStringLiteral("Fields.csv"), text);
    measure(state, file, [&] {
        TFields fields;
        return fields.parse(text) == TFieldsParse::tooLarge;
    });
}

} // namespace

BENCHMARK(BM_CsvLineOf8MbSeparators)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CsvLineOf64MbSeparators)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CsvLineOf64MbText)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OdsHugeRepeatCounts)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_XlsxSharedStringsBomb)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FieldTableOfAMillionLines)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
