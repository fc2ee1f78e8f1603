/*
 * Asks what a database export shall contain, then runs the export and closes only when it
 * succeeded. One form is created at the first showing and used again; prepare resets part of it
 * each time, while the other entries stay as they were left. Save turns the widgets into a
 * TDBExportChoice, that into option bits, then asks for the target file and calls the exporter.
 * The target chooser and the exporter can both be replaced by functions set from outside.
 */
#include "shell/DBExportFormUnit.h"

#include "database/ItemListUnit.h"
#include "domain/UnitCV100Globals.h"
#include "foundation/LngUnit.h"
#include "platform/GlobalResets.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ButtonRowUnit.h"
#include "shell/ScrollingFormUnit.h"
#include "shell/WaitPanelUnit.h"
#include "shell/WidgetPresenter.h"
#include "shell/ZoomUnit.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

namespace clavora {

namespace {

// Guarded because the form is a child of the window it was created for and dies with it. The
// pointer is null then, and the next showDatabaseExport creates a new form.
QPointer<TDBExportForm> gDBExportForm;

const platform::GlobalResetRegistrar kReset("DBExportFormUnit", [] {
    delete gDBExportForm.data();
    gDBExportForm = nullptr;
});

// T needs a constructor taking a caption and a parent, as buttons, check boxes and labels have.
template <class T> T* named(QWidget* parent, const char* name, const QString& caption) {
    auto* w = new T(caption, parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

void sizeToContent(QDialog& form) {
    // As large as the choices ask, within the room of the screen (a plain adjustSize stops at
    // two thirds of its width, and the choices scrolled sideways); centred over the main
    // window where it is shown.
    if (QWidget* owner = form.parentWidget() ? form.parentWidget()->window() : nullptr; owner && owner->isVisible()) {
        placeInParentWorkArea(form, form.sizeHint());
        return;
    }
    // Without a visible owner only the size is set and the position is left alone. expandedTo
    // takes the larger value in each direction: 300 x 500 and 400 x 200 give 400 x 500.
    const QSize least = form.minimumSize().expandedTo(form.minimumSizeHint());
    if (const QScreen* s = form.screen()) form.resize(sizeWithinRoom(form.sizeHint(), least, s->availableGeometry().size()));
}

// What the user types is never translated.
void keepUntranslated(QObject* o) {
    o->setProperty(kLngUntranslatedPropertyName, true);
}

} // namespace

TDBExportForm::TDBExportForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DBExportForm"));
    setWindowTitle(QStringLiteral("Datenbank exportieren"));
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);

    auto* houses = new QGroupBox(QStringLiteral(" Geb\u00E4ude-Zugeh\u00F6rigkeit "), this);
    houses->setObjectName(QStringLiteral("HousesGroup"));
    auto* housesLayout = new QVBoxLayout(houses);
    // Radio buttons exclude each other among the children of one parent, so both building choices
    // have to sit in the same group box.
    AllHousesRadio = named<QRadioButton>(
        houses, "AllHousesRadio",
        QStringLiteral(
            "Alle Geb\u00E4ude, T\u00FCren, Zylinder, Schl\u00FCssel (und ggf. Personen, s.u.) exportieren"));
    OnlyMarkedHousesRadio =
        named<QRadioButton>(houses, "OnlyMarkedHousesRadio",
                            QStringLiteral("Nur markierte Geb\u00E4ude und deren T\u00FCren, Zylinder, "
                                           "Schl\u00FCssel und Personen exportieren"));
    housesLayout->addWidget(AllHousesRadio);
    housesLayout->addWidget(OnlyMarkedHousesRadio);
    layout->addWidget(houses);

