// The basket's booking of many keys against what can go wrong meanwhile: another process booking
// from the same cabinet, a save that fails midway, the booking process killed. The file holds
// all of an apply or nothing of it, and the journal names every saved movement once.
#include "handover/BasketControllerUnit.h"

#include "BookingFixture.h"
#include "database/HolderUnit.h"
#include "database/MiniDBInternal.h"
#include "platform/OsFile.h"
#include "support/SaveStopsMidway.h"
#include "support/SecondProcess.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <memory>
#include <vector>

#include <sys/uio.h>

using namespace clavora;
using Outcome = TBasketController::TApplyOutcome;

namespace {

class BasketBookingSafety : public test::BookingFixture {
protected:
    static constexpr int kKeys = 200;

    void SetUp() override {
        BookingFixture::SetUp();
        TUpdateBracket bracket(db());
        for (int i = 0; i < kKeys; ++i) {
            const int64_t k =
                item(rcKey, {{"n", "Korb " + QByteArray::number(i)}, {"cnt", "1"}, {"total", "1"}});
            link(k, cab);
            setCabinetCounts(k, "1", "1");
            keys.push_back(k);
        }
        ASSERT_TRUE(bracket.commit());
    }

    // One apply after "All rows": every basket key issued to the holder, or the holder's basket
    // keys taken back.
    TBasketController::TApplyResult applyBasket(TBasketTable& table, TBasketMode mode, int64_t holder) {
        TBasketController basket(table);
        if (!basket.startMode(mode)) return {};
        if (mode != bmTakeBack) basket.chooseHolder(basket.form().holders.indexOfId(holder));
        basket.setOverview(false);
        basket.markAllRows();
        return basket.apply();
    }
    void fillIssue(TBasketTable& table) const {
        for (const int64_t k : keys) table.addItem(k, QString(), 0, false, 1);
    }
    void fillTakeBack(TBasketTable& table, int64_t holder, const std::vector<int64_t>& of) {
        for (const int64_t k : of) {
            const auto lines = createOwnersInfoList(db(), k, holder, false);
            for (int32_t i = 0; i < lines->Count(); ++i) (void)table.addHolding(*lines->item(i));
        }
    }

    void fillTakeBack(TBasketTable& table, int64_t holder) { fillTakeBack(table, holder, cabinetKeys()); }
    // The basket keys and the fixture's key.
    std::vector<int64_t> cabinetKeys() const {
        std::vector<int64_t> all = keys;
        all.push_back(key);
        return all;
    }

    // The GUIDs of the copies of the cabinet's keys the holder (0: anybody) has in the file now.
    QSet<QString> heldGuids(int64_t holder) const {
        auto fresh = reopen();
        QSet<QString> guids;
        for (const int64_t k : cabinetKeys()) {
            const auto lines = createOwnersInfoList(*fresh, k, holder, false);
            for (int32_t i = 0; i < lines->Count(); ++i) guids.insert(lines->item(i)->GUID);
        }
        return guids;
    }

    // The journal's issue and return lines: each saved movement is named once, every return
    // ends an issue, and the issues not yet returned are the copies the file has out.
    void expectJournalMatchesFile() {
        resetHistoryUnit();
        setHistoryDataFolder(dir.path());
        setHistoryLogSubfolder(QStringLiteral("Log"));
        setHistoryDatabase(&db());
        QSet<QString> issued, returned;
        qsizetype issueLines = 0, returnLines = 0;
        for (const QByteArrayList& items : journal()) {
            const QByteArray kind = historyItemValue(items, "a");
            if (kind == historyTransferKind(tmIssue)) {
                ++issueLines;
                issued.insert(QString::fromUtf8(historyItemValue(items, "lig")));
            } else if (kind == historyTransferKind(tmReturn)) {
                ++returnLines;
                returned.insert(QString::fromUtf8(historyItemValue(items, "prelig")));
            }
        }
        EXPECT_EQ(issued.size(), issueLines) << "an issue written twice";
        EXPECT_EQ(returned.size(), returnLines) << "a return written twice";
        EXPECT_TRUE(issued.contains(returned)) << "a return of an issue that has no line";
        EXPECT_EQ(issued - returned, heldGuids(0)) << "the journal and the file disagree";
    }

    QStringList pendingFiles() const {
        return QDir(dir.path()).entryList({QStringLiteral("*.alp")}, QDir::Files | QDir::Hidden);
    }

