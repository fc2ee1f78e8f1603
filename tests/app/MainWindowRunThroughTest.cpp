// The main window as the program makes it (its windows connected, the card and help pages
// registered), driven like a user on the offscreen platform: a login with a wrong password
// first, pages opened by their tabs, menu shortcuts, the extended search and the logout; and a
// run through the buildings and groups cards that finds its records again after a restart on
// the same data folder.
#include "cards/CardPagesUnit.h"
#include "cards/FrameBuildings2Unit.h"
#include "cards/FrameGroupsUnit.h"
#include "cards/FrameLoginUnit.h"
#include "cards/LinkingFrameUnit.h"
#include "cards/ListingFrameUnit.h"
#include "domain/DomainFixture.h"

#include "database/HistoryUnit.h"
#include "database/MandantUnit.h"
#include "domain/UnitCV100DisplayTexts.h"
#include "domain/UnitCV100Passwords.h"
#include "domain/UnitCV100Vocabulary.h"
#include "domain/UserAuthUnit.h"
#include "foundation/IniPathsUnit.h"
#include "foundation/LogFilesUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "foundation/RegistryUnit.h"
#include "platform/Registry.h"
#include "shell/FrameHelpUnit.h"
#include "shell/LoginSessionUnit.h"
#include "shell/MainFormUnit.h"
#include "shell/SeekUnit.h"
#include "shell/UnitCV100WinVersion.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <memory>

#include "support/LoginTestSupport.h"

#include <optional>

namespace clavora::test {
namespace {

class MainWindowRunThrough : public DomainFixture {
protected:
    void SetUp() override {
        DomainFixture::SetUp();
        settings.emplace(dir.path());
        // What the program's main sets up before its start plan.
        initUnitCV100();
        registerHelpPage();
        registerCardPages();
    }
    void TearDown() override {
        closeProgram();
        gClientRegister().clear();
        gCurrentClient().reset();
        DomainFixture::TearDown();
        settings.reset();
    }
    int64_t user(const char* name, const QString& password) { return makeLoginUser(db(), name, password); }
    // The window as the program's start plan makes it, up to the login page.
    void startProgram() {
        probes = std::make_unique<TProgramStartProbes>();
        probes->createMainWindow();
        probes->afterFormCreate1();
        ASSERT_TRUE(form()->afterFormCreate2());
        // The hand-over channel stays closed in a test.
        form()->loaderEndTimer()->stop();
        form()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form()));
    }
    // The end of the program as main has it: the window goes, then the databases, then the
    // journal's buffered lines are written.
    void closeProgram() {
        if (!probes) return;
        if (form()) form()->close();
        probes.reset();
        resetShellGlobals();
        (void)historyLog().flushAll(true, true);
    }
    TClavoForm* form() const { return probes ? probes->window() : nullptr; }
    TFrameLogin* loginPage() const { return dynamic_cast<TFrameLogin*>(form()->pageFrame(pgLogin)); }
    template <class T> T* card(int page) const { return dynamic_cast<T*>(form()->pageFrame(page)); }

    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(form(), static_cast<Qt::Key>(k), m);
    }
    void clickTab(int page) {
        QTabBar* tabs = form()->pageControl();
        ASSERT_TRUE(form()->isTabVisible(page)) << page;
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(page).center());
        ASSERT_EQ(form()->currentPage(), page);
    }
    // Opens the item's menu in the menu bar and clicks the item, as a user does.
    void clickMenuItem(QAction* item) {
        QMenuBar* bar = form()->mainMenu();
        QMenu* menu = nullptr;
        for (QAction* top : bar->actions())
            if (top->menu() && top->menu()->actions().contains(item)) menu = top->menu();
        ASSERT_NE(menu, nullptr);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        ASSERT_TRUE(item->isEnabled());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
        EXPECT_FALSE(menu->isVisible());
    }
    void logIn(const QString& password) {
        TFrameLogin* page = loginPage();
        ASSERT_NE(page, nullptr);
        page->loginPWEd()->clear();
        QTest::keyClicks(page->loginPWEd(), password);
        QTest::keyClick(page->loginPWEd(), Qt::Key_Return);
    }
    // Types into a card's list search box; the records listed.
    std::vector<int64_t> typeIntoSearch(TFrameMother* c, const QString& text) {
        QLineEdit* seek = c->ListingFrame->SeekCombo->lineEdit();
        seek->clear();
        QTest::keyClicks(seek, text);
        return ids(*c->listedItemIds());
    }
    static void tick(TLinkingFrame* frame, int64_t id) {
        for (int i = 0; i < frame->CheckListBox->count(); ++i)
            if (frame->CheckListBox->item(i)->data(Qt::UserRole).toLongLong() == id)
                frame->CheckListBox->item(i)->setCheckState(Qt::Checked);
    }
    std::vector<int64_t> links(int64_t id, int kind) {
        TItemList l;
        db().getItemLinks(id, kind, l);
        return ids(l);
    }

    ScopedPgmParams params{{QStringLiteral("datapath=") + dir.path(), QStringLiteral("window=small")}};
    std::optional<ScopedProgramSettings> settings;
    std::unique_ptr<TProgramStartProbes> probes;
};

