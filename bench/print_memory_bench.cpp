// The program's resident memory around a long list print: before the print, at its peak and once
// the PDF file is written (the moment the after-PDF dialog comes up and waits for the user). What
// the print took must go back then, within 50 MB of where the program stood before.
//
// WholeJournal is the journal page's "PDF/Drucken" on a whole journal of 54,043 lines (nine
// columns as the page shows them): the page's rows handed to the plain table print, the table
// written as HTML, laid out and written by the own engine in landscape. KeyList is the keys
// page's "Print > Key list ..." with "the keys shown in the list" and PDF on 60,602 keys made by
// the demo-data generator (the route of output_pdf_bench's KeyListRoute20000). Both take the way
// the program takes after the print dialog's OK, up to the after-PDF dialog.
//
// Counters (MB of resident memory, VmRSS / VmHWM):
//   rows       table rows printed
//   before_MB  the program before the print (what earlier work left free given back first)
//   peak_MB    the program's peak during the print
//   after_MB   the program once the file is written
//   kept_MB    after_MB less before_MB (the aim: at most 50)
//   above      1 when kept_MB passes 50 (the run then fails, naming the print)
//   finish_ms  (WholeJournal) from the last page painted to the after-PDF dialog: the file's
//              end written, the layout and the table let go, the memory given back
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
#include "handover/FrameKeysUnit.h"
#include "output/AfterPdfUnit.h"
#include "output/HtmlToPdfUnit.h"
#include "output/KeyListPrintUnit.h"
#include "output/OutputQuittungUnit.h"
#include "output/PrintSelectUnit.h"
#include "output/PrintSettingsUnit.h"
#include "output/RecordTablesUnit.h"
#include "output/TableUnit.h"
#include "output/TemplateSolutionUnit.h"
#include "platform/MemoryAdvice.h"
#include "shell/BasicsWinUnit.h"
#include "shell/WindowFrameUnit.h"

#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "GuiBenchSupport.h"
#include "DemoKeysPageBench.h"

using namespace clavora;

namespace {

constexpr int kJournalLines = 54043;
constexpr int kKeys = 60602;
constexpr double kAllowedKeptMb = 50;

double statusMb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(int(qstrlen(field))).trimmed().split(' ').front().toDouble() / 1024.0;
    return 0;
}

// The prints that kept more than the limit, named at the run's end.
std::vector<std::string>& aboveLimit() {
    static std::vector<std::string> names;
    return names;
}

struct TMemoryWatch {
    double before = 0;
    void start() {
        platform::returnFreedMemory();
        before = statusMb("VmRSS:");
        bench::resetResidentPeak();
    }
    void report(benchmark::State& state, const char* print, int rows) const {
        const double peak = statusMb("VmHWM:");
        const double after = statusMb("VmRSS:");
        state.counters["rows"] = rows;
        state.counters["before_MB"] = before;
        state.counters["peak_MB"] = peak;
        state.counters["after_MB"] = after;
        state.counters["kept_MB"] = after - before;
        state.counters["above"] = after - before > kAllowedKeptMb ? 1 : 0;
        if (after - before > kAllowedKeptMb) aboveLimit().push_back(print);
    }
};

// A journal page's rows as the page hands them to the print: the titles, then one row a line.
QList<QStringList> journalRows() {
    QList<QStringList> rows;
    rows << QStringList{QStringLiteral("Datum"),      QStringLiteral("Vorgang"),       QStringLiteral("Objekt"),
                        QStringLiteral("Besitzer"),   QStringLiteral("Anzahl"),        QStringLiteral("Bestand"),
                        QStringLiteral("Bemerkung"),  QStringLiteral("Sachbearbeiter"), QStringLiteral("Arbeitsplatz")};
    rows.reserve(kJournalLines + 1);
    static const char* const kinds[] = {"Ausgabe", "R\u00FCcknahme", "Verlust", "Defekt", "Wiedergefunden"};
    for (int i = 0; i < kJournalLines; ++i) {
        rows << QStringList{QStringLiteral("2026-%1-%2 %3:%4").arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                                .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                                .arg(7 + i % 11, 2, 10, QLatin1Char('0'))
                                .arg(i % 60, 2, 10, QLatin1Char('0')),
                            QString::fromUtf8(kinds[i % 5]),
                            QStringLiteral("Schl\u00FCssel %1 (Anlage Nord Campus)").arg(10000 + i % 20000),
                            QStringLiteral("Staff %1, Vorname").arg(i % 12000),
                            QString::number(1 + i % 3),
                            QStringLiteral("%1/%2").arg(i % 9).arg(9),
                            i % 4 ? QString() : QStringLiteral("Bemerkung zum Vorgang %1").arg(i),
                            QStringLiteral("Admin"),
                            QStringLiteral("STATION-%1").arg(i % 7)};
    }
    return rows;
}

