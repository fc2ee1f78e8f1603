// Four workstations issue and take back copies of one key of one shared cabinet at the same
// time, each its own process.
#include "BookingFixture.h"
#include "support/SecondProcess.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace clavora;

namespace {

// Checks what several helper processes report about their bookings against the database file and
// the journal they leave behind. The parent saves the starting stock, starts the helpers and then
// collects one result line from each, adding up bookings and copies still out. Only when all have
// ended does it reopen the database and compare counters, link settings, holder lines and journal
// with those sums.
class BookingReliability : public test::BookingFixture {};

TEST_F(BookingReliability, FourWorkstationsLoseNoBooking) {
    constexpr int kStations = 4;
    constexpr int kRounds = 60;
    db().setItemField(key, "cnt", "500");
    db().setItemField(key, "total", "500");
    setCabinetCounts(key, "500", "500");
    std::vector<int64_t> persons{person, person2, item(rcPerson, {{"n", "P3"}}),
                                 item(rcPerson, {{"n", "P4"}})};
    // The helpers read the records from the folder, not from this process's image, so the starting
    // stock has to be on disk before the first one starts.
    ASSERT_TRUE(db().flushCacheAndSaveDB());

    // Starting and waiting are two loops: waiting for an answer inside this one would let the
    // stations work one after another.
    std::vector<std::unique_ptr<test::SecondProcess>> stations;
    for (int i = 0; i < kStations; ++i) {
        stations.push_back(std::make_unique<test::SecondProcess>(
            QStringLiteral("booking_helper"),
            QStringList{dir.path(), QStringLiteral("Data"), QStringLiteral("WS%1@PC%1").arg(i),
                        QStringLiteral("churn"), QString::number(key), QString::number(cab),
                        QString::number(persons[size_t(i)]), QString::number(kRounds),
                        QString::number(1000 + i)}));
        ASSERT_TRUE(stations.back()->started());
    }
    int booked = 0, out = 0;
    std::vector<QStringList> heldGuids;
    for (auto& s : stations) {
        const QByteArray answer = s->line(600000);
        const QList<QByteArray> parts = answer.split(' ');
        ASSERT_EQ(parts.size(), 7) << answer.constData();
        ASSERT_EQ(parts[0], "result");
        EXPECT_EQ(parts[5], "0") << "no station was refused the access lock";
        booked += parts[1].toInt();
        EXPECT_GE(parts[1].toInt(), kRounds / 2) << "most bookings of a station succeed";
        out += parts[2].toInt() - parts[3].toInt();
        heldGuids.push_back(parts[4] == "-" ? QStringList() : QString::fromLatin1(parts[4]).split(u','));
        EXPECT_EQ(s->finish(), 0);
    }

    auto fresh = reopen();
    // With 7 copies still out the count must read 493, while the total stays 500 because issuing
    // and taking back only move copies.
    const QByteArray left = QByteArray::number(500 - out);
    EXPECT_EQ(fresh->getItemField(key, "cnt"), left);
    EXPECT_EQ(fresh->getItemField(key, "total"), "500");
    EXPECT_EQ(fresh->getLinkSetting(key, cab, "ct"), left);
    EXPECT_EQ(fresh->getLinkSetting(cab, key, "ct"), left);
    EXPECT_EQ(fresh->getLinkSetting(key, cab, "tl"), "500");

    const auto lines = createOwnersInfoList(*fresh, key, 0, true);
    QStringList allHeld, found;
    for (const QStringList& g : heldGuids) allHeld += g;
    for (int32_t i = 0; i < lines->Count(); ++i) {
        EXPECT_EQ(lines->item(i)->Quantity, QStringLiteral("1"));
        found << lines->item(i)->GUID;
    }
    // Both lists are sorted because the lines need not stand in the order of the stations;
    // comparing lists, not sets, also shows a doubled GUID.
    allHeld.sort();
    found.sort();
    EXPECT_EQ(found, allHeld) << "no holder line left over or missing";

    resetHistoryUnit();
    setHistoryDataFolder(dir.path());
    setHistoryLogSubfolder(QStringLiteral("Log"));
    EXPECT_EQ(journal().size(), size_t(booked)) << "one journal line per booked order";
}

} // namespace
