// A workstation that books lists of key issues and may be killed at any moment.
//   journal_kill_helper <folder> <title> book <key> <cabinet> <person> <lists>
//     starts as the program does (journal lines a stopped process left are appended first),
//     prints "ready", then books the given number of lists of ten issues of one copy each,
//     printing "booked <n>" after each list.
//   journal_kill_helper <folder> <title> stop <key> <cabinet> <person>
//     as book with one list, but the process stops right after the save's rename: the lines
//     stay in the pending file; it prints "booked 1" and waits (to be killed) until its input ends.
//   journal_kill_helper <folder> <title> basket <cabinet> <person> <rounds>
//     starts as the program does, prints "ready", then books the basket as its Apply does after
//     "All rows", the given number of times: every key of the cabinet issued to the person, or,
//     while the person holds keys, all of them taken back; prints "booked <n>" after each.
//   journal_kill_helper <folder> <title> file <person> <first> <rounds>
//     starts as the program does, prints "ready", then files a receipt "R<n>" on every holding
//     of the person (as the receipt's "Keep PDF" does), n from first on, rounds times; prints
//     "filed <n>" after each (or "failed <n>").
//   journal_kill_helper <folder> <title> start
//     starts as the program does and prints "replayed <lines>".
// The station is this process's own instance, so that the next start frees what a killed one
// held.
#include "database/HistoryUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "foundation/ParamsUnit.h"
#include "handover/BasketControllerUnit.h"
#include "handover/TransferUnit.h"
#include "platform/Presenter.h"
#include "support/HelperDatabase.h"
#include "support/HelperLine.h"
#include "support/doubles/RecordingPresenter.h"

#include <QCoreApplication>
#include <QString>
#include <QUuid>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

using namespace clavora;
using test::say;

namespace {

// One apply of the basket: the person's holdings taken back, or else every key of the cabinet
// issued to the person.
bool bookBasket(TMiniDB& db, int64_t cabinet, int64_t person) {
    TBasketTable table;
    const std::unique_ptr<TDoneTransfersList> held = doneTransfersOfHolder(person, false);
    if (!held) return false;
    for (int32_t i = 0; i < held->count(); ++i)
        if (const std::unique_ptr<TOwnerInfo> line = reloadHolding(held->item(i), person))
            (void)table.addHolding(*line);
    const bool takeBack = table.hasAnyItems();
    if (!takeBack) {
        TItemList keys;
        db.getItemLinks(cabinet, rcKey, keys);
        for (const int64_t k : keys) table.addItem(k, QString(), 0, false, 1);
    }
    TBasketController basket(table);
    if (!basket.startMode(takeBack ? bmTakeBack : bmIssueToPerson)) return false;
    if (!takeBack) basket.chooseHolder(basket.form().holders.indexOfId(person));
    basket.setOverview(false);
    basket.markAllRows();
    return basket.apply().outcome == TBasketController::TApplyOutcome::Booked;
}

} // namespace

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
    if (mode == "basket" && argc >= 7) {
        userAuth().setAll(UaYesAll);
        const int64_t cabinet = std::atoll(argv[4]);
        const int64_t person = std::atoll(argv[5]);
        const int rounds = std::atoi(argv[6]);
        say("ready");
        for (int n = 1; n <= rounds; ++n) {
            if (!bookBasket(db, cabinet, person)) {
                say("failed " + QByteArray::number(n));
                return 1;
            }
            say("booked " + QByteArray::number(n));
        }
        return 0;
    }
    if (mode == "file" && argc >= 7) {
        userAuth().setAll(UaYesAll);
        const int64_t person = std::atoll(argv[4]);
        const int first = std::atoi(argv[5]);
        const int rounds = std::atoi(argv[6]);
        say("ready");
        for (int n = first; n < first + rounds; ++n) {
            const std::unique_ptr<TDoneTransfersList> held = doneTransfersOfHolder(person, false);
            if (!held || !held->recordDocument(QStringLiteral("R") + QString::number(n), GetLocalPackedDate(),
                                               QUuid::createUuid(), tmIssue)) {
                say("failed " + QByteArray::number(n));
                return 1;
            }
            say("filed " + QByteArray::number(n));
        }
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
