/*
 * Holds one UTC instant, converted to local time on reading, beside two millisecond counters.
 */
#include "support/doubles/ManualClock.h"

namespace clavora::platform {

ManualClock::ManualClock(const QDateTime& start) : m_now(start.toUTC()) {}

QDateTime ManualClock::now() const {
    return m_now.toLocalTime();
}
QDateTime ManualClock::utcNow() const {
    return m_now;
}

void ManualClock::advanceMs(qint64 ms) {
    if (ms <= 0) return;
    m_now = m_now.addMSecs(ms);
    m_monotonic += ms;
    m_slept += ms;
}

// Moves the wall time only, even backwards; the monotonic and slept counts stay.
void ManualClock::setNow(const QDateTime& local) {
    m_now = local.toUTC();
}

} // namespace clavora::platform
