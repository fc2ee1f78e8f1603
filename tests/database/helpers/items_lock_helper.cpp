// A second workstation for the lock-list tests.
//   items_lock_helper <wpi> <wpf> <station> [manual]
//     (station "run": the identity the program gives every run, its user, computer and run
//     tag; the helper then first prints "station <name>")
//     ("manual": waits run on a clock that does not sleep, so a busy lock is refused at once;
//     "behind=<seconds>": the same clock, that many seconds behind the tests' manual clock)
//     reads commands from stdin, one per line, and answers each with one line:
//     "reserve <ids...>", "release <ids...>", "all", "releaseall" -> "ok" or "refused <station>";
//     "renew" renews this run's lock files as the running program does -> "ok";
//     "advance <seconds>" lets the clock go on -> "ok";
//     "check" looks whether this station's reservations still stand, as the renewal does ->
//     "ok" or "lost";
//     "quit" ends the program.
//   items_lock_helper <wpi> <wpf> <station> stress <first> <count>
//     reserves the IDs first .. first+count-1 one at a time, then frees the even ones; prints
//     "done <failures>", waits for a line on stdin and exits with 0 when nothing failed.
#include "database/ItemLockUnit.h"
#include "database/RunProofUnit.h"
#include "platform/Clock.h"
#include "platform/Presenter.h"
#include "support/HelperLine.h"
#include "support/doubles/ManualClock.h"
#include "support/doubles/RecordingPresenter.h"

#include <QString>
#include <QThread>

#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

using namespace clavora;
using test::say;

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    platform::RecordingPresenter quiet;
    platform::ScopedPresenter sp(quiet);
    platform::ManualClock clock;
    if (argc == 5 && std::string(argv[4]) == "manual") platform::setClock(&clock);
    if (argc == 5 && std::string(argv[4]).rfind("behind=", 0) == 0) {
        clock.setNow(clock.now().addSecs(-std::atoll(argv[4] + 7)));
        platform::setClock(&clock);
    }
    const bool run = std::string(argv[3]) == "run";
    if (run)
        setStationIdentity(true);
    else
        setStationName(QByteArray(argv[3]));
    auto lock = std::make_unique<TItemsLock>(QString::fromLocal8Bit(argv[1]),
                                             accessProtectionOf(QString::fromLocal8Bit(argv[2])));
    if (run) say("station " + stationName());
    std::string line;

    if (argc >= 7 && std::string(argv[4]) == "stress") {
        const int first = std::atoi(argv[5]);
        const int count = std::atoi(argv[6]);
        int failures = 0;
        QByteArray station;
        for (int id = first; id < first + count; ++id) {
            QByteArrayList entries{QByteArray::number(id)};
            if (!lock->setDBAccess(station, TItemsLock::actReserve, entries)) ++failures;
            QThread::usleep(500); // leave the lock free most of the time
        }
        for (int id = first; id < first + count; ++id) {
            if (id % 2 != 0) continue;
            QByteArrayList entries{QByteArray::number(id)};
            if (!lock->setDBAccess(station, TItemsLock::actRelease, entries)) ++failures;
            QThread::usleep(500);
        }
        say("done " + QByteArray::number(failures));
        // What is held stays in the file until the test has read it.
        std::getline(std::cin, line);
        return failures == 0 ? 0 : 1;
    }

    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string cmd;
        in >> cmd;
        QByteArrayList entries;
        for (std::string id; in >> id;) entries.append(QByteArray::fromStdString(id));
        QByteArray station;
        bool ok = true;
        if (cmd == "reserve")
            ok = lock->setDBAccess(station, TItemsLock::actReserve, entries);
        else if (cmd == "release")
            ok = lock->setDBAccess(station, TItemsLock::actRelease, entries);
        else if (cmd == "all")
            ok = lock->reserveAllAccess(station);
        else if (cmd == "releaseall")
            ok = lock->releaseAllAccess();
        else if (cmd == "renew")
            (void)renewRunProofs();
        else if (cmd == "advance")
            clock.advanceMs(entries.value(0).toLongLong() * 1000);
        else if (cmd == "check") {
            say(lock->checkOwnEntries() ? QByteArray("ok") : QByteArray("lost"));
            continue;
        }
        else if (cmd == "quit")
            break;
        say(ok ? QByteArray("ok") : "refused " + station);
    }
    lock.reset();
    platform::setClock(nullptr);
    return 0;
}
