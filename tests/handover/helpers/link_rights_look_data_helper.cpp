// Fills an empty data folder with a small client database for looking at the link commands of
// users with fewer rights on a display: cabinets "Schrank A" and "Schrank B", key KA1 in A that
// opens the door "Gartentor", key KB2 in B, a person, and the users "Chef" (every right, password
// "c"), "Ausgabe" (keys and their issue for his cabinet A only, doors for all; "a") and "Türen"
// (doors only; "t").
//   link_rights_look_data_helper <empty folder>
#include "database/HistoryUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100DisplayTexts.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Passwords.h"
#include "domain/UserAuthUnit.h"
#include "foundation/ParamsUnit.h"
#include "platform/Presenter.h"
#include "support/doubles/RecordingPresenter.h"

#include <QCoreApplication>

#include <tuple>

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

    const auto made = [&db](int cls, const char* name, std::initializer_list<std::pair<const char*, QByteArray>> fields) {
        const int64_t id = db.newNamedItem(cls, QByteArray(name), QByteArray());
        for (const auto& [key, value] : fields) db.setItemField(id, key, value);
        db.releaseCurrentItem();
        return id;
    };
    const auto user = [&](const char* name, const char* password, const TUserAuthsArray& rights) {
        const int64_t id = made(rcUser, name, {});
        (void)db.ensureItemGUID(id);
        db.releaseCurrentItem();
        if (!setUserPassword(db, id, QString::fromUtf8(password))) return int64_t(0);
        db.setItemField(id, "rg", rightsToString(id, rights));
        db.releaseCurrentItem();
        return id;
    };
    {
        TAccessTicket access = db.lockAccess();
        if (!access) return 3;
        TUpdateBracket bracket(db);
        const int64_t a = made(rcKeyCabinet, "Schrank A", {});
        const int64_t b = made(rcKeyCabinet, "Schrank B", {});
        const int64_t gate = made(rcDoor, "Gartentor", {});
        const int64_t ka1 = made(rcKey, "KA1", {{"cnt", "2"}, {"total", "2"}});
        const int64_t kb2 = made(rcKey, "KB2", {{"cnt", "1"}, {"total", "1"}});
        (void)made(rcPerson, "Meier, Anna", {});
        db.linkItems(ka1, gate, rcKey, rcDoor);
        for (const auto& [k, cab, n] : {std::tuple{ka1, a, "2"}, std::tuple{kb2, b, "1"}}) {
            db.linkItems(k, cab, rcKey, rcKeyCabinet);
            db.setLinkSetting(k, cab, "ct", n);
            db.setLinkSetting(k, cab, "tl", n);
        }
        TUserAuthsArray all{};
        all.fill(UaYesAll);
        all[UserCan_Last_AllesVerboten] = UaNo;
        TUserAuthsArray limited{};
        limited.fill(UaNo);
        limited[UserCanEditDoors] = UaYesAll;
        limited[UserCanPrint] = UaYesAll;
        for (const TUserAuthIndex r : {UserCanEditKeys, UserCanKeyIssue, UserCanKeyReturn}) limited[r] = UaAssignedCabinet;
        TUserAuthsArray doorsOnly{};
        doorsOnly.fill(UaNo);
        doorsOnly[UserCanEditDoors] = UaYesAll;
        if (user("Chef", "c", all) == 0) return 4;
        const int64_t ausgabe = user("Ausgabe", "a", limited);
        if (ausgabe == 0 || user("T\xC3\xBC" "ren", "t", doorsOnly) == 0) return 4;
        db.linkItems(ausgabe, a, rcUser, rcKeyCabinet);
        if (!bracket.commit()) return 5;
    }
    return db.closeDB() == rOk ? 0 : 6;
}
