/*
 * Maps a page number to its manual file, loads that file into one page memory and shows it in a
 * frame with a back button. A request runs from showHelpForPage through showHelpPage and
 * findHelpFile into the memory, then the host switches to the help page. The viewer is made later,
 * in showHelpIndex, and attaches to the same memory, so a page requested before the viewer exists
 * is not lost. A language change arrives through setTexts, which reloads the remembered page.
 */
#include "shell/FrameHelpUnit.h"

#include "foundation/LngUnit.h"
#include "platform/GlobalResets.h"
#include "shell/BasicsWinUnit.h"
#include "shell/UnitCV100WinFiles.h"
#include "shell/WebBrowserLazUnit.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace clavora {

namespace {

std::unique_ptr<TUrlBuffer>& bufferSlot() {
    static std::unique_ptr<TUrlBuffer> buffer;
    return buffer;
}

void resetHelpState() {
    // A reference taken earlier from helpUrlBuffer dangles after this; the next call there makes a
    // new memory.
    bufferSlot().reset();
}

const platform::GlobalResetRegistrar kResetHelp("FrameHelpUnit", &resetHelpState);

} // namespace

TUrlBuffer& helpUrlBuffer() {
    auto& slot = bufferSlot();
    if (!slot) slot = std::make_unique<TUrlBuffer>();
    return *slot;
}

QString helpFileNameForPage(int page) {
    switch (page) {
    case pgLogin:
        return QStringLiteral("login.html");
    case pgBuildings:
        return QStringLiteral("building.html");
    case pgDoors:
        return QStringLiteral("door.html");
    case pgCylinders:
        return QStringLiteral("cylinder.html");
    case pgGroups:
        return QStringLiteral("group.html");
    case pgKeys:
        return QStringLiteral("key.html");
    case pgCabinets:
        return QStringLiteral("cabinet.html");
    case pgPersons:
        return QStringLiteral("person.html");
    case pgTransfer:
        return QStringLiteral("transfer.html");
    case pgLimits:
        return QStringLiteral("deadlines.html");
    case pgHistory:
        return QStringLiteral("logfile.html");
    case pgUsers:
        return QStringLiteral("user.html");
    default:
        return QStringLiteral("index.html");
    }
}

QString findHelpFile(const QString& name, const QString& subfolder) {
    // A bare file name only: the name never reaches out of the help folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name == QLatin1String("..") || name == QLatin1String("."))
        return {};
    // Only the current language's page: a page missing there leaves the viewer as it is.
    if (subfolder.isEmpty()) return getHelpFilePath(name, true);
    const QString own = QDir(getLanguageHelpFolder()).filePath(subfolder + QLatin1Char('/') + name);
    // isFile also turns away a folder of that name. With subfolder "img" and name "a.html" the
    // file looked for is img/a.html under the help folder.
    return QFileInfo(own).isFile() ? own : QString();
}

bool showHelpPage(const QString& name) {
    const QString path = findHelpFile(name);
    if (path.isEmpty()) return false;
    TUrlBuffer& buffer = helpUrlBuffer();
    if (!buffer.openPage(path, false)) return false;
    // Set only after the load succeeded, so a failed request leaves the earlier name for
    // reloadHelpPage.
    buffer.PageName = name;
    return true;
}

void reloadHelpPage() {
    TUrlBuffer& buffer = helpUrlBuffer();
    if (buffer.PageName.isEmpty()) return;
    // The name's path in the language now current, whether it exists or not.
    const QString path = getHelpFilePath(buffer.PageName, false);
    // An equal path means the file is already the current one and is not loaded again.
    // showHelpPage looks for the file itself and changes nothing when the new language lacks it.
    if (!path.isEmpty() && path != buffer.CurrentFile) (void)showHelpPage(buffer.PageName);
}

bool showHelpForPage(TPageHost& host, int page) {
    // F1 on the login page opens the manual at its start.
    const QString name = page == pgLogin ? QStringLiteral("index.html") : helpFileNameForPage(page);
    // A failed load does not hold back the switch below; it is only reported to the caller.
    const bool shown = showHelpPage(name);
    host.goToPage(pgHelp, true);
    return shown;
}

void registerHelpPage() {
    pageRegistry().registerPage(pgHelp,
                                [](QWidget* parent) -> TPageFrame* { return new TFrameHelp(parent); });
}

// ---------------------------------------------------------------------------------------------

TFrameHelp::TFrameHelp(QWidget* parent, TPageHost* host) : TContentFrame(parent), m_host(host) {
    setObjectName(QStringLiteral("FrameHelp"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* row = new QHBoxLayout;
    m_backBtn = new QPushButton(this);
    m_backBtn->setObjectName(QStringLiteral("HelpBackBtn"));
    connect(m_backBtn, &QPushButton::clicked, this, [this] {
        if (commandAllowed()) HelpBackBtnClick();
    });
    row->addWidget(m_backBtn);
    row->addStretch(1);
    layout->addLayout(row);
    // Has to follow the creation of m_backBtn, which setTexts uses without a null check.
    setTexts();
}

// The viewer detaches itself from the memory, which keeps its page for a later viewer.
TFrameHelp::~TFrameHelp() = default;

void TFrameHelp::setTexts() {
    m_backBtn->setText(
        TranslateText(QStringLiteral("zur\u00FCck zur letzten Karteikarte"), kLangGerman).Text);
    reloadHelpPage();
}

TAWebBrowser* TFrameHelp::browser() const {
    return m_browser.data();
}

void TFrameHelp::showHelpIndex() {
    if (m_browser) return;
    m_browser = createWebBrowser(this);
    static_cast<QVBoxLayout*>(layout())->addWidget(m_browser, 1);
    processMessagesCounted();
    // Handling events can destroy the viewer; the QPointer is then null and there is nothing to
    // attach.
    if (!m_browser) return;
    helpUrlBuffer().attach(m_browser, true, getHelpFilePath(QStringLiteral("index.html"), false));
}

TPageHost* TFrameHelp::host() const {
    if (m_host) return m_host;
    // Searched at each call, so a frame made without a host finds the right one after a change of
    // parent.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* h = dynamic_cast<TPageHost*>(w)) return h;
    return nullptr;
}

void TFrameHelp::HelpBackBtnClick() {
    TPageHost* h = host();
    if (!h) return;
    const int previous = h->pageBeforeHelp();
    // Nothing happens for a negative number, for the help page itself or for a hidden tab.
    if (previous < 0 || previous == pgHelp || !h->isTabVisible(previous)) return;
    h->goToPage(previous, false);
}

} // namespace clavora
