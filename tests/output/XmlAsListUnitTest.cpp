/*
 * Feeds small HTML strings to TXmlList::parse and compares the resulting elements with expected
 * values, then checks the entity decoding functions and their table. The helper tokens() flattens
 * a parsed list into short strings, so that a whole parse can be compared at once. Positions, line
 * numbers, partners, attributes and tag ids are read from the elements themselves. The entity
 * table is compared in both directions with a fixture file, so a missing, extra or changed entry
 * fails.
 */
#include "support/TestPaths.h"
#include "output/XmlAsListUnit.h"

#include <QFile>
#include <map>
#include <gtest/gtest.h>

using namespace clavora;

namespace {

// Kind and name or text of every token: "S:p" start, "E:p" end, "T:text", "1:" empty, "5:" single,
// "B" bad.
QStringList tokens(const QByteArray& html) {
    TXmlList list;
    list.parse(html, true);
    QStringList r;
    for (int i = 0; i < list.count(); ++i) {
        const TXmlElement* e = list.at(i);
        switch (e->Kind) {
        case tText: r << "T:" + QString::fromUtf8(e->Text); break;
        case tStartTag: r << "S:" + QString::fromUtf8(e->Name); break;
        case tEndTag: r << "E:" + QString::fromUtf8(e->Name); break;
        case tEmptyTag: r << "1:" + QString::fromUtf8(e->Name); break;
        case tSingleTag: r << "5:" + QString::fromUtf8(e->Name); break;
        case tBadTag: r << "B"; break;
        // No expected list contains "?", so a kind without a case above fails the comparison
        // instead of dropping out of the result.
        default: r << "?"; break;
        }
    }
    // The strings are copies of the element data, so the result stays valid after the local list
    // is destroyed.
    return r;
}

// Drops the returned flag, because the output is filled even when nothing was decoded;
// CharacterReferences checks that with "plain & simple".
QString decoded(const QString& text) {
    QString out;
    decodeEntitiesW(text, out);
    return out;
}

} // namespace

