// The filing of a receipt's document on every booked key (one lock, one bracket, one save)
// against what can go wrong meanwhile: another process booking on the same data file, a save
// that fails midway, the filing process killed. Every key carries the document or none does, and
// the journal names the document once per key exactly when the file has it.
#include "handover/TransferUnit.h"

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
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <map>
#include <memory>
#include <vector>

#include <sys/uio.h>

using namespace clavora;

namespace {

class ReceiptFilingSafety : public test::BookingFixture {
protected:
    static constexpr int kKeys = 150;
    static constexpr int kFixtureCopies = 2;

    // kKeys keys of the cabinet and two copies of the fixture's key issued to the person in one
    // booking; the fixture's key has stock for another station's bookings.
    void SetUp() override {
        BookingFixture::SetUp();
        {
            TUpdateBracket bracket(db());
            db().setItemField(key, "cnt", "1000000");
            db().setItemField(key, "total", "1000000");
            setCabinetCounts(key, "1000000", "1000000");
            for (int i = 0; i < kKeys; ++i) {
                const int64_t k =
                    item(rcKey, {{"n", "Beleg " + QByteArray::number(i)}, {"cnt", "1"}, {"total", "1"}});
                link(k, cab);
                setCabinetCounts(k, "1", "1");
                keys.push_back(k);
            }
            ASSERT_TRUE(bracket.commit());
        }
        TTransferOrderList list;
        for (const int64_t k : keys) {
            TTransferOrder o;
            o.ItemId = k;
            o.Count = 1;
            o.Date = GetLocalPackedDate();
            setOrderEndpoints(o, tmIssue, person, cab);
            list.add(o);
        }
        for (int i = 0; i < kFixtureCopies; ++i) list.add(order(tmIssue, 1, person));
        ASSERT_TRUE(list.execute(&done).ok);
        ASSERT_EQ(done.count(), kKeys + kFixtureCopies);
        waitForHistorySyncs();
    }

    [[nodiscard]] bool file(const QString& number) {
        return done.recordDocument(number, GetLocalPackedDate(), QUuid::createUuid(), tmIssue);
    }

    // The document number of each of the person's holder lines, as the file has it.
    std::map<QString, QString> numbersInFile() const {
        auto fresh = reopen();
        std::map<QString, QString> out;
        std::vector<int64_t> all = keys;
        all.push_back(key);
        for (const int64_t k : all) {
            const auto lines = createOwnersInfoList(*fresh, k, person, false);
            for (int32_t i = 0; i < lines->Count(); ++i)
                out[lines->item(i)->GUID] = lines->item(i)->DocNumber;
        }
        return out;
    }

    // The journal's document lines: per number, the holder lines named.
    std::map<QString, QStringList> journalledNumbers() {
        resetHistoryUnit();
        setHistoryDataFolder(dir.path());
        setHistoryLogSubfolder(QStringLiteral("Log"));
        setHistoryDatabase(&db());
        std::map<QString, QStringList> out;
        for (const QByteArrayList& items : journal())
            if (historyItemValue(items, "a") == "Pdf")
                out[QString::fromUtf8(historyItemValue(items, "sqnr"))].append(
                    QString::fromUtf8(historyItemValue(items, "lig")));
        return out;
    }

