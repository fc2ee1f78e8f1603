// The keys card: the link pages (doors, groups, cylinders) and the keys on a bunch.
#include "handover/FrameKeysUnit.h"

#include "cards/FittingTabsUnit.h"
#include "cards/FrameDoors2Unit.h"
#include "cards/LinkingFrameUnit.h"
#include "database/MandantUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/LinkRightsUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100KeySystems.h"
#include "domain/UnitCV100Relations.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "handover/KeyBoxUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/UnitCV100Win.h"
#include "shell/UnitCV100WinLists.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/ZoomUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <vector>

namespace clavora {

namespace {

TLinkingFrame* newLinkSheet(QTabWidget* tabs, QWidget*& sheet, const QString& name, const QString& caption,
                            int linkClass) {
    sheet = new QWidget;
    sheet->setObjectName(name + QStringLiteral("Sheet"));
    tabs->addTab(sheet, caption);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* frame = new TLinkingFrame(sheet);
    frame->setObjectName(name + QStringLiteral("Frame"));
    layout->addWidget(frame);
    frame->initFrame();
    frame->LinkClass = linkClass;
    return frame;
}

} // namespace

void TFrameKeys::buildLinkPages() {
    // Every tab stays in sight, a bunch's fourth one too: a caption that does not fit is
    // shortened (its tab's hint names it whole) instead of the row scrolling tabs out of view.
    LinkPageControl = new TFittingTabWidget(this);
    LinkPageControl->setObjectName(QStringLiteral("LinkPageControl"));
    LinkDoorsFrame = newLinkSheet(LinkPageControl, LinkDoorsSheet, QStringLiteral("LinkDoors"),
                                  QStringLiteral("T\u00FCren"), rcDoor);
    LinkDoorsFrame->WithHouseFilter = true;
    // "GHS ausführlich": a general master key's doors listed one by one; shown only for such a key.
    GhsDoorsDetailedCheck = new QCheckBox(QStringLiteral("GHS ausf\u00FChrlich"), LinkDoorsFrame->TopPanel);
    GhsDoorsDetailedCheck->setObjectName(QStringLiteral("GhsDoorsDetailedCheck"));
    GhsDoorsDetailedCheck->hide();
    LinkDoorsFrame->TitleSide = GhsDoorsDetailedCheck;
    connect(GhsDoorsDetailedCheck, &QCheckBox::toggled, this, [this] { showDoorLinks(currentItem()); });
    LinkGroupsFrame = newLinkSheet(LinkPageControl, LinkGroupsSheet, QStringLiteral("LinkGroups"),
                                   QStringLiteral("Schlie\u00DFgruppen "), rcGroup);
    LinkCylsFrame = newLinkSheet(LinkPageControl, LinkCylsSheet, QStringLiteral("LinkCyls"),
                                 QStringLiteral("Zylinder"), rcCylinder);
    // Cylinders are ticked by the locking numbers the user copied.
    LinkCylsFrame->SelectByClipboardLockNr1->setVisible(true);
    LinkKeysSheet = new QWidget;
    LinkKeysSheet->setObjectName(QStringLiteral("LinkKeysSheet"));
    auto* keysLayout = new QVBoxLayout(LinkKeysSheet);
    keysLayout->setContentsMargins(0, 0, 0, 0);
    LinkKeysListBox = new QListWidget(LinkKeysSheet);
    LinkKeysListBox->setObjectName(QStringLiteral("LinkKeysListBox"));
    // Striped rows, the part after a TAB right-aligned.
    LinkKeysListBox->setItemDelegate(new TListItemDelegate(LinkKeysListBox));
    keysLayout->addWidget(LinkKeysListBox);
    for (TLinkingFrame* frame : linkFrames())
        connect(frame, &TLinkingFrame::editRequested, this,
                [this, frame] { (void)linkFrameEdBtnClick(frame); });
    LinkPageControl->setCurrentWidget(LinkDoorsSheet);
    connect(LinkKeysListBox, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (commandAllowed() && item) (void)showBunchMember(0);
    });
    // The keys on a bunch: shown with the bunch's holding selected, or taken off the bunch.
    LinkKeysPopup = new QMenu(this);
    ShowLinkedKey1 = LinkKeysPopup->addAction(QStringLiteral("Schl\u00FCssel anzeigen"));
    RemoveKeyFromBunch1 = LinkKeysPopup->addAction(QStringLiteral("Schl\u00FCssel vom Bund entfernen"));
    PrintKeysInBunch1 = LinkKeysPopup->addAction(QStringLiteral("Drucken"));
    PrintKeysInBunch1->setVisible(false);
    connectCommand(ShowLinkedKey1, [this] { (void)showBunchMember(0); });
    connectCommand(RemoveKeyFromBunch1, [this] { (void)showBunchMember(3); });
    LinkKeysListBox->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(LinkKeysListBox, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The right button selects the entry under the mouse; none there: no selection.
        if (QListWidgetItem* item = LinkKeysListBox->itemAt(at))
            LinkKeysListBox->setCurrentItem(item);
        else
            LinkKeysListBox->clearSelection();
        linkKeysPopupPopup();
        LinkKeysPopup->popup(LinkKeysListBox->viewport()->mapToGlobal(at));
    });
}

