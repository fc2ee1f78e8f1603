#pragma once
// Units that keep process-wide state register here how to put it back to its start, so that a
// test program resets the state of exactly the units it links, whichever they are.
//
// Order: a unit registers from its own .cpp through a GlobalResetRegistrar at static
// initialisation, which runs object file by object file in link order. A program's link line
// names the higher layers first (database, then foundation, then platform), so the resets run
// from the top layer down: a unit's state is put back before the state of the units it builds
// on (the access protections before the status list, everything before the seams). Within a
// unit the order is the order of its registrations.
#include <QStringList>

namespace clavora::platform {

using GlobalReset = void (*)();

// Adds a reset; the same function registered again is ignored.
void registerGlobalReset(const char* name, GlobalReset reset);
// Runs every registered reset in registration order.
void resetAllGlobals();
// The names of the registered resets in registration order.
QStringList globalResetNames();

// Registers at static initialisation; define one at namespace scope in the .cpp that owns the
// state, so that the registration is linked whenever the state is.
struct GlobalResetRegistrar {
    GlobalResetRegistrar(const char* name, GlobalReset reset) { registerGlobalReset(name, reset); }
};

} // namespace clavora::platform
