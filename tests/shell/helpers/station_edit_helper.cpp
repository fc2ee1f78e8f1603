// Another running program on the same data folder that holds one record in edit, named as the
// program names every running instance (the shell's identity rule, not a name of the test's).
//   station_edit_helper <folder> <title> <id>
//     opens the database, reserves the record for editing and prints "held <station>" or
//     "refused"; then reads commands, one a line:
//       "save <key> <value>"  writes the field, saves and frees the record: "saved" or "failed"
//       "wpi"                 prints this program's own entry as its lock list keeps it
//     The end of the input frees what is still held and ends the program.
#include "database/ItemLockUnit.h"
#include "database/MiniDBUnit.h"
#include "platform/Presenter.h"
#include "shell/LoginSessionUnit.h"
#include "support/HelperLine.h"
#include "support/doubles/RecordingPresenter.h"

#include <QCoreApplication>
#include <QString>

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

using namespace clavora;
using test::say;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 4) return 2;
    platform::RecordingPresenter quiet;
    platform::ScopedPresenter sp(quiet);
    // The name a program without instance tag had (user at computer), then the program's rule.
    setStationIdentity(false);
    applyStationIdentity();
    TMiniDB db;
    if (!db.openDB(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), "Clavora")) {
        say("failed open");
        return 1;
    }
    const int64_t id = std::atoll(argv[3]);
    {
        TItemEditReservation held = db.reserveForEdit(id, false);
        say(held ? "held " + stationName() : QByteArray("refused"));
        std::string line;
        while (std::getline(std::cin, line)) {
            std::istringstream in(line);
            std::string cmd, key, value;
            in >> cmd >> key >> value;
            if (cmd == "save") {
                (void)db.setItemField(id, QByteArray::fromStdString(key), QByteArray::fromStdString(value));
                const bool wasHeld = held.granted();
                held.saveAndRelease();
                say(wasHeld && !db.isModified() ? "saved" : "failed");
            } else if (cmd == "wpi") {
                say("own " + (db.itemsLock() ? db.itemsLock()->ownEntry() : QByteArray()));
            }
        }
    }
    (void)db.closeDB();
    return 0;
}
