/*
 * Tests the basic helpers: the status list, the growing text buffer, number and range reading,
 * cutting, trimming, case and code page conversion, and the comma text. The status tests share a
 * fixture with a clock they move by hand, because each entry keeps its moment and takes its number
 * from one running counter for all lists. The helper tests mostly walk tables of edge cases and
 * run the byte and the wide version of a function on the same row, so both must agree. Several
 * compare data pointers or keep a second reference, to pin down when a string is copied and when
 * it is shared.
 */
#include "foundation/BasicsUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "platform/Clock.h"
#include "support/doubles/ManualClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <limits>

using namespace clavora;

namespace {

// A fixed clock and a fresh global status list for each status test.
class StatusListTest : public ::testing::Test {
protected:
    // The running number is shared by all lists, so it is set back as well; the tests count on the
    // first entry being number 1.
    void SetUp() override {
        resetGlobalStatusList();
        resetStatusRunningNumber();
    }
    void TearDown() override { resetGlobalStatusList(); }

    // Must be declared before useClock, which refers to it: members are destroyed in reverse
    // order, so the clock outlives its use.
    platform::ManualClock clock{QDateTime(QDate(2026, 3, 14), QTime(9, 5, 7))};
    platform::ScopedClock useClock{clock};
};

} // namespace

TEST_F(StatusListTest, EntriesKeepTheirOwnMomentsAndLineLayout) {
    TStatusMsgList list;
    list.addMsg(slError, rFileWriteErr, "SLUnit.saveToFile_asAnsi()", QByteArray("disk full"),
                QStringLiteral("/tmp/Ü.txt"));
    // The second entry must show 09.06,07 while the first stays at 09.05,07: the moment is taken
    // when an entry is added and not when the line is built.
    clock.advanceMs(60 * 1000);
    list.addMsg_noDetail(slInfo, rOk, "later()");

    QStringList lines{QStringLiteral("kept")};
    std::vector<const TStatusEntry*> objects;
    // toStrings appends and returns the number of lines added. The line already there gets no
    // object, so the objects are one fewer than the lines, and objects[1] belongs to lines[2].
    EXPECT_EQ(list.toStrings(lines, &objects), 2);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "kept");
    // The moment, two blanks, the place, the numeric result code and then the two details. Empty
    // details still leave their blanks, which explains the two at the end of the next line
    // expected.
    EXPECT_EQ(lines[1],
              QStringLiteral("2026-03-14 09.05,07  SLUnit.saveToFile_asAnsi(): 46 disk full /tmp/Ü.txt"));
    EXPECT_EQ(lines[2], "2026-03-14 09.06,07  later(): 9  ");
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[1], list.entry(1));
    EXPECT_EQ(list.entry(0)->Number, 1u);
    EXPECT_EQ(list.entry(1)->Number, 2u);
    EXPECT_EQ(list.entry(0)->Owner, &list);
    EXPECT_EQ(list.highestLevel(), slError);
}

TEST_F(StatusListTest, LineShowsTheMomentInLocalTime) {
    // A POSIX rule, so no zone files are needed; restored at the end.
    const bool hadTZ = qEnvironmentVariableIsSet("TZ");
    const QByteArray oldTZ = qgetenv("TZ");
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    // The C library reads the variable again only at this call, so it is needed after the change
    // and once more after restoring.
    tzset();
    clock.setNow(QDateTime(QDate(2026, 7, 1), QTime(12, 0, 5), Qt::UTC));
    TStatusMsgList list;
    list.addMsg_noDetail(slInfo, rOk, "a()");
    const QDateTime moment = list.entry(0)->Moment;
    // The line is built while the test zone still holds. In July it lies two hours ahead of UTC,
    // so 12:00:05 becomes 14.00,05, while the stored moment stays in UTC.
    const QString line = list.entry(0)->toLine();
    if (hadTZ)
        qputenv("TZ", oldTZ);
    else
        qunsetenv("TZ");
    tzset();
    EXPECT_EQ(moment, clock.utcNow());
    EXPECT_TRUE(line.startsWith(QStringLiteral("2026-07-01 14.00,05  a(): "))) << line.toStdString();
}

