// The return-deadline page.
#include "handover/FrameLimitsUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LngUnit.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ButtonRowUnit.h"
#include "shell/SubsystemHooksUnit.h"
#include "shell/UnitCV100Win.h"
#include "shell/UnitCV100WinFiles.h"
#include "shell/UnitCV100WinLists.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/ZoomUnit.h"

#include <QAction>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace clavora {

namespace {

// A drop-down list that refills itself just before it opens.
class TRefillingCombo final : public QComboBox {
public:
    TRefillingCombo(QWidget* parent, std::function<void()> refill)
        : QComboBox(parent), m_refill(std::move(refill)) {}
    // The refill runs before the base class opens the list, so the popup is built from fresh
    // entries; with an empty callback the list opens as it stands.
    void showPopup() override {
        if (m_refill) m_refill();
        QComboBox::showPopup();
    }

private:
    std::function<void()> m_refill;
};

QPushButton* footButton(QFrame* panel, const char* name, const char16_t* caption, bool right = false) {
    auto* b = new QPushButton(QString::fromUtf16(caption), panel);
    b->setObjectName(QLatin1String(name));
    // The cast is unchecked: the panel must already carry a TWrapRowLayout, so the constructor
    // installs the layout on FootPanel before its first footButton call.
    auto* row = static_cast<TWrapRowLayout*>(panel->layout());
    if (right)
        row->addRightWidget(b);
    else
        row->addWidget(b);
    return b;
}

} // namespace

