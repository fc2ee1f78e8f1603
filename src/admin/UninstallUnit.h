#pragma once
// The uninstaller: removes what an install wrote, working from the install log below the
// program folder, and removes the manifests (uninstall entries) that name that folder.
//
// It deletes only regular files whose real path lies inside the program folder, plus the
// menu entries and desktop icons it recorded (.desktop files that start this very program, in
// the desktop folder or one of the two applications folders);
// it follows no link, keeps the data files (".ada", ".alg", ".filg", ".bdb") and removes only
// folders that it made and that are empty, and then the folder above each of them when that is
// left empty. A running program file can be deleted here, so
// nothing is left for later; a file that cannot be deleted is reported and stays, and then the
// log and the manifests stay too, so that the uninstall can be run again. The manifests are
// looked for in the user's folder and in the prefix's own (an install outside a home).
// Once the program's files are gone, the menu entry and desktop icon that a user's own process
// wrote after an install with administrator rights go too: those his entries log lists, and
// those under the installer's own names, each only while it is a .desktop file (no link) in
// one of his shortcut folders that starts this very program. They are looked for in the
// running user's places, and as administrator in the home of the user the install log names
// and of the user who asked for the rights, acting with that user's file rights there.
#include "admin/InstallUnit.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace clavora {

struct TUninstallReport {
    TStandardResult Code = rOk; // rFileNotFound: no log (or an empty one), nothing done
    QStringList Removed;        // files deleted
    QStringList Kept;           // data files that stay
    QStringList Refused;        // lines naming something outside the program, a link or no regular file
    QStringList Failed;         // files that could not be deleted
    QStringList RemovedDirs;
    QStringList RemovedManifests;
    // Menu entries and desktop icons of a user's own process that could not be removed (or no
    // longer start this program); his entries log stays while one of its entries does.
    QStringList EntriesLeft;
};

// The lines of a log named "File=" and "Dir=" (prefixes without regard to case), in log order.
struct TInstallLogEntries {
    QStringList Files;
    QStringList Dirs;
};
TInstallLogEntries parseInstallLog(const QByteArray& text);
// The log is read up to this size.
constexpr int64_t kMaxInstallLogBytes = 16ll * 1024 * 1024;

// A data file of the user, never deleted.
bool isKeptDataFile(const QString& path);

// Uninstalls the program in pgmFolder (with trailing '/').
TUninstallReport uninstallByLog(const TInstallOptions& options, const QString& pgmFolder,
                                const TInstallPlaces& places = defaultInstallPlaces());

// What the uninstaller tells at its end: done (with the data files kept and the entries that
// stayed), or the files that stayed and that the log and the entry were kept for another run.
QString uninstallReportText(const TUninstallReport& report);

// The manifest of productName whose program lies in folder; '' when there is none.
QString findUninstallKey(const QString& productName, const QString& folder, const QString& manifests);
// Test seam: how the uninstaller deletes a file (true when it is gone). An empty function puts
// the real removal back; returns the previous one.
using TUninstallRemoveFile = std::function<bool(const QString&)>;
TUninstallRemoveFile setUninstallRemoveFile(TUninstallRemoveFile remove);

// Removes up to three such manifests; the names removed.
QStringList deleteUninstallEntries(const QString& productName, const QString& folder, const QString& manifests);

} // namespace clavora
