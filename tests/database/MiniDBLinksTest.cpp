/*
 * These tests cover how items of a small database point at each other through link fields. A
 * record keeps the IDs of its linked items of one class, separated by semicolons, in a field named
 * "l" plus the class number, so a key (class 4) linked to door 2 stores "l3=2" and the door stores
 * "l4=" plus the key's ID. Each test opens a database written for it, changes links through db,
 * and compares the stored fields, the number of saves and, where other stations matter, the
 * reservations. IDs and field contents of the first records carry over from step to step within a
 * test, so the order of the calls matters.
 */
#include "MiniDBTestFixture.h"

#include "database/ItemListUnit.h"

#include <optional>

using namespace clavora;
using namespace clavora::test;

namespace {

class MiniDBLinks : public MiniDBFixture {};

TEST_F(MiniDBLinks, LinkFieldsAreReadPartByPart) {
    const struct Case {
        QByteArray text;
        std::vector<int64_t> ids;
        // Only the first part is looked at: "x;12" gives 0 although 12 is a valid link further on.
        int64_t first;
        // Stays 0 as soon as a second part follows, so "12;15" gives 0 while "7" and "12;" give
        // their one ID.
        int64_t only;
    } cases[] = {
        {"12;x;0;15", {12, 15}, 12, 0}, // bad parts and 0 are skipped
        {"12;", {12}, 12, 12},          // a single trailing ";" still counts as one
        {"12;15", {12, 15}, 12, 0},
        {"x;12", {12}, 0, 0}, // the first part is no ID
        {"-3;7", {7}, 0, 0},
        {"7", {7}, 7, 7},
        {"", {}, 0, 0},
    };
    // The first argument equals the highest ID among the records appended below; a table row added
    // later raises both together.
    QByteArray data = adaFile(std::size(cases), {});
    int64_t id = 0;
    // The text goes in unencoded and IDs count from 1 in table order, so the second row becomes
    // "i=2,c=4,l7=12;". The last row has the key with nothing behind it, which must count as no
    // links.
    for (const Case& c : cases) data += "i=" + QByteArray::number(++id) + ",c=4,l7=" + c.text + "\r\n";
    ASSERT_TRUE(openWith(data));

    id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.constData());
        ++id;
        TItemList list;
        db->getItemLinks(id, 7, list);
        EXPECT_EQ(ids(list), c.ids);
        // The list holds no spare room even when parts were skipped: "12;x;0;15" has four parts
        // but ends with capacity 2.
        EXPECT_EQ(list.capacity(), list.count());
        EXPECT_EQ(db->countLinksOfClass(id, 7), static_cast<int32_t>(c.ids.size()));
        EXPECT_EQ(db->getFirstLinkedItem(id, 7), c.first);
        EXPECT_EQ(db->getOnlyLinkedItem(id, 7), c.only);
        EXPECT_EQ(db->hasLinksOfClass(id, 7), !c.text.isEmpty());
        EXPECT_EQ(db->hasAnyLinks(id), !c.text.isEmpty());
        EXPECT_EQ(db->getLinkField(id, 7), c.text);
        for (int64_t linked : c.ids) EXPECT_TRUE(db->isLinkedTo(id, 7, linked));
        EXPECT_FALSE(db->isLinkedTo(id, 7, 99));
        EXPECT_FALSE(db->isLinkedTo(id, 6, 12)) << "another kind";
        EXPECT_FALSE(db->hasLinksOfClass(id, 6));
    }
    TItemList list;
    list.add(5);
    // The 5 added before makes the clearing visible; an untouched list would still count 1.
    db->getItemLinks(0, 7, list);
    EXPECT_EQ(list.count(), 0) << "ID 0 clears the list";
    EXPECT_EQ(db->getLinkField(1, 256), QByteArray()) << "kinds end at 255";
}

