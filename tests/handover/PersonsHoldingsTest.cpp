// A person's keys through the booking: the holdings the persons card lists, the refusal to
// delete a person who holds keys, the doors the keys open, and the journal page's rows of the
// real journal with issue and return paired.
#include "cards/FramePersons2Unit.h"
#include "cards/PersonsCardServiceUnit.h"
#include "shell/ShellServicesFixture.h"
#include "handover/BookingFixture.h"
#include "handover/JournalPageServiceUnit.h"

#include <QTableWidget>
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

} // namespace
} // namespace clavora::test
