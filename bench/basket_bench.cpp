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
//
// Speed of booking a whole basket, on a database of 100,000 records, as its window's Apply does
// it after "All rows" (the questions answered, no receipt):
//   BasketIssue/N/M    N keys issued to a person who already holds M other keys
//   BasketReturn/N/M   N keys taken back from a person who holds them and M other keys
// Each pass undoes its booking afterwards (untimed).
//
// Counters:
//   ms_per_key   time of the booking / N; at most 1 ms, and 5000/0 and 5000/5000 each within
//                1.5 times 500/0 (a key costs what one key costs, whatever the person holds)
//   rss_MB       resident memory after the pass, its work given back
//
// Speed of filing a loan overview after an issue, as the after-PDF dialog's "Keep PDF" does it:
// the temporary PDF goes into the documents folder and the document is entered into every
// booked key's holder line and the journal.
//   KeepReceipt/N/M    the overview of N keys just issued to a person who holds M other keys
//
// Counters:
//   ms_per_key   time of the keep / N; at most 0.5 ms, and 5000/0 and 5000/5000 each within
//                1.5 times 500/0
#include "BenchSupport.h"
#include "BookingBenchSupport.h"
#include "database/ItemLockUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100DisplayTexts.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "handover/BasketControllerUnit.h"
#include "handover/BasketFormUnit.h"
#include "handover/TransferUnit.h"
#include "handover/HandoverHooksInstallUnit.h"
#include "handover/ReceiptHooksUnit.h"
#include "handover/TransferPageUnit.h"
#include "output/AfterPdfUnit.h"
#include "output/PrintSelectEinzelquittungUnit.h"
#include "output/PrintSettingsUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/WideSLUnit.h"
#include "shell/UnitCV100Win.h"
#include "shell/UnitCV100WinServices.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <malloc.h>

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

// The booking benchmarks' database: 10,000 keys in one cabinet among 100,000 records; the first
// 5,000 go into the basket, the other 5,000 are held by one person from the start.
constexpr int kRecords = 100000;
constexpr int kBasketKeys = 5000;

struct BookingRun {
    std::unique_ptr<bench::BenchDatabase> data;
    int64_t holder = 0; // holds the second 5,000 keys
    bool ready = false;
};

BookingRun& bookingRun() {
    static BookingRun r;
    return r;
}

// Books the rows of the table as the basket's Apply does after "All rows"; true when all booked.
bool applyBasket(TBasketTable& table, TBasketMode mode, int64_t person) {
    TBasketController c(table);
    if (!c.startMode(mode)) return false;
    if (mode != bmTakeBack) c.chooseHolder(c.form().holders.indexOfId(person));
    c.setOverview(false);
    c.setSingleReceipt(false);
    c.markAllRows();
    return c.apply().outcome == TBasketController::TApplyOutcome::Booked;
}

bool issueKeys(const std::vector<int64_t>& keys, int64_t person) {
    TBasketTable table;
    for (const int64_t k : keys) table.addItem(k, QString(), 0, false, 1);
    return applyBasket(table, bmIssueToPerson, person);
}

// The rows of the person's holdings of the keys, as "Keys held" puts them into the basket.
bool fillReturn(TBasketTable& table, const std::vector<int64_t>& keys, int64_t person) {
    const std::set<int64_t> wanted(keys.begin(), keys.end());
    const std::unique_ptr<TDoneTransfersList> held = doneTransfersOfHolder(person, false);
    if (!held) return false;
    for (int32_t i = 0; i < held->count(); ++i)
        if (wanted.count(held->item(i)->ItemId) > 0)
            if (const std::unique_ptr<TOwnerInfo> line = reloadHolding(held->item(i), person))
                (void)table.addHolding(*line);
    return table.itemCount() == int32_t(keys.size());
}

bool returnKeys(const std::vector<int64_t>& keys, int64_t person) {
    TBasketTable table;
    return fillReturn(table, keys, person) && applyBasket(table, bmTakeBack, person);
}

bool prepareBookings() {
    BookingRun& b = bookingRun();
    if (b.ready) return true;
    b.data = std::make_unique<bench::BenchDatabase>(kRecords, 2 * kBasketKeys);
    setStationName("BENCH@HOST");
    installDisplayBuilders(mainDB());
    if (int32_t(b.data->keys.size()) != 2 * kBasketKeys) return false;
    {
        TUpdateBracket bracket(mainDB());
        b.holder = mainDB().newNamedItem(rcPerson, "Halter", {});
        if (!bracket.commit()) return false;
    }
    const std::vector<int64_t> held(b.data->keys.begin() + kBasketKeys, b.data->keys.end());
    b.ready = issueKeys(held, b.holder);
    return b.ready;
}

// The keys and the person of a booking benchmark's arguments: the first N basket keys, and the
// person who already holds the other keys when M > 0. Empty when the database could not be made.
struct BookingCase {
    std::vector<int64_t> keys;
    int64_t person = 0;
};

std::optional<BookingCase> bookingCase(benchmark::State& state) {
    if (!prepareBookings()) {
        state.SkipWithError("the database could not be prepared");
        return std::nullopt;
    }
    const BookingRun& b = bookingRun();
    const auto n = static_cast<std::ptrdiff_t>(state.range(0));
    return BookingCase{{b.data->keys.begin(), b.data->keys.begin() + n},
                       state.range(1) > 0 ? b.holder : b.data->person};
}

