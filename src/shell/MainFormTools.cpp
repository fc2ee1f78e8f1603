// The main window's own tools: sandbox, screenshot, the person field swap, the component
// notice, the deadline check's startup entry, dropped files and the font zoom.
#include "domain/UnitCV100Globals.h"
#include "foundation/BasicsUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "platform/Presenter.h"
#include "shell/BasicsWinUnit.h"
#include "shell/FrameSwitchUnit.h"
#include "shell/MainFormUnit.h"
#include "shell/MainToolsUnit.h"
#include "shell/SubsystemHooksUnit.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/WindowFrameUnit.h"
#include "shell/ZoomUnit.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QPlainTextEdit>
#include <algorithm>

namespace clavora {

namespace {
// The language constant names the language of the text passed in, not the one wanted: callers
// write the German wording and get it back in the language in use.
QString german(const QString& text) { return TranslateText(text, kLangGerman).Text; }
} // namespace

// The logout is handed over as a callback, so runSandboxCommand decides whether and when it runs.
void TClavoForm::sandboxClick() {
    (void)runSandboxCommand(*services(), [this] { logout(false); });
}

// Gives a null image when no page frame is current or the current one lies outside m_pageArea;
// screenshotClick takes that as its sign to stop.
QImage TClavoForm::activePagePicture() const {
    QWidget* frame = gFrameSwitcher().current();
    if (!frame || !m_pageArea->isAncestorOf(frame)) return {};
    // RGB888 has no alpha channel, which JPEG could not store anyway.
    return frame->grab().toImage().convertToFormat(QImage::Format_RGB888);
}

// The format is passed explicitly, so the file is written as JPEG whatever extension its name
// carries.
bool TClavoForm::saveScreenshot(const QImage& picture, const QString& fileName) const {
    if (picture.isNull() || fileName.isEmpty()) return false;
    return picture.save(fileName, "JPG");
}

void TClavoForm::screenshotClick() {
    if (!commandAllowed()) return;
    // The page is grabbed before the file dialog opens, so the dialog cannot appear in the
    // picture.
    const QImage picture = activePagePicture();
    if (picture.isNull()) return;
    QAction* item = menuAction(QStringLiteral("Screenshot1"));
    // The ampersand marks the menu letter and would show up in a window title. Only the returned
    // copy of the text is changed, not the menu item.
    QFileDialog dialog(this, item ? item->text().remove(u'&') : QString());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("JPEG (*.jpg)"));
    dialog.setDefaultSuffix(QStringLiteral("jpg"));
    dialog.selectFile(QStringLiteral("Screenshot Clavora"));
    if (!executeCommonDialog(&dialog) || dialog.selectedFiles().isEmpty()) return;
    // Pending events run before the file is written; the picture is already held, so repaints no
    // longer affect it.
    processMessagesCounted();
    // A failed save ends the command without a message.
    (void)saveScreenshot(picture, dialog.selectedFiles().first());
}

// The work is done by swapPersonDeptAndNumber, which reaches the window only through the two
// hooks. Only the status Done is reported here.
void TClavoForm::specialVeskClick() {
    TShellServices& sv = *services();
    if (!sv.checkDBReady()) return;
    TToolHooks hooks;
    hooks.refreshAllPages = [&sv] { sv.refreshAllTabs(false); };
    // Takes the wait message down on whatever way the function is left, an exception included, but
    // only if it was really shown.
    struct TWaitScope {
        TShellServices& sv;
        bool shown = false;
        ~TWaitScope() {
            if (shown) sv.hideWaitMessage();
        }
    } wait{sv};
    // The wait message shows once the question is answered and no card is editing.
    hooks.inputActive = [&] {
        // True reports that a card is being edited, and then no wait message appears.
        if (sv.warnIfInputActive()) return true;
        sv.showWaitMessage();
        wait.shown = true;
        return false;
    };
    const TToolResult result = swapPersonDeptAndNumber(hooks);
    // The message goes before the closing notice is shown; clearing the flag keeps the destructor
    // from hiding it a second time.
    if (wait.shown) {
        sv.hideWaitMessage();
        wait.shown = false;
    }
    if (result.status == TToolStatus::Done) platform::presenter().plainMessage(german(QStringLiteral("Fertig")));
}

