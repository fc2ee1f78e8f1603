// Clavora: the main program. It sets up the foundation services and the shell's dialogs and
// opens the main window with its (still empty) content window.
#include "database/LogFileLockUnit.h"
#include "domain/UnitCV100DisplayTexts.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "foundation/SelfLoadSectionsUnit.h"
#include "foundation/WideSLUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/WidgetPresenter.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

using namespace clavora;

namespace {

// What every way out of the run leaves behind it.
void endOfRun() {
    removeInstanceTempFolder();
    DeleteFilesOfLaterList();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Message boxes, the counted message pump and the access lock's wait panel are the
    // shell's from here on.
    installShellSeams();
    // The program's identity first: the registry values live under its key.
    SetPgmIdentity(PgmSet());
    QApplication::setApplicationName(PgmSet().Title);
    QApplication::setApplicationVersion(PgmSet().Version);

    // The appended sections are searched from the end of our own image on.
    setSectionSearchStart(kProgramSectionSearchStart);
    // Log files lock the database's access-protection file like every other write.
    installLogFileAccessLock();

    // The language file the program carries in its own sections, else the one on disk; the
    // program does not run without one.
    if (!EnsureLanguageFile(GlobalLngEnv(), PgmSet())) {
        MsgError(ProgramFilesMissingText());
        endOfRun();
        return 1;
    }

    // The domain's state and the display texts of every record class, then its words in the
    // interface language.
    initUnitCV100();
    initSharedTexts();

    QMainWindow window;
    window.setWindowTitle(PgmSet().Title);
    window.setCentralWidget(new TContentForm);
    window.resize(1024, 700);
    window.show();

    // "closeAtOnce" ends the program as soon as the window is up (smoke tests, CI).
    if (PgmParams().findParam(QStringLiteral("closeAtOnce")) > 0)
        QTimer::singleShot(0, &window, &QMainWindow::close);

    const int rc = app.exec();
    // The databases go after the message loop, before the program's last clean-up.
    resetShellGlobals();
    endOfRun();
    return rc;
}
