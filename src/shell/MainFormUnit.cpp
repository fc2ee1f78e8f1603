#include "shell/MainFormUnit.h"

#include "domain/UnitCV100KeySystems.h"
#include "shell/FocusKeysUnit.h"
#include "shell/SubsystemHooksUnit.h"

#include "database/MandantUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100DataFolder.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Settings.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/FileCtrl2.h"
#include "foundation/IniPathsUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "foundation/SelfLoadSectionsUnit.h"
#include "foundation/WideSLUnit.h"
#include "platform/AppTermination.h"
#include "platform/Clock.h"
#include "platform/GlobalResets.h"
#include "platform/MessagePump.h"
#include "platform/Presenter.h"
#include "shell/ActiveInputUnit.h"
#include "domain/MassDeleteUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/BitmapFiltersUnit.h"
#include "shell/FrameSwitchUnit.h"
#include "shell/MouseOverUnit.h"
#include "shell/ReceiveFormUnit.h"
#include "shell/TabImagesUnit.h"
#include "shell/UnitCV100WinFiles.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/WindowFrameUnit.h"
#include "shell/ZoomUnit.h"
#include "shell/ScrollingFormUnit.h"

#include <QApplication>
#include <QScrollArea>
#include <algorithm>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QScrollBar>
#include <QProxyStyle>
#include <QScreen>
#include <QStandardPaths>
#include <QTabBar>
#include <QTemporaryFile>
#include <cmath>

namespace clavora {

// ---------------------------------------------------------------------------------------------
// Text table

namespace {
TMLStringList* g_texts = nullptr;

TMLStringList* texts() {
    return UnitTextTable(
        g_texts, "Unit1",
        {
            {1, u"Warnung: Sie rufen das Programm im Netzwerk auf, obwohl#13#dort nur ein fester lokaler "
                u"Datenpfad hinterlegt wurde,#13#der wahrscheinlich f\u00FCr diesen PC nicht g\u00FCltig "
                u"ist.#13##13#Programm-Pfad: %1#13#Daten-Pfad:"},
            {2, u"Keine Schreib-/L\u00F6sch-Zugriffsrechte im Datenordner#13#%1"},
            {3, u"Die Bildaufl\u00F6sung ist zu gering.#13#Bitte stellen Sie mindestens 800x600 Pixel ein."},
            {4, u"Keine Schreibrechte f\u00FCr Dateien in#13#%1#13##13#Das Programm wird beendet!"},
            {5, u"Die \u00DCbergabe-Seite ist selbsterkl\u00E4rend durch den Hilfetext am rechten Rand."},
            {12, u"Die Funktion wurde aktiviert."},
            {14, u"F\u00FCr diese Seite ist keine Druckfunktion vorgesehen."},
            {22, u"nach &Position"},
            {25, u"Die Datenbank zeigt an, dass sie bereits an diesem Arbeitsplatz in Benutzung ist."},
            {26, u"Bitte kl\u00E4ren Sie mit dem Hersteller oder Ihrem Administrator, ob eine "
                 u"Konfigurations\u00E4nderung n\u00F6tig ist."},
            {27, u"Ihre \u00C4nderungsbefugnisse wurden vorsichtshalber vor\u00FCbergehend deaktiviert."},
            {28, u"Das Programm befindet sich im Sandkasten-Modus,#13#der durch die rote Umrahmung "
                 u"symbolisiert wird."},
            {29, u"Alle Eingaben, die Sie im Sandkasten vornehmen,#13#wirken sich nicht auf die "
                 u"Original-Datenbank aus."},
            {30, u"Sie k\u00F6nnen den Sandkasten \u00FCber die Men\u00FCpunkte#13#- Datei | Logout (F10)  "
                 u"oder#13#- Datei | Sandkasten  verlassen."},
            {32, u"Sie arbeiten im Sandkasten-Modus.#13#M\u00F6chten Sie den Sandkasten beenden?"},
            {33, u"Im sogenannten Sandkasten k\u00F6nnen Sie Test-Eingaben oder#13#Import-Tests ohne Wirkung "
                 u"auf die Original-Datenbank vornehmen."},
            {34, u"M\u00F6chten Sie einen Sandkasten, d.h. eine vor\u00FCbergehende Kopie#13#Ihrer Datenbank, "
                 u"erstellen?"},
            {35, u"Der Sandkasten konnte nicht angelegt werden."},
            {40, u"Das Feld \"Nr.\" ist leer.#13#M\u00F6chten Sie eine Blanko-Quittung drucken?"},
            {41, u"Person ausw\u00E4hlen"},
            {42, u"Schl\u00FCssel ausw\u00E4hlen"},
            {43, u"Schl\u00FCsselausgabe"},
            {44, u"M\u00F6chten Sie den Sandkasten l\u00F6schen?"},
            {45, u"Der Sandkasten konnte nicht gel\u00F6scht werden:#13#%1"},
            {46, u"F\u00FCr den gew\u00E4hlten Zeitpunkt (%1) gibt es keinen Stand der Datenbank."},
            {47, u"Der Datenordner %1 liegt auf einem Dateisystem (%2), das Dateisperren nicht zwischen "
                 u"Computern teilt.#13#Arbeiten mehrere Computer mit diesem Ordner, k\u00F6nnen sie "
                 u"gegenseitig ihre Arbeit \u00FCberschreiben; auch die Sperre des Dateizugriffs sch\u00FCtzt "
                 u"dann nicht.#13#Binden Sie den Ordner mit geteilten Sperren ein oder arbeiten Sie nur an "
                 u"einem Computer mit ihm."},
            {48, u"Der Datenordner %1 liegt auf einem Dateisystem (%2), bei dem nicht festgestellt werden "
                 u"kann, ob es Dateisperren zwischen Computern teilt.#13#Arbeiten mehrere Computer mit diesem "
                 u"Ordner und teilt es sie nicht, k\u00F6nnen sie gegenseitig ihre Arbeit \u00FCberschreiben; "
                 u"auch die Sperre des Dateizugriffs sch\u00FCtzt dann nicht.#13#Binden Sie den Ordner "
                 u"\u00FCber ein Dateisystem mit geteilten Sperren ein (zum Beispiel SMB oder NFS mit Sperren) "
                 u"oder arbeiten Sie nur an einem Computer mit ihm."},
        });
}

// The window state last read or saved.
QString g_windowStateText;
QPointer<TClavoForm> g_mainForm;
TOverdueCounter g_overdueCounter;

const platform::GlobalResetRegistrar g_reset("shell.MainFormUnit", [] {
    g_windowStateText.clear();
    g_overdueCounter = {};
});

QString german(const QString& text) { return TranslateText(text, kLangGerman).Text; }

int readIntOrZero(const QString& part) {
    bool ok = false;
    const int v = part.trimmed().toInt(&ok);
    return ok ? v : 0;
}

// Trims characters up to the blank at both ends.
QString trimControls(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= u' ') ++b;
    while (e > b && s[e - 1].unicode() <= u' ') --e;
    return s.mid(b, e - b);
}

QString iniFolderOfProgram() {
    const QString ini = getProgramIniFileName();
    return ini.isEmpty() ? PgmSet().ExeFolder : QFileInfo(ini).absolutePath() + u'/';
}

QString madeAbsolute(QString path) {
    MakePathAbsolute(iniFolderOfProgram(), path);
    return path;
}
} // namespace

