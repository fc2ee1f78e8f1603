#pragma once
// How the administration's bulk tools run from a window: the tool frame gets the shell's input
// guard, refresh and page switch, and a wait panel with progress and cancel on the window.
#include "domain/ToolFrameUnit.h"

#include <functional>

class QWidget;

namespace clavora {

// Runs the tool with a wait panel on owner (the main window when null); refreshPages off leaves
// the refresh to the caller.
TToolResult runBulkTool(QWidget* owner, const std::function<TToolResult(const TToolHooks&)>& tool,
                        bool refreshPages = true);

} // namespace clavora
