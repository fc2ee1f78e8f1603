/*
 * Runs a child program and exchanges zero-terminated messages with it over two pipes, which the
 * child finds on descriptors 3 (to read) and 4 (to write). start sets up the pipes and spawns the
 * child in a process group of its own; writeMessage and readMessage then move data with
 * non-blocking calls and poll, bounded by a deadline. waitForExit lets the child finish by itself,
 * while kill, also run by the destructor, ends its whole group. Both collect the exit status
 * through reap, which clears m_pid, so that start can be used again.
 */
#include "platform/PipeProcess.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace clavora::platform {

namespace {

// A descriptor at 10 or above, so that placing the child's ends on 3 and 4 never overwrites
// one of them.
int moveHigh(int fd) {
    // The copy is close-on-exec like the original, so the child keeps only the duplicates on 3 and
    // 4. On failure the result is -1 and the original is closed all the same.
    const int high = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    return high;
}

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

int msLeft(const QDeadlineTimer& deadline) {
    // poll takes -1 as no time limit.
    if (deadline.isForever()) return -1;
    const qint64 left = deadline.remainingTime();
    return left < 0 ? 0 : static_cast<int>(std::min<qint64>(left, 1 << 30));
}

void shortNap() {
    const timespec ts{0, 5 * 1000 * 1000};
    nanosleep(&ts, nullptr);
}

// write() with SIGPIPE held back: a child that closed its end gives EPIPE, not a dead caller.
ssize_t writeNoSigPipe(int fd, const char* data, size_t size) {
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &block, &old);
    const ssize_t n = ::write(fd, data, size);
    const int err = errno;
    if (n < 0 && err == EPIPE) {
        const timespec zero{0, 0};
        // Takes the SIGPIPE this write left pending; otherwise it would be delivered as soon as
        // the old mask returns.
        sigtimedwait(&block, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = err;
    return n;
}

} // namespace

PipeProcess::~PipeProcess() {
    kill();
}

bool PipeProcess::start(const QString& program, const QStringList& arguments, const QString& outputFile) {
    if (m_pid > 0) {
        m_error = QStringLiteral("already running");
        return false;
    }
    m_error.clear();
    m_pending.clear();
    m_eof = false;
    m_exitCode = -1;
    int toChild[2], fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0) {
        m_error = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        m_error = QString::fromLocal8Bit(strerror(errno));
        ::close(toChild[0]);
        ::close(toChild[1]);
        return false;
    }
    int childIn = moveHigh(toChild[0]);
    int childOut = moveHigh(fromChild[1]);
    m_toChild = toChild[1];
    m_fromChild = fromChild[0];
    // Both of our ends are non-blocking, so a full or empty pipe gives EAGAIN and the waiting is
    // left to poll, which keeps the deadline.
    fcntl(m_toChild, F_SETFL, fcntl(m_toChild, F_GETFL) | O_NONBLOCK);
    fcntl(m_fromChild, F_SETFL, fcntl(m_fromChild, F_GETFL) | O_NONBLOCK);
    if (childIn < 0 || childOut < 0) {
        m_error = QStringLiteral("no descriptors");
        closeFd(childIn);
        closeFd(childOut);
        closePipes();
        return false;
    }

