// The writes of the doors, cylinders and cabinets cards against a real second process that
// holds a record they change, and against saves that fail midway.
#include "cards/CabinetsCardServiceUnit.h"
#include "cards/CardsFixture.h"
#include "cards/CylindersCardServiceUnit.h"
#include "cards/DoorsCardServiceUnit.h"
#include "support/FileSizeLimit.h"
#include "support/SecondProcess.h"

#include <gtest/gtest.h>

namespace clavora::test {
namespace {

// Checks that a card's save is either written whole or leaves no trace. Something gets in the way
// of the write, either a helper process that holds a record the save has to change or a file size
// limit that stops it partway. The tests then look at the status, the file's bytes or a freshly
// opened database, and the image in memory. In several of them the same save is repeated once the
// way is free and has to succeed.
class HardwareWriteSafety : public CardsFixture {
protected:
    // Another workstation (a process of its own) holds the record until finish().
    std::unique_ptr<SecondProcess> holdInOtherProcess(int64_t id) {
        auto other = std::make_unique<SecondProcess>(
            QStringLiteral("card_write_helper"),
            QStringList{dir.path(), QStringLiteral("Data"), QStringLiteral("OTHER@PC"),
                        QStringLiteral("hold"), QString::number(id)});
        // Reading the line waits until the helper has its reservation; without it the save under
        // test could run first.
        EXPECT_EQ(other->line(), "held");
        return other;
    }
    // Many records, so that a limited write stops inside the file.
    void fillDatabase() {
        for (int i = 0; i < 200; ++i) item(rcPerson, {{"n", QByteArray("Person ") + QByteArray::number(i)}});
        ASSERT_EQ(db().saveDB(), rOk);
    }
    TDoorsCardService doors;
    TCylindersCardService cyls;
};

TEST_F(HardwareWriteSafety, ADoorWhoseCylinderIsHeldElsewhereIsNotSaved) {
    const int64_t cyl = item(rcCylinder, {{"n", "Z1"}, {"ks", "2"}});
    const int64_t door = item(rcDoor, {{"n", "T1"}, {"ks", "2"}});
    ASSERT_EQ(db().saveDB(), rOk);
    auto other = holdInOtherProcess(cyl);
    const QByteArray before = fileBytes();
    TDoorFields f = doors.load(door).fields;
    // Naming Z1 makes the save link the two records, so it needs the cylinder as well as the door,
    // and the cylinder is the one held.
    f.cylinderName = QStringLiteral("Z1");
    const TCardServiceResult r = doors.save(door, f);
    EXPECT_EQ(r.status, TCardStatus::Blocked);
    EXPECT_TRUE(lastMessage().contains(QStringLiteral("OTHER"))) << lastMessage().toStdString();
    EXPECT_EQ(fileBytes(), before);
    EXPECT_FALSE(db().isModified());
    EXPECT_EQ(other->finish(), 0);
    ASSERT_TRUE(doors.save(door, f).ok()) << "free again";
    EXPECT_TRUE(db().isLinkedTo(cyl, rcDoor, door));
}

TEST_F(HardwareWriteSafety, ADoorSaveThatFailsMidwayLeavesNoCylinderBehind) {
    fillDatabase();
    const QByteArray before = fileBytes();
    TDoorFields f;
    f.name = QStringLiteral("Neu");
    f.keySystem = 2;
    // No cylinder has this name yet, so the save has to create one along with the door.
    f.cylinderName = QStringLiteral("Z-Neu");
    TCardServiceResult r;
    {
        // 2048 bytes are less than the filled database needs, so the write breaks off. The limit
        // ends with the block, before the checks and the second try.
        ScopedFileSizeLimit limit(2048);
        ASSERT_TRUE(limit.ok());
        r = doors.save(0, f);
    }
    EXPECT_EQ(r.status, TCardStatus::SaveFailed);
    EXPECT_EQ(fileBytes(), before);
    EXPECT_FALSE(db().isModified());
    EXPECT_EQ(db().countActiveItemsOfClass(rcCylinder), 0) << "the cylinder made for it went with it";
    EXPECT_TRUE(journal("New").isEmpty());
    ASSERT_TRUE(doors.save(0, f).ok());
    // One, not two: the failed try left no cylinder behind, and the second made its own.
    EXPECT_EQ(db().countActiveItemsOfClass(rcCylinder), 1);
}

TEST_F(HardwareWriteSafety, PiecesOfACylinderHeldElsewhereAreNotRetired) {
    const int64_t cyl = item(rcCylinder, {{"n", "Z1"}, {"ccnt", "3"}});
    ASSERT_EQ(db().saveDB(), rOk);
    auto other = holdInOtherProcess(cyl);
    const TRetireInput lost{1, QStringLiteral("1"), QStringLiteral("2026-03-01"), {}};
    EXPECT_EQ(cyls.retire(cyl, lost).status, TCardStatus::Blocked);
    EXPECT_TRUE(lastMessage().contains(QStringLiteral("OTHER"))) << lastMessage().toStdString();
    EXPECT_TRUE(db().getItemFieldW(cyl, "own").isEmpty());
    EXPECT_EQ(TCylindersCardService::availableText(cyl), QStringLiteral("3"));
    EXPECT_EQ(other->finish(), 0);
    ASSERT_TRUE(cyls.retire(cyl, lost).ok());
    // One of the three pieces is gone: 3 - 1 = 2.
    EXPECT_EQ(TCylindersCardService::availableText(cyl), QStringLiteral("2"));
}

TEST_F(HardwareWriteSafety, ARetirementWhoseSaveFailsIsNotKept) {
    fillDatabase();
    const int64_t cyl = item(rcCylinder, {{"n", "Z1"}, {"ccnt", "3"}});
    // The cylinder is saved before the limit applies, so the retirement is the change that fails.
    ASSERT_EQ(db().saveDB(), rOk);
    TCardServiceResult r;
    {
        ScopedFileSizeLimit limit(2048);
        ASSERT_TRUE(limit.ok());
        r = cyls.retire(cyl, {0, QStringLiteral("2"), QStringLiteral("2026-03-01"), {}});
    }
    EXPECT_EQ(r.status, TCardStatus::SaveFailed) << "a failed save is never reported as success";
    EXPECT_TRUE(db().getItemFieldW(cyl, "own").isEmpty()) << "the entry went with the failed write";
    // A database opened anew reads the file, while db() above shows the image in memory; the entry
    // must be in neither.
    TMiniDB fresh;
    ASSERT_TRUE(fresh.openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
    EXPECT_TRUE(fresh.getItemFieldW(cyl, "own").isEmpty());
    EXPECT_EQ(TCylindersCardService::availableText(cyl), QStringLiteral("3"));
}

TEST_F(HardwareWriteSafety, ACabinetAndTheCategoriesOfADoorHeldElsewhereAreNotChanged) {
    const int64_t cab = item(rcKeyCabinet, {{"n", "Pforte"}});
    const int64_t door = item(rcDoor, {{"n", "T1"}});
    const int64_t category = item(17, {{"n", "Brandschutz"}});
    ASSERT_EQ(db().saveDB(), rOk);
    TCabinetsCardService cabinets;
    {
        auto other = holdInOtherProcess(cab);
        const QByteArray before = fileBytes();
        TCabinetFields f = cabinets.load(cab);
        f.rows = QStringLiteral("4");
        EXPECT_EQ(cabinets.save(cab, f).status, TCardStatus::Blocked);
        EXPECT_EQ(fileBytes(), before);
        EXPECT_EQ(other->finish(), 0);
    }
    {
        auto other = holdInOtherProcess(door);
        TItemList wished;
        wished.add(category);
        const TCardServiceResult r = doors.setCategories(door, wished);
        EXPECT_EQ(r.status, TCardStatus::Blocked) << "a refused link is reported, not shown as success";
        EXPECT_FALSE(db().isLinkedTo(door, 17, category));
        EXPECT_EQ(other->finish(), 0);
        ASSERT_TRUE(doors.setCategories(door, wished).ok());
    }
    TMiniDB fresh;
    ASSERT_TRUE(fresh.openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
    // Asked from the category's side: setCategories ran on the door, so this shows that the link
    // back has reached the file too.
    EXPECT_TRUE(fresh.isLinkedTo(category, rcDoor, door));
    // The cabinet's refused save was not repeated, so the field is still unset in the file.
    EXPECT_FALSE(fresh.hasItemField(cab, "row"));
}

} // namespace
} // namespace clavora::test
