// The keys card as a user drives it offscreen: its states and buttons, a new record that
// starts from empty fields, a bunch, the holders grid with its seek box and the enabling of
// the holder actions by kind of holder, the cabinet lines, and the identified-copies window.
#include "KeysCardFixture.h"
#include "cards/LinkingFrameUnit.h"
#include "cards/ListingFrameUnit.h"
#include "handover/CabInFrameUnit.h"
#include "handover/FrameKeysUnit.h"
#include "handover/HandoverHooksInstallUnit.h"
#include "handover/IventurFormUnit.h"
#include "handover/KeysCardTextsUnit.h"
#include "shell/SubsystemHooksUnit.h"
#include "handover/StampedKeysFrameUnit.h"
#include "domain/UnitCV100DataFolder.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/LngUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ShellServicesFixture.h"
#include "shell/ZoomUnit.h"
#include "support/FolderDigest.h"
#include <QFile>
#include <QFileInfo>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace clavora::test {
namespace {

class FrameKeysTest : public KeysCardFixture {
protected:
    void SetUp() override {
        KeysCardFixture::SetUp();
        card = std::make_unique<TFrameKeys>();
        card->resize(1200, 800);
        card->show();
        card->initFrame();
        card->refreshList();
    }
    void TearDown() override {
        card.reset();
        KeysCardFixture::TearDown();
    }
    bool letter(char c) { return static_cast<TPageFrame&>(*card).letterCommand(QLatin1Char(c)); }
    void save() { QTest::mouseClick(card->SaveBtn, Qt::LeftButton); }
    int rowOf(int32_t ownerType) {
        for (int r = 0; r < card->OwnersGrid->rowCount(); ++r) {
            card->selectHoldingRow(r);
            if (card->selectedHolding() && card->selectedHolding()->OwnerType == ownerType) return r;
        }
        return -1;
    }
    // Closes the next dialog that opens (its object name in m_closed).
    QString closeNextDialog() {
        m_closed.clear();
        auto* timer = new QTimer(card.get());
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) {
                    m_closed = d->objectName();
                    d->reject();
                    timer->deleteLater();
                    return;
                }
        });
        timer->start(5);
        return m_closed;
    }
    std::unique_ptr<TFrameKeys> card;
    QString m_closed;
};

TEST_F(FrameKeysTest, BrowsingAndEditingShowTheirButtonsAndFields) {
    EXPECT_TRUE(card->NewBtn->isVisible());
    EXPECT_FALSE(card->EdBtn->isVisible()) << "no record shown";
    EXPECT_FALSE(card->TransferBtn->isEnabled());
    EXPECT_FALSE(card->PrintBtn->isVisible()) << "nothing to print";
    const int64_t key = savedKey(QStringLiteral("HS 1"), 3, cab);
    card->refreshList();
    card->showItem(key);
    EXPECT_TRUE(card->EdBtn->isVisible());
    EXPECT_TRUE(card->KeyStampBtn->isVisible());
    EXPECT_TRUE(card->PrintBtn->isVisible()) << "the print button with its menu";
    EXPECT_TRUE(card->TransferBtn->isEnabled());
    EXPECT_TRUE(card->KeyNameEd->isReadOnly());
    EXPECT_EQ(card->KeyTotalEd->text(), QStringLiteral("3"));
    ASSERT_TRUE(letter('E'));
    EXPECT_EQ(card->editState(), csEditing);
    EXPECT_FALSE(card->NewBtn->isVisible());
    EXPECT_FALSE(card->KeyStampBtn->isVisible());
    EXPECT_FALSE(card->PrintBtn->isVisible());
    EXPECT_TRUE(card->SaveBtn->isVisible());
    EXPECT_FALSE(card->KeyNameEd->isReadOnly());
    EXPECT_TRUE(card->KeyInventoryEd->isReadOnly()) << "the available count is never typed";
    EXPECT_FALSE(card->KeyTotalEd->isReadOnly());
    EXPECT_FALSE(card->ListingFrame->isEnabled());
    EXPECT_EQ(card->CabInFrame->lineCount(), 2) << "one empty line more while editing";
    // Only the cylinders' check list offers the choice by copied locking numbers.
    EXPECT_TRUE(card->LinkCylsFrame->SelectByClipboardLockNr1->isVisible());
    EXPECT_FALSE(card->LinkDoorsFrame->SelectByClipboardLockNr1->isVisible());
    EXPECT_FALSE(card->LinkGroupsFrame->SelectByClipboardLockNr1->isVisible());
    card->KeyTotalEd->setText(QStringLiteral("5"));
    save();
    EXPECT_EQ(card->editState(), csBrowsing);
    EXPECT_EQ(db().getItemField(key, "total"), "5");
    EXPECT_EQ(db().getItemField(key, "cnt"), "5");
}

// While editing, Tab passes over the locked counts: the available count is never typed, and
// a bunch's total comes from its keys. Browsing, every count takes the focus.
TEST_F(FrameKeysTest, TabPassesOverTheCountsLockedWhileEditing) {
    const int64_t key = savedKey(QStringLiteral("HS 1"), 3, cab);
    TKeyFields bf = keyFields(QStringLiteral("Bund"));
    bf.recordClass = rcKeyBunch;
    const int64_t bunch = service.save(0, bf).id;
    card->refreshList();
    // The fields Tab reaches from the name until it leaves the fields or comes round again.
    const auto tabStops = [this] {
        QList<QWidget*> reached;
        card->KeyNameEd->setFocus();
        for (int i = 0; i < 30; ++i) {
            QWidget* from = card->window()->focusWidget();
            QTest::keyClick(from, Qt::Key_Tab);
            QWidget* to = card->window()->focusWidget();
            if (!to || to == from || to == card->KeyNameEd || !card->EdContent->isAncestorOf(to)) break;
            reached << to;
        }
        return reached;
    };
    struct Case {
        const char* what;
        int64_t record;
        bool edit;
        bool inventory, total;
    };
    for (const Case& c : {Case{"browsing a key", key, false, true, true}, Case{"editing a key", key, true, false, true},
                          Case{"editing a bunch", bunch, true, false, false}}) {
        SCOPED_TRACE(c.what);
        card->showItem(c.record);
        if (c.edit) {
            ASSERT_TRUE(letter('E'));
        }
        const QList<QWidget*> reached = tabStops();
        EXPECT_EQ(reached.contains(card->KeyInventoryEd), c.inventory);
        EXPECT_EQ(reached.contains(card->KeyTotalEd), c.total);
        if (c.edit) QTest::mouseClick(card->CancelBtn, Qt::LeftButton);
    }
}

// The area box offers, when it drops down, the areas of all keys and bunches as the file holds
// them now, each once; the text typed stays.
TEST_F(FrameKeysTest, TheAreaBoxOffersTheAreasOfKeysAndBunches) {
    const int64_t key = savedKey(QStringLiteral("HS 1"), 1);
    item(rcKey, {{"n", "K2"}, {"area", "Nord"}});
    item(rcKey, {{"n", "K3"}, {"area", " nord "}});
    item(rcKeyBunch, {{"n", "B1"}, {"area", "West"}});
    const int64_t gone = item(rcKey, {{"n", "K4"}, {"area", "Alt"}});
    item(rcPerson, {{"n", "P"}, {"area", "Person"}});
    ASSERT_TRUE(db().deleteItem(gone));
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    card->refreshList();
    card->showItem(key);
    ASSERT_TRUE(letter('E'));
    card->AreaCombo->setEditText(QStringLiteral("Ost"));
    card->AreaCombo->showPopup();
    QStringList offered;
    for (int i = 0; i < card->AreaCombo->count(); ++i) offered << card->AreaCombo->itemText(i);
    card->AreaCombo->hidePopup();
    EXPECT_EQ(offered, (QStringList{QStringLiteral("Nord"), QStringLiteral("West")}));
    EXPECT_EQ(card->AreaCombo->currentText(), QStringLiteral("Ost"));
    QTest::mouseClick(card->CancelBtn, Qt::LeftButton);
}

