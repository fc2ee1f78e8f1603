// The renderer: the draw tree made from the tokens, and whole pages rendered to PDF, checked
// with poppler's pdftotext, pdfinfo and pdftoppm.
#include "PdfProbeSupport.h"
#include "RecordingOutputAdapter.h"
#include "output/OutputAdapterForPdfUnit.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace clavora {
namespace {

using test::TDrawCall;
using test::TRenderedPage;

// The kinds of the body's elements in order: W word, _ white space, B block, R line break,
// S span, O other.
QString kinds(const TBlockElement* block) {
    // Walks the direct children and does not descend, so a table counts as a single B whatever it
    // holds. A null block or one without an element list gives the empty string.
    QString out;
    if (!block || !block->elements()) return out;
    for (const auto& e : block->elements()->Elements) {
        switch (e->kind()) {
        case TDrawKind::Word:
            out += 'W';
            break;
        case TDrawKind::WhiteSpace:
            out += '_';
            break;
        case TDrawKind::Block:
            out += 'B';
            break;
        case TDrawKind::BR:
            out += 'R';
            break;
        // An inline tag leaves one S for its start and another for its end, so "<b>a</b>" reads
        // SWS, with the text standing between them as a sibling.
        case TDrawKind::Span:
            out += 'S';
            break;
        case TDrawKind::Img:
            out += 'I';
            break;
        // Tags the renderer does not know land here, again once for the start and once for the
        // end: "<x>f</x>" gives OWO.
        default:
            out += 'O';
            break;
        }
    }
    return out;
}

// The outcomes are decided while the tree is made: a missing html tag and a second body are
// refused, while a document with no body at all still passes.
TEST(HtmlRenderer, TransferResults) {
    struct Case {
        const char* html;
        TStandardResult result;
    } cases[] = {{"<body>x</body>", rHtmlTagMissing},
                 {"<html><body>a</body><body>b</body></html>", rForbiddenTag},
                 {"<html><head></head></html>", rOk},
                 {"<html><body>x</body></html>", rOk}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        TRenderedPage p(c.html, 200, 200);
        EXPECT_EQ(p.transfer, c.result);
    }
    // With neither an adapter nor a document set, both steps must refuse through their return
    // value.
    THtmlRenderer empty;
    EXPECT_EQ(empty.transferHtmlToDOM(), rObjectNIL);
    EXPECT_FALSE(empty.layout());

    // Without writing width nothing is laid out.
    test::TRecordingAdapter narrow(100, 100);
    // The two margins of 50 add up to the adapter's full 100 pixels, which leaves nothing to write
    // on.
    narrow.setPixelMargins(0, 50, 0, 50);
    THtml doc;
    ASSERT_TRUE(doc.parseHtml("<html><body>x</body></html>"));
    // Declared after the adapter and the document, so it is destroyed before them and the pointers
    // it is given stay valid for its whole life.
    THtmlRenderer r;
    r.setOutputAdapter(&narrow, false);
    r.setHtml(&doc, false);
    // Making the tree does not depend on the width; the same setup fails one step later, in the
    // layout.
    ASSERT_EQ(r.transferHtmlToDOM(), rOk);
    EXPECT_FALSE(r.layout());
    EXPECT_TRUE(r.errorList()->lines().last().contains("CalculatedClientWidth"));
}

TEST(HtmlRenderer, TextBecomesWordsAndWhiteSpaceWithinOneToken) {
    // A run of blanks and line breaks shrinks to one white space, and one at the start or end of
    // the text is kept. A non-breaking space does not split a word: "a&nbsp;b x" is two words,
    // W_W. Blanks between the cells and rows of a table leave no element.
    struct Case {
        const char* body;
        const char* kinds;
    } cases[] = {{"a  \n\n b", "W_W"},
                 {"  a ", "_W_"},
                 {"a <b> b</b> c", "W_S_WS_W"},
                 {"<b>a</b> <b>b</b>", "SWS_SWS"},
                 {"a&nbsp;b x<br>y", "W_WRW"},
                 {"<table> <tr> <td>a</td> </tr> </table>", "B"},
                 {"a<span>b</span><font>c</font><i>d</i><u>e</u><x>f</x><img>", "WSWSSWSSWSSWSOWOI"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        TRenderedPage p(QByteArray("<html><body>") + c.body + "</body></html>", 400, 400);
        ASSERT_EQ(p.transfer, rOk);
        EXPECT_EQ(kinds(p.renderer.body()), QString::fromLatin1(c.kinds));
    }
    // The table holds only its row, the row only its cell.
    TRenderedPage t("<html><body><table> <tr> <td>a</td> </tr> </table></body></html>", 400, 400);
    EXPECT_EQ(kinds(t.block("table")), "B");
    EXPECT_EQ(kinds(t.block("tr")), "B");
    // Unknown tags report once per layout, start and end tag each; scripts do not.
    TRenderedPage u("<html><body><x>a</x><script></script></body></html>", 400, 400);
    // One message comes from the start tag and one from the end tag. Tests that add tags to this
    // page must count both.
    EXPECT_EQ(u.errors().filter("Unknown tag name: x").size(), 2);
    EXPECT_TRUE(u.errors().filter("script").isEmpty());
}

// The blanks between cells make nothing and leave the token list; a job that builds its tree
// once lets the end tags of blocks go as well (a long table keeps neither), and the tree it
// built is the tree built the usual way. Such a document does not make a second tree.
TEST(HtmlRenderer, ATreeBuiltOnceKeepsNoSpentTokens) {
    const QByteArray page = "<html><body><table>\r\n<tr><td>a b</td>\t<td style=\"text-align:right\">1</td></tr>\r\n"
                            "<tr><td>c</td>\t<td><b>2</b></td></tr>\r\n</table><p>Ende</p></body></html>";
    // Writes the token list as one line, with "/" before end tags, and checks on the way that each
    // token's index still equals its position, which removing tokens from the middle could break.
    // EXPECT is used because ASSERT can't stand in a lambda that returns a value.
    const auto texts = [](const TXmlList& list) {
        QStringList out;
        for (int i = 0; i < list.count(); ++i) {
            const TXmlElement* e = list.at(i);
            EXPECT_EQ(e->index(), i);
            out << (e->Kind == tText ? QString::fromUtf8(e->Text) : QString::fromUtf8((e->Kind == tEndTag ? "/" : "") + e->LowerName));
        }
        return out.join(u' ');
    };
    // Both lists lack the blanks between cells. Building once also drops /td, /tr, /table, /p and
    // /body, while the inline /b stays, since it has its own element in the tree, and so does
    // /html.
    struct Case {
        bool once;
        const char* kept;
    } cases[] = {
        {false, "html body table tr td a b /td td 1 /td /tr tr td c /td td b 2 /b /td /tr /table p Ende /p /body /html"},
        {true, "html body table tr td a b td 1 tr td c td b 2 /b p Ende /html"},
    };
    QStringList trees;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.once);
        test::TRecordingAdapter adapter(400, 400);
        adapter.selectPage(0, true);
        THtml document;
        ASSERT_TRUE(document.parseHtml(page));
        document.loadStyles();
        THtmlRenderer renderer;
        renderer.setOutputAdapter(&adapter, false);
        renderer.setHtml(&document, false);
        renderer.setBuildOnce(c.once);
        ASSERT_EQ(renderer.transferHtmlToDOM(), rOk);
        // Read straight after the transfer, so the spent tokens must already be gone before layout
        // and placing run on the shortened list.
        EXPECT_EQ(texts(*document.xmlList()), QString::fromLatin1(c.kept));
        ASSERT_TRUE(renderer.layout());
        renderer.placePass();
        // One entry per token that has a draw element: kind, position and size. The dropped tokens
        // must not have had one, or the two strings could not match.
        QStringList placed;
        for (int i = 0; i < document.xmlList()->count(); ++i)
            if (const TDrawElementBasis* e = document.xmlList()->at(i)->DrawElement)
                placed << QStringLiteral("%1:%2,%3,%4x%5").arg(int(e->kind())).arg(e->X).arg(e->Y).arg(e->Width).arg(e->Height);
        trees << placed.join(u' ');
        // Comes last, once the placement is recorded, because it asks the same document for
        // another tree.
        EXPECT_EQ(renderer.transferHtmlToDOM(), c.once ? rStructureErr : rOk) << "a second tree";
    }
    // Entry 0 is the usual way and entry 1 the tree built once, in the order of the cases.
    EXPECT_EQ(trees.value(0), trees.value(1));
}