TEST_F(StatusListTest, CopiesToGlobalListOnceWithSameNumber) {
    TStatusMsgList local;
    local.addMsg(slWarning, rFileNotFound, "a()", QStringLiteral("wide €"), QString());
    TStatusMsgList* global = globalStatusList();
    ASSERT_EQ(global->count(), 1);
    const TStatusEntry* copy = global->entry(0);
    EXPECT_EQ(copy->Owner, global);
    // The copy takes over the number of the original and draws none of its own, so one event has
    // the same number in both lists.
    EXPECT_EQ(copy->Number, local.entry(0)->Number);
    EXPECT_EQ(copy->Moment, local.entry(0)->Moment);
    EXPECT_EQ(copy->toLine(), local.entry(0)->toLine());
    EXPECT_TRUE(copy->toLine().contains(QStringLiteral("wide €")));
    EXPECT_EQ(global->highestLevel(), slWarning);

    // Adding to the global list itself does not duplicate.
    global->addMsg(slFatal, rErr, "b()", "x", QString());
    EXPECT_EQ(global->count(), 2);
    EXPECT_EQ(global->highestLevel(), slFatal);
    EXPECT_EQ(global->entry(1)->Number, 2u);

    // A list told not to copy keeps its entries for itself; absent lists ignore the call.
    TStatusMsgList quiet(false);
    quiet.addMsg_noDetail(slInfo, rOk, "c()");
    EXPECT_EQ(global->count(), 2);
    // A null list ignores the call and takes no number. That leaves 3 as the running number at the
    // end: one each for the local, the global and the quiet entry.
    addMsg(nullptr, slError, rErr, "d()", "x", QString());
    QStringList out;
    EXPECT_EQ(toStrings(nullptr, &out), 0);
    EXPECT_EQ(toStrings(&quiet, nullptr), 0);
    EXPECT_EQ(statusRunningNumber(), 3u);
}

TEST_F(StatusListTest, HighestLevelNeverFalls) {
    TStatusMsgList list(false);
    // The highest level comes third and a lower one follows, so a list that remembered just the
    // last level would fail.
    for (int level : {2, 0, 4, 1}) list.addMsg_noDetail(level, rOk, "x()");
    EXPECT_EQ(list.highestLevel(), 4);
}

TEST_F(StatusListTest, EveryWarningAndTheNewestInformationStayInTheirOrder) {
    TStatusMsgList list(false);
    // The list lets old information go in batches and not one by one, so the number kept swings
    // between the cap and some way above it. The test allows up to 10000 + 2048 + 1024 = 13072.
    const int cap = 10000, slack = 2048;
    const int total = 50000;
    for (int i = 1; i <= total; ++i) {
        // Every thousandth entry is severe, alternating between warning and error: 50 of the
        // 50000, spread over the whole run so that some of them are old enough to be among the
        // dropped information.
        if (i % 1000 == 0)
            list.addMsg_noDetail(i % 2000 == 0 ? slError : slWarning, rErr, "kept()");
        else
            list.addMsg_noDetail(i % 7 == 0 ? slNote : slInfo, rOk, "info()");
    }
    const int severe = total / 1000;
    int warnings = 0, infos = 0, counts = 0;
    qulonglong dropped = 0;
    for (int i = 0; i < list.count(); ++i) {
        const TStatusEntry* e = list.entry(i);
        if (e->Where == "TStatusMsgList") {
            ++counts;
            // The count entry starts with its number, so the digits up to the first blank are read
            // back to check the sum below.
            dropped = e->Detail.bytes.left(e->Detail.bytes.indexOf(' ')).toULongLong();
            EXPECT_EQ(e->Detail.bytes, QByteArray::number(dropped) + " older information entries are no longer kept");
            EXPECT_EQ(i, 0) << "where the oldest let go stood: before every entry kept";
            continue;
        }
        (e->Level >= slWarning ? warnings : infos)++;
    }
    EXPECT_EQ(warnings, severe) << "every warning and error stays";
    EXPECT_GE(infos, cap);
    EXPECT_LE(infos, cap + slack + 1024) << "the information entries are capped";
    EXPECT_EQ(counts, 1) << "one count of those let go";
    // Nothing may vanish uncounted: the dropped and the kept information together must be the
    // 49950 that were added.
    EXPECT_EQ(dropped + static_cast<qulonglong>(infos), static_cast<qulonglong>(total - severe));
    EXPECT_EQ(list.lastEntry()->Number, static_cast<uint32_t>(total)) << "the newest entries stay";
    // Covers the count entry at the front too, so its number must be lower than that of the first
    // entry kept. Stops at the first failure to avoid thousands of messages.
    for (int i = 1; i < list.count(); ++i) ASSERT_LT(list.entry(i - 1)->Number, list.entry(i)->Number);
    // What stays is the newest stretch: from the oldest information kept on, nothing is missing.
    uint32_t oldestInfo = static_cast<uint32_t>(total);
    // Starts at 1 to leave out the count entry, whose level may look like information but which is
    // none of the entries added.
    for (int i = 1; i < list.count(); ++i)
        if (list.entry(i)->Level < slWarning) oldestInfo = std::min(oldestInfo, list.entry(i)->Number);
    int fromThere = 0;
    for (int i = 1; i < list.count(); ++i) fromThere += list.entry(i)->Number >= oldestInfo;
    // From the oldest information kept up to 50000, every number must be there. Severe entries
    // older than that are left out, as the information between them is gone.
    EXPECT_EQ(fromThere, static_cast<int>(static_cast<uint32_t>(total) - oldestInfo + 1));
}

