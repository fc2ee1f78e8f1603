#pragma once
// The "application is ending" flag: long walks that let messages run ask it after each step
// and stop early once the shell has asked the program to end.
namespace clavora::platform {

// True once the program was asked to end.
bool applicationTerminating();
// Set by the shell when the program is to end; tests set and clear it.
void setApplicationTerminating(bool terminating);

} // namespace clavora::platform