// The rows fix how broken markup is treated. In "a < b" the sign ends the first text and belongs
// to neither one, while a ">" in text stays. An unclosed comment swallows the rest. Script content
// is one text up to its end tag, whose case does not matter. A line feed alone between tags gives
// no text, but a blank does.
TEST(XmlAsListUnit, TokenizingTable) {
    struct Case {
        const char* html;
        QStringList expected;
    } cases[] = {
        {"a < b", {"T:a ", "T: b"}},
        {"x > y", {"T:x > y"}},
        {"<p>> y</p>", {"S:p", "T: y", "E:p"}},
        {"<p>one<!-- c -->two</p>", {"S:p", "T:one", "T:two", "E:p"}},
        {"<p>one</p><!-- open", {"S:p", "T:one", "E:p"}},
        {"<script>if (a<b) x();</script>", {"S:script", "T:if (a<b) x();", "E:script"}},
        {"<script>a<b</SCRIPT><b>x</b>", {"S:script", "T:a<b", "E:SCRIPT", "S:b", "T:x", "E:b"}},
        {"<br><br/><br />", {"S:br", "1:br", "1:br"}},
        {"<!DOCTYPE html><?xml v?>", {"5:!DOCTYPE", "5:?xml"}},
        {"<>< p></ >", {"B", "B", "E:"}},
        {"<B>x</b>", {"S:B", "T:x", "E:b"}},
        {"<b>x</b><B>y</B>", {"S:b", "T:x", "E:b", "S:B", "T:y", "E:B"}},
        {"<a title=\"x>y\">t</a>", {"S:a", "T:t", "E:a"}},
        {"<p>\n<b>\n</b></p>", {"S:p", "S:b", "E:b", "E:p"}},
        {"<p> </p>", {"S:p", "T: ", "E:p"}},
        {"</x>", {"E:x"}},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a failure, and the printed HTML
    // tells which row failed.
    for (const Case& c : cases) EXPECT_EQ(tokens(c.html), c.expected) << c.html;
}

TEST(XmlAsListUnit, PositionsLinesAndPairs) {
    TXmlList list;
    list.parse("<p>\nab\n<b>c</B></p>", true);
    // Stops here on a wrong count, because the checks below use elements up to index 5.
    ASSERT_EQ(list.count(), 6);
    EXPECT_EQ(list.LineBreak, '\n');
    const TXmlElement* text = list.at(1);
    EXPECT_EQ(text->StartPos, 5); // a line feed does not start a text but stays inside one
    EXPECT_EQ(text->Text, "ab\n");
    EXPECT_EQ(text->Line, 3); // counted at the "<" that ends it
    // Positions count from 1 and the end is inclusive: "<p>" covers 1 to 3, the line feed is 4, so
    // the text starts at 5.
    EXPECT_EQ(list.at(0)->StartPos, 1);
    EXPECT_EQ(list.at(0)->EndPos, 3);
    EXPECT_EQ(list.at(2)->EndPartner, list.at(4)); // "B" pairs with "b" in the second pass
    EXPECT_EQ(list.at(0)->EndPartner, list.at(5));
    EXPECT_EQ(list.at(5)->StartPartner, list.at(0));
    EXPECT_EQ(list.at(0)->textInside(), list.at(1));
    // The text at index 1 is skipped: with false the next element after "<p>" is the "<b>" tag.
    EXPECT_EQ(list.at(0)->nextElement(false), list.at(2));
    EXPECT_EQ(list.findStructureProblem(0), -1);

    TXmlList cr;
    cr.parse("a\nb\nc\r<x>", true); // one carriage return: only those count
    EXPECT_EQ(cr.LineBreak, '\r');
    EXPECT_EQ(cr.at(1)->Line, 2);

    TXmlList open;
    // A list that was never parsed is valid input and has no unmatched end tag.
    EXPECT_EQ(open.matchEndTags(), nullptr);
    open.parse("<div><b></i>", true);
    // The two checks look at different faults of the same input. matchEndTags returns the stray
    // "</i>", while findStructureProblem reports the unclosed tags at 0 and 1 and gives -1 for
    // index 2, the end tag itself.
    EXPECT_EQ(open.matchEndTags(), open.at(2));
    EXPECT_EQ(open.findStructureProblem(0), 0);
    EXPECT_EQ(open.findStructureProblem(1), 1);
    EXPECT_EQ(open.findStructureProblem(2), -1);
}

TEST(XmlAsListUnit, Attributes) {
    TXmlList list;
    list.parse("<td CLASS=\"a b\" id='x' nowrap width=5 a = b c= title=\"a=&amp;\" id=y>", true);
    const TXmlElement* e = list.at(0);
    EXPECT_EQ(e->getAttribute("class", false), "a b");
    EXPECT_EQ(e->getAttribute("id", false), "y"); // a repeated name replaces the value
    EXPECT_EQ(e->getAttribute("nowrap width", false), "5");
    // An absent name gives an empty string, just like a name without a value. That is why the
    // checks for "A" and "b c" ask indexOfName, which tells the two apart.
    EXPECT_EQ(e->getAttribute("width", false), "");
    ASSERT_TRUE(e->Attributes);
    EXPECT_GE(e->Attributes->indexOfName("A"), 0); // blanks around "=" lose the value
    EXPECT_EQ(e->getAttribute("a", false), "");
    EXPECT_GE(e->Attributes->indexOfName("b c"), 0); // the word without "=" is glued to the next name
    EXPECT_EQ(e->getAttribute("title", false), "a=&amp;");
    // The second argument asks for decoded character references; with false the value comes back
    // as written.
    EXPECT_EQ(e->getAttribute("title", true), "a=&");
    // The name keeps its written case and place, although the lookups above ignore case.
    EXPECT_EQ(e->Attributes->at(0).first, "CLASS");
    TXmlList none;
    none.parse("<p>", true);
    // A tag without attributes has no attribute object, so callers must test the pointer, while
    // getAttribute copes with it.
    EXPECT_FALSE(none.at(0)->Attributes);
    EXPECT_EQ(none.at(0)->getAttribute("x", true), "");
    // A tag with many attributes (found through an index past the first few): the same answers.
    QByteArray many = "<td";
    for (int i = 0; i < 3 * TXmlAttributes::kNamesWithoutIndex; ++i) many += " A" + QByteArray::number(i) + "=v" + QByteArray::number(i);
    // "a3" repeats "A3" in another case and replaces its value, so only "Id" adds an entry: the
    // count is the generated names plus one. This needs kNamesWithoutIndex to be at least 2, or
    // "A3" would not exist yet.
    many += " a3=again Id=last>";
    // Parsing again replaces the former elements, so at(0) is now the new tag.
    list.parse(many, true);
    const TXmlAttributes* attributes = list.at(0)->Attributes.get();
    ASSERT_NE(attributes, nullptr);
    EXPECT_EQ(attributes->count(), 3 * TXmlAttributes::kNamesWithoutIndex + 1);
    for (int i = 0; i < 3 * TXmlAttributes::kNamesWithoutIndex; ++i)
        EXPECT_EQ(attributes->indexOfName("a" + QByteArray::number(i)), i);
    EXPECT_EQ(list.at(0)->getAttribute("A3", false), "again");
    EXPECT_EQ(list.at(0)->getAttribute("ID", false), "last");
    // Generated names end at 3 * kNamesWithoutIndex - 1, so "a99" is absent only while that
    // product is at most 99.
    EXPECT_EQ(attributes->indexOfName("a99"), -1);
}

TEST(XmlAsListUnit, TagIds) {
    // An empty name gives 0 and an unknown one 1. The function expects lower case, so "DIV" counts
    // as unknown; parsed tags get their id from the lower-case name, as "TD" with 20 shows below.
    const std::pair<const char*, int32_t> ids[] = {
        {"", 0},      {"x", 1},      {"!doctype", 2}, {"?xml", 3}, {"html", 4},  {"head", 5},  {"title", 6},
        {"meta", 7},  {"link", 9},   {"style", 10},   {"script", 11}, {"body", 12}, {"div", 13}, {"p", 14},
        {"table", 18}, {"tr", 19},   {"td", 20},      {"th", 21},  {"iframe", 22}, {"form", 23}, {"h1", 24},
        {"h6", 29},   {"br", 30},    {"hr", 31},      {"span", 32}, {"b", 33},   {"i", 34},    {"u", 35},
        {"font", 36}, {"img", 37},   {"DIV", 1},      {"li", 1}};
    for (const auto& [name, id] : ids) EXPECT_EQ(tagNameToId(name), id) << name;
    // Tags as written: the name kept, the lower-case name and the id whatever the case.
    TXmlList list;
    list.parse("<TD><Br/><x-Y a=1></x-Y><!DOCTYPE html></td>", true);
    const struct {
        const char* name;
        const char* lower;
        int32_t id;
        int32_t kind;
    } tokens[] = {{"TD", "td", 20, tStartTag}, {"Br", "br", 30, tEmptyTag}, {"x-Y", "x-y", 1, tStartTag},
                  {"x-Y", "x-y", 1, tEndTag},  {"!DOCTYPE", "!doctype", 2, tSingleTag}, {"td", "td", 20, tEndTag}};
    ASSERT_EQ(list.count(), 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list.at(i)->Name, tokens[i].name);
        EXPECT_EQ(list.at(i)->LowerName, tokens[i].lower);
        EXPECT_EQ(list.at(i)->TagId, tokens[i].id);
        EXPECT_EQ(list.at(i)->Kind, tokens[i].kind);
    }
}

