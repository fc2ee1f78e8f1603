// The record list frame of the cards.
#include "cards/ListingFrameUnit.h"

#include "database/MandantUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "foundation/LngUnit.h"
#include "platform/MessagePump.h"
#include "shell/BasicsWinUnit.h"
#include "shell/UnitCV100WinLists.h"
#include "shell/ZoomUnit.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>

namespace clavora {

namespace {
// The upper-cased box text, or none when it stands for all entries.
std::optional<QString> textFilterOf(const std::optional<QString>& text, const QString& allText) {
    if (!text) return std::nullopt;
    const QString upper = text->toUpper();
    if (upper.isEmpty() || upper == allText.toUpper()) return std::nullopt;
    return upper;
}

QComboBox* newFilterBox(QWidget* parent, bool editable = false) {
    auto* box = new QComboBox(parent);
    box->setEditable(editable);
    return box;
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
        if (filters.building != 0) keep = isInBuildingSet(db, id, filters.building, subBuildings.get());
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

TListingFrame::TListingFrame(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ListingFrame"));
    TopPanel = new QFrame(this);
    TopPanel->setFrameShape(QFrame::Box);
    CaptionLabel = new QLabel(QStringLiteral("Name"), this);
    InHouseLabel = new QLabel(QStringLiteral("in"), this);
    InSysLabel = new QLabel(QStringLiteral("von"), this);
    InDeptLabel = new QLabel(QStringLiteral("in"), this);
    InCompanyLabel = new QLabel(QStringLiteral("in"), this);
    SeekCombo = newFilterBox(this, true);
    SeekCombo->setObjectName(QStringLiteral("SeekCombo"));
    SeekCombo->setToolTip(QStringLiteral("Suchbegriff eingeben: Name oder Bestandteil suchen"));
    SeekCombo->setInsertPolicy(QComboBox::NoInsert);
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
    ListBox->setUniformItemSizes(false);
    setOwnerDrawnList(ListBox);
    ListBox->viewport()->installEventFilter(this);

    Placeholder = new QLabel(this);
    // Grey text on the search box's own background (enabled or not): the label is transparent.
    Placeholder->setStyleSheet(QStringLiteral("color: #808080; background: transparent;"));
    Placeholder->setAutoFillBackground(false);
    Placeholder->installEventFilter(this);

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

    connect(SeekCombo, &QComboBox::editTextChanged, this, [this] { seekComboChange(); });
    for (QComboBox* box : {HouseCombo, SysCombo, DeptCombo, CompanyCombo, ExternCombo})
        connect(box, &QComboBox::currentIndexChanged, this, [this, box] { boxChanged(box); });
    connect(ListBox, &QListWidget::itemClicked, this, [this] { emit listClicked(); });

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
    // The search box's list begins with "show all", in the language in use.
    if (SeekCombo->count() > 0) {
        const QString typed = SeekCombo->currentText();
        SeekCombo->setItemText(0, UnitCV100::GetText(70));
        if (SeekCombo->currentText() != typed) SeekCombo->setEditText(typed);
    }
    // The captions may be longer in the new language.
    frameResize();
}

void TListingFrame::layoutTopRow() {
    if (!parentWidget()) return;
    // The caption keeps its whole text unless the search box would get too narrow to type in;
    // then the caption is cut at the box.
    CaptionLabel->adjustSize();
    const int gap = zoomX(12);
    int x = CaptionLabel->x() + CaptionLabel->fontMetrics().horizontalAdvance(CaptionLabel->text()) + gap;
    const int maxX = width() - zoomX(120);
    if (x > maxX && maxX > CaptionLabel->x() + gap) {
        x = maxX;
        CaptionLabel->resize(x - gap / 2 - CaptionLabel->x(), CaptionLabel->height());
    }
    const int w = std::max(width() - x, 0);
    SeekCombo->setGeometry(x, SeekCombo->y(), w, SeekCombo->sizeHint().height());
    if (SeekCombo->isHidden()) Placeholder->hide();
    Placeholder->setGeometry(x + zoomX(8), SeekCombo->y() + 4, w / 2, std::max(SeekCombo->height() - 6, 0));

    for (QComboBox* box : {HouseCombo, SysCombo, DeptCombo})
        box->setGeometry(x, box->y(), w, box->sizeHint().height());
    const int externW = ExternCombo->width();
    CompanyCombo->setGeometry(x, CompanyCombo->y(), std::max(w - externW - zoomX(10), 0),
                              CompanyCombo->height());
    ExternCombo->move(x + w - externW, ExternCombo->y());
}

void TListingFrame::frameResize() {
    for (QLabel* label : {InHouseLabel, InSysLabel, InDeptLabel, InCompanyLabel}) label->adjustSize();
    TopPanel->setGeometry(0, 0, width(), TopPanel->height());
    CaptionLabel->move(4, 4);
    SeekCombo->move(SeekCombo->x(), 2);
    int y = SeekCombo->y() + SeekCombo->sizeHint().height();
    const auto place = [&y](QWidget* box, QLabel* label, QWidget* second = nullptr) {
        if (box->isHidden()) return;
        box->move(box->x(), y);
        if (second) second->move(second->x(), y);
        label->move(4, y + 2);
        y += box->sizeHint().height();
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
    if (!DeptCombo->isHidden()) f.department = DeptCombo->currentText();
    if (!CompanyCombo->isHidden()) f.company = CompanyCombo->currentText();
    if (!ExternCombo->isHidden()) f.externIndex = ExternCombo->currentIndex();
    f.filter1 = filter1;
    f.filter2 = filter2;
    return f;
}

void TListingFrame::fillList() {
    const int32_t mine = ++m_fillCounter;
    TMiniDB& db = mainDB();
    TItemList ids;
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

    int64_t keySystem = kAllKeySystems;
    if (!SysCombo->isHidden())
        keySystem = choiceSelectedId(comboEntries(SysCombo), SysCombo->currentIndex(), kAllKeySystems);

    platform::messagePump().processMessages();
    if (m_fillCounter.load() != mine) return; // a newer fill started meanwhile

    TSearchListOptions options;
    options.skipDeleted = !showDeleted;
    options.noTabCut = searchWholeRow;
    options.keySystem = keySystem;
    options.abortCounter = &m_fillCounter;
    fillListBoxWithItems(ListBox, m_class, &ids, SeekCombo->isHidden() ? nullptr : SeekCombo, options);
    if (m_fillCounter.load() == mine) ++m_completedFills;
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

void TListingFrame::selectFirstIfNone() {
    if (selectedItemId() != 0 || ListBox->count() == 0) return;
    ListBox->setCurrentRow(0);
    emit listClicked();
}

void TListingFrame::seekComboChange() {
    Placeholder->setVisible(!SeekCombo->isHidden() && SeekCombo->currentText().isEmpty());
    if (SeekCombo->isEnabled() && seekTag == 0) fillList();
}

void TListingFrame::boxChanged(QComboBox* box) {
    if (box->isEnabled()) fillList();
}

bool TListingFrame::eventFilter(QObject* watched, QEvent* event) {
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

} // namespace clavora
