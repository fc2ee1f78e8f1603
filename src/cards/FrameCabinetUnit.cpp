// The cabinets card.
#include "cards/FrameCabinetUnit.h"

#include "cards/CardGridUnit.h"
#include "cards/ListingFrameUnit.h"
#include "cards/ListingGridFrameUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ButtonRowUnit.h"
#include "shell/SubsystemHooksUnit.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/ZoomUnit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace clavora {

// Shows and edits one key cabinet: its fields, the users with access and the keys kept in it. The
// constructor hands the base class the service that cabinets() casts back, and loading, key rows
// and the save request go through that service. showItem fills the fields, the users and the grid;
// readCard turns fields and ticks back into a request. The keys grid fills through a callback that
// reads currentItem(), so showItem passes the id to the base class before it refreshes. layoutCard
// places the panels by hand and lets arrangeFields regroup the fields, with m_fieldsStacked
// telling which form is in use.
TFrameCabinet::TFrameCabinet(QWidget* parent)
    : TFrameMother(pgCabinets, std::make_unique<TCabinetsCardService>(), parent) {
    setObjectName(QStringLiteral("FrameCabinet"));
    auto* grid = new QGridLayout(EdContent);
    grid->setContentsMargins(zoomX(8), zoomY(8), zoomX(16), zoomY(8));
    grid->setHorizontalSpacing(zoomX(8));
    const auto edit = [this](const char* name) {
        auto* e = new QLineEdit(EdContent);
        e->setObjectName(QLatin1String(name));
        watchReadOnlyTyping(e);
        return e;
    };
    NameLabel = new QLabel(QStringLiteral("Schrank:"), EdContent);
    NameEd = edit("NameEd");
    PanelEd = edit("PanelEd");
    ColEd = edit("ColEd");
    RowEd = edit("RowEd");
    RemMemo = new QPlainTextEdit(EdContent);
    RemMemo->setObjectName(QStringLiteral("RemMemo"));
    RemMemo->setMinimumHeight(zoomY(50));
    RemMemo->setMaximumHeight(zoomY(80));
    m_panelLabel = new QLabel(QStringLiteral(" F\u00E4cher-Anz.:"), EdContent);
    m_colLabel = new QLabel(QStringLiteral("Spalten:"), EdContent);
    m_rowLabel = new QLabel(QStringLiteral("Reihen:"), EdContent);
    m_remLabel = new QLabel(QStringLiteral("Bemerkung:"), EdContent);
    // The ten widgets have a parent but no cell in the grid until this call. The card starts with
    // the one-row form, and layoutCard changes it once the real width is known.
    arrangeFields(false);

    UsersPanel = new QWidget(this);
    UsersPanel->setObjectName(QStringLiteral("UsersPanel"));
    auto* users = new QVBoxLayout(UsersPanel);
    users->setContentsMargins(0, 0, 0, 0);
    users->addWidget(new QLabel(QStringLiteral("Benutzer mit Zugriffserlaubnis"), UsersPanel));
    UsersBox = new QListWidget(UsersPanel);
    UsersBox->setObjectName(QStringLiteral("UsersBox"));
    users->addWidget(UsersBox);

    KeysPageControl = new QTabWidget(this);
    KeysPageControl->setObjectName(QStringLiteral("KeysPageControl"));
    KeysSheet = new QWidget;
    KeysSheet->setObjectName(QStringLiteral("KeysSheet"));
    KeysPageControl->addTab(KeysSheet, QStringLiteral("Schl\u00FCssel in diesem Schrank"));
    auto* sheet = new QVBoxLayout(KeysSheet);
    KeysListingGridFrame = new TListingGridFrame(KeysSheet);
    sheet->addWidget(KeysListingGridFrame);
    KeysListingGridFrame->showKeySystemBox(true);
    // The callback asks for currentItem() each time it runs, so the one set here serves whichever
    // cabinet is shown. Search text and key system go to the service, while the building is sorted
    // out afterwards on the finished rows.
    KeysListingGridFrame->setFill([this](TStringGridModel& g, const QString& search, int64_t keySystem) {
        std::vector<TCabinetKeyRow> rows = cabinets().keyRows(currentItem(), search, keySystem);
        // The building box, when the owner offers it, keeps the items of the chosen building.
        std::erase_if(rows, [this](const TCabinetKeyRow& r) { return !KeysListingGridFrame->keepsItem(r.item); });
        cabinets().fillKeysGrid(g, rows);
        // The choices are drawn from the rows left after filtering, so they have to be set after
        // the erase above.
        KeysListingGridFrame->setSeekChoices(TCabinetsCardService::seekChoices(rows));
    });
    connect(KeysListingGridFrame->Grid, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // Row 0 holds the titles, so a double click there yields 0 and goes nowhere, as does a row
        // that carries no object.
        const int64_t key = index.row() > 0 ? KeysListingGridFrame->grid().rowObject(index.row()) : 0;
        if (TShellServices* s = shellServices(); s && key != 0) (void)s->showItemOnItsTab(key, true);
    });

    ListingFrame->setBuildingRestriction(false);
    // clearCard touches the fields, the users box and the keys grid, so it needs all of them
    // built. The layout comes last because it measures widths that depend on the texts.
    clearCard();
    setTexts();
    translateNewComponents();
    layoutCard();
}

