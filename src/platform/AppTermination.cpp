#include "platform/AppTermination.h"
#include "platform/GlobalResets.h"

namespace clavora::platform {

namespace {
bool g_terminating = false;
} // namespace

bool applicationTerminating() {
    return g_terminating;
}

void setApplicationTerminating(bool terminating) {
    g_terminating = terminating;
}

namespace {
// No test begins with the program ending.
const GlobalResetRegistrar g_reset("platform.AppTermination", [] { setApplicationTerminating(false); });
} // namespace

} // namespace clavora::platform
