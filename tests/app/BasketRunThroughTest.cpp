// The basket in the main window as the program makes it: a person holding three keys leaves;
// one holding goes into the basket from the persons card with Ctrl+M, then everything the
// person holds; the basket window takes all three back in one apply with one receipt request,
// hides itself when empty, and after a restart of the program the stock counters, cabinet
// counters, holder lines and journal are right.
#include "app/RunThroughFixture.h"
#include "cards/FramePersons2Unit.h"
#include "cards/ListingFrameUnit.h"
#include "database/HolderUnit.h"
#include "domain/UnitCV100Globals.h"
#include "handover/BasketFormUnit.h"
#include "handover/FrameKeysUnit.h"
#include "handover/FrameTransferUnit.h"
#include "handover/HandoverHooksInstallUnit.h"
#include "handover/ReceiptHooksUnit.h"
#include "handover/TransferUnit.h"
#include "shell/SubsystemHooksUnit.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/WaitPanelUnit.h"
#include "shell/ZoomUnit.h"
#include "support/TypedSearch.h"
#include "support/LngFormTestSupport.h"
#include "support/LngTestSupport.h"
#include <QMenu>

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <array>
#include <functional>
#include <map>

namespace clavora::test {
namespace {

struct TReceiptSeen {
    TransferModeType mode = tmNone;
    int64_t holder = 0;
    bool overview = false;
    int done = 0;
};

class SeenReceipts final : public TReceiptHooks {
public:
    explicit SeenReceipts(std::vector<TReceiptSeen>& seen) : m_seen(seen) {}
    void runReceiptsOfTransfer(const TTransferReceiptRequest& r, QWidget*) override {
        m_seen.push_back({r.mode, r.holder.HolderId, r.loanOverview, r.done ? r.done->count() : 0});
    }

private:
    std::vector<TReceiptSeen>& m_seen;
};

class BasketRunThrough : public RunThroughFixture {
protected:
    void registerPages() override {
        RunThroughFixture::registerPages();
        registerKeysPage();
        registerTransferPage();
    }
    void SetUp() override {
        RunThroughFixture::SetUp();
        installHandoverHooks();
        installReceiptHooks(std::make_unique<SeenReceipts>(receipts));
    }
    void TearDown() override {
        installReceiptHooks(nullptr);
        installHandoverHooks(nullptr);
        RunThroughFixture::TearDown();
    }
    int heldBy(int64_t item, int64_t holder) {
        int sum = 0;
        const auto lines = createOwnersInfoList(mainDB(), item, holder, false);
        for (int i = 0; i < lines->Count(); ++i) sum += lines->item(i)->quantityValue();
        return sum;
    }

    // One copy of the key issued today from the cabinet to the person.
    void issue(int64_t key, int64_t person, int64_t cabinet) {
        TTransferOrder order;
        order.ItemId = key;
        order.Count = 1;
        order.Date = GetLocalPackedDate();
        order.UserId = currentUserID();
        setOrderEndpoints(order, tmIssue, person, cabinet);
        ASSERT_TRUE(order.execute());
    }

    // Two keys of two copies kept in one cabinet, the program started and Anna logged in; the
    // German pass books the first, the English pass the second.
    void startWithAKeyForEachLanguage() {
        (void)makeLoginUser(db(), "Anna", QStringLiteral("secret"));
        const int64_t cabinet = item(rcKeyCabinet, {{"n", "Schrank"}});
        languageKeys = {item(rcKey, {{"n", "HS 1"}, {"cnt", "2"}, {"total", "2"}}),
                        item(rcKey, {{"n", "HS 2"}, {"cnt", "2"}, {"total", "2"}})};
        for (const int64_t k : languageKeys) keptInCabinet(k, cabinet, "2");
        ASSERT_EQ(db().saveDB(), rOk);
        ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    }
    // The pass run in German with the first key, then in English with the second; German after.
    void inEachLanguage(const std::function<void(int64_t key)>& pass) {
        for (const auto& [lang, key] :
             {std::pair{kLangGerman, languageKeys[0]}, std::pair{kLangEnglish, languageKeys[1]}}) {
            SCOPED_TRACE(int(lang));
            ASSERT_TRUE(form()->retextAll(lang));
            pass(key);
            if (HasFatalFailure()) break;
        }
        ASSERT_TRUE(form()->retextAll(kLangGerman));
    }
    // The key put into the basket; from the grid Ctrl+A marks its rows, Tab reaches "issue to a
    // person" and Space presses it, and Tab goes on into the holder box.
    void toTheHolderBoxByKeyboard(int64_t key, TBasketForm*& basket) {
        ASSERT_NE(addItemToBasket(key, QString(), 0, true), nullptr);
        basket = basketForm(false);
        ASSERT_NE(basket, nullptr);
        ASSERT_TRUE(basket->isVisible());
        basket->Grid->setFocus();
        QTest::keyClick(basket->Grid, Qt::Key_A, Qt::ControlModifier);
        ASSERT_TRUE(tabTo(basket, basket->ModeToPersonBtn));
        QTest::keyClick(basket->ModeToPersonBtn, Qt::Key_Space);
        ASSERT_TRUE(basket->IssuePanel->isVisibleTo(basket));
        ASSERT_TRUE(tabTo(basket, basket->NewOwnerCombo));
    }

