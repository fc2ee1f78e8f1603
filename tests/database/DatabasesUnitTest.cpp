/*
 * Tests the base class of the databases and the global list in which each database object enters
 * itself. Objects join the lists on construction and leave them on destruction, so the tests
 * compare counts and do not expect empty lists. The base class answers with empty values, and a
 * small derived class shows how an override supplies datasets through the public listing call.
 */
#include "database/AccessProtectUnit.h"
#include "database/DatabasesUnit.h"
#include "database/MiniDBUnit.h"
#include "foundation/WideSLUnit.h"

#include <gtest/gtest.h>

using namespace clavora;

namespace {

// A database that lists one dataset, as the XML-file database does.
class ListingDatabase : public TTarvoDatabaseBasis {
protected:
    // Adds one line made from the table name, so the test can see that the name reaches the
    // override.
    void fillTableDatasets(const QString& tableName, uint32_t, TWStringList& list) override {
        list.add(tableName + QStringLiteral(":1"));
    }
};

} // namespace

TEST(DatabasesUnit, RegistryFollowsTheObjects) {
    // Counted first because databases of other tests or of the program may already be listed.
    const qsizetype before = gDatabaseList().size();
    {
        TMiniDB db;
        TTarvoDatabaseBasis base;
        EXPECT_EQ(gDatabaseList().size(), before + 2);
        EXPECT_TRUE(gDatabaseList().contains(&db));
        EXPECT_TRUE(gDatabaseList().contains(&base));
        EXPECT_NE(std::find(gMiniDBList().begin(), gMiniDBList().end(), &db), gMiniDBList().end());
    }
    EXPECT_EQ(gDatabaseList().size(), before);
    resetAccessProtections();
}

TEST(DatabasesUnit, Defaults) {
    TTarvoDatabaseBasis db;
    EXPECT_FALSE(db.hasTables()) << "no tables list until asked";
    EXPECT_EQ(db.getDatabaseGUID(), QString());
    EXPECT_FALSE(db.isDatabaseID(QStringLiteral("x")));
    EXPECT_EQ(db.getDatabaseTitle(), QString());
    EXPECT_EQ(db.getDataSetting(QStringLiteral("a")), QString());
    EXPECT_EQ(db.getDatasetCount(), 0);
    EXPECT_FALSE(db.saveDatabase());

    // The first call makes the list, and later calls must return the same object, or entries added
    // through an earlier reference would be lost.
    TEnumDBList& tables = db.getTables();
    EXPECT_TRUE(db.hasTables());
    EXPECT_EQ(tables.Count(), 0);
    tables.add(new TEnumDB(QStringLiteral("Keys"), 4, QStringLiteral("{g}")));
    EXPECT_EQ(&db.getTables(), &tables);
    EXPECT_EQ(db.getTables().item(0)->Name, QStringLiteral("Keys"));

    // The dataset keeps a plain pointer to its database, so the database must outlive it.
    const std::unique_ptr<TDatasetBasis> ds = db.newDataset(17);
    ASSERT_NE(ds, nullptr);
    EXPECT_EQ(ds->Database, &db);
    EXPECT_EQ(ds->DatasetID, 17);
    EXPECT_FALSE(ds->exists());
    EXPECT_EQ(ds->getFieldValue(QStringLiteral("n")), QString());

    // Without a list a new empty one is made for the caller; a given list is filled.
    const std::unique_ptr<TWStringList> made = db.listTableDatasets(QStringLiteral("Keys"), 0);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->count(), 0);
    EXPECT_NE(db.listTableFields(QStringLiteral("Keys"), 0), nullptr);
    ListingDatabase listing;
    TWStringList given;
    // With a list given the result is null, since there is no new list for the caller to own.
    EXPECT_EQ(listing.listTableDatasets(QStringLiteral("T"), 0, &given), nullptr);
    EXPECT_EQ(given.count(), 1);
    EXPECT_EQ(given.getW(0), QStringLiteral("T:1"));
}
