// Stock-taking: the counted number read strictly, the count written with its "a=Inv" journal
// line under the locking protocol, nothing left of a write whose save fails, another
// workstation's lock and changes respected, and the dialog refusing text that is no count.
#include "handover/IventurFormUnit.h"
#include "handover/StockTakingUnit.h"

#include "BookingFixture.h"
#include "platform/OsFile.h"
#include "support/SecondProcess.h"

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

class StockTaking : public BookingFixture {
protected:
    QByteArray field(const QByteArrayList& items, const char* key) const {
        for (const QByteArray& i : items)
            if (i.startsWith(QByteArray(key) + '=')) return i.mid(int(strlen(key)) + 1);
        return {};
    }
    std::vector<QByteArrayList> inventoryLines() const {
        std::vector<QByteArrayList> out;
        for (const QByteArrayList& l : journal())
            if (!l.isEmpty() && l.first() == "a=Inv") out.push_back(l);
        return out;
    }
};

TEST_F(StockTaking, OnlyAWholeNumberOfZeroOrMoreIsACount) {
    const struct {
        const char* text;
        std::optional<int32_t> count;
    } cases[] = {
        {"7", 7},
        {" 12 ", 12},
        {"0", 0},
        {"007", 7},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"abc", std::nullopt},
        {"-1", -1},
        {"-", std::nullopt},
        {"- 1", std::nullopt},
        {"--1", std::nullopt},
        {"+3", std::nullopt},
        {"1.5", std::nullopt},
        {"3 4", std::nullopt},
        {"99999999999", std::nullopt},
        {"\xD9\xA3", std::nullopt}, // an Arabic-Indic three
    };
    for (const auto& c : cases) EXPECT_EQ(parseStockCount(QString::fromUtf8(c.text)), c.count) << c.text;
}

TEST_F(StockTaking, TheCountIsStoredWithItsJournalLine) {
    const TStockTakingResult r = writeStockCount(db(), key, 7, QStringLiteral("  gez\u00E4hlt  "));
    ASSERT_TRUE(r.saved());
    EXPECT_EQ(r.stockText, QStringLiteral("7 / 8"));
    EXPECT_EQ(db().getLinkSetting(key, cab, "ct"), "7") << "5 + 2";
    auto fresh = reopen();
    EXPECT_EQ(fresh->getItemField(key, "cnt"), "7");
    EXPECT_EQ(fresh->getItemField(key, "total"), "8") << "the total stays";
    // The key's only cabinet follows the count on both sides of the link; its maximum stays.
    EXPECT_EQ(fresh->getLinkSetting(key, cab, "ct"), "7");
    EXPECT_EQ(fresh->getLinkSetting(cab, key, "ct"), "7");
    EXPECT_EQ(fresh->getLinkSetting(key, cab, "tl"), "8");
    const auto lines = inventoryLines();
    ASSERT_EQ(lines.size(), 1u);
    const QByteArrayList keys = keysOf(lines[0]);
    EXPECT_EQ(keys.first(), "a");
    EXPECT_TRUE(keys.contains("d") && keys.contains("utc") && keys.contains("o"));
    EXPECT_LT(keys.indexOf("stock"), keys.indexOf("r"));
    EXPECT_EQ(field(lines[0], "stock"), "7 / 8");
    EXPECT_EQ(field(lines[0], "r"), "gez\xE4hlt") << "journal files hold Windows-1252";

    // More than the total is written only with the total agreed to, which then grows by as
    // much, its cabinet's maximum along; a person is no stock.
    EXPECT_EQ(writeStockCount(db(), key, 12, QString()).status, TStockTakingStatus::NotAgreed);
    EXPECT_EQ(writeStockCount(db(), key, 12, QString(), 11).status, TStockTakingStatus::NotAgreed);
    EXPECT_EQ(reopen()->getItemField(key, "cnt"), "7") << "nothing written without the total agreed";
    EXPECT_EQ(inventoryLines().size(), 1u);
    EXPECT_TRUE(writeStockCount(db(), key, 12, QString(), 12).saved());
    EXPECT_EQ(reopen()->getItemField(key, "cnt"), "12");
    EXPECT_EQ(reopen()->getItemField(key, "total"), "12");
    EXPECT_EQ(reopen()->getLinkSetting(key, cab, "ct"), "12");
    EXPECT_EQ(reopen()->getLinkSetting(key, cab, "tl"), "12");
    EXPECT_EQ(field(inventoryLines().back(), "stock"), "12 / 12");
    // With a second cabinet no cabinet can be told: both keep their counts.
    const int64_t cab2 = item(rcKeyCabinet, {{"n", "Schrank B"}});
    link(key, cab2);
    db().setLinkSetting(key, cab2, "ct", "1");
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    EXPECT_TRUE(writeStockCount(db(), key, 4, QString()).saved());
    EXPECT_EQ(reopen()->getLinkSetting(key, cab, "ct"), "12");
    EXPECT_EQ(reopen()->getLinkSetting(key, cab2, "ct"), "1");
    EXPECT_EQ(writeStockCount(db(), person, 3, QString()).status, TStockTakingStatus::NoRecord);
    EXPECT_EQ(inventoryLines().size(), 3u);
}

