// The holding details, barcode and double-lock dialogs on the offscreen platform: what they
// show, what their buttons do and how they close.
#include "BookingFixture.h"
#include "foundation/LngUnit.h"
#include "handover/BarcodeFormUnit.h"
#include "handover/DoubleLockFormUnit.h"
#include "handover/DoubleLockUnit.h"
#include "handover/FristEdUnit.h"
#include "platform/Presenter.h"
#include "shell/BasicsWinUnit.h"
#include "shell/SubsystemHooksUnit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

// Works the three dialogs through key and mouse events and checks what the widgets, the database
// and the collected messages say afterwards. A test passes the show function a callback that
// stands in for the user: it gets the open form, works it, and returns the result with which the
// dialog ends. SetUp issues the key with identifier G-7 and gives it the barcode ABC1234, so both
// the holder line and the code lookup have something to find. Messages gather in the fixture's
// shown, which also hands out answers queued beforehand.
class HoldingDialogForms : public BookingFixture {
protected:
    void SetUp() override {
        BookingFixture::SetUp();
        TTransferOrder o = order(tmIssue, 1, person);
        o.CopyId = QStringLiteral("G-7");
        ASSERT_TRUE(o.execute());
        db().setItemField(key, "bc", "ABC1234");
        db().releaseCurrentItem();
        ASSERT_TRUE(db().flushCacheAndSaveDB());
    }
    // The first line the person holds of the key, read from the open database, or null if there is
    // none. It is a clone, so it stays as it was while a dialog changes the database.
    std::unique_ptr<TOwnerInfo> holding() {
        auto list = createOwnersInfoList(db(), key, person, false);
        return list->Count() > 0 ? list->item(0)->clone() : nullptr;
    }
    // Replaces the field's text the way a user would: with everything selected, the first key
    // overwrites the old text. A read-only field ignores these keys. An empty text sends no key at
    // all, so it needs the explicit clear().
    static void type(QLineEdit* e, const QString& text) {
        e->selectAll();
        QTest::keyClicks(e, text);
        if (text.isEmpty()) e->clear();
    }
};

TEST_F(HoldingDialogForms, TheDetailsShowTheLineAndSaveWhatWasTyped) {
    const auto h = holding();
    ASSERT_TRUE(h);
    // The callback returns form.result(), so saved is true only if the click on SaveBtn really
    // ended the dialog with success.
    const bool saved = showFristEdForm(h.get(), nullptr, [&](TFristEdForm& form) {
        EXPECT_EQ(form.EmbossEd->text(), QStringLiteral("G-7"));
        EXPECT_TRUE(form.HolderLabel->text().contains(QStringLiteral("Meier")));
        EXPECT_TRUE(form.FristEd->text().isEmpty());
        // Stepping up from an empty field starts at today, so the first click gives tomorrow.
        QTest::mouseClick(form.LimitUpBtn, Qt::LeftButton);
        EXPECT_EQ(form.FristEd->text(), PackedDateToText(PackedDateNextDay(GetLocalPackedDate())));
        type(form.FristEd, QStringLiteral("kein Datum"));
        EXPECT_EQ(form.FristEd->palette().color(QPalette::Base), bgrColor(0xA0A0FF));
        QTest::mouseClick(form.SaveBtn, Qt::LeftButton);
        // One request in the whole test so far: typing the bad date only coloured the field, and
        // the message came with the click on SaveBtn.
        EXPECT_EQ(shown.requests.size(), 1u) << "the unreadable deadline is told";
        EXPECT_EQ(form.result(), 0) << "the dialog stays open";
        // Typed in display form, yet the holder line keeps it as 2031-03-14. The colour has to go
        // back as soon as the text can be read.
        type(form.FristEd, PackedDateToText(DateToPackedDate(QDate(2031, 3, 14))));
        EXPECT_EQ(form.FristEd->palette().color(QPalette::Base), QColor(Qt::white));
        type(form.EmbossEd, QStringLiteral("G-8"));
        type(form.RemEd, QStringLiteral("Tresor"));
        QTest::mouseClick(form.SaveBtn, Qt::LeftButton);
        return form.result();
    });
    EXPECT_TRUE(saved);
    // Read again, because h still carries the values from before the save. The equal GUID shows
    // that the line was changed in place and not replaced by a new one.
    const auto after = holding();
    EXPECT_EQ(after->CopyID, QStringLiteral("G-8"));
    EXPECT_EQ(after->Deadline, QStringLiteral("2031-03-14"));
    EXPECT_EQ(after->Remark, QStringLiteral("Tresor"));
    EXPECT_EQ(after->GUID, h->GUID);

    const bool cancelled = showFristEdForm(h.get(), nullptr, [](TFristEdForm& form) {
        QTest::mouseClick(form.CancelBtn, Qt::LeftButton);
        return form.result();
    });
    EXPECT_FALSE(cancelled);
    // Without a holding there is nothing to edit: the call reports "not saved".
    EXPECT_FALSE(showFristEdForm(nullptr));
}

