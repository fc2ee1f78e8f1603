// The link frame of the cards.
#include "cards/LinkingFrameUnit.h"

#include "cards/CardWriteUnit.h"
#include "domain/ToolFrameUnit.h"
#include "database/MandantUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/LinkRightsUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "platform/Presenter.h"
#include "shell/BasicsWinUnit.h"
#include "shell/UnitCV100WinLists.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/ZoomUnit.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>

#include <algorithm>

namespace clavora {

namespace LinkingFrameUnit {
namespace {
// Shows the records linked to a card's record and lets the user change them by checking rows. The
// card calls setItem, then showLinks for the read-only list, or setEditMode followed by startEdit
// for the check list; in that order, because filling the check list reads the filter boxes
// setEditMode has just reset. Links holds the working list: check marks are carried into it before
// a refill or a save would lose them. saveLinks writes it in a card write of its own, while
// linksToSave hands it to a card that writes it with its record.
TMLStringList* texts() {
    static TMLStringList* table = nullptr;
    return UnitTextTable(table, "LinkingFrame",
                         {
                             {1, u"Sollen die Verkn\u00FCpfungen zu: %1#13#auf alle "
                                 u"Mutter-/Tochter-Datens\u00E4tze \u00FCbertragen "
                                 u"werden?"},
                         });
}
} // namespace
QString GetText(int number) {
    return GetUnitText(texts(), number).Text;
}
QString GetTextFmt(int number, const QString& arg) {
    return GetUnitTextFmt(texts(), number, arg);
}
} // namespace LinkingFrameUnit

namespace {
// Exactly two characters, a space and the bullet; markedTabCaption chops two when it takes the
// mark off.
const QString kMark = QStringLiteral(" \u2022");
} // namespace

// ---------------------------------------------------------------------------------------------
// Without widgets

bool isTabCaptionMarked(const QString& caption) {
    // The length test keeps a caption that is just a bullet from counting as marked, so there are
    // two characters to chop whenever this is true.
    return caption.size() >= 2 && caption.endsWith(QChar(0x2022));
}

QString markedTabCaption(const QString& caption, bool linksExist) {
    if (isTabCaptionMarked(caption) == linksExist) return caption;
    QString text = caption;
    if (isTabCaptionMarked(text)) text.chop(2);
    if (linksExist) text += kMark;
    return text;
}

// The result runs parallel to lockNumbers. A number matches a whole trimmed line, with case: the
// lines "A1" and " 12 " against the numbers "12", "a1", "1" and an empty one give true, false,
// false, false.
std::vector<bool> matchLockNumbers(const QString& clipboardText, const std::vector<QString>& lockNumbers) {
    QStringList lines;
    // Carriage return and line feed split separately, so a CR LF pair leaves an empty piece
    // between two lines; the test below drops it.
    for (const QString& line : clipboardText.split(QRegularExpression(QStringLiteral("[\r\n]")))) {
        const QString t = line.trimmed();
        if (!t.isEmpty()) lines.append(t);
    }
    std::vector<bool> result(lockNumbers.size(), false);
    for (size_t i = 0; i < lockNumbers.size(); ++i)
        result[i] = !lockNumbers[i].isEmpty() && lines.contains(lockNumbers[i], Qt::CaseSensitive);
    return result;
}

// ---------------------------------------------------------------------------------------------
// The frame

TLinkingFrame::TLinkingFrame(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("LinkingFrame"));
    TopPanel = new QFrame(this);
    TopPanel->setFrameShape(QFrame::Box);
    TitleLabel = new QLabel(QStringLiteral("passt zu T\u00FCren ..."), TopPanel);
    TitleLabel->move(4, 4);
    TitleLabel2 = new QLabel(QStringLiteral("in"), TopPanel);
    HouseCombo = new QComboBox(TopPanel);
    HouseCombo->setToolTip(
        QStringLiteral("nach Geb\u00E4ude einschr\u00E4nken: Geb\u00E4ude ausw\u00E4hlbar"));
    SeekCombo = new QComboBox(TopPanel);
    makeSeekBox(SeekCombo);
    SeekCombo->setToolTip(QStringLiteral("Suchbegriff eingeben: Name oder Bestandteil suchen"));
    CheckListBox = new QListWidget(this);
    setOwnerDrawnList(CheckListBox);
    Listbox = new QListWidget(this);
    setOwnerDrawnList(Listbox);
    Listbox->setToolTip(QStringLiteral("Doppelklick zeigt die markierte T\u00FCr"));
    EdPanel = new QFrame(this);
    EdPanel->hide(); // only an editable list shows its start-editing button
    EdBtn = new QPushButton(QStringLiteral("bearbeiten"), EdPanel);
    SelectAllBtn = new QPushButton(QStringLiteral("alle ausw\u00E4hlen"), this);
    SelectNoneBtn = new QPushButton(QStringLiteral("keinen ausw\u00E4hlen"), this);
    SelectAllBtn->setEnabled(false);
    SelectNoneBtn->setEnabled(false);
    // The edit-mode parts are hidden explicitly, because isEditMode and the layout ask isHidden():
    // the frame thus starts in view mode before setViewMode was ever called.
    for (QWidget* w : {static_cast<QWidget*>(TitleLabel2), static_cast<QWidget*>(HouseCombo),
                       static_cast<QWidget*>(SeekCombo), static_cast<QWidget*>(CheckListBox),
                       static_cast<QWidget*>(SelectAllBtn), static_cast<QWidget*>(SelectNoneBtn)})
        w->hide();