// The total a count needs: the count and the copies out of stock (issued, lost, damaged), when
// that is above the kept total.
TEST_F(StockTaking, ACountAboveWhatTheTotalLeavesNeedsAHigherTotal) {
    // Two copies out, one each to Meier and Huber: 3 in stock, 8 in all (3 of them unbooked).
    ASSERT_TRUE(order(tmIssue, 1, person).execute());
    ASSERT_TRUE(order(tmIssue, 1, person2).execute());
    ASSERT_EQ(db().getItemField(key, "cnt"), "3");
    const int64_t bunch = item(rcKeyBunch, {{"n", "Bund"}, {"cnt", "2"}, {"total", "2"}});
    const int64_t untotalled = item(rcKey, {{"n", "K2"}, {"cnt", "2"}});
    const struct {
        int64_t id;
        int32_t count;
        std::optional<TTotalGrowth> growth;
    } cases[] = {
        {key, 3, std::nullopt},
        {key, 6, std::nullopt}, // 6 + 2 out: all 8
        {key, 7, TTotalGrowth{key, 8, 9}},
        {key, 20, TTotalGrowth{key, 8, 22}},
        {bunch, 2, std::nullopt},
        {bunch, 3, TTotalGrowth{bunch, 2, 3}},
        {untotalled, 50, std::nullopt}, // no total kept: none to grow
    };
    for (const auto& c : cases) EXPECT_EQ(stockCountGrowth(db(), c.id, c.count), c.growth) << c.id << " " << c.count;
    // The question names the record with how much, in the singular for one.
    EXPECT_EQ(totalGrowthQuestion(db(), {{key, 8, 9}}),
              QString::fromUtf8("Bei diesem Schl\xC3\xBCssel wurden mehr St\xC3\xBC"
                                "ck gez\xC3\xA4hlt, als nach Gesamtanzahl und ausgegebenen St\xC3\xBC"
                                "cken vorhanden sind; seine Gesamtanzahl w\xC3\xBCrde erh\xC3\xB6ht:\r"
                                "K1: um 1 (von 8 auf 9)\r\rGesamtanzahl erh\xC3\xB6hen?"));
    EXPECT_TRUE(totalGrowthQuestion(db(), {}).isEmpty());
}

// The question is asked before the lock: when another workstation books meanwhile so that the
// count now needs a higher total than the one agreed to, nothing is written.
TEST_F(StockTaking, ACountThatAnotherWorkstationsBookingPushesAboveTheTotalIsNotWritten) {
    ASSERT_FALSE(stockCountGrowth(db(), key, 8)) << "8 fits before the other workstation issues";
    ASSERT_NO_FATAL_FAILURE(otherStationIssuesOne());
    const QByteArray fileBefore = dbFileBytes();
    EXPECT_EQ(writeStockCount(db(), key, 8, QString()).status, TStockTakingStatus::NotAgreed);
    EXPECT_EQ(writeStockCount(db(), key, 8, QString(), 8).status, TStockTakingStatus::NotAgreed);
    EXPECT_EQ(dbFileBytes(), fileBefore);
    EXPECT_TRUE(inventoryLines().empty());
    // Asked again on the state as it is now, and agreed.
    const std::optional<TTotalGrowth> growth = stockCountGrowth(db(), key, 8);
    ASSERT_TRUE(growth);
    EXPECT_EQ(growth->after, 9);
    ASSERT_TRUE(writeStockCount(db(), key, 8, QString(), growth->after).saved());
    auto fresh = reopen();
    EXPECT_EQ(fresh->getItemField(key, "cnt"), "8");
    EXPECT_EQ(fresh->getItemField(key, "total"), "9");
    EXPECT_EQ(createOwnersInfoList(*fresh, key, person, false)->Count(), 1) << "the issue is kept";
}