// Walks one key and two doors through linking, refused links, link options and unlinking. The
// options of a link are kept per side, in a field "o" plus the other item's ID, so item 1 has "o2"
// and item 2 has "o1" for the same link.
TEST_F(MiniDBLinks, TwoWayLinksStandOnBothSidesAndEachChangeIsWrittenOnce) {
    ASSERT_TRUE(openWith(adaFile(3, {"i=1,c=4", "i=2,c=3", "i=3,c=3"})));
    int before = saves();
    db->linkItems(1, 2, rcKey, rcDoor);
    EXPECT_EQ(saves(), before + 1) << "both sides in one bracket, written once";
    EXPECT_EQ(saved(1, "l3"), "2");
    EXPECT_EQ(saved(2, "l4"), "1");
    db->linkItems(1, 3, rcKey, rcDoor);
    EXPECT_EQ(saved(1, "l3"), "2;3");
    EXPECT_EQ(saved(3, "l4"), "1");

    // The buffer is written back first, so that the unchanged state checked below can only come
    // from the refused calls.
    db->releaseCurrentItem();
    EXPECT_FALSE(db->addOneWayLink(1, 2, rcDoor)) << "already there";
    EXPECT_FALSE(db->isCurrentChanged());
    EXPECT_FALSE(db->addOneWayLink(1, 1, rcKey)) << "no link to itself";
    EXPECT_FALSE(db->addOneWayLink(1, 0, rcDoor));
    EXPECT_FALSE(db->addOneWayLink(0, 1, rcDoor));
    EXPECT_FALSE(db->isCurrentChanged());

    // Options of a link, as seen from each side.
    EXPECT_TRUE(db->setLinkSetting(1, 2, "pos", "A 1"));
    // The same link seen from the other side: this setting lands in item 2 and leaves the "pos" of
    // item 1 alone.
    EXPECT_TRUE(db->setLinkSetting(2, 1, "side", "links"));
    db->releaseCurrentItem();
    // Setting names are found whatever their case, "POS" finding what was stored as "pos".
    EXPECT_EQ(db->getLinkSetting(1, 2, "POS"), "A 1");
    EXPECT_EQ(db->getLinkSetting(2, 1, "side"), "links");
    EXPECT_EQ(db->getLinkSetting(1, 3, "pos"), "");
    EXPECT_NE(saved(1, "o2"), "(absent)");
    EXPECT_FALSE(db->setLinkSetting(9, 2, "pos", "x")) << "no such item";

    before = saves();
    db->unlinkItems(1, 2, rcKey, rcDoor);
    EXPECT_EQ(saves(), before + 1);
    EXPECT_EQ(saved(1, "l3"), "3");
    EXPECT_EQ(saved(2, "l4"), "") << "an emptied field stays as its key";
    EXPECT_EQ(saved(1, "o2"), "(absent)") << "the options go with the link";
    EXPECT_EQ(saved(2, "o1"), "(absent)");
    EXPECT_FALSE(db->removeOneWayLink(1, 2, rcDoor)) << "nothing left to remove";

    // After the unlinking door 2 has an empty "l4" while door 3 still has "1". Linking 1 and 2
    // again makes both read "1".
    EXPECT_TRUE(db->haveSameLinks(2, 3, rcKey) == false);
    db->linkItems(1, 2, rcKey, rcDoor);
    EXPECT_TRUE(db->haveSameLinks(2, 3, rcKey));
    EXPECT_TRUE(db->haveSameLinks(2, 1, rcPerson)) << "two empty lists";
}

// Many links taken from one list in one pass leave it as the single removals do, one after
// the other: every occurrence gone, the parts left in their order, empty parts at the ends
// dropped, a part that only reads as the number ("07") kept; an emptied field stays as its key.
TEST_F(MiniDBLinks, ManyLinksRemovedInOnePassLeaveTheListAsSingleRemovals) {
    const struct Case {
        QByteArray text;
        // May hold repeated or invalid IDs. For {12, 12, 0, -4} only the first 12 finds something,
        // so the count is 1.
        std::vector<int64_t> others;
        QByteArray expected;
        // Counts the linked IDs that went, not the parts: taking 14 out of "14;15;14;16;14" drops
        // three parts and counts 1.
        int32_t removed;
    } cases[] = {
        {"11;12;13;14;15", {12, 14}, "11;13;15", 2},
        {"19;13;17;11", {17}, "19;13;11", 1},            // the order stays
        {"15;16;17", {17, 15}, "16", 2},                   // first and last
        {"15;16", {16, 15}, "", 2},                        // all of them
        {"14;15;14;16;14", {14}, "15;16", 1},              // every occurrence
        {"07;7;x;;8", {7}, "07;x;;8", 1},                  // compared as text, odd parts kept
        {";15;16;", {15}, "16", 1},                        // empty parts at the ends
        {"11;12;13", {12, 12, 0, -4}, "11;13", 1},         // repeated and invalid others
        {"11;12", {13}, "11;12", 0},                       // none there: unchanged
        {"", {13}, "", 0},
    };
    // Row i owns two records with equal contents, 2i+1 for the single removals and 2i+2 for the
    // single pass; row 3 uses IDs 7 and 8.
    const int n = static_cast<int>(std::size(cases));
    QByteArray data = adaFile(2 * n, {});
    for (int i = 0; i < n; ++i)
        for (int copy = 0; copy < 2; ++copy)
            data += "i=" + QByteArray::number(2 * i + 1 + copy) + ",c=3,n=Door,l4=" + cases[i].text + "\r\n";
    ASSERT_TRUE(openWith(data));
    {
        // The bracket holds back saving until the commit, which has to succeed before the stored
        // fields are compared in the loop after this block.
        TUpdateBracket bracket(*db);
        for (int i = 0; i < n; ++i) {
            const Case& c = cases[i];
            const int64_t single = 2 * i + 1, pass = 2 * i + 2;
            int32_t singles = 0;
            for (const int64_t other : c.others) singles += db->removeOneWayLink(single, other, rcKey) ? 1 : 0;
            EXPECT_EQ(singles, c.removed) << c.text.constData();
            EXPECT_EQ(db->removeOneWayLinks(pass, c.others, rcKey), c.removed) << c.text.constData();
        }
        EXPECT_EQ(db->removeOneWayLinks(1, {}, rcKey), 0);
        EXPECT_EQ(db->removeOneWayLinks(0, std::vector<int64_t>{11}, rcKey), 0);
        ASSERT_TRUE(bracket.commit());
    }
    for (int i = 0; i < n; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.text.constData());
        const int64_t single = 2 * i + 1, pass = 2 * i + 2;
        EXPECT_EQ(saved(single, "l4"), c.expected);
        EXPECT_EQ(saved(pass, "l4"), c.expected) << "one pass as the single removals";
        // The text before the first comma is the ID, the one part in which the two records must
        // differ; the rest is compared as a whole.
        EXPECT_EQ(savedLine(pass).mid(savedLine(pass).indexOf(',')),
                  savedLine(single).mid(savedLine(single).indexOf(',')))
            << "the whole record alike";
    }
}

