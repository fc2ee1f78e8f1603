// The stock overview window.
#include "handover/KeyBoxUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100KeySystems.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/SLUnit.h"
#include "platform/Clock.h"
#include "platform/MemoryAdvice.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ButtonRowUnit.h"
#include "shell/ColumnWidthsUnit.h"
#include "shell/ScrollingFormUnit.h"
#include "shell/SubsystemHooksUnit.h"
#include "shell/UnitCV100WinFiles.h"
#include "shell/UnitCV100WinLists.h"
#include "shell/UnitCV100Win.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/ZoomUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLinearGradient>
#include <QPalette>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace clavora {

using KeyBoxUnit::GetText;

namespace {

// The category's kind is stored with its entry in WhatBox. The list depends on the minimum stock
// feature, so a row number may stand for different categories at different times; selection and
// filter therefore go by this value.
constexpr int kKindRole = Qt::UserRole + 1;

QLabel* label(QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// Panels, filled boxes and notices are coloured through their palettes: a style sheet would stop
// the zoomed font from reaching the widgets inside.
void paintGradient(QWidget* panel) {
    QLinearGradient gradient(0, 0, 0, 1);
    // In object mode 0 and 1 are the edges of the panel, so the colours run from its top to its
    // bottom at whatever height wrapping and zoom give it.
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0, QColor(0xFC, 0xF9, 0xE8));
    gradient.setColorAt(1, QColor(0xE2, 0xDA, 0xBA));
    QPalette p = panel->palette();
    p.setBrush(QPalette::Window, gradient);
    panel->setPalette(p);
    // A plain child widget does not paint its own background; without this line the gradient in
    // the palette would not be seen.
    panel->setAutoFillBackground(true);
}

// Yellow while the box holds a filter, else the normal colour.
void markFilledBox(QWidget* box, bool filled) {
    // Starts from the box's own palette and changes two roles only, so its other colours survive.
    // Base is the ground of a line edit, Button that of a combo box that is not editable; setting
    // both lets one function serve both kinds.
    QPalette p = box->palette();
    const QPalette normal = QApplication::palette(box);
    p.setColor(QPalette::Base, filled ? QColor(0xFF, 0xFF, 0x00) : normal.color(QPalette::Base));
    p.setColor(QPalette::Button, filled ? QColor(0xFF, 0xFF, 0x00) : normal.color(QPalette::Button));
    box->setPalette(p);
}

} // namespace

