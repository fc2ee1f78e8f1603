/*
 * Holds the start options as editable text lines, does calendar arithmetic on packed dates, and
 * turns such dates into text and back. Two pieces of process-wide state sit behind it: the option
 * lines, read from the application's arguments on first use, and the date format, first taken from
 * the system locale. The formatters use its separator, and the parser of typed dates uses its
 * field order to tell day from month. A packed date of 0 means no date, and a month or day of 0
 * means that this part is not known. The scoped classes swap one piece of state and put the former
 * one back.
 */
#include "foundation/ParamsUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/DebugUnit.h"
#include "platform/Clock.h"
#include "platform/GlobalResets.h"

#include <QCoreApplication>
#include <QLocale>
#include <algorithm>
#include <cstdlib>

namespace clavora {

// ---------------------------------------------------------------------------------------
// Command-line options
// ---------------------------------------------------------------------------------------

namespace {

bool isPrefixChar(QChar c) {
    return c == u'-' || c == u'/' || c == u'\\';
}

QStringView withoutPrefix(QStringView s) {
    // Takes off one prefix character at most, so "--x" keeps a minus. findParam strips the wanted
    // name and the line alike, which lets "-x" find "/x".
    return !s.isEmpty() && isPrefixChar(s.front()) ? s.mid(1) : s;
}

QChar upperAscii(QChar c) {
    // Folds only a-z, whatever the locale: 'a' is 97 and becomes 65, 'A'.
    return c >= u'a' && c <= u'z' ? QChar(c.unicode() - 32) : c;
}

QString upperAscii(QStringView s) {
    QString r(s.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i) r[i] = upperAscii(s[i]);
    return r;
}

// lineName compared with an already upper-cased name, letters a-z folded.
bool sameUpperName(QStringView lineName, QStringView upperName) {
    if (lineName.size() != upperName.size()) return false;
    for (qsizetype i = 0; i < lineName.size(); ++i)
        if (upperAscii(lineName[i]) != upperName[i]) return false;
    return true;
}

std::unique_ptr<TPgmParams> g_pgmParams;

} // namespace

TPgmParams::TPgmParams(const QStringList& arguments) {
    // The first argument is the program itself, so the options start at the second. fromLines
    // keeps each line it is given.
    if (arguments.size() > 1) m_lines = arguments.mid(1);
}

TPgmParams TPgmParams::fromLines(const QStringList& lines) {
    TPgmParams p;
    p.m_lines = lines;
    return p;
}

// Returns the 1-based position of the first line with this name, or 0, which callers test for
// "absent" before they index with position - 1. The name ends at the first ':' or '=' and the
// value is all that follows: "/Lang=de:x" has the name "Lang" and the value "de:x".
int TPgmParams::findParam(const QString& name, QString& value) const {
    value.clear();
    const QString wanted = upperAscii(withoutPrefix(name));
    if (wanted.isEmpty()) return 0;
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        const QString& line = m_lines[i];
        // deleteParam leaves empty lines behind.
        if (line.isEmpty()) continue;
        const QStringView rest = withoutPrefix(line);
        qsizetype sep = -1;
        for (qsizetype k = 0; k < rest.size(); ++k) {
            if (rest[k] == u':' || rest[k] == u'=') {
                sep = k;
                break;
            }
        }
        const QStringView lineName = sep < 0 ? rest : rest.left(sep);
        if (!sameUpperName(lineName, wanted)) continue;
        if (sep >= 0) value = rest.mid(sep + 1).toString();
        return static_cast<int>(i) + 1;
    }
    return 0;
}

int TPgmParams::findParam(const QString& name) const {
    QString ignored;
    return findParam(name, ignored);
}

QString TPgmParams::getParamValue(const QString& name) const {
    QString value;
    findParam(name, value);
    return value;
}

bool TPgmParams::ParamExistsSimpleOrIs1(const QString& name) const {
    return ParamStatus(name) == 1;
}