TEST(XmlAsListUnit, CharacterReferences) {
    // Names are case-sensitive, and hexadecimal digits may have either case but the "x" must be
    // small. Numbers outside 1 to 65535 stay as written, since the result is one 16-bit character.
    const std::pair<QString, QString> cases[] = {
        {"&auml;", QString(QChar(0xE4))},
        {"&#228;", QString(QChar(0xE4))},
        {"&#xe4;", QString(QChar(0xE4))},
        {"&#xE4;", QString(QChar(0xE4))},
        {"&#Xe4;", "&#Xe4;"},
        {"&AUML;", "&AUML;"},
        {"&thetasym;", QString(QChar(977))},
        {"&amp", "&amp"},
        {"&bogus; &amp;", "&bogus; &"},
        {"a &amp; b &c", "a & b &c"}, // no semicolon after a decode: the rest is copied
        {"&#0; &#65536; &#-5; &#;", "&#0; &#65536; &#-5; &#;"},
        {"&apos;&lt;x&gt;", "'<x>"},
        {"&verylongname;", "&verylongname;"},
        {"&& &1;", "&& &1;"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(decoded(in), out) << in.toStdString();
    QString r;
    // False means that nothing was replaced; the output still receives the whole input.
    EXPECT_FALSE(decodeEntitiesW("plain & simple", r));
    EXPECT_EQ(r, "plain & simple");
    EXPECT_EQ(decodeEntities("Gr&ouml;&szlig;e"), "Größe");
    EXPECT_EQ(decodeEntities("no refs"), "no refs");
}

// The table is checked against the HTML 4.01 entity list written by an independent source
// (Python's html.entities), not against itself.
TEST(XmlAsListUnit, EntityTableIsTheCompleteHtml401Set) {
    QFile f(::clavora::test::fixturePath(QStringLiteral("output/html401-entities.txt")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    std::map<QByteArray, int> expected;
    for (const QByteArray& line : f.readAll().split('\n')) {
        // Lines starting with "#" are skipped, and so is the empty piece that split() leaves after
        // a final line feed.
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QList<QByteArray> parts = line.split(' ');
        ASSERT_EQ(parts.size(), 2) << line.constData();
        expected[parts[0]] = parts[1].toInt();
    }
    // Guards against a shortened fixture. A repeated name would overwrite its earlier entry and
    // also bring the count below 252.
    ASSERT_EQ(expected.size(), 252u);
    for (const auto& [name, code] : expected)
        EXPECT_EQ(entityToChar(QString::fromLatin1(name)), code) << name.constData();
    std::map<QByteArray, int> table;
    // emplace() refuses a name that is already there, so a doubled table entry fails here instead
    // of vanishing in the map.
    for (const auto& [name, code] : entityTable()) EXPECT_TRUE(table.emplace(name, code).second) << name.constData();
    // Added only now because "apos" is not in the fixture but is in the table.
    expected["apos"] = 39;
    EXPECT_EQ(table, expected); // nothing missing, nothing added beyond "apos"
    EXPECT_EQ(entityToChar("Auml"), 0xC4);
    EXPECT_EQ(entityToChar("auml"), 0xE4);
    EXPECT_EQ(entityToChar(""), 0);
    EXPECT_EQ(entityToChar("#"), 0);
    EXPECT_EQ(entityToChar("#x"), 0);
    EXPECT_EQ(entityToChar("#xFFFF"), 0xFFFF);
    // A number too large for the conversion gives 0, the value for "no character", and not a
    // wrapped code.
    EXPECT_EQ(entityToChar("#99999999999999999999"), 0);
}
