#pragma once
// The clock seam: every wait, retry and time-out of the program runs on it,
// so tests advance time without sleeping.
#include <QDate>
#include <QDateTime>
#include <QtGlobal>

namespace clavora::platform {

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;    // local time
    virtual QDateTime utcNow() const = 0; // UTC
    virtual QDate today() const { return now().date(); }
    // Monotonic milliseconds since an arbitrary origin.
    virtual qint64 monotonicMs() const = 0;
    // Blocks (or, in tests, advances) for the given milliseconds.
    virtual void sleepMs(qint64 ms) = 0;
};

// The real clock of the system.
class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    QDateTime utcNow() const override;
    qint64 monotonicMs() const override;
    void sleepMs(qint64 ms) override;
};

// The clock in use; never null.
Clock& currentClock();
// Installs a clock (not owned); nullptr restores the system clock. Returns the previous one.
Clock* setClock(Clock* c);

// Installs a clock for the lifetime of the guard.
class ScopedClock {
public:
    explicit ScopedClock(Clock& c) : m_prev(setClock(&c)) {}
    ~ScopedClock() { setClock(m_prev); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* m_prev;
};

} // namespace clavora::platform