    std::vector<int64_t> keys;
};

// Another workstation issues and takes back copies of a key of the same cabinet, over and over,
// while this one books the basket to a person and back: both write the cabinet's record. What
// each says it booked is in the file, nothing more, and the journal names each movement once.
TEST_F(BasketBookingSafety, AnotherProcessBookingFromTheSameCabinetLosesNothingOfEither) {
    db().setItemField(key, "cnt", "1000000");
    db().setItemField(key, "total", "1000000");
    setCabinetCounts(key, "1000000", "1000000");
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    test::SecondProcess other(QStringLiteral("booking_helper"),
                              {dir.path(), QStringLiteral("Data"), QStringLiteral("OTHER@PC2"),
                               QStringLiteral("churn"), QString::number(key), QString::number(cab),
                               QString::number(person2), QStringLiteral("150"),
                               QString::number(QRandomGenerator::global()->bounded(1000))});
    ASSERT_TRUE(other.started());
    int issues = 0, returns = 0, refused = 0;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const bool issue = round % 2 == 0;
        TBasketTable table;
        if (issue)
            fillIssue(table);
        else
            fillTakeBack(table, person);
        const auto r = applyBasket(table, issue ? bmIssueToPerson : bmTakeBack, person);
        const QSet<QString> held = heldGuids(person);
        if (r.outcome == Outcome::Refused) {
            // The other workstation held the lock past the wait: nothing of the basket booked.
            ++refused;
            EXPECT_EQ(table.itemCount(), kKeys);
            EXPECT_EQ(held.size(), issue ? 0 : kKeys);
            --round;
            ASSERT_LT(refused, 20) << "the lock never came";
            continue;
        }
        ASSERT_EQ(r.outcome, Outcome::Booked) << lastMessage().toStdString();
        EXPECT_EQ(r.booked, kKeys);
        EXPECT_FALSE(table.hasAnyItems());
        EXPECT_EQ(held.size(), issue ? kKeys : 0);
        (issue ? issues : returns) += 1;
    }
    const QByteArray result = other.line();
    ASSERT_TRUE(result.startsWith("result ")) << result.constData();
    EXPECT_EQ(other.finish(), 0);
    const QList<QByteArray> parts = result.split(' ');
    ASSERT_GE(parts.size(), 5);
    const int theirIssued = parts[2].toInt(), theirReturned = parts[3].toInt();
    QSet<QString> theirs;
    if (parts[4] != "-")
        for (const QByteArray& g : parts[4].split(',')) theirs.insert(QString::fromLatin1(g));
    std::cout << "basket applies " << issues + returns << " (refused " << refused
              << "), other station's bookings " << parts[1].toInt() << std::endl;

    auto fresh = reopen();
    const auto lines = createOwnersInfoList(*fresh, key, person2, false);
    QSet<QString> heldThere;
    for (int32_t i = 0; i < lines->Count(); ++i) heldThere.insert(lines->item(i)->GUID);
    EXPECT_EQ(heldThere, theirs) << "the other station's bookings are the file's";
    const int out = theirIssued - theirReturned;
    EXPECT_EQ(fresh->getItemField(key, "cnt").toInt(), 1000000 - out);
    EXPECT_EQ(fresh->getLinkSetting(cab, key, "ct").toInt(), 1000000 - out);
    for (const int64_t k : keys) {
        EXPECT_EQ(fresh->getItemField(k, "cnt"), "1") << k;
        EXPECT_EQ(fresh->getLinkSetting(cab, k, "ct"), "1") << k;
    }
    expectJournalMatchesFile();
}

