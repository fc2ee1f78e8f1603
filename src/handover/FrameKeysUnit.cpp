// The keys card.
#include "handover/FrameKeysUnit.h"

#include "cards/FrameDoors2Unit.h"
#include "cards/LinkingFrameUnit.h"
#include "cards/ListingFrameUnit.h"
#include "database/MandantUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100KeySystems.h"
#include "domain/UnitCV100Relations.h"
#include "domain/UnitCV100Settings.h"
#include "domain/UnitCV100Vocabulary.h"
#include "shell/MouseOverUnit.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "handover/CabInFrameUnit.h"
#include "handover/DoubleLockFormUnit.h"
#include "handover/IventurFormUnit.h"
#include "handover/KeyBoxUnit.h"
#include "handover/StampedKeysFrameUnit.h"
#include "platform/Presenter.h"
#include "shell/BasicsWinUnit.h"
#include "shell/SubsystemHooksUnit.h"
#include "shell/UnitCV100Win.h"
#include "shell/UnitCV100WinLists.h"
#include "shell/UnitCV100WinFiles.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/ZoomUnit.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QCursor>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace clavora {

namespace {

// A combo box that is filled afresh each time its list drops down.
class TDropDownFilledCombo final : public QComboBox {
public:
    TDropDownFilledCombo(QWidget* parent, std::function<QStringList()> entries)
        : QComboBox(parent), m_entries(std::move(entries)) {}
    void showPopup() override {
        // The typed text stays.
        const QString typed = currentText();
        const int caret = lineEdit() ? lineEdit()->cursorPosition() : 0;
        clear();
        addItems(m_entries());
        setCurrentIndex(findText(typed, Qt::MatchFixedString | Qt::MatchCaseSensitive));
        setEditText(typed);
        if (lineEdit()) lineEdit()->setCursorPosition(caret);
        QComboBox::showPopup();
    }

private:
    std::function<QStringList()> m_entries;
};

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

TFrameKeys::TFrameKeys(QWidget* parent) : TFrameMother(pgKeys, std::make_unique<TKeysCardService>(), parent) {
    setObjectName(QStringLiteral("FrameKeys"));
    keys().cabinetsInEdit = [] {
        TShellServices* s = shellServices();
        const TPageFrame* cabinets = s ? s->host().pageFrame(pgCabinets) : nullptr;
        return cabinets && cabinets->isEditing();
    };
    ListingFrame->setItemClasses(rcKey, rcKeyBunch);
    ListingFrame->buildingMatcher = &TKeysCardService::keysInBuilding;
    NewBtn->setToolTip(QStringLiteral("Neuen Schl\u00FCssel anlegen"));
    SetComponentText(TransferBtn, QStringLiteral("Ausgeben"), kLangGerman);
    TransferBtn->setToolTip(QStringLiteral("Schl\u00FCssel ausgeben"));
    KeyStampBtn = addSpeedButton(QStringLiteral("Kennungen"), QStringLiteral("KeyStampBtn"));
    KeyStampBtn->setToolTip(QStringLiteral("Schl\u00FCssel-Exemplare mit laufender Nummer"));

    // ----- the fields --------------------------------------------------------------------------
    auto* grid = new QGridLayout(EdContent);
    grid->setContentsMargins(zoomX(8), zoomY(6), zoomX(12), zoomY(6));
    grid->setHorizontalSpacing(zoomX(6));
    grid->setVerticalSpacing(zoomY(4));
    const auto label = [this](const QString& text) { return new QLabel(text, EdContent); };
    const auto edit = [this](const QString& name) {
        auto* e = new QLineEdit(EdContent);
        e->setObjectName(name);
        watchReadOnlyTyping(e);
        return e;
    };
    NameLabel = label(QStringLiteral("Schl\u00FCssel:"));
    NameLabel->setToolTip(QStringLiteral("Bezeichnung"));
    KeyNameEd = edit(QStringLiteral("KeyNameEd"));
    KeyName2Ed = edit(QStringLiteral("KeyName2Ed"));
    KeyName2Ed->setPlaceholderText(QStringLiteral("[Zusatzbezeichnung]"));
    KeySystemLabel = label(QStringLiteral("Schlie\u00DFanlage:"));
    KeySystemLabel->setToolTip(QStringLiteral("Schlie\u00DFsystem"));
    KeyKeysystemCombo = new QComboBox(EdContent);
    KeyKeysystemCombo->setObjectName(QStringLiteral("KeyKeysystemCombo"));
    KeyCutEd = edit(QStringLiteral("KeyCutEd"));
    KeyCutEd->setPlaceholderText(QStringLiteral("Einschnitte"));
    TypeLabel = label(QStringLiteral("Typ:"));
    KeyTypeCombo = new QComboBox(EdContent);
    KeyTypeCombo->setObjectName(QStringLiteral("KeyTypeCombo"));
    KeyTypeCombo->setMinimumContentsLength(4);
    LockLabel = label(QStringLiteral("Schlie\u00DFung:"));
    LockLabel->setToolTip(QStringLiteral("Schlie\u00DFungsnummer"));
    LockNrEd = edit(QStringLiteral("LockNrEd"));
    LockNrEd->setPlaceholderText(QStringLiteral("Schlie\u00DFungsnummer"));
    AreaLabel = label(QStringLiteral("Bereich:"));
    AreaCombo = new TDropDownFilledCombo(EdContent, [] { return TKeysCardService::keyAreas(); });
    AreaCombo->setObjectName(QStringLiteral("AreaCombo"));
    AreaCombo->setEditable(true);
    Label4 = label(QStringLiteral("Anzahl:"));
    Label4->setToolTip(QStringLiteral("Bestand / Gesamtmenge"));
    KeyInventoryEd = edit(QStringLiteral("KeyInventoryEd"));
    AvailLabel = label(QStringLiteral("verf\u00FCgbar"));
    MinStockLabel = label(QStringLiteral("min."));
    MinStockEd = edit(QStringLiteral("MinStockEd"));
    OfTotalLabel = label(QStringLiteral("von insgesamt"));
    KeyTotalEd = edit(QStringLiteral("KeyTotalEd"));
    PiecesLabel = label(QStringLiteral("St\u00FCck"));
    for (QLineEdit* e : {KeyInventoryEd, MinStockEd, KeyTotalEd}) {
        e->setMaxLength(5);
        e->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 16);
    }
    CabLabel = label(QStringLiteral("Schrank:"));
    CabLabel->setToolTip(QStringLiteral("Schl\u00FCsselschrank"));
    CabLabel->setCursor(Qt::PointingHandCursor);
    CabInFrame = new TCabInFrame(EdContent);
    Label5 = label(QStringLiteral("Bemerkung:"));
    KeyRemMemo = new QPlainTextEdit(EdContent);
    KeyRemMemo->setObjectName(QStringLiteral("KeyRemMemo"));
    KeyRemMemo->setMinimumHeight(zoomY(44));
    KeyRemMemo->setMaximumHeight(zoomY(70));

