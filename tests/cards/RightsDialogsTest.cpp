// The rights and restrictions dialogs on the offscreen platform.
#include "cards/AuthorisationsFormUnit.h"
#include "cards/CardsFixture.h"
#include "cards/DisallowFormUnit.h"
#include "foundation/StrToolsUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

// Drives the rights and restrictions dialogs of one user through real widgets and mouse clicks,
// then reads the outcome from the user's record. The rights dialog is modal and blocks its caller,
// so its clicks are queued with whenOpen before editAuthorisations is called. The restrictions
// form is merely shown, so its test clicks and checks step by step. SetUp saves the user first, as
// both dialogs work on that record's ID.
class RightsDialogsTest : public CardsFixture {
protected:
    void SetUp() override {
        CardsFixture::SetUp();
        user = item(rcUser, {{"n", "Anna"}});
        ASSERT_EQ(db().saveDB(), rOk);
    }
    // Runs fn on the dialog that is open next.
    template <class D, class F> void whenOpen(F fn) {
        // A zero timer fires once an event loop runs, here the dialog's own. The lambda copies fn
        // because whenOpen has returned by then.
        QTimer::singleShot(0, [fn] {
            auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            fn(*dialog);
        });
    }
    int64_t user = 0;
};

TEST_F(RightsDialogsTest, AllNoAndOkGiveTwelveNoBytesAndSaco) {
    whenOpen<TAuthorisationsForm>([](TAuthorisationsForm& form) {
        EXPECT_EQ(form.box(0)->currentIndex(), 1); // no rights in use: shown as "Ja"
        EXPECT_EQ(form.box(1)->count(), 3);
        EXPECT_TRUE(form.label(0)->text().startsWith(QStringLiteral("Personen  .")));
        QTest::mouseClick(form.AllNoBtn, Qt::LeftButton);
        EXPECT_EQ(form.box(5)->currentIndex(), 0);
        // Has to follow the All No click, which would set this box back to index 0.
        form.box(1)->setCurrentIndex(2); // keys: only assigned cabinets
        form.ShowOnlyAssignedCabsCheck->setChecked(true);
        QTest::mouseClick(form.OkBtn, Qt::LeftButton);
    });
    QByteArray rights;
    ASSERT_TRUE(TAuthorisationsForm::editAuthorisations(user, rights));
    QByteArray plain = rights;
    // The returned bytes are encoded with the user's ID, so the same ID is needed to read them.
    // Decoding works in place, hence the copy.
    ASSERT_TRUE(idBoundDecode(static_cast<uint32_t>(user), plain, false));
    // Each byte is the box's index plus one: index 0 gives 1, and box 1 at index 2 gives 3.
    QByteArray expected(12, '\1');
    expected[1] = '\3';
    EXPECT_EQ(plain, expected);
    EXPECT_EQ(db().getItemField(user, "saco"), "y");
}

TEST_F(RightsDialogsTest, CancelChangesNothing) {
    const QByteArray before = db().lines().toFileBytes();
    whenOpen<TAuthorisationsForm>([](TAuthorisationsForm& form) {
        QTest::mouseClick(form.AllNoBtn, Qt::LeftButton);
        form.ShowOnlyAssignedCabsCheck->setChecked(true);
        QTest::mouseClick(form.EscBtn, Qt::LeftButton);
    });
    // A marker value, so that an output cleared on cancel would be noticed too.
    QByteArray rights = "unchanged";
    EXPECT_FALSE(TAuthorisationsForm::editAuthorisations(user, rights));
    EXPECT_EQ(rights, "unchanged");
    db().reloadDB();
    EXPECT_EQ(db().lines().toFileBytes(), before);
    EXPECT_FALSE(db().hasItemField(user, "saco"));
}

TEST_F(RightsDialogsTest, RestrictionsCloseOnlyOnceMovesAreTakenOverOrUndone) {
    // Named before the form is built, so that its list has these two rows.
    shellGlobals().keySystemNames[1] = QStringLiteral("Anlage1");
    shellGlobals().keySystemNames[4] = QStringLiteral("Süd");
    TDisallowForm form(user);
    form.show();
    QListWidget* all = form.allBox(0);
    ASSERT_EQ(all->count(), 2);
    EXPECT_FALSE(form.disallowBtn(0)->isEnabled());
    EXPECT_TRUE(form.CloseBtn->isEnabled());
    EXPECT_FALSE(form.SaveBtn->isEnabled());

    all->setFocus();
    // Item views take mouse events on their viewport, and visualItemRect uses the viewport's
    // coordinates.
    QTest::mouseClick(all->viewport(), Qt::LeftButton, {}, all->visualItemRect(all->item(1)).center());
    ASSERT_TRUE(form.disallowBtn(0)->isEnabled());
    EXPECT_FALSE(form.allowBtn(0)->isEnabled());
    QTest::mouseClick(form.disallowBtn(0), Qt::LeftButton);
    EXPECT_EQ(form.disBox(0)->count(), 1);
    // A pending move locks Close until Save or Undo settles it.
    EXPECT_FALSE(form.CloseBtn->isEnabled());
    EXPECT_TRUE(form.SaveBtn->isEnabled());
    EXPECT_TRUE(form.UndoBtn->isEnabled());

    QTest::mouseClick(form.UndoBtn, Qt::LeftButton);
    EXPECT_EQ(form.disBox(0)->count(), 0);
    EXPECT_TRUE(form.CloseBtn->isEnabled());

    all->setCurrentRow(0);
    QTest::mouseClick(all->viewport(), Qt::LeftButton, {}, all->visualItemRect(all->item(0)).center());
    QTest::mouseClick(form.disallowBtn(0), Qt::LeftButton);
    QTest::mouseClick(form.SaveBtn, Qt::LeftButton);
    EXPECT_TRUE(form.CloseBtn->isEnabled());
    EXPECT_FALSE(form.SaveBtn->isEnabled());
    // The stored 1 is the index given to Anlage1 above, not the list row, which was 0.
    EXPECT_EQ(db().getItemField(user, "cnvks"), "1");
}

} // namespace
} // namespace clavora::test