// Builds the widgets first, then connects them, and calls setTexts and updateButtons last, because
// both reach into the combos, the grid, the notices and the menu actions. The widgets are owned
// through their Qt parents, so the destructor deletes none of them.
TFrameLimits::TFrameLimits(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("FrameLimits"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(zoomX(12), zoomY(12), zoomX(12), zoomY(12));

    SeekPanel = new QFrame(this);
    SeekPanel->setObjectName(QStringLiteral("SeekPanel"));
    // One after another, 8 pixels apart; on a narrow page the department and the button
    // continue below, each label beside its box.
    auto* seek = new TWrapRowLayout(SeekPanel, zoomX(8), zoomY(6));
    SeekLabel = new QLabel(QStringLiteral("zeige abgelaufene R\u00FCckgabefristen"), SeekPanel);
    SeekLabel->setObjectName(QStringLiteral("SeekLabel"));
    LimitsDaysCombo = new QComboBox(SeekPanel);
    LimitsDaysCombo->setObjectName(QStringLiteral("LimitsDaysCombo"));
    LimitsDaysCombo->setEditable(true);
    // A typed date must not become an entry: the code compares the combo's index with the kHorizon
    // constants, and an inserted line would break that match.
    LimitsDaysCombo->setInsertPolicy(QComboBox::NoInsert);
    LimitsDaysCombo->setMinimumWidth(zoomX(220));
    // Its longest choice whole at every zoom.
    LimitsDaysCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    DeptLabel = new QLabel(QStringLiteral("in Abteilung"), SeekPanel);
    DeptLabel->setObjectName(QStringLiteral("DeptLabel"));
    DeptCombo = new TRefillingCombo(SeekPanel, [this] { fillDepartmentCombo(); });
    DeptCombo->setObjectName(QStringLiteral("DeptCombo"));
    DeptCombo->setMinimumWidth(zoomX(180));
    SeekBtn = new QPushButton(QStringLiteral("Suchen"), SeekPanel);
    SeekBtn->setObjectName(QStringLiteral("SeekBtn"));
    SeekBtn->setDefault(true);
    const auto pair = [&](QWidget* label, QWidget* box) {
        auto* group = new QHBoxLayout;
        group->setContentsMargins(0, 0, 0, 0);
        group->setSpacing(zoomX(8));
        group->addWidget(label);
        group->addWidget(box);
        seek->addGroup(group);
    };
    pair(SeekLabel, LimitsDaysCombo);
    pair(DeptLabel, DeptCombo);
    seek->addWidget(SeekBtn);
    outer->addWidget(SeekPanel);

    LimitsGrid = new QTableWidget(0, kDeadlineColumns, this);
    LimitsGrid->setObjectName(QStringLiteral("LimitsGrid"));
    LimitsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    LimitsGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    LimitsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LimitsGrid->verticalHeader()->hide();
    LimitsGrid->verticalHeader()->setDefaultSectionSize(zoomY(22));
    LimitsGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    LimitsGrid->horizontalHeader()->setStretchLastSection(true);
    LimitsGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    outer->addWidget(LimitsGrid, 1);

    FootPanel = new QFrame(this);
    FootPanel->setObjectName(QStringLiteral("FootPanel"));
    // The go-to buttons at the right; on a narrow page they continue below.
    (void)new TWrapRowLayout(FootPanel, zoomX(8), zoomY(6));
    ExportBtn = footButton(FootPanel, "ExportBtn", u"Exportieren");
    ExportBtn->setToolTip(QStringLiteral("Exportieren als Excel- oder CSV-Datei"));
    LimitsPrintBtn = footButton(FootPanel, "LimitsPrintBtn", u"PDF/Drucken");
    LimitsGotoKeyBtn = footButton(FootPanel, "LimitsGotoKeyBtn", u"zum Schl\u00FCssel wechseln", true);
    LimitsGotoMaBtn = footButton(FootPanel, "LimitsGotoMaBtn", u"zum Besitzer wechseln", true);
    outer->addWidget(FootPanel);

    // Both notices are children of the page but belong to no layout; placeOverlays sets their
    // position and lifts them over the grid.
    LimitsInfoPanel = new QLabel(this);
    LimitsInfoPanel->setObjectName(QStringLiteral("LimitsInfoPanel"));
    LimitsInfoPanel->setAlignment(Qt::AlignCenter);
    LimitsInfoPanel->setAutoFillBackground(true);
    LimitsInfoPanel->setPalette(QPalette(QColor(Qt::black), QColor(0xC0, 0xC0, 0xC0)));
    LimitsInfoPanel->hide();
    LimitsNoResultsPanel = new QLabel(this);
    LimitsNoResultsPanel->setObjectName(QStringLiteral("LimitsNoResultsPanel"));
    LimitsNoResultsPanel->setAlignment(Qt::AlignCenter);
    LimitsNoResultsPanel->setWordWrap(true);
    LimitsNoResultsPanel->setAutoFillBackground(true);
    LimitsNoResultsPanel->setPalette(QPalette(QColor(Qt::black), QColor(Qt::white)));
    QFont bold = LimitsNoResultsPanel->font();
    bold.setBold(true);
    LimitsNoResultsPanel->setFont(bold);
    LimitsNoResultsPanel->hide();

    LimitsPopup = new QMenu(this);
    LimitsGotoKey1 = LimitsPopup->addAction(QStringLiteral("zum Schl\u00FCssel wechseln"));
    LimitsGotoMa1 = LimitsPopup->addAction(QStringLiteral("zum Mitarbeiter wechseln"));

    const auto command = [this](QPushButton* b, auto fn) {
        connect(b, &QPushButton::clicked, this, [fn] {
            if (commandAllowed()) fn();
        });
    };
    command(SeekBtn, [this] { (void)searchDeadlines(); });
    command(LimitsPrintBtn, [this] { printList(false); });
    command(ExportBtn, [this] { exportList(); });
    command(LimitsGotoKeyBtn, [this] { gotoKey(); });
    command(LimitsGotoMaBtn, [this] { gotoHolder(); });
    connectCommand(LimitsGotoKey1, [this] { gotoKey(); });
    connectCommand(LimitsGotoMa1, [this] { gotoHolder(); });
    connect(LimitsGrid, &QTableWidget::itemSelectionChanged, this, [this] { updateButtons(); });
    // A double click goes through no button that could be disabled, so it checks the menu action's
    // state, which updateButtons keeps in step with the selection.
    connect(LimitsGrid, &QTableWidget::cellDoubleClicked, this, [this] {
        if (commandAllowed() && LimitsGotoKey1->isEnabled()) gotoKey();
    });
    connect(LimitsGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The position is in viewport coordinates, as rowAt expects. Below the last row rowAt
        // gives -1: the selection then stays as it was and the menu still opens.
        const int row = LimitsGrid->rowAt(pos.y());
        // Selecting the row fires itemSelectionChanged and so updateButtons, which sets the menu's
        // entries for the row under the mouse before the menu appears.
        if (row >= 0) LimitsGrid->selectRow(row);
        LimitsPopup->popup(LimitsGrid->viewport()->mapToGlobal(pos));
    });
    connect(LimitsDaysCombo, &QComboBox::activated, this, [this](int index) { horizonChosen(index); });
    connect(LimitsDaysCombo->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (commandAllowed()) (void)searchDeadlines();
    });

    RegisterFormTranslator(this);
    setTexts();
    updateButtons();
}

