// The main menu's state table, the page layout, the person field swap and the sandbox command
// without windows; the menu, shortcuts, Escape, F1 and the wheel zoom on an offscreen window.
#include "ShellServicesFixture.h"

#include "database/AccessProtectUnit.h"
#include "database/MiniDBUnit.h"
#include "database/TypesUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "foundation/ParamsUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/ContentFrameUnit.h"
#include "shell/FrameSwitchUnit.h"
#include "shell/MainFormUnit.h"
#include "shell/MainMenuUnit.h"
#include "shell/MainToolsUnit.h"
#include "shell/WindowFrameUnit.h"
#include "shell/ZoomUnit.h"
#include "foundation/BasicsUnit.h"
#include "platform/AppTermination.h"
#include <QPlainTextEdit>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <set>
#include <QVBoxLayout>
#include <QTabBar>
#include <QTest>
#include <QWheelEvent>

namespace clavora::test {
namespace {

// ---------------------------------------------------------------------------------------------
// The state table

TMenuState baseState() {
    // The starting point for the table tests: logged in, database open, doors page in front, all
    // tabs shown and all rights granted. Fields not set here keep the defaults of TMenuState, and
    // the rows rely on them: "ready" expects Print1 to be enabled without touching nesting or
    // readOnly. Changing a value here therefore shifts the meaning of many rows.
    TMenuState s;
    s.loggedIn = true;
    s.dbOpen = true;
    s.page = pgDoors;
    s.tabVisible.fill(true);
    s.rights.fill(true);
    s.sortClass = rcDoor;
    return s;
}

// A row takes a fresh base state, changes the few fields its name speaks of and looks at a single
// menu item. Rows come in contrasting pairs, so that the changed field is known to be the cause:
// Save1 is greyed in the base state and enabled once pageEditing is set.
TEST(MainMenuState, EnablingFollowsTheProgramState) {
    struct Case {
        const char* what;
        // A plain function pointer, so a row's lambda cannot capture anything; it has to express
        // its case through the state it is given.
        void (*change)(TMenuState&);
        const char* item;
        // The enabled value counts only where visible is true. In rows for hidden items it is a
        // filler, which is why "bunch off keys page" and "retire elsewhere" can differ in it.
        bool visible, enabled;
    };
    // Three kinds of answer occur: hidden, greyed, and enabled although the command will refuse.
    // The last is wanted where the user should get a message, as for Print1 without a login.
    // Nesting greys Print1 and even Logout1, but not OptWinSize1.
    const std::vector<Case> cases = {
        {"ready", [](TMenuState&) {}, "Print1", true, true},
        {"nested", [](TMenuState& s) { s.nesting = 1; }, "Print1", true, false},
        {"nested logout", [](TMenuState& s) { s.nesting = 1; }, "Logout1", true, false},
        {"nested window size", [](TMenuState& s) { s.nesting = 1; }, "OptWinSize1", true, true},
        {"logged out print answers please log in", [](TMenuState& s) { s.loggedIn = false; }, "Print1", true,
         true},
        {"logged out logout", [](TMenuState& s) { s.loggedIn = false; }, "Logout1", true, true},
        {"logged out help", [](TMenuState& s) { s.loggedIn = false; }, "HelpF1", true, true},
        {"time travel db choice", [](TMenuState& s) { s.timeTravel = true; }, "SelDBFile1", true, false},
        {"time travel sandbox", [](TMenuState& s) { s.timeTravel = true; }, "Sandbox1", true, false},
        {"time travel import", [](TMenuState& s) { s.timeTravel = true; }, "Import1", true, false},
        {"time travel settings", [](TMenuState& s) { s.timeTravel = true; }, "Settings1", true, false},
        {"time travel install",
         [](TMenuState& s) {
             // Both fields are needed. Without installAvailable the item is hidden and its
             // enabling would not be checked; with it the item shows, and time travel is what
             // greys it.
             s.timeTravel = true;
             s.installAvailable = true;
         },
         "InstallPgmMenu", true, false},
        {"install not carried", [](TMenuState&) {}, "InstallPgmMenu", false, true},
        {"sandbox db choice", [](TMenuState& s) { s.sandbox = true; }, "SelDBFile1", true, false},
        {"sandbox import", [](TMenuState& s) { s.sandbox = true; }, "Import1", true, true},
        {"read-only new", [](TMenuState& s) { s.readOnly = true; }, "New1", true, false},
        {"read-only search", [](TMenuState& s) { s.readOnly = true; }, "Seek1", true, true},
        // Offered without the rights: the card or tool refuses with its message.
        {"no key-system right", [](TMenuState& s) { s.rights[UserCanEditSystems] = false; },
         "SpecialFunctions1", true, true},
        {"no key-system right rename",
         [](TMenuState& s) {
             s.rights[UserCanEditSystems] = false;
             s.page = pgKeys;
         },
         "MassRename1", true, true},
        {"no keys right bunch is greyed",
         [](TMenuState& s) {
             // The page and the created card are set as in "bunch on keys page", which expects the
             // item enabled, so the withdrawn right is the one difference that greys it.
             s.rights[UserCanEditKeys] = false;
             s.page = pgKeys;
             s.keysCardCreated = true;
         },
         "NewBunch1", true, false},
        {"logged out bunch answers please log in",
         [](TMenuState& s) {
             // The same state as the row before, but logged out, turns the item from greyed to
             // enabled: the missing login is considered before the missing right.
             s.loggedIn = false;
             s.rights[UserCanEditKeys] = false;
             s.page = pgKeys;
             s.keysCardCreated = true;
         },
         "NewBunch1", true, true},
        {"no key-system right retire",
         [](TMenuState& s) {
             s.rights[UserCanEditSystems] = false;
             // A shown record is part of the setup because without one the item is greyed anyway,
             // as a later row expects, and the effect of the right could not be seen.
             s.page = pgCylinders;
             s.cylinderShowsRecord = true;
         },
         "defectCyl1", true, true},
        {"no key-system right plan import", [](TMenuState& s) { s.rights[UserCanEditSystems] = false; },
         "ImportPlan1", true, true},
        {"no persons right swap", [](TMenuState& s) { s.rights[UserCanEditPersons] = false; }, "SpecialVesk1",
         true, true},
        {"no print right", [](TMenuState& s) { s.rights[UserCanPrint] = false; }, "ExportDoors1", true, true},
        {"editing: no new", [](TMenuState& s) { s.pageEditing = true; }, "New1", true, false},
        {"editing: save", [](TMenuState& s) { s.pageEditing = true; }, "Save1", true, true},
        {"not editing: no save", [](TMenuState&) {}, "Save1", true, false},
        {"letters on help page", [](TMenuState& s) { s.page = pgHelp; }, "New1", true, false},
        // Before the login the letter commands ask for it wherever they are chosen; Duplicate
        // and the record's commands follow the page.
        {"logged out new on login page",
         [](TMenuState& s) {
             s.loggedIn = false;
             s.page = pgLogin;
         },
         "New1", true, true},
        {"logged out edit on help page",
         [](TMenuState& s) {
             s.loggedIn = false;
             s.page = pgHelp;
         },
         "Ed1", true, true},
        {"logged out save on login page",
         [](TMenuState& s) {
             // Without a login Save1 is enabled although nothing is being edited; logged in, the
             // same item is greyed until an edit runs.
             s.loggedIn = false;
             s.page = pgLogin;
         },
         "Save1", true, true},
        {"logged out remember on login page",
         [](TMenuState& s) {
             s.loggedIn = false;
             s.page = pgLogin;
         },
         "Mem1", true, true},
        {"logged out duplicate on login page",
         [](TMenuState& s) {
             s.loggedIn = false;
             s.page = pgLogin;
         },
         "Dup1", true, false},
        {"logged out linked files on login page",
         [](TMenuState& s) {
             s.loggedIn = false;
             s.page = pgLogin;
         },
         "AddLinkedFile1", true, false},
        {"logged out read-only new",
         [](TMenuState& s) {
             // Read-only outranks the login request: the other logged-out rows for New1 expect it
             // enabled, this one greyed.
             s.loggedIn = false;
             s.readOnly = true;
         },
         "New1", true, false},
        // Logged in, what the card would only refuse is greyed: no record shown, no right.
        {"card offers no new", [](TMenuState& s) { s.pageOffersNew = false; }, "New1", true, false},
        {"card offers no edit", [](TMenuState& s) { s.pageOffersEdit = false; }, "Ed1", true, false},
        {"card offers no edit: new stays", [](TMenuState& s) { s.pageOffersEdit = false; }, "New1", true, true},
        {"cylinders without record: no edit",
         [](TMenuState& s) {
             s.page = pgCylinders;
             s.pageOffersEdit = false;
             s.pageOffersDuplicate = false;
         },
         "Ed1", true, false},
        {"cylinders without record: no duplicate",
         [](TMenuState& s) {
             s.page = pgCylinders;
             s.pageOffersEdit = false;
             s.pageOffersDuplicate = false;
         },
         "Dup1", true, false},
        {"logged out duplicate on cylinders follows the page",
         [](TMenuState& s) {
             // The page's refusal to duplicate is ignored before the login. What counts is the
             // kind of page: on cylinders the item is enabled, on the login page it is greyed.
             s.loggedIn = false;
             s.page = pgCylinders;
             s.pageOffersDuplicate = false;
         },
         "Dup1", true, true},
        {"logged out edit asks for the login",
         [](TMenuState& s) {
             s.loggedIn = false;
             s.pageOffersEdit = false;
         },
         "Ed1", true, true},
        {"remember without record", [](TMenuState&) {}, "Mem1", true, false},
        {"duplicate on doors", [](TMenuState&) {}, "Dup1", true, true},
        {"duplicate on persons", [](TMenuState& s) { s.page = pgPersons; }, "Dup1", true, false},
        {"duplicate on keys allowed",
         [](TMenuState& s) {
             // Unlike the doors page, where the base state is enough, the keys row also sets a
             // flag supplied by the keys card.
             s.page = pgKeys;
             s.keysCardAllowsDuplicate = true;
         },
         "Dup1", true, true},
        {"bunch off keys page", [](TMenuState&) {}, "NewBunch1", false, true},
        {"bunch on keys page",
         [](TMenuState& s) {
             s.page = pgKeys;
             s.keysCardCreated = true;
         },
         "NewBunch1", true, true},
        {"retire on cylinders with record",
         [](TMenuState& s) {
             s.page = pgCylinders;
             s.cylinderShowsRecord = true;
         },
         "defectCyl1", true, true},
        {"retire on cylinders without record", [](TMenuState& s) { s.page = pgCylinders; }, "defectCyl1",
         true, false},
        {"retire elsewhere", [](TMenuState&) {}, "defectCyl1", false, false},
        {"link on persons", [](TMenuState& s) { s.page = pgPersons; }, "LinkToExtraDB1", true, false},
        {"separator with link", [](TMenuState& s) { s.page = pgPersons; }, "N12", true, true},
        {"separator alone", [](TMenuState&) {}, "N12", false, true},
        {"linked files without record", [](TMenuState&) {}, "AddLinkedFile1", true, false},
        {"linked files with record", [](TMenuState& s) { s.pageHasRecord = true; }, "ShowLinkedFiles1", true,
         true},
        {"mass rename on journal", [](TMenuState& s) { s.page = pgHistory; }, "MassRename1", true, false},
        {"mass rename on keys", [](TMenuState& s) { s.page = pgKeys; }, "MassRename1", true, true},
        {"mass rename on users", [](TMenuState& s) { s.page = pgUsers; }, "MassRename1", true, true},
        {"hidden big-key import", [](TMenuState&) {}, "ImportBigKey1", false, true},
        {"refresh without login", [](TMenuState& s) { s.loggedIn = false; }, "Refresh1", true, true},
        {"refresh without database", [](TMenuState& s) { s.dbOpen = false; }, "Refresh1", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TMenuState s = baseState();
        // The state is built anew in the loop, so a change made by one row cannot leak into the
        // next.
        c.change(s);
        const TMenuView view = menuStates(s);
        // A misspelt item name must stop the test here. value() would hand back a default entry
        // for an unknown name, and the checks below could then pass by chance.
        ASSERT_TRUE(view.contains(QString::fromLatin1(c.item)));
        const TMenuItemView v = view.value(QString::fromLatin1(c.item));
        EXPECT_EQ(v.visible, c.visible);
        if (c.visible) {
            EXPECT_EQ(v.enabled, c.enabled);
        }
    }
    // Every item of the table has a state, and the names are unique.
    TMenuState s = baseState();
    // The view is keyed by item name, so two table entries with the same name would fall together
    // and make it smaller than the table.
    EXPECT_EQ(menuStates(s).size(), static_cast<qsizetype>(mainMenuItems().size()));
}

TEST(MainMenuState, SortItemsFollowTheActivePagesClass) {
    struct Case {
        // Class 0 stands for a page without sorting. The modes follow from the rows: 0 sorts by
        // name, 1 by position and 2 by lock.
        int cls, mode;
        bool numeric;
        // One flag for two items: SortAdjust1 and SortNotAdjust1 are expected to appear and vanish
        // together.
        bool name, lock, pos, adjust;     // visible
        const char* checked;              // the ticked sort item ('' none)
    };
    // The rows cover which orders a class offers: doors lack the lock order, keys lack the
    // position order, cylinders have all three and persons have the name alone.
    const std::vector<Case> cases = {
        {0, 0, false, false, false, false, false, ""},
        {rcDoor, 1, false, true, false, true, true, "SortPos1"},
        {rcKey, 2, true, true, true, false, true, "SortLock1"},
        {rcCylinder, 0, false, true, true, true, true, "SortName1"},
        {rcPerson, 0, true, true, false, false, true, "SortName1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        TMenuState s = baseState();
        s.sortClass = c.cls;
        s.sortMode = c.mode;
        s.sortNumeric = c.numeric;
        const TMenuView v = menuStates(s);
        EXPECT_EQ(v["SortName1"].visible, c.name);
        EXPECT_EQ(v["SortLock1"].visible, c.lock);
        EXPECT_EQ(v["SortPos1"].visible, c.pos);
        EXPECT_EQ(v["SortAdjust1"].visible, c.adjust);
        EXPECT_EQ(v["SortNotAdjust1"].visible, c.adjust);
        // Checking all three items against one expected name also proves that no second item is
        // ticked. The empty name matches none, so for class 0 no tick is allowed.
        for (const char* n : {"SortName1", "SortLock1", "SortPos1"})
            EXPECT_EQ(v[n].checked, QLatin1String(n) == QLatin1String(c.checked)) << n;
        // The two adjust items behave as a pair: with a sort class exactly one is ticked,
        // depending on sortNumeric. With class 0 both stay unticked, whatever the flag says.
        EXPECT_EQ(v["SortAdjust1"].checked, c.cls != 0 && c.numeric);
        EXPECT_EQ(v["SortNotAdjust1"].checked, c.cls != 0 && !c.numeric);
    }
    // Choosing the lock order works as a switch. For keys mode 2 falls back to 0, and mode 1
    // becomes 2. Doors have no lock order, so their mode 1 stays as it is.
    EXPECT_EQ(sortModeAfterLock(rcKey, 2), 0);
    EXPECT_EQ(sortModeAfterLock(rcKey, 1), 2);
    EXPECT_EQ(sortModeAfterLock(rcDoor, 1), 1);
    // The position order switches in the same way: for cylinders 1 goes back to 0 and 2 becomes 1,
    // while keys, which have no position order, keep 0.
    EXPECT_EQ(sortModeAfterPos(rcCylinder, 1), 0);
    EXPECT_EQ(sortModeAfterPos(rcCylinder, 2), 1);
    EXPECT_EQ(sortModeAfterPos(rcKey, 0), 0);
    // The caption names the fields the position order goes by. Doors list both words, cylinders
    // just the first, although both words are passed in either call.
    EXPECT_EQ(sortPosCaption(rcDoor, "Zylinder", "T\u00FCr"), "nach &Position (Zylinder, T\u00FCr)");
    EXPECT_EQ(sortPosCaption(rcCylinder, "Zylinder", "T\u00FCr"), "nach &Position (Zylinder)");
}

TEST(MainMenuState, PrintRoutingAndLetterPages) {
    // Running over all page numbers makes a newly added page fail here until it is put into the
    // right group, because a page outside the list below is expected to have a print route.
    for (int page = 0; page < kPageCount; ++page) {
        SCOPED_TRACE(page);
        const TPrintRoute r = printRouteOfPage(page);
        const bool none = page == pgLogin || page == pgBuildings || page == pgGroups || page == pgCabinets || page == pgTransfer ||
                          page == pgUsers || page == pgHelp;
        EXPECT_EQ(r == TPrintRoute::None, none);
        // The condition reads as (page from pgBuildings to pgPersons) ? true : (page is pgUsers).
        // It depends on the order of the page constants, so moving a page into or out of that
        // range changes what is expected of it.
        EXPECT_EQ(pageTakesLetters(page), page >= pgBuildings && page <= pgPersons ? true : page == pgUsers);
    }
    EXPECT_EQ(printRouteOfPage(pgKeys), TPrintRoute::KeysList);
    EXPECT_EQ(printRouteOfPage(pgLimits), TPrintRoute::Deadlines);
    EXPECT_EQ(printRouteOfPage(pgHistory), TPrintRoute::Journal);
}

TEST(MainMenuLayout, PageAreaStaysWithinItsLimits) {
    struct Case {
        // The inputs are the window's client size and the width and height of the text metrics;
        // the outputs are the page area and the strip left below it.
        int cw, ch, charW, lineH;
        int left, top, width, height, bottom;
    };
    // In the first row 600 - 20 = 580 and 400 - 30 = 370 lie below the minimum of 789 by 533, so
    // the area becomes larger than the window. Left, top and bottom are then 0 and not negative.
    const std::vector<Case> cases = {
        // A narrow window still gets the minimum, starting at 0.
        {600, 400, 9, 16, 0, 0, 789, 533, 0},
        // Room enough: 20 and 30 less, centred.
        {1000, 700, 9, 16, 10, 15, 980, 670, 15},
        // A big window is limited by the text metrics: 9 × 1289 / 9, 16 × 1033 / 16.
        {2000, 1400, 9, 16, 355, 183, 1289, 1033, 184},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cw);
        // In the third row 2000 - 1289 = 711 leaves 355 on the left after whole-number division.
        // Of 1400 - 1033 = 367 the top gets 183 and the bottom the remaining 184, so top, height
        // and bottom add up to the window's height.
        const TPageLayout l = layoutPages(c.cw, c.ch, c.charW, c.lineH, 43);
        EXPECT_EQ(l.left, c.left);
        EXPECT_EQ(l.top, c.top);
        EXPECT_EQ(l.width, c.width);
        EXPECT_EQ(l.height, c.height);
        EXPECT_EQ(l.bottomHeight, c.bottom);
        // The tab height is handed through unchanged, whatever the window size.
        EXPECT_EQ(l.tabHeight, 43);
    }
}

TEST(MainTools, SafeNamesAndMessages) {
    // Both slashes become underscores and the leading dots are dropped, so the result is one plain
    // name that cannot lead into another folder.
    EXPECT_EQ(safeFileName("../etc/passwd", "x"), "_etc_passwd");
    // The two underscores at the end come from the question mark and the line break. They show
    // that characters are replaced before the blanks at the ends are trimmed; trimming first would
    // remove the line break and leave one underscore.
    EXPECT_EQ(safeFileName(" a:b*c?\n ", "x"), "a_b_c__");
    // Dots alone leave nothing to use as a name, so the second argument takes over.
    EXPECT_EQ(safeFileName("...", "Fallback"), "Fallback");
    // The number of dropped entries comes first, even for an empty drop. In the next check it is 2
    // although a single path follows it.
    EXPECT_EQ(droppedFilesMessages({}), QStringList{"0"});
    EXPECT_EQ(droppedFilesMessages({"/a/b.txt", "/c"}), (QStringList{"2", "/a/b.txt"}));
    EXPECT_TRUE(componentLicensesText().contains("lgpl-3.0"));
}

// ---------------------------------------------------------------------------------------------
// The person field swap

class PersonSwapTest : public ShellServicesFixture {
protected:
    void SetUp() override {
        // The base setup comes first, then all rights are granted, so a test has to withdraw the
        // very right whose absence it wants to see.
        ShellServicesFixture::SetUp();
        userAuth().setAll(UaYesAll);
    }
    // Reads through the fixture's own database object, so it shows the values in memory. What
    // reached the file needs a second TMiniDB.
    QByteArray field(int64_t id, const char* key) { return db().getItemField(id, key); }
};

TEST_F(PersonSwapTest, SwapsBothFieldsOfEveryPersonAndTwiceRestores) {
    // The three items cover a person with both fields, a person without a number, and a key that
    // has the same "Abt" field but must not be touched.
    const int64_t a = item(rcPerson, {{"n", "Anna"}, {"Abt", "Technik"}, {"Nr", "17"}});
    const int64_t b = item(rcPerson, {{"n", "Bert"}, {"Abt", "Verwaltung"}});
    const int64_t key = item(rcKey, {{"n", "S1"}, {"Abt", "bleibt"}});
    // Saving first makes the later isModified check speak of the swap alone, and not of the items
    // just created.
    ASSERT_EQ(db().saveDB(), rOk);
    int refreshed = 0;
    TToolHooks hooks;
    hooks.refreshAllPages = [&] { ++refreshed; };

    // The answer has to be queued before the call, because the swap asks its question and goes on
    // within the same call.
    shown.queueAnswer(platform::mrYes);
    TToolResult r = swapPersonDeptAndNumber(hooks);
    EXPECT_EQ(r.status, TToolStatus::Done);
    // Two persons are counted; the key is not among them.
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(field(a, "Abt"), "17");
    EXPECT_EQ(field(a, "Nr"), "Technik");
    EXPECT_EQ(field(b, "Abt"), "") << "an empty number gives an empty department";
    EXPECT_EQ(field(b, "Nr"), "Verwaltung");
    EXPECT_EQ(field(key, "Abt"), "bleibt");
    EXPECT_EQ(refreshed, 1);
    EXPECT_FALSE(db().isModified()) << "the bracket's end saved";

    // Another workstation reads the swapped values from the file.
    {
        // A second, independent database object opens the same file, so the values it returns can
        // only have come through the disk.
        TMiniDB other;
        ASSERT_TRUE(other.openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
        EXPECT_EQ(other.getItemField(a, "Abt"), "17");
        EXPECT_EQ(other.getItemField(b, "Nr"), "Verwaltung");
        (void)other.closeDB();
    }

    // The swap is its own inverse. Bert's missing number came back as an empty department and now
    // becomes an empty number again, so nothing is lost on the way.
    shown.queueAnswer(platform::mrYes);
    r = swapPersonDeptAndNumber(hooks);
    EXPECT_EQ(r.status, TToolStatus::Done);
    EXPECT_EQ(field(a, "Abt"), "Technik");
    EXPECT_EQ(field(a, "Nr"), "17");
    EXPECT_EQ(field(b, "Abt"), "Verwaltung");
    EXPECT_EQ(field(b, "Nr"), "");
}

TEST_F(PersonSwapTest, RightsQuestionAndOtherWorkstationsStopItBeforeAnyChange) {
    const int64_t a = item(rcPerson, {{"n", "Anna"}, {"Abt", "Technik"}, {"Nr", "17"}});
    ASSERT_EQ(db().saveDB(), rOk);
    // The hooks stay empty in this test. Two of the runs below still end in Done, so a refresh
    // function is optional.
    TToolHooks hooks;

    shown.queueAnswer(platform::mrCancel);
    EXPECT_EQ(swapPersonDeptAndNumber(hooks).status, TToolStatus::NotConfirmed);

    for (TUserAuthIndex right : {UserCanEditPersons, UserCanSettings}) {
        SCOPED_TRACE(right);
        // Granting everything again undoes the previous pass, so in each pass exactly one right is
        // missing. Either one alone is enough for a refusal.
        userAuth().setAll(UaYesAll);
        userAuth().Rights[right] = UaNo;
        EXPECT_EQ(swapPersonDeptAndNumber(hooks).status, TToolStatus::Denied);
    }
    userAuth().setAll(UaYesAll);
    // One look covers the cancelled run and both refused ones: none of them may have changed the
    // field.
    EXPECT_EQ(field(a, "Abt"), "Technik");
    // The swap writes persons only: a user who may not edit key systems may still run it.
    userAuth().Rights[UserCanEditSystems] = UaNo;
    shown.queueAnswer(platform::mrYes);
    EXPECT_EQ(swapPersonDeptAndNumber(hooks).status, TToolStatus::Done);
    EXPECT_EQ(field(a, "Abt"), "17");
    // A second swap puts the fields back, so that the blocked runs below can be checked against
    // the original "Technik".
    shown.queueAnswer(platform::mrYes);
    EXPECT_EQ(swapPersonDeptAndNumber(hooks).status, TToolStatus::Done);
    userAuth().setAll(UaYesAll);
    EXPECT_EQ(field(a, "Abt"), "Technik");

    // Another workstation edits a person: nothing is swapped.
    ASSERT_NO_FATAL_FAILURE(holdElsewhere(a));
    // The user agrees here, so the result Blocked is due to the other workstation and not to a
    // missing confirmation.
    shown.queueAnswer(platform::mrYes);
    EXPECT_EQ(swapPersonDeptAndNumber(hooks).status, TToolStatus::Blocked);
    EXPECT_EQ(field(a, "Abt"), "Technik");
    // The person has to be released before the next part. Otherwise that hold could cause the
    // second Blocked, and the file lock would go untested.
    ASSERT_NO_FATAL_FAILURE(releaseElsewhere());

    // The file lock held elsewhere.
    TAccessProtection holder(dir.filePath(QStringLiteral("Data.wpf")));
    int32_t ticket = 0;
    // Start fills in the ticket, and Stop needs the same one to give the lock back. The holder is
    // a separate object on the database file, standing in for another workstation.
    ASSERT_TRUE(TAccessProtection::Start(&holder, nullptr, ticket));
    shown.queueAnswer(platform::mrYes);
    EXPECT_EQ(swapPersonDeptAndNumber(hooks).status, TToolStatus::Blocked);
    TAccessProtection::Stop(&holder, ticket);
    EXPECT_EQ(field(a, "Abt"), "Technik");
    EXPECT_EQ(field(a, "Nr"), "17");
}

// ---------------------------------------------------------------------------------------------
// The sandbox command

TEST_F(ShellServicesFixture, SandboxCommandAsksAndLogsOutOrOnlyInforms) {
    // The command gets the logout as a callback. Counting the calls shows that it is reached
    // solely when the user agrees to leave the sandbox.
    int logouts = 0;
    auto logout = [&] { ++logouts; };

    shellGlobals().timeTravelMode = true;
    EXPECT_EQ(runSandboxCommand(services, logout), TSandboxOutcome::TimeTravel);
    // Exactly one message is expected, and of type Information: during time travel the user is
    // told and not asked.
    ASSERT_EQ(shown.requests.size(), 1u);
    EXPECT_EQ(shown.requests.back().type, platform::DialogType::Information);
    EXPECT_EQ(logouts, 0);
    // The mode has to be switched off again, or the following runs would end in TimeTravel as
    // well.
    shellGlobals().timeTravelMode = false;

    // In the sandbox: leaving it is a logout.
    shellGlobals().sandboxMode = true;
    shown.queueAnswer(platform::mrCancel);
    EXPECT_EQ(runSandboxCommand(services, logout), TSandboxOutcome::Declined);
    EXPECT_EQ(lastMessage(), Unit1::GetText(32));
    shown.queueAnswer(platform::mrYes);
    EXPECT_EQ(runSandboxCommand(services, logout), TSandboxOutcome::LoggedOut);
    EXPECT_EQ(logouts, 1);
    // Back to the normal mode, since the same command means leaving inside the sandbox and
    // creating one outside it.
    shellGlobals().sandboxMode = false;

    // A new one: declined, a card editing, or made (here it fails: no clients root).
    shown.queueAnswer(platform::mrCancel);
    EXPECT_EQ(runSandboxCommand(services, logout), TSandboxOutcome::Declined);
    // Compared by its beginning, because this question may go on after the fixed text.
    EXPECT_TRUE(lastMessage().startsWith(Unit1::GetText(33)));
    host.page(pgPersons)->editing = true;
    shown.queueAnswer(platform::mrYes);
    EXPECT_EQ(runSandboxCommand(services, logout), TSandboxOutcome::InputActive);
    // The edit must end before the next run, or that one would stop at InputActive again and never
    // get as far as creating the sandbox.
    host.page(pgPersons)->editing = false;
    shown.queueAnswer(platform::mrYes);
    EXPECT_EQ(runSandboxCommand(services, logout), TSandboxOutcome::Failed);
    EXPECT_EQ(lastMessage(), Unit1::GetText(35));
    // Still 1 from leaving the sandbox earlier: a creation that fails must not log the user out.
    EXPECT_EQ(logouts, 1);

    // Nobody logged in: nothing but the login message.
    shellGlobals().currentUserName.clear();
    // Earlier messages are still in the list, so the check compares against the count before the
    // call.
    const size_t before = shown.requests.size();
    EXPECT_EQ(runSandboxCommand(services, logout), TSandboxOutcome::NotReady);
    EXPECT_EQ(shown.requests.size(), before + 1);
}

// ---------------------------------------------------------------------------------------------
// The window

// A page that records the letters and Escape it gets.
class LetterPage final : public QWidget, public TPageFrame {
public:
    // The page is an ordinary child widget and is deleted with its parent; the tests keep plain
    // pointers to it.
    LetterPage(int page, QWidget* parent) : QWidget(parent), m_page(page) {}
    int pageIndex() const override { return m_page; }
    QWidget* widget() override { return this; }
    void initFrame() override {}
    void setTexts() override { ++retexted; }
    void setViewMode() override {}
    void clearCard() override {}
    void refreshList() override {}
    bool isEditing() const override { return editing; }
    // Besides counting, this ends the edit as a real page would, so a second Escape finds nothing
    // left to cancel.
    void cancelEdit() override {
        ++cancelled;
        editing = false;
    }
    int64_t currentItem() const override { return current; }
    void showItem(int64_t id) override { current = id; }
    bool gotoItem(int64_t) override { return false; }
    bool letterCommand(QChar letter) override {
        // The letter is recorded before the answer is given, so a test sees what arrived even if
        // takes is set to false.
        letters += letter;
        return takes;
    }
    QWidget* listWidget() override { return nullptr; }

    int m_page;
    // Set directly by the tests to put the page into or out of an edit; the window learns of it
    // through isEditing.
    bool editing = false;
    bool takes = true;
    int64_t current = 0;
    int cancelled = 0;
    int retexted = 0;
    QString letters;
};

class MainWindowTest : public ShellServicesFixture {
protected:
    void SetUp() override {
        ShellServicesFixture::SetUp();
        userAuth().setAll(UaYesAll);
        // Pages have to be registered before the form is made and shown. Just these three get a
        // recording page; the tests visit others, such as help and handover, without one of their
        // own here.
        for (int page : {pgBuildings, pgDoors, pgPersons})
            pageRegistry().registerPage(page, [this, page](QWidget* parent) {
                // The factory hands the page to the window and notes the pointer, which gives the
                // tests a way to the page the window itself created.
                auto* p = new LetterPage(page, parent);
                made[page] = p;
                return p;
            });
        // The form gets the fixture's recorder for its dialogs, so messages end up in
        // shown.requests and no test waits for a click.
        form = std::make_unique<TClavoForm>(nullptr, &shown);
        form->afterFormCreate1();
        form->goToLogin();
        form->activateWindow();
        // Key presses and shortcuts need a window that is really up. A fatal failure here makes
        // the test framework skip the test body.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    void TearDown() override {
        // The form goes first, because it still refers to the recorder and the services that the
        // base class takes down. The pages go with it, so the pointers in made must not be used
        // afterwards.
        form.reset();
        ShellServicesFixture::TearDown();
    }
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        // The key goes to the window and not to the page, so a letter reaches the page only by way
        // of the window's shortcuts.
        QTest::keyClick(form.get(), static_cast<Qt::Key>(k), m);
    }
    std::unique_ptr<TClavoForm> form;
    // Does not own the pages. Looking up a page that was not created yields a null pointer, which
    // is why the first use is checked with ASSERT_NE.
    std::map<int, LetterPage*> made;
};

TEST_F(MainWindowTest, LetterShortcutsReachTheActivePageUnlessMessagesRunNested) {
    form->goToPage(pgDoors, true);
    ASSERT_EQ(form->currentPage(), pgDoors);
    LetterPage* doors = made[pgDoors];
    ASSERT_NE(doors, nullptr);
    key(Qt::Key_N, Qt::ControlModifier);
    key(Qt::Key_E, Qt::ControlModifier);
    key(Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(doors->letters, "NED");
    // Save only while editing.
    key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(doors->letters, "NED");
    doors->editing = true;
    key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(doors->letters, "NEDS");
    doors->editing = false;

    // Duplicating is not offered on the persons page.
    form->goToPage(pgPersons, true);
    // The D is dropped and the N after it arrives. The N shows that the keys do reach this page,
    // so the missing D is no accident of focus.
    key(Qt::Key_D, Qt::ControlModifier);
    key(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(made[pgPersons]->letters, "N");

    // A shortcut while a command lets messages run has no effect; afterwards it works.
    {
        // The scope counts as a running command until the closing brace, which is why the same key
        // works again right after the block.
        TNestingScope nested;
        key(Qt::Key_N, Qt::ControlModifier);
    }
    EXPECT_EQ(made[pgPersons]->letters, "N");
    key(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(made[pgPersons]->letters, "NN");

    // Logged out: the letters are not offered.
    shellGlobals().currentUserName.clear();
    // What is checked is that the page receives no further letter. The menu table itself keeps
    // New1 enabled without a login, so that choosing it can ask for one.
    key(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(made[pgPersons]->letters, "NN");
}

TEST_F(MainWindowTest, EscapeCancelsAnEditOrReturnsFromHelp) {
    form->goToPage(pgBuildings, true);
    LetterPage* buildings = made[pgBuildings];
    buildings->editing = true;
    key(Qt::Key_Escape);
    EXPECT_EQ(buildings->cancelled, 1);
    // One Escape does one thing: it ends the edit and does not also leave the page.
    EXPECT_EQ(form->currentPage(), pgBuildings) << "the edit ends, the page stays";

    form->goToPage(pgHelp, true);
    // Going to the help page remembers where the user came from; the Escape below depends on it.
    EXPECT_EQ(form->pageBeforeHelp(), pgBuildings);
    key(Qt::Key_Escape);
    EXPECT_EQ(form->currentPage(), pgBuildings);
    // The count stays at 1, because the Escape on the help page leads back and is not passed on as
    // a cancel.
    EXPECT_EQ(buildings->cancelled, 1);
}

TEST_F(MainWindowTest, F1ShowsTheHelpOfTheActivePage) {
    std::vector<int> asked;
    // The callback collects the page numbers, so both the choice of page and the order of the
    // calls can be compared at the end.
    form->onShowHelp = [&](int page) { asked.push_back(page); };
    form->goToPage(pgPersons, true);
    key(Qt::Key_F1);
    form->goToLogin();
    key(Qt::Key_F1);
    EXPECT_EQ(asked, (std::vector<int>{pgPersons, pgLogin}));
    // On the handover page F1 is the handover's help.
    form->goToPage(pgTransfer, true);
    shown.requests.clear();
    key(Qt::Key_F1);
    // The size is still 2, so the handover page does not go through onShowHelp; its help arrives
    // as a message instead.
    EXPECT_EQ(asked.size(), 2u);
    ASSERT_EQ(shown.requests.size(), 1u);
    EXPECT_EQ(shown.requests.back().message, Unit1::GetText(5));
}

TEST_F(MainWindowTest, CommandsOfMissingWindowsSayNotAvailable) {
    form->goToPage(pgDoors, true);
    shown.requests.clear();
    form->runMenuCommand("Seek1");
    // Without a handler the command must not pass in silence: one message appears. Once
    // onExtendedSearch is set, the same command calls it and the number of messages stays at 1.
    ASSERT_EQ(shown.requests.size(), 1u);
    int searches = 0;
    form->onExtendedSearch = [&] { ++searches; };
    form->runMenuCommand("Seek1");
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(shown.requests.size(), 1u);

    // Print on a page without list printing says so.
    form->goToPage(pgHelp, true);
    form->runMenuCommand("Print1");
    EXPECT_EQ(shown.requests.back().message, Unit1::GetText(14));
    // A command reached without its right is refused with the refusal message (the custom
    // import: without a right for any of its contents).
    userAuth().setAll(UaNo);
    const size_t before = shown.requests.size();
    form->runMenuCommand("ImportNew1");
    EXPECT_EQ(shown.requests.size(), before + 1);
    // The type tells the refusal apart from the information shown for commands that are not
    // available.
    EXPECT_EQ(shown.requests.back().type, platform::DialogType::Error);
}

TEST_F(MainWindowTest, ClosingTheWindowKeepsAnEditAndClosesAFullWindowDialogAlone) {
    form->goToPage(pgBuildings, true);
    LetterPage* buildings = made[pgBuildings];
    // The edit sits on the buildings page while the test then asks for another one. The close has
    // to find it there and end with that page in front.
    buildings->editing = true;
    form->goToPage(pgDoors, true);
    shown.requests.clear();
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    // A refused close must leave the application flag alone, since the program goes on running.
    EXPECT_FALSE(platform::applicationTerminating());
    ASSERT_EQ(shown.requests.size(), 1u) << "the finish-input warning";
    EXPECT_EQ(form->currentPage(), pgBuildings);
    EXPECT_EQ(buildings->cancelled, 0);
    // With the edit over, the remaining attempts get past the finish-input check and depend on the
    // open dialogs alone.
    buildings->editing = false;

    auto* content = qobject_cast<TContentForm*>(form->mainWidget());
    ASSERT_NE(content, nullptr);
    // Makes a small dialog and raises it, so of two calls the second one lies on top.
    const auto open = [content] {
        TWindowFrame* w = content->newWindowFrame(false);
        w->resize(200, 150);
        w->show();
        content->bringWindowFrameToTop(w);
        return w;
    };
    // Under a dialog that fills the window lies another one: only the full one closes.
    TWindowFrame* under = open();
    TWindowFrame* full = open();
    full->maximize();
    // The close is used up by the dialog that fills the window. It gets kResultClosed, while the
    // window and the dialog beneath stay open, so another attempt is needed to leave.
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(full->isVisible());
    EXPECT_EQ(full->result(), kResultClosed);
    EXPECT_TRUE(under->isVisible());

    // A dialog that refuses to close keeps the window (a beep).
    under->OnCloseQuery = [](TWindowFrame*, int, bool& canClose) { canClose = false; };
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(under->isVisible());
    EXPECT_FALSE(platform::applicationTerminating());

    // Then the window closes and takes the dialog with it.
    under->OnCloseQuery = nullptr;
    // Nothing objects any more: no edit is running, no dialog fills the window, and the one still
    // open has lost its veto.
    EXPECT_TRUE(form->close());
    EXPECT_FALSE(under->isVisible());
    EXPECT_TRUE(platform::applicationTerminating());
    // The flag belongs to the whole process. Left set, it would make the following tests run as if
    // the program were ending.
    platform::setApplicationTerminating(false);
}

TEST_F(MainWindowTest, TheErrorMessagesWindowListsTheStatusMessages) {
    // Large enough for the error window to open at its full 800 by 600.
    form->resize(1200, 900);
    // Puts a known entry at the end of the status list before the window is opened, so there is a
    // line to look for.
    addMsg_noDetail(globalStatusList(), slError, rFileWriteErr, "TestUnit.saveSomething()");
    shown.requests.clear();
    form->runMenuCommand("ErrMsgMenu");
    EXPECT_TRUE(shown.requests.empty()) << "no message, no \"not available\"";
    auto* window = form->findChild<TWindowFrame*>(QStringLiteral("ErrorMessagesWindow"));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(800, 600));
    EXPECT_EQ(window->title(), QStringLiteral("Error Messages"));
    auto* memo = window->findChild<QPlainTextEdit*>();
    ASSERT_NE(memo, nullptr);
    const QStringList lines = memo->toPlainText().split(u'\n');
    ASSERT_GE(lines.size(), 2);
    // The closing "End of list" takes the last line, so the newest entry is the one before it. The
    // size check above keeps this index in range.
    EXPECT_TRUE(lines[lines.size() - 2].contains(QStringLiteral("TestUnit.saveSomething()")));
    EXPECT_EQ(lines.last(), QStringLiteral("End of list"));
    // Closed, it goes with the next frame's making.
    window->closeWith(kResultClosed);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->finished());
}

TEST_F(MainWindowTest, MenuOpensWithItsStateAndTabsToggle) {
    shellGlobals().timeTravelMode = true;
    QMenu* file = form->topMenu("File1");
    ASSERT_NE(file, nullptr);
    // The states are brought up to date when a menu is about to open. Sending the signal by hand
    // does that without showing the menu, which would wait for the user.
    emit file->aboutToShow();
    EXPECT_FALSE(form->menuAction("SelDBFile1")->isEnabled());
    EXPECT_FALSE(form->menuAction("Sandbox1")->isEnabled());
    EXPECT_FALSE(form->menuAction("Import1")->isEnabled());
    EXPECT_TRUE(form->menuAction("Logout1")->isEnabled());
    shellGlobals().timeTravelMode = false;

    form->goToPage(pgDoors, true);
    emit form->topMenu("View1")->aboutToShow();
    EXPECT_TRUE(form->menuAction("ViewGroups1")->isChecked());
    form->runMenuCommand("ViewGroups1");
    EXPECT_FALSE(form->isTabVisible(pgGroups));
    // The tick has to be refreshed through the signal again after the command has hidden the tab.
    emit form->topMenu("View1")->aboutToShow();
    EXPECT_FALSE(form->menuAction("ViewGroups1")->isChecked());
    form->runMenuCommand("ViewGroups1");
    EXPECT_TRUE(form->isTabVisible(pgGroups));
    // Showing a tab again also moves to it, whereas hiding it while doors was in front needed no
    // change of page.
    EXPECT_EQ(form->currentPage(), pgGroups);

    // The groups page is in front by now. It can be sorted by name but has no position order, so
    // the menu must follow the page and not the doors visited earlier.
    emit form->topMenu("Sort1")->aboutToShow();
    EXPECT_TRUE(form->menuAction("SortName1")->isVisible());
    EXPECT_FALSE(form->menuAction("SortPos1")->isVisible());
}

TEST_F(MainWindowTest, CtrlWheelZoomsOneStepPerBurstAndKeysZoom) {
    TZoomEnvironment& zoom = gZoomer();
    zoom.initFromForm(form.get());
    // Eleven is both the default and the current size, so that a reset which went to a fixed 10
    // would be noticed at the end.
    zoom.DefaultFontSize = 11;
    zoom.setZoomFontSize(11, false);
    const int start = getZoomFontSize(zoom.ZoomInfo);
    ASSERT_EQ(start, 11);

    QWidget* target = form->centralWidget();
    const QPointF at(50, 50);
    // Ten events of 120, one wheel notch each, arrive faster than the timer runs out and so count
    // as one burst.
    for (int i = 0; i < 10; ++i) {
        QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &wheel);
    }
    // The pending step is 2 and not ten times that: later notches of a burst do not add up. The
    // size changes once the timer fires, which the next lines wait for.
    EXPECT_EQ(form->pendingZoomStep(), 2);
    EXPECT_TRUE(form->scrollZoomTimer()->isActive());
    QTRY_COMPARE(form->pendingZoomStep(), 0);
    EXPECT_EQ(getZoomFontSize(zoom.ZoomInfo), start + 2) << "ten notches, one step";

    // Without Ctrl the wheel is not taken; while messages run nested it does nothing.
    EXPECT_FALSE(form->wheelZoom(false, 120));
    {
        TNestingScope nested;
        // Here the wheel is taken, so it does not scroll either, but no step is noted down for
        // later.
        EXPECT_TRUE(form->wheelZoom(true, -120));
        EXPECT_EQ(form->pendingZoomStep(), 0);
    }

    key(Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
    key(Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier);
    // From 13 two presses lead down to 9, that is 2 sizes each: 13, 11, 9. Keys act at once,
    // without the timer the wheel uses.
    EXPECT_EQ(getZoomFontSize(zoom.ZoomInfo), start - 2);
    key(Qt::Key_0, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(getZoomFontSize(zoom.ZoomInfo), 11) << "back to the start-up size, not to 10";
    // The zoom settings are shared, so they are put back for the tests that follow.
    resetZoomEnvironment();
}

TEST_F(MainWindowTest, TheWheelScrollsADialogFrameWaitingForItsUserButNotWhileACommandRunsInIt) {
    TContentForm* content = contentFormOf(form.get());
    ASSERT_NE(content, nullptr);
    auto* frame = new TContentFrame(content);
    auto* layout = new QVBoxLayout(frame);
    auto* scroll = new QScrollArea(frame);
    auto* tall = new QWidget;
    // Far taller than the 200 pixels of the frame, so there is certain to be something to scroll.
    tall->setMinimumSize(200, 3000);
    scroll->setWidget(tall);
    layout->addWidget(scroll);
    frame->resize(300, 200);
    TWindowFrame* window = frame->showInWindowFrame(content, 0, true);
    ASSERT_NE(window, nullptr);

    // Sends one notch downwards to the viewport, where a real wheel event would arrive, and
    // returns the scroll position after it.
    auto turn = [&](Qt::KeyboardModifiers modifiers) {
        QWidget* viewport = scroll->viewport();
        const QPointF at(20, 20);
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
        return scroll->verticalScrollBar()->value();
    };
    // Starting at -1 makes the checks at the end fail if the timer function never ran.
    int waiting = -1, running = -1, zoomStep = -1;
    // showModal does not return until the dialog is closed, so the checks have to run from inside
    // its event loop. The timer is set up beforehand and fires there.
    QTimer::singleShot(0, window, [&] {
        waiting = turn(Qt::NoModifier);
        {
            TNestingScope command; // a command started in the dialog lets messages run
            // The position moved in the first turn, so the difference is taken: 0 means this turn
            // changed nothing.
            running = turn(Qt::NoModifier) - waiting;
        }
        (void)turn(Qt::ControlModifier);
        zoomStep = form->pendingZoomStep();
        // Ends showModal; without it the test would wait for ever.
        window->closeWith(1);
    });
    window->showModal();
    EXPECT_GT(waiting, 0) << "the wheel scrolls the dialog that waits for its user";
    EXPECT_EQ(running, 0) << "while a command runs the wheel does nothing";
    EXPECT_EQ(zoomStep, 0) << "no zoom while a dialog waits";
}

TEST_F(MainWindowTest, ScreenshotIsTheActivePageAsJpeg) {
    form->goToPage(pgDoors, true);
    const QImage picture = form->activePagePicture();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), made[pgDoors]->size());
    const QString file = dir.filePath("shot.jpg");
    EXPECT_TRUE(form->saveScreenshot(picture, file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // These three bytes open a JPEG file, so the content is checked and not just the file's
    // extension.
    EXPECT_EQ(f.read(3), QByteArray("\xFF\xD8\xFF"));
    // The folder does not exist. Saving has to report the failure and must not pass it off as
    // success.
    EXPECT_FALSE(form->saveScreenshot(picture, dir.filePath("missing/shot.jpg")));
}

TEST_F(MainWindowTest, DeadlineCheckStartupEntryIsWrittenEscaped) {
    const QString folder = dir.filePath("autostart");
    // The path contains a blank on purpose, as that is where an unquoted command would fall apart.
    ASSERT_TRUE(createDeadlineCheckAutostart("/opt/clavora dir/clavora", folder));
    QFile f(folder + "/" + deadlineCheckEntryName() + ".desktop");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // Program and argument stand in quotes of their own. Without them the blank would split the
    // path, and "/opt/clavora" would be taken for the program.
    EXPECT_TRUE(text.contains("Exec=\"/opt/clavora dir/clavora\" \"DeadlineCheck\"")) << text.constData();
    // The name becomes a file name, where a slash would point into another folder.
    EXPECT_FALSE(deadlineCheckEntryName().contains('/'));
}

// Words made at run time get letters their menu leaves free: a word whose letters are nearly
// all taken chooses first, and no two words take the same letter.
TEST(MainMenuLetters, RenamedWordsGetFreeLettersTheFewestChoicesFirst) {
    const struct Case {
        // words are the captions that still need a letter, others those whose letters are already
        // taken, and wanted lists the results in the order of words.
        QStringList words;
        QStringList others;
        QStringList wanted;
    } cases[] = {
        // "Doors" has only o and s left: the longer words leave them to it.
        {{QStringLiteral("Buildings"), QStringLiteral("Doors"), QStringLiteral("Users"),
          QStringLiteral("Lock cylinders")},
         {QStringLiteral("&Refresh"), QStringLiteral("&Deadlines"), QStringLiteral("&Log"),
          QStringLiteral("Locking &groups"), QStringLiteral("Key &cabinets"), QStringLiteral("&Handover")},
         {QStringLiteral("&Buildings"), QStringLiteral("D&oors"), QStringLiteral("&Users"),
          QStringLiteral("Loc&k cylinders")}},
        // A word of the user's with an '&' of its own shows it; without a free letter none.
        {{QStringLiteral("R&D"), QStringLiteral("ab")},
         {QStringLiteral("&A"), QStringLiteral("&B")},
         {QStringLiteral("&R&&D"), QStringLiteral("ab")}},
    };
    for (const Case& c : cases) {
        // In the first case R, D, L, G, C and H are taken. Doors can use just o or s and gets the
        // o, so Lock cylinders, with L, o and c gone, moves on to the k. In the second case "ab"
        // finds both its letters taken and stays unmarked, while the ampersand in "R&D" is doubled
        // so that it is shown as text.
        const QStringList got = withFreeMnemonics(c.words, c.others);
        EXPECT_EQ(got, c.wanted) << got.join(u'|').toStdString();
        // Collects the letters given out within one case; inserting one a second time reports
        // false and fails the check.
        std::set<QChar> letters;
        for (const QString& caption : got) {
            // Captions without a letter are skipped, or two of them would look like a clash.
            if (const QChar m = mnemonicOf(caption); !m.isNull()) {
                EXPECT_TRUE(letters.insert(m).second) << caption.toStdString();
            }
        }
    }
}

} // namespace
} // namespace clavora::test
