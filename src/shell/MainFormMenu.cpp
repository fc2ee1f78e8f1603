// The main window's menu: built from the menu table, its state set from the program's state,
// and the commands behind its items.
#include "database/MandantUnit.h"
#include "database/MiniDBUnit.h"
#include "database/TypesUnit.h"
#include "domain/MassDeleteUnit.h"
#include "domain/ToolFrameUnit.h"
#include "domain/UnitCV100DataFolder.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100SortKeys.h"
#include "domain/UnitCV100Vocabulary.h"
#include "domain/UserAuthUnit.h"
#include "foundation/IniPathsUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/SelfLoadSectionsUnit.h"
#include "platform/AppTermination.h"
#include "shell/ActiveInputUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/EnterKeyUnit.h"
#include "shell/FocusKeysUnit.h"
#include "shell/MainFormUnit.h"
#include "shell/MainMenuUnit.h"
#include "shell/SubsystemHooksUnit.h"
#include "shell/TextStartUnit.h"
#include "shell/ToolsFormUnit.h"
#include "shell/UnitCV100WinFiles.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/WaitPanelUnit.h"
#include "shell/ZoomUnit.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QMenu>
#include <QLabel>
#include <QMenuBar>
#include <QTabBar>
#include <QTimer>
#include <QUrl>

