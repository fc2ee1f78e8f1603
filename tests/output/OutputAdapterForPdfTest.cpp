/*
 * Drives the PDF adapter from single drawing calls up to the finished file. The fixture ties an
 * adapter to a document, selects page 0 and sets margins; tests then read the page's recorded
 * operations and change counters, the document's font and picture counts, or the written bytes.
 * Fonts come from the adapter's own store, and a page has to be selected before anything is drawn.
 * One test writes the same content in two ways and lets command-line tools read the file back; it
 * is skipped where a tool is not installed.
 */
#include "output/OutputAdapterForPdfUnit.h"
#include "support/doubles/RecordingPresenter.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

namespace clavora {
namespace {

// The default kind 2 is a colour that gets drawn. The tests also use kind 0, which the text colour
// ignores, and kind 1, which is transparent.
TCssColor colour(uint32_t value, int32_t kind = 2) {
    TCssColor c;
    c.Value = value;
    c.Kind = kind;
    return c;
}

struct PdfFixture : ::testing::Test {
    // Declared before the adapter, which is given its address, so the document is destroyed after
    // it.
    TPdfDocument doc;
    TPdfAdapter adapter;
    void SetUp() override {
        adapter.setDocument(&doc);
        ASSERT_TRUE(adapter.selectPage(0, true));
        // Margins are top, right, bottom, left in millimetres and become rounded points: 15 gives
        // 43, 16 gives 45, 20 gives 57 and 22 gives 62. The widths and positions in the tests
        // below rest on these numbers.
        adapter.setMargins(15, 16, 20, 22);
    }
    TFontProps* font(const char* family, int32_t size, bool bold = false) {
        TFontPropsRec r;
        r.FontFamily = family;
        r.Size = size;
        r.Bold = bold;
        // The store owns the font, and asking again for the same properties finds the cached one.
        return adapter.fontStore().findOrCreateCachedFont(r);
    }
    QByteArray save() {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        // An EXPECT is used because the ASSERT macros return without a value and so do not compile
        // in a function that returns one.
        EXPECT_TRUE(doc.saveToDevice(out));
        return out.data();
    }
};

TEST_F(PdfFixture, PagesAreSelectedAndAdded) {
    EXPECT_EQ(adapter.PageWidth, 595);
    EXPECT_EQ(adapter.ClientWidth, 595 - 62 - 45);
    // Asking for a page past the end without leave to add one fails and also clears Page, so a
    // page must be selected again before drawing.
    EXPECT_FALSE(adapter.selectPage(3, false));
    EXPECT_EQ(adapter.Page, nullptr);
    EXPECT_EQ(doc.pageCount(), 1);
    EXPECT_FALSE(adapter.selectPage(-1, true));

    adapter.Format.TextColor = colour(0x123456);
    adapter.selectFont(font("Arial", 20), false);
    // Only page 0 exists here, so pages 1 to 3 are all added and the count becomes 4.
    ASSERT_TRUE(adapter.selectPage(3, true));
    EXPECT_EQ(doc.pageCount(), 4);
    EXPECT_EQ(adapter.Page, doc.page(3));
    // A newly selected page starts with a fresh format: no text colour and the default font of
    // size 12 without a family. Font and colour chosen on the page before must be set again.
    EXPECT_EQ(adapter.Format.TextColor.Kind, 0);
    ASSERT_NE(adapter.Format.Font, nullptr);
    EXPECT_EQ(adapter.Format.Font->Rec.Size, 12);
    EXPECT_TRUE(adapter.Format.Font->Rec.FontFamily.isEmpty());

    adapter.Landscape = true;
    ASSERT_TRUE(adapter.selectPage(4, true));
    // Landscape swaps the page's sides but not its margins, so the client width is 842 - 62 - 45 =
    // 735.
    EXPECT_EQ(adapter.PageWidth, 842);
    EXPECT_EQ(adapter.ClientWidth, 842 - 62 - 45);
}

TEST_F(PdfFixture, FontsAndColoursReachThePageOnlyWhenTheyChange) {
    TExtPdfPage* page = adapter.Page;
    TFontProps* arial = font("Arial", 10);
    adapter.selectFont(arial, false);
    EXPECT_EQ(page->fontChanges(), 0); // measuring does not touch the page
    adapter.selectFont(adapter.fontStore().newDefaultFont(), true);
    EXPECT_EQ(page->fontChanges(), 0); // the default font is not registered
    adapter.selectFont(arial, true);
    EXPECT_EQ(page->fontChanges(), 1);
    adapter.selectFont(arial, true);
    // Neither the same font again nor a null font counts as a change, and null leaves the current
    // font in place.
    adapter.selectFont(nullptr, true);
    EXPECT_EQ(adapter.Format.Font, arial);
    TFontProps* bigger = font("Arial", 14);
    EXPECT_EQ(bigger->PdfFontNumber, arial->PdfFontNumber); // one face, one embedded font
    adapter.selectFont(bigger, true);
    // The embedded font is shared, but the size belongs to the page's font setting, so a new size
    // alone still counts as a change.
    EXPECT_EQ(page->fontChanges(), 2);
    EXPECT_EQ(doc.fontCount(), 1);

    for (int i = 0; i < 5; ++i) {
        adapter.setTextColor(colour(0xFF0000));
        adapter.drawText(10, 10 + i * 20, "word");
    }
    // Five calls with the same red reach the page once.
    EXPECT_EQ(page->colourChanges(), 1);
    adapter.setTextColor(colour(0x00FF00, 0));
    EXPECT_EQ(page->colourChanges(), 1);
    adapter.setLineColor(colour(0xFF0000));
    EXPECT_EQ(page->colourChanges(), 2); // the stroking colour is its own
    adapter.setFillColor(colour(0xABCDEF, 1));
    EXPECT_EQ(page->colourChanges(), 3); // transparent passes its stored value on
}

TEST_F(PdfFixture, TextWithoutFontIsReportedNotDrawn) {
    platform::RecordingPresenter p;
    // Collects the messages for the length of this test so that they can be compared as text.
    platform::ScopedPresenter scope(p);
    // Said once for the document, however many words follow.
    for (int i = 0; i < 50; ++i) adapter.drawText(10, 10 + i, "lost");
    EXPECT_EQ(p.shown, QStringList({"rPdfDoc.Fonts.Count=0", "rPdfPage.LastFont=nil"}));
    for (const TExtPdfPage::Op& op : adapter.Page->ops()) EXPECT_NE(op.kind, TExtPdfPage::Op::Text);
}

TEST_F(PdfFixture, RectanglesReachDownFromTheirTopLeftCorner) {
    adapter.drawRect(10, 20, 30, 40);
    const TExtPdfPage::Op& op = adapter.Page->ops().back();
    ASSERT_EQ(op.kind, TExtPdfPage::Op::Rect);
    // The operation keeps the lower edge instead of the height: 20 + 40 = 60.
    EXPECT_EQ(op.b, 60.0f); // lower edge
    EXPECT_TRUE(op.flag1);
    EXPECT_FALSE(op.flag2);
}

TEST_F(PdfFixture, APictureDrawnTwiceIsStoredOnce) {
    QTemporaryDir dir;
    QImage img(8, 6, QImage::Format_RGB32);
    img.fill(QColor(10, 200, 30));
    const QString file = dir.filePath("pic.png");
    ASSERT_TRUE(img.save(file));
    TImageFile a, b, missing;
    a.FileName = file;
    // The same file under another spelling and in a separate TImageFile, so sharing cannot depend
    // on the object or on the path as written.
    b.FileName = dir.filePath("./pic.png");
    missing.FileName = dir.filePath("none.png");
    adapter.drawImage(&a, 10, 10, 80, 60);
    adapter.drawImage(&a, 100, 10, 80, 60);
    adapter.drawImage(&b, 200, 10, 40, 30);
    adapter.drawImage(&missing, 10, 200, 10, 10);
    EXPECT_EQ(a.PdfImageNumber, 0);
    EXPECT_EQ(b.PdfImageNumber, 0);
    // A picture that cannot be loaded keeps the number -1 and adds nothing to the document.
    EXPECT_EQ(missing.PdfImageNumber, -1);
    EXPECT_EQ(doc.imageCount(), 1);
    const QByteArray pdf = save();
    EXPECT_EQ(pdf.count("/Subtype /Image"), 1);
}

struct ByPositionSource : TPageBreakSource {
    float contentBottom = 0;
    std::vector<std::pair<float, float>> asked;
    // Returns the lower edge of the slice while content goes on below it, and 0 once the content
    // ends within the slice. The slices asked for are kept so that a test can check where the
    // first one began.
    float breakPosition(float top, float bottom) override {
        asked.emplace_back(top, bottom);
        return contentBottom > bottom ? bottom : 0.0f;
    }
};

TEST_F(PdfFixture, PaginationCountsPages) {
    struct Case {
        float bottom;
        int32_t pages;
    };
    // Page height less top and bottom margin: 842 - 43 - 57 = 742. The second case ends at 43 +
    // 1855 = 1898, so the slices 43 to 785 and 785 to 1527 are full and the third holds the rest.
    const float printable = 842 - 43 - 57;
    for (const Case& c : {Case{300, 1}, Case{43 + printable * 2.5f, 3}}) {
        ByPositionSource body;
        body.contentBottom = c.bottom;
        adapter.paginate(body);
        EXPECT_EQ(adapter.PageCount, c.pages) << c.bottom;
        EXPECT_EQ(body.asked.front(), std::make_pair(43.0f, 43.0f + printable));
    }
    // Its break at 5 lies above the first slice's top of 43, so it makes no progress. Pagination
    // has to stop after one call, or it would never end.
    struct Stuck : TPageBreakSource {
        int calls = 0;
        float breakPosition(float, float) override { return ++calls, 5.0f; }
    } stuck;
    adapter.paginate(stuck);
    EXPECT_EQ(adapter.PageCount, 1);
    EXPECT_EQ(stuck.calls, 1);
}

// ---------------------------------------------------------------------------------------------
// The written file, checked by outside tools

QString toolPath(const char* name) {
    return QStandardPaths::findExecutable(name);
}

// A timeout or a bad exit code is recorded as a failure, but the output is still returned and the
// caller goes on with what was read.
QByteArray runTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

struct Word {
    double xMin, yMin, xMax, yMax;
};

// Words of the bounding-box output by their text.
std::multimap<QString, Word> wordsOf(const QByteArray& xhtml) {
    // A multimap, since the same word can stand on a page more than once.
    std::multimap<QString, Word> words;
    QXmlStreamReader xml(xhtml);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"word") {
            // The attributes must be read before readElementText, which moves the reader on to the
            // end tag.
            const auto at = xml.attributes();
            Word w{at.value("xMin").toDouble(), at.value("yMin").toDouble(), at.value("xMax").toDouble(),
                   at.value("yMax").toDouble()};
            words.emplace(xml.readElementText(), w);
        }
    }
    return words;
}