// Builds the widgets, gives them their first state and connects the signals only then, so the
// setup itself sets off no search. The stock table is not filled here: that waits for
// openKeyBoxForm or for a change of filter while the window is visible.
TKeyBoxForm::TKeyBoxForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("KeyBoxForm"));
    setWindowTitle(QStringLiteral(" Schl\u00FCssel- und Zylinderbest\u00E4nde"));
    setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    TopPanel = new QFrame(this);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    paintGradient(TopPanel);
    // Three blocks (the boxes, the list of what is shown, the options) side by side; on a
    // narrow screen a block that no longer fits continues below.
    auto* top = new TWrapRowLayout(TopPanel, zoomX(16), zoomY(6));
    top->setContentsMargins(zoomX(10), zoomY(8), zoomX(10), zoomY(8));
    Label2 = label(TopPanel, "Label2", QStringLiteral("Schlie\u00DFanlage"));
    KSCombo = new QComboBox(TopPanel);
    KSCombo->setObjectName(QStringLiteral("KSCombo"));
    KSCombo->setMinimumWidth(zoomX(200));
    Label6 = label(TopPanel, "Label6", QStringLiteral("Schlie\u00DFgruppe"));
    GroupCombo = new QComboBox(TopPanel);
    GroupCombo->setObjectName(QStringLiteral("GroupCombo"));
    Label3 = label(TopPanel, "Label3", QStringLiteral("Geb\u00E4ude"));
    HouseCombo = new QComboBox(TopPanel);
    HouseCombo->setObjectName(QStringLiteral("HouseCombo"));
    ShowLabel = label(TopPanel, "ShowLabel", QStringLiteral("Zeige ..."));
    WhatBox = new QListWidget(TopPanel);
    WhatBox->setObjectName(QStringLiteral("WhatBox"));
    withBunchesCheck = new QCheckBox(QStringLiteral("Schl\u00FCsselbunde anzeigen"), TopPanel);
    withBunchesCheck->setObjectName(QStringLiteral("withBunchesCheck"));
    withBunchesCheck->setChecked(true);
    CabsMultiLineCheck = new QCheckBox(QStringLiteral("mehrzeilig bei mehreren Schr\u00E4nken"), TopPanel);
    CabsMultiLineCheck->setObjectName(QStringLiteral("CabsMultiLineCheck"));
    HoldersMultiLineCheck = new QCheckBox(QStringLiteral("mehrzeilig bei mehreren Besitzern"), TopPanel);
    HoldersMultiLineCheck->setObjectName(QStringLiteral("HoldersMultiLineCheck"));
    auto* boxes = new QGridLayout;
    boxes->setContentsMargins(0, 0, 0, 0);
    boxes->setHorizontalSpacing(zoomX(8));
    boxes->addWidget(Label2, 0, 0);
    boxes->addWidget(KSCombo, 0, 1);
    boxes->addWidget(Label6, 1, 0);
    boxes->addWidget(GroupCombo, 1, 1);
    boxes->addWidget(Label3, 2, 0);
    boxes->addWidget(HouseCombo, 2, 1);
    top->addGroup(boxes);
    auto* shown = new QHBoxLayout;
    shown->setContentsMargins(0, 0, 0, 0);
    shown->setSpacing(zoomX(8));
    shown->addWidget(ShowLabel, 0, Qt::AlignTop);
    shown->addWidget(WhatBox, 0, Qt::AlignTop);
    top->addGroup(shown);
    auto* options = new QVBoxLayout;
    options->setContentsMargins(0, 0, 0, 0);
    options->addWidget(withBunchesCheck);
    options->addWidget(CabsMultiLineCheck);
    options->addWidget(HoldersMultiLineCheck);
    options->addStretch(1);
    top->addGroup(options);
    outer->addWidget(TopPanel);

    SeekPanel = new QFrame(this);
    SeekPanel->setObjectName(QStringLiteral("SeekPanel"));
    paintGradient(SeekPanel);
    auto* seek = new TWrapRowLayout(SeekPanel, zoomX(8), zoomY(4));
    seek->setContentsMargins(zoomX(10), zoomY(6), zoomX(10), zoomY(6));
    Label1 = label(SeekPanel, "Label1", QStringLiteral("Suche:"));
    Label4 = label(SeekPanel, "Label4", QStringLiteral("Name"));
    SeekEd = new QLineEdit(SeekPanel);
    SeekEd->setObjectName(QStringLiteral("SeekEd"));
    SeekEd->setMinimumWidth(zoomX(200));
    Label5 = label(SeekPanel, "Label5", QStringLiteral("Schlie\u00DFung"));
    Label5->setToolTip(QStringLiteral("Schlie\u00DFnummer"));
    SeekLockEd = new QLineEdit(SeekPanel);
    SeekLockEd->setObjectName(QStringLiteral("SeekLockEd"));
    Label7 = label(SeekPanel, "Label7", QStringLiteral("L\u00E4nge"));
    SeekLenEd = new QLineEdit(SeekPanel);
    SeekLenEd->setObjectName(QStringLiteral("SeekLenEd"));
    // Each label stays with its field.
    seek->addWidget(Label1);
    const std::pair<QWidget*, QWidget*> fields[] = {
        {Label4, SeekEd}, {Label5, SeekLockEd}, {Label7, SeekLenEd}};
    for (const auto& [caption, field] : fields) {
        auto* group = new QHBoxLayout;
        group->setContentsMargins(0, 0, 0, 0);
        group->setSpacing(zoomX(8));
        group->addWidget(caption);
        group->addWidget(field);
        seek->addGroup(group);
    }
    outer->addWidget(SeekPanel);

    Grid = new QTableWidget(0, 8, this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->verticalHeader()->hide();
    Grid->verticalHeader()->setDefaultSectionSize(zoomY(22));
    Grid->horizontalHeader()->setStretchLastSection(true);
    // Sorting by the grid itself would move its items while m_table kept the old order, and
    // selectedRow would then answer with the wrong record. Sorting is done on m_table, from which
    // the grid is filled again.
    Grid->setSortingEnabled(false);
    // A click on a column title sorts by that column; a second click turns the order round.
    connect(Grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (!commandAllowed()) return;
        // The row pointer leads into m_table, whose rows the sort moves about. The record number
        // is taken out beforehand and fillGrid finds the row again by it.
        const TStockRow* r = selectedRow();
        const int64_t current = r ? r->item : 0;
        sortStockRows(m_table, column);
        fillGrid(current);
    });
    keepThreeRowsInSight(Grid);
    outer->addWidget(Grid, 1);

    auto* sumPanel = new QFrame(this);
    sumPanel->setObjectName(QStringLiteral("Panel1"));
    auto* sum = new QHBoxLayout(sumPanel);
    sum->setContentsMargins(zoomX(10), zoomY(4), zoomX(10), zoomY(4));
    SumLabel = label(sumPanel, "SumLabel", QString());
    // A long sum wraps rather than widening the window past a small screen.
    SumLabel->setWordWrap(true);
    sum->addWidget(SumLabel);
    outer->addWidget(sumPanel);

    FootPanel = new QFrame(this);
    FootPanel->setObjectName(QStringLiteral("FootPanel"));
    paintGradient(FootPanel);
    auto* foot = new TWrapRowLayout(FootPanel, zoomX(8), zoomY(4));
    foot->setContentsMargins(zoomX(10), zoomY(8), zoomX(10), zoomY(8));
    ExportBtn = button(FootPanel, "ExportBtn", QStringLiteral("Exportieren"));
    ExportBtn->setToolTip(QStringLiteral("Exportieren als CSV"));
    EscBtn = button(FootPanel, "EscBtn", QStringLiteral("Schlie\u00DFen"));
    GotoKeyBtn = button(FootPanel, "GotoKeyBtn", QStringLiteral("Schl\u00FCssel aufrufen"));
    GotoPersonBtn = button(FootPanel, "GotoPersonBtn", QStringLiteral("Person aufrufen"));
    foot->addWidget(ExportBtn);
    foot->addRightWidget(GotoKeyBtn);
    foot->addRightWidget(GotoPersonBtn);
    foot->addRightWidget(EscBtn);
    outer->addWidget(FootPanel);
    // The choices scroll on a small or scaled screen; the stock list keeps its rows, the
    // buttons stay in sight.
    scrollFormItems(outer, QStringLiteral("ChoicesScroll"), 0, 2, 0);

    // Belongs to no layout, so nothing places it but placeNoResults, which runs on resizing, on
    // zooming and just before the notice is shown.
    noResultsPanel = new QLabel(this);
    noResultsPanel->setObjectName(QStringLiteral("noResultsPanel"));
    noResultsPanel->setAlignment(Qt::AlignCenter);
    noResultsPanel->setAutoFillBackground(true);
    noResultsPanel->setPalette(QPalette(QColor(Qt::black), QColor(Qt::white)));
    {
        QFont bold = noResultsPanel->font();
        bold.setBold(true);
        noResultsPanel->setFont(bold);
    }
    noResultsPanel->hide();

    // Asks commandAllowed at the moment of the click, not when the button is connected. New
    // buttons should be connected through this helper to get the same check.
    const auto command = [this](QPushButton* b, auto fn) {
        connect(b, &QPushButton::clicked, this, [fn] {
            if (commandAllowed()) fn();
        });
    };
    command(EscBtn, [this] { reject(); });
    // The code given to done is the answer that openKeyBoxForm compares after the dialog has
    // ended; closing by reject matches neither of the two codes and so calls up nothing.
    command(GotoKeyBtn, [this] { done(kGotoKey); });
    command(GotoPersonBtn, [this] { done(kGotoPerson); });
    command(ExportBtn, [this] { exportGrid(); });
    for (QLineEdit* e : {SeekEd, SeekLockEd, SeekLenEd}) {
        connect(e, &QLineEdit::textChanged, this, [this] { seekChange(); });
        // Enter in a search field searches; it presses none of the buttons.
        connect(e, &QLineEdit::returnPressed, this, [this] { seekChange(); });
    }
    // Push buttons in a QDialog are auto-default from the start, and Enter in a line edit would
    // then click one of them.
    for (QPushButton* b : {ExportBtn, EscBtn, GotoKeyBtn, GotoPersonBtn}) b->setAutoDefault(false);
    for (QComboBox* c : {GroupCombo, HouseCombo})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { seekChange(); });
    connect(WhatBox, &QListWidget::currentRowChanged, this, [this] { seekChange(); });
    connect(withBunchesCheck, &QCheckBox::toggled, this, [this] { seekChange(); });
    // The groups depend on the key system, so they are refilled before the table is built.
    // fillGroups blocks the signals of its box, which leaves one build per choice and not two.
    connect(KSCombo, &QComboBox::currentIndexChanged, this, [this] {
        fillGroups();
        if (isVisible()) buildStockTable();
    });
    // The two multi-line options exclude each other. Switching the other one off runs its handler
    // with "on" false, which changes no check box, so the two cannot call each other in a circle.
    connect(CabsMultiLineCheck, &QCheckBox::toggled, this, [this](bool on) {
        if (on) HoldersMultiLineCheck->setChecked(false);
        if (isVisible()) buildStockTable();
    });
    connect(HoldersMultiLineCheck, &QCheckBox::toggled, this, [this](bool on) {
        if (on) CabsMultiLineCheck->setChecked(false);
        if (isVisible()) buildStockTable();
    });
    connect(Grid, &QTableWidget::itemSelectionChanged, this, [this] { gridClick(); });
    connect(Grid, &QTableWidget::cellDoubleClicked, this, [this] {
        if (!commandAllowed()) return;
        // The key has precedence: a row with both a key and a holder calls up the key. The
        // buttons' state, kept by gridClick, tells what the row offers.
        if (GotoKeyBtn->isEnabled())
            done(kGotoKey);
        else if (GotoPersonBtn->isEnabled())
            done(kGotoPerson);
    });

    // As large as the screen allows, within limits.
    if (const QScreen* screen = QApplication::primaryScreen()) {
        // On 1920 x 1080 available pixels this gives 1400 x 900, on 800 x 600 the lower limits 703
        // x 530. The outer minimum matters on still smaller screens: at a width of 640 the lower
        // limit of 703 is cut to 640.
        const QSize s = screen->availableSize();
        resize(std::min(std::clamp(s.width() - 140, 703, 1400), s.width()),
               std::min(std::clamp(s.height() - 180, 530, 1000), s.height()));
    }
    RegisterFormTranslator(this);
    // The callback redoes what depends on the font and is not covered by the layouts: the fixed
    // size of WhatBox, the font of the column titles and the place of the notice.
    zoomForm(this, 1, [this](TFormZoomer*) {
        fitWhatBox();
        Grid->horizontalHeader()->setFont(Grid->font());
        placeNoResults();
    });
    // Nothing is selected yet, so this disables both buttons that call up a record.
    gridClick();
}

