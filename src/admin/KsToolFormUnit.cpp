/*
 * Builds and runs three window-modal dialogs: one moves records from one key system to another,
 * one assigns a key system's keys to a cabinet, and one picks a key system or a building and hands
 * its id back. The entry points at the end make the dialog they need on first use, refill its
 * combo boxes before each showing and run it through execCounted. Ids travel as the data of the
 * combo entries, with 0 behind "-", and selectedId reads them back. In the first two dialogs the
 * click handler passes the chosen ids to the KsToolUnit function through runBulkTool, and the
 * TToolResult decides whether the dialog closes as accepted or stays open. The picker is one
 * shared object, so selForm has to reset it before each use.
 */
#include "admin/KsToolFormUnit.h"

#include "admin/BulkToolRunUnit.h"
#include "admin/KsToolUnit.h"
#include "database/ItemListUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100KeySystems.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/SLUnit.h"
#include "platform/GlobalResets.h"
#include "shell/BasicsWinUnit.h"
#include "shell/MainFormUnit.h"
#include "shell/ToolsFormUnit.h"
#include "shell/ZoomUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace clavora {

using namespace KsToolUnit;

namespace {

// The dialogs are children of the main form and are deleted with it. A QPointer turns null at that
// moment, so the entry points then make a new dialog instead of using a dangling pointer.
QPointer<TKsToolForm> gKsTool;
QPointer<TCabinetToolForm> gCabinetTool;
QPointer<TKsSelForm> gKsSel;

// The callback destroys whichever dialogs exist; deleting a null pointer does nothing, so dialogs
// that were never opened need no test. Afterwards the next entry point call builds its dialog
// again.
const platform::GlobalResetRegistrar kReset("KsToolFormUnit", [] {
    delete gKsTool.data();
    delete gCabinetTool.data();
    delete gKsSel.data();
    gKsTool = nullptr;
    gCabinetTool = nullptr;
    gKsSel = nullptr;
});

QLabel* newLabel(QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

QComboBox* newCombo(QWidget* parent, const char* name) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->setMinimumWidth(zoomX(220));
    // Entries are record names and are never translated.
    c->setProperty(kLngUntranslatedPropertyName, true);
    return c;
}

QPushButton* newButton(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// The buttons at the bottom right.
void addButtonRow(QVBoxLayout* layout, QPushButton* a, QPushButton* b) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(a);
    row->addWidget(b);
    layout->addLayout(row);
}

// The global key-system list: "-" (0) first, then the names sorted.
void fillKeySystems(QComboBox* combo) {
    // The dialogs are reused, so the entries of the last showing must go first or the list would
    // double. Clearing also drops the selection; callers set the index again after filling.
    combo->clear();
    TStringList systems;
    fillKeySystemChoices(systems, false);
    for (int i = 0; i < systems.count(); ++i)
        combo->addItem(systems.getWide(i), QVariant::fromValue<qlonglong>(itemIDFromObject(systems.getObject(i))));
}

// An empty combo box has index -1 and gives 0, the same value as the "-" entry, so callers cannot
// tell the two apart.
int64_t selectedId(const QComboBox* combo) {
    return combo->currentIndex() < 0 ? 0 : combo->currentData().toLongLong();
}

} // namespace

// ----- moving key systems ----------------------------------------------------------------------

TKsToolForm::TKsToolForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("KsToolForm"));
    setWindowTitle(QStringLiteral("Schlie\u00DFanlagen-Zuordnungen \u00E4ndern"));
    // Window modality blocks the parent window and its ancestors while the dialog is open, not
    // unrelated top-level windows.
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    KsOldCombo = newCombo(this, "KsOldCombo");
    KsNewCombo = newCombo(this, "KsNewCombo");
    form->addRow(newLabel(this, "Label1", QStringLiteral("bisher")), KsOldCombo);
    form->addRow(newLabel(this, "Label2", QStringLiteral("Ziel")), KsNewCombo);
    ChangeBtn = newButton(this, "ChangeBtn", QStringLiteral("Umstellen"));
    EscBtn = newButton(this, "EscBtn", ButtonCaptionDefault(2));
    addButtonRow(layout, ChangeBtn, EscBtn);
    connect(ChangeBtn, &QPushButton::clicked, this, &TKsToolForm::ChangeBtnClick);
    connect(EscBtn, &QPushButton::clicked, this, &QDialog::reject);
    RegisterFormTranslator(GlobalLngEnv(), this, kLangGerman);
    zoomForm(this, 2, [this](TFormZoomer*) { adjustSize(); });
}

