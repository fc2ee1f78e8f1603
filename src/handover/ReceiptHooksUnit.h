#pragma once
// The receipts that follow a booking of the transfer page or the basket. The output installs
// the implementation at start; until then nothing is printed (the booking itself stands).
#include <memory>

class QWidget;

namespace clavora {

struct TTransferReceiptRequest;

class TReceiptHooks {
public:
    virtual ~TReceiptHooks() = default;
    // The receipts of one apply: the single receipt and/or the loan overview the request asks
    // for, each through the print-selection dialog, recorded on the holder lines and the
    // journal when made.
    virtual void runReceiptsOfTransfer(const TTransferReceiptRequest& request, QWidget* owner) {
        (void)request, (void)owner;
    }
    // A signature-pad program is set up on this workstation.
    virtual bool signaturePadAvailable() { return false; }
};

// The hooks in force: the installed ones, else the placeholder. Installing takes ownership;
// nullptr brings the placeholder back; the test resets do so too.
TReceiptHooks& receiptHooks();
void installReceiptHooks(std::unique_ptr<TReceiptHooks> hooks);

} // namespace clavora
