// One instance of the program as a workstation: it keeps the station name the program gives
// every instance (user, computer and its own instance tag) and never sets one.
//   instance_helper <folder> <title> edit <id>
//     opens the database, reserves the record for editing and prints "held <station>" or
//     "refused <message shown, CR as '|'>"; a held record stays reserved until the input ends.
#include "database/ItemLockUnit.h"
#include "database/MiniDBUnit.h"
#include "platform/Presenter.h"
#include "support/HelperLine.h"
#include "support/doubles/RecordingPresenter.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace clavora;
using test::say;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 5 || std::string(argv[3]) != "edit") return 2;
    platform::RecordingPresenter shown;
    platform::ScopedPresenter sp(shown);
    TMiniDB db;
    if (!db.openDB(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), "Clavora")) {
        say("failed open");
        return 1;
    }
    {
        TItemEditReservation held = db.reserveForEdit(std::atoll(argv[4]), true);
        if (held) {
            say("held " + stationName());
        } else {
            QString message = shown.requests.empty() ? QString() : shown.requests.back().message;
            message.replace(QLatin1Char('\r'), QLatin1Char('|'));
            say("refused " + message.toUtf8());
        }
        char buffer[64];
        while (std::fgets(buffer, sizeof buffer, stdin)) {
        }
    }
    (void)db.closeDB();
    return 0;
}
