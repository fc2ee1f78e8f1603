#pragma once
// The warning that this workstation ran a program version from before 2021: the user's
// registry value "Ver" is read when a database is opened, and the warning is given once per
// run, only for a database in its normal state, outside sandbox and time travel, and not
// during an automatic import.
#include <QString>
#include <cstdint>

namespace clavora {

// The rule: a version text that sorts before "2021" (an empty one is no version: a workstation
// that never wrote the value), not shown yet in this run, load state 0, no sandbox, no time
// travel, no value for the start option "autoImport".
struct TOldVersionState {
    QString registryVersion;
    bool alreadyShown = false;
    int32_t loadState = 0;
    bool sandbox = false;
    bool timeTravel = false;
    QString autoImport;
};
bool isOldVersionWarningDue(const TOldVersionState& state);

// Reads "Ver" from the user's registry and notes whether it shows a version before 2021.
void readRegistryVersion();
// The warning (language-file phrase 117) when it is due; true when it was shown.
bool warnOldVersionOnce();

} // namespace clavora
