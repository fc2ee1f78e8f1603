// The keys card in the main window as the program makes it, driven like a user on the
// offscreen platform: a key with five copies in a cabinet, two copies with identifiers and a
// hook, one of them booked defective on the transfer page and repaired from the card; after a restart on the same
// data folder all of it is found again.
#include "cards/CardPagesUnit.h"
#include "cards/FrameLoginUnit.h"
#include "cards/ListingFrameUnit.h"
#include "database/HistoryUnit.h"
#include "database/HolderUnit.h"
#include "app/RunThroughFixture.h"
#include "cards/FrameDoors2Unit.h"
#include "domain/DomainFixture.h"
#include "domain/LinkRightsUnit.h"
#include "domain/UnitCV100DisplayTexts.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100SortKeys.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/LogFilesUnit.h"
#include "foundation/ParamsUnit.h"
#include "handover/CabInFrameUnit.h"
#include "handover/FrameKeysUnit.h"
#include "handover/FrameTransferUnit.h"
#include "handover/ReceiptHooksUnit.h"
#include "handover/TransferPageUnit.h"
#include "handover/TransferUnit.h"
#include "cards/FramePersons2Unit.h"
#include "cards/FrameUsersUnit.h"
#include "handover/StampedKeysFrameUnit.h"
#include "handover/UniquePiecesUnit.h"
#include "output/LinkedFilesFrameUnit.h"
#include "output/LinkedFilesUnit.h"
#include "output/TableUnit.h"
#include "output/OutputHooksInstallUnit.h"
#include "shell/FrameHelpUnit.h"
#include "shell/MainFormUnit.h"
#include "shell/UnitCV100Win.h"
#include "shell/ZoomUnit.h"
#include "support/FolderDigest.h"
#include "support/LngFormTestSupport.h"
#include "support/LoginTestSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QHeaderView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <optional>

namespace clavora::test {
namespace {

class KeysCardRunThrough : public RunThroughFixture {
protected:
    void registerPages() override {
        RunThroughFixture::registerPages();
        registerKeysPage();
        registerTransferPage();
    }
    TFrameKeys* openKeysPage() {
        QTabBar* tabs = form()->pageControl();
        EXPECT_TRUE(form()->isTabVisible(pgKeys));
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(pgKeys).center());
        EXPECT_EQ(form()->currentPage(), pgKeys);
        return dynamic_cast<TFrameKeys*>(form()->pageFrame(pgKeys));
    }
    // Logs in, shows the key on its card and starts an issue of it on the transfer page; null
    // where a step fails.
    TFrameTransfer* startIssueOf(int64_t keyId) {
        startProgram();
        logIn(QStringLiteral("secret"));
        if (!isLoggedIn()) return nullptr;
        TFrameKeys* keys = openKeysPage();
        if (keys == nullptr) return nullptr;
        keys->refreshList();
        keys->showItem(keyId);
        clickTab(pgTransfer);
        auto* transfer = card<TFrameTransfer>(pgTransfer);
        if (transfer == nullptr) return nullptr;
        QTest::mouseClick(transfer->IssueBtn, Qt::LeftButton);
        const bool started = transfer->controller().transferInProgress(false);
        EXPECT_TRUE(started) << lastMessage().toStdString();
        return started ? transfer : nullptr;
    }
    // One copy of the key issued today from the cabinet to the person; the holder line's GUID,
    // none when the issue failed.
    static std::optional<QString> issueOneToday(int64_t key, int64_t person, int64_t cabinet) {
        TTransferOrder o;
        o.ItemId = key;
        o.Count = 1;
        o.Date = GetLocalPackedDate();
        setOrderEndpoints(o, tmIssue, person, cabinet);
        if (!o.execute()) return std::nullopt;
        return o.LineGuid;
    }
    // Clicks the card's "Kennungen" and drives the window it opens.
    template <class F> void inCopiesWindow(TFrameKeys* card, F&& drive) {
        bool driven = false;
        QTimer::singleShot(0, [&] {
            TStampedKeysFrame* window = card->stampedKeysFrame();
            ASSERT_TRUE(window->isVisible());
            drive(window);
            if (window->isVisible()) window->reject();
            driven = true;
        });
        QTest::mouseClick(card->KeyStampBtn, Qt::LeftButton);
        EXPECT_TRUE(driven);
    }

    ScopedPgmParams params{{QStringLiteral("datapath=") + dir.path(), QStringLiteral("window=small")}};
};

// Sorting keys or cylinders by locking shows each with its locking number, which the user
// keeps; sorting by locking again goes back to the names' order and leaves the view.
// A user whose keys right is limited to his cabinet links files only to keys kept there, also
// from the main menu.
TEST_F(KeysCardRunThrough, ACabinetLimitedUserLinksNoFileToAKeyOfAnotherCabinet) {
    const int64_t anna = makeLoginUser(db(), "Anna", QStringLiteral("secret"));
    TUserAuthsArray rights{};
    rights.fill(UaYesAll);
    rights[UserCan_Last_AllesVerboten] = UaNo;
    rights[UserCanEditKeys] = UaAssignedCabinet;
    db().setItemField(anna, "rg", rightsToString(anna, rights));
    db().releaseCurrentItem();
    const int64_t mine = item(rcKeyCabinet, {{"n", "Schrank A"}});
    const int64_t foreign = item(rcKeyCabinet, {{"n", "Schrank B"}});
    const int64_t ownKey = item(rcKey, {{"n", "K-A"}});
    const int64_t foreignKey = item(rcKey, {{"n", "K-B"}});
    link(anna, mine);
    link(ownKey, mine);
    link(foreignKey, foreign);
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    QTemporaryDir outside;
    const QString contract = QDir(outside.path()).filePath(QStringLiteral("Vertrag.pdf"));
    ASSERT_TRUE(writeAll(contract, "%PDF-1.4\n%%EOF\n"));
    installOutputHooks();
    int asked = 0;
    const TChooseFile previous = setLinkedFileChooser([&](const QString&) {
        ++asked;
        return contract;
    });
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    TFrameKeys* keys = openKeysPage();
    ASSERT_NE(keys, nullptr);
    keys->refreshList();
    auto linkedFiles = [this](int64_t key) {
        (void)db().reloadDB();
        TLinkedFilesModel model(db(), key);
        model.refresh();
        TTable table;
        model.fillTable(table);
        return table.Count() - 1; // below the header
    };

    keys->showItem(foreignKey);
    shown.requests.clear();
    form()->runMenuCommand(QStringLiteral("AddLinkedFile1"));
    EXPECT_EQ(asked, 0) << "refused before a file is chosen";
    EXPECT_FALSE(shown.requests.empty()) << "the refusal is shown";
    EXPECT_EQ(linkedFiles(foreignKey), 0);

    // Her own cabinet's key: the file is chosen and linked (the window it opens is closed).
    keys->showItem(ownKey);
    bool listed = false;
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        TContentForm* content = form()->findChild<TContentForm*>();
        TWindowFrame* w = content ? content->topWindowFrame() : nullptr;
        if (!w || !w->waiting() || !w->findChild<TLinkedFilesFrame*>()) return;
        closer.stop();
        listed = true;
        w->CancelBtn->click();
    });
    closer.start();
    form()->runMenuCommand(QStringLiteral("AddLinkedFile1"));
    closer.stop();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(listed);
    EXPECT_EQ(linkedFiles(ownKey), 1);
    setLinkedFileChooser(previous);
}

