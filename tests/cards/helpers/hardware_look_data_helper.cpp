// Fills an empty data folder with a small client database for looking at the doors, cylinders,
// cabinets and journal pages on a display: a building, a locking group with its key, doors with
// cylinders (one with its locking number, one with two retired pieces), a cabinet whose keys
// hang on hooks, and a journal line for every record made.
//   hardware_look_data_helper <empty folder>
#include "cards/CylindersCardServiceUnit.h"
#include "database/HistoryUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100DisplayTexts.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LogFilesUnit.h"
#include "platform/Presenter.h"
#include "support/doubles/RecordingPresenter.h"

#include <QCoreApplication>

using namespace clavora;

// Creates all records and links under the access lock in one update, then retires cylinders
// through the card service once that update is committed and the lock is given back. Journal lines
// are collected along the way and flushed before the final save. Each failing step has its own
// exit code, from 1 for opening the database to 6 for saving it.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    platform::RecordingPresenter quiet;
    platform::ScopedPresenter sp(quiet);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    TMiniDB& db = mainDB();
    if (!db.openDB(folder, QStringLiteral("Data"), "Clavora")) return 1;
    installDisplayBuilders(db);
    userAuth().setAll(UaYesAll);
    // The journal's folder and database are set before the first record, because made logs each
    // one as it creates it.
    setHistoryDataFolder(folder);
    setHistoryLogSubfolder(QStringLiteral("Log"));
    setHistoryDatabase(&db);

    // Creates one record, writes its fields, releases it and logs it as new. The returned ID is
    // what the callers use for links, which are not logged here.
    const auto made = [&db](int cls, const char* name, std::initializer_list<std::pair<const char*, QByteArray>> fields) {
        const int64_t id = db.newNamedItem(cls, QByteArray(name), QByteArray());
        for (const auto& [key, value] : fields) db.setItemField(id, key, value);
        db.releaseCurrentItem();
        logHistoryNew(static_cast<uint8_t>(cls), id, QByteArray(name), QByteArray());
        return id;
    };
    // Declared outside the block because the retirement after it still needs this ID.
    int64_t cylNord = 0;
    {
        TAccessTicket access = db.lockAccess();
        if (!access) return 3;
        // Declared after the ticket and therefore destroyed before it, so the update ends while
        // the lock is still held, also on the early return.
        TUpdateBracket bracket(db);
        const int64_t house = made(rcBuilding, "Haus Nord", {});
        const int64_t group = made(rcGroup, "Flur EG", {{"ks", "3"}});
        const int64_t groupKey = made(rcKey, "GS Flur", {{"ks", "3"}, {"cnt", "1"}, {"total", "2"}});
        db.linkItems(groupKey, group, rcKey, rcGroup);
        const int64_t single = made(rcKey, "ES Tor", {{"ks", "3"}, {"cnt", "3"}, {"total", "5"}});
        cylNord = made(rcCylinder, "Z-Nord", {{"ks", "3"}, {"k603", "S-4711"}, {"len", "30/35"}, {"ccnt", "6"}});
        // The literal is split because a hex escape takes in every hex digit that follows, and the
        // "d" would become part of it. "Küche" below needs the same for its "c".
        const int64_t cylSued = made(rcCylinder, "Z-S\xC3\xBC" "d", {{"ks", "3"}, {"k603", "S-0815"}, {"ccnt", "2"}});
        db.linkItems(cylNord, group, rcCylinder, rcGroup);
        db.linkItems(single, cylNord, rcKey, rcCylinder);
        const char* doorNames[] = {"Haupteingang", "Lager", "B\xC3\xBC" "ro 1", "K\xC3\xBC" "che"};
        int i = 0;
        for (const char* n : doorNames) {
            const int64_t door = made(rcDoor, n, {{"flr", "EG"}, {"romn", QByteArray::number(100 + i)}});
            db.linkItems(door, house, rcDoor, rcBuilding);
            // Doors alternate between the cylinders: "Haupteingang" and "Büro 1" (i = 0 and 2) get
            // Z-Nord, "Lager" and "Küche" (1 and 3) get Z-Süd.
            db.linkItems(door, i % 2 ? cylSued : cylNord, rcDoor, rcCylinder);
            ++i;
        }
        const int64_t cabinet = made(rcKeyCabinet, "Schrank Pforte", {{"row", "5"}});
        // Settings belong to one direction of a link. The hook is written both from key to cabinet
        // and from cabinet to key, while ct and tl are stored only on the key's side. "ES Tor"
        // gets hook 10 with 2 and 3.
        for (auto [k, hook, ct, tl] : {std::tuple{single, "10", "2", "3"}, std::tuple{groupKey, "2", "1", "1"}}) {
            db.linkItems(k, cabinet, rcKey, rcKeyCabinet);
            db.setLinkSetting(k, cabinet, "po", hook);
            db.setLinkSetting(cabinet, k, "po", hook);
            db.setLinkSetting(k, cabinet, "ct", ct);
            db.setLinkSetting(k, cabinet, "tl", tl);
        }
        if (!bracket.commit()) return 4;
    }
    TCylindersCardService cyls;
    TRetireInput lost;
    lost.action = 1;
    lost.count = QStringLiteral("2");
    lost.date = QStringLiteral("2026-03-01");
    lost.remark = QStringLiteral("beim Umzug");
    // Runs after the block, when the cylinder is committed and this program's ticket has been
    // given back.
    if (!cyls.retire(cylNord, lost).ok()) return 5;
    (void)historyLog().flushAll(true, true);
    // The result of the journal flush is ignored; the exit code depends on the save alone.
    return db.saveDB() == rOk ? 0 : 6;
}
