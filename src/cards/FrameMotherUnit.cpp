// The record card base.
#include "cards/FrameMotherUnit.h"

#include "shell/SubsystemHooksUnit.h"

#include "cards/InputFieldsUnit.h"
#include "cards/ListingFrameUnit.h"
#include "cards/MarkedRowsUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ButtonRowUnit.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/ZoomUnit.h"
#include "shell/ScrollingFormUnit.h"

#include <QAction>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <algorithm>

namespace clavora {

namespace {
constexpr int kGap = 4;

// The buttons are made in the order of the row; arrangeButtons sizes and places them.
QToolButton* newSpeedButton(QWidget* bar, const QString& caption, const QString& name, int position) {
    auto* b = new QToolButton(bar);
    b->setObjectName(name);
    b->setText(caption);
    // Raised buttons: a flat one reads as a caption, not as a command.
    b->setAutoRaise(false);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->move(position, 2);
    return b;
}

// A blank, a digit or a letter A-Z/a-z: what a user types when he means to edit.
bool isEditingKey(const QString& text) {
    if (text.size() != 1) return false;
    const char16_t c = text.at(0).unicode();
    return c == u' ' || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}
} // namespace

TFrameMother::TFrameMother(int page, std::unique_ptr<TRecordCardService> service, QWidget* parent)
    : QWidget(parent), m_page(page), m_service(std::move(service)) {
    setObjectName(QStringLiteral("FrameMother"));
    installEventFilter(this); // the room its parts ask for (eventFilter)

    ListingFrame = new TListingFrame(this);
    ListingFrame->setItemClasses(m_service->recordClass(), 0);

    BtnPanel = new QFrame(this);
    BtnPanel->setObjectName(QStringLiteral("BtnPanel"));
    NewBtn = newSpeedButton(BtnPanel, QStringLiteral("Neu"), QStringLiteral("NewBtn"), 0);
    EdBtn = newSpeedButton(BtnPanel, QStringLiteral("\u00C4ndern"), QStringLiteral("EdBtn"), 1);
    EdBtn->setToolTip(QStringLiteral("Datensatz bearbeiten"));
    CancelBtn = newSpeedButton(BtnPanel, QStringLiteral("Abbruch"), QStringLiteral("CancelBtn"), 2);
    KillBtn = newSpeedButton(BtnPanel, QStringLiteral("L\u00F6schen"), QStringLiteral("KillBtn"), 3);
    SaveBtn = newSpeedButton(BtnPanel, QStringLiteral("Speichern"), QStringLiteral("SaveBtn"), 4);
    JournalBtn = newSpeedButton(BtnPanel, QStringLiteral("Journal"), QStringLiteral("JournalBtn"), 5);
    JournalBtn->setToolTip(QStringLiteral("Logdatei ansehen"));
    TransferBtn = newSpeedButton(BtnPanel, QStringLiteral("\u00DCbergabe"), QStringLiteral("TransferBtn"), 6);
    TransferBtn->setToolTip(QStringLiteral("zur Schl\u00FCsselausgabe \u00FCbernehmen"));
    PrintBtn = newSpeedButton(BtnPanel, QStringLiteral("Drucken"), QStringLiteral("PrintBtn"), 7);
    JournalBtn->hide();
    TransferBtn->hide();
    PrintBtn->hide();
    m_buttons = collectSpeedButtonsByLeft(BtnPanel);

    EdPanel = new TFocusScrollArea(this);
    EdPanel->setObjectName(QStringLiteral("EdPanel"));
    // The panel only scrolls the fields; Tab goes to them.
    EdPanel->setFocusPolicy(Qt::NoFocus);
    followFocusIn(*EdPanel);
    EdPanel->setWidgetResizable(true);
    EdContent = new QWidget;
    EdPanel->setWidget(EdContent);

    ListPopup = new QMenu(this);
    Ed1 = ListPopup->addAction(QStringLiteral("Eintrag \u00E4ndern ..."));
    PrintList1 = ListPopup->addAction(QStringLiteral("Liste drucken ..."));
    ShowDeletedEntries1 = ListPopup->addAction(QStringLiteral("gel\u00F6schte Eintr\u00E4ge anzeigen"));
    ShowDeletedEntries1->setCheckable(true);
    ReactivateEntry1 = ListPopup->addAction(QStringLiteral("gel\u00F6schten Eintrag reaktivieren"));
    ReactivateEntry1->setEnabled(false);
    FramePopup = new QMenu(this);
    Hide1 = FramePopup->addAction(QStringLiteral("Diese Seite ausblenden"));
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { FramePopup->popup(mapToGlobal(at)); });
    ListingFrame->ListBox->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListingFrame->ListBox, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        listPopupPopup();
        ListPopup->popup(ListingFrame->ListBox->viewport()->mapToGlobal(at));
    });

    // Every handler is a command: dropped while a wait lets messages run.
    const auto command = [this](QToolButton* b, auto fn) {
        connect(b, &QToolButton::clicked, this, [fn] {
            if (commandAllowed()) fn();
        });
    };
    command(NewBtn, [this] { (void)newRecord(); });
    command(EdBtn, [this] {
        if (TShellServices* s = services(); s && !s->checkDBReady()) return;
        (void)startEdit();
    });
    command(CancelBtn, [this] { cancelEdit(); });
    command(KillBtn, [this] { (void)deleteShownRecord(); });
    command(SaveBtn, [this] { (void)saveCard(); });
    command(PrintBtn, [this] { (void)printListOf(false); });
    connectCommand(Ed1, [this] { (void)startEdit(); });
    connectCommand(PrintList1, [this] { (void)printListOf(false); });
    connectCommand(ShowDeletedEntries1, [this] { setShowDeleted(ShowDeletedEntries1->isChecked()); });
    connectCommand(ReactivateEntry1, [this] { (void)reactivateShownRecord(); });
    connectCommand(Hide1, [this] { hidePage(); });
    connect(ListingFrame, &TListingFrame::listClicked, this, [this] { listClick(); });
    // A search or a filter never leaves a record on the card that the list does not show (none
    // to edit, delete or copy): a single row found is shown (also on an empty card), otherwise
    // the card empties.
    connect(ListingFrame, &TListingFrame::listRefilledByUser, this, [this] {
        if (m_state != csBrowsing || (m_shownId != 0 && ListingFrame->listedItemIds()->indexOf(m_shownId) >= 0))
            return;
        if (ListingFrame->ListBox->count() == 1) {
            ListingFrame->ListBox->setCurrentRow(0);
            listClick();
        }
        if (m_state == csBrowsing && m_shownId != 0 && ListingFrame->listedItemIds()->indexOf(m_shownId) < 0)
            clearCard();
    });

    m_fields = std::make_unique<TFieldList>(m_service->recordClass(), EdContent);
    RegisterFormTranslator(this);
    afterCreate();
    updateButtons();
}

