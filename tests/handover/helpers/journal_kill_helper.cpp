// A workstation that books lists of key issues and may be killed at any moment.
//   journal_kill_helper <folder> <title> book <key> <cabinet> <person> <lists>
//     starts as the program does (journal lines a stopped process left are appended first),
//     prints "ready", then books the given number of lists of ten issues of one copy each,
//     printing "booked <n>" after each list.
//   journal_kill_helper <folder> <title> stop <key> <cabinet> <person>
//     as book with one list, but the process stops right after the save's rename: the lines
//     stay in the pending file; it prints "booked 1" and waits (to be killed) until its input ends.
//   journal_kill_helper <folder> <title> start
//     starts as the program does and prints "replayed <lines>".
// The station is this process's own instance, so that the next start frees what a killed one
// held.
#include "database/HistoryUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "foundation/ParamsUnit.h"
#include "handover/TransferUnit.h"
#include "platform/Presenter.h"
#include "support/HelperDatabase.h"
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
    if (argc < 4) return 2;
    platform::RecordingPresenter quiet;
    platform::ScopedPresenter sp(quiet);
    TShellGlobals globals;
    const TUseShellGlobals use(globals);
    TMiniDB& db = mainDB();
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!test::openHelperDatabase(db, folder, QString::fromLocal8Bit(argv[2]))) {
        say("failed open");
        return 1;
    }
    test::useHistoryOf(db, folder);
    const int replayed = replayHistoryPendingLines(db);
    const std::string mode = argv[3];
    if (mode == "start") {
        say("replayed " + QByteArray::number(replayed));
        return 0;
    }
    const bool stop = mode == "stop" && argc >= 7;
    if (!stop && (mode != "book" || argc < 8)) return 2;
    if (stop) (void)setHistoryStopAfterRename(true);
    userAuth().setAll(UaYesAll);
    const int64_t key = std::atoll(argv[4]);
    const int64_t cabinet = std::atoll(argv[5]);
    const int64_t person = std::atoll(argv[6]);
    const int lists = stop ? 1 : std::atoi(argv[7]);
    say("ready");
    for (int n = 1; n <= lists; ++n) {
        TTransferOrderList list;
        for (int i = 0; i < 10; ++i) {
            TTransferOrder o;
            o.ItemId = key;
            o.Count = 1;
            o.Date = GetLocalPackedDate();
            setOrderEndpoints(o, tmIssue, person, cabinet);
            list.add(o);
        }
        TDoneTransfersList done;
        if (!list.execute(&done).ok) {
            say("failed " + QByteArray::number(n));
            return 1;
        }
        say("booked " + QByteArray::number(n));
    }
    if (stop) {
        char buffer[64];
        while (std::fgets(buffer, sizeof buffer, stdin)) {
        }
    }
    return 0;
}