TKeyBoxForm::~TKeyBoxForm() {
    UnregisterFormTranslator(GlobalLngEnv(), this);
}

void TKeyBoxForm::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Minimising the overview minimises the program.
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized) && parentWidget())
        parentWidget()->window()->showMinimized();
}

void TKeyBoxForm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    placeNoResults();
}

void TKeyBoxForm::placeNoResults() {
    const QRect g = Grid->geometry();
    const int h = zoomY(60);
    // Centred on the grid's height and two pixels inside its left and right edges. The lower bound
    // of 0 keeps the width from going negative while the grid is still narrower than four pixels.
    noResultsPanel->setGeometry(g.x() + 2, g.center().y() - h / 2, std::max(0, g.width() - 4), h);
    noResultsPanel->raise();
}

void TKeyBoxForm::refillChoices() {
    // preset calls this with the flag already set and goes on changing fields afterwards.
    // Restoring the earlier value instead of writing false keeps its further changes from building
    // the table too early.
    const bool wasBuilding = m_building;
    m_building = true;
    fillWhatBox();
    fillBuildings();
    // The key systems come before the groups, since fillGroups reads the chosen system to know
    // which groups to list.
    fillKeySystems();
    fillGroups();
    m_building = wasBuilding;
}

void TKeyBoxForm::fillWhatBox() {
    // Read before the list is cleared, or the choice would be lost; -1 stands for no choice yet.
    const int kind = WhatBox->currentItem() ? WhatBox->currentItem()->data(kKindRole).toInt() : -1;
    const QSignalBlocker block(WhatBox);
    WhatBox->clear();
    for (const TStockCategory& c : stockCategories(minimumStockFeatureOn(mainDB()))) {
        auto* item = new QListWidgetItem(c.text, WhatBox);
        item->setData(kKindRole, c.kind);
    }
    // The category chosen before may be missing from the new list. selectKind then answers false
    // and the available keys are shown instead.
    if (kind < 0 || !selectKind(kind)) selectKind(skAvailableKeys);
    fitWhatBox();
}

