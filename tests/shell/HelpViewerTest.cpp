// The help viewer: links stay inside the help folder, the help file per page and language,
// and the help page shown through F1 with a link followed by a click.
#include "support/TestPaths.h"
#include "foundation/LngUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/FrameHelpUnit.h"
#include "shell/UnitCV100WinFiles.h"
#include "shell/WebBrowserLazUnit.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QFontMetrics>
#include <QTextLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

QString programSystemParent() {
    return ::clavora::test::sourceRootDir() + QLatin1Char('/');
}

// A program folder with a German and an English help folder; the English one has only its index.
class HelpFolderTest : public ::testing::Test {
protected:
    // Builds the folders first, then the files and symbolic links, and points PgmFolder at the
    // tree last. base, de and en end with a slash, since file names are appended to them directly.
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        base = tmp.path() + QLatin1Char('/');
        de = base + QStringLiteral("System/Languages/de/Help/");
        en = base + QStringLiteral("System/Languages/en/Help/");
        ASSERT_TRUE(QDir().mkpath(de + QStringLiteral("sub")));
        ASSERT_TRUE(QDir().mkpath(en));
        ASSERT_TRUE(QDir().mkpath(base + QStringLiteral("outside")));
        put(de + QStringLiteral("index.html"), "<p>Inhalt <a href=\"door.html\">T\xC3\xBCren</a></p>");
        put(de + QStringLiteral("door.html"), "<p>T\xC3\xBCren <a href=\"index.html\">Inhalt</a></p>");
        put(de + QStringLiteral("sub/page.html"), "<p>Unterseite</p>");
        put(de + QStringLiteral("help.css"), "body { color: #123456; }");
        put(en + QStringLiteral("index.html"), "<p>Contents</p>");
        put(base + QStringLiteral("secret.html"), "<p>secret</p>");
        // Three links for the path checks: link-out.html lies in the help folder but leads to a
        // file outside, link-in.html leads to a page inside, and dir-out is a folder that leads
        // outside. A test on the path text alone could not tell them apart.
        ASSERT_TRUE(QFile::link(base + QStringLiteral("secret.html"), de + QStringLiteral("link-out.html")));
        ASSERT_TRUE(QFile::link(de + QStringLiteral("door.html"), de + QStringLiteral("link-in.html")));
        ASSERT_TRUE(QFile::link(base + QStringLiteral("outside"), de + QStringLiteral("dir-out")));
        put(base + QStringLiteral("outside/page.html"), "<p>outside</p>");
        PgmSet().PgmFolder = base;
        SetUserLanguage(kLangGerman, 1);
    }
    // SetUserLanguage changes state that outlives the fixture, so the language is read again here.
    void TearDown() override { ReadUserLanguage(); }
    static void put(const QString& path, const QByteArray& data) { ASSERT_TRUE(writeAll(path, data)); }
    // Expected paths in canonical form, with symbolic links resolved; Qt returns an empty string
    // for a file that does not exist.
    QString canon(const QString& path) const { return QFileInfo(path).canonicalFilePath(); }

    ScopedPgmSet keepPgmSet;
    QTemporaryDir tmp;
    QString base, de, en;
};

