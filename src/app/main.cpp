// Clavora: the main program. It sets up the foundation services and the shell's dialogs, then
// runs the start plan: a one-shot job, a hand-over to the running instance, or the main window.
#include "admin/AdminHooksInstallUnit.h"
#include "cards/CardPagesUnit.h"
#include "handover/FrameHistoryUnit.h"
#include "database/HistoryUnit.h"
#include "database/LogFileLockUnit.h"
#include "domain/UnitCV100DisplayTexts.h"
#include "domain/UnitCV100Globals.h"
#include "foundation/FileCtrl2.h"
#include "foundation/IniPathsUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "foundation/WideSLUnit.h"
#include "handover/FrameKeysUnit.h"
#include "handover/FrameTransferUnit.h"
#include "handover/FrameLimitsUnit.h"
#include "handover/HandoverHooksInstallUnit.h"
#include "output/HtmlToPdfUnit.h"
#include "import/ImportHooksInstallUnit.h"
#include "output/OutputHooksInstallUnit.h"
#include "output/OutputQuittungUnit.h"
#include "shell/FrameHelpUnit.h"
#include "shell/MainFormUnit.h"
#include "shell/MainProgramUnit.h"
#include "shell/WidgetPresenter.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

using namespace clavora;

int main(int argc, char** argv) {
    // The program zooms its windows itself: the toolkit's own scaling would zoom them twice.
    if (!qEnvironmentVariableIsSet("QT_ENABLE_HIGHDPI_SCALING")) qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication app(argc, argv);
    // Message boxes, the counted message pump and the access lock's wait panel are the
    // shell's from here on.
    installShellSeams();
    // The program's identity first: the registry values live under its key.
    SetPgmIdentity(PgmSet());
    // A relative data folder typed on the command line means one seen from here.
    makeStartOptionPathsAbsolute(PgmParams(), QDir::currentPath());
    QApplication::setApplicationName(PgmSet().Title);
    QApplication::setApplicationVersion(PgmSet().Version);
    // Log files lock the database's access-protection file like every other write.
    installLogFileAccessLock();
    // The domain's state and its start flags ("remind").
    initUnitCV100();
    installHandoverHooks(); // the tools' returns run through the real booking
    installOutputHooks();   // list prints and exports, spreadsheet files, message frames
    setKeepHtmlToPdfConverterWarm(true); // one converter per run for list PDFs
    installImportHooks();   // the table import window and the unattended import
    installAdminHooks();    // installing, uninstalling, the setup file, the data-folder check
    registerHelpPage();     // the help page (page 12)
    registerCardPages();    // the record cards replace their placeholders
    registerKeysPage();     // the keys card (page 5)
    registerHandoverPages(); // the journal page
    registerTransferPage();  // the transfer page (page 8)
    registerDeadlinesPage(); // the return-deadline page (page 9)
    installFieldDefinitionValues(); // document variables of receipts from the field table

    int rc = 0;
    {
        TProgramStartProbes probes;
        const TStartResult start = runStartPlan(TStartOptions::fromParams(PgmParams()), probes);
        rc = start.exitCode;
        if (start.runMessageLoop) {
            // "closeAtOnce" ends the program as soon as the window is up (smoke tests, CI).
            if (PgmParams().findParam(QStringLiteral("closeAtOnce")) > 0)
                QTimer::singleShot(0, probes.window(), &QWidget::close);
            rc = app.exec();
            if (rc == 0 && probes.window()) rc = probes.window()->exitStatus();
        }
    }
    // The databases go after the message loop, then the journal's buffered lines are written.
    resetShellGlobals();
    endHtmlToPdfConverter();
    (void)historyLog().flushAll(true, true);
    removeInstanceTempFolder();
    DeleteFilesOfLaterList();
    return rc;
}
