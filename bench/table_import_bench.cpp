// Speed of the table import: 20,000 persons, then 20,000 keys, then 20,000 key handovers
// imported into a database of 100,000 records (half of the persons and keys found, half made;
// every handover booked as the transfer page books it, with its journal line), beside a plain
// write of the bytes of the resulting file. Then tables that change the records they find (a
// renaming table, an update by record ID that writes new names) of 5,000, 10,000 and 20,000
// rows into the same 100,000 records, beside tables of as many new persons: the time per row
// stays flat when every write keeps the matcher's indexes current. Last, an XML plan of 5,000
// cylinders (each with its door and key) and 5,000 keys, checked and imported. And a users
// table of 300 users with passwords, whose end tells which of them have none. And 5,000 handover
// rows checked, then imported, while another desk keeps trying the access lock: how long it found
// the lock taken at a stretch.
//
// Counters:
//   s        seconds of the run
//   x_write  seconds of the run / seconds of the plain write of the resulting file
//   us/row   time per imported row
//   x_new    time per row / time per row of as many new persons
//   x_seq    seconds of the users table / seconds of its password hashes one after the other
//   ms/row_check, ms/row_run   time per handover row of the check and of the import
//   lock_s_check, lock_s_run   the longest stretch another desk found the access lock taken
#include "database/AccessProtectUnit.h"
#include "database/HistoryUnit.h"
#include "database/ItemLockUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/ListFieldsUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100KeySystems.h"
#include "domain/UnitCV100Passwords.h"
#include "domain/UserAuthUnit.h"
#include "foundation/BasicsUnit.h"
#include "foundation/LogFilesUnit.h"
#include "foundation/ParamsUnit.h"
#include "import/ImportRunUnit.h"
#include "import/ImportXmlUnit.h"
#include "import/XmlUnit.h"
#include "BenchSupport.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <unistd.h>

using namespace clavora;