// A bare "-x" or "-x=" counts as 1, "-x=0" gives 0 and "-x=1" gives 1; any other value, such as
// "-x=2" or "-x=abc", gives kStatusOther.
uint8_t TPgmParams::ParamStatus(const QString& name) const {
    QString value;
    if (findParam(name, value) == 0) return kStatusAbsent;
    if (value.isEmpty()) return 1;
    bool ok = false;
    const int n = value.toInt(&ok, 10);
    if (ok && (n == 0 || n == 1)) return static_cast<uint8_t>(n);
    return kStatusOther;
}

bool TPgmParams::deleteParam(const QString& name) {
    const int index = findParam(name);
    if (index == 0) return false;
    // Emptied, not removed, so the lines behind it keep their positions.
    m_lines[index - 1].clear();
    return true;
}

bool TPgmParams::RenameParam(const QString& name, const QString& newName) {
    QString value;
    const int index = findParam(name, value);
    if (index == 0) return false;
    // The line is rebuilt from newName, so the old prefix goes and the separator becomes '=':
    // "-a:5" renamed to "b" reads "b=5".
    m_lines[index - 1] = value.isEmpty() ? newName : newName + u'=' + value;
    return true;
}

// Overwrites the first line with this name or appends a new one. An empty value without
// deleteWhenEmpty writes the bare name, which ParamStatus reads as 1.
void TPgmParams::ParamReplaceValue(const QString& name, const QString& value, bool deleteWhenEmpty) {
    if (deleteWhenEmpty && value.isEmpty()) {
        deleteParam(name);
        return;
    }
    // A nameless line could never be found again.
    if (withoutPrefix(name).isEmpty()) return;
    const QString line = value.isEmpty() ? name : name + u'=' + value;
    const int index = findParam(name);
    if (index > 0)
        m_lines[index - 1] = line;
    else
        m_lines.append(line);
}

void TPgmParams::ParamCopyAs(const QString& name, const QString& newName, bool deleteWhenEmpty) {
    // A missing source reads as an empty value: newName is then deleted, or written as a bare
    // name, depending on deleteWhenEmpty.
    ParamReplaceValue(newName, getParamValue(name), deleteWhenEmpty);
}

// Reads the arguments once and keeps the result, even the empty list it gets when no application
// object exists yet. Code that needs the real arguments must therefore not call this before that
// object is created. The reference is good only as long as the set that was current at the call
// lives.
TPgmParams& PgmParams() {
    if (!g_pgmParams) {
        const QStringList args = QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
        g_pgmParams = std::make_unique<TPgmParams>(args);
    }
    return *g_pgmParams;
}

// Hands the former set to the caller, who then owns it. A null params is allowed and makes the
// next PgmParams() call read the arguments again.
std::unique_ptr<TPgmParams> SetPgmParams(std::unique_ptr<TPgmParams> params) {
    std::unique_ptr<TPgmParams> prev = std::move(g_pgmParams);
    g_pgmParams = std::move(params);
    return prev;
}

ScopedPgmParams::ScopedPgmParams(const QStringList& lines)
    : m_prev(SetPgmParams(std::make_unique<TPgmParams>(TPgmParams::fromLines(lines)))) {}

// m_prev may be null, which brings back the "not read yet" state. Nested scopes must end in
// reverse order, or an inner set would come back after its scope.
ScopedPgmParams::~ScopedPgmParams() {
    SetPgmParams(std::move(m_prev));
}

// ---------------------------------------------------------------------------------------
// Packed dates: clock and conversions
// ---------------------------------------------------------------------------------------

PackedDate DateToPackedDate(const QDate& date) {
    // The year has 16 signed bits in the packed form; a year outside them becomes "no date" and is
    // not cut off.
    if (!date.isValid() || date.year() < -32768 || date.year() > 32767) return 0;
    return MakePackedDate(date.year(), date.month(), date.day());
}

PackedDate GetLocalPackedDate() {
    return DateToPackedDate(platform::currentClock().today());
}

