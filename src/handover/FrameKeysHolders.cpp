// The keys card: the holders grid, the holder actions, receipts, identified copies and
// stock-taking.
#include "handover/FrameKeysUnit.h"

#include "cards/ListingFrameUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/LinkRightsUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Settings.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/NotRecommendedUnit.h"
#include "handover/CabInFrameUnit.h"
#include "handover/DoubleLockFormUnit.h"
#include "handover/IventurFormUnit.h"
#include "handover/StampedKeysFrameUnit.h"
#include "platform/Presenter.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ButtonRowUnit.h"
#include "shell/ColumnWidthsUnit.h"
#include "shell/SubsystemHooksUnit.h"
#include "shell/UnitCV100Win.h"
#include "shell/UnitCV100WinFiles.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/ZoomUnit.h"

#include <QAction>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTableWidget>
#include <QToolButton>

#include <limits>
#include <map>

namespace clavora {

namespace {

QString german(const char16_t* text) {
    return TranslateText(QString::fromUtf16(text), kLangGerman).Text;
}

QToolButton* footButton(QWidget* panel, const QString& caption, const QString& name) {
    auto* b = new QToolButton(panel);
    b->setObjectName(name);
    b->setText(caption);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setEnabled(false);
    panel->layout()->addWidget(b);
    return b;
}

} // namespace

void TFrameKeys::buildHolders() {
    OwnerSeekEd = new QLineEdit(this);
    OwnerSeekEd->setObjectName(QStringLiteral("OwnerSeekEd"));
    OwnerSeekEd->setToolTip(QStringLiteral("Name oder Kennung suchen"));
    OwnerSeekEd->setPlaceholderText(QStringLiteral("Name oder Kennung suchen"));
    OwnersGrid = new QTableWidget(0, 6, this);
    OwnersGrid->setObjectName(QStringLiteral("OwnersGrid"));
    OwnersGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    OwnersGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    OwnersGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One line a row: a name wider than its column ends with "…" (a wrapped one lost its
    // second line unmarked).
    OwnersGrid->setWordWrap(false);
    // Every second data row pale green.
    QPalette ownersPalette = OwnersGrid->palette();
    ownersPalette.setColor(QPalette::Base, Qt::white);
    ownersPalette.setColor(QPalette::AlternateBase, QColor(0xE8, 0xFF, 0xF0));
    OwnersGrid->setPalette(ownersPalette);
    OwnersGrid->verticalHeader()->hide();
    OwnersGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    OwnersGrid->horizontalHeader()->setSectionsClickable(true);
    // The columns are sized by sizeOwnersColumns, the remark taking what is left: a stretched
    // last section keeps a width from before a zoom step (a scroll bar after zooming back).
    OwnersGrid->horizontalHeader()->setStretchLastSection(false);
    OwnersGrid->viewport()->installEventFilter(this);
    OwnersGrid->installEventFilter(this);
    OwnersGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    FootPanel = new QWidget(this);
    FootPanel->setObjectName(QStringLiteral("FootPanel"));
    // The holder buttons continue on a second line where the card is too narrow for them.
    auto* foot = new TWrapRowLayout(FootPanel, zoomX(6), zoomY(4));
    foot->setContentsMargins(0, 0, 0, 0);
    KeyGotoMaBtn = footButton(FootPanel, QStringLiteral("Person zeigen"), QStringLiteral("KeyGotoMaBtn"));
    KeyReturnBtn = footButton(FootPanel, QStringLiteral("R\u00FCcknahme"), QStringLiteral("KeyReturnBtn"));
    KeyLostBtn = footButton(FootPanel, QStringLiteral("Verlust"), QStringLiteral("KeyLostBtn"));
    KeyFoundBtn = footButton(FootPanel, QStringLiteral("Wiedergefunden"), QStringLiteral("KeyFoundBtn"));

    KeyOwnersPopup = new QMenu(this);
    KeyGotoMa1 = KeyOwnersPopup->addAction(QStringLiteral("zum Besitzer wechseln"));
    KeyOwnersPopup->addSeparator();
    Ansicht1 = KeyOwnersPopup->addMenu(QStringLiteral("Ansicht"));
    Ansicht1->setObjectName(QStringLiteral("Ansicht1"));
    // The title is translated on the menu; its action shows the same text.
    Ansicht1->menuAction()->setProperty(kLngUntranslatedPropertyName, true);
    QMenu* view = Ansicht1;
    ShowAllEntries = view->addAction(QStringLiteral("alle Eintr\u00E4ge anzeigen"));
    ShowAllEntries->setCheckable(true);
    ShowDefectAndLostKeys = view->addAction(QStringLiteral("Defekte und verlorene Schl\u00FCssel anzeigen"));
    ShowDefectAndLostKeys->setCheckable(true);
    ShowDefectAndLostKeys->setChecked(true);
    ShowClock1 = view->addAction(QStringLiteral("Ausgabe-Uhrzeit anzeigen"));
    ShowClock1->setCheckable(true);
    KeyPrintOwners1 = KeyOwnersPopup->addAction(QStringLiteral("Besitzerliste drucken"));
    KeyOwnersPopup->addSeparator();
    Frist1 = KeyOwnersPopup->addAction(QStringLiteral("Details bearbeiten ..."));
    KeyRetraction1 = KeyOwnersPopup->addAction(QStringLiteral("R\u00FCcknahme"));
    KeyLost1 = KeyOwnersPopup->addAction(QStringLiteral("Verlust"));
    KeyFound1 = KeyOwnersPopup->addAction(QStringLiteral("Wiedergefunden"));
    NotDamaged1 = KeyOwnersPopup->addAction(QStringLiteral("Defekt widerrufen"));
    KeyOwnersPopup->addSeparator();
    ShowReceipt1 = KeyOwnersPopup->addAction(QStringLiteral("Quittung/Beleg anzeigen"));
    PrintReceipt1 = KeyOwnersPopup->addAction(QStringLiteral("Einzelquittung erstellen ..."));
    PrintLendControl1 = KeyOwnersPopup->addAction(QStringLiteral("Ausleih\u00FCbersicht erstellen ..."));

    InventurPopupMenu = new QMenu(this);
    Inventur1 = InventurPopupMenu->addAction(QStringLiteral("Inventur (verf\u00FCgbare Anzahl) ..."));
    KeyInventoryEd->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(KeyInventoryEd, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        Inventur1->setEnabled(currentItem() != 0 && editState() != csNew &&
                              mainDB().getItemClass(currentItem()) == rcKey);
        InventurPopupMenu->popup(KeyInventoryEd->mapToGlobal(at));
    });
    connectCommand(Inventur1, [this] { (void)takeStock(); });
    const auto command = [this](QToolButton* b, auto fn) {
        connect(b, &QToolButton::clicked, this, [fn] {
            if (commandAllowed()) fn();
        });
    };
    command(KeyStampBtn, [this] { stampBtnClick(); });
    command(KeyGotoMaBtn, [this] { gotoHolder(); });
    command(KeyReturnBtn, [this] { (void)returnHolding(); });
    command(KeyLostBtn, [this] { (void)bookHoldingLost(); });
    command(KeyFoundBtn, [this] { (void)bookHoldingFound(); });
    connectCommand(KeyGotoMa1, [this] { gotoHolder(); });
    connectCommand(KeyRetraction1, [this] { (void)returnHolding(); });
    connectCommand(KeyLost1, [this] { (void)bookHoldingLost(); });
    connectCommand(KeyFound1, [this] { (void)bookHoldingFound(); });
    connectCommand(NotDamaged1, [this] { (void)revokeDefect(); });
    connectCommand(ShowAllEntries, [this] {
        ShowDefectAndLostKeys->setChecked(true);
        OwnerSeekEd->clear();
        fillOwnersGrid();
    });
    connectCommand(ShowDefectAndLostKeys, [this] { fillOwnersGrid(); });
    connectCommand(ShowClock1, [this] {
        (void)toggleSomeViewsLetter('A');
        applyTexts(false);
        fillOwnersGrid();
    });
    connectCommand(Frist1, [this] { (void)editHoldingDetails(); });
    connectCommand(KeyPrintOwners1, [this] { (void)printHolderList(); });
    // Receipts of the selected holding.
    connectCommand(PrintReceipt1, [this] { (void)printHoldingReceipt(); });
    connectCommand(ShowReceipt1, [this] { (void)showHoldingReceipt(); });
    connectCommand(PrintLendControl1, [this] { (void)printLoanOverview(); });
    connect(OwnerSeekEd, &QLineEdit::textChanged, this, [this](const QString& text) {
        OwnerSeekEd->setStyleSheet(text.trimmed().isEmpty() ? QString()
                                                            : QStringLiteral("background-color: #FFFF00;"));
        fillOwnersGrid();
    });
    connect(OwnersGrid, &QTableWidget::itemSelectionChanged, this, [this] { updateHolderActions(); });
    connect(OwnersGrid->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { sortOwnersBy(column); });
    connect(OwnersGrid, &QTableWidget::cellDoubleClicked, this, [this](int, int) {
        if (commandAllowed()) gotoHolder();
    });
    connect(OwnersGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (const QModelIndex index = OwnersGrid->indexAt(at); index.isValid())
            OwnersGrid->selectRow(index.row());
        ownersPopupPopup();
        KeyOwnersPopup->popup(OwnersGrid->viewport()->mapToGlobal(at));
    });
}

