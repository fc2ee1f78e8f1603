// The XML reader and writer: the tree each kind of markup gives (comments, CDATA, references,
// trimming, stray and missing end tags, attributes), the bytes the writer produces, and
// hostile files (deep nesting, entity bombs, huge files, invalid references) refused or read
// without harm.
#include "import/XmlUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/WideSLUnit.h"
#include "support/TestPaths.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

// The tree as text: tag, attributes in braces, text in quotes, children in brackets.
QString dump(TTarvoXmlNode* node) {
    QString s = node->getTagName();
    if (node->isClosed()) s += u'/';
    QStringList attrs;
    for (const auto& [n, v] : node->attributes()) attrs << n + u'=' + v;
    if (!attrs.isEmpty()) s += u'{' + attrs.join(u',') + u'}';
    if (!node->text().isEmpty()) s += u'"' + node->text() + u'"';
    if (node->childCount() > 0) {
        QStringList kids;
        for (int i = 0; i < node->childCount(); ++i) kids << dump(node->child(i));
        s += u'[' + kids.join(u' ') + u']';
    }
    return s;
}

QString parsed(const QString& text, bool lenient = false, bool* error = nullptr) {
    TTarvoXmlFile doc;
    doc.lenient = lenient;
    EXPECT_EQ(doc.loadFromText(text), rOk);
    if (error) *error = doc.hasError();
    return dump(doc.root());
}

TEST(XmlReader, TreesOfTheMarkupKinds) {
    const struct {
        const char16_t* xml;
        const char16_t* tree;
        bool error;
    } cases[] = {
        {u"<a><b>1</b><c/></a>", u"_Root[a[b\"1\"]]", false},
        {u"<a><c x='1'/></a>", u"_Root[a[c/{x=1}]]", false},
        {u"<a>x<!-- y -->z</a>", u"_Root[a\"xz\"]", false},
        {u"<a><![CDATA[<b>&amp;</b>]]></a>", u"_Root[a\"<b>&amp;</b>\"]", false},
        {u"<a>&#65;&amp;#66;&lt;</a>", u"_Root[a\"A&#66;<\"]", false},
        {u"<a>\r\n\t<b>1</b>\r\n</a>", u"_Root[a[b\"1\"]]", false},
        {u"<a>  x  </a>", u"_Root[a\"  x  \"]", false},
        {u"<a><b>t</a>", u"_Root[a[b\"t\"]]", true},
        {u"<a>x>y</a>", u"_Root[a\"x>y\"]", false},
        {u"<a>1 < 2</a>", u"_Root[a\"1 \"]", false},
        {u"<a k='1' l=2 m='' n='x'>t</a>", u"_Root[a{k=1,l=2,n=x}\"t\"]", false},
        {u"<a k = \"v>w\">t</a>", u"_Root[a\"w\">t\"]", false},
        {u"<a>t</b></a>", u"_Root[a\"t\"]", true},
        {u"<a>&nbsp;&#x41;&#X42;&#;</a>", u"_Root[a\"&nbsp;AB&#;\"]", false},
        {u"junk\uFEFF<?xml version=\"1.0\"?><!DOCTYPE a><a>1</a>", u"_Root[a\"1\"]", false},
        // Text after the last tag is junk or a tag cut off: the file is damaged.
        {u"<a>1</a>tail", u"_Root[a\"1\"]", true},
        {u"<a>1</a><b>2</b>", u"_Root[a\"1\" b\"2\"]", false},
        {u"no markup at all", u"_Root", false},
        {u"<A>1</A><a>2</a>", u"_Root[A\"1\" a\"2\"]", false},
        // Cut off: the elements read so far stay, the error flag tells the file is not whole.
        {u"<a><b>1</b>", u"_Root[a[b\"1\"]]", true},
        {u"<a><b>1</b><b>2", u"_Root[a[b\"1\"]]", true},
        {u"<a><b>1</b></a", u"_Root[a[b\"1\"]]", true},
        {u"<a><![CDATA[<b>", u"_Root[a\"<b>\"]", true},
        {u"<a>x<!-- <b>", u"_Root[a\"x\"]", true},
        {u"<a><b k='1'/></a>", u"_Root[a[b/{k=1}]]", false},
    };
    for (const auto& c : cases) {
        bool error = false;
        EXPECT_EQ(parsed(QString::fromUtf16(c.xml), false, &error), QString::fromUtf16(c.tree))
            << QString::fromUtf16(c.xml).toStdString();
        EXPECT_EQ(error, c.error) << QString::fromUtf16(c.xml).toStdString();
    }
}