    // Every holder line of the person carries the same number (empty: none has one); the journal
    // names, for each number it holds, every line once; the one on the lines is the last of them.
    QString expectWholeFiling(const QStringList& saidFiled) {
        const std::map<QString, QString> numbers = numbersInFile();
        EXPECT_EQ(numbers.size(), std::size_t(kKeys + kFixtureCopies)) << "a holding lost";
        QSet<QString> distinct;
        QSet<QString> lines;
        for (const auto& [guid, number] : numbers) {
            distinct.insert(number);
            lines.insert(guid);
        }
        EXPECT_EQ(distinct.size(), 1) << "some keys carry another document: "
                                      << QStringList(distinct.values()).join(u',').toStdString();
        const QString onLines = distinct.isEmpty() ? QString() : *distinct.begin();
        const std::map<QString, QStringList> journalled = journalledNumbers();
        for (const auto& [number, ligs] : journalled) {
            SCOPED_TRACE(number.toStdString());
            EXPECT_EQ(ligs.size(), kKeys + kFixtureCopies)
                << "the journal names the document on some keys only";
            EXPECT_EQ(QSet<QString>(ligs.begin(), ligs.end()), lines)
                << "a line journalled twice or not at all";
        }
        for (const QString& n : saidFiled)
            EXPECT_TRUE(journalled.count(n)) << n.toStdString() << " said filed";
        if (!onLines.isEmpty()) {
            EXPECT_TRUE(journalled.count(onLines)) << "the keys' document is not in the journal";
            // Numbers are filed in order: none in the journal after the one the keys carry.
            for (const auto& [number, ligs] : journalled)
                EXPECT_LE(number.mid(1).toInt(), onLines.mid(1).toInt()) << number.toStdString();
        } else {
            EXPECT_TRUE(journalled.empty()) << "a document journalled that no key carries";
        }
        return onLines;
    }

    QStringList pendingFiles() const {
        return QDir(dir.path()).entryList({QStringLiteral("*.alp")}, QDir::Files | QDir::Hidden);
    }

