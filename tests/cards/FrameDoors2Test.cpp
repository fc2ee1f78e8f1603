// The doors card as a user drives it: a new door by the letters with a cylinder typed by name,
// the keys grid, the cylinder box of the key system, the list filters by cylinders and the
// classification dialog with a category made and one made and cancelled, the print of the
// shown door or the listed doors with the card's own column set, the floor plan in the list's
// place and in the plan window, and the stock overview from the locking number.
#include "cards/CardsFixture.h"
#include "cards/CategFormUnit.h"
#include "cards/FloorplanDoorsUnit.h"
#include "cards/FloorplanFormUnit.h"
#include "cards/FrameDoors2Unit.h"
#include "shell/SubsystemHooksUnit.h"
#include "shell/ShellServicesFixture.h"
#include "cards/ListingFrameUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100KeySystems.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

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
    // A plan picture for the floor of the house.
    void planPicture(const QString& floor) {
        const QString picture = floorplanPictureFileName(house, floor);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(picture).absolutePath()));
        ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("floorplan/plan.jpg")), picture));
    }
    int64_t house = 0;
    std::unique_ptr<TFrameDoors2> card;
};

// The handover calls the card makes, recorded.
struct StockOverviewCalls final : THandoverHooks {
    struct Preset {
        int cls;
        int64_t keySystem, group;
        QString lockingNumber, length;
        bool operator==(const Preset&) const = default;
    };
    std::vector<Preset>* presets;
    int* opened;
    StockOverviewCalls(std::vector<Preset>* p, int* o) : presets(p), opened(o) {}
    void presetKeyBoxFilters(int cls, int64_t keySystem, int64_t group, const QString& lockingNumber,
                             const QString& length) override {
        presets->push_back({cls, keySystem, group, lockingNumber, length});
    }
    void openKeyBoxForm() override { ++*opened; }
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

TEST_F(FrameDoors2Test, TheClassificationWritesTheChosenCategoriesAndCancelKeepsWhatWasMade) {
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

    // Made and then cancelled: the category stays and is offered next time; the door's list is
    // untouched.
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
    EXPECT_EQ(db().countActiveItemsOfClass(17), 3);
    EXPECT_TRUE(journal("Del").isEmpty());
    EXPECT_EQ(journal("New").size(), 2);

    // An empty name is refused and stores nothing; the kept category is offered.
    TCategForm form;
    form.fillBox({});
    EXPECT_EQ(form.Box->count(), 3);
    form.newBtnClick();
    EXPECT_FALSE(form.saveBtnClick());
    EXPECT_EQ(db().countActiveItemsOfClass(17), 3);
}

} // namespace
} // namespace clavora::test

