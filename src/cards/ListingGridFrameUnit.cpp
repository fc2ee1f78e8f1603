// The search-and-grid frame.
#include "cards/ListingGridFrameUnit.h"

#include "cards/CardGridUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Lookups.h"
#include "foundation/LngUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/UnitCV100WinLists.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>

#include <utility>

namespace clavora {

// Builds the boxes, the grid and the popup, then connects them. Nothing can be listed yet, since
// the owner hands over the fill routine with setFill() after construction; until then refresh()
// counts its generation and returns.
TListingGridFrame::TListingGridFrame(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("ListingGridFrame"));
    CaptionLabel = new QLabel(QStringLiteral("Name"), this);
    SeekCombo = new QComboBox(this);
    SeekCombo->setObjectName(QStringLiteral("SeekCombo"));
    SeekCombo->setEditable(true);
    SeekCombo->setInsertPolicy(QComboBox::NoInsert);
    SeekCombo->setCompleter(nullptr); // the list follows the search; no inline completion
    SeekCombo->setToolTip(QStringLiteral("Suchbegriff eingeben: Name oder Bestandteil suchen"));
    HouseCombo = new QComboBox(this);
    HouseCombo->setObjectName(QStringLiteral("HouseCombo"));
    HouseCombo->setToolTip(
        QStringLiteral("nach Geb\u00E4ude einschr\u00E4nken: Geb\u00E4ude ausw\u00E4hlbar"));
    HouseCombo->hide();
    InHouseLabel = new QLabel(QStringLiteral("in"), this);
    InHouseLabel->hide();
    InSysLabel = new QLabel(QStringLiteral("von"), this);
    SysCombo = new QComboBox(this);
    SysCombo->setObjectName(QStringLiteral("SysCombo"));
    SysCombo->setToolTip(
        QStringLiteral("nach Schlie\u00DFanlage einschr\u00E4nken: Schlie\u00DFanlage ausw\u00E4hlbar"));
    Grid = newCardGridView(m_grid, this, QStringLiteral("Grid"));
    setCardGridPainting(Grid, {0xC56A31, {}, false});
    // The grey hint inside the empty search box; clicks go through to the box.
    m_hint = new QLabel(SeekCombo->lineEdit());
    m_hint->setObjectName(QStringLiteral("SeekHint"));
    m_hint->setStyleSheet(QStringLiteral("color: #808080; background: transparent;"));
    m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_hint->move(4, 2);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(CaptionLabel, 0, 0);
    layout->addWidget(SeekCombo, 0, 1);
    layout->addWidget(InSysLabel, 1, 0);
    layout->addWidget(SysCombo, 1, 1);
    layout->addWidget(InHouseLabel, 2, 0);
    layout->addWidget(HouseCombo, 2, 1);
    layout->addWidget(Grid, 3, 0, 1, 2);
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(3, 1);
    // Starts with the key-system box hidden and unfilled; its choices are loaded when
    // showKeySystemBox(true) is called.
    showKeySystemBox(false);
    // editTextChanged covers both typing and picking an entry, because picking puts the entry's
    // text into the line edit. The hint follows the text even while m_filling is set; the refresh
    // is held back then, and also while the box is disabled.
    connect(SeekCombo, &QComboBox::editTextChanged, this, [this] {
        m_hint->setVisible(SeekCombo->currentText().isEmpty());
        if (!m_filling && SeekCombo->isEnabled()) refresh();
    });
    connect(SysCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling && SysCombo->isEnabled()) refresh();
    });
    connect(HouseCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling && HouseCombo->isEnabled()) refresh();
    });
    ListingPopup = new QMenu(this);
    SeekBuildings1 = ListingPopup->addAction(QStringLiteral("nach Geb\u00E4ude einschr\u00E4nken"));
    SeekBuildings1->setObjectName(QStringLiteral("SeekBuildings1"));
    SeekBuildings1->setCheckable(true);
    SeekBuildings1->setVisible(false);
    // triggered comes from the user's click and not from setChecked(), so the check marks set in
    // listingPopupPopup() and restrictToBuilding() do not call back into here.
    connect(SeekBuildings1, &QAction::triggered, this, [this](bool checked) { restrictToBuilding(checked); });
    // The popup belongs to the top of the frame (captions and boxes), not to the grid.
    for (QWidget* w : {static_cast<QWidget*>(CaptionLabel), static_cast<QWidget*>(InHouseLabel),
                       static_cast<QWidget*>(InSysLabel)}) {
        // Labels have no context menu of their own, so the request arrives as a signal. The entry
        // is brought up to date before the popup opens, and without the offer no popup opens,
        // since its single entry would be hidden.
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this, [this, w](const QPoint& at) {
            listingPopupPopup();
            if (m_buildingOffered) ListingPopup->popup(w->mapToGlobal(at));
        });
    }
    setTexts();
}

// Switching the offer on just makes the popup entry available. Switching it off also resets and
// hides the building box, which refreshes the list if the box was shown.
void TListingGridFrame::offerBuildingRestriction(bool on) {
    m_buildingOffered = on;
    if (!on) restrictToBuilding(false);
}

