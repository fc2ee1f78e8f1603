#include "handover/HandoverHooksInstallUnit.h"

#include "database/HolderUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100TextChecks.h"
#include "handover/BarcodeFormUnit.h"
#include "handover/FristEdUnit.h"
#include "handover/DeadlinesServiceUnit.h"
#include "handover/KeyBoxUnit.h"
#include "handover/TransferBooking.h"
#include "handover/TransferUnit.h"

#include <memory>

namespace clavora {

bool TBookingHandoverHooks::returnKeyCopies(int64_t key, int64_t holder, const QString& remark,
                                            int32_t date) {
    return returnKeyOfHolder(key, holder, remark, date);
}

bool TBookingHandoverHooks::returnAllKeysOfPerson(int64_t person, const QString& remark, int32_t date) {
    return returnAllOfHolder(person, remark, date);
}

int32_t TBookingHandoverHooks::returnHolderEntriesOfKey(int64_t key, const QString& remark, int32_t date) {
    if (key == 0 || !checkNameAllowed(remark, QStringLiteral("Bemerkung"))) return 0;
    TMiniDB& db = mainDB();
    TBookingSession session(db, {});
    if (!session) return 0;
    const auto entries = createOwnersInfoList(db, key, 0, true);
    int32_t returned = 0;
    for (int32_t i = 0; i < entries->Count(); ++i)
        if (bookReturn(entries->item(i), remark, date)) ++returned;
    // Bookings that could not be saved were not made.
    return session.finish() ? returned : 0;
}

// Holding details and barcodes.
bool TBookingHandoverHooks::showHoldingDetails(const TOwnerInfo& holding, QWidget* owner) {
    return showFristEdForm(&holding, owner);
}

int64_t TBookingHandoverHooks::showBarcodeForm(int64_t id) {
    return clavora::showBarcodeForm(id, nullptr);
}

// Return deadlines and stock ------------------------------------------------------------------

int32_t TBookingHandoverHooks::countOverdueDeadlines() {
    return countDueDeadlines(mainDB());
}

void TBookingHandoverHooks::openKeyBoxForm() {
    (void)clavora::openKeyBoxForm();
}

void TBookingHandoverHooks::presetKeyBoxFilters(int cls, int64_t keySystem, int64_t group,
                                                const QString& lockingNumber, const QString& length) {
    clavora::presetKeyBoxFilters(cls, keySystem, group, lockingNumber, length);
}

void installHandoverHooks() {
    installHandoverHooks(std::make_unique<TBookingHandoverHooks>());
}

} // namespace clavora
