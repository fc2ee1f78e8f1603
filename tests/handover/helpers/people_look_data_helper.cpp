// Fills an empty data folder with a small client database for looking at the persons card on a
// display: a building with doors and rooms, keys that open them, a bunch with two keys, and a
// person who holds a key (with its receipt kept in the documents folder), a second key and the
// bunch, each issued through the booking; the key grid shows the door and room columns.
//   people_look_data_helper <empty folder> [older]
// With "older" the holder lines of the two keys lose their GUIDs, as in data of older versions.
#include "database/Base32Unit.h"
#include "database/HistoryUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100DataFolder.h"
#include "domain/UnitCV100DisplayTexts.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LogFilesUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "handover/TransferUnit.h"
#include "platform/Presenter.h"
#include "support/doubles/RecordingPresenter.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>

using namespace clavora;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    platform::RecordingPresenter quiet;
    platform::ScopedPresenter sp(quiet);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    PgmSet().DataPath = folder;
    TMiniDB& db = mainDB();
    if (!db.openDB(folder, QStringLiteral("Data"), "Clavora")) return 1;
    installDisplayBuilders(db);
    userAuth().setAll(UaYesAll);
    setHistoryDataFolder(folder);
    setHistoryLogSubfolder(QStringLiteral("Log"));
    setHistoryDatabase(&db);

    const auto made = [&db](int cls, const char* name, std::initializer_list<std::pair<const char*, QByteArray>> fields) {
        const int64_t id = db.newNamedItem(cls, QByteArray(name), QByteArray());
        for (const auto& [key, value] : fields) db.setItemField(id, key, value);
        db.releaseCurrentItem();
        logHistoryNew(static_cast<uint8_t>(cls), id, QByteArray(name), QByteArray());
        return id;
    };
    int64_t person = 0, cabinet = 0, k1 = 0, k2 = 0, bunch = 0;
    {
        TAccessTicket access = db.lockAccess();
        if (!access) return 3;
        TUpdateBracket bracket(db);
        const int64_t house = made(rcBuilding, "Haus Nord", {});
        cabinet = made(rcKeyCabinet, "Schrank Pforte", {});
        person = made(rcPerson, "Meier, Anna", {{"Abt", "Technik"}, {"Nr", "17"}, {"Room", "B 12"}});
        db.linkItems(person, house, rcPerson, rcBuilding);
        const char* doors[][3] = {{"Haupteingang", "E01", "Foyer"}, {"Labor", "B12", "Labor Ost"}, {"Lager", "K03", "Lager"}};
        std::vector<int64_t> doorIds;
        for (const auto& d : doors) {
            const int64_t door = made(rcDoor, d[0], {{"flr", "EG"}, {"romn", d[1]}, {"rom", d[2]}});
            db.linkItems(door, house, rcDoor, rcBuilding);
            doorIds.push_back(door);
        }
        k1 = made(rcKey, "HS Labor", {{"ks", "3"}, {"cnt", "3"}, {"total", "3"}});
        k2 = made(rcKey, "ES Tor", {{"ks", "3"}, {"cnt", "2"}, {"total", "2"}});
        const int64_t k3 = made(rcKey, "ES Lager", {{"ks", "3"}, {"cnt", "1"}, {"total", "1"}});
        const int64_t k4 = made(rcKey, "ES Foyer", {{"ks", "3"}, {"cnt", "1"}, {"total", "1"}});
        bunch = made(rcKeyBunch, "Bund Hausmeister", {{"cnt", "1"}, {"total", "1"}});
        db.linkItems(k1, doorIds[1], rcKey, rcDoor);
        db.linkItems(k2, doorIds[0], rcKey, rcDoor);
        db.linkItems(k3, doorIds[2], rcKey, rcDoor);
        db.linkItems(k4, doorIds[0], rcKey, rcDoor);
        db.linkItems(bunch, k3, rcKeyBunch, rcKey);
        db.linkItems(bunch, k4, rcKeyBunch, rcKey);
        for (const int64_t k : {k1, k2, bunch}) {
            db.linkItems(k, cabinet, rcKey, rcKeyCabinet);
            db.setLinkSetting(k, cabinet, "ct", "3");
            db.setLinkSetting(k, cabinet, "tl", "3");
        }
        // The key grid's columns: key, identifier, door, building, room number, room, issued on,
        // return deadline.
        QByteArray columns;
        for (const uint32_t code : {1u, 2u, 12u, 14u, 15u, 16u, 5u, 6u})
            columns += (columns.isEmpty() ? "" : ";") + IntToBase32(code | 0x40000000u, false);
        db.setItemField(db.getSettingsItemID(true), "PrtFieldsLendCtrl", columns);
        db.releaseCurrentItem();
        if (!bracket.commit()) return 4;
    }
    TTransferOrderList orders;
    for (const auto& [item, copy] : {std::pair{k1, "L-1"}, std::pair{k2, "T-4"}, std::pair{bunch, ""}}) {
        TTransferOrder o;
        o.ItemId = item;
        o.Count = 1;
        o.CopyId = QString::fromLatin1(copy);
        o.Date = GetLocalPackedDate();
        setOrderEndpoints(o, tmIssue, person, cabinet);
        orders.add(o);
    }
    TDoneTransfersList done;
    if (!orders.execute(&done).ok) return 5;
    // The receipt of the first key, kept as the print run keeps it.
    TDoneTransfersList first;
    first.addDone(k1, done.item(0)->LineGuidBin, QString());
    const TDocumentFilePath receipt =
        makeDocumentFilePath(QStringLiteral("0001"), QStringLiteral("Meier, Anna"), QDateTime(), QUuid(), false);
    QFile pdf(receipt.path);
    if (receipt.path.isEmpty() || !pdf.open(QIODevice::WriteOnly)) return 6;
    pdf.write("%PDF-1.4\n% receipt\n");
    pdf.close();
    if (!first.recordDocument(QStringLiteral("0001"), DateToPackedDate(receipt.when.date()), receipt.guid, tmIssue))
        return 7;
    if (argc > 2 && QByteArray(argv[2]) == "older") {
        const QByteArray today = QDate::currentDate().toString(Qt::ISODate).toLatin1();
        for (const int64_t k : {k1, k2}) {
            const QByteArray copy = k == k1 ? "L-1" : "T-4";
            db.setItemField(k, "own", "E" + QByteArray::number(person) + "=1|" + today + "||||" + copy);
        }
        db.releaseCurrentItem();
    }
    (void)historyLog().flushAll(true, true);
    return db.saveDB() == rOk ? 0 : 8;
}