    ChecklistPopup = new QMenu(this);
    SelectByClipboardLockNr1 = ChecklistPopup->addAction(
        QStringLiteral("Auswahl nach Schlie\u00DFungsnummern (aus Zwischenablage)"));
    SelectByClipboardLockNr1->setVisible(false);
    CheckListBox->setContextMenuPolicy(Qt::CustomContextMenu);
    // The point comes in viewport coordinates, as for any scroll area in Qt, hence the mapping
    // through the viewport and not through the list.
    connect(CheckListBox, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ChecklistPopup->popup(CheckListBox->viewport()->mapToGlobal(at)); });
    Popup = new QMenu(this);
    Goto1 = Popup->addAction(QStringLiteral("zur T\u00FCr wechseln"));
    Listbox->setContextMenuPolicy(Qt::CustomContextMenu);
    // The row under the pointer becomes the current one, since gotoSelected works on the current
    // row. A click beside the rows clears it, so that the menu cannot lead to a row chosen
    // earlier.
    connect(Listbox, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QListWidgetItem* item = Listbox->itemAt(at);
        if (item)
            Listbox->setCurrentItem(item);
        else
            Listbox->setCurrentItem(nullptr);
        Goto1->setEnabled(item != nullptr);
        Popup->popup(Listbox->viewport()->mapToGlobal(at));
    });

    connectCommand(SelectByClipboardLockNr1, [this] { selectByClipboardLockNumbers(); });
    connectCommand(Goto1, [this] { gotoSelected(Listbox); });
    connect(Listbox, &QListWidget::itemDoubleClicked, this, [this] { gotoSelected(Listbox); });
    connect(CheckListBox, &QListWidget::itemDoubleClicked, this, [this] { gotoSelected(CheckListBox); });
    connect(SelectAllBtn, &QPushButton::clicked, this, [this] { selectAll(true); });
    connect(SelectNoneBtn, &QPushButton::clicked, this, [this] { selectAll(false); });
    // The frame does not switch modes itself: it reports the wish, and whoever listens decides
    // whether the edit starts.
    connect(EdBtn, &QPushButton::clicked, this, [this] {
        if (commandAllowed()) emit editRequested();
    });
    connect(SeekCombo, &QComboBox::editTextChanged, this, [this] {
        // fillCheckList disables the box while it replaces the seek words; this test keeps the
        // text changes that may cause from starting another refill inside the running one.
        if (!SeekCombo->isHidden() && SeekCombo->isEnabled()) refreshCheckList();
    });
    // activated comes from a choice of the user, not from a selection set in code, so filling the
    // box does not refill the check list.
    connect(HouseCombo, &QComboBox::activated, this, [this] { refreshCheckList(); });
}

TLinkingFrame::~TLinkingFrame() {
    // The counterpart of the registration in initFrame; the translator must not be left with a
    // pointer to a destroyed frame.
    UnregisterFormTranslator(GlobalLngEnv(), this);
}

