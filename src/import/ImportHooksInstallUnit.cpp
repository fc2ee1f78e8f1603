#include "import/ImportHooksInstallUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "import/BookingUnit.h"
#include "import/ImportFormUnit.h"
#include "import/ImportKwdUnit.h"
#include "import/ImportPlanUnit.h"
#include "import/ImportProgressUnit.h"
#include "import/ImportXmlUnit.h"
#include "import/PlanUnit.h"

#include <memory>

namespace clavora {

// The import journal viewer and the planning-file imports. A planning-file import asks the
// rights of its run before its window or file choice opens.
void TImportHooksImpl::showImportBookings() {
    (void)openImportJournal(QString(), mainDB().folder());
}

void TImportHooksImpl::runXmlImport() {
    if (isImportPassDenied()) return;
    (void)importXmlFile();
}

void TImportHooksImpl::runKwdImport() {
    if (isImportPassDenied()) return;
    (void)importKwdFile();
}

// The table import window.
bool TImportHooksImpl::showBigKeyImportForm() {
    return clavora::showImportForm(0, true);
}

bool TImportHooksImpl::showImportForm(int kind) {
    return clavora::showImportForm(kind);
}

int TImportHooksImpl::runAutoImport(const QString& fileName, bool endAfter) {
    (void)endAfter; // the caller ends the program
    int status = 1;
    (void)clavora::runAutoImport(fileName, true, &status);
    return status;
}

void TImportHooksImpl::runLockingPlanImport() {
    if (isImportPassDenied()) return;
    (void)runPlanImportWindow();
}

int64_t TImportHooksImpl::showLockingPlanWindow() {
    return showPlanView();
}

void installImportHooks() {
    clavora::installImportHooks(std::make_unique<TImportHooksImpl>());
}

} // namespace clavora