// The holders grid: rows 22 high, every second one pale green, the remark as the row's hint,
// and a click on a column title sorts by it (digit runs as numbers), a second click turns the
// order round; the selected holding stays selected.
TEST_F(FrameKeysTest, TheHoldersGridSortsByAClickedTitleAndHintsTheRemark) {
    const int64_t key = savedKey(QStringLiteral("HS 1"), 5);
    const int64_t anna = item(rcPerson, {{"n", "Anna"}});
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    const auto hand = [&](const char* copy, const char* remark) {
        TTransferOrder o;
        o.ItemId = key;
        o.Count = 1;
        o.CopyId = QString::fromUtf8(copy);
        o.Remark = QString::fromUtf8(remark);
        o.Date = GetLocalPackedDate();
        setOrderEndpoints(o, tmIssue, anna, 0);
        ASSERT_TRUE(o.execute());
    };
    hand("A10", "zehn");
    hand("B1", "");
    hand("A2", "zwei");
    card->refreshList();
    card->showItem(key);
    QTableWidget* grid = card->OwnersGrid;
    ASSERT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->rowHeight(0), zoomY(22));
    EXPECT_TRUE(grid->alternatingRowColors());
    EXPECT_EQ(grid->palette().color(QPalette::AlternateBase), QColor(0xE8, 0xFF, 0xF0)) << "$F0FFE8";
    const auto column = [grid](int c) {
        QStringList texts;
        for (int r = 0; r < grid->rowCount(); ++r) texts << grid->item(r, c)->text();
        return texts;
    };
    for (int r = 0; r < grid->rowCount(); ++r)
        EXPECT_EQ(grid->item(r, 0)->toolTip(), grid->item(r, 5)->text().trimmed()) << r;

    card->selectHoldingRow(column(2).indexOf(QStringLiteral("B1")));
    QTest::mouseClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {},
                      QPoint(grid->horizontalHeader()->sectionViewportPosition(2) + 5, 5));
    EXPECT_EQ(column(2), (QStringList{QStringLiteral("A2"), QStringLiteral("A10"), QStringLiteral("B1")}));
    ASSERT_NE(card->selectedHolding(), nullptr);
    EXPECT_EQ(card->selectedHolding()->CopyID, QStringLiteral("B1"))
        << "the selection stays with its holding";
    EXPECT_EQ(grid->item(1, 0)->toolTip(), QStringLiteral("zehn")) << "the hint moves with its row";
    card->sortOwnersBy(2);
    EXPECT_EQ(column(2), (QStringList{QStringLiteral("B1"), QStringLiteral("A10"), QStringLiteral("A2")}));

    // A key without holders: no rows, nothing painted green.
    card->showItem(savedKey(QStringLiteral("HS 2"), 1));
    EXPECT_EQ(grid->rowCount(), 0);
    EXPECT_FALSE(grid->alternatingRowColors());
}

// A key made for a door opens the doors' check list with the door ticked; the save links them,
// and a tick taken away links nothing.
TEST_F(FrameKeysTest, ANewKeyForADoorShowsTheDoorTickedInTheCheckList) {
    const int64_t door = item(rcDoor, {{"n", "Tor"}});
    ASSERT_TRUE(db().flushCacheAndSaveDB());
    for (const bool keepTick : {true, false}) {
        SCOPED_TRACE(keepTick);
        ASSERT_TRUE(card->newKeyForDoor(keepTick ? QStringLiteral("Tor") : QStringLiteral("Tor 2"), 0, door));
        EXPECT_EQ(card->LinkPageControl->currentWidget(), card->LinkDoorsSheet);
        QListWidget* list = card->LinkDoorsFrame->CheckListBox;
        ASSERT_FALSE(list->isHidden()) << "the check list is open";
        QListWidgetItem* entry = nullptr;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->data(Qt::UserRole).toLongLong() == door) entry = list->item(i);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->checkState(), Qt::Checked);
        if (!keepTick) entry->setCheckState(Qt::Unchecked);
        save();
        ASSERT_EQ(card->editState(), csBrowsing);
        const int64_t key = card->currentItem();
        ASSERT_NE(key, 0);
        EXPECT_EQ(linksOf(key, rcDoor), keepTick ? std::vector<int64_t>{door} : std::vector<int64_t>{});
    }
}

// A new key starts from empty fields, but the minimum stock (and the key cut) of the key shown
// last stay, and the save stores them.
TEST_F(FrameKeysTest, ANewKeyStartsFromEmptyFieldsButKeepsTheMinimumStock) {
    const int64_t key = savedKey(QStringLiteral("Alt"), 2, cab);
    db().setItemField(key, "min", "3");
    ASSERT_EQ(db().saveDB(), rOk);
    card->refreshList();
    card->showItem(key);
    ASSERT_EQ(card->MinStockEd->text(), QStringLiteral("3"));
    ASSERT_TRUE(letter('N'));
    EXPECT_EQ(card->editState(), csNew);
    EXPECT_EQ(card->MinStockEd->text(), QStringLiteral("3")) << "the last key's minimum stock is kept";
    EXPECT_TRUE(card->KeyNameEd->text().isEmpty());
    EXPECT_EQ(card->KeyTotalEd->text(), QStringLiteral("1"));
    QTest::keyClicks(card->KeyNameEd, QStringLiteral("Neu"));
    save();
    const int64_t made = card->currentItem();
    ASSERT_NE(made, key);
    EXPECT_EQ(db().getItemField(made, "min"), "3");
    EXPECT_EQ(db().getItemField(made, "total"), "1");
}

TEST_F(FrameKeysTest, ANewBunchIsNamedAndKeepsItsKeysOnItsOwnSheet) {
    const QString keyLabel = wordKey().Text + u':', bunchLabel = UnitCV100::GetText(86) + u':';
    EXPECT_EQ(card->NameLabel->text(), keyLabel);
    // A new bunch given up: the empty card labels a key's name again.
    ASSERT_TRUE(card->newKey(rcKeyBunch, {}, 0));
    EXPECT_EQ(card->NameLabel->text(), bunchLabel);
    QTest::mouseClick(card->CancelBtn, Qt::LeftButton);
    EXPECT_EQ(card->editState(), csBrowsing);
    EXPECT_EQ(card->NameLabel->text(), keyLabel);
    EXPECT_EQ(card->LinkPageControl->currentWidget(), card->LinkDoorsSheet) << "the bunch's sheet went";
    ASSERT_TRUE(card->newKey(rcKeyBunch, {}, 0));
    EXPECT_EQ(card->NameLabel->text(), bunchLabel);
    EXPECT_EQ(card->KeyNameEd->text(), UnitCV100::GetText(85));
    EXPECT_FALSE(card->KeyTypeCombo->isEnabled()) << "a bunch has no type of its own";
    EXPECT_GE(card->LinkPageControl->indexOf(card->LinkKeysSheet), 0);
    save();
    const int64_t bunch = card->currentItem();
    ASSERT_EQ(db().getItemClass(bunch), rcKeyBunch);
    const int64_t key = savedKey(QStringLiteral("Am Bund"), 2, cab);
    (void)issue(key, bunch, 1, QStringLiteral("B7"), cab);
    card->refreshList();
    card->showItem(bunch);
    ASSERT_EQ(card->LinkKeysListBox->count(), 1);
    // The line as the key list shows the key, its identifiers on the bunch before the TAB.
    const QString line = card->LinkKeysListBox->item(0)->text();
    const QString listed = QString::fromUtf8(db().getCachedText(key, true));
    EXPECT_TRUE(line.contains(QStringLiteral("B7"))) << line.toStdString();
    if (listed.contains(u'\t')) {
        ASSERT_TRUE(line.contains(u'\t')) << line.toStdString();
        EXPECT_TRUE(line.left(line.indexOf(u'\t')).contains(QStringLiteral("B7"))) << line.toStdString();
        EXPECT_EQ(line.mid(line.indexOf(u'\t')), listed.mid(listed.indexOf(u'\t')));
    }
    EXPECT_NE(qobject_cast<TListItemDelegate*>(card->LinkKeysListBox->itemDelegate()), nullptr)
        << "striped rows, the part after the TAB right-aligned";
    EXPECT_FALSE(letter('D') && card->currentItem() != bunch) << "a bunch is not duplicated";
    EXPECT_EQ(card->NameLabel->text(), bunchLabel);
    card->showItem(key);
    EXPECT_LT(card->LinkPageControl->indexOf(card->LinkKeysSheet), 0);
    EXPECT_EQ(card->NameLabel->text(), keyLabel);
}

