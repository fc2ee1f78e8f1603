// The dialog of the extended search and the menu command around it.
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "platform/GlobalResets.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ColumnWidthsUnit.h"
#include "shell/ContactUnit.h"
#include "shell/ScrollingFormUnit.h"
#include "shell/SeekUnit.h"
#include "shell/SubsystemHooksUnit.h"
#include "shell/UnitCV100Win.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/ZoomUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <array>

namespace clavora {

namespace {

// The one dialog instance, kept between searches. The QPointer turns null by itself when the
// parent widget deletes the dialog, which is how showFindForm notices the loss.
QPointer<TFindForm> gFindForm;

const platform::GlobalResetRegistrar kReset("SeekUnit", [] {
    delete gFindForm.data();
    gFindForm = nullptr;
});

// The size the dialog would like at the normal font.
constexpr QSize kWantedSize(720, 460);

// The leading space keeps the text off the cell border. It belongs to the display only: hitRows
// builds its rows from m_hits, so printed lists do not carry it.
QString cellText(const QString& text) {
    return QLatin1Char(' ') + text;
}

void sizeFindColumns(TFindForm& form) {
    // Kind and name at least 110 and 220 pixels and as wide as their longest text where the
    // dialog has room; the found-at column takes the rest of the width, also when the dialog grows.
    const TStringGridModel& grid = form.grid();
    const int rows = grid.rowCount();
    // The measuring callback hands out QStringViews, which own no characters, so the strings must
    // stay in this vector until columnWidthsForTexts has returned.
    std::vector<std::array<QString, 3>> texts(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 3; ++c) texts[static_cast<size_t>(r)][static_cast<size_t>(c)] = grid.cell(c, r);
    std::vector<int> columns{0, 1, 2};
    std::vector<int> needs = columnWidthsForTexts(
        form.Grid, columns,
        {rows, [&texts](int row, int column) -> QStringView {
             return texts[static_cast<size_t>(row)][static_cast<size_t>(column)];
         }},
        zoomX(600));
    needs[0] = std::max(needs[0], zoomX(110));
    needs[1] = std::max(needs[1], zoomX(220));
    TColumnSizer::of(form.Grid)->sizeToNeeds(std::move(needs), zoomX(300), zoomX(600));
}

} // namespace

// The grid storage is made in the initializer list because the table model created in the body
// works on it. Row 0 holds the titles and hits start at row 1.
TFindForm::TFindForm(QWidget* parent)
    : QDialog(parent), m_grid(std::make_unique<TStringGridModel>(3, 2, 0, 1)) {
    setObjectName(QStringLiteral("FindForm"));
    setWindowTitle(QStringLiteral(" Erweiterte Suche  [Strg+F]"));
    setWindowModality(Qt::WindowModal);
    resize(kWantedSize);

    auto* layout = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    SeekCombo = new QComboBox(this);
    SeekCombo->setObjectName(QStringLiteral("SeekCombo"));
    SeekCombo->setEditable(true);
    // Earlier queries are put at the top by the search itself.
    SeekCombo->setInsertPolicy(QComboBox::NoInsert);
    SeekCombo->setMinimumWidth(260);
    // The line edit holds what the user typed, so it is marked to be left out when the form's
    // texts are translated.
    SeekCombo->lineEdit()->setProperty(kLngUntranslatedPropertyName, true);
    head->addWidget(SeekCombo, 1);
    SeekBtn = newPlainButton(QStringLiteral("Suchen"), "SeekBtn", this);
    SeekBtn->setEnabled(false);
    head->addWidget(SeekBtn);
    layout->addLayout(head);
    auto* options = new QHBoxLayout;
    IgnoreSpacesCheck = new QCheckBox(QStringLiteral("Leerzeichen ignorieren"), this);
    IgnoreSpacesCheck->setObjectName(QStringLiteral("IgnoreSpacesCheck"));
    IgnoreSeparatorCheck = new QCheckBox(QStringLiteral("Trennzeichen ignorieren"), this);
    IgnoreSeparatorCheck->setObjectName(QStringLiteral("IgnoreSeparatorCheck"));
    options->addWidget(IgnoreSpacesCheck);
    options->addWidget(IgnoreSeparatorCheck);
    options->addStretch();
    layout->addLayout(options);

    Grid = new QTableView(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    m_model = new TStringGridTableModel(*m_grid, Grid);
    Grid->setModel(m_model);
    Grid->horizontalHeader()->hide();
    Grid->verticalHeader()->hide();
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One line a row: a text wider than its column ends with "…".
    Grid->setWordWrap(false);
    // The filter sees key presses before the view does, so that Return can open the hit.
    Grid->installEventFilter(this);
    (void)TColumnSizer::of(Grid);
    layout->addWidget(Grid, 1);

    auto* foot = new QHBoxLayout;
    PrintBtn = newPlainButton(QStringLiteral("Drucken ..."), "PrintBtn", this);
    PrintBtn->setEnabled(false);
    foot->addWidget(PrintBtn);
    foot->addStretch();
    GotoBtn = newPlainButton(QStringLiteral("Anzeigen"), "GotoBtn", this);
    GotoBtn->setEnabled(false);
    CancelBtn = newPlainButton(QStringLiteral("Abbrechen"), "CancelBtn", this);
    foot->addWidget(GotoBtn);
    foot->addWidget(CancelBtn);
    layout->addLayout(foot);
    // Where the window has less room than the search box, the options and three rows of hits
    // need, they scroll above the button row.
    keepThreeRowsInSight(Grid);
    scrollFormBody(layout, QStringLiteral("FindScroll"));

    connect(SeekBtn, &QPushButton::clicked, this, &TFindForm::SeekBtnClick);
    connect(SeekCombo, &QComboBox::editTextChanged, this, &TFindForm::SeekComboChange);
    connect(SeekCombo->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (SeekBtn->isEnabled()) SeekBtnClick();
    });
    connect(GotoBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Ends the modal loop with a result code of its own. showFindForm then prints and shows the
    // dialog again, with the hits still in m_hits.
    connect(PrintBtn, &QPushButton::clicked, this, [this] {
        if (!m_hits.empty()) done(kPrintHits);
    });
    connect(Grid, &QTableView::clicked, this, &TFindForm::GridClick);
    connect(Grid, &QTableView::doubleClicked, this, &TFindForm::GridDblClick);
    // Covers moves by keyboard, while the clicked signal covers a click on the row that is already
    // current. The selection model belongs to the model set on the view, so this connection has to
    // follow setModel.
    connect(Grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TFindForm::GridClick);

    RegisterFormTranslator(this);
    zoomForm(this, 1);
    clearHits();
}

// Child widgets are deleted by the base class destructor, which runs after this class's members
// are gone. Without the explicit delete the view would outlive m_grid.
TFindForm::~TFindForm() {
    UnregisterFormTranslator(GlobalLngEnv(), this);
    // The view and its adapter go before the grid they show.
    delete Grid;
}

// Empties hits and grid together, because currentHit finds a hit by its row number and the two
// must not drift apart. The titles are written again afterwards.
void TFindForm::clearHits() {
    m_hits.clear();
    clearGrid(*m_grid);
    setTitles();
    if (PrintBtn) PrintBtn->setEnabled(false);
}

// The captions form the first row, as the print hook expects. Without hits the result is empty
// rather than a lone caption row. simplified() turns line breaks and runs of blanks into single
// spaces, so each hit stays on one line.
QList<QStringList> TFindForm::hitRows() const {
    QList<QStringList> rows;
    if (m_hits.empty()) return rows;
    rows << QStringList{SeekUnit::GetText(1), UnitCV100::GetText(2), SeekUnit::GetText(3)};
    for (const TSeekHit& hit : m_hits) rows << QStringList{hit.kind, hit.name, shownFoundAt(hit).simplified()};
    return rows;
}

void TFindForm::setTitles() {
    TGridUpdate update(*m_grid);
    m_grid->setCell(0, 0, cellText(SeekUnit::GetText(1)));
    m_grid->setCell(1, 0, cellText(UnitCV100::GetText(2)));
    m_grid->setCell(2, 0, cellText(SeekUnit::GetText(3)));
}

// Runs once for each call of showFindForm, not after a print. The dialog is reused, so the query
// and hits of the last search are still there; captions, column widths and the button state are
// brought up to date.
void TFindForm::prepareShow() {
    setTitles();
    sizeFindColumns(*this);
    SeekCombo->setFocus();
    SeekComboChange();
}


// Only characters above code 32 count, so blanks, tabs and control characters alone leave the
// button off: "  " disables it, " a" enables it.
void TFindForm::SeekComboChange() {
    const QString text = SeekCombo->currentText();
    SeekBtn->setEnabled(std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 32; }));
}