// Sets OneWay and MarkTab back to their defaults, so a card that wants other values has to set
// them after this call. LinkClass is left as it is.
void TLinkingFrame::initFrame() {
    RegisterFormTranslator(this);
    m_item = 0;
    KeySystemFilter = 0;
    Links.clear();
    OneWay = false;
    MarkTab = true;
    // Coloured through the palette: a style sheet would keep its widget and the buttons on it
    // at the font they had, whatever the zoom gives the frame later.
    const QColor yellow = bgrColor(kInputColor);
    QPalette list = CheckListBox->palette();
    list.setColor(QPalette::Base, yellow);
    CheckListBox->setPalette(list);
    QPalette panel = EdPanel->palette();
    panel.setColor(QPalette::Window, yellow);
    EdPanel->setPalette(panel);
    EdPanel->setAutoFillBackground(true);
    // The callback lays the frame out again after a zoom, as the gaps and button widths depend on
    // the zoom factor.
    zoomForm(this, 2, [this](TFormZoomer*) { frameResize(); });
    // A larger font of a part reaches it after the frame was zoomed: the frame is placed again.
    for (QWidget* w : {static_cast<QWidget*>(TitleLabel), static_cast<QWidget*>(TitleLabel2),
                       static_cast<QWidget*>(SeekCombo), static_cast<QWidget*>(EdBtn),
                       static_cast<QWidget*>(SelectAllBtn), static_cast<QWidget*>(SelectNoneBtn)})
        w->installEventFilter(this);
    setZoomMode(TopPanel, 2);
    setZoomMode(Listbox, 2);
    setZoomMode(CheckListBox, 2);
}

// Stores the IDs without reading anything; the lists change with the next showLinks or startEdit.
void TLinkingFrame::setItem(int64_t id, int64_t keySystemFilter) {
    m_item = id;
    KeySystemFilter = keySystemFilter;
}

// The mode is kept in the check list's own hidden flag. isVisible() would not do: it is also false
// while the frame lies on a tab in the background, and an edit there would look finished.
bool TLinkingFrame::isEditMode() const {
    return !CheckListBox->isHidden();
}

// Clears the check list, so marks not yet carried into Links are gone. The read-only list is shown
// but not filled; that is left to showLinks.
void TLinkingFrame::setViewMode(bool editable) {
    CheckListBox->hide();
    CheckListBox->clear();
    SeekCombo->hide();
    HouseCombo->hide();
    TitleLabel2->hide();
    // The read-only list reaches the bottom edge: the select buttons would cover its last rows.
    SelectAllBtn->setEnabled(false);
    SelectNoneBtn->setEnabled(false);
    SelectAllBtn->hide();
    SelectNoneBtn->hide();
    Listbox->show();
    setInputOrViewMode(Listbox, editable);
    EdPanel->setVisible(editable);
    frameResize();
}

void TLinkingFrame::setEditMode() {
    Listbox->hide();
    Listbox->clear();
    CheckListBox->show();
    {
        // Emptying the box changes its text. If it is already showing, the signal would refill the
        // check list from old rows before startEdit has read the links.
        const QSignalBlocker block(SeekCombo);
        SeekCombo->clear();
        SeekCombo->setEditText(QString());
    }
    SeekCombo->show();
    HouseCombo->setVisible(WithHouseFilter);
    TitleLabel2->setVisible(WithHouseFilter);
    SelectAllBtn->setEnabled(true);
    SelectNoneBtn->setEnabled(true);
    SelectAllBtn->show();
    SelectNoneBtn->show();
    EdPanel->hide();
    frameResize();
}

// The row added here carries no record ID, so a double click or the menu command on it leads
// nowhere.
void TLinkingFrame::showMasterKeyLine(int64_t keySystem) {
    Links.clear();
    Listbox->clear();
    Listbox->addItem(UnitCV100::GetText(19) + QLatin1Char(' ') + keySystemName(keySystem));
}

