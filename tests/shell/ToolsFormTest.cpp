/*
 * Drives the special functions dialog, its wait panel and the restriction dialog by clicking their
 * buttons, against a fixture database and fake pages. Where a tool asks questions, the test queues
 * the answers before the click, because the tool runs to its end inside the click; afterwards it
 * reads the database, the recorded returns and the messages. The restriction dialog instead blocks
 * its caller, so its clicks are posted through a timer before it is opened. User rights and the
 * history settings outlast a single call, so the fixture sets them up afresh for the tests of the
 * special functions dialog.
 */
#include "ShellFixture.h"
#include "ShellServicesFixture.h"

#include "database/HistoryUnit.h"
#include "domain/MassDeleteUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "shell/OnlyThisHouseFormUnit.h"
#include "shell/ToolsFormUnit.h"
#include "shell/WaitPanelUnit.h"

#include <QCheckBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace clavora::test {
namespace {

// Records the returns of persons; keys return without record.
class NoReturns final : public TKeyReturnService {
public:
    bool returnKeyCopies(int64_t, const QString&) override { return true; }
    // Person and remark are appended together, so the entries at one index of both lists belong to
    // the same call.
    bool returnAllKeysOfPerson(int64_t person, const QString& remark) override {
        persons.push_back(person);
        remarks << remark;
        return true;
    }
    int32_t returnHolderEntriesOfKey(int64_t, const QString&) override { return 0; }
    std::vector<int64_t> persons;
    QStringList remarks;
};

// The dialog on a fixture database with fake pages; every right granted.
class SpecialDeleteFormTest : public ShellServicesFixture {
protected:
    // The base fixture comes first because the history unit is then given its folder and database.
    // The reset before that drops settings left by an earlier test.
    void SetUp() override {
        ShellServicesFixture::SetUp();
        resetHistoryUnit();
        setHistoryDataFolder(dir.path());
        setHistoryLogSubfolder(QStringLiteral("Log"));
        setHistoryDatabase(&db());
        userAuth().setAll(UaYesAll);
        dialog = std::make_unique<TSpecialDeleteForm>(services, returns);
        host.page(pgPersons);
    }
    void TearDown() override {
        // Teardown runs against the order of setup: the dialog goes while its services still
        // exist, and the history unit lets go of the database pointer before the base fixture is
        // torn down.
        dialog.reset();
        setHistoryDatabase(nullptr);
        resetHistoryUnit();
        ShellServicesFixture::TearDown();
    }
    void click(const char* name) {
        QPushButton* b = dialog->button(QString::fromLatin1(name));
        // A missing button fails the test but leaves just this helper; the calling test goes on
        // with its next line.
        ASSERT_NE(b, nullptr) << name;
        b->click();
    }
    bool active(int64_t id) { return db().isItemActive(id); }

