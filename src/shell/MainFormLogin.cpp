// The main window's part of the login: the way to the login page, the opening of the chosen
// client's database, the set-up after a login and the logout. The decisions are made in
// LoginSessionUnit; this file applies them to the window.
#include "database/MandantUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100DataFolder.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100KeySystems.h"
#include "domain/UnitCV100SortKeys.h"
#include "domain/UnitCV100Stock.h"
#include "foundation/IniPathsUnit.h"
#include "foundation/KeySettingsUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/FrameHelpUnit.h"
#include "shell/LoginSessionUnit.h"
#include "shell/MainFormUnit.h"
#include "shell/QtTranslationsUnit.h"
#include "shell/SubsystemHooksUnit.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/UnitCV100WinVersion.h"

#include <QApplication>
#include <QTabBar>
#include <QTimer>
#include <optional>

namespace clavora {

namespace {
QString option(const char* name) {
    return PgmParams().getParamValue(QString::fromLatin1(name));
}
} // namespace

TLoginPage* TClavoForm::loginPage() {
    return dynamic_cast<TLoginPage*>(createPageFrame(pgLogin));
}

void TClavoForm::endProgram(int exitStatus) {
    m_programEnded = true;
    m_exitStatus = exitStatus;
    requestProgramEnd();
    // quit(), not exit(): exit() also ends every later nested loop (a modal window opened
    // after it returns at once) where no main loop runs; the status goes through exitStatus().
    QCoreApplication::quit();
}

bool TClavoForm::goToLogin(bool withLanguage) {
    shellGlobals().sandboxMode = false;
    // The client list is no sandbox: its frame loses the sandbox colour.
    setFrameColour();
    for (int page = pgBuildings; page <= pgUsers; ++page) setTabVisible(page, false);
    m_services->clearAllCards();
    if (gClientsRoot().isEmpty()) (void)determineClientsRoot(false, false);
    if (PgmSet().DataPath.isEmpty()) PgmSet().DataPath = gClientsRoot();
    if (gClientsRoot().isEmpty()) gClientsRoot() = PgmSet().DataPath;
    if (withLanguage) {
        // The language chosen in the menu before (a start option wins, then the program ini,
        // then this user's choice); unknown codes keep the language the window has.
        const uint8_t chosen = chosenLanguage();
        if (chosen != 0 && GlobalLngEnv()->hasLanguage(chosen))
            (void)retextAll(chosen);
        else
            // Qt's own words (the menus' key names, standard buttons) speak the language shown
            // from the start, not only after the login's re-texting.
            (void)useQtTranslations(GetCurrentLanguageCode());
    }
    updateTitle();
    goToLogin();
    m_pageBeforeHelp = pgLogin;
    Q_EMIT loginStateChanged(false);

    TLoginPage* page = loginPage();
    TStandardResult start;
    if (page) {
        page->onClientChosen = [this] { openChosenClient(); };
        page->onAfterLogin = [this] { afterLogin(); };
        page->onPagesVisible = [this](bool visible) { showPages(visible); };
        start = page->startLogin();
    } else {
        start = startLoginSession();
    }
    if (start == rInternalErr) {
        endProgram();
        return false;
    }
    if (start == rNoData) openDatabase();
    return !m_programEnded;
}

void TClavoForm::openChosenClient() {
    const auto& client = gCurrentClient();
    if (!client) return;
    (void)setRegistryValue(QStringLiteral("LastSubscriber"), clientNameAndPath(&*client));
    // The client's folder becomes the data folder (and its ini the data folder's ini).
    if (!selectClient(*client)) PgmSet().DataPath = clientDataPath(*client);
    openDatabase();
}

void TClavoForm::openDatabase() {
    updateTitle();
    const TOpenReport report = openClientDatabase();
    setFrameColour();
    if (report.outcome == TOpenOutcome::OpenFailed) {
        endProgram();
        return;
    }
    if (report.outcome == TOpenOutcome::NotWritable) return;
    if (TPageFrame* keys = pageFrame(pgKeys)) keys->setTexts();
    // The help page explains the login until somebody is logged in.
    (void)showHelpPage(QStringLiteral("login.html"));
    goToPage(pgLogin, true);
    for (const int p : {pgDoors, pgKeys, pgUsers})
        if (TPageFrame* frame = pageFrame(p)) frame->setViewMode();
    // Read before any login writes this version's "Ver": the warning is about the version this
    // workstation ran before.
    readRegistryVersion();
    if (TLoginPage* page = loginPage()) {
        page->prepareUsers();
        if (currentPage() == pgLogin) page->focusLoginField();
    }
}

int TClavoForm::firstWorkingPage(int wanted) const {
    // A page that is not built yet would greet the user with its placeholder.
    if (pageRegistry().hasFactory(wanted)) return wanted;
    for (int page = pgBuildings; page < kPageCount; ++page)
        if (page != pgHelp && isTabVisible(page) && pageRegistry().hasFactory(page)) return page;
    return wanted;
}

void TClavoForm::afterLogin() {
    TMiniDB& db = mainDB();
    TShellGlobals& g = shellGlobals();
    const int64_t user = currentUserID();
    // A large database takes seconds from here to the first page: the wait message stands over
    // all of it, the pages' refresh showing its progress.
    std::optional<TWaitScope> wait(std::in_place, m_services.get());
    loadUserViewSettings(user);
    // The tabs and menu take the database's words for its record classes.
    (void)retextAll(GlobalLngEnv()->getCurrentLanguage());
    updateTitle();
    applyUserRights(user);
    processMessagesCounted();

    // A database made by this opening (its file may have been saved since) gets its main
    // building and cabinet and keeps its key systems' default names, all in the language in
    // use, and numeric sorting is switched on.
    if (db.isLoaded() && openedNewDatabase() && db.loadState() == lsNormal && !g.readOnly) {
        firstLoginStepsDone();
        gViewSortFlags()[rcDoor] = gViewSortFlags()[rcKey] = gViewSortFlags()[rcCylinder] = true;
        TUpdateBracket bracket(db);
        // Without users (ID 0) the settings record keeps them, as the Sorting menu does.
        if (user >= 0) (void)db.setIniValue(user, "ViewSort", viewSortSettingText());
        (void)ensureMainBuildingAndCabinet(false);
        (void)storeDefaultKeySystemNames();
        (void)bracket.commit(); // a failed save was shown
    }

    gViewTab() = paddedViewTab(gViewTab());
    m_services->applyViewTabSetting();
    setTabVisible(pgKeys, true);
    setTabVisible(pgPersons, true);
    const TAfterLoginPlan plan = planAfterLogin(userAuth(), g.readOnly, getStickerSetting(&db));
    setTabVisible(pgTransfer, plan.showTransferTab);
    goToPage(firstWorkingPage(plan.firstPage), true);
    setTabVisible(pgLogin, false);

    if (TLoginPage* page = loginPage()) page->freeInfoAreas();
    m_services->refreshAllTabs(false);
    (void)runAfterLoginPageSteps(*this, [](const QString& name) { (void)showHelpPage(name); });
    processMessagesCounted();

    QString records = option("currentItems");
    if (records.isEmpty() && user > 0) records = db.getItemFieldW(user, "LastItems");
    if (!records.isEmpty()) (void)m_services->showItemsFromText(records);
    wait.reset();
    (void)writeLoginDate();
    if (g.sandboxMode)
        MsgInfo(Unit1::GetText(28) + QStringLiteral("\r\r") + Unit1::GetText(29) + QStringLiteral("\r\r") +
                Unit1::GetText(30));
    Q_EMIT loginStateChanged(true);

    const QString importFile = option("autoImport");
    if (!importFile.isEmpty()) {
        (void)PgmParams().deleteParam(QStringLiteral("autoImport"));
        int status = 0;
        if (onAutoImport)
            onAutoImport(importFile);
        else
            status = importHooks().runAutoImport(importFile, true);
        // The exit status tells whoever started the run what it did (its log names the rows).
        endProgram(status);
    }
}

void TClavoForm::logout(bool force) {
    if (onLogout) {
        onLogout(force);
        return;
    }
    (void)logoutUser(force);
}

bool TClavoForm::logoutUser(bool force) {
    TLogoutHooks hooks = logoutHooks;
    if (!hooks.closeCommonDialog) hooks.closeCommonDialog = [] { closeOpenCommonDialog(); };
    if (!hooks.hideBasket) hooks.hideBasket = [] { handoverHooks().hideBasketWindow(); };
    if (!hooks.emptyBasket) hooks.emptyBasket = [] { handoverHooks().emptyBasket(); };
    if (!hooks.stopDemoTour) hooks.stopDemoTour = [] { adminHooks().stopDemoTour(); };
    if (!hooks.closeAllWindowFrames)
        hooks.closeAllWindowFrames = [this](bool force) { return m_content->closeAllWindowFrames(force); };
    const TLogoutOutcome out = logoutSession(*m_services, force, hooks);
    if (!out.loggedOut) return false;
    Q_EMIT loginStateChanged(false);
    if (out.endProgram) {
        endProgram();
        close();
    } else {
        (void)goToLogin(false);
    }
    return true;
}

} // namespace clavora
