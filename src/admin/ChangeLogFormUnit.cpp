/*
 * Shows one month of logged record changes in a grid and jumps to a chosen record after closing.
 * loadMonth reads the changes into m_changes and fillGrid builds the table from them under the
 * current filters, so a filter click needs no new reading of the journal. Month, filters and the
 * two-line choice sit in a file-wide state that outlives the window. Body rows carry the IDs of
 * record and user, which the buttons, the context menu and the final jump work from. A new month
 * shows only after loadMonth and then fillGrid have run.
 */
#include "admin/ChangeLogFormUnit.h"

#include "database/MiniDBUnit.h"
#include "database/TimeBackUnit.h"
#include "domain/ListFieldsUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LngUnit.h"
#include "shell/BitmapFiltersUnit.h"
#include "output/PrintSelectUnit.h"
#include "output/TableGridUnit.h"
#include "output/TableUnit.h"
#include "platform/Clock.h"
#include "platform/GlobalResets.h"
#include "shell/ContentFormUnit.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/WindowFrameUnit.h"
#include "shell/ZoomUnit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace clavora {

namespace {

TChangeLogState g_state;

// Gives nullptr when the main database has no observer or one of another type; loadChangeMonth
// answers that with an empty list.
const TTimebackLog* mainTimebackLog() {
    auto* journal = dynamic_cast<TTimeTravelJournal*>(mainDB().writeBackObserver());
    return journal ? &journal->log() : nullptr;
}

} // namespace

TChangeLogState& changeLogState() {
    return g_state;
}

void resetChangeLogState() {
    g_state = TChangeLogState();
}

namespace {
const platform::GlobalResetRegistrar g_resetState("ChangeLogFormUnit", &resetChangeLogState);
} // namespace

TChangeLogFrame::TChangeLogFrame(QWidget* parent) : TAnalysisListFrame(parent, "ChangeLogFrame", "Grid") {
    QWidget* top = TopPanel;
    TopPanel->setMaximumHeight(zoomY(60));
    MonthLabel = new QLabel(top);
    MonthLabel->setObjectName(QStringLiteral("MonthLabel"));
    MonthDownBtn = new QToolButton(top);
    MonthDownBtn->setObjectName(QStringLiteral("MonthDownBtn"));
    MonthDownBtn->setArrowType(Qt::LeftArrow);
    MonthUpBtn = new QToolButton(top);
    MonthUpBtn->setObjectName(QStringLiteral("MonthUpBtn"));
    MonthUpBtn->setArrowType(Qt::RightArrow);
    SeekBtn = new QPushButton(QStringLiteral("Suchen"), top);
    SeekBtn->setObjectName(QStringLiteral("SeekBtn"));
    SeekBtn->setToolTip(QStringLiteral("Logdatei durchsuchen"));
    TwoLinesCheck = new QCheckBox(QStringLiteral("vorherige Werte anzeigen (zweizeilig)"), top);
    TwoLinesCheck->setObjectName(QStringLiteral("TwoLinesCheck"));
    auto* topLayout = new QHBoxLayout(top);
    topLayout->addWidget(MonthDownBtn);
    topLayout->addWidget(MonthLabel);
    topLayout->addWidget(MonthUpBtn);
    topLayout->addSpacing(zoomX(8));
    topLayout->addWidget(SeekBtn);
    topLayout->addSpacing(zoomX(16));
    topLayout->addWidget(TwoLinesCheck);
    topLayout->addStretch(1);

    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The grid asks for colours by column and row, and blockColour answers from m_shaded, which
    // fillGrid keeps in step with the table.
    Grid->gridModel()->cellBackground = [this](int32_t col, int32_t row) { return blockColour(col, row); };
    NoResultsLabel = new QLabel(ChangeLogUnit::GetText(3), this);
    NoResultsLabel->setObjectName(QStringLiteral("noResultsPanel"));
    NoResultsLabel->setAlignment(Qt::AlignCenter);
    NoResultsLabel->setAutoFillBackground(true);
    QPalette white = NoResultsLabel->palette();
    white.setColor(QPalette::Window, Qt::white);
    NoResultsLabel->setPalette(white);
    NoResultsLabel->hide();
    addBelowGrid(NoResultsLabel);
    GotoBtn = addGotoButton("GotoBtn", QStringLiteral("Datensatz aufrufen"));

    GridPopup = new QMenu(this);
    GridPopup->setObjectName(QStringLiteral("GridPopup"));
    QAction* onlyUser = GridPopup->addAction(QStringLiteral("nur dieser Benutzer"));
    onlyUser->setObjectName(QStringLiteral("OnlyThisUser1"));
    GridPopup->addAction(QStringLiteral("alle Benutzer"))->setObjectName(QStringLiteral("AllUsers1"));
    GridPopup->addSeparator();
    QAction* onlyRecord = GridPopup->addAction(QStringLiteral("nur dieser Datensatz"));
    onlyRecord->setObjectName(QStringLiteral("OnlyThisDataset1"));
    GridPopup->addAction(QStringLiteral("alle Datens\u00E4tze"))
        ->setObjectName(QStringLiteral("AllDatasets1"));
    // The separator counts as an action too: it is number 2, so the record commands are 3 and 4.
    // showPopup uses the same positions, so a new entry means changing both.
    const QList<QAction*> actions = GridPopup->actions();
    connect(actions[0], &QAction::triggered, this, [this] { onlyThisUser(); });
    connect(actions[1], &QAction::triggered, this, [this] { allUsers(); });
    connect(actions[3], &QAction::triggered, this, [this] { onlyThisRecord(); });
    connect(actions[4], &QAction::triggered, this, [this] { allRecords(); });

    connect(MonthDownBtn, &QToolButton::clicked, this, [this] { monthStep(-1); });
    connect(MonthUpBtn, &QToolButton::clicked, this, [this] { monthStep(1); });
    connect(SeekBtn, &QPushButton::clicked, this, [this] { SeekBtnClick(); });
    connect(TwoLinesCheck, &QCheckBox::toggled, this, [this](bool on) {
        g_state.view.twoLines = on;
        fillGrid();
    });
    connect(Grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { showPopup(p); });
    // A click on the cell that is already current changes no current cell, and keyboard moves
    // raise no click, so both signals are needed.
    connect(Grid, &QAbstractItemView::clicked, this, [this] { updateButtons(); });
    connect(Grid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { updateButtons(); });
    connect(Grid, &QAbstractItemView::doubleClicked, this, [this] {
        updateButtons();
        if (GotoBtn->isEnabled()) GotoBtn->click();
    });
    connect(GotoBtn, &QPushButton::clicked, this, [this] {
        if (currentRecord() > 0) closeWith(kResultOk);
    });

    // Checking the box emits toggled, so with two lines kept from before fillGrid already runs
    // here, on empty changes. The widgets it touches must therefore exist by this point.
    TwoLinesCheck->setChecked(g_state.view.twoLines);
    // Year 0 marks a state never used or just reset; a month kept from an earlier opening stays.
    if (g_state.month.year == 0)
        g_state.month = TChangeLogMonth::ofMoment(utcDateTimeValue(platform::currentClock().utcNow()));
    MonthLabel->setText(g_state.month.caption());
    RegisterFormTranslator(GlobalLngEnv(), this, kLangGerman);
    zoomForm(this, 2, [this](TFormZoomer*) { Grid->autoColumnWidths(false, 300); });
}