    // Declared before the dialog, which receives it in its constructor, so it is also destroyed
    // after the dialog.
    NoReturns returns;
    std::unique_ptr<TSpecialDeleteForm> dialog;
};

TEST_F(SpecialDeleteFormTest, PagesAndButtons) {
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Spezialfunktionen"));
    ASSERT_EQ(dialog->pages()->count(), 4);
    EXPECT_EQ(dialog->pages()->tabText(0), QStringLiteral("Massenl\u00F6schung"));
    EXPECT_EQ(dialog->pages()->tabText(TSpecialDeleteForm::pgWorkstations), QStringLiteral("Arbeitspl\u00E4tze"));
    for (const char* name : {"DeletePersonsWithoutKeysBtn",
                             "DeleteAllPersonsBtn",
                             "DeleteAllKeysBtn",
                             "DeleteAllKeyIssuancesBtn",
                             "DeleteAllDoorsBtn",
                             "DeleteAllCylsBtn",
                             "ChangeKsBtn",
                             "ChangeCabBtn",
                             "AssignDoorsBtn",
                             "NewKeysBtn",
                             "NewCylsBtn",
                             "ESCylBtn",
                             "GSBtn",
                             "MeldKeysBtn",
                             "MeldCylsBtn",
                             "MeldKeysBtn2",
                             "DoorsToCylsBtn",
                             "ConvertCylsBtn",
                             "ConvertKeysBtn",
                             "DelRedundantLinksBtn",
                             "FreeStationsBtn"})
        EXPECT_NE(dialog->button(QString::fromLatin1(name)), nullptr) << name;
    // The button exists but is hidden in its own right. isVisible() would prove nothing here, as
    // it is false for any button of a dialog not yet shown.
    EXPECT_TRUE(dialog->button(QStringLiteral("DeleteAllIrrevocable1"))->isHidden());

    // From the menu the dialog opens on "Automatisierung" and keeps the last other page.
    dialog->prepare(false);
    EXPECT_EQ(dialog->pages()->currentIndex(), TSpecialDeleteForm::pgAutomation);
    EXPECT_EQ(dialog->topText()->text(), MassDeleteUnit::specialDeleteText(12));
    dialog->pages()->setCurrentIndex(TSpecialDeleteForm::pgCompatibility);
    dialog->prepare(false);
    EXPECT_EQ(dialog->pages()->currentIndex(), TSpecialDeleteForm::pgCompatibility);
    // With true the mass deletion page comes up, whichever page was kept from before.
    dialog->prepare(true);
    EXPECT_EQ(dialog->pages()->currentIndex(), TSpecialDeleteForm::pgMassDelete);
}

// On a low screen (a large font, a scaled screen) each page scrolls below its tabs: the window
// fits, the tabs and the close button stay in sight, and the page's last button is reached.
TEST_F(SpecialDeleteFormTest, APageScrollsBelowItsTabsOnALowScreen) {
    QFont larger = dialog->font();
    larger.setPointSize(larger.pointSize() * 2);
    dialog->setFont(larger);
    // The larger of hint and set minimum in each direction, since a resize below the set minimum
    // would not be honoured and the height check further down would fail.
    const QSize least = dialog->minimumSizeHint().expandedTo(dialog->minimumSize());
    const int low = 300;
    ASSERT_LT(least.height(), low) << "the window can be made as low as the screen";
    dialog->resize(std::max(least.width(), 640), low);
    dialog->prepare(false);
    dialog->show();
    QCoreApplication::processEvents();
    ASSERT_EQ(dialog->height(), low);
    QTabBar* tabs = dialog->pages()->tabBar();
    EXPECT_TRUE(tabs->isVisible());
    EXPECT_GE(tabs->mapTo(dialog.get(), QPoint(0, 0)).y(), 0);
    QPushButton* close = dialog->findChild<QPushButton*>(QStringLiteral("CloseBtn"));
    ASSERT_NE(close, nullptr);
    // Maps the button's lower edge into dialog coordinates; it may lie at 300 at most, the height
    // just set.
    EXPECT_LE(close->mapTo(dialog.get(), QPoint(0, close->height())).y(), dialog->height());

    auto* scroll = qobject_cast<QScrollArea*>(dialog->pages()->currentWidget());
    ASSERT_NE(scroll, nullptr) << "the page stands in a scrolling panel";
    QPushButton* last = dialog->button(QStringLiteral("MeldKeysBtn2"));
    ASSERT_TRUE(scroll->widget()->isAncestorOf(last));
    // Makes sure there is something to scroll; with a page that fits, the checks below would pass
    // without any scrolling.
    EXPECT_LT(scroll->viewport()->height(), scroll->widget()->height());
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
    scroll->ensureWidgetVisible(last);
    // Taken after the scroll, in viewport coordinates, so the check below demands that the whole
    // button is in sight, not just a corner of it.
    const QPoint at = last->mapTo(scroll->viewport(), QPoint(0, 0));
    EXPECT_TRUE(scroll->viewport()->rect().contains(QRect(at, last->size())));
    // Translated tab captions still follow the pages.
    EXPECT_EQ(dialog->pages()->tabText(TSpecialDeleteForm::pgAutomation), QStringLiteral("Automatisierung"));
}

TEST_F(SpecialDeleteFormTest, AToolRunsOnYesWithRefreshPageSwitchAndResult) {
    const int64_t alone = item(rcPerson, {{"n", "Ohne"}});
    const int64_t holder = item(rcPerson, {{"n", "Mit"}});
    // The link to a key is what spares this person; the one without a link is deleted.
    link(holder, item(rcKey, {{"n", "K"}}));
    const int refreshedBefore = host.page(pgPersons)->refreshed;

    shown.queueAnswer(platform::mrYes);
    click("DeletePersonsWithoutKeysBtn");
    EXPECT_FALSE(active(alone));
    EXPECT_TRUE(active(holder));
    EXPECT_EQ(lastMessage(), QStringLiteral("Es wurden 1 Personen gel\u00F6scht."));
    EXPECT_GT(host.page(pgPersons)->refreshed, refreshedBefore);
    // Exactly one page switch, to the persons, is expected for the whole run.
    EXPECT_EQ(host.visits, std::vector<int>{pgPersons});
    // No events are processed between the click and this search, so a panel merely marked for
    // later deletion would still be found.
    EXPECT_EQ(dialog->findChildren<TWaitPanel*>().size(), 0) << "the wait panel went with the run";
    EXPECT_FALSE(db().isModified());

    // Not confirmed: nothing happens.
    const int64_t other = item(rcPerson, {{"n", "Noch"}});
    shown.queueAnswer(platform::mrCancel);
    click("DeletePersonsWithoutKeysBtn");
    EXPECT_TRUE(active(other));
}

TEST_F(SpecialDeleteFormTest, AllPersonsAsksDepartmentAndRemark) {
    const int64_t buyer = item(rcPerson, {{"n", "A"}, {"Abt", "Einkauf"}});
    const int64_t seller = item(rcPerson, {{"n", "B"}, {"Abt", "Verkauf"}});
    // Answers are used in the order queued: department, remark, confirmation. The department is
    // typed in lower case while the record says "Einkauf", so the match must ignore case.
    shown.queueAnswer(platform::mrOk, false, QStringLiteral("einkauf"));
    shown.queueAnswer(platform::mrOk, false, QStringLiteral("ausgeschieden"));
    shown.queueAnswer(platform::mrYes);
    click("DeleteAllPersonsBtn");
    EXPECT_FALSE(active(buyer));
    EXPECT_TRUE(active(seller));
    // The deleted person's keys go back through the return service with the typed remark; the
    // seller, in another department, must not reach it.
    EXPECT_EQ(returns.persons, std::vector<int64_t>{buyer});
    EXPECT_EQ(returns.remarks, QStringList{QStringLiteral("ausgeschieden")});

    // The remark dialog cancelled: no deletion.
    shown.queueAnswer(platform::mrOk, false, QString());
    // Two answers suffice this time: cancelling the remark is expected to end the run before the
    // confirmation. The empty department would otherwise not spare the seller.
    shown.queueAnswer(platform::mrCancel);
    click("DeleteAllPersonsBtn");
    EXPECT_TRUE(active(seller));
}

// Assigning doors to a building asks its rights before its questions: a user who may not
// change doors meets one refusal and no question.
TEST_F(SpecialDeleteFormTest, AssigningDoorsAsksTheRightsBeforeAnyQuestion) {
    for (const TUserAuthIndex right : {UserCanEditDoors, UserCanEditSystems}) {
        SCOPED_TRACE(int(right));
        userAuth().setAll(UaYesAll);
        // One right is withdrawn per round, with the others granted again just before, so each of
        // the two must cause the refusal by itself.
        userAuth().Rights[right] = UaNo;
        const size_t before = shown.requests.size();
        click("AssignDoorsBtn");
        ASSERT_EQ(shown.requests.size(), before + 1) << "the refusal alone";
        EXPECT_EQ(shown.requests.back().message, UnitCV100::GetText(42));
    }
    // Without this the right withdrawn in the last round would stay withdrawn after the loop.
    userAuth().setAll(UaYesAll);
}

TEST_F(SpecialDeleteFormTest, ACardInEditModeStopsTheTool) {
    const int64_t p = item(rcPerson, {{"n", "P"}});
    host.page(pgPersons)->editing = true;
    // Yes is queued although no question is expected: should the tool run after all, it would be
    // confirmed and the person deleted, so the check below would notice.
    shown.queueAnswer(platform::mrYes);
    click("DeletePersonsWithoutKeysBtn");
    EXPECT_TRUE(active(p));
    EXPECT_TRUE(host.visits.empty() || host.visits.back() == pgPersons) << "the guard shows the editing card";
}

TEST_F(SpecialDeleteFormTest, WaitPanelCarriesProgressAndCancel) {
    QWidget owner;
    owner.resize(400, 300);
    TWaitPanelToolProgress progress(&owner, QStringLiteral("Bitte warten"));
    // A run may begin before its total is known. The second call must keep the panel of the first
    // and set its maximum to 40.
    progress.begin(0);
    progress.begin(40);
    ASSERT_NE(progress.panel(), nullptr);
    EXPECT_EQ(owner.findChildren<TWaitPanel*>().size(), 1) << "one panel per run";
    ASSERT_NE(progress.panel()->progressBar(), nullptr);
    EXPECT_EQ(progress.panel()->progressBar()->maximum(), 40);
    progress.setPosition(16);
    EXPECT_EQ(progress.panel()->position(), 16);
    EXPECT_FALSE(progress.cancelRequested());
    ASSERT_NE(progress.panel()->cancelButton(), nullptr);
    progress.panel()->cancelButton()->click();
    // Cancelling just raises a flag that the running tool has to ask for; the panel is taken down
    // by end().
    EXPECT_TRUE(progress.cancelRequested());
    progress.end();
    EXPECT_EQ(progress.panel(), nullptr);
    EXPECT_TRUE(owner.findChildren<TWaitPanel*>().isEmpty());
    // end() also clears the flag, so a cancelled run does not cancel the next one.
    EXPECT_FALSE(progress.cancelRequested());
}

// ----- the restriction dialog ------------------------------------------------------------------

class OnlyThisHouseFormTest : public ShellWindowTest {
protected:
    // Runs fn on the dialog once it waits for the user (the window frame may let messages run
    // before its content is in place).
    void whenShown(std::function<void(TOnlyThisHouseFrame*)> fn) {
        // Tries again with a new zero timer until the frame exists and its host is waiting. Call
        // it before opening the dialog, whose event loop then fires the timer. The callback
        // captures this, so the dialog must come up while the test is still alive.
        QTimer::singleShot(0, [this, fn] {
            auto* f = form->findChild<TOnlyThisHouseFrame*>();
            if (!f || !f->host() || !f->host()->waiting())
                whenShown(fn);
            else
                fn(f);
        });
    }
};

TEST_F(OnlyThisHouseFormTest, OkTakesTheBoxesCancelKeepsTheChoice) {
    const TOnlyThisHouseAsk ask = onlyThisHouseDialog(form);
    TOnlyThisHouseChoice choice;
    whenShown([](TOnlyThisHouseFrame* f) {
        EXPECT_TRUE(f->DoorsCheck->isChecked() && f->Keys2Check->isChecked());
        EXPECT_FALSE(f->KeysystemCheck->isChecked() || f->PersonsCheck->isChecked());
        EXPECT_TRUE(f->KeysystemCheck->isEnabled());
        f->DoorsCheck->setChecked(false);
        f->PersonsCheck->setChecked(true);
        f->KeysystemCheck->setChecked(true);
        f->DontAskAgainCheck->setChecked(true);
        QTest::mouseClick(f->host()->OkBtn, Qt::LeftButton);
    });
    // The second argument decides whether the key system box can be used: enabled with true here,
    // disabled with false in the second round.
    ASSERT_TRUE(ask(choice, true));
    EXPECT_FALSE(choice.doors);
    // keys is set without a click, as its box was already ticked when the dialog opened.
    EXPECT_TRUE(choice.persons && choice.keySystem && choice.keys && choice.dontAskAgain);
    EXPECT_TRUE(form->findChildren<TOnlyThisHouseFrame*>().isEmpty()) << "the dialog goes after use";

    whenShown([](TOnlyThisHouseFrame* f) {
        EXPECT_FALSE(f->KeysystemCheck->isEnabled());
        f->PersonsCheck->setChecked(false);
        QTest::mouseClick(f->host()->CancelBtn, Qt::LeftButton);
    });
    // choice still carries the first round's result. The callback unticks persons and then
    // cancels, so a true value afterwards shows that the boxes were not written back.
    EXPECT_FALSE(ask(choice, false));
    EXPECT_TRUE(choice.persons) << "cancel changes nothing";
}

} // namespace
} // namespace clavora::test
