// The imports write through the locking protocol: another workstation (a real second process)
// saving meanwhile keeps its change, one editing a record refuses the import before anything is
// written, and an import whose save fails leaves the file and the records as they were.
#include "import/ImportKwdUnit.h"
#include "import/ImportXmlUnit.h"

#include "PlanImportFixture.h"
#include "platform/OsFile.h"
#include "support/SecondProcess.h"

namespace clavora::test {
namespace {

class ImportSafety : public PlanImportFixture {
protected:
    QByteArray fileBytes() const {
        QFile f(dir.filePath(QStringLiteral("Data.ada")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(ImportSafety, AnotherStationsSaveMeanwhileIsKept) {
    ASSERT_EQ(db().saveDB(), rOk);
    {
        SecondProcess other(QStringLiteral("import_station_helper"), {dir.path(), QStringLiteral("add"), QStringLiteral("Zweitplatz")});
        ASSERT_TRUE(other.started());
        ASSERT_TRUE(other.line().startsWith("saved "));
        EXPECT_EQ(other.finish(), 0);
    }
    // This station's image is older than the file now.
    ASSERT_TRUE(importXmlFile(fixture("plan-portier-lower.xml")));
    ASSERT_TRUE(importKwdFile(fixture("plan-comma.kwd"), [](TBookingForm&) { return 2; }));
    const auto fresh = reopen();
    TItemList persons;
    fresh->fillActiveItemsOfClass(rcPerson, persons);
    ASSERT_EQ(persons.count(), 1);
    EXPECT_EQ(fresh->getItemField(persons.get(0), "n"), "Zweitplatz");
    EXPECT_EQ(fresh->countActiveItemsOfClass(rcCylinder), 1 + 3) << "K5 and the three KWD cylinders";
}

TEST_F(ImportSafety, ARecordHeldByAnotherProcessRefusesTheImport) {
    const int64_t door = item(rcDoor, {{"n", "Fremd"}});
    ASSERT_EQ(db().saveDB(), rOk);
    SecondProcess other(QStringLiteral("import_station_helper"),
                        {dir.path(), QStringLiteral("hold"), QString::number(door)});
    ASSERT_TRUE(other.started());
    ASSERT_EQ(other.line(), "held");
    EXPECT_FALSE(importKwdFile(fixture("plan-comma.kwd")));
    EXPECT_FALSE(importXmlFile(fixture("plan-portier-lower.xml")));
    EXPECT_TRUE(messages().contains(QStringLiteral("Die KWD-Datei wurde nicht importiert.")));
    EXPECT_TRUE(messages().contains(QStringLiteral("Die XML-Datei wurde nicht importiert.")));
    // Only the key systems' records were made, each under its own lock before the import.
    const auto fresh = reopen();
    for (const int cls : {rcCylinder, rcKey, rcGroup, rcBuilding})
        EXPECT_EQ(fresh->countActiveItemsOfClass(cls), 0) << cls;
    EXPECT_EQ(fresh->countActiveItemsOfClass(rcDoor), 1) << "the held door only";
}

TEST_F(ImportSafety, AFailedSaveLeavesFileAndRecordsAsTheyWere) {
    ASSERT_EQ(db().saveDB(), rOk);
    const QByteArray before = fileBytes();
    {
        platform::ScopedFailingDiskSync failing(true);
        EXPECT_FALSE(importKwdFile(fixture("plan-comma.kwd")));
        EXPECT_FALSE(importXmlFile(fixture("plan-portier-lower.xml")));
    }
    EXPECT_EQ(fileBytes(), before);
    EXPECT_EQ(count(rcCylinder), 0);
    EXPECT_EQ(count(rcKey), 0);
    EXPECT_EQ(count(rcBuilding), 0);
    // Once the disk works again the import goes through.
    ASSERT_TRUE(importXmlFile(fixture("plan-portier-lower.xml")));
    EXPECT_EQ(reopen()->countActiveItemsOfClass(rcCylinder), 1);
}

} // namespace
} // namespace clavora::test
