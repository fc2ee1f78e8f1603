// The journal page's rows without a window: the filters by kind and copy identifier, the words
// and formats of the cells, the pairing of issue and return, the seek words, and a deletion
// that spans several years.
#include "database/Base32Unit.h"
#include "database/HistoryUnit.h"
#include "database/MiniDBUnit.h"
#include "database/TimeBackUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "handover/JournalPageServiceUnit.h"
#include "platform/Clock.h"
#include "support/doubles/RecordingProcessLauncher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace clavora::test {
namespace {

QByteArray ref(uint8_t cls, int64_t id, const char* name) {
    return historyObjectRef(cls, id, QByteArray(name));
}

// A transfer line of key 7 ("K7") with a holder.
QByteArray trans(int mode, const char* date, int64_t person, const char* emb, const char* cnt = "1") {
    THistoryEntry e(historyTransferKind(static_cast<TransferModeType>(mode)));
    e.set("d", date);
    e.set("o", ref(rcKey, 7, "K7"));
    // The name follows from the id: 9 is Anna and every other id is Bert, so a caller picks the
    // holder by number alone.
    const QByteArray holder = ref(rcPerson, person, person == 9 ? "Anna" : "Bert");
    // Only an issue has the person as destination and the cabinet as source. Every other mode
    // turns this round: a return of person 9 has src Anna and dest Schrank.
    e.set(mode == tmIssue ? "dest" : "src", holder);
    e.set(mode == tmIssue ? "src" : "dest", ref(rcKeyCabinet, 3, "Schrank"));
    e.set("u", historyUserRefOf(1, "Admin"));
    e.set("cnt", cnt);
    e.setWhenSet("emb", emb);
    return e.commaText();
}

// Line i gets the tag of year 2025 and index i, whatever date its text carries, so a row built
// from it can be traced back to its position in the list.
std::vector<TJournalPageLine> numbered(const QByteArrayList& texts) {
    std::vector<TJournalPageLine> lines;
    for (int i = 0; i < texts.size(); ++i) lines.push_back({texts[i], makeHistoryLineTag(2025, i)});
    return lines;
}

class JournalRows : public ::testing::Test {
protected:
    // The expected cells below, such as "2025-01-05 08:00", hold only under this date format. As a
    // fixture member it lasts for the whole test. The JournalFormats tests do not use the fixture
    // and set their own where they need one.
    ScopedDateFormat format{QStringLiteral("yyyy-MM-dd")};
    TMiniDB db; // not opened: names come from the lines
};

TEST(JournalFormats, ActionWordsAndFilters) {
    struct Case {
        const char* a;
        const char* word;
        // A pointer to member lets each case name the one switch that governs its kind, so the
        // loop can turn on just that switch without a branch per kind.
        bool TJournalFilter::*check; // nullptr: never filtered
    };
    // Kinds without a word of their own come back as their own text and hang on no switch;
    // "Trans9" shows that the prefix "Trans" alone is not enough. "R\xC3\xBC" is kept apart from
    // "cknahme" because a hex escape takes in every hex digit that follows, and the c would become
    // part of it.
    const Case cases[] = {
        {"New", "Neu", &TJournalFilter::created},
        {"Ren", "Umbenannt", &TJournalFilter::renamed},
        {"Del", "L\xC3\xB6schung", &TJournalFilter::deleted},
        {"Inv", "Inventur", &TJournalFilter::quantity},
        {"Total", "Anzahl", &TJournalFilter::quantity},
        {"Trans1", "Bestellung", &TJournalFilter::quantity},
        {"Trans2", "Ausgabe", &TJournalFilter::handover},
        {"Trans3", "R\xC3\xBC" "cknahme", &TJournalFilter::handover},
        {"Trans4", "Defekt", &TJournalFilter::quantity},
        {"Trans5", "Verlust", &TJournalFilter::handover},
        {"Trans6", "Wiedergefunden", &TJournalFilter::handover},
        {"Trans7", "Nicht defekt", &TJournalFilter::quantity},
        {"Login", "Login", nullptr},
        {"Pdf", "Pdf", nullptr},
        {"Trans9", "Trans9", nullptr},
    };
    // Each kind is tried with three filters: the default one, which shows everything, one with all
    // switches off, and one with only the kind's own switch on.
    for (const Case& c : cases) {
        TJournalFilter all;
        const TJournalAction shown = journalActionOf(c.a, all);
        EXPECT_EQ(shown.word, QString::fromUtf8(c.word)) << c.a;
        EXPECT_TRUE(shown.shown) << c.a;
        TJournalFilter none;
        none.handover = none.created = none.renamed = none.deleted = none.quantity = false;
        // With every switch off, just the kinds without a switch may still be shown, so shown must
        // equal "has no switch".
        EXPECT_EQ(journalActionOf(c.a, none).shown, c.check == nullptr) << c.a;
        if (c.check) {
            // Hidden with all switches off and shown again with this one alone: together the two
            // checks prove that this switch governs the kind. "Trans2", for example, must come
            // back through handover by itself.
            TJournalFilter only = none;
            only.*c.check = true;
            EXPECT_TRUE(journalActionOf(c.a, only).shown) << c.a;
        }
    }
}

TEST(JournalFormats, CellsOfCountsStocksAndDates) {
    ScopedDateFormat format(QStringLiteral("dd.MM.yyyy"));
    // For a transfer the count 1 goes without saying, and only a larger one is added in brackets.
    EXPECT_EQ(journalActionCell("Ausgabe", "Trans2", "1"), QStringLiteral("Ausgabe"));
    EXPECT_EQ(journalActionCell("Ausgabe", "Trans2", "3"), QStringLiteral("Ausgabe (3 St\u00FCck)"));
    // A total is a change of stock, so its sign is part of the cell: "5" becomes "+5", "-2" keeps
    // its minus, and even 1 is written out as "+1". An empty count adds no brackets.
    EXPECT_EQ(journalActionCell("Anzahl", "Total", "5"), QStringLiteral("Anzahl (+5 St\u00FCck)"));
    EXPECT_EQ(journalActionCell("Anzahl", "Total", "-2"), QStringLiteral("Anzahl (-2 St\u00FCck)"));
    EXPECT_EQ(journalActionCell("Anzahl", "Total", "1"), QStringLiteral("Anzahl (+1 St\u00FCck)"));
    EXPECT_EQ(journalActionCell("Neu", "New", ""), QStringLiteral("Neu"));

    // The slash gets its blanks only where a digit stands right before it: "12/40" becomes "12 /
    // 40", while "/5" and "3 /5" stay as they are, as do a text without a slash and an empty one.
    const std::pair<const char*, const char*> stocks[] = {
        {"3/5", "3 / 5"}, {"/5", "/5"}, {"3 /5", "3 /5"}, {"12/40", "12 / 40"}, {"7", "7"}, {"", ""}};
    for (const auto& [in, out] : stocks) EXPECT_EQ(formatStockPair(in), QString::fromUtf8(out)) << in;

    // Seconds are dropped. A time that cannot be read is left out and the date still shown; a date
    // that cannot be read comes back unchanged, so the cell never loses what the line said. Day 4
    // and month 3 differ, which would show the two being swapped.
    EXPECT_EQ(historyDateDisplay("2025-03-04 09:15:00"), QStringLiteral("04.03.2025 09:15"));
    EXPECT_EQ(historyDateDisplay("2025-03-04"), QStringLiteral("04.03.2025"));
    EXPECT_EQ(historyDateDisplay("2025-03-04 x"), QStringLiteral("04.03.2025"));
    EXPECT_EQ(historyDateDisplay("bad"), QStringLiteral("bad"));
}

TEST(JournalFormats, SeekWordsAreExact) {
    for (const char* word : {"*alles", "*everything", "*all", "*alle"}) EXPECT_TRUE(isWholeJournalSeekWord(word));
    // Nothing is trimmed or folded before the comparison: a capital letter, a missing star, a
    // trailing blank or an empty text each make it an ordinary search.
    for (const char* word : {"*Alle", "alle", "*alle ", ""}) EXPECT_FALSE(isWholeJournalSeekWord(word)) << word;
    // The position in the list chooses the class. A position of -1 gives 0, the class that the
    // whole-journal tests below pass to buildJournalRows.
    EXPECT_EQ(journalClassOfEntry(0), rcKey);
    EXPECT_EQ(journalClassOfEntry(1), rcPerson);
    EXPECT_EQ(journalClassOfEntry(2), rcUser);
    EXPECT_EQ(journalClassOfEntry(-1), 0);
}

TEST_F(JournalRows, IssuesPairWithTheirReturnsOfTheSameHolderAndIdentifier) {
    // Return 2 must reach past the nearer issue 1, whose identifier B2 differs, to issue 0. Return
    // 5 must take issue 3 and not 0, which return 2 has already closed. A search by holder alone,
    // or one that forgets which issues are closed, fails here.
    const auto lines = numbered({
        trans(tmIssue, "2025-01-02 08:00:00", 9, "A1"),  // 0 → returned by 2
        trans(tmIssue, "2025-01-03 08:00:00", 9, "B2"),  // 1 → other identifier, never returned
        trans(tmReturn, "2025-01-05 08:00:00", 9, "A1"), // 2 → issued by 0
        trans(tmIssue, "2025-01-06 08:00:00", 9, "A1"),  // 3 → returned by 5
        trans(tmIssue, "2025-01-06 09:00:00", 10, ""),   // 4 → another holder, returned by 6
        trans(tmReturn, "2025-01-07 08:00:00", 9, "A1"), // 5 → issued by 3
        trans(tmReturn, "2025-01-08 08:00:00", 10, ""),  // 6 → issued by 4 (empty equals empty)
    });
    const auto rows = buildJournalRows(db, lines, rcKey, {});
    ASSERT_EQ(rows.size(), 7u);
    // Cell 6 shows the date of the other half of the pair: an issue names its return with "Rück.",
    // a return its issue with "Ausg.". It stays empty for an issue that was never returned.
    const char* paired[] = {"R\xC3\xBC" "ck. 2025-01-05 08:00", "", "Ausg. 2025-01-02 08:00",
                            "R\xC3\xBC" "ck. 2025-01-07 08:00", "R\xC3\xBC" "ck. 2025-01-08 08:00",
                            "Ausg. 2025-01-06 08:00", "Ausg. 2025-01-06 09:00"};
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].cells[6], QString::fromUtf8(paired[i])) << i;
    EXPECT_EQ(rows[0].cells[2], QStringLiteral("K7"));
    EXPECT_EQ(rows[0].cells[4], QStringLiteral("Anna"));
    EXPECT_EQ(rows[0].cells[7], QStringLiteral("Admin"));
    // The tag must pass through unchanged, since the deletion of marked rows works out the year
    // from it.
    EXPECT_EQ(rows[0].tag, makeHistoryLineTag(2025, 0));
}

