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

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTableWidget>

namespace clavora::test {
namespace {

// The receipts stand in for the output's: what they were asked for.
struct TAskedReceipt {
    TTransferReceiptRequest request;
    std::vector<int64_t> doneKeys;
};
class RecordingReceipts : public TReceiptHooks {
public:
    explicit RecordingReceipts(std::vector<TAskedReceipt>* into) : m_into(into) {}
    void runReceiptsOfTransfer(const TTransferReceiptRequest& r, QWidget* owner) override {
        EXPECT_NE(owner, nullptr) << "the receipts open over the main window";
        TAskedReceipt asked{r, {}};
        if (r.done)
            for (int i = 0; i < r.done->count(); ++i) asked.doneKeys.push_back(r.done->item(i)->ItemId);
        m_into->push_back(asked);
    }

private:
    std::vector<TAskedReceipt>* m_into;
};

class TransferRunThrough : public RunThroughFixture {
protected:
    void registerPages() override {
        RunThroughFixture::registerPages();
        registerKeysPage();
        registerTransferPage();
    }
    void TearDown() override {
        installReceiptHooks(nullptr);
        RunThroughFixture::TearDown();
    }
    TFrameTransfer* transferPage() const { return card<TFrameTransfer>(pgTransfer); }

    // The keys card shows the key; the transfer tab's "Ausgabe" starts its issue to the person
    // the persons card shows; identifier and deadline typed, then "Ausführen".
    void issueOnTransferPage(int64_t keyId, const QString& copyId, PackedDate deadline) {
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
        EXPECT_EQ(page->NewOwnerCombo->currentData().toLongLong(), meier);
        EXPECT_EQ(page->OldOwnerCombo->currentData().toLongLong(), cab);
        QTest::keyClicks(page->SeqEd, copyId);
        QTest::keyClicks(page->LimitEd, PackedDateToText(deadline));
        QTest::keyClick(page->LimitEd, Qt::Key_Tab);
        EXPECT_TRUE(page->PrintCheck->isChecked());
        QTest::mouseClick(page->TransferApplyBtn, Qt::LeftButton);
        EXPECT_FALSE(page->controller().transferInProgress(false)) << lastMessage().toStdString();
        EXPECT_NE(form()->currentPage(), pgTransfer) << "back to the page the user came from";
    }
    std::unique_ptr<TMiniDB> reopen() const {
        auto fresh = std::make_unique<TMiniDB>();
        EXPECT_TRUE(fresh->openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
        return fresh;
    }
    static int transferLines(uint8_t cls, int64_t id) {
        (void)historyLog().flushAll(true, true);
        int n = 0;
        for (const TJournalPageLine& l : collectJournalLines(cls, id))
            if (l.text.startsWith("a=Trans")) ++n;
        return n;
    }

    ScopedPgmParams params{{QStringLiteral("datapath=") + dir.path(), QStringLiteral("window=small")}};
    std::vector<TAskedReceipt> receipts;
    int64_t cab = 0, k1 = 0, k2 = 0, meier = 0, anna = 0;
};

TEST_F(TransferRunThrough, TwoKeysIssuedWithIdentifiersAndADeadlineAndOneTakenBack) {
    anna = makeLoginUser(db(), "Anna", QStringLiteral("secret"));
    TUserAuthsArray rights{};
    rights.fill(UaNo);
    rights[UserCanKeyIssue] = UaYesAll;
    rights[UserCanKeyReturn] = UaYesAll;
    db().setItemField(anna, "rg", rightsToString(anna, rights));
    db().releaseCurrentItem();
    cab = item(rcKeyCabinet, {{"n", "Schrank Flur"}});
    k1 = item(rcKey, {{"n", "HS 1"}, {"cnt", "3"}, {"total", "3"}});
    k2 = item(rcKey, {{"n", "GS 2"}, {"cnt", "2"}, {"total", "2"}});
    for (const auto& [k, n] : {std::pair{k1, "3"}, std::pair{k2, "2"}}) {
        link(k, cab);
        for (const auto& [a, b] : {std::pair{k, cab}, std::pair{cab, k}}) {
            db().setLinkSetting(a, b, "ct", n);
            db().setLinkSetting(a, b, "tl", n);
        }
    }
    meier = item(rcPerson, {{"n", "Meier"}});
    ASSERT_EQ(db().saveDB(), rOk);
    installReceiptHooks(std::make_unique<RecordingReceipts>(&receipts));

    startProgram();
    logIn(QStringLiteral("secret"));
    ASSERT_TRUE(isLoggedIn());
    ASSERT_EQ(currentUserID(), anna);

    // The person on the persons card is the one the issues go to.
    clickTab(pgPersons);
    auto* persons = card<TFramePersons>(pgPersons);
    ASSERT_NE(persons, nullptr);
    persons->showItem(meier);
    ASSERT_EQ(persons->currentItem(), meier);

    const PackedDate deadline = PackedDateNextDay(PackedDateNextDay(GetLocalPackedDate()));
    issueOnTransferPage(k1, QStringLiteral("A-1"), deadline);
    issueOnTransferPage(k2, QStringLiteral("B-7"), deadline);

    {
        auto now = reopen();
        EXPECT_EQ(now->getItemField(k1, "cnt"), QByteArray("2"));
        EXPECT_EQ(now->getItemField(k2, "cnt"), QByteArray("1"));
        EXPECT_EQ(now->getItemField(k1, "total"), QByteArray("3")) << "an issue leaves the total";
        EXPECT_EQ(now->getLinkSetting(k1, cab, "ct"), QByteArray("2"));
        EXPECT_EQ(now->getLinkSetting(k2, cab, "ct"), QByteArray("1"));
        for (const auto& [k, id] : {std::pair{k1, "A-1"}, std::pair{k2, "B-7"}}) {
            auto lines = createOwnersInfoList(*now, k, meier, true);
            ASSERT_EQ(lines->Count(), 1);
            EXPECT_EQ(lines->item(0)->CopyID, QString::fromLatin1(id));
            EXPECT_EQ(lines->item(0)->Deadline, PackedDateToDate(deadline).toString(Qt::ISODate));
            EXPECT_EQ(lines->item(0)->Quantity, QStringLiteral("1"));
            EXPECT_EQ(lines->item(0)->CabinetID, cab);
        }
    }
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
    persons->showItem(meier);
    ASSERT_EQ(persons->KeysGrid->rowCount(), 2);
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
    link(k1, cab);
    for (const auto& [a, b] : {std::pair{k1, cab}, std::pair{cab, k1}}) {
        db().setLinkSetting(a, b, "ct", "3");
        db().setLinkSetting(a, b, "tl", "3");
    }
    meier = item(rcPerson, {{"n", "Meier"}});
    ASSERT_EQ(db().saveDB(), rOk);
    installReceiptHooks(std::make_unique<RecordingReceipts>(&receipts));
    startProgram();
    logIn(QString());
    ASSERT_TRUE(isLoggedIn());
    QAction* issue = form()->menuAction(QStringLiteral("Issue1"));
    ASSERT_NE(issue, nullptr);

    clickTab(pgBuildings);
    // The transfer menu is hidden; its items take their states as every menu does when opened.
    form()->updateMenuStates();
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
    EXPECT_EQ(reopen()->getItemField(k1, "cnt"), QByteArray("2"));
}

} // namespace
} // namespace clavora::test
