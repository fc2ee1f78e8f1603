// The transfer page as a user drives it offscreen: what the form shows in its fields and
// colours, typing that the page passes on, the apply with its receipts, cancelling, and the
// page in English.
#include "BookingFixture.h"
#include "foundation/LngUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "handover/FrameTransferUnit.h"
#include "handover/ReceiptHooksUnit.h"
#include "shell/BasicsWinUnit.h"
#include "support/LngFormTestSupport.h"
#include "support/LngTestSupport.h"
#include "support/TestPaths.h"

#include <optional>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

// The page books for real, but its receipt step ends here: each request is copied into a vector
// that the test owns. The hook object itself is handed over to installReceiptHooks, so the test
// keeps access through the vector and needs no pointer to the hook.
class RecordingReceipts : public TReceiptHooks {
public:
    explicit RecordingReceipts(std::vector<TTransferReceiptRequest>* into) : m_into(into) {}
    void runReceiptsOfTransfer(const TTransferReceiptRequest& r, QWidget*) override { m_into->push_back(r); }

private:
    std::vector<TTransferReceiptRequest>* m_into;
};

// The tests recognise a field's state by its palette's Base colour, the background a line edit
// paints behind its text.
QColor baseOf(const QWidget* w) {
    return w->palette().color(QPalette::Base);
}

class FrameTransferTest : public BookingFixture {
protected:
    // The order matters. The clerk must be the acting user before a transfer starts, since the
    // form shows that name as its user, and the recording hook must be in place before an apply
    // can ask for a receipt.
    void SetUp() override {
        BookingFixture::SetUp();
        // The state of the tick boxes outlives a page, so it is reset here. Otherwise a box ticked
        // in one test would still be ticked in the next one of the same process.
        TTransferPageController::resetRemembered();
        clerk = item(rcUser, {{"n", "Clerk"}});
        db().setActingUserID(clerk);
        ASSERT_TRUE(db().flushCacheAndSaveDB());
        installReceiptHooks(std::make_unique<RecordingReceipts>(&receipts));
        // The help pages of the checkout.
        PgmSet().PgmFolder = sourceRootDir() + QLatin1Char('/');
        page = std::make_unique<TFrameTransfer>();
        page->resize(1200, 700);
        page->initFrame();
        page->show();
    }
    void TearDown() override {
        // The page goes first, while the database and the hook still exist. The hook goes next,
        // because it holds a raw pointer to receipts, a member of this fixture.
        page.reset();
        installReceiptHooks(nullptr);
        BookingFixture::TearDown();
    }
    // Prepares the issue of the one fixture key to the holder without going through the keys card.
    // The list lives on this stack frame, so the pointer in the arguments is valid only until the
    // call returns.
    bool startIssue(int64_t holder) {
        TItemList keys;
        keys.add(key);
        TTransferStartArgs a;
        a.mode = tmIssue;
        a.holder = holder;
        a.keys = &keys;
        return page->startTransferWith(a);
    }
    // Sends key events as a user would. With everything selected, the first key replaces the old
    // text; an empty text sends no key at all and leaves the field as it was.
    static void type(QLineEdit* e, const QString& text) {
        e->selectAll();
        QTest::keyClicks(e, text);
    }

    std::vector<TTransferReceiptRequest> receipts;
    std::unique_ptr<TFrameTransfer> page;
    int64_t clerk = 0;
};

