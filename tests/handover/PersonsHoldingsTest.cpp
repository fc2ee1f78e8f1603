// A person's keys through the booking: the holdings the persons card lists, the refusal to
// delete a person who holds keys, the doors the keys open, and the journal page's rows of the
// real journal with issue and return paired.
#include "cards/FramePersons2Unit.h"
#include "cards/PersonsCardServiceUnit.h"
#include "database/Base32Unit.h"
#include "domain/UnitCV100Settings.h"
#include "shell/ShellServicesFixture.h"
#include "handover/BookingFixture.h"
#include "handover/JournalPageServiceUnit.h"
#include "shell/SubsystemHooksUnit.h"

#include <QAction>
#include <QTableWidget>
#include <QToolButton>
#include <gtest/gtest.h>

#include <algorithm>

namespace clavora::test {
namespace {

class PersonsHoldings : public BookingFixture {
protected:
    void issue(int count, const char* copy = "") {
        TTransferOrder o = order(tmIssue, count, person);
        o.CopyId = QString::fromUtf8(copy);
        ASSERT_TRUE(o.execute());
    }
    TPersonsCardService service;
};

TEST_F(PersonsHoldings, IssuedKeysAreListedAndKeepThePersonFromBeingDeleted) {
    EXPECT_TRUE(holdingsOfPerson(db(), person).empty());
    issue(2);
    const auto held = holdingsOfPerson(db(), person);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0]->ItemID, key);
    EXPECT_EQ(held[0]->Quantity, QStringLiteral("2"));
    EXPECT_TRUE(holdingsOfPerson(db(), person2).empty());

    const QByteArray before = dbFileBytes();
    const TCardServiceResult r = service.deleteRecord(person);
    EXPECT_EQ(r.status, TCardStatus::InUse);
    EXPECT_EQ(r.message, FramePersonsUnit::GetText(15));
    EXPECT_EQ(dbFileBytes(), before);

    ASSERT_TRUE(bookReturn(held[0].get(), QString(), 0));
    EXPECT_TRUE(holdingsOfPerson(db(), person).empty());
    shown.queueAnswer(platform::mrYes);
    EXPECT_TRUE(service.deleteRecord(person).ok());
}

TEST_F(PersonsHoldings, DoorsOfTheKeysAndOneLinePerMasterKeySystem) {
    const int64_t door1 = item(rcDoor, {{"n", "Tor"}, {"romn", "101"}});
    const int64_t door2 = item(rcDoor, {{"n", "Lager"}, {"romn", "101"}});
    link(key, door1);
    link(key, door2);
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    issue(1);
    TPersonAccess access = personAccess(db(), person, false);
    EXPECT_EQ(access.doors.size(), 2);
    EXPECT_EQ(access.rooms.size(), 1) << "two doors in one room give one room line";
    EXPECT_EQ(access.masterSystems.count(), 0);

    db().setItemField(key, "kt", "5");
    db().setItemField(key, "ks", "2");
    db().releaseCurrentItem();
    access = personAccess(db(), person, false);
    ASSERT_EQ(access.doors.size(), 1);
    EXPECT_TRUE(access.doors[0].startsWith(UnitCV100::GetText(19) + QLatin1Char(' ')));
    EXPECT_EQ(access.rooms, access.doors);
    EXPECT_EQ(access.masterSystems.count(), 1);
}

TEST_F(PersonsHoldings, TheJournalPairsTheRealIssueWithItsReturn) {
    issue(1, "A1");
    const auto held = holdingsOfPerson(db(), person);
    ASSERT_EQ(held.size(), 1u);
    ASSERT_TRUE(bookReturn(held[0].get(), QString(), 0));
    (void)historyLog().flushAll(true, true);
    const auto lines = collectJournalLines(rcPerson, person);
    const auto rows = buildJournalRows(db(), lines, rcPerson, {});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].info.a, "Trans2");
    EXPECT_TRUE(rows[0].cells[6].startsWith(QStringLiteral("R\u00FCck. "))) << rows[0].cells[6].toStdString();
    EXPECT_TRUE(rows[1].cells[6].startsWith(QStringLiteral("Ausg. "))) << rows[1].cells[6].toStdString();
    EXPECT_EQ(rows[0].cells[2], QStringLiteral("K1"));
    EXPECT_EQ(rows[0].cells[4], QStringLiteral("Meier"));
    EXPECT_EQ(rows[0].cells[3], QStringLiteral("A1"));

    // Both lines deleted, the year's file keeps the others.
    const std::vector<int32_t> tags{rows[0].tag, rows[1].tag};
    const TJournalDeletion done = deleteJournalTags(tags);
    EXPECT_TRUE(done.ok());
    EXPECT_EQ(done.deleted, 2);
    EXPECT_TRUE(buildJournalRows(db(), collectJournalLines(rcPerson, person), rcPerson, {}).empty());
}