void TFrameKeys::sizeOwnersColumns() {
    OwnersGrid->verticalHeader()->setDefaultSectionSize(zoomY(22));
    // Each column as wide as its title and its texts as the grid draws them, the holder at least
    // 170 pixels; the remark keeps its title and takes the rest.
    const int columns = OwnersGrid->columnCount();
    std::vector<QString> texts(static_cast<size_t>(OwnersGrid->rowCount() * columns));
    for (int r = 0; r < OwnersGrid->rowCount(); ++r)
        for (int c = 0; c < columns; ++c)
            if (const QTableWidgetItem* cell = OwnersGrid->item(r, c))
                texts[static_cast<size_t>(r * columns + c)] = cell->text();
    const std::vector<int> needs =
        columnWidthsForTexts(OwnersGrid, {0, 1, 2, 3, 4},
                             {OwnersGrid->rowCount(),
                              [&texts, columns](int row, int column) -> QStringView {
                                  return texts[static_cast<size_t>(row * columns + column)];
                              }},
                             std::numeric_limits<int>::max() / 2);
    // A title whole: the heading's own font, margins and sort mark included.
    const auto titleWidth = [this](int c) { return OwnersGrid->horizontalHeader()->sectionSizeHint(c); };
    for (int c = 1; c <= 4; ++c) OwnersGrid->setColumnWidth(c, needs[static_cast<size_t>(c)]);
    // A narrow grid (a large zoom) takes the room of the remark's title from the holder column,
    // down to the holder's title; what is still too wide scrolls sideways.
    const int remarkTitle = titleWidth(5);
    int others = remarkTitle;
    for (int c = 1; c <= 4; ++c) others += OwnersGrid->columnWidth(c);
    const int viewport = OwnersGrid->viewport()->width();
    const int holder = std::max(zoomX(170), needs[0]);
    OwnersGrid->setColumnWidth(0, std::max(std::min(holder, viewport - others), titleWidth(0)));
    int used = 0;
    for (int c = 0; c <= 4; ++c) used += OwnersGrid->columnWidth(c);
    OwnersGrid->setColumnWidth(5, std::max(viewport - used, remarkTitle));
}

