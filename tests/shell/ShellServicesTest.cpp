/*
 * Drives TShellServices against a fake page host, a recording presenter and a database in a
 * temporary folder. A test puts records, page states and shell globals in place, calls a service
 * and then reads the effect from the counters of the fake pages, the visits of the host and the
 * messages in shown. The fixture is made anew for each of its tests, and process-wide settings are
 * put back by the tests that change them. The page tables and the page registry are checked
 * without the fixture.
 */
#include "ShellServicesFixture.h"

#include "database/AccessProtectUnit.h"
#include "database/HistoryUnit.h"
#include "foundation/LogFilesUnit.h"
#include "domain/UserAuthUnit.h"
#include "platform/AppTermination.h"
#include "shell/ActiveInputUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/SubsystemHooksUnit.h"

#include <QLabel>
#include <algorithm>

namespace clavora::test {
namespace {

using ShellServicesTest = ShellServicesFixture;

TEST(ShellPageTables, ClassesAndPagesMapBothWays) {
    // Several classes may share a page: 4 and 14 both lead to page 5. Classes without a page of
    // their own give 0.
    const std::vector<std::pair<int, int>> classToPage = {{1, 11}, {2, 1}, {3, 2}, {4, 5}, {14, 5}, {5, 7},
                                                          {6, 3},  {7, 4}, {8, 6}, {9, 0}, {61, 0}, {0, 0}};
    for (const auto& [cls, page] : classToPage) EXPECT_EQ(getPageOfClass(cls), page) << "class " << cls;
    // The way back is not a full inverse: page 5 gives only class 4, and pages without a class
    // give 0.
    const std::vector<std::pair<int, int>> pageToClass = {{1, 2}, {2, 3},  {3, 6}, {4, 7}, {5, 4},  {6, 8},
                                                          {7, 5}, {11, 1}, {0, 0}, {8, 0}, {12, 0}, {13, 0}};
    for (const auto& [page, cls] : pageToClass) EXPECT_EQ(getClassOfPage(page), cls) << "page " << page;
}

TEST(ShellPageTables, ViewTabDigitsPadAndWrite) {
    QByteArray tabs;
    // The string is taken by reference and changed even by a read: an empty one is filled up to
    // six zeros.
    EXPECT_EQ(getViewTabDigit(tabs, pgCabinets), 0);
    EXPECT_EQ(tabs, "000000");
    EXPECT_EQ(getViewTabDigit(tabs, pgKeys), -1) << "no digit for the keys page";
    // A third argument writes the digit and returns it. The limits page owns the third position,
    // so "000000" becomes "001000".
    EXPECT_EQ(getViewTabDigit(tabs, pgLimits, 1), 1);
    EXPECT_EQ(tabs, "001000");
    QByteArray odd = "1x";
    EXPECT_EQ(getViewTabDigit(odd, pgDoors), 0) << "not a digit reads as 0";
    QByteArray longer = "1111111111";
    // Ten digits are cut to seven and the first one, for the buildings page, is set to 0.
    EXPECT_EQ(getViewTabDigit(longer, pgBuildings, 0), 0);
    EXPECT_EQ(longer, "0111111") << "at most seven digits kept";
}

TEST(ShellPageRegistry, PlaceholderStandsInUntilAPageIsRegistered) {
    QWidget parent;
    // Must come before registerPage below, as the registry keeps a registered page for later
    // calls.
    TPageFrame* frame = pageRegistry().createPage(pgTransfer, &parent);
    auto* placeholder = dynamic_cast<TPlaceholderPage*>(frame);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->captionLabel()->text(), pageCaption(pgTransfer));
    // The placeholder is a widget and a child of the parent, which deletes it. The fake page
    // further down ignores the parent, so the test deletes that one itself.
    EXPECT_EQ(placeholder->parentWidget(), &parent);
    EXPECT_FALSE(frame->gotoItem(5));

