/*
 * Checks how style sheet text turns into rules, selector chains and declarations, and what is
 * dropped or reported on the way. Text goes through parseCssText into a sheet, whose rules are
 * then read back by index with their selectors and declarations. Single values and inline
 * declaration lists are also tested without a sheet. Problems land in the error list handed to the
 * constructor, or go to the presenter when that list is null.
 */
#include "output/CssFilesUnit.h"
#include "platform/Presenter.h"
#include "support/doubles/RecordingPresenter.h"

#include <gtest/gtest.h>

using namespace clavora;

namespace {

// Member order matters: errors must exist before files takes its address, and files before addNew
// runs on it. A fresh Sheet for each input keeps rule and error counts apart.
struct Sheet {
    TErrorList errors;
    TStyleFiles files{&errors};
    TStyleFile* sheet = files.addNew();
};

// Writes each step of a chain as [tag|class|id|pseudo], in order and with absent parts left empty,
// so one string comparison covers the whole chain: "a:hover" gives "[a|||hover]".
QByteArray chainText(const TErbfolgeSelectors& chain) {
    QByteArray r;
    for (const auto& s : chain.Items)
        r += "[" + s->TagPart + "|" + s->ClassPart + "|" + s->IdPart + "|" + s->PseudoPart + "]";
    return r;
}

} // namespace

// Names match regardless of case and outer blanks, and the prefix rules catch what the table
// lacks. The border prefix needs its hyphen, the margin prefix does not: "border-radius" gives 16
// and "borderx" 0, but "marginal" gives 11.
TEST(CssFilesUnit, PropertyIdsByTheirRules) {
    struct Case {
        const char* name;
        int32_t id;
    } cases[] = {
        {"text-align", 1},  {"Vertical-Align", 2}, {" width ", 4},     {"max-width", 5},     {"min-width", 6},
        {"border", 8},      {"border-style", 9},   {"border-color", 10}, {"margin", 11},     {"margin-top", 12},
        {"margin-right", 13}, {"margin-bottom", 14}, {"margin-left", 15}, {"border-width", 16}, {"border-top", 17},
        {"border-left", 20}, {"padding", 21},      {"padding-bottom", 24}, {"display", 26},  {"font", 27},
        {"font-family", 28}, {"line-height", 32},  {"color", 33},       {"background", 35},
        // the prefix rules reach beyond the table
        {"border-top-width", 16}, {"border-top-color", 16}, {"border-collapse", 16}, {"border-radius", 16},
        {"margin-foo", 11}, {"marginal", 11}, {"padding-x", 21},
        {"float", 0}, {"x", 0}, {"", 0}, {"border", 8}, {"borderx", 0}};
    for (const Case& c : cases) EXPECT_EQ(cssPropertyId(c.name), c.id) << c.name;
    EXPECT_EQ(cssPropertyId(QByteArray(256, 'a')), 0);
}

TEST(CssFilesUnit, SheetIntoRulesAndSelectors) {
    Sheet s;
    // Commas separate selectors and blanks separate the steps of one chain. The empty entries
    // behind "b.c.d,," add no selector, and the last declaration needs no semicolon.
    s.sheet->parseCssText("p { color: red } td , th{vertical-align:top;} h1 .x #y a:hover b.c.d,,{width:1px}");
    ASSERT_EQ(s.sheet->count(), 3);
    EXPECT_EQ(s.sheet->at(0)->Selectors->Items.size(), 1u);
    ASSERT_EQ(s.sheet->at(1)->Selectors->Items.size(), 2u);
    EXPECT_EQ(chainText(*s.sheet->at(1)->Selectors->Items[0]), "[td|||]");
    EXPECT_EQ(chainText(*s.sheet->at(1)->Selectors->Items[1]), "[th|||]");
    ASSERT_EQ(s.sheet->at(2)->Selectors->Items.size(), 1u);
    // Only the first dot splits a step, so "b.c.d" has tag "b" and class "c.d". Steps without a
    // tag, such as ".x", keep an empty tag part.
    EXPECT_EQ(chainText(*s.sheet->at(2)->Selectors->Items[0]), "[h1|||][|x||][||y|][a|||hover][b|c.d||]");
    const TNamedValue* w = s.sheet->at(2)->Declarations->at(0);
    EXPECT_EQ(w->Id, 4);
    EXPECT_EQ(w->ValueText, "1px");
    EXPECT_EQ(s.errors.count(), 0);
}

TEST(CssFilesUnit, GrammarQuirks) {
    Sheet s;
    // No comment syntax: the comment becomes part of the selector; an open rule at the end is
    // dropped; a "}" without "{" makes a rule without selector, which is dropped.
    s.sheet->parseCssText("} /* c */ p { color:red } div { width: 5px");
    ASSERT_EQ(s.sheet->count(), 1);
    EXPECT_EQ(chainText(*s.sheet->at(0)->Selectors->Items[0]), "[/*|||][c|||][*/|||][p|||]");
    // A selector split by a line break stays one word; "*" and ">" are tag parts.
    Sheet t;
    t.sheet->parseCssText("td\nb, * > i { color: blue }");
    ASSERT_EQ(t.sheet->count(), 1);
    EXPECT_EQ(chainText(*t.sheet->at(0)->Selectors->Items[0]), "[td\nb|||]");
    EXPECT_EQ(chainText(*t.sheet->at(0)->Selectors->Items[1]), "[*|||][>|||][i|||]");
    // Quotes hide braces.
    Sheet q;
    // If the quoted brace counted, the first rule would end inside the string and its value would
    // be cut short.
    q.sheet->parseCssText("p { font-family: \"a}b\" } i { color: red }");
    ASSERT_EQ(q.sheet->count(), 2);
    EXPECT_EQ(q.sheet->at(0)->Declarations->at(0)->ValueText, "\"a}b\"");
}