// Written whole once every page is drawn, or page by page as a long list is (each page as soon
// as it is drawn, the file's end tagged afterwards): the same file either way.
TEST_F(PdfFixture, TheWrittenFileIsA4WithEmbeddedSubsetsAndTextWhereItWasPut) {
    for (const char* tool : {"pdfinfo", "pdffonts", "qpdf", "pdftotext"}) {
        if (toolPath(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
    }
    struct Placed {
        const char* text;
        const char* family;
        int32_t size;
        bool bold;
        float x, y;
    };
    // Positions are the top left corner of the text's line, and the first entry sits exactly in
    // the margin corner at 62, 43. The entries use four faces: Arial plain and bold, Times New
    // Roman and Courier New.
    const std::vector<Placed> placed = {
        {"Schlüsselausgabe", "Arial", 12, false, 62, 43},
        {"Quittung", "Arial", 18, true, 300.5f, 43},
        {"Tür-4711", "Times New Roman", 10, false, 62, 120.25f},
        {"Code", "Courier New", 9, false, 400, 700},
        // Words of one line share their baseline, whatever their glyphs reach.
        {"one", "Arial", 12, false, 62, 300},
        {"Two", "Arial", 12, false, 120, 300},
        {"Ärger", "Arial", 12, false, 180, 300},
    };
    for (const bool pageByPage : {false, true}) {
        SCOPED_TRACE(pageByPage);
        TPdfDocument pdf;
        TPdfAdapter pages;
        pages.setDocument(&pdf);
        ASSERT_TRUE(pages.selectPage(0, true));
        pages.setMargins(15, 16, 20, 22);
        const auto faceOf = [&pages](const char* family, int32_t size, bool bold) {
            TFontPropsRec r;
            r.FontFamily = family;
            r.Size = size;
            r.Bold = bold;
            return pages.fontStore().findOrCreateCachedFont(r);
        };
        QTemporaryDir dir;
        const QString file = dir.filePath("out.pdf");
        QFile stream(file);
        // Only the page-by-page way writes through this stream. The other way hands the file name
        // to saveToFile.
        if (pageByPage) {
            ASSERT_TRUE(stream.open(QIODevice::ReadWrite | QIODevice::Truncate));
        }
        pages.setLineColor(colour(0x000080));
        pages.drawLine(62, 100, 533, 100);
        pages.setFillColor(colour(0xEEEEEE));
        pages.drawRect(62, 150, 200, 20);
        for (const Placed& p : placed) {
            pages.selectFont(faceOf(p.family, p.size, p.bold), true);
            pages.setTextColor(colour(0x000000));
            pages.drawText(p.x, p.y, QString::fromUtf8(p.text));
        }
        if (pageByPage) {
            ASSERT_TRUE(pdf.startWriting(stream));
            // The argument is an end, not an index: 1 writes page 0 alone. Its operations are
            // released by this, so page 0 must be fully drawn before.
            ASSERT_TRUE(pdf.writePagesUpTo(1));
            EXPECT_TRUE(pdf.page(0)->ops().empty()) << "a page written is not kept";
        }
        ASSERT_TRUE(pages.selectPage(1, true));
        pages.selectFont(faceOf("Arial", 12, false), true);
        // The letters i and t do not occur in the plain Arial texts of page 0, so the face's
        // subset cannot be settled when that page is written. The font count below must still be
        // four.
        pages.drawText(100, 100, "Seite");
        if (pageByPage) {
            // The end of the file is written here, and closing flushes it, both before the tools
            // open the file by name.
            ASSERT_TRUE(pdf.finishWriting());
            stream.close();
        } else {
            ASSERT_TRUE(pdf.saveToFile(file));
        }

        const QString info = QString::fromUtf8(runTool(toolPath("pdfinfo"), {file}));
        EXPECT_TRUE(info.contains(QRegularExpression("Page size:\\s+595 x 842 pts \\(A4\\)")))
            << info.toStdString();
        EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+2\\b"))) << info.toStdString();

        const QString fonts = QString::fromUtf8(runTool(toolPath("pdffonts"), {file}));
        // Drops the two heading lines of the pdffonts table.
        const QStringList lines = fonts.split('\n', Qt::SkipEmptyParts).mid(2);
        EXPECT_EQ(lines.size(), 4) << fonts.toStdString(); // one per face, however many sizes
        for (const QString& line : lines) {
            const QStringList cols = line.split(' ', Qt::SkipEmptyParts);
            // Six capital letters and a plus sign before the name are how PDF marks a subset font.
            EXPECT_TRUE(QRegularExpression("^[A-Z]{6}\\+").match(cols.value(0)).hasMatch()) << line.toStdString();
            // Anchored to the end of the line because columns further left, such as the font type,
            // can contain blanks.
            EXPECT_TRUE(line.contains(QRegularExpression("\\byes\\s+yes\\s+(yes|no)\\s+\\d+\\s+\\d+\\s*$")))
                << line.toStdString(); // embedded, subset
        }

        // The cross-reference table still points at every object after the tags went in.
        const QByteArray check = runTool(toolPath("qpdf"), {"--check", file});
        EXPECT_TRUE(check.contains("No syntax or stream encoding errors found")) << check.toStdString();

        const auto words =
            wordsOf(runTool(toolPath("pdftotext"), {"-bbox-layout", "-f", "1", "-l", "1", file, "-"}));
        for (const Placed& p : placed) {
            const auto it = words.find(QString::fromUtf8(p.text));
            ASSERT_NE(it, words.end()) << p.text;
            TFontProps* f = faceOf(p.family, p.size, p.bold);
            EXPECT_NEAR(it->second.xMin, p.x, 0.5) << p.text;
            // The baseline lies half the leading and the ascent below the top; the reader puts the
            // word's top the face's ascent above the baseline.
            const double baseline = p.y + f->baselineInLine(72);
            // Checked first because the next line reads through this pointer.
            ASSERT_NE(f->findCacheItem(true), nullptr);
            EXPECT_NEAR(it->second.yMin, baseline - f->findCacheItem(true)->rawFontAt(p.size).ascent(), 0.5) << p.text;
            // Measured at 72 units to the inch, the width comes out in points, the unit in which
            // the reader reports its boxes.
            EXPECT_NEAR(it->second.xMax, p.x + f->textWidth(QString::fromUtf8(p.text), 72), 0.5) << p.text;
        }
    }
}

TEST(PdfDocument, LandscapeAndEmptyDocumentsAreWritten) {
    TPdfDocument doc;
    TPdfAdapter adapter;
    // Set before the page is selected, because the page takes its size when it is added.
    adapter.Landscape = true;
    adapter.setDocument(&doc);
    ASSERT_TRUE(adapter.selectPage(0, true));
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(doc.saveToDevice(out));
    EXPECT_TRUE(out.data().contains("/MediaBox [0 0 842.000000 595.000000]"))
        << out.data().left(2000).toStdString();
    TPdfDocument empty;
    QBuffer out2;
    out2.open(QIODevice::WriteOnly);
    // A document without any page can still be written and begins with the PDF header.
    EXPECT_TRUE(empty.saveToDevice(out2));
    EXPECT_TRUE(out2.data().startsWith("%PDF"));
}

} // namespace
} // namespace clavora
