/*
 * Feeds single table rows to importHandoverRow and checks what they leave behind: the returned
 * error text (empty on success), the holder entries, the stock counts and the journal. The row's
 * texts come as a hash from column name to value, while the key, bunch and person it concerns come
 * from the found ids in recs. The context carries the flags and two counters. Bookings are read
 * back through reopen(), and rows that must change nothing are checked by comparing the bytes of
 * the database file before and after. The last test needs no database and calls the date parser
 * alone.
 */
#include "import/ImportRunUnit.h"

#include "ImportFixture.h"

namespace clavora::test {
namespace {

// Each test starts with the key and the person already found and no bunch, so a row given to run()
// is an issue of the key unless the test changes recs. GoogleTest builds a new object per test, so
// recs, the context and the counters never carry over from one test to another.
class ImportHandover : public ImportFixture {
protected:
    void SetUp() override {
        ImportFixture::SetUp();
        bunch = item(rcKeyBunch, {{"n", "Bund 1"}, {"cnt", "2"}, {"total", "2"}});
        // The bunch must be in the file before a test takes dbFileBytes() or reads through
        // reopen(). A failed ASSERT here also keeps the test body from running.
        ASSERT_TRUE(db().flushCacheAndSaveDB());
        resetSeekItems(recs, 0, 0);
        // Set after the reset, and standing in for the search that would otherwise match the row's
        // texts to items.
        recs[rcKey].foundId = key;
        recs[rcPerson].foundId = person;
    }
    // Books one row, or with checkOnly just checks it, and returns the error text. checkOnly is
    // written on each call, so a check run doesn't affect the next call. The two counters are not
    // reset and add up over the calls of a test; returnDateMapped and fictitiousDate stay as the
    // test left them.
    QString run(std::initializer_list<std::pair<const char*, const char*>> values, bool checkOnly = false) {
        QHash<QString, QString> v;
        // Values are read as UTF-8 because they may hold umlauts, as in "Rückgabe"; the column
        // names are plain ASCII.
        for (const auto& [k, value] : values) v.insert(QString::fromLatin1(k), QString::fromUtf8(value));
        context.checkOnly = checkOnly;
        context.rowsWithoutPerson = &withoutPerson;
        context.rowsWithoutDate = &withoutDate;
        return importHandoverRow(v, recs, context);
    }
    // The holder entries of the item: owner type, holder, quantity.
    std::vector<std::tuple<int, int64_t, int>> holders(int64_t item) {
        std::vector<std::tuple<int, int64_t, int>> out;
        auto list = createOwnersInfoList(*reopen(), item, 0, true);
        for (int32_t i = 0; i < list->Count(); ++i)
            out.emplace_back(list->item(i)->OwnerType, list->item(i)->HolderID,
                             list->item(i)->quantityValue());
        return out;
    }
    QByteArrayList journalModes() {
        QByteArrayList modes;
        for (const QByteArrayList& l : journal()) modes << l.first();
        return modes;
    }
    TSeekItemsArray recs;
    THandoverRowContext context;
    int32_t withoutPerson = 0, withoutDate = 0;
    int64_t bunch = 0;
};

TEST_F(ImportHandover, RowsThatAreRefused) {
    const QString dateError = ImportUnit::GetText(10);
    // A date that cannot be read is named in brackets, and the message ends there.
    struct Case {
        const char* what;
        // The list doesn't own its pairs. They live as long as the array below because it is
        // initialised directly with braces; a Case copied out of it would point to dead pairs.
        std::initializer_list<std::pair<const char*, const char*>> values;
        bool returnDateMapped;
        bool fictitious;
        QString error;
    };
    // The mapped flag decides the "Rückgabe" row: with a return date column mapped, its empty
    // backdate is an error, whereas without one the transdate serves as the return's date. In the
    // last row the brackets are empty because the row has no transdate.
    const Case cases[] = {
        {"count 0", {{"transcnt", "0"}, {"transdate", "12.03.2019"}}, false, false, UnitCV100::GetText(138)},
        {"count no number",
         {{"transcnt", "x"}, {"transdate", "12.03.2019"}},
         false,
         false,
         UnitCV100::GetText(138)},
        {"unknown kind",
         {{"transdate", "12.03.2019"}, {"transtype", "Tausch"}},
         false,
         false,
         QStringLiteral("unknown Transfer Type")},
        {"bad return date",
         {{"transdate", "12.03.2019"}, {"backdate", "soon"}},
         false,
         false,
         dateError + QStringLiteral(" (soon)")},
        {"return with the return date column mapped",
         {{"transdate", "12.03.2019"}, {"transtype", "Rückgabe"}},
         true,
         false,
         dateError},
        {"an issue on a day its month does not have",
         {{"transdate", "29.02.2025"}},
         false,
         false,
         dateError + QStringLiteral(" (29.02.2025)")},
        {"a return on 31 April", {{"transdate", "12.03.2019"}, {"backdate", "31.04.2019"}}, false, false,
         dateError + QStringLiteral(" (31.04.2019)")},
        {"fictitious issue date but a return date",
         {{"backdate", "12.03.2019"}},
         false,
         true,
         dateError + QStringLiteral(" ()")},
    };
    // Taken once for the whole table, so a difference at the end tells that some row wrote, not
    // which one.
    const QByteArray before = dbFileBytes();
    for (const Case& c : cases) {
        // Both flags are set for each case, so the mapped flag of one row can't decide the result
        // of the next.
        context.returnDateMapped = c.returnDateMapped;
        context.fictitiousDate = c.fictitious;
        QHash<QString, QString> v;
        for (const auto& [k, value] : c.values) v.insert(QString::fromLatin1(k), QString::fromUtf8(value));
        context.checkOnly = false;
        EXPECT_EQ(importHandoverRow(v, recs, context), c.error) << c.what;
    }
    EXPECT_EQ(dbFileBytes(), before) << "a refused row books nothing";
}

TEST_F(ImportHandover, AnIssueWithDeadlineBooksOnePieceToThePerson) {
    EXPECT_EQ(run({{"transdate", "12.03.2019"}, {"deadline", "31.12.2019"}}), QString());
    const auto h = holders(key);
    // Fatal, since h[0] on an empty vector would be undefined behaviour.
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0], std::make_tuple(int(owAPerson), person, 1));
    EXPECT_EQ(reopen()->getItemField(key, "cnt"), "4");
    EXPECT_EQ(reopen()->getLinkSetting(key, cab, "ct"), "4") << "out of the key's only cabinet";
    ASSERT_EQ(journalOf(2019).size(), 1u);
    auto list = createOwnersInfoList(*reopen(), key, 0, true);
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(list->item(0)->Date, QStringLiteral("2019-03-12"));
    EXPECT_EQ(list->item(0)->Deadline, QStringLiteral("2019-12-31"));
}

