// The journal page's resident memory around the whole journal ("*all") of 400,000 lines: the
// program before the page shows it, while it shows it, once another page is current (a long
// list is let go then), and once the page is shown again (it reads the rows once more).
//
// Counters (MB of resident memory, VmRSS, what the allocator holds free given back first):
//   lines          rows the page shows
//   before_MB      the program with the page made and empty
//   shown_MB       the page showing the whole journal
//   hidden_kept_MB the page hidden while it is still current (under one of its own dialogs): the
//                  rows kept, as the page kept them for any other page before
//   other_page_MB  another page current (the aim: about before_MB)
//   back_MB        the page shown again, its rows read once more
//   back_rows      rows the page shows again (the same as lines)
//   reread_s       seconds the page takes to read the rows again
#include "database/HistoryUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "foundation/LogFilesUnit.h"
#include "handover/FrameHistoryUnit.h"
#include "platform/MemoryAdvice.h"
#include "shell/UnitCV100WinServices.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "BenchSupport.h"
#include "DemoKeysPageBench.h"
#include "GuiBenchSupport.h"

using namespace clavora;

namespace {

constexpr int kLines = 400000;

// Resident memory in MB once the allocator gave back what it holds free.
double residentMb() {
    platform::returnFreedMemory();
    return bench::residentMb();
}

// The main window's pages as far as the journal page asks: which one is current.
class BenchHost final : public TPageHost {
public:
    TPageFrame* pageFrame(int) const override { return nullptr; }
    TPageFrame* createPageFrame(int) override { return nullptr; }
    int currentPage() const override { return current; }
    int pageBeforeHelp() const override { return -1; }
    void goToPage(int page, bool) override { current = page; }
    void showPages(bool) override {}
    bool isTabVisible(int) const override { return true; }
    void setTabVisible(int, bool) override {}
    void setPageControlEnabled(bool) override {}
    QWidget* mainWidget() const override { return nullptr; }
    int current = pgHistory;
};

void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

void BM_WholeJournalLeftAndShownAgain(benchmark::State& state) {
    auto dir = bench::openDemoDatabase();
    if (!dir) {
        state.SkipWithError("cannot open a database");
        return;
    }
    {
        THistoryLineQueue queue;
        for (int i = 0; i < kLines; ++i) {
            THistoryEntry e(i % 2 == 0 ? "Trans2" : "Trans3");
            e.set("d",
                  "2025-0" + QByteArray::number(1 + i % 9) + "-1" + QByteArray::number(i % 10) + " 10:00:00");
            e.set("o", historyObjectRef(rcKey, 1000 + i % 5000, "HS " + QByteArray::number(i % 5000)));
            e.set(i % 2 == 0 ? "dest" : "src",
                  historyObjectRef(rcPerson, 9, "Mitarbeiterin Maximiliane Schwarzenberg"));
            e.set("cnt", "1");
            writeHistoryLine("2025", e.commaText(), false);
        }
        queue.keep();
    }
    (void)historyLog().flushAll(true, true);
    buildHistoryYearsList();
    setHistoryDatabase(&mainDB());
    bench::QuietPresenter presenter;
    BenchHost host;
    TShellServices services(presenter, host);
    setShellServices(&services);
    for (auto _ : state) {
        TFrameHistory page;
        page.resize(1200, 800);
        page.show();
        page.initFrame();
        settle();
        const double before = residentMb();
        host.current = pgHistory;
        page.fillGrid(0, 0, QStringLiteral("*all"));
        const size_t lines = page.rows().size();
        const double shown = residentMb();
        // Hidden while it is still the current page (under one of its own dialogs), the page
        // keeps its rows, as it kept them for every other page before.
        page.hide();
        settle();
        const double hiddenKept = residentMb();
        page.show();
        settle();
        host.current = pgKeys;
        page.hide();
        settle();
        const double other = residentMb();
        host.current = pgHistory;
        const auto t0 = std::chrono::steady_clock::now();
        page.show();
        settle();
        const double reread = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.counters["lines"] = double(lines);
        state.counters["before_MB"] = before;
        state.counters["shown_MB"] = shown;
        state.counters["hidden_kept_MB"] = hiddenKept;
        state.counters["other_page_MB"] = other;
        state.counters["back_MB"] = residentMb();
        state.counters["back_rows"] = double(page.rows().size());
        state.counters["reread_s"] = reread;
    }
    setShellServices(nullptr);
    setHistoryDatabase(nullptr);
}

} // namespace

BENCHMARK(BM_WholeJournalLeftAndShownAgain)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    bench::GuiBenchRun bench(argc, argv);
    if (!bench.argumentsOk()) return 1;
    const int failed = bench.run();
    (void)mainDB().closeDB();
    (void)historyLog().flushAll(true, true);
    resetHistoryUnit();
    return failed ? 1 : 0;
}
