#pragma once
// What every card operation answers (start of an edit, save, delete, duplicate, reactivation,
// the card's own commands): done, or refused with the reason, and the record concerned. A
// refusal has been shown to the user already (the text is kept so that a widget or a test can
// see it); the widget only decides where the focus goes and which mode the card stays in.
#include "database/MiniDBUnit.h"
#include "foundation/MsgDlgUnit.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace clavora {

enum class TCardStatus {
    Ok,
    Denied,        // the user lacks the right (shown by the rights check)
    NameMissing,   // the trimmed name is empty
    DuplicateName, // another record has the name
    Blocked,       // the access lock or a reservation was refused (shown, naming the station)
    NotCreated,    // no new record could be made
    Deleted,       // the record is no longer active
    InUse,         // the record cannot go while others are assigned to it
    NotConfirmed,  // the user answered "No"; nothing was locked or written
    InputActive,   // a card is still in edit mode (its guard warned)
    NoKeySystem,   // links need a key system first
    Invalid,       // a value the card never offers (an internal fault, shown as such)
    LinksFailed,   // the record was saved, a link list of one or more targets was refused
    SaveFailed,    // the database could not be saved (shown by the database)
    NoRecord       // no record was given; nothing asked
};

struct [[nodiscard]] TCardServiceResult {
    TCardStatus status = TCardStatus::Ok;
    // The record saved, made, copied or deleted (0: none). A record that was made and saved
    // keeps its ID here also when a later step (a link list) failed: the card edits it then.
    int64_t id = 0;
    // The text shown for the refusal ('' when the database or the rights check showed it).
    QString message;
    // The link targets whose lists were refused (LinksFailed), each once.
    std::vector<int64_t> failedTargets;

    bool ok() const { return status == TCardStatus::Ok; }
    explicit operator bool() const { return ok(); }
    // The name field should get the focus again.
    bool focusName() const {
        return status == TCardStatus::NameMissing || status == TCardStatus::DuplicateName;
    }
    // The user chose to stop (nothing was locked or written).
    bool cancelled() const {
        return status == TCardStatus::NotConfirmed || status == TCardStatus::InputActive;
    }
};

// A refusal that needs no text of the card's own (the rights check or the database showed it).
inline TCardServiceResult refusedCard(TCardStatus status, int64_t id = 0, const QString& message = {}) {
    return {status, id, message, {}};
}
// A refusal the card shows itself.
inline TCardServiceResult shownCardError(TCardStatus status, const QString& message, int64_t id = 0) {
    MsgError(message);
    return {status, id, message, {}};
}
// The same as information rather than error.
inline TCardServiceResult shownCardInfo(TCardStatus status, const QString& message, int64_t id = 0) {
    MsgInfo(message);
    return {status, id, message, {}};
}

// The start of an edit: granted, the reservation keeps the record for this workstation until
// the card saves or cancels (its end writes back, saves and frees the record).
struct [[nodiscard]] TCardEditStart {
    TCardServiceResult result;
    TItemEditReservation reservation;

    bool ok() const { return result.ok(); }
    explicit operator bool() const { return ok(); }
};

} // namespace clavora