    ScopedPgmParams params{{QStringLiteral("datapath=") + dir.path(), QStringLiteral("window=small")}};
    std::vector<TReceiptSeen> receipts;
    std::array<int64_t, 2> languageKeys{};
};

TEST_F(BasketRunThrough, ALeaversThreeKeysAreTakenBackInOneApply) {
    (void)makeLoginUser(db(), "Anna", QStringLiteral("secret"));
    const int64_t cabinet = item(rcKeyCabinet, {{"n", "Schrank Flur"}});
    std::vector<int64_t> keys;
    for (const char* name : {"HS Flur", "GS Nord", "Tresor"}) {
        const int64_t k = item(rcKey, {{"n", name}, {"cnt", "4"}, {"total", "4"}});
        keptInCabinet(k, cabinet, "4");
        keys.push_back(k);
    }
    const int64_t leaver = item(rcPerson, {{"n", "Berger"}});
    ASSERT_EQ(db().saveDB(), rOk);
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    for (const int64_t k : keys) ASSERT_NO_FATAL_FAILURE(issue(k, leaver, cabinet));

    // The persons card: the first holding, chosen in the keys grid, goes in with Ctrl+M.
    clickTab(pgPersons);
    auto* persons = card<TFramePersons>(pgPersons);
    ASSERT_NE(persons, nullptr);
    persons->showItem(leaver);
    ASSERT_EQ(persons->KeysGrid->rowCount(), 3);
    persons->KeysGrid->setFocus();
    persons->KeysGrid->selectRow(0);
    const QRect mainFrame = form()->frameGeometry();
    const std::vector<QPoint> contentPlaces = [&] {
        std::vector<QPoint> v;
        for (QWidget* w : form()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) v.push_back(w->pos());
        return v;
    }();
    key(Qt::Key_M, Qt::ControlModifier);
    TBasketForm* basket = basketForm(false);
    ASSERT_NE(basket, nullptr);
    EXPECT_TRUE(basket->isVisible());
    // The basket is placed by the main window's frame on the screen, and the window's own
    // content stays where it was.
    EXPECT_EQ(basket->geometry().top(), form()->frameGeometry().top() + zoomY(60));
    EXPECT_EQ(form()->frameGeometry().size(), mainFrame.size());
    {
        std::vector<QPoint> now;
        for (QWidget* w : form()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) now.push_back(w->pos());
        EXPECT_EQ(now, contentPlaces);
    }
    // A zoom step sizes and places it again instead of scaling the bounds it was made with.
    gZoomer().setZoomFontSize(getZoomFontSize(gZoomer().ZoomInfo) + 2, true);
    EXPECT_EQ(basket->width(), zoomX(830));
    EXPECT_EQ(basket->geometry().top(), form()->frameGeometry().top() + zoomY(60));
    gZoomer().setZoomFontSize(getZoomFontSize(gZoomer().ZoomInfo) - 2, true);
    EXPECT_EQ(basket->width(), zoomX(830));
    ASSERT_EQ(basketTable().itemCount(), 1);
    ASSERT_NE(basketTable().row(1)->Holding, nullptr) << "the holding, not the person";

    // "Take back everything": the other two join, the first is not added twice.
    EXPECT_EQ(handoverHooks().addHoldingsOfPersonToBasket(leaver), 2);
    ASSERT_EQ(basket->model()->rowCount(), 3);

    // Take back, all rows marked, with the return overview of the person.
    QTest::mouseClick(basket->ReturnBtn, Qt::LeftButton);
    ASSERT_TRUE(basket->IssuePanel->isVisibleTo(basket));
    EXPECT_TRUE(basket->PrintOverviewCheck->isChecked());
    basket->Grid->selectAll();
    ASSERT_EQ(basket->controller().markedRows().size(), 3u);
    QTest::mouseClick(basket->ApplyBtn, Qt::LeftButton);
    EXPECT_FALSE(basketTable().hasAnyItems());
    EXPECT_FALSE(basket->isVisible()) << "the emptied basket hides";
    ASSERT_EQ(receipts.size(), 1u) << "one receipt request for the apply";
    EXPECT_EQ(receipts[0].mode, tmReturn);
    EXPECT_EQ(receipts[0].holder, leaver);
    EXPECT_TRUE(receipts[0].overview);
    EXPECT_EQ(receipts[0].done, 3);
    EXPECT_EQ(persons->KeysGrid->rowCount(), 0) << "the card shows the returns";

    closeProgram();
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    for (const int64_t k : keys) {
        SCOPED_TRACE(k);
        EXPECT_EQ(mainDB().getItemField(k, "cnt"), "4");
        EXPECT_EQ(mainDB().getItemField(k, "total"), "4");
        EXPECT_EQ(mainDB().getLinkSetting(k, cabinet, "ct"), "4");
        EXPECT_EQ(heldBy(k, leaver), 0);
        EXPECT_EQ(createOwnersInfoList(mainDB(), k, 0, true)->Count(), 0);
    }
    EXPECT_FALSE(basketForm(false) && basketForm(false)->isVisible());
}

// Keys go onto the bunch shown on the keys page: each key remembered with Ctrl+M, the bunch
// shown, "an ein Schlüsselbund hängen" offers that bunch, "Ausführen" hangs both keys on it.
// The bunch's sheet lists them with their identifiers, each key's holders grid names the bunch,
// and the handover page started with the bunch as holder puts a second copy on it.
TEST_F(BasketRunThrough, KeysAreHungOnTheBunchShownOnTheKeysPage) {
    (void)makeLoginUser(db(), "Anna", QStringLiteral("secret"));
    const int64_t flur = item(rcKey, {{"n", "HS Flur"}, {"cnt", "3"}, {"total", "3"}});
    const int64_t nord = item(rcKey, {{"n", "GS Nord"}, {"cnt", "2"}, {"total", "2"}});
    const int64_t other = item(rcKeyBunch, {{"n", "Bund Empfang"}});
    const int64_t bunch = item(rcKeyBunch, {{"n", "Bund Hausmeister"}});
    ASSERT_EQ(db().saveDB(), rOk);
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    ASSERT_NE(LoadLngFile(GlobalLngEnv(), programLanguageFile()), nullptr);

    clickTab(pgKeys);
    auto* keys = card<TFrameKeys>(pgKeys);
    ASSERT_NE(keys, nullptr);
    for (const int64_t k : {flur, nord}) {
        keys->showItem(k);
        key(Qt::Key_M, Qt::ControlModifier);
    }
    ASSERT_EQ(basketTable().itemCount(), 2);
    TBasketForm* basket = basketForm(false);
    ASSERT_NE(basket, nullptr);
    // The identifier of the first key, typed into the basket's grid.
    ASSERT_TRUE(basket->model()->setData(basket->model()->index(0, bcCopyId), QStringLiteral("7"), Qt::EditRole));

    keys->showItem(bunch);
    QTest::mouseClick(basket->ModeToBunchBtn, Qt::LeftButton);
    ASSERT_TRUE(basket->IssuePanel->isVisibleTo(basket));
    EXPECT_EQ(basket->NewOwnerCombo->currentData().toLongLong(), bunch) << "the bunch on the keys page";
    EXPECT_GE(basket->NewOwnerCombo->findData(QVariant::fromValue<qlonglong>(other)), 0);
    basket->Grid->selectAll();
    QTest::mouseClick(basket->ApplyBtn, Qt::LeftButton);
    EXPECT_FALSE(basketTable().hasAnyItems()) << lastMessage().toStdString();

    // The lines of the bunch's sheet "Schlüssel am Bund", sorted.
    auto bunchLines = [&] {
        keys->showItem(bunch);
        QStringList lines;
        for (int i = 0; i < keys->LinkKeysListBox->count(); ++i) lines << keys->LinkKeysListBox->item(i)->text();
        lines.sort();
        return lines;
    };
    QStringList listed = bunchLines();
    ASSERT_TRUE(keys->LinkPageControl->isTabVisible(keys->LinkPageControl->indexOf(keys->LinkKeysSheet)));
    ASSERT_EQ(listed.size(), 2) << listed.join(u'|').toStdString();
    EXPECT_TRUE(listed[0].startsWith(QStringLiteral("GS Nord"))) << listed[0].toStdString();
    EXPECT_TRUE(listed[1].startsWith(QStringLiteral("HS Flur (7)"))) << listed[1].toStdString();
    for (const int64_t k : {flur, nord}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(heldBy(k, bunch), 1);
        EXPECT_TRUE(mainDB().isLinkedTo(bunch, rcKey, k)) << "the movement links key and bunch";
        keys->showItem(k);
        ASSERT_EQ(keys->OwnersGrid->rowCount(), 1);
        EXPECT_EQ(keys->OwnersGrid->item(0, 0)->text(), QStringLiteral("Bund Hausmeister"));
    }

    // The handover page started with the bunch as holder issues the shown key onto it.
    keys->showItem(flur);
    clickTab(pgTransfer);
    auto* page = card<TFrameTransfer>(pgTransfer);
    ASSERT_NE(page, nullptr);
    TTransferStartArgs start;
    start.mode = tmIssue;
    start.holder = bunch;
    ASSERT_TRUE(page->startTransferWith(start));
    ASSERT_EQ(page->NewOwnerCombo->count(), 1);
    EXPECT_EQ(page->NewOwnerCombo->currentData().toLongLong(), bunch);
    EXPECT_FALSE(page->PrintCheck->isEnabled()) << "no single receipt for a bunch";
    QTest::mouseClick(page->TransferApplyBtn, Qt::LeftButton);
    EXPECT_FALSE(page->controller().transferInProgress(false)) << lastMessage().toStdString();
    EXPECT_EQ(heldBy(flur, bunch), 2);
    EXPECT_EQ(mainDB().getItemField(flur, "cnt"), "1");
    // Its two holdings counted in the language of the moment, with the one identifier.
    for (const auto& [lang, fallback, text] : {std::tuple{kLangGerman, kLangEnglish, u"HS Flur (2 St\u00FCck) (7)"},
                                               std::tuple{kLangEnglish, kLangGerman, u"HS Flur (2 pieces) (7)"}}) {
        GlobalLngEnv()->setLanguage(lang, fallback);
        listed = bunchLines();
        ASSERT_EQ(listed.size(), 2);
        EXPECT_EQ(listed[1].toStdU16String(), std::u16string(text));
    }
    GlobalLngEnv()->setLanguage(kLangGerman, kLangEnglish);

    closeProgram();
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    EXPECT_EQ(heldBy(flur, bunch), 2);
    EXPECT_EQ(heldBy(nord, bunch), 1);
    EXPECT_EQ(mainDB().getItemField(nord, "cnt"), "1");
}

// Ctrl+M on a key already in the basket keeps its one row (another key gets a row of its own);
// a logout empties the basket, so that the next user who logs in finds none of the rows, no
// chosen action and no remembered take-back.
TEST_F(BasketRunThrough, CtrlMTwiceGivesOneRowAndTheNextUserFindsTheBasketEmpty) {
    const int64_t anna = makeUserWithAllRights();
    const int64_t bert = makeLoginUserWithAllRights(db(), "Bert", QStringLiteral("secret"));
    const int64_t flur = item(rcKey, {{"n", "HS Flur"}, {"cnt", "3"}, {"total", "3"}});
    const int64_t nord = item(rcKey, {{"n", "GS Nord"}, {"cnt", "2"}, {"total", "2"}});
    ASSERT_EQ(db().saveDB(), rOk);
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(logInAs(anna));

    clickTab(pgKeys);
    auto* keys = card<TFrameKeys>(pgKeys);
    ASSERT_NE(keys, nullptr);
    keys->showItem(flur);
    key(Qt::Key_M, Qt::ControlModifier);
    key(Qt::Key_M, Qt::ControlModifier);
    ASSERT_EQ(basketTable().itemCount(), 1) << "the key already in keeps its one row";
    keys->showItem(nord);
    key(Qt::Key_M, Qt::ControlModifier);
    ASSERT_EQ(basketTable().itemCount(), 2);
    TBasketForm* basket = basketForm(false);
    ASSERT_NE(basket, nullptr);
    EXPECT_EQ(basket->model()->rowCount(), 2);
    QTest::mouseClick(basket->ModeToPersonBtn, Qt::LeftButton);
    ASSERT_TRUE(basket->IssuePanel->isVisibleTo(basket));
    setMemorizedReturns(std::make_unique<TDoneTransfersList>());

    form()->runMenuCommand(QStringLiteral("Logout1"));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    ASSERT_FALSE(isLoggedIn());
    EXPECT_FALSE(basketTable().hasAnyItems());
    EXPECT_EQ(memorizedReturns(), nullptr);
    EXPECT_FALSE(basket->isVisible());

    ASSERT_NO_FATAL_FAILURE(logInAs(bert));
    clickTab(pgKeys);
    keys->showItem(nord);
    key(Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(basketTable().itemCount(), 1) << "only what the new user collects";
    EXPECT_EQ(basket->model()->rowCount(), 1);
    EXPECT_FALSE(basket->IssuePanel->isVisibleTo(basket)) << "no action left chosen";
    EXPECT_TRUE(basket->ModeToPersonBtn->isVisibleTo(basket));
}

// The keys list takes several rows (a click, Shift+Down, Ctrl+click, Shift+click): Ctrl+M with
// the list in focus puts every marked key into the basket, in list order, and the card shows
// the row clicked last; the persons list likewise with its persons. Several marked rows go in
// wherever the focus is.
TEST_F(BasketRunThrough, CtrlMTakesEveryKeyOrPersonMarkedInTheList) {
    (void)makeLoginUser(db(), "Anna", QStringLiteral("secret"));
    QList<int64_t> made;
    for (const char* name : {"A Keller", "B Flur", "C Nord", "D Tor", "E Hof"})
        made << item(rcKey, {{"n", name}, {"cnt", "1"}, {"total", "1"}});
    const int64_t meier = item(rcPerson, {{"n", "Meier"}});
    const int64_t schulz = item(rcPerson, {{"n", "Schulz"}});
    (void)item(rcPerson, {{"n", "Wagner"}});
    ASSERT_EQ(db().saveDB(), rOk);
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());

    const auto click = [](QListWidget* list, int64_t id, Qt::KeyboardModifiers modifiers) {
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(Qt::UserRole).toLongLong() == id) {
                list->scrollToItem(list->item(i));
                QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers,
                                  list->visualItemRect(list->item(i)).center());
                return true;
            }
        return false;
    };
    const auto basketIds = [] {
        QList<int64_t> ids;
        for (int row = 1; row < basketTable().rowCount(); ++row)
            if (const TBasketRow* r = basketTable().row(row); r && r->ItemId != 0) ids << r->ItemId;
        return ids;
    };

