// The record list frame of the cards.
#include "cards/ListingFrameUnit.h"

#include "database/MandantUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/DsRepresentativesUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100SortKeys.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LngUnit.h"
#include "platform/MessagePump.h"
#include "shell/BasicsWinUnit.h"
#include "shell/UnitCV100WinLists.h"
#include "shell/ZoomUnit.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QMenu>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace clavora {

namespace {
// The upper-cased box text, or none when it stands for all entries.
std::optional<QString> textFilterOf(const std::optional<QString>& text, const QString& allText) {
    if (!text) return std::nullopt;
    const QString upper = text->toUpper();
    if (upper.isEmpty() || upper == allText.toUpper()) return std::nullopt;
    return upper;
}

QComboBox* newFilterBox(QWidget* parent) {
    return new QComboBox(parent);
}
} // namespace

void applyListingFilters(TItemList& ids, const TListingFilters& filters) {
    TMiniDB& db = mainDB();
    std::unique_ptr<TItemList> subBuildings;
    if (filters.building != 0 && filters.building != kAllBuildings)
        subBuildings = childItemsOf(db, filters.building, false);
    const std::optional<QString> dept = textFilterOf(filters.department, UnitCV100::GetText(144));
    const std::optional<QString> company = textFilterOf(filters.company, GetLngTextCr(267));

    for (int32_t i = ids.count() - 1; i >= 0; --i) {
        const int64_t id = ids.get(i);
        bool keep = true;
        if (filters.building != 0)
            keep = filters.buildingMatch ? filters.buildingMatch(id)
                                         : isInBuildingSet(db, id, filters.building, subBuildings.get());
        // Only upper-casing: a leading blank in the field is part of the name.
        if (keep && dept) keep = db.getItemFieldW(id, "Abt").toUpper() == *dept;
        if (keep && company) keep = db.getItemFieldW(id, "Firm").toUpper() == *company;
        if (keep && filters.externIndex == 1) keep = db.getItemField(id, "ext") == "1";
        if (keep && filters.externIndex == 2) keep = db.getItemField(id, "ext") != "1";
        if (keep && filters.filter1) keep = filters.filter1(id);
        if (keep && filters.filter2) keep = filters.filter2(id);
        if (!keep) ids.deleteAt(i);
    }
}

// ---------------------------------------------------------------------------------------------

struct TListingFrame::Inputs {
    int cls = 0;
    int secondClass = 0;
    bool showDeleted = false;
    bool searchWholeRow = false;
    int64_t building = 0;
    std::optional<QString> department;
    std::optional<QString> company;
    int externIndex = 0;
    int64_t keySystem = 0;
    // The database's image (no mark while it holds unsaved changes), how its texts are made
    // and sorted, and what the user may see.
    TDBState db;
    int32_t reloadCounter = 0;
    int64_t actingUser = 0;
    std::vector<void*> builders;
    std::vector<int> viewSort;
    std::vector<int64_t> hiddenKeySystems;
    std::vector<int64_t> hiddenBuildings;
    int32_t createdItems = 0;
    bool operator==(const Inputs& o) const {
        return cls == o.cls && secondClass == o.secondClass && showDeleted == o.showDeleted &&
               searchWholeRow == o.searchWholeRow && building == o.building && department == o.department &&
               company == o.company && externIndex == o.externIndex && keySystem == o.keySystem && db.valid &&
               o.db.valid && db.mark == o.db.mark && reloadCounter == o.reloadCounter &&
               actingUser == o.actingUser && builders == o.builders && viewSort == o.viewSort &&
               hiddenKeySystems == o.hiddenKeySystems && hiddenBuildings == o.hiddenBuildings &&
               createdItems == o.createdItems;
    }
};

struct TListingFrame::ShownRows {
    Inputs inputs;
    QString searchText;
    TItemList matched; // the records that passed the search, in the order they were taken
    QStringList seekWords;
    // Without parent and child rows the rows themselves are narrowed.
    bool rowsOfParents = true;
    TDisplayList rows;
};

