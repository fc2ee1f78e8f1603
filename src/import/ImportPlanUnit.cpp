/*
 * Shows a modal window in which a spreadsheet is loaded, its fields are recognised and its rows
 * are imported as a locking plan. runPlanImportWindow builds the window once, reuses it for later
 * openings and writes changed range definitions back to the data folder. The handlers change the
 * shared session or the range definitions and then repaint the grid, whose model asks both for
 * text and colour. A loaded sheet or changed definitions pass through afterSheetLoaded, which runs
 * recognition and goes to step 1; Continue leads to step 2, where the options and the import
 * button appear.
 */
#include "import/ImportPlanUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100KeySystems.h"
#include "foundation/BasicsUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "import/ImportPlanDefUnit.h"
#include "import/ImportProgressUnit.h"
#include "output/ExcelUnit.h"
#include "platform/GlobalResets.h"
#include "shell/BasicsWinUnit.h"
#include "shell/FrameHelpUnit.h"
#include "shell/ScrollingFormUnit.h"
#include "shell/UnitCV100WinFiles.h"
#include "shell/ToolsFormUnit.h"
#include "shell/WebBrowserLazUnit.h"
#include "shell/ZoomUnit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace clavora {

using ImportPlanUnit::GetText;

namespace {

// Becomes null by itself when the window is deleted, be it here or by its parent, so a later
// delete does nothing and the next opening builds a new window.
QPointer<TImportPlanForm> g_form;

const platform::GlobalResetRegistrar kReset("ImportPlanUnit", [] { delete g_form.data(); });

// Colours of the grid and the legend.
const QColor kManualColumnColour(0xFF, 0xFF, 0x00);
const QColor kManualRowColour(0xFF, 0xCD, 0x17);
const QColor kAutoTitleColour(0xFF, 0xAF, 0xAF);
const QColor kMatrixColour(0xE0, 0xE0, 0xFF);
const QColor kDataColour(0xE8, 0xFF, 0xF0);
const QColor kStepColour(0xB0, 0xD0, 0xB0);
const QColor kSelectedColour(0x31, 0x6A, 0xC5);

// In units before zooming; fitColumns passes it through zoomX.
constexpr int kMaxColumnWidth = 200;

} // namespace

// ----- the grid's model ------------------------------------------------------------------------

int TPlanGridModel::rowCount(const QModelIndex& parent) const {
    // Row 0 and column 0 of the session's grid hold the captions that headerData shows, so the
    // model leaves them out: 5 grid rows give 4 model rows. An empty grid would give -1, hence the
    // max. A table has no child rows, so a valid parent gets 0.
    return parent.isValid() ? 0 : std::max(m_session.grid.rowCount() - 1, 0);
}

int TPlanGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : std::max(m_session.grid.colCount() - 1, 0);
}

// Model indexes start at 0 and grid cells at 1 because of the captions: model row 0, column 2
// reads grid cell (3, 1). The same shift is made in headerData, currentGridCell and
// setCurrentGridCell, and they must stay in step.
QVariant TPlanGridModel::data(const QModelIndex& index, int role) const {
    const int32_t col = index.column() + 1, row = index.row() + 1;
    switch (role) {
    case Qt::DisplayRole: return m_session.grid.cell(col, row);
    // The role is worked out at each request from the current definitions, so after a change of
    // definitions or plan a refresh is enough to recolour the cells.
    case Qt::BackgroundRole:
        switch (m_session.cellRole(col, row, planDefinitions())) {
        case TPlanImportSession::crAutoTitle: return kAutoTitleColour;
        case TPlanImportSession::crData: return kDataColour;
        case TPlanImportSession::crMatrix: return kMatrixColour;
        case TPlanImportSession::crManualColumn: return kManualColumnColour;
        case TPlanImportSession::crManualRow: return kManualRowColour;
        // An invalid value leaves the cell with the view's normal background.
        default: return {};
        }
    case Qt::ToolTipRole: {
        const QString hint = m_session.describeCellRole(col, row, planDefinitions());
        // The hint separates its lines with carriage returns, while a tooltip breaks at line
        // feeds. An empty hint becomes an invalid value, so that no tooltip appears.
        return hint.isEmpty() ? QVariant() : QVariant(QString(hint).replace(u'\r', u'\n'));
    }
    default: return {};
    }
}

QVariant TPlanGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    // Column captions come from grid row 0 and row captions from grid column 0; section 0 stands
    // for grid column or row 1.
    return orientation == Qt::Horizontal ? m_session.grid.cell(section + 1, 0) : m_session.grid.cell(0, section + 1);
}

// ----- the window ------------------------------------------------------------------------------

