#pragma once
// The logic of the transfer page, without widgets: it prepares one movement of one key or bunch,
// or of several keys (StartTransfer), keeps the state of the page's fields (texts, colours,
// enabled flags, the two holder choices and the receipt boxes), reacts to the user's edits and
// books the movement when "Ausführen" is pressed. The page widget only shows this state and
// passes the user's input on; what lies on other pages (the keys card's current key, the
// persons card's person, page switches, the receipts) comes through TTransferPageHost.
//
// All keys of one apply are booked under one access lock, one reservation of every record
// they touch and one update bracket; the booking stops at the first key that fails, the keys
// before it stay booked and get their receipt.
#include "database/HolderUnit.h"
#include "database/ItemListUnit.h"
#include "database/TypesUnit.h"
#include "handover/TransferUnit.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

namespace clavora {

// The colours that carry a field's state.
enum class TFieldColour : uint8_t {
    Input,   // pale yellow: open for input
    View,    // white: view only
    Locked,  // grey: disabled
    Invalid, // light red: an invalid or missing value
};

struct TTransferField {
    QString text;
    TFieldColour colour = TFieldColour::Locked;
    bool enabled = false;
};

struct TTransferComboEntry {
    QString text;
    int64_t id = 0;
};

struct TTransferCombo {
    std::vector<TTransferComboEntry> entries;
    int chosen = -1;
    TFieldColour colour = TFieldColour::Locked;
    bool enabled = false;
    int64_t chosenId() const { return chosen >= 0 && chosen < int(entries.size()) ? entries[chosen].id : 0; }
    int indexOfId(int64_t id) const;
};

struct TTransferCheck {
    bool enabled = false;
    bool checked = false;
    bool visible = true;
};

// Everything the page shows.
struct TTransferForm {
    bool groupEnabled = false;
    QString groupCaption;
    TransferModeType highlighted = tmNone;
    TTransferField keyName, seq, date, limit, user, remark, oldQty, adjustQty, newQty;
    QString quantitySign; // "+" for a factor of +1, else "-"
    TTransferCombo oldOwner, newOwner;
    bool goNewOwnerEnabled = false;
    bool dateSpinEnabled = false, limitSpinEnabled = false, quantitySpinEnabled = false;
    bool applyEnabled = false, cancelEnabled = false;
    TTransferCheck print, overview, signature;
    QString helpPage; // "issue.html" ...
};

// What StartTransfer is given.
struct TTransferStartArgs {
    TransferModeType mode = tmNone;
    int64_t holder = 0;
    int64_t cabinet = 0;
    QString holdingDate;
    QString holdingDocNo;
    QString copyId;
    int32_t count = 0; // 0: count field starts at 1, at most 999
    const TItemList* keys = nullptr;
    QString remark;
    QString holdingGuid;
};

// What the receipts get after an apply: the holder the receipt is for, the movement and the
// movements that were booked.
struct TTransferReceiptRequest {
    TransferModeType mode = tmNone;
    THolderRef holder;
    int64_t firstKey = 0;
    int64_t cabinet = 0;
    int32_t count = 0;
    PackedDate date = 0;
    PackedDate deadline = 0;
    QString remark;
    QString seqNo;
    QString copyId;
    bool singleReceipt = false; // "Quittung" was ticked
    bool loanOverview = false;  // "Übersicht" was ticked and the holder is a person
    const TDoneTransfersList* done = nullptr;
    // The basket says itself whether the loan overview lists every key the person holds or
    // only those just booked; after the transfer page an issue lists every key, a return the
    // keys taken back.
    bool fromBasket = false;
    bool overviewOfAllKeys = false;
};

// What the page needs from the rest of the program. The defaults do nothing, so that the
// logic runs without the other pages.
class TTransferPageHost {
public:
    virtual ~TTransferPageHost() = default;
    virtual int64_t currentKeyOfKeysCard() { return 0; }
    virtual int64_t personShownOnPersonsCard() { return 0; }
    virtual bool keysCardEditing() { return false; }
    virtual void showKeysPage() {}
    virtual void showTransferPage() {}
    // After an apply: the pages show their current records again, the deadline page searches.
    virtual void refreshAfterBooking(int64_t /*singleKey*/) {}
    // Once every question of an apply was answered: the wait message until the booking and the
    // refresh are done (the caller hides it at the latest).
    virtual void showBookingWait() {}
    // The booking is done: its wait message goes before a receipt's dialog or a message opens.
    virtual void hideBookingWait() {}
    // The page shows the form as the controller holds it now: before a message about figures
    // that changed, so that the message and the question after it stand over what they mean.
    virtual void showFormNow() {}
    // The single receipt and the loan overview of a booked movement. Receipts are printed by a
    // later part of the program; until then nothing happens here.
    virtual void runReceiptsOfTransfer(const TTransferReceiptRequest& /*request*/) {}
    // A signature pad is set up and the "SigPad" setting allows it.
    virtual bool signaturePadOffered() { return false; }
};

class TTransferPageController {
public:
    explicit TTransferPageController(TTransferPageHost* host = nullptr);

