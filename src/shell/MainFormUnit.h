#pragma once
// The program's main window (TClavoForm) with its two start-up steps, the rules for its size
// and state, the program settings read at start, the colour frame of the database mode, the
// logout when the machine suspends, the hand-over receiver, the deadline check that runs
// instead of the window, and the probes through which the start plan drives the real program.
#include "foundation/LngUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/LoginSessionUnit.h"
#include "shell/MainMenuUnit.h"
#include "shell/MainProgramUnit.h"
#include "shell/ReceiveFormUnit.h"
#include "shell/UnitCV100Win.h"

#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QHash>
#include <QImage>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QTabBar;

namespace clavora {

class TKeyReturnService;
class TWindowFrame;
class TShellServices;
namespace platform {
class Presenter;
}

// ---------------------------------------------------------------------------------------------
// The window's text table (language-file section "Unit1")

namespace Unit1 {
QString GetText(int number);
QString GetTextFmt(int number, const QString& arg);
} // namespace Unit1

// ---------------------------------------------------------------------------------------------
// Size and state rules

constexpr int kMinNormalWidth = 789;
constexpr int kMinNormalHeight = 533;
constexpr int kMaximizedInset = 100;
constexpr int kOptimalWidth = 1350;
constexpr int kOptimalHeight = 1130;
// The window's design size, kept when a stored state has no height.
constexpr int kDesignWidth = 1024;
constexpr int kDesignHeight = 700;
constexpr int kMaxWindowStateChars = 31;

struct TWindowPlacement {
    bool maximized = false;
    bool centred = false; // centred at the design size, bounds not set
    QRect bounds;         // the normal bounds when neither of the above
};

// The placement a stored state text asks for on a primary screen of the given size: "" or
// "1" maximised; else "left;top;width;height" raised to the minimums and pulled onto the
// screen; without a height part the window is centred.
TWindowPlacement windowPlacementFromState(const QString& state, const QSize& screen);
// The normal bounds behind a maximised window: the work area 100 pixels in on every side.
QRect maximizedNormalBounds(const QRect& workArea);
// "1" when maximised, else left, top, width and height joined by ";".
QString windowStateTextOf(bool maximized, const QRect& normalBounds);

// The default zoom font size: 9.5 × scale (halves to even) from scale 1.3 on, else 12 on a
// monitor wider than 1440 pixels, else 10; then at most sizeFor130 (the largest size at which
// 130 letters fit across the monitor, 0 unknown), but not below 6.
int defaultZoomFontSize(double screenScale, int monitorWidth, int sizeFor130);

// The frame colour (platform BGR): gold in time travel, red in the sandbox, else grey.
uint32_t frameColourBgr(bool timeTravel, bool sandbox);
constexpr uint32_t kFrameGradientEnd = 0xD8E9EC;

// A suspend of the machine logs the user out unless the data is shown read-only.
bool suspendLogsOut(bool readOnly, bool windowExists);

// Where a run of a program that carries its system files extracts them: "Program/" in the
// run's temporary folder ('' without one).
QString extractionFolder(const QString& runFolder);
// True when a file can be made in the folder.
bool folderWritable(const QString& folder);
// A run of a program that carries its system files: they are extracted into the extraction
// folder, which becomes the program folder for the run. False when that failed ("Fehler beim
// Extrahieren von Dateien" and the result's text shown): the program ends.
bool extractCarriedSystemFiles();
// The interface language the user chose (start option "Lng", the program ini, the user's
// registry value); 0 when none or an unknown code.
uint8_t chosenLanguage();

// ---------------------------------------------------------------------------------------------
// Program settings read at start

// The value of a program setting (a start option of the same name wins over the ini file),
// trimmed of control characters and blanks at both ends.
QString programSettingValue(const QString& key);
// Reads the program-level settings into the shared state, then fills the empty form templates.
void applyProgramSettings();

// ---------------------------------------------------------------------------------------------
// Deadline check (start option "DeadlineCheck")

// The number of overdue return deadlines of the open database: the counter set here, else the
// handover's hook (none counted until the handover installs it).
using TOverdueCounter = std::function<int()>;
TOverdueCounter setOverdueCounter(TOverdueCounter counter); // empty: the handover's hook
int countOverdueDeadlines();

// Adds the line of one client with n overdue deadlines; false (after adding "...") once ten
// lines stand, so the walk stops.
bool addDeadlineLine(QStringList& lines, const QString& clientTitle, int overdue);
// Runs the check over every client database and asks whether to start the program; false
// when no database could be read.
bool runDeadlineCheck();
// Switches the language engine to the language (0: the engine's default, the program's own) and
// makes the shared words anew; whether a language file was there to switch.
bool useProgramLanguage(uint8_t language);

// ---------------------------------------------------------------------------------------------
// The main window

// The window is the pages' host: it makes each page's frame on first use through the page
// registry and shows the active one in the page area. It makes the program's shell services
// on its pages and installs them while it lives.
class TClavoForm final : public QMainWindow, public TPageHost {
    Q_OBJECT
public:
    // The shell services speak through the presenter (null: the one in force now).
    explicit TClavoForm(QWidget* parent = nullptr, platform::Presenter* presenter = nullptr);
    ~TClavoForm() override;