// A long read tells how far it is, in steps that only grow, up to all of it; the rows are the
// same as without being told. Stopped at any step, it gives nothing back.
TEST_F(JournalRows, ALongReadToldItsProgressAndStoppedGivesNothing) {
    QByteArrayList texts;
    for (int i = 0; i < 10000; ++i)
        texts << trans(i % 2 == 0 ? tmIssue : tmReturn, i % 3 == 0 ? "2025-01-02 08:00:00" : "2025-02-03 09:30:00",
                       i % 4 < 2 ? 9 : 10, i % 5 == 0 ? "A1" : "");
    const auto lines = numbered(texts);
    // Built without a callback, this is the yardstick for the rows built with one. Every line has
    // a date, so none may be missing.
    const auto plain = buildJournalRows(db, lines, rcKey, {});
    ASSERT_EQ(plain.size(), lines.size());
    std::vector<std::pair<size_t, size_t>> told;
    // The callback's answer steers the read: true goes on, false stops it.
    const auto rows = buildJournalRows(db, lines, rcKey, {}, [&](size_t done, size_t total) {
        told.emplace_back(done, total);
        return true;
    });
    ASSERT_EQ(rows.size(), plain.size());
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].cells, plain[i].cells) << i;
    // With at least three steps the stops tried below, first, middle and last, are three different
    // ones: for three steps they are 0, 1 and 2.
    ASSERT_GE(told.size(), 3u);
    for (size_t i = 1; i < told.size(); ++i) {
        EXPECT_GT(told[i].first, told[i - 1].first) << i;
        EXPECT_EQ(told[i].second, told[0].second);
    }
    EXPECT_EQ(told.back().first, told.back().second) << "ends at all of it";
    // The last stop falls on the step that reports all lines done; even there a refusal must give
    // an empty result.
    for (const size_t stopAt : {size_t(0), told.size() / 2, told.size() - 1}) {
        size_t calls = 0;
        // The old count is compared and then raised, so the callback agrees stopAt times and then
        // refuses. For stopAt 0 the first call already refuses and calls ends at 1, which is why
        // stopAt + 1 is expected.
        const auto stopped =
            buildJournalRows(db, lines, rcKey, {}, [&](size_t, size_t) { return calls++ < stopAt; });
        EXPECT_TRUE(stopped.empty()) << stopAt;
        EXPECT_EQ(calls, stopAt + 1) << "no step after the stop";
    }
}