void TFrameKeys::fillOwnersGrid() {
    const QSignalBlocker block(OwnersGrid);
    OwnersGrid->clearContents();
    OwnersGrid->setRowCount(0);
    m_rows.clear();
    m_holdings.reset();
    if (currentItem() != 0) {
        m_holdings = createOwnersInfoList(mainDB(), currentItem(), 0, ShowDefectAndLostKeys->isChecked());
        m_rows = holdingRows(*m_holdings, OwnerSeekEd->text(), shellGlobals().someViews.contains('A'));
    }
    showOwnerRows(nullptr);
}

void TFrameKeys::showOwnerRows(const TOwnerInfo* select) {
    const QSignalBlocker block(OwnersGrid);
    OwnersGrid->clearContents();
    OwnersGrid->setRowCount(static_cast<int>(m_rows.size()));
    // Without holdings the rows stay white.
    OwnersGrid->setAlternatingRowColors(!m_rows.empty());
    for (int r = 0; r < static_cast<int>(m_rows.size()); ++r) {
        const QStringList& cells = m_rows[size_t(r)].cells;
        // The remark is the row's hint.
        const QString hint = cells.size() > 5 ? cells[5].trimmed() : QString();
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setToolTip(hint);
            OwnersGrid->setItem(r, c, item);
        }
        if (select && m_rows[size_t(r)].holding == select) OwnersGrid->selectRow(r);
    }
    // The holder column follows the longest name shown.
    sizeOwnersColumns();
    updateHolderActions();
}