TFrameLimits::~TFrameLimits() {
    UnregisterFormTranslator(GlobalLngEnv(), this);
}

// Column widths and notices are computed in code and not by a layout, so the zoom callback has to
// work them out again.
void TFrameLimits::initFrame() {
    zoomForm(this, 2, [this](TFormZoomer*) {
        setColumnWidths();
        placeOverlays();
    });
    setTexts();
    fillDepartmentCombo();
}

// The titles go in first and the widths are set near the end, because setColumnWidths measures the
// titles.
void TFrameLimits::setTexts() {
    LimitsGrid->setHorizontalHeaderLabels(deadlineColumnTitles());
    fillHorizonCombo();
    SetComponentText(LimitsInfoPanel, UnitCV100::GetText(54), kLangComposed);
    // The notice of an empty result speaks the language switched to.
    if (!LimitsNoResultsPanel->isHidden() && m_noResultHorizon >= 0)
        SetComponentText(LimitsNoResultsPanel,
                         readDeadlineHorizon(deadlineHorizonTexts().value(m_noResultHorizon), m_noResultHorizon)
                             .noResultText,
                         kLangComposed);
    // This also runs in the constructor, when the file may not be loaded yet; the combo then stays
    // empty until initFrame or its next opening fills it.
    if (mainDB().isLoaded()) fillDepartmentCombo();
    setColumnWidths();
    placeOverlays();
}

void TFrameLimits::fillHorizonCombo() {
    // Index and text are saved before clear() wipes them. An index within the fixed horizons is
    // set again in the new language; free text under index -1 is put back as typed; the rest, such
    // as the first fill with an empty box, falls to kHorizonToday.
    const int chosen = LimitsDaysCombo->currentIndex();
    const QString typed = LimitsDaysCombo->currentText();
    const QSignalBlocker block(LimitsDaysCombo);
    LimitsDaysCombo->clear();
    LimitsDaysCombo->addItems(deadlineHorizonTexts());
    // The chosen horizon stays when it was one of the three fixed ones.
    if (chosen >= kHorizonToday && chosen <= kHorizon30Days) {
        LimitsDaysCombo->setCurrentIndex(chosen);
    } else if (!typed.isEmpty() && chosen < 0) {
        // The index goes first: setCurrentIndex(-1) empties the edit line of an editable combo, so
        // the reverse order would lose the typed text.
        LimitsDaysCombo->setCurrentIndex(-1);
        LimitsDaysCombo->setEditText(typed);
    } else {
        LimitsDaysCombo->setCurrentIndex(kHorizonToday);
    }
}

void TFrameLimits::fillDepartmentCombo() {
    // The choice is remembered by its text, as the entries are rebuilt and its index may shift.
    // Index 0 stands for no particular department and is remembered as an empty string.
    const QString chosen = DeptCombo->currentIndex() > 0 ? DeptCombo->currentText() : QString();
    const QSignalBlocker block(DeptCombo);
    DeptCombo->clear();
    for (const auto& [text, id] : departmentChoices(true))
        DeptCombo->addItem(text, QVariant::fromValue<qint64>(id));
    const int index = chosen.isEmpty() ? 0 : DeptCombo->findText(chosen);
    // A department that has gone gives findText = -1, and max(-1, 0) = 0 falls back to the first
    // entry.
    DeptCombo->setCurrentIndex(std::max(index, 0));
}

void TFrameLimits::horizonChosen(int index) {
    // A date to type: today as the starting value.
    if (index == kHorizonTypedDate) {
        // With index -1 the box counts as free text, so the next search reads the date typed there
        // and not the list entry. The text has to follow the index, which empties the edit line.
        LimitsDaysCombo->setCurrentIndex(-1);
        LimitsDaysCombo->setEditText(PackedDateToText(GetLocalPackedDate()));
        LimitsDaysCombo->lineEdit()->selectAll();
    }
}

// The grid's row number is the index into m_result.rows, so both are emptied together. The closing
// updateButtons is needed because clearSelection can fire the selection handler while m_result
// still holds the old rows.
void TFrameLimits::clearGrid() {
    LimitsGrid->clearSelection();
    LimitsGrid->setRowCount(0);
    m_result = TDeadlineResult{};
    LimitsNoResultsPanel->hide();
    updateButtons();
}

void TFrameLimits::clearForNextUser() {
    clearGrid();
}