TImportPlanForm::TImportPlanForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ImportPlanForm"));
    setWindowTitle(QStringLiteral("Schlie\u00DFplan importieren"));
    setWindowFlag(Qt::WindowMinMaxButtonsHint);
    resize(1100, 720);

    auto* layout = new QVBoxLayout(this);
    auto* menu = new QMenuBar(this);
    layout->setMenuBar(menu);
    // The object name given here is what action() searches for later. With a null slot the entry
    // is not connected: the caller connects it itself or, for a checkable option, just has its
    // state read by runOptions.
    auto addAction = [this](QMenu* m, const char* name, const QString& caption, void (TImportPlanForm::*slot)()) {
        QAction* a = m->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        if (slot) connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QMenu* file = menu->addMenu(QStringLiteral("&Datei"));
    file->setObjectName(QStringLiteral("File1"));
    addAction(file, "OpenFile1", QStringLiteral("Tabelle &laden ..."), &TImportPlanForm::openBtnClick);
    addAction(file, "LoadDefs1", QStringLiteral("&Bereichsdefinitionen laden ..."),
              &TImportPlanForm::loadDefsClick);
    addAction(file, "SaveDefsAs1", QStringLiteral("Bereichsdefinitionen &speichern unter ..."),
              &TImportPlanForm::saveDefsAsClick);
    addAction(file, "ClearDefs1", QStringLiteral("&Alle Bereichsdefinitionen entfernen"),
              &TImportPlanForm::clearDefsClick);
    // Rejecting ends exec() without acceptance, so runPlanImportWindow returns false; changed
    // definitions are still saved there.
    connect(addAction(file, "Close1", QStringLiteral("Fenster s&chlie\u00DFen"), nullptr),
            &QAction::triggered, this, &QDialog::reject);
    QMenu* options = menu->addMenu(QStringLiteral("&Optionen"));
    options->setObjectName(QStringLiteral("Options1"));
    QAction* multi = addAction(options, "MultiCylsPerDoor1",
                               QStringLiteral("&mehrere Zylinder pro T\u00FCr zulassen"), nullptr);
    multi->setCheckable(true);
    QAction* doubles = addAction(
        options, "WantDoubleDoors1",
        QStringLiteral("&gleichnamige T\u00FCren mit unterschiedlicher Pos. doppelt erzeugen"), nullptr);
    doubles->setCheckable(true);
    doubles->setChecked(true);
    QMenu* extras = menu->addMenu(QStringLiteral("E&xtras"));
    extras->setObjectName(QStringLiteral("Extras1"));
    addAction(extras, "Tilt1", QStringLiteral("Tabelle &kippen/drehen"), &TImportPlanForm::tiltClick);
    addAction(extras, "SplitEnumerations1", QStringLiteral("&Zell-Aufz\u00E4hlungen zu Zeilen"),
              &TImportPlanForm::splitEnumerationsClick);
    addAction(extras, "SaveTableAs1", QStringLiteral("Tabelle &speichern unter ..."),
              &TImportPlanForm::saveTableAsClick);
    QMenu* help = menu->addMenu(QStringLiteral("&Hilfe"));
    help->setObjectName(QStringLiteral("Help1"));
    addAction(help, "HelpPage1", QStringLiteral("&Hilfe-Seite (Homepage)"), &TImportPlanForm::helpClick)
        ->setShortcut(QKeySequence(Qt::Key_F1));
    for (QMenu* m : {file, options, extras, help}) m->menuAction()->setProperty(kLngUntranslatedPropertyName, true);

    // File and info panels.
    auto* top = new QHBoxLayout;
    OpenBtn = new QPushButton(QStringLiteral("Tabelle laden"), this);
    OpenBtn->setObjectName(QStringLiteral("OpenBtn"));
    OpenBtn->setToolTip(QStringLiteral("Tabelle laden ..."));
    connect(OpenBtn, &QPushButton::clicked, this, &TImportPlanForm::openBtnClick);
    top->addWidget(OpenBtn);
    m_infoPanel = new QWidget(this);
    m_infoPanel->setObjectName(QStringLiteral("InfoPanel"));
    // Without this a child widget does not paint its palette's Window colour, and the colour set
    // by setImportStep would not show.
    m_infoPanel->setAutoFillBackground(true);
    auto* info = new QHBoxLayout(m_infoPanel);
    InfoLabel = new QLabel(m_infoPanel);
    InfoLabel->setObjectName(QStringLiteral("InfoLabel"));
    InfoLabel->setProperty(kLngUntranslatedPropertyName, true);
    InfoLabel->setWordWrap(true);
    ContinueBtn = new QPushButton(QStringLiteral("Fortsetzen"), m_infoPanel);
    ContinueBtn->setObjectName(QStringLiteral("ContinueBtn"));
    connect(ContinueBtn, &QPushButton::clicked, this, &TImportPlanForm::continueBtnClick);
    info->addWidget(InfoLabel, 1);
    info->addWidget(ContinueBtn);
    top->addWidget(m_infoPanel, 1);
    layout->addLayout(top);

    // The options panel.
    ImportBtnPanel = new QWidget(this);
    ImportBtnPanel->setObjectName(QStringLiteral("ImportBtnPanel"));
    ImportBtnPanel->setAutoFillBackground(true);
    auto* g = new QGridLayout(ImportBtnPanel);
    // Puts a label in column 0 and an empty box beside it in column 1. The entries come later from
    // fillKeySystems, refreshBuildingChoice and fillPlanCaptions.
    auto combo = [&](int row, const char* labelName, const QString& text, const char* name) {
        auto* l = new QLabel(text, ImportBtnPanel);
        l->setObjectName(QString::fromLatin1(labelName));
        g->addWidget(l, row, 0);
        auto* c = new QComboBox(ImportBtnPanel);
        c->setObjectName(QString::fromLatin1(name));
        c->setProperty(kLngUntranslatedPropertyName, true);
        g->addWidget(c, row, 1);
        return c;
    };
    KeysystemCombo = combo(0, "Label2", QStringLiteral("Schlie\u00DFanlage"), "KeysystemCombo");
    // The activated signal comes from a user's choice, not from setCurrentIndex. Code that changes
    // the key system itself must therefore refresh the buildings too, as resetForOpening does.
    connect(KeysystemCombo, &QComboBox::activated, this, [this] { refreshBuildingChoice(); });
    HouseCombo = combo(1, "Label1", QStringLiteral("Geb\u00E4ude"), "HouseCombo");
    HouseCombo->setToolTip(QStringLiteral("nur T\u00FCren am gew\u00E4hlten Geb\u00E4ude zeigen"));
    CylNameCombo = combo(2, "Label4", QStringLiteral("Zylinder-Benennung"), "CylNameCombo");
    auto check = [&](int row, int col, const char* name, const QString& text, bool on) {
        auto* c = new QCheckBox(text, ImportBtnPanel);
        c->setObjectName(QString::fromLatin1(name));
        c->setChecked(on);
        g->addWidget(c, row, col);
        return c;
    };
    AddKeyCountsCheck =
        check(3, 0, "AddKeyCountsCheck", QStringLiteral("Schl\u00FCsselanzahl gleicher Schl\u00FCssel aus allen Zeilen addieren"), true);
    // check() has placed the box in a single cell; adding it again moves it to a span of two
    // columns, so its long text does not widen the first one.
    g->addWidget(AddKeyCountsCheck, 3, 0, 1, 2);
    IgnoreZeroCountCheck =
        check(4, 0, "IgnoreZeroCountCheck", QStringLiteral("Schl\u00FCssel und Zylinder mit Menge 0 ignorieren"), false);
    g->addWidget(IgnoreZeroCountCheck, 4, 0, 1, 2);
    auto* label3 = new QLabel(QStringLiteral("Folge-Import:"), ImportBtnPanel);
    label3->setObjectName(QStringLiteral("Label3"));
    g->addWidget(label3, 0, 2);
    AddImportCountToOldCountCheck = check(1, 2, "AddImportCountToOldCountCheck",
                                          QStringLiteral("Mengenangaben zu vorhandenen Mengen addieren"), false);
    InformAboutNewItemsCheck1 =
        check(2, 2, "InformAboutNewItemsCheck1", QStringLiteral("neue Zylinder und T\u00FCren melden"), false);
    // The longest option gets a row of its own, so that the panel stays narrow at every zoom.
    SeekByPosCheck1 = check(5, 0, "SeekByPosCheck1",
                            QStringLiteral("vorhandene Zylinder und T\u00FCren nicht anhand ihrer Namen, sondern anhand "
                                           "der Positionen suchen"),
                            false);
    g->addWidget(SeekByPosCheck1, 5, 0, 1, 3);
    ImportBtn = new QPushButton(QStringLiteral("Import ausf\u00FChren"), ImportBtnPanel);
    ImportBtn->setObjectName(QStringLiteral("ImportBtn"));
    connect(ImportBtn, &QPushButton::clicked, this, &TImportPlanForm::importBtnClick);
    g->addWidget(ImportBtn, 5, 3, Qt::AlignRight);
    // The last column takes the spare width, which keeps the options together on the left and the
    // import button at the right edge.
    g->setColumnStretch(3, 1);
    layout->addWidget(ImportBtnPanel);

    // The legend, three swatches a line, so that the window fits the screen at every zoom.
    auto* legend = new QGridLayout;
    int swatchIndex = 0;
    const struct {
        const char* name;
        QColor colour;
        const char16_t* text;
    } swatches[] = {
        {"LegendManualColumns", kManualColumnColour, u"= manuelle Definition T\u00FCren/Zyl./ES"},
        {"LegendManualRows", kManualRowColour, u"= manuelle Definition GS"},
        {"LegendAutoTitles", kAutoTitleColour, u"= automatisch erkannter Titel"},
        {"LegendMatrix", kMatrixColour, u"= Schlie\u00DFmatrix (GS-Kreuztabelle)"},
        {"LegendData", kDataColour, u"= Daten"},
    };
    for (const auto& s : swatches) {
        auto* swatch = new QLabel(this);
        swatch->setFixedSize(zoomX(16), zoomY(16));
        swatch->setStyleSheet(QStringLiteral("background:%1;border:1px solid gray").arg(s.colour.name()));
        auto* l = new QLabel(QString::fromUtf16(s.text), this);
        l->setObjectName(QString::fromLatin1(s.name));
        // A narrow window breaks a caption into lines instead of cutting it off.
        l->setWordWrap(true);
        // Three pairs of swatch and caption fill a line: index 4 gives row 4 / 3 = 1 and column 2
        // * (4 % 3) = 2, with its caption in column 3.
        const int row = swatchIndex / 3, col = 2 * (swatchIndex % 3);
        legend->addWidget(swatch, row, col);
        legend->addWidget(l, row, col + 1);
        ++swatchIndex;
    }
    // Columns 0 to 5 hold the pairs; the empty column 6 is there for the stretch.
    legend->setColumnStretch(6, 1);
    legend->setHorizontalSpacing(zoomX(8));
    layout->addLayout(legend);

    // The grid.
    Grid = new QTableView(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    m_model = new TPlanGridModel(m_session, Grid);
    Grid->setModel(m_model);
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setWordWrap(false);
    // The selected cell: white text on blue, whatever the cell's own colour.
    QPalette selection = Grid->palette();
    // The inactive group is set as well, so the chosen cell keeps its look while another window
    // has the focus.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        selection.setColor(group, QPalette::Highlight, kSelectedColour);
        selection.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    Grid->setPalette(selection);
    Grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    Grid->verticalHeader()->setDefaultSectionSize(Grid->fontMetrics().height() + 4);
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    GridPopup = new QMenu(this);
    GridPopup->setObjectName(QStringLiteral("GridPopup"));
    addAction(GridPopup, "CellContainsWhat1", QStringLiteral("aktive Zelle enth\u00E4lt ... (Bereichsdefinition)"),
              &TImportPlanForm::cellContainsWhatClick);
    connect(addAction(GridPopup, "MatrixTopLeft1", QStringLiteral("Matrix top left"), nullptr), &QAction::triggered,
            this, [this] {
                const QPoint c = currentGridCell();
                if (c.x() < 1) return;
                // The matrix runs from the chosen cell to the last column and row. With 20 grid
                // columns and 50 rows, captions included, cell (5, 4) gives {5, 4, 19, 49}. The
                // plan is changed directly and recognition is not run; the range definitions stay
                // as they are.
                m_session.plan.Matrix = {c.x(), c.y(), m_session.grid.colCount() - 1, m_session.grid.rowCount() - 1};
                refreshGrid();
            });
    addAction(GridPopup, "ClearDefs2", QStringLiteral("Alle Bereichsdefinitionen entfernen"),
              &TImportPlanForm::clearDefsClick);
    connect(addAction(GridPopup, "CopyCell1", QStringLiteral("Zelle kopieren"), nullptr), &QAction::triggered, this,
            [this] {
                const QPoint c = currentGridCell();
                const QString text = m_session.grid.cell(c.x(), c.y()).trimmed();
                // A blank cell leaves the clipboard's content alone.
                if (!text.isEmpty()) QApplication::clipboard()->setText(text);
            });
    connect(Grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // The cell under the mouse becomes current, so that the menu acts on it.
        const QModelIndex index = Grid->indexAt(at);
        if (index.isValid()) Grid->setCurrentIndex(index);
        GridPopup->popup(Grid->viewport()->mapToGlobal(at));
    });
    keepThreeRowsInSight(Grid);
    layout->addWidget(Grid, 1);
    // The settings and the legend scroll on a small or scaled screen; the grid keeps its rows.
    scrollFormItems(layout, QStringLiteral("SettingsScroll"), 1, 3, 0);

    // The start path is read when the function is called, not here, so a handler has to set
    // m_dialogStart before it calls chooseOpenFile or chooseSaveFile.
    chooseOpenFile = [this](const QString& title, const QString& filter) {
        return chooseOpenFileName(this, title, m_dialogStart, filter);
    };
    chooseSaveFile = [this](const QString& title, const QString& filter) {
        return chooseSaveFileName(this, title, m_dialogStart, filter);
    };
    // Hands over the program run's definitions, which the dialog changes in place. A true result
    // tells cellContainsWhatClick to run recognition again.
    defineRange = [this](int32_t col, int32_t row, const QString& text) {
        return runRangeDefinitionDialog(this, col, row, text, planDefinitions());
    };

    RegisterFormTranslator(this);
    zoomForm(this, 2);
    keepFormWithinScreen(this);
}

