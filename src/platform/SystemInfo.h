#pragma once
// User, computer and program identity on Linux.
#include <QString>

namespace clavora::platform {

QString userName();     // login name of the process owner ('' when it cannot be read)
QString computerName(); // host name ('' when it cannot be read)
QString exePath();      // full path of the running executable
QString exeFolder();    // its folder, with a trailing '/'

} // namespace clavora::platform
