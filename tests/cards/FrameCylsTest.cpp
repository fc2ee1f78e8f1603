// The cylinders card as a user drives it: a new cylinder by the letters with its doors linked
// through the link frame, retiring pieces through the dialog and revoking them, the pinning
// typed in its dialog and stored with the save, and the marker for no keys.
#include "cards/CardsFixture.h"
#include "cards/DefectCylUnit.h"
#include "cards/FrameCylsUnit.h"
#include "cards/LinkingFrameUnit.h"
#include "cards/ListingFrameUnit.h"
#include "cards/PinningFormUnit.h"
#include "domain/UnitCV100KeySystems.h"
#include "domain/UnitCV100Locksmith.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

class FrameCylsTest : public CardsFixture {
protected:
    void SetUp() override {
        CardsFixture::SetUp();
        loadKeySystemNames();
        door = item(rcDoor, {{"n", "Tor"}});
        ASSERT_EQ(db().saveDB(), rOk);
        card = std::make_unique<TFrameCyls>();
        card->show();
        card->initFrame();
        card->refreshList();
    }
    void TearDown() override {
        card.reset();
        shellGlobals().locksmithDB.reset();
        CardsFixture::TearDown();
    }
    bool letter(char c) { return static_cast<TPageFrame&>(*card).letterCommand(QLatin1Char(c)); }
    static void tick(TLinkingFrame* frame, int64_t id) {
        for (int i = 0; i < frame->CheckListBox->count(); ++i)
            if (frame->CheckListBox->item(i)->data(Qt::UserRole).toLongLong() == id)
                frame->CheckListBox->item(i)->setCheckState(Qt::Checked);
    }
    int64_t door = 0;
    std::unique_ptr<TFrameCyls> card;
};

TEST_F(FrameCylsTest, ANewCylinderWithItsDoorRetiredAndRevoked) {
    ASSERT_TRUE(letter('N'));
    card->NameEd->setText(QStringLiteral("Z-Tor"));
    card->TotalEd->setText(QStringLiteral("4"));
    ASSERT_TRUE(card->linkFrameEdBtnClick(card->LinkDoorsFrame));
    tick(card->LinkDoorsFrame, door);
    ASSERT_TRUE(letter('S'));
    const int64_t cyl = card->currentItem();
    ASSERT_GT(cyl, 0);
    EXPECT_TRUE(db().isLinkedTo(door, rcCylinder, cyl));
    EXPECT_EQ(card->CountEd->text(), QStringLiteral("3"));

    const auto retireTwoLost = [](TDefectCylForm& form) {
        EXPECT_FALSE(form.okBtnClick()) << "no action chosen";
        form.ActionCombo->setCurrentIndex(1);
        form.CntEd->setText(QStringLiteral("2"));
        return form.okBtnClick() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
    ASSERT_TRUE(card->defectCylsClick(retireTwoLost));
    EXPECT_EQ(card->CountEd->text(), QStringLiteral("1"));
    EXPECT_EQ(card->ownersGrid().cell(1, 1), QStringLiteral("2"));
    yes();
    ASSERT_TRUE(card->notDamagedClick(1));
    EXPECT_EQ(card->CountEd->text(), QStringLiteral("3"));

    ASSERT_TRUE(card->cannotKeysClick());
    EXPECT_TRUE(TCylindersCardService::noKeysMarked(cyl));
}

TEST_F(FrameCylsTest, ThePinningIsTypedInItsDialogAndStoredWithTheSave) {
    const int64_t cyl = item(rcCylinder, {{"n", "Z"}});
    db().rebuildTextCache();
    card->refreshList();
    card->showItem(cyl);
    EXPECT_FALSE(card->pinsLabelClick()) << "no locksmith database: only information";
    EXPECT_EQ(lastMessage(), FrameCylsUnit::GetText(9));
    EXPECT_EQ(card->editState(), csBrowsing);

    ASSERT_TRUE(openLocksmithDB(true));
    const auto type = [](TPinningForm& form) {
        form.pinEdit(0, 0)->setText(QStringLiteral("3"));
        form.pinEdit(0, 1)->setText(QStringLiteral("5"));
        EXPECT_TRUE(form.pinEdit(1, 0)->isVisibleTo(&form));
        EXPECT_FALSE(form.pinEdit(2, 0)->isVisibleTo(&form));
        form.pinEdit(1, 0)->setText(QStringLiteral("5"));
        form.pinEdit(1, 1)->setText(QStringLiteral("a"));
        EXPECT_EQ(form.pinEdit(1, 1)->text(), QStringLiteral("A"));
        form.pinEdit(1, 1)->setText(QStringLiteral("#"));
        EXPECT_TRUE(form.pinEdit(1, 1)->text().isEmpty());
        form.pinEdit(1, 1)->setText(QStringLiteral("2"));
        EXPECT_EQ(form.sumLabel(0)->text(), QStringLiteral("8"));
        EXPECT_EQ(form.sumLabel(1)->text(), QStringLiteral("7"));
        form.refreshCuts();
        EXPECT_EQ(form.CutsMemo->toPlainText(), QStringLiteral("35\n37\n85\n87"));
        return int(QDialog::Accepted);
    };
    ASSERT_TRUE(card->pinsLabelClick(type));
    EXPECT_EQ(card->editState(), csEditing) << "the dialog starts the edit";
    EXPECT_TRUE(TCylindersCardService::pinningText(cyl).isEmpty()) << "stored only by the save";
    ASSERT_TRUE(letter('S'));
    EXPECT_EQ(TCylindersCardService::pinningText(cyl), QStringLiteral("\t87\t35;52;"));
}

} // namespace
} // namespace clavora::test
