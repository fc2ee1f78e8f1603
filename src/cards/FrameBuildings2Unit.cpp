// The buildings card.
#include "cards/FrameBuildings2Unit.h"

#include "cards/FloorplanFormUnit.h"
#include "cards/FloorplanFrameUnit.h"

#include "cards/LinkingFrameUnit.h"
#include "cards/ListingFrameUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ButtonRowUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/OnlyThisHouseFormUnit.h"
#include "shell/SubsystemHooksUnit.h"
#include "shell/UnitCV100WinLists.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/ZoomUnit.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace clavora {

namespace {

// The sheet is made without a parent; addTab puts it into the tab widget, which owns and deletes
// it from then on.
QWidget* newSheet(QTabWidget* tabs, const QString& name, const QString& caption) {
    auto* sheet = new QWidget;
    sheet->setObjectName(name);
    tabs->addTab(sheet, caption);
    return sheet;
}

// The link frame fills its sheet.
TLinkingFrame* newLinkFrame(QWidget* sheet, const QString& name, int linkClass) {
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* frame = new TLinkingFrame(sheet);
    frame->setObjectName(name);
    layout->addWidget(frame);
    // The link class and the mark are set after initFrame, so the values given here are the ones
    // that stay, whatever initFrame itself sets.
    frame->initFrame();
    frame->LinkClass = linkClass;
    frame->MarkTab = false; // the building's pages carry no mark
    return frame;
}

} // namespace

