// Shows the basket window beside a main window for a screenshot under a virtual display:
//   basket_look_helper <de|en> <zoom font size> <folder> <language file> <rows|issue|return>
// The basket holds keys, a bunch, a door and a holding of a person; "issue" and "return" open
// that action's panel. Ends by itself after a few seconds.
#include "database/HolderUnit.h"
#include "database/ItemLockUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/ParamsUnit.h"
#include "handover/BasketFormUnit.h"
#include "handover/TransferUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/WidgetPresenter.h"
#include "shell/ZoomUnit.h"
#include "support/HelperDatabase.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>

using namespace clavora;

namespace {

// Creates a record with its name and further fields and returns its id. Texts are taken as UTF-8
// bytes, so umlauts in names are written as byte escapes.
int64_t record(int cls, const char* name, std::initializer_list<std::pair<const char*, const char*>> fields = {}) {
    TMiniDB& db = mainDB();
    const int64_t id = db.newItem(cls);
    db.setItemField(id, "n", QByteArray(name));
    for (const auto& [k, v] : fields) db.setItemField(id, k, QByteArray(v));
    db.releaseCurrentItem();
    return id;
}

} // namespace

// Returns 2 when arguments are missing and 3 when the database cannot be opened. The rights are
// granted before the test data is booked, since an issue without the right would be refused.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 6) return 2;
    installShellSeams();
    // Any first argument other than "en" selects German.
    const uint8_t lang = QString::fromLocal8Bit(argv[1]) == QLatin1String("en") ? kLangEnglish : kLangGerman;
    const int zoom = QString::fromLocal8Bit(argv[2]).toInt();
    const QString folder = QString::fromLocal8Bit(argv[3]);
    LoadLngFile(GlobalLngEnv(), QString::fromLocal8Bit(argv[4]));
    GlobalLngEnv()->setLanguage(lang, kLangEnglish);
    const QString mode = QString::fromLocal8Bit(argv[5]);
    setStationName("SHOT@HOST");
    PgmSet().DataPath = folder + u'/';
    TMiniDB& db = mainDB();
    if (!db.openDB(folder, QStringLiteral("Data"), "Clavora")) return 3;
    test::useHistoryOf(db, folder);
    userAuth().setAll(UaYesAll);

    const int64_t cabinet = record(rcKeyCabinet, "Schrank Flur EG");
    const int64_t person = record(rcPerson, "Berger, Sabine");
    (void)record(rcPerson, "Albers, Jonas");
    std::vector<int64_t> keys;
    // A hex escape runs on for as long as hex digits follow. Here "g" ends it, but a name with a
    // letter from a to f right after the escape would need the literal split in two.
    for (const char* name : {"HS 101 Haupteingang", "GS 12 Nordfl\xC3\xBCgel", "E 4711 Serverraum"}) {
        const int64_t k = record(rcKey, name, {{"cnt", "4"}, {"total", "4"}});
        db.linkItems(k, cabinet, rcKey, rcKeyCabinet);
        keys.push_back(k);
    }
    const int64_t bunch = record(rcKeyBunch, "Bund Hausmeister", {{"cnt", "1"}, {"total", "1"}});
    const int64_t door = record(rcDoor, "T\xC3\xBCr 0.14 Archiv");
    // Issues one copy of the third key, so that the basket can show a holding besides plain items.
    TTransferOrder issue;
    issue.ItemId = keys[2];
    issue.Count = 1;
    issue.Date = GetLocalPackedDate();
    setOrderEndpoints(issue, tmIssue, person, cabinet);
    (void)issue.execute();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Clavora"));
    for (const char* m : {"Datei", "Bearbeiten", "Ansicht", "Hilfe"}) window.menuBar()->addMenu(QString::fromUtf8(m));
    // The main window takes ownership of its central widget, so the bare new needs no delete.
    window.setCentralWidget(new TContentForm);
    window.setGeometry(10, 30, 720, 900);
    window.show();
    gZoomer().initFromForm(&window);
    gZoomer().setZoomFontSize(zoom, true);

    TBasketTable& table = basketTable();
    // The additions give rows 0 to 3: two keys, the bunch and the door. The indexes used below
    // depend on this order.
    table.addItem(keys[0], QString(), 0, false, 0);
    table.addItem(keys[1], QStringLiteral("N-07"), 0, true, 2);
    table.addItem(bunch, QString(), 0, false, 0);
    table.addItem(door, QString(), 0, false, 0);
    const auto lines = createOwnersInfoList(db, keys[2], person, false);
    // If the issue did not succeed there is no holder line, and the basket simply opens without
    // that row.
    if (lines->Count() > 0) table.addHolding(*lines->item(0));
    table.row(2)->Cells[bcRemark] = QStringLiteral("Vertretung");

    // Declared after its parent window, so it is destroyed first and the window does not try to
    // delete an object on the stack.
    TBasketForm form(&window);
    form.showForm();
    // Marks the key with identifier N-07 and the bunch before a panel is opened. Any mode word
    // other than "issue" or "return" leaves the plain rows showing.
    form.controller().setMarkedRows({1, 2});
    if (mode == QLatin1String("issue")) form.controller().startMode(bmIssueToPerson);
    if (mode == QLatin1String("return")) form.controller().startMode(bmTakeBack);
    form.refreshFromTable();

    // Leaves six seconds for the screenshot, then asks for the program end before leaving the
    // event loop.
    QTimer::singleShot(6000, [] {
        requestProgramEnd();
        QApplication::quit();
    });
    return app.exec();
}
