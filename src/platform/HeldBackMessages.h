#pragma once
// Messages held back for a scope: while one such scope is open (a write that holds the
// database's access lock, so that no box stands while other workstations wait for it), a plain
// message and a box the user can only close (one button, no input, no check box) go through
// the presenter seam into a queue and are answered by default; when the last scope ends they
// are shown in their order through the presenter of that moment. A question is never held
// back: it needs its answer. Scopes nest.
#include "platform/Presenter.h"

namespace clavora::platform {

class [[nodiscard]] HeldBackMessages {
public:
    HeldBackMessages();
    ~HeldBackMessages() { end(); }
    HeldBackMessages(const HeldBackMessages&) = delete;
    HeldBackMessages& operator=(const HeldBackMessages&) = delete;
    // Ends the scope before its end (once).
    void end();

private:
    bool m_open = true;
};

// Whether a box of that request is held back while a scope is open.
bool canBeHeldBack(const MessageRequest& request);

} // namespace clavora::platform
