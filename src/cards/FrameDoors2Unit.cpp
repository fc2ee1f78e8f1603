// The doors card.
#include "cards/FrameDoors2Unit.h"

#include "cards/CardGridUnit.h"
#include "cards/CategFormUnit.h"
#include "cards/FieldRowsUnit.h"
#include "cards/FloorplanDoorsUnit.h"
#include "cards/FloorplanFormUnit.h"
#include "cards/ListingFrameUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/LinkRightsUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/LngUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ButtonRowUnit.h"
#include "shell/SubsystemHooksUnit.h"
#include "shell/UnitCV100WinLists.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/ZoomUnit.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QToolButton>

#include <algorithm>
#include <utility>

namespace clavora {

namespace {

// The width at which the box's edit field shows its longest entry whole: the box's own frame
// and arrow as the style draws them at its present width, and the entry.
int comboWidthShowingEntries(const QComboBox* box) {
    QStyleOptionComboBox opt;
    opt.initFrom(box);
    // initFrom takes over only the general widget state, so whether the box is editable has to be
    // set by hand; the style uses it to place the edit field.
    opt.editable = box->isEditable();
    const int field = box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box).width();
    int text = 0;
    for (int i = 0; i < box->count(); ++i) text = std::max(text, box->fontMetrics().horizontalAdvance(box->itemText(i)));
    // Box width less field width is what frame and arrow take up. With a box of 120, a field of 96
    // and a longest entry of 150 this gives 24 + 150 + 4 = 178; the result never falls below
    // comboWidthForEntries.
    return std::max(box->width() - field + text + 4, comboWidthForEntries(box));
}

} // namespace

using FrameDoors2Unit::GetText;

namespace {

QLabel* label(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    return l;
}

QLineEdit* edit(const char* name, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    return e;
}

// The page of the record class, when it was made and is editing: its record.
int64_t recordEditedOnPage(int cls) {
    // Zero covers three cases that callers can't tell apart: no shell services, the page not made
    // yet, or the page not editing. The page is only looked up here, never created.
    TShellServices* s = shellServices();
    if (!s) return 0;
    TPageFrame* page = s->getFrameOfClass(cls);
    return page && page->isEditing() ? page->currentItem() : 0;
}

} // namespace

