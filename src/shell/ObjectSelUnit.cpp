/*
 * Lets the user pick one row of a two-column list in a modal dialog and returns the id behind it.
 * pickRowsFromList and doorOnFloorRows prepare the rows; pickFromRows loads them into the dialog,
 * runs it and turns the outcome into an id, kPickedAll or 0 for no choice. One dialog is created
 * at the first pick and used again for later ones. Its rows are emptied after each run, so the
 * chosen id has to be read before that.
 */
#include "shell/ObjectSelUnit.h"

#include "shell/BasicsWinUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100KeySystems.h"
#include "domain/UnitCV100SortKeys.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/LngUnit.h"
#include "platform/GlobalResets.h"
#include "shell/ContactUnit.h"
#include "shell/UnitCV100WinLists.h"
#include "shell/ZoomUnit.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace clavora {

namespace {

// The dialog belongs to the parent of the pick that created it. When that parent is deleted the
// pointer turns null and the next pick creates a new dialog.
QPointer<TObjectSelWin> gObjectSelWin;

const platform::GlobalResetRegistrar kReset("ObjectSelUnit", [] {
    delete gObjectSelWin.data();
    gObjectSelWin = nullptr;
});


} // namespace

// Puts two blanks in front for each digit missing to three: 7 gets four blanks, 42 gets two, 1234
// none.
QString pickIdText(int64_t id) {
    const QString digits = QString::number(id);
    const auto missing = std::max<qsizetype>(0, 3 - digits.size());
    return QString(missing * 2, QLatin1Char(' ')) + digits;
}

TPickRows pickRowsFromList(const TChoiceList& entries) {
    TPickRows rows;
    rows.firstTitle = QStringLiteral(" ID");
    rows.secondTitle = QLatin1Char(' ') + UnitCV100::GetText(2);
    rows.rows.reserve(static_cast<size_t>(entries.size()));
    for (const auto& [text, id] : entries)
        rows.rows.push_back(TPickRow{pickIdText(id), QLatin1Char(' ') + text, id});
    return rows;
}

TPickRows doorOnFloorRows(int64_t building, const QString& floor) {
    TMiniDB& db = mainDB();
    TPickRows rows;
    rows.firstTitle = QLatin1Char(' ') + wordDoor().Text;
    rows.secondTitle = QLatin1Char(' ') + UnitCV100::GetText(87);
    // Each row travels with its door name as the sort key; the key is dropped once the order is
    // fixed.
    std::vector<std::pair<QString, TPickRow>> sorted;
    for (const int64_t id : activeItemsOfClassInBuilding(rcDoor, building)) {
        // The floor must match exactly, including case. An empty floor selects the doors whose
        // "flr" field is empty.
        if (db.getItemFieldW(id, "flr") != floor) continue;
        // Joins the two room fields with a blank: "Lab" and "12" give "Lab 12". With one of them
        // empty, trimmed() removes the stray blank.
        const QString room =
            (db.getItemFieldW(id, "romn") + QLatin1Char(' ') + db.getItemFieldW(id, "rom")).trimmed();
        const QString name = QString::fromUtf8(db.getCachedName(id));
        sorted.push_back({name, TPickRow{name, QLatin1Char(' ') + room, id}});
    }
    const TSortKeyCollator collator;
    // The stable sort leaves doors with equal names in the order in which the database list gave
    // them.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const auto& a, const auto& b) { return collator.compare(a.first, b.first) < 0; });
    for (auto& [key, row] : sorted) rows.rows.push_back(std::move(row));
    return rows;
}

// ---------------------------------------------------------------------------------------------
// The dialog

