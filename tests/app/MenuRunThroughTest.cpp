// Every command of the main menu clicked in the program as it is made, in German and in
// English: none answers that it is not available. Windows that a command opens are closed
// again (Cancel where there is one), questions are declined.
#include "admin/AdminHooksInstallUnit.h"
#include "app/RunThroughFixture.h"
#include "handover/FrameHistoryUnit.h"
#include "handover/FrameKeysUnit.h"
#include "handover/FrameLimitsUnit.h"
#include "handover/FrameTransferUnit.h"
#include "handover/HandoverHooksInstallUnit.h"
#include "import/ImportHooksInstallUnit.h"
#include "output/OutputHooksInstallUnit.h"
#include "output/OutputQuittungUnit.h"
#include "platform/AppTermination.h"
#include "shell/BasicsWinUnit.h"
#include "domain/UserAuthUnit.h"
#include "domain/UnitCV100Globals.h"
#include "shell/MainMenuUnit.h"
#include "shell/SubsystemHooksUnit.h"
#include "shell/UnitCV100WinServices.h"
#include "support/FolderDigest.h"
#include "support/LngFormTestSupport.h"
#include "support/LoginTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include <map>
#include <set>
#include <string>
#include <tuple>

namespace clavora::test {
namespace {

// Records every box and declines: Cancel, else No, else the box's default.
class DecliningPresenter final : public platform::Presenter {
public:
    void plainMessage(const QString& text) override { shown << text; }
    platform::MessageAnswer showMessage(const platform::MessageRequest& request) override {
        shown << request.message;
        platform::MessageAnswer a = platform::defaultAnswer(request);
        for (const int declining : {platform::mrCancel, platform::mrNo})
            for (const auto& button : request.buttons)
                if (button.result == declining) {
                    a.result = declining;
                    return a;
                }
        return a;
    }
    QStringList shown;
};

class MenuRunThrough : public RunThroughFixture {
protected:
    void registerPages() override {
        RunThroughFixture::registerPages();
        registerKeysPage();
        registerHandoverPages();
        registerTransferPage();
        registerDeadlinesPage();
    }
    void SetUp() override {
        savedConfig = qgetenv("XDG_CONFIG_HOME");
        savedData = qgetenv("XDG_DATA_HOME");
        RunThroughFixture::SetUp();
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("share")).toLocal8Bit());
        installHandoverHooks();
        installOutputHooks();
        installImportHooks();
        installAdminHooks();
        installFieldDefinitionValues();
        setUrlOpener([this](const QString& url, bool) {
            opened << url;
            return true;
        });
    }
    void TearDown() override {
        setUrlOpener({});
        closeProgram();
        installAdminHooks(nullptr);
        installImportHooks(nullptr);
        installOutputHooks(nullptr);
        installHandoverHooks(nullptr);
        RunThroughFixture::TearDown();
        qputenv("XDG_CONFIG_HOME", savedConfig);
        qputenv("XDG_DATA_HOME", savedData);
    }

    // What a command left open is closed: modal windows rejected, waiting dialogs of the
    // content window closed, popups and other windows shut.
    void closeWhatIsOpen(bool all) {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
            return;
        }
        if (QWidget* modal = QApplication::activeModalWidget()) {
            if (auto* d = qobject_cast<QDialog*>(modal))
                d->reject();
            else
                modal->close();
            return;
        }
        TContentForm* content = form() ? form()->findChild<TContentForm*>() : nullptr;
        if (TWindowFrame* w = content ? content->topWindowFrame() : nullptr; w && (w->waiting() || all)) {
            w->doClose(kResultClosed);
            return;
        }
        if (!all) return;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != form() && w->isVisible() && !w->inherits("QToolTip") && !w->inherits("QTipLabel"))
                w->close();
    }

    // Clicks the item as the user does when it is shown and enabled, else runs its command
    // (hidden items are reached by their shortcuts or not at all).
    void click(const QString& name) {
        QTimer closer;
        closer.setInterval(30);
        QObject::connect(&closer, &QTimer::timeout, [this] { closeWhatIsOpen(false); });
        closer.start();
        form()->updateMenuStates();
        QAction* action = form()->menuAction(name);
        if (action && action->isVisible() && action->isEnabled())
            action->trigger();
        else
            form()->runMenuCommand(name);
        closer.stop();
        for (int i = 0; i < 5; ++i) closeWhatIsOpen(true);
        adminHooks().stopDemoTour();
        form()->services()->cancelEdits(kAllPages);
        if (!form()->isVisible()) form()->show();
        QApplication::processEvents();
    }

    DecliningPresenter declining;
    QStringList opened;
    QByteArray savedConfig, savedData;
    ScopedPgmParams params{{QStringLiteral("datapath=") + dir.path(), QStringLiteral("window=small")}};
};

