// The cylinders card.
#include "cards/FrameCylsUnit.h"

#include "cards/CardGridUnit.h"
#include "cards/DefectCylUnit.h"
#include "cards/FieldRowsUnit.h"
#include "cards/FittingTabsUnit.h"
#include "cards/LinkingFrameUnit.h"
#include "cards/ListingFrameUnit.h"
#include "cards/PinningFormUnit.h"
#include "database/HolderUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ButtonRowUnit.h"
#include "shell/SubsystemHooksUnit.h"
#include "shell/UnitCV100WinLists.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/ZoomUnit.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace clavora {

using FrameCylsUnit::GetText;

namespace {

// Shows, edits and prints cylinders with their links to doors, groups and keys and the grid of
// their holders. showItem loads a record into the fields, the pinning, the link frames and
// m_owners, whose entries match the grid rows from row 1 on. Editing unlocks the fields,
// linkFrameEdBtnClick opens a link frame, and readCard gathers fields, changed pinning and links
// into one save request. Retiring, revoking and marking call the service at once and then run
// showItem, so that the card shows what is stored. m_keySystem carries the last key system over to
// the next new cylinder.
TLinkingFrame* newLinkSheet(QTabWidget* tabs, QWidget*& sheet, const QString& name, const QString& caption,
                            int linkClass) {
    sheet = new QWidget;
    sheet->setObjectName(name + QStringLiteral("Sheet"));
    tabs->addTab(sheet, caption);
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* frame = new TLinkingFrame(sheet);
    frame->setObjectName(name + QStringLiteral("Frame"));
    layout->addWidget(frame);
    frame->initFrame();
    frame->LinkClass = linkClass;
    return frame;
}

QLineEdit* edit(const char* name, QWidget* parent, const QString& hint = {}) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    if (!hint.isEmpty()) e->setToolTip(hint);
    return e;
}

// Gives the id of the door being edited on its own page, or 0 when there is no shell, no such page
// or no editing in progress.
int64_t doorEditedOnItsPage() {
    TShellServices* s = shellServices();
    TPageFrame* page = s ? s->getFrameOfClass(rcDoor) : nullptr;
    return page && page->isEditing() ? page->currentItem() : 0;
}

} // namespace

