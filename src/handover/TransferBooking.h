#pragma once
// The locking protocol of a booking, shared by the booking routines of the handover: access
// lock, reload, reservation of the touched records, update bracket; the journal lines of the
// bookings inside it are kept back until the outermost booking has been saved. A session is a
// transaction: one that ends without finish() leaves nothing of it, and a session inside
// another is a savepoint of it, so that one order of a list can fail without a trace while the
// orders before it stay booked. A box shown while a session is open (a refusal of an order, a
// failed save) is held back until the outermost session has given the lock back. Not for
// callers outside the handover's own units.
#include "database/AccessProtectUnit.h"
#include "database/HistoryUnit.h"
#include "database/HolderUnit.h"
#include "database/MiniDBUnit.h"
#include "platform/HeldBackMessages.h"

#include <QByteArray>
#include <QByteArrayList>
#include <optional>

namespace clavora {

class TTransferOrder;

// Books the order inside the session its caller holds (lock, reservation of the order's
// records, bracket) with the refusals of TTransferOrder::execute, but without a savepoint of its
// own and without the double-lock check, which the caller makes for all its orders at once. What
// a refused order wrote stays in the caller's bracket: the caller throws it away (restart).
// True when booked; Executed and LineGuid set, its journal line queued. With unlinks, a
// take-back leaves its holder's side of an ended link there (the caller flushes it before it
// links anything else and before the session ends).
[[nodiscard]] bool bookOrderInSession(TTransferOrder& order, THolderUnlinks* unlinks = nullptr);
// Whether an order of this mode only takes copies back from its holder (it links nothing).
bool takesBackOnly(TransferModeType mode);

// The records an order touches, as decimal IDs: the item, and the source and destination
// holders that are storages, persons or bunches.
QByteArrayList transferClaimsOf(const TTransferOrder& order);

class [[nodiscard]] TBookingSession {
public:
    // Takes the lock (refusal: the file-access-blocked message), reloads (a file that cannot be
    // read refuses), reserves the records (refusal: the message naming the workstation) and
    // opens the bracket. Nothing is held after a refusal, and it is told once nothing is.
    TBookingSession(TMiniDB& db, const QByteArrayList& claims);
    ~TBookingSession();
    TBookingSession(const TBookingSession&) = delete;
    TBookingSession& operator=(const TBookingSession&) = delete;

    explicit operator bool() const { return m_open; }
    // Commits the bracket. The outermost session saves and then writes the journal lines kept
    // back; a failed save throws the session's changes and lines away. True when saved (or a
    // caller's bracket is still open); false for a session that was refused or not saved.
    [[nodiscard]] bool finish();
    // Throws away what the session changed and the journal lines written inside it, and gives
    // back what it took (also what the destructor of an unfinished session does).
    void abort();
    // Throws away what the session changed and the journal lines written inside it, and goes on
    // from the state it began with: the lock and the reservation stay.
    void restart();

    // A journal line (UTF-8) for the year, written when the outermost session has saved.
    static void queueJournalLine(const QByteArray& year, const QByteArray& line);
    // The number of sessions open in this process.
    static int depth();
    // Whether the reload under the lock brought a save of another workstation.
    bool reloadedOtherSave() const { return m_reloadedOtherSave; }

private:
    TMiniDB& m_db;
    TAccessTicket m_ticket;
    std::optional<platform::HeldBackMessages> m_heldBack; // while the session is open
    TItemReservation m_claim;
    std::optional<TUpdateBracket> m_bracket;
    std::optional<THistoryLineQueue> m_lines;
    bool m_open = false;
    bool m_finished = false;
    bool m_reloadedOtherSave = false;
};

} // namespace clavora
