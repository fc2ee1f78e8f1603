// The double-lock dialog.
#include "handover/DoubleLockFormUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "handover/DoubleLockUnit.h"
#include "platform/Presenter.h"
#include "shell/BasicsWinUnit.h"
#include "shell/SubsystemHooksUnit.h"
#include "shell/ZoomUnit.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace clavora {

// Shows the double-lock partners of one key in a two-column grid and turns the buttons into calls
// to the pairing functions, which do the database writes. showDoubleLockForm builds the dialog,
// fills it through fillForKey and then runs it. The handlers share ItemId, which fillForKey sets,
// and find the chosen partner through currentPartner, which reads the id stored in the row's first
// cell. After a change the handlers call fillForKey again, so the grid is rebuilt from the
// database instead of being patched.
TDoubleLockForm::TDoubleLockForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DoubleLockForm"));
    setWindowTitle(QStringLiteral("Doppelverschluss"));
    setWindowModality(Qt::WindowModal);
    TFormTranslator* translator = RegisterFormTranslator(this);

    KeyLabel = new QLabel(this);
    KeyLabel->setObjectName(QStringLiteral("KeyLabel"));
    StaticText = new QLabel(this);
    StaticText->setObjectName(QStringLiteral("StaticText"));
    StaticText->setWordWrap(true);
    Grid = new QTableWidget(0, 2, this);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->horizontalHeader()->hide();
    Grid->verticalHeader()->hide();
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setColumnWidth(0, 238);
    Grid->horizontalHeader()->setStretchLastSection(true);
    AddKeyBtn = new QPushButton(QStringLiteral("aus Merkliste hinzuf\u00FCgen"), this);
    AddKeyBtn->setObjectName(QStringLiteral("AddKeyBtn"));
    RemBtn = new QPushButton(QStringLiteral("Bemerkung"), this);
    RemBtn->setObjectName(QStringLiteral("RemBtn"));
    DelKeyBtn = new QPushButton(QStringLiteral("Schl\u00FCssel entfernen"), this);
    DelKeyBtn->setObjectName(QStringLiteral("DelKeyBtn"));
    CloseBtn = new QPushButton(QStringLiteral("Schlie\u00DFen"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));

    auto* all = new QVBoxLayout(this);
    all->addWidget(KeyLabel);
    all->addWidget(StaticText);
    all->addWidget(Grid, 1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {AddKeyBtn, RemBtn, DelKeyBtn}) buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(CloseBtn);
    // Qt makes push buttons in a dialog auto-default, so Enter in the grid would press one of
    // them; this turns that off.
    for (QPushButton* b : {AddKeyBtn, RemBtn, DelKeyBtn, CloseBtn}) b->setAutoDefault(false);
    all->addLayout(buttons);

    // Follows the selection rather than mouse clicks, so moving by keyboard updates the buttons
    // too.
    connect(Grid, &QTableWidget::itemSelectionChanged, this, [this] { gridClick(); });
    connect(AddKeyBtn, &QPushButton::clicked, this, [this] { addKeyBtnClick(); });
    connect(RemBtn, &QPushButton::clicked, this, [this] { remBtnClick(); });
    connect(DelKeyBtn, &QPushButton::clicked, this, [this] { delKeyBtnClick(); });
    connect(CloseBtn, &QPushButton::clicked, this, [this] { done(platform::mrCancel); });
    // Runs after the last widget is created, so that the labels and buttons above are there to be
    // translated.
    if (translator) translator->translateNewComponents();
    // Every way this window opens gets the zoom of the moment and follows its later steps.
    zoomForm(this);
    resize(zoomX(560), zoomY(360));
}

// Undoes the registration made in the constructor.
TDoubleLockForm::~TDoubleLockForm() {
    UnregisterFormTranslator(GlobalLngEnv(), this);
}