TEST_F(MainWindowRunThrough, LoginPagesMenuSearchAndLogout) {
    const int64_t anna = user("Anna", QStringLiteral("secret"));
    ASSERT_EQ(db().saveDB(), rOk);
    startProgram();
    ASSERT_EQ(form()->currentPage(), pgLogin);
    // The database calls its buildings differently in the language in use; the tabs follow
    // after the login.
    AddLngText(GlobalLngEnv(),
               QStringLiteral("// old version;ID=117;\r\nDE=Alte Version\r\nEN=Old version\r\n"));
    GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
    ASSERT_TRUE(writeClassWords(rcBuilding, QStringLiteral("de"), QStringLiteral("Liegenschaft"),
                                QStringLiteral("Liegenschaften")));
    ASSERT_EQ(classWord(rcBuilding, true).Text, QStringLiteral("Liegenschaften"));

    logIn(QStringLiteral("wrong"));
    EXPECT_FALSE(isLoggedIn());
    EXPECT_EQ(form()->currentPage(), pgLogin);
    ASSERT_FALSE(shown.requests.empty());
    EXPECT_TRUE(lastMessage().startsWith(QStringLiteral("Benutzername oder Passwort falsch.")))
        << lastMessage().toStdString();
    logIn(QStringLiteral("secret"));
    ASSERT_TRUE(isLoggedIn());
    EXPECT_EQ(currentUserID(), anna);
    EXPECT_FALSE(form()->isTabVisible(pgLogin));
    EXPECT_EQ(form()->pageControl()->tabText(pgBuildings), QStringLiteral("Liegenschaften "));

    // The groups tab is one of the optional ones: the View menu shows it.
    ASSERT_FALSE(form()->isTabVisible(pgGroups));
    QAction* viewGroups = form()->menuAction(QStringLiteral("ViewGroups1"));
    ASSERT_NE(viewGroups, nullptr);
    clickMenuItem(viewGroups);
    // Three pages by their tabs: the cards and the help replace their placeholders.
    clickTab(pgGroups);
    ASSERT_NE(card<TFrameGroups>(pgGroups), nullptr);
    clickTab(pgHelp);
    EXPECT_NE(form()->page(pgHelp), nullptr);
    clickTab(pgBuildings);
    auto* buildings = card<TFrameBuildings2>(pgBuildings);
    ASSERT_NE(buildings, nullptr);

    // The menu's Ctrl+N and Ctrl+S reach the active card.
    key(Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(buildings->editState(), csNew);
    QTest::keyClicks(buildings->BuildingNameEd, QStringLiteral("Haus Nord"));
    key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(buildings->editState(), csBrowsing);
    const int64_t house = buildings->currentItem();
    ASSERT_NE(house, 0);
    EXPECT_EQ(db().getItemFieldW(house, "n"), QStringLiteral("Haus Nord"));

    // The extended search (Ctrl+F) from another page goes to the hit on its page.
    clickTab(pgGroups);
    bool searched = false;
    QTimer::singleShot(0, [&] {
        TFindForm* find = findForm();
        ASSERT_NE(find, nullptr);
        QTest::keyClicks(find->SeekCombo->lineEdit(), QStringLiteral("nord"));
        QTest::keyClick(find->SeekCombo->lineEdit(), Qt::Key_Return);
        ASSERT_EQ(find->hits().size(), 1u);
        EXPECT_EQ(find->hits()[0].ref.ItemID, house);
        find->Grid->setFocus();
        QTest::keyClick(find->Grid, Qt::Key_Return);
        searched = true;
    });
    key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(searched);
    EXPECT_EQ(form()->currentPage(), pgBuildings);
    EXPECT_EQ(buildings->currentItem(), house);

    // Logout through the menu: back on the login page, ready for the next user.
    form()->runMenuCommand(QStringLiteral("Logout1"));
    EXPECT_FALSE(isLoggedIn());
    EXPECT_FALSE(form()->programEnded());
    EXPECT_EQ(form()->currentPage(), pgLogin);
    EXPECT_FALSE(form()->isTabVisible(pgBuildings));
    EXPECT_TRUE(form()->isVisible());
    ASSERT_NE(loginPage(), nullptr);
    EXPECT_TRUE(loginPage()->loginOkBtn()->isEnabled());
}

TEST_F(MainWindowRunThrough, LogoutOnAClientsUserListGoesBackToTheClientList) {
    // Two registered clients (entry 0 holds the titles): the login page starts with the list.
    TMandantInfoRec titles;
    titles.name = "Name";
    TMandantInfoRec north;
    north.name = "North";
    north.path = dir.path();
    TMandantInfoRec south = north;
    south.name = "South";
    gClientRegister() = {titles, north, south};
    startProgram();
    ASSERT_TRUE(form()->loginShowsClientList) << "connected by the program";
    TFrameLogin* page = loginPage();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(form()->loginShowsClientList());

    // A client was chosen and its user list shows: Logout goes back to the client list.
    page->prepareUsers();
    EXPECT_FALSE(form()->loginShowsClientList());
    form()->runMenuCommand(QStringLiteral("Logout1"));
    EXPECT_TRUE(form()->isVisible());
    EXPECT_TRUE(form()->loginShowsClientList());
    EXPECT_FALSE(page->mandantPanel()->isHidden());

    // On the client list Logout ends the program.
    form()->runMenuCommand(QStringLiteral("Logout1"));
    EXPECT_FALSE(form()->isVisible());
}

TEST_F(MainWindowRunThrough, OldVersionIsNotedWhenTheDatabaseOpens) {
    ASSERT_TRUE(writeRegString(false, QStringLiteral("Ver"), QStringLiteral("2018-03")));
    AddLngText(GlobalLngEnv(),
               QStringLiteral("// old version;ID=117;\r\nDE=Alte Version\r\nEN=Old version\r\n"));
    GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);
    startProgram();
    logIn(QString());
    ASSERT_TRUE(isLoggedIn());
    // Noted when the database opened, the warning is given where it is due.
    EXPECT_TRUE(warnOldVersionOnce());
    EXPECT_EQ(lastMessage(), QStringLiteral("Alte Version"));
}

