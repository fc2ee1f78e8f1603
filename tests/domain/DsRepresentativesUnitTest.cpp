/*
 * Checks when a cached door and building answer is reused and when it is computed again. The
 * records form a choice: a key fits one door in each of two buildings, and a person linked to the
 * south building is the context that turns the answer from the north door to the south one. The
 * tests tell a stored answer from a fresh one by the computation count of the shared collection.
 */
#include "DomainFixture.h"

#include "database/MiniDBUnit.h"
#include "domain/DsRepresentativesUnit.h"
#include "domain/UnitCV100Globals.h"

#include <memory>

namespace clavora::test {
namespace {

class DsRepresentativesTest : public DomainFixture {
protected:
    void SetUp() override {
        DomainFixture::SetUp();
        north = item(rcBuilding, {{"n", "North"}});
        south = item(rcBuilding, {{"n", "South"}});
        doorNorth = item(rcDoor, {{"n", "DN"}});
        doorSouth = item(rcDoor, {{"n", "DS"}});
        link(doorNorth, north);
        link(doorSouth, south);
        key = item(rcKey, {{"n", "K"}});
        link(key, doorNorth);
        link(key, doorSouth);
        personSouth = item(rcPerson, {{"n", "P"}});
        link(personSouth, south);
        // The tests need a saved starting point, because with an edit still pending the answer
        // follows the edit and not the cache.
        db().releaseCurrentItem();
        ASSERT_FALSE(db().isModified());
    }
    int64_t computations() const { return allDsRepresentatives().computations(); }

    int64_t north = 0, south = 0, doorNorth = 0, doorSouth = 0, key = 0, personSouth = 0;
};

TEST_F(DsRepresentativesTest, ComputesOnceUntilTheDatabaseOrTheContextChanges) {
    TDsRepresentative* entry = allDsRepresentatives().findOrAdd(&db(), key);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(allDsRepresentatives().findOrAdd(&db(), key), entry);
    EXPECT_EQ(allDsRepresentatives().count(), 1);

    EXPECT_EQ(entry->getDoor(0), doorNorth);
    // Door and building come from one computation, so asking for the building next leaves the
    // count at 1.
    EXPECT_EQ(entry->getDoorBuilding(0), north);
    EXPECT_EQ(computations(), 1) << "two requests without changes compute once";

    // Another context computes; context 0 then gives that result.
    EXPECT_EQ(entry->getDoor(personSouth), doorSouth);
    EXPECT_EQ(computations(), 2);
    EXPECT_EQ(entry->getDoorBuilding(0), south);
    EXPECT_EQ(entry->getDoor(personSouth), doorSouth);
    EXPECT_EQ(computations(), 2);

    // A save moves the change counter.
    db().unlinkItems(key, doorSouth, rcKey, rcDoor);
    EXPECT_EQ(entry->getDoor(0), doorNorth);
    EXPECT_EQ(computations(), 3);
    // So does a load of a file another station wrote.
    const int32_t counter = db().changeCounter();
    {
        // A second database object on the same folder plays the other station. It is closed before
        // reloadDB(), so the restored link is in the file by then.
        TMiniDB other;
        ASSERT_TRUE(other.openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
        other.linkItems(key, doorSouth, rcKey, rcDoor);
        ASSERT_EQ(other.closeDB(), rOk);
    }
    EXPECT_EQ(db().reloadDB(), rlLoaded);
    EXPECT_NE(db().changeCounter(), counter);
    EXPECT_EQ(entry->getDoor(personSouth), doorSouth);
    EXPECT_EQ(computations(), 4);
}

TEST_F(DsRepresentativesTest, UnsavedChangesAreNeverAnsweredFromTheCache) {
    TDsRepresentative* entry = allDsRepresentatives().findOrAdd(&db(), key);
    EXPECT_EQ(entry->getDoor(0), doorNorth);
    // Keeps the removal pending in the current record, so the entry has to notice an edit that was
    // not saved.
    db().setSaveAfterWriteBack(false);
    db().removeOneWayLink(key, doorNorth, rcDoor);
    ASSERT_TRUE(db().isCurrentChanged());
    EXPECT_EQ(entry->getDoor(0), doorSouth);
}

TEST_F(DsRepresentativesTest, AFreedDatabaseLeavesItsEntriesWithTheirLastValues) {
    auto other = std::make_unique<TMiniDB>();
    ASSERT_TRUE(other->openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
    TDsRepresentative* entry = allDsRepresentatives().findOrAdd(other.get(), key);
    EXPECT_EQ(entry->getDoor(personSouth), doorSouth);
    EXPECT_NE(allDsRepresentatives().findOrAdd(other.get(), key),
              allDsRepresentatives().findOrAdd(&db(), key));
    other.reset();
    EXPECT_EQ(entry->database(), nullptr);
    // The context is now the north building, so still getting doorSouth shows that the old result
    // was returned.
    EXPECT_EQ(entry->getDoor(north), doorSouth) << "no database: the cached value";
    EXPECT_EQ(entry->getDoorBuilding(0), south);
    EXPECT_EQ(getDoor(nullptr, 0), 0);
    EXPECT_EQ(allDsRepresentatives().findOrAdd(nullptr, key), nullptr);

    // Moving entries to another database: they compute there.
    TDsRepresentative* mine = allDsRepresentatives().findOrAdd(&db(), key);
    EXPECT_EQ(mine->getDoor(0), doorNorth);
    TMiniDB third;
    ASSERT_TRUE(third.openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
    // The entry keeps its address but not its cached result: the count rises by one although
    // context and answer stay the same.
    allDsRepresentatives().replaceDatabase(&db(), &third);
    EXPECT_EQ(mine->database(), &third);
    EXPECT_EQ(allDsRepresentatives().findOrAdd(&third, key), mine);
    const int64_t before = computations();
    EXPECT_EQ(mine->getDoor(0), doorNorth);
    EXPECT_EQ(computations(), before + 1);
    // Detaches the entries from third before that local object goes out of scope.
    allDsRepresentatives().replaceDatabase(&third, nullptr);
}

} // namespace
} // namespace clavora::test