TEST(BasicsUnit, LongUnicodeStringGrowsAndDrops) {
    // The step of 10 is the reserve added at each growth. The first text needs 3, so the capacity
    // becomes 0 + 10 + 3 = 13, and ten more characters fill it exactly. The next character makes
    // it grow to 13 + 10 + 1 = 24.
    TLongUnicodeString s(10);
    s.add(QStringLiteral("abc"));
    EXPECT_EQ(s.capacity(), 13);          // 0 + step + k
    s.add(QString(10, QLatin1Char('x'))); // fits exactly
    EXPECT_EQ(s.capacity(), 13);
    s.add(QLatin1Char('y'));
    EXPECT_EQ(s.capacity(), 13 + 10 + 1);
    const char bytes[] = {'H', 0, 'i', 0, 'Z'}; // odd last byte dropped
    s.addUtf16Bytes(bytes, 5);
    // A single byte is no whole character, so nothing is added. The length is then 3 + 10 + 1 + 2
    // = 16.
    s.addUtf16Bytes(bytes, 1);
    EXPECT_EQ(s.length(), 16);
    // Zero and negative counts drop nothing.
    s.dropLast(0);
    s.dropLast(-3);
    // Leaves the first 3 of 16 characters, and the capacity shrinks with them instead of keeping
    // the 24.
    s.dropLast(13);
    EXPECT_EQ(s.getText(), "abc");
    EXPECT_EQ(s.capacity(), 3);
    s.add(QChar(u'€'));
    EXPECT_EQ(s.getText(), QStringLiteral("abc€"));
    // Dropping more than there is empties the text.
    s.dropLast(100);
    EXPECT_EQ(s.getText(), "");
    s.add(QStringLiteral("z"));
    s.clear();
    EXPECT_EQ(s.length(), 0);
    EXPECT_EQ(s.capacity(), 0);
    // The free functions accept a null pointer: reading gives an empty text and clearing does
    // nothing.
    EXPECT_EQ(getText(nullptr), "");
    clear(nullptr);
    EXPECT_EQ(TLongUnicodeString().growthStep(), 30000);
}