TFrameCyls::TFrameCyls(QWidget* parent)
    : TFrameMother(pgCylinders, std::make_unique<TCylindersCardService>(), parent) {
    setObjectName(QStringLiteral("FrameCyls"));
    // The service gets a function and not a value, because the state of the door page changes
    // while this card lives.
    cyls().doorInEdit = [] { return doorEditedOnItsPage(); };

    auto* grid = new QGridLayout(EdContent);
    grid->setContentsMargins(zoomX(8), zoomY(8), zoomX(16), zoomY(8));
    grid->setHorizontalSpacing(zoomX(8));
    grid->setVerticalSpacing(zoomY(4));
    NameLabel = new QLabel(QStringLiteral("Zylinder:"), EdContent);
    NameEd = edit("NameEd", EdContent);
    Name2Ed = edit("Name2Ed", EdContent);
    Name2Ed->setPlaceholderText(QStringLiteral("[Zusatzbezeichnung]"));
    KeySystemLabel = new QLabel(QStringLiteral("Schlie\u00DFanlage:"), EdContent);
    KeysystemCombo = new QComboBox(EdContent);
    KeysystemCombo->setObjectName(QStringLiteral("KeysystemCombo"));
    PosEd = edit("PosEd", EdContent);
    CylLenEd = edit("CylLenEd", EdContent, QStringLiteral("Zylinderl\u00E4nge A / B"));
    CylTypeEd = edit("CylTypeEd", EdContent, QStringLiteral("Ausf\u00FChrung / Artikel"));
    OFlEd = edit("OFlEd", EdContent, QStringLiteral("Oberfl\u00E4che"));
    LockLabel = new QLabel(QStringLiteral("Schlie\u00DFung:"), EdContent);
    LockNrEd = edit("LockNrEd", EdContent, QStringLiteral("Schlie\u00DFungsnummer"));
    LockTypCombo = new QComboBox(EdContent);
    LockTypCombo->setObjectName(QStringLiteral("LockTypCombo"));
    CountEd = edit("CountEd", EdContent, QStringLiteral("Bestand / Gesamtmenge"));
    TotalEd = edit("TotalEd", EdContent);
    TotalEd->setMaxLength(5);
    RemMemo = new QPlainTextEdit(EdContent);
    RemMemo->setObjectName(QStringLiteral("RemMemo"));
    RemMemo->setMinimumHeight(zoomY(40));
    RemMemo->setMaximumHeight(zoomY(64));
    PinsLabel = new QPushButton(QStringLiteral("Bestiftung:"), EdContent);
    PinsLabel->setObjectName(QStringLiteral("PinsLabel"));
    PinsLabel->setToolTip(QStringLiteral("Zylinderf\u00FCllung"));
    PinsLabel->setFlat(true);
    PinsFrame = new TPinningFrame(EdContent);

    const auto lab = [this](const QString& text) { return new QLabel(text, EdContent); };
    // Made in the order they stand: the language file's texts follow that order.
    QLabel* posLabel = lab(QStringLiteral("Position:"));
    LenLabel = lab(QStringLiteral("L\u00E4nge:"));
    LenLabel->setObjectName(QStringLiteral("LenLabel"));
    QLabel* typeLabel = lab(QStringLiteral("Typ:"));
    QLabel* finishLabel = lab(QStringLiteral("F\u00E4rbung:"));
    QLabel* lockTypeLabel = lab(QStringLiteral("Schlie\u00DFart:"));
    QLabel* countLabel = lab(QStringLiteral("Anzahl:"));
    // Stock and total on one line, or on two where the panel is narrow.
    auto* counts = new QBoxLayout(QBoxLayout::LeftToRight);
    counts->setSpacing(zoomX(8));
    // Stock and total are each a row of their own inside counts. Turning the direction of counts
    // therefore moves whole rows and does not part a field from its words.
    auto* stock = new QHBoxLayout;
    stock->setSpacing(zoomX(8));
    stock->addWidget(CountEd);
    stock->addWidget(lab(QStringLiteral("verf\u00FCgbar")));
    auto* total = new QHBoxLayout;
    total->setSpacing(zoomX(8));
    total->addWidget(lab(QStringLiteral("von insgesamt")));
    total->addWidget(TotalEd);
    total->addWidget(lab(QStringLiteral("St\u00FCck")));
    counts->addLayout(stock);
    counts->addLayout(total);
    QLabel* remLabel = lab(QStringLiteral("Bemerkung:"));
    // Tab follows the fields in the order they were made, which is the order they stand in.
    m_fieldRows = std::make_unique<TFieldRows>(
        grid,
        std::vector<TFieldRows::Line>{
            {{NameLabel, NameEd}, {nullptr, Name2Ed, nullptr, 2, 2}},
            {{KeySystemLabel, KeysystemCombo, nullptr, 1, 3}},
            {{posLabel, PosEd}, {LenLabel, CylLenEd, nullptr, 3}},
            {{typeLabel, CylTypeEd}, {finishLabel, OFlEd, nullptr, 3}},
            {{LockLabel, LockNrEd}, {lockTypeLabel, LockTypCombo, nullptr, 3}},
            {{countLabel, nullptr, counts, 1, 3}},
            {{remLabel, RemMemo, nullptr, 1, 3, Qt::AlignTop}},
            {{PinsLabel, PinsFrame, nullptr, 1, 3, Qt::AlignTop}},
        },
        std::vector<QBoxLayout*>{counts});
    for (QLineEdit* e : {NameEd, Name2Ed, PosEd, CylLenEd, CylTypeEd, OFlEd, LockNrEd, CountEd, TotalEd})
        watchReadOnlyTyping(e);

    // Every tab stays in sight: a caption that does not fit is shortened, its hint names it whole.
    LinkPageControl = new TFittingTabWidget(this);
    LinkPageControl->setObjectName(QStringLiteral("LinkPageControl"));
    LinkDoorsFrame = newLinkSheet(LinkPageControl, LinkDoorsSheet, QStringLiteral("LinkDoors"),
                                  QStringLiteral("T\u00FCren "), rcDoor);
    LinkGroupsFrame = newLinkSheet(LinkPageControl, LinkGroupsSheet, QStringLiteral("LinkGroups"),
                                   QStringLiteral("Schlie\u00DFgruppen "), rcGroup);
    LinkKeysFrame = newLinkSheet(LinkPageControl, LinkKeysSheet, QStringLiteral("LinkKeys"),
                                 QStringLiteral("Schl\u00FCssel"), rcKey);
    // The loop needs all three frames made. Each connection captures its own frame, so the handler
    // knows which sheet asked to be edited.
    for (TLinkingFrame* frame : linkFrames())
        connect(frame, &TLinkingFrame::editRequested, this,
                [this, frame] { (void)linkFrameEdBtnClick(frame); });
    LinkPageControl->setCurrentWidget(LinkDoorsSheet);

    OwnersGrid = newCardGridView(m_ownersGrid, this, QStringLiteral("OwnersGrid"));
    // Without holder entries the one empty row stays plain white, selected or not.
    setCardGridPainting(OwnersGrid, {0x6B2408, {}, true});
    // With this policy Qt builds the context menu from the actions added to the grid, so the order
    // of the addAction calls is the order in the menu.
    OwnersGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    defectCyls1 = new QAction(QStringLiteral("Zylinder ausmustern ..."), OwnersGrid);
    defectCyls1->setObjectName(QStringLiteral("defectCyls1"));
    NotDamaged1 = new QAction(QStringLiteral("Defekt/Verlust widerrufen"), OwnersGrid);
    NotDamaged1->setObjectName(QStringLiteral("NotDamaged1"));
    PrintReceipt1 = new QAction(QStringLiteral("Beleg drucken"), OwnersGrid);
    PrintReceipt1->setObjectName(QStringLiteral("PrintReceipt1"));
    for (QAction* a : {defectCyls1, PrintReceipt1, NotDamaged1}) OwnersGrid->addAction(a);
    connectCommand(defectCyls1, [this] { (void)defectCylsClick(); });
    connectCommand(NotDamaged1, [this] { (void)notDamagedClick(currentCardGridRow(OwnersGrid)); });
    connectCommand(PrintReceipt1, [this] { (void)printOwnerReceipt(currentCardGridRow(OwnersGrid)); });
    connect(OwnersGrid, &QTableView::clicked, this, [this] { updateOwnersMenu(); });
    // A right click brings pressed but not clicked. Without this connection the menu could open
    // with entries enabled for the row chosen before.
    connect(OwnersGrid, &QTableView::pressed, this, [this] { updateOwnersMenu(); });

    ListPopup->addSeparator();
    ViewOnlyCylsWithoutKeys1 =
        ListPopup->addAction(QStringLiteral("nur Zylinder ohne Schlie\u00DFfunktion zeigen"));
    ViewOnlyCylsWithoutKeys1->setObjectName(QStringLiteral("ViewOnlyCylsWithoutKeys1"));
    ViewOnlyCylsWithoutKeys1->setCheckable(true);
    CylCannotKeys1 = ListPopup->addAction(QStringLiteral("diesem Zylinder keine Schl\u00FCssel zuweisen"));
    CylCannotKeys1->setObjectName(QStringLiteral("CylCannotKeys1"));
    CylCannotKeys1->setCheckable(true);
    // Unticked, the filter stays empty and fillList runs without the test, which brings the whole
    // list back.
    connectCommand(ViewOnlyCylsWithoutKeys1, [this] {
        TListingFilter filter;
        if (ViewOnlyCylsWithoutKeys1->isChecked())
            filter = [](int64_t id) {
                // Both kinds of link have to be missing: a cylinder without a key of its own but
                // in one group can still be locked through that group, so it is left out.
                return !mainDB().hasLinksOfClass(id, rcKey) && !mainDB().hasLinksOfClass(id, rcGroup);
            };
        ListingFrame->filter1 = filter;
        ListingFrame->fillList();
    });
    connectCommand(CylCannotKeys1, [this] { (void)cannotKeysClick(); });
    ListPopup->addSeparator();
    // An action group is exclusive by default: ticking one view unticks the other, so setListView
    // need only tick the one it wants.
    auto* views = new QActionGroup(ListPopup);
    ViewCylKS1 = ListPopup->addAction(QStringLiteral("Ansicht: Zylinder und Schlie\u00DFanlage"));
    ViewCylKS1->setObjectName(QStringLiteral("ViewCylKS1"));
    ViewCylLock1 = ListPopup->addAction(QStringLiteral("Ansicht: Zylinder und Schlie\u00DFung"));
    ViewCylLock1->setObjectName(QStringLiteral("ViewCylLock1"));
    for (QAction* a : {ViewCylKS1, ViewCylLock1}) {
        a->setCheckable(true);
        views->addAction(a);
    }
    ViewCylKS1->setChecked(true);
    connectCommand(ViewCylKS1, [this] { setListView(TCylindersCardService::cvKeySystem, true, true); });
    connectCommand(ViewCylLock1, [this] { setListView(TCylindersCardService::cvLockNumber, true, true); });
    Count1 = addListCountEntry(ListPopup, ListingFrame);
    // Tick and state are set afresh at each opening, because a checkable action flips its own tick
    // on a click, whatever becomes of the record.
    connect(ListPopup, &QMenu::aboutToShow, this, [this] {
        CylCannotKeys1->setEnabled(currentItem() != 0 && !isEditing());
        CylCannotKeys1->setChecked(TCylindersCardService::noKeysMarked(currentItem()));
    });
    connect(PinsLabel, &QPushButton::clicked, this, [this] { (void)pinsLabelClick(); });
    // The locking number and the length lead to the stock of such cylinders.
    for (QLabel* l : {LockLabel, LenLabel}) {
        // A QLabel has no clicked signal, so eventFilter watches for the release of the mouse
        // button on these two.
        l->setCursor(Qt::PointingHandCursor);
        l->installEventFilter(this);
    }

    // Several cylinders can be marked and remembered in the basket at once (Ctrl+M).
    ListingFrame->setMultiSelect(true);
    ListingFrame->setBuildingRestriction(true);
    ListingFrame->SysCombo->show();
    ListingFrame->InSysLabel->show();
    // The combo is filled before clearCard, which selects its first entry if there is one.
    // layoutCard closes the set-up since it measures the finished texts.
    fillKeySystemCombo();
    clearCard();
    setTexts();
    translateNewComponents();
    layoutCard();
}

