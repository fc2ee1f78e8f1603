#pragma once
// The process seam: programs start with a path and an argument list, never a
// command string through a shell.
#include <QString>
#include <QStringList>

#include <optional>

namespace clavora::platform {

struct LaunchRequest {
    QString program;
    QStringList arguments;
    QString workingFolder; // '' keeps the caller's
    bool wait = false;     // block until the program ends
};

class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;
    // True when the process was started (and, with wait, has ended).
    virtual bool launch(const LaunchRequest& request) = 0;
    // Starts the program and waits for its end, letting messages run meanwhile: its exit
    // status, nothing when it could not start or did not end normally. Here: launch with wait,
    // an exit status of 0 when it ran.
    [[nodiscard]] virtual std::optional<int> runToEnd(const LaunchRequest& request);
};

// Starts real processes through QProcess.
class QtProcessLauncher final : public ProcessLauncher {
public:
    bool launch(const LaunchRequest& request) override;
    [[nodiscard]] std::optional<int> runToEnd(const LaunchRequest& request) override;
};

ProcessLauncher& processLauncher();
ProcessLauncher* setProcessLauncher(ProcessLauncher* l); // nullptr restores QProcess

class ScopedProcessLauncher {
public:
    explicit ScopedProcessLauncher(ProcessLauncher& l) : m_prev(setProcessLauncher(&l)) {}
    ~ScopedProcessLauncher() { setProcessLauncher(m_prev); }
    ScopedProcessLauncher(const ScopedProcessLauncher&) = delete;
    ScopedProcessLauncher& operator=(const ScopedProcessLauncher&) = delete;

private:
    ProcessLauncher* m_prev;
};

} // namespace clavora::platform