    // Size and place the window, then show it.
    void afterFormCreate1();
    // Translation, zoom, settings, first-run extraction, the login page; false when the
    // start ended the program.
    bool afterFormCreate2();

    void applyWindowState(const QString& state);
    QString windowStateText() const;
    void setOptimalSize();
    void setMaximizedBounds();
    void setFrameColour();
    void updateTitle();

    // Logs the user out (force: without questions): logoutUser, or onLogout when one is set.
    std::function<void(bool force)> onLogout;
    void logout(bool force);

    // The hand-over receiver and the reaction to a second start.
    void LoaderEndTimerTimer();
    void handleReceivedOrders();
    TReceiveForm* receiver() const { return m_receiver; }
    QTimer* loaderEndTimer() const { return m_loaderEndTimer; }

    // ----- TPageHost ----------------------------------------------------------------------
    TPageFrame* pageFrame(int page) const override;
    TPageFrame* createPageFrame(int page) override;
    int currentPage() const override;
    int pageBeforeHelp() const override { return m_pageBeforeHelp; }
    void goToPage(int page, bool forceTabVisible) override;
    void showPages(bool visible) override;
    bool isTabVisible(int page) const override;
    void setTabVisible(int page, bool visible) override;
    void setPageControlEnabled(bool enabled) override;
    QWidget* mainWidget() const override;

    TShellServices* services() const { return m_services.get(); }
    QTabBar* pageControl() const { return m_pageControl; }
    // The widget of the page's frame (null before it was made or for a page without one).
    QWidget* page(int index) const;
    QMenuBar* mainMenu() const { return m_mainMenu; }
    QLabel* leftColorImage() const { return m_leftColorImage; }
    uint32_t frameColour() const { return m_frameColour; }
    // Goes to the login page: the menu comes back and the tabs show.
    void goToLogin();

public Q_SLOTS:
    // The suspend notice of the machine (true: about to sleep).
    void prepareForSleep(bool start);

    // ----- Main menu, page commands and tools (MainFormMenu.cpp, MainFormPages.cpp,
    // MainFormTools.cpp) ------------------------------------------------------------------------
public:
    // Windows of other parts, connected by the program; while empty the command says that it
    // is not available.
    std::function<void()> onExtendedSearch;
    std::function<void(int page)> onShowHelp;
    std::function<void()> onShowInfo;
    std::function<void()> onExportDatabase;
    // Whether the login page shows the client list now (Logout there ends the program); empty:
    // it does.
    std::function<bool()> loginShowsClientList;
    // The key returns of the special functions; null: through the handover hooks.
    TKeyReturnService* keyReturns = nullptr;

    // The menu item (or submenu head) by its component name; the top menu by its name.
    QAction* menuAction(const QString& name) const;
    QMenu* topMenu(const QString& name) const;
    // The program's state as the menu sees it, and the menu set from it.
    TMenuState menuState() const;
    void updateMenuStates();
    // Runs the item's command as a click would (dropped while messages run nested).
    void runMenuCommand(const QString& name);

    // Pages
    // The letter command for the active page; a beep when no page takes it.
    void sendLetterToPage(QChar letter);
    // Switches the language (0: the default one) and re-texts the window; false when no
    // language is loaded.
    bool retextAll(uint8_t language);
    void languageMenuClick(QAction* action);
    void helpF1Click();
    void transferHelpClick();
    // Escape outside dialogs: cancels the active card's edit, else goes back to the page
    // before help; whether anything was done.
    bool escapePressed();
    // The window's picture for the dialog backdrop.
    QImage paintPagesPicture();
    // The tab row's popup, prepared for the tab of that page (the tab right-clicked).
    QMenu* prepareTabPopup(int page);
    void renameTabMenuClick();