// The base takes ownership of the service made here. buildings() casts service() back to
// TBuildingsCardService without a check, so a service of another type must never be passed at this
// point.
TFrameBuildings2::TFrameBuildings2(QWidget* parent)
    : TFrameMother(pgBuildings, std::make_unique<TBuildingsCardService>(), parent) {
    setObjectName(QStringLiteral("FrameBuildings2"));
    // The shell is looked up at each call rather than kept, so the callback follows a shell that
    // comes or goes later. Without a shell it answers false, that is, no input is active
    // elsewhere.
    buildings().inputActive = [] {
        TShellServices* s = shellServices();
        return s && s->warnIfInputActive();
    };

    // The edit panel: captions left, fields right; the second name at the end of the name row.
    auto* grid = new QGridLayout(EdContent);
    // layoutCard reads these margins and the spacing back from the grid when it works out the room
    // for the second name, so a change here carries over by itself.
    grid->setContentsMargins(zoomX(8), zoomY(8), zoomX(16), zoomY(8));
    grid->setHorizontalSpacing(zoomX(8));
    const auto caption = [this](const QString& name, const QString& text) {
        auto* label = new QLabel(text, EdContent);
        label->setObjectName(name);
        return label;
    };
    BuildingNameLabel = caption(QStringLiteral("BuildingNameLabel"), QStringLiteral("Geb\u00E4ude(teil):"));
    BuildingNameEd = new QLineEdit(EdContent);
    BuildingNameEd->setObjectName(QStringLiteral("BuildingNameEd"));
    BuildingName2Ed = new QLineEdit(EdContent);
    BuildingName2Ed->setObjectName(QStringLiteral("BuildingName2Ed"));
    BuildingName2Ed->setToolTip(QStringLiteral("[Zusatzbezeichnung]"));
    BuildingName2Ed->setPlaceholderText(QStringLiteral("[Zusatzbezeichnung]"));
    auto* nameRow = new QHBoxLayout;
    // layoutCard subtracts the same zoomX(6) when it measures the name row; the two values have to
    // change together.
    nameRow->setSpacing(zoomX(6));
    // Spare width in the row is shared 3 to 2 between name and second name. The minimum width that
    // layoutCard gives the second field can shift this on a narrow card.
    nameRow->addWidget(BuildingNameEd, 3);
    nameRow->addWidget(BuildingName2Ed, 2);
    ParentHouseLabel = caption(QStringLiteral("ParentHouseLabel"), QStringLiteral("ist Teil von:"));
    ParentHouseCombo = new QComboBox(EdContent);
    ParentHouseCombo->setObjectName(QStringLiteral("ParentHouseCombo"));
    BuildingAdrLabel = caption(QStringLiteral("BuildingAdrLabel"), QStringLiteral("Anschrift:"));
    BuildingAdrEd = new QLineEdit(EdContent);
    BuildingAdrEd->setObjectName(QStringLiteral("BuildingAdrEd"));
    KeysystemLabel = caption(QStringLiteral("KeysystemLabel"), QStringLiteral("Schlie\u00DFanlage:"));
    KeysystemCombo = new QComboBox(EdContent);
    KeysystemCombo->setObjectName(QStringLiteral("KeysystemCombo"));
    BuildingRemLabel = caption(QStringLiteral("BuildingRemLabel"), QStringLiteral("Bemerkung:"));
    BuildingRemMemo = new QPlainTextEdit(EdContent);
    BuildingRemMemo->setObjectName(QStringLiteral("BuildingRemMemo"));
    // The two limits keep the memo from stretching the edit panel, whose height layoutCard takes
    // from its content's size hint.
    BuildingRemMemo->setMinimumHeight(zoomY(60));
    BuildingRemMemo->setMaximumHeight(zoomY(90));
    grid->addWidget(BuildingNameLabel, 0, 0);
    grid->addLayout(nameRow, 0, 1);
    grid->addWidget(ParentHouseLabel, 1, 0);
    grid->addWidget(ParentHouseCombo, 1, 1);
    grid->addWidget(KeysystemLabel, 2, 0);
    grid->addWidget(KeysystemCombo, 2, 1);
    grid->addWidget(BuildingAdrLabel, 3, 0);
    grid->addWidget(BuildingAdrEd, 3, 1);
    grid->addWidget(BuildingRemLabel, 4, 0, Qt::AlignTop);
    grid->addWidget(BuildingRemMemo, 4, 1);
    grid->setColumnStretch(1, 1);
    for (QLineEdit* e : {BuildingNameEd, BuildingName2Ed, BuildingAdrEd}) watchReadOnlyTyping(e);

    // Left below the list: the doors and the floors; right below the fields: the persons.
    DoorsPageControl = new QTabWidget(this);
    DoorsPageControl->setObjectName(QStringLiteral("DoorsPageControl"));
    DoorsSheet = newSheet(DoorsPageControl, QStringLiteral("DoorsSheet"), QStringLiteral("T\u00FCren"));
    DoorsLinkingFrame = newLinkFrame(DoorsSheet, QStringLiteral("DoorsLinkingFrame"), rcDoor);
    FloorsSheet = newSheet(DoorsPageControl, QStringLiteral("FloorsSheet"), QStringLiteral("Stockwerke"));
    auto* floors = new QVBoxLayout(FloorsSheet);
    floors->setContentsMargins(zoomX(4), zoomY(4), zoomX(4), zoomY(4));
    FloorsListbox = new QListWidget(FloorsSheet);
    FloorsListbox->setObjectName(QStringLiteral("FloorsListbox"));
    setOwnerDrawnList(FloorsListbox);
    floors->addWidget(FloorsListbox);
    auto* floorButtons = new QHBoxLayout;
    NewFloorBtn = new QPushButton(QStringLiteral("Neu"), FloorsSheet);
    NewFloorBtn->setObjectName(QStringLiteral("NewFloorBtn"));
    PlanBtn = new QPushButton(QStringLiteral("Grundriss"), FloorsSheet);
    PlanBtn->setObjectName(QStringLiteral("PlanBtn"));
    floorButtons->addWidget(NewFloorBtn);
    floorButtons->addWidget(PlanBtn);
    floorButtons->addStretch(1);
    floors->addLayout(floorButtons);
    PersonsPageControl = new QTabWidget(this);
    PersonsPageControl->setObjectName(QStringLiteral("PersonsPageControl"));
    PersonsSheet = newSheet(PersonsPageControl, QStringLiteral("PersonsSheet"), QStringLiteral("Personen"));
    PersLinkingFrame = newLinkFrame(PersonsSheet, QStringLiteral("PersLinkingFrame"), rcPerson);
    // Listbox and Goto1 are used without a check, so both must exist once newLinkFrame, which runs
    // initFrame, has returned.
    PersLinkingFrame->Listbox->setToolTip(QStringLiteral("Doppelklick zeigt die markierte Person"));
    SetComponentText(PersLinkingFrame->Goto1, QStringLiteral("zur Person wechseln"), kLangGerman);
    DoorsPageControl->setCurrentWidget(DoorsSheet);
    // Tabs are addressed through indexOf of their sheet, here and in the other methods, so no code
    // depends on the order in which the sheets were added.
    DoorsPageControl->setTabVisible(DoorsPageControl->indexOf(FloorsSheet), false);

    // The list menu: after the record card's entries the export mark and the restriction.
    ListPopup->addSeparator();
    MarkHouseForExportMenu =
        ListPopup->addAction(QStringLiteral("Dieses Geb\u00E4ude zum Exportieren vormerken"));
    MarkHouseForExportMenu->setCheckable(true);
    ViewOnlyThisHouse1 =
        ListPopup->addAction(QStringLiteral("Ansicht auf dieses Geb\u00E4ude beschr\u00E4nken ..."));
    ShowFloors1 = ListPopup->addAction(QStringLiteral("Stockwerke anzeigen"));
    ShowFloors1->setCheckable(true);
    // The entries' states are worked out each time the menu opens, from the current item, the
    // service and the tab itself. Nothing else has to keep them up to date when the selection or a
    // mark changes.
    connect(ListPopup, &QMenu::aboutToShow, this, [this] {
        const int64_t id = currentItem();
        MarkHouseForExportMenu->setEnabled(id != 0);
        MarkHouseForExportMenu->setChecked(TBuildingsCardService::isMarkedForExport(id));
        ViewOnlyThisHouse1->setEnabled(id != 0);
        ShowFloors1->setChecked(DoorsPageControl->isTabVisible(DoorsPageControl->indexOf(FloorsSheet)));
    });
    // Qt flips a checkable action before it reports the click, so isChecked already gives the
    // state the user wants and not the one before it.
    connectCommand(MarkHouseForExportMenu,
                   [this] { markHouseForExportMenuClick(MarkHouseForExportMenu->isChecked()); });
    connectCommand(ViewOnlyThisHouse1, [this] { viewOnlyThisHouse(currentItem(), true); });
    connectCommand(ShowFloors1, [this] { showFloorsPage(ShowFloors1->isChecked()); });
    // The target is checked first so that a double click without one does nothing, whereas the
    // menu entry goes on into viewOnlyThisHouse and shows the message that the function is not
    // available.
    connect(ListingFrame->ListBox, &QListWidget::itemDoubleClicked, this, [this] {
        if (commandAllowed() && buildingFilterTarget()) viewOnlyThisHouse(selectedItemId(), false);
    });
    connect(NewFloorBtn, &QPushButton::clicked, this, [this] {
        if (commandAllowed()) (void)newFloorBtnClick();
    });
    connect(PlanBtn, &QPushButton::clicked, this, [this] {
        if (commandAllowed()) (void)planBtnClick();
    });

    ListingFrame->setBuildingRestriction(false);
    // Has to come before setTexts, which refills this box only when it already has entries.
    fillKeySystemCombo();
    setViewMode();
    setTexts();
    translateNewComponents();
    // Comes last because it measures the captions, and their texts have only just been set by
    // setTexts.
    layoutCard();
}

