/*
 * Checks how command-line options are found and edited, how dates and times are read from text,
 * and how packed dates are written, stepped and converted. Most tests run a table of inputs
 * through one function, with a trace naming the failing row. The date order, separator, formatter,
 * clock, time zone and option list are process-wide, so scope guards replace them for a test and
 * put them back. A packed date of 0 means no date, and the parser returns it for refused text.
 */
#include "foundation/ParamsUnit.h"
#include "platform/Clock.h"
#include "platform/Presenter.h"
#include "support/doubles/ManualClock.h"
#include "support/doubles/RecordingPresenter.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <cstdlib>
#include <ctime>

using namespace clavora;

namespace {

// A packed date as text for failure messages.
std::string show(PackedDate d) {
    // The raw number is included because different dates can print alike: 2020 with day 7 but no
    // month shows as "2020", just like the year alone. Comparing these strings therefore compares
    // the full value too.
    return QStringLiteral("%1 (%2)").arg(FormatPackedDate(d)).arg(d).toStdString();
}

// Sets the process time zone for one test (a POSIX rule, so no zone files are needed).
class ScopedTimeZone {
public:
    // Remembers whether TZ was set at all, since an unset variable and an empty one do not mean
    // the same.
    explicit ScopedTimeZone(const char* tz) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ")) {
        qputenv("TZ", tz);
        // The C library picks up a changed TZ only through this call, here and again on the way
        // out.
        tzset();
    }
    ~ScopedTimeZone() {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool m_had;
    QByteArray m_old;
};

// In a POSIX rule the sign is reversed: -1 is one hour ahead of UTC. Summer time adds another hour
// from the last Sunday in March to the last Sunday in October.
constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";

} // namespace

// ---------------------------------------------------------------------------------------
// Command-line options
// ---------------------------------------------------------------------------------------

TEST(ParamsUnitPgmParams, FindParamMatchingRules) {
    // One row is looked up through four functions, which have to agree. The index counts from 1,
    // with 0 for not found. The status is 255 for an absent name, 1 for a bare name, an empty
    // value or "1", 0 for "0", and 254 for any other value in the table.
    struct Case {
        QStringList lines;
        QString name;
        int index;
        QString value;
        int status;
    };
    // One prefix character is removed from the line and from the wanted name before comparing. So
    // "--wait" is found by "--WAIT", both leaving "-wait" in some letter case, but not by "wait".
    const Case cases[] = {
        // First match wins; only the first separator counts, so a drive colon stays.
        {{"-DataPath:C:\\Data", "datapath=D:\\x"}, "datapath", 1, "C:\\Data", 254},
        {{"-DataPath:C:\\Data", "datapath=D:\\x"}, "DATAPATH", 1, "C:\\Data", 254},
        // Any letter case, with or without one prefix character on either side.
        {{"/multistart"}, "MultiStart", 1, "", 1},
        {{"/multistart"}, "-multistart", 1, "", 1},
        {{"\\MULTISTART"}, "/multistart", 1, "", 1},
        {{"multistart"}, "\\MultiStart", 1, "", 1},
        // Only one prefix character is removed.
        {{"--wait"}, "wait", 0, "", 255},
        {{"--wait"}, "--WAIT", 1, "", 1},
        // Status values.
        {{"wait:2"}, "wait", 1, "2", 254},
        {{"wait:1"}, "wait", 1, "1", 1},
        {{"wait:0"}, "wait", 1, "0", 0},
        {{"wait="}, "wait", 1, "", 1},
        {{"wait:-1"}, "wait", 1, "-1", 254},
        {{"wait:x"}, "wait", 1, "x", 254},
        // The first of ":" and "=" separates.
        {{"a=b:c"}, "a", 1, "b:c", 254},
        {{"a:b=c"}, "a", 1, "b=c", 254},
        // Empty lines are skipped; the index is 1-based.
        {{"", "x", "y=2"}, "y", 3, "2", 254},
        // No trimming, no prefix matches, no empty names.
        {{" wait"}, "wait", 0, "", 255},
        {{"waiting"}, "wait", 0, "", 255},
        {{"wait"}, "waiting", 0, "", 255},
        {{"wait", "=x"}, "", 0, "", 255},
        {{"-", "=x"}, "-", 0, "", 255},
        {{}, "wait", 0, "", 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.lines.join(' ') + " / " + c.name).toStdString());
        const TPgmParams p = TPgmParams::fromLines(c.lines);
        // Starts with other text to show that a failed search clears the value and does not leave
        // the old one.
        QString value = "stale";
        EXPECT_EQ(p.findParam(c.name, value), c.index);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(p.getParamValue(c.name), c.value);
        EXPECT_EQ(p.ParamStatus(c.name), c.status);
        EXPECT_EQ(p.ParamExistsSimpleOrIs1(c.name), c.status == 1);
    }
}