namespace Unit1 {
QString GetText(int number) { return GetUnitText(texts(), number).Text; }
QString GetTextFmt(int number, const QString& arg) { return GetUnitTextFmt(texts(), number, arg); }
} // namespace Unit1

// ---------------------------------------------------------------------------------------------
// Size and state rules

TWindowPlacement windowPlacementFromState(const QString& state, const QSize& screen) {
    TWindowPlacement p;
    if (state.isEmpty() || state == QStringLiteral("1")) {
        p.maximized = true;
        return p;
    }
    const QStringList parts = state.split(u';');
    const int left = std::max(0, readIntOrZero(parts.value(0)));
    const int top = std::max(0, readIntOrZero(parts.value(1)));
    const int width = std::max(kMinNormalWidth, readIntOrZero(parts.value(2)));
    if (parts.size() < 4) {
        p.centred = true;
        return p;
    }
    const int height = std::max(kMinNormalHeight, readIntOrZero(parts.value(3)));
    int x = left, y = top;
    if (x + width > screen.width()) x = std::max(0, screen.width() - width);
    if (y + height > screen.height()) y = std::max(0, screen.height() - height);
    p.bounds = QRect(x, y, width, height);
    return p;
}

QRect maximizedNormalBounds(const QRect& workArea) {
    return QRect(workArea.left() + kMaximizedInset, workArea.top() + kMaximizedInset,
                 workArea.width() - 2 * kMaximizedInset, workArea.height() - 2 * kMaximizedInset);
}

QString windowStateTextOf(bool maximized, const QRect& b) {
    if (maximized) return QStringLiteral("1");
    return QStringLiteral("%1;%2;%3;%4").arg(b.left()).arg(b.top()).arg(b.width()).arg(b.height());
}

int defaultZoomFontSize(double screenScale, int monitorWidth, int sizeFor130) {
    int size = 10;
    if (screenScale >= 1.3)
        size = roundHalfEven(9.5 * screenScale);
    else if (monitorWidth > 1440)
        size = 12;
    if (sizeFor130 > 0 && size > sizeFor130) size = std::max(6, sizeFor130);
    return size;
}

uint32_t frameColourBgr(bool timeTravel, bool sandbox) {
    if (timeTravel) return 0x12CFDE;
    if (sandbox) return 0x0000FF;
    return 0xC0C0B8;
}

bool suspendLogsOut(bool readOnly, bool windowExists) { return !readOnly && windowExists; }

QString extractionFolder(const QString& runFolder) {
    if (runFolder.isEmpty()) return QString();
    return FolderWithTrailingBackslash(runFolder) + QStringLiteral("Program/");
}

bool extractCarriedSystemFiles() {
    // The run's own temporary folder: nothing is left beside the program file (a download
    // folder, the desktop), and the folder goes when the run ends.
    const QString target = extractionFolder(getInstanceTempFolder(true));
    const TResultRec extracted = adminHooks().extractSystemFiles(target);
    if (extracted.Code < rErr) return true;
    MsgError(german(QStringLiteral("Fehler beim Extrahieren von Dateien")) + QStringLiteral("\r\r") +
             ResultRecText(extracted));
    return false;
}