// ---------------------------------------------------------------------------------------------
// PDF

using test::receipt;
using test::receiptOptions;
using test::RenderedPdf;
using test::run;
using test::tool;

TEST(HtmlToPdf, ReceiptHasItsWordsInOrderOnTheRightPages) {
    if (tool("pdftotext").isEmpty() || tool("pdfinfo").isEmpty())
        GTEST_SKIP() << "poppler-utils not installed";
    const QByteArray html = receipt();
    ASSERT_FALSE(html.isEmpty());
    QTemporaryDir dir;
    const QString pdf = dir.filePath("receipt.pdf");
    TErrorList errors;
    // The error list is printed with the failure, as the bool alone does not tell which step went
    // wrong.
    ASSERT_TRUE(renderHtmlToPdf(html, receiptOptions(), pdf, &errors))
        << errors.lines().join('\n').toStdString();

    const QString info = run(tool("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+2\\n"))) << info.toStdString();
    // A4 in points, 595 by 842; decimals are let through because the size may be printed
    // unrounded.
    EXPECT_TRUE(info.contains(QRegularExpression("Page size:\\s+595(\\.\\d+)? x 842(\\.\\d+)? pts \\(A4\\)")))
        << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("Schlüsselquittung")));

    // Where the layout put each key row, pdftotext finds it; all words in document order.
    const QString page1 = run(tool("pdftotext"), {"-f", "1", "-l", "1", "-layout", pdf, "-"});
    const QString page2 = run(tool("pdftotext"), {"-f", "2", "-l", "2", "-layout", pdf, "-"});
    const QStringList inOrder1 = {"Schlüsselquittung",
                                  "Q-2025-0117",
                                  "Empfänger:",
                                  "Margarete Lindqvist",
                                  "Personalnummer:",
                                  "P-40817",
                                  "Rückgabe bis:",
                                  "31.12.2025",
                                  "Pos.",
                                  "Bezeichnung",
                                  "S-1001",
                                  "Werkstatt & Flur 1",
                                  "S-1002"};
    // Each search begins where the last word was found, so a word that stands too early on the
    // page counts as missing. A miss leaves the position alone, so one lost word does not fail the
    // ones after it.
    qsizetype at = 0;
    for (const QString& w : inOrder1) {
        const qsizetype found = page1.indexOf(w, at);
        EXPECT_GE(found, 0) << w.toStdString();
        if (found >= 0) at = found;
    }
    const QStringList inOrder2 = {"S-1045", "Summe der ausgegebenen Schlüssel: 90",
                                  "Ort, Datum: Bremen, 03.03.2025", "Unterschrift Empfänger",
                                  "Unterschrift Ausgabe"};
    at = 0;
    for (const QString& w : inOrder2) {
        const qsizetype found = page2.indexOf(w, at);
        EXPECT_GE(found, 0) << w.toStdString();
        if (found >= 0) at = found;
    }
    EXPECT_FALSE(page2.contains("S-1001 "));
    EXPECT_FALSE(page1.contains("Unterschrift"));
    // Every key number is on exactly one page.
    for (int i = 1; i <= 45; ++i) {
        const QString key = QStringLiteral("S-%1").arg(1000 + i);
        // Comparing the two bools for inequality is an exclusive or: a key that is on both pages
        // fails just like one on neither.
        EXPECT_NE(page1.contains(key), page2.contains(key)) << key.toStdString();
    }
    // Together these leave the page break some play: it may fall anywhere after S-1020 and before
    // S-1040.
    EXPECT_TRUE(page1.contains("S-1020"));
    EXPECT_TRUE(page2.contains("S-1040"));
}

