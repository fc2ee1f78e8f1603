#pragma once
// A child program that talks with us over a pair of pipes on its descriptors 3 and 4 (it reads
// our messages on 3 and writes its own on 4), each message ended by a NUL byte. The child
// starts with a program path and an argument list (never through a shell), in a process group
// of its own, so that a kill reaches the helpers it starts; its standard input is /dev/null,
// its standard output and error go to a file or to /dev/null.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <sys/types.h>

namespace clavora::platform {

class PipeProcess {
public:
    PipeProcess() = default;
    // Kills the process group and reaps the child when it still runs.
    ~PipeProcess();
    PipeProcess(const PipeProcess&) = delete;
    PipeProcess& operator=(const PipeProcess&) = delete;

    // Starts program with the arguments; outputFile '' discards the child's output. False
    // (with error() set) when the pipes cannot be made or the program cannot be started.
    bool start(const QString& program, const QStringList& arguments, const QString& outputFile = QString());
    bool running() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }

    // Writes message and its NUL; false when the child closed its end or the deadline passed.
    bool writeMessage(const QByteArray& message, QDeadlineTimer deadline);
    // The next NUL-ended message; nullopt at the deadline, at the end of the stream or when a
    // message grows beyond maxBytes (then the stream is abandoned).
    std::optional<QByteArray> readMessage(QDeadlineTimer deadline, qsizetype maxBytes);

    // Called about every 100 ms while readMessage waits for the child; answering false ends
    // the wait (readMessage gives nullopt and waitCancelled() is true until the next read).
    void setWaitHook(std::function<bool()> hook) { m_waitHook = std::move(hook); }
    bool waitCancelled() const { return m_waitCancelled; }

    // Waits up to the deadline for the child to end by itself; true when it ended (reaped).
    bool waitForExit(QDeadlineTimer deadline);
    // SIGKILL to the child's process group, then reaps the child.
    void kill();
    // Exit status of a reaped child (-1 when killed by a signal or not yet reaped).
    int exitCode() const { return m_exitCode; }
    const QString& error() const { return m_error; }

private:
    void closePipes();
    bool reap(bool block);

    pid_t m_pid = -1;
    int m_toChild = -1;   // our end of the child's descriptor 3
    int m_fromChild = -1; // our end of the child's descriptor 4
    int m_exitCode = -1;
    QByteArray m_pending; // bytes read behind the last message
    bool m_eof = false;
    std::function<bool()> m_waitHook;
    bool m_waitCancelled = false;
    QString m_error;
};

} // namespace clavora::platform
