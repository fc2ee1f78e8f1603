/*
 * Shows the relations list in a window and lets the user choose its leading class and columns.
 * showRelations() loads the field definitions and opens the frame, prepare() fills the controls
 * from the kept choice, and StartBtnClick() writes the controls back and builds the table. The
 * combinations are collected at the first listing and reused for later ones and for the output. A
 * button for going to a record stores its ID and closes the window, after which showRelations()
 * opens that record's page.
 */
#include "admin/RelationsFormUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/ListFieldsUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Vocabulary.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "shell/BitmapFiltersUnit.h"
#include "output/PrintSelectUnit.h"
#include "output/TableGridUnit.h"
#include "output/TableUnit.h"
#include "platform/GlobalResets.h"
#include "shell/ContentFormUnit.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/WindowFrameUnit.h"
#include "shell/ZoomUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace clavora {

namespace {

// Outlives the single window, which is how leader and ticks survive until the next opening. An
// empty lists map means that the defaults have not been filled in yet.
TRelationsChoice g_choice;
const platform::GlobalResetRegistrar g_resetChoice("RelationsFormUnit", &resetRelationsChoiceState);

// The position in this array is the index into ClassChecks and FieldLists and into the two object
// name arrays of the constructor. A change of order has to be made in all of them.
constexpr std::array<int, 4> kClasses = {rcDoor, rcKey, rcPerson, rcCylinder};

QString translated(const QString& german) {
    return TranslateText(GlobalLngEnv(), german, kLangGerman).Text;
}

QString classCaption(int cls) {
    return cls == rcDoor ? translated(QStringLiteral("T\u00FCren")) : classWord(cls, true).Text;
}

QString listTitle() {
    return translated(QStringLiteral("Liste der Beziehungen/Verkn\u00FCpfungen"));
}

} // namespace

TRelationsChoice& relationsChoiceState() {
    return g_choice;
}

// The fresh value has no field lists, so the next prepare() fills in the defaults again.
void resetRelationsChoiceState() {
    g_choice = TRelationsChoice();
}

// Only builds and connects the controls; the leader box and the field lists stay empty until
// prepare() runs.
TRelationsFrame::TRelationsFrame(QWidget* parent) : TAnalysisListFrame(parent, "RelationsForm", "RelGrid") {
    QWidget* top = TopPanel;
    auto* label = new QLabel(QStringLiteral("Ansicht/Sortierung nach"), top);
    label->setObjectName(QStringLiteral("Label2"));
    LeaderCombo = new QComboBox(top);
    LeaderCombo->setObjectName(QStringLiteral("LeaderCombo"));
    StartBtn = new QPushButton(QStringLiteral("Auflisten"), top);
    StartBtn->setObjectName(QStringLiteral("StartBtn"));
    auto* leaderBox = new QVBoxLayout;
    leaderBox->addWidget(label);
    leaderBox->addWidget(LeaderCombo);
    leaderBox->addWidget(StartBtn);
    leaderBox->addStretch(1);
    auto* topLayout = new QHBoxLayout(top);
    topLayout->addLayout(leaderBox);
    static const char* checkNames[] = {"DoorsCheck", "KeysCheck", "PersCheck", "CylsCheck"};
    static const char* listNames[] = {"DoorsCheckBox", "KeysCheckBox", "PersCheckBox", "CylsCheckBox"};
    // Keys, persons, cylinders, doors from left to right.
    for (const size_t i : {size_t(1), size_t(2), size_t(3), size_t(0)}) {
        ClassChecks[i] = new QCheckBox(top);
        ClassChecks[i]->setObjectName(QString::fromLatin1(checkNames[i]));
        ClassChecks[i]->setChecked(true);
        FieldLists[i] = new QListWidget(top);
        FieldLists[i]->setObjectName(QString::fromLatin1(listNames[i]));
        FieldLists[i]->setMinimumHeight(zoomY(120));
        auto* column = new QVBoxLayout;
        column->addWidget(ClassChecks[i]);
        column->addWidget(FieldLists[i], 1);
        topLayout->addLayout(column, 1);
        // Unticking a class just hides its field list. The table follows at the next
        // StartBtnClick().
        connect(ClassChecks[i], &QCheckBox::toggled, FieldLists[i], &QWidget::setVisible);
    }

    GotoDoorBtn = addGotoButton("GotoDoorBtn", QStringLiteral("T\u00FCr aufrufen"));
    GotoCylBtn = addGotoButton("GotoCylBtn", QStringLiteral("Zylinder aufrufen"));
    GotoKeyBtn = addGotoButton("GotoKeyBtn", QStringLiteral("Schl\u00FCssel aufrufen"));

    connect(StartBtn, &QPushButton::clicked, this, [this] { StartBtnClick(); });
    connect(GotoDoorBtn, &QPushButton::clicked, this, [this] { gotoClass(rcDoor); });
    connect(GotoCylBtn, &QPushButton::clicked, this, [this] { gotoClass(rcCylinder); });
    connect(GotoKeyBtn, &QPushButton::clicked, this, [this] { gotoClass(rcKey); });
    connect(Grid, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        // A click on a caption orders the rows of each leader block by that column.
        if (index.row() == 0 && Grid->table() && index.column() > 0) {
            // Kept for outputTable(), which builds a new table and has to repeat this order.
            // Column 0 is left out, as sortBlocksByColumn() does nothing for it.
            m_sortedBy = index.column();
            {
                // The inner block ends the wait object before the grid is refreshed.
                const TListWait wait;
                sortBlocksByColumn(*Grid->table(), index.column());
            }
            Grid->refresh(false);
        }
        // Needed after sorting as well, since the current row may now hold another combination.
        updateGotoButtons();
    });
    // Catches changes of the current cell that come without a click, such as moves by keyboard.
    connect(Grid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { updateGotoButtons(); });
    RegisterFormTranslator(GlobalLngEnv(), this, kLangGerman);
    zoomForm(this, 2, [this](TFormZoomer*) { Grid->autoColumnWidths(true, 300); });
    updateGotoButtons();
}

