/*
 * Notes the registry's version text and whether the warning was given in one state for the run;
 * warnOldVersionOnce joins it with the database, mode and start-option values for
 * isOldVersionWarningDue, so readRegistryVersion must have run first, as an empty text is not due.
 */
#include "shell/UnitCV100WinVersion.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/RegistryUnit.h"
#include "platform/GlobalResets.h"

namespace clavora {

namespace {

struct TVersionWarningState {
    QString registryVersion;
    bool shown = false;
};

TVersionWarningState& versionState() {
    static TVersionWarningState state;
    return state;
}

const platform::GlobalResetRegistrar kReset("shell.UnitCV100WinVersion", [] { versionState() = {}; });

constexpr int32_t kOldVersionPhrase = 117;

} // namespace

bool isOldVersionWarningDue(const TOldVersionState& s) {
    const QString version = s.registryVersion.trimmed();
    // Compared as text, character by character: "2020.4" sorts before "2021" because of its fourth
    // character, "2021" itself does not.
    return !version.isEmpty() && version < QStringLiteral("2021") && !s.alreadyShown &&
           s.loadState == lsNormal && !s.sandbox && !s.timeTravel && s.autoImport.isEmpty();
}

void readRegistryVersion() {
    versionState().registryVersion = readRegString(false, QStringLiteral("Ver"));
}

bool warnOldVersionOnce() {
    TVersionWarningState& v = versionState();
    const TShellGlobals& g = shellGlobals();
    TOldVersionState state;
    state.registryVersion = v.registryVersion;
    state.alreadyShown = v.shown;
    state.loadState = mainDB().loadState();
    state.sandbox = g.sandboxMode;
    state.timeTravel = g.timeTravelMode;
    state.autoImport = PgmParams().getParamValue(QStringLiteral("autoImport"));
    if (!isOldVersionWarningDue(state)) return false;
    // Set before the box opens, so a call made while it stands gets false.
    v.shown = true;
    const QString text = GetLngTextCr(kOldVersionPhrase);
    if (text.isEmpty()) return false; // a language file without the phrase: no empty box
    MsgWarning(text);
    return true;
}

} // namespace clavora
