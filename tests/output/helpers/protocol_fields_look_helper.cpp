// Shows the column choice of the handover protocol over a plain main window, for looking at it
// on a display.
//   protocol_fields_look_helper <empty folder> <language file> <de|en> [zoom font size] [seconds]
// The dialog closes after the seconds (default 6).
#include "database/ItemLockUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/ParamsUnit.h"
#include "output/HandoverProtocolFieldsFrameUnit.h"
#include "platform/Presenter.h"
#include "shell/ContentFormUnit.h"
#include "shell/WindowFrameUnit.h"
#include "shell/ZoomUnit.h"
#include "support/doubles/RecordingPresenter.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <cstdlib>
#include <string>

using namespace clavora;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 4) return 2;
    // Declared before the scoped installer so that it outlives it; boxes sent to the presenter go
    // to this recorder.
    platform::RecordingPresenter quiet;
    platform::ScopedPresenter sp(quiet);
    setStationName("LOOK@HOST");
    TShellGlobals globals;
    const TUseShellGlobals use(globals);
    TMiniDB& db = mainDB();
    // The exit codes tell the failures apart: 2 for too few arguments, 1 for a database that does
    // not open.
    if (!db.openDB(QString::fromLocal8Bit(argv[1]), QStringLiteral("Data"), "Clavora")) return 1;
    userAuth().setAll(UaYesAll);
    const bool english = std::string(argv[3]) == "en";
    (void)LoadLngFile(GlobalLngEnv(), QString::fromLocal8Bit(argv[2]));
    SetUserLanguage(english ? kLangEnglish : kLangGerman, english ? 2 : 1);
    GlobalLngEnv()->setLanguage(english ? kLangEnglish : kLangGerman, english ? kLangEnglish : kLangGerman);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Clavora"));
    auto* form = new TContentForm;
    window.setCentralWidget(form);
    window.resize(1200, 800);
    window.show();
    // Without a fifth argument the zoomer is never set up, so the window keeps its own font size.
    if (argc > 4) {
        gZoomer().initFromForm(&window);
        gZoomer().setZoomFontSize(std::atoi(argv[4]), true);
    }
    // Text that is not a number gives 0 here, and the dialog then closes as soon as its event loop
    // runs.
    const int seconds = argc > 5 ? std::atoi(argv[5]) : 6;
    // The closing timer has to be started before the dialog call, because that call returns only
    // once the dialog is closed. With the default of 6 the dialog closes about 6.2 seconds after
    // the event loop starts. The form is the timer's context object, so the timer is dropped if
    // the form goes first.
    QTimer::singleShot(200, [&] {
        QTimer::singleShot(seconds * 1000, form, [form] {
            if (TWindowFrame* w = form->topWindowFrame()) w->closeWith(kResultClosed);
        });
        (void)showHandoverProtocolFieldsDialog(form);
        // Reached however the dialog ends, so closing it by hand also ends the program early.
        app.quit();
    });
    return app.exec();
}
