// Speed of the photo store with 10,000 pictures of 12 KiB (about 120 MB), each step beside a
// plain write of the same bytes (the whole file image written to a new file and synced, the
// least a flush of the whole image costs):
//   Open         open the store file: read whole, parse the table, merge free runs
//   ReadOne      read one picture and unscramble it
//   ReplaceOne   replace one picture by one of another size (in memory)
//   Flush        replace one picture, then flush (temporary file, sync, rename)
//   PlainWrite   write the image bytes to a file and sync
//
// Counters:
//   x_plain   time of the step / time of the plain write of the same bytes
//   MB        size of the file image
#include "database/BinDatabaseUnit.h"
#include "platform/Presenter.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include "BenchSupport.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

using namespace clavora;

namespace {

constexpr int kPictures = 10000;
constexpr int kPictureBytes = 12 * 1024;

struct Run {
    std::unique_ptr<QTemporaryDir> dir;
    QString storeFile;
    QString plainFile;
    QByteArray image;
    double plainSeconds = 0; // one plain write, measured once before the store steps
};

QByteArray picture(int id, int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator gen(static_cast<quint32>(id));
    for (char& c : bytes) c = static_cast<char>(gen.bounded(256));
    bytes.replace(6, 4, "JFIF");
    scrambleBlobBytes(bytes, static_cast<uint32_t>(id));
    return bytes;
}

bool plainWrite(const QString& path, const QByteArray& bytes) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n <= 0) break;
        done += n;
    }
    const bool ok = done == bytes.size() && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

Run& run() {
    static Run r = [] {
        Run made;
        made.dir = std::make_unique<QTemporaryDir>();
        made.storeFile = made.dir->filePath(QStringLiteral("Images/Persons.bdb"));
        made.plainFile = made.dir->filePath(QStringLiteral("plain.bin"));
        TBinDatabase store;
        if (!store.openFile(made.storeFile)) std::abort();
        for (int id = 1; id <= kPictures; ++id)
            if (!store.writeBlob(id, 0, 0, picture(id, kPictureBytes))) std::abort();
        if (!store.flush()) std::abort();
        made.image = store.image();
        store.close();
        const auto t0 = std::chrono::steady_clock::now();
        constexpr int kRounds = 3;
        for (int i = 0; i < kRounds; ++i)
            if (!plainWrite(made.plainFile, made.image)) std::abort();
        made.plainSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / kRounds;
        return made;
    }();
    return r;
}

void report(benchmark::State& state, double secondsPerStep) {
    state.counters["x_plain"] = secondsPerStep / run().plainSeconds;
    state.counters["MB"] = double(run().image.size()) / 1e6;
}

double elapsed(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_PlainWrite(benchmark::State& state) {
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!plainWrite(run().plainFile, run().image)) state.SkipWithError("write failed");
        total += elapsed(t0);
    }
    report(state, total / double(state.iterations()));
}

void BM_Open(benchmark::State& state) {
    double total = 0;
    for (auto _ : state) {
        TBinDatabase store;
        const auto t0 = std::chrono::steady_clock::now();
        if (!store.openFile(run().storeFile)) state.SkipWithError("open failed");
        total += elapsed(t0);
    }
    report(state, total / double(state.iterations()));
}

void BM_ReadOne(benchmark::State& state) {
    TBinDatabase store;
    if (!store.openFile(run().storeFile)) state.SkipWithError("open failed");
    int32_t id = 1;
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const auto blob = store.readBlob(id);
        benchmark::DoNotOptimize(photoBytesFromBlob(*blob, static_cast<uint32_t>(id)));
        total += elapsed(t0);
        id = (id + 6) % kPictures + 1;
    }
    report(state, total / double(state.iterations()));
}

void BM_ReplaceOne(benchmark::State& state) {
    TBinDatabase store;
    if (!store.openFile(run().storeFile)) state.SkipWithError("open failed");
    const QByteArray small = picture(1, kPictureBytes - 100);
    const QByteArray large = picture(1, kPictureBytes + 100);
    int n = 0;
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!store.writeBlob(1 + n % kPictures, 0, 0, (n & 1) ? large : small))
            state.SkipWithError("write failed");
        total += elapsed(t0);
        ++n;
    }
    report(state, total / double(state.iterations()));
}

void BM_Flush(benchmark::State& state) {
    TBinDatabase store;
    if (!store.openFile(run().storeFile)) state.SkipWithError("open failed");
    const QByteArray other = picture(2, kPictureBytes + 500);
    int n = 0;
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!store.writeBlob(1 + (n * 37) % kPictures, 0, 0, other) || !store.flush())
            state.SkipWithError("flush failed");
        total += elapsed(t0);
        ++n;
    }
    report(state, total / double(state.iterations()));
}

} // namespace

BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReadOne)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReplaceOne)->Unit(benchmark::kMicrosecond)->Iterations(2000);
BENCHMARK(BM_Flush)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    run();
    const int failed = clavora::bench::runBenchmarks();
    benchmark::Shutdown();
    return failed ? 1 : 0;
}