void TFrameKeys::sortOwnersBy(int column) {
    const TOwnerInfo* selected = selectedHolding();
    sortHoldingRows(m_rows, column);
    showOwnerRows(selected);
}

TOwnerInfo* TFrameKeys::selectedHolding() const {
    const QList<QTableWidgetItem*> sel = OwnersGrid->selectedItems();
    if (sel.isEmpty()) return nullptr;
    const int row = sel.first()->row();
    return row >= 0 && row < static_cast<int>(m_rows.size()) ? m_rows[size_t(row)].holding : nullptr;
}

TOwnerInfo* TFrameKeys::selectedHoldingWithGuid() {
    TOwnerInfo* h = selectedHolding();
    if (!h || !h->GUID.isEmpty()) return h;
    // Every line of the key gets its GUID: the grid's rows are read anew.
    std::unique_ptr<TOwnerInfo> copy = h->clone();
    if (!ensureHoldingGuid(*copy)) return nullptr;
    const QString guid = copy->GUID;
    refreshList();
    if (currentItem() != copy->ItemID)
        showItem(copy->ItemID);
    else if (isEditing())
        fillOwnersGrid();
    for (int r = 0; r < static_cast<int>(m_rows.size()); ++r)
        if (m_rows[size_t(r)].holding->GUID == guid) {
            (void)selectHoldingRow(r);
            return m_rows[size_t(r)].holding;
        }
    // Not among the rows: the seek text hides it, or another station took it back meanwhile.
    MsgInfo(KeyHoldersUnit::GetText(3));
    return nullptr;
}

const TOwnerInfo* TFrameKeys::focusedHolding() const {
    // The grid keeps its window's focus while a menu command or another window is used.
    return OwnersGrid->window()->focusWidget() == OwnersGrid ? selectedHolding() : nullptr;
}

bool TFrameKeys::selectHoldingRow(int row) {
    if (row < 0 || row >= OwnersGrid->rowCount()) return false;
    OwnersGrid->selectRow(row);
    updateHolderActions();
    return true;
}

