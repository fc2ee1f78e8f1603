// The groups card.
#include "cards/FrameGroupsUnit.h"

#include "cards/LinkingFrameUnit.h"
#include "cards/ListingFrameUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/LngUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ButtonRowUnit.h"
#include "shell/UnitCV100WinLists.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/ZoomUnit.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace clavora {

namespace {

// German source texts of one link frame, kept as plain pointers to UTF-16 text. The struct owns
// nothing, so it is filled with string literals, which stay valid for the whole run.
struct TLinkFrameTexts {
    const char16_t* title;
    const char16_t* hint;
    const char16_t* gotoItem;
};

// A sheet of the page control with a link frame that fills it.
TLinkingFrame* newLinkSheet(QTabWidget* tabs, QWidget*& sheet, const QString& name, const QString& caption,
                            int linkClass) {
    // The sheet starts without a parent and addTab hands it to the page control, which then owns
    // it; the frame in turn belongs to the sheet. The caller gets the sheet back through the
    // reference and later finds its tab with indexOf, so no code depends on the order of the tabs.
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

// Each call starts again from the German literals and not from the text on screen, so it can be
// repeated after a change of language.
void setFrameTexts(TLinkingFrame* frame, const TLinkFrameTexts& t) {
    SetComponentText(frame->TitleLabel, QString::fromUtf16(t.title), kLangGerman);
    frame->Listbox->setToolTip(TranslateText(QString::fromUtf16(t.hint), kLangGerman).Text);
    SetComponentText(frame->Goto1, QString::fromUtf16(t.gotoItem), kLangGerman);
}

} // namespace

TFrameGroups::TFrameGroups(QWidget* parent)
    : TFrameMother(pgGroups, std::make_unique<TGroupsCardService>(), parent) {
    setObjectName(QStringLiteral("FrameGroups"));

    // Captions stand in column 0 and inputs in column 1. Only column 1 stretches, so extra width
    // goes to the inputs.
    auto* grid = new QGridLayout(EdContent);
    grid->setContentsMargins(zoomX(8), zoomY(8), zoomX(16), zoomY(8));
    grid->setHorizontalSpacing(zoomX(8));
    NameLabel = new QLabel(QStringLiteral(" Gruppe:"), EdContent);
    NameEd = new QLineEdit(EdContent);
    NameEd->setObjectName(QStringLiteral("NameEd"));
    NameEd->setToolTip(QStringLiteral("Bezeichnung"));
    KeysystemLabel = new QLabel(QStringLiteral(" Schlie\u00DFanlage:"), EdContent);
    KeysystemCombo = new QComboBox(EdContent);
    KeysystemCombo->setObjectName(QStringLiteral("KeysystemCombo"));
    RemLabel = new QLabel(QStringLiteral(" Bemerkung:"), EdContent);
    RemMemo = new QPlainTextEdit(EdContent);
    RemMemo->setObjectName(QStringLiteral("RemMemo"));
    RemMemo->setMinimumHeight(zoomY(60));
    RemMemo->setMaximumHeight(zoomY(90));
    grid->addWidget(NameLabel, 0, 0);
    grid->addWidget(NameEd, 0, 1);
    grid->addWidget(KeysystemLabel, 1, 0);
    grid->addWidget(KeysystemCombo, 1, 1);
    grid->addWidget(RemLabel, 2, 0, Qt::AlignTop);
    grid->addWidget(RemMemo, 2, 1);
    grid->setColumnStretch(1, 1);
    watchReadOnlyTyping(NameEd);

    LinkPageControl = new QTabWidget(this);
    LinkPageControl->setObjectName(QStringLiteral("LinkPageControl"));
    LinkSubgroupsFrame = newLinkSheet(LinkPageControl, LinkSubgroupsSheet, QStringLiteral("LinkSubgroups"),
                                      QStringLiteral("Untergruppen"), rcGroup);
    LinkSubgroupsFrame->OneWay = true; // only the upper group lists the lower one
    LinkCylsFrame = newLinkSheet(LinkPageControl, LinkCylsSheet, QStringLiteral("LinkCyls"),
                                 QStringLiteral("Zylinder"), rcCylinder);
    KeysPageControl = new QTabWidget(this);
    KeysPageControl->setObjectName(QStringLiteral("KeysPageControl"));
    LinkKeysFrame = newLinkSheet(KeysPageControl, LinkKeysSheet, QStringLiteral("LinkKeys"),
                                 QStringLiteral("Gruppenschl\u00FCssel"), rcKey);
    // This loop has to follow the creation of all three link frames, since it connects to the
    // objects themselves. The lambda captures the frame pointer by value, so each edit button
    // keeps its own frame after the loop has moved on.
    for (TLinkingFrame* frame : linkFrames())
        connect(frame, &TLinkingFrame::editRequested, this,
                [this, frame] { (void)linkFrameEdBtnClick(frame); });
    LinkPageControl->setCurrentWidget(LinkSubgroupsSheet);

    // The list shows its key-system box.
    ListingFrame->setBuildingRestriction(false);
    ListingFrame->SysCombo->show();
    ListingFrame->InSysLabel->show();
    // The boxes are filled before setTexts runs, because setTexts refills them only when the
    // card's box already has entries.
    fillKeySystemCombo();

    // A virtual call inside a constructor reaches this class's own version, which here sets the
    // fields to read-only before the card is first shown.
    setViewMode();
    setTexts();
    translateNewComponents();
    layoutCard();
}

TFrameGroups::~TFrameGroups() = default;

// Left the list over the group keys, right the buttons and the fields over the links; the
// list and the right column share the width half and half, the fields take what they need and
// the two page controls the rest of the height.
void TFrameGroups::layoutCard() {
    const int h = height();
    const auto [gapY, rightX, rightW, panelY] = layoutHalves(KeysPageControl);
    // The panel is as high as its content wants, plus the frame line at the top and at the bottom.
    const int panelH = EdContent->sizeHint().height() + 2 * EdPanel->frameWidth();
    EdPanel->setGeometry(rightX, panelY, rightW, panelH);
    const int linkY = panelY + panelH + gapY;
    // The links take what is left below the panel. With h 600, panelY 40, panelH 150 and gapY 8,
    // linkY is 198 and the height 600 - 198 - 8 = 394. In a card only 150 high the result would be
    // -56, so it is held at 0.
    LinkPageControl->setGeometry(rightX, linkY, rightW, std::max(h - linkY - gapY, 0));
    // The links keep their heads and three rows; a card lower than that asks the window for
    // the room (it scrolls there).
    setMinimumHeight(std::max(3 * gapY + ListingFrame->leastHeight() + KeysPageControl->minimumSizeHint().height(),
                              linkY + LinkPageControl->minimumSizeHint().height() + gapY));
}

// ---------------------------------------------------------------------------------------------
// Set-up and texts

void TFrameGroups::initFrame() {
    TFrameMother::initFrame();
    ListingFrame->applyZoom();
    // The card is placed by computed pixel positions and not by a Qt layout, so the zoomer calls
    // layoutCard to work them out again.
    zoomForm(this, 2, [this](TFormZoomer*) { layoutCard(); });
    for (QWidget* w : {static_cast<QWidget*>(KeysPageControl), static_cast<QWidget*>(EdPanel),
                       static_cast<QWidget*>(LinkPageControl)})
        setZoomMode(w, 2);
    LinkPageControl->setCurrentWidget(LinkSubgroupsSheet);
    fillKeySystemCombo();
    // The print entry is hidden to match printListOf, which prints nothing on this card.
    PrintList1->setVisible(false);
    setViewMode();
    setTexts();
}

// Returns false for either value of the argument: the groups card has no list to print.
bool TFrameGroups::printListOf(bool preselectSpreadsheet) {
    (void)preselectSpreadsheet;
    return false;
}

void TFrameGroups::setTexts() {
    SetComponentText(ListingFrame->CaptionLabel, QStringLiteral("Schlie\u00DFgruppen"), kLangGerman);
    ListingFrame->setTexts();
    // The mark is part of the caption text itself. It is therefore read from the old caption
    // before the new text replaces it, and then put into the new one.
    const int cyls = LinkPageControl->indexOf(LinkCylsSheet);
    const bool marked = isTabCaptionMarked(LinkPageControl->tabText(cyls));
    LinkPageControl->setTabText(cyls, markedTabCaption(classWord(rcCylinder, true).Text, marked));
    setFrameTexts(LinkSubgroupsFrame, {u"direkt untergeordnete Gruppen",
                                       u"ohne die Untergruppen der Untergruppen", u"zur Gruppe wechseln"});
    setFrameTexts(LinkCylsFrame, {u"direkt zugeh\u00F6rige Zylinder", u"ohne Zylinder von Untergruppen",
                                  u"zum Zylinder wechseln"});
    setFrameTexts(LinkKeysFrame, {u"Schl\u00FCssel, der diese gesamte Gruppe schlie\u00DFt",
                                  u"ohne Schl\u00FCssel aus Untergruppen", u"zum Schl\u00FCssel wechseln"});
    const auto german = [](const char16_t* text) {
        return TranslateText(QString::fromUtf16(text), kLangGerman).Text;
    };
    LinkPageControl->setTabText(LinkPageControl->indexOf(LinkSubgroupsSheet), german(u"Untergruppen"));
    KeysPageControl->setTabText(KeysPageControl->indexOf(LinkKeysSheet), german(u"Gruppenschl\u00FCssel"));
    // The search boxes' first entry ("show all") in the language in use.
    for (TLinkingFrame* frame : linkFrames())
        retextSeekBoxFirstEntry(frame->SeekCombo, UnitCV100::GetText(70));
    // The key-system boxes name "all" and "none" in the language in use.
    if (KeysystemCombo->count() > 0) fillKeySystemCombo();
    arrangeButtons();
}

void TFrameGroups::refillChoiceBoxes() {
    fillKeySystemCombo();
}

// Refills the card's key-system box and the filter box of the list. The selection is carried over
// by the id of the system and not by its position: if system 12 moves from row 3 to row 4 because
// another was added, it is still the chosen one afterwards. The two boxes get different choice
// lists, set by the flag of keySystemChoices.
void TFrameGroups::fillKeySystemCombo() {
    const int64_t selected = getComboSelectedObject(KeysystemCombo, 0);
    const TChoiceList choices = keySystemChoices(false);
    fillComboAndSelectObject(KeysystemCombo, &choices, selected);
    QComboBox* filter = ListingFrame->SysCombo;
    // Without the blocker, refilling the filter would send index changes to whatever listens to
    // the box, though the user has chosen nothing. It holds until the end of the method.
    const QSignalBlocker block(filter);
    assignComboItemsKeepSelection(filter, keySystemChoices(true));
}

// ---------------------------------------------------------------------------------------------
// States

void TFrameGroups::setFieldsInput(bool input) {
    // Text fields become read-only instead of disabled, so their content can still be selected and
    // copied in view mode. A combo box has no read-only state in Qt, so it is disabled.
    NameEd->setReadOnly(!input);
    setInputOrViewMode(NameEd, input);
    RemMemo->setReadOnly(!input);
    setInputOrViewMode(RemMemo, input);
    KeysystemCombo->setEnabled(input);
    setInputOrViewMode(KeysystemCombo, input);
}

// Runs from the constructor, initFrame, clearCard and showItem, so it must stay harmless when
// repeated. It leaves the contents of the fields alone.
void TFrameGroups::setViewMode() {
    TFrameMother::setViewMode();
    ListingFrame->setEnabled(true);
    showStateButtons();
    setFieldsInput(false);
}

void TFrameGroups::setEditMode() {
    TFrameMother::setEditMode();
    // The list is locked while editing, so that no other group can be picked there under unsaved
    // input.
    ListingFrame->setEnabled(false);
    showStateButtons();
    setFieldsInput(true);
    // A frame whose links are already being edited is skipped; the call would put it back into
    // view mode.
    for (TLinkingFrame* frame : linkFrames())
        if (!frame->isEditMode()) frame->setViewMode(true); // the edit buttons
    // The focus comes last, when the name field already accepts input.
    NameEd->setFocus();
}

// Empties fields, links and tab marks. m_keySystem is deliberately not touched here, so newRecord
// can still propose the system of the group shown last.
void TFrameGroups::clearCard() {
    TFrameMother::clearCard();
    NameEd->clear();
    RemMemo->clear();
    if (KeysystemCombo->count() > 0) KeysystemCombo->setCurrentIndex(0);
    setViewMode();
    // Group 0 and system 0 detach the link frames from the former group before their lists are
    // emptied.
    setLinkItems(0, 0);
    for (TLinkingFrame* frame : linkFrames()) frame->clearLinks();
    for (QTabWidget* tabs : {LinkPageControl, KeysPageControl})
        for (int i = 0; i < tabs->count(); ++i)
            tabs->setTabText(i, markedTabCaption(tabs->tabText(i), false));
}

// The record is loaded before anything on the card changes, so an id without a group leaves the
// fields, the links and the current item as they were.
void TFrameGroups::showItem(int64_t id) {
    const TGroupFields f = groups().load(id);
    if (f.name.isEmpty()) return; // no group (also id 0): the card stays as it is
    TFrameMother::showItem(id);
    setViewMode();
    NameEd->setText(f.name);
    // The index is looked up in the entries the box holds at this moment, so it fits the box even
    // after a refill.
    const TChoiceList systems = comboEntries(KeysystemCombo);
    KeysystemCombo->setCurrentIndex(choiceIndexForId(systems, f.keySystem));
    RemMemo->setPlainText(f.remark);
    // Remembered for newRecord, which proposes this system for the next new group.
    m_keySystem = f.keySystem;
    // The frames must know group and system first: showLinks and fillHouseCombo take no arguments
    // and so depend on what was set here.
    setLinkItems(id, f.keySystem);
    for (TLinkingFrame* frame : linkFrames()) {
        frame->setViewMode(false);
        frame->showLinks();
        frame->fillHouseCombo();
    }
    // Comes last because it decides by the marks in the tab captions.
    followLinks();
}

// The page with links comes to the front when the shown one has none.
void TFrameGroups::followLinks() {
    // Switches only when the page in front has no mark and the other one has. With both marked or
    // both unmarked, the user's page stays. Only the subgroup and cylinder pages take part, as the
    // group keys have a page control of their own.
    const bool subMarked =
        isTabCaptionMarked(LinkPageControl->tabText(LinkPageControl->indexOf(LinkSubgroupsSheet)));
    const bool cylMarked =
        isTabCaptionMarked(LinkPageControl->tabText(LinkPageControl->indexOf(LinkCylsSheet)));
    QWidget* current = LinkPageControl->currentWidget();
    if (current == LinkSubgroupsSheet && !subMarked && cylMarked)
        LinkPageControl->setCurrentWidget(LinkCylsSheet);
    else if (current == LinkCylsSheet && !cylMarked && subMarked)
        LinkPageControl->setCurrentWidget(LinkSubgroupsSheet);
}

// Gives all link frames the same group and key system. Group 0 stands for a new group that has no
// id yet.
void TFrameGroups::setLinkItems(int64_t group, int64_t keySystem) {
    for (TLinkingFrame* frame : linkFrames()) frame->setItem(group, keySystem);
}

// ---------------------------------------------------------------------------------------------
// The calls into the rules

bool TFrameGroups::newRecord() {
    // When the base card refuses the new record, the method stops before it changes the key system
    // or the link frames.
    if (!TFrameMother::newRecord()) return false;
    const TChoiceList systems = comboEntries(KeysystemCombo);
    // A new group starts in the key system of the group shown last: after a group of system 12,
    // the box stands on 12 again.
    KeysystemCombo->setCurrentIndex(choiceIndexForId(systems, m_keySystem));
    setLinkItems(0, m_keySystem);
    for (TLinkingFrame* frame : linkFrames()) frame->fillHouseCombo();
    return true;
}

// Starts editing the links of one frame, and only while the card itself is being edited. Every
// check stands before the first change, so a refusal by the database access or by the rules leaves
// card and frame untouched. Without shell services the access check is left out.
bool TFrameGroups::linkFrameEdBtnClick(TLinkingFrame* frame) {
    if (!isEditing() || !frame) return false;
    if (TShellServices* s = shellServices(); s && !s->checkExclusiveDBAccess()) return false;
    // Read from the box and not from m_keySystem, since the user may have chosen another system
    // during this edit.
    const int64_t keySystem = getComboSelectedObject(KeysystemCombo, 0);
    if (!groups().beginLinkEdit(keySystem)) return false;
    // The candidates are those of the key system: it stays as it is while links are edited.
    KeysystemCombo->setEnabled(false);
    // For a new group the id must be 0, or the links would be tied to whatever currentItem
    // returns. The system is set before the frame's box is filled and its editing starts.
    setLinkItems(editState() == csNew ? 0 : currentItem(), keySystem);
    frame->fillHouseCombo();
    frame->setEditMode();
    frame->startEdit(0);
    return true;
}

// The values are passed by position as name, key system and remark, so this order must match
// TGroupFields. A box without a selection gives key system 0.
TGroupFields TFrameGroups::readFields() const {
    return {NameEd->text(), getComboSelectedObject(KeysystemCombo, 0), RemMemo->toPlainText()};
}

TCardSaveRequest TFrameGroups::readCard() {
    // Id 0 marks a group that is still to be created, by the same rule as in linkFrameEdBtnClick.
    const int64_t id = editState() == csNew ? 0 : currentItem();
    // Only collects the input; nothing is written here. The request starts with the fields, and
    // the link lists are added to it below.
    TCardSaveRequest request = TGroupsCardService::request(id, readFields());
    // The frames being edited; the others are not written.
    for (TLinkingFrame* frame : linkFrames())
        if (std::optional<TCardLinkList> list = frame->linksToSave(id))
            request.links.push_back(std::move(*list));
    return request;
}

QWidget* TFrameGroups::nameField() const {
    return NameEd;
}

} // namespace clavora
