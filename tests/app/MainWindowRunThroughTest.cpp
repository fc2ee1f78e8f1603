// The main window as the program makes it (its windows connected, the card and help pages
// registered), driven like a user on the offscreen platform: a login with a wrong password
// first, pages opened by their tabs, menu shortcuts, the extended search and the logout; and a
// run through the buildings and groups cards that finds its records again after a restart on
// the same data folder.
#include "cards/CardPagesUnit.h"
#include "cards/FloorplanDoorsUnit.h"
#include "cards/FloorplanFormUnit.h"
#include "cards/FloorplanFrameUnit.h"
#include "cards/FrameBuildings2Unit.h"
#include "cards/FrameDoors2Unit.h"
#include "cards/FrameGroupsUnit.h"
#include "cards/FrameLoginUnit.h"
#include "cards/LinkingFrameUnit.h"
#include "cards/ListingFrameUnit.h"
#include "handover/FrameHistoryUnit.h"
#include "handover/FrameKeysUnit.h"
#include "handover/KeyBoxUnit.h"
#include "shell/WaitPanelUnit.h"
#include "app/RunThroughFixture.h"
#include "support/LngFormTestSupport.h"
#include "domain/DomainFixture.h"

#include "database/HistoryUnit.h"
#include "database/MandantUnit.h"
#include "domain/UnitCV100DisplayTexts.h"
#include "domain/UnitCV100KeySystems.h"
#include "domain/UnitCV100Passwords.h"
#include "domain/UnitCV100Vocabulary.h"
#include "domain/UnitCV100SortKeys.h"
#include "domain/OnlyThisHouseUnit.h"
#include "domain/UserAuthUnit.h"
#include "foundation/IniPathsUnit.h"
#include "foundation/LogFilesUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/ProcessUtilsUnit.h"
#include "foundation/RegistryUnit.h"
#include "output/AfterPdfUnit.h"
#include "output/ExcelUnit.h"
#include "output/OutputHooksInstallUnit.h"
#include "output/PrintSelectUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/WindowFrameUnit.h"
#include "platform/Registry.h"
#include "shell/FrameHelpUnit.h"
#include "app/WindowLooks.h"
#include "shell/LoginSessionUnit.h"
#include "shell/MainFormUnit.h"
#include "shell/SeekUnit.h"
#include "shell/TabImagesUnit.h"
#include "shell/ZoomUnit.h"
#include "shell/UnitCV100WinVersion.h"

#include <set>
#include "shell/UnitCV100WinServices.h"
#include "shell/BasicsWinUnit.h"
#include "shell/MainFormUnit.h"
#include "shell/UnitCV100Win.h"
#include "shell/WindowFrameUnit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <QTimer>
#include <QLabel>
#include <QImage>
#include <QToolButton>
#include "support/TestPaths.h"
#include "support/FolderDigest.h"

#include <functional>
#include <memory>
#include <tuple>

#include "support/LoginTestSupport.h"

#include <optional>

namespace clavora::test {
namespace {

class MainWindowRunThrough : public RunThroughFixture {
protected:
    int64_t user(const char* name, const QString& password) { return makeLoginUser(db(), name, password); }
    // The program started on a data folder without files: the database it makes, logged in
    // without users.
    void startOnANewDatabase() {
        ASSERT_EQ(db().closeDB(), rOk);
        for (const QString& f : QDir(dir.path()).entryList(QDir::Files)) ASSERT_TRUE(QFile::remove(dir.filePath(f)));
        startProgram();
        logIn(QString());
        ASSERT_TRUE(isLoggedIn());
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
};

// Every tab shows its page's picture from the program's shared image list; the pictures grow
// with the zoom and the tab row keeps the height of its text.
TEST_F(MainWindowRunThrough, EveryTabShowsItsPictureAtEveryZoom) {
    (void)user("Anna", QStringLiteral("secret"));
    ASSERT_EQ(db().saveDB(), rOk);
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    QTabBar* tabs = form()->pageControl();
    ASSERT_EQ(gSharedImageList().count(), kPageCount);
    for (int page = 0; page < kPageCount; ++page) {
        SCOPED_TRACE(page);
        const QIcon icon = tabs->tabIcon(page);
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(icon.pixmap(TImageList::kEdge).toImage().convertToFormat(QImage::Format_ARGB32),
                  gSharedImageList().image(page).convertToFormat(QImage::Format_ARGB32));
    }
    const int normal = getZoomFontSize(gZoomer().ZoomInfo);
    int lastEdge = 0;
    for (const int step : {0, 4, 8}) {
        SCOPED_TRACE(step);
        gZoomer().setZoomFontSize(normal + step, true);
        QCoreApplication::processEvents();
        const int edge = tabs->iconSize().height();
        EXPECT_GE(edge, lastEdge) << "the pictures grow with the zoom";
        lastEdge = edge;
        EXPECT_LE(edge, TImageList::kEdge);
        // The row is as high as the layout gives it (text and frame), never raised by a picture.
        EXPECT_LE(tabs->height(), zoomY(14) + 29);
        const QRect tab = tabs->tabRect(pgKeys);
        EXPECT_LE(edge + 4, tab.height()) << "the picture fits its tab";
        EXPECT_GE(tab.width(), edge + tabs->fontMetrics().horizontalAdvance(tabs->tabText(pgKeys)));
    }
    EXPECT_GT(lastEdge, 12);
    gZoomer().setZoomFontSize(normal, true);
}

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
    clickShownTab(pgGroups);
    ASSERT_NE(card<TFrameGroups>(pgGroups), nullptr);
    clickShownTab(pgHelp);
    EXPECT_NE(form()->page(pgHelp), nullptr);
    clickShownTab(pgBuildings);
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
    clickShownTab(pgGroups);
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

// Qt's own windows (the file chooser of "Screenshot speichern unter ...", the standard buttons)
// speak the program's language and follow a switch.
TEST_F(MainWindowRunThrough, QtsOwnDialogsSpeakTheProgramsLanguage) {
    TEnglishProgram program;
    ASSERT_TRUE(program.loaded());
    ASSERT_EQ(db().saveDB(), rOk);
    startProgram();
    logIn(QString());
    ASSERT_TRUE(isLoggedIn());
    ASSERT_TRUE(form()->retextAll(kLangGerman));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Suchen in:"));
    ASSERT_TRUE(form()->retextAll(kLangEnglish));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));
}

// Logout (F10) on a client's user list goes back to the client list; on the list it ends the
// program. One registered client is a register with entries as well.
class LogoutToClientList : public MainWindowRunThrough, public ::testing::WithParamInterface<int> {};

TEST_P(LogoutToClientList, LogoutOnAClientsUserListGoesBackToTheClientList) {
    // Entry 0 of the register holds the titles.
    TMandantInfoRec titles;
    titles.name = "Name";
    gClientRegister() = {titles};
    for (int i = 0; i < GetParam(); ++i) {
        TMandantInfoRec client;
        client.name = QByteArray("Client") + QByteArray::number(i);
        client.path = dir.path();
        gClientRegister().push_back(client);
    }
    startProgram();
    ASSERT_TRUE(form()->loginShowsClientList) << "connected by the program";
    TFrameLogin* page = loginPage();
    ASSERT_NE(page, nullptr);

    // A client was chosen and its user list shows: Logout goes back to the client list.
    page->prepareUsers();
    EXPECT_FALSE(form()->loginShowsClientList());
    form()->runMenuCommand(QStringLiteral("Logout1"));
    EXPECT_TRUE(form()->isVisible());
    EXPECT_FALSE(form()->programEnded());
    EXPECT_TRUE(form()->loginShowsClientList());
    EXPECT_FALSE(page->mandantPanel()->isHidden());

    // On the client list Logout ends the program.
    form()->runMenuCommand(QStringLiteral("Logout1"));
    EXPECT_FALSE(form()->isVisible());
}

INSTANTIATE_TEST_SUITE_P(RegisteredClients, LogoutToClientList, ::testing::Values(1, 2));

// F10 with one registered client as the program's own files make it: a sandbox made in a data
// folder named on the command line (the start of ./run.sh: no register read at login), a
// register file holding its title and one client (read at the login of a start without a data
// folder), and no register file at all.
enum class TOneClientSetUp { SandboxOfDataPath, RegisterFileWithOneClient, NoRegisterFile };

class F10WithOneClient : public MainWindowRunThrough, public ::testing::WithParamInterface<TOneClientSetUp> {
protected:
    bool ended() { return form()->programEnded() || !form()->isVisible(); }
    // The clients the login page's list shows, by their name or title.
    QStringList listedClients() {
        QStringList names;
        const QTableWidget* grid = loginPage()->mandantGrid();
        for (int row = 0; row < grid->rowCount(); ++row) {
            QString cells;
            for (int c = 0; c < grid->columnCount(); ++c)
                if (grid->item(row, c)) cells += grid->item(row, c)->text() + u' ';
            names << cells.trimmed();
        }
        return names;
    }
};

TEST_P(F10WithOneClient, GoesBackToTheClientListWhenTheRegisterHasEntries) {
    std::optional<ScopedPgmParams> params;
    std::optional<TEnglishProgram> english;
    (void)makeLoginUser(db(), "Anna", QStringLiteral("secret"));
    ASSERT_EQ(db().saveDB(), rOk);
    switch (GetParam()) {
    case TOneClientSetUp::SandboxOfDataPath: {
        params.emplace(QStringList{QStringLiteral("datapath=") + dir.path()});
        english.emplace();
        ASSERT_TRUE(english->loaded());
        startProgram();
        EXPECT_FALSE(form()->loginShowsClientList()) << "no register: the user list at once";
        logIn(QStringLiteral("secret"));
        ASSERT_TRUE(isLoggedIn());
        shown.queueAnswer(platform::mrYes);
        clickMenuItem(form()->menuAction(QStringLiteral("Sandbox1")));
        ASSERT_FALSE(isLoggedIn());
        ASSERT_TRUE(gCurrentClient() && gCurrentClient()->sandbox);
        // The register file now holds its title and the sandbox.
        TMandantInfosArray file;
        ASSERT_EQ(loadClientRegister(false, file), rOk);
        ASSERT_EQ(file.size(), 2u);
        // The sandbox was made in English; the client list comes in the language chosen since.
        ASSERT_TRUE(form()->retextAll(kLangGerman));
        break;
    }
    case TOneClientSetUp::RegisterFileWithOneClient: {
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Nord")));
        QFile reg(dir.filePath(QString::fromLatin1(kClientRegisterFileName)));
        ASSERT_TRUE(reg.open(QIODevice::WriteOnly));
        reg.write("\r\nID\tTitle\t\t\t\t0\r\nNord\tLager Nord\t\t\tNord\t0\r\n");
        reg.close();
        // Started without a data folder (the clients root found is this folder): the register is
        // read at the login.
        params.emplace(QStringList{QStringLiteral("window=small")});
        gClientsRoot() = dir.path() + u'/';
        startProgram();
        ASSERT_TRUE(form()->loginShowsClientList());
        const QStringList clients = listedClients();
        const qsizetype row = clients.indexOf(QStringLiteral("Nord Lager Nord"));
        ASSERT_GE(row, 0) << clients.join(u'|').toStdString();
        loginPage()->mandantGrid()->selectRow(static_cast<int>(row));
        loginPage()->MandantGridDblClick();
        ASSERT_TRUE(gCurrentClient().has_value());
        EXPECT_EQ(gCurrentClient()->name, QByteArray("Nord"));
        break;
    }
    case TOneClientSetUp::NoRegisterFile:
        startProgram();
        break;
    }
    // A client's user list (or the data folder's, without a register) shows.
    ASSERT_FALSE(form()->loginShowsClientList());
    ASSERT_FALSE(loginPage()->loginPWEd()->isHidden());
    const bool registered = GetParam() != TOneClientSetUp::NoRegisterFile;
    EXPECT_EQ(!gClientRegister().empty(), registered);

    key(Qt::Key_F10);
    if (!registered) {
        EXPECT_TRUE(ended()) << "nothing to go back to: F10 ends the program";
        return;
    }
    ASSERT_FALSE(ended()) << lastMessage().toStdString();
    EXPECT_TRUE(form()->loginShowsClientList());
    EXPECT_FALSE(loginPage()->mandantPanel()->isHidden());
    EXPECT_GE(listedClients().size(), 2) << listedClients().join(u'|').toStdString();
    if (GetParam() == TOneClientSetUp::SandboxOfDataPath) {
        const QString rows = listedClients().join(u'|');
        EXPECT_TRUE(rows.contains(QStringLiteral("Original-Datenbank"))) << rows.toStdString();
        EXPECT_FALSE(rows.contains(QStringLiteral("Original database"))) << rows.toStdString();
        EXPECT_EQ(form()->frameColour(), frameColourBgr(false, false)) << "the sandbox's colour stayed";
    }
    // On the client list F10 ends the program.
    key(Qt::Key_F10);
    EXPECT_TRUE(ended());
}

INSTANTIATE_TEST_SUITE_P(SetUps, F10WithOneClient,
                         ::testing::Values(TOneClientSetUp::SandboxOfDataPath,
                                           TOneClientSetUp::RegisterFileWithOneClient,
                                           TOneClientSetUp::NoRegisterFile));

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
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());

    // A building with a sub-building and a floor.
    clickShownTab(pgBuildings);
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
    clickShownTab(pgGroups);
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
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    EXPECT_EQ(db().getParentItem(wing), house);
    EXPECT_EQ(links(upper, rcGroup), std::vector<int64_t>{lower});
    EXPECT_TRUE(links(lower, rcGroup).empty());
    EXPECT_EQ(links(upper, rcCylinder), std::vector<int64_t>{cylinder});
    EXPECT_EQ(links(cylinder, rcGroup), std::vector<int64_t>{upper});

    clickShownTab(pgBuildings);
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
    clickShownTab(pgGroups);
    groups = card<TFrameGroups>(pgGroups);
    ASSERT_NE(groups, nullptr);
    EXPECT_EQ(typeIntoSearch(groups, QStringLiteral("techn")), std::vector<int64_t>{upper});
    ASSERT_TRUE(groups->gotoItem(upper));
    EXPECT_EQ(groups->LinkSubgroupsFrame->Listbox->count(), 1);
    EXPECT_EQ(groups->LinkCylsFrame->Listbox->count(), 1);
}

