// Another workstation for the tests of the holding, barcode and double-lock dialogs.
//   handover_dialogs_helper <folder> <title> <station> barcode <record> <code>
//     opens the database, prints "ready", waits for a line on its input, then writes the code
//     into the record as the barcode dialog does and prints "saved", "taken", "refused" or
//     "failed".
#include "database/ItemLockUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "handover/BarcodeUnit.h"
#include "platform/Presenter.h"
#include "support/HelperDatabase.h"
#include "support/HelperLine.h"
#include "support/doubles/RecordingPresenter.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace clavora;
using test::say;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 7 || std::string(argv[4]) != "barcode") return 2;
    platform::RecordingPresenter quiet;
    platform::ScopedPresenter sp(quiet);
    setStationName(QByteArray(argv[3]));
    TShellGlobals globals;
    const TUseShellGlobals use(globals);
    userAuth().setAll(UaYesAll); // a user who may change every record
    TMiniDB& db = mainDB();
    if (!test::openHelperDatabase(db, QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]))) {
        say("failed open");
        return 1;
    }
    say("ready");
    char buffer[64];
    if (!std::fgets(buffer, sizeof buffer, stdin)) return 3;
    switch (saveBarcode(db, std::atoll(argv[5]), QString::fromLocal8Bit(argv[6]))) {
    case TBarcodeSaveResult::Saved:
        say("saved");
        break;
    case TBarcodeSaveResult::Taken:
        say("taken");
        break;
    case TBarcodeSaveResult::Refused:
        say("refused");
        break;
    case TBarcodeSaveResult::SaveFailed:
        say("failed");
        break;
    }
    test::waitForEndOfInput();
    return 0;
}
