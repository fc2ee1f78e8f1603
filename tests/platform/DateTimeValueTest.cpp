/*
 * Checks the conversion between QDateTime and a count of days as a double, where 0.0 is midnight
 * of 30 December 1899 and the fraction is the time of day. One table is run in both directions,
 * then the edges of reading are tried.
 */
#include "platform/DateTimeValue.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using namespace clavora::platform;

TEST(DateTimeValue, WallClockRoundTrips) {
    struct Case {
        QDateTime dt;
        double value;
    };
    // 18:00 is 18/24 of a day, hence .75. Before day 0 the fraction still adds to the size of the
    // number: 29 December is day -1 and 06:00 a quarter, giving -1.25 and not -0.75.
    const Case cases[] = {
        {QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC), 0.0},
        {QDateTime(QDate(1900, 1, 1), QTime(12, 0), Qt::UTC), 2.5},
        {QDateTime(QDate(2020, 5, 1), QTime(18, 0), Qt::UTC), 43952.75},
        {QDateTime(QDate(1899, 12, 29), QTime(6, 0), Qt::UTC), -1.25}, // fraction counts forward
        {QDateTime(QDate(9999, 12, 31), QTime(0, 0), Qt::UTC), 2958465.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dt.toString(Qt::ISODate).toStdString());
        EXPECT_DOUBLE_EQ(toDateTimeValue(c.dt), c.value);
        EXPECT_EQ(fromDateTimeValue(c.value, Qt::UTC), c.dt);
    }
    // Local time keeps its wall clock.
    const QDateTime local(QDate(2026, 3, 14), QTime(10, 0, 0, 500));
    EXPECT_EQ(fromDateTimeValue(toDateTimeValue(local)), local);
}

// The value just below 43953 lacks 1e-10 of a day, about 9 microseconds, so it rounds up to
// midnight of 2 May.
TEST(DateTimeValue, EdgesOfReading) {
    // Rounding to the millisecond may reach the next midnight.
    EXPECT_EQ(fromDateTimeValue(43952.9999999999, Qt::UTC),
              QDateTime(QDate(2020, 5, 2), QTime(0, 0), Qt::UTC));
    EXPECT_FALSE(fromDateTimeValue(std::numeric_limits<double>::quiet_NaN()).isValid());
    EXPECT_FALSE(fromDateTimeValue(1e300).isValid());
    // An invalid date gives the same 0.0 as 30 December 1899, so the number alone cannot tell them
    // apart.
    EXPECT_EQ(toDateTimeValue(QDateTime()), 0.0);
    EXPECT_EQ(dateTimeValueDays(QDate(2020, 5, 1)), 43952);
}