// Builds the widgets first, then the menus, the plan frame and the connections, and fills and
// clears the card at the very end. setTexts and clearCard touch nearly all of these members, so a
// new widget has to be created before those closing calls.
TFrameDoors2::TFrameDoors2(QWidget* parent)
    : TFrameMother(pgDoors, std::make_unique<TDoorsCardService>(), parent) {
    setObjectName(QStringLiteral("FrameDoors2"));
    // The rules get a function instead of a value because the cylinder being edited changes over
    // time; it is looked up on the cylinders page whenever the service asks.
    doors().cylinderInEdit = [] { return recordEditedOnPage(rcCylinder); };

    auto* grid = new QGridLayout(EdContent);
    grid->setContentsMargins(zoomX(8), zoomY(8), zoomX(16), zoomY(8));
    grid->setHorizontalSpacing(zoomX(8));
    grid->setVerticalSpacing(zoomY(4));
    DoorNameLabel = label(QStringLiteral("T\u00FCr:"), EdContent);
    DoorNameEd = edit("DoorNameEd", EdContent);
    HouseLabel = label(QStringLiteral("Geb\u00E4ude:"), EdContent);
    HouseCombo = new QComboBox(EdContent);
    HouseCombo->setObjectName(QStringLiteral("HouseCombo"));
    FloorLabel = label(QStringLiteral("Stockwerk:"), EdContent);
    FloorEd = edit("FloorEd", EdContent);
    FloorPlanBtn = new QPushButton(QStringLiteral("Grundriss"), EdContent);
    FloorPlanBtn->setObjectName(QStringLiteral("FloorPlanBtn"));
    FloorPlanBtn->setToolTip(QStringLiteral("Grundriss dieses Stockwerks"));
    DoorPosLabel = label(QStringLiteral("Pos."), EdContent);
    DoorPosEd = edit("DoorPosEd", EdContent);
    DoorPosEd->setToolTip(QStringLiteral("Position der T\u00FCr im Schlie\u00DFplan"));
    RoomNrLabel = label(QStringLiteral("Raum-Nr.:"), EdContent);
    RoomNrEd = edit("RoomNrEd", EdContent);
    RoomLabel = label(QStringLiteral("Raum:"), EdContent);
    RoomEd = edit("RoomEd", EdContent);
    RoomEd->setToolTip(QStringLiteral("Raumbezeichnung"));
    InterestingCheck =
        new QCheckBox(QStringLiteral("T\u00FCr bei schlie\u00DFenden Schl\u00FCsseln auflisten "), EdContent);
    InterestingCheck->setObjectName(QStringLiteral("InterestingCheck"));
    RemLabel = label(QStringLiteral("Bemerkung:"), EdContent);
    DoorRemMemo = new QPlainTextEdit(EdContent);
    DoorRemMemo->setObjectName(QStringLiteral("DoorRemMemo"));
    DoorRemMemo->setMinimumHeight(zoomY(44));
    DoorRemMemo->setMaximumHeight(zoomY(70));
    auto* bevel = new QFrame(EdContent);
    bevel->setFrameShape(QFrame::HLine);
    KeysystemLabel = label(QStringLiteral("Schlie\u00DFanlage:"), EdContent);
    KeysystemCombo = new QComboBox(EdContent);
    KeysystemCombo->setObjectName(QStringLiteral("KeysystemCombo"));
    KeysystemCombo->setToolTip(QStringLiteral("Schlie\u00DFanlage des Zylinders"));
    CylLabel = label(QStringLiteral("Zylinder:"), EdContent);
    CylCombo = new QComboBox(EdContent);
    CylCombo->setObjectName(QStringLiteral("CylCombo"));
    CylCombo->setEditable(true);
    CylCombo->setMaxVisibleItems(30);
    CylCombo->setToolTip(QStringLiteral("Schlie\u00DFzylinder dieser T\u00FCr"));
    CylPosLabel = label(QStringLiteral("Zyl-Pos.:"), EdContent);
    CylPosEd = edit("CylPosEd", EdContent);
    CylPosEd->setToolTip(QStringLiteral("Position des Zylinders im Schlie\u00DFplan"));
    LockLabel = label(QStringLiteral("Schlie\u00DFung:"), EdContent);
    CylLockEd = edit("CylLockEd", EdContent);
    CylLockEd->setToolTip(QStringLiteral("Schlie\u00DFungsnummer"));
    CylLenLabel = label(QStringLiteral("L\u00E4nge:"), EdContent);
    CylLenEd = edit("CylLenEd", EdContent);
    CylLenEd->setToolTip(QStringLiteral("Zylinderl\u00E4nge A / B"));
    MultiCylsGrid = newCardGridView(m_cylsGrid, EdContent, QStringLiteral("MultiCylsGrid"));
    MultiCylsGrid->setMinimumHeight(zoomY(70));
    MultiCylsGrid->hide();

    // The rows are only described here. layoutCard has them arranged for the width at hand, so
    // where a field finally stands is not decided by this table alone.
    m_fieldRows = std::make_unique<TFieldRows>(
        grid, std::vector<TFieldRows::Line>{
                  {{DoorNameLabel, DoorNameEd, nullptr, 1, 3}},
                  {{HouseLabel, HouseCombo, nullptr, 1, 3}},
                  {{FloorLabel, FloorEd}, {nullptr, FloorPlanBtn, nullptr, 2, 2}},
                  {{RoomNrLabel, RoomNrEd}, {DoorPosLabel, DoorPosEd, nullptr, 3}},
                  {{RoomLabel, RoomEd, nullptr, 1, 3}},
                  {{nullptr, InterestingCheck, nullptr, 1, 3}},
                  {{RemLabel, DoorRemMemo, nullptr, 1, 3, Qt::AlignTop}},
                  {{nullptr, bevel, nullptr, 0, 4}},
                  {{KeysystemLabel, KeysystemCombo, nullptr, 1, 3}},
                  {{CylLabel, CylCombo}, {CylPosLabel, CylPosEd, nullptr, 3}},
                  {{LockLabel, CylLockEd}, {CylLenLabel, CylLenEd, nullptr, 3}},
                  {{nullptr, MultiCylsGrid, nullptr, 0, 4}},
              });
    // Tab goes through the fields as they stand, line by line in every arrangement.
    const QList<QWidget*> tabs = {DoorNameEd, HouseCombo, FloorEd,          FloorPlanBtn, RoomNrEd,
                                  DoorPosEd,  RoomEd,     InterestingCheck, DoorRemMemo,  KeysystemCombo,
                                  CylCombo,   CylPosEd,   CylLockEd,        CylLenEd,     MultiCylsGrid};
    // The chain is made pair by pair in list order. A field added to the card has to be entered in
    // the list above as well, or Tab reaches it out of turn.
    for (qsizetype i = 1; i < tabs.size(); ++i) QWidget::setTabOrder(tabs[i - 1], tabs[i]);
    for (QLineEdit* e : {DoorNameEd, FloorEd, DoorPosEd, RoomNrEd, RoomEd, CylPosEd, CylLockEd, CylLenEd})
        watchReadOnlyTyping(e);

    // The keys grid is a child of the card itself and not of EdContent, so it doesn't scroll with
    // the fields; layoutCard places it across the bottom.
    KeysGrid = newCardGridView(m_keysGrid, this, QStringLiteral("KeysGrid"));
    KeysGrid->setToolTip(QStringLiteral("Doppelklick zeigt den markierten Schl\u00FCssel"));
    setCardGridPainting(KeysGrid, {0x6B2408, {1}, true});
    // With this policy the actions added to the grid form its context menu, so no menu object is
    // needed.
    KeysGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    DoorGotoKey1 = new QAction(QStringLiteral("zum Schl\u00FCssel wechseln"), KeysGrid);
    DoorGotoKey1->setObjectName(QStringLiteral("DoorGotoKey1"));
    KeysGrid->addAction(DoorGotoKey1);
    connect(DoorGotoKey1, &QAction::triggered, this, [this] { gotoSelectedKey(); });
    IssueKey1 = new QAction(QStringLiteral("Schl\u00FCssel ausgeben ..."), KeysGrid);
    IssueKey1->setObjectName(QStringLiteral("IssueKey1"));
    KeysGrid->addAction(IssueKey1);
    connectCommand(IssueKey1, [this] { (void)issueSelectedKey(); });
    connect(KeysGrid, &QTableView::doubleClicked, this, [this] { gotoSelectedKey(); });
    connect(MultiCylsGrid, &QTableView::doubleClicked, this, [this] {
        // Row 0 holds the captions written by setTexts. Only rows from 1 on carry a cylinder id,
        // hence the test for r > 0.
        const int r = currentCardGridRow(MultiCylsGrid);
        if (TShellServices* s = shellServices(); s && r > 0)
            (void)s->showItemOnItsTab(m_cylsGrid.rowObject(r), true);
    });

    // The list menu: filters by cylinders, the classification.
    ListPopup->addSeparator();
    OnlyDoorsWithoutCyls1 =
        ListPopup->addAction(QStringLiteral("nur T\u00FCren anzeigen, die keinen Zylinder haben"));
    OnlyDoorsWithoutCyls1->setObjectName(QStringLiteral("OnlyDoorsWithoutCyls1"));
    OnlyDoorsWithoutCyls1->setCheckable(true);
    OnlyDoorsWithMultiCyls1 =
        ListPopup->addAction(QStringLiteral("nur T\u00FCren mit mehreren Zylindern anzeigen"));
    OnlyDoorsWithMultiCyls1->setObjectName(QStringLiteral("OnlyDoorsWithMultiCyls1"));
    OnlyDoorsWithMultiCyls1->setCheckable(true);
    ListPopup->addSeparator();
    auto* views = new QActionGroup(ListPopup);
    // Makes one of the mutually exclusive view entries. The view is a static setting of the
    // service and not of this card, so with a shell all tabs are refreshed; without one only this
    // list is filled again. The check marks are set when the menu opens.
    const auto viewItem = [this, views](const char* name, const QString& caption,
                                        TDoorsCardService::TDoorListView view) {
        QAction* a = ListPopup->addAction(caption);
        a->setObjectName(QLatin1String(name));
        a->setCheckable(true);
        views->addAction(a);
        connectCommand(a, [this, view] {
            TDoorsCardService::setListView(view);
            if (TShellServices* s = shellServices())
                s->refreshAllTabs(false);
            else
                ListingFrame->fillList();
        });
        return a;
    };
    ListnamePure1 = viewItem("ListnamePure1", QStringLiteral("Ansicht: nur T\u00FCren-Name anzeigen"),
                             TDoorsCardService::dlvName);
    ListnameWithBuilding1 =
        viewItem("ListnameWithBuilding1", QStringLiteral("Ansicht: mit Geb\u00E4ude anzeigen"),
                 TDoorsCardService::dlvBuilding);
    ListnameWithKS1 =
        viewItem("ListnameWithKS1", QStringLiteral("Ansicht: mit Zylinder/Schlie\u00DFanlage anzeigen"),
                 TDoorsCardService::dlvCylinder);
    ListPopup->addSeparator();
    ShowInFloorplan1 = ListPopup->addAction(QStringLiteral("zeige T\u00FCr im Grundriss ..."));
    ShowInFloorplan1->setObjectName(QStringLiteral("ShowInFloorplan1"));
    connectCommand(ShowInFloorplan1, [this] { (void)showInFloorplanClick(); });
    Categ1 = ListPopup->addAction(QStringLiteral("Klassifizierung ..."));
    Categ1->setObjectName(QStringLiteral("Categ1"));
    createAsKey1 = ListPopup->addAction(QStringLiteral("gleichnamigen Schl\u00FCssel anlegen ..."));
    createAsKey1->setObjectName(QStringLiteral("createAsKey1"));
    connectCommand(createAsKey1, [this] { (void)createAsKey(); });
    Count1 = addListCountEntry(ListPopup, ListingFrame);
    connectCommand(OnlyDoorsWithoutCyls1, [this] { filterCylinders(0, OnlyDoorsWithoutCyls1->isChecked()); });
    connectCommand(OnlyDoorsWithMultiCyls1,
                   [this] { filterCylinders(1, OnlyDoorsWithMultiCyls1->isChecked()); });
    connectCommand(Categ1, [this] { (void)categoriesClick(); });
    // The entries' states are worked out each time the menu opens, since the shown door, the edit
    // state and the list view can all have changed in between.
    connect(ListPopup, &QMenu::aboutToShow, this, [this] {
        Categ1->setEnabled(currentItem() != 0 && !isEditing());
        createAsKey1->setEnabled(currentItem() != 0 && !isEditing());
        // Unlike the two entries above, this one stays available while editing; it needs only a
        // shown door that has a plan.
        ShowInFloorplan1->setEnabled(currentItem() != 0 && planOfDoor(currentItem()) != 0);
        const TDoorsCardService::TDoorListView view = TDoorsCardService::listView();
        ListnamePure1->setChecked(view == TDoorsCardService::dlvName);
        ListnameWithBuilding1->setChecked(view == TDoorsCardService::dlvBuilding);
        ListnameWithKS1->setChecked(view == TDoorsCardService::dlvCylinder);
    });

    // The cylinder's label leads to the cylinder on its page.
    CylLabel->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so eventFilter picks the mouse release out of the label's
    // events. The same goes for LockLabel.
    CylLabel->installEventFilter(this);
    LockLabel->setCursor(Qt::PointingHandCursor);
    LockLabel->installEventFilter(this);

    // The floor plan stands in the place of the record list while it is shown.
    FloorPlanFrame = new TFloorPlanFrame(this);
    FloorPlanFrame->hide();
    FloorPlanFrame->initFrame();
    // Watched for its change of parent: eventFilter lays the card out again when the plan window
    // gives the frame back.
    FloorPlanFrame->installEventFilter(this);
    connect(FloorPlanFrame->CloseBtn, &QPushButton::clicked, this, [this] {
        // In the plan window the frame closes the window itself.
        if (FloorPlanFrame->commandOk() && floorPlanShown()) closeFloorPlan();
    });
    // The button toggles: floorPlanBtnClick closes the plan when it already stands in the list's
    // place.
    connect(FloorPlanBtn, &QPushButton::clicked, this, [this] {
        if (commandAllowed()) floorPlanBtnClick();
    });
    // F8 is the main menu's "Grundriss ..." (floorPlanCommand); F11 is the card's own, taken
    // wherever the focus stands while the page is shown.
    auto* fullScreenKey = new QShortcut(QKeySequence(Qt::Key_F11), this);
    fullScreenKey->setContext(Qt::WindowShortcut);
    connect(fullScreenKey, &QShortcut::activated, this, [this] {
        if (commandAllowed()) floorPlanKey();
    });
    // m_filling keeps text set by the program apart from text chosen or typed by the user. Without
    // it, showItem and fillCylinderCombo would set off cylinderComboChanged, which overwrites or
    // clears position, length and locking number.
    connect(CylCombo, &QComboBox::currentTextChanged, this, [this] {
        if (!m_filling && isEditing()) cylinderComboChanged();
    });
    // Key system and building together decide which cylinders are offered (see boxKeySystem), so a
    // change of either box fills the cylinder list anew.
    const auto refill = [this] {
        if (!m_filling && isEditing()) fillCylinderCombo();
    };
    connect(KeysystemCombo, &QComboBox::currentIndexChanged, this, refill);
    connect(HouseCombo, &QComboBox::currentIndexChanged, this, refill);

    // Several doors can be marked and remembered in the basket at once (Ctrl+M).
    ListingFrame->setMultiSelect(true);
    ListingFrame->setBuildingRestriction(true);
    ListingFrame->SysCombo->show();
    ListingFrame->InSysLabel->show();
    // The order counts: clearCard selects the first entry of boxes that must be filled by then,
    // setTexts refills only boxes that already have entries, and layoutCard measures the captions
    // the calls before it have set.
    fillHouseCombo();
    fillKeySystemCombo();
    clearCard();
    setTexts();
    translateNewComponents();
    layoutCard();
}