    auto* names = new QHBoxLayout;
    names->addWidget(KeyNameEd, 3);
    names->addWidget(KeyName2Ed, 2);
    auto* system = new QHBoxLayout;
    system->addWidget(KeyKeysystemCombo, 3);
    system->addWidget(KeyCutEd, 2);
    CountsBox = new QWidget(EdContent);
    CountsBox->setObjectName(QStringLiteral("CountsBox"));
    auto* counts = new QHBoxLayout(CountsBox);
    counts->setContentsMargins(0, 0, 0, 0);
    counts->setSpacing(zoomX(6));
    counts->addWidget(Label4);
    for (QWidget* w : {static_cast<QWidget*>(KeyInventoryEd), static_cast<QWidget*>(AvailLabel),
                       static_cast<QWidget*>(MinStockLabel), static_cast<QWidget*>(MinStockEd),
                       static_cast<QWidget*>(OfTotalLabel), static_cast<QWidget*>(KeyTotalEd),
                       static_cast<QWidget*>(PiecesLabel)})
        counts->addWidget(w);
    m_typeRow = new QHBoxLayout;
    m_typeRow->setSpacing(zoomX(6));
    m_typeRow->addWidget(KeyTypeCombo, 1);
    m_typeRow->addSpacing(zoomX(8));
    m_typeRow->addWidget(CountsBox);
    m_typeRow->addStretch(); // the room beside the type box when the counts have a line of their own
    int row = 0;
    grid->addWidget(NameLabel, row, 0);
    grid->addLayout(names, row++, 1);
    grid->addWidget(KeySystemLabel, row, 0);
    grid->addLayout(system, row++, 1);
    grid->addWidget(TypeLabel, row, 0);
    grid->addLayout(m_typeRow, row++, 1);
    m_countsRow = row++; // the counts' own line when they do not fit beside the type
    grid->addWidget(LockLabel, row, 0);
    grid->addWidget(LockNrEd, row++, 1);
    grid->addWidget(AreaLabel, row, 0);
    grid->addWidget(AreaCombo, row++, 1);
    grid->addWidget(CabLabel, row, 0, Qt::AlignTop);
    grid->addWidget(CabInFrame, row++, 1);
    grid->addWidget(Label5, row, 0, Qt::AlignTop);
    grid->addWidget(KeyRemMemo, row++, 1);
    grid->setColumnStretch(1, 1);
    connect(CabInFrame, &TCabInFrame::linesResized, this, [this] { layoutCard(); });

    // ----- the holders ------------------------------------------------------------------------
    OwnerSeekEd = new QLineEdit(this);
    OwnerSeekEd->setObjectName(QStringLiteral("OwnerSeekEd"));
    OwnerSeekEd->setToolTip(QStringLiteral("Name oder Kennung suchen"));
    OwnerSeekEd->setPlaceholderText(QStringLiteral("Name oder Kennung suchen"));
    OwnersGrid = new QTableWidget(0, 6, this);
    OwnersGrid->setObjectName(QStringLiteral("OwnersGrid"));
    OwnersGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    OwnersGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    OwnersGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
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
    OwnersGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    FootPanel = new QWidget(this);
    FootPanel->setObjectName(QStringLiteral("FootPanel"));
    auto* foot = new QHBoxLayout(FootPanel);
    foot->setContentsMargins(0, 0, 0, 0);
    KeyGotoMaBtn = footButton(FootPanel, QStringLiteral("Person zeigen"), QStringLiteral("KeyGotoMaBtn"));
    KeyReturnBtn = footButton(FootPanel, QStringLiteral("R\u00FCcknahme"), QStringLiteral("KeyReturnBtn"));
    KeyLostBtn = footButton(FootPanel, QStringLiteral("Verlust"), QStringLiteral("KeyLostBtn"));
    KeyFoundBtn = footButton(FootPanel, QStringLiteral("Wiedergefunden"), QStringLiteral("KeyFoundBtn"));
    foot->addStretch(1);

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

    // ----- the links --------------------------------------------------------------------------
    LinkPageControl = new QTabWidget(this);
    LinkPageControl->setObjectName(QStringLiteral("LinkPageControl"));
    LinkDoorsFrame = newLinkSheet(LinkPageControl, LinkDoorsSheet, QStringLiteral("LinkDoors"),
                                  QStringLiteral("T\u00FCren"), rcDoor);
    LinkDoorsFrame->WithHouseFilter = true;
    // "GHS ausführlich": a general master key's doors listed one by one; shown only for such a key.
    GhsDoorsDetailedCheck = new QCheckBox(QStringLiteral("GHS ausf\u00FChrlich"), LinkDoorsFrame->TopPanel);
    GhsDoorsDetailedCheck->setObjectName(QStringLiteral("GhsDoorsDetailedCheck"));
    GhsDoorsDetailedCheck->hide();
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

    // ----- the key list's menu ---------------------------------------------------------------
    ListPopup->addSeparator();
    NNewBunch1 = ListPopup->addAction(QStringLiteral("neues Schl\u00FCsselbund ..."));
    ShowOnlyBunches1 = ListPopup->addAction(QStringLiteral("nur Schl\u00FCsselbunde anzeigen"));
    ShowOnlyBunches1->setCheckable(true);
    ListPopup->addSeparator();
    auto* views = new QActionGroup(this);
    ViewKeyKS1 = ListPopup->addAction(QStringLiteral("Ansicht: Schl\u00FCssel und Schlie\u00DFanlage"));
    ViewKeyLock1 = ListPopup->addAction(QStringLiteral("Ansicht: Schl\u00FCssel und Schlie\u00DFung"));
    ViewKeyArea1 = ListPopup->addAction(QStringLiteral("Ansicht: Schl\u00FCssel und Bereich"));
    for (QAction* a : {ViewKeyKS1, ViewKeyLock1, ViewKeyArea1}) {
        a->setCheckable(true);
        views->addAction(a);
    }
    ViewKeyKS1->setChecked(true);
    ListPopup->addSeparator();
    CopyLinksMenu = ListPopup->addAction(QStringLiteral("Schlie\u00DF-Verkn\u00FCpfungen kopieren"));
    PasteLinksMenu = ListPopup->addAction(QStringLiteral("Schlie\u00DF-Verkn\u00FCpfungen einf\u00FCgen"));
    DoubleLock1 = ListPopup->addAction(QStringLiteral("Doppelverschluss ..."));
    EditBarcode1 = ListPopup->addAction(QStringLiteral("Barcode bearbeiten ..."));
    createAsDoor1 = ListPopup->addAction(QStringLiteral("gleichnamige T\u00FCr erstellen ..."));
    Count1 = addListCountEntry(ListPopup, ListingFrame);