TEST_F(FrameKeysTest, HolderActionsAreEnabledByTheKindOfHolder) {
    const int64_t key = savedKey(QStringLiteral("K"), 5, cab);
    TKeyFields bf = keyFields(QStringLiteral("Bund"));
    bf.recordClass = rcKeyBunch;
    const int64_t bunch = service.save(0, bf).id;
    (void)issue(key, person, 1, QString(), cab);
    (void)issue(key, bunch, 1, QString(), cab);
    defect(key, QStringLiteral("9"), cab);
    card->refreshList();
    card->showItem(key);
    ASSERT_EQ(card->OwnersGrid->rowCount(), 3);
    struct Case {
        int32_t type;
        bool gotoHolder, ret, lost, found;
    };
    for (const Case& c : {Case{owAPerson, true, true, true, false}, Case{owBunch, false, true, true, false},
                          Case{owDamaged, false, false, false, false}}) {
        SCOPED_TRACE(c.type);
        ASSERT_GE(rowOf(c.type), 0);
        EXPECT_EQ(card->KeyGotoMaBtn->isEnabled(), c.gotoHolder);
        EXPECT_EQ(card->KeyReturnBtn->isEnabled(), c.ret);
        EXPECT_EQ(card->KeyLostBtn->isEnabled(), c.lost);
        EXPECT_EQ(card->KeyFoundBtn->isEnabled(), c.found);
        EXPECT_EQ(card->NotDamaged1->isEnabled(), c.type == owDamaged);
    }
    // Without the lost and defective lines the defect is neither listed nor selectable.
    card->ShowDefectAndLostKeys->trigger();
    EXPECT_EQ(card->OwnersGrid->rowCount(), 2);
    EXPECT_LT(rowOf(owDamaged), 0);
    // While the card edits, nothing is offered.
    ASSERT_GE(rowOf(owAPerson), 0);
    ASSERT_TRUE(letter('E'));
    EXPECT_EQ(card->holderActions(), 0u);
    EXPECT_FALSE(card->KeyReturnBtn->isEnabled());
    QTest::mouseClick(card->CancelBtn, Qt::LeftButton);

    // The return from the card starts on the transfer page; the revocation of a defect is
    // booked at once and shows the key again.
    FakeHost host;
    TShellServices services{shown, host};
    setShellServices(&services);
    card->ShowDefectAndLostKeys->trigger();
    ASSERT_GE(rowOf(owAPerson), 0);
    QTest::mouseClick(card->KeyReturnBtn, Qt::LeftButton);
    ASSERT_NE(host.existing(pgTransfer), nullptr);
    ASSERT_EQ(host.existing(pgTransfer)->transfers.size(), 1u);
    EXPECT_EQ(host.existing(pgTransfer)->transfers[0].mode, tmReturn);
    EXPECT_EQ(host.existing(pgTransfer)->transfers[0].holder, person);
    EXPECT_EQ(card->OwnersGrid->rowCount(), 3) << "nothing booked yet";
    EXPECT_EQ(card->KeyInventoryEd->text(), QStringLiteral("2"));
    ASSERT_GE(rowOf(owDamaged), 0);
    yes();
    ASSERT_TRUE(card->revokeDefect());
    EXPECT_EQ(card->KeyInventoryEd->text(), QStringLiteral("3"));
    setShellServices(nullptr);
}

// "Defekt widerrufen" on older data gives the key's lines their GUIDs first; when the booking is
// then refused (its cabinet held at another workstation), the grid shows the lines as the file
// has them, the same line selected, so that the next command finds it.
TEST_F(FrameKeysTest, ARefusedRevocationOnOlderDataLeavesItsLineToBeFoundAgain) {
    const int64_t key = savedKey(QStringLiteral("K"), 5, cab);
    db().setItemField(key, "own",
                      "E" + QByteArray::number(person) + "=1|2024-01-02;G0=1|2024-02-03||||9|||" +
                          QByteArray::number(cab));
    link(key, person);
    ASSERT_EQ(db().saveDB(), rOk);
    FakeHost host;
    TShellServices services{shown, host};
    setShellServices(&services);
    card->refreshList();
    card->showItem(key);
    ASSERT_GE(rowOf(owDamaged), 0);
    ASSERT_TRUE(card->selectedHolding()->GUID.isEmpty());
    ASSERT_NO_FATAL_FAILURE(holdElsewhere(cab));
    yes();
    EXPECT_FALSE(card->revokeDefect());
    ASSERT_NO_FATAL_FAILURE(releaseElsewhere());
    const TOwnerInfo* selected = card->selectedHolding();
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->OwnerType, owDamaged);
    EXPECT_FALSE(selected->GUID.isEmpty()) << "the row as the file has it now";
    EXPECT_EQ(createOwnersInfoList(*reopen(), key, 0, true)->Count(), 2) << "nothing booked";
    for (int r = 0; r < card->OwnersGrid->rowCount(); ++r) {
        ASSERT_TRUE(card->selectHoldingRow(r));
        EXPECT_FALSE(card->selectedHolding()->GUID.isEmpty()) << "row " << r << " as the file has it";
    }
    // The person's line, whose GUID came with the refused revocation, is found by a return.
    ASSERT_GE(rowOf(owAPerson), 0);
    const size_t messages = shown.requests.size();
    QTest::mouseClick(card->KeyReturnBtn, Qt::LeftButton);
    ASSERT_NE(host.existing(pgTransfer), nullptr);
    ASSERT_EQ(host.existing(pgTransfer)->transfers.size(), 1u);
    EXPECT_FALSE(host.existing(pgTransfer)->transfers[0].guid.isEmpty());
    EXPECT_EQ(shown.requests.size(), messages) << "nothing refused";
    // And the defect itself once the cabinet is free.
    ASSERT_GE(rowOf(owDamaged), 0);
    yes();
    EXPECT_TRUE(card->revokeDefect());
    EXPECT_EQ(createOwnersInfoList(*reopen(), key, 0, true)->Count(), 1) << "the defect is back in the cabinet";
    setShellServices(nullptr);
}

