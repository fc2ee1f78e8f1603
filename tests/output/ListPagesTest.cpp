// Lists printed over many pages, by both engines, for every kind of list the program prints:
// each row stands whole on one page, its text inside its frame, and the column headings stand
// at the top of every page. Read from the engine's own page model and from the printed file
// (poppler's pdftotext -bbox).
#include "PdfProbeSupport.h"
#include "domain/ListFieldsUnit.h"
#include "foundation/ParamsUnit.h"
#include "output/HtmlToPdfUnit.h"
#include "output/OutputQuittungUnit.h"
#include "output/PrintSettingsUnit.h"
#include "output/TableUnit.h"
#include "output/wkHtmlToXDynamic.h"
#include "support/PlatformSandbox.h"

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <gtest/gtest.h>

namespace clavora {
namespace {

using test::run;
using test::tool;

// One kind of list: its column headings and the cells of row i. The first cell of every row
// starts with a word found nowhere else ("R<i>"), the last cell ends with one ("E<i>"); some
// rows wrap into several lines, so that rows of many heights meet the page breaks.
struct ListKind {
    const char* name;
    QStringList captions;
    std::function<QStringList(int)> row;
};

QString many(int i, const QString& word) {
    return i % 7 == 3 ? QStringList(12 + i % 9, word).join(u' ') : word;
}

const std::vector<ListKind>& listKinds() {
    static const std::vector<ListKind> kinds = {
        {"keys",
         {"Key", "Locking no.", "Key system", "In stock", "Total"},
         [](int i) {
             return QStringList{QStringLiteral("R%1 Key").arg(i), QStringLiteral("L-%1").arg(i % 40),
                                many(i, QStringLiteral("System1")), QString::number(i % 3),
                                QStringLiteral("1 E%1").arg(i)};
         }},
        {"persons",
         {"Name", "Department", "Personnel no.", "Remark", "Keys"},
         [](int i) {
             return QStringList{QStringLiteral("R%1 Staff 1%2").arg(i).arg(i, 4, 10, QLatin1Char('0')),
                                QStringLiteral("Dept %1").arg(i % 5), QString::number(10000 + i),
                                QStringLiteral("Demo record"),
                                many(i, QStringLiteral("Key %1 (System1)").arg(i)) +
                                    QStringLiteral(" E%1").arg(i)};
         }},
        {"doors",
         {"Door", "Building", "Room no."},
         [](int i) {
             return QStringList{QStringLiteral("R%1 Door").arg(i), many(i, QStringLiteral("Haus Nord")),
                                QStringLiteral("%1 E%2").arg(i % 300).arg(i)};
         }},
        {"cylinders",
         {"Lock cylinder", "Key system", "Locking no.", "In stock"},
         [](int i) {
             return QStringList{QStringLiteral("R%1 Cylinder").arg(i), QStringLiteral("System1"),
                                many(i, QStringLiteral("Z-%1").arg(i % 50)), QStringLiteral("2 E%1").arg(i)};
         }},
        {"key systems",
         {"Key system", "Maker", "Remark"},
         [](int i) {
             return QStringList{QStringLiteral("R%1 System").arg(i), QStringLiteral("Maker"),
                                many(i, QStringLiteral("Main building")) + QStringLiteral(" E%1").arg(i)};
         }},
        {"journal",
         {"Date", "Action", "Key", "Person", "User", "Remark"},
         [](int i) {
             return QStringList{QStringLiteral("R%1 03.03.2025").arg(i),
                                QStringLiteral("Issue"),
                                QStringLiteral("Key %1").arg(i),
                                QStringLiteral("Roth, Eva"),
                                QStringLiteral("Admin"),
                                many(i, QStringLiteral("handed over")) + QStringLiteral(" E%1").arg(i)};
         }},
        {"search hits",
         {"Found in", "Name", "Class"},
         [](int i) {
             return QStringList{QStringLiteral("R%1 Name").arg(i), many(i, QStringLiteral("Lager Süd")),
                                QStringLiteral("Key E%1").arg(i)};
         }},
    };
    return kinds;
}

// The list's page as the program fills it: the shipped list template with the table (its first
// row the headings) in the list placeholder.
QString listPage(const ListKind& kind, int rows) {
    TTable table;
    table.title = kind.name;
    TTableRow* head = table.addRow();
    head->rowKind = rkHeader;
    for (int c = 0; c < kind.captions.size(); ++c) head->setCellText(c, kind.captions[c].toUtf8());
    for (int i = 1; i <= rows; ++i) {
        const QStringList cells = kind.row(i);
        TTableRow* row = table.addRow();
        for (int c = 0; c < cells.size(); ++c) row->setCellText(c, cells[c].toUtf8());
    }
    QFile f(test::sourceRootDir() + QStringLiteral("/System/Languages/en/Templates/List.html"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    // The client's name as the database would give it.
    const QString text = QString::fromUtf8(f.readAll())
                             .replace(QStringLiteral("<!doc.licensee/>"), QStringLiteral("Stadtwerke Nord"));
    TValuesSampler values;
    values.title = QString::fromLatin1(kind.name);
    values.setListObject(&table, false);
    const TFilledTemplate filled = fillHtmlTemplate(text, values);
    values.setListObject(nullptr, false);
    return filled.ok ? filled.html : QString();
}

// The words of a printed file, page by page (pdftotext -bbox).
struct TWordBox {
    QString text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};
using TPageWords = std::vector<std::vector<TWordBox>>;

TPageWords pageWords(const QString& pdf) {
    TPageWords pages;
    QXmlStreamReader xml(run(tool("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}));
    while (!xml.atEnd()) {
        if (!xml.readNextStartElement()) continue;
        if (xml.name() == u"page") {
            pages.emplace_back();
        } else if (xml.name() == u"word" && !pages.empty()) {
            TWordBox w;
            const auto a = xml.attributes();
            w.xMin = a.value(QLatin1String("xMin")).toDouble();
            w.yMin = a.value(QLatin1String("yMin")).toDouble();
            w.xMax = a.value(QLatin1String("xMax")).toDouble();
            w.yMax = a.value(QLatin1String("yMax")).toDouble();
            w.text = xml.readElementText();
            pages.back().push_back(w);
        }
    }
    return pages;
}

// Every row on one page with its first and last word on the same band, each once; the headings
// above the rows of every page.
void expectRowsWholeAndHeadingsOnEveryPage(const ListKind& kind, int rows, const QString& pdf) {
    const TPageWords pages = pageWords(pdf);
    ASSERT_GE(pages.size(), 3u) << "a list of several pages";
    static const QRegularExpression marker(QStringLiteral("^([RE])(\\d+)$"));
    std::map<int, std::pair<int, double>> first, last; // row -> page, top
    for (size_t p = 0; p < pages.size(); ++p) {
        double firstRowTop = 1e9;
        for (const TWordBox& w : pages[p]) {
            const QRegularExpressionMatch m = marker.match(w.text);
            if (!m.hasMatch()) continue;
            auto& seen = m.captured(1) == u"R" ? first : last;
            const int row = m.captured(2).toInt();
            EXPECT_FALSE(seen.count(row)) << kind.name << ": row " << row << " printed twice";
            seen[row] = {int(p) + 1, w.yMin};
            if (m.captured(1) == u"R") firstRowTop = std::min(firstRowTop, w.yMin);
        }
        if (firstRowTop == 1e9) continue; // a page without rows (none expected)
        // Every heading stands above the page's first row.
        for (const QString& caption : kind.captions) {
            const QString word = caption.split(u' ').first();
            const bool above = std::any_of(pages[p].begin(), pages[p].end(), [&](const TWordBox& w) {
                return w.text == word && w.yMax <= firstRowTop;
            });
            EXPECT_TRUE(above) << kind.name << ": no heading \"" << caption.toStdString() << "\" on page "
                               << p + 1;
        }
    }
    ASSERT_EQ(int(first.size()), rows) << kind.name;
    ASSERT_EQ(int(last.size()), rows) << kind.name;
    for (int i = 1; i <= rows; ++i) {
        // The last cell's last word stands on the row's page, at most a few lines below its top.
        EXPECT_EQ(first[i].first, last[i].first) << kind.name << ": row " << i << " torn over two pages";
        EXPECT_GE(last[i].second + 0.5, first[i].second) << kind.name << ": row " << i;
    }
}

// The list's page through the own engine with its draw tree kept: the page model.
struct OwnEngineList {
    TPdfDocument pdf;
    THtml document;
    TPdfAdapter adapter;
    THtmlRenderer renderer;

    explicit OwnEngineList(const QByteArray& html) {
        document.parseHtml(html);
        document.loadStyles();
        adapter.setDocument(&pdf);
        adapter.addPage();
        adapter.selectPage(0, true);
        const TPrintMargins m = getMargins(nullptr);
        adapter.setMargins(m.top.toInt(), m.right.toInt(), m.bottom.toInt(), m.left.toInt());
        renderer.setOutputAdapter(&adapter, false);
        renderer.setHtml(&document, false);
        if (renderer.transferHtmlToDOM() > rOk || !renderer.layout()) return;
        renderer.placePass();
        renderer.paginatePass();
        renderer.paintPass();
    }
    // The blocks of that tag, in document order.
    std::vector<TBlockElement*> blocks(const QByteArray& name) const {
        std::vector<TBlockElement*> out;
        TXmlList* list = document.xmlList();
        for (int i = 0; i < list->count(); ++i) {
            TXmlElement* e = list->at(i);
            if (e->LowerName == name && e->Kind != tEndTag && e->DrawElement &&
                e->DrawElement->kind() == TDrawKind::Block)
                out.push_back(static_cast<TBlockElement*>(e->DrawElement));
        }
        return out;
    }
};

// The words of a block and of the blocks it holds.
void collectWords(const TBlockElement* block, std::vector<const TDrawElementBasis*>& words) {
    if (!block->elements()) return;
    for (const auto& e : block->elements()->Elements) {
        if (e->kind() == TDrawKind::Word) words.push_back(e.get());
        if (e->kind() == TDrawKind::Block) collectWords(static_cast<const TBlockElement*>(e.get()), words);
    }
}

// The own engine's page model: every row of the list (the last table of the page) on one page,
// within the writing area, its cells and their words on the row's page inside the row's frame;
// the headings stand on the first page (the printed file shows them on every page, below).
class ListPages : public ::testing::Test, protected test::PlatformSandbox {
protected:
    // The field definitions the template filling reads.
    void SetUp() override {
        QFile f(test::sourceRootDir() + QStringLiteral("/System/Fields.csv"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        ASSERT_EQ(fieldDefinitions().parse(fieldsTextToUtf8(f.readAll())), TFieldsParse::ok);
    }
    void TearDown() override { resetFieldDefinitions(); }
};

TEST_F(ListPages, TheOwnEngineKeepsEveryRowWholeInsideItsFrame) {
    for (const ListKind& kind : listKinds()) {
        SCOPED_TRACE(kind.name);
        const QString html = listPage(kind, 160);
        ASSERT_FALSE(html.isEmpty());
        OwnEngineList list(html.toUtf8());
        const int32_t pages = list.adapter.PageCount;
        ASSERT_GE(pages, 3);
        const float writingBottom = float(list.adapter.Page ? list.adapter.Page->paperHeight() : 842) -
                                    float(list.adapter.MarginBottom);
        const std::vector<TBlockElement*> tables = list.blocks("table");
        ASSERT_FALSE(tables.empty());
        const TBlockElement* table = tables.back();
        ASSERT_EQ(table->headRows().size(), 1u);
        std::set<int32_t> pagesWithRows;
        int tornRows = 0;
        for (const TBlockElement* row : list.blocks("tr")) {
            if (row->ParentBlock != table) continue;
            pagesWithRows.insert(row->Page);
            const float top = row->Y, bottom = row->Y + row->DrawnHeight;
            bool whole = row->Page > 0 && bottom <= writingBottom + 0.5f;
            std::vector<const TDrawElementBasis*> words;
            collectWords(row, words);
            for (const TDrawElementBasis* w : words)
                whole =
                    whole && w->Page == row->Page && w->Y >= top - 0.5f && w->Y + w->Height <= bottom + 0.5f;
            if (!whole) ++tornRows;
        }
        EXPECT_EQ(tornRows, 0);
        // Rows on every page, and on each page after the first the headings painted again above
        // them: the table keeps a heading page for each of them.
        EXPECT_EQ(int(pagesWithRows.size()), pages);
        EXPECT_EQ(table->headRows().front()->Page, 1);
    }
}

bool converterInstalled() {
    return checkConverterFile(kDefaultHtmlToPdfConverter) == cfOk;
}

// The printed file of each kind of list from each engine: a list longer than the long-list row
// count from the own engine, a shorter one from the converter.
TEST_F(ListPages, BothEnginesPrintEveryRowWholeOnOnePageUnderTheHeadings) {
    if (tool("pdftotext").isEmpty()) GTEST_SKIP() << "poppler-utils not installed";
    const struct {
        const char* engine;
        int rows;
    } engines[] = {{"own engine", kLongDocumentRows + 5}, {"converter", 120}};
    for (const auto& e : engines) {
        if (std::string(e.engine) == "converter" && !converterInstalled()) continue;
        for (const ListKind& kind : listKinds()) {
            SCOPED_TRACE(std::string(e.engine) + ", " + kind.name);
            TPrintOrder order;
            order.pdfFile = dir.filePath(
                QStringLiteral("%1-%2.pdf").arg(QLatin1String(e.engine), QLatin1String(kind.name)));
            order.headerLeft = QStringLiteral("[title]");
            order.footerRight = QStringLiteral("[page]/[topage]");
            const QString html = listPage(kind, e.rows);
            ASSERT_EQ(isLongDocument(QStringView(html)), e.rows > kLongDocumentRows);
            ASSERT_TRUE(convertHtmlListToPdf(html, &order)) << lastHtmlToPdfError().toStdString();
            expectRowsWholeAndHeadingsOnEveryPage(kind, e.rows, order.pdfFile);
        }
    }
}

} // namespace
} // namespace clavora
