// The groups card's rules on a real database: saves with their journal, the name rule within a
// key system, and the link lists (sub-groups one way, cylinders and keys both ways).
#include "cards/CardsFixture.h"
#include "cards/GroupsCardServiceUnit.h"
#include "domain/UnitCV100Relations.h"

#include <gtest/gtest.h>

namespace clavora::test {
namespace {

// Drives the groups card's service against the fixture's database and checks both the returned
// status and what ends up in the records. A test fills group fields and, where needed, link lists,
// hands them to save, and then reads the fields, the links, the journal or the last message back.
// New groups go in with id 0 and get their id from the result. The blocking test also looks
// through another workstation's database, which shows what has reached the file.
class GroupsCardServiceTest : public CardsFixture {
protected:
    static TGroupFields group(const QString& name, int64_t keySystem) {
        TGroupFields f;
        f.name = name;
        f.keySystem = keySystem;
        return f;
    }
    static TItemList list(std::initializer_list<int64_t> values) {
        TItemList l;
        for (const int64_t v : values) l.add(v);
        return l;
    }
    TGroupsCardService service;
};

TEST_F(GroupsCardServiceTest, NewAndRenamedGroupsAreWrittenAndJournaled) {
    // The blanks around the name are expected to go, while the remark keeps its own.
    TGroupFields f = group(QStringLiteral(" Flur "), 3);
    f.remark = QStringLiteral(" frei ");
    const TCardServiceResult made = service.save(0, f);
    ASSERT_TRUE(made.ok());
    const int64_t g = made.id;
    EXPECT_EQ(db().getItemFieldW(g, "n"), QStringLiteral("Flur"));
    EXPECT_EQ(db().getItemKeySystem(g), 3);
    EXPECT_EQ(db().getItemFieldW(g, "r"), QStringLiteral(" frei "));
    EXPECT_EQ(journal("New").size(), 1);

    TGroupFields renamed = service.load(g);
    renamed.name = QStringLiteral("Flure");
    renamed.keySystem = 1001; // the own-key-system entry counts as none
    ASSERT_TRUE(service.save(g, renamed).ok());
    EXPECT_FALSE(db().hasItemField(g, "ks"));
    EXPECT_EQ(journal("Ren").size(), 1);
    // Saving freshly loaded fields changes nothing, so the count of rename entries has to stay at
    // 1.
    ASSERT_TRUE(service.save(g, service.load(g)).ok());
    EXPECT_EQ(journal("Ren").size(), 1);
    EXPECT_FALSE(db().isModified());
}

TEST_F(GroupsCardServiceTest, TheNameIsUniqueWithinItsKeySystemOnEverySave) {
    const int64_t first = item(rcGroup, {{"n", "Technik"}, {"ks", "3"}});
    // The twin is written straight into the database because the service would refuse it; it lets
    // two existing records be tested against each other.
    const int64_t twin = item(rcGroup, {{"n", "Technik"}, {"ks", "3"}}); // made elsewhere
    struct Case {
        int64_t id;
        const char* name;
        int64_t keySystem;
        TCardStatus expected;
    } cases[] = {
        {0, "technik", 3, TCardStatus::DuplicateName},     {0, "Technik", 4, TCardStatus::Ok},
        {twin, "Technik", 3, TCardStatus::DuplicateName}, // unchanged, still refused
        {first, "Technik", 3, TCardStatus::DuplicateName}, {0, " ", 3, TCardStatus::NameMissing},
    };
    // The name check ignores case, so technik meets Technik in system 3, but the same name is free
    // in system 4. Only a new and accepted record raises the count by one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = db().countActiveItemsOfClass(rcGroup);
        const TCardServiceResult r = service.save(c.id, group(QString::fromUtf8(c.name), c.keySystem));
        EXPECT_EQ(r.status, c.expected);
        EXPECT_EQ(db().countActiveItemsOfClass(rcGroup), before + (c.id == 0 && r.ok() ? 1 : 0));
        if (c.expected == TCardStatus::DuplicateName) {
            EXPECT_EQ(lastMessage(),
                      FrameGroupsUnit::GetText(2) + QStringLiteral("\rBitte den Namen ändern!"));
        }
    }
}

TEST_F(GroupsCardServiceTest, SubGroupsOneWayCylindersAndKeysBothWays) {
    const int64_t a = service.save(0, group(QStringLiteral("A"), 3)).id;
    const int64_t b = service.save(0, group(QStringLiteral("B"), 3)).id;
    const int64_t cylinder = item(rcCylinder, {{"n", "Z1"}, {"ks", "3"}});
    const int64_t key = item(rcKey, {{"n", "GS A"}, {"ks", "3"}});
    ASSERT_EQ(db().saveDB(), rOk);

    TGroupLinks links;
    links.subGroups = list({b, a}); // the group itself is dropped
    links.keys = list({key});
    // Passing the fields just loaded leaves the group itself as it was, so this save is about the
    // lists.
    ASSERT_TRUE(service.save(a, service.load(a), links).ok());
    TGroupLinks cylinders;
    cylinders.cylinders = list({cylinder});
    ASSERT_TRUE(service.save(b, service.load(b), cylinders).ok());

    EXPECT_EQ(ids(service.subGroupsOf(a)), std::vector<int64_t>{b});
    EXPECT_FALSE(db().hasLinksOfClass(b, rcGroup)); // no link back to the upper group
    // Read from the partners' side: the lists were saved on the groups, and the cylinder and the
    // key must have got the link back.
    EXPECT_TRUE(db().isLinkedTo(cylinder, rcGroup, b));
    EXPECT_TRUE(db().isLinkedTo(key, rcGroup, a));
    EXPECT_EQ(ids(service.cylindersOf(b)), std::vector<int64_t>{cylinder});
    EXPECT_EQ(ids(service.keysOf(a)), std::vector<int64_t>{key});
    // The key of A locks B's cylinder through the hierarchy.
    EXPECT_EQ(ids(*keysOfCylinder(cylinder)), std::vector<int64_t>{key});

    // An emptied list removes the links both ways.
    TGroupLinks none;
    // The empty list is assigned on purpose: it is what tells the save to clear the cylinders,
    // while the other lists stay as constructed.
    none.cylinders = TItemList();
    ASSERT_TRUE(service.save(b, service.load(b), none).ok());
    EXPECT_FALSE(db().hasLinksOfClass(cylinder, rcGroup));
}

TEST_F(GroupsCardServiceTest, LinksNeedAKeySystemAndAHeldRecordBlocksTheSave) {
    // 0 and 1001, the own-key-system entry, both count as no key system; 2 is a real one and
    // passes.
    EXPECT_EQ(service.beginLinkEdit(0).status, TCardStatus::NoKeySystem);
    EXPECT_EQ(lastMessage(), FrameGroupsUnit::GetText(6));
    EXPECT_EQ(service.beginLinkEdit(1001).status, TCardStatus::NoKeySystem);
    EXPECT_TRUE(service.beginLinkEdit(2).ok());

    const int64_t g = item(rcGroup, {{"n", "A"}, {"ks", "3"}});
    const int64_t cylinder = item(rcCylinder, {{"n", "Z1"}, {"ks", "3"}});
    // The records must be in the file before another workstation can reserve them.
    ASSERT_EQ(db().saveDB(), rOk);
    atOther([&](TMiniDB& other) {
        // otherHeld lives outside the lambda, so the reservation still stands when the save below
        // runs.
        otherHeld = other.reserveForEdit(cylinder, false);
        ASSERT_TRUE(otherHeld);
    });
    TGroupFields f = service.load(g);
    f.remark = QStringLiteral("neu");
    TGroupLinks links;
    links.cylinders = list({cylinder});
    const TCardServiceResult r = service.save(g, f, links);
    EXPECT_EQ(r.status, TCardStatus::LinksFailed);
    EXPECT_TRUE(lastMessage().contains(QStringLiteral("OTHER"))) << lastMessage().toStdString();
    // The fields are saved, the refused list is not.
    atOther([&](TMiniDB& other) {
        EXPECT_EQ(other.getItemFieldW(g, "r"), QStringLiteral("neu"));
        EXPECT_FALSE(other.hasLinksOfClass(g, rcCylinder));
        EXPECT_FALSE(other.hasLinksOfClass(cylinder, rcGroup));
    });

    // The group itself held elsewhere: nothing at all is written.
    atOther([&](TMiniDB& other) {
        otherHeld = other.reserveForEdit(g, false);
        ASSERT_TRUE(otherHeld);
    });
    f.remark = QStringLiteral("anders");
    EXPECT_EQ(service.save(g, f).status, TCardStatus::Blocked);
    EXPECT_EQ(service.startEdit(g).result.status, TCardStatus::Blocked);
    // The reload drops what is in memory, so the remark read next is the one in the file.
    db().reloadDB();
    EXPECT_EQ(db().getItemFieldW(g, "r"), QStringLiteral("neu"));
}

} // namespace
} // namespace clavora::test