TListingFrame::Inputs TListingFrame::currentInputs(int64_t keySystem) const {
    TMiniDB& db = mainDB();
    const TListingFilters filters = currentFilters();
    Inputs in;
    in.cls = m_class;
    in.secondClass = m_secondClass;
    in.showDeleted = showDeleted;
    in.searchWholeRow = searchWholeRow;
    in.building = filters.building;
    in.department = filters.department;
    in.company = filters.company;
    in.externIndex = filters.externIndex;
    in.keySystem = keySystem;
    in.db = dbStateOf(db);
    in.reloadCounter = db.reloadCounter();
    in.actingUser = db.actingUserID();
    for (const int cls : {m_class, m_secondClass}) {
        if (cls < 0 || cls > 255) continue;
        in.builders.push_back(reinterpret_cast<void*>(db.nameBuilder(cls)));
        in.builders.push_back(reinterpret_cast<void*>(db.textBuilder(cls)));
        in.viewSort.push_back(gViewSortFlags()[static_cast<size_t>(cls)]);
        in.viewSort.push_back(gViewSortModes()[static_cast<size_t>(cls)]);
    }
    const TUserAuth& auth = userAuth();
    in.hiddenKeySystems.assign(auth.HiddenKeySystems.begin(), auth.HiddenKeySystems.end());
    in.hiddenBuildings.assign(auth.HiddenBuildings.begin(), auth.HiddenBuildings.end());
    in.createdItems = shellGlobals().createdItems.count();
    return in;
}

// ---------------------------------------------------------------------------------------------

