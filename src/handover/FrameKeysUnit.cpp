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
#include "shell/ButtonRowUnit.h"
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
#include <QKeyEvent>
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

#include <algorithm>

namespace clavora {

namespace {
// The height of a grid with its title row and three rows (and a horizontal scroll bar).
int gridMinimumHeight(const QTableView* grid) {
    constexpr int kRows = 3;
    return grid->horizontalHeader()->sizeHint().height() + kRows * grid->verticalHeader()->defaultSectionSize() +
           grid->horizontalScrollBar()->sizeHint().height() + 2 * grid->frameWidth();
}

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

QString german(const char16_t* text) {
    return TranslateText(QString::fromUtf16(text), kLangGerman).Text;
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
    // Several keys can be marked and remembered in the basket at once (Ctrl+M).
    ListingFrame->setMultiSelect(true);
    ListingFrame->buildingMatcher = &TKeysCardService::keysInBuilding;
    NewBtn->setToolTip(QStringLiteral("Neuen Schl\u00FCssel anlegen"));
    SetComponentText(TransferBtn, QStringLiteral("Ausgeben"), kLangGerman);
    TransferBtn->setToolTip(QStringLiteral("Schl\u00FCssel ausgeben"));
    KeyStampBtn = addSpeedButton(QStringLiteral("Kennungen"), QStringLiteral("KeyStampBtn"));
    KeyStampBtn->setToolTip(QStringLiteral("Schl\u00FCssel-Exemplare mit laufender Nummer"));
    // The key list's menu names its edit and print entries without the dots of the other cards.
    SetComponentText(Ed1, QStringLiteral("Eintrag \u00E4ndern"), kLangGerman);
    SetComponentText(PrintList1, QStringLiteral("Liste drucken"), kLangGerman);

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
    // A long key system or area in the lists widens neither its box nor the panel.
    for (QComboBox* c : {KeyKeysystemCombo, static_cast<QComboBox*>(AreaCombo)}) {
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(8);
    }
    Label4 = label(QStringLiteral("Anzahl:"));
    Label4->setToolTip(QStringLiteral("Bestand / Gesamtmenge"));
    KeyInventoryEd = edit(QStringLiteral("KeyInventoryEd"));
    AvailLabel = label(QStringLiteral("verf\u00FCgbar"));
    MinStockLabel = label(QStringLiteral("min."));
    MinStockEd = edit(QStringLiteral("MinStockEd"));
    OfTotalLabel = label(QStringLiteral("von insgesamt"));
    KeyTotalEd = edit(QStringLiteral("KeyTotalEd"));
    PiecesLabel = label(QStringLiteral("St\u00FCck"));
    for (QLineEdit* e : {KeyInventoryEd, MinStockEd, KeyTotalEd}) e->setMaxLength(5);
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
    // The counts go on to a next line where even a line of their own is too narrow for them
    // (each number with its words); the panel never scrolls sideways.
    auto* counts = new TWrapRowLayout(CountsBox, zoomX(6), zoomY(4));
    counts->setContentsMargins(0, 0, 0, 0);
    const auto group = [&](std::initializer_list<QWidget*> parts) {
        auto* g = new QHBoxLayout;
        g->setContentsMargins(0, 0, 0, 0);
        g->setSpacing(zoomX(6));
        for (QWidget* w : parts) g->addWidget(w);
        counts->addGroup(g);
    };
    group({Label4, KeyInventoryEd, AvailLabel});
    group({MinStockLabel, MinStockEd});
    group({OfTotalLabel, KeyTotalEd, PiecesLabel});
    m_typeRow = new QHBoxLayout;
    m_typeRow->setSpacing(zoomX(6));
    m_typeRow->addWidget(KeyTypeCombo, 1);
    m_typeRow->addSpacing(zoomX(8));
    m_typeRow->addWidget(CountsBox);
    m_typeRow->addStretch(); // the room beside the type box when the counts have a line of their own
    m_namesRow = names;
    m_systemRow = system;
    placeFieldRows();
    grid->setColumnStretch(1, 1);
    connect(CabInFrame, &TCabInFrame::linesResized, this, [this] { layoutCard(); });
    // Tab goes through the fields as they stand, the counts beside the type included (their
    // box is made after the fields) and the cabinet lines (made as keys are shown).
    QWidget* before = KeyTypeCombo;
    for (QWidget* w : {static_cast<QWidget*>(KeyInventoryEd), static_cast<QWidget*>(MinStockEd),
                       static_cast<QWidget*>(KeyTotalEd), static_cast<QWidget*>(LockNrEd),
                       static_cast<QWidget*>(AreaCombo)}) {
        QWidget::setTabOrder(before, w);
        before = w;
    }
    CabInFrame->setTabPredecessor(AreaCombo);

    buildHolders();
    buildLinkPages();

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

    buildPrintMenu();
    EdBtn->setToolTip(QStringLiteral("Bearbeiten"));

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
    connectCommand(NNewBunch1, [this] { (void)newKey(rcKeyBunch, {}, 0); });
    // Greyed as the card's New is: while editing, while only looking, without the right.
    connect(ListPopup, &QMenu::aboutToShow, this, [this] {
        NNewBunch1->setEnabled(!isEditing() && !sessionOnlyLooks() && service().offersChangeOf(0));
    });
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
    if (OwnersGrid && watched == OwnersGrid && event->type() == QEvent::KeyPress) {
        // An arrow that finds no other row to go to (the only row, the last one) selects the
        // row it stands on, as the arrows select every other row: its commands are offered.
        const auto* key = static_cast<QKeyEvent*>(event);
        const int k = key->key();
        const bool moving = k == Qt::Key_Up || k == Qt::Key_Down || k == Qt::Key_Home || k == Qt::Key_End ||
                            k == Qt::Key_PageUp || k == Qt::Key_PageDown;
        if (key->modifiers() == Qt::NoModifier && moving) {
            static_cast<QObject*>(OwnersGrid)->event(event);
            const QModelIndex current = OwnersGrid->currentIndex();
            if (current.isValid() && !OwnersGrid->selectionModel()->hasSelection())
                OwnersGrid->selectRow(current.row());
            return true;
        }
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
    // While links are edited the list, locked meanwhile, leaves the link pages room for the
    // check list under their search and building boxes.
    const auto frames = linkFrames();
    const bool linking = std::any_of(frames.begin(), frames.end(), [](const TLinkingFrame* f) { return f->isEditMode(); });
    const int listH = std::max((linking ? h / 3 : h / 2) - 2 * gapY, ListingFrame->leastHeight());
    ListingFrame->setGeometry(gap, gapY, leftW, listH);
    LinkPageControl->setGeometry(gap, 2 * gapY + listH, leftW, std::max(h - listH - 3 * gapY, 0));
    placeGhsCheck();
    const int rightX = 2 * gap + leftW;
    const int rightW = std::max(w - rightX - gap, 0);
    BtnPanel->setGeometry(rightX, gapY, rightW, barHeight(rightW));
    arrangeButtons();
    // The type box shows its longest type at the font of the moment, a count field five
    // digits.
    KeyTypeCombo->setMinimumWidth(comboWidthForEntries(KeyTypeCombo));
    for (QLineEdit* e : {KeyInventoryEd, MinStockEd, KeyTotalEd})
        e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + zoomX(16));
    arrangeFieldRows(rightW - 2 * EdPanel->frameWidth());
    const int panelY = BtnPanel->y() + BtnPanel->height() + gapY / 2;
    const int available = std::max(h - panelY - gapY, 0);
    const int wanted = EdContent->sizeHint().height() + 2 * EdPanel->frameWidth();
    // The holder buttons' rows at this width (a second one where they do not fit side by side).
    const int footH = FootPanel->layout()->heightForWidth(rightW) + 4;
    const int seekH = OwnerSeekEd->sizeHint().height();
    // The holders keep room for their title and a few rows: on a low card the fields give way
    // first (their panel scrolls), down to a line of them.
    const int belowPanel = gapY / 2 + seekH + 2 + gridMinimumHeight(OwnersGrid) + 2 + footH;
    const int fieldsLine = KeyNameEd->sizeHint().height() + 2 * EdPanel->frameWidth() + zoomY(8);
    const int panelH = std::min({wanted, available * 3 / 5, std::max(available - belowPanel, fieldsLine)});
    EdPanel->setGeometry(rightX, panelY, rightW, panelH);
    const int seekY = panelY + panelH + gapY / 2;
    OwnerSeekEd->setGeometry(rightX, seekY, std::min(rightW, zoomX(260)), seekH);
    const int gridY = seekY + seekH + 2;
    const int gridH = std::max(h - gridY - footH - gapY, gridMinimumHeight(OwnersGrid));
    OwnersGrid->setGeometry(rightX, gridY, rightW, gridH);
    FootPanel->setGeometry(rightX, gridY + gridH + 2, rightW, footH);
    // After a zoom step the columns follow the font (back at a smaller one no scroll bar stays).
    sizeOwnersColumns();
}

void TFrameKeys::arrangeFieldRows(int panelWidth) {
    auto* grid = static_cast<QGridLayout*>(EdContent->layout());
    int labels = 0;
    for (const QLabel* l : {NameLabel, KeySystemLabel, TypeLabel, LockLabel, AreaLabel, CabLabel, Label5})
        labels = std::max(labels, l->sizeHint().width());
    if (EdPanel->verticalScrollBar()->isVisible()) panelWidth -= EdPanel->verticalScrollBar()->width();
    const QMargins margins = grid->contentsMargins();
    const int inner = panelWidth - margins.left() - margins.right();
    // The least width of the fields' column without the counts, which can go on lines of their
    // own: a cabinet's line with its box and numbers is the widest as a rule.
    int fields = std::max(KeyTypeCombo->minimumWidth(), CountsBox->minimumSizeHint().width());
    for (QLayout* l : {static_cast<QLayout*>(m_namesRow), static_cast<QLayout*>(m_systemRow)})
        fields = std::max(fields, l->minimumSize().width());
    for (QWidget* w : {static_cast<QWidget*>(LockNrEd), static_cast<QWidget*>(AreaCombo),
                       static_cast<QWidget*>(CabInFrame), static_cast<QWidget*>(KeyRemMemo)})
        fields = std::max(fields, std::max(w->minimumWidth(), w->minimumSizeHint().width()));
    // Labels beside their fields where both fit, else above them: the panel never scrolls
    // sideways.
    const bool stacked = labels + grid->horizontalSpacing() + fields > inner;
    const int room = stacked ? inner : inner - grid->horizontalSpacing() - labels;
    const int need =
        KeyTypeCombo->minimumWidth() + 2 * m_typeRow->spacing() + zoomX(8) + CountsBox->sizeHint().width();
    const bool wrap = need > room;
    if (wrap == m_countsWrapped && stacked == m_fieldsStacked) return;
    m_countsWrapped = wrap;
    m_fieldsStacked = stacked;
    placeFieldRows();
}

void TFrameKeys::placeFieldRows() {
    auto* grid = static_cast<QGridLayout*>(EdContent->layout());
    // Taken out and put back in the order they stand: the rows of sub-layouts stay made.
    while (QLayoutItem* item = grid->takeAt(0)) {
        if (QLayout* l = item->layout())
            l->setParent(nullptr);
        else
            delete item;
    }
    if (m_countsWrapped)
        m_typeRow->removeWidget(CountsBox);
    else if (m_typeRow->indexOf(CountsBox) < 0)
        m_typeRow->insertWidget(2, CountsBox); // after the type box and its spacing
    m_typeRow->setStretchFactor(KeyTypeCombo, m_countsWrapped ? 0 : 1);
    const int column = m_fieldsStacked ? 0 : 1;
    const int span = m_fieldsStacked ? 2 : 1;
    int row = 0;
    const auto put = [&](QLabel* label, QWidget* field, QLayout* fields, Qt::Alignment labelAlign) {
        if (label) {
            if (m_fieldsStacked)
                grid->addWidget(label, row++, 0, 1, 2);
            else
                grid->addWidget(label, row, 0, labelAlign);
        }
        if (field)
            grid->addWidget(field, row++, column, 1, span, field == CountsBox ? Qt::AlignLeft : Qt::Alignment());
        else
            grid->addLayout(fields, row++, column, 1, span);
    };
    put(NameLabel, nullptr, m_namesRow, {});
    put(KeySystemLabel, nullptr, m_systemRow, {});
    put(TypeLabel, nullptr, m_typeRow, {});
    if (m_countsWrapped) put(nullptr, CountsBox, nullptr, {});
    put(LockLabel, LockNrEd, nullptr, {});
    put(AreaLabel, AreaCombo, nullptr, {});
    put(CabLabel, CabInFrame, nullptr, Qt::AlignTop);
    put(Label5, KeyRemMemo, nullptr, Qt::AlignTop);
    grid->activate();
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

void TFrameKeys::showNameLabel() {
    // A bunch's name is labelled "Bund:" while one is shown or made; otherwise the word for key.
    const bool bunch = (m_newClass == rcKeyBunch && editState() == csNew) ||
                       (currentItem() != 0 && mainDB().getItemClass(currentItem()) == rcKeyBunch);
    SetComponentText(NameLabel, bunch ? UnitCV100::GetText(86) + u':' : wordKey().Text + u':', kLangCurrent);
}

void TFrameKeys::setTexts() {
    applyTexts(true);
}

void TFrameKeys::applyTexts(bool shownRecordLines) {
    SetComponentText(ListingFrame->CaptionLabel, QStringLiteral("Schl\u00FCssel-Liste"), kLangGerman);
    ListingFrame->setTexts();
    CabInFrame->setTexts();
    showNameLabel();
    SetComponentText(LockLabel, KeyHoldersUnit::GetText(7) + u':', kLangCurrent);
    SetComponentLngText(KeySystemLabel, keySystemLabel());
    const auto tab = [this](QWidget* sheet, const QString& text) {
        const int i = LinkPageControl->indexOf(sheet);
        if (i < 0) return;
        LinkPageControl->setTabText(i, markedTabCaption(text, isTabCaptionMarked(LinkPageControl->tabText(i))));
        LinkPageControl->setTabToolTip(i, text);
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
        retextSeekBoxFirstEntry(frame->SeekCombo, UnitCV100::GetText(70));
    fillKeyTypeCombo();
    const QStringList titles{wordHolder().Text,  UnitCV100::GetText(114), UnitCV100::GetText(115),
                             german(u"Ausgabe"), UnitCV100::GetText(49),  UnitCV100::GetText(10)};
    OwnersGrid->setHorizontalHeaderLabels(titles);
    // The holder lines ("verloren von ...") in the new language, the chosen line kept.
    if (shownRecordLines && currentItem() != 0) {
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
    // Locked while editing: out of the tab order (while browsing every count is in it).
    KeyInventoryEd->setFocusPolicy(input ? Qt::NoFocus : Qt::StrongFocus);
    // The counts are typed for a key of its own only: a bunch's come from its keys.
    const bool countsOpen =
        input && !bunch && !TKeysCardService::countsLocked(editState() == csNew ? 0 : currentItem());
    for (QLineEdit* e : {MinStockEd, KeyTotalEd}) {
        e->setReadOnly(!countsOpen);
        if (input && !countsOpen)
            setLockedMode(e);
        else
            setInputOrViewMode(e, countsOpen);
        e->setFocusPolicy(input && !countsOpen ? Qt::NoFocus : Qt::StrongFocus);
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
    else if (!bunch && keysTab >= 0) {
        // The bunch's sheet was in front: the doors take its place, not the sheet beside it.
        const bool current = LinkPageControl->currentIndex() == keysTab;
        LinkPageControl->removeTab(keysTab);
        if (current) LinkPageControl->setCurrentWidget(LinkDoorsSheet);
    }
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
    TransferBtn->setEnabled(shown && userAuth().grants(UserCanKeyIssue, currentItem()));
    arrangeButtons();
    setFieldsInput(false);
    showNameLabel();
    KeyInventoryEd->setToolTip(QString());
    updateHolderActions();
    layoutCard();
}

void TFrameKeys::setEditMode() {
    TFrameMother::setEditMode();
    ListingFrame->setEnabled(false);
    showStateButtons();
    for (QToolButton* b : {JournalBtn, KeyStampBtn, TransferBtn, PrintBtn}) b->setVisible(false);
    arrangeButtons();
    setFieldsInput(true);
    showNameLabel();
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
    // The holders grid and the door list are filled once, below, for this record's links.
    applyTexts(false);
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

// ---------------------------------------------------------------------------------------------

void registerKeysPage() {
    pageRegistry().registerPage(pgKeys,
                                [](QWidget* parent) -> TPageFrame* { return new TFrameKeys(parent); });
}
} // namespace clavora
