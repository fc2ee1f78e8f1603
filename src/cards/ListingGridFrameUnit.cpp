// The search-and-grid frame.
#include "cards/ListingGridFrameUnit.h"

#include "cards/CardGridUnit.h"
#include "domain/UnitCV100Globals.h"
#include "foundation/LngUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/UnitCV100WinLists.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

#include <utility>

namespace clavora {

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
    layout->addWidget(HouseCombo, 2, 1);
    layout->addWidget(Grid, 3, 0, 1, 2);
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(3, 1);
    showKeySystemBox(false);
    connect(SeekCombo, &QComboBox::editTextChanged, this, [this] {
        m_hint->setVisible(SeekCombo->currentText().isEmpty());
        if (!m_filling && SeekCombo->isEnabled()) refresh();
    });
    connect(SysCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling && SysCombo->isEnabled()) refresh();
    });
    setTexts();
}

void TListingGridFrame::setTexts() {
    SetComponentText(m_hint, UnitCV100::GetText(124), kLangCurrent);
    m_hint->adjustSize();
}

void TListingGridFrame::showKeySystemBox(bool on) {
    SysCombo->setVisible(on);
    InSysLabel->setVisible(on);
    if (!on) return;
    m_filling = true;
    assignComboItemsKeepSelection(SysCombo, keySystemChoices(true));
    m_filling = false;
}

void TListingGridFrame::refresh() {
    const int32_t generation = ++m_generation;
    const int64_t keySystem =
        SysCombo->isVisibleTo(this) ? getComboSelectedObject(SysCombo, kAllKeySystems) : kAllKeySystems;
    if (!m_fill || generation != m_generation) return;
    m_filling = true;
    m_fill(m_grid, SeekCombo->currentText(), keySystem);
    m_filling = false;
    sizeCardGridColumns(Grid);
}

void TListingGridFrame::setSeekChoices(const QStringList& names) {
    // The typed text and the caret stay; the box does not refresh while its list is replaced.
    const bool filling = std::exchange(m_filling, true);
    const QString typed = SeekCombo->currentText();
    const int caret = SeekCombo->lineEdit()->cursorPosition();
    SeekCombo->clear();
    SeekCombo->addItem(UnitCV100::GetText(70));
    SeekCombo->addItems(names);
    const int chosen = SeekCombo->findText(typed, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    SeekCombo->setCurrentIndex(chosen);
    SeekCombo->setEditText(typed);
    SeekCombo->lineEdit()->setCursorPosition(caret);
    m_hint->setVisible(typed.isEmpty());
    m_filling = filling;
}

void TListingGridFrame::clearList() {
    ++m_generation;
    clearGrid(m_grid);
}

} // namespace clavora