void TLinkingFrame::showLinks() {
    TMiniDB& db = mainDB();
    // A record for which masterKeySystemOf names a key system gets one line with that system's
    // name instead of a list of partners.
    if (const int64_t ks = masterKeySystemOf(db, m_item); ks != 0) {
        markTabCaption(false);
        showMasterKeyLine(ks);
        return;
    }
    db.getItemLinks(m_item, LinkClass, Links);
    TSearchListOptions options;
    options.skipDeleted = true;
    Listbox->clear();
    fillListBoxWithItems(Listbox, LinkClass, &Links, nullptr, options);
    if (MarkTab) markTabCaption(Links.count() > 0);
}

// Climbs to the nearest tab widget above the frame. The tab is found if the frame's parent is the
// page or the frame is the page itself; with more widgets in between no caption is changed.
void TLinkingFrame::markTabCaption(bool linksExist) {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        auto* tabs = qobject_cast<QTabWidget*>(w);
        if (!tabs) continue;
        int index = tabs->indexOf(parentWidget());
        if (index < 0) index = tabs->indexOf(this);
        if (index < 0) return;
        const QString caption = tabs->tabText(index);
        const QString wanted = markedTabCaption(caption, linksExist);
        // The caption is set only when it differs, which spares the tab bar a new layout on every
        // refresh.
        if (wanted != caption) tabs->setTabText(index, wanted);
        return;
    }
}

void TLinkingFrame::startEdit(int64_t preselected) {
    TMiniDB& db = mainDB();
    if (const int64_t ks = masterKeySystemOf(db, m_item); ks != 0) {
        showMasterKeyLine(ks);
        return;
    }
    db.getItemLinks(m_item, LinkClass, Links);
    // The preselected record enters the working list and nothing else: it shows as a linked one
    // but is stored only when the edit is saved. The test avoids a second entry for a record
    // already linked.
    if (preselected != 0 && Links.indexOf(preselected) < 0) Links.add(preselected);
    fillCheckList();
}

void TLinkingFrame::fillHouseCombo() {
    // "all buildings", "-" and the buildings: both first entries mean no building filter.
    TChoiceList list = buildingChoices(KeySystemFilter);
    list.prepend({QStringLiteral("-"), 0});
    // Prepended last and therefore first in the box; changeEvent relies on this text being in row
    // 0 when it translates it.
    list.prepend({UnitCV100::GetText(71), 0});
    HouseCombo->setUpdatesEnabled(false);
    fillComboAndSelectObject(HouseCombo, &list, 0);
    HouseCombo->setUpdatesEnabled(true);
}

void TLinkingFrame::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // "all buildings" in the language just chosen.
    if (event->type() == QEvent::LanguageChange && HouseCombo->count() > 0 && HouseCombo->itemData(0).toLongLong() == 0)
        HouseCombo->setItemText(0, UnitCV100::GetText(71));
}

bool TLinkingFrame::eventFilter(QObject* watched, QEvent* event) {
    // The event is watched, not consumed: the part still gets its new font, and the call to the
    // base lets it pass.
    if (event->type() == QEvent::FontChange) frameResize();
    return QWidget::eventFilter(watched, event);
}

// Hands over just the rows now in the list, with their IDs and marks. Under a filter that is a
// part of the records, so Links is updated from them and not rebuilt from scratch.
void TLinkingFrame::applyCheckList() {
    std::vector<TCheckEntry> entries;
    entries.reserve(static_cast<size_t>(CheckListBox->count()));
    for (int i = 0; i < CheckListBox->count(); ++i) {
        const QListWidgetItem* item = CheckListBox->item(i);
        entries.push_back(
            {item->text(), item->data(Qt::UserRole).toLongLong(), item->checkState() == Qt::Checked});
    }
    applyCheckListToItemList(entries, Links);
}

// The marks must go into Links first: filling clears the rows, and the new ones take their marks
// from Links.
void TLinkingFrame::refreshCheckList() {
    applyCheckList();
    fillCheckList();
}

