// The cabinets card as a user drives it: a new cabinet with its users, the key list with its
// search and key-system box, the list hidden from a user limited to the own cabinets, the
// print refused without a cabinet, and the search box's drop-down of the names found.
#include "cards/CardsFixture.h"
#include "cards/FrameCabinetUnit.h"
#include "cards/ListingFrameUnit.h"
#include "cards/ListingGridFrameUnit.h"
#include "domain/UnitCV100KeySystems.h"
#include "shell/SubsystemHooksUnit.h"

#include <QAction>
#include <QComboBox>
#include <algorithm>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

class FrameCabinetTest : public CardsFixture {
protected:
    void SetUp() override {
        CardsFixture::SetUp();
        loadKeySystemNames();
        anna = item(rcUser, {{"n", "Anna"}});
        ASSERT_EQ(db().saveDB(), rOk);
        card = std::make_unique<TFrameCabinet>();
        card->show();
        card->initFrame();
        card->refreshList();
    }
    void TearDown() override {
        card.reset();
        CardsFixture::TearDown();
    }
    bool letter(char c) { return static_cast<TPageFrame&>(*card).letterCommand(QLatin1Char(c)); }
    // A cabinet with key a of the building north, b of south and c of none, shown on the card.
    struct ThreeKeys {
        int64_t cab = 0, north = 0, south = 0, a = 0, b = 0, c = 0;
    };
    ThreeKeys showThreeKeysOfTwoBuildings() {
        ThreeKeys k;
        k.cab = item(rcKeyCabinet, {{"n", "Haupt"}});
        k.north = item(rcBuilding, {{"n", "Nord"}});
        k.south = item(rcBuilding, {{"n", "S\u00FCd"}});
        k.a = item(rcKey, {{"n", "A"}});
        k.b = item(rcKey, {{"n", "B"}});
        k.c = item(rcKey, {{"n", "C"}});
        link(k.a, k.north);
        link(k.b, k.south);
        for (const int64_t key : {k.a, k.b, k.c}) link(key, k.cab);
        db().rebuildTextCache();
        card->refreshList();
        card->showItem(k.cab);
        return k;
    }
    int64_t anna = 0;
    std::unique_ptr<TFrameCabinet> card;
};

TEST_F(FrameCabinetTest, ANewCabinetWithItsUsersAndItsKeys) {
    EXPECT_FALSE(card->printListOf(false));
    EXPECT_EQ(lastMessage(), GetLngTextCr(34));
    ASSERT_TRUE(letter('N'));
    card->NameEd->setText(QStringLiteral("Hauptschrank"));
    card->RowEd->setText(QStringLiteral("5"));
    ASSERT_EQ(card->UsersBox->count(), 1);
    EXPECT_TRUE(card->UsersBox->isEnabled());
    card->UsersBox->item(0)->setCheckState(Qt::Checked);
    ASSERT_TRUE(letter('S'));
    const int64_t cab = card->currentItem();
    ASSERT_GT(cab, 0);
    EXPECT_TRUE(db().isLinkedTo(cab, rcUser, anna));
    EXPECT_EQ(db().getItemFieldW(cab, "row"), QStringLiteral("5"));

    const int64_t k1 = item(rcKey, {{"n", "Keller"}, {"ks", "2"}});
    const int64_t k2 = item(rcKey, {{"n", "Dach"}});
    link(k1, cab);
    link(k2, cab);
    db().setLinkSetting(k1, cab, "po", "10");
    db().setLinkSetting(k2, cab, "po", "2");
    db().rebuildTextCache();
    card->showItem(cab);
    TStringGridModel& grid = card->KeysListingGridFrame->grid();
    ASSERT_EQ(grid.rowCount(), 3);
    EXPECT_EQ(grid.rowObject(1), k2);
    EXPECT_EQ(grid.rowObject(2), k1);
    card->KeysListingGridFrame->SeekCombo->setEditText(QStringLiteral("Kel"));
    EXPECT_EQ(grid.rowObject(1), k1);
    EXPECT_EQ(grid.rowObject(2), 0);
    card->KeysListingGridFrame->SeekCombo->setEditText(QString());
    QComboBox* systems = card->KeysListingGridFrame->SysCombo;
    for (int i = 0; i < systems->count(); ++i)
        if (systems->itemData(i).toLongLong() == 2) systems->setCurrentIndex(i);
    EXPECT_EQ(grid.rowObject(1), k1);
    EXPECT_EQ(grid.rowObject(2), 0);
}

