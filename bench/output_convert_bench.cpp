// HTML to PDF through the outside converter: a two-page receipt and a list of 5,000 rows,
// each converted into a PDF file by a whole converter run (start, page, print, join, end).
// The receipt is also converted in batches of five documents through one run, which shows
// the share of the converter's start in a single receipt. Skipped when the converter is not
// installed.
//
// Counters:
//   pages   pages of the PDF written
//   kB      size of the PDF in kilobytes
#include "foundation/FileCtrl2.h"
#include "output/HtmlToPdfUnit.h"
#include "output/PrintSettingsUnit.h"
#include "output/wkHtmlToXDynamic.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace clavora;

namespace {

QString receipt() {
    QString s =
        QStringLiteral("<html><head><title>Schl&uuml;sselquittung</title><style>") + defaultPrintCss() +
        QStringLiteral("</style></head><body><h1>Quittung &uuml;ber die Ausgabe von Schl&uuml;sseln</h1>"
                       "<p>Empf&auml;nger: Erika Mustermann, Abteilung Haustechnik</p>"
                       "<p>Datum: 13.12.2026 &ndash; R&uuml;ckgabe bis 31.12.2027</p>"
                       "<table class=\"ListStyle\"><thead><tr><th>Nr.</th><th>Schl&uuml;ssel</th>"
                       "<th>Schlie&szlig;ung</th><th>Anzahl</th></tr></thead><tbody>");
    for (int i = 1; i <= 40; ++i)
        s +=
            QStringLiteral("<tr><td>%1</td><td>K-%2</td><td>Haupteingang, Technikraum %1</td><td>1</td></tr>")
                .arg(i)
                .arg(1000 + i);
    s += QStringLiteral("</tbody></table><p style=\"margin-top:3em\">Unterschrift: ____________________</p>"
                        "</body></html>");
    return s;
}

QString list5000() {
    QString s =
        QStringLiteral("<html><head><title>Schl&uuml;sselliste</title><style>") + defaultPrintCss() +
        QStringLiteral("</style></head><body><table class=\"ListStyle\"><thead><tr><th>Nr.</th><th>Name</th>"
                       "<th>Schlie&szlig;anlage</th><th>Inhaber</th><th>Bemerkung</th></tr></thead><tbody>");
    for (int i = 1; i <= 5000; ++i)
        s += QStringLiteral(
                 "<tr><td>%1</td><td>K-%1</td><td>Anlage %2</td><td>Person %3</td><td>Zeile %1</td></tr>")
                 .arg(i)
                 .arg(i % 17)
                 .arg(i % 211);
    return s + QStringLiteral("</tbody></table></body></html>");
}

int pagesOf(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("/usr/bin/pdfinfo"), {pdf});
    p.waitForFinished(60000);
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n'))
        if (line.startsWith(QLatin1String("Pages:"))) return line.mid(6).trimmed().toInt();
    return 0;
}

void convert(benchmark::State& state, const QStringList& documents) {
    if (checkConverterFile(kDefaultHtmlToPdfConverter) != cfOk) {
        state.SkipWithError("the HTML-to-PDF converter is not installed");
        return;
    }
    QTemporaryDir dir;
    TPrintOrder order;
    order.pdfFile = dir.filePath(QStringLiteral("out.pdf"));
    for (auto _ : state) {
        if (!convertHtmlStringsToPdf(documents, &order)) {
            state.SkipWithError("conversion failed");
            return;
        }
    }
    state.counters["pages"] = pagesOf(order.pdfFile);
    state.counters["kB"] = double(QFileInfo(order.pdfFile).size()) / 1024.0;
}

void BM_ConverterReceipt(benchmark::State& state) {
    convert(state, {receipt()});
}
void BM_ConverterFiveReceiptsOneRun(benchmark::State& state) {
    const QString r = receipt();
    convert(state, {r, r, r, r, r});
}
void BM_ConverterList5000(benchmark::State& state) {
    convert(state, {list5000()});
}

BENCHMARK(BM_ConverterReceipt)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ConverterFiveReceiptsOneRun)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ConverterList5000)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