TImportPlanForm::~TImportPlanForm() {
    // Counterpart of the registration at the end of the constructor, so that the translator is not
    // left with a form that is gone.
    UnregisterFormTranslator(GlobalLngEnv(), this);
}

// Gives null for an unknown name. runOptions uses the result directly, so the names there must
// match those given in the constructor.
QAction* TImportPlanForm::action(const char* name) const {
    return findChild<QAction*>(QString::fromLatin1(name));
}

// Gives grid coordinates, counted from 1 because the captions take 0. Without a current cell both
// are -1, which callers recognise by testing for values below 1.
QPoint TImportPlanForm::currentGridCell() const {
    const QModelIndex index = Grid->currentIndex();
    return index.isValid() ? QPoint(index.column() + 1, index.row() + 1) : QPoint(-1, -1);
}

void TImportPlanForm::setCurrentGridCell(int32_t col, int32_t row) {
    Grid->setCurrentIndex(m_model->index(row - 1, col - 1));
}

void TImportPlanForm::refreshGrid() {
    // The position is kept as plain numbers, because a model index must not be used after the
    // model has changed. The cell is then made current again; with none before, row and column are
    // -1 and nothing is selected.
    const QModelIndex current = Grid->currentIndex();
    const int row = current.row(), col = current.column();
    m_model->refresh();
    if (row >= 0 && col >= 0) Grid->setCurrentIndex(m_model->index(row, col));
}

