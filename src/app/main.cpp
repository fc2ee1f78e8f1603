// Clavora: the main program. Until the shell is built it sets up the foundation services and
// opens the empty main window.
#include "database/LogFileLockUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "foundation/SelfLoadSectionsUnit.h"
#include "foundation/WideSLUnit.h"

#include <QApplication>
#include <QFileInfo>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>

using namespace clavora;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Clavora"));

    // The appended sections are searched from the end of our own image on.
    setSectionSearchStart(kProgramSectionSearchStart);
    // Log files lock the database's access-protection file like every other write.
    installLogFileAccessLock();

    // The language file beside the program.
    const QString lngFile = PgmSet().ExeFolder + QStringLiteral("System/Languages/Clavora.lng");
    PgmSet().LngFileInExeFolder = QFileInfo::exists(lngFile);
    if (!LoadLngFile(GlobalLngEnv(), lngFile))
        std::fprintf(stderr, "Language file not found: %s\n", qPrintable(lngFile));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Clavora"));
    window.resize(1024, 700);
    window.show();

    // "closeAtOnce" ends the program as soon as the window is up (smoke tests, CI).
    if (PgmParams().findParam(QStringLiteral("closeAtOnce")) > 0)
        QTimer::singleShot(0, &window, &QMainWindow::close);

    const int rc = app.exec();
    removeInstanceTempFolder();
    DeleteFilesOfLaterList();
    return rc;
}
