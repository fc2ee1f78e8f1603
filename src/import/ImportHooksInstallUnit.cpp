#include "import/ImportHooksInstallUnit.h"

#include "import/ImportFormUnit.h"

#include <memory>

namespace clavora {

// The table import window.
bool TImportHooksImpl::showImportForm(int kind) {
    return clavora::showImportForm(kind);
}

bool TImportHooksImpl::runAutoImport(const QString& fileName, bool endAfter) {
    (void)endAfter; // the caller ends the program
    return clavora::runAutoImport(fileName, true);
}

void installImportHooks() {
    clavora::installImportHooks(std::make_unique<TImportHooksImpl>());
}

} // namespace clavora
