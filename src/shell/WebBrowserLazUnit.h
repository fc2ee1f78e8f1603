#pragma once
// The viewer of the program's local HTML help (TAWebBrowser) and the memory of the page shown
// in a viewer (TUrlBuffer).
//
// A viewer shows files of one help folder only: the folder it was opened on by the shell. A
// link on a page is resolved against that folder; a link that leaves it (".." segments, an
// absolute path, a symbolic link pointing outside) is refused, and so are pictures and style
// sheets outside it. Web links (http, https) go to the desktop's browser; other schemes are
// refused.
#include <QPointer>
#include <QString>
#include <QTextBrowser>
#include <QUrl>
#include <QVariant>

class QWidget;

namespace clavora {

class TUrlBuffer;

// ---------------------------------------------------------------------------------------------
// Link resolution (no widgets)

enum class THelpLinkKind {
    Ignored,     // empty link
    Page,        // a file inside the help folder: path
    Anchor,      // a place on the shown page: fragment
    Web,         // an http or https address for the desktop's browser: url
    HistoryBack, // "javascript:history.back(…"
    Missing,     // a name inside the help folder that is no file
    Refused,     // a link out of the help folder or of another scheme
};

struct THelpLink {
    THelpLinkKind kind = THelpLinkKind::Ignored;
    QString path;     // Page: the file's canonical path
    QString fragment; // Page and Anchor: the place on the page ('' for none)
    QString url;      // Web: the address as written
};

// Resolves the link target of a page (as written in its href, percent-encoded) shown from
// currentFile ('' for none: relative to root) inside the help folder root.
THelpLink resolveHelpLink(const QString& root, const QString& currentFile, const QString& target);
// Whether path names an existing file inside root, after following symbolic links.
bool isInsideHelpFolder(const QString& root, const QString& path);
// The help folder a page of the shell lies in: the nearest folder above it named "Help"
// (case ignored), else the page's own folder.
QString helpRootOf(const QString& file);

// Pages, pictures and style sheets of the help are read up to this size.
constexpr qint64 kMaxHelpFileSize = 4 * 1024 * 1024;

// ---------------------------------------------------------------------------------------------
// The viewer

class TAWebBrowser final : public QTextBrowser {
    Q_OBJECT
public:
    explicit TAWebBrowser(QWidget* parent = nullptr);
    ~TAWebBrowser() override;

    // Shows the file (a full path from the shell) and takes its help folder as the folder the
    // links stay in; false for an empty or missing path.
    bool openFile(const QString& path);
    // The link handler of a click on an anchor with the target as written.
    void hotClick(const QString& target);

    // The file shown now ('' for none).
    QString shownFile() const;
    QString helpRoot() const { return m_root; }

    TUrlBuffer* UrlBuffer = nullptr; // not owned

    QVariant loadResource(int type, const QUrl& name) override;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The viewer reports a link already resolved against the page; the rules apply to the
    // link as written, which is looked up here.
    void anchorActivated(const QUrl& resolved);
    void openInside(const QString& path, const QString& fragment);

    QString m_root;
    QString m_clickHref; // the link under the mouse while a click is handled
};

// A viewer owned by and placed on parent, excluded from zooming (it scales its own content).
TAWebBrowser* createWebBrowser(QWidget* parent);

// ---------------------------------------------------------------------------------------------
// The page memory of a viewer; it outlives viewers and reopens its page on the next one.

class TUrlBuffer {
public:
    TUrlBuffer() = default;
    ~TUrlBuffer();
    TUrlBuffer(const TUrlBuffer&) = delete;
    TUrlBuffer& operator=(const TUrlBuffer&) = delete;

    // Links buffer and viewer both ways; with load, opens CurrentFile when it exists, else
    // defaultPage when that exists.
    void attach(TAWebBrowser* viewer, bool load, const QString& defaultPage);
    // name: a full path, or relative to the folder of CurrentFile (false when there is none);
    // with mustExist a missing file gives false. On success CurrentFile := the path and the
    // attached viewer opens it.
    bool openPage(const QString& name, bool mustExist);
    void detach();

    QString CurrentFile;
    QString PageName;
    QPointer<TAWebBrowser> Browser;
};

} // namespace clavora
