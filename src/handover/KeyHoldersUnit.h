#pragma once
// The holders of the keys card without widgets: the rows of the holders grid (one per holding
// of the shown key or bunch, filtered by the seek text), the actions a row offers by the kind
// of its holder, and the movements started from a row. Return, loss and find of a holding, and
// the issue or defect of an identified copy, start on the transfer page, which asks for date,
// remark and receipt and books them; the revocation of a defect and every holding back at once
// are booked here through the booking core (handover/TransferUnit.h).
#include "database/HolderUnit.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

namespace clavora {

// The holder actions of the card.
enum THolderAction : unsigned {
    haGotoHolder = 1u << 0,  // "Person zeigen"
    haReturn = 1u << 1,      // "Rücknahme"
    haLost = 1u << 2,        // "Verlust"
    haFound = 1u << 3,       // "Wiedergefunden"
    haReceipt = 1u << 4,     // "Einzelquittung erstellen ..."
    haLendControl = 1u << 5, // "Ausleihübersicht erstellen ..."
    haDetails = 1u << 6,     // "Details bearbeiten ..."
    haPrintOwners = 1u << 7, // "Besitzerliste drucken"
    haNotDamaged = 1u << 8,  // "Defekt widerrufen"
};
// The enabling table by the holding's owner type; nothing without a holding or while the card
// edits.
unsigned holderActionsFor(const TOwnerInfo* holding, bool editing);

// One row of the holders grid.
struct THoldingRow {
    TOwnerInfo* holding = nullptr; // owned by the list the rows were made from
    QStringList cells;             // holder, quantity, identifier, issue date, deadline, remark
};
// The holdings of the record (lost and defective ones while withLostAndDamaged); a holding
// stays when the filter is empty or is found, without regard to case, in its holder text or
// copy identifier. withTime: the issue time after the date.
std::vector<THoldingRow> holdingRows(const TOwnersInfoList& holdings, const QString& seek, bool withTime);
// A click on a column title: the rows sorted by that column's texts as the grids sort them
// (digit runs as numbers, case ignored, empty texts last); rows already in that order are
// turned round. Nothing for a column the rows do not have.
void sortHoldingRows(std::vector<THoldingRow>& rows, int column);
// The holder text of the grid: the person's or bunch's name, a lost holding as lost by the
// person, other kinds by their kind's name.
QString holdingHolderText(const TOwnerInfo& holding);
// The text of the holdings of one key by one holder, for the list of keys on a bunch: the
// number of holdings (text 1) in parentheses when more than one, then the copy identifiers
// joined by ", " in parentheses; '' when none.
QString holdingSummaryOf(int64_t key, int64_t holder);

// Makes sure the holding carries a GUID: one it has is kept; otherwise (never in a read-only
// or past state, never in a database error state) its holder line gets one in the database
// and the holding is read again. False (shown) when no GUID could be given or the holding is
// gone (text 3).
[[nodiscard]] bool ensureHoldingGuid(TOwnerInfo& holding);

// A movement prepared on the transfer page and neither applied nor cancelled: the page is shown
// and the user told to finish it first (FrameTransfer text 1). Every start asks this before it
// asks, shows or writes anything of its own.
[[nodiscard]] bool transferPageBusy();

// Whether the holding may be returned, lost or found (the mode fits its kind and the user has
// the mode's right for the key, a refusal shown). Asked before anything is written.
[[nodiscard]] bool holdingTransferAllowed(const TOwnerInfo& holding, TransferModeType mode);
// The return (tmReturn), loss (tmLost, of a person's or bunch's copies) or find (tmFound, of
// lost copies) of a holding, started on the transfer page: the mode's right is asked first
// (shown), the holding gets its GUID, a person holder is shown on its page without activating
// it (return, loss), then the transfer page takes the holding over. Whether it did.
[[nodiscard]] bool startHoldingTransfer(TOwnerInfo& holding, TransferModeType mode);
// The issue (tmIssue) or defect (tmDamaged, one copy) of the key from the cabinet, started on
// the transfer page with the copy's identifier ('' none); shown and activated. Whether it took
// it.
[[nodiscard]] bool startKeyTransfer(TransferModeType mode, int64_t key, const QString& copyId, int64_t cabinet);
// "Defekt widerrufen": the question (UnitCV100 text 146), then the defective copies back into
// storage.
[[nodiscard]] bool revokeDefectNow(TOwnerInfo& holding, bool ask = true);

} // namespace clavora
