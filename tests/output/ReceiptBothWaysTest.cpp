// The key receipt made into a PDF both ways, by the own layout engine and by the outside
// converter, and the two results held against each other with poppler's tools: the same words
// in the same order on the same pages, A4 and the same page count, and the table's background
// and rules where each layout put them. Record text filled into a receipt template shows
// literally either way.
#include "PdfProbeSupport.h"
#include "domain/DomainFixture.h"
#include "output/HtmlToPdfUnit.h"
#include "output/PrintSettingsUnit.h"
#include "output/wkHtmlToXDynamic.h"

#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

namespace clavora {
namespace {

using test::run;
using test::tool;

bool popplerInstalled() {
    return !tool("pdftotext").isEmpty() && !tool("pdfinfo").isEmpty() && !tool("pdftoppm").isEmpty();
}

bool converterInstalled() {
    return checkConverterFile(kDefaultHtmlToPdfConverter) == cfOk;
}

const char* const kNoConverter = "the HTML-to-PDF converter /usr/bin/chromium is not installed "
                                 "(scripts/install-deps.sh installs it): converter part skipped";

QString infoLine(const QString& info, const QString& name) {
    for (const QString& line : info.split(u'\n'))
        if (line.startsWith(name)) return line.mid(name.size()).trimmed();
    return QString();
}

int pageCount(const QString& pdf) {
    return infoLine(run(tool("pdfinfo"), {pdf}), "Pages:").toInt();
}

// The words of one page in reading order.
QStringList pageWords(const QString& pdf, int page) {
    const QString p = QString::number(page);
    return run(tool("pdftotext"), {"-f", p, "-l", p, "-layout", pdf, "-"})
        .split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
}

// A word of the page with its box in points.
struct Word {
    QString text;
    double xMin, yMin, xMax, yMax;
};

std::vector<Word> pageBoxes(const QString& pdf, int page) {
    const QString p = QString::number(page);
    static const QRegularExpression re(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>");
    std::vector<Word> words;
    auto it = re.globalMatch(run(tool("pdftotext"), {"-f", p, "-l", p, "-bbox", pdf, "-"}));
    while (it.hasNext()) {
        const auto m = it.next();
        words.push_back({m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(),
                         m.captured(3).toDouble(), m.captured(4).toDouble()});
    }
    return words;
}

// The key numbers of the table on a page (S-1001 ..), top down.
std::vector<Word> keyWords(const std::vector<Word>& words) {
    static const QRegularExpression key("^S-10\\d\\d$");
    std::vector<Word> keys;
    for (const Word& w : words)
        if (key.match(w.text).hasMatch()) keys.push_back(w);
    std::sort(keys.begin(), keys.end(), [](const Word& a, const Word& b) { return a.yMin < b.yMin; });
    return keys;
}

constexpr int kScale = 2; // pdftoppm at 144 pixels per inch: 2 per point

// The pages as images; empty when pdftoppm fails.
std::vector<QImage> rasterise(const QString& pdf, const QString& prefix, int pages) {
    run(tool("pdftoppm"), {"-r", "144", "-png", pdf, prefix});
    std::vector<QImage> images;
    for (int p = 1; p <= pages; ++p) {
        QImage image(QStringLiteral("%1-%2.png").arg(prefix).arg(p));
        if (image.isNull()) return {};
        images.push_back(image.convertToFormat(QImage::Format_RGB32));
    }
    return images;
}

bool near(QRgb c, QRgb expected) {
    return std::abs(qRed(c) - qRed(expected)) <= 2 && std::abs(qGreen(c) - qGreen(expected)) <= 2 &&
           std::abs(qBlue(c) - qBlue(expected)) <= 2;
}

QRgb at(const QImage& image, double xPt, double yPt) {
    return image.pixel(static_cast<int>(xPt * kScale), static_cast<int>(yPt * kScale));
}

// A rule (darker than every fill of the table) somewhere between y0 and y1 at x.
bool ruleBetween(const QImage& image, double xPt, double y0Pt, double y1Pt) {
    for (int y = static_cast<int>(y0Pt * kScale); y <= static_cast<int>(y1Pt * kScale); ++y)
        if (qGray(image.pixel(static_cast<int>(xPt * kScale), y)) < 200) return true;
    return false;
}

// How many pixels of a colour lie in the rectangle (points).
int countColour(const QImage& image, QRgb colour, double x0, double y0, double x1, double y1) {
    int n = 0;
    for (int y = static_cast<int>(y0 * kScale); y < static_cast<int>(y1 * kScale); ++y)
        for (int x = static_cast<int>(x0 * kScale); x < static_cast<int>(x1 * kScale); ++x)
            n += near(image.pixel(x, y), colour);
    return n;
}

const QRgb kHeading = qRgb(0xC8, 0xD8, 0xF0), kOdd = qRgb(0xEE, 0xEE, 0xEE), kWhite = qRgb(255, 255, 255);

// What every PDF of the receipt shows whichever way it was made: key rows on alternate grey
// (odd positions) and white, a rule below every row, the blue heading on page 1.
void expectTableColours(const QString& pdf, const std::vector<QImage>& pages, const char* way) {
    SCOPED_TRACE(way);
    int rows = 0;
    for (int p = 1; p <= int(pages.size()); ++p) {
        const QImage& image = pages[size_t(p - 1)];
        const std::vector<Word> words = pageBoxes(pdf, p);
        const std::vector<Word> keys = keyWords(words);
        ASSERT_FALSE(keys.empty()) << "page " << p;
        rows += int(keys.size());
        for (size_t i = 0; i < keys.size(); ++i) {
            const Word& k = keys[i];
            const int position = k.text.mid(2).toInt() - 1000;
            const double midY = (k.yMin + k.yMax) / 2;
            // Left of the key in the cell's padding: the row's fill.
            EXPECT_TRUE(near(at(image, k.xMin - 1, midY), position % 2 ? kOdd : kWhite))
                << k.text.toStdString() << " " << std::hex << at(image, k.xMin - 1, midY);
            // The cell's bottom rule below the key, above the next row's text.
            const double nextTop = i + 1 < keys.size() ? keys[i + 1].yMin : k.yMax + 12;
            EXPECT_TRUE(ruleBetween(image, (k.xMin + k.xMax) / 2, k.yMax, nextTop)) << k.text.toStdString();
        }
        // The table's area on the page: from above its first row to below its last, over the
        // writing width.
        const double top = keys.front().yMin - (p == 1 ? 30 : 4), bottom = keys.back().yMax + 6;
        const double left = test::kReceiptLeft * 72 / 25.4, right = 595 - test::kReceiptRight * 72 / 25.4;
        EXPECT_GT(countColour(image, kOdd, left, top, right, bottom), 100) << "page " << p;
        if (p == 1) {
            EXPECT_GT(countColour(image, kHeading, left, top, right, keys.front().yMin), 100);
            // The heading's frame: a rule above "Pos.".
            const auto pos =
                std::find_if(words.begin(), words.end(), [](const Word& w) { return w.text == "Pos."; });
            ASSERT_NE(pos, words.end());
            EXPECT_TRUE(ruleBetween(image, (pos->xMin + pos->xMax) / 2, pos->yMin - 8, pos->yMin));
            EXPECT_TRUE(near(at(image, pos->xMin - 1, (pos->yMin + pos->yMax) / 2), kHeading));
        }
    }
    EXPECT_EQ(rows, 45);
}

class ReceiptBothWays : public ::testing::Test, protected test::PlatformSandbox {
protected:
    // A print order for the converter with the receipt's margins; no header and footer, so
    // that the pages hold the receipt's words only.
    void orderWithReceiptPage(TPrintOrder& order, const QString& pdf) {
        order.ownMargins = true;
        setMarginTexts(order.templateRec.margins, test::kReceiptTop, test::kReceiptRight,
                       test::kReceiptBottom, test::kReceiptLeft);
        order.headerLeft.clear();
        order.headerRight.clear();
        order.footerRight.clear();
        order.pdfFile = pdf;
    }
};

TEST_F(ReceiptBothWays, SameWordsOnTheSamePagesAndTheTableWhereTheLayoutPutIt) {
    if (!popplerInstalled()) GTEST_SKIP() << "poppler-utils not installed";
    ASSERT_TRUE(dir.isValid());
    const QByteArray html = test::receipt();
    ASSERT_FALSE(html.isEmpty());

    // The own engine, with its draw tree.
    test::RenderedPdf own(html);
    const QString ownPdf = dir.filePath("own.pdf");
    ASSERT_TRUE(own.save(ownPdf));
    const QString ownInfo = run(tool("pdfinfo"), {ownPdf});
    EXPECT_TRUE(infoLine(ownInfo, "Page size:").endsWith("(A4)")) << ownInfo.toStdString();
    ASSERT_EQ(pageCount(ownPdf), 2);
    ASSERT_EQ(own.adapter.PageCount, 2);
    const std::vector<QImage> ownPages = rasterise(ownPdf, dir.filePath("own"), 2);
    ASSERT_EQ(ownPages.size(), 2u);
    expectTableColours(ownPdf, ownPages, "own engine");
    // Each key stands in the cell the layout made for it, on the cell's page, and the cell's
    // fill and bottom rule are exactly at the cell's box.
    std::vector<Word> ownKeys[2] = {keyWords(pageBoxes(ownPdf, 1)), keyWords(pageBoxes(ownPdf, 2))};
    for (int row = 0; row < 45; ++row) {
        const TBlockElement* td = own.block("td", 10 + row * 5 + 1); // the person table has 10 cells
        ASSERT_NE(td, nullptr);
        ASSERT_TRUE(td->Page == 1 || td->Page == 2) << row;
        const QString key = QStringLiteral("S-%1").arg(1001 + row);
        const auto& keys = ownKeys[td->Page - 1];
        const auto k = std::find_if(keys.begin(), keys.end(), [&](const Word& w) { return w.text == key; });
        ASSERT_NE(k, keys.end()) << key.toStdString() << " not on page " << td->Page;
        EXPECT_GE(k->xMin, td->X - 0.5) << row;
        EXPECT_LE(k->xMax, td->X + td->OuterWidth + 0.5) << row;
        EXPECT_GE(k->yMin, td->Y - 0.5) << row;
        EXPECT_LE(k->yMax, td->Y + td->OuterHeight + 0.5) << row;
        const QImage& image = ownPages[size_t(td->Page - 1)];
        EXPECT_EQ(at(image, td->X + 1, td->Y + 1), row % 2 == 0 ? kOdd : kWhite) << row;
        EXPECT_TRUE(ruleBetween(image, td->X + td->OuterWidth / 2, td->Y + td->OuterHeight - 1,
                                td->Y + td->OuterHeight + 1))
            << row;
    }

    // The converter with the same page.
    if (!converterInstalled()) GTEST_SKIP() << kNoConverter;
    TPrintOrder order;
    const QString convPdf = dir.filePath("converter.pdf");
    orderWithReceiptPage(order, convPdf);
    ASSERT_TRUE(convertHtmlListToPdf(QString::fromUtf8(html), &order));
    ASSERT_TRUE(isDLLLoaded());
    EXPECT_TRUE(shown.requests.empty()); // no fall-back to the own engine
    const QString convInfo = run(tool("pdfinfo"), {convPdf});
    EXPECT_TRUE(infoLine(convInfo, "Page size:").endsWith("(A4)")) << convInfo.toStdString();
    ASSERT_EQ(pageCount(convPdf), 2) << convInfo.toStdString();
    for (int p = 1; p <= 2; ++p) {
        const QStringList ownWords = pageWords(ownPdf, p), convWords = pageWords(convPdf, p);
        EXPECT_FALSE(ownWords.isEmpty());
        EXPECT_EQ(convWords.join(u' ').toStdString(), ownWords.join(u' ').toStdString()) << "page " << p;
    }
    const std::vector<QImage> convPages = rasterise(convPdf, dir.filePath("conv"), 2);
    ASSERT_EQ(convPages.size(), 2u);
    expectTableColours(convPdf, convPages, "converter");
}

// ---------------------------------------------------------------------------------------------
// Record text in a receipt template

class ReceiptTemplateEscaping : public test::DomainFixture {
protected:
    void TearDown() override {
        setFieldValueForKey(nullptr);
        DomainFixture::TearDown();
    }
};

// Fills every "[key]" of the template with the sampler's value; unknown keys stay.
QString fillTemplate(const QString& html, TValuesSampler& sampler) {
    static const QRegularExpression placeholder("\\[([a-z][a-zA-Z.]*)\\]");
    QString out;
    qsizetype last = 0;
    auto it = placeholder.globalMatch(html);
    while (it.hasNext()) {
        const auto m = it.next();
        out += html.mid(last, m.capturedStart() - last);
        const TSampledValue v = sampler.getValue(m.captured(1), {});
        out += v.result == rOk ? v.value : m.captured(0);
        last = m.capturedEnd();
    }
    return out + html.mid(last);
}

TEST_F(ReceiptTemplateEscaping, ARecordNameShowsLiterallyInThePdfBothWays) {
    if (!popplerInstalled()) GTEST_SKIP() << "poppler-utils not installed";
    const QString name = QStringLiteral("<b>\"x\"&'y'</b>");
    const int64_t key = item(4, {{"Name", name.toUtf8()}});
    const QString tpl =
        QStringLiteral("<html><head><title>[doc.title]</title><style>[doc.css]</style></head><body>"
                       "<h1>Schl&uuml;sselquittung</h1>"
                       "<p title=\"[item.Name]\">Schl&uuml;ssel: [item.Name]</p>"
                       "<table class=\"ListStyle\"><tr><th>Schl&uuml;ssel</th><th>Anzahl</th></tr>"
                       "<tr><td title='[item.Name]'>[item.Name]</td><td>1</td></tr></table>"
                       "<p>Empf&auml;nger: [person.name]</p></body></html>");

    TPrintOrder order;
    order.ownMargins = true;
    TValuesSampler& sampler = order.valuesSampler();
    sampler.item = key;
    sampler.title = name;
    sampler.values1 << QStringLiteral("person.name=") + name;
    const QString html = fillTemplate(tpl, sampler);
    ASSERT_FALSE(html.contains(name));
    ASSERT_FALSE(html.contains('[')) << html.toStdString();

    // In the body: the paragraph, the cell and the person; the attributes show nowhere.
    const QString literal = QStringLiteral("Schlüssel: ") + name;
    auto check = [&](const QString& pdf, int expectedNames, const char* way) {
        SCOPED_TRACE(way);
        const QString text = run(tool("pdftotext"), {"-layout", pdf, "-"});
        EXPECT_TRUE(text.contains(literal)) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Empfänger: ") + name)) << text.toStdString();
        EXPECT_EQ(text.count(name), expectedNames) << text.toStdString();
        EXPECT_FALSE(text.contains("&amp;") || text.contains("&#39;") || text.contains("&quot;"));
    };

    // The own engine, as a receipt takes it.
    TRenderOrder own;
    own.HtmlText = html.toUtf8();
    ASSERT_EQ(renderHtmlToPdfStream(own), rOk) << own.Message.toStdString();
    ASSERT_TRUE(saveRenderOrderStream(own, dir.filePath("own.pdf")));
    check(dir.filePath("own.pdf"), 3, "own engine");

    if (!converterInstalled()) GTEST_SKIP() << kNoConverter;
    setHtmlToPdfConverterPath(QString());
    order.pdfFile = dir.filePath("converter.pdf");
    ASSERT_TRUE(convertHtmlListToPdf(html, &order));
    ASSERT_TRUE(isDLLLoaded());
    // The title in the header ("[title]") as well.
    check(order.pdfFile, 4, "converter");
}

} // namespace
} // namespace clavora
