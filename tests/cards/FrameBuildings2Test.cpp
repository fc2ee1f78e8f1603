// The buildings card as a user drives it: new buildings with a parent and a floor found again
// by typing, an edit with its journal line, a delete answered "No" and refused while doors are
// assigned, an edit refused while another workstation holds the building.
#include "cards/CardsFixture.h"
#include "cards/FrameBuildings2Unit.h"
#include "cards/LinkingFrameUnit.h"
#include "cards/ListingFrameUnit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include "support/ExportRecording.h"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

class FrameBuildings2Test : public CardsFixture {
protected:
    void SetUp() override {
        CardsFixture::SetUp();
        card = std::make_unique<TFrameBuildings2>();
        card->show();
        card->initFrame();
        card->refreshList();
    }
    void TearDown() override {
        card.reset();
        CardsFixture::TearDown();
    }
    // The page as the main menu reaches it.
    bool letter(char c) { return static_cast<TPageFrame&>(*card).letterCommand(QLatin1Char(c)); }
    static void retype(QLineEdit* edit, const QString& text) {
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    std::unique_ptr<TFrameBuildings2> card;
};

TEST_F(FrameBuildings2Test, NewBuildingWithSubBuildingAndFloorIsFoundByTyping) {
    ASSERT_TRUE(letter('N'));
    EXPECT_EQ(card->editState(), csNew);
    EXPECT_TRUE(card->SaveBtn->isVisibleTo(card.get()));
    EXPECT_FALSE(card->NewBtn->isVisibleTo(card.get()));
    QTest::keyClicks(card->BuildingNameEd, QStringLiteral("Haus Nord"));
    ASSERT_TRUE(letter('S'));
    const int64_t house = card->currentItem();
    ASSERT_NE(house, 0);
    EXPECT_EQ(card->editState(), csBrowsing);

    // The sub-building: only top-level buildings are offered as its parent.
    ASSERT_TRUE(letter('N'));
    QTest::keyClicks(card->BuildingNameEd, QStringLiteral("Werkstatt"));
    QTest::keyClicks(card->BuildingName2Ed, QStringLiteral("West"));
    ASSERT_EQ(card->ParentHouseCombo->count(), 2); // "-" and the house
    card->ParentHouseCombo->setCurrentIndex(1);
    card->KeysystemCombo->setCurrentIndex(card->KeysystemCombo->findData(QVariant::fromValue<qint64>(1001)));
    ASSERT_TRUE(letter('S'));
    const int64_t wing = card->currentItem();
    ASSERT_NE(wing, house);
    EXPECT_EQ(db().getParentItem(wing), house);
    EXPECT_EQ(db().getItemKeySystem(wing), 1001);
    EXPECT_EQ(card->ParentHouseCombo->currentText(), QStringLiteral("Haus Nord"));
    EXPECT_EQ(journalLines("a=New").size(), 2);

    // A building with a part cannot become a part itself.
    ASSERT_TRUE(card->gotoItem(house));
    ASSERT_TRUE(letter('E'));
    EXPECT_EQ(card->ParentHouseCombo->count(), 1);
    card->cancelEdit();

    // A floor from the floors page (its tab hidden until asked for).
    const int floorsTab = card->DoorsPageControl->indexOf(card->FloorsSheet);
    EXPECT_FALSE(card->DoorsPageControl->isTabVisible(floorsTab));
    card->showFloorsPage(true);
    shown.queueAnswer(platform::mrOk, false, QStringLiteral(" 1. OG "));
    QTest::mouseClick(card->NewFloorBtn, Qt::LeftButton);
    ASSERT_EQ(card->FloorsListbox->count(), 1);
    const int64_t floor = card->FloorsListbox->item(0)->data(Qt::UserRole).toLongLong();
    EXPECT_EQ(db().getItemFieldW(floor, "n"), QStringLiteral("1. OG"));
    EXPECT_EQ(ids(card->buildings().floorsOf(house)), std::vector<int64_t>{floor});
    // The same name again (case ignored) makes nothing.
    shown.queueAnswer(platform::mrOk, false, QStringLiteral("1. og"));
    EXPECT_EQ(card->newFloorBtnClick(), 0);
    EXPECT_EQ(journalLines("a=New").size(), 3);

    // Found again by typing into the list's search box (a part comes with its building).
    QLineEdit* seek = card->ListingFrame->SeekCombo->lineEdit();
    QTest::keyClicks(seek, QStringLiteral("nord"));
    ASSERT_EQ(card->ListingFrame->ListBox->count(), 1);
    EXPECT_EQ(card->ListingFrame->listedItemIds()->get(0), house);
    seek->clear();
    QTest::keyClicks(seek, QStringLiteral("werk"));
    ASSERT_EQ(card->ListingFrame->ListBox->count(), 2);
    EXPECT_EQ(card->ListingFrame->listedItemIds()->get(1), wing);
    QTest::mouseClick(
        card->ListingFrame->ListBox->viewport(), Qt::LeftButton, {},
        card->ListingFrame->ListBox->visualItemRect(card->ListingFrame->ListBox->item(1)).center());
    EXPECT_EQ(card->currentItem(), wing);
    EXPECT_EQ(card->BuildingName2Ed->text(), QStringLiteral("West"));
}

TEST_F(FrameBuildings2Test, EditSavesTheFieldsAndDeleteNoOrWithDoorsWritesNothing) {
    const int64_t house = item(rcBuilding, {{"n", "Halle"}});
    const int64_t person = item(rcPerson, {{"n", "Meier"}});
    link(person, house);
    ASSERT_EQ(db().saveDB(), rOk);
    card->refreshList();
    ASSERT_TRUE(card->gotoItem(house));
    EXPECT_EQ(card->PersLinkingFrame->Listbox->count(), 1);

    // Typing while browsing only tells that the card is not being edited.
    QTest::keyClick(card->BuildingNameEd, 'x');
    EXPECT_EQ(card->BuildingNameEd->text(), QStringLiteral("Halle"));
    EXPECT_FALSE(shown.requests.empty());

    ASSERT_TRUE(letter('E'));
    EXPECT_TRUE(card->holdsReservation());
    QTest::keyClicks(card->BuildingName2Ed, QStringLiteral(" Ost "));
    retype(card->BuildingAdrEd, QStringLiteral("Ring 1"));
    card->BuildingRemMemo->setPlainText(QStringLiteral("zwei\nZeilen"));
    ASSERT_TRUE(letter('S'));
    EXPECT_FALSE(card->holdsReservation());
    EXPECT_EQ(db().getItemFieldW(house, "n2"), QStringLiteral("Ost"));
    EXPECT_EQ(db().getItemFieldW(house, "Adr"), QStringLiteral("Ring 1"));
    EXPECT_EQ(db().getItemFieldW(house, "r"), QStringLiteral("zwei\nZeilen"));
    EXPECT_EQ(journalLines("a=Ren").size(), 1); // the display name changed with "n2"

    // "No" locks and writes nothing.
    const QByteArray before = fileBytes();
    no();
    QTest::mouseClick(card->KillBtn, Qt::LeftButton);
    EXPECT_EQ(fileBytes(), before);
    EXPECT_EQ(card->currentItem(), house);
    EXPECT_TRUE(journalLines("a=Del").isEmpty());

    // A door assigned: refused before anything is asked.
    const int64_t door = item(rcDoor, {{"n", "T1"}});
    link(door, house);
    ASSERT_EQ(db().saveDB(), rOk);
    card->refreshList();
    EXPECT_EQ(card->DoorsLinkingFrame->Listbox->count(), 1);
    const QByteArray withDoor = fileBytes();
    shown.requests.clear();
    QTest::mouseClick(card->KillBtn, Qt::LeftButton);
    EXPECT_EQ(lastMessage(), FrameBuildings2Unit::GetText(5));
    EXPECT_EQ(fileBytes(), withDoor);
    EXPECT_EQ(card->currentItem(), house);
}

TEST_F(FrameBuildings2Test, ABuildingHeldAtAnotherStationCannotBeEdited) {
    const int64_t house = item(rcBuilding, {{"n", "Halle"}});
    ASSERT_EQ(db().saveDB(), rOk);
    card->refreshList();
    ASSERT_TRUE(card->gotoItem(house));
    openOther();
    asOther([&] { otherHeld = mainDB().reserveForEdit(house, false); });
    ASSERT_TRUE(otherHeld);
    QTest::mouseClick(card->EdBtn, Qt::LeftButton);
    EXPECT_EQ(card->editState(), csBrowsing);
    EXPECT_FALSE(card->holdsReservation());
    EXPECT_TRUE(lastMessage().contains(QString::fromLatin1(kOtherStation).section(QLatin1Char('@'), 0, 0)))
        << lastMessage().toStdString();
    EXPECT_TRUE(card->BuildingNameEd->isReadOnly());
}

// The card offers no list print: the list menu has no entry for it, and the main menu's print
// (which reaches the page) prints nothing.
TEST_F(FrameBuildings2Test, TheCardOffersNoListPrint) {
    (void)item(rcBuilding, {{"n", "Haus A"}});
    ASSERT_EQ(db().saveDB(), rOk);
    card->refreshList();
    ASSERT_GT(card->ListingFrame->ListBox->count(), 0);
    ExportRecording recording;
    EXPECT_FALSE(card->PrintList1->isVisible());
    emit card->ListPopup->aboutToShow();
    EXPECT_FALSE(card->PrintList1->isVisible());
    static_cast<TPageFrame&>(*card).printList(false);
    EXPECT_EQ(recording.out().printed, 0);
    EXPECT_FALSE(card->PrintBtn->isVisible());
}

} // namespace
} // namespace clavora::test