void TKeyBoxForm::fitWhatBox() {
    // Every category visible without scrolling, at any zoom step.
    int width = 0;
    for (int i = 0; i < WhatBox->count(); ++i)
        width = std::max(width, WhatBox->fontMetrics().horizontalAdvance(WhatBox->item(i)->text()));
    const int frame = 2 * WhatBox->frameWidth();
    // The font height is a floor for the case that the list gives no usable hint for its first
    // row, as when it is empty.
    const int rowHeight = std::max(WhatBox->sizeHintForRow(0), WhatBox->fontMetrics().height() + 2);
    WhatBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Never lower than three rows, as every list.
    WhatBox->setFixedSize(width + frame + zoomX(16), rowHeight * std::max(WhatBox->count(), 3) + frame + 2);
}

// When the kind is not in the list, the current row stays as it was and the caller decides what to
// do. A change of row emits the list's signal, which fillWhatBox blocks and preset makes harmless
// through m_building.
bool TKeyBoxForm::selectKind(int kind) {
    for (int i = 0; i < WhatBox->count(); ++i)
        if (WhatBox->item(i)->data(kKindRole).toInt() == kind) {
            WhatBox->setCurrentRow(i);
            return true;
        }
    return false;
}

void TKeyBoxForm::fillKeySystems() {
    const int64_t chosen = getComboSelectedObject(KSCombo, kAllKeySystems);
    // Two fixed entries stand ahead of the systems: the first with the number for all systems, the
    // second with 0. Index 0 is therefore "all", the fallback used below and in preset.
    TChoiceList list{{GetText(5), kAllKeySystems}, {GetText(4), 0}};
    TStringList systems;
    const TItemList& hidden = userAuth().HiddenKeySystems;
    addNumberedKeySystems(systems, hidden.count() > 0 ? &hidden : nullptr);
    addBuildingKeySystems(systems, hidden.count() > 0 ? &hidden : nullptr);
    for (int i = 0; i < systems.count(); ++i)
        list.append({systems.getWide(i), itemIDFromObject(systems.getObject(i))});
    if (systems.count() == 0) list.append({QStringLiteral("-"), 0});
    // Blocked, so the handler of this box does not run while it is refilled. Callers must fill the
    // groups themselves afterwards, as refillChoices does.
    const QSignalBlocker block(KSCombo);
    fillComboAndSelectObject(KSCombo, &list, chosen);
    // The system chosen before may be gone or now hidden from the user; the choice then falls back
    // to all systems.
    if (KSCombo->currentIndex() < 0) KSCombo->setCurrentIndex(0);
}