TEST_F(JournalRows, LinesWithTheHoldingsGuidPairByItAndALossEndsThePairing) {
    // A transfer line of key 7 with the holding's line GUIDs ("lig" written, "prelig" ended).
    const auto withGuids = [](int mode, const char* date, const char* lig, const char* prelig) {
        THistoryEntry e(historyTransferKind(static_cast<TransferModeType>(mode)));
        e.set("d", date);
        e.set("o", ref(rcKey, 7, "K7"));
        // A loss takes the key from the holder just as a return does, so the person is its source
        // too.
        e.set(mode == tmIssue ? "dest" : "src", ref(rcPerson, 9, "Anna"));
        e.set(mode == tmIssue ? "src" : "dest", ref(rcKeyCabinet, 3, "Schrank"));
        e.set("cnt", "1");
        e.setWhenSet("lig", lig);
        e.setWhenSet("prelig", prelig);
        return e.commaText();
    };
    // Issues 2 and 3 have the same key and holder and no identifier, so only the GUID tells them
    // apart: return 4 ends {G2} and must go to issue 2, although issue 3 is the later one.
    const auto lines = numbered({
        withGuids(tmIssue, "2025-01-02 08:00:00", "{G1}", ""),      // 0 → lost by 1: no return
        withGuids(tmLost, "2025-01-03 08:00:00", "{L1}", "{G1}"),   // 1
        withGuids(tmIssue, "2025-01-04 08:00:00", "{G2}", ""),      // 2 → returned by 4
        withGuids(tmIssue, "2025-01-04 09:00:00", "{G3}", ""),      // 3 → returned by 5
        withGuids(tmReturn, "2025-01-05 08:00:00", "", "{G2}"),     // 4 → issued by 2, not 3
        withGuids(tmReturn, "2025-01-06 08:00:00", "", "{G3}"),     // 5 → issued by 3
        trans(tmIssue, "2025-01-07 08:00:00", 9, ""),               // 6 → old lines: returned by 7
        trans(tmReturn, "2025-01-08 08:00:00", 9, ""),              // 7 → issued by 6
    });
    const auto rows = buildJournalRows(db, lines, rcKey, {});
    ASSERT_EQ(rows.size(), 8u);
    // Both the loss and the issue it ended keep an empty cell. The last two lines carry no GUIDs
    // and still pair by holder and identifier, even after lines that have them.
    const char* paired[] = {"",
                            "",
                            "R\xC3\xBC" "ck. 2025-01-05 08:00",
                            "R\xC3\xBC" "ck. 2025-01-06 08:00",
                            "Ausg. 2025-01-04 08:00",
                            "Ausg. 2025-01-04 09:00",
                            "R\xC3\xBC" "ck. 2025-01-08 08:00",
                            "Ausg. 2025-01-07 08:00"};
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].cells[6], QString::fromUtf8(paired[i])) << i;
}