// The first login on a database the program makes: a main building and a main cabinet, numeric
// sorting on, a first page that is built; pages chosen in the View menu stay at the next login
// without users; the last search and the marked row do not outlive the logout; the buildings
// list offers its restriction to one building and the floor-plan button answers.
TEST_F(MainWindowRunThrough, TheFirstLoginOnANewDatabaseAndTheNextOne) {
    ASSERT_NO_FATAL_FAILURE(startOnANewDatabase());
    EXPECT_EQ(db().countActiveItemsOfClass(rcBuilding), 1);
    EXPECT_EQ(db().countActiveItemsOfClass(rcKeyCabinet), 1);
    EXPECT_EQ(keySystemNamesFromHeader(db().getFileValue(kKeySystemNamesHeader)).size(), 3)
        << "the default names are kept in the language of the first login";
    EXPECT_TRUE(gViewSortFlags()[rcKey]);
    EXPECT_TRUE(gViewSortFlags()[rcDoor]);
    EXPECT_TRUE(pageRegistry().hasFactory(form()->currentPage())) << form()->currentPage();

    clickMenuItem(form()->menuAction(QStringLiteral("ViewGroups1")));
    clickShownTab(pgBuildings);
    auto* buildings = card<TFrameBuildings2>(pgBuildings);
    ASSERT_NE(buildings, nullptr);
    ASSERT_EQ(typeIntoSearch(buildings, QStringLiteral("a")).size(), 1u);
    buildings->ListingFrame->ListBox->setCurrentRow(0);
    emit buildings->ListingFrame->listClicked();
    ASSERT_NE(buildings->currentItem(), 0);

    // The restriction asks its dialog; the floor plan asks for a floor first.
    bool asked = false;
    buildings->OnlyThisHouseAsk = [&asked](TOnlyThisHouseChoice&, bool) {
        asked = true;
        return false;
    };
    const size_t before = shown.requests.size();
    buildings->ViewOnlyThisHouse1->trigger();
    EXPECT_TRUE(asked);
    EXPECT_EQ(shown.requests.size(), before) << lastMessage().toStdString();
    buildings->showFloorsPage(true);
    QTest::mouseClick(buildings->PlanBtn, Qt::LeftButton);
    ASSERT_EQ(shown.requests.size(), before + 1);

    form()->runMenuCommand(QStringLiteral("Logout1"));
    ASSERT_FALSE(isLoggedIn());
    EXPECT_EQ(buildings->ListingFrame->SeekCombo->currentText(), QString());
    logIn(QString());
    ASSERT_TRUE(isLoggedIn());
    EXPECT_TRUE(form()->isTabVisible(pgGroups));
    EXPECT_TRUE(gViewSortFlags()[rcKey]) << "numeric sorting is kept without users too";
    EXPECT_TRUE(gViewSortFlags()[rcDoor]);
    EXPECT_EQ(db().countActiveItemsOfClass(rcBuilding), 1) << "made once";
    clickShownTab(pgBuildings);
    EXPECT_EQ(buildings->currentItem(), 0);
    EXPECT_TRUE(buildings->ListingFrame->ListBox->selectedItems().isEmpty());
}