TEST_F(HoldingDialogForms, TheBarcodeDialogFindsARecordByItsCode) {
    // Opened with 0, thus on no record, the dialog only looks codes up. Its return value is the id
    // of the record to go to.
    const int64_t found = showBarcodeForm(0, nullptr, [&](TBarcodeForm& form) {
        EXPECT_FALSE(form.SaveBtn->isEnabled());
        EXPECT_FALSE(form.GotoBtn->isEnabled());
        // Six characters are still too short, although they begin the key's code ABC1234. The
        // seven of XYZ9999 are enough for a lookup, which finds nothing.
        type(form.BarcodeEd, QStringLiteral("abc123"));
        EXPECT_EQ(form.StatusLabel->text(), BarcodeFormUnit::GetText(1));
        type(form.BarcodeEd, QStringLiteral("XYZ9999"));
        EXPECT_EQ(form.StatusLabel->text(), BarcodeFormUnit::GetText(2));
        // Case does not matter: abc1234 finds ABC1234. This has to be the last code typed here,
        // because the hit makes the field read-only and further keys would be lost.
        type(form.BarcodeEd, QStringLiteral("abc1234"));
        EXPECT_EQ(form.ItemId, key);
        EXPECT_EQ(form.ObjEd->text(), QStringLiteral("K1"));
        EXPECT_TRUE(form.BarcodeEd->isReadOnly());
        EXPECT_FALSE(form.SaveBtn->isEnabled());
        QTest::mouseClick(form.GotoBtn, Qt::LeftButton);
        return form.result();
    });
    EXPECT_EQ(found, key);
}

TEST_F(HoldingDialogForms, TheBarcodeDialogRefusesAUsedCodeAndStaysAfterSaving) {
    // Opened on a person without a code, the dialog lets one be typed straight away, without
    // EditBtn.
    const int64_t back = showBarcodeForm(person2, nullptr, [&](TBarcodeForm& form) {
        EXPECT_TRUE(form.SaveBtn->isEnabled());
        EXPECT_FALSE(form.BarcodeEd->isReadOnly());
        type(form.BarcodeEd, QStringLiteral("ABC1234"));
        EXPECT_EQ(form.StatusLabel->text(), BarcodeFormUnit::GetText(3));
        EXPECT_FALSE(form.SaveBtn->isEnabled());
        type(form.BarcodeEd, QStringLiteral("P-000002"));
        EXPECT_TRUE(form.SaveBtn->isEnabled()) << "a corrected code may be saved again";
        // The field is already editable, so this click must change nothing: P-000002 has to
        // survive it and be saved.
        QTest::mouseClick(form.EditBtn, Qt::LeftButton);
        QTest::mouseClick(form.SaveBtn, Qt::LeftButton);
        return form.result();
    });
    EXPECT_EQ(back, 0) << "after saving the caller stays";
    EXPECT_EQ(db().getItemFieldW(person2, "bc"), QStringLiteral("P-000002"));
    EXPECT_FALSE(db().isModified()) << "saved at once";

    showBarcodeForm(person2, nullptr, [&](TBarcodeForm& form) {
        EXPECT_TRUE(form.BarcodeEd->isReadOnly()) << "a record's code is changed only after Bearbeiten";
        return form.result();
    });
}

