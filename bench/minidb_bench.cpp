// Speed of the item database (TMiniDB) beside plain file access on the same ".ada" file:
// open and index, save, one field read and one field write per item, and the reload of an
// unchanged file beside a stat() call. Databases of 10,000, 100,000 and 1,000,000 items are
// generated once per run (deterministic, in a temporary folder) in the exact stored form.
//
// Counters:
//   x_raw     time of the operation / time to read the file's bytes with read() into a buffer
//             kept from run to run (the copy from the page cache: a fresh buffer of 165 MB would
//             measure its page faults, not the file), that is the raw read rate divided by the
//             operation's rate; open-and-index aims at <= 10
//   x_readall the same against QFile::readAll into a new buffer each time (what a loader that
//             allocates per load pays)
//   x_stat    reloadDB of an unchanged file / one stat() of it
//   x_read    field writes per item / field reads per item, the reads made right before each
//             write pass in the same benchmark (column "w/r"); the aim is <= 3
//   ns/item   time per item of the file (a pass over all items, or the open divided by items)
//   bytes_per_second  the file's bytes per second of the operation
// After the run a table sums up all sizes.
#include "database/MiniDBUnit.h"
#include "foundation/BasicsUnit.h"
#include "BenchSupport.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace clavora;
using namespace clavora::bench;