TFrameMother::~TFrameMother() {
    releaseEdit();
    UnregisterFormTranslator(GlobalLngEnv(), this);
}

TShellServices* TFrameMother::services() const {
    return shellServices();
}

void TFrameMother::afterCreate() {
    m_sizing.baseWidth = width();
    m_sizing.baseHeight = height();
    m_sizing.currentWidth = width();
    m_sizing.currentHeight = height();
}

void TFrameMother::initFrame() {
    arrangeButtons();
}

void TFrameMother::translateNewComponents() {
    if (TFormTranslator* t = GlobalLngEnv()->findFormTranslator(this)) t->translateNewComponents();
    arrangeButtons();
}

namespace {
// The height of one line of the bar's buttons.
int buttonLineHeight(const QToolButton* first, const QWidget* bar) {
    return std::max(first->sizeHint().height(), bar->fontMetrics().height() + 8);
}

int linesOf(const QList<TRowPlace>& places) {
    return places.isEmpty() ? 1 : places.last().line + 1;
}
} // namespace

void TFrameMother::arrangeButtons() {
    // The row's common width comes from the captions; the buttons share one height, so that a
    // button shown later does not stand out of the line.
    const int h = buttonLineHeight(NewBtn, BtnPanel);
    for (QToolButton* b : m_buttons) b->setGeometry(b->x(), 2, b->width(), h);
    arrangeButtonRow(m_buttons);
    QList<QToolButton*> shown;
    QList<int32_t> widths;
    for (QToolButton* b : m_buttons) {
        if (b->isHidden()) continue;
        shown.append(b);
        widths.append(b->width());
    }
    const QList<TRowPlace> places = wrapButtonRow(widths, BtnPanel->width(), kGap);
    for (qsizetype i = 0; i < shown.size(); ++i)
        shown[i]->setGeometry(places[i].x, 2 + places[i].line * (h + kGap), widths[i], h);
    // A button shown or hidden, a new caption or font can change the number of lines: the
    // parts under the bar move.
    if (m_sized && !m_arranging && BtnPanel->height() != barHeight(BtnPanel->width())) {
        m_arranging = true;
        layoutCard();
        m_arranging = false;
    }
}