TFrameCabinet::~TFrameCabinet() = default;

// Moves the same ten widgets to other cells of the same grid. They are neither deleted nor given a
// new parent, so typed text survives a switch in the middle of editing.
void TFrameCabinet::arrangeFields(bool stacked) {
    auto* grid = static_cast<QGridLayout*>(EdContent->layout());
    for (QWidget* w : std::initializer_list<QWidget*>{NameLabel, NameEd, m_panelLabel, PanelEd, m_colLabel,
                                                      ColEd, m_rowLabel, RowEd, m_remLabel, RemMemo})
        grid->removeWidget(w);
    // A stretch factor belongs to the column, not to the widget in it. Left over from the one-row
    // form, those of columns 3 and 5 would go on claiming width when the fields are stacked and
    // these columns are empty.
    for (int c = 0; c < grid->columnCount(); ++c) grid->setColumnStretch(c, 0);
    // In the one-row form name and remark run over columns 1 to 5, above and below the number
    // fields; stacked, column 1 is the only one beside the labels.
    const int span = stacked ? 1 : 5;
    grid->addWidget(NameLabel, 0, 0);
    grid->addWidget(NameEd, 0, 1, 1, span);
    grid->addWidget(m_panelLabel, 1, 0);
    grid->addWidget(PanelEd, 1, 1);
    // The column count sits in row 1, columns 2 and 3, or stacked in row 2, columns 0 and 1. The
    // row count moves likewise from row 1 to row 3, which pushes the remark from row 2 to row 4.
    grid->addWidget(m_colLabel, stacked ? 2 : 1, stacked ? 0 : 2);
    grid->addWidget(ColEd, stacked ? 2 : 1, stacked ? 1 : 3);
    grid->addWidget(m_rowLabel, stacked ? 3 : 1, stacked ? 0 : 4);
    grid->addWidget(RowEd, stacked ? 3 : 1, stacked ? 1 : 5);
    grid->addWidget(m_remLabel, stacked ? 4 : 2, 0, Qt::AlignTop);
    grid->addWidget(RemMemo, stacked ? 4 : 2, 1, 1, span);
    if (stacked)
        grid->setColumnStretch(1, 1);
    else
        for (const int c : {1, 3, 5}) grid->setColumnStretch(c, 1);
    m_fieldsStacked = stacked;
}