TEST_F(KeysCardRunThrough, SortingByLockingShowsTheLockingNumbersForTheUser) {
    (void)item(rcKey, {{"n", "HS 1"}, {"ks", "1"}, {"k603", "200"}});
    (void)item(rcKey, {{"n", "HS 2"}, {"ks", "1"}, {"k603", "100"}});
    (void)item(rcCylinder, {{"n", "Z 1"}, {"ks", "1"}, {"k603", "300"}});
    ASSERT_NO_FATAL_FAILURE(startLoggedIn());
    TFrameKeys* keys = openKeysPage();
    ASSERT_NE(keys, nullptr);
    ASSERT_EQ(keys->listView(), 0);
    const auto rows = [](TFrameMother* card) {
        QStringList texts;
        for (int i = 0; i < card->ListingFrame->ListBox->count(); ++i)
            texts << card->ListingFrame->ListBox->item(i)->text().section(u'\t', 0, 1);
        return texts;
    };
    form()->runMenuCommand(QStringLiteral("SortLock1"));
    EXPECT_EQ(gViewSortModes()[rcKey], 2);
    EXPECT_EQ(keys->listView(), 1);
    EXPECT_EQ(rows(keys), (QStringList{QStringLiteral("HS 2\t100"), QStringLiteral("HS 1\t200")}));

    ASSERT_NO_FATAL_FAILURE(clickTab(pgCylinders));
    auto* cyls = card<TFrameMother>(pgCylinders);
    ASSERT_NE(cyls, nullptr);
    form()->runMenuCommand(QStringLiteral("SortLock1"));
    EXPECT_EQ(rows(cyls), QStringList{QStringLiteral("Z 1\t300")});

    const int64_t user = currentUserID();
    (void)db().reloadDB();
    EXPECT_EQ(db().getIniValue(user, "KeyName"), "1");
    EXPECT_EQ(db().getIniValue(user, "CylName"), "1");

    ASSERT_NO_FATAL_FAILURE(clickTab(pgKeys));
    form()->runMenuCommand(QStringLiteral("SortLock1"));
    EXPECT_EQ(gViewSortModes()[rcKey], 0);
    EXPECT_EQ(keys->listView(), 1) << "the view stays";
    EXPECT_EQ(rows(keys), (QStringList{QStringLiteral("HS 1\t200"), QStringLiteral("HS 2\t100")}));
}

TEST_F(KeysCardRunThrough, AKeyWithIdentifiedCopiesAndARepairedDefectIsFoundAfterARestart) {
    (void)makeLoginUser(db(), "Anna", QStringLiteral("secret"));
    const int64_t cabinet = item(rcKeyCabinet, {{"n", "Schrank Flur"}});
    ASSERT_EQ(db().saveDB(), rOk);
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    TFrameKeys* card = openKeysPage();
    ASSERT_NE(card, nullptr);

    // A new key with a total of 5 in the cabinet, through the menu's Ctrl+N and Ctrl+S.
    key(Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(card->editState(), csNew);
    QTest::keyClicks(card->KeyNameEd, QStringLiteral("HS Flur"));
    card->KeyTotalEd->clear();
    QTest::keyClicks(card->KeyTotalEd, QStringLiteral("5"));
    const TCabInFrame::TLine& line = card->CabInFrame->line(0);
    line.cabinet->setCurrentIndex(line.cabinet->findData(QVariant::fromValue<qlonglong>(cabinet)));
    QTest::keyClicks(line.count, QStringLiteral("5"));
    key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(card->editState(), csBrowsing);
    const int64_t keyId = card->currentItem();
    ASSERT_NE(keyId, 0);
    EXPECT_EQ(card->KeyInventoryEd->text(), QStringLiteral("5"));

    // Two identifiers as a range, with their cabinet and hook.
    inCopiesWindow(card, [&](TStampedKeysFrame* w) {
        w->editLine(nullptr);
        QTest::keyClicks(w->StampEd, QStringLiteral("1-2"));
        w->CabinetCombo->setCurrentIndex(w->CabinetCombo->findData(QVariant::fromValue<qlonglong>(cabinet)));
        QTest::keyClicks(w->HookEd, QStringLiteral("H 12"));
        shown.queueAnswer(platform::mrYes); // the range
        QTest::mouseClick(w->EdSaveBtn, Qt::LeftButton);
        EXPECT_EQ(w->Grid->rowCount(), 2);
    });
    // Copy 2 booked defective from the window: on the transfer page, with its identifier.
    inCopiesWindow(card, [&](TStampedKeysFrame* w) {
        ASSERT_TRUE(w->selectIdentifier(QStringLiteral("2")));
        w->gridPopupPopup();
        ASSERT_TRUE(w->DefectMenu->isVisible());
        w->DefectMenu->trigger();
    });
    auto* transfer = dynamic_cast<TFrameTransfer*>(form()->pageFrame(pgTransfer));
    ASSERT_NE(transfer, nullptr);
    EXPECT_EQ(form()->currentPage(), pgTransfer);
    EXPECT_EQ(transfer->SeqEd->text(), QStringLiteral("2"));
    EXPECT_EQ(card->OwnersGrid->rowCount(), 0) << "nothing booked before the page's apply";
    QTest::mouseClick(transfer->TransferApplyBtn, Qt::LeftButton);
    EXPECT_FALSE(transfer->controller().transferInProgress(false));
    card = openKeysPage();
    card->showItem(keyId);
    ASSERT_EQ(card->OwnersGrid->rowCount(), 1);
    EXPECT_EQ(card->OwnersGrid->item(0, 2)->text(), QStringLiteral("2"));
    EXPECT_EQ(card->KeyInventoryEd->text(), QStringLiteral("4"));
    // And repaired from the holders grid.
    card->OwnersGrid->selectRow(0);
    shown.queueAnswer(platform::mrYes);
    card->NotDamaged1->trigger();
    EXPECT_EQ(card->OwnersGrid->rowCount(), 0);
    EXPECT_EQ(card->KeyInventoryEd->text(), QStringLiteral("5"));

    // The restart: everything is found again.
    closeProgram();
    initUnitCV100();
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    card = openKeysPage();
    ASSERT_NE(card, nullptr);
    QLineEdit* seek = card->ListingFrame->SeekCombo->lineEdit();
    QTest::keyClicks(seek, QStringLiteral("flur"));
    ASSERT_EQ(ids(*card->listedItemIds()), std::vector<int64_t>{keyId});
    ASSERT_TRUE(card->gotoItem(keyId));
    EXPECT_EQ(card->KeyNameEd->text(), QStringLiteral("HS Flur"));
    EXPECT_EQ(card->KeyTotalEd->text(), QStringLiteral("5"));
    EXPECT_EQ(card->KeyInventoryEd->text(), QStringLiteral("5"));
    EXPECT_EQ(card->OwnersGrid->rowCount(), 0);
    EXPECT_EQ(card->CabInFrame->currentCabinet(), cabinet);
    EXPECT_EQ(db().getLinkSetting(keyId, cabinet, "ct"), "5");
    TUniquePiecesList copies;
    ASSERT_TRUE(copies.load(keyId));
    copies.sortByIdentifier();
    ASSERT_EQ(copies.count(), 2);
    for (int i = 0; i < 2; ++i) {
        const TCabinetAndHook place = getCopyCabinetAndHook(copies.item(i)->CopyItemId);
        EXPECT_EQ(place.cabinet, cabinet);
        EXPECT_EQ(place.hook, QStringLiteral("H 12"));
        EXPECT_EQ(copies.item(i)->Holding, nullptr);
    }
}

} // namespace
} // namespace clavora::test