// Looks for a rule near a point given in layout units: one pixel column, from one point above y to
// one point below. At scale 2 that is five pixels, which absorbs the rounding of the position. The
// fills don't count as dark: the heading blue has a grey value of 214 and the row grey 238, both
// well over 160.
bool darkAround(const QImage& image, int x, int y, int scale) {
    for (int dy = -scale; dy <= scale; ++dy) {
        const QRgb c = image.pixel(x * scale, y * scale + dy);
        if (qGray(c) < 160) return true;
    }
    return false;
}

TEST(HtmlToPdf, RasterShowsTheTableBackgroundAndBordersWhereTheLayoutPutThem) {
    if (tool("pdftoppm").isEmpty()) GTEST_SKIP() << "poppler-utils not installed";
    RenderedPdf r(receipt());
    ASSERT_FALSE(r.bytes.isEmpty());
    // The array of page images below has two entries and is indexed by page number, so the count
    // must be settled first.
    ASSERT_EQ(r.adapter.PageCount, 2);
    QTemporaryDir dir;
    const QString pdf = dir.filePath("r.pdf");
    {
        // The inner block closes the file, and so writes out its buffer, before pdftoppm opens it.
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(r.bytes);
    }
    constexpr int kScale = 2; // 144 pixels per inch: 2 per point
    run(tool("pdftoppm"), {"-r", "144", "-png", pdf, dir.filePath("p")});
    const QImage pages[2] = {QImage(dir.filePath("p-1.png")), QImage(dir.filePath("p-2.png"))};
    // An image that could not be loaded is null, so this also catches a pdftoppm run that wrote
    // nothing.
    ASSERT_FALSE(pages[0].isNull());
    ASSERT_FALSE(pages[1].isNull());
    EXPECT_EQ(pages[0].width(), 595 * kScale);

    // The heading cells: light blue behind, black frame. keys table: the second table.
    for (int c = 0; c < 5; ++c) {
        const TBlockElement* th = r.block("th", c);
        ASSERT_NE(th, nullptr);
        ASSERT_EQ(th->Page, 1);
        // Cut to whole points; the samples below keep some distance from the edges to allow for
        // it.
        const int x = static_cast<int>(th->X), y = static_cast<int>(th->Y);
        // Just over two points inside the corner, past the frame, so that the fill is what gets
        // read.
        const QRgb inside = pages[0].pixel((x + 2) * kScale + 1, (y + 2) * kScale);
        EXPECT_EQ(qRed(inside), 0xC8) << c;
        EXPECT_EQ(qGreen(inside), 0xD8) << c;
        EXPECT_EQ(qBlue(inside), 0xF0) << c;
        EXPECT_TRUE(darkAround(pages[0], x + th->OuterWidth / 2, y, kScale)) << "top border " << c;
        EXPECT_TRUE(darkAround(pages[0], x + th->OuterWidth / 2, y + th->OuterHeight, kScale))
            << "bottom border " << c;
        // Outside the frame, above the cell, the page is white.
        EXPECT_EQ(pages[0].pixel((x + th->OuterWidth / 2) * kScale, (y - 3) * kScale), qRgb(255, 255, 255));
    }
    // Odd rows grey on whichever page the layout put them; their bottom rule below each cell.
    int onPage2 = 0;
    for (int row = 0; row < 45; ++row) {
        // For row 0 this is cell 11, for row 44 cell 231: ten cells of the person table, five for
        // each row before, and one more to reach the second column.
        const TBlockElement* td =
            r.block("td", 10 + row * 5 + 1); // the key column; the person table has 10 cells
        ASSERT_NE(td, nullptr);
        ASSERT_GE(td->Page, 1);
        // Pages count from 1, the array from 0.
        const QImage& image = pages[td->Page - 1];
        onPage2 += td->Page == 2;
        const int x = static_cast<int>(td->X), y = static_cast<int>(td->Y);
        const QRgb inside = image.pixel((x + 1) * kScale, (y + 1) * kScale + 1);
        // Rows count from 1 for the style, so loop row 0 is the first odd one and grey.
        const bool odd = (row + 1) % 2 == 1;
        EXPECT_EQ(inside, odd ? qRgb(0xEE, 0xEE, 0xEE) : qRgb(255, 255, 255)) << row;
        EXPECT_TRUE(darkAround(image, x + td->OuterWidth / 2, y + td->OuterHeight, kScale)) << row;
        EXPECT_LE(y + td->OuterHeight, 842) << row;
    }
    // Makes sure that the loop really met rows on the second page; otherwise the checks would say
    // nothing about it.
    EXPECT_GT(onPage2, 0);
}