QToolButton* TFrameMother::addSpeedButton(const QString& caption, const QString& name) {
    QToolButton* b = newSpeedButton(BtnPanel, caption, name, 0);
    m_buttons.append(b);
    return b;
}

int TFrameMother::barHeight(int width) const {
    const int lines = linesOf(wrapButtonRow(speedButtonWidths(m_buttons), width, kGap));
    return lines * buttonLineHeight(NewBtn, BtnPanel) + (lines - 1) * kGap + 4;
}

TFrameMother::TCardHalves TFrameMother::layoutHalves(QWidget* belowList) {
    const int w = width();
    const int h = height();
    const int gap = zoomX(12);
    TCardHalves r;
    r.gapY = zoomY(12);
    const int half = std::max((w - 3 * gap) / 2, 0);
    // The list and the part under it keep their least heights where the card has the room.
    const int listLeast = ListingFrame->leastHeight();
    const int belowLeast = std::max(belowList->minimumSizeHint().height(), 0);
    const int listH =
        std::clamp(h / 2 - 2 * r.gapY, listLeast, std::max(listLeast, h - 3 * r.gapY - belowLeast));
    ListingFrame->setGeometry(gap, r.gapY, half, listH);
    belowList->setGeometry(gap, r.gapY + listH + r.gapY, half, std::max(h - listH - 3 * r.gapY, 0));
    r.rightX = 2 * gap + half;
    r.rightW = std::max(w - r.rightX - gap, 0);
    BtnPanel->setGeometry(r.rightX, r.gapY, r.rightW, barHeight(r.rightW));
    arrangeButtons();
    r.panelY = BtnPanel->y() + BtnPanel->height() + r.gapY;
    return r;
}

void TFrameMother::layoutCard() {
    const int w = width();
    const int h = height();
    const int listW = std::max(w - kGap, 0) * 2 / 5;
    ListingFrame->setGeometry(0, 0, listW, h);
    const int right = listW + kGap;
    const int barH = barHeight(std::max(w - right, 0));
    BtnPanel->setGeometry(right, 0, std::max(w - right, 0), barH);
    EdPanel->setGeometry(right, barH + 2, std::max(w - right, 0), std::max(h - barH - 2, 0));
    arrangeButtons();
}

void TFrameMother::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateButtons();
}

void TFrameMother::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_sized = true;
    layoutCard();
}

// ---------------------------------------------------------------------------------------------
// States

void TFrameMother::updateButtons() {
    const bool browsing = m_state == csBrowsing;
    // Data that is only looked at (read-only, a view of the past) is offered for no change.
    const bool changes = browsing && !sessionOnlyLooks();
    // What the user's rights refuse is greyed as well, not refused after the click.
    NewBtn->setEnabled(changes && m_service->offersChangeOf(0));
    EdBtn->setEnabled(changes && m_shownId != 0 && m_service->offersChangeOf(m_shownId));
    KillBtn->setEnabled(changes && m_shownId != 0 && m_service->offersDeleteOf(m_shownId));
    SaveBtn->setEnabled(!browsing);
    CancelBtn->setEnabled(!browsing);
}

void TFrameMother::showStateButtons() {
    const bool browsing = m_state == csBrowsing;
    NewBtn->setVisible(browsing);
    EdBtn->setVisible(browsing && m_shownId != 0);
    KillBtn->setVisible(browsing && m_shownId != 0);
    SaveBtn->setVisible(!browsing);
    CancelBtn->setVisible(!browsing);
    updateButtons();
    arrangeButtons();
}

