// Another workstation for the booking tests.
//   booking_helper <folder> <title> <station> hold-lock
//     takes the database's access lock, prints "held" and keeps it until its input ends.
//   booking_helper <folder> <title> <station> reserve <id>
//     reserves the record for this station, prints "held" (or "failed") and keeps it until its
//     input ends.
//   booking_helper <folder> <title> <station> issue <key> <cabinet> <person> <count>
//     issues that many copies of the key from the cabinet to the person in one booking; prints
//     "issued" (or "failed").
//   booking_helper <folder> <title> <station> churn <key> <cabinet> <person> <rounds> <seed>
//     issues copies of the key from the cabinet to the person and takes them back, single and
//     as lists of two, for the given number of rounds; prints
//     "result <orders booked> <copies issued> <copies returned> <GUIDs still held, comma-separated>
//     <access locks refused> <longest booking in ms>".
#include "database/ItemLockUnit.h"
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
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace clavora;
using test::say;

namespace {

TTransferOrder issueOrder(int64_t key, int64_t cabinet, int64_t person) {
    TTransferOrder o;
    o.ItemId = key;
    o.Count = 1;
    o.Date = GetLocalPackedDate();
    setOrderEndpoints(o, tmIssue, person, cabinet);
    return o;
}

TTransferOrder returnOrder(int64_t key, int64_t cabinet, int64_t person, const QString& guid) {
    TTransferOrder o;
    o.ItemId = key;
    o.Count = 1;
    o.Date = GetLocalPackedDate();
    o.PrevLineGuid = guid;
    setOrderEndpoints(o, tmReturn, person, cabinet);
    return o;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 5) return 2;
    platform::RecordingPresenter quiet;
    platform::ScopedPresenter sp(quiet);
    setStationName(QByteArray(argv[3]));
    // A state of our own, gone before the program's static objects are.
    TShellGlobals globals;
    const TUseShellGlobals use(globals);
    TMiniDB& db = mainDB();
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!test::openHelperDatabase(db, folder, QString::fromLocal8Bit(argv[2]))) {
        say("failed open " +
            (quiet.requests.empty() ? QByteArray() : quiet.requests.front().message.toUtf8()));
        return 1;
    }
    const std::string mode = argv[4];
    if (mode == "hold-lock") {
        const TAccessTicket ticket = db.lockAccess();
        say(ticket ? "held" : "failed");
        test::waitForEndOfInput();
        return 0;
    }
    if (mode == "reserve" && argc >= 6) {
        const TItemReservation r = db.reserveItems({QByteArray(argv[5])});
        say(r ? "held" : "failed");
        test::waitForEndOfInput();
        return 0;
    }
    if (mode == "issue" && argc >= 9) {
        test::useHistoryOf(db, folder);
        userAuth().setAll(UaYesAll);
        TTransferOrder o = issueOrder(std::atoll(argv[5]), std::atoll(argv[6]), std::atoll(argv[7]));
        o.Count = std::atoi(argv[8]);
        say(o.execute() ? "issued" : "failed");
        return 0;
    }
    if (mode != "churn" || argc < 10) return 2;

    test::useHistoryOf(db, folder);
    userAuth().setAll(UaYesAll);
    const int64_t key = std::atoll(argv[5]);
    const int64_t cabinet = std::atoll(argv[6]);
    const int64_t person = std::atoll(argv[7]);
    const int rounds = std::atoi(argv[8]);
    QRandomGenerator random(static_cast<quint32>(std::atoi(argv[9])));

    std::vector<QString> held;
    int booked = 0, issued = 0, returned = 0;
    qint64 longest = 0;
    QElapsedTimer took;
    for (int round = 0; round < rounds; ++round, longest = std::max(longest, took.elapsed())) {
        took.start();
        const bool asList = round % 4 == 3;
        const bool issue = held.size() < 2 || (held.size() < 6 && random.bounded(2) == 0);
        if (!asList) {
            TTransferOrder o =
                issue ? issueOrder(key, cabinet, person) : returnOrder(key, cabinet, person, held.back());
            if (!o.execute()) continue;
            ++booked;
            if (issue) {
                ++issued;
                held.push_back(o.LineGuid);
            } else {
                ++returned;
                held.pop_back();
            }
            continue;
        }
        TTransferOrderList list;
        if (issue) {
            list.add(issueOrder(key, cabinet, person));
            list.add(issueOrder(key, cabinet, person));
        } else {
            list.add(returnOrder(key, cabinet, person, held[held.size() - 1]));
            list.add(returnOrder(key, cabinet, person, held[held.size() - 2]));
        }
        TDoneTransfersList done;
        const TTransferOrderList::TResult r = list.execute(&done);
        const int n = r.ok ? 2 : r.failedIndex;
        for (int i = 0; i < n; ++i) {
            ++booked;
            if (issue) {
                ++issued;
                held.push_back(list.item(i)->LineGuid);
            } else {
                ++returned;
                held.pop_back();
            }
        }
    }
    QByteArray guids;
    for (const QString& g : held) guids += (guids.isEmpty() ? "" : ",") + g.toLatin1();
    say("result " + QByteArray::number(booked) + ' ' + QByteArray::number(issued) + ' ' +
        QByteArray::number(returned) + ' ' + (guids.isEmpty() ? QByteArray("-") : guids) + ' ' +
        QByteArray::number(test::refusedAccessLocks()) + ' ' + QByteArray::number(longest));
    return 0;
}