void TClavoForm::componentLicensesClick() {
    adminHooks().showTextWindow(m_content, QStringLiteral("Komponentenlizenzen"), componentLicensesText(),
                                true, true);
}

TWindowFrame* TClavoForm::showErrorMessagesWindow() {
    TWindowFrame* window = m_content->newWindowFrame(false);
    if (!window) return nullptr;
    window->setObjectName(QStringLiteral("ErrorMessagesWindow"));
    window->setTitle(QStringLiteral("Error Messages"), kLangEnglish);
    window->FootPanel->hide();
    QPlainTextEdit* memo = window->addMemo();
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    QStringList lines;
    (void)toStrings(globalStatusList(), &lines);
    // Added even when the status list is empty, so the window is never blank.
    lines << QStringLiteral("End of list");
    memo->setPlainText(lines.join(u'\n'));
    // Shown without waiting: once closed it is freed with the other finished frames.
    window->OnClose = [](TWindowFrame* w) { w->setFinished(true); };
    // At most 800 by 600, at least 1 by 1: a content area of 1200 by 500 gives 800 by 500.
    window->resize(std::min(800, std::max(m_content->width(), 1)),
                   std::min(600, std::max(m_content->height(), 1)));
    m_content->centerFrame(window);
    m_content->bringWindowFrameToTop(window);
    window->show();
    processMessagesCounted();
    return window;
}

void TClavoForm::deadlineCheckToAutostartClick() {
    if (!services()->checkDBReady()) return;
    const QString folder = autostartFolder();
    if (folder.isEmpty()) return;
    // A path set in the program settings wins over that of the running executable.
    const QString program = PgmSet().ExePath.isEmpty() ? QCoreApplication::applicationFilePath() : PgmSet().ExePath;
    if (createDeadlineCheckAutostart(program, folder))
        MsgInfo(Unit1::GetText(12));
    else
        MsgError(german(QStringLiteral("Die Datei konnte nicht geschrieben werden.")) + u'\r' + folder);
}

// Any URL is enough to accept the drag; dropEvent sorts out which ones are local files.
void TClavoForm::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TClavoForm::dropEvent(QDropEvent* event) {
    QStringList files;
    // Web addresses and other non-local URLs are skipped, so the list may reach
    // droppedFilesMessages empty.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) files << QFileInfo(url.toLocalFile()).absoluteFilePath();
    event->acceptProposedAction();
    for (const QString& message : droppedFilesMessages(files)) platform::presenter().plainMessage(message);
}

void TClavoForm::fontBiggerClick() { gZoomer().changeZoomFontSize(2, true); }
void TClavoForm::fontSmallerClick() { gZoomer().changeZoomFontSize(-2, true); }
void TClavoForm::fontNormalClick() { gZoomer().setZoomFontSize(gZoomer().DefaultFontSize, true); }

// True means the wheel event is used up, and eventFilter then passes it no further; false leaves
// it to ordinary scrolling or tab stepping.
bool TClavoForm::wheelZoom(bool ctrl, int delta) {
    // While a command lets messages run the wheel does nothing.
    if (!commandAllowed()) return true;
    if (!ctrl) return false;
    // One burst of notches zooms one step: later ones are dropped until the tick has run.
    if (!m_scrollZoomTimer->isActive() && m_zoomStep == 0) {
        // Only the direction counts: deltas of 120 and 360 both give 2, and -120 gives -2.
        m_zoomStep = delta < 1 ? -2 : 2;
        m_scrollZoomTimer->start();
    }
    return true;
}

void TClavoForm::scrollZoomTimerTimer() {
    // Stopping the timer makes each start good for one tick only.
    m_scrollZoomTimer->stop();
    const int step = m_zoomStep;
    if (step == 0) return;
    {
        // No click reaches the window while it zooms.
        QWidget cover(this);
        cover.setAttribute(Qt::WA_NoSystemBackground);
        cover.setGeometry(rect());
        cover.show();
        cover.raise();
        gZoomer().changeZoomFontSize(step, true);
    }
    // Cleared only after the zoom: until then the non-zero step makes wheelZoom drop further
    // notches, although the timer has already stopped.
    m_zoomStep = 0;
}

} // namespace clavora