PackedDate GetUtcPackedDate() {
    return DateToPackedDate(platform::currentClock().utcNow().date());
}

TDateTime GetUtcNow() {
    return platform::toDateTimeValue(platform::currentClock().utcNow());
}

int GetCurrentYear() {
    const platform::Clock& clock = platform::currentClock();
    // The later of the local and the UTC year counts: at 22:00 on 31 December 2024, five hours
    // behind UTC, the result is already 2025.
    const int year = std::max(clock.now().date().year(), clock.utcNow().date().year());
    if (year < 2022) {
        DebugMessage(QStringLiteral("Date error: Year ") + QString::number(year));
        return 2022;
    }
    return year;
}

int GetLocalSecondOfDay() {
    return platform::currentClock().now().time().msecsSinceStartOfDay() / 1000;
}

int GetLocalMillisecondOfDay() {
    const QTime t = platform::currentClock().now().time();
    return (t.hour() * 3600 + t.minute() * 60 + t.second()) * 1000 + t.msec();
}

TDateTime UtcToLocalTime(TDateTime t) {
    const QDateTime utc = platform::fromDateTimeValue(t, Qt::UTC);
    // A value that cannot be converted comes back unchanged.
    if (!utc.isValid()) return t;
    return platform::toDateTimeValue(utc.toLocalTime());
}

PackedDate DateTimeToPackedDate(TDateTime t) {
    const QDateTime dt = platform::fromDateTimeValue(t, Qt::UTC); // wall clock as stored
    return dt.isValid() ? DateToPackedDate(dt.date()) : 0;
}

QDate PackedDateToDate(PackedDate d) {
    const int month = PackedDateMonth(d);
    const int day = PackedDateDay(d);
    const int year = static_cast<int>(static_cast<uint32_t>(d) >> 16); // unsigned: negative years are large
    // Partial dates have no QDate counterpart, so a missing day or month gives an invalid date, as
    // does a year outside 1900-9999.
    if (day == 0 || month == 0 || year < 1900 || year > 9999) return QDate();
    return QDate(year, month, day); // invalid for a day the month does not have
}

TDateTime PackedDateToDateTime(PackedDate d) {
    const QDate date = PackedDateToDate(d);
    return date.isValid() ? static_cast<TDateTime>(platform::dateTimeValueDays(date)) : 0;
}

void FixPackedDateCentury(PackedDate& d) {
    if (d == 0) return;
    const int year = PackedDateYear(d);
    // Moves 1900-1915 up by a century: 1915 becomes 2015, while 1916 stays. Month and day are
    // kept, also when they are 0.
    if (year >= 1900 && year <= 1915) d = MakePackedDate(year + 100, PackedDateMonth(d), PackedDateDay(d));
}

