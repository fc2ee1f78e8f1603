/*
 * Parses small pages into a flat element list, loads their style sheets and compares the resulting
 * declarations with expected "name:value" strings. Parsing and style loading are separate calls,
 * and the fixture joins them for tests that need both. Messages go to a recording presenter, so a
 * test can check what was reported or that nothing was. Further tests cover the parent links of
 * blocks, linked sheets, the limits on nesting and size, style lists shared between elements, and
 * a reading stopped by its callback.
 */
#include "output/HtmlUnit.h"
#include "platform/Presenter.h"
#include "support/doubles/RecordingPresenter.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace clavora;

namespace {

class HtmlUnitTest : public ::testing::Test {
protected:
    platform::RecordingPresenter presenter;
    // Declared after the presenter it refers to: members are destroyed in reverse order, so this
    // one goes first.
    platform::ScopedPresenter scoped{presenter};
    THtml html;

    // The element of the n-th start tag with that name.
    TXmlElement* tag(const char* name, int n = 0) {
        // The && chain short-circuits, so n counts down only on elements that already match by
        // name and are not end tags. tag("div", 1) passes the first division, where n is 1, and
        // returns the second. With fewer matches the result is null, which callers dereference
        // unchecked, so the page must contain the tag.
        for (int i = 0; i < html.xmlList()->count(); ++i) {
            TXmlElement* e = html.xmlList()->at(i);
            if (e->LowerName == name && e->Kind != tEndTag && n-- == 0) return e;
        }
        return nullptr;
    }
    // "name:value" of the element's cascaded declarations in order.
    QStringList style(TXmlElement* e) {
        // Computed anew on every call, so sheets loaded in between are taken into account. An
        // element without a computed list gives an empty result, the same as an empty list would;
        // a test that cares about the difference must look at ComputedStyle itself.
        computeStyle(*e);
        QStringList r;
        if (!e->ComputedStyle) return r;
        for (int i = 0; i < e->ComputedStyle->count(); ++i)
            r << QString::fromUtf8(e->ComputedStyle->at(i)->Name + ":" + e->ComputedStyle->at(i)->ValueText);
        return r;
    }
    // Returns the parser's verdict alone. The styles are loaded whenever a list exists, because a
    // page with a structure error keeps its list while an empty page has none.
    bool load(const QByteArray& page) {
        const bool ok = html.parseHtml(page);
        if (html.xmlList()) html.loadStyles();
        return ok;
    }
};

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A short write counts as failure. The file is closed when f goes out of scope, so the bytes
    // are written out before a caller lets the sheet be read.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

TEST_F(HtmlUnitTest, UnclosedParagraphsAndBreaksPassUnclosedCellFails) {
    EXPECT_TRUE(load("<html><body><p>one<p>two<br><hr><img src=x></body></html>"));
    EXPECT_TRUE(presenter.shown.isEmpty());
    // A paragraph without an end tag is reclassified as a single tag instead of being reported,
    // which is why both its category and its kind are checked.
    EXPECT_EQ(tag("p")->BlockCategory, tSingleBlock);
    EXPECT_EQ(tag("p")->Kind, tSingleTag);
    EXPECT_EQ(tag("br")->Kind, tSingleTag);
    EXPECT_EQ(tag("img")->Kind, tSingleTag);

    EXPECT_FALSE(html.parseHtml("<table>\n<tr>\n<td>x</tr>\n</table>"));
    ASSERT_EQ(presenter.shown.size(), 1);
    EXPECT_EQ(presenter.shown[0], "HTML structure error\rTag: td\rLine: 3");
    ASSERT_NE(html.xmlList(), nullptr); // the document keeps the list

    presenter.shown.clear();
    EXPECT_FALSE(html.parseHtml("<div><b>bold</div>"));
    EXPECT_EQ(presenter.shown.value(0), "HTML structure error\rTag: b\rLine: 1");
    // An empty page is a success without a list, so a true result alone does not allow xmlList()
    // to be dereferenced.
    EXPECT_TRUE(html.parseHtml(""));
    EXPECT_EQ(html.xmlList(), nullptr);
    EXPECT_FALSE(html.setXmlList(nullptr));
}

TEST_F(HtmlUnitTest, TreeOfBlocks) {
    ASSERT_TRUE(load("<body><div><b>x</b><table><tr><td>c</td></tr></table></div><div/><p>y</body>"));
    TXmlElement* body = tag("body");
    TXmlElement* div = tag("div");
    EXPECT_EQ(body->Parent, nullptr);
    EXPECT_EQ(div->Parent, body);
    EXPECT_EQ(tag("b")->Parent, div);
    EXPECT_EQ(tag("b")->nextElement(true)->Parent, div); // text inside "b" belongs to the block
    EXPECT_EQ(tag("td")->Parent, tag("tr"));
    EXPECT_EQ(tag("td")->BlockCategory, tCellStart);
    EXPECT_EQ(tag("td")->EndPartner->Parent, tag("td")); // an end tag's parent is what it closes
    EXPECT_EQ(tag("td")->EndPartner->BlockCategory, tSomeBlockEnd);
    EXPECT_EQ(tag("p")->Parent, tag("div", 1)); // a self-closed division still becomes current
    // The index is both input and output: the search starts there, a negative value starts at the
    // beginning, and a hit writes its position back. Here body is 0 and the division 1. Starting
    // at 3, inside "b", the next element with id 13 is the division's end tag at 12.
    int index = -3;
    EXPECT_EQ(html.findTag(13, index), div);
    EXPECT_EQ(index, 1);
    index = 3;
    EXPECT_EQ(html.findTag(13, index), div->EndPartner); // end tags carry their tag id too
    EXPECT_EQ(index, 12);
    index = 0;
    // A miss leaves the index as it was, so the caller must test the returned pointer.
    EXPECT_EQ(html.findTag(99, index), nullptr);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(tagCategory(32, tStartTag), tInline);
    EXPECT_EQ(tagCategory(20, tEndTag), tSomeBlockEnd);
    EXPECT_TRUE(isVoidTag(38));
    EXPECT_FALSE(isVoidTag(13));
}

TEST_F(HtmlUnitTest, LaterRuleWinsWhateverTheSelector) {
    ASSERT_TRUE(load("<html><head><style> .x { color: blue } p { color: red } body { color: green }</style>"
                     "</head><body><p class=\"x\">t</p></body></html>"));
    // The list holds the default sheet's margins first, then the page's rules in source order. The
    // class rule stands before the "p" rule, so blue comes before red, and red wins because
    // consumers apply the list from front to back. Selectors carry no weight of their own.
    EXPECT_EQ(style(tag("p")), QStringList({"margin-top:0.5em", "margin-bottom:0.5em", "color:blue", "color:red"}));
    EXPECT_EQ(style(tag("body")), QStringList({"color:black", "color:green"})); // the head overrides the default
    EXPECT_EQ(style(tag("html")), QStringList());
    // No matching rule means no list at all. The empty result from style() above cannot show that,
    // hence the separate check.
    EXPECT_EQ(tag("html")->ComputedStyle, nullptr);
}

// Every rule sets its own width, so the value in a result tells which selector matched. Upper-case
// DIV gives neither division its 5px, and the :hover rule applies to all the elements tested here,
// which is why each result ends with height:7px.
TEST_F(HtmlUnitTest, SelectorMatching) {
    ASSERT_TRUE(load("<html><head><style>td b { width: 1px } span b { width: 2px } .a { width: 3px } "
                     "#k { width: 4px } DIV { width: 5px } div.a b { width: 6px } :hover { height: 7px }"
                     "</style></head><body><table><tr><td><span><b>x</b></span></td></tr></table>"
                     "<div class=\"a b\"><b id=k>y</b></div><div class=a><b>z</b></div></body></html>"));
    EXPECT_EQ(style(tag("b", 0)), QStringList({"width:1px", "height:7px"})); // inline is never an ancestor
    EXPECT_EQ(style(tag("div", 0)), QStringList({"height:7px"}));            // two class names match no single one
    EXPECT_EQ(style(tag("b", 1)), QStringList({"width:4px", "height:7px"})); // the id names its element
    EXPECT_EQ(style(tag("div", 1)), QStringList({"width:3px", "height:7px"}));
    EXPECT_EQ(style(tag("b", 2)), QStringList({"width:6px", "height:7px"}));
}

TEST_F(HtmlUnitTest, InlineStyleReplacesTheFirstRuleValue) {
    ASSERT_TRUE(load("<head><style>i { color: red } i { color: green }</style></head><body><i style=\"color: "
                     "blue\">x</i></body>"));
    TXmlElement* i = tag("i");
    computeStyle(*i);
    ASSERT_TRUE(i->ComputedStyle);
    // With the flag set, a name already in the list has its first occurrence overwritten instead
    // of a new entry appended: red, green becomes blue, green.
    i->ComputedStyle->addNamedValues(i->getAttribute("style", true), true);
    // Consumers apply in order: the later rule's colour stays in force.
    EXPECT_EQ(i->ComputedStyle->at(0)->ValueText, "blue");
    EXPECT_EQ(i->ComputedStyle->at(1)->ValueText, "green");
}

TEST_F(HtmlUnitTest, SheetsOnlyFromTheHead) {
    ASSERT_TRUE(load("<style>p { color: red }</style><body><p>x</p></body>"));
    ASSERT_EQ(html.styleFiles()->count(), 1); // no head: the default sheet only
    EXPECT_EQ(style(tag("p")), QStringList({"margin-top:0.5em", "margin-bottom:0.5em"}));
    TXmlElement e(nullptr);
    computeStyle(e); // no list, no document: nothing
    EXPECT_EQ(e.ComputedStyle, nullptr);
}

TEST_F(HtmlUnitTest, LinkedSheets) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(writeFile(dir.filePath("a.css"), "p { color: red }"));
    // The sheet starts with a UTF-8 byte order mark, which has to be skipped or the first selector
    // would not read as "p".
    ASSERT_TRUE(writeFile(dir.filePath("b.css"), "\xEF\xBB\xBFp { width: 2px }"));
    QDir(dir.path()).mkdir("sub.css");
    // Four cases in one head: a relative path, an absolute path without a rel attribute, a folder
    // whose name ends in .css, and a file that does not exist.
    const QByteArray page = "<head><link rel=stylesheet href=\"a.css\"><link href=\"" + dir.filePath("b.css").toUtf8() +
                            "\"><link href=\"sub.css\"><link href=missing.css></head><body><p>x</p></body>";
    ASSERT_TRUE(load(page));
    EXPECT_EQ(html.styleFiles()->count(), 2); // the relative link is ignored without a base file
    EXPECT_EQ(style(tag("p")), QStringList({"margin-top:0.5em", "margin-bottom:0.5em", "width:2px"}));