    // ----- the print button's menu: the key list, the holders list, a single receipt --------
    PrintPopup = new QMenu(this);
    PrintKeyListsMenu = PrintPopup->addAction(QStringLiteral("Schl\u00FCssel-Liste ..."));
    PrintHoldersList = PrintPopup->addAction(QStringLiteral("Besitzer-Liste ..."));
    PrintEinzelquittungsMenu = PrintPopup->addAction(QStringLiteral("Einzelquittung (\u00DCbergabeprotokoll) ..."));
    connectCommand(PrintKeyListsMenu, [this] { (void)printListOf(false); });
    connectCommand(PrintHoldersList, [this] { (void)printHolderList(); });
    connectCommand(PrintEinzelquittungsMenu, [this] { (void)printReceiptFromPrintMenu(); });
    // The button opens the menu instead of printing the key list at once.
    EdBtn->setToolTip(QStringLiteral("Bearbeiten"));
    PrintBtn->setToolTip(QStringLiteral("Liste drucken ..."));
    disconnect(PrintBtn, &QToolButton::clicked, this, nullptr);
    connect(PrintBtn, &QToolButton::clicked, this, [this] {
        if (commandAllowed()) printBtnClick();
    });

    // ----- stock-taking from the stock box's menu --------------------------------------------
    InventurPopupMenu = new QMenu(this);
    Inventur1 = InventurPopupMenu->addAction(QStringLiteral("Inventur (verf\u00FCgbare Anzahl) ..."));
    KeyInventoryEd->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(KeyInventoryEd, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        Inventur1->setEnabled(currentItem() != 0 && editState() != csNew &&
                              mainDB().getItemClass(currentItem()) == rcKey);
        InventurPopupMenu->popup(KeyInventoryEd->mapToGlobal(at));
    });
    connectCommand(Inventur1, [this] { (void)takeStock(); });

    // ----- commands ---------------------------------------------------------------------------
    const auto command = [this](QToolButton* b, auto fn) {
        connect(b, &QToolButton::clicked, this, [fn] {
            if (commandAllowed()) fn();
        });
    };
    command(TransferBtn, [this] { issueKey(); });
    command(JournalBtn, [this] {
        if (TShellServices* s = shellServices(); s && currentItem() != 0)
            s->showItemJournal(rcKey, currentItem());
    });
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
        setTexts();
        fillOwnersGrid();
    });
    connectCommand(Frist1, [this] { (void)editHoldingDetails(); });
    connectCommand(KeyPrintOwners1, [this] { (void)printHolderList(); });
    // Receipts of the selected holding.
    connectCommand(PrintReceipt1, [this] { (void)printHoldingReceipt(); });
    connectCommand(ShowReceipt1, [this] { (void)showHoldingReceipt(); });
    connectCommand(PrintLendControl1, [this] { (void)printLoanOverview(); });
    connectCommand(NNewBunch1, [this] { (void)newKey(rcKeyBunch, {}, 0); });
    connectCommand(ShowOnlyBunches1, [this] { setOnlyBunches(ShowOnlyBunches1->isChecked()); });
    connectCommand(ViewKeyKS1, [this] { setListView(kvKeySystem, true, true); });
    connectCommand(ViewKeyLock1, [this] { setListView(kvLockNumber, true, true); });
    connectCommand(ViewKeyArea1, [this] { setListView(kvArea, true, true); });
    connectCommand(CopyLinksMenu, [this] { copyLinks(); });
    connectCommand(PasteLinksMenu, [this] { (void)pasteLinks(); });
    connectCommand(DoubleLock1, [this] { doubleLockClick(); });
    connectCommand(EditBarcode1, [this] { editBarcodeClick(); });
    connectCommand(createAsDoor1, [this] { (void)createAsDoor(); });
    connect(ListPopup, &QMenu::aboutToShow, this, [this] {
        PasteLinksMenu->setEnabled(m_copiedLinksSource != 0);
        EditBarcode1->setEnabled(selectedItemId() != 0);
        createAsDoor1->setEnabled(selectedItemId() != 0 && currentItem() != 0);
    });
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
    connect(KeyNameEd, &QLineEdit::editingFinished, this, [this] {
        if (isEditing() && KeyTypeCombo->currentIndex() < 1) guessKeyType();
    });
    connect(KeyKeysystemCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (isEditing() && index > 0 && KeyTypeCombo->currentIndex() < 1) guessKeyType();
    });
    CabLabel->installEventFilter(this);
    LockLabel->installEventFilter(this);
    LockLabel->setCursor(Qt::PointingHandCursor);

    fillKeySystemCombo();
    fillKeyTypeCombo();
    setViewMode();
    setTexts();
    translateNewComponents();
    layoutCard();
}

TFrameKeys::~TFrameKeys() {
    // The bunch sheet is in the page control only while a bunch is shown.
    if (LinkPageControl->indexOf(LinkKeysSheet) < 0) delete LinkKeysSheet;
}