// The least width of the fields' panel content in either arrangement, as its grid adds it up.
int TFrameCabinet::fieldsLeastWidth(bool stacked) const {
    // The sum repeats by hand the cells that arrangeFields gives out, for either form and without
    // switching to it. A field added or moved there has to be counted here too.
    const auto* grid = static_cast<const QGridLayout*>(EdContent->layout());
    const auto least = [](const QWidget* w) {
        // A width set with setMinimumWidth is not part of minimumSizeHint, so the larger of the
        // two counts.
        return std::max(w->minimumSizeHint().width(), w->minimumWidth());
    };
    const QMargins margins = grid->contentsMargins();
    const int gap = grid->horizontalSpacing();
    const int fieldW = std::max({least(PanelEd), least(ColEd), least(RowEd)});
    // Only labels standing in column 0 share its width: three of them in the one-row form, all
    // five when stacked.
    int labels = std::max({least(NameLabel), least(m_panelLabel), least(m_remLabel)});
    // In one row the second and third field each add a gap, a label, a gap and the field. With a
    // gap of 8, labels of 30 and fields of 40 that is 86 each, so rest is 172 and the fields take
    // 212 together.
    int rest = 0;
    if (stacked)
        labels = std::max({labels, least(m_colLabel), least(m_rowLabel)});
    else
        rest = 2 * gap + least(m_colLabel) + least(ColEd) + 2 * gap + least(m_rowLabel) + least(RowEd);
    // The name field keeps the width of a usual name, not only of its least.
    const int fields = std::max({fieldW + rest, NameEd->sizeHint().width(), least(RemMemo)});
    return margins.left() + labels + gap + fields + margins.right();
}

// Left a quarter: the list over the users; right the buttons, the fields and the key list.
void TFrameCabinet::refillChoiceBoxes() {
    KeysListingGridFrame->showKeySystemBox(true);
}

void TFrameCabinet::layoutCard() {
    const int w = width();
    const int h = height();
    const int m = zoomX(12);
    const int t = zoomY(12);
    // The keys' key-system box shows its longest choice: the left column gives way for it.
    QComboBox* sys = KeysListingGridFrame->SysCombo;
    // This comes before rightNeed, which measures the page control that holds the box.
    sys->setMinimumWidth(comboWidthForEntries(sys));
    // The right column keeps the keys' page control and the fields (the number fields under one
    // another at the least); the left column gives way for them down to its own least.
    const int frame = 2 * EdPanel->frameWidth();
    const int rightNeed =
        std::max(KeysPageControl->minimumSizeHint().width(), fieldsLeastWidth(true) + frame);
    // The left column wants three tenths, takes what the right one leaves, but keeps its own least
    // width. With zoomX changing nothing and rightNeed 640, a card 1000 wide leaves 324 and gives
    // the wished 300; at 900 the 224 left over are used; at 800 only 124 remain, so 200 holds and
    // the right column falls short.
    const int leftW = std::max(
        std::min(std::max(w * 3 / 10, zoomX(280)), w - m - zoomX(16) - zoomX(8) - rightNeed), zoomX(200));
    // The lists keep their heads and three rows (the keys' grid its title row too); a card lower
    // than that asks the window for the room (it scrolls there).
    QTableView* keys = KeysListingGridFrame->Grid;
    keys->setMinimumHeight(tableLeastHeight(keys));
    const int listLeast = ListingFrame->leastHeight();
    const int usersLeast = UsersPanel->minimumSizeHint().height();
    // The list gets half the height as long as the users keep their least. The inner max keeps the
    // upper bound from falling below the lower one, for which std::clamp is undefined: with h 250,
    // t 12, listLeast 150 and usersLeast 100 the bare bound would be 114.
    const int listH = std::clamp(h / 2 - t, listLeast, std::max(listLeast, h - 3 * t - usersLeast));
    ListingFrame->setGeometry(m, t, leftW, listH);
    UsersPanel->setGeometry(m, t + listH + t, leftW, std::max(h - listH - 3 * t, 0));
    const int rightX = m + leftW + zoomX(16);
    const int rightW = std::max(w - rightX - zoomX(8), 0);
    BtnPanel->setGeometry(rightX, t, rightW, barHeight(rightW));
    arrangeButtons();
    // The question is about the one-row form whichever is in use, so the answer depends on the
    // width alone and the card does not flip between the two.
    const bool stacked = fieldsLeastWidth(false) + frame > rightW;
    if (stacked != m_fieldsStacked) arrangeFields(stacked);
    const int panelY = t + BtnPanel->height() + t;
    // Read after arrangeFields, since stacking the fields makes the content higher.
    const int panelH = EdContent->sizeHint().height() + frame;
    EdPanel->setGeometry(rightX, panelY, rightW, panelH);
    const int keysY = panelY + panelH + t;
    KeysPageControl->setGeometry(rightX, keysY, rightW, std::max(h - keysY - t, 0));
    sizeCardGridColumns(keys);
    // The higher of the two columns decides. Heights of 150 and 100 with t 12 make 286 on the
    // left; keysY 260 and a page control of 200 make 472 on the right, so 472 is asked for.
    setMinimumHeight(std::max(3 * t + listLeast + usersLeast,
                              keysY + KeysPageControl->minimumSizeHint().height() + t));
}

