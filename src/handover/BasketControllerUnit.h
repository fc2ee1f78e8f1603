#pragma once
// The basket window's logic without widgets: the three actions on the marked rows (issue to a
// person, attach to a key bunch, take back into storage), the state of the window's panels and
// fields, and the apply: its checks in a fixed order, each refusal told once and leaving the
// basket as it was; then the booking of all marked rows under one access lock, one reservation
// and one update bracket (TTransferOrderList::execute). Booked rows leave the basket even when
// a later row failed; a take-back is remembered so that its keys can be put back in the basket;
// the receipts of the apply are asked for once.
//
// Every action asks the right of its own movement (issue, return) for every row's item and for
// the cabinet of every row, and copies that are not in stock (held by someone, lost or
// defective) are never issued.
#include "database/ItemListUnit.h"
#include "database/TypesUnit.h"
#include "handover/BasketTableUnit.h"
#include "handover/TransferPageUnit.h"

#include <QString>
#include <cstdint>
#include <vector>

class QWidget;

namespace clavora {

// The actions of the basket.
enum TBasketMode : int {
    bmNone = 0,
    bmIssueToPerson = 1,
    bmAttachToBunch = 2,
    bmTakeBack = 3,
};

// What the logic needs from the rest of the program; the defaults let it run alone.
class TBasketHost {
public:
    virtual ~TBasketHost() = default;
    virtual bool databaseReady() { return true; }
    // A record card is being edited (the user was told).
    virtual bool cardEditing() { return false; }
    // A movement is prepared on the transfer page (the user was told).
    virtual bool transferRunning() { return false; }
    virtual int64_t personOfPersonsPage() { return 0; }
    virtual int64_t currentKeyOfKeysPage() { return 0; }
    // After a booking: every record page shows its records again; items below their minimum
    // stock are reported.
    virtual void refreshAfterBooking(const TItemList& items) { (void)items; }
    // The marks or rows of the basket changed.
    virtual void basketChanged() {}
    // The wait sign (wait panel and wait cursor) while an apply works: shown from its start and
    // again at once after each answered question, taken away before every question or message
    // of its own and at its end.
    virtual void showBookingWait() {}
    virtual void hideBookingWait() {}
    virtual void hideBasketWindow() {}
    // The window the receipts' dialogs belong to.
    virtual QWidget* ownerWidget() { return nullptr; }
};

struct TBasketCheck {
    bool enabled = false;
    bool checked = false;
    bool visible = true;
};

// Everything the window shows besides the grid.
struct TBasketFormState {
    TBasketMode mode = bmNone;
    bool topPanel = true, cabinetPanel = true, buttonsPanel = true, issuePanel = false;
    QString actionText;
    QString dateLabel;
    TTransferCombo holders; // the new holder (mode 1: persons, 2: bunches, 3: the storage)
    TTransferField date;
    TBasketCheck singleReceipt{false, false, true};
    TBasketCheck overview{true, true, true};
    QString overviewCaption;
    TBasketCheck overviewForAll{true, true, true};
    bool applyEnabled = true;
    bool removeEnabled = false, showEnabled = false; // with marked rows
};

class TBasketController {
public:
    explicit TBasketController(TBasketTable& table, TBasketHost* host = nullptr);

    const TBasketFormState& form() const { return m_form; }
    TBasketTable& table() const { return m_table; }

    // The grid's marked rows (table row indexes).
    void setMarkedRows(std::vector<int32_t> rows);
    const std::vector<int32_t>& markedRows() const { return m_marked; }
    // Every row holding a record is marked.
    void markAllRows();

    // Opens the action's form. While a movement is prepared on the transfer page it is refused
    // (the user was told) before anything of the form is shown, since its "Run" would be
    // refused too: false, the form as it was. A basket without keys and bunches is told so
    // and gets no form.
    bool startMode(TBasketMode mode);
    // Whether the user's rights allow the action at all (the apply asks them again for every
    // row and cabinet): the right to issue keys, for a take-back also the right to take back.
    // Nothing is shown.
    static bool offersMode(TBasketMode mode);
    // The texts of the mode in the interface language (after a switch), choices kept.
    void retextMode();
    void cancelMode();
    void chooseHolder(int index);
    void dateChanged(const QString& text);
    void dateSpin(bool up);
    void dateExit();
    // The single receipt and the overview exclude each other.
    void setSingleReceipt(bool on);
    void setOverview(bool on);
    void setOverviewForAll(bool on) { m_form.overviewForAll.checked = on; }

    // The marked rows leave the basket; a basket left empty hides its window.
    void deleteMarkedRows();
    // Every marked key or bunch the cabinet holds gets it; the rows it does not hold keep
    // theirs and are named in one message. No row marked, or no cabinet chosen (0), is told
    // and changes nothing. True when any changed.
    bool assignCabinetToMarked(int64_t cabinet);

    enum class TApplyOutcome {
        NotStarted,  // the basket is empty, the database busy, a card or transfer open
        Stopped,     // a check refused (told); nothing booked
        Refused,     // the lock, the reservation, a booking or the save refused; nothing booked
        Booked,      // every marked row booked
        PartlyBooked // booking stopped at a row; the rows before it are booked
    };
    struct TApplyResult {
        TApplyOutcome outcome = TApplyOutcome::NotStarted;
        int32_t booked = 0;
        int32_t failedRow = -1; // the row the booking or the order making stopped at
    };
    TApplyResult apply();

private:
    TApplyResult applyChecked();
    void setDateText(const QString& text);

    TBasketTable& m_table;
    TBasketHost* m_host;
    TBasketHost m_noHost;
    TBasketFormState m_form;
    std::vector<int32_t> m_marked;
};

// Takes back every holding of the holder (of keys and bunches, lost ones included) the way the
// basket's take-back books it: the holdings become rows, the rows orders, and all orders are
// booked under one lock, one reservation and one bracket. Date 0 books today with the time.
// True when every holding came back (also for holder 0 or nothing held); nothing is asked.
[[nodiscard]] bool takeBackAllOfHolder(int64_t holder, const QString& remark, PackedDate date);

} // namespace clavora