namespace clavora::test {
namespace {

// The plan button shows the floor of the shown door in the list's place with the door's symbol
// selected and brings the list back; the plan's own close button does too, and so does a new
// door. The button's caption marks a plan picture and the door's symbols.
TEST_F(FrameDoors2Test, TheFloorPlanTakesTheListsPlaceAndGivesItBack) {
    planPicture(QStringLiteral("EG"));
    const int64_t onPlan = item(rcDoor, {{"n", "B\u00FCro 1"}, {"flr", "EG"}});
    const int64_t sameFloor = item(rcDoor, {{"n", "B\u00FCro 2"}, {"flr", "EG"}});
    const int64_t upstairs = item(rcDoor, {{"n", "Dach"}, {"flr", "OG"}});
    for (const int64_t d : {onPlan, sameFloor, upstairs}) link(d, house);
    const int64_t plan =
        newFloorplanItem(house, QStringLiteral("EG"), floorplanPictureFileName(house, QStringLiteral("EG")));
    const int64_t symbol = newDoorSymbolItem(plan, TDoorCoord{200, 150, 40, 2, false, onPlan, {}}, 3);
    ASSERT_GT(symbol, 0);
    db().rebuildTextCache();
    card->refreshList();
    card->resize(1200, 800);

    const QString plain = UnitCV100::GetText(96);
    const struct {
        int64_t door;
        QString caption;
    } captions[] = {{onPlan, plain + QStringLiteral(" \u2022\u2022")},
                    {sameFloor, plain + QStringLiteral(" \u2022")},
                    {upstairs, plain}};
    for (const auto& c : captions) {
        card->showItem(c.door);
        EXPECT_EQ(card->FloorPlanBtn->text(), c.caption) << db().getItemFieldW(c.door, "n").toStdString();
    }

    card->showItem(onPlan);
    QTest::mouseClick(card->FloorPlanBtn, Qt::LeftButton);
    TFloorPlanFrame* frame = card->FloorPlanFrame;
    ASSERT_TRUE(card->floorPlanShown());
    EXPECT_TRUE(card->ListingFrame->isHidden());
    EXPECT_EQ(frame->geometry(), card->ListingFrame->geometry()) << "the plan stands where the list stood";
    EXPECT_TRUE(frame->pictureShown());
    EXPECT_EQ(frame->view().activeSymbol, symbol) << "the shown door's symbol";
    EXPECT_FALSE(frame->TopPanel2->isVisibleTo(frame)) << "building and floor are the card's";

    QTest::mouseClick(card->FloorPlanBtn, Qt::LeftButton);
    EXPECT_FALSE(card->floorPlanShown());
    EXPECT_FALSE(card->ListingFrame->isHidden());
    EXPECT_EQ(frame->view().activeSymbol, 0) << "the plan's state is dropped";

    card->showItem(upstairs);
    QTest::mouseClick(card->FloorPlanBtn, Qt::LeftButton);
    ASSERT_TRUE(card->floorPlanShown());
    EXPECT_FALSE(frame->pictureShown()) << "no picture for that floor";
    EXPECT_TRUE(frame->NoPlanPanel->isVisibleTo(frame));
    QTest::mouseClick(frame->CloseBtn, Qt::LeftButton);
    EXPECT_FALSE(card->floorPlanShown());
    EXPECT_FALSE(card->ListingFrame->isHidden());

    // No building chosen: the plan is loaded for none and asks for the door's building, which
    // is chosen on the card (the plan's building box is not shown here).
    card->clearCard();
    QTest::mouseClick(card->FloorPlanBtn, Qt::LeftButton);
    ASSERT_TRUE(card->floorPlanShown());
    EXPECT_FALSE(frame->pictureShown());
    EXPECT_EQ(frame->InfoLabel1->text(), FloorplanFrameUnit::GetText(13).section(u'\r', 0, 0));
    EXPECT_EQ(frame->building(), 0);
    ASSERT_TRUE(card->newDoor(QStringLiteral("Neu"), 0, 0));
    EXPECT_FALSE(card->floorPlanShown()) << "a new door closes the plan";
    EXPECT_FALSE(card->ListingFrame->isHidden());
    card->cancelEdit();
}

// F11 (and the main menu's F8) with the plan shown take it into the plan window; it comes back
// to the list's place with its view when the window closes. From another page the menu opens
// the window on the card's hidden plan, which stays hidden afterwards.
TEST_F(FrameDoors2Test, TheEmbeddedPlanGoesFullScreenAndComesBack) {
    planPicture(QStringLiteral("EG"));
    const int64_t door = item(rcDoor, {{"n", "B\u00FCro 1"}, {"flr", "EG"}});
    link(door, house);
    db().rebuildTextCache();
    card->refreshList();
    card->resize(1200, 800);
    card->showItem(door);
    TFloorPlanFrame* frame = card->FloorPlanFrame;

    struct Seen {
        bool inWindow = false;
        bool fullScreenEnabled = false;
        bool chooserShown = false;
    };
    // Acts once the window shows the frame: notes what it sees, zooms and leaves with the key.
    const auto runWindow = [&](Qt::Key leaveKey, const std::function<void()>& open) {
        Seen seen;
        bool done = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            TFloorplanForm* form = floorplanForm();
            if (!form || !form->isVisible() || form->frame() != frame) return;
            poll.stop();
            seen.inWindow = frame->parentWidget() == form;
            seen.fullScreenEnabled = frame->FullScreenBtn->isEnabled();
            seen.chooserShown = frame->TopPanel2->isVisibleTo(frame);
            frame->zoomIn();
            QTest::keyClick(form, leaveKey);
        });
        poll.start(5);
        open();
        // The key's click is delivered later; the window runs its own loop once it opens.
        for (int i = 0; i < 3000 && !done; ++i) {
            QTest::qWait(10);
            done = !poll.isActive() && !(floorplanForm() && floorplanForm()->isVisible());
        }
        EXPECT_TRUE(done) << "the window opened and closed";
        return seen;
    };