void TFrameCabinet::initFrame() {
    TFrameMother::initFrame();
    ListingFrame->applyZoom();
    // The panels are placed with setGeometry, so the zoom callback has to run layoutCard to work
    // out their positions again.
    zoomForm(this, 2, [this](TFormZoomer*) {
        KeysListingGridFrame->Grid->verticalHeader();
        layoutCard();
    });
    for (QWidget* w : {static_cast<QWidget*>(KeysPageControl), static_cast<QWidget*>(EdPanel),
                       static_cast<QWidget*>(UsersPanel)})
        setZoomMode(w, 2);
    setViewMode();
    setTexts();
}

void TFrameCabinet::setTexts() {
    SetComponentText(ListingFrame->CaptionLabel, QStringLiteral("Schl\u00FCsselschr\u00E4nke"), kLangGerman);
    ListingFrame->setTexts();
    KeysListingGridFrame->setTexts();
    KeysListingGridFrame->showKeySystemBox(true);
    KeysPageControl->setTabText(
        0, TranslateText(QStringLiteral("Schl\u00FCssel in diesem Schrank"), kLangGerman).Text);
    // The grid's titles change with the language as well. A shown cabinet is filled again through
    // the callback; without one an empty row set is enough to write the titles.
    if (currentItem() != 0)
        KeysListingGridFrame->refresh();
    else
        cabinets().fillKeysGrid(KeysListingGridFrame->grid(), {});
    arrangeButtons();
}

void TFrameCabinet::fillUsersBox(const TItemList& checked) {
    UsersBox->clear();
    TMiniDB& db = mainDB();
    TItemList users;
    (void)db.fillActiveItemsOfClass(rcUser, users);
    // Names are paired with their ids before sorting so that both move together. Case is ignored,
    // and users of the same name come in no fixed order.
    std::vector<std::pair<QString, int64_t>> sorted;
    for (const int64_t u : users) sorted.emplace_back(QString::fromUtf8(db.getCachedName(u)), u);
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.first.compare(b.first, Qt::CaseInsensitive) < 0; });
    for (const auto& [name, id] : sorted) {
        auto* item = new QListWidgetItem(name, UsersBox);
        // checkedUsers reads the id back from this role, so both places must use the same one.
        item->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(id));
        item->setCheckState(checked.indexOf(id) >= 0 ? Qt::Checked : Qt::Unchecked);
    }
}

TItemList TFrameCabinet::checkedUsers() const {
    TItemList ids;
    for (int i = 0; i < UsersBox->count(); ++i)
        if (UsersBox->item(i)->checkState() == Qt::Checked)
            ids.add(UsersBox->item(i)->data(Qt::UserRole).toLongLong());
    return ids;
}

// setViewMode and setEditMode both come through here. The users box is disabled because a list
// widget has no read-only state and its ticks could otherwise be changed by a click.
void TFrameCabinet::setFieldsInput(bool input) {
    for (QLineEdit* e : {NameEd, PanelEd, ColEd, RowEd}) {
        e->setReadOnly(!input);
        setInputOrViewMode(e, input);
    }
    RemMemo->setReadOnly(!input);
    setInputOrViewMode(RemMemo, input);
    // The users only for those who may edit users fully.
    const bool users = input && TCabinetsCardService::mayEditUsers();
    UsersBox->setEnabled(users);
    setInputOrViewMode(UsersBox, users);
}

