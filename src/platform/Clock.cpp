#include "platform/Clock.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimeZone>

namespace clavora::platform {

QDateTime SystemClock::now() const { return QDateTime::currentDateTime(); }
QDateTime SystemClock::utcNow() const { return QDateTime::currentDateTimeUtc(); }

qint64 SystemClock::monotonicMs() const {
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed() + 1000000;
}

void SystemClock::sleepMs(qint64 ms) {
    if (ms > 0) QThread::msleep(static_cast<unsigned long>(ms));
}

ManualClock::ManualClock(const QDateTime& start) : m_now(start.toUTC()) {}

QDateTime ManualClock::now() const { return m_now.toLocalTime(); }
QDateTime ManualClock::utcNow() const { return m_now; }

void ManualClock::advanceMs(qint64 ms) {
    if (ms <= 0) return;
    m_now = m_now.addMSecs(ms);
    m_monotonic += ms;
    m_slept += ms;
}

void ManualClock::setNow(const QDateTime& local) { m_now = local.toUTC(); }

namespace {
SystemClock g_systemClock;
Clock* g_clock = nullptr;
} // namespace

Clock& currentClock() { return g_clock ? *g_clock : g_systemClock; }

Clock* setClock(Clock* c) {
    Clock* prev = g_clock ? g_clock : nullptr;
    g_clock = c;
    return prev;
}

} // namespace clavora::platform
