#include "output/OfficeConvertUnit.h"
#include "output/TableUnit.h"
#include "output/WordDocUnit.h"
#include "output/ZipArchiveUnit.h"

#include "support/FileSizeLimit.h"
#include "support/SecondProcess.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace clavora;

namespace {

QString templatePath() { return test::fixturePath(QStringLiteral("output/ReceiptTemplate.docx")); }

QByteArray entry(const QString& docx, const QString& name) {
    TZipReader reader;
    if (!reader.open(docx)) return QByteArray();
    return reader.read(name).value_or(QByteArray());
}

bool wellFormed(const QByteArray& xml) {
    QXmlStreamReader r(xml);
    while (!r.atEnd()) r.readNext();
    return !r.hasError();
}

// All text of the w:t elements, and of w:br as '\n', in order.
QString plainText(const QByteArray& xml) {
    QXmlStreamReader r(xml);
    QString s;
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement()) continue;
        if (r.qualifiedName() == QLatin1String("w:t")) s += r.readElementText();
        else if (r.qualifiedName() == QLatin1String("w:br")) s += u'\n';
        else if (r.qualifiedName() == QLatin1String("w:p")) s += u'|';
    }
    return s;
}

TTableRow* addRow(TTable& t, int32_t kind, std::initializer_list<const char*> cells) {
    TTableRow* row = t.addRow();
    row->rowKind = kind;
    int32_t i = 0;
    for (const char* s : cells) row->getCell(i++)->setTextDetectInteger(s);
    return row;
}

void fillKeys(TTable& t) {
    addRow(t, rkHeader, {"Key", "Door", "Count"});
    addRow(t, rkBody, {"K 1 <main>", "Hall & Stairs", "2"});
    addRow(t, rkBody, {"K 2"}); // shorter row: its missing cells stay empty
}

QByteArray docxWith(const QByteArray& documentXml) {
    TZipWriter w;
    w.add(QStringLiteral("[Content_Types].xml"), "<Types/>");
    w.add(QStringLiteral("word/document.xml"), documentXml);
    return w.toBytes().value_or(QByteArray());
}

const QByteArray kWordRoot =
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";

} // namespace

