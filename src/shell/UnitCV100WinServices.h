#pragma once
// The shell services every page and command uses: the guards a command asks before it changes
// data (database ready, no other input open, file free, no sandbox or past state), the
// standard messages, the wait message over the main window, the refresh of every page after
// the database changed, the window caption, and showing records on their pages.
//
// TShellServices works on a dialog presenter and a page host (shell/UnitCV100Win.h) and holds
// no widget of its own apart from the wait panel it puts over the host's main widget, so the
// commands of later layers are tested with a recording presenter and fake pages. The main
// window makes the program's instance and installs it (setShellServices).
#include "database/AccessProtectUnit.h"
#include "database/ItemListUnit.h"
#include "domain/OnlyThisHouseUnit.h"
#include "foundation/LngUnit.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

namespace clavora {

class TPageHost;
class TPageFrame;
class TWaitPanel;
class TOwnerInfo;
namespace platform {
class Presenter;
}

// The text table of the shell ("UnitCV100Win").
namespace UnitCV100Win {
QString GetText(int number);
TLngStrRec GetTextRec(int number);
QString GetTextFmt(int number, const QString& arg);
} // namespace UnitCV100Win

// busyFlags bits.
enum TBusyFlag : int32_t {
    bfFileHeld = 1,       // the database file is held by this program
    bfItemsReserved = 2,  // this workstation has records reserved for editing
    bfJournalPending = 4, // the journal holds unwritten lines
};

// The building restriction's filters set on the pages' lists: each page is made when needed
// and its list refilled.
class TPagesBuildingFilter final : public TBuildingFilterTarget {
public:
    explicit TPagesBuildingFilter(TPageHost& host) : m_host(host) {}
    void filterDoorsByBuilding(int64_t building) override;
    void filterKeysByKeySystem(int64_t keySystem) override;
    void filterCylindersByKeySystem(int64_t keySystem) override;
    void filterKeysByBuilding(int64_t building) override;
    void filterCylindersByBuilding(int64_t building) override;
    void filterPersonsByBuilding(int64_t building) override;

private:
    void restrict(int page, int by, int64_t id);
    TPageHost& m_host;
};

class TShellServices {
public:
    TShellServices(platform::Presenter& presenter, TPageHost& host);
    ~TShellServices();
    TShellServices(const TShellServices&) = delete;
    TShellServices& operator=(const TShellServices&) = delete;

    TPageHost& host() const { return m_host; }
    platform::Presenter& presenter() const { return m_presenter; }

    // ----- standard messages (skipped while the program ends, except showNotInEditMode) ------
    void showFileAccessBlocked();
    void showCannotCreateDBMessage();
    void showPrintErrorMessage();
    // Makes the login page current first.
    void showPleaseLoginMessage();
    void showEnterNameMessage();
    void showFinishInputMessage();
    void showProgramIncompleteError(int number);
    // A beep, then the information.
    void showNotInEditModeMessage();

    // ----- wait messages ----------------------------------------------------------------------
    // Disables the page control, puts a wait panel with the text over the main widget (none
    // without one), or over the given window of its own when that is shown, and lets pending
    // messages run once.
    void showWaitPanelOnMain(const QString& text, QWidget* ownWindow = nullptr);
    void showWaitMessage();
    void showPrintingMessage();
    void showExportMessage();
    void showPrintOrExportMessage(bool exporting);
    // Hides the wait message, unless a wait hold (TWaitScope) keeps it for a longer step.
    void hideWaitMessage();
    bool isWaitMessageShown() const { return m_waitShown; }
    TWaitPanel* waitPanel() const;
    // The wait message shown (text 45) from the first hold to the end of the last: the steps
    // inside may show and hide theirs without the panel flickering off in between. A window of
    // its own (the basket) that works under the hold gets the panel itself, so that it does not
    // stand behind that window.
    void holdWaitMessage(QWidget* ownWindow = nullptr);
    void releaseWaitMessage();
    int32_t waitHolds() const { return m_waitHolds; }
    // The panel's progress (position of max steps), when a panel is shown; messages run once.
    void setWaitProgress(int position, int max);

    // ----- guards ----------------------------------------------------------------------------
    int32_t busyFlags() const;
    // The busyFlags bits that another station's access lock keeps up, not this program's work:
    // journal lines whose write found the lock held, records whose release did.
    int32_t heldBackFlags() const;
    // Writes what another station's lock held back (the journal's pending lines outside a
    // hold, the last save and release of records left reserved); each waits for the lock once.
    void retryHeldBackWrites();
    // False when nothing is busy; otherwise the busy message and true. What another station
    // held back is tried again first. When leaving (the program's end), what another station
    // still holds back is not a refusal: the user is told what is not written yet and may try
    // again or end all the same; the answer is false unless the program's own work is busy.
    bool warnIfBusy(bool leaving = false);
    // False without message during a nested message run; false after the message when busy,
    // nobody is logged in or no database is loaded; else true.
    bool checkDBReady();
    // True only outside sandbox and time travel with a loaded database in load state 0.
    bool checkNotInSandbox();
    // In load state 5 (restricted) the state text is shown and true answered.
    bool showDBStateIfBlocked();
    // Takes and gives back the access lock; false (shown) when another workstation attends or
    // the lock is refused.
    bool checkExclusiveDBAccess();
    // At most 100 characters, neither "|" nor ";"; else a warning naming the field.
    bool checkNameAllowed(const QString& name, const QString& fieldLabel);
    // Warns when the record's key system or building is hidden from the user; true when warned.
    bool warnIfHiddenForUser(int64_t id);
    // True without database; reloads and answers whether the reload counter is unchanged;
    // a change refreshes every page and tells the user.
    bool checkDBNotChangedMeanwhile(int32_t counter);
    // The records below their minimum stock, as an information (only with the warning on).
    void reportItemsBelowMinimum(const TItemList& items);
    void showDoubleLockMessage(int64_t doubleLock);