TEST_F(HelpFolderTest, LinksResolveOnlyInsideTheHelpFolder) {
    const QString index = de + QStringLiteral("index.html");
    using K = THelpLinkKind;
    struct Case {
        const char* target;
        K kind;
        QString path;
        const char* fragment;
    };
    // What decides is the decoded target: sub%2Fpage.html is the page in sub, and %2Fetc%2Fpasswd
    // is refused like /etc/passwd. A .. is refused even where the result would be inside, as in
    // sub/../door.html. A folder such as sub counts as missing, and link-in.html yields the path
    // of door.html.
    const Case cases[] = {
        {"door.html", K::Page, canon(de + "door.html"), ""},
        {"door.html#steps", K::Page, canon(de + "door.html"), "steps"},
        {"sub/page.html", K::Page, canon(de + "sub/page.html"), ""},
        {"sub%2Fpage.html", K::Page, canon(de + "sub/page.html"), ""},
        {"link-in.html", K::Page, canon(de + "door.html"), ""},
        {"#keys", K::Anchor, {}, "keys"},
        {"", K::Ignored, {}, ""},
        {"missing.html", K::Missing, {}, ""},
        {"sub", K::Missing, {}, ""},
        // out of the folder, or a way round it
        {"sub/../door.html", K::Refused, {}, ""},
        {"../../en/Help/index.html", K::Refused, {}, ""},
        {"../../../../secret.html", K::Refused, {}, ""},
        {"%2e%2e/%2e%2e/%2e%2e/%2e%2e/secret.html", K::Refused, {}, ""},
        {"..%2F..%2F..%2F..%2Fsecret.html", K::Refused, {}, ""},
        {"..\\..\\..\\..\\secret.html", K::Refused, {}, ""},
        {"/etc/passwd", K::Refused, {}, ""},
        {"%2Fetc%2Fpasswd", K::Refused, {}, ""},
        {"\\\\server\\share\\x.html", K::Refused, {}, ""},
        {"link-out.html", K::Refused, {}, ""},
        {"dir-out/page.html", K::Refused, {}, ""},
        // schemes
        {"http://example.org/a", K::Web, {}, ""},
        {"HTTPS://EXAMPLE.ORG/", K::Web, {}, ""},
        {"http://", K::Refused, {}, ""},
        {"mailto:someone@example.org", K::Refused, {}, ""},
        {"file:///etc/passwd", K::Refused, {}, ""},
        {"ftp://example.org/x", K::Refused, {}, ""},
        {"javascript:alert(1)", K::Refused, {}, ""},
        {"C:\\help\\index.html", K::Refused, {}, ""},
        {"javascript:history.back()", K::HistoryBack, {}, ""},
        {"JavaScript:History.Back(-1)", K::HistoryBack, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const THelpLink link = resolveHelpLink(de, index, QString::fromUtf8(c.target));
        EXPECT_EQ(link.kind, c.kind);
        EXPECT_EQ(link.path, c.path);
        EXPECT_EQ(link.fragment, QString::fromUtf8(c.fragment));
        if (c.kind == K::Web) {
            EXPECT_EQ(link.url, QString::fromUtf8(c.target));
        }
    }
    // An absolute path is refused even when it names a page inside the folder.
    EXPECT_EQ(resolveHelpLink(de, index, de + QStringLiteral("door.html")).kind, K::Refused);
    // Relative to the page shown: a page in a subfolder reaches its neighbours only.
    EXPECT_EQ(resolveHelpLink(de, de + QStringLiteral("sub/page.html"), QStringLiteral("page.html")).path,
              canon(de + QStringLiteral("sub/page.html")));
    // Without a help folder nothing resolves.
    EXPECT_EQ(resolveHelpLink({}, index, QStringLiteral("door.html")).kind, K::Refused);
}

// Calls loadResource directly, as the document does when it needs a style sheet or a picture:
// first for a file inside the help folder, then for addresses that lead outside by path, link or
// scheme.
TEST_F(HelpFolderTest, PicturesAndStyleSheetsComeOnlyFromTheHelpFolder) {
    TAWebBrowser browser;
    ASSERT_TRUE(browser.openFile(de + QStringLiteral("index.html")));
    EXPECT_EQ(browser.helpRoot(), QDir(de).absolutePath());
    const QVariant css = browser.loadResource(QTextDocument::StyleSheetResource,
                                              QUrl::fromLocalFile(de + QStringLiteral("help.css")));
    EXPECT_TRUE(css.toString().contains(QStringLiteral("#123456")));
    for (const QUrl& url :
         {QUrl::fromLocalFile(base + QStringLiteral("secret.html")),
          QUrl::fromLocalFile(de + QStringLiteral("link-out.html")),
          QUrl::fromLocalFile(de + QStringLiteral("../../../../secret.html")),
          QUrl(QStringLiteral("http://example.org/p.png")), QUrl(QStringLiteral("../secret.html"))}) {
        SCOPED_TRACE(url.toString().toStdString());
        const QVariant v = browser.loadResource(QTextDocument::ImageResource, url);
        // Never null: a null answer would let the document read the file by itself.
        EXPECT_FALSE(v.isNull());
        EXPECT_TRUE(v.toByteArray().isEmpty());
    }
    EXPECT_FALSE(browser.openFile({}));
    EXPECT_FALSE(browser.openFile(de + QStringLiteral("missing.html")));
}

// A pane narrower than a word breaks lines between words only, never inside one.
TEST_F(HelpFolderTest, ANarrowViewerNeverSplitsAWord) {
    TAWebBrowser browser;
    ASSERT_TRUE(browser.openFile(de + QStringLiteral("door.html")));
    browser.setHtml(QStringLiteral("<p>Issue Return</p>"));
    // The width of three letters is less than either word. Breaking inside words would need more
    // than two lines; breaking at the space alone gives two.
    browser.document()->setTextWidth(QFontMetrics(browser.font()).horizontalAdvance(QStringLiteral("Iss")));
    const QTextLayout* layout = browser.document()->firstBlock().layout();
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->lineCount(), 2) << "one line per word";
}

