#include "import/ImportHooksInstallUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "import/BookingUnit.h"
#include "import/ImportKwdUnit.h"
#include "import/ImportXmlUnit.h"

#include <memory>

namespace clavora {

// The import journal viewer and the planning-file imports.
void TImportHooksImpl::showImportBookings() {
    (void)openImportJournal(QString(), mainDB().folder());
}

void TImportHooksImpl::runXmlImport() {
    (void)importXmlFile();
}

void TImportHooksImpl::runKwdImport() {
    (void)importKwdFile();
}

void installImportHooks() {
    clavora::installImportHooks(std::make_unique<TImportHooksImpl>());
}

} // namespace clavora