namespace clavora::test {
namespace {

// A search typed into the keys page's search box that ends with one hit shows that key on the
// card, also when the letters before it had found several keys and emptied the card.
TEST_F(KeysCardRunThrough, ASearchWithOneHitShowsThatKey) {
    (void)makeLoginUser(db(), "Anna", QStringLiteral("secret"));
    int64_t key1 = 0, key44 = 0;
    for (int i = 1; i <= 45; ++i) {
        const int64_t id = item(rcKey, {{"n", "Key " + QByteArray::number(i)}});
        if (i == 1) key1 = id;
        if (i == 44) key44 = id;
    }
    ASSERT_EQ(db().saveDB(), rOk);
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    TFrameKeys* card = openKeysPage();
    ASSERT_NE(card, nullptr);
    card->refreshList();
    ASSERT_TRUE(card->gotoItem(key1));
    QLineEdit* seek = card->ListingFrame->SeekCombo->lineEdit();
    seek->setFocus();
    QTest::keyClicks(seek, QStringLiteral("Key 4"));
    EXPECT_EQ(card->ListingFrame->ListBox->count(), 10) << "Key 4, 14, 24, 34 and Key 40 to 45";
    EXPECT_EQ(card->currentItem(), 0) << "Key 1 is not listed";
    QTest::keyClicks(seek, QStringLiteral("4"));
    ASSERT_EQ(ids(*card->listedItemIds()), std::vector<int64_t>{key44});
    EXPECT_EQ(card->currentItem(), key44);
    EXPECT_EQ(card->KeyNameEd->text(), QStringLiteral("Key 44"));
    EXPECT_EQ(card->selectedItemId(), key44);
}

// "gleichnamige Tür erstellen" from the key list's menu: the doors page starts a new door named
// like the key, and saving it links the key.
TEST_F(KeysCardRunThrough, ADoorNamedLikeTheKeyIsMadeFromTheKeyListAndLinksTheKey) {
    (void)makeLoginUser(db(), "Anna", QStringLiteral("secret"));
    const int64_t house = item(rcBuilding, {{"n", "Haus A"}});
    const int64_t keyId = item(rcKey, {{"n", "HS"}, {"n2", "Flur"}});
    ASSERT_EQ(db().saveDB(), rOk);
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    TFrameKeys* card = openKeysPage();
    ASSERT_NE(card, nullptr);
    card->refreshList();
    card->showItem(keyId);
    ASSERT_EQ(card->currentItem(), keyId);

    ASSERT_TRUE(card->createAsDoor());
    EXPECT_EQ(form()->currentPage(), pgDoors);
    auto* doors = dynamic_cast<TFrameDoors2*>(form()->pageFrame(pgDoors));
    ASSERT_NE(doors, nullptr);
    EXPECT_EQ(doors->editState(), csNew);
    EXPECT_EQ(doors->DoorNameEd->text(), QStringLiteral("HS Flur"));
    doors->HouseCombo->setCurrentIndex(doors->HouseCombo->findData(QVariant::fromValue<qlonglong>(house)));
    key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(doors->editState(), csBrowsing);
    const int64_t door = doors->currentItem();
    ASSERT_GT(door, 0);
    TItemList keys;
    db().getItemLinks(door, rcKey, keys);
    EXPECT_EQ(ids(keys), std::vector<int64_t>{keyId});
}

// "gleichnamige Tür erstellen ..." from the key list's menu links the key: a user who may not
// change that key (one whose keys right covers only his own cabinet, on a key of another; one
// with the doors right only) is refused at the command with one message naming the key, and
// the doors card's save of a door handed that key is refused too; nothing of the data folder
// changes. On a key of his own cabinet the same user makes the door and links the key.
TEST_F(KeysCardRunThrough, ADoorOfTheKeysNameLinksOnlyAKeyTheUserMayChange) {
    const int64_t mine = item(rcKeyCabinet, {{"n", "Schrank A"}});
    const int64_t foreign = item(rcKeyCabinet, {{"n", "Schrank B"}});
    const int64_t ka1 = item(rcKey, {{"n", "KA1"}});
    const int64_t kb2 = item(rcKey, {{"n", "KB2"}});
    link(ka1, mine);
    link(kb2, foreign);
    const int64_t ausgabe = makeLoginUser(db(), "Ausgabe", QStringLiteral("a"));
    const int64_t tueren = makeLoginUser(db(), "T\u00FCren", QStringLiteral("t"));
    TUserAuthsArray limited{};
    limited.fill(UaNo);
    limited[UserCanEditDoors] = UaYesAll;
    for (const TUserAuthIndex r : {UserCanEditKeys, UserCanKeyIssue, UserCanKeyReturn}) limited[r] = UaAssignedCabinet;
    TUserAuthsArray doorsOnly{};
    doorsOnly.fill(UaNo);
    doorsOnly[UserCanEditDoors] = UaYesAll;
    db().setItemField(ausgabe, "rg", rightsToString(ausgabe, limited));
    db().setItemField(tueren, "rg", rightsToString(tueren, doorsOnly));
    db().releaseCurrentItem();
    link(ausgabe, mine);
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    const QRegularExpression runFiles(QStringLiteral("\\.wp[fq]$"));
    const auto files = [&] {
        (void)historyLog().flushAll(true, true);
        return folderDigest(dir.path(), runFiles);
    };
    const auto refusal = [](const char* keyName) {
        return UnitCV100::GetText(42) + u'\r' +
               LinkRightsUnit::GetTextFmt(1, classWord(rcKey, false).Text + u' ' + QString::fromUtf8(keyName));
    };

    struct Try {
        const char* user;
        const char* password;
        int64_t key;
        const char* keyName;
    } const tries[] = {{"Ausgabe", "a", kb2, "KB2"}, {"T\u00FCren", "t", ka1, "KA1"}};
    for (const Try& t : tries) {
        SCOPED_TRACE(t.user);
        startProgram();
        TFrameLogin* login = loginPage();
        ASSERT_NE(login, nullptr);
        login->loginNameCombo()->setCurrentIndex(login->loginNameCombo()->findText(QString::fromUtf8(t.user)));
        logIn(QString::fromLatin1(t.password));
        ASSERT_TRUE(isLoggedIn());
        TFrameKeys* keys = openKeysPage();
        ASSERT_NE(keys, nullptr);
        keys->refreshList();
        QListWidget* list = keys->ListingFrame->ListBox;
        QListWidgetItem* row = nullptr;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(Qt::UserRole).toLongLong() == t.key) row = list->item(i);
        ASSERT_NE(row, nullptr) << "the key is listed";
        const QPoint at = list->visualItemRect(row).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        ASSERT_EQ(keys->currentItem(), t.key);
        // The right button opens the list's menu with the command.
        QTest::mouseClick(list->viewport(), Qt::RightButton, {}, at);
        if (!keys->ListPopup->isVisible()) emit list->customContextMenuRequested(at);
        ASSERT_TRUE(keys->ListPopup->isVisible());
        ASSERT_TRUE(keys->createAsDoor1->isEnabled());
        const FolderDigest before = files();
        shown.requests.clear();
        QTest::mouseClick(keys->ListPopup, Qt::LeftButton, {}, keys->ListPopup->actionGeometry(keys->createAsDoor1).center());
        ASSERT_EQ(shown.requests.size(), 1u) << "one message";
        EXPECT_EQ(shown.requests.back().message, refusal(t.keyName));
        EXPECT_EQ(form()->currentPage(), pgKeys) << "no door started";

        // The doors card handed the key anyway (as the command would): its save is refused.
        clickTab(pgDoors);
        auto* doors = card<TFrameDoors2>(pgDoors);
        ASSERT_NE(doors, nullptr);
        if (doors->newDoor(QString::fromUtf8(t.keyName), 0, t.key)) {
            shown.requests.clear();
            key(Qt::Key_S, Qt::ControlModifier);
            ASSERT_EQ(shown.requests.size(), 1u) << "one message";
            EXPECT_EQ(shown.requests.back().message, refusal(t.keyName));
            EXPECT_NE(doors->editState(), csBrowsing) << "the new door is not saved";
            doors->cancelEdit();
        }
        const FolderDigest after = files();
        EXPECT_EQ(after, before) << folderDigestDifference(before, after).toStdString();
        TItemList linked;
        db().getItemLinks(t.key, rcDoor, linked);
        EXPECT_EQ(linked.count(), 0);
        closeProgram();
    }

