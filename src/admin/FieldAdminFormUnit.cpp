/*
 * Builds a window-modal dialog whose inputs describe one bulk change to a record field, and hands
 * that description to the bulk tool runner when OK is pressed. The constructor makes and wires the
 * widgets; request() later reads them into a plain struct, so a run works from a snapshot and not
 * from live controls. RadioClick only recolours inputs and blocks nothing. showDBAdmin makes the
 * single instance in gForm and shows the same one again on later calls, which is why the inputs
 * survive closing.
 */
#include "admin/FieldAdminFormUnit.h"

#include "admin/BulkToolRunUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/LngUnit.h"
#include "platform/GlobalResets.h"
#include "shell/BasicsWinUnit.h"
#include "shell/MainFormUnit.h"
#include "shell/ZoomUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace clavora {

namespace {

// The main form is the dialog's parent and deletes it on its own destruction; the guarded pointer
// then turns null, and the next showDBAdmin makes a new dialog.
QPointer<TDBAdminForm> gForm;

const platform::GlobalResetRegistrar kReset("FieldAdminFormUnit", [] {
    // Deleting null does nothing, so the reset also holds when the dialog was never made or went
    // with its parent.
    delete gForm.data();
    gForm = nullptr;
});

constexpr int kLastClass = 22;

// The input's background shows whether it matters: the window colour when it does, the
// parent's colour when it does not.
void markInput(QWidget* input, bool matters) {
    QPalette p = input->palette();
    const QPalette parent = input->parentWidget() ? input->parentWidget()->palette() : QPalette();
    // A default-made palette carries the application's colours, so switching back to "matters"
    // does not depend on what an earlier call painted here.
    p.setColor(QPalette::Base, matters ? QPalette().color(QPalette::Base) : parent.color(QPalette::Window));
    input->setPalette(p);
}

} // namespace

TDBAdminForm::TDBAdminForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DBAdminForm"));
    setWindowTitle(QStringLiteral("Database Admin"));
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    auto label = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    auto combo = [this](const char* name, bool editable) {
        auto* c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        c->setEditable(editable);
        if (editable) c->lineEdit()->setProperty(kLngUntranslatedPropertyName, true);
        return c;
    };
    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    ClassCombo = combo("ClassCombo", false);
    for (int cls = 1; cls <= kLastClass; ++cls) {
        const TLngStrRec word = builtinClassWord(cls, false);
        // The class number travels as item data, so request() does not depend on the row: row 0
        // carries class 1, row 21 class 22.
        ClassCombo->addItem(TranslateText(word.Text, word.Lang).Text, cls);
    }
    // Rows count from 0 and classes from 1, so this preselects class 5.
    ClassCombo->setCurrentIndex(4);
    form->addRow(label("Label1", QStringLiteral("Tabelle (Datensatzart)")), ClassCombo);

    auto* ops = new QHBoxLayout;
    auto radio = [this, ops](const char* name, const QString& text) {
        // All four buttons share the dialog as parent, which makes Qt treat them as one exclusive
        // group.
        auto* r = new QRadioButton(text, this);
        r->setObjectName(QLatin1String(name));
        ops->addWidget(r);
        // A change of choice fires this twice, for the button going off and the one going on; only
        // the second recolours.
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (on) RadioClick();
        });
        return r;
    };
    CopyRadio = radio("CopyRadio", QStringLiteral("kopieren"));
    MoveRadio = radio("MoveRadio", QStringLiteral("verschieben"));
    DelRadio = radio("DelRadio", QStringLiteral("entfernen (Quelle)"));
    SetRadio = radio("SetRadio", QStringLiteral("Wert zuweisen"));
    form->addRow(ops);

    SrcCombo = combo("SrcCombo", true);
    form->addRow(label("Label2", QStringLiteral("Feldbezeichnung Quelle")), SrcCombo);
    DstCombo = combo("DstCombo", true);
    form->addRow(label("Label3", QStringLiteral("Feldbezeichnung Ziel")), DstCombo);
    SetValueEd = edit("SetValueEd");
    form->addRow(label("Label4", QStringLiteral("Wert")), SetValueEd);

    IfCheck = new QCheckBox(QStringLiteral("Wenn Feld ... ist"), this);
    IfCheck->setObjectName(QStringLiteral("IfCheck"));
    IfNotCheck = new QCheckBox(QStringLiteral("Wenn Feld nicht ... ist"), this);
    IfNotCheck->setObjectName(QStringLiteral("IfNotCheck"));
    auto* checks = new QHBoxLayout;
    checks->addWidget(IfCheck);
    checks->addWidget(IfNotCheck);
    form->addRow(checks);
    // The two boxes exclude each other, yet both may be off, which means no condition. Unticking
    // the other box fires its handler with false, which does nothing, so the pair cannot call each
    // other in a circle.
    connect(IfCheck, &QCheckBox::toggled, this, [this](bool on) {
        if (on) IfNotCheck->setChecked(false);
    });
    connect(IfNotCheck, &QCheckBox::toggled, this, [this](bool on) {
        if (on) IfCheck->setChecked(false);
    });
    IfCombo = combo("IfCombo", true);
    form->addRow(label("Label5", QStringLiteral("Feldbezeichnung")), IfCombo);
    IfValueEd = edit("IfValueEd");
    form->addRow(label("Label6", QStringLiteral("Wert")), IfValueEd);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    EscBtn = new QPushButton(ButtonCaptionDefault(2), this);
    EscBtn->setObjectName(QStringLiteral("EscBtn"));
    buttons->addWidget(OkBtn);
    buttons->addWidget(EscBtn);
    layout->addLayout(buttons);
    connect(OkBtn, &QPushButton::clicked, this, &TDBAdminForm::OkBtnClick);
    connect(EscBtn, &QPushButton::clicked, this, &QDialog::reject);

    // Ticked only now because the handler runs RadioClick at once, and that reads inputs created
    // further up.
    MoveRadio->setChecked(true);
    RadioClick();
    RegisterFormTranslator(GlobalLngEnv(), this, kLangGerman);
    zoomForm(this, 2, [this](TFormZoomer*) { adjustSize(); });
}

