// The cards' writes against real second processes and against saves that fail midway.
#include "cards/BuildingsCardServiceUnit.h"
#include "cards/CardsFixture.h"
#include "support/FileSizeLimit.h"
#include "support/SecondProcess.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace clavora::test {
namespace {

// Saves buildings through the card service in this process while helper processes work on the same
// data folder, or while a size limit cuts the write short. The outcome is judged by the file
// itself, either by comparing its bytes or by opening it again with a database object of its own.
class CardWriteSafety : public CardsFixture {
protected:
    // The new object reads the file from disk, so records that exist only in the memory of the
    // fixture's database do not show up here.
    std::unique_ptr<TMiniDB> reopen() {
        auto fresh = std::make_unique<TMiniDB>();
        EXPECT_TRUE(fresh->openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
        return fresh;
    }
    static TBuildingFields named(const QString& name) {
        TBuildingFields f;
        f.name = name;
        return f;
    }
    TBuildingsCardService service;
};

TEST_F(CardWriteSafety, FourWorkstationsSavingNewBuildingsLoseNone) {
    ASSERT_EQ(db().saveDB(), rOk);
    constexpr int kEach = 12;
    std::vector<std::unique_ptr<SecondProcess>> stations;
    // Three helper processes and the loop below make the four workstations. arg(i) fills both
    // places of %1, so i = 1 gives the station WS1@PC1.
    for (int i = 0; i < 3; ++i) {
        stations.push_back(std::make_unique<SecondProcess>(
            QStringLiteral("card_write_helper"),
            QStringList{dir.path(), QStringLiteral("Data"), QStringLiteral("WS%1@PC%1").arg(i),
                        QStringLiteral("create"), QStringLiteral("Station%1").arg(i), QString::number(kEach)}));
        ASSERT_TRUE(stations.back()->started());
    }
    std::set<int64_t> saved;
    for (int n = 0; n < kEach; ++n) {
        TBuildingFields f;
        f.name = QStringLiteral("Here %1").arg(n);
        const TCardServiceResult r = service.save(0, f);
        // A save may be refused while another station is writing, so only the IDs of successful
        // saves are expected in the file later.
        if (r.ok()) saved.insert(r.id);
    }
    for (auto& s : stations) {
        const QList<QByteArray> parts = s->line(600000).split(' ');
        ASSERT_EQ(parts.size(), 3);
        ASSERT_EQ(parts[0], "result");
        EXPECT_EQ(s->finish(), 0);
        const QList<QByteArray> ids = parts[2] == "-" ? QList<QByteArray>() : parts[2].split(',');
        // The set already holds this process's IDs and those of the helpers read so far, so a
        // failed insert means that two stations got the same ID.
        for (const QByteArray& id : ids)
            EXPECT_TRUE(saved.insert(id.toLongLong()).second) << "one ID given out twice: " << id.constData();
    }
    // 4 stations try 12 saves each, 48 in all; at least 24 must get through.
    EXPECT_GE(saved.size(), size_t(2 * kEach)) << "most saves succeed: " << saved.size();

    auto fresh = reopen();
    TItemList buildings;
    ASSERT_TRUE(fresh->fillActiveItemsOfClass(rcBuilding, buildings));
    EXPECT_EQ(size_t(buildings.count()), saved.size()) << "every saved building is in the file, no other";
    for (const int64_t id : saved) EXPECT_EQ(fresh->getItemClass(id), rcBuilding) << id;
}

TEST_F(CardWriteSafety, ABuildingEditedInAnotherProcessCannotBeSavedHere) {
    const int64_t b = service.save(0, named(QStringLiteral("Haus A"))).id;
    ASSERT_GT(b, 0);
    SecondProcess other(QStringLiteral("card_write_helper"),
                        QStringList{dir.path(), QStringLiteral("Data"), QStringLiteral("OTHER@PC"),
                                    QStringLiteral("hold"), QString::number(b)});
    // Waiting for "held" makes sure that the other process has its reservation before the save is
    // tried.
    ASSERT_EQ(other.line(), "held");
    const QByteArray before = fileBytes();
    const TCardServiceResult r = service.save(b, named(QStringLiteral("Haus B")));
    EXPECT_EQ(r.status, TCardStatus::Blocked);
    EXPECT_TRUE(lastMessage().contains(QStringLiteral("OTHER"))) << lastMessage().toStdString();
    EXPECT_EQ(fileBytes(), before);
    EXPECT_FALSE(service.startEdit(b));
    // Once the helper has ended, its hold is gone and the same save goes through.
    EXPECT_EQ(other.finish(), 0);
    EXPECT_TRUE(service.save(b, named(QStringLiteral("Haus B"))).ok()) << "free again";
}

TEST_F(CardWriteSafety, ASaveThatFailsMidwayIsReportedAndTheFileStaysAsItWas) {
    for (int i = 0; i < 200; ++i) item(rcPerson, {{"n", QByteArray("Person ") + QByteArray::number(i)}});
    ASSERT_EQ(db().saveDB(), rOk);
    const QByteArray before = fileBytes();
    TCardServiceResult r;
    {
        // The limit ends with this block, so the second save further down can write the whole file
        // again.
        ScopedFileSizeLimit limit(2048); // the write stops after 2 KB
        ASSERT_TRUE(limit.ok());
        r = service.save(0, named(QStringLiteral("Neubau")));
    }
    EXPECT_EQ(r.status, TCardStatus::SaveFailed) << "a failed save is never reported as success";
    EXPECT_EQ(fileBytes(), before);
    EXPECT_TRUE(journal("New").isEmpty()) << "nothing journaled that was not saved";
    // The record made for the save went with it: the card is still new, and saving its input
    // again makes the record.
    EXPECT_EQ(r.id, 0);
    EXPECT_FALSE(db().isModified()) << "nothing of the failed save waits for a later one";
    // r.id is 0 here, so this call creates the building instead of looking for one that was taken
    // back.
    const TCardServiceResult again = service.save(r.id, named(QStringLiteral("Neubau")));
    ASSERT_TRUE(again.ok());
    auto fresh = reopen();
    EXPECT_EQ(fresh->getItemClass(again.id), rcBuilding);
}

} // namespace
} // namespace clavora::test
