/*
 * Stops each log-file lock on the protection its acquire started, last taken first, even if the
 * default has changed since.
 */
#include "database/LogFileLockUnit.h"

#include "database/AccessProtectUnit.h"

namespace clavora {

bool TAccessProtectionLogLock::acquire(int32_t& ticket) {
    TAccessProtectionRef p = m_protection ? m_protection : defaultAccessProtection();
    if (!TAccessProtection::Start(p.get(), nullptr, ticket)) return false;
    // Kept only after a successful Start; a failed acquire leaves nothing to release.
    m_held.push_back(std::move(p));
    return true;
}

void TAccessProtectionLogLock::release(int32_t ticket) {
    if (m_held.empty()) return;
    const TAccessProtectionRef p = std::move(m_held.back());
    // The local share keeps the protection alive through Stop.
    m_held.pop_back();
    TAccessProtection::Stop(p.get(), ticket);
}

void installLogFileAccessLock() {
    static TAccessProtectionLogLock lock;
    setLogFileLock(&lock);
}

} // namespace clavora