// Defined here, where TFieldRows is a complete type, as the unique_ptr holding it needs for the
// deletion.
TFrameDoors2::~TFrameDoors2() = default;

// Left the list, right the buttons over the fields, across the bottom the keys grid (at most a
// third of the height).
void TFrameDoors2::layoutCard() {
    // Works from right to left and from top to bottom: first the width of the fields' column, then
    // the height its rows need at that width, then the height of the keys grid; the list gets what
    // remains. Each step uses the results of the one before.
    const int w = width();
    const int h = height();
    const int m = zoomX(12);
    const int g = zoomX(16);
    const int r = zoomX(8);
    const int t = zoomY(12);
    // The list keeps the width that shows its filter boxes' longest choices beside their
    // captions; the fields' column gives way down to its least width.
    int filters = 0;
    int labels = 0;
    const TListingFrame* list = ListingFrame;
    for (const auto& [box, label] : {std::pair{list->HouseCombo, list->InHouseLabel},
                                     std::pair{list->SysCombo, list->InSysLabel}}) {
        // isHidden tells whether the box itself was hidden, not whether it can be seen now. So the
        // measure also holds when the card is laid out before it is first shown, as in the
        // constructor.
        if (box->isHidden()) continue;
        labels = std::max(labels, 4 + label->fontMetrics().horizontalAdvance(label->text()) + zoomX(12) / 2);
        filters = std::max(filters, comboWidthShowingEntries(box));
    }
    // Example without zoom, captions 80 and filter boxes 200 wide: a card of 980 wants 440 + 100 =
    // 540, below the limit of 664, and gets 540. At 700 the wish is 400 but the limit 384 wins. At
    // 560 the limit sinks to 244 and the least width of 280 takes over, at the list's expense.
    const int ew = std::max(std::min(std::max(zoomX(440) + (w - zoomX(780)) / 2, zoomX(300)),
                                     w - r - g - m - labels - filters),
                            zoomX(280));
    const int el = std::max(w - ew - r, 0);
    const int et = 2 * t + barHeight(ew);
    int inner = ew - 2 * EdPanel->frameWidth();
    // The upright bar's room is kept whether it shows or not: the fields' arrangement decides
    // whether it shows.
    inner -= EdPanel->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, EdPanel);
    // Has to run before the size hint is read: the arrangement decides how many lines the fields
    // take and so how high the content is.
    m_fieldRows->arrange(inner);
    const int eh = EdContent->sizeHint().height() + 2 * EdPanel->frameWidth();
    // The grid takes what the fields leave, up to a third of the card and at least zoomY(66).
    // Without zoom, with h = 900, t = 12 and et = 60: fields of 500 leave 316, cut to 300; fields
    // of 700 leave 116; fields of 800 leave 16, raised to 66.
    const int kh = std::max(std::min(h - 2 * t - et - eh, h / 3), zoomY(66));
    BtnPanel->setGeometry(el, t, ew, barHeight(ew));
    arrangeButtons();
    // The panel is as high as its content only if there is room. In the last case above, content
    // of 800 gets 900 - 60 - 66 - 24 = 750 and has to be scrolled. The outer max keeps a very low
    // card from giving a negative height.
    EdPanel->setGeometry(el, et, ew, std::max(std::min(eh, h - et - kh - 2 * t), 0));
    ListingFrame->setGeometry(m, t, std::max(el - g - m, 0), std::max(h - kh - 3 * t, 0));
    KeysGrid->setGeometry(m, h - t - kh, std::max(w - m - r, 0), kh);
    sizeCardGridColumns(KeysGrid);
    // The plan takes exactly the list's place (not while the plan window holds it).
    if (FloorPlanFrame && FloorPlanFrame->parentWidget() == this)
        FloorPlanFrame->setGeometry(ListingFrame->geometry());
}

