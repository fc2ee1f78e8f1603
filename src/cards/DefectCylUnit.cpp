// The retire dialog.
#include "cards/DefectCylUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/LngUnit.h"
#include "foundation/ParamsUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ZoomUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace clavora {

TDefectCylForm::TDefectCylForm(TCylindersCardService& service, int64_t cylinder, QWidget* parent)
    : QDialog(parent), m_service(service), m_cylinder(cylinder) {
    setObjectName(QStringLiteral("DefectCylForm"));
    setWindowTitle(QStringLiteral("Zylinder ausmustern"));
    setWindowModality(Qt::WindowModal);
    // The form is registered before its widgets exist; translateNewComponents() further down picks
    // them up once they are all made. The destructor undoes the registration.
    TFormTranslator* translator = RegisterFormTranslator(this);
    auto* grid = new QGridLayout(this);
    CylNameLabel = new QLabel(QString::fromUtf8(mainDB().getCachedName(cylinder)), this);
    CylNameLabel->setObjectName(QStringLiteral("CylNameLabel"));
    ActionCombo = new QComboBox(this);
    ActionCombo->setObjectName(QStringLiteral("ActionCombo"));
    // The order of the two entries carries meaning: the combo index goes unchanged into
    // TRetireInput::action, where 0 is defect or destroyed and 1 is lost. Swapping them would book
    // pieces under the wrong kind.
    ActionCombo->addItem(DefectCylUnit::GetText(1));
    ActionCombo->addItem(DefectCylUnit::GetText(2));
    // Nothing is preselected, so the user has to choose. If the box is left alone, input() passes
    // -1 and retire() refuses it.
    ActionCombo->setCurrentIndex(-1);
    CntEd = new QLineEdit(QStringLiteral("1"), this);
    CntEd->setObjectName(QStringLiteral("CntEd"));
    DateEd = new QLineEdit(PackedDateToText(GetLocalPackedDate()), this);
    DateEd->setObjectName(QStringLiteral("DateEd"));
    DateEd->setMaxLength(17);
    DateUpBtn = new QToolButton(this);
    DateUpBtn->setArrowType(Qt::UpArrow);
    DateDownBtn = new QToolButton(this);
    DateDownBtn->setArrowType(Qt::DownArrow);
    RemEd = new QLineEdit(this);
    RemEd->setObjectName(QStringLiteral("RemEd"));
    PrintCheck = new QCheckBox(QStringLiteral("Beleg drucken"), this);
    PrintCheck->setEnabled(false);
    OkBtn = new QPushButton(QStringLiteral("\u00DCbernehmen"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    CancelBtn = new QPushButton(QStringLiteral("Abbrechen"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    // The counter moves on with the last item placed in each grid row; the calls before it in the
    // same row use it unchanged.
    int row = 0;
    auto* cylLabel = new QLabel(this);
    SetComponentText(cylLabel, wordCylinder().Text, kLangCurrent);
    grid->addWidget(cylLabel, row, 0);
    grid->addWidget(CylNameLabel, row++, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Aktion"), this), row, 0);
    grid->addWidget(ActionCombo, row++, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Anzahl"), this), row, 0);
    grid->addWidget(CntEd, row++, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Datum"), this), row, 0);
    grid->addWidget(DateEd, row, 1);
    auto* arrows = new QHBoxLayout;
    arrows->addWidget(DateUpBtn);
    arrows->addWidget(DateDownBtn);
    grid->addLayout(arrows, row++, 2);
    grid->addWidget(new QLabel(QStringLiteral("Bemerkung"), this), row, 0);
    grid->addWidget(RemEd, row++, 1, 1, 2);
    grid->addWidget(PrintCheck, row++, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    grid->addLayout(buttons, row, 0, 1, 3);
    connect(OkBtn, &QPushButton::clicked, this, [this] { (void)okBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(DateUpBtn, &QToolButton::clicked, this, [this] { dateUpDownClick(true); });
    connect(DateDownBtn, &QToolButton::clicked, this, [this] { dateUpDownClick(false); });
    // This must follow the creation of the widgets, since a label added afterwards would miss this
    // translation.
    if (translator) translator->translateNewComponents();
    setMinimumWidth(zoomX(380));
    CntEd->setFocus();
    // Every way this window opens gets the zoom of the moment and follows its later steps.
    zoomForm(this);
}

TDefectCylForm::~TDefectCylForm() {
    // The constructor registered this form by its address, so the entry has to go before the
    // object does.
    UnregisterFormTranslator(GlobalLngEnv(), this);
}

TRetireInput TDefectCylForm::input() const {
    // The values follow the field order of TRetireInput: action, count, date, remark. They are
    // passed as typed; retire() does the trimming, converting and range checks.
    return {ActionCombo->currentIndex(), CntEd->text(), DateEd->text(), RemEd->text()};
}

bool TDefectCylForm::okBtnClick() {
    // A refused retirement leaves the dialog open with the typed values, so they can be corrected
    // and sent again. It closes as accepted once retire() has stored the entry.
    if (!m_service.retire(m_cylinder, input()).ok()) return false;
    accept();
    return true;
}

void TDefectCylForm::dateUpDownClick(bool up) {
    PackedDate d = ParseDateText(DateEd->text().section(QLatin1Char(' '), 0, 0), false, false);
    // An empty or unreadable date starts from today and is then stepped like any other, so the up
    // arrow on an empty field gives tomorrow.
    if (d == 0) d = GetLocalPackedDate();
    d = up ? PackedDateNextDay(d) : PackedDatePrevDay(d);
    // The text is built anew from the stepped day, so a time typed after the date is not carried
    // over.
    DateEd->setText(PackedDateToText(d));
}

bool retireCylinder(TCylindersCardService& service, int64_t cylinder,
                    const std::function<int(TDefectCylForm&)>& run) {
    TDefectCylForm form(service, cylinder, QApplication::activeWindow());
    // The size is set first, so that the form is placed over its parent with the size it will be
    // shown in.
    form.resize(form.sizeHint());
    placeOverParentWindow(form);
    // A given callback runs the form in place of execCounted() and must return the dialog code, as
    // just Accepted counts as retired. The form lives on the stack, so the callback must not keep
    // a reference to it.
    return (run ? run(form) : execCounted(form)) == QDialog::Accepted;
}

} // namespace clavora
