#include "handover/HandoverHooksInstallUnit.h"

#include "handover/BasketFormUnit.h"
#include "handover/BasketTableUnit.h"
#include "support/SecondProcess.h"

#include "BookingFixture.h"
#include "domain/MassDeleteUnit.h"
#include "domain/UnitCV100Globals.h"
#include "platform/Win1252.h"
#include "shell/SubsystemHooksUnit.h"
#include "shell/ToolsFormUnit.h"

#include <gtest/gtest.h>

namespace clavora::test {
namespace {

// The database tools return key copies through the hooks the handover installs, as the program
// does at start: the real booking with its counters, holder lines and journal lines.
class HandoverHooks : public BookingFixture {
protected:
    void SetUp() override {
        BookingFixture::SetUp();
        installHandoverHooks();
        // Two copies to one person, one to the other (stock 5 of 8 → 2).
        TTransferOrder first = order(tmIssue, 2, person);
        ASSERT_TRUE(first.execute());
        TTransferOrder second = order(tmIssue, 1, person2);
        ASSERT_TRUE(second.execute());
    }

    // keyKept: the key stays (a deleted key has no cabinet link left to count on).
    void expectStockBackAndNobodyHolding(bool keyKept) {
        auto fresh = reopen();
        EXPECT_EQ(fresh->getItemField(key, "cnt"), "5");
        EXPECT_EQ(fresh->getItemField(key, "total"), "8");
        if (keyKept) {
            EXPECT_EQ(fresh->getLinkSetting(key, cab, "ct"), "5");
            EXPECT_EQ(fresh->getLinkSetting(cab, key, "ct"), "5");
        }
        EXPECT_EQ(createOwnersInfoList(*fresh, key, 0, true)->Count(), 0);
        EXPECT_FALSE(fresh->isLinkedTo(person, rcKey, key));
        EXPECT_FALSE(fresh->isLinkedTo(person2, rcKey, key));
    }
    // The journal lines of the kind ("a=Trans3", "a=Del").
    int linesOfKind(const QByteArray& kind) const {
        int n = 0;
        for (const QByteArrayList& line : journal())
            if (!line.isEmpty() && line.first() == kind) ++n;
        return n;
    }
};

TEST_F(HandoverHooks, TheProgramsHooksAreTheBooking) {
    EXPECT_NE(dynamic_cast<TBookingHandoverHooks*>(&handoverHooks()), nullptr);
}

TEST_F(HandoverHooks, AMassDeletionOfAKeyReturnsItsIssuedCopiesFirst) {
    ASSERT_EQ(linesOfKind("a=Trans2"), 2);
    shown.queueAnswer(platform::mrYes);
    TMassDeleteRequest request;
    request.entityWords = QStringLiteral("Schl\u00FCssel");
    request.cls = rcKey;
    request.page = sdpKeys;
    const TToolResult result = massDelete(request, handoverKeyReturns(), TToolHooks{});
    ASSERT_EQ(result.status, TToolStatus::Done) << lastMessage().toStdString();
    EXPECT_EQ(result.count, 1);
    EXPECT_TRUE(result.failures.isEmpty());

    expectStockBackAndNobodyHolding(false);
    EXPECT_FALSE(reopen()->isItemActive(key));
    // One return line per holder, with the deletion's remark, then the deletion line.
    EXPECT_EQ(linesOfKind("a=Trans3"), 2);
    EXPECT_EQ(linesOfKind("a=Del"), 1);
    for (const QByteArrayList& line : journal()) {
        if (line.first() != "a=Trans3") continue;
        // The journal is written in the ANSI code page.
        EXPECT_EQ(platform::fromWin1252(line.last()),
                  QStringLiteral("r=") + MassDeleteUnit::specialDeleteText(20));
    }
}

TEST_F(HandoverHooks, DeletingAllIssuancesCountsTheEntriesReturnedAndKeepsTheKey) {
    shown.queueAnswer(platform::mrYes);
    const TToolResult result =
        deleteAllKeyIssuances(0, QStringLiteral("Inventur"), handoverKeyReturns(), TToolHooks{});
    ASSERT_EQ(result.status, TToolStatus::Done) << lastMessage().toStdString();
    EXPECT_EQ(result.count, 2);
    expectStockBackAndNobodyHolding(true);
    EXPECT_TRUE(reopen()->isItemActive(key));
    EXPECT_EQ(linesOfKind("a=Trans3"), 2);
}

TEST_F(HandoverHooks, AMassDeletionOfPersonsReturnsWhatTheyHold) {
    shown.queueAnswer(platform::mrYes);
    TMassDeleteRequest request;
    request.entityWords = QStringLiteral("Personen");
    request.cls = rcPerson;
    request.page = sdpPersons;
    const TToolResult result = massDelete(request, handoverKeyReturns(), TToolHooks{});
    ASSERT_EQ(result.status, TToolStatus::Done) << lastMessage().toStdString();
    EXPECT_EQ(result.count, 2);
    expectStockBackAndNobodyHolding(true);
    EXPECT_TRUE(reopen()->isItemActive(key));
    EXPECT_EQ(linesOfKind("a=Trans3"), 2);
    EXPECT_EQ(linesOfKind("a=Del"), 2);
}

TEST_F(HandoverHooks, AnEntryThatCannotBeReturnedIsNotCounted) {
    // A remark the holder lines cannot store: nothing is booked, nothing counted.
    EXPECT_EQ(handoverHooks().returnHolderEntriesOfKey(key, QStringLiteral("a;b"), 0), 0);
    EXPECT_EQ(handoverHooks().returnHolderEntriesOfKey(0, QString(), 0), 0);
    EXPECT_EQ(linesOfKind("a=Trans3"), 0);
    EXPECT_EQ(reopen()->getItemField(key, "cnt"), "2");
}

// The basket's calls from the shell: records and holdings collected, each holding once.
TEST_F(HandoverHooks, RecordsAndHoldingsReachTheBasketOnce) {
    THandoverHooks& hooks = handoverHooks();
    TBasketTable& basket = basketTable();
    EXPECT_EQ(hooks.addToBasket(key), 1);
    EXPECT_EQ(hooks.addToBasket(0), 0);
    TItemList list;
    list.add(person);
    list.add(cab);
    EXPECT_EQ(hooks.addListToBasket(list), 2);
    const auto lines = createOwnersInfoList(db(), key, person, false);
    ASSERT_EQ(lines->Count(), 1);
    EXPECT_EQ(hooks.addHoldingToBasket(*lines->item(0)), 1);
    EXPECT_EQ(hooks.addHoldingToBasket(*lines->item(0)), 1) << "the row already there";
    EXPECT_EQ(basket.itemCount(), 4);
    // Every holding of the person: the one already there is not added again.
    EXPECT_EQ(hooks.addHoldingsOfPersonToBasket(person2), 1);
    EXPECT_EQ(hooks.addHoldingsOfPersonToBasket(person), 0);
    EXPECT_EQ(basket.itemCount(), 5);
    EXPECT_FALSE(hooks.isBasketWindowVisible()) << "no main window, no basket window";
    clearBasket();
    EXPECT_FALSE(basket.hasAnyItems());
}

// A holding read without GUID gets one when it goes to the basket, but never in a read-only
// or past state: nothing is written and nothing added.
TEST_F(HandoverHooks, AHoldingWithoutGuidStaysOutOfTheBasketWhereNothingMayBeWritten) {
    // A line as older files hold it, without GUID.
    const int64_t old = item(rcKey, {{"n", "Alt"}, {"cnt", "0"}, {"total", "1"}});
    db().setItemField(old, "own", "E" + QByteArray::number(person) + "=1|2024-01-02");
    link(old, person);
    ASSERT_EQ(db().saveDB(), rOk);
    const auto lines = createOwnersInfoList(db(), old, person, false);
    ASSERT_EQ(lines->Count(), 1);
    ASSERT_TRUE(lines->item(0)->GUID.isEmpty());
    const QByteArray before = dbFileBytes();
    shellGlobals().readOnly = true;
    EXPECT_EQ(handoverHooks().addHoldingToBasket(*lines->item(0)), 0);
    shellGlobals().readOnly = false;
    EXPECT_EQ(dbFileBytes(), before);
    EXPECT_FALSE(basketTable().hasAnyItems());
    EXPECT_EQ(handoverHooks().addHoldingToBasket(*lines->item(0)), 1);
    clearBasket();
}

// Taking back everything a person holds is one booking: a lock held elsewhere refuses all of it.
TEST_F(HandoverHooks, TakingBackEverythingOfAPersonIsOneBooking) {
    const int64_t bunch = item(rcKeyBunch, {{"n", "Bund"}, {"cnt", "1"}, {"total", "1"}});
    TTransferOrder toPerson;
    toPerson.ItemId = bunch;
    toPerson.Count = 1;
    toPerson.Date = GetLocalPackedDate();
    setOrderEndpoints(toPerson, tmIssue, person, 0);
    ASSERT_TRUE(toPerson.execute());
    const QByteArray before = dbFileBytes();
    {
        SecondProcess other(QStringLiteral("booking_helper"), {dir.path(), QStringLiteral("Data"),
                                                                QStringLiteral("OTHER@PC2"), QStringLiteral("hold-lock")});
        ASSERT_TRUE(other.started());
        ASSERT_EQ(other.line(), "held");
        EXPECT_FALSE(handoverHooks().returnAllKeysOfPerson(person, QStringLiteral("Austritt"), 0));
        EXPECT_EQ(dbFileBytes(), before);
        other.finish();
    }
    EXPECT_TRUE(handoverHooks().returnAllKeysOfPerson(person, QStringLiteral("Austritt"), 0));
    auto fresh = reopen();
    EXPECT_EQ(createOwnersInfoList(*fresh, key, person, true)->Count(), 0);
    EXPECT_EQ(createOwnersInfoList(*fresh, bunch, person, true)->Count(), 0);
    EXPECT_EQ(fresh->getItemField(bunch, "cnt"), "1");
    EXPECT_EQ(fresh->getItemField(key, "cnt"), "4") << "the other person's copy stays out";
    EXPECT_EQ(linesOfKind("a=Trans3"), 2);
    EXPECT_TRUE(handoverHooks().returnAllKeysOfPerson(person, QString(), 0)) << "nothing left to take back";
    EXPECT_FALSE(handoverHooks().returnAllKeysOfPerson(person2, QStringLiteral("a|b"), 0));
    EXPECT_EQ(reopen()->getItemField(key, "cnt"), "4");
}

} // namespace
} // namespace clavora::test