bool TFrameKeys::eventFilter(QObject* watched, QEvent* event) {
    // "Schrank:" leads to the current cabinet on its page, without one to the cabinets page.
    if (watched == CabLabel && event->type() == QEvent::MouseButtonRelease && commandAllowed()) {
        if (TShellServices* s = shellServices()) {
            if (const int64_t cab = CabInFrame->currentCabinet(); cab != 0)
                (void)s->showItemOnItsTab(cab, true);
            else
                s->host().goToPage(pgCabinets, true);
        }
        return true;
    }
    if (watched == LockLabel && event->type() == QEvent::MouseButtonRelease && commandAllowed()) {
        lockLabelClick();
        return true;
    }
    // A vertical scroll bar coming or going changes the room of the columns.
    if (OwnersGrid && watched == OwnersGrid->viewport() && event->type() == QEvent::Resize)
        sizeOwnersColumns();
    return TFrameMother::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Layout: left the list over the link pages, right the bar, the fields, the holders and the
// holder buttons.

void TFrameKeys::layoutCard() {
    const int w = width();
    const int h = height();
    const int gap = zoomX(10);
    const int gapY = zoomY(8);
    // The right column holds a row of six buttons: the list takes a third of the width.
    const int leftW = std::max((w - 3 * gap) * 7 / 20, 0);
    const int listH = std::max(h / 2 - 2 * gapY, 0);
    ListingFrame->setGeometry(gap, gapY, leftW, listH);
    LinkPageControl->setGeometry(gap, 2 * gapY + listH, leftW, std::max(h - listH - 3 * gapY, 0));
    placeGhsCheck();
    const int rightX = 2 * gap + leftW;
    const int rightW = std::max(w - rightX - gap, 0);
    BtnPanel->setGeometry(rightX, gapY, rightW, barHeight(rightW));
    arrangeButtons();
    // The type box shows its longest type at the font of the moment.
    KeyTypeCombo->setMinimumWidth(comboWidthForEntries(KeyTypeCombo));
    arrangeCountsRow(rightW - 2 * EdPanel->frameWidth());
    const int panelY = BtnPanel->y() + BtnPanel->height() + gapY / 2;
    const int available = std::max(h - panelY - gapY, 0);
    const int wanted = EdContent->sizeHint().height() + 2 * EdPanel->frameWidth();
    const int panelH = std::min(wanted, available * 3 / 5);
    EdPanel->setGeometry(rightX, panelY, rightW, panelH);
    const int footH = KeyGotoMaBtn->sizeHint().height() + 4;
    const int seekY = panelY + panelH + gapY / 2;
    const int seekH = OwnerSeekEd->sizeHint().height();
    OwnerSeekEd->setGeometry(rightX, seekY, std::min(rightW, zoomX(260)), seekH);
    const int gridY = seekY + seekH + 2;
    const int gridH = std::max(h - gridY - footH - gapY, 0);
    OwnersGrid->setGeometry(rightX, gridY, rightW, gridH);
    FootPanel->setGeometry(rightX, gridY + gridH + 2, rightW, footH);
    // After a zoom step the columns follow the font (back at a smaller one no scroll bar stays).
    sizeOwnersColumns();
}

void TFrameKeys::arrangeCountsRow(int panelWidth) {
    auto* grid = static_cast<QGridLayout*>(EdContent->layout());
    int labels = 0;
    for (const QLabel* l : {NameLabel, KeySystemLabel, TypeLabel, LockLabel, AreaLabel, CabLabel, Label5})
        labels = std::max(labels, l->sizeHint().width());
    if (EdPanel->verticalScrollBar()->isVisible()) panelWidth -= EdPanel->verticalScrollBar()->width();
    const QMargins margins = grid->contentsMargins();
    const int room = panelWidth - margins.left() - margins.right() - grid->horizontalSpacing() - labels;
    const int need =
        KeyTypeCombo->minimumWidth() + 2 * m_typeRow->spacing() + zoomX(8) + CountsBox->sizeHint().width();
    const bool wrap = need > room;
    if (wrap == m_countsWrapped) return;
    m_countsWrapped = wrap;
    if (wrap) {
        m_typeRow->removeWidget(CountsBox);
        grid->addWidget(CountsBox, m_countsRow, 1, Qt::AlignLeft);
    } else {
        grid->removeWidget(CountsBox);
        m_typeRow->insertWidget(2, CountsBox); // after the type box and its spacing
    }
    m_typeRow->setStretchFactor(KeyTypeCombo, wrap ? 0 : 1);
    grid->activate();
}

void TFrameKeys::sizeOwnersColumns() {
    OwnersGrid->verticalHeader()->setDefaultSectionSize(zoomY(22));
    // Holder 170 pixels, quantity and identifier their title and an "X", the dates a date and
    // an "X" (the issue time after it when shown), the remark the rest.
    const auto title = [this](int c) {
        const QTableWidgetItem* h = OwnersGrid->horizontalHeaderItem(c);
        return h ? h->text() : QString();
    };
    const QFontMetrics fm(OwnersGrid->font());
    const int pad = 2 * fm.horizontalAdvance(QLatin1Char('X'));
    OwnersGrid->setColumnWidth(0, zoomX(170));
    for (int c = 1; c <= 2; ++c) OwnersGrid->setColumnWidth(c, fm.horizontalAdvance(title(c)) + pad);
    const int dateW = fm.horizontalAdvance(QStringLiteral("2003-99-99")) + pad;
    const bool withTime = shellGlobals().someViews.contains('A');
    OwnersGrid->setColumnWidth(3, std::max(dateW + (withTime ? fm.horizontalAdvance(QStringLiteral(" 24:00")) : 0),
                                           fm.horizontalAdvance(title(3)) + pad));
    OwnersGrid->setColumnWidth(4, std::max(dateW, fm.horizontalAdvance(title(4)) + pad));
    // A narrow grid (a large zoom) takes the room of the remark's title from the holder column;
    // the remark takes what is left.
    const int remarkTitle = fm.horizontalAdvance(title(5)) + pad;
    int others = remarkTitle;
    for (int c = 1; c <= 4; ++c) others += OwnersGrid->columnWidth(c);
    const int viewport = OwnersGrid->viewport()->width();
    const int room = viewport - others;
    if (room < OwnersGrid->columnWidth(0))
        OwnersGrid->setColumnWidth(0, std::max(room, fm.horizontalAdvance(title(0)) + pad));
    int used = 0;
    for (int c = 0; c <= 4; ++c) used += OwnersGrid->columnWidth(c);
    OwnersGrid->setColumnWidth(5, std::max(viewport - used, remarkTitle));
}

// ---------------------------------------------------------------------------------------------
// Set-up and texts

void TFrameKeys::initFrame() {
    TFrameMother::initFrame();
    ListingFrame->applyZoom();
    zoomForm(this, 2, [this](TFormZoomer*) { layoutCard(); });
    for (QWidget* w : {static_cast<QWidget*>(LinkPageControl), static_cast<QWidget*>(EdPanel),
                       static_cast<QWidget*>(FootPanel), static_cast<QWidget*>(OwnersGrid)})
        setZoomMode(w, 2);
    LinkPageControl->setCurrentWidget(LinkDoorsSheet);
    // The two labels that act as links light up under the mouse.
    for (QWidget* label : {static_cast<QWidget*>(LockLabel), static_cast<QWidget*>(CabLabel)})
        gMouseEventsControls().setEnterLeaveEvents(label, labelEnterHighlight, labelLeaveNormal);
    fillKeySystemCombo();
    loadListView();
    setViewMode();
    setTexts();
}

void TFrameKeys::setTexts() {
    SetComponentText(ListingFrame->CaptionLabel, QStringLiteral("Schl\u00FCssel-Liste"), kLangGerman);
    ListingFrame->setTexts();
    CabInFrame->setTexts();
    SetComponentText(NameLabel,
                     (m_newClass == rcKeyBunch && isEditing()) ||
                             (currentItem() != 0 && mainDB().getItemClass(currentItem()) == rcKeyBunch)
                         ? UnitCV100::GetText(86) + u':'
                         : wordKey().Text + u':',
                     kLangCurrent);
    SetComponentText(LockLabel, KeyHoldersUnit::GetText(7) + u':', kLangCurrent);
    SetComponentLngText(KeySystemLabel, keySystemLabel());
    const auto tab = [this](QWidget* sheet, const QString& text) {
        const int i = LinkPageControl->indexOf(sheet);
        if (i >= 0)
            LinkPageControl->setTabText(
                i, markedTabCaption(text, isTabCaptionMarked(LinkPageControl->tabText(i))));
    };
    tab(LinkDoorsSheet, classWord(rcDoor, true).Text);
    tab(LinkCylsSheet, classWord(rcCylinder, true).Text);
    tab(LinkGroupsSheet, german(u"Schlie\u00DFgruppen"));
    tab(LinkKeysSheet, german(u"Schl\u00FCssel am Bund"));
    SetComponentText(LinkDoorsFrame->TitleLabel, QStringLiteral("Schl\u00FCssel passt zu den T\u00FCren ..."),
                     kLangGerman);
    SetComponentText(LinkDoorsFrame->EdBtn, QStringLiteral("mit T\u00FCren verkn\u00FCpfen"), kLangGerman);
    SetComponentText(GhsDoorsDetailedCheck, QStringLiteral("GHS ausf\u00FChrlich"), kLangGerman);
    SetComponentText(LinkGroupsFrame->TitleLabel, QStringLiteral("schlie\u00DFt gesamte Gruppe ..."),
                     kLangGerman);
    SetComponentText(LinkGroupsFrame->EdBtn, QStringLiteral("mit Gruppen verkn\u00FCpfen"), kLangGerman);
    SetComponentText(LinkGroupsFrame->Goto1, QStringLiteral("zur Gruppe wechseln"), kLangGerman);
    SetComponentText(LinkCylsFrame->TitleLabel, QStringLiteral("schlie\u00DFt einzelne Zylinder ..."),
                     kLangGerman);
    SetComponentText(LinkCylsFrame->EdBtn, QStringLiteral("mit Zylindern verkn\u00FCpfen"), kLangGerman);
    SetComponentText(LinkCylsFrame->Goto1, QStringLiteral("zum Zylinder wechseln"), kLangGerman);
    LinkGroupsFrame->Listbox->setToolTip(german(u"Doppelklick zeigt die markierte Gruppe"));
    LinkCylsFrame->Listbox->setToolTip(german(u"Doppelklick zeigt den markierten Zylinder"));
    for (TLinkingFrame* frame : linkFrames())
        if (frame->SeekCombo->count() > 0) frame->SeekCombo->setItemText(0, UnitCV100::GetText(70));
    fillKeyTypeCombo();
    const QStringList titles{wordHolder().Text,  UnitCV100::GetText(114), UnitCV100::GetText(115),
                             german(u"Ausgabe"), UnitCV100::GetText(49),  UnitCV100::GetText(10)};
    OwnersGrid->setHorizontalHeaderLabels(titles);
    // The holder lines ("verloren von ...") in the new language, the chosen line kept.
    if (currentItem() != 0) {
        const int row = OwnersGrid->currentRow();
        fillOwnersGrid();
        if (!selectHoldingRow(row)) updateHolderActions();
        // A general master key's door line "alle von ..." in the language now.
        if (!isEditing()) showDoorLinks(currentItem());
    }
    sizeOwnersColumns();
    // With the minimum stock the counts read "min. ... max. ...", else "von insgesamt ... Stück".
    const bool minStock = !mainDB().getItemField(mainDB().getSettingsItemID(false), "MinStkKeys").isEmpty();
    MinStockLabel->setVisible(minStock);
    MinStockEd->setVisible(minStock);
    PiecesLabel->setVisible(!minStock);
    SetComponentText(OfTotalLabel, minStock ? QStringLiteral("max.") : QStringLiteral("von insgesamt"),
                     kLangGerman);
    arrangeButtons();
}

bool TFrameKeys::createAsDoor() {
    const int64_t key = currentItem();
    TShellServices* services = shellServices();
    if (key == 0 || !services) return false;
    const QString name = (KeyNameEd->text() + QLatin1Char(' ') + KeyName2Ed->text()).trimmed();
    const int64_t keySystem = getComboSelectedObject(KeyKeysystemCombo, 0);
    services->host().goToPage(pgDoors, true);
    auto* doors = dynamic_cast<TFrameDoors2*>(services->host().pageFrame(pgDoors));
    return doors && doors->newDoor(name, keySystem, key);
}

void TFrameKeys::refillChoiceBoxes() {
    fillKeySystemCombo();
}

void TFrameKeys::fillKeySystemCombo() {
    const int64_t selected = getComboSelectedObject(KeyKeysystemCombo, 0);
    const TChoiceList choices = keySystemChoices(false);
    fillComboAndSelectObject(KeyKeysystemCombo, &choices, selected);
}

void TFrameKeys::fillKeyTypeCombo() {
    const int index = std::max(KeyTypeCombo->currentIndex(), 0);
    const QSignalBlocker block(KeyTypeCombo);
    KeyTypeCombo->clear();
    KeyTypeCombo->addItem(QString());
    const QStringList types = UnitCV100::GetText(46).split(u';');
    for (int i = 0; i < kKeyTypeCount - 1; ++i) KeyTypeCombo->addItem(types.value(i));
    KeyTypeCombo->setCurrentIndex(index);
}

// ---------------------------------------------------------------------------------------------
// States

void TFrameKeys::setFieldsInput(bool input) {
    const bool bunch =
        (isEditing() ? (editState() == csNew ? m_newClass : mainDB().getItemClass(currentItem()))
                     : mainDB().getItemClass(currentItem())) == rcKeyBunch;
    for (QLineEdit* e : {KeyNameEd, KeyName2Ed}) {
        e->setReadOnly(!input);
        setInputOrViewMode(e, input);
    }
    AreaCombo->setEnabled(input);
    setInputOrViewMode(AreaCombo, input);
    // A bunch takes its key system, type and locking number from its keys.
    for (QWidget* w : {static_cast<QWidget*>(KeyKeysystemCombo), static_cast<QWidget*>(KeyTypeCombo),
                       static_cast<QWidget*>(LockNrEd), static_cast<QWidget*>(KeyCutEd)}) {
        const bool open = input && !bunch;
        if (auto* e = qobject_cast<QLineEdit*>(w))
            e->setReadOnly(!open);
        else
            w->setEnabled(open);
        if (bunch)
            setLockedMode(w);
        else
            setInputOrViewMode(w, input);
    }
    KeyCutEd->setVisible(shellGlobals().locksmithDB && shellGlobals().locksmithDB->isLoaded());
    // The available count is never typed; a record copy's counts belong to its parent.
    KeyInventoryEd->setReadOnly(true);
    if (input)
        setLockedMode(KeyInventoryEd);
    else
        clavora::setViewMode(KeyInventoryEd);
    // The counts are typed for a key of its own only: a bunch's come from its keys.
    const bool countsOpen =
        input && !bunch && !TKeysCardService::countsLocked(editState() == csNew ? 0 : currentItem());
    for (QLineEdit* e : {MinStockEd, KeyTotalEd}) {
        e->setReadOnly(!countsOpen);
        if (input && !countsOpen)
            setLockedMode(e);
        else
            setInputOrViewMode(e, countsOpen);
    }
    KeyRemMemo->setReadOnly(!input);
    setInputOrViewMode(KeyRemMemo, input);
    if (input)
        CabInFrame->setEditMode();
    else
        CabInFrame->setViewMode();
    const int keysTab = LinkPageControl->indexOf(LinkKeysSheet);
    if (bunch && keysTab < 0)
        LinkPageControl->addTab(LinkKeysSheet, german(u"Schl\u00FCssel am Bund"));
    else if (!bunch && keysTab >= 0)
        LinkPageControl->removeTab(keysTab);
    for (QWidget* sheet : {LinkDoorsSheet, LinkGroupsSheet, LinkCylsSheet})
        LinkPageControl->setTabVisible(LinkPageControl->indexOf(sheet), true);
}

void TFrameKeys::setViewMode() {
    TFrameMother::setViewMode();
    ListingFrame->setEnabled(true);
    showStateButtons();
    const bool shown = currentItem() != 0;
    for (QToolButton* b : {JournalBtn, KeyStampBtn}) b->setVisible(shown);
    // The print button with its menu: while a key is shown or the list has entries.
    PrintBtn->setVisible(shown || ListingFrame->ListBox->count() > 0);
    TransferBtn->setVisible(true);
    TransferBtn->setEnabled(shown);
    arrangeButtons();
    setFieldsInput(false);
    KeyInventoryEd->setToolTip(QString());
    updateHolderActions();
}

void TFrameKeys::setEditMode() {
    TFrameMother::setEditMode();
    ListingFrame->setEnabled(false);
    showStateButtons();
    for (QToolButton* b : {JournalBtn, KeyStampBtn, TransferBtn, PrintBtn}) b->setVisible(false);
    arrangeButtons();
    setFieldsInput(true);
    const bool key = (editState() == csNew ? m_newClass : mainDB().getItemClass(currentItem())) == rcKey;
    for (TLinkingFrame* frame : linkFrames())
        if (!frame->isEditMode()) frame->setViewMode(key);
    if (!key) LinkPageControl->setCurrentWidget(LinkKeysSheet);
    updateHolderActions();
    KeyNameEd->setFocus();
}

void TFrameKeys::clearCard() {
    TFrameMother::clearCard();
    // The minimum stock and the key cut stay: a new key starts with those of the key shown last.
    for (QLineEdit* e : {KeyNameEd, KeyName2Ed, LockNrEd, KeyInventoryEd, KeyTotalEd}) e->clear();
    AreaCombo->setEditText(QString());
    KeyRemMemo->clear();
    if (KeyKeysystemCombo->count() > 0) KeyKeysystemCombo->setCurrentIndex(0);
    KeyTypeCombo->setCurrentIndex(0);
    CabInFrame->clearLines();
    m_holdings.reset();
    m_rows.clear();
    OwnerSeekEd->blockSignals(true);
    OwnerSeekEd->clear();
    OwnerSeekEd->setStyleSheet(QString());
    OwnerSeekEd->blockSignals(false);
    fillOwnersGrid();
    setLinkItems(0, 0);
    for (TLinkingFrame* frame : linkFrames()) frame->clearLinks();
    LinkKeysListBox->clear();
    for (int i = 0; i < LinkPageControl->count(); ++i)
        LinkPageControl->setTabText(i, markedTabCaption(LinkPageControl->tabText(i), false));
    setViewMode();
}

void TFrameKeys::showItem(int64_t id) {
    const TKeyFields f = keys().load(id);
    if (id <= 0 || (f.name.isEmpty() && !mainDB().isItemActive(id))) {
        if (id == 0) clearCard();
        return;
    }
    TFrameMother::showItem(id);
    KeyNameEd->setText(f.name);
    KeyName2Ed->setText(f.name2);
    AreaCombo->setEditText(f.area);
    KeyKeysystemCombo->setCurrentIndex(choiceIndexForId(comboEntries(KeyKeysystemCombo), f.keySystem));
    KeyTypeCombo->setCurrentIndex(f.keyType);
    LockNrEd->setText(f.lockNumber);
    KeyCutEd->setText(f.cut.value_or(QString()));
    KeyInventoryEd->setText(f.stock);
    MinStockEd->setText(f.minStock);
    KeyTotalEd->setText(f.total);
    KeyRemMemo->setPlainText(f.remark);
    CabInFrame->showKey(id);
    setViewMode();
    setTexts();
    showLinks(id, f.recordClass);
    // A record shown starts with every holder listed: the seek text goes (its change fills
    // the grid).
    if (!OwnerSeekEd->text().isEmpty())
        OwnerSeekEd->clear();
    else
        fillOwnersGrid();
    layoutCard();
}

bool TFrameKeys::gotoItem(int64_t id) {
    if (isEditing()) return false;
    QComboBox* seek = ListingFrame->SeekCombo;
    if (id != 0 && !seek->currentText().isEmpty()) {
        bool listed = false;
        for (int i = 0; i < ListingFrame->ListBox->count() && !listed; ++i)
            listed = ListingFrame->ListBox->item(i)->data(Qt::UserRole).toLongLong() == id;
        // Emptying the seek box fills the list anew.
        if (!listed) seek->setEditText(QString());
    }
    return TFrameMother::gotoItem(id);
}

void TFrameKeys::refreshList() {
    // The building filter offers the buildings of the day (keys by the buildings of their doors).
    if (QComboBox* houses = ListingFrame->HouseCombo) {
        const QSignalBlocker block(houses);
        assignComboItemsKeepSelection(houses, buildingFilterChoices(false));
    }
    ListingFrame->filter2 = TKeysCardService::usersCabinetsOnly()
                                ? TListingFilter(&TKeysCardService::keyInUsersCabinets)
                                : TListingFilter();
    if (isEditing()) {
        ListingFrame->fillList();
        CabInFrame->refreshCabinetCombos();
        return;
    }
    TFrameMother::refreshList();
}

// ---------------------------------------------------------------------------------------------
// Links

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
    QWidget* panel = LinkDoorsFrame->TopPanel;
    GhsDoorsDetailedCheck->adjustSize();
    GhsDoorsDetailedCheck->move(std::max(panel->width() - zoomX(140), 0),
                                std::max((panel->height() - GhsDoorsDetailedCheck->height()) / 2, 0));
    GhsDoorsDetailedCheck->raise();
}

