#pragma once
// The access lock of the log files: the foundation layer's log files take the lock through
// the small TLogFileLock interface; here it is filled with the access protection, so that
// appends and reads of the log files exclude every other workstation's database and log
// writes on the same data folder.
#include "database/AccessProtectUnit.h"
#include "foundation/LogFilesUnit.h"

#include <vector>

namespace clavora {

class TAccessProtection;

// Takes a TAccessProtection as the log-file lock. Without a protection of its own it uses
// the default protection as it is at each acquire (at first one without file, then the lock
// of the first database opened).
class TAccessProtectionLogLock final : public TLogFileLock {
public:
    explicit TAccessProtectionLogLock(TAccessProtectionRef protection = nullptr)
        : m_protection(std::move(protection)) {}
    bool acquire(int32_t& ticket) override;
    void release(int32_t ticket) override;

private:
    TAccessProtectionRef m_protection;
    std::vector<TAccessProtectionRef> m_held; // the protection of each acquire not yet released
};

// Installs the default-protection lock for every log-file list without a lock of its own
// (at start, before the first log line). resetLogFilesUnit removes it again.
void installLogFileAccessLock();

} // namespace clavora