void TImportPlanForm::fitColumns() {
    // Measured over the first rows only: a plan of thousands of rows opens at once.
    const QFontMetrics fm = Grid->fontMetrics();
    // The 300 includes the caption row, so at most the data rows 1 to 299 are measured.
    const int32_t rows = std::min(m_session.grid.rowCount(), 300);
    for (int32_t c = 1; c < m_session.grid.colCount(); ++c) {
        // A caption gets 16 pixels of margin and a cell 8: a caption of 60 and a widest cell of 90
        // give max(76, 98) = 98. The result is then capped at the zoomed maximum, so one long text
        // cannot push the other columns out of sight.
        int width = fm.horizontalAdvance(m_session.grid.cell(c, 0)) + 16;
        for (int32_t r = 1; r < rows; ++r) width = std::max(width, fm.horizontalAdvance(m_session.grid.cell(c, r)) + 8);
        Grid->setColumnWidth(c - 1, std::min(width, zoomX(kMaxColumnWidth)));
    }
}

void TImportPlanForm::fillPlanCaptions() {
    // Read before clear(), which resets the index to -1. The choice is kept by position, and
    // runOptions passes that position on as cylNaming, so changing the order of the texts below
    // would change what a choice means to the import.
    const int previous = CylNameCombo->currentIndex();
    CylNameCombo->clear();
    for (const int n : {8, 14, 15, 16, 25, 26}) CylNameCombo->addItem(GetText(n));
    CylNameCombo->setCurrentIndex(previous > 0 ? previous : 0);
}

