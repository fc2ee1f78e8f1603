#pragma once
// Single receipts: the document of one holding of a key or bunch (issued, taken back, damaged
// or lost), through the print-selection dialog with its one choice, filled from the mode's
// template, signed or opened, and offered in the after-PDF dialog; a kept document is entered
// into the holder lines and the journal of the movements it belongs to.
#include "foundation/ErrorUnit.h"
#include "foundation/OwnedObjectUnit.h"

#include <memory>

namespace clavora {

class TContentForm;
class TDoneTransfersList;
class TOwnerInfo;
class TPrintOrder;
struct TTransferReceiptRequest;

// The choice id of the single receipt in the print-selection dialog.
constexpr uint8_t kSingleReceiptChoice = 20;

// Enters a kept document (action 1 with its print order) into the movements' holder lines and
// journal: the order's document number, date, GUID and mode.
class TReceiptDocumentRecorder final : public TActionObject {
public:
    explicit TReceiptDocumentRecorder(std::unique_ptr<TDoneTransfersList> done);
    ~TReceiptDocumentRecorder() override;
    bool doAction(uint8_t action, void* data) override;
    const TDoneTransfersList* done() const { return m_done.get(); }
    bool recorded() const { return m_recorded; }

private:
    std::unique_ptr<TDoneTransfersList> m_done;
    bool m_recorded = false;
};

// A copy of every entry of the list (holder and mode included).
std::unique_ptr<TDoneTransfersList> copyDoneTransfers(const TDoneTransfersList& list);

// The holding a receipt after a booking prints: the first key, the holder, the mode, the
// cabinet, count, dates, remark, document number and identifier of the request, the GUID of the
// first movement's holder line.
std::unique_ptr<TOwnerInfo> holdingOfReceiptRequest(const TTransferReceiptRequest& request);

// The holding a receipt printed again from a card prints. A number that a kept document of the
// holding already carries (its own receipt, or a loan overview that named it) stays with that
// document: the new receipt is a document of its own and takes the next form number as it is
// filled. A number the booking gave without a document yet is the receipt's own.
std::unique_ptr<TOwnerInfo> holdingForReprintedReceipt(const TOwnerInfo& holding);

// The caption of the dialog's one choice: the movement's lead ("Quittung zur Ausgabe an",
// "Quittung zur Rücknahme von", "Verlustmeldung von", "Defektmeldung von", "Fundmeldung von")
// and the holder's name, or "Schlüsselquittung" without a name (translated).
QString singleReceiptCaption(const TOwnerInfo& holding);

// Whether the receipt of the holding can still be made later with the keys card's single
// receipt: for an issue, a loss or a defect whose holder line (by its GUID) is still there.
bool receiptCanBeMadeLater(const TOwnerInfo& holding);

// The single receipt of the holding: nothing without the print right (after a booking the
// booking's right is enough: the receipt belongs to it); the dialog (in the form's
// window frame); on OK the document and the after-PDF dialog. The movements (may be null) are
// the ones whose lines and journal record the kept document. After a booking the dialog asks
// before it closes without the receipt. True when a document was made.
bool runEinzelquittung(const TOwnerInfo& holding, std::unique_ptr<TDoneTransfersList> done, TContentForm* form,
                       bool afterBooking = false);
// The print callback of the dialog's choice: the base name, the document, signed or opened.
// rOk when made, rErr otherwise (also for another choice).
TStandardResult printEinzelquittung(TPrintOrder& order);

} // namespace clavora
