/*
 * Shows the basket of keys in an always-on-top tool window beside the main window and lets the
 * user hand them out, attach them to a bunch or take them back. The rows live in the shared
 * basketTable(), which exists apart from the window; the grid model merely translates its rows,
 * and the controller keeps the marks, the mode and the state of the controls. User input goes to
 * the controller, and updateButtons copies its state back into the widgets. After a change to the
 * table refreshFromTable has to run, because the model does not notice it by itself. The functions
 * at the end let the rest of the program fill, clear, show and hide the basket; they work whether
 * or not the window has been created yet.
 */
#include "handover/BasketFormUnit.h"

#include "database/HolderUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "handover/TransferUnit.h"
#include "platform/GlobalResets.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ColumnWidthsUnit.h"
#include "shell/ContentFormUnit.h"
#include "shell/FrameHelpUnit.h"
#include "shell/UnitCV100Win.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/ZoomUnit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <numeric>
#include <utility>

namespace clavora {

namespace {

// These sizes are for an unzoomed display; placeBasketWindow passes each through zoomX or zoomY
// before comparing it with real pixels.
constexpr int kBasketWidth = 830;
// A free strip beside the main window has to be wider than this before the basket is put there.
constexpr int kWideEnough = 600;
// A main window wider than this is fitted to it (and to the height) before the basket is placed.
constexpr int kFittedMainWidth = 1350;
constexpr int kFittedMainHeight = 1130;

// $F0FFE8 for every second row; the panels' gradient runs from 15268348 to 12245730 ($BBGGRR).
const QColor kStripe(0xE8, 0xFF, 0xF0);
const QColor kInputColour(0xFF, 0xFF, 0xD0);
const QColor kInvalidColour(0xFF, 0xA0, 0xA0);

// The window is a child of the main window and is deleted with it. The QPointer then turns null by
// itself, so basketForm can make a new window instead of handing out a dangling pointer.
QPointer<TBasketForm>& formPointer() {
    static QPointer<TBasketForm> form;
    return form;
}
void resetBasketForm() {
    delete formPointer().data();
    formPointer() = nullptr;
}
const platform::GlobalResetRegistrar kReset("handover.BasketFormUnit", &resetBasketForm);

// A panel with the gradient as its background (a palette brush: a style sheet would stop the
// zoom's font from reaching the panel's children).
QFrame* panel(QWidget* parent, const char* name) {
    auto* p = new QFrame(parent);
    p->setObjectName(QString::fromLatin1(name));
    // The gradient covers the first 100 pixels from the top; a taller panel continues in the last
    // colour.
    QLinearGradient gradient(0, 0, 0, 100);
    gradient.setColorAt(0, QColor(0xFC, 0xFA, 0xE8));
    gradient.setColorAt(1, QColor(0xE2, 0xDA, 0xBA));
    QPalette pal = p->palette();
    pal.setBrush(QPalette::Window, QBrush(gradient));
    p->setPalette(pal);
    // Without this a child widget lets its parent show through and the gradient brush is not
    // painted.
    p->setAutoFillBackground(true);
    return p;
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The grid's model

TBasketGridModel::TBasketGridModel(TBasketTable& table, QObject* parent) : QAbstractTableModel(parent), m_table(table) {}

// Row 0 of the table holds the headings and is not a row of the grid, so a table of 4 rows gives 3
// here. The max keeps a table without even a heading from giving -1.
int TBasketGridModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return std::max(0, m_table.rowCount() - 1);
}

int TBasketGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kBasketColumns;
}

QVariant TBasketGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    // Model row 0 is table row 1; this shift by one has to be kept wherever a grid row meets a
    // table row. The editor opens with the same text the cell displays.
    if (role == Qt::DisplayRole || role == Qt::EditRole) return m_table.cell(index.row() + 1, index.column());
    // Model rows 1, 3, 5 are the second, fourth and sixth on the screen.
    if (role == Qt::BackgroundRole && index.row() % 2 == 1) return kStripe;
    return {};
}

QVariant TBasketGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    // The titles come from the table's heading row, so a new language needs makeHeader first and a
    // refresh of the model after it.
    if (orientation == Qt::Horizontal) return m_table.cell(0, section);
    return section + 1;
}

// A cell can be edited if its row carries an item and its column is one of those typed into; a row
// with ItemId 0 stays read-only throughout.
Qt::ItemFlags TBasketGridModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    const TBasketRow* r = m_table.row(index.row() + 1);
    if (r && r->ItemId != 0 && TBasketTable::columnEditable(index.column())) f |= Qt::ItemIsEditable;
    return f;
}

// The table decides whether the text is acceptable. If it refuses, the user hears a beep and no
// change is announced to the view.
bool TBasketGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid()) return false;
    if (!m_table.setCellText(index.row() + 1, index.column(), value.toString())) {
        QApplication::beep();
        return false;
    }
    emit dataChanged(index, index);
    return true;
}

// The table is changed behind the model's back, so the view is told to read everything again. The
// reset also empties the grid's selection without a selectionChanged signal; the controller keeps
// its marks, and callers put them back with showMarksInGrid.
void TBasketGridModel::refresh() {
    beginResetModel();
    endResetModel();
}

// ---------------------------------------------------------------------------------------------
// Placing

