#include "output/HtmlToPdfUnit.h"

#include "foundation/BasicsUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "foundation/ParamsUnit.h"
#include "output/PrintSettingsUnit.h"
#include "output/TableUnit.h"
#include "output/wkHtmlToXDynamic.h"
#include "shell/ZoomUnit.h"
#include "support/PlatformSandbox.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <vector>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace clavora {
namespace {

// Output of a poppler tool for the file; '' when it cannot run.
QString runTool(const QString& tool, const QStringList& args) {
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(60000)) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}
QString pdfInfo(const QString& pdf) {
    return runTool(QStringLiteral("/usr/bin/pdfinfo"), {pdf});
}
QString pdfText(const QString& pdf) {
    return runTool(QStringLiteral("/usr/bin/pdftotext"),
                   {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
}
QString infoLine(const QString& info, const QString& name) {
    for (const QString& line : info.split(u'\n'))
        if (line.startsWith(name)) return line.mid(name.size()).trimmed();
    return QString();
}

bool converterInstalled() {
    return checkConverterFile(kDefaultHtmlToPdfConverter) == cfOk;
}

#define SKIP_WITHOUT_CONVERTER()                                                                             \
    if (!converterInstalled())                                                                               \
    GTEST_SKIP() << "the HTML-to-PDF converter " << kDefaultHtmlToPdfConverter.toStdString()                 \
                 << " is not installed (scripts/install-deps.sh installs it)"

class HtmlToPdfTest : public ::testing::Test, protected test::PlatformSandbox {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        order.pdfFile = dir.filePath("out.pdf");
    }
    // A small program standing in for the converter: answers "--version" and records each
    // call in calls.log; body runs for every other call.
    QString fakeConverter(const QString& name, const QString& versionAnswer, const QString& body = "exit 1") {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\necho call >> '%1'\nif [ \"$1\" = --version ]; then %2; fi\n%3\n")
                    .arg(dir.filePath("calls.log"), versionAnswer, body)
                    .toUtf8());
        f.close();
        ::chmod(QFile::encodeName(path).constData(), 0755);
        return path;
    }
    int calls() const {
        QFile f(dir.filePath("calls.log"));
        return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
    }

    TPrintOrder order;
};

const QString kTwoPages = QStringLiteral(
    "<html><head><title>Quittung Schl&uuml;ssel</title></head><body>"
    "<h1>Schl\u00FCsselausgabe Alpha</h1><table border=1><tr><td>K-100</td><td>Haupteingang</td></tr></table>"
    "<div style=\"page-break-before:always\">Bravo Unterschrift</div></body></html>");

// ---------------------------------------------------------------------------------------------
// The converter path (needs the converter)

TEST_F(HtmlToPdfTest, TwoPagesBecomeA4WithHeaderAndFooter) {
    SKIP_WITHOUT_CONVERTER();
    for (const bool landscape : {false, true}) {
        SCOPED_TRACE(landscape);
        order.landscape = landscape;
        ASSERT_TRUE(convertHtmlListToPdf(kTwoPages, &order));
        const QString info = pdfInfo(order.pdfFile);
        EXPECT_EQ(infoLine(info, "Pages:"), "2") << info.toStdString();
        // "595.92 x 841.92 pts (A4)": the converter rounds to its pixels.
        const QString size = infoLine(info, "Page size:");
        EXPECT_TRUE(size.endsWith("(A4)")) << size.toStdString();
        const double w = size.section(' ', 0, 0).toDouble(), h = size.section(' ', 2, 2).toDouble();
        EXPECT_NEAR(landscape ? h : w, 595.28, 1.0) << size.toStdString();
        EXPECT_NEAR(landscape ? w : h, 841.89, 1.0) << size.toStdString();
        const QString text = pdfText(order.pdfFile);
        const QStringList pages = text.split(u'\f');
        ASSERT_GE(pages.size(), 2);
        EXPECT_TRUE(pages[0].contains("Schl\u00FCsselausgabe Alpha")) << text.toStdString();
        EXPECT_TRUE(pages[0].contains("K-100"));
        EXPECT_TRUE(pages[0].contains("1/2"));
        EXPECT_TRUE(pages[0].contains("Quittung Schl\u00FCssel")); // "[title]" in the header
        EXPECT_TRUE(pages[1].contains("Bravo Unterschrift"));
        EXPECT_TRUE(pages[1].contains("2/2"));
    }
    EXPECT_TRUE(isDLLLoaded());
}