// Can be called again at any time: the leader box and the field lists are cleared before they are
// filled.
void TRelationsFrame::prepare() {
    if (g_choice.lists.empty())
        for (const int cls : kClasses) g_choice.lists[cls] = defaultRelationFields(cls);
    LeaderCombo->clear();
    for (const int cls : {int(rcKey), int(rcPerson), int(rcCylinder), int(rcDoor)}) {
        // The class number travels as item data, and choice() reads it back from there. The order
        // in the box is thus free to differ from kClasses.
        LeaderCombo->addItem(classCaption(cls), cls);
        if (cls == g_choice.leaderClass) LeaderCombo->setCurrentIndex(LeaderCombo->count() - 1);
    }
    for (size_t i = 0; i < kClasses.size(); ++i) {
        const int cls = kClasses[i];
        ClassChecks[i]->setText(classCaption(cls));
        const TRelationFieldList& list = g_choice.lists[cls];
        ClassChecks[i]->setChecked(list.shown);
        // Set directly, because toggled is emitted only when the check state really changes and
        // would not fire for an equal value.
        FieldLists[i]->setVisible(list.shown);
        FieldLists[i]->clear();
        for (size_t f = 0; f < list.fields.size(); ++f) {
            const TField* field = fieldDefinitions().item(list.fields[f]);
            // An unknown definition still gets a row, with an empty caption. Row r of the list
            // must stay entry r of fields, since choice() matches the two by position.
            auto* item = new QListWidgetItem(field ? fieldCaption(field, false) : QString(), FieldLists[i]);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(f < list.ticked.size() && list.ticked[f] ? Qt::Checked : Qt::Unchecked);
        }
    }
}

TRelationsChoice TRelationsFrame::choice() const {
    // Starts from the kept choice because the controls know only captions and ticks; the field
    // indexes exist nowhere else.
    TRelationsChoice c = g_choice;
    // Without a selection the leader becomes 0, for which listRelations() returns no table.
    c.leaderClass = LeaderCombo->currentIndex() >= 0 ? LeaderCombo->currentData().toInt() : 0;
    for (size_t i = 0; i < kClasses.size(); ++i) {
        TRelationFieldList& list = c.lists[kClasses[i]];
        list.shown = ClassChecks[i]->isChecked();
        // Brings ticked to the length of fields first, so entries without a row in the control
        // count as not ticked.
        list.ticked.assign(list.fields.size(), false);
        for (int r = 0; r < FieldLists[i]->count() && r < static_cast<int>(list.fields.size()); ++r)
            list.ticked[static_cast<size_t>(r)] = FieldLists[i]->item(r)->checkState() == Qt::Checked;
    }
    return c;
}