TEST_F(PersonsHoldings, AReturnOnKeysThatAnotherWorkstationChangedRefreshesInstead) {
    issue(1);
    FakeHost host;
    TShellServices services{shown, host};
    setShellServices(&services);
    shellGlobals().currentUserName = QStringLiteral("Tester");
    const auto transferStarted = [&host] {
        return std::find(host.created.begin(), host.created.end(), int(pgTransfer)) != host.created.end();
    };
    {
        TFramePersons card;
        card.initFrame();
        card.refreshList();
        ASSERT_TRUE(card.gotoItem(person));
        ASSERT_EQ(card.KeysGrid->rowCount(), 1);
        card.KeysGrid->selectRow(0);

        // Another workstation books meanwhile: the rows the user saw are no longer the file's.
        {
            auto other = reopen();
            other->setItemField(person2, "n", "Huber-Meier");
            other->releaseCurrentItem();
            ASSERT_EQ(other->saveDB(), rOk);
        }
        EXPECT_FALSE(card.startHoldingTransfer(tmReturn));
        EXPECT_FALSE(transferStarted()) << "refused, not started";
        EXPECT_EQ(card.KeysGrid->rowCount(), 1) << "filled again";
        EXPECT_EQ(card.selectedHolding(), nullptr) << "the user chooses again";

        card.KeysGrid->selectRow(0);
        (void)card.startHoldingTransfer(tmReturn);
        EXPECT_TRUE(transferStarted()) << "on an unchanged list the return starts";
    }
    setShellServices(nullptr);
}


// What the persons card hands to the handover and the output.
struct RecordingHandover final : THandoverHooks {
    std::vector<QString> detailsOf;
    std::vector<QString> basketGuids;
    bool basketShown = false;
    std::vector<int64_t> barcodesOf;
    int64_t showBarcodeForm(int64_t id) override {
        barcodesOf.push_back(id);
        return 0;
    }
    bool showHoldingDetails(const TOwnerInfo& holding, QWidget*) override {
        detailsOf.push_back(holding.GUID);
        return true;
    }
    int32_t addHoldingsToBasket(const std::vector<const TOwnerInfo*>& holdings, bool show) override {
        for (const TOwnerInfo* h : holdings) basketGuids.push_back(h->GUID);
        basketShown = show;
        return static_cast<int32_t>(holdings.size());
    }
};
struct RecordingOutput final : TOutputHooks {
    std::vector<QString> receiptsOf;
    std::vector<int64_t> protocolsOf;
    void runSingleReceipt(const TOwnerInfo& holding, QWidget*) override { receiptsOf.push_back(holding.GUID); }
    void runHandoverProtocol(int64_t p, QWidget*) override { protocolsOf.push_back(p); }
};

class PersonsKeyMenu : public PersonsHoldings {
protected:
    void SetUp() override {
        PersonsHoldings::SetUp();
        auto h = std::make_unique<RecordingHandover>();
        handover = h.get();
        installHandoverHooks(std::move(h));
        auto o = std::make_unique<RecordingOutput>();
        output = o.get();
        installOutputHooks(std::move(o));
        setShellServices(&services);
        user = item(rcUser, {{"n", "Tester"}});
        db().setActingUserID(user);
        shellGlobals().currentUserName = QStringLiteral("Tester");
        key2 = item(rcKey, {{"n", "K2"}, {"cnt", "3"}, {"total", "3"}});
        ASSERT_TRUE(db().flushCacheAndSaveDB());
        issue(1, "7");
        TTransferOrder o2 = order(tmIssue, 1, person);
        o2.ItemId = key2;
        setOrderEndpoints(o2, tmIssue, person, 0);
        ASSERT_TRUE(o2.execute());
    }
    void TearDown() override {
        setShellServices(nullptr);
        db().setActingUserID(0);
        PersonsHoldings::TearDown();
    }
    // Strips the GUID of the person's line of the key, as older data has it.
    void dropGuid(int64_t k) {
        QString own = db().getItemFieldW(k, "own");
        const auto lines = holdingsOfPerson(db(), person);
        for (const auto& h : lines)
            if (h->ItemID == k) own.remove(h->GUID);
        db().setItemField(k, "own", own.toUtf8());
        db().releaseCurrentItem();
        ASSERT_TRUE(db().flushCacheAndSaveDB());
    }
    std::unique_ptr<TFramePersons> shownCard() {
        auto card = std::make_unique<TFramePersons>();
        card->initFrame();
        card->refreshList();
        EXPECT_TRUE(card->gotoItem(person));
        return card;
    }
    FakeHost host;
    TShellServices services{shown, host};
    RecordingHandover* handover = nullptr;
    RecordingOutput* output = nullptr;
    int64_t user = 0, key2 = 0;
};

