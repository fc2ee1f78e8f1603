// What the main window offers, for users of more and fewer rights: a command is offered where a
// click would act and greyed where the user's rights would refuse it (New after a new login, the
// journal's Return, the persons card's Return, Loss and photo, the identifiers' New, the Edit
// menu's new key bunch, the basket's actions); a search that finds nothing leaves no record on
// the card; the tab menus and the View menu name the tabs as they are called now.
#include "admin/AdminHooksInstallUnit.h"
#include "app/RunThroughFixture.h"
#include "cards/FrameDoors2Unit.h"
#include "cards/FramePersons2Unit.h"
#include "domain/UnitCV100Globals.h"
#include "cards/ListingFrameUnit.h"
#include "database/HistoryUnit.h"
#include "domain/UnitCV100Vocabulary.h"
#include "domain/UserAuthUnit.h"
#include "handover/BasketFormUnit.h"
#include "handover/FrameHistoryUnit.h"
#include "handover/FrameKeysUnit.h"
#include "handover/HandoverHooksInstallUnit.h"
#include "handover/StampedKeysFrameUnit.h"
#include "handover/TransferUnit.h"
#include "support/LngFormTestSupport.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDialog>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <map>

namespace clavora::test {
namespace {

class OfferedCommandsRunThrough : public HandoverRunThroughFixture {
protected:
    // A building, a person holding two keys (one kept in the clerk's cabinet, one elsewhere);
    // the users "Anna" (every right), "Leser" (no right) and "Clerk" (keys, their issue, return
    // and loss in his cabinet, persons everywhere), each with the password "secret".
    void makeData() {
        anna = makeLoginUserWithAllRights(db(), "Anna", QStringLiteral("secret"));
        reader = makeUser("Leser", {});
        clerk = makeUser("Clerk", {{UserCanEditKeys, UaAssignedCabinet},
                                   {UserCanKeyIssue, UaAssignedCabinet},
                                   {UserCanKeyReturn, UaAssignedCabinet},
                                   {UserCanKeyLost, UaAssignedCabinet},
                                   {UserCanEditPersons, UaYesAll}});
        building = item(rcBuilding, {{"n", "Haus A"}});
        door = item(rcDoor, {{"n", "Tor 1"}});
        cabinet = item(rcKeyCabinet, {{"n", "Schrank 1"}});
        otherCabinet = item(rcKeyCabinet, {{"n", "Schrank 2"}});
        person = item(rcPerson, {{"n", "Berger"}, {"vn", "Berta"}});
        keyInCabinet = item(rcKey, {{"n", "K 1"}, {"cnt", "2"}, {"total", "2"}});
        keyElsewhere = item(rcKey, {{"n", "K 2"}, {"cnt", "2"}, {"total", "2"}});
        for (const auto& [k, c] : {std::pair{keyInCabinet, cabinet}, std::pair{keyElsewhere, otherCabinet}}) {
            keptInCabinet(k, c, "2");
        }
        link(clerk, cabinet);
        ASSERT_EQ(db().saveDB(), rOk);
        // The person's holdings are booked by the program, as a clerk books them.
        startProgram();
        ASSERT_NO_FATAL_FAILURE(logInAs(anna));
        for (const auto& [k, c] : {std::pair{keyInCabinet, cabinet}, std::pair{keyElsewhere, otherCabinet}}) {
            TTransferOrder issue;
            issue.ItemId = k;
            issue.Count = 1;
            issue.Date = GetLocalPackedDate();
            issue.UserId = anna;
            setOrderEndpoints(issue, tmIssue, person, c);
            ASSERT_TRUE(issue.execute());
        }
        closeProgram();
    }
    // The tab row's menu for the tab as a right click on it shows it: its rename entry.
    QAction* tabMenuRename(int page) {
        QTabBar* tabs = form()->pageControl();
        const QPoint at = tabs->tabRect(page).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, tabs->mapToGlobal(at));
        QCoreApplication::sendEvent(tabs, &event);
        auto* popup = form()->findChild<QMenu*>(QStringLiteral("TabPopup"));
        QAction* rename = popup ? popup->actions().value(0) : nullptr;
        if (popup) popup->hide();
        return rename;
    }