    html.BaseFileName = dir.filePath("page.html");
    // Loading again rebuilds the set of sheets: the default one, a.css and b.css make 3, where
    // appending to the earlier two would give 5. The declarations follow the order of the links.
    html.loadStyles();
    EXPECT_EQ(html.styleFiles()->count(), 3); // a folder and a missing file are skipped
    EXPECT_EQ(style(tag("p")), QStringList({"margin-top:0.5em", "margin-bottom:0.5em", "color:red", "width:2px"}));
    EXPECT_FALSE(html.loadStyleFile(""));
    EXPECT_TRUE(presenter.shown.isEmpty());
}

TEST_F(HtmlUnitTest, NestingAndSizeAreBounded) {
    QByteArray deep;
    // The <= opens one division more than allowed. Each stands on its own line, so the one over
    // the limit is on line kMaxNesting + 1, as the message must say.
    for (int i = 0; i <= THtml::kMaxNesting; ++i) deep += "<div>\n";
    for (int i = 0; i <= THtml::kMaxNesting; ++i) deep += "</div>";
    EXPECT_FALSE(html.parseHtml(deep));
    ASSERT_EQ(presenter.shown.size(), 1);
    EXPECT_EQ(presenter.shown[0], QStringLiteral("HTML structure error\rTag: div\rLine: %1").arg(THtml::kMaxNesting + 1));

    deep.clear();
    // Exactly kMaxNesting levels still pass, which pins the limit from the other side.
    for (int i = 0; i < THtml::kMaxNesting; ++i) deep += "<div>";
    for (int i = 0; i < THtml::kMaxNesting; ++i) deep += "</div>";
    EXPECT_TRUE(html.parseHtml(deep));

    QByteArray big(THtml::kMaxHtmlText + 1, 'x');
    EXPECT_FALSE(html.parseHtml(big));
    // Text one byte too long leaves an empty list that carries the error, unlike the empty page,
    // which leaves no list.
    ASSERT_TRUE(html.xmlList());
    EXPECT_EQ(html.xmlList()->count(), 0);
    EXPECT_EQ(html.xmlList()->errorList()->getError(0)->Code, rInvalidLength);
}

