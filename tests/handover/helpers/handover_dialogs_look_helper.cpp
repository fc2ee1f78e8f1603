// Shows the holding details, barcode or double-lock dialog on made-up data, for looking at it
// on a display.
//   handover_dialogs_look_helper <empty folder> <language file> <de|en> <details|barcode|pairs>
//     [zoom font size] [seconds]
// The dialog opens over a plain main window and closes after the seconds (default 6).
#include "database/HolderUnit.h"
#include "database/ItemLockUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100DisplayTexts.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/ParamsUnit.h"
#include "handover/BarcodeFormUnit.h"
#include "handover/DoubleLockFormUnit.h"
#include "handover/DoubleLockUnit.h"
#include "handover/FristEdUnit.h"
#include "handover/TransferUnit.h"
#include "platform/Presenter.h"
#include "shell/ZoomUnit.h"
#include "support/doubles/RecordingPresenter.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QTimer>

#include <cstdlib>
#include <string>

using namespace clavora;

// The data is built first, with one real issue booked through an order so that there is a holding
// to show; the dialog itself opens from a timer once the event loop runs. The exit code is 2 for
// too few arguments and 1 when opening, saving or booking fails.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 5) return 2;
    platform::RecordingPresenter quiet;
    platform::ScopedPresenter sp(quiet);
    setStationName("LOOK@HOST");
    TShellGlobals globals;
    const TUseShellGlobals use(globals);
    TMiniDB& db = mainDB();
    if (!db.openDB(QString::fromLocal8Bit(argv[1]), QStringLiteral("Data"), "Clavora")) return 1;
    installDisplayBuilders(db);
    userAuth().setAll(UaYesAll);
    // The comparison is exact: a word other than "en", such as "EN", gives German without an
    // error.
    const bool english = std::string(argv[3]) == "en";
    (void)LoadLngFile(GlobalLngEnv(), QString::fromLocal8Bit(argv[2]));
    SetUserLanguage(english ? kLangEnglish : kLangGerman, english ? 2 : 1);
    GlobalLngEnv()->setLanguage(english ? kLangEnglish : kLangGerman, english ? kLangEnglish : kLangGerman);

    const int64_t cab = db.newNamedItem(rcKeyCabinet, "Schrank A", QByteArray());
    const int64_t key = db.newNamedItem(rcKey, "HS 1 Haupteingang", QByteArray());
    db.setItemField(key, "cnt", "4");
    db.setItemField(key, "total", "5");
    const int64_t key2 = db.newNamedItem(rcKey, "GS 3 Lager", QByteArray());
    const int64_t key3 = db.newNamedItem(rcKey, "Tresor innen", QByteArray());
    const int64_t person = db.newNamedItem(rcPerson, "Meier, Anna", QByteArray());
    db.setItemField(person, "Abt", "Verwaltung");
    db.setItemField(key, "bc", "4006381333931");
    db.linkItems(key, cab, rcKey, rcKeyCabinet);
    db.releaseCurrentItem();
    if (db.saveDB() != rOk) return 1;
    TTransferOrder o;
    o.ItemId = key;
    o.Count = 1;
    o.CopyId = QStringLiteral("G-17");
    o.Remark = QStringLiteral("Ersatz für verlorenen Schlüssel");
    o.Date = GetLocalPackedDate();
    // Person and cabinet are both plain int64_t ids, so the compiler cannot tell if they are
    // swapped; the person comes first.
    setOrderEndpoints(o, tmIssue, person, cab);
    if (!o.execute()) return 1;
    (void)addDoubleLock(db, key, key2, QStringLiteral("Tresor außen"));
    (void)addDoubleLock(db, key, key3, QString());

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Clavora"));
    window.resize(1200, 800);
    window.show();
    if (argc > 5) {
        gZoomer().initFromForm(&window);
        gZoomer().setZoomFontSize(std::atoi(argv[5]), true);
    }
    // Arguments count by position, so the seconds can only be given after a zoom size. Text that
    // is no number gives 0, which closes the dialog almost at once.
    const int seconds = argc > 6 ? std::atoi(argv[6]) : 6;
    const std::string what = argv[4];
    // Capturing by reference works because main's locals live until app.exec() returns.
    QTimer::singleShot(200, [&] {
        // Runs the dialog in its own nested event loop, in which the closing timer fires: 6
        // seconds become 6000 ms. With the dialog as the timer's context, the call is dropped if
        // the dialog is destroyed earlier.
        const auto close = [seconds](QDialog& d) {
            QTimer::singleShot(seconds * 1000, &d, [&d] { d.reject(); });
            return d.exec();
        };
        if (what == "details") {
            // item(0) relies on the issue booked above. The list is not kept past this statement,
            // so the dialog gets a clone.
            const auto h = createOwnersInfoList(db, key, person, false)->item(0)->clone();
            (void)showFristEdForm(h.get(), &window, [&](TFristEdForm& f) { return close(f); });
        } else if (what == "barcode") {
            (void)showBarcodeForm(key, &window, [&](TBarcodeForm& f) { return close(f); });
        } else {
            // Words other than "details" and "barcode" end up here, not just "pairs".
            showDoubleLockForm(key, &window, [&](TDoubleLockForm& f) { return close(f); });
        }
        // The main window is still open after the dialog, so the loop has to be ended explicitly.
        app.quit();
    });
    return app.exec();
}