    const TTransferForm& form() const { return m_form; }
    const TTransferOrder* order() const { return m_order.get(); }
    const TItemList& keys() const { return m_keys; }

    // Prepares the page for one movement; false when refused (shown).
    bool startTransfer(const TTransferStartArgs& args);
    // True while a movement is prepared; with saySo the transfer page is shown and the user
    // told to finish it first.
    bool transferInProgress(bool saySo);

    // The user's edits.
    void dateChanged(const QString& text);
    void dateSpin(bool up);
    void dateExit();
    void limitChanged(const QString& text);
    void limitSpin(bool up);
    void limitExit();
    void countChanged(const QString& text);
    void countSpin(bool up);
    void seqChanged(const QString& text) { m_form.seq.text = text; }
    void remarkChanged(const QString& text) { m_form.remark.text = text; }
    void chooseNewOwner(int index);
    void chooseOldOwner(int index);
    void setPrintChecked(bool on) { m_form.print.checked = on; }
    void setOverviewChecked(bool on) { m_form.overview.checked = on; }
    void setSignatureChecked(bool on) { m_form.signature.checked = on; }
    // Index -1: nothing chosen.
    // A person chosen on the persons card becomes the new holder (when a person is wanted).
    void takePickedPerson(int64_t person);
    // After a person was saved: a person choice is filled again, the chosen person kept.
    void refreshPersonChoice();
    // A user chosen on the users page becomes the clerk of the movement.
    void takePickedUser(int64_t user);
    // After a change of language: the caption of the movement under way and a date field still
    // holding the word for now, in the new language.
    void retext();

    enum class TApplyOutcome {
        Stopped,     // a check stopped it; the page stays prepared
        Refused,     // the lock, the reservation or the save was refused; nothing booked
        Booked,      // every key booked
        PartlyBooked // booking stopped at a key; the keys before it are booked
    };
    struct TApplyResult {
        TApplyOutcome outcome = TApplyOutcome::Stopped;
        int32_t booked = 0; // keys booked
    };
    // Asks its questions, then books. What they relied on (each key's stock, the new holder,
    // a copy identifier, the rights) is checked again under the lock; a change made meanwhile
    // at another workstation is told once the lock is given back, and the questions are asked
    // again on the new state.
    TApplyResult apply();
    // Asks text 11; Yes clears the page. True when cleared.
    bool cancel();
    void clearPage();
    // Clears the page and ends the movement without asking (logout).
    void dropTransfer();

    // The receipt and overview choices remembered for the whole run.
    static bool rememberedPrint();
    static bool rememberedOverview();
    static void resetRemembered();

    // The texts of the page (German source texts, translated at display).
    static QString text(int number);

private:
    void setFieldModes();
    void fillOwnerCombo(TTransferCombo& combo, int64_t singleItem, const THolderRef& holder);
    // The combo filled again for holders of the kind, its choice and colour kept.
    void refillOwnerCombo(TTransferCombo& combo, int32_t kind);
    void updateNewQty(int32_t n);
    // One round of apply; changed lists what the check under the lock found changed.
    TApplyResult applyOnce(QStringList& changed);
    // The stock figures of the page as the data reads now.
    void refreshFiguresAfterChange();
    int32_t countValue() const;

    TTransferPageHost* m_host;
    TTransferPageHost m_noHost;
    TTransferForm m_form;
    QString m_nowWordShown; // the word for now the date field was given
    std::unique_ptr<TTransferOrder> m_order;
    TItemList m_keys;
};

// The value of the "ReceiptType" setting of a user: 1 receipt + 2 overview + 4 signature pad.
int receiptTypeValue(bool print, bool overview, bool signature);

} // namespace clavora
