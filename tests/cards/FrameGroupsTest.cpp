// The groups card as a user drives it: links edited through the link frames (sub-groups one
// way, cylinders both ways), the key system a link edit needs, a new group by the letters with
// the name rule of its key system.
#include "cards/CardsFixture.h"
#include "cards/FrameGroupsUnit.h"
#include "cards/LinkingFrameUnit.h"
#include "cards/ListingFrameUnit.h"
#include "domain/UnitCV100KeySystems.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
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

class FrameGroupsTest : public CardsFixture {
protected:
    void SetUp() override {
        CardsFixture::SetUp();
        loadKeySystemNames(); // slots 1..3 get their default names
        upper = item(rcGroup, {{"n", "Technik"}, {"ks", "3"}});
        lower = item(rcGroup, {{"n", "Labor"}, {"ks", "3"}});
        cylinder = item(rcCylinder, {{"n", "Z1"}, {"ks", "3"}});
        ASSERT_EQ(db().saveDB(), rOk);
        card = std::make_unique<TFrameGroups>();
        card->show();
        card->initFrame();
        card->refreshList();
    }
    void TearDown() override {
        card.reset();
        CardsFixture::TearDown();
    }
    bool letter(char c) { return static_cast<TPageFrame&>(*card).letterCommand(QLatin1Char(c)); }
    // Ticks the check-list entry of the record.
    static void tick(TLinkingFrame* frame, int64_t id) {
        for (int i = 0; i < frame->CheckListBox->count(); ++i)
            if (frame->CheckListBox->item(i)->data(Qt::UserRole).toLongLong() == id)
                frame->CheckListBox->item(i)->setCheckState(Qt::Checked);
    }
    static bool offers(TLinkingFrame* frame, int64_t id) {
        for (int i = 0; i < frame->CheckListBox->count(); ++i)
            if (frame->CheckListBox->item(i)->data(Qt::UserRole).toLongLong() == id) return true;
        return false;
    }
    std::vector<int64_t> links(int64_t id, int kind) {
        TItemList l;
        db().getItemLinks(id, kind, l);
        return ids(l);
    }
    int64_t upper = 0, lower = 0, cylinder = 0;
    std::unique_ptr<TFrameGroups> card;
};

TEST_F(FrameGroupsTest, SubGroupIsLinkedOneWayAndCylinderBothWays) {
    ASSERT_TRUE(card->gotoItem(upper));
    EXPECT_EQ(card->KeysystemCombo->currentData().toLongLong(), 3);
    EXPECT_TRUE(card->LinkSubgroupsFrame->EdPanel->isHidden()); // no edit button while browsing

    ASSERT_TRUE(letter('E'));
    EXPECT_FALSE(card->LinkSubgroupsFrame->EdPanel->isHidden());
    QTest::mouseClick(card->LinkSubgroupsFrame->EdBtn, Qt::LeftButton);
    ASSERT_TRUE(card->LinkSubgroupsFrame->isEditMode());
    EXPECT_FALSE(card->KeysystemCombo->isEnabled());       // the candidates depend on it
    EXPECT_FALSE(offers(card->LinkSubgroupsFrame, upper)); // never its own sub-group
    tick(card->LinkSubgroupsFrame, lower);
    card->LinkPageControl->setCurrentWidget(card->LinkCylsSheet);
    QTest::mouseClick(card->LinkCylsFrame->EdBtn, Qt::LeftButton);
    ASSERT_TRUE(card->LinkCylsFrame->isEditMode());
    tick(card->LinkCylsFrame, cylinder);
    ASSERT_TRUE(letter('S'));

    EXPECT_EQ(card->editState(), csBrowsing);
    EXPECT_FALSE(card->holdsReservation());
    EXPECT_EQ(links(upper, rcGroup), std::vector<int64_t>{lower});
    EXPECT_TRUE(links(lower, rcGroup).empty()); // one way
    EXPECT_EQ(links(upper, rcCylinder), std::vector<int64_t>{cylinder});
    EXPECT_EQ(links(cylinder, rcGroup), std::vector<int64_t>{upper}); // both ways
    EXPECT_FALSE(card->LinkCylsFrame->isEditMode());
    EXPECT_EQ(card->LinkSubgroupsFrame->Listbox->count(), 1);
    EXPECT_TRUE(isTabCaptionMarked(card->LinkPageControl->tabText(0)));
    EXPECT_TRUE(isTabCaptionMarked(card->LinkPageControl->tabText(1)));
    EXPECT_FALSE(isTabCaptionMarked(card->KeysPageControl->tabText(0)));

    // The lower group shows no links: its pages lose their marks.
    ASSERT_TRUE(card->gotoItem(lower));
    EXPECT_FALSE(isTabCaptionMarked(card->LinkPageControl->tabText(0)));
}

TEST_F(FrameGroupsTest, NewGroupByLettersNeedsAKeySystemForLinksAndAFreeName) {
    ASSERT_TRUE(letter('N'));
    EXPECT_EQ(card->editState(), csNew);
    card->KeysystemCombo->setCurrentIndex(0); // "-"
    QTest::mouseClick(card->LinkKeysFrame->EdBtn, Qt::LeftButton);
    EXPECT_EQ(lastMessage(), FrameGroupsUnit::GetText(6));
    EXPECT_FALSE(card->LinkKeysFrame->isEditMode());
    EXPECT_TRUE(card->KeysystemCombo->isEnabled());

    // The name of another group of the key system is refused, the card stays in the edit.
    card->KeysystemCombo->setCurrentIndex(card->KeysystemCombo->findData(QVariant::fromValue<qint64>(3)));
    QTest::keyClicks(card->NameEd, QStringLiteral("labor"));
    const QByteArray before = fileBytes();
    EXPECT_FALSE(letter('S') && card->editState() == csBrowsing);
    EXPECT_TRUE(lastMessage().startsWith(FrameGroupsUnit::GetText(2))) << lastMessage().toStdString();
    EXPECT_EQ(card->editState(), csNew);
    EXPECT_EQ(fileBytes(), before);

    // A new group with its sub-group chosen before the first save.
    card->NameEd->clear();
    QTest::keyClicks(card->NameEd, QStringLiteral("Werk"));
    QTest::mouseClick(card->LinkSubgroupsFrame->EdBtn, Qt::LeftButton);
    tick(card->LinkSubgroupsFrame, upper);
    ASSERT_TRUE(letter('S'));
    const int64_t made = card->currentItem();
    ASSERT_NE(made, 0);
    EXPECT_EQ(db().getItemKeySystem(made), 3);
    EXPECT_EQ(links(made, rcGroup), std::vector<int64_t>{upper});
    EXPECT_EQ(journalLines("a=New").size(), 1);
    EXPECT_EQ(card->ListingFrame->ListBox->count(), 3);

    // The next new group starts in the key system used last.
    ASSERT_TRUE(letter('N'));
    EXPECT_EQ(card->KeysystemCombo->currentData().toLongLong(), 3);
    card->cancelEdit();
    EXPECT_EQ(card->editState(), csBrowsing);
}

// The card offers no list print: the list menu has no entry for it, and the main menu's print
// (which reaches the page) prints nothing.
TEST_F(FrameGroupsTest, TheCardOffersNoListPrint) {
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
