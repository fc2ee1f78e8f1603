/*
 * Builds the names and long texts shown for records out of their field lines of the form
 * key=value. Name builders give the short name; text builders usually start from it and add an
 * extra, such as a key system or a floor, in the form the separator asks for. The helpers at the
 * top keep raw fields (class and links) apart from values that need decoding.
 * installDisplayBuilders ties the builders to record classes, and initUnitCV100 registers it, so
 * that main databases get them when they are made.
 */
#include "domain/UnitCV100DisplayTexts.h"

#include "database/AccessRefusalUnit.h"
#include "database/HolderUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/ParamsUnit.h"
#include "foundation/ProcessUtilsUnit.h"

namespace clavora {

namespace {

// The stored value of the key in the field lines (ASCII case ignored), as it is stored.
QByteArray storedField(const QByteArrayList& fields, QByteArrayView key) {
    for (const QByteArray& f : fields) {
        // The size test comes first, so that the index behind it is valid. Asking for '=' right
        // after the key keeps "n" from matching "n2=Keller", where a '2' stands at that place.
        if (f.size() <= key.size() || f[key.size()] != '=') continue;
        if (QByteArrayView(f).first(key.size()).compare(key, Qt::CaseInsensitive) == 0)
            return f.mid(key.size() + 1);
    }
    return {};
}

// The decoded value (UTF-8).
QByteArray field(const QByteArrayList& fields, QByteArrayView key) {
    // A missing key and a key with an empty value look the same here, and neither is decoded.
    const QByteArray stored = storedField(fields, key);
    return stored.isEmpty() ? stored : decodeStoredValue(stored);
}

// The first ID of a link field (stored raw); 0 when none.
int64_t firstLink(const QByteArrayList& fields, int kind) {
    // For kind 5 the key is "l5", and "l5=12;7" gives 12. Only the first entry is looked at: if it
    // is empty or no number the result is 0, even when a later one would do.
    const QByteArray list = storedField(fields, QByteArray("l") + QByteArray::number(kind));
    const qsizetype end = list.indexOf(';');
    return positiveInt64OrZero(end < 0 ? QByteArrayView(list) : QByteArrayView(list).first(end));
}

// The record class from the raw "c".
int classOfFields(const QByteArrayList& fields) {
    bool ok = false;
    const int cls = storedField(fields, "c").toInt(&ok);
    // A missing, unreadable or out-of-range class counts as 0. The range 0 to 255 is the one
    // installDisplayBuilders walks through.
    return ok && cls >= 0 && cls <= 255 ? cls : 0;
}

// The display name from the fields themselves (the item may be in the edit buffer).
QByteArray displayName(TMiniDB& db, int64_t id, const QByteArrayList& fields) {
    const int cls = classOfFields(fields);
    // The builder gets the fields handed in, so a name changed in the edit buffer shows at once; a
    // class without a builder shows its plain "n".
    if (const TNameBuilder builder = db.nameBuilder(cls)) return builder(db, id, fields, cls);
    return field(fields, "n");
}

// The name of a key-system number in the given database.
QByteArray keySystemNameIn(TMiniDB& db, int64_t number) {
    // Such a number is the item ID of a building plus the base. Its name has to come from the
    // database passed in, whereas keySystemName would ask the current main database. The slot
    // numbers below have their names in the shared state and need no database.
    if (number > kBuildingKeySystemBase && number < kAllKeySystems)
        return db.getCachedName(number - kBuildingKeySystemBase);
    return keySystemName(number).toUtf8();
}

QByteArray keySystemOfFields(TMiniDB& db, const QByteArrayList& fields) {
    // "ks" is decoded before it is read as a number, unlike the link fields, which are stored raw.
    const int64_t number = positiveInt64OrZero(field(fields, "ks"));
    return number > 0 ? keySystemNameIn(db, number) : QByteArray();
}

// A decoded field of another item, read without selecting it (the edit buffer stays).
QByteArray fieldOfOtherItem(TMiniDB& db, int64_t id, QByteArrayView key) {
    if (id < 1) return {};
    // The places are asked in a fixed order: the current item through the database, then fields
    // not yet written, then the stored line. Taking the line first could show a value that has
    // since been changed.
    if (id == db.currentID()) return db.getItemField(id, key);
    if (const QByteArrayList* unwritten = db.unwrittenFieldsOf(id)) return field(*unwritten, key);
    const int32_t line = db.lineOfItem(id);
    // An unknown ID or a line outside the list gives an empty value instead of a bad access.
    if (line < 0 || line >= db.lines().count()) return {};
    return field(commaTextToFields(db.lines().at(line)), key);
}

// The person builders' own rule.
QByteArray appendPersonExtra(const QByteArray& base, const QByteArray& extra, uint8_t separator) {
    if (extra.isEmpty()) return base;
    // Unlike appendExtraBySeparator, one blank stands before the bracket, and a separator of 0
    // still shows the extra in brackets.
    if (separator == kTextModeTab) return base + '\t' + extra;
    return base + " (" + extra + ')';
}

// With " / " between them "Haus A" and "2" give "Haus A / 2"; if one is missing the other stands
// alone, without a stray separator.
QByteArray joinPresent(const QByteArray& a, const char* between, const QByteArray& b) {
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    return a + between + b;
}

} // namespace

QByteArray appendExtraBySeparator(const QByteArray& base, const QByteArray& extra, uint8_t separator) {
    // Testing the extra before the brackets keeps an empty pair from showing. With '(' the base
    // "K1" and the extra "GH" give "K1  (GH)".
    if (separator == 0 || extra.isEmpty()) return base;
    if (separator == '(') return base + "  (" + extra + ')';
    if (separator == '[') return base + "  [" + extra + ']';
    return base + static_cast<char>(separator) + extra;
}

QByteArray nameWithSecondName(TMiniDB&, int64_t, const QByteArrayList& fields, int) {
    QByteArray name = field(fields, "n");
    // Without a first name the second is not shown either, so callers can take an empty result as
    // "no name".
    if (name.isEmpty()) return name;
    const QByteArray second = field(fields, "n2");
    if (!second.isEmpty()) name += " [" + second + ']';
    return name;
}

QByteArray doorTextWithBuildingAndFloor(TMiniDB& db, int64_t id, const QByteArrayList& fields,
                                        uint8_t separator) {
    // Only the first linked building counts. With '(' a door "T5" in "Haus A" on floor "2" reads
    // "T5  (Haus A / 2)"; without a building the floor stands alone.
    const int64_t building = firstLink(fields, rcBuilding);
    const QByteArray buildingName = building > 0 ? db.getCachedName(building) : QByteArray();
    return appendExtraBySeparator(displayName(db, id, fields),
                                  joinPresent(buildingName, " / ", field(fields, "flr")), separator);
}

QByteArray doorTextWithCylinderAndKeySystem(TMiniDB& db, int64_t id, const QByteArrayList& fields,
                                            uint8_t separator) {
    const QByteArray base = displayName(db, id, fields);
    const int64_t cylinder = firstLink(fields, rcCylinder);
    // Without a cylinder there is no key system to show, so the plain display name is the whole
    // text.
    if (cylinder < 1) return base;
    // The key system belongs to the cylinder, not the door, so it is read from that other item
    // without selecting it.
    const int64_t ks = positiveInt64OrZero(fieldOfOtherItem(db, cylinder, "ks"));
    const QByteArray ksName = ks > 0 ? keySystemNameIn(db, ks) : QByteArray();
    return appendExtraBySeparator(base, db.getCachedName(cylinder) + " : " + ksName, separator);
}

QByteArray keyTextWithKeySystem(TMiniDB& db, int64_t id, const QByteArrayList& fields, uint8_t separator) {
    // The name builder is called directly, so the text does not depend on which one is installed
    // for keys; it ignores the class handed to it.
    return appendExtraBySeparator(nameWithSecondName(db, id, fields, rcKey), keySystemOfFields(db, fields),
                                  separator);
}

QByteArray keyTextWithLockingNumber(TMiniDB& db, int64_t id, const QByteArrayList& fields,
                                    uint8_t separator) {
    return appendExtraBySeparator(nameWithSecondName(db, id, fields, rcKey), field(fields, "k603"),
                                  separator);
}

QByteArray keyTextWithArea(TMiniDB& db, int64_t id, const QByteArrayList& fields, uint8_t separator) {
    return appendExtraBySeparator(nameWithSecondName(db, id, fields, rcKey), field(fields, "area"),
                                  separator);
}

QByteArray textWithKeySystem(TMiniDB& db, int64_t id, const QByteArrayList& fields, uint8_t separator) {
    // Goes through displayName because it serves several classes: cylinders get their second name
    // in brackets, groups, for which no name builder is installed here, just "n".
    return appendExtraBySeparator(displayName(db, id, fields), keySystemOfFields(db, fields), separator);
}

QByteArray textWithLockingNumber(TMiniDB& db, int64_t id, const QByteArrayList& fields, uint8_t separator) {
    return appendExtraBySeparator(displayName(db, id, fields), field(fields, "k603"), separator);
}

QByteArray personTextNameDeptNumber(TMiniDB&, int64_t, const QByteArrayList& fields, uint8_t separator) {
    // Department "IT" and number "17" make the extra "IT/17"; with only one of them there is no
    // slash.
    return appendPersonExtra(field(fields, "n"), joinPresent(field(fields, "Abt"), "/", field(fields, "Nr")),
                             separator);
}

QByteArray personTextDeptNameNumber(TMiniDB&, int64_t, const QByteArrayList& fields, uint8_t) {
    const QByteArray name = field(fields, "n");
    if (name.isEmpty()) return name;
    const QByteArray dept = field(fields, "Abt");
    const QByteArray number = field(fields, "Nr");
    // Department "IT" and number "17" give "IT: Name (17)". Each part brings its own punctuation,
    // so a missing one leaves no colon or empty bracket.
    QByteArray text = dept.isEmpty() ? name : dept + ": " + name;
    if (!number.isEmpty()) text += " (" + number + ')';
    return text;
}

QByteArray personTextNumberNameDept(TMiniDB&, int64_t, const QByteArrayList& fields, uint8_t) {
    const QByteArray name = field(fields, "n");
    if (name.isEmpty()) return name;
    const QByteArray dept = field(fields, "Abt");
    const QByteArray number = field(fields, "Nr");
    // The same with the roles exchanged: "17: Name (IT)".
    QByteArray text = number.isEmpty() ? name : number + ": " + name;
    if (!dept.isEmpty()) text += " (" + dept + ')';
    return text;
}

QByteArray personTextNameFirm(TMiniDB&, int64_t, const QByteArrayList& fields, uint8_t separator) {
    return appendPersonExtra(field(fields, "n"), field(fields, "Firm"), separator);
}

void installDisplayBuilders(TMiniDB& db) {
    for (int cls : {rcBuilding, rcKey, rcCylinder, rcKeyBunch}) db.setNameBuilder(cls, nameWithSecondName);
    // A builder a card swapped in goes; the other classes show the display name as their text.
    for (int cls = 0; cls <= 255; ++cls)
        if (db.textBuilder(cls)) db.setTextBuilder(cls, nullptr);
    // Set after the loop, which would otherwise take these builders away again.
    db.setTextBuilder(rcDoor, doorTextWithBuildingAndFloor);
    db.setTextBuilder(rcKey, keyTextWithKeySystem);
    db.setTextBuilder(rcPerson, personTextNameDeptNumber);
    db.setTextBuilder(rcCylinder, textWithKeySystem);
    db.setTextBuilder(rcGroup, textWithKeySystem);
}

void initUnitCV100() {
    clearPersonAndDeptWords();
    TShellGlobals& g = shellGlobals();
    g.createdItems.clear();
    for (QString& name : g.keySystemNames) name.clear();
    // Assigned in both cases, so a mode left from an earlier start does not survive when the
    // option is missing.
    g.remindMode = PgmParams().findParam(QStringLiteral("remind")) > 0;
    g.allOfKeySystemList.clear();
    SetPgmIdentity(PgmSet());
    // shellGlobals() above may already have made the default state and its database;
    // setMainDBSetup applies the builders to that one at once and keeps them for later ones.
    setMainDBSetup(installDisplayBuilders);
    // Holder lines ("verloren von ...") and receipt words speak the interface language.
    THolderServices holders = holderServices();
    // holders is a copy of the services now in place, so the ones not assigned here go back
    // unchanged. The texts are fetched at each call, not stored once.
    holders.sharedText = [](int number) { return UnitCV100::GetText(number); };
    holders.copyStateWord = [](int state) { return copyStateWord(state); };
    // A refused lock in the words of every wait for another workstation, once.
    holders.showFileAccessBlocked = [] { tellUntoldAccessRefusal(); };
    (void)setHolderServices(std::move(holders));
}

} // namespace clavora
