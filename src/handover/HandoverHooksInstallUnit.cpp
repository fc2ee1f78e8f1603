#include "handover/HandoverHooksInstallUnit.h"

#include "database/HolderUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100TextChecks.h"
#include "handover/BarcodeFormUnit.h"
#include "handover/FristEdUnit.h"
#include "handover/DeadlinesServiceUnit.h"
#include "handover/KeyBoxUnit.h"
#include "handover/KeyHoldersUnit.h"
#include "handover/BasketControllerUnit.h"
#include "handover/BasketFormUnit.h"
#include "handover/TransferBooking.h"
#include "handover/TransferUnit.h"

#include <memory>

namespace clavora {

bool TBookingHandoverHooks::returnKeyCopies(int64_t key, int64_t holder, const QString& remark,
                                            int32_t date) {
    return returnKeyOfHolder(key, holder, remark, date);
}

bool TBookingHandoverHooks::returnAllKeysOfPerson(int64_t person, const QString& remark, int32_t date) {
    // Booked as the basket's take-back of every holding, under one lock; rows booked before a
    // failing row stay booked.
    return takeBackAllOfHolder(person, remark, date);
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

// ----- the basket ------------------------------------------------------------------------------

int32_t TBookingHandoverHooks::addToBasket(int64_t id) {
    return clavora::addItemToBasket(id, QString(), 0, false) ? 1 : 0;
}

int32_t TBookingHandoverHooks::addListToBasket(const TItemList& items) {
    // All rows first, then one refresh of the window: thousands of marked rows cost no more
    // per row than a few.
    return clavora::addItemsToBasket(items, false);
}

namespace {
// The holding as the basket takes it: a line read without GUID gets one first, so that the
// basket finds it once and the take-back meets exactly that line; never in a read-only or past
// state. nullptr when it cannot be added.
const TOwnerInfo* withGuid(const TOwnerInfo& holding, std::unique_ptr<TOwnerInfo>& copy) {
    if (holding.ItemID == 0) return nullptr;
    if (!holding.GUID.isEmpty()) return &holding;
    copy = holding.clone();
    return ensureHoldingGuid(*copy) ? copy.get() : nullptr;
}
} // namespace

int32_t TBookingHandoverHooks::addHoldingToBasket(const TOwnerInfo& holding) {
    std::unique_ptr<TOwnerInfo> copy;
    const TOwnerInfo* line = withGuid(holding, copy);
    return line && clavora::addHoldingToBasket(*line, false) ? 1 : 0;
}

int32_t TBookingHandoverHooks::addHoldingsOfPersonToBasket(int64_t person) {
    const std::unique_ptr<TDoneTransfersList> done = doneTransfersOfHolder(person, false);
    return done ? clavora::addHoldingsToBasket(*done, true) : 0;
}

void TBookingHandoverHooks::showBasketWindow() {
    showBasket();
}

void TBookingHandoverHooks::hideBasketWindow() {
    hideBasket();
}

void TBookingHandoverHooks::emptyBasket() {
    hideBasket();
    clavora::emptyBasket();
}

void TBookingHandoverHooks::toggleBasketWindow() {
    toggleBasket();
}

void TBookingHandoverHooks::retextBasketWindow() {
    retranslateBasket();
}

bool TBookingHandoverHooks::isBasketWindowVisible() const {
    return isBasketVisible();
}

std::optional<TItemList> TBookingHandoverHooks::basketRecords() {
    const TBasketTable* table = getBasketWindowTable(false);
    if (!table) return std::nullopt;
    TItemList records;
    for (int32_t i = 1; i < table->rowCount(); ++i)
        if (const TBasketRow* row = table->row(i); row && row->ItemId != 0) records.add(row->ItemId);
    return records;
}

void TBookingHandoverHooks::removeFromBasket(const TItemList& records) {
    TBasketTable* table = getBasketWindowTable(false);
    if (!table) return;
    std::vector<int32_t> rows;
    for (int32_t i = 1; i < table->rowCount(); ++i)
        if (const TBasketRow* row = table->row(i); row && records.indexOf(row->ItemId) >= 0) rows.push_back(i);
    if (rows.empty()) return;
    table->deleteRows(std::move(rows));
    if (TBasketForm* form = basketForm(false)) form->refreshFromTable();
    if (!table->hasAnyItems()) hideBasket();
}

int32_t TBookingHandoverHooks::addHoldingsToBasket(const std::vector<const TOwnerInfo*>& holdings, bool show) {
    // Counts the rows that are new; a holding already in the basket stays one row.
    if (!getBasketWindowTable(true)) return 0;
    std::vector<std::unique_ptr<TOwnerInfo>> copies;
    std::vector<const TOwnerInfo*> lines;
    for (const TOwnerInfo* holding : holdings) {
        if (!holding) continue;
        copies.emplace_back();
        if (const TOwnerInfo* line = withGuid(*holding, copies.back())) lines.push_back(line);
    }
    // One refresh of the window for all of them.
    const int32_t added = clavora::addHoldingsToBasket(lines, false);
    if (show && added > 0) showBasket();
    return added;
}

void installHandoverHooks() {
    installHandoverHooks(std::make_unique<TBookingHandoverHooks>());
}

} // namespace clavora
