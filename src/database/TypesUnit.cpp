/*
 * Turns a mode number into its text by table lookup and zeroes per-class ID arrays.
 */
#include "database/TypesUnit.h"

namespace clavora {

const std::array<const char*, kTransferModeCount> TransferModeNames = {
    "", "Order", "Issuance", "Return", "Damaged", "Lost", "Found", "NotDamaged", "", "", "", "", ""};

QByteArray transferModeName(int mode) {
    // The bounds check comes first because mode indexes the table directly.
    if (mode < 0 || mode >= kTransferModeCount) return QByteArray();
    return QByteArray(TransferModeNames[static_cast<size_t>(mode)]);
}

void clearItemsByClass(TItemsByClass& items) {
    items.fill(0);
}

} // namespace clavora