// A user limited to his cabinets finds a key of another cabinet by its code but gets no edit of
// it ("Bearbeiten" says why); the persons' codes need the persons right. Such a user looks up
// code after code without closing the window.
TEST_F(HoldingDialogForms, TheBarcodeDialogEditsOnlyWhatTheUserMayChange) {
    // The clerk is linked to Schrank B alone, while the key belongs to the fixture's cabinet cab.
    // His rights cover keys of assigned cabinets and no persons.
    const int64_t clerk = item(rcUser, {{"n", "Clerk"}});
    const int64_t own = item(rcKeyCabinet, {{"n", "Schrank B"}});
    db().setItemField(person2, "bc", "P-777777");
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    link(clerk, own);
    db().setActingUserID(clerk);
    userAuth().Rights[UserCanEditKeys] = UaAssignedCabinet;
    userAuth().Rights[UserCanEditPersons] = UaNo;
    // Tells whether EditBtn opens the record for editing. A refusal takes two signs together,
    // SaveBtn still disabled and a new message. edit starts as true, so a callback that never ran
    // would fail the EXPECT_FALSE checks instead of passing them.
    const auto editable = [&](int64_t record) {
        bool edit = true;
        showBarcodeForm(0, nullptr, [&](TBarcodeForm& form) {
            form.setItem(record, true);
            const size_t before = shown.requests.size();
            EXPECT_TRUE(form.EditBtn->isEnabled()) << "offered, to say why not";
            QTest::mouseClick(form.EditBtn, Qt::LeftButton);
            edit = form.SaveBtn->isEnabled() || shown.requests.size() == before;
            return form.result();
        });
        return edit;
    };
    EXPECT_FALSE(editable(key)) << "a key of a cabinet not his";
    EXPECT_FALSE(editable(person2)) << "a person without the persons right";

    // One window goes through three codes: ItemId runs from key to 0 to person2. This works only
    // because a record the clerk may not change leaves the field open for typing.
    showBarcodeForm(0, nullptr, [&](TBarcodeForm& form) {
        type(form.BarcodeEd, QStringLiteral("abc1234"));
        EXPECT_EQ(form.ItemId, key);
        EXPECT_FALSE(form.BarcodeEd->isReadOnly()) << "the next code can be typed";
        EXPECT_FALSE(form.SaveBtn->isEnabled());
        type(form.BarcodeEd, QStringLiteral("XYZ9999"));
        EXPECT_EQ(form.ItemId, 0) << "no record carries it";
        EXPECT_EQ(form.StatusLabel->text(), BarcodeFormUnit::GetText(2));
        EXPECT_FALSE(form.GotoBtn->isEnabled());
        type(form.BarcodeEd, QStringLiteral("P-777777"));
        EXPECT_EQ(form.ItemId, person2);
        // Going to the person needs no right to edit him.
        EXPECT_TRUE(form.GotoBtn->isEnabled());
        return form.result();
    });

    // With the second link the key's cabinet is one of the clerk's, and the same key becomes
    // editable.
    link(clerk, cab);
    EXPECT_TRUE(editable(key));
    showBarcodeForm(0, nullptr, [&](TBarcodeForm& form) {
        type(form.BarcodeEd, QStringLiteral("abc1234"));
        EXPECT_TRUE(form.BarcodeEd->isReadOnly()) << "a code the user may change waits for Bearbeiten";
        return form.result();
    });
    db().setActingUserID(0);
}