// Moves the kept month and its label only; the grid keeps its rows until the search button loads
// the new month.
void TChangeLogFrame::monthStep(int delta) {
    g_state.month = g_state.month.stepped(delta);
    MonthLabel->setText(g_state.month.caption());
}

void TChangeLogFrame::loadMonth() {
    MonthLabel->setText(g_state.month.caption());
    // A missing log or snapshot leaves the list empty, which fillGrid shows as no results.
    m_changes = loadChangeMonth(mainTimebackLog(), g_state.month).changes;
}

void TChangeLogFrame::SeekBtnClick() {
    SeekBtn->setEnabled(false);
    loadMonth();
    fillGrid();
    SeekBtn->setEnabled(true);
}

void TChangeLogFrame::fillGrid() {
    // Record names as the file has them now, without a reload for every filter click.
    const qint64 now = platform::currentClock().monotonicMs();
    // The first fill reloads because of the -1. After that, fills up to 10000 ms after the last
    // reload use the names in memory, and one at 10001 ms reloads again.
    if (m_lastReloadMs < 0 || now - m_lastReloadMs > 10000) {
        if (mainDB().isLoaded()) (void)mainDB().reloadDB();
        m_lastReloadMs = now;
    }
    // Has to be read before setTable, which replaces the rows it comes from.
    const int64_t remembered = currentRecord();
    std::unique_ptr<TTable> table = makeChangeLogTable(m_changes, g_state.view);
    const bool any = table->Count() > 1;
    // Consecutive changes alternate between green and white; a change starts where the date is.
    m_shaded.assign(static_cast<size_t>(table->Count()), false);
    bool shade = false;
    for (int32_t r = 1; r < table->Count(); ++r) {
        // With two-line changes row 1 has a date and turns green, row 2 has none and stays green,
        // row 3 has one and turns white.
        if (!table->item(r)->getCellText(0).isEmpty()) shade = !shade;
        m_shaded[static_cast<size_t>(r)] = shade;
    }
    // The grid takes the table over here. m_shaded is already filled, so a repaint finds matching
    // colours.
    Grid->setTable(table.release(), true, true);
    Grid->autoColumnWidths(false, 300);
    Grid->setVisible(any);
    NoResultsLabel->setVisible(!any);
    if (any) {
        const TTable* t = Grid->table();
        // A single change (header plus one row) is selected at once. Otherwise the search looks
        // for the first dated row of the record selected before, so a refill keeps the place; -1
        // selects nothing.
        int32_t select = t->Count() == 2 ? 1 : -1;
        for (int32_t r = 1; remembered > 0 && r < t->Count(); ++r)
            if (t->item(r)->sortId1 == remembered && !t->item(r)->getCellText(0).isEmpty()) {
                select = r;
                break;
            }
        if (select > 0) {
            Grid->selectRow(select);
            Grid->marks().click(); // shown as selected
            Grid->viewport()->update();
        }
    }
    updateButtons();
}

