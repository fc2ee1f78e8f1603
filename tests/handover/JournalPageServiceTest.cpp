// The journal page's rows without a window: the filters by kind and copy identifier, the words
// and formats of the cells, the pairing of issue and return, the seek words, and a deletion
// that spans several years.
#include "database/HistoryUnit.h"
#include "database/MiniDBUnit.h"
#include "foundation/ParamsUnit.h"
#include "handover/JournalPageServiceUnit.h"

#include <gtest/gtest.h>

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
    const QByteArray holder = ref(rcPerson, person, person == 9 ? "Anna" : "Bert");
    e.set(mode == tmIssue ? "dest" : "src", holder);
    e.set(mode == tmIssue ? "src" : "dest", ref(rcKeyCabinet, 3, "Schrank"));
    e.set("u", historyUserRefOf(1, "Admin"));
    e.set("cnt", cnt);
    e.setWhenSet("emb", emb);
    return e.commaText();
}

std::vector<TJournalLine> numbered(const QByteArrayList& texts) {
    std::vector<TJournalLine> lines;
    for (int i = 0; i < texts.size(); ++i) lines.push_back({texts[i], makeHistoryLineTag(2025, i)});
    return lines;
}

class JournalRows : public ::testing::Test {
protected:
    ScopedDateFormat format{QStringLiteral("yyyy-MM-dd")};
    TMiniDB db; // not opened: names come from the lines
};

TEST(JournalFormats, ActionWordsAndFilters) {
    struct Case {
        const char* a;
        const char* word;
        bool TJournalFilter::*check; // nullptr: never filtered
    };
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
    for (const Case& c : cases) {
        TJournalFilter all;
        const TJournalAction shown = journalActionOf(c.a, all);
        EXPECT_EQ(shown.word, QString::fromUtf8(c.word)) << c.a;
        EXPECT_TRUE(shown.shown) << c.a;
        TJournalFilter none;
        none.handover = none.created = none.renamed = none.deleted = none.quantity = false;
        EXPECT_EQ(journalActionOf(c.a, none).shown, c.check == nullptr) << c.a;
        if (c.check) {
            TJournalFilter only = none;
            only.*c.check = true;
            EXPECT_TRUE(journalActionOf(c.a, only).shown) << c.a;
        }
    }
}

TEST(JournalFormats, CellsOfCountsStocksAndDates) {
    ScopedDateFormat format(QStringLiteral("dd.MM.yyyy"));
    EXPECT_EQ(journalActionCell("Ausgabe", "Trans2", "1"), QStringLiteral("Ausgabe"));
    EXPECT_EQ(journalActionCell("Ausgabe", "Trans2", "3"), QStringLiteral("Ausgabe (3 St\u00FCck)"));
    EXPECT_EQ(journalActionCell("Anzahl", "Total", "5"), QStringLiteral("Anzahl (+5 St\u00FCck)"));
    EXPECT_EQ(journalActionCell("Anzahl", "Total", "-2"), QStringLiteral("Anzahl (-2 St\u00FCck)"));
    EXPECT_EQ(journalActionCell("Anzahl", "Total", "1"), QStringLiteral("Anzahl (+1 St\u00FCck)"));
    EXPECT_EQ(journalActionCell("Neu", "New", ""), QStringLiteral("Neu"));

    const std::pair<const char*, const char*> stocks[] = {
        {"3/5", "3 / 5"}, {"/5", "/5"}, {"3 /5", "3 /5"}, {"12/40", "12 / 40"}, {"7", "7"}, {"", ""}};
    for (const auto& [in, out] : stocks) EXPECT_EQ(formatStockPair(in), QString::fromUtf8(out)) << in;

    EXPECT_EQ(historyDateDisplay("2025-03-04 09:15:00"), QStringLiteral("04.03.2025 09:15"));
    EXPECT_EQ(historyDateDisplay("2025-03-04"), QStringLiteral("04.03.2025"));
    EXPECT_EQ(historyDateDisplay("2025-03-04 x"), QStringLiteral("04.03.2025"));
    EXPECT_EQ(historyDateDisplay("bad"), QStringLiteral("bad"));
}

TEST(JournalFormats, SeekWordsAreExact) {
    for (const char* word : {"*alles", "*everything", "*all", "*alle"}) EXPECT_TRUE(isWholeJournalSeekWord(word));
    for (const char* word : {"*Alle", "alle", "*alle ", ""}) EXPECT_FALSE(isWholeJournalSeekWord(word)) << word;
    EXPECT_EQ(journalClassOfEntry(0), rcKey);
    EXPECT_EQ(journalClassOfEntry(1), rcPerson);
    EXPECT_EQ(journalClassOfEntry(2), rcUser);
    EXPECT_EQ(journalClassOfEntry(-1), 0);
}

