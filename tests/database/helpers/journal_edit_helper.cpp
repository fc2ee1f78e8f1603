// Another workstation that edits one record with its change journal attached.
//   journal_edit_helper <folder> <title> <station> <utc ISO time> <item> <key> <value>
//     opens the database, attaches the change journal, takes the access lock, prints "locked"
//     and waits for a line on stdin; then sets the field, writes the record back and saves
//     (one journal line), gives the lock back and prints "saved" (or "failed").
#include "database/ItemLockUnit.h"
#include "database/MiniDBUnit.h"
#include "database/TimeBackUnit.h"
#include "platform/Clock.h"
#include "platform/Presenter.h"
#include "support/HelperLine.h"
#include "support/doubles/ManualClock.h"
#include "support/doubles/RecordingPresenter.h"

#include <QDateTime>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

using namespace clavora;
using test::say;

int main(int argc, char** argv) {
    if (argc < 8) return 2;
    platform::RecordingPresenter quiet;
    platform::ScopedPresenter sp(quiet);
    // The journal month follows the moment the test gives.
    platform::ManualClock clock(QDateTime::fromString(QString::fromLatin1(argv[4]), Qt::ISODate));
    platform::ScopedClock sc(clock);
    setStationName(QByteArray(argv[3]));
    const QString folder = QString::fromLocal8Bit(argv[1]);
    TMiniDB db;
    if (!db.openDB(folder, QString::fromLocal8Bit(argv[2]), "Clavora") ||
        !attachTimeTravelJournal(db, folder + u'/')) {
        say("failed");
        return 1;
    }
    std::optional<TAccessTicket> access(db.lockAccess());
    if (!access->granted()) {
        say("failed");
        return 1;
    }
    say("locked");
    std::string line;
    std::getline(std::cin, line);
    db.reloadDB();
    const int64_t id = std::atoll(argv[5]);
    db.setItemField(id, QByteArray(argv[6]), QByteArray(argv[7]));
    const bool ok = db.flushCacheAndSaveDB() && !db.isModified();
    access.reset();
    say(ok ? "saved" : "failed");
    (void)db.closeDB();
    return ok ? 0 : 1;
}
