/*
 * Finds records in the main database by scanning the active items of one class and comparing
 * normalised texts, gathers field values into word lists, and converts field texts. The finders
 * hand a test to one shared scan, which stops at the first record that passes; most compare match
 * keys, so both sides go through the same normalising. The list functions fill a sorted list that
 * swallows repeated texts. No state is kept here between calls.
 */
#include "domain/UnitCV100Lookups.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100KeySystems.h"
#include "foundation/BasicsUnit.h"
#include "foundation/ParamsUnit.h"
#include "platform/Clock.h"

#include <QStringList>
#include <algorithm>

namespace clavora {

namespace {

constexpr QLatin1StringView kLineBreak("\r\n");

QString displayName(TMiniDB& db, int64_t id) {
    return QString::fromUtf8(db.getCachedName(id));
}

// The first active item of the class, other than exceptID, that passes the test.
template <class Test> int64_t firstActiveOfClass(int cls, int64_t exceptID, Test test) {
    // The whole ID list of the class is filled before the first test, so a call costs at least
    // that much even when the first record matches. An import that searches once per row pays it
    // for each row.
    TMiniDB& db = mainDB();
    TItemList items;
    db.fillActiveItemsOfClass(cls, items);
    for (const int64_t id : items)
        if (id != exceptID && test(db, id)) return id;
    return 0;
}

// Lines as a string list's text gives them: CR, LF or CR LF end a line; a final line break
// makes no empty line after it.
QStringList splitLines(const QString& text) {
    // Traced: "a", CR LF, CR LF, "b", CR LF gives the lines "a", "" and "b". An empty text gives
    // no line at all.
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        qsizetype end = start;
        while (end < n && text[end] != u'\r' && text[end] != u'\n') ++end;
        lines << text.mid(start, end - start);
        // CR LF must count as one break; without this step the LF would start an extra empty line.
        if (end < n && text[end] == u'\r' && end + 1 < n && text[end + 1] == u'\n') ++end;
        start = end + 1;
    }
    return lines;
}

TStringList sortedWordList() {
    TStringList list;
    list.setDuplicates(dupIgnore);
    list.setSorted(true);
    return list;
}

// Adds to what the list already holds, so several classes can be gathered into one list by calling
// it in turn.
void addFieldOfActiveItems(TStringList& list, int cls, QByteArrayView key) {
    TMiniDB& db = mainDB();
    TItemList items;
    db.fillActiveItemsOfClass(cls, items);
    for (const int64_t id : items) {
        const QString value = db.getItemFieldW(id, key);
        if (!value.isEmpty()) list.add(TCodePageString(value));
    }
}

bool isBlank(QChar c) {
    return c.unicode() <= 32;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Finding records

QString nameMatchKey(const QString& name) {
    // Trimming comes before the collapsing below, so a key never starts or ends with a blank: "
    // main   door " becomes "MAIN DOOR".
    const QString upper = trimBlanksW(name).toUpper();
    QString key;
    key.reserve(upper.size());
    for (const QChar c : upper) {
        // Only runs of the plain blank are collapsed. A tab inside a name stays, so a name with a
        // tab does not match one with a blank there.
        if (c == u' ' && key.endsWith(u' ')) continue;
        key += c;
    }
    return key;
}

int64_t findBuildingByName(const QString& name) {
    // Only the wanted name is trimmed here. A display name that itself has blanks at its ends does
    // not match.
    const QString wanted = trimBlanksW(name).toUpper();
    if (wanted.isEmpty()) return 0;
    return firstActiveOfClass(
        rcBuilding, 0, [&](TMiniDB& db, int64_t id) { return displayName(db, id).toUpper() == wanted; });
}

int64_t findItemByDisplayName(const QString& name, int cls, int64_t exceptID) {
    const QString wanted = nameMatchKey(name);
    // Without this check a blank name would match the first record whose own key is empty.
    if (wanted.isEmpty()) return 0;
    return firstActiveOfClass(
        cls, exceptID, [&](TMiniDB& db, int64_t id) { return nameMatchKey(displayName(db, id)) == wanted; });
}

int64_t findItemByNameInKeySystem(const QString& name, int cls, int64_t keySystem, int64_t exceptID) {
    const QString wanted = nameMatchKey(name);
    if (wanted.isEmpty()) return 0;
    return firstActiveOfClass(cls, exceptID, [&](TMiniDB& db, int64_t id) {
        // The key system is compared as given, with no value that stands for all systems. It is
        // tested first, so names are read only for records of that system.
        return db.getItemKeySystem(id) == keySystem && nameMatchKey(db.getItemFieldW(id, "n")) == wanted;
    });
}

int64_t findItemByDisplayNameInKeySystem(const QString& name, int cls, int64_t keySystem, int64_t exceptID) {
    const QString wanted = nameMatchKey(name);
    if (wanted.isEmpty()) return 0;
    return firstActiveOfClass(cls, exceptID, [&](TMiniDB& db, int64_t id) {
        return db.getItemKeySystem(id) == keySystem && nameMatchKey(displayName(db, id)) == wanted;
    });
}

int64_t findDoorByName(const QString& name, int64_t building, int64_t exceptID) {
    const QString wanted = nameMatchKey(name);
    if (wanted.isEmpty()) return 0;
    return firstActiveOfClass(rcDoor, exceptID, [&](TMiniDB& db, int64_t id) {
        // A door linked to several buildings is found only under the first of them.
        if (building != 0 && db.getFirstLinkedItem(id, rcBuilding) != building) return false;
        return nameMatchKey(db.getItemFieldW(id, "n")) == wanted;
    });
}

int64_t findCylinderByNameAndLength(const QString& name, int64_t keySystem, const QString& length) {
    const QString wanted = nameMatchKey(name);
    if (wanted.isEmpty()) return 0;
    // An empty length is not refused: it finds a cylinder whose "len" is blank too. Blanks inside
    // count, so "30 / 30" and "30/30" differ.
    const QString wantedLength = nameMatchKey(length);
    return firstActiveOfClass(rcCylinder, 0, [&](TMiniDB& db, int64_t id) {
        return db.getItemKeySystem(id) == keySystem && nameMatchKey(displayName(db, id)) == wanted &&
               nameMatchKey(db.getItemFieldW(id, "len")) == wantedLength;
    });
}

int64_t findPersonByNumber(const QString& number, int64_t exceptID) {
    const QString wanted = number.toUpper();
    return firstActiveOfClass(rcPerson, exceptID, [&](TMiniDB& db, int64_t id) {
        return db.getItemFieldW(id, "Nr").toUpper() == wanted;
    });
}

// ---------------------------------------------------------------------------------------------
// Buildings, floors and word lists

int64_t buildingOfItem(int64_t id) {
    return mainDB().getFirstLinkedItem(id, rcBuilding);
}

TFloorOfItem getFloorOfItem(int64_t id) {
    TMiniDB& db = mainDB();
    TFloorOfItem result;
    result.floor = db.getFirstLinkedItem(id, rcFloor);
    // Building and floor text must come from the same record. If item 5 links to floor 9 and floor
    // 9 to building 2, both are read from 9 and the item's own "flr" is ignored. If floor 9 has no
    // building, both are read from 5, while the floor answered is still 9.
    int64_t source = id;
    if (result.floor != 0 && db.getFirstLinkedItem(result.floor, rcBuilding) != 0) source = result.floor;
    result.building = db.getFirstLinkedItem(source, rcBuilding);
    result.floorText = db.getItemFieldW(source, "flr");
    return result;
}

TStringList listFloorsOfBuilding(int64_t building) {
    TMiniDB& db = mainDB();
    TStringList list = sortedWordList();
    // Floors belong to a building: doors without one give none.
    if (building <= 0) return list;
    for (const int64_t door : activeItemsOfClassInBuilding(rcDoor, building)) {
        const QString floor = db.getItemFieldW(door, "flr");
        if (!floor.isEmpty()) list.add(TCodePageString(floor));
    }
    // The floors made for it on the buildings card, by the name that card lists them with.
    TItemList floors;
    db.getItemLinks(building, rcFloor, floors);
    for (const int64_t floor : floors) {
        // A link alone is not enough: the record must still be active and of the floor class, or
        // its name would appear among the floors.
        if (!db.isItemActive(floor) || db.getItemClass(floor) != rcFloor) continue;
        const QString name = QString::fromUtf8(db.getCachedName(floor)).trimmed();
        if (!name.isEmpty()) list.add(TCodePageString(name));
    }
    return list;
}

TStringList listKeyAreas() {
    TStringList list = sortedWordList();
    addFieldOfActiveItems(list, rcKey, "area");
    addFieldOfActiveItems(list, rcKeyBunch, "area");
    return list;
}

TStringList listDepartments() {
    TStringList list = sortedWordList();
    addFieldOfActiveItems(list, rcPerson, "Abt");
    return list;
}

TStringList listFirms() {
    TStringList list = sortedWordList();
    addFieldOfActiveItems(list, rcPerson, "Firm");
    return list;
}

// ---------------------------------------------------------------------------------------------
// Texts of fields

TBracketSplit splitBracketSuffix(const QString& text) {
    // The " [" must stand before the final "]".
    const qsizetype open =
        text.endsWith(u']') && text.size() >= 3 ? text.lastIndexOf(u" [", text.size() - 3) : -1;
    if (open < 0) return {text, {}};
    // Traced for "Key [A]", 7 characters long: " [" is found at 3, the text is the first 3
    // characters, and the extra starts at 5 with 7 - 3 - 3 = 1 character. "A [b] [c]" gives "A
    // [b]" and "c".
    return {trimRightW(text.left(open)), text.mid(open + 2, text.size() - open - 3)};
}

QString appendBracketed(const QString& name, const QString& extra) {
    // With an empty name the extra is dropped as well, so the result is empty.
    if (name.isEmpty() || extra.isEmpty()) return name;
    return name + QStringLiteral(" [") + extra + QLatin1Char(']');
}

QString remarkAsOneLine(int64_t id) {
    QStringList kept;
    for (const QString& line : splitLines(mainDB().getItemFieldW(id, "r"))) {
        const QString trimmed = trimBlanksW(line);
        if (!trimmed.isEmpty()) kept << trimmed;
    }
    return kept.join(QLatin1Char(' '));
}

bool addRemarkLine(int64_t id, const QString& line) {
    if (line.isEmpty()) return false;
    TMiniDB& db = mainDB();
    QStringList lines = splitLines(db.getItemFieldW(id, "r"));
    // The comparison is exact, including case and blanks. The line must hold no line break, since
    // split lines never contain one and such a text would be added again each time.
    if (lines.contains(line)) return false;
    lines << line;
    // Joining also turns the remark's older breaks into CR LF and drops a break at its end.
    return db.setItemFieldW(id, "r", lines.join(kLineBreak));
}

QString brTagsToLines(const QString& text, bool dropBlankTail) {
    // "a<br>b<BR>" splits into "a", "b" and "", and the empty part is removed below. An empty text
    // gives one empty part, so it ends as no lines.
    QStringList lines = text.split(QStringLiteral("<BR>"), Qt::KeepEmptyParts, Qt::CaseInsensitive);
    // A text ending with a break has no line after it, as in a string list's text.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    if (dropBlankTail)
        while (!lines.isEmpty() && std::all_of(lines.last().begin(), lines.last().end(), isBlank))
            lines.removeLast();
    QString out;
    for (const QString& line : lines) out += line + kLineBreak;
    return out;
}

QString roomText(int64_t id) {
    TMiniDB& db = mainDB();
    // The trim removes the joining blank when one of the two fields is empty.
    return trimBlanksW(db.getItemFieldW(id, "romn") + QLatin1Char(' ') + db.getItemFieldW(id, "rom"));
}

QString replaceAllOccurrences(const QString& text, const QString& oldText, const QString& newText) {
    // Replacing "a" by "aa" would leave more to replace after every round, so such pairs are
    // refused outright.
    if (oldText.isEmpty() || newText.contains(oldText)) return text;
    // A replacement can form a new occurrence (old "ab", new "b": "aab" -> "ab" -> "b"). Some
    // pairs form one in every round for ever (old "ab", new "bbaa" on "aab"): the rounds and
    // the growth are bounded so that such a text cannot hang the program.
    const qsizetype maxRounds = text.size() * 4 + 100;
    // For the 3 characters of "aab" the limits are 112 rounds and 1048768 characters. The size is
    // tested before a round, so the last round may exceed it. When a limit ends the loop, the
    // result can still contain oldText.
    const qsizetype maxSize = text.size() * 64 + 1024 * 1024;
    QString out = text;
    for (qsizetype round = 0; round < maxRounds && out.size() <= maxSize && out.contains(oldText); ++round)
        out.replace(oldText, newText);
    return out;
}

QString reduceToAlnumAndDots(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u <= 32) continue;
        const bool alnum = (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
        // "Müller & Co 12/3" becomes "Müller.Co12.3". Case is kept, so a caller that wants to
        // ignore it must fold it itself.
        out += (u < 128 && !alnum) ? QChar(u'.') : c;
    }
    return out;
}

int utcSecondsOfDay() {
    // The clock is read once, so hour, minute and second belong to the same moment. 01:02:03 gives
    // 3723.
    const QTime t = platform::currentClock().utcNow().time();
    return t.hour() * 3600 + t.minute() * 60 + t.second();
}

QString formatStoredDateTime(const QString& stored) {
    const qsizetype blank = stored.indexOf(u' ');
    const PackedDate date = ParseDateText(blank < 0 ? stored : stored.left(blank), true, false);
    if (date == 0) return stored;
    const QString dateText = PackedDateToText(date);
    // At most 20 characters after the first blank are read as the time. If only blanks follow, the
    // date is shown alone.
    const QString time = blank < 0 ? QString() : trimBlanksW(stored.mid(blank + 1, 20));
    if (time.isEmpty()) return dateText;
    int hour = 0, minute = 0;
    // An unreadable time gives back the whole stored text, not the date alone, so nothing stored
    // is hidden from the user.
    if (!ParseTimeText(time, hour, minute)) return stored;
    return dateText +
           QStringLiteral(" %1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
}

} // namespace clavora