void TFrameKeys::updateHolderActions() {
    m_holderActions = holderActionsFor(selectedHolding(), isEditing());
    // Data only looked at (read-only, a view of the past) offers no movement and no change.
    // A movement or a change the user's rights refuse for this key is greyed too.
    if (sessionOnlyLooks()) m_holderActions &= ~(haReturn | haLost | haFound | haNotDamaged | haDetails);
    if (const TOwnerInfo* h = selectedHolding()) {
        const TUserAuth& auth = userAuth();
        const struct {
            unsigned action;
            TUserAuthIndex right;
        } needs[] = {{haReturn, UserCanKeyReturn},
                     {haNotDamaged, UserCanKeyReturn},
                     {haLost, authIndexOfTransferMode(tmLost)},
                     {haFound, authIndexOfTransferMode(tmFound)},
                     {haDetails, UserCanKeyIssue}};
        for (const auto& n : needs)
            if ((m_holderActions & n.action) && !auth.grants(n.right, h->ItemID)) m_holderActions &= ~n.action;
    }
    const auto on = [this](unsigned bit) { return (m_holderActions & bit) != 0; };
    KeyGotoMaBtn->setEnabled(on(haGotoHolder));
    KeyGotoMa1->setEnabled(on(haGotoHolder));
    KeyReturnBtn->setEnabled(on(haReturn));
    KeyRetraction1->setEnabled(on(haReturn));
    KeyLostBtn->setEnabled(on(haLost));
    KeyLost1->setEnabled(on(haLost));
    KeyFoundBtn->setEnabled(on(haFound));
    KeyFound1->setEnabled(on(haFound));
    NotDamaged1->setEnabled(on(haNotDamaged));
    PrintReceipt1->setEnabled(on(haReceipt));
    const TOwnerInfo* selected = selectedHolding();
    ShowReceipt1->setEnabled(selected && !selected->DocGUID.isEmpty());
    PrintLendControl1->setEnabled(on(haLendControl) && selected &&
                                  mainDB().getItemClass(selected->HolderID) == rcPerson);
    Frist1->setEnabled(on(haDetails) || (isEditing() && selectedHolding()));
    KeyPrintOwners1->setEnabled(on(haPrintOwners));
}

void TFrameKeys::ownersPopupPopup() {
    const bool all = OwnerSeekEd->text().isEmpty() && m_holdings && m_holdings->Status == rOk &&
                     ShowDefectAndLostKeys->isChecked();
    ShowAllEntries->setChecked(all);
    ShowAllEntries->setEnabled(!all);
    ShowClock1->setChecked(shellGlobals().someViews.contains('A'));
    updateHolderActions();
}

void TFrameKeys::afterBooking() {
    const int64_t id = currentItem();
    if (TShellServices* s = shellServices())
        s->refreshAllTabs(false);
    else
        ListingFrame->fillList();
    showItem(id);
}

bool TFrameKeys::startSelectedTransfer(TransferModeType mode, unsigned action) {
    const TOwnerInfo* selected = selectedHolding();
    if (!selected || !(m_holderActions & action)) return false;
    // A movement still open on the transfer page is finished first; nothing is written here.
    if (transferPageBusy()) return false;
    // The right before anything is written: older data gets its line GUIDs only for a movement
    // that may be made.
    if (!holdingTransferAllowed(*selected, mode)) return false;
    TOwnerInfo* h = selectedHoldingWithGuid();
    if (!h) return false;
    // The copy of the grid row: the page takes it over, the grid is filled anew meanwhile.
    std::unique_ptr<TOwnerInfo> holding = h->clone();
    return startHoldingTransfer(*holding, mode);
}

bool TFrameKeys::returnHolding() {
    return startSelectedTransfer(tmReturn, haReturn);
}

bool TFrameKeys::bookHoldingLost() {
    return startSelectedTransfer(tmLost, haLost);
}

bool TFrameKeys::bookHoldingFound() {
    return startSelectedTransfer(tmFound, haFound);
}

bool TFrameKeys::revokeDefect() {
    const TOwnerInfo* selected = selectedHolding();
    if (!selected || !(m_holderActions & haNotDamaged)) return false;
    // The right and the question before anything is written; then the line's GUID, which on
    // older data gives every line of the key its GUID and reads the grid anew.
    if (userAuth().isDeniedFor(UserCanKeyReturn, selected->ItemID, false)) return false;
    if (AskYesCancelDefaultCancel(UnitCV100::GetText(146)) != platform::mrYes) return false;
    TOwnerInfo* h = selectedHoldingWithGuid();
    if (!h) return false;
    // The copy of the grid row: the grid is filled anew after the booking.
    const std::unique_ptr<TOwnerInfo> holding = h->clone();
    if (revokeDefectNow(*holding, false)) {
        afterBooking();
        return true;
    }
    // Refused (a lock or a reservation elsewhere): the rows as the file has them, the same line
    // selected, so that the next command finds it.
    fillOwnersGrid();
    for (int r = 0; r < static_cast<int>(m_rows.size()); ++r)
        if (m_rows[size_t(r)].holding->GUID == holding->GUID) {
            (void)selectHoldingRow(r);
            break;
        }
    return false;
}

