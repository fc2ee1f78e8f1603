#include "platform/AppTermination.h"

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

} // namespace clavora::platform