TBasketPlacement placeBasketWindow(const QRect& area, const QRect& main, int height) {
    // The basket stands whole in the work area: never taller than it, its bottom (and its
    // buttons) never below it.
    const auto fit = [&area](TBasketPlacement placed) {
        // With an area from 0 to 1000 and a basket 420 high, a wished top of 700 becomes 580, the
        // lowest at which the bottom still fits. The height is cut first, so the upper limit of
        // the clamp cannot fall below the lower one.
        QRect& b = placed.basket;
        const int h = std::min(b.height(), area.height());
        b.setHeight(h);
        b.moveTop(std::clamp(b.top(), area.top(), area.top() + area.height() - h));
        return placed;
    };
    // The main window starts out unchanged; the caller compares this rectangle with the real one
    // to see whether it has to resize or move it.
    TBasketPlacement p{{}, main};
    const int wide = zoomX(kWideEnough), width = zoomX(kBasketWidth);
    // Read anew at each call, because the main window's rectangle may have been changed in an
    // earlier round.
    const auto top = [&p] { return p.mainWindow.top() + zoomY(60); };
    // At most one round shrinks the main window, one moves it and one places the basket. Unzoomed,
    // with an area 2560 wide and a main window of 2000 at the left edge, the first round cuts it
    // to 1350 and the second finds 1210 free on the right and puts the basket at 1351 with its
    // full 830.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QRect& m = p.mainWindow;
        // A very wide main window on a wide screen is made smaller first, leaving room on its
        // right.
        if (attempt == 0 && m.width() > zoomX(kFittedMainWidth) &&
            area.width() > wide + zoomX(kFittedMainWidth)) {
            const int w = zoomX(kFittedMainWidth);
            const int h = std::min(m.height(), zoomY(kFittedMainHeight));
            // The main window keeps its left edge unless the basket's full width would then not
            // fit on its right. In an area 2560 wide starting at 0 the furthest left edge is 2560
            // - 830 - 1350 = 380.
            const int left =
                std::max(area.left(), std::min(m.left(), area.left() + area.width() - width - w));
            const int y = std::max(area.top(), std::min(m.top(), area.top() + area.height() - h));
            p.mainWindow = QRect(left, y, w, h);
            continue;
        }
        // QRect::right() is the last pixel inside the rectangle, so the difference of two right
        // edges is exactly the number of free pixels between them.
        const int right = area.right() - m.right();
        const int left = m.left() - area.left();
        // The right side is preferred; the left is looked at only when this one is too narrow.
        // With 720 pixels free the basket becomes 710 wide, with 2000 free it stops at its normal
        // 830.
        if (right > wide) {
            const int w = std::min(right - 10, width);
            p.basket = QRect(m.right() + 2, top(), w, height);
            return fit(p);
        }
        if (left > wide) {
            const int w = std::min(left, width);
            p.basket = QRect(m.left() - 1 - w, top(), w, height);
            return fit(p);
        }
        // Moving the main window can at best join both strips into one, so it is pointless when
        // they are too narrow together. In an area 1920 wide a main window of 1200 with 360 free
        // on each side moves to the left edge, and the next round finds 720 on the right.
        if (right + left <= wide) break;
        // The main window moves left to make room on its right.
        const int newLeft = std::max(area.left(), area.right() - width - 2 - m.width());
        if (newLeft == m.left()) break;
        p.mainWindow.moveLeft(newLeft);
    }
    // Nothing fits: over the main window's right part, never beyond the work area's left edge.
    const int w = std::min(width, area.width());
    p.basket = QRect(std::max(area.left(), p.mainWindow.right() - zoomX(12) - w), top(), w, height);
    return fit(p);
}

// ---------------------------------------------------------------------------------------------
// The window