// ---------------------------------------------------------------------------------------------
// Set-up and texts

void TFrameDoors2::initFrame() {
    TFrameMother::initFrame();
    ListingFrame->applyZoom();
    // Margins and least sizes in layoutCard all go through zoomX and zoomY, so the card is laid
    // out again from the zoom callback.
    zoomForm(this, 2, [this](TFormZoomer*) {
        KeysGrid->verticalHeader();
        layoutCard();
    });
    for (QWidget* w : {static_cast<QWidget*>(EdPanel), static_cast<QWidget*>(KeysGrid),
                       static_cast<QWidget*>(FloorPlanFrame)})
        setZoomMode(w, 2);
    fillHouseCombo();
    fillKeySystemCombo();
    setViewMode();
    setTexts();
}

// Sets every caption of the card in the language in force and can be called again at any time. It
// needs the plan frame and both grids to exist.
void TFrameDoors2::setTexts() {
    SetComponentText(ListingFrame->CaptionLabel, QStringLiteral("T\u00FCren-Liste"), kLangGerman);
    ListingFrame->setTexts();
    SetComponentText(DoorNameLabel, classWord(rcDoor, false).Text + QLatin1Char(':'), kLangCurrent);
    SetComponentText(HouseLabel, classWord(rcBuilding, false).Text + QLatin1Char(':'), kLangCurrent);
    SetComponentText(CylLabel, classWord(rcCylinder, false).Text + QLatin1Char(':'), kLangCurrent);
    // The choices contain texts too, so filled boxes are built again; the selection survives
    // because it is kept by id. Boxes still empty are left to their first filling.
    if (KeysystemCombo->count() > 0) fillKeySystemCombo();
    if (HouseCombo->count() > 0) fillHouseCombo();
    // Goes through floorPlanCaption and not the bare text, so that the bullets for the shown door
    // survive a change of language.
    SetComponentText(FloorPlanBtn, floorPlanCaption(), kLangCurrent);
    m_keysGrid.setCell(0, 0, QStringLiteral(" ") + GetText(1));
    m_keysGrid.setCell(1, 0, QStringLiteral(" ") + UnitCV100::GetText(101));
    m_keysGrid.setCell(2, 0, QStringLiteral(" ") + GetText(2));
    FloorPlanFrame->setTexts();
    m_cylsGrid.setCell(0, 0, classWord(rcCylinder, false).Text);
    m_cylsGrid.setCell(1, 0, UnitCV100::GetText(1));
    arrangeButtons();
}