// The question of the restriction to one building opens inside the main window (over its
// washed-out picture), not as a window of its own at the screen's corner; Cancel restricts
// nothing.
TEST_F(MainWindowRunThrough, TheRestrictionToOneBuildingAsksInsideTheMainWindow) {
    item(rcBuilding, {{"n", "Haus Nord"}});
    startProgram();
    logIn(QString());
    ASSERT_TRUE(isLoggedIn());
    clickShownTab(pgBuildings);
    auto* buildings = card<TFrameBuildings2>(pgBuildings);
    ASSERT_NE(buildings, nullptr);
    buildings->ListingFrame->ListBox->setCurrentRow(0);
    emit buildings->ListingFrame->listClicked();
    ASSERT_NE(buildings->currentItem(), 0);
    bool asked = false;
    bool insideMainWindow = false;
    // Answered once the dialog waits for the user (one opened as a window of its own too, so
    // that the test ends).
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, form(), [&] {
        auto* frame = form()->findChild<TWindowFrame*>();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!frame && qobject_cast<TWindowFrame*>(w)) frame = qobject_cast<TWindowFrame*>(w);
        if (!frame || !frame->waiting()) return;
        answer.stop();
        asked = true;
        insideMainWindow = frame->window() == form() && form()->rect().contains(frame->geometry());
        QTest::mouseClick(frame->CancelBtn, Qt::LeftButton);
    });
    answer.start(0);
    buildings->ViewOnlyThisHouse1->trigger();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(insideMainWindow);
    EXPECT_EQ(form()->findChild<TWindowFrame*>(), nullptr) << "the dialog is gone after Cancel";
}

// In German at the normal font, a window of 1200 pixels shows every page's tab whole in its
// tab row; a caption is never cut short, also when a larger font needs the row's arrows.
TEST_F(MainWindowRunThrough, TheTabRowShowsEveryCaptionWhole) {
    startProgram();
    logIn(QString());
    ASSERT_TRUE(isLoggedIn());
    form()->resize(1200, 800);
    QTabBar* tabs = form()->pageControl();
    // The tabs hidden at first, shown through the View menu.
    for (const char* command : {"ViewCylinders1", "ViewGroups1", "ViewCabinets1", "ViewUsers1"})
        form()->runMenuCommand(QString::fromLatin1(command));
    for (const int page : {pgCylinders, pgGroups, pgCabinets, pgUsers}) ASSERT_TRUE(tabs->isTabVisible(page)) << page;
    EXPECT_EQ(tabs->elideMode(), Qt::ElideNone);
    int right = 0;
    for (int page = 0; page < kPageCount; ++page)
        if (tabs->isTabVisible(page)) right = std::max(right, tabs->tabRect(page).right());
    EXPECT_LE(right, tabs->width()) << "the last tab ends inside the row";
    for (int page = 0; page < kPageCount; ++page) {
        if (!tabs->isTabVisible(page)) continue;
        const int textWidth = tabs->fontMetrics().horizontalAdvance(tabs->tabText(page).trimmed());
        EXPECT_GT(tabs->tabRect(page).width(), textWidth + tabs->iconSize().width()) << page;
        // Where the style draws the caption: the same room the tab was measured for.
        QStyleOptionTab option;
        option.initFrom(tabs);
        option.rect = tabs->tabRect(page);
        option.text = tabs->tabText(page);
        option.icon = tabs->tabIcon(page);
        option.iconSize = tabs->iconSize();
        option.shape = tabs->shape();
        const QRect drawn = tabs->style()->subElementRect(QStyle::SE_TabBarTabText, &option, tabs);
        EXPECT_GE(drawn.width(), tabs->fontMetrics().horizontalAdvance(tabs->tabText(page))) << page;
    }
}

// In a window too narrow for all tabs, the tab row scrolls so that the current tab stands whole
// left of its arrows: chosen by a click, by the arrow keys, and after a zoom step.
TEST_F(MainWindowRunThrough, ANarrowTabRowKeepsTheCurrentTabInSight) {
    startProgram();
    logIn(QString());
    ASSERT_TRUE(isLoggedIn());
    for (const char* command : {"ViewCylinders1", "ViewGroups1", "ViewCabinets1", "ViewUsers1"})
        form()->runMenuCommand(QString::fromLatin1(command));
    form()->resize(600, 500);
    settleLook();
    QTabBar* tabs = form()->pageControl();
    const auto fault = [tabs](int page) -> std::string {
        int room = tabs->width();
        for (const QToolButton* arrow : tabs->findChildren<QToolButton*>())
            if (arrow->isVisible()) room = std::min(room, arrow->x());
        const QRect tab = tabs->tabRect(page);
        if (tab.left() >= 0 && tab.right() < room) return {};
        return "tab " + std::to_string(page) + " at " + std::to_string(tab.left()) + ".." +
               std::to_string(tab.right()) + ", the row shows 0.." + std::to_string(room - 1);
    };
    std::vector<int> shown;
    for (int page = 0; page < kPageCount; ++page)
        if (tabs->isTabVisible(page)) shown.push_back(page);
    ASSERT_GE(shown.size(), 8u);
    ASSERT_GT(tabs->tabRect(shown.back()).right(), tabs->width()) << "the row needs its arrows";
    for (const int page : shown) {
        clickTab(page);
        EXPECT_EQ(fault(page), std::string()) << "clicked";
    }
    clickTab(shown.front());
    tabs->setFocus();
    for (size_t i = 1; i < shown.size(); ++i) {
        QTest::keyClick(tabs, Qt::Key_Right);
        ASSERT_EQ(form()->currentPage(), shown[i]);
        EXPECT_EQ(fault(shown[i]), std::string()) << "by the arrow key";
    }
    form()->runMenuCommand(QStringLiteral("FontBiggerMenu"));
    settleLook();
    EXPECT_EQ(fault(shown.back()), std::string()) << "after a zoom step";
}

// The head of a card's list (caption, search box, filter boxes and their captions) is laid out
// again at every zoom step: no two of its visible controls overlap, and the search box keeps a
// width to type in, one step up and back to the normal font.
TEST_F(MainWindowRunThrough, AZoomStepLeavesNoOverlapInTheListHeads) {
    startProgram();
    logIn(QString());
    ASSERT_TRUE(isLoggedIn());
    form()->resize(1200, 800);
    form()->runMenuCommand(QStringLiteral("ViewGroups1"));
    const auto overlaps = [](TListingFrame* list) {
        QStringList found;
        QList<QWidget*> head;
        for (QWidget* w :
             {static_cast<QWidget*>(list->CaptionLabel), static_cast<QWidget*>(list->InHouseLabel),
              static_cast<QWidget*>(list->InSysLabel), static_cast<QWidget*>(list->SeekCombo),
              static_cast<QWidget*>(list->HouseCombo), static_cast<QWidget*>(list->SysCombo)})
            if (w->isVisibleTo(list)) head << w;
        for (qsizetype i = 0; i < head.size(); ++i)
            for (qsizetype j = i + 1; j < head.size(); ++j)
                if (head[i]->geometry().intersects(head[j]->geometry()))
                    found << head[i]->metaObject()->className() + QStringLiteral(" / ") +
                                 head[j]->metaObject()->className();
        // The label's text fits beside the box it names.
        if (list->SysCombo->isVisibleTo(list) &&
            list->InSysLabel->x() +
                    list->InSysLabel->fontMetrics().horizontalAdvance(list->InSysLabel->text()) >
                list->SysCombo->x())
            found << QStringLiteral("key-system caption under its box");
        if (list->SeekCombo->width() < list->width() / 3) found << QStringLiteral("search box too narrow");
        // The grey hint in the empty search box is written at the box's size.
        if (list->Placeholder->font().pointSizeF() != list->SeekCombo->font().pointSizeF())
            found << QStringLiteral("search hint in another font size");
        if (list->Placeholder->isVisibleTo(list) &&
            list->Placeholder->width() <
                list->Placeholder->fontMetrics().horizontalAdvance(list->Placeholder->text()))
            found << QStringLiteral("search hint cut");
        // The list starts below the head.
        if (list->ListBox->y() < list->SysCombo->geometry().bottom() && list->SysCombo->isVisibleTo(list))
            found << QStringLiteral("list under the head");
        return found.join(u'\n').toStdString();
    };
    for (const int page : {pgGroups, pgBuildings}) {
        clickShownTab(page);
        auto* card = dynamic_cast<TFrameMother*>(form()->pageFrame(page));
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(overlaps(card->ListingFrame), "") << "page " << page << " before";
        form()->runMenuCommand(QStringLiteral("FontBiggerMenu"));
        EXPECT_EQ(overlaps(card->ListingFrame), "") << "page " << page << " one step bigger";
        form()->runMenuCommand(QStringLiteral("FontBiggerMenu"));
        EXPECT_EQ(overlaps(card->ListingFrame), "") << "page " << page << " two steps bigger";
        form()->runMenuCommand(QStringLiteral("FontNormalMenu"));
        EXPECT_EQ(overlaps(card->ListingFrame), "") << "page " << page << " normal again";
    }
}