TFrameCyls::~TFrameCyls() = default;

bool TFrameCyls::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == LockLabel || watched == LenLabel) && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The release is swallowed even when the command is not allowed, so the label does nothing
        // else with it. Other events go on to the base class.
        if (commandAllowed()) lockLabelClick(watched == LenLabel);
        return true;
    }
    return TFrameMother::eventFilter(watched, event);
}

void TFrameCyls::lockLabelClick(bool fromLength) {
    int64_t keySystem = getComboSelectedObject(KeysystemCombo, 0);
    // The building entry counts as no key system. With a cylinder shown, 0 stays 0 and asks for
    // those without one; on an empty card it becomes kAllKeySystems, so nothing is narrowed down.
    if (keySystem == kBuildingKeySystemBase) keySystem = 0;
    if (keySystem == 0 && currentItem() == 0) keySystem = kAllKeySystems;
    // Between double quotes: this very number and length ("" empties the overview's box).
    const QString quote = QStringLiteral("\"");
    const QString lockingNumber = quote + LockNrEd->text().trimmed() + quote;
    // A click on the length label hands over number and length, such as "17" and "30/35" with
    // their quotes. A click on the locking label leaves the length without quotes, which is not
    // the same as a quoted empty one.
    const QString length = fromLength ? quote + CylLenEd->text().trimmed() + quote : QString();
    // The form takes no arguments when it opens, so the filters have to be handed over first.
    handoverHooks().presetKeyBoxFilters(rcCylinder, keySystem, 0, lockingNumber, length);
    handoverHooks().openKeyBoxForm();
}