// A stray end tag closes nothing and is named; a text that ends inside an element, a tag,
// CDATA or a comment, or with junk after its last tag, is cut off.
TEST(XmlReader, StrayEndTagsAreNamedAndCutOffTextsMarked) {
    const struct {
        const char16_t* xml;
        bool cutOff;
        const char16_t* strays;
    } cases[] = {
        {u"<a>t</b></a>", false, u"</b> in <a>"},
        {u"<a/></b>", false, u"</b>"},
        {u"<r><a>1</x></a><b>2</y></b></r>", false, u"</x> in <a>|</y> in <b>"},
        {u"<r>"
         u"</1></2></3></4></5></6></7>"
         u"</r>",
         false,
         u"</1> in <r>|</2> in <r>|</3> in <r>|</4> in "
         u"<r>|</5> in <r>|..."},
        {u"<a><b>1</a>", true, u"</a> in <b>"},
        {u"<a>1</a>tail", true, u""},
        {u"<a><![CDATA[x", true, u""},
        {u"<a>1</a>", false, u""},
    };
    for (const auto& c : cases) {
        const QString xml = QString::fromUtf16(c.xml);
        TTarvoXmlFile doc;
        ASSERT_EQ(doc.loadFromText(xml), rOk);
        const QString strays = QString::fromUtf16(c.strays);
        EXPECT_EQ(doc.isCutOff(), c.cutOff) << xml.toStdString();
        EXPECT_EQ(doc.strayEndTags().join(u'|'), strays) << xml.toStdString();
        EXPECT_EQ(doc.hasError(), c.cutOff || !strays.isEmpty()) << xml.toStdString();
    }
    TTarvoXmlFile doc;
    ASSERT_EQ(doc.loadFromText(QStringLiteral("<a>t</b></a>")), rOk);
    ASSERT_EQ(doc.loadFromText(QStringLiteral("<a>t</a>")), rOk);
    EXPECT_TRUE(doc.strayEndTags().isEmpty()) << "each load starts afresh";
}

TEST(XmlReader, LenientModeShowsWhatItRecovered) {
    EXPECT_EQ(parsed(QStringLiteral("<p>a<br>b<c/></p>"), true),
              QStringLiteral("_Root[p[br/ c/ span\"ab\"]]"));
    EXPECT_EQ(
        parsed(QStringLiteral("<a>t</b></a>"), true),
        QStringLiteral(
            "_Root[a[div\"Unexpected end tag /b, need /a\" /b/[div\"Unexpected tag: /b\"] span\"t\"]]"));
}

TEST(XmlReader, NavigationFindsOnlyNamesTheDocumentMet) {
    TTarvoXmlFile doc;
    ASSERT_EQ(doc.loadFromText(QStringLiteral("<r><e id='1'>a</e><f>b</f><e id='2'>c</e></r>")), rOk);
    TTarvoXmlNode* r = doc.getDocumentElement();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->getChildren(QStringLiteral("e")).size(), 2u);
    EXPECT_EQ(r->getChildren(QStringLiteral("E")).size(), 0u) << "tags are compared exactly";
    EXPECT_EQ(r->getChildren(QStringLiteral("unknown")).size(), 0u);
    EXPECT_EQ(doc.tagIndexOf(QStringLiteral("unknown")), -1) << "asking adds no name";
    EXPECT_EQ(r->getChildText(QStringLiteral("f")), QStringLiteral("b"));
    EXPECT_EQ(
        r->findChildWithAttribute(QStringLiteral("e"), QStringLiteral("ID"), QStringLiteral("2"))->text(),
        QStringLiteral("c"));
    EXPECT_EQ(r->getValue(QStringLiteral("f")), QStringLiteral("b"));
    EXPECT_FALSE(doc.isModified());
    r->setValue(QStringLiteral("f"), QStringLiteral("x"));
    EXPECT_TRUE(doc.isModified());
    EXPECT_EQ(r->getChildText(QStringLiteral("f")), QStringLiteral("x"));
}