// The sandbox as a user meets it with the start of ./run.sh (the data folder on the command
// line, no client list): File › Sandbox makes the copy and the next login is in it (red frame,
// notice); a change made there stays there; leaving it through the same menu item and deleting
// it ends the program with the original database as it was.
TEST_F(MainWindowRunThrough, TheSandboxIsEnteredAndLeftWithoutTouchingTheOriginal) {
    const int64_t anna = user("Anna", QStringLiteral("secret"));
    const int64_t house = item(rcBuilding, {{"n", "Haus Nord"}});
    ASSERT_EQ(db().saveDB(), rOk);
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    EXPECT_FALSE(shellGlobals().sandboxMode);
    const QString original = dir.filePath(QStringLiteral("Data.ada"));

    // File › Sandbox › Yes: copied, logged out, and the login page lists the copy's users.
    shown.queueAnswer(platform::mrYes);
    clickMenuItem(form()->menuAction(QStringLiteral("Sandbox1")));
    EXPECT_FALSE(isLoggedIn());
    ASSERT_TRUE(gCurrentClient().has_value());
    ASSERT_TRUE(gCurrentClient()->sandbox);
    const QString sandbox = clientDataPath(*gCurrentClient());
    ASSERT_TRUE(sandbox.contains(QStringLiteral("Sandbox"))) << sandbox.toStdString();
    EXPECT_EQ(QDir::cleanPath(PgmSet().DataPath), QDir::cleanPath(sandbox));
    EXPECT_EQ(QDir::cleanPath(db().folder()), QDir::cleanPath(sandbox));
    EXPECT_TRUE(shellGlobals().sandboxMode);
    EXPECT_EQ(form()->frameColour(), frameColourBgr(false, true));
    // The original as the sandbox leaves it: its file is not written again from here on.
    QFile file(original);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    shown.requests.clear();
    logIn(QStringLiteral("secret"));
    ASSERT_TRUE(isLoggedIn());
    EXPECT_EQ(currentUserID(), anna);
    ASSERT_FALSE(shown.requests.empty());
    EXPECT_TRUE(shown.requests.back().message.contains(Unit1::GetText(29).left(12)))
        << shown.requests.back().message.toStdString();

    // A change in the sandbox.
    clickShownTab(pgBuildings);
    auto* buildings = card<TFrameBuildings2>(pgBuildings);
    ASSERT_NE(buildings, nullptr);
    ASSERT_TRUE(buildings->gotoItem(house));
    key(Qt::Key_E, Qt::ControlModifier);
    ASSERT_EQ(buildings->editState(), csEditing);
    buildings->BuildingNameEd->clear();
    QTest::keyClicks(buildings->BuildingNameEd, QStringLiteral("Haus Probe"));
    clickMenuItem(form()->menuAction(QStringLiteral("Save1")));
    ASSERT_EQ(buildings->editState(), csBrowsing) << lastMessage().toStdString();
    EXPECT_EQ(db().getItemFieldW(house, "n"), QStringLiteral("Haus Probe"));

    // Leaving: File › Sandbox asks whether to leave, the logout whether to delete it.
    shown.queueAnswer(platform::mrYes);
    shown.queueAnswer(platform::mrYes);
    clickMenuItem(form()->menuAction(QStringLiteral("Sandbox1")));
    EXPECT_TRUE(form()->programEnded());
    EXPECT_FALSE(QFileInfo::exists(sandbox));
    closeProgram();

    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before) << "the original database file was written";
    file.close();
    ASSERT_TRUE(db().openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
    EXPECT_EQ(db().getItemFieldW(house, "n"), QStringLiteral("Haus Nord"));
}

// What the user sees while a long step runs: the wait message with the tab row locked, from
// the step's start to its end, and nothing of it afterwards.
struct WaitWatch {
    explicit WaitWatch(TClavoForm* form) {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this, form] {
            TShellServices* s = form->services();
            if (!s || !s->isWaitMessageShown()) return;
            ++seen;
            if (const TWaitPanel* panel = s->waitPanel()) {
                panels.insert(panel);
                steps = std::max(steps, panel->max());
            }
            if (form->pageControl()->isEnabled()) tabsEnabled = true;
        });
        timer.start();
    }
    QTimer timer;
    int seen = 0;
    int steps = 0;
    bool tabsEnabled = false;
    std::set<const TWaitPanel*> panels;
};

// The window with the keys and journal pages, as the program registers them.
class WaitRunThrough : public MainWindowRunThrough {
protected:
    void registerPages() override {
        MainWindowRunThrough::registerPages();
        registerKeysPage();
        registerHandoverPages();
    }
};

TEST_F(WaitRunThrough, LongStepsShowTheWaitMessage) {
    (void)user("Anna", QStringLiteral("secret"));
    const int64_t keyId = item(rcKey, {{"n", "HS 1"}});
    ASSERT_EQ(db().saveDB(), rOk);
    startProgram();
    {
        // The login, with the pages' refresh as its progress, under one panel.
        WaitWatch watch(form());
        logIn(QStringLiteral("secret"));
        ASSERT_TRUE(isLoggedIn());
        EXPECT_GT(watch.seen, 0);
        EXPECT_EQ(watch.panels.size(), 1u) << "one panel from the login to the first page";
        EXPECT_EQ(watch.steps, 8);
        EXPECT_FALSE(watch.tabsEnabled);
    }
    EXPECT_FALSE(form()->services()->isWaitMessageShown());
    EXPECT_EQ(form()->services()->waitHolds(), 0);
    EXPECT_TRUE(form()->pageControl()->isEnabled());

    // A key's journal, read from every year's file: the page's own searching panel stands over
    // the grid meanwhile, with no wait message drawn over it.
    clickTab(pgHistory);
    auto* journal = card<TFrameHistory>(pgHistory);
    ASSERT_NE(journal, nullptr);
    {
        WaitWatch watch(form());
        int searching = 0;
        QTimer seen;
        seen.setInterval(0);
        // The page's searching panel, with its bar, stands over the grid while it reads.
        QObject::connect(&seen, &QTimer::timeout, [&] { searching += journal->HistoryInfoPanel->isVisible(); });
        seen.start();
        journal->showJournalOf(rcKey, keyId, QStringLiteral("HS 1"), QString());
        EXPECT_GT(searching, 0);
        EXPECT_EQ(watch.seen, 0);
    }
    EXPECT_FALSE(form()->services()->isWaitMessageShown());

    // The stock overview's first filling, before its window shows.
    {
        WaitWatch watch(form());
        (void)openKeyBoxForm([](TKeyBoxForm&) { return 0; });
        EXPECT_GT(watch.seen, 0);
    }
    EXPECT_FALSE(form()->services()->isWaitMessageShown());
    EXPECT_TRUE(form()->pageControl()->isEnabled());
    delete ensureKeyBoxForm();
}

// While a wait panel stands (the printing of a long list lets messages run), the lists of
// every page take no click and no key: the record shown stays, the card is not refreshed under
// the running work; the panel's own Cancel still answers. Once the panel is gone, the list
// takes the click again.
TEST_F(WaitRunThrough, AListBehindAWaitPanelTakesNoInput) {
    (void)user("Anna", QStringLiteral("secret"));
    const struct Case {
        const char* what;
        int page;
        int cls;
    } cases[] = {
        {"buildings", pgBuildings, rcBuilding}, {"doors", pgDoors, rcDoor},
        {"cylinders", pgCylinders, rcCylinder}, {"groups", pgGroups, rcGroup},
        {"keys", pgKeys, rcKey},                {"cabinets", pgCabinets, rcKeyCabinet},
        {"persons", pgPersons, rcPerson},       {"users", pgUsers, rcUser},
    };
    std::vector<std::pair<int64_t, int64_t>> records;
    for (const Case& c : cases)
        records.emplace_back(item(c.cls, {{"n", "Erster"}}), item(c.cls, {{"n", "Zweiter"}}));
    ASSERT_EQ(db().saveDB(), rOk);
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    TShellServices* services = form()->services();
    ASSERT_NE(services, nullptr);

    const auto rowOf = [](TFrameMother& c, int64_t id) -> QListWidgetItem* {
        QListWidget* list = c.ListingFrame->ListBox;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(Qt::UserRole).toLongLong() == id) return list->item(i);
        return nullptr;
    };
    const auto clickRow = [&](TFrameMother& c, int64_t id) {
        QListWidget* list = c.ListingFrame->ListBox;
        QListWidgetItem* row = rowOf(c, id);
        ASSERT_NE(row, nullptr);
        const QPoint at = list->visualItemRect(row).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const auto [first, second] = records[i];
        clickTab(c.page);
        auto* page = card<TFrameMother>(c.page);
        ASSERT_NE(page, nullptr);
        page->refreshList();
        ASSERT_NO_FATAL_FAILURE(clickRow(*page, first));
        ASSERT_EQ(page->currentItem(), first);

        // The print's wait message: the list behind it takes neither the click nor the keys.
        services->showPrintingMessage();
        ASSERT_TRUE(services->isWaitMessageShown());
        ASSERT_NO_FATAL_FAILURE(clickRow(*page, second));
        QTest::keyClick(page->ListingFrame->ListBox, Qt::Key_Down);
        QTest::keyClick(page->ListingFrame->ListBox, Qt::Key_End);
        EXPECT_EQ(page->currentItem(), first);
        services->hideWaitMessage();

        // The conversion's panel with its Cancel: the button answers, the list still not.
        QPointer<TWaitPanel> panel =
            showWaitPanel(form()->mainWidget(), QStringLiteral("Ausdruck l\u00E4uft ..."), QStringLiteral("Abbrechen"));
        ASSERT_NO_FATAL_FAILURE(clickRow(*page, second));
        EXPECT_EQ(page->currentItem(), first);
        QTest::mouseClick(panel->cancelButton(), Qt::LeftButton);
        EXPECT_TRUE(panel->cancelled());
        delete panel.data();

        // Without a panel the click shows the record again.
        ASSERT_NO_FATAL_FAILURE(clickRow(*page, second));
        EXPECT_EQ(page->currentItem(), second);
    }
}