void TFrameDoors2::refillChoiceBoxes() {
    fillKeySystemCombo();
    fillHouseCombo();
}

void TFrameDoors2::fillHouseCombo() {
    // The selection is remembered by id and not by index, since buildings may have been added or
    // removed since the last filling. Id 0 belongs to the \"-\" entry, which stands for no
    // building.
    const int64_t selected = getComboSelectedObject(HouseCombo, 0);
    TChoiceList choices{{QStringLiteral("-"), 0}};
    choices += buildBuildingList(false, false);
    {
        // Blocked because the box is emptied and filled on the way: while editing, each change of
        // index would otherwise start fillCylinderCombo.
        const QSignalBlocker block(HouseCombo);
        fillComboAndSelectObject(HouseCombo, &choices, selected);
    }
    QComboBox* filter = ListingFrame->HouseCombo;
    // The list's filter box is refilled silently as well, so its handlers don't see the passing
    // states of the filling.
    const QSignalBlocker block(filter);
    assignComboItemsKeepSelection(filter, buildingFilterChoices(true));
}

void TFrameDoors2::fillKeySystemCombo() {
    // Works like fillHouseCombo: the card's box and the list's filter box are filled one after the
    // other, each with its own choices, without signals and with its selection kept.
    const int64_t selected = getComboSelectedObject(KeysystemCombo, 0);
    const TChoiceList choices = doorCardKeySystemChoices();
    {
        const QSignalBlocker block(KeysystemCombo);
        fillComboAndSelectObject(KeysystemCombo, &choices, selected);
    }
    QComboBox* filter = ListingFrame->SysCombo;
    const QSignalBlocker block(filter);
    assignComboItemsKeepSelection(filter, keySystemChoices(true));
}

// ---------------------------------------------------------------------------------------------
// States

void TFrameDoors2::setFieldsInput(bool input) {
    // CylLockEd is left out on purpose; it is handled below and stays read-only in both modes.
    for (QLineEdit* e : {DoorNameEd, FloorEd, DoorPosEd, RoomNrEd, RoomEd, CylPosEd, CylLenEd}) {
        e->setReadOnly(!input);
        setInputOrViewMode(e, input);
    }
    DoorRemMemo->setReadOnly(!input);
    setInputOrViewMode(DoorRemMemo, input);
    // The locking number is not typed on the door card.
    CylLockEd->setReadOnly(true);
    setViewOrLockedMode(CylLockEd, !input);
    for (QComboBox* c : {HouseCombo, KeysystemCombo, CylCombo}) {
        // A combo box has no read-only state, so it is disabled outside the edit. setEditMode and
        // cylinderComboChanged may lock KeysystemCombo again afterwards.
        c->setEnabled(input);
        setInputOrViewMode(c, input);
    }
    InterestingCheck->setEnabled(input);
}

void TFrameDoors2::setViewMode() {
    TFrameMother::setViewMode();
    ListingFrame->setEnabled(true);
    showStateButtons();
    // Printing makes sense with a shown door or with a list that has entries. arrangeButtons
    // follows because the change of visibility alters the row of buttons.
    PrintBtn->setVisible(currentItem() != 0 || ListingFrame->ListBox->count() > 0);
    arrangeButtons();
    setFieldsInput(false);
}

void TFrameDoors2::setEditMode() {
    TFrameMother::setEditMode();
    // The list is locked during the edit so that choosing another door in it can't replace the
    // record under the user's hands; setViewMode unlocks it.
    ListingFrame->setEnabled(false);
    showStateButtons();
    fillHouseCombo();
    setFieldsInput(true);
    // In view mode the cylinder box holds no more than the name as text (see showItem). The
    // choices are loaded only now, and the name is kept.
    fillCylinderCombo();
    // A door with a cylinder record takes the key system of the cylinder.
    if (editState() == csEditing && doors().load(currentItem()).cylinder != 0)
        KeysystemCombo->setEnabled(false);
    DoorNameEd->setFocus();
}

void TFrameDoors2::clearCard() {
    TFrameMother::clearCard();
    // A key waiting to be linked belongs to one newDoor call only. It is dropped here and in
    // showItem, so that it can't end up linked to a different door.
    m_pendingKey = 0;
    // Holds to the end of the method, so emptying the cylinder box doesn't run
    // cylinderComboChanged.
    const QSignalBlocker b1(CylCombo);
    for (QLineEdit* e : {DoorNameEd, FloorEd, DoorPosEd, RoomNrEd, RoomEd, CylPosEd, CylLockEd, CylLenEd})
        e->clear();
    DoorRemMemo->clear();
    InterestingCheck->setChecked(true);
    if (KeysystemCombo->count() > 0) KeysystemCombo->setCurrentIndex(0);
    if (HouseCombo->count() > 0) HouseCombo->setCurrentIndex(0);
    CylCombo->clear();
    CylCombo->setEditText({});
    // No door, no bullets: the count goes back to 0 and the button gets its bare caption.
    m_planMarks = 0;
    SetComponentText(FloorPlanBtn, UnitCV100::GetText(96), kLangCurrent);
    MultiCylsGrid->hide();
    doors().fillKeysGrid(m_keysGrid, {});
    KeysGrid->clearSelection();
    setViewMode();
}