    std::vector<int64_t> keys;
    TDoneTransfersList done;
};

// Another workstation issues and takes back copies of one of the filed keys, over and over,
// while this one files receipts on the person's keys: both write that key's holder lines. Each
// filing that says it filed is on every key; the other station's bookings are all kept.
TEST_F(ReceiptFilingSafety, AnotherProcessBookingOnTheSameKeysLosesNothingOfEither) {
    test::SecondProcess other(QStringLiteral("booking_helper"),
                              {dir.path(), QStringLiteral("Data"), QStringLiteral("OTHER@PC2"),
                               QStringLiteral("churn"), QString::number(key), QString::number(cab),
                               QString::number(person2), QStringLiteral("120"),
                               QString::number(QRandomGenerator::global()->bounded(1000))});
    ASSERT_TRUE(other.started());
    QStringList filed;
    int refused = 0;
    // Filings follow each other for as long as the other station books.
    QByteArray result;
    for (int round = 1; result.isEmpty(); ++round) {
        ASSERT_LT(round, 500) << "the other station never ended";
        const QString number = QStringLiteral("R") + QString::number(round);
        if (file(number)) {
            filed << number;
        } else {
            // Refused for the lock the other station held past the wait: nothing written.
            ++refused;
            ASSERT_LT(refused, 20) << "the lock never came";
        }
        waitForHistorySyncs();
        const std::map<QString, QString> numbers = numbersInFile();
        if (!filed.isEmpty()) {
            for (const auto& [guid, n] : numbers)
                EXPECT_EQ(n, filed.back()) << round << ' ' << guid.toStdString();
        }
        result = other.line(1);
    }
    ASSERT_TRUE(result.startsWith("result ")) << result.constData();
    EXPECT_EQ(other.finish(), 0);
    std::cout << "filings " << filed.size() << " (refused " << refused << "), other station's bookings "
              << result.split(' ').value(1).toInt() << std::endl;
    ASSERT_FALSE(filed.isEmpty());
    EXPECT_EQ(expectWholeFiling(filed), filed.back());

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
    EXPECT_EQ(fresh->getItemField(key, "cnt").toInt(),
              1000000 - kFixtureCopies - (parts[2].toInt() - parts[3].toInt()));
}

// The filing's save fails: its write stops midway (the disk full), or the data do not reach the
// disk. Nothing reaches the file or the journal, the database in memory is as the file is, and
// the same filing afterwards puts the document on every key once.
TEST_F(ReceiptFilingSafety, ASaveThatFailsMidwayFilesTheDocumentOnNoKey) {
    enum class Fault { WriteStopsMidway, SyncFails };
    const std::pair<const char*, Fault> cases[] = {{"the write stops midway", Fault::WriteStopsMidway},
                                                   {"the sync fails", Fault::SyncFails}};
    int round = 0;
    QStringList filed;
    for (const auto& [name, fault] : cases) {
        SCOPED_TRACE(name);
        const QString number = QStringLiteral("R") + QString::number(++round);
        waitForHistorySyncs();
        const QByteArray before = dbFileBytes();
        const std::size_t journalBefore = journal().size();
        bool result = true;
        if (fault == Fault::WriteStopsMidway) {
            const clavora::test::ScopedSaveStoppingMidway full;
            result = file(number);
            EXPECT_GE(full.calls, 2);
        } else {
            const platform::ScopedFailingDiskSync failing;
            result = file(number);
        }
        EXPECT_FALSE(result) << "a filing that was not saved said it was";
        EXPECT_EQ(dbFileBytes(), before) << "the file was changed";
        EXPECT_TRUE(pendingFiles().isEmpty());
        waitForHistorySyncs();
        EXPECT_EQ(journal().size(), journalBefore) << "lines of a filing that was not saved";
        EXPECT_FALSE(db().isModified());
        for (const int64_t k : {keys.front(), keys.back(), key}) {
            const auto lines = createOwnersInfoList(db(), k, person, false);
            ASSERT_GT(lines->Count(), 0);
            EXPECT_EQ(lines->item(0)->DocNumber, filed.isEmpty() ? QString() : filed.back())
                << k << " the database in memory keeps the failed filing";
        }
        EXPECT_EQ(expectWholeFiling(filed), filed.isEmpty() ? QString() : filed.back());

        // The same filing once the disk works again.
        ASSERT_TRUE(file(number)) << lastMessage().toStdString();
        filed << number;
        waitForHistorySyncs();
        EXPECT_EQ(journal().size(), journalBefore + std::size_t(kKeys + kFixtureCopies));
        EXPECT_EQ(expectWholeFiling(filed), number);
    }
}

// A second process files receipts on the person's keys over and over and is killed at a random
// moment, three times; each time the next start replays what the killed run saved. Every key
// carries the same document, and the journal names each filed document on every key once.
TEST_F(ReceiptFilingSafety, AProcessKilledWhileItFilesLeavesTheDocumentOnAllKeysOrNone) {
    const quint32 seed = QRandomGenerator::global()->generate();
    std::cout << "kill seed " << seed << std::endl;
    QRandomGenerator random(seed);
    int next = 1; // each run's numbers follow those of the run before
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        QStringList saidFiled;
        {
            test::SecondProcess filer(QStringLiteral("journal_kill_helper"),
                                      {dir.path(), QStringLiteral("Data"), QStringLiteral("file"),
                                       QString::number(person), QString::number(next),
                                       QStringLiteral("1000")});
            ASSERT_TRUE(filer.started());
            ASSERT_EQ(filer.line(), "ready");
            const int whole = static_cast<int>(random.bounded(3));
            for (int i = 0; i < whole; ++i) {
                const QByteArray line = filer.line();
                ASSERT_TRUE(line.startsWith("filed ")) << line.constData();
                saidFiled << QStringLiteral("R") + QString::fromLatin1(line.mid(6));
            }
            QThread::msleep(random.bounded(1500));
            filer.kill();
        }
        test::SecondProcess start(QStringLiteral("journal_kill_helper"),
                                  {dir.path(), QStringLiteral("Data"), QStringLiteral("start")});
        const QByteArray answer = start.line();
        ASSERT_TRUE(answer.startsWith("replayed ")) << answer.constData();
        EXPECT_EQ(start.finish(), 0);
        const QString onKeys = expectWholeFiling(saidFiled);
        if (!saidFiled.isEmpty()) {
            EXPECT_GE(onKeys.mid(1).toInt(), saidFiled.back().mid(1).toInt())
                << "a filing said done was lost";
        }
        next = std::max(next, onKeys.mid(1).toInt()) + 1;
        std::cout << "round " << round << ": " << saidFiled.size() << " said filed, keys carry "
                  << onKeys.toStdString() << std::endl;
    }
}

} // namespace