namespace {
bool isLeapYear(int year) {
    // 2024 and 2000 are leap years, 1900 is not. The test holds for negative years too, since the
    // remainder of an exact division is 0 for them as well.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}
} // namespace

int PackedDateDaysInMonth(PackedDate d) {
    switch (PackedDateMonth(d)) {
    case 2:
        return isLeapYear(PackedDateYear(d)) ? 29 : 28;
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    default:
        return 31;
    }
}

// Partial dates come back unchanged, as they have no next day. 28 February 2023 goes to 1 March,
// 28 February 2024 to the 29th, and 31 December to 1 January of the next year.
PackedDate PackedDateNextDay(PackedDate d) {
    int year = PackedDateYear(d);
    int month = PackedDateMonth(d);
    int day = PackedDateDay(d);
    if (day == 0 || month == 0) return d;
    if (day < PackedDateDaysInMonth(d)) return MakePackedDate(year, month, day + 1);
    if (month < 12) return MakePackedDate(year, month + 1, 1);
    if (year >= 32767) return d; // no year after the last one the layout holds
    return MakePackedDate(year + 1, 1, 1);
}

PackedDate PackedDatePrevDay(PackedDate d) {
    int year = PackedDateYear(d);
    int month = PackedDateMonth(d);
    int day = PackedDateDay(d);
    if (day == 0 || month == 0) return d;
    if (day > 1) return MakePackedDate(year, month, day - 1);
    if (month > 1) {
        // The length is asked for the month before, in the same year: from 1 March 2024 this
        // builds 1 February 2024, gets 29 and returns 29 February.
        const PackedDate prevMonth = MakePackedDate(year, month - 1, 1);
        return MakePackedDate(year, month - 1, PackedDateDaysInMonth(prevMonth));
    }
    if (year <= -32768) return d;
    return MakePackedDate(year - 1, 12, 31);
}

PackedDate PackedDateNextYear(PackedDate d) {
    const int year = PackedDateYear(d);
    // Unlike the day steps, this one moves partial dates as well, because a month or day of 0 is
    // simply carried over.
    if (d == 0 || year >= 32767) return d;
    return MakePackedDate(year + 1, PackedDateMonth(d), PackedDateDay(d));
}

// ---------------------------------------------------------------------------------------
// Date-format state
// ---------------------------------------------------------------------------------------

namespace {

// applyFormat sets separator, order and formatter together; SetPackedDateToText can then replace
// the formatter alone. The locale's separator is kept apart and survives SetDateFormat, because
// IsoDateToDisplayDate writes it whatever format was chosen.
struct DateFormatState {
    QChar separator = u'-';
    QChar order = u'Y';
    QChar localeSeparator = u'-'; // of the locale's short format
    TPackedDateFormatter formatter = nullptr;
};

// The separator a locale format writes between its fields.
QChar separatorOfFormat(const QString& format) {
    for (QChar c : format) {
        // Letters are the field codes, and quotes enclose literal text, so the first other sign is
        // the separator: "dd.MM.yy" gives '.', "M/d/yy" gives '/'.
        if (!c.isLetterOrNumber() && !c.isSpace() && c != u'\'') return c;
    }
    return u'.';
}

// Looks only at the separator and the first letter: "dd/MM/yyyy" gives '/', order 'D' and the
// day-first formatter. An empty text changes nothing.
void applyFormat(DateFormatState& st, const QString& formatText) {
    if (formatText.isEmpty()) return;
    if (formatText.contains(u'/'))
        st.separator = u'/';
    else if (formatText.contains(u'-'))
        st.separator = u'-';
    else
        st.separator = u'.';
    st.order = formatText.front().toUpper();
    // Each formatter name has two overloads; the cast picks the one that fills a given text.
    if (st.order == u'D')
        st.formatter = static_cast<TPackedDateFormatter>(&FormatPackedDateDMY);
    else if (st.order == u'M')
        st.formatter = static_cast<TPackedDateFormatter>(&FormatPackedDateMDY);
    else
        st.formatter = static_cast<TPackedDateFormatter>(&FormatPackedDate);
}

void resetState(DateFormatState& st, const QString& localeShortFormat) {
    // Defaults come first, so that an empty locale format still leaves year-first order and a
    // formatter that can be called.
    st = DateFormatState();
    st.formatter = static_cast<TPackedDateFormatter>(&FormatPackedDate);
    st.localeSeparator = separatorOfFormat(localeShortFormat);
    applyFormat(st, localeShortFormat);
}

DateFormatState& state() {
    // Built on first use, in a local object: calling state() from its own initializer would enter
    // it again before it is ready.
    static DateFormatState st = [] {
        DateFormatState s;
        resetState(s, SystemShortDateFormat());
        return s;
    }();
    return st;
}

void appendYear(QString& text, int year) {
    // The sign is written apart so that the padding counts digits only: -44 becomes "-0044".
    if (year < 0) text += u'-';
    text += QStringLiteral("%1").arg(std::abs(year), 4, 10, QLatin1Char('0'));
}

void appendTwo(QString& text, int n) {
    text += QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// The month-first and day-first formats share all but the order of the first two numbers.
void formatWithOrder(QString& text, PackedDate d, bool dayFirst) {
    text.clear();
    if (d == 0) return;
    const int year = PackedDateYear(d);
    const int month = PackedDateMonth(d);
    const int day = PackedDateDay(d);
    if (month != 0) {
        const QChar sep = state().separator;
        // A month without a day is written as "03/2024", with a slash whatever the current
        // separator is. A full date uses that separator, as in "05.03.2024", and a year alone has
        // none.
        if (day == 0) {
            appendTwo(text, month);
            text += u'/';
        } else {
            appendTwo(text, dayFirst ? day : month);
            text += sep;
            appendTwo(text, dayFirst ? month : day);
            text += sep;
        }
    }
    appendYear(text, year);
}

// The returning form of a formatter that fills the text given first.
QString filledBy(void (*format)(QString&, PackedDate), PackedDate d) {
    QString text;
    format(text, d);
    return text;
}

} // namespace

QString SystemShortDateFormat() {
    return QLocale::system().dateFormat(QLocale::ShortFormat);
}

void ResetDateFormat(const QString& localeShortFormat) {
    resetState(state(), localeShortFormat);
}

QChar DateSeparatorChar() {
    return state().separator;
}
QChar DateOrderChar() {
    return state().order;
}

void SetDateFormat(const QString& formatText) {
    applyFormat(state(), formatText);
}

void ListDateFormats(QStringList& strings) {
    const QChar sep = state().separator;
    // Appends to the list. Each entry starts with the letter that applyFormat takes as the order,
    // so a chosen one can go straight to SetDateFormat.
    strings << QStringLiteral("DD") + sep + QStringLiteral("MM") + sep + QStringLiteral("YYYY")
            << QStringLiteral("MM") + sep + QStringLiteral("DD") + sep + QStringLiteral("YYYY")
            << QStringLiteral("YYYY-MM-DD");
}

TPackedDateFormatter CurrentPackedDateToText() {
    return state().formatter;
}

void SetPackedDateToText(TPackedDateFormatter formatter) {
    // Null falls back to the year-first formatter, since PackedDateToText calls the pointer
    // without a test.
    state().formatter = formatter ? formatter : static_cast<TPackedDateFormatter>(&FormatPackedDate);
}

void PackedDateToText(QString& text, PackedDate d) {
    state().formatter(text, d);
}

QString PackedDateToText(PackedDate d) {
    return filledBy(PackedDateToText, d);
}

ScopedDateFormat::ScopedDateFormat()
    : m_separator(state().separator), m_order(state().order), m_localeSeparator(state().localeSeparator),
      m_formatter(state().formatter) {}

// The delegated constructor saves the current state before the reset changes it.
ScopedDateFormat::ScopedDateFormat(const QString& localeShortFormat) : ScopedDateFormat() {
    ResetDateFormat(localeShortFormat);
}

// Restores the four saved values, so nested scopes must end in reverse order of their creation.
ScopedDateFormat::~ScopedDateFormat() {
    DateFormatState& st = state();
    st.separator = m_separator;
    st.order = m_order;
    st.localeSeparator = m_localeSeparator;
    st.formatter = m_formatter;
}

// ---------------------------------------------------------------------------------------
// Texts
// ---------------------------------------------------------------------------------------

void FormatPackedDate(QString& text, PackedDate d) {
    // Writes year, month and day until the first missing part: "2024", "2024-03" or "2024-03-05".
    // The separator is '-' whatever the current format says.
    text.clear();
    if (d == 0) return;
    appendYear(text, PackedDateYear(d));
    const int month = PackedDateMonth(d);
    if (month == 0) return;
    text += u'-';
    appendTwo(text, month);
    const int day = PackedDateDay(d);
    if (day == 0) return;
    text += u'-';
    appendTwo(text, day);
}

QString FormatPackedDate(PackedDate d) {
    return filledBy(FormatPackedDate, d);
}

void FormatPackedDateDMY(QString& text, PackedDate d) {
    formatWithOrder(text, d, true);
}

QString FormatPackedDateDMY(PackedDate d) {
    return filledBy(FormatPackedDateDMY, d);
}

void FormatPackedDateMDY(QString& text, PackedDate d) {
    formatWithOrder(text, d, false);
}

QString FormatPackedDateMDY(PackedDate d) {
    return filledBy(FormatPackedDateMDY, d);
}

// Cuts year, month and day from fixed positions without checking the digits. "2024-03-05T10:00" in
// day-first order with '.' gives "05.03.2024". text and iso must be different strings, because
// text is cleared before iso is read.
void IsoDateToDisplayDate(QString& text, const QString& iso) {
    text.clear();
    if (iso.size() < 10) return;
    const DateFormatState& st = state();
    const QString year = iso.left(4), month = iso.mid(5, 2), day = iso.mid(8, 2);
    // Stored ISO dates are shown with the separator the desktop's locale writes, while the order
    // is the one chosen in the settings.
    const QChar sep = st.localeSeparator;
    if (st.order == u'D')
        text = day + sep + month + sep + year;
    else if (st.order == u'M')
        text = month + sep + day + sep + year;
    else
        text = iso.left(10);
}

QString IsoDateToDisplayDate(const QString& iso) {
    QString text;
    IsoDateToDisplayDate(text, iso);
    return text;
}

// ---------------------------------------------------------------------------------------
// Parsing typed dates and times
// ---------------------------------------------------------------------------------------

namespace {

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// The number written in positions pos..pos+len-1 (1-based), or fallback when that part is
// missing or not all digits.
int readNumber(const QString& s, int pos, int len, int fallback) {
    if (pos < 1 || pos - 1 + len > s.size() || len <= 0) return fallback;
    int n = 0;
    for (int i = pos - 1; i < pos - 1 + len; ++i) {
        if (!isDigit(s[i])) return fallback;
        n = n * 10 + (s[i].unicode() - u'0');
    }
    return n;
}

// Today's local year and month.
struct Today {
    int year, month;
};
Today today() {
    const PackedDate t = GetLocalPackedDate();
    return Today{PackedDateYear(t), PackedDateMonth(t)};
}

QString twoDigits(int n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}
QString fourDigits(int n) {
    return QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
}

// Brings typed text into one of two ten-character shapes, dd.mm.yyyy or yyyy.mm.dd, by adding
// zeros and missing parts, then reads the numbers from fixed positions. Positions count from 1. A
// result of 0 means refused or empty. One object serves one text, as the negative flag is not
// cleared again.
class DateTextParser {
public:
    DateTextParser(bool fullDate, bool anyYear) : m_fullDate(fullDate), m_anyYear(anyYear) {}