TEST_F(FrameTransferTest, AnIdlePageOffersOnlyTheOperations) {
    EXPECT_FALSE(page->TransferGroupBox->isEnabled());
    EXPECT_FALSE(page->TransferApplyBtn->isEnabled());
    EXPECT_FALSE(page->TransferCancelBtn->isEnabled());
    EXPECT_FALSE(page->PrintCheck->isEnabled());
    // isVisible() is also false for any child of a hidden window, so this check means something
    // only because SetUp has shown the page.
    EXPECT_FALSE(page->getSignatureCheck->isVisible());
    EXPECT_TRUE(page->KeyNameEd->text().isEmpty());
    for (QPushButton* b : {page->IssueBtn, page->ReturnBtn, page->DamagedBtn, page->LostBtn, page->OrderBtn,
                           page->FoundBtn})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(page->shownHelpFile().endsWith(QStringLiteral("transfer/index.html")))
        << page->shownHelpFile().toStdString();

    // Returns, losses and finds start from a holder line of the keys card: the page says so.
    shown.requests.clear();
    // Without a holder line the click gives exactly one message and opens no transfer, yet the
    // help still moves on to the page of the chosen operation.
    QTest::mouseClick(page->ReturnBtn, Qt::LeftButton);
    ASSERT_EQ(shown.requests.size(), 1u);
    EXPECT_TRUE(lastMessage().contains(QStringLiteral("\"R\u00FCcknahme\""))) << lastMessage().toStdString();
    EXPECT_TRUE(page->shownHelpFile().endsWith(QStringLiteral("transfer/return.html")));
    EXPECT_FALSE(page->controller().transferInProgress(false));
}