// The whole journal holds lines the key's view does not: the receipt's "Pdf" line that names
// the issue's holding GUID, and lines of other records. They pair with nothing: a return shows
// the date of its issue in both views, and the issue the date of its return.
TEST_F(JournalRows, AReturnShowsItsIssueAlikeInTheKeysViewAndInTheWholeJournal) {
    const auto move = [](int mode, const char* date, const char* lig, const char* prelig) {
        THistoryEntry e(historyTransferKind(static_cast<TransferModeType>(mode)));
        e.set("d", date);
        e.set("o", ref(rcKey, 7, "K7"));
        e.set(mode == tmIssue ? "dest" : "src", ref(rcPerson, 9, "Anna"));
        e.set(mode == tmIssue ? "src" : "dest", ref(rcKeyCabinet, 3, "Schrank"));
        e.set("cnt", "1");
        e.setWhenSet("lig", lig);
        e.setWhenSet("prelig", prelig);
        return e.commaText();
    };
    // The receipt's own kind is "Pdf"; the kind of the transfer it belongs to sits in "tt". It has
    // a "pdfdate" but no "d" and no object, and shares only the "lig" with the issue.
    const auto receipt = [](const char* lig, int mode) {
        THistoryEntry e("Pdf");
        e.set("tt", historyTransferKind(static_cast<TransferModeType>(mode)));
        e.set("lig", lig);
        e.set("pdfg", "{P1}");
        e.set("pdfdate", "2025-01-02");
        return e.commaText();
    };
    THistoryEntry other("New");
    other.set("d", "2025-01-03 08:00:00");
    other.set("o", ref(rcPerson, 10, "Bert"));
    const QByteArray issue = move(tmIssue, "2025-01-02 08:00:00", "{G1}", "");
    // This return names {G1} both as written and as ended, so the GUID alone does not tell an
    // issue from a return; the kind of the line has to count as well.
    const QByteArray back = move(tmReturn, "2025-01-05 08:00:00", "{G1}", "{G1}");
    // Both views hold the very same issue and return texts, so a difference in cell 6 could come
    // only from the lines in between and after them.
    const struct {
        const char* view;
        QByteArrayList lines;
    } views[] = {
        {"the key's view", {issue, back}},
        {"the whole journal", {issue, receipt("{G1}", tmIssue), other.commaText(), back, receipt("{G1}", tmReturn)}},
    };
    for (const auto& v : views) {
        SCOPED_TRACE(v.view);
        const auto rows = buildJournalRows(db, numbered(v.lines), 0, {});
        // Rows are looked up by kind because positions differ: the return is the second line of
        // the key's view but the fourth of the whole journal.
        const auto find = [&](const char* a) {
            return std::find_if(rows.begin(), rows.end(), [a](const TJournalRow& r) { return r.info.a == a; });
        };
        // These must be assertions that end the test: the checks below dereference the iterators,
        // which is undefined at the end of the rows.
        ASSERT_NE(find("Trans2"), rows.end());
        ASSERT_NE(find("Trans3"), rows.end());
        EXPECT_EQ(find("Trans2")->cells[6], QString::fromUtf8("R\xC3\xBC" "ck. 2025-01-05 08:00"));
        EXPECT_EQ(find("Trans3")->cells[6], QStringLiteral("Ausg. 2025-01-02 08:00"));
    }
}

