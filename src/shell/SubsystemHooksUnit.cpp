/*
 * Keeps one replaceable hook object for each of four subsystems and hands out the one in force.
 * The install functions fill a slot, and the accessors return its object or, while the slot is
 * empty, a shared instance of the base class, so callers never have to test for null. The larger
 * default bodies of those base classes are here too; some of them call other hooks and so reach
 * whatever is installed.
 */
#include "shell/SubsystemHooksUnit.h"

#include "database/HolderUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "platform/AppTermination.h"
#include "platform/GlobalResets.h"

#include <QFileInfo>

namespace clavora {

namespace {
struct Installed {
    std::unique_ptr<THandoverHooks> handover;
    std::unique_ptr<TOutputHooks> output;
    std::unique_ptr<TImportHooks> import;
    std::unique_ptr<TAdminHooks> admin;
};
// A local static is made on first use, so the slots exist even when another file's static
// initializer asks for them.
Installed& installed() {
    static Installed hooks;
    return hooks;
}
void resetHooks() {
    installed() = Installed{};
}
const platform::GlobalResetRegistrar kReset("shell.SubsystemHooksUnit", &resetHooks);

// There is one placeholder per hook type. Installing or resetting destroys the previous object, so
// callers should fetch the reference anew instead of keeping it.
template <class T> T& inForce(std::unique_ptr<T>& slot) {
    static T placeholder;
    return slot ? *slot : placeholder;
}
} // namespace

void showNotAvailableYet() {
    MsgInfo(TranslateText(QStringLiteral("Diese Funktion ist noch nicht verf\u00FCgbar."), kLangGerman).Text);
}

// Reduces the holdings to distinct record IDs: null entries, ID 0 and repeats are skipped, so IDs
// 7, 0, 7, 9 become 7, 9. The basket opens only if something was added.
int32_t THandoverHooks::addHoldingsToBasket(const std::vector<const TOwnerInfo*>& holdings, bool show) {
    TItemList items;
    for (const TOwnerInfo* h : holdings)
        if (h && h->ItemID != 0 && items.indexOf(h->ItemID) < 0) items.add(h->ItemID);
    const int32_t added = items.count() > 0 ? addListToBasket(items) : 0;
    if (show && added > 0) showBasketWindow();
    return added;
}

void TOutputHooks::showMsgDlgFrameInfo(QWidget* owner, const QString& text) {
    (void)owner;
    MsgInfo(text);
}

// The message appears when another page is wanted or the output hooks have no templates window.
void TAdminHooks::showSettingsPage(QWidget* mainWindow, bool atTemplates) {
    if (atTemplates && outputHooks().showPrintTemplates(mainWindow)) return;
    showNotAvailableYet();
}

bool TAdminHooks::makeSetupFile() {
    qWarning("clavora: building the setup file is not available in this build");
    return false;
}

bool TAdminHooks::uninstallByLog() {
    qWarning("clavora: uninstalling is not available in this build");
    return false;
}

TResultRec TAdminHooks::installByCommandString(const QString& command, bool& startedProgram) {
    (void)command;
    startedProgram = false;
    TResultRec rec;
    rec.Code = rErr;
    rec.FunctionName = QStringLiteral("doInstall_byCommandlineParameter()");
    rec.Detail = QStringLiteral("not available in this build");
    return rec;
}

// Comparing three letters also accepts longer forms: "list.xlsx" gives "XLS". Only the last suffix
// counts, so "list.xls.bak" is refused.
bool isSpreadsheetFile(const QString& fileName) {
    const QString ext = QFileInfo(fileName).suffix().toUpper();
    const QString kind = ext.left(3);
    return kind == QLatin1String("XLS") || kind == QLatin1String("ODS");
}

THandoverHooks& handoverHooks() {
    return inForce(installed().handover);
}
TOutputHooks& outputHooks() {
    return inForce(installed().output);
}
TImportHooks& importHooks() {
    return inForce(installed().import);
}
TAdminHooks& adminHooks() {
    return inForce(installed().admin);
}
void installHandoverHooks(std::unique_ptr<THandoverHooks> hooks) {
    installed().handover = std::move(hooks);
}
void installOutputHooks(std::unique_ptr<TOutputHooks> hooks) {
    installed().output = std::move(hooks);
}
void installImportHooks(std::unique_ptr<TImportHooks> hooks) {
    installed().import = std::move(hooks);
}
void installAdminHooks(std::unique_ptr<TAdminHooks> hooks) {
    installed().admin = std::move(hooks);
}

} // namespace clavora
