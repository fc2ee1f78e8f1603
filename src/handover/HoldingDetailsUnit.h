#pragma once
// The details of one holding (a holder line of a key or bunch): its copy identifier, return
// deadline and remark, changed in place without a movement and without a journal line.
//
// While the details are edited the key stays reserved for this workstation (openHolding). The
// save runs the whole write protocol itself: access lock, reload, reservation, update bracket,
// commit. The line is looked up again under the lock (by GUID, else by holder, date and
// document number): a line that was taken back meanwhile is not written again. Quantity,
// date, document number, cabinet and GUID stay as they are.
#include "database/HolderUnit.h"
#include "database/MiniDBUnit.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace clavora {

// The key of the holding reserved for the time its details are edited. Refused: the access
// lock (told: access blocked) or the reservation (told: the other workstation).
class [[nodiscard]] THoldingEditHold {
public:
    THoldingEditHold() = default;
    THoldingEditHold(THoldingEditHold&&) noexcept = default;
    THoldingEditHold& operator=(THoldingEditHold&&) noexcept = default;
    explicit operator bool() const { return m_reservation.granted(); }

private:
    friend THoldingEditHold openHolding(TMiniDB& db, const TOwnerInfo& holding);
    TItemReservation m_reservation;
};
THoldingEditHold openHolding(TMiniDB& db, const TOwnerInfo& holding);

// The deadline field: the date its text before the first blank names (a year, or a year and
// month, is a deadline too); 0 when none.
PackedDate deadlineOfEntry(const QString& text);
// The arrows: the next (up) or previous day of the field's date, today's when it names none;
// a partial date stays as it is. The result in the user's date format.
QString stepDeadlineText(const QString& text, bool up);
// Whether the field is shown as unreadable (a non-empty text that names no date).
bool isDeadlineTextBad(const QString& text);
// The field when it is left: the stored form in the user's format, a date with time cut to
// the date.
QString deadlineTextOnExit(const QString& text);

struct THoldingDetailsInput {
    QString copyId;
    QString deadline;
    QString remark;
};

enum class THoldingSaveResult {
    Saved,
    BadDeadline, // phrase 230 shown
    BadRemark,   // the field warning shown
    BadCopyId,
    Refused,     // lock or reservation refused (shown)
    Gone,        // the line no longer exists (phrase 91 shown)
    SaveFailed,  // the write or the save failed (shown by the database)
};

// The holding's line as the file has it now (by GUID, else by holder, date and document
// number); nullptr when it is gone.
std::unique_ptr<TOwnerInfo> holdingInFile(TMiniDB& db, const TOwnerInfo& holding);
// The fields as the dialog shows the holding.
THoldingDetailsInput holdingDetailsShown(const TOwnerInfo& holding);

// Checks the input (deadline, remark, identifier, in that order) and writes the line under the
// write protocol. Every refusal is shown once here. With shown (the fields as the dialog showed
// them), a field the user left unchanged keeps the value the file holds at the save.
THoldingSaveResult saveHoldingDetails(TMiniDB& db, const TOwnerInfo& holding, const THoldingDetailsInput& input,
                                      const THoldingDetailsInput* shown = nullptr);

} // namespace clavora