// Reads the two combos, has collectDeadlineRows gather the rows, fills the grid and returns the
// number of rows. With no file loaded it returns 0 and leaves the page untouched.
int32_t TFrameLimits::searchDeadlines() {
    TMiniDB& db = mainDB();
    if (!db.isLoaded()) return 0;
    clearGrid();
    // The search also runs while another page is shown, for example after a booking on the
    // transfer page; the waiting notice is put up only when this page is the current one.
    if (TShellServices* s = shellServices(); s && s->host().currentPage() == pgLimits) {
        LimitsInfoPanel->show();
        placeOverlays();
        processMessagesCounted();
    }
    const TDeadlineHorizon horizon =
        readDeadlineHorizon(LimitsDaysCombo->currentText(), LimitsDaysCombo->currentIndex());
    {
        // The box gets back the horizon as it was understood, the index before the text, since
        // setting the index overwrites the edit line.
        const QSignalBlocker block(LimitsDaysCombo);
        if (horizon.chosenIndex >= 0)
            LimitsDaysCombo->setCurrentIndex(horizon.chosenIndex);
        else
            LimitsDaysCombo->setCurrentIndex(-1);
        LimitsDaysCombo->setEditText(horizon.boxText);
    }
    const QString department = DeptCombo->currentIndex() > 0 ? DeptCombo->currentText() : QString();
    m_result = collectDeadlineRows(db, horizon, department);

    // The blocker lives to the end of the function. Neither the filling nor the clearing of the
    // selection below reaches the itemSelectionChanged handler, which is why updateButtons is
    // called by hand at the end.
    const QSignalBlocker block(LimitsGrid);
    LimitsGrid->setRowCount(m_result.count());
    for (int r = 0; r < m_result.count(); ++r)
        for (int c = 0; c < kDeadlineColumns; ++c) {
            auto* item =
                new QTableWidgetItem(m_result.rows[static_cast<size_t>(r)].cells[static_cast<size_t>(c)]);
            if (c == 1) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            LimitsGrid->setItem(r, c, item);
        }
    setColumnWidths();
    LimitsInfoPanel->hide();
    LimitsPrintBtn->setEnabled(m_result.count() > 0);
    if (m_result.count() == 0) {
        SetComponentText(LimitsNoResultsPanel, horizon.noResultText, kLangComposed);
        // Kept so that setTexts can rebuild the notice in another language; with a negative index
        // it leaves the notice as it is.
        m_noResultHorizon = horizon.chosenIndex;
        LimitsNoResultsPanel->show();
        placeOverlays();
    }
    LimitsGrid->clearSelection();
    // Clearing the selection leaves the current cell in place; moving it to -1 makes currentRow()
    // -1, so no go-to command works until the user picks a row.
    LimitsGrid->setCurrentCell(-1, -1);
    updateButtons();
    return m_result.count();
}

void TFrameLimits::hideSearchNotice() {
    LimitsInfoPanel->hide();
}

QWidget* TFrameLimits::listWidget() {
    return LimitsGrid;
}

// A row counts when it is current, within m_result and selected, since the current row can outlive
// its selection. The pointer is borrowed from m_result's row and must not be kept past a new
// search.
const TOwnerInfo* TFrameLimits::selectedHolding() const {
    const int row = LimitsGrid->currentRow();
    if (row < 0 || row >= m_result.count() || !LimitsGrid->selectionModel()->isRowSelected(row, {}))
        return nullptr;
    return m_result.rows[static_cast<size_t>(row)].holding;
}

void TFrameLimits::updateButtons() {
    const TOwnerInfo* h = selectedHolding();
    const bool key = deadlineCanGotoKey(h);
    const bool holder = deadlineCanGotoHolder(h);
    LimitsGotoKey1->setEnabled(key);
    LimitsGotoKeyBtn->setEnabled(key);
    LimitsGotoMa1->setEnabled(holder);
    LimitsGotoMaBtn->setEnabled(holder);
}

void TFrameLimits::gotoKey() {
    const TOwnerInfo* h = selectedHolding();
    TShellServices* s = shellServices();
    // A null h has to fail deadlineCanGotoKey, because h is dereferenced right below.
    if (!deadlineCanGotoKey(h) || !s) return;
    // The grid may be refilled on the way (the keys page reports a booking).
    const std::unique_ptr<TOwnerInfo> holding = h->clone();
    s->host().goToPage(pgKeys, true);
    (void)s->gotoOwnerInfo(*holding, 0);
}

void TFrameLimits::gotoHolder() {
    const TOwnerInfo* h = selectedHolding();
    TShellServices* s = shellServices();
    if (!deadlineCanGotoHolder(h) || !s) return;
    (void)s->showItemOnItsTab(h->HolderID, true);
}

