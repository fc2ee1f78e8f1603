#pragma once
// A process launcher for tests: records every request and answers with a fixed result.
#include "platform/ProcessLauncher.h"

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
};

} // namespace clavora::platform
