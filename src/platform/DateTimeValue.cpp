/*
 * Converts between QDateTime and a day count held in a double. Both directions share one epoch day
 * and treat the fraction as a size without sign, so negative values survive a round trip.
 */
#include "platform/DateTimeValue.h"

#include <cmath>

namespace clavora::platform {

namespace {
constexpr qint64 kMsPerDay = 86400000;
const qint64 kEpochJulianDay = QDate(1899, 12, 30).toJulianDay();
} // namespace

qint64 dateTimeValueDays(const QDate& date) {
    return date.toJulianDay() - kEpochJulianDay;
}

TDateTime toDateTimeValue(const QDateTime& dt) {
    if (!dt.isValid()) return 0;
    const double days = static_cast<double>(dateTimeValueDays(dt.date()));
    const double fraction = static_cast<double>(dt.time().msecsSinceStartOfDay()) / kMsPerDay;
    // Before the epoch the fraction still counts forward from midnight of the day.
    return days < 0 ? days - fraction : days + fraction;
}

QDateTime fromDateTimeValue(TDateTime value, Qt::TimeSpec timeSpec) {
    // Keeps NaN, infinity and huge values away from the integer cast below.
    if (!std::isfinite(value) || std::fabs(value) > 1e8) return QDateTime();
    const double days = std::trunc(value);
    qint64 ms = std::llround(std::fabs(value - days) * kMsPerDay);
    qint64 dayNumber = static_cast<qint64>(days);
    // 1.9999999999 rounds to 86400000 ms, which QTime cannot hold, so it becomes day 2 at 00:00.
    if (ms >= kMsPerDay) { // rounding reached the next midnight
        ms -= kMsPerDay;
        ++dayNumber;
    }
    const QDate date = QDate::fromJulianDay(dayNumber + kEpochJulianDay);
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)), timeSpec);
}

} // namespace clavora::platform
