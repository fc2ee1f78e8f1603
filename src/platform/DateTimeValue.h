#pragma once
// The program's date-time number: days since 30 December 1899, the time of day as the
// fraction. Stored data keeps it (and its 64-bit pattern), so it stays a double here.
#include <QDateTime>

namespace clavora::platform {

using TDateTime = double;

// The wall-clock date and time of dt (in dt's own zone) as a date-time number; 0 for an
// invalid value.
TDateTime toDateTimeValue(const QDateTime& dt);
// The date-time number read as wall-clock time in local time or UTC,
// to the millisecond. The date is the integral part, the time of day the absolute value of
// the fraction (so -1.25 is 29 December 1899, 06:00).
QDateTime fromDateTimeValue(TDateTime value, Qt::TimeSpec timeSpec = Qt::LocalTime);
// Days since 30 December 1899 of a date (the integral part of its date-time number).
qint64 dateTimeValueDays(const QDate& date);

} // namespace clavora::platform
