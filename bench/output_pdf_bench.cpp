// HTML to PDF, the two ways side by side: the own layout engine and the outside converter,
// each from the HTML text to a PDF file, for the key receipt of the test fixtures (two A4
// pages) and for a key list of 5,000 table rows. Both use the receipt's page margins; the
// converter adds its header and footer as a print order asks for them. The receipt is also
// converted in batches of five documents through one converter run, which shows the share of
// the converter's start in a single receipt. The converter's benchmarks are skipped when it is
// not installed.
//
// Counters:
//   pages   pages of the PDF written
//   kB      size of the PDF in kilobytes
//   x_own   (converter benchmarks) time of the conversion / time of the own engine for the same
//           document in the same run; the own engine stays at least 20 times faster on a receipt
//
// The list of 5,000 rows through the converter is given to it directly (as an HTML file): the
// list route hands a list that long to the own engine.
//
// A list of 20,000 keys (and one of 5,000) goes the way the program prints a list (the table as
// an HTML page through the list route: a long list to the own engine under the wait panel, with
// title, date and page numbers on every page):
//   rows       table rows printed
//   steps      looks at the wait panel (its bar and its cancel button)
//   max_gap_ms the longest time between two looks (how soon a cancel is seen; at most 1,000)
//   s_per_1k   seconds per 1,000 rows (at most 0.5)
//   peak_MB    the program's own peak memory during the run above what it held before
#include "output/HtmlRenderingUnit.h"
#include "output/HtmlToPdfUnit.h"
#include "output/PrintSettingsUnit.h"
#include "output/TableUnit.h"
#include "output/wkHtmlToXDynamic.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <benchmark/benchmark.h>
#include "BenchSupport.h"

using namespace clavora;

namespace {

constexpr int kTop = 15, kRight = 15, kBottom = 15, kLeft = 20; // millimetres

QByteArray receipt() {
    QFile f(QStringLiteral(CLAVORA_SOURCE_DIR "/tests/fixtures/output/receipt.html"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A key list as the program prints it: a heading and 5,000 rows of five cells.
QByteArray list5000() {
    QByteArray s =
        "<html><head><title>Schl&uuml;sselliste</title><style>body { font-family: Arial; font-size: 9pt; } "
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

const QByteArray& receiptHtml() {
    static const QByteArray html = receipt();
    return html;
}
const QByteArray& listHtml() {
    static const QByteArray html = list5000();
    return html;
}

int pagesOf(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/pdfinfo"), {pdf});
    p.waitForFinished(60000);
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n'))
        if (line.startsWith(QLatin1String("Pages:"))) return line.mid(6).trimmed().toInt();
    return 0;
}

void setCounters(benchmark::State& state, const QString& pdf) {
    state.counters["pages"] = pagesOf(pdf);
    state.counters["kB"] = double(QFileInfo(pdf).size()) / 1024.0;
}

// Seconds per document of the own engine, by document, for the converter's ratio.
double& ownSeconds(const char* document) {
    static std::map<std::string, double> seconds;
    return seconds[document];
}

void ownEngine(benchmark::State& state, const QByteArray& html, const char* document) {
    if (html.isEmpty()) {
        state.SkipWithError("no HTML");
        return;
    }
    TRenderOptions options;
    options.MarginTop = kTop;
    options.MarginRight = kRight;
    options.MarginBottom = kBottom;
    options.MarginLeft = kLeft;
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("own.pdf"));
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!renderHtmlToPdf(html, options, pdf, nullptr)) {
            state.SkipWithError("rendering failed");
            return;
        }
    }
    ownSeconds(document) = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                           double(state.iterations());
    setCounters(state, pdf);
}

void converter(benchmark::State& state, const QStringList& documents, const char* document) {
    if (checkConverterFile(kDefaultHtmlToPdfConverter) != cfOk) {
        state.SkipWithError("the HTML-to-PDF converter is not installed");
        return;
    }
    // A long list takes the converter longer than one receipt's time limit.
    setHtmlToPdfConverterTimeoutMs(10 * 60 * 1000);
    QTemporaryDir dir;
    TPrintOrder order;
    order.ownMargins = true;
    setMarginTexts(order.templateRec.margins, kTop, kRight, kBottom, kLeft);
    order.pdfFile = dir.filePath(QStringLiteral("converter.pdf"));
    // The documents as files, given to the converter itself.
    QStringList files;
    for (qsizetype i = 0; i < documents.size(); ++i) {
        files << dir.filePath(QStringLiteral("doc%1.htm").arg(i));
        QFile f(files.last());
        if (!f.open(QIODevice::WriteOnly) || f.write("\xEF\xBB\xBF" + documents[i].toUtf8()) < 0) {
            state.SkipWithError("cannot write the HTML");
            return;
        }
    }
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!convertHtmlFileToPdf(files, &order)) {
            state.SkipWithError("conversion failed");
            return;
        }
    }
    const double per = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
                       double(state.iterations()) / double(documents.size());
    setCounters(state, order.pdfFile);
    if (document && ownSeconds(document) > 0) state.counters["x_own"] = per / ownSeconds(document);
}

