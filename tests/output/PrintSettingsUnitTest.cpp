/*
 * Checks how template placeholders turn into text for a printed page, and how a print order holds
 * its margins, list object and PDF path. The tests put record text into a sampler through its
 * value lists, title, list object, stored records or a field callback, then ask for a key and
 * compare both the result code and the text. The order of sources matters: value lists win over
 * computed keys, and a set title wins over the table's. Document numbers come from a counter that
 * separate samplers share, so the calls in that test build on each other.
 */
#include "output/PrintSettingsUnit.h"

#include "domain/DomainFixture.h"
#include "foundation/FileCtrl2.h"
#include "foundation/ProcessUtilsUnit.h"
#include "output/TableUnit.h"

#include <QDir>
#include <gtest/gtest.h>

namespace clavora {
namespace {

class PrintSettingsTest : public test::DomainFixture {
protected:
    void TearDown() override {
        // One test installs a lambda that captures a local by reference. Dropping it here keeps it
        // from being called after that local is gone, even if the test stops early.
        setFieldValueForKey(nullptr);
        DomainFixture::TearDown();
    }
    TSampledValue value(const QString& key, const QStringList& params = {}) {
        return sampler.getValue(key, params);
    }
    TValuesSampler sampler;
    ScopedPgmSet pgmSet;
};

TEST_F(PrintSettingsTest, KeysThatAreNotRecognised) {
    for (const QString key : {"list.x", "now", "now.time", "doc", "doc.other"}) {
        // The prefix is passed to show that an unknown name yields no text at all, not a lone "(".
        const TSampledValue v = value(key, {QStringLiteral("prefix=(")});
        EXPECT_EQ(v.result, rUnknownName) << key.toStdString();
        EXPECT_TRUE(v.value.isEmpty());
    }
}

TEST_F(PrintSettingsTest, PlaceholderValues) {
    auto* table = new TTable();
    table->title = "Schl\xC3\xBC"
                   "ssel & T\xC3\xBCren";
    table->setTextAt(0, 0, "K-1");
    // The flag true hands the table over to the sampler, so the test never deletes it.
    sampler.setListObject(table, true);
    sampler.values1 << QStringLiteral("door=T\u00FCr aus Liste")
                    << QStringLiteral("handover.documentnumber=0042");
    sampler.values2 << QStringLiteral("person.name=Erika Muster") << QStringLiteral("door=zweite Liste");
    sampler.item = item(4, {{"n", "K-1"}});

    // With no title set on the sampler, the table's title is used, and its "&" comes out as
    // "&amp;".
    EXPECT_EQ(value("doc.title").value, "Schl\u00FCssel &amp; T\u00FCren"); // the table's title
    sampler.title = QStringLiteral("Ausgabe");
    const struct {
        QString key;
        QString expected;
    } cases[] = {
        {"doc.title", "Ausgabe"},
        {"doc.css", defaultPrintCss()},
        {"doc.documentnumber", "0042"},
        {"door", "T\u00FCr aus Liste"}, // the value lists come before the computed door
        {"person.name", "Erika Muster"},
        {"item.n", "K-1"},
        {"handover.other", ""},
    };
    // "door" stands in both lists and the entry in values1 wins. "handover.other" has no entry,
    // yet it gives rOk with empty text rather than rUnknownName.
    for (const auto& c : cases) {
        const TSampledValue v = value(c.key);
        EXPECT_EQ(v.result, rOk) << c.key.toStdString();
        EXPECT_EQ(v.value, c.expected) << c.key.toStdString();
    }
    const QString list =
        value("list", {QStringLiteral("class=ListStyle"), QStringLiteral("title=a \"b\"")}).value;
    // Parameter values are percent-encoded, not HTML-escaped: the space in a "b" becomes "+" and
    // each quote "%22".
    EXPECT_TRUE(list.contains("class=\"ListStyle\" title=\"a+%22b%22\"")) << list.toStdString();
    EXPECT_TRUE(list.contains("K-1"));

    // A list object that is no table gives no title.
    sampler.title.clear();
    sampler.setListObject(new TObject(), true);
    EXPECT_EQ(value("doc.title").value, "");
    EXPECT_EQ(value("now.date").result, rOk);
    EXPECT_FALSE(value("now.date").value.isEmpty());
}

TEST_F(PrintSettingsTest, RecordTextIsEscapedWhereverItEntersTheTemplate) {
    const QString hostile = QStringLiteral("<script>alert(1)</script>\"onload='x'&");
    const QString escaped =
        QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt;&quot;onload=&#39;x&#39;&amp;");
    sampler.values1 << QStringLiteral("person.name=") + hostile;
    sampler.title = hostile;
    // "key.remark" is in no value list, so its text comes from this callback; the other two keys
    // cover the list and the title.
    setFieldValueForKey([&](const QString&, int64_t, const TRelatedRecords&) { return hostile; });
    for (const QString key : {"person.name", "doc.title", "key.remark"})
        EXPECT_EQ(value(key).value, escaped) << key.toStdString();
    // A stored field read by the stand-in of the record cards as well.
    setFieldValueForKey(nullptr);
    sampler.item = item(5, {{"n", hostile.toUtf8()}});
    EXPECT_EQ(value("item.n").value, escaped);
    // Table attribute names from the template that would break out are left out.
    EXPECT_EQ(tableAttributesFromParameters({QStringLiteral("onx\"><b=1"), QStringLiteral("id=a<b")}),
              "id=\"a%3Cb\" ");
}

TEST_F(PrintSettingsTest, ImageTagAndPrefixSuffix) {
    // DataPath ends in a slash. "%DATAPATH%\logo.png" must therefore not end up with two
    // separators, while "%datapath%logo.png" needs none of its own.
    PgmSet().DataPath = dir.path() + u'/';
    ASSERT_EQ(WriteStringToFile(dir.filePath("logo.png"), "png"), rOk);
    ASSERT_TRUE(QDir().mkpath(dir.filePath("a'b")));
    ASSERT_EQ(WriteStringToFile(dir.filePath("a'b/l.png"), "png"), rOk);
    const QString src = dir.filePath("logo.png");
    const struct {
        QStringList params;
        QString expected;
    } cases[] = {
        {{"file=%DATAPATH%\\logo.png", "width=120"}, "<img src=\"" + src + "\" style=\"width:120px\" />"},
        {{"file=%datapath%logo.png", "width=50%"}, "<img src=\"" + src + "\" style=\"width:50%\" />"},
        {{"file=" + src}, "<img src=\"" + src + "\" />"},
        {{"file=%DATAPATH%\\missing.png", "width=10"}, ""},
        {{"file=%DATAPATH%\\a'b\\l.png", "width=1\" onerror=\"x"},
         "<img src=\"" + dir.path() + "/a&#39;b/l.png\" style=\"width:1&quot; onerror=&quot;x\" />"},
    };
    // A bare number gets "px" (120 gives 120px), while "50%" is kept as it is. A missing file
    // still gives rOk but empty text, so no broken image is printed.
    for (const auto& c : cases) {
        const TSampledValue v = value("image", c.params);
        EXPECT_EQ(v.result, rOk);
        EXPECT_EQ(v.value, c.expected) << c.params.join('|').toStdString();
    }
    sampler.values1 << QStringLiteral("x=1") << QStringLiteral("empty=");
    EXPECT_EQ(value("x", {"prefix=(", "suffix=)"}).value, "(1)");
    // Prefix and suffix surround only a value that has text; an empty one stays empty instead of
    // showing "()".
    EXPECT_EQ(value("empty", {"prefix=(", "suffix=)"}).value, "");
}

TEST_F(PrintSettingsTest, DocumentNumberIsTakenOnceAndNotForPreviews) {
    TValuesSampler preview;
    preview.zeroDocumentNumber = true;
    EXPECT_EQ(preview.getValue("doc.documentnumber", {}).value, "0000");
    EXPECT_EQ(preview.documentNumber, 0);
    // The first request draws number 1 and stores it in the sampler, so the second reading repeats
    // "0001" instead of drawing 2.
    const QString first = value("doc.documentnumber").value;
    EXPECT_EQ(first, "0001");
    EXPECT_EQ(value("doc.documentnumber").value, first);
    EXPECT_EQ(sampler.documentNumber, 1);
    TValuesSampler other;
    EXPECT_EQ(other.getValue("doc.documentnumber", {}).value, "0002");

    // A document without number reads "-" and draws none; a known number still shows.
    TValuesSampler without;
    without.noDocumentNumber = true;
    EXPECT_EQ(without.getValue("doc.documentnumber", {}).value, "-");
    EXPECT_EQ(without.documentNumber, 0);
    without.values1 << QStringLiteral("handover.documentnumber=0042");
    EXPECT_EQ(without.getValue("doc.documentnumber", {}).value, "0042");
    EXPECT_EQ(TValuesSampler().getValue("doc.documentnumber", {}).value, "0003") << "no number was used up";
}

TEST_F(PrintSettingsTest, DoorsAsHtmlAndLineBreaks) {
    // "\r\n" counts as one break, so this text gets three "<br>" and not four.
    EXPECT_EQ(lineBreaksToBr("a\r\nb\rc\nd"), "a<br>b<br>c<br>d");
    EXPECT_EQ(lineBreaksToBr("plain"), "plain");
}

// The list object given again keeps its owner: taken owned and then only referenced, it is
// still freed with the order (ASan reports the leak otherwise); a referenced one never is.
TEST_F(PrintSettingsTest, TheSameListObjectGivenAgainKeepsItsOwnership) {
    // Counts destructions in an int outside the object, so the count can still be read after the
    // object is gone.
    struct TCounted : TObject {
        explicit TCounted(int& freed) : m_freed(freed) {}
        ~TCounted() override { ++m_freed; }
        int& m_freed;
    };
    int freed = 0;
    {
        TPrintOrder order;
        auto* owned = new TCounted(freed);
        order.setListObject(owned, true);
        // Passing false for the same pointer must not clear the ownership taken one line earlier,
        // or freed would stay 0 below.
        order.setListObject(owned, false);
        EXPECT_TRUE(order.valuesSampler().ownsListObject());
        EXPECT_EQ(order.valuesSampler().listObject(), owned);
    }
    EXPECT_EQ(freed, 1);
    // This one lives on the stack, so an order that deleted it would corrupt memory. Its own
    // destructor runs only after the last check, which is why freed still reads 1 there.
    TCounted referenced(freed);
    {
        TPrintOrder order;
        order.setListObject(&referenced, false);
        order.setListObject(&referenced, false);
        EXPECT_FALSE(order.valuesSampler().ownsListObject());
    }
    EXPECT_EQ(freed, 1) << "a referenced object stays its caller's";
}

TEST_F(PrintSettingsTest, PrintOrder) {
    TPrintOrder order;
    EXPECT_EQ(order.headerLeft, "[title]");
    EXPECT_EQ(order.headerRight, "[date]");
    EXPECT_EQ(order.footerRight, "[page]/[topage]");
    EXPECT_EQ(order.headerSpacing, "2");
    EXPECT_EQ(order.footerSpacing, "2");
    order.setListObject(nullptr, false);
    // Giving a null list object does not create a sampler.
    EXPECT_FALSE(order.hasValuesSampler());

    TPrintMargins m = order.getMargins();
    // Margins are texts, so "+" joins them: left "22" followed by the other three, not a sum.
    EXPECT_EQ(m.left + m.right + m.top + m.bottom, "22151616");
    const int64_t tpl = item(69, {{"MarginLeft", "5"}, {"MarginTop", "abc"}});
    order.templateRec.id = tpl;
    m = order.getMargins();
    EXPECT_EQ(m.left, "5");
    EXPECT_EQ(m.top, "abc"); // read as stored; a text that is no number reads as 0 when used
    // With ownMargins set, the order's own margins replace those of the stored template, so "9"
    // wins over the record's "5" although the id is still set.
    order.ownMargins = true;
    order.templateRec.margins.left = "9";
    EXPECT_EQ(order.getMargins().left, "9");
    EXPECT_EQ(getMargins(nullptr).left, "22");

    EXPECT_EQ(order.pdfToShow(), "");
    order.pdfFile = dir.filePath("doc.pdf");
    EXPECT_EQ(order.pdfToShow(), order.pdfFile);
    EXPECT_FALSE(order.pdfChanged);
    // The file is looked for at each call: once one with ".out.pdf" appended exists, pdfToShow
    // returns it and sets pdfChanged.
    ASSERT_EQ(WriteStringToFile(order.pdfFile + ".out.pdf", "x"), rOk);
    EXPECT_EQ(order.pdfToShow(), order.pdfFile + ".out.pdf");
    EXPECT_TRUE(order.pdfChanged);
}

} // namespace
} // namespace clavora