TEST_F(JournalRows, IssuesPairWithTheirReturnsOfTheSameHolderAndIdentifier) {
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
    const char* paired[] = {"R\xC3\xBC" "ck. 2025-01-05 08:00", "", "Ausg. 2025-01-02 08:00",
                            "R\xC3\xBC" "ck. 2025-01-07 08:00", "R\xC3\xBC" "ck. 2025-01-08 08:00",
                            "Ausg. 2025-01-06 08:00", "Ausg. 2025-01-06 09:00"};
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].cells[6], QString::fromUtf8(paired[i])) << i;
    EXPECT_EQ(rows[0].cells[2], QStringLiteral("K7"));
    EXPECT_EQ(rows[0].cells[4], QStringLiteral("Anna"));
    EXPECT_EQ(rows[0].cells[7], QStringLiteral("Admin"));
    EXPECT_EQ(rows[0].tag, makeHistoryLineTag(2025, 0));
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

    TJournalFilter noHandover;
    noHandover.handover = false;
    const auto created1 = buildJournalRows(db, lines, rcKey, noHandover);
    ASSERT_EQ(created1.size(), 1u);
    EXPECT_EQ(created1[0].cells[1], QStringLiteral("Neu"));

    TJournalFilter copy;
    copy.copyId = QStringLiteral(" A1 ");
    const auto a1 = buildJournalRows(db, lines, rcKey, copy);
    ASSERT_EQ(a1.size(), 1u) << "upper-cased identifiers compare exactly";
    EXPECT_EQ(a1[0].cells[1], QStringLiteral("Ausgabe (3 St\u00FCck)"));
    EXPECT_EQ(buildJournalRows(db, lines, rcPerson, copy).size(), 3u) << "the filter is for keys only";
}

TEST_F(JournalRows, RenamesShowTheOldNameAndErasedNamesTheirPhrase) {
    THistoryEntry ren("Ren");
    ren.set("d", "2025-02-01 10:00:00");
    ren.set("o", ref(rcPerson, 9, "Anna B"));
    ren.set("oldName", "Anna A");
    THistoryEntry gone("Del");
    gone.set("d", "2025-02-02 10:00:00");
    gone.set("o", historyObjectRef(rcPerson, 0, "(deleted)"));
    const auto rows = buildJournalRows(db, numbered({ren.commaText(), gone.commaText()}), 0, {});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].cells[8], QStringLiteral("alter Name: Anna A"));
    EXPECT_EQ(rows[0].cells[2], QStringLiteral("Anna B"));
    EXPECT_NE(rows[1].cells[2], QStringLiteral("(deleted)"));
    EXPECT_EQ(rows[1].cells[4], QStringLiteral("-"));
}

TEST(JournalDeletion, EveryYearOfTheSelectionIsDeletedAndAFailedYearIsNamed) {
    const std::vector<int32_t> tags = {makeHistoryLineTag(2024, 5), makeHistoryLineTag(2025, 1),
                                       makeHistoryLineTag(2024, 6), makeHistoryLineTag(2025, 2), 0,
                                       makeHistoryLineTag(1800, 1)};
    const auto grouped = journalTagsByYear(tags);
    ASSERT_EQ(grouped.size(), 2u);
    EXPECT_EQ(grouped[0].first, 2025) << "latest year first";
    EXPECT_EQ(grouped[1].second.size(), 2u);

    std::map<QByteArray, size_t> asked;
    const TJournalDeletion all = deleteJournalTags(tags, [&](const QByteArray& year, std::span<const int32_t> t) {
        asked[year] = t.size();
        return static_cast<int>(t.size());
    });
    EXPECT_TRUE(all.ok());
    EXPECT_EQ(all.deleted, 4);
    EXPECT_EQ(asked.size(), 2u) << "both years, not only the latest";

    const TJournalDeletion partly = deleteJournalTags(tags, [](const QByteArray& year, std::span<const int32_t> t) {
        return year == "2024" ? 0 : static_cast<int>(t.size());
    });
    EXPECT_FALSE(partly.ok());
    EXPECT_EQ(partly.yearsLeft, std::vector<int>{2024});
}

} // namespace
} // namespace clavora::test
