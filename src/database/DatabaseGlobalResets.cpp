// The database units' resets of their process-wide state, registered in one place so that the
// units stay free of it. Registration order is reset order: the holder and client units first,
// then the history, the logged-in user and last the access protections they all lock with.
//
// Nothing in the program refers to this file, so a linker would leave its object out of the
// static library's programs and with it the registrations. A test program that links the
// database keeps it by naming the anchor below as undefined on its link line
// (--undefined=clavora_database_global_resets, tests/CMakeLists.txt); a weak reference would
// not do, since it never pulls a member out of an archive.
#include "database/AccessProtectUnit.h"
#include "database/HistoryUnit.h"
#include "database/HolderUnit.h"
#include "database/MandantUnit.h"
#include "database/MiniDBUnit.h"
#include "platform/GlobalResets.h"

extern "C" {
extern const int clavora_database_global_resets;
const int clavora_database_global_resets = 1;
}

namespace clavora {

namespace {

using platform::GlobalResetRegistrar;

const GlobalResetRegistrar g_holder("database.HolderUnit", [] {
    resetHolderServices();
    resetOwnerTypeNames();
    resetReportedHolderLines();
});
const GlobalResetRegistrar g_mandant("database.MandantUnit", resetMandantUnit);
const GlobalResetRegistrar g_history("database.HistoryUnit", resetHistoryUnit);
const GlobalResetRegistrar g_access("database.AccessProtectUnit", resetAccessProtections);

} // namespace

} // namespace clavora
