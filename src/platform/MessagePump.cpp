/*
 * Lets pending events run during waits, through a replaceable pump that falls back to Qt's own.
 */
#include "platform/MessagePump.h"

#include "platform/Clock.h"
#include "platform/GlobalResets.h"

#include <QCoreApplication>

namespace clavora::platform {

void QtMessagePump::processMessages() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

namespace {
QtMessagePump g_qtPump;
MessagePump* g_pump = nullptr;
} // namespace

MessagePump& messagePump() { return g_pump ? *g_pump : g_qtPump; }

MessagePump* setMessagePump(MessagePump* p) {
    MessagePump* prev = g_pump;
    g_pump = p;
    return prev;
}

void waitWithMessages(qint64 ms) {
    Clock& c = currentClock();
    const qint64 end = c.monotonicMs() + ms;
    messagePump().processMessages();
    // The rest is taken from the clock again each round, so time spent in handlers counts: 120 ms
    // sleeps 50, 50 and at most 20. With zero or less, messages run once without a sleep.
    for (qint64 left = ms; left > 0; left = end - c.monotonicMs()) {
        c.sleepMs(qMin<qint64>(left, 50));
        messagePump().processMessages();
    }
}

namespace {
// Back to the real Qt pump after each test.
const GlobalResetRegistrar g_reset("platform.MessagePump", [] { setMessagePump(nullptr); });
} // namespace

} // namespace clavora::platform