void TFrameKeys::gotoHolder() {
    const TOwnerInfo* h = selectedHolding();
    if (!h || !(m_holderActions & haGotoHolder)) return;
    if (TShellServices* s = shellServices()) (void)s->showItemOnItsTab(h->HolderID, true);
}

void TFrameKeys::issueKey() {
    if (currentItem() == 0 || !confirmShownRecordOnly(TransferBtn->text())) return;
    if (issueCopy(QString(), CabInFrame->currentCabinet())) keepOnlyShownMarked();
}

bool TFrameKeys::issueCopy(const QString& copyId, int64_t cabinet) {
    if (currentItem() == 0 || transferPageBusy()) return false;
    if (userAuth().isDeniedFor(UserCanKeyIssue, currentItem(), false)) return false;
    const QString stock = KeyInventoryEd->text().trimmed();
    if (!stock.isEmpty() && stock.toLongLong() <= 0 &&
        AskNotRecommended(UnitCV100::GetText(111)) != platform::mrYes)
        return false;
    // The transfer page issues the key; the holder is the persons card's person when shown.
    return startKeyTransfer(tmIssue, currentItem(), copyId, cabinet);
}

int TFrameKeys::selectHolderRow(int64_t key, int64_t holder, const QString& handoverDate,
                                const QString& documentNumber, int mode) {
    const bool otherKey = key != currentItem();
    if (otherKey && isEditing()) return 0;
    // Every row is searched: the seek box is emptied first, then the grid filled once with the
    // rows as the file has them now (showing another key fills it).
    if (!OwnerSeekEd->text().isEmpty()) {
        const QSignalBlocker block(OwnerSeekEd);
        OwnerSeekEd->clear();
        OwnerSeekEd->setStyleSheet(QString());
    }
    if (otherKey) {
        showItem(key);
        if (currentItem() != key) return 0;
    } else {
        fillOwnersGrid();
    }
    OwnersGrid->clearSelection();
    int found = 0;
    int first = -1;
    for (int r = 0; r < static_cast<int>(m_rows.size()); ++r) {
        const TOwnerInfo* h = m_rows[size_t(r)].holding;
        if (!documentNumber.isEmpty() && documentNumber != h->DocNumber) continue;
        if (!handoverDate.isEmpty() && handoverDate != h->Date) continue;
        if (h->HolderID != holder) continue;
        if (++found == 1) first = r;
    }
    if (first >= 0) (void)selectHoldingRow(first);
    const int result = holder == 0 ? 2 : std::min(found, 2);
    if (result == 2 && holder != 0) OwnerSeekEd->setText(QString::fromUtf8(mainDB().getCachedName(holder)));
    if (result == 1 && mode == 3)
        (void)returnHolding();
    else if (TShellServices* s = shellServices())
        s->host().goToPage(pgKeys, true);
    return result;
}

bool TFrameKeys::selectHolderRowByGuid(int64_t key, const QByteArray& guid, int mode) {
    if (key != currentItem()) {
        if (isEditing()) return false;
        showItem(key);
        if (currentItem() != key) return false;
    }
    // The rows as the file has them now: emptying the seek box refills the grid.
    if (OwnerSeekEd->text().isEmpty())
        fillOwnersGrid();
    else
        OwnerSeekEd->clear();
    OwnersGrid->clearSelection();
    bool found = false;
    for (int r = 0; r < static_cast<int>(m_rows.size()) && !found; ++r)
        if (m_rows[size_t(r)].holding->GUID == QString::fromLatin1(guid)) found = selectHoldingRow(r);
    // As selectHolderRow: the return of the holding starts, or the keys page is shown with it.
    if (found && mode == 3)
        (void)returnHolding();
    else if (TShellServices* s = shellServices())
        s->host().goToPage(pgKeys, true);
    return found;
}

// ---------------------------------------------------------------------------------------------
// Details and receipts of the selected holding