void TFrameKeys::printPopupPopup() {
    const bool holders = currentItem() != 0 && m_holdings && m_holdings->Count() > 0;
    PrintHoldersList->setEnabled(holders);
    PrintEinzelquittungsMenu->setEnabled(holders && selectedHolding() != nullptr);
}

void TFrameKeys::printBtnClick() {
    if (TShellServices* s = shellServices(); s && s->warnIfBusy()) return;
    printPopupPopup();
    PrintPopup->popup(QCursor::pos());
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

// ---------------------------------------------------------------------------------------------
// Editing

bool TFrameKeys::newKey(int cls, const QString& name, int64_t keySystem) {
    if (editState() != csBrowsing) return false;
    if (keys().refuseWhileCabinetsEdit()) return false;
    m_newClass = cls == rcKeyBunch ? rcKeyBunch : rcKey;
    if (!TFrameMother::newRecord()) return false; // clears the card: nothing of the last key stays
    setTexts();
    KeyTotalEd->setText(QStringLiteral("1"));
    int64_t system = keySystem;
    if (system == 0 && m_newClass == rcKey) system = keys().lastNewKeySystem();
    if (system != 0)
        KeyKeysystemCombo->setCurrentIndex(choiceIndexForId(comboEntries(KeyKeysystemCombo), system));
    setLinkItems(0, system);
    for (TLinkingFrame* frame : linkFrames()) frame->fillHouseCombo();
    CabInFrame->presetCabinet(keys().presetCabinet());
    KeyNameEd->setText(!name.isEmpty() || m_newClass == rcKey ? name : UnitCV100::GetText(85));
    KeyInventoryEd->setToolTip(FrameKeysUnit::GetText(19) + QLatin1Char('\n') + FrameKeysUnit::GetText(20));
    KeyNameEd->setFocus();
    return true;
}

bool TFrameKeys::newKeyForDoor(const QString& name, int64_t keySystem, int64_t door) {
    if (!newKey(rcKey, name, keySystem)) return false;
    // The doors' check list is open with the door ticked: saving links the key to it, unless
    // the user takes the tick away.
    LinkPageControl->setCurrentWidget(LinkDoorsSheet);
    LinkDoorsFrame->setEditMode();
    LinkDoorsFrame->startEdit(door);
    return true;
}

TKeyFields TFrameKeys::readFields() const {
    TKeyFields f;
    f.recordClass = editState() == csNew ? m_newClass : mainDB().getItemClass(currentItem());
    f.name = KeyNameEd->text();
    f.name2 = KeyName2Ed->text();
    f.keySystem = getComboSelectedObject(KeyKeysystemCombo, 0);
    f.keyType = std::max(KeyTypeCombo->currentIndex(), 0);
    f.area = AreaCombo->currentText();
    f.lockNumber = LockNrEd->text();
    f.stock = KeyInventoryEd->text();
    f.total = KeyTotalEd->text();
    f.minStock = MinStockEd->text();
    f.remark = KeyRemMemo->toPlainText();
    if (KeyCutEd->isVisible()) f.cut = KeyCutEd->text();
    f.cabinets = CabInFrame->lines();
    return f;
}

TCardSaveRequest TFrameKeys::readCard() {
    const int64_t id = editState() == csNew ? 0 : currentItem();
    TKeyLinks links;
    links.doors = LinkDoorsFrame->linksToSave(id);
    links.groups = LinkGroupsFrame->linksToSave(id);
    links.cylinders = LinkCylsFrame->linksToSave(id);
    return keys().prepareSave(id, readFields(), links);
}

void TFrameKeys::afterSaveCard(int64_t id) {
    const QString counts = TKeysCardService::countCheckText(id);
    if (!counts.isEmpty()) MsgInfo(counts);
    if (TShellServices* s = shellServices()) {
        (void)s->warnIfHiddenForUser(id);
        (void)s->showDBStateIfBlocked();
    }
    ListingFrame->ListBox->setFocus();
}

QWidget* TFrameKeys::nameField() const {
    return KeyNameEd;
}

void TFrameKeys::guessKeyType() {
    const QString first = KeyNameEd->text().trimmed().section(u' ', 0, 0);
    const int type = keyTypeFromText(first);
    if (type > 0 && type < KeyTypeCombo->count()) KeyTypeCombo->setCurrentIndex(type);
}

// ---------------------------------------------------------------------------------------------
// The list

void TFrameKeys::setListView(int view, bool store, bool refresh) {
    if (view < kvKeySystem || view > kvArea) view = kvKeySystem;
    m_listView = view;
    (view == kvLockNumber ? ViewKeyLock1 : view == kvArea ? ViewKeyArea1 : ViewKeyKS1)->setChecked(true);
    ListingFrame->searchWholeRow = view != kvKeySystem;
    const bool changed = TKeysCardService::applyListView(view);
    if (store) (void)TKeysCardService::storeListView(view);
    if (changed && refresh) {
        if (TShellServices* s = shellServices())
            s->refreshAllTabs(false);
        else
            refreshList();
    }
}

void TFrameKeys::loadListView() {
    setListView(TKeysCardService::storedListView(), false, false);
}

void TFrameKeys::setOnlyBunches(bool on) {
    ShowOnlyBunches1->setChecked(on);
    ListingFrame->filter1 =
        on ? TListingFilter([](int64_t id) { return mainDB().getItemClass(id) == rcKeyBunch; })
           : TListingFilter();
    refreshList();
}

TItemList TFrameKeys::selectedItems() const {
    TItemList items;
    if (const int64_t id = selectedItemId()) items.add(id);
    return items;
}

// ---------------------------------------------------------------------------------------------
// Holders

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
    if (!selectedHolding() || !(m_holderActions & action)) return false;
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
    TOwnerInfo* h = selectedHolding();
    if (!h || !(m_holderActions & haNotDamaged)) return false;
    const bool ok = revokeDefectNow(*h);
    if (ok) afterBooking();
    return ok;
}