TEST_F(MenuRunThrough, EveryCommandOfTheMainMenuDoesSomethingInBothLanguages) {
    TEnglishProgram program;
    ASSERT_TRUE(program.loaded());
    // The window's services answer through the presenter in force when it is made.
    platform::ScopedPresenter scoped(declining);
    ASSERT_NO_FATAL_FAILURE(startLoggedIn());
    const QString german = QStringLiteral("Diese Funktion ist noch nicht verf\u00FCgbar.");
    // The commands that end the session or the program come last, on their own.
    const std::set<QString> last{QStringLiteral("Logout1"), QStringLiteral("FileClosePgm"),
                                 QStringLiteral("InstallPgmMenu")};
    for (const uint8_t lang : {kLangGerman, kLangEnglish}) {
        SCOPED_TRACE(lang == kLangGerman ? "German" : "English");
        ASSERT_TRUE(form()->retextAll(lang));
        const QString notAvailable = TranslateText(german, kLangGerman).Text;
        int clicked = 0;
        for (const TMenuItemDef& item : mainMenuItems()) {
            const QString name = QString::fromLatin1(item.name);
            if (name == QStringLiteral("-") || last.count(name) || !form()->menuAction(name)) continue;
            if (form()->menuAction(name)->menu()) continue; // a submenu head
            SCOPED_TRACE(name.toStdString());
            declining.shown.clear();
            click(name);
            ++clicked;
            for (const QString& text : declining.shown) {
                EXPECT_FALSE(text.contains(notAvailable) || text.contains(german)) << text.toStdString();
            }
            ASSERT_TRUE(isLoggedIn()) << "no command logs out on its own";
        }
        EXPECT_GT(clicked, 80);
    }
    // Logout goes back to the login page; closing the program ends it.
    click(QStringLiteral("Logout1"));
    EXPECT_FALSE(isLoggedIn());
    EXPECT_EQ(form()->currentPage(), pgLogin);
    logIn(QStringLiteral("secret"));
    ASSERT_TRUE(isLoggedIn());
    form()->updateMenuStates();
    form()->menuAction(QStringLiteral("FileClosePgm"))->trigger();
    EXPECT_FALSE(form()->isVisible());
    EXPECT_TRUE(platform::applicationTerminating());
    platform::setApplicationTerminating(false);
}

// The windows of the "Extrafenster" menu show what is kept and change nothing: opened and
// closed one after another by a clerk limited to his cabinet, each leaves every file of the
// data folder as it was.
TEST_F(MenuRunThrough, TheExtraWindowsOnlyShowAndLeaveTheDataFolderAlone) {
    TEnglishProgram program;
    ASSERT_TRUE(program.loaded());
    platform::ScopedPresenter scoped(declining);
    const int64_t cabinetA = item(rcKeyCabinet, {{"n", "Schrank A"}});
    const int64_t cabinetB = item(rcKeyCabinet, {{"n", "Schrank B"}});
    const int64_t system = item(rcKeySystem, {{"n", "Anlage"}});
    const int64_t door = item(rcDoor, {{"n", "Haupteingang"}, {"pos", "1"}});
    const int64_t cylinder = item(rcCylinder, {{"n", "HE-Zyl"}, {"pos", "1"}});
    const int64_t keyA = item(rcKey, {{"n", "HS 1"}, {"total", "2"}, {"cnt", "2"}});
    const int64_t keyB = item(rcKey, {{"n", "HS 2"}, {"total", "1"}, {"cnt", "1"}});
    for (const int64_t i : {door, cylinder, keyA, keyB}) db().setItemKeySystem(i, system);
    link(door, cylinder);
    link(keyA, cylinder);
    link(keyA, cabinetA);
    link(keyB, cabinetB);
    (void)item(rcPerson, {{"n", "Berger"}, {"vn", "Berta"}});
    const int64_t clerk = makeLoginUser(db(), "Clerk", QStringLiteral("secret"));
    TUserAuthsArray rights{};
    rights.fill(UaNo);
    rights[UserCanPrint] = UaYesAll;
    for (const TUserAuthIndex r : {UserCanEditKeys, UserCanKeyIssue, UserCanKeyReturn})
        rights[r] = UaAssignedCabinet;
    db().setItemField(clerk, "rg", rightsToString(clerk, rights));
    db().releaseCurrentItem();
    link(clerk, cabinetA);
    ASSERT_EQ(db().saveDB(), rOk);
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    ASSERT_TRUE(form()->retextAll(kLangGerman));

    // Only the lock and the queue of waiting journal lines may change while the program runs.
    const QRegularExpression runFiles(QStringLiteral("\\.wp[fq]$"));
    (void)historyLog().flushAll(true, true);
    const QStringList before = folderDigest(dir.path(), runFiles);
    int opened = 0;
    for (const TMenuItemDef& def : mainMenuItems()) {
        if (QLatin1String(def.parent) != QLatin1String("ExtraFenster1")) continue;
        const QString name = QString::fromLatin1(def.name);
        if (name == QStringLiteral("-")) continue;
        SCOPED_TRACE(name.toStdString());
        for (int time = 0; time < 2; ++time) {
            click(name);
            (void)historyLog().flushAll(true, true);
            const QStringList after = folderDigest(dir.path(), runFiles);
            EXPECT_TRUE(after == before) << folderDigestDifference(before, after).toStdString();
        }
        ++opened;
    }
    EXPECT_GE(opened, 8);
}