// Leaving the sandbox without deleting it leads back to the original database at the next
// login (chosen from the client list, which now holds the kept sandbox), not into the sandbox
// again.
TEST_F(MainWindowRunThrough, ASandboxKeptOnLogoutLeadsBackToTheOriginal) {
    (void)user("Anna", QStringLiteral("secret"));
    const int64_t house = item(rcBuilding, {{"n", "Haus Nord"}});
    ASSERT_EQ(db().saveDB(), rOk);
    startProgram();
    logIn(QStringLiteral("secret"));
    shown.queueAnswer(platform::mrYes);
    form()->runMenuCommand(QStringLiteral("Sandbox1"));
    ASSERT_TRUE(shellGlobals().sandboxMode);
    logIn(QStringLiteral("secret"));
    ASSERT_TRUE(isLoggedIn());
    const QString sandbox = clientDataPath(*gCurrentClient());
    ASSERT_TRUE(db().setItemField(house, "n", "Haus Probe"));
    db().releaseCurrentItem();

    shown.queueAnswer(platform::mrNo); // keep the sandbox
    form()->runMenuCommand(QStringLiteral("Logout1"));
    EXPECT_FALSE(form()->programEnded());
    EXPECT_FALSE(shellGlobals().sandboxMode);
    EXPECT_TRUE(QFileInfo::exists(sandbox));
    // The register holds the kept sandbox: the client list offers it beside the original.
    ASSERT_TRUE(form()->loginShowsClientList());
    QTableWidget* grid = loginPage()->mandantGrid();
    int original = -1;
    for (int row = 0; row < grid->rowCount(); ++row) {
        const int client = grid->item(row, 0)->data(Qt::UserRole).toInt();
        if (!gClientRegister()[static_cast<size_t>(client)].sandbox) original = row;
    }
    ASSERT_EQ(grid->rowCount(), 2);
    ASSERT_GE(original, 0);
    grid->selectRow(original);
    loginPage()->MandantGridDblClick();
    EXPECT_EQ(QDir::cleanPath(db().folder()), QDir::cleanPath(dir.path()));
    logIn(QStringLiteral("secret"));
    ASSERT_TRUE(isLoggedIn());
    EXPECT_FALSE(shellGlobals().sandboxMode);
    EXPECT_EQ(db().getItemFieldW(house, "n"), QStringLiteral("Haus Nord"));
}

} // namespace
} // namespace clavora::test


namespace clavora::test {
namespace {

// The floor plan through the main window: the buildings card's plan button opens the plan
// window on the chosen floor; the plan is zoomed and turned by its keys, a click on a door
// symbol goes to the door through the page navigation, and Escape closes the window.
TEST_F(MainWindowRunThrough, TheBuildingsCardOpensTheFloorPlanWindow) {
    ASSERT_NO_FATAL_FAILURE(startOnANewDatabase());
    const int64_t house = db().firstActiveItemOfClass(rcBuilding);
    ASSERT_GT(house, 0);
    const int64_t floor = item(rcFloor, {{"n", "EG"}});
    link(floor, house);
    const int64_t door = item(rcDoor, {{"n", "Büro 1"}, {"flr", "EG"}});
    link(door, house);
    ASSERT_EQ(db().saveDB(), rOk);
    const QString picture = floorplanPictureFileName(house, QStringLiteral("EG"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(picture).absolutePath()));
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("floorplan/plan.jpg")), picture));
    const int64_t plan = newFloorplanItem(house, QStringLiteral("EG"), picture);
    const int64_t symbol = newDoorSymbolItem(plan, TDoorCoord{200, 150, 40, 2, false, door, {}}, 3);
    ASSERT_GT(symbol, 0);

    clickShownTab(pgBuildings);
    auto* buildings = card<TFrameBuildings2>(pgBuildings);
    ASSERT_NE(buildings, nullptr);
    buildings->refreshList();
    buildings->showItem(house);
    buildings->showFloorsPage(true);
    ASSERT_EQ(buildings->FloorsListbox->count(), 1);
    buildings->FloorsListbox->setCurrentRow(0);

    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TFloorplanForm* window = floorplanForm();
        if (!window || !window->isVisible() || !window->frame()) return;
        poll.stop();
        TFloorPlanFrame* plan = window->frame();
        seen = plan->pictureShown();
        EXPECT_EQ(plan->TheDisplayImage->pixmap().size(), QSize(800, 600));
        QTest::keyClick(window, Qt::Key_PageUp);
        QTest::keyClick(window, Qt::Key_Plus, Qt::NoModifier);
        EXPECT_EQ(plan->view().viewKey.zoom, 200);
        for (int i = 0; i < 5; ++i) QTest::keyClick(window, Qt::Key_Minus);
        EXPECT_EQ(plan->view().viewKey.zoom, 12);
        plan->setZoom(100, true);
        QTest::mouseClick(plan->RotateRightBtn, Qt::LeftButton);
        EXPECT_EQ(plan->view().viewKey.rotation, 90);
        int32_t x = 200, y = 150;
        plan->view().planToView(x, y);
        QTest::mouseClick(plan->TheDisplayImage, Qt::LeftButton, {}, QPoint(x, y));
        EXPECT_EQ(plan->view().activeSymbol, symbol);
        QTest::keyClick(window, Qt::Key_Escape);
    });
    poll.start(5);
    QTest::mouseClick(buildings->PlanBtn, Qt::LeftButton);
    EXPECT_TRUE(seen);
    ASSERT_NE(floorplanForm(), nullptr);
    EXPECT_FALSE(floorplanForm()->isVisible());
    EXPECT_EQ(form()->currentPage(), pgBuildings) << "without a doors card frame the page stays";

    // The doors card's plan button shows the plan that holds the door's symbol in the list's
    // place, the door active; F8 takes that plan into the plan window and Escape brings it back.
    clickShownTab(pgDoors);
    auto* doors = card<TFrameDoors2>(pgDoors);
    ASSERT_NE(doors, nullptr);
    doors->refreshList();
    doors->showItem(door);
    QTest::mouseClick(doors->FloorPlanBtn, Qt::LeftButton);
    ASSERT_TRUE(doors->floorPlanShown());
    EXPECT_TRUE(doors->ListingFrame->isHidden());
    EXPECT_EQ(doors->FloorPlanFrame->view().activeSymbol, symbol);
    // Keys go to the main window once it is the active one again (no window manager does it
    // here when the plan window closes).
    const auto activateMainWindow = [&] {
        form()->activateWindow();
        for (int i = 0; i < 1000 && QApplication::activeWindow() != form(); ++i) QTest::qWait(10);
        ASSERT_EQ(QApplication::activeWindow(), form());
    };
    // Acts once the window shows the card's plan; then waits for it to close.
    const auto inPlanWindow = [&](const std::function<void()>& open) {
        int64_t active = -1;
        bool fromCard = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            TFloorplanForm* window = floorplanForm();
            if (!window || !window->isVisible() || window->frame() != doors->FloorPlanFrame) return;
            poll.stop();
            active = window->frame()->view().activeSymbol;
            fromCard = window->frame()->FullScreenBtn->isEnabled();
            QTest::keyClick(window, Qt::Key_Escape);
        });
        poll.start(5);
        open();
        // F8's click is delivered later; the window runs its own loop once it opens.
        for (int i = 0; i < 3000 && (poll.isActive() || (floorplanForm() && floorplanForm()->isVisible()));
             ++i)
            QTest::qWait(10);
        EXPECT_FALSE(poll.isActive()) << "the window showed the card's plan";
        return std::pair{active, fromCard};
    };
    // The main window is the active one again after the first plan window closed.
    activateMainWindow();
    auto [activeOnOpen, fromCard] = inPlanWindow([&] { key(Qt::Key_F8); });
    EXPECT_EQ(activeOnOpen, symbol);
    EXPECT_TRUE(fromCard);
    EXPECT_FALSE(floorplanForm()->isVisible());
    EXPECT_TRUE(doors->floorPlanShown()) << "back in the list's place";
    EXPECT_EQ(doors->FloorPlanFrame->parentWidget(), doors);
    // F11 does the same.
    activateMainWindow();
    std::tie(activeOnOpen, fromCard) = inPlanWindow([&] { key(Qt::Key_F11); });
    EXPECT_EQ(activeOnOpen, symbol);
    EXPECT_TRUE(doors->floorPlanShown());

    // The plan button again brings the list back; the list menu's "zeige Tür im Grundriss ..."
    // opens the window on the plan that holds the door's symbol, the door active.
    QTest::mouseClick(doors->FloorPlanBtn, Qt::LeftButton);
    EXPECT_FALSE(doors->floorPlanShown());
    EXPECT_FALSE(doors->ListingFrame->isHidden());
    std::tie(activeOnOpen, fromCard) = inPlanWindow([&] { doors->ShowInFloorplan1->trigger(); });
    EXPECT_EQ(activeOnOpen, symbol);
    EXPECT_FALSE(fromCard);
    EXPECT_FALSE(floorplanForm()->isVisible());
    EXPECT_FALSE(doors->floorPlanShown()) << "the card's plan stays hidden";
}