bool TFrameKeys::editHoldingDetails() {
    TOwnerInfo* holding = selectedHolding();
    if (!holding) {
        MsgInfo(GetLngText(55));
        return false;
    }
    // The details are a handover's: the issue right, as on the persons card.
    if (userAuth().isDeniedFor(UserCanKeyIssue, holding->ItemID, false)) return false;
    if (isEditing()) {
        MsgError(UnitCV100::GetText(32));
        return false;
    }
    // The dialog finds the line again by its GUID.
    holding = selectedHoldingWithGuid();
    if (!holding) return false;
    const std::unique_ptr<TOwnerInfo> copy = holding->clone();
    if (!handoverHooks().showHoldingDetails(*copy, this)) return false;
    showItem(currentItem());
    if (TShellServices* s = shellServices()) {
        if (TPageFrame* persons = s->host().pageFrame(pgPersons)) persons->refreshList();
        if (TPageFrame* limits = s->host().pageFrame(pgLimits)) (void)limits->searchDeadlines();
    }
    return true;
}

bool TFrameKeys::printHoldingReceipt() {
    TOwnerInfo* holding = selectedHolding();
    if (!holding) {
        MsgInfo(GetLngText(55));
        return false;
    }
    if (!findReceiptFileOfOwnerInfo(*holding, false).isEmpty() &&
        AskYesNo(GetLngTextCr(90) + QLatin1Char('\r') + UnitCV100::GetText(153)) != platform::mrYes)
        return false;
    TMiniDB& db = mainDB();
    if (db.loadState() != lsNormal) {
        MsgError(db.getDBStateText());
        return false;
    }
    // The right to print before the line gets its GUID.
    if (userAuth().isDenied(UserCanPrint)) return false;
    // The document is recorded on the holding's line, found by its GUID.
    holding = selectedHoldingWithGuid();
    if (!holding) return false;
    const std::unique_ptr<TOwnerInfo> copy = holding->clone();
    outputHooks().runSingleReceipt(*copy, this);
    showItem(currentItem());
    return true;
}

bool TFrameKeys::printReceiptFromPrintMenu() {
    if (currentItem() == 0) {
        MsgInfo(german(u"Bitte w\u00E4hlen Sie erst einen Schl\u00FCssel"));
        return false;
    }
    if (!selectedHolding()) {
        MsgInfo(GetLngText(55));
        return false;
    }
    if (userAuth().isDenied(UserCanPrint)) return false;
    TOwnerInfo* holding = selectedHoldingWithGuid();
    if (!holding) return false;
    const std::unique_ptr<TOwnerInfo> copy = holding->clone();
    outputHooks().runSingleReceipt(*copy, this);
    showItem(currentItem());
    return true;
}

bool TFrameKeys::showHoldingReceipt() {
    const TOwnerInfo* holding = selectedHolding();
    if (!holding) {
        MsgInfo(GetLngText(55));
        return false;
    }
    const TReceiptShow shown = showReceiptOfHolding(*holding, shellServices());
    if (shown == TReceiptShow::MakeNew) (void)printHoldingReceipt();
    return shown == TReceiptShow::Opened;
}

bool TFrameKeys::printLoanOverview() {
    const TOwnerInfo* holding = selectedHolding();
    // A person's holding or one the person lost: the overview of that person's loans.
    if (!holding || !(m_holderActions & haLendControl) ||
        mainDB().getItemClass(holding->HolderID) != rcPerson)
        return false;
    const int64_t person = holding->HolderID;
    outputHooks().runHandoverProtocol(person, this);
    showItem(currentItem());
    return true;
}

// ---------------------------------------------------------------------------------------------
// Stock-taking, identified copies, double lock, barcode

