/*
 * Runs programs through QProcess, behind a global launcher that can be replaced. launch either
 * detaches the program or blocks until it ends, while runToEnd also reports an exit status and
 * keeps messages flowing. Installing a launcher returns the previous one, so that nested
 * replacements can be undone in reverse order.
 */
#include "platform/ProcessLauncher.h"
#include "platform/GlobalResets.h"
#include "platform/MessagePump.h"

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
    // The outcome is not looked at: a program that started and then crashed still gives true.
    p.waitForFinished(-1);
    return true;
}

std::optional<int> ProcessLauncher::runToEnd(const LaunchRequest& request) {
    LaunchRequest r = request;
    r.wait = true;
    // launch tells no exit status, so 0 here means only that it returned true.
    return launch(r) ? std::optional<int>(0) : std::nullopt;
}

std::optional<int> QtProcessLauncher::runToEnd(const LaunchRequest& r) {
    if (r.program.isEmpty()) return std::nullopt;
    QProcess p;
    if (!r.workingFolder.isEmpty()) p.setWorkingDirectory(r.workingFolder);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(r.program, r.arguments);
    if (!p.waitForStarted(-1)) return std::nullopt;
    // The window stays drawn while the program (a rights tool asking for a password) runs.
    while (!p.waitForFinished(50)) {
        // waitForFinished also gives false for a process that has already ended, for instance
        // during processMessages; without this check the loop would never stop.
        if (p.state() == QProcess::NotRunning) break;
        messagePump().processMessages();
    }
    if (p.exitStatus() != QProcess::NormalExit) return std::nullopt;
    return p.exitCode();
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
