#include "handover/HandoverHooksInstallUnit.h"

#include "BookingFixture.h"
#include "domain/MassDeleteUnit.h"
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

} // namespace
} // namespace clavora::test
