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
//
// PersonListRoute20000 is the persons page's "Print" with "the persons shown in the list", the
// default fields and PDF on 20,000 demo persons (each holding demo keys), the same way after OK
// (the table built from the persons' fields, written through the list template, laid out, paged
// and written; the document is not opened). Its counters as for the keys.
//
// KeyListRoute20000 is the keys page's "Print > Key list ..." with "the keys shown in the list"
// and PDF on 20,000 keys made by the demo-data generator, the whole way the window takes after
// OK: the page's rows handed to the print, the dialog's choices put into the order, the table
// built from the keys' fields, the list template filled, the pages laid out and the PDF file
// written (the after-PDF dialog that follows is not counted). Its counters as above, with
//   peak_MB    the peak memory during the route above what the program held before the print
// and, for the routes, the list print's own looks at its panel counted with the conversion's:
//   first_look_ms the time from the print's start to the panel's first look
//   first_engine_look_ms the time from the print's start to the conversion's first look (the
//                 records read, the columns fitted and the page built: how long the panel stood
//                 without a look when only the conversion looked at it)
//   max_gap_ms    the longest time between two looks over the whole print (records read,
//                 columns fitted, page built, pages made, file finished)
// KeyListRoute60000 is the same on 60,000 keys; run it on its own (the database is made by the
// first route asked in the process).
#include "admin/DemoDataUnit.h"
#include "cards/ListingFrameUnit.h"
#include "database/HistoryUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/ListFieldsUnit.h"
#include "domain/UnitCV100DisplayTexts.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "foundation/BasicsUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "cards/FramePersons2Unit.h"
#include "handover/FrameKeysUnit.h"
#include "output/HtmlRenderingUnit.h"
#include "output/HtmlToPdfUnit.h"
#include "output/ListPrintProgressUnit.h"
#include "output/KeyListPrintUnit.h"
#include "output/OutputQuittungUnit.h"
#include "output/PrintSelectUnit.h"
#include "output/PrintSettingsUnit.h"
#include "output/RecordListPrintUnit.h"
#include "output/RecordTablesUnit.h"
#include "output/TableUnit.h"
#include "output/TemplateSolutionUnit.h"
#include "output/wkHtmlToXDynamic.h"
#include "shell/BasicsWinUnit.h"
#include "shell/WindowFrameUnit.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QApplication>
#include <QListWidget>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <benchmark/benchmark.h>
#include "GuiBenchSupport.h"
#include "DemoKeysPageBench.h"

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