TEST(WordDocTest, FillsSplitPlaceholdersEscapesValuesAndInsertsTheTable) {
    QTemporaryDir dir;
    TWordDocument doc;
    ASSERT_TRUE(doc.open(templatePath())) << doc.errorText().toStdString();
    const QString holder = QStringLiteral("Müller & <Söhne> \"A\" 'B'");
    EXPECT_EQ(doc.replaceText(QStringLiteral("#Holder#"), holder), 1) << "split over three runs and a spell mark";
    EXPECT_EQ(doc.replaceText(QStringLiteral("#date#"), QStringLiteral("2026-12-14")), 1) << "found without regard to case";
    EXPECT_EQ(doc.replaceText(QStringLiteral("#Remark#"), QStringLiteral("first line\r\nsecond\tline")), 1);
    EXPECT_EQ(doc.replaceText(QStringLiteral("#Title#"), QStringLiteral("Issuance")), 1) << "headers are filled too";
    EXPECT_EQ(doc.replaceText(QStringLiteral("#Missing#"), QStringLiteral("x")), 0);
    EXPECT_TRUE(doc.findText(QStringLiteral("SÖHNE")));
    TTable keys;
    fillKeys(keys);
    ASSERT_TRUE(doc.insertTable(QStringLiteral("#KeyList#"), &keys));
    EXPECT_FALSE(doc.insertTable(QStringLiteral("#KeyList#"), &keys)) << "the marker is used up";
    EXPECT_TRUE(doc.insertTable(QStringLiteral("#Other#"), nullptr)) << "no list, nothing to insert";

    const QString out = dir.filePath(QStringLiteral("receipt.docx"));
    ASSERT_TRUE(doc.saveAs(out)) << doc.errorText().toStdString();

    const QByteArray xml = entry(out, QStringLiteral("word/document.xml"));
    ASSERT_TRUE(wellFormed(xml));
    const QString text = plainText(xml);
    EXPECT_TRUE(text.contains(QStringLiteral("Handed to: ") + holder + QStringLiteral(" on 2026-12-14."))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Remark: first line\nsecondline"))) << "tab as w:tab, break as w:br";
    EXPECT_TRUE(xml.contains("<w:tab/>"));
    EXPECT_FALSE(text.contains(u'#')) << text.toStdString();
    EXPECT_TRUE(xml.contains("M\xc3\xbcller &amp; &lt;S\xc3\xb6hne&gt;")) << "values are XML text";
    EXPECT_TRUE(xml.contains("<w:i/>")) << "the runs keep their formatting";
    EXPECT_TRUE(plainText(entry(out, QStringLiteral("word/header1.xml"))).contains(QStringLiteral("Issuance")));

    // The table stands where the marker's paragraph was, with borders, a bold repeated header,
    // right-aligned numbers and three cells in every row.
    const qsizetype tbl = xml.indexOf("<w:tbl>");
    ASSERT_GE(tbl, 0);
    EXPECT_LT(xml.indexOf("Handed to"), tbl);
    EXPECT_GT(xml.indexOf("Remark"), tbl);
    const QByteArray table = xml.mid(tbl, xml.indexOf("</w:tbl>") - tbl);
    for (const char* side : {"top", "left", "bottom", "right", "insideH", "insideV"})
        EXPECT_TRUE(table.contains(QByteArray("<w:") + side + " w:val=\"single\"")) << side;
    EXPECT_EQ(table.count("<w:tr>"), 3);
    EXPECT_EQ(table.count("<w:tc>"), 9);
    EXPECT_EQ(table.count("<w:tblHeader/>"), 1);
    EXPECT_EQ(table.count("<w:b/>"), 3);
    EXPECT_EQ(table.count("<w:jc w:val=\"right\"/>"), 1) << "only the number";
    EXPECT_TRUE(table.contains("K 1 &lt;main&gt;"));
    EXPECT_TRUE(plainText(xml).contains(QStringLiteral("|Key|Door|Count|K 1 <main>|Hall & Stairs|2|K 2|||")));
}

// A list's columns in the document: at the size its cells are written, every column is at least
// as wide as its longest word (headings included, so none is broken mid-word) with the cell's
// margins, and beside a long remark the short columns get their whole lines. Widths are taken
// as Word lays out a table of the text's full width (the template's 9,638 twips).
TEST(WordDocTest, AListsColumnsKeepHeadingWordsAndShortLinesWhole) {
    const QByteArray remark = QByteArray("The holder keeps this key for the night shift. ").repeated(6);
    const struct {
        const char* what;
        std::vector<QByteArray> header, cells;
        bool shortLinesWhole;
    } cases[] = {
        {"a journal of nine columns",
         {"Date", "Action", "Key", "Person", "User", "Code", "Locking system", "Cabinet", "Remark"},
         {"03.03.2025 10:15", "Ret. (return)", "Key 234", "Mustermann, Eva", "Admin", "", "Main building",
          "Pförtner", remark},
         false},
        {"a person's keys beside a long remark",
         {"Name", "Department", "Keys", "Remark"},
         {"Person 1", "Facilities", "Key 1 (System1)", remark},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TTable t;
        TTableRow* head = t.addRow();
        head->rowKind = rkHeader;
        TTableRow* row = t.addRow();
        for (size_t i = 0; i < c.header.size(); ++i) {
            head->setCellText(int32_t(i), c.header[i]);
            row->setCellText(int32_t(i), c.cells[i]);
        }
        QTemporaryDir dir;
        TWordDocument doc;
        ASSERT_TRUE(doc.open(templatePath()));
        ASSERT_TRUE(doc.insertTable(QStringLiteral("#KeyList#"), &t));
        const QString out = dir.filePath(QStringLiteral("list.docx"));
        ASSERT_TRUE(doc.saveAs(out));
        const QByteArray xml = entry(out, QStringLiteral("word/document.xml"));
        std::vector<double> widths;
        static const QRegularExpression gridCol(QStringLiteral("<w:gridCol w:w=\"(\\d+)\"/>"));
        for (auto it = gridCol.globalMatch(QString::fromUtf8(xml)); it.hasNext();) widths.push_back(it.next().captured(1).toDouble());
        ASSERT_EQ(widths.size(), c.header.size());
        static const QRegularExpression size(QStringLiteral("<w:sz w:val=\"(\\d+)\"/>"));
        const QRegularExpressionMatch sz = size.match(QString::fromUtf8(xml.mid(xml.indexOf("<w:tbl>"))));
        const double pt = sz.hasMatch() ? sz.captured(1).toDouble() / 2 : 11;
        EXPECT_GE(pt, 7.0);
        if (c.shortLinesWhole) {
            EXPECT_FALSE(sz.hasMatch()) << "the template's size kept";
        }
        double total = 0;
        for (double w : widths) total += w;
        // Arial's widest common letters take about 0.55 em; a cell's margins 108 twips a side.
        const auto twipsFor = [pt](const QByteArray& text) { return QString::fromUtf8(text).size() * 0.55 * pt * 20 + 216; };
        for (size_t i = 0; i + 1 < widths.size(); ++i) {
            const double shown = widths[i] * 9638 / total;
            for (const QByteArray& word : c.header[i].split(' '))
                EXPECT_GE(shown, twipsFor(word)) << "heading word " << word.constData() << " broken";
            for (const QByteArray& word : c.cells[i].split(' '))
                EXPECT_GE(shown, twipsFor(word)) << "word " << word.constData() << " broken";
            if (c.shortLinesWhole) {
                EXPECT_GE(shown, twipsFor(c.cells[i])) << c.cells[i].constData() << " wrapped";
            }
        }
    }
}

TEST(WordDocTest, LongValuesAreWrittenWholeAndBadCharactersLeftOut) {
    TWordDocument doc;
    ASSERT_TRUE(doc.open(templatePath()));
    const QString longValue = QString(300, u'x') + QStringLiteral("END");
    ASSERT_EQ(doc.replaceText(QStringLiteral("#Holder#"), longValue), 1);
    ASSERT_EQ(doc.replaceText(QStringLiteral("#Date#"), QStringLiteral("a\x01\x1f") + QChar(0xD800) + QStringLiteral("b")), 1);
    auto bytes = doc.toBytes();
    ASSERT_TRUE(bytes);
    TWordDocument again;
    ASSERT_TRUE(again.openBytes(*bytes)) << again.errorText().toStdString();
    EXPECT_TRUE(again.findText(longValue)) << "no cut at 255 characters";
    EXPECT_TRUE(again.findText(QStringLiteral(" on ab.")));
}

TEST(WordDocTest, OutsideFilesThatAreNoDocumentsAreErrors) {
    const QByteArray deep = kWordRoot + QByteArray("<w:p>").repeated(400) + QByteArray("</w:p>").repeated(400) + "</w:body></w:document>";
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"not a zip", QByteArray("PK\3\4 nonsense")},
        {"no document part", [] {
             TZipWriter w;
             w.add(QStringLiteral("a.xml"), "<a/>");
             return w.toBytes().value_or(QByteArray());
         }()},
        {"broken XML", docxWith(kWordRoot + "<w:p><w:t>x</w:p>")},
        {"entity declaration", docxWith("<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY a \"aaaa\">]>" + kWordRoot +
                                        "<w:p><w:r><w:t>&a;</w:t></w:r></w:p></w:body></w:document>")},
        {"nested too deep", docxWith(deep)},
    };
    for (const auto& c : cases) {
        TWordDocument doc;
        EXPECT_FALSE(doc.openBytes(c.bytes)) << c.what;
        EXPECT_FALSE(doc.errorText().isEmpty()) << c.what;
        EXPECT_FALSE(doc.toBytes()) << c.what;
        EXPECT_EQ(doc.replaceText(QStringLiteral("#A#"), QStringLiteral("b")), 0) << c.what;
    }
}

