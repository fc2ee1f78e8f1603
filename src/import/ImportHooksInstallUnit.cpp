#include "import/ImportHooksInstallUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "import/BookingUnit.h"
#include "import/ImportKwdUnit.h"
#include "import/ImportXmlUnit.h"

#include <memory>

namespace clavora {

void TImportSubsystemHooks::showImportBookings() {
    (void)openImportJournal(QString(), mainDB().folder());
}

void TImportSubsystemHooks::runXmlImport() {
    (void)importXmlFile();
}

void TImportSubsystemHooks::runKwdImport() {
    (void)importKwdFile();
}

void installImportHooks() {
    installImportHooks(std::make_unique<TImportSubsystemHooks>());
}

} // namespace clavora
