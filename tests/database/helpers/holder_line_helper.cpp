// A second workstation changing the holders of one key.
//   holder_line_helper <folder> <title> <station> add <item> <ownerType> <holderID> <quantity>
//     adds a holder line (writeHolderEntry, always a new line) and prints "ok <GUID>" or
//     "failed".
//   holder_line_helper <folder> <title> <station> remove <item> <GUID>
//     takes the line's quantity back to 0, so the line goes; prints "ok" or "failed".
#include "database/HolderUnit.h"
#include "database/ItemLockUnit.h"
#include "database/MiniDBUnit.h"
#include "platform/Presenter.h"
#include "support/HelperLine.h"
#include "support/doubles/RecordingPresenter.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace clavora;
using test::say;

int main(int argc, char** argv) {
    if (argc < 6) return 2;
    platform::RecordingPresenter quiet;
    platform::ScopedPresenter sp(quiet);
    setStationName(QByteArray(argv[3]));
    TMiniDB db;
    if (!db.openDB(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), "Clavora")) {
        say("failed");
        return 1;
    }
    const std::string mode = argv[4];
    const int64_t item = std::atoll(argv[5]);
    QString guid;
    bool ok = false;
    if (mode == "add" && argc >= 9) {
        const THolderRef owner{std::atoi(argv[6]), std::atoll(argv[7])};
        const THolderWriteResult r =
            writeHolderEntry(db, {.itemID = item, .owner = owner, .quantityChange = std::atoi(argv[8])});
        ok = r.ok;
        guid = r.guid;
    } else if (mode == "remove" && argc >= 7) {
        const QString wanted = QString::fromLocal8Bit(argv[6]);
        auto list = createOwnersInfoList(db, item, 0, true);
        const TOwnerInfo* entry = list->findByGuid(wanted);
        if (entry) {
            const THolderWriteResult r = writeHolderEntry(db, {.itemID = item,
                                                               .findExisting = true,
                                                               .owner = {entry->OwnerType, entry->HolderID},
                                                               .quantityChange = -entry->quantityValue(),
                                                               .guidText = wanted});
            ok = r.ok;
            guid = r.guid;
        }
    } else {
        return 2;
    }
    say(ok ? "ok " + guid.toLatin1() : QByteArray("failed"));
    return ok ? 0 : 1;
}