void TFrameKeys::setLinkItems(int64_t id, int64_t keySystem) {
    LinkDoorsFrame->setItem(id, 0);
    LinkGroupsFrame->setItem(id, keySystem);
    LinkCylsFrame->setItem(id, keySystem);
}

void TFrameKeys::showLinks(int64_t id, int cls) {
    TMiniDB& db = mainDB();
    setLinkItems(id, db.getItemKeySystem(id));
    for (TLinkingFrame* frame : linkFrames()) {
        frame->setViewMode(false);
        frame->fillHouseCombo();
    }
    layoutCard();
    if (cls == rcKeyBunch) {
        // A bunch's lists are its keys' lists, read only.
        const auto keysOf = linkedKeysOf(db, id);
        const auto fill = [&](TLinkingFrame* frame, int kind) {
            TItemList all;
            for (const int64_t k : *keysOf) {
                TItemList l;
                db.getItemLinks(k, kind, l);
                all.addList(&l);
            }
            all.removeDuplicates();
            if (kind == rcGroup) addGroupsReachable(all);
            frame->Links.clear();
            frame->Listbox->clear();
            (void)fillListBoxWithItems(frame->Listbox, kind, &all, nullptr, {});
            frame->markTabCaption(false);
        };
        fill(LinkGroupsFrame, rcGroup);
        fill(LinkCylsFrame, rcCylinder);
    } else {
        LinkCylsFrame->showLinks();
        // The groups it opens, with those they link to, read only.
        const TItemList groups = TKeysCardService::listedGroupsOf(id);
        LinkGroupsFrame->Links.clear();
        LinkGroupsFrame->Listbox->clear();
        (void)fillListBoxWithItems(LinkGroupsFrame->Listbox, rcGroup, &groups, nullptr, {});
        LinkGroupsFrame->markTabCaption(groups.count() > 0);
    }
    showDoorLinks(id);
    showBunchKeys(id);
}

void TFrameKeys::showDoorLinks(int64_t id) {
    TMiniDB& db = mainDB();
    const int64_t masterSystem = id > 0 ? masterKeySystemOf(db, id) : 0;
    GhsDoorsDetailedCheck->setVisible(masterSystem != 0);
    placeGhsCheck();
    if (masterSystem != 0 && !GhsDoorsDetailedCheck->isChecked()) {
        // The single line "alle von" and the key system.
        LinkDoorsFrame->showLinks();
        return;
    }
    // The doors it opens through its cylinders and groups; its own door links stay the frame's.
    const TItemList doors = TKeysCardService::listedDoorsOf(id);
    LinkDoorsFrame->Links.clear();
    if (masterSystem == 0 && id > 0 && db.getItemClass(id) == rcKey) db.getItemLinks(id, rcDoor, LinkDoorsFrame->Links);
    LinkDoorsFrame->Listbox->clear();
    TSearchListOptions options;
    options.skipDeleted = true;
    (void)fillListBoxWithItems(LinkDoorsFrame->Listbox, rcDoor, &doors, nullptr, options);
    LinkDoorsFrame->markTabCaption(LinkDoorsFrame->Links.count() > 0);
}

void TFrameKeys::placeGhsCheck() {
    // The check stands beside the doors list's title, or below it where the title leaves no room.
    LinkDoorsFrame->frameResize();
}

void TFrameKeys::linkKeysPopupPopup() {
    const bool selected = !LinkKeysListBox->selectedItems().isEmpty();
    ShowLinkedKey1->setEnabled(selected);
    RemoveKeyFromBunch1->setEnabled(selected);
    PrintKeysInBunch1->setEnabled(LinkKeysListBox->count() > 0);
}