// Lists groups only for one particular key system; for all systems the box holds just its empty
// entry, whose number 0 means no group filter. A chosen group that the new system does not have
// falls back to that entry.
void TKeyBoxForm::fillGroups() {
    const int64_t chosen = getComboSelectedObject(GroupCombo, 0);
    const int64_t ks = getComboSelectedObject(KSCombo, kAllKeySystems);
    TChoiceList list{{QString(), 0}};
    if (ks != kAllKeySystems) {
        TMiniDB& db = mainDB();
        for (const int64_t g : activeItemsOfClassInKeySystem(rcGroup, ks))
            list.append({QString::fromUtf8(db.getCachedName(g)), g});
    }
    const QSignalBlocker block(GroupCombo);
    fillComboAndSelectObject(GroupCombo, &list, chosen);
    if (GroupCombo->currentIndex() < 0) GroupCombo->setCurrentIndex(0);
    // The signals of the box are blocked here, so seekChange does not run and the colour has to be
    // set directly.
    markFilledBox(GroupCombo, GroupCombo->currentIndex() > 0);
}

void TKeyBoxForm::fillBuildings() {
    const int64_t chosen = getComboSelectedObject(HouseCombo, 0);
    const TChoiceList list = buildBuildingList(true, true);
    const QSignalBlocker block(HouseCombo);
    fillComboAndSelectObject(HouseCombo, &list, chosen);
    if (HouseCombo->currentIndex() < 0) HouseCombo->setCurrentIndex(0);
}

