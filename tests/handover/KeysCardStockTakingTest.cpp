// Stock from the keys card: stock-taking starts editing for the count (the record stays
// reserved meanwhile), shows the stored count and goes back to browsing; a key another
// workstation edits is not counted. The locking number opens the stock overview on keys with
// that very number.
#include "KeysCardFixture.h"
#include "handover/CabInFrameUnit.h"
#include "handover/FrameKeysUnit.h"
#include "handover/IventurFormUnit.h"
#include "handover/KeyBoxUnit.h"
#include "shell/UnitCV100Win.h"

#include <QLineEdit>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

class KeysCardStockTaking : public KeysCardFixture {};

TEST_F(KeysCardStockTaking, TheCountIsTakenWhileTheCardEditsTheKey) {
    const int64_t key = savedKey(QStringLiteral("HS 1"), 5, cab);
    TFrameKeys card;
    card.initFrame();
    card.refreshList();
    card.showItem(key);
    ASSERT_EQ(card.KeyInventoryEd->text(), QStringLiteral("5"));
    bool editingMeanwhile = false;
    card.stockTakingRun = [&](TIventurForm& form) {
        editingMeanwhile = card.editState() == csEditing && card.holdsReservation();
        form.CntEd->setText(QStringLiteral("3"));
        (void)form.saveBtnClick();
        return form.result();
    };
    EXPECT_TRUE(card.takeStock());
    EXPECT_TRUE(editingMeanwhile);
    EXPECT_EQ(card.editState(), csBrowsing);
    EXPECT_FALSE(card.holdsReservation());
    EXPECT_EQ(card.KeyInventoryEd->text(), QStringLiteral("3"));
    EXPECT_EQ(reopen()->getItemField(key, "cnt"), "3");
    EXPECT_EQ(reopen()->getItemField(key, "total"), "5");
    // The key's only cabinet line follows the count, on the card and in the file.
    const TCabinetLines lines = card.CabInFrame->lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].count, QStringLiteral("3"));
    EXPECT_EQ(lines[0].total, QStringLiteral("5"));
    EXPECT_EQ(reopen()->getLinkSetting(cab, key, "ct"), "3");

    // Cancelled: nothing stored, browsing again.
    card.stockTakingRun = [](TIventurForm& form) {
        form.reject();
        return form.result();
    };
    EXPECT_FALSE(card.takeStock());
    EXPECT_EQ(card.editState(), csBrowsing);
    EXPECT_EQ(reopen()->getItemField(key, "cnt"), "3");

    // Held in edit elsewhere: the card cannot start editing, no dialog.
    ASSERT_NO_FATAL_FAILURE(holdElsewhere(key));
    bool opened = false;
    card.stockTakingRun = [&](TIventurForm& form) {
        opened = true;
        return form.result();
    };
    EXPECT_FALSE(card.takeStock());
    EXPECT_FALSE(opened);
    ASSERT_NO_FATAL_FAILURE(releaseElsewhere());
}

// Counted while the card already edits the key: the edit shows the cabinet's new count, so
// that saving the card keeps it instead of writing the old one back.
TEST_F(KeysCardStockTaking, AnEditThatGoesOnKeepsTheCabinetCountTaken) {
    const int64_t key = savedKey(QStringLiteral("HS 1"), 2, cab);
    TFrameKeys card;
    card.initFrame();
    card.refreshList();
    card.showItem(key);
    ASSERT_TRUE(static_cast<TPageFrame&>(card).letterCommand(QLatin1Char('E')));
    card.stockTakingRun = [](TIventurForm& form) {
        form.CntEd->setText(QStringLiteral("1"));
        (void)form.saveBtnClick();
        return form.result();
    };
    EXPECT_TRUE(card.takeStock());
    EXPECT_EQ(card.editState(), csEditing);
    EXPECT_EQ(card.CabInFrame->lines().at(0).count, QStringLiteral("1"));
    ASSERT_TRUE(static_cast<TPageFrame&>(card).letterCommand(QLatin1Char('S')));
    EXPECT_EQ(card.editState(), csBrowsing);
    EXPECT_EQ(reopen()->getItemField(key, "cnt"), "1");
    EXPECT_EQ(reopen()->getLinkSetting(cab, key, "ct"), "1");
}

TEST_F(KeysCardStockTaking, TheLockingNumberOpensTheStockOverviewOnThatNumber) {
    const int64_t key = savedKey(QStringLiteral("HS 1"), 2, cab);
    const int64_t other = savedKey(QStringLiteral("HS 2"), 2, cab);
    db().setItemField(key, "k603", "A7");
    db().setItemField(other, "k603", "A77");
    ASSERT_EQ(db().saveDB(), rOk);
    TFrameKeys card;
    card.initFrame();
    card.refreshList();
    card.showItem(key);
    bool driven = false;
    QTimer::singleShot(0, [&] {
        TKeyBoxForm* box = ensureKeyBoxForm();
        EXPECT_EQ(box->SeekLockEd->text(), QStringLiteral("\"A7\""));
        EXPECT_EQ(box->filter().kind, skAllKeys);
        ASSERT_EQ(box->Grid->rowCount(), 1);
        EXPECT_EQ(box->table().rows[0].item, key);
        box->reject();
        driven = true;
    });
    card.lockLabelClick();
    EXPECT_TRUE(driven);
    delete ensureKeyBoxForm();
}

} // namespace
} // namespace clavora::test
