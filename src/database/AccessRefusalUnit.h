#pragma once
// Why the access lock was refused. A lock that another holder kept for the whole wait is no
// fault of the file: Start tells it as another workstation writing with nothing lost (text 3
// of "AccessProtection"); a lock file that cannot be opened or locked stays the file that
// cannot be written (text 2 and the file). Callers that would go on to report a failed save
// ask here first, so that another workstation's write is told once and never as a failure.
#include "database/AccessProtectUnit.h"

namespace clavora {

// Whether the last refused Start of the protection waited in vain for another holder.
bool accessRefusedAsBusy(const TAccessProtection* protection);
bool accessRefusedAsBusy(const TAccessProtectionRef& protection);

} // namespace clavora
