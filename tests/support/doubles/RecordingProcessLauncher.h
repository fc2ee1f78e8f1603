#pragma once
// A process launcher for tests: records every request and answers with a fixed result.
#include "platform/ProcessLauncher.h"

#include <functional>
#include <vector>

namespace clavora::platform {

class RecordingProcessLauncher final : public ProcessLauncher {
public:
    bool launch(const LaunchRequest& request) override;
    // Recorded like launch; result false: not started, else the exit status below.
    std::optional<int> runToEnd(const LaunchRequest& request) override;
    std::vector<LaunchRequest> requests;
    bool result = true;
    int exitStatus = 0;
    // Run inside runToEnd, as the user acting while the started program runs.
    std::function<void()> whileRunning;
};

} // namespace clavora::platform
