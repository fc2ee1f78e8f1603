// A list of 20,000 keys printed to PDF the way the program prints a list: the table written as
// an HTML page and converted through the list route (which gives a list this long to the own
// engine, with its progress). The PDF's pages are read back.
//
// Counters:
//   rows      table rows printed
//   pages     pages of the PDF written (read back with pdfinfo)
//   steps     progress reports the rendering gave (the wait panel's bar moves this often)
//   s_per_1k  seconds per 1,000 rows
#include "output/HtmlToPdfUnit.h"
#include "output/PrintSettingsUnit.h"
#include "output/TableUnit.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <benchmark/benchmark.h>
#include "BenchSupport.h"

using namespace clavora;

namespace {

constexpr int kRows = 20000;

// A key list as the pages build it: a header row and one row per key with five columns.
void fillKeyList(TTable& table) {
    table.title = "Schl\xC3\xBC" "ssel";
    table.fixedRows = 1;
    TTableRow* head = table.addRow();
    head->rowKind = rkHeader;
    const char* captions[] = {"Nr.", "Schl\xC3\xBC" "ssel", "Bezeichnung", "Inhaber", "Ausgabe"};
    for (int c = 0; c < 5; ++c) head->setCellText(c, captions[c]);
    for (int i = 1; i <= kRows; ++i) {
        TTableRow* row = table.addRow();
        row->setCellText(0, QByteArray::number(i));
        row->setCellText(1, "S-" + QByteArray::number(10000 + i));
        row->setCellText(2, "T\xC3\xBCr " + QByteArray::number(i % 97) + " & Flur " + QByteArray::number(i % 7));
        row->setCellText(3, QByteArray(bench::kSurnames[i % 18]) + ", " + bench::kFirstNames[i % 12]);
        row->setCellText(4, "03.03.2025");
    }
}

int pagesOf(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/pdfinfo"), {pdf});
    p.waitForFinished(60000);
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n'))
        if (line.startsWith(QLatin1String("Pages:"))) return line.mid(6).trimmed().toInt();
    return 0;
}

void BM_KeyList20000_ToPdf(benchmark::State& state) {
    TTable table;
    fillKeyList(table);
    const QString html = QString::fromUtf8(table.tableToHtmlPage(table.title));
    QTemporaryDir dir;
    int steps = 0;
    setConversionProgress([&steps](int32_t) {
        ++steps;
        return true;
    });
    TPrintOrder order;
    order.landscape = true;
    order.pdfFile = dir.filePath(QStringLiteral("list.pdf"));
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        steps = 0;
        if (!convertHtmlListToPdf(html, &order)) {
            const std::string why = ("not printed: " + lastHtmlToPdfError()).toStdString();
            state.SkipWithError(why.c_str());
            return;
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / double(state.iterations());
    setConversionProgress({});
    state.counters["rows"] = kRows;
    state.counters["pages"] = pagesOf(order.pdfFile);
    state.counters["steps"] = steps;
    state.counters["s_per_1k"] = seconds / (kRows / 1000.0);
}

} // namespace

BENCHMARK(BM_KeyList20000_ToPdf)->Unit(benchmark::kMillisecond)->Iterations(2);

// The own engine's font cache needs a GUI application (offscreen is enough).
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const int failed = clavora::bench::runBenchmarks();
    benchmark::Shutdown();
    return failed ? 1 : 0;
}
