// The barcode dialog.
#include "handover/BarcodeFormUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "foundation/LngUnit.h"
#include "platform/Presenter.h"
#include "shell/BasicsWinUnit.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/ZoomUnit.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace clavora {

TBarcodeForm::TBarcodeForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("BarcodeForm"));
    setWindowTitle(QStringLiteral("Barcode"));
    setWindowModality(Qt::WindowModal);
    TFormTranslator* translator = RegisterFormTranslator(this);

    Label1 = new QLabel(QStringLiteral("Barcode Ziffernfolge"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    BarcodeEd = new QLineEdit(this);
    BarcodeEd->setObjectName(QStringLiteral("BarcodeEd"));
    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    Label2 = new QLabel(QStringLiteral("Verkn\u00FCpfter Datensatz"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    ObjEd = new QLineEdit(this);
    ObjEd->setObjectName(QStringLiteral("ObjEd"));
    ObjEd->setReadOnly(true);
    ObjEd->setFocusPolicy(Qt::NoFocus);
    GotoBtn = new QPushButton(QStringLiteral("Gehe zu ..."), this);
    GotoBtn->setObjectName(QStringLiteral("GotoBtn"));
    EditBtn = new QPushButton(QStringLiteral("Bearbeiten"), this);
    EditBtn->setObjectName(QStringLiteral("EditBtn"));
    EscBtn = new QPushButton(QStringLiteral("Abbrechen"), this);
    EscBtn->setObjectName(QStringLiteral("EscBtn"));
    SaveBtn = new QPushButton(QStringLiteral("Speichern"), this);
    SaveBtn->setObjectName(QStringLiteral("SaveBtn"));

    auto* all = new QVBoxLayout(this);
    all->addWidget(Label1);
    all->addWidget(StatusLabel);
    all->addWidget(BarcodeEd);
    all->addSpacing(zoomY(6));
    all->addWidget(Label2);
    all->addWidget(ObjEd);
    all->addStretch();
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {GotoBtn, EditBtn}) buttons->addWidget(b);
    buttons->addStretch();
    for (QPushButton* b : {SaveBtn, EscBtn}) buttons->addWidget(b);
    for (QPushButton* b : {GotoBtn, EditBtn, SaveBtn, EscBtn}) b->setAutoDefault(false);
    all->addLayout(buttons);

    connect(BarcodeEd, &QLineEdit::textChanged, this, [this] { barcodeEdChange(); });
    connect(EditBtn, &QPushButton::clicked, this, [this] { editBtnClick(); });
    connect(SaveBtn, &QPushButton::clicked, this, [this] { (void)saveBtnClick(); });
    connect(GotoBtn, &QPushButton::clicked, this, [this] { gotoBtnClick(); });
    connect(EscBtn, &QPushButton::clicked, this, [this] { done(platform::mrCancel); });
    if (translator) translator->translateNewComponents();
    // Every way this window opens gets the zoom of the moment and follows its later steps.
    zoomForm(this);
}

TBarcodeForm::~TBarcodeForm() {
    UnregisterFormTranslator(GlobalLngEnv(), this);
}

void TBarcodeForm::setItem(int64_t record, bool editable) {
    Loading = true;
    ItemId = record;
    TMiniDB& db = mainDB();
    SetComponentText(StatusLabel, QString(), kLangComposed);
    ObjEd->setText(record ? QString::fromUtf8(db.getCachedName(record)) : QString());
    const QString code = record ? db.getItemFieldW(record, "bc") : QString();
    m_shownCode = code;
    BarcodeEd->setText(code);
    GotoBtn->setEnabled(record != 0);
    // Only who may change the shown record edits its code (a record found by its code too). A
    // database that must not be written gets no edit (asked here, its state text would show).
    // "Bearbeiten" stays offered to everyone else: its click says why the edit is refused.
    const bool writable = record != 0 && db.loadState() == lsNormal;
    const bool mayEdit = writable && !barcodeEditDenied(db, record, true);
    EditBtn->setEnabled(writable);
    SaveBtn->setEnabled(mayEdit && editable);
    // A record found by its code that the user may not change leaves the field to look up
    // further codes.
    m_searching = (m_searching || record == 0) && !mayEdit;
    BarcodeEd->setReadOnly(!code.isEmpty() && !m_searching);
    if (record != 0 && !code.isEmpty())
        GotoBtn->setFocus();
    else
        BarcodeEd->setFocus();
    processMessagesCounted();
    Loading = false;
}

void TBarcodeForm::barcodeEdChange() {
    if (Loading) return;
    if (m_searching && ItemId != 0) {
        // Looking up further codes: another carrier is shown; a code of none leaves no record.
        const TBarcodeState found = barcodeState(mainDB(), 0, BarcodeEd->text());
        if (found.kind == TBarcodeState::Found && found.record == ItemId) return;
        Loading = true;
        ItemId = 0;
        ObjEd->clear();
        GotoBtn->setEnabled(false);
        EditBtn->setEnabled(false);
        SaveBtn->setEnabled(false);
        Loading = false;
    }
    const TBarcodeState state = barcodeState(mainDB(), ItemId, BarcodeEd->text());
    // A code corrected after a taken one may be saved again (the save checks it under the lock).
    if (state.kind != TBarcodeState::UsedByOther && state.kind != TBarcodeState::Found)
        SaveBtn->setEnabled(ItemId != 0 && !BarcodeEd->isReadOnly() && EditBtn->isEnabled());
    switch (state.kind) {
    case TBarcodeState::TooShort:
        SetComponentText(StatusLabel, BarcodeFormUnit::GetText(1), kLangComposed);
        break;
    case TBarcodeState::Unknown:
        SetComponentText(StatusLabel, BarcodeFormUnit::GetText(2), kLangComposed);
        break;
    case TBarcodeState::UsedByOther:
        SetComponentText(StatusLabel, BarcodeFormUnit::GetText(3), kLangComposed);
        SaveBtn->setEnabled(false);
        break;
    case TBarcodeState::Found:
        setItem(state.record, false);
        break;
    case TBarcodeState::Own:
        break;
    }
}

void TBarcodeForm::editBtnClick() {
    if (barcodeEditDenied(mainDB(), ItemId, false)) return;
    // The edit starts from the code the file holds now, not from the one shown at opening.
    if (ItemId != 0 && mainDB().reloadDB() == rlLoaded) {
        Loading = true;
        m_shownCode = mainDB().getItemFieldW(ItemId, "bc");
        BarcodeEd->setText(m_shownCode);
        Loading = false;
    }
    BarcodeEd->setReadOnly(false);
    SaveBtn->setEnabled(true);
    BarcodeEd->setFocus();
}

bool TBarcodeForm::saveBtnClick() {
    if (ItemId == 0) return false;
    switch (saveBarcode(mainDB(), ItemId, BarcodeEd->text(), &m_shownCode)) {
    case TBarcodeSaveResult::Saved:
        done(platform::mrCancel); // the caller stays where it is
        return true;
    case TBarcodeSaveResult::Taken:
        SetComponentText(StatusLabel, BarcodeFormUnit::GetText(3), kLangComposed);
        SaveBtn->setEnabled(false);
        return false;
    default:
        return false; // refused or not saved (shown): the input stays
    }
}

void TBarcodeForm::gotoBtnClick() {
    if (ItemId != 0) done(platform::mrOk);
}

int64_t showBarcodeForm(int64_t record, QWidget* owner, const std::function<int(TBarcodeForm&)>& run) {
    if (TShellServices* s = shellServices())
        s->reloadDBAndRefresh();
    else
        mainDB().reloadDB();
    TBarcodeForm form(owner ? owner : QApplication::activeWindow());
    form.adjustSize();
    form.resize(std::max(form.width(), zoomX(380)), form.height());
    placeOverParentWindow(form);
    form.setItem(record, record != 0);
    const int answer = run ? run(form) : execCounted(form);
    return answer == platform::mrOk ? form.ItemId : 0;
}

} // namespace clavora