void TLinkingFrame::fillCheckList() {
    TMiniDB& db = mainDB();
    // A building box that is hidden or has no selection filters nothing, whatever value it still
    // holds.
    const int64_t building = !HouseCombo->isHidden() && HouseCombo->currentIndex() >= 0
                                 ? HouseCombo->currentData().toLongLong()
                                 : 0;
    // With a building chosen the entries show the plain names.
    TTextBuilder saved = nullptr;
    // Taking the text builder away affects the whole class in the database object, not just this
    // list. It is put back right after buildCheckList; a return added between the two would leave
    // plain names everywhere.
    if (building != 0) saved = db.swapTextBuilder(LinkClass, nullptr);
    QStringList words;
    TCheckListOptions options;
    // A seek box that is not offered filters nothing.
    options.searchText = SeekCombo->isHidden() ? QString() : SeekCombo->currentText();
    // The record itself is not offered as a partner.
    options.excludeId = m_item;
    options.keySystem = KeySystemFilter;
    options.building = building;
    options.seekWords = &words;
    const std::vector<TCheckEntry> entries = buildCheckList(LinkClass, Links, options);
    if (building != 0) db.setTextBuilder(LinkClass, saved);

    // The entry the user had selected is selected again after the refill.
    const QListWidgetItem* selected = CheckListBox->currentItem();
    // Kept as a number, because clear() destroys the item the pointer refers to.
    const qint64 selectedId = selected ? selected->data(Qt::UserRole).toLongLong() : 0;
    CheckListBox->setUpdatesEnabled(false);
    CheckListBox->clear();
    // All rows in one insertion, then their check marks and IDs unseen: an item made on the
    // list one by one looks for itself among all rows already there.
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(entries.size()));
    for (const TCheckEntry& e : entries) texts.append(e.text);
    CheckListBox->addItems(texts);
    {
        // The rows were inserted with signals on, as the view has to learn of them. Marks and IDs
        // are set without, so the view does not notice them and is told to repaint below.
        const QSignalBlocker quiet(CheckListBox->model());
        for (int i = 0; i < CheckListBox->count(); ++i) {
            // Row i belongs to entry i, which holds as long as the list does not sort its rows.
            const TCheckEntry& e = entries[static_cast<size_t>(i)];
            QListWidgetItem* item = CheckListBox->item(i);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(e.checked ? Qt::Checked : Qt::Unchecked);
            item->setData(Qt::UserRole, QVariant::fromValue<qint64>(e.id));
        }
    }
    CheckListBox->setUpdatesEnabled(true);
    CheckListBox->viewport()->update();
    if (selectedId != 0) (void)selectListBoxByObject(CheckListBox, selectedId);
    // The seek box's choices are replaced only when the words differ, the box disabled
    // meanwhile; the typed text and its caret stay.
    const bool enabled = SeekCombo->isEnabled();
    // Being disabled tells the text-change handler to ignore what happens here. The former state
    // is put back afterwards, so a box the card had disabled stays so.
    SeekCombo->setEnabled(false);
    replaceSeekWords(SeekCombo, words);
    SeekCombo->setEnabled(enabled);
}