bool folderWritable(const QString& folder) {
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return false;
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".write-probe-XXXXXX")));
    return probe.open();
}

// ---------------------------------------------------------------------------------------------
// Program settings

QString programSettingValue(const QString& key) {
    return trimControls(getOptionOrIniValue(false, key));
}

void applyProgramSettings() {
    TShellGlobals& g = shellGlobals();
    QString v = programSettingValue(QStringLiteral("DateFormat"));
    if (!v.isEmpty()) SetDateFormat(v);
    v = programSettingValue(QStringLiteral("PersonsTerm"));
    if (!v.isEmpty()) g.personsTerm = v;
    v = programSettingValue(QStringLiteral("PersonsDeptTerm"));
    if (!v.isEmpty()) g.deptTerm = v;
    // The person and department words follow the terms.
    initSharedTexts();
    if (programSettingValue(QStringLiteral("SigPad")) == QStringLiteral("0")) g.sigPadEnabled = false;
    if (programSettingValue(QStringLiteral("Menu.Install")) == QStringLiteral("0")) g.menuInstallEnabled = false;
    v = programSettingValue(QStringLiteral("ImportPath"));
    if (!v.isEmpty()) g.importPath = v;
    v = programSettingValue(QStringLiteral("TempPath"));
    if (!v.isEmpty()) setInstanceTempBase(madeAbsolute(v));
    v = programSettingValue(QStringLiteral("ErrorLogFile"));
    if (!v.isEmpty()) g.errorLogFile = madeAbsolute(v);
    v = programSettingValue(QStringLiteral("SuccessLogFile"));
    if (!v.isEmpty()) g.successLogFile = madeAbsolute(v);
    if (gMultiSubscriberPath().isEmpty()) {
        v = programSettingValue(QStringLiteral("MultiSubscriber"));
        if (!v.isEmpty()) gMultiSubscriberPath() = madeAbsolute(v);
    }
    loadFormTemplates(1);
}

// ---------------------------------------------------------------------------------------------
// Deadline check

TOverdueCounter setOverdueCounter(TOverdueCounter counter) {
    TOverdueCounter prev = std::move(g_overdueCounter);
    g_overdueCounter = std::move(counter);
    return prev;
}

int countOverdueDeadlines() {
    return g_overdueCounter ? g_overdueCounter() : handoverHooks().countOverdueDeadlines();
}

namespace {
constexpr int kMaxDeadlineLines = 10;

QString overduePhrase(int n) {
    return GetLngStrRecById(16).Text.replace(QStringLiteral("%1"), QString::number(n));
}

// Closes the database without ever saving from the check.
void closeCheckedDatabase() {
    mainDB().setLoadState(lsNoDatabase);
    (void)mainDB().closeDB();
}
} // namespace

bool addDeadlineLine(QStringList& lines, const QString& clientTitle, int overdue) {
    if (overdue <= 0) return true;
    if (lines.size() >= kMaxDeadlineLines) {
        lines << QStringLiteral("...");
        return false;
    }
    lines << clientTitle + QStringLiteral(": ") + overduePhrase(overdue);
    return true;
}

bool runDeadlineCheck() {
    if (PgmSet().DataPath.isEmpty()) {
        if (gClientsRoot().isEmpty() && !determineClientsRoot(false, false)) return true;
        PgmSet().DataPath = gClientsRoot();
    }
    applyProgramSettings();
    // The question speaks the program's language, whatever the engine had current.
    (void)useProgramLanguage(0);
    reloadClientRegister();
    QStringList lines;
    bool anyRead = false;
    const TMandantInfosArray clients = gClientRegister();
    if (clients.empty()) {
        if (!openMainDatabase()) {
            closeCheckedDatabase();
            return false;
        }
        anyRead = true;
        const int n = countOverdueDeadlines();
        if (n > 0) lines << overduePhrase(n);
    }
    for (size_t i = 1; i < clients.size(); ++i) {
        const TMandantInfoRec& client = clients[i];
        if (client.sandbox) continue;
        closeCheckedDatabase();
        if (!selectClient(client)) continue;
        PgmSet().DataPath = clientDataPath(client);
        if (!openMainDatabase()) continue;
        anyRead = true;
        if (!addDeadlineLine(lines, QString::fromLatin1(client.text1), countOverdueDeadlines())) break;
    }
    closeCheckedDatabase();
    if (!lines.isEmpty()) {
        const QString text = GetLngStrRecById(17).Text + QStringLiteral("\r\r") + lines.join(u'\r') +
                             QStringLiteral("\r") + GetLngStrRecById(14).Text;
        if (AskYesNo(text) == platform::mrYes) RestartProgram(PgmSet(), {}, false);
    }
    return anyRead || clients.size() > 1;
}

// ---------------------------------------------------------------------------------------------
// The main window

// The central widget: tab row, page area and colour frame over the content window.
class TMainContent final : public TContentForm {
public:
    explicit TMainContent(TClavoForm* form) : m_form(form) {}
    QImage paintToBitmap() override { return m_form->paintPagesPicture(); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        TContentForm::resizeEvent(event);
        m_form->layoutContent();
    }

private:
    TClavoForm* m_form;
};