// The floor-plan window opened from the menu on another page than the doors page: it asks for
// a building and offers every building; the second building chosen offers its floors, and its
// floor chosen shows that floor's plan. Escape closes it; the page stays.
TEST_F(MainWindowRunThrough, ThePlanWindowFromTheMenuOffersTheBuildingsAndTheirFloors) {
    ASSERT_NO_FATAL_FAILURE(startOnANewDatabase());
    const int64_t first = db().firstActiveItemOfClass(rcBuilding);
    ASSERT_GT(first, 0);
    ASSERT_TRUE(db().setItemFieldW(first, "n", QStringLiteral("Haus A")));
    const int64_t second = item(rcBuilding, {{"n", "Haus B"}});
    for (const auto& [building, door, floor] :
         {std::tuple{first, "Empfang", "EG"}, std::tuple{second, "Labor", "OG"}}) {
        const int64_t d = item(rcDoor, {{"n", door}, {"flr", floor}});
        link(d, building);
    }
    ASSERT_EQ(db().saveDB(), rOk);
    const QString picture = floorplanPictureFileName(second, QStringLiteral("OG"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(picture).absolutePath()));
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("floorplan/plan.jpg")), picture));
    ASSERT_NO_FATAL_FAILURE(clickTab(pgPersons));

    QStringList buildings, floors;
    QString askedFor;
    bool shown = false;
    int64_t shownBuilding = 0;
    QString shownFloor;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TFloorplanForm* window = floorplanForm();
        if (!window || !window->isVisible() || !window->frame()) return;
        poll.stop();
        TFloorPlanFrame* plan = window->frame();
        askedFor = plan->InfoLabel1->text();
        for (int i = 0; i < plan->HouseCombo->count(); ++i) buildings << plan->HouseCombo->itemText(i);
        // The second building, with the keyboard as a user moves through the box.
        plan->HouseCombo->setFocus();
        QTest::keyClick(plan->HouseCombo, Qt::Key_Down);
        QTest::keyClick(plan->HouseCombo, Qt::Key_Down);
        plan->FloorCombo->hidePopup();
        for (int i = 0; i < plan->FloorCombo->count(); ++i) floors << plan->FloorCombo->itemText(i);
        QTest::keyClick(plan->FloorCombo, Qt::Key_Down);
        shown = plan->pictureShown();
        shownBuilding = plan->building();
        shownFloor = plan->floor();
        QTest::keyClick(window, Qt::Key_Escape);
    });
    poll.start(5);
    form()->runMenuCommand(QStringLiteral("Floorplan1"));
    for (int i = 0; i < 3000 && (poll.isActive() || (floorplanForm() && floorplanForm()->isVisible())); ++i)
        QTest::qWait(10);
    EXPECT_FALSE(poll.isActive()) << "the window opened";
    EXPECT_EQ(askedFor, FloorplanFrameUnit::GetText(4));
    EXPECT_EQ(buildings, (QStringList{QStringLiteral("Haus A"), QStringLiteral("Haus B")}));
    EXPECT_EQ(floors, QStringList{QStringLiteral("OG")});
    EXPECT_TRUE(shown);
    EXPECT_EQ(shownBuilding, second);
    EXPECT_EQ(shownFloor, QStringLiteral("OG"));
    ASSERT_NE(floorplanForm(), nullptr);
    EXPECT_FALSE(floorplanForm()->isVisible());
    EXPECT_EQ(form()->currentPage(), pgPersons);
}