// Every node of a read tree, however deep, belongs to its document: names, texts and edits
// (removing, moving up, a child added deep down, a document read again) reach it.
TEST(XmlReader, NodesDeepDownBelongToTheirDocument) {
    TTarvoXmlFile doc;
    ASSERT_EQ(doc.loadFromText(QStringLiteral("<a><b><c><d k='v'>deep &amp; far</d></c></b><e q='1'/><f>x</f></a>")), rOk);
    TTarvoXmlNode* a = doc.getDocumentElement();
    ASSERT_NE(a, nullptr);
    TTarvoXmlNode* d = a->findChild(QStringLiteral("b"))->findChild(QStringLiteral("c"))->findChild(QStringLiteral("d"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->document(), &doc);
    EXPECT_EQ(d->getTagName(), QStringLiteral("d"));
    EXPECT_EQ(d->text(), QStringLiteral("deep & far"));
    EXPECT_EQ(d->getAttribute(QStringLiteral("k")), QStringLiteral("v"));
    d->addChild(QStringLiteral("g n=\"1\""))->setText(QStringLiteral("new"));
    EXPECT_TRUE(doc.isModified());
    a->findChild(QStringLiteral("f"))->moveUpOne();
    a->removeChild(a->findChild(QStringLiteral("b")));
    EXPECT_EQ(dump(doc.root()), QStringLiteral("_Root[a[f\"x\" e/{q=1}]]"));
    ASSERT_EQ(doc.loadFromText(QStringLiteral("<z>1</z>")), rOk);
    EXPECT_EQ(doc.getDocumentElement()->document(), &doc);
    EXPECT_EQ(dump(doc.root()), QStringLiteral("_Root[z\"1\"]"));
}

TEST(XmlWriter, BytesOfTheWrittenTree) {
    const struct {
        const char16_t* xml;
        const char* bytes;
    } cases[] = {
        // Attributes nobody read or set are written as they were read.
        {u"<r><e k='a&amp;b'>x &lt; y</e></r>", "<r>\r\n\t<e k='a&amp;b'><![CDATA[x < y]]></e>\r\n</r>\r\n"},
        {u"<r><e>a&#13;&#10;b</e></r>", "<r>\r\n\t<e>a&#13;&#10;b</e>\r\n</r>\r\n"},
        {u"<r><c x='1'/><d a='1'  b=2 e=''></d></r>",
         "<r>\r\n\t<c x='1' />\r\n\t<d a='1'  b=2 e=''></d>\r\n</r>\r\n"},
        {u"<r><e>]]&gt; &amp;</e></r>", "<r>\r\n\t<e>]]&gt; &amp;</e>\r\n</r>\r\n"},
        {u"<r><a><b>1</b></a>t</r>", "<r>\r\n\t<a>\r\n\t\t<b>1</b>\r\n\t</a>\r\nt</r>\r\n"},
        {u"<r>\u00E4\U0001F600</r>", "<r>\xC3\xA4\xF0\x9F\x98\x80</r>\r\n"},
    };
    for (const auto& c : cases) {
        TTarvoXmlFile doc;
        ASSERT_EQ(doc.loadFromText(QString::fromUtf16(c.xml)), rOk);
        EXPECT_EQ(doc.toBytes(),
                  QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n") + c.bytes)
            << QString::fromUtf16(c.xml).toStdString();
    }

    // Without mark, without CDATA, as UTF-16; children made by addChild are not closed.
    TTarvoXmlFile doc;
    doc.writeBom = false;
    doc.cdataOutput = false;
    TTarvoXmlNode* top = doc.root()->addChild(QStringLiteral("Top"));
    top->addChild(QStringLiteral("Table id=\"t1\""));
    top->addChild(QStringLiteral("x"))->setAttribute(QStringLiteral("n"), QStringLiteral("<\"&'>"));
    top->addChild(QStringLiteral("y"))->setText(QStringLiteral("a<b"));
    EXPECT_EQ(
        doc.toBytes(),
        QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Top>\r\n\t<Table id=\"t1\"></Table>\r\n"
                   "\t<x n=\"&lt;&quot;&amp;&apos;&gt;\"></x>\r\n\t<y>a&lt;b</y>\r\n</Top>\r\n"));
    doc.utf16Output = true;
    doc.writeBom = true;
    const QByteArray utf16 = doc.toBytes();
    ASSERT_TRUE(utf16.startsWith(QByteArray("\xFF\xFE<\0?\0", 6)));
    TTarvoXmlFile back;
    ASSERT_EQ(back.loadFromAnsiText(utf16.mid(2), 1200), rOk);
    EXPECT_EQ(back.getDocumentElement()->findChild(QStringLiteral("x"))->getAttribute(QStringLiteral("n")),
              QStringLiteral("<\"&'>"));
}

// Once its attribute list is asked for (read or set), a node writes the list: values in double
// quotes, empty ones dropped; its siblings keep the text they were read with.
TEST(XmlWriter, AttributesAskedForAreWrittenFromTheirList) {
    for (const bool set : {false, true}) {
        TTarvoXmlFile doc;
        doc.writeBom = false;
        ASSERT_EQ(doc.loadFromText(QStringLiteral("<r><e k='1'  l=x m=''/><f k='2'/></r>")), rOk);
        TTarvoXmlNode* e = doc.getDocumentElement()->findChild(QStringLiteral("e"));
        ASSERT_NE(e, nullptr);
        if (set)
            e->setAttribute(QStringLiteral("l"), QStringLiteral("y"));
        else
            EXPECT_EQ(e->getAttribute(QStringLiteral("k")), QStringLiteral("1"));
        EXPECT_EQ(doc.toBytes(),
                  QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<r>\r\n\t<e k=\"1\" l=\"") +
                      (set ? "y" : "x") + "\" />\r\n\t<f k='2' />\r\n</r>\r\n")
            << set;
    }
}

