// The transfer page through the real main window on the offscreen platform: a clerk who may
// issue and take back keys (and nothing else) logs in, issues two keys with identifiers and a
// deadline to a person on the transfer page, takes one back from the persons card, and the
// counters, holder lines, journal lines and the receipts asked for are checked.
#include "app/RunThroughFixture.h"
#include "cards/FramePersons2Unit.h"
#include "database/HolderUnit.h"
#include "domain/UserAuthUnit.h"
#include "foundation/ParamsUnit.h"
#include "shell/LoginSessionUnit.h"
#include "handover/FrameKeysUnit.h"
#include "handover/FrameTransferUnit.h"
#include "handover/JournalPageServiceUnit.h"
#include "handover/ReceiptHooksUnit.h"
#include "handover/TransferPageUnit.h"
#include "handover/BasketFormUnit.h"
#include "handover/FrameHistoryUnit.h"
#include "handover/HandoverHooksInstallUnit.h"
#include "shell/SubsystemHooksUnit.h"
#include "support/FolderDigest.h"
#include "support/LngFormTestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QGroupBox>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

namespace clavora::test {
namespace {

// The receipts stand in for the output's: what they were asked for.
struct TAskedReceipt {
    // Kept by value, but its done pointer belongs to the caller, so the checks made after the
    // booking read doneKeys instead of following it.
    TTransferReceiptRequest request;
    // Item ids copied out of the request's done list during the call, in the list's order; empty
    // when the request comes without such a list.
    std::vector<int64_t> doneKeys;
};
// Test double for the receipt output: it prints nothing and appends one entry per call, so a test
// can check how many receipts were asked for, in which order and with what. The vector belongs to
// the fixture and must outlive the installed hooks.
class RecordingReceipts : public TReceiptHooks {
public:
    explicit RecordingReceipts(std::vector<TAskedReceipt>* into) : m_into(into) {}
    // The owner is checked here because it is not kept in the recorded entry. A null done list is
    // accepted and leaves doneKeys empty, which the later comparison with the expected key would
    // then show.
    void runReceiptsOfTransfer(const TTransferReceiptRequest& r, QWidget* owner) override {
        EXPECT_NE(owner, nullptr) << "the receipts open over the main window";
        TAskedReceipt asked{r, {}};
        if (r.done)
            for (int i = 0; i < r.done->count(); ++i) asked.doneKeys.push_back(r.done->item(i)->ItemId);
        m_into->push_back(asked);
    }

private:
    // Not owned; points to the fixture's receipts.
    std::vector<TAskedReceipt>* m_into;
};

// The tests seed the database through the fixture, start the real window, drive it with clicks and
// keys, and then compare three things: the saved data read by a second database object, the
// journal lines, and the receipts recorded by RecordingReceipts.
class TransferRunThrough : public RunThroughFixture {
protected:
    void registerPages() override {
        RunThroughFixture::registerPages();
        registerKeysPage();
        registerTransferPage();
        registerHandoverPages();
    }
    void TearDown() override {
        // The recorder holds a pointer to receipts, a member of this fixture, so it is taken out
        // before the rest is torn down. TearDown also runs after a failed ASSERT in the test body.
        installReceiptHooks(nullptr);
        RunThroughFixture::TearDown();
    }
    TFrameTransfer* transferPage() const { return card<TFrameTransfer>(pgTransfer); }