    PackedDate parse(const QString& typed) {
        QString s = trimBlanksW(typed).left(15);
        if (s.isEmpty()) return 0;
        if (s == QStringLiteral("#")) return GetLocalPackedDate();

        // Keep the leading run of digits and separators (a time behind a blank goes).
        int minusCount = 0, otherCount = 0;
        qsizetype end = 0;
        for (; end < s.size(); ++end) {
            const QChar c = s[end];
            if (c == u'-')
                ++minusCount;
            else if (c == u',' || c == u'.' || c == u'/')
                ++otherCount;
            else if (!isDigit(c))
                break;
        }
        s.truncate(end);

        // A leading minus, or the only minus among one or two other separators, makes the
        // year negative.
        if (minusCount >= 1 && s.startsWith(u'-')) {
            s.remove(0, 1);
            m_negative = true;
        } else if (minusCount == 1 && (otherCount == 1 || otherCount == 2)) {
            // "5.3.-0044" becomes "5.3.0044" with the sign remembered, while the two minuses of
            // "5-3-2024" stay separators.
            s.remove(s.indexOf(u'-'), 1);
            m_negative = true;
        }
        if (m_negative && !m_anyYear) return 0;

        int dots = 0;
        for (QChar& c : s) {
            // One separator sign is enough from here on, because the shape tests look for dots
            // only.
            if (c == u',' || c == u'-' || c == u'/') c = u'.';
            if (c == u'.') ++dots;
        }
        m_s = s;
        if (dots == 0) return parseDigitsOnly();
        // A first dot in fifth place means that four characters of year lead, as in "2024.3.5";
        // "5.3.2024" goes the other way.
        if (m_s.indexOf(u'.') + 1 != 5) return parseDayOrMonthFirst(dots);
        return parseYearFirst(dots);
    }

private:
    // Outside the text this gives a null character, so dotAt can ask about positions that a short
    // text does not have.
    QChar at(int pos) const { return pos >= 1 && pos <= m_s.size() ? m_s[pos - 1] : QChar(); }
    bool dotAt(int pos) const { return at(pos) == u'.'; }
    int len() const { return static_cast<int>(m_s.size()); }
    void insertAt(int pos, const QString& what) { m_s.insert(pos - 1, what); }

