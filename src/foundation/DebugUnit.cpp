/*
 * Passes the text unchanged to the platform's plain message box.
 */
#include "foundation/DebugUnit.h"

#include "platform/Presenter.h"

namespace clavora {

void DebugMessage(const QString& text) { platform::presenter().plainMessage(text); }

} // namespace clavora
