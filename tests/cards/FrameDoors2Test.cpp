// The doors card as a user drives it: a new door by the letters with a cylinder typed by name,
// the keys grid, the cylinder box of the key system, the list filters by cylinders and the
// classification dialog with a category made and one made and cancelled, and the print of the
// shown door or the listed doors with the card's own column set.
#include "cards/CardsFixture.h"
#include "cards/CategFormUnit.h"
#include "cards/FrameDoors2Unit.h"
#include "shell/SubsystemHooksUnit.h"
#include "shell/ShellServicesFixture.h"
#include "cards/ListingFrameUnit.h"
#include "domain/UnitCV100KeySystems.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QTest>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

class FrameDoors2Test : public CardsFixture {
protected:
    void SetUp() override {
        CardsFixture::SetUp();
        loadKeySystemNames();
        house = item(rcBuilding, {{"n", "Haus A"}});
        ASSERT_EQ(db().saveDB(), rOk);
        card = std::make_unique<TFrameDoors2>();
        card->show();
        card->initFrame();
        card->refreshList();
    }
    void TearDown() override {
        card.reset();
        CardsFixture::TearDown();
    }
    bool letter(char c) { return static_cast<TPageFrame&>(*card).letterCommand(QLatin1Char(c)); }
    static void select(QComboBox* box, int64_t id) {
        for (int i = 0; i < box->count(); ++i)
            if (box->itemData(i).toLongLong() == id) box->setCurrentIndex(i);
    }
    int64_t house = 0;
    std::unique_ptr<TFrameDoors2> card;
};

TEST_F(FrameDoors2Test, ThePrintOffersTheShownDoorAndTheListedDoors) {
    struct Recording final : TOutputHooks {
        std::vector<TRecordListPrint>* asked;
        explicit Recording(std::vector<TRecordListPrint>* a) : asked(a) {}
        bool printRecordList(const TRecordListPrint& request, QWidget*) override {
            asked->push_back(request);
            return true;
        }
    };
    std::vector<TRecordListPrint> asked;
    installOutputHooks(std::make_unique<Recording>(&asked));
    const int64_t a = item(rcDoor, {{"n", "A-Tor"}});
    const int64_t b = item(rcDoor, {{"n", "B-Tor"}});
    db().rebuildTextCache();
    card->refreshList();
    card->setViewMode();
    EXPECT_TRUE(card->PrintBtn->isVisibleTo(card.get())) << "the list is not empty";
    ASSERT_TRUE(card->printListOf(false));
    card->showItem(b);
    ASSERT_TRUE(card->printListOf(true));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].cls, rcDoor);
    EXPECT_EQ(asked[0].shown, 0) << "no door shown: the first choice is not offered";
    EXPECT_EQ(asked[0].listed, (std::vector<int64_t>{a, b}));
    EXPECT_EQ(asked[0].shownChoice, FrameDoors2Unit::GetText(4));
    EXPECT_EQ(asked[0].listedChoice, FrameDoors2Unit::GetText(5));
    EXPECT_EQ(asked[0].failureText, QStringLiteral("Err #54r"));
    EXPECT_EQ(asked[1].shown, b);
    EXPECT_TRUE(asked[1].preselectSpreadsheet);
    installOutputHooks(nullptr);
}

TEST_F(FrameDoors2Test, TheCylinderLabelLeadsToTheCylinderOrItsPage) {
    FakeHost host;
    TShellServices services{shown, host};
    setShellServices(&services);
    const int64_t cyl = item(rcCylinder, {{"n", "Z-Tor"}, {"len", "30/35"}});
    const int64_t door = item(rcDoor, {{"n", "Tor"}});
    link(door, cyl);
    const int64_t bare = item(rcDoor, {{"n", "Ohne"}});
    const int64_t typed = item(rcDoor, {{"n", "Fremd"}, {"cyl", "Z-Unbekannt"}});
    db().rebuildTextCache();
    card->refreshList();

    card->showItem(door);
    QTest::mouseClick(card->CylLabel, Qt::LeftButton);
    EXPECT_EQ(host.current, pgCylinders);
    ASSERT_NE(host.existing(pgCylinders), nullptr);
    EXPECT_EQ(host.existing(pgCylinders)->currentItem(), cyl) << "the door's cylinder shown";

    host.existing(pgCylinders)->current = 0;
    host.current = pgDoors;
    card->showItem(bare);
    EXPECT_TRUE(card->cylLabelClick()) << "no cylinder name: the cylinders page";
    EXPECT_EQ(host.current, pgCylinders);
    EXPECT_EQ(host.existing(pgCylinders)->currentItem(), 0);

    host.current = pgDoors;
    card->showItem(typed);
    EXPECT_FALSE(card->cylLabelClick()) << "a name without a cylinder record";
    EXPECT_EQ(host.current, pgDoors);
    setShellServices(nullptr);
}