// Makes key the one the handlers act on and rebuilds all rows. The selection is lost each time, so
// a handler must read currentPartner before calling this.
void TDoubleLockForm::fillForKey(int64_t key) {
    ItemId = key;
    TMiniDB& db = mainDB();
    // A composed text: not translated again.
    SetComponentText(KeyLabel, wordKey().Text + QStringLiteral(":  ") + QString::fromUtf8(db.buildItemText(key, false, 40)),
                     kLangComposed);
    const std::vector<TDoubleLockRow> rows = doubleLockRows(db, key);
    // Holds back the grid's signals until the method returns, so gridClick never runs on
    // half-built rows. That is why the two row buttons are disabled by hand at the end.
    const QSignalBlocker block(Grid);
    Grid->clearContents();
    // A key without pairs still gets one row, an empty one with no items; currentPartner gives 0
    // for it.
    Grid->setRowCount(std::max<int>(static_cast<int>(rows.size()), 1));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const TDoubleLockRow& row = rows[static_cast<size_t>(r)];
        auto* k = new QTableWidgetItem(row.keyText);
        // Only column 0 carries the partner's id; currentPartner depends on this role and column.
        k->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(row.partner));
        Grid->setItem(r, 0, k);
        Grid->setItem(r, 1, new QTableWidgetItem(row.remark));
    }
    Grid->clearSelection();
    Grid->setCurrentCell(-1, -1);
    RemBtn->setEnabled(false);
    DelKeyBtn->setEnabled(false);
}

int64_t TDoubleLockForm::currentPartner() const {
    const int row = Grid->currentRow();
    // The current row can stay current after it is deselected, so both are required before a
    // partner counts as chosen.
    if (row < 0 || !Grid->selectionModel()->isRowSelected(row, {})) return 0;
    const QTableWidgetItem* item = Grid->item(row, 0);
    return item ? item->data(Qt::UserRole).toLongLong() : 0;
}

void TDoubleLockForm::gridClick() {
    // Selecting the empty row of a key without pairs leaves both buttons disabled.
    const bool key = currentPartner() != 0;
    RemBtn->setEnabled(key);
    DelKeyBtn->setEnabled(key);
}

void TDoubleLockForm::addKeyBtnClick() {
    if (ItemId == 0) return;
    THandoverHooks& hooks = handoverHooks();
    const std::optional<TItemList> basket = hooks.basketRecords();
    // No basket and an empty basket are treated alike: the basket window opens and nothing is
    // paired.
    if (!basket || basket->count() == 0) {
        hooks.showBasketWindow();
        return;
    }
    // With a basket of the shown key, a key already paired with it and a new key, the first is
    // skipped, the second gives dlExists and the third dlDone, so made is 1 and the grid is
    // refilled.
    const TBasketPairing pairing = pairWithBasket(mainDB(), ItemId, *basket);
    if (pairing.made > 0) fillForKey(ItemId);
    // The basket is emptied whatever the results: a refusal has been shown.
    hooks.removeFromBasket(*basket);
}

void TDoubleLockForm::delKeyBtnClick() {
    const int64_t partner = currentPartner();
    // The right is asked before the question, so nobody confirms a removal that is then refused;
    // removeDoubleLock asks it again on the reloaded state.
    if (partner == 0 || isUnpairDenied(mainDB(), ItemId, partner)) return;
    if (AskYesCancelDefaultCancel(GetLngTextCr(46)) != platform::mrYes) return;
    if (removeDoubleLock(mainDB(), ItemId, partner) < dlNoPair) fillForKey(ItemId);
}

void TDoubleLockForm::remBtnClick() {
    const int64_t partner = currentPartner();
    // The remark offered is the one the file holds now.
    (void)mainDB().reloadDB();
    // Looked up after the reload, so a pair unlinked elsewhere meanwhile gives 0 and ends here, as
    // does having no row chosen.
    const int64_t pair = findDoubleLockRecord(mainDB(), ItemId, partner);
    if (pair == 0) return;
    // Kept apart from the edited text, to tell below whether the user changed anything.
    const QString shown = QString::fromUtf8(mainDB().getItemName(pair));
    QString remark = shown;
    if (!InputTextDialog(TranslateText(QStringLiteral("Bemerkung"), kLangGerman).Text, remark, true)) return;
    if (remark == shown) return; // nothing changed: another workstation's remark stays
    if (renameDoubleLock(mainDB(), pair, remark)) fillForKey(ItemId);
}

void showDoubleLockForm(int64_t key, QWidget* owner, const std::function<int(TDoubleLockForm&)>& run) {
    if (key == 0) return;
    TDoubleLockForm form(owner ? owner : QApplication::activeWindow());
    SetComponentText(form.StaticText, GetLngTextCr(48), kLangComposed);
    placeOverParentWindow(form);
    // Filled before the loop starts, so a run function passed in receives the form with its rows
    // and ItemId set.
    form.fillForKey(key);
    (void)(run ? run(form) : execCounted(form));
}

} // namespace clavora