// Showing a key fills its holders grid and its door list once each, for that key's own links.
TEST_F(FrameKeysTest, ShowingAKeyFillsItsHoldersAndDoorsOnce) {
    const int64_t first = savedKey(QStringLiteral("K1"), 2, cab);
    const int64_t key = savedKey(QStringLiteral("K2"), 3, cab);
    (void)issue(key, person, 1, QString(), cab);
    link(key, door);
    ASSERT_EQ(db().saveDB(), rOk);
    card->refreshList();
    card->showItem(first);
    // Rows come into each list once per fill (the key has one holder and one door).
    int holderFills = 0, doorFills = 0;
    const QMetaObject::Connection holders = QObject::connect(
        card->OwnersGrid->model(), &QAbstractItemModel::rowsInserted, card.get(), [&] { ++holderFills; });
    const QMetaObject::Connection doors = QObject::connect(
        card->LinkDoorsFrame->Listbox->model(), &QAbstractItemModel::rowsInserted, card.get(), [&] { ++doorFills; });
    card->showItem(key);
    QObject::disconnect(holders);
    QObject::disconnect(doors);
    EXPECT_EQ(holderFills, 1);
    EXPECT_EQ(doorFills, 1);
    EXPECT_EQ(card->OwnersGrid->rowCount(), 1);
    EXPECT_EQ(card->LinkDoorsFrame->Listbox->count(), 1);
}