// The journal print after the dialog's OK: PDF in landscape through the plain table's
// template, as the program's printTable takes it.
void BM_WholeJournal(benchmark::State& state) {
    QTemporaryDir dir;
    // When the last page is painted (the wait panel's bar at 98): from then on the panel says
    // that the file is being finished.
    std::optional<std::chrono::steady_clock::time_point> pagesDone;
    setConversionProgress([&pagesDone](int32_t percent) {
        if (percent >= 98 && !pagesDone) pagesDone = std::chrono::steady_clock::now();
        return true;
    });
    double finishMs = 0;
    // The page's own rows stand before the print; the print's list of them shares their texts.
    const QList<QStringList> pageRows = journalRows();
    TMemoryWatch watch;
    for (auto _ : state) {
        watch.start();
        pagesDone.reset();
        QList<QStringList> rows;
        for (const QStringList& r : pageRows) rows << QStringList(r.begin(), r.end());
        TTable table;
        table.fixedRows = 1;
        for (qsizetype r = 0; r < rows.size(); ++r) {
            TTableRow* row = table.addRow();
            if (r == 0) row->rowKind = rkHeader;
            for (qsizetype c = 0; c < rows.at(r).size(); ++c) row->setCellText(int32_t(c), rows.at(r).at(c).toUtf8());
        }
        TPrintOrder order;
        order.orderKind = kPlainTableKind;
        order.transType = tmList;
        order.landscape = true;
        if (TTableRow* head = table.firstHeaderRow()) head->captionsToCols(table.cols());
        initTemplateRec(order.templateRec, order.orderKind, order.transType);
        prepareTemplateRec(order.templateRec);
        order.pdfFile = dir.filePath(QStringLiteral("journal.pdf"));
        const TTableOutput out = writeTableThroughOrder(table, QStringLiteral("Journal"), order, nullptr);
        if (!out.written) {
            setConversionProgress({});
            state.SkipWithError(("not printed: " + out.error + lastHtmlToPdfError()).toStdString().c_str());
            return;
        }
        // Once the file is written the program lets the table go before the after-PDF dialog.
        finishWrittenTablePrint(table);
        finishWrittenPrint();
        if (pagesDone)
            finishMs = std::max(finishMs, std::chrono::duration<double, std::milli>(
                                              std::chrono::steady_clock::now() - *pagesDone)
                                              .count());
        watch.report(state, "WholeJournal", int(rows.size()) - 1);
    }
    setConversionProgress({});
    state.counters["finish_ms"] = finishMs;
}

using TKeyPage = clavora::bench::TDemoKeysPage;

TKeyPage& keyPage() {
    static TKeyPage d;
    return d;
}

bool prepareKeys() { return clavora::bench::prepareDemoKeysPage(keyPage(), kKeys); }

void BM_KeyList(benchmark::State& state) {
    if (!prepareKeys()) {
        state.SkipWithError(keyPage().error.toStdString().c_str());
        return;
    }
    TTableOutputRoutes& routes = tableOutputRoutes();
    routes.templated = [](TPrintOrder& order) { return outputTemplatedDocument(order); };
    routes.open = [](const QString&) {}; // the viewer is not started here
    QTemporaryDir dir;
    TMemoryWatch watch;
    for (auto _ : state) {
        watch.start();
        {
            const TKeyListPrint list = keyPage().page->listPrint();
            TPrintOrder order;
            order.orderKind = rcKey;
            order.transType = tmList;
            order.onOutput = [&list](TPrintOrder& o) { return runKeyListOutput(list, o); };
            initTemplateRec(order.templateRec, order.orderKind, order.transType);
            prepareTemplateRec(order.templateRec);
            TPrintSelectInputs in;
            in.whatOption = kKeyListListed;
            in.pdf = true;
            (void)printSelectCloseQuery(kResultOk, in, order, const_cast<TTableCols*>(keyListColumns()), {});
            order.pdfFile = dir.filePath(QStringLiteral("keys.pdf"));
            if (order.onOutput(order) != rOk) {
                state.SkipWithError(("not printed: " + lastHtmlToPdfError()).toStdString().c_str());
                return;
            }
            // The after-PDF dialog: what the print freed goes back first.
            finishWrittenPrint();
            watch.report(state, "KeyList", kKeys);
        }
    }
}

} // namespace

BENCHMARK(BM_WholeJournal)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_KeyList)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    bench::GuiBenchRun bench(argc, argv);
    if (!bench.argumentsOk()) return 1;
    const int failed = bench.run();
    keyPage().page.reset();
    (void)mainDB().closeDB();
    for (const std::string& name : aboveLimit())
        std::fprintf(stderr, "%s keeps more than %.0f MB once its file is written\n", name.c_str(), kAllowedKeptMb);
    return failed || !aboveLimit().empty() ? 1 : 0;
}
