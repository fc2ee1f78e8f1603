#include "domain/SearchLikeGoogleUnit.h"

#include <gtest/gtest.h>

namespace clavora::test {
namespace {

struct TMatchCase {
    const char* query;
    const char* text;
    bool expected;
};

void PrintTo(const TMatchCase& c, std::ostream* os) {
    *os << "query [" << c.query << "] text [" << c.text << "]";
}

class SearchMatchTest : public ::testing::TestWithParam<TMatchCase> {};

TEST_P(SearchMatchTest, MatchesAsExpected) {
    const TMatchCase& c = GetParam();
    TSearchLikeGoogle matcher;
    matcher.setQuery(QString::fromUtf8(c.query));
    EXPECT_EQ(matcher.matches(QString::fromUtf8(c.text)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SearchMatchTest,
    ::testing::Values(
        // Plain words: substrings, case ignored (also beyond ASCII), every word needed.
        TMatchCase{"mül", "Hans-Peter MÜLLER", true}, TMatchCase{"hans peter", "Peter Johanson", true},
        TMatchCase{"hans otto", "Peter Johannsen", false},
        TMatchCase{"  hans   peter  ", "Hans-Peter Müller", true},
        // A quoted phrase must stand as a whole word; the hyphen is a boundary.
        TMatchCase{"müller \"hans\"", "Hans-Peter Müller", true},
        TMatchCase{"müller \"hans\"", "Johanson Müller", false},
        TMatchCase{"\"hans\"", "Johanson, Hans", true}, // the later occurrence is taken
        TMatchCase{"\"hans\"", "Hans.", true}, TMatchCase{"\"hans\"", "(Hans)", true},
        TMatchCase{"\"hans peter\"", "Müller, Hans Peter", true},
        TMatchCase{"\"hans peter\"", "Hans  Peter", false},
        // Colon, semicolon, digits and characters above 127 are no boundaries.
        TMatchCase{"\"anna\"", "Anna:Berlin", false}, TMatchCase{"\"anna\"", "Anna;Berlin", false},
        TMatchCase{"\"anna\"", "Anna2", false}, TMatchCase{"\"anna\"", "ÄAnna", false},
        TMatchCase{"\"anna\"", "Anna\tBerlin", true},
        // An unclosed quote takes the rest of the query as the phrase.
        TMatchCase{"\"hans pe", "Hans Pe", true}, TMatchCase{"\"hans pe", "Hans Peter", false},
        // Asterisk right before the quote: a plain substring; elsewhere an ordinary character.
        TMatchCase{"*\"hans\"", "Johanson", true}, TMatchCase{"*hans", "Johanson", false},
        TMatchCase{"*hans", "Star*Hans", true}, TMatchCase{"* \"hans\"", "Johanson", false},
        // A blank at either end of the phrase: a plain substring, blank included.
        TMatchCase{"\" hans\"", "Peter Johanson", false}, TMatchCase{"\" hans\"", "Peter Hansen", true},
        TMatchCase{"\"hans \"", "Hans Peter", true}, TMatchCase{"\"hans \"", "Hans-Peter", false},
        // Caret: the first term at the start of the text.
        TMatchCase{"^meier", "Meierhof", true}, TMatchCase{"^meier", "Obermeier", false},
        TMatchCase{"^meier", "Meier Obermeier", true}, TMatchCase{"^meier hof", "Meierhof", true},
        TMatchCase{"hof ^meier", "Meierhof", true}, // a caret on a later term is dropped, no anchor
        TMatchCase{"hof ^meier", "Obermeierhof", true},
        // Caret before a phrase: at the start, but not as a whole word.
        TMatchCase{"^\"hans\"", "Hansjörg", true}, TMatchCase{"^\"hans\"", "Johanson", false},
        // Caret then blank reads an empty term: the query ends there.
        TMatchCase{"^ meier", "Obermaier", true}, TMatchCase{"hans ^ meier", "Hans Obermaier", true},
        TMatchCase{"hans ^ meier", "Otto", false},
        // Empty phrase or empty query: every non-empty text matches, an empty one never.
        TMatchCase{"\"\"", "irgendwas", true}, TMatchCase{"\"\" hans", "Otto", true},
        TMatchCase{"", "irgendwas", true}, TMatchCase{"  \t ", "x", true}, TMatchCase{"", "", false},
        TMatchCase{"hans", "", false},
        // Only the first four terms count.
        TMatchCase{"a b c d zzz", "a b c d", true}, TMatchCase{"a b c zzz e", "a b c d e", false}));

TEST(SearchLikeGoogleTest, TermCountFollowsTheQueryAndANewQueryReplacesTheOld) {
    TSearchLikeGoogle matcher;
    EXPECT_TRUE(matcher.isEmpty());
    EXPECT_TRUE(matcher.matches(QStringLiteral("x")));

    matcher.setQuery(QStringLiteral("^hans \"peter\" a b c"));
    EXPECT_EQ(matcher.termCount(), 4);
    EXPECT_TRUE(matcher.matches(QStringLiteral("Hans Peter a b")));

    matcher.setQuery(QStringLiteral("peter"));
    EXPECT_EQ(matcher.termCount(), 1);
    EXPECT_TRUE(matcher.matches(QStringLiteral("Obermeier Peterle"))) << "caret and whole word dropped";

    matcher.setQuery(QStringLiteral("a \"\" b"));
    EXPECT_EQ(matcher.termCount(), 1);
    matcher.setQuery(QString());
    EXPECT_TRUE(matcher.isEmpty());
    EXPECT_TRUE(matcher.matches(QStringLiteral("Obermeier")));
}

TEST(SearchLikeGoogleTest, TransformAppliesToTermsAndTexts) {
    // Keeps letters, digits and dots, as for key numbers.
    const auto keyNumber = [](const QString& s) {
        QString out;
        for (const QChar c : s)
            if (c.isLetterOrNumber() || c == QLatin1Char('.')) out.append(c);
        return out;
    };
    TSearchLikeGoogle matcher;
    matcher.setTermTransform(keyNumber);
    matcher.setQuery(QStringLiteral("hs-12/3"));
    EXPECT_TRUE(matcher.matches(QStringLiteral("HS 123 Tor")));
    EXPECT_TRUE(matcher.matches(QStringLiteral("hs.1-23")) == false) << "the dot stays";
    EXPECT_FALSE(matcher.matches(QStringLiteral("HS 124")));

    // A term the transform empties asks for nothing.
    matcher.setQuery(QStringLiteral("-- 5"));
    EXPECT_EQ(matcher.termCount(), 2);
    EXPECT_TRUE(matcher.matches(QStringLiteral("Nr. 5")));
    EXPECT_FALSE(matcher.matches(QStringLiteral("Nr. 6")));

    // Set after the query, the transform still changes the texts but not the stored terms.
    TSearchLikeGoogle late;
    late.setQuery(QStringLiteral("hs-1"));
    late.setTermTransform(keyNumber);
    EXPECT_FALSE(late.matches(QStringLiteral("HS-1")));
}

} // namespace
} // namespace clavora::test
