#pragma once
// What a card service answers: done, or refused with the reason. A refusal has been shown to
// the user already (the text is kept so that a widget or a test can see it); the widget only
// decides where the focus goes and which mode the card stays in.
#include "database/MiniDBUnit.h"
#include "foundation/MsgDlgUnit.h"

#include <QString>
#include <cstdint>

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
    NotConfirmed,  // the user answered "No"
    InputActive,   // a card is still in edit mode (its guard warned)
    NoKeySystem,   // links need a key system first
    Invalid,       // a value the card never offers (an internal fault, shown as such)
    LinksFailed,   // the fields were saved, a link list was refused
    SaveFailed     // the database could not be saved (shown by the database)
};

struct TCardServiceResult {
    TCardStatus status = TCardStatus::Ok;
    // The record saved, made or deleted (0: none).
    int64_t id = 0;
    // The text shown for the refusal ('' when the database or the rights check showed it).
    QString message;

    bool ok() const { return status == TCardStatus::Ok; }
    explicit operator bool() const { return ok(); }
    // The name field should get the focus again.
    bool focusName() const {
        return status == TCardStatus::NameMissing || status == TCardStatus::DuplicateName;
    }
};

// A refusal that needs no text of the card's own (the rights check or the database showed it).
inline TCardServiceResult refusedCard(TCardStatus status, int64_t id = 0, const QString& message = {}) {
    return {status, id, message};
}
// A refusal the card shows itself.
inline TCardServiceResult shownCardError(TCardStatus status, const QString& message, int64_t id = 0) {
    MsgError(message);
    return {status, id, message};
}

// The start of an edit: granted, the reservation keeps the record for this workstation until
// the card saves or cancels (its end writes back, saves and frees the record).
struct TCardEditStart {
    TCardServiceResult result;
    TItemEditReservation reservation;

    bool ok() const { return result.ok(); }
    explicit operator bool() const { return ok(); }
};

} // namespace clavora