TObjectSelWin::TObjectSelWin(QWidget* parent)
    : QDialog(parent), m_grid(std::make_unique<TStringGridModel>(2, 2, 0, 1)) {
    setObjectName(QStringLiteral("ObjectSelWin"));
    setWindowTitle(QStringLiteral(" Objekt ausw\u00E4hlen"));
    setWindowModality(Qt::WindowModal);
    resize(420, 420);

    auto* layout = new QVBoxLayout(this);
    Grid = new QTableView(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    // The adapter is a child of the view, so deleting the view deletes it too. It works on m_grid
    // and must not outlive it.
    m_model = new TStringGridTableModel(*m_grid, Grid);
    Grid->setModel(m_model);
    // The view's own headers stay hidden because the column titles are cells in row 0 of the grid.
    Grid->horizontalHeader()->hide();
    Grid->verticalHeader()->hide();
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The first column as wide as its texts, the second the rest of the window.
    Grid->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(Grid, 1);

    auto* foot = new QHBoxLayout;
    AllBtn = newPlainButton(QStringLiteral("Alle ausw\u00E4hlen"), "AllBtn", this);
    foot->addWidget(AllBtn);
    foot->addStretch();
    OkBtn = newPlainButton(QStringLiteral("OK"), "OkBtn", this);
    ESCBtn = newPlainButton(QStringLiteral("Abbrechen"), "ESCBtn", this);
    foot->addWidget(OkBtn);
    foot->addWidget(ESCBtn);
    layout->addLayout(foot);

    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ESCBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Closes with a result of its own beside accept and reject, by which pickFromRows recognises
    // the choice of all entries.
    connect(AllBtn, &QPushButton::clicked, this, [this] { done(kAllResult); });
    connect(Grid, &QTableView::clicked, this, &TObjectSelWin::GridClick);
    connect(Grid, &QTableView::doubleClicked, this, &TObjectSelWin::GridDblClick);
    // Moving with the arrow keys changes the current row without a click, so this keeps the OK
    // button right for the keyboard as well. The selection model exists only after setModel, and
    // another setModel call would replace it and lose this connection.
    connect(Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TObjectSelWin::GridClick);

    // Paired with UnregisterFormTranslator in the destructor.
    RegisterFormTranslator(this);
    zoomForm(this, 1);
}

TObjectSelWin::~TObjectSelWin() {
    // Members are destroyed before the QWidget base class deletes the child widgets. Left to that
    // order, the view would outlive m_grid, hence the explicit delete below.
    UnregisterFormTranslator(GlobalLngEnv(), this);
    // The view and its adapter go before the grid they show.
    delete Grid;
}

void TObjectSelWin::setRows(const TPickRows& rows, bool allowAll) {
    {
        // The inner block ends the grid update before the column width is measured from the new
        // texts.
        TGridUpdate update(*m_grid);
        clearGrid(*m_grid);
        m_grid->setCell(0, 0, rows.firstTitle);
        m_grid->setCell(1, 0, rows.secondTitle);
        // Row 0 holds the titles, so three entries need four rows. An empty list still gets two,
        // the second one blank.
        m_grid->setRowCount(std::max<int>(2, static_cast<int>(rows.rows.size()) + 1));
        for (size_t i = 0; i < rows.rows.size(); ++i) {
            const int row = static_cast<int>(i) + 1;
            m_grid->setCell(0, row, rows.rows[i].first);
            m_grid->setCell(1, row, rows.rows[i].second);
            // The id is stored with its row, so the choice never has to be read back from the
            // padded text.
            m_grid->setRowObject(row, rows.rows[i].id);
        }
    }
    Grid->resizeColumnToContents(0);
    // Short ids would make the column very narrow; it is kept at a zoomed width of at least 64.
    Grid->setColumnWidth(0, std::max(Grid->columnWidth(0), zoomX(64)));
    Grid->clearSelection();
    // currentId() reads the current index, not the selection, so clearing the selection alone
    // would leave a row of the previous run as the choice.
    Grid->setCurrentIndex(QModelIndex());
    OkBtn->setEnabled(false);
    OkBtn->setDefault(false);
    AllBtn->setEnabled(allowAll);
}

void TObjectSelWin::clearRows() {
    TGridUpdate update(*m_grid);
    clearGrid(*m_grid);
}

// Returns 0 when no row is current or the current one is not a data row; the callers take 0 as
// nothing chosen.
int64_t TObjectSelWin::currentId() const {
    const int row = Grid->currentIndex().isValid() ? Grid->currentIndex().row() : -1;
    return m_grid->isDataRow(row) ? m_grid->rowObject(row) : 0;
}

void TObjectSelWin::GridClick() {
    const int row = Grid->currentIndex().isValid() ? Grid->currentIndex().row() : -1;
    // The blank row of an empty list has no id, so clicking it leaves OK disabled.
    const bool dataRow = m_grid->isDataRow(row) && m_grid->rowObject(row) != 0;
    OkBtn->setEnabled(dataRow);
    // Enter confirms only once a row was chosen.
    OkBtn->setDefault(dataRow);
}

void TObjectSelWin::GridDblClick() {
    // A double click on a row without an id does nothing, and the dialog stays open.
    if (currentId() != 0) accept();
}

// ---------------------------------------------------------------------------------------------

TObjectSelWin* objectSelWin() {
    return gObjectSelWin.data();
}

int64_t pickFromRows(const TPickRows& rows, bool allowAll, QWidget* parent, bool showEmpty) {
    // An empty list normally ends the pick without a dialog, with the same 0 as a cancelled one.
    // showEmpty opens it all the same.
    if (rows.rows.empty() && !showEmpty) return 0;
    // parent counts only when the dialog is created; a dialog that already exists keeps the one it
    // has.
    if (!gObjectSelWin) gObjectSelWin = new TObjectSelWin(parent);
    gObjectSelWin->setRows(rows, allowAll);
    gObjectSelWin->Grid->setFocus();
    const int rc = execCounted(*gObjectSelWin);
    // Messages run while the dialog is open, and it may be deleted in that time, for instance with
    // its parent. The pick then ends as cancelled.
    if (!gObjectSelWin) return 0;
    // Read before clearRows() empties the grid, and used only if the dialog was accepted: a row
    // that was current when the user cancelled does not count.
    const int64_t id = gObjectSelWin->currentId();
    gObjectSelWin->clearRows();
    if (rc == QDialog::Accepted) return id;
    if (rc == kAllResult) return kPickedAll;
    return 0;
}

int64_t pickFromList(const TChoiceList& entries, bool allowAll, QWidget* parent) {
    return pickFromRows(pickRowsFromList(entries), allowAll, parent);
}

int64_t pickBuilding(QWidget* parent) {
    return pickFromList(buildBuildingList(false, false), false, parent);
}

int64_t pickDoorOnFloor(int64_t building, const QString& floor, QWidget* parent) {
    // The last argument opens the dialog even when the floor has no doors, so the user sees an
    // empty list instead of no reaction.
    return pickFromRows(doorOnFloorRows(building, floor), false, parent, true);
}

} // namespace clavora
