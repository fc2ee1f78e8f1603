#pragma once
// The glue between the main window and its pages.
//
// TPageHost is what the main window implements so that the shell services, the record cards,
// the handover pages and the dialogs of the later layers reach a page, create it or show it
// without depending on the main window: page frames by index (created on first use through
// the page registry), the current page, goToPage (with the tab forced visible), the tab
// visibility, enabling the page control and the widget that wait panels cover. Tests give the
// services a host of their own with fake pages.
//
// TPageFrame is the abstract page: every one of the thirteen pages derives from it (a widget
// page derives from QWidget as well and answers widget()). The shell calls only what is
// declared here. Until a later layer registers its page with pageRegistry(), the registry makes
// a TPlaceholderPage that shows the page's caption and holds no records.
//
// The tables between pages and record classes and the tab-visibility digits are plain
// functions without widgets.
#include "database/ItemListUnit.h"

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QLabel;

namespace clavora {

class TOwnerInfo;

// ---------------------------------------------------------------------------------------------
// Pages

enum TPageIndex : int {
    pgLogin = 0,
    pgBuildings = 1,
    pgDoors = 2,
    pgCylinders = 3,
    pgGroups = 4,
    pgKeys = 5,
    pgCabinets = 6,
    pgPersons = 7,
    pgTransfer = 8,
    pgLimits = 9,
    pgHistory = 10,
    pgUsers = 11,
    pgHelp = 12,
};
constexpr int kPageCount = 13;
// cancelEdits: every page.
constexpr int kAllPages = 255;

// The German source caption of a page ('' outside 0..12), and translated.
QString pageSourceCaption(int page);
QString pageCaption(int page);
// The translated caption of the page's tab with the blanks that keep its designed width.
QString pageTabCaption(int page);

// What the handover page is asked to start (a holder entry's fields).
struct TTransferStart {
    int mode = 0;
    int64_t holder = 0;
    int64_t cabinetHook = 0; // the cabinet the copies come from or go back to; 0 none
    QString handoverDate;
    QString documentNumber;
    QString copyID;
    int32_t count = 0;
    QString remark;
    QByteArray guid;
    // The key or bunch of the holding (0: the keys card's current key).
    int64_t item = 0;
};

// The abstract page. Record pages (buildings, doors, cylinders, groups, keys, cabinets,
// persons, users) keep a current record and an editing state; the other pages answer the
// defaults.
// What a page's list is restricted by (restrictList).
enum TListRestriction : int { lrBuilding = 1, lrKeySystem = 2 };

class TPageFrame {
public:
    virtual ~TPageFrame() = default;

    virtual int pageIndex() const = 0;
    // The widget that shows the page; null for a page without one (tests).
    virtual QWidget* widget() = 0;

    // Set-up after the main window created the page: lists, choice boxes, texts.
    virtual void initFrame() = 0;
    // Re-texts the page in the current language.
    virtual void setTexts() = 0;
    // Leaves editing: browse buttons, read-only fields, editing flag cleared.
    virtual void setViewMode() = 0;
    // Shows no record.
    virtual void clearCard() = 0;
    // At logout: no record and nothing of the last user's search left.
    virtual void clearForNextUser() { clearCard(); }
    // Refills the page's list from the database by its current filters.
    virtual void refreshList() = 0;
    // Refills the page's key-system and building choices (after every refresh of all pages, so
    // that what another workstation added appears); the choices made stay.
    virtual void refillChoiceBoxes() {}
    // True while a record is edited.
    virtual bool isEditing() const = 0;
    // Ends an edit without saving (the page's Cancel).
    virtual void cancelEdit() = 0;
    // The shown record (0: none).
    virtual int64_t currentItem() const = 0;
    // Reads the record into the card (the caller checked the editing state).
    virtual void showItem(int64_t id) = 0;
    // Selects and shows the record unless the page is editing; whether it is shown.
    virtual bool gotoItem(int64_t id) = 0;
    // The letters "N", "E", "D", "S" (new, edit, duplicate, save) and the page's own; false
    // when the letter is not taken.
    virtual bool letterCommand(QChar letter) = 0;
    // Whether "N", "E" or "D" would act now (a record shown where one is needed, the user's
    // rights for it): the menu greys what would only refuse. Shows nothing.
    virtual bool offersLetter(QChar letter) const {
        (void)letter;
        return true;
    }
    // The page's record list (null when it has none).
    virtual QWidget* listWidget() = 0;

