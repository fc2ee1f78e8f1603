#pragma once
// The message-pump seam: long waits and loops let pending events run through it.
#include <QtGlobal>

namespace clavora::platform {

class MessagePump {
public:
    virtual ~MessagePump() = default;
    virtual void processMessages() = 0;
};

// Runs the Qt event loop's pending events when an application object exists.
class QtMessagePump final : public MessagePump {
public:
    void processMessages() override;
};

MessagePump& messagePump();
MessagePump* setMessagePump(MessagePump* p); // nullptr restores the Qt pump

class ScopedMessagePump {
public:
    explicit ScopedMessagePump(MessagePump& p) : m_prev(setMessagePump(&p)) {}
    ~ScopedMessagePump() { setMessagePump(m_prev); }
    ScopedMessagePump(const ScopedMessagePump&) = delete;
    ScopedMessagePump& operator=(const ScopedMessagePump&) = delete;

private:
    MessagePump* m_prev;
};

// Waits the given milliseconds on the clock seam while letting messages run
// (in slices of at most 50 ms).
void waitWithMessages(qint64 ms);

} // namespace clavora::platform