// The component pointers own nothing: the widgets sit in this card's parent tree, and Qt deletes
// them with it.
TFrameBuildings2::~TFrameBuildings2() = default;

// ---------------------------------------------------------------------------------------------
// Set-up and texts

void TFrameBuildings2::initFrame() {
    TFrameMother::initFrame();
    fillKeySystemCombo();
    DoorsPageControl->setCurrentWidget(DoorsSheet);
    showFloorsPage(false);
    ListingFrame->applyZoom();
    // The card places its parts by pixel geometry and not by a layout, so zooming has to run
    // layoutCard again; it is handed over as the callback for that.
    zoomForm(this, 2, [this](TFormZoomer*) { layoutCard(); });
    // These four, together with the list, are the widgets that layoutCard places itself. The casts
    // give the braced list a single element type, which the loop needs.
    for (QWidget* w : {static_cast<QWidget*>(DoorsPageControl), static_cast<QWidget*>(PersonsPageControl),
                       static_cast<QWidget*>(BtnPanel), static_cast<QWidget*>(EdPanel)})
        setZoomMode(w, 2);
    PrintList1->setVisible(false);
    setViewMode();
    setTexts();
}

bool TFrameBuildings2::printListOf(bool preselectSpreadsheet) {
    (void)preselectSpreadsheet;
    return false;
}