TEST_F(MainWindowRunThrough, BuildingsAndGroupsAreFoundAgainAfterARestart) {
    (void)user("Anna", QStringLiteral("secret"));
    const int64_t cylinder = item(rcCylinder, {{"n", "Z1"}, {"ks", "3"}});
    ASSERT_EQ(db().saveDB(), rOk);
    startProgram();
    logIn(QStringLiteral("secret"));
    ASSERT_TRUE(isLoggedIn());

    // A building with a sub-building and a floor.
    clickTab(pgBuildings);
    auto* buildings = card<TFrameBuildings2>(pgBuildings);
    ASSERT_NE(buildings, nullptr);
    key(Qt::Key_N, Qt::ControlModifier);
    QTest::keyClicks(buildings->BuildingNameEd, QStringLiteral("Haus Nord"));
    key(Qt::Key_S, Qt::ControlModifier);
    const int64_t house = buildings->currentItem();
    ASSERT_NE(house, 0);
    key(Qt::Key_N, Qt::ControlModifier);
    QTest::keyClicks(buildings->BuildingNameEd, QStringLiteral("Werkstatt"));
    buildings->ParentHouseCombo->setCurrentIndex(
        buildings->ParentHouseCombo->findData(QVariant::fromValue<qint64>(house)));
    key(Qt::Key_S, Qt::ControlModifier);
    const int64_t wing = buildings->currentItem();
    ASSERT_NE(wing, house);
    EXPECT_EQ(db().getParentItem(wing), house);
    ASSERT_TRUE(buildings->gotoItem(house));
    buildings->showFloorsPage(true);
    shown.queueAnswer(platform::mrOk, false, QStringLiteral("1. OG"));
    QTest::mouseClick(buildings->NewFloorBtn, Qt::LeftButton);
    ASSERT_EQ(buildings->FloorsListbox->count(), 1);

    // A group with a sub-group and the cylinder.
    form()->runMenuCommand(QStringLiteral("ViewGroups1"));
    clickTab(pgGroups);
    auto* groups = card<TFrameGroups>(pgGroups);
    ASSERT_NE(groups, nullptr);
    key(Qt::Key_N, Qt::ControlModifier);
    QTest::keyClicks(groups->NameEd, QStringLiteral("Labor"));
    groups->KeysystemCombo->setCurrentIndex(groups->KeysystemCombo->findData(QVariant::fromValue<qint64>(3)));
    key(Qt::Key_S, Qt::ControlModifier);
    const int64_t lower = groups->currentItem();
    ASSERT_NE(lower, 0);
    key(Qt::Key_N, Qt::ControlModifier);
    QTest::keyClicks(groups->NameEd, QStringLiteral("Technik"));
    ASSERT_EQ(groups->KeysystemCombo->currentData().toLongLong(), 3);
    QTest::mouseClick(groups->LinkSubgroupsFrame->EdBtn, Qt::LeftButton);
    ASSERT_TRUE(groups->LinkSubgroupsFrame->isEditMode());
    tick(groups->LinkSubgroupsFrame, lower);
    groups->LinkPageControl->setCurrentWidget(groups->LinkCylsSheet);
    QTest::mouseClick(groups->LinkCylsFrame->EdBtn, Qt::LeftButton);
    ASSERT_TRUE(groups->LinkCylsFrame->isEditMode());
    tick(groups->LinkCylsFrame, cylinder);
    key(Qt::Key_S, Qt::ControlModifier);
    const int64_t upper = groups->currentItem();
    ASSERT_NE(upper, lower);
    EXPECT_EQ(groups->editState(), csBrowsing);

    // The restart: the window and the databases go, a new window opens the same folder.
    closeProgram();
    initUnitCV100();
    startProgram();
    logIn(QStringLiteral("secret"));
    ASSERT_TRUE(isLoggedIn());
    EXPECT_EQ(db().getParentItem(wing), house);
    EXPECT_EQ(links(upper, rcGroup), std::vector<int64_t>{lower});
    EXPECT_TRUE(links(lower, rcGroup).empty());
    EXPECT_EQ(links(upper, rcCylinder), std::vector<int64_t>{cylinder});
    EXPECT_EQ(links(cylinder, rcGroup), std::vector<int64_t>{upper});

    clickTab(pgBuildings);
    buildings = card<TFrameBuildings2>(pgBuildings);
    ASSERT_NE(buildings, nullptr);
    EXPECT_EQ(typeIntoSearch(buildings, QStringLiteral("nord")), std::vector<int64_t>{house});
    // A part is listed with its building.
    EXPECT_EQ(typeIntoSearch(buildings, QStringLiteral("werk")), (std::vector<int64_t>{house, wing}));
    ASSERT_TRUE(buildings->gotoItem(house));
    buildings->showFloorsPage(true);
    ASSERT_EQ(buildings->FloorsListbox->count(), 1);
    EXPECT_EQ(buildings->FloorsListbox->item(0)->text(), QStringLiteral("1. OG"));

    if (!form()->isTabVisible(pgGroups)) form()->runMenuCommand(QStringLiteral("ViewGroups1"));
    clickTab(pgGroups);
    groups = card<TFrameGroups>(pgGroups);
    ASSERT_NE(groups, nullptr);
    EXPECT_EQ(typeIntoSearch(groups, QStringLiteral("techn")), std::vector<int64_t>{upper});
    ASSERT_TRUE(groups->gotoItem(upper));
    EXPECT_EQ(groups->LinkSubgroupsFrame->Listbox->count(), 1);
    EXPECT_EQ(groups->LinkCylsFrame->Listbox->count(), 1);
}

} // namespace
} // namespace clavora::test
