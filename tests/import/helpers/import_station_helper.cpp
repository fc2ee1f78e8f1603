// Another workstation on the client database "Data" of the import tests.
//   import_station_helper <folder> hold <id>
//     reserves the record for editing, prints "held" (or "failed") and keeps it until its input
//     ends.
//   import_station_helper <folder> add <name>
//     adds a person of that name under the access lock and saves; prints "saved <id>" or
//     "failed".
//   import_station_helper <folder> systems
//     prints "systems <number of key-system records> <the numbered key-system names, '|'
//     between>" as the file holds them.
#include "database/ItemLockUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100KeySystems.h"
#include "platform/Presenter.h"
#include "support/HelperDatabase.h"
#include "support/HelperLine.h"
#include "support/doubles/RecordingPresenter.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <string>

using namespace clavora;
using test::say;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3) return 2;
    platform::RecordingPresenter quiet;
    platform::ScopedPresenter sp(quiet);
    setStationName("SECOND@HOST");
    TShellGlobals globals;
    const TUseShellGlobals use(globals);
    TMiniDB& db = mainDB();
    if (!test::openHelperDatabase(db, QString::fromLocal8Bit(argv[1]), QStringLiteral("Data"))) {
        say("failed open");
        return 1;
    }
    const std::string mode = argv[2];
    if (mode != "systems" && argc < 4) return 2;
    if (mode == "hold") {
        TItemEditReservation held = db.reserveForEdit(std::atoll(argv[3]), false);
        say(held ? "held" : "failed");
        test::waitForEndOfInput();
        return 0;
    }
    if (mode == "systems") {
        loadKeySystemNames();
        QStringList names;
        for (int slot = 1; slot <= kMaxKeySystemSlot; ++slot)
            if (!globals.keySystemNames[static_cast<size_t>(slot)].isEmpty())
                names << QString::number(slot) + u'=' + globals.keySystemNames[static_cast<size_t>(slot)];
        say("systems " + QByteArray::number(db.countActiveItemsOfClass(rcKeySystem)) + ' ' +
            names.join(u'|').toUtf8());
        return 0;
    }
    if (mode != "add") return 2;
    int64_t id = 0;
    {
        TAccessTicket access = db.lockAccess();
        if (!access) {
            say("failed");
            return 1;
        }
        db.reloadDB();
        TUpdateBracket bracket(db);
        id = db.newNamedItem(rcPerson, QByteArray(argv[3]), QByteArray());
        db.releaseCurrentItem();
        if (id == 0 || !bracket.commit()) {
            say("failed");
            return 1;
        }
    }
    say("saved " + QByteArray::number(static_cast<qlonglong>(id)));
    return db.closeDB() == rOk ? 0 : 1;
}