namespace clavora {

namespace {

// The menu's captions are the form's German source texts: the form translator shows them in
// the current language (translated here they would be taken for German when it registers).
QString german(const char* text) { return QString::fromUtf8(text); }

// Key returns of the special functions through the handover hooks.
class THookKeyReturns final : public TKeyReturnService {
public:
    // The hook books with today's date, so a caller hands over the key and the remark and cannot
    // book into another day through this service.
    bool returnKeyCopies(int64_t key, const QString& remark) override {
        return handoverHooks().returnKeyCopies(key, 0, remark, today());
    }
    bool returnAllKeysOfPerson(int64_t person, const QString& remark) override {
        return handoverHooks().returnAllKeysOfPerson(person, remark, today());
    }
    // The hook reports success or failure and no number, so the result is 1 or 0. A key with three
    // holder entries that are taken back in one call still gives 1: read it as "something was
    // returned", not as a count of entries.
    int32_t returnHolderEntriesOfKey(int64_t key, const QString& remark) override {
        return handoverHooks().returnKeyCopies(key, 0, remark, today()) ? 1 : 0;
    }

private:
    // The date is read anew at each call. A window that stays open past midnight books its next
    // return on the new day.
    static int32_t today() { return static_cast<int32_t>(DateToPackedDate(QDate::currentDate())); }
};

// Web addresses from the language file or the text tables open only as web pages.
void openWebPage(const QString& address) {
    const QUrl url(address.trimmed());
    // QUrl turns the scheme into lower case, so "HTTPS" passes as well. An empty text or an
    // address without a scheme has an empty scheme here and is dropped without a message, as are
    // file and mail addresses.
    if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")) return;
    openWebLinkIfAllowed(url.toString());
}

// A user ID of 0 alone does not mean logged out: a database without users is used under ID 0, and
// then the user name in the shell's globals tells that somebody is in. Both must be empty for "not
// logged in".
bool loggedIn() { return currentUserID() != 0 || !shellGlobals().currentUserName.isEmpty(); }

} // namespace

// ---------------------------------------------------------------------------------------------
// Building the menu

void TClavoForm::buildMainMenu() {
    // The order of the build matters. The top menus come first, because the items find their
    // parent by name in m_menus; then the commands, because each item looks up its command as it
    // is made; then the items; and after them the check marks and shortcuts, which fetch the
    // finished actions by name.
    m_mainMenu = menuBar();
    m_mainMenu->setObjectName(QStringLiteral("MainMenu1"));
    for (const TTopMenuDef& top : mainMenuTops()) {
        QMenu* menu = m_mainMenu->addMenu(german(top.caption));
        menu->setObjectName(QString::fromLatin1(top.name));
        // The menu's action shows the menu's title: only the title is translated.
        menu->menuAction()->setProperty(kLngUntranslatedPropertyName, true);
        menu->menuAction()->setVisible(!top.hidden);
        m_menus.insert(menu->objectName(), menu);
        // The state is set whenever a menu opens.
        connect(menu, &QMenu::aboutToShow, this, [this] { updateMenuStates(); });
    }
    // This menu has two handlers for its opening. The state update connected in the loop above
    // runs first, since Qt calls slots in the order of their connection, and then the list of
    // languages is built anew.
    m_languageMenu = m_menus.value(QStringLiteral("Language1"));
    connect(m_languageMenu, &QMenu::aboutToShow, this, [this] {
        // The menu owns its entries, so clearing deletes the actions of the last opening. A
        // pointer to a language action must not be kept beyond the next opening.
        m_languageMenu->clear();
        const TLngEnvironment* env = GlobalLngEnv();
        const uint8_t current = GlobalLngEnv()->getCurrentLanguage();
        for (const TLanguageMenuEntry& entry : env->languageMenuEntries(false)) {
            // The entry's language is read below for its ID and its tick, so an entry without one
            // has to be left out here.
            if (!entry.Language) continue;
            // The captions already in the menu are collected for each entry, so that its mnemonic
            // can be set against theirs. The first entry gets an empty list, the third one the two
            // before it.
            QStringList others;
            for (const QAction* o : m_languageMenu->actions()) others << o->text();
            QAction* a = m_languageMenu->addAction(withFreeMnemonic(entry.Caption, others));
            a->setData(entry.Language->Id);
            a->setCheckable(true);
            // English is shown in its user variant (US English): that ticks English too.
            a->setChecked(entry.Language->Id == current ||
                          MapEnglishToUserVariant(entry.Language->Id) == current);
            connectCommand(a, [this, a] { languageMenuClick(a); });
        }
    });

    // This must run before the item loop, which copies each command into its action's connection.
    // A command added to m_commands after the loop would be reached by runMenuCommand() but not by
    // a click on its item.
    addMenuCommands();
    auto* sortGroup = new QActionGroup(this);
    auto* adjustGroup = new QActionGroup(this);
    // ExclusiveOptional allows one ticked item or none. None is needed for a page whose records
    // have no sort class. A click on the ticked item may also take its tick away;
    // updateMenuStates() sets the ticks from the program's state at the next opening.
    sortGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    adjustGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const TMenuItemDef& d : mainMenuItems()) {
        const QString name = QString::fromLatin1(d.name);
        // The parent is looked up among the menus made so far, so a submenu's row in the table
        // must stand before the rows of its items. An item whose parent is not found is skipped
        // and gets no entry in m_actions.
        QMenu* parent = m_menus.value(QString::fromLatin1(d.parent));
        if (!parent) continue;
        QAction* a = nullptr;
        // These two rows are item and menu at once. The submenu goes into m_menus, where later
        // rows find it as their parent, and its action goes into m_actions like that of a plain
        // item, so that the state update can show, hide and disable the whole submenu.
        if (name == QLatin1String("Import1") || name == QLatin1String("Export1")) {
            QMenu* sub = parent->addMenu(german(d.caption));
            sub->setObjectName(name);
            sub->menuAction()->setProperty(kLngUntranslatedPropertyName, true);
            m_menus.insert(name, sub);
            a = sub->menuAction();
        } else if (QLatin1String(d.caption) == QLatin1String("-")) {
            a = parent->addSeparator();
        } else {
            a = parent->addAction(german(d.caption));
            // The table holds key and modifiers combined in one number, with 0 for no shortcut.
            // The zoom items get their shortcuts replaced after the loop.
            if (d.shortcut) a->setShortcut(QKeySequence(QKeyCombination::fromCombined(d.shortcut)));
            if (auto it = m_commands.constFind(name); it != m_commands.constEnd()) connectCommand(a, *it);
        }
        a->setObjectName(name);
        a->setVisible(!d.hidden);
        // The code below and updateMenuStates() fetch certain actions by name and use them at
        // once, without asking for null. Whoever renames or removes a row of the menu table must
        // change those names too.
        m_actions.insert(name, a);
    }
    // The zoom keys also without the number block.
    for (const auto& [n, k] : {std::pair{"FontBiggerMenu", Qt::Key_Plus}, std::pair{"FontSmallerMenu", Qt::Key_Minus},
                               std::pair{"FontNormalMenu", Qt::Key_0}})
        m_actions.value(QString::fromLatin1(n))
            ->setShortcuts({QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, k)),
                            QKeySequence(QKeyCombination(Qt::ControlModifier, k))});
    for (const char* n : {"SortName1", "SortLock1", "SortPos1"}) {
        QAction* a = m_actions.value(QString::fromLatin1(n));
        a->setCheckable(true);
        sortGroup->addAction(a);
    }
    for (const char* n : {"SortNotAdjust1", "SortAdjust1"}) {
        QAction* a = m_actions.value(QString::fromLatin1(n));
        a->setCheckable(true);
        adjustGroup->addAction(a);
    }
    for (const char* n : {"ShowMem1", "ShowMem2", "WinForeground1", "ViewBuildings1", "ViewCylinders1", "ViewGroups1",
                          "ViewDoors1", "ViewCabinets1", "ViewTransfer1", "ViewLimits1", "ViewHistory1", "ViewUsers1"})
        m_actions.value(QString::fromLatin1(n))->setCheckable(true);

    // The tab row's popup.
    m_tabPopup = new QMenu(this);
    m_tabPopup->setObjectName(QStringLiteral("TabPopup"));
    // The action starts without a caption. It is one action for every tab, so the popup is
    // prepared for the tab in question each time before it opens.
    m_renameTabAction = m_tabPopup->addAction(QString());
    m_renameTabAction->setObjectName(QStringLiteral("RenameTabMenu"));
    connectCommand(m_renameTabAction, [this] { renameTabMenuClick(); });
    m_pageControl->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_pageControl, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) {
                // The menu is the tab's under the mouse, whichever page is shown.
                const int tab = m_pageControl->tabAt(at);
                // tabAt() gives -1 beside the tabs, and then the popup is for the page shown. The
                // tab's index is used as the page number, so the tabs must keep the order of the
                // page constants. The point comes in the page control's coordinates and popup()
                // wants those of the screen.
                prepareTabPopup(tab >= 0 ? tab : currentPage())->popup(m_pageControl->mapToGlobal(at));
            });

    m_scrollZoomTimer = new QTimer(this);
    m_scrollZoomTimer->setObjectName(QStringLiteral("ScrollZoomTimer"));
    m_scrollZoomTimer->setInterval(1);
    // Starting a single-shot timer that is still waiting begins its wait again. Several starts in
    // quick succession therefore end in one call of scrollZoomTimerTimer() once the event loop
    // comes round.
    m_scrollZoomTimer->setSingleShot(true);
    connect(m_scrollZoomTimer, &QTimer::timeout, this, &TClavoForm::scrollZoomTimerTimer);

    setAcceptDrops(true);
    // Key preview, shortcut matching and the wheel of the whole window pass here first.
    qApp->installEventFilter(this);
    installEnterPressesFocusedButton();
    installKeyboardFocus();
    installTextStarts();
    // The captions are set last, when the menus, their items and the tab popup all exist.
    retextMenuCaptions();
}