// Left the list over the link pages, right the buttons, the fields and the whereabouts.
void TFrameCyls::layoutCard() {
    const int h = height();
    const auto [gapY, rightX, rightW, panelY] = layoutHalves(LinkPageControl);
    const int ownersMin = zoomY(90);
    // The fields are arranged for the width inside the frame, not for that of the whole panel.
    int inner = rightW - 2 * EdPanel->frameWidth();
    // The upright bar's room is kept whether it shows or not: the fields' arrangement decides
    // whether it shows.
    inner -= EdPanel->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, EdPanel);
    m_fieldRows->arrange(inner);
    // The panel takes its content's height but leaves room for the holders and never goes below
    // 60. With zoomY changing nothing, panelY 60, gapY 12 and a content of 500 including the
    // frame, a card 700 high gives 500, one of 500 gives 326 and one of 200 gives 60. The content
    // height is valid only after arrange above.
    const int panelH = std::min(EdContent->sizeHint().height() + 2 * EdPanel->frameWidth(),
                                std::max(h - panelY - ownersMin - 2 * gapY, zoomY(60)));
    EdPanel->setGeometry(rightX, panelY, rightW, panelH);
    const int ownersY = panelY + panelH + gapY;
    OwnersGrid->setGeometry(rightX, ownersY, rightW, std::max(h - ownersY - gapY, 0));
    sizeCardGridColumns(OwnersGrid);
    // The list and the links keep their heads and three rows, the fields a few lines over the
    // whereabouts; a card lower than that asks the window for the room (it scrolls there).
    setMinimumHeight(std::max(3 * gapY + ListingFrame->leastHeight() + LinkPageControl->minimumSizeHint().height(),
                              panelY + zoomY(60) + gapY + ownersMin + gapY));
}

// ---------------------------------------------------------------------------------------------
// Set-up and texts

void TFrameCyls::initFrame() {
    TFrameMother::initFrame();
    ListingFrame->applyZoom();
    // The user's stored view, neither stored again nor refreshed (the list fills later).
    setListView(TCylindersCardService::storedListView(), false, false);
    // Positions are worked out by hand, so a new zoom factor has to pass through layoutCard.
    zoomForm(this, 2, [this](TFormZoomer*) { layoutCard(); });
    for (QWidget* w : {static_cast<QWidget*>(EdPanel), static_cast<QWidget*>(LinkPageControl),
                       static_cast<QWidget*>(OwnersGrid)})
        setZoomMode(w, 2);
    fillKeySystemCombo();
    setViewMode();
    setTexts();
}

