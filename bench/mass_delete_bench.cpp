// Speed of the mass deletion of the special functions: 50,000 of 100,000 records (persons of one
// department, half of them holding a key, so that their links go both ways) deleted in one run
// of the tool frame (lock, whole-database reservation, reload, a journal line per record, one
// save), beside a plain write of the bytes of the resulting file.
//
// Counters:
//   x_write  time of the deletion run / time of the plain write of the same bytes
//   us/rec   time per deleted record
#include "database/HistoryUnit.h"
#include "database/ItemLockUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/MassDeleteUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "foundation/BasicsUnit.h"
#include "foundation/LogFilesUnit.h"
#include "ToolBenchSupport.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <unistd.h>

using namespace clavora;

namespace {

using bench::secondsSince;
using bench::SteadyClock;

class NoReturns final : public TKeyReturnService {
public:
    bool returnKeyCopies(int64_t, const QString&) override { return true; }
    bool returnAllKeysOfPerson(int64_t, const QString&) override { return true; }
    int32_t returnHolderEntriesOfKey(int64_t, const QString&) override { return 0; }
};

constexpr int kDeleted = 50000;   // persons of the department "Abbau"; every second one holds a key
constexpr int kKeys = kDeleted / 2;
constexpr int kKept = 100000 - kDeleted - kKeys; // persons of other departments

bench::ToolRun& run() {
    static bench::ToolRun r;
    return r;
}

bool generate() {
    TMiniDB& db = mainDB();
    if (!db.openDB(run().source->path(), QStringLiteral("Data"), "Clavora")) return false;
    db.reserveCapacity(kDeleted + kKeys + kKept);
    db.setSaveAfterWriteBack(false);
    {
        TUpdateBracket bracket(db);
        const int64_t firstKey = db.lastID() + 1;
        for (int i = 0; i < kKeys; ++i) {
            const int64_t key = db.newItem(rcKey);
            db.setItemField(key, "n", "Key " + QByteArray::number(i));
            db.setItemField(key, "l5", QByteArray::number(firstKey + kKeys + 2 * i));
        }
        for (int i = 0; i < kDeleted; ++i) {
            const int64_t person = db.newItem(rcPerson);
            db.setItemField(person, "n", "Person " + QByteArray::number(i));
            db.setItemField(person, "Abt", "Abbau " + QByteArray::number(i % 10));
            if (i % 2 == 0) db.setItemField(person, "l4", QByteArray::number(firstKey + i / 2));
        }
        for (int i = 0; i < kKept; ++i) {
            const int64_t person = db.newItem(rcPerson);
            db.setItemField(person, "n", "Bleibt " + QByteArray::number(i));
            db.setItemField(person, "Abt", "Bestand");
        }
        db.releaseCurrentItem();    if (!bracket.commit()) return false;
    }
    db.setSaveAfterWriteBack(true);
    if (db.isModified() || db.closeDB() != rOk) return false;
    return bench::keepSource(run());
}

void BM_MassDelete(benchmark::State& state) {
    NoReturns returns;
    TToolHooks hooks;
    TMassDeleteRequest request{QStringLiteral("Personen"), rcPerson, sdpPersons, 0, {}, QStringLiteral("abbau"), 0};
    bench::timeToolRuns(state, run(), kDeleted, [&]() -> std::string {
        const TToolResult r = massDelete(request, returns, hooks);
        return bench::checkToolRun(r,
                                   r.status == TToolStatus::Done && r.count == kDeleted &&
                                       mainDB().countActiveItemsOfClass(rcPerson) == kKept,
                                   "the deletion did not delete exactly the department");
    });
}

} // namespace

int main(int argc, char** argv) {
    return bench::runToolBenchmark(argc, argv, run(), generate, "MassDelete/50000of100000", BM_MassDelete);
}
