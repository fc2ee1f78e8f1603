/*
 * Runs a bulk tool with the shell's hooks and a wait panel for its progress.
 */
#include "admin/BulkToolRunUnit.h"

#include "domain/UnitCV100Globals.h"
#include "shell/MainFormUnit.h"
#include "shell/ToolsFormUnit.h"
#include "shell/UnitCV100WinServices.h"

namespace clavora {

TToolResult runBulkTool(QWidget* owner, const std::function<TToolResult(const TToolHooks&)>& tool,
                        bool refreshPages) {
    TWaitPanelToolProgress progress(owner ? owner : gMainForm(), UnitCV100::GetText(45));
    TToolHooks hooks;
    if (TShellServices* services = shellServices()) hooks = shellToolHooks(*services, &progress);
    // The hooks point at the local panel, so the tool must not keep them after it returns.
    hooks.progress = &progress;
    if (!refreshPages) hooks.refreshAllPages = nullptr;
    return tool(hooks);
}

} // namespace clavora
