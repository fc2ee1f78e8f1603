// A receipt and a list from their HTML to the PDF on disk, the way the print dialog's OK makes
// them (renderPrintOrderPdf with a print order): a loan overview of 10 keys from the shipped
// template by the own engine, as receipts are made, and by the outside converter started for
// the job ("cold") or kept running from an earlier job ("warm", as the print dialog starts it);
// a list of 100 rows by the converter, cold and warm. The converter's benchmarks are skipped
// when it is not installed.
//
// Counters:
//   kB      size of the PDF in kilobytes
//   x_own   (receipt by the converter) time / time of the own engine for the same receipt
#include "output/HtmlToPdfUnit.h"
#include "output/PrintSelectUnit.h"
#include "output/PrintSettingsUnit.h"
#include "output/wkHtmlToXDynamic.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <chrono>
#include <benchmark/benchmark.h>
#include "BenchSupport.h"

using namespace clavora;

namespace {

// The shipped loan overview with every placeholder filled and the list as 10 keys.
QString receiptOf10Keys() {
    QFile f(QStringLiteral(CLAVORA_SOURCE_DIR "/System/Languages/de/Templates/HandoverOverview.html"));
    if (!f.open(QIODevice::ReadOnly)) return QString();
    QString html = QString::fromUtf8(f.readAll());
    QString list = QStringLiteral("<table class=\"ListStyle\"><tr><th>Schl\u00FCssel</th><th>Anlage</th>"
                                  "<th>Schlie\u00DFung</th><th>Kennung</th><th>Menge</th><th>Datum</th></tr>");
    for (int i = 1; i <= 10; ++i)
        list += QStringLiteral("<tr><td><b>HS %1</b>, T\u00FCr: Flur %1</td><td>Werk Nord</td><td>%2</td>"
                               "<td>HS-%1</td><td>1</td><td>03.03.2025</td></tr>")
                    .arg(i)
                    .arg(1000 + i);
    list += QStringLiteral("</table>");
    html.replace(QRegularExpression(QStringLiteral("<!list[^>]*/>")), list);
    html.replace(QRegularExpression(QStringLiteral("<!person\\.name/>")), QStringLiteral("Roth, Eva"));
    html.replace(QRegularExpression(QStringLiteral("<![a-z.]+/>")), QStringLiteral("Wert"));
    return html;
}

QString listOf100Rows() {
    QString s = QStringLiteral(
        "<html><head><title>Schl\u00FCsselliste</title><style>body { font-family: Arial; font-size: 9pt; } "
        "td,th { border: 1px solid #808080; padding: 2px; }</style></head><body><h1>Schl\u00FCsselliste</h1>"
        "<table style=\"width:100%\"><tr><th>Nr.</th><th>Schl\u00FCssel</th><th>Bezeichnung</th>"
        "<th>Inhaber</th><th>Ausgabe</th></tr>\n");
    for (int i = 1; i <= 100; ++i)
        s += QStringLiteral("<tr><td>%1</td><td>S-%2</td><td>T\u00FCr %3 &amp; Flur</td><td>Person %4</td>"
                            "<td>03.03.2025</td></tr>\n")
                 .arg(i)
                 .arg(10000 + i)
                 .arg(i % 97)
                 .arg(i % 31);
    return s + QStringLiteral("</table></body></html>");
}

double& ownSeconds() {
    static double seconds = 0;
    return seconds;
}

enum class TWay { own, cold, warm };

void printPath(benchmark::State& state, const QString& html, TWay way, bool receipt) {
    if (html.isEmpty()) {
        state.SkipWithError("no HTML");
        return;
    }
    if (way != TWay::own && checkConverterFile(kDefaultHtmlToPdfConverter) != cfOk) {
        state.SkipWithError("the HTML-to-PDF converter is not installed");
        return;
    }
    QTemporaryDir dir;
    TPrintOrder order;
    order.useOwnEngine = way == TWay::own;
    order.headerLeft.clear();
    order.headerRight.clear();
    order.pdfFile = dir.filePath(QStringLiteral("out.pdf"));
    setKeepHtmlToPdfConverterWarm(way == TWay::warm);
    if (way == TWay::warm) {
        // The print dialog starts it; the first job after that finds it running.
        warmUpHtmlToPdfConverter();
        if (renderPrintOrderPdf(html, order).Code >= rErr) {
            state.SkipWithError("the warm-up job failed");
            return;
        }
    }
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (renderPrintOrderPdf(html, order).Code >= rErr) {
            state.SkipWithError("rendering failed");
            break;
        }
    }
    const double per =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / double(state.iterations());
    setKeepHtmlToPdfConverterWarm(false);
    state.counters["kB"] = double(QFileInfo(order.pdfFile).size()) / 1024.0;
    if (way == TWay::own) ownSeconds() = per;
    else if (receipt && ownSeconds() > 0) state.counters["x_own"] = per / ownSeconds();
}

void BM_Receipt10Keys_OwnEngine(benchmark::State& state) {
    printPath(state, receiptOf10Keys(), TWay::own, true);
}
void BM_Receipt10Keys_ConverterCold(benchmark::State& state) {
    printPath(state, receiptOf10Keys(), TWay::cold, true);
}
void BM_Receipt10Keys_ConverterWarm(benchmark::State& state) {
    printPath(state, receiptOf10Keys(), TWay::warm, true);
}
void BM_List100Rows_ConverterCold(benchmark::State& state) {
    printPath(state, listOf100Rows(), TWay::cold, false);
}
void BM_List100Rows_ConverterWarm(benchmark::State& state) {
    printPath(state, listOf100Rows(), TWay::warm, false);
}

} // namespace

BENCHMARK(BM_Receipt10Keys_OwnEngine)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_Receipt10Keys_ConverterCold)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Receipt10Keys_ConverterWarm)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_List100Rows_ConverterCold)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_List100Rows_ConverterWarm)->Unit(benchmark::kMillisecond)->Iterations(5);

// The own engine's font cache needs a GUI application (offscreen is enough).
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const int failed = clavora::bench::runBenchmarks();
    endHtmlToPdfConverter();
    benchmark::Shutdown();
    return failed ? 1 : 0;
}