TEST_F(HtmlToPdfTest, SeveralDocumentsJoinInOrderIntoATemporaryPdf) {
    SKIP_WITHOUT_CONVERTER();
    order.pdfFile.clear();
    const QStringList docs{
        QStringLiteral("<p>Erstes Dokument</p>"), QString(),
        QStringLiteral("<p>Zweites Dokument</p><p style=\"page-break-before:always\">Seite drei</p>")};
    ASSERT_TRUE(convertHtmlStringsToPdf(docs, &order));
    EXPECT_TRUE(order.pdfIsTemporary);
    EXPECT_TRUE(order.pdfFile.endsWith(".pdf"));
    EXPECT_EQ(order.pdfStamp.size(), QFileInfo(order.pdfFile).size());
    EXPECT_EQ(infoLine(pdfInfo(order.pdfFile), "Pages:"), "3");
    const QString text = pdfText(order.pdfFile);
    const qsizetype first = text.indexOf("Erstes Dokument"), second = text.indexOf("Zweites Dokument"),
                    third = text.indexOf("Seite drei");
    EXPECT_GE(first, 0);
    EXPECT_GT(second, first);
    EXPECT_GT(third, second);
}

TEST_F(HtmlToPdfTest, ConverterRunsWithoutScriptsAndWithoutNetwork) {
    SKIP_WITHOUT_CONVERTER();
    const QString html = dir.filePath("hostile.htm");
    ASSERT_EQ(WriteStringToFile(
                  html, "<p>Sichtbar</p><script>document.write('SKRIPTLIEF')</script>"
                        "<img src=\"http://192.0.2.7/track.png\"><img src=\"https://example.com/x.png\">"),
              rOk);
    TConverterSession session;
    ASSERT_TRUE(session.open(kDefaultHtmlToPdfConverter, 60000)) << session.error().toStdString();
    QByteArray pdf;
    TConverterPageSetup setup;
    ASSERT_TRUE(session.convertFile(html, setup, pdf)) << session.error().toStdString();
    session.close();
    const QString pdfPath = dir.filePath("hostile.pdf");
    ASSERT_EQ(WriteStringToFile(pdfPath, pdf), rOk);
    const QString text = pdfText(pdfPath);
    EXPECT_TRUE(text.contains("Sichtbar"));
    EXPECT_FALSE(text.contains("SKRIPTLIEF"));
    EXPECT_TRUE(session.blockedRequests().contains("http://192.0.2.7/track.png"));
    EXPECT_TRUE(session.blockedRequests().contains("https://example.com/x.png"));
}

// The run's converter: started once in the background, every later job served by it (the
// starts are counted by a wrapper around the real converter), ended with the run and started
// afresh by the next job; without keeping it warm nothing starts ahead of a job.
TEST_F(HtmlToPdfTest, TheRunKeepsOneConverterWarmForItsJobs) {
    SKIP_WITHOUT_CONVERTER();
    const QString wrapper =
        fakeConverter("warm", "exec " + kDefaultHtmlToPdfConverter + " --version", "exec " + kDefaultHtmlToPdfConverter + " \"$@\"");
    setHtmlToPdfConverterPath(wrapper);
    warmUpHtmlToPdfConverter();
    EXPECT_FALSE(htmlToPdfConverterIsWarm()) << "not kept warm unless the run asks for it";
    EXPECT_EQ(calls(), 0);

    setKeepHtmlToPdfConverterWarm(true);
    warmUpHtmlToPdfConverter();
    warmUpHtmlToPdfConverter(); // the dialog opened again while it starts
    EXPECT_TRUE(htmlToPdfConverterIsWarm());
    for (const char* word : {"Erste Liste", "Zweite Liste", "Dritte Liste"}) {
        SCOPED_TRACE(word);
        order.pdfFile = dir.filePath(QString::fromLatin1(word).replace(u' ', u'_') + ".pdf");
        ASSERT_TRUE(convertHtmlListToPdf(QStringLiteral("<p>%1</p>").arg(QString::fromLatin1(word)), &order));
        EXPECT_TRUE(pdfText(order.pdfFile).contains(QString::fromLatin1(word)));
    }
    EXPECT_EQ(calls(), 1) << "one start served the three lists";
    EXPECT_TRUE(shown.requests.empty()) << "no fall-back to the own engine";

    endHtmlToPdfConverter();
    EXPECT_FALSE(htmlToPdfConverterIsWarm());
    order.pdfFile = dir.filePath("after.pdf");
    ASSERT_TRUE(convertHtmlListToPdf(QStringLiteral("<p>Danach</p>"), &order));
    EXPECT_TRUE(pdfText(order.pdfFile).contains("Danach"));
    EXPECT_EQ(calls(), 3) << "a fresh start (with its check) after the end";
    EXPECT_TRUE(htmlToPdfConverterIsWarm()) << "and kept for the next job";
    setKeepHtmlToPdfConverterWarm(false);
    EXPECT_FALSE(htmlToPdfConverterIsWarm());
}

// ---------------------------------------------------------------------------------------------
// Finding and trying the converter