namespace {

using bench::secondsSince;
using bench::SteadyClock;

// ---------------------------------------------------------------------------------------------
// Test data

// xorshift64: the same file on every run and machine.
class Rng {
public:
    explicit Rng(uint64_t seed) : m_s(seed * 0x9E3779B97F4A7C15ULL + 1) {}
    uint32_t next() {
        m_s ^= m_s << 13;
        m_s ^= m_s >> 7;
        m_s ^= m_s << 17;
        return static_cast<uint32_t>(m_s >> 32);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
    bool percent(int p) { return below(100) < p; }

private:
    uint64_t m_s;
};

template <size_t N> QString pick(Rng& r, const char* const (&list)[N]) {
    return QString::fromUtf8(list[static_cast<size_t>(r.below(static_cast<int>(N)))]);
}

const char* const kCylinderTypes[] = {"Doppelzylinder 30/35", "Halbzylinder 30/10", "Knaufzylinder 35/40",
                                      "Vorhangschloß 50 mm", "Möbelzylinder"};
const char* const kBuildings[] = {"Nord", "Süd", "Verwaltung", "Werkhalle", "Außenlager"};
const char* const kStreets[] = {"Hauptstraße", "Bahnhofstraße", "Schloßallee", "Mühlweg", "Gärtnerplatz"};
const char* const kRemarks[] = {
    "Schlüssel übergeben am %1.\nRückgabe spätestens zum Jahresende; Ersatz bei Verlust 25 €.",
    "Tür schließt schwer, Hausmeister informiert (%1).",
    "Zylinder getauscht am %1 – alter Zylinder vernichtet.",
    "Zugang nur für Mitarbeiter der Geschäftsführung.\nVertretung: siehe Aushang.",
    "Prüfung \"Brandschutz\" bestanden, nächste Prüfung %1."};

QString dateText(Rng& r) {
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", 2012 + r.below(13), 1 + r.below(12),
                             1 + r.below(28), r.below(24), r.below(60), r.below(60));
}

QString dayText(Rng& r) {
    return QString::asprintf("%02d.%02d.%04d", 1 + r.below(28), 1 + r.below(12), 2012 + r.below(13));
}

// "a;b;c": IDs of earlier items near the given one.
QByteArray linkList(Rng& r, int32_t id, int count) {
    QByteArray out;
    if (id <= 2) return out;
    for (int k = 0; k < count; ++k) {
        const int32_t span = std::min<int32_t>(id - 2, 400);
        if (!out.isEmpty()) out += ';';
        out += QByteArray::number(id - 1 - r.below(span));
    }
    return out;
}

struct ItemWriter {
    QByteArrayList fields;
    void text(const char* key, const QString& value) {
        fields.append(QByteArray(key) + '=' + encodeStoredValue(value));
    }
    void raw(const char* key, const QByteArray& value) {
        if (!value.isEmpty()) fields.append(QByteArray(key) + '=' + value);
    }
};

struct Expected {
    int32_t id;
    QByteArray key;
    QByteArray value; // as getItemField returns it
};

struct Dataset {
    int32_t items = 0;
    QString folder;
    QString title;
    QString path;
    qint64 bytes = 0;
    std::vector<Expected> checks;
    double generateSeconds = 0;
};

// One item line, the way the engine writes it: the comma text of key=stored value, "i" first.
QByteArray itemLine(Rng& r, int32_t id, std::vector<Expected>* checks) {
    ItemWriter w;
    w.raw("i", QByteArray::number(id));
    const int roll = r.below(100);
    const int cls = id == 1     ? rcSettings
                    : roll < 2  ? rcBuilding
                    : roll < 17 ? rcDoor
                    : roll < 32 ? rcCylinder
                    : roll < 52 ? rcPerson
                                : rcKey;
    w.raw("c", QByteArray::number(cls));
    w.text("cd", dateText(r));
    w.text("cu", QString::number(2 + r.below(5)));
    QString name;
    QByteArray link;
    const char* linkKey = "";
    switch (cls) {
    case rcSettings:
        name = QStringLiteral("Einstellungen");
        w.text("ini", QStringLiteral("Sprache=DE,Mandant=\"Müller & Söhne\",Währung=€"));
        break;
    case rcBuilding:
        name = QStringLiteral("Gebäude ") + pick(r, kBuildings);
        w.text("n", name);
        w.text("adr", QStringLiteral("%1 %2, %3 München")
                          .arg(pick(r, kStreets))
                          .arg(1 + r.below(120))
                          .arg(80331 + r.below(700)));
        break;
    case rcDoor:
        name = QStringLiteral("Tür %1.%2 ").arg(r.below(4)).arg(r.below(300), 3, 10, QLatin1Char('0')) +
               pick(r, kRooms);
        w.text("n", name);
        w.text("fl", pick(r, kFloors));
        linkKey = "l6";
        link = linkList(r, id, 1);
        w.raw(linkKey, link);
        w.raw("l10", linkList(r, id, 1));
        break;
    case rcCylinder:
        name = QStringLiteral("Z-%1").arg(id, 6, 10, QLatin1Char('0'));
        w.text("n", name);
        w.text("typ", pick(r, kCylinderTypes));
        w.text("nr", QString::number(100000 + r.below(900000)));
        w.text("ks", QString::number(100234 + r.below(3)));
        linkKey = "l3";
        link = linkList(r, id, 1);
        w.raw(linkKey, link);
        break;
    case rcPerson:
        name = pick(r, kSurnames) + QStringLiteral(", ") + pick(r, kFirstNames);
        w.text("n", name);
        w.text("n2", pick(r, kDepartments));
        w.text("pn", QStringLiteral("P-%1").arg(1 + r.below(999999), 6, 10, QLatin1Char('0')));
        w.text("tel", QStringLiteral("+49 89 %1").arg(1000000 + r.below(9000000)));
        linkKey = "l4";
        link = linkList(r, id, r.below(4));
        w.raw(linkKey, link);
        break;
    default: // key
        name = QStringLiteral("Schlüssel %1-%2")
                   .arg(4711 + r.below(5))
                   .arg(r.below(1000), 3, 10, QLatin1Char('0'));
        w.text("n", name);
        w.text("nr", QString::number(1 + r.below(40)));
        w.text("ks", QString::number(100234 + r.below(3)));
        linkKey = "l5";
        link = linkList(r, id, 1);
        w.raw(linkKey, link);
        w.raw("l6", linkList(r, id, 1 + r.below(3)));
        break;
    }
    if (cls != rcSettings && r.percent(20)) {
        QString remark = pick(r, kRemarks);
        if (remark.contains(QLatin1String("%1"))) remark = remark.arg(dayText(r));
        w.text("r", remark);
    }
    const qulonglong high = r.next();
    const qulonglong moment = high << 32 | r.next();
    w.text("GUID", QStringLiteral("%1.%2")
                       .arg(id, 4, 16, QLatin1Char('0'))
                       .arg(moment, 16, 16, QLatin1Char('0'))
                       .toUpper());
    if (cls != rcSettings && r.percent(2)) w.raw("v", "0");
    if (checks && id <= 60) {
        if (cls != rcSettings) checks->push_back(Expected{id, "n", name.toUtf8()});
        if (!link.isEmpty()) checks->push_back(Expected{id, linkKey, link});
    }
    return fieldsToCommaText(w.fields);
}

bool writeDataset(Dataset& d) {
    QFile f(d.path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    QByteArray out;
    out.reserve(8 << 20);
    out += "\x01\r\nLastID=" + QByteArray::number(d.items) + "\r\nFileTitle=" + d.title.toLatin1() +
           "\r\nAppName=Clavora\r\nAppOptions=\r\n";
    Rng r(static_cast<uint64_t>(d.items));
    for (int32_t id = 1; id <= d.items; ++id) {
        out += itemLine(r, id, &d.checks);
        out += "\r\n";
        if (out.size() >= (8 << 20)) {
            if (f.write(out) != out.size()) return false;
            out.resize(0);
        }
    }
    // A header value set after items were made stands behind them.
    out += "KeysystemNames=" + encodeStoredValue(QStringLiteral("100234=Hauptanlage Süd")) + "\r\n";
    if (f.write(out) != out.size()) return false;
    f.close();
    d.bytes = QFile(d.path).size();
    return true;
}

// A message during the run means the engine met a fault, and the run is then reported as failed.
using bench::QuietPresenter;

// The temporary folder of the run, its datasets and the figures for the closing table.
struct Run {
    std::unique_ptr<QTemporaryDir> dir;
    std::map<int32_t, Dataset> sets;
    // figures[size][what]: seconds per operation
    std::map<int32_t, std::map<std::string, double>> figures;
    QuietPresenter presenter;
    std::string failure;
    // Per size: the buffer the raw reads fill, made and touched once.
    std::map<int32_t, QByteArray> readBuffers;
};

Run& run() {
    static Run r;
    return r;
}

// Opens the database and checks the generated fields through the engine; '' when all is well.
std::string verify(const Dataset& d) {
    TMiniDB db;
    if (!db.openDB(d.folder, d.title, "Clavora")) return "open failed";
    if (db.lastID() != d.items) return "LastID " + std::to_string(db.lastID());
    for (const Expected& e : d.checks) {
        const QByteArray got = db.getItemField(e.id, e.key);
        if (got != e.value)
            return "item " + std::to_string(e.id) + " field " + e.key.toStdString() + ": '" +
                   got.toStdString() + "' instead of '" + e.value.toStdString() + "'";
    }
    if (db.isModified()) return "modified by opening";
    return std::string();
}

const Dataset* dataset(benchmark::State& state, int32_t items) {
    Run& r = run();
    auto it = r.sets.find(items);
    if (it != r.sets.end()) return &it->second;
    if (!r.dir) {
        r.dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/minidb_bench-XXXXXX"));
        if (!r.dir->isValid()) {
            state.SkipWithError("no temporary folder");
            return nullptr;
        }
    }
    Dataset d;
    d.items = items;
    d.folder = r.dir->path();
    d.title = QStringLiteral("Items%1").arg(items);
    d.path = d.folder + QLatin1Char('/') + d.title + QStringLiteral(".ada");
    const auto t0 = SteadyClock::now();
    if (!writeDataset(d)) {
        state.SkipWithError("cannot write the test database");
        return nullptr;
    }
    d.generateSeconds = secondsSince(t0);
    const std::string problem = verify(d);
    if (!problem.empty()) {
        r.failure = "dataset " + std::to_string(items) + ": " + problem;
        state.SkipWithError(r.failure.c_str());
        return nullptr;
    }
    std::fprintf(stderr, "generated %d items: %.1f MB in %.2f s\n", items, double(d.bytes) / 1e6,
                 d.generateSeconds);
    return &r.sets.emplace(items, std::move(d)).first->second;
}

void removeCopy(const Dataset& d, const QString& title) {
    const QString target = d.folder + QLatin1Char('/') + title + QStringLiteral(".ada");
    QFile::remove(target);
    QFile::remove(target + QStringLiteral(".bak"));
}

// A copy of the dataset under another title, for the benchmarks that write.
bool copyDataset(const Dataset& d, const QString& title) {
    removeCopy(d, title);
    return QFile::copy(d.path, d.folder + QLatin1Char('/') + title + QStringLiteral(".ada"));
}

// Seconds to read the file's bytes into the size's kept buffer; below 0 when that failed.
double readFileSeconds(const Dataset& d) {
    QByteArray& buffer = run().readBuffers[d.items];
    if (buffer.size() != d.bytes) buffer = QByteArray(d.bytes, '\0'); // touched before any timing
    const auto t0 = SteadyClock::now();
    QFile f(d.path);
    const bool ok = f.open(QIODevice::ReadOnly) && f.read(buffer.data(), d.bytes) == d.bytes;
    const double s = secondsSince(t0);
    return ok ? s : -1;
}

// Seconds to read the file's bytes: the raw-read benchmark's figure when it ran, else the
// median of a few reads.
double rawReadSeconds(const Dataset& d) {
    auto& fig = run().figures[d.items];
    auto it = fig.find("raw");
    if (it != fig.end()) return it->second;
    std::vector<double> t;
    for (int i = 0; i < 5; ++i) t.push_back(readFileSeconds(d));
    std::sort(t.begin(), t.end());
    fig["raw"] = t[2];
    return t[2];
}

void record(benchmark::State& state, const Dataset& d, const char* what, double totalSeconds) {
    const double per = totalSeconds / static_cast<double>(state.iterations());
    run().figures[d.items][what] = per;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * d.bytes);
    state.counters["MB"] = double(d.bytes) / 1e6;
    state.counters["ns/item"] = per * 1e9 / d.items;
    const std::string w = what;
    if (w == "raw" || w == "readall") return;
    state.counters["x_raw"] = per / rawReadSeconds(d);
    const auto& fig = run().figures[d.items];
    if (fig.count("readall")) state.counters["x_readall"] = per / fig.at("readall");
}

// Runs the timed passes: each pass returns its seconds, or a negative value when it failed.
// The total of all passes, or a negative value once a failure has been reported.
template <class Pass> double timePasses(benchmark::State& state, const char* failure, Pass pass) {
    double total = 0;
    for (auto _ : state) {
        const double s = pass();
        if (s < 0) {
            state.SkipWithError(failure);
            return -1;
        }
        state.SetIterationTime(s);
        total += s;
    }
    return total;
}

// ---------------------------------------------------------------------------------------------
// Benchmarks on a file

// read() into one buffer kept across iterations: the copy from the page cache alone.
void BM_RawRead(benchmark::State& state, int32_t items) {
    const Dataset* d = dataset(state, items);
    if (!d) return;
    const double total = timePasses(state, "raw read failed", [&] { return readFileSeconds(*d); });
    if (total >= 0) record(state, *d, "raw", total);
}

// QFile::readAll into a new buffer each time.
void BM_RawReadAll(benchmark::State& state, int32_t items) {
    const Dataset* d = dataset(state, items);
    if (!d) return;
    const double total = timePasses(state, "raw read failed", [&] {
        const auto t0 = SteadyClock::now();
        QFile f(d->path);
        if (!f.open(QIODevice::ReadOnly)) return -1.0;
        const QByteArray bytes = f.readAll();
        const double s = secondsSince(t0);
        return bytes.size() == d->bytes ? s : -1.0;
    });
    if (total >= 0) record(state, *d, "readall", total);
}

// Writes the file's bytes to a new file and syncs it: the floor under any save.
void BM_RawWrite(benchmark::State& state, int32_t items) {
    const Dataset* d = dataset(state, items);
    if (!d) return;
    QFile in(d->path);
    if (!in.open(QIODevice::ReadOnly)) {
        state.SkipWithError("read failed");
        return;
    }
    const QByteArray bytes = in.readAll();
    const QString target = d->folder + QStringLiteral("/RawWrite.tmp");
    const double total = timePasses(state, "raw write failed", [&] {
        const auto t0 = SteadyClock::now();
        QFile f(target);
        bool ok = f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() &&
                  f.flush() && ::fsync(f.handle()) == 0;
        f.close();
        const double s = secondsSince(t0);
        return ok ? s : -1.0;
    });
    QFile::remove(target);
    if (total >= 0) record(state, *d, "rawwrite", total);
}

void BM_OpenAndIndex(benchmark::State& state, int32_t items) {
    const Dataset* d = dataset(state, items);
    if (!d) return;
    TMiniDB db;
    const double total = timePasses(state, "open failed", [&] {
        (void)db.closeDB();
        const auto t0 = SteadyClock::now();
        const bool ok = db.openDB(d->folder, d->title, "Clavora");
        const double s = secondsSince(t0);
        return ok && db.lastID() == d->items ? s : -1.0;
    });
    (void)db.closeDB();
    if (total >= 0) record(state, *d, "open", total);
}

void BM_Save(benchmark::State& state, int32_t items) {
    const Dataset* d = dataset(state, items);
    if (!d) return;
    const QString title = QStringLiteral("Save%1").arg(items);
    TMiniDB db;
    if (!copyDataset(*d, title) || !db.openDB(d->folder, title, "Clavora")) {
        state.SkipWithError("cannot open the copy");
        return;
    }
    const double total = timePasses(state, "save failed", [&] {
        db.setModified();
        const auto t0 = SteadyClock::now();
        const TStandardResult saved = db.saveDB();
        const double s = secondsSince(t0);
        return saved != rOk || db.isModified() ? -1.0 : s;
    });
    if (total < 0) return;
    (void)db.closeDB();
    const qint64 written = QFile(d->folder + QLatin1Char('/') + title + QStringLiteral(".ada")).size();
    removeCopy(*d, title);
    resetGlobalStatusList();
    if (written != d->bytes) {
        state.SkipWithError("the saved file differs in size from the one loaded");
        return;
    }
    record(state, *d, "save", total);
}

// getItemField(id, "n") for every item: select (parse the line) and decode.
void BM_ReadFieldPerItem(benchmark::State& state, int32_t items) {
    const Dataset* d = dataset(state, items);
    if (!d) return;
    TMiniDB db;
    if (!db.openDB(d->folder, d->title, "Clavora")) {
        state.SkipWithError("open failed");
        return;
    }
    const int32_t last = db.lastID();
    const double total = timePasses(state, "nothing read", [&] {
        qsizetype sum = 0;
        const auto t0 = SteadyClock::now();
        for (int32_t id = 1; id <= last; ++id) sum += db.getItemField(id, "n").size();
        const double s = secondsSince(t0);
        benchmark::DoNotOptimize(sum);
        return sum == 0 ? -1.0 : s;
    });
    if (total >= 0) record(state, *d, "read", total);
}

// setItemField(id, "pr", text with umlaut) for every item under the access lock and inside an
// update bracket (the way tools that change many items work), the last write-back included;
// the bracket's save at the end is not timed. Every pass writes a new text, so every item
// changes.
void BM_WriteFieldPerItem(benchmark::State& state, int32_t items) {
    const Dataset* d = dataset(state, items);
    if (!d) return;
    const QString title = QStringLiteral("Write%1").arg(items);
    TMiniDB db;
    if (!copyDataset(*d, title) || !db.openDB(d->folder, title, "Clavora")) {
        state.SkipWithError("cannot open the copy");
        return;
    }
    const int32_t last = db.lastID();
    std::optional<TAccessTicket> access(db.lockAccess());
    if (!access->granted()) {
        state.SkipWithError("no access lock");
        return;
    }
    db.beginUpdate();
    int pass = 0;
    double readTotal = 0;
    const double total = timePasses(state, "write failed", [&] {
        const QByteArray value = QByteArray("Geprüft am 0") + QByteArray::number(++pass) + ".03.2025";
        // A read pass over the same items right before, untimed for the write: the ratio of
        // write to read then meets one load of the machine.
        qsizetype sum = 0;
        const auto r0 = SteadyClock::now();
        for (int32_t id = 1; id <= last; ++id) sum += db.getItemField(id, "n").size();
        readTotal += secondsSince(r0);
        benchmark::DoNotOptimize(sum);
        const auto t0 = SteadyClock::now();
        for (int32_t id = 1; id <= last; ++id) db.setItemField(id, "pr", value);
        const bool ok = db.flushCache();
        const double s = secondsSince(t0);
        // The engine logs every write-back into the run's status list; keep memory flat.
        resetGlobalStatusList();
        return ok && db.getItemField(last, "pr") == value && db.getItemField(1, "pr") == value ? s : -1.0;
    });
    if (total < 0) return;
    db.endUpdate();
    access.reset();
    const bool saved = !db.isModified();
    (void)db.closeDB();
    removeCopy(*d, title);
    resetGlobalStatusList();
    if (!saved) {
        state.SkipWithError("the bracket's save failed");
        return;
    }
    record(state, *d, "write", total);
    if (readTotal > 0) {
        state.counters["x_read"] = total / readTotal;
        run().figures[d->items]["writeread"] = total / readTotal;
    }
}

// ---------------------------------------------------------------------------------------------
// Reload of an unchanged file beside stat()

void BM_Stat(benchmark::State& state, int32_t items) {
    const Dataset* d = dataset(state, items);
    if (!d) return;
    const QByteArray path = QFile::encodeName(d->path);
    struct stat st {};
    const auto t0 = SteadyClock::now();
    for (auto _ : state) {
        if (::stat(path.constData(), &st) != 0) {
            state.SkipWithError("stat failed");
            return;
        }
        benchmark::DoNotOptimize(st.st_mtim);
    }
    run().figures[items]["stat"] = secondsSince(t0) / static_cast<double>(state.iterations());
}

void BM_ReloadUnchanged(benchmark::State& state, int32_t items) {
    const Dataset* d = dataset(state, items);
    if (!d) return;
    TMiniDB db;
    if (!db.openDB(d->folder, d->title, "Clavora")) {
        state.SkipWithError("open failed");
        return;
    }
    const int before = db.reloadCounter();
    const auto t0 = SteadyClock::now();
    for (auto _ : state) {
        if (db.reloadDB() != rlUnchanged) {
            state.SkipWithError("reload did load");
            return;
        }
    }
    const double per = secondsSince(t0) / static_cast<double>(state.iterations());
    if (db.reloadCounter() != before) state.SkipWithError("reload counter moved");
    auto& fig = run().figures[items];
    fig["reload"] = per;
    if (fig.count("stat")) state.counters["x_stat"] = per / fig["stat"];
}

// ---------------------------------------------------------------------------------------------
// Closing table

void printSummary() {
    const auto& figs = run().figures;
    if (figs.empty()) return;
    struct Column {
        const char* title;
        int width;
    };
    const Column cols[] = {{"items", 8},       {"MB", 6},        {"readAll", 8},  {"read()", 8},
                           {"open", 8},        {"open MB/s", 9}, {"x read()", 8}, {"x readAll", 9},
                           {"open/item", 9},   {"save", 8},      {"wr+fsync", 8}, {"read/item", 9},
                           {"write/item", 10}, {"w/r", 5},       {"reload", 7},   {"stat", 7},
                           {"x stat", 6}};
    std::printf("\nTMiniDB beside raw file access (ms per operation; per item and reload/stat in ns)\n");
    for (const Column& c : cols) std::printf("%*s ", c.width, c.title);
    std::printf("\n");
    for (const auto& [items, f] : figs) {
        auto get = [&f](const char* k) {
            auto it = f.find(k);
            return it == f.end() ? -1.0 : it->second;
        };
        const auto ds = run().sets.find(items);
        const double mb = ds == run().sets.end() ? 0 : double(ds->second.bytes) / 1e6;
        const double raw = get("readall"), reused = get("raw"), open = get("open"), save = get("save"),
                     rw = get("rawwrite"), rd = get("read"), wr = get("write"), rl = get("reload"),
                     st = get("stat"), wr2 = get("writeread");
        auto fmt = [](bool ok, const char* format, double v) {
            char b[32];
            if (!ok) return std::string("-");
            std::snprintf(b, sizeof b, format, v);
            return std::string(b);
        };
        const std::string cells[] = {std::to_string(items),
                                     fmt(true, "%.1f", mb),
                                     fmt(raw > 0, "%.2f", raw * 1e3),
                                     fmt(reused > 0, "%.2f", reused * 1e3),
                                     fmt(open > 0, "%.2f", open * 1e3),
                                     fmt(open > 0, "%.0f", mb / open),
                                     fmt(open > 0 && reused > 0, "%.1f", open / reused),
                                     fmt(open > 0 && raw > 0, "%.1f", open / raw),
                                     fmt(open > 0, "%.0f", open * 1e9 / items),
                                     fmt(save > 0, "%.1f", save * 1e3),
                                     fmt(rw > 0, "%.1f", rw * 1e3),
                                     fmt(rd > 0, "%.0f", rd * 1e9 / items),
                                     fmt(wr > 0, "%.0f", wr * 1e9 / items),
                                     fmt(wr2 > 0, "%.1f", wr2),
                                     fmt(rl > 0, "%.0f", rl * 1e9),
                                     fmt(st > 0, "%.0f", st * 1e9),
                                     fmt(rl > 0 && st > 0, "%.2f", rl / st)};
        for (size_t i = 0; i < std::size(cols); ++i) std::printf("%*s ", cols[i].width, cells[i].c_str());
        std::printf("\n");
    }
    std::printf("open: x read() (raw read rate into a kept buffer / open rate) should stay <= 10 and "
                "open/item flat across "
                "sizes; reload of an unchanged file: x stat ~ 1\n");
    for (const QString& m : run().presenter.shown) std::printf("message shown: %s\n", qPrintable(m));
    if (!run().failure.empty()) std::printf("FAILED: %s\n", run().failure.c_str());
}

void registerAll() {
    const int32_t sizes[] = {10000, 100000, 1000000};
    for (const int32_t n : sizes) {
        const bool big = n >= 1000000;
        const std::string s = "/" + std::to_string(n);
        auto file = [&](const char* name, void (*fn)(benchmark::State&, int32_t), int bigIterations) {
            auto* b = benchmark::RegisterBenchmark((name + s).c_str(), fn, n);
            b->UseManualTime()->Unit(benchmark::kMillisecond);
            if (big)
                b->Iterations(bigIterations);
            else
                b->MinTime(0.4);
        };
        file("BM_RawRead", BM_RawRead, 10);
        file("BM_RawReadAll", BM_RawReadAll, 10);
        file("BM_OpenAndIndex", BM_OpenAndIndex, 5);
        file("BM_RawWriteSync", BM_RawWrite, 3);
        file("BM_Save", BM_Save, 3);
        file("BM_ReadFieldPerItem", BM_ReadFieldPerItem, 2);
        file("BM_WriteFieldPerItem", BM_WriteFieldPerItem, 2);
        benchmark::RegisterBenchmark(("BM_Stat" + s).c_str(), BM_Stat, n)->UseRealTime()->MinTime(0.2);
        benchmark::RegisterBenchmark(("BM_ReloadUnchanged" + s).c_str(), BM_ReloadUnchanged, n)
            ->UseRealTime()
            ->MinTime(0.2);
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    platform::ScopedPresenter scoped(run().presenter);
    resetGlobalStatusList();
    registerAll();
    const int benchFailures = bench::runBenchmarks();
    benchmark::Shutdown();
    printSummary();
    const bool failed = benchFailures > 0 || !run().failure.empty() || !run().presenter.shown.isEmpty();
    run().sets.clear();
    run().dir.reset();
    return failed ? 1 : 0;
}
