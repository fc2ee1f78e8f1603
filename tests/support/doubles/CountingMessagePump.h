#pragma once
// A message pump for tests: counts the calls instead of running events.
#include "platform/MessagePump.h"

namespace clavora::platform {

class CountingMessagePump final : public MessagePump {
public:
    void processMessages() override;
    int calls() const { return m_calls; }

private:
    int m_calls = 0;
};

} // namespace clavora::platform