// May be run again at any time, for instance after a change of language: it sets texts, refills
// the key-system box with its selection kept and arranges the buttons, but leaves the shown
// building's fields alone.
void TFrameBuildings2::setTexts() {
    // The database's own word for a building, else the program's "Gebäude(teil)".
    const TLngStrRec word = classWord(rcBuilding, false);
    if (word.Lang == kLangComposed)
        SetComponentLngTextColon(BuildingNameLabel, word);
    else
        SetComponentText(BuildingNameLabel, QStringLiteral("Geb\u00E4ude(teil):"), kLangGerman);
    SetComponentLngText(KeysystemLabel, keySystemLabel());
    SetComponentText(ListingFrame->CaptionLabel, QStringLiteral("Geb\u00E4ude oder Geb\u00E4udeteil"),
                     kLangGerman);
    ListingFrame->setTexts();
    SetComponentText(DoorsLinkingFrame->TitleLabel,
                     QStringLiteral("T\u00FCren im gew\u00E4hlten Geb\u00E4ude(teil)"), kLangGerman);
    // The persons' title keeps its own words; only the tabs follow the database's words.
    SetComponentText(PersLinkingFrame->TitleLabel, QStringLiteral("zugeordnete Personen ..."), kLangGerman);
    DoorsPageControl->setTabText(DoorsPageControl->indexOf(DoorsSheet), classWord(rcDoor, true).Text);
    PersonsPageControl->setTabText(PersonsPageControl->indexOf(PersonsSheet), classWord(rcPerson, true).Text);
    DoorsPageControl->setTabText(DoorsPageControl->indexOf(FloorsSheet),
                                 TranslateText(QStringLiteral("Stockwerke"), kLangGerman).Text);
    // The search boxes' first entry ("show all") in the language in use.
    for (TLinkingFrame* frame : {DoorsLinkingFrame, PersLinkingFrame})
        retextSeekBoxFirstEntry(frame->SeekCombo, UnitCV100::GetText(70));
    // The key-system box names "none" and the building's own in the language in use.
    if (KeysystemCombo->count() > 0) fillKeySystemCombo();
    arrangeButtons();
}

void TFrameBuildings2::refillChoiceBoxes() {
    // Only the key systems are refilled here. The parent box gets its choices anew in showItem,
    // setEditMode and clearCard, because they depend on the building.
    fillKeySystemCombo();
}

void TFrameBuildings2::fillKeySystemCombo() {
    // The selection is read before the refill and asked for again after it, so a building's key
    // system stays selected when the texts or the choices are renewed; 0 stands in when nothing is
    // selected.
    const int64_t selected = getComboSelectedObject(KeysystemCombo, 0);
    const TChoiceList choices = buildingCardKeySystemChoices();
    fillComboAndSelectObject(KeysystemCombo, &choices, selected);
}

// ---------------------------------------------------------------------------------------------
// States

void TFrameBuildings2::setFieldsInput(bool input) {
    // Text fields become read-only, so their content can still be selected and copied while
    // viewing. Combo boxes have no such state in Qt and are disabled instead.
    for (QLineEdit* e : {BuildingNameEd, BuildingName2Ed, BuildingAdrEd}) {
        e->setReadOnly(!input);
        setInputOrViewMode(e, input);
    }
    BuildingRemMemo->setReadOnly(!input);
    setInputOrViewMode(BuildingRemMemo, input);
    for (QComboBox* c : {ParentHouseCombo, KeysystemCombo}) {
        c->setEnabled(input);
        setInputOrViewMode(c, input);
    }
}

void TFrameBuildings2::setViewMode() {
    TFrameMother::setViewMode();
    ListingFrame->setEnabled(true);
    showStateButtons();
    // Stays after the base call and showStateButtons, so that the hiding has the last word on this
    // button.
    PrintBtn->hide(); // the card offers no printing
    setFieldsInput(false);
}