TListingFrame::TListingFrame(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ListingFrame"));
    TopPanel = new QFrame(this);
    TopPanel->setFrameShape(QFrame::Box);
    CaptionLabel = new QLabel(QStringLiteral("Name"), this);
    InHouseLabel = new QLabel(QStringLiteral("in"), this);
    InSysLabel = new QLabel(QStringLiteral("von"), this);
    InDeptLabel = new QLabel(QStringLiteral("in"), this);
    InCompanyLabel = new QLabel(QStringLiteral("in"), this);
    SeekCombo = newFilterBox(this);
    makeSeekBox(SeekCombo);
    SeekCombo->setObjectName(QStringLiteral("SeekCombo"));
    SeekCombo->setToolTip(QStringLiteral("Suchbegriff eingeben: Name oder Bestandteil suchen"));
    HouseCombo = newFilterBox(this);
    HouseCombo->setToolTip(
        QStringLiteral("nach Geb\u00E4ude einschr\u00E4nken: Geb\u00E4ude ausw\u00E4hlbar"));
    SysCombo = newFilterBox(this);
    SysCombo->setToolTip(
        QStringLiteral("nach Schlie\u00DFanlage einschr\u00E4nken: Schlie\u00DFanlage ausw\u00E4hlbar"));
    DeptCombo = newFilterBox(this);
    CompanyCombo = newFilterBox(this);
    ExternCombo = newFilterBox(this);
    for (QWidget* w : {static_cast<QWidget*>(SysCombo), static_cast<QWidget*>(InSysLabel),
                       static_cast<QWidget*>(DeptCombo), static_cast<QWidget*>(InDeptLabel),
                       static_cast<QWidget*>(CompanyCombo), static_cast<QWidget*>(ExternCombo),
                       static_cast<QWidget*>(InCompanyLabel)})
        w->hide();
    ListBox = new QListWidget(this);
    ListBox->setObjectName(QStringLiteral("ListBox"));
    // Every row is one text row high and drawn across the list's width (the part after a TAB at
    // its right edge): one row's size stands for all, so a list of 100,000 rows is not measured
    // text by text before it shows.
    ListBox->setUniformItemSizes(true);
    setOwnerDrawnList(ListBox);
    ListBox->viewport()->installEventFilter(this);
    ListBox->installEventFilter(this);

    Placeholder = new QLabel(this);
    // Grey text on the search box's own background (enabled or not): the label is transparent.
    Placeholder->setStyleSheet(QStringLiteral("color: #808080; background: transparent;"));
    Placeholder->setAutoFillBackground(false);
    Placeholder->installEventFilter(this);
    SeekCombo->installEventFilter(this);
    if (SeekCombo->lineEdit()) SeekCombo->lineEdit()->installEventFilter(this);

    ListingPopup = new QMenu(this);
    SeekBuildings1 = ListingPopup->addAction(QStringLiteral("nach Geb\u00E4ude einschr\u00E4nken"));
    SeekBuildings1->setCheckable(true);
    SeekBuildings1->setVisible(false);
    TopPanel->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(TopPanel, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        SeekBuildings1->setVisible(offerBuildingRestriction);
        SeekBuildings1->setChecked(!HouseCombo->isHidden());
        ListingPopup->popup(TopPanel->mapToGlobal(at));
    });
    connect(SeekBuildings1, &QAction::triggered, this, [this](bool on) { setBuildingRestriction(on); });

    // Each of the building, key-system and department boxes has a menu to show all entries.
    const auto allPopup = [this](QComboBox* box, QMenu*& menu, QAction*& all, const QString& caption) {
        menu = new QMenu(this);
        all = menu->addAction(caption);
        box->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(box, &QWidget::customContextMenuRequested, this,
                [box, menu](const QPoint& at) { menu->popup(box->mapToGlobal(at)); });
        connectCommand(all, [this, box] { selectAllEntries(box); });
    };
    allPopup(HouseCombo, HousePopup, allHouses1, QStringLiteral("alle Geb\u00E4ude"));
    allPopup(SysCombo, SysPopup, allSystems1, QStringLiteral("alle Schlie\u00DFanlagen"));
    allPopup(DeptCombo, DeptPopup, allDepartments1, QStringLiteral("alle Abteilungen"));

    connect(SeekCombo, &QComboBox::editTextChanged, this, [this] { seekComboChange(); });
    for (QComboBox* box : {HouseCombo, SysCombo, DeptCombo, CompanyCombo, ExternCombo})
        connect(box, &QComboBox::currentIndexChanged, this, [this, box] { boxChanged(box); });
    connect(ListBox, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { rowClicked(item); });
    // A row reached by the keyboard (arrows, page keys, typed letters) is shown as a click
    // shows it. Shift+arrows move the cursor before they mark its row: the row is shown once
    // it is marked, whichever of the two comes last.
    connect(ListBox, &QListWidget::currentItemChanged, this, [this] { followCursorByKey(); });
    connect(ListBox->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { followCursorByKey(); });

    RegisterFormTranslator(this);
    setTexts();
}

TListingFrame::~TListingFrame() {
    UnregisterFormTranslator(GlobalLngEnv(), this);
}

void TListingFrame::setItemClasses(int cls, int secondClass, int width, int height) {
    m_class = cls;
    m_secondClass = secondClass;
    if (width > 0 && height > 0)
        resize(width, height);
    else if (width > 0)
        resize(width, this->height());
    else if (height > 0)
        resize(this->width(), height);
}

void TListingFrame::applyZoom() {
    // A zoom step changes the height of every row of the head: laid out again once the zoom
    // has set the fonts and bounds.
    zoomForm(this, 2, [this](TFormZoomer*) { frameResize(); });
    setZoomMode(TopPanel, 2);
    setZoomMode(ListBox, 2);
}