template <bool Issue> void basketBooking(benchmark::State& state) {
    const std::optional<BookingCase> booking = bookingCase(state);
    if (!booking) return;
    const auto& [keys, person] = *booking;
    const size_t n = keys.size();
    double total = 0;
    for (auto _ : state) {
        TBasketTable table;
        if (Issue) {
            for (const int64_t k : keys) table.addItem(k, QString(), 0, false, 1);
        } else if (!issueKeys(keys, person) || !fillReturn(table, keys, person)) {
            state.SkipWithError("the keys could not be issued first");
            return;
        }
        const auto t0 = SteadyClock::now();
        const bool booked = applyBasket(table, Issue ? bmIssueToPerson : bmTakeBack, person);
        const double s = secondsSince(t0);
        if (!booked) {
            state.SkipWithError("the basket was not booked");
            return;
        }
        if (Issue && !returnKeys(keys, person)) {
            state.SkipWithError("the keys could not be taken back");
            return;
        }
        state.SetIterationTime(s);
        total += s;
    }
    malloc_trim(0);
    state.counters["ms_per_key"] = total / double(state.iterations()) / double(n) * 1e3;
    state.counters["rss_MB"] = bench::residentMb();
}

// Keeps the movements of the booking's loan overview, as the after-PDF step gets them.
class OverviewCapture final : public TReceiptHooks {
public:
    void runReceiptsOfTransfer(const TTransferReceiptRequest& request, QWidget*) override {
        if (request.loanOverview && request.done) done = copyDoneTransfers(*request.done);
    }
    std::unique_ptr<TDoneTransfersList> done;
};

void BM_KeepReceipt(benchmark::State& state) {
    const std::optional<BookingCase> booking = bookingCase(state);
    if (!booking) return;
    const auto& [keys, person] = *booking;
    const size_t n = keys.size();
    const BookingRun& b = bookingRun();
    shellGlobals().documentsFolder = b.data->dir.filePath(QStringLiteral("Documents"));
    double total = 0;
    for (auto _ : state) {
        auto capture = std::make_unique<OverviewCapture>();
        OverviewCapture* hooks = capture.get();
        installReceiptHooks(std::move(capture));
        TBasketTable table;
        for (const int64_t k : keys) table.addItem(k, QString(), 0, false, 1);
        TBasketController c(table);
        bool booked = c.startMode(bmIssueToPerson);
        c.chooseHolder(c.form().holders.indexOfId(person));
        c.setOverview(true);
        c.setSingleReceipt(false);
        c.markAllRows();
        booked = booked && c.apply().outcome == TBasketController::TApplyOutcome::Booked;
        std::unique_ptr<TDoneTransfersList> done = std::move(hooks->done);
        installReceiptHooks(nullptr);
        if (!booked || !done || done->count() != int32_t(n)) {
            state.SkipWithError("the keys could not be issued with their overview");
            return;
        }
        TPrintOrder order;
        order.transType = tmIssueOverview;
        order.valuesSampler().documentNumber = 7;
        order.documentBaseName = QStringLiteral("Ausleih\u00FCbersicht Halter");
        order.pdfIsTemporary = true;
        newInstanceTempFileName(order.pdfFile, QStringLiteral(".pdf"));
        if (order.pdfFile.isEmpty()) order.pdfFile = b.data->dir.filePath(QStringLiteral("overview.pdf"));
        QFile pdf(order.pdfFile);
        if (!pdf.open(QIODevice::WriteOnly) || pdf.write("%PDF-1.4 overview\n") < 0) {
            state.SkipWithError("no temporary PDF");
            return;
        }
        pdf.close();
        GetFileSizeAndTime(order.pdfFile, order.pdfStamp);
        TReceiptDocumentRecorder recorder(std::move(done));
        order.dataObject = &recorder;
        TAfterPdfLogic logic(order);
        logic.notInSandbox = [] { return true; };
        const auto t0 = SteadyClock::now();
        const bool kept = logic.keep().close;
        const double s = secondsSince(t0);
        order.dataObject = nullptr;
        if (!kept || !recorder.recorded()) {
            state.SkipWithError("the overview was not kept");
            return;
        }
        if (!returnKeys(keys, person)) {
            state.SkipWithError("the keys could not be taken back");
            return;
        }
        state.SetIterationTime(s);
        total += s;
    }
    shellGlobals().documentsFolder.clear();
    state.counters["ms_per_key"] = total / double(state.iterations()) / double(n) * 1e3;
}

void BM_BasketIssue(benchmark::State& state) {
    basketBooking<true>(state);
}

void BM_BasketReturn(benchmark::State& state) {
    basketBooking<false>(state);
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
    for (const auto& [name, fn] :
         {std::pair{"BM_BasketIssue", &BM_BasketIssue}, std::pair{"BM_BasketReturn", &BM_BasketReturn},
          std::pair{"BM_KeepReceipt", &BM_KeepReceipt}})
        benchmark::RegisterBenchmark(name, fn)
            ->Args({500, 0})
            ->Args({5000, 0})
            ->Args({5000, 5000})
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    const int benchFailures = bench::runBenchmarks();
    benchmark::Shutdown();
    const bool failed = benchFailures > 0 || !run().presenter.shown.isEmpty();
    for (const QString& text : run().presenter.shown) std::fprintf(stderr, "shown: %s\n", qPrintable(text));
    installHandoverHooks(nullptr);
    setShellServices(nullptr);
    delete basketForm(false);
    run().services.reset();
    run().host.main.reset();
    bookingRun().data.reset();
    resetShellGlobals();
    run().dir.reset();
    return failed ? 1 : 0;
}