void TFrameBuildings2::setEditMode() {
    TFrameMother::setEditMode();
    // The list is locked during input so that another building cannot be picked while the fields
    // hold unsaved values; setViewMode opens it again.
    ListingFrame->setEnabled(false);
    showStateButtons();
    setFieldsInput(true);
    // The parents the building may have now (only top-level buildings; "-" alone for one with
    // children); one that has a parent keeps or leaves it.
    const int64_t id = editState() == csNew ? 0 : currentItem();
    const TChoiceList parents = buildings().editParentChoices(id);
    // Replaces the entries that showItem put in for viewing; the next showItem or clearCard brings
    // the viewing entries back.
    fillComboAndSelectObject(ParentHouseCombo, &parents, buildings().load(id).parent);
    BuildingNameEd->setFocus();
}

void TFrameBuildings2::clearCard() {
    TFrameMother::clearCard();
    for (QLineEdit* e : {BuildingNameEd, BuildingName2Ed, BuildingAdrEd}) e->clear();
    BuildingRemMemo->clear();
    if (KeysystemCombo->count() > 0) KeysystemCombo->setCurrentIndex(0);
    const TChoiceList none = buildings().shownParentChoices(0);
    fillComboAndSelectObject(ParentHouseCombo, &none, 0);
    // The frames are taken off the old building before their rows are cleared, so they no longer
    // point at it while the card is empty.
    setLinkFramesItem(0);
    DoorsLinkingFrame->clearLinks();
    PersLinkingFrame->clearLinks();
    FloorsListbox->clear();
    setViewMode();
}

void TFrameBuildings2::showItem(int64_t id) {
    // An id of 0 means that no building is shown; it ends in clearCard, so the code below can
    // count on an id other than 0.
    if (id == 0) {
        clearCard();
        return;
    }
    TFrameMother::showItem(id);
    // The fields are locked before they are filled, so a card that was still open for input does
    // not take the new building's values as editable text.
    setViewMode();
    const TBuildingFields f = buildings().load(id);
    BuildingNameEd->setText(f.name);
    BuildingName2Ed->setText(f.name2);
    BuildingAdrEd->setText(f.address);
    BuildingRemMemo->setPlainText(f.remark);
    // The key systems are not fetched again for each building: the entries already in the box are
    // read back and searched for the building's system. The box must therefore have been filled
    // before, which the constructor does.
    const TChoiceList systems = comboEntries(KeysystemCombo);
    KeysystemCombo->setCurrentIndex(choiceIndexForId(systems, f.keySystem));
    const TChoiceList parents = buildings().shownParentChoices(id);
    fillComboAndSelectObject(ParentHouseCombo, &parents, f.parent);
    // The frames need their building before showLinks below, which would otherwise list the links
    // of the one shown before.
    setLinkFramesItem(id);
    for (TLinkingFrame* frame : {DoorsLinkingFrame, PersLinkingFrame}) {
        frame->setViewMode(false);
        frame->showLinks();
    }
    // showFloors takes the building from currentItem and not from id, so it has to come after the
    // base's showItem.
    showFloors();
}

void TFrameBuildings2::setLinkFramesItem(int64_t building) {
    DoorsLinkingFrame->setItem(building, 0);
    PersLinkingFrame->setItem(building, 0);
}

void TFrameBuildings2::showFloors() {
    FloorsListbox->clear();
    TMiniDB& db = mainDB();
    for (const int64_t floor : buildings().floorsOf(currentItem())) {
        auto* row = new QListWidgetItem(QString::fromUtf8(db.getCachedName(floor)), FloorsListbox);
        // The row carries the floor's id as well as its name, because sorting moves the rows and
        // their position then says nothing about the floor.
        row->setData(Qt::UserRole, QVariant::fromValue<qint64>(floor));
    }
    // Rows are sorted as text and not by number, so "Stock 10" stands before "Stock 2".
    FloorsListbox->sortItems();
}