bool TFrameKeys::takeStock() {
    const int64_t id = currentItem();
    if (id == 0 || editState() == csNew) return false;
    // The record stays reserved for this card while it is counted.
    const bool startedHere = editState() == csBrowsing;
    if (startedHere && !startEdit()) return false;
    // The counts of the key's cabinets: the count taken (and a total it raised) moves those of
    // its only cabinet along.
    const auto cabinetCounts = [id] {
        TMiniDB& db = mainDB();
        TItemList cabinets;
        db.getItemLinks(id, rcKeyCabinet, cabinets);
        std::map<int64_t, std::pair<QByteArray, QByteArray>> counts;
        for (const int64_t cabinet : cabinets)
            counts[cabinet] = {db.getLinkSetting(id, cabinet, "ct"), db.getLinkSetting(id, cabinet, "tl")};
        return counts;
    };
    const auto before = cabinetCounts();
    const QString totalBefore = mainDB().getItemFieldW(id, "total");
    const bool stored = showIventurForm(id, window(), stockTakingRun);
    if (stored) {
        KeyInventoryEd->setText(mainDB().getItemFieldW(id, "cnt"));
        // A total the count raised is shown, unless this edit typed a total of its own.
        if (const QString total = mainDB().getItemFieldW(id, "total");
            total != totalBefore && KeyTotalEd->text().trimmed() == totalBefore.trimmed())
            KeyTotalEd->setText(total);
        // An edit that goes on shows the cabinet's new counts, so that its save keeps them.
        const auto after = cabinetCounts();
        for (int i = 0; !startedHere && i < CabInFrame->lineCount(); ++i) {
            const int64_t cabinet = getComboSelectedObject(CabInFrame->line(i).cabinet, 0);
            const auto now = after.find(cabinet);
            const auto then = before.find(cabinet);
            if (now == after.end() || then == before.end()) continue;
            if (now->second.first != then->second.first)
                CabInFrame->line(i).count->setText(QString::fromUtf8(now->second.first));
            if (now->second.second != then->second.second)
                CabInFrame->line(i).total->setText(QString::fromUtf8(now->second.second));
        }
    }
    if (startedHere) cancelEdit();
    return stored;
}

TStampedKeysFrame* TFrameKeys::stampedKeysFrame() {
    if (!m_stamped) m_stamped = new TStampedKeysFrame(this);
    return m_stamped;
}

void TFrameKeys::stampBtnClick() {
    if (TShellServices* s = shellServices(); s && s->warnIfBusy()) return;
    if (currentItem() == 0 || isEditing()) return;
    TStampedKeysFrame* frame = stampedKeysFrame();
    const TransferModeType action = frame->showForKey(currentItem());
    std::unique_ptr<TUniquePieces_LineInfo> line = std::move(frame->ChosenLine);
    (void)runCopyAction(action, line.get());
    showItem(currentItem());
}

bool TFrameKeys::runCopyAction(TransferModeType action, TUniquePieces_LineInfo* line) {
    if (!line) return false;
    const int64_t cabinet = line->getCabinetAndHook(true, 0).cabinet;
    switch (action) {
    case tmIssue:
        return issueCopy(line->Identifier, cabinet);
    case tmDamaged:
        return startKeyTransfer(tmDamaged, line->KeyId, line->Identifier, cabinet);
    case tmReturn:
    case tmLost:
    case tmFound:
        return line->Holding && startHoldingTransfer(*line->Holding, action);
    case tmNotDamaged: {
        const bool ok = line->Holding && revokeDefectNow(*line->Holding);
        if (ok) afterBooking();
        return ok;
    }
    case tmShowPerson:
        if (line->Holding)
            if (TShellServices* s = shellServices())
                return s->showItemOnItsTab(line->Holding->HolderID, true);
        return false;
    default:
        return false;
    }
}

void TFrameKeys::doubleLockClick() {
    // Every pair made or parted there is written into the shown key: its right, the key named.
    const int64_t shown[] = {currentItem()};
    if (currentItem() == 0 || isLinkDenied(mainDB(), rcDoubleLock, shown, false)) return;
    showDoubleLockForm(currentItem(), window());
}

void TFrameKeys::editBarcodeClick() {
    if (currentItem() == 0 || userAuth().isDeniedFor(UserCanEditKeys, currentItem(), false)) return;
    if (const int64_t id = handoverHooks().showBarcodeForm(currentItem()))
        if (TShellServices* s = shellServices()) (void)s->showItemOnItsTab(id, true);
}

} // namespace clavora
