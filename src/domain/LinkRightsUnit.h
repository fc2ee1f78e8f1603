#pragma once
// The rights a link asks. A link stands in both records it joins (each lists the other), so a
// command that links or unlinks a record writes its partners as well: before its first change
// it asks the user's right for every partner whose list it changes, not only for the record it
// was started on. Refused: one message, and nothing is written.
//
// Which right a partner asks is linkRightOf: the editing right of its class (keys with their
// cabinets), except where the partner's list only says what holds the record: a building,
// floor, key system or key cabinet lists what stands in it (that place is the record's own
// field, written with the record's right), and the cylinder of a door belongs to its door (the
// doors card makes it and fills it). Parts of a record (linked files, copies, plans and their
// symbols, categories, double-lock pairs) are written with the record's right.
//
//     const std::vector<int64_t> partners = changedLinkPartners(db, id, rcDoor, wished, false);
//     if (isLinkDenied(db, rcKey, partners, false)) return;   // shown once, nothing written
#include "database/ItemListUnit.h"
#include "domain/UserAuthUnit.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace clavora {

class TMiniDB;

// The unit's texts ("LinkRights").
namespace LinkRightsUnit {
QString GetTextFmt(int number, const QString& arg);
} // namespace LinkRightsUnit

// The right asked of a partner of class partnerClass that a record of class ownClass links to
// or drops; none where the partner's list says where the record stands (see above).
std::optional<TUserAuthIndex> linkRightOf(int ownClass, int partnerClass);

// The partners whose lists change when the record's list of the kind becomes wished: those
// added, then those dropped, each once; never the record itself; none for a one-way list (only
// the record lists them). Record 0: a record not made yet, every wished partner is added.
std::vector<int64_t> changedLinkPartners(TMiniDB& db, int64_t record, int kind, const TItemList& wished,
                                         bool oneWay);

// Whether the logged-in user lacks the right (linkRightOf) of a partner that a link of a record
// of class ownClass would be written into. Stops at the first refusal, shown unless silent: the
// right's refusal and the record it concerns, in one message. A database that must not be
// written shows its state text instead, silent or not, as every rights check does.
[[nodiscard]] bool isLinkDenied(TMiniDB& db, int ownClass, std::span<const int64_t> partners, bool silent);

// Whether the logged-in user lacks the editing right of class cls for a new record that a
// command would start already linked (a key named like the shown door, a door named like the
// shown key). Refused: the right's refusal and the record as it would be named, in one message,
// unless silent; a database that must not be written shows its state text, as above.
[[nodiscard]] bool isNewLinkedRecordDenied(int cls, const QString& name, bool silent);

// A link of two records made or dropped by a command: each is asked as the other's partner.
[[nodiscard]] bool isPairLinkDenied(TMiniDB& db, int64_t a, int64_t b, bool silent);

// The partners a copy of the record would be linked to (the links a copy takes over: not its
// persons, parent and children, nor a cylinder's doors unless kept).
std::vector<int64_t> copiedLinkPartners(TMiniDB& db, int64_t record, bool keepDoorLinksOfCylinder);

} // namespace clavora
