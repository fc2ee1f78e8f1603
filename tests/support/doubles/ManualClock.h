#pragma once
// A clock for tests: time stands still until it is advanced; sleeping advances it.
#include "platform/Clock.h"

namespace clavora::platform {

class ManualClock final : public Clock {
public:
    explicit ManualClock(const QDateTime& start = QDateTime(QDate(2026, 3, 14), QTime(10, 0)));
    QDateTime now() const override;
    QDateTime utcNow() const override;
    qint64 monotonicMs() const override { return m_monotonic; }
    void sleepMs(qint64 ms) override { advanceMs(ms); }
    void advanceMs(qint64 ms);
    void setNow(const QDateTime& local);
    qint64 totalSleptMs() const { return m_slept; }

private:
    QDateTime m_now; // stored as UTC
    qint64 m_monotonic = 1000000;
    qint64 m_slept = 0;
};

} // namespace clavora::platform
