// Shows the plan window on a made-up plan with door symbols, for looking at it on a display.
//   floorplan_look_helper <empty folder> <plan picture> <language file> <de|en> <zoom> <rotation>
//     [editor|props|hover] [seconds] [zoom font size]
// The window opens maximised on the floor "EG" of "Haus Nord" with six symbols, at the zoom
// and rotation given, a door hint shown (or the symbol editor, or the properties dialog), and
// closes after the seconds (default 8).
#include "cards/FloorplanDoorsUnit.h"
#include "cards/FloorplanFormUnit.h"
#include "cards/FloorplanFrameUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100DisplayTexts.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LngUnit.h"
#include "shell/ZoomUnit.h"
#include "platform/Presenter.h"
#include "support/doubles/RecordingPresenter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>

#include <cstdlib>
#include <string>

using namespace clavora;

// Builds a small database, saves it, places the picture and the door symbols, and only then opens
// the window. There is no exec call here, so the timers can fire only while a later call such as
// openFloorplan processes events. That is why the poll timer is armed before the window is opened:
// its callback waits for the visible frame, sets up the view and schedules the closing.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 7) return 2;
    platform::RecordingPresenter quiet;
    platform::ScopedPresenter sp(quiet);
    TShellGlobals globals;
    const TUseShellGlobals use(globals);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    TMiniDB& db = mainDB();
    if (!db.openDB(folder, QStringLiteral("Data"), "Clavora")) return 1;
    installDisplayBuilders(db);
    userAuth().setAll(UaYesAll);
    // Exactly "en" selects English; every other value falls back to German.
    const bool english = std::string(argv[4]) == "en";
    (void)LoadLngFile(GlobalLngEnv(), QString::fromLocal8Bit(argv[3]));
    SetUserLanguage(english ? kLangEnglish : kLangGerman, english ? 2 : 1);
    GlobalLngEnv()->setLanguage(english ? kLangEnglish : kLangGerman, english ? kLangEnglish : kLangGerman);

    const int64_t house = db.newNamedItem(rcBuilding, "Haus Nord", QByteArray());
    const char* names[] = {"Büro 1", "Lager", "Flur", "Küche", "WC", "Eingang"};
    // Runs parallel to names: x and y on the plan, then the value passed as the fourth member of
    // TDoorCoord. "Büro 1" thus sits at 400, 115 with 2.
    const int places[][3] = {{400, 115, 2}, {400, 220, 0}, {250, 420, 4}, {550, 420, 4}, {660, 300, 4}, {120, 580, 4}};
    const int64_t cylinder = db.newNamedItem(rcCylinder, "Z-101", QByteArray());
    const int64_t key = db.newNamedItem(rcKey, "S-1", QByteArray());
    db.linkItems(key, cylinder, rcKey, rcCylinder);
    std::vector<int64_t> doors;
    for (const char* n : names) {
        const int64_t d = db.newNamedItem(rcDoor, n, QByteArray());
        db.setItemField(d, "flr", "EG");
        db.linkItems(d, house, rcDoor, rcBuilding);
        doors.push_back(d);
    }
    // Only "Büro 1" gets the cylinder, and through it the key S-1; the other five doors stay
    // without one.
    db.linkItems(doors[0], cylinder, rcDoor, rcCylinder);
    db.releaseCurrentItem();
    if (db.saveDB() != rOk) return 1;
    const QString picture = floorplanPictureFileName(house, QStringLiteral("EG"));
    // QFile::copy neither creates folders nor overwrites an existing target, so the path is made
    // first, and a picture left from an earlier run ends the program with 1.
    QDir().mkpath(QFileInfo(picture).absolutePath());
    if (!QFile::copy(QString::fromLocal8Bit(argv[2]), picture)) return 1;
    const int64_t plan = newFloorplanItem(house, QStringLiteral("EG"), picture);
    for (size_t i = 0; i < doors.size(); ++i) {
        // The first symbol alone carries a text of its own; the others pass an empty one.
        TDoorCoord c{places[i][0], places[i][1], 40, static_cast<uint8_t>(places[i][2]), false, doors[i],
                     i == 0 ? QStringLiteral("Haupteingang Verwaltung") : QString()};
        (void)newDoorSymbolItem(plan, c, 3);
    }

    const int zoom = std::atoi(argv[5]);
    const int rotation = std::atoi(argv[6]);
    const std::string mode = argc > 7 ? argv[7] : "";
    const int seconds = argc > 8 ? std::atoi(argv[8]) : 8;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TFloorplanForm* form = floorplanForm();
        // Until the form is visible and has its frame, each tick just returns and the timer tries
        // again.
        if (!form || !form->isVisible() || !form->frame()) return;
        // Stopped before anything else, so the setup runs once even if a call below processes
        // events itself.
        poll.stop();
        // Zoom goes up in steps to at least the wanted value, then down if it is above it. The
        // bounds 200 and 12 end the loops for values out of reach: asking for 500 stops once 200
        // is reached. The rotation turns until it equals the argument.
        TFloorPlanFrame* frame = form->frame();
        while (frame->view().viewKey.zoom < zoom && frame->view().viewKey.zoom < 200) frame->zoomIn();
        while (frame->view().viewKey.zoom > zoom && frame->view().viewKey.zoom > 12) frame->zoomOut();
        while (frame->view().viewKey.rotation != rotation) frame->rotateRight();
        (void)frame->selectSymbolOfDoor(doors[1], false);
        // The plan position of "Büro 1", converted in place because hoverAtView takes view
        // coordinates.
        int32_t x = 400, y = 115;
        frame->view().planToView(x, y);
        if (mode == "editor") {
            // The editor is meant for "Büro 1", so the selection of "Lager" made above is replaced
            // first.
            frame->view().activeSymbol = 0;
            (void)frame->selectSymbolOfDoor(doors[0], false);
            frame->openSymbolEditor();
        } else if (mode == "props") {
            // Delayed so that this callback can still arm the closing timer below, even if the
            // dialog call returns only once the dialog is closed.
            QTimer::singleShot(100, [frame] { frame->editPlanProps(); });
        } else {
            frame->hoverAtView(QPoint(x, y));
        }
        // The properties dialog is rejected first and the window closed 100 ms later, which gives
        // the dialog call time to return. Both are looked up again at that moment, as either may
        // be gone by then.
        QTimer::singleShot(seconds * 1000, [] {
            if (TFloorplanPropsForm* p = floorplanPropsForm()) p->reject();
            QTimer::singleShot(100, [] {
                if (TFloorplanForm* f = floorplanForm()) f->close();
            });
        });
    });
    poll.start(20);
    if (argc > 9) {
        // The program's zoom step: the window's font grows like the main window's.
        gZoomer().initFromForm(&ensureFloorplanForm());
        // Done before openFloorplan, on the form that ensureFloorplanForm supplies, so the window
        // already opens with this font size.
        gZoomer().setZoomFontSize(std::atoi(argv[9]), true);
    }
    (void)openFloorplan(house, QStringLiteral("EG"), 0, false);
    (void)db.closeDB();
    return 0;
}
