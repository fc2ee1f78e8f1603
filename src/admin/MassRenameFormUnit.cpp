/*
 * Shows the dialog from which the mass renamings are started: persons, cylinders, keys, and the
 * removal of a part of the name from the records listed on the page in front. showMassRename
 * reloads the data, makes the dialog on first use and lets prepare bring captions and button
 * states up to date before it is shown. Each click handler wraps one renaming function in a lambda
 * for runBulkTool. The result goes to finish, which closes the dialog as accepted or rejected or
 * leaves it open.
 */
#include "admin/MassRenameFormUnit.h"

#include "admin/BulkToolRunUnit.h"
#include "admin/MassRenameUnit.h"
#include "cards/FrameMotherUnit.h"
#include "database/ItemListUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/LngUnit.h"
#include "platform/GlobalResets.h"
#include "shell/BasicsWinUnit.h"
#include "shell/MainFormUnit.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/ZoomUnit.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace clavora {

namespace {

// The main form owns the dialog; the QPointer turns null when the dialog is deleted with it, and
// showMassRename then makes a new one.
QPointer<TRenameForm> gForm;

const platform::GlobalResetRegistrar kReset("MassRenameFormUnit", [] {
    delete gForm.data();
    gForm = nullptr;
});

// The page in front when it lists records.
TFrameMother* recordPageInFront() {
    // The cast gives null for a page of another type as well as for a missing page, so callers
    // need one null test for all cases.
    TClavoForm* main = gMainForm();
    return main ? dynamic_cast<TFrameMother*>(main->pageFrame(main->currentPage())) : nullptr;
}

} // namespace

TRenameForm::TRenameForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("RenameForm"));
    setWindowTitle(QStringLiteral("Massenumbenennung"));
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    // Adds a bold heading, with a separating line above it except for the first section, and
    // returns the label so that those with a changing caption can be kept.
    auto section = [this, layout](const char* name, const QString& caption, bool withBevel) {
        if (withBevel) {
            auto* bevel = new QFrame(this);
            bevel->setFrameShape(QFrame::HLine);
            bevel->setFrameShadow(QFrame::Sunken);
            layout->addWidget(bevel);
        }
        auto* l = new QLabel(caption, this);
        l->setObjectName(QLatin1String(name));
        // Only the weight is set, so that the size follows the zoom of the dialog.
        QFont bold;
        bold.setBold(true);
        l->setFont(bold);
        layout->addWidget(l);
        return l;
    };
    auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        // Push buttons in a QDialog are auto-default unless told otherwise. Enter in the search
        // field would then press one of them and could start a mass run.
        b->setAutoDefault(false);
        return b;
    };
    (void)section("Label1", QStringLiteral("Personen"), false);
    RenamePersonsBtn = button("RenamePersonsBtn", QStringLiteral("Vorname Nachname  >>  Nachname, Vorname"));
    layout->addWidget(RenamePersonsBtn);

    // The caption stays empty until prepare fills in the current class word. The property set
    // below marks the label as untranslated, as its text does not come from the form.
    CylsLabel = section("CylsLabel", QString(), true);
    CylsLabel->setProperty(kLngUntranslatedPropertyName, true);
    RenameCylsBtn = button("RenameCylsBtn", QStringLiteral("Benennung nach Schlie\u00DFnummer und L\u00E4nge"));
    layout->addWidget(RenameCylsBtn);

    KeysLabel = section("KeysLabel", QString(), true);
    KeysLabel->setProperty(kLngUntranslatedPropertyName, true);
    auto* keysRow = new QHBoxLayout;
    KeysHowCombo = new QComboBox(this);
    KeysHowCombo->setObjectName(QStringLiteral("KeysHowCombo"));
    KeysHowCombo->setProperty(kLngUntranslatedPropertyName, true);
    RenameKeysBtn = button("RenameKeysBtn", QStringLiteral("Benennung nach Schlie\u00DFnummer"));
    keysRow->addWidget(KeysHowCombo, 1);
    keysRow->addWidget(RenameKeysBtn);
    layout->addLayout(keysRow);

    (void)section("Label3", QStringLiteral("Aktuelle Ansicht"), true);
    auto* partRow = new QHBoxLayout;
    auto* seekLabel = new QLabel(QStringLiteral("Text entfernen ab Suchwort"), this);
    seekLabel->setObjectName(QStringLiteral("Label4"));
    SeekEd = new QLineEdit(this);
    SeekEd->setObjectName(QStringLiteral("SeekEd"));
    DeletePartBtn = button("DeletePartBtn", QStringLiteral("Namensteil entfernen"));
    // Stays off until prepare knows whether a page listing records is in front.
    DeletePartBtn->setEnabled(false);
    partRow->addWidget(seekLabel);
    partRow->addWidget(SeekEd, 1);
    partRow->addWidget(DeletePartBtn);
    layout->addLayout(partRow);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    EscBtn = button("EscBtn", ButtonCaptionDefault(2));
    bottom->addWidget(EscBtn);
    layout->addLayout(bottom);

    connect(RenamePersonsBtn, &QPushButton::clicked, this, &TRenameForm::RenamePersonsBtnClick);
    connect(RenameCylsBtn, &QPushButton::clicked, this, &TRenameForm::RenameCylsBtnClick);
    connect(RenameKeysBtn, &QPushButton::clicked, this, &TRenameForm::RenameKeysBtnClick);
    connect(DeletePartBtn, &QPushButton::clicked, this, &TRenameForm::DeletePartBtnClick);
    connect(EscBtn, &QPushButton::clicked, this, &QDialog::reject);
    RegisterFormTranslator(GlobalLngEnv(), this, kLangGerman);
    zoomForm(this, 2, [this](TFormZoomer*) { adjustSize(); });
}