// The bar's steps during a conversion and the longest wait between two of them; the progress
// hook is set while it lives.
struct BarWatch {
    int steps = 0;
    double maxGapMs = 0;
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
    // When the last page was painted (the bar at 98) and when the file was whole (100).
    std::optional<std::chrono::steady_clock::time_point> pagesDone, whole;
    // The first look of a run after its start (how soon the panel answers), and the first look
    // of the conversion's own (how long the panel stood without one before the list print had
    // looks of its own).
    double firstLookMs = 0;
    double firstEngineLookMs = 0;
    bool looked = false;
    bool engineLooked = false;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    void lookNow() {
        const auto now = std::chrono::steady_clock::now();
        maxGapMs = std::max(maxGapMs, std::chrono::duration<double, std::milli>(now - last).count());
        if (!looked) firstLookMs = std::max(firstLookMs, std::chrono::duration<double, std::milli>(now - started).count());
        looked = true;
        last = now;
        ++steps;
    }
    BarWatch() {
        setConversionProgress([this](int32_t percent) {
            if (!engineLooked)
                firstEngineLookMs = std::max(
                    firstEngineLookMs,
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
            engineLooked = true;
            lookNow();
            if (percent >= 98 && !pagesDone) pagesDone = last;
            if (percent >= 100 && !whole) whole = last;
            return true;
        });
        // A list print's own steps (its records read, its columns fitted, its page built, its
        // file finished) are looks at the panel as well.
        setListPrintSink([this](TListPrintPhase, int32_t) {
            lookNow();
            return true;
        });
    }
    ~BarWatch() {
        setConversionProgress({});
        setListPrintSink({});
    }
    BarWatch(const BarWatch&) = delete;
    BarWatch& operator=(const BarWatch&) = delete;
    // A new run: no steps yet, its wait counted from now.
    void restart(std::chrono::steady_clock::time_point from = std::chrono::steady_clock::now()) {
        steps = 0;
        last = from;
        started = from;
        looked = false;
        engineLooked = false;
        pagesDone.reset();
        whole.reset();
    }
    // The time from the last page painted to the end of the print (end: when the route
    // returned), the longest over the runs: the wait panel's "finishing" time.
    double finishMs = 0;
    void routeEnded(std::chrono::steady_clock::time_point end = std::chrono::steady_clock::now()) {
        if (pagesDone) finishMs = std::max(finishMs, std::chrono::duration<double, std::milli>(end - *pagesDone).count());
    }
    void report(benchmark::State& state) const {
        state.counters["steps"] = steps;
        state.counters["max_gap_ms"] = maxGapMs;
        state.counters["first_look_ms"] = firstLookMs;
        if (firstEngineLookMs > 0) state.counters["first_engine_look_ms"] = firstEngineLookMs;
        if (finishMs > 0) state.counters["finish_ms"] = finishMs;
    }
};

void keyListToPdf(benchmark::State& state, int rows) {
    TTable table;
    fillKeyList(table, rows);
    const QString html = QString::fromUtf8(table.tableToHtmlPage(table.title));
    QTemporaryDir dir;
    BarWatch bar;
    TPrintOrder order;
    order.landscape = true;
    order.pdfFile = dir.filePath(QStringLiteral("list.pdf"));
    const long before = memoryKb("VmRSS:");
    const bool peakReset = resetPeakMemory();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        bar.restart();
        if (!convertHtmlListToPdf(html, &order)) {
            const std::string why = ("not printed: " + lastHtmlToPdfError()).toStdString();
            state.SkipWithError(why.c_str());
            return;
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / double(state.iterations());
    state.counters["rows"] = rows;
    state.counters["pages"] = pagesOf(order.pdfFile);
    bar.report(state);
    state.counters["s_per_1k"] = seconds / (rows / 1000.0);
    if (peakReset) state.counters["peak_MB"] = double(memoryKb("VmHWM:") - before) / 1024.0;
}

// The keys page of the route: a database of 20,000 keys from the demo-data generator, the page
// filled with them.
using TRouteData = clavora::bench::TDemoKeysPage;

TRouteData& routeData() {
    static TRouteData d;
    return d;
}

bool prepareRoute(int keys) { return clavora::bench::prepareDemoKeysPage(routeData(), keys); }

// The route on the keys of the database prepared (the first size asked makes it).
void keyListRoute(benchmark::State& state, int kKeys) {
    if (!prepareRoute(kKeys)) {
        state.SkipWithError(routeData().error.toStdString().c_str());
        return;
    }
    TTableOutputRoutes& routes = tableOutputRoutes();
    routes.templated = [](TPrintOrder& order) { return outputTemplatedDocument(order); };
    routes.open = [](const QString&) {}; // the viewer is not started here
    QTemporaryDir dir;
    BarWatch bar;
    QString pdf;
    double seconds = 0;
    double peakMb = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const long before = memoryKb("VmRSS:");
        const bool peakReset = resetPeakMemory();
        const auto t0 = std::chrono::steady_clock::now();
        bar.restart(t0);
        // The page's print command.
        const TKeyListPrint list = routeData().page->listPrint();
        TPrintOrder order;
        order.orderKind = rcKey;
        order.transType = tmList;
        order.onOutput = [&list](TPrintOrder& o) { return runKeyListOutput(list, o); };
        // The dialog at OK: the default template, the listed keys, PDF.
        initTemplateRec(order.templateRec, order.orderKind, order.transType);
        prepareTemplateRec(order.templateRec);
        TPrintSelectInputs in;
        in.whatOption = kKeyListListed;
        in.pdf = true;
        (void)printSelectCloseQuery(kResultOk, in, order, const_cast<TTableCols*>(keyListColumns()), {});
        order.pdfFile = dir.filePath(QStringLiteral("route.pdf"));
        const TStandardResult done = order.onOutput(order);
        bar.routeEnded();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (done != rOk) {
            const std::string why = ("not printed: " + lastHtmlToPdfError()).toStdString();
            state.SkipWithError(why.c_str());
            return;
        }
        if (peakReset) peakMb = std::max(peakMb, double(memoryKb("VmHWM:") - before) / 1024.0);
        pdf = order.pdfFile;
    }
    seconds /= double(state.iterations());
    const auto rows = double(routeData().page->listPrint().listedKeys.size());
    state.counters["rows"] = rows;
    state.counters["pages"] = pagesOf(pdf);
    bar.report(state);
    state.counters["s_per_1k"] = seconds / (rows / 1000.0);
    state.counters["peak_MB"] = peakMb;
}

void BM_KeyListRoute20000(benchmark::State& state) {
    keyListRoute(state, 20000);
}
// Run on its own (the keys' database is made by the first route asked).
void BM_KeyListRoute60000(benchmark::State& state) {
    keyListRoute(state, 60000);
}

// The persons page of the route: 20,000 demo persons in the keys' database, each holding some
// of the demo keys, the page filled with them.
struct TPersonRouteData {
    std::unique_ptr<TFramePersons> page;
    QString error;
};

TPersonRouteData& personRouteData() {
    static TPersonRouteData d;
    return d;
}

bool preparePersonRoute(int persons) {
    TPersonRouteData& d = personRouteData();
    if (d.page) return true;
    if (!d.error.isEmpty()) return false;
    if (!prepareRoute(20000)) {
        d.error = routeData().error;
        return false;
    }
    d.error = QStringLiteral("the demo persons were not made");
    TDemoRequest request;
    request.cls = rcPerson;
    request.count = persons;
    request.prefix = QStringLiteral("Mitarbeiter ");
    request.remark = QStringLiteral("Demodatensatz");
    request.randomLinks = true;
    if (generateDemoRecords(request) != persons) return false;
    d.page = std::make_unique<TFramePersons>();
    d.page->resize(1200, 800);
    d.page->show();
    d.page->initFrame();
    d.page->refreshList();
    const auto listed = d.page->listedItemIds();
    if (!listed || listed->count() < persons) {
        d.error = QStringLiteral("the persons page does not list the persons");
        d.page.reset();
        return false;
    }
    d.error.clear();
    return true;
}

void BM_PersonListRoute20000(benchmark::State& state) {
    constexpr int kPersons = 20000;
    if (!preparePersonRoute(kPersons)) {
        state.SkipWithError(personRouteData().error.toStdString().c_str());
        return;
    }
    const TUrlOpener opener = setUrlOpener([](const QString&, bool) { return true; }); // no viewer
    QTemporaryDir dir;
    BarWatch bar;
    QString pdf;
    double seconds = 0;
    double peakMb = 0;
    int rows = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const long before = memoryKb("VmRSS:");
        const bool peakReset = resetPeakMemory();
        const auto t0 = std::chrono::steady_clock::now();
        bar.restart(t0);
        // The page's print command.
        TRecordListPrint request;
        request.cls = rcPerson;
        const auto listed = personRouteData().page->listedItemIds();
        for (int32_t i = 0; i < listed->count(); ++i) request.listed.push_back(listed->get(i));
        rows = int(request.listed.size());
        TTableCols* columns = recordListColumns(rcPerson);
        TPrintOrder order;
        order.orderKind = rcPerson;
        order.transType = tmList;
        // The dialog at OK: the default template, the listed persons, the default fields, PDF.
        initTemplateRec(order.templateRec, order.orderKind, order.transType);
        prepareTemplateRec(order.templateRec);
        TPrintSelectInputs in;
        in.whatOption = 1;
        in.pdf = true;
        (void)printSelectCloseQuery(kResultOk, in, order, columns, {});
        order.pdfFile = dir.filePath(QStringLiteral("persons.pdf"));
        bool written = false;
        const TStandardResult done =
            runRecordListOutput(request, order, *columns, [&written](TTable& table, TPrintOrder& o) {
                resolveListTemplate(o);
                TTableOutput out = writeTableThroughOrder(table, QString::fromUtf8(table.title), o, nullptr);
                written = out.written;
                return out;
            });
        bar.routeEnded();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (done != rOk || !written) {
            const std::string why = ("not printed: " + lastHtmlToPdfError()).toStdString();
            state.SkipWithError(why.c_str());
            setUrlOpener(opener);
            return;
        }
        if (peakReset) peakMb = std::max(peakMb, double(memoryKb("VmHWM:") - before) / 1024.0);
        pdf = order.pdfFile;
    }
    setUrlOpener(opener);
    seconds /= double(state.iterations());
    state.counters["rows"] = rows;
    state.counters["pages"] = pagesOf(pdf);
    bar.report(state);
    state.counters["s_per_1k"] = seconds / (rows / 1000.0);
    state.counters["peak_MB"] = peakMb;
    // Kept for a look at the pages when asked.
    if (const QByteArray keep = qgetenv("CLAVORA_BENCH_KEEP_PDF"); !keep.isEmpty()) {
        QFile::remove(QString::fromLocal8Bit(keep));
        QFile::copy(pdf, QString::fromLocal8Bit(keep));
    }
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
BENCHMARK(BM_KeyListRoute20000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_KeyListRoute60000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PersonListRoute20000)->Unit(benchmark::kMillisecond)->Iterations(2);

// The own engine's font cache needs a GUI application and the keys page widgets (offscreen is
// enough).
int main(int argc, char** argv) {
    bench::GuiBenchRun bench(argc, argv);
    if (!bench.argumentsOk()) return 1;
    const int failed = bench.run();
    personRouteData().page.reset();
    routeData().page.reset();
    (void)mainDB().closeDB();
    for (const QString& text : bench.shown()) std::fprintf(stderr, "shown: %s\n", qPrintable(text));
    return failed || !bench.shown().isEmpty() ? 1 : 0;
}