TEST_F(HtmlToPdfTest, ConverterFileCheck) {
    const QString good = fakeConverter("good", "echo v");
    const QString groupWritable = fakeConverter("gw", "echo v");
    ::chmod(QFile::encodeName(groupWritable).constData(), 0775);
    const QString worldWritable = fakeConverter("ww", "echo v");
    ::chmod(QFile::encodeName(worldWritable).constData(), 0757);
    const QString plain = fakeConverter("plain", "echo v");
    ::chmod(QFile::encodeName(plain).constData(), 0644);
    const QString link = dir.filePath("link");
    ASSERT_TRUE(QFile::link(groupWritable, link));
    // A folder others may write to (no sticky bit) lets them swap the program: refused, also
    // through a link that leads there.
    ASSERT_TRUE(QDir(dir.path()).mkdir("open"));
    const QString openFolder = dir.filePath("open");
    const QString inOpen = QDir(openFolder).filePath("conv");
    ASSERT_TRUE(QFile::copy(good, inOpen));
    ::chmod(QFile::encodeName(inOpen).constData(), 0755);
    ::chmod(QFile::encodeName(openFolder).constData(), 0777);
    const QString linkIntoOpen = dir.filePath("link-open");
    ASSERT_TRUE(QFile::link(inOpen, linkIntoOpen));
    const struct {
        QString path;
        TConverterFileCheck expected;
    } cases[] = {
        {good, cfOk},
        {QStringLiteral("bin/chromium"), cfNotAbsolute},
        {QString(), cfNotAbsolute},
        {dir.filePath("missing"), cfMissing},
        {dir.path(), cfNotRegularFile},
        {groupWritable, cfWritableByOthers},
        {worldWritable, cfWritableByOthers},
        {link, cfWritableByOthers}, // the target is what runs
        {plain, cfNotExecutable},
        {inOpen, cfUnsafeFolder},
        {linkIntoOpen, cfUnsafeFolder},
    };
    for (const auto& c : cases) EXPECT_EQ(checkConverterFile(c.path), c.expected) << c.path.toStdString();
    ::chmod(QFile::encodeName(openFolder).constData(), 0755);

    setHtmlToPdfConverterPath(groupWritable);
    EXPECT_FALSE(initDLL());
    EXPECT_EQ(lastDLLError().Code, rDLLNotFound);
    EXPECT_TRUE(lastDLLError().Detail.endsWith(groupWritable));
    EXPECT_EQ(calls(), 0); // a refused file never runs
}

TEST_F(HtmlToPdfTest, TriedOnceAndAgainAfterAFailure) {
    const QString path = dir.filePath("conv");
    setHtmlToPdfConverterPath(path);
    EXPECT_FALSE(initDLL()); // missing
    EXPECT_EQ(lastDLLError().Code, rDLLNotFound);
    fakeConverter("conv", "exit 1"); // present but does not answer
    EXPECT_FALSE(initDLL());
    EXPECT_EQ(lastDLLError().Code, rDLLError);
    EXPECT_EQ(calls(), 1);
    fakeConverter("conv", "echo 'Fake 1.0'; exit 0"); // replaced without restart
    EXPECT_TRUE(initDLL());
    EXPECT_TRUE(isDLLLoaded());
    EXPECT_EQ(loadedDLLPath(), path);
    EXPECT_TRUE(initDLL());
    EXPECT_EQ(calls(), 2); // the second use does not try again
    const TStatusEntry* last = globalStatusList()->lastEntry();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->Where, "wkHtmlToXDynamic.initDLL()");
}

// The converter's answer is the conversion's: one that hangs is killed and the conversion
// fails (the own engine does not stand in), and the next conversion tries it again.
TEST_F(HtmlToPdfTest, AConverterThatHangsIsKilledAndTheConversionFails) {
    setHtmlToPdfConverterPath(fakeConverter("hang", "echo v; exit 0", "exec sleep 60"));
    setHtmlToPdfConverterTimeoutMs(400);
    int rendered = 0;
    setOwnEngineRenderer([&](const QByteArray&, const TOwnEngineOptions&, const QString& pdfPath, QString*) {
        ++rendered;
        return WriteStringToFile(pdfPath, "%PDF-1.4 own");
    });
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(convertHtmlListToPdf(QStringLiteral("<p>x</p>"), &order));
    EXPECT_LT(t.elapsed(), 20000);
    EXPECT_EQ(rendered, 0) << "the own engine does not stand in";
    EXPECT_FALSE(QFileInfo::exists(order.pdfFile));
    EXPECT_FALSE(isDLLLoaded()); // tried again next time
    EXPECT_FALSE(htmlToPdfCancelled());
    EXPECT_TRUE(lastHtmlToPdfError().contains(dir.filePath("hang"))) << lastHtmlToPdfError().toStdString();
    EXPECT_TRUE(shown.requests.empty()) << "a converter that fails a job is reported by the caller";
}