    // Her own cabinet's key: the door is made and the key linked.
    startProgram();
    loginPage()->loginNameCombo()->setCurrentIndex(loginPage()->loginNameCombo()->findText(QStringLiteral("Ausgabe")));
    logIn(QStringLiteral("a"));
    ASSERT_TRUE(isLoggedIn());
    TFrameKeys* keys = openKeysPage();
    ASSERT_NE(keys, nullptr);
    keys->refreshList();
    keys->showItem(ka1);
    shown.requests.clear();
    ASSERT_TRUE(keys->createAsDoor());
    auto* doors = card<TFrameDoors2>(pgDoors);
    ASSERT_NE(doors, nullptr);
    ASSERT_EQ(doors->editState(), csNew);
    key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(shown.requests.empty()) << lastMessage().toStdString();
    ASSERT_EQ(doors->editState(), csBrowsing);
    TItemList linked;
    db().getItemLinks(doors->currentItem(), rcKey, linked);
    EXPECT_EQ(ids(linked), std::vector<int64_t>{ka1});
}

// "gleichnamigen Schlüssel anlegen ..." from the doors list's menu links the door: a user with
// the keys right but not the doors right is refused at the command with one message naming the
// door, and the keys card's save of a new key handed that door is refused too; nothing of the
// data folder changes. A user with both rights makes the key, linked to the door.
TEST_F(KeysCardRunThrough, AKeyOfTheDoorsNameLinksOnlyADoorTheUserMayChange) {
    const int64_t door = item(rcDoor, {{"n", "Lager"}});
    const int64_t keyman = makeLoginUser(db(), "Schl\u00FCssel", QStringLiteral("s"));
    (void)makeLoginUserWithAllRights(db(), "Chef", QStringLiteral("c"));
    TUserAuthsArray noDoors{};
    noDoors.fill(UaNo);
    for (const TUserAuthIndex r : {UserCanEditKeys, UserCanEditSystems}) noDoors[r] = UaYesAll;
    db().setItemField(keyman, "rg", rightsToString(keyman, noDoors));
    db().releaseCurrentItem();
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    const QRegularExpression runFiles(QStringLiteral("\\.wp[fq]$"));
    const auto files = [&] {
        (void)historyLog().flushAll(true, true);
        return folderDigest(dir.path(), runFiles);
    };
    const QString refusal = UnitCV100::GetText(42) + u'\r' +
                            LinkRightsUnit::GetTextFmt(1, classWord(rcDoor, false).Text + QStringLiteral(" Lager"));
    const auto logInAs = [&](const QString& name, const QString& password) {
        startProgram();
        TFrameLogin* login = loginPage();
        ASSERT_NE(login, nullptr);
        login->loginNameCombo()->setCurrentIndex(login->loginNameCombo()->findText(name));
        logIn(password);
        ASSERT_TRUE(isLoggedIn());
    };
    const auto showDoor = [&] {
        clickTab(pgDoors);
        auto* doors = card<TFrameDoors2>(pgDoors);
        if (doors) doors->showItem(door);
        return doors;
    };

    ASSERT_NO_FATAL_FAILURE(logInAs(QStringLiteral("Schl\u00FCssel"), QStringLiteral("s")));
    TFrameDoors2* doors = showDoor();
    ASSERT_NE(doors, nullptr);
    ASSERT_EQ(doors->currentItem(), door);
    const FolderDigest before = files();
    shown.requests.clear();
    EXPECT_FALSE(doors->createAsKey());
    ASSERT_EQ(shown.requests.size(), 1u) << "one message";
    EXPECT_EQ(shown.requests.back().message, refusal);
    EXPECT_EQ(form()->currentPage(), pgDoors) << "no key started";
    // The keys card handed the door anyway (as the command would): its save is refused.
    TFrameKeys* keys = openKeysPage();
    ASSERT_NE(keys, nullptr);
    ASSERT_TRUE(keys->newKeyForDoor(QStringLiteral("Lager"), 0, door));
    shown.requests.clear();
    key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(shown.requests.size(), 1u) << "one message";
    EXPECT_EQ(shown.requests.back().message, refusal);
    EXPECT_NE(keys->editState(), csBrowsing) << "the new key is not saved";
    keys->cancelEdit();
    const FolderDigest after = files();
    EXPECT_EQ(after, before) << folderDigestDifference(before, after).toStdString();
    closeProgram();

    ASSERT_NO_FATAL_FAILURE(logInAs(QStringLiteral("Chef"), QStringLiteral("c")));
    doors = showDoor();
    ASSERT_NE(doors, nullptr);
    shown.requests.clear();
    ASSERT_TRUE(doors->createAsKey());
    keys = card<TFrameKeys>(pgKeys);
    ASSERT_NE(keys, nullptr);
    ASSERT_EQ(keys->editState(), csNew);
    key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(shown.requests.empty()) << lastMessage().toStdString();
    ASSERT_EQ(keys->editState(), csBrowsing);
    TItemList linked;
    db().getItemLinks(keys->currentItem(), rcDoor, linked);
    EXPECT_EQ(ids(linked), std::vector<int64_t>{door});
}

// A link command refused for a record it would write (or make) says so with one message naming
// that record, before anything is asked or shown, and the page stays where it was: the doors
// list's "gleichnamigen Schlüssel anlegen ..." and the keys list's "Doppelschließung ..." for a
// doors-only user, "gleichnamige Tür erstellen ..." for a user without the doors right, pasted
// links on a key of another cabinet for a cabinet-limited user. Nothing of the data folder
// changes. The cabinet-limited user's key of the door's name, as his "Neu", starts in his own
// cabinet, also after another user made a key in another cabinet, and is saved.
TEST_F(KeysCardRunThrough, ARefusedLinkCommandNamesTheRecordAndLeavesThePage) {
    const int64_t mine = item(rcKeyCabinet, {{"n", "Schrank A"}});
    const int64_t foreign = item(rcKeyCabinet, {{"n", "Schrank B"}});
    const int64_t ka1 = item(rcKey, {{"n", "KA1"}});
    const int64_t kb2 = item(rcKey, {{"n", "KB2"}});
    const int64_t gate = item(rcDoor, {{"n", "Gartentor"}});
    link(ka1, mine);
    link(kb2, foreign);
    link(ka1, gate);
    (void)makeLoginUserWithAllRights(db(), "Chef", QStringLiteral("c"));
    const int64_t ausgabe = makeLoginUser(db(), "Ausgabe", QStringLiteral("a"));
    const int64_t tueren = makeLoginUser(db(), "T\u00FCren", QStringLiteral("t"));
    const int64_t schluessel = makeLoginUser(db(), "Schl\u00FCssel", QStringLiteral("s"));
    TUserAuthsArray limited{};
    limited.fill(UaNo);
    limited[UserCanEditDoors] = UaYesAll;
    for (const TUserAuthIndex r : {UserCanEditKeys, UserCanKeyIssue, UserCanKeyReturn}) limited[r] = UaAssignedCabinet;
    TUserAuthsArray doorsOnly{};
    doorsOnly.fill(UaNo);
    doorsOnly[UserCanEditDoors] = UaYesAll;
    TUserAuthsArray noDoors{};
    noDoors.fill(UaNo);
    for (const TUserAuthIndex r : {UserCanEditKeys, UserCanEditSystems}) noDoors[r] = UaYesAll;
    for (const auto& [user, rights] : {std::pair{ausgabe, limited}, std::pair{tueren, doorsOnly},
                                       std::pair{schluessel, noDoors}})
        db().setItemField(user, "rg", rightsToString(user, rights));
    db().releaseCurrentItem();
    link(ausgabe, mine);
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    const QRegularExpression runFiles(QStringLiteral("\\.wp[fq]$"));
    const auto files = [&] {
        (void)historyLog().flushAll(true, true);
        return folderDigest(dir.path(), runFiles);
    };
    const auto refusal = [](int cls, const char* name) {
        return UnitCV100::GetText(42) + u'\r' +
               LinkRightsUnit::GetTextFmt(1, classWord(cls, false).Text + u' ' + QString::fromUtf8(name));
    };
    const auto logInAs = [&](const char* name, const char* password) {
        TFrameLogin* login = loginPage();
        ASSERT_NE(login, nullptr);
        login->loginNameCombo()->setCurrentIndex(login->loginNameCombo()->findText(QString::fromUtf8(name)));
        logIn(QString::fromLatin1(password));
        ASSERT_TRUE(isLoggedIn());
    };
    const auto showOn = [&](int page, int64_t id) {
        clickTab(page);
        auto* c = card<TFrameMother>(page);
        if (c) c->showItem(id);
        return c;
    };

    const struct Try {
        const char* what;
        const char* user;
        const char* password;
        int page;
        int64_t shown;
        std::function<void()> command;
        QString refusal;
    } tries[] = {
        {"a key named like the door, doors right only", "T\u00FCren", "t", pgDoors, gate,
         [&] { card<TFrameDoors2>(pgDoors)->createAsKey1->trigger(); }, refusal(rcKey, "Gartentor")},
        {"double lock, doors right only", "T\u00FCren", "t", pgKeys, ka1,
         [&] { card<TFrameKeys>(pgKeys)->DoubleLock1->trigger(); }, refusal(rcKey, "KA1")},
        {"a door named like the key without the doors right", "Schl\u00FCssel", "s", pgKeys, ka1,
         [&] { card<TFrameKeys>(pgKeys)->createAsDoor1->trigger(); }, refusal(rcDoor, "KA1")},
        {"links pasted on the key of another cabinet", "Ausgabe", "a", pgKeys, kb2,
         [&] {
             auto* keys = card<TFrameKeys>(pgKeys);
             keys->showItem(ka1);
             keys->CopyLinksMenu->trigger();
             keys->showItem(kb2);
             ASSERT_EQ(keys->currentItem(), kb2);
             keys->PasteLinksMenu->trigger();
         },
         refusal(rcKey, "KB2")},
    };
    for (const Try& t : tries) {
        SCOPED_TRACE(t.what);
        startProgram();
        ASSERT_NO_FATAL_FAILURE(logInAs(t.user, t.password));
        TFrameMother* page = showOn(t.page, t.shown);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->currentItem(), t.shown);
        const FolderDigest before = files();
        shown.requests.clear();
        ASSERT_NO_FATAL_FAILURE(t.command());
        ASSERT_EQ(shown.requests.size(), 1u) << "one message";
        EXPECT_EQ(shown.requests.back().message, t.refusal);
        EXPECT_EQ(form()->currentPage(), t.page) << "the page stays";
        EXPECT_EQ(page->editState(), csBrowsing);
        const FolderDigest after = files();
        EXPECT_EQ(after, before) << folderDigestDifference(before, after).toStdString();
        closeProgram();
    }