// Both lists have the same entries and go back to "-", so the dialog opens with source and target
// equal, and ChangeBtnClick does nothing until they differ.
void TKsToolForm::fill() {
    fillKeySystems(KsOldCombo);
    fillKeySystems(KsNewCombo);
    KsOldCombo->setCurrentIndex(0);
    KsNewCombo->setCurrentIndex(0);
}

void TKsToolForm::ChangeBtnClick() {
    const int64_t from = selectedId(KsOldCombo);
    const int64_t to = selectedId(KsNewCombo);
    // Equal choices end here without a message and the dialog stays open; on a fresh showing both
    // ids are 0.
    if (from == to) return;
    // A disabled button emits no clicks, so no second run can be started from it while this one is
    // going. It has to be enabled again before the early returns below, because the dialog is
    // reused.
    ChangeBtn->setEnabled(false);
    // The lambda refers to the local ids instead of copying them, so it must not be kept beyond
    // this call.
    const TToolResult r = runBulkTool(this, [&](const TToolHooks& hooks) { return moveKeySystem(from, to, hooks); });
    ChangeBtn->setEnabled(true);
    // When the tool did not run, the dialog stays open with its selection, ready for another try.
    if (!r.ran()) return;
    if (r.count == 0) {
        MsgInfo(ksToolText(3));
        return;
    }
    // The count replaces "%1", so 12 changed records give a text that begins with "12 Datensätze".
    // After the carriage return comes text 2, which asks the user to make the change on the
    // buildings by hand where needed.
    showToolResult(ksToolText(1).replace(QStringLiteral("%1"), QString::number(r.count)) + u'\r' + ksToolText(2),
                   r.failures);
    // Reached only with a count other than 0, which is why runKsTool can report an accepted dialog
    // as changed records.
    accept();
}

// ----- assigning a cabinet ---------------------------------------------------------------------

TCabinetToolForm::TCabinetToolForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CabinetToolForm"));
    setWindowTitle(QStringLiteral("Schl\u00FCssel und Schl\u00FCsselschr\u00E4nke"));
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    auto* top = newLabel(this, "Label3",
                         QStringLiteral("Alle Schl\u00FCssel einer Schlie\u00DFanlage zu einem Schl\u00FCsselschrank zuordnen."));
    top->setWordWrap(true);
    layout->addWidget(top);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    KsCombo = newCombo(this, "KsCombo");
    CabCombo = newCombo(this, "CabCombo");
    form->addRow(newLabel(this, "Label1", QStringLiteral("Schlie\u00DFanlage")), KsCombo);
    form->addRow(newLabel(this, "Label2", QStringLiteral("Schl\u00FCsselschrank")), CabCombo);
    OnlyOrphansCheck = new QCheckBox(QStringLiteral("nur Schl\u00FCssel, die noch keinem Schrank angeh\u00F6ren"), this);
    OnlyOrphansCheck->setObjectName(QStringLiteral("OnlyOrphansCheck"));
    // Set only here and not in fill(), so the box starts ticked and afterwards keeps the user's
    // last state, while both combo boxes go back to "-" on each showing.
    OnlyOrphansCheck->setChecked(true);
    layout->addWidget(OnlyOrphansCheck);
    ChangeBtn = newButton(this, "ChangeBtn", QStringLiteral("Ausf\u00FChren"));
    EscBtn = newButton(this, "EscBtn", ButtonCaptionDefault(2));
    addButtonRow(layout, ChangeBtn, EscBtn);
    connect(ChangeBtn, &QPushButton::clicked, this, &TCabinetToolForm::ChangeBtnClick);
    connect(EscBtn, &QPushButton::clicked, this, &QDialog::reject);
    RegisterFormTranslator(GlobalLngEnv(), this, kLangGerman);
    zoomForm(this, 2, [this](TFormZoomer*) { adjustSize(); });
}

