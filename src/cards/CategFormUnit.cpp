// The classification dialog.
#include "cards/CategFormUnit.h"

#include "foundation/LngUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ZoomUnit.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace clavora {

// Builds the widgets and layouts first, then connects the signals, and translates and zooms last,
// when all children exist. The translator is registered before there are any children, which is
// why translateNewComponents has to follow.
TCategForm::TCategForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CategForm"));
    setWindowTitle(QStringLiteral("Klassifizierung / Kategorisierung"));
    setWindowModality(Qt::WindowModal);
    TFormTranslator* translator = RegisterFormTranslator(this);

    Label1 = new QLabel(QStringLiteral("Anzeigen f\u00FCr"), this);
    ShowClassCombo = new QComboBox(this);
    ShowClassCombo->setObjectName(QStringLiteral("ShowClassCombo"));
    Box = new QListWidget(this);
    Box->setObjectName(QStringLiteral("Box"));
    // In this mode a click toggles one row and leaves the others as they are, without Ctrl held.
    Box->setSelectionMode(QAbstractItemView::MultiSelection);
    // Qt builds the context menu from the actions added to the list, so no menu code is needed
    // here.
    Box->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* selNone = new QAction(QStringLiteral("keinen ausw\u00E4hlen"), Box);
    selNone->setObjectName(QStringLiteral("SelNone1"));
    Box->addAction(selNone);
    OkBtn = new QPushButton(QStringLiteral("Auswahl \u00FCbernehmen"), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    EscBtn = new QPushButton(QStringLiteral("Abbrechen"), this);
    EscBtn->setObjectName(QStringLiteral("EscBtn"));
    EdBtn = new QPushButton(QStringLiteral("Bearbeiten"), this);
    EdBtn->setObjectName(QStringLiteral("EdBtn"));
    EdBtn->setEnabled(false);
    NewBtn = new QPushButton(QStringLiteral("Neu"), this);
    NewBtn->setObjectName(QStringLiteral("NewBtn"));

    LowerPanel = new QWidget(this);
    LowerPanel->setObjectName(QStringLiteral("LowerPanel"));
    Label2 = new QLabel(QStringLiteral("Bezeichnung"), LowerPanel);
    NameEd = new QLineEdit(LowerPanel);
    NameEd->setObjectName(QStringLiteral("NameEd"));
    Label3 = new QLabel(QStringLiteral("Verf\u00FCgbar f\u00FCr"), LowerPanel);
    Box2 = new QListWidget(LowerPanel);
    Box2->setObjectName(QStringLiteral("Box2"));
    Box2->setMaximumHeight(zoomY(80));
    SaveBtn = new QPushButton(QStringLiteral("Speichern"), LowerPanel);
    SaveBtn->setObjectName(QStringLiteral("SaveBtn"));
    Esc2Btn = new QPushButton(QStringLiteral("Schlie\u00DFen"), LowerPanel);
    Esc2Btn->setObjectName(QStringLiteral("Esc2Btn"));
    auto* lower = new QGridLayout(LowerPanel);
    lower->addWidget(Label2, 0, 0);
    lower->addWidget(NameEd, 0, 1);
    lower->addWidget(Label3, 1, 0, Qt::AlignTop);
    lower->addWidget(Box2, 1, 1);
    auto* lowerButtons = new QHBoxLayout;
    lowerButtons->addStretch();
    lowerButtons->addWidget(SaveBtn);
    lowerButtons->addWidget(Esc2Btn);
    lower->addLayout(lowerButtons, 2, 1);
    // Hidden explicitly, so that showing the dialog does not show the panel with it. The heights
    // go with this state: 360 without the panel, 570 with it, both zoomed.
    LowerPanel->hide();

    auto* head = new QHBoxLayout;
    head->addWidget(Label1);
    head->addWidget(ShowClassCombo, 1);
    auto* buttons = new QVBoxLayout;
    // Push buttons in a QDialog are auto-default unless told otherwise, so Enter in the name field
    // could press one of these and close the dialog. SaveBtn and Esc2Btn are left out and keep
    // Qt's default.
    for (QPushButton* b : {OkBtn, EscBtn, EdBtn, NewBtn}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch();
    auto* middle = new QHBoxLayout;
    middle->addWidget(Box, 1);
    middle->addLayout(buttons);
    auto* all = new QVBoxLayout(this);
    all->addLayout(head);
    all->addLayout(middle, 1);
    all->addWidget(LowerPanel);
    resize(zoomX(420), zoomY(360));

    // itemClicked comes from the user's mouse only, not from setSelected, so the preselection made
    // by fillBox leaves OK disabled.
    connect(Box, &QListWidget::itemClicked, this, [this] { OkBtn->setEnabled(true); });
    connect(selNone, &QAction::triggered, this, [this] { Box->clearSelection(); });
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(EscBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(NewBtn, &QPushButton::clicked, this, [this] { newBtnClick(); });
    connect(NameEd, &QLineEdit::textChanged, this, [this] { SaveBtn->setEnabled(true); });
    connect(SaveBtn, &QPushButton::clicked, this, [this] { (void)saveBtnClick(); });
    // Closes only the lower part; rows added by saveBtnClick stay in the list, and the typed name
    // stays until newBtnClick clears it.
    connect(Esc2Btn, &QPushButton::clicked, this, [this] {
        LowerPanel->hide();
        resize(width(), zoomY(360));
    });
    if (translator) translator->translateNewComponents();
    // Every way this window opens gets the zoom of the moment and follows its later steps.
    zoomForm(this);
}

TCategForm::~TCategForm() {
    UnregisterFormTranslator(GlobalLngEnv(), this);
}

// Rebuilds the list from the service. An ID in selected that the service does not return gets no
// row, so it is missing from selectedIds and drops out of the caller's list on OK.
void TCategForm::fillBox(const TItemList& selected) {
    Box->clear();
    for (const auto& [name, id] : m_service.categories()) {
        // The constructor puts the item into the list at once; setSelected has no effect on an
        // item without a list.
        auto* item = new QListWidgetItem(name, Box);
        item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(id));
        item->setSelected(selected.indexOf(id) >= 0);
    }
    OkBtn->setEnabled(false);
    LowerPanel->hide();
}

TItemList TCategForm::selectedIds() const {
    TItemList ids;
    for (int i = 0; i < Box->count(); ++i)
        if (Box->item(i)->isSelected()) ids.add(Box->item(i)->data(Qt::UserRole).toLongLong());
    return ids;
}

void TCategForm::newBtnClick() {
    LowerPanel->show();
    resize(width(), zoomY(570));
    // The window has just grown, so it is placed again; before it is shown there is nothing to
    // correct, as editCategories does the first placing.
    if (isVisible()) placeOverParentWindow(*this);
    NameEd->clear();
    // Must come after clear(): emptying a filled field fires textChanged, which enables SaveBtn.
    SaveBtn->setEnabled(false);
    NameEd->setFocus();
}

// Creates the category right away, not on OK. A refusal leaves the list and the typed name
// untouched. On success the trimmed name is appended as a selected row carrying the new ID, so
// selectedIds picks it up without a reload by fillBox.
bool TCategForm::saveBtnClick() {
    const TCardServiceResult r = m_service.create(NameEd->text());
    if (!r.ok()) return false;
    auto* item = new QListWidgetItem(NameEd->text().trimmed(), Box);
    item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(r.id));
    item->setSelected(true);
    return true;
}

// Runs the dialog on a copy of the choice: categories is read once by fillBox and written only
// after Accepted, replacing the whole list. Accepting with no row selected therefore empties it.
bool editCategories(int recordClass, int mode, int64_t recordId, TItemList& categories,
                    const std::function<int(TCategForm&)>& run) {
    (void)recordClass, (void)mode, (void)recordId;
    TCategForm form(QApplication::activeWindow());
    form.resize(zoomX(420), zoomY(360));
    placeOverParentWindow(form);
    form.fillBox(categories);
    // The form is fully filled before the loop starts, so a run function can work its widgets
    // directly; it has to return QDialog::Accepted for the choice to be taken over.
    const int answer = run ? run(form) : execCounted(form);
    // Cancelled: nothing chosen; a category made meanwhile is stored and offered next time.
    if (answer != QDialog::Accepted) return false;
    categories = form.selectedIds();
    return true;
}

} // namespace clavora