QColor TChangeLogFrame::blockColour(int32_t col, int32_t row) const {
    if (row < 0 || static_cast<size_t>(row) >= m_shaded.size()) return {};
    // The columns of date, user and each field caption a shade darker.
    const bool darker = col % 4 == 0 || col % 4 == 1;
    // Tones change every two columns: 0, 1, 4 and 5 are darker, 2, 3, 6 and 7 lighter. Row 0 is
    // never shaded.
    if (m_shaded[static_cast<size_t>(row)]) return darker ? QColor(224, 255, 208) : QColor(224, 255, 224);
    return darker ? QColor(255, 255, 239) : QColor(Qt::white);
}

int64_t TChangeLogFrame::currentRecord() const {
    const TTableRow* row = currentBodyRow();
    return row ? row->sortId1 : 0;
}

void TChangeLogFrame::updateButtons() {
    // A header row or an empty grid gives record 0, so going to a record stays off.
    GotoBtn->setEnabled(currentRecord() > 0);
    const bool any = Grid->table() && Grid->table()->Count() > 1;
    PrintBtn->setEnabled(any);
    ExportBtn->setEnabled(any);
}

void TChangeLogFrame::showPopup(const QPoint& pos) {
    // The grid's own mouse handling made the row under the mouse current.
    const TTableRow* row = currentBodyRow();
    const QList<QAction*> actions = GridPopup->actions();
    auto caption = [](QAction* a, const QString& german, const QString& name) {
        // Built from the German text each time, so the name from the last opening is not carried
        // along.
        QString text = translated(german);
        if (!name.isEmpty()) text += QStringLiteral("  (") + name + u')';
        a->setText(text);
    };
    caption(actions[0], QStringLiteral("nur dieser Benutzer"),
            row && row->sortId2 > 0 ? QString::fromUtf8(mainDB().getCachedName(row->sortId2)) : QString());
    caption(actions[3], QStringLiteral("nur dieser Datensatz"),
            row && row->sortId1 > 0 ? QString::fromUtf8(mainDB().getCachedName(row->sortId1)) : QString());
    actions[0]->setEnabled(row != nullptr);
    actions[3]->setEnabled(row != nullptr);
    GridPopup->popup(Grid->viewport()->mapToGlobal(pos));
}

void TChangeLogFrame::onlyThisUser() {
    if (const TTableRow* row = currentBodyRow()) {
        // The record filter stays as it is, so both filters can hold at once; buildChangeLogTable
        // reads 0 as no filter.
        g_state.view.userFilter = row->sortId2;
        fillGrid();
    }
}

void TChangeLogFrame::allUsers() {
    g_state.view.userFilter = 0;
    fillGrid();
}

void TChangeLogFrame::onlyThisRecord() {
    if (const TTableRow* row = currentBodyRow()) {
        g_state.view.recordFilter = row->sortId1;
        fillGrid();
    }
}

void TChangeLogFrame::allRecords() {
    g_state.view.recordFilter = 0;
    fillGrid();
}

std::unique_ptr<TTable> TChangeLogFrame::outputTable() const {
    // Same inputs as in fillGrid, so the printout has the grid's rows and filters.
    return makeChangeLogTable(m_changes, g_state.view);
}

QString TChangeLogFrame::outputTitle() const {
    return translated(QStringLiteral("Detailliertes Bearbeitungsprotokoll")) + u' ' + g_state.month.caption();
}

void showChangeLog(TContentForm* form) {
    (void)fieldDefinitions().loadFieldsCsv(true);
    // The journal of this station reaches the disk first, so that the month is complete.
    if (auto* journal = dynamic_cast<TTimeTravelJournal*>(mainDB().writeBackObserver()))
        (void)journal->log().flushAll(true, false);
    auto* content = new TChangeLogFrame;
    // Filled in done while the frame still exists; content must not be touched once the window has
    // closed.
    int64_t record = 0;
    const int result = showAnalysisListWindow(
        form, content, QStringLiteral("Detailliertes Bearbeitungsprotokoll"),
        [content] {
            content->loadMonth();
            content->fillGrid();
        },
        content->Grid, [&](int) { record = content->currentRecord(); });
    TShellServices* services = shellServices();
    if (!services) return;
    services->refreshIfDBChanged();
    // The go-to button closes with kResultOk; after a plain close the record noted by done is
    // ignored.
    if (result == kResultOk && record > 0) (void)services->showItemOnItsTab(record, true);
}

} // namespace clavora