void TFrameCabinet::setViewMode() {
    TFrameMother::setViewMode();
    ListingFrame->setEnabled(true);
    showStateButtons();
    // Set before arrangeButtons, which has to place the buttons that are visible now.
    PrintBtn->setVisible(currentItem() != 0);
    arrangeButtons();
    setFieldsInput(false);
    UsersBox->clearSelection();
}

void TFrameCabinet::setEditMode() {
    TFrameMother::setEditMode();
    // The list is locked so that no other cabinet can be picked there while the fields hold
    // unsaved input.
    ListingFrame->setEnabled(false);
    showStateButtons();
    setFieldsInput(true);
    // After clearCard the box is empty, so a new cabinet gets the users without ticks. For a shown
    // cabinet showItem has already filled it, and filling it again would lose the ticks.
    if (UsersBox->count() == 0) fillUsersBox({});
    NameEd->setFocus();
}

void TFrameCabinet::clearCard() {
    TFrameMother::clearCard();
    for (QLineEdit* e : {NameEd, PanelEd, ColEd, RowEd}) e->clear();
    RemMemo->clear();
    UsersBox->clear();
    setViewMode();
    KeysListingGridFrame->clearList();
    cabinets().fillKeysGrid(KeysListingGridFrame->grid(), {}); // the titles stay
}

void TFrameCabinet::showItem(int64_t id) {
    // The record is read before anything on the card changes; without a name the card stays as it
    // was.
    const TCabinetFields f = cabinets().load(id);
    if (f.name.isEmpty()) return;
    TFrameMother::showItem(id);
    setViewMode();
    NameEd->setText(f.name);
    PanelEd->setText(f.panels);
    ColEd->setText(f.columns);
    RowEd->setText(f.rows);
    RemMemo->setPlainText(f.remark);
    fillUsersBox(cabinets().usersOf(id));
    if (cabinets().keysVisibleTo(id, currentUserID()))
        KeysListingGridFrame->refresh();
    else {
        // The user may see the cabinet but not its keys: the rows go, and only the titles are
        // written.
        KeysListingGridFrame->clearList();
        cabinets().fillKeysGrid(KeysListingGridFrame->grid(), {});
    }
}

// The values are matched by position, so their order must follow the members of TCabinetFields.
TCabinetFields TFrameCabinet::readFields() const {
    return {NameEd->text(), PanelEd->text(), ColEd->text(), RowEd->text(), RemMemo->toPlainText()};
}

// Id 0 stands for a new cabinet. Without the right to edit users the list stays absent, which is
// not the same as an empty list: that one says that no user is ticked.
TCardSaveRequest TFrameCabinet::readCard() {
    const int64_t id = editState() == csNew ? 0 : currentItem();
    std::optional<TItemList> users;
    if (TCabinetsCardService::mayEditUsers()) users = checkedUsers();
    return TCabinetsCardService::request(id, readFields(), users);
}

QWidget* TFrameCabinet::nameField() const {
    return NameEd;
}

// A missing right ends silently, an unloaded database or no shown cabinet with a message. The rows
// are taken from the grid, so its search and filters shape the printout too.
bool TFrameCabinet::printListOf(bool preselectSpreadsheet) {
    if (userAuth().isDenied(UserCanPrint)) return false;
    if (!mainDB().isLoaded()) {
        MsgError(UnitCV100::GetText(152));
        return false;
    }
    if (currentItem() == 0) {
        MsgInfo(GetLngTextCr(34));
        return false;
    }
    TCabinetListPrint list;
    list.cabinet = currentItem();
    list.cabinetName = QString::fromUtf8(mainDB().getItemName(currentItem()));
    list.rows = gridToRows(KeysListingGridFrame->grid(), 0, 0, false);
    list.preselectSpreadsheet = preselectSpreadsheet;
    // Passed as a pointer into the card, so the hook can find the last choice and leave a new one
    // there.
    list.rememberedTemplate = &m_lastTemplate;
    return outputHooks().printCabinetList(list, window());
}

} // namespace clavora
