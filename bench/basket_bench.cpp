// Speed of putting a list's marked rows into the basket, as Ctrl+M does it while the keys list
// has the focus: the shell's add-to-basket command takes the list's marked keys and hands them
// to the basket, whose window exists and is shown (offscreen). Each pass empties the basket
// first (untimed).
//   BasketAddMarked/N   N marked keys put into the basket
//
// Counters:
//   ms_per_row   time of the pass / N; the larger list must cost at most 1.5 times the smaller
//                per row (the window is refreshed once for all rows, not once per row)
//   rows         data rows in the basket after the pass
#include "BenchSupport.h"
#include "database/ItemLockUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100DisplayTexts.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "handover/BasketFormUnit.h"
#include "handover/HandoverHooksInstallUnit.h"
#include "shell/UnitCV100Win.h"
#include "shell/UnitCV100WinServices.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

using namespace clavora;

namespace {

using bench::QuietPresenter;
using bench::secondsSince;
using bench::SteadyClock;

constexpr int kKeys = 5000;

// The keys page as the command sees it: its list has the focus and holds the marked keys.
class MarkedKeysPage final : public TPageFrame {
public:
    int pageIndex() const override { return pgKeys; }
    QWidget* widget() override { return nullptr; }
    void initFrame() override {}
    void setTexts() override {}
    void setViewMode() override {}
    void clearCard() override {}
    void refreshList() override {}
    bool isEditing() const override { return false; }
    void cancelEdit() override {}
    int64_t currentItem() const override { return marked.get(0); }
    void showItem(int64_t) override {}
    bool gotoItem(int64_t) override { return false; }
    bool letterCommand(QChar) override { return false; }
    QWidget* listWidget() override { return nullptr; }
    TItemList selectedItems() const override { return marked; }
    bool listHasFocus() const override { return true; }

    TItemList marked;
};

// A main window with the keys page current; other pages are not made.
class BenchHost final : public TPageHost {
public:
    TPageFrame* pageFrame(int page) const override { return page == pgKeys ? &keys : nullptr; }
    TPageFrame* createPageFrame(int page) override { return pageFrame(page); }
    int currentPage() const override { return pgKeys; }
    int pageBeforeHelp() const override { return -1; }
    void goToPage(int, bool) override {}
    void showPages(bool) override {}
    bool isTabVisible(int) const override { return true; }
    void setTabVisible(int, bool) override {}
    void setPageControlEnabled(bool) override {}
    QWidget* mainWidget() const override { return main.get(); }

    mutable MarkedKeysPage keys;
    std::unique_ptr<QWidget> main;
};

struct Run {
    std::unique_ptr<QTemporaryDir> dir;
    QuietPresenter presenter;
    BenchHost host;
    std::unique_ptr<TShellServices> services;
    TItemList keys;
};

Run& run() {
    static Run r;
    return r;
}

bool generate() {
    TMiniDB& db = mainDB();
    const int64_t base = db.lastID() + 1;
    bench::TRecordPlan plan(base, kKeys + 2);
    const int64_t cabinet = base + kKeys;
    plan.at(cabinet) = {rcKeyCabinet, "Schrank Flur", 0, -1, {}};
    plan.at(cabinet + 1) = {rcKeyCabinet, "Schrank Keller", 0, -1, {}};
    for (int i = 0; i < kKeys; ++i) {
        const int64_t key = base + i;
        plan.at(key) = {rcKey, "Schl\xC3\xBCssel " + QByteArray::number(i), 1 + i % 3, -1, {}};
        // Most keys are kept in one cabinet, some in two, some in none.
        if (i % 10 < 8) plan.linkBoth(key, cabinet + (i % 2));
        if (i % 10 == 8) {
            plan.linkBoth(key, cabinet);
            plan.linkBoth(key, cabinet + 1);
        }
    }
    if (!plan.write(db)) return false;
    db.fillActiveItemsOfClass(rcKey, run().keys);
    return run().keys.count() == kKeys;
}

void BM_BasketAddMarked(benchmark::State& state) {
    const auto rows = static_cast<int32_t>(state.range(0));
    TItemList& marked = run().host.keys.marked;
    marked.clear();
    for (int32_t i = 0; i < rows; ++i) marked.add(run().keys.get(i));
    TBasketForm* form = basketForm(true);
    if (!form) {
        state.SkipWithError("no basket window");
        return;
    }
    showBasket();
    double total = 0;
    for (auto _ : state) {
        clearBasket();
        const auto t0 = SteadyClock::now();
        const bool added = run().services->addActiveRecordToBasket();
        const double s = secondsSince(t0);
        if (!added || basketTable().itemCount() != rows) {
            state.SkipWithError("the marked keys did not all reach the basket");
            return;
        }
        state.SetIterationTime(s);
        total += s;
    }
    state.counters["ms_per_row"] = total / static_cast<double>(state.iterations()) / rows * 1e3;
    state.counters["rows"] = basketTable().itemCount();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    platform::ScopedPresenter scoped(run().presenter);
    resetGlobalStatusList();
    setStationName("BENCH@HOST");
    userAuth().setAll(UaYesAll);
    run().dir = std::make_unique<QTemporaryDir>();
    if (!run().dir->isValid() || !mainDB().openDB(run().dir->path(), QStringLiteral("Data"), "Clavora")) {
        std::fprintf(stderr, "cannot open the database\n");
        return 1;
    }
    installDisplayBuilders(mainDB());
    if (!generate()) {
        std::fprintf(stderr, "generating the keys failed\n");
        return 1;
    }
    run().host.main = std::make_unique<QWidget>();
    run().host.main->setGeometry(0, 0, 900, 700);
    run().host.main->show();
    run().services = std::make_unique<TShellServices>(run().presenter, run().host);
    setShellServices(run().services.get());
    installHandoverHooks();

    benchmark::RegisterBenchmark("BM_BasketAddMarked", BM_BasketAddMarked)
        ->Arg(500)
        ->Arg(5000)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    const int benchFailures = bench::runBenchmarks();
    benchmark::Shutdown();
    const bool failed = benchFailures > 0 || !run().presenter.shown.isEmpty();
    for (const QString& text : run().presenter.shown) std::fprintf(stderr, "shown: %s\n", qPrintable(text));
    installHandoverHooks(nullptr);
    setShellServices(nullptr);
    delete basketForm(false);
    run().services.reset();
    run().host.main.reset();
    resetShellGlobals();
    run().dir.reset();
    return failed ? 1 : 0;
}