void TImportPlanForm::fillKeySystems() {
    // The choice is remembered by item ID rather than by position, since the list may have changed
    // between two openings. An ID that is no longer there falls back to the first entry.
    const qlonglong previous = KeysystemCombo->currentData().toLongLong();
    KeysystemCombo->clear();
    TStringList ks;
    if (mainDB().isLoaded()) addNumberedKeySystems(ks);
    for (int i = 0; i < ks.count(); ++i)
        KeysystemCombo->addItem(ks.getWide(i), QVariant::fromValue<qlonglong>(itemIDFromObject(ks.getObject(i))));
    // Without a key system the box still gets one entry, with ID 0. refreshBuildingChoice then
    // leaves the building box empty, and runOptions replaces the 0 by 1.
    if (KeysystemCombo->count() == 0) KeysystemCombo->addItem(QStringLiteral("-"), QVariant::fromValue<qlonglong>(0));
    const int at = KeysystemCombo->findData(QVariant::fromValue<qlonglong>(previous));
    KeysystemCombo->setCurrentIndex(at >= 0 ? at : 0);
}

// Fills the building box for the current plan. Entry 0 carries ID 0, no particular building, and
// the buildings of the database follow. It reads both the key system box and the recognised plan,
// so it has to run after either changes.
void TImportPlanForm::refreshBuildingChoice() {
    const qlonglong previous = HouseCombo->currentData().toLongLong();
    HouseCombo->clear();
    if (KeysystemCombo->currentData().toLongLong() == 0) return;
    const bool byTable = m_session.plan.FieldColumns[pcfBuilding] >= 1;
    HouseCombo->addItem(byTable ? UnitCV100::GetText(89) : QStringLiteral("-"), QVariant::fromValue<qlonglong>(0));
    TMiniDB& db = mainDB();
    TItemList houses;
    if (db.isLoaded()) db.fillActiveItemsOfClass(rcBuilding, houses);
    for (const int64_t h : houses)
        HouseCombo->addItem(QString::fromUtf8(db.getCachedName(h)), QVariant::fromValue<qlonglong>(h));
    // ID 0 is not searched for, because it would find entry 0 and pass for an earlier choice.
    const int at = previous != 0 ? HouseCombo->findData(QVariant::fromValue<qlonglong>(previous)) : -1;
    if (at > 0)
        HouseCombo->setCurrentIndex(at);
    else
        HouseCombo->setCurrentIndex(!byTable && HouseCombo->count() > 1 ? 1 : 0);
}

