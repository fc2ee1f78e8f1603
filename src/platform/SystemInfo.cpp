/*
 * Asks the system for the names of the user and the computer and for the path and folder of the
 * running program.
 */
#include "platform/SystemInfo.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace clavora::platform {

QString userName() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when it knows no limit; 16384 bytes serve then.
    if (size <= 0) size = 16384;
    std::vector<char> buf(static_cast<size_t>(size));
    passwd pw{};
    passwd* result = nullptr;
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &result) != 0 || !result || !result->pw_name)
        return QString();
    return QString::fromLocal8Bit(result->pw_name).left(256);
}

QString computerName() {
    char buf[256] = {};
    // One byte is held back and the buffer starts as zeros, so the name ends with a zero even when
    // it fills the rest.
    if (gethostname(buf, sizeof(buf) - 1) != 0) return QString();
    return QString::fromLocal8Bit(buf);
}

QString exePath() {
    QFileInfo fi(QStringLiteral("/proc/self/exe"));
    const QString target = fi.symLinkTarget();
    if (!target.isEmpty()) return target;
    return QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
}

QString exeFolder() {
    const QString p = exePath();
    if (p.isEmpty()) return QString();
    return QFileInfo(p).absolutePath() + QLatin1Char('/');
}

} // namespace clavora::platform
