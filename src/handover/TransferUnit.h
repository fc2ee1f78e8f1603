#pragma once
// Booking of key movements. Every movement of copies of a key or key bunch (a delivery, an
// issue to a person or bunch, a return into storage, a defect, a loss, a find, a repaired
// defect) is one TTransferOrder; executing it changes the stock counters "cnt" and "total" of
// the item, the counters "ct" and "tl" of its cabinet links, its holder lines ("own"), the
// identified copy of an issued identifier, and appends one transfer entry to the year's
// journal.
//
// Everything runs on the main database (mainDB()) under the locking protocol: access lock,
// reload, reservation of the touched records, update bracket, write, save, release. A refused
// lock or reservation changes nothing. A journal line is written only for a booking that was
// saved; a list of orders keeps its lines back until the whole list is saved.
#include "database/HolderUnit.h"
#include "database/ItemListUnit.h"
#include "database/TypesUnit.h"
#include "foundation/ParamsUnit.h"

#include <QString>
#include <QUuid>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace clavora {

class TIntegerList;
class TMiniDB;
class TPrintOrderData;

// ---------------------------------------------------------------------------------------------
// One order

class TTransferOrder {
public:
    TransferModeType Mode = tmNone;
    int64_t ItemId = 0;    // key (class 4) or key bunch (class 14)
    QString CopyId;        // identifier of the individual copy; '' when not identified
    int64_t CabinetId = 0; // cabinet the copies leave (issue, defect) or enter; 0 none
    QString Remark;
    QString HoldingDate;  // date of the holding taken back ("yyyy-mm-dd")
    QString HoldingDocNo; // document number of that holding
    QString PrevLineGuid; // GUID of the holder line taken back
    int64_t UserId = 0;   // clerk (software user)
    THolderRef Source;
    THolderRef Destination;
    PackedDate Date = 0;
    // "yyyy-mm-dd hh:nn:ss" or the date, U+00A0 and "hh:mm"; '' when only a date was given.
    QString TimeStamp;
    PackedDate Deadline = 0;
    int32_t Count = 0;
    int32_t MaxCount = 999;
    int32_t Factor = 1; // +1 into stock, -1 out of it
    QString SeqNo;      // document (sequence) number
    QString ProtId;     // protocol id
    int32_t RowNo = 0;  // basket row the order was made from
    bool Executed = false;
    QString LineGuid; // GUID of the holder line the booking wrote

    // Books the order. Refused without a change (false) for an invalid mode (shown as an
    // internal fault), a text that cannot be stored (warning), a negative count, a denied
    // right, a refused lock or reservation (shown), an item that is not active, and for a
    // return, find, loss or repaired defect whose holding no longer exists or holds fewer
    // copies than the count (shown), and for an issue that would give the holder both keys of
    // a double lock (shown). True when booked and saved; Executed and LineGuid set. A booking
    // that fails after its first write, or whose save fails, leaves nothing of it.
    [[nodiscard]] bool execute();
    // The same booking (holder lines, counters, the double-lock check) into a database whose
    // saving is off (the demo tour's demo state): in one bracket that stays in memory, without
    // lock, rights, save or journal line. False for a database in its normal state or when
    // refused.
    [[nodiscard]] bool bookInDemo();
};

// The double lock that issuing the items to the holder would complete: among the items with
// the holder, else with what the holder has already; 0 when none.
int64_t findDoubleLockOfIssue(const TItemList& items, int64_t holder);
// Tells the user which keys of the double lock one holder may not hold together.
void showDoubleLockRefusal(int64_t doubleLock);

// Source, destination and factor of a movement of the mode for holder H and cabinet C, as the
// transfer page sets them (tmNotDamaged: source the defective holding, destination C).
void setOrderEndpoints(TTransferOrder& order, TransferModeType mode, int64_t holder, int64_t cabinet);

// The right that guards a booking of the mode: the rights table's, and for a repaired defect
// the right of defects (the table has none for it).
int32_t rightOfTransferMode(TransferModeType mode);

// Texts of the order that go into holder lines, "embs" or the journal: every one must be
// storable (isStorableRecordText). The first refusal is shown with its field's label.
bool orderTextsAllowed(const TTransferOrder& order);