void BM_Receipt_OwnEngine(benchmark::State& state) {
    ownEngine(state, receiptHtml(), "receipt");
}
void BM_Receipt_Converter(benchmark::State& state) {
    converter(state, {QString::fromUtf8(receiptHtml())}, "receipt");
}
void BM_FiveReceiptsOneRun_Converter(benchmark::State& state) {
    const QString r = QString::fromUtf8(receiptHtml());
    converter(state, {r, r, r, r, r}, "receipt");
}
void BM_List5000_OwnEngine(benchmark::State& state) {
    ownEngine(state, listHtml(), "list");
}
void BM_List5000_Converter(benchmark::State& state) {
    converter(state, {QString::fromUtf8(listHtml())}, "list");
}

// A key list as the pages build it: a header row and one row per key with five columns.
void fillKeyList(TTable& table, int rows) {
    table.title = "Schl\xC3\xBC" "ssel";
    table.fixedRows = 1;
    TTableRow* head = table.addRow();
    head->rowKind = rkHeader;
    const char* captions[] = {"Nr.", "Schl\xC3\xBC" "ssel", "Bezeichnung", "Inhaber", "Ausgabe"};
    for (int c = 0; c < 5; ++c) head->setCellText(c, captions[c]);
    for (int i = 1; i <= rows; ++i) {
        TTableRow* row = table.addRow();
        row->setCellText(0, QByteArray::number(i));
        row->setCellText(1, "S-" + QByteArray::number(10000 + i));
        row->setCellText(2, "T\xC3\xBCr " + QByteArray::number(i % 97) + " & Flur " + QByteArray::number(i % 7));
        row->setCellText(3, QByteArray(bench::kSurnames[i % 18]) + ", " + bench::kFirstNames[i % 12]);
        row->setCellText(4, "03.03.2025");
    }
}

// Resident memory of this process in kB: the peak ("VmHWM") or the present ("VmRSS").
long memoryKb(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Starts a new peak (the kernel's "clear_refs" 5); false where it cannot.
bool resetPeakMemory() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

void keyListToPdf(benchmark::State& state, int rows) {
    TTable table;
    fillKeyList(table, rows);
    const QString html = QString::fromUtf8(table.tableToHtmlPage(table.title));
    QTemporaryDir dir;
    int steps = 0;
    double maxGapMs = 0;
    auto last = std::chrono::steady_clock::now();
    setConversionProgress([&](int32_t) {
        const auto now = std::chrono::steady_clock::now();
        maxGapMs = std::max(maxGapMs, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
        ++steps;
        return true;
    });
    TPrintOrder order;
    order.landscape = true;
    order.pdfFile = dir.filePath(QStringLiteral("list.pdf"));
    const long before = memoryKb("VmRSS:");
    const bool peakReset = resetPeakMemory();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        steps = 0;
        last = std::chrono::steady_clock::now();
        if (!convertHtmlListToPdf(html, &order)) {
            const std::string why = ("not printed: " + lastHtmlToPdfError()).toStdString();
            state.SkipWithError(why.c_str());
            return;
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / double(state.iterations());
    setConversionProgress({});
    state.counters["rows"] = rows;
    state.counters["pages"] = pagesOf(order.pdfFile);
    state.counters["steps"] = steps;
    state.counters["max_gap_ms"] = maxGapMs;
    state.counters["s_per_1k"] = seconds / (rows / 1000.0);
    if (peakReset) state.counters["peak_MB"] = double(memoryKb("VmHWM:") - before) / 1024.0;
}

void BM_KeyList5000_ToPdf(benchmark::State& state) {
    keyListToPdf(state, 5000);
}
void BM_KeyList20000_ToPdf(benchmark::State& state) {
    keyListToPdf(state, 20000);
}

} // namespace

BENCHMARK(BM_Receipt_OwnEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Receipt_Converter)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FiveReceiptsOneRun_Converter)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_List5000_OwnEngine)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_List5000_Converter)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_KeyList5000_ToPdf)->Unit(benchmark::kMillisecond)->Iterations(2);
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