    int64_t anna = 0, reader = 0, clerk = 0, building = 0, door = 0, cabinet = 0, otherCabinet = 0, person = 0,
            keyInCabinet = 0, keyElsewhere = 0;
};

// A user with every right logs out from a buildings card showing no building and logs in again:
// New is offered on the card and in the Edit menu, and both start a new building.
TEST_F(OfferedCommandsRunThrough, NewIsOfferedAfterANewLoginWithNoRecordShown) {
    ASSERT_NO_FATAL_FAILURE(makeData());
    startProgram();
    ASSERT_NO_FATAL_FAILURE(logInAs(anna));
    TFrameMother* buildings = cardOf(pgBuildings);
    ASSERT_NE(buildings, nullptr);
    buildings->clearCard();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        form()->runMenuCommand(QStringLiteral("Logout1"));
        ASSERT_FALSE(isLoggedIn());
        ASSERT_NO_FATAL_FAILURE(logInAs(anna));
        buildings = cardOf(pgBuildings);
        ASSERT_NE(buildings, nullptr);
        ASSERT_EQ(buildings->currentItem(), 0);
        EXPECT_TRUE(buildings->NewBtn->isEnabled());
        ASSERT_TRUE(menuEnabled("New1"));
        if (round == 0) {
            form()->menuAction(QStringLiteral("New1"))->trigger();
        } else {
            QTest::mouseClick(buildings->NewBtn, Qt::LeftButton);
        }
        EXPECT_TRUE(buildings->isEditing()) << "a new building is started";
        buildings->cancelEdit();
    }
    // A user without the right gets neither after his login.
    form()->runMenuCommand(QStringLiteral("Logout1"));
    ASSERT_NO_FATAL_FAILURE(logInAs(reader));
    buildings = cardOf(pgBuildings);
    ASSERT_NE(buildings, nullptr);
    EXPECT_FALSE(buildings->NewBtn->isEnabled());
    EXPECT_FALSE(menuEnabled("New1"));
}