    PackedDate parseDigitsOnly() {
        bool ok = false;
        qint64 n = m_s.toLongLong(&ok, 10);
        if (!ok) n = 0;
        if (m_fullDate) {
            // When a full date is wanted, a bare number is a day of the current month: "7" typed
            // in March 2025 becomes "2025.03.07".
            if (n < 1 || n > 31) return 0;
            if (len() == 1) m_s.prepend(u'0');
            const Today t = today();
            m_s = fourDigits(t.year) + u'.' + twoDigits(t.month) + u'.' + m_s;
            return readYearFirst();
        }
        const qint64 year = m_negative ? -n : n;
        if (!yearInRange(year)) return 0;
        // Year 0 without month and day would be the value 0, which means no date, so "0" and
        // "0000" are read as 1 January of year 0.
        if (m_s != QStringLiteral("0") && m_s != QStringLiteral("0000"))
            return MakePackedDate(static_cast<int>(year), 0, 0);
        m_s = QStringLiteral("0000.01.01");
        return readYearFirst();
    }

    PackedDate parseDayOrMonthFirst(int dots) {
        // Gives the first number two digits, so that the tests below find its dot in third place.
        if (dotAt(2)) m_s.prepend(u'0');
        if (dotAt(3) && dots == 1) {
            const Today t = today();
            if (len() == 3) {
                if (DateOrderChar() == u'M') return 0; // "12." could be a day or a month
                // "12." typed in March 2025 becomes "12.03.2025".
                m_s += twoDigits(t.month) + u'.' + fourDigits(t.year);
            } else if ((len() == 4 || len() == 5) && !m_anyYear) {
                // "5.3" arrives as "05.3", becomes "05.03" and gets the current year. When any
                // year is allowed, the same text is taken as month 5 of year 3 in the branch
                // below.
                if (len() == 4) insertAt(4, QStringLiteral("0"));
                m_s += u'.' + fourDigits(t.year);
            } else {
                // Month and year: day 0.
                if (len() < 4 || len() > 7) return 0;
                while (len() < 7) insertAt(4, QStringLiteral("0"));
                m_s.prepend(QStringLiteral("00."));
            }
            return readDayFirst();
        }
        if (dotAt(3)) {
            if (dotAt(5)) insertAt(4, QStringLiteral("0"));
            if (dotAt(6)) {
                // "5.3." has become "05.03." by now and lacks only the year.
                if (len() == 6) {
                    m_s += fourDigits(today().year);
                    return readDayFirst();
                }
                if (len() == 8) {
                    // Two-digit years 00-80 are this century's.
                    const int yy = readNumber(m_s, 7, 2, -1);
                    // "05.03.80" becomes 2080 and "05.03.81" becomes 1981, also when any year is
                    // allowed.
                    insertAt(7, yy >= 0 && yy < 81 ? QStringLiteral("20") : QStringLiteral("19"));
                    return readDayFirst();
                }
            }
        }
        if (len() != 10) return 0;
        if (dotAt(3)) return dotAt(6) ? readDayFirst() : 0;
        if (m_s.indexOf(u'.') + 1 == 5 && dotAt(8)) return readYearFirst();
        return 0;
    }