// What the layout applies: the cascade with the style attribute after it, the same as the
// element's own computed style; elements with the same rules and style attribute share one
// list, and a sheet loaded anew is seen.
TEST_F(HtmlUnitTest, ElementsAlikeShareTheirStyle) {
    ASSERT_TRUE(load("<html><head><style>td { padding: 2px } .r { text-align: right }</style></head><body><table>"
                     "<tr><td>a</td><td class=r style=\"color: red\">1</td></tr>"
                     "<tr><td>b</td><td class=r style=\"color: red\">2</td></tr>"
                     "<tr><td>c</td><td class=r style=\"color: blue\">3</td></tr></table></body></html>"));
    const auto names = [](const TNamedValues* v) {
        QStringList r;
        for (int i = 0; v && i < v->count(); ++i) r << QString::fromUtf8(v->at(i)->Name + ":" + v->at(i)->ValueText);
        return r;
    };
    // The reference value, built without elementStyle(). An element that no rule matched has no
    // list, so an empty one is created for the style attribute to go into.
    const auto own = [&](TXmlElement* e) {
        computeStyle(*e);
        if (!e->ComputedStyle) e->ComputedStyle = std::make_unique<TNamedValues>(e->errorList());
        e->ComputedStyle->addNamedValues(e->getAttribute("style", true), true);
        return names(e->ComputedStyle.get());
    };
    // Three rows of two cells: even numbers are the plain cells, odd ones have class r and a style
    // attribute.
    for (int n = 0; n < 6; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(names(elementStyle(*tag("td", n))), own(tag("td", n)));
    }
    // These compare pointers, not contents. Cells 1 and 3 agree in rules and style attribute and
    // share a list; cell 5 differs from them in its colour alone and must not.
    EXPECT_EQ(elementStyle(*tag("td", 0)), elementStyle(*tag("td", 2)));
    EXPECT_EQ(elementStyle(*tag("td", 1)), elementStyle(*tag("td", 3)));
    EXPECT_NE(elementStyle(*tag("td", 1)), elementStyle(*tag("td", 5)));
    EXPECT_EQ(elementStyle(*tag("table")), nullptr);
    // The sheets read again, with the head's rule changed.
    TXmlElement* sheet = tag("style")->textInside();
    ASSERT_NE(sheet, nullptr);
    sheet->Text = "td { padding: 3px } .r { text-align: right }";
    // Changing the text by itself proves nothing until the sheets are read again. Afterwards a
    // list remembered from the old sheet would still show 2px.
    html.loadStyles();
    EXPECT_EQ(names(elementStyle(*tag("td", 0))), QStringList({"vertical-align:middle", "padding:3px"}));
}

