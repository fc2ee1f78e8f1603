#pragma once
// The key handover's side of the calls the shell makes into it (shell/SubsystemHooksUnit.h):
// the returns that the database tools book before keys and persons go run through the real
// booking (handover/TransferUnit.h), and the basket (handover/BasketFormUnit.h). The barcode
// search and stock overview keep the shell's placeholders until their windows exist.
#include "shell/SubsystemHooksUnit.h"

namespace clavora {

class TBookingHandoverHooks final : public THandoverHooks {
public:
    // returnKeyOfHolder: every holding of the holder (0: of every holder) back into storage.
    bool returnKeyCopies(int64_t key, int64_t holder, const QString& remark, int32_t date) override;
    // Every key and bunch the person holds back into storage, booked as one take-back of the
    // basket (takeBackAllOfHolder).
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
    // The basket: the window beside the main window and the records and holdings collected in it.
    int32_t addToBasket(int64_t id) override;
    int32_t addListToBasket(const TItemList& items) override;
    int32_t addHoldingToBasket(const TOwnerInfo& holding) override;
    int32_t addHoldingsOfPersonToBasket(int64_t person) override;
    void showBasketWindow() override;
    void hideBasketWindow() override;
    void emptyBasket() override;
    void toggleBasketWindow() override;
    void retextBasketWindow() override;
    bool isBasketWindowVisible() const override;
    std::optional<TItemList> basketRecords() override;
    void removeFromBasket(const TItemList& records) override;
    int32_t addHoldingsToBasket(const std::vector<const TOwnerInfo*>& holdings, bool show) override;
};

// Puts the booking's hooks in force (the program calls it at start).
void installHandoverHooks();

} // namespace clavora