void TListingFrame::setTexts() {
    Placeholder->setText(UnitCV100::GetText(124));
    // The search box's list begins with "show all", in the language in use. The box still asks
    // for what it asked before ("show all" in either language, a typed term as typed), so the
    // rows stay: a refill now would also read the filter boxes before they are renewed. Rows kept
    // for narrowing carry the old language's words for the box and are built anew next time.
    {
        const bool retexting = std::exchange(m_retexting, true);
        retextSeekBoxFirstEntry(SeekCombo, UnitCV100::GetText(70));
        m_retexting = retexting;
    }
    m_shown.reset();
    // So does the building filter with "all buildings" and "without a building".
    if (HouseCombo->count() > 0 && HouseCombo->itemData(0).toLongLong() == 0)
        HouseCombo->setItemText(0, UnitCV100::GetText(71));
    if (HouseCombo->count() > 1 && HouseCombo->itemData(1).toLongLong() == kAllKeySystems)
        HouseCombo->setItemText(1, UnitCV100::GetText(72));
    // The captions may be longer in the new language.
    frameResize();
}

bool TListingFrame::captionOnOwnLine() const {
    // Beside the caption the search box keeps a width to type in; where it would not, the
    // caption stands whole on a line of its own above the boxes.
    const int beside = 4 + CaptionLabel->fontMetrics().horizontalAdvance(CaptionLabel->text()) + zoomX(12);
    return beside > width() - zoomX(120);
}

void TListingFrame::placeCaption() {
    // A caption wider than the list wraps onto further lines.
    const int lineW = std::max(width() - 8, 1);
    const bool wrap = CaptionLabel->fontMetrics().horizontalAdvance(CaptionLabel->text()) > lineW;
    CaptionLabel->setWordWrap(wrap);
    if (wrap) {
        CaptionLabel->setGeometry(4, 4, lineW, CaptionLabel->heightForWidth(lineW));
    } else {
        CaptionLabel->adjustSize();
        CaptionLabel->move(4, 4);
    }
}

void TListingFrame::layoutTopRow() {
    if (!parentWidget()) return;
    placeCaption();
    const bool ownLine = captionOnOwnLine();
    // A new caption or width may move the boxes to another line: the whole head is placed.
    if (SeekCombo->y() != (ownLine ? CaptionLabel->height() + 6 : 2)) return frameResize();
    const int gap = zoomX(12);
    int x = CaptionLabel->x() + CaptionLabel->fontMetrics().horizontalAdvance(CaptionLabel->text()) + gap;
    if (ownLine) {
        // The boxes begin after the widest caption beside them ("in", "von").
        int labels = 0;
        for (const QLabel* l : {InHouseLabel, InSysLabel, InDeptLabel, InCompanyLabel})
            if (l->isVisibleTo(this))
                labels = std::max(labels, 4 + l->fontMetrics().horizontalAdvance(l->text()));
        x = labels > 0 ? labels + gap / 2 : 0;
    }
    const int w = std::max(width() - x, 0);
    SeekCombo->setGeometry(x, SeekCombo->y(), w, SeekCombo->sizeHint().height());
    // The filter boxes show their longest choice: where one would be cut beside the search
    // box, they begin after the widest caption beside them ("in", "von") under the list's title.
    int boxX = x;
    if (!ownLine) {
        int labels = 0;
        bool cut = false;
        for (const auto& [box, label] : {std::pair{HouseCombo, InHouseLabel}, std::pair{SysCombo, InSysLabel},
                                         std::pair{DeptCombo, InDeptLabel}, std::pair{CompanyCombo, InCompanyLabel}}) {
            if (box->isHidden()) continue;
            labels = std::max(labels, 4 + label->fontMetrics().horizontalAdvance(label->text()));
            cut = cut || comboWidthForEntries(box) > w;
        }
        if (cut) boxX = std::min(x, labels + gap / 2);
    }
    const int boxW = std::max(width() - boxX, 0);
    if (SeekCombo->isHidden()) Placeholder->hide();
    // The grey hint is written in the box's font, also after a zoom step.
    Placeholder->setFont(SeekCombo->font());
    // Wide enough for the whole hint, short of the box's arrow.
    const int hintW =
        std::min(std::max(w / 2, Placeholder->fontMetrics().horizontalAdvance(Placeholder->text()) + 4),
                 std::max(w - zoomX(8) - zoomX(24), 0));
    Placeholder->setGeometry(x + zoomX(8), SeekCombo->y() + 4, hintW, std::max(SeekCombo->height() - 6, 0));

    for (QComboBox* box : {HouseCombo, SysCombo, DeptCombo})
        box->setGeometry(boxX, box->y(), boxW, box->sizeHint().height());
    // The company box keeps its longest choice whole: where the extern box beside it leaves
    // too little, the extern box goes under it.
    const int externW = ExternCombo->width();
    const bool externBelow =
        !ExternCombo->isHidden() && boxW - externW - zoomX(10) < CompanyCombo->sizeHint().width();
    const int companyH = CompanyCombo->sizeHint().height();
    CompanyCombo->setGeometry(boxX, CompanyCombo->y(),
                              externBelow ? boxW : std::max(boxW - externW - zoomX(10), 0), companyH);
    const int externY = externBelow ? CompanyCombo->y() + companyH : CompanyCombo->y();
    if (ExternCombo->y() != externY && !CompanyCombo->isHidden()) {
        ExternCombo->move(boxX + boxW - externW, externY);
        return frameResize();
    }
    ExternCombo->move(boxX + boxW - externW, externY);
}