TEST_F(FrameTransferTest, TheFormShowsTheMovementAndColoursWhatIsWrong) {
    ASSERT_TRUE(startIssue(person));
    EXPECT_TRUE(page->TransferGroupBox->isEnabled());
    EXPECT_EQ(page->TransferGroupBox->title().trimmed(), TTransferPageController::text(20));
    EXPECT_TRUE(page->IssueBtn->font().bold());
    EXPECT_FALSE(page->ReturnBtn->font().bold());
    EXPECT_TRUE(page->KeyNameEd->text().contains(QStringLiteral("K1")));
    EXPECT_TRUE(page->KeyNameEd->isReadOnly());
    EXPECT_EQ(page->DateEd->text(), QStringLiteral("jetzt"));
    EXPECT_EQ(page->UserEd->text(), QStringLiteral("Clerk"));
    // The three counts form one sum with the sign label between them: stock 5, minus 1 issued,
    // leaves 4.
    EXPECT_EQ(page->OldQtyEd->text(), QStringLiteral("5"));
    EXPECT_EQ(page->AdjustQtyEd->text(), QStringLiteral("1"));
    EXPECT_EQ(page->NewQtyEd->text(), QStringLiteral("4"));
    EXPECT_EQ(page->TransferQuantitySignLabel->text(), QStringLiteral("-"));
    // The combos carry item ids as their data. An issue runs from the cabinet to the person, and
    // only the person's side offers its go button.
    EXPECT_EQ(page->NewOwnerCombo->currentData().toLongLong(), person);
    EXPECT_EQ(page->OldOwnerCombo->currentData().toLongLong(), cab);
    EXPECT_TRUE(page->TransferGoNewOwnerBtn->isEnabled());
    EXPECT_FALSE(page->TransferGoOldOwnerBtn->isEnabled());
    EXPECT_TRUE(page->LimitEd->isEnabled());
    EXPECT_TRUE(page->PrintCheck->isEnabled());
    EXPECT_TRUE(page->PrintCheck->isChecked());
    EXPECT_TRUE(page->TransferApplyBtn->isEnabled());
    EXPECT_TRUE(page->shownHelpFile().endsWith(QStringLiteral("transfer/issue.html")));
    EXPECT_EQ(baseOf(page->SeqEd), bgrColor(kInputColor));
    EXPECT_EQ(baseOf(page->KeyNameEd), bgrColor(kViewColor));

    // The bytes are read as blue, green, red, so 0xA0A0FF has full red with green and blue at 160.
    const QColor lightRed = bgrColor(0xA0A0FF);
    // The field typed into and the field that turns red can differ: a count that is too high
    // colours the new stock, not the count itself.
    struct Case {
        QLineEdit* field;
        QString typed;
        QLineEdit* coloured;
        bool red;
        QString shown; // what the coloured field shows afterwards ('' : not checked)
    };
    // The cases run in order on the same form, so a valid entry after a bad one also proves that
    // the red goes away again. Typing 6 gives 5 - 6 = -1 and red, 2 gives 3 and no red, and 0 is
    // raised to the lowest count, 1. The word for now is accepted in either case of its first
    // letter, and an empty limit is valid.
    const std::vector<Case> cases{
        {page->AdjustQtyEd, QStringLiteral("6"), page->NewQtyEd, true, QStringLiteral("-1")},
        {page->AdjustQtyEd, QStringLiteral("2"), page->NewQtyEd, false, QStringLiteral("3")},
        {page->AdjustQtyEd, QStringLiteral("0"), page->AdjustQtyEd, false, QStringLiteral("1")},
        {page->DateEd, QStringLiteral("nix"), page->DateEd, true, {}},
        {page->DateEd, QStringLiteral("Jetzt"), page->DateEd, false, {}},
        {page->LimitEd, QStringLiteral("32.13.2025"), page->LimitEd, true, {}},
        {page->LimitEd, QString(), page->LimitEd, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field->objectName().toStdString() + " " + c.typed.toStdString());
        // Typing an empty text would leave the wrong date standing, so the field is cleared
        // directly.
        if (c.typed.isEmpty())
            c.field->clear();
        else
            type(c.field, c.typed);
        // Comparing the match with the expected flag covers both outcomes without fixing which
        // colour a correct field has.
        EXPECT_EQ(baseOf(c.coloured) == lightRed, c.red);
        if (!c.shown.isEmpty()) {
            EXPECT_EQ(c.coloured->text(), c.shown);
        }
    }
    // The spinners move the count within its bounds.
    type(page->AdjustQtyEd, QStringLiteral("1"));
    // From 1 the count goes up to 2, down to 1, and the second step down has no effect because 1
    // is the lower bound.
    QTest::mouseClick(page->TransferQuantityUpDown->upButton(), Qt::LeftButton);
    EXPECT_EQ(page->AdjustQtyEd->text(), QStringLiteral("2"));
    QTest::mouseClick(page->TransferQuantityUpDown->downButton(), Qt::LeftButton);
    QTest::mouseClick(page->TransferQuantityUpDown->downButton(), Qt::LeftButton);
    EXPECT_EQ(page->AdjustQtyEd->text(), QStringLiteral("1"));

    // No person chosen: the holder turns light red and the apply stops with its message.
    page->NewOwnerCombo->setCurrentIndex(-1);
    // Emptied first, so that the message found below can only come from this click.
    shown.requests.clear();
    QTest::mouseClick(page->TransferApplyBtn, Qt::LeftButton);
    ASSERT_FALSE(shown.requests.empty());
    EXPECT_EQ(lastMessage(), TTransferPageController::text(5));
    EXPECT_TRUE(page->controller().transferInProgress(false));
    EXPECT_TRUE(page->TransferApplyBtn->isEnabled()) << "the user corrects and presses again";

    // Cancelling asks first.
    shown.queueAnswer(platform::mrNo);
    // The answer has to be queued before the click, as the question comes up while the click is
    // handled. After No the prepared transfer stays; after Yes the form is emptied.
    QTest::mouseClick(page->TransferCancelBtn, Qt::LeftButton);
    EXPECT_TRUE(page->TransferGroupBox->isEnabled());
    shown.queueAnswer(platform::mrYes);
    QTest::mouseClick(page->TransferCancelBtn, Qt::LeftButton);
    EXPECT_FALSE(page->TransferGroupBox->isEnabled());
    EXPECT_TRUE(page->KeyNameEd->text().isEmpty());
    EXPECT_FALSE(page->controller().transferInProgress(false));
    // The cleared fields are silver: none keeps the light red of the holder, not even its frame.
    for (QWidget* w : page->TransferGroupBox->findChildren<QWidget*>())
        for (const QPalette::ColorRole role : {QPalette::Base, QPalette::Button, QPalette::Window})
            EXPECT_NE(w->palette().color(role), lightRed) << w->objectName().toStdString() << " " << role;
}