// A page whose reading is stopped leaves no list and says nothing.
TEST_F(HtmlUnitTest, AReadingStoppedSaysNothing) {
    QByteArray page = "<html><body><table>";
    // Enough rows that the progress callback is reached before the end of the page; told would
    // otherwise stay at -1.
    for (int i = 0; i < 3000; ++i) page += "<tr><td>" + QByteArray::number(i) + "</td></tr>";
    page += "</table></body></html>";
    double told = -1;
    EXPECT_FALSE(html.parseHtml(page, [&](double done) {
        told = done;
        return false;
    }));
    // Separates a stopped reading from a failed one, since parseHtml() returns false for both.
    EXPECT_TRUE(html.parseStopped());
    EXPECT_GT(told, 0);
    EXPECT_LT(told, 1);
    EXPECT_EQ(html.xmlList(), nullptr);
    EXPECT_TRUE(presenter.shown.isEmpty());
    // The same object reads the page again, and the stopped flag is reset. Each row gives five
    // elements (two start tags, the text, two end tags), and html, body and table add six, so
    // 15006 in all.
    EXPECT_TRUE(html.parseHtml(page, [](double) { return true; }));
    EXPECT_FALSE(html.parseStopped());
    EXPECT_EQ(html.xmlList()->count(), 3000 * 5 + 6);
}
