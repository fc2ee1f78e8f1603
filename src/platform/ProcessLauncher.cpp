#include "platform/ProcessLauncher.h"
#include "platform/GlobalResets.h"

#include <QProcess>

namespace clavora::platform {

bool QtProcessLauncher::launch(const LaunchRequest& r) {
    if (r.program.isEmpty()) return false;
    if (!r.wait) return QProcess::startDetached(r.program, r.arguments, r.workingFolder);
    QProcess p;
    if (!r.workingFolder.isEmpty()) p.setWorkingDirectory(r.workingFolder);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(r.program, r.arguments);
    if (!p.waitForStarted(-1)) return false;
    p.waitForFinished(-1);
    return true;
}

namespace {
QtProcessLauncher g_qtLauncher;
ProcessLauncher* g_launcher = nullptr;
} // namespace

ProcessLauncher& processLauncher() { return g_launcher ? *g_launcher : g_qtLauncher; }

ProcessLauncher* setProcessLauncher(ProcessLauncher* l) {
    ProcessLauncher* prev = g_launcher;
    g_launcher = l;
    return prev;
}

namespace {
// Back to the real launcher after each test.
const GlobalResetRegistrar g_reset("platform.ProcessLauncher", [] { setProcessLauncher(nullptr); });
} // namespace

} // namespace clavora::platform