void TRenameForm::prepare(bool recordPage) {
    KeysLabel->setText(wordKeys().Text);
    CylsLabel->setText(wordLockCylinders().Text);
    // Has to be read before clear(), which sets the index to -1. On the first showing it is -1
    // already and the first rule is chosen; later, an index of 2 is restored as 2, since the same
    // number of entries is added each time.
    const int previous = KeysHowCombo->currentIndex();
    KeysHowCombo->clear();
    // The order of these entries matters: RenameKeysBtnClick casts the index straight to
    // TKeyNaming, so a new or moved entry needs the matching enum value.
    KeysHowCombo->addItem(GetLngText(42));
    KeysHowCombo->addItem(GetLngText(43));
    KeysHowCombo->addItem(GetLngText(44));
    KeysHowCombo->setCurrentIndex(previous < 0 ? 0 : previous);
    DeletePartBtn->setEnabled(recordPage);
    // Each showing starts with an empty search word, so that a new one is not added to the last.
    SeekEd->clear();
}

void TRenameForm::finish(const TToolResult& result) {
    switch (result.status) {
    case TToolStatus::NotConfirmed:
    case TToolStatus::Denied:
        return;
    default:
        break;
    }
    // A run that changed 5 names closes the dialog as accepted; one that ended without a change
    // closes it as rejected, so showMassRename returns false. Only the two statuses above keep it
    // open.
    done(result.ran() && result.count > 0 ? QDialog::Accepted : QDialog::Rejected);
}

void TRenameForm::RenamePersonsBtnClick() {
    finish(runBulkTool(this, [](const TToolHooks& h) { return renamePersonsLastFirst(h); }, false));
}

void TRenameForm::RenameCylsBtnClick() {
    finish(runBulkTool(this, [](const TToolHooks& h) { return renameCylindersByNumber(h); }, false));
}

void TRenameForm::RenameKeysBtnClick() {
    // An empty combo box gives -1, which max turns into the first rule, so the cast never sees a
    // negative number.
    const auto rule = static_cast<TKeyNaming>(std::max(0, KeysHowCombo->currentIndex()));
    finish(runBulkTool(this, [rule](const TToolHooks& h) { return renameKeysByNumber(rule, h); }, false));
}

void TRenameForm::DeletePartBtnClick() {
    const QString word = SeekEd->text();
    if (word.isEmpty()) return;
    // The page is looked up again at the click rather than remembered from prepare, and a page
    // that is gone or lists nothing ends the handler without a message.
    TFrameMother* page = recordPageInFront();
    if (!page) return;
    const std::unique_ptr<TItemList> listed = page->listedItemIds();
    if (!listed || listed->count() == 0) return;
    // The run gets a fixed copy of the ids, so it works on what the page listed at the click.
    const std::vector<int64_t> ids(listed->begin(), listed->end());
    const TToolResult result = runBulkTool(
        this, [&](const TToolHooks& h) { return removeNamePart(ids, word, h); }, false);
    // A word no name holds was told: the dialog stays for another one.
    if (result.status == TToolStatus::Done && result.count == 0) return;
    // Unlike the other three buttons, this one reaches finish only if names changed or the run did
    // not end as Done.
    finish(result);
}

TRenameForm* renameForm() { return gForm.data(); }

bool showMassRename() {
    // The reload comes before prepare and the click handlers, so that they work with the refreshed
    // pages; without shell services it is skipped.
    if (TShellServices* services = shellServices()) services->reloadDBAndRefresh();
    if (!gForm) gForm = new TRenameForm(gMainForm());
    // Needed before each showing, because another page may be in front than last time.
    gForm->prepare(recordPageInFront() != nullptr);
    return execCounted(*gForm) == QDialog::Accepted;
}

} // namespace clavora