    // The keys card shows the key; the transfer tab's "Ausgabe" starts its issue to the person
    // the persons card shows; identifier and deadline typed, then "Ausführen".
    void issueOnTransferPage(int64_t keyId, const QString& copyId, PackedDate deadline) {
        // The transfer page takes its key from the keys card, so the key has to be shown there
        // before the tab changes. Likewise the persons card must already show the receiver, and
        // meier and cab must be set, since the combo boxes are compared with them below.
        clickTab(pgKeys);
        auto* keys = card<TFrameKeys>(pgKeys);
        ASSERT_NE(keys, nullptr);
        keys->showItem(keyId);
        ASSERT_EQ(keys->currentItem(), keyId);
        clickTab(pgTransfer);
        TFrameTransfer* page = transferPage();
        ASSERT_NE(page, nullptr);
        QTest::mouseClick(page->IssueBtn, Qt::LeftButton);
        ASSERT_TRUE(page->TransferGroupBox->isEnabled()) << lastMessage().toStdString();
        // An issue runs from the cabinet to the person: the new owner is the person, the old owner
        // the cabinet. A return has the two the other way round.
        EXPECT_EQ(page->NewOwnerCombo->currentData().toLongLong(), meier);
        EXPECT_EQ(page->OldOwnerCombo->currentData().toLongLong(), cab);
        QTest::keyClicks(page->SeqEd, copyId);
        QTest::keyClicks(page->LimitEd, PackedDateToText(deadline));
        // Tab moves the focus out of the field, so the typed date has been through the end of
        // editing before the order is applied.
        QTest::keyClick(page->LimitEd, Qt::Key_Tab);
        // The test never ticks this box itself; the receipts expected later depend on it being on
        // when the page opens an issue.
        EXPECT_TRUE(page->PrintCheck->isChecked());
        QTest::mouseClick(page->TransferApplyBtn, Qt::LeftButton);
        EXPECT_FALSE(page->controller().transferInProgress(false)) << lastMessage().toStdString();
        EXPECT_NE(form()->currentPage(), pgTransfer) << "back to the page the user came from";
    }
    // Opens a second database object on the same folder, so the checks see what was written to
    // disk and not what the running program holds in memory. Each call opens a new one, so call it
    // again to check the state after a further booking.
    std::unique_ptr<TMiniDB> reopen() const {
        auto fresh = std::make_unique<TMiniDB>();
        EXPECT_TRUE(fresh->openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
        return fresh;
    }
    // Flushes the history first, so that entries still waiting to be written are counted too. The
    // prefix a=Trans matches every kind of transfer entry, issues and returns alike: a key issued
    // once and taken back once gives 2.
    static int transferLines(uint8_t cls, int64_t id) {
        (void)historyLog().flushAll(true, true);
        int n = 0;
        for (const TJournalPageLine& l : collectJournalLines(cls, id))
            if (l.text.startsWith("a=Trans")) ++n;
        return n;
    }

    ScopedPgmParams params{{QStringLiteral("datapath=") + dir.path(), QStringLiteral("window=small")}};
    std::vector<TAskedReceipt> receipts;
    // Filled in by each test; 0 means not made. GoogleTest builds a new fixture object for each
    // test, so no id carries over from one to the next.
    int64_t cab = 0, k1 = 0, k2 = 0, meier = 0, anna = 0;
};

// Stock through the test: HS 1 goes from 3 to 2 with its issue and back to 3 with its return; GS 2
// goes from 2 to 1 and stays there. The total of HS 1 is checked to be still 3 after the issue.
TEST_F(TransferRunThrough, TwoKeysIssuedWithIdentifiersAndADeadlineAndOneTakenBack) {
    anna = makeLoginUser(db(), "Anna", QStringLiteral("secret"));
    TUserAuthsArray rights{};
    // Everything is denied first and then just two rights are granted, so the test also shows that
    // issue and return work for a user who holds no other right. The rights are stored before the
    // program starts and she logs in.
    rights.fill(UaNo);
    rights[UserCanKeyIssue] = UaYesAll;
    rights[UserCanKeyReturn] = UaYesAll;
    db().setItemField(anna, "rg", rightsToString(anna, rights));
    db().releaseCurrentItem();
    cab = item(rcKeyCabinet, {{"n", "Schrank Flur"}});
    k1 = item(rcKey, {{"n", "HS 1"}, {"cnt", "3"}, {"total", "3"}});
    k2 = item(rcKey, {{"n", "GS 2"}, {"cnt", "2"}, {"total", "2"}});
    // The cabinet is given the same quantity as the key's own count, 3 and 2, so that both numbers
    // can be checked to fall and rise together.
    for (const auto& [k, n] : {std::pair{k1, "3"}, std::pair{k2, "2"}}) {
        keptInCabinet(k, cab, n);
    }
    meier = item(rcPerson, {{"n", "Meier"}});
    ASSERT_EQ(db().saveDB(), rOk);
    installReceiptHooks(std::make_unique<RecordingReceipts>(&receipts));

    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    ASSERT_EQ(currentUserID(), anna);

    // The person on the persons card is the one the issues go to.
    clickTab(pgPersons);
    auto* persons = card<TFramePersons>(pgPersons);
    ASSERT_NE(persons, nullptr);
    persons->showItem(meier);
    ASSERT_EQ(persons->currentItem(), meier);

    // Two days ahead rather than today, so that the date and the deadline of the receipt request
    // differ and a mix-up of the two would be noticed.
    const PackedDate deadline = PackedDateNextDay(PackedDateNextDay(GetLocalPackedDate()));
    // The order of these two calls matters: the receipts are recorded in turn, so entry 0 belongs
    // to HS 1 and entry 1 to GS 2. The persons card keeps showing Meier meanwhile, as the helper
    // changes the keys card only.
    issueOnTransferPage(k1, QStringLiteral("A-1"), deadline);
    issueOnTransferPage(k2, QStringLiteral("B-7"), deadline);

    {
        // The second database object lives only inside this block and is closed before the return
        // is booked.
        auto now = reopen();
        EXPECT_EQ(now->getItemField(k1, "cnt"), QByteArray("2"));
        EXPECT_EQ(now->getItemField(k2, "cnt"), QByteArray("1"));
        EXPECT_EQ(now->getItemField(k1, "total"), QByteArray("3")) << "an issue leaves the total";
        EXPECT_EQ(now->getLinkSetting(k1, cab, "ct"), QByteArray("2"));
        EXPECT_EQ(now->getLinkSetting(k2, cab, "ct"), QByteArray("1"));
        for (const auto& [k, id] : {std::pair{k1, "A-1"}, std::pair{k2, "B-7"}}) {
            auto lines = createOwnersInfoList(*now, k, meier, true);
            // ASSERT and not EXPECT, because the lines below read entry 0 and there must be one.
            ASSERT_EQ(lines->Count(), 1);
            EXPECT_EQ(lines->item(0)->CopyID, QString::fromLatin1(id));
            EXPECT_EQ(lines->item(0)->Deadline, PackedDateToDate(deadline).toString(Qt::ISODate));
            EXPECT_EQ(lines->item(0)->Quantity, QStringLiteral("1"));
            EXPECT_EQ(lines->item(0)->CabinetID, cab);
        }
    }
    // One issue writes a line to the journal of the key and one to that of the person, so each key
    // has 1 and Meier, who received both, has 2.
    EXPECT_EQ(transferLines(rcKey, k1), 1);
    EXPECT_EQ(transferLines(rcKey, k2), 1);
    EXPECT_EQ(transferLines(rcPerson, meier), 2);
    EXPECT_EQ(reopen()->getIniValue(anna, "ReceiptType"), QByteArray("1"));

    ASSERT_EQ(receipts.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const TTransferReceiptRequest& r = receipts[i].request;
        EXPECT_EQ(r.mode, tmIssue);
        EXPECT_EQ(r.holder.Kind, owAPerson);
        EXPECT_EQ(r.holder.HolderId, meier);
        EXPECT_EQ(r.firstKey, i == 0 ? k1 : k2);
        EXPECT_EQ(r.cabinet, cab);
        EXPECT_EQ(r.count, 1);
        EXPECT_EQ(r.date, GetLocalPackedDate());
        EXPECT_EQ(r.deadline, deadline);
        EXPECT_EQ(r.copyId, i == 0 ? QStringLiteral("A-1") : QStringLiteral("B-7"));
        EXPECT_TRUE(r.singleReceipt);
        EXPECT_FALSE(r.loanOverview);
        EXPECT_EQ(receipts[i].doneKeys, std::vector<int64_t>{r.firstKey});
    }

    // The first key back: its holding chosen on the persons card, "Rücknahme" there opens the
    // transfer page with the holding, "Ausführen" books it.
    clickTab(pgPersons);
    // Shown again so that the grid is read after both issues; the card was first filled when Meier
    // held nothing.
    persons->showItem(meier);
    ASSERT_EQ(persons->KeysGrid->rowCount(), 2);
    // The row is looked up by its identifier in column 1, so the test does not depend on the order
    // of the two holdings. QTableWidget returns null for a cell without an item, hence the check
    // before text() is called.
    int row = -1;
    for (int r = 0; r < persons->KeysGrid->rowCount(); ++r)
        if (persons->KeysGrid->item(r, 1) && persons->KeysGrid->item(r, 1)->text() == QStringLiteral("A-1")) row = r;
    ASSERT_GE(row, 0);
    persons->KeysGrid->selectRow(row);
    QTest::mouseClick(persons->ReturnBtn, Qt::LeftButton);
    ASSERT_EQ(form()->currentPage(), pgTransfer) << lastMessage().toStdString();
    TFrameTransfer* page = transferPage();
    EXPECT_EQ(page->OldOwnerCombo->currentData().toLongLong(), meier);
    EXPECT_EQ(page->NewOwnerCombo->currentData().toLongLong(), cab);
    EXPECT_EQ(page->SeqEd->text(), QStringLiteral("A-1"));
    EXPECT_FALSE(page->LimitEd->isEnabled()) << "a return has no deadline";
    EXPECT_EQ(page->TransferQuantitySignLabel->text(), QStringLiteral("+"));
    // The keys card still shows GS 2 from the second issue, so this tells apart a page that
    // follows the selected holding from one that follows the keys card.
    EXPECT_TRUE(page->KeyNameEd->text().contains(QStringLiteral("HS 1")))
        << "the holding's key, not the one the keys card shows";
    QTest::mouseClick(page->TransferApplyBtn, Qt::LeftButton);
    EXPECT_FALSE(page->controller().transferInProgress(false)) << lastMessage().toStdString();

    {
        auto now = reopen();
        EXPECT_EQ(now->getItemField(k1, "cnt"), QByteArray("3"));
        EXPECT_EQ(now->getItemField(k2, "cnt"), QByteArray("1"));
        EXPECT_EQ(now->getLinkSetting(k1, cab, "ct"), QByteArray("3"));
        EXPECT_EQ(createOwnersInfoList(*now, k1, meier, true)->Count(), 0);
        EXPECT_EQ(createOwnersInfoList(*now, k2, meier, true)->Count(), 1);
    }
    // The return adds one line to each journal: 1 + 1 for the key, 2 + 1 for the person.
    EXPECT_EQ(transferLines(rcKey, k1), 2);
    EXPECT_EQ(transferLines(rcPerson, meier), 3);
    ASSERT_EQ(receipts.size(), 3u);
    EXPECT_EQ(receipts[2].request.mode, tmReturn);
    EXPECT_EQ(receipts[2].request.holder.HolderId, meier) << "a return's receipt is the giver's";
    EXPECT_EQ(receipts[2].request.firstKey, k1);
    EXPECT_EQ(receipts[2].request.copyId, QStringLiteral("A-1"));
    EXPECT_TRUE(receipts[2].request.singleReceipt);
    persons->showItem(meier);
    EXPECT_EQ(persons->KeysGrid->rowCount(), 1);
}

// "Schlüsselausgabe" of the main menu: without a key chosen it shows the keys page, without a
// person the persons page, and with both the keys card's handover of its key to that person.
TEST_F(TransferRunThrough, TheMainMenusKeyIssueStartsTheHandoverOfTheShownKey) {
    cab = item(rcKeyCabinet, {{"n", "Schrank Flur"}});
    k1 = item(rcKey, {{"n", "HS 1"}, {"cnt", "3"}, {"total", "3"}});
    keptInCabinet(k1, cab, "3");
    meier = item(rcPerson, {{"n", "Meier"}});
    ASSERT_EQ(db().saveDB(), rOk);
    installReceiptHooks(std::make_unique<RecordingReceipts>(&receipts));
    startProgram();
    // No user has been made in this database, so the login is done with an empty password.
    logIn(QString());
    ASSERT_TRUE(isLoggedIn());
    QAction* issue = form()->menuAction(QStringLiteral("Issue1"));
    ASSERT_NE(issue, nullptr);

    // Starts from a page that is neither the keys nor the persons page, so the first jump can be
    // seen.
    clickTab(pgBuildings);
    // The transfer menu is hidden; its items take their states as every menu does when opened.
    form()->updateMenuStates();
    // Needed before the triggers: QAction::trigger() does nothing on a disabled action, and the
    // test would then fail later with a less telling message.
    ASSERT_TRUE(issue->isEnabled());
    issue->trigger();
    EXPECT_EQ(form()->currentPage(), pgKeys) << "no key chosen yet";
    auto* keys = card<TFrameKeys>(pgKeys);
    ASSERT_NE(keys, nullptr);
    keys->showItem(k1);
    issue->trigger();
    EXPECT_EQ(form()->currentPage(), pgPersons) << "no person chosen yet";
    auto* persons = card<TFramePersons>(pgPersons);
    ASSERT_NE(persons, nullptr);
    persons->showItem(meier);
    issue->trigger();
    ASSERT_EQ(form()->currentPage(), pgTransfer) << lastMessage().toStdString();
    TFrameTransfer* page = transferPage();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->controller().transferInProgress(false));
    EXPECT_EQ(page->NewOwnerCombo->currentData().toLongLong(), meier);
    EXPECT_TRUE(page->KeyNameEd->text().contains(QStringLiteral("HS 1")));
    QTest::mouseClick(page->TransferApplyBtn, Qt::LeftButton);
    EXPECT_FALSE(page->controller().transferInProgress(false)) << lastMessage().toStdString();
    // One of three keys has been handed over: 3 - 1 = 2.
    EXPECT_EQ(reopen()->getItemField(k1, "cnt"), QByteArray("2"));
}

// An issue of GS-1 started on the transfer page and left open, a deadline typed into it: every
// other start (the page's own buttons, the keys card's "Ausgeben" and holder line, the persons
// card's return and issue, the main menu, the basket, the journal's return) is refused with
// the one message to finish it first, before it asks or shows anything of its own, before and
// after a change of language either way; the page keeps showing GS-1 with its deadline and
// nothing is written. "Ausführen" then books
// GS-1, the key the page shows, and after it the keys card's "Ausgeben" opens S-001.
TEST_F(TransferRunThrough, AnOpenOrderRefusesEveryOtherStartInEitherLanguage) {
    TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
    installHandoverHooks();
    // Its destructor removes the hooks on every way out of the test, including the early return of
    // a failed ASSERT, so they do not stay installed for the next test.
    struct HooksGone {
        ~HooksGone() { installHandoverHooks(nullptr); }
    } hooksGone;
    cab = item(rcKeyCabinet, {{"n", "Schrank S\u00FCd"}});
    k1 = item(rcKey, {{"n", "GS-1"}, {"cnt", "3"}, {"total", "3"}});
    k2 = item(rcKey, {{"n", "S-001"}, {"cnt", "2"}, {"total", "2"}});
    for (const auto& [k, n] : {std::pair{k1, "3"}, std::pair{k2, "2"}}) {
        keptInCabinet(k, cab, n);
    }
    // A key out of stock: its issue would first ask whether to go on below zero.
    const int64_t empty = item(rcKey, {{"n", "S-002"}, {"cnt", "0"}, {"total", "1"}});
    link(empty, cab);
    meier = item(rcPerson, {{"n", "Meier"}});
    ASSERT_NO_FATAL_FAILURE(startAsAdmin());
    installReceiptHooks(std::make_unique<RecordingReceipts>(&receipts));
    {
        // Meier already holds a copy of S-001, so that its returns can be started.
        TTransferOrder issue;
        // Booked directly and not through the page, so no order is open afterwards. It brings
        // S-001 from 2 to 1, gives Meier the holding that the return starts need, and leaves the
        // journal entry that the journal's return looks for.
        issue.ItemId = k2;
        issue.Count = 1;
        issue.Date = GetLocalPackedDate();
        issue.UserId = currentUserID();
        setOrderEndpoints(issue, tmIssue, meier, cab);
        ASSERT_TRUE(issue.execute());
        (void)historyLog().flushAll(true, true);
    }

    clickTab(pgPersons);
    auto* persons = card<TFramePersons>(pgPersons);
    ASSERT_NE(persons, nullptr);
    persons->showItem(meier);
    clickTab(pgKeys);
    auto* keys = card<TFrameKeys>(pgKeys);
    ASSERT_NE(keys, nullptr);
    keys->showItem(k1);
    clickTab(pgTransfer);
    TFrameTransfer* page = transferPage();
    ASSERT_NE(page, nullptr);
    QTest::mouseClick(page->IssueBtn, Qt::LeftButton);
    ASSERT_TRUE(page->controller().transferInProgress(false)) << lastMessage().toStdString();
    const QString deadline = PackedDateToText(PackedDateNextDay(PackedDateNextDay(GetLocalPackedDate())));
    QTest::keyClicks(page->LimitEd, deadline);
    QTest::keyClick(page->LimitEd, Qt::Key_Tab);
    // Makes sure that the field shows the date exactly as typed once it has been left, because
    // every later round compares the field with this same text.
    ASSERT_EQ(page->LimitEd->text(), deadline);
    ASSERT_TRUE(page->KeyNameEd->text().startsWith(QStringLiteral("GS-1")));

    // The basket's action buttons: refused before the action's form shows (a "Run" there would
    // be refused as well).
    const auto basketActionRefused = [&](const std::function<QPushButton*(TBasketForm*)>& button) {
        TBasketForm* basket = basketForm(true);
        ASSERT_NE(basket, nullptr);
        // The basket is filled on the first call only. Later calls, from the other basket button
        // and the other language rounds, find the key still in it; the count of 1 below shows that
        // it was not put in twice.
        if (!basketTable().hasAnyItems()) {
            clickTab(pgKeys);
            keys->showItem(k2);
            key(Qt::Key_M, Qt::ControlModifier);
        }
        ASSERT_EQ(basketTable().itemCount(), 1);
        basket->Grid->selectAll();
        ASSERT_TRUE(button(basket)->isEnabled());
        QTest::mouseClick(button(basket), Qt::LeftButton);
        EXPECT_EQ(basket->controller().form().mode, bmNone);
        EXPECT_FALSE(basket->controller().form().issuePanel) << "the action's form is not shown";
        EXPECT_FALSE(basket->ApplyBtn->isVisible());
    };
    using Start = std::function<void()>;
    // Each entry brings up its own page and selection, so it works from whatever page the entry
    // before it left. Where a button or action could be disabled, the entry asserts that it is
    // enabled, since a click without effect would show no message. The 13 starts run in each of
    // the three rounds, which makes 39 refusals.
    const std::vector<std::pair<const char*, Start>> starts = {
        {"transfer page: Ausgabe", [&] { QTest::mouseClick(page->IssueBtn, Qt::LeftButton); }},
        {"transfer page: Defekt", [&] { QTest::mouseClick(page->DamagedBtn, Qt::LeftButton); }},
        {"transfer page: Nachlieferung", [&] { QTest::mouseClick(page->OrderBtn, Qt::LeftButton); }},
        {"transfer page: R\u00FCcknahme", [&] { QTest::mouseClick(page->ReturnBtn, Qt::LeftButton); }},
        {"keys card: Ausgeben",
         [&] {
             clickTab(pgKeys);
             keys->showItem(k2);
             QTest::mouseClick(keys->TransferBtn, Qt::LeftButton);
         }},
        {"keys card: Ausgeben of a key out of stock",
         [&] {
             clickTab(pgKeys);
             // Should the question about the stock come first, the message compared in the loop
             // would be a different one.
             keys->showItem(empty);
             QTest::mouseClick(keys->TransferBtn, Qt::LeftButton);
         }},
        {"keys card: holder line, R\u00FCcknahme",
         [&] {
             clickTab(pgKeys);
             keys->showItem(k2);
             ASSERT_EQ(keys->OwnersGrid->rowCount(), 1);
             keys->OwnersGrid->selectRow(0);
             // Called by hand so that the state of the action belongs to the row just selected.
             keys->updateHolderActions();
             ASSERT_TRUE(keys->KeyRetraction1->isEnabled());
             keys->KeyRetraction1->trigger();
         }},
        {"persons card: R\u00FCcknahme",
         [&] {
             clickTab(pgPersons);
             persons->showItem(meier);
             // The order for GS-1 is open but not booked, so the issue made at the start is still
             // the only holding.
             ASSERT_EQ(persons->KeysGrid->rowCount(), 1) << "S-001 only";
             persons->KeysGrid->selectRow(0);
             QTest::mouseClick(persons->ReturnBtn, Qt::LeftButton);
         }},
        {"persons card: Ausgeben, before its menu offers the keys card's key",
         [&] {
             keys->showItem(k2);
             clickTab(pgPersons);
             persons->showItem(meier);
             ASSERT_TRUE(persons->IssueBtn->isVisible());
             QTest::mouseClick(persons->IssueBtn, Qt::LeftButton);
             EXPECT_FALSE(persons->IssuePopup->isVisible()) << "no key offered";
             // If the popup did open, it is closed here so that it does not catch the clicks of
             // the next start.
             persons->IssuePopup->hide();
         }},
        {"main menu: Schl\u00FCsselausgabe",
         [&] {
             keys->showItem(k2);
             clickTab(pgBuildings);
             QAction* issue = form()->menuAction(QStringLiteral("Issue1"));
             ASSERT_NE(issue, nullptr);
             form()->updateMenuStates();
             issue->trigger();
         }},
        {"basket: an eine Person ausgeben, before its form shows",
         [&] { basketActionRefused([](TBasketForm* b) { return b->ModeToPersonBtn; }); }},
        {"basket: zur\u00FCcknehmen, before its form shows",
         [&] { basketActionRefused([](TBasketForm* b) { return b->ReturnBtn; }); }},
        {"journal: R\u00FCckgabe",
         [&] {
             clickTab(pgHistory);
             auto* journal = card<TFrameHistory>(pgHistory);
             ASSERT_NE(journal, nullptr);
             journal->showJournalOf(rcKey, k2, QStringLiteral("S-001"), QString());
             int row = -1;
             // Finds the entry of the issue booked at the start. With several matches the last row
             // wins; with none the row stays -1 and the check below stops the start.
             for (size_t i = 0; i < journal->rows().size(); ++i)
                 if (journal->rows()[i].info.a == "Trans2") row = static_cast<int>(i);
             ASSERT_GE(row, 0);
             journal->HistoryGrid->selectRow(row);
             ASSERT_TRUE(journal->ReturnBtn->isEnabled());
             QTest::mouseClick(journal->ReturnBtn, Qt::LeftButton);
         }},
    };
    // What one language round expects: the title of the group box, with the blank on either side,
    // and the whole refusal with its \r between the lines. Both are compared as exact texts.
    struct Round {
        uint8_t lang;
        const char* caption;
        const char* message;
    };
    const Round german{kLangGerman, " Ausgabe ",
                       "Bitte beenden Sie zuerst den aktuellen Transfer (Ausgabe)\r(durch Ausf\u00FChren oder "
                       "Abbrechen)"};
    const Round inEnglish{kLangEnglish, " Issue ", "Please finish the current transfer first (Issue)\r(by Apply or Cancel)"};
    // German comes twice, so the open order goes through a change to English and one back.
    for (const Round& round : {german, inEnglish, german}) {
        SCOPED_TRACE(round.caption);
        ASSERT_NO_FATAL_FAILURE(chooseLanguage(round.lang));
        EXPECT_EQ(page->TransferGroupBox->title(), QString::fromUtf8(round.caption));
        // The choice of language is kept in the settings; after it nothing is written (the
        // workstation files of the running program aside).
        const QRegularExpression runFiles(QStringLiteral("\\.wp[fq]$"));
        const QStringList filesBefore = folderDigest(dir.path(), runFiles);
        for (const auto& [name, start] : starts) {
            SCOPED_TRACE(name);
            const size_t before = shown.requests.size();
            ASSERT_NO_FATAL_FAILURE(start());
            // Exactly one more message than before: none would mean that the start went ahead or
            // did nothing, two that it also asked something of its own.
            ASSERT_EQ(shown.requests.size(), before + 1) << lastMessage().toStdString();
            EXPECT_EQ(lastMessage().toStdString(), std::string(round.message));
            EXPECT_TRUE(shown.requests.back().answeredOnPurpose) << "not closed by keys typed on";
            EXPECT_EQ(form()->currentPage(), pgTransfer);
            EXPECT_TRUE(page->KeyNameEd->text().startsWith(QStringLiteral("GS-1"))) << page->KeyNameEd->text().toStdString();
            EXPECT_EQ(page->LimitEd->text(), deadline);
            // Many of the starts have just put another key on the keys card; the open order must
            // still hold GS-1 alone.
            EXPECT_EQ(ids(page->controller().keys()), std::vector<int64_t>{k1});
            EXPECT_EQ(page->NewOwnerCombo->currentData().toLongLong(), meier);
            // Taken anew after every start, so that a write is reported under the name of the
            // start that caused it.
            const QStringList filesNow = folderDigest(dir.path(), runFiles);
            EXPECT_TRUE(filesNow == filesBefore) << folderDigestDifference(filesBefore, filesNow).toStdString();
        }
    }

    // "Ausführen" books the key the page shows, with the deadline typed into it.
    QTest::mouseClick(page->TransferApplyBtn, Qt::LeftButton);
    ASSERT_FALSE(page->controller().transferInProgress(false)) << lastMessage().toStdString();
    {
        auto now = reopen();
        EXPECT_EQ(now->getItemField(k1, "cnt"), QByteArray("2"));
        // The 1 comes from the issue booked at the start (2 - 1); the refused starts took nothing
        // more.
        EXPECT_EQ(now->getItemField(k2, "cnt"), QByteArray("1")) << "S-001 as it was";
        auto gs = createOwnersInfoList(*now, k1, meier, true);
        ASSERT_EQ(gs->Count(), 1);
        EXPECT_EQ(gs->item(0)->Deadline,
                  PackedDateToDate(PackedDateNextDay(PackedDateNextDay(GetLocalPackedDate()))).toString(Qt::ISODate));
        EXPECT_EQ(createOwnersInfoList(*now, k2, meier, true)->Count(), 1);
    }
    // Now the keys card's "Ausgeben" opens S-001.
    clickTab(pgKeys);
    // The same steps as in the refused entry for the keys card; with the order finished they now
    // open one.
    keys->showItem(k2);
    QTest::mouseClick(keys->TransferBtn, Qt::LeftButton);
    ASSERT_TRUE(page->controller().transferInProgress(false)) << lastMessage().toStdString();
    EXPECT_TRUE(page->KeyNameEd->text().startsWith(QStringLiteral("S-001")));
    EXPECT_EQ(ids(page->controller().keys()), std::vector<int64_t>{k2});
    // The deadline typed for GS-1 must not carry over into the next order.
    EXPECT_TRUE(page->LimitEd->text().isEmpty());
}

// "Ausgabe" on the transfer tab with no key on the keys card says where a key is chosen, in
// German and in English.
TEST_F(TransferRunThrough, AnIssueWithoutAKeySaysWhereAKeyIsChosen) {
    TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
    installHandoverHooks();
    struct HooksGone {
        ~HooksGone() { installHandoverHooks(nullptr); }
    } hooksGone;
    (void)makeLoginUser(db(), "Anna", QStringLiteral("secret"));
    ASSERT_EQ(db().saveDB(), rOk);
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    // The test makes no key, so the keys card has none to offer in either round. Only the part
    // naming the place is compared, not the whole message.
    for (const auto& [lang, where] : {std::pair{kLangGerman, "Karteikarte \"Schl\u00FCssel\""},
                                      std::pair{kLangEnglish, "\"Keys\" tab"}}) {
        SCOPED_TRACE(where);
        ASSERT_TRUE(form()->retextAll(lang));
        clickTab(pgTransfer);
        TFrameTransfer* page = transferPage();
        ASSERT_NE(page, nullptr);
        QTest::mouseClick(page->IssueBtn, Qt::LeftButton);
        EXPECT_TRUE(lastMessage().contains(QString::fromUtf8(where))) << lastMessage().toStdString();
    }
    // Puts the window back to the language the test began with.
    ASSERT_TRUE(form()->retextAll(kLangGerman));
}

} // namespace
} // namespace clavora::test