TEST(WordDocTest, ADefaultNamespaceAndOtherPrefixesAreUnderstood) {
    const QByteArray xml =
        "<document xmlns=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><body>"
        "<p><r><t>#A</t></r><r><t>#</t></r></p></body></document>";
    TWordDocument doc;
    ASSERT_TRUE(doc.openBytes(docxWith(xml)));
    EXPECT_EQ(doc.replaceText(QStringLiteral("#A#"), QStringLiteral("1 < 2")), 1);
    EXPECT_EQ(doc.paragraphTexts(), QStringList{QStringLiteral("1 < 2")});
    const QByteArray other =
        "<x:document xmlns:x=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><x:body>"
        "<x:p><x:r><x:t>#A#</x:t></x:r></x:p></x:body></x:document>";
    TWordDocument doc2;
    ASSERT_TRUE(doc2.openBytes(docxWith(other)));
    EXPECT_EQ(doc2.replaceText(QStringLiteral("#A#"), QStringLiteral("ok")), 1);
    auto back = doc2.toBytes();
    ASSERT_TRUE(back);
    TZipReader r;
    ASSERT_TRUE(r.openBytes(*back));
    EXPECT_TRUE(r.read(QStringLiteral("word/document.xml"))->contains("<x:t xml:space=\"preserve\">ok</x:t>"));
}