    auto* persons = new QGroupBox(QStringLiteral(" Personen "), this);
    persons->setObjectName(QStringLiteral("PersonsGroup"));
    // The choices and the anonymising boxes side by side, the boxes under the choices where
    // the window is too narrow for both: the window never scrolls sideways.
    auto* personsLayout = new TWrapRowLayout(persons, zoomX(16), zoomY(6));
    auto* choices = new QWidget(persons);
    auto* choicesLayout = new QVBoxLayout(choices);
    choicesLayout->setContentsMargins(0, 0, 0, 0);
    auto* anonymise = new QWidget(persons);
    auto* anonymiseLayout = new QVBoxLayout(anonymise);
    anonymiseLayout->setContentsMargins(0, 0, 0, 0);
    WithPersonsRadio =
        named<QRadioButton>(persons, "WithPersonsRadio", QStringLiteral("inklusive aller Personen"));
    OnlyHousePersonsRadio = named<QRadioButton>(
        persons, "OnlyHousePersonsRadio",
        QStringLiteral("nur Personen, die zu den ausgew\u00E4hlten Geb\u00E4uden geh\u00F6ren"));
    WOPersonsRadio = named<QRadioButton>(persons, "WOPersonsRadio", QStringLiteral("ohne Personen"));
    // A check box in spite of its name: it is set independently of the three person choices.
    AnoPersonsRadio = named<QCheckBox>(persons, "AnoPersonsRadio", QStringLiteral("Personen anonymisieren"));
    AnoNamesCheck =
        named<QCheckBox>(persons, "AnoNamesCheck", QStringLiteral("Namen ersetzen (Person1, Person2, ...)"));
    AnoDeptCheck = named<QCheckBox>(persons, "AnoDeptCheck", QStringLiteral("Abteilung entfernen"));
    AnoNrCheck = named<QCheckBox>(persons, "AnoNrCheck", QStringLiteral("Nr. entfernen"));
    AnoRemCheck = named<QCheckBox>(persons, "AnoRemCheck", QStringLiteral("Bemerkungen entfernen"));
    // Adding them to this layout makes the buttons children of the choices widget. All three have
    // to move together, as they exclude each other only while they share a parent.
    for (QWidget* w : std::initializer_list<QWidget*>{WithPersonsRadio, OnlyHousePersonsRadio, WOPersonsRadio})
        choicesLayout->addWidget(w);
    choicesLayout->addStretch(1);
    for (QWidget* w : std::initializer_list<QWidget*>{AnoPersonsRadio, AnoNamesCheck, AnoDeptCheck, AnoNrCheck,
                                                       AnoRemCheck})
        anonymiseLayout->addWidget(w);
    personsLayout->addWidget(choices);
    personsLayout->addWidget(anonymise);
    layout->addWidget(persons);

    auto* passwords = new QGroupBox(QStringLiteral(" Passw\u00F6rter "), this);
    passwords->setObjectName(QStringLiteral("PasswordsGroup"));
    auto* passwordsLayout = new QGridLayout(passwords);
    DelUsersCheck = named<QCheckBox>(passwords, "DelUsersCheck",
                                     QStringLiteral("Alle Benutzer und Passw\u00F6rter entfernen"));
    // Can be ticked by hand, but userFieldsLeft also sets it from the two fields below.
    NewUserCheck =
        named<QCheckBox>(passwords, "NewUserCheck", QStringLiteral("Neuen Benutzer hinzuf\u00FCgen"));
    auto* userLabel = named<QLabel>(passwords, "UserLabel", QStringLiteral("Benutzer"));
    auto* pwLabel = named<QLabel>(passwords, "PWLabel", QStringLiteral("Passwort"));
    UserEd = new QLineEdit(passwords);
    UserEd->setObjectName(QStringLiteral("UserEd"));
    PWEd = new QLineEdit(passwords);
    PWEd->setObjectName(QStringLiteral("PWEd"));
    PWEd->setEchoMode(QLineEdit::Password);
    keepUntranslated(UserEd);
    keepUntranslated(PWEd);
    userLabel->setBuddy(UserEd);
    pwLabel->setBuddy(PWEd);
    passwordsLayout->addWidget(DelUsersCheck, 0, 0, 1, 2);
    passwordsLayout->addWidget(NewUserCheck, 1, 0, 1, 2);
    passwordsLayout->addWidget(userLabel, 2, 0);
    passwordsLayout->addWidget(UserEd, 2, 1);
    passwordsLayout->addWidget(pwLabel, 3, 0);
    passwordsLayout->addWidget(PWEd, 3, 1);
    layout->addWidget(passwords);