    // Page-specific calls with neutral defaults.
    // The print-or-export dialog of the page's list.
    virtual void printList(bool preselectSpreadsheet) { (void)preselectSpreadsheet; }
    // The records selected in the page's list (keys and persons pages).
    virtual TItemList selectedItems() const { return {}; }
    // Rows of the page's list are marked (cheap: the menu asks whenever it is updated).
    virtual bool hasMarkedRows() const { return false; }
    virtual bool listHasFocus() const { return false; }
    // Keys page: a new key (4) or key bunch (14) opened for editing.
    virtual bool newRecord(int kind) {
        (void)kind;
        return false;
    }
    // Keys page: a new key named and in the key system given, linked to the door when it is
    // saved.
    virtual bool newKeyForDoor(const QString& name, int64_t keySystem, int64_t door) {
        (void)name, (void)keySystem, (void)door;
        return false;
    }
    // Keys page: shows the key and selects the holder's row; 0 no row, 1 one, 2 several.
    virtual int selectHolderRow(int64_t key, int64_t holder, const QString& handoverDate,
                                const QString& documentNumber, int mode) {
        (void)key, (void)holder, (void)handoverDate, (void)documentNumber, (void)mode;
        return 0;
    }
    // Keys page: the same by the holder entry's GUID; whether it was found.
    virtual bool selectHolderRowByGuid(int64_t key, const QByteArray& guid, int mode) {
        (void)key, (void)guid, (void)mode;
        return false;
    }
    // Journal page: the entries of one record.
    virtual void showItemJournal(int cls, int64_t id) { (void)cls, (void)id; }
    // Journal page: empties its grid.
    virtual void clearGrid() {}
    // Handover page: begins a handover; whether it started.
    virtual bool startTransfer(const TTransferStart& start) {
        (void)start;
        return false;
    }
    // Deadlines page: refills its list; the row count.
    virtual int32_t searchDeadlines() { return 0; }
    // Deadlines page: the notice of a running search hidden.
    virtual void hideSearchNotice() {}
    // Handover page: no movement prepared and no pick pending, its fields emptied and disabled.
    virtual void resetRows() {}
    // Handover page: its help viewer shows the operation help of that name ("index.html").
    virtual void showPageHelp(const QString& name) { (void)name; }
    // Doors, keys, cylinders and persons pages: their list restricted to one building or key
    // system (TListRestriction); the caller refreshes the list.
    virtual void restrictList(int by, int64_t id) { (void)by, (void)id; }
    // Persons and users pages: the pick of a holder for a handover ends (hide the page's
    // handover button, arrange its row).
    virtual void endPickForTransfer() {}
    // Handover page: the person (and clerk) picked on the persons (users) page for the running
    // movement taken over; whether a pick was taken.
    virtual bool takePickedHolderAndUser() { return false; }
    // Handover page: the choice of persons filled again after a person was saved.
    virtual void refreshPersonChoice() {}
    // Handover page: a movement is prepared and not yet applied or cancelled; with saySo the
    // page is shown and the user told to finish it first.
    virtual bool transferInProgress(bool saySo) {
        (void)saySo;
        return false;
    }
    // Commands of a card that the main menu starts: the keys card's handover of its shown key,
    // the cylinders card's retiring of its shown cylinder, the keys and cylinders cards' names
    // with their locking numbers (remembered for the user, the list not refreshed yet), the
    // persons card's first linked file of its shown person shown again (after the menu's
    // linked-file commands). Whether the page knows the command.
    enum class TCardCommand {
        IssueShownKey,
        RetireShownCylinder,
        NamesWithLockingNumber,
        ShowLinkedFile,
        LinkToOtherDatabase
    };
    virtual bool cardCommand(TCardCommand command) {
        (void)command;
        return false;
    }
    // Keys and persons pages: the holding selected in the card's holder grid while that grid
    // has the focus (the basket takes it instead of the record); nullptr when none.
    virtual const TOwnerInfo* focusedHolding() const { return nullptr; }
    // Every holding marked there while the grid has the focus (Ctrl+A marks them all).
    virtual std::vector<const TOwnerInfo*> focusedHoldings() const {
        if (const TOwnerInfo* h = focusedHolding()) return {h};
        return {};
    }
    // Doors page: the main menu's floor-plan command. On the active page with its plan hidden
    // the plan button; otherwise the plan window on the page's plan frame. False when the page
    // has no plan.
    virtual bool floorPlanCommand(bool pageActive) {
        (void)pageActive;
        return false;
    }
};

// A page that keeps no records (login, help, placeholders): the record calls answer "none".
class TPageWithoutRecords : public TPageFrame {
public:
    void setViewMode() override {}
    void clearCard() override {}
    void refreshList() override {}
    bool isEditing() const override { return false; }
    void cancelEdit() override {}
    int64_t currentItem() const override { return 0; }
    void showItem(int64_t) override {}
    bool gotoItem(int64_t) override { return false; }
    bool letterCommand(QChar) override { return false; }
    QWidget* listWidget() override { return nullptr; }
};

// ---------------------------------------------------------------------------------------------
// The host: implemented by the main window.

class TPageHost {
public:
    virtual ~TPageHost() = default;
    // The page's frame, null for other numbers or before it was created.
    virtual TPageFrame* pageFrame(int page) const = 0;
    // The page's frame, created (pageRegistry().createPage) and set up on first use; null for
    // other numbers.
    virtual TPageFrame* createPageFrame(int page) = 0;
    // The active page; -1 without page control.
    virtual int currentPage() const = 0;
    // The page that was active before the last page change; -1 for none.
    virtual int pageBeforeHelp() const = 0;
    // Makes the page current (its frame created); with forceTabVisible a hidden tab is shown.
    virtual void goToPage(int page, bool forceTabVisible) = 0;
    // Shows or hides the page area with its tabs (hidden while nobody is logged in).
    virtual void showPages(bool visible) = 0;
    virtual bool isTabVisible(int page) const = 0;
    virtual void setTabVisible(int page, bool visible) = 0;
    // Disabled while a wait message covers the window.
    virtual void setPageControlEnabled(bool enabled) = 0;
    // The widget that wait panels cover; null when there is none.
    virtual QWidget* mainWidget() const = 0;
};

// ---------------------------------------------------------------------------------------------
// The page registry: a factory per page index. A later layer registers its page at start;
// pages without factory get the placeholder.

// Makes the page's frame for the parent; a widget page belongs to the parent.
using TPageFactory = std::function<TPageFrame*(QWidget* parent)>;

class TPageRegistry {
public:
    // Replaces the page's factory (an empty one brings back the placeholder).
    void registerPage(int page, TPageFactory factory);
    bool hasFactory(int page) const;
    // The page's frame from its factory, else a placeholder; null for other numbers.
    TPageFrame* createPage(int page, QWidget* parent) const;
    void clear();

private:
    std::array<TPageFactory, kPageCount> m_factories;
};

// The program's registry (emptied by the test resets).
TPageRegistry& pageRegistry();

// A page that is not built yet: its caption and a line that it is not available.
class TPlaceholderPage final : public QWidget, public TPageWithoutRecords {
    Q_OBJECT
public:
    TPlaceholderPage(int page, QWidget* parent);
    int pageIndex() const override { return m_page; }
    QWidget* widget() override { return this; }
    void initFrame() override {}
    void setTexts() override;
    QLabel* captionLabel() const { return m_caption; }

private:
    int m_page;
    QLabel* m_caption = nullptr;
    QLabel* m_note = nullptr;
};

// "nicht verfügbar" for functions whose subsystem is not built yet (translated).
QString notAvailableText();

// ---------------------------------------------------------------------------------------------
// Tables between pages, record classes and tabs

// Record class → page: 1 users 11, 2 → 1, 3 → 2, 4 and 14 → 5, 5 → 7, 6 → 3, 7 → 4, 8 → 6;
// any other class 0.
int getPageOfClass(int cls);
// Page → record class: 1 → 2, 2 → 3, 3 → 6, 4 → 7, 5 → 4, 6 → 8, 7 → 5, 11 → 1; else 0.
int getClassOfPage(int page);
// Whether a record class is shown on a page (getPageOfClass gives 0 for login too).
bool classHasPage(int cls);
// The pages that can be editing, in the order the editing state is examined.
const std::array<int, 8>& editablePagesInCheckOrder();

// The position (1..6) of a page's digit in the tab-visibility setting; 0 for a page without.
int viewTabPosition(int page);
// The digit of the page in viewTab: -1 for a page without digit. viewTab (at most 7
// characters are kept) is padded with "0" up to the position; a value of 0 or 1 is written
// there; the digit read as a number (0 when it is not a digit).
int getViewTabDigit(QByteArray& viewTab, int page, int value = -1);
// The user's tab-visibility digits ("ViewTab"), read at login.
QByteArray& gViewTab();
// The optional tabs the six digits leave out, in this order, and their digits ("ViewTabMore",
// empty: as the login leaves them).
inline constexpr std::array<int, 2> kViewTabMorePages{pgGroups, pgUsers};
QByteArray& gViewTabMore();

} // namespace clavora