TEST_F(JournalRows, FiltersByKindAndByIdentifierOnlyForKeys) {
    THistoryEntry created("New");
    created.set("d", "2025-01-01 07:00:00");
    created.set("o", ref(rcKey, 7, "K7"));
    THistoryEntry undated("New");
    undated.set("o", ref(rcKey, 7, "K7"));
    const auto lines = numbered({created.commaText(), undated.commaText(),
                                 trans(tmIssue, "2025-01-02 08:00:00", 9, "a1", "3"),
                                 trans(tmIssue, "2025-01-03 08:00:00", 9, "B2")});
    EXPECT_EQ(buildJournalRows(db, lines, rcKey, {}).size(), 3u) << "a line without a date is passed over";

    // Of the four lines the two issues fall to the filter and the undated one is passed over as
    // before, which leaves the dated "New".
    TJournalFilter noHandover;
    noHandover.handover = false;
    const auto created1 = buildJournalRows(db, lines, rcKey, noHandover);
    ASSERT_EQ(created1.size(), 1u);
    EXPECT_EQ(created1[0].cells[1], QStringLiteral("Neu"));

    TJournalFilter copy;
    // The wanted identifier has blanks around it and a capital letter, while the line holds "a1":
    // both differences must be evened out before comparing. The "New" line has no identifier and
    // drops out along with B2.
    copy.copyId = QStringLiteral(" A1 ");
    const auto a1 = buildJournalRows(db, lines, rcKey, copy);
    ASSERT_EQ(a1.size(), 1u) << "upper-cased identifiers compare exactly";
    EXPECT_EQ(a1[0].cells[1], QStringLiteral("Ausgabe (3 St\u00FCck)"));
    // For persons the same filter changes nothing, so all three dated lines are back.
    EXPECT_EQ(buildJournalRows(db, lines, rcPerson, copy).size(), 3u) << "the filter is for keys only";
}

