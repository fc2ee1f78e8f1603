/*
 * Checks how the rows of an import are matched to database records: first the text helpers that
 * compare and split names, then a matcher that looks records up, creates them and writes cell
 * values to them. The fixture fills a database with a few persons, keys, doors and a building, and
 * the tests describe a row as a search record. A lookup returns the ID found, or 0, and also
 * leaves it in the record's foundId. The matcher keeps indexes between calls, so several tests
 * write through it and then search again with the same matcher.
 */
#include "import/ImportMatchUnit.h"

#include "ImportFixture.h"

#include <functional>

namespace clavora::test {
namespace {

// Case, word order, a comma and repeated blanks make no difference to a person's name, but one
// extra letter does: "Miller" and "Millner" stay apart. The texts go through fromUtf8 so that the
// umlauts take part in the case folding.
TEST(ImportNames, PersonNamesAndSeekTexts) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"Anna Miller", "Miller, Anna", true},
        {"Anna Miller", "MILLER ANNA", true},
        {"Anna Miller", "Anna  Miller", true},
        {"Miller, Anna", "anna miller", true},
        {"Müller, Jörg", "JÖRG MÜLLER", true},
        {"Anna Miller", "Anna Millner", false},
        {"Anna", "Miller", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(samePersonName(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.same)
            << c.a << " / " << c.b;
    // Hyphen, slash, dot and blank drop out and the rest becomes upper case, so "a-1/2. b" leaves
    // A, 1, 2 and B.
    EXPECT_EQ(normalizeSeekText(QStringLiteral("a-1/2. b")), QStringLiteral("A12B"));
    // Umlauts count as letters: they are raised to upper case, not dropped with the hyphen.
    EXPECT_EQ(normalizeSeekText(QString::fromUtf8("tür-ä")), QString::fromUtf8("TÜRÄ"));

    QString n, extra;
    splitNameExtra(QStringLiteral("Main entrance [Lobby]"), n, extra);
    EXPECT_EQ(n, QStringLiteral("Main entrance"));
    EXPECT_EQ(extra, QStringLiteral("Lobby"));
    // extra still holds "Lobby" here, so the empty result shows that a text without brackets
    // clears it.
    splitNameExtra(QStringLiteral("Plain  "), n, extra);
    EXPECT_EQ(n, QStringLiteral("Plain"));
    EXPECT_TRUE(extra.isEmpty());
}

class ImportMatch : public ImportFixture {
protected:
    void SetUp() override {
        ImportFixture::SetUp();
        anna = item(rcPerson, {{"n", "Anna Miller"}});
        ext7 = item(rcPerson, {{"n", "Otto Berg"}, {"extID", "P-7"}});
        otherExt = item(rcPerson, {{"n", "Eva Stern"}, {"extID", "P-8"}});
        // Key and door share the name "A-12", so a lookup that mixed up the classes would return
        // the wrong ID.
        keyA12 = item(rcKey, {{"n", "A-12"}});
        doorA12 = item(rcDoor, {{"n", "A-12"}});
        house = item(rcBuilding, {{"n", "Werk B"}});
        // Linked to no building, which is what lets the overwriteDoors test take it over.
        looseDoor = item(rcDoor, {{"n", "101"}});
        // With "v" at "0" the record counts as deleted in a search by name; deleting that field
        // brings it back in the index test.
        goneName = item(rcPerson, {{"n", "Gone Person"}, {"v", "0"}});
    }
    // building and keySystem keep their defaults, so a test that needs them sets them on the
    // returned record. A dbId of 0 stands for a row without an ID, while a negative one stops the
    // search.
    TSeekItemRec rec(int cls, const char* name, const char* ext = "", int32_t dbId = 0) {
        TSeekItemRec r;
        r.cls = static_cast<uint8_t>(cls);
        r.setName(QString::fromUtf8(name));
        r.setExtId(QString::fromUtf8(ext));
        r.dbId = dbId;
        return r;
    }
    int64_t anna = 0, ext7 = 0, otherExt = 0, keyA12 = 0, doorA12 = 0, house = 0, looseDoor = 0, goneName = 0;
};

// The rows pin the order of the passes: ID, external ID, name. An ID of the right class wins even
// over the name "whatever"; one of another class is ignored and the name decides. "Anna Miller"
// with P-7 gives Otto Berg, because the external ID goes first. A name match is refused if the
// record holds a different external ID (P-8 against P-99) but accepted if it holds none.
TEST_F(ImportMatch, FindsRecordsByTheirPasses) {
    struct Case {
        const char* what;
        TSeekItemRec rec;
        int64_t expected;
    };
    const Case cases[] = {
        {"comma form", rec(rcPerson, "Miller, Anna"), anna},
        {"upper and swapped", rec(rcPerson, "MILLER ANNA"), anna},
        {"two blanks", rec(rcPerson, "Anna  Miller"), anna},
        {"key: no normalising", rec(rcKey, "A12"), 0},
        {"key: upper case", rec(rcKey, "a-12"), keyA12},
        {"door: normalised", rec(rcDoor, "A12"), doorA12},
        {"ID of another class: by name", rec(rcKey, "A-12", "", static_cast<int32_t>(anna)), keyA12},
        {"ID of the class", rec(rcPerson, "whatever", "", static_cast<int32_t>(anna)), anna},
        {"negative ID: no search", rec(rcPerson, "Anna Miller", "", -1), 0},
        {"external ID wins over a name", rec(rcPerson, "Anna Miller", "P-7"), ext7},
        {"name match with another external ID", rec(rcPerson, "Eva Stern", "P-99"), 0},
        {"name match without external ID", rec(rcPerson, "Anna Miller", "P-99"), anna},
        {"deleted records are not found by name", rec(rcPerson, "Gone Person"), 0},
        {"unknown", rec(rcPerson, "Nobody"), 0},
    };
    TImportMatcher m(db());
    for (const Case& c : cases) {
        // seekItem writes to its argument and the cases are const, so each search works on a copy.
        TSeekItemRec r = c.rec;
        EXPECT_EQ(m.seekItem(r), c.expected) << c.what;
        EXPECT_EQ(r.foundId, c.expected) << c.what;
    }
}

TEST_F(ImportMatch, DoorsWithoutBuildingAreTakenOverOnlyWhenAllowed) {
    TImportMatcher m(db());
    TSeekItemRec r = rec(rcDoor, "101");
    r.building = house;
    EXPECT_EQ(m.seekItem(r), 0) << "without the switch the door of another building is not found";

    // With the switch on, a lookup is no longer read-only: it links the door it takes over to the
    // building of the row.
    m.overwriteDoors = true;
    r.foundId = 0;
    EXPECT_EQ(m.seekItem(r), looseDoor);
    EXPECT_EQ(db().getFirstLinkedItem(looseDoor, rcBuilding), house)
        << "the door now belongs to the row's building";
    TSeekItemRec again = rec(rcDoor, "101");
    again.building = house;
    EXPECT_EQ(m.seekItem(again), looseDoor) << "found in its new building by the index too";
}

TEST_F(ImportMatch, CreatedRecordsAreFoundByTheNextRow) {
    TImportMatcher m(db());
    TSeekItemRec r = rec(rcKey, "NEW-1", "X1");
    r.keySystem = 3;
    // The miss comes first on purpose: the matcher has searched the keys before the new one
    // exists, so createItemFromSeekRec has to make the key known to later searches. Otherwise a
    // second row with "new-1" would miss it and lead to a duplicate.
    ASSERT_EQ(m.seekItem(r), 0);
    const int64_t made = m.createItemFromSeekRec(r);
    ASSERT_GT(made, 0);
    EXPECT_EQ(db().getItemKeySystem(made), 3);
    EXPECT_EQ(db().getItemFieldW(made, "extID"), QStringLiteral("X1"));
    TSeekItemRec next = rec(rcKey, "new-1");
    next.keySystem = 3;
    EXPECT_EQ(m.seekItem(next), made);
    TSeekItemRec otherSystem = rec(rcKey, "NEW-1");
    EXPECT_EQ(m.seekItem(otherSystem), 0) << "keys are matched within their key system";
}

TEST_F(ImportMatch, CellValuesByFieldDefinition) {
    TImportMatcher m(db());
    TField n12;
    // A field name in brackets selects special handling: this one spreads a single cell over the
    // fields n and n2.
    n12.dbField = "(n12)";
    EXPECT_TRUE(m.applyImportedValue(doorA12, n12, QStringLiteral("Main entrance [Lobby]"), nullptr));
    EXPECT_EQ(db().getItemFieldW(doorA12, "n"), QStringLiteral("Main entrance"));
    EXPECT_EQ(db().getItemFieldW(doorA12, "n2"), QStringLiteral("Lobby"));

    TField date;
    date.dbField = "Out";
    date.check = "Date";
    // A value that fails the field's check is refused as a whole: the result is false and the
    // field is not created.
    EXPECT_FALSE(m.applyImportedValue(anna, date, QStringLiteral("no date"), nullptr));
    EXPECT_FALSE(db().hasItemField(anna, "Out"));

    TField total;
    total.dbField = "(total)";
    EXPECT_TRUE(m.applyImportedValue(key, total, QStringLiteral("10"), nullptr));
    EXPECT_EQ(db().getItemField(key, "total"), "10");
    EXPECT_EQ(db().getItemField(key, "cnt"), "10") << "nothing is out of stock";

    TField unknown;
    unknown.dbField = "(nothing)";
    EXPECT_FALSE(m.applyImportedValue(anna, unknown, QStringLiteral("x"), nullptr));
    TField ref;
    ref.dbField = "(LonelyRef)";
    ref.cls = rcPerson;
    EXPECT_FALSE(m.applyImportedValue(house, ref, QStringLiteral("x"), nullptr)) << "no row records";
    TSeekItemsArray recs;
    // A reference field takes its target from the row's record of the field's class, here
    // recs[rcPerson], and not from the cell text, which is just "x". That is why the call without
    // records returns false.
    resetSeekItems(recs, 0, 0);
    recs[rcPerson].foundId = anna;
    EXPECT_TRUE(m.applyImportedValue(house, ref, QStringLiteral("x"), &recs));
    EXPECT_EQ(db().getOnlyLinkedItem(anna, rcBuilding), house);

    TField remark;
    remark.dbField = "(r)";
    // Each <br>, in either case, becomes a CR LF, and breaks at the end are dropped, so three tags
    // leave one line break.
    EXPECT_TRUE(m.applyImportedValue(anna, remark, QStringLiteral("one<br>two<BR><br>"), nullptr));
    EXPECT_EQ(db().getItemFieldW(anna, "r"), QStringLiteral("one\r\ntwo"));
}

// Every write through the matcher keeps its indexes true: the next row finds a record by what
// it is now, never by what it was.
TEST_F(ImportMatch, IndexesFollowEveryWrite) {
    const int64_t key7 = item(rcKey, {{"n", "K-7"}, {"ks", "1"}, {"extID", "E-7"}});
    const int64_t door5 = item(rcDoor, {{"n", "Lager"}});
    const int64_t house2 = item(rcBuilding, {{"n", "Werk C"}});
    // Steps build on each other and must keep their order: Anna Miller becomes Anna Weber, then
    // Anna Kurz, and the lookups in between rely on it. A step whose write is nullptr only
    // searches, mostly to show that the old name, ID or place no longer leads to the record.
    struct Step {
        const char* what;
        std::function<void(TImportMatcher&)> write;
        TSeekItemRec lookFor;
        int64_t expected;
    };
    auto inSystem = [](TSeekItemRec r, int64_t ks) {
        r.keySystem = ks;
        return r;
    };
    auto inBuilding = [](TSeekItemRec r, int64_t b) {
        r.building = b;
        return r;
    };
    TField n;
    n.dbField = "n";
    TField ext;
    ext.dbField = "extID";
    TField n12;
    n12.dbField = "(n12)";
    TField houseRef;
    houseRef.dbField = "(MultiRef)";
    houseRef.cls = rcBuilding;
    const std::vector<Step> steps = {
        {"renamed person: found by the new name",
         [&](TImportMatcher& m) { m.setField(anna, "n", "Anna Weber"); }, rec(rcPerson, "Weber, Anna"), anna},
        {"renamed person: not by the old name", nullptr, rec(rcPerson, "Anna Miller"), 0},
        {"renamed by a cell",
         [&](TImportMatcher& m) {
             (void)m.applyImportedValue(anna, n, QStringLiteral("Anna Kurz"), nullptr);
         },
         rec(rcPerson, "ANNA KURZ"), anna},
        {"the name before is free", nullptr, rec(rcPerson, "Anna Weber"), 0},
        {"new external ID",
         [&](TImportMatcher& m) { (void)m.applyImportedValue(ext7, ext, QStringLiteral("P-70"), nullptr); },
         rec(rcPerson, "x", "P-70"), ext7},
        {"old external ID gone", nullptr, rec(rcPerson, "", "P-7"), 0},
        {"name and extra",
         [&](TImportMatcher& m) {
             (void)m.applyImportedValue(doorA12, n12, QStringLiteral("Tor [Nord]"), nullptr);
         },
         [&] {
             TSeekItemRec r = rec(rcDoor, "Tor");
             r.setName2(QStringLiteral("Nord"));
             return r;
         }(),
         doorA12},
        {"key moved to another key system", [&](TImportMatcher& m) { m.setKeySystem(key7, 2); },
         inSystem(rec(rcKey, "K-7"), 2), key7},
        {"not in its old key system", nullptr, inSystem(rec(rcKey, "K-7"), 1), 0},
        {"by external ID in its new key system", nullptr, inSystem(rec(rcKey, "", "E-7"), 2), key7},
        {"revived person", [&](TImportMatcher& m) { m.deleteField(goneName, "v"); },
         rec(rcPerson, "Gone Person"), goneName},
        {"door linked to a building by a cell",
         [&](TImportMatcher& m) {
             // door5 starts without a building; the cell links it to house2 through the row's
             // building record.
             TSeekItemsArray recs;
             resetSeekItems(recs, 0, 0);
             recs[rcBuilding].foundId = house2;
             (void)m.applyImportedValue(door5, houseRef, QStringLiteral("x"), &recs);
         },
         inBuilding(rec(rcDoor, "Lager"), house2), door5},
        {"no longer among the doors without building", nullptr, rec(rcDoor, "Lager"), 0},
        {"door given another building", [&](TImportMatcher& m) { m.setOnlyLink(door5, house, rcBuilding); },
         inBuilding(rec(rcDoor, "Lager"), house), door5},
        {"not in the building it left", nullptr, inBuilding(rec(rcDoor, "Lager"), house2), 0},
    };
    TImportMatcher m(db());
    // Every index is built before the first write, as a run builds it with its first row.
    for (const Step& s : steps) {
        TSeekItemRec r = s.lookFor;
        (void)m.seekItem(r);
    }
    for (const Step& s : steps) {
        if (s.write) s.write(m);
        TSeekItemRec r = s.lookFor;
        EXPECT_EQ(m.seekItem(r), s.expected) << s.what;
        // A fresh matcher reads the file's state: the kept index says the same.
        TImportMatcher fresh(db());
        // The second search tells two failures apart: if only the kept matcher is wrong, its index
        // missed the write; if both are wrong, the database does not hold what the step expects.
        TSeekItemRec again = s.lookFor;
        EXPECT_EQ(fresh.seekItem(again), s.expected) << s.what << " (fresh)";
    }
}

// One pass over the doors sorts them into every building's index: a building looked at later
// finds its doors without another pass, and a door made in a building no index held yet is
// found by the next row.
TEST_F(ImportMatch, DoorsOfEveryBuildingComeFromOnePassOverTheClass) {
    const int64_t hallA = item(rcBuilding, {{"n", "Halle A"}});
    const int64_t hallB = item(rcBuilding, {{"n", "Halle B"}});
    const int64_t hallC = item(rcBuilding, {{"n", "Halle C"}});
    // Every door in this test is called "Tor", so only the building can tell them apart.
    const int64_t doorB = item(rcDoor, {{"n", "Tor"}});
    link(doorB, hallB);
    const auto door = [this](int64_t building) {
        TSeekItemRec r = rec(rcDoor, "Tor");
        r.building = building;
        return r;
    };
    TImportMatcher m(db());
    // This first search, in a building without doors, is the one that goes over the class; the
    // search in hallB after it relies on what was sorted then.
    TSeekItemRec a = door(hallA);
    EXPECT_EQ(m.seekItem(a), 0);
    TSeekItemRec b = door(hallB);
    EXPECT_EQ(m.seekItem(b), doorB);
    // hallC has not been searched before its door is made, unlike hallA below, whose index exists
    // but is empty. The two cases take a new door in different states.
    TSeekItemRec c = door(hallC);
    const int64_t doorC = m.createItemFromSeekRec(c);
    ASSERT_GT(doorC, 0);
    TSeekItemRec again = door(hallC);
    EXPECT_EQ(m.seekItem(again), doorC);
    TSeekItemRec made = door(hallA);
    const int64_t doorA = m.createItemFromSeekRec(made);
    TSeekItemRec inA = door(hallA);
    EXPECT_EQ(m.seekItem(inA), doorA) << "an index that was empty takes the new door";
    TSeekItemRec stillB = door(hallB);
    EXPECT_EQ(m.seekItem(stillB), doorB);
}

TEST_F(ImportMatch, AKeyIsFoundInAnyKeySystemOnlyWhenItsNameIsUnique) {
    const int64_t k1 = item(rcKey, {{"n", "HS-1"}, {"ks", "1"}});
    item(rcKey, {{"n", "HS-2"}, {"ks", "1"}});
    item(rcKey, {{"n", "HS-2"}, {"ks", "2"}});
    TImportMatcher m(db());
    // Starts as true so that the check after the first call proves the flag is reset and not just
    // left alone.
    bool ambiguous = true;
    EXPECT_EQ(m.seekInAnyKeySystem(rec(rcKey, "hs-1"), ambiguous), k1);
    EXPECT_FALSE(ambiguous);
    // "HS-2" exists in key systems 1 and 2, so no key is chosen. The result 0 is the same as for
    // the unknown "HS-3"; only the flag tells the two apart.
    EXPECT_EQ(m.seekInAnyKeySystem(rec(rcKey, "HS-2"), ambiguous), 0);
    EXPECT_TRUE(ambiguous);
    EXPECT_EQ(m.seekInAnyKeySystem(rec(rcKey, "HS-3"), ambiguous), 0);
    EXPECT_FALSE(ambiguous);
    // Kept true by a write like every other index.
    m.setField(k1, "n", "HS-9");
    EXPECT_EQ(m.seekInAnyKeySystem(rec(rcKey, "HS-9"), ambiguous), k1);
    EXPECT_EQ(m.seekInAnyKeySystem(rec(rcKey, "HS-1"), ambiguous), 0);
}

} // namespace
} // namespace clavora::test