void TListingFrame::frameResize() {
    for (QLabel* label : {InHouseLabel, InSysLabel, InDeptLabel, InCompanyLabel}) label->adjustSize();
    TopPanel->setGeometry(0, 0, width(), TopPanel->height());
    placeCaption();
    SeekCombo->move(SeekCombo->x(), captionOnOwnLine() ? CaptionLabel->height() + 6 : 2);
    int y = SeekCombo->y() + SeekCombo->sizeHint().height();
    const auto place = [&y](QWidget* box, QLabel* label, QWidget* second = nullptr) {
        if (box->isHidden()) return;
        // A second box stands beside the first, or under it where layoutTopRow put it there.
        const bool secondBelow = second && !second->isHidden() && second->y() > box->y();
        box->move(box->x(), y);
        label->move(4, y + 2);
        const int boxH = box->sizeHint().height();
        if (second) second->move(second->x(), secondBelow ? y + boxH : y);
        // The box beside it may stand higher (its own font): the list begins under both.
        const int secondH = second && !second->isHidden() ? second->sizeHint().height() : 0;
        y += secondBelow ? boxH + secondH : std::max(boxH, secondH);
    };
    place(HouseCombo, InHouseLabel);
    InHouseLabel->setVisible(!HouseCombo->isHidden());
    place(SysCombo, InSysLabel);
    place(DeptCombo, InDeptLabel);
    place(CompanyCombo, InCompanyLabel, ExternCombo);
    y = std::max(y, zoomY(24));
    TopPanel->resize(width(), y);
    TopPanel->lower();
    ListBox->setGeometry(0, y, width(), std::max(height() - y, 0));
    layoutTopRow();
}

int TListingFrame::leastHeight() const {
    const int row = ListBox->count() > 0 ? ListBox->sizeHintForRow(0) : ListBox->fontMetrics().height() + 4;
    return TopPanel->height() + 3 * row + 2 * ListBox->frameWidth() + 2;
}

void TListingFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    frameResize();
}

void TListingFrame::setBuildingRestriction(bool on) {
    if (!on && HouseCombo->count() > 0) HouseCombo->setCurrentIndex(0);
    HouseCombo->setVisible(on);
    frameResize();
}

TListingFilters TListingFrame::currentFilters() const {
    TListingFilters f;
    if (!HouseCombo->isHidden() && HouseCombo->currentIndex() >= 0)
        f.building = HouseCombo->currentData().toLongLong();
    // The first entry of the department and company boxes stands for all, whatever language
    // it was written in.
    const auto chosenText = [](const QComboBox* box) {
        return box->currentIndex() > 0 ? box->currentText() : QString();
    };
    if (!DeptCombo->isHidden()) f.department = chosenText(DeptCombo);
    if (!CompanyCombo->isHidden()) f.company = chosenText(CompanyCombo);
    if (!ExternCombo->isHidden()) f.externIndex = ExternCombo->currentIndex();
    f.filter1 = filter1;
    f.filter2 = filter2;
    if (f.building != 0 && buildingMatcher) f.buildingMatch = buildingMatcher(f.building);
    return f;
}