// The rows build on each other: the return near the end is refused only because the earlier rows
// leave nothing with the person.
TEST_F(ImportHandover, DatesKindsAndFlags) {
    // Return before issue: exchanged, both booked.
    EXPECT_EQ(run({{"transdate", "20.03.2019"}, {"backdate", "10.03.2019"}}), QString());
    // The issue is booked for the 10th and the return for the 20th, so the piece is back and no
    // holder remains, yet the journal has two entries.
    EXPECT_TRUE(holders(key).empty());
    EXPECT_EQ(journalOf(2019).size(), 2u);
    // Lost: issue, then loss from the person.
    EXPECT_EQ(run({{"transdate", "01.04.2019"}, {"backdate", "02.04.2019"}, {"BigKeyFlag", "8"}}), QString());
    auto h = holders(key);
    ASSERT_EQ(h.size(), 1u);
    // One entry is left, and it is the loss: the piece has moved from the person instead of being
    // counted with both.
    EXPECT_EQ(std::get<0>(h[0]), int(owLost));
    // Only a return word with a date: the date is the return's (nothing issued, so the return
    // is refused with its reason, nothing shown, and nothing changes).
    const QByteArray before = dbFileBytes();
    const auto shownBefore = shown.requests.size();
    EXPECT_EQ(run({{"transdate", "05.04.2019"}, {"transtype", "Rückgabe"}}),
              holdingMissingText(QStringLiteral("K1"), QStringLiteral("Meier"), 1));
    EXPECT_EQ(shown.requests.size(), shownBefore);
    EXPECT_EQ(dbFileBytes(), before);
    // Years 1900 to 1915 are read as 2000 to 2015.
    EXPECT_EQ(run({{"transdate", "12.03.1912"}, {"rem", "alt"}}), QString());
    // 1912 becomes 2012, so the entry is looked for in that year's journal.
    EXPECT_EQ(journalOf(2012).size(), 1u);
}

