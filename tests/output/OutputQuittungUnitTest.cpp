/*
 * Checks how receipt and list templates become filled documents. Old hash names are first
 * rewritten to tags, then fillHtmlTemplate replaces the tags with values from a TValuesSampler,
 * and one test goes on to render the shipped receipt and read its text back from the PDF. The
 * shared fixture parses the field definitions, creates a key and a person and puts both into the
 * sampler, so a test can start from a template text. Field definitions, the value hook and the
 * program paths are global state, which is why they are set up before filling and put back
 * afterwards.
 */
#include "output/OutputQuittungUnit.h"

#include "PdfProbeSupport.h"
#include "database/TypesUnit.h"
#include "domain/DomainFixture.h"
#include "foundation/ProcessUtilsUnit.h"
#include "output/HtmlToPdfUnit.h"
#include "output/PrintSettingsUnit.h"
#include "output/TableUnit.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace clavora {
namespace {

// The conversion works on the string in place and returns whether it replaced something, so each
// row checks the text and the return value together.
TEST(ReceiptPlaceholders, OldNamesBecomeTags) {
    struct Case {
        const char* name;
        const char* in;
        const char* out;
        bool changed;
    };
    // In "#Da<b>tum</b>#" the letters outside the markup spell a known name, so the whole stretch
    // between the marks becomes one tag. In the span case the '>' within title="a>b" does not end
    // the span tag, and the closing </span> lies behind the second mark and therefore stays. An
    // unknown name such as #abc# keeps its marks and does not swallow the start of the next name.
    const Case cases[] = {
        {"new and older alias", "Am #Datum# und #Date#.", "Am <!handover.date/> und <!handover.date/>.",
         true},
        {"other letter case stays", "#datum# #DATE#", "#datum# #DATE#", false},
        {"short names stay", "#Ab# #x#", "#Ab# #x#", false},
        {"inside a tag stays", "<td title=\"#Date#\">#Key#</td>", "<td title=\"#Date#\"><!item.name/></td>",
         true},
        {"non-name between", "#abc# #Person#", "#abc# <!person.name/>", true},
        {"several then one near the end", "#general:Licensee# #Person:Name# #SeqNumber##Key#",
         "<!doc.licensee/> <!person.name/> <!doc.documentnumber/><!item.name/>", true},
        {"a list", "<p>#KeyTable#</p>", "<p><!list/></p>", true},
        {"no hashes", "<p>plain</p>", "<p>plain</p>", false},
        {"markup between the marks goes with them", "<p>#Da<b>tum</b>#</p>", "<p><!handover.date/></p>",
         true},
        {"markup with a quoted '>' goes with them", "#Da<span title=\"a>b\">tum#</span>",
         "<!handover.date/></span>", true},
        {"markup outside the marks stays", "<b>#Date#</b><i>x</i>", "<b><!handover.date/></b><i>x</i>", true},
    };
    for (const Case& c : cases) {
        QString html = QString::fromUtf8(c.in);
        EXPECT_EQ(convertHashPlaceholders(html), c.changed) << c.name;
        EXPECT_EQ(html, QString::fromUtf8(c.out)) << c.name;
    }
    // Pins the size of the placeholder table, so adding or removing an entry means changing this
    // number too.
    EXPECT_EQ(getPlaceholderList().size(), 32u);
    // The lookup takes the old name with its marks and returns the finished tag. A name it does
    // not know gives an empty string.
    EXPECT_EQ(findOldPlaceholderName(QStringLiteral("#Schluessel#")), QStringLiteral("<!item.name/>"));
    EXPECT_EQ(findOldPlaceholderName(QStringLiteral("#Ab#")), QString());
}

// The second argument is where the attributes begin: 5 skips "list " and 2 skips "x ".
TEST(ReceiptPlaceholders, TagAttributes) {
    // Attribute names come back in lower case, without quotes and without the blanks around '=',
    // so Width = "5" becomes width=5.
    EXPECT_EQ(parseTagAttributes(QStringLiteral("list class=\"ListStyle\" Width = \"5\""), 5),
              (QStringList{QStringLiteral("class=ListStyle"), QStringLiteral("width=5")}));
    // A repeated attribute yields one entry, and the last value wins.
    EXPECT_EQ(parseTagAttributes(QStringLiteral("x a=\"1\" a=\"2\""), 2), (QStringList{QStringLiteral("a=2")}));
    // A '>' within quotes belongs to the value, while one outside ends the tag, so b is not read.
    EXPECT_EQ(parseTagAttributes(QStringLiteral("x a=\"1>\" > b=\"2\""), 2), (QStringList{QStringLiteral("a=1>")}));
    EXPECT_TRUE(parseTagAttributes(QStringLiteral("x nothing"), 2).isEmpty());
}

TEST(ReceiptPlaceholders, DocumentBaseNameIsOneSafeName) {
    // Covers both kinds of separator, a bare "..", a path in the middle of an ordinary title, and
    // empty input.
    const char* cases[] = {"../x", "..\\..\\x", "a/b\\c", "..", "2026-12-14 ../../etc/passwd Ausgabe", ""};
    for (const char* text : cases) {
        const QString name = safeDocumentBaseName(QString::fromUtf8(text));
        // The name must stay a single path component: no separator, no "..", no leading dot. It
        // must not be empty either, so the empty input has to get some replacement name.
        EXPECT_FALSE(name.contains(u'/') || name.contains(u'\\') || name.contains(QStringLiteral("..")) ||
                     name.startsWith(u'.') || name.isEmpty())
            << text << " -> " << name.toStdString();
    }
    // 400 letters go in, so this passes only if the name is shortened.
    EXPECT_LE(safeDocumentBaseName(QString(400, u'a')).size(), 255);
}

// Gives the derived suites one key and one person with known values. Tests may add to the sampler,
// as each test gets a fixture object of its own.
class ReceiptFillBase : public test::DomainFixture {
protected:
    void SetUp() override {
        // The base set-up comes first, because the records made below go into its database.
        DomainFixture::SetUp();
        QFile f(test::sourceRootDir() + QStringLiteral("/System/Fields.csv"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // If an assertion fails here, gtest skips the test body but still runs TearDown, so the
        // clean-up there has to cope with a set-up that is only half done.
        ASSERT_EQ(fieldDefinitions().parse(fieldsTextToUtf8(f.readAll())), TFieldsParse::ok);
        installFieldDefinitionValues();
        key = item(4, {{"n", "S-4"}, {"k603", "S4"}});
        person = item(5, {{"n", "Berg, Ida"}, {"Abt", "Technik"}});
        values.item = key;
        // The index into related is the class number that was passed to item() above, 4 for the
        // key and 5 for the person.
        values.related[4] = key;
        values.related[5] = person;
        // These entries are "tag name=value" strings. The return deadline is present but empty,
        // which lets a test see what happens to a prefix when there is no value.
        values.values1 = QStringList{QStringLiteral("handover.date=14.12.2026"),
                                     QStringLiteral("handover.returndeadline="),
                                     QStringLiteral("item.copyid=S-4/07")};
    }
    void TearDown() override {
        // The value hook and the definitions are global, so they are taken away before the next
        // test can find them.
        setFieldValueForKey(nullptr);
        resetFieldDefinitions();
        DomainFixture::TearDown();
    }
    int64_t key = 0, person = 0;
    TValuesSampler values;
};
// Adds nothing to the base. gtest names a suite after its fixture class, and this gives the
// filling tests a name apart from ShippedTemplates.
class ReceiptFill : public ReceiptFillBase {};

TEST_F(ReceiptFill, GoldenReceiptOfAHolding) {
    values.zeroDocumentNumber = true; // a preview
    // One template covers several spellings: a tag in capitals with a blank before the slash, and
    // one closed with a backslash. A prefix is written only with a value, so "Nr. " appears before
    // S-4/07 while "bis " vanishes with the empty deadline. The unknown item.nothing becomes empty
    // text and is no error, and the preview number prints as 0000.
    const QString tpl = QStringLiteral(
        "<!DOCTYPE html>\n<html><body>\n<h1>Quittung Nr. <!doc.documentnumber/></h1>\n"
        "<p><!person.name/> (<!PERSON.DEPT />)</p>\n"
        "<p><!item.name\\> <!item.lockid/> <!item.copyid prefix=\"Nr. \"/></p>\n"
        "<p><!handover.date/><!handover.returndeadline prefix=\"bis \"/></p>\n"
        "<p><!item.nothing/>|<!doc.documentnumber/></p>\n</body></html>\n");
    const TFilledTemplate filled = fillHtmlTemplate(tpl, values);
    ASSERT_TRUE(filled.ok) << filled.unknownVar.toStdString();
    EXPECT_EQ(filled.html, QStringLiteral("<!DOCTYPE html>\n<html><body>\n<h1>Quittung Nr. 0000</h1>\n"
                                          "<p>Berg, Ida (Technik)</p>\n"
                                          "<p>S-4 S4 Nr. S-4/07</p>\n"
                                          "<p>14.12.2026</p>\n"
                                          "<p>|0000</p>\n</body></html>\n"));
}

// A filled template that shows an image marks the order as holding pictures; one without
// leaves the mark unset.
TEST_F(ReceiptFill, TheOrderIsMarkedWhenTheDocumentHoldsPictures) {
    ScopedPgmSet pgm;
    // The slash at the end is needed, as the templates write %DATAPATH%logo.png without a
    // separator.
    PgmSet().DataPath = dir.path() + u'/';
    QImage logo(8, 8, QImage::Format_RGB32);
    logo.fill(Qt::darkGreen);
    ASSERT_TRUE(logo.save(dir.filePath(QStringLiteral("logo.png"))));
    // The mark depends on a picture that could be loaded: a missing file leaves it unset, and so
    // does an escaped &lt;img, which is mere text.
    const struct {
        const char* body;
        bool pictures;
    } cases[] = {
        {"<p><!person.name/></p><!image file=\"%DATAPATH%logo.png\" width=\"20\"/>", true},
        {"<p><!person.name/></p><!image file=\"%DATAPATH%missing.png\"/>", false},
        {"<p><!person.name/> &lt;img src=&quot;x&quot;&gt;</p>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // A new order for each row, because the mark is left on the order and a true from the
        // first row must not reach the next.
        TPrintOrder order;
        order.valuesSampler().item = values.item;
        order.valuesSampler().related = values.related;
        order.valuesSampler().zeroDocumentNumber = true;
        order.useOwnEngine = true;
        order.templateRec.htmlText =
            QStringLiteral("<html><body>") + QString::fromUtf8(c.body) + QStringLiteral("</body></html>");
        order.pdfFile = dir.filePath(QStringLiteral("pictures.pdf"));
        ASSERT_TRUE(outputTemplateAsPdf(order)) << lastMessage().toStdString();
        EXPECT_EQ(order.holdsPictures, c.pictures);
    }
}

TEST_F(ReceiptFill, HostileRecordValuesAreEscaped) {
    db().setItemField(person, "n", QByteArray("<script>alert('x')</script> & \"q\""));
    db().releaseCurrentItem();
    // The person's name reaches the template through a database field and this remark through the
    // value list, so both ways are checked for escaping.
    values.values1.append(QStringLiteral("handover.remark=<img src=x onerror=y>"));
    const TFilledTemplate filled =
        fillHtmlTemplate(QStringLiteral("<p title=\"t\"><!person.name/></p><!handover.remark/>"), values);
    ASSERT_TRUE(filled.ok);
    // The template has neither tag itself, so a match could only come from the record values.
    EXPECT_FALSE(filled.html.contains(QStringLiteral("<script")));
    EXPECT_FALSE(filled.html.contains(QStringLiteral("<img")));
    EXPECT_TRUE(filled.html.contains(QStringLiteral("&lt;script&gt;")));
    EXPECT_TRUE(filled.html.contains(QStringLiteral("&quot;q&quot;")));
}

TEST_F(ReceiptFill, EveryErrorPathNamesItsLine) {
    struct Case {
        const char* name;
        const char* tpl;
        // Both line numbers count from 1, and the one that does not apply stays 0.
        int32_t xmlLine;
        int32_t varLine;
        const char* unknown;
    };
    const Case cases[] = {
        {"'<' inside a tag", "<p>\n<td <b>", 2, 0, ""},
        {"'>' in plain text", "<p>\n\na > b</p>", 3, 0, ""},
        {"'>' inside a quoted value", "<p>\n<td title=\"a>b\">", 2, 0, ""},
        {"list with a suffix", "<p>\n<!list.rows/>", 0, 2, "list.rows"},
        {"now with another suffix", "<!now.time/>", 0, 1, "now.time"},
        {"doc with an unknown suffix", "\n\n\n<!doc.unknown />", 0, 4, "doc.unknown"},
        {"CR line ends", "<p>\r\r<td <b>", 3, 0, ""},
        {"CR LF line ends count once", "<p>\r\n\r\n<!doc.unknown />", 0, 3, "doc.unknown"},
    };
    for (const Case& c : cases) {
        const TFilledTemplate filled = fillHtmlTemplate(QString::fromUtf8(c.tpl), values);
        EXPECT_FALSE(filled.ok) << c.name;
        // A failed fill hands back no half-filled document.
        EXPECT_TRUE(filled.html.isEmpty()) << c.name;
        EXPECT_EQ(filled.xmlErrLine, c.xmlLine) << c.name;
        EXPECT_EQ(filled.varErrLine, c.varLine) << c.name;
        EXPECT_EQ(filled.unknownVar, QString::fromUtf8(c.unknown)) << c.name;
    }
    EXPECT_FALSE(fillHtmlTemplate(QString(), values).ok);
    const TFilledTemplate bad = fillHtmlTemplate(QStringLiteral("<!now.x/>"), values);
    // The report separates its lines with CR and turns the LF of the given text into CR as well,
    // so "a\nb" ends up as "a\rb".
    EXPECT_TRUE(bad.errorText(QStringLiteral("a\nb")).startsWith(
        QStringLiteral("Err #37\rXmlErrInLine = 0\rVarErrInLine = 1\runknownVar = now.x\r\ra\rb")));
}

TEST_F(ReceiptFill, ListTableGoesInAsBuiltMarkup) {
    TTable table;
    table.setTextAt(0, 0, "<b>S-4</b>");
    values.setListObject(&table, false);
    const TFilledTemplate filled = fillHtmlTemplate(QStringLiteral("<!list class=\"ListStyle\"/>"), values);
    // The sampler holds a pointer to a local table and outlives it. Detaching before the assertion
    // below also covers an early return.
    values.setListObject(nullptr, false);
    ASSERT_TRUE(filled.ok);
    // The table's own tags arrive as markup, while the "<b>" typed into a cell is escaped.
    EXPECT_TRUE(filled.html.startsWith(QStringLiteral("<table"))) << filled.html.toStdString();
    EXPECT_TRUE(filled.html.contains(QStringLiteral("ListStyle")));
    EXPECT_TRUE(filled.html.contains(QStringLiteral("&lt;b&gt;S-4")));
}

} // namespace
} // namespace clavora

namespace clavora {
namespace {

class ShippedTemplates : public ReceiptFillBase {};

TEST_F(ShippedTemplates, EveryTemplateFillsForAHoldingInBothLanguages) {
    // The list has a cell with S-4 of its own, so the list page can pass the same key check as the
    // receipts.
    TTable table;
    table.setTextAt(0, 0, "S-4");
    values.setListObject(&table, false);
    values.documentNumber = 42;
    for (const char* lang : {"de", "en"})
        for (const char* name : {"IssueKey", "ReturnKey", "Lost", "ReturnOverview", "HandoverOverview", "List"}) {
            SCOPED_TRACE(std::string(lang) + "/" + name);
            QFile f(test::sourceRootDir() + QStringLiteral("/System/Languages/%1/Templates/%2.html")
                                                .arg(QLatin1String(lang), QLatin1String(name)));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const TFilledTemplate filled = fillHtmlTemplate(QString::fromUtf8(f.readAll()), values);
            ASSERT_TRUE(filled.ok) << filled.unknownVar.toStdString() << filled.xmlErrLine << filled.varErrLine;
            EXPECT_FALSE(filled.html.contains(QStringLiteral("<!"), Qt::CaseSensitive) &&
                         filled.html.indexOf(QStringLiteral("<!")) != filled.html.indexOf(QStringLiteral("<!DOCTYPE")));
            EXPECT_TRUE(filled.html.contains(QStringLiteral("S-4")));
            // The list page is not expected to carry a document number. On the others, 42 is
            // padded to four digits.
            if (QByteArray(name) != "List") {
                EXPECT_TRUE(filled.html.contains(QStringLiteral("0042")));
            }
        }
    values.setListObject(nullptr, false);
}

TEST_F(ShippedTemplates, IssueReceiptRendersWithPersonKeyIdentifierAndNumber) {
    if (test::tool("pdftotext").isEmpty()) GTEST_SKIP() << "poppler-utils not installed";
    ScopedPgmSet pgm;
    // With the source tree as program folder, the template lookup finds the shipped files.
    PgmSet().PgmFolder = test::sourceRootDir();
    const QString file = getDefaultTemplateFile(tmIssue, false, true);
    ASSERT_FALSE(file.isEmpty());
    TPrintOrder order;
    // The values go into the order's own sampler, so that filling and conversion work from the
    // same data.
    TValuesSampler& v = order.valuesSampler();
    v.item = values.item;
    v.related = values.related;
    v.values1 = values.values1;
    v.documentNumber = 7;
    const TFilledTemplate filled = fillHtmlTemplate(loadTemplateHtml(tmIssue), v);
    ASSERT_TRUE(filled.ok);
    order.pdfFile = dir.filePath(QStringLiteral("issue.pdf"));
    ASSERT_TRUE(convertHtmlListToPdf(filled.html, &order));
    // The final "-" sends the text to standard output. If the tool does not finish, run() returns
    // an empty string and the checks below fail.
    const QString text = test::run(test::tool("pdftotext"), {"-layout", order.pdfFile, "-"});
    for (const QString& part : {QStringLiteral("Berg, Ida"), QStringLiteral("S-4"), QStringLiteral("S-4/07"),
                                QStringLiteral("0007")})
        EXPECT_TRUE(text.contains(part)) << part.toStdString() << "\n" << text.toStdString();
    if (const QByteArray keep = qgetenv("CLAVORA_KEEP_RECEIPT"); !keep.isEmpty()) {
        // QFile::copy does not overwrite, so an earlier copy has to go first.
        QFile::remove(QString::fromUtf8(keep));
        QFile::copy(order.pdfFile, QString::fromUtf8(keep));
    }
}

TEST_F(ShippedTemplates, TemplateFilesPerModeWithEnglishFallback) {
    ScopedPgmSet pgm;
    QTemporaryDir program;
    PgmSet().PgmFolder = program.path();
    ASSERT_TRUE(QDir(program.path()).mkpath(QStringLiteral("System/Languages/en/Templates")));
    QFile en(program.path() + QStringLiteral("/System/Languages/en/Templates/IssueKey.html"));
    ASSERT_TRUE(en.open(QIODevice::WriteOnly));
    en.write("<p>en</p>");
    // Closing writes the buffered bytes out before loadTemplateHtml reads the file.
    en.close();
    EXPECT_EQ(getDefaultTemplateFile(tmIssue, false, true), en.fileName());
    EXPECT_EQ(loadTemplateHtml(tmIssue), QStringLiteral("<p>en</p>"));
    // With the third argument true a missing file gives an empty name. With false, as below, the
    // path comes back although the temporary folder holds nothing but IssueKey.html.
    EXPECT_EQ(getDefaultTemplateFile(tmReturn, false, true), QString());
    EXPECT_TRUE(getDefaultTemplateFile(tmReturn, true, false).endsWith(QStringLiteral("/Templates/ReturnKey.docx")));
    EXPECT_TRUE(getDefaultTemplateFile(tmDamaged, false, false).endsWith(QStringLiteral("/Lost.html")));
    // These modes have no template file, so the name is empty even when the file need not exist.
    for (const uint8_t none : {uint8_t(tmFound), uint8_t(tmNotDamaged), uint8_t(tmNone), uint8_t(tmOrder)})
        EXPECT_EQ(getDefaultTemplateFile(none, false, false), QString());
    // With no list file in the folder, the built-in page takes its place.
    EXPECT_EQ(loadTemplateHtml(tmList), buildDefaultListPage());
    EXPECT_TRUE(buildDefaultListPage().contains(QStringLiteral("<!list class=\"ListStyle\" />")));
}

} // namespace
} // namespace clavora