void TFrameKeys::gotoHolder() {
    const TOwnerInfo* h = selectedHolding();
    if (!h || !(m_holderActions & haGotoHolder)) return;
    if (TShellServices* s = shellServices()) (void)s->showItemOnItsTab(h->HolderID, true);
}

bool TFrameKeys::cardCommand(TCardCommand command) {
    switch (command) {
    case TCardCommand::IssueShownKey:
        issueKey();
        return true;
    case TCardCommand::NamesWithLockingNumber:
        setListView(1, true, false);
        return true;
    default:
        return false;
    }
}

void TFrameKeys::issueKey() {
    issueCopy(QString(), CabInFrame->currentCabinet());
}

bool TFrameKeys::issueCopy(const QString& copyId, int64_t cabinet) {
    if (currentItem() == 0 || userAuth().isDeniedFor(UserCanKeyIssue, currentItem(), false)) return false;
    const QString stock = KeyInventoryEd->text().trimmed();
    if (!stock.isEmpty() && stock.toLongLong() <= 0 &&
        AskYesCancel(UnitCV100::GetText(111)) != platform::mrYes)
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
// Identified copies, double lock, barcode

bool TFrameKeys::takeStock() {
    const int64_t id = currentItem();
    if (id == 0 || editState() == csNew) return false;
    // The record stays reserved for this card while it is counted.
    const bool startedHere = editState() == csBrowsing;
    if (startedHere && !startEdit()) return false;
    const bool stored = showIventurForm(id, window(), stockTakingRun);
    if (stored) KeyInventoryEd->setText(mainDB().getItemFieldW(id, "cnt"));
    if (startedHere) cancelEdit();
    return stored;
}

void TFrameKeys::lockLabelClick() {
    int64_t keySystem = getComboSelectedObject(KeyKeysystemCombo, 0);
    if (keySystem == 0 && currentItem() == 0) keySystem = kAllKeySystems;
    // The locking number as a phrase: only that very number.
    const QString quote = QStringLiteral("\"");
    presetKeyBoxFilters(rcKey, keySystem, 0, quote + LockNrEd->text().trimmed() + quote, QString());
    (void)openKeyBoxForm();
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
    if (currentItem() == 0 || userAuth().isDeniedFor(UserCanEditKeys, currentItem(), false)) return;
    showDoubleLockForm(currentItem(), window());
}

void TFrameKeys::editBarcodeClick() {
    if (currentItem() == 0 || userAuth().isDeniedFor(UserCanEditKeys, currentItem(), false)) return;
    if (const int64_t id = handoverHooks().showBarcodeForm(currentItem()))
        if (TShellServices* s = shellServices()) (void)s->showItemOnItsTab(id, true);
}

// ---------------------------------------------------------------------------------------------

void registerKeysPage() {
    pageRegistry().registerPage(pgKeys,
                                [](QWidget* parent) -> TPageFrame* { return new TFrameKeys(parent); });
}

} // namespace clavora