// The constructor takes the full argument list and drops its first entry, while fromLines takes
// the options alone. An empty list is accepted as well.
TEST(ParamsUnitPgmParams, ConstructionDropsTheProgramPath) {
    const TPgmParams p(QStringList{"/usr/bin/clavora", "-wait:1", "multistart"});
    EXPECT_EQ(p.strings(), (QStringList{"-wait:1", "multistart"}));
    EXPECT_EQ(TPgmParams(QStringList{"/usr/bin/clavora"}).count(), 0);
    EXPECT_EQ(TPgmParams(QStringList{}).count(), 0);
}

TEST(ParamsUnitPgmParams, DeleteKeepsThePlaceAndUncoversTheNextMatch) {
    TPgmParams p = TPgmParams::fromLines({"-DataPath:C:\\Data", "wait", "datapath=D:\\x"});
    EXPECT_TRUE(p.deleteParam("DATAPATH"));
    EXPECT_EQ(p.count(), 3);
    EXPECT_EQ(p.strings().at(0), "");
    QString value;
    EXPECT_EQ(p.findParam("datapath", value), 3);
    EXPECT_EQ(value, "D:\\x");

    TPgmParams single = TPgmParams::fromLines({"wait:2"});
    EXPECT_TRUE(single.deleteParam("wait"));
    EXPECT_EQ(single.count(), 1);
    EXPECT_EQ(single.findParam("wait"), 0);
    // The blanked line no longer matches, so a second delete finds nothing and returns false.
    EXPECT_FALSE(single.deleteParam("wait"));
    EXPECT_EQ(single.count(), 1);
}

// A renamed line is written anew as name, "=" and value: "/Wait:5" becomes "delay=5". An option
// without a value stays a bare name.
TEST(ParamsUnitPgmParams, RenameDropsPrefixAndSeparator) {
    TPgmParams p = TPgmParams::fromLines({"/Wait:5", "-multistart", "x"});
    EXPECT_TRUE(p.RenameParam("wait", "delay"));
    EXPECT_TRUE(p.RenameParam("MULTISTART", "single"));
    EXPECT_FALSE(p.RenameParam("absent", "other"));
    EXPECT_EQ(p.strings(), (QStringList{"delay=5", "single", "x"}));
}

TEST(ParamsUnitPgmParams, ReplaceValueAndCopyAs) {
    // Only the first match is rewritten, under the name as the caller spelled it; a later line of
    // the same name stays. An absent name is appended, unless the value is empty and
    // deleteWhenEmpty is set.
    struct Case {
        QStringList lines;
        QString name, value;
        bool deleteWhenEmpty;
        QStringList expected;
    };
    const Case cases[] = {
        {{"a"}, "datapath", "", true, {"a"}},                     // absent, empty, delete: unchanged
        {{"a"}, "datapath", "", false, {"a", "datapath"}},        // absent, empty: the name alone
        {{"a"}, "-DataPath", "/d", false, {"a", "-DataPath=/d"}}, // name written unchanged
        {{"/datapath:C:\\x", "datapath=y"}, "DataPath", "/d", false, {"DataPath=/d", "datapath=y"}},
        {{"/datapath:C:\\x"}, "datapath", "", true, {""}}, // deleted, place kept
        {{"/datapath:C:\\x"}, "datapath", "", false, {"datapath"}},
        {{"a"}, "-", "x", false, {"a"}}, // a nameless line could never be found
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.lines.join(' ') + " / " + c.name + "=" + c.value).toStdString());
        TPgmParams p = TPgmParams::fromLines(c.lines);
        p.ParamReplaceValue(c.name, c.value, c.deleteWhenEmpty);
        EXPECT_EQ(p.strings(), c.expected);
    }

    TPgmParams p = TPgmParams::fromLines({"-datapath:/d", "dp=old"});
    // Reads the value under the first name and stores it under the second, leaving the source line
    // as it was.
    p.ParamCopyAs("DATAPATH", "dp", false);
    EXPECT_EQ(p.strings(), (QStringList{"-datapath:/d", "dp=/d"}));
    // An absent source counts as an empty value, so with deletion on, the target line is blanked.
    p.ParamCopyAs("absent", "dp", true);
    EXPECT_EQ(p.strings(), (QStringList{"-datapath:/d", ""}));
}

TEST(ParamsUnitPgmParams, ProcessInstanceCanBeReplacedAndRestored) {
    {
        // Replaces the process-wide options until the end of this block.
        ScopedPgmParams guard({"timetravel=x", "multistart"});
        EXPECT_EQ(PgmParams().getParamValue("TimeTravel"), "x");
        PgmParams().deleteParam("multistart");
        EXPECT_EQ(PgmParams().findParam("multistart"), 0); // the same instance every call
    }
    // Passing null hands out the current instance, and the next PgmParams call builds a fresh one
    // from the application's arguments without the program path. The old instance is kept so that
    // it can be put back for later tests.
    std::unique_ptr<TPgmParams> prev = SetPgmParams(nullptr);
    EXPECT_EQ(PgmParams().strings(), QCoreApplication::arguments().mid(1));
    SetPgmParams(std::move(prev));
}

// ---------------------------------------------------------------------------------------
// Packed dates
// ---------------------------------------------------------------------------------------

