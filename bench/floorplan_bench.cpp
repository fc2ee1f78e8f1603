// Speed of the floor-plan view on a 4000 × 3000 plan picture (JPEG) with 500 door symbols,
// each step beside decoding the JPEG alone:
//   DecodeJpeg     read the JPEG file into a picture, nothing else
//   LoadAndDraw    load the plan picture into a fresh view and build the shown picture with
//                  its symbols at 100 % (what opening a plan costs)
//   ZoomCold       the shown picture at a zoom not used before (resampling, then stamping)
//   ZoomWarm       the same zoom again (cached base view: copy and stamping only)
//   Rotate         the shown picture turned a quarter at 100 % (copy, stamping, turning)
//
// Counters:
//   x_decode   time of the step / time of decoding the JPEG alone
#include "cards/FloorplanDoorsUnit.h"
#include "cards/FloorplanVisualUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "platform/Presenter.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include "BenchSupport.h"

#include <memory>

using namespace clavora;

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kSymbols = 500;

struct Run {
    std::unique_ptr<QTemporaryDir> dir;
    QString jpeg;
    int64_t plan = 0;
    double decodeSeconds = 0;
    bool ok = false;
};

Run& run() {
    static Run r;
    return r;
}

void prepare() {
    Run& r = run();
    r.dir = std::make_unique<QTemporaryDir>();
    if (!r.dir->isValid()) return;
    // A plan: white paper, walls and room lines, as a scanned plan looks.
    QImage picture(kWidth, kHeight, QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        QPainter p(&picture);
        QRandomGenerator gen(7);
        for (int i = 0; i < 600; ++i) {
            p.setPen(QPen(Qt::black, gen.bounded(1, 9)));
            const int x = gen.bounded(kWidth), y = gen.bounded(kHeight);
            if (i % 2)
                p.drawLine(x, y, x + gen.bounded(-800, 800), y);
            else
                p.drawLine(x, y, x, y + gen.bounded(-800, 800));
        }
    }
    r.jpeg = r.dir->filePath(QStringLiteral("plan.jpg"));
    if (!picture.save(r.jpeg, "jpeg", 90)) return;

    TMiniDB& db = mainDB();
    if (!db.openDB(r.dir->path(), QStringLiteral("Data"), "Clavora")) return;
    r.plan = db.newNamedItem(rcFloorPlan, "Floorplan", QByteArray());
    db.setItemField(r.plan, "flr", "EG");
    QRandomGenerator gen(11);
    for (int i = 0; i < kSymbols; ++i) {
        const int64_t s = db.newNamedItem(rcDoorSymbol, "Component", QByteArray());
        db.setItemField(s, "xy", QByteArray::number(gen.bounded(kWidth)) + ';' + QByteArray::number(gen.bounded(kHeight)));
        db.setItemField(s, "dim", QByteArray::number(30 + 10 * gen.bounded(8)));
        db.setItemField(s, "rot", QByteArray::number(gen.bounded(8)));
        db.linkItems(s, r.plan, rcDoorSymbol, rcFloorPlan);
    }
    db.releaseCurrentItem();

    // The reference: the fastest of three decodes.
    bool decodedOk = true;
    for (int i = 0; i < 3; ++i) {
        const auto t0 = bench::SteadyClock::now();
        QImage decoded(r.jpeg);
        const double s = bench::secondsSince(t0);
        decodedOk = decodedOk && !decoded.isNull();
        if (r.decodeSeconds == 0 || s < r.decodeSeconds) r.decodeSeconds = s;
    }
    r.ok = decodedOk && r.decodeSeconds > 0;
}

void report(benchmark::State& state, double seconds, int64_t iterations) {
    if (iterations > 0 && run().decodeSeconds > 0)
        state.counters["x_decode"] = seconds / static_cast<double>(iterations) / run().decodeSeconds;
}

void BM_DecodeJpeg(benchmark::State& state) {
    if (!run().ok) return state.SkipWithError("set-up failed");
    double total = 0;
    for (auto _ : state) {
        const auto t0 = bench::SteadyClock::now();
        QImage decoded(run().jpeg);
        benchmark::DoNotOptimize(decoded.constBits());
        total += bench::secondsSince(t0);
    }
    report(state, total, state.iterations());
}

void BM_LoadAndDraw(benchmark::State& state) {
    if (!run().ok) return state.SkipWithError("set-up failed");
    double total = 0;
    for (auto _ : state) {
        const auto t0 = bench::SteadyClock::now();
        TVisualFloorplan view;
        view.plan = run().plan;
        if (!view.views.loadFromFile(run().jpeg)) return state.SkipWithError("no picture");
        const TPictureView* shown = view.buildViewBitmap();
        if (!shown) return state.SkipWithError("nothing drawn");
        benchmark::DoNotOptimize(shown->bitmap.constBits());
        total += bench::secondsSince(t0);
    }
    report(state, total, state.iterations());
}

// A view with the picture loaded once; each step on it.
TVisualFloorplan& loadedView() {
    static std::unique_ptr<TVisualFloorplan> view;
    if (!view) {
        view = std::make_unique<TVisualFloorplan>();
        view->plan = run().plan;
        (void)view->views.loadFromFile(run().jpeg);
    }
    return *view;
}

void BM_ZoomCold(benchmark::State& state) {
    if (!run().ok) return state.SkipWithError("set-up failed");
    const QImage source = loadedView().views.sourceView()->bitmap;
    double total = 0;
    for (auto _ : state) {
        TVisualFloorplan view;
        view.plan = run().plan;
        (void)view.views.loadFromImage(source, QStringLiteral("plan"));
        view.viewKey.zoom = 50;
        const auto t0 = bench::SteadyClock::now();
        const TPictureView* shown = view.buildViewBitmap();
        total += bench::secondsSince(t0);
        if (!shown) return state.SkipWithError("nothing drawn");
    }
    report(state, total, state.iterations());
}

void BM_ZoomWarm(benchmark::State& state) {
    if (!run().ok) return state.SkipWithError("set-up failed");
    TVisualFloorplan& view = loadedView();
    view.viewKey = TViewKey{0, 50, 0};
    (void)view.buildViewBitmap();
    double total = 0;
    for (auto _ : state) {
        const auto t0 = bench::SteadyClock::now();
        const TPictureView* shown = view.buildViewBitmap();
        total += bench::secondsSince(t0);
        if (!shown) return state.SkipWithError("nothing drawn");
    }
    report(state, total, state.iterations());
}

void BM_Rotate(benchmark::State& state) {
    if (!run().ok) return state.SkipWithError("set-up failed");
    TVisualFloorplan& view = loadedView();
    double total = 0;
    for (auto _ : state) {
        view.viewKey = TViewKey{90, 100, 0};
        const auto t0 = bench::SteadyClock::now();
        const TPictureView* shown = view.buildViewBitmap();
        total += bench::secondsSince(t0);
        if (!shown) return state.SkipWithError("nothing drawn");
    }
    report(state, total, state.iterations());
}

} // namespace

BENCHMARK(BM_DecodeJpeg)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadAndDraw)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ZoomCold)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ZoomWarm)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Rotate)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bench::QuietPresenter quiet;
    platform::ScopedPresenter scoped(quiet);
    benchmark::Initialize(&argc, argv);
    prepare();
    const int failed = bench::runBenchmarks();
    benchmark::Shutdown();
    return failed ? 1 : 0;
}