void TFindForm::SeekBtnClick() {
    if (!mainDB().isLoaded()) {
        (void)MsgError(UnitCV100::GetText(152));
        return;
    }
    const QString text = SeekCombo->currentText();
    if (!std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 32; })) return;
    // The comparison is exact and case-sensitive, so "Abc" and "abc" become two entries. A query
    // already in the list keeps its place.
    if (SeekCombo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
        SeekCombo->insertItem(0, text);
        SeekCombo->setCurrentIndex(0);
    }
    // Query and options are copied before pending events are handled below, so input arriving then
    // does not change the running search.
    const TSeekOptions options{IgnoreSpacesCheck->isChecked(), IgnoreSeparatorCheck->isChecked()};
    // Both buttons go off before pending events run, so a click already waiting in the queue finds
    // them disabled.
    SeekBtn->setEnabled(false);
    GotoBtn->setEnabled(false);
    clearHits();
    // Lets the emptied grid and the disabled buttons be painted before the reload and the search
    // occupy the thread.
    processMessagesCounted();
    (void)mainDB().reloadDB();

    m_hits = runExtendedSearch(text, options);
    {
        TGridUpdate update(*m_grid);
        // One row more than there are hits, for the titles: three hits give four rows, with the
        // hits in rows 1 to 3. Without hits the row count stays as clearHits left it.
        if (!m_hits.empty()) m_grid->setRowCount(static_cast<int>(m_hits.size()) + 1);
        for (size_t i = 0; i < m_hits.size(); ++i) {
            const int row = static_cast<int>(i) + 1;
            m_grid->setCell(0, row, cellText(m_hits[i].kind));
            m_grid->setCell(1, row, cellText(m_hits[i].name));
            m_grid->setCell(2, row, cellText(shownFoundAt(m_hits[i])));
            m_grid->setRowObject(row, static_cast<int64_t>(i) + 1);
        }
    }
    sizeFindColumns(*this);
    SeekCombo->lineEdit()->selectAll();
    PrintBtn->setEnabled(!m_hits.empty());
    if (m_hits.empty()) {
        SeekCombo->setFocus();
    } else {
        // Row 1 is the first hit. With the focus in the grid, Return opens it at once.
        Grid->setCurrentIndex(m_model->index(1, 0));
        Grid->selectRow(1);
        Grid->setFocus();
        // Called directly because currentRowChanged stays silent if row 1 was current already, and
        // GotoBtn was disabled above.
        GridClick();
    }
    // Turns SeekBtn back on after the search if the box still holds a usable query.
    SeekComboChange();
}