// "Quittung/Beleg anzeigen" on the holders grid: offered for a holding with a recorded
// document, which opens through the desktop's opener; a missing file asks for a new receipt.
TEST_F(FrameKeysTest, TheHoldersMenuShowsTheReceiptOfAHolding) {
    shellGlobals().documentsFolder = dir.filePath(QStringLiteral("Docs/"));
    const int64_t key = savedKey(QStringLiteral("K"), 5, cab);
    const QString line = issue(key, person, 1, QStringLiteral("A1"), cab);
    ASSERT_FALSE(line.isEmpty());
    TDoneTransfersList done;
    ASSERT_NE(done.addDone(key, QUuid::fromString(line), QString()), nullptr);
    ASSERT_TRUE(done.recordDocument(QStringLiteral("0004"), GetLocalPackedDate(), QUuid::createUuid(), tmIssue));
    card->refreshList();
    card->showItem(key);
    ASSERT_GE(rowOf(owAPerson), 0);
    ASSERT_TRUE(card->ShowReceipt1->isEnabled());
    const TOwnerInfo* holding = card->selectedHolding();
    const QString receipt = documentsSubFolder(holding->DocDate.left(4), true) + QStringLiteral("2026-01-02 08.00 #0004 ") +
                            holding->DocGUID + QStringLiteral(".pdf");
    QStringList opened;
    const TUrlOpener previous = setUrlOpener([&](const QString& path, bool) {
        opened << path;
        return true;
    });
    shown.queueAnswer(platform::mrCancel);
    EXPECT_FALSE(card->showHoldingReceipt()) << "not kept yet: asked for a new one, cancelled";
    EXPECT_EQ(lastMessage(), GetLngTextCr(97) + u'\r' + UnitCV100::GetText(153));
    {
        QFile f(receipt);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    card->ShowReceipt1->trigger();
    EXPECT_EQ(opened, QStringList{QFileInfo(receipt).absoluteFilePath()});
    setUrlOpener(previous);

    (void)issue(key, person, 1, QStringLiteral("A2"), cab);
    card->showItem(key);
    for (int r = 0; r < card->OwnersGrid->rowCount(); ++r) {
        card->selectHoldingRow(r);
        if (card->selectedHolding() && card->selectedHolding()->CopyID == QStringLiteral("A2")) break;
    }
    EXPECT_FALSE(card->ShowReceipt1->isEnabled()) << "no document recorded for that holding";
}

TEST_F(FrameKeysTest, TheSeekBoxFiltersTheHoldersAndTurnsYellow) {
    const int64_t key = savedKey(QStringLiteral("K"), 5, cab);
    const int64_t huber = item(rcPerson, {{"n", "Huber"}});
    ASSERT_EQ(db().saveDB(), rOk);
    (void)issue(key, person, 1, QStringLiteral("X-12"), cab);
    (void)issue(key, huber, 1, QString(), cab);
    card->refreshList();
    card->showItem(key);
    ASSERT_EQ(card->OwnersGrid->rowCount(), 2);
    QTest::keyClicks(card->OwnerSeekEd, QStringLiteral("x-1"));
    EXPECT_EQ(card->OwnersGrid->rowCount(), 1);
    EXPECT_EQ(card->OwnersGrid->item(0, 0)->text(), QStringLiteral("Meier"));
    EXPECT_FALSE(card->OwnerSeekEd->styleSheet().isEmpty());
    card->OwnerSeekEd->clear();
    EXPECT_EQ(card->OwnersGrid->rowCount(), 2);
    EXPECT_TRUE(card->OwnerSeekEd->styleSheet().isEmpty());
    EXPECT_EQ(card->selectHolderRow(key, huber, {}, {}, 0), 1);
    EXPECT_EQ(card->selectedHolding()->HolderID, huber);

    // The holders menu keeps its view items in its "Ansicht" submenu; "alle Eintr\u00E4ge
    // anzeigen" empties the seek box and lists every holding again.
    EXPECT_EQ(card->Ansicht1->title(), QStringLiteral("Ansicht"));
    EXPECT_TRUE(card->KeyOwnersPopup->actions().contains(card->Ansicht1->menuAction()));
    EXPECT_EQ(card->Ansicht1->actions(),
              (QList<QAction*>{card->ShowAllEntries, card->ShowDefectAndLostKeys, card->ShowClock1}));
    QTest::keyClicks(card->OwnerSeekEd, QStringLiteral("x-1"));
    ASSERT_EQ(card->OwnersGrid->rowCount(), 1);
    card->ShowAllEntries->trigger();
    EXPECT_TRUE(card->OwnerSeekEd->text().isEmpty());
    EXPECT_EQ(card->OwnersGrid->rowCount(), 2);
}

// A record shown again lists every holder; a key the list's seek text hides is shown with the
// seek text cleared, so that the list holds it; a bunch's counts are never typed.
TEST_F(FrameKeysTest, ShowingAKeyClearsTheFiltersThatWouldHideItAndABunchKeepsItsCounts) {
    const int64_t alpha = savedKey(QStringLiteral("Alpha"), 5, cab);
    const int64_t beta = savedKey(QStringLiteral("Beta"), 5, cab);
    const int64_t huber = item(rcPerson, {{"n", "Huber"}});
    ASSERT_EQ(db().saveDB(), rOk);
    (void)issue(alpha, person, 1, QString(), cab);
    (void)issue(alpha, huber, 1, QString(), cab);
    card->refreshList();
    ASSERT_TRUE(card->gotoItem(alpha));
    QTest::keyClicks(card->OwnerSeekEd, QStringLiteral("Hub"));
    ASSERT_EQ(card->OwnersGrid->rowCount(), 1);
    card->showItem(alpha);
    EXPECT_TRUE(card->OwnerSeekEd->text().isEmpty());
    EXPECT_EQ(card->OwnersGrid->rowCount(), 2);

    card->ListingFrame->SeekCombo->setEditText(QStringLiteral("Alpha"));
    ASSERT_EQ(card->ListingFrame->ListBox->count(), 1);
    ASSERT_TRUE(card->gotoItem(beta));
    EXPECT_TRUE(card->ListingFrame->SeekCombo->currentText().isEmpty());
    EXPECT_EQ(card->ListingFrame->ListBox->count(), 2);
    EXPECT_EQ(card->selectedItemId(), beta);

    TKeyFields bf = keyFields(QStringLiteral("Bund"));
    bf.recordClass = rcKeyBunch;
    const int64_t bunch = service.save(0, bf).id;
    card->refreshList();
    ASSERT_TRUE(card->gotoItem(bunch));
    ASSERT_TRUE(letter('E'));
    EXPECT_TRUE(card->KeyTotalEd->isReadOnly());
    EXPECT_TRUE(card->MinStockEd->isReadOnly());
    QTest::mouseClick(card->CancelBtn, Qt::LeftButton);
    ASSERT_TRUE(card->gotoItem(alpha));
    ASSERT_TRUE(letter('E'));
    EXPECT_FALSE(card->KeyTotalEd->isReadOnly()) << "a key's own counts are typed";
    QTest::mouseClick(card->CancelBtn, Qt::LeftButton);

    EXPECT_EQ(card->EdBtn->toolTip(), QStringLiteral("Bearbeiten"));
    EXPECT_EQ(card->PrintBtn->toolTip(), QStringLiteral("Liste drucken ..."));
    EXPECT_EQ(card->LinkGroupsFrame->Listbox->toolTip(),
              QStringLiteral("Doppelklick zeigt die markierte Gruppe"));
    EXPECT_EQ(card->LinkCylsFrame->Listbox->toolTip(),
              QStringLiteral("Doppelklick zeigt den markierten Zylinder"));
}

// Issuing asks first when no copy is left; the issue itself is the transfer page's (without a
// main window there is none, so nothing more happens here).
TEST_F(FrameKeysTest, IssuingAsksAboutAnEmptyStockFirst) {
    const int64_t key = savedKey(QStringLiteral("K"), 1, cab);
    (void)issue(key, person, 1, QString(), cab);
    card->refreshList();
    card->showItem(key);
    const size_t before = shown.requests.size();
    shown.queueAnswer(platform::mrCancel);
    QTest::mouseClick(card->TransferBtn, Qt::LeftButton);
    ASSERT_EQ(shown.requests.size(), before + 1);
    EXPECT_EQ(lastMessage(), UnitCV100::GetText(111)) << "no copy left: asked first";
    yes();
    QTest::mouseClick(card->TransferBtn, Qt::LeftButton);
    ASSERT_EQ(shown.requests.size(), before + 2);
    EXPECT_EQ(lastMessage(), UnitCV100::GetText(111));
    EXPECT_TRUE(db().getItemField(key, "cnt") == "0") << "nothing booked";
}

TEST_F(FrameKeysTest, TheCabinetLinesAreSavedWithTheKey) {
    ASSERT_TRUE(letter('N'));
    QTest::keyClicks(card->KeyNameEd, QStringLiteral("Mit Haken"));
    card->KeyTotalEd->setText(QStringLiteral("2"));
    const TCabInFrame::TLine& line = card->CabInFrame->line(0);
    line.cabinet->setCurrentIndex(line.cabinet->findData(QVariant::fromValue<qlonglong>(cab2)));
    line.hook->setText(QStringLiteral("H 4"));
    line.count->setText(QStringLiteral("2"));
    save();
    const int64_t key = card->currentItem();
    ASSERT_NE(key, 0);
    EXPECT_EQ(db().getLinkSetting(key, cab2, "po"), "H 4");
    EXPECT_EQ(card->CabInFrame->currentCabinet(), cab2);
    EXPECT_EQ(card->CabInFrame->lineCount(), 1);
}

// The field panel takes the height its cabinet lines need at once: a key shown after one with
// as many lines, editing and cancelling, and stock-taking leave it as a fresh layout would.
TEST_F(FrameKeysTest, TheFieldPanelFollowsTheNumberOfCabinetLines) {
    const int64_t one = savedKey(QStringLiteral("Ein Schrank"), 2, cab);
    TKeyFields f = keyFields(QStringLiteral("Zwei Schr\u00E4nke"), QStringLiteral("3"));
    f.cabinets = {{cab, QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1")},
                  {cab2, QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("2")}};
    const TCardServiceResult r = service.save(0, f);
    ASSERT_TRUE(r.ok());
    const int64_t two = r.id;
    const int64_t none = savedKey(QStringLiteral("Ohne Schrank"), 1);
    // The panel's height as the card lays it out from settled hints.
    const auto settled = [this] {
        QApplication::processEvents();
        card->resize(card->width() + 1, card->height());
        card->resize(card->width() - 1, card->height());
        return card->EdPanel->height();
    };
    const struct {
        const char* what;
        std::function<void()> step;
    } steps[] = {
        {"a key in one cabinet", [&] { card->showItem(one); }},
        {"a key in two cabinets after one in one", [&] { card->showItem(two); }},
        {"a key in no cabinet after one in two", [&] { card->showItem(none); }},
        {"a key in one cabinet after one in none", [&] { card->showItem(one); }},
        {"the same key shown again", [&] { card->showItem(one); }},
        {"editing adds an empty line", [&] { ASSERT_TRUE(letter('E')); }},
        {"cancelling drops it", [&] { QTest::mouseClick(card->CancelBtn, Qt::LeftButton); }},
        {"stock-taking, which edits the key meanwhile", [&] {
             card->stockTakingRun = [](TIventurForm& form) {
                 form.CntEd->setText(QStringLiteral("1"));
                 (void)form.saveBtnClick();
                 return form.result();
             };
             EXPECT_TRUE(card->takeStock());
         }},
        {"the key in two cabinets again", [&] { card->showItem(two); }},
    };
    int heightOfOne = 0;
    int heightOfTwo = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.step();
        const int shown = card->EdPanel->height();
        EXPECT_EQ(shown, settled());
        EXPECT_FALSE(card->EdPanel->verticalScrollBar()->isVisible());
        (card->currentItem() == two ? heightOfTwo : heightOfOne) = shown;
    }
    EXPECT_GT(heightOfTwo, heightOfOne);
}

TEST_F(FrameKeysTest, TheIdentifiedCopiesWindowMakesARangeAndHandsBackTheChosenCopy) {
    const int64_t key = savedKey(QStringLiteral("K"), 12, cab);
    card->refreshList();
    card->showItem(key);
    TStampedKeysFrame* window = card->stampedKeysFrame();
    window->refill(key);
    EXPECT_EQ(window->Grid->rowCount(), 0);
    window->editLine(nullptr);
    EXPECT_TRUE(window->EdPanel->isVisibleTo(window));
    window->StampEd->setText(QStringLiteral("001-012"));
    window->CabinetCombo->setCurrentIndex(
        window->CabinetCombo->findData(QVariant::fromValue<qlonglong>(cab)));
    window->HookEd->setText(QStringLiteral("7"));
    // Escape on the range question (Cancel) saves nothing, neither as a range nor as one
    // identifier: the panel stays open with the typed text.
    const FolderDigest untouched = folderDigest(dir.path());
    shown.answerWithEscape = true;
    EXPECT_FALSE(window->saveEdit());
    shown.answerWithEscape = false;
    EXPECT_EQ(platform::buttonResults(shown.requests.back()),
              (QList<int>{platform::mrYes, platform::mrNo, platform::mrCancel}));
    EXPECT_EQ(window->Grid->rowCount(), 0);
    EXPECT_TRUE(window->EdPanel->isVisibleTo(window));
    EXPECT_EQ(window->StampEd->text(), QStringLiteral("001-012"));
    EXPECT_EQ(folderDigest(dir.path()), untouched);
    yes(); // a range
    ASSERT_TRUE(window->saveEdit());
    EXPECT_EQ(window->Grid->rowCount(), 12);
    EXPECT_FALSE(window->EdPanel->isVisibleTo(window));
    ASSERT_TRUE(window->selectIdentifier(QStringLiteral("003")));
    window->gridPopupPopup();
    EXPECT_TRUE(window->DefectMenu->isVisible());
    EXPECT_FALSE(window->ReturnMenu->isVisible());
    EXPECT_FALSE(window->chooseAction(tmReturn)) << "not offered for a copy held by nobody";
    ASSERT_TRUE(window->chooseAction(tmDamaged));
    ASSERT_TRUE(window->ChosenLine);
    std::unique_ptr<TUniquePieces_LineInfo> line = std::move(window->ChosenLine);
    // The defect of the chosen copy starts on the transfer page with the copy's identifier
    // and cabinet, one copy; the issue of a copy keeps its identifier too.
    FakeHost host;
    TShellServices services{shown, host};
    setShellServices(&services);
    (void)card->runCopyAction(window->ChosenAction, line.get());
    (void)card->runCopyAction(tmIssue, line.get());
    ASSERT_NE(host.existing(pgTransfer), nullptr);
    const std::vector<TTransferStart>& started = host.existing(pgTransfer)->transfers;
    ASSERT_EQ(started.size(), 2u);
    for (const TTransferStart& t : started) {
        EXPECT_EQ(t.item, key);
        EXPECT_EQ(t.copyID, QStringLiteral("003"));
        EXPECT_EQ(t.cabinetHook, cab);
        EXPECT_EQ(t.holder, 0);
    }
    EXPECT_EQ(started[0].mode, tmDamaged);
    EXPECT_EQ(started[0].count, 1);
    EXPECT_EQ(started[1].mode, tmIssue);
    EXPECT_EQ(started[1].count, 0);
    EXPECT_EQ(host.current, pgTransfer) << "the transfer page is shown";
    EXPECT_EQ(card->OwnersGrid->rowCount(), 0) << "nothing booked from the card";
    EXPECT_EQ(db().getLinkSetting(key, cab, "ct"), "12");
    setShellServices(nullptr);
}

// A cabinet refused while a range is saved: the list shows the saved identifiers, the refusal
// is told once and the panel closes; editing a line places it.
TEST_F(FrameKeysTest, TheIdentifiedCopiesWindowListsTheRangeAndClosesThePanelWhenTheCabinetIsRefused) {
    const int64_t key = savedKey(QStringLiteral("K"), 12, cab);
    card->refreshList();
    card->showItem(key);
    TStampedKeysFrame* window = card->stampedKeysFrame();
    window->refill(key);
    window->editLine(nullptr);
    window->StampEd->setText(QStringLiteral("01-10"));
    window->CabinetCombo->setCurrentIndex(
        window->CabinetCombo->findData(QVariant::fromValue<qlonglong>(cab2)));
    window->HookEd->setText(QStringLiteral("H4"));
    const size_t messages = shown.requests.size();
    yes();
    (void)setFailingCopyPlaces(true);
    EXPECT_FALSE(window->saveEdit());
    (void)setFailingCopyPlaces(false);
    EXPECT_EQ(shown.requests.size(), messages + 2) << "the range question and one refusal";
    EXPECT_EQ(window->Grid->rowCount(), 10) << "the saved identifiers are listed";
    EXPECT_FALSE(window->EdPanel->isVisibleTo(window));
    EXPECT_TRUE(window->Grid->isEnabled());
    ASSERT_TRUE(window->selectIdentifier(QStringLiteral("07")));
    window->editLine(window->selectedLine());
    window->CabinetCombo->setCurrentIndex(
        window->CabinetCombo->findData(QVariant::fromValue<qlonglong>(cab2)));
    window->HookEd->setText(QStringLiteral("H4"));
    ASSERT_TRUE(window->saveEdit());
    EXPECT_FALSE(window->EdPanel->isVisibleTo(window));
    ASSERT_TRUE(window->selectIdentifier(QStringLiteral("07")));
    EXPECT_EQ(window->Grid->item(window->Grid->currentRow(), 2)->text(), QStringLiteral(" H4"));
}

// "Schrank:" without a cabinet on the card leads to the cabinets page.
TEST_F(FrameKeysTest, TheCabinetLabelWithoutACabinetShowsTheCabinetsPage) {
    const int64_t key = savedKey(QStringLiteral("K"), 3);
    card->refreshList();
    card->showItem(key);
    ASSERT_EQ(card->CabInFrame->currentCabinet(), 0);
    FakeHost host;
    TShellServices services{shown, host};
    setShellServices(&services);
    QTest::mouseClick(card->CabLabel, Qt::LeftButton);
    EXPECT_EQ(host.current, pgCabinets);
    setShellServices(nullptr);
}

// Typing into a cabinet line while the card browses tells the user that it is not being edited;
// while editing, the line takes the key.
TEST_F(FrameKeysTest, TypingIntoACabinetLineWhileBrowsingIsToldNotEditing) {
    const int64_t key = savedKey(QStringLiteral("K"), 3, cab);
    card->refreshList();
    card->showItem(key);
    ASSERT_GE(card->CabInFrame->lineCount(), 1);
    QLineEdit* count = card->CabInFrame->line(0).count;
    ASSERT_TRUE(count->isReadOnly());
    const size_t before = shown.requests.size();
    QTest::keyClick(count, Qt::Key_5);
    ASSERT_EQ(shown.requests.size(), before + 1);
    QTest::keyClick(count, Qt::Key_F2);
    EXPECT_EQ(shown.requests.size(), before + 1) << "only blanks, digits and letters";
    ASSERT_TRUE(letter('E'));
    const size_t editing = shown.requests.size();
    count = card->CabInFrame->line(0).count; // the lines are made again for the edit
    ASSERT_FALSE(count->isReadOnly());
    QTest::keyClick(count, Qt::Key_5);
    EXPECT_EQ(shown.requests.size(), editing);
    card->cancelEdit();
}

// "Schlüssel zeigen" from the persons card and "zeigen" from the basket find the holding by its
// GUID: the keys page is shown with the key and the holding selected, also when the card
// showed another key with a seek text.
TEST_F(FrameKeysTest, AHoldingShownByItsGuidShowsTheKeysPage) {
    const int64_t key = savedKey(QStringLiteral("K"), 3, cab);
    const int64_t other = savedKey(QStringLiteral("L"), 1, cab);
    (void)issue(key, person, 1, QString(), cab);
    const QString guid = issue(key, person, 1, QStringLiteral("7"), cab);
    card->refreshList();
    card->showItem(other);
    card->OwnerSeekEd->setText(QStringLiteral("nobody"));
    FakeHost host;
    TShellServices services{shown, host};
    setShellServices(&services);
    host.current = pgPersons;
    ASSERT_TRUE(card->selectHolderRowByGuid(key, guid.toLatin1(), 0));
    EXPECT_EQ(host.current, pgKeys) << "the keys page is shown";
    EXPECT_EQ(card->currentItem(), key);
    EXPECT_TRUE(card->OwnerSeekEd->text().isEmpty());
    ASSERT_NE(card->selectedHolding(), nullptr);
    EXPECT_EQ(card->selectedHolding()->GUID, guid);
    setShellServices(nullptr);
}

// Esc during an edit closes the window with the edit panel open; the next showing starts
// browsing again: panel hidden, grid enabled, no edit of a line of the old list.
TEST_F(FrameKeysTest, TheIdentifiedCopiesWindowReopensBrowsingAfterEscDuringAnEdit) {
    const int64_t key = savedKey(QStringLiteral("K"), 3, cab);
    card->refreshList();
    card->showItem(key);
    TStampedKeysFrame* window = card->stampedKeysFrame();
    window->refill(key);
    window->editLine(nullptr);
    window->StampEd->setText(QStringLiteral("A1"));
    ASSERT_TRUE(window->saveEdit());
    bool editing = false;
    QTimer::singleShot(0, window, [&] {
        ASSERT_TRUE(window->selectIdentifier(QStringLiteral("A1")));
        window->editLine(window->selectedLine());
        editing = window->EdPanel->isVisible() && !window->Grid->isEnabled();
        QTest::keyClick(window->HookEd, Qt::Key_Escape);
    });
    EXPECT_EQ(window->showForKey(key), tmNone);
    ASSERT_TRUE(editing);
    bool browsing = false;
    int rows = 0;
    QTimer::singleShot(0, window, [&] {
        browsing = !window->EdPanel->isVisible() && window->Grid->isEnabled();
        rows = window->Grid->rowCount();
        window->editLine(nullptr);
        window->StampEd->setText(QStringLiteral("A2"));
        EXPECT_TRUE(window->saveEdit()) << "a new identifier, not the edit of a line that is gone";
        window->reject();
    });
    EXPECT_EQ(window->showForKey(key), tmNone);
    EXPECT_TRUE(browsing);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(window->Grid->rowCount(), 2);
    EXPECT_FALSE(window->EdPanel->isVisibleTo(window));
}

// "Details bearbeiten ..." changes a handover: refused without the issue right (shown, no
// dialog, not even a GUID written for an older holder line) and while the card edits.
TEST_F(FrameKeysTest, HoldingDetailsNeedTheIssueRightAndNoOpenInput) {
    struct Details final : THandoverHooks {
        int opened = 0;
        bool showHoldingDetails(const TOwnerInfo&, QWidget*) override {
            ++opened;
            return true;
        }
    };
    auto hooks = std::make_unique<Details>();
    Details* details = hooks.get();
    installHandoverHooks(std::move(hooks));
    const int64_t key = savedKey(QStringLiteral("K"), 2, cab);
    db().setItemField(key, "own", "E" + QByteArray::number(person) + "=1|2024-01-02");
    link(key, person);
    ASSERT_EQ(db().saveDB(), rOk);
    card->refreshList();
    card->showItem(key);
    ASSERT_GE(rowOf(owAPerson), 0);

    userAuth().Rights[UserCanKeyIssue] = UaNo;
    const QByteArray before = fileBytes();
    const size_t messages = shown.requests.size();
    card->Frist1->trigger();
    EXPECT_EQ(details->opened, 0);
    EXPECT_EQ(shown.requests.size(), messages + 1) << "the refusal is shown";
    EXPECT_EQ(fileBytes(), before) << "nothing written";

    userAuth().Rights[UserCanKeyIssue] = UaYesAll;
    ASSERT_TRUE(letter('E'));
    ASSERT_GE(rowOf(owAPerson), 0);
    EXPECT_FALSE(card->editHoldingDetails());
    EXPECT_EQ(lastMessage(), UnitCV100::GetText(32));
    EXPECT_EQ(details->opened, 0);
    card->cancelEdit();
    ASSERT_GE(rowOf(owAPerson), 0);
    EXPECT_TRUE(card->editHoldingDetails());
    EXPECT_EQ(details->opened, 1);
    installHandoverHooks(nullptr);
}

// While the cabinets card edits, the keys card neither edits nor makes a key (text 24); the
// list menu counts the listed entries.
TEST_F(FrameKeysTest, NoEditWhileTheCabinetsCardEditsAndTheListMenuCounts) {
    const int64_t key = savedKey(QStringLiteral("K"), 1, cab);
    (void)savedKey(QStringLiteral("L"), 1, cab);
    FakeHost host;
    TShellServices services{shown, host};
    setShellServices(&services);
    shellGlobals().currentUserName = QStringLiteral("Tester");
    card->refreshList();
    card->showItem(key);
    host.page(pgCabinets)->editing = true;
    (void)letter('E');
    EXPECT_EQ(card->editState(), csBrowsing);
    EXPECT_EQ(lastMessage(), FrameKeysUnit::GetText(24));
    (void)letter('N');
    EXPECT_EQ(card->editState(), csBrowsing);
    host.page(pgCabinets)->editing = false;
    (void)letter('E');
    EXPECT_EQ(card->editState(), csEditing);
    card->cancelEdit();
    setShellServices(nullptr);

    emit card->ListPopup->aboutToShow();
    EXPECT_EQ(card->Count1->text(), UnitCV100::GetText(102).replace(QStringLiteral("%1"), QStringLiteral("2")));
    EXPECT_FALSE(card->Count1->isEnabled());
}

// The keys on a bunch: "Schlüssel anzeigen" shows the key with the bunch's holding selected;
// "vom Bund entfernen" starts the return of that holding on the transfer page.
TEST_F(FrameKeysTest, TheBunchMenuShowsAKeyOrStartsItsRemoval) {
    TKeyFields bf = keyFields(QStringLiteral("Bund"));
    bf.recordClass = rcKeyBunch;
    const int64_t bunch = service.save(0, bf).id;
    const int64_t key = savedKey(QStringLiteral("Am Bund"), 2, cab);
    (void)issue(key, person, 1, QString(), cab);
    (void)issue(key, bunch, 1, QStringLiteral("B1"), cab);
    FakeHost host;
    TShellServices services{shown, host};
    setShellServices(&services);
    card->refreshList();
    card->showItem(bunch);
    ASSERT_EQ(card->LinkKeysListBox->count(), 1);
    card->LinkKeysListBox->clearSelection();
    card->linkKeysPopupPopup();
    EXPECT_FALSE(card->ShowLinkedKey1->isEnabled()) << "nothing selected";
    card->LinkKeysListBox->setCurrentRow(0);
    card->linkKeysPopupPopup();
    ASSERT_TRUE(card->ShowLinkedKey1->isEnabled());
    EXPECT_FALSE(card->PrintKeysInBunch1->isVisible());
    card->ShowLinkedKey1->trigger();
    EXPECT_EQ(card->currentItem(), key);
    ASSERT_NE(card->selectedHolding(), nullptr);
    EXPECT_EQ(card->selectedHolding()->HolderID, bunch);
    EXPECT_EQ(host.current, int(pgKeys));

    card->showItem(bunch);
    card->LinkKeysListBox->setCurrentRow(0);
    card->RemoveKeyFromBunch1->trigger();
    ASSERT_NE(host.existing(pgTransfer), nullptr);
    ASSERT_EQ(host.existing(pgTransfer)->transfers.size(), 1u);
    const TTransferStart& t = host.existing(pgTransfer)->transfers[0];
    EXPECT_EQ(t.mode, tmReturn);
    EXPECT_EQ(t.holder, bunch);
    EXPECT_EQ(t.item, key);
    EXPECT_EQ(t.copyID, QStringLiteral("B1"));
    setShellServices(nullptr);
}

TEST_F(FrameKeysTest, TheDoubleLockAndTheBarcodeAskTheRightToEditKeysFirst) {
    installHandoverHooks();
    const int64_t key = savedKey(QStringLiteral("K"), 1, cab);
    card->refreshList();
    card->showItem(key);
    for (QAction* entry : {card->DoubleLock1, card->EditBarcode1}) {
        userAuth().Rights[UserCanEditKeys] = UaNo;
        const size_t before = shown.requests.size();
        entry->trigger();
        ASSERT_EQ(shown.requests.size(), before + 1);
        userAuth().Rights[UserCanEditKeys] = UaYesAll;
        (void)closeNextDialog();
        entry->trigger();
        EXPECT_EQ(shown.requests.size(), before + 1);
        EXPECT_EQ(m_closed, entry == card->DoubleLock1 ? QStringLiteral("DoubleLockForm") : QStringLiteral("BarcodeForm"))
            << "with the right the dialog opens";
    }
}

// Older data: holder lines without GUID. The first movement gives every line of the key one;
// a transfer the user then leaves unbooked must not leave the grid with rows the file no
// longer has, so every later command on the key's rows still finds its line.
TEST_F(FrameKeysTest, HolderCommandsOnOlderDataWorkAgainAfterACancelledTransfer) {
    struct RecordingOutput final : TOutputHooks {
        std::vector<QString> receiptsOf;
        std::vector<int64_t> protocolsOf;
        void runSingleReceipt(const TOwnerInfo& holding, QWidget*) override {
            receiptsOf.push_back(holding.GUID);
        }
        void runHandoverProtocol(int64_t p, QWidget*) override { protocolsOf.push_back(p); }
    };
    auto hooks = std::make_unique<RecordingOutput>();
    RecordingOutput* output = hooks.get();
    installOutputHooks(std::move(hooks));
    const int64_t key = savedKey(QStringLiteral("K"), 5, cab);
    const int64_t other = item(rcPerson, {{"n", "Huber"}});
    const QByteArray p1 = QByteArray::number(person), p2 = QByteArray::number(other);
    db().setItemField(key, "own",
                      "E" + p1 + "=1|2024-01-02;E" + p2 + "=1|2024-02-03;F" + p1 + "=1|2024-03-04");
    link(key, person);
    link(key, other);
    ASSERT_EQ(db().saveDB(), rOk);
    FakeHost host;
    TShellServices services{shown, host};
    setShellServices(&services);
    card->refreshList();
    card->showItem(key);
    ASSERT_EQ(card->OwnersGrid->rowCount(), 3);
    const auto selectHolder = [this](int64_t holder, int32_t type) {
        for (int r = 0; r < card->OwnersGrid->rowCount(); ++r) {
            card->selectHoldingRow(r);
            const TOwnerInfo* h = card->selectedHolding();
            if (h && h->HolderID == holder && h->OwnerType == type) return true;
        }
        return false;
    };
    const auto started = [&host] {
        return host.existing(pgTransfer) ? host.existing(pgTransfer)->transfers
                                         : std::vector<TTransferStart>{};
    };
    // The first return gives the lines their GUIDs; the transfer page is then left unbooked.
    ASSERT_TRUE(selectHolder(other, owAPerson));
    QTest::mouseClick(card->KeyReturnBtn, Qt::LeftButton);
    ASSERT_EQ(started().size(), 1u);
    const QByteArray guid = started()[0].guid;
    EXPECT_FALSE(guid.isEmpty());
    EXPECT_EQ(started()[0].holder, other);
    ASSERT_NE(card->selectedHolding(), nullptr) << "the holding stays current";
    EXPECT_EQ(card->selectedHolding()->HolderID, other);
    EXPECT_EQ(card->selectedHolding()->GUID.toLatin1(), guid);
    // Every later command on the key's rows finds its line again.
    const size_t messages = shown.requests.size();
    ASSERT_TRUE(selectHolder(person, owAPerson));
    QTest::mouseClick(card->KeyReturnBtn, Qt::LeftButton);
    QTest::mouseClick(card->KeyLostBtn, Qt::LeftButton);
    ASSERT_TRUE(selectHolder(other, owAPerson));
    QTest::mouseClick(card->KeyReturnBtn, Qt::LeftButton);
    ASSERT_TRUE(selectHolder(person, owLost));
    QTest::mouseClick(card->KeyFoundBtn, Qt::LeftButton);
    ASSERT_EQ(started().size(), 5u);
    for (size_t i = 1; i < 5; ++i) EXPECT_FALSE(started()[i].guid.isEmpty()) << i;
    EXPECT_EQ(started()[3].guid, guid) << "the same holding as before the cancelled transfer";
    EXPECT_EQ(started()[2].mode, tmLost);
    EXPECT_EQ(started()[4].mode, tmFound);
    EXPECT_EQ(shown.requests.size(), messages) << "nothing refused";
    // The single receipt, and the loan overview of the person who lost copies.
    ASSERT_TRUE(selectHolder(person, owLost));
    EXPECT_TRUE(card->PrintLendControl1->isEnabled());
    card->PrintLendControl1->trigger();
    EXPECT_EQ(output->protocolsOf, std::vector<int64_t>{person});
    ASSERT_TRUE(selectHolder(other, owAPerson));
    ASSERT_TRUE(card->printHoldingReceipt()) << lastMessage().toStdString();
    ASSERT_EQ(output->receiptsOf.size(), 1u);
    EXPECT_FALSE(output->receiptsOf[0].isEmpty());
    // A line another station took back meanwhile is told gone, not passed over in silence.
    const int64_t key2 = savedKey(QStringLiteral("K2"), 5, cab);
    db().setItemField(key2, "own", "E" + p1 + "=1|2024-01-02;E" + p2 + "=1|2024-02-03");
    ASSERT_EQ(db().saveDB(), rOk);
    card->refreshList();
    card->showItem(key2);
    ASSERT_TRUE(selectHolder(other, owAPerson));
    db().setItemField(key2, "own", "E" + p1 + "=1|2024-01-02");
    ASSERT_EQ(db().saveDB(), rOk);
    const size_t before = started().size();
    QTest::mouseClick(card->KeyReturnBtn, Qt::LeftButton);
    EXPECT_EQ(started().size(), before);
    EXPECT_EQ(lastMessage(), KeyHoldersUnit::GetText(3));
    setShellServices(nullptr);
    installOutputHooks(nullptr);
}

// Older data: a refused return, loss or receipt asks the right before the key's lines get
// their GUIDs, so that nothing in the data folder changes.
TEST_F(FrameKeysTest, RefusedHolderCommandsOnOlderDataWriteNothing) {
    struct RecordingOutput final : TOutputHooks {
        int receipts = 0;
        void runSingleReceipt(const TOwnerInfo&, QWidget*) override { ++receipts; }
    };
    auto hooks = std::make_unique<RecordingOutput>();
    RecordingOutput* output = hooks.get();
    installOutputHooks(std::move(hooks));
    const int64_t key = savedKey(QStringLiteral("K"), 5, cab);
    db().setItemField(key, "own", "E" + QByteArray::number(person) + "=1|2024-01-02");
    link(key, person);
    ASSERT_EQ(db().saveDB(), rOk);
    FakeHost host;
    TShellServices services{shown, host};
    setShellServices(&services);
    card->refreshList();
    card->showItem(key);
    ASSERT_EQ(card->OwnersGrid->rowCount(), 1);

    const struct Case {
        const char* what;
        TUserAuthIndex right;
        std::function<bool()> run;
    } cases[] = {
        {"Return", UserCanKeyReturn, [this] { return card->returnHolding(); }},
        {"Loss", UserCanKeyLost, [this] { return card->bookHoldingLost(); }},
        {"Print receipt", UserCanPrint, [this] { return card->printHoldingReceipt(); }},
        {"Print receipt from the print menu", UserCanPrint, [this] { return card->printReceiptFromPrintMenu(); }},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(card->selectHoldingRow(0)) << c.what;
        ASSERT_TRUE(card->selectedHolding()->GUID.isEmpty()) << c.what;
        userAuth().Rights[c.right] = UaNo;
        const QStringList before = folderDigest(dir.path());
        const size_t messages = shown.requests.size();
        EXPECT_FALSE(c.run()) << c.what;
        EXPECT_EQ(folderDigest(dir.path()), before) << c.what << ": nothing written";
        EXPECT_EQ(shown.requests.size(), messages + 1) << c.what << ": the refusal is shown";
        EXPECT_FALSE(host.existing(pgTransfer) && !host.existing(pgTransfer)->transfers.empty()) << c.what;
        userAuth().Rights[c.right] = UaYesAll;
    }
    EXPECT_EQ(output->receipts, 0);
    setShellServices(nullptr);
    installOutputHooks(nullptr);
}

} // namespace
} // namespace clavora::test