// Step 0 waits for a table, step 1 shows what was recognised and offers Continue, step 2 shows the
// import options. The step is not stored anywhere; it lives in the text, colours and visibility
// set here.
void TImportPlanForm::setImportStep(int step) {
    static const int texts[] = {4, 24, 6};
    InfoLabel->setText(GetText(texts[std::clamp(step, 0, 2)]));
    QPalette p = m_infoPanel->palette();
    // The step colour marks where to go on: the info panel in steps 0 and 1, the options panel in
    // step 2, when the info panel returns to the button colour.
    p.setColor(QPalette::Window, step < 2 ? kStepColour : palette().color(QPalette::Button));
    m_infoPanel->setPalette(p);
    QPalette o = ImportBtnPanel->palette();
    o.setColor(QPalette::Window, kStepColour);
    ImportBtnPanel->setPalette(o);
    ImportBtnPanel->setVisible(step == 2);
    ContinueBtn->setVisible(step == 1);
}

void TImportPlanForm::resetForOpening() {
    // The order counts: refreshBuildingChoice looks at the plan and at the key system box, so the
    // session is emptied and the key systems are filled before it runs. The check boxes keep their
    // state from the previous opening.
    m_session.clear();
    refreshGrid();
    setImportStep(0);
    fillKeySystems();
    refreshBuildingChoice();
    fillPlanCaptions();
    ImportBtn->setEnabled(false);
    OpenBtn->setFocus();
}

// The window object stays alive between openings, so the loaded table is dropped here instead of
// being held until the next one.
void TImportPlanForm::clearAfterShowing() {
    m_session.clear();
    refreshGrid();
}

bool TImportPlanForm::loadSheetIntoGrid(const QString& fileName) {
    bool ok = false;
    {
        // The inner block ends the progress display before an error message can open.
        TWaitPanelToolProgress wait(this, QString(), false);
        wait.begin(0);
        ok = m_session.loadSheet(fileName);
        wait.end();
    }
    if (!ok) {
        // The session's own reason is shown if it gave one, otherwise a general text with the
        // file's path. After a failure the remembered sheet and the proposed save name stay
        // unchanged.
        MsgError(m_session.loadRefusal.isEmpty()
                     ? UnitCV100::GetText(91) + u'\r' + QDir::toNativeSeparators(fileName)
                     : m_session.loadRefusal);
        return false;
    }
    planDefinitions().LastSheetFile = fileName;
    // "Tabelle speichern unter ..." offers the same path as a CSV file.
    const QFileInfo sheet(fileName);
    // completeBaseName cuts off just the last suffix: "plan.v2.xlsx" is offered as "plan.v2.csv"
    // in the same folder.
    m_saveTableStart = sheet.dir().filePath(sheet.completeBaseName() + QStringLiteral(".csv"));
    (void)afterSheetLoaded();
    // Widths are fitted here and not in afterSheetLoaded, so a change of definitions does not undo
    // widths the user has set. The load counts as successful even if recognition fails.
    fitColumns();
    return true;
}

bool TImportPlanForm::afterSheetLoaded() {
    // Recognition comes first, because the import button, the building choice and the cell colours
    // below depend on its result.
    const bool recognised = m_session.recognize(lockingPlanVocabulary(), planDefinitions());
    ImportBtn->setEnabled(m_session.importReady);
    refreshBuildingChoice();
    refreshGrid();
    // Also leads back from step 2: after new definitions the options disappear until the user has
    // looked at the result and pressed Continue again.
    setImportStep(1);
    return recognised;
}