// Both look-ups give null for a name that is not in the menu table, so the caller has to test the
// result.
QAction* TClavoForm::menuAction(const QString& name) const { return m_actions.value(name); }
QMenu* TClavoForm::topMenu(const QString& name) const { return m_menus.value(name); }

void TClavoForm::runMenuCommand(const QString& name) {
    // A command run by name does not pass through its menu item, so the item's hidden or disabled
    // state does not stop it. For this reason the commands below ask their own conditions again
    // instead of relying on the menu's state. An unknown name does nothing.
    if (!commandAllowed()) return;
    if (auto it = m_commands.constFind(name); it != m_commands.constEnd()) (*it)();
}

// ---------------------------------------------------------------------------------------------
// The state of the items

TMenuState TClavoForm::menuState() const {
    // This gathers a snapshot and changes nothing; menuStates() then decides from it alone. Pages
    // are asked through pageFrame(), which gives null for a page not built yet, so opening a menu
    // builds no page and the fields of such a page keep their defaults.
    TMenuState s;
    const TShellGlobals& g = shellGlobals();
    TMiniDB& db = mainDB();
    s.nesting = nestingCounter();
    s.loggedIn = loggedIn();
    s.dbOpen = db.isLoaded();
    s.timeTravel = g.timeTravelMode;
    s.sandbox = g.sandboxMode;
    s.readOnly = g.readOnly;
    s.installAvailable =
        g.menuInstallEnabled && TFileSections::getInstance().hasSection(kSectionMiscSysFiles);
    s.page = currentPage();
    if (TPageFrame* f = pageFrame(s.page)) {
        s.pageHasRecord = classHasPage(getClassOfPage(s.page)) && f->currentItem() != 0;
        s.pageHasMarkedRows = f->hasMarkedRows();
        s.pageEditing = f->isEditing();
        // A page that takes no letters is not asked what it offers, and New, Edit and Duplicate
        // stay at their defaults for it.
        if (pageTakesLetters(s.page)) {
            s.pageOffersNew = f->offersLetter(u'N');
            s.pageOffersEdit = f->offersLetter(u'E');
            s.pageOffersDuplicate = f->offersLetter(u'D');
        }
    }
    TPageFrame* keys = pageFrame(pgKeys);
    s.keysCardCreated = keys != nullptr;
    // The keys card may duplicate a shown key that it is not editing.
    s.keysCardAllowsDuplicate = keys && keys->currentItem() != 0 && !keys->isEditing();
    if (TPageFrame* f = pageFrame(pgCylinders)) s.cylinderShowsRecord = f->currentItem() != 0;
    if (TPageFrame* f = pageFrame(pgPersons)) s.personShowsRecord = f->currentItem() != 0;
    s.basketShown = handoverHooks().isBasketWindowVisible();
    s.stayOnTop = windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    for (int p = 0; p < kPageCount; ++p) s.tabVisible[static_cast<size_t>(p)] = isTabVisible(p);
    s.sortClass = getClassOfPage(s.page);
    // The class is the index into both sort tables. A page without a record class gives no
    // positive number, and its sort fields are left at their defaults.
    if (s.sortClass > 0) {
        s.sortMode = gViewSortModes()[static_cast<size_t>(s.sortClass)];
        s.sortNumeric = gViewSortFlags()[static_cast<size_t>(s.sortClass)];
    }
    // The past is shown without a chance to change it, so time travel counts here like a read-only
    // database.
    s.rights = grantedRights(userAuth(), g.readOnly || g.timeTravelMode);
    return s;
}

void TClavoForm::updateMenuStates() {
    const TMenuState state = menuState();
    const TMenuView view = menuStates(state);
    for (auto it = view.constBegin(); it != view.constEnd(); ++it) {
        QAction* a = m_actions.value(it.key());
        // A name in the view without an action is passed over; that is the case for an item whose
        // parent menu was not found. An action the view does not name keeps the state it had.
        if (!a) continue;
        a->setVisible(it->visible);
        a->setEnabled(it->enabled);
        // setChecked() emits toggled() but not triggered(), so setting a tick from the state is
        // not the same as a click by the user.
        if (a->isCheckable()) a->setChecked(it->checked);
    }
    const int cls = state.sortClass;
    // What "position" means depends on the records of the page, so this caption is made anew from
    // the page's class and the database's own words for cylinder and door.
    m_actions.value(QStringLiteral("SortPos1"))
        ->setText(sortPosCaption(cls, wordCylinder().Text, wordDoor().Text));
    // The transfer menu's issue item names what is still to choose.
    TPageFrame* persons = pageFrame(pgPersons);
    TPageFrame* keys = pageFrame(pgKeys);
    QString issue;
    // The missing steps are put in front of the item's own words. With neither person nor key
    // chosen the caption is text 41, text 42 and text 43, parted by colons; with a person chosen
    // it is 42 and 43; with both it is 43 alone.
    if (!persons || persons->currentItem() == 0) issue += Unit1::GetText(41) + QStringLiteral(": ");
    if (!keys || keys->currentItem() == 0) issue += Unit1::GetText(42) + QStringLiteral(": ");
    m_actions.value(QStringLiteral("Issue1"))->setText(issue + Unit1::GetText(43));
}

// ---------------------------------------------------------------------------------------------
// Commands