// A key system added after the card was made (here or by another workstation) is offered by
// the key list's filter after the refresh; the chosen one stays chosen.
TEST_F(FrameCabinetTest, TheKeySystemFilterTakesKeySystemsAddedLater) {
    QComboBox* systems = card->KeysListingGridFrame->SysCombo;
    const auto hasSystem = [systems](int64_t number) {
        for (int i = 0; i < systems->count(); ++i)
            if (systems->itemData(i).toLongLong() == number) return true;
        return false;
    };
    for (int i = 0; i < systems->count(); ++i)
        if (systems->itemData(i).toLongLong() == 2) systems->setCurrentIndex(i);
    const int64_t added = keySystemNumberForName(QStringLiteral("Nebengeb\u00E4ude"));
    ASSERT_GT(added, 3);
    EXPECT_FALSE(hasSystem(added));
    static_cast<TPageFrame&>(*card).refillChoiceBoxes();
    EXPECT_TRUE(hasSystem(added));
    EXPECT_EQ(systems->currentData().toLongLong(), 2);
}

// The print goes to the cabinet list's own dialog with the keys as shown and the cabinet's
// name; the export preselects the spreadsheet and the template chosen last is offered again.
TEST_F(FrameCabinetTest, TheKeyListIsPrintedWithTheCabinetsNameAndTheLastTemplate) {
    struct Recording : TOutputHooks {
        std::vector<TCabinetListPrint>* asked;
        explicit Recording(std::vector<TCabinetListPrint>* a) : asked(a) {}
        bool printCabinetList(const TCabinetListPrint& list, QWidget*) override {
            asked->push_back(list);
            if (list.rememberedTemplate) *list.rememberedTemplate += 7; // the user chose one
            return true;
        }
    };
    std::vector<TCabinetListPrint> asked;
    installOutputHooks(std::make_unique<Recording>(&asked));
    const int64_t cab = item(rcKeyCabinet, {{"n", "Haupt"}});
    const int64_t k1 = item(rcKey, {{"n", "Keller"}});
    link(k1, cab);
    db().rebuildTextCache();
    card->refreshList();
    card->showItem(cab);
    ASSERT_TRUE(card->printListOf(false));
    ASSERT_TRUE(card->printListOf(true));
    installOutputHooks(nullptr);
    ASSERT_EQ(asked.size(), 2u);
    for (const TCabinetListPrint& l : asked) {
        EXPECT_EQ(l.cabinet, cab);
        EXPECT_EQ(l.cabinetName, QStringLiteral("Haupt"));
        ASSERT_EQ(l.rows.size(), 2) << "the titles and the key";
        EXPECT_TRUE(l.rows[1].join(QString()).contains(QStringLiteral("Keller")));
    }
    EXPECT_FALSE(asked[0].preselectSpreadsheet);
    EXPECT_TRUE(asked[1].preselectSpreadsheet) << "the export preselects the spreadsheet";
    EXPECT_EQ(*asked[1].rememberedTemplate, 14) << "the same remembered template across prints";
}

TEST_F(FrameCabinetTest, TheSearchBoxOffersTheNamesFoundAndShowAllListsEveryKey) {
    const int64_t cab = item(rcKeyCabinet, {{"n", "Haupt"}});
    const int64_t keller = item(rcKey, {{"n", "Keller"}});
    const int64_t kessel = item(rcKey, {{"n", "Kessel"}});
    const int64_t dach = item(rcKey, {{"n", "Dach"}});
    for (const int64_t k : {keller, kessel, dach}) link(k, cab);
    db().rebuildTextCache();
    card->refreshList();
    card->showItem(cab);
    QComboBox* seek = card->KeysListingGridFrame->SeekCombo;
    TStringGridModel& grid = card->KeysListingGridFrame->grid();
    const auto choices = [seek] {
        QStringList items;
        for (int i = 0; i < seek->count(); ++i) items << seek->itemText(i);
        return items;
    };
    EXPECT_EQ(choices(), (QStringList{QStringLiteral("alle anzeigen"), QStringLiteral("Dach"),
                                      QStringLiteral("Keller"), QStringLiteral("Kessel")}));

    seek->setEditText(QStringLiteral("Ke"));
    seek->lineEdit()->setCursorPosition(1);
    EXPECT_EQ(choices(), (QStringList{QStringLiteral("alle anzeigen"), QStringLiteral("Keller"),
                                      QStringLiteral("Kessel")}));
    EXPECT_EQ(seek->currentText(), QStringLiteral("Ke")) << "the typed text stays";
    EXPECT_EQ(grid.rowCount(), 3);

    seek->setCurrentIndex(2); // "Kessel" chosen from the list
    EXPECT_EQ(seek->currentText(), QStringLiteral("Kessel"));
    EXPECT_EQ(grid.rowObject(1), kessel);
    EXPECT_EQ(seek->currentIndex(), 1) << "the chosen entry stays chosen in the new list";

    seek->setCurrentIndex(0); // "alle anzeigen"
    EXPECT_EQ(grid.rowCount(), 4) << "every key of the cabinet";
}