namespace {
// The least size the window can be made: the menu, the tab row and some lines of a page,
// which scrolls; small enough for a screen of 1280 × 800 at a scale of 200 %.
constexpr int kLeastWindowWidth = 480;
constexpr int kLeastWindowHeight = 280;
// How often a record left reserved after a given-up wait is offered back.
constexpr int kHeldBackRetryMs = 1000;

// The widget the pages stand on: a page that changes its least size (a larger font, a
// control that grew) asks for a new layout, and the window sizes the area for it again.
class TPageArea final : public QWidget {
public:
    explicit TPageArea(std::function<void()> relayout) : m_relayout(std::move(relayout)) {}

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest && m_relayout) m_relayout();
        return QWidget::event(event);
    }

private:
    std::function<void()> m_relayout;
};

} // namespace

TClavoForm::TClavoForm(QWidget* parent, platform::Presenter* presenter) : QMainWindow(parent) {
    setObjectName(QStringLiteral("ClavoForm"));
    m_content = new TMainContent(this);
    setCentralWidget(m_content);

    m_leftColorImage = new QLabel(m_content);
    m_leftColorImage->setObjectName(QStringLiteral("LeftColorImage"));
    m_leftColorImage->setScaledContents(true);

    m_pageControl = new QTabBar(m_content);
    m_pageControl->setObjectName(QStringLiteral("PageControl"));
    m_pageControl->setDrawBase(false);
    m_pageControl->setExpanding(false);
    // A caption is never cut: tabs that do not fit are reached by the row's arrows. The tabs
    // keep little space beside picture and caption, so that all thirteen fit a window of normal
    // width at the normal font.
    m_pageControl->setElideMode(Qt::ElideNone);
    m_pageControl->setUsesScrollButtons(true);
    QStyle* tabStyle = newFocusFrameStyle(true);
    tabStyle->setParent(m_pageControl);
    m_pageControl->setStyle(tabStyle);
    for (int page = 0; page < kPageCount; ++page) m_pageControl->addTab(pageTabCaption(page));
    // Hidden and disabled until the login page shows it.
    m_pageControl->setVisible(false);
    m_pageControl->setEnabled(false);
    connect(m_pageControl, &QTabBar::currentChanged, this, &TClavoForm::pageControlChanged);

    // The pages get at least their least room; a window smaller than that scrolls the page
    // under the tab row, which stays in sight.
    auto* pageScroll = new TFocusScrollArea(m_content);
    pageScroll->setObjectName(QStringLiteral("PageScroll"));
    pageScroll->setFrameShape(QFrame::NoFrame);
    pageScroll->setFocusPolicy(Qt::NoFocus);
    followFocusIn(*pageScroll);
    pageScroll->setWidgetResizable(false);
    m_pageArea = new TPageArea([this] { layoutContent(); });
    m_pageArea->setObjectName(QStringLiteral("PageArea"));
    m_pageArea->setAutoFillBackground(true);
    pageScroll->setWidget(m_pageArea);

    m_bottomColorPanel = new QWidget(m_content);
    m_bottomColorPanel->setObjectName(QStringLiteral("BottomColorPanel"));
    m_bottomColorPanel->setAutoFillBackground(true);
    QPalette pal = m_bottomColorPanel->palette();
    pal.setColor(QPalette::Window, bgrColor(kFrameGradientEnd));
    m_bottomColorPanel->setPalette(pal);
    m_bottomColorPanel->setVisible(false);

    // The menu's commands work through the services.
    m_services = std::make_unique<TShellServices>(presenter ? *presenter : platform::presenter(), *this);
    // Key systems and buildings another workstation added show in every choice box after a
    // refresh.
    m_services->setAfterRefreshHook([this] {
        // The names as the file has them now: another station may have named a key system.
        if (mainDB().isLoaded()) loadKeySystemNames();
        for (int page = pgBuildings; page < kPageCount; ++page)
            if (TPageFrame* frame = pageFrame(page)) frame->refillChoiceBoxes();
    });
    setShellServices(m_services.get());
    buildMenu();

    // A record whose freeing waited for another workstation's lock and was given up goes back
    // as soon as that lock is free, not only with the next command.
    auto* heldBackTimer = new QTimer(this);
    heldBackTimer->setObjectName(QStringLiteral("HeldBackReservationsTimer"));
    heldBackTimer->setInterval(kHeldBackRetryMs);
    connect(heldBackTimer, &QTimer::timeout, this, [] {
        TMiniDB& db = mainDB();
        if (nestingCounter() == 0 && !db.itemsLeftReserved().empty() && db.isLoaded() && !db.isDBFileLocked())
            (void)db.retryItemsLeftReservedWithoutWait();
    });
    heldBackTimer->start();

    m_loaderEndTimer = new QTimer(this);
    m_loaderEndTimer->setObjectName(QStringLiteral("LoaderEndTimer"));
    m_loaderEndTimer->setInterval(100);
    m_loaderEndTimer->setSingleShot(true);
    connect(m_loaderEndTimer, &QTimer::timeout, this, &TClavoForm::LoaderEndTimerTimer);

    setMinimumSize(kLeastWindowWidth, kLeastWindowHeight);
    resize(kDesignWidth, kDesignHeight);
    setWindowTitle(PgmSet().Title.isEmpty() ? kPgmTitle : PgmSet().Title);

    installReceiptFinderForJournal();
}