    PackedDate parseYearFirst(int dots) {
        if (dots == 1) {
            // A year and a month: "2024.3" becomes "2024.03" and then "2024.03.00", which check
            // refuses when a full date is wanted.
            if (len() == 6) insertAt(6, QStringLiteral("0"));
            if (len() == 7) {
                m_s += QStringLiteral(".00"); // a month of a year
                return readYearFirst();
            }
        }
        // "2024.3.5" becomes "2024.03.5" here and "2024.03.05" two steps on; a text that still has
        // another length is refused.
        if (dotAt(7)) insertAt(6, QStringLiteral("0"));
        if (!dotAt(8)) return 0;
        if (len() == 9) insertAt(9, QStringLiteral("0"));
        if (len() != 10) return 0;
        return readYearFirst();
    }

    // dd.mm.yyyy, or mm.dd.yyyy in month-first order: a first number above 12 there is a
    // mistyped month and refused, never read the other way round.
    PackedDate readDayFirst() const {
        const int year = readNumber(m_s, 7, 4, 0);
        // When this number is the day, -1 keeps an unreadable one apart from 00, which may stand
        // for a missing day.
        const int first = readNumber(m_s, 1, 2, -1);
        const int second = readNumber(m_s, 4, 2, 0);
        if (DateOrderChar() == u'M') return check(year, first, second);
        return check(year, second, first);
    }