    StaticText = new QLabel(this);
    StaticText->setObjectName(QStringLiteral("StaticText"));
    StaticText->setWordWrap(true);
    // Set from the unit's text table at every showing.
    keepUntranslated(StaticText);
    layout->addWidget(StaticText);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    SaveBtn = named<QPushButton>(this, "SaveBtn", QStringLiteral("Speichern unter ..."));
    SaveBtn->setDefault(true);
    CancelBtn = named<QPushButton>(this, "CancelBtn", QString());
    SetBitBtnDefaultCaption(CancelBtn, 2);
    buttons->addWidget(SaveBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);
    // The choices scroll on a small or scaled screen; Save and Cancel stay in sight.
    scrollFormBody(layout, QStringLiteral("ChoicesScroll"));

    // Defaults: all buildings, without persons, anonymise with all four boxes.
    AllHousesRadio->setChecked(true);
    WOPersonsRadio->setChecked(true);
    for (QCheckBox* b : {AnoPersonsRadio, AnoNamesCheck, AnoDeptCheck, AnoNrCheck, AnoRemCheck})
        b->setChecked(true);

    // clicked comes from the user and not from setChecked, so the defaults set above do not
    // trigger it. The four boxes start enabled, which fits the ticked default.
    connect(AnoPersonsRadio, &QCheckBox::clicked, this, [this](bool on) { enableAnonymizeChecks(on); });
    // Enter in a field ends the editing first and only then reaches the dialog's default button,
    // so NewUserCheck is up to date when Save reads it.
    connect(UserEd, &QLineEdit::editingFinished, this, &TDBExportForm::userFieldsLeft);
    connect(PWEd, &QLineEdit::editingFinished, this, &TDBExportForm::userFieldsLeft);
    connect(SaveBtn, &QPushButton::clicked, this, &TDBExportForm::saveBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // Registered once the widgets exist; the destructor takes the form off again, so that the
    // translator keeps no pointer to a dead form.
    RegisterFormTranslator(this);
    zoomForm(this, 2, [this](TFormZoomer*) { sizeToContent(*this); });
}


TDBExportForm::~TDBExportForm() {
    UnregisterFormTranslator(GlobalLngEnv(), this);
}

// Call before each showing. The choice of buildings, the text and the Save button are set anew;
// the person, anonymising and user entries keep what the last showing left.
void TDBExportForm::prepare() {
    // With marked buildings their choice is preselected. Without them it is disabled, and the
    // other one has to be checked, as the disabled button could still be selected from an earlier
    // showing.
    const bool marked = exportBuildings().count() > 0;
    OnlyMarkedHousesRadio->setEnabled(marked);
    if (marked)
        OnlyMarkedHousesRadio->setChecked(true);
    else
        AllHousesRadio->setChecked(true);
    StaticText->setText(DBExportUnit::GetText(4));
    // A successful export leaves the button disabled, so the reused form has to enable it again.
    SaveBtn->setEnabled(true);
}

TDBExportChoice TDBExportForm::choice() const {
    TDBExportChoice c;
    c.onlyMarkedBuildings = OnlyMarkedHousesRadio->isChecked();
    // Without persons is also the answer when none of the three buttons is checked.
    c.persons = WithPersonsRadio->isChecked()        ? TDBExportChoice::WithPersons
                : OnlyHousePersonsRadio->isChecked() ? TDBExportChoice::OnlyBuildingPersons
                                                     : TDBExportChoice::WithoutPersons;
    c.anonymize = AnoPersonsRadio->isChecked();
    // The four details are read as they stand, even while anonymising is off: their boxes are then
    // disabled but keep their ticks.
    c.anoNames = AnoNamesCheck->isChecked();
    c.anoDept = AnoDeptCheck->isChecked();
    c.anoNumber = AnoNrCheck->isChecked();
    c.anoRemarks = AnoRemCheck->isChecked();
    c.deleteUsers = DelUsersCheck->isChecked();
    c.newUser = NewUserCheck->isChecked();
    return c;
}

void TDBExportForm::enableAnonymizeChecks(bool enabled) {
    // Only the enabled state changes, so switching anonymising off and on again brings back the
    // same selection.
    for (QCheckBox* b : {AnoNamesCheck, AnoDeptCheck, AnoNrCheck, AnoRemCheck}) b->setEnabled(enabled);
}

void TDBExportForm::userFieldsLeft() {
    // Follows the fields in both directions: a user "admin" without a password ticks the box,
    // while blanks alone in both fields clear it, even if it was ticked by hand.
    NewUserCheck->setChecked(!UserEd->text().trimmed().isEmpty() || !PWEd->text().trimmed().isEmpty());
}

// An empty function brings the file dialog back; the exporter set below falls back to
// exportDatabase in the same way.
void TDBExportForm::setTargetChooser(TTargetChooser chooser) {
    m_chooser = std::move(chooser);
}

void TDBExportForm::setExporter(TExporter exporter) {
    m_exporter = std::move(exporter);
}

QString TDBExportForm::chooseTargetWithDialog() {
    // Created at the first use and kept, so the suggested name is set only once and later calls
    // start from the dialog's last state.
    if (!m_saveDialog) {
        m_saveDialog = std::make_unique<QFileDialog>(this);
        m_saveDialog->setAcceptMode(QFileDialog::AcceptSave);
        m_saveDialog->setFileMode(QFileDialog::AnyFile);
        // An existing file is refused by the export itself, with its own message.
        m_saveDialog->setOption(QFileDialog::DontConfirmOverwrite, true);
        // Added by the dialog when the typed name has no suffix: "Copy" becomes "Copy.ada".
        m_saveDialog->setDefaultSuffix(QStringLiteral("ada"));
        m_saveDialog->selectFile(QStringLiteral("Data.ada"));
    }
    // Set at each call, because the button caption and the text table can have changed language
    // since the dialog was created.
    m_saveDialog->setWindowTitle(SaveBtn->text());
    m_saveDialog->setNameFilter(UnitCV100::GetText(103) + QStringLiteral(" (*.ada*)"));
    // Cancelling gives an empty string, and value(0) gives the same if nothing is selected;
    // saveBtnClick treats both as no target.
    if (!executeCommonDialog(m_saveDialog.get())) return QString();
    return m_saveDialog->selectedFiles().value(0);
}

void TDBExportForm::saveBtnClick() {
    // Checked before a file is asked for, so the user does not pick a target for choices that
    // cannot be exported.
    const std::optional<uint16_t> options = exportOptionsOf(choice());
    if (!options) {
        // Nothing to anonymise by: the persons stay as they are, and nothing is written.
        WithPersonsRadio->setChecked(true);
        return;
    }
    const QString chosen = m_chooser ? m_chooser(this) : chooseTargetWithDialog();
    if (chosen.isEmpty()) return;
    // Disabled before messages are processed, or a second click waiting in the queue could start
    // another export.
    SaveBtn->setEnabled(false);
    processMessagesCounted();

    TDBExportResult result = TDBExportResult::Failed;
    {
        // The panel belongs to this form and may be gone by the time the export returns. The
        // guarded pointer is null then, and deleting null does nothing.
        const QPointer<TWaitPanel> wait = showWaitPanel(this, UnitCV100::GetText(45));
        const QString user = UserEd->text().trimmed();
        // Blanks at either end are not part of the password, just as userFieldsLeft ignores them.
        // Both texts are passed on whatever NewUserCheck says; that choice went into the options.
        const QString password = PWEd->text().trimmed();
        result = m_exporter ? m_exporter(chosen, *options, user, password)
                            : exportDatabase(chosen, *options, user, password);
        delete wait.data();
    }
    // After any other result the form stays open with its entries, so the user can try again, for
    // instance with another file name.
    if (result != TDBExportResult::Done) {
        SaveBtn->setEnabled(true);
        return;
    }
    hide();
    accept();
}

bool showDatabaseExport(QWidget* owner) {
    QWidget* window = dialogPlacementWindow(owner);
    // The owner matters only when the form is created: while it lives, a later call with another
    // owner uses the same form under its first parent.
    if (!gDBExportForm) gDBExportForm = new TDBExportForm(window);
    gDBExportForm->prepare();
    // Follows prepare, since the text set there changes the size the form asks for.
    sizeToContent(*gDBExportForm);
    // Blocks until the form closes. It is accepted only after an export that ended with Done, so
    // true means that the export was made.
    return execCounted(*gDBExportForm) == QDialog::Accepted;
}

// Null before the first showing and after the form was deleted, by a reset or along with its
// parent window.
TDBExportForm* dbExportForm() {
    return gDBExportForm.data();
}

} // namespace clavora