// On 14 March 2026, 10:00 local, with a German-like locale (day first, ".").
class ParamsUnitDates : public ::testing::Test {
protected:
    // Declared before its guard, so the guard is destroyed first and the clock is out of use
    // before it goes away.
    platform::ManualClock clock;
    platform::ScopedClock clockGuard{clock};
    ScopedDateFormat formatGuard{"dd.MM.yyyy"};
};

TEST(ParamsUnitPackedDate, LayoutAndAccessors) {
    // The year sits above the lower 16 bits, followed by the month and day in one byte each: 1 May
    // 2020 is 132382720 + 1280 + 1 = 132384001.
    EXPECT_EQ(MakePackedDate(2020, 5, 1), 2020 * 65536 + 5 * 256 + 1);
    EXPECT_EQ(MakePackedDate(-44, 0, 0), -44 * 65536);
    // With a negative year the month and day are still added as positive numbers. The year must
    // then be rounded down: dividing by 65536 toward zero would give -2019 here.
    const PackedDate neg = MakePackedDate(-2020, 12, 31);
    EXPECT_EQ(PackedDateYear(neg), -2020);
    EXPECT_EQ(PackedDateMonth(neg), 12);
    EXPECT_EQ(PackedDateDay(neg), 31);
    EXPECT_EQ(PackedDateYear(MakePackedDate(32767, 1, 1)), 32767);
    // Together with the line above, this marks the limits of a signed 16-bit year.
    EXPECT_EQ(PackedDateYear(MakePackedDate(-32768, 1, 1)), -32768);
}