void TCabinetToolForm::fill() {
    fillKeySystems(KsCombo);
    KsCombo->setCurrentIndex(0);
    CabCombo->clear();
    // Here "-" is a choice that can be carried out: its 0 reaches assignKeysToCabinet, which takes
    // it as no cabinet.
    CabCombo->addItem(QStringLiteral("-"), QVariant::fromValue<qlonglong>(0));
    TMiniDB& db = mainDB();
    TItemList cabinets;
    db.fillActiveItemsOfClass(rcKeyCabinet, cabinets);
    // The names are fetched once into pairs, so that the sort compares ready strings and each id
    // stays with its name.
    std::vector<std::pair<QString, int64_t>> named;
    for (const int64_t id : cabinets) named.emplace_back(QString::fromUtf8(db.getCachedName(id)), id);
    // The comparison follows the user's locale rather than character codes. Cabinets with equal
    // names keep the order in which the database listed them, and only the id in the entry data
    // tells them apart.
    std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) {
        return QString::localeAwareCompare(a.first, b.first) < 0;
    });
    for (const auto& [name, id] : named) CabCombo->addItem(name, QVariant::fromValue<qlonglong>(id));
    CabCombo->setCurrentIndex(0);
}

void TCabinetToolForm::ChangeBtnClick() {
    // There is no test for 0: with "-" chosen the run takes the keys that have no key system.
    const int64_t keySystem = selectedId(KsCombo);
    const int64_t cabinet = selectedId(CabCombo);
    const bool onlyOrphans = OnlyOrphansCheck->isChecked();
    ChangeBtn->setEnabled(false);
    const TToolResult r = runBulkTool(
        this, [&](const TToolHooks& hooks) { return assignKeysToCabinet(keySystem, cabinet, onlyOrphans, hooks); });
    ChangeBtn->setEnabled(true);
    if (!r.ran()) return;
    // Message 3 appears only when nothing was changed and nothing failed. Keys passed over because
    // they already hang in a cabinet count as neither.
    if (r.count == 0 && r.failures.isEmpty()) {
        MsgInfo(cabinetToolText(3));
        return;
    }
    showToolResult(cabinetToolText(2).replace(QStringLiteral("%1"), QString::number(r.count)), r.failures);
    // With 5 keys changed and 3 failed the dialog closes as accepted; with none changed and 3
    // failed it stays open after the failures were shown, so runCabinetTool returns true only
    // after a change.
    if (r.count > 0) accept();
}

// ----- picking a key system or a building ------------------------------------------------------

TKsSelForm::TKsSelForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("KsSelForm"));
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    // Both labels and the window title are left empty here, since selForm sets them for each
    // caller.
    Label1 = newLabel(this, "Label1", QString());
    Label1->setWordWrap(true);
    // The caller's text is shown as it is.
    Label1->setProperty(kLngUntranslatedPropertyName, true);
    layout->addWidget(Label1);
    Label2 = newLabel(this, "Label2", QString());
    Label2->setProperty(kLngUntranslatedPropertyName, true);
    layout->addWidget(Label2);
    Combo = newCombo(this, "Combo");
    layout->addWidget(Combo);
    OkBtn = newButton(this, "OkBtn", QStringLiteral("OK"));
    // Enter confirms the choice while the button is enabled.
    OkBtn->setDefault(true);
    EscBtn = newButton(this, "EscBtn", ButtonCaptionDefault(2));
    addButtonRow(layout, OkBtn, EscBtn);
    connect(OkBtn, &QPushButton::clicked, this, &TKsSelForm::OkBtnClick);
    // "-" cannot be confirmed: the button is grey until a real entry is chosen.
    connect(Combo, &QComboBox::currentIndexChanged, this, [this] { OkBtn->setEnabled(mayConfirm()); });
    connect(EscBtn, &QPushButton::clicked, this, &QDialog::reject);
    RegisterFormTranslator(GlobalLngEnv(), this, kLangGerman);
    zoomForm(this, 2, [this](TFormZoomer*) { adjustSize(); });
}

// The test is repeated although the button is grey for a forbidden choice, because this method is
// public and can be called without the button.
void TKsSelForm::OkBtnClick() {
    if (mayConfirm()) accept();
}