void TImportPlanForm::openBtnClick() {
    // Disabled until the file is chosen and loaded. An early return in between would leave the
    // button dead, so a cancelled dialog just skips the load.
    OpenBtn->setEnabled(false);
    m_dialogStart = planDefinitions().LastSheetFile;
    const QString file = chooseOpenFile(TranslateText(QStringLiteral("Tabelle \u00F6ffnen"), kLangGerman).Text,
                                        makeSpreadsheetFileFilter(
                                            TranslateText(QStringLiteral("Tabelle"), kLangGerman).Text, QString(), QString()));
    if (!file.isEmpty()) (void)loadSheetIntoGrid(file);
    OpenBtn->setEnabled(true);
}

void TImportPlanForm::continueBtnClick() {
    // refreshBuildingChoice may have kept a building chosen earlier. If the plan has a building
    // column, entry 0 is chosen instead, so the default building handed to the import is 0.
    if (m_session.plan.FieldColumns[pcfBuilding] >= 1 && HouseCombo->count() > 0) HouseCombo->setCurrentIndex(0);
    setImportStep(2);
}

// Takes a snapshot of the controls when the import starts; changing an option has no effect before
// that.
TPlanImportOptions TImportPlanForm::runOptions() const {
    TPlanImportOptions o;
    // An empty box has index -1, which counts as the first naming.
    o.cylNaming = std::max(CylNameCombo->currentIndex(), 0);
    o.addKeyCounts = AddKeyCountsCheck->isChecked();
    o.seekByPos = SeekByPosCheck1->isChecked();
    o.wantDoubleDoors = action("WantDoubleDoors1")->isChecked();
    o.multiCylsPerDoor = action("MultiCylsPerDoor1")->isChecked();
    o.ignoreZeroCount = IgnoreZeroCountCheck->isChecked();
    o.informAboutNew = InformAboutNewItemsCheck1->isChecked();
    o.addToOldCount = AddImportCountToOldCountCheck->isChecked();
    o.keySystem = KeysystemCombo->currentData().toLongLong();
    if (o.keySystem == 0) o.keySystem = 1;
    o.defaultBuilding = HouseCombo->currentData().toLongLong();
    return o;
}

void TImportPlanForm::importBtnClick() {
    if (!m_session.importReady) return;
    // The whole window is locked during the run, so that neither the grid nor the options can be
    // changed while the import works with them.
    setEnabled(false);
    TPlanImportResult result;
    {
        TWaitPanelToolProgress wait(Grid, GetText(32));
        result = runPlanImport(m_session.grid, m_session.plan, runOptions(), &wait);
    }
    setEnabled(true);
    // Closes with acceptance if the import wrote something, which makes runPlanImportWindow return
    // true. Otherwise the window stays open with table and options for another try.
    if (result.wrote()) accept();
}

void TImportPlanForm::cellContainsWhatClick() {
    const QPoint c = currentGridCell();
    if (c.x() < 1 || c.y() < 1) return;
    // The cell's meaning is stored in the definitions, not in the plan, so the plan has to be
    // recognised again. A cancelled dialog changes nothing.
    if (defineRange(c.x(), c.y(), m_session.grid.cell(c.x(), c.y()))) (void)afterSheetLoaded();
}

void TImportPlanForm::loadDefsClick() {
    m_dialogStart = planDefinitions().LastDefFile;
    const QString file = chooseOpenFile(TranslateText(QStringLiteral("Bereichsdefinitionen laden"), kLangGerman).Text,
                                        QStringLiteral("Definition (*.pis)"));
    if (file.isEmpty()) return;
    if (!loadPlanDefinitionsFrom(file).ok) {
        MsgError(UnitCV100::GetText(91));
        return;
    }
    (void)afterSheetLoaded();
}

void TImportPlanForm::saveDefsAsClick() {
    // The folder and name of the definition file loaded or saved last.
    m_dialogStart = planDefinitions().LastDefFile;
    QString file = chooseSaveFile(TranslateText(QStringLiteral("Bereichsdefinitionen speichern unter"), kLangGerman).Text,
                                  QStringLiteral("Definition (*.pis)"));
    if (file.isEmpty()) return;
    // A name without a suffix gets one, so "plan" becomes "plan.pis", while "plan.txt" is kept as
    // typed.
    if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".pis");
    if (!planDefinitions().saveAsDefinitionFile(file)) MsgError(UnitCV100::GetText(134));
}

void TImportPlanForm::clearDefsClick() {
    // Any answer but Yes keeps the definitions. After a Yes the emptied list also replaces the
    // stored one in the data folder once the window closes, if a database is loaded.
    if (AskYesCancel(GetText(23)) != platform::mrYes) return;
    planDefinitions().clear();
    (void)afterSheetLoaded();
}