TEST(CssFilesUnit, DeclarationsReplaceWithinARuleAndReportUnknown) {
    Sheet s;
    s.sheet->parseCssText("p { color: red; float: left; color: blue; border: 1px solid #808080; margin } "
                          "q { float:left } r { }");
    ASSERT_EQ(s.sheet->count(), 3);
    const TNamedValues& d = *s.sheet->at(0)->Declarations;
    // Five declarations leave three entries: float is unknown and the second color overwrites the
    // first.
    ASSERT_EQ(d.count(), 3);
    EXPECT_EQ(d.at(0)->Name, "color"); // the first entry's place, the later value
    EXPECT_EQ(d.at(0)->ValueText, "blue");
    EXPECT_EQ(d.at(1)->valueCount(), 3);
    EXPECT_EQ(d.at(1)->getValuePart(2), "#808080");
    EXPECT_EQ(d.at(2)->Id, 11); // without colon: stored with an empty value
    EXPECT_EQ(d.at(2)->valueCount(), 0);
    // Declarations stays null when a rule stores nothing, so readers must test the pointer before
    // using it.
    EXPECT_EQ(s.sheet->at(1)->Declarations, nullptr); // the rule stays, without declarations
    EXPECT_EQ(s.sheet->at(2)->Declarations, nullptr);
    // One error for each float, in the first and second rule. The repeated color and the margin
    // without a colon are not reported.
    ASSERT_EQ(s.errors.count(), 2);
    EXPECT_EQ(s.errors.lines().at(0), "Unknown style: float");
    EXPECT_EQ(s.errors.getError(0)->Code, rUnknownStyle);
}

TEST(CssFilesUnit, ValueWordsAndParts) {
    TNamedValue v(28, "font-family", "  Arial,  sans-serif ");
    ASSERT_TRUE(v.Words);
    // Runs of blanks separate words and outer blanks vanish, but a comma stays with its word. An
    // index past the end gives an empty text.
    EXPECT_EQ(v.getValuePart(0), "Arial,");
    EXPECT_EQ(v.getValuePart(1), "sans-serif");
    EXPECT_EQ(v.getValuePart(2), "");
    TNamedValue one(4, "width", "50%");
    // A single word sets no Words, yet getValuePart(0) still returns it, so callers should use
    // that method instead of reading Words.
    EXPECT_FALSE(one.Words);
    EXPECT_EQ(one.getValuePart(0), "50%");
    float px = 0;
    const TLengthContext ctx{72, 200, 8, 12};
    EXPECT_TRUE(one.getPixels(0, &ctx, px));
    // 50% of the context's 200 is 100 pixels.
    EXPECT_FLOAT_EQ(px, 100);
    const auto copy = v.clone();
    EXPECT_EQ(copy->Owner, nullptr);
    EXPECT_EQ(copy->getValuePart(1), "sans-serif");
}

TEST(CssFilesUnit, InlineStyleReplacesTheFirstOfTheSameProperty) {
    TErrorList errors;
    TNamedValues cascaded(&errors);
    // With false a declaration is appended even if its property is already there, so both colours
    // stay.
    cascaded.addDeclaration("color: red", false);
    cascaded.addDeclaration("color: green", false);
    ASSERT_EQ(cascaded.count(), 2);
    // With true the first entry of the same property is overwritten in place, or a new one is
    // added if there is none. The empty piece between the semicolons adds nothing, so two entries
    // become three.
    cascaded.addNamedValues("color: blue; width: 3px;;", true);
    ASSERT_EQ(cascaded.count(), 3);
    EXPECT_EQ(cascaded.at(0)->ValueText, "blue");
    EXPECT_EQ(cascaded.at(1)->ValueText, "green"); // later rule's colour kept for consumers
    EXPECT_EQ(cascaded.findById(4)->ValueText, "3px");
    // A blank name stores nothing and returns null, so the result needs a check before use.
    EXPECT_EQ(cascaded.addDeclaration(" : x", true), nullptr);
    // Only the first colon separates name and value; later ones belong to the value.
    EXPECT_EQ(cascaded.addDeclaration("background: url(a:b)", true)->ValueText, "url(a:b)");
}

TEST(CssFilesUnit, MissingErrorListIsShownThroughThePresenter) {
    platform::RecordingPresenter p;
    // Declared after p and before files, so it is destroyed while p still exists and after files
    // is gone.
    platform::ScopedPresenter sp(p);
    TStyleFiles files(nullptr);
    files.addNew()->parseCssText("p { color: red }");
    ASSERT_EQ(p.shown.size(), 2);
    EXPECT_TRUE(p.shown[0].endsWith(" in TStyleFile.parseCssText()"));
    EXPECT_TRUE(p.shown[1].endsWith(" in TStyleRule.defineDeclaration()"));
    EXPECT_EQ(files.at(0)->count(), 1); // parsing goes on
}

TEST(CssFilesUnit, OversizedSheetIsRefused) {
    Sheet s;
    QByteArray big = "p { color: red } ";
    // The padding makes the text longer than the limit by the 17 characters of the valid rule.
    // That rule would parse on its own, so a count of 0 shows that the whole text is refused, not
    // cut off.
    big += QByteArray(TStyleFile::kMaxCssText, ' ');
    s.sheet->parseCssText(big);
    EXPECT_EQ(s.sheet->count(), 0);
    ASSERT_EQ(s.errors.count(), 1);
    EXPECT_EQ(s.errors.getError(0)->Code, rInvalidLength);
}