TEST(WordDocTest, APlaceholderOverSeveralRunsInATextBoxIsFilledAndItsRunsSplit) {
    // The outer paragraph's placeholder runs round the text box; the one in the text box is
    // split over three runs with a spell mark and a bold run between.
    const QByteArray xml =
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
        " xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\"><w:body>"
        "<w:p><w:r><w:t>Outer #Na</w:t></w:r>"
        "<w:r><w:drawing><wps:wsp><wps:txbx><w:txbxContent>"
        "<w:p><w:r><w:t>In #Na</w:t></w:r><w:proofErr w:type=\"spellStart\"/>"
        "<w:r><w:rPr><w:b/></w:rPr><w:t>M</w:t></w:r><w:r><w:t>e# end</w:t></w:r></w:p>"
        "</w:txbxContent></wps:txbx></wps:wsp></w:drawing></w:r>"
        "<w:r><w:t>me# tail</w:t></w:r></w:p>"
        "</w:body></w:document>";
    TWordDocument doc;
    ASSERT_TRUE(doc.openBytes(docxWith(xml))) << doc.errorText().toStdString();
    EXPECT_EQ(doc.replaceText(QStringLiteral("#Name#"), QStringLiteral("first\r\nsecond\tthird")), 2);
    // Breaks and tabs are no text of the paragraph.
    const QStringList filled = {QStringLiteral("Outer firstsecondthird tail"), QStringLiteral("In firstsecondthird end")};
    EXPECT_EQ(doc.paragraphTexts(), filled);
    const auto bytes = doc.toBytes();
    ASSERT_TRUE(bytes);
    TZipReader reader;
    ASSERT_TRUE(reader.openBytes(*bytes));
    const QByteArray written = reader.read(QStringLiteral("word/document.xml")).value_or(QByteArray());
    ASSERT_TRUE(wellFormed(written));
    // In the order of the XML: the text box stands before the outer paragraph's last run.
    EXPECT_EQ(plainText(written), QStringLiteral("|Outer first\nsecondthird|In first\nsecondthird end tail"))
        << plainText(written).toStdString();
    EXPECT_EQ(written.count("<w:br/>"), 2);
    EXPECT_EQ(written.count("<w:tab/>"), 2);
    EXPECT_TRUE(written.contains("<w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\"/>")) << "the bold run gave up its part";
    TWordDocument again;
    ASSERT_TRUE(again.openBytes(*bytes));
    EXPECT_EQ(again.paragraphTexts(), filled);
}

TEST(WordDocTest, NodesThatAChangeDropsAreNotUsedAfterIt) {
    // Shapes no editor writes but a damaged or hostile template can hold: a paragraph inside a
    // text element that the replacement rewrites, inside one the splitting of a value replaces,
    // and a paragraph that is the whole part.
    const struct {
        const char* what;
        QByteArray body;
        int replaced;
        QStringList texts;
        bool tablePlaced;
    } cases[] = {
        {"paragraph in a rewritten text", kWordRoot + "<w:p><w:r><w:t>#A#<w:p><w:r><w:t>#A#</w:t></w:r></w:p></w:t></w:r></w:p></w:body></w:document>",
         1, {QStringLiteral("xy")}, true},
        {"paragraph in a text left alone", kWordRoot + "<w:p><w:r><w:t>a<w:p><w:r><w:t>#A#</w:t></w:r></w:p></w:t></w:r></w:p></w:body></w:document>",
         1, {QStringLiteral("a"), QStringLiteral("xy")}, true},
        {"paragraph in the second run of a split placeholder",
         kWordRoot + "<w:p><w:r><w:t>#</w:t></w:r><w:r><w:t>A#<w:p><w:r><w:t>#A#</w:t></w:r></w:p></w:t></w:r></w:p></w:body></w:document>",
         1, {QStringLiteral("xy")}, true},
        // A table cannot stand beside the root element.
        {"paragraph as the part", "<w:p xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:r><w:t>#A#</w:t></w:r>"
                                  "<w:r><w:t>#A#</w:t></w:r></w:p>",
         2, {QStringLiteral("xyxy")}, false},
    };
    for (const auto& c : cases) {
        TWordDocument doc;
        ASSERT_TRUE(doc.openBytes(docxWith(c.body))) << c.what;
        EXPECT_EQ(doc.replaceText(QStringLiteral("#A#"), QStringLiteral("x\ny")), c.replaced) << c.what;
        EXPECT_EQ(doc.paragraphTexts(), c.texts) << c.what;
        TTable table;
        fillKeys(table);
        EXPECT_EQ(doc.insertTable(QStringLiteral("x"), &table), c.tablePlaced) << c.what;
        const auto bytes = doc.toBytes();
        ASSERT_TRUE(bytes) << c.what;
        TWordDocument again;
        ASSERT_TRUE(again.openBytes(*bytes)) << c.what << ": " << again.errorText().toStdString();
        EXPECT_EQ(again.paragraphTexts(), doc.paragraphTexts()) << c.what;
    }
}

