// Speed of the layout engine's readers on 1 MB of HTML: tokenizing alone, and tokenizing with
// the tree, the structure check, the style sheets and the cascade of every element, beside a
// plain copy of the same bytes (memcpy into a buffer kept from run to run).
//
// Counters:
//   x_copy            time of the operation / time of the plain copy
//   bytes_per_second  the page's bytes per second of the operation
#include "output/HtmlUnit.h"
#include "BenchSupport.h"

#include <QByteArray>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

using namespace clavora;

namespace {

// A list page as the program writes it: a head with a style element, then table rows with
// classes, inline styles, references and formatting until the page holds 1 MB.
const QByteArray& page() {
    static const QByteArray p = [] {
        QByteArray s = "<!DOCTYPE html>\n<html><head><title>Schl&uuml;sselliste</title><style>\n"
                       "body { font-family: Arial, sans-serif; font-size: 10pt }\n"
                       "table { width: 100%; border: 1px solid #808080 }\n"
                       "td, th { padding: 2px 4px; border-bottom: 1px solid #D3D3D3; text-align: left }\n"
                       "tr.odd td { background-color: #F0F0F0 }\n"
                       "td.num { text-align: right } th b { color: #0000FF } .k i { font-style: italic }\n"
                       "</style></head>\n<body><h1>Schl&uuml;ssel</h1><table>\n";
        for (int row = 0; s.size() < 1024 * 1024; ++row) {
            s += row % 2 ? "<tr class=\"odd\">" : "<tr>";
            s += "<td class=\"num\">" + QByteArray::number(row) + "</td><td class=k><b>Schl&uuml;ssel " +
                 QByteArray::number(row * 7) + "</b> <i>T&uuml;r &amp; Tor</i></td><td style=\"color:red; "
                 "width: 20%\">Gro&szlig;e Halle &#8211; Ebene " +
                 QByteArray::number(row % 5) + "</td><td>2025-09-01<br>Ausgabe</td></tr>\n";
        }
        s += "</table><p>Ende</body></html>\n";
        return s;
    }();
    return p;
}

double copyNsPerPage() {
    static const double ns = [] {
        const QByteArray& p = page();
        std::vector<char> buffer(static_cast<size_t>(p.size()));
        const int rounds = 200;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < rounds; ++i) {
            std::memcpy(buffer.data(), p.constData(), buffer.size());
            benchmark::DoNotOptimize(buffer.data());
            benchmark::ClobberMemory();
        }
        return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / rounds;
    }();
    return ns;
}

void finish(benchmark::State& state, double nsPerPage) {
    state.SetBytesProcessed(state.iterations() * page().size());
    state.counters["x_copy"] = nsPerPage / copyNsPerPage();
}

void BM_PlainCopy(benchmark::State& state) {
    const QByteArray& p = page();
    std::vector<char> buffer(static_cast<size_t>(p.size()));
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        std::memcpy(buffer.data(), p.constData(), buffer.size());
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    finish(state, ns / static_cast<double>(state.iterations()));
}

void BM_Tokenize(benchmark::State& state) {
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        TXmlList list;
        list.parse(page(), true);
        benchmark::DoNotOptimize(list.count());
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    finish(state, ns / static_cast<double>(state.iterations()));
}

void BM_TokenizeAndCascade(benchmark::State& state) {
    int elements = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        THtml html;
        if (!html.parseHtml(page())) state.SkipWithError("page refused");
        html.loadStyles();
        TXmlList& list = *html.xmlList();
        elements = list.count();
        for (int i = 0; i < elements; ++i)
            if (list.at(i)->Kind != tText) computeStyle(*list.at(i));
        benchmark::DoNotOptimize(list.count());
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    finish(state, ns / static_cast<double>(state.iterations()));
    state.counters["elements"] = elements;
}

} // namespace

BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Tokenize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TokenizeAndCascade)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const int failed = clavora::bench::runBenchmarks();
    benchmark::Shutdown();
    return failed ? 1 : 0;
}
