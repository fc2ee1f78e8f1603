/*
 * Builds small networks of linked records (groups, cylinders, doors, keys, bunches, buildings) and
 * checks what the relation functions derive from them: which keys open what, which door and
 * building stand for a key, which links are redundant and what hidden buildings hide. Between
 * groups the links run one way, from the upper group down, so questions about keys walk against
 * them and questions about doors along them. Tests compare sets where membership matters and ID
 * vectors where the order is part of the result. Some results are kept between calls, so several
 * tests change the data, saved or unsaved, and ask again.
 */
#include "DomainFixture.h"

#include "database/MandantUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/DsRepresentativesUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Relations.h"
#include "domain/UnitCV100SortKeys.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace clavora::test {
namespace {

using IdSet = std::set<int64_t>;

// A set drops order and repetitions, so tests that need a list without repeats also call
// hasNoRepetitions.
IdSet asSet(const TItemList& list) {
    return {list.begin(), list.end()};
}
// A repeated ID makes the set smaller than the list: 5, 5 gives one element against a count of
// two.
bool hasNoRepetitions(const TItemList& list) {
    return asSet(list).size() == static_cast<size_t>(list.count());
}
QStringList lines(const TStringList& list) {
    QStringList out;
    for (int i = 0; i < list.count(); ++i) out.append(list.getWide(i));
    return out;
}

class RelationsTest : public DomainFixture {
protected:
    // Key system 3 "North": groups Top > Mid > Low > C1, Top > Side, a cycle C1 > C2 > C1; each
    // group has a cylinder and a key; a plain cylinder with a direct key; every cylinder has a
    // door; a bare door without cylinder; a general master key of the system.
    void buildKeySystem() {
        // The index is the number that the records carry in ks; the name appears in texts such as
        // the door list of a general master key.
        shellGlobals().keySystemNames[3] = QStringLiteral("North");
        for (const char* name : {"Top", "Mid", "Low", "Side", "C1", "C2"}) {
            groups[name] = item(rcGroup, {{"n", name}, {"ks", "3"}});
            cylinders[name] = item(rcCylinder, {{"n", QByteArray("Cyl ") + name}, {"ks", "3"}});
            doors[name] = item(rcDoor, {{"n", QByteArray("Door ") + name}, {"ks", "3"}});
            keys[name] = item(rcKey, {{"n", QByteArray("Key ") + name}, {"ks", "3"}, {"kt", "2"}});
            // The door is linked to its cylinder and the key to its group, so a key reaches a door
            // by way of group and cylinder and not directly.
            link(cylinders[name], groups[name]);
            link(doors[name], cylinders[name]);
            link(keys[name], groups[name]);
        }
        // These links lead from the upper group to the lower one; a cylinder in Low is therefore
        // closed by the keys of Low, Mid and Top.
        linkOneWay(groups["Top"], groups["Mid"]);
        linkOneWay(groups["Mid"], groups["Low"]);
        linkOneWay(groups["Top"], groups["Side"]);
        linkOneWay(groups["Low"], groups["C1"]);
        linkOneWay(groups["C1"], groups["C2"]);
        // Closes the cycle. C1 and C2 are now each above and below the other, so a walk in either
        // direction must remember where it has been.
        linkOneWay(groups["C2"], groups["C1"]);
        cylinders["Plain"] = item(rcCylinder, {{"n", "Cyl Plain"}, {"ks", "3"}});
        doors["Plain"] = item(rcDoor, {{"n", "Door Plain"}, {"ks", "3"}});
        keys["Plain"] = item(rcKey, {{"n", "Key Plain"}, {"ks", "3"}, {"kt", "1"}});
        link(doors["Plain"], cylinders["Plain"]);
        link(keys["Plain"], cylinders["Plain"]);
        doors["Bare"] = item(rcDoor, {{"n", "Door Bare"}, {"ks", "3"}});
        keys["Bare"] = item(rcKey, {{"n", "Key Bare"}, {"ks", "3"}});
        link(keys["Bare"], doors["Bare"]);
        // It has no links at all: type 5 and the key system number alone make it open the doors of
        // system 3.
        keys["GHS"] = item(rcKey, {{"n", "General"}, {"ks", "3"}, {"kt", "5"}});
        db().releaseCurrentItem();
    }
    // The names must be among those buildKeySystem filled, since operator[] would create an
    // unknown one with ID 0 and put that into the set.
    IdSet keysNamed(std::initializer_list<const char*> names) {
        IdSet out;
        for (const char* n : names) out.insert(keys[n]);
        return out;
    }
    // Record IDs by the short names used in buildKeySystem; a cylinder, its door and its key share
    // one name across the maps.
    std::map<std::string, int64_t> groups, cylinders, doors, keys;
};

TEST_F(RelationsTest, KeysOfCylindersFollowTheGroupsAboveAndEndInCycles) {
    buildKeySystem();
    // C1 shows the whole walk: its own key, C2's through the cycle, then those of Low, Mid and
    // Top. Side is below Top but not above C1, so its key is absent.
    const std::map<std::string, IdSet> expected{
        {"Top", keysNamed({"Top"})},
        {"Mid", keysNamed({"Mid", "Top"})},
        {"Low", keysNamed({"Low", "Mid", "Top"})},
        {"Side", keysNamed({"Side", "Top"})}, // a sibling's keys never
        {"C1", keysNamed({"C1", "C2", "Low", "Mid", "Top"})},
        {"C2", keysNamed({"C2", "C1", "Low", "Mid", "Top"})},
        {"Plain", keysNamed({"Plain"})},
    };
    for (const auto& [name, want] : expected) {
        const auto got = keysOfCylinder(cylinders[name]);
        EXPECT_EQ(asSet(*got), want) << name;
        EXPECT_TRUE(hasNoRepetitions(*got)) << name;
        EXPECT_EQ(got->get(0), keys[name]) << "its own key first: " << name;
    }
    EXPECT_EQ(ids(*directParentGroups(groups["C1"])), (std::vector<int64_t>{groups["Low"], groups["C2"]}));
    // The nearest group comes first, and C2 itself is left out although the cycle leads back to
    // it.
    EXPECT_EQ(ids(*groupsAbove(groups["C2"])),
              (std::vector<int64_t>{groups["C1"], groups["Low"], groups["Mid"], groups["Top"]}));
    EXPECT_EQ(ids(*keysOfGroup(groups["Mid"])), (std::vector<int64_t>{keys["Mid"], keys["Top"]}));
    EXPECT_TRUE(groupsAbove(groups["Top"])->count() == 0);
}

// Both directions agree: the keys of every cylinder and door against the cylinders and doors
// of every key, as the database layer's item relation queries give them.
TEST_F(RelationsTest, BothDirectionsAgree) {
    buildKeySystem();
    TItemList allKeys, allCylinders, allDoors;
    db().fillItemsOfClass(rcKey, allKeys);
    db().fillItemsOfClass(rcCylinder, allCylinders);
    db().fillItemsOfClass(rcDoor, allDoors);
    for (const int64_t cylinder : allCylinders) {
        // Collects the keys whose own list, walked downwards, contains this cylinder; the walk
        // upwards in keysOfCylinder must give the same set.
        IdSet closing;
        for (const int64_t key : allKeys)
            if (cylindersClosedBy(db(), key, true, true)->indexOf(cylinder) >= 0) closing.insert(key);
        EXPECT_EQ(asSet(*keysOfCylinder(cylinder)), closing) << "cylinder " << cylinder;
    }
    for (const int64_t door : allDoors) {
        IdSet opening;
        for (const int64_t key : allKeys)
            if (doorsOpenedByKey(db(), key)->indexOf(door) >= 0) opening.insert(key);
        // Here true lets the general master key in and false leaves bunches out, which matches
        // what doorsOpenedByKey gives for single keys.
        const auto got = keysOfDoor(door, true, false);
        EXPECT_EQ(asSet(*got), opening) << "door " << door;
        EXPECT_TRUE(hasNoRepetitions(*got));
        EXPECT_TRUE(asSet(*got).count(keys["GHS"])) << "the master key opens every door";
    }
    // The key's side, spelled out once: Mid reaches down to the cycle, never up or sideways.
    EXPECT_EQ(asSet(*doorsOpenedByKey(db(), keys["Mid"])),
              (IdSet{doors["Mid"], doors["Low"], doors["C1"], doors["C2"]}));
}

TEST_F(RelationsTest, AnswersFollowSavedAndUnsavedChanges) {
    buildKeySystem();
    // Asked before the change on purpose: the index of the groups above now exists for the old
    // state, so the answer after the change shows that it was renewed.
    EXPECT_EQ(asSet(*keysOfCylinder(cylinders["Low"])), keysNamed({"Low", "Mid", "Top"}));
    // A new top group, saved: the kept index of the groups above is built again.
    const int64_t roof = item(rcGroup, {{"n", "Roof"}});
    const int64_t roofKey = item(rcKey, {{"n", "Key Roof"}});
    link(roofKey, roof);
    // Roof is now three steps above Low, by way of Top and Mid, so its key must reach Low's
    // cylinder.
    linkOneWay(roof, groups["Top"]);
    db().releaseCurrentItem();
    EXPECT_TRUE(asSet(*keysOfCylinder(cylinders["Low"])).count(roofKey));
    // An edit still in the record buffer counts as well.
    db().setSaveAfterWriteBack(false);
    db().removeOneWayLink(roof, groups["Top"], rcGroup);
    EXPECT_TRUE(db().isCurrentChanged());
    EXPECT_FALSE(asSet(*keysOfCylinder(cylinders["Low"])).count(roofKey));
    // Roof was the one group above Top, so nothing is left there.
    EXPECT_EQ(ids(*directParentGroups(groups["Top"])), std::vector<int64_t>{});
}

// The edge cases of the relations, one row each.
TEST_F(RelationsTest, EdgeCases) {
    shellGlobals().keySystemNames[3] = QStringLiteral("North");
    // Groups A and B linked to each other.
    const int64_t a = item(rcGroup, {{"n", "A"}});
    const int64_t b = item(rcGroup, {{"n", "B"}});
    // Linked this way, each group counts as above the other, a cycle of two. The walk from cylA
    // finds keyA, then keyB, and stops.
    link(a, b);
    const int64_t cylA = item(rcCylinder, {{"n", "CA"}});
    const int64_t keyA = item(rcKey, {{"n", "KA"}});
    const int64_t keyB = item(rcKey, {{"n", "KB"}});
    link(cylA, a);
    link(keyA, a);
    link(keyB, b);
    EXPECT_EQ(ids(*keysOfCylinder(cylA)), (std::vector<int64_t>{keyA, keyB}));

    // A door without cylinders in key system 3 and its general master key.
    const int64_t ghs = item(rcKey, {{"n", "GHS"}, {"ks", "3"}, {"kt", "5"}});
    const int64_t bare = item(rcDoor, {{"n", "Bare"}, {"ks", "3"}});
    // The bare door shares key system 3 with the master key and has no other key. The flag decides
    // whether that key is listed.
    EXPECT_EQ(ids(*keysOfDoor(bare, true, false)), std::vector<int64_t>{ghs});
    EXPECT_EQ(ids(*keysOfDoor(bare, false, false)), std::vector<int64_t>{});
    EXPECT_EQ(masterKeyOfKeySystem(3), ghs);
    EXPECT_EQ(masterKeyOfKeySystem(4), 0);

    // Single-lock key: types 4, 1 and 0.
    const int64_t door = item(rcDoor, {{"n", "D"}});
    const int64_t k4 = item(rcKey, {{"n", "K4"}, {"kt", "4"}});
    const int64_t k1 = item(rcKey, {{"n", "K1"}, {"kt", "1"}});
    const int64_t k0 = item(rcKey, {{"n", "K0"}, {"kt", "0"}});
    for (int64_t k : {k4, k1, k0}) link(door, k);
    // Of the three linked keys two are counted, and k1 is the one given although k4 was linked
    // first.
    const TSingleLockKey single = singleLockKeyOf(door);
    EXPECT_EQ(single.key, k1);
    EXPECT_EQ(single.count, 2);
    EXPECT_EQ(singleLockKeyOf(bare).key, 0);

    // The doors of a general master key.
    EXPECT_EQ(lines(*doorsOfKeyList(ghs)), QStringList{QStringLiteral("alle von North")});

    // Representative door for building 0: the first door without building is skipped.
    const int64_t hall = item(rcBuilding, {{"n", "Hall"}});
    const int64_t key = item(rcKey, {{"n", "R"}});
    const int64_t d1 = item(rcDoor, {{"n", "R1"}});
    const int64_t d2 = item(rcDoor, {{"n", "R2"}});
    link(key, d1);
    link(key, d2);
    link(d2, hall);
    // Both doors suit building 0, which stands for no preference, but a door with a building goes
    // before one without.
    EXPECT_EQ(getRepresentativeDoorOfKey(key, 0), (TRepresentativeDoor{d2, hall}));

    // A double lock of two keys; one of them in a bunch.
    const int64_t x = item(rcKey, {{"n", "X"}});
    const int64_t y = item(rcKey, {{"n", "Y"}});
    const int64_t lock = item(rcDoubleLock, {{"n", "never both"}});
    link(x, lock);
    link(y, lock);
    db().addOneWayLink(lock, x, 16);
    db().addOneWayLink(lock, y, 16);
    db().releaseCurrentItem();
    const int64_t bunch = item(rcKeyBunch, {{"n", "Bunch"}});
    link(bunch, y);
    TItemList set;
    set.add(x);
    // A double lock is reported when all its keys are in the set; x alone does not complete it.
    EXPECT_EQ(findDoubleLockInKeySet(set, 0), 0);
    // The bunch brings y into the set through its own link, so x and y are now together.
    set.add(bunch);
    EXPECT_EQ(findDoubleLockInKeySet(set, 0), lock);
    EXPECT_EQ(findDoubleLockInKeySet(TItemList(), bunch), 0) << "y alone";

    // A direct door link stays when no cylinder of the key belongs to that door.
    const int64_t cyl = item(rcCylinder, {{"n", "C"}});
    const int64_t ownDoor = item(rcDoor, {{"n", "Own"}});
    const int64_t otherDoor = item(rcDoor, {{"n", "Other"}});
    const int64_t k = item(rcKey, {{"n", "K"}});
    link(cyl, ownDoor);
    link(k, cyl);
    link(k, otherDoor);
    // The key reaches ownDoor through its cylinder but otherDoor by the direct link alone, so
    // removing that link would lose a door.
    EXPECT_EQ(removeRedundantKeyDoorLinks(k), 0);
    link(k, ownDoor);
    // The new direct link repeats the way key, cylinder, ownDoor, so it is the one that goes.
    EXPECT_EQ(removeRedundantKeyDoorLinks(k), 1);
    EXPECT_FALSE(db().isLinkedTo(k, rcDoor, ownDoor));
    EXPECT_FALSE(db().isLinkedTo(ownDoor, rcKey, k)) << "both sides";
    EXPECT_TRUE(db().isLinkedTo(k, rcDoor, otherDoor));
}

TEST_F(RelationsTest, GroupsReachableOfLinkedKeysAndBunches) {
    buildKeySystem();
    TItemList list;
    list.add(groups["Mid"]);
    // The list is extended in place: the group given stays first, those below follow, and the
    // cycle adds C1 and C2 once each.
    addGroupsReachable(list);
    EXPECT_EQ(ids(list), (std::vector<int64_t>{groups["Mid"], groups["Low"], groups["C1"], groups["C2"]}));

    const int64_t person = item(rcPerson, {{"n", "P"}});
    const int64_t bunch = item(rcKeyBunch, {{"n", "B"}});
    // The person holds one key on a group, one directly on a cylinder, and a bunch with a further
    // key.
    link(person, keys["Mid"]);
    link(person, keys["Plain"]);
    link(person, bunch);
    link(bunch, keys["Side"]);
    // The key in the bunch is not followed from the person, so Side is missing here; asking the
    // bunch itself gives it.
    EXPECT_EQ(ids(*groupsOfLinkedKeys(person)), std::vector<int64_t>{groups["Mid"]});
    EXPECT_EQ(ids(*cylindersOfLinkedKeys(person)), std::vector<int64_t>{cylinders["Plain"]});
    EXPECT_EQ(ids(*groupsOfLinkedKeys(bunch)), std::vector<int64_t>{groups["Side"]});
    EXPECT_EQ(ids(*getKeysAndBunchesOfItem(person)),
              (std::vector<int64_t>{keys["Mid"], keys["Plain"], bunch}));
    EXPECT_EQ(getKeysAndBunchesOfItem(0)->count(), 0);

    // With bunches, the bunches of the keys found follow.
    const auto withBunches = keysOfDoor(doors["Side"], false, true);
    EXPECT_EQ(ids(*withBunches), (std::vector<int64_t>{keys["Side"], keys["Top"], bunch}));
}

TEST_F(RelationsTest, KeyListsAreOrderedByTheSortForm) {
    shellGlobals().keySystemNames[2] = QStringLiteral("South");
    const int64_t door = item(rcDoor, {{"n", "D"}});
    const int64_t k10 = item(rcKey, {{"n", "K10"}, {"ks", "2"}});
    const int64_t k2 = item(rcKey, {{"n", "K2"}});
    const int64_t nameless = item(rcKey, {});
    const int64_t bunch = item(rcKeyBunch, {{"n", "A bunch"}});
    for (int64_t k : {k10, k2, nameless, bunch}) link(door, k);
    // In this order "K10" stands before "K2", compared character by character. The key without a
    // name gives no line, and the bunch is missing because the last argument is false.
    EXPECT_EQ(linkedKeysText(door, false, false), QStringLiteral("K10\nK2"));
    // With the flag set for keys, the digits sort as a number, so K2 comes before K10. The second
    // argument adds the key system's name; K2 has no system and gets none.
    gViewSortFlags()[rcKey] = true;
    EXPECT_EQ(linkedKeysText(door, true, false), QStringLiteral("K2\nK10 (South)"));
    const auto list = linkedKeysList(door, false, true);
    EXPECT_EQ(lines(*list), (QStringList{"A bunch", "K2", "K10"}));
    // Each row carries its item's ID as its object, so a caller can get from the text back to the
    // record.
    EXPECT_EQ(itemIDFromObject(list->getObject(0)), bunch);
}

TEST_F(RelationsTest, DoorsOfAKeyAreSortedTextsOrADash) {
    const int64_t hall = item(rcBuilding, {{"n", "Hall"}});
    const int64_t key = item(rcKey, {{"n", "K"}});
    const int64_t cyl = item(rcCylinder, {{"n", "C"}});
    const int64_t d1 = item(rcDoor, {{"n", "Zoo"}});
    const int64_t d2 = item(rcDoor, {{"n", "Attic"}});
    // One door is linked directly and the other is reached through the cylinder; both are listed,
    // sorted by text and not by the order of linking.
    link(key, d1);
    link(cyl, d2);
    link(key, cyl);
    link(d2, hall);
    EXPECT_EQ(lines(*doorsOfKeyList(key)), (QStringList{"Attic", "Zoo"}));
    EXPECT_EQ(doorsOfKeyText(key), QStringLiteral("Attic\nZoo\n"));
    const int64_t none = item(rcKey, {{"n", "None"}});
    // A key without doors gives a dash with the same closing line break as any other row.
    EXPECT_EQ(doorsOfKeyText(none), QStringLiteral("-\n"));

    // The "(" form of the door's text builder.
    db().setTextBuilder(rcDoor,
                        [](TMiniDB& db, int64_t id, const QByteArrayList&, uint8_t mode) -> QByteArray {
                            return db.getCachedName(id) + (mode == '(' ? "  (x)" : "");
                        });
    EXPECT_EQ(lines(*doorsOfKeyList(key)), (QStringList{"Attic  (x)", "Zoo  (x)"}));
}

TEST_F(RelationsTest, RepresentativeDoorTable) {
    const int64_t north = item(rcBuilding, {{"n", "North"}});
    // A short code makes the display name "South [S2]"; the key's building line takes the name.
    const int64_t south = item(rcBuilding, {{"n", "South"}, {"n2", "S2"}});
    // Building 0 makes a door without a building link, and "2" in nii takes a door out of the
    // choice. The room fields are the same on each door.
    auto door = [&](const char* name, int64_t building, const char* nii = "") {
        const int64_t d = item(rcDoor, {{"n", name}, {"nii", nii}, {"romn", "R-1"}, {"rom", "Lab"}});
        if (building) link(d, building);
        return d;
    };
    // This door is linked to the key first and lies in South, so it would win for South if nii
    // were not looked at.
    const int64_t excluded = door("Excluded", south, "2");
    const int64_t plain = door("Plain", 0);
    const int64_t inNorth = door("InNorth", north);
    const int64_t inSouth = door("InSouth", south);
    const int64_t key = item(rcKey, {{"n", "K"}});
    for (int64_t d : {excluded, plain, inNorth, inSouth}) link(key, d);
    const int64_t onlyPlain = item(rcKey, {{"n", "OnlyPlain"}});
    link(onlyPlain, plain);
    const int64_t noDoor = item(rcKey, {{"n", "NoDoor"}});
    // The rows go through the ranks: a door in the wanted building, otherwise the first with a
    // building (999 gives inNorth), otherwise the first door (plain), otherwise zeros.
    struct Row {
        int64_t key, building;
        TRepresentativeDoor want;
    } rows[] = {
        {key, 0, {inNorth, north}},   {key, south, {inSouth, south}}, {key, north, {inNorth, north}},
        {key, 999, {inNorth, north}}, {onlyPlain, north, {plain, 0}}, {noDoor, 0, {0, 0}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(getRepresentativeDoorOfKey(r.key, r.building), r.want) << r.key << " in " << r.building;

    // Through the cache: the context record's first building is preferred; a building as the
    // context links no building of its own and prefers none.
    const int64_t person = item(rcPerson, {{"n", "P"}});
    link(person, south);
    EXPECT_EQ(keyRepresentativeDoorName(key, south), QStringLiteral("InNorth"));
    // The person's link to South makes that building preferred. The same key gave InNorth a line
    // earlier, so the kept answer must depend on the context too.
    EXPECT_EQ(keyRepresentativeDoorName(key, person), QStringLiteral("InSouth"));
    // The building line gives the bare name, without the short code in brackets that the display
    // name has.
    EXPECT_EQ(keyRepresentativeBuildingName(key, person), QStringLiteral("South"));
    // Context 0 repeats what was found for the person, so this check depends on the calls before
    // it and their order.
    EXPECT_EQ(keyRepresentativeDoorName(key, 0), QStringLiteral("InSouth")) << "context 0: the last result";
    const auto room = keyRepresentativeRoom(key, 0);
    ASSERT_TRUE(room.has_value());
    EXPECT_EQ(room->number, QStringLiteral("R-1"));
    EXPECT_EQ(room->name, QStringLiteral("Lab"));
    EXPECT_FALSE(keyRepresentativeRoom(noDoor, 0).has_value());
    // This ID belongs to a door, for which no representative door exists.
    EXPECT_TRUE(keyRepresentativeDoorName(inNorth, 0).isEmpty()) << "no key";
}

// The representative door as the rule states it, from the full list of the doors a key opens.
TRepresentativeDoor representativeByRule(TMiniDB& db, int64_t key, int64_t building) {
    // Door 0 means that nothing has been found yet, so each of the two is set once and later doors
    // do not replace it.
    TRepresentativeDoor firstDoor, firstWithBuilding;
    if (key < 1) return {};
    const auto doors = doorsOpenedBy(db, key);
    for (const int64_t door : *doors) {
        // Skipped before anything is remembered, so such a door is not even the last resort.
        if (db.getItemField(door, "nii") == "2") continue;
        const int64_t doorBuilding = db.getFirstLinkedItem(door, rcBuilding);
        if (firstDoor.door == 0) firstDoor = {door, doorBuilding};
        if (doorBuilding == 0) continue;
        // Building 0 accepts the first door that has a building; otherwise the building must be
        // the one asked for.
        if (building == 0 || doorBuilding == building) return {door, doorBuilding};
        if (firstWithBuilding.door == 0) firstWithBuilding = {door, doorBuilding};
    }
    return firstWithBuilding.door != 0 ? firstWithBuilding : firstDoor;
}

TEST_F(RelationsTest, RepresentativeDoorsThroughKeptGroupWalksFollowTheRuleInEveryState) {
    // A tangled key system: groups below groups with shared sub-groups, cycles and a group
    // below itself; cylinders in several groups, doors of several cylinders, doors left out,
    // doors without building; keys on groups, cylinders and doors; master keys; bunches.
    uint32_t r = 20261214;
    const auto next = [&r](uint32_t n) {
        r = r * 1664525u + 1013904223u;
        // The lowest bits of such a generator repeat after a few steps, so the higher ones are
        // used; the result lies between 0 and n - 1.
        return (r >> 8) % n;
    };
    std::vector<int64_t> buildings, groups, cylinders, doors, keys, bunches;
    // Kept in an optional so that the bracket can be ended by reset before the comparisons, which
    // need the saved state.
    std::optional<TUpdateBracket> once(db()); // one save for the whole key system
    for (int i = 0; i < 3; ++i) buildings.push_back(item(rcBuilding, {{"n", "B" + QByteArray::number(i)}}));
    for (int i = 0; i < 24; ++i)
        groups.push_back(item(rcGroup, {{"n", "G" + QByteArray::number(i)}, {"ks", "1"}}));
    for (int i = 0; i < 40; ++i)
        cylinders.push_back(item(rcCylinder, {{"n", "C" + QByteArray::number(i)}, {"ks", "1"}}));
    for (int i = 0; i < 50; ++i) {
        const QByteArray nii = next(6) == 0 ? "2" : "";
        doors.push_back(
            item(rcDoor, {{"n", "D" + QByteArray::number(i)}, {"nii", nii}, {"ks", next(3) ? "1" : "2"}}));
        if (next(4) != 0) link(doors.back(), buildings[next(3)]);
        link(doors.back(), cylinders[next(40)]);
        if (next(5) == 0) link(doors.back(), cylinders[next(40)]);
    }
    for (int i = 0; i < 24; ++i) {
        // The count n is drawn once, when the loop starts: each group gets up to two links to any
        // groups, which is how cycles and shared sub-groups arise.
        for (int k = 0, n = static_cast<int>(next(3)); k < n; ++k) linkOneWay(groups[i], groups[next(24)]);
        // Groups 3, 10 and 17 are linked to themselves, the shortest possible cycle.
        if (i % 7 == 3) linkOneWay(groups[i], groups[i]);
    }
    for (const int64_t c : cylinders)
        for (int k = 0, n = static_cast<int>(next(3)); k < n; ++k) link(c, groups[next(24)]);
    for (int i = 0; i < 60; ++i) {
        keys.push_back(
            item(rcKey, {{"n", "K" + QByteArray::number(i)}, {"ks", "1"}, {"kt", i % 17 == 5 ? "5" : "2"}}));
        // Up to three links go to groups, cylinders or doors; a key may get none and then has no
        // door of its own. Keys 5, 22, 39 and 56 are of type 5.
        for (int k = 0, n = static_cast<int>(next(4)); k < n; ++k) {
            switch (next(3)) {
            case 0:
                link(keys.back(), groups[next(24)]);
                break;
            case 1:
                link(keys.back(), cylinders[next(40)]);
                break;
            default:
                link(keys.back(), doors[next(50)]);
            }
        }
    }
    for (int i = 0; i < 6; ++i) {
        bunches.push_back(item(rcKeyBunch, {{"n", "Bund" + QByteArray::number(i)}}));
        for (int k = 0; k < 3; ++k) link(bunches.back(), keys[next(60)]);
    }
    ASSERT_TRUE(once->commit());
    once.reset();
    // Compares the function with the rule for each key and bunch, with no preference, two real
    // buildings and one that does not exist. The trace adds the state's name to a failure; a
    // failed ASSERT leaves the lambda, not the test.
    const auto compareAll = [&](const char* state) {
        SCOPED_TRACE(state);
        for (const auto* list : {&keys, &bunches})
            for (const int64_t key : *list)
                for (const int64_t building : {int64_t(0), buildings[0], buildings[2], int64_t(999)})
                    ASSERT_EQ(getRepresentativeDoorOfKey(key, building),
                              representativeByRule(db(), key, building))
                        << "key " << key << " in " << building;
    };
    ASSERT_FALSE(db().isModified());
    compareAll("saved");
    // The second round can be answered from what the first one kept, and must give the same doors.
    compareAll("saved, asked again");
    // Changes below the groups, saved: the kept walks belong to the old state.
    linkOneWay(groups[20], groups[1]);
    link(cylinders[3], groups[22]);
    db().setItemField(doors[0], "nii", "2");
    db().releaseCurrentItem();
    ASSERT_FALSE(db().isModified());
    compareAll("changed and saved");
    // A change not yet saved: no kept walk applies.
    db().setItemField(doors[1], "nii", "2");
    ASSERT_TRUE(db().isCurrentChanged());
    compareAll("unsaved change");
    db().releaseCurrentItem();
}

TEST_F(RelationsTest, CleanUpOfGroupLinksAndLinkingByLockingNumber) {
    buildKeySystem();
    // Top links Low's cylinder directly too: redundant; its own cylinder is not, even though
    // the cycle below leads back to C1 and C2.
    link(groups["Top"], cylinders["Low"]);
    link(groups["C1"], cylinders["Plain"]);
    // Low's cylinder is also reached by Top, Mid, Low, so the direct link adds nothing and goes.
    EXPECT_EQ(removeRedundantGroupCylinderLinks(groups["Top"]), 1);
    EXPECT_EQ(ids(*cylindersClosedBy(db(), groups["Top"], true, false)),
              std::vector<int64_t>{cylinders["Top"]});
    // The way C1, C2, C1 also reaches both cylinders, but it passes through C1's own links.
    // Counting it would remove the very links it depends on.
    EXPECT_EQ(removeRedundantGroupCylinderLinks(groups["C1"]), 0)
        << "C1's own cylinders come back only by the cycle";
    EXPECT_EQ(asSet(*cylindersClosedBy(db(), groups["C1"], true, false)),
              (IdSet{cylinders["C1"], cylinders["Plain"]}));

    // Two cylinders match in key system and number. The others each differ in one point: v is 0,
    // another system, or "A70", which merely begins with "A7".
    const int64_t c1 = item(rcCylinder, {{"ks", "3"}, {"k603", "A7"}});
    const int64_t c2 = item(rcCylinder, {{"ks", "3"}, {"k603", "A7"}});
    const int64_t gone = item(rcCylinder, {{"ks", "3"}, {"k603", "A7"}, {"v", "0"}});
    const int64_t otherSystem = item(rcCylinder, {{"ks", "4"}, {"k603", "A7"}});
    const int64_t near = item(rcCylinder, {{"ks", "3"}, {"k603", "A70"}});
    // A cylinder without a number, which an empty search text must not match.
    item(rcCylinder, {{"ks", "3"}});
    const int64_t key = item(rcKey, {{"ks", "3"}});
    link(key, c1);
    // The result counts new links, so c1, linked just before, is not in it.
    EXPECT_EQ(linkCylindersByLockingNumber(key, QStringLiteral("A7")), 1) << "c1 was linked already";
    EXPECT_TRUE(db().isLinkedTo(c2, rcKey, key));
    for (int64_t not_ : {gone, otherSystem, near}) EXPECT_FALSE(db().isLinkedTo(key, rcCylinder, not_));
    EXPECT_EQ(linkCylindersByLockingNumber(key, QString()), 0) << "no number links nothing";
    EXPECT_EQ(db().countLinksOfClass(key, rcCylinder), 2);
}

// Another workstation links the key to the door's cylinder meanwhile: the clean-up reads the
// file under the lock and sees it.
TEST_F(RelationsTest, CleanUpWorksOnTheStateInTheFile) {
    const int64_t key = item(rcKey, {{"n", "K"}});
    const int64_t cyl = item(rcCylinder, {{"n", "C"}});
    const int64_t door = item(rcDoor, {{"n", "D"}});
    link(key, door);
    link(cyl, door);
    TShellGlobals other;
    {
        // While this object lives, mainDB() means the other workstation's database; closing it
        // before the block ends puts its link into the file.
        TUseShellGlobals use(other);
        ASSERT_TRUE(mainDB().openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
        mainDB().linkItems(key, cyl, rcKey, rcCylinder);
        EXPECT_TRUE(mainDB().isLinkedTo(key, rcCylinder, cyl));
        ASSERT_EQ(mainDB().closeDB(), rOk);
    }
    EXPECT_FALSE(db().isLinkedTo(key, rcCylinder, cyl)) << "not read yet";
    // In the old image the direct link is the key's one way to the door. With the link from the
    // file, key, cylinder, door is a second way and the direct link is redundant.
    EXPECT_EQ(removeRedundantKeyDoorLinks(key), 1);
    // Closing and opening again makes the last checks read the file and not the image in memory.
    ASSERT_EQ(db().closeDB(), rOk);
    ASSERT_TRUE(db().openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
    EXPECT_TRUE(db().isLinkedTo(key, rcCylinder, cyl)) << "the other station's link stays";
    EXPECT_FALSE(db().isLinkedTo(key, rcDoor, door));
}

TEST_F(RelationsTest, VisibilityUnderHiddenBuildings) {
    const int64_t shown = item(rcBuilding, {{"n", "Shown"}});
    const int64_t hidden = item(rcBuilding, {{"n", "Hidden"}});
    auto withBuilding = [&](int cls, int64_t building) {
        const int64_t id = item(cls, {{"n", "x"}});
        if (building) link(id, building);
        return id;
    };
    const int64_t doorShown = withBuilding(rcDoor, shown);
    const int64_t doorHidden = withBuilding(rcDoor, hidden);
    const int64_t doorFree = withBuilding(rcDoor, 0);
    // The keys and cylinders have no building of their own; their visibility comes from the doors
    // they are linked to.
    const int64_t keyHiddenOnly = item(rcKey);
    link(keyHiddenOnly, doorHidden);
    const int64_t keyMixed = item(rcKey);
    link(keyMixed, doorHidden);
    link(keyMixed, doorFree);
    const int64_t keyNoDoor = item(rcKey);
    const int64_t cylHidden = item(rcCylinder);
    link(cylHidden, doorHidden);
    const int64_t cylNoDoor = item(rcCylinder);
    TItemList hiddenList;
    hiddenList.add(hidden);
    // One door outside the hidden buildings is enough to show a key, as keyMixed has. Without any
    // door a key is hidden but a cylinder is shown. Persons follow their own building, while a key
    // cabinet stays visible even in a hidden one.
    const std::pair<int64_t, bool> rows[] = {
        {item(rcUser), true},
        {shown, true},
        {hidden, false},
        {doorShown, true},
        {doorHidden, false},
        {doorFree, true},
        {withBuilding(rcPerson, hidden), false},
        {withBuilding(rcPerson, 0), true},
        {keyHiddenOnly, false},
        {keyMixed, true},
        {keyNoDoor, false},
        {cylHidden, false},
        {cylNoDoor, true},
        {withBuilding(rcKeyCabinet, hidden), true},
    };
    for (const auto& [id, want] : rows)
        EXPECT_EQ(isItemVisibleUnderHiddenBuildings(id, hiddenList), want) << id;
}

TEST_F(RelationsTest, PersonWithKeys) {
    EXPECT_EQ(personWithKeys(0, true), 0) << "no persons at all";
    const int64_t first = item(rcPerson, {{"n", "A"}});
    const int64_t last = item(rcPerson, {{"n", "Z"}});
    // Made last and with v set to 0, so that choosing the last person must pass over it.
    item(rcPerson, {{"n", "gone"}, {"v", "0"}});
    // Nobody holds a key yet. With false the answer is then 0; with true it falls back to the
    // person given or, for 0, to the last one.
    EXPECT_EQ(personWithKeys(first, false), 0);
    EXPECT_EQ(personWithKeys(first, true), first);
    EXPECT_EQ(personWithKeys(0, true), last);
    const int64_t holder = item(rcPerson, {{"n", "H"}});
    link(holder, item(rcKey));
    // The person asked for has no key, so the search moves on to one who has; a person with a key
    // is returned unchanged.
    EXPECT_EQ(personWithKeys(first, false), holder);
    EXPECT_EQ(personWithKeys(holder, false), holder);
}

} // namespace
} // namespace clavora::test
