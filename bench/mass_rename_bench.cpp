// Speed of mass renaming: 50,000 persons "first last" turned into "last, first" in one run of
// the tool frame (lock, whole-database reservation, reload, a journal line per record, one save),
// beside a plain write of the bytes of the resulting file.
//
// Counters:
//   x_write  time of the renaming run / time of the plain write of the same bytes
//   us/rec   time per renamed record
#include "admin/MassRenameUnit.h"
#include "database/HistoryUnit.h"
#include "database/ItemLockUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "foundation/BasicsUnit.h"
#include "foundation/LogFilesUnit.h"
#include "ToolBenchSupport.h"

#include <QByteArray>
#include <QFile>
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

constexpr int kPersons = 50000;

bench::ToolRun& run() {
    static bench::ToolRun r;
    return r;
}

bool generate() {
    TMiniDB& db = mainDB();
    if (!db.openDB(run().source->path(), QStringLiteral("Data"), "Clavora")) return false;
    db.reserveCapacity(kPersons);
    db.setSaveAfterWriteBack(false);
    {
        TUpdateBracket bracket(db);
        for (int i = 0; i < kPersons; ++i) {
            const int64_t person = db.newItem(rcPerson);
            db.setItemField(person, "n", "Vorname" + QByteArray::number(i) + " Nachname " + QByteArray::number(i % 97));
            db.setItemField(person, "Abt", "Abteilung " + QByteArray::number(i % 10));
        }
        db.releaseCurrentItem();
        if (!bracket.commit()) return false;
    }
    db.setSaveAfterWriteBack(true);
    if (db.isModified() || db.closeDB() != rOk) return false;
    return bench::keepSource(run());
}

void BM_MassRename(benchmark::State& state) {
    TToolHooks hooks;
    bench::timeToolRuns(state, run(), kPersons, [&]() -> std::string {
        const TToolResult r = renamePersonsLastFirst(hooks);
        return bench::checkToolRun(r, r.status == TToolStatus::Done && r.count == kPersons,
                                   "the run did not rename every person");
    });
}

} // namespace

int main(int argc, char** argv) {
    return bench::runToolBenchmark(argc, argv, run(), generate, "MassRename/50000Persons", BM_MassRename);
}
