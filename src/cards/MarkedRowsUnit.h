#pragma once
// What a list's marked rows mean to the commands of its card. Several rows can be marked in the
// keys and persons lists (Ctrl+click, Shift+click, Shift+arrows, Ctrl+A); the card shows the
// row under the cursor. The basket takes every marked row; the card's own commands (edit,
// delete, duplicate, reactivate, the handover) act on the record shown only, and while other
// rows are marked they say so first: the user goes on with that one record (the other marks
// are dropped, so that what stays marked is what was acted on) or cancels.
#include <QString>
#include <cstdint>

namespace clavora {

// The question before a command on the record shown while `marked` rows are marked (more than
// one); true when the user goes on with the one record. Nothing is asked for one row or none.
[[nodiscard]] bool confirmShownRecordOnly(int32_t marked, const QString& command, const QString& record);

// The question's text: the number of marked rows, the command (its caption without "&" and
// dots) and the record shown.
QString shownRecordOnlyText(int32_t marked, const QString& command, const QString& record);

} // namespace clavora