// A list goes the route its narrowing to the page decided from the list's rows, even where
// the document's rows (the template's own tables) would say otherwise; a document printed
// without that decision is judged by its rows. The decision is used once.
TEST_F(HtmlToPdfTest, AListKeepsTheRouteItsNarrowingWasPlannedFor) {
    setHtmlToPdfConverterPath(dir.filePath("no-converter"));
    int rendered = 0;
    setOwnEngineRenderer([&](const QByteArray&, const TOwnEngineOptions&, const QString& pdfPath, QString*) {
        ++rendered;
        return WriteStringToFile(pdfPath, "%PDF-1.4 own");
    });
    // The list decides: its rows with the heading, not the page's.
    for (const int bodyRows : {kLongDocumentRows - 1, kLongDocumentRows}) {
        TTable table;
        TTableRow* head = table.addRow();
        head->rowKind = rkHeader;
        head->setCellText(0, "Key");
        for (int i = 0; i < bodyRows; ++i) table.addRow()->setCellText(0, QByteArray::number(i));
        TPrintOrder listOrder;
        narrowTableToPage(table, listOrder);
        ASSERT_TRUE(listOrder.listByOwnEngine.has_value());
        EXPECT_EQ(*listOrder.listByOwnEngine, bodyRows + 1 > kLongDocumentRows) << bodyRows;
    }
    QString rows;
    for (int i = 0; i < kLongDocumentRows + 1; ++i) rows += QStringLiteral("<tr><td>%1</td></tr>").arg(i);
    const QString longPage = QStringLiteral("<html><body><table>%1</table></body></html>").arg(rows);
    const QString shortPage = QStringLiteral("<html><body><p>x</p></body></html>");
    const struct {
        const char* what;
        QString html;
        std::optional<bool> decided;
        bool ownEngine;
    } cases[] = {
        {"a long page of a list planned for the converter", longPage, false, false},
        {"a short page of a list planned for the own engine", shortPage, true, true},
        {"a long page without a plan", longPage, std::nullopt, true},
        {"a short page without a plan", shortPage, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rendered = 0;
        order.listByOwnEngine = c.decided;
        EXPECT_EQ(convertHtmlListToPdf(c.html, &order), c.ownEngine) << "no converter here";
        EXPECT_EQ(rendered, c.ownEngine ? 1 : 0);
        EXPECT_FALSE(order.listByOwnEngine.has_value()) << "used once";
    }
}

// Without the converter the conversion fails, and each try shows the loader's own box (the
// refusal with the path), not only the first of the run; an earlier PDF of that name stays.
TEST_F(HtmlToPdfTest, WithoutConverterTheConversionFailsAndEachTryShowsWhy) {
    setHtmlToPdfConverterPath(dir.filePath("no-converter"));
    int rendered = 0;
    setOwnEngineRenderer([&](const QByteArray&, const TOwnEngineOptions&, const QString& pdfPath, QString*) {
        ++rendered;
        return WriteStringToFile(pdfPath, "%PDF-1.4 own");
    });
    ASSERT_EQ(WriteStringToFile(order.pdfFile, "%PDF-1.4 earlier"), rOk);
    for (const char* html : {"<p>eins</p>", "<p>zwei</p>"}) {
        SCOPED_TRACE(html);
        const size_t before = shown.requests.size();
        EXPECT_FALSE(convertHtmlListToPdf(QString::fromUtf8(html), &order));
        ASSERT_EQ(shown.requests.size(), before + 1);
        EXPECT_EQ(shown.requests.back().type, platform::DialogType::Error);
        EXPECT_EQ(shown.requests.back().message, GetLngText(67) + u'\r' + dir.filePath("no-converter"));
    }
    EXPECT_EQ(rendered, 0);
    QByteArray pdf;
    ASSERT_EQ(ReadFileToString(pdf, order.pdfFile), rOk);
    EXPECT_EQ(pdf, "%PDF-1.4 earlier");

    // One that is there but does not answer: the other box, with the path.
    setHtmlToPdfConverterPath(fakeConverter("mute", "exit 1"));
    EXPECT_FALSE(convertHtmlListToPdf(QStringLiteral("<p>drei</p>"), &order));
    ASSERT_FALSE(shown.requests.empty());
    EXPECT_EQ(shown.requests.back().message, GetLngStrRecById(168).Text + u'\r' + dir.filePath("mute"));
}


QString keyList(int rows, const QString& title = QStringLiteral("Nordliste")) {
    QString html = QStringLiteral("<html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                                  "<body><table>")
                       .arg(title);
    for (int i = 1; i <= rows; ++i) html += QStringLiteral("<tr><td>S-%1</td><td>Flur %2</td></tr>").arg(i).arg(i % 9);
    return html + QStringLiteral("</table></body></html>");
}

QString translated(const QString& german) {
    return TranslateText(GlobalLngEnv(), german, kLangGerman).Text;
}

// The pages of a list carry its title, today's date once and "n/N": a list up to the long-list
// row count from the converter, a longer one from the own engine (the PDF's creator tells which),
// read on the first, a middle and the last page. The own engine's wait panel moved with it.
TEST_F(HtmlToPdfTest, AListHasItsTitleDateAndPageNumbersOnEveryPage) {
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/pdftotext"))) GTEST_SKIP() << "poppler-utils not installed";
    const QString today = PackedDateToText(GetLocalPackedDate());
    std::vector<int32_t> told;
    setConversionProgress([&told](int32_t percent) {
        told.push_back(percent);
        return true;
    });
    const struct {
        int rows;
        bool landscape;
        QString title;
        bool ownEngine;
    } cases[] = {
        {kLongDocumentRows - 1, false, QStringLiteral("Nordliste"), false},
        {kLongDocumentRows + 1, false, QStringLiteral("Nordliste"), true},
        // A title that carries the date: the head does not repeat it.
        {kLongDocumentRows + 1, true, QStringLiteral("Nordliste ") + today, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        if (!c.ownEngine && !converterInstalled()) continue;
        EXPECT_EQ(isLongDocument(keyList(c.rows).toUtf8()), c.ownEngine);
        told.clear();
        order.landscape = c.landscape;
        order.pdfFile = dir.filePath(QStringLiteral("list%1.pdf").arg(c.rows));
        ASSERT_TRUE(convertHtmlListToPdf(keyList(c.rows, c.title), &order)) << lastHtmlToPdfError().toStdString();
        const QString info = pdfInfo(order.pdfFile);
        EXPECT_EQ(infoLine(info, "Creator:") == QLatin1String("Clavora"), c.ownEngine) << info.toStdString();
        const int pages = infoLine(info, "Pages:").toInt();
        ASSERT_GE(pages, 5);
        const QStringList text = pdfText(order.pdfFile).split(u'\f');
        ASSERT_GE(text.size(), pages);
        for (const int page : {1, pages / 2, pages}) {
            const QString& t = text[page - 1];
            EXPECT_TRUE(t.contains(c.title)) << page << "\n" << t.toStdString();
            EXPECT_EQ(t.count(today), 1) << page << "\n" << t.toStdString();
            EXPECT_TRUE(t.contains(QStringLiteral("%1/%2").arg(page).arg(pages))) << page << "\n" << t.toStdString();
        }
        EXPECT_TRUE(text[0].contains(QStringLiteral("S-1 ")));
        EXPECT_TRUE(text[pages - 1].contains(QStringLiteral("S-%1").arg(c.rows)));
        if (c.ownEngine) {
            // The bar moved from the start to the last page, never back.
            ASSERT_FALSE(told.empty());
            EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
            EXPECT_EQ(told.front(), 0);
            EXPECT_GE(told.back(), 95);
            EXPECT_GE(std::count_if(told.begin(), told.end(), [](int32_t p) { return p > 50; }), pages);
        }
    }
    EXPECT_FALSE(isLongDocument(QByteArray("<table><tr><td>1</td></tr><TR class=a><td>2</td></TR></table>")));
    EXPECT_TRUE(shown.requests.empty());
}

// A long list cancelled through its wait panel, at the start, while it is laid out or while its
// pages are painted: the job stops at that look (it asks no more), writes no document (an
// earlier one stays as it was), says nothing, and the caller can tell; the next list is made.
TEST_F(HtmlToPdfTest, ALongListCanBeCancelledAtEveryStep) {
    const QString html = keyList(kLongDocumentRows + 1);
    const struct {
        const char* name;
        int32_t cancelFrom; // the first look at or above this share answers "cancel"
        bool earlier;
    } cases[] = {
        {"at the start", 0, false},
        {"while it is laid out", 21, true},
        {"while its pages are painted", 60, false},
        {"at the last page", 95, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        order.pdfFile = dir.filePath(QStringLiteral("cancel.pdf"));
        QFile::remove(order.pdfFile);
        if (c.earlier) {
            ASSERT_EQ(WriteStringToFile(order.pdfFile, "%PDF-1.4 earlier"), rOk);
        }
        std::vector<int32_t> told;
        int afterCancel = 0;
        bool cancelled = false;
        setConversionProgress([&](int32_t percent) {
            if (cancelled) ++afterCancel;
            told.push_back(percent);
            cancelled = cancelled || percent >= c.cancelFrom;
            return !cancelled;
        });
        EXPECT_FALSE(convertHtmlListToPdf(html, &order));
        EXPECT_TRUE(cancelled);
        EXPECT_EQ(afterCancel, 0) << "the job ends at the look that cancels";
        EXPECT_TRUE(htmlToPdfCancelled());
        EXPECT_TRUE(lastHtmlToPdfError().isEmpty());
        EXPECT_TRUE(shown.requests.empty());
        if (c.earlier) {
            QByteArray pdf;
            ASSERT_EQ(ReadFileToString(pdf, order.pdfFile), rOk);
            EXPECT_EQ(pdf, "%PDF-1.4 earlier");
        } else {
            EXPECT_FALSE(QFileInfo::exists(order.pdfFile));
        }
        EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("cancel.pdf*")}, QDir::Files).size(), c.earlier ? 1 : 0);
    }
    setConversionProgress({});
    ASSERT_TRUE(convertHtmlListToPdf(html, &order)) << lastHtmlToPdfError().toStdString();
    EXPECT_FALSE(htmlToPdfCancelled());
}

// Cancelled while the converter works on a long document given to it: the job ends at the next
// look at the button, with no document, no message, and the caller can tell; the next list is
// made.
TEST_F(HtmlToPdfTest, ALongListCanBeCancelledWhileTheConverterWorks) {
    SKIP_WITHOUT_CONVERTER();
    ASSERT_EQ(WriteStringToFile(order.pdfFile, "%PDF-1.4 earlier"), rOk);
    const QString file = dir.filePath("long.htm");
    ASSERT_EQ(WriteStringToFile(file, keyList(20000).toUtf8()), rOk);
    int asked = 0;
    setConversionProgress([&asked](int32_t percent) {
        EXPECT_EQ(percent, -1) << "the converter tells no share";
        ++asked;
        return false;
    });
    EXPECT_FALSE(convertHtmlFileToPdf({file}, &order));
    EXPECT_EQ(asked, 1) << "the first look ends it";
    EXPECT_TRUE(htmlToPdfCancelled());
    EXPECT_TRUE(shown.requests.empty());
    EXPECT_TRUE(lastHtmlToPdfError().isEmpty());
    QByteArray pdf;
    ASSERT_EQ(ReadFileToString(pdf, order.pdfFile), rOk);
    EXPECT_EQ(pdf, "%PDF-1.4 earlier") << "the earlier document stays as it was";

    setConversionProgress({});
    ASSERT_TRUE(convertHtmlListToPdf(QStringLiteral("<p>Danach</p>"), &order));
    EXPECT_FALSE(htmlToPdfCancelled());
    EXPECT_TRUE(pdfText(order.pdfFile).contains("Danach"));

    // Neither there nor cancelled: the failure names the converter, and no "DLL".
    setHtmlToPdfConverterPath(dir.filePath("no-converter"));
    EXPECT_FALSE(convertHtmlListToPdf(QStringLiteral("<p>x</p>"), &order));
    EXPECT_FALSE(htmlToPdfCancelled());
    EXPECT_TRUE(lastHtmlToPdfError().contains(dir.filePath("no-converter"))) << lastHtmlToPdfError().toStdString();
    EXPECT_FALSE(lastHtmlToPdfError().contains(QStringLiteral("DLL")));
}

// A long list that cannot be made says in words what failed (no number), and an earlier
// document of that name stays as it was.
TEST_F(HtmlToPdfTest, ALongListThatFailsSaysWhatFailed) {
    const QString html = keyList(kLongDocumentRows + 1);
    const TOwnEngineRenderer broken = [](const QByteArray&, const TOwnEngineOptions&, const QString&, QString* messages) {
        if (messages) *messages = QStringLiteral("Error parseHtml()");
        return rStructureErr;
    };
    const struct {
        const char* name;
        TOwnEngineRenderer renderer; // empty: none
        bool realEngine;
        QString target;
        QString expected;
    } cases[] = {
        // The program's own engine first: the others replace it.
        {"a folder that is not there", {}, true, dir.filePath("missing/Liste.pdf"),
         translated(QStringLiteral("Die Datei konnte nicht geschrieben werden:")) + u'\r' + dir.filePath("missing/Liste.pdf")},
        {"a page the engine cannot read", broken, false, dir.filePath("Liste.pdf"),
         translated(QStringLiteral("Die HTML-Seite der Liste ist fehlerhaft aufgebaut."))},
        {"no own engine", {}, false, dir.filePath("Liste.pdf"),
         translated(QStringLiteral("Die Druckausgabe des Programms steht nicht zur Verf\u00FCgung."))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.realEngine) setOwnEngineRenderer(c.renderer);
        order.pdfFile = c.target;
        const bool earlier = QFileInfo(c.target).absoluteDir().exists();
        if (earlier) {
            ASSERT_EQ(WriteStringToFile(c.target, "%PDF-1.4 earlier"), rOk);
        }
        EXPECT_FALSE(convertHtmlListToPdf(html, &order));
        EXPECT_FALSE(htmlToPdfCancelled());
        EXPECT_EQ(lastHtmlToPdfError(), c.expected);
        EXPECT_FALSE(lastHtmlToPdfError().contains(u'#'));
        if (earlier) {
            QByteArray pdf;
            ASSERT_EQ(ReadFileToString(pdf, c.target), rOk);
            EXPECT_EQ(pdf, "%PDF-1.4 earlier");
        } else {
            EXPECT_FALSE(QFileInfo::exists(c.target));
        }
    }
}

// A warm converter that runs out of time fails the job, says so in words, and the job does not
// run a second time on a fresh converter.
TEST_F(HtmlToPdfTest, AConverterThatRunsOutOfTimeIsNotAskedTwice) {
    const QString slow = fakeConverter("slow", "echo v; exit 0", "exec sleep 60");
    setHtmlToPdfConverterPath(slow);
    setHtmlToPdfConverterTimeoutMs(400);
    setKeepHtmlToPdfConverterWarm(true);
    warmUpHtmlToPdfConverter();
    ASSERT_TRUE(htmlToPdfConverterIsWarm());
    // The warm converter logs its start on its own time: wait for it before counting.
    QDeadlineTimer logged(30000);
    while (calls() < 1 && !logged.hasExpired()) QThread::msleep(10);
    const int started = calls();
    ASSERT_GE(started, 1);
    EXPECT_FALSE(convertHtmlListToPdf(QStringLiteral("<p>x</p>"), &order));
    EXPECT_EQ(calls(), started) << "no second converter for the job";
    EXPECT_FALSE(htmlToPdfCancelled());
    EXPECT_EQ(lastHtmlToPdfError(),
              translated(QStringLiteral("Der HTML-PDF-Konverter %1 ist nicht rechtzeitig fertig geworden.")).arg(slow));
    EXPECT_FALSE(QFileInfo::exists(order.pdfFile));
    setKeepHtmlToPdfConverterWarm(false);
}

// Joining parts into a document that exists already: a join or copy that fails leaves the
// earlier document as it was, and no half-made file beside it; one that works replaces it.
TEST_F(HtmlToPdfTest, AFailedJoinLeavesTheEarlierDocument) {
    if (!QFileInfo::exists(QStringLiteral("/usr/bin/qpdf"))) GTEST_SKIP() << "qpdf not installed";
    const QString target = dir.filePath("Liste.pdf");
    const QString broken = dir.filePath("broken.pdf");
    ASSERT_EQ(WriteStringToFile(broken, "not a pdf at all"), rOk);
    const QString missing = dir.filePath("missing.pdf");
    struct Case {
        const char* name;
        QStringList parts;
    } cases[] = {{"join of a broken part", {broken, broken}}, {"a missing part", {broken, missing}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(WriteStringToFile(target, "%PDF-1.4 earlier"), rOk);
        QString error;
        EXPECT_FALSE(mergePdfFiles(c.parts, target, &error));
        EXPECT_FALSE(error.isEmpty());
        QByteArray kept;
        ASSERT_EQ(ReadFileToString(kept, target), rOk);
        EXPECT_EQ(kept, "%PDF-1.4 earlier");
        EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("Liste.pdf*")}, QDir::Files),
                  QStringList{QStringLiteral("Liste.pdf")});
    }
    const QString one = dir.filePath("one.pdf");
    ASSERT_EQ(WriteStringToFile(one, "%PDF-1.4 new"), rOk);
    EXPECT_TRUE(mergePdfFiles({one}, target));
    QByteArray now;
    ASSERT_EQ(ReadFileToString(now, target), rOk);
    EXPECT_EQ(now, "%PDF-1.4 new");
}