// The plan window's floor box offers the chosen building's floors only, those without doors
// too, and a picture goes only to a floor of its building. The window opens with F8 on another
// page than the doors page, on the plan the doors card showed last; another building chosen
// offers its floors and asks for one before a picture can be added; a building without floors
// says how floors are made. The doors card's frame for a door without building asks for it on
// the card, and its file menu says so instead of doing nothing.
TEST_F(MainWindowRunThrough, ThePlanWindowsFloorBoxOffersOnlyTheChosenBuildingsFloors) {
    ASSERT_NO_FATAL_FAILURE(startOnANewDatabase());
    const int64_t north = db().firstActiveItemOfClass(rcBuilding);
    ASSERT_GT(north, 0);
    ASSERT_TRUE(db().setItemFieldW(north, "n", QStringLiteral("Haus Nord")));
    const int64_t hall = item(rcBuilding, {{"n", "Halle"}});
    (void)item(rcBuilding, {{"n", "Schuppen"}}); // a building without floors
    link(item(rcFloor, {{"n", "OG"}}), north);   // a floor without doors
    const int64_t office = item(rcDoor, {{"n", "Büro 1"}, {"flr", "EG"}});
    link(office, north);
    link(item(rcDoor, {{"n", "Tor"}, {"flr", "Erdgeschoss Halle"}}), hall);
    const int64_t loose = item(rcDoor, {{"n", "Gartentor"}});
    ASSERT_EQ(db().saveDB(), rOk);
    db().rebuildTextCache();
    const QString picture = floorplanPictureFileName(north, QStringLiteral("EG"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(picture).absolutePath()));
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("floorplan/plan.jpg")), picture));
    const QString png = dir.filePath(QStringLiteral("neu.png"));
    QImage newPicture(60, 40, QImage::Format_ARGB32);
    newPicture.fill(Qt::white);
    ASSERT_TRUE(newPicture.save(png));
    const TPlanFileChooser chooserBefore =
        setPlanFileChooser([&](QWidget*, const QString&, const QString&) { return png; });
    const auto firstLine = [](int text) { return FloorplanFrameUnit::GetText(text).section(u'\r', 0, 0); };
    const auto comboTexts = [](QComboBox* box) {
        QStringList out;
        for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
        return out;
    };

    // The doors card shows the office's plan, then the list again.
    clickShownTab(pgDoors);
    auto* doors = card<TFrameDoors2>(pgDoors);
    ASSERT_NE(doors, nullptr);
    doors->refreshList();
    doors->showItem(office);
    QTest::mouseClick(doors->FloorPlanBtn, Qt::LeftButton);
    ASSERT_TRUE(doors->floorPlanShown());
    QTest::mouseClick(doors->FloorPlanBtn, Qt::LeftButton);
    ASSERT_FALSE(doors->floorPlanShown());
    ASSERT_NO_FATAL_FAILURE(clickTab(pgPersons));

    struct Seen {
        QStringList buildings, floors;
        QString building, floor, asked, message;
        bool picture = false;
        QStringList folder;
    };
    std::vector<Seen> seen;
    QStringList folderBefore;
    QSize shownSize, zoomedSize;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TFloorplanForm* window = floorplanForm();
        if (!window || !window->isVisible() || !window->frame()) return;
        poll.stop();
        TFloorPlanFrame* plan = window->frame();
        const auto note = [&] {
            plan->FloorCombo->hidePopup();
            seen.push_back({comboTexts(plan->HouseCombo), comboTexts(plan->FloorCombo),
                            plan->HouseCombo->currentText(), plan->FloorCombo->currentText(),
                            plan->InfoLabel1->text(), lastMessage(), plan->pictureShown(),
                            folderDigest(dir.path())});
        };
        note(); // 0: as opened
        // The plan shown is alive: it zooms.
        shownSize = plan->TheDisplayImage->pixmap().size();
        QTest::keyClick(window, Qt::Key_PageUp);
        zoomedSize = plan->TheDisplayImage->pixmap().size();
        plan->HouseCombo->setFocus();
        QTest::keyClick(plan->HouseCombo, Qt::Key_Up); // Halle
        folderBefore = folderDigest(dir.path());
        plan->AddPlan1->trigger();
        note(); // 1: Halle, no floor chosen, a picture asked for
        plan->HouseCombo->setFocus();
        QTest::keyClick(plan->HouseCombo, Qt::Key_Down); // Haus Nord
        plan->FloorCombo->hidePopup();
        plan->FloorCombo->setFocus();
        QTest::keyClick(plan->FloorCombo, Qt::Key_Down); // EG
        QTest::keyClick(plan->FloorCombo, Qt::Key_Down); // OG
        plan->AddPlan1->trigger();
        note(); // 2: Haus Nord / OG given a picture
        plan->HouseCombo->setFocus();
        QTest::keyClick(plan->HouseCombo, Qt::Key_Down); // Schuppen
        note();                                          // 3: a building without floors
        QTest::keyClick(window, Qt::Key_Escape);
    });
    poll.start(5);
    form()->runMenuCommand(QStringLiteral("Floorplan1"));
    for (int i = 0; i < 3000 && (poll.isActive() || (floorplanForm() && floorplanForm()->isVisible())); ++i)
        QTest::qWait(10);
    ASSERT_FALSE(poll.isActive()) << "the window opened";
    ASSERT_EQ(seen.size(), 4u);
    const QStringList buildings{QStringLiteral("Halle"), QStringLiteral("Haus Nord"),
                                QStringLiteral("Schuppen")};
    EXPECT_EQ(seen[0].buildings, buildings);
    EXPECT_EQ(seen[0].building, QStringLiteral("Haus Nord"));
    EXPECT_EQ(seen[0].floors, (QStringList{QStringLiteral("EG"), QStringLiteral("OG")}));
    EXPECT_EQ(seen[0].floor, QStringLiteral("EG"));
    EXPECT_TRUE(seen[0].picture) << "the plan the doors card showed last";
    EXPECT_EQ(zoomedSize, shownSize * 3 / 2) << "zoomed from 100 % to 150 %";

    EXPECT_EQ(seen[1].building, QStringLiteral("Halle"));
    EXPECT_EQ(seen[1].floors, QStringList{QStringLiteral("Erdgeschoss Halle")});
    EXPECT_EQ(seen[1].floor, QString());
    EXPECT_EQ(seen[1].asked, firstLine(3));
    EXPECT_EQ(seen[1].message, FloorplanFrameUnit::GetText(3)) << "the picture waits for a floor";
    EXPECT_EQ(seen[1].folder, folderBefore)
        << folderDigestDifference(folderBefore, seen[1].folder).toStdString();
    EXPECT_FALSE(seen[1].picture);

    EXPECT_EQ(seen[2].building, QStringLiteral("Haus Nord"));
    EXPECT_EQ(seen[2].floors, (QStringList{QStringLiteral("EG"), QStringLiteral("OG")}));
    EXPECT_EQ(seen[2].floor, QStringLiteral("OG"));
    EXPECT_TRUE(seen[2].picture);
    EXPECT_TRUE(QFileInfo::exists(floorplanPictureFileName(north, QStringLiteral("OG"))));
    for (const QString& floor : {QStringLiteral("EG"), QStringLiteral("OG"), QString()})
        EXPECT_FALSE(QFileInfo::exists(floorplanPictureFileName(hall, floor))) << floor.toStdString();

    EXPECT_EQ(seen[3].building, QStringLiteral("Schuppen"));
    EXPECT_TRUE(seen[3].floors.isEmpty());
    EXPECT_EQ(seen[3].asked, firstLine(12)) << "where floors are made";
    ASSERT_NE(floorplanForm(), nullptr);
    EXPECT_FALSE(floorplanForm()->isVisible());
    EXPECT_EQ(form()->currentPage(), pgPersons);

    // A door without building: the card's plan asks for it on the card, and the file menu says
    // so; in the window (F8) the boxes are there to choose from.
    clickShownTab(pgDoors);
    doors->showItem(loose);
    QTest::mouseClick(doors->FloorPlanBtn, Qt::LeftButton);
    ASSERT_TRUE(doors->floorPlanShown());
    EXPECT_EQ(doors->FloorPlanFrame->InfoLabel1->text(), firstLine(13));
    const QStringList cardBefore = folderDigest(dir.path());
    doors->FloorPlanFrame->AddPlan1->trigger();
    EXPECT_EQ(lastMessage(), FloorplanFrameUnit::GetText(13));
    EXPECT_EQ(folderDigest(dir.path()), cardBefore);
    QString inWindow, chosenInWindow;
    QStringList floorsInWindow;
    poll.disconnect();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TFloorplanForm* window = floorplanForm();
        if (!window || !window->isVisible() || window->frame() != doors->FloorPlanFrame) return;
        poll.stop();
        TFloorPlanFrame* plan = window->frame();
        inWindow = plan->InfoLabel1->text();
        chosenInWindow = plan->HouseCombo->currentText();
        floorsInWindow = comboTexts(plan->FloorCombo);
        QTest::keyClick(window, Qt::Key_Escape);
    });
    // Keys go to the main window once it is the active one again (no window manager does it
    // here when the plan window closes).
    form()->activateWindow();
    for (int i = 0; i < 1000 && QApplication::activeWindow() != form(); ++i) QTest::qWait(10);
    ASSERT_EQ(QApplication::activeWindow(), form());
    poll.start(5);
    key(Qt::Key_F8);
    for (int i = 0; i < 3000 && (poll.isActive() || (floorplanForm() && floorplanForm()->isVisible())); ++i)
        QTest::qWait(10);
    EXPECT_FALSE(poll.isActive()) << "F8 took the card's plan into the window";
    EXPECT_EQ(inWindow, firstLine(4));
    EXPECT_EQ(chosenInWindow, QString()) << "no building chosen, none shown";
    EXPECT_TRUE(floorsInWindow.isEmpty());
    EXPECT_EQ(doors->FloorPlanFrame->InfoLabel1->text(), firstLine(13)) << "back in the card";
    setPlanFileChooser(chooserBefore);
}

// Escape in the symbol editor of the doors card's plan closes the editor as its Cancel does: the
// page in front stays and nothing is written. Without the editor, Escape is the window's again.
TEST_F(MainWindowRunThrough, EscapeInAPlansSymbolEditorLeavesTheEditorNotThePage) {
    ASSERT_NO_FATAL_FAILURE(startOnANewDatabase());
    const int64_t north = db().firstActiveItemOfClass(rcBuilding);
    ASSERT_GT(north, 0);
    link(item(rcFloor, {{"n", "OG"}}), north);
    const int64_t hall = item(rcDoor, {{"n", "Flur"}, {"flr", "OG"}});
    link(hall, north);
    ASSERT_EQ(db().saveDB(), rOk);
    db().rebuildTextCache();
    const QString upstairs = floorplanPictureFileName(north, QStringLiteral("OG"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(upstairs).absolutePath()));
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("floorplan/plan.jpg")), upstairs));

    clickShownTab(pgKeys);
    clickShownTab(pgDoors);
    auto* doors = card<TFrameDoors2>(pgDoors);
    ASSERT_NE(doors, nullptr);
    TFloorPlanFrame* panel = doors->FloorPlanFrame;
    doors->refreshList();
    doors->showItem(hall);
    QTest::mouseClick(doors->FloorPlanBtn, Qt::LeftButton);
    ASSERT_TRUE(doors->floorPlanShown());
    ASSERT_TRUE(panel->pictureShown());
    panel->insertDoorSymbol();
    ASSERT_TRUE(panel->EdPanel->isVisibleTo(panel));
    const QRegularExpression runFiles(QStringLiteral("\\.wp[fq]$"));
    const QStringList before = folderDigest(dir.path(), runFiles);
    QTest::keyClick(panel->HintEd, Qt::Key_A);
    QTest::keyClick(panel->HintEd, Qt::Key_Escape);
    EXPECT_FALSE(panel->EdPanel->isVisibleTo(panel)) << "the editor is left";
    EXPECT_EQ(form()->currentPage(), pgDoors) << "the page in front stays";
    const QStringList after = folderDigest(dir.path(), runFiles);
    EXPECT_EQ(after, before) << folderDigestDifference(before, after).toStdString();
    // Without the editor Escape is the window's again.
    QTest::keyClick(panel, Qt::Key_Escape);
    EXPECT_EQ(form()->currentPage(), pgKeys);
}