// A parent lists its children in "l11" and a child names its parent in "l10". Both sides have to
// change together, whether a child is added, moved or taken away.
TEST_F(MiniDBLinks, ParentsAndChildren) {
    ASSERT_TRUE(openWith(adaFile(4, {"i=1,c=18", "i=2,c=18", "i=3,c=18", "i=4,c=18"})));
    db->linkParentChild(1, 2);
    db->linkParentChild(1, 3);
    // Linking an item to itself must leave item 2 without an "l11" field.
    db->linkParentChild(2, 2);
    EXPECT_EQ(saved(1, "l11"), "2;3");
    EXPECT_EQ(saved(2, "l10"), "1");
    EXPECT_EQ(saved(3, "l10"), "1");
    EXPECT_EQ(saved(2, "l11"), "(absent)") << "no item is its own child";
    EXPECT_EQ(db->getParentItem(3), 1);
    EXPECT_EQ(db->getParentItem(1), 0);

    // The expected list has the children first and the parent last, and the index is the place of
    // the asked item in it: for 3 the list is 2, 3, 1 and the index 1. An item without family
    // stands alone at 0; ID 0 and a missing item give an empty list and -1.
    const struct {
        int64_t id;
        std::vector<int64_t> list;
        int32_t index;
    } families[] = {{3, {2, 3, 1}, 1}, {1, {2, 3, 1}, 2}, {4, {4}, 0}, {0, {}, -1}, {9, {}, -1}};
    for (const auto& f : families) {
        TItemList list;
        EXPECT_EQ(db->getParentAndChildren(f.id, list), f.index) << f.id;
        EXPECT_EQ(ids(list), f.list) << f.id;
    }

    // Moving child 2 touches three records: the old parent 1 loses it, the new parent 4 gains it,
    // and its own "l10" changes from 1 to 4.
    db->setParentItem(2, 4);
    EXPECT_EQ(saved(1, "l11"), "3");
    EXPECT_EQ(saved(2, "l10"), "4");
    EXPECT_EQ(saved(4, "l11"), "2");
    // With 0 as the parent, child 3 is still taken from parent 1, which its own "l10" names.
    db->removeFromParent(0, 3);
    EXPECT_EQ(saved(1, "l11"), "");
    EXPECT_EQ(saved(3, "l10"), "");
    EXPECT_EQ(db->getParentItem(3), 0);
}