TEST(BasicsUnit, DecimalReaders) {
    // Leading blanks and a sign are accepted, but trailing blanks or letters spoil the whole text.
    // The 64-bit reader gives -1 on failure, which cannot be told from a real "-1". The other two
    // give 0, also when the number is valid but outside their range: 256 does not fit a byte, and
    // 2147483648 is one too many for 32 bits.
    struct Case {
        const char* text;
        int64_t int64;
        int byte;
        int32_t int32;
    } cases[] = {
        {"0", 0, 0, 0},
        {"255", 255, 255, 255},
        {"256", 256, 0, 256},
        {"-1", -1, 0, -1},
        {"+7", 7, 7, 7},
        {"  42", 42, 42, 42},
        {"42 ", -1, 0, 0},
        {"4a", -1, 0, 0},
        {"", -1, 0, 0},
        {"-", -1, 0, 0},
        {"2147483648", 2147483648LL, 0, 0},
        {"9223372036854775807", std::numeric_limits<int64_t>::max(), 0, 0},
        {"9223372036854775808", -1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(strToInt64OrMinus1(QByteArray(c.text)), c.int64);
        EXPECT_EQ(strToByteOr0(QByteArray(c.text)), c.byte);
        EXPECT_EQ(strToIntOr0W(QString::fromLatin1(c.text)), c.int32);
    }
}

TEST(BasicsUnit, ParseInt64CharsStopsAtFirstNonDigit) {
    // Reading ends at the first character that is no digit, so a rest like "abc" is no error;
    // having no digit at all is one. The smallest 64-bit number must be read although its positive
    // counterpart does not fit. Leading zeros count as digits, so 20 of them with a 1 at the end
    // are refused despite the small value.
    struct Case {
        const char* text;
        int64_t value;
        bool error;
    } cases[] = {
        {"123abc", 123, false},
        {"-45;", -45, false},
        {"-9223372036854775808", std::numeric_limits<int64_t>::min(), false},
        {"9223372036854775808", 0, true},
        {"00000000000000000001", 0, true}, // 20 digits
        {"-x", 0, true},
        {"", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        bool err = false;
        EXPECT_EQ(parseInt64Chars(c.text, qsizetype(strlen(c.text)), err), c.value);
        EXPECT_EQ(err, c.error);
        const QString w = QString::fromLatin1(c.text);
        EXPECT_EQ(parseInt64Chars(w.constData(), w.size(), err), c.value);
        EXPECT_EQ(err, c.error);
    }
    bool err = false;
    // Digits follow behind the two allowed, so reading past the count would give another number.
    EXPECT_EQ(parseInt64Chars("12345", 2, err), 12); // the count bounds the read
}

TEST(BasicsUnit, HexDigits) {
    // 0xFFFFFFFF stands for failure but is also the value of eight F, so a caller cannot tell the
    // two apart. Nine digits, a wrong digit or a null pointer fail, while a count of zero or less
    // gives 0.
    struct Case {
        const char* text;
        qsizetype count;
        uint32_t value;
    } cases[] = {
        {"fF", 2, 255},
        {"FFFFFFFF", 8, 0xFFFFFFFFu},
        {"123456789", 9, 0xFFFFFFFFu},
        {"1g", 2, 0xFFFFFFFFu},
        {"abc", 0, 0},
        {"abc", -1, 0},
        {nullptr, 2, 0xFFFFFFFFu},
        {"0000001a", 8, 26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "null");
        EXPECT_EQ(hexCharsToUInt32(c.text, c.count), c.value);
        if (c.text) {
            const QString w = QString::fromLatin1(c.text);
            // The wide version takes the same count as the byte version and must give the same
            // result, including the failure value.
            EXPECT_EQ(hexCharsToUInt32(w.constData(), c.count), c.value);
        }
    }
    // The first argument is the high digit: '0' and 'a' give 10. Failure is -1, which no pair of
    // digits can give.
    EXPECT_EQ(hexPairToByte('f', 'F'), 255);
    EXPECT_EQ(hexPairToByte('0', 'a'), 10);
    EXPECT_EQ(hexPairToByte('g', '0'), -1);
}

TEST(BasicsUnit, ParseNumberRange) {
    // firstLen is the number of characters of the first number including its sign, so "-3-8" gives
    // 2. "12-" is a range with an open end, told by -1 as the last number. A single number is both
    // ends. Blanks may surround the range but not stand inside it.
    struct Case {
        const char* text;
        bool ok;
        int64_t first, last;
        int firstLen;
    } cases[] = {
        {"  12-15 ", true, 12, 15, 2}, {"12-", true, 12, -1, 2}, {"7", true, 7, 7, 1},
        {"-5", true, -5, -5, 2},       {"-3-8", true, -3, 8, 2}, {"-12", true, -12, -12, 3},
        {"1-2-3", false, 0, 0, 0},     {"1.5", false, 0, 0, 0},  {"12 - 15", false, 0, 0, 0},
        {"-", false, 0, 0, 0},         {"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int64_t first = 0, last = 0;
        int len = 0;
        ASSERT_EQ(parseNumberRange(QString::fromLatin1(c.text), first, last, len), c.ok);
        // After a refused text the out values are not looked at, so nothing is promised about
        // them.
        if (!c.ok) continue;
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
        EXPECT_EQ(len, c.firstLen);
    }
}

TEST(BasicsUnit, CuttingAtTheEdges) {
    const QByteArray s("abcdef");
    // Left and dropped always add up to the whole text. A count of -1 acts like 0, and 9 acts like
    // the full length 6.
    struct Case {
        qsizetype n;
        const char* left;
        const char* dropped;
    } cases[] = {
        {-1, "", "abcdef"}, {0, "", "abcdef"}, {2, "ab", "cdef"}, {6, "abcdef", ""}, {9, "abcdef", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(leftStr(s, c.n), c.left);
        EXPECT_EQ(leftStrW(QString::fromLatin1(s), c.n), QString::fromLatin1(c.left));
        EXPECT_EQ(dropLeft(s, c.n), c.dropped);
        EXPECT_EQ(dropLeftW(QString::fromLatin1(s), c.n), QString::fromLatin1(c.dropped));
        // The copy shares its data with s, so cutting it in place has to detach first; the check
        // after the loop would notice if it did not.
        QByteArray inPlace = s;
        dropLeftInPlace(inPlace, c.n);
        EXPECT_EQ(inPlace, c.dropped);
        // copyFromPos counts from 1, so position n + 1 leaves out the first n characters. The row
        // with -1 asks for position 0 and still gets the whole text.
        EXPECT_EQ(copyFromPos(s, c.n + 1), c.dropped);
    }
    EXPECT_EQ(s, "abcdef"); // a shared source is never changed in place
    EXPECT_EQ(leftStr4(s), "abcd");
    EXPECT_EQ(dropFirstChar("a"), "");
    EXPECT_EQ(dropFirstChar("ab"), "b");
    EXPECT_EQ(dropFirstCharW(QString()), "");
}

TEST(BasicsUnit, TrimmingAndBlanks) {
    const QByteArray plain("a b");
    EXPECT_EQ(trimBlanks(plain).constData(), plain.constData()); // same string, nothing copied
    EXPECT_EQ(trimBlanks("      "), "");
    // Control characters such as "\x01" count as blanks, not only tabs and line ends.
    EXPECT_EQ(trimBlanks("\t\r\n x\x01 "), "x");
    QByteArray inPlace(" \tab c \n");
    trimBlanksInPlace(inPlace);
    EXPECT_EQ(inPlace, "ab c");
    QByteArray blanks("   ");
    trimBlanksInPlace(blanks);
    EXPECT_EQ(blanks, "");
    EXPECT_EQ(trimRightW(QStringLiteral(" x \t\n")), " x");
    EXPECT_FALSE(containsNonBlank(" \t\x01"));
    // 0xE4 is negative where char is signed; it must still count as a visible character and not as
    // one below the blank.
    EXPECT_TRUE(containsNonBlank("  \xE4"));
    // The blank goes in front only if something is left after trimming, so optional parts can be
    // joined without stray blanks. spaceAround does not make this difference and gives two blanks
    // for an empty text.
    EXPECT_EQ(spaceBeforeTrimmed("ab  "), " ab");
    EXPECT_EQ(spaceBeforeTrimmed("  "), "");
    EXPECT_EQ(spaceAround(""), "  ");
    EXPECT_EQ(spaceAround("x"), " x ");
    // The first argument is the beginning looked for. An empty one counts as not found, unlike
    // startsWith of Qt.
    EXPECT_FALSE(startsWithStr("", "abc"));
    EXPECT_TRUE(startsWithStr("ab", "abc"));
    EXPECT_FALSE(startsWithStr("abcd", "abc"));
}

TEST(BasicsUnit, LastPositions) {
    const QByteArray t("a.b.c");
    // Positions count from 1, and 0 means not found. The search runs backwards from the given
    // position, which is included; a start behind the end begins at the end. In "a.b.c" the points
    // are at 2 and 4, so a start of 3 gives 2.
    EXPECT_EQ(lastCharPos('.', t, 99), 4);
    EXPECT_EQ(lastCharPos('.', t, 3), 2);
    EXPECT_EQ(lastCharPos('.', t, 1), 0);
    EXPECT_EQ(lastCharPos('.', t, 0), 0);
    EXPECT_EQ(lastWideCharPos(QLatin1Char('.'), QStringLiteral("a.b.c"), 4), 4);
    // The start limits where a match may begin and not where it ends: "a.b.c" is found from
    // position 1 although it reaches to 5. "b.c" begins at 3 and is therefore not found from 2. An
    // empty part or one longer than the text gives 0.
    struct Case {
        const char* part;
        qsizetype start;
        qsizetype pos;
    } cases[] = {{"b.c", 99, 3}, {"b.c", 2, 0}, {".", 3, 2}, {"", 5, 0}, {"a.b.c.", 9, 0}, {"a.b.c", 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        EXPECT_EQ(lastPosBefore(c.part, t, c.start), c.pos);
    }
}

TEST(BasicsUnit, PadDigitRunsForSort) {
    // Each run of digits is filled with zeros to seven places, and runs of seven or more stay as
    // they are. Every run in a text is treated, so "A9-10" gets two padded numbers.
    struct Case {
        const char* text;
        const char* key;
    } cases[] = {
        {"Key 12b", "Key 0000012b"},
        {"1234567", "1234567"},
        {"123456789x", "123456789x"},
        {"A9-10", "A0000009-0000010"},
        {"", ""},
        {"abc", "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(padDigitRunsForSort(QByteArray(c.text)), c.key);
        EXPECT_EQ(padDigitRunsForSort(QString::fromLatin1(c.text)), QString::fromLatin1(c.key));
    }
    // The purpose of the padding: as plain text "A10" would come before "A9", but "A0000009" comes
    // before "A0000010".
    EXPECT_LT(padDigitRunsForSort(QStringLiteral("A9")), padDigitRunsForSort(QStringLiteral("A10")));
}

TEST(BasicsUnit, CaseMapping) {
    const QByteArray upper("ABC 1");
    EXPECT_EQ(fastUpperCase(upper).constData(), upper.constData()); // nothing changed, nothing copied
    EXPECT_EQ(fastUpperCase("abc"), "ABC");
    EXPECT_EQ(fastLowerCase("AbC-z"), "abc-z");
    // Windows-1252: ä->Ä, ÿ->Ÿ (0x9F), š->Š (0x8A); ß and µ have no upper form in the code page.
    EXPECT_EQ(fastUpperCase("a\xE4\xFF\x9A\xDF\xB5"), "A\xC4\x9F\x8A\xDF\xB5");
    // The way back for the letters that have a pair in the code page, including the two whose
    // upper form lies in the range 0x80 to 0x9F.
    EXPECT_EQ(fastLowerCase("A\xC4\x9F\x8A"), "a\xE4\xFF\x9A");

    QByteArray shared("abc\xE4");
    // A second reference to the same data. The change in place must give shared its own copy and
    // leave this one as it was.
    const QByteArray other = shared;
    upperCaseAsciiInPlace(shared);
    EXPECT_EQ(shared, "ABC\xE4"); // bytes above 127 untouched
    EXPECT_EQ(other, "abc\xE4");
    QByteArray noLetter("123");
    const QByteArray noLetterCopy = noLetter;
    lowerCaseAsciiInPlace(noLetter);
    // Equal pointers show that the function looks for a letter first and copies only when there is
    // something to change.
    EXPECT_EQ(noLetter.constData(), noLetterCopy.constData()); // not detached
}

TEST(BasicsUnit, SetLengthAndWipe) {
    QByteArray s("abc");
    // A negative length is refused, and the text keeps its content.
    EXPECT_FALSE(trySetLength(s, -1));
    EXPECT_EQ(s, "abc");
    EXPECT_TRUE(trySetLength(s, 2));
    EXPECT_EQ(s, "ab");
    EXPECT_TRUE(trySetLengthUtf8(s, 1000));
    EXPECT_EQ(s.size(), 1000);
    {
        // The failing call below sets a program-wide flag. This guard puts the settings back at
        // the end of the block so that later tests do not see it.
        ScopedPgmSet keep;
        PgmSet().OutOfMemory = false;
        // A length that cannot be allocated must come back as false with the old text intact and
        // the flag set, not end the program.
        EXPECT_FALSE(trySetLength(s, std::numeric_limits<qsizetype>::max()));
        EXPECT_EQ(s.size(), 1000);
        EXPECT_TRUE(PgmSet().OutOfMemory);
    }

    QByteArray secret("password");
    wipeAndClear(secret);
    EXPECT_TRUE(secret.isEmpty());
    QByteArray sharedSecret("key");
    // Keeps a second reference, so wiping may only let go of the caller's own one. Overwriting the
    // shared data would destroy the text for its other owner.
    const QByteArray holder = sharedSecret;
    wipeAndClear(sharedSecret);
    EXPECT_TRUE(sharedSecret.isEmpty());
    EXPECT_EQ(holder, "key"); // a shared text is not overwritten
}

TEST(BasicsUnit, Utf8Kinds) {
    // 0 is plain ASCII, 1 is valid UTF-8 with at least one longer sequence, and 2 is malformed.
    // One literal in the table is split in two because the "a" would otherwise be read as a
    // further digit of the hex escape.
    struct Case {
        const char* bytes;
        int kind;
    } cases[] = {
        {"", 0},
        {"plain", 0},
        {"\xC3\xA4", 1},
        {"a\xE2\x82\xAC", 1},
        {"\xF0\x9F\x98\x80", 1},
        {"\xC3", 2},     // cut at the end
        {"\xE2\x82", 2}, // cut at the end
        {"\xC3"
         "a",
         2},         // missing continuation
        {"\x80", 2}, // stray continuation
        {"\xF8\x80\x80\x80\x80", 2},
        {"\xE4rger", 2}, // Windows-1252 text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const QByteArray b(c.bytes);
        EXPECT_EQ(utf8Kind(b), c.kind);
        // Plain ASCII counts as valid, so only kind 2 fails.
        EXPECT_EQ(isValidUtf8(b), c.kind != 2);
    }
    // The count bounds the check: a sequence reaching beyond it is malformed.
    EXPECT_EQ(utf8Kind("\xC3\xA4", 1), 2);
    EXPECT_TRUE(isPlainAscii(""));
    EXPECT_FALSE(isPlainAscii("\x80"));
}

TEST(BasicsUnit, WideAndUtf16Conversions) {
    // Each byte becomes the character with the same number, without a code page: 0x80 stays 0x80
    // and does not become the euro sign.
    EXPECT_EQ(widenBytes("\x80\xE4"), QString(QChar(0x80)) + QChar(0xE4));
    EXPECT_EQ(wideCharsToAscii(QStringLiteral("abc")), "abc");
    // One character outside ASCII makes the whole result empty; no partial text is given.
    EXPECT_EQ(wideCharsToAscii(QStringLiteral("ab\u00E4")), "");

    QString out = QStringLiteral("old");
    // Two bytes make one character, so an odd count fails. The out text is emptied and does not
    // keep its old value.
    EXPECT_FALSE(bytesToUnicodeString(QByteArray("abc", 3), out));
    EXPECT_EQ(out, "");
    // The low byte comes first: AC 20 is U+20AC, the euro sign. The length is given because the
    // text holds a zero byte.
    EXPECT_TRUE(bytesToUnicodeString(QByteArray("H\0\xAC\x20", 4), out));
    EXPECT_EQ(out, QStringLiteral("H€"));
    EXPECT_TRUE(bytesToUnicodeString(QByteArray(), out));
    EXPECT_EQ(out, "");

    QByteArray inOut("H\0\xAC\x20", 4);
    EXPECT_TRUE(bytesAsUtf16ToText(inOut));
    EXPECT_EQ(inOut, "H\xE2\x82\xAC");
    QByteArray odd("abc");
    // On failure the text stays untouched here, unlike bytesToUnicodeString, which empties its
    // result.
    EXPECT_FALSE(bytesAsUtf16ToText(odd));
    EXPECT_EQ(odd, "abc");
}

TEST(BasicsUnit, CodePageTagsAndLines) {
    EXPECT_EQ(ansiCodePage(), 1252);
    EXPECT_EQ(toUtf8(TCodePageString("\xE4", kCpAnsi)), "\xC3\xA4");
    EXPECT_EQ(toUtf8(TCodePageString("\xE4")), "\xC3\xA4"); // untagged = ANSI
    // Raw bytes are passed through unchanged, so the result need not be valid UTF-8.
    EXPECT_EQ(toUtf8(TCodePageString("\xE4", kCpRaw)), "\xE4");
    EXPECT_EQ(toUtf8(TCodePageString("\xC3\xA4", kCpUtf8)), "\xC3\xA4");

    // One line with multi-byte UTF-8, the rest ASCII: all non-UTF-8 lines are retagged.
    std::vector<TCodePageString> lines = {{"abc", kCpAnsi}, {"\xC3\xA4", kCpAnsi}, {"\xE4", kCpUtf8}};
    EXPECT_TRUE(retagUtf8Lines(lines));
    EXPECT_EQ(lines[0].codePage, kCpUtf8);
    EXPECT_EQ(lines[1].codePage, kCpUtf8);
    EXPECT_EQ(lines[1].bytes, "\xC3\xA4");

    // A malformed line among them: nothing changes. ASCII only: nothing changes either.
    std::vector<TCodePageString> bad = {{"\xC3\xA4", kCpAnsi}, {"\xE4rger", kCpAnsi}};
    // One malformed line among those examined makes the whole set count as not UTF-8, so even the
    // valid first line keeps its tag.
    EXPECT_FALSE(retagUtf8Lines(bad));
    EXPECT_EQ(bad[0].codePage, kCpAnsi);
    std::vector<TCodePageString> ascii = {{"abc", kCpAnsi}};
    EXPECT_FALSE(retagUtf8Lines(ascii));
    EXPECT_EQ(ascii[0].codePage, kCpAnsi);

    std::vector<TCodePageString> conv = {{"abc", kCpAnsi}, {"\x80", kCpAnsi}, {"\xC3\xA4", kCpUtf8}};
    // Unlike retagging, this changes the bytes: 0x80 becomes the three bytes of the euro sign.
    // Lines tagged as UTF-8 are left alone and so not converted twice.
    convertLinesToUtf8(conv);
    EXPECT_EQ(conv[0].codePage, kCpAnsi); // pure ASCII stays
    EXPECT_EQ(conv[1].bytes, "\xE2\x82\xAC");
    EXPECT_EQ(conv[1].codePage, kCpUtf8);
    EXPECT_EQ(conv[2].bytes, "\xC3\xA4");
}

TEST(BasicsUnit, DecodeCodePageReadsEachCodePageByItsOwnTable) {
    // The same byte 0xE4 gives a different letter under 1252, 1251 and 20866, so a wrong tag
    // yields readable but wrong text. Raw bytes are read as Windows-1252 here, although toUtf8
    // passes them through.
    const struct {
        QByteArray bytes;
        uint16_t codePage;
        QString text;
    } cases[] = {
        {"\xE4", kCpAcp, QStringLiteral("\u00E4")},
        {"\x80", kCpAnsi, QStringLiteral("\u20AC")},
        {"\x80", kCpRaw, QStringLiteral("\u20AC")},
        {"\xC3\xA4", kCpUtf8, QStringLiteral("\u00E4")},
        {QByteArray("\xE4\x00\x62", 3), 1200, QStringLiteral("\u00E4")}, // an odd last byte is dropped
        {"\xE4", 1251, QStringLiteral("\u0434")},                        // Cyrillic
        {"\xB1", 28592, QStringLiteral("\u0105")},                       // ISO-8859-2
        {"\xE4", 20866, QStringLiteral("\u0414")},                       // KOI8-R
        {"a\x81\x62", 932, QStringLiteral("a\uFF5C")},                   // Shift-JIS, two bytes
        {"\x80", 9999, QStringLiteral("\u20AC")},                        // no converter: Windows-1252
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeCodePage(c.bytes, c.codePage), c.text) << c.codePage;
        // toWide must take the code page from the tag of the string and reach the same text.
        EXPECT_EQ(toWide(TCodePageString(c.bytes, c.codePage)), c.text) << c.codePage;
    }
}

TEST(BasicsUnit, XmlEscapeW) {
    // Besides the five XML characters, control characters become numeric references, so line
    // breaks survive in attributes. The tab stays as it is, and so do letters outside ASCII.
    struct Case {
        QString text;
        QString escaped;
    } cases[] = {
        {QStringLiteral("a < b & \"c\""), QStringLiteral("a &lt; b &amp; &quot;c&quot;")},
        {QStringLiteral("it's >"), QStringLiteral("it&apos;s &gt;")},
        {QString(QChar(0)) + QStringLiteral("\n\r\t"), QStringLiteral("&#0;&#10;&#13;\t")},
        {QStringLiteral("plain ?ü€"), QStringLiteral("plain ?ü€")},
        {QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(xmlEscapeW(c.text), c.escaped);
    }
}

TEST(BasicsUnit, SetStringsValue) {
    QStringList s{QStringLiteral("a=1"), QStringLiteral("novalue"), QStringLiteral("Name=x")};
    // The name is compared without regard to case. The entry keeps its place but takes over the
    // new spelling, so "Name=x" becomes "name=y".
    setStringsValue(s, QStringLiteral("name"), QStringLiteral("y"));
    EXPECT_EQ(s, QStringList({"a=1", "novalue", "name=y"}));
    // An unknown name is added at the end. The value may contain "=" itself, since the name ends
    // at the first one.
    setStringsValue(s, QStringLiteral("b"), QStringLiteral("2=3"));
    EXPECT_EQ(s.last(), "b=2=3");
    // An empty value removes the entry instead of storing "A=", and does nothing if the name is
    // missing.
    setStringsValue(s, QStringLiteral("A"), QString());
    EXPECT_EQ(s, QStringList({"novalue", "name=y", "b=2=3"}));
    setStringsValue(s, QStringLiteral("missing"), QString());
    EXPECT_EQ(s.size(), 3);
}

TEST(BasicsUnit, CommaText) {
    // Blanks, commas, quotes and line breaks make quoting necessary, and a quote inside is
    // doubled. A plain or empty text stays without quotes.
    struct Quote {
        QString text;
        QString quoted;
    } quotes[] = {
        {QStringLiteral("plain"), QStringLiteral("plain")},
        {QStringLiteral(""), QStringLiteral("")},
        {QStringLiteral("a b"), QStringLiteral("\"a b\"")},
        {QStringLiteral("a,b"), QStringLiteral("\"a,b\"")},
        {QStringLiteral("say \"hi\""), QStringLiteral("\"say \"\"hi\"\"\"")},
        {QStringLiteral("<p>\r\n</p>"), QStringLiteral("\"<p>\r\n</p>\"")},
    };
    for (const Quote& q : quotes) {
        SCOPED_TRACE(q.text.toStdString());
        EXPECT_EQ(quoteForCommaText(q.text), q.quoted);
        // One field comes back without a line end, which makes the round trip exact. With two
        // fields each one gets a line end, as in the "a,b" case below.
        EXPECT_EQ(commaTextToLines(q.quoted), q.text.isEmpty() ? QString() : q.text); // round trip
    }
    // Blanks separate fields just as commas do, so "d e" gives two. Blanks around a comma are
    // ignored, those within quotes are kept, and a comma at the end adds an empty field.
    EXPECT_EQ(commaTextFields(QStringLiteral(" a, \"b c\" ,d e,")), QStringList({"a", "b c", "d", "e", ""}));
    // The fields are trimmed and the empty ones left out, so the four fields here come down to "x
    // y".
    EXPECT_EQ(commaTextToBlankSeparated(QStringLiteral("\" x \",,y, \"\"")), "x y");
    EXPECT_EQ(commaTextToLines(QStringLiteral("a,b")), "a\r\nb\r\n");
    // A missing closing quote is tolerated: the rest of the text becomes the field.
    EXPECT_EQ(commaTextToLines(QStringLiteral("\"unterminated")), "unterminated");
}