TEST_F(HelpFolderTest, HelpFileFollowsThePageAndTheLanguage) {
    const struct {
        int page;
        const char* name;
    } names[] = {{pgLogin, "login.html"},
                 {pgBuildings, "building.html"},
                 {pgDoors, "door.html"},
                 {pgCylinders, "cylinder.html"},
                 {pgGroups, "group.html"},
                 {pgKeys, "key.html"},
                 {pgCabinets, "cabinet.html"},
                 {pgPersons, "person.html"},
                 {pgTransfer, "transfer.html"},
                 {pgLimits, "deadlines.html"},
                 {pgHistory, "logfile.html"},
                 {pgUsers, "user.html"},
                 {pgHelp, "index.html"},
                 {-1, "index.html"},
                 {13, "index.html"}};
    // Numbers such as -1 and 13 fall back to index.html, the name pgHelp has too. Only names are
    // compared here, no file is looked up.
    for (const auto& n : names) EXPECT_EQ(helpFileNameForPage(n.page), QString::fromUtf8(n.name)) << n.page;

    EXPECT_EQ(findHelpFile(QStringLiteral("door.html")), de + QStringLiteral("door.html"));
    SetUserLanguage(kLangEnglish, 1);
    EXPECT_EQ(findHelpFile(QStringLiteral("index.html")), en + QStringLiteral("index.html"));
    // Missing in English: no page, though the German one exists.
    EXPECT_EQ(findHelpFile(QStringLiteral("door.html")), QString());
    // ../de/Help/door.html would lead from the English folder to an existing German page, so a
    // mere check for existence would accept it. A name with a path in it finds nothing.
    for (const char* bad : {"nothing.html", "", "../de/Help/door.html", "sub/page.html", ".."})
        EXPECT_EQ(findHelpFile(QString::fromUtf8(bad)), QString()) << bad;

    // F1 on a page without help in this language loads nothing: the help page is shown with
    // what it showed; a page with help is loaded and its name kept.
    struct THost final : TPageHost {
        // No frames and no widget: the calls below show what reaches goToPage and helpUrlBuffer
        // without a viewer.
        TPageFrame* pageFrame(int) const override { return nullptr; }
        TPageFrame* createPageFrame(int) override { return nullptr; }
        int currentPage() const override { return current; }
        int pageBeforeHelp() const override { return -1; }
        void goToPage(int page, bool force) override { current = page, forced = force; }
        void showPages(bool) override {}
        bool isTabVisible(int) const override { return true; }
        void setTabVisible(int, bool) override {}
        void setPageControlEnabled(bool) override {}
        QWidget* mainWidget() const override { return nullptr; }
        int current = pgKeys;
        bool forced = false;
    } host;
    // The buffer keeps its content between calls, so these steps depend on their order. key.html
    // is missing in English: the result is false and the file stays empty, yet the host goes to
    // the help page.
    EXPECT_FALSE(showHelpForPage(host, pgKeys));
    EXPECT_EQ(host.current, pgHelp);
    EXPECT_TRUE(host.forced);
    EXPECT_EQ(helpUrlBuffer().CurrentFile, QString());
    // The call before left the host on pgHelp, so the starting page is set again for each step.
    host.current = pgDoors;
    EXPECT_FALSE(showHelpForPage(host, pgDoors)) << "the German page is not taken";
    EXPECT_EQ(helpUrlBuffer().CurrentFile, QString());
    host.current = pgLogin;
    // The fixture has no login.html, and still this succeeds: for the login page index.html is
    // taken, as PageName shows.
    EXPECT_TRUE(showHelpForPage(host, pgLogin));
    EXPECT_EQ(host.current, pgHelp);
    EXPECT_EQ(helpUrlBuffer().PageName, QStringLiteral("index.html"));
    EXPECT_EQ(helpUrlBuffer().CurrentFile, en + QStringLiteral("index.html"));
    // The user switches to German: the same page in German.
    SetUserLanguage(kLangGerman, 1);
    // Finds the file anew from the kept page name and the current language, so the folder changes
    // from en to de while the name stays.
    reloadHelpPage();
    EXPECT_EQ(helpUrlBuffer().CurrentFile, de + QStringLiteral("index.html"));
    // No help at all: nothing changes, the help page is shown anyway.
    PgmSet().PgmFolder = base + QStringLiteral("outside/");
    host.current = pgDoors;
    // outside/ has no System folder, so no help file can be found. CurrentFile still names the
    // German index from the reload.
    EXPECT_FALSE(showHelpForPage(host, pgDoors));
    EXPECT_EQ(host.current, pgHelp);
    EXPECT_EQ(helpUrlBuffer().CurrentFile, de + QStringLiteral("index.html"));
}