TBasketForm::TBasketForm(QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Tool | Qt::WindowStaysOnTopHint), m_mainWindow(mainWindow),
      m_controller(basketTable(), this) {
    setObjectName(QStringLiteral("BasketForm"));
    watchDialogs();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    TopPanel = panel(this, "TopPanel");
    auto* top = new QHBoxLayout(TopPanel);
    AddBtn = button(TopPanel, "AddBtn", QStringLiteral("Hinzuf\u00FCgen"));
    GotoBtn = button(TopPanel, "GotoBtn", QStringLiteral("Anzeigen"));
    DelBtn = button(TopPanel, "DelBtn", QStringLiteral("Entfernen"));
    HintLabel = new QLabel(QStringLiteral("Markieren: Strg/Umschalt + Klick, Strg+A: alle"), TopPanel);
    HintLabel->setObjectName(QStringLiteral("HintLabel"));
    // The hint wraps rather than widening the window beyond its placed width.
    HintLabel->setWordWrap(true);
    BiggerWinBtn = button(TopPanel, "BiggerWinBtn", QStringLiteral("Fenster breiter"));
    for (QWidget* w : {static_cast<QWidget*>(AddBtn), static_cast<QWidget*>(GotoBtn), static_cast<QWidget*>(DelBtn)})
        top->addWidget(w);
    top->addWidget(HintLabel, 1);
    top->addWidget(BiggerWinBtn);
    layout->addWidget(TopPanel);

    Grid = new QTableView(this);
    Grid->setObjectName(QStringLiteral("Grid"));
    // The model and the controller work on the same table object, so an edit in the grid is at
    // once what the controller sees.
    m_model = new TBasketGridModel(basketTable(), this);
    Grid->setModel(m_model);
    // Marks are whole rows: takeMarksFromGrid asks for selectedRows, which reports a row only if
    // all its columns are selected.
    Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // These triggers open an editor only in cells that the model's flags declare editable.
    Grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    Grid->verticalHeader()->hide();
    // The columns follow the rows after every change of the basket, the last stretched over
    // the rest; a width the user drags stays.
    (void)TColumnSizer::of(Grid);
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    QPalette pal = Grid->palette();
    pal.setColor(QPalette::Highlight, QColor(0x08, 0x24, 0x6B));
    Grid->setPalette(pal);
    layout->addWidget(Grid, 1);
    GridPopupMenu = new QMenu(this);
    AddMemorizedReturns1 = GridPopupMenu->addAction(QStringLiteral("Vorherige R\u00FCcknahmen hinzuf\u00FCgen"));

    CabinetPanel = panel(this, "CabinetPanel");
    auto* cabinets = new QHBoxLayout(CabinetPanel);
    CabCombo = new QComboBox(CabinetPanel);
    CabCombo->setObjectName(QStringLiteral("CabCombo"));
    CabCombo->setMinimumContentsLength(20);
    SetCabinetBtn = button(CabinetPanel, "SetCabinetBtn", QStringLiteral("Entnahme-Schrank zuweisen"));
    cabinets->addWidget(CabCombo, 1);
    cabinets->addWidget(SetCabinetBtn);
    layout->addWidget(CabinetPanel);

    ButtonsPanel = panel(this, "ButtonsPanel");
    auto* buttons = new QHBoxLayout(ButtonsPanel);
    ModeToPersonBtn = button(ButtonsPanel, "ModeToPersonBtn", QStringLiteral("an eine Person ausgeben"));
    ModeToBunchBtn = button(ButtonsPanel, "ModeToBunchBtn", QStringLiteral("an ein Schl\u00FCsselbund h\u00E4ngen"));
    ReturnBtn = button(ButtonsPanel, "ReturnBtn", QStringLiteral("R\u00FCcknahme"));
    buttons->addWidget(ModeToPersonBtn);
    buttons->addWidget(ModeToBunchBtn);
    buttons->addWidget(ReturnBtn);
    buttons->addStretch(1);
    layout->addWidget(ButtonsPanel);

    IssuePanel = panel(this, "IssuePanel");
    auto* issue = new QGridLayout(IssuePanel);
    ActionLabel = new QLabel(IssuePanel);
    ActionLabel->setObjectName(QStringLiteral("ActionLabel"));
    NewOwnerCombo = new QComboBox(IssuePanel);
    NewOwnerCombo->setObjectName(QStringLiteral("NewOwnerCombo"));
    NewOwnerCombo->setMinimumContentsLength(24);
    DateLabel = new QLabel(IssuePanel);
    DateLabel->setObjectName(QStringLiteral("DateLabel"));
    DateEd = new QLineEdit(IssuePanel);
    DateEd->setObjectName(QStringLiteral("DateEd"));
    DateEd->setMaxLength(17);
    DateUpBtn = new QToolButton(IssuePanel);
    DateUpBtn->setArrowType(Qt::UpArrow);
    DateDownBtn = new QToolButton(IssuePanel);
    DateDownBtn->setArrowType(Qt::DownArrow);
    auto* dateRow = new QHBoxLayout;
    dateRow->setSpacing(1);
    dateRow->addWidget(DateEd, 1);
    dateRow->addWidget(DateUpBtn);
    dateRow->addWidget(DateDownBtn);
    PrintSingleCheck = new QCheckBox(QStringLiteral("Einzelquittung"), IssuePanel);
    PrintSingleCheck->setObjectName(QStringLiteral("PrintSingleCheck"));
    PrintOverviewCheck = new QCheckBox(QStringLiteral("Ausleih\u00FCbersicht"), IssuePanel);
    PrintOverviewCheck->setObjectName(QStringLiteral("PrintOverviewCheck"));
    OverviewForAllCheck = new QCheckBox(QStringLiteral("listet alle Schl\u00FCssel"), IssuePanel);
    OverviewForAllCheck->setObjectName(QStringLiteral("OverviewForAllCheck"));
    ApplyBtn = button(IssuePanel, "ApplyBtn", QStringLiteral("Ausf\u00FChren"));
    CancelBtn = button(IssuePanel, "CancelBtn", QStringLiteral("Abbrechen"));
    issue->addWidget(ActionLabel, 0, 0);
    issue->addWidget(NewOwnerCombo, 0, 1, 1, 3);
    issue->addWidget(DateLabel, 1, 0);
    issue->addLayout(dateRow, 1, 1);
    issue->addWidget(PrintSingleCheck, 2, 1);
    issue->addWidget(PrintOverviewCheck, 2, 2);
    issue->addWidget(OverviewForAllCheck, 2, 3);
    auto* applyRow = new QHBoxLayout;
    applyRow->addStretch(1);
    applyRow->addWidget(ApplyBtn);
    applyRow->addWidget(CancelBtn);
    issue->addLayout(applyRow, 3, 0, 1, 4);
    issue->setColumnStretch(3, 1);
    layout->addWidget(IssuePanel);
    IssuePanel->hide();

    // ----- wiring ------------------------------------------------------------------------------
    const auto click = [this](QAbstractButton* b, auto fn) {
        // Whether commands are allowed is asked at the moment of the click, not when the button is
        // wired. A button connected without this helper would skip the check.
        connect(b, &QAbstractButton::clicked, this, [fn] {
            if (commandAllowed()) fn();
        });
    };
    click(AddBtn, [this] { addCurrentRecord(); });
    click(GotoBtn, [this] { gotoCurrentRow(); });
    click(DelBtn, [this] { m_controller.deleteMarkedRows(); });
    click(BiggerWinBtn, [this] { widenWindow(); });
    // With no cabinet chosen currentData is empty and converts to 0, so the controller then
    // receives 0 as the cabinet.
    click(SetCabinetBtn, [this] {
        (void)m_controller.assignCabinetToMarked(CabCombo->currentData().toLongLong());
    });
    // If the controller refuses the mode, the window stays as it is; otherwise the whole window is
    // brought up to date, since a mode changes the panels and with them the height.
    click(ModeToPersonBtn, [this] {
        if (m_controller.startMode(bmIssueToPerson)) refreshFromTable();
    });
    click(ModeToBunchBtn, [this] {
        if (m_controller.startMode(bmAttachToBunch)) refreshFromTable();
    });
    click(ReturnBtn, [this] {
        if (m_controller.startMode(bmTakeBack)) refreshFromTable();
    });
    click(CancelBtn, [this] {
        m_controller.cancelMode();
        refreshFromTable();
    });
    click(ApplyBtn, [this] {
        // Greyed before the booking starts, so that a second click cannot start it again. The
        // refresh afterwards sets the button back to what the controller's state says.
        ApplyBtn->setEnabled(false);
        (void)m_controller.apply();
        refreshFromTable();
    });
    click(DateUpBtn, [this] {
        m_controller.dateSpin(true);
        updateButtons();
    });
    click(DateDownBtn, [this] {
        m_controller.dateSpin(false);
        updateButtons();
    });
    // textEdited, like activated and clicked below, is sent for the user's actions but not for
    // setText, setCurrentIndex or setChecked. That is why updateButtons can write into these
    // widgets without calling the controller back.
    connect(DateEd, &QLineEdit::textEdited, this, [this](const QString& t) {
        m_controller.dateChanged(t);
        updateButtons();
    });
    // Sent when Return is pressed or the field loses the focus, so the controller can finish off
    // the date and the field then shows the result.
    connect(DateEd, &QLineEdit::editingFinished, this, [this] {
        m_controller.dateExit();
        updateButtons();
    });
    connect(NewOwnerCombo, &QComboBox::activated, this, [this](int i) { m_controller.chooseHolder(i); });
    connect(PrintSingleCheck, &QCheckBox::clicked, this, [this](bool on) {
        m_controller.setSingleReceipt(on);
        updateButtons();
    });
    connect(PrintOverviewCheck, &QCheckBox::clicked, this, [this](bool on) {
        m_controller.setOverview(on);
        updateButtons();
    });
    connect(OverviewForAllCheck, &QCheckBox::clicked, this, [this](bool on) { m_controller.setOverviewForAll(on); });
    // This selection model was created by setModel above. Another setModel on the grid would
    // create a new one, and marks made in the grid would no longer reach the controller.
    connect(Grid->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { takeMarksFromGrid(); });
    connect(Grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // Decided each time the menu opens, since the memorized returns can come and go while the
        // window stands.
        AddMemorizedReturns1->setEnabled(memorizedReturns() != nullptr);
        // For a scrolling view the position arrives in the coordinates of its viewport, not of the
        // grid with its title row.
        GridPopupMenu->popup(Grid->viewport()->mapToGlobal(at));
    });
    connectCommand(AddMemorizedReturns1, [this] {
        if (addMemorizedReturnsToBasket(basketTable()) > 0) refreshFromTable();
    });

    RegisterFormTranslator(this);
    // After a zoom the grid's title row takes the grid's font and the columns their widths anew.
    (void)zoomForm(this, 1, [this](TFormZoomer*) {
        QFont titles = Grid->font();
        titles.setBold(true);
        Grid->horizontalHeader()->setFont(titles);
        sizeColumns();
        // The zoomer scales the bounds the window had when it was made; the basket is sized and
        // placed by the main window instead.
        resize(zoomX(kBasketWidth), zoomY(420));
        adjustBasketHeight();
        // A hidden basket need not be placed now, because showForm does it before showing.
        if (isVisible()) place();
    });
    setTexts();
    // The starting size has to be set before the refresh: adjustBasketHeight compares with the
    // present height and, while that fits the screen, only enlarges it.
    resize(zoomX(kBasketWidth), zoomY(420));
    refreshFromTable();
}