void TFrameMother::setViewMode() {
    m_state = csBrowsing;
    // The fields are looked at from their labels on: an edit that followed the focus to a
    // field's far end leaves no sideways scrolling behind.
    EdPanel->horizontalScrollBar()->setValue(0);
    updateButtons();
}

void TFrameMother::setEditMode() {
    updateButtons();
}

void TFrameMother::clearCard() {
    m_shownId = 0;
    // An empty card has no row marked in the list.
    ListingFrame->ListBox->clearSelection();
    ListingFrame->ListBox->setCurrentItem(nullptr);
    updateButtons();
}

void TFrameMother::clearForNextUser() {
    ListingFrame->SeekCombo->setEditText(QString());
    clearCard();
}

void TFrameMother::showItem(int64_t id) {
    m_shownId = id;
    if (id != 0) (void)selectListBoxByObject(ListingFrame->ListBox, id);
    updateButtons();
}

bool TFrameMother::gotoItem(int64_t id) {
    if (m_state != csBrowsing) return false;
    showItem(id);
    return m_shownId == id;
}

void TFrameMother::refreshList() {
    ListingFrame->fillList();
    if (m_state == csBrowsing && m_shownId != 0) showItem(m_shownId);
    if (m_shownId == 0) ListingFrame->ListBox->clearSelection();
    m_changeCounter = mainDB().changeCounter();
}

QWidget* TFrameMother::listWidget() {
    return ListingFrame->ListBox;
}

void TFrameMother::releaseEdit() {
    m_edit.saveAndRelease();
}

// ---------------------------------------------------------------------------------------------
// Editing

bool TFrameMother::startEdit() {
    if (m_state != csBrowsing || m_shownId == 0) return false;
    if (!confirmShownRecordOnly(EdBtn->text())) return false;
    const int64_t id = m_shownId;
    TCardEditStart start = m_service->startEdit(id);
    if (!start) {
        // Refused because the record is gone: the list and the card follow the file.
        if (start.result.status == TCardStatus::Deleted) refreshAfterReload();
        return false;
    }
    m_edit = std::move(start.reservation);
    keepOnlyShownMarked();
    // The form the user edits is the record as the file has it now that it is reserved, never
    // what the card showed before (another workstation may have saved since).
    refreshAfterReload();
    showItem(id);
    m_state = csEditing;
    setEditMode();
    return true;
}

void TFrameMother::refreshAfterReload() {
    if (TShellServices* s = services())
        s->refreshIfDBChanged();
    else if (m_changeCounter != mainDB().changeCounter())
        refreshList();
}

void TFrameMother::reshowIfFileChanged() {
    if (m_state != csBrowsing) return;
    if (TShellServices* s = services()) {
        s->refreshIfFileChanged();
    } else if (mainDB().isLoaded()) {
        (void)mainDB().reloadDB();
        refreshAfterReload();
    }
}

bool TFrameMother::newRecord() {
    if (m_state != csBrowsing) return false;
    if (TShellServices* s = services(); s && !s->checkDBReady()) return false;
    // The file as it is now, and every page with it when another station saved meanwhile.
    const TCardServiceResult allowed = m_service->mayCreate();
    refreshAfterReload();
    if (!allowed) return false;
    clearCard();
    ListingFrame->ListBox->clearSelection();
    m_state = csNew;
    setEditMode();
    return true;
}

TCardSaveRequest TFrameMother::readCard() {
    return {};
}

bool TFrameMother::saveCard() {
    if (m_state == csBrowsing) return false;
    // The card's values first: a link frame asks its question before the write takes the lock.
    TCardSaveRequest request = readCard();
    request.id = m_state == csEditing ? m_shownId : 0;
    const TCardServiceResult result = m_service->save(request);
    if (result.status == TCardStatus::Deleted) {
        releaseEdit();
        setViewMode();
        clearCard();
        ListingFrame->fillList();
        return false;
    }
    if (result.focusName()) {
        if (QWidget* name = nameField()) name->setFocus();
    }
    if (!result.ok()) {
        // A new record that was saved without every link list is edited from now on with the
        // values as typed, so that the next save does not make a second one. (A save that was
        // not kept answers no ID: the card stays new.)
        if (m_state == csNew && result.id != 0) {
            m_shownId = result.id;
            m_state = csEditing; // the save reserves the record itself when this is refused
            if (TCardEditStart start = m_service->startEdit(result.id)) m_edit = std::move(start.reservation);
            ListingFrame->fillList();
        }
        return false;
    }
    releaseEdit();
    setViewMode();
    m_shownId = result.id;
    if (TShellServices* s = services())
        s->refreshAllTabs(false);
    else
        ListingFrame->fillList();
    showItem(result.id);
    afterSaveCard(result.id);
    showFieldStarts();
    return true;
}

