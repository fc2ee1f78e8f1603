#pragma once
// Finding existing records by what a user typed or a file held (a building by name, a door by
// name within its building, a cylinder by name and length, a person by number) so that cards
// and imports make no duplicates, and small text conversions for fields of records. Everything
// reads the main database of the state in force; only addRemarkLine writes.
#include "foundation/SLUnit.h"

#include <QString>
#include <cstdint>

namespace clavora {

// ---------------------------------------------------------------------------------------------
// Finding records. Each answers the first match in ascending ID order among active records,
// or 0; exceptID (0: none) is skipped, so that a card can look for another record with the
// name it is about to save.

// Trimmed of characters up to the blank, upper-cased, every run of blanks inside made one
// blank. Two names match when their keys are equal.
QString nameMatchKey(const QString& name);

// A building whose display name in upper case equals the trimmed name in upper case (blank
// runs count); 0 for an empty name.
int64_t findBuildingByName(const QString& name);
// By match keys of display names.
int64_t findItemByDisplayName(const QString& name, int cls, int64_t exceptID);
// Among the items with "ks" equal to the key system: by match keys of plain names ("n") or of
// display names.
int64_t findItemByNameInKeySystem(const QString& name, int cls, int64_t keySystem, int64_t exceptID);
int64_t findItemByDisplayNameInKeySystem(const QString& name, int cls, int64_t keySystem, int64_t exceptID);
// A door by match keys of plain names; with a building (not 0) only doors whose first
// building link is that building.
int64_t findDoorByName(const QString& name, int64_t building, int64_t exceptID);
// A cylinder of the key system whose display name and "len" match name and length.
int64_t findCylinderByNameAndLength(const QString& name, int64_t keySystem, const QString& length);
// A person whose "Nr" in upper case equals the number in upper case (neither trimmed; an
// empty number finds the first person without one).
int64_t findPersonByNumber(const QString& number, int64_t exceptID);

// ---------------------------------------------------------------------------------------------
// Buildings, floors and word lists

// The item's first building link; 0 if none.
int64_t buildingOfItem(int64_t id);

struct TFloorOfItem {
    // The item's first floor link (class 18); 0 if none.
    int64_t floor = 0;
    // The floor record's first building link when it has one, else the item's.
    int64_t building = 0;
    // "flr" of the record the building was taken from.
    QString floorText;
};
TFloorOfItem getFloorOfItem(int64_t id);

// Sorted lists with equal texts once (case ignored) and an empty object per line.
// The building's floors: every non-empty "flr" of the active doors whose first building link is
// the building, and the names of the active floor records in the building's floor links (also
// those no door stands on yet); none for building 0.
TStringList listFloorsOfBuilding(int64_t building);
// Every non-empty "area" of the active keys, then of the active key bunches.
TStringList listKeyAreas();
// Every non-empty "Abt" / "Firm" of the active persons.
TStringList listDepartments();
TStringList listFirms();

// ---------------------------------------------------------------------------------------------
// Texts of fields

struct TBracketSplit {
    QString text;
    QString extra;
};
// "name [extra]": the text before the last " [" that precedes the final "]" (right-trimmed)
// and the text between them. A text not ending with "]" or without " [" stays, extra ''.
TBracketSplit splitBracketSuffix(const QString& text);
// The name, followed by " [" + extra + "]" when both are not empty.
QString appendBracketed(const QString& name, const QString& extra);

// The remark "r" as one line: its lines trimmed, empty ones dropped, joined by blanks.
QString remarkAsOneLine(int64_t id);
// Appends the line to the remark "r" unless it is empty or the remark has that line already;
// true when the remark changed. The caller holds the locking protocol.
bool addRemarkLine(int64_t id, const QString& line);

// The text split at every "<BR>" (case ignored), each line followed by CR LF; with
// dropBlankTail trailing lines without a character above the blank are left out. '' when no
// line is left.
QString brTagsToLines(const QString& text, bool dropBlankTail);
// "romn" + blank + "rom", trimmed.
QString roomText(int64_t id);
// Every occurrence of oldText replaced by newText until none is left; the text unchanged when
// oldText is empty or newText contains it.
QString replaceAllOccurrences(const QString& text, const QString& oldText, const QString& newText);
// Characters up to the blank dropped, ASCII letters and digits kept, other ASCII characters
// made ".", characters beyond ASCII kept: names compared loosely.
QString reduceToAlnumAndDots(const QString& text);

// The current UTC time of day in seconds.
int utcSecondsOfDay();
// A stored "date" or "date time" in the user's date format, the time as hh:mm; the stored text
// unchanged when its date or time cannot be read.
QString formatStoredDateTime(const QString& stored);

} // namespace clavora