// Reaches the rows the filters let through; Links follows with the next applyCheckList.
void TLinkingFrame::selectAll(bool checked) {
    for (int i = 0; i < CheckListBox->count(); ++i)
        CheckListBox->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// No value in view mode means that the stored links are to stay untouched, unlike an empty list,
// which removes them. The question about the relatives is asked here, so this has to be called
// before the card opens its write.
std::optional<TCardLinkList> TLinkingFrame::linksToSave(int64_t id) {
    if (!isEditMode()) return std::nullopt;
    applyCheckList();
    return TCardLinkList{LinkClass, Links, OneWay, askLinksToRelatives(id, LinkClass)};
}

bool TLinkingFrame::saveLinks(int64_t id, int ownClass) {
    if (id == 0) return false;
    const std::optional<TCardLinkList> list = linksToSave(id);
    // Nothing was being edited, which counts as a success.
    if (!list) return true;
    // The partners the list gains or loses ask their rights before anything is taken or
    // written, and once more on the state the write reloads.
    TMiniDB& db = mainDB();
    const TUserAuthIndex right = editRightOfClass(ownClass);
    if (isLinkDenied(db, ownClass, linkSavePartners(db, id, right, {*list}), false)) return false;
    TCardWrite write(db);
    if (!write) return false;
    // The partners are worked out anew, since the stored links may have changed between the first
    // check and the write.
    if (const std::vector<int64_t> partners = linkSavePartners(db, id, right, {*list});
        isLinkDenied(db, ownClass, partners, true)) {
        // This check ran silently. The write is given back first and the refusal shown after it,
        // so that no other workstation waits for the user to close a message.
        write.giveBack();
        (void)isLinkDenied(db, ownClass, partners, false);
        return false;
    }
    const TLinkSaveResult saved = saveLinkLists(write, id, ownClass, right, {*list});
    // The commit stands first on purpose: lists of targets that were not refused are stored even
    // if another target failed. With the operands swapped a single refusal would skip the commit.
    return write.commit() && saved.ok();
}

void TLinkingFrame::clearLinks() {
    Links.clear();
    Listbox->clear();
    CheckListBox->clear();
    setViewMode(false);
}

// Adds check marks for rows whose field k603 matches a line of the clipboard and takes none away,
// so several clipboard texts can be applied one after the other. Rows filtered out are not looked
// at.
void TLinkingFrame::selectByClipboardLockNumbers() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QString text = clipboard ? clipboard->text().trimmed() : QString();
    if (text.isEmpty()) {
        MsgError(UnitCV100::GetText(150));
        return;
    }
    TMiniDB& db = mainDB();
    std::vector<QString> numbers;
    numbers.reserve(static_cast<size_t>(CheckListBox->count()));
    for (int i = 0; i < CheckListBox->count(); ++i)
        numbers.push_back(db.getItemFieldW(CheckListBox->item(i)->data(Qt::UserRole).toLongLong(), "k603"));
    const std::vector<bool> match = matchLockNumbers(text, numbers);
    for (int i = 0; i < CheckListBox->count(); ++i)
        if (match[static_cast<size_t>(i)]) CheckListBox->item(i)->setCheckState(Qt::Checked);
}

void TLinkingFrame::gotoSelected(QListWidget* list) {
    const QListWidgetItem* item = list->currentItem();
    // A missing row and a row without an ID, such as the master key line, both give 0.
    const int64_t id = item ? item->data(Qt::UserRole).toLongLong() : 0;
    if (id == 0) return;
    if (TShellServices* s = shellServices()) (void)s->showItemOnItsTab(id, true);
}

void TLinkingFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    frameResize();
}