    const QByteArray path = QFile::encodeName(program);
    const QByteArray out = outputFile.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(outputFile);
    std::vector<QByteArray> argBytes;
    argBytes.push_back(path);
    for (const QString& a : arguments) argBytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    // The pointers lead into argBytes, so they are taken only once it is complete, and it must
    // live until the spawn is done.
    for (QByteArray& a : argBytes) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // The actions run in the order they were added: descriptor 2 copies the output file just
    // opened on 1, so both streams append to the same file.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_adddup2(&actions, childIn, 3);
    posix_spawn_file_actions_adddup2(&actions, childOut, 4);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Group 0 makes the child the leader of a new group whose id is its pid; the kills of -m_pid
    // rely on this.
    posix_spawnattr_setpgroup(&attr, 0);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // Ignored signals and the signal mask would pass through to the new program, so these signals
    // get their default action and nothing stays blocked.
    for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGQUIT}) sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    // The error is the return value, not errno. The program is taken as a path, without a search
    // through PATH.
    const int rc = posix_spawn(&pid, path.constData(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The parent must let go of the child's ends: while it held the writing one, readMessage would
    // never see the end of the stream.
    closeFd(childIn);
    closeFd(childOut);
    if (rc != 0) {
        m_error = QString::fromLocal8Bit(strerror(rc));
        closePipes();
        return false;
    }
    m_pid = pid;
    return true;
}

bool PipeProcess::writeMessage(const QByteArray& message, QDeadlineTimer deadline) {
    if (m_toChild < 0) return false;
    QByteArray data = message;
    // The zero byte ends the message, so the message itself must not contain one.
    data.append('\0');
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = writeNoSigPipe(m_toChild, data.constData() + done, size_t(data.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        pollfd p{m_toChild, POLLOUT, 0};
        const int left = msLeft(deadline);
        // A message cut off by the deadline may already be partly in the pipe.
        if (left == 0) return false;
        if (poll(&p, 1, left) < 0 && errno != EINTR) return false;
        // The child has closed its reading end, so no room will ever come.
        if (p.revents & (POLLERR | POLLHUP)) return false;
    }
    return true;
}

std::optional<QByteArray> PipeProcess::readMessage(QDeadlineTimer deadline, qsizetype maxBytes) {
    m_waitCancelled = false;
    for (;;) {
        const qsizetype end = m_pending.indexOf('\0');
        // Complete messages are served from the buffer first, even after the stream has ended.
        // With "ab", a zero and "cd" pending, "ab" is returned and "cd" stays for the next call.
        if (end >= 0) {
            QByteArray message = m_pending.left(end);
            m_pending.remove(0, end + 1);
            return message;
        }
        // Reached only while no terminator has come. An oversized message ends reading for good,
        // since the rest of it could not be told from a new message.
        if (m_pending.size() > maxBytes) {
            m_pending.clear();
            m_eof = true;
            return std::nullopt;
        }
        if (m_eof || m_fromChild < 0) return std::nullopt;
        char buffer[65536];
        const ssize_t n = ::read(m_fromChild, buffer, sizeof buffer);
        if (n > 0) {
            m_pending.append(buffer, n);
            continue;
        }
        if (n == 0) {
            m_eof = true;
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN) {
            m_eof = true;
            continue;
        }
        pollfd p{m_fromChild, POLLIN, 0};
        const int left = msLeft(deadline);
        if (left == 0) return std::nullopt;
        // With a hook the wait goes in slices, so that the hook is asked in between.
        constexpr int kSliceMs = 100;
        // With a hook and 250 ms left the waits are at most 100, 100 and 50 ms; without a time
        // limit each is 100 ms.
        const int slice = m_waitHook ? (left < 0 ? kSliceMs : std::min(left, kSliceMs)) : left;
        if (poll(&p, 1, slice) == 0) {
            // A hook that returns true lets the loop go on, and the deadline is checked again
            // before the next wait.
            if (m_waitHook && !m_waitHook()) {
                m_waitCancelled = true;
                return std::nullopt;
            }
            if (!m_waitHook) return std::nullopt;
        }
    }
}

bool PipeProcess::reap(bool block) {
    if (m_pid <= 0) return true;
    siginfo_t info{};
    // Peek first: while the child is an unreaped zombie its process group id cannot be given
    // to another process, so the helpers it left behind can still be killed safely.
    if (waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOWAIT | (block ? 0 : WNOHANG)) != 0) {
        if (errno == EINTR) return false;
        // There is no such child left to wait for; the exit code stays at -1.
        m_pid = -1;
        return true;
    }
    // With WNOHANG, a pid still at zero means that the child is running.
    if (info.si_pid == 0) return false;
    ::kill(-m_pid, SIGKILL);
    int status = 0;
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal has no exit code and reports -1.
    m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    m_pid = -1;
    return true;
}

bool PipeProcess::waitForExit(QDeadlineTimer deadline) {
    // Closing our writing end tells the child that no more input comes, so one that reads until
    // the end can finish.
    closeFd(m_toChild);
    while (m_pid > 0) {
        if (reap(false)) break;
        // The child keeps running after this, and its output can still be read, but nothing more
        // can be written to it.
        if (deadline.hasExpired()) return false;
        shortNap();
    }
    closePipes();
    return true;
}

void PipeProcess::kill() {
    if (m_pid > 0) {
        ::kill(-m_pid, SIGKILL);
        ::kill(m_pid, SIGKILL);
        // Blocks until the child is collected; reap gives false here when a signal interrupts the
        // wait, and it is then tried again.
        while (m_pid > 0)
            if (!reap(true)) continue;
    }
    closePipes();
}

void PipeProcess::closePipes() {
    closeFd(m_toChild);
    closeFd(m_fromChild);
}

} // namespace clavora::platform