// What execute would refuse before its first write, in the program's language, without
// showing it: a text that cannot be stored, a denied right, an item that is not active, a
// holding to take back that does not exist or holds fewer copies than the count, an issue that
// would complete a double lock. '' when none of these refuses it. Read on the image as it is:
// the caller holds the lock (an import inside its bracket).
QString transferOrderRefusal(const TTransferOrder& order);
// The refusal of a return or loss from a holder who holds fewer copies of the item than it
// takes back.
QString holdingMissingText(const QString& itemName, const QString& holderName, int32_t count);

// ---------------------------------------------------------------------------------------------
// Done movements, for the receipts

class TDoneTransfer {
public:
    int64_t ItemId = 0;
    QUuid LineGuidBin; // GUID of the holder line written
    QString PrevText;  // the previous line's GUID, or the text given to addDone
    int32_t RowNo = 0;
    QString CopyId;
    int64_t CabinetId = 0;
    PackedDate Date = 0; // for a return the date of the holding taken back
    PackedDate ReturnDate = 0;
    PackedDate Deadline = 0;
    int32_t Count = 0;
    QString SeqNo;
    QString Remark;
};

class TDoneTransfersList {
public:
    int64_t Holder = 0;             // set by doneTransfersOfHolder
    TransferModeType Mode = tmNone; // of the listed movements

    int32_t count() const { return static_cast<int32_t>(m_entries.size()); }
    TDoneTransfer* item(int32_t index) const;
    void clear() { m_entries.clear(); }

    // Nothing (nullptr) for item 0, or for a null GUID with an empty text.
    TDoneTransfer* addDone(int64_t item, const QUuid& lineGuid, const QString& text);
    // Nothing when the order's LineGuid is no GUID and its PrevLineGuid is empty.
    TDoneTransfer* addOrder(const TTransferOrder& order);
    // Each entry's item once.
    void addItemsTo(TItemList& list) const;
    void addRowNumbersTo(TIntegerList& list) const;
    // A new entry (item, copy id, cabinet, count) for every entry of other with an item.
    void copyItemsFrom(const TDoneTransfersList& other);
    // Drops the entries from index on.
    void truncate(int32_t size);

    // Enters a receipt document into the holder lines of the entries and writes an "a=Pdf"
    // journal line per entry. Nothing for an empty number with a null PDF GUID, or for a number
    // that cannot be stored (warning). When an entry's item is reserved at another workstation,
    // the user is told which one and the status log records it; its line keeps no document.
    // True when every entry's line took the document.
    bool recordDocument(const QString& documentNumber, PackedDate date, const QUuid& pdfGuid,
                        TransferModeType mode);
    // With flag and a print order: recordDocument with the order's document number, date, PDF
    // GUID and mode; true then. Else false.
    bool doAction(bool flag, const TPrintOrderData* order);

private:
    std::vector<std::unique_ptr<TDoneTransfer>> m_entries;
};

// ---------------------------------------------------------------------------------------------
// A list of orders (the basket)

class TTransferOrderList {
public:
    int32_t count() const { return static_cast<int32_t>(m_orders.size()); }
    TTransferOrder* item(int32_t index) const;
    TTransferOrder* add(std::unique_ptr<TTransferOrder> order);
    TTransferOrder* add(const TTransferOrder& order);

    // Every order gets the mode, the destination and the date; a return into a storage goes
    // into each order's own cabinet.
    void setModeAndTarget(TransferModeType mode, const THolderRef& holder, PackedDate date);
    // Every CopyId ("Kennung") and Remark ("Bemerkung") is storable; stops at the first refusal
    // (shown).
    bool textsAllowed() const;

    struct TResult {
        bool ok = false;
        int32_t failedIndex = -1; // the first order that failed; -1 when none did
    };
    // Books the orders in list order under one access lock, one reservation of every record
    // they touch and one update bracket; stops at the first failure. Orders booked before it
    // stay booked; the failed one leaves nothing (each order is a savepoint of the list). Issues that would give a holder both keys of a double lock refuse the whole
    // list before anything is booked (shown; failedIndex the first issue to that holder). Each booked order is added to done (when given). The journal lines of the
    // list are written once the list is saved. insideBracket (when given) writes into the
    // list's bracket after its checks and before the first order, and is saved with it.
    [[nodiscard]] TResult execute(TDoneTransfersList* done,
                                  const std::function<void(TMiniDB&)>& insideBracket = {});