void TListingFrame::fillList() {
    const int32_t mine = ++m_fillCounter;
    const bool typed = std::exchange(m_typedFill, false);
    const bool byUser = std::exchange(m_userFill, false);
    TMiniDB& db = mainDB();

    int64_t keySystem = kAllKeySystems;
    if (!SysCombo->isHidden())
        keySystem = choiceSelectedId(comboEntries(SysCombo), SysCombo->currentIndex(), kAllKeySystems);
    Inputs inputs = currentInputs(keySystem);
    const QComboBox* seekBox = SeekCombo->isHidden() ? nullptr : SeekCombo;
    // A typed key narrows the shown rows when they came from the same records and the new
    // search matches only what the old one did (filter callbacks may answer differently by now:
    // with one set, the rows are always built anew).
    const bool narrow = typed && m_shown && seekBox && !filter1 && !filter2 && inputs == m_shown->inputs &&
                        searchTextNarrows(m_shown->searchText, seekBox->currentText());

    if (narrow && !m_shown->rowsOfParents) {
        // Each row is one record: the rows that match the narrower search, in their order.
        letMessagesRunCounted();
        if (m_fillCounter.load() != mine) return;
        auto shown = std::make_unique<ShownRows>();
        shown->inputs = m_shown->inputs;
        shown->seekWords = m_shown->seekWords;
        shown->rowsOfParents = false;
        shown->searchText = seekBox->currentText();
        shown->rows = narrowDisplayList(m_shown->rows, shown->searchText, searchWholeRow);
        showDisplayList(ListBox, shown->rows, SeekCombo, shown->seekWords, std::nullopt, m_class);
        ++m_completedFills;
        m_shown = std::move(shown);
        if (byUser) emit listRefilledByUser();
        return;
    }

    TItemList ids;
    QStringList knownSeekWords;
    if (narrow) {
        ids = m_shown->matched;
        knownSeekWords = m_shown->seekWords;
    } else {
        m_shown.reset();
        const auto collect = [&](int cls, TItemList& into) {
            if (showDeleted)
                (void)db.fillItemsOfClass(cls, into);
            else
                (void)db.fillActiveItemsOfClass(cls, into);
        };
        collect(m_class, ids);
        if (m_secondClass != 0) {
            TItemList second;
            collect(m_secondClass, second);
            (void)ids.addList(&second);
        }
        applyListingFilters(ids, currentFilters());
    }

    letMessagesRunCounted();
    if (m_fillCounter.load() != mine) return; // a newer fill started meanwhile

    auto shown = std::make_unique<ShownRows>();
    TSearchListOptions options;
    options.skipDeleted = !showDeleted;
    options.noTabCut = searchWholeRow;
    options.keySystem = keySystem;
    options.abortCounter = &m_fillCounter;
    options.matchedItems = &shown->matched;
    options.seekWords = &shown->seekWords;
    options.rowsOfParents = &shown->rowsOfParents;
    if (narrow) options.knownSeekWords = &knownSeekWords;
    shown->searchText = seekBox ? seekBox->currentText() : QString();
    std::optional<TDisplayList> rows =
        fillListBoxWithItems(ListBox, m_class, &ids, SeekCombo->isHidden() ? nullptr : SeekCombo, options);
    if (m_fillCounter.load() == mine && rows) {
        ++m_completedFills;
        shown->inputs = std::move(inputs);
        if (!shown->rowsOfParents) shown->rows = std::move(*rows);
        // Rows built while the database held unsaved changes are never narrowed.
        if (seekBox && shown->inputs.db.valid) m_shown = std::move(shown);
        if (byUser) emit listRefilledByUser();
    }
}

