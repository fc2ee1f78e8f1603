/*
 * Keeps the program-wide clock pointer and the real clock that answers while no other is
 * installed.
 */
#include "platform/Clock.h"
#include "platform/GlobalResets.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimeZone>

namespace clavora::platform {

QDateTime SystemClock::now() const { return QDateTime::currentDateTime(); }
QDateTime SystemClock::utcNow() const { return QDateTime::currentDateTimeUtc(); }

qint64 SystemClock::monotonicMs() const {
    // Started by the first call and shared by all SystemClock objects, so their readings can be
    // compared; the first reading is about 1000000, not 0.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed() + 1000000;
}

void SystemClock::sleepMs(qint64 ms) {
    // Without the test a negative wait would turn into a huge unsigned one.
    if (ms > 0) QThread::msleep(static_cast<unsigned long>(ms));
}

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

namespace {
// Back to the real system clock after each test.
const GlobalResetRegistrar g_reset("platform.Clock", [] { setClock(nullptr); });
} // namespace

} // namespace clavora::platform