TEST(XmlWriter, SavedFilesReadBackAndAFailedSaveKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("d.xml"));
    TTarvoXmlFile doc;
    ASSERT_EQ(doc.loadFromText(QStringLiteral("<r><e a='1'>t\u00FC</e></r>")), rOk);
    ASSERT_TRUE(doc.saveToFile(path));
    TTarvoXmlFile back;
    ASSERT_EQ(back.loadFromFile(path), rOk);
    EXPECT_EQ(dump(back.root()), dump(doc.root()));
    EXPECT_EQ(back.fileName(), path);
    EXPECT_FALSE(TTarvoXmlFile().saveToFile()) << "no name known";
    EXPECT_FALSE(doc.saveToFile(dir.filePath(QStringLiteral("missing/d.xml"))));
    EXPECT_EQ(back.loadFromFile(dir.filePath(QStringLiteral("none.xml"))), rCannotOpenFile);
    EXPECT_EQ(back.root()->childCount(), 0);
    // A Windows-1252 file without declaration.
    const QString ansi = dir.filePath(QStringLiteral("a.xml"));
    QFile f(ansi);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<r>T\xFCr</r>");
    f.close();
    ASSERT_EQ(back.loadFromFile(ansi), rOk);
    EXPECT_EQ(back.getDocumentElement()->text(), QStringLiteral("T\u00FCr"));
}