// A basket that the double-lock dialog reads.
class FakeBasket final : public THandoverHooks {
public:
    // Points to a variable of the test, so the basket can change after the hooks have taken the
    // object over. It must be set before the dialog asks: basketRecords() follows it unchecked.
    // nullopt means there is no basket, an empty list a basket without records.
    std::optional<TItemList>* rows = nullptr;
    int shown = 0;
    // Holds the list of the latest call only. The rows themselves stay as they are.
    TItemList removed;
    std::optional<TItemList> basketRecords() override { return *rows; }
    void removeFromBasket(const TItemList& records) override { removed = records; }
    void showBasketWindow() override { ++shown; }
};

TEST_F(HoldingDialogForms, TheDoubleLockDialogPairsTheBasketsKeysAndRemovesAPair) {
    const int64_t key2 = item(rcKey, {{"n", "K2"}});
    const int64_t key3 = item(rcKey, {{"n", "K3"}});
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    std::optional<TItemList> rows;
    auto fake = std::make_unique<FakeBasket>();
    // Taken before the move below empties fake. The object then belongs to the hooks, and the test
    // still reads its counters through this reference.
    FakeBasket& basket = *fake;
    basket.rows = &rows;
    installHandoverHooks(std::move(fake));

    showDoubleLockForm(key, nullptr, [&](TDoubleLockForm& form) {
        EXPECT_EQ(form.StaticText->text(), GetLngTextCr(48));
        // A grid of one row therefore does not mean one pair: here the key has none.
        EXPECT_EQ(form.Grid->rowCount(), 1) << "the grid keeps one row";
        EXPECT_FALSE(form.RemBtn->isEnabled());
        QTest::mouseClick(form.AddKeyBtn, Qt::LeftButton);
        EXPECT_EQ(basket.shown, 1) << "no basket yet: it is shown, nothing else";
        // A basket without records is treated like a missing one, so the window is shown a second
        // time.
        rows = TItemList();
        QTest::mouseClick(form.AddKeyBtn, Qt::LeftButton);
        EXPECT_EQ(basket.shown, 2);
        // The person stands between the two keys to show that other records are paired too and
        // that the basket's order is kept: K2 in row 0, the person in row 1, K3 in row 2.
        for (const int64_t id : {key2, person, key3}) rows->add(id);
        QTest::mouseClick(form.AddKeyBtn, Qt::LeftButton);
        EXPECT_EQ(ids(basket.removed), (std::vector<int64_t>{key2, person, key3})) << "the basket is emptied";
        EXPECT_EQ(form.Grid->rowCount(), 3);
        EXPECT_TRUE(form.Grid->item(0, 0)->text().contains(QStringLiteral("K2")));
        EXPECT_TRUE(form.Grid->item(2, 0)->text().contains(QStringLiteral("K3")));

        form.Grid->selectRow(2);
        EXPECT_TRUE(form.DelKeyBtn->isEnabled());
        // Queued before the click, because the question is asked and answered while mouseClick is
        // still running.
        shown.queueAnswer(platform::mrYes);
        QTest::mouseClick(form.DelKeyBtn, Qt::LeftButton);
        EXPECT_EQ(shown.requests.back().message, GetLngTextCr(46));
        EXPECT_EQ(form.Grid->rowCount(), 2);
        // The removal leaves no row chosen, so a second click cannot take another pair away.
        EXPECT_FALSE(form.DelKeyBtn->isEnabled());
        return 2;
    });
    // Adding and removing take effect at the click. Ending the dialog with 2 undoes neither: K2
    // stays paired and K3 does not.
    EXPECT_NE(findDoubleLockRecord(db(), key, key2), 0);
    EXPECT_EQ(findDoubleLockRecord(db(), key, key3), 0);
}

} // namespace
} // namespace clavora::test
