#pragma once
// Command-line options (TPgmParams) and packed dates with their parser, formats and clock
// helpers. "Today" and "now" come from the clock seam (platform/Clock.h).
#include "platform/DateTimeValue.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

namespace clavora {

// ---------------------------------------------------------------------------------------
// Command-line options
// ---------------------------------------------------------------------------------------

// The program's command-line arguments, one line each (program path not included), in the
// order given. A line is an optional prefix ("-", "/" or "\"), a name and optionally ":" or
// "=" followed by a value. Names match without regard to letter case (a-z); the first
// matching line wins. A deleted line stays as an empty line and never matches again.
class TPgmParams {
public:
    // From a whole command line as QCoreApplication::arguments() delivers it: element 0, the
    // program path, is left out.
    explicit TPgmParams(const QStringList& arguments);
    // From the lines themselves (no program path to drop); for tests and tools.
    static TPgmParams fromLines(const QStringList& lines);

    int count() const { return static_cast<int>(m_lines.size()); }
    const QStringList& strings() const { return m_lines; }

    // The 1-based index of the first line whose name matches, and its value; 0 and '' when
    // none matches or the name is empty. One prefix character of name is ignored.
    int findParam(const QString& name, QString& value) const;
    int findParam(const QString& name) const;
    // The value of the first matching line ('' when absent or without value).
    QString getParamValue(const QString& name) const;
    // True when a line matches and its value is empty or reads as the integer 1.
    bool ParamExistsSimpleOrIs1(const QString& name) const;
    // 255 absent; 1 value empty or 1; 0 value 0; 254 any other value.
    uint8_t ParamStatus(const QString& name) const;
    // Empties the first matching line (it keeps its place); true when one matched.
    bool deleteParam(const QString& name);
    // A matching line becomes newName "=" value, or newName alone for an empty value.
    bool RenameParam(const QString& name, const QString& newName);
    // The first matching line, or a new last line, becomes name "=" value (name alone for an
    // empty value); name is written unchanged. With deleteWhenEmpty an empty value deletes
    // the option instead.
    void ParamReplaceValue(const QString& name, const QString& value, bool deleteWhenEmpty);
    // Stores the value of name under newName (ParamReplaceValue); name itself stays.
    void ParamCopyAs(const QString& name, const QString& newName, bool deleteWhenEmpty);