int64_t TKsSelForm::chosenId() const { return selectedId(Combo); }

// ----- entry points ----------------------------------------------------------------------------

namespace {

QWidget* owner() { return gMainForm(); }

// Resets everything the previous caller may have left in the shared picker: title, both texts,
// entries and noneAllowed. A caller that allows "-" must therefore set noneAllowed after this
// call.
TKsSelForm& selForm(const QString& caption, const QString& text, const QString& fieldLabel) {
    if (!gKsSel) gKsSel = new TKsSelForm(owner());
    SetComponentText(gKsSel, caption, kLangGerman);
    gKsSel->Label1->setText(text);
    // A hidden label takes no room in the layout, so an empty explanation leaves no gap.
    gKsSel->Label1->setVisible(!text.isEmpty());
    gKsSel->Label2->setText(fieldLabel);
    gKsSel->Combo->clear();
    gKsSel->noneAllowed = false;
    return *gKsSel;
}

int64_t runSel(TKsSelForm& form) {
    form.Combo->setCurrentIndex(0);
    // Set directly, because setCurrentIndex emits no signal when entry 0 is already current. With
    // "-" in front the button starts grey; with a building in front it starts enabled. An empty
    // list keeps index -1, so the button stays grey and only cancelling is left.
    form.OkBtn->setEnabled(form.mayConfirm());
    form.adjustSize();
    // The 0 for a cancelled dialog is unambiguous only while noneAllowed is false, since
    // mayConfirm then refuses an id of 0.
    if (execCounted(form) != QDialog::Accepted) return 0;
    return form.chosenId();
}

} // namespace

bool runKsTool() {
    // The right is checked before anything is built, so a refused user never sees the dialog.
    if (userAuth().isDenied(UserCanEditSystems)) return false;
    if (!gKsTool) gKsTool = new TKsToolForm(owner());
    gKsTool->fill();
    return execCounted(*gKsTool) == QDialog::Accepted;
}

bool runCabinetTool() {
    if (userAuth().isDenied(UserCanEditSystems)) return false;
    if (!gCabinetTool) gCabinetTool = new TCabinetToolForm(owner());
    gCabinetTool->fill();
    return execCounted(*gCabinetTool) == QDialog::Accepted;
}

int64_t chooseKeySystemDialog(const QString& text) {
    TKsSelForm& form = selForm(QStringLiteral("Schlie\u00DFanlage w\u00E4hlen"), text, UnitCV100::GetText(1) + u':');
    fillKeySystems(form.Combo);
    return runSel(form);
}

std::optional<int64_t> chooseKeySystemOrNoneDialog(const QString& text) {
    TKsSelForm& form =
        selForm(QStringLiteral("Schlie\u00DFanlage w\u00E4hlen"), text, UnitCV100::GetText(1) + u':');
    fillKeySystems(form.Combo);
    // runSel cannot be used here: its 0 would mean both "-" and cancelled. The optional keeps them
    // apart, with 0 for a confirmed "-" and nullopt for cancel.
    form.noneAllowed = true;
    form.Combo->setCurrentIndex(0);
    form.OkBtn->setEnabled(true);
    form.adjustSize();
    if (execCounted(form) != QDialog::Accepted) return std::nullopt;
    return form.chosenId();
}

int64_t chooseBuildingDialog(const QString& text) {
    TKsSelForm& form = selForm(QStringLiteral("Geb\u00E4ude w\u00E4hlen"), text, wordBuilding().Text + u':');
    TMiniDB& db = mainDB();
    TItemList buildings;
    // No "-" is added and the buildings keep the order the database delivers, so the first one is
    // preselected and can be confirmed at once.
    db.fillActiveItemsOfClass(rcBuilding, buildings);
    for (const int64_t id : buildings)
        form.Combo->addItem(db.getItemFieldW(id, "n"), QVariant::fromValue<qlonglong>(id));
    return runSel(form);
}

TKsToolForm* ksToolForm() { return gKsTool.data(); }
TCabinetToolForm* cabinetToolForm() { return gCabinetTool.data(); }
TKsSelForm* ksSelForm() { return gKsSel.data(); }

} // namespace clavora