// Follows one TUrlBuffer through three viewers: the buffer keeps the page while the viewers come
// and go.
TEST_F(HelpFolderTest, PageMemoryOutlivesItsViewer) {
    TUrlBuffer buffer;
    // A relative name before any page was opened fails.
    EXPECT_FALSE(buffer.openPage(QStringLiteral("door.html"), false));
    EXPECT_FALSE(buffer.openPage(de + QStringLiteral("missing.html"), true));
    {
        TAWebBrowser viewer;
        // With no page in memory yet, attach shows the default given as its last argument and sets
        // the link back from viewer to buffer.
        buffer.attach(&viewer, true, de + QStringLiteral("index.html"));
        EXPECT_EQ(viewer.shownFile(), de + QStringLiteral("index.html"));
        EXPECT_EQ(viewer.UrlBuffer, &buffer);
        ASSERT_TRUE(buffer.openPage(de + QStringLiteral("index.html"), true));
        // The bare name is resolved against the page opened just before, so this call needs the
        // absolute one first.
        ASSERT_TRUE(buffer.openPage(QStringLiteral("door.html"), true));
        EXPECT_EQ(viewer.shownFile(), de + QStringLiteral("door.html"));
    }
    // The viewer was destroyed at the end of the block without a detach; the buffer must not keep
    // a dangling pointer.
    EXPECT_TRUE(buffer.Browser.isNull());
    // A new viewer reopens the page; when that page is gone, the default page.
    TAWebBrowser next;
    buffer.attach(&next, true, de + QStringLiteral("index.html"));
    EXPECT_EQ(next.shownFile(), de + QStringLiteral("door.html"));
    // Detached before another viewer takes over; the last check of the test sees that this
    // viewer's UrlBuffer was cleared.
    buffer.detach();
    ASSERT_TRUE(QFile::remove(de + QStringLiteral("door.html")));
    TAWebBrowser third;
    buffer.attach(&third, true, de + QStringLiteral("index.html"));
    EXPECT_EQ(third.shownFile(), de + QStringLiteral("index.html"));
    EXPECT_EQ(next.UrlBuffer, nullptr);
}

// ---------------------------------------------------------------------------------------------
// The help page on a host window, with the program's own help files.