TEST_F(MiniDBLinks, SetItemLinksMakesTheWishedSetAndJournalsTheItemOnce) {
    ASSERT_TRUE(openWith(adaFile(4, {"i=1,c=4,l3=2;3", "i=2,c=3,l4=1", "i=3,c=3,l4=1", "i=4,c=3"})));
    RecordingObserver journal;
    db->setWriteBackObserver(&journal);

    TItemList wished;
    wished.add(3);
    wished.add(4);
    // A value that is neither empty nor a station, so that the clearing on success shows.
    QByteArray station = "?";
    int before = saves();
    // Item 1 goes from doors 2 and 3 to doors 3 and 4: door 2 is dropped, door 4 added, and door 3
    // keeps its link.
    EXPECT_TRUE(db->setItemLinks(station, 1, rcKey, rcDoor, &wished, false));
    EXPECT_EQ(station, "");
    EXPECT_EQ(saves(), before + 1);
    EXPECT_EQ(saved(1, "l3"), "3;4");
    EXPECT_EQ(saved(2, "l4"), "") << "the dropped door loses the key";
    EXPECT_EQ(saved(4, "l4"), "1");
    EXPECT_EQ(journal.callsFor(1), 1) << "intermediate states of the item stay out of the journal";
    // The item itself is journaled last, after the doors, and with the line that was saved.
    EXPECT_EQ(journal.calls.back().id, 1);
    EXPECT_EQ(journal.calls.back().line, savedLine(1));
    EXPECT_EQ(journal.callsFor(2), 1);
    EXPECT_EQ(journal.callsFor(4), 1);
    EXPECT_EQ(db->journalSkipID(), 0);
    EXPECT_TRUE(db->itemsLock()->ownEntry().isEmpty()) << "the whole-database reservation is left";

    // The same set again: nothing dropped or added, the item still written once.
    journal.calls.clear();
    const QByteArray file = bytes();
    EXPECT_TRUE(db->setItemLinks(station, 1, rcKey, rcDoor, &wished, false));
    ASSERT_EQ(journal.calls.size(), 1u);
    EXPECT_EQ(journal.calls.front().id, 1);
    EXPECT_EQ(bytes(), file);

    // One way: the wished items are not told.
    TItemList groups;
    groups.add(3);
    // The field is named after the class passed in, so the ID lands in "l7" although item 3 is a
    // door.
    EXPECT_TRUE(db->setItemLinks(station, 2, rcDoor, rcGroup, &groups, true));
    EXPECT_EQ(saved(2, "l7"), "3");
    EXPECT_EQ(saved(3, "l3"), "(absent)");

    // No list: every link of the kind goes.
    EXPECT_TRUE(db->setItemLinks(station, 1, rcKey, rcDoor, nullptr, false));
    EXPECT_EQ(saved(1, "l3"), "");
    EXPECT_EQ(saved(3, "l4"), "");

    EXPECT_FALSE(db->setItemLinks(station, 9, rcKey, rcDoor, &wished, false));
    EXPECT_EQ(station, "[No Dataset]");
    // The journal is a local object and db outlives it, so it has to be detached before the test
    // ends.
    db->setWriteBackObserver(nullptr);
}

TEST_F(MiniDBLinks, SetItemLinksRefusedByAnotherStationChangesNothing) {
    ASSERT_TRUE(openWith(adaFile(4, {"i=1,c=4,l3=2", "i=2,c=3,l4=1", "i=3,c=3", "i=4,c=3"})));
    // Item 4 is only a wished partner and not linked yet; its reservation alone must stop the
    // whole change, including the free door 3.
    otherStationReserves({"4"});
    const QByteArray file = bytes();
    TItemList wished;
    wished.add(3);
    wished.add(4);
    QByteArray station;
    EXPECT_FALSE(db->setItemLinks(station, 1, rcKey, rcDoor, &wished, false));
    EXPECT_EQ(station, "bernd@pc2");
    EXPECT_EQ(bytes(), file);
    EXPECT_TRUE(shown.requests.empty()) << "the caller reports the station";
    EXPECT_TRUE(db->itemsLock()->ownEntry().isEmpty());

    // Items the other station does not hold: only they are reserved, and freed again.
    wished.remove(4);
    EXPECT_TRUE(db->setItemLinks(station, 1, rcKey, rcDoor, &wished, false));
    EXPECT_EQ(saved(1, "l3"), "3");
    EXPECT_TRUE(db->itemsLock()->ownEntry().isEmpty());
}