    FakePage* made = nullptr;
    pageRegistry().registerPage(pgTransfer, [&](QWidget*) { return made = new FakePage(pgTransfer); });
    TPageFrame* registered = pageRegistry().createPage(pgTransfer, &parent);
    EXPECT_EQ(registered, made);
    delete made;
    // Page numbers run from 0 to kPageCount - 1, so this is the first one out of range.
    EXPECT_EQ(pageRegistry().createPage(kPageCount, &parent), nullptr);
}

TEST_F(ShellServicesTest, EditingPageIsTheActiveOneElseTheLastInCheckOrder) {
    host.page(pgBuildings)->editing = true;
    host.page(pgPersons)->editing = true;
    host.current = pgPersons;
    EXPECT_EQ(services.findEditingPage(), pgPersons);
    // The doors page is active but not in edit, so the search goes through the pages in its check
    // order and the persons page, checked later than buildings, wins.
    host.current = pgDoors;
    EXPECT_EQ(services.findEditingPage(), pgPersons);
    host.current = pgBuildings;
    EXPECT_EQ(services.findEditingPage(), pgBuildings);

    // True means that the user was told and the caller has to stop. Afterwards, with nothing in
    // edit, the same call returns false.
    EXPECT_TRUE(services.warnIfInputActive());
    EXPECT_EQ(lastMessage(), UnitCV100Win::GetText(4));
    services.cancelEdits(kAllPages);
    EXPECT_EQ(services.findEditingPage(), -1);
    // One cancel on each of the two pages. existing() only looks a page up and makes none.
    EXPECT_EQ(host.existing(pgBuildings)->cancelled + host.existing(pgPersons)->cancelled, 2);
    EXPECT_FALSE(services.warnIfInputActive());
}

// Before the program ends every card in edit is shown and asked about: Yes saves, No discards,
// Cancel keeps the program; a save that is refused keeps its edit and the program.
TEST_F(ShellServicesTest, BeforeTheEndEachEditIsSavedDiscardedOrKept) {
    using platform::mrCancel;
    using platform::mrNo;
    using platform::mrYes;
    struct Case {
        const char* name;
        std::vector<int> editing;
        std::vector<int> answers;
        bool saveRefused;
        bool ends;
        // Expected number of questions, of saves and of discarded edits, each summed over the four
        // pages.
        int asked, saves, cancelled;
    };
    // In the last case two cards are in edit but one answer is enough: the first save is refused,
    // its card stays in edit, and the second card is not asked about.
    const Case cases[] = {
        {"nothing in edit", {}, {}, false, true, 0, 0, 0},
        {"two cards saved", {pgBuildings, pgPersons}, {mrYes, mrYes}, false, true, 2, 2, 0},
        {"one saved, one discarded", {pgDoors, pgKeys}, {mrYes, mrNo}, false, true, 2, 1, 1},
        {"cancelled", {pgKeys}, {mrCancel}, false, false, 1, 0, 0},
        {"the save refused", {pgKeys, pgPersons}, {mrYes}, true, false, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The pages live through all cases, so edit state and counters are set afresh here.
        // host.page() makes a page on its first use.
        for (FakePage* p : {host.page(pgBuildings), host.page(pgDoors), host.page(pgKeys), host.page(pgPersons)}) {
            p->editing = std::find(c.editing.begin(), c.editing.end(), p->pageIndex()) != c.editing.end();
            p->saveEndsEdit = !c.saveRefused;
            p->saves = p->cancelled = 0;
        }
        shown.requests.clear();
        // One answer for each question expected, taken in this order.
        for (const int a : c.answers) shown.queueAnswer(a);
        EXPECT_EQ(settleInputBeforeEnd(services), c.ends);
        EXPECT_EQ(int(shown.requests.size()), c.asked);
        for (const auto& r : shown.requests) EXPECT_EQ(r.message, UnitCV100Win::GetText(15));
        int saves = 0, cancelled = 0;
        for (const int p : {pgBuildings, pgDoors, pgKeys, pgPersons}) {
            saves += host.existing(p)->saves;
            cancelled += host.existing(p)->cancelled;
        }
        EXPECT_EQ(saves, c.saves);
        EXPECT_EQ(cancelled, c.cancelled);
        // The program may end exactly when no card is left in edit.
        EXPECT_EQ(services.findEditingPage() < 0, c.ends);
        // With nothing in edit no card is asked about, and the search in an empty list could not
        // succeed.
        if (!c.editing.empty()) {
            EXPECT_NE(std::find(c.editing.begin(), c.editing.end(), host.current), c.editing.end())
                << "the card asked about is shown";
        }
    }
}

TEST_F(ShellServicesTest, RecordsShowOnTheirPages) {
    const int64_t bunch = item(rcKeyBunch, {{"n", "Bund"}});
    const int64_t plan = item(rcFloorPlan, {{"n", "Plan"}});
    const int64_t building = item(rcBuilding, {{"n", "Haus"}});

    // A key bunch has no page of its own and shows on the keys page. With true as second argument
    // that page also becomes the current one.
    EXPECT_TRUE(services.showItemOnItsTab(bunch, true));
    EXPECT_EQ(host.current, pgKeys);
    EXPECT_EQ(host.existing(pgKeys)->current, bunch);

    // Taken before the call, to show that a refused record leaves the host without a new page.
    const auto createdBefore = host.created.size();
    EXPECT_FALSE(services.showItemOnItsTab(plan, true));
    EXPECT_EQ(host.created.size(), createdBefore) << "no page made for a class without page";
    EXPECT_FALSE(services.showItemOnItsTab(0, true));

    // While this flag is set, FakePage::gotoItem refuses and keeps its current record.
    host.page(pgBuildings)->editing = true;
    EXPECT_FALSE(services.showItemOnItsTab(building, false)) << "an editing card keeps its record";
    host.page(pgBuildings)->editing = false;
    EXPECT_TRUE(services.showItemOnItsTab(building, false));
    EXPECT_EQ(services.getCurrentItemOfClass(rcBuilding), building);
}

TEST_F(ShellServicesTest, ItemsFromTextSkipNonNumbersAndHiddenRecordsAndActivateTheLast) {
    const int64_t door = item(rcDoor, {{"n", "Tuer"}, {"ks", "1"}});
    const int64_t person = item(rcPerson, {{"n", "Meier"}});
    const int64_t hiddenKey = item(rcKey, {{"n", "Geheim"}, {"ks", "2"}});
    userAuth().HiddenKeySystems.add(2);

    host.visits.clear();
    // Four parts, of which the door and the person can be shown: "abc" is no number and the key
    // belongs to hidden key system 2. Hence the count of 2.
    const QString text = QString::number(door) + QStringLiteral(";abc;") + QString::number(hiddenKey) +
                         QLatin1Char(';') + QString::number(person);
    EXPECT_EQ(services.showItemsFromText(text), 2);
    EXPECT_EQ(host.existing(pgDoors)->current, door);
    EXPECT_EQ(host.existing(pgPersons)->current, person);
    EXPECT_EQ(host.visits, std::vector<int>{pgPersons}) << "only the last shown record's page is activated";
    EXPECT_EQ(host.existing(pgKeys), nullptr) << "the hidden key is not shown";

    // A last part that names no record (not a number, or hidden) activates no page.
    for (const QString& last : {QStringLiteral("abc"), QString::number(hiddenKey)}) {
        host.visits.clear();
        // The door is still shown on its page and counted; only the change to a page depends on
        // the last part.
        EXPECT_EQ(services.showItemsFromText(QString::number(door) + QLatin1Char(';') + last), 1);
        EXPECT_TRUE(host.visits.empty()) << last.toStdString();
    }

    // A record made in this run is exempt from the hidden lists, so the key refused above is now
    // shown.
    shellGlobals().createdItems.add(hiddenKey);
    EXPECT_EQ(services.showItemsFromText(QString::number(hiddenKey)), 1) << "made here in this run";
}

TEST_F(ShellServicesTest, DBReadyGuardAnswersInOrder) {
    {
        // Lasts to the end of the block; the successful check after it shows that the nesting has
        // ended.
        TNestingScope nested;
        EXPECT_FALSE(services.checkDBReady());
        EXPECT_TRUE(shown.requests.empty()) << "no message inside a nested message run";
    }
    EXPECT_TRUE(services.checkDBReady());

    // Without a user name the check fails, goes to the login page and tells the user.
    shellGlobals().currentUserName.clear();
    host.current = pgKeys;
    EXPECT_FALSE(services.checkDBReady());
    EXPECT_EQ(host.current, pgLogin);
    EXPECT_EQ(lastMessage(), UnitCV100::GetText(30));
    // Put back before the lock is tried, otherwise the next check could fail for the missing name
    // instead of the held file.
    shellGlobals().currentUserName = QStringLiteral("Tester");

    {
        const TAccessTicket held = db().lockAccess();
        ASSERT_TRUE(held);
        // Only this bit is compared, whatever other flags may be set. After the block has released
        // the ticket the whole value must be 0.
        EXPECT_EQ(services.busyFlags() & bfFileHeld, bfFileHeld);
        const auto before = shown.requests.size();
        EXPECT_FALSE(services.checkDBReady());
        EXPECT_EQ(shown.requests.size(), before + 1);
    }
    EXPECT_EQ(services.busyFlags(), 0);
}

// Journal lines waiting for their write make the program busy; in a view that may write
// nothing (time travel, read-only data) no line ever waits, and the window can be left.
TEST_F(ShellServicesTest, AJournalThatMayWriteNothingHasNothingPending) {
    setHistoryDataFolder(dir.path());
    TLogFilesList& journal = historyLog();
    // During a hold added lines are kept back, which gives the test a moment with a line pending.
    journal.beginHold();
    ASSERT_TRUE(journal.addLine("2026", TCodePageString(QByteArray("a=Login"), kCpAnsi), false));
    EXPECT_EQ(services.busyFlags(), bfJournalPending);
    journal.setWritable(false);
    EXPECT_EQ(services.busyFlags(), 0);
    shown.requests.clear();
    EXPECT_FALSE(services.warnIfBusy());
    EXPECT_TRUE(shown.requests.empty());
    // Made writable again before the hold ends, so that the end of the hold can write the waiting
    // line.
    journal.setWritable(true);
    journal.endHold();
    EXPECT_EQ(services.busyFlags(), 0) << "written at the end of the hold";
    // The journal and its folder are shared by the process and must not reach the next test.
    resetHistoryUnit();
}

TEST_F(ShellServicesTest, SandboxAndTimeTravelAreRefused) {
    EXPECT_TRUE(services.checkNotInSandbox());
    shellGlobals().sandboxMode = true;
    EXPECT_FALSE(services.checkNotInSandbox());
    EXPECT_EQ(lastMessage(), UnitCV100::GetText(75));
    // Switched off first, so that the second refusal can come only from time travel.
    shellGlobals().sandboxMode = false;
    shellGlobals().timeTravelMode = true;
    EXPECT_FALSE(services.checkNotInSandbox());
}

TEST_F(ShellServicesTest, NamesAreCheckedForLengthAndSeparators) {
    struct Case {
        QString name;
        bool allowed;
    };
    // 100 characters are the longest name allowed, 101 are one too many. Semicolon and vertical
    // bar are refused at any length.
    const std::vector<Case> cases = {{QString(100, QLatin1Char('a')), true},
                                     {QString(101, QLatin1Char('a')), false},
                                     {QStringLiteral("a;b"), false},
                                     {QStringLiteral("a|b"), false},
                                     {QStringLiteral("Haus 1"), true}};
    for (const Case& c : cases) {
        const auto before = shown.requests.size();
        EXPECT_EQ(services.checkNameAllowed(c.name, QStringLiteral("Name")), c.allowed) << c.name.size();
        // A refused name brings exactly one message, an allowed one none.
        EXPECT_EQ(shown.requests.size(), before + (c.allowed ? 0 : 1));
    }
}

TEST_F(ShellServicesTest, RefreshRunsOnlyWhenTheFileWasReloaded) {
    // Fake pages exist only after their first use, so both are made before the refresh that is to
    // reach them.
    FakePage* keys = host.page(pgKeys);
    FakePage* limits = host.page(pgLimits);
    services.refreshAllTabs(true);
    EXPECT_EQ(keys->refreshed, 1);
    EXPECT_EQ(limits->deadlineSearches, 1);
    EXPECT_TRUE(host.pagesEnabled) << "the wait message is gone";

    // No one has saved since the data was read, so nothing is reloaded and the counters must stand
    // still.
    services.reloadDBAndRefresh();
    EXPECT_EQ(keys->refreshed, 1) << "nothing reloaded, nothing refreshed";

    // Another workstation writes a record.
    {
        // A second set of globals plays the other workstation: while use is in scope, mainDB()
        // belongs to other and opens the same file. The end of the block brings back the first set
        // before other is destroyed.
        TShellGlobals other;
        TUseShellGlobals use(other);
        ASSERT_TRUE(mainDB().openDB(dir.path(), QStringLiteral("Data"), "Clavora"));
        mainDB().newItem(rcDoor);
        // Only the save makes the new record visible to the first database, which finds the change
        // at its next reload.
        ASSERT_EQ(mainDB().saveDB(), rOk);
    }
    services.reloadDBAndRefresh();
    EXPECT_EQ(keys->refreshed, 2);
    EXPECT_EQ(limits->deadlineSearches, 2) << "the deadlines too: the other may have booked";
    services.reloadDBAndRefresh();
    EXPECT_EQ(limits->deadlineSearches, 2) << "nothing reloaded, no search";

    // A caller notes the counter when its work begins; as long as no reload has come between, the
    // check passes.
    const int32_t counter = db().reloadCounter();
    EXPECT_TRUE(services.checkDBNotChangedMeanwhile(counter));
}

TEST_F(ShellServicesTest, LockForSaveNeedsADatabaseAndTheLock) {
    {
        // The block gives the lock back at its end, otherwise holder below could not get it.
        TAccessTicket ticket = services.lockDBForSave();
        EXPECT_TRUE(ticket);
    }
    // Stands for another holder of the lock on the same data file.
    TAccessProtection holder(dir.filePath(QStringLiteral("Data.wpf")));
    int32_t held = 0;
    // Start fills held, and Stop needs the same value to give the lock back.
    ASSERT_TRUE(TAccessProtection::Start(&holder, nullptr, held));
    {
        shown.shown.clear();
        TAccessTicket ticket = services.lockDBForSave();
        EXPECT_FALSE(ticket);
        EXPECT_EQ(shown.shown, QStringList{AccessProtectUnit::GetText(3)}) << "told once";
        EXPECT_FALSE(services.checkExclusiveDBAccess());
    }
    TAccessProtection::Stop(&holder, held);
    EXPECT_TRUE(services.checkExclusiveDBAccess());
}

TEST_F(ShellServicesTest, CaptionAndTitleInTimeTravel) {
    // The name stands alone without a suffix, and a text is set off from it by two blanks on each
    // side of the dash.
    EXPECT_EQ(services.applicationTitle(QString()), QStringLiteral("Clavora"));
    EXPECT_EQ(services.applicationTitle(QStringLiteral("Export")), QStringLiteral("Clavora  -  Export"));
    EXPECT_TRUE(services.buildMainCaption(QStringLiteral("X"))
                    .startsWith(QStringLiteral("X  -  ") + UnitCV100Win::GetText(8)));
    shellGlobals().timeTravelMode = true;
    shellGlobals().timeTravelDate = QDateTime(QDate(2024, 3, 5), QTime(14, 7));
    // Keeps the date format in use and puts it back at the end of the test, so it has to stand
    // before the change.
    const ScopedDateFormat keep;
    SetDateFormat(QStringLiteral("dd.MM.yy")); // a desktop's short format with a two-digit year
    EXPECT_EQ(services.applicationTitle(QString()), QStringLiteral("Clavora  -  ") + UnitCV100::GetText(107));
    const QString caption = services.buildMainCaption(QString());
    EXPECT_TRUE(caption.startsWith(UnitCV100::GetText(108) + QLatin1Char(' '))) << caption.toStdString();
    // The date of time travel is written in full, 05.03.2024 14:07, although the format set above
    // would give 05.03.24.
    EXPECT_TRUE(caption.contains(QStringLiteral(" 05.03.2024 14:07  -  "))) << caption.toStdString()
        << "the year in four digits";
}

TEST_F(ShellServicesTest, HiddenRecordsAreWarnedAbout) {
    const int64_t building = item(rcBuilding, {{"n", "Haus"}});
    const int64_t door = item(rcDoor, {{"n", "Tuer"}});
    const int64_t cylinder = item(rcCylinder, {{"n", "Z"}, {"ks", "3"}});
    link(door, cylinder);
    link(door, building);
    // The door itself has no key system; the 3 comes from the cylinder linked to it.
    EXPECT_EQ(getItemKeySystemOfDoor(door), 3) << "through its first cylinder";
    EXPECT_FALSE(services.warnIfHiddenForUser(door));
    userAuth().HiddenKeySystems.add(3);
    userAuth().HiddenBuildings.add(building);
    EXPECT_TRUE(services.warnIfHiddenForUser(door));
    // Two things are hidden here, the key system and the building. The comma after the first text
    // shows that both are named in one message.
    EXPECT_TRUE(lastMessage().contains(UnitCV100::GetText(1) + QStringLiteral(", ")))
        << lastMessage().toStdString();
}

TEST_F(ShellServicesTest, BasketGoesThroughTheHandoverHooks) {
    const int64_t key = item(rcKey, {{"n", "S1"}});
    host.current = pgKeys;
    host.page(pgKeys)->current = key;
    EXPECT_FALSE(services.addActiveRecordToBasket()) << "the placeholder adds nothing";

    struct Basket final : THandoverHooks {
        // The basket is handed over to the hooks below, so it reports through pointers to locals
        // that the test can still read.
        std::vector<int64_t>* added;
        bool* shownFlag;
        int32_t addToBasket(int64_t id) override {
            added->push_back(id);
            return 1;
        }
        int32_t addListToBasket(const TItemList& items) override {
            for (const int64_t id : items) added->push_back(id);
            return items.count();
        }
        void showBasketWindow() override { *shownFlag = true; }
    };
    std::vector<int64_t> added;
    bool basketShown = false;
    auto basket = std::make_unique<Basket>();
    basket->added = &added;
    basket->shownFlag = &basketShown;
    // Takes ownership of the basket; from here on the handover calls reach it instead of the
    // placeholder.
    installHandoverHooks(std::move(basket));
    EXPECT_TRUE(services.addActiveRecordToBasket());
    EXPECT_EQ(added, std::vector<int64_t>{key});
    EXPECT_TRUE(basketShown);

    // When the list has the focus its selected records are added, not the current one: 7 and 8
    // follow the key from the first call.
    host.page(pgKeys)->listFocus = true;
    host.page(pgKeys)->selected.add(7);
    host.page(pgKeys)->selected.add(8);
    EXPECT_TRUE(services.addActiveRecordToBasket());
    EXPECT_EQ(added, (std::vector<int64_t>{key, 7, 8}));
}

TEST_F(ShellServicesTest, TabVisibilityIsAppliedAndStoredForTheUser) {
    const int64_t user = item(rcUser, {{"n", "Tester"}});
    // The setting is stored with the acting user's record, so there has to be one before the tab
    // is toggled.
    db().setActingUserID(user);
    // One digit for each tab, 1 for visible: the second belongs to doors and the sixth to
    // cabinets. The fake host starts with every tab visible, so the hidden ones below come from
    // this setting.
    gViewTab() = "010001";
    services.applyViewTabSetting();
    EXPECT_FALSE(host.isTabVisible(pgBuildings));
    EXPECT_TRUE(host.isTabVisible(pgDoors));
    EXPECT_FALSE(host.isTabVisible(pgCylinders));
    EXPECT_TRUE(host.isTabVisible(pgCabinets));

    host.current = pgCabinets;
    // The current page is about to lose its tab, and this is the page the service goes back to.
    host.before = pgDoors;
    services.toggleTabVisible(pgCabinets, true);
    EXPECT_FALSE(host.isTabVisible(pgCabinets));
    EXPECT_EQ(host.current, pgDoors) << "the last page is shown before the tab goes";
    EXPECT_EQ(gViewTab(), "010000");
    // The changed digits are in the user's record as well as in the global value, here with the
    // sixth one turned from 1 to 0.
    EXPECT_EQ(db().getIniValue(user, "ViewTab"), "010000");
}

TEST_F(ShellServicesTest, StandardMessagesAreSkippedWhileTheProgramEnds) {
    platform::setApplicationTerminating(true);
    services.showFileAccessBlocked();
    services.showPrintErrorMessage();
    services.showNotInEditModeMessage();
    // The flag holds for the whole process. It is cleared before the checks, so that a failed
    // ASSERT cannot leave it set for later tests.
    platform::setApplicationTerminating(false);
    // Of the three messages requested during the end of the program just one came through.
    ASSERT_EQ(shown.requests.size(), 1u);
    EXPECT_EQ(lastMessage(), UnitCV100Win::GetText(1));
    services.showProgramIncompleteError(300);
    // The number in the message stops at 255, so 300 is shown as 255.
    EXPECT_EQ(lastMessage(), UnitCV100::GetTextFmt(33, QStringLiteral("255")));
}

} // namespace
} // namespace clavora::test