class THelpHost final : public QWidget, public TPageHost {
public:
    THelpHost() { new QVBoxLayout(this); }
    TPageFrame* pageFrame(int page) const override { return page == pgHelp ? frame : nullptr; }
    // Makes the help page once and returns the same frame on later calls; for other pages there is
    // none. The registry must know pgHelp by then, which is why the test calls registerHelpPage
    // first.
    TPageFrame* createPageFrame(int page) override {
        if (page != pgHelp) return nullptr;
        if (!frame) {
            frame = pageRegistry().createPage(pgHelp, this);
            layout()->addWidget(frame->widget());
            frame->initFrame();
        }
        return frame;
    }
    int currentPage() const override { return current; }
    int pageBeforeHelp() const override { return before; }
    void goToPage(int page, bool) override {
        createPageFrame(page);
        // Remembers the page left, but not pgHelp itself: coming from pgDoors sets before to
        // pgDoors, and a further call while help is shown keeps it, so pageBeforeHelp still names
        // a page to return to.
        if (current != pgHelp) before = current;
        current = page;
    }
    void showPages(bool) override {}
    bool isTabVisible(int) const override { return true; }
    void setTabVisible(int, bool) override {}
    void setPageControlEnabled(bool) override {}
    QWidget* mainWidget() const override { return nullptr; }

    // Not deleted here: its widget became a child of the host when it was added to the layout.
    TPageFrame* frame = nullptr;
    int current = pgDoors;
    int before = -1;
};

// Clicks the first link with that target in the viewer.
bool clickLink(TAWebBrowser* browser, const QString& href) {
    // Text with one format forms one fragment, so a link is found by comparing the anchor of each
    // fragment, block by block.
    for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.isValid() || f.charFormat().anchorHref() != href) continue;
            QTextCursor cursor(browser->document());
            cursor.setPosition(f.position() + f.length() / 2);
            // cursorRect gives viewport coordinates, so the click goes to the viewport and not to
            // the browser widget.
            const QPoint at = browser->cursorRect(cursor).center();
            QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, at);
            // Leaves at once: the click may have loaded another page, and block and it would then
            // point into content that was replaced.
            return true;
        }
    }
    return false;
}

// Works on the help files in the source tree instead of made-up ones, so a failure here can come
// from the help texts as well as from the code.
class HelpPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        PgmSet().PgmFolder = programSystemParent();
        SetUserLanguage(kLangGerman, 1);
    }
    void TearDown() override { ReadUserLanguage(); }
    ScopedPgmSet keepPgmSet;
};

TEST_F(HelpPageTest, EveryPageHasHelpInBothLanguagesWithLinksInside) {
    // Takes the value of any href in double quotes, whatever the element, so it is not limited to
    // links the user can click.
    static const QRegularExpression hrefs(QStringLiteral("href=\"([^\"]*)\""));
    for (const char* lang : {"de", "en"}) {
        const QString folder = programSystemParent() + QStringLiteral("System/Languages/%1/Help/").arg(lang);
        for (int page = 0; page <= kPageCount; ++page) {
            const QString file = folder + helpFileNameForPage(page);
            ASSERT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
            const QString html = QString::fromUtf8(readAll(file));
            EXPECT_TRUE(html.contains(QStringLiteral("<meta charset=\"utf-8\">"))) << file.toStdString();
            for (auto m = hrefs.globalMatch(html); m.hasNext();) {
                const QString target = m.next().captured(1);
                // Only Page passes: a web address, a bare #anchor, a missing file or a way out of
                // the folder fails the test.
                EXPECT_EQ(resolveHelpLink(folder, file, target).kind, THelpLinkKind::Page)
                    << file.toStdString() << " -> " << target.toStdString();
            }
        }
    }
}

