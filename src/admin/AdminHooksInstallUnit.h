#pragma once
// The administration's side of the calls the shell makes into it (shell/SubsystemHooksUnit.h).
// Each group of overrides belongs to one part of the administration; the rest keep the
// shell's placeholders until their windows exist.
#include "shell/SubsystemHooksUnit.h"

namespace clavora {

class TAdminToolHooks final : public TAdminHooks {
public:
    // Installation: the installer file, the uninstaller, the install from a start option, the
    // install dialog (admin/InstallUnit.h and its neighbours) and the data-folder check.
    bool makeSetupFile() override;
    bool uninstallByLog() override;
    TResultRec installByCommandString(const QString& command, bool& startedProgram) override;
    bool showInstallWindow(QWidget* mainWindow) override;
    void showDataFoldersWindow() override;
    // A text in its window (admin/TextContentFrameUnit.h).
    void showTextWindow(QWidget* owner, const QString& germanTitle, const QString& text, bool readOnly,
                        bool wordWrap) override;

    // The analysis lists: keys and holders, the detailed change log, the relations
    // (admin/KeysHoldersFrameUnit.h, admin/ChangeLogFormUnit.h, admin/RelationsFormUnit.h).
    void showKeysAndHoldersWindow() override;
    void showChangeLog() override;
    void showRelationsWindow() override;

    // Client data: the key-system names and the words of a page's records
    // (admin/ClientDataFormsUnit.h).
    void showKeySystemsDialog() override;
    bool showTabWordingDialog(QWidget* mainWindow, int cls) override;

    // The settings page with its template page (admin/SettingsFrameUnit.h).
    void showSettingsPage(QWidget* mainWindow, bool atTemplates) override;
    void showDatabaseChoice() override;

    // Invented records (admin/DemoDataFormUnit.h).
    void showDemoDataDialog() override;

    // Bulk tools: stock-taking (admin/StockCountUnit.h), the field administrator
    // (admin/FieldAdminFormUnit.h), mass renaming (admin/MassRenameFormUnit.h) and the
    // key-system and cabinet tools (admin/KsToolFormUnit.h).
    void runStockCountImport() override;
    void exportStockCountTemplate() override;
    void showDatabaseEditor() override;
    bool showMassRenameDialog() override;
    bool showKsToolForm() override;
    bool showCabinetToolForm() override;
    int64_t chooseKeySystem(const QString& title) override;
    std::optional<int64_t> chooseKeySystemOrNone(const QString& title) override;
    int64_t chooseBuilding(const QString& title) override;

    // The demo tour (admin/DemoTourUnit.h).
    TResultRec extractSystemFiles(const QString& folder) override;
    void prepareDemoTour(QWidget* mainWindow) override;
    void startDemoTour() override;
    void stopDemoTour() override;
    void retextDemoTour() override;
    void placeDemoTour() override;
};

// Puts the administration's hooks in force (the program calls it at start).
void installAdminHooks();

} // namespace clavora