    clickTab(pgKeys);
    auto* keys = card<TFrameKeys>(pgKeys);
    ASSERT_NE(keys, nullptr);
    QListWidget* keyList = keys->ListingFrame->ListBox;
    keyList->setFocus();
    ASSERT_TRUE(click(keyList, made[0], Qt::NoModifier));
    QTest::keyClick(keyList, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(keys->currentItem(), made[1]) << "the cursor's row, not the row the marking began at";
    ASSERT_TRUE(click(keyList, made[3], Qt::ControlModifier));
    EXPECT_EQ(keys->currentItem(), made[3]) << "the row clicked last is shown";
    EXPECT_EQ(keys->selectedItems().count(), 3);
    keyList->setFocus();
    key(Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(basketIds(), (QList<int64_t>{made[0], made[1], made[3]}));
    TBasketForm* basket = basketForm(false);
    ASSERT_NE(basket, nullptr);
    EXPECT_TRUE(basket->isVisible());
    // A range from the row shown to the last key; a plain click marks one row again.
    ASSERT_TRUE(click(keyList, made[4], Qt::ShiftModifier));
    const TItemList range = keys->selectedItems();
    EXPECT_TRUE(range.indexOf(made[3]) >= 0 && range.indexOf(made[4]) >= 0) << range.count();
    EXPECT_EQ(keys->currentItem(), made[4]);
    ASSERT_TRUE(click(keyList, made[2], Qt::NoModifier));
    EXPECT_EQ(keys->selectedItems().count(), 1);
    EXPECT_EQ(keys->currentItem(), made[2]);

    clickTab(pgPersons);
    auto* persons = card<TFramePersons>(pgPersons);
    ASSERT_NE(persons, nullptr);
    QListWidget* personList = persons->ListingFrame->ListBox;
    ASSERT_TRUE(click(personList, meier, Qt::NoModifier));
    ASSERT_TRUE(click(personList, schulz, Qt::ControlModifier));
    personList->setFocus();
    key(Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(basketIds(), (QList<int64_t>{made[0], made[1], made[3], meier, schulz}));

    // Two keys marked, then the keys tab clicked (the focus leaves the list): Ctrl+M puts both
    // in, not only the key the card shows.
    clickTab(pgKeys);
    ASSERT_TRUE(click(keyList, made[2], Qt::NoModifier));
    ASSERT_TRUE(click(keyList, made[4], Qt::ControlModifier));
    form()->pageControl()->setFocus();
    ASSERT_NE(keyList->window()->focusWidget(), keyList);
    key(Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(basketIds(), (QList<int64_t>{made[0], made[1], made[3], meier, schulz, made[2], made[4]}));
}

// The basket without the mouse, in German and English: from its grid Tab reaches "issue to a
// person" (Space presses it), the holder box (Down picks the person) and "Apply" (Enter
// books); each key goes to the person.
TEST_F(BasketRunThrough, TheKeyboardAloneIssuesTheBasketsKeys) {
    TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    const int64_t person = item(rcPerson, {{"n", "Berger"}});
    ASSERT_NO_FATAL_FAILURE(startWithAKeyForEachLanguage());
    inEachLanguage([&](int64_t key) {
        TBasketForm* basket = nullptr;
        ASSERT_NO_FATAL_FAILURE(toTheHolderBoxByKeyboard(key, basket));
        for (int i = 0; i < basket->NewOwnerCombo->count() &&
                        basket->NewOwnerCombo->currentData().toLongLong() != person;
             ++i)
            QTest::keyClick(basket->NewOwnerCombo, Qt::Key_Down);
        ASSERT_EQ(basket->NewOwnerCombo->currentData().toLongLong(), person);
        ASSERT_TRUE(tabTo(basket, basket->ApplyBtn));
        // The booking's wait panel stands on the basket window, not on the main window behind it.
        QWidget* waitWindow = nullptr;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (TWaitPanel* panel = shellServices()->waitPanel(); panel && !waitWindow) waitWindow = panel->window();
        });
        look.start(0);
        QTest::keyClick(basket->ApplyBtn, Qt::Key_Return);
        look.stop();
        EXPECT_EQ(waitWindow, basket);
        EXPECT_EQ(heldBy(key, person), 1);
        EXPECT_FALSE(basketTable().hasAnyItems());
    });
}

// The holder box typed into while closed, in both languages: "Staff 2" with its blank finds Staff
// 2 (the blank does not open the list and drop the "2"), and Apply issues the key to Staff 2.
TEST_F(BasketRunThrough, AHolderTypedWithABlankIsTheOneTheKeyGoesTo) {
    TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    const int64_t staff1 = item(rcPerson, {{"n", "Staff 1"}});
    const int64_t staff2 = item(rcPerson, {{"n", "Staff 2"}});
    ASSERT_NO_FATAL_FAILURE(startWithAKeyForEachLanguage());
    inEachLanguage([&](int64_t key) {
        TBasketForm* basket = nullptr;
        ASSERT_NO_FATAL_FAILURE(toTheHolderBoxByKeyboard(key, basket));
        typeAsOneSearch(basket->NewOwnerCombo, QStringLiteral("Staff 2"));
        EXPECT_FALSE(basket->NewOwnerCombo->view()->isVisible()) << "the blank opened the list";
        ASSERT_EQ(basket->NewOwnerCombo->currentData().toLongLong(), staff2)
            << basket->NewOwnerCombo->currentText().toStdString();
        ASSERT_TRUE(tabTo(basket, basket->ApplyBtn));
        QTest::keyClick(basket->ApplyBtn, Qt::Key_Return);
        EXPECT_EQ(heldBy(key, staff2), 1);
        EXPECT_EQ(heldBy(key, staff1), 0);
    });
}

// Ctrl+A in the keys grid of a person marks every key he holds, and Ctrl+M puts every marked
// holding into the basket to be taken back; the cursor's row alone goes in by itself.
TEST_F(BasketRunThrough, CtrlAInAPersonsKeysMarksEveryHoldingForTheBasket) {
    (void)makeLoginUser(db(), "Anna", QStringLiteral("secret"));
    const int64_t cabinet = item(rcKeyCabinet, {{"n", "Schrank"}});
    const int64_t person = item(rcPerson, {{"n", "Berger"}});
    std::vector<int64_t> keys;
    for (const char* name : {"HS 1", "HS 2", "HS 3"}) {
        keys.push_back(item(rcKey, {{"n", name}, {"cnt", "2"}, {"total", "2"}}));
        keptInCabinet(keys.back(), cabinet, "2");
    }
    ASSERT_EQ(db().saveDB(), rOk);
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    for (const int64_t k : keys) ASSERT_NO_FATAL_FAILURE(issue(k, person, cabinet));
    clickTab(pgPersons);
    auto* persons = card<TFramePersons>(pgPersons);
    ASSERT_NE(persons, nullptr);
    persons->showItem(person);
    ASSERT_EQ(persons->KeysGrid->rowCount(), 3);
    persons->KeysGrid->setFocus();
    persons->KeysGrid->selectRow(1);
    key(Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(basketTable().itemCount(), 1);
    clearBasket();
    persons->KeysGrid->setFocus();
    QTest::keyClick(persons->KeysGrid, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(persons->KeysGrid->selectionModel()->selectedRows().size(), 3);
    key(Qt::Key_M, Qt::ControlModifier);
    ASSERT_EQ(basketTable().itemCount(), 3);
    for (int row = 1; row <= 3; ++row) EXPECT_NE(basketTable().row(row)->Holding, nullptr) << row;
}

// The doors and the cylinders pages as the keys page: Ctrl+A in the list marks every row and
// Ctrl+M puts every marked record into the basket, also when the focus has left the list.
TEST_F(BasketRunThrough, CtrlMOnTheDoorsAndCylindersPagesTakesEveryMarkedRow) {
    (void)makeLoginUser(db(), "Anna", QStringLiteral("secret"));
    const struct Case {
        int page;
        int cls;
    } cases[] = {{pgDoors, rcDoor}, {pgCylinders, rcCylinder}};
    std::map<int, QList<int64_t>> made;
    for (const Case& c : cases)
        for (const char* name : {"A 1", "B 2", "C 3"}) made[c.page] << item(c.cls, {{"n", name}});
    ASSERT_EQ(db().saveDB(), rOk);
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    for (const bool listFocused : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.page) + (listFocused ? ", list focused" : ", tab bar focused"));
            clearBasket();
            TFrameMother* page = cardOf(c.page);
            ASSERT_NE(page, nullptr);
            page->refreshList();
            QListWidget* list = page->ListingFrame->ListBox;
            list->setFocus();
            QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
            ASSERT_EQ(page->selectedItems().count(), 3);
            if (!listFocused) form()->pageControl()->setFocus();
            key(Qt::Key_M, Qt::ControlModifier);
            QList<int64_t> inBasket;
            for (int row = 1; row < basketTable().rowCount(); ++row)
                if (const TBasketRow* r = basketTable().row(row); r && r->ItemId != 0) inBasket << r->ItemId;
            std::sort(inBasket.begin(), inBasket.end());
            EXPECT_EQ(inBasket, made[c.page]);
        }
}

// Ctrl+A in the keys list and in the persons list marks every row; Ctrl+M puts them all into
// the basket whose window is open, and the window is renewed once for all of them (not once a
// row). A single marked row already in the basket keeps its one row; every holding of a person
// ("take back everything") comes in with one renewal as well.
TEST_F(BasketRunThrough, CtrlAAndCtrlMPutEveryMarkedRowInWithOneRefresh) {
    (void)makeLoginUser(db(), "Anna", QStringLiteral("secret"));
    constexpr int kKeys = 400, kPersons = 250;
    const int64_t cabinet = item(rcKeyCabinet, {{"n", "Schrank Flur"}});
    std::vector<int64_t> keyIds;
    for (int i = 0; i < kKeys; ++i) {
        const QByteArray name = "Schl\xC3\xBCssel " + QByteArray::number(1000 + i);
        keyIds.push_back(item(rcKey, {{"n", name}, {"cnt", "3"}, {"total", "3"}}));
        if (i < 3) keptInCabinet(keyIds.back(), cabinet, "3");
    }
    int64_t leaver = 0;
    for (int i = 0; i < kPersons; ++i) {
        const int64_t p = item(rcPerson, {{"n", "Person " + QByteArray::number(1000 + i)}});
        if (i == 0) leaver = p;
    }
    ASSERT_EQ(db().saveDB(), rOk);
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    for (int i = 0; i < 3; ++i) {
        TTransferOrder issue;
        issue.ItemId = keyIds[size_t(i)];
        issue.Count = 1;
        issue.Date = GetLocalPackedDate();
        issue.UserId = currentUserID();
        setOrderEndpoints(issue, tmIssue, leaver, cabinet);
        ASSERT_TRUE(issue.execute());
    }

    clickTab(pgKeys);
    auto* keys = card<TFrameKeys>(pgKeys);
    ASSERT_NE(keys, nullptr);
    QListWidget* keyList = keys->ListingFrame->ListBox;
    ASSERT_EQ(keyList->count(), kKeys);
    // The basket's window is made by the first record put into it.
    keys->showItem(keyIds[0]);
    keyList->setFocus();
    key(Qt::Key_M, Qt::ControlModifier);
    TBasketForm* basket = basketForm(false);
    ASSERT_NE(basket, nullptr);
    ASSERT_TRUE(basket->isVisible());
    clearBasket();
    QSignalSpy refreshes(basket, &TBasketForm::refreshed);

    struct Step {
        const char* what;
        int page;
        QListWidget* list;
        bool all;
        int rows; // rows the step adds
    };
    auto* persons = [&] {
        clickTab(pgPersons);
        return card<TFramePersons>(pgPersons);
    }();
    ASSERT_NE(persons, nullptr);
    QListWidget* personList = persons->ListingFrame->ListBox;
    const Step steps[] = {
        {"every key", pgKeys, keyList, true, kKeys},
        {"one key already in", pgKeys, keyList, false, 0},
        {"every person", pgPersons, personList, true, kPersons},
        {"one person already in", pgPersons, personList, false, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        clickTab(step.page);
        // The user works in the main window's list (the basket stands beside it).
        form()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form()));
        step.list->setFocus();
        ASSERT_TRUE(step.list->hasFocus());
        if (step.all) {
            QTest::keyClick(step.list, Qt::Key_A, Qt::ControlModifier);
            ASSERT_EQ(step.list->selectionModel()->selectedIndexes().size(), step.list->count());
        } else {
            QTest::mouseClick(step.list->viewport(), Qt::LeftButton, {},
                              step.list->visualItemRect(step.list->item(1)).center());
            ASSERT_EQ(step.list->selectionModel()->selectedIndexes().size(), 1);
        }
        const int before = basketTable().itemCount();
        refreshes.clear();
        key(Qt::Key_M, Qt::ControlModifier);
        EXPECT_EQ(basketTable().itemCount(), before + step.rows);
        EXPECT_EQ(refreshes.count(), 1) << "the window renewed once";
        EXPECT_EQ(basket->model()->rowCount(), basketTable().itemCount());
    }
    EXPECT_TRUE(basket->isVisible());

    // Every holding of a person at once.
    clearBasket();
    persons->showItem(leaver);
    refreshes.clear();
    ASSERT_TRUE(persons->takeBackAll());
    EXPECT_EQ(basketTable().itemCount(), 3);
    EXPECT_EQ(refreshes.count(), 1);
    for (int32_t r = 1; r <= 3; ++r) EXPECT_NE(basketTable().row(r)->Holding, nullptr);

    // The basket's "Add" on the handover page, which shows no record: a word instead of nothing.
    clickTab(pgTransfer);
    const size_t before = shown.requests.size();
    QTest::mouseClick(basket->AddBtn, Qt::LeftButton);
    ASSERT_EQ(shown.requests.size(), before + 1);
    EXPECT_EQ(lastMessage(), basketText(279));
    EXPECT_EQ(basketTable().itemCount(), 3);
}

// Three keys in the basket, all marked; "Entnahme-Schrank zuweisen" with a cabinet that holds
// only the first: that row takes it, and one message names the two rows the cabinet does not
// hold, in the language chosen in the menu; their cabinets stay as they were.
TEST_F(BasketRunThrough, ACabinetGivenToSeveralRowsNamesTheRowsItDoesNotHold) {
    TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    const int64_t flur = item(rcKeyCabinet, {{"n", "Schrank Flur"}});
    const int64_t keller = item(rcKeyCabinet, {{"n", "Schrank Keller"}});
    const int64_t hs = item(rcKey, {{"n", "HS 1"}, {"cnt", "2"}, {"total", "2"}});
    const int64_t gs = item(rcKey, {{"n", "GS 2"}, {"cnt", "2"}, {"total", "2"}});
    const int64_t ts = item(rcKey, {{"n", "TS 3"}, {"cnt", "2"}, {"total", "2"}});
    link(hs, flur);
    link(hs, keller);
    link(gs, keller);
    ASSERT_NO_FATAL_FAILURE(startLoggedIn());
    clickTab(pgKeys);
    auto* keys = card<TFrameKeys>(pgKeys);
    ASSERT_NE(keys, nullptr);
    for (const int64_t k : {hs, gs, ts}) {
        keys->showItem(k);
        key(Qt::Key_M, Qt::ControlModifier);
    }
    TBasketForm* basket = basketForm(false);
    ASSERT_NE(basket, nullptr);
    ASSERT_EQ(basketTable().itemCount(), 3);
    struct Step {
        uint8_t lang;
        const char* message;
    };
    for (const Step& step :
         {Step{kLangGerman, "Der Schrank Schrank Flur enth\u00E4lt diese Schl\u00FCssel nicht;\rihre Zeilen behalten "
                            "ihren bisherigen Schrank:\rZeile 2: GS 2\rZeile 3: TS 3"},
          Step{kLangEnglish, "Cabinet Schrank Flur does not hold these keys;\rtheir rows keep the cabinet they "
                             "had:\rRow 2: GS 2\rRow 3: TS 3"}}) {
        SCOPED_TRACE(step.lang);
        ASSERT_NO_FATAL_FAILURE(chooseLanguage(step.lang));
        for (int32_t r = 1; r <= 3; ++r) basketTable().row(r)->setCabinet(r == 2 ? keller : 0);
        basket->Grid->selectAll();
        ASSERT_EQ(basket->controller().markedRows().size(), 3u);
        const int index = basket->CabCombo->findData(QVariant::fromValue<qlonglong>(flur));
        ASSERT_GE(index, 0) << "a cabinet holding a marked key is offered";
        basket->CabCombo->setCurrentIndex(index);
        const size_t before = shown.requests.size();
        QTest::mouseClick(basket->SetCabinetBtn, Qt::LeftButton);
        ASSERT_EQ(shown.requests.size(), before + 1) << "one message";
        EXPECT_EQ(lastMessage().toStdString(), std::string(step.message));
        EXPECT_EQ(basketTable().row(1)->CabinetId, flur);
        EXPECT_EQ(basketTable().row(2)->CabinetId, keller) << "kept";
        EXPECT_EQ(basketTable().row(3)->CabinetId, 0) << "kept";
        EXPECT_EQ(basket->model()->index(0, bcCabinet).data().toString(), QStringLiteral("Schrank Flur"));
    }
    // A cabinet that holds every marked key gives it to each of them without a word.
    basket->Grid->clearSelection();
    basket->Grid->selectRow(0);
    ASSERT_EQ(basket->controller().markedRows(), std::vector<int32_t>{1});
    basket->CabCombo->setCurrentIndex(basket->CabCombo->findData(QVariant::fromValue<qlonglong>(keller)));
    const size_t before = shown.requests.size();
    QTest::mouseClick(basket->SetCabinetBtn, Qt::LeftButton);
    EXPECT_EQ(shown.requests.size(), before);
    EXPECT_EQ(basketTable().row(1)->CabinetId, keller);
}

} // namespace
} // namespace clavora::test