namespace {

using bench::QuietPresenter;
using bench::secondsSince;
using bench::SteadyClock;

constexpr int kRows = 20000;
int64_t g_firstPerson = 0;                                     // persons have consecutive IDs from here
constexpr int kPersons = 30000, kKeys = 30000, kDoors = 40000; // 100,000 records

struct Run {
    std::unique_ptr<QTemporaryDir> source;
    std::unique_ptr<QTemporaryDir> work;
    QuietPresenter presenter;
    QByteArray sourceBytes;
    QByteArray resultBytes;
    double seconds[3] = {};
    double writeSeconds = 0;
};

Run& run() {
    static Run r;
    return r;
}

bool generate() {
    TMiniDB& db = mainDB();
    if (!db.openDB(run().source->path(), QStringLiteral("Data"), "Clavora")) return false;
    db.reserveCapacity(kPersons + kKeys + kDoors + 8);
    db.setSaveAfterWriteBack(false);
    {
        TUpdateBracket bracket(db);
        for (int i = 0; i < kPersons; ++i) {
            const int64_t p = db.newNamedItem(rcPerson, "Person " + QByteArray::number(i), {});
            if (i == 0) g_firstPerson = p;
            db.setItemField(p, "Abt", "Alt");
        }
        for (int i = 0; i < kKeys; ++i) {
            const int64_t k = db.newNamedItem(rcKey, "Key " + QByteArray::number(i), {});
            db.setItemField(k, "ks", "1");
            db.setItemField(k, "cnt", "5");
            db.setItemField(k, "total", "5");
        }
        for (int i = 0; i < kDoors; ++i) db.newNamedItem(rcDoor, "Door " + QByteArray::number(i), {});
        db.releaseCurrentItem();
        if (!bracket.commit()) return false;
    }
    db.setSaveAfterWriteBack(true);
    if (db.isModified() || db.closeDB() != rOk) return false;
    QFile f(run().source->filePath(QStringLiteral("Data.ada")));
    if (!f.open(QIODevice::ReadOnly)) return false;
    run().sourceBytes = f.readAll();
    return true;
}

bool prepare() {
    (void)mainDB().closeDB();
    resetHistoryUnit();
    run().work = std::make_unique<QTemporaryDir>();
    if (!run().work->isValid()) return false;
    if (!bench::writeSyncedFile(run().work->filePath(QStringLiteral("Data.ada")), run().sourceBytes))
        return false;
    setHistoryDataFolder(run().work->path());
    setHistoryLogSubfolder(QStringLiteral("Log"));
    setHistoryDatabase(&mainDB());
    if (!mainDB().openDB(run().work->path(), QStringLiteral("Data"), "Clavora")) return false;
    loadKeySystemNames();
    return true;
}

TImportSetup table(int content, const char* ids, const std::function<QStringList(int)>& row,
                   int rows = kRows) {
    TImportSetup s;
    s.contentClass = content;
    s.columns = columnsFromIds(QString::fromLatin1(ids));
    s.headlines = true;
    s.lines.append(QStringList{QStringLiteral("heading")});
    for (int i = 0; i < rows; ++i) s.lines.append(row(i));
    return s;
}

// Half of the rows name records the database has, half new ones.
QString half(const char* known, const char* fresh, int i) {
    return i % 2 == 0 ? QStringLiteral("%1 %2").arg(QString::fromLatin1(known)).arg(i)
                      : QStringLiteral("%1 %2").arg(QString::fromLatin1(fresh)).arg(i);
}

void BM_TableImport(benchmark::State& state) {
    const TImportSetup persons = table(rcPerson, "166;169;170", [](int i) {
        return QStringList{half("Person", "Neu", i), QStringLiteral("Technik"), QString::number(i)};
    });
    const TImportSetup keys = table(rcKey, "147;152;155", [](int i) {
        return QStringList{half("Key", "NKey", i), QStringLiteral("1"), QStringLiteral("5")};
    });
    const TImportSetup handovers = table(rcHandover, "191;1502;195;188", [](int i) {
        return QStringList{QStringLiteral("Key %1").arg(i), QStringLiteral("1"),
                           QStringLiteral("Person %1").arg(i), QStringLiteral("12.03.2024")};
    });
    ScopedDateFormat dates(QStringLiteral("dd.MM.yyyy"));
    shellGlobals().keySystemNames[1] = QStringLiteral("1");
    for (auto _ : state) {
        state.PauseTiming();
        if (!prepare()) {
            state.SkipWithError("cannot prepare the database");
            return;
        }
        shellGlobals().keySystemNames[1] = QStringLiteral("1");
        state.ResumeTiming();
        const TImportSetup* setups[] = {&persons, &keys, &handovers};
        for (int i = 0; i < 3; ++i) {
            const auto t0 = SteadyClock::now();
            const TImportRunResult r = runImport(*setups[i], false, true);
            run().seconds[i] = secondsSince(t0);
            if (!r.ok() || r.rowsWritten != kRows) {
                std::fprintf(stderr, "run %d: status %d rows %d\n", i, int(r.status), r.rowsWritten);
                state.SkipWithError("the import did not write every row");
                return;
            }
        }
        state.PauseTiming();
        if (mainDB().countActiveItemsOfClass(rcPerson) != kPersons + kRows / 2 ||
            mainDB().countActiveItemsOfClass(rcKey) != kKeys + kRows / 2 ||
            mainDB().getItemField(mainDB().findItemByName(QStringLiteral("Key 7"), rcKey, 0), "cnt") != "4") {
            state.SkipWithError("the records are not as imported");
            return;
        }
        QFile f(run().work->filePath(QStringLiteral("Data.ada")));
        if (f.open(QIODevice::ReadOnly)) run().resultBytes = f.readAll();
        state.ResumeTiming();
    }
    const double total = run().seconds[0] + run().seconds[1] + run().seconds[2];
    state.counters["s_persons"] = run().seconds[0];
    state.counters["s_keys"] = run().seconds[1];
    state.counters["s_handovers"] = run().seconds[2];
    state.counters["us/row"] = total * 1e6 / (3.0 * kRows);
    state.counters["MB"] = double(run().resultBytes.size()) / 1e6;
}

// The users a users table names, made (untimed) before it runs: a users import makes none.
// With codes: each with its own code and a hash that is not the empty password's, so that
// telling whether he logs in without a password takes a hash.
bool makeUsers(const QStringList& names, bool withCodes) {
    TMiniDB& db = mainDB();
    TUpdateBracket bracket(db);
    for (const QString& name : names) {
        const int64_t u = db.newNamedItem(rcUser, name.toUtf8(), {});
        if (u <= 0) return false;
        if (withCodes) {
            db.setItemField(u, "pw", "code" + QByteArray::number(u) + "abcdefghijklmnopqrstu");
            db.setItemField(u, "pw2", QByteArray(80, 'a'));
        }
    }
    db.releaseCurrentItem();
    return bracket.commit();
}

// One table of the kind and size into a fresh copy of the 100,000 records; seconds, or < 0.
double timeOneTable(const TImportSetup& s, int rows, const std::function<bool()>& before = {}) {
    if (!prepare()) return -1;
    if (before && !before()) return -1;
    shellGlobals().keySystemNames[1] = QStringLiteral("1");
    const auto t0 = SteadyClock::now();
    const TImportRunResult r = runImport(s, false, true);
    const double seconds = secondsSince(t0);
    if (!r.ok() || r.rowsWritten != rows) {
        std::fprintf(stderr, "status %d rows %d of %d\n", int(r.status), r.rowsWritten, rows);
        return -1;
    }
    return seconds;
}

// Tables that change what they find: renaming persons (a new name per row) and updating
// persons by record ID (a new name per row), against as many new persons.
void BM_ChangingTables(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    TImportSetup renaming = table(
        kContentRenaming, "6501;6505",
        [](int i) {
            return QStringList{QStringLiteral("Person %1").arg(i * 7 % kPersons),
                               QStringLiteral("Umbenannt %1").arg(i)};
        },
        rows);
    renaming.recordType = rcPerson;
    const TImportSetup byId = table(
        rcPerson, "515;166;169",
        [](int i) {
            return QStringList{QString::number(g_firstPerson + i * 7 % kPersons),
                               QStringLiteral("Neu benannt %1").arg(i), QStringLiteral("Technik")};
        },
        rows);
    const TImportSetup fresh = table(
        rcPerson, "166;169",
        [](int i) {
            return QStringList{QStringLiteral("Ganz neu %1").arg(i), QStringLiteral("Technik")};
        },
        rows);
    ScopedDateFormat dates(QStringLiteral("dd.MM.yyyy"));
    double seconds[3] = {};
    for (auto _ : state) {
        const TImportSetup* setups[] = {&renaming, &byId, &fresh};
        for (int i = 0; i < 3; ++i) {
            seconds[i] = timeOneTable(*setups[i], rows);
            if (seconds[i] < 0) {
                state.SkipWithError("the import did not write every row");
                return;
            }
        }
        if (mainDB().findItemByName(QStringLiteral("Ganz neu 7"), rcPerson, 0) == 0) {
            state.SkipWithError("the records are not as imported");
            return;
        }
    }
    const double perRow = 1e6 / rows;
    state.counters["us/row_rename"] = seconds[0] * perRow;
    state.counters["us/row_by_id"] = seconds[1] * perRow;
    state.counters["us/row_new"] = seconds[2] * perRow;
    if (seconds[2] > 0) {
        state.counters["x_new_rename"] = seconds[0] / seconds[2];
        state.counters["x_new_by_id"] = seconds[1] / seconds[2];
    }
}

// Tables whose every row names a new building (doors) or a template user (users): a row costs
// the same however many rows and buildings came before (compare us/row over the sizes).
void BM_TablesNamingNewRecords(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const TImportSetup doors = table(
        rcDoor, "135;136",
        [](int i) { return QStringList{QStringLiteral("Neue T\u00FCr %1").arg(i), QStringLiteral("Halle %1").arg(i)}; },
        rows);
    const TImportSetup users = table(
        rcUser, "101;105",
        [](int i) {
            return i == 0 ? QStringList{QStringLiteral("Vorlage"), QString()}
                          : QStringList{QStringLiteral("Nutzer %1").arg(i), QStringLiteral("Vorlage")};
        },
        rows);
    QStringList userNames;
    for (int i = 0; i < rows; ++i) userNames << users.lines[i + 1].front();
    double seconds[2] = {};
    for (auto _ : state) {
        const TImportSetup* setups[] = {&doors, &users};
        for (int i = 0; i < 2; ++i) {
            seconds[i] =
                timeOneTable(*setups[i], rows,
                             i == 1 ? std::function<bool()>([&] { return makeUsers(userNames, false); })
                                    : std::function<bool()>());
            if (seconds[i] < 0) {
                state.SkipWithError("the import did not write every row");
                return;
            }
        }
    }
    state.counters["us/row_doors"] = seconds[0] * 1e6 / rows;
    state.counters["us/row_users"] = seconds[1] * 1e6 / rows;
}

// A users table of N users who each have a password of their own: the import tells which of
// them log in without one, a password hash each, beside the same hashes one after the other.
//   s      seconds of the whole import
//   x_seq  seconds of the import / seconds of the hashes one after the other
void BM_UsersWithPasswords(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const TImportSetup users = table(
        rcUser, "101;105",
        [](int i) {
            return i == 0 ? QStringList{QStringLiteral("Vorlage"), QString()}
                          : QStringList{QStringLiteral("Nutzer %1").arg(i), QStringLiteral("Vorlage")};
        },
        rows);
    QStringList userNames;
    for (int i = 0; i < rows; ++i) userNames << users.lines[i + 1].front();
    double seconds = 0, oneByOne = 0;
    for (auto _ : state) {
        seconds = timeOneTable(users, rows, [&] { return makeUsers(userNames, true); });
        if (seconds < 0) {
            state.SkipWithError("the import did not write every row");
            return;
        }
        TItemList all;
        mainDB().fillActiveItemsOfClass(rcUser, all);
        const auto t0 = SteadyClock::now();
        for (const int64_t u : all) benchmark::DoNotOptimize(userHasNoPassword(mainDB(), u));
        oneByOne = secondsSince(t0);
    }
    state.counters["s"] = seconds;
    state.counters["x_seq"] = seconds / oneByOne;
}

// An XML plan of 5,000 cylinders with their doors and keys, 5,000 single keys and one locking
// function per single key, checked and imported into the 100,000 records.
void BM_XmlPlan(benchmark::State& state) {
    constexpr int kCylinders = 5000;
    QString text =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<portier>\n"
                       "<Anlage><Schliessanlage>Plan gross</Schliessanlage></Anlage>\n<Zylinder>\n");
    for (int i = 0; i < kCylinders; ++i)
        text +=
            QStringLiteral("<Schliessung><Sortierung>%1</Sortierung><SchluesselNummer>Z%1</SchluesselNummer>"
                           "<Zylinderanzahl>1</Zylinderanzahl><TuerNr>T%1</TuerNr></Schliessung>\n")
                .arg(i);
    text += QStringLiteral("</Zylinder>\n<Schluessel>\n");
    for (int i = 0; i < kCylinders; ++i)
        text += QStringLiteral("<Einzelschluessel><SchluesselNummer>S%1</SchluesselNummer><Anzahl>2</"
                               "Anzahl></Einzelschluessel>\n")
                    .arg(i);
    text += QStringLiteral("</Schluessel>\n<Funktion>\n");
    for (int i = 0; i < kCylinders; ++i)
        text +=
            QStringLiteral("<Funktion><SchluesselNummer_Aus>S%1</"
                           "SchluesselNummer_Aus><SchluesselNummer_In>Z%1</SchluesselNummer_In></Funktion>\n")
                .arg(i);
    text += QStringLiteral("</Funktion>\n</portier>\n");
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!prepare()) {
            state.SkipWithError("cannot prepare the database");
            return;
        }
        state.ResumeTiming();
        const auto t0 = SteadyClock::now();
        TTarvoXmlFile document;
        if (document.loadFromText(text) != rOk || document.hasError()) {
            state.SkipWithError("the plan does not read");
            return;
        }
        TNodeNamesRec names;
        if (!setNodeNames(names, detectXmlDialect(document.getDocumentElement()))) {
            state.SkipWithError("no dialect");
            return;
        }
        TXmlPlanImport xml(document.getDocumentElement(), names);
        if (!xml.runPass(true, nullptr) || !xml.runPass(false, nullptr)) {
            state.SkipWithError("the plan was not imported");
            return;
        }
        seconds = secondsSince(t0);
        state.PauseTiming();
        if (mainDB().countActiveItemsOfClass(rcCylinder) != kCylinders ||
            mainDB().countActiveItemsOfClass(rcKey) != kKeys + 2 * kCylinders) {
            std::fprintf(stderr, "cylinders %d keys %d\n", mainDB().countActiveItemsOfClass(rcCylinder),
                         mainDB().countActiveItemsOfClass(rcKey));
            state.SkipWithError("the records are not as imported");
            return;
        }
        state.ResumeTiming();
    }
    state.counters["s"] = seconds;
}