bool TClavoForm::pageEditCheck(int page) {
    // True means that the command may go on. A page that was never built has no input to lose and
    // passes. Callers switch to the page first, so that the user sees the card the message speaks
    // of.
    TPageFrame* f = pageFrame(page);
    if (f && f->isEditing()) {
        services()->showFinishInputMessage();
        return false;
    }
    return true;
}

void TClavoForm::toggleTab(int page) {
    if (!services()->checkDBReady()) return;
    services()->toggleTabVisible(page, true);
}

void TClavoForm::openSettingsPage(bool atTemplates) {
    // The conditions are asked from the cheapest to the last: command allowed, not busy, logged
    // in. Only then is the database read again, so that the settings page starts from what other
    // stations have saved, and the right is asked after that.
    if (!commandAllowed() || services()->warnIfBusy()) return;
    if (!loggedIn()) {
        services()->showPleaseLoginMessage();
        return;
    }
    services()->reloadDBAndRefresh();
    if (userAuth().isDenied(UserCanTextSettings)) return;
    showPages(false);
    {
        // The menu bar is taken out of the window while the settings page is shown and is owned by
        // this variable meanwhile. This relies on showSettingsPage() returning only when the page
        // is closed; the bar has to go back before the pages are shown again.
        std::unique_ptr<QMenuBar> menu = detachMainMenu(this);
        adminHooks().showSettingsPage(this, atTemplates);
        attachMainMenu(this, std::move(menu));
    }
    processMessagesCounted();
    services()->refreshAllTabs(false);
    showPages(true);
}

void TClavoForm::keysAndHoldersClick() {
    if (!services()->checkDBReady()) return;
    services()->reloadDBAndRefresh();
    if (userAuth().isDenied(UserCanPrint)) return;
    showPages(false);
    // The image's state is remembered because it may have been hidden already; showing it without
    // asking would bring up an image the user did not have before.
    const bool leftImage = m_leftColorImage->isVisible();
    m_leftColorImage->hide();
    {
        std::unique_ptr<QMenuBar> menu = detachMainMenu(this);
        adminHooks().showKeysAndHoldersWindow();
        attachMainMenu(this, std::move(menu));
    }
    m_leftColorImage->setVisible(leftImage);
    showPages(true);
}

// The number comes from the Sorting menu: 0 sorts by name, 1 by locking, 2 by position, while 3
// and 4 switch numeric sorting off and on. The first three change the mode of the current page's
// class, the last two its flag, so the two settings are independent of each other.
void TClavoForm::sortCommand(int what) {
    if (!services()->checkDBReady()) return;
    const int c = getClassOfPage(currentPage());
    if (c <= 0) return;
    // A reference into the global table: assigning to it changes the setting itself, which the
    // refresh below then uses.
    uint8_t& mode = gViewSortModes()[static_cast<size_t>(c)];
    switch (what) {
    case 0:
        mode = 0;
        break;
    case 1:
    case 2: {
        const int next = what == 1 ? sortModeAfterLock(c, mode) : sortModeAfterPos(c, mode);
        // If the class cannot take another mode from here, nothing has changed, and the refresh
        // and the saving are spared.
        if (next == mode) return;
        mode = static_cast<uint8_t>(next);
        // Sorted by locking, the keys and cylinders show their locking numbers.
        if (what == 1 && next == 2) {
            if (TPageFrame* card = pageFrame(c == rcKey ? pgKeys : pgCylinders))
                (void)card->cardCommand(TPageFrame::TCardCommand::NamesWithLockingNumber);
        }
        break;
    }
    default:
        // The value 4 gives true and 3 gives false; the sort mode is left as it is.
        gViewSortFlags()[static_cast<size_t>(c)] = what == 4;
        break;
    }
    // The refresh comes after the new mode or flag is stored, since the lists are to be built with
    // it; the setting is saved last, when the user already sees the new order.
    services()->refreshAllTabs(false);
    processMessagesCounted();
    (void)services()->saveViewSortSetting();
}

TKeyReturnService& TClavoForm::keyReturnService() {
    // A service set from outside goes first. Otherwise the one working through the handover hooks
    // is made at its first use and kept in a member, so the reference given out stays valid as
    // long as the window.
    if (keyReturns) return *keyReturns;
    if (!m_hookReturns) m_hookReturns = std::make_unique<THookKeyReturns>();
    return *m_hookReturns;
}