TClavoForm::~TClavoForm() {
    if (shellServices() == m_services.get()) setShellServices(nullptr);
    m_services.reset();
    if (g_mainForm == this) g_mainForm = nullptr;
    if (gFrameSwitcher().current() && m_pageArea->isAncestorOf(gFrameSwitcher().current()))
        gFrameSwitcher() = TFrameSwitcher();
}

TClavoForm* gMainForm() { return g_mainForm.data(); }

void TClavoForm::buildMenu() {
    // The menu with its commands, the tab popup, the zoom timer and the key routing.
    buildMainMenu();
}

void TClavoForm::layoutContent() {
    const QRect r = m_content->rect();
    m_leftColorImage->setGeometry(r);
    m_leftColorImage->lower();
    const TTextMetrics& m = textMetrics();
    // The tab pictures grow with the zoom and never make the tab row taller than its text.
    const int iconEdge = std::clamp(zoomY(18), 12, TImageList::kEdge);
    // Set only when it changes: the row lays its tabs out anew then and scrolls back to the
    // first, which may leave the current tab out of sight.
    if (const QSize icons(iconEdge, iconEdge); m_pageControl->iconSize() != icons)
        m_pageControl->setIconSize(icons);
    const TPageLayout l = layoutPages(r.width(), r.height(), m.charWidth, m.lineHeight, zoomY(14) + 29);
    const int tabH = std::min(l.tabHeight, std::max(m_pageControl->sizeHint().height(), 1));
    // What of the page area the window shows; the tab row's arrows stay inside it.
    const int shownW = std::min(l.width, r.width() - l.left);
    const int shownH = std::min(l.height, r.height() - l.top);
    m_pageControl->setGeometry(l.left, l.top, std::max(0, shownW), tabH);
    // Placed here shown or hidden: a band hidden for a moment (the pages' picture) shows again
    // at the foot, never where it was made.
    m_bottomColorPanel->setGeometry(0, r.height() - l.bottomHeight, r.width(), l.bottomHeight);
    auto* pageScroll = m_content->findChild<QScrollArea*>(QStringLiteral("PageScroll"), Qt::FindDirectChildrenOnly);
    pageScroll->setGeometry(l.left + 1, l.top + tabH, std::max(0, shownW - 2), std::max(0, shownH - tabH - 1));
    // A page that needs more room than that (a larger font) says so by its least size.
    QSize least(std::max(0, l.width - 2), std::max(0, l.height - tabH - 1));
    QSize pageLeast;
    if (const QWidget* page = gFrameSwitcher().current(); page && m_pageArea->isAncestorOf(page))
        pageLeast = page->minimumSize();
    least = least.expandedTo(pageLeast);
    // A page taller than the room scrolls upright; its bar takes its width from the page's
    // least width rather than making the page scroll sideways for a few pixels as well.
    if (least.height() > pageScroll->height()) {
        const int besideBar = pageScroll->width() - pageScroll->verticalScrollBar()->sizeHint().width();
        least.setWidth(std::max({std::min(least.width(), besideBar), pageLeast.width(), 0}));
    }
    m_pageArea->resize(least);
    gFrameSwitcher().setArea(0, 0, m_pageArea->width(), m_pageArea->height());
    adminHooks().placeDemoTour();
}

// ---------------------------------------------------------------------------------------------
// The pages

TPageFrame* TClavoForm::pageFrame(int page) const {
    if (page < 0 || page >= kPageCount) return nullptr;
    const TPageSlot& slot = m_pages[static_cast<size_t>(page)];
    // A widget page that went away takes its frame with it.
    if (slot.hasWidget && !slot.widget) return nullptr;
    return slot.frame;
}

TPageFrame* TClavoForm::createPageFrame(int page) {
    if (page < 0 || page >= kPageCount) return nullptr;
    if (TPageFrame* existing = pageFrame(page)) return existing;
    TPageSlot& slot = m_pages[static_cast<size_t>(page)];
    slot = TPageSlot();
    TPageFrame* frame = pageRegistry().createPage(page, m_pageArea);
    if (!frame) return nullptr;
    slot.frame = frame;
    if (QWidget* w = frame->widget()) {
        if (w->parentWidget() != m_pageArea) w->setParent(m_pageArea);
        w->hide();
        slot.widget = w;
        slot.hasWidget = true;
    } else {
        slot.owned.reset(frame);
    }
    // The set-up every page gets after it was made; the record pages fill their lists.
    frame->initFrame();
    switch (page) {
    case pgKeys:
        frame->setViewMode();
        frame->setTexts();
        frame->clearGrid();
        frame->refreshList();
        break;
    case pgDoors:
        frame->refreshList();
        frame->clearGrid();
        break;
    case pgBuildings:
    case pgCylinders:
    case pgGroups:
    case pgCabinets:
    case pgPersons:
        frame->refreshList();
        break;
    default:
        break;
    }
    return frame;
}

QWidget* TClavoForm::page(int index) const {
    TPageFrame* frame = pageFrame(index);
    return frame ? frame->widget() : nullptr;
}