std::unique_ptr<TItemList> TListingFrame::listedItemIds() const {
    auto list = std::make_unique<TItemList>();
    for (int i = 0; i < ListBox->count(); ++i) list->add(ListBox->item(i)->data(Qt::UserRole).toLongLong());
    return list;
}

int64_t TListingFrame::selectedItemId() const {
    const QListWidgetItem* item = ListBox->currentItem();
    return item && item->isSelected() ? item->data(Qt::UserRole).toLongLong() : 0;
}

void TListingFrame::setMultiSelect(bool on) {
    ListBox->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

TItemList TListingFrame::selectedItemIds() const {
    // The selection's rows, not every row of a long list.
    std::vector<int> rows;
    for (const QModelIndex& index : ListBox->selectionModel()->selectedIndexes()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    TItemList ids;
    for (const int row : rows)
        if (const QListWidgetItem* item = ListBox->item(row); item && !item->isHidden())
            ids.add(item->data(Qt::UserRole).toLongLong());
    return ids;
}

int32_t TListingFrame::markedCount() const {
    return static_cast<int32_t>(ListBox->selectionModel()->selectedIndexes().size());
}

void TListingFrame::keepOnlyCurrentMarked() {
    const int row = ListBox->currentRow();
    if (row < 0) return;
    ListBox->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
}

void TListingFrame::followCursorByKey() {
    if (!m_keyMove) return;
    const QListWidgetItem* now = ListBox->currentItem();
    const int row = ListBox->currentRow();
    if (!now || !now->isSelected() || row == m_followedRow) return;
    m_followedRow = row;
    emit listClicked();
}

void TListingFrame::rowClicked(QListWidgetItem* item) {
    if (item && !item->isSelected() && ListBox->selectionMode() == QAbstractItemView::ExtendedSelection) {
        // Unmarked by Ctrl+click: the cursor goes to the nearest row still marked (none: it
        // stays, and the card keeps its record).
        const int clicked = ListBox->row(item);
        int nearest = -1;
        for (const QModelIndex& index : ListBox->selectionModel()->selectedIndexes())
            if (nearest < 0 || std::abs(index.row() - clicked) < std::abs(nearest - clicked))
                nearest = index.row();
        if (nearest >= 0)
            ListBox->selectionModel()->setCurrentIndex(ListBox->model()->index(nearest, 0),
                                                       QItemSelectionModel::NoUpdate);
    }
    emit listClicked();
}

void TListingFrame::selectFirstIfNone() {
    if (selectedItemId() != 0 || ListBox->count() == 0) return;
    ListBox->setCurrentRow(0);
    emit listClicked();
}

void TListingFrame::selectAllEntries(QComboBox* box) {
    if (!box || box->count() == 0) return;
    if (box->currentIndex() != 0)
        box->setCurrentIndex(0); // its change handler refills
    else
        boxChanged(box);
}

bool TListingFrame::paintToBitmap(QImage& picture, const QPoint& offset) const {
    if (!isVisible() || picture.isNull()) return false;
    QPainter painter(&picture);
    const auto paint = [&](QWidget* w) {
        if (!w->isVisible()) return;
        w->render(&painter, offset + w->mapTo(this, QPoint(0, 0)), QRegion(), QWidget::DrawChildren);
    };
    paint(ListBox);
    for (QWidget* box : {SeekCombo, HouseCombo, SysCombo, DeptCombo, CompanyCombo}) paint(box);
    return true;
}

void TListingFrame::seekComboChange() {
    Placeholder->setVisible(!SeekCombo->isHidden() && SeekCombo->currentText().isEmpty());
    if (SeekCombo->isEnabled() && seekTag == 0 && !m_retexting) {
        m_typedFill = true;
        m_userFill = true;
        fillList();
    }
}

void TListingFrame::boxChanged(QComboBox* box) {
    if (!box->isEnabled()) return;
    m_userFill = true;
    fillList();
}

void TListingFrame::enterListFromSeek() {
    if (ListBox->count() == 0) return;
    ListBox->setFocus();
    ListBox->setCurrentRow(std::max(ListBox->currentRow(), 0));
    emit listClicked();
}

bool TListingFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ListBox && event->type() == QEvent::KeyPress) {
        const auto* press = static_cast<QKeyEvent*>(event);
        const int key = press->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Return shows the selected row's record again, as a click on it.
            if (selectedItemId() != 0) emit listClicked();
            return true;
        }
        if ((key == Qt::Key_Home || key == Qt::Key_End || key == Qt::Key_Up || key == Qt::Key_Down) &&
            press->modifiers() == Qt::ControlModifier) {
            // Ctrl+Home, Ctrl+End, Ctrl+Up and Ctrl+Down move as without Ctrl: the row is marked
            // and the card shows it (the list's own Ctrl moves the cursor alone).
            QKeyEvent plain(press->type(), key, Qt::NoModifier, press->text(), press->isAutoRepeat(),
                            press->count());
            QCoreApplication::sendEvent(ListBox, &plain);
            return true;
        }
        const bool arrows = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
                            key == Qt::Key_PageDown || key == Qt::Key_Home || key == Qt::Key_End;
        const QListWidgetItem* cursor = ListBox->currentItem();
        if (arrows && press->modifiers() == Qt::NoModifier && ListBox->count() > 0 &&
            (!cursor || !cursor->isSelected())) {
            // No row marked yet (the list just got the focus, a search left none): the first
            // move marks the cursor's row, the first when there is none, and shows it as a
            // click does; a list of one row has nowhere else to go. Home and End go to their row.
            const int row = key == Qt::Key_Home  ? 0
                            : key == Qt::Key_End ? ListBox->count() - 1
                                                 : std::max(ListBox->currentRow(), 0);
            ListBox->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
            ListBox->scrollToItem(ListBox->item(row));
            emit listClicked();
            return true;
        }
        const bool moves =
            key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown ||
            key == Qt::Key_Home || key == Qt::Key_End ||
            (!press->text().isEmpty() && !(press->modifiers() & (Qt::ControlModifier | Qt::AltModifier)));
        if (!moves) return false;
        // Until the key's handling ends: a fill or a later change by code is no move of the user.
        m_keyMove = true;
        m_followedRow = ListBox->currentRow();
        QTimer::singleShot(0, this, [this] { m_keyMove = false; });
        return false;
    }
    if (watched == ListBox && event->type() == QEvent::KeyRelease) m_keyMove = false;
    if ((watched == SeekCombo || watched == SeekCombo->lineEdit()) && event->type() == QEvent::KeyPress) {
        // Enter and Down in the search box go on to the rows found (a single one is shown at
        // once); Down does not pick the box's own "show all".
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down) &&
            static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier && ListBox->count() > 0) {
            enterListFromSeek();
            return true;
        }
    }
    if (watched == Placeholder && event->type() == QEvent::MouseButtonPress) {
        SeekCombo->setFocus();
        return true;
    }
    if (watched == ListBox->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            // The card's popup acts on the row under the mouse, or on none.
            QListWidgetItem* item = ListBox->itemAt(mouse->position().toPoint());
            if (item) {
                ListBox->setCurrentItem(item);
                emit listClicked();
            } else {
                ListBox->clearSelection();
                ListBox->setCurrentItem(nullptr);
            }
            return false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QAction* addListCountEntry(QMenu* popup, const TListingFrame* listing) {
    QAction* count = popup->addAction(QString());
    count->setObjectName(QStringLiteral("Count1"));
    count->setEnabled(false);
    QObject::connect(popup, &QMenu::aboutToShow, count, [count, listing] {
        const int n = listing ? listing->ListBox->count() : 0;
        SetComponentText(count, UnitCV100::GetText(102).replace(QStringLiteral("%1"), QString::number(n)),
                         kLangComposed);
    });
    return count;
}

} // namespace clavora