void TFrameDoors2::showItem(int64_t id) {
    m_pendingKey = 0;
    // An id that is no door, or no longer one, leaves an empty card and not the fields of the door
    // shown before.
    if (id <= 0 || mainDB().getItemClass(id) != rcDoor) {
        clearCard();
        return;
    }
    TFrameMother::showItem(id);
    // Called after the base class has taken over the id, because the print button's visibility
    // depends on currentItem.
    setViewMode();
    const TDoorView v = doors().load(id);
    const TDoorFields& f = v.fields;
    // From here to the reset below, the handlers of the cylinder, key system and building boxes do
    // nothing; the values come from the record and must not influence each other.
    m_filling = true;
    DoorNameEd->setText(f.name);
    // The building may be newer than the box's entries. The box is then filled once more and the
    // selection repeated, with \"-\" as the fallback.
    if (!trySelectComboByObject(HouseCombo, f.building)) {
        fillHouseCombo();
        selectComboByObject(HouseCombo, f.building, 0);
    }
    FloorEd->setText(f.floor);
    RoomNrEd->setText(f.roomNr);
    RoomEd->setText(f.room);
    DoorPosEd->setText(f.position);
    DoorRemMemo->setPlainText(f.remark);
    InterestingCheck->setChecked(f.listWithKeys);
    KeysystemCombo->setCurrentIndex(choiceIndexForId(comboEntries(KeysystemCombo), f.keySystem));
    // Only the name is shown, without loading choices; fillCylinderCombo adds them when the edit
    // starts.
    CylCombo->clear();
    CylCombo->setEditText(f.cylinderName);
    CylLockEd->setText(v.lockingNumber);
    CylLenEd->setText(f.cylinderLength);
    CylPosEd->setText(f.cylinderPosition);
    m_filling = false;
    showMultiCyls(v.cylinders);
    showKeys(id);
    // Comes after the fields are set, because markFloorPlanBtn reads building and floor from the
    // inputs and not from the record.
    markFloorPlanBtn(v.hasDoorSymbols);
    // Remembered as the preset for the next new door; newDoor uses it when its caller names no key
    // system.
    m_keySystem = f.keySystem;
}

void TFrameDoors2::showMultiCyls(const TItemList& cylinders) {
    // A single cylinder is fully shown by the input fields. The grid appears from two on and is
    // emptied otherwise, so no rows of the previous door remain.
    if (cylinders.count() <= 1) {
        MultiCylsGrid->hide();
        clavora::clearGrid(m_cylsGrid);
        return;
    }
    TMiniDB& db = mainDB();
    TGridUpdate update(m_cylsGrid);
    // One row more than cylinders, for the captions in row 0: three cylinders give four rows, with
    // the ids in rows 1 to 3.
    m_cylsGrid.setRowCount(cylinders.count() + 1);
    int r = 1;
    for (const int64_t cyl : cylinders) {
        m_cylsGrid.setRowObject(r, cyl);
        m_cylsGrid.setCell(0, r, QString::fromUtf8(db.getCachedName(cyl)));
        m_cylsGrid.setCell(1, r, keySystemName(db.getItemKeySystem(cyl)));
        ++r;
    }
    MultiCylsGrid->show();
    sizeCardGridColumns(MultiCylsGrid);
}

void TFrameDoors2::showKeys(int64_t door) {
    doors().fillKeysGrid(m_keysGrid, doors().keyRows(door));
    sizeCardGridColumns(KeysGrid);
}

// ---------------------------------------------------------------------------------------------
// The cylinder inputs

void TFrameDoors2::fillCylinderCombo() {
    // Read before clear(), which would take the text along. It may be a name that is in no choice,
    // typed for a new cylinder, and must survive the refill.
    const QString text = CylCombo->currentText();
    const int64_t building = getComboSelectedObject(HouseCombo, 0);
    const int64_t keySystem =
        TDoorsCardService::boxKeySystem(getComboSelectedObject(KeysystemCombo, 0), building);
    m_filling = true;
    CylCombo->clear();
    // \"-\" has to stay at index 0: cylinderComboChanged takes only an index above 0 for a
    // cylinder.
    CylCombo->addItem(QStringLiteral("-"), QVariant::fromValue<qlonglong>(0));
    for (const auto& [name, id] : doors().cylinderChoices(keySystem))
        CylCombo->addItem(name, QVariant::fromValue<qlonglong>(id));
    // If the new key system also has a cylinder of this name, it becomes the selected entry;
    // otherwise the name remains as free text. Either way m_filling is still set, so position,
    // length and locking number are not touched.
    const int index = CylCombo->findText(text);
    if (index >= 0)
        CylCombo->setCurrentIndex(index);
    else
        CylCombo->setEditText(text);
    m_filling = false;
}

void TFrameDoors2::cylinderComboChanged() {
    // Runs at every keystroke, so the result can switch while typing. With \"Z1\" in the list and
    // \"Z10\" not, the fields fill at \"Z1\" and are emptied again at \"Z10\". Both \"not found\"
    // (-1) and \"-\" (0) count as no cylinder.
    const int index = CylCombo->findText(CylCombo->currentText().trimmed());
    const int64_t cyl = index > 0 ? CylCombo->itemData(index).toLongLong() : 0;
    TMiniDB& db = mainDB();
    if (cyl > 0) {
        // An existing cylinder brings its own key system, so the box is locked as long as one is
        // chosen; its position, length and locking number are copied from the record.
        KeysystemCombo->setEnabled(false);
        CylPosEd->setText(db.getItemFieldW(cyl, "pos"));
        CylLenEd->setText(db.getItemFieldW(cyl, "len"));
        CylLockEd->setText(db.getItemFieldW(cyl, "k603"));
    } else {
        KeysystemCombo->setEnabled(true);
        for (QLineEdit* e : {CylPosEd, CylLenEd, CylLockEd}) e->clear();
    }
}

// ---------------------------------------------------------------------------------------------
// The calls into the rules

TDoorFields TFrameDoors2::readDoorFields() const {
    // Takes the inputs as they stand, untrimmed; callers that compare a text trim it themselves.
    // The locking number is missing because it can't be typed on this card.
    TDoorFields f;
    f.name = DoorNameEd->text();
    f.building = getComboSelectedObject(HouseCombo, 0);
    f.floor = FloorEd->text();
    f.roomNr = RoomNrEd->text();
    f.room = RoomEd->text();
    f.position = DoorPosEd->text();
    f.remark = DoorRemMemo->toPlainText();
    f.listWithKeys = InterestingCheck->isChecked();
    f.keySystem = getComboSelectedObject(KeysystemCombo, 0);
    f.cylinderName = CylCombo->currentText();
    f.cylinderLength = CylLenEd->text();
    f.cylinderPosition = CylPosEd->text();
    return f;
}

