/*
 * Each pump call only adds to a tally; no events run.
 */
#include "support/doubles/CountingMessagePump.h"

namespace clavora::platform {

void CountingMessagePump::processMessages() {
    ++m_calls;
}

} // namespace clavora::platform
