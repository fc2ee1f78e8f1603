#include "support/doubles/RecordingProcessLauncher.h"

namespace clavora::platform {

bool RecordingProcessLauncher::launch(const LaunchRequest& request) {
    requests.push_back(request);
    return result;
}

} // namespace clavora::platform
