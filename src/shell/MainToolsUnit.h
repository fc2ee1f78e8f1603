#pragma once
// The main window's tools without widgets: swapping the department and number fields of every
// person, the sandbox command, the startup entry of the deadline check, the notice of the
// open-source components, the messages for dropped files and safe file names.
#include "domain/ToolFrameUnit.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace clavora {

class TShellServices;

// Swaps "Abt" and "Nr" of every person (class 5) under the tool frame: the rights to edit key
// systems, the settings and persons, a Yes/Cancel question, the access lock, the whole
// database reserved, reload, one update bracket (its end saves). Running it twice restores
// the values.
TToolResult swapPersonDeptAndNumber(const TToolHooks& hooks);

// The sandbox command: in the sandbox asks to leave it (Yes: logout, which offers to delete
// it); in time travel only the information; otherwise asks to make one and, when no input is
// active, makes it and logs out so that the login opens the sandbox. Needs a ready database.
// What it did.
enum class TSandboxOutcome { NotReady, TimeTravel, Declined, InputActive, Failed, LoggedOut };
TSandboxOutcome runSandboxCommand(TShellServices& services, const std::function<void()>& logout);

// The user's autostart folder ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart).
QString autostartFolder();
// The file name (without ".desktop") of the deadline check's startup entry.
QString deadlineCheckEntryName();
// Writes the startup entry that runs program with "DeadlineCheck"; false when it cannot be
// written.
bool createDeadlineCheckAutostart(const QString& program, const QString& folder);

// A name usable as one file name: path separators, control characters and characters that
// other systems refuse become "_", leading dots and blanks and trailing blanks go; fallback
// when nothing is left.
QString safeFileName(const QString& name, const QString& fallback);

// The notice of the open-source components the program is built from.
QString componentLicensesText();

// The plain messages shown for dropped files: their number, then the first file's name.
QStringList droppedFilesMessages(const QStringList& files);

} // namespace clavora