TEST_F(JournalRows, RenamesShowTheOldNameAndErasedNamesTheirPhrase) {
    THistoryEntry ren("Ren");
    ren.set("d", "2025-02-01 10:00:00");
    ren.set("o", ref(rcPerson, 9, "Anna B"));
    // The object reference already carries the new name; the old one survives only in this field
    // and is shown in cell 8.
    ren.set("oldName", "Anna A");
    THistoryEntry gone("Del");
    gone.set("d", "2025-02-02 10:00:00");
    gone.set("o", historyObjectRef(rcPerson, 0, "(deleted)"));
    const auto rows = buildJournalRows(db, numbered({ren.commaText(), gone.commaText()}), 0, {});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].cells[8], QStringLiteral("alter Name: Anna A"));
    EXPECT_EQ(rows[0].cells[2], QStringLiteral("Anna B"));
    // Only the raw marker is ruled out here; the wording of the phrase is left open. The line
    // names no holder, hence the dash in cell 4.
    EXPECT_NE(rows[1].cells[2], QStringLiteral("(deleted)"));
    EXPECT_EQ(rows[1].cells[4], QStringLiteral("-"));
}

// One delete command takes one year: the year of the lowest marked row that has a tag; the
// marked rows of other years stay for the next command.
TEST(JournalDeletion, OneCommandDeletesTheYearOfTheLowestMarkedRow) {
    const int32_t a24 = makeHistoryLineTag(2024, 5), b25 = makeHistoryLineTag(2025, 1),
                  c24 = makeHistoryLineTag(2024, 6), d25 = makeHistoryLineTag(2025, 2),
                  old = makeHistoryLineTag(1800, 1);
    struct Case {
        const char* name;
        std::vector<int32_t> tags; // in grid order
        int year;
        std::vector<int32_t> taken; // from the lowest row upwards
    };
    // In the first case d25 is lowest and sets the year 2025; going upwards c24 is passed, b25
    // taken and a24 passed, which gives {d25, b25}. In the third, old and 0 at the bottom are
    // skipped, so b25 decides and a24 stays.
    const Case cases[] = {
        {"latest year lowest", {a24, b25, c24, d25}, 2025, {d25, b25}},
        {"earlier year lowest", {b25, a24, d25, c24}, 2024, {c24, a24}},
        {"rows without a tag or an old year are passed", {a24, b25, 0, old}, 2025, {b25}},
        {"nothing to take", {0, old}, 0, {}},
    };
    for (const Case& c : cases) {
        const TJournalYearTags taken = journalDeletionYear(c.tags);
        EXPECT_EQ(taken.year, c.year) << c.name;
        EXPECT_EQ(taken.tags, c.taken) << c.name;

        // The deleter only notes how many tags it was given for each year and reports them all as
        // deleted. Since the map is keyed by year, a command that reached into a second year would
        // leave a second entry, and one with nothing to take leaves none.
        std::map<QByteArray, size_t> asked;
        const TJournalDeletion done =
            deleteJournalTags(c.tags, [&](const QByteArray& year, std::span<const int32_t> t) {
                asked[year] = t.size();
                return static_cast<int>(t.size());
            });
        // Having nothing to take counts as success too, with year 0 and no lines deleted.
        EXPECT_TRUE(done.ok()) << c.name;
        EXPECT_EQ(done.year, c.year) << c.name;
        EXPECT_EQ(done.deleted, static_cast<int>(c.taken.size())) << c.name;
        EXPECT_EQ(asked.size(), c.year == 0 ? 0u : 1u) << c.name << ": one year per command";
    }

    // Two tags of 2025 are handed over, d25 and b25, but the deleter reports one. Fewer deleted
    // than asked for is a failure, and the result still tells the year.
    const std::vector<int32_t> tags = {a24, b25, c24, d25};
    const TJournalDeletion partly =
        deleteJournalTags(tags, [](const QByteArray&, std::span<const int32_t>) { return 1; });
    EXPECT_FALSE(partly.ok());
    EXPECT_EQ(partly.year, 2025);
}