TBasketForm::~TBasketForm() {
    // Undoes the registration made in the constructor, so the translator keeps no pointer to a
    // deleted window.
    UnregisterFormTranslator(GlobalLngEnv(), this);
}

// Runs on construction and at each change of language. The order matters: the controller's texts
// and the heading row are renewed first, because the model and updateButtons then read them.
void TBasketForm::setTexts() {
    setWindowTitle(basketText(10));
    m_controller.retextMode();
    basketTable().makeHeader();
    m_model->refresh();
    showMarksInGrid();
    updateButtons();
}

// Each step builds on the ones before: the reset empties the selection, so the marks are set again
// after it; the height depends on the panels that updateButtons shows or hides. The signal comes
// last, when the window is complete.
void TBasketForm::refreshFromTable() {
    m_model->refresh();
    showMarksInGrid();
    sizeColumns();
    fillBasketCombos();
    updateButtons();
    adjustBasketHeight();
    emit refreshed();
}

void TBasketForm::sizeColumns() {
    // Each column after the texts of every row, at most 300 where the window has no room to
    // spare; the columns typed into keep room for a date or an identifier; the last fills the
    // rest.
    const TBasketTable& table = basketTable();
    // The width calculation gets mere views of the texts, so they are kept here until it has
    // finished. The heading row is left out of the count and skipped by the + 1 below.
    std::vector<std::array<QString, kBasketColumns>> texts(static_cast<size_t>(std::max(table.rowCount() - 1, 0)));
    for (size_t r = 0; r < texts.size(); ++r)
        for (int c = 0; c < kBasketColumns; ++c)
            texts[r][static_cast<size_t>(c)] = table.cell(static_cast<int32_t>(r) + 1, c);
    std::vector<int> columns(kBasketColumns);
    std::iota(columns.begin(), columns.end(), 0);
    std::vector<int> needs = columnWidthsForTexts(
        Grid, columns,
        {static_cast<int>(texts.size()),
         [&texts](int row, int column) -> QStringView {
             return texts[static_cast<size_t>(row)][static_cast<size_t>(column)];
         }},
        zoomX(600));
    for (int c = 0; c < kBasketColumns; ++c)
        if (TBasketTable::columnEditable(c)) needs[static_cast<size_t>(c)] = std::max(needs[static_cast<size_t>(c)], zoomX(80));
    TColumnSizer::of(Grid)->sizeToNeeds(std::move(needs), zoomX(300), zoomX(300));
}