TCardSaveRequest TFrameDoors2::readCard() {
    // While a new door is entered, the request carries id 0 and not whatever currentItem returns.
    // The pending key goes along, so the save knows the key the door was started for.
    const int64_t id = editState() == csNew ? 0 : currentItem();
    return TDoorsCardService::request(id, readDoorFields(), m_pendingKey);
}

QWidget* TFrameDoors2::nameField() const {
    return DoorNameEd;
}

bool TFrameDoors2::newRecord() {
    return newDoor({}, 0, 0);
}

bool TFrameDoors2::newDoor(const QString& name, int64_t keySystem, int64_t key) {
    // If the base class refuses the new record, nothing on the card has been changed yet.
    if (!TFrameMother::newRecord()) return false;
    if (floorPlanShown()) closeFloorPlan();
    // The building of the previous entry is only a first guess; a key system that belongs to a
    // building replaces it below.
    selectComboByObject(HouseCombo, m_lastBuilding, 0);
    const int64_t ks = keySystem != 0 ? keySystem : m_keySystem;
    KeysystemCombo->setCurrentIndex(choiceIndexForId(comboEntries(KeysystemCombo), ks));
    // Ids above the base stand for a building instead of a key system record: base + 7 selects
    // building 7.
    if (ks > kBuildingKeySystemBase) selectComboByObject(HouseCombo, ks - kBuildingKeySystemBase, 0);
    DoorNameEd->setText(name);
    DoorNameEd->setFocus();
    // Set only after the new record has been started, since clearCard and showItem reset it.
    m_pendingKey = key;
    if (key != 0) {
        // The link to the key isn't stored yet, so keyRows could not supply it. One row made by
        // hand shows the user which key the door is meant for.
        TDoorKeyRow row;
        row.key = key;
        row.text = QString::fromUtf8(mainDB().getCachedText(key, false));
        doors().fillKeysGrid(m_keysGrid, {row});
    }
    return true;
}

void TFrameDoors2::markFloorPlanBtn(bool doorHasSymbols) {
    // Gives 0, 1 or 2: one for a plan of this floor, one for symbols of this door. The two are
    // independent, so one bullet alone doesn't tell which of them applies.
    m_planMarks = (floorplanAvailable(getComboSelectedObject(HouseCombo, 0), FloorEd->text()) ? 1 : 0) +
                  (doorHasSymbols ? 1 : 0);
    SetComponentText(FloorPlanBtn, floorPlanCaption(), kLangCurrent);
}

// "Grundriss", and a bullet for a plan picture of the floor and one for the door's symbols.
QString TFrameDoors2::floorPlanCaption() const {
    return UnitCV100::GetText(96) +
           (m_planMarks > 0 ? QStringLiteral(" ") + QString(m_planMarks, QChar(0x2022)) : QString());
}

bool TFrameDoors2::floorPlanShown() const {
    // True only while the plan stands in this card; in the plan window it has another parent.
    // isHidden and not isVisible, so the answer stays the same when another page is in front.
    return FloorPlanFrame->parentWidget() == this && !FloorPlanFrame->isHidden();
}

TPlanPlace TFrameDoors2::floorPlanPlace() const {
    return {getComboSelectedObject(HouseCombo, 0), FloorEd->text().trimmed()};
}

void TFrameDoors2::floorPlanBtnClick() {
    if (floorPlanShown()) {
        closeFloorPlan();
        return;
    }
    // The plan may show doors another workstation placed meanwhile.
    if (TShellServices* s = shellServices()) s->reloadDBAndRefresh();
    // Read after the refresh, which may have changed what the card shows.
    const TPlanPlace place = floorPlanPlace();
    FloorPlanFrame->setGeometry(ListingFrame->geometry());
    FloorPlanFrame->show();
    FloorPlanFrame->raise();
    (void)FloorPlanFrame->loadPlan(place.building, place.floor, currentItem(), ListingFrame->ListBox);
    // The list gives way only when the plan is loaded. Focus then goes to the plan, as the hidden
    // list can't keep it.
    ListingFrame->hide();
    FloorPlanFrame->setFocus();
}

void TFrameDoors2::closeFloorPlan() {
    // In its own window the frame looks after the closing itself. On the card, the list has to be
    // brought back here, along with the focus.
    if (FloorPlanFrame->inPlanWindow()) {
        FloorPlanFrame->closeBtnClick();
    } else {
        FloorPlanFrame->hide();
        FloorPlanFrame->newVisualFloorplan();
        ListingFrame->show();
        ListingFrame->ListBox->setFocus();
    }
    layoutCard();
}

void TFrameDoors2::floorPlanKey() {
    // The first press opens the plan on the card, the next one takes it to full screen.
    if (floorPlanShown()) {
        // Delivered later, like a click, so that the key's own handling ends first.
        QMetaObject::invokeMethod(
            FloorPlanFrame,
            [this] {
                // Asked again because the call arrives through the event loop; the plan may have
                // been closed or its button disabled since the key was pressed.
                if (floorPlanShown() && FloorPlanFrame->FullScreenBtn->isEnabled())
                    FloorPlanFrame->fullScreenBtnClick();
            },
            Qt::QueuedConnection);
        return;
    }
    floorPlanBtnClick();
}

bool TFrameDoors2::floorPlanCommand(bool pageActive) {
    // On the active page the command acts like F11. From any other page the plan opens in its own
    // window, so the user stays where they are.
    if (pageActive) {
        floorPlanKey();
        return true;
    }
    showFrameInFloorplanForm(FloorPlanFrame);
    return true;
}

bool TFrameDoors2::showInFloorplanClick() {
    const int64_t door = currentItem();
    return door > 0 && openPlanOfDoor(door, true);
}

void TFrameDoors2::lockLabelClick() {
    const TDoorFields f = readDoorFields();
    // The inputs are used and not the stored record, so the filter also follows changes not saved
    // yet. The filters have to be set before the form opens.
    const int64_t keySystem = TDoorsCardService::boxKeySystem(f.keySystem, f.building);
    handoverHooks().presetKeyBoxFilters(rcCylinder, keySystem, 0, CylLockEd->text().trimmed(), QString());
    handoverHooks().openKeyBoxForm();
}