void TLinkingFrame::frameResize() {
    const int w = width();
    const int pad = TitleLabel->x();
    const int gap = zoomX(12);
    // Beside the title stand the search box (edit mode, kept wide enough to type in) and the
    // card's own widget; where they would not fit, they go on a line of their own below it,
    // and a title wider than the frame wraps onto a second line.
    QWidget* side = TitleSide && !TitleSide->isHidden() ? TitleSide : nullptr;
    if (side) side->adjustSize();
    const int sideW = side ? side->width() : 0;
    const bool seeking = !SeekCombo->isHidden();
    const int seekH = SeekCombo->sizeHint().height();
    // Measured from the text, not taken from the label, whose width may still be that of an
    // earlier wrapped layout.
    const int titleW = TitleLabel->fontMetrics().horizontalAdvance(TitleLabel->text());
    int besideW = 0;
    if (seeking) besideW += gap + zoomX(120);
    if (side) besideW += gap + sideW;
    // For example, at zoom 1 with w 300, pad 4, a title of 120 and the search box, 4 + 120 + 132 +
    // 2 = 258 fits beside the title. A side widget of 60 adds 72, and 330 sends both to a line of
    // their own.
    const bool ownLine = pad + titleW + besideW + 2 > w;
    const bool wrap = titleW > w - 2 * pad;
    TitleLabel->setWordWrap(wrap);
    if (wrap) {
        const int lineW = std::max(w - 2 * pad, 1);
        TitleLabel->setGeometry(pad, pad, lineW, TitleLabel->heightForWidth(lineW));
    } else {
        TitleLabel->adjustSize();
    }
    int rowY = pad; // the line of the search box and the card's widget
    int rowX = TitleLabel->x() + TitleLabel->width() + gap;
    int y = TitleLabel->y() * 3 / 2 + TitleLabel->height();
    if (ownLine && (seeking || side)) {
        rowY = TitleLabel->y() + TitleLabel->height() + 2;
        rowX = pad;
        y = rowY;
    }
    // Where the search box and the widget do not fit one line either, the widget goes below.
    const bool sideBelow = seeking && side && rowX + zoomX(120) + gap + sideW + 2 > w;
    const int rowH = std::max(seeking ? seekH : 0, side && !sideBelow ? side->height() : 0);
    if (seeking) {
        // The search box takes what the widget leaves: 300 - 60 - 2 - 12 = 226 as its right edge,
        // thus 222 wide from 4.
        const int right = side && !sideBelow ? w - sideW - 2 - gap : w - 2;
        SeekCombo->setGeometry(rowX, rowY, std::max(right - rowX, 0), seekH);
    }
    // A separate row pushes the head down by its height; a row beside the title only makes sure
    // the head is at least as tall as its tallest part.
    if (rowY != pad) y += rowH + 2;
    else y = std::max(y, rowY + rowH);
    if (side) {
        if (sideBelow) {
            side->move(pad, y);
            y += side->height() + 2;
        } else {
            // Set against the right edge, but never left of the row's start, and centred in the
            // row: a widget 18 high in a row of 24 sits 3 lower.
            side->move(std::max(w - sideW - 2, rowX), rowY + (rowH - side->height()) / 2);
        }
        side->raise();
    }
    if (!HouseCombo->isHidden()) {
        TitleLabel2->move(TitleLabel->x(), y + 2);
        TitleLabel2->adjustSize();
        const int left = TitleLabel2->x() + TitleLabel2->width() + 10;
        HouseCombo->setGeometry(left, y, std::max(w - left - 2, 0), HouseCombo->sizeHint().height());
        y += HouseCombo->height();
    }
    y += zoomY(6);
    TopPanel->setGeometry(0, 0, w, y);
    // "check all" and "check none" side by side, or one above the other where a caption would
    // not fit half the width.
    const int btnH = SelectAllBtn->sizeHint().height();
    const bool stacked =
        std::max(SelectAllBtn->sizeHint().width(), SelectNoneBtn->sizeHint().width()) > w / 2;
    if (stacked) {
        SelectAllBtn->setGeometry(0, height() - 2 * btnH, w, btnH);
        SelectNoneBtn->setGeometry(0, height() - btnH, w, btnH);
    } else {
        SelectAllBtn->setGeometry(0, height() - btnH, w / 2, btnH);
        // The second button takes the odd pixel: a width of 301 gives 150 and 151, with no gap at
        // the edge.
        SelectNoneBtn->setGeometry(w / 2, height() - btnH, w - w / 2, btnH);
    }
    // The start-editing button stands under the list, so that it covers none of its rows.
    const int bw = std::min(EdBtn->fontMetrics().horizontalAdvance(EdBtn->text()) + zoomX(20), std::max(w - 4, 0));
    EdBtn->setGeometry(2, 2, bw, EdBtn->sizeHint().height());
    // Without the button panel nothing is reserved, and the read-only list reaches the bottom
    // edge.
    const int edH = EdPanel->isHidden() ? 0 : EdBtn->height() + 4;
    Listbox->setGeometry(0, y, w, std::max(height() - y - edH, 0));
    CheckListBox->setGeometry(0, y, w, std::max(height() - y - (stacked ? 2 : 1) * btnH - 4, 0));
    EdPanel->setGeometry((w - bw - 4) / 2, height() - edH, bw + 4, edH);
    EdPanel->raise();
    const bool editing = isEditMode();
    const QListWidget* list = editing ? CheckListBox : Listbox;
    // An empty list has no row to measure, so the font height stands in and the minimum does not
    // collapse.
    const int row =
        std::max(list->fontMetrics().height() + 2, list->count() > 0 ? list->sizeHintForRow(0) : 0);
    // While editing with y 60, rows of 18, a frame width of 1 and buttons of 24 side by side this
    // is 60 + 54 + 2 + 28 = 144. It does not depend on the present height, so the layout pass that
    // a new minimum may trigger finds the same value at the same width and ends there.
    const int least = y + 3 * row + 2 * list->frameWidth() + (editing ? (stacked ? 2 : 1) * btnH + 4 : edH);
    // The frame keeps room for its head, the list's first three rows and the buttons under it
    // at the present width; the layout around it follows.
    if (least != minimumHeight()) setMinimumHeight(least);
}

} // namespace clavora
