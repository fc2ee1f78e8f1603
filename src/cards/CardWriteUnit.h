#pragma once
// The one write protocol of every record card: take the database's access lock (refused: the
// message that access is blocked), reload when another workstation changed the file, reserve
// the records to be changed in the shared workstation list (refused: the message naming the
// other workstation), change them inside an update bracket, commit the bracket (which saves),
// free what was reserved here and give the lock back. A TCardWrite holds those parts; its end
// gives back what it took in reverse order. A write that ends without a successful commit is
// thrown away: the records it changed are as before, the records it made are gone. The boxes
// shown while it holds the lock (a refusal under the lock, a failed save) are held back and
// shown once the lock is given back.
//
//     TCardWrite w(db);
//     if (!w || !w.reserve({id})) return false;   // the refusal was shown
//     db.setItemField(id, "n", name);
//     return w.commit();                          // false: the save failed (shown)
#include "database/AccessProtectUnit.h"
#include "database/MiniDBUnit.h"
#include "platform/HeldBackMessages.h"

#include <QByteArray>
#include <QList>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

namespace clavora {

class [[nodiscard]] TCardWrite {
public:
    // Takes the lock and reloads; with showMessages false refusals are only answered.
    explicit TCardWrite(TMiniDB& db, bool showMessages = true);
    ~TCardWrite();
    TCardWrite(const TCardWrite&) = delete;
    TCardWrite& operator=(const TCardWrite&) = delete;

    // The lock was granted and nothing was refused since.
    bool ok() const { return m_ok; }
    explicit operator bool() const { return m_ok; }
    TMiniDB& db() const { return m_db; }

    // Reserves records for this workstation (those it holds already stay held as they are).
    // Refused: the other workstation is named (blockingStation) and shown; the write is then
    // no longer ok. Record 0 is skipped.
    bool reserve(std::initializer_list<int64_t> ids);
    bool reserve(const std::vector<int64_t>& ids);
    const QByteArray& blockingStation() const { return m_station; }
    // Another workstation refused a change of this write (its name, "*" when unknown): the
    // write is thrown away and given back, then the refusal is shown; no longer ok.
    void refuseFor(const QByteArray& station);
    // The caller keeps what the user entered after a refusal (a card stays in its edit): a
    // refusal for a reservation taken elsewhere meanwhile says so.
    void keepsEntriesWhenRefused() { m_entriesKept = true; }
    // A check of the caller refused the write: it is thrown away and given back without a
    // message; the caller shows its refusal once nothing is held. No longer ok.
    void giveBack();

    // Commits the update bracket, which saves. True when saved (inside a caller's bracket: when
    // handed to it); false when the save failed (shown by the database; the changes were thrown
    // away) or the write was refused.
    [[nodiscard]] bool commit();

private:
    void openBracket();

    TMiniDB& m_db;
    bool m_show;
    bool m_ok = false;
    bool m_committed = false;
    bool m_entriesKept = false;
    TAccessTicket m_access;
    std::optional<platform::HeldBackMessages> m_heldBack; // while the lock is held
    std::vector<TItemReservation> m_reservations;
    std::optional<TUpdateBracket> m_bracket;
    QByteArray m_station;
};

} // namespace clavora