// The reader's box of each word: from the face's ascent above its baseline to its descent below.
struct WordBox {
    // Both run downwards from the top of the page, so a lower line has the greater yMin.
    double yMin = 0, yMax = 0;
    int page = 0;
};
// Takes the output of pdftotext -bbox. A multimap, since the same word may occur more than once.
// Broken or empty input ends the loop through atEnd(), and the words read until then are returned.
std::multimap<QString, WordBox> wordBoxes(const QString& xhtml) {
    std::multimap<QString, WordBox> words;
    QXmlStreamReader xml(xhtml);
    int page = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        // The page element opens before its words, so the count is already right when they arrive;
        // the first page is 1.
        if (xml.name() == u"page") ++page;
        if (xml.name() != u"word") continue;
        // The attributes have to be taken first: readElementText() moves the reader on to the end
        // of the word.
        const auto at = xml.attributes();
        const WordBox w{at.value("yMin").toDouble(), at.value("yMax").toDouble(), page};
        words.emplace(xml.readElementText(), w);
    }
    return words;
}

// The lines of a cell stand one line of the face apart (ascent, descent and leading at the
// size), so that a "g" never reaches into the "X" below it, and the row grows with its lines;
// in a long table every row still stands whole on a page above the bottom margin.
TEST(HtmlToPdf, LinesInACellStandAsFarApartAsTheFaceAsks) {
    if (tool("pdftotext").isEmpty()) GTEST_SKIP() << "poppler-utils not installed";
    struct Case {
        const char* family;
        int size;
        const char* weight;
    };
    for (const Case& c : {Case{"Arial", 9, "normal"}, Case{"Arial", 11, "normal"}, Case{"Arial", 11, "bold"},
                          Case{"Times New Roman", 14, "normal"}, Case{"Courier New", 10, "normal"}}) {
        SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.size) + " " + c.weight);
        QByteArray rows;
        constexpr int kRows = 60;
        const QByteArray td = "<td style=\"font-size:" + QByteArray::number(c.size) + "pt; font-weight:" +
                              c.weight + "; font-family:" + QByteArray(c.family) + "\">";
        for (int r = 0; r < kRows; ++r) {
            const QByteArray n = QByteArray::number(r);
            // Row 7 holds Xg7a, Xg7b and Xg7c under each other and Yq7 beside them. The number
            // makes each word unique, so a lookup finds exactly its line, and without blanks
            // inside it stays one word for pdftotext.
            rows += "<tr>" + td + "Xg" + n + "a<br>Xg" + n + "b<br>Xg" + n + "c</td>" + td + "Yq" + n + "</td></tr>";
        }
        const QByteArray html =
            "<html><body><table border=\"1\" cellpadding=\"2\">" + rows + "</table></body></html>";
        TErrorList errors;
        const TRenderResult out = renderHtmlToPdfData(html, receiptOptions(), &errors);
        ASSERT_EQ(out.Code, rOk) << errors.lines().join('\n').toStdString();
        // Without a page break the checks on whole rows and on the bottom margin would have little
        // to test.
        ASSERT_GE(out.PageCount, 2) << "the table goes on over pages";
        QTemporaryDir dir;
        const QString pdf = dir.filePath("lines.pdf");
        {
            QFile f(pdf);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(out.Pdf);
        }
        const auto words = wordBoxes(run(tool("pdftotext"), {"-bbox", pdf, "-"}));

        TFontStore store;
        TFontPropsRec rec;
        rec.FontFamily = QString::fromLatin1(c.family);
        rec.Size = c.size;
        rec.Bold = QByteArray(c.weight) == "bold";
        const TFontProps* font = store.findOrCreateCachedFont(rec);
        ASSERT_NE(font, nullptr);
        // At 72 units per inch the height comes out in points, the unit of the word boxes.
        const double pitch = font->lineHeight(72);
        ASSERT_GT(pitch, c.size * 1.05) << "a line is taller than the size of its type";
        // The margin is in millimetres, so it is turned into points: 10 mm would be about 28.3
        // points.
        const double paperBottom = 842 - test::kReceiptBottom * 72 / 25.4;

        double lastBottom = 0;
        // No page has the number 0, so the first row takes the branch for a new page and is not
        // compared with a row before it.
        int lastPage = 0;
        for (int r = 0; r < kRows; ++r) {
            const QString n = QString::number(r);
            std::vector<WordBox> lines;
            for (const char* end : {"a", "b", "c"}) {
                const auto it = words.find(QStringLiteral("Xg") + n + QLatin1String(end));
                ASSERT_NE(it, words.end()) << r << end;
                lines.push_back(it->second);
            }
            for (size_t i = 1; i < lines.size(); ++i) {
                EXPECT_EQ(lines[i].page, lines[0].page) << "row " << r << " stands whole on one page";
                // Measured from top to top, which is the line pitch because all three lines share
                // one font.
                EXPECT_NEAR(lines[i].yMin - lines[i - 1].yMin, pitch, 0.05) << "row " << r;
                // Stricter than it looks for small faces: the boxes reach from ascent to descent,
                // so they may meet but not overlap. The 0.01 covers rounding in the printed
                // numbers.
                EXPECT_GE(lines[i].yMin, lines[i - 1].yMax - 0.01) << "row " << r << ": lines touch";
            }
            EXPECT_LE(lines.back().yMax, paperBottom + 0.5) << "row " << r;
            // The next row starts below this one's last line, on this page or the next.
            if (lines[0].page == lastPage) EXPECT_GE(lines[0].yMin, lastBottom) << "row " << r;
            else EXPECT_GT(lines[0].page, lastPage) << "row " << r;
            lastBottom = lines.back().yMax;
            lastPage = lines[0].page;
        }
    }
}

TEST(HtmlToPdf, FailuresAreReported) {
    QTemporaryDir dir;
    TErrorList errors;
    EXPECT_FALSE(renderHtmlToPdf("<body>no html</body>", receiptOptions(), dir.filePath("a.pdf"), &errors));
    EXPECT_TRUE(errors.lines().join('\n').contains("Error transferHtmlToDOM()"));
    // A failed transfer must not leave an empty or partial file behind.
    EXPECT_FALSE(QFile::exists(dir.filePath("a.pdf")));
    // Here the page itself is fine and the target directory is missing, so the failure comes from
    // writing the file.
    EXPECT_FALSE(renderHtmlToPdf("<html><body>x</body></html>", receiptOptions(),
                                 dir.filePath("no/such/dir/a.pdf"), &errors));
    // The error list is optional; a null pointer must be accepted.
    const TRenderResult ok = renderHtmlToPdfData("<html><body>x</body></html>", receiptOptions(), nullptr);
    EXPECT_EQ(ok.Code, rOk);
    EXPECT_EQ(ok.PageCount, 1);
    EXPECT_TRUE(ok.Pdf.startsWith("%PDF"));
}

} // namespace
} // namespace clavora
