// Lists printed over many pages, by both engines, for every kind of list the program prints:
// each row stands whole on one page, its text inside its frame, and the column headings stand
// at the top of every page. Read from the engine's own page model and from the printed file
// (poppler's pdftotext -bbox).
#include "PdfProbeSupport.h"
#include "domain/ListFieldsUnit.h"
#include "foundation/ParamsUnit.h"
#include "output/HtmlToPdfUnit.h"
#include "output/OutputQuittungUnit.h"
#include "output/PrintSelectUnit.h"
#include "output/PrintSettingsUnit.h"
#include "output/TableUnit.h"
#include "output/wkHtmlToXDynamic.h"
#include "shell/ZoomUnit.h"
#include "support/PlatformSandbox.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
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
QString listPage(const ListKind& kind, int rows, const std::function<void(TTable&)>& prepare = {}) {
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
    if (prepare) prepare(table);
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

// ---------------------------------------------------------------------------------------------
// Rows taller than the room left or than a page, in every place of a list

// A list of persons where some hold many keys, one a line: row i's first word is "R<i>", its
// last "E<i>", and line j of its keys "K<i>x<j>" (each word once in the whole list).
struct TallCase {
    const char* name;
    int rows;
    std::map<int, int> keyLines; // row -> lines of keys (others: one)
};

const std::vector<TallCase>& tallCases() {
    static const std::vector<TallCase> cases = {
        {"first row taller than a page", 40, {{1, 90}}},
        {"middle row taller than a page", 60, {{30, 90}}},
        {"last row taller than a page", 60, {{60, 90}}},
        {"a row of three pages", 12, {{6, 200}}},
        {"two thirds of a page on a continued page", 90, {{55, 32}}},
        {"rows of two thirds one after another", 12, {{3, 32}, {4, 32}, {5, 32}}},
    };
    return cases;
}

ListKind tallKind(const TallCase& c) {
    const std::map<int, int> lines = c.keyLines;
    return {"persons", {"Name", "Department", "Personnel no.", "Remark", "Keys"}, [lines](int i) {
                QStringList keys;
                const auto it = lines.find(i);
                const int n = it == lines.end() ? 1 : it->second;
                for (int j = 1; j <= n; ++j) keys << QStringLiteral("K%1x%2 (System1)").arg(i).arg(j);
                return QStringList{QStringLiteral("R%1 Staff").arg(i), QStringLiteral("Dept"),
                                   QString::number(10000 + i), QStringLiteral("Demo record"),
                                   keys.join(QStringLiteral("\r\n")) + QStringLiteral(" E%1").arg(i)};
            }};
}

// Any other kind of list with the tall rows' last cell made of lines "K<i>x<j>".
ListKind tallKind(const ListKind& kind, const TallCase& c) {
    const std::map<int, int> lines = c.keyLines;
    const auto row = kind.row;
    return {kind.name, kind.captions, [lines, row](int i) {
                QStringList cells = row(i);
                const auto it = lines.find(i);
                if (it == lines.end()) return cells;
                QStringList text;
                for (int j = 1; j <= it->second; ++j) text << QStringLiteral("K%1x%2").arg(i).arg(j);
                cells.last() = text.join(QStringLiteral("\r\n")) + QStringLiteral(" E%1").arg(i);
                return cells;
            }};
}

// The printed file: every word of every row once; each below the page head and above the page
// number; no page without rows; the headings above the rows of every page; a row on one page
// when it fits one, else starting on a page of its own (the first row: under the headings).
void expectTallRowsPrinted(const TallCase& c, const QStringList& captions, const QString& pdf,
                           double areaTop = -1, double areaBottom = -1) {
    const TPageWords pages = pageWords(pdf);
    ASSERT_FALSE(pages.empty());
    static const QRegularExpression marker(QStringLiteral("^(R|E|K)(\\d+)(?:x(\\d+))?$"));
    static const QRegularExpression pageNumber(QStringLiteral("^\\d+/\\d+$"));
    std::map<QString, int> seen;                 // word -> page
    std::map<int, std::pair<int, int>> rowPages; // row -> first, last page
    std::map<int, int> firstRowOfPage;           // page -> first row begun on it
    for (size_t p = 0; p < pages.size(); ++p) {
        const int page = int(p) + 1;
        double headBottom = areaTop, footTop = areaBottom, firstTop = 1e9;
        if (areaTop < 0) {
            footTop = 1e9;
            for (const TWordBox& w : pages[p]) {
                if (w.text == u"PAGEHEAD") headBottom = w.yMax;
                if (pageNumber.match(w.text).hasMatch()) footTop = std::min(footTop, w.yMin);
            }
            EXPECT_GT(headBottom, 0) << c.name << ": no page head on page " << page;
            EXPECT_LT(footTop, 1e9) << c.name << ": no page number on page " << page;
        }
        int markers = 0;
        for (const TWordBox& w : pages[p]) {
            const QRegularExpressionMatch m = marker.match(w.text);
            if (!m.hasMatch()) continue;
            ++markers;
            EXPECT_FALSE(seen.count(w.text)) << c.name << ": " << w.text.toStdString() << " printed twice";
            seen[w.text] = page;
            EXPECT_GE(w.yMin, headBottom) << c.name << ": " << w.text.toStdString() << " under the page head";
            EXPECT_LE(w.yMax, footTop) << c.name << ": " << w.text.toStdString() << " over the page number";
            const int row = m.captured(2).toInt();
            auto [it, added] = rowPages.try_emplace(row, page, page);
            if (!added) it->second.second = std::max(it->second.second, page);
            if (m.captured(1) == u"R") {
                if (!firstRowOfPage.count(page)) firstRowOfPage[page] = row;
                firstTop = std::min(firstTop, w.yMin);
            }
            if (m.captured(1) == u"K" || m.captured(1) == u"E") firstTop = std::min(firstTop, w.yMin);
        }
        EXPECT_GT(markers, 0) << c.name << ": page " << page << " holds no row";
        for (const QString& caption : captions) {
            const QString word = caption.split(u' ').first();
            const bool above = std::any_of(pages[p].begin(), pages[p].end(), [&](const TWordBox& w) {
                return w.text == word && w.yMax <= firstTop && w.yMin >= headBottom;
            });
            EXPECT_TRUE(above) << c.name << ": heading " << word.toStdString()
                               << " not above the rows of page " << page;
        }
    }
    for (int i = 1; i <= c.rows; ++i) {
        // A row of ordinary height has a line "K<i>x1" in the persons' list only.
        const auto it = c.keyLines.find(i);
        const int n = it != c.keyLines.end()                       ? it->second
                      : seen.count(QStringLiteral("K%1x1").arg(i)) ? 1
                                                                   : 0;
        std::vector<QString> words{QStringLiteral("R%1").arg(i)};
        for (int j = 1; j <= n; ++j) words.push_back(QStringLiteral("K%1x%2").arg(i).arg(j));
        words.push_back(QStringLiteral("E%1").arg(i));
        int lastPage = 0;
        for (const QString& w : words) {
            ASSERT_TRUE(seen.count(w)) << c.name << ": " << w.toStdString() << " is nowhere";
            EXPECT_GE(seen[w], lastPage) << c.name << ": " << w.toStdString() << " out of order";
            lastPage = seen[w];
        }
        const auto [first, last] = rowPages[i];
        if (n < 40) {
            EXPECT_EQ(first, last) << c.name << ": row " << i << " torn over pages " << first << "-" << last;
        } else if (i > 1) {
            // Taller than a page: it starts on a page of its own, right under the headings.
            EXPECT_EQ(firstRowOfPage[first], i) << c.name << ": row " << i << " does not start its page";
            EXPECT_GT(last, first) << c.name << ": row " << i;
        }
    }
}

// Every kind of list (a person's keys, a key system's remark, a journal line's remark ...) with
// its first, a middle or its last row taller than a page and rows of two thirds of a page.
std::vector<std::pair<ListKind, TallCase>> tallLists() {
    std::vector<std::pair<ListKind, TallCase>> lists;
    for (const TallCase& c : tallCases()) lists.emplace_back(tallKind(c), c);
    static const std::vector<TallCase> others = {
        {"first row taller than a page", 30, {{1, 90}}},
        {"two thirds of a page on a continued page, the last taller than a page", 70, {{50, 32}, {70, 90}}},
    };
    for (const ListKind& kind : listKinds())
        if (std::string(kind.name) != "persons")
            for (const TallCase& c : others) lists.emplace_back(tallKind(kind, c), c);
    return lists;
}

TEST_F(ListPages, RowsTallerThanTheRoomLeftOrAPageStandWholeOnceInsideThePaper) {
    if (tool("pdftotext").isEmpty()) GTEST_SKIP() << "poppler-utils not installed";
    const auto lists = tallLists();
    for (const char* engine : {"own engine", "converter"}) {
        const bool own = std::string(engine) == "own engine";
        if (!own && !converterInstalled()) continue;
        for (const auto& [kind, c] : lists) {
            SCOPED_TRACE(std::string(engine) + ", " + kind.name + ", " + c.name);
            TPrintOrder order;
            order.useOwnEngine = own;
            order.pdfFile = dir.filePath(
                QStringLiteral("%1-%2-%3.pdf")
                    .arg(QLatin1String(engine), QLatin1String(kind.name), QLatin1String(c.name)));
            order.headerLeft = QStringLiteral("PAGEHEAD [title]");
            order.headerRight = QStringLiteral("[date]");
            order.footerRight = QStringLiteral("[page]/[topage]");
            const QString html = listPage(kind, c.rows);
            ASSERT_FALSE(html.isEmpty());
            if (own) {
                // The program's own engine, as the print dialog uses it (no page head there):
                // the writing area is the paper within its margins.
                ASSERT_TRUE(renderPrintOrderPdf(html, order).ok());
                const TPrintMargins m = order.getMargins();
                constexpr double ptPerMm = 72.0 / 25.4;
                expectTallRowsPrinted(c, kind.captions, order.pdfFile, m.top.toDouble() * ptPerMm - 1,
                                      842 - m.bottom.toDouble() * ptPerMm + 1);
            } else {
                ASSERT_TRUE(convertHtmlListToPdf(html, &order)) << lastHtmlToPdfError().toStdString();
                expectTallRowsPrinted(c, kind.captions, order.pdfFile);
            }
        }
    }
}

// The own engine's page model: each word of a row stands inside the row's frame on the page it
// stands on, and no frame passes the writing area's foot.
TEST_F(ListPages, TheOwnEngineFramesEachPartOfATallRowOnItsPage) {
    for (const auto& [kind, c] : tallLists()) {
        SCOPED_TRACE(std::string(kind.name) + ", " + c.name);
        OwnEngineList list(listPage(kind, c.rows).toUtf8());
        ASSERT_GE(list.adapter.PageCount, 2);
        const float writingBottom = float(list.adapter.Page ? list.adapter.Page->paperHeight() : 842) -
                                    float(list.adapter.MarginBottom);
        const TBlockElement* table = list.blocks("table").back();
        int outside = 0, rows = 0;
        for (const TBlockElement* row : list.blocks("tr")) {
            if (row->ParentBlock != table) continue;
            ++rows;
            std::vector<const TDrawElementBasis*> words;
            collectWords(row, words);
            for (const TDrawElementBasis* w : words) {
                float top = row->Y, bottom = row->Y + row->DrawnHeight;
                if (!row->framePartOn(w->Page, top, bottom) && w->Page != row->Page) {
                    ++outside;
                    continue;
                }
                if (w->Page == row->Page) top = row->Y;
                const bool inside = w->Page > 0 && w->Y >= top - 0.5f && w->Y + w->Height <= bottom + 0.5f &&
                                    bottom <= writingBottom + 0.5f;
                if (!inside) ++outside;
            }
        }
        EXPECT_EQ(rows, c.rows + 1);
        EXPECT_EQ(outside, 0);
    }
}

// A page of the printed file as a grey picture of 1 pixel a point (pdftoppm).
QImage pagePicture(const QString& pdf, int page, const QString& dir) {
    const QString base = QStringLiteral("%1/page-%2").arg(dir).arg(page);
    run(tool("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-gray"),
                           QStringLiteral("-png"), QStringLiteral("-singlefile"), QStringLiteral("-f"),
                           QString::number(page), QStringLiteral("-l"), QString::number(page), pdf, base});
    return QImage(base + QStringLiteral(".png")).convertToFormat(QImage::Format_Grayscale8);
}