// A command the user may not run, or runs before the login, is offered and answers: the
// refusal of its right and nothing else; before the login the please-log-in message, and the
// login page comes to the front.
TEST_F(MenuRunThrough, GuardedCommandsAnswerWithoutTheRightAndBeforeTheLogin) {
    platform::ScopedPresenter scoped(declining);
    ASSERT_NO_FATAL_FAILURE(startLoggedIn());
    userAuth().setAll(UaNo);
    const auto refusalOf = [](TUserAuthIndex right) {
        switch (right) {
        case UserCanPrint:
            return UnitCV100::GetText(66);
        case UserCanKeyIssue:
        case UserCanKeyReturn:
        case UserCanKeyLost:
        case UserCanKeyOrder:
            return UnitCV100::GetText(65);
        default:
            return UnitCV100::GetText(42);
        }
    };
    const auto offered = [this](const TMenuItemDef& item) -> QAction* {
        QAction* action = item.hidden ? nullptr : form()->menuAction(QString::fromLatin1(item.name));
        return action && !action->menu() ? action : nullptr;
    };
    // Offered whatever the rights and the login; the items that follow the page (a record
    // shown, an edit running) are checked where their page allows them.
    const std::set<std::string> guarded{"ImportPlan1",
                                        "ImportKWD1",
                                        "ImportXML1",
                                        "ImportKeys1",
                                        "ImportPersons1",
                                        "ImportDoors1",
                                        "ImportTransfer1",
                                        "ImportNew1",
                                        "ImportInventoryTaking1",
                                        "RandomData1",
                                        "SpecialVesk1",
                                        "DBExport1",
                                        "ExportDoors1",
                                        "ExportKeys1",
                                        "ExportPersons1",
                                        "ExportKeysAndHoldersExcel",
                                        "ExportInventoryTemplate1",
                                        "KeysAndHoldersMenu1",
                                        "Print1",
                                        "Settings1",
                                        "SettingsPrintTemplates1",
                                        "ChangeLog1",
                                        "Sandbox1",
                                        "ImportShowBooking1",
                                        "DemoTourStart1"};
    int refused = 0;
    for (const TMenuItemDef& item : mainMenuItems()) {
        QAction* action = offered(item);
        if (!action || item.rights[0] == UserCan_Last_AllesVerboten) continue;
        const QString name = QString::fromLatin1(item.name);
        SCOPED_TRACE(name.toStdString());
        form()->updateMenuStates();
        if (!guarded.count(name.toStdString()) && !action->isEnabled()) continue;
        EXPECT_TRUE(action->isEnabled()) << "offered without the right";
        declining.shown.clear();
        click(name);
        ++refused;
        ASSERT_EQ(declining.shown.size(), 1) << declining.shown.join(u'|').toStdString();
        EXPECT_TRUE(declining.shown[0].startsWith(refusalOf(item.rights[0])))
            << declining.shown[0].toStdString();
    }
    EXPECT_GT(refused, 20);

    // Before the login every command that needs one says so and shows the login page.
    click(QStringLiteral("Logout1"));
    ASSERT_FALSE(isLoggedIn());
    const QString pleaseLogIn = UnitCV100::GetText(30);
    int answered = 0;
    for (const TMenuItemDef& item : mainMenuItems()) {
        QAction* action = offered(item);
        if (!action || item.guard != TMenuGuard::LoggedIn) continue;
        const QString name = QString::fromLatin1(item.name);
        SCOPED_TRACE(name.toStdString());
        form()->goToPage(pgHelp, true);
        ASSERT_EQ(form()->currentPage(), pgHelp);
        form()->updateMenuStates();
        if (!action->isVisible() || (!guarded.count(name.toStdString()) && !action->isEnabled())) continue;
        EXPECT_TRUE(action->isEnabled());
        declining.shown.clear();
        click(name);
        ++answered;
        EXPECT_EQ(declining.shown, QStringList{pleaseLogIn});
        EXPECT_EQ(form()->currentPage(), pgLogin);
        ASSERT_FALSE(isLoggedIn());
    }
    EXPECT_GT(answered, 40);
}

