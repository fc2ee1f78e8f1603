// HTML rendered to PDF by the own layout engine: the key receipt of the test fixtures (two A4
// pages) and a list of 5,000 table rows, from the HTML text to the PDF bytes in memory.
//
// Counters:
//   pages       pages of the PDF
//   pdf_bytes   size of the PDF
#include "output/HtmlRenderingUnit.h"

#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <benchmark/benchmark.h>

using namespace clavora;

namespace {

QByteArray receipt() {
    QFile f(QStringLiteral(CLAVORA_SOURCE_DIR "/tests/fixtures/output/receipt.html"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A key list as the program prints it: a heading and 5,000 rows of five cells.
QByteArray list5000() {
    QByteArray s =
        "<html><head><style>body { font-family: Arial; font-size: 9pt; } "
        "th { background-color: #C8D8F0; border: 1px solid #000000; padding: 2px; } "
        "td { border-bottom: 1px solid #808080; padding: 2px; } tr.odd td { background-color: #EEEEEE; } "
        "td.num { text-align: right; }</style></head><body><h1>Schl&uuml;sselliste</h1>"
        "<table style=\"width:100%\"><tr><th>Nr.</th><th>Schl&uuml;ssel</th><th>Bezeichnung</th>"
        "<th>Inhaber</th><th>Ausgabe</th></tr>\n";
    for (int i = 1; i <= 5000; ++i) {
        s += i % 2 ? "<tr class=\"odd\">" : "<tr>";
        s += "<td class=\"num\">" + QByteArray::number(i) + "</td><td>S-" + QByteArray::number(10000 + i) +
             "</td><td>T&uuml;r " + QByteArray::number(i % 97) + " &amp; Flur</td><td>Person " +
             QByteArray::number(i % 311) + "</td><td>03.03.2025</td></tr>\n";
    }
    s += "</table></body></html>";
    return s;
}

void render(benchmark::State& state, const QByteArray& html) {
    TRenderOptions options;
    TRenderResult last;
    for (auto _ : state) {
        last = renderHtmlToPdfData(html, options, nullptr);
        benchmark::DoNotOptimize(last.Pdf.data());
    }
    if (last.Code > rOk) state.SkipWithError("rendering failed");
    state.counters["pages"] = last.PageCount;
    state.counters["pdf_bytes"] = static_cast<double>(last.Pdf.size());
}

void BM_OwnEngine_Receipt(benchmark::State& state) {
    render(state, receipt());
}
void BM_OwnEngine_List5000(benchmark::State& state) {
    static const QByteArray html = list5000();
    render(state, html);
}

} // namespace

BENCHMARK(BM_OwnEngine_Receipt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OwnEngine_List5000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The font cache needs a GUI application (offscreen is enough).
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