int TFrameKeys::showBunchMember(int mode) {
    const QList<QListWidgetItem*> selected = LinkKeysListBox->selectedItems();
    if (selected.isEmpty()) return 0;
    const int64_t member = selected.first()->data(Qt::UserRole).toLongLong();
    const int64_t bunch = currentItem();
    if (member <= 0 || bunch <= 0) return 0;
    // Mode 3 with one holding by the bunch starts its return; with several the grid is filtered.
    return selectHolderRow(member, bunch, {}, {}, mode);
}

void TFrameKeys::showBunchKeys(int64_t id) {
    LinkKeysListBox->clear();
    if (id <= 0 || mainDB().getItemClass(id) != rcKeyBunch) return;
    const auto members = linkedKeysOf(mainDB(), id);
    (void)fillListBoxWithItems(LinkKeysListBox, rcKey, members.get(), nullptr, {});
    // Each key's holding by the bunch goes before the line's TAB (after the line without one).
    for (int i = 0; i < LinkKeysListBox->count(); ++i) {
        QListWidgetItem* item = LinkKeysListBox->item(i);
        const int64_t k = item->data(Qt::UserRole).toLongLong();
        if (k <= 0 || mainDB().getItemClass(k) != rcKey) continue;
        const QString summary = holdingSummaryOf(k, id);
        if (summary.isEmpty()) continue;
        QString text = item->text();
        const qsizetype tab = text.indexOf(QLatin1Char('\t'));
        if (tab < 0)
            text += QLatin1Char(' ') + summary;
        else
            text.insert(tab, QLatin1Char(' ') + summary);
        item->setText(text);
    }
}

bool TFrameKeys::linkFrameEdBtnClick(TLinkingFrame* frame) {
    if (!isEditing() || !frame) return false;
    if (TShellServices* s = shellServices(); s && !s->checkExclusiveDBAccess()) return false;
    if (KeyTypeCombo->currentIndex() == kKeyTypeMaster) {
        frame->SelectAllBtn->setEnabled(false);
        MsgInfo(FrameKeysUnit::GetText(16));
        return false;
    }
    const int64_t keySystem = getComboSelectedObject(KeyKeysystemCombo, 0);
    // The candidates are those of the key system: it stays as it is while links are edited.
    KeyKeysystemCombo->setEnabled(false);
    setLinkItems(editState() == csNew ? 0 : currentItem(), keySystem);
    frame->fillHouseCombo();
    frame->setEditMode();
    frame->startEdit(0);
    layoutCard();
    return true;
}

void TFrameKeys::copyLinks() {
    m_copiedLinksSource = 0;
    if (currentItem() == 0) return;
    if (!TKeysCardService::hasLockingLinks(currentItem())) {
        MsgError(KeyHoldersUnit::GetText(5));
        return;
    }
    m_copiedLinksSource = currentItem();
}

bool TFrameKeys::pasteLinks() {
    if (TShellServices* s = shellServices(); s && s->warnIfBusy()) return false;
    if (m_copiedLinksSource == 0 || m_copiedLinksSource == currentItem() || currentItem() == 0) return false;
    if (isEditing()) {
        MsgError(UnitCV100::GetText(32));
        return false;
    }
    if (!keys().pasteLinks(m_copiedLinksSource, currentItem())) return false;
    m_copiedLinksSource = 0;
    showItem(currentItem());
    return true;
}

bool TFrameKeys::createAsDoor() {
    const int64_t key = currentItem();
    TShellServices* services = shellServices();
    if (key == 0 || !services) return false;
    // The door's save links the key: who may not change the key gets no door started for it.
    const int64_t linked[] = {key};
    if (isLinkDenied(mainDB(), rcDoor, linked, false)) return false;
    const QString name = (KeyNameEd->text() + QLatin1Char(' ') + KeyName2Ed->text()).trimmed();
    // Nor does one who may not make doors: refused here, the page stays where it was.
    if (isNewLinkedRecordDenied(rcDoor, name, false)) return false;
    const int64_t keySystem = getComboSelectedObject(KeyKeysystemCombo, 0);
    services->host().goToPage(pgDoors, true);
    auto* doors = dynamic_cast<TFrameDoors2*>(services->host().pageFrame(pgDoors));
    return doors && doors->newDoor(name, keySystem, key);
}

void TFrameKeys::lockLabelClick() {
    int64_t keySystem = getComboSelectedObject(KeyKeysystemCombo, 0);
    if (keySystem == 0 && currentItem() == 0) keySystem = kAllKeySystems;
    // The locking number as a phrase: only that very number.
    const QString quote = QStringLiteral("\"");
    presetKeyBoxFilters(rcKey, keySystem, 0, quote + LockNrEd->text().trimmed() + quote, QString());
    (void)openKeyBoxForm();
}

} // namespace clavora
