#include "database/LogFileLockUnit.h"

#include "database/AccessProtectUnit.h"

namespace clavora {

bool TAccessProtectionLogLock::acquire(int32_t& ticket) {
    TAccessProtection* p = m_protection ? m_protection : defaultAccessProtection();
    if (!TAccessProtection::Start(p, nullptr, ticket)) return false;
    m_held.push_back(p);
    return true;
}

void TAccessProtectionLogLock::release(int32_t ticket) {
    if (m_held.empty()) return;
    TAccessProtection* p = m_held.back();
    m_held.pop_back();
    TAccessProtection::Stop(p, ticket);
}

void installLogFileAccessLock() {
    static TAccessProtectionLogLock lock;
    setLogFileLock(&lock);
}

} // namespace clavora
