#pragma once
// Key systems: the names of the numbered key systems 1..500 (kept in the database file's
// header value "KeysystemNames"), the own key systems of buildings (1001 + building ID), the
// choice lists and filter entries that pages show, and the key-system records (class 9) that
// imports make. Names are looked up and numbers given through the state in force
// (shellGlobals()).
//
// Naming a new key system re-reads the stored names under the database's access lock before
// it chooses a slot, so that a name another workstation stored meanwhile is never lost; a
// refused lock gives 0 and nothing is named.
//
// "hidden" parameters: the logged-in user's hidden key systems (nullptr: none hidden).
#include "database/ItemListUnit.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace clavora {

class TStringList;

// Header value of the database file that holds the names, one line per slot.
inline constexpr const char* kKeySystemNamesHeader = "KeysystemNames";

// ---------------------------------------------------------------------------------------------
// Names of the numbered key systems

// Reads the stored names into slots 1..500 (an empty header gets "-", the empty list, stored
// first). Slots 1..3 without a stored name get their default names ("Anlage" + number).
// Afterwards the database's long texts are built again and the "all of" filter list is
// rebuilt.
void loadKeySystemNames();
// Stores slots 1..500 as lines, trailing empty lines dropped ("-" for none); the header write
// saves the database file. False when the save failed (it was shown).
[[nodiscard]] bool saveKeySystemNames();

// A new database keeps the default names of slots 1..3 in the language in use when it is made,
// so that they stay as its other first records do when a later login speaks another language.
// Slots with a stored name keep it. False when the save failed (it was shown).
[[nodiscard]] bool storeDefaultKeySystemNames();

// The stored form of the names: lines joined by CR LF, line breaks and "&" as character
// references so that the value stays one header line; "-" for no names.
QByteArray keySystemNamesToHeader(const QStringList& names);
// The lines of a stored value ("-" and '' give none).
QStringList keySystemNamesFromHeader(const QByteArray& value);

// ---------------------------------------------------------------------------------------------
// Choice lists

// Appends each named slot with its number as object, in number order; hidden ones skipped.
void addNumberedKeySystems(TStringList& strings, const TItemList* hidden = nullptr);
// Appends each active building with an own key system: its display name (also when empty)
// with 1001 + its ID as object; hidden numbers skipped.
void addBuildingKeySystems(TStringList& strings, const TItemList* hidden = nullptr);
// The list becomes: with withAll language phrase 186 (every key system) and phrase 185
// (object 0), then "-" (object 0), then the numbered and building key systems not hidden,
// sorted by text.
void fillKeySystemChoices(TStringList& strings, bool withAll, const TItemList* hidden = nullptr);
// The filter entries "alle von <name>" of every key system in use (own key systems of
// buildings, those of doors and keys), into shellGlobals().allOfKeySystemList.
void rebuildAllOfKeySystemList();

// ---------------------------------------------------------------------------------------------
// Numbers

// The number of the key system with that name (case ignored), naming a new numbered key
// system in the lowest empty slot when there is none; 0 for an empty name, when all slots are
// taken, or when the new name could not be stored (a refused lock is shown).
int64_t keySystemNumberForName(const QString& name);
// With cylinder links: whether one of the cylinders has the number in "ks"; without: whether
// the item itself or one of its linked keys has it.
bool itemMatchesKeySystem(int64_t id, int64_t number);
// Whether an item of the list (nullptr: every active item) has "ks" equal to the number
// written in decimal.
bool isKeySystemNumberUsed(int64_t number, const TItemList* list = nullptr);
// The lowest number 1..500 that no active item has in "ks" (a named slot may be free); 0 when
// none is free.
int64_t firstFreeKeySystemNumber();

// ---------------------------------------------------------------------------------------------
// Items of a key system or building

// Items of the class (deleted ones included) whose "ks" is the number.
TItemList itemsOfClassInKeySystem(int cls, int64_t number);
TItemList activeItemsOfClassInKeySystem(int cls, int64_t number);
// Items of the class whose first building link is the building.
TItemList itemsOfClassInBuilding(int cls, int64_t building);
TItemList activeItemsOfClassInBuilding(int cls, int64_t building);

// ---------------------------------------------------------------------------------------------
// Key-system records (class 9)

// The first key-system record (deleted ones included) with the number in "ks"; 0 if none.
int64_t keySystemRecordOf(int64_t number);
// keySystemRecordOf, else a new record with "n" = name (empty: the key system's name) and
// "ks" = number, made under the access lock; 0 when it cannot be made (a refused lock is
// shown).
int64_t ensureKeySystemRecord(int64_t number, const QString& name);
// The first key-system record (deleted ones included) whose "k103" is the name; otherwise
// the first free number gets the name in its slot and a record is made with "k103" = name.
// 0 when no number is free or the lock was refused (shown); nothing is made then.
int64_t findOrCreateKeySystemRecord(const QString& name);
// As findOrCreateKeySystemRecord for a caller that holds the access lock, has reloaded and
// keeps an update bracket open: the name and the record are saved with the caller's bracket
// and thrown away with it (reload the names with loadKeySystemNames after a rollback).
int64_t findOrCreateKeySystemRecordInBracket(const QString& name);

} // namespace clavora