TEST_F(PersonsKeyMenu, DetailsAndReceiptGetTheHoldingWithItsGuidEvenForOlderLines) {
    ASSERT_NO_FATAL_FAILURE(dropGuid(key));
    EXPECT_EQ(lendControlColumns(getPrtFieldsLendCtrl()), (std::vector<int>{1, 2, 3, 4, 5, 6})) << "the default";
    auto card = shownCard();
    ASSERT_EQ(card->KeysGrid->rowCount(), 2);
    ASSERT_EQ(card->KeysGrid->columnCount(), 6);
    EXPECT_EQ(card->KeysGrid->horizontalHeaderItem(5)->text(), UnitCV100::GetText(109));
    int row = -1;
    for (int r = 0; r < 2; ++r)
        if (card->KeysGrid->item(r, 0)->text() == QStringLiteral("K1")) row = r;
    ASSERT_GE(row, 0);
    card->KeysGrid->selectRow(row);
    ASSERT_TRUE(card->selectedHolding()->GUID.isEmpty());
    host.page(pgKeys);
    host.page(pgLimits);

    ASSERT_TRUE(card->editHoldingDetails());
    ASSERT_EQ(handover->detailsOf.size(), 1u);
    const QString guid = handover->detailsOf[0];
    EXPECT_FALSE(guid.isEmpty()) << "the line got its GUID first";
    const auto stored = createOwnersInfoList(*reopen(), key, person, false);
    ASSERT_EQ(stored->Count(), 1);
    EXPECT_EQ(stored->item(0)->GUID, guid) << "and it was saved";
    EXPECT_EQ(host.existing(pgKeys)->refreshed, 1) << "the keys card shows the change";
    EXPECT_EQ(host.existing(pgLimits)->deadlineSearches, 1) << "the deadlines are searched again";

    for (int r = 0; r < 2; ++r)
        if (card->KeysGrid->item(r, 0)->text() == QStringLiteral("K1")) card->KeysGrid->selectRow(r);
    card->PrintReceipt1->trigger();
    EXPECT_EQ(output->receiptsOf, std::vector<QString>{guid});
    card->LendControl1->trigger();
    EXPECT_EQ(output->protocolsOf, std::vector<int64_t>{person});

    userAuth().Rights[UserCanKeyIssue] = UaNo;
    EXPECT_FALSE(card->editHoldingDetails());
    EXPECT_EQ(handover->detailsOf.size(), 1u);
}

TEST_F(PersonsKeyMenu, TakingEverythingBackPutsEachHoldingInTheBasket) {
    ASSERT_NO_FATAL_FAILURE(dropGuid(key2));
    auto card = shownCard();
    card->KeysGrid->selectRow(0);
    ASSERT_TRUE(card->takeBackAll());
    EXPECT_TRUE(handover->basketShown);
    ASSERT_EQ(handover->basketGuids.size(), 2u);
    for (const QString& g : handover->basketGuids) EXPECT_FALSE(g.isEmpty());
    EXPECT_EQ(holdingsOfPerson(db(), person).size(), 2u) << "nothing is taken back before the basket's apply";

    card->clearCard();
    handover->basketGuids.clear();
    EXPECT_FALSE(card->takeBackAll());
    EXPECT_TRUE(handover->basketGuids.empty());
}

TEST_F(PersonsKeyMenu, TheTransferAndIssueButtonsHandThePersonToTheHandover) {
    auto card = shownCard();
    card->setViewMode();
    EXPECT_FALSE(card->TransferBtn->isHidden()) << "a person and a logged-in user";
    EXPECT_FALSE(card->IssueBtn->isHidden());
    ASSERT_FALSE(card->transferBtnClick()) << "the fake transfer page starts nothing";
    EXPECT_EQ(host.current, int(pgTransfer));

    // No current key on the keys card: its issue is not offered.
    EXPECT_FALSE(card->issueKeysCardKey());
    ASSERT_TRUE(card->startEdit());
    EXPECT_TRUE(card->IssueBtn->isHidden()) << "no issue while editing";
    card->cancelEdit();
    card->EditBarcode1->trigger();
    EXPECT_EQ(handover->barcodesOf, std::vector<int64_t>{person}) << "the barcode dialog for the person";
    userAuth().Rights[UserCanEditPersons] = UaNo;
    EXPECT_FALSE(card->editBarcode());
    EXPECT_EQ(handover->barcodesOf.size(), 1u);

    db().setActingUserID(0);
    card->setViewMode();
    EXPECT_TRUE(card->TransferBtn->isHidden()) << "nobody logged in";
}

TEST(PersonsKeyGridColumns, TheStoredChoiceGivesTheColumnsInItsOrder) {
    const auto code = [](int c, bool chosen) { return IntToBase32(uint32_t(c) | (chosen ? 0x40000000u : 0u), false); };
    struct Case {
        QByteArray stored;
        std::vector<int> columns;
    } cases[] = {
        {code(1, true) + ';' + code(2, true) + ';' + code(6, true), {1, 2, 6}},
        {code(11, true) + ';' + code(1, true) + ';' + code(9, false), {11, 1}},
        {code(3, true) + ";;" + code(3, true) + ";zz;" + code(19, true), {3}},
        {QByteArray(), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(lendControlColumns(c.stored), c.columns) << c.stored.constData();
}

} // namespace
} // namespace clavora::test