// Without the print right nothing happens, whichever output is asked for. The table's first row is
// the column titles, and the data comes from m_result and not from the grid's cells.
void TFrameLimits::printList(bool preselectSpreadsheet) {
    if (userAuth().isDenied(UserCanPrint)) return;
    QList<QStringList> rows;
    rows << deadlineColumnTitles();
    for (const TDeadlineRow& r : m_result.rows) rows << QStringList(r.cells.begin(), r.cells.end());
    if (preselectSpreadsheet)
        exportList();
    else
        (void)outputHooks().printList(rows, pageCaption(pgLimits), window()); // titled by the page
}

void TFrameLimits::exportList() {
    // "Exportieren" writes the grid as shown into the spreadsheet or CSV file the user names.
    QList<QStringList> rows;
    // The titles go in even when nothing was found, so an empty result still gives a table of one
    // row.
    rows << deadlineColumnTitles();
    for (const TDeadlineRow& r : m_result.rows) rows << QStringList(r.cells.begin(), r.cells.end());
    exportRowsToExcel(rows, shellServices());
}

void TFrameLimits::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    setColumnWidths();
    placeOverlays();
}

void TFrameLimits::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The room is known only now that the page shows.
    setColumnWidths();
    placeOverlays();
}

void TFrameLimits::setColumnWidths() {
    // Dates as wide as the widest date text; the quantity as its title; key and holder as wide
    // as their widest text (the grid scrolls sideways when they need it); the remark takes what
    // is left, at least a third of the room. No column is narrower than its title. The widths do
    // not depend on the page being shown: the search after login runs while it is not.
    const QFontMetrics fm(LimitsGrid->font());
    const QFontMetrics hm(LimitsGrid->horizontalHeader()->font());
    const auto titleWidth = [&](int c) {
        const QTableWidgetItem* h = LimitsGrid->horizontalHeaderItem(c);
        return h ? hm.horizontalAdvance(h->text()) + zoomX(24) : 0;
    };
    // Measured as the grid draws its cells (their font and margins), not by the grid's font.
    const auto contentWidth = [&](int c) {
        // QTableView makes sizeHintForColumn protected; through a pointer to the base class it is
        // public.
        const QAbstractItemView* view = LimitsGrid;
        return std::max(titleWidth(c), view->sizeHintForColumn(c) + zoomX(8));
    };
    // This text is only measured: it is one character longer than a ten-character date, as a
    // margin.
    const int date = fm.horizontalAdvance(QStringLiteral("2003-99-99X")) + zoomX(8);
    const int countWidth = titleWidth(1);
    LimitsGrid->setColumnWidth(1, countWidth);
    LimitsGrid->setColumnWidth(3, std::max(date, titleWidth(3)));
    LimitsGrid->setColumnWidth(4, std::max(date, titleWidth(4)));
    const int room = LimitsGrid->viewport()->width() - LimitsGrid->columnWidth(3) -
                     LimitsGrid->columnWidth(4) - countWidth - 4;
    // With a viewport of 1000, dates of 90 each and a quantity of 60, room is 1000 - 90 - 90 - 60
    // - 4 = 756 and third is 252. If key and holder take 300 and 250, 206 would be left, so the
    // remark gets 252 and the grid scrolls.
    const int third = std::max(zoomX(60), room / 3);
    const int key = contentWidth(0), holder = contentWidth(2);
    LimitsGrid->setColumnWidth(0, key);
    LimitsGrid->setColumnWidth(2, holder);
    LimitsGrid->setColumnWidth(5, std::max({room - key - holder, third, titleWidth(5)}));
}

void TFrameLimits::placeOverlays() {
    const QRect g = LimitsGrid->geometry();
    // Without zoom a grid 600 wide gives min(580, 460) = 460; one 400 wide gives 380, which leaves
    // 10 pixels on either side.
    const QSize size(std::min(g.width() - 20, zoomX(460)), zoomY(60));
    const QPoint c = g.center();
    for (QLabel* l : {LimitsInfoPanel, LimitsNoResultsPanel}) {
        l->setGeometry(QRect(QPoint(c.x() - size.width() / 2, c.y() - size.height() / 2), size));
        l->raise();
    }
}

void registerDeadlinesPage() {
    pageRegistry().registerPage(pgLimits,
                                [](QWidget* parent) -> TPageFrame* { return new TFrameLimits(parent); });
}

} // namespace clavora
