#pragma once
// The key handover's side of the calls the shell makes into it (shell/SubsystemHooksUnit.h):
// the returns that the database tools book before keys and persons go run through the real
// booking (handover/TransferUnit.h). The basket, barcode search and stock overview keep the
// shell's placeholders until their windows exist.
#include "shell/SubsystemHooksUnit.h"

namespace clavora {

class TBookingHandoverHooks final : public THandoverHooks {
public:
    // returnKeyOfHolder: every holding of the holder (0: of every holder) back into storage.
    bool returnKeyCopies(int64_t key, int64_t holder, const QString& remark, int32_t date) override;
    // returnAllOfHolder: every key and bunch the person holds back into storage.
    bool returnAllKeysOfPerson(int64_t person, const QString& remark, int32_t date) override;
    // Each holder entry of the key booked back on its own (a failed one does not stop the
    // others); the number booked. 0 when the lock is refused or the bookings cannot be saved.
    int32_t returnHolderEntriesOfKey(int64_t key, const QString& remark, int32_t date) override;

    // Holding details and barcodes: the dialogs of handover/FristEdUnit.h and BarcodeFormUnit.h.
    bool showHoldingDetails(const TOwnerInfo& holding, QWidget* owner) override;
    int64_t showBarcodeForm(int64_t id) override;
    // Return deadlines and stock: the holdings due by today, the stock overview.
    int32_t countOverdueDeadlines() override;
    void openKeyBoxForm() override;
    void presetKeyBoxFilters(int cls, int64_t keySystem, int64_t group, const QString& lockingNumber,
                             const QString& length) override;
};

// Puts the booking's hooks in force (the program calls it at start).
void installHandoverHooks();

} // namespace clavora
