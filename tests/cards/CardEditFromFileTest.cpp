// An edit works on the record as the file has it: starting it shows what another workstation
// saved meanwhile, and a save writes only what the user changed in this edit, so that even a
// stale form never takes back another workstation's value of a field the user left alone.
#include "cards/CardsFixture.h"
#include "cards/ListingFrameUnit.h"
#include "cards/RecordCardServiceUnit.h"
#include "cards/SampleCardUnit.h"

#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>

namespace clavora::test {
namespace {

class CardEditFromFileTest : public CardsFixture {
protected:
    int64_t building(const char* name) {
        const int64_t id = item(rcBuilding, {{"n", name}, {"r", "vorher"}, {"str", "Weg 1"}, {"tel", "1"}});
        EXPECT_EQ(db().saveDB(), rOk);
        return id;
    }
    // The other workstation writes the field (nullopt: removes it) and saves, without looking
    // at reservations: a form can be stale however the file changed.
    void otherWrites(int64_t id, const QByteArray& key, const std::optional<QString>& value) {
        atOther([&](TMiniDB& d) {
            if (value)
                (void)d.setItemFieldW(id, key, *value);
            else
                (void)d.deleteItemField(id, key);
            ASSERT_TRUE(d.flushCacheAndSaveDB());
        });
    }
    QString inFile(int64_t id, const char* key) {
        QString value;
        atOther([&](TMiniDB& d) { value = d.getItemFieldW(id, key); });
        return value;
    }
};

TEST_F(CardEditFromFileTest, ASaveWritesOnlyWhatTheUserChangedSinceTheEditBegan) {
    struct TCase {
        const char* what;
        QByteArray otherKey;
        std::optional<QString> otherValue;
        QString name; // as the form sends it
        std::vector<std::pair<QByteArray, QString>> form;
        std::vector<std::pair<const char*, QString>> expected;
    };
    const std::vector<TCase> cases{
        {"an untouched stale field keeps the other's value",
         "r", QStringLiteral("B-REPRO"), QStringLiteral("Haus 1"),
         {{"r", QStringLiteral("vorher")}, {"tel", QStringLiteral("2")}},
         {{"r", QStringLiteral("B-REPRO")}, {"tel", QStringLiteral("2")}, {"str", QStringLiteral("Weg 1")}}},
        {"a field the user changed is the user's",
         "r", QStringLiteral("B-REPRO"), QStringLiteral("Haus 2"),
         {{"r", QStringLiteral("unsere")}, {"tel", QStringLiteral("1")}},
         {{"r", QStringLiteral("unsere")}, {"tel", QStringLiteral("1")}}},
        {"a field the other removed stays removed",
         "str", std::nullopt, QStringLiteral("Haus 3"),
         {{"str", QStringLiteral("Weg 1")}, {"tel", QStringLiteral("3")}},
         {{"str", QString()}, {"tel", QStringLiteral("3")}}},
        {"a field the user cleared is removed although the other changed another",
         "tel", QStringLiteral("5"), QStringLiteral("Haus 4"),
         {{"str", QString()}, {"tel", QStringLiteral("1")}},
         {{"str", QString()}, {"tel", QStringLiteral("5")}}},
        {"an untouched name keeps the other's rename",
         "n", QStringLiteral("Haus B"), QStringLiteral("Haus 5"),
         {{"tel", QStringLiteral("2")}},
         {{"n", QStringLiteral("Haus B")}, {"tel", QStringLiteral("2")}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const int64_t id = building(c.name.toUtf8().constData());
        TRecordCardService service(rcBuilding, UserCanEditSystems);
        TCardEditStart start = service.startEdit(id);
        ASSERT_TRUE(start);
        // The form is read now; another workstation saves before this one does.
        otherWrites(id, c.otherKey, c.otherValue);
        const TCardServiceResult saved = service.save({id, c.name, c.form, {}});
        ASSERT_TRUE(saved.ok());
        start.reservation.saveAndRelease();
        for (const auto& [key, value] : c.expected) EXPECT_EQ(inFile(id, key), value) << key;
    }
    // The kept rename is no rename of this workstation's.
    EXPECT_TRUE(journal("Ren").isEmpty()) << journal("Ren").join('\n').toStdString();
}

TEST_F(CardEditFromFileTest, ASaveWithoutAnEditStartWritesTheFormAsBefore) {
    // A record the card never began to edit (a new one, or a service used alone) is written
    // as sent: there is nothing to compare with.
    const int64_t id = building("Haus A");
    otherWrites(id, "r", QStringLiteral("B-REPRO"));
    TRecordCardService service(rcBuilding, UserCanEditSystems);
    ASSERT_TRUE(service.save({id, QStringLiteral("Haus A"), {{"r", QStringLiteral("vorher")}}, {}}).ok());
    EXPECT_EQ(inFile(id, "r"), QStringLiteral("vorher"));
}

class CardShowsFileOnEditTest : public CardsFixture {
protected:
    void SetUp() override {
        CardsFixture::SetUp();
        cabinet = item(rcKeyCabinet, {{"n", "Schrank 1"}, {"Ort", "Flur"}});
        ASSERT_EQ(db().saveDB(), rOk);
        card = std::make_unique<TSampleCabinetCard>();
        card->resize(900, 600);
        card->show();
        card->initFrame();
        card->refreshList();
    }
    void TearDown() override {
        card.reset();
        CardsFixture::TearDown();
    }
    int64_t cabinet = 0;
    std::unique_ptr<TSampleCabinetCard> card;
};

TEST_F(CardShowsFileOnEditTest, StartingAnEditShowsTheOtherStationsSaveAndTheSaveKeepsIt) {
    card->showItem(cabinet);
    ASSERT_EQ(card->PlaceEd->text(), QStringLiteral("Flur"));
    atOther([&](TMiniDB& d) {
        (void)d.setItemFieldW(cabinet, "Ort", QStringLiteral("Keller"));
        ASSERT_TRUE(d.flushCacheAndSaveDB());
    });
    EXPECT_EQ(card->PlaceEd->text(), QStringLiteral("Flur")) << "nothing looked at the file yet";

    ASSERT_TRUE(card->letterCommand(QLatin1Char('E')));
    ASSERT_EQ(card->editState(), csEditing);
    EXPECT_EQ(card->PlaceEd->text(), QStringLiteral("Keller")) << "the form is the file's before the first key";
    card->NameEd->clear();
    QTest::keyClicks(card->NameEd, QStringLiteral("Schrank 2"));
    ASSERT_TRUE(card->letterCommand(QLatin1Char('S')));

    QString name, place;
    atOther([&](TMiniDB& d) {
        name = d.getItemFieldW(cabinet, "n");
        place = d.getItemFieldW(cabinet, "Ort");
    });
    EXPECT_EQ(name, QStringLiteral("Schrank 2"));
    EXPECT_EQ(place, QStringLiteral("Keller"));
}

TEST_F(CardShowsFileOnEditTest, ChoosingTheRecordAgainShowsTheFileWithoutF5) {
    card->showItem(cabinet);
    atOther([&](TMiniDB& d) {
        (void)d.setItemFieldW(cabinet, "Ort", QStringLiteral("Keller"));
        ASSERT_TRUE(d.flushCacheAndSaveDB());
    });
    QListWidget* list = card->ListingFrame->ListBox;
    ASSERT_GT(list->count(), 0);
    const QRect row = list->visualItemRect(list->item(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(card->currentItem(), cabinet);
    EXPECT_EQ(card->PlaceEd->text(), QStringLiteral("Keller"));
}

} // namespace
} // namespace clavora::test