namespace clavora {

// ---------------------------------------------------------------------------------------------
// Details of the selected holding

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

// ---------------------------------------------------------------------------------------------
// Receipts of the selected holding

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

} // namespace clavora

namespace clavora {

// ---------------------------------------------------------------------------------------------
// Printed lists

TKeyListPrint TFrameKeys::listPrint() const {
    TKeyListPrint p;
    p.shownRecord = currentItem();
    p.shownIsBunch = p.shownRecord != 0 && mainDB().getItemClass(p.shownRecord) == rcKeyBunch;
    p.shownName = KeyNameEd->text().trimmed();
    if (const auto listed = listedItemIds()) p.listedKeys.assign(listed->begin(), listed->end());
    for (int i = 0; i < LinkKeysListBox->count(); ++i)
        if (const int64_t k = LinkKeysListBox->item(i)->data(Qt::UserRole).toLongLong(); k > 0) p.bunchKeys.push_back(k);
    if (p.shownRecord != 0 && OwnersGrid->rowCount() > 0) {
        QStringList head;
        for (int c = 0; c < OwnersGrid->columnCount(); ++c)
            if (!OwnersGrid->isColumnHidden(c)) {
                const QTableWidgetItem* h = OwnersGrid->horizontalHeaderItem(c);
                head << (h ? h->text() : QString());
            }
        p.holderRows << head;
        for (int r = 0; r < OwnersGrid->rowCount(); ++r) {
            if (OwnersGrid->isRowHidden(r)) continue;
            QStringList row;
            for (int c = 0; c < OwnersGrid->columnCount(); ++c)
                if (!OwnersGrid->isColumnHidden(c)) {
                    const QTableWidgetItem* cell = OwnersGrid->item(r, c);
                    row << (cell ? cell->text() : QString());
                }
            p.holderRows << row;
        }
    }
    return p;
}

bool TFrameKeys::printListOf(bool preselectSpreadsheet) {
    TKeyListPrint p = listPrint();
    p.preselectSpreadsheet = preselectSpreadsheet;
    p.rememberedTemplate = &m_keyListTemplate;
    return outputHooks().printKeyList(p, this);
}

bool TFrameKeys::printHolderList() {
    if (currentItem() == 0) return false;
    TKeyListPrint p = listPrint();
    p.rememberedTemplate = &m_holderListTemplate;
    return outputHooks().printHolderList(p, this);
}

} // namespace clavora
