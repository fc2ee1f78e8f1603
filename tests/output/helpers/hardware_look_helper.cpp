// Shows one of the doors, cylinders, cabinets or journal pages (or the doors' print dialog) on
// a data folder that hardware_look_data_helper filled, for looking at it on a display.
//   hardware_look_helper <folder> <language file> <de|en> <zoom font size, 0: none>
//     <doors|cyls|cabinet|journal|print|plan|planwindow> [seconds]
// The page opens at 1500 x 950 on the first record of its class (the journal with every
// entry) and closes after the seconds (default 8). "plan" shows the doors card with its floor
// plan in the list's place (a plan picture of the first door's floor in the folder's
// Images/Floorplan, the door's symbol placed when it has none); "planwindow" takes that plan
// into the plan window as F8 does.
#include "cards/FloorplanDoorsUnit.h"
#include "cards/FloorplanFormUnit.h"
#include "cards/FrameCabinetUnit.h"
#include "cards/FrameCylsUnit.h"
#include "cards/FrameDoors2Unit.h"
#include "database/HistoryUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100DisplayTexts.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LngUnit.h"
#include "handover/FrameHistoryUnit.h"
#include "domain/ListFieldsUnit.h"
#include "output/PrintSettingsUnit.h"
#include "output/RecordListPrintUnit.h"
#include "platform/Presenter.h"
#include "shell/ContentFormUnit.h"
#include "shell/WindowFrameUnit.h"
#include "shell/ZoomUnit.h"
#include "support/doubles/RecordingPresenter.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTableWidget>
#include <QTimer>

#include <cstdlib>
#include <memory>
#include <string>

using namespace clavora;

namespace {
int64_t firstOf(TMiniDB& db, int cls) {
    TItemList ids;
    (void)db.fillActiveItemsOfClass(cls, ids);
    return ids.count() > 0 ? *ids.begin() : 0;
}
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 6) return 2;
    platform::RecordingPresenter quiet;
    platform::ScopedPresenter sp(quiet);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    TMiniDB& db = mainDB();
    if (!db.openDB(folder, QStringLiteral("Data"), "Clavora")) return 1;
    installDisplayBuilders(db);
    userAuth().setAll(UaYesAll);
    setHistoryDataFolder(folder);
    setHistoryLogSubfolder(QStringLiteral("Log"));
    setHistoryDatabase(&db);
    buildHistoryYearsList();
    const bool english = std::string(argv[3]) == "en";
    (void)LoadLngFile(GlobalLngEnv(), QString::fromLocal8Bit(argv[2]));
    SetUserLanguage(english ? kLangEnglish : kLangGerman, english ? 2 : 1);
    GlobalLngEnv()->setLanguage(english ? kLangEnglish : kLangGerman, english ? kLangEnglish : kLangGerman);
    {
        // The field definitions beside the language folder (System/Fields.csv).
        QFile fields(QFileInfo(QString::fromLocal8Bit(argv[2])).absolutePath() + QStringLiteral("/../Fields.csv"));
        if (fields.open(QIODevice::ReadOnly)) (void)fieldDefinitions().parse(fieldsTextToUtf8(fields.readAll()));
    }
    const int zoom = std::atoi(argv[4]);
    const std::string page = argv[5];
    const int seconds = argc > 6 ? std::atoi(argv[6]) : 8;

    std::unique_ptr<QWidget> shown;
    TContentForm* form = nullptr;
    if (page == "doors") {
        auto* card = new TFrameDoors2;
        shown.reset(card);
        card->resize(1500, 950);
        card->show();
        card->initFrame();
        card->refreshList();
        card->showItem(firstOf(db, rcDoor));
    } else if (page == "plan" || page == "planwindow") {
        const int64_t door = firstOf(db, rcDoor);
        const int64_t house = db.getFirstLinkedItem(door, rcBuilding);
        const QString floor = db.getItemFieldW(door, "flr");
        if (planOfDoor(door) == 0) {
            int64_t plan = planOfFloor(house, floor);
            if (plan == 0) plan = newFloorplanItem(house, floor, floorplanPictureFileName(house, floor));
            (void)newDoorSymbolItem(
                plan, TDoorCoord{260, 180, 40, 2, false, door, QStringLiteral("Hauptzugang")}, 3);
        }
        auto* card = new TFrameDoors2;
        shown.reset(card);
        card->resize(1500, 950);
        card->show();
        card->initFrame();
        card->refreshList();
        card->showItem(door);
        card->floorPlanBtnClick();
        if (page == "planwindow") QTimer::singleShot(300, card, [card] { card->floorPlanKey(); });
    } else if (page == "cyls") {
        auto* card = new TFrameCyls;
        shown.reset(card);
        card->resize(1500, 950);
        card->show();
        card->initFrame();
        card->setListView(TCylindersCardService::cvLockNumber, false, true);
        card->refreshList();
        card->showItem(firstOf(db, rcCylinder));
    } else if (page == "cabinet") {
        auto* card = new TFrameCabinet;
        shown.reset(card);
        card->resize(1500, 950);
        card->show();
        card->initFrame();
        card->refreshList();
        card->showItem(firstOf(db, rcKeyCabinet));
    } else if (page == "journal") {
        auto* journal = new TFrameHistory;
        shown.reset(journal);
        journal->resize(1500, 950);
        journal->show();
        journal->initFrame();
        journal->showJournalOf(0, 0, QString(), QString());
    } else if (page == "print") {
        form = new TContentForm;
        shown.reset(form);
        form->resize(1500, 950);
        form->show();
        QTimer::singleShot(200, [&db, form] {
            TRecordListPrint r;
            r.cls = rcDoor;
            r.shown = firstOf(db, rcDoor);
            TItemList doors;
            (void)db.fillActiveItemsOfClass(rcDoor, doors);
            r.listed.assign(doors.begin(), doors.end());
            r.shownChoice = FrameDoors2Unit::GetText(4);
            r.listedChoice = FrameDoors2Unit::GetText(5);
            r.failureText = QStringLiteral("Err #54r");
            (void)printRecordListWithDialog(r, form);
        });
    } else {
        return 2;
    }
    if (zoom > 0) {
        gZoomer().initFromForm(shown.get());
        gZoomer().setZoomFontSize(zoom, true);
    }
    QTimer::singleShot(seconds * 1000, [form] {
        if (form)
            if (TWindowFrame* w = form->topWindowFrame()) w->CancelBtn->click();
        if (TFloorplanForm* plan = floorplanForm(); plan && plan->isVisible()) plan->close();
        QTimer::singleShot(200, [] { QApplication::quit(); });
    });
    const int rc = app.exec();
    shown.reset();
    (void)db.closeDB();
    return rc;
}