// An imported handover stands in the journal with its time as a booking on the transfer page
// does: the time of day the table gives after the date, else for a handover of today the moment
// it is booked, else its day alone.
TEST_F(ImportHandover, TheJournalCarriesTheHandoversTime) {
    // Six of the cases issue a piece without a return, so the stock, in the item and in its
    // cabinet alike, has to last for all of them.
    db().setItemField(key, "cnt", "20");
    db().setItemField(key, "total", "23");
    setCabinetCounts(key, "20", "23");
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    const PackedDate today = GetLocalPackedDate();
    // Day and month are padded to two digits, so 5 March gives "05.03." as in the other texts.
    const QString todayText = QStringLiteral("%1.%2.%3")
                                  .arg(PackedDateDay(today), 2, 10, QChar(u'0'))
                                  .arg(PackedDateMonth(today), 2, 10, QChar(u'0'))
                                  .arg(PackedDateYear(today));
    const QString now = QString::fromUtf8(toUtf8(logTimeStamp()));
    // The journal puts a no-break space between day and time; an expected text with an ordinary
    // space would not match.
    const QString nbsp(QChar(0xA0));
    struct Case {
        const char* what;
        QString issue, back; // the table's texts
        QStringList d;       // the journal's dates, issue first
    };
    // An impossible time such as 24:10 is dropped and the day kept. In the last case the dates are
    // exchanged together with their times: the issue becomes the 21st at 08:00 and the return the
    // 25th at 17:00.
    const Case cases[] = {
        {"a day and a time", QStringLiteral("12.03.2019 14:30"), {}, {"2019-03-12" + nbsp + "14:30"}},
        {"a time with seconds",
         QStringLiteral("2019-03-13T07:05:09"),
         {},
         {"2019-03-13" + nbsp + "07:05:09"}},
        {"a day alone", QStringLiteral("14.03.2019"), {}, {QStringLiteral("2019-03-14")}},
        {"a day and a remark", QStringLiteral("15.03.2019 (Nachtrag)"), {}, {QStringLiteral("2019-03-15")}},
        {"an hour no day has", QStringLiteral("16.03.2019 24:10"), {}, {QStringLiteral("2019-03-16")}},
        {"today without a time", todayText, {}, {now}},
        {"an issue and a return, each with its time",
         QStringLiteral("17.03.2019 09:00"),
         QStringLiteral("20.03.2019 16:45"),
         {"2019-03-17" + nbsp + "09:00", "2019-03-20" + nbsp + "16:45"}},
        {"a return before the issue: each time goes with its day",
         QStringLiteral("25.03.2019 17:00"),
         QStringLiteral("21.03.2019 08:00"),
         {"2019-03-21" + nbsp + "08:00", "2019-03-25" + nbsp + "17:00"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The tag goes into both remark columns so that the issue and the return of a case can
        // both be found by it among the entries of earlier cases.
        const QByteArray tag = "case " + QByteArray::number(++n);
        QHash<QString, QString> v{{QStringLiteral("transdate"), c.issue},
                                  {QStringLiteral("rem"), QString::fromLatin1(tag)},
                                  {QStringLiteral("rem2"), QString::fromLatin1(tag)}};
        if (!c.back.isEmpty()) v.insert(QStringLiteral("backdate"), c.back);
        context.checkOnly = false;
        // Fatal for the whole test, so later cases don't run after a refused row, while a wrong
        // date below lets them go on.
        ASSERT_EQ(importHandoverRow(v, recs, context), QString()) << c.what;
        QStringList d;
        // The case dated today is in the journal of the current year, the others in that of 2019.
        for (const int year : {2019, int(PackedDateYear(today))})
            for (const QByteArrayList& l : journalOf(year))
                if (historyItemValue(l, "r") == tag) d << QString::fromUtf8(historyItemValue(l, "d"));
        EXPECT_EQ(d, c.d) << c.what;
    }
}

TEST_F(ImportHandover, ABunchWithAPersonBooksTheBunch) {
    // A row may name a key or a bunch but not both, so the key has to go before the bunch is set.
    recs[rcKey].foundId = 0;
    recs[rcKeyBunch].foundId = bunch;
    EXPECT_EQ(run({{"transdate", "12.03.2019"}}), QString());
    const auto h = holders(bunch);
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0], std::make_tuple(int(owAPerson), person, 1));
    EXPECT_TRUE(holders(key).empty());
}