TEST_F(HelpPageTest, F1ShowsThePageHelpAndLinksAreFollowed) {
    std::vector<QString> opened;
    // Replaces the program's opener, so no real browser starts. A web address is recorded as
    // passed, a local one as an empty entry; the comma expression then returns true. The lambda
    // refers to opened, so the previous opener is put back at the end.
    const TUrlOpener previous = setUrlOpener(
        [&](const QString& url, bool isLocal) { return opened.push_back(isLocal ? QString() : url), true; });
    registerHelpPage();
    THelpHost host;
    host.resize(800, 600);
    host.show();
    // Clicks are aimed by the position of the text in the viewer, so the window must be laid out
    // and visible first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    ASSERT_TRUE(showHelpForPage(host, pgDoors));
    EXPECT_EQ(host.current, pgHelp);
    auto* page = dynamic_cast<TFrameHelp*>(host.frame);
    ASSERT_NE(page, nullptr);
    TAWebBrowser* browser = page->browser();
    ASSERT_NE(browser, nullptr);
    const auto shownName = [browser] { return QFileInfo(browser->shownFile()).fileName().toStdString(); };
    const QString help = programSystemParent() + QStringLiteral("System/Languages/de/Help/");
    EXPECT_EQ(browser->shownFile().toStdString(),
              QFileInfo(help + QStringLiteral("door.html")).absoluteFilePath().toStdString());
    EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("T\u00FCren")));
    // The page's style sheet comes from the help folder: the heading has its colour.
    const QTextBlock heading =
        browser->document()->findBlock(browser->toPlainText().indexOf(QStringLiteral("T\u00FCren")));
    // The colour is set by the style sheet alone; the default text colour here would mean that the
    // sheet was not loaded.
    EXPECT_EQ(heading.begin().fragment().charFormat().foreground().color(), QColor(0x1f, 0x4e, 0x79));
    EXPECT_EQ(page->backButton()->text(), QStringLiteral("zur\u00FCck zur letzten Karteikarte"));

    // A click on the contents link opens the index; the index leads on to a page.
    QCoreApplication::processEvents();
    ASSERT_TRUE(clickLink(browser, QStringLiteral("index.html")));
    EXPECT_EQ(browser->shownFile().toStdString(),
              QFileInfo(help + QStringLiteral("index.html")).absoluteFilePath().toStdString());
    ASSERT_TRUE(clickLink(browser, QStringLiteral("key.html")));
    EXPECT_EQ(shownName(), std::string("key.html"));
    // The script link is handled as a step back in the page history: key.html gives way to
    // index.html, the page before it.
    browser->hotClick(QStringLiteral("javascript:history.back()"));
    EXPECT_EQ(shownName(), std::string("index.html"));
    // From the keyboard: Tab to the first link of the index (the login help), Enter.
    browser->setFocus();
    // Tab searches from the cursor, so it must stand at the start to reach the first link.
    browser->moveCursor(QTextCursor::Start);
    QTest::keyClick(browser, Qt::Key_Tab);
    QTest::keyClick(browser, Qt::Key_Return);
    EXPECT_EQ(shownName(), std::string("login.html"));
    // Back from login.html to the index, the page the next checks expect to see unchanged.
    browser->backward();

    // Refused links leave the page; web links go to the desktop's browser only.
    for (const char* target :
         {"../../en/Help/index.html", "/etc/passwd", "mailto:a@example.org", "file:///etc/passwd"})
        browser->hotClick(QString::fromUtf8(target));
    EXPECT_EQ(shownName(), std::string("index.html"));
    // Refused targets are not handed to the opener either, so the mailto address does not reach
    // the desktop.
    EXPECT_TRUE(opened.empty());
    browser->hotClick(QStringLiteral("HTTP://example.org/clavora"));
    EXPECT_EQ(opened, std::vector<QString>{QStringLiteral("HTTP://example.org/clavora")});

    // A second set-up does not reload the start page.
    page->showHelpIndex();
    EXPECT_EQ(page->browser(), browser);
    EXPECT_EQ(shownName(), std::string("index.html"));

    // Back to the page the user came from.
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    // goToPage stored pgDoors when help was opened, and the clicks inside the viewer have not
    // changed it.
    EXPECT_EQ(host.current, pgDoors);
    setUrlOpener(previous);
}

} // namespace
} // namespace clavora::test
