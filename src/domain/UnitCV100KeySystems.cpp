/*
 * Keeps the names of the numbered key systems in step between the slots in shellGlobals() and one
 * header value of the database file, and answers from both which number, record or list entry
 * belongs to a name. Names go out through saveKeySystemNames, which writes the whole array, and
 * come back through loadKeySystemNames, which also renews what is derived from them. The functions
 * that name a key system under their own lock reload the database and the names first, then search
 * again, choose a number, save and load once more. Key systems of buildings have no slot: they
 * take their name from the building and their number from its ID.
 */
#include "domain/UnitCV100KeySystems.h"

#include "database/AccessRefusalUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "foundation/LngUnit.h"
#include "foundation/SLUnit.h"
#include "foundation/WideSLUnit.h"
#include "platform/Win1252.h"

#include <QStringList>
#include <bitset>

namespace clavora {

namespace {

// The text in a building's "ks" that gives it an own key system. It is compared as text and has to
// agree with kBuildingKeySystemBase, from which the building's number is formed.
constexpr const char* kOwnKeySystemMark = "1001";
// The stored form of the empty list.
constexpr const char* kNoNames = "-";

// A name stands on one line of the stored value: a line break inside would move every later
// slot by one.
QString oneLine(const QString& name) {
    // Each break character becomes one blank, so a CR LF inside a name leaves two blanks.
    QString out = name;
    out.replace(QLatin1Char('\r'), QLatin1Char(' '));
    out.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return out;
}

bool isHidden(const TItemList* hidden, int64_t number) {
    return hidden && hidden->indexOf(number) >= 0;
}

bool hasOwnKeySystem(TMiniDB& db, int64_t building) {
    return db.getItemField(building, "ks") == kOwnKeySystemMark;
}

// The access lock for naming key systems; a refusal is told as the blocked file access.
TAccessTicket lockForNaming(TMiniDB& db) {
    // The ticket is handed back even when the lock was refused, so callers test it before they
    // write, and they keep it in a local variable so that the lock covers the save as well.
    TAccessTicket access(db.accessProtection(), nullptr, TLockRefusal::CallerShows);
    if (!access) tellUntoldAccessRefusal();
    return access;
}

// The number of the numbered or building key system with that name (case ignored); 0 if none.
int64_t lookUpKeySystem(const QString& name) {
    // No hidden list is passed, so a key system hidden from the user is found too and its name is
    // not given to a second slot.
    TStringList all;
    addNumberedKeySystems(all);
    addBuildingKeySystems(all);
    const int at = all.indexOf(TCodePageString(name));
    return at < 0 ? 0 : itemIDFromObject(all.getObject(at));
}

// Slot 0 holds no key system, which leaves 0 free to mean "all taken". After loadKeySystemNames
// slots 1 to 3 have at least their default names, so the result is then 4 or higher.
int firstEmptySlot() {
    const auto& names = shellGlobals().keySystemNames;
    for (int slot = 1; slot <= kMaxKeySystemSlot; ++slot)
        if (names[static_cast<size_t>(slot)].isEmpty()) return slot;
    return 0;
}

// A new database has no stored names yet: "-" is stored under the lock after a reload, so
// that names another workstation stored meanwhile are not written over. The value in force
// afterwards.
QByteArray storeEmptyNamesMark(TMiniDB& db) {
    const TAccessTicket access(db.accessProtection(), nullptr, TLockRefusal::CallerShows);
    // A refusal is not shown here. The header stays empty, the caller goes on with no stored
    // names, and the next load tries again.
    if (!access) return {};
    db.reloadDB();
    QByteArray value = db.getFileValue(kKeySystemNamesHeader);
    if (value.isEmpty()) {
        value = kNoNames;
        (void)db.setFileValue(kKeySystemNamesHeader, value); // a failed save was shown
    }
    return value;
}

// All key-system records (deleted ones included).
TItemList keySystemRecords(TMiniDB& db) {
    TItemList records;
    db.fillItemsOfClass(rcKeySystem, records);
    return records;
}

TItemList filteredItemsOfClass(int cls, bool onlyActive, const auto& keep) {
    TMiniDB& db = mainDB();
    TItemList all;
    if (onlyActive)
        db.fillActiveItemsOfClass(cls, all);
    else
        db.fillItemsOfClass(cls, all);
    TItemList out;
    for (const int64_t id : all)
        if (keep(db, id)) out.add(id);
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Names of the numbered key systems

QByteArray keySystemNamesToHeader(const QStringList& names) {
    // The empty list needs a text of its own, because loadKeySystemNames takes an empty header for
    // one that was not yet written.
    if (names.isEmpty()) return kNoNames;
    QByteArray out;
    wideToAsciiCharRefsAmp(names.join(QStringLiteral("\r\n")), out);
    // A single name "-" must not read back as the empty list.
    if (out == kNoNames) out = "&#45;";
    return out;
}

QStringList keySystemNamesFromHeader(const QByteArray& value) {
    if (value.isEmpty() || value == kNoNames) return {};
    QString text;
    // A value whose character references cannot be decoded is still read, as plain Windows-1252
    // text.
    if (!asciiCharRefsToWide(value, text)) text = platform::fromWin1252(value);
    // CR LF has to be replaced before the single CR. Otherwise "A", CR LF, "B" would split into
    // "A", "" and "B", and B would move from slot 2 to slot 3.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Empty pieces are kept, since a line's position is its slot number.
    return text.split(QLatin1Char('\n'));
}

void loadKeySystemNames() {
    TMiniDB& db = mainDB();
    QByteArray value = db.getFileValue(kKeySystemNamesHeader);
    // A database without lines is left unwritten; its names are simply read as none.
    if (value.isEmpty() && db.hasLines()) value = storeEmptyNamesMark(db);
    const QStringList lines = keySystemNamesFromHeader(value);
    auto& names = shellGlobals().keySystemNames;
    // Slot n takes line n, at index n - 1. Slots past the last line are emptied, so names left
    // from an earlier state or a failed save disappear; lines after the 500th are ignored.
    for (int slot = 1; slot <= kMaxKeySystemSlot; ++slot)
        names[static_cast<size_t>(slot)] = slot <= lines.size() ? lines[slot - 1] : QString();
    // These defaults go into the array only. They reach the file with the next saveKeySystemNames,
    // which writes every slot.
    for (int slot = 1; slot <= 3; ++slot)
        if (names[static_cast<size_t>(slot)].isEmpty())
            names[static_cast<size_t>(slot)] = UnitCV100::GetText(56) + QString::number(slot);
    // Both rebuilds come after the slots are filled, because they work from the names now in
    // force.
    db.rebuildTextCache();
    rebuildAllOfKeySystemList();
}

bool storeDefaultKeySystemNames() {
    TMiniDB& db = mainDB();
    // The stored lines decide, not the array, which loadKeySystemNames may already have filled
    // with defaults in another language. With one stored line "X", slot 1 is left alone and slots
    // 2 and 3 are named anew.
    const QStringList stored = keySystemNamesFromHeader(db.getFileValue(kKeySystemNamesHeader));
    auto& names = shellGlobals().keySystemNames;
    for (int slot = 1; slot <= 3; ++slot)
        if (slot > stored.size() || stored[slot - 1].isEmpty())
            names[static_cast<size_t>(slot)] = UnitCV100::GetText(56) + QString::number(slot);
    if (!saveKeySystemNames()) return false;
    db.rebuildTextCache();
    rebuildAllOfKeySystemList();
    return true;
}

bool saveKeySystemNames() {
    const auto& names = shellGlobals().keySystemNames;
    QStringList lines;
    // Empty slots between named ones stay as empty lines to hold the positions: names in slots 1,
    // 2, 3 and 7 give seven lines, the fourth to sixth empty.
    for (int slot = 1; slot <= kMaxKeySystemSlot; ++slot) lines << oneLine(names[static_cast<size_t>(slot)]);
    while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    // The whole value is replaced, so an array older than the file would wipe out names stored
    // meanwhile. Code that adds a name therefore loads under the lock first.
    return mainDB().setFileValue(kKeySystemNamesHeader, keySystemNamesToHeader(lines)) == rOk;
}

// ---------------------------------------------------------------------------------------------
// Choice lists

void addNumberedKeySystems(TStringList& strings, const TItemList* hidden) {
    const auto& names = shellGlobals().keySystemNames;
    for (int slot = 1; slot <= kMaxKeySystemSlot; ++slot) {
        const QString& name = names[static_cast<size_t>(slot)];
        // Gaps leave no entry, so a position in the list says nothing about the slot; the number
        // has to be read from the entry's object.
        if (name.isEmpty() || isHidden(hidden, slot)) continue;
        strings.addObject(TCodePageString(name), itemIDToObject(slot));
    }
}

void addBuildingKeySystems(TStringList& strings, const TItemList* hidden) {
    TMiniDB& db = mainDB();
    TItemList buildings;
    db.fillActiveItemsOfClass(rcBuilding, buildings);
    for (const int64_t building : buildings) {
        // Building 7 gets number 1008. The hidden list is searched for this number, not for the
        // building ID.
        const int64_t number = kBuildingKeySystemBase + building;
        if (!hasOwnKeySystem(db, building) || isHidden(hidden, number)) continue;
        strings.addObject(TCodePageString(QString::fromUtf8(db.getCachedName(building))),
                          itemIDToObject(number));
    }
}

void fillKeySystemChoices(TStringList& strings, bool withAll, const TItemList* hidden) {
    strings.beginUpdate();
    strings.clear();
    // A building and a numbered key system may share a name while their numbers differ, so equal
    // texts have to stay as separate entries.
    strings.setDuplicates(dupAccept);
    strings.setSorted(true);
    addNumberedKeySystems(strings, hidden);
    addBuildingKeySystems(strings, hidden);
    // Sorting ends before the fixed entries go in, so that they stand at the top whatever their
    // text is.
    strings.setSorted(false);
    strings.insert(0, TCodePageString(QStringLiteral("-")), itemIDToObject(0));
    // Each insert at 0 pushes the earlier ones down, so the last one inserted, phrase 186, comes
    // first, followed by phrase 185 and "-".
    if (withAll) {
        strings.insert(0, TCodePageString(GetLngTextCr(185)), itemIDToObject(0));
        strings.insert(0, TCodePageString(GetLngTextCr(186)), itemIDToObject(kAllKeySystems));
    }
    strings.endUpdate();
}

void rebuildAllOfKeySystemList() {
    TMiniDB& db = mainDB();
    TStringList& list = shellGlobals().allOfKeySystemList;
    list.clear();
    // Two key systems with the same name share one filter entry, which carries a single number.
    list.setDuplicates(dupIgnore);
    list.setSorted(true);
    // The limit of 31 characters counts the phrase together with its blank; the name added behind
    // it is not shortened.
    const QString prefix = (UnitCV100::GetText(19) + QLatin1Char(' ')).left(31);
    const auto add = [&](const QString& name, int64_t number) {
        if (!name.isEmpty()) list.addObject(TCodePageString(prefix + name), itemIDToObject(number));
    };

    TItemList items;
    db.fillActiveItemsOfClass(rcBuilding, items);
    for (const int64_t building : items)
        if (hasOwnKeySystem(db, building))
            add(QString::fromUtf8(db.getItemName(building)), kBuildingKeySystemBase + building);

    // Each number once: many doors and keys share a key system.
    std::bitset<kBuildingKeySystemBase> seen;
    for (const int cls : {rcDoor, rcKey}) {
        db.fillActiveItemsOfClass(cls, items);
        for (const int64_t id : items) {
            // The bit set covers 0 to 1000, and test would throw beyond that. Higher numbers
            // belong to buildings, which were added above; 501 to 1000 pass the check but have no
            // name, so add drops them.
            const int64_t number = db.getItemKeySystem(id);
            if (number < 1 || number >= kBuildingKeySystemBase || seen.test(static_cast<size_t>(number)))
                continue;
            seen.set(static_cast<size_t>(number));
            add(keySystemName(number), number);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Numbers

int64_t keySystemNumberForName(const QString& name) {
    if (name.isEmpty()) return 0;
    // A known name is answered without lock or reload; only a new one pays for both.
    if (const int64_t known = lookUpKeySystem(name)) return known;

    // The slot is chosen among the names stored now, under the lock: a name that another
    // workstation stored since the last load stays, and the same name is not named twice.
    TMiniDB& db = mainDB();
    const TAccessTicket access = lockForNaming(db);
    if (!access) return 0;
    db.reloadDB();
    // The name array does not follow the database's reload by itself, so it is read again before
    // the second search and the choice of a slot.
    loadKeySystemNames();
    if (const int64_t known = lookUpKeySystem(name)) return known;
    const int slot = firstEmptySlot();
    if (slot == 0) return 0;
    shellGlobals().keySystemNames[static_cast<size_t>(slot)] = oneLine(name);
    const bool saved = saveKeySystemNames();
    // Loading again replaces the array with what the database holds and brings the cached texts
    // and the filter list up to date with the new name.
    loadKeySystemNames();
    return saved ? slot : 0;
}

bool itemMatchesKeySystem(int64_t id, int64_t number) {
    TMiniDB& db = mainDB();
    TItemList linked;
    db.getItemLinks(id, rcCylinder, linked);
    // Linked cylinders decide alone. A door with 5 in its own "ks" whose cylinders all have 7 does
    // not match 5.
    if (linked.count() > 0) {
        for (const int64_t cylinder : linked)
            if (db.getItemKeySystem(cylinder) == number) return true;
        return false;
    }
    if (db.getItemKeySystem(id) == number) return true;
    db.getItemLinks(id, rcKey, linked);
    for (const int64_t key : linked)
        if (db.getItemKeySystem(key) == number) return true;
    return false;
}

bool isKeySystemNumberUsed(int64_t number, const TItemList* list) {
    TMiniDB& db = mainDB();
    TItemList all;
    if (!list) {
        db.fillAllItems(all, true);
        list = &all;
    }
    // The comparison is by text, so a stored "05" does not count as 5.
    const QByteArray text = QByteArray::number(number);
    for (const int64_t id : *list)
        if (db.getItemField(id, "ks") == text) return true;
    return false;
}

int64_t firstFreeKeySystemNumber() {
    TMiniDB& db = mainDB();
    TItemList all;
    db.fillAllItems(all, true);
    // One bit more than there are slots lets a number be its own index. The range check below
    // keeps building numbers and 0 out, and with 1, 2 and 4 in use the result is 3.
    std::bitset<kMaxKeySystemSlot + 1> used;
    for (const int64_t id : all) {
        // The number read first (no selection); the stored text only of a number not yet seen.
        const int64_t number = db.getItemKeySystem(id);
        if (number < 1 || number > kMaxKeySystemSlot || used.test(static_cast<size_t>(number))) continue;
        // Only the plain decimal form counts, as isKeySystemNumberUsed compares it.
        if (QByteArray::number(number) == db.getItemField(id, "ks")) used.set(static_cast<size_t>(number));
    }
    for (int number = 1; number <= kMaxKeySystemSlot; ++number)
        if (!used.test(static_cast<size_t>(number))) return number;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Items of a key system or building

TItemList itemsOfClassInKeySystem(int cls, int64_t number) {
    return filteredItemsOfClass(
        cls, false, [number](TMiniDB& db, int64_t id) { return db.getItemKeySystem(id) == number; });
}

TItemList activeItemsOfClassInKeySystem(int cls, int64_t number) {
    return filteredItemsOfClass(
        cls, true, [number](TMiniDB& db, int64_t id) { return db.getItemKeySystem(id) == number; });
}

TItemList itemsOfClassInBuilding(int cls, int64_t building) {
    // An item counts for one building at most: a door linked first to 12 and then to 15 is listed
    // for 12 only.
    return filteredItemsOfClass(cls, false, [building](TMiniDB& db, int64_t id) {
        return db.getFirstLinkedItem(id, rcBuilding) == building;
    });
}

TItemList activeItemsOfClassInBuilding(int cls, int64_t building) {
    return filteredItemsOfClass(cls, true, [building](TMiniDB& db, int64_t id) {
        return db.getFirstLinkedItem(id, rcBuilding) == building;
    });
}

// ---------------------------------------------------------------------------------------------
// Key-system records

int64_t keySystemRecordOf(int64_t number) {
    TMiniDB& db = mainDB();
    // A deleted record still answers for its number, so ensureKeySystemRecord makes no second one
    // beside it.
    for (const int64_t id : keySystemRecords(db))
        if (db.getItemKeySystem(id) == number) return id;
    return 0;
}

namespace {

// Under the caller's lock: the number's record (made when missing) with "k103" set when an
// import name is given; 0 when it could not be made or saved (a failed save was shown).
int64_t ensureRecordLocked(TMiniDB& db, int64_t number, const QString& name, const QString& importName) {
    int64_t id = keySystemRecordOf(number);
    // Without an import name an existing record is returned untouched; the given name does not
    // rename it.
    if (id != 0 && importName.isEmpty()) return id;
    {
        // Leaving this block before the commit gives up the changes made in it, so no half-filled
        // record stays behind.
        TUpdateBracket bracket(db);
        if (id == 0) {
            id = db.newItem(rcKeySystem);
            if (id == 0) return 0;
            db.setItemFieldW(id, "n", name.isEmpty() ? keySystemName(number) : name);
            db.setItemKeySystem(id, number);
        }
        if (!importName.isEmpty()) db.setItemFieldW(id, "k103", importName);
        db.releaseCurrentItem();
        // The commit saves; a record whose save failed is gone again.
        if (!bracket.commit()) return 0;
    }
    // Changes still pending after the commit have not reached the file, so the ID is withheld.
    return db.isModified() ? 0 : id;
}

} // namespace

int64_t ensureKeySystemRecord(int64_t number, const QString& name) {
    if (const int64_t id = keySystemRecordOf(number)) return id;
    TMiniDB& db = mainDB();
    const TAccessTicket access = lockForNaming(db);
    if (!access) return 0;
    db.reloadDB(); // another workstation may have made it meanwhile
    // The record is searched for once more in there, now in the reloaded data, before a new one is
    // made.
    return ensureRecordLocked(db, number, name, {});
}

int64_t findOrCreateKeySystemRecord(const QString& name) {
    // An empty name would match any record made without an import name.
    if (name.isEmpty()) return 0;
    TMiniDB& db = mainDB();
    const TAccessTicket access = lockForNaming(db);
    if (!access) return 0;
    db.reloadDB();
    loadKeySystemNames();
    // This comparison respects case, unlike the search by name in keySystemNumberForName.
    for (const int64_t id : keySystemRecords(db))
        if (db.getItemFieldW(id, "k103") == name) return id;

    const int64_t number = firstFreeKeySystemNumber();
    if (number == 0) return 0;
    // The number is free by its use in items, not by its name, so a name already in the slot is
    // replaced. When no active item has number 1, even the default name of slot 1 gives way.
    shellGlobals().keySystemNames[static_cast<size_t>(number)] = oneLine(name);
    const bool saved = saveKeySystemNames();
    loadKeySystemNames();
    if (!saved) return 0;
    // The name serves as "n" and as "k103". If a deleted record already has the number, that
    // record is taken and only its "k103" is set, which lets the next import find it.
    return ensureRecordLocked(db, number, name, name);
}

int64_t findOrCreateKeySystemRecordInBracket(const QString& name) {
    if (name.isEmpty()) return 0;
    TMiniDB& db = mainDB();
    // The search runs on the data as it stands, without lock or reload, so both have to be done by
    // the caller beforehand.
    for (const int64_t id : keySystemRecords(db))
        if (db.getItemFieldW(id, "k103") == name) return id;
    const int64_t number = firstFreeKeySystemNumber();
    if (number == 0) return 0;
    shellGlobals().keySystemNames[static_cast<size_t>(number)] = oneLine(name);
    const bool named = saveKeySystemNames();
    loadKeySystemNames();
    if (!named) return 0;
    // No bracket is opened and nothing is committed here, so the returned ID is good only once the
    // caller's bracket has been committed.
    const int64_t id = db.newItem(rcKeySystem);
    if (id == 0) return 0;
    db.setItemFieldW(id, "n", name);
    // The number in the record is what marks it as used: firstFreeKeySystemNumber looks at items,
    // and a name in the slot alone would leave the number free for the next call.
    db.setItemKeySystem(id, number);
    db.setItemFieldW(id, "k103", name);
    return id;
}

} // namespace clavora
