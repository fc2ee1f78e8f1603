#pragma once
// Sets a file's time stamps the seconds before now by the clock in use: a run's lock file that
// has not been renewed since.
#include "platform/Clock.h"

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>

namespace clavora::test {

inline bool setFileAge(const QString& path, qint64 seconds) {
    struct timespec times[2]{};
    times[0].tv_sec = times[1].tv_sec =
        static_cast<time_t>(platform::currentClock().utcNow().toSecsSinceEpoch() - seconds);
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

} // namespace clavora::test