    // Tools
    void sandboxClick();
    // The active page as the screenshot shows it (null without one).
    QImage activePagePicture() const;
    bool saveScreenshot(const QImage& picture, const QString& fileName) const;
    void screenshotClick();
    void specialVeskClick();
    void componentLicensesClick();
    void deadlineCheckToAutostartClick();
    // The hidden "Error Messages" window: the run's status messages, then "End of list".
    TWindowFrame* showErrorMessagesWindow();
    void fontBiggerClick();
    void fontSmallerClick();
    void fontNormalClick();
    // The mouse wheel over the window; true when handled here.
    bool wheelZoom(bool ctrl, int delta);
    void scrollZoomTimerTimer();
    QTimer* scrollZoomTimer() const { return m_scrollZoomTimer; }
    int pendingZoomStep() const { return m_zoomStep; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Makes the next shown and enabled tab in the direction of step (1 or -1) current; none
    // past the first or last.
    void stepToShownTab(int step);
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildMainMenu();
    void addMenuCommands();
    // The captions made of the database's words.
    void retextMenuCaptions();
    bool pageEditCheck(int page);
    void toggleTab(int page);
    void openSettingsPage(bool atTemplates);
    void keysAndHoldersClick();
    void sortCommand(int what);
    TKeyReturnService& keyReturnService();

    QHash<QString, QAction*> m_actions;
    QHash<QString, QMenu*> m_menus;
    QHash<QString, std::function<void()>> m_commands;
    QMenu* m_tabPopup = nullptr;
    // The page whose tab the popup was opened on (-1: none yet).
    int m_tabPopupPage = -1;
    QAction* m_renameTabAction = nullptr;
    QTimer* m_scrollZoomTimer = nullptr;
    int m_zoomStep = 0;
    std::unique_ptr<TKeyReturnService> m_hookReturns;
    // ----- end of the main menu block ------------------------------------------------------

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildMenu();
    void layoutContent();
    // The tab row changed the active page: note the page left and show the new one.
    void pageControlChanged(int index);
    void showPageFrame(int page);
    friend class TMainContent;

    TContentForm* m_content = nullptr;
    QTabBar* m_pageControl = nullptr;
    QWidget* m_pageArea = nullptr;
    QLabel* m_leftColorImage = nullptr;
    QWidget* m_bottomColorPanel = nullptr;
    QMenuBar* m_mainMenu = nullptr;
    QMenu* m_languageMenu = nullptr;
    QTimer* m_loaderEndTimer = nullptr;
    QPointer<TReceiveForm> m_receiver;
    struct TPageSlot {
        TPageFrame* frame = nullptr;
        // The frame's widget: the frame is gone when it was made with one and that is gone.
        QPointer<QWidget> widget;
        bool hasWidget = false;
        // A frame without widget belongs to the window.
        std::unique_ptr<TPageFrame> owned;
    };
    std::array<TPageSlot, kPageCount> m_pages;
    int m_activePage = -1;
    int m_pageBeforeHelp = -1;
    bool m_changingPage = false;
    std::unique_ptr<TShellServices> m_services;
    uint32_t m_frameColour = 0xFFFFFFFF;
    bool m_smallWindow = false;

    // ----- login and logout (MainFormLogin.cpp) ---------------------------------------------
public:
    // Resets the window to the login page and starts the login; false when that ended the
    // program (automatic login and import with a client to choose, a database that did not
    // open).
    bool goToLogin(bool withLanguage);
    // The login page's client choice: remembered as "LastSubscriber", its database opened.
    void openChosenClient();
    // Opens the current client's database and lets the login page list its users.
    void openDatabase();
    // The login page's after-login event: rights, tabs, first page, deadlines, last records.
    void afterLogin();
    // The page itself when it is built, else the first visible tab that is.
    int firstWorkingPage(int wanted) const;
    // The logout in its order (force: without questions, edits cancelled); false when a normal
    // logout was refused. Afterwards the login page, or the end of the program in time
    // travel, read-only or after a removed sandbox.
    bool logoutUser(bool force);
    // True once the login or logout ended the program.
    bool programEnded() const { return m_programEnded; }
    // What the program's run ends with when it ended itself (an unattended import's outcome).
    int exitStatus() const { return m_exitStatus; }
    // The window-only steps of the logout that other units connect (basket, common dialogs,
    // photo store); the content window's frames are closed by the window itself.
    TLogoutHooks logoutHooks;
    // The automatic import of the start option "autoImport" after the login; the program
    // ends afterwards in any case.
    std::function<void(const QString& file)> onAutoImport;

Q_SIGNALS:
    // After every login (true) and logout (false); isLoggedIn() tells the same.
    void loginStateChanged(bool loggedIn);

private:
    TLoginPage* loginPage();
    // Ends the program with the exit status.
    void endProgram(int exitStatus = 0);
    bool m_programEnded = false;
    int m_exitStatus = 0;
};

// The main window while it exists.
TClavoForm* gMainForm();
// Connects the windows of the search, help, info and export units to the window's menu.
void connectProgramWindows(TClavoForm& form);

// ---------------------------------------------------------------------------------------------
// The program's probes of the start plan

class TProgramStartProbes final : public TStartProbes {
public:
    ~TProgramStartProbes() override;
    void setSectionSearchStart(int64_t offset) override;
    bool waitRound() override;
    bool makeSetupFile() override;
    void closeLoaderWindow() override;
    bool uninstallLogExists() override;
    bool uninstallByLog() override;
    bool runningInstanceExists() override;
    bool activateRunningInstance() override;
    void setHighPriority() override;
    void setNormalPriority() override;
    bool ensureLanguage() override;
    void showProgramFilesMissing() override;
    bool runDeadlineCheck() override;
    TResultRec installByCommandString(const QString& command, bool& startedProgram) override;
    QDateTime now() override;
    void applyTimeTravel(const QDateTime& moment) override;
    void createMainWindow() override;
    void afterFormCreate1() override;
    void processMessages() override;
    bool afterFormCreate2() override;

    TClavoForm* window() const { return m_window.get(); }

private:
    std::unique_ptr<TClavoForm> m_window;
};

} // namespace clavora