    static constexpr uint8_t kStatusAbsent = 255;
    static constexpr uint8_t kStatusOther = 254;

private:
    TPgmParams() = default;
    QStringList m_lines;
};

// The process's options, made from the command line on first use.
TPgmParams& PgmParams();
// Installs other options (nullptr: the next PgmParams() reads the command line again);
// returns the previous ones.
std::unique_ptr<TPgmParams> SetPgmParams(std::unique_ptr<TPgmParams> params);

// Installs options made from the given lines for the guard's lifetime.
class ScopedPgmParams {
public:
    explicit ScopedPgmParams(const QStringList& lines);
    ~ScopedPgmParams();
    ScopedPgmParams(const ScopedPgmParams&) = delete;
    ScopedPgmParams& operator=(const ScopedPgmParams&) = delete;

private:
    std::unique_ptr<TPgmParams> m_prev;
};

// ---------------------------------------------------------------------------------------
// Packed dates
// ---------------------------------------------------------------------------------------

using TDateTime = platform::TDateTime;

// year (signed 16 bits) × 65536 + month (1-12, 0 = none) × 256 + day (1-31, 0 = none);
// 0 means no date, month 0 a year alone, day 0 a month of a year.
using PackedDate = int32_t;

constexpr PackedDate MakePackedDate(int year, int month, int day) {
    return static_cast<PackedDate>((static_cast<uint32_t>(static_cast<uint16_t>(year)) << 16) |
                                   (static_cast<uint32_t>(month & 0x0F) << 8) |
                                   static_cast<uint32_t>(day & 0x1F));
}
constexpr int PackedDateYear(PackedDate d) {
    return static_cast<int16_t>(static_cast<uint32_t>(d) >> 16);
}
constexpr int PackedDateMonth(PackedDate d) {
    return (d >> 8) & 0x0F;
}
constexpr int PackedDateDay(PackedDate d) {
    return d & 0x1F;
}

// Clock (through the clock seam).
PackedDate GetLocalPackedDate();
PackedDate GetUtcPackedDate();
TDateTime GetUtcNow();
// The larger of the local and the UTC year; below 2022 shows "Date error: Year " and the
// year as a debug message and gives 2022.
int GetCurrentYear();
int GetLocalSecondOfDay();
int GetLocalMillisecondOfDay();
// A UTC date-time number as local time, with the zone's offset (daylight saving included)
// that applies at that moment.
TDateTime UtcToLocalTime(TDateTime t);

// Conversions.
PackedDate DateTimeToPackedDate(TDateTime t);
PackedDate DateToPackedDate(const QDate& date); // 0 for an invalid date
// 0 when day or month is 0, the year is below 1900 or above 9999 (read unsigned), or the
// date does not exist in the calendar.
TDateTime PackedDateToDateTime(PackedDate d);
QDate PackedDateToDate(PackedDate d); // invalid where PackedDateToDateTime gives 0
// Years 1900 to 1915 become 2000 to 2015; everything else stays.
void FixPackedDateCentury(PackedDate& d);

// Stepping; a date without day or month is returned unchanged.
PackedDate PackedDateNextDay(PackedDate d);
PackedDate PackedDatePrevDay(PackedDate d);
// Year plus 1, month and day kept; 0 stays 0.
PackedDate PackedDateNextYear(PackedDate d);
// 28 to 31 (Gregorian leap years); months 0, 1 and above 12 count 31.
int PackedDateDaysInMonth(PackedDate d);

// Texts. Years are written with at least four digits, "-" in front when negative; day and
// month with two. 0 gives ''; a year alone gives the year.
// "yyyy-mm-dd", "yyyy-mm" for day 0.
void FormatPackedDate(QString& text, PackedDate d);
QString FormatPackedDate(PackedDate d);
// dd sep mm sep yyyy (sep = DateSeparatorChar()); "mm/yyyy" for day 0.
void FormatPackedDateDMY(QString& text, PackedDate d);
QString FormatPackedDateDMY(PackedDate d);
// mm sep dd sep yyyy; "mm/yyyy" for day 0.
void FormatPackedDateMDY(QString& text, PackedDate d);
QString FormatPackedDateMDY(PackedDate d);

// The display format in use (one of the three above, chosen by SetDateFormat).
using TPackedDateFormatter = void (*)(QString&, PackedDate);
void PackedDateToText(QString& text, PackedDate d);
QString PackedDateToText(PackedDate d);
TPackedDateFormatter CurrentPackedDateToText();
void SetPackedDateToText(TPackedDateFormatter formatter); // nullptr: FormatPackedDate

// The first 10 characters of a "yyyy-mm-dd..." text in the chosen order, joined by the
// chosen separator for day or month first (as PackedDateToText writes the date); '' for a
// text shorter than 10. Not validated.
void IsoDateToDisplayDate(QString& text, const QString& iso);
QString IsoDateToDisplayDate(const QString& iso);

// The date a typed text denotes, 0 when it is not accepted. fullDate demands day and month;
// anyYear lifts the 1000-2100 limit and allows a minus sign. "#" is today; a missing month
// or year is taken from today.
PackedDate ParseDateText(const QString& text, bool fullDate, bool anyYear);
// "h:mm" / "hh:mm" (also "," or "." between); false and 0, 0 when not accepted.
bool ParseTimeText(const QString& text, int& hour, int& minute);

// Format choice.
QChar DateSeparatorChar(); // '/', '-' or '.'
QChar DateOrderChar();     // 'D' day first, 'M' month first, otherwise year first
// Chooses separator, order and display format from a format text such as "DD.MM.YYYY" or a
// locale's short format ("dd.MM.yy"); an empty text changes nothing.
void SetDateFormat(const QString& formatText);
// Appends "DD" sep "MM" sep "YYYY", "MM" sep "DD" sep "YYYY" and "YYYY-MM-DD".
void ListDateFormats(QStringList& strings);

// The locale's short date format (QLocale::system()).
QString SystemShortDateFormat();
// The start-up state: FormatPackedDate, then SetDateFormat with the locale's short date
// format, whose separator also becomes the locale date separator of IsoDateToDisplayDate.
// Tests pass a format such as "dd.MM.yyyy" to act as a German locale.
void ResetDateFormat(const QString& localeShortFormat = SystemShortDateFormat());

// Keeps the whole date-format state and restores it at the end of the guard.
class ScopedDateFormat {
public:
    ScopedDateFormat();
    // Also acts as ResetDateFormat(localeShortFormat).
    explicit ScopedDateFormat(const QString& localeShortFormat);
    ~ScopedDateFormat();
    ScopedDateFormat(const ScopedDateFormat&) = delete;
    ScopedDateFormat& operator=(const ScopedDateFormat&) = delete;

private:
    QChar m_separator;
    QChar m_order;
    QChar m_localeSeparator;
    TPackedDateFormatter m_formatter;
};

} // namespace clavora