// The job answers with the engine's own result, so that a caller can tell a page without html
// element from a broken one; only a written PDF is a success.
TEST_F(HtmlToPdfTest, TheOwnEngineJobAnswersTheEnginesResult) {
    const struct {
        const char* html;
        TStandardResult result;
    } cases[] = {
        {"<html><body><p>x</p></body></html>", rOk},
        {"<body>x</body>", rHtmlTagMissing},
        {"<html><body>a</body><body>b</body></html>", rForbiddenTag},
        {"<html><body><div><b>bold</div></body></html>", rStructureErr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        TRenderOrder job;
        job.HtmlText = c.html;
        EXPECT_EQ(renderHtmlToPdfStream(job), c.result);
        EXPECT_EQ(job.Stream.startsWith("%PDF"), c.result == rOk);
        if (c.result != rOk) {
            EXPECT_FALSE(job.Message.isEmpty()) << "the engine says why";
        }
    }
    // A renderer that says it wrote a file but left none is no success either.
    setOwnEngineRenderer(
        [](const QByteArray&, const TOwnEngineOptions&, const QString&, QString*) { return rOk; });
    TRenderOrder job;
    job.HtmlText = "<html></html>";
    EXPECT_GT(renderHtmlToPdfStream(job), rOk);
    EXPECT_TRUE(job.Stream.isEmpty());
}

TEST_F(HtmlToPdfTest, ArgumentsThatCannotWork) {
    EXPECT_FALSE(convertHtmlListToPdf(QString(), &order));
    EXPECT_FALSE(convertHtmlListToPdf(QStringLiteral("<p>x</p>"), nullptr));
    EXPECT_FALSE(convertHtmlStringsToPdf({QString(), QString()}, &order));
    order.pdfFile = QStringLiteral("relative.pdf");
    EXPECT_FALSE(convertHtmlFileToPdf({dir.filePath("x.htm")}, &order));
    TRenderOrder job;
    job.HtmlText = "<p>x</p>";
    EXPECT_EQ(renderHtmlToPdfStream(job), rHtmlTagMissing); // the page has no html element
    EXPECT_FALSE(saveRenderOrderStream(job, dir.filePath("x.pdf")));
    setOwnEngineRenderer(nullptr);
    job.HtmlText = "<html><body>x</body></html>";
    EXPECT_EQ(renderHtmlToPdfStream(job), rErr); // no own engine installed
    EXPECT_FALSE(saveRenderOrderStream(job, dir.filePath("x.pdf")));
}

TEST_F(HtmlToPdfTest, HeaderAndFooterTextsAreEscapedAndCarryThePageVariables) {
    TConverterPageSetup s;
    s.headerLeft = QStringLiteral("[title] <b>");
    s.headerRight = QStringLiteral("[date]");
    s.footerRight = QStringLiteral("[page]/[topage]");
    s.title = QStringLiteral("A&B <script>");
    s.date = QStringLiteral("01.02.2026");
    const QString header = converterHeaderTemplate(s);
    EXPECT_TRUE(header.contains("A&amp;B &lt;script&gt; &lt;b&gt;"));
    EXPECT_TRUE(header.contains("01.02.2026"));
    EXPECT_TRUE(converterFooterTemplate(s).contains(
        "<span class=\"pageNumber\"></span>/<span class=\"totalPages\"></span>"));

    // A list's title that carries the date already: the head shows it once.
    const struct {
        const char* title;
        const char* left;
        int dates;
    } cases[] = {
        {"Schl\u00FCssel 01.02.2026", "[title]", 1},
        {"Schl\u00FCssel", "[title]", 1},
        {"Schl\u00FCssel 01.02.2026", "Liste", 1}, // the title not in the head: the date stands
        {"Schl\u00FCssel 01.02.2026", "[title] [date]", 1},
    };
    for (const auto& c : cases) {
        s.title = QString::fromUtf8(c.title);
        s.headerLeft = QString::fromUtf8(c.left);
        EXPECT_EQ(converterHeaderTemplate(s).count(QStringLiteral("01.02.2026")), c.dates) << c.title << " / " << c.left;
    }
}

// ---------------------------------------------------------------------------------------------
// Font sizes

TEST(ZoomFontSizes, NumbersScaleUnitsAndSpacesStay) {
    const struct {
        QString in;
        double factor;
        QString out;
        int count;
    } cases[] = {
        {"p { font-size:12pt; }", 1.25, "p { font-size:15pt; }", 1},
        {"p { font-size : 11px }", 1.25, "p { font-size : 13.75px }", 1},
        {"<span style=\"font-size: 10pt\">", 1.5, "<span style=\"font-size: 15pt\">", 1},
        {"font-size is nice; font-size:8pt", 2, "font-size is nice; font-size:16pt", 1},
        {"a{font-size:12pt} b{font-size:.5em}", 2, "a{font-size:24pt} b{font-size:1em}", 2},
        {"font-size:large", 2, "font-size:large", 1},
        {"font-size:12pt", 1, "font-size:12pt", 0},
        {"font-size:12pt", 0, "font-size:12pt", 0},
        {"font-size", 2, "font-size", 0},
        {"Font-Size:12pt", 2, "Font-Size:12pt", 0},
    };
    for (const auto& c : cases) {
        QString html = c.in;
        EXPECT_EQ(zoomFontSizes(html, c.factor), c.count) << c.in.toStdString();
        EXPECT_EQ(html, c.out) << c.in.toStdString();
    }
    const TFontSizeInfo info = findFontSize(QStringLiteral("x font-size\n: 12pt;"), 1);
    EXPECT_EQ(info.Position, 3);
    EXPECT_EQ(info.ColonPosition, 13);
    EXPECT_EQ(info.NumberStart, 15);
    EXPECT_EQ(info.NumberEnd, 16);
    EXPECT_EQ(info.UnitText, "pt");
    EXPECT_TRUE(info.Valid);
    EXPECT_EQ(findFontSize(QStringLiteral("font-size  "), 1).Position, -1);
}

} // namespace
} // namespace clavora
