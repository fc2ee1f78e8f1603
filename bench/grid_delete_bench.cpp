// "Mark all" and delete in a table grid of 100,000 rows: the grid marks every data row, paints
// a screenful with the marks (each painted cell asks whether its row is marked), and deletes
// the marked rows.
//
// BM_GridMarkAllPaintAndDelete runs the grid itself. BM_DeleteOneByOneReference deletes the
// same rows one by one, highest first, with the list's single-slot delete and asks a plain
// list of the marks for each cell of the screenful: the quadratic cost that one pass and a
// set of marks avoid (one iteration). Counter:
//   rows_per_second   data rows marked and deleted per second
#include "output/TableGridUnit.h"
#include "output/TableUnit.h"

#include <QApplication>
#include <QList>
#include <QPixmap>
#include <benchmark/benchmark.h>
#include "BenchSupport.h"

#include <memory>

using namespace clavora;

namespace {

constexpr int kRows = 100000;

std::unique_ptr<TTable> makeTable() {
    auto t = std::make_unique<TTable>();
    t->fixedRows = 1;
    TTableRow* head = t->addRow();
    head->rowKind = rkHeader;
    head->setCellText(0, "Nr");
    head->setCellText(1, "Schl\u00FCssel");
    head->setCellText(2, "Raum");
    for (int i = 0; i < kRows; ++i) {
        TTableRow* row = t->addRow();
        row->getCell(0)->setInteger(i);
        row->setCellText(1, "K " + QByteArray::number(i));
        row->setCellText(2, "Raum " + QByteArray::number(i % 500));
    }
    return t;
}

void BM_GridMarkAllPaintAndDelete(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        TTableGrid grid;
        grid.resize(900, 700);
        grid.setTable(makeTable().release(), true, true);
        grid.scrollToBottom();
        state.ResumeTiming();
        grid.markAllRows();
        benchmark::DoNotOptimize(grid.grab());
        const std::optional<QList<int32_t>> marked = grid.getMarkedRows();
        grid.deleteRows(marked.value_or(QList<int32_t>{}));
        benchmark::DoNotOptimize(grid.table()->Count());
        state.PauseTiming();
        if (grid.table()->Count() != 1) state.SkipWithError("rows left after the delete");
        state.ResumeTiming();
    }
    state.counters["rows_per_second"] =
        benchmark::Counter(double(kRows), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_GridMarkAllPaintAndDelete)->Unit(benchmark::kMillisecond);

void BM_DeleteOneByOneReference(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto t = makeTable();
        state.ResumeTiming();
        QList<int32_t> marks;
        for (int32_t r = 1; r < t->Count(); ++r) marks.append(r);
        // A screenful of 30 rows by 3 columns, each cell asking the list.
        int64_t marked = 0;
        for (int32_t r = t->Count() - 30; r < t->Count(); ++r)
            for (int c = 0; c < 3; ++c) marked += marks.contains(r);
        benchmark::DoNotOptimize(marked);
        for (qsizetype k = marks.size() - 1; k >= 0; --k) t->Delete(marks.at(k));
        benchmark::DoNotOptimize(t->Count());
    }
    state.counters["rows_per_second"] =
        benchmark::Counter(double(kRows), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_DeleteOneByOneReference)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv); // the grid is a widget
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const int failed = clavora::bench::runBenchmarks();
    benchmark::Shutdown();
    return failed ? 1 : 0;
}