// The doors card's plan shows and writes the floor of the card's door only. A floor chosen in
// the plan window (opened from the card) is left on closing it: for a door without building the
// card asks for the building again, and its file menu writes nothing anywhere. A floor that has
// a picture gets another one only when the user says so, in the card and in the window alike.
TEST_F(MainWindowRunThrough, TheDoorsCardsPlanWritesOnlyItsDoorsFloorAndAsksBeforeAPictureIsReplaced) {
    ASSERT_NO_FATAL_FAILURE(startOnANewDatabase());
    const int64_t north = db().firstActiveItemOfClass(rcBuilding);
    ASSERT_GT(north, 0);
    ASSERT_TRUE(db().setItemFieldW(north, "n", QStringLiteral("Haus Nord")));
    link(item(rcFloor, {{"n", "EG"}}), north);
    link(item(rcFloor, {{"n", "OG"}}), north);
    const int64_t hall = item(rcDoor, {{"n", "Flur"}, {"flr", "OG"}});
    link(hall, north);
    const int64_t loose = item(rcDoor, {{"n", "Gartentor"}});
    ASSERT_EQ(db().saveDB(), rOk);
    db().rebuildTextCache();
    const QString upstairs = floorplanPictureFileName(north, QStringLiteral("OG"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(upstairs).absolutePath()));
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("floorplan/plan.jpg")), upstairs));
    const auto bytesOf = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray oldPicture = bytesOf(upstairs);
    ASSERT_FALSE(oldPicture.isEmpty());
    const QString png = dir.filePath(QStringLiteral("anderes.png"));
    QImage other(64, 48, QImage::Format_ARGB32);
    other.fill(Qt::darkGreen);
    ASSERT_TRUE(other.save(png));
    int chosen = 0;
    const TPlanFileChooser chooserBefore = setPlanFileChooser([&](QWidget*, const QString&, const QString&) {
        ++chosen;
        return png;
    });
    const auto firstLine = [](int text) { return FloorplanFrameUnit::GetText(text).section(u'\r', 0, 0); };
    const QString replaceQuestion = FloorplanFrameUnit::GetText(15).replace(QStringLiteral("%1"), QStringLiteral("Haus Nord / OG"));

    clickShownTab(pgDoors);
    auto* doors = card<TFrameDoors2>(pgDoors);
    ASSERT_NE(doors, nullptr);
    TFloorPlanFrame* panel = doors->FloorPlanFrame;
    doors->refreshList();
    doors->showItem(loose);
    QTest::mouseClick(doors->FloorPlanBtn, Qt::LeftButton);
    ASSERT_TRUE(doors->floorPlanShown());
    ASSERT_EQ(panel->InfoLabel1->text(), firstLine(13));

    // The main menu's "Grundriss ..." (F8) takes the card's plan into the window; act runs there,
    // then Escape closes it.
    const auto inPlanWindow = [&](const std::function<void(TFloorplanForm*, TFloorPlanFrame*)>& act) {
        bool seen = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            TFloorplanForm* window = floorplanForm();
            if (!window || !window->isVisible() || window->frame() != panel) return;
            poll.stop();
            seen = true;
            act(window, panel);
            QTest::keyClick(window, Qt::Key_Escape);
        });
        poll.start(5);
        form()->runMenuCommand(QStringLiteral("Floorplan1"));
        for (int i = 0; i < 3000 && (poll.isActive() || (floorplanForm() && floorplanForm()->isVisible())); ++i)
            QTest::qWait(10);
        EXPECT_TRUE(seen) << "the window showed the card's plan; last box: " << lastMessage().toStdString();
        EXPECT_EQ(panel->parentWidget(), doors) << "back in the card";
    };
    const auto choose = [](QComboBox* box, const QString& text) {
        box->hidePopup();
        const int i = box->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        box->setCurrentIndex(i);
        Q_EMIT box->activated(i);
        box->hidePopup();
    };

    // The window shows Haus Nord / OG; back in the card, the door without building asks for
    // its building again, and no file command writes anything.
    const QStringList before = folderDigest(dir.path());
    bool shownInWindow = false;
    inPlanWindow([&](TFloorplanForm*, TFloorPlanFrame* plan) {
        choose(plan->HouseCombo, QStringLiteral("Haus Nord"));
        choose(plan->FloorCombo, QStringLiteral("OG"));
        shownInWindow = plan->pictureShown() && plan->building() == north;
    });
    EXPECT_TRUE(shownInWindow);
    EXPECT_TRUE(doors->floorPlanShown());
    EXPECT_EQ(panel->building(), 0);
    EXPECT_FALSE(panel->pictureShown()) << "not the floor the window chose";
    EXPECT_EQ(panel->InfoLabel1->text(), firstLine(13));
    for (QAction* command : {panel->AddPlan1, panel->DelPlan1, panel->AddLink1, panel->DelLink1}) {
        SCOPED_TRACE(command->objectName().toStdString());
        command->trigger();
        EXPECT_EQ(lastMessage(), FloorplanFrameUnit::GetText(13));
    }
    EXPECT_EQ(chosen, 0) << "no picture is asked for";
    EXPECT_EQ(folderDigest(dir.path()), before) << folderDigestDifference(before, folderDigest(dir.path())).toStdString();

    // A door on Haus Nord / OG: its plan shows that floor's picture, and another picture
    // replaces it only after a yes, in the card and in the window.
    QTest::mouseClick(doors->FloorPlanBtn, Qt::LeftButton);
    ASSERT_FALSE(doors->floorPlanShown());
    doors->showItem(hall);
    QTest::mouseClick(doors->FloorPlanBtn, Qt::LeftButton);
    ASSERT_TRUE(doors->floorPlanShown());
    ASSERT_TRUE(panel->pictureShown());
    const QSize oldSize = panel->TheDisplayImage->pixmap().size();
    const struct {
        bool inWindow;
        int answer;
    } cases[] = {{false, platform::mrNo}, {true, platform::mrNo}, {true, platform::mrYes}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.inWindow) + " " + std::to_string(c.answer));
        const size_t asked = shown.requests.size();
        shown.queueAnswer(c.answer);
        if (c.inWindow)
            inPlanWindow([](TFloorplanForm*, TFloorPlanFrame* plan) { plan->AddPlan1->trigger(); });
        else
            panel->AddPlan1->trigger();
        ASSERT_EQ(shown.requests.size(), asked + 1) << "asked once";
        EXPECT_EQ(shown.requests.back().message, replaceQuestion);
        if (c.answer == platform::mrNo) {
            EXPECT_EQ(bytesOf(upstairs), oldPicture) << "the old picture stays byte for byte";
            EXPECT_EQ(panel->TheDisplayImage->pixmap().size(), oldSize);
        } else {
            EXPECT_NE(bytesOf(upstairs), oldPicture);
            EXPECT_EQ(panel->TheDisplayImage->pixmap().size(), QSize(64, 48)) << "the new picture shows";
        }
    }
    EXPECT_FALSE(QFileInfo::exists(floorplanPictureFileName(0, QStringLiteral("OG"))));
    EXPECT_FALSE(QFileInfo::exists(floorplanPictureFileName(north, QStringLiteral("EG"))));
    setPlanFileChooser(chooserBefore);
}

// The buildings card offers no list print: neither its list's menu nor the main menu's print
// opens the print-or-export dialog or makes a document, and the print command says so.
TEST_F(MainWindowRunThrough, TheBuildingsListIsNotPrinted) {
    (void)user("Anna", QStringLiteral("secret"));
    (void)item(rcBuilding, {{"n", "Haus Nord"}});
    (void)item(rcBuilding, {{"n", "Haus Süd"}});
    ASSERT_EQ(db().saveDB(), rOk);
    installOutputHooks();
    QStringList opened;
    setUrlOpener([&opened](const QString& target, bool) {
        opened << target;
        return true;
    });
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    clickShownTab(pgBuildings);
    auto* buildings = card<TFrameBuildings2>(pgBuildings);
    ASSERT_NE(buildings, nullptr);

    // Every dialog that opens is answered: OK in the print dialog, Delete in the after-PDF dialog.
    QStringList dialogs;
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, form(), [&] {
        TContentForm* content = form()->findChild<TContentForm*>();
        TWindowFrame* w = content ? content->topWindowFrame() : nullptr;
        if (!w || !w->waiting()) return;
        if (auto* f = w->findChild<TPrintSelectFrame*>()) {
            dialogs << QStringLiteral("select");
            EXPECT_TRUE(f->ExcelRadio->isHidden());
            EXPECT_TRUE(f->PdfRadio->isChecked());
            w->OkBtn->click();
        } else if (auto* a = w->findChild<TAfterPDFFrame*>()) {
            dialogs << QStringLiteral("after");
            EXPECT_TRUE(a->KeepBtn->isHidden()) << "a temporary list print is not kept";
            a->DeleteBtn->click();
        }
    });
    answer.start();
    EXPECT_FALSE(buildings->PrintList1->isVisible()) << "the list's menu has no print entry";
    EXPECT_FALSE(buildings->printListOf(true));
    const size_t before = shown.requests.size();
    form()->runMenuCommand(QStringLiteral("Print1"));
    answer.stop();
    EXPECT_TRUE(dialogs.isEmpty());
    ASSERT_EQ(shown.requests.size(), before + 1) << "the print command says why nothing is printed";
    EXPECT_EQ(lastMessage(), Unit1::GetText(14)) << lastMessage().toStdString();
    EXPECT_TRUE(opened.isEmpty()) << "no document made";
    setUrlOpener({});
}

} // namespace
} // namespace clavora::test