// Links of class 66 are the key copies. They survive a call with false and go with true; every
// other link is removed on both sides in either case.
TEST_F(MiniDBLinks, RemoveAllLinksKeepsKeyCopiesUnlessAsked) {
    ASSERT_TRUE(openWith(adaFile(5, {"i=1,c=4,l3=2,L5=3,l66=4,l10=5", "i=2,c=3,l4=1", "i=3,c=5,l4=1",
                                     "i=4,c=66,l4=1", "i=5,c=14,l11=1"})));
    EXPECT_TRUE(db->hasAnyLinks(1));
    const int before = saves();
    EXPECT_TRUE(db->removeAllLinks(1, false));
    EXPECT_EQ(saves(), before + 1);
    EXPECT_EQ(saved(1, "l3"), "");
    EXPECT_EQ(saved(1, "l5"), "") << "a capital L is a link field too";
    EXPECT_EQ(saved(1, "l10"), "");
    EXPECT_EQ(saved(1, "l66"), "4");
    EXPECT_EQ(saved(2, "l4"), "");
    EXPECT_EQ(saved(3, "l4"), "");
    EXPECT_EQ(saved(5, "l11"), "") << "the parent loses its child";
    EXPECT_EQ(saved(4, "l4"), "1");
    EXPECT_FALSE(db->isDBFileLocked());

    EXPECT_TRUE(db->removeAllLinks(1, true));
    EXPECT_EQ(saved(1, "l66"), "");
    EXPECT_EQ(saved(4, "l4"), "");
    // The emptied fields are still there as keys, and keys without IDs do not count as links.
    EXPECT_FALSE(db->hasAnyLinks(1));
    EXPECT_TRUE(db->removeAllLinks(1, true)) << "nothing left";
    EXPECT_FALSE(db->removeAllLinks(9, true));
}

// The reserved item is the partner, not the item asked for. Unlike setItemLinks, this method shows
// the message itself, and it gives back the file lock after the refusal.
TEST_F(MiniDBLinks, RemoveAllLinksRefusedShowsTheStation) {
    ASSERT_TRUE(openWith(adaFile(2, {"i=1,c=4,l3=2", "i=2,c=3,l4=1"})));
    otherStationReserves({"2"});
    const QByteArray file = bytes();
    EXPECT_FALSE(db->removeAllLinks(1, false));
    EXPECT_EQ(bytes(), file);
    EXPECT_FALSE(db->isDBFileLocked());
    ASSERT_EQ(shown.requests.size(), 1u);
    EXPECT_TRUE(lastMessage().startsWith(MiniDBUnit::GetText(3))) << "editing form";
    EXPECT_TRUE(lastMessage().contains(QLatin1String("bernd@pc2")));
}

TEST_F(MiniDBLinks, ReplaceSingleLinkLeavesOnlyTheNewLink) {
    ASSERT_TRUE(openWith(
        adaFile(7, {"i=1,c=3,l2=5", "i=2,c=3,l2=5;7", "i=5,c=2,l3=1;2", "i=6,c=2", "i=7,c=2,l3=2"})));
    // Held in an optional so that the ticket can be given back and taken again in the middle of
    // the test.
    std::optional<TAccessTicket> access(db->lockAccess());
    ASSERT_TRUE(access->granted());
    EXPECT_TRUE(db->replaceSingleLink(1, 6, rcDoor, rcBuilding));
    EXPECT_TRUE(db->isDBFileLocked()) << "the caller keeps its ticket";
    // Door 1 moves from building 5 to 6: building 5 goes from "1;2" to "2" and building 6 gains
    // "1".
    EXPECT_EQ(saved(1, "l2"), "6");
    EXPECT_EQ(saved(5, "l3"), "2");
    EXPECT_EQ(saved(6, "l3"), "1");
    EXPECT_TRUE(db->replaceSingleLink(1, 6, rcDoor, rcBuilding)) << "already so";

    // Two links of a single kind: only the new one is left.
    EXPECT_TRUE(db->replaceSingleLink(2, 7, rcDoor, rcBuilding));
    EXPECT_EQ(saved(2, "l2"), "7");
    EXPECT_EQ(saved(5, "l3"), "");
    // Building 7 already listed door 2, and the ID is not entered twice.
    EXPECT_EQ(saved(7, "l3"), "2");
    EXPECT_TRUE(db->replaceSingleLink(2, 0, rcDoor, rcBuilding)) << "0 only removes";
    EXPECT_EQ(saved(2, "l2"), "");
    EXPECT_EQ(saved(7, "l3"), "");
    EXPECT_TRUE(db->itemsLock()->ownEntry().isEmpty());
    access.reset();
    EXPECT_FALSE(db->isDBFileLocked());

    // Building 5 is the wished new target, so the refusal must come before door 1 loses its
    // present link to building 6.
    otherStationReserves({"5"});
    access.emplace(db->lockAccess());
    EXPECT_FALSE(db->replaceSingleLink(1, 5, rcDoor, rcBuilding));
    EXPECT_TRUE(db->isDBFileLocked()) << "a refusal leaves the caller's ticket to the caller";
    access.reset();
    EXPECT_FALSE(db->isDBFileLocked());
    EXPECT_TRUE(lastMessage().startsWith(MiniDBUnit::GetText(2))) << "saving form";
    EXPECT_EQ(saved(1, "l2"), "6");
}

} // namespace
