#pragma once
// A process launcher for tests: records every request and answers with a fixed result.
#include "platform/ProcessLauncher.h"

#include <vector>

namespace clavora::platform {

class RecordingProcessLauncher final : public ProcessLauncher {
public:
    bool launch(const LaunchRequest& request) override;
    std::vector<LaunchRequest> requests;
    bool result = true;
};

} // namespace clavora::platform