// Carries state from the controller to the widgets and not the other way. The flag is a plain
// bool, not a counter: whatever is called between setting and clearing it must not clear it
// itself, as showMarksInGrid would.
void TBasketForm::updateButtons() {
    m_updating = true;
    const TBasketFormState& f = m_controller.form();
    TopPanel->setVisible(f.topPanel);
    CabinetPanel->setVisible(f.cabinetPanel);
    ButtonsPanel->setVisible(f.buttonsPanel);
    IssuePanel->setVisible(f.issuePanel);
    GotoBtn->setEnabled(f.showEnabled);
    DelBtn->setEnabled(f.removeEnabled);
    const bool rows = basketTable().hasAnyItems();
    // An action the user's rights refuse is greyed, not refused at Apply.
    ModeToPersonBtn->setEnabled(rows && TBasketController::offersMode(bmIssueToPerson));
    ModeToBunchBtn->setEnabled(rows && TBasketController::offersMode(bmAttachToBunch));
    ReturnBtn->setEnabled(rows && TBasketController::offersMode(bmTakeBack));
    BiggerWinBtn->setVisible(width() < zoomX(1200));
    ActionLabel->setText(f.actionText);
    DateLabel->setText(f.dateLabel);
    // The list is rebuilt only if its length or its first id differs. The ids serve just this
    // comparison; a choice is passed to the controller by its position, so the order here has to
    // be that of the controller's entries.
    if (NewOwnerCombo->count() != int(f.holders.entries.size()) ||
        (NewOwnerCombo->count() > 0 && NewOwnerCombo->itemData(0).toLongLong() != f.holders.entries.front().id)) {
        NewOwnerCombo->clear();
        for (const TTransferComboEntry& e : f.holders.entries)
            NewOwnerCombo->addItem(e.text, QVariant::fromValue<qlonglong>(e.id));
    }
    // The same entries in another language.
    for (int i = 0; i < NewOwnerCombo->count(); ++i)
        if (NewOwnerCombo->itemText(i) != f.holders.entries[size_t(i)].text)
            NewOwnerCombo->setItemText(i, f.holders.entries[size_t(i)].text);
    NewOwnerCombo->setCurrentIndex(f.holders.chosen);
    NewOwnerCombo->setEnabled(f.holders.enabled);
    // Each typed character leads back here. setText moves the cursor to the end, so writing an
    // unchanged text would disturb typing in the middle of the date.
    if (DateEd->text() != f.date.text) DateEd->setText(f.date.text);
    QPalette pal = DateEd->palette();
    pal.setColor(QPalette::Base, f.date.colour == TFieldColour::Invalid ? kInvalidColour : kInputColour);
    DateEd->setPalette(pal);
    PrintSingleCheck->setEnabled(f.singleReceipt.enabled);
    PrintSingleCheck->setChecked(f.singleReceipt.checked);
    // An empty caption in the state means the present one stays.
    PrintOverviewCheck->setText(f.overviewCaption.isEmpty() ? PrintOverviewCheck->text() : f.overviewCaption);
    PrintOverviewCheck->setEnabled(f.overview.enabled);
    PrintOverviewCheck->setChecked(f.overview.checked);
    OverviewForAllCheck->setVisible(f.overviewForAll.visible);
    OverviewForAllCheck->setEnabled(f.overviewForAll.enabled);
    OverviewForAllCheck->setChecked(f.overviewForAll.checked);
    ApplyBtn->setEnabled(f.applyEnabled);
    m_updating = false;
}

void TBasketForm::adjustBasketHeight() {
    // Room for the heading and the rows, counted as at least 6 and at most 20 lines. Unzoomed, 3
    // rows count as 6 lines and give 40 + 144 = 184, while 30 rows count as 20 and give 520; the
    // panels are added below.
    int wanted = 40 + zoomY(24) * std::clamp(m_model->rowCount() + 1, 6, 20);
    // isHidden tells whether a panel was hidden on purpose. isVisible would be false for all of
    // them while the window itself is not shown, and the height would come out too small.
    for (QWidget* p : {static_cast<QWidget*>(TopPanel), static_cast<QWidget*>(CabinetPanel),
                       static_cast<QWidget*>(ButtonsPanel), static_cast<QWidget*>(IssuePanel)})
        if (!p->isHidden()) wanted += p->sizeHint().height();
    // Never taller than the screen's work area with the title bar: the grid scrolls instead, and
    // the panels below it (the issue's date, options and Apply) stay in sight.
    const int room = workArea().height();
    // The smallest size the layout can take wins even over the room on the screen.
    wanted = std::max(std::min(wanted, room), minimumSizeHint().height());
    // A window that fits the screen is not made smaller: at a height of 420 with 300 wanted it
    // stays at 420. So it does not shrink whenever a row is removed, and a height the user dragged
    // larger is kept.
    if (wanted == height() || (wanted < height() && height() <= room)) return;
    resize(width(), wanted);
    // Standing, it moves up as far as its new height needs.
    if (isVisible()) place();
}