// Another desk on the same folder: its own open of the access lock's file (a lock of its own open
// file description, as a second program's is), tried every 5 ms and given back at once. The
// longest stretch it found the lock taken, in seconds.
class LockProbe {
public:
    explicit LockProbe(const QString& lockFile) {
        m_fd = ::open(QFile::encodeName(lockFile).constData(), O_RDWR | O_CLOEXEC);
        if (m_fd >= 0) m_thread = std::thread([this] { probe(); });
    }
    ~LockProbe() { stop(); }
    double stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
        return m_longest;
    }
    bool ok() const { return m_fd >= 0; }

private:
    void probe() {
        std::optional<SteadyClock::time_point> takenSince;
        while (!m_stop) {
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            const bool got = ::fcntl(m_fd, F_OFD_SETLK, &fl) == 0;
            if (got) {
                fl.l_type = F_UNLCK;
                (void)::fcntl(m_fd, F_OFD_SETLK, &fl);
                takenSince.reset();
            } else {
                if (!takenSince) takenSince = SteadyClock::now();
                m_longest = std::max(m_longest, secondsSince(*takenSince));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    double m_longest = 0;
    std::thread m_thread;
};

// 5,000 handover rows (keys and persons the database has) checked, then imported, into the
// 100,000 records, while another desk tries the access lock.
void BM_HandoverCheckAndRun(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const TImportSetup handovers = table(
        rcHandover, "191;1502;195;188",
        [](int i) {
            return QStringList{QStringLiteral("Key %1").arg(i), QStringLiteral("1"),
                               QStringLiteral("Person %1").arg(i), QStringLiteral("12.03.2024")};
        },
        rows);
    ScopedDateFormat dates(QStringLiteral("dd.MM.yyyy"));
    double seconds[2] = {}, locked[2] = {};
    for (auto _ : state) {
        state.PauseTiming();
        if (!prepare()) {
            state.SkipWithError("cannot prepare the database");
            return;
        }
        shellGlobals().keySystemNames[1] = QStringLiteral("1");
        const QString lockFile = mainDB().accessProtection()->fileName();
        {
            // The lock's file is there once the lock was taken once.
            TAccessTicket once = mainDB().lockAccess();
        }
        state.ResumeTiming();
        for (int i = 0; i < 2; ++i) {
            LockProbe other(lockFile);
            if (!other.ok()) {
                state.SkipWithError("cannot open the lock file");
                return;
            }
            const auto t0 = SteadyClock::now();
            const TImportRunResult r = runImport(handovers, i == 0, true);
            seconds[i] = secondsSince(t0);
            locked[i] = other.stop();
            if (!r.ok() || (i == 0 ? !r.failures.empty() : r.rowsWritten != rows)) {
                std::fprintf(stderr, "%s: status %d rows %d failures %d\n", i == 0 ? "check" : "run",
                             int(r.status), r.rowsWritten, int(r.failures.size()));
                state.SkipWithError("the handovers were not all booked");
                return;
            }
        }
    }
    state.counters["ms/row_check"] = seconds[0] * 1e3 / rows;
    state.counters["ms/row_run"] = seconds[1] * 1e3 / rows;
    state.counters["s_check"] = seconds[0];
    state.counters["s_run"] = seconds[1];
    state.counters["lock_s_check"] = locked[0];
    state.counters["lock_s_run"] = locked[1];
}

void BM_PlainWrite(benchmark::State& state) {
    const QString path = run().work->filePath(QStringLiteral("plain.bin"));
    run().writeSeconds = 0;
    for (auto _ : state) {
        const auto t0 = SteadyClock::now();
        if (!bench::writeSyncedFile(path, run().resultBytes)) {
            state.SkipWithError("cannot write");
            return;
        }
        run().writeSeconds += secondsSince(t0);
    }
    const double per = run().writeSeconds / double(state.iterations());
    const double total = run().seconds[0] + run().seconds[1] + run().seconds[2];
    if (per > 0) {
        state.counters["x_write"] = total / per;
        state.counters["x_write_persons"] = run().seconds[0] / per;
        state.counters["x_write_keys"] = run().seconds[1] / per;
        state.counters["x_write_handovers"] = run().seconds[2] / per;
    }
    state.counters["MB"] = double(run().resultBytes.size()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    platform::ScopedPresenter scoped(run().presenter);
    resetGlobalStatusList();
    setStationName("BENCH@HOST");
    userAuth().setAll(UaYesAll);
    QFile fields(QStringLiteral(CLAVORA_SOURCE_DIR "/System/Fields.csv"));
    if (!fields.open(QIODevice::ReadOnly) ||
        fieldDefinitions().parse(fieldsTextToUtf8(fields.readAll())) != TFieldsParse::ok) {
        std::fprintf(stderr, "no field definitions\n");
        return 1;
    }
    run().source = std::make_unique<QTemporaryDir>();
    if (!run().source->isValid() || !generate()) {
        std::fprintf(stderr, "generating the database failed\n");
        return 1;
    }
    benchmark::RegisterBenchmark("TableImport/20000PersonsKeysHandoversInto100000", BM_TableImport)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("TableImport/PlainWriteOfResult", BM_PlainWrite)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);
    benchmark::RegisterBenchmark("TableImport/RenameAndUpdateByIdInto100000", BM_ChangingTables)
        ->Arg(5000)
        ->Arg(10000)
        ->Arg(20000)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("TableImport/RowsNamingNewBuildingsOrTemplates", BM_TablesNamingNewRecords)
        ->Arg(2000)
        ->Arg(8000)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("TableImport/UsersWithPasswords", BM_UsersWithPasswords)
        ->Arg(300)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("TableImport/HandoverCheckAndRun", BM_HandoverCheckAndRun)
        ->Arg(5000)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark("TableImport/XmlPlan5000CylindersAnd5000Keys", BM_XmlPlan)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    const int benchFailures = bench::runBenchmarks();
    (void)mainDB().closeDB();
    (void)historyLog().flushAll(true, true);
    resetHistoryUnit();
    benchmark::Shutdown();
    return benchFailures ? 1 : 0;
}