// ---------------------------------------------------------------------------------------------
// Time travel from an entry

TEST_F(JournalRows, TimeTravelTakesTheMomentAndTheUserHolderAndObjectOfTheEntry) {
    // The entry's "d" says 13:30 while its "utc" holds 12:30 UTC, so a moment taken from the
    // displayed date would miss by an hour.
    const QDateTime when(QDate(2025, 3, 20), QTime(12, 30), QTimeZone::utc());
    const QByteArray utc = FloatToBase32(utcDateTimeValue(when));
    THistoryEntry issue(historyTransferKind(tmIssue));
    issue.set("d", "2025-03-20 13:30:00");
    issue.set("o", ref(rcKey, 7, "K7"));
    issue.set("dest", ref(rcPerson, 9, "Anna"));
    issue.set("u", historyUserRefOf(1, "Admin"));
    issue.set("utc", utc);
    THistoryEntry anonymous("New");
    anonymous.set("d", "2025-03-21 08:00:00");
    anonymous.set("o", ref(rcPerson, 9, "Anna"));
    anonymous.set("utc", utc);
    THistoryEntry old("New");
    old.set("d", "2025-03-22 08:00:00");
    old.set("o", ref(rcPerson, 9, "Anna"));
    const auto rows =
        buildJournalRows(db, numbered({issue.commaText(), anonymous.commaText(), old.commaText()}), 0, {});
    ASSERT_EQ(rows.size(), 3u);

    // Case i describes row i, so this table must keep the order in which the lines are built
    // above. Each id is followed by a semicolon: user 1, holder 9 and key 7 give "1;9;7;". The
    // last entry does name person 9, but without a moment its records stay empty.
    const struct Case {
        const char* what;
        QByteArray records;
        bool moment;
    } cases[] = {
        {"user, holder, object in this order", "1;9;7;", true},
        {"no user and no holder left out", "9;", true},
        {"an entry without utc has nothing to go back to", "", false},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const TJournalTimeTravel travel = journalTimeTravelOf(rows[i]);
        EXPECT_EQ(travel.records, cases[i].records) << cases[i].what;
        // A real moment has been through its Base32 text and is compared with a tolerance; 0.0 is
        // the set value for "no moment" and must match exactly.
        if (cases[i].moment)
            EXPECT_NEAR(travel.moment, utcDateTimeValue(when), 1e-6) << cases[i].what;
        else
            EXPECT_EQ(travel.moment, 0.0) << cases[i].what;
        EXPECT_EQ(journalTimeTravelOffered(rows[i], false), cases[i].moment) << cases[i].what;
        EXPECT_FALSE(journalTimeTravelOffered(rows[i], true)) << "never from a view of the past";
    }
}