// The first pixel line from top to bottom whose pixels from left to right are nearly all dark:
// a horizontal rule (-1: none).
int ruleBetween(const QImage& picture, int top, int bottom, int left, int right) {
    for (int y = std::max(0, top); y <= std::min(bottom, picture.height() - 1); ++y) {
        int dark = 0;
        for (int x = left; x <= right; ++x) dark += qGray(picture.pixel(x, y)) < 200 ? 1 : 0;
        if (dark >= (right - left + 1) * 9 / 10) return y;
    }
    return -1;
}

// A row that goes on over pages is closed by a rule under its last line at the foot of each page
// it leaves, and on each page it goes on to its first line keeps the cell's top padding under the
// headings (as far below them as on the row's first page); in both routes.
TEST_F(ListPages, ARowGoingOnIsClosedAtEachPageFootAndGoesOnUnderItsPadding) {
    if (tool("pdftotext").isEmpty() || tool("pdftoppm").isEmpty())
        GTEST_SKIP() << "poppler-utils not installed";
    const std::vector<TallCase> cases = {
        {"middle row taller than a page", 60, {{30, 90}}},
        {"a row of three pages", 12, {{6, 200}}},
        {"first row taller than a page", 40, {{1, 90}}},
    };
    for (const char* engine : {"own engine", "converter"}) {
        const bool own = std::string(engine) == "own engine";
        if (!own && !converterInstalled()) continue;
        for (const TallCase& c : cases) {
            SCOPED_TRACE(std::string(engine) + ", " + c.name);
            const int tall = c.keyLines.begin()->first;
            TPrintOrder order;
            order.useOwnEngine = own;
            order.pdfFile =
                dir.filePath(QStringLiteral("going-on-%1-%2.pdf").arg(QLatin1String(engine)).arg(tall));
            order.footerRight = QStringLiteral("[page]/[topage]");
            const ListKind kind = tallKind(c);
            const QString html = listPage(kind, c.rows);
            ASSERT_FALSE(html.isEmpty());
            if (own)
                ASSERT_TRUE(renderPrintOrderPdf(html, order).ok());
            else
                ASSERT_TRUE(convertHtmlListToPdf(html, &order)) << lastHtmlToPdfError().toStdString();
            const TPageWords pages = pageWords(order.pdfFile);
            static const QRegularExpression marker(QStringLiteral("^(R|E|K)(\\d+)"));
            // On the row's first page: from the headings' foot to its first line, as for every row.
            double usualGap = -1;
            std::vector<int> rowPages;
            for (size_t p = 0; p < pages.size(); ++p) {
                double headFoot = -1, firstOfRow = 1e9, lastOfRow = -1, left = 1e9, right = -1;
                for (const TWordBox& w : pages[p])
                    if (w.text == u"Name") headFoot = w.yMax;
                for (const TWordBox& w : pages[p]) {
                    const QRegularExpressionMatch m = marker.match(w.text);
                    if (!m.hasMatch() || w.yMin < headFoot) continue;
                    left = std::min(left, w.xMin);
                    right = std::max(right, w.xMax);
                    if (m.captured(2).toInt() != tall) continue;
                    firstOfRow = std::min(firstOfRow, w.yMin);
                    lastOfRow = std::max(lastOfRow, w.yMax);
                }
                if (lastOfRow < 0) continue;
                ASSERT_GT(headFoot, 0) << "no headings on page " << p + 1;
                rowPages.push_back(int(p) + 1);
                if (rowPages.size() == 1) {
                    usualGap = firstOfRow - headFoot;
                } else {
                    EXPECT_GE(firstOfRow - headFoot, usualGap - 0.5)
                        << "the first line of page " << p + 1 << " sits against the headings' rule";
                }
                // Where the row goes on, a rule closes it under its last line, at most a line below.
                const QString going = QStringLiteral("K%1x").arg(tall);
                const bool goesOn = p + 1 < pages.size() &&
                                    std::any_of(pages[p + 1].begin(), pages[p + 1].end(),
                                                [&](const TWordBox& w) { return w.text.startsWith(going); });
                if (!goesOn) continue;
                const QImage picture = pagePicture(order.pdfFile, int(p) + 1, dir.path());
                ASSERT_FALSE(picture.isNull());
                EXPECT_GE(ruleBetween(picture, int(lastOfRow), int(lastOfRow) + 16, int(left), int(right)), 0)
                    << "the row stands open at the foot of page " << p + 1;
            }
            EXPECT_GE(rowPages.size(), 2u) << "the row goes on over pages";
            EXPECT_GT(usualGap, 0) << "the row starts under the headings";
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Column widths and rules of a persons list

// A persons list as the program prints it: "Staff 3<nnnn>", three keys a person, one a line
// ("Key <k> (System<k>)", joined by CR LF), and a remark that is short or a long text.
ListKind personsWithRemark(bool longRemark) {
    return {"persons", {"Name", "Department", "Personnel no.", "Remark", "Keys"}, [longRemark](int i) {
                QStringList keys;
                for (int j = 1; j <= 3; ++j) keys << QStringLiteral("Key %1 (System%1)").arg(3 * i + j);
                const QString remark =
                    longRemark && i % 4 == 1
                        ? QStringLiteral("holds the keys of the north wing and of the workshops since the "
                                         "move in spring, gives them back before the holidays and asks "
                                         "for a copy of the store key whenever the caretaker is away")
                        : QStringLiteral("Demodatensatz");
                return QStringList{QStringLiteral("Staff 3%1").arg(i, 4, 10, QLatin1Char('0')),
                                   QStringLiteral("Dept %1").arg(i % 5), QString::number(10000 + i), remark,
                                   keys.join(QStringLiteral("\r\n"))};
            }};
}

// Each name and each key line stands on one line of the printed file: the number beside its
// word ("Staff", "Key" ... "(System<k>)") on the same band, to its right.
void expectNamesAndKeyLinesWhole(const QString& pdf, int rows) {
    const TPageWords pages = pageWords(pdf);
    ASSERT_FALSE(pages.empty());
    int names = 0, keys = 0;
    for (const auto& words : pages) {
        std::map<QString, const TWordBox*> byText;
        for (const TWordBox& w : words) byText.emplace(w.text, &w);
        auto besideLeft = [&](const TWordBox& right, const QString& text) {
            return std::any_of(words.begin(), words.end(), [&](const TWordBox& w) {
                return w.text == text && std::abs(w.yMin - right.yMin) < 1 && w.xMax <= right.xMin &&
                       right.xMin - w.xMax < 8;
            });
        };
        for (int i = 1; i <= rows; ++i) {
            const auto name = byText.find(QStringLiteral("3%1").arg(i, 4, 10, QLatin1Char('0')));
            if (name != byText.end()) {
                ++names;
                EXPECT_TRUE(besideLeft(*name->second, QStringLiteral("Staff")))
                    << "name of row " << i << " broken";
            }
            for (int j = 1; j <= 3; ++j) {
                const int k = 3 * i + j;
                const auto system = byText.find(QStringLiteral("(System%1)").arg(k));
                if (system == byText.end()) continue;
                ++keys;
                EXPECT_TRUE(besideLeft(*system->second, QString::number(k)))
                    << "key " << k << " on two lines";
            }
        }
    }
    EXPECT_EQ(names, rows);
    EXPECT_EQ(keys, 3 * rows);
}

// The own engine narrows the columns that wrap (the remark) before it breaks a short name or a
// key's line; with short remarks (as the converter prints them) and with long ones.
TEST_F(ListPages, ShortCellsAndEachKeyLineStandOnOneLineBesideAWideRemark) {
    if (tool("pdftotext").isEmpty()) GTEST_SKIP() << "poppler-utils not installed";
    const struct {
        const char* engine;
        int rows;
    } engines[] = {{"own engine", kLongDocumentRows + 20}, {"converter", 60}};
    for (const auto& e : engines)
        for (const bool longRemark : {false, true}) {
            // The converter's engine takes width from every column in proportion to its text:
            // beside long remarks it breaks names as well, so it is seen with short ones.
            if (std::string(e.engine) == "converter" && (longRemark || !converterInstalled())) continue;
            SCOPED_TRACE(std::string(e.engine) + (longRemark ? ", long remarks" : ", short remarks"));
            TPrintOrder order;
            order.pdfFile = dir.filePath(
                QStringLiteral("persons-%1-%2.pdf").arg(QLatin1String(e.engine)).arg(longRemark));
            const QString html = listPage(personsWithRemark(longRemark), e.rows);
            ASSERT_EQ(isLongDocument(QStringView(html)), e.rows > kLongDocumentRows);
            ASSERT_TRUE(convertHtmlListToPdf(html, &order)) << lastHtmlToPdfError().toStdString();
            expectNamesAndKeyLinesWhole(order.pdfFile, e.rows);
        }
}

// The frame lines of the list's cells: where two cells meet, one line is drawn, not two a pixel
// apart (nor the same line twice).
TEST_F(ListPages, TheOwnEngineDrawsTheEdgeTwoCellsShareOnce) {
    OwnEngineList list(listPage(personsWithRemark(true), 40).toUtf8());
    ASSERT_GE(list.pdf.pageCount(), 2);
    int lines = 0;
    for (int32_t p = 0; p < list.pdf.pageCount(); ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        struct Rule {
            float at, from, to;
        };
        std::vector<Rule> across, down;
        for (const TExtPdfPage::Op& op : list.pdf.page(p)->ops()) {
            if (op.kind != TExtPdfPage::Op::Line) continue;
            ++lines;
            if (op.b == op.d) across.push_back({op.b, std::min(op.a, op.c), std::max(op.a, op.c)});
            if (op.a == op.c) down.push_back({op.a, std::min(op.b, op.d), std::max(op.b, op.d)});
        }
        // Two rules of one direction that overlap lie at least two pixels apart.
        for (const auto* rules : {&across, &down}) {
            int doubled = 0;
            for (size_t i = 0; i < rules->size(); ++i)
                for (size_t j = i + 1; j < rules->size(); ++j) {
                    const Rule& a = (*rules)[i];
                    const Rule& b = (*rules)[j];
                    if (std::abs(a.at - b.at) < 2 && std::min(a.to, b.to) - std::max(a.from, b.from) > 0.5f)
                        ++doubled;
                }
            EXPECT_EQ(doubled, 0) << (rules == &across ? "rules across" : "rules down");
        }
        // A rule down the table goes on from row to row: no break of a few points at a row's edge.
        std::map<int, std::vector<Rule>> byColumn;
        for (const Rule& r : down) byColumn[int(std::lround(r.at))].push_back(r);
        int breaks = 0;
        for (auto& [at, rules] : byColumn) {
            std::sort(rules.begin(), rules.end(), [](const Rule& a, const Rule& b) { return a.from < b.from; });
            for (size_t i = 1; i < rules.size(); ++i) {
                const float gap = rules[i].from - rules[i - 1].to;
                if (gap > 0.05f && gap < 4) ++breaks;
            }
        }
        EXPECT_EQ(breaks, 0) << "rules down broken at row edges";
    }
    EXPECT_GT(lines, 0);
}

// The handover protocol with as many keys as bring its signature block to the foot of a page:
// each signature line's label and the name under it stand on one page, and the list starts
// under the protocol's head; in both routes.
QString protocolPage(const QString& templateName, int keys) {
    QFile f(test::sourceRootDir() +
            QStringLiteral("/System/Languages/en/Templates/%1.html").arg(templateName));
    if (!f.open(QIODevice::ReadOnly)) return {};
    QString html = QString::fromUtf8(f.readAll());
    QString table = QStringLiteral("<table class=\"ListStyle\"><thead><tr><th>Key</th><th>Key system</th>"
                                   "<th>Issued</th></tr></thead><tbody>");
    for (int i = 1; i <= keys; ++i)
        table += QStringLiteral("<tr><td>R%1 Key</td><td>System1</td><td>03.03.2025 E%1</td></tr>").arg(i);
    table += QStringLiteral("</tbody></table>");
    html.replace(QRegularExpression(QStringLiteral("<!list[^>]*/>")), table);
    html.replace(QStringLiteral("<!person.name/>"), QStringLiteral("SIGNNAME"));
    html.replace(QStringLiteral("<!handover.user/>"), QStringLiteral("ISSUERNAME"));
    html.replace(QRegularExpression(QStringLiteral("<![a-z.]+/>")), QStringLiteral("x"));
    return html;
}

TEST_F(ListPages, ASignatureLineItsLabelAndItsNameStayTogether) {
    if (tool("pdftotext").isEmpty()) GTEST_SKIP() << "poppler-utils not installed";
    for (const char* engine : {"own engine", "converter"})
        for (const QString& form : {QStringLiteral("HandoverOverview"), QStringLiteral("ReturnOverview")}) {
            const bool own = std::string(engine) == "own engine";
            if (!own && !converterInstalled()) continue;
            int pagesSeen = 0;
            // From a protocol of one page to one whose block meets the page break at every point.
            for (int keys = 30; keys <= 46; keys += own ? 1 : 2) {
                SCOPED_TRACE(std::string(engine) + ", " + form.toStdString() + ", " + std::to_string(keys) +
                             " keys");
                TPrintOrder order;
                order.useOwnEngine = own;
                order.pdfFile = dir.filePath(
                    QStringLiteral("protocol-%1-%2-%3.pdf").arg(QLatin1String(engine), form).arg(keys));
                order.footerRight = QStringLiteral("[page]/[topage]");
                const QString html = protocolPage(form, keys);
                ASSERT_FALSE(html.isEmpty());
                if (own)
                    ASSERT_TRUE(renderPrintOrderPdf(html, order).ok());
                else
                    ASSERT_TRUE(convertHtmlListToPdf(html, &order)) << lastHtmlToPdfError().toStdString();
                const TPageWords pages = pageWords(order.pdfFile);
                pagesSeen = std::max(pagesSeen, int(pages.size()));
                std::map<QString, int> pageOf, times; // "<word><n>" -> page of its n-th time
                std::set<int> pagesWithKeys;
                for (size_t p = 0; p < pages.size(); ++p)
                    for (const TWordBox& w : pages[p]) {
                        if (w.text == u"SIGNNAME" || w.text == u"ISSUERNAME" || w.text == u"Place,")
                            pageOf[w.text + QString::number(times[w.text]++)] = int(p) + 1;
                        if (w.text.startsWith(u'R') && w.text.size() > 1 && w.text[1].isDigit())
                            pagesWithKeys.insert(int(p) + 1);
                    }
                // The person's name stands above the list and, last, under the line.
                const QString signName =
                    QStringLiteral("SIGNNAME%1").arg(times[QStringLiteral("SIGNNAME")] - 1);
                ASSERT_GE(times[QStringLiteral("SIGNNAME")], 2) << "the name under the line";
                const int signPage = pageOf[signName];
                for (const char* word : {"Place,0", "Place,1", "ISSUERNAME0"}) {
                    ASSERT_TRUE(pageOf.count(QLatin1String(word))) << word;
                    EXPECT_EQ(pageOf[QLatin1String(word)], signPage) << word << " apart from the names";
                }
                // The list starts on the first page, under the protocol's head.
                EXPECT_TRUE(pagesWithKeys.count(1)) << "the protocol's head alone on page 1";
            }
            EXPECT_GE(pagesSeen, 2) << "the block met a page break";
        }
}

// A handover protocol of any length: every page holds a line of its list (the signature page
// keeps at least the last one), every key once, and a protocol of several pages names its
// receipt and the page at the foot of each; one of one page has no such foot.
TEST_F(ListPages, EveryPageOfAProtocolHoldsAKeyLineAndNamesItsReceipt) {
    if (tool("pdftotext").isEmpty()) GTEST_SKIP() << "poppler-utils not installed";
    static const QRegularExpression keyWord(QStringLiteral("^R(\\d+)$"));
    int severalPages = 0;
    const std::pair<QString, std::pair<int, int>> forms[] = {{QStringLiteral("HandoverOverview"), {1, 60}},
                                                             {QStringLiteral("ReturnOverview"), {24, 32}}};
    for (const auto& [form, range] : forms)
        for (int keys = range.first; keys <= range.second; ++keys) {
            SCOPED_TRACE(form.toStdString() + ", " + std::to_string(keys) + " keys");
            TPrintOrder order;
            order.useOwnEngine = true;
            order.headerLeft.clear();
            order.headerRight.clear();
            order.valuesSampler().documentNumber = 4711;
            order.pdfFile = dir.filePath(QStringLiteral("receipt-%1-%2.pdf").arg(form).arg(keys));
            const QString html = protocolPage(form, keys);
            ASSERT_FALSE(html.isEmpty());
            ASSERT_TRUE(renderPrintOrderPdf(html, order).ok());
            const TPageWords pages = pageWords(order.pdfFile);
            ASSERT_FALSE(pages.empty());
            const QString foot = receiptPagesFoot(order).FooterRight;
            ASSERT_TRUE(foot.contains(QStringLiteral("4711")));
            std::multiset<int> printedKeys;
            for (size_t p = 0; p < pages.size(); ++p) {
                QStringList texts;
                int keyLines = 0;
                for (const TWordBox& w : pages[p]) {
                    texts << w.text;
                    const QRegularExpressionMatch m = keyWord.match(w.text);
                    if (m.hasMatch()) {
                        ++keyLines;
                        printedKeys.insert(m.captured(1).toInt());
                    }
                }
                EXPECT_GT(keyLines, 0) << "page " << p + 1 << " without a key line";
                const QString shownFoot = TPageHeadFoot::pageText(foot, int32_t(p) + 1, int32_t(pages.size()));
                if (pages.size() > 1)
                    EXPECT_TRUE(texts.join(u' ').contains(shownFoot))
                        << "page " << p + 1 << " does not name " << shownFoot.toStdString();
                else
                    EXPECT_FALSE(texts.contains(QStringLiteral("4711,"))) << "a foot on a single page";
            }
            severalPages += pages.size() > 1 ? 1 : 0;
            ASSERT_EQ(int(printedKeys.size()), keys);
            for (int k = 1; k <= keys; ++k) EXPECT_EQ(printedKeys.count(k), 1u) << "key " << k;
        }
    EXPECT_GT(severalPages, 0) << "protocols of several pages were printed";
}

// The keys-and-holders list with every column chosen: each heading and the last column's words
// stand inside the paper's writing width, in both routes, whichever orientation was chosen; a
// list that fits keeps the lists' font size.
TEST_F(ListPages, EveryChosenColumnOfAWideListStandsOnThePage) {
    if (tool("pdftotext").isEmpty()) GTEST_SKIP() << "poppler-utils not installed";
    const ListKind wide{"keys and holders",
                        {"Schlüssel", "Kopie-Nr.", "Schlüsselsystem", "Schlüsselart", "Bestand", "Gesamt",
                         "Datum", "Aktion", "Anzahl", "Besitzer", "Abteilung", "Personalnummer", "Bemerkung",
                         "Tür", "Gebäude", "Schrank", "Haken"},
                        [](int i) {
                            return QStringList{QStringLiteral("R%1 Generalhauptschlüssel").arg(i),
                                               QStringLiteral("K-0001"),
                                               QStringLiteral("Schließanlage-Nordcampus"),
                                               QStringLiteral("Gruppenschlüssel"),
                                               QStringLiteral("1"),
                                               QStringLiteral("12"),
                                               QStringLiteral("03.03.2025"),
                                               QStringLiteral("Ausgabe"),
                                               QStringLiteral("1"),
                                               QStringLiteral("Mustermann-Lüdenscheid, Eva"),
                                               QStringLiteral("Gebäudemanagement"),
                                               QStringLiteral("100234"),
                                               QStringLiteral("Vertretungsregelung"),
                                               QStringLiteral("Haupteingang"),
                                               QStringLiteral("Verwaltungsgebäude"),
                                               QStringLiteral("Schlüsselschrank-Pförtner"),
                                               QStringLiteral("H17 E%1").arg(i)};
                        }};
    // The converter's way grows every font size by the screen's scale: at any scale the list
    // stands on the page.
    const double savedScale = gZoomer().ScreenScale;
    struct TRestoreScale {
        double scale;
        ~TRestoreScale() { gZoomer().ScreenScale = scale; }
    } restore{savedScale};
    for (const double scale : {1.0, 1.25, 1.5, 2.0})
    for (const bool landscape : {true, false})
        for (const char* engine : {"own engine", "converter"}) {
            const bool own = std::string(engine) == "own engine";
            if (!own && !converterInstalled()) continue;
            if (own && scale != 1.0) continue; // the own engine prints the sizes as written
            SCOPED_TRACE(std::string(engine) + (landscape ? ", landscape" : ", portrait") + ", scale " +
                         std::to_string(scale));
            gZoomer().ScreenScale = scale;
            TPrintOrder order;
            order.useOwnEngine = own;
            order.landscape = landscape;
            order.pdfFile = dir.filePath(
                QStringLiteral("wide-%1-%2-%3.pdf").arg(QLatin1String(engine)).arg(landscape).arg(scale));
            const QString html = listPage(wide, 30, [&](TTable& t) { narrowTableToPage(t, order); });
            ASSERT_TRUE(html.contains(QStringLiteral("font-size:"))) << "the list is narrowed";
            if (own)
                ASSERT_TRUE(renderPrintOrderPdf(html, order).ok());
            else
                ASSERT_TRUE(convertHtmlListToPdf(html, &order)) << lastHtmlToPdfError().toStdString();
            const TPrintMargins m = order.getMargins();
            // Seventeen columns upright would be too small to read: the list turns across.
            EXPECT_TRUE(order.landscape);
            const double right = (order.landscape ? 842 : 595) - m.right.toDouble() * 72 / 25.4 + 1;
            const TPageWords pages = pageWords(order.pdfFile);
            ASSERT_FALSE(pages.empty());
            for (size_t p = 0; p < pages.size(); ++p) {
                std::set<QString> words;
                for (const TWordBox& w : pages[p]) {
                    words.insert(w.text);
                    EXPECT_LE(w.xMax, right)
                        << w.text.toStdString() << " past the page's edge on page " << p + 1;
                }
                for (const QString& caption : wide.captions)
                    EXPECT_TRUE(words.count(caption))
                        << caption.toStdString() << " missing on page " << p + 1;
            }
        }
    // A list that fits its page keeps its size.
    TPrintOrder order;
    order.landscape = true;
    EXPECT_TRUE(listPage(listKinds().front(), 5, [&](TTable& t) {
                    narrowTableToPage(t, order);
                    EXPECT_TRUE(t.htmlStyle.isEmpty());
                }).size() > 0);
}

// ---------------------------------------------------------------------------------------------
// What wraps in a list: both routes alike

// A list printed by one route: narrowed as the program narrows it, then the own engine (asked
// for) or the converter.
bool printList(const ListKind& kind, int rows, bool own, TPrintOrder& order) {
    order.useOwnEngine = own;
    const QString html = listPage(kind, rows, [&](TTable& t) { narrowTableToPage(t, order); });
    if (html.isEmpty()) return false;
    if (own) return renderPrintOrderPdf(html, order).ok();
    return convertHtmlListToPdf(html, &order);
}

// The one word of the page with that text.
const TWordBox* uniqueWord(const std::vector<TWordBox>& words, const QString& text) {
    const TWordBox* found = nullptr;
    for (const TWordBox& w : words)
        if (w.text == text) {
            if (found) return nullptr;
            found = &w;
        }
    return found;
}

// Whether a word with that text stands on the marker's line right beside it (left or right).
bool besideOnItsLine(const std::vector<TWordBox>& words, const TWordBox& marker, const QString& text, bool left) {
    return std::any_of(words.begin(), words.end(), [&](const TWordBox& w) {
        if (w.text != text || std::abs(w.yMin - marker.yMin) > 1.0) return false;
        const double gap = left ? marker.xMin - w.xMax : w.xMin - marker.xMax;
        return gap > -0.5 && gap < 12;
    });
}

// Short cells (names, dates, each line of a person's keys, "Key 234") stand on one line beside
// a long remark and beside empty columns, in both routes: the long remark wraps instead.
TEST_F(ListPages, ShortCellsStandOnOneLineBesideALongRemarkInBothRoutes) {
    if (tool("pdftotext").isEmpty()) GTEST_SKIP() << "poppler-utils not installed";
    const QString remark = QStringLiteral("The holder keeps this key for the night shift of the boiler house. ").repeated(9);
    // Each row's pairs of words that must share a line: a marker found once on its page and the
    // word standing left or right of it.
    struct TPair {
        QString marker, neighbour;
        bool neighbourLeft;
    };
    struct TCase {
        ListKind kind;
        bool landscape;
        std::function<std::vector<TPair>(int)> pairs;
    };
    const std::vector<TCase> cases = {
        {{"persons",
          {"Name", "Department", "Keys", "Remark"},
          [remark](int i) {
              QStringList keys;
              for (int j = 1; j <= 12; ++j) keys << QStringLiteral("Key K%1x%2 (System1)").arg(i).arg(j);
              return QStringList{QStringLiteral("Person P%1").arg(i), QStringLiteral("Facility management"),
                                 keys.join(QStringLiteral("\r\n")), remark};
          }},
         false,
         [](int i) {
             std::vector<TPair> p{{QStringLiteral("P%1").arg(i), QStringLiteral("Person"), true}};
             for (int j = 1; j <= 12; ++j) {
                 p.push_back({QStringLiteral("K%1x%2").arg(i).arg(j), QStringLiteral("Key"), true});
                 p.push_back({QStringLiteral("K%1x%2").arg(i).arg(j), QStringLiteral("(System1)"), false});
             }
             return p;
         }},
        {{"journal",
          {"Date", "Action", "Key", "Person", "User", "Code", "Locking system", "Remark"},
          [remark](int i) {
              return QStringList{QStringLiteral("03.03.2025 D%1").arg(i), QStringLiteral("Ret. A%1").arg(i),
                                 QStringLiteral("Key K%1").arg(i), QStringLiteral("Mustermann, N%1").arg(i),
                                 QStringLiteral("Admin"), QString(), QStringLiteral("System1"), remark};
          }},
         true,
         [](int i) {
             return std::vector<TPair>{{QStringLiteral("D%1").arg(i), QStringLiteral("03.03.2025"), true},
                                       {QStringLiteral("A%1").arg(i), QStringLiteral("Ret."), true},
                                       {QStringLiteral("K%1").arg(i), QStringLiteral("Key"), true},
                                       {QStringLiteral("N%1").arg(i), QStringLiteral("Mustermann,"), true}};
         }},
        {{"keys and holders",
          {"Key", "Copy no.", "Holder", "Department", "Cabinet", "Hook", "Deadline", "Remark"},
          [remark](int i) {
              return QStringList{QStringLiteral("Key K%1").arg(i), QString(), QStringLiteral("Roth, H%1").arg(i),
                                 QString(), QString(), QString(), QStringLiteral("31.12.2026 T%1").arg(i),
                                 remark};
          }},
         false,
         [](int i) {
             return std::vector<TPair>{{QStringLiteral("K%1").arg(i), QStringLiteral("Key"), true},
                                       {QStringLiteral("H%1").arg(i), QStringLiteral("Roth,"), true},
                                       {QStringLiteral("T%1").arg(i), QStringLiteral("31.12.2026"), true}};
         }},
    };
    constexpr int kRows = 6;
    for (const TCase& c : cases)
        for (const bool own : {true, false}) {
            if (!own && !converterInstalled()) continue;
            SCOPED_TRACE(std::string(c.kind.name) + (own ? ", own engine" : ", converter"));
            TPrintOrder order;
            order.landscape = c.landscape;
            order.pdfFile = dir.filePath(QStringLiteral("short-%1-%2.pdf").arg(QLatin1String(c.kind.name)).arg(own));
            ASSERT_TRUE(printList(c.kind, kRows, own, order)) << lastHtmlToPdfError().toStdString();
            const TPageWords pages = pageWords(order.pdfFile);
            ASSERT_FALSE(pages.empty());
            for (int i = 1; i <= kRows; ++i)
                for (const TPair& pair : c.pairs(i)) {
                    const TWordBox* marker = nullptr;
                    const std::vector<TWordBox>* page = nullptr;
                    for (const auto& words : pages)
                        if (const TWordBox* w = uniqueWord(words, pair.marker)) {
                            marker = w;
                            page = &words;
                        }
                    ASSERT_NE(marker, nullptr) << pair.marker.toStdString() << " is not on one page once";
                    EXPECT_TRUE(besideOnItsLine(*page, *marker, pair.neighbour, pair.neighbourLeft))
                        << pair.neighbour.toStdString() << " " << pair.marker.toStdString() << " broken over lines";
                }
        }
}

// A long name stands on one line beside shorter columns (a department, a building, a number) in
// the lists that print names, in both routes: the remark wraps, and an empty column's heading
// keeps its word whole.
TEST_F(ListPages, ALongNameStandsOnOneLineBesideShorterColumnsInBothRoutes) {
    if (tool("pdftotext").isEmpty()) GTEST_SKIP() << "poppler-utils not installed";
    const auto name = [](int i) { return QStringLiteral("Maximiliane Schwarzenberg-Oberhausen%1").arg(i); };
    const QString remark = QStringLiteral("Returned after the night shift of the boiler house. ").repeated(3);
    const std::vector<ListKind> kinds = {
        {"keys and holders",
         {"Key", "Copy no.", "Holder", "Department", "Building", "Deadline", "Remark"},
         [&](int i) {
             return QStringList{QStringLiteral("Key %1").arg(i), QString(), name(i), QStringLiteral("Facility Management"),
                                QStringLiteral("Haus Nord"), QStringLiteral("12/31/2026"), remark};
         }},
        {"persons",
         {"Name", "Department", "Building", "Personnel no.", "E-mail", "Keys"},
         [&](int i) {
             return QStringList{name(i), QStringLiteral("Facility Management"), QStringLiteral("Haus Nord"),
                                QString::number(10000 + i), QString(),
                                QStringLiteral("Key %1 (System1)\r\nKey %2 (System1)").arg(i).arg(i + 100)};
         }},
        {"journal",
         {"Date", "Action", "Key", "Holder", "New stock", "User", "Remark"},
         [&](int i) {
             return QStringList{QStringLiteral("12/17/2026 06:46"), QStringLiteral("Issue"), QStringLiteral("Key %1").arg(i),
                                name(i), QStringLiteral("2 / 3"), QStringLiteral("Admin"), remark};
         }},
    };
    constexpr int kRows = 6;
    for (const ListKind& kind : kinds)
        for (const bool own : {true, false}) {
            if (!own && !converterInstalled()) continue;
            SCOPED_TRACE(std::string(kind.name) + (own ? ", own engine" : ", converter"));
            TPrintOrder order;
            order.pdfFile = dir.filePath(QStringLiteral("names-%1-%2.pdf").arg(QLatin1String(kind.name)).arg(own));
            ASSERT_TRUE(printList(kind, kRows, own, order)) << lastHtmlToPdfError().toStdString();
            EXPECT_FALSE(order.landscape) << "a list that fits upright stays upright";
            const TPageWords pages = pageWords(order.pdfFile);
            ASSERT_EQ(pages.size(), 1u);
            const std::vector<TWordBox>& words = pages.front();
            for (int i = 1; i <= kRows; ++i) {
                const QString last = QStringLiteral("Schwarzenberg-Oberhausen%1").arg(i);
                const TWordBox* marker = uniqueWord(words, last);
                ASSERT_NE(marker, nullptr) << last.toStdString() << " broken or missing";
                EXPECT_TRUE(besideOnItsLine(words, *marker, QStringLiteral("Maximiliane"), true))
                    << "the name of row " << i << " broken over lines";
            }
            for (const QString& caption : kind.captions)
                for (const QString& word : caption.split(u' '))
                    EXPECT_TRUE(std::any_of(words.begin(), words.end(), [&](const TWordBox& w) { return w.text == word; }))
                        << "heading word " << word.toStdString() << " broken or missing";
        }
}

// ---------------------------------------------------------------------------------------------
// Columns as wide as what they hold

// A remark of about 90 characters whose fifteen words are found nowhere else: "r<i>x<j>".
QString remarkOfRow(int i) {
    QStringList words;
    for (int j = 1; j <= 15; ++j) words << QStringLiteral("r%1x%2").arg(i).arg(j);
    return words.join(u' ');
}

// The wide lists as the program prints them with all their fields: a marker word found once in
// the whole list beside the word it must share a line with.
struct TMarkedPair {
    QString marker, neighbour;
    bool neighbourLeft;
};
struct TWideList {
    ListKind kind;
    bool landscape;
    std::function<std::vector<TMarkedPair>(int)> pairs;
};

const std::vector<TWideList>& wideLists() {
    static const std::vector<TWideList> lists = {
        {{"keys and holders",
          {"Key", "Copy no.", "Key system", "Key type", "In stock", "Total", "Receipt", "Action", "Count", "Holder",
           "Department", "Personnel no.", "Remark", "Door", "Building", "Cabinet", "Hook"},
          [](int i) {
              return QStringList{QStringLiteral("Key K%1").arg(i),        QStringLiteral("C-%1").arg(i),
                                 QStringLiteral("Schließanlage S%1").arg(i), QStringLiteral("Gruppenschlüssel"),
                                 QStringLiteral("1"),                       QStringLiteral("12"),
                                 QStringLiteral("Receipt T%1").arg(i),      QStringLiteral("Issue"),
                                 QStringLiteral("1"),                       QStringLiteral("Holder H%1").arg(i),
                                 QStringLiteral("Gebäudemanagement"),       QStringLiteral("100234"),
                                 remarkOfRow(i),                            QString(),
                                 QString(),                                 QString(),
                                 QString()};
          }},
         true,
         [](int i) {
             return std::vector<TMarkedPair>{{QStringLiteral("K%1").arg(i), QStringLiteral("Key"), true},
                                             {QStringLiteral("S%1").arg(i), QStringLiteral("Schließanlage"), true},
                                             {QStringLiteral("T%1").arg(i), QStringLiteral("Receipt"), true},
                                             {QStringLiteral("H%1").arg(i), QStringLiteral("Holder"), true}};
         }},
        {{"persons",
          {"Name", "Department", "Personnel no.", "Address", "Phone", "E-mail", "extID", "Remark", "Keys"},
          [](int i) {
              QStringList keys;
              for (int j = 1; j <= 3; ++j) keys << QStringLiteral("Key K%1x%2 (System1)").arg(i).arg(j);
              return QStringList{QStringLiteral("Person P%1").arg(i), QStringLiteral("Facility"),
                                 QString::number(10000 + i), QString(), QString(), QString(), QString(),
                                 remarkOfRow(i), keys.join(QStringLiteral("\r\n"))};
          }},
         false,
         [](int i) {
             std::vector<TMarkedPair> p{{QStringLiteral("P%1").arg(i), QStringLiteral("Person"), true}};
             for (int j = 1; j <= 3; ++j) {
                 p.push_back({QStringLiteral("K%1x%2").arg(i).arg(j), QStringLiteral("Key"), true});
                 p.push_back({QStringLiteral("K%1x%2").arg(i).arg(j), QStringLiteral("(System1)"), false});
             }
             return p;
         }},
        {{"journal",
          {"Date", "Action", "Key", "Person", "User", "Remark"},
          [](int i) {
              return QStringList{QStringLiteral("D%1 12/17/2026 06:46").arg(i), QStringLiteral("Ret. A%1").arg(i),
                                 QStringLiteral("Key K%1").arg(i), QStringLiteral("Müller, J%1").arg(i),
                                 QStringLiteral("Admin"), remarkOfRow(i)};
          }},
         true,
         [](int i) {
             return std::vector<TMarkedPair>{{QStringLiteral("D%1").arg(i), QStringLiteral("12/17/2026"), false},
                                             {QStringLiteral("A%1").arg(i), QStringLiteral("Ret."), true},
                                             {QStringLiteral("K%1").arg(i), QStringLiteral("Key"), true},
                                             {QStringLiteral("J%1").arg(i), QStringLiteral("Müller,"), true}};
         }},
    };
    return lists;
}

// The wide lists in both routes (the converter at the screen scales it meets): every record
// once, every short cell on one line, the remark wrapping over a few lines of readable width,
// every column's heading on every page inside the paper's writing width.
TEST_F(ListPages, PrintedColumnsFollowWhatTheyHold) {
    if (tool("pdftotext").isEmpty()) GTEST_SKIP() << "poppler-utils not installed";
    const double savedScale = gZoomer().ScreenScale;
    struct TRestoreScale {
        double scale;
        ~TRestoreScale() { gZoomer().ScreenScale = scale; }
    } restore{savedScale};
    constexpr int kRows = 12;
    for (const TWideList& list : wideLists())
        for (const auto& [own, scale] : {std::pair{true, 1.0}, std::pair{false, 1.0}, std::pair{false, 2.0}}) {
            if (!own && !converterInstalled()) continue;
            SCOPED_TRACE(std::string(list.kind.name) + (own ? ", own engine" : ", converter, scale ") +
                         (own ? std::string() : std::to_string(scale)));
            gZoomer().ScreenScale = scale;
            TPrintOrder order;
            order.landscape = list.landscape;
            order.pdfFile = dir.filePath(
                QStringLiteral("columns-%1-%2-%3.pdf").arg(QLatin1String(list.kind.name)).arg(own).arg(scale));
            ASSERT_TRUE(printList(list.kind, kRows, own, order)) << lastHtmlToPdfError().toStdString();
            const TPrintMargins m = order.getMargins();
            const double right = (order.landscape ? 842 : 595) - m.right.toDouble() * 72 / 25.4 + 1;
            const TPageWords pages = pageWords(order.pdfFile);
            ASSERT_FALSE(pages.empty());
            static const QRegularExpression pageNumber(QStringLiteral("^\\d+/\\d+$"));
            for (size_t p = 0; p < pages.size(); ++p) {
                QStringList words;
                for (const TWordBox& w : pages[p]) {
                    words << w.text;
                    if (pageNumber.match(w.text).hasMatch()) continue; // the converter's page foot
                    EXPECT_LE(w.xMax, right) << w.text.toStdString() << " past the page's edge on page " << p + 1;
                }
                // An empty column is as narrow as its heading's longest word, kept whole ("E-mail").
                for (const QString& caption : list.kind.captions) {
                    const QString first = caption.split(u' ').first();
                    EXPECT_TRUE(std::any_of(words.begin(), words.end(), [&](const QString& w) { return w == first; }))
                        << "heading " << caption.toStdString() << " missing or broken on page " << p + 1;
                }
            }
            for (int i = 1; i <= kRows; ++i) {
                for (const TMarkedPair& pair : list.pairs(i)) {
                    const TWordBox* marker = nullptr;
                    const std::vector<TWordBox>* page = nullptr;
                    int found = 0;
                    for (const auto& words : pages)
                        for (const TWordBox& w : words)
                            if (w.text == pair.marker) {
                                ++found;
                                marker = &w;
                                page = &words;
                            }
                    ASSERT_EQ(found, 1) << pair.marker.toStdString() << " printed " << found << " times";
                    EXPECT_TRUE(besideOnItsLine(*page, *marker, pair.neighbour, pair.neighbourLeft))
                        << pair.neighbour.toStdString() << " " << pair.marker.toStdString() << " broken over lines";
                }
                // The remark wraps over a few lines, each holding several of its words.
                std::set<std::pair<size_t, int>> lines;
                int remarkWords = 0;
                for (size_t p = 0; p < pages.size(); ++p)
                    for (const TWordBox& w : pages[p])
                        if (w.text.startsWith(QStringLiteral("r%1x").arg(i))) {
                            ++remarkWords;
                            lines.insert({p, int(std::lround(w.yMin))});
                        }
                EXPECT_EQ(remarkWords, 15) << "the remark of row " << i;
                EXPECT_LE(lines.size(), 5u) << "the remark of row " << i << " stands too narrow";
            }
        }
}

// The size a list is printed at and whether it turns across the page are judged as printed:
// the converter grows the written sizes by the screen's scale, so the same list turns (or not)
// and prints at the same size from any screen.
TEST_F(ListPages, AListsOrientationAndPrintedSizeDoNotDependOnTheScreen) {
    const double savedScale = gZoomer().ScreenScale;
    struct TRestoreScale {
        double scale;
        ~TRestoreScale() { gZoomer().ScreenScale = scale; }
    } restore{savedScale};
    const auto writtenSize = [](const TTable& t) {
        static const QRegularExpression re(QStringLiteral("font-size:([0-9.]+)pt"));
        const QRegularExpressionMatch m = re.match(QString::fromUtf8(t.htmlStyle));
        return m.hasMatch() ? m.captured(1).toDouble() : 11.0;
    };
    for (const TWideList& list : wideLists()) {
        SCOPED_TRACE(list.kind.name);
        bool landscapeAtOne = false;
        double printedAtOne = 0;
        for (const double scale : {1.0, 1.25, 1.5, 2.0}) {
            SCOPED_TRACE(scale);
            gZoomer().ScreenScale = scale;
            TPrintOrder order;
            double written = 0;
            (void)listPage(list.kind, 12, [&](TTable& t) {
                narrowTableToPage(t, order);
                written = writtenSize(t);
            });
            const double printed = written * scale;
            if (scale == 1.0) {
                landscapeAtOne = order.landscape;
                printedAtOne = printed;
                continue;
            }
            EXPECT_EQ(order.landscape, landscapeAtOne);
            // A list narrowed at one scale prints at the same size at every other (within the
            // rounding to half points).
            if (printedAtOne < 11) {
                EXPECT_NEAR(printed, printedAtOne, 0.51);
            }
            EXPECT_GE(printed, std::min(printedAtOne, 11.0) - 0.51);
        }
    }
}

// A remark typed one item a line prints one item a line in both routes, whatever ends its lines
// (CR LF, LF or CR).
TEST_F(ListPages, ARemarksLineBreaksArePrintedInBothRoutes) {
    if (tool("pdftotext").isEmpty()) GTEST_SKIP() << "poppler-utils not installed";
    constexpr int kLines = 30;
    const ListKind kind{"remarks", {"Name", "Remark"}, [](int i) {
                            QString text;
                            static const char* const kEnds[] = {"\r\n", "\n", "\r"};
                            for (int j = 1; j <= kLines; ++j)
                                text += QStringLiteral("item Z%1x%2").arg(i).arg(j) + (j < kLines ? QLatin1String(kEnds[j % 3]) : QLatin1String());
                            return QStringList{QStringLiteral("Person %1").arg(i), text};
                        }};
    for (const bool own : {true, false}) {
        if (!own && !converterInstalled()) continue;
        SCOPED_TRACE(own ? "own engine" : "converter");
        TPrintOrder order;
        order.pdfFile = dir.filePath(QStringLiteral("remark-lines-%1.pdf").arg(own));
        ASSERT_TRUE(printList(kind, 3, own, order)) << lastHtmlToPdfError().toStdString();
        const TPageWords pages = pageWords(order.pdfFile);
        for (int i = 1; i <= 3; ++i) {
            std::pair<int, double> last{0, 0}; // page, top of the line before
            for (int j = 1; j <= kLines; ++j) {
                const QString word = QStringLiteral("Z%1x%2").arg(i).arg(j);
                std::pair<int, double> at{-1, 0};
                for (size_t p = 0; p < pages.size(); ++p)
                    if (const TWordBox* w = uniqueWord(pages[p], word)) at = {int(p), w->yMin};
                ASSERT_GE(at.first, 0) << word.toStdString() << " is nowhere";
                EXPECT_TRUE(at.first > last.first || at.second > last.second + 1)
                    << word.toStdString() << " not on a line below the one before";
                last = at;
            }
        }
    }
}

// A long unbroken word (mail addresses joined by ';', a path) neither makes the list small nor
// turns it: it wraps after its separators inside its column, in both routes, and every part of
// it is printed.
TEST_F(ListPages, ALongUnbrokenWordWrapsInsteadOfMakingTheListSmall) {
    if (tool("pdftotext").isEmpty()) GTEST_SKIP() << "poppler-utils not installed";
    QStringList addresses;
    for (int a = 1; a <= 30; ++a) addresses << QStringLiteral("a%1@x.de").arg(a);
    const QString mails = addresses.join(u';');
    const QString path = QStringLiteral("/srv/clavora/archive/2026/receipts/issued/staff/long-folder-name/receipt-0001.pdf");
    const ListKind kind{"long words", {"Name", "Mail", "File", "Key"}, [&](int i) {
                            return QStringList{QStringLiteral("Person %1").arg(i), mails, path, QStringLiteral("Key 234")};
                        }};
    for (const bool own : {true, false}) {
        if (!own && !converterInstalled()) continue;
        SCOPED_TRACE(own ? "own engine" : "converter");
        TPrintOrder order;
        order.pdfFile = dir.filePath(QStringLiteral("long-word-%1.pdf").arg(own));
        ASSERT_TRUE(printList(kind, 4, own, order)) << lastHtmlToPdfError().toStdString();
        EXPECT_FALSE(order.landscape) << "the list stays upright";
        const TPrintMargins m = order.getMargins();
        const double right = 595 - m.right.toDouble() * 72 / 25.4 + 1;
        const TPageWords pages = pageWords(order.pdfFile);
        ASSERT_FALSE(pages.empty());
        QStringList texts;
        double tallest = 0;
        for (const auto& words : pages)
            for (const TWordBox& w : words) {
                static const QRegularExpression pageNumber(QStringLiteral("^\\d+/\\d+$"));
                if (pageNumber.match(w.text).hasMatch()) continue; // the page's foot
                EXPECT_LE(w.xMax, right) << w.text.toStdString() << " past the page's edge";
                EXPECT_FALSE(w.text.contains(QChar(0x200B))) << "a break chance printed as a character";
                texts << w.text;
                if (w.text.startsWith(u"Person")) tallest = std::max(tallest, w.yMax - w.yMin);
            }
        // At the lists' size (11 pt), not narrowed.
        EXPECT_GT(tallest, 9.0);
        // Every address and every folder of the path once in each of the four rows (a line
        // may hold several of them).
        const auto countIn = [&](const QRegularExpression& re) {
            int n = 0;
            for (const QString& t : texts)
                for (auto it = re.globalMatch(t); it.hasNext(); it.next()) ++n;
            return n;
        };
        for (const QString& a : addresses)
            EXPECT_EQ(countIn(QRegularExpression(QStringLiteral("(^|;)") + QRegularExpression::escape(a) + QStringLiteral("(;|$)"))), 4)
                << a.toStdString();
        for (const char* folder : {"srv/", "clavora/", "archive/", "2026/", "receipts/", "issued/", "staff/"})
            EXPECT_EQ(countIn(QRegularExpression(QStringLiteral("(^|/)") + QLatin1String(folder))), 4) << folder;
    }
}

// A table without headings longer than the page's rest takes the title along or starts under
// it: no page holds the title alone, in both routes.
TEST_F(ListPages, NoPageHoldsTheTitleAlone) {
    if (tool("pdftotext").isEmpty()) GTEST_SKIP() << "poppler-utils not installed";
    QString rows;
    for (int i = 1; i <= 150; ++i) rows += QStringLiteral("<tr><td>R%1</td><td>Value %1</td></tr>").arg(i);
    const QString html = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
                                        "<h1>TitleWord</h1><table>%1</table></body></html>")
                             .arg(rows);
    for (const bool own : {true, false}) {
        if (!own && !converterInstalled()) continue;
        SCOPED_TRACE(own ? "own engine" : "converter");
        TPrintOrder order;
        order.useOwnEngine = own;
        order.pdfFile = dir.filePath(QStringLiteral("headless-%1.pdf").arg(own));
        if (own)
            ASSERT_TRUE(renderPrintOrderPdf(html, order).ok());
        else
            ASSERT_TRUE(convertHtmlListToPdf(html, &order)) << lastHtmlToPdfError().toStdString();
        const TPageWords pages = pageWords(order.pdfFile);
        ASSERT_GE(pages.size(), 2u);
        for (size_t p = 0; p < pages.size(); ++p) {
            const bool title = uniqueWord(pages[p], QStringLiteral("TitleWord")) != nullptr;
            const bool row = std::any_of(pages[p].begin(), pages[p].end(),
                                         [](const TWordBox& w) { return w.text.startsWith(u'R'); });
            if (title) {
                EXPECT_TRUE(row) << "the title alone on page " << p + 1;
            }
        }
    }
}

} // namespace
} // namespace clavora
