#pragma once
// The field administrator: one named field changed in all records of one class at once —
// copied or moved into another field, removed, or set to a fixed value — optionally only in
// records whose condition field has (or has not) a given value. It works on the raw fields
// of the item database, deleted records included, under the tool frame: rights, file lock,
// whole database reserved, reload, one bracket and one save, progress and cancel.
#include "domain/ToolFrameUnit.h"

#include <QString>
#include <vector>

namespace clavora {

enum class TFieldOp : int { Copy = 0, Move = 1, Remove = 2, Assign = 3 };
enum class TFieldCondition : int { None = 0, Equal = 1, NotEqual = 2 };

struct TFieldAdminRequest {
    int cls = 0;
    TFieldOp op = TFieldOp::Move;
    QString source;      // trimmed field key
    QString destination; // trimmed field key
    QString value;       // for Assign, as typed
    TFieldCondition condition = TFieldCondition::None;
    QString conditionField;
    QString conditionValue; // as typed; compared exactly
};

namespace FieldAdminUnit {
// Field keys are cut to the longest key the item database reads and writes, the same for
// source, destination and condition, so that a field written can be read back.
constexpr int kMaxFieldKeyLength = 30;
// The longest field key the tool takes, trimmed and cut.
QByteArray fieldKey(const QString& text);
// False when a field the operation or the condition needs is empty.
bool hasNeededFields(const TFieldAdminRequest& request);
// True for a move whose source and destination name the same field (after the cut, ASCII case
// ignored as the item database finds fields).
bool movesOntoItself(const TFieldAdminRequest& request);
// The rights the run needs besides editing key systems: the editing right of the class (for
// users the users right, which also guards their rights and password fields).
std::vector<TUserAuthIndex> neededRights(const TFieldAdminRequest& request);
// Whether the request would write or remove a software user's rights, password or settings.
bool touchesGuardedUserField(const TFieldAdminRequest& request);
} // namespace FieldAdminUnit

// Runs the operation; count: the records that passed the condition. "Please enter a field"
// is shown (status Denied, nothing done) when a needed field key is missing, "Source and
// destination are the same field" for a move onto its own field.
TToolResult runFieldAdmin(const TFieldAdminRequest& request, const TToolHooks& hooks);

} // namespace clavora