QRect TBasketForm::workArea() const {
    QWidget* main = m_mainWindow ? m_mainWindow->window() : nullptr;
    const QWidget* onScreen = main ? main : this;
    QScreen* screen = onScreen->screen() ? onScreen->screen() : QGuiApplication::primaryScreen();
    // The empty rectangle tells place to leave both windows where they are.
    if (!screen) return {};
    // The basket's title bar and border stay inside the work area too: the area is made smaller
    // by them (before its first showing the basket knows none, and the main window's stand in).
    const QWidget* framed = frameGeometry().height() > height() || !main ? this : main;
    // Frame geometry includes the title bar and the border, geometry does not. With a title bar of
    // 30 and a lower border of 8, an area 1040 high shrinks to 1002 and starts 30 lower.
    const int top = std::max(framed->geometry().top() - framed->frameGeometry().top(), 0);
    const int bottom = std::max(framed->frameGeometry().bottom() - framed->geometry().bottom(), 0);
    return screen->availableGeometry().adjusted(0, top, 0, -bottom);
}

void TBasketForm::place() {
    // The host hands over a widget inside the main window; the placement works with the
    // top-level window around it, in screen coordinates.
    QWidget* main = m_mainWindow ? m_mainWindow->window() : nullptr;
    if (!main) return;
    const QRect area = workArea();
    if (area.isEmpty()) return;
    const QRect frame = main->frameGeometry();
    // The main window is passed with its frame, so that the basket is put beside the visible edge.
    const TBasketPlacement p = placeBasketWindow(area, frame, std::max(height(), 1));
    if (p.mainWindow.size() != frame.size()) {
        // A maximized or full-screen window has to return to its normal state before it can take
        // the new size. The frame is measured only after that, as its borders may differ between
        // the states.
        if (main->isMaximized() || main->isFullScreen()) main->showNormal();
        // The window frame's own width and height stay outside the size asked for.
        const QSize decoration = main->frameGeometry().size() - main->size();
        // resize counts without the frame: for a wished outer width of 1350 and borders of 16 in
        // all, 1334 is asked for. move, in contrast, positions the frame's corner.
        main->resize(p.mainWindow.size() - decoration);
        main->move(p.mainWindow.topLeft());
        processMessagesCounted();
    } else if (p.mainWindow.topLeft() != frame.topLeft()) {
        main->move(p.mainWindow.topLeft());
    }
    // setGeometry places the inside of the window and the title bar comes on top of it, which is
    // why workArea has already taken the title bar off.
    setGeometry(p.basket.left(), p.basket.top(), p.basket.width(), p.basket.height());
}

void TBasketForm::fillBasketCombos() {
    // Only the cabinets that hold a marked key (any key of the basket while none is marked)
    // are offered; the one chosen stays while it is among them.
    const std::vector<int64_t> cabinets = basketTable().cabinetsHolding(m_controller.markedRows());
    // If the same cabinets are already listed in the same order, the combo is left alone, so an
    // open or chosen entry is not disturbed by every change of the marks.
    std::vector<int64_t> shown;
    for (int i = 0; i < CabCombo->count(); ++i) shown.push_back(CabCombo->itemData(i).toLongLong());
    if (shown == cabinets) return;
    // Remembered by id before the list is cleared, since its position may change.
    const int64_t chosen = CabCombo->currentIndex() >= 0 ? CabCombo->currentData().toLongLong() : 0;
    const QSignalBlocker block(CabCombo);
    CabCombo->clear();
    for (const int64_t c : cabinets)
        CabCombo->addItem(QString::fromUtf8(mainDB().getCachedName(c)), QVariant::fromValue<qlonglong>(c));
    // findData gives -1 for a cabinet no longer listed, and nothing is then chosen. With 7 chosen,
    // a new list of 7 alone selects its first entry, a new list of 3 alone selects none.
    CabCombo->setCurrentIndex(CabCombo->findData(QVariant::fromValue<qlonglong>(chosen)));
}

void TBasketForm::widenWindow() {
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1600, 1000);
    // Unzoomed and with room on the screen, the first click takes 830 to 1030 and the second to
    // 1230. From 1200 on updateButtons hides the button.
    const int w = std::min(std::max(width() + 200, zoomX(1000)), area.width());
    // A basket right of the main window grows to the right from its present edge. One standing on
    // the left grows to the left instead, so that it does not cover the main window.
    int left = x();
    if (QWidget* main = m_mainWindow ? m_mainWindow->window() : nullptr; main && x() < main->frameGeometry().left())
        left = main->frameGeometry().left() - 1 - w;
    // If it would run past the right edge it is pulled back: in an area ending at 1919, a left
    // edge of 1201 and a width of 1030 give 879. The left edge of the area is checked last and
    // therefore wins.
    if (left + w > area.right()) left = area.right() - 10 - w;
    left = std::max(left, area.left());
    setGeometry(left, y(), w, height());
    sizeColumns();
    updateButtons();
}

