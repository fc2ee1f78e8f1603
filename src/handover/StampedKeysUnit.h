#pragma once
// The identified copies of one key as the identified-copies window works with them, without
// widgets: the rows of the window, the actions offered for a copy by the kind of its holding,
// the identifier ranges ("001-012"), and the writes (new identifiers with cabinet and hook, a
// copy's cabinet and hook, deleting an identifier). Every write asks the right to edit keys
// (and, for a cabinet, the per-cabinet right of that cabinet) and checks every identifier's
// text before the access lock is taken; the identifiers of one save are written in one update
// bracket. A refused cabinet or hook keeps the identifiers; a copy record that cannot be made
// stops a range there, keeping the identifiers before it.
#include "handover/UniquePiecesUnit.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace clavora {

// A numbered range typed as one identifier: "a-b" with digits only on both sides (the last
// "-", not the first character), a above 0, b above a and b - a below 101. The identifiers
// are the numbers from a to b, each with leading zeros to the length of a's digits.
struct TIdentifierRange {
    int64_t first = 0;
    int64_t last = 0;
    int width = 0;
    QString text(int64_t n) const;
    QStringList identifiers() const;
};
std::optional<TIdentifierRange> offeredIdentifierRange(const QString& text);

// The actions of the window's menu for a copy line.
enum TCopyAction : unsigned {
    caIssue = 1u << 0,
    caReturn = 1u << 1,
    caLost = 1u << 2,
    caFound = 1u << 3,
    caDefect = 1u << 4,
    caNotDefect = 1u << 5,
    caEditDepot = 1u << 6,
    caDelete = 1u << 7,
    caShowPerson = 1u << 8,
};
// By the holding's kind: none (or a storage) issue and defect; a person return, loss and the
// person; a bunch return and loss (a bunch's copy is not booked lost: loss is a person's);
// lost found and the person; defective the revoke. Cabinet and hook with an identifier;
// deletion without a holding.
unsigned copyLineActions(const TUniquePieces_LineInfo* line);
// Whether the action may be chosen for the line (the menu entry's own condition).
bool copyActionAllowed(const TUniquePieces_LineInfo* line, TCopyAction action);

// One row of the window: identifier, cabinet name, hook, handover date, document number,
// holder; each cell with one leading blank.
QStringList copyLineCells(const TUniquePieces_LineInfo& line);

struct TCopiesWriteResult {
    bool ok = false; // every identifier saved with its cabinet and hook
    int written = 0; // identifiers saved (also when a cabinet or hook was refused)
    QString message; // the refusal shown ('' when the rights check or the lock showed it)
    bool refusedInWrite = false; // a record, cabinet or hook refused under the lock (message)
};

// Saves the identifiers (each made with its copy record when missing) with the cabinet
// (0: none) and hook. Before the lock: the right to edit keys for the key, the cabinet right,
// every identifier and the hook storable (no control characters, ";" or "|", at most 100
// characters) and not empty. Every copy record already there and its cabinets are reserved
// before the first change. Under the access lock, after a reload, in one bracket: every
// identifier's record, cabinet and hook. A refused cabinet or hook is told once (the message)
// and the identifiers are kept; a record that cannot be made ends the range with its message,
// the identifiers before it kept.
[[nodiscard]] TCopiesWriteResult saveCopyIdentifiers(int64_t key, const QStringList& identifiers,
                                                     int64_t cabinet, const QString& hook);
// Deletes the identifier of an unheld copy (text 9 for a held one); the right to edit keys.
[[nodiscard]] TCopiesWriteResult deleteCopyIdentifier(const TUniquePieces_LineInfo& line);

} // namespace clavora
