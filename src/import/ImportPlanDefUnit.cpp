/*
 * Shows a dialog in which the user says what the current table cell is: the title or the first
 * data cell of a field, or nothing of importance. runRangeDefinitionDialog gets or makes the
 * dialog, hands it the cell, refills the lists through prepare and runs it modally. A click on
 * OkBtn calls apply, which writes the choice into the caller's definitions, and the dialog closes
 * only if that succeeds. The radio buttons keep their state between calls, the list selection does
 * not.
 */
#include "import/ImportPlanDefUnit.h"

#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "import/PlanImportSessionUnit.h"
#include "shell/ScrollingFormUnit.h"
#include "shell/ZoomUnit.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <memory>

namespace clavora {

namespace ImportPlanDefUnit {
namespace {
TMLStringList* texts() {
    static TMLStringList* table = nullptr;
    return UnitTextTable(table, "ImportPlanDefUnit",
                         {
                             {1, u"Bitte w\u00E4hlen Sie f\u00FCr welche Daten die Definition gilt"},
                             {2, u"manuelle Definition: Daten"},
                             {3, u"manuelle Definition: \u00DCberschrift"},
                         });
}
} // namespace
QString GetText(int number) {
    return GetUnitText(texts(), number).Text;
}
} // namespace ImportPlanDefUnit

TImportPlanDefForm::TImportPlanDefForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ImportPlanDefForm"));
    setWindowTitle(QStringLiteral("Tabellenbereich definieren"));
    auto* layout = new QVBoxLayout(this);
    auto* label1 = new QLabel(QStringLiteral("Die aktuelle Zelle ist/enth\u00E4lt ..."), this);
    label1->setObjectName(QStringLiteral("Label1"));
    layout->addWidget(label1);
    // The buttons share the dialog as parent, so Qt lets only one of them be checked. The clicked
    // signal comes from the user alone, not from setChecked, which is why prepare calls
    // radioClicked itself.
    auto radio = [this, layout](const char* name, const QString& text) {
        auto* r = new QRadioButton(text, this);
        r->setObjectName(QString::fromLatin1(name));
        layout->addWidget(r);
        connect(r, &QRadioButton::clicked, this, &TImportPlanDefForm::radioClicked);
        return r;
    };
    TitleRadio = radio("TitleRadio", QStringLiteral("die \u00DCberschrift ..."));
    DataRadio = radio("DataRadio", QStringLiteral("die erste Daten-Zelle ..."));
    NothingRadio = radio("NothingRadio", QStringLiteral("nichts wichtiges"));
    TitleRadio->setChecked(true);
    auto* label2 = new QLabel(QStringLiteral("f\u00FCr ..."), this);
    label2->setObjectName(QStringLiteral("Label2"));
    layout->addWidget(label2);
    auto* boxes = new QHBoxLayout;
    Box1 = new QListWidget(this);
    Box1->setObjectName(QStringLiteral("Box1"));
    Box2 = new QListWidget(this);
    Box2->setObjectName(QStringLiteral("Box2"));
    for (QListWidget* b : {Box1, Box2}) {
        b->setProperty(kLngUntranslatedPropertyName, true);
        boxes->addWidget(b);
    }
    // The lists keep three rows; what the window has beyond that goes to them.
    for (QListWidget* b : {Box1, Box2}) keepThreeRowsInSight(b);
    // At most one field is chosen over both lists.
    connect(Box1, &QListWidget::itemSelectionChanged, this, [this] {
        // Clearing the other list fires its own signal, but its handler then sees an empty
        // selection and does nothing, so the two don't call each other in a loop.
        if (!Box1->selectedItems().isEmpty()) Box2->clearSelection();
    });
    connect(Box2, &QListWidget::itemSelectionChanged, this, [this] {
        if (!Box2->selectedItems().isEmpty()) Box1->clearSelection();
    });
    layout->addLayout(boxes, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // Not connected here, because its action needs the definitions of one call;
    // runRangeDefinitionDialog connects it for each run.
    OkBtn = new QPushButton(QStringLiteral("\u00DCbernehmen"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    OkBtn->setDefault(true);
    EscBtn = new QPushButton(QStringLiteral("Abbrechen"), this);
    EscBtn->setObjectName(QStringLiteral("EscBtn"));
    buttons->addWidget(OkBtn);
    buttons->addWidget(EscBtn);
    layout->addLayout(buttons);
    connect(EscBtn, &QPushButton::clicked, this, &QDialog::reject);
    RegisterFormTranslator(this);
    zoomForm(this, 2);
}

TImportPlanDefForm::~TImportPlanDefForm() {
    // Undoes the registration made in the constructor, so the translator list keeps no pointer to
    // a destroyed form.
    UnregisterFormTranslator(GlobalLngEnv(), this);
}

// Has to run before each showing: it drops the last selection and fetches the captions anew. Box1
// gets the column fields, Box2 the key row fields.
void TImportPlanDefForm::prepare() {
    Box1->clear();
    Box2->clear();
    for (int i = 0; i < kPlanColumnFieldCount; ++i) {
        auto* item = new QListWidgetItem(TPlanImportSession::fieldCaption(kPlanColumnField, i), Box1);
        // The field's index travels with the item, and apply reads it from there instead of
        // relying on the row in the list.
        item->setData(Qt::UserRole, i);
    }
    for (int i = 0; i < kPlanKeyRowFieldCount; ++i) {
        auto* item = new QListWidgetItem(TPlanImportSession::fieldCaption(kPlanKeyRowField, i), Box2);
        item->setData(Qt::UserRole, i);
    }
    // Brings the lists in line with the radio button kept from the last run; with NothingRadio
    // still checked they must start disabled.
    radioClicked();
}

void TImportPlanDefForm::radioClicked() {
    const bool nothing = NothingRadio->isChecked();
    for (QListWidget* b : {Box1, Box2}) {
        if (nothing) b->clearSelection();
        b->setEnabled(!nothing);
        b->viewport()->update();
    }
}

// Returns false only when a field is needed and none is chosen; the dialog then stays open after
// the message.
bool TImportPlanDefForm::apply(TIndiDefList& definitions) {
    if (NothingRadio->isChecked()) {
        definitions.removeDefinitionsAtCell(col, row);
        return true;
    }
    // Zero stands for "no field chosen", which works as long as neither kind constant is 0.
    uint8_t kind = 0;
    int index = -1;
    if (!Box1->selectedItems().isEmpty()) {
        kind = kPlanColumnField;
        index = Box1->selectedItems().first()->data(Qt::UserRole).toInt();
    } else if (!Box2->selectedItems().isEmpty()) {
        kind = kPlanKeyRowField;
        index = Box2->selectedItems().first()->data(Qt::UserRole).toInt();
    }
    if (kind == 0) {
        MsgError(ImportPlanDefUnit::GetText(1));
        return false;
    }
    // A title is defined with the cell's text as well as its position, a data cell by position
    // alone.
    if (TitleRadio->isChecked())
        definitions.defineTitleAtCell(kind, index, col, row, cellText);
    else
        definitions.defineDataAtCell(kind, index, col, row);
    return true;
}

bool runRangeDefinitionDialog(QWidget* parent, int32_t col, int32_t row, const QString& cellText,
                              TIndiDefList& definitions) {
    // One dialog per window, made on first use, so that its radio buttons keep their state.
    TImportPlanDefForm* kept =
        parent ? parent->findChild<TImportPlanDefForm*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    // Without a parent nobody else would delete the dialog, so it is owned here and goes at the
    // end of the call. With a parent, the parent owns it and the next call finds it again.
    std::unique_ptr<TImportPlanDefForm> own;
    if (!kept) {
        kept = new TImportPlanDefForm(parent);
        if (!parent) own.reset(kept);
    }
    TImportPlanDefForm& dialog = *kept;
    dialog.col = col;
    dialog.row = row;
    dialog.cellText = cellText;
    dialog.prepare();
    // The lambda holds a reference to this call's definitions, which is valid because exec returns
    // before the caller's list can go.
    const QMetaObject::Connection ok =
        QObject::connect(dialog.OkBtn, &QPushButton::clicked, &dialog, [&dialog, &definitions] {
            if (dialog.apply(definitions)) dialog.accept();
        });
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // Needed because the dialog may live on: a connection left behind would run on the next click
    // too and write through a reference to an earlier call's list.
    QObject::disconnect(ok);
    return accepted;
}

} // namespace clavora