// Keys arrive here only after the focused child has ignored them, so an open cell editor or the
// date field handles its own first. Escape returns to the main window but leaves the basket
// standing.
void TBasketForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        if (m_mainWindow) m_mainWindow->activateWindow();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        m_controller.markAllRows();
        return;
    }
    if (event->key() == Qt::Key_F1) {
        // The main window turns to its help page only if the page could be shown.
        if (showHelpPage(QStringLiteral("basket.html")))
            if (TShellServices* s = shellServices()) s->host().goToPage(pgHelp, true);
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TBasketForm::event(QEvent* event) {
    // An empty basket hides when the user turns to another window; a message box of its own
    // (or of the main window) takes the focus only for a moment, and the basket stays for it.
    if (event->type() == QEvent::WindowDeactivate && !basketTable().hasAnyItems() && !QApplication::activeModalWidget())
        hide();
    // Qt sends this event to the widgets when a translator is installed or removed.
    if (event->type() == QEvent::LanguageChange) setTexts();
    return QWidget::event(event);
}

void TBasketForm::takeMarksFromGrid() {
    // Selections made by showMarksInGrid must not come back as if the user had marked the rows.
    if (m_updating) return;
    std::vector<int32_t> rows;
    for (const QModelIndex& i : Grid->selectionModel()->selectedRows()) rows.push_back(i.row() + 1);
    m_controller.setMarkedRows(std::move(rows));
    m_updating = true;
    // Only the parts that depend on the marks are renewed. A full refresh would reset the model
    // and replace the selection while the user is still dragging over the rows.
    GotoBtn->setEnabled(m_controller.form().showEnabled);
    DelBtn->setEnabled(m_controller.form().removeEnabled);
    fillBasketCombos();
    m_updating = false;
}

// The counterpart of takeMarksFromGrid: the controller's table rows become grid rows by
// subtracting one. The whole width is selected, since a partly selected row would not count as
// marked.
void TBasketForm::showMarksInGrid() {
    m_updating = true;
    QItemSelection selection;
    for (const int32_t r : m_controller.markedRows())
        selection.select(m_model->index(r - 1, 0), m_model->index(r - 1, kBasketColumns - 1));
    Grid->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    m_updating = false;
}

void TBasketForm::addCurrentRecord() {
    TShellServices* s = shellServices();
    // The page shown offers nothing to add (the handover page, a card showing no record).
    if (!s || !s->addActiveRecordToBasket()) {
        MsgInfo(basketText(279));
        return;
    }
    refreshFromTable();
}

void TBasketForm::gotoCurrentRow() {
    const QModelIndex current = Grid->currentIndex();
    // The row with the cursor counts here, not the marked ones. Without a current cell -1 is asked
    // for, and the missing row ends the method below.
    const TBasketRow* r = basketTable().row(current.isValid() ? current.row() + 1 : -1);
    TShellServices* s = shellServices();
    // The database is asked last, so any message about it can appear only when there is something
    // to show.
    if (!r || r->ItemId == 0 || !s || !s->checkDBReady()) return;
    // A row that came from a holding leads to that holding, any other to the item's own tab.
    if (r->Holding)
        (void)s->gotoOwnerInfo(*r->Holding, 0);
    else
        (void)s->showItemOnItsTab(r->ItemId, true);
}

// ----- the logic's host ----------------------------------------------------------------------

bool TBasketForm::databaseReady() {
    TShellServices* s = shellServices();
    return !s || s->checkDBReady();
}

bool TBasketForm::cardEditing() {
    TShellServices* s = shellServices();
    return s && s->warnIfInputActive();
}

bool TBasketForm::transferRunning() {
    TShellServices* s = shellServices();
    TPageFrame* transfer = s ? s->host().pageFrame(pgTransfer) : nullptr;
    return transfer && transfer->transferInProgress(true);
}

int64_t TBasketForm::personOfPersonsPage() {
    TShellServices* s = shellServices();
    TPageFrame* persons = s ? s->host().pageFrame(pgPersons) : nullptr;
    return persons ? persons->currentItem() : 0;
}

int64_t TBasketForm::currentKeyOfKeysPage() {
    TShellServices* s = shellServices();
    TPageFrame* keys = s ? s->host().pageFrame(pgKeys) : nullptr;
    return keys ? keys->currentItem() : 0;
}

void TBasketForm::refreshAfterBooking(const TItemList& items) {
    TShellServices* s = shellServices();
    if (!s) return;
    s->refreshAllTabs(true);
    s->reportItemsBelowMinimum(items);
}

void TBasketForm::basketChanged() {
    refreshFromTable();
}

void TBasketForm::showBookingWait() {
    // The cursor first: the panel's showing lets the window paint.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Has to be paired with hideBookingWait: override cursors are stacked, and each one set needs
    // its own restore or the wait cursor stays.
    if (TShellServices* s = shellServices()) s->holdWaitMessage(this);
}

void TBasketForm::hideBookingWait() {
    if (TShellServices* s = shellServices()) s->releaseWaitMessage();
    QGuiApplication::restoreOverrideCursor();
}

void TBasketForm::hideBasketWindow() {
    hideForm();
}

QWidget* TBasketForm::ownerWidget() {
    return m_mainWindow ? m_mainWindow : this;
}

// The contents are renewed before placing, because they can change the height that place works
// with.
void TBasketForm::showForm() {
    watchDialogs();
    fillBasketCombos();
    refreshFromTable();
    place();
    // While a dialog is open the basket only notes that it is wanted; dialogShownChanged shows it
    // once the dialog has closed.
    if (dialogShown()) {
        m_yielded = true;
        return;
    }
    show();
    raise();
    // With keys in the basket the user goes on working in the main window. An empty basket keeps
    // the focus, since losing it would make event() hide the window at once.
    if (basketTable().hasAnyItems() && m_mainWindow) m_mainWindow->activateWindow();
}

void TBasketForm::hideForm() {
    // Closing the basket also cancels a pending return after a dialog; otherwise it would reappear
    // when the dialog closes.
    m_yielded = false;
    hide();
}

// Called from the constructor and again at each showing, as no content form may be found the first
// time. UniqueConnection keeps the repeated calls from connecting twice; it needs a member
// function as the slot and does not work with a lambda.
void TBasketForm::watchDialogs() {
    if (TContentForm* content = contentFormOf(m_mainWindow))
        connect(content, &TContentForm::dialogShownChanged, this, &TBasketForm::dialogShownChanged,
                Qt::UniqueConnection);
}

bool TBasketForm::dialogShown() const {
    const TContentForm* content = contentFormOf(m_mainWindow);
    return content && content->dialogShown();
}

void TBasketForm::dialogShownChanged(bool shown) {
    if (shown) {
        // Always on top, the basket would cover the dialog that the main window waits for.
        if (!isVisible()) return;
        // Set only for a basket that was standing, so one the user had closed does not appear
        // after the dialog.
        m_yielded = true;
        hide();
        return;
    }
    // Reads and clears the note in one step, so the basket comes back once per hiding.
    if (!std::exchange(m_yielded, false)) return;
    // The basket returns without taking the focus from the window the user comes back to. The
    // attribute is removed again so that showForm activates the window as usual.
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    show();
    setAttribute(Qt::WA_ShowWithoutActivating, false);
}

// ---------------------------------------------------------------------------------------------
// Entry points

TBasketForm* basketForm(bool create) {
    // With create false this only looks and never makes a window. Even with create true the result
    // is null while there is no main widget, so callers have to test it.
    QPointer<TBasketForm>& form = formPointer();
    if (!form && create) {
        TShellServices* s = shellServices();
        QWidget* main = s ? s->host().mainWidget() : nullptr;
        if (!main) return nullptr;
        form = new TBasketForm(main);
    }
    return form.data();
}

void showBasket() {
    TBasketForm* form = basketForm(true);
    if (!form || form->isVisible()) return;
    form->showForm();
}

void hideBasket() {
    // A basket hidden for a dialog is not visible but still due to come back, so it has to be
    // closed here as well.
    if (TBasketForm* form = basketForm(false); form && (form->isVisible() || form->yieldsToDialog()))
        form->hideForm();
}

void toggleBasket() {
    if (isBasketVisible())
        hideBasket();
    else
        showBasket();
}

// False also while the basket is hidden for a dialog, so toggleBasket then takes the way of
// showing it.
bool isBasketVisible() {
    TBasketForm* form = basketForm(false);
    return form && form->isVisible();
}

// The marks are row numbers of the old contents, so they are dropped before the window is
// refreshed. The mode and the memorized returns are left alone.
void clearBasket() {
    basketTable().clear();
    if (TBasketForm* form = basketForm(false)) {
        form->controller().setMarkedRows({});
        form->refreshFromTable();
    }
}

// Goes further than clearBasket: it also leaves the current mode and forgets the memorized
// returns. The mode is cancelled first, while the rows are still there.
void emptyBasket() {
    if (TBasketForm* form = basketForm(false)) form->controller().cancelMode();
    setMemorizedReturns(nullptr);
    clearBasket();
}

// The table itself exists without a window; with create false a null result tells the caller that
// there is no window.
TBasketTable* getBasketWindowTable(bool create) {
    return basketForm(create) ? &basketTable() : nullptr;
}

namespace {
// A standing window needs the refresh, because showBasket returns at once for one that is visible.
// Without a window only the table has changed, and the window reads it when it is created.
void afterAdding(bool show) {
    if (TBasketForm* form = basketForm(false)) form->refreshFromTable();
    if (show) showBasket();
}
} // namespace

TBasketRow* addItemToBasket(int64_t item, const QString& copyId, int64_t cabinet, bool show) {
    TBasketRow* r = basketTable().addItem(item, copyId, cabinet, false, 0);
    // If the table takes no row, the window is neither refreshed nor brought up.
    if (r) afterAdding(show);
    return r;
}

TBasketRow* addHoldingToBasket(const TOwnerInfo& holding, bool show) {
    TBasketRow* r = basketTable().addHolding(holding);
    if (r) afterAdding(show);
    return r;
}

int32_t addItemsToBasket(const TItemList& items, bool show) {
    int32_t added = 0;
    for (const int64_t id : items)
        if (basketTable().addItem(id, QString(), 0, false, 0)) ++added;
    // Refreshed once after the whole list, not per item, as each refresh rebuilds the grid and
    // measures all its columns.
    if (added > 0) afterAdding(show);
    return added;
}

// Null entries are skipped. The result is the growth of itemCount, not the number of rows the
// table returned, so it can be 0 although the window was refreshed.
int32_t addHoldingsToBasket(const std::vector<const TOwnerInfo*>& holdings, bool show) {
    const int32_t before = basketTable().itemCount();
    bool any = false;
    for (const TOwnerInfo* holding : holdings)
        if (holding && basketTable().addHolding(*holding)) any = true;
    if (any) afterAdding(show);
    return basketTable().itemCount() - before;
}

int32_t addHoldingsToBasket(const TDoneTransfersList& done, bool show) {
    const int32_t before = basketTable().itemCount();
    // Each booked line is loaded anew as a holding, which lives for one round of the loop; lines
    // that yield none are passed over.
    for (int32_t i = 0; i < done.count(); ++i)
        if (const std::unique_ptr<TOwnerInfo> line = reloadHolding(done.item(i), done.Holder))
            (void)basketTable().addHolding(*line);
    const int32_t added = basketTable().itemCount() - before;
    // The window is refreshed in any case, but brought up only if something was added.
    afterAdding(show && added > 0);
    return added;
}

// The headings belong to the table and have to be renewed even while no window exists to do it in
// setTexts.
void retranslateBasket() {
    basketTable().makeHeader();
    if (TBasketForm* form = basketForm(false)) form->setTexts();
}

} // namespace clavora
