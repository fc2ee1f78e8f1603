#pragma once
// Where the signing programs of signature pads are. There is no vendor library: each program
// is an outside program, configured by its absolute path in the machine hive of the program's
// registry under the key its vendor uses, and started with an argument list.
//
//   Wacom      [SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\WacomGSS_signpro.exe] default value
//   signotec   [SOFTWARE\signotec\signoSign2] default value
//   pDoc       [SOFTWARE\WOW6432Node\pDoc Signer] "Setup Path" (a folder holding "pDoc Signer.exe")
//   StepOver   the first key below [SOFTWARE\WOW6432Node\StepOver] (else [SOFTWARE\StepOver]) whose
//              name holds "eSignatureOffice" (else "eSignatureSuite"), its value "Path"
//
// A path counts only when it is absolute and names an executable file.
#include <QString>
#include <QStringList>
#include <functional>

namespace clavora::platform {

enum class SignPadVendor { StepOver, Wacom, Signotec, PDoc };

// The program's path, or '' when none is configured or it names no executable file.
QString signPadProgramPath(SignPadVendor vendor);
bool isUsableProgram(const QString& path);

// Titles of the top-level windows on the desktop: on X (the display of $DISPLAY) the window
// manager's list of them; where no such list can be had (no X display, as under a pure
// Wayland session) none. Tests script a source.
using WindowTitleSource = std::function<QStringList()>;
QStringList visibleWindowTitles();
// The titles of the top-level windows of the X display named ('' or a display that does not
// answer: none).
QStringList x11WindowTitles(const QByteArray& displayName);
// Installs a source (empty: the real one); returns the previous one.
WindowTitleSource setWindowTitleSource(WindowTitleSource source);

} // namespace clavora::platform