void TFrameCyls::setTexts() {
    SetComponentText(ListingFrame->CaptionLabel, QStringLiteral("Zyl.-Liste"), kLangGerman);
    ListingFrame->setTexts();
    SetComponentText(NameLabel, classWord(rcCylinder, false).Text + QLatin1Char(':'), kLangCurrent);
    // Without a text 45 the label keeps the wording it already has.
    if (const QString lock = GetLngText(45); !lock.isEmpty())
        SetComponentText(LockLabel, lock + QLatin1Char(':'), kLangCurrent);
    const auto tab = [this](QWidget* sheet, const QString& caption) {
        // A tab can carry a mark in its caption. The old caption is asked for it before it is
        // replaced, and the new one takes the mark over; the hint gets the plain caption.
        const int i = LinkPageControl->indexOf(sheet);
        LinkPageControl->setTabText(
            i, markedTabCaption(caption, isTabCaptionMarked(LinkPageControl->tabText(i))));
        LinkPageControl->setTabToolTip(i, caption.trimmed());
    };
    tab(LinkDoorsSheet, TranslateText(QStringLiteral("T\u00FCren"), kLangGerman).Text + QLatin1Char(' '));
    tab(LinkGroupsSheet,
        TranslateText(QStringLiteral("Schlie\u00DFgruppen"), kLangGerman).Text + QLatin1Char(' '));
    // The keys' tab takes its word from classWord, already in the current language, so it does not
    // go through the lambda with its trailing blank.
    const int keys = LinkPageControl->indexOf(LinkKeysSheet);
    LinkPageControl->setTabText(keys, markedTabCaption(classWord(rcKey, true).Text,
                                                       isTabCaptionMarked(LinkPageControl->tabText(keys))));
    LinkPageControl->setTabToolTip(keys, classWord(rcKey, true).Text);
    const auto frameTexts = [](TLinkingFrame* f, const char16_t* title) {
        SetComponentText(f->TitleLabel, QString::fromUtf16(title), kLangGerman);
    };
    frameTexts(LinkDoorsFrame, u"ist in T\u00FCren ...");
    frameTexts(LinkGroupsFrame, u"geh\u00F6rt zur Gruppe");
    frameTexts(LinkKeysFrame, u"wird geschlossen von Gruppen und folgenden Schl\u00FCsseln");
    for (TLinkingFrame* frame : linkFrames())
        retextSeekBoxFirstEntry(frame->SeekCombo, UnitCV100::GetText(70));
    fillKeySystemCombo();
    // The rows kept in m_owners are written once more, so the grid follows the language without
    // asking the service for the holders again.
    cyls().fillHolderGrid(m_ownersGrid, m_owners);
    arrangeButtons();
}

void TFrameCyls::refillChoiceBoxes() {
    fillKeySystemCombo();
}

void TFrameCyls::fillKeySystemCombo() {
    // Remembered before the refill, so that a new set of key systems does not change the choice on
    // the card.
    const int64_t selected = getComboSelectedObject(KeysystemCombo, 0);
    const TChoiceList choices = keySystemChoices(false);
    {
        // Clearing and filling the box would send index changes that no user made. The block ends
        // with the braces, as does the next one for the filter box.
        const QSignalBlocker block(KeysystemCombo);
        fillComboAndSelectObject(KeysystemCombo, &choices, selected);
    }
    {
        QComboBox* filter = ListingFrame->SysCombo;
        const QSignalBlocker block(filter);
        // The list's filter takes its choices with true where the card's own box takes them with
        // false, so the two boxes need not hold the same entries.
        assignComboItemsKeepSelection(filter, keySystemChoices(true));
    }
    QComboBox* houses = ListingFrame->HouseCombo;
    const QSignalBlocker block(houses);
    assignComboItemsKeepSelection(houses, buildingFilterChoices(false));
}

// ---------------------------------------------------------------------------------------------
// States

void TFrameCyls::setFieldsInput(bool input) {
    for (QLineEdit* e : {NameEd, Name2Ed, PosEd, CylLenEd, CylTypeEd, OFlEd, LockNrEd, TotalEd}) {
        e->setReadOnly(!input);
        setInputOrViewMode(e, input);
    }
    // The stock is worked out by availableText and is not read back by readFields, so the field
    // stays closed even during editing and only changes its look.
    CountEd->setReadOnly(true);
    setViewOrLockedMode(CountEd, !input);
    RemMemo->setReadOnly(!input);
    setInputOrViewMode(RemMemo, input);
    for (QComboBox* c : {KeysystemCombo, LockTypCombo}) {
        c->setEnabled(input);
        setInputOrViewMode(c, input);
    }
}

void TFrameCyls::setViewMode() {
    TFrameMother::setViewMode();
    ListingFrame->setEnabled(true);
    showStateButtons();
    // Without a shown cylinder the listed ones can still be printed, so entries in the list are
    // enough to offer the button.
    PrintBtn->setVisible(currentItem() != 0 || ListingFrame->ListBox->count() > 0);
    arrangeButtons();
    setFieldsInput(false);
}

