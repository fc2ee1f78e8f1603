/*
 * Checks the look-ups that find records by a typed name, the word lists gathered from item fields
 * and a set of small text helpers. Name look-ups ignore case, and most of them outer blanks, but
 * they differ on blanks inside a name and on what an empty name finds, which is what many cases
 * pin down. These tests build items and links in the fixture's database and expect an ID, or 0
 * when nothing fits. The text helpers need no database and run through tables of input and result.
 */
#include "DomainFixture.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Lookups.h"
#include "foundation/ParamsUnit.h"

#include <QTimeZone>

namespace clavora::test {
namespace {

QStringList texts(const TStringList& list) {
    QStringList out;
    for (int i = 0; i < list.count(); ++i) out << list.getWide(i);
    return out;
}

// Display names of keys differ from their plain names.
QByteArray shownKeyName(TMiniDB&, int64_t, const QByteArrayList& fields, int) {
    // The fields arrive as stored "key=value" entries, so "n=K1" becomes "Shown K1". An item
    // without a name field gets an empty display name.
    for (const QByteArray& f : fields)
        if (f.startsWith("n=")) return "Shown " + decodeStoredValue(f.mid(2));
    return {};
}

class LookupsTest : public DomainFixture {};

// ---------------------------------------------------------------------------------------------
// Finding records

TEST(NameMatchKey, TrimsUpperCasesAndCollapsesBlankRuns) {
    // Tabs and line breaks at the ends are trimmed like blanks, and upper-casing has to reach
    // letters beyond ASCII, such as "ü". A name of blanks alone gives an empty key.
    const struct {
        QString name;
        QString key;
    } cases[] = {
        {"  north  hall  ", "NORTH HALL"},
        {"\tA\r\n", "A"},
        {"a   b  c", "A B C"},
        {QStringLiteral("süd"), QStringLiteral("SÜD")},
        {"   ", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(nameMatchKey(c.name), c.key) << c.name.toStdString();
}

TEST_F(LookupsTest, BuildingByNameDoesNotCollapseBlanksButDisplayNameLookupDoes) {
    // Made first and then deleted: both look-ups must pass over it although its name fits.
    const int64_t gone = item(rcBuilding, {{"n", "North Hall"}});
    db().deleteItem(gone);
    const int64_t hall = item(rcBuilding, {{"n", "North Hall"}});
    const int64_t twin = item(rcBuilding, {{"n", "north  hall"}});

    // With one blank inside, only the first building fits; with two, only its twin. The look-up by
    // display name collapses the blanks, so there both fit and the one made first is returned.
    EXPECT_EQ(findBuildingByName(QStringLiteral("  north hall ")), hall);
    EXPECT_EQ(findBuildingByName(QStringLiteral("  north  hall  ")), twin);
    EXPECT_EQ(findBuildingByName(QStringLiteral("   ")), 0);
    EXPECT_EQ(findItemByDisplayName(QStringLiteral("  north  hall  "), rcBuilding, 0), hall);
    EXPECT_EQ(findItemByDisplayName(QStringLiteral("NORTH HALL"), rcBuilding, hall), twin)
        << "except ID skipped";
    EXPECT_EQ(findItemByDisplayName(QStringLiteral(" "), rcBuilding, 0), 0);
    EXPECT_EQ(findItemByDisplayName(QStringLiteral("North Hall"), rcDoor, 0), 0);
}

TEST_F(LookupsTest, DoorsByNameWithinTheirBuilding) {
    const int64_t b1 = item(rcBuilding, {{"n", "B1"}});
    const int64_t b2 = item(rcBuilding, {{"n", "B2"}});
    const int64_t inB1 = item(rcDoor, {{"n", "Door  4"}});
    const int64_t inB2 = item(rcDoor, {{"n", "door 4"}});
    linkOneWay(inB1, b1);
    linkOneWay(inB2, b2);
    linkOneWay(inB2, b1); // not its first building

    // Building 0 means any building, so the first door fits, or the second when the first is
    // skipped. Skipping the first door within B1 gives 0, because the second door's link to B1 is
    // not its first building link. The inner blanks of "Door  4" are collapsed.
    const struct {
        int64_t building;
        int64_t except;
        int64_t found;
    } cases[] = {{0, 0, inB1}, {0, inB1, inB2}, {b1, 0, inB1}, {b2, 0, inB2}, {b2, inB2, 0}, {b1, inB1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(findDoorByName(QStringLiteral(" DOOR 4 "), c.building, c.except), c.found)
            << c.building << " " << c.except;
}

TEST_F(LookupsTest, ItemsInAKeySystemByPlainOrDisplayName) {
    // From here on a key "K1" is displayed as "Shown K1", which keeps the two look-ups apart: the
    // plain one must not find "shown k1", and the display one must not find "k1".
    db().setNameBuilder(rcKey, shownKeyName);
    // Has the same name and is made first, so the key below can be found only if the key system
    // number is really compared.
    const int64_t other = item(rcKey, {{"n", "K1"}, {"ks", "5"}});
    const int64_t key = item(rcKey, {{"n", "K1"}, {"ks", "4"}});
    EXPECT_EQ(findItemByNameInKeySystem(QStringLiteral("k1"), rcKey, 4, 0), key);
    EXPECT_EQ(findItemByNameInKeySystem(QStringLiteral("k1"), rcKey, 5, 0), other);
    EXPECT_EQ(findItemByNameInKeySystem(QStringLiteral("shown k1"), rcKey, 4, 0), 0);
    EXPECT_EQ(findItemByDisplayNameInKeySystem(QStringLiteral("shown  k1"), rcKey, 4, 0), key);
    EXPECT_EQ(findItemByDisplayNameInKeySystem(QStringLiteral("shown k1"), rcKey, 4, key), 0);
    EXPECT_EQ(findItemByDisplayNameInKeySystem(QStringLiteral("k1"), rcKey, 4, 0), 0);
}

TEST_F(LookupsTest, CylinderByNameAndLength) {
    const int64_t short1 = item(rcCylinder, {{"n", "Z1"}, {"len", "30/30"}, {"ks", "4"}});
    const int64_t long1 = item(rcCylinder, {{"n", "Z1"}, {"len", "30/35"}, {"ks", "4"}});
    // A third cylinder of the same name without a length. Its ID is not kept; the check below
    // takes it as long1 + 1, which relies on IDs being given one after the other.
    item(rcCylinder, {{"n", "Z1"}, {"ks", "4"}});
    EXPECT_EQ(findCylinderByNameAndLength(QStringLiteral("z1"), 4, QStringLiteral(" 30/35")), long1);
    EXPECT_EQ(findCylinderByNameAndLength(QStringLiteral("Z1 "), 4, QStringLiteral("30/30")), short1);
    EXPECT_EQ(findCylinderByNameAndLength(QStringLiteral("Z1"), 4, QString()), long1 + 1) << "no length";
    EXPECT_EQ(findCylinderByNameAndLength(QStringLiteral("Z1"), 5, QStringLiteral("30/30")), 0);
    EXPECT_EQ(findCylinderByNameAndLength(QString(), 4, QString()), 0);
}

TEST_F(LookupsTest, PersonByNumberIsNeitherTrimmedNorGuarded) {
    const int64_t withNumber = item(rcPerson, {{"n", "P1"}, {"Nr", "a7"}});
    const int64_t without = item(rcPerson, {{"n", "P2"}});
    EXPECT_EQ(findPersonByNumber(QStringLiteral("A7"), 0), withNumber);
    EXPECT_EQ(findPersonByNumber(QStringLiteral(" a7"), 0), 0);
    EXPECT_EQ(findPersonByNumber(QStringLiteral("A7"), withNumber), 0);
    // An empty number is compared like any other and finds the first person without one, so a
    // caller that does not want this has to test for an empty number itself.
    EXPECT_EQ(findPersonByNumber(QString(), 0), without);
}

// ---------------------------------------------------------------------------------------------
// Buildings, floors and word lists

TEST_F(LookupsTest, FloorOfItemTakesBuildingAndTextFromTheSameRecord) {
    const int64_t hall = item(rcBuilding, {{"n", "Hall"}});
    const int64_t annex = item(rcBuilding, {{"n", "Annex"}});
    // This floor has a building of its own, Hall, while the door on it is linked to Annex. The
    // second floor below has no building.
    const int64_t placedFloor = item(rcFloor, {{"n", "F1"}, {"flr", "1st"}});
    linkOneWay(placedFloor, hall);
    const int64_t looseFloor = item(rcFloor, {{"n", "F2"}, {"flr", "2nd"}});

    const int64_t onPlaced = item(rcDoor, {{"flr", "door's"}});
    linkOneWay(onPlaced, annex);
    linkOneWay(onPlaced, placedFloor);
    const int64_t onLoose = item(rcDoor, {{"flr", "door's"}});
    linkOneWay(onLoose, annex);
    linkOneWay(onLoose, looseFloor);
    const int64_t noFloor = item(rcDoor, {{"flr", "ground"}});
    linkOneWay(noFloor, annex);

    // A floor that has a building supplies both building and text, so the first door gives Hall
    // and "1st". A floor without one supplies neither: the second door falls back to its own Annex
    // and its own text, but the floor's ID is still returned. ID 0 gives empty results.
    const struct {
        int64_t id;
        int64_t floor;
        int64_t building;
        QString text;
    } cases[] = {
        {onPlaced, placedFloor, hall, "1st"},
        {onLoose, looseFloor, annex, "door's"},
        {noFloor, 0, annex, "ground"},
        {0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        const TFloorOfItem f = getFloorOfItem(c.id);
        EXPECT_EQ(f.floor, c.floor) << c.id;
        EXPECT_EQ(f.building, c.building) << c.id;
        EXPECT_EQ(f.floorText, c.text) << c.id;
    }
    // buildingOfItem follows the item's own link to a building, so the same door gives Annex here
    // and Hall in getFloorOfItem.
    EXPECT_EQ(buildingOfItem(onPlaced), annex);
    EXPECT_EQ(buildingOfItem(placedFloor), hall);
    EXPECT_EQ(buildingOfItem(looseFloor), 0);
}

TEST_F(LookupsTest, WordListsAreSortedWithEqualTextsOnce) {
    const int64_t hall = item(rcBuilding, {{"n", "Hall"}});
    // The empty text is left out and the repeated "2" appears once.
    for (const char* floor : {"2", "1", "", "2"}) linkOneWay(item(rcDoor, {{"flr", floor}}), hall);
    const int64_t gone = item(rcDoor, {{"flr", "9"}});
    linkOneWay(gone, hall);
    db().deleteItem(gone);
    item(rcDoor, {{"flr", "elsewhere"}});
    EXPECT_EQ(texts(listFloorsOfBuilding(hall)), (QStringList{"1", "2"}));

    // A building's floors are its doors' floors and its floor records, also one without doors;
    // another building's floor, a floor made and deleted and a floor kept only in the floor's
    // own link are not its.
    const int64_t north = item(rcBuilding, {{"n", "Haus Nord"}});
    const int64_t annex = item(rcBuilding, {{"n", "Halle"}});
    // A door counts through its own one-way link, whereas a floor record counts only when it is
    // linked both ways; hence linkOneWay for doors and link for the floors that should appear.
    linkOneWay(item(rcDoor, {{"flr", "EG"}}), north);
    linkOneWay(item(rcDoor, {{"flr", "Erdgeschoss Halle"}}), annex);
    for (const auto& [name, building] :
         {std::pair{"OG", north}, std::pair{"eg", north}, std::pair{"Keller Halle", annex}})
        link(item(rcFloor, {{"n", name}}), building);
    // Linked both ways like the floors that count, so only its deletion keeps it out of the list.
    const int64_t dropped = item(rcFloor, {{"n", "DG"}});
    link(dropped, north);
    db().deleteItem(dropped);
    linkOneWay(item(rcFloor, {{"n", "Anbau"}}), north);
    EXPECT_EQ(texts(listFloorsOfBuilding(north)), (QStringList{"EG", "OG"}))
        << "a door's floor once, case ignored";
    EXPECT_EQ(texts(listFloorsOfBuilding(annex)), (QStringList{"Erdgeschoss Halle", "Keller Halle"}));
    EXPECT_TRUE(texts(listFloorsOfBuilding(0)).isEmpty());

    // Where texts differ only in case, the first one met decides the spelling. Keys are read
    // before key bunches, so "west" stays and "WEST" is dropped.
    item(rcKey, {{"area", "west"}});
    item(rcKey, {{"area", "East"}});
    item(rcKeyBunch, {{"area", "WEST"}});
    item(rcKeyBunch, {{"area", "Court"}});
    db().deleteItem(item(rcKey, {{"area", "Gone"}}));
    EXPECT_EQ(texts(listKeyAreas()), (QStringList{"Court", "East", "west"})) << "case ignored, keys first";

    item(rcPerson, {{"Abt", "Sales"}, {"Firm", "Acme"}});
    item(rcPerson, {{"Abt", "IT"}, {"Firm", "acme"}});
    // Adds nothing to either list: "sales" equals "Sales" apart from case, and the missing firm
    // does not make an empty entry.
    item(rcPerson, {{"Abt", "sales"}});
    EXPECT_EQ(texts(listDepartments()), (QStringList{"IT", "Sales"}));
    EXPECT_EQ(texts(listFirms()), (QStringList{"Acme"}));
}

// ---------------------------------------------------------------------------------------------
// Texts of fields

TEST(FieldTexts, BracketSuffixSplitAndAppend) {
    // Only a bracket at the very end, with a blank before it, is split off, and only the last one:
    // "A [1] [2]" gives "A [1]" and "2". "A[2]" stays whole for lack of the blank, and "A [2] x"
    // because text follows.
    const struct {
        QString in;
        QString text;
        QString extra;
    } cases[] = {
        {"A [1] [2]", "A [1]", "2"},
        {"A[2]", "A[2]", ""},
        {"Door 4   [North]", "Door 4", "North"},
        {"A [2] x", "A [2] x", ""},
        {" [x]", "", "x"},
        {"A []", "A", ""},
        {"]", "]", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        const TBracketSplit s = splitBracketSuffix(c.in);
        EXPECT_EQ(s.text, c.text) << c.in.toStdString();
        EXPECT_EQ(s.extra, c.extra) << c.in.toStdString();
    }
    EXPECT_EQ(appendBracketed("A", "2"), QStringLiteral("A [2]"));
    EXPECT_EQ(appendBracketed("A", ""), QStringLiteral("A"));
    // Without a text there is nothing to append to, so the extra is dropped rather than left
    // standing alone.
    EXPECT_EQ(appendBracketed("", "2"), QString());
}

TEST(FieldTexts, BrTagsToLines) {
    // Each line ends with CR LF, also the last, and nothing after a final tag does not count as a
    // line. "a<br>b<BR><BR>" therefore has the lines a, b and an empty one; with dropBlankTail the
    // empty one goes. A line of blanks at the end counts as empty too.
    const struct {
        QString in;
        bool dropBlankTail;
        QString out;
    } cases[] = {
        {"a<br>b<BR><BR>", true, "a\r\nb\r\n"},
        {"a<br>b<BR><BR>", false, "a\r\nb\r\n\r\n"},
        {"a<bR> <br>", true, "a\r\n"},
        {"a", false, "a\r\n"},
        {"<BR>", true, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(brTagsToLines(c.in, c.dropBlankTail), c.out) << c.in.toStdString();
}

TEST(FieldTexts, ReplaceAllOccurrencesRepeatsUntilNoneIsLeft) {
    // Replacing goes on over its own result: "aab" becomes "ab" and then "b", and three blanks
    // become two and then one. A new text that contains the old one would never come to an end, so
    // "xax" stays as it is, and so it does for an empty old text.
    const struct {
        QString text, oldText, newText, out;
    } cases[] = {
        {"aab", "ab", "b", "b"},   {"a  b   c", "  ", " ", "a b c"},
        {"xax", "a", "aa", "xax"}, // new contains old
        {"xax", "", "y", "xax"},   {"abc", "b", "", "ac"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(replaceAllOccurrences(c.text, c.oldText, c.newText), c.out) << c.text.toStdString();
    // Each round forms a new occurrence and the text grows: the loop ends all the same.
    const QString grown =
        replaceAllOccurrences(QStringLiteral("aab"), QStringLiteral("ab"), QStringLiteral("bbaa"));
    // "aab" turns into "abbaa" and then "bbaabaa", which again contains "ab". Only the return and
    // the growth are checked, so the point at which the loop stops is left open.
    EXPECT_GT(grown.size(), 3);
}

TEST(FieldTexts, ReduceToAlnumAndDots) {
    // Blanks vanish, letters such as "ü" and digits stay, and "-", "/", "~" and the control
    // character 7F each become one dot.
    EXPECT_EQ(reduceToAlnumAndDots(QStringLiteral(" Tür 4-b/Süd \t")), QStringLiteral("Tür4.b.Süd"));
    EXPECT_EQ(reduceToAlnumAndDots(QStringLiteral("a~\x7F")), QStringLiteral("a.."));
    EXPECT_EQ(reduceToAlnumAndDots(QString()), QString());
}

TEST_F(LookupsTest, RemarkLinesAndRoomText) {
    const int64_t door =
        item(rcDoor, {{"r", "  first \r\n\r\n second\nthird  "}, {"romn", "12"}, {"rom", "Lab "}});
    // Lines may end in CR LF or a bare LF; each is trimmed, empty ones are skipped and the rest
    // are joined by one blank.
    EXPECT_EQ(remarkAsOneLine(door), QStringLiteral("first second third"));
    EXPECT_EQ(roomText(door), QStringLiteral("12 Lab"));
    EXPECT_EQ(roomText(item(rcDoor, {{"rom", "Hall"}})), QStringLiteral("Hall"));

    const int64_t plain = item(rcDoor, {{"r", "a\r\nb\r\n"}});
    EXPECT_FALSE(addRemarkLine(plain, QString()));
    // An existing line is not added twice, and false tells the caller that the remark is
    // unchanged.
    EXPECT_FALSE(addRemarkLine(plain, QStringLiteral("b")));
    EXPECT_TRUE(addRemarkLine(plain, QStringLiteral("c")));
    // The remark already ended with a line break, so no second one is put before the new line.
    EXPECT_EQ(db().getItemField(plain, "r"), "a\r\nb\r\nc");
    const int64_t empty = item(rcDoor);
    EXPECT_TRUE(addRemarkLine(empty, QStringLiteral("only")));
    EXPECT_EQ(db().getItemField(empty, "r"), "only");
}

TEST_F(LookupsTest, UtcSecondsOfDayReadTheClock) {
    clock.setNow(QDateTime(QDate(2026, 3, 14), QTime(10, 0)));
    const QTime utc = clock.utcNow().time();
    EXPECT_EQ(utcSecondsOfDay(), utc.hour() * 3600 + utc.minute() * 60 + utc.second());
    // 61500 ms are 61.5 seconds; the function gives whole seconds, so 61 are added. The modulo
    // covers a sum that passes midnight in UTC.
    clock.advanceMs(61500);
    EXPECT_EQ(utcSecondsOfDay(), (utc.hour() * 3600 + utc.minute() * 60 + utc.second() + 61) % 86400);
}

TEST_F(LookupsTest, StoredDateTimeInTheUserDateFormat) {
    const ScopedDateFormat german(QStringLiteral("dd.MM.yyyy"));
    // The hour may have one digit and is padded, so "9:05" is shown as "09:05", while minutes need
    // two digits. If the date or the time cannot be read, the whole stored text comes back
    // unchanged instead of half converted.
    const struct {
        QString stored, shown;
    } cases[] = {
        {"2025-03-04", "04.03.2025"},
        {"2025-03-04 9:05", "04.03.2025 09:05"},
        {"2025-03-04  23:59 ", "04.03.2025 23:59"},
        {"2025-03-04 9:5", "2025-03-04 9:5"},
        {"2025-03-04 noon", "2025-03-04 noon"},
        {"someday 9:05", "someday 9:05"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(formatStoredDateTime(c.stored), c.shown) << c.stored.toStdString();
}

} // namespace
} // namespace clavora::test
