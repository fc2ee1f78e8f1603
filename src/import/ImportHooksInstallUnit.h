#pragma once
// The import's side of the calls the shell makes into it (shell/SubsystemHooksUnit.h).
#include "shell/SubsystemHooksUnit.h"

namespace clavora {

class TImportHooksImpl final : public TImportHooks {
public:
    // The import journal viewer over the client's folder "ImportJournal".
    void showImportBookings() override;
    // The planning-file imports (the main window asked the rights and the input guard).
    void runXmlImport() override;
    void runKwdImport() override;
    // The table import window.
    bool showImportForm(int kind) override;
    bool showBigKeyImportForm() override;
    int runAutoImport(const QString& fileName, bool endAfter) override;
    // The locking-plan import window.
    void runLockingPlanImport() override;
    // The locking-plan view; the door, cylinder or key to open afterwards.
    int64_t showLockingPlanWindow() override;
};

// Puts the import's hooks in force (the program calls it at start).
void installImportHooks();

} // namespace clavora