TEST(XmlReader, HostileInputsAreRefusedOrReadHarmlessly) {
    // Nesting beyond the bound refuses the document and leaves it empty.
    QString deep;
    for (int i = 0; i < 100000; ++i) deep += QStringLiteral("<a>");
    TTarvoXmlFile doc;
    EXPECT_EQ(doc.loadFromText(deep), rStructureErr);
    EXPECT_EQ(doc.root()->childCount(), 0);
    QString fine;
    for (int i = 0; i < 200; ++i) fine += QStringLiteral("<a x='1'>");
    EXPECT_EQ(doc.loadFromText(fine), rOk);

    // An entity bomb: nothing is expanded, the references stay as written.
    const QString bomb =
        QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
                       "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">]>"
                       "<lolz>&lol2;</lolz>");
    ASSERT_EQ(doc.loadFromText(bomb), rOk);
    EXPECT_EQ(doc.getDocumentElement(QStringLiteral("lolz"))->text(), QStringLiteral("&lol2;"));
    // An outside entity is never fetched.
    ASSERT_EQ(doc.loadFromText(
                  QStringLiteral("<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>")),
              rOk);
    EXPECT_EQ(doc.getDocumentElement(QStringLiteral("a"))->text(), QStringLiteral("&e;"));

    // References beyond Unicode, to surrogates or too long become U+FFFD.
    ASSERT_EQ(doc.loadFromText(
                  QStringLiteral("<a b='&#xD800;'>&#x110000;&#55296;&#99999999999999999999;&#x1F600;</a>")),
              rOk);
    const QString fffd(QChar(QChar::ReplacementCharacter));
    EXPECT_EQ(doc.getDocumentElement()->text(), fffd + fffd + fffd + QString::fromUtf16(u"\U0001F600"));
    EXPECT_EQ(doc.getDocumentElement()->getAttribute(QStringLiteral("b")), fffd);

    // A file of 100 MB is refused before it is read.
    QTemporaryDir dir;
    QFile big(dir.filePath(QStringLiteral("big.xml")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write("<a>");
    ASSERT_TRUE(big.resize(100LL * 1024 * 1024));
    big.close();
    EXPECT_EQ(doc.loadFromFile(big.fileName()), rInvalidLength);

    // Too many elements (the bound lowered for the test).
    doc.maxElements = 1000;
    QString many;
    for (int i = 0; i < 1000; ++i) many += QStringLiteral("<a x='1'/>");
    EXPECT_EQ(doc.loadFromText(many), rStructureErr);
    EXPECT_EQ(doc.root()->childCount(), 0);
    many.chop(10);
    EXPECT_EQ(doc.loadFromText(many), rOk) << "the pseudo root counts as one";
    EXPECT_EQ(doc.root()->childCount(), 999);
    // Tags inside comments and CDATA, end tags and declarations are no elements; a file of more
    // elements is refused as its text is.
    const QString quoted = QStringLiteral("<?xml version=\"1.0\"?><!-- <x/><x/> --><r><![CDATA[") +
                           QStringLiteral("<b>").repeated(2000) + QStringLiteral("]]>") +
                           QStringLiteral("<a x='1'/>").repeated(997) + QStringLiteral("</r>");
    EXPECT_EQ(doc.loadFromText(quoted), rOk);
    ASSERT_NE(doc.getDocumentElement(QStringLiteral("r")), nullptr);
    EXPECT_EQ(doc.getDocumentElement(QStringLiteral("r"))->childCount(), 997);
    for (const QByteArray& mark : {QByteArray(), QByteArray("\xEF\xBB\xBF"), QByteArray("\xFF\xFE")}) {
        SCOPED_TRACE(mark.toHex().constData());
        QFile file(dir.filePath(QStringLiteral("many.xml")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QString text = QStringLiteral("<r>") + QStringLiteral("<a/>").repeated(999) + QStringLiteral("</r>");
        const QByteArray body =
            mark == "\xFF\xFE" ? QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2) : text.toUtf8();
        file.write(mark + body);
        file.close();
        EXPECT_EQ(doc.loadFromFile(file.fileName()), rStructureErr);
        EXPECT_EQ(doc.root()->childCount(), 0);
        EXPECT_EQ(TTarvoXmlFile::readFileText(file.fileName(), 1000).result,
                  mark == "\xFF\xFE" ? rOk : rStructureErr)
            << "an 8-bit file is refused before it is decoded";
    }
}

// Text after the last complete tag must be blank: a start tag cut off there, or junk, marks the
// document as damaged, while the elements before it still read.
TEST(XmlReader, WhatFollowsTheLastTagMustBeBlank) {
    const struct {
        const char* name;
        QString text;
        bool error;
    } cases[] = {
        {"whole", QStringLiteral("<?xml version=\"1.0\"?><a><b/></a>\r\n\t "), false},
        {"a declaration, then an attribute cut off", QStringLiteral("<?xml version=\"1.0\"?><a b=\"x y"),
         true},
        {"a declaration, then only less-than signs", QStringLiteral("<?xml?>") + QString(100000, u'<'), true},
        {"an element, then a start tag cut off", QStringLiteral("<a><b/></a><c x='1'"), true},
        {"an element, then junk", QStringLiteral("<a/>junk"), true},
        {"a start tag cut off alone", QStringLiteral("<a"), true},
        {"no markup at all", QStringLiteral("  \r\n"), false},
    };
    for (const auto& c : cases) {
        TTarvoXmlFile doc;
        EXPECT_EQ(doc.loadFromText(c.text), rOk) << c.name;
        EXPECT_EQ(doc.hasError(), c.error) << c.name;
    }
    TTarvoXmlFile doc;
    ASSERT_EQ(doc.loadFromText(QStringLiteral("<a>1</a><c x='1'")), rOk);
    EXPECT_NE(doc.getDocumentElement(QStringLiteral("a")), nullptr);
    ASSERT_EQ(doc.loadFromText(QStringLiteral("<a/>")), rOk);
    EXPECT_FALSE(doc.hasError()) << "the flag is set again by each load";
}

// Tag names are found by hash: a file of 20,000 distinct names once took seconds to read, each
// name compared with every name before it.
TEST(XmlReader, ManyDistinctTagNamesReadWithTheirIndexes) {
    const QString file = fixturePath(QStringLiteral("import/hostile/xml_20000_distinct_tag_names.xml"));
    TTarvoXmlFile doc;
    ASSERT_EQ(doc.loadFromFile(file), rOk);
    EXPECT_FALSE(doc.hasError());
    ASSERT_EQ(doc.tagNames().size(), 20002) << "the pseudo root, r and t0..t19999";
    EXPECT_EQ(doc.tagIndexOf(QStringLiteral("_Root")), 0);
    EXPECT_EQ(doc.tagIndexOf(QStringLiteral("t19999")), 20001);
    EXPECT_EQ(doc.tagIndexOf(QStringLiteral("t20000")), -1);
    EXPECT_EQ(doc.tagNames().at(20001), QStringLiteral("t19999"));
    // A new document starts with the pseudo root's name alone.
    doc.clear();
    EXPECT_EQ(doc.tagIndexOf(QStringLiteral("t5")), -1);
    EXPECT_EQ(doc.tagIndexOrAdd(QStringLiteral("t5")), 1);
}

// A file that holds no whole text is refused as a whole, as one cut off within a character:
// UTF-16 of an odd length or with half a surrogate pair alone, and character 0 in any code page.
TEST(XmlReader, TextThatIsNotWholeIsRefused) {
    const QByteArray mark("\xFF\xFE", 2);
    const auto utf16 = [&](const QByteArray& units) {
        return mark + QByteArray("<\0r\0>\0", 6) + units + QByteArray("<\0/\0r\0>\0", 8);
    };
    const QByteArray whole = utf16(QByteArray("T\0", 2));
    QTemporaryDir dir;
    const struct {
        const char* name;
        QByteArray bytes;
        TStandardResult result;
        QString text; // of the element when read
    } cases[] = {
        {"whole", whole, rOk, QStringLiteral("T")},
        {"last byte missing", whole.chopped(1), rDataIncomplete, {}},
        {"a stray byte after the end", whole + 'x', rDataIncomplete, {}},
        {"the mark and one byte", whole.left(3), rDataIncomplete, {}},
        {"a surrogate pair", utf16(QByteArray("\x3D\xD8\x00\xDE", 4)), rOk, QString::fromUtf16(u"\U0001F600")},
        {"a high surrogate alone", utf16(QByteArray("\x00\xD8", 2)), rInvalidEncoding, {}},
        {"a low surrogate alone", utf16(QByteArray("\x00\xDE", 2)), rInvalidEncoding, {}},
        {"a high surrogate before a character", utf16(QByteArray("\x00\xD8T\0", 4)), rInvalidEncoding, {}},
        {"two low surrogates", utf16(QByteArray("\x00\xDE\x00\xDE", 4)), rInvalidEncoding, {}},
        {"a high surrogate as the last unit", whole + QByteArray("\x00\xD8", 2), rInvalidEncoding, {}},
        {"character 0 in UTF-16", utf16(QByteArray("T\0\0\0", 4)), rDataContainsZeros, {}},
        {"character 0 in UTF-8", QByteArray("\xEF\xBB\xBF<r>T\0\xC3\xA4</r>", 14), rDataContainsZeros, {}},
        {"NUL bytes in Windows-1252", QByteArray("<r>") + QByteArray(4096, '\0') + "</r>", rDataContainsZeros, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reading a document that was there before: a refused one leaves nothing behind.
        for (const bool lenient : {false, true}) {
            TTarvoXmlFile doc;
            doc.lenient = lenient;
            ASSERT_EQ(doc.loadFromText(QStringLiteral("<old/>")), rOk);
            const int codePage = detectCodePage(c.bytes);
            const QByteArray bytes = codePage == 1200 ? c.bytes.mid(2) : c.bytes;
            EXPECT_EQ(doc.loadFromAnsiText(bytes, codePage), c.result);
            EXPECT_EQ(doc.root()->childCount(), c.result == rOk ? 1 : 0);
        }

        const QString path = dir.filePath(QStringLiteral("u.xml"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        EXPECT_EQ(TTarvoXmlFile::readFileText(path).result, c.result);
        TTarvoXmlFile file;
        EXPECT_EQ(file.loadFromFile(path), c.result);
        if (c.result == rOk) {
            EXPECT_EQ(file.getDocumentElement()->text(), c.text);
            EXPECT_FALSE(file.hasError());
        }
    }
    // Character 0 set into a text is written as a reference and reads again.
    TTarvoXmlFile doc;
    doc.root()->addChild(QStringLiteral("r"))->setText(QStringLiteral("a<&#0;>b"));
    ASSERT_EQ(doc.root()->child(0)->text(), QStringLiteral("a<") + QChar(0) + QStringLiteral(">b"));
    TTarvoXmlFile again;
    ASSERT_EQ(again.loadFromAnsiText(doc.toBytes().mid(3), 65001), rOk);
    EXPECT_EQ(again.getDocumentElement()->text(), doc.root()->child(0)->text());
}

// A file is read as its text is, whether it is held as ASCII bytes or as decoded text: the same
// tree, flags, stray end tags and written bytes, with references, CDATA, comments and text
// beyond Latin-1, in both modes.
TEST(XmlReader, AFileReadsAsItsText) {
    const char* const cases[] = {
        "<a><b>1</b><c/></a>",
        "<a><c x='1'/></a>",
        "<a>x<!-- y -->z</a>",
        "<a><![CDATA[<b>&amp;</b>]]></a>",
        "<a>&#65;&amp;#66;&lt;&#38;lt;&#x10FFFF;&#xD800;&#99999999999;</a>",
        "<a k='&#65;&amp;' l=\"&lt;x&gt;\">&#10;t&#13;</a>",
        "<a>\r\n\t<b>1</b>\r\n</a>",
        "<a>  x  </a>",
        "<a><b>t</a>",
        "<a>1 < 2</a>",
        "<a k = \"v>w\">t</a>",
        "<a>t</b></a>",
        "<r><a>1</x></a><b>2</y></b></r>",
        "<a>&nbsp;&#x41;&#X42;&#;</a>",
        "junk<?xml version=\"1.0\"?><!DOCTYPE a><a>1</a>",
        "<a>1</a>tail",
        "no markup at all",
        "",
        "<a><b>1</b><b>2",
        "<a><b>1</b></a",
        "<a><![CDATA[<b>",
        "<a>x<!-- <b>",
        "<p>a<br>b<c/></p>",
        "<a>\xC3\xA4 \xE2\x82\xAC &#8364; \xF0\x9F\x98\x80</a>",
        "<\xC3\xA4 k='\xE2\x82\xAC'>x</\xC3\xA4>",
        "\xEF\xBB\xBF<a k='1'>x &amp; y</a>",
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("case.xml"));
    for (const bool lenient : {false, true}) {
        for (const char* c : cases) {
            SCOPED_TRACE(std::string(c) + (lenient ? " (lenient)" : ""));
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c);
            f.close();
            TTarvoXmlFile fromText;
            fromText.lenient = lenient;
            ASSERT_EQ(fromText.loadFromText(decodeCodePage(QByteArray(c), 65001)), rOk);
            TTarvoXmlFile fromFile;
            fromFile.lenient = lenient;
            ASSERT_EQ(fromFile.loadFromFile(path), rOk);
            EXPECT_EQ(dump(fromFile.root()), dump(fromText.root()));
            EXPECT_EQ(fromFile.hasError(), fromText.hasError());
            EXPECT_EQ(fromFile.isCutOff(), fromText.isCutOff());
            EXPECT_EQ(fromFile.strayEndTags(), fromText.strayEndTags());
            EXPECT_EQ(fromFile.tagNames(), fromText.tagNames());
            EXPECT_EQ(fromFile.toBytes(), fromText.toBytes());
            // A text changed after the read stands beside those still read from the file.
            if (TTarvoXmlNode* first = fromFile.getDocumentElement()) {
                first->appendText(QStringLiteral("&lt;+"));
                TTarvoXmlNode* same = fromText.getDocumentElement();
                same->appendText(QStringLiteral("&lt;+"));
                EXPECT_EQ(fromFile.toBytes(), fromText.toBytes());
            }
        }
    }
}

// A large file is decoded from the file piece by piece: characters of several bytes, pairs of
// UTF-16 units and runs without ASCII read across the pieces as in one, and damage beyond the
// first piece is refused as in it.
TEST(XmlReader, ALargeFileReadsAsItsWholeText) {
    const QString mixed = QString::fromUtf8("\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80 x ");
    const QString umlauts(700000, QChar(0xE4));
    const QString utf16Text = QString(262143, u'a') + QString::fromUtf8("\xF0\x9F\x98\x80") + QString(600000, u'b');
    const auto utf16 = [](const QString& t) {
        return QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char*>(u"<r>"), 6) +
               QByteArray(reinterpret_cast<const char*>(t.utf16()), t.size() * 2) +
               QByteArray(reinterpret_cast<const char*>(u"</r>"), 8);
    };
    const struct {
        const char* name;
        QByteArray bytes;
        TStandardResult result;
        QString text;
    } cases[] = {
        {"UTF-8 of mixed characters", "<r>" + mixed.repeated(300000).toUtf8() + "</r>", rOk, mixed.repeated(300000)},
        {"UTF-8 without ASCII for a megabyte", "<r>" + umlauts.toUtf8() + "</r>", rOk, umlauts},
        {"Windows-1252", "<r>" + QByteArray(1500000, '\xE4') + "x\x80</r>", rOk,
         QString(1500000, QChar(0xE4)) + u'x' + QChar(0x20AC)},
        {"UTF-16 with a pair across the pieces", utf16(utf16Text), rOk, utf16Text},
        {"UTF-16 with a surrogate alone after the first piece", utf16(QString(600000, u'a') + QChar(0xD800) + u'a'),
         rInvalidEncoding, {}},
        {"UTF-8 with character 0 after the first piece", "<r>" + QByteArray(1500000, 'a') + '\0' + "</r>",
         rDataContainsZeros, {}},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("big.xml"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        TTarvoXmlFile doc;
        ASSERT_EQ(doc.loadFromFile(path), c.result);
        if (c.result != rOk) continue;
        EXPECT_FALSE(doc.hasError());
        EXPECT_TRUE(doc.getDocumentElement()->text() == c.text);
    }
}

} // namespace
} // namespace clavora::test