    // Another user makes a key in cabinet B; then the cabinet-limited user starts keys.
    startProgram();
    ASSERT_NO_FATAL_FAILURE(logInAs("Chef", "c"));
    TFrameKeys* keys = openKeysPage();
    ASSERT_NE(keys, nullptr);
    ASSERT_TRUE(keys->newKey(rcKey, QStringLiteral("KB3"), 0));
    keys->CabInFrame->presetCabinet(foreign);
    key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(keys->editState(), csBrowsing) << lastMessage().toStdString();
    TItemList linked;
    db().getItemLinks(keys->currentItem(), rcKeyCabinet, linked);
    ASSERT_EQ(ids(linked), std::vector<int64_t>{foreign});
    form()->runMenuCommand(QStringLiteral("Logout1"));
    ASSERT_NO_FATAL_FAILURE(logInAs("Ausgabe", "a"));
    const auto firstCabinet = [&] {
        const TCabinetLines lines = keys->CabInFrame->lines();
        return lines.empty() ? int64_t(0) : lines.front().cabinet;
    };
    TFrameDoors2* doors = dynamic_cast<TFrameDoors2*>(showOn(pgDoors, gate));
    ASSERT_NE(doors, nullptr);
    shown.requests.clear();
    ASSERT_TRUE(doors->createAsKey());
    ASSERT_EQ(form()->currentPage(), pgKeys);
    keys = card<TFrameKeys>(pgKeys);
    ASSERT_EQ(keys->editState(), csNew);
    EXPECT_EQ(firstCabinet(), mine) << "his own cabinet";
    key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(keys->editState(), csBrowsing) << lastMessage().toStdString();
    db().getItemLinks(keys->currentItem(), rcKeyCabinet, linked);
    EXPECT_EQ(ids(linked), std::vector<int64_t>{mine});
    QTest::mouseClick(keys->NewBtn, Qt::LeftButton);
    ASSERT_EQ(keys->editState(), csNew);
    EXPECT_EQ(firstCabinet(), mine) << "\"Neu\" as well";
    keys->cancelEdit();
}