bool TFrameDoors2::eventFilter(QObject* watched, QEvent* event) {
    // Only the release of the left button counts. It is consumed even when commandAllowed refuses,
    // so the label doesn't handle it further.
    if (watched == CylLabel && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (commandAllowed()) (void)cylLabelClick();
        return true;
    }
    if (watched == FloorPlanFrame && event->type() == QEvent::ParentChange &&
        FloorPlanFrame->parentWidget() == this) {
        // Back from the plan window: the card may have changed its size meanwhile.
        QMetaObject::invokeMethod(
            this, [this] { layoutCard(); }, Qt::QueuedConnection);
        return false;
    }
    if (watched == LockLabel && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (commandAllowed()) lockLabelClick();
        return true;
    }
    return TFrameMother::eventFilter(watched, event);
}

bool TFrameDoors2::cylLabelClick() {
    TShellServices* s = shellServices();
    if (!s) return false;
    const TDoorFields f = readDoorFields();
    const QString name = f.cylinderName.trimmed();
    // Without a cylinder name there is no record to look for, so the page is merely brought to the
    // front.
    if (name.isEmpty() || name == QStringLiteral("-")) {
        s->host().goToPage(pgCylinders, true);
        return true;
    }
    // The box may hold free text without an id, so the service finds the cylinder from the inputs.
    // Zero means there is none, and the click has no effect.
    const int64_t cyl = doors().cylinderOfInputs(f);
    return cyl != 0 && s->showItemOnItsTab(cyl, true);
}

void TFrameDoors2::gotoSelectedKey() {
    const int r = currentCardGridRow(KeysGrid);
    const int64_t key = r > 0 ? m_keysGrid.rowObject(r) : 0;
    // Showing another key would disturb an edit running on the keys page, so the jump is left out
    // until that edit ends.
    if (key == 0 || recordEditedOnPage(rcKey) != 0) return;
    if (TShellServices* s = shellServices()) (void)s->showItemOnItsTab(key, true);
}

bool TFrameDoors2::issueSelectedKey() {
    const int r = currentCardGridRow(KeysGrid);
    const int64_t key = r > 0 ? m_keysGrid.rowObject(r) : 0;
    TShellServices* s = shellServices();
    if (key == 0 || !s || recordEditedOnPage(rcKey) != 0) return false;
    // The keys card shows the key without coming to the front; its issue opens the transfer page.
    if (!s->showItemOnItsTab(key, false)) return false;
    TPageFrame* keys = s->host().pageFrame(pgKeys);
    // Checks that the page really shows the wanted key before giving the command, which acts on
    // whatever key is shown there.
    return keys && keys->currentItem() == key && keys->cardCommand(TPageFrame::TCardCommand::IssueShownKey);
}

bool TFrameDoors2::createAsKey() {
    const int64_t door = currentItem();
    TShellServices* s = shellServices();
    if (door == 0 || isEditing() || !s) return false;
    // The key's save links the door: who may not change the door gets no key started for it.
    const int64_t linked[] = {door};
    if (isLinkDenied(mainDB(), rcKey, linked, false)) return false;
    // Nor does one who may not make keys: refused here, the page stays where it was.
    const QString name = DoorNameEd->text().trimmed();
    if (isNewLinkedRecordDenied(rcKey, name, false)) return false;
    // The key system comes from the inputs by way of boxKeySystem, as for the cylinder choices, so
    // the building has its say here too.
    const TDoorFields f = readDoorFields();
    const int64_t keySystem = TDoorsCardService::boxKeySystem(f.keySystem, f.building);
    // Creates the keys page if need be, while recordEditedOnPage only finds an existing one. The
    // page comes to the front only once it is certain to exist.
    TPageFrame* keys = s->host().createPageFrame(pgKeys);
    if (!keys) return false;
    s->host().goToPage(pgKeys, true);
    return keys->newKeyForDoor(name, keySystem, door);
}

bool TFrameDoors2::categoriesClick() {
    const int64_t door = currentItem();
    if (door == 0 || isEditing()) return false;
    // The right is asked before the dialog opens: nothing is chosen that cannot be written.
    if (doors().isDenied()) return false;
    // The dialog works on this copy; when it is cancelled, the copy is dropped and nothing is
    // written.
    TItemList chosen = doors().load(door).categories;
    if (!editCategories(rcDoor, 1, 0, chosen)) return false;
    const TCardServiceResult r = doors().setCategories(door, chosen);
    // Shown again whether or not the write succeeded, so the card reflects what is stored.
    showItem(door);
    return r.ok();
}

void TFrameDoors2::filterCylinders(int which, bool on) {
    // The two filters exclude each other, and the one just switched on wins. Switching one off
    // leaves the other alone.
    if (which == 0 && on) OnlyDoorsWithMultiCyls1->setChecked(false);
    if (which == 1 && on) OnlyDoorsWithoutCyls1->setChecked(false);
    TListingFilter filter;
    // A door without cylinders passes the first filter, one with two or more the second; a door
    // with exactly one passes neither. With both off, an empty filter goes to the list.
    if (OnlyDoorsWithoutCyls1->isChecked())
        filter = [](int64_t id) { return !mainDB().hasLinksOfClass(id, rcCylinder); };
    else if (OnlyDoorsWithMultiCyls1->isChecked())
        filter = [](int64_t id) { return mainDB().countLinksOfClass(id, rcCylinder) > 1; };
    ListingFrame->filter1 = filter;
    ListingFrame->fillList();
}

// The list with the card's own column set: the shown record or the records of the list.
bool TFrameDoors2::printListOf(bool preselectSpreadsheet) {
    TRecordListPrint request;
    request.cls = static_cast<uint8_t>(service().recordClass());
    request.shown = currentItem();
    // Without listed ids the request keeps an empty list; the shown door is passed separately, and
    // the output hook receives both choices.
    if (const auto listed = listedItemIds()) request.listed.assign(listed->begin(), listed->end());
    request.shownChoice = GetText(4);
    request.listedChoice = GetText(5);
    request.failureText = QStringLiteral("Err #54r");
    request.preselectSpreadsheet = preselectSpreadsheet;
    return outputHooks().printRecordList(request, window());
}

} // namespace clavora