TEST_F(JournalRows, TimeTravelStartsTheViewOnlyWhenTheMonthHasASnapshot) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + QStringLiteral("/TimeTravel/");
    TTimebackLog log(folder);
    const QDateTime when(QDate(2025, 3, 20), QTime(12, 30), QTimeZone::utc());
    const QString snapshot = log.snapshotPath(monthText(when));
    // Opening a file for writing does not create missing folders, so the path is made first. The
    // file can stay empty because nothing here reads it; the start depends on its being there.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(snapshot).path()));
    QFile file(snapshot);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    ScopedPgmSet keepPgmSet;
    PgmSet().ExePath = QStringLiteral("/opt/clavora/clavora");
    PgmSet().DataPath = dir.path() + QLatin1Char('/');
    // The launcher must be declared before the scope object that refers to it: locals are
    // destroyed in reverse order, so it outlives that use.
    platform::RecordingProcessLauncher launcher;
    platform::ScopedProcessLauncher scopedLauncher{launcher};

    // The displayed date is the same in every row, so only the moment in "utc" can decide which
    // month's snapshot is looked for.
    const auto rowAt = [&](const QDateTime& moment, bool withUtc) {
        THistoryEntry e("New");
        e.set("d", "2025-03-20 13:30:00");
        e.set("o", ref(rcKey, 7, "K7"));
        if (withUtc) e.set("utc", FloatToBase32(utcDateTimeValue(moment)));
        const auto rows = buildJournalRows(db, numbered({e.commaText()}), 0, {});
        return rows.at(0);
    };
    // No snapshot file was made for January, so this moment is readable but leads nowhere.
    const QDateTime otherMonth(QDate(2025, 1, 5), QTime(8, 0), QTimeZone::utc());
    const struct Case {
        const char* what;
        TJournalRow row;
        const TTimebackLog* log;
        // What the launcher is to answer. It matters only in the cases that get as far as asking
        // it.
        bool starts;
        TJournalTravelOutcome outcome;
    } cases[] = {
        {"snapshot of the month", rowAt(when, true), &log, true, TJournalTravelOutcome::Started},
        {"the program does not start", rowAt(when, true), &log, false, TJournalTravelOutcome::StartFailed},
        {"no snapshot of that month", rowAt(otherMonth, true), &log, true, TJournalTravelOutcome::NoInformation},
        {"no time-travel log", rowAt(when, true), nullptr, true, TJournalTravelOutcome::NoInformation},
        {"no utc", rowAt(when, false), &log, true, TJournalTravelOutcome::NoInformation},
    };
    for (const Case& c : cases) {
        // Requests pile up in the one launcher shared by all cases, so they are cleared for each
        // case to count just its own.
        launcher.requests.clear();
        launcher.result = c.starts;
        EXPECT_EQ(startJournalTimeTravel(c.row, c.log, 0), c.outcome) << c.what;
        // A failed start has also asked the launcher; the outcomes without information must end
        // before any request is made.
        const bool asked = c.outcome == TJournalTravelOutcome::Started || c.outcome == TJournalTravelOutcome::StartFailed;
        ASSERT_EQ(launcher.requests.size(), asked ? 1u : 0u) << c.what;
        if (!asked) continue;
        const QStringList& args = launcher.requests[0].arguments;
        EXPECT_TRUE(args.contains(QStringLiteral("datafile=") + snapshot)) << c.what;
        // The row has neither user nor holder, so key 7 is the only record passed on.
        EXPECT_TRUE(args.contains(QStringLiteral("currentItems=7;"))) << c.what;
    }

    // Here "utc" is present but holds no usable moment. Log and snapshot are the same as in the
    // case that starts, so only this field leads to NoMoment, which is told apart from the
    // NoInformation of a missing "utc".
    TJournalRow zero = rowAt(when, true);
    zero.utc = "0";
    launcher.requests.clear();
    EXPECT_EQ(startJournalTimeTravel(zero, &log, 0), TJournalTravelOutcome::NoMoment);
    EXPECT_TRUE(launcher.requests.empty());
}

} // namespace
} // namespace clavora::test