TEST_F(StockTaking, ACountWhoseSaveFailsLeavesNothing) {
    const QByteArray fileBefore = dbFileBytes();
    const size_t journalBefore = journal().size();
    {
        platform::ScopedFailingDiskSync failing;
        EXPECT_EQ(writeStockCount(db(), key, 2, QStringLiteral("x")).status, TStockTakingStatus::SaveFailed);
    }
    EXPECT_EQ(dbFileBytes(), fileBefore);
    EXPECT_EQ(journal().size(), journalBefore) << "no journal line for a count not saved";
    EXPECT_EQ(db().getItemField(key, "cnt"), "5") << "the image in memory is back as well";
    EXPECT_EQ(db().getLinkSetting(key, cab, "ct"), "5") << "and so is the cabinet's count";
    // A later save carries nothing of it.
    ASSERT_TRUE(order(tmOrder, 1).execute());
    EXPECT_EQ(reopen()->getItemField(key, "cnt"), "6");
}

TEST_F(StockTaking, AnotherWorkstationsLockRefusesAndItsChangesStay) {
    {
        SecondProcess other(
            QStringLiteral("booking_helper"),
            {dir.path(), QStringLiteral("Data"), QStringLiteral("OTHER@PC"), QStringLiteral("hold-lock")});
        ASSERT_TRUE(other.started());
        ASSERT_EQ(other.line(), "held");
        const qsizetype shownBefore = shown.shown.size();
        EXPECT_EQ(writeStockCount(db(), key, 1, QString()).status, TStockTakingStatus::Refused);
        EXPECT_EQ(shown.shown.size(), shownBefore + 1) << "the blocked access is told once";
        EXPECT_EQ(other.finish(), 0);
    }
    EXPECT_EQ(reopen()->getItemField(key, "cnt"), "5");
    EXPECT_TRUE(inventoryLines().empty());

    // The other workstation issues a copy while this one still has the older state in memory:
    // the count goes onto the current state and the issue stays.
    ASSERT_NO_FATAL_FAILURE(otherStationIssuesOne());
    ASSERT_TRUE(writeStockCount(db(), key, 3, QString()).saved());
    auto fresh = reopen();
    EXPECT_EQ(fresh->getItemField(key, "cnt"), "3");
    const auto holders = createOwnersInfoList(*fresh, key, person, false);
    ASSERT_EQ(holders->Count(), 1) << "the other workstation's issue is kept";
    EXPECT_EQ(inventoryLines().size(), 1u);
}

TEST_F(StockTaking, WithoutTheKeysRightNothingIsWritten) {
    userAuth().Rights[UserCanEditKeys] = UaNo;
    EXPECT_EQ(writeStockCount(db(), key, 1, QString()).status, TStockTakingStatus::Denied);
    EXPECT_EQ(reopen()->getItemField(key, "cnt"), "5");
    EXPECT_TRUE(inventoryLines().empty());
}

TEST_F(StockTaking, TheDialogRefusesTextThatIsNoCount) {
    bool shownSaveEnabled = true;
    const bool stored = showIventurForm(key, nullptr, [&](TIventurForm& form) {
        EXPECT_EQ(form.CntEd->text(), QStringLiteral("5"));
        shownSaveEnabled = form.SaveBtn->isEnabled();
        for (const char* text : {"", "abc", "-1"}) {
            shown.requests.clear();
            form.CntEd->setText(QString::fromLatin1(text));
            EXPECT_FALSE(form.saveBtnClick()) << text;
            // A negative count is ignored without a message; text that is no count is told.
            EXPECT_EQ(lastMessage(), QString(text) == "-1" ? QString() : IventurFormUnit::GetText(1)) << text;
            EXPECT_FALSE(form.result() == QDialog::Accepted) << "the dialog stays open";
            EXPECT_EQ(db().getItemField(key, "cnt"), "5") << "nothing stored for " << text;
        }
        form.CntEd->setText(QStringLiteral("4"));
        form.RemEd->setText(QStringLiteral("Inventur Mai"));
        EXPECT_TRUE(form.saveBtnClick());
        return form.result();
    });
    EXPECT_FALSE(shownSaveEnabled) << "nothing to take over before a change";
    EXPECT_TRUE(stored);
    EXPECT_EQ(reopen()->getItemField(key, "cnt"), "4");
    ASSERT_EQ(inventoryLines().size(), 1u);
    EXPECT_FALSE(showIventurForm(key, nullptr, [](TIventurForm& form) {
        form.reject();
        return form.result();
    }));
}

} // namespace
} // namespace clavora::test