void TFrameBuildings2::showFloorsPage(bool visible) {
    DoorsPageControl->setTabVisible(DoorsPageControl->indexOf(FloorsSheet), visible);
    // Only showing the tab changes the current page; when the current tab is hidden, Qt picks
    // another visible one.
    if (visible) DoorsPageControl->setCurrentWidget(FloorsSheet);
}

// ---------------------------------------------------------------------------------------------
// The calls into the rules

TBuildingFields TFrameBuildings2::readFields() const {
    // The texts are taken exactly as typed, without trimming. A box without a selection yields 0,
    // the value also used for no building.
    TBuildingFields f;
    f.name = BuildingNameEd->text();
    f.name2 = BuildingName2Ed->text();
    f.parent = getComboSelectedObject(ParentHouseCombo, 0);
    f.keySystem = getComboSelectedObject(KeysystemCombo, 0);
    f.address = BuildingAdrEd->text();
    f.remark = BuildingRemMemo->toPlainText();
    return f;
}

TCardSaveRequest TFrameBuildings2::readCard() {
    return TBuildingsCardService::request(0, readFields());
}

QWidget* TFrameBuildings2::nameField() const {
    return BuildingNameEd;
}

// ---------------------------------------------------------------------------------------------
// Floors, export mark, restriction

bool TFrameBuildings2::planBtnClick() {
    const int64_t building = currentItem();
    if (building <= 0) {
        MsgInfo(FloorplanFrameUnit::GetText(4));
        return false;
    }
    const QListWidgetItem* row = FloorsListbox->currentItem();
    // With exactly one floor no selection is needed. With two or more and none selected, row stays
    // null and the message below asks for one.
    if (!row && FloorsListbox->count() == 1) row = FloorsListbox->item(0);
    if (!row) {
        MsgInfo(FloorplanFrameUnit::GetText(3));
        return false;
    }
    // The plan opens also without a picture, so that one can be added.
    return openFloorplan(building, row->text(), 0, true);
}

int64_t TFrameBuildings2::newFloorBtnClick() {
    const int64_t building = currentItem();
    if (building == 0) return 0;
    QString name;
    // Cancelling and a name of blanks only both end here without a message. The trimming serves
    // the test alone; createFloor gets the name as it was typed.
    if (!InputTextDialog(FrameBuildings2Unit::GetText(19), name, true) || name.trimmed().isEmpty()) return 0;
    const TFloorResult made = buildings().createFloor(building, name);
    // A floor that already existed counts as not made even when the result is ok, so the caller
    // gets 0 and no refresh runs.
    if (!made.result.ok() || made.existed) return 0;
    // With a shell all tabs are refreshed, as other pages may show the building too; a card
    // standing alone refills just its own floor list.
    if (TShellServices* s = shellServices())
        s->refreshAllTabs(false);
    else
        showFloors();
    return made.result.id;
}

// The service's answer is dropped. If it refuses the mark, the tick is put right the next time the
// menu opens, because it is read from the service then.
void TFrameBuildings2::markHouseForExportMenuClick(bool checked) {
    (void)TBuildingsCardService::setMarkedForExport(currentItem(), checked);
}

void TFrameBuildings2::viewOnlyThisHouse(int64_t building, bool forced) {
    if (building == 0) return;
    // The target is settled before the dialog is made, so the user is not asked a question whose
    // answer could not be carried out.
    TBuildingFilterTarget* target = buildingFilterTarget();
    if (!target) {
        MsgInfo(notAvailableText());
        return;
    }
    // The question opens over the main window the card is shown in.
    const TOnlyThisHouseAsk ask =
        OnlyThisHouseAsk ? OnlyThisHouseAsk : onlyThisHouseDialog(window()->findChild<TContentForm*>());
    (void)TBuildingsCardService::restrictViewToBuilding(building, forced, ask, *target);
}