TFieldAdminRequest TDBAdminForm::request() const {
    TFieldAdminRequest r;
    r.cls = ClassCombo->currentData().toInt();
    // Move is the fallback: it is also the result if no button is ticked.
    r.op = CopyRadio->isChecked()  ? TFieldOp::Copy
           : DelRadio->isChecked() ? TFieldOp::Remove
           : SetRadio->isChecked() ? TFieldOp::Assign
                                   : TFieldOp::Move;
    r.source = SrcCombo->currentText().trimmed();
    r.destination = DstCombo->currentText().trimmed();
    // Values are taken untrimmed, unlike the field names: a condition value of "A " does not match
    // a stored "A".
    r.value = SetValueEd->text();
    r.condition = IfCheck->isChecked()      ? TFieldCondition::Equal
                  : IfNotCheck->isChecked() ? TFieldCondition::NotEqual
                                            : TFieldCondition::None;
    // Read even without a condition; runFieldAdmin looks at both condition texts only when one is
    // set.
    r.conditionField = IfCombo->currentText().trimmed();
    r.conditionValue = IfValueEd->text();
    return r;
}

void TDBAdminForm::RadioClick() {
    // Copy and move light up source and destination, remove only the source, assign the
    // destination and the value.
    markInput(DstCombo, !DelRadio->isChecked());
    markInput(SetValueEd, SetRadio->isChecked());
    markInput(SrcCombo, !SetRadio->isChecked());
}

void TDBAdminForm::OkBtnClick() {
    // Keeps a second click from starting another run while this one is going on.
    OkBtn->setEnabled(false);
    const TFieldAdminRequest r = request();
    const TToolResult result = runBulkTool(this, [&r](const TToolHooks& hooks) { return runFieldAdmin(r, hooks); });
    OkBtn->setEnabled(true);
    // When nothing ran, for instance because a field name was missing, the dialog stays open with
    // its inputs for another try.
    if (result.ran()) accept();
}

TDBAdminForm* dbAdminForm() { return gForm.data(); }

bool showDBAdmin() {
    if (!gForm) gForm = new TDBAdminForm(gMainForm());
    return execCounted(*gForm) == QDialog::Accepted;
}

} // namespace clavora
