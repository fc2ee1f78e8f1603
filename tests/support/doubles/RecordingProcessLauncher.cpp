/*
 * Stores every request, then answers from preset fields without starting a process.
 */
#include "support/doubles/RecordingProcessLauncher.h"

namespace clavora::platform {

bool RecordingProcessLauncher::launch(const LaunchRequest& request) {
    requests.push_back(request);
    return result;
}

std::optional<int> RecordingProcessLauncher::runToEnd(const LaunchRequest& request) {
    requests.push_back(request);
    if (whileRunning) whileRunning();
    // Read after the hook, so whileRunning can still change the outcome.
    return result ? std::optional<int>(exitStatus) : std::nullopt;
}

} // namespace clavora::platform