void TFrameCyls::setEditMode() {
    TFrameMother::setEditMode();
    ListingFrame->setEnabled(false);
    showStateButtons();
    setFieldsInput(true);
    // A frame already in edit mode is passed over, which keeps the links being worked on. The
    // others get true here, where showItem passes false.
    for (TLinkingFrame* frame : linkFrames())
        if (!frame->isEditMode()) frame->setViewMode(true);
    // The pinning as stored now (another workstation may have changed it).
    if (editState() == csEditing)
        m_pinText = m_shownPinText = TCylindersCardService::pinningText(currentItem());
    NameEd->setFocus();
}

void TFrameCyls::clearCard() {
    TFrameMother::clearCard();
    for (QLineEdit* e : {NameEd, Name2Ed, PosEd, CylLenEd, CylTypeEd, OFlEd, LockNrEd, CountEd, TotalEd})
        e->clear();
    RemMemo->clear();
    if (KeysystemCombo->count() > 0) KeysystemCombo->setCurrentIndex(0);
    // Rebuilt and not just reset, because showItem may have added a locking type outside these
    // five entries.
    LockTypCombo->clear();
    LockTypCombo->addItems(
        {QString(), QStringLiteral("E"), QStringLiteral("I"), QStringLiteral("M"), QStringLiteral("Z")});
    // Both texts are emptied together: readCard takes any difference between them for a changed
    // pinning.
    m_pinText.clear();
    m_shownPinText.clear();
    PinsFrame->showPinning({});
    setViewMode();
    setLinkItems(0, 0);
    for (TLinkingFrame* frame : linkFrames()) frame->clearLinks();
    // Emptied before the grid is written, so the row checks in the menu and in the commands find
    // no holder left.
    m_owners.clear();
    cyls().fillHolderGrid(m_ownersGrid, m_owners);
}

void TFrameCyls::showItem(int64_t id) {
    // An id that is no cylinder, or no longer one, empties the card instead of leaving the former
    // record on it.
    if (id <= 0 || mainDB().getItemClass(id) != rcCylinder) {
        clearCard();
        return;
    }
    TFrameMother::showItem(id);
    setViewMode();
    const TCylinderFields f = cyls().load(id);
    NameEd->setText(f.name);
    Name2Ed->setText(f.name2);
    KeysystemCombo->setCurrentIndex(choiceIndexForId(comboEntries(KeysystemCombo), f.keySystem));
    PosEd->setText(f.position);
    CylLenEd->setText(f.length);
    CylTypeEd->setText(f.type);
    OFlEd->setText(f.surface);
    LockNrEd->setText(f.lockingNumber);
    // A stored type that is not in the box gets an entry of its own, otherwise the next save would
    // lose it. findText minds the case, so a stored "e" is not taken for "E" and is added.
    if (LockTypCombo->findText(f.lockingType) < 0) LockTypCombo->addItem(f.lockingType);
    LockTypCombo->setCurrentIndex(LockTypCombo->findText(f.lockingType));
    TotalEd->setText(f.total);
    // The stock comes from its own calculation and not from the loaded fields.
    CountEd->setText(TCylindersCardService::availableText(id));
    RemMemo->setPlainText(f.remark);
    // Equal texts mean an unchanged pinning; from here on only pinsLabelClick makes them differ.
    m_pinText = m_shownPinText = TCylindersCardService::pinningText(id);
    PinsFrame->showPinning(m_pinText);
    // Remembered for newRecord, so a new cylinder starts in the key system of the one shown last.
    m_keySystem = f.keySystem;
    // The frames must know the cylinder before showLinks in the loop below can list its links.
    setLinkItems(id, f.keySystem);
    for (TLinkingFrame* frame : linkFrames()) {
        frame->setViewMode(false);
        frame->showLinks();
    }
    LinkDoorsFrame->fillHouseCombo();
    showOwners(id);
    // readCard raises the flag when door links were being edited, and the next showItem reports
    // doors with several cylinders. It is lowered before the message, so the report comes once.
    if (m_reportDoors) {
        m_reportDoors = false;
        const QStringList doors = cyls().doorsWithSeveralCylinders(id);
        if (!doors.isEmpty())
            MsgInfo(GetText(10) + QLatin1Char('\r') + QLatin1Char('\r') + doors.join(u'\r'));
    }
}

void TFrameCyls::showOwners(int64_t cyl) {
    // The rows are kept besides the grid because the menu commands need the whole entry, not just
    // its text. Both are replaced together so that row and entry keep matching.
    m_owners = cyls().holderRows(cyl);
    cyls().fillHolderGrid(m_ownersGrid, m_owners);
    sizeCardGridColumns(OwnersGrid);
    updateOwnersMenu();
}

