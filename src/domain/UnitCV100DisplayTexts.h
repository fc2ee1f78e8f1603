#pragma once
// The display names and long texts of the records, and the start of the domain. The database
// calls the builders installed per record class (MiniDBCaches.h); the record cards swap the
// text builder of their class for one of the alternatives below. Builders read only the fields
// they are given (decoding each value they use), the name cache and the key-system names, and
// never change data.
#include "database/MiniDBCaches.h"

#include <QByteArray>
#include <QByteArrayList>
#include <cstdint>

namespace clavora {

class TMiniDB;

// Text modes of the text builders: TAB (the long-text cache) and "(" (most direct requests).
constexpr uint8_t kTextModeTab = 9;
constexpr uint8_t kTextModeParen = 40;

// base, then the extra by the separator: 0 or an empty extra give the base; "(" and "[" give
// base + two blanks + the extra in those brackets; any other character c gives base + c + extra.
QByteArray appendExtraBySeparator(const QByteArray& base, const QByteArray& extra, uint8_t separator);

// Name builders.
// "n" + " [" + "n2" + "]" when "n2" is not empty; '' when "n" is empty.
QByteArray nameWithSecondName(TMiniDB& db, int64_t id, const QByteArrayList& fields, int cls);

// Text builders (the separator rule unless said otherwise).
// The display name with the first building's name and the floor "flr" ("building / floor").
QByteArray doorTextWithBuildingAndFloor(TMiniDB& db, int64_t id, const QByteArrayList& fields,
                                        uint8_t separator);
// The display name with the first cylinder's name + " : " + its key system's name.
QByteArray doorTextWithCylinderAndKeySystem(TMiniDB& db, int64_t id, const QByteArrayList& fields,
                                            uint8_t separator);
// nameWithSecondName with the name of the key system in "ks".
QByteArray keyTextWithKeySystem(TMiniDB& db, int64_t id, const QByteArrayList& fields, uint8_t separator);
// nameWithSecondName with the locking number "k603".
QByteArray keyTextWithLockingNumber(TMiniDB& db, int64_t id, const QByteArrayList& fields, uint8_t separator);
// nameWithSecondName with the area "area".
QByteArray keyTextWithArea(TMiniDB& db, int64_t id, const QByteArrayList& fields, uint8_t separator);
// The display name with the name of the key system in "ks".
QByteArray textWithKeySystem(TMiniDB& db, int64_t id, const QByteArrayList& fields, uint8_t separator);
// The display name with "k603".
QByteArray textWithLockingNumber(TMiniDB& db, int64_t id, const QByteArrayList& fields, uint8_t separator);

// Person builders. The two with an extra put it after a TAB for separator TAB and in " (...)"
// for every other separator; the other two ignore the separator and give '' without a name.
// Person card choice 3 (the default): "n" with "Abt/Nr" (or the one present).
QByteArray personTextNameDeptNumber(TMiniDB& db, int64_t id, const QByteArrayList& fields, uint8_t separator);
// Choice 1: [Abt + ": "] + n + [" (" + Nr + ")"].
QByteArray personTextDeptNameNumber(TMiniDB& db, int64_t id, const QByteArrayList& fields, uint8_t separator);
// Choice 2: [Nr + ": "] + n + [" (" + Abt + ")"].
QByteArray personTextNumberNameDept(TMiniDB& db, int64_t id, const QByteArrayList& fields, uint8_t separator);
// Choice 4: "n" with the firm "Firm".
QByteArray personTextNameFirm(TMiniDB& db, int64_t id, const QByteArrayList& fields, uint8_t separator);

// The builders of a new main database: names of buildings, keys, cylinders and key bunches
// with the second name; texts of doors with building and floor, keys and cylinders and groups
// with the key system, persons by choice 3.
void installDisplayBuilders(TMiniDB& db);

// The domain's start, once before the main program runs: empty words and lists, the remind
// mode from the start option "remind", the program's identity in the program set, and the
// display builders for every main database made from now on.
void initUnitCV100();

} // namespace clavora