int TClavoForm::currentPage() const {
    return m_pageControl ? m_pageControl->currentIndex() : -1;
}

void TClavoForm::showPageFrame(int page) {
    // A page shown again shows what another workstation saved meanwhile.
    if (m_services && page != m_activePage) m_services->refreshIfFileChanged();
    TPageFrame* frame = createPageFrame(page);
    m_activePage = page;
    QWidget* w = frame ? frame->widget() : nullptr;
    if (!w) return;
    gFrameSwitcher().setParentControl(m_pageArea);
    gFrameSwitcher().switchTo(w);
    // The page's own least size counts from now on.
    layoutContent();
}

void TClavoForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !isActiveWindow()) return;
    // Coming back to the window: after the activation has settled (a closing dialog's code
    // ends first), the pages follow another workstation's save.
    QTimer::singleShot(0, this, [this] {
        if (m_services && !QApplication::activeModalWidget()) m_services->refreshIfFileChanged();
    });
}

void TClavoForm::pageControlChanged(int index) {
    if (index < 0 || index >= kPageCount) return;
    // Leaving any page but help notes it as the page to come back to.
    if (!m_changingPage && m_activePage >= 0 && m_activePage != pgHelp && m_activePage != index)
        m_pageBeforeHelp = m_activePage;
    showPageFrame(index);
}

void TClavoForm::goToPage(int page, bool forceTabVisible) {
    if (!m_pageControl || page < 0 || page >= kPageCount) return;
    createPageFrame(page);
    if (!m_pageControl->isTabVisible(page)) {
        if (!forceTabVisible) return;
        m_pageControl->setTabVisible(page, true);
    }
    if (m_activePage != pgHelp) m_pageBeforeHelp = m_activePage;
    m_changingPage = true;
    if (m_pageControl->currentIndex() != page) m_pageControl->setCurrentIndex(page);
    m_changingPage = false;
    // The tab may have been current already: the page is shown in any case.
    showPageFrame(page);
}

void TClavoForm::showPages(bool visible) {
    m_pageControl->setVisible(visible);
    gFrameSwitcher().setVisible(visible);
    layoutContent();
}

bool TClavoForm::isTabVisible(int page) const {
    return page >= 0 && page < kPageCount && m_pageControl->isTabVisible(page);
}

void TClavoForm::setTabVisible(int page, bool visible) {
    if (page < 0 || page >= kPageCount) return;
    m_pageControl->setTabVisible(page, visible);
}

void TClavoForm::setPageControlEnabled(bool enabled) {
    m_pageControl->setEnabled(enabled);
}

QWidget* TClavoForm::mainWidget() const {
    return m_content;
}

void TClavoForm::goToLogin() {
    m_mainMenu->setVisible(true);
    m_pageControl->setVisible(true);
    m_pageControl->setEnabled(true);
    layoutContent();
    goToPage(pgLogin, true);
}

void TClavoForm::afterFormCreate1() {
    m_mainMenu->setVisible(false);
    measureFontMetrics(font());
    g_mainForm = this;
    gFrameSwitcher().setParentControl(m_pageArea);
    if (g_windowStateText.isEmpty())
        g_windowStateText = getRegistryValue(QStringLiteral("WindowState")).left(kMaxWindowStateChars);
    if (PgmParams().getParamValue(QStringLiteral("window")) == QStringLiteral("small")) {
        m_smallWindow = true;
        setOptimalSize();
    } else {
        applyWindowState(g_windowStateText);
    }
    show();
}

void TClavoForm::applyWindowState(const QString& state) {
    QScreen* primary = QGuiApplication::primaryScreen();
    const QSize screenSize = primary ? primary->size() : QSize(kDesignWidth, kDesignHeight);
    const TWindowPlacement p = windowPlacementFromState(state, screenSize);
    if (p.maximized) {
        setMaximizedBounds();
        setWindowState(windowState() | Qt::WindowMaximized);
    } else if (p.centred) {
        const QRect area = primary ? primary->availableGeometry() : QRect(QPoint(), screenSize);
        QRect r(QPoint(), size());
        r.moveCenter(area.center());
        move(r.topLeft());
    } else {
        setWindowState(windowState() & ~Qt::WindowMaximized);
        setGeometry(p.bounds);
    }
}

QString TClavoForm::windowStateText() const {
    return windowStateTextOf(isMaximized(), isMaximized() ? normalGeometry() : geometry());
}

void TClavoForm::setMaximizedBounds() {
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s) return;
    const bool wasMax = isMaximized();
    if (wasMax) setWindowState(windowState() & ~Qt::WindowMaximized);
    setGeometry(maximizedNormalBounds(s->availableGeometry()));
    if (wasMax) setWindowState(windowState() | Qt::WindowMaximized);
}

void TClavoForm::setOptimalSize() {
    setWindowState(windowState() & ~Qt::WindowMaximized);
    fitFormToWorkArea(this, kOptimalWidth, kOptimalHeight, 0);
}