// Before the login the commands that need one are offered and ask for it, by menu and by key;
// greyed are only those that follow the page shown (a record to duplicate, rename or link a
// file to), on the login page as on the help page.
TEST_F(MenuRunThrough, BeforeTheLoginOnlyThePageBoundCommandsAreGreyed) {
    platform::ScopedPresenter scoped(declining);
    (void)makeLoginUser(db(), "Anna", QStringLiteral("secret"));
    ASSERT_EQ(db().saveDB(), rOk);
    startProgram();
    ASSERT_FALSE(isLoggedIn());
    const QString pleaseLogIn = UnitCV100::GetText(30);
    const std::string pageBound = "AddLinkedFile1 Dup1 MassRename1 ShowLinkedFiles1";
    for (const int page : {pgLogin, pgHelp}) {
        SCOPED_TRACE(page);
        form()->goToPage(page, true);
        form()->updateMenuStates();
        QStringList greyed;
        for (const TMenuItemDef& item : mainMenuItems()) {
            QAction* action = form()->menuAction(QString::fromLatin1(item.name));
            if (!action || action->menu() || !action->isVisible() || item.guard != TMenuGuard::LoggedIn)
                continue;
            if (!action->isEnabled()) greyed << QString::fromLatin1(item.name);
        }
        greyed.sort();
        EXPECT_EQ(greyed.join(u' ').toStdString(), pageBound);
    }
    // New, Edit, Save and Remember answer by menu and by their keys.
    const struct Case {
        const char* item;
        Qt::Key key;
    } cases[] = {{"New1", Qt::Key_N}, {"Ed1", Qt::Key_E}, {"Save1", Qt::Key_S}, {"Mem1", Qt::Key_M}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        form()->goToPage(pgHelp, true);
        declining.shown.clear();
        click(QString::fromLatin1(c.item));
        EXPECT_EQ(declining.shown.join(u'|').toStdString(), pleaseLogIn.toStdString());
        EXPECT_EQ(form()->currentPage(), pgLogin);
        declining.shown.clear();
        key(c.key, Qt::ControlModifier);
        QApplication::processEvents();
        EXPECT_EQ(declining.shown.join(u'|').toStdString(), pleaseLogIn.toStdString()) << "by the key";
    }
    // Logged in, the letter commands follow the page again.
    logIn(QStringLiteral("secret"));
    ASSERT_TRUE(isLoggedIn());
    form()->goToPage(pgHistory, true);
    form()->updateMenuStates();
    for (const char* item : {"New1", "Ed1", "Save1", "Dup1"})
        EXPECT_FALSE(form()->menuAction(QString::fromLatin1(item))->isEnabled()) << item;
}

