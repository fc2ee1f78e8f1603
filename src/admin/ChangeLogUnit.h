#pragma once
// The detailed change log: every change of one calendar month to any record, with the user,
// the record and each changed field's new and, on request, previous value. It keeps no log of
// its own: the month's snapshot of the database is read into a replay that is never written
// anywhere, and the month's change journal is replayed on it up to the month's end; each
// journal line is compared with the record as it stood just before.
//
// The list is an output table: row 0 the header (date and time, user, record class, record,
// then pairs of field and value), one or two rows per change (the second, in two-line mode,
// with the previous values). Every body row keeps the record's ID in sortId1 and the user's ID
// in sortId2. Password fields, the GUID and the record's settings text never appear.
#include "database/TimeBackUnit.h"
#include "platform/DateTimeValue.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

namespace clavora {

class TMLStringList;
class TTable;
class TTimebackLog;

namespace ChangeLogUnit {
// The unit's text table ("ChangeLogUnit"), translated: 1 "Typ" ... 20 "bisher", 21
// "(entfernt)".
QString GetText(int number);
} // namespace ChangeLogUnit

// A calendar month; the log reads its journal up to the month's last millisecond (UTC).
struct TChangeLogMonth {
    int year = 0;
    int month = 0; // 1..12

    // The month of the UTC moment.
    static TChangeLogMonth ofMoment(platform::TDateTime utc);
    // The next (delta 1) or previous (-1) month, over the turn of the year.
    TChangeLogMonth stepped(int delta) const;
    // The last day of the month at 23:59:59.999.
    platform::TDateTime end() const;
    // "Monat 3/2025" (the word translated).
    QString caption() const;
    bool operator==(const TChangeLogMonth&) const = default;
};

// What a month gives: its changes, or why there are none.
struct TChangeLogLoad {
    bool snapshotFound = false;
    TChangeList changes;
};
// The changes of the month from the log's snapshot and journal (nothing without log or
// snapshot, or when the snapshot cannot be read). Nothing is written.
TChangeLogLoad loadChangeMonth(const TTimebackLog* log, const TChangeLogMonth& month);
// The same from a snapshot file and the journal beside it.
TChangeLogLoad loadChangeMonthFrom(const QString& snapshotPath, platform::TDateTime end);

struct TChangeLogView {
    int64_t userFilter = 0;   // 0: every user
    int64_t recordFilter = 0; // 0: every record
    bool twoLines = false;    // a second row with "bisher" and the previous values
};

// Whether a field key is left out of the log ("ini", "pw", "pw2", "GUID").
bool isHiddenChangeKey(const QByteArray& key);
// The caption of a field key of a record class, and whether the line shows a value.
struct TChangeCaption {
    bool hidden = false;
    bool withValue = true;
    QString caption;
};
TChangeCaption fieldCaptionOfKey(const QByteArray& key, int recordClass);

// The header row and the rows of every change that passes the view's filters; the number of
// changes listed.
int32_t buildChangeLogTable(TTable& table, const TChangeList& changes, const TChangeLogView& view);
std::unique_ptr<TTable> makeChangeLogTable(const TChangeList& changes, const TChangeLogView& view);

} // namespace clavora
