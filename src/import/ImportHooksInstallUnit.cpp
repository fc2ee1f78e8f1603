#include "import/ImportHooksInstallUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "import/BookingUnit.h"

#include <memory>

namespace clavora {

void TImportSubsystemHooks::showImportBookings() {
    (void)openImportJournal(QString(), mainDB().folder());
}

void installImportHooks() {
    installImportHooks(std::make_unique<TImportSubsystemHooks>());
}

} // namespace clavora