// The save of the apply fails: its write stops midway (the disk full), or the data do not reach
// the disk. Issuing all keys, and taking keys back where one row was taken back elsewhere
// meanwhile (the list's changes thrown away and the rows before it booked again): nothing
// reaches the file or the journal, the basket keeps its rows, the database in memory is as the
// file is, and the same apply afterwards books once.
TEST_F(BasketBookingSafety, ASaveThatFailsMidwayBooksNothingOfTheBasket) {
    enum class Fault { WriteStopsMidway, SyncFails };
    struct Case {
        const char* name;
        Fault fault;
        bool takeBack;
    };
    const Case cases[] = {
        {"issue, the write stops midway", Fault::WriteStopsMidway, false},
        {"issue, the sync fails", Fault::SyncFails, false},
        {"take-back with a failing row, the write stops midway", Fault::WriteStopsMidway, true},
        {"take-back with a failing row, the sync fails", Fault::SyncFails, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBasketTable table;
        TBasketMode mode = bmIssueToPerson;
        int32_t expectedBooked = kKeys;
        if (c.takeBack) {
            {
                TBasketTable issue;
                fillIssue(issue);
                ASSERT_EQ(applyBasket(issue, bmIssueToPerson, person).outcome, Outcome::Booked);
            }
            // Two copies of the fixture's key in the middle of the rows; another clerk takes the
            // second back meanwhile, so that its row fails.
            for (int i = 0; i < 2; ++i) {
                TTransferOrder o = order(tmIssue, 1, person);
                ASSERT_TRUE(o.execute());
            }
            const std::vector<int64_t> firstHalf(keys.begin(), keys.begin() + kKeys / 2);
            const std::vector<int64_t> secondHalf(keys.begin() + kKeys / 2, keys.end());
            fillTakeBack(table, person, firstHalf);
            fillTakeBack(table, person, {key});
            fillTakeBack(table, person, secondHalf);
            ASSERT_EQ(table.itemCount(), kKeys + 2);
            const int32_t failing = kKeys / 2 + 2;
            ASSERT_EQ(table.row(failing)->ItemId, key);
            TBasketTable elsewhere;
            (void)elsewhere.addHolding(*table.row(failing)->Holding);
            ASSERT_EQ(applyBasket(elsewhere, bmTakeBack, person).outcome, Outcome::Booked);
            mode = bmTakeBack;
            expectedBooked = failing - 1;
        } else {
            fillIssue(table);
        }
        waitForHistorySyncs();
        const QByteArray before = dbFileBytes();
        const std::size_t journalBefore = journal().size();
        const QSet<QString> heldBefore = heldGuids(person);
        TBasketController::TApplyResult r;
        if (c.fault == Fault::WriteStopsMidway) {
            const clavora::test::ScopedSaveStoppingMidway full;
            r = applyBasket(table, mode, person);
            EXPECT_GE(full.calls, 2);
        } else {
            const platform::ScopedFailingDiskSync failing;
            r = applyBasket(table, mode, person);
        }
        EXPECT_EQ(r.outcome, Outcome::Refused);
        EXPECT_EQ(r.booked, 0);
        EXPECT_EQ(dbFileBytes(), before) << "the file was changed";
        EXPECT_TRUE(pendingFiles().isEmpty());
        EXPECT_EQ(journal().size(), journalBefore) << "lines of a booking that was not saved";
        const int32_t rows = table.itemCount();
        EXPECT_EQ(rows, c.takeBack ? kKeys + 2 : kKeys) << "the basket keeps its rows";
        EXPECT_EQ(heldGuids(person), heldBefore);
        // The database in memory threw the booking away: it has what the file has.
        EXPECT_EQ(db().getItemField(keys.front(), "cnt"), c.takeBack ? "0" : "1");
        EXPECT_EQ(db().getItemField(keys.back(), "cnt"), c.takeBack ? "0" : "1");

        // The same apply once the disk works again.
        const auto again = applyBasket(table, mode, person);
        EXPECT_EQ(again.outcome, c.takeBack ? Outcome::PartlyBooked : Outcome::Booked)
            << lastMessage().toStdString();
        EXPECT_EQ(again.booked, expectedBooked);
        waitForHistorySyncs();
        EXPECT_EQ(journal().size(), journalBefore + std::size_t(expectedBooked));
        EXPECT_EQ(table.itemCount(), rows - expectedBooked);
        expectJournalMatchesFile();
        // The rest go back for the next case.
        TBasketTable rest;
        fillTakeBack(rest, person);
        if (rest.hasAnyItems()) {
            ASSERT_EQ(applyBasket(rest, bmTakeBack, person).outcome, Outcome::Booked);
        }
        ASSERT_TRUE(heldGuids(person).isEmpty());
    }
}

// The basket's keys go back while another workstation books from the same cabinet, and the
// pass that removes the person's side of the ended links cannot write: the take-back fails
// whole (its rows stay, nothing of it reaches the file or the journal, every key is still held
// with both sides of its link) and the other workstation's bookings are all kept. Once the
// holder's list can be written, the same take-back books every key.
TEST_F(BasketBookingSafety, ATakeBackWhoseHoldersSideCannotBeWrittenBooksNothingOfIt) {
    db().setItemField(key, "cnt", "1000000");
    db().setItemField(key, "total", "1000000");
    setCabinetCounts(key, "1000000", "1000000");
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    {
        TBasketTable issue;
        fillIssue(issue);
        ASSERT_EQ(applyBasket(issue, bmIssueToPerson, person).outcome, Outcome::Booked);
    }
    test::SecondProcess other(QStringLiteral("booking_helper"),
                              {dir.path(), QStringLiteral("Data"), QStringLiteral("OTHER@PC2"),
                               QStringLiteral("churn"), QString::number(key), QString::number(cab),
                               QString::number(person2), QStringLiteral("60"),
                               QString::number(QRandomGenerator::global()->bounded(1000))});
    ASSERT_TRUE(other.started());
    const auto applyUntilNotRefusedByLock = [&](TBasketTable& table, bool holderSideFails) {
        for (int attempt = 0; attempt < 20; ++attempt) {
            // Every take-back writes its key's holder line; the pass over the person's list
            // after them is the write that fails.
            if (holderSideFails) setHolderWritesBeforeFailure(kKeys);
            const auto r = applyBasket(table, bmTakeBack, person);
            const int left = setHolderWritesBeforeFailure(-1);
            // Refused for the lock: nothing was written, the seam untouched.
            if (r.outcome == Outcome::Refused && (!holderSideFails || left == kKeys)) continue;
            return r;
        }
        ADD_FAILURE() << "the lock never came";
        return TBasketController::TApplyResult{};
    };
    TBasketTable table;
    fillTakeBack(table, person);
    ASSERT_EQ(table.itemCount(), kKeys);
    const auto failed = applyUntilNotRefusedByLock(table, true);
    EXPECT_EQ(failed.outcome, Outcome::Refused);
    EXPECT_EQ(failed.booked, 0);
    EXPECT_EQ(table.itemCount(), kKeys) << "the basket keeps its rows";
    EXPECT_TRUE(pendingFiles().isEmpty());
    {
        auto fresh = reopen();
        for (const int64_t k : keys) {
            EXPECT_EQ(fresh->getItemField(k, "cnt"), "0") << k;
            EXPECT_TRUE(fresh->isLinkedTo(k, rcPerson, person)) << k << " the key's side";
            EXPECT_TRUE(fresh->isLinkedTo(person, rcKey, k)) << k << " the holder's side";
        }
    }
    const QSet<QString> held = heldGuids(person);
    EXPECT_EQ(held.size(), kKeys);
    waitForHistorySyncs();
    for (const QByteArrayList& items : journal()) {
        if (historyItemValue(items, "a") == historyTransferKind(tmReturn)) {
            EXPECT_FALSE(held.contains(QString::fromUtf8(historyItemValue(items, "prelig"))))
                << "a return journalled that was not booked";
        }
    }

    const auto booked = applyUntilNotRefusedByLock(table, false);
    ASSERT_EQ(booked.outcome, Outcome::Booked) << lastMessage().toStdString();
    EXPECT_EQ(booked.booked, kKeys);
    EXPECT_FALSE(table.hasAnyItems());
    const QByteArray result = other.line();
    ASSERT_TRUE(result.startsWith("result ")) << result.constData();
    EXPECT_EQ(other.finish(), 0);
    const QList<QByteArray> parts = result.split(' ');
    ASSERT_GE(parts.size(), 5);
    QSet<QString> theirs;
    if (parts[4] != "-")
        for (const QByteArray& g : parts[4].split(',')) theirs.insert(QString::fromLatin1(g));

    auto fresh = reopen();
    const auto lines = createOwnersInfoList(*fresh, key, person2, false);
    QSet<QString> heldThere;
    for (int32_t i = 0; i < lines->Count(); ++i) heldThere.insert(lines->item(i)->GUID);
    EXPECT_EQ(heldThere, theirs) << "the other station's bookings are the file's";
    EXPECT_EQ(fresh->getItemField(key, "cnt").toInt(), 1000000 - (parts[2].toInt() - parts[3].toInt()));
    for (const int64_t k : keys) {
        EXPECT_EQ(fresh->getItemField(k, "cnt"), "1") << k;
        EXPECT_FALSE(fresh->isLinkedTo(k, rcPerson, person)) << k;
        EXPECT_FALSE(fresh->isLinkedTo(person, rcKey, k)) << k;
    }
    EXPECT_TRUE(heldGuids(person).isEmpty());
    expectJournalMatchesFile();
}

// A second process books the basket (all keys out to a person, all back) and is killed at a
// random moment, three times; each time the next start replays what the killed run saved. The
// file holds every key of an apply or none of them, and the journal names each saved movement
// once.
TEST_F(BasketBookingSafety, AProcessKilledWhileItBooksTheBasketLeavesAllOrNothing) {
    const quint32 seed = QRandomGenerator::global()->generate();
    std::cout << "kill seed " << seed << std::endl;
    QRandomGenerator random(seed);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        {
            test::SecondProcess booker(QStringLiteral("journal_kill_helper"),
                                       {dir.path(), QStringLiteral("Data"), QStringLiteral("basket"),
                                        QString::number(cab), QString::number(person),
                                        QStringLiteral("1000")});
            ASSERT_TRUE(booker.started());
            ASSERT_EQ(booker.line(), "ready");
            const int whole = static_cast<int>(random.bounded(3));
            for (int i = 0; i < whole; ++i) ASSERT_TRUE(booker.line().startsWith("booked"));
            QThread::msleep(random.bounded(1500));
            booker.kill();
        }
        test::SecondProcess start(QStringLiteral("journal_kill_helper"),
                                  {dir.path(), QStringLiteral("Data"), QStringLiteral("start")});
        const QByteArray answer = start.line();
        ASSERT_TRUE(answer.startsWith("replayed ")) << answer.constData();
        EXPECT_EQ(start.finish(), 0);
        const int held = int(heldGuids(person).size());
        EXPECT_TRUE(held == 0 || held == kKeys + 1) << held << " of " << kKeys + 1 << " keys held";
        expectJournalMatchesFile();
    }
}

} // namespace