// The menu's entries for the present row: retiring with a cylinder shown, a receipt and the
// revocation with a holder entry in the row.
void TFrameCyls::updateOwnersMenu() {
    const int row = currentCardGridRow(OwnersGrid);
    // Grid row 0 holds the titles, so row n belongs to m_owners[n - 1]. With three entries rows 1
    // to 3 count; without entries the one empty row 1 is beyond the size 0 and gets no receipt and
    // no revocation.
    const bool entry = row >= 1 && row <= static_cast<int>(m_owners.size());
    defectCyls1->setEnabled(currentItem() != 0);
    PrintReceipt1->setEnabled(entry);
    NotDamaged1->setEnabled(entry);
}

void TFrameCyls::setLinkItems(int64_t cyl, int64_t keySystem) {
    // Doors get 0 where groups and keys get the key system of the cylinder.
    LinkDoorsFrame->setItem(cyl, 0);
    LinkGroupsFrame->setItem(cyl, keySystem);
    LinkKeysFrame->setItem(cyl, keySystem);
}

void TFrameCyls::setListView(int mode, bool remember, bool refresh) {
    // Any unknown mode, such as a stray stored value, becomes the key-system view.
    if (mode != TCylindersCardService::cvLockNumber) mode = TCylindersCardService::cvKeySystem;
    (mode == TCylindersCardService::cvLockNumber ? ViewCylLock1 : ViewCylKS1)->setChecked(true);
    // With the locking number after the TAB the seek text matches it too.
    ListingFrame->searchWholeRow = mode == TCylindersCardService::cvLockNumber;
    // When the service answers false, nothing is stored or refreshed, but the menu tick and the
    // way of searching have already been set to the mode.
    if (!TCylindersCardService::applyListView(mode)) return;
    if (remember) (void)TCylindersCardService::storeListView(mode);
    if (!refresh) return;
    // With a shell every tab is refreshed, not just this list; without one the card refreshes
    // itself.
    if (TShellServices* s = shellServices())
        s->refreshAllTabs(false);
    else
        refreshList();
}

void TFrameCyls::cancelEdit() {
    // Lowered before the base class runs, so that a showItem during the cancelling does not report
    // doors that were never saved.
    m_reportDoors = false;
    TFrameMother::cancelEdit();
}

// ---------------------------------------------------------------------------------------------
// The calls into the rules

bool TFrameCyls::newRecord() {
    // When the base class refuses the new record, key system and link frames stay untouched.
    if (!TFrameMother::newRecord()) return false;
    KeysystemCombo->setCurrentIndex(choiceIndexForId(comboEntries(KeysystemCombo), m_keySystem));
    // There is no cylinder to link yet, hence id 0, but groups and keys are already bound to the
    // key system proposed above.
    setLinkItems(0, m_keySystem);
    for (TLinkingFrame* frame : linkFrames()) {
        frame->setViewMode(true);
        frame->fillHouseCombo();
    }
    return true;
}

bool TFrameCyls::linkFrameEdBtnClick(TLinkingFrame* frame) {
    if (!isEditing() || !frame) return false;
    // Links are edited only with exclusive access to the database. Without a shell there is nobody
    // to ask, and editing goes on.
    if (TShellServices* s = shellServices(); s && !s->checkExclusiveDBAccess()) return false;
    const int64_t keySystem =
        TCylindersCardService::storedKeySystem(getComboSelectedObject(KeysystemCombo, 0));
    // The key system just read is handed to the group and key frames. The box is locked so that it
    // cannot change under links already being chosen; setFieldsInput sets its state anew.
    KeysystemCombo->setEnabled(false);
    setLinkItems(editState() == csNew ? 0 : currentItem(), keySystem);
    frame->fillHouseCombo();
    frame->setEditMode();
    frame->startEdit(0);
    return true;
}

// Takes the texts as typed, without trimming. The key system is the raw entry of the box, which
// callers pass through storedKeySystem where they need the stored form. The stock is left out
// since it is no input.
TCylinderFields TFrameCyls::readFields() const {
    TCylinderFields f;
    f.name = NameEd->text();
    f.name2 = Name2Ed->text();
    f.keySystem = getComboSelectedObject(KeysystemCombo, 0);
    f.position = PosEd->text();
    f.length = CylLenEd->text();
    f.type = CylTypeEd->text();
    f.surface = OFlEd->text();
    f.lockingNumber = LockNrEd->text();
    f.lockingType = LockTypCombo->currentText();
    f.total = TotalEd->text();
    f.remark = RemMemo->toPlainText();
    return f;
}

TCardSaveRequest TFrameCyls::readCard() {
    // Id 0 marks a new cylinder, even if currentItem() still names another.
    const int64_t id = editState() == csNew ? 0 : currentItem();
    // The pinning goes with the save only when it was changed in the dialog.
    TCardSaveRequest request =
        TCylindersCardService::request(id, readFields(), m_pinText != m_shownPinText ? m_pinText : QString());
    // Noted while the door frame is still in edit mode; showItem uses it for its report after the
    // save.
    m_reportDoors = LinkDoorsFrame->isEditMode();
    // A frame that returns no list adds nothing to the request, which is different from adding an
    // empty list of links.
    for (TLinkingFrame* frame : linkFrames())
        if (std::optional<TCardLinkList> list = frame->linksToSave(id))
            request.links.push_back(std::move(*list));
    // A new cylinder hands its key system on to the next one; for an existing one showItem has set
    // m_keySystem.
    if (editState() == csNew) m_keySystem = TCylindersCardService::storedKeySystem(readFields().keySystem);
    return request;
}