// "Schlüssel zeigen" on the persons card shows the keys page with the person's holding selected;
// the key of a person who has left (the record deleted with the key still out) goes back
// through the holders grid and the transfer page with that person as its source, and the
// return asks for its receipt.
TEST_F(KeysCardRunThrough, TheKeyShownFromThePersonsCardAndTheReturnOfAPersonWhoLeft) {
    struct RecordingReceipts final : TReceiptHooks {
        std::vector<TTransferReceiptRequest> requests;
        void runReceiptsOfTransfer(const TTransferReceiptRequest& r, QWidget*) override {
            requests.push_back(r);
        }
    };
    (void)makeUserWithAllRights();
    const int64_t cabinet = item(rcKeyCabinet, {{"n", "Schrank Flur"}});
    const int64_t keyId = item(rcKey, {{"n", "HS Flur"}, {"cnt", "3"}, {"total", "3"}});
    const int64_t eva = item(rcPerson, {{"n", "Eva"}});
    const int64_t otto = item(rcPerson, {{"n", "Otto"}});
    keptInCabinet(keyId, cabinet, "3");
    ASSERT_EQ(db().saveDB(), rOk);
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    const std::optional<QString> evasLine = issueOneToday(keyId, eva, cabinet);
    ASSERT_TRUE(evasLine);
    ASSERT_TRUE(issueOneToday(keyId, otto, cabinet));
    ASSERT_TRUE(mainDB().deleteItem(otto));
    mainDB().releaseCurrentItem();
    ASSERT_EQ(mainDB().saveDB(), rOk);

    auto* persons = cardShowing<TFramePersons>(pgPersons, eva);
    ASSERT_NE(persons, nullptr);
    int row = -1;
    for (int r = 0; r < persons->KeysGrid->rowCount() && row < 0; ++r) {
        persons->KeysGrid->setCurrentCell(r, 0);
        persons->KeysGrid->selectRow(r);
        if (persons->selectedHolding()) row = r;
    }
    ASSERT_GE(row, 0) << "Eva's key is listed";
    ASSERT_TRUE(persons->GotoKeyBtn->isEnabled());
    QTest::mouseClick(persons->GotoKeyBtn, Qt::LeftButton);
    EXPECT_EQ(form()->currentPage(), pgKeys) << "the keys page is shown";
    auto* keys = card<TFrameKeys>(pgKeys);
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->currentItem(), keyId);
    ASSERT_NE(keys->selectedHolding(), nullptr);
    EXPECT_EQ(keys->selectedHolding()->GUID, *evasLine);

    // Otto's copy: from the holders grid to the transfer page.
    int ottosRow = -1;
    for (int r = 0; r < keys->OwnersGrid->rowCount() && ottosRow < 0; ++r) {
        keys->OwnersGrid->setCurrentCell(r, 0);
        keys->OwnersGrid->selectRow(r);
        if (keys->selectedHolding() && keys->selectedHolding()->HolderID == otto) ottosRow = r;
    }
    ASSERT_GE(ottosRow, 0) << "the holding of the person who left is listed";
    auto hooks = std::make_unique<RecordingReceipts>();
    RecordingReceipts* receipts = hooks.get();
    installReceiptHooks(std::move(hooks));
    keys->KeyRetraction1->trigger();
    auto* transfer = card<TFrameTransfer>(pgTransfer);
    ASSERT_NE(transfer, nullptr);
    EXPECT_EQ(form()->currentPage(), pgTransfer);
    ASSERT_TRUE(transfer->controller().transferInProgress(false)) << lastMessage().toStdString();
    EXPECT_EQ(transfer->OldOwnerCombo->currentData().toLongLong(), otto) << "the source is kept";
    transfer->PrintCheck->setChecked(true);
    QTest::mouseClick(transfer->TransferApplyBtn, Qt::LeftButton);
    EXPECT_FALSE(transfer->controller().transferInProgress(false)) << lastMessage().toStdString();
    EXPECT_EQ(createOwnersInfoList(mainDB(), keyId, otto, true)->Count(), 0) << "the copy is back";
    EXPECT_EQ(mainDB().getItemField(keyId, "cnt"), "2");
    ASSERT_EQ(receipts->requests.size(), 1u) << "the return asks for its receipt";
    EXPECT_EQ(receipts->requests[0].mode, tmReturn);
    EXPECT_EQ(receipts->requests[0].holder.HolderId, otto);
    installReceiptHooks(nullptr);
}

// The keys card by keyboard: Tab goes from the type through the counts to the cabinet line's
// box, hook, quantity and max. and on to the remark, before the link lists at the bottom left,
// also for a key shown later; in the holders grid Down on the only row selects it, and Show
// person, Return and Loss are offered.
TEST_F(KeysCardRunThrough, TabFollowsTheFieldsAndDownSelectsTheOnlyHolder) {
    (void)makeUserWithAllRights();
    const int64_t cabinet = item(rcKeyCabinet, {{"n", "Schrank"}});
    const int64_t first = item(rcKey, {{"n", "HS 1"}, {"cnt", "2"}, {"total", "2"}});
    const int64_t second = item(rcKey, {{"n", "HS 2"}, {"cnt", "2"}, {"total", "2"}});
    const int64_t eva = item(rcPerson, {{"n", "Eva"}});
    keptInCabinet(first, cabinet, "2");
    keptInCabinet(second, cabinet, "2");
    ASSERT_EQ(db().saveDB(), rOk);
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    ASSERT_TRUE(issueOneToday(second, eva, cabinet));

    for (const int64_t key : {first, second}) {
        SCOPED_TRACE(key == first ? "the key shown first" : "a key shown later");
        auto* keys = cardShowing<TFrameKeys>(pgKeys, key);
        ASSERT_NE(keys, nullptr);
        ASSERT_TRUE(keys->startEdit());
        ASSERT_GE(keys->CabInFrame->lineCount(), 1);
        const TCabInFrame::TLine& line = keys->CabInFrame->line(0);
        keys->KeyTypeCombo->setFocus();
        std::vector<QWidget*> reached;
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(keys->window()->focusWidget(), Qt::Key_Tab);
            reached.push_back(keys->window()->focusWidget());
            if (reached.back() == keys->KeyRemMemo) break;
        }
        const auto at = [&](QWidget* w) {
            return std::find(reached.begin(), reached.end(), w) - reached.begin();
        };
        ASSERT_EQ(reached.back(), keys->KeyRemMemo) << "Tab left the fields before the remark";
        // The counts beside the type come next (those that take input), before the locking.
        for (QWidget* count :
             {static_cast<QWidget*>(keys->KeyInventoryEd), static_cast<QWidget*>(keys->KeyTotalEd)}) {
            if (count->isEnabled() && count->isVisible() && (count->focusPolicy() & Qt::TabFocus)) {
                EXPECT_LT(at(count), at(keys->LockNrEd)) << count->objectName().toStdString();
            }
        }
        EXPECT_LT(at(keys->AreaCombo), at(line.hook));
        EXPECT_LT(at(line.hook), at(line.count));
        EXPECT_LT(at(line.count), at(line.total));
        EXPECT_LT(at(line.total), at(keys->KeyRemMemo));
        for (QWidget* w : reached)
            EXPECT_FALSE(keys->LinkPageControl->isAncestorOf(w)) << "a link list before the remark";
        keys->CancelBtn->click();
    }

    // The holders grid of the second key: one row, Down selects it.
    auto* keys = card<TFrameKeys>(pgKeys);
    ASSERT_EQ(keys->OwnersGrid->rowCount(), 1);
    keys->OwnersGrid->clearSelection();
    keys->OwnersGrid->setFocus(Qt::TabFocusReason);
    QTest::keyClick(keys->OwnersGrid, Qt::Key_Down);
    EXPECT_TRUE(keys->OwnersGrid->selectionModel()->isRowSelected(0));
    ASSERT_NE(keys->selectedHolding(), nullptr);
    EXPECT_EQ(keys->selectedHolding()->HolderID, eva);
    for (QWidget* b : {static_cast<QWidget*>(keys->KeyGotoMaBtn), static_cast<QWidget*>(keys->KeyReturnBtn),
                       static_cast<QWidget*>(keys->KeyLostBtn)})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
}