void TFrameMother::cancelEdit() {
    const int64_t id = m_shownId;
    // The card shows the saved record before the reservation is given back: giving it back may
    // wait for another workstation and say so, and the cancelled values are gone by then.
    TItemEditReservation edit = std::move(m_edit);
    setViewMode();
    m_service->endEdit();
    if (id != 0)
        showItem(id); // discards the typed values
    else
        clearCard();
    ListingFrame->ListBox->setFocus();
    showFieldStarts();
    edit.saveAndRelease();
}

void TFrameMother::showFieldStarts() {
    // The list's search box keeps what the user does there.
    for (QLineEdit* field : findChildren<QLineEdit*>())
        if (!ListingFrame->isAncestorOf(field) && field->cursorPosition() != 0) field->setCursorPosition(0);
}

TCardServiceResult TFrameMother::deleteShownRecord() {
    if (m_state != csBrowsing) return refusedCard(TCardStatus::InputActive, m_shownId);
    if (TShellServices* s = services(); s && s->warnIfBusy())
        return refusedCard(TCardStatus::InputActive, m_shownId);
    if (m_shownId == 0) {
        clearCard();
        return refusedCard(TCardStatus::NoRecord);
    }
    if (!confirmShownRecordOnly(KillBtn->text())) return refusedCard(TCardStatus::NotConfirmed, m_shownId);
    TCardServiceResult result = m_service->deleteRecord(m_shownId);
    if (result.ok()) keepOnlyShownMarked();
    if (result.ok()) clearCard();
    if (result.status == TCardStatus::Deleted) clearCard();
    // Other pages list and show the record too; a refusal because it is in use was read from
    // the file as it is now.
    if (result.ok() || result.status == TCardStatus::InUse) {
        if (TShellServices* s = services())
            s->refreshAllTabs(false);
        else
            ListingFrame->fillList();
    }
    return result;
}

int64_t TFrameMother::duplicateRecord() {
    if (m_state != csBrowsing || m_shownId == 0) return 0;
    if (!confirmShownRecordOnly(TranslateText(QStringLiteral("Duplizieren"), kLangGerman).Text)) return 0;
    const TCardServiceResult copy = m_service->duplicateRecord(m_shownId);
    if (!copy) return 0;
    keepOnlyShownMarked();
    m_shownId = copy.id;
    if (TShellServices* s = services())
        s->refreshAllTabs(false);
    else
        refreshList();
    showItem(copy.id);
    (void)startEdit();
    return copy.id;
}

TCardServiceResult TFrameMother::reactivateShownRecord() {
    if (m_shownId == 0) {
        clearCard();
        return refusedCard(TCardStatus::NoRecord);
    }
    if (!confirmShownRecordOnly(ReactivateEntry1->text()))
        return refusedCard(TCardStatus::NotConfirmed, m_shownId);
    TCardServiceResult result = m_service->reactivateRecord(m_shownId);
    if (result.ok()) {
        keepOnlyShownMarked();
        ListingFrame->fillList();
        showItem(m_shownId);
    }
    return result;
}

bool TFrameMother::confirmShownRecordOnly(const QString& command) {
    const int32_t marked = ListingFrame->markedCount();
    if (marked <= 1 || m_shownId == 0) return true;
    return clavora::confirmShownRecordOnly(marked, command, QString::fromUtf8(mainDB().getCachedName(m_shownId)));
}

void TFrameMother::keepOnlyShownMarked() {
    if (m_shownId == 0 || ListingFrame->markedCount() <= 1) return;
    // The list shows the cursor's row as the card does; only it stays marked.
    (void)selectListBoxByObject(ListingFrame->ListBox, m_shownId);
    ListingFrame->keepOnlyCurrentMarked();
}

void TFrameMother::hidePage() {
    TShellServices* s = services();
    if (!s || !s->host().isTabVisible(m_page)) return;
    s->toggleTabVisible(m_page, true);
}