    // yyyy.mm.dd
    PackedDate readYearFirst() const {
        return check(readNumber(m_s, 1, 4, 0), readNumber(m_s, 6, 2, 0), readNumber(m_s, 9, 2, -1));
    }

    // Takes 64 bits because parseDigitsOnly passes a number of up to 15 digits, which must be
    // tested before it is narrowed to int.
    bool yearInRange(qint64 year) const {
        if (!m_anyYear && (year < 1000 || year > 2100)) return false;
        return year >= -32768 && year <= 32767;
    }

    // The last gate for both readers. Day 0 passes only when no full date is wanted; month 0 does
    // not pass, since a year alone is packed in parseDigitsOnly.
    PackedDate check(int year, int month, int day) const {
        if (m_negative) year = -year;
        if (!yearInRange(year)) return 0;
        if (day < 0 || day > 31 || (m_fullDate && day == 0)) return 0;
        if (month < 1 || month > 12) return 0;
        return MakePackedDate(year, month, day);
    }

    bool m_fullDate;
    bool m_anyYear;
    bool m_negative = false;
    QString m_s;
};

} // namespace

PackedDate ParseDateText(const QString& text, bool fullDate, bool anyYear) {
    return DateTextParser(fullDate, anyYear).parse(text);
}

// Needs a separator, one or two digits of hour and exactly two of minute: "9.05" gives 9 and 5,
// while "0905", "9:5" and "24:00" are refused. On failure both results are 0.
bool ParseTimeText(const QString& text, int& hour, int& minute) {
    hour = 0;
    minute = 0;
    qsizetype sep = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u',' || c == u'.' || c == u':') {
            sep = i;
            break;
        }
    }
    if (sep < 0) return false;
    const QString h = trimBlanksW(text.left(sep));
    const QString m = trimBlanksW(text.mid(sep + 1));
    if (h.isEmpty() || h.size() > 2 || m.size() != 2) return false;
    bool okH = false, okM = false;
    const int hh = h.toInt(&okH, 10);
    const int mm = m.toInt(&okM, 10);
    if (!okH || !okM || hh < 0 || hh > 23 || mm < 0 || mm > 59) return false;
    hour = hh;
    minute = mm;
    return true;
}

namespace {
// The locale's date format and the start options of the process.
const platform::GlobalResetRegistrar g_reset("foundation.ParamsUnit", [] {
    ResetDateFormat();
    // Null, not an empty set, so that the next PgmParams() call reads the application's arguments
    // anew.
    SetPgmParams(nullptr);
});
} // namespace

} // namespace clavora