TEST_F(FrameTransferTest, ApplyingBooksAndAsksForTheReceipt) {
    ASSERT_TRUE(startIssue(person));
    type(page->SeqEd, QStringLiteral("Nr. 7"));
    // Two days after today, so the deadline lies ahead whenever the test runs. It is typed as text
    // and later compared as a packed date, which covers the conversion both ways.
    const PackedDate deadline = PackedDateNextDay(PackedDateNextDay(GetLocalPackedDate()));
    type(page->LimitEd, PackedDateToText(deadline));
    type(page->RemEd, QStringLiteral("Vertretung"));
    page->BestandCheck->setChecked(true);
    QTest::mouseClick(page->TransferApplyBtn, Qt::LeftButton);

    EXPECT_FALSE(page->controller().transferInProgress(false));
    EXPECT_FALSE(page->TransferGroupBox->isEnabled());
    // The booking is checked in a reopened database rather than in db(), so the result does not
    // rest on what the running page holds in memory.
    auto fresh = reopen();
    auto lines = createOwnersInfoList(*fresh, key, person, true);
    ASSERT_EQ(lines->Count(), 1);
    EXPECT_EQ(lines->item(0)->CopyID, QStringLiteral("Nr. 7"));
    EXPECT_EQ(lines->item(0)->Remark, QStringLiteral("Vertretung"));
    // One copy out of a stock of 5 leaves 4, and the whole apply adds a single journal line.
    EXPECT_EQ(fresh->getItemField(key, "cnt"), QByteArray("4"));
    EXPECT_EQ(journal().size(), 1u);

    // One apply asks for its receipts in one request, which carries the typed values and both
    // receipt choices: PrintCheck was ticked by default, BestandCheck by the test.
    ASSERT_EQ(receipts.size(), 1u);
    const TTransferReceiptRequest& r = receipts[0];
    EXPECT_EQ(r.mode, tmIssue);
    EXPECT_EQ(r.holder.HolderId, person);
    EXPECT_EQ(r.firstKey, key);
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.deadline, deadline);
    EXPECT_EQ(r.copyId, QStringLiteral("Nr. 7"));
    EXPECT_TRUE(r.singleReceipt);
    EXPECT_TRUE(r.loanOverview);

    // The next start ticks the boxes as they were left.
    ASSERT_TRUE(startIssue(person2));
    EXPECT_TRUE(page->PrintCheck->isChecked());
    EXPECT_TRUE(page->BestandCheck->isChecked());
}

// Repeats the setup of the base fixture with the English texts loaded around it.
class FrameTransferEnglish : public FrameTransferTest {
protected:
    void SetUp() override {
        // The language has to be loaded before the base SetUp, which builds the page and with it
        // the captions.
        m_english.emplace();
        ASSERT_TRUE(m_english->loaded());
        FrameTransferTest::SetUp();
    }
    // Reverse order of SetUp: the page is destroyed while the English texts are still loaded.
    void TearDown() override {
        FrameTransferTest::TearDown();
        m_english.reset();
    }
    // An empty result means that no German text was found; otherwise the failed comparison prints
    // what was left.
    std::string missing(QObject* window) {
        return germanTextsLeft(window);
    }

    // Optional, so that loading and unloading happen at set points in SetUp and TearDown and not
    // with the fixture's construction.
    std::optional<TEnglishProgram> m_english;
};

// The page is searched for German twice, because starting a transfer writes new texts into it: the
// group title changes from the general word to that of the operation, and the date field gets its
// word for now.
TEST_F(FrameTransferEnglish, ThePageSpeaksEnglishIdleAndPrepared) {
    EXPECT_EQ(missing(page.get()), "");
    EXPECT_EQ(page->TransferApplyBtn->text(), QStringLiteral("Apply"));
    // The operation words are the language file's.
    EXPECT_EQ(page->IssueBtn->text(), TTransferPageController::text(20));
    EXPECT_TRUE(page->IssueBtn->text().startsWith(QStringLiteral("Issue")));
    EXPECT_EQ(page->TransferGroupBox->title().trimmed(), QStringLiteral("Handover"));
    ASSERT_TRUE(startIssue(person));
    EXPECT_EQ(missing(page.get()), "");
    EXPECT_EQ(page->TransferGroupBox->title().trimmed(), page->IssueBtn->text());
    EXPECT_EQ(page->DateEd->text(), QStringLiteral("now"));
    EXPECT_EQ(page->DestLabel->text(), QStringLiteral("new holder"));
    // The language is part of the help path, so the folder is checked here along with the page
    // name.
    EXPECT_TRUE(page->shownHelpFile().contains(QStringLiteral("/en/Help/transfer/issue.html")))
        << page->shownHelpFile().toStdString();
}

} // namespace
} // namespace clavora::test
