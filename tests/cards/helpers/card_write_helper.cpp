// Another workstation for the record-card tests.
//   card_write_helper <folder> <title> <station> hold <id>
//     reserves the record for editing, prints "held" (or "failed") and keeps it until its input
//     ends.
//   card_write_helper <folder> <title> <station> create <prefix> <count>
//     saves count new buildings "<prefix> <n>" through the buildings card's rules and prints
//     "result <saved> <comma-separated IDs or ->".
//   card_write_helper <folder> <title> <station> keysystem <name>
//     gives the next free key-system number the name and prints "result <record ID>".
//   card_write_helper <folder> <title> <station> links <a>+<b> <c>-<d> ...
//     links a and b both ways, parts c and d, ... in one save under the access lock, and
//     prints "linked" (or "failed").
#include "cards/BuildingsCardServiceUnit.h"
#include "database/HistoryUnit.h"
#include "database/ItemLockUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100DisplayTexts.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100KeySystems.h"
#include "domain/UserAuthUnit.h"
#include "platform/Presenter.h"
#include "support/HelperDatabase.h"
#include "support/HelperLine.h"
#include "support/doubles/RecordingPresenter.h"

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <cstdlib>
#include <string>

using namespace clavora;
using test::say;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 6) return 2;
    platform::RecordingPresenter quiet;
    platform::ScopedPresenter sp(quiet);
    setStationName(QByteArray(argv[3]));
    TShellGlobals globals;
    const TUseShellGlobals use(globals);
    TMiniDB& db = mainDB();
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!test::openHelperDatabase(db, folder, QString::fromLocal8Bit(argv[2]))) {
        say("failed open");
        return 1;
    }
    installDisplayBuilders(db);
    const std::string mode = argv[4];
    if (mode == "hold") {
        TItemEditReservation held = db.reserveForEdit(std::atoll(argv[5]), false);
        say(held ? "held" : "failed");
        test::waitForEndOfInput();
        return 0;
    }
    if (mode == "keysystem") {
        loadKeySystemNames();
        const int64_t record = findOrCreateKeySystemRecord(QString::fromLocal8Bit(argv[5]));
        say("result " + QByteArray::number(static_cast<qlonglong>(record)));
        return 0;
    }
    if (mode == "links") {
        const TAccessTicket access = db.lockAccess();
        if (!access) {
            say("failed");
            return 1;
        }
        (void)db.reloadDB();
        TUpdateBracket bracket(db);
        for (int i = 5; i < argc; ++i) {
            const QByteArray pair(argv[i]);
            const qsizetype at = std::max(pair.indexOf('+'), pair.indexOf('-'));
            if (at <= 0) return 2;
            const int64_t a = pair.left(at).toLongLong();
            const int64_t b = pair.mid(at + 1).toLongLong();
            if (pair.at(at) == '+')
                db.linkItems(a, b, db.getItemClass(a), db.getItemClass(b));
            else
                db.unlinkItems(a, b, db.getItemClass(a), db.getItemClass(b));
        }
        say(bracket.commit() ? "linked" : "failed");
        return 0;
    }
    if (mode != "create" || argc < 7) return 2;
    test::useHistoryOf(db, folder);
    userAuth().setAll(UaYesAll);
    const QString prefix = QString::fromLocal8Bit(argv[5]);
    const int count = std::atoi(argv[6]);
    TBuildingsCardService service;
    int saved = 0;
    QByteArray ids;
    for (int n = 0; n < count; ++n) {
        TBuildingFields f;
        f.name = QStringLiteral("%1 %2").arg(prefix).arg(n);
        const TCardServiceResult r = service.save(0, f);
        if (!r.ok()) continue;
        ++saved;
        ids += (ids.isEmpty() ? "" : ",") + QByteArray::number(static_cast<qlonglong>(r.id));
    }
    (void)historyLog().flushAll(true, true);
    setHistoryDatabase(nullptr);
    say("result " + QByteArray::number(saved) + ' ' + (ids.isEmpty() ? QByteArray("-") : ids));
    return 0;
}
