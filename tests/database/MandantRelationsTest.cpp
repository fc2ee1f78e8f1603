#include "database/AccessProtectUnit.h"
#include "database/ItemListUnit.h"
#include "database/ItemLockUnit.h"
#include "database/MandantUnit.h"
#include "database/MiniDBUnit.h"
#include "foundation/BasicsUnit.h"
#include "platform/Clock.h"
#include "platform/MessagePump.h"
#include "platform/Presenter.h"
#include "support/TestSupport.h"

#include "MiniDBTestFixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

using namespace clavora;
using namespace clavora::platform;

namespace {

using Ids = std::vector<int64_t>;

Ids ids(const TItemList* list) {
    return list ? Ids(list->begin(), list->end()) : Ids{};
}

TItemList listOf(std::initializer_list<int64_t> values) {
    TItemList list;
    for (const int64_t v : values) list.add(v);
    return list;
}

// One item line: "i" and "c" raw, the named fields encoded, then raw link fields.
QByteArray item(int64_t id, int cls, std::initializer_list<std::pair<const char*, QString>> fields,
                const QByteArray& links = {}, bool deleted = false) {
    QByteArrayList parts{"i=" + QByteArray::number(id), "c=" + QByteArray::number(cls)};
    if (deleted) parts.append("v=0");
    for (const auto& [key, value] : fields) parts.append(QByteArray(key) + '=' + encodeStoredValue(value));
    if (!links.isEmpty()) parts.append(links.split(','));
    return fieldsToCommaText(parts);
}

// A small locking system:
//   buildings 1 (children: 2, doors 10 and 12) and 2;
//   doors 10 (building 1, key system 12), 11 (building 2, cylinder 20 of key system 12),
//     12 (building 1), 13 (no building), 14 (deleted, key system 12), 15 (building 2,
//     key system 7);
//   cylinders 20 (key system 12) → door 11, 21 → doors 12 and 13, 22 → door 15, 23 → door 10;
//   groups 30 (cylinder 21, group 31), 31 (cylinders 22 and 21, groups 30 and 32), 32
//     (cylinder 23, group 30): a cycle of groups;
//   keys 40 (door 13, cylinder 20, group 30), 41 (master key of key system 12), 42 (type 5
//     without key system, no links), 43 (type 5 with a negative key system);
//   key bunch 50 (keys 40 and 42);
//   persons 60 (building 2, key 41, bunch 50), 61 (no keys), 62 (key 42 only);
//   user 70 and the settings item 71.
QByteArray lockingSystem(const QString& userIni, const QString& settingsIni) {
    const QByteArray lines[] = {
        "\x01",
        "LastID=0",
        item(1, rcBuilding, {{"n", "Nord"}}, "l3=10;12,l11=2"),
        item(2, rcBuilding, {{"n", "Süd"}}, "l10=1"),
        item(10, rcDoor, {{"ks", "12"}}, "l2=1,l6=23"),
        item(11, rcDoor, {}, "l2=2,l6=20"),
        item(12, rcDoor, {}, "l2=1,l6=21"),
        item(13, rcDoor, {}, "l6=21"),
        item(14, rcDoor, {{"ks", "12"}}, "l2=1", true),
        item(15, rcDoor, {{"ks", "7"}}, "l2=2,l6=22"),
        item(20, rcCylinder, {{"ks", "12"}}, "l3=11"),
        item(21, rcCylinder, {}, "l3=12;13,l7=30;31"),
        item(22, rcCylinder, {}, "l3=15"),
        item(23, rcCylinder, {}, "l3=10"),
        item(30, rcGroup, {}, "l6=21,l7=31"),
        item(31, rcGroup, {}, "l6=22;21,l7=30;32"),
        item(32, rcGroup, {}, "l6=23,l7=30"),
        item(40, rcKey, {}, "l3=13,l6=20,l7=30,l14=50"),
        item(41, rcKey, {{"kt", "5"}, {"ks", "12"}}, "l3=15,l5=60"),
        item(42, rcKey, {{"kt", "5"}}, "l14=50"),
        item(43, rcKey, {{"kt", "5"}, {"ks", "-3"}}),
        item(50, rcKeyBunch, {}, "l4=40;42,l5=60"),
        item(60, rcPerson, {}, "l2=2,l4=41,l14=50"),
        item(61, rcPerson, {}),
        item(62, rcPerson, {}, "l4=42"),
        item(70, rcUser, {{"ini", userIni}}),
        item(71, rcSettings, {{"ini", settingsIni}}),
    };
    QByteArray out;
    for (const QByteArray& l : lines) out += l + "\r\n";
    return out;
}

class ItemRelations : public test::MiniDBTestBase {
protected:
    void SetUp() override {
        MiniDBTestBase::SetUp();
        if (HasFatalFailure()) return;
        open(QString(), QStringLiteral("stic=6"));
    }
    void open(const QString& userIni, const QString& settingsIni) {
        db = std::make_unique<TMiniDB>();
        ASSERT_TRUE(
            test::writeAll(dir.filePath(QStringLiteral("Client.ada")), lockingSystem(userIni, settingsIni)));
        ASSERT_TRUE(db->openDB(dir.path(), QStringLiteral("Client"), "Clavora"));
    }
};

TEST_F(ItemRelations, KeysChildrenAndMasterKeys) {
    EXPECT_EQ(ids(childItemsOf(*db, 1, true).get()), (Ids{2, 1}));
    EXPECT_EQ(ids(childItemsOf(*db, 1, false).get()), (Ids{2}));
    EXPECT_EQ(ids(childItemsOf(*db, 0, true).get()), Ids{});
    EXPECT_EQ(ids(linkedKeysOf(*db, 60).get()), (Ids{41}));
    EXPECT_EQ(ids(keysOfItem(*db, 60, false, true).get()), (Ids{41}));
    EXPECT_EQ(ids(keysOfItem(*db, 60, true, false).get()), (Ids{41, 50}));
    EXPECT_EQ(ids(keysOfItem(*db, 60, true, true).get()), (Ids{41, 40, 42}));
    EXPECT_EQ(ids(keysOfItem(*db, 0, true, true).get()), Ids{});

    const std::pair<int64_t, int64_t> masters[] = {{41, 12}, {42, 0}, {43, 0}, {40, 0}, {0, 0}, {999, 0}};
    for (const auto& [key, keySystem] : masters) EXPECT_EQ(masterKeySystemOf(*db, key), keySystem) << key;
}

TEST_F(ItemRelations, CylindersThroughACycleOfGroups) {
    EXPECT_EQ(ids(cylindersClosedBy(*db, 40, true, false).get()), (Ids{20}));
    // 30 gives 21, 31 gives 22 (21 again is dropped), 30 is not visited again, 32 gives 23.
    EXPECT_EQ(ids(cylindersClosedBy(*db, 40, false, true).get()), (Ids{21, 22, 23}));
    EXPECT_EQ(ids(cylindersClosedBy(*db, 40, true, true).get()), (Ids{20, 21, 22, 23}));
    EXPECT_EQ(ids(cylindersClosedBy(*db, 31, true, true).get()), (Ids{22, 21, 23}));
    EXPECT_EQ(ids(cylindersClosedBy(*db, 40, false, false).get()), Ids{});
    EXPECT_EQ(ids(cylindersClosedBy(*db, 0, true, true).get()), Ids{});

    // A long chain of groups that ends in a cycle back to its start.
    const int64_t first = db->lastID() + 1;
    constexpr int kChain = 1000;
    db->beginUpdate();
    for (int i = 0; i < kChain; ++i) {
        const int64_t group = db->newItem(rcGroup);
        const int64_t next = i + 1 < kChain ? group + 1 : first;
        db->setItemField(group, "l7", QByteArray::number(next));
        if (i == kChain - 1) db->setItemField(group, "l6", "22");
    }
    const int64_t key = db->newItem(rcKey);
    db->setItemField(key, "l7", QByteArray::number(first));
    db->endUpdate();
    EXPECT_EQ(ids(cylindersClosedBy(*db, key, true, true).get()), (Ids{22}));
}

TEST_F(ItemRelations, DoorsOpenedByKeysBunchesAndMasterKeys) {
    // Own door 13, then the doors of cylinders 20, 21, 22 and 23.
    EXPECT_EQ(ids(doorsOpenedByKey(*db, 40).get()), (Ids{13, 11, 12, 15, 10}));
    // Key system 12: door 10 by its own key system, door 11 through its cylinder; the deleted
    // door 14 is left out, and the master key's own link to door 15 does not count.
    EXPECT_EQ(ids(doorsOpenedByKey(*db, 41).get()), (Ids{10, 11}));
    EXPECT_EQ(ids(doorsOpenedByKey(*db, 42).get()), Ids{});
    EXPECT_EQ(ids(doorsOpenedByKey(*db, 0).get()), Ids{});
    EXPECT_EQ(ids(doorsOfKeySystem(*db, 12).get()), (Ids{10, 11}));
    EXPECT_EQ(ids(doorsOfKeySystem(*db, 7).get()), (Ids{15}));
    EXPECT_EQ(ids(doorsOfKeySystem(*db, 0).get()), Ids{}) << "doors without key system are no key system";
    EXPECT_EQ(ids(doorsOpenedByBunch(*db, 50).get()), (Ids{13, 11, 12, 15, 10}));
    EXPECT_EQ(ids(doorsOpenedBy(*db, 50).get()), (Ids{13, 11, 12, 15, 10}));
    EXPECT_EQ(ids(doorsOpenedBy(*db, 41).get()), (Ids{10, 11}));

    TItemList doors = listOf({12, 99});
    addDoorsOfCylinder(*db, 21, doors);
    EXPECT_EQ(ids(&doors), (Ids{12, 99, 13}));
}

TEST_F(ItemRelations, DoorsRelatedToEachClass) {
    const std::pair<int64_t, Ids> cases[] = {
        {1, {10, 12}},              // building
        {10, {10}},                 // door
        {40, {13, 11, 12, 15, 10}}, // key
        {20, {11}},                 // cylinder
        {30, {12, 13, 15, 10}},     // group: cylinders 21, 22, 23
        {50, {13, 11, 12, 15, 10}}, // key bunch
        {60, {}},                   // person
        {0, {}},                    //
    };
    for (const auto& [item, doors] : cases) EXPECT_EQ(ids(doorsRelatedTo(*db, item).get()), doors) << item;
}

TEST_F(ItemRelations, BuildingsOfPersonsAndBuildingSets) {
    // Key 41 reaches doors 10 (1) and 11 (2); the bunch's key 40 adds no further building;
    // door 13 has none.
    EXPECT_EQ(ids(buildingsOfPersonKeys(*db, 60).get()), (Ids{1, 2}));
    EXPECT_EQ(buildingsOfPersonKeys(*db, 61), nullptr) << "no keys: none, not an empty list";
    const auto noDoors = buildingsOfPersonKeys(*db, 62);
    ASSERT_NE(noDoors, nullptr);
    EXPECT_EQ(noDoors->count(), 0);

    const TItemList south = listOf({2});
    const TItemList elsewhere = listOf({5});
    const TItemList empty;
    EXPECT_TRUE(personKeysReachBuildings(*db, 60, &south));
    EXPECT_FALSE(personKeysReachBuildings(*db, 60, &elsewhere));
    EXPECT_FALSE(personKeysReachBuildings(*db, 60, &empty));
    EXPECT_FALSE(personKeysReachBuildings(*db, 60, nullptr));
    EXPECT_FALSE(personKeysReachBuildings(*db, 61, &south));
    EXPECT_FALSE(personKeysReachBuildings(*db, 0, &south));

    const TItemList north = listOf({1});
    EXPECT_TRUE(isBuildingInList(*db, 10, &north));
    EXPECT_FALSE(isBuildingInList(*db, 11, &north));
    EXPECT_FALSE(isBuildingInList(*db, 13, &north));
    EXPECT_FALSE(isBuildingInList(*db, 10, nullptr));
    EXPECT_FALSE(isBuildingInList(*db, 0, &north));

    struct Case {
        int64_t item;
        int64_t building;
        const TItemList* list;
        bool expected;
    };
    const Case cases[] = {
        {13, 0, nullptr, true},             // a door without building is in building 0
        {13, kAllBuildings, nullptr, true}, // "all" counts as 0
        {10, 2, nullptr, false},            //
        {10, 2, &north, true},              // in the list
        {60, 2, nullptr, true},             // a person: its own building
        {60, 1, nullptr, false},            // not the buildings its keys reach
        {40, 2, nullptr, true},             // a key: the buildings of its doors
        {40, 0, nullptr, true},             // its door 13 has no building
        {41, 0, &elsewhere, false},         //
        {61, 0, nullptr, true},             // a person without building
        {0, 0, nullptr, false},             // nothing tested
        {30, 2, nullptr, true},             // a group through door 15
    };
    for (const Case& c : cases)
        EXPECT_EQ(isInBuildingSet(*db, c.item, c.building, c.list), c.expected)
            << c.item << " " << c.building;
}

TEST_F(ItemRelations, StickerSetting) {
    EXPECT_EQ(getStickerSetting(nullptr), 4);
    TMiniDB closed;
    EXPECT_EQ(getStickerSetting(&closed), 4);
    EXPECT_EQ(getStickerSetting(db.get()), 6) << "nobody logged in: the settings item through ID 0";
    db->setActingUserID(70);
    EXPECT_EQ(getStickerSetting(db.get()), 6) << "the settings item's value";

    struct Case {
        const char* userIni;
        const char* settingsIni;
        int32_t expected;
    };
    const Case cases[] = {{"stic=2", "stic=6", 2}, {"x=1", "stic=0", 4}, {"stic=abc", "", 4}, {"", "", 4}};
    for (const Case& c : cases) {
        db.reset();
        resetAccessProtections();
        open(QString::fromUtf8(c.userIni), QString::fromUtf8(c.settingsIni));
        db->setActingUserID(70);
        EXPECT_EQ(getStickerSetting(db.get()), c.expected) << c.userIni << " " << c.settingsIni;
    }
}

} // namespace
