// Speed of the in-memory table: 10,000 rows whose sort column holds numbers (all keys begin
// with the padding "0", the case where bucketing by first character does not help), sorted
// and written as an HTML page, beside a plain copy of the same number of bytes.
//
// Counters:
//   x_copy    time of the operation / time to copy the page's bytes into a fresh buffer
//   bytes_per_second  the page's bytes per second of the operation
// BM_TableSortBubbleReference sorts the same rows with a pass-until-no-swap bubble sort (one
// iteration): the quadratic cost the stable O(n log n) sort avoids.
#include "output/TableUnit.h"

#include <QApplication>
#include <QByteArray>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>
#include "BenchSupport.h"

#include <chrono>
#include <cstring>
#include <memory>

using namespace clavora;

namespace {

constexpr int kRows = 10000;

std::unique_ptr<TTable> makeTable() {
    auto t = std::make_unique<TTable>();
    QRandomGenerator rng(42);
    TTableRow* head = t->addRow();
    head->rowKind = rkHeader;
    head->setCellText(0, "Nr");
    head->setCellText(1, "Name");
    head->setCellText(2, "Raum");
    for (int i = 0; i < kRows; ++i) {
        TTableRow* row = t->addRow();
        row->setCellText(0, QByteArray::number(rng.bounded(100000)));
        row->setCellText(1, "Schlüssel & Co. " + QByteArray::number(i));
        row->getCell(2)->setInteger(rng.bounded(1000));
    }
    return t;
}

double copySeconds(const QByteArray& bytes) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) {
        QByteArray copy(bytes.size(), Qt::Uninitialized);
        std::memcpy(copy.data(), bytes.constData(), static_cast<size_t>(bytes.size()));
        benchmark::DoNotOptimize(copy.data());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 20;
}

void BM_TableSortAndHtml(benchmark::State& state) {
    const QByteArray sample = makeTable()->tableToHtmlPage("Liste");
    qint64 bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto t = makeTable();
        state.ResumeTiming();
        t->makeSortKeys(0, true, false);
        t->sortRows();
        const QByteArray page = t->tableToHtmlPage("Liste");
        benchmark::DoNotOptimize(page.constData());
        bytes += page.size();
    }
    state.SetBytesProcessed(bytes);
    state.counters["x_copy"] = benchmark::Counter(
        copySeconds(sample), benchmark::Counter::Flags(benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert));
}
BENCHMARK(BM_TableSortAndHtml)->Unit(benchmark::kMillisecond);

void BM_TableHtmlOnly(benchmark::State& state) {
    auto t = makeTable();
    const QByteArray sample = t->tableToHtmlPage("Liste");
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray page = t->tableToHtmlPage("Liste");
        benchmark::DoNotOptimize(page.constData());
        bytes += page.size();
    }
    state.SetBytesProcessed(bytes);
    state.counters["x_copy"] = benchmark::Counter(
        copySeconds(sample), benchmark::Counter::Flags(benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert));
}
BENCHMARK(BM_TableHtmlOnly)->Unit(benchmark::kMillisecond);

void BM_TableSortOnly(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto t = makeTable();
        t->makeSortKeys(0, true, false);
        state.ResumeTiming();
        t->sortRows();
    }
}
BENCHMARK(BM_TableSortOnly)->Unit(benchmark::kMillisecond);

void BM_PlainCopyOfThePage(benchmark::State& state) {
    const QByteArray sample = makeTable()->tableToHtmlPage("Liste");
    for (auto _ : state) {
        QByteArray copy(sample.size(), Qt::Uninitialized);
        std::memcpy(copy.data(), sample.constData(), static_cast<size_t>(sample.size()));
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(state.iterations() * sample.size());
}
BENCHMARK(BM_PlainCopyOfThePage)->Unit(benchmark::kMicrosecond);

void BM_TableSortBubbleReference(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto t = makeTable();
        t->makeSortKeys(0, true, false);
        std::vector<TTableRow*> rows;
        for (int32_t i = 1; i < t->Count(); ++i) rows.push_back(t->item(i));
        state.ResumeTiming();
        for (bool swapped = true; swapped;) {
            swapped = false;
            for (size_t k = 0; k + 1 < rows.size(); ++k) {
                if (rows[k]->sortKey > rows[k + 1]->sortKey) {
                    std::swap(rows[k], rows[k + 1]);
                    swapped = true;
                }
            }
        }
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_TableSortBubbleReference)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv); // the date display and the font database want one
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const int failed = clavora::bench::runBenchmarks();
    benchmark::Shutdown();
    return failed ? 1 : 0;
}