TEST(WordDocTest, SavingRefusesProtectedTargetsAndAFailedWriteKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("receipt.docx"));
    TWordDocument doc;
    ASSERT_TRUE(doc.open(templatePath()));
    ASSERT_TRUE(doc.saveAs(out));
    const QByteArray before = test::readAll(out);

    // A big picture in the document makes the write run past the limit.
    QByteArray noise(512 * 1024, Qt::Uninitialized);
    QRandomGenerator gen(11);
    gen.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    TZipWriter big;
    big.add(QStringLiteral("[Content_Types].xml"), "<Types/>");
    big.add(QStringLiteral("word/document.xml"), kWordRoot + "<w:p><w:r><w:t>#A#</w:t></w:r></w:p></w:body></w:document>");
    big.add(QStringLiteral("word/media/image1.bin"), noise);
    TWordDocument heavy;
    ASSERT_TRUE(heavy.openBytes(*big.toBytes()));
    bool saved = true;
    {
        test::ScopedFileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.ok());
        saved = heavy.saveAs(out);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(test::readAll(out), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file left";

    QFile::setPermissions(out, QFileDevice::ReadOwner);
    if (!QFileInfo(out).isWritable()) { // root may write anything
        EXPECT_FALSE(doc.saveAs(out));
        EXPECT_EQ(test::readAll(out), before);
    }
    EXPECT_FALSE(doc.saveAs(QString()));
}

TEST(WordDocTest, TwoProcessesSavingTheSameFileLeaveOneWholeDocument) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("shared.docx"));
    {
        TWordDocument doc;
        ASSERT_TRUE(doc.open(templatePath()));
        ASSERT_TRUE(doc.saveAs(out));
    }
    test::SecondProcess saver(QStringLiteral("docx_save_helper"),
                              {QStringLiteral("save"), templatePath(), out, QStringLiteral("60")});
    test::SecondProcess reader(QStringLiteral("docx_save_helper"), {QStringLiteral("read"), out});
    ASSERT_TRUE(saver.started() && reader.started());
    ASSERT_EQ(saver.line(), "ready");
    ASSERT_EQ(reader.line(), "ready");
    saver.send("go");
    reader.send("go");
    for (int i = 0; i < 60; ++i) {
        TWordDocument doc;
        ASSERT_TRUE(doc.open(templatePath()));
        doc.replaceText(QStringLiteral("#Holder#"), QStringLiteral("test %1").arg(i));
        ASSERT_TRUE(doc.saveAs(out)) << doc.errorText().toStdString();
    }
    const QByteArray saved = saver.line(120000);
    const QByteArray read = reader.line(120000);
    EXPECT_TRUE(saved.startsWith("ok")) << saved.toStdString();
    EXPECT_TRUE(read.startsWith("ok")) << read.toStdString();
    TWordDocument last;
    ASSERT_TRUE(last.open(out)) << last.errorText().toStdString();
    const QString holderLine = last.paragraphTexts().value(1);
    EXPECT_TRUE(holderLine.startsWith(QStringLiteral("Handed to: test ")) || holderLine.startsWith(QStringLiteral("Handed to: helper ")))
        << holderLine.toStdString();
}