void TClavoForm::setFrameColour() {
    const TShellGlobals& g = shellGlobals();
    const uint32_t c = frameColourBgr(g.timeTravelMode, g.sandboxMode);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, bgrColor(c));
    setPalette(pal);
    // The pages keep the ordinary background, so the colour shows only as their frame.
    QPalette ordinary = QGuiApplication::palette();
    // Set explicitly, so that it does not inherit the frame colour.
    ordinary.setColor(QPalette::Window, ordinary.color(QPalette::Window));
    m_pageArea->setPalette(ordinary);
    if (c == m_frameColour) return;
    m_frameColour = c;
    QImage picture(32, 256, QImage::Format_RGB888);
    fillVerticalGradient(picture, bgrColor(c), bgrColor(kFrameGradientEnd));
    m_leftColorImage->setPixmap(QPixmap::fromImage(picture));
}

void TClavoForm::updateTitle() {
    const QString option = PgmParams().getParamValue(QStringLiteral("multistart"));
    const auto& client = gCurrentClient();
    const QString title = client ? QString::fromLatin1(client->text1) : QString();
    const QString base = !option.isEmpty() && !title.isEmpty() ? option + QStringLiteral("  -  ") + title
                                                               : option + title;
    // The caption names the program, the moment shown in time travel and the logged-in user;
    // the short title is what the task bar shows for the minimised window.
    setWindowTitle(m_services->buildMainCaption(base));
    setWindowIconText(m_services->applicationTitle(base));
}

bool TClavoForm::afterFormCreate2() {
    RegisterFormTranslator(this);
    // The tabs and the menu's words were captioned before the language was known.
    for (int page = 0; page < kPageCount; ++page) m_pageControl->setTabText(page, pageTabCaption(page));
    retextMenuCaptions();
    adminHooks().prepareDemoTour(this);
    TZoomEnvironment& zoom = gZoomer();
    zoom.initFromForm(this);
    // After each zoom step the tab row takes its new height and the pages their new place.
    zoomForm(this, 2, [this](TFormZoomer*) { layoutContent(); });
    setZoomMode(m_leftColorImage, 4);
    // The bottom band is placed with the pages, never scaled by the zoom from where it was made.
    setZoomMode(m_bottomColorPanel, 4);
    setZoomMode(m_pageControl, 2);
    // The tab pictures become the program's shared image list; each tab shows its page's.
    gSharedImageList() = drawTabImages();
    for (int page = 0; page < kPageCount; ++page) m_pageControl->setTabIcon(page, gSharedImageList().icon(page));
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const int monitorWidth = s ? s->geometry().width() : 0;
    const int size = defaultZoomFontSize(zoom.ScreenScale, monitorWidth, fontSizeForCharsAcrossMonitor(this, 130));
    zoom.DefaultFontSize = size;
    zoom.setZoomFontSize(size, false);

    m_bottomColorPanel->setVisible(true);
    setFrameColour();
    layoutContent();
    applyProgramSettings();
    updateTitle();

    if (monitorWidth > 0 && monitorWidth < 800) MsgError(Unit1::GetText(3));
    gMouseEventsControls().registerControlTree(this);

    // First run of a program that carries its system files: they go where they can be written.
    TFileSections& sections = TFileSections::getInstance();
    const bool carriesFiles =
        (sections.State() == TFileSections::stLoaded || QFileInfo(PgmSet().ExePath).size() > 15728640) &&
        sections.hasSection(kSectionMiscSysFiles);
    if (carriesFiles) {
        if (gClientsRoot().isEmpty() && !determineClientsRoot(false, true)) {
            MsgError(german(QStringLiteral("Der Datenordner konnte nicht angelegt werden.")));
            QCoreApplication::quit();
            return false;
        }
        if (!extractCarriedSystemFiles()) {
            QCoreApplication::quit();
            return false;
        }
        if (PgmSet().DataPath.isEmpty()) PgmSet().DataPath = gClientsRoot();
        if (!openMainDatabase()) {
            MsgError(UnitCV100::GetText(151));
            QCoreApplication::quit();
            return false;
        }
        show();
    }
    if (!goToLogin(true)) return false;
    m_loaderEndTimer->start();
    return true;
}

void TClavoForm::prepareForSleep(bool start) {
    if (!start) return;
    if (suspendLogsOut(shellGlobals().readOnly, gMainForm() != nullptr)) gMainForm()->logout(true);
}

void TClavoForm::LoaderEndTimerTimer() {
    m_loaderEndTimer->stop();
    CloseLoaderWindow();
    // A view of the past is a window beside the program that started it: a second start goes
    // to that program, so the view opens no channel.
    if (m_receiver || shellGlobals().timeTravelMode) return;
    m_receiver = new TReceiveForm(this);
    m_receiver->OnReceive = [this](TReceiveForm*) { handleReceivedOrders(); };
    // A further instance (another data folder) leaves the channel to the first, which answers.
    if (!m_receiver->installReceiver(kCommWindowCaption) && !m_receiver->heldByAnotherInstance())
        qWarning("clavora: the hand-over channel could not be opened");
}

