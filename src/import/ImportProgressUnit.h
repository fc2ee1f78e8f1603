#pragma once
// What the planning-file imports share around their runs: the owner of their wait panels (the
// tool frame's TWaitPanelToolProgress over the main window), the choice of the file to
// import (a seam the tests replace), and one pass of an import under the tool frame (file
// lock, whole database reserved, reload, one update bracket, one save).
#include "domain/ToolFrameUnit.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

namespace clavora {

// The widget the imports' wait panels cover: the main window's page area; null without one.
QWidget* importPanelOwner();

// The import windows stand as application windows with a taskbar button of their own (the
// main window steps aside while they are open): no transient of the main window, and closing
// one never ends the program.
void giveOwnTaskbarButton(QWidget* window);

// An import window's minimise request minimises the program: the main window goes with it when
// it is shown, while a main window that stepped aside for the import stays hidden (it would
// come up in the taskbar as a blocked window). Restoring the import window restores the main
// window it minimised, with its state (maximised, say) kept.
class TMinimiseWithMain {
public:
    // Called on the window's state change.
    void windowStateChanged(QWidget* window);

private:
    QPointer<QWidget> m_minimisedMain;
};

// The file to import, '' when cancelled: title, default extension (".xml") and filter
// ("XML  (*.xml)|*.xml|all files|*.*").
using TImportFileChooser = std::function<QString(const QString& title, const QString& filter)>;
TImportFileChooser setImportFileChooser(TImportFileChooser chooser);
QString chooseImportFile(const QString& title, const QString& filter);

// Whether the user lacks a right that a pass (below) asks, refused as the pass refuses it (a
// right limited to the user's key cabinets too: a plan writes records of every cabinet). The
// refusal is shown. Asked when a planning-file import starts, before a file is chosen.
[[nodiscard]] bool isImportPassDenied();

// Where a step of the database's save stands in the save's stretch of a bar, 0 to 1: the file's
// steps take its first quarter, the change journal's keeping of the import's lines (one a record
// written; most of the save's time) the rest.
double saveStretchAt(int32_t done, int32_t of);

// Whether the pass's bar goes on through its save: an importing pass's save (the whole database
// file and the journal of every record written) takes more than half of a large import.
enum class TPassSave { Untold, OnTheBar };
// What a pass the user cancelled keeps: what it wrote so far (saved), or nothing.
enum class TPassCancel { KeepsWritten, KeepsNothing };

// One pass of a locking-plan import under the tool frame: the rights to edit key systems, keys
// and doors (the plans make doors and link them to keys and cylinders), the file lock, the
// whole database reserved, the reload, one bracket whose end is the pass's one save. With
// TPassSave::OnTheBar the work's total takes the first part of the bar and the save's steps the rest.
TToolResult runImportPass(TToolProgress* progress, int32_t progressEvery,
                          const std::function<void(TToolContext&, TToolResult&)>& work,
                          TPassSave save = TPassSave::Untold, TPassCancel cancel = TPassCancel::KeepsWritten);

// The key-system number of a plan's key system by its name. The importing pass finds or makes
// its record inside its own update bracket (it holds the lock and has reloaded), so that a
// failed or cancelled import leaves neither record nor name; the checking pass writes nothing: it finds the
// record, or else tells the number a new one would get. 0 when no number is free (or the record could not be
// made).
int64_t importKeySystemNumber(const QString& name, bool checking);

} // namespace clavora