void TImportPlanForm::tiltClick() {
    const QPoint c = currentGridCell();
    // Without a current cell the table is turned at (1, 1). The session returns its reason as text
    // when it refuses; an empty text means that the table was turned.
    if (const QString refusal = m_session.tilt(c.x() > 0 ? c.x() : 1, c.y() > 0 ? c.y() : 1); !refusal.isEmpty()) {
        MsgError(refusal);
        return;
    }
    // Every field is absent now: the import waits for the next recognition.
    ImportBtn->setEnabled(false);
    ImportBtnPanel->setVisible(false);
    refreshGrid();
    fitColumns();
}

void TImportPlanForm::splitEnumerationsClick() {
    const QPoint c = currentGridCell();
    if (c.x() < 1) return;
    // Just the column of the current cell matters, not its row. As in tiltClick, a non-empty text
    // is a refusal. Afterwards the grid is repainted without a new recognition or new column
    // widths.
    if (const QString refusal = m_session.splitEnumerations(c.x()); !refusal.isEmpty()) {
        MsgError(refusal);
        return;
    }
    refreshGrid();
}

void TImportPlanForm::saveTableAsClick() {
    m_dialogStart = m_saveTableStart;
    QString file = chooseSaveFile(TranslateText(QStringLiteral("Speichern unter"), kLangGerman).Text,
                                  QStringLiteral("XLS (*.xls *.xlsx);;CSV (*.csv)"));
    if (file.isEmpty()) return;
    // The file format is chosen by the extension, so a name without one needs a default.
    if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".xls");
    TSheetTexts sheet;
    // Starts at 1 to leave out the captions: grid cell (1, 1) becomes cell (0, 0) of the sheet.
    // Blank cells are not written, and the others lose their outer spaces.
    for (int32_t r = 1; r < m_session.grid.rowCount(); ++r)
        for (int32_t c = 1; c < m_session.grid.colCount(); ++c)
            if (const QString t = m_session.grid.cell(c, r).trimmed(); !t.isEmpty()) (void)sheet.setText(c - 1, r - 1, t);
    if (!writeSheetFile(sheet, file, sfByExtension, defaultSheetName()).ok) MsgError(UnitCV100::GetText(134));
}

void TImportPlanForm::helpClick() {
    // The manual's page below the maker's web address; a block on internet links is honoured.
    openWebLinkIfAllowed(UnitCV100::GetText(67) + GetText(3));
}

void TImportPlanForm::changeEvent(QEvent* event) {
    // Minimising the window minimises the whole program.
    if (event->type() == QEvent::WindowStateChange) m_minimise.windowStateChanged(this);
    QDialog::changeEvent(event);
}

// ----- opening ---------------------------------------------------------------------------------

TImportPlanForm* planImportForm() {
    // Null before the first opening and after the window has been deleted.
    return g_form.data();
}

void freePlanImportForm() {
    delete g_form.data();
}

bool runPlanImportWindow() {
    // Recognition needs the vocabulary, so without it the window does not open at all.
    if (!loadLockingPlanVocabulary()) return false;
    // Asked before planDefinitions() is called. The stored definitions are read just when none
    // existed in this program run; later openings go on with those in memory, including unsaved
    // ones.
    const bool firstOpening = !planDefinitionsMade();
    TIndiDefList& defs = planDefinitions();
    const QString folder = mainDB().isLoaded() ? mainDB().folder() : QString();
    if (firstOpening && !folder.isEmpty()) (void)defs.loadFromFile(planDefinitionsFile(folder));
    // Only a change is written back: opening and closing the window leaves the data folder alone.
    const QStringList linesAtOpening = defs.toLines();
    if (!g_form) {
        // The main window becomes the parent and deletes this window along with itself. If none is
        // found the parent is null, and freePlanImportForm or the reset handler does the deleting.
        QWidget* main = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("QMainWindow")) main = w;
        g_form = new TImportPlanForm(main);
    }
    TImportPlanForm& form = *g_form;
    form.resetForOpening();
    // Adds the maximised flag to the flags already set instead of replacing them.
    form.setWindowState(form.windowState() | Qt::WindowMaximized);
    giveOwnTaskbarButton(&form);
    const bool ok = form.exec() == QDialog::Accepted;
    // Compares the definitions as text with their state at opening. It does not ask how the window
    // was closed, so definitions changed before a cancel are saved too. Without a loaded database
    // there is no folder and they stay in memory.
    if (!folder.isEmpty() && defs.toLines() != linesAtOpening)
        (void)defs.saveToFile(planDefinitionsFile(folder));
    form.clearAfterShowing();
    return ok;
}

} // namespace clavora