void TKeyBoxForm::markFilled(QLineEdit* edit) {
    markFilledBox(edit, !edit->text().trimmed().isEmpty());
}

// The colours follow at once even while the window is hidden; the table is built only when it is
// visible and no refill or preset is under way. The length box is left out because its colour also
// depends on the category, which buildStockTable knows.
void TKeyBoxForm::seekChange() {
    for (QLineEdit* e : {SeekEd, SeekLockEd}) markFilled(e);
    markFilledBox(GroupCombo, GroupCombo->currentIndex() > 0);
    if (isVisible() && !m_building) buildStockTable();
}

TStockFilter TKeyBoxForm::filter() const {
    TStockFilter f;
    // Without a chosen category the filter asks for skEmptyLine rather than for some default list.
    f.kind = WhatBox->currentItem() ? WhatBox->currentItem()->data(kKindRole).toInt() : skEmptyLine;
    f.keySystem = getComboSelectedObject(KSCombo, kAllKeySystems);
    f.group = getComboSelectedObject(GroupCombo, 0);
    f.building = getComboSelectedObject(HouseCombo, 0);
    f.name = SeekEd->text();
    f.lockingNumber = SeekLockEd->text();
    f.length = SeekLenEd->text();
    f.withBunches = withBunchesCheck->isChecked();
    f.cabinetRows = CabsMultiLineCheck->isChecked();
    f.holderRows = HoldersMultiLineCheck->isChecked();
    f.minimumStockOn = minimumStockFeatureOn(mainDB());
    return f;
}

void TKeyBoxForm::buildStockTable() {
    // Opening on a large database takes seconds: the main window's wait message meanwhile.
    const TWaitScope wait(isVisible() ? nullptr : shellServices());
    TMiniDB& db = mainDB();
    // Reloads at most every ten seconds while the filters change.
    const int second = platform::currentClock().utcNow().time().msecsSinceStartOfDay() / 1000;
    // The second is counted from midnight UTC, so it drops from 86399 to 0 each day: after
    // midnight stockReloadDue is given a present second smaller than the stored one and has to
    // cope with that.
    if (stockReloadDue(m_lastReloadSecond, second)) {
        (void)db.reloadDB();
        m_lastReloadSecond = second;
    }
    // The selection is kept as a record number, since m_table and with it the row pointer are
    // replaced further down.
    const int64_t current = selectedRow() ? selectedRow()->item : 0;
    const TStockFilter f = filter();
    const bool cylinders = isCylinderKind(f.kind);
    SetComponentText(GotoKeyBtn,
                     cylinders ? QStringLiteral("Zylinder aufrufen")
                               : QStringLiteral("Schl\u00FCssel aufrufen"),
                     kLangGerman);
    withBunchesCheck->setVisible(!cylinders);
    // The text in the length box stays when the category changes to keys; only its colour goes,
    // which shows that it marks a filter for cylinders alone.
    markFilledBox(SeekLenEd, cylinders && !SeekLenEd->text().trimmed().isEmpty());
    noResultsPanel->hide();

    // The qualified name is needed: the member function of the same name hides the free one.
    m_table = clavora::buildStockTable(db, f, stockScopeOf(userAuth()));
    fillGrid(current);
}

