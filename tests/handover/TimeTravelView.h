#pragma once
// What a view of a past moment shows, and a clock that moves on at every reading, for tests of
// bookings that take their time.
#include "database/TimeBackUnit.h"
#include "platform/Clock.h"
#include "platform/DateTimeValue.h"

#include <QString>
#include <gtest/gtest.h>

namespace clavora::test {

// A clock that moves on at every reading, as the clock of a long booking does.
class MovingClock final : public platform::Clock {
public:
    explicit MovingClock(const QDateTime& startUtc) : m_utc(startUtc) {}
    QDateTime now() const override { return tick().toLocalTime(); }
    QDateTime utcNow() const override { return tick(); }
    qint64 monotonicMs() const override { return m_monotonic; }
    void sleepMs(qint64 ms) override { m_utc = m_utc.addMSecs(ms); }

private:
    QDateTime tick() const {
        m_utc = m_utc.addMSecs(kStepMs);
        m_monotonic += kStepMs;
        return m_utc;
    }
    static constexpr qint64 kStepMs = 137;
    mutable QDateTime m_utc;
    mutable qint64 m_monotonic = 1000000;
};

// The database of the data folder as the view of the moment shows it: the month's snapshot and
// the change journal replayed up to the moment (its changes listed when asked).
inline TAdaReplay viewAt(const QString& dataFolder, platform::TDateTime moment,
                         TChangeList* changes = nullptr) {
    TTimebackLog log(timeTravelFolderOf(dataFolder));
    QString snapshot;
    TAdaReplay replay;
    if (lookupSnapshot(&log, moment, snapshot) != tlFound) {
        ADD_FAILURE() << "no snapshot of " << monthText(moment).constData();
        return replay;
    }
    EXPECT_EQ(replay.loadFile(snapshot), rOk);
    EXPECT_TRUE(readChangeJournal(replay, snapshot, moment, true, nullptr, changes));
    return replay;
}

// A database file as saved.
inline TAdaReplay savedFile(const QString& path) {
    TAdaReplay file;
    EXPECT_EQ(file.loadFile(path), rOk);
    return file;
}

} // namespace clavora::test
