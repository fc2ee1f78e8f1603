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

// Whether this process holds the access lock of any protection made through
// accessProtectionOf (or the default one).
bool accessLockHeldHere();
// Whether the last Start of any protection was refused (a grant since clears it).
bool lastAccessLockRefused();
// The words of the last refused Start that left the telling to its caller (TLockRefusal::
// CallerShows): another workstation writing (text 3), or the lock file that cannot be taken
// (text 2 and the file). Taken once; '' when Start told it itself, or granted since. Every
// caller that tells a refused lock tells these words, so that each wait for another
// workstation is told once and in one wording.
QString takeUntoldAccessRefusal();
// Shows those words, when there are any, as Start shows its own (nothing while the program
// ends). Every caller that tells a refused lock calls this.
void tellUntoldAccessRefusal();

} // namespace clavora