// A missing date or person is counted and gives no error in a check run, while a row with neither
// key nor bunch, or with both, is refused.
TEST_F(ImportHandover, CheckRunsCountRowsWithoutDateOrPerson) {
    const QByteArray before = dbFileBytes();
    EXPECT_EQ(run({{"rem", "x"}}, true), QString());
    EXPECT_EQ(withoutDate, 1);
    recs[rcPerson].foundId = 0;
    EXPECT_EQ(run({{"transdate", "12.03.2019"}}, true), QString());
    EXPECT_EQ(withoutPerson, 1);
    recs[rcKey].foundId = 0;
    EXPECT_EQ(run({{"transdate", "12.03.2019"}}, true), ImportUnit::GetText(16));
    recs[rcKey].foundId = key;
    recs[rcPerson].foundId = person;
    recs[rcKeyBunch].foundId = bunch;
    EXPECT_EQ(run({{"transdate", "12.03.2019"}}, true), ImportUnit::GetText(31));
    EXPECT_EQ(dbFileBytes(), before);
}

TEST(ImportHandoverDates, DateAmongText) {
    // Sets the day-first format for this test's scope; the ISO form below is read all the same.
    ScopedDateFormat format(QStringLiteral("dd.MM.yyyy"));
    EXPECT_EQ(parseHandoverDate(QStringLiteral("am 12.03.2019 abends")), MakePackedDate(2019, 3, 12));
    EXPECT_EQ(parseHandoverDate(QStringLiteral("2019-03-12")), MakePackedDate(2019, 3, 12));
    EXPECT_EQ(parseHandoverDate(QStringLiteral("keins")), 0);
    // A day its month has, a month of a year and a year alone are dates; a day its month does
    // not have is none.
    struct Case {
        const char* text;
        PackedDate date;
    };
    // A missing day or month is packed as 0, so "02.2025" is (2025, 2, 0). An impossible date
    // doesn't fall back to its year: "32.13.2025" gives 0, not 2025 alone. 29.02.1900 is none
    // because 1900 was no leap year; were it read as 2000 before the day is checked, it would
    // pass.
    const Case cases[] = {
        {"29.02.2024", MakePackedDate(2024, 2, 29)},
        {"29.02.2025", 0},
        {"31.02.2025", 0},
        {"31.04.2025", 0},
        {"30.04.2025", MakePackedDate(2025, 4, 30)},
        {"31.12.2025", MakePackedDate(2025, 12, 31)},
        {"29.02.2000", MakePackedDate(2000, 2, 29)},
        {"29.02.1900", 0},
        {"02.2025", MakePackedDate(2025, 2, 0)},
        {"2025", MakePackedDate(2025, 0, 0)},
        {"32.13.2025", 0},
        {"gestern", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(parseHandoverDate(QString::fromLatin1(c.text)), c.date) << c.text;
}

} // namespace
} // namespace clavora::test
