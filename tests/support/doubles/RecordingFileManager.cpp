/*
 * Logs every request and keeps the callbacks of accepted ones until the test fires them.
 */
#include "support/doubles/RecordingFileManager.h"

namespace clavora::platform {

bool RecordingFileManager::showItem(const QString& path, std::function<void()> onRefused) {
    shown << path;
    if (!available) return false;
    m_pending.push_back(std::move(onRefused));
    return true;
}

void RecordingFileManager::refuseLater() {
    std::vector<std::function<void()>> pending;
    // Swapping first lets a callback call showItem again without invalidating this loop.
    pending.swap(m_pending);
    for (const auto& refused : pending)
        if (refused) refused();
}

} // namespace clavora::platform