// Puts m_table into the grid, row r of the one into row r of the other. selectedRow relies on that
// match, so rows must not be added, hidden or moved on one side only.
void TKeyBoxForm::fillGrid(int64_t current) {
    const TStockColumns& col = m_table.columns;
    // Filling and selecting would otherwise fire itemSelectionChanged while grid and table do not
    // agree yet. For the same reason gridClick is called by hand at the end.
    const QSignalBlocker block(Grid);
    Grid->setUpdatesEnabled(false);
    Grid->clearContents();
    // Widths the user dragged belong to the columns shown: another kind's columns start anew.
    QStringList shownTitles;
    for (int c = 0; c < Grid->columnCount(); ++c)
        shownTitles << Grid->model()->headerData(c, Qt::Horizontal).toString();
    TColumnSizer* sizer = TColumnSizer::of(Grid);
    // The old titles must be read before the new labels are set further down, or the comparison
    // would always find them equal and the dragged widths would carry over to unrelated columns.
    if (shownTitles != col.titles) sizer->forgetUserWidths();
    Grid->setColumnCount(col.count);
    Grid->horizontalHeader()->setFont(Grid->font());
    Grid->setHorizontalHeaderLabels(col.titles);
    Grid->setRowCount(static_cast<int>(m_table.rows.size()));
    for (int r = 0; r < static_cast<int>(m_table.rows.size()); ++r) {
        const TStockRow& row = m_table.rows[static_cast<size_t>(r)];
        for (int c = 0; c < col.count; ++c) {
            auto* item = new QTableWidgetItem(row.cells[c]);
            if (c == 4 || c == col.min) {
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                const QColor colour = c == 4 ? row.stockColour : row.minColour;
                // A row without a colour of its own has an invalid QColor here and keeps the
                // normal background.
                if (colour.isValid()) item->setBackground(colour);
            }
            Grid->setItem(r, c, item);
        }
    }
    // Every column as wide as its title and its widest text (at most 300 pixels), the last
    // stretched over the rest; a width the user dragged stays over every later search.
    sizer->sizeToTexts({static_cast<int>(m_table.rows.size()),
                        [this](int row, int column) -> QStringView {
                            return m_table.rows[static_cast<size_t>(row)].cells.at(column);
                        }},
                       zoomX(300), zoomX(300));
    Grid->setUpdatesEnabled(true);

    SetComponentText(SumLabel, m_table.sumText(), kLangComposed);
    if (!m_table.rows.empty()) {
        // The record selected before is looked for first. If it is gone, a result of a single row
        // is selected on its own, so its record can be called up without a click; with several
        // rows nothing is selected.
        int row = current != 0 ? m_table.firstRowOf(current) : -1;
        if (row < 0 && m_table.rows.size() == 1) row = 0;
        if (row >= 0)
            Grid->selectRow(row);
        else
            Grid->clearSelection();
    } else if (!m_table.noResultText.isEmpty()) {
        SetComponentText(noResultsPanel, m_table.noResultText, kLangComposed);
        placeNoResults();
        noResultsPanel->show();
    }
    gridClick();
}

const TStockRow* TKeyBoxForm::selectedRow() const {
    const int row = Grid->currentRow();
    // The grid can keep a current row after its selection was cleared, so being current is not
    // enough. The pointer returned is good only until m_table is sorted, replaced or released.
    if (row < 0 || row >= static_cast<int>(m_table.rows.size()) ||
        !Grid->selectionModel()->isRowSelected(row, {}))
        return nullptr;
    return &m_table.rows[static_cast<size_t>(row)];
}

void TKeyBoxForm::gridClick() {
    const TStockRow* r = selectedRow();
    // A record number of 0 in a row means there is nothing to call up, so the button for it is
    // disabled.
    GotoKeyBtn->setEnabled(r && r->item != 0);
    GotoPersonBtn->setEnabled(r && r->holder != 0);
}

void TKeyBoxForm::preset(int cls, int64_t keySystem, int64_t group, const QString& lockingNumber,
                         const QString& length) {
    // Held over the whole method, so that the many changes below lead to one build at the end and
    // not to one each.
    m_building = true;
    refillChoices();
    // With another class the category stays as refillChoices left it.
    if (cls == rcKey)
        selectKind(skAllKeys);
    else if (cls == rcCylinder)
        selectKind(skAllCylinders);
    {
        const QSignalBlocker block(KSCombo);
        if (!trySelectComboByObject(KSCombo, keySystem)) KSCombo->setCurrentIndex(0);
    }
    // The groups must be those of the key system just set before the group is looked for; the
    // blocked signal above did not refill them.
    fillGroups();
    if (!trySelectComboByObject(GroupCombo, group)) GroupCombo->setCurrentIndex(0);
    // Two quotation marks stand for an empty value and clear the field instead of being searched
    // for.
    const QString quotes = QStringLiteral("\"\"");
    SeekEd->clear();
    SeekLockEd->setText(lockingNumber == quotes ? QString() : lockingNumber);
    SeekLenEd->setText(length == quotes ? QString() : length);
    m_building = false;
    seekChange();
}