    // ----- refresh ---------------------------------------------------------------------------
    // Every created page's list (only with a loaded database); with withDeadlines the deadline
    // search too; the reload counter is noted.
    void refreshAllTabs(bool withDeadlines);
    void refreshIfDBChanged();
    void reloadDBAndRefresh();
    // When another workstation saved since the last look (a stat of the file, nothing more when
    // unchanged): the database reloaded and every page refreshed. Nothing without a loaded
    // database or during a nested message run.
    void refreshIfFileChanged();
    // The access lock for a save: none (shown) without database or when refused; after the
    // lock the database is reloaded and the pages refreshed when it changed.
    [[nodiscard]] TAccessTicket lockDBForSave();
    // The persons, keys and cylinders pages show their current record again unless editing.
    void reshowCurrentRecords();
    int32_t notedReloadCounter() const { return m_notedReloadCounter; }
    // Called after the pages' lists were refreshed (the key-system and building filters).
    void setAfterRefreshHook(std::function<void()> hook) { m_afterRefresh = std::move(hook); }

    // ----- caption and title -------------------------------------------------------------------
    QString buildMainCaption(const QString& suffix) const;
    QString applicationTitle(const QString& suffix) const;

    // ----- editing state ---------------------------------------------------------------------
    // A page in edit mode, or -1 (the active page first, else the last in check order).
    int findEditingPage() const;
    // True when a page is editing: it is shown and the user warned.
    bool warnIfInputActive();
    // Cancels the page's edit (kAllPages or more: every page's).
    void cancelEdits(int page);
    // Every created record page shows no record.
    void clearAllCards();

    // ----- current records -------------------------------------------------------------------
    TPageFrame* getFrameOfClass(int cls) const;
    int getClassOfActiveTab() const;
    int64_t getActiveTabItem() const;
    int64_t getCurrentItemOfClass(int cls) const;

    // ----- showing records -------------------------------------------------------------------
    // Shows the record on its page (activated when asked); whether it is shown. Records the
    // user may not see (hidden key system or building) are not shown.
    bool showItemOnItsTab(int64_t id, bool activate);
    // ";"-separated IDs, each shown, only the last activating; the number shown.
    int showItemsFromText(const QString& text);
    int gotoKeyHolder(int64_t key, int64_t holder, const QString& date, const QString& documentNumber,
                      int mode);
    bool gotoOwnerInfo(const TOwnerInfo& entry, int mode);
    void showItemJournal(int cls, int64_t id);
    bool startTransferFromOwnerInfo(int mode, const TOwnerInfo& entry);
    // The selected or current records of the active page into the basket; false (a beep) when
    // nothing was added.
    bool addActiveRecordToBasket();

    // ----- tab visibility --------------------------------------------------------------------
    void applyViewTabSetting();
    // Stores the six digits as the user's "ViewTab"; false when the save failed.
    bool saveViewTabSetting();
    bool gotoLastTab(int page);
    void toggleTabVisible(int page, bool save);
    // Stores the list sort settings as the user's "ViewSort".
    bool saveViewSortSetting();

    // Whether the user may see the record (hidden key systems and buildings; records made here
    // in this run always).
    static bool isVisibleToUser(int64_t id);

    // The pages' lists as the buildings card's restriction to one building sets them.
    TBuildingFilterTarget& buildingFilterTarget() { return m_buildingFilter; }

private:
    // Runs fn with this service's presenter in force.
    template <class F> auto withPresenter(F&& fn) const;
    bool ending() const;

    platform::Presenter& m_presenter;
    TPageHost& m_host;
    TPagesBuildingFilter m_buildingFilter{m_host};
    QPointer<TWaitPanel> m_waitPanel;
    bool m_waitShown = false;
    int32_t m_waitHolds = 0;
    int32_t m_notedReloadCounter = -1;
    std::function<void()> m_afterRefresh;
};

// Keeps the wait message over a long step of several parts (a login, a record's journal).
// Without services nothing is shown.
class [[nodiscard]] TWaitScope {
public:
    explicit TWaitScope(TShellServices* services) : m_services(services) {
        if (m_services) m_services->holdWaitMessage();
    }
    ~TWaitScope() {
        if (m_services) m_services->releaseWaitMessage();
    }
    TWaitScope(const TWaitScope&) = delete;
    TWaitScope& operator=(const TWaitScope&) = delete;

private:
    TShellServices* m_services;
};

// The record's own key system ("ks"); for a door without one, the key system of its first
// cylinder, else of its first key.
int64_t getItemKeySystemOfDoor(int64_t id);

// The error text of a double lock: what one holder may not hold together, and why.
QString doubleLockMessageText(int64_t doubleLock);

// The services the main window installed (none before: a null pointer).
TShellServices* shellServices();
void setShellServices(TShellServices* services);

} // namespace clavora