TEST_F(FrameDoors2Test, ANewDoorWithATypedCylinderAndItsKeys) {
    ASSERT_TRUE(letter('N'));
    card->DoorNameEd->setText(QStringLiteral("Eingang"));
    select(card->HouseCombo, house);
    select(card->KeysystemCombo, 2);
    card->CylCombo->setEditText(QStringLiteral("Z-Eingang"));
    card->CylLenEd->setText(QStringLiteral("30/35"));
    card->InterestingCheck->setChecked(false);
    ASSERT_TRUE(letter('S'));
    const int64_t door = card->currentItem();
    ASSERT_GT(door, 0);
    EXPECT_EQ(card->editState(), csBrowsing);
    const int64_t cyl = db().getFirstLinkedItem(door, rcCylinder);
    ASSERT_GT(cyl, 0);
    EXPECT_EQ(db().getItemKeySystem(cyl), 2);
    EXPECT_EQ(db().getItemFieldW(cyl, "len"), QStringLiteral("30/35"));
    EXPECT_EQ(db().getItemFieldW(door, "nii"), QStringLiteral("2"));
    EXPECT_EQ(card->CylCombo->currentText(), QStringLiteral("Z-Eingang"));

    // A key of the cylinder shows in the grid; a double click goes nowhere without the keys page.
    const int64_t key = item(rcKey, {{"n", "ES 1"}, {"cnt", "1"}, {"total", "2"}});
    link(key, cyl);
    db().rebuildTextCache();
    card->showItem(door);
    EXPECT_EQ(card->keysGrid().rowObject(1), key);
    EXPECT_EQ(card->keysGrid().cell(1, 1), QStringLiteral("1 /  2"));

    // Editing again offers the key system's cylinders and fixes the key system for a known one.
    ASSERT_TRUE(letter('E'));
    EXPECT_GE(card->CylCombo->findText(QStringLiteral("Z-Eingang")), 1);
    EXPECT_FALSE(card->KeysystemCombo->isEnabled());
    card->CylCombo->setEditText(QStringLiteral("-"));
    EXPECT_TRUE(card->KeysystemCombo->isEnabled());
    ASSERT_TRUE(letter('S'));
    EXPECT_FALSE(db().hasLinksOfClass(door, rcCylinder));
}

TEST_F(FrameDoors2Test, TheListFiltersDoorsByTheirCylinders) {
    const int64_t none = item(rcDoor, {{"n", "Ohne"}});
    const int64_t two = item(rcDoor, {{"n", "Zwei"}});
    const int64_t one = item(rcDoor, {{"n", "Eins"}});
    const int64_t c1 = item(rcCylinder, {{"n", "C1"}});
    const int64_t c2 = item(rcCylinder, {{"n", "C2"}});
    link(two, c1);
    link(two, c2);
    link(one, c1);
    db().rebuildTextCache();
    card->refreshList();
    const auto listed = [this] { return ids(*card->listedItemIds()); };
    EXPECT_EQ(listed().size(), 3u);
    card->OnlyDoorsWithoutCyls1->trigger();
    EXPECT_EQ(listed(), std::vector<int64_t>{none});
    card->OnlyDoorsWithMultiCyls1->trigger();
    EXPECT_FALSE(card->OnlyDoorsWithoutCyls1->isChecked());
    EXPECT_EQ(listed(), std::vector<int64_t>{two});
    card->showItem(two);
    EXPECT_TRUE(card->MultiCylsGrid->isVisibleTo(card.get()));
    EXPECT_EQ(card->multiCylsGrid().rowCount(), 3);
    card->OnlyDoorsWithMultiCyls1->trigger();
    EXPECT_EQ(listed().size(), 3u);
}

TEST_F(FrameDoors2Test, TheClassificationWritesTheChosenCategoriesAndCancelLeavesNothing) {
    const int64_t door = item(rcDoor, {{"n", "Technik"}});
    const int64_t fire = item(17, {{"n", "Brandschutz"}});
    db().rebuildTextCache();
    card->refreshList();
    card->showItem(door);

    // Made and chosen: the door lists it, both ways.
    const auto chooseNew = [fire](TCategForm& form) {
        EXPECT_FALSE(form.OkBtn->isEnabled());
        EXPECT_EQ(form.Box->count(), 1);
        form.newBtnClick();
        form.NameEd->setText(QStringLiteral("Fluchtweg"));
        EXPECT_TRUE(form.saveBtnClick());
        form.Box->item(0)->setSelected(form.Box->item(0)->data(Qt::UserRole).toLongLong() == fire);
        return int(QDialog::Accepted);
    };
    TItemList chosen;
    ASSERT_TRUE(editCategories(rcDoor, 1, 0, chosen, chooseNew));
    ASSERT_EQ(chosen.count(), 2);
    ASSERT_TRUE(card->doors().setCategories(door, chosen).ok());
    EXPECT_EQ(db().countActiveItemsOfClass(17), 2);
    EXPECT_TRUE(db().isLinkedTo(fire, rcDoor, door));
    EXPECT_EQ(journal("New").size(), 1) << "the category made";

    // Made and then cancelled: gone again, the door's list untouched.
    const auto cancelNew = [](TCategForm& form) {
        EXPECT_EQ(form.selectedIds().count(), 2);
        form.newBtnClick();
        form.NameEd->setText(QStringLiteral("Vorl\u00E4ufig"));
        EXPECT_TRUE(form.saveBtnClick());
        return int(QDialog::Rejected);
    };
    TItemList kept = chosen;
    EXPECT_FALSE(editCategories(rcDoor, 1, 0, kept, cancelNew));
    EXPECT_EQ(ids(kept), ids(chosen));
    EXPECT_EQ(db().countActiveItemsOfClass(17), 2);
    EXPECT_EQ(journal("Del").size(), 1);

    // An empty name is refused and stores nothing.
    TCategForm form;
    form.fillBox({});
    form.newBtnClick();
    EXPECT_FALSE(form.saveBtnClick());
    EXPECT_EQ(db().countActiveItemsOfClass(17), 2);
}

} // namespace
} // namespace clavora::test