    void addItemsTo(TItemList& list) const;
    int32_t countOfItem(int64_t item) const;
    // Items whose stock is below the count the orders take (an item no longer active is
    // short; one without "cnt" has a stock of 0); nullptr when none.
    std::unique_ptr<TItemList> itemsShortOfStock() const;
    QString shortOfStockText() const;
    // Items of orders without cabinet that are linked to a cabinet; nullptr when none.
    std::unique_ptr<TItemList> itemsWithoutCabinet() const;
    QString itemsWithoutCabinetText() const;
    // The orders' cabinets for which the mode's right does not hold; nullptr when none.
    std::unique_ptr<TItemList> cabinetsNotAllowed(TransferModeType mode) const;
    QString cabinetsNotAllowedText(TransferModeType mode) const;
    // One line (after a CR) per order whose copy identifier a holder line of its item carries
    // already: the item's name, three blanks, the identifier; "..." after six lines.
    QString copyIdsInUseText() const;
    // The source holder id shared by every order; 0 when they differ or the list is empty.
    int64_t commonSource() const;
    // The double lock (class 67) that the orders' items complete among themselves with the
    // holder, else one they complete with the keys and bunches the holder has already; 0 when
    // none.
    int64_t findDoubleLock(int64_t holder) const;

private:
    std::vector<std::unique_ptr<TTransferOrder>> m_orders;
};

// ---------------------------------------------------------------------------------------------
// Taking back holdings

// Takes back every copy of the holding into its cabinet; date 0 books today with the current
// time. False when the holding, its item or its count is missing, or the booking failed.
[[nodiscard]] bool bookReturn(const TOwnerInfo* holding, const QString& remark, PackedDate date);
// Books the copies of a defective holding back into storage, today.
[[nodiscard]] bool bookNotDamaged(const TOwnerInfo* holding, const QString& remark);
// Takes back every holding of the holder of one key (lost ones included); true for key 0.
// All holdings are tried; false when any failed.
[[nodiscard]] bool returnKeyOfHolder(int64_t key, int64_t holder, const QString& remark, PackedDate date);
// returnKeyOfHolder for every key and then every bunch linked to the holder; true for 0.
[[nodiscard]] bool returnAllOfHolder(int64_t holder, const QString& remark, PackedDate date);

// The movements whose holder lines name the holder, for its receipts: for every key and then
// every bunch linked to the holder. Lines without GUID get one first (under the access lock).
// With skipDocumented lines that carry a receipt already are left out. nullptr for holder 0.
std::unique_ptr<TDoneTransfersList> doneTransfersOfHolder(int64_t holder, bool skipDocumented);
// The holder line of a done movement, loaded afresh (only the filter holder's lines when it is
// not 0); nullptr when it is gone.
std::unique_ptr<TOwnerInfo> reloadHolding(const TDoneTransfer* done, int64_t holderFilter);

// ---------------------------------------------------------------------------------------------
// Date entry and back-dating

struct TDateTimeEntry {
    bool ok = false;
    PackedDate date = 0;
    QString stamp; // "yyyy-mm-dd", U+00A0, "hh:mm" when a time was given
};
// A date typed by the user, optionally followed by a blank and a time. The date is kept even
// when the time is refused.
TDateTimeEntry parseDateTimeEntry(const QString& text);

// The earliest date before today that a booking of this run was dated (0: none) and the
// warning state: 0 nothing due, 1 a booking was dated before an earlier back-dated one, 2 the
// warning was shown (the transfer page sets it).
PackedDate earliestBackdatedDate();
int backdatingWarning();
void setBackdatingWarning(int state);

// The GUID as holder lines write it: upper case in braces; '' for the null GUID.
QString holderGuidText(const QUuid& guid);

} // namespace clavora
