#pragma once
// The main menu without widgets: the table of its items (name, caption, shortcut, place), the
// state of every item as a pure function of the program's state, and the small decisions of
// the menu's and the pages' commands (print routing, duplicating, sort items, the help
// return, the layout of the page area). The main window builds its menu bar from the table and
// applies the state whenever a menu opens or a shortcut is about to be matched.
#include "domain/UserAuthUnit.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <vector>

namespace clavora {

// ---------------------------------------------------------------------------------------------
// The items

enum class TMenuGuard : uint8_t {
    None,     // always allowed (window, language, web pages, info)
    NotNested, // only the nesting rule (and its own checks in the handler)
    LoggedIn, // a logged-in user and an open database ("ready")
    DBOpen    // an open database, nobody needs to be logged in
};

struct TMenuItemDef {
    const char* name;    // component name; "-" for a separator
    const char* parent;  // name of the top menu or submenu
    const char* caption; // German source caption ('' for items captioned at run time)
    int shortcut = 0;    // QKeyCombination::toCombined(), 0 none
    bool hidden = false; // never shown
    TMenuGuard guard = TMenuGuard::LoggedIn;
    // Rights the command needs (UserCan_Last_AllesVerboten: none).
    std::array<TUserAuthIndex, 4> rights{UserCan_Last_AllesVerboten, UserCan_Last_AllesVerboten,
                                          UserCan_Last_AllesVerboten, UserCan_Last_AllesVerboten};
    // The command changes records: never while the data is read-only.
    bool writes = false;
};

// The top menus in display order: name and German caption.
struct TTopMenuDef {
    const char* name;
    const char* caption;
    bool hidden = false;
};
const std::vector<TTopMenuDef>& mainMenuTops();
// Every item in display order (submenu heads "Import1" and "Export1" included, with their
// items following them, parent naming the head).
const std::vector<TMenuItemDef>& mainMenuItems();
const TMenuItemDef* findMenuItem(const QString& name);

// The letter a caption's single '&' marks (lower case; "&&" is a plain '&'), or none. Alt and the
// letter open a top menu; in an open menu the letter picks the item.
QChar mnemonicOf(const QString& caption);
// A caption made at run time (a tab's word, a language's name) for a menu whose other items
// are `others`: its own '&'s shown as they are and a '&' put before its first letter or digit
// that none of the others picks; without a free one it gets none.
QString withFreeMnemonic(const QString& word, const QStringList& others);
// Several such captions of one menu: each gets a letter that `others` and the other words leave
// free, the word with the fewest free letters first, so that a short word is not left without
// one while a longer word had others to choose from.
QStringList withFreeMnemonics(const QStringList& words, const QStringList& others);

// The "Ansicht" items that show or hide a page's tab, with their page.
struct TViewMenuItem {
    const char* name;
    int page;
};
const std::array<TViewMenuItem, 9>& viewMenuItems();

// ---------------------------------------------------------------------------------------------
// The state of the items

// What the menu depends on, gathered by the main window when a menu opens.
struct TMenuState {
    int nesting = 0;
    bool loggedIn = false;
    bool dbOpen = false;
    bool timeTravel = false;
    bool sandbox = false;
    bool readOnly = false;
    // The program file carries its install files and the setting allows the install item.
    bool installAvailable = false;
    int page = -1;
    // The active page shows a record / is editing one.
    bool pageHasRecord = false;
    // Rows of the active page's list are marked (Ctrl+A marks them without showing a record).
    bool pageHasMarkedRows = false;
    bool pageEditing = false;
    // The active page's card would act on New, Edit and Duplicate now (a record shown where
    // one is needed, the user's rights for it).
    bool pageOffersNew = true;
    bool pageOffersEdit = true;
    bool pageOffersDuplicate = true;
    bool keysCardCreated = false;
    bool keysCardAllowsDuplicate = false;
    bool cylinderShowsRecord = false;
    bool personShowsRecord = false;
    bool basketShown = false;
    bool stayOnTop = false;
    std::array<bool, 13> tabVisible{};
    // The sort settings of the active page's record class (class 0: none).
    int sortClass = 0;
    int sortMode = 0;
    bool sortNumeric = false;
    // The rights the logged-in user holds now (granted, without messages).
    std::array<bool, kUserAuthCount> rights{};
};

struct TMenuItemView {
    bool visible = true;
    bool enabled = true;
    bool checked = false;
};
using TMenuView = QHash<QString, TMenuItemView>;

// The state of every item of mainMenuItems() (separators and submenu heads included).
TMenuView menuStates(const TMenuState& state);

// The rights of the logged-in user as the menu sees them: granted only for a stored grant,
// and never while the data is read-only. No message is shown.
std::array<bool, kUserAuthCount> grantedRights(const TUserAuth& auth, bool readOnly);

// ---------------------------------------------------------------------------------------------
// Command decisions

// Pages 2 and 3 always; page 5 when the keys card allows it.
bool canDuplicateOnPage(int page, bool keysCardAllows);
// Pages whose card takes the letter commands.
bool pageTakesLetters(int page);

enum class TPrintRoute { None, List, KeysList, Deadlines, Journal };
TPrintRoute printRouteOfPage(int page);

// The caption of "SortPos1": "nach &Position" (translated) and, for doors " (cyl, door)", for
// cylinders " (cyl)".
QString sortPosCaption(int cls, const QString& cylinderWord, const QString& doorWord);
// The sort mode after SortLock1 / SortPos1 (the mode stays for other classes).
int sortModeAfterLock(int cls, int mode);
int sortModeAfterPos(int cls, int mode);

// ---------------------------------------------------------------------------------------------
// The page area

struct TPageLayout {
    int left = 0, top = 0, width = 0, height = 0;
    int tabHeight = 0;
    int bottomHeight = 0;
};
// The page area centred in the client area: 20 less wide and 30 less high than it, at least
// 789 × 533, at most charWidth × 1289 / 9 × lineHeight × 1033 / 16.
TPageLayout layoutPages(int clientWidth, int clientHeight, int charWidth, int lineHeight, int tabHeight);

} // namespace clavora
