/*
 * Shows local help pages in a text browser and keeps page links and resources within one help
 * folder. A click or key on a link reaches hotClick, which lets resolveHelpLink sort the target
 * and then opens the page, scrolls, goes back or hands a web address on. Pages, pictures and style
 * sheets are read through loadResource, which checks the folder again. The page memory and the
 * viewer point at each other, and either one clears both pointers when it goes, so the memory can
 * outlast a viewer and load its page into the next.
 */
#include "shell/WebBrowserLazUnit.h"

#include "shell/UnitCV100WinFiles.h"
#include "shell/ZoomUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QTextCursor>
#include <QRegularExpression>
#include <QTextDocument>

namespace clavora {

// ---------------------------------------------------------------------------------------------
// Link resolution

namespace {

bool startsWithNoCase(const QString& text, QLatin1StringView prefix) {
    return text.startsWith(prefix, Qt::CaseInsensitive);
}

// "name:" at the start: a scheme (mailto:, file:, javascript:, also a drive letter).
bool hasScheme(const QString& text) {
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*:"));
    return scheme.match(text).hasMatch();
}

QString decoded(const QString& text) {
    return QUrl::fromPercentEncoding(text.toUtf8());
}

THelpLink refused() {
    return THelpLink{THelpLinkKind::Refused, {}, {}, {}};
}

} // namespace

bool isInsideHelpFolder(const QString& root, const QString& path) {
    if (root.isEmpty() || path.isEmpty()) return false;
    // Canonical paths have symbolic links and ".." resolved and are empty for a file that does not
    // exist, so a missing target answers false.
    const QString rootCanon = QFileInfo(root).canonicalFilePath();
    const QFileInfo target(QFileInfo(path).canonicalFilePath());
    if (rootCanon.isEmpty() || target.filePath().isEmpty() || !target.isFile()) return false;
    // The added slash keeps a neighbour out: with the root "/app/Help", "/app/Help2/a.htm" does
    // not count as inside.
    return target.filePath().startsWith(rootCanon + QLatin1Char('/'));
}

// Climbs from the file's folder to the nearest folder named "Help" in any case:
// "/app/help/en/a.htm" gives "/app/help". Without one up to the top, the file's own folder is the
// root.
QString helpRootOf(const QString& file) {
    const QString folder = QFileInfo(file).absolutePath();
    QDir dir(folder);
    do {
        if (dir.dirName().compare(QLatin1String("Help"), Qt::CaseInsensitive) == 0) return dir.absolutePath();
    } while (dir.cdUp());
    return folder;
}

THelpLink resolveHelpLink(const QString& root, const QString& currentFile, const QString& target) {
    const QString t = target.trimmed();
    if (t.isEmpty()) return {};
    // Web and history links are sorted out first, because the scheme test further down refuses
    // whatever still starts with "name:".
    if (startsWithNoCase(t, QLatin1StringView("https://")) ||
        startsWithNoCase(t, QLatin1StringView("http://"))) {
        const QUrl url(t, QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty()) return refused();
        return THelpLink{THelpLinkKind::Web, {}, {}, t};
    }
    if (startsWithNoCase(t, QLatin1StringView("javascript:history.back(")))
        return THelpLink{THelpLinkKind::HistoryBack, {}, {}, {}};
    if (t.startsWith(QLatin1Char('#'))) return THelpLink{THelpLinkKind::Anchor, {}, decoded(t.mid(1)), {}};
    if (hasScheme(t) || t.startsWith(QLatin1Char('/')) || t.startsWith(QLatin1Char('\\'))) return refused();

    QString pathPart = t;
    QString fragment;
    // The fragment is cut off before the query and both before decoding: "a.htm?x=1#top" gives the
    // fragment "top" and the path "a.htm", while a "%23" stays part of the file name.
    if (const qsizetype hash = pathPart.indexOf(QLatin1Char('#')); hash >= 0) {
        fragment = decoded(pathPart.mid(hash + 1));
        pathPart.truncate(hash);
    }
    if (const qsizetype query = pathPart.indexOf(QLatin1Char('?')); query >= 0) pathPart.truncate(query);
    // Checked once more after decoding: "%2e%2e%2f" and "%2fetc" are the same links as written out.
    QString relative = decoded(pathPart);
    // Backslashes become slashes before the split, so that "..\a.htm" also shows its ".." segment.
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (relative.isEmpty() || relative.contains(QChar(0)) || hasScheme(relative) ||
        relative.startsWith(QLatin1Char('/')))
        return refused();
    const QStringList segments = relative.split(QLatin1Char('/'));
    // A ".." is refused wherever it stands, even in "en/../a.htm", which would stay inside the
    // folder.
    if (segments.contains(QLatin1String(".."))) return refused();

    const QString rootCanon = QFileInfo(root).canonicalFilePath();
    if (root.isEmpty() || rootCanon.isEmpty()) return refused();
    // Links count from the folder of the page shown: on "/app/Help/en/a.htm", "img/b.htm" means
    // "/app/Help/en/img/b.htm". Before the first page they count from the root.
    const QString base = currentFile.isEmpty() ? root : QFileInfo(currentFile).absolutePath();
    const QString candidate = QDir::cleanPath(base + QLatin1Char('/') + relative);
    const QFileInfo info(candidate);
    if (!info.exists()) return THelpLink{THelpLinkKind::Missing, {}, {}, {}};
    const QString canon = info.canonicalFilePath();
    // A symbolic link is followed only as far as the help folder reaches.
    if (!canon.startsWith(rootCanon + QLatin1Char('/'))) return refused();
    // A folder inside the help folder exists but is no page, so it counts as missing.
    if (!QFileInfo(canon).isFile()) return THelpLink{THelpLinkKind::Missing, {}, {}, {}};
    return THelpLink{THelpLinkKind::Page, canon, fragment, {}};
}

// ---------------------------------------------------------------------------------------------
// The viewer

TAWebBrowser::TAWebBrowser(QWidget* parent) : QTextBrowser(parent) {
    setObjectName(QStringLiteral("HelpBrowser"));
    // Every link goes through hotClick: the viewer never follows one by itself.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &TAWebBrowser::anchorActivated);
    // Lines break between words only: a narrow pane scrolls sideways rather than split a word.
    setWordWrapMode(QTextOption::WordWrap);
}

TAWebBrowser::~TAWebBrowser() {
    // The memory may outlive the viewer: its pointer is cleared so that a later openPage does not
    // reach a destroyed widget. Its CurrentFile stays for the next viewer.
    if (UrlBuffer && UrlBuffer->Browser == this) UrlBuffer->Browser = nullptr;
    UrlBuffer = nullptr;
}

bool TAWebBrowser::openFile(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isFile()) return false;
    // The root must be set before setSource, which loads the page through loadResource and is
    // checked there against m_root.
    m_root = helpRootOf(path);
    if (!isInsideHelpFolder(m_root, path)) return false;
    setSource(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    return true;
}

QString TAWebBrowser::shownFile() const {
    const QUrl url = source();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

// Does no check of its own; callers pass a path already found inside the help folder. The fragment
// is set on the URL separately, since a "#" within a local path would count as part of the file
// name.
void TAWebBrowser::openInside(const QString& path, const QString& fragment) {
    QUrl url = QUrl::fromLocalFile(path);
    if (!fragment.isEmpty()) url.setFragment(fragment);
    setSource(url);
}

void TAWebBrowser::mouseReleaseEvent(QMouseEvent* event) {
    // The base class emits anchorClicked during its release handling, with the address already
    // resolved. The link as written is noted before that for anchorActivated, and cleared
    // afterwards so that a later keyboard activation does not take it for its own.
    m_clickHref = anchorAt(event->position().toPoint());
    QTextBrowser::mouseReleaseEvent(event);
    m_clickHref.clear();
}

void TAWebBrowser::anchorActivated(const QUrl& resolved) {
    QString href = m_clickHref;
    if (href.isEmpty()) {
        // From the keyboard: the link is the selected anchor under the text cursor.
        QTextCursor cursor = textCursor();
        // A cursor's format is that of the character before it: for a link selected from 10 to 15,
        // position 11 gives the format of the link's first character.
        if (cursor.hasSelection()) cursor.setPosition(cursor.selectionStart() + 1);
        href = cursor.charFormat().anchorHref();
    }
    if (!href.isEmpty()) {
        hotClick(href);
        return;
    }
    if (resolved.isLocalFile()) {
        // Only the resolved target is known: it must lie inside the help folder.
        const QString path = resolved.toLocalFile();
        if (isInsideHelpFolder(m_root, path))
            openInside(QFileInfo(path).canonicalFilePath(), resolved.fragment());
        return;
    }
    hotClick(resolved.toString(QUrl::FullyEncoded));
}

void TAWebBrowser::hotClick(const QString& target) {
    const THelpLink link = resolveHelpLink(m_root, shownFile(), target);
    switch (link.kind) {
    case THelpLinkKind::Page:
        openInside(link.path, link.fragment);
        break;
    case THelpLinkKind::Anchor:
        if (!link.fragment.isEmpty()) scrollToAnchor(link.fragment);
        break;
    case THelpLinkKind::Web:
        openWebLinkIfAllowed(link.url);
        break;
    case THelpLinkKind::HistoryBack:
        backward();
        break;
    case THelpLinkKind::Ignored:
    case THelpLinkKind::Missing:
    case THelpLinkKind::Refused:
        // A missing page is not reported; the viewer keeps what it shows.
        break;
    }
}

QVariant TAWebBrowser::loadResource(int type, const QUrl& name) {
    // Never a null answer: the document would then read the file itself, unchecked.
    const QVariant nothing = QVariant(QByteArray());
    QString path;
    if (name.isLocalFile()) {
        path = name.toLocalFile();
    } else if (name.isRelative() && name.scheme().isEmpty()) {
        // A relative picture or style sheet name follows the same rules as a link, so one that
        // leads out of the help folder comes back empty.
        const THelpLink link = resolveHelpLink(m_root, shownFile(), name.toString(QUrl::FullyEncoded));
        if (link.kind != THelpLinkKind::Page) return nothing;
        path = link.path;
    } else {
        return nothing;
    }
    if (!isInsideHelpFolder(m_root, path)) return nothing;
    QFile file(path);
    // A file over the limit is not shown in part but answered as empty; the read below is bounded
    // as well, should the file grow in between.
    if (file.size() > kMaxHelpFileSize || !file.open(QIODevice::ReadOnly)) return nothing;
    const QByteArray data = file.read(kMaxHelpFileSize);
    if (type == QTextDocument::StyleSheetResource) return QString::fromUtf8(data);
    return data;
}

TAWebBrowser* createWebBrowser(QWidget* parent) {
    auto* browser = new TAWebBrowser(parent);
    setZoomMode(browser, 4);
    return browser;
}

// ---------------------------------------------------------------------------------------------
// The page memory

TUrlBuffer::~TUrlBuffer() {
    // Clears the viewer's pointer to this memory, which the viewer's destructor would otherwise
    // still follow.
    detach();
}

// Links viewer and memory one to one: this memory lets go of its old viewer, and the new viewer's
// former memory is detached before both pointers are set. A null viewer just detaches. With the
// same viewer the linking is skipped, but load still opens the page.
void TUrlBuffer::attach(TAWebBrowser* viewer, bool load, const QString& defaultPage) {
    if (Browser != viewer) {
        detach();
        if (viewer) {
            if (viewer->UrlBuffer && viewer->UrlBuffer != this) viewer->UrlBuffer->detach();
            Browser = viewer;
            viewer->UrlBuffer = this;
        }
    }
    if (!load || !Browser) return;
    // The remembered page comes first; the default page is opened when that one is empty or no
    // longer a file, and is not noted in CurrentFile.
    if (!CurrentFile.isEmpty() && QFileInfo(CurrentFile).isFile())
        (void)Browser->openFile(CurrentFile);
    else if (!defaultPage.isEmpty() && QFileInfo(defaultPage).isFile())
        (void)Browser->openFile(defaultPage);
}

// Notes the page even without a viewer, so that a later attach with load shows it. A relative name
// counts from the folder of CurrentFile: after "/app/Help/a.htm", "b.htm" means "/app/Help/b.htm";
// with nothing remembered it fails. True means the page was noted, not that the viewer shows it.
bool TUrlBuffer::openPage(const QString& name, bool mustExist) {
    if (name.isEmpty()) return false;
    QString path = name;
    if (!QDir::isAbsolutePath(name)) {
        if (CurrentFile.isEmpty()) return false;
        path = QFileInfo(CurrentFile).absolutePath() + QLatin1Char('/') + name;
    }
    if (mustExist && !QFileInfo(path).isFile()) return false;
    CurrentFile = path;
    if (Browser) (void)Browser->openFile(path);
    return true;
}

void TUrlBuffer::detach() {
    // The viewer's pointer is cleared only while it still names this memory, so a link to another
    // one is left alone.
    if (Browser && Browser->UrlBuffer == this) Browser->UrlBuffer = nullptr;
    Browser = nullptr;
}

} // namespace clavora