// The journal's Return on an issue is offered to whom may take that key back: not to a user
// without the right, nor to a user limited to his cabinet for a key kept in another.
TEST_F(OfferedCommandsRunThrough, TheJournalOffersReturnWhereTheRightCoversTheKey) {
    ASSERT_NO_FATAL_FAILURE(makeData());
    const struct {
        const char* what;
        int64_t* user;
        int64_t* key;
        bool offered;
    } cases[] = {
        {"every right", &anna, &keyElsewhere, true},
        {"no right", &reader, &keyInCabinet, false},
        {"the clerk's cabinet", &clerk, &keyInCabinet, true},
        {"another cabinet", &clerk, &keyElsewhere, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startProgram();
        ASSERT_NO_FATAL_FAILURE(logInAs(*c.user));
        clickTab(pgHistory);
        auto* journal = dynamic_cast<TFrameHistory*>(form()->pageFrame(pgHistory));
        ASSERT_NE(journal, nullptr);
        journal->showJournalOf(rcKey, *c.key, QString::fromUtf8(db().getItemName(*c.key)), QString());
        int issueRow = -1;
        for (size_t i = 0; i < journal->rows().size(); ++i)
            if (journal->rows()[i].info.a == "Trans2") issueRow = static_cast<int>(i);
        ASSERT_GE(issueRow, 0);
        journal->HistoryGrid->selectRow(issueRow);
        EXPECT_EQ(journal->ReturnBtn->isEnabled(), c.offered);
        closeProgram();
    }
}

// On the persons card, in the identifiers window, in the Edit menu and in the basket, what the
// user's rights refuse is greyed before any click or form: Return and Loss of a holding (button
// and menu), adding or removing the photo, a new identifier, a new key bunch, and the basket's
// issue, attach and Return.
TEST_F(OfferedCommandsRunThrough, WhatTheRightsRefuseIsGreyedBeforeTheClick) {
    ASSERT_NO_FATAL_FAILURE(makeData());
    const struct {
        const char* what;
        int64_t* user;
        int64_t* key;
        bool move, editKey, editPerson, basketIssue, basketReturn;
    } cases[] = {
        {"every right", &anna, &keyElsewhere, true, true, true, true, true},
        {"no right", &reader, &keyInCabinet, false, false, false, false, false},
        {"the clerk, his cabinet's key", &clerk, &keyInCabinet, true, true, true, true, true},
        {"the clerk, another cabinet's key", &clerk, &keyElsewhere, false, false, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startProgram();
        ASSERT_NO_FATAL_FAILURE(logInAs(*c.user));
        auto* persons = dynamic_cast<TFramePersons*>(cardOf(pgPersons));
        ASSERT_NE(persons, nullptr);
        persons->showItem(person);
        int row = -1;
        const QString keyName = QString::fromUtf8(db().getItemName(*c.key));
        for (int r = 0; r < persons->KeysGrid->rowCount(); ++r)
            for (int col = 0; col < persons->KeysGrid->columnCount(); ++col)
                if (persons->KeysGrid->item(r, col) && persons->KeysGrid->item(r, col)->text() == keyName) row = r;
        ASSERT_GE(row, 0);
        persons->KeysGrid->selectRow(row);
        EXPECT_EQ(persons->ReturnBtn->isEnabled(), c.move) << "Return";
        EXPECT_EQ(persons->LostBtn->isEnabled(), c.move) << "Loss";
        // The menu of the holding's row (a right click chooses the row under the mouse).
        emit persons->KeysGrid->customContextMenuRequested(
            persons->KeysGrid->visualRect(persons->KeysGrid->model()->index(row, 0)).center());
        persons->MaMatchingKeysPopup->hide();
        EXPECT_EQ(persons->MaReturn1->isEnabled(), c.move) << "menu Return";
        EXPECT_EQ(persons->MaLost1->isEnabled(), c.move) << "menu Loss";
        emit persons->PhotoThumb->customContextMenuRequested(QPoint(1, 1));
        persons->PhotoPopup->hide();
        EXPECT_EQ(persons->AddPhoto1->isEnabled(), c.editPerson) << "photo";

        auto* keys = dynamic_cast<TFrameKeys*>(cardOf(pgKeys));
        ASSERT_NE(keys, nullptr);
        keys->showItem(*c.key);
        EXPECT_EQ(menuEnabled("NewBunch1"), c.user != &reader) << "Edit > New key bunch";
        TStampedKeysFrame* copies = keys->stampedKeysFrame();
        ASSERT_NE(copies, nullptr);
        copies->refill(*c.key);
        copies->gridPopupPopup();
        EXPECT_EQ(copies->NewMenu->isEnabled(), c.editKey) << "New identifier";
        // Asked anyway, it is refused before its form opens.
        const qsizetype said = shown.shown.size();
        copies->editLine(nullptr);
        EXPECT_EQ(copies->EdPanel->isVisibleTo(copies), c.editKey);
        EXPECT_EQ(shown.shown.size(), said + (c.editKey ? 0 : 1));
        copies->cancelEdit();

        ASSERT_EQ(addItemToBasket(*c.key, QString(), 0, true) != nullptr, true);
        TBasketForm* basket = basketForm(false);
        ASSERT_NE(basket, nullptr);
        basket->updateButtons();
        EXPECT_EQ(basket->ModeToPersonBtn->isEnabled(), c.basketIssue) << "basket issue";
        EXPECT_EQ(basket->ModeToBunchBtn->isEnabled(), c.basketIssue) << "basket attach";
        EXPECT_EQ(basket->ReturnBtn->isEnabled(), c.basketReturn) << "basket Return";
        clearBasket();
        hideBasket();
        closeProgram();
    }
}

// A search that finds nothing empties the list and the card: no record is left to edit, delete
// or copy, on every card; a search that finds it again shows the list's rows as before.
TEST_F(OfferedCommandsRunThrough, ASearchThatFindsNothingLeavesNoRecordOnTheCard) {
    ASSERT_NO_FATAL_FAILURE(makeData());
    startProgram();
    ASSERT_NO_FATAL_FAILURE(logInAs(anna));
    const std::pair<int, int64_t*> cards[] = {
        {pgBuildings, &building}, {pgDoors, &door}, {pgKeys, &keyInCabinet}, {pgPersons, &person}};
    for (const auto& [page, record] : cards) {
        SCOPED_TRACE(page);
        TFrameMother* c = cardOf(page);
        ASSERT_NE(c, nullptr);
        c->showItem(*record);
        ASSERT_TRUE(c->EdBtn->isEnabled());
        EXPECT_TRUE(typeIntoSearch(c, QStringLiteral("zzqx")).empty());
        EXPECT_EQ(c->currentItem(), 0);
        EXPECT_FALSE(c->EdBtn->isEnabled());
        EXPECT_FALSE(c->KillBtn->isEnabled());
        EXPECT_FALSE(menuEnabled("Ed1"));
        EXPECT_FALSE(menuEnabled("Dup1"));
        EXPECT_TRUE(menuEnabled("New1")) << "a new record is still offered";
        EXPECT_FALSE(typeIntoSearch(c, QString()).empty());
    }
}

// The tab menus of the pages without records name their tab, in both languages; after the doors
// tab was given another word, the View menu names it so.
TEST_F(OfferedCommandsRunThrough, TheTabMenusAndTheViewMenuNameTheTabsAsTheyAreCalled) {
    TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    ASSERT_NO_FATAL_FAILURE(makeData());
    startProgram();
    ASSERT_NO_FATAL_FAILURE(logInAs(anna));
    for (const uint8_t language : {kLangGerman, kLangEnglish}) {
        SCOPED_TRACE(language);
        chooseLanguage(language);
        for (const int page : {pgTransfer, pgLimits, pgHistory}) {
            SCOPED_TRACE(page);
            QAction* rename = tabMenuRename(page);
            ASSERT_NE(rename, nullptr);
            const QString tab = form()->pageControl()->tabText(page).trimmed();
            ASSERT_FALSE(tab.isEmpty());
            EXPECT_TRUE(rename->text().startsWith(tab + QStringLiteral(": "))) << rename->text().toStdString();
            EXPECT_FALSE(rename->isEnabled());
        }
    }
    ASSERT_TRUE(writeClassWords(rcDoor, interfaceLanguageCode(), QStringLiteral("Gate"), QStringLiteral("Gates")));
    ASSERT_TRUE(writeClassWords(rcBuilding, interfaceLanguageCode(), QStringLiteral("Site"), QStringLiteral("Sites")));
    chooseLanguage(kLangEnglish);
    form()->updateMenuStates();
    // The menu gives each word its letter.
    EXPECT_EQ(form()->menuAction(QStringLiteral("ViewDoors1"))->text().remove(u'&'), QStringLiteral("Gates"));
    EXPECT_EQ(form()->menuAction(QStringLiteral("ViewBuildings1"))->text().remove(u'&'), QStringLiteral("Sites"));
    EXPECT_EQ(form()->pageControl()->tabText(pgDoors).trimmed(), QStringLiteral("Gates"));
}

// The basket keeps standing through a message box of its own, goes when the user turns to
// another window while it is empty or when Remove empties it, and stands whole on the screen.
TEST_F(OfferedCommandsRunThrough, TheBasketStaysForItsMessagesGoesWhenEmptiedAndStandsOnTheScreen) {
    ASSERT_NO_FATAL_FAILURE(makeData());
    startProgram();
    ASSERT_NO_FATAL_FAILURE(logInAs(anna));
    clickTab(pgTransfer);
    form()->runMenuCommand(QStringLiteral("ShowMem2"));
    TBasketForm* basket = basketForm(false);
    ASSERT_NE(basket, nullptr);
    ASSERT_TRUE(basket->isVisible());
    const QRect screen = basket->screen()->availableGeometry();
    EXPECT_LE(basket->frameGeometry().bottom(), screen.bottom()) << "its buttons on the screen";
    EXPECT_GE(basket->frameGeometry().top(), screen.top());
    EXPECT_TRUE(screen.contains(basket->mapToGlobal(basket->ApplyBtn->geometry().center())) ||
                !basket->ApplyBtn->isVisible());

    // An empty basket losing the focus to a message box stays; to the main window it goes.
    QDialog message(form());
    message.setModal(true);
    message.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &message);
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(basket, &deactivate);
    EXPECT_TRUE(basket->isVisible()) << "kept for the message";
    message.hide();
    QCoreApplication::sendEvent(basket, &deactivate);
    EXPECT_FALSE(basket->isVisible()) << "gone when the user turns away";

    // Remove that empties it hides it, as the help says.
    ASSERT_NE(addItemToBasket(keyInCabinet, QString(), 0, true), nullptr);
    ASSERT_TRUE(basket->isVisible());
    basket->Grid->selectAll();
    QTest::mouseClick(basket->DelBtn, Qt::LeftButton);
    EXPECT_FALSE(basketTable().hasAnyItems());
    EXPECT_FALSE(basket->isVisible());
}

// A door saved on the doors card with the key system "at the building": a building that is a key
// system of its own gives it without a word; one with a key system of the list gives that one and
// names it; only a building without any says that it has none.
TEST_F(OfferedCommandsRunThrough, ADoorAtItsBuildingTakesTheBuildingsKeySystem) {
    const int64_t own = item(rcBuilding, {{"n", "Eigen"}, {"ks", "1001"}});
    const int64_t listed = item(rcBuilding, {{"n", "Fremd"}, {"ks", "3"}});
    const int64_t none = item(rcBuilding, {{"n", "Leer"}});
    ASSERT_NO_FATAL_FAILURE(makeData());
    startProgram();
    ASSERT_NO_FATAL_FAILURE(logInAs(anna));
    auto* doors = dynamic_cast<TFrameDoors2*>(cardOf(pgDoors));
    ASSERT_NE(doors, nullptr);
    const struct {
        const char* name;
        int64_t building;
        int64_t keySystem;
        QString said;
    } cases[] = {
        {"Tor Eigen", own, own + 1001, QString()},
        {"Tor Fremd", listed, 3, UnitCV100::GetTextFmt(40, keySystemName(3))},
        {"Tor Leer", none, 0, UnitCV100::GetText(41) + u'\r' + UnitCV100::GetText(39)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTest::mouseClick(doors->NewBtn, Qt::LeftButton);
        ASSERT_TRUE(doors->isEditing());
        QTest::keyClicks(doors->DoorNameEd, QString::fromLatin1(c.name));
        doors->HouseCombo->setCurrentIndex(doors->HouseCombo->findData(QVariant::fromValue<qlonglong>(c.building)));
        ASSERT_GE(doors->HouseCombo->currentIndex(), 0);
        doors->KeysystemCombo->setCurrentIndex(
            doors->KeysystemCombo->findData(QVariant::fromValue<qlonglong>(kBuildingKeySystemBase)));
        ASSERT_GE(doors->KeysystemCombo->currentIndex(), 0);
        const size_t asked = shown.requests.size();
        QTest::mouseClick(doors->SaveBtn, Qt::LeftButton);
        ASSERT_FALSE(doors->isEditing()) << lastMessage().toStdString();
        EXPECT_EQ(mainDB().getItemKeySystem(doors->currentItem()), c.keySystem);
        if (c.said.isEmpty()) {
            EXPECT_EQ(shown.requests.size(), asked) << lastMessage().toStdString();
        } else {
            ASSERT_EQ(shown.requests.size(), asked + 1);
            EXPECT_EQ(shown.requests.back().message, c.said);
        }
    }
}

} // namespace
} // namespace clavora::test