// Older data (holder lines without GUID): a return started and cancelled on the transfer page
// leaves the card with rows the file has, so the same holding is returned on a second try.
TEST_F(KeysCardRunThrough, AHoldingOfOlderDataIsReturnedAfterACancelledTransfer) {
    (void)makeUserWithAllRights();
    const int64_t cabinet = item(rcKeyCabinet, {{"n", "Schrank Flur"}});
    const int64_t keyId = item(rcKey, {{"n", "HS Alt"}, {"cnt", "1"}, {"total", "3"}});
    const int64_t eva = item(rcPerson, {{"n", "Eva"}});
    const int64_t otto = item(rcPerson, {{"n", "Otto"}});
    link(keyId, cabinet);
    link(keyId, eva);
    link(keyId, otto);
    for (const auto& [a, b] : {std::pair{keyId, cabinet}, std::pair{cabinet, keyId}}) {
        db().setLinkSetting(a, b, "ct", "1");
        db().setLinkSetting(a, b, "tl", "3");
    }
    db().setItemField(keyId, "own",
                      "E" + QByteArray::number(eva) + "=1|2024-01-02;E" + QByteArray::number(otto) +
                          "=1|2024-02-03");
    ASSERT_EQ(db().saveDB(), rOk);
    ASSERT_NO_FATAL_FAILURE(startAndLogIn());
    TFrameKeys* keys = openKeysPage();
    ASSERT_NE(keys, nullptr);
    keys->refreshList();
    keys->showItem(keyId);
    const auto selectOtto = [keys, otto] {
        for (int r = 0; r < keys->OwnersGrid->rowCount(); ++r) {
            keys->OwnersGrid->setCurrentCell(r, 0);
            keys->OwnersGrid->selectRow(r);
            if (keys->selectedHolding() && keys->selectedHolding()->HolderID == otto) return true;
        }
        return false;
    };
    ASSERT_TRUE(selectOtto());
    keys->KeyRetraction1->trigger();
    auto* transfer = card<TFrameTransfer>(pgTransfer);
    ASSERT_NE(transfer, nullptr);
    ASSERT_TRUE(transfer->controller().transferInProgress(false)) << lastMessage().toStdString();
    shown.queueAnswer(platform::mrYes); // "really cancel?"
    QTest::mouseClick(transfer->TransferCancelBtn, Qt::LeftButton);
    ASSERT_FALSE(transfer->controller().transferInProgress(false));

    // Back on the keys page without clicking the key again: the second try reaches the page.
    clickTab(pgKeys);
    ASSERT_EQ(keys->currentItem(), keyId);
    ASSERT_TRUE(selectOtto());
    const size_t messages = shown.requests.size();
    keys->KeyRetraction1->trigger();
    ASSERT_TRUE(transfer->controller().transferInProgress(false))
        << (shown.requests.size() > messages ? lastMessage().toStdString() : std::string("nothing said"));
    EXPECT_EQ(transfer->OldOwnerCombo->currentData().toLongLong(), otto);
    struct NoReceipts final : TReceiptHooks {
        void runReceiptsOfTransfer(const TTransferReceiptRequest&, QWidget*) override {}
    };
    installReceiptHooks(std::make_unique<NoReceipts>());
    transfer->PrintCheck->setChecked(true);
    QTest::mouseClick(transfer->TransferApplyBtn, Qt::LeftButton);
    installReceiptHooks(nullptr);
    QStringList said;
    for (size_t i = messages; i < shown.requests.size(); ++i) said << shown.requests[i].message;
    EXPECT_FALSE(transfer->controller().transferInProgress(false)) << said.join(u'|').toStdString();
    EXPECT_EQ(createOwnersInfoList(mainDB(), keyId, otto, true)->Count(), 0) << "Otto's copy is back";
    EXPECT_EQ(createOwnersInfoList(mainDB(), keyId, eva, true)->Count(), 1) << "Eva keeps hers";
    EXPECT_EQ(mainDB().getItemField(keyId, "cnt"), "2");
}

// The holder of an issue picked on the persons card: "Ausgeben" there hands the person to the
// movement waiting on the transfer page, which shows it chosen; no "finish first" follows.
TEST_F(KeysCardRunThrough, APersonPickedForTheTransferPageIsTakenOver) {
    (void)makeUserWithAllRights();
    const int64_t keyId = item(rcKey, {{"n", "HS Flur"}, {"cnt", "3"}, {"total", "3"}});
    const int64_t eva = item(rcPerson, {{"n", "Eva"}});
    ASSERT_EQ(db().saveDB(), rOk);
    TFrameTransfer* transfer = startIssueOf(keyId);
    ASSERT_NE(transfer, nullptr);
    QTest::mouseClick(transfer->TransferGoNewOwnerBtn, Qt::LeftButton);
    ASSERT_EQ(form()->currentPage(), pgPersons);
    ASSERT_TRUE(transfer->personPickPending());
    auto* persons = card<TFramePersons>(pgPersons);
    ASSERT_NE(persons, nullptr);
    persons->refreshList();
    persons->showItem(eva);
    const size_t messages = shown.requests.size();
    ASSERT_TRUE(persons->transferBtnClick());
    EXPECT_EQ(form()->currentPage(), pgTransfer);
    EXPECT_EQ(shown.requests.size(), messages) << "no message: " << lastMessage().toStdString();
    EXPECT_FALSE(transfer->personPickPending());
    EXPECT_TRUE(transfer->controller().transferInProgress(false));
    EXPECT_EQ(transfer->NewOwnerCombo->currentData().toLongLong(), eva);
    QTest::mouseClick(transfer->TransferCancelBtn, Qt::LeftButton);
}

// The clerk of an issue picked on the users card: "Übergabe" there, a double click on a user in
// the list, or a click on a user and back to the transfer page hands the user to the movement
// waiting there.
TEST_F(KeysCardRunThrough, AUserPickedAsClerkIsTakenOverByButtonDoubleClickOrReturn) {
    (void)makeUserWithAllRights();
    const int64_t bernd = makeLoginUser(db(), "Bernd", QStringLiteral("b"));
    const int64_t carla = makeLoginUser(db(), "Carla", QStringLiteral("c"));
    const int64_t dora = makeLoginUser(db(), "Dora", QStringLiteral("d"));
    const int64_t keyId = item(rcKey, {{"n", "HS Flur"}, {"cnt", "3"}, {"total", "3"}});
    ASSERT_EQ(db().saveDB(), rOk);
    TFrameTransfer* transfer = startIssueOf(keyId);
    ASSERT_NE(transfer, nullptr);
    EXPECT_EQ(transfer->UserEd->text(), QStringLiteral("Anna"));

    enum class Way { Button, DoubleClick, ClickAndBack };
    const std::pair<Way, int64_t> ways[] = {
        {Way::Button, bernd}, {Way::DoubleClick, carla}, {Way::ClickAndBack, dora}};
    for (const auto& [way, wanted] : ways) {
        SCOPED_TRACE(static_cast<int>(way));
        transfer->TransferGoUserBtnClick();
        ASSERT_EQ(form()->currentPage(), pgUsers);
        ASSERT_TRUE(transfer->userPickPending());
        auto* users = card<TFrameUsers>(pgUsers);
        ASSERT_NE(users, nullptr);
        EXPECT_EQ(users->currentItem(), currentUserID()) << "the logged-in user is shown first";
        EXPECT_TRUE(users->TransferBtn->isVisible());
        const size_t messages = shown.requests.size();
        QListWidget* list = users->ListingFrame->ListBox;
        QListWidgetItem* row = nullptr;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(Qt::UserRole).toLongLong() == wanted) row = list->item(i);
        ASSERT_NE(row, nullptr);
        const QPoint at = list->visualItemRect(row).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        ASSERT_EQ(users->currentItem(), wanted);
        EXPECT_EQ(transfer->controller().order()->UserId, currentUserID())
            << "a click alone hands nothing over";
        switch (way) {
        case Way::Button:
            QTest::mouseClick(users->TransferBtn, Qt::LeftButton);
            break;
        case Way::DoubleClick:
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
            break;
        case Way::ClickAndBack:
            clickTab(pgTransfer);
            break;
        }
        EXPECT_EQ(form()->currentPage(), pgTransfer);
        EXPECT_EQ(shown.requests.size(), messages) << "no message: " << lastMessage().toStdString();
        EXPECT_FALSE(transfer->userPickPending());
        EXPECT_FALSE(users->pickForTransfer());
        EXPECT_FALSE(users->TransferBtn->isVisible());
        EXPECT_TRUE(transfer->controller().transferInProgress(false));
        ASSERT_NE(transfer->controller().order(), nullptr);
        EXPECT_EQ(transfer->controller().order()->UserId, wanted);
        EXPECT_EQ(transfer->UserEd->text(), QString::fromUtf8(mainDB().getCachedName(wanted)));
        // The next pick starts from the logged-in user again.
        transfer->controller().takePickedUser(currentUserID());
    }
    QTest::mouseClick(transfer->TransferCancelBtn, Qt::LeftButton);
}