// Empties grid and table when the window is put away. Row pointers from selectedRow are invalid
// afterwards, so callers copy the numbers they need beforehand.
void TKeyBoxForm::releaseRows() {
    {
        const QSignalBlocker block(Grid);
        Grid->clearContents();
        Grid->setRowCount(0);
    }
    // Moved over, so that the vector's storage goes too, not only its rows.
    TStockTable empty;
    // The columns are kept, so the table still describes the titles the empty grid shows.
    empty.columns = m_table.columns;
    m_table = std::move(empty);
    platform::returnFreedMemory();
}

void TKeyBoxForm::exportGrid() {
    // The grid as shown into the spreadsheet or CSV file the user names (the right is asked
    // by the export).
    QList<QStringList> rows;
    // Titles first, then the rows in the order of m_table, which is the sorted order on the
    // screen.
    rows << m_table.columns.titles;
    for (const TStockRow& r : m_table.rows) rows << r.cells;
    // The wait message over this window, not behind it on the main window.
    exportRowsToExcel(rows, shellServices(), this);
}

// ---------------------------------------------------------------------------------------------

namespace {
QPointer<TKeyBoxForm>& keyBoxForm() {
    // The pointer turns null by itself when the main window deletes the form as its child.
    // ensureKeyBoxForm tests for that and never works with a form that is gone.
    static QPointer<TKeyBoxForm> form;
    return form;
}
} // namespace

TKeyBoxForm* ensureKeyBoxForm() {
    QPointer<TKeyBoxForm>& form = keyBoxForm();
    if (!form) {
        QWidget* parent = nullptr;
        if (TShellServices* s = shellServices(); s && s->host().mainWidget())
            parent = s->host().mainWidget()->window();
        // Kept with the main window: gone (and made anew) when that goes.
        form = new TKeyBoxForm(parent);
        form->setWindowFlag(Qt::Window, true);
    }
    return form;
}

// May be called before the window was ever opened, as the form is made on demand. The preset
// survives the opening: refillChoices selects the earlier choices again and leaves the search
// fields alone.
void presetKeyBoxFilters(int cls, int64_t keySystem, int64_t group, const QString& lockingNumber,
                         const QString& length) {
    ensureKeyBoxForm()->preset(cls, keySystem, group, lockingNumber, length);
}

int64_t openKeyBoxForm(const std::function<int(TKeyBoxForm&)>& run) {
    TShellServices* s = shellServices();
    if (s) s->reloadDBAndRefresh();
    // Without the right to print the overview does not open, and 0 says that no record was chosen.
    if (userAuth().isDenied(UserCanPrint)) return 0;
    TKeyBoxForm* form = ensureKeyBoxForm();
    // The form is still hidden here, so refilling builds nothing; the explicit build below does it
    // once, and being hidden also brings up the wait message.
    form->refillChoices();
    form->buildStockTable();
    form->SeekEd->setFocus();
    int answer = 0;
    if (run) {
        // The form has to be visible for the hook too, because changes of the filters rebuild the
        // table only then.
        form->show();
        answer = run(*form);
    } else {
        // Shown by the modal loop itself, so that it is modal.
        answer = form->exec();
    }
    form->hide();
    // Read after hiding but before releaseRows, which empties the rows this pointer leads to.
    const TStockRow* row = form->selectedRow();
    int64_t id = 0;
    if (row && answer == TKeyBoxForm::kGotoKey) {
        id = row->item;
        // A key held by the row's person: the keys card shows that holder's row.
        if (row->holder != 0 && s) {
            // Copied because the next line invalidates the row. The page is changed before the
            // holder is looked up, and this path returns by itself, having already released the
            // rows and reloaded the database.
            const int64_t holder = row->holder;
            form->releaseRows();
            s->reloadDBAndRefresh();
            s->host().goToPage(pgKeys, true);
            (void)s->gotoKeyHolder(id, holder, QString(), QString(), 0);
            return id;
        }
    } else if (row && answer == TKeyBoxForm::kGotoPerson) {
        id = row->holder;
    }
    // Reached when the window was closed without a choice, for a person, and for a key without
    // holder. An id of 0 leaves the main window where it is.
    form->releaseRows();
    if (s) {
        s->reloadDBAndRefresh();
        if (id != 0) (void)s->showItemOnItsTab(id, true);
    }
    return id;
}

} // namespace clavora