void TRelationsFrame::StartBtnClick() {
    StartBtn->setEnabled(false);
    g_choice = choice();
    // The leader's own class is always listed, with at least one field.
    for (size_t i = 0; i < kClasses.size(); ++i) {
        if (kClasses[i] != g_choice.leaderClass) continue;
        // Control and kept choice are corrected together, so the window shows what is actually
        // listed.
        ClassChecks[i]->setChecked(true);
        g_choice.lists[kClasses[i]].shown = true;
        TRelationFieldList& list = g_choice.lists[kClasses[i]];
        if (!list.fields.empty() &&
            std::find(list.ticked.begin(), list.ticked.end(), true) == list.ticked.end()) {
            // With no tick at all the first field is taken, the same fallback that
            // buildRelationColumns() applies to the leader.
            list.ticked[0] = true;
            if (FieldLists[i]->count() > 0) FieldLists[i]->item(0)->setCheckState(Qt::Checked);
        }
    }
    std::unique_ptr<TTable> table;
    {
        const TListWait wait;
        // Collecting walks every active key, so it happens once per window. Another leader or
        // other ticks only rebuild the table from m_relations.
        if (!m_collected) {
            m_relations = collectAllRelations();
            m_collected = true;
        }
        table = listRelations(m_relations, g_choice);
    }
    // The grid gets an empty table instead of none, which replaces the rows of an earlier listing.
    if (!table) table = std::make_unique<TTable>();
    // The new table may have other columns, so a caption clicked before no longer applies to it.
    m_sortedBy = -1;
    // release() gives up the pointer here; the frame reaches the table only through the grid from
    // now on.
    Grid->setTable(table.release(), true, true);
    Grid->autoColumnWidths(true, 300);
    updateGotoButtons();
    StartBtn->setEnabled(true);
}

// Returns 0 for a missing table, a caption row, a row without a combination and a combination that
// lacks this partner. Callers therefore need to test only for a value above 0.
int64_t TRelationsFrame::currentOf(int cls) const {
    const TTable* table = Grid->table();
    const int32_t row = Grid->marks().currentRow;
    if (!table || row < table->fixedRows || row >= table->Count()) return 0;
    const auto* obj = dynamic_cast<const TRelationRowObject*>(table->item(row)->dataObject());
    return obj ? obj->rec.of(cls) : 0;
}

void TRelationsFrame::updateGotoButtons() {
    // Row 0 holds the captions, so a count of 1 would mean that nothing is listed.
    const bool listed = Grid->table() && Grid->table()->Count() > 1;
    ExportBtn->setEnabled(listed);
    PrintBtn->setEnabled(listed);
    GotoDoorBtn->setEnabled(currentOf(rcDoor) > 0);
    GotoCylBtn->setEnabled(currentOf(rcCylinder) > 0);
    GotoKeyBtn->setEnabled(currentOf(rcKey) > 0);
}

void TRelationsFrame::gotoClass(int cls) {
    // Must be stored before closeWith(), as showRelations() picks the ID up from this field. With
    // no record the window stays open.
    SelectedRecord = currentOf(cls);
    if (SelectedRecord > 0) closeWith(kResultOk);
}

// Builds a second table for the output instead of handing out the one in the grid. It uses the
// choice of the last listing, so ticks changed since then have no effect. Before the first listing
// there is nothing to give and the result is null.
std::unique_ptr<TTable> TRelationsFrame::outputTable() const {
    std::unique_ptr<TTable> table = m_collected ? listRelations(m_relations, g_choice) : nullptr;
    if (table && m_sortedBy > 0) sortBlocksByColumn(*table, m_sortedBy);
    return table;
}

QString TRelationsFrame::outputTitle() const {
    return listTitle();
}

void showRelations(TContentForm* form) {
    if (!mainDB().isLoaded()) {
        MsgError(UnitCV100::GetText(152));
        return;
    }
    (void)fieldDefinitions().loadFieldsCsv(true);
    auto* content = new TRelationsFrame;
    int64_t record = 0;
    // The last callback copies the chosen ID into a local variable, so the frame need not be read
    // once the window call has returned.
    const int result = showAnalysisListWindow(
        form, content, QStringLiteral("Liste der Beziehungen/Verkn\u00FCpfungen"),
        [content] { content->prepare(); }, content->StartBtn, [&](int) { record = content->SelectedRecord; });
    if (result == kResultOk && record > 0)
        if (TShellServices* services = shellServices()) (void)services->showItemOnItsTab(record, true);
}

} // namespace clavora
