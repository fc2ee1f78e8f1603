/*
 * Turns the shell's virtual administration calls into calls of the administration's free
 * functions, so the shell needs to know only the hook interface. The hook object has no data
 * members: what a call needs comes from its parameters, PgmSet() or gMainForm(). Most methods pass
 * straight through; the installation ones also choose how messages are shown, turn a report into a
 * success flag and tidy the registry. The path begins with the free installAdminHooks at the end,
 * which prepares the install code and then hands over the one object that receives the calls.
 */
#include "admin/AdminHooksInstallUnit.h"

#include "admin/BulkToolRunUnit.h"
#include "admin/ChangeLogFormUnit.h"
#include "admin/ClientDataFormsUnit.h"
#include "admin/DataFoldersFrameUnit.h"
#include "admin/DemoDataFormUnit.h"
#include "admin/DemoTourUnit.h"
#include "admin/FieldAdminFormUnit.h"
#include "admin/InstallFormUnit.h"
#include "admin/InstallUnit.h"
#include "admin/KeysHoldersFrameUnit.h"
#include "admin/KsToolFormUnit.h"
#include "admin/MassRenameFormUnit.h"
#include "admin/RelationsFormUnit.h"
#include "admin/SettingsFrameUnit.h"
#include "admin/StockCountUnit.h"
#include "admin/TextContentFrameUnit.h"
#include "admin/SetupBuilderUnit.h"
#include "admin/UninstallUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "foundation/RegistryUnit.h"
#include "platform/Presenter.h"
#include "shell/ContentFormUnit.h"
#include "shell/MainFormUnit.h"

#include <QDir>

#include <memory>