TEST(OfficeConvertTest, ARunOverItsTimeLimitIsKilled) {
    setConverterProgram(test::helperPath(QStringLiteral("slow_converter_helper")));
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("out.pdf"));
    ASSERT_TRUE(test::writeAll(target, "old"));
    const TConvertResult r = TOfficeConverter::convert(templatePath(), target, std::chrono::milliseconds(300));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(test::readAll(target), "old") << "the target is not touched";
    setConverterProgram(dir.filePath(QStringLiteral("no-such-program")));
    EXPECT_FALSE(TOfficeConverter::available());
    EXPECT_FALSE(TOfficeConverter::convert(templatePath(), target).ok);
    EXPECT_FALSE(isWordFileUsable(QStringLiteral("/x/a.rtf"))) << "old formats need the converter";
    EXPECT_TRUE(isWordFileUsable(QStringLiteral("/x/a.docx")));
    setConverterProgram(QString());
}

TEST(OfficeConvertTest, ACopyThatFailsMidwayKeepsTheOldTarget) {
    setConverterProgram(test::helperPath(QStringLiteral("fake_converter_helper")));
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("out.pdf"));
    ASSERT_TRUE(TOfficeConverter::convert(templatePath(), target).ok);
    EXPECT_EQ(QFileInfo(target).size(), 512 * 1024 + 16);
    ASSERT_TRUE(test::writeAll(target, "old"));
    TConvertResult r;
    {
        test::ScopedFileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.ok());
        r = TOfficeConverter::convert(templatePath(), target);
    }
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.errorText.isEmpty());
    EXPECT_EQ(test::readAll(target), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no temporary file left";
    setConverterProgram(QString());
}

TEST(OfficeConvertTest, ArgumentsKeepEveryValueOneArgument) {
    const QStringList args = TOfficeConverter::arguments(QStringLiteral("/tmp/p q"), QStringLiteral("/tmp/o"),
                                                         QStringLiteral("pdf:writer_pdf_Export"), QStringLiteral("/tmp/in/document.docx"));
    EXPECT_EQ(args.first(), QStringLiteral("-env:UserInstallation=file:///tmp/p%20q"));
    EXPECT_TRUE(args.contains(QStringLiteral("--headless")));
    EXPECT_EQ(args.last(), QStringLiteral("/tmp/in/document.docx"));
}

// The real office suite: a filled template becomes a PDF whose text holds the values, and an
// RTF template becomes a DOCX that can be filled.
TEST(OfficeConvertTest, AFilledTemplateBecomesAPdfWithItsValues) {
    setConverterProgram(QString());
    if (!TOfficeConverter::available() || QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        GTEST_SKIP() << "the office converter (libreoffice-writer-nogui) or pdftotext is not installed";
    QTemporaryDir dir;
    const QString rtf = dir.filePath(QStringLiteral("old template.rtf"));
    ASSERT_TRUE(test::writeAll(rtf, "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}\\f0 Holder: #Holder#\\par #KeyList#\\par End\\par}"));
    const QString docx = dir.filePath(QStringLiteral("from rtf.docx"));
    // The office suite's first start can take minutes on a loaded machine: the test waits
    // longer than the program would, so that only a real failure fails it.
    constexpr std::chrono::milliseconds kPatience{480000};
    const TConvertResult toDocx = TOfficeConverter::convert(rtf, docx, kPatience);
    ASSERT_TRUE(toDocx.ok) << toDocx.errorText.toStdString();

    TWordDocument doc;
    ASSERT_TRUE(doc.open(docx)) << doc.errorText().toStdString();
    EXPECT_EQ(doc.replaceText(QStringLiteral("#Holder#"), QStringLiteral("Zoë Wagner & Co")), 1);
    TTable keys;
    fillKeys(keys);
    EXPECT_TRUE(doc.insertTable(QStringLiteral("#KeyList#"), &keys));
    const QString filled = dir.filePath(QStringLiteral("filled.docx"));
    ASSERT_TRUE(doc.saveAs(filled));

    const QString pdf = dir.filePath(QStringLiteral("filled.pdf"));
    const TConvertResult toPdf = TOfficeConverter::convert(filled, pdf, kPatience);
    ASSERT_TRUE(toPdf.ok) << toPdf.errorText.toStdString();
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString content = QString::fromUtf8(text.readAllStandardOutput());
    for (const char* value : {"Zoë Wagner & Co", "Hall & Stairs", "K 1 <main>", "Count", "End"})
        EXPECT_TRUE(content.contains(QString::fromUtf8(value))) << value << " in " << content.toStdString();
    EXPECT_FALSE(content.contains(u'#'));
}
