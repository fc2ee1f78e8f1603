/*
 * Lets the user filter and regroup the list of keys and their holders, then jump to a chosen key
 * or person. Changing a control leads to refreshList, which turns the control states into a
 * TKeysHoldersFilter, has makeKeysAndHoldersTable build a new table and hands that to the grid.
 * The goto handlers read the IDs stored in the current row, keep them in SelectedKeyID or
 * SelectedHolderID and close the window with kResultOk. showKeysAndHolders runs the window and
 * opens the pages of the IDs it gets back.
 */
#include "admin/KeysHoldersFrameUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100KeySystems.h"
#include "domain/UnitCV100Stock.h"
#include "domain/UnitCV100Vocabulary.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/SLUnit.h"
#include "shell/BitmapFiltersUnit.h"
#include "shell/ButtonRowUnit.h"
#include "output/PrintSelectUnit.h"
#include "output/TableGridUnit.h"
#include "output/TableUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/MainFormUnit.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/WindowFrameUnit.h"
#include "shell/ZoomUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace clavora {

namespace {

QComboBox* combo(QWidget* parent, const char* name) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setMinimumWidth(zoomX(180));
    return c;
}

} // namespace

TKeysAndHoldersFrame::TKeysAndHoldersFrame(QWidget* parent)
    : TAnalysisListFrame(parent, "KeysAndHoldersFrame", "Grid") {
    QWidget* top = TopPanel;
    RadioGroup1 = new QGroupBox(QStringLiteral("Sortierung"), top);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    KeysRadio = new QRadioButton(classWord(rcKey, false).Text, RadioGroup1);
    KeysRadio->setObjectName(QStringLiteral("KeysRadio"));
    // The holders word: the configured word for key holders, else "Besitzer".
    HoldersRadio = new QRadioButton(wordHolders().Text, RadioGroup1);
    HoldersRadio->setObjectName(QStringLiteral("HoldersRadio"));
    // Set before the signals are connected below, so presetting the view does not start a list
    // build during construction. The same holds for the preset of ShowDefectCheck.
    KeysRadio->setChecked(true);
    auto* radios = new QVBoxLayout(RadioGroup1);
    radios->addWidget(KeysRadio);
    radios->addWidget(HoldersRadio);

    SysCombo = combo(top, "SysCombo");
    DeptCombo = combo(top, "DeptCombo");
    CabCombo = combo(top, "CabCombo");
    ShowDefectCheck = new QCheckBox(QStringLiteral("Defekte und verlorene Schl\u00FCssel anzeigen"), top);
    ShowDefectCheck->setObjectName(QStringLiteral("ShowDefectCheck"));
    ShowDefectCheck->setChecked(true);
    CabBestandCheck =
        new QCheckBox(QStringLiteral("zus\u00E4tzliche Zeilen f\u00FCr Best\u00E4nde im Schrank"), top);
    CabBestandCheck->setObjectName(QStringLiteral("CabBestandCheck"));

    auto* filters = new QGridLayout;
    auto label = [top](const char* name, const QString& text) {
        auto* l = new QLabel(text, top);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    filters->addWidget(label("SysLabel", QStringLiteral("Schlie\u00DFanlage")), 0, 0);
    filters->addWidget(SysCombo, 0, 1);
    filters->addWidget(label("DeptLabel", QStringLiteral("Abteilung")), 1, 0);
    filters->addWidget(DeptCombo, 1, 1);
    filters->addWidget(label("CabLabel", QStringLiteral("Schrank")), 2, 0);
    filters->addWidget(CabCombo, 2, 1);
    auto* checks = new QVBoxLayout;
    checks->addWidget(ShowDefectCheck);
    checks->addWidget(CabBestandCheck);
    checks->addStretch(1);
    // The view, the filters and the options side by side; where the window is too narrow
    // (a large font, a scaled screen) a block continues below instead of overlapping.
    auto* topLayout = new TWrapRowLayout(top, zoomX(12), zoomY(6));
    topLayout->setContentsMargins(zoomX(8), zoomY(6), zoomX(8), zoomY(6));
    topLayout->addWidget(RadioGroup1);
    filters->setContentsMargins(0, 0, 0, 0);
    topLayout->addGroup(filters);
    checks->setContentsMargins(0, 0, 0, 0);
    topLayout->addGroup(checks);

    GotoKeyBtn = addGotoButton("GotoKeyBtn", QStringLiteral("Schl\u00FCssel aufrufen"));
    GotoPersonBtn = addGotoButton("GotoPersonBtn", QStringLiteral("Person aufrufen"));

    // The two radio buttons exclude each other, so a change of view in either direction toggles
    // KeysRadio, and one connection covers both. Connecting HoldersRadio as well would request the
    // list twice per change.
    connect(KeysRadio, &QRadioButton::toggled, this, [this] { refreshList(); });
    // QComboBox::activated is emitted for a choice made by the user, not for changes from code.
    // Filling the combos in ensureChoices therefore starts no further refresh.
    for (QComboBox* c : {SysCombo, DeptCombo, CabCombo})
        connect(c, &QComboBox::activated, this, [this] { refreshList(); });
    connect(ShowDefectCheck, &QCheckBox::toggled, this, [this] { refreshList(); });
    connect(CabBestandCheck, &QCheckBox::toggled, this, [this] { refreshList(); });
    connect(GotoKeyBtn, &QPushButton::clicked, this, [this] { GotoKeyBtnClick(); });
    connect(GotoPersonBtn, &QPushButton::clicked, this, [this] { GotoPersonBtnClick(); });
    RegisterFormTranslator(GlobalLngEnv(), this, kLangGerman);
    // Repeats the column sizing of refreshList after a zoom, with the same arguments; keep the two
    // calls in step.
    zoomForm(this, 2, [this](TFormZoomer*) { Grid->autoColumnWidths(true, 300); });
}

// Runs from refreshList, not from the constructor, so the database is first read when the list is
// wanted. The choices stay as they are for the life of the frame: a department or cabinet added
// later does not show up in an open window.
void TKeysAndHoldersFrame::ensureChoices() {
    if (m_choicesFilled) return;
    m_choicesFilled = true;
    TStringList systems;
    fillKeySystemChoices(systems, true);
    for (int i = 0; i < systems.count(); ++i) {
        const QString text = systems.getWide(i);
        if (text == QStringLiteral("-")) continue;
        SysCombo->addItem(text, QVariant::fromValue<qlonglong>(itemIDFromObject(systems.getObject(i))));
    }
    // Must stay the first entry: currentFilter recognises "all departments" by index 0, because
    // department entries carry a text and no ID. The other two combos mark their "all" entry by
    // kAllChoices in the item data instead.
    DeptCombo->addItem(translated(QStringLiteral("alle Abteilungen")));
    DeptCombo->addItems(personDepartments());
    CabCombo->addItem(translated(QStringLiteral("alle Schr\u00E4nke")),
                      QVariant::fromValue<qlonglong>(kAllChoices));
    const std::unique_ptr<TStringList> cabinets = cabinetNameList(0);
    for (int i = 0; cabinets && i < cabinets->count(); ++i)
        CabCombo->addItem(cabinets->getWide(i),
                          QVariant::fromValue<qlonglong>(itemIDFromObject(cabinets->getObject(i))));
}

// Also works while the combos are still empty: a current index of -1 gives kAllChoices for key
// system and cabinet and switches the department filter off, so nothing is excluded by them.
TKeysHoldersFilter TKeysAndHoldersFrame::currentFilter() const {
    TKeysHoldersFilter f;
    f.keySystem = SysCombo->currentIndex() >= 0 ? SysCombo->currentData().toLongLong() : kAllChoices;
    const int64_t cabinet =
        CabCombo->currentIndex() >= 0 ? CabCombo->currentData().toLongLong() : kAllChoices;
    // The two ID filters mark "all" differently. The list builder compares keySystem with
    // kAllChoices but treats a cabinet as chosen when its ID is above 0, so kAllChoices has to
    // become 0 here.
    f.cabinet = cabinet == kAllChoices ? 0 : cabinet;
    f.withLostAndDamaged = ShowDefectCheck->isChecked();
    f.departmentFiltered = DeptCombo->currentIndex() > 0;
    f.department = DeptCombo->currentText();
    f.cabinetStockLines = CabBestandCheck->isChecked();
    return f;
}

bool TKeysAndHoldersFrame::holderView() const {
    return HoldersRadio->isChecked();
}

// A call that arrives while a refresh is running is dropped, not queued. m_filling is reset at the
// very end, so any early return added in between must reset it too, or the list would stop
// updating.
void TKeysAndHoldersFrame::refreshList() {
    if (m_filling) return;
    m_filling = true;
    ensureChoices();
    std::unique_ptr<TTable> table;
    {
        // The inner block limits the wait object to the database work; it is destroyed before the
        // grid takes the table.
        const TListWait wait;
        table = makeKeysAndHoldersTable(currentFilter(), holderView());
    }
    // release() gives up ownership to the grid, so the local pointer is null from here on and must
    // not be used.
    Grid->setTable(table.release(), true, true);
    Grid->autoColumnWidths(true, 300);
    m_filling = false;
}

// sortId1 holds the item ID of the row, whichever view is active, because rearranging columns does
// not touch it. The item can be a key bunch as well as a key. With no current body row the window
// stays open.
void TKeysAndHoldersFrame::GotoKeyBtnClick() {
    const TTableRow* row = currentBodyRow();
    if (!row) return;
    SelectedKeyID = row->sortId1;
    closeWith(kResultOk);
}

void TKeysAndHoldersFrame::GotoPersonBtnClick() {
    const TTableRow* row = currentBodyRow();
    if (!row) return;
    SelectedHolderID = row->sortId2;
    closeWith(kResultOk);
}

// Builds a new table instead of lending out the one in the grid, which the grid holds. The output
// follows the current controls and reads the database again, so it can contain changes made since
// the last refresh.
std::unique_ptr<TTable> TKeysAndHoldersFrame::outputTable() const {
    return makeKeysAndHoldersTable(currentFilter(), holderView());
}

QString TKeysAndHoldersFrame::outputTitle() const {
    return translated(QStringLiteral("Schl\u00FCssel und Besitzer"));
}

void showKeysAndHolders(TContentForm* form) {
    auto* content = new TKeysAndHoldersFrame;
    int64_t key = 0;
    int64_t holder = 0;
    const int result = showAnalysisListWindow(
        form, content, QStringLiteral("Schl\u00FCssel und Besitzer"), [content] { content->refreshList(); },
        content->Grid,
        [&](int) {
            // Copies the selection into locals, so the code after the window has closed does not
            // have to touch the content widget.
            key = content->SelectedKeyID;
            holder = content->SelectedHolderID;
        });
    if (result != kResultOk) return;
    TShellServices* services = shellServices();
    if (!services) return;
    // The holder first: the key's page is the one left in front.
    if (holder > 0) (void)services->showItemOnItsTab(holder, true);
    if (key > 0) (void)services->showItemOnItsTab(key, true);
}

} // namespace clavora