TEST_F(ParamsUnitDates, ParseDateTextDayFirstFullDate) {
    // The parser is asked for a full date here. A single number is a day of the current month, two
    // are day and month of the current year, and a group of four digits in front means year first.
    struct Case {
        const char* text;
        PackedDate expected;
    };
    // Without a day "2020-05" and "5.2020" are refused, as a full date is required. Two-digit
    // years split at 80: "80" gives 2080 and "81" gives 1981. Four-digit years are taken from 1000
    // to 2100.
    const Case cases[] = {
        {"1.5.2020", MakePackedDate(2020, 5, 1)},
        {"01/05/20", MakePackedDate(2020, 5, 1)},
        {"1.5.80", MakePackedDate(2080, 5, 1)}, // 00-80 give 20xx
        {"1.5.81", MakePackedDate(1981, 5, 1)},
        {"1.5", MakePackedDate(2026, 5, 1)},
        {"1.5.", MakePackedDate(2026, 5, 1)},
        {"01.05.", MakePackedDate(2026, 5, 1)},
        {"7", MakePackedDate(2026, 3, 7)},
        {"15", MakePackedDate(2026, 3, 15)},
        {"7.", MakePackedDate(2026, 3, 7)},
        {"2020-5-1", MakePackedDate(2020, 5, 1)},
        {"2020/05/01", MakePackedDate(2020, 5, 1)},
        {"2020.05.1", MakePackedDate(2020, 5, 1)},
        {"1,5,2020", MakePackedDate(2020, 5, 1)},
        {"2020-05", 0}, // day 0 is refused
        {"5.2020", 0},
        {"32", 0},
        {"0", 0},
        {"007", 0},
        {"31.02.2020", MakePackedDate(2020, 2, 31)}, // any day up to 31 in every month
        {"1.5.2020 14:30", MakePackedDate(2020, 5, 1)},
        {"\t 1.5.2020 \r\n", MakePackedDate(2020, 5, 1)},
        {"01.05.2020abc", MakePackedDate(2020, 5, 1)},
        {"#", MakePackedDate(2026, 3, 14)},
        {" # ", MakePackedDate(2026, 3, 14)},
        {"", 0},
        {"   ", 0},
        {"abc", 0},
        {"1.5.2101", 0},
        {"31.12.2100", MakePackedDate(2100, 12, 31)},
        {"1.1.1000", MakePackedDate(1000, 1, 1)},
        {"1.5.999", 0},
        {"1.13.2020", 0},
        {"0.5.2020", 0},
        {"123.5.2020", 0},
        {"1.123.2020", 0},
        {"2020.05.", 0},
        {"1.5.2020.1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(show(ParseDateText(QString::fromUtf8(c.text), true, false)), show(c.expected));
    }
}

TEST_F(ParamsUnitDates, ParseDateTextWithoutFullDate) {
    // Without the demand for a full date, a single number is a year and not a day, and the missing
    // parts are stored as 0. "1.5" is still day and month of the current year.
    struct Case {
        const char* text;
        PackedDate expected;
    };
    const Case cases[] = {
        {"2020", MakePackedDate(2020, 0, 0)},
        {"5.2020", MakePackedDate(2020, 5, 0)},
        {"05/2020", MakePackedDate(2020, 5, 0)},
        {"2020.05", MakePackedDate(2020, 5, 0)},
        {"2020-5", MakePackedDate(2020, 5, 0)},
        {"1.5.2020", MakePackedDate(2020, 5, 1)},
        {"1.5", MakePackedDate(2026, 5, 1)},
        {"999", 0},
        {"2101", 0},
        {"0", 0},
        {"13.2020", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(show(ParseDateText(QString::fromUtf8(c.text), false, false)), show(c.expected));
    }
}

TEST_F(ParamsUnitDates, ParseDateTextMonthFirst) {
    // Nested inside the fixture's guard and destroyed before it, so the formats are put back in
    // the right order.
    ScopedDateFormat us("M/d/yy");
    // A fatal check: if month first were not active, the rows below would test the wrong order.
    ASSERT_EQ(DateOrderChar(), QChar('M'));
    struct Case {
        const char* text;
        PackedDate expected;
    };
    // Month first affects only dates with a day and a month in front of the year: "5/1" is 1 May.
    // A single "7" is still a day, and a leading four-digit year is still read year first.
    const Case cases[] = {
        {"5.1.2020", MakePackedDate(2020, 5, 1)},
        {"5/1/20", MakePackedDate(2020, 5, 1)},
        {"5/1", MakePackedDate(2026, 5, 1)},
        {"12.", 0}, // a day or a month: refused
        // The first number is the month: above 12 it is refused, never read day first.
        {"13/1/2020", 0},
        {"14.03.2026 8:30", 0},
        {"1/13/2020", MakePackedDate(2020, 1, 13)},
        {"13.13.2020", 0},
        {"32.01.2020", 0},
        {"7", MakePackedDate(2026, 3, 7)},
        {"2020-05-01", MakePackedDate(2020, 5, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(show(ParseDateText(QString::fromUtf8(c.text), true, false)), show(c.expected));
    }
}

TEST_F(ParamsUnitDates, ParseDateTextMinusSign) {
    // anyYear opens the range to what a packed date can hold, so 32767 is taken while 40000 and
    // -40000 are refused. Without it a minus sign leads to a refusal.
    struct Case {
        const char* text;
        bool fullDate, anyYear;
        PackedDate expected;
    };
    // Year 0 alone would pack to 0, the value for no date, so "0" becomes 1 January of year 0.
    // With a full date a two-digit year still gets its century, even with anyYear: "1.5.44" is in
    // 2044.
    const Case cases[] = {
        {"-44", false, true, MakePackedDate(-44, 0, 0)},
        {"-44", false, false, 0},
        {"44", false, true, MakePackedDate(44, 0, 0)},
        {"0", false, true, MakePackedDate(0, 1, 1)},
        {"-1.5.2020", true, false, 0},
        {"-1.5.2020", true, true, MakePackedDate(-2020, 5, 1)},
        // The only "-" among dots also makes the date negative.
        {"1.5.2020-", true, false, 0},
        {"1.5.2020-", true, true, MakePackedDate(-2020, 5, 1)},
        {"-40000", false, true, 0},
        {"40000", false, true, 0},
        {"32767", false, true, MakePackedDate(32767, 0, 0)},
        // anyYear: no current year is filled in for a month and a short year.
        {"5.44", false, true, MakePackedDate(44, 5, 0)},
        {"1.5.44", true, true, MakePackedDate(2044, 5, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.fullDate ? " full" : "") + (c.anyYear ? " any" : ""));
        EXPECT_EQ(show(ParseDateText(QString::fromUtf8(c.text), c.fullDate, c.anyYear)), show(c.expected));
    }
}

TEST_F(ParamsUnitDates, ParseDateTextUsesTheClocksToday) {
    // A date far from the fixture's own shows where the missing parts come from: "9" takes month
    // and year from the clock, "9.1" only the year.
    clock.setNow(QDateTime(QDate(2027, 11, 2), QTime(23, 59)));
    EXPECT_EQ(show(ParseDateText("#", true, false)), show(MakePackedDate(2027, 11, 2)));
    EXPECT_EQ(show(ParseDateText("9", true, false)), show(MakePackedDate(2027, 11, 9)));
    EXPECT_EQ(show(ParseDateText("9.1", true, false)), show(MakePackedDate(2027, 1, 9)));
}

TEST(ParamsUnitTime, ParseTimeText) {
    // The hour may have one or two digits, the minute needs exactly two, and ":", "." or ","
    // separates them. Spaces around either number are ignored. The hour goes up to 23 and the
    // minute up to 59.
    struct Case {
        const char* text;
        bool ok;
        int hour, minute;
    };
    const Case cases[] = {
        {"8:05", true, 8, 5},     {"08:05", true, 8, 5},    {"23.59", true, 23, 59}, {"0,00", true, 0, 0},
        {" 8 : 05 ", true, 8, 5}, {"8:5", false, 0, 0},     {"24.00", false, 0, 0},  {"123:00", false, 0, 0},
        {"12:60", false, 0, 0},   {"12", false, 0, 0},      {":05", false, 0, 0},    {"8:055", false, 0, 0},
        {"a:05", false, 0, 0},    {"8:05:30", false, 0, 0}, {"-1:00", false, 0, 0},  {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starting at 99 shows that both outputs are also written on failure: a refused text sets
        // them to 0.
        int hour = 99, minute = 99;
        EXPECT_EQ(ParseTimeText(QString::fromUtf8(c.text), hour, minute), c.ok);
        EXPECT_EQ(hour, c.hour);
        EXPECT_EQ(minute, c.minute);
    }
}

TEST_F(ParamsUnitDates, FormatsWriteYearsWithFourDigitsAndSign) {
    struct Case {
        PackedDate d;
        const char* iso;
        const char* dmy; // separator "/"
        const char* mdy; // separator "/"
    };
    // The day-first and month-first writers take their separator from this global setting; the ISO
    // writer does not.
    SetDateFormat("DD/MM/YYYY");
    // Years are filled to four digits with the sign in front, so -44 becomes "-0044", and longer
    // years are not cut. A month of 0 leaves the year alone, even when a day is stored.
    const Case cases[] = {
        {MakePackedDate(2020, 5, 1), "2020-05-01", "01/05/2020", "05/01/2020"},
        {MakePackedDate(2020, 5, 0), "2020-05", "05/2020", "05/2020"},
        {MakePackedDate(5, 3, 0), "0005-03", "03/0005", "03/0005"},
        {MakePackedDate(-44, 0, 0), "-0044", "-0044", "-0044"},
        {MakePackedDate(2020, 0, 7), "2020", "2020", "2020"}, // year alone whatever the day
        {MakePackedDate(-44, 5, 1), "-0044-05-01", "01/05/-0044", "05/01/-0044"},
        {MakePackedDate(12345, 1, 2), "12345-01-02", "02/01/12345", "01/02/12345"},
        {0, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(show(c.d));
        EXPECT_EQ(FormatPackedDate(c.d), c.iso);
        EXPECT_EQ(FormatPackedDateDMY(c.d), c.dmy);
        EXPECT_EQ(FormatPackedDateMDY(c.d), c.mdy);
    }
    // A month of a year always takes "/"; full dates take the chosen separator.
    SetDateFormat("DD.MM.YYYY");
    EXPECT_EQ(FormatPackedDateDMY(MakePackedDate(2020, 5, 1)), "01.05.2020");
    EXPECT_EQ(FormatPackedDateDMY(MakePackedDate(2020, 5, 0)), "05/2020");
    // Old text in the output must be replaced by an empty string when there is no date.
    QString out = "stale";
    FormatPackedDateMDY(out, 0);
    EXPECT_EQ(out, "");
}

TEST_F(ParamsUnitDates, SetDateFormatChoosesSeparatorOrderAndFormatter) {
    // The order is the first letter of the format in upper case. It also picks the writer: D and M
    // get their own, while Y and the unknown X fall back to the ISO form.
    struct Case {
        const char* format;
        char separator, order;
        const char* shown; // 2020-05-01 through PackedDateToText
    };
    // In "d-M/y" the slash wins although the minus comes first. "yyyy.MM.dd" stores "." as
    // separator, yet the date is shown with "-", because the ISO writer ignores the setting.
    const Case cases[] = {
        {"DD.MM.YYYY", '.', 'D', "01.05.2020"}, {"MM.DD.YYYY", '.', 'M', "05.01.2020"},
        {"YYYY-MM-DD", '-', 'Y', "2020-05-01"}, {"dd/mm/yyyy", '/', 'D', "01/05/2020"},
        {"M/d/yy", '/', 'M', "05/01/2020"},     {"d-M/y", '/', 'D', "01/05/2020"},
        {"yyyy.MM.dd", '.', 'Y', "2020-05-01"}, {"x", '.', 'X', "2020-05-01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        SetDateFormat(c.format);
        EXPECT_EQ(DateSeparatorChar(), QChar(c.separator));
        EXPECT_EQ(DateOrderChar(), QChar(c.order));
        EXPECT_EQ(PackedDateToText(MakePackedDate(2020, 5, 1)), c.shown);
    }
    SetDateFormat("DD/MM/YYYY");
    SetDateFormat(""); // changes nothing
    EXPECT_EQ(DateSeparatorChar(), QChar('/'));
    EXPECT_EQ(DateOrderChar(), QChar('D'));
    QString out;
    PackedDateToText(out, MakePackedDate(2020, 5, 1));
    EXPECT_EQ(out, "01/05/2020");

    // The cast picks one of two overloads: the writer exists with a returned string and with an
    // output parameter.
    SetPackedDateToText(static_cast<TPackedDateFormatter>(&FormatPackedDateMDY));
    EXPECT_EQ(PackedDateToText(MakePackedDate(2020, 5, 1)), "05/01/2020");
    // Null removes the chosen writer and brings back the ISO form, although the order is still day
    // first.
    SetPackedDateToText(nullptr);
    EXPECT_EQ(PackedDateToText(MakePackedDate(2020, 5, 1)), "2020-05-01");
}

TEST_F(ParamsUnitDates, ListedFormatsSelectThemselves) {
    // The existing entry shows that the function appends to the list instead of replacing it.
    QStringList list{"kept"};
    ListDateFormats(list);
    EXPECT_EQ(list, (QStringList{"kept", "DD.MM.YYYY", "MM.DD.YYYY", "YYYY-MM-DD"}));
    const char orders[] = {'D', 'M', 'Y'};
    for (int i = 0; i < 3; ++i) {
        // The index is shifted by one to skip "kept". Each listed format is fed back in and has to
        // select its own order.
        SetDateFormat(list[i + 1]);
        EXPECT_EQ(DateOrderChar(), QChar(orders[i]));
    }
    // The day-first and month-first entries are offered with the separator now in use, while the
    // ISO entry keeps "-".
    SetDateFormat("MM/DD/YYYY");
    QStringList slashes;
    ListDateFormats(slashes);
    EXPECT_EQ(slashes, (QStringList{"DD/MM/YYYY", "MM/DD/YYYY", "YYYY-MM-DD"}));
}

TEST_F(ParamsUnitDates, ResetAndGuardRestoreTheFormatState) {
    EXPECT_EQ(DateOrderChar(), QChar('D'));
    EXPECT_EQ(DateSeparatorChar(), QChar('.'));
    {
        // Without an argument the guard changes nothing itself and only puts the state back at the
        // end of the block.
        ScopedDateFormat inner;
        SetDateFormat("YYYY-MM-DD");
        SetPackedDateToText(static_cast<TPackedDateFormatter>(&FormatPackedDateMDY));
        // A reset also replaces a writer that was set by hand: month first was installed just
        // before, and year first now brings the ISO writer.
        ResetDateFormat("yyyy/MM/dd");
        EXPECT_EQ(DateSeparatorChar(), QChar('/'));
        EXPECT_EQ(CurrentPackedDateToText(), static_cast<TPackedDateFormatter>(&FormatPackedDate));
    }
    EXPECT_EQ(DateOrderChar(), QChar('D'));
    EXPECT_EQ(DateSeparatorChar(), QChar('.'));
    EXPECT_EQ(CurrentPackedDateToText(), static_cast<TPackedDateFormatter>(&FormatPackedDateDMY));
    // The default reset follows the locale's short format.
    ScopedDateFormat inner;
    ResetDateFormat();
    const QString localeFormat = SystemShortDateFormat();
    // The test machine may report no short date format, in which case there is no first letter to
    // compare with.
    if (!localeFormat.isEmpty()) {
        EXPECT_EQ(DateOrderChar(), localeFormat.front().toUpper());
    }
}

// A stored date reads as a typed or picked one: the chosen order and separator, whatever
// the locale writes (one form of a date in every window).
TEST_F(ParamsUnitDates, IsoDateToDisplayDateWritesTheChosenOrderWithTheLocaleSeparator) {
    // Two settings work together: the reset fixes the locale's separator, and SetDateFormat then
    // chooses the order. The result takes "/" from the first and day first from the second, not
    // the "." written in the second format.
    ResetDateFormat("M/d/yy"); // a locale that writes "/"
    SetDateFormat("DD.MM.YYYY");
    EXPECT_EQ(IsoDateToDisplayDate("2020-05-01 10:00"), "01/05/2020");
    SetDateFormat("MM-DD-YYYY");
    EXPECT_EQ(IsoDateToDisplayDate("2020-05-01"), "05/01/2020");
    ResetDateFormat("dd.MM.yy"); // a locale that writes "."
    SetDateFormat("MM/DD/YYYY");
    EXPECT_EQ(IsoDateToDisplayDate("2020-05-01"), "05.01.2020");
    SetDateFormat("YYYY-MM-DD");
    // Year first gives the ISO date back with its own "-" and without the time, whatever the
    // locale's separator is.
    EXPECT_EQ(IsoDateToDisplayDate("2020-05-01 10:00"), "2020-05-01");
    // Nine characters are too few for a date, so the result is empty.
    EXPECT_EQ(IsoDateToDisplayDate("2020-05-0"), "");
    EXPECT_EQ(IsoDateToDisplayDate(""), "");
    ResetDateFormat("M/d/yy");
    // The parts are cut out by position: characters 1 to 4 are the year, 6 and 7 the month, 9 and
    // 10 the day. Month first then gives "fg", "ij", "abcd".
    EXPECT_EQ(IsoDateToDisplayDate("abcdefghij"), "fg/ij/abcd"); // not validated
}

TEST(ParamsUnitPackedDate, Stepping) {
    // Covers month ends, leap years (1900 is none, 2000 is one) and the step from one year to the
    // next. A day past the end of its month, which the parser accepts, steps forward to the next
    // month, but backward only by one: 31 February goes to 1 March or to 30 February.
    struct Case {
        PackedDate from, next, prev;
    };
    const Case cases[] = {
        {MakePackedDate(2024, 2, 28), MakePackedDate(2024, 2, 29), MakePackedDate(2024, 2, 27)},
        {MakePackedDate(2024, 2, 29), MakePackedDate(2024, 3, 1), MakePackedDate(2024, 2, 28)},
        {MakePackedDate(2023, 2, 28), MakePackedDate(2023, 3, 1), MakePackedDate(2023, 2, 27)},
        {MakePackedDate(2024, 3, 1), MakePackedDate(2024, 3, 2), MakePackedDate(2024, 2, 29)},
        {MakePackedDate(2023, 3, 1), MakePackedDate(2023, 3, 2), MakePackedDate(2023, 2, 28)},
        {MakePackedDate(1900, 3, 1), MakePackedDate(1900, 3, 2), MakePackedDate(1900, 2, 28)},
        {MakePackedDate(2000, 3, 1), MakePackedDate(2000, 3, 2), MakePackedDate(2000, 2, 29)},
        {MakePackedDate(2025, 12, 31), MakePackedDate(2026, 1, 1), MakePackedDate(2025, 12, 30)},
        {MakePackedDate(2026, 1, 1), MakePackedDate(2026, 1, 2), MakePackedDate(2025, 12, 31)},
        {MakePackedDate(2025, 4, 30), MakePackedDate(2025, 5, 1), MakePackedDate(2025, 4, 29)},
        {MakePackedDate(2025, 5, 1), MakePackedDate(2025, 5, 2), MakePackedDate(2025, 4, 30)},
        {MakePackedDate(2025, 2, 31), MakePackedDate(2025, 3, 1), MakePackedDate(2025, 2, 30)},
        {MakePackedDate(-44, 12, 31), MakePackedDate(-43, 1, 1), MakePackedDate(-44, 12, 30)},
        // Without day or month: unchanged.
        {MakePackedDate(2025, 5, 0), MakePackedDate(2025, 5, 0), MakePackedDate(2025, 5, 0)},
        {MakePackedDate(2025, 0, 0), MakePackedDate(2025, 0, 0), MakePackedDate(2025, 0, 0)},
        {0, 0, 0},
        // The layout holds no year beyond these.
        {MakePackedDate(32767, 12, 31), MakePackedDate(32767, 12, 31), MakePackedDate(32767, 12, 30)},
        {MakePackedDate(-32768, 1, 1), MakePackedDate(-32768, 1, 2), MakePackedDate(-32768, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(show(c.from));
        EXPECT_EQ(show(PackedDateNextDay(c.from)), show(c.next));
        EXPECT_EQ(show(PackedDatePrevDay(c.from)), show(c.prev));
    }
}

TEST(ParamsUnitPackedDate, NextYearAndDaysInMonth) {
    // Only the year part moves, so 29 February 2024 becomes 29 February 2025, a day that the
    // calendar does not have. The value 0 stays 0, as it stands for no date.
    EXPECT_EQ(show(PackedDateNextYear(MakePackedDate(2024, 2, 29))), show(MakePackedDate(2025, 2, 29)));
    EXPECT_EQ(show(PackedDateNextYear(MakePackedDate(2020, 0, 0))), show(MakePackedDate(2021, 0, 0)));
    EXPECT_EQ(show(PackedDateNextYear(MakePackedDate(-1, 5, 0))), show(MakePackedDate(0, 5, 0)));
    EXPECT_EQ(PackedDateNextYear(0), 0);

    struct Case {
        PackedDate d;
        int days;
    };
    // The day plays no part, so a month without a day works too. A month outside 1 to 12 gives 31.
    const Case cases[] = {
        {MakePackedDate(2023, 2, 1), 28},  {MakePackedDate(2024, 2, 1), 29},
        {MakePackedDate(1900, 2, 1), 28},  {MakePackedDate(2000, 2, 1), 29},
        {MakePackedDate(2024, 4, 1), 30},  {MakePackedDate(2024, 11, 0), 30},
        {MakePackedDate(2024, 12, 1), 31}, {MakePackedDate(2024, 1, 1), 31},
        {MakePackedDate(2024, 0, 0), 31},  {MakePackedDate(2024, 13, 0), 31},
    };
    for (const Case& c : cases) EXPECT_EQ(PackedDateDaysInMonth(c.d), c.days) << show(c.d);
}

TEST(ParamsUnitPackedDate, ConversionsAndCentury) {
    struct Case {
        PackedDate d;
        TDateTime value;
    };
    // The value counts days from 30 December 1899, so 1 January 1900 is 2. Dates that are
    // incomplete, not in the calendar or outside the supported years give 0. That includes 31
    // December 1899, which would count as 1.
    const Case cases[] = {
        {MakePackedDate(2020, 5, 1), 43952},
        {MakePackedDate(1900, 1, 1), 2},
        {MakePackedDate(9999, 12, 31), 2958465},
        {MakePackedDate(1899, 12, 31), 0},
        {MakePackedDate(2020, 2, 31), 0},
        {MakePackedDate(2021, 2, 29), 0},
        {MakePackedDate(2020, 5, 0), 0},
        {MakePackedDate(2020, 0, 0), 0},
        {MakePackedDate(-44, 5, 1), 0},
        {MakePackedDate(10000, 1, 1), 0},
        {0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(PackedDateToDateTime(c.d), c.value) << show(c.d);

    EXPECT_EQ(show(DateTimeToPackedDate(43952.75)), show(MakePackedDate(2020, 5, 1)));
    // The time of day is cut off, not rounded, so a moment just before midnight stays on the same
    // day.
    EXPECT_EQ(show(DateTimeToPackedDate(43952.9999999)), show(MakePackedDate(2020, 5, 1)));
    EXPECT_EQ(show(DateTimeToPackedDate(0)), show(MakePackedDate(1899, 12, 30)));
    // In a negative value the fraction is still a time of day counted forward, so -1.25 belongs to
    // day -1. Rounding down to -2 would give 28 December.
    EXPECT_EQ(show(DateTimeToPackedDate(-1.25)), show(MakePackedDate(1899, 12, 29)));
    EXPECT_EQ(PackedDateToDate(MakePackedDate(2024, 2, 29)), QDate(2024, 2, 29));
    EXPECT_EQ(DateToPackedDate(QDate()), 0);

    // Years 1900 to 1915 are moved forward by 100, with month and day kept; the rows for 1899 and
    // 1916 mark both edges.
    struct Fix {
        PackedDate from, to;
    };
    const Fix fixes[] = {
        {MakePackedDate(1905, 3, 1), MakePackedDate(2005, 3, 1)},
        {MakePackedDate(1900, 0, 0), MakePackedDate(2000, 0, 0)},
        {MakePackedDate(1915, 12, 31), MakePackedDate(2015, 12, 31)},
        {MakePackedDate(1916, 1, 1), MakePackedDate(1916, 1, 1)},
        {MakePackedDate(1899, 1, 1), MakePackedDate(1899, 1, 1)},
        {0, 0},
    };
    for (const Fix& f : fixes) {
        // The function changes its argument in place, so it works on a copy of the table value.
        PackedDate d = f.from;
        FixPackedDateCentury(d);
        EXPECT_EQ(show(d), show(f.to));
    }
}

TEST(ParamsUnitClock, TodayNowAndCurrentYear) {
    // Has to come before the clock gets its time: the local QDateTime values below are turned into
    // UTC by the zone in force.
    ScopedTimeZone tz(kBerlin);
    // Half past midnight in winter is 23:30 UTC of the day before, so the local and the UTC date
    // differ.
    platform::ManualClock clock(QDateTime(QDate(2026, 3, 14), QTime(0, 30, 5, 250)));
    platform::ScopedClock guard(clock);
    EXPECT_EQ(show(GetLocalPackedDate()), show(MakePackedDate(2026, 3, 14)));
    EXPECT_EQ(show(GetUtcPackedDate()), show(MakePackedDate(2026, 3, 13))); // 23:30 UTC
    EXPECT_EQ(GetLocalSecondOfDay(), 30 * 60 + 5);
    // 1805 seconds since midnight, times 1000, plus 250 gives 1805250.
    EXPECT_EQ(GetLocalMillisecondOfDay(), (30 * 60 + 5) * 1000 + 250);
    EXPECT_EQ(GetCurrentYear(), 2026);

    clock.setNow(QDateTime(QDate(2020, 5, 1), QTime(18, 0), Qt::UTC));
    // 18:00 is three quarters of a day, hence .75 after the day number 43952.
    EXPECT_DOUBLE_EQ(GetUtcNow(), 43952.75);

    // New Year's night: local already 2027, UTC still 2026.
    clock.setNow(QDateTime(QDate(2027, 1, 1), QTime(0, 30)));
    EXPECT_EQ(GetCurrentYear(), 2027);

    // Needed from here on, because a clock year that is too early brings up a message. The
    // recorder catches it, and the function goes on with 2022 instead of the clock's 2020.
    platform::RecordingPresenter presenter;
    platform::ScopedPresenter presenterGuard(presenter);
    clock.setNow(QDateTime(QDate(2020, 6, 1), QTime(12, 0)));
    EXPECT_EQ(GetCurrentYear(), 2022);
    EXPECT_EQ(presenter.shown, QStringList{"Date error: Year 2020"});
}

TEST(ParamsUnitClock, UtcToLocalTimeUsesTheOffsetOfThatMoment) {
    ScopedTimeZone tz(kBerlin);
    // The same zone adds one hour in January and two in July, so the offset must come from the
    // converted moment and not from today. The last row also crosses into the next year.
    struct Case {
        QDateTime utc;
        QDateTime local;
    };
    const Case cases[] = {
        {QDateTime(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC), QDateTime(QDate(2026, 1, 15), QTime(13, 0))},
        {QDateTime(QDate(2026, 7, 15), QTime(12, 0), Qt::UTC), QDateTime(QDate(2026, 7, 15), QTime(14, 0))},
        {QDateTime(QDate(2026, 12, 31), QTime(23, 30), Qt::UTC), QDateTime(QDate(2027, 1, 1), QTime(0, 30))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utc.toString(Qt::ISODate).toStdString());
        // Times are fractions of a day and seldom exact in a double. The tolerance of 1e-9 days is
        // about 0.09 milliseconds.
        EXPECT_NEAR(UtcToLocalTime(platform::toDateTimeValue(c.utc)), platform::toDateTimeValue(c.local),
                    1e-9);
    }
}