QWidget* TFrameCyls::nameField() const {
    return NameEd;
}

bool TFrameCyls::pinsLabelClick(const std::function<int(TPinningForm&)>& run) {
    if (!TCylindersCardService::locksmithOpen()) {
        MsgInfo(GetText(9));
        return false;
    }
    // A click while viewing starts editing first, because setEditMode reads the pinning as stored
    // and the dialog has to begin with that text. If editing cannot start, no dialog opens.
    if (!isEditing() && !startEdit()) return false;
    const QString text = editCylinderPinning(m_pinText, run);
    // An empty answer changes nothing. So a changed pinning is never empty, and readCard can use
    // an empty text to say that there is none to save.
    if (text.isEmpty()) return false;
    m_pinText = text; // stored by the next save
    PinsFrame->showPinning(text);
    // The pinning shown can need another height, so the panel is measured again.
    layoutCard();
    return true;
}

bool TFrameCyls::defectCylsClick(const std::function<int(TDefectCylForm&)>& run) {
    const int64_t cyl = currentItem();
    if (cyl == 0 || cyls().isDenied()) return false;
    // Retiring is booked at once and showItem then reloads the card, which would throw away
    // unsaved input; hence the refusal with a message.
    if (isEditing()) {
        MsgInfo(UnitCV100::GetText(32));
        return false;
    }
    const bool booked = retireCylinder(cyls(), cyl, run);
    // Runs whether or not anything was booked, so that stock and holders match the database.
    showItem(cyl);
    return booked;
}

// The answer tells whether this card knows the command, not whether it succeeded: a refused
// retirement still returns true.
bool TFrameCyls::cardCommand(TCardCommand command) {
    switch (command) {
    case TCardCommand::RetireShownCylinder:
        (void)defectCylsClick();
        return true;
    case TCardCommand::NamesWithLockingNumber:
        // The view is remembered but the lists are not refreshed here, unlike the same choice in
        // the menu.
        setListView(1, true, false);
        return true;
    default:
        return false;
    }
}

bool TFrameCyls::notDamagedClick(int row) {
    const int64_t cyl = currentItem();
    // The row is checked against m_owners before it is used as an index. Row 0, a row past the
    // last entry and a card in editing all end without a message.
    if (cyl == 0 || row < 1 || row > static_cast<int>(m_owners.size()) || isEditing()) return false;
    const bool done = cyls().revoke(cyl, m_owners[size_t(row - 1)]).ok();
    // This replaces m_owners, so row numbers and references from before must not be used after it.
    showItem(cyl);
    return done;
}

bool TFrameCyls::printOwnerReceipt(int row) {
    const int64_t cyl = currentItem();
    if (cyl == 0 || row < 1 || row > static_cast<int>(m_owners.size())) return false;
    // Null means that the entry gives no receipt. The holding belongs to this function and the
    // hook only borrows it, so it ends with the call.
    const std::unique_ptr<TOwnerInfo> holding = cyls().receiptHolding(cyl, m_owners[size_t(row - 1)]);
    if (!holding) return false;
    // The hook's outcome is not looked at: true says that the receipt was handed over, not that it
    // was printed.
    outputHooks().runSingleReceipt(*holding, window());
    return true;
}

bool TFrameCyls::cannotKeysClick() {
    const int64_t cyl = currentItem();
    if (cyl == 0 || isEditing()) return false;
    // The service flips the stored mark. The tick in the menu is not used as input, since
    // aboutToShow reads it back from the record.
    const bool done = cyls().toggleNoKeys(cyl).ok();
    showItem(cyl);
    return done;
}

// The list with the card's own column set: the shown record or the records of the list.
bool TFrameCyls::printListOf(bool preselectSpreadsheet) {
    TRecordListPrint request;
    request.cls = static_cast<uint8_t>(service().recordClass());
    request.shown = currentItem();
    // Without a list of ids listed stays empty, and the request then carries just the shown
    // record, or 0 if there is none.
    if (const auto listed = listedItemIds()) request.listed.assign(listed->begin(), listed->end());
    request.shownChoice = GetText(2);
    request.listedChoice = GetText(3);
    request.failureText = QStringLiteral("Err #54t");
    request.preselectSpreadsheet = preselectSpreadsheet;
    return outputHooks().printRecordList(request, window());
}

} // namespace clavora