void TClavoForm::addMenuCommands() {
    // The services are fetched once and the commands keep this reference, so the object must live
    // as long as the commands and must not be replaced after the menu is built.
    TShellServices& sv = *services();
    auto cmd = [this](const char* name, std::function<void()> fn) {
        // A second command under the same name replaces the first one, so each name should be
        // entered once.
        m_commands.insert(QString::fromLatin1(name), std::move(fn));
    };
    // These small helpers are locals, while the commands run long after this method has ended.
    // That is why the commands capture them by value with [=]; a reference to one of them would be
    // dangling at the first click. Only the services, which outlive the method, are captured by
    // reference.
    auto ready = [&sv] { return sv.checkDBReady(); };
    auto denied = [](TUserAuthIndex r) { return userAuth().isDenied(r); };
    // An import may write records of every key cabinet: a right limited to the user's cabinets
    // is refused when the command is chosen, before the main window steps aside for its window.
    auto deniedForAll = [](TUserAuthIndex r) { return userAuth().isDeniedForEveryRecord(r, false); };
    // The helpers may show a message as they answer. In the conditions below || stops at the first
    // refusal, so the user gets one message and not several, and the order of the tests decides
    // which.
    auto noInput = [&sv] { return !sv.warnIfInputActive(); };
    auto inSandboxOrPast = [] {
        // True means refused, and the message has then been shown. Choosing another database and
        // installing the program use this test.
        if (!shellGlobals().sandboxMode && !shellGlobals().timeTravelMode) return false;
        MsgInfo(UnitCV100::GetText(75));
        return true;
    };

    // ----- Datei
    cmd("SelDBFile1", [=, &sv] {
        if (sv.warnIfBusy() || inSandboxOrPast() || !noInput()) return;
        adminHooks().showDatabaseChoice();
    });
    cmd("Sandbox1", [this] { sandboxClick(); });
    cmd("ImportPlan1", [=, this, &sv] {
        // A plan makes doors as well.
        if (!ready() || denied(UserCanEditSystems) || deniedForAll(UserCanEditKeys) ||
            deniedForAll(UserCanEditDoors) || !noInput())
            return;
        // The whole window steps aside for this import, whereas the imports below hide just the
        // pages. In both cases the lists are refreshed before anything is shown again, so the user
        // does not see the old records.
        hide();
        importHooks().runLockingPlanImport();
        sv.refreshAllTabs(false);
        show();
    });
    // The import is passed as a pointer to a member function and the hooks are fetched when the
    // command runs. Hooks that are set after the menu was built are therefore used as well.
    auto pagesImport = [=, this, &sv](void (TImportHooks::*run)()) {
        if (!ready() || denied(UserCanEditSystems) || deniedForAll(UserCanEditKeys) ||
            deniedForAll(UserCanEditDoors) || !noInput())
            return;
        showPages(false);
        (importHooks().*run)();
        sv.refreshAllTabs(false);
        showPages(true);
    };
    cmd("ImportKWD1", [=] { pagesImport(&TImportHooks::runKwdImport); });
    cmd("ImportXML1", [=] { pagesImport(&TImportHooks::runXmlImport); });
    cmd("ImportBigKey1", [=] {
        // A mass import of keys: the key-system right and the right to edit keys.
        if (!ready() || denied(UserCanEditSystems) || deniedForAll(UserCanEditKeys) || !noInput()) return;
        (void)importHooks().showBigKeyImportForm();
    });
    auto tableImport = [=, this, &sv](TUserAuthIndex right, int page, int kind) {
        if (!ready() || deniedForAll(right)) return;
        // The page is opened before it is asked for unfinished input, so that a refusal leaves the
        // user on the card he has to finish. The right is asked earlier still, and a refused user
        // stays on the page he was on.
        goToPage(page, true);
        if (!pageEditCheck(page)) return;
        hide();
        (void)importHooks().showImportForm(kind);
        sv.refreshAllTabs(false);
        show();
    };
    cmd("ImportKeys1", [=] { tableImport(UserCanEditKeys, pgKeys, 4); });
    cmd("ImportPersons1", [=] { tableImport(UserCanEditPersons, pgPersons, 5); });
    cmd("ImportDoors1", [=] { tableImport(UserCanEditDoors, pgDoors, 3); });
    cmd("ImportTransfer1", [=, this, &sv] {
        // Handovers are imported by a user who may issue or take back keys (each row's booking
        // is asked by its key and cabinet); persons and keys it makes need their card's right.
        if (!ready() || (!userAuth().grants(UserCanKeyIssue) && denied(UserCanKeyReturn))) return;
        // The import changes keys and persons, so neither card may be in edit. The keys card is
        // checked here without switching to its page unless it is the obstacle; the persons page
        // is opened in either case and stays as the page shown after the import.
        if (TPageFrame* keys = pageFrame(pgKeys); keys && keys->isEditing()) {
            goToPage(pgKeys, true);
            sv.showFinishInputMessage();
            return;
        }
        goToPage(pgPersons, true);
        if (!pageEditCheck(pgPersons)) return;
        hide();
        (void)importHooks().showImportForm(15);
        sv.refreshAllTabs(false);
        show();
    });
    cmd("ImportNew1", [=, this, &sv] {
        // The free table import offers persons, keys, doors, the key system's records and users:
        // it opens for a user who may write any of them, and refuses each content his rights
        // refuse when it is chosen. A user who may write none of them is refused here.
        const auto mayWriteAnyContent = [] {
            for (const TUserAuthIndex r :
                 {UserCanEditPersons, UserCanEditKeys, UserCanEditDoors, UserCanEditSystems, UserCanEditUsers})
                if (!userAuth().isDeniedForEveryRecord(r, true)) return true;
            // Handovers are imported under the booking rights.
            return userAuth().grants(UserCanKeyIssue) || userAuth().grants(UserCanKeyReturn);
        };
        // The probing runs first and passes true as the last argument, deniedForAll() passes
        // false. The second test is reached only if no content is open to the user, and asks for
        // one right in the name of all of them.
        if (!ready() || (!mayWriteAnyContent() && deniedForAll(UserCanEditSystems)) || !noInput()) return;
        hide();
        (void)importHooks().showImportForm(0);
        sv.refreshAllTabs(false);
        show();
    });
    cmd("ImportInventoryTaking1", [=, this, &sv] {
        if (!ready() || denied(UserCanEditSystems) || !noInput()) return;
        showPages(false);
        adminHooks().runStockCountImport();
        sv.refreshAllTabs(false);
        showPages(true);
    });
    cmd("ImportShowBooking1", [&sv] {
        if (sv.warnIfBusy()) return;
        if (!loggedIn()) return sv.showPleaseLoginMessage();
        importHooks().showImportBookings();
    });
    cmd("RandomData1", [=] {
        // The window offers the classes the user may make and refuses when there is none.
        if (!ready()) return;
        adminHooks().showDemoDataDialog();
    });
    cmd("SPECIALPLUMO1", [] {});
    cmd("SpecialEmptyAllAustritt1", [] {});
    cmd("CheckForDuplicateExtIDs1", [=] {
        if (!ready()) return;
        const QByteArray report = mainDB().reportDuplicateExtIDs();
        if (report.isEmpty())
            MsgInfo(GetLngTextCr(118));
        else
            MsgInfo(GetLngTextCr(119) + QStringLiteral("\r\r") + QString::fromUtf8(report));
    });
    cmd("SpecialVesk1", [this] { specialVeskClick(); });

    // ----- Exportieren
    cmd("DBExport1", [=, this] {
        if (!ready() || denied(UserCanPrint) || !noInput()) return;
        showPages(false);
        if (onExportDatabase)
            onExportDatabase();
        else
            showNotAvailableYet();
        showPages(true);
    });
    auto exportList = [=, this](int page) {
        if (!ready() || denied(UserCanPrint)) return;
        goToPage(page, true);
        MsgInfo(GetLngTextCr(4) + u'\r' + PgmSet().DataPath);
        // The same method serves export and print: true comes from the export commands, false from
        // Print. The message before it names the data folder, so the user knows where to look.
        if (TPageFrame* f = pageFrame(page)) f->printList(true);
    };
    cmd("ExportDoors1", [=] { exportList(pgDoors); });
    cmd("ExportKeys1", [=] { exportList(pgKeys); });
    cmd("ExportPersons1", [=] { exportList(pgPersons); });
    cmd("ExportPersonsAndKeys1", [] {});
    cmd("ExportKeysAndHolders1", [] {});
    cmd("ExportKeysAndHoldersExcel", [this] { keysAndHoldersClick(); });
    cmd("KeysAndHoldersMenu1", [this] { keysAndHoldersClick(); });
    cmd("Relations1", [=] {
        if (ready()) adminHooks().showRelationsWindow();
    });
    cmd("Relations2", [=] {
        if (ready()) adminHooks().showRelationsWindow();
    });
    cmd("ExportInventoryTemplate1", [=, &sv] {
        if (!loggedIn()) return sv.showPleaseLoginMessage();
        if (denied(UserCanPrint)) return;
        adminHooks().exportStockCountTemplate();
    });
    cmd("PersonenAussentuerencsv1", [] {});
    cmd("CopyRawDS1", [this] {
        if (!loggedIn() || currentPage() != pgPersons) return;
        TPageFrame* f = pageFrame(pgPersons);
        const int64_t id = f ? f->currentItem() : 0;
        if (id == 0) return;
        // If the database gives no text for the record, the clipboard keeps what it held.
        if (const std::optional<QByteArray> raw = mainDB().getItemAsText(id, true))
            QGuiApplication::clipboard()->setText(QString::fromUtf8(*raw));
    });

    cmd("Print1", [=, this] {
        if (!ready()) return;
        TPageFrame* f = pageFrame(currentPage());
        if (!f) return;
        if (printRouteOfPage(currentPage()) == TPrintRoute::None) {
            MsgInfo(Unit1::GetText(14));
            return;
        }
        f->printList(false);
    });
    cmd("InstallPgmMenu", [=, this, &sv] {
        if (sv.warnIfBusy() || inSandboxOrPast() || !noInput()) return;
        // The database is given back before the program files may be replaced.
        if (loggedIn() && (!logoutUser(false) || programEnded() || platform::applicationTerminating()))
            return;
        hide();
        if (adminHooks().showInstallWindow(this)) {
            // The installed program takes over.
            endProgram();
            close();
            return;
        }
        // Nothing was installed, so the window comes back. If somebody was logged in before, it
        // now shows the login, as the logout above has led there.
        show();
    });
    cmd("Logout1", [this, &sv] {
        if (sv.warnIfBusy()) return;
        // The item goes one step back from wherever the user is. Logged in, it logs out. At the
        // user list of one of several clients it returns to the client list. With a single client,
        // or with the client list already shown, no step is left and the window closes. Without a
        // loginShowsClientList callback the list counts as shown.
        if (loggedIn()) return logout(false);
        // A client is open and its user list shows: back to the client list.
        const bool clientList = !loginShowsClientList || loginShowsClientList();
        if (gClientRegister().size() > 1 && !clientList) return logout(false);
        close();
    });
    cmd("FileClosePgm", [this, &sv] {
        // A card in edit is saved or discarded first, as the close box does: its reservation is
        // then no reason to refuse the end.
        if (!settleInputBeforeEnd(sv)) return;
        // What only another station's lock holds back is told when the window closes.
        if (sv.heldBackFlags() != 0) sv.retryHeldBackWrites();
        // The flags are read again here because the retry may have cleared some. Flags that are
        // only held back are masked out: with busy flags 6 and held-back flags 4 the rest is 2 and
        // the user is warned; with 4 in both nothing remains and the window may close.
        if ((sv.busyFlags() & ~sv.heldBackFlags()) != 0 && sv.warnIfBusy()) return;
        close();
    });

    // ----- Bearbeiten
    cmd("New1", [this] { sendLetterToPage(u'N'); });
    cmd("Ed1", [this] { sendLetterToPage(u'E'); });
    cmd("Dup1", [this] { sendLetterToPage(u'D'); });
    cmd("Save1", [this] { sendLetterToPage(u'S'); });
    cmd("NewBunch1", [=, this] {
        if (!ready() || !isTabVisible(pgKeys)) return;
        goToPage(pgKeys, false);
        if (TPageFrame* f = pageFrame(pgKeys)) (void)f->newRecord(rcKeyBunch);
    });
    cmd("defectCyl1", [=, this] {
        if (!ready()) return;
        if (TPageFrame* cyls = pageFrame(pgCylinders)) (void)cyls->cardCommand(TPageFrame::TCardCommand::RetireShownCylinder);
    });
    cmd("LinkToExtraDB1", [=, this] {
        // Following a link needs no right; changing it asks the right for the record.
        if (!ready()) return;
        if (TPageFrame* f = pageFrame(pgPersons))
            (void)f->cardCommand(TPageFrame::TCardCommand::LinkToOtherDatabase);
    });
    cmd("Seek1", [=, this, &sv] {
        if (!ready()) return;
        if (!onExtendedSearch) return showNotAvailableYet();
        onExtendedSearch();
        // The search window may have let another station's save in: read the file again.
        sv.reloadDBAndRefresh();
    });
    cmd("Mem1", [=, &sv] {
        if (ready()) (void)sv.addActiveRecordToBasket();
    });
    // Adding and showing share one path: the window with the record's files opens in both cases,
    // and for adding a file is chosen first. If the right is refused or addLinkedFile() reports
    // false, the window does not open. Showing asks no right.
    auto linkedFiles = [=, this, &sv](bool add) {
        if (!ready()) return;
        const int64_t id = sv.getActiveTabItem();
        if (id == 0) {
            MsgInfo(GetLngTextCr(187));
            return;
        }
        // Asked for the record: a right limited to some cabinets does not reach the others.
        if (add && (userAuth().isDeniedFor(editRightOfClass(mainDB().getItemClass(id)), id, false) ||
                    !outputHooks().addLinkedFile(id)))
            return;
        outputHooks().showLinkedFilesFrame(this, id);
        // The persons card names the person's first linked file: it follows what was added or
        // removed in the window.
        if (mainDB().getItemClass(id) == rcPerson)
            if (TPageFrame* persons = pageFrame(pgPersons))
                (void)persons->cardCommand(TPageFrame::TCardCommand::ShowLinkedFile);
    };
    cmd("AddLinkedFile1", [=] { linkedFiles(true); });
    cmd("ShowLinkedFiles1", [=] { linkedFiles(false); });
    cmd("Users1", [=, this] {
        if (!ready()) return;
        goToPage(pgUsers, true);
        TPageFrame* f = pageFrame(pgUsers);
        // The user's own record is only a starting point: it is not shown over a record already on
        // the card, nor over input. ID 0 stands for no user record, and the ID must belong to the
        // data shown.
        if (f && f->currentItem() == 0 && !f->isEditing() && currentUserID() != 0 && isUserOfShownData(currentUserID()))
            f->showItem(currentUserID());
    });
    cmd("Keysystems1", [=] {
        if (ready()) adminHooks().showKeySystemsDialog();
    });
    cmd("EditCylinders1", [=, this] {
        if (ready()) goToPage(pgCylinders, true);
    });
    cmd("EditCabinets1", [=, this] {
        if (ready()) goToPage(pgCabinets, true);
    });
    cmd("SpecialFunctions1", [=, this, &sv] {
        // Each tool asks the rights of what it changes before it starts, with its message.
        if (!ready() || !noInput()) return;
        // The key return service is fetched when the command runs, so one that was set after the
        // menu was built is used.
        showSpecialDeleteForm(sv, keyReturnService(), false);
        sv.refreshIfDBChanged();
    });
    cmd("MassRename1", [=, &sv] {
        // Each renaming asks the rights of the records it renames, with its message.
        if (!ready() || !noInput()) return;
        // The lists are built anew only if the dialog reports true; otherwise the pages stay as
        // they are.
        if (adminHooks().showMassRenameDialog()) sv.refreshAllTabs(false);
    });
    cmd("Settings1", [this] { openSettingsPage(false); });
    cmd("SettingsPrintTemplates1", [this] { openSettingsPage(true); });

    // ----- Übergabe (hidden)
    cmd("Issue1", [=, this] {
        if (!ready()) return;
        TPageFrame* keys = pageFrame(pgKeys);
        TPageFrame* persons = pageFrame(pgPersons);
        // The command leads the user on one step at a time: without a key it opens the keys page,
        // then without a person the persons page, and it issues only when both are chosen. After
        // each step the user chooses a record and calls the command again.
        if (!keys || keys->currentItem() == 0) return goToPage(pgKeys, true);
        if (!persons || persons->currentItem() == 0) return goToPage(pgPersons, true);
        (void)keys->cardCommand(TPageFrame::TCardCommand::IssueShownKey);
    });
    auto locker = [=, this] {
        if (!ready()) return;
        goToPage(pgPersons, true);
        TPageFrame* f = pageFrame(pgPersons);
        const int64_t person = f ? f->currentItem() : 0;
        if (person == 0) {
            MsgInfo(GetLngTextCr(30));
            return;
        }
        if (mainDB().getItemField(person, "Nr").isEmpty()) (void)AskYesCancel(Unit1::GetText(40));
    };
    cmd("SpindIssue1", locker);
    cmd("SpindReturn1", locker);

    // ----- Ansicht
    cmd("Navigation1", [] {});
    cmd("Refresh1", [&sv] {
        if (sv.warnIfBusy() || !mainDB().isLoaded()) return;
        // The file read again when it changed, and every page refreshed whether it changed or
        // not: the deadline page's dates follow the day.
        (void)mainDB().reloadDB();
        sv.refreshAllTabs(true);
    });
    cmd("ShowMem1", [=] {
        if (ready()) handoverHooks().toggleBasketWindow();
    });
    cmd("ShowMem2", [=] {
        if (ready()) handoverHooks().toggleBasketWindow();
    });
    // The page is copied into the capture by "page = page". The command must hold the number
    // itself, as the loop's variable is gone when the item is clicked, and a structured binding
    // cannot be captured by its plain name before C++20.
    for (const auto& [name, page] : viewMenuItems()) cmd(name, [this, page = page] { toggleTab(page); });

    // ----- Sortierung
    cmd("SortName1", [this] { sortCommand(0); });
    cmd("SortLock1", [this] { sortCommand(1); });
    cmd("SortPos1", [this] { sortCommand(2); });
    cmd("SortNotAdjust1", [this] { sortCommand(3); });
    cmd("SortAdjust1", [this] { sortCommand(4); });

    // ----- Extrafenster
    cmd("Barcode1", [=, &sv] {
        if (!ready()) return;
        // An ID of 0 means that the form names no record, and the page shown stays.
        if (const int64_t id = handoverHooks().showBarcodeForm(0)) (void)sv.showItemOnItsTab(id, true);
    });
    cmd("KeyBox1", [=] {
        if (ready()) handoverHooks().openKeyBoxForm();
    });
    cmd("Plan1", [=, &sv] {
        if (!ready()) return;
        sv.showWaitMessage();
        // The events are processed so that the wait message is painted before the plan window is
        // prepared. Without this it would stay blank or unseen during the work.
        processMessagesCounted();
        const int64_t id = importHooks().showLockingPlanWindow();
        processMessagesCounted();
        sv.hideWaitMessage();
        sv.reloadDBAndRefresh();
        // The record is shown after the database was read again, so its card is filled with the
        // present data.
        if (id) (void)sv.showItemOnItsTab(id, true);
    });
    cmd("Floorplan1", [=, this] {
        if (!ready()) return;
        // The plan belongs to the doors page, made here when it is not yet.
        TPageFrame* doors = createPageFrame(pgDoors);
        // The doors page is told whether it is the page shown. It answers false if it has no floor
        // plan to offer, and the user then gets the same message as without a doors page.
        if (!doors || !doors->floorPlanCommand(currentPage() == pgDoors)) showNotAvailableYet();
    });
    cmd("Navigation2", [] {});
    cmd("ChangeLog1", [=, &sv] {
        if (!ready() || denied(UserCanPrint)) return;
        sv.showWaitMessage();
        adminHooks().showChangeLog();
        sv.hideWaitMessage();
    });
    cmd("DBAdmin1", [=, &sv] {
        if (!ready() || !noInput()) return;
        sv.reloadDBAndRefresh();
        if (!denied(UserCanEditSystems)) adminHooks().showDatabaseEditor();
    });
    cmd("FoldersWinMenu", [] { adminHooks().showDataFoldersWindow(); });

    // ----- Fenster
    cmd("SmallWinSize1", [this] {
        // The maximised and minimised states are cleared first, because a size given to a
        // maximised window does not show until it is restored.
        setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
        resize(795, 583);
    });
    cmd("OptWinSize1", [this] { setOptimalSize(); });
    cmd("WinForeground1", [this] {
        const bool onTop = !windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        if (onTop) setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
        setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
        // Changing a window flag makes Qt hide the window, so it has to be shown again here. The
        // tick of the item follows from the flag itself, which menuState() reads at the next
        // opening of a menu.
        show();
    });
    cmd("Screenshot1", [this] { screenshotClick(); });
    cmd("FontBiggerMenu", [this] { fontBiggerClick(); });
    cmd("FontSmallerMenu", [this] { fontSmallerClick(); });
    cmd("FontNormalMenu", [this] { fontNormalClick(); });

    // ----- Anleitung
    cmd("HelpInstructionsOnline1", [] { openWebPage(manualPageAddress()); });
    cmd("HelpPDF1", [] {});
    cmd("HomepageInstallTips1", [] { openWebPage(GetLngStrRecById(280).Text); });
    cmd("HomepageInstallTips2", [] { openWebPage(GetLngStrRecById(280).Text); });
    cmd("HelpF1", [this] { helpF1Click(); });
    cmd("TransferHelp1", [this] { transferHelpClick(); });
    cmd("Facebook1", [] {});
    cmd("DemoTourStart1", [&sv] {
        if (sv.warnIfBusy()) return;
        if (!loggedIn()) return sv.showPleaseLoginMessage();
        adminHooks().startDemoTour();
    });

    // ----- Info
    cmd("Kontakt1", [this] {
        if (onShowInfo)
            onShowInfo();
        else
            showNotAvailableYet();
    });
    cmd("ComponentLicensesMenu", [this] { componentLicensesClick(); });
    cmd("DemoTour1", [=] {
        if (ready()) adminHooks().startDemoTour();
    });
    cmd("UpdateHomepage1", [] { openWebPage(UnitCV100::GetText(67) + QStringLiteral("update.html")); });
    cmd("Prices2", [] { openWebPage(GetLngStrRecById(40).Text); });
    cmd("DeadlineCheckToAutostart1", [this] { deadlineCheckToAutostartClick(); });
    cmd("ErrMsgMenu", [this] { (void)showErrorMessagesWindow(); });
}

} // namespace clavora