void TFrameMother::setShowDeleted(bool on) {
    ShowDeletedEntries1->setChecked(on);
    ListingFrame->showDeleted = on;
    ListingFrame->fillList();
}

// ---------------------------------------------------------------------------------------------
// List, letters, typing

int64_t TFrameMother::selectedItemId() const {
    return ListingFrame->selectedItemId();
}

std::unique_ptr<TItemList> TFrameMother::listedItemIds() const {
    return ListingFrame->listedItemIds();
}

TItemList TFrameMother::selectedItems() const {
    return ListingFrame->selectedItemIds();
}

bool TFrameMother::hasMarkedRows() const {
    return ListingFrame->ListBox->selectionModel()->hasSelection();
}

bool TFrameMother::listHasFocus() const {
    return ListingFrame->ListBox->hasFocus();
}

void TFrameMother::listClick() {
    // A click during an edit keeps the edit: the typed values are not thrown away.
    if (m_state != csBrowsing) return;
    const int64_t id = selectedItemId();
    if (id == 0) return;
    // A record chosen again is shown as the file has it now.
    reshowIfFileChanged();
    showItem(id);
}

bool TFrameMother::printListOf(bool preselectSpreadsheet) {
    (void)preselectSpreadsheet; // a plain table is printed, never exported
    QListWidget* list = ListingFrame->ListBox;
    if (!list || list->count() == 0) return false;
    const QString title =
        ListingFrame->CaptionLabel ? ListingFrame->CaptionLabel->text().trimmed() : QString();
    QList<QStringList> rows{{title.isEmpty() ? QStringLiteral("Name") : title}};
    for (int i = 0; i < list->count(); ++i)
        if (!list->item(i)->isHidden()) rows << QStringList{list->item(i)->text().trimmed()};
    return outputHooks().printList(rows, title, this);
}

void TFrameMother::listPopupPopup() {
    const int64_t selected = selectedItemId();
    Ed1->setEnabled(selected != 0 && m_state == csBrowsing && m_service->offersChangeOf(selected));
    PrintList1->setEnabled(ListingFrame->ListBox->count() > 0);
    ReactivateEntry1->setEnabled(m_shownId != 0 && !mainDB().isItemActive(m_shownId) &&
                                 m_service->ownsClassOf(mainDB().getItemClass(m_shownId)) &&
                                 m_service->offersChangeOf(m_shownId));
}

bool TFrameMother::offersLetter(QChar letter) const {
    if (m_state != csBrowsing) return false;
    switch (letter.unicode()) {
    case u'N':
        return m_service->offersChangeOf(0);
    case u'E':
    case u'D':
        return m_shownId != 0 && m_service->offersChangeOf(m_shownId);
    default:
        return true;
    }
}

bool TFrameMother::handleLetterShortcut(QChar letter) {
    QToolButton* button = nullptr;
    switch (letter.unicode()) {
    case u'D':
        (void)duplicateRecord();
        return true;
    case u'E':
        button = EdBtn;
        break;
    case u'N':
        button = NewBtn;
        break;
    case u'S':
        button = SaveBtn;
        break;
    default:
        return false;
    }
    // The user's rights as they are now, whoever was logged in when the buttons were last set.
    updateButtons();
    if (button->isHidden() || !button->isEnabled()) return false;
    button->click();
    return true;
}

void TFrameMother::watchReadOnlyTyping(QLineEdit* edit) {
    if (edit) edit->installEventFilter(this);
}

bool TFrameMother::eventFilter(QObject* watched, QEvent* event) {
    // A part that asks for other room (a link list turned into its check list, a larger font)
    // gets it at once: the card is laid out again and tells the window its least height.
    if (watched == this && event->type() == QEvent::LayoutRequest && m_sized && !m_arranging) layoutCard();
    if (event->type() == QEvent::KeyPress && m_state == csBrowsing) {
        auto* edit = qobject_cast<QLineEdit*>(watched);
        if (edit && edit->isReadOnly() && isEditingKey(static_cast<QKeyEvent*>(event)->text())) {
            if (TShellServices* s = services())
                s->showNotInEditModeMessage();
            else
                MsgInfo(UnitCV100Win::GetText(1));
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace clavora