void TClavoForm::handleReceivedOrders() {
    if (!m_receiver || m_receiver->indexOfOrder(kOrderComeToFront) < 0) return;
    m_receiver->clearReceived();
    qInfo("clavora: come-to-the-front order received");
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void TClavoForm::closeEvent(QCloseEvent* event) {
    const bool ending = platform::applicationTerminating();
    // A dialog that fills the window is what the user sees as the window: only it closes.
    if (!ending) {
        TWindowFrame* top = m_content->topWindowFrame();
        if (top && top->isVisible() && top->placementMode() == TContentFrame::plFill) {
            top->doClose(kResultClosed);
            event->ignore();
            return;
        }
    }
    if (!m_content->closeAllWindowFrames(ending)) {
        QApplication::beep();
        event->ignore();
        return;
    }
    if (!ending) {
        // Nothing typed is thrown away unasked: a card in edit mode is shown and the user saves,
        // discards or keeps the window open.
        if (!settleInputBeforeEnd(*m_services)) {
            event->ignore();
            return;
        }
        (void)m_services->warnIfBusy(true); // told, but the window closes all the same
    }
    // The state is kept for the next start, unless the start option "window" chose the size,
    // and written only when it changed.
    if (!m_smallWindow && PgmParams().findParam(QStringLiteral("window")) <= 0 && isVisible()) {
        const QString state = windowStateText();
        if (state != g_windowStateText) {
            (void)setRegistryValue(QStringLiteral("WindowState"), state);
            g_windowStateText = state;
        }
    }
    setPageControlEnabled(false);
    requestProgramEnd();
    QMainWindow::closeEvent(event);
}

// ---------------------------------------------------------------------------------------------
// The suspend notice of the machine

#ifdef CLAVORA_HAVE_DBUS
} // namespace clavora
#include <QDBusConnection>
namespace clavora {
namespace {
void watchSleep(TClavoForm* form) {
    // logind announces a suspend with PrepareForSleep(true); without a system bus nothing comes.
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) return;
    bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), form,
                SLOT(prepareForSleep(bool)));
}
} // namespace
#else
namespace {
void watchSleep(TClavoForm*) {}
} // namespace
#endif

// ---------------------------------------------------------------------------------------------
// The program's probes

TProgramStartProbes::~TProgramStartProbes() = default;

void TProgramStartProbes::setSectionSearchStart(int64_t offset) { clavora::setSectionSearchStart(offset); }

bool TProgramStartProbes::waitRound() {
    platform::waitWithMessages(250);
    return !platform::applicationTerminating();
}

bool TProgramStartProbes::makeSetupFile() {
    // Its closing message speaks the user's language; the builder itself needs no texts.
    (void)ensureLanguage();
    return adminHooks().makeSetupFile();
}

void TProgramStartProbes::closeLoaderWindow() { CloseLoaderWindow(); }

bool TProgramStartProbes::uninstallLogExists() {
    return QFileInfo::exists(PgmSet().PgmFolder + QStringLiteral("System/install.log"));
}

bool TProgramStartProbes::uninstallByLog() { return adminHooks().uninstallByLog(); }

bool TProgramStartProbes::runningInstanceExists() { return receiverListening(kCommWindowCaption); }
bool TProgramStartProbes::activateRunningInstance() { return ActivateRunningInstance(); }
void TProgramStartProbes::setHighPriority() { SetHighPriority(); }
void TProgramStartProbes::setNormalPriority() { SetNormalPriority(); }
bool TProgramStartProbes::ensureLanguage() {
    if (!EnsureLanguageFile(GlobalLngEnv(), PgmSet())) return false;
    // What is asked or told before the window exists (uninstalling, an install's result)
    // speaks the language the user chose.
    const uint8_t chosen = chosenLanguage();
    if (chosen != 0 && GlobalLngEnv()->hasLanguage(chosen))
        GlobalLngEnv()->setLanguage(MapEnglishToUserVariant(chosen), kLangEnglish);
    return true;
}

uint8_t chosenLanguage() {
    // A start option wins, then the program ini, then this user's choice.
    QString code = getOptionOrIniValue(false, QStringLiteral("Lng"));
    if (code.isEmpty()) code = getRegistryValue(QStringLiteral("Lng"));
    return code.isEmpty() ? 0 : RootLanguages().getLanguageId(code.left(3));
}
void TProgramStartProbes::showProgramFilesMissing() { MsgError(ProgramFilesMissingText()); }
bool TProgramStartProbes::runDeadlineCheck() { return clavora::runDeadlineCheck(); }

TResultRec TProgramStartProbes::installByCommandString(const QString& command, bool& startedProgram) {
    return adminHooks().installByCommandString(command, startedProgram);
}

QDateTime TProgramStartProbes::now() { return platform::currentClock().now(); }

void TProgramStartProbes::applyTimeTravel(const QDateTime& moment) {
    TShellGlobals& g = shellGlobals();
    g.timeTravelMode = true;
    g.timeTravelDate = moment;
    g.readOnly = true;
}

void TProgramStartProbes::createMainWindow() {
    QApplication::setApplicationDisplayName(kPgmTitle);
    m_window = std::make_unique<TClavoForm>();
    connectProgramWindows(*m_window);
}

void TProgramStartProbes::afterFormCreate1() { m_window->afterFormCreate1(); }
void TProgramStartProbes::processMessages() { processMessagesCounted(); }

bool TProgramStartProbes::afterFormCreate2() {
    if (!m_window->afterFormCreate2()) return false;
    watchSleep(m_window.get());
    return true;
}

} // namespace clavora