// The letters of the menu in German and in English, the language chosen through the menu with
// the keyboard alone: every menu title and every item carries one (words the user may rename
// and the languages' names too), none twice within a menu. Alt and a title's letter open that
// menu at once after the language changed, and an item's letter there picks it.
TEST_F(MenuRunThrough, EveryMenuAndItemHasItsOwnLetterAndAltOpensThem) {
    TEnglishProgram program;
    ASSERT_TRUE(program.loaded());
    platform::ScopedPresenter scoped(declining);
    ASSERT_NO_FATAL_FAILURE(startLoggedIn());
    QApplication::setActiveWindow(form());
    // The letters of the shown items of a menu; a failure for an item without one or a letter
    // met twice.
    const auto expectOwnLetters = [](const QList<QAction*>& actions, const QString& menu) {
        std::map<QChar, QString> seen;
        for (const QAction* a : actions) {
            if (a->isSeparator() || !a->isVisible()) continue;
            const QChar letter = mnemonicOf(a->text());
            EXPECT_TRUE(letter.unicode() < 128 && letter.isLetterOrNumber())
                << menu.toStdString() << ": " << a->text().toStdString();
            const auto [at, added] = seen.emplace(letter, a->text());
            EXPECT_TRUE(added) << menu.toStdString() << ": " << a->text().toStdString() << " and "
                               << at->second.toStdString();
        }
    };
    const auto keyOf = [](const QString& caption) {
        return static_cast<Qt::Key>(mnemonicOf(caption).toUpper().unicode());
    };
    // Alt and a top menu's letter: the menu that opened (none: null).
    const auto openByAlt = [&](const char* name) -> QMenu* {
        key(keyOf(form()->topMenu(QString::fromLatin1(name))->title()), Qt::AltModifier);
        // The offscreen platform activates a popup by a posted event: it runs while the popup
        // stands, not after it closed.
        QApplication::processEvents();
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    };
    // The language menu opened with Alt and its letter, the language picked with its own.
    const auto chooseLanguage = [&](uint8_t lang) {
        QMenu* menu = openByAlt("Language1");
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->objectName(), QStringLiteral("Language1"));
        QAction* wanted = nullptr;
        for (QAction* a : menu->actions())
            if (MapEnglishToUserVariant(uint8_t(a->data().toUInt())) == MapEnglishToUserVariant(lang))
                wanted = a;
        ASSERT_NE(wanted, nullptr);
        QTest::keyClick(menu, keyOf(wanted->text()));
        QApplication::processEvents();
        ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
        ASSERT_EQ(MapEnglishToUserVariant(GetCurrentLanguage()), MapEnglishToUserVariant(lang));
    };

    for (const uint8_t lang : {kLangEnglish, kLangGerman}) {
        SCOPED_TRACE(lang == kLangGerman ? "German" : "English");
        ASSERT_NO_FATAL_FAILURE(chooseLanguage(lang));
        for (int page = 0; page < kPageCount; ++page) form()->setTabVisible(page, true);
        form()->updateMenuStates();
        Q_EMIT form()->topMenu(QStringLiteral("Language1"))->aboutToShow();
        // Items the state hides now are shown at other times: all but the never shown count.
        for (const TMenuItemDef& item : mainMenuItems())
            if (QAction* a = form()->menuAction(QString::fromLatin1(item.name))) a->setVisible(!item.hidden);
        expectOwnLetters(form()->menuBar()->actions(), QStringLiteral("menu bar"));
        int menus = 0;
        for (const QMenu* m : form()->menuBar()->findChildren<QMenu*>())
            if (m->menuAction()->isVisible() && m->objectName() != QLatin1String("TabPopup")) {
                expectOwnLetters(m->actions(), m->objectName());
                ++menus;
            }
        EXPECT_GE(menus, 11);
        form()->updateMenuStates();

        // Alt and the letter open every top menu; Escape closes it again.
        for (const TTopMenuDef& top : mainMenuTops()) {
            if (top.hidden) continue;
            SCOPED_TRACE(top.name);
            QMenu* open = openByAlt(top.name);
            ASSERT_NE(open, nullptr);
            EXPECT_EQ(open->objectName(), QString::fromLatin1(top.name));
            QTest::keyClick(open, Qt::Key_Escape);
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
            QTest::keyClick(form()->menuBar(), Qt::Key_Escape);
        }
        // An item's letter picks it: Logout in the file menu.
        QMenu* file = openByAlt("File1");
        ASSERT_NE(file, nullptr);
        QTest::keyClick(file, keyOf(form()->menuAction(QStringLiteral("Logout1"))->text()));
        QApplication::processEvents();
        EXPECT_FALSE(isLoggedIn()) << "the letter picks Logout";
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        logIn(QStringLiteral("secret"));
        ASSERT_TRUE(isLoggedIn());
    }
}

} // namespace
} // namespace clavora::test