    QTest::mouseClick(card->FloorPlanBtn, Qt::LeftButton);
    ASSERT_TRUE(card->floorPlanShown());
    const QRect place = card->ListingFrame->geometry();
    const int zoomBefore = frame->view().viewKey.zoom;
    Seen seen = runWindow(Qt::Key_F8, [&] { card->floorPlanKey(); });
    EXPECT_TRUE(seen.inWindow);
    EXPECT_TRUE(seen.fullScreenEnabled) << "it came from the card";
    EXPECT_TRUE(seen.chooserShown) << "building and floor are chosen in the window";
    EXPECT_EQ(frame->parentWidget(), card.get());
    EXPECT_TRUE(card->floorPlanShown());
    EXPECT_TRUE(card->ListingFrame->isHidden());
    EXPECT_EQ(frame->geometry(), place);
    EXPECT_GT(frame->view().viewKey.zoom, zoomBefore) << "the view goes along and comes back";

    seen = runWindow(Qt::Key_Escape,
                     [&] { EXPECT_TRUE(static_cast<TPageFrame&>(*card).floorPlanCommand(true)); });
    EXPECT_TRUE(seen.inWindow) << "the menu's F8 on this page with the plan shown";
    EXPECT_TRUE(card->floorPlanShown());

    // The menu from another page (the card not shown) while the plan stands in the card: the
    // plan goes along as it is and comes back to the card shown.
    card->hide();
    seen = runWindow(Qt::Key_Escape,
                     [&] { EXPECT_TRUE(static_cast<TPageFrame&>(*card).floorPlanCommand(false)); });
    EXPECT_TRUE(seen.fullScreenEnabled) << "it came from the card";
    card->show();
    EXPECT_TRUE(card->floorPlanShown());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(card->ListingFrame->isHidden());

    QTest::mouseClick(card->FloorPlanBtn, Qt::LeftButton);
    ASSERT_FALSE(card->floorPlanShown());
    seen = runWindow(Qt::Key_Escape,
                     [&] { EXPECT_TRUE(static_cast<TPageFrame&>(*card).floorPlanCommand(false)); });
    EXPECT_TRUE(seen.inWindow) << "from another page: the card's plan in the window";
    EXPECT_FALSE(seen.fullScreenEnabled) << "the plan was not shown in the card";
    EXPECT_FALSE(card->floorPlanShown()) << "hidden again";
    EXPECT_FALSE(card->ListingFrame->isHidden());
    delete floorplanForm();
}

// The locking number's label opens the stock overview on the cylinders of the door's key
// system with the number as it stands (a building's own key system by its number).
TEST_F(FrameDoors2Test, TheLockingNumberOpensTheStockOverviewOnSuchCylinders) {
    std::vector<StockOverviewCalls::Preset> presets;
    int opened = 0;
    installHandoverHooks(std::make_unique<StockOverviewCalls>(&presets, &opened));
    const int64_t own = item(rcBuilding, {{"n", "Haus B"}, {"ks", "1001"}});
    const int64_t cyl = item(rcCylinder, {{"n", "Z-Tor"}, {"ks", "2"}, {"k603", " A12 "}});
    const int64_t withCyl = item(rcDoor, {{"n", "Tor"}});
    link(withCyl, cyl);
    link(withCyl, house);
    const int64_t ownSystem =
        item(rcDoor, {{"n", "Keller"}, {"ks", QByteArray::number(own + kBuildingKeySystemBase)}});
    link(ownSystem, own);
    db().rebuildTextCache();
    card->refreshList();

    const struct {
        int64_t door;
        StockOverviewCalls::Preset preset;
    } cases[] = {
        {withCyl, {rcCylinder, 2, 0, QStringLiteral("A12"), QString()}},
        {ownSystem, {rcCylinder, own + kBuildingKeySystemBase, 0, QString(), QString()}},
    };
    for (const auto& c : cases) {
        presets.clear();
        opened = 0;
        card->showItem(c.door);
        QTest::mouseClick(card->LockLabel, Qt::LeftButton);
        ASSERT_EQ(presets.size(), 1u) << c.door;
        EXPECT_EQ(presets[0], c.preset) << c.door;
        EXPECT_EQ(opened, 1);
    }
}

} // namespace
} // namespace clavora::test