namespace clavora {

// ----- installation ----------------------------------------------------------------------------

bool TAdminToolHooks::makeSetupFile() {
    // Only the start option asks for it, from a script: its messages go to standard error and
    // nothing waits for a click.
    platform::LoggingPresenter logging;
    // Declared after the presenter it refers to, so it is destroyed first and never outlives it.
    const platform::ScopedPresenter unattended(logging);
    // The namespace prefix is needed: inside the class the bare name finds this method, which
    // would call itself without end.
    return clavora::makeSetupFile();
}

namespace {
// The stored program path ("Exec") of a program that is gone no longer points anywhere.
void forgetUninstalledProgram(const QString& exePath) {
    // The path may be stored per user (false) or per machine (true), so both places are checked
    // independently.
    for (const bool machine : {false, true}) {
        const QString exec = StoredPathToLocal(readRegString(machine, QStringLiteral("Exec")));
        // Only a value naming exactly this program is removed, so the entry of another installed
        // copy stays. Cleaning both sides lets different spellings match: "/opt/a/../b/x" equals
        // "/opt/b/x".
        if (exec.isEmpty() || QDir::cleanPath(exec) != QDir::cleanPath(exePath)) continue;
        TRegistry2 reg(machine ? platform::RegistryHive::LocalMachine : platform::RegistryHive::CurrentUser);
        if (reg.openKey(PgmSet().RegistryKey, false)) (void)reg.deleteValue(QStringLiteral("Exec"));
    }
}
} // namespace

// Returns true only when the report's code is rOk and its Failed list is empty. Entries left over
// do not count as failure: they turn the message into a warning, and the result stays true.
bool TAdminToolHooks::uninstallByLog() {
    // A file that could not be deleted is a failed uninstall, though its report is whole.
    const TInstallOptions options = fillProgramDescriptor();
    const TUninstallReport report = clavora::uninstallByLog(options, PgmSet().PgmFolder);
    const bool done = report.Code == rOk && report.Failed.isEmpty();
    // Runs only after full success, so a partly failed uninstall keeps the stored path. The folder
    // gets its trailing separator first, because the file name is simply appended.
    if (done) forgetUninstalledProgram(FolderWithTrailingBackslash(PgmSet().PgmFolder) + options.ExeName);
    if (!done)
        MsgError(uninstallReportText(report));
    else if (!report.EntriesLeft.isEmpty())
        MsgWarning(uninstallReportText(report));
    else
        MsgInfo(uninstallReportText(report));
    return done;
}

TResultRec TAdminToolHooks::installByCommandString(const QString& command, bool& startedProgram) {
    TInstallOptions options = fillProgramDescriptor();
    // The options are local to this call and carry results back as well: ProgramStarted and
    // FailedWrites are read after the install, so this call must come first. Failed writes only
    // add a warning; the returned record is passed on unchanged.
    const TResultRec rec = doInstall_byCommandlineParameter(command, options);
    startedProgram = options.ProgramStarted;
    if (!options.FailedWrites.isEmpty()) MsgWarning(failedInstallWritesText(options.FailedWrites));
    return rec;
}

bool TAdminToolHooks::showInstallWindow(QWidget* mainWindow) {
    return showCVInstallWin(mainWindow);
}

void TAdminToolHooks::showDataFoldersWindow() {
    clavora::showDataFoldersWindow(contentFormOf(gMainForm()));
}

void TAdminToolHooks::showTextWindow(QWidget* owner, const QString& germanTitle, const QString& text,
                                     bool readOnly, bool wordWrap) {
    (void)clavora::showTextWindow(std::make_unique<TTextContentFrame>(), contentFormOf(owner), germanTitle,
                                  text, readOnly, wordWrap);
}

// ----- analysis lists --------------------------------------------------------------------------

void TAdminToolHooks::showKeysAndHoldersWindow() {
    showKeysAndHolders(contentFormOf(gMainForm()));
}

void TAdminToolHooks::showChangeLog() {
    clavora::showChangeLog(contentFormOf(gMainForm()));
}

void TAdminToolHooks::showRelationsWindow() {
    showRelations(contentFormOf(gMainForm()));
}

// ----- client data -----------------------------------------------------------------------------

void TAdminToolHooks::showKeySystemsDialog() {
    (void)showKeySystemsForm(gMainForm());
}

bool TAdminToolHooks::showTabWordingDialog(QWidget* mainWindow, int cls) {
    return editTabWording(mainWindow, cls);
}

void TAdminToolHooks::showSettingsPage(QWidget* mainWindow, bool atTemplates) {
    showSettingsFrame(mainWindow, atTemplates);
}

void TAdminToolHooks::showDatabaseChoice() {
    (void)clavora::showDatabaseChoice();
}

void TAdminToolHooks::showDemoDataDialog() {
    (void)showDemoData(false);
}

// ----- bulk tools ------------------------------------------------------------------------------

void TAdminToolHooks::runStockCountImport() {
    (void)runBulkTool(nullptr, [](const TToolHooks& hooks) {
        TToolResult r;
        // A false result from the import is reported as NotConfirmed; otherwise the result keeps
        // its default status.
        if (!importInventoryCounts(hooks)) r.status = TToolStatus::NotConfirmed;
        return r;
    });
}

void TAdminToolHooks::exportStockCountTemplate() { (void)exportInventoryTemplate(); }

// The run refreshes the pages itself.
void TAdminToolHooks::showDatabaseEditor() { (void)showDBAdmin(); }

bool TAdminToolHooks::showMassRenameDialog() { return showMassRename(); }

bool TAdminToolHooks::showKsToolForm() { return runKsTool(); }

bool TAdminToolHooks::showCabinetToolForm() { return runCabinetTool(); }

int64_t TAdminToolHooks::chooseKeySystem(const QString& title) { return chooseKeySystemDialog(title); }
// The optional lets a caller tell a missing answer from any number, 0 included, which the plain
// int64_t of chooseKeySystem cannot do.
std::optional<int64_t> TAdminToolHooks::chooseKeySystemOrNone(const QString& title) {
    return chooseKeySystemOrNoneDialog(title);
}

int64_t TAdminToolHooks::chooseBuilding(const QString& title) { return chooseBuildingDialog(title); }

TResultRec TAdminToolHooks::extractSystemFiles(const QString& folder) {
    return installCvTEMP(folder);
}

void TAdminToolHooks::prepareDemoTour(QWidget* mainWindow) {
    ensureDemoTour(mainWindow);
}
void TAdminToolHooks::startDemoTour() {
    // Needs the prefix for the same reason as makeSetupFile: without it the method would recurse.
    clavora::startDemoTour();
}
void TAdminToolHooks::stopDemoTour() {
    endDemoTour();
}
void TAdminToolHooks::retextDemoTour() {
    demoTourLanguageChanged();
}
void TAdminToolHooks::placeDemoTour() {
    relayoutDemoTour();
}

// The install unit is initialised before the hooks are handed over, so no hook call can reach it
// unprepared. The second line is no recursion: the argument selects the overload that takes
// ownership of the hook object.
void installAdminHooks() {
    initInstallUnit();
    installAdminHooks(std::make_unique<TAdminToolHooks>());
}

} // namespace clavora
