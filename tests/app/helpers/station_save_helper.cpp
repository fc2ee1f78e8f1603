// Another workstation that saves one field of one record the way every write of the program
// does (access lock, reload, reservation, bracket, save), then ends.
//   station_save_helper <folder> <title> <station> <id> <key> <value>
//     prints "saved", or "refused" when the lock, the reservation or the save was refused.
#include "cards/CardWriteUnit.h"
#include "database/ItemLockUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "platform/Presenter.h"
#include "support/HelperDatabase.h"
#include "support/HelperLine.h"
#include "support/doubles/RecordingPresenter.h"

#include <QCoreApplication>
#include <QString>

#include <cstdlib>

using namespace clavora;
using test::say;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 7) return 2;
    platform::RecordingPresenter quiet;
    platform::ScopedPresenter sp(quiet);
    setStationName(QByteArray(argv[3]));
    TShellGlobals globals;
    const TUseShellGlobals use(globals);
    TMiniDB& db = mainDB();
    if (!test::openHelperDatabase(db, QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]))) {
        say("failed open");
        return 1;
    }
    const int64_t id = std::atoll(argv[4]);
    bool saved = false;
    {
        TCardWrite write(db, false);
        if (write && write.reserve({id})) {
            (void)db.setItemFieldW(id, QByteArray(argv[5]), QString::fromUtf8(argv[6]));
            saved = write.commit();
        }
    }
    say(saved ? "saved" : "refused");
    (void)db.closeDB();
    return 0;
}