// Translates the grid row into an index of m_hits: with three hits, rows 1 to 3 give indexes 0 to
// 2, while the title row, a row past the hits or no current row gives nullptr. The pointer is
// valid only until m_hits is changed by the next search or clearHits.
const TSeekHit* TFindForm::currentHit() const {
    const int row = Grid->currentIndex().isValid() ? Grid->currentIndex().row() : -1;
    if (row < 1 || row > static_cast<int>(m_hits.size())) return nullptr;
    return &m_hits[static_cast<size_t>(row - 1)];
}

// A hit whose ItemID is 0 is listed but names no record to go to, so it cannot be opened.
void TFindForm::GridClick() {
    const TSeekHit* hit = currentHit();
    GotoBtn->setEnabled(hit && hit->ref.ItemID != 0);
}

// Also serves the Return key. The button state is refreshed first and then decides, so a double
// click on the title row does not close the dialog.
void TFindForm::GridDblClick() {
    GridClick();
    if (GotoBtn->isEnabled()) accept();
}

// Reads the current row, so it has to be called before the hits are cleared. Without a hit the
// reference is a default one.
TSingleIssueRef TFindForm::chosenHit() const {
    const TSeekHit* hit = currentHit();
    return hit ? hit->ref : TSingleIssueRef{};
}

// Returning true consumes the key; otherwise it could travel on to QDialog, which answers Return
// by clicking its default button.
bool TFindForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Grid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            GridDblClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------

TFindForm* findForm() {
    return gFindForm.data();
}

// Creates the dialog on first use and reuses it later, so the parent of the first call stays its
// parent. Each pass of the loop is one modal run: a print leads to another run, acceptance returns
// the chosen hit, and cancelling or losing the dialog returns an empty reference.
TSingleIssueRef showFindForm(QWidget* parent) {
    if (!gFindForm) gFindForm = new TFindForm(parent);
    gFindForm->prepareShow();
    for (;;) {
        // Inside the main window under its menu bar, also when shown again after a print.
        placeInParentWorkArea(*gFindForm, QSize(zoomX(kWantedSize.width()), zoomY(kWantedSize.height())));
        const int rc = execCounted(*gFindForm);
        // The dialog may have gone with its parent meanwhile.
        if (!gFindForm) return {};
        if (rc == TFindForm::kPrintHits) {
            // The print window opens in the main window, which the dialog would block.
            const QString title = TranslateText(QStringLiteral("Suchergebnisse"), kLangGerman).Text +
                                  QStringLiteral(": ") + gFindForm->SeekCombo->currentText().trimmed();
            (void)outputHooks().printList(gFindForm->hitRows(), title, parent);
            if (!gFindForm) return {};
            continue;
        }
        if (rc != QDialog::Accepted) return {};
        return gFindForm->chosenHit();
    }
}

// The search reloads the database, so the main window is refreshed before the jump to the hit.
// This also happens after a cancel, when hit is empty.
bool showExtendedSearch(TShellServices& services) {
    if (!services.checkDBReady()) return false;
    const TSingleIssueRef hit = showFindForm(services.host().mainWidget());
    services.refreshIfDBChanged();
    return goToSearchHit(services, hit);
}

} // namespace clavora
