/*
 * Keeps the receipt hooks in force in one function-local slot: installing fills it, an empty slot
 * makes the lookup fall back to a do-nothing placeholder, and the registered reset empties it.
 */
#include "handover/ReceiptHooksUnit.h"

#include "platform/GlobalResets.h"

namespace clavora {

namespace {
std::unique_ptr<TReceiptHooks>& installed() {
    static std::unique_ptr<TReceiptHooks> hooks;
    return hooks;
}
void resetHooks() {
    installed().reset();
}
const platform::GlobalResetRegistrar kReset("handover.ReceiptHooksUnit", &resetHooks);
} // namespace

TReceiptHooks& receiptHooks() {
    static TReceiptHooks placeholder;
    return installed() ? *installed() : placeholder;
}

void installReceiptHooks(std::unique_ptr<TReceiptHooks> hooks) {
    installed() = std::move(hooks);
}

} // namespace clavora