void TListingGridFrame::listingPopupPopup() {
    SeekBuildings1->setVisible(m_buildingOffered);
    // isVisibleTo() asks whether the box itself is hidden within the frame. isVisible() would also
    // be false while the whole frame is off screen, and the check mark would then be wrong.
    SeekBuildings1->setChecked(HouseCombo->isVisibleTo(this));
}

// Order matters here: the box is filled or reset with m_filling set, then shown or hidden, and the
// refresh comes last, because chosenBuilding() reads both the box's visibility and its entry. A
// call that changes nothing in the visibility does not refresh.
void TListingGridFrame::restrictToBuilding(bool on) {
    on = on && m_buildingOffered;
    const bool was = HouseCombo->isVisibleTo(this);
    m_filling = true;
    if (on) {
        assignComboItemsKeepSelection(HouseCombo, buildingFilterChoices(true));
        if (HouseCombo->currentIndex() < 0) HouseCombo->setCurrentIndex(0);
    } else if (HouseCombo->count() > 0) {
        // Back to the first entry before hiding, so that the next showing, which keeps the
        // selection, does not bring the old building back.
        HouseCombo->setCurrentIndex(0);
    }
    m_filling = false;
    HouseCombo->setVisible(on);
    InHouseLabel->setVisible(on);
    SeekBuildings1->setChecked(on);
    // Hiding a chosen building lists every item again.
    if (was != on) refresh();
}

int64_t TListingGridFrame::chosenBuilding() const {
    if (!HouseCombo->isVisibleTo(this) || HouseCombo->currentIndex() < 0) return 0;
    return getComboSelectedObject(HouseCombo, 0);
}

// With building 7 chosen, an item whose building is 7 stays and one with 0 or 8 goes.
// kAllKeySystems serves here as the choice "without a building", so then the item with 0 stays and
// the other two go.
bool TListingGridFrame::keepsItem(int64_t item) const {
    const int64_t building = chosenBuilding();
    if (building == 0) return true;
    const int64_t own = buildingOfItem(item);
    return building == kAllKeySystems ? own == 0 : own == building;
}

void TListingGridFrame::setTexts() {
    SetComponentText(m_hint, UnitCV100::GetText(124), kLangCurrent);
    m_hint->adjustSize();
    // "show all" in the new language lists what it listed.
    const bool filling = std::exchange(m_filling, true);
    // Replacing the first entry can change the edit text when that entry is the current one, which
    // would start a refresh; m_filling holds it back.
    retextSeekBoxFirstEntry(SeekCombo, UnitCV100::GetText(70));
    // The earlier value is put back instead of false, so that a call made during a fill leaves
    // that fill's guard in place.
    m_filling = filling;
}

// Fills or hides the box without refreshing; a caller that wants the list to follow calls
// refresh() itself. A hidden box counts as kAllKeySystems in refresh().
void TListingGridFrame::showKeySystemBox(bool on) {
    SysCombo->setVisible(on);
    InSysLabel->setVisible(on);
    if (!on) return;
    m_filling = true;
    assignComboItemsKeepSelection(SysCombo, keySystemChoices(true));
    m_filling = false;
}

void TListingGridFrame::refresh() {
    // The number is taken before the key system is read and compared before the fill starts. If
    // another refresh() or a clearList() raised m_generation in between, this call gives up and
    // leaves the grid to the newer one.
    const int32_t generation = ++m_generation;
    const int64_t keySystem =
        SysCombo->isVisibleTo(this) ? getComboSelectedObject(SysCombo, kAllKeySystems) : kAllKeySystems;
    if (!m_fill || generation != m_generation) return;
    m_filling = true;
    // The fill may call setSeekChoices() from inside; the text changes this causes do not start a
    // second refresh, because m_filling is set for the whole fill.
    m_fill(m_grid, SeekCombo->currentText(), keySystem);
    m_filling = false;
    sizeCardGridColumns(Grid);
}

void TListingGridFrame::setSeekChoices(const QStringList& names) {
    // The typed text and the caret stay; the box does not refresh while its list is replaced.
    const bool filling = std::exchange(m_filling, true);
    // Text and caret are read before clear(), which empties the edit line of an editable box.
    const QString typed = SeekCombo->currentText();
    const int caret = SeekCombo->lineEdit()->cursorPosition();
    SeekCombo->clear();
    SeekCombo->addItem(UnitCV100::GetText(70));
    SeekCombo->addItems(names);
    // The match is exact and case-sensitive. Without a match the result is -1, and the box then
    // has no current entry.
    const int chosen = SeekCombo->findText(typed, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    SeekCombo->setCurrentIndex(chosen);
    // Setting the index overwrites the edit text, so the typed text goes back after it, and the
    // caret last, because setting the text moves the caret.
    SeekCombo->setEditText(typed);
    SeekCombo->lineEdit()->setCursorPosition(caret);
    m_hint->setVisible(typed.isEmpty());
    m_filling = filling;
}

void TListingGridFrame::clearList() {
    // Raising the generation makes a refresh that has not yet reached its fill drop out, so the
    // grid stays empty.
    ++m_generation;
    clearGrid(m_grid);
}

} // namespace clavora