TBuildingFilterTarget* TFrameBuildings2::buildingFilterTarget() const {
    // A target set on the card wins over the shell's. The pointer is not owned, so whoever sets it
    // must keep the object alive as long as the card may use it.
    if (BuildingFilterTarget) return BuildingFilterTarget;
    TShellServices* s = shellServices();
    return s ? &s->buildingFilterTarget() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Layout: a right column of 440 + half of what the frame is wider than 780, the list and the
// doors left of it, the buttons, the fields and the persons stacked in it.

void TFrameBuildings2::layoutCard() {
    const int w = width();
    const int h = height();
    const int gap = zoomX(12);
    const int gapY = zoomY(12);
    // At zoom 100 a frame 1000 wide gives 440 + 220 / 2 = 550 for the right column, which starts
    // at 1000 - 8 - 550 = 442 and leaves 442 - 16 - 12 = 414 for the list. A frame 240 wide would
    // give 170, so the floor of 200 applies and the list's width ends at 0.
    const int rightW = std::max(zoomX(440) + (w - zoomX(780)) / 2, zoomX(200));
    const int rightX = w - zoomX(8) - rightW;
    const int listW = std::max(rightX - zoomX(16) - gap, 0);
    // The list, the doors and the persons keep their heads and three rows; a card lower than
    // that asks the window for the room (it scrolls there).
    const int listLeast = std::max(ListingFrame->leastHeight(), zoomY(120));
    const int doorsLeast = DoorsPageControl->minimumSizeHint().height();
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires. With gaps of 12, listLeast 120 and doorsLeast 150, a height of 700 gives 314
    // within 120 to 514; a height of 300 gives 114, raised to 120, as both bounds are then 120.
    const int listH = std::clamp(h / 2 - 3 * gapY, listLeast, std::max(listLeast, h - 3 * gapY - doorsLeast));
    ListingFrame->setGeometry(gap, gapY, listW, listH);
    const int doorsY = gapY + listH + gapY;
    DoorsPageControl->setGeometry(gap, doorsY, listW, std::max(h - doorsY - gapY, 0));

    // The bar's height is asked for the column's width, so everything below it in the right column
    // depends on the width too.
    const int barH = barHeight(rightW);
    BtnPanel->setGeometry(rightX, gapY, rightW, barH);
    arrangeButtons();
    const int panelY = gapY + barH + gapY;
    // The second name shows its placeholder whole where the name row has the room; on a narrow
    // card it gives way (its hint names it) rather than making the panel scroll sideways.
    {
        // The cast is unchecked and relies on the constructor having given EdContent a
        // QGridLayout.
        auto* grid = static_cast<QGridLayout*>(EdContent->layout());
        int labels = 0;
        for (const QLabel* l : {BuildingNameLabel, ParentHouseLabel, KeysystemLabel, BuildingAdrLabel, BuildingRemLabel})
            labels = std::max(labels, l->sizeHint().width());
        const QMargins m = grid->contentsMargins();
        // What the column has left for the second name after the panel's frame, the margins, the
        // widest caption, the gaps and the least width of the first name. It turns negative on a
        // very narrow card.
        const int room = rightW - 2 * EdPanel->frameWidth() - m.left() - m.right() - grid->horizontalSpacing() -
                         labels - zoomX(6) - BuildingNameEd->minimumSizeHint().width();
        const int placeholder =
            BuildingName2Ed->fontMetrics().horizontalAdvance(BuildingName2Ed->placeholderText()) + zoomX(16);
        // With a placeholder 130 wide, a room of 300 gives 130, a room of 90 gives 90 and a room
        // of -20 gives 0.
        BuildingName2Ed->setMinimumWidth(std::clamp(room, 0, placeholder));
    }
    // The panel gets its content's full height plus the frame at top and bottom; the persons below
    // take what is left, down to nothing.
    const int panelH = EdContent->sizeHint().height() + 2 * EdPanel->frameWidth();
    EdPanel->setGeometry(rightX, panelY, rightW, panelH);
    const int persY = panelY + panelH + gapY;
    PersonsPageControl->setGeometry(rightX, persY, rightW, std::max(h - persY - gapY, 0));
    // The taller of the two columns decides. With gaps of 12, listLeast 120 and doorsLeast 150 the
    // left one needs 306; persons starting at 340 with a least height of 80 need 432, so 432 is
    // set.
    setMinimumHeight(std::max(3 * gapY + listLeast + doorsLeast,
                              persY + PersonsPageControl->minimumSizeHint().height() + gapY));
}

} // namespace clavora
