#pragma once
// A helper program of the tests (locks, saves), run as a second process and spoken to line by
// line. Given a computer name, it runs as a program on a computer of its own: in a namespace
// whose host name is the one given (the system's unshare), so that its station, lock file and
// journal files are those of another computer on the same data folder.
#include "support/TestSupport.h"

#include <QByteArray>
#include <QProcess>
#include <QStringList>

namespace clavora::test {

// A second program talking line by line over its standard streams.
class SecondProcess {
public:
    // Without a computer name the program runs here.
    SecondProcess(const QString& helper, const QStringList& args, const QString& computer = QString()) {
        if (computer.isEmpty())
            m_process.start(test::helperPath(helper), args);
        else
            m_process.start(QStringLiteral("unshare"), QStringList{QStringLiteral("-Uu"), QStringLiteral("--map-current-user"),
                                                                   QStringLiteral("sh"), QStringLiteral("-c"),
                                                                   QStringLiteral("hostname \"$0\" && exec \"$@\""),
                                                                   computer, test::helperPath(helper)} +
                                                           args);
        m_started = m_process.waitForStarted(60000);
    }
    ~SecondProcess() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(10000)) m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    SecondProcess(const SecondProcess&) = delete;
    SecondProcess& operator=(const SecondProcess&) = delete;

    // Whether helpers can run under another host name here.
    static bool otherComputersPossible() {
        QProcess p;
        p.start(QStringLiteral("unshare"), {QStringLiteral("-Uu"), QStringLiteral("--map-current-user"), QStringLiteral("sh"),
                                            QStringLiteral("-c"), QStringLiteral("hostname probe-pc && hostname")});
        return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 &&
               p.readAllStandardOutput().trimmed() == "probe-pc";
    }

    bool started() const { return m_started; }
    // The next line the program writes; empty when none comes within the time (a long run of
    // bookings answers only at its end, and a loaded machine takes its time).
    QByteArray line(int timeoutMs = 120000) {
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(timeoutMs)) return QByteArray();
        }
        return m_process.readLine().trimmed();
    }
    void send(const QByteArray& text) {
        m_process.write(text + '\n');
        m_process.waitForBytesWritten(10000);
    }
    // Ends the program at once (SIGKILL), as a crash would: it frees nothing itself.
    void kill() {
        m_process.kill();
        m_process.waitForFinished(20000);
    }
    int finish() {
        m_process.closeWriteChannel();
        m_process.waitForFinished(120000);
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

private:
    QProcess m_process;
    bool m_started = false;
};

} // namespace clavora::test