// A cabinet hangs keys of any building: its key list offers no building box and leaves out no
// key for its building, nor does the list of cabinets (which have no building) offer one.
TEST_F(FrameCabinetTest, TheKeyListHoldsTheKeysOfEveryBuilding) {
    const auto [cab, north, south, a, b, c] = showThreeKeysOfTwoBuildings();
    EXPECT_TRUE(card->KeysListingGridFrame->HouseCombo->isHidden());
    EXPECT_TRUE(card->ListingFrame->HouseCombo->isHidden());
    EXPECT_FALSE(card->ListingFrame->offerBuildingRestriction);
    ASSERT_EQ(card->ListingFrame->ListBox->count(), 1);
    TStringGridModel& grid = card->KeysListingGridFrame->grid();
    ASSERT_EQ(grid.rowCount(), 4);
    std::vector<int64_t> listed;
    for (int r = 1; r < grid.rowCount(); ++r) listed.push_back(grid.rowObject(r));
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<int64_t>{a, b, c}));
}

// A listing grid whose owner offers the building restriction: the popup entry shows the
// building box, a building keeps its items, "ohne Gebäude-Zuordnung" the items without one, and
// unticking the entry lists them all again.
TEST_F(FrameCabinetTest, TheOfferedBuildingBoxRestrictsTheListingGrid) {
    const auto [cab, north, south, a, b, c] = showThreeKeysOfTwoBuildings();
    TListingGridFrame* frame = card->KeysListingGridFrame;
    const auto listed = [frame] {
        std::vector<int64_t> ids;
        for (int r = 1; r < frame->grid().rowCount(); ++r)
            if (frame->grid().rowObject(r) != 0) ids.push_back(frame->grid().rowObject(r));
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    frame->listingPopupPopup();
    EXPECT_FALSE(frame->SeekBuildings1->isVisible()) << "not offered by the cabinets card";
    frame->restrictToBuilding(true);
    EXPECT_TRUE(frame->HouseCombo->isHidden());

    frame->offerBuildingRestriction(true);
    frame->listingPopupPopup();
    EXPECT_TRUE(frame->SeekBuildings1->isVisible());
    EXPECT_FALSE(frame->SeekBuildings1->isChecked());
    frame->SeekBuildings1->trigger();
    EXPECT_FALSE(frame->HouseCombo->isHidden());
    EXPECT_FALSE(frame->InHouseLabel->isHidden());
    EXPECT_EQ(listed(), (std::vector<int64_t>{a, b, c})) << "the first entry: every building";
    const struct {
        int64_t choice;
        std::vector<int64_t> kept;
    } cases[] = {{north, {a}}, {south, {b}}, {kAllKeySystems, {c}}, {0, {a, b, c}}};
    for (const auto& k : cases) {
        const int index = frame->HouseCombo->findData(QVariant::fromValue<qlonglong>(k.choice));
        ASSERT_GE(index, 0) << k.choice;
        frame->HouseCombo->setCurrentIndex(index);
        EXPECT_EQ(listed(), k.kept) << k.choice;
    }
    frame->HouseCombo->setCurrentIndex(frame->HouseCombo->findData(QVariant::fromValue<qlonglong>(north)));
    frame->listingPopupPopup();
    EXPECT_TRUE(frame->SeekBuildings1->isChecked());
    frame->SeekBuildings1->trigger();
    EXPECT_TRUE(frame->HouseCombo->isHidden());
    EXPECT_EQ(listed(), (std::vector<int64_t>{a, b, c})) << "hidden again: every key";
}

TEST_F(FrameCabinetTest, AUserLimitedToTheOwnCabinetsSeesNoOtherKeys) {
    const int64_t cab = item(rcKeyCabinet, {{"n", "Fremd"}});
    const int64_t key = item(rcKey, {{"n", "K"}});
    link(key, cab);
    db().setItemField(anna, "saco", "y");
    db().rebuildTextCache();
    card->refreshList();
    db().setActingUserID(anna);
    card->showItem(cab);
    EXPECT_EQ(card->KeysListingGridFrame->grid().rowObject(1), 0);
    link(anna, cab);
    card->showItem(cab);
    EXPECT_EQ(card->KeysListingGridFrame->grid().rowObject(1), key);
    db().setActingUserID(0);
}

} // namespace
} // namespace clavora::test