// At the normal size and two zoom steps, in German and in English, and after zooming back: the
// type box is as wide as its longest type at the font of the moment, and the holders grid shows
// every column, the remark's title whole, without a horizontal scroll bar.
TEST_F(KeysCardRunThrough, TheTypeBoxAndTheHoldersFitAtEachZoomStepInBothLanguages) {
    TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    const int64_t key = item(rcKey, {{"n", "HS Flur"}, {"cnt", "1"}, {"total", "1"}});
    startLoggedIn();
    TFrameKeys* keys = openKeysPage();
    ASSERT_NE(keys, nullptr);
    keys->refreshList();
    keys->showItem(key);
    // The normal size of a screen of 1600 × 1000 (the test screen is smaller and would zoom out).
    const int normal = 12;
    for (const int windowWidth : {1400, 1200})
        for (const uint8_t lang : {kLangGerman, kLangEnglish}) {
            form()->resize(windowWidth, 800);
            ASSERT_TRUE(form()->retextAll(lang));
            for (const int step : {0, 1, 2, 1, 0}) {
                SCOPED_TRACE(testing::Message()
                             << "window " << windowWidth << ", language " << int(lang) << ", step " << step);
                gZoomer().setZoomFontSize(normal + 2 * step, true);
                // The window lays its pages out again, the grid's header follows.
                for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
                // A box made now at this font shows what the type box needs.
                QComboBox probe;
                probe.setFont(keys->KeyTypeCombo->font());
                for (int i = 0; i < keys->KeyTypeCombo->count(); ++i)
                    probe.addItem(keys->KeyTypeCombo->itemText(i));
                probe.setSizeAdjustPolicy(QComboBox::AdjustToContents);
                EXPECT_GE(keys->KeyTypeCombo->width(), probe.sizeHint().width());
                EXPECT_EQ(keys->EdPanel->horizontalScrollBar()->maximum(), 0) << "the fields fit their panel";
                QTableWidget* grid = keys->OwnersGrid;
                EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0) << "no horizontal scrolling";
                const int last = grid->columnCount() - 1;
                EXPECT_LE(grid->columnViewportPosition(last) + grid->columnWidth(last),
                          grid->viewport()->width());
                const QString remark = grid->horizontalHeaderItem(last)->text();
                EXPECT_GE(grid->columnWidth(last),
                          grid->horizontalHeader()->fontMetrics().horizontalAdvance(remark))
                    << remark.toStdString();
            }
        }
}

// A bunch at the normal size and two zoom steps, in German and in English: every tab under the
// list shows its whole caption, and the name field is labelled for a bunch.
TEST_F(KeysCardRunThrough, ABunchShowsItsTabsWholeAtEachZoomStepInBothLanguages) {
    TEnglishProgram english;
    ASSERT_TRUE(english.loaded());
    const int64_t bunch = item(rcKeyBunch, {{"n", "Bund Hausmeister"}});
    const int64_t key = item(rcKey, {{"n", "HS Flur"}, {"cnt", "0"}, {"total", "1"}, {"kt", "4"}});
    const int64_t person = item(rcPerson, {{"n", "Berg, Ida"}});
    // The key is on the bunch, which Ida holds.
    db().setItemField(key, "own", "H" + QByteArray::number(bunch) + "=1|2024-01-02||||B7");
    db().setItemField(bunch, "own", "E" + QByteArray::number(person) + "=1|2024-02-03|2024-12-31|Vertretung");
    link(bunch, key);
    link(bunch, person);
    startLoggedIn();
    TFrameKeys* keys = openKeysPage();
    ASSERT_NE(keys, nullptr);
    keys->refreshList();
    keys->showItem(bunch);
    ASSERT_GE(keys->LinkPageControl->indexOf(keys->LinkKeysSheet), 0);
    ASSERT_EQ(keys->OwnersGrid->rowCount(), 1);
    // The sorted list: the bunch by its name before the master key.
    ASSERT_EQ(keys->ListingFrame->ListBox->count(), 2);
    EXPECT_EQ(keys->ListingFrame->ListBox->item(0)->data(Qt::UserRole).toLongLong(), bunch);
    const QString shots = qEnvironmentVariable("CLAVORA_SCREENSHOTS");
    const int normal = 12;
    for (const int windowWidth : {1400, 1024})
        for (const uint8_t lang : {kLangGerman, kLangEnglish}) {
            form()->resize(windowWidth, 800);
            ASSERT_TRUE(form()->retextAll(lang));
            for (const int step : {0, 1, 2, 0}) {
                SCOPED_TRACE(testing::Message()
                             << "window " << windowWidth << ", language " << int(lang) << ", step " << step);
                gZoomer().setZoomFontSize(normal + 2 * step, true);
                for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
                if (!shots.isEmpty())
                    form()->grab().save(
                        shots + QStringLiteral("/bunch-%1-%2-%3.png").arg(windowWidth).arg(int(lang)).arg(step));
                EXPECT_EQ(keys->NameLabel->text(), UnitCV100::GetText(86) + u':');
                // No tab scrolled out of the row, each with the start of its caption at least.
                const QTabBar* bar = keys->LinkPageControl->tabBar();
                ASSERT_EQ(bar->count(), 4);
                for (int i = 0; i < bar->count(); ++i) {
                    SCOPED_TRACE(bar->tabText(i).toStdString());
                    EXPECT_TRUE(bar->rect().contains(bar->tabRect(i)));
                    EXPECT_GE(bar->tabRect(i).width(), bar->fontMetrics().horizontalAdvance(bar->tabText(i).left(4)));
                    EXPECT_EQ(bar->tabToolTip(i), bar->tabText(i).trimmed());
                }
            }
        }
    gZoomer().setZoomFontSize(normal, true);
}

} // namespace
} // namespace clavora::test
