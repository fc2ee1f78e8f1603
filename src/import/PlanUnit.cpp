/*
 * Shows the locking plan in a window and lets the user jump from it to a door, cylinder or key.
 * showPlanView is the entry: it reloads the data, prepares the one form, builds the matrix and
 * turns the way the window was closed into a record id. The form owns the matrix, while the grid
 * widget holds a pointer to it, paints from it and reports clicks and cursor keys through
 * callbacks. The form then moves the current cell, and gridClick derives the targets and the state
 * of the go-to buttons from it. Column and sort choices live in one settings object for the whole
 * program run and are stored as a short code when they have changed.
 */
#include "import/PlanUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Settings.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "platform/GlobalResets.h"
#include "shell/BasicsWinUnit.h"
#include "shell/ButtonRowUnit.h"
#include "shell/SeekUnit.h"
#include "shell/UnitCV100Win.h"
#include "shell/UnitCV100WinFiles.h"
#include "shell/UnitCV100WinLists.h"
#include "shell/UnitCV100WinServices.h"
#include "shell/WaitPanelUnit.h"
#include "shell/ZoomUnit.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace clavora {

namespace {

// Colours of the drawing (the toolkit's values have blue in the high byte).
const QColor kHeaderGrey(0x80, 0x80, 0x80);
const QColor kCaptionGreen(0xBC, 0xDC, 0x7C); // $7CDCBC
const QColor kCurrentYellow(0xFF, 0xFF, 0x00); // $00FFFF
const QColor kMarkGreen(0x00, 0x40, 0x00);     // $004000
const QColor kLineGrey(0xC8, 0xC8, 0xC8);

// Becomes null by itself when the main window deletes the form as its child, so the next opening
// creates a new one.
QPointer<TPlanForm> gForm;
TPlanViewSettings gSettings = TPlanViewSettings::defaults();
// The database whose settings record the code was last read from.
QString gCodeReadFrom;
// The key system chosen last (kept between openings).
int64_t gLastKeySystem = 0;

// Puts the changeable state of this unit back to its start values; a new file-level variable needs
// its line here too.
const platform::GlobalResetRegistrar kReset("PlanUnit", [] {
    delete gForm.data();
    gForm = nullptr;
    gSettings = TPlanViewSettings::defaults();
    gCodeReadFrom.clear();
    gLastKeySystem = 0;
});

// Empty while no database is loaded, which loadStoredPlanViewCode takes as nothing to read.
QString databaseIdentity() {
    TMiniDB& db = mainDB();
    return db.isLoaded() ? db.folder() + u'/' + db.title() : QString();
}

// The code of the settings record, read once for each database opened.
void loadStoredPlanViewCode() {
    const QString identity = databaseIdentity();
    if (identity.isEmpty() || identity == gCodeReadFrom) return;
    // Noted before the check below, so a database counts as read even when a code already in
    // memory keeps its record from being used.
    gCodeReadFrom = identity;
    // A code set when the database was opened or at login (the user's own) stands.
    if (!shellGlobals().planView.isEmpty()) return;
    const QByteArray stored = mainDB().getIniValue(0, "PlanView");
    if (!stored.isEmpty()) shellGlobals().planView = stored;
}

// The object name is the key by which action() finds the entry again, so it must be unique within
// the form.
QAction* addMenuAction(QMenu* menu, const char* name, const QString& caption, bool checkable = false) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    a->setCheckable(checkable);
    return a;
}

// One column entry of the menu: the name ties the menu action to its column in syncMenus, and the
// hint may be null.
struct TColumnEntry {
    TPlanColumn column;
    const char* name;
    const char16_t* caption;
    const char16_t* hint;
};
// The constructor and syncMenus both walk this table, so a new column needs just one entry here to
// get a menu item and its check mark.
constexpr TColumnEntry kColumnEntries[] = {
    {pcPosition, "ViewPos1", u"&Position", nullptr},
    {pcDoor, "ViewDoor1", u"&T\u00FCr", nullptr},
    {pcRoomNumber, "ViewRoomNr1", u"&Raum-Nr.", nullptr},
    {pcRoom, "ViewRoom1", u"Rau&m", nullptr},
    {pcCylinder, "ViewCyl1", u"&Zylinder", nullptr},
    {pcLocking, "ViewLock1", u"&Schlie\u00DFung", nullptr},
    {pcCylinderCount, "ViewCount1", u"Zylinder&anzahl (ZYA)", nullptr},
    {pcType, "ViewArt1", u"T&yp", u"Zylindergruppe"},
    {pcColour, "ViewOFl1", u"&F\u00E4rbung", u"Oberfl\u00E4che"},
    {pcLength, "ViewLen1", u"Zylinder&l\u00E4nge", nullptr},
    {pcSingleKey, "ViewES1", u"&Einzelschl\u00FCssel", nullptr},
    {pcKeyCount, "ViewSLA1", u"Schl\u00FCssela&nzahl (SLA)", nullptr},
};

} // namespace

TPlanViewSettings& planViewSettings() {
    return gSettings;
}

QByteArray& planViewCodeInMemory() {
    return shellGlobals().planView;
}

void storePlanViewCode() {
    const QByteArray code = planViewCode(gSettings.effective());
    if (code == shellGlobals().planView) return;
    // The code is kept in memory before the checks below, so the choice holds for this run even
    // when the database is read-only or not loaded.
    shellGlobals().planView = code;
    TMiniDB& db = mainDB();
    if (!db.isLoaded() || shellGlobals().readOnly) return;
    // A failed write was told by the settings write; the choice holds for this run.
    (void)saveUserViewSetting(0, "PlanView", code);
}

// =============================================================================================
// The grid

TPlanMatrixGrid::TPlanMatrixGrid(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("Grid"));
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // The bars count pixels and not cells, so one arrow step moves the plan by 24 pixels whatever
    // the column widths are.
    horizontalScrollBar()->setSingleStep(24);
    verticalScrollBar()->setSingleStep(24);
}

// Keeps the pointer and copies the sizes, so the matrix must outlive its use here, and a change of
// its columns or rows needs a new call. The start lists are running sums with one entry more than
// there are cells: widths 50, 80 and 30 give 0, 50, 130 and 160, and column c spans from entry c
// to entry c + 1. Empty sizes leave a single entry, which the other methods read as nothing to
// show.
void TPlanMatrixGrid::setMatrix(const TPlanMatrix* matrix, const TPlanSizes& sizes) {
    m_matrix = matrix;
    m_sizes = sizes;
    m_colStart.assign(1, 0);
    m_rowStart.assign(1, 0);
    for (const int w : m_sizes.colWidths) m_colStart.push_back(m_colStart.back() + w);
    for (const int h : m_sizes.rowHeights) m_rowStart.push_back(m_rowStart.back() + h);
    updateScrollBars();
    viewport()->update();
}

// The start of the first scrolled column is also the total width of the fixed ones. Without sizes
// the index lies outside the list and the width is 0.
int TPlanMatrixGrid::fixedWidth() const {
    const int fixed = m_matrix ? m_matrix->grid.fixedCols() : 0;
    return fixed < static_cast<int>(m_colStart.size()) ? m_colStart[static_cast<size_t>(fixed)] : 0;
}

int TPlanMatrixGrid::fixedHeight() const {
    const int fixed = m_matrix ? m_matrix->grid.fixedRows() : 0;
    return fixed < static_cast<int>(m_rowStart.size()) ? m_rowStart[static_cast<size_t>(fixed)] : 0;
}

// Fixed columns ignore the scroll bar and the others are shifted by it. Needs a matrix and a valid
// column; cellRect checks both before it calls.
int TPlanMatrixGrid::colX(int col) const {
    const int x = m_colStart[static_cast<size_t>(col)];
    return col < m_matrix->grid.fixedCols() ? x : x - horizontalScrollBar()->value();
}

int TPlanMatrixGrid::rowY(int row) const {
    const int y = m_rowStart[static_cast<size_t>(row)];
    return row < m_matrix->grid.fixedRows() ? y : y - verticalScrollBar()->value();
}

void TPlanMatrixGrid::updateScrollBars() {
    if (!m_matrix || m_colStart.size() < 2) {
        horizontalScrollBar()->setRange(0, 0);
        verticalScrollBar()->setRange(0, 0);
        return;
    }
    // The bars cover just the part beside the fixed cells. With columns of 1000 pixels in all, 200
    // of them fixed, and a viewport of 600, there are 800 to scroll in a view of 400, so the bar
    // runs from 0 to 400.
    const int scrollW = m_colStart.back() - fixedWidth();
    const int scrollH = m_rowStart.back() - fixedHeight();
    const int viewW = std::max(0, viewport()->width() - fixedWidth());
    const int viewH = std::max(0, viewport()->height() - fixedHeight());
    horizontalScrollBar()->setRange(0, std::max(0, scrollW - viewW));
    horizontalScrollBar()->setPageStep(viewW);
    verticalScrollBar()->setRange(0, std::max(0, scrollH - viewH));
    verticalScrollBar()->setPageStep(viewH);
}

void TPlanMatrixGrid::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

// An invalid index or a cell wholly hidden behind the fixed ones gives an empty rectangle. A
// partly covered cell comes back in full, and so does one beyond the right or lower edge of the
// view.
QRect TPlanMatrixGrid::cellRect(int col, int row) const {
    if (!m_matrix || col < 0 || row < 0 || col + 1 >= static_cast<int>(m_colStart.size()) ||
        row + 1 >= static_cast<int>(m_rowStart.size()))
        return {};
    const QRect r(colX(col), rowY(row), m_sizes.colWidths[static_cast<size_t>(col)],
                  m_sizes.rowHeights[static_cast<size_t>(row)]);
    // Scrolled cells under the fixed ones are out of view.
    if (col >= m_matrix->grid.fixedCols() && r.right() < fixedWidth()) return {};
    if (row >= m_matrix->grid.fixedRows() && r.bottom() < fixedHeight()) return {};
    return r;
}

TPlanCell TPlanMatrixGrid::cellAt(const QPoint& pos) const {
    if (!m_matrix || m_colStart.size() < 2) return {};
    const auto find = [](const std::vector<int>& starts, int fixed, int fixedEnd, int scroll, int v) {
        // A point in the fixed part is taken as it is, one in the scrolled part is moved by the
        // scroll value. With starts 0, 50, 130 and 160, one fixed column and a scroll of 20, the
        // point 115 becomes 135 and falls into column 2.
        const int abs = v < fixedEnd ? v : v + scroll;
        // The first start beyond the point belongs to the next cell, so the cell looked for is one
        // before it. A column of width 0 can never be hit this way.
        const auto it = std::upper_bound(starts.begin(), starts.end(), abs);
        const int index = static_cast<int>(it - starts.begin()) - 1;
        // The last entry is the end edge of the plan and not a cell, so a point behind it gives no
        // cell.
        if (index < 0 || index + 1 >= static_cast<int>(starts.size())) return -1;
        if (v >= fixedEnd && index < fixed) return -1;
        return index;
    };
    const int col = find(m_colStart, m_matrix->grid.fixedCols(), fixedWidth(), horizontalScrollBar()->value(), pos.x());
    const int row = find(m_rowStart, m_matrix->grid.fixedRows(), fixedHeight(), verticalScrollBar()->value(), pos.y());
    if (col < 0 || row < 0) return {};
    return {col, row};
}

void TPlanMatrixGrid::showCurrent() {
    if (!m_matrix) return;
    // Scrolls the bar so that the scrolled cell index lies within the view.
    const auto bring = [](QScrollBar* bar, const std::vector<int>& starts, int index, int fixed, int fixedEnd,
                          int extent) {
        // Fixed cells are in view at any scroll position and need no scrolling.
        if (index < fixed || index + 1 >= static_cast<int>(starts.size())) return;
        const int from = starts[static_cast<size_t>(index)] - fixedEnd;
        const int to = starts[static_cast<size_t>(index) + 1] - fixedEnd;
        const int view = extent - fixedEnd;
        // Moves the bar by the least amount that shows the cell. For a cell from 500 to 530 in a
        // view of 400 with the bar at 0, the bar goes to 130. A cell already in view leaves it
        // alone.
        if (from < bar->value()) bar->setValue(from);
        else if (to > bar->value() + view) bar->setValue(to - view);
    };
    bring(horizontalScrollBar(), m_colStart, m_matrix->grid.currentCol(), m_matrix->grid.fixedCols(), fixedWidth(),
          viewport()->width());
    bring(verticalScrollBar(), m_rowStart, m_matrix->grid.currentRow(), m_matrix->grid.fixedRows(), fixedHeight(),
          viewport()->height());
    // Needed even when nothing scrolled, because the yellow marking follows the current cell.
    viewport()->update();
}

// The order of the branches sorts the cells: the corner above the captions, the captions in row 2,
// the upright key headers, the info cells of a row, then the marks. A cell is handled by the first
// branch that fits, so later conditions rely on the earlier ones having failed.
void TPlanMatrixGrid::paintCell(QPainter& p, int col, int row, const QRect& r) const {
    const TStringGridModel& g = m_matrix->grid;
    const int n = m_matrix->infoColumns;
    const QString& text = g.rowCells(row)[static_cast<size_t>(col)].text;
    const bool currentRow = row == g.currentRow();
    const bool currentCol = col == g.currentCol();
    // Leaves the last pixel on the right and at the bottom free for the grey lines drawn at the
    // end.
    const QRect inner = r.adjusted(0, 0, -1, -1);
    if (col < n && row < 2) {
        p.fillRect(inner, kHeaderGrey);
    } else if (col < n && row == 2) {
        p.fillRect(inner, kCaptionGreen);
        p.setPen(Qt::black);
        p.drawText(r.adjusted(2, 3, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    } else if (row < 2) {
        p.fillRect(inner, col == n ? kCaptionGreen : currentCol ? kCurrentYellow : QColor(Qt::white));
        const QString upright = text.trimmed();
        if (!upright.isEmpty()) {
            p.save();
            // The origin moves to the lower left corner and the axes turn by 90 degrees, so the
            // text runs upwards. The rectangle below therefore takes the cell's height as its
            // width and its width as its height.
            p.translate(r.left() + 2, r.bottom() - 2);
            p.rotate(-90);
            p.setPen(Qt::black);
            p.drawText(QRect(0, 0, r.height() - 4, r.width() - 2), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       upright);
            p.restore();
        }
    } else if (col < n) {
        p.fillRect(inner, currentRow ? kCurrentYellow : QColor(Qt::white));
        p.setPen(Qt::black);
        p.drawText(r.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    } else if (!text.isEmpty()) {
        p.fillRect(inner, kMarkGreen);
        // An "X" is shown by the dark fill alone; another mark also shows its letters in white.
        if (text != u"X") {
            p.setPen(Qt::white);
            p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text);
        }
    } else {
        // Empty cells in the current row or column form the yellow cross. The first column after
        // the info columns and the first three rows are left out of it.
        const bool inCross = col > n && row > 2 && (currentRow || currentCol);
        p.fillRect(inner, inCross ? kCurrentYellow : QColor(Qt::white));
    }
    p.setPen(kLineGrey);
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
}

void TPlanMatrixGrid::paintEvent(QPaintEvent* event) {
    (void)event;
    QPainter p(viewport());
    if (!m_matrix || m_colStart.size() < 2) return;
    p.setFont(font());
    const TStringGridModel& g = m_matrix->grid;
    const int fw = fixedWidth();
    const int fh = fixedHeight();
    const int vw = viewport()->width();
    const int vh = viewport()->height();
    const int hs = horizontalScrollBar()->value();
    const int vs = verticalScrollBar()->value();
    // The visible scrolled columns and rows.
    const auto range = [](const std::vector<int>& starts, int fixed, int fixedEnd, int scroll, int extent) {
        // The last start at or before the edge belongs to the cell cut by that edge. With starts
        // 0, 50, 130 and 160, one fixed column of 50, a scroll of 50 and a viewport of 110, the
        // lookups give 1 and 3. The 3 is the end edge and is limited to 2, so columns 1 and 2 are
        // painted.
        const int from = static_cast<int>(std::upper_bound(starts.begin(), starts.end(), fixedEnd + scroll) - starts.begin()) - 1;
        const int to = static_cast<int>(std::upper_bound(starts.begin(), starts.end(), extent + scroll) - starts.begin()) - 1;
        return std::pair{std::max(from, fixed), std::min(to, static_cast<int>(starts.size()) - 2)};
    };
    const auto [c0, c1] = range(m_colStart, g.fixedCols(), fw, hs, vw);
    const auto [r0, r1] = range(m_rowStart, g.fixedRows(), fh, vs, vh);
    const auto cell = [&](int col, int row) {
        paintCell(p, col, row,
                  QRect(colX(col), rowY(row), m_sizes.colWidths[static_cast<size_t>(col)],
                        m_sizes.rowHeights[static_cast<size_t>(row)]));
    };
    // The plan is painted in four parts, each with its own clip. Without the clip a half-scrolled
    // cell would paint into the fixed columns or rows.
    p.setClipRect(QRect(fw, fh, vw - fw, vh - fh));
    for (int row = r0; row <= r1; ++row)
        for (int col = c0; col <= c1; ++col) cell(col, row);
    p.setClipRect(QRect(fw, 0, vw - fw, fh));
    for (int row = 0; row < g.fixedRows(); ++row)
        for (int col = c0; col <= c1; ++col) cell(col, row);
    p.setClipRect(QRect(0, fh, fw, vh - fh));
    for (int row = r0; row <= r1; ++row)
        for (int col = 0; col < g.fixedCols(); ++col) cell(col, row);
    // The corner belongs to the fixed rows and the fixed columns alike, so it moves with neither
    // bar.
    p.setClipRect(QRect(0, 0, fw, fh));
    for (int row = 0; row < g.fixedRows(); ++row)
        for (int col = 0; col < g.fixedCols(); ++col) cell(col, row);
}

void TPlanMatrixGrid::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    const TPlanCell c = cellAt(event->position().toPoint());
    // The grid does not move the current cell itself. It reports the cell and the button, and the
    // form decides what a click there means.
    if (c.col >= 0 && onMouse) onMouse(c, event->button());
    event->accept();
}

// Works out the cell a cursor or page key leads to and hands it to onMove; the form makes it
// current. Other keys go to the base class.
void TPlanMatrixGrid::keyPressEvent(QKeyEvent* event) {
    if (!m_matrix) return QAbstractScrollArea::keyPressEvent(event);
    const TStringGridModel& g = m_matrix->grid;
    int col = g.currentCol();
    int row = g.currentRow();
    switch (event->key()) {
    case Qt::Key_Left: --col; break;
    case Qt::Key_Right: ++col; break;
    case Qt::Key_Up: --row; break;
    case Qt::Key_Down: ++row; break;
    case Qt::Key_PageUp: row -= std::max(1, viewport()->height() / std::max(1, m_sizes.rowHeights.back())); break;
    case Qt::Key_PageDown: row += std::max(1, viewport()->height() / std::max(1, m_sizes.rowHeights.back())); break;
    default: return QAbstractScrollArea::keyPressEvent(event);
    }
    // The keys stay among the scrolled cells, so a header or info cell cannot become current this
    // way and the edges of the plan stop the move.
    col = std::clamp(col, g.fixedCols(), g.colCount() - 1);
    row = std::clamp(row, g.fixedRows(), g.rowCount() - 1);
    if (onMove) onMove({col, row});
}

void TPlanMatrixGrid::wheelEvent(QWheelEvent* event) {
    // The wheel waits until the user entered the plan rows.
    if (m_matrix && isGridWheelBlocked(m_matrix->grid)) {
        // Accepting the event without scrolling also keeps it from being passed on to the parent
        // widget.
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

// =============================================================================================
// The window

TPlanForm::TPlanForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PlanForm"));
    setWindowTitle(QStringLiteral(" Schlie\u00DFplan"));
    setWindowFlag(Qt::WindowMinMaxButtonsHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* menu = new QMenuBar(this);
    menu->setObjectName(QStringLiteral("MainMenu1"));
    layout->setMenuBar(menu);
    QMenu* file = menu->addMenu(QStringLiteral("&Datei"));
    file->setObjectName(QStringLiteral("File1"));
    connect(addMenuAction(file, "Export1", QStringLiteral("Schlie\u00DFplan &exportieren ...")),
            &QAction::triggered, this, &TPlanForm::exportPlan);
    connect(addMenuAction(file, "Close1", QStringLiteral("Fenster s&chlie\u00DFen")), &QAction::triggered,
            this, &QDialog::reject);
    // The menu entry copies the state of the button each time the menu opens, so the button is the
    // one place where export is enabled or disabled.
    connect(file, &QMenu::aboutToShow, this, [this] { action("Export1")->setEnabled(ExportBtn->isEnabled()); });

    QMenu* columns = menu->addMenu(QStringLiteral("&Spalten"));
    columns->setObjectName(QStringLiteral("Columns1"));
    for (const TColumnEntry& e : kColumnEntries) {
        QAction* a = addMenuAction(columns, e.name, QString::fromUtf16(e.caption), true);
        if (e.hint) a->setToolTip(QString::fromUtf16(e.hint));
        // The triggered signal comes from the user's choice and not from setChecked, so syncMenus
        // can set the check marks without toggling a column again.
        connect(a, &QAction::triggered, this, [this, c = e.column] { toggleColumn(c); });
    }
    columns->setToolTipsVisible(true);
    connect(columns, &QMenu::aboutToShow, this, &TPlanForm::syncMenus);

    QMenu* sort = menu->addMenu(QStringLiteral("S&ortierung"));
    sort->setObjectName(QStringLiteral("Sort1"));
    // The group is exclusive by default, so choosing one order removes the check mark from the
    // others.
    m_sortGroup = new QActionGroup(this);
    const auto sortEntry = [&](const char* name, const QString& caption, TPlanSort order) {
        QAction* a = addMenuAction(sort, name, caption, true);
        m_sortGroup->addAction(a);
        connect(a, &QAction::triggered, this, [this, order] { chooseSort(order); });
    };
    sortEntry("SortPos1", QStringLiteral("nach &Position (Zylinder, T\u00FCr)"), TPlanSort::Position);
    sortEntry("SortDoor1", QStringLiteral("&T\u00FCr-Bezeichnung"), TPlanSort::Door);
    sortEntry("SortRoom1", QStringLiteral("&Raum-Nr."), TPlanSort::RoomNumber);
    action("SortPos1")->setChecked(true);

    QMenu* go = menu->addMenu(QStringLiteral("&Gehe zu"));
    go->setObjectName(QStringLiteral("Goto1"));
    connect(addMenuAction(go, "CoLocking1", QStringLiteral("&Mitschlie\u00DFung")), &QAction::triggered, this,
            &TPlanForm::gotoCoLocking);
    connect(addMenuAction(go, "Central1", QStringLiteral("&Zentralzylinder")), &QAction::triggered, this,
            &TPlanForm::gotoCentralCylinder);
    QAction* search = addMenuAction(go, "Search1", QStringLiteral("&Suche ..."));
    search->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    connect(search, &QAction::triggered, this, &TPlanForm::searchClick);

    TopPanel = new QWidget(this);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    auto* top = new TWrapRowLayout(TopPanel, zoomX(16), zoomY(4));
    top->setContentsMargins(zoomX(8), zoomY(6), zoomX(8), zoomY(6));
    Label2 = new QLabel(QStringLiteral("Schlie\u00DFanlage"), TopPanel);
    Label2->setObjectName(QStringLiteral("Label2"));
    KeysystemCombo = new QComboBox(TopPanel);
    KeysystemCombo->setObjectName(QStringLiteral("KeysystemCombo"));
    KeysystemCombo->setMinimumContentsLength(18);
    Label1 = new QLabel(QStringLiteral("Geb\u00E4ude"), TopPanel);
    Label1->setObjectName(QStringLiteral("Label1"));
    HouseCombo = new QComboBox(TopPanel);
    HouseCombo->setObjectName(QStringLiteral("HouseCombo"));
    HouseCombo->setToolTip(QStringLiteral("nur T\u00FCren am gew\u00E4hlten Geb\u00E4ude zeigen"));
    HouseCombo->setMinimumContentsLength(18);
    ESKeysCheck = new QCheckBox(QStringLiteral("Einzelschl\u00FCssel"), TopPanel);
    ESKeysCheck->setObjectName(QStringLiteral("ESKeysCheck"));
    ESKeysCheck->setToolTip(QStringLiteral("Schl\u00FCssel mit Einzelschlie\u00DFungen zeigen"));
    UnusedKeysCheck = new QCheckBox(QStringLiteral("unbenutzte Schl\u00FCssel"), TopPanel);
    UnusedKeysCheck->setObjectName(QStringLiteral("UnusedKeysCheck"));
    UnusedKeysCheck->setToolTip(QStringLiteral("Schl\u00FCssel ohne Schlie\u00DF-Zuordnung zeigen"));
    // Set before the signals are connected further down, so it does not start a build in the
    // constructor.
    UnusedKeysCheck->setChecked(true);
    // Each label stays with its box; on a narrow screen the rest continues on a next line.
    const auto pair = [top](QWidget* label, QWidget* box) {
        auto* group = new QHBoxLayout;
        group->setContentsMargins(0, 0, 0, 0);
        group->setSpacing(zoomX(6));
        group->addWidget(label);
        group->addWidget(box);
        top->addGroup(group);
    };
    pair(Label2, KeysystemCombo);
    pair(Label1, HouseCombo);
    top->addWidget(ESKeysCheck);
    top->addWidget(UnusedKeysCheck);

    Grid = new TPlanMatrixGrid(this);
    // The grid can change its size on its own, for instance when the rows above or below wrap; the
    // filter then centres the message again.
    Grid->installEventFilter(this);
    noResultsPanel = new QLabel(Grid);
    noResultsPanel->setObjectName(QStringLiteral("noResultsPanel"));
    noResultsPanel->setAlignment(Qt::AlignCenter);
    noResultsPanel->setAutoFillBackground(true);
    QPalette white = noResultsPanel->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    noResultsPanel->setPalette(white);
    QFont bold = noResultsPanel->font();
    bold.setBold(true);
    noResultsPanel->setFont(bold);
    noResultsPanel->setProperty(kLngUntranslatedPropertyName, true);
    noResultsPanel->hide();

    FootPanel = new QWidget(this);
    FootPanel->setObjectName(QStringLiteral("FootPanel"));
    // The go-to buttons on the left, Export and Close at the right; a narrow window wraps them.
    auto* foot = new TWrapRowLayout(FootPanel, zoomX(6), zoomY(4));
    foot->setContentsMargins(zoomX(8), zoomY(6), zoomX(8), zoomY(6));
    const auto button = [&](const char* name, const QString& caption, bool right) {
        auto* b = new QPushButton(caption, FootPanel);
        b->setObjectName(QString::fromLatin1(name));
        // Otherwise the Enter key in the dialog could press one of these buttons, and most of them
        // close the window.
        b->setAutoDefault(false);
        if (right)
            foot->addRightWidget(b);
        else
            foot->addWidget(b);
        return b;
    };
    GotoDoorBtn = button("GotoDoorBtn", QStringLiteral("T\u00FCr aufrufen"), false);
    GotoCylBtn = button("GotoCylBtn", QStringLiteral("Zylinder aufrufen"), false);
    GotoKeyBtn = button("GotoKeyBtn", QStringLiteral("Schl\u00FCssel aufrufen"), false);
    ExportBtn = button("ExportBtn", QStringLiteral("Exportieren"), true);
    ExportBtn->setToolTip(QStringLiteral("Schlie\u00DFplan exportieren ..."));
    EscBtn = button("EscBtn", QStringLiteral("Schlie\u00DFen"), true);
    EscBtn->setToolTip(QStringLiteral("Fenster schlie\u00DFen"));

    layout->addWidget(TopPanel);
    layout->addWidget(Grid, 1);
    layout->addWidget(FootPanel);

    GridPopup = new QMenu(this);
    GridPopup->setObjectName(QStringLiteral("GridPopup"));
    QAction* remove = addMenuAction(GridPopup, "RemoveSingle1", QStringLiteral("Einzelne Schlie\u00DFung entfernen"));
    remove->setVisible(false);
    remove->setEnabled(false);
    QAction* popDoor = addMenuAction(GridPopup, "PopGotoDoor1", QStringLiteral("T\u00FCr aufrufen"));
    QAction* popCyl = addMenuAction(GridPopup, "PopGotoCyl1", QStringLiteral("Zylinder aufrufen"));
    QAction* popKey = addMenuAction(GridPopup, "PopGotoKey1", QStringLiteral("Schl\u00FCssel aufrufen"));
    // The pointers are captured by value because the local variables end with the constructor,
    // while the menu opens later. The entries take over the state of the buttons at that moment.
    connect(GridPopup, &QMenu::aboutToShow, this, [=, this] {
        popDoor->setEnabled(GotoDoorBtn->isEnabled());
        popCyl->setEnabled(GotoCylBtn->isEnabled());
        popKey->setEnabled(GotoKeyBtn->isEnabled());
    });

    // Each code ends the dialog with its own result, which showPlanView translates into the id of
    // the target.
    connect(GotoDoorBtn, &QPushButton::clicked, this, [this] { done(kGotoDoor); });
    connect(GotoCylBtn, &QPushButton::clicked, this, [this] { done(kGotoCylinder); });
    connect(GotoKeyBtn, &QPushButton::clicked, this, [this] { done(kGotoKey); });
    // The popup entries press the buttons instead of repeating their work; a click on a disabled
    // button does nothing.
    connect(popDoor, &QAction::triggered, GotoDoorBtn, &QPushButton::click);
    connect(popCyl, &QAction::triggered, GotoCylBtn, &QPushButton::click);
    connect(popKey, &QAction::triggered, GotoKeyBtn, &QPushButton::click);
    connect(ExportBtn, &QPushButton::clicked, this, &TPlanForm::exportPlan);
    connect(EscBtn, &QPushButton::clicked, this, &QDialog::reject);
    // Clearing and refilling a box changes its index as well. The m_filling flag keeps these
    // changes from starting a build for each step.
    connect(KeysystemCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling) keySystemChanged();
    });
    connect(HouseCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling) buildPlanMatrix();
    });
    connect(ESKeysCheck, &QCheckBox::toggled, this, [this] { buildPlanMatrix(); });
    connect(UnusedKeysCheck, &QCheckBox::toggled, this, [this] { unusedKeysChanged(); });
    Grid->onMouse = [this](TPlanCell cell, Qt::MouseButton b) { gridMouse(cell, b); };
    Grid->onMove = [this](TPlanCell cell) { setCurrentCell(cell.col, cell.row); };

    // A menu's title is translated; the action that mirrors it is not a text of its own.
    for (QMenu* m : menu->findChildren<QMenu*>()) m->menuAction()->setProperty(kLngUntranslatedPropertyName, true);
    // As large as designed where the screen has the room, never larger than its work area.
    const QScreen* screen = this->screen();
    resize(keepRectInWorkArea(QRect(QPoint(), QSize(zoomX(1000), zoomY(640))),
                              screen ? screen->availableGeometry() : QRect())
               .size());
    RegisterFormTranslator(this);
    zoomForm(this, 1);
    Grid->setMatrix(&m_matrix, {});
    GotoDoorBtn->setEnabled(false);
    GotoCylBtn->setEnabled(false);
    GotoKeyBtn->setEnabled(false);
}

// Undoes the registration made in the constructor, so the translator keeps no pointer to a deleted
// form.
TPlanForm::~TPlanForm() {
    UnregisterFormTranslator(GlobalLngEnv(), this);
}

// Returns null for an unknown name. The callers use the result without a check, so a name passed
// here must match the one given to addMenuAction.
QAction* TPlanForm::action(const char* name) const {
    return findChild<QAction*>(QString::fromLatin1(name));
}

void TPlanForm::changeEvent(QEvent* event) {
    // Minimising the window minimises the whole program.
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
        // The dialog drops its own minimised state first and only then minimises the main window.
        // The further state event this may raise no longer carries the flag, so the branch is not
        // entered twice.
        setWindowState(windowState() & ~Qt::WindowMinimized);
        if (QWidget* main = parentWidget() ? parentWidget()->window() : nullptr; main && main != this)
            main->showMinimized();
    }
    // The column widths are measured with the grid's font and have to be worked out again when it
    // changes.
    if (event->type() == QEvent::FontChange) autoSizePlanGrid();
    QDialog::changeEvent(event);
}

void TPlanForm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    placeNoResultsPanel();
}

bool TPlanForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Grid && event->type() == QEvent::Resize) placeNoResultsPanel();
    return QDialog::eventFilter(watched, event);
}

void TPlanForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        openUrl(getHelpFilePath(QStringLiteral("planview.html"), true));
        return;
    }
    QDialog::keyPressEvent(event);
}

// A strip of up to 60 zoomed pixels in the middle of the grid, 2 pixels in from each side. In a
// grid 300 pixels high a strip of 60 starts at 120; a lower grid limits the strip to its own
// height.
void TPlanForm::placeNoResultsPanel() {
    const int h = std::min(zoomY(60), Grid->height());
    noResultsPanel->setGeometry(2, (Grid->height() - h) / 2, std::max(0, Grid->width() - 4), h);
}

void TPlanForm::syncMenus() {
    const TPlanViewSettings shown = gSettings.effective();
    for (const TColumnEntry& e : kColumnEntries) action(e.name)->setChecked(shown.shown[e.column]);
    action("SortPos1")->setChecked(gSettings.sort == TPlanSort::Position);
    action("SortDoor1")->setChecked(gSettings.sort == TPlanSort::Door);
    action("SortRoom1")->setChecked(gSettings.sort == TPlanSort::RoomNumber);
}

// Refills the boxes and keeps the selection where it still exists. It builds nothing: the flag
// holds the signals back, and the caller has to call buildPlanMatrix afterwards.
void TPlanForm::prepare() {
    m_filling = true;
    // A form used before still has its selection in the box. A newly created one falls back on the
    // key system remembered outside the form.
    const int64_t previous = KeysystemCombo->count() ? getComboSelectedObject(KeysystemCombo, 0) : gLastKeySystem;
    TChoiceList systems = keySystemChoices(false);
    // With two or more choices the first one is dropped, while a single one stays. An empty list
    // gets "-" with id 0, so there is an entry to select in any case.
    if (systems.size() > 1) systems.removeFirst();
    if (systems.isEmpty()) systems.append({QStringLiteral("-"), 0});
    KeysystemCombo->clear();
    for (const auto& [text, id] : systems) KeysystemCombo->addItem(text, QVariant::fromValue<qlonglong>(id));
    if (!trySelectComboByObject(KeysystemCombo, previous)) KeysystemCombo->setCurrentIndex(0);
    fillHouseCombo();
    m_filling = false;
    syncMenus();
}

void TPlanForm::fillHouseCombo() {
    // Saves the flag and restores it at the end instead of clearing it. When prepare calls this,
    // the flag must stay set until prepare itself is done.
    const bool filling = std::exchange(m_filling, true);
    const int64_t previous = HouseCombo->count() ? getComboSelectedObject(HouseCombo, 0) : 0;
    TChoiceList houses{{QStringLiteral("-"), 0}};
    houses += buildBuildingList(false, false);
    HouseCombo->clear();
    for (const auto& [text, id] : houses) HouseCombo->addItem(text, QVariant::fromValue<qlonglong>(id));
    if (!trySelectComboByObject(HouseCombo, previous)) HouseCombo->setCurrentIndex(0);
    m_filling = filling;
}

void TPlanForm::keySystemChanged() {
    // Remembered outside the form, so the choice survives even when the form is deleted and
    // created anew.
    gLastKeySystem = getComboSelectedObject(KeysystemCombo, 0);
    fillHouseCombo();
    buildPlanMatrix();
}

// Showing the unused keys needs data the compacted matrix no longer has, hence a full build.
// Hiding them only removes columns from the matrix at hand.
void TPlanForm::unusedKeysChanged() {
    if (UnusedKeysCheck->isChecked()) {
        buildPlanMatrix();
    } else if (noResultsPanel->isHidden()) {
        // The columns move up, so the widths must be computed again, and gridClick must renew the
        // targets for what now stands at the current cell. While the message for an empty plan is
        // shown, there is nothing to compact.
        compactKeyColumns(m_matrix);
        autoSizePlanGrid();
        gridClick();
    }
}

void TPlanForm::autoSizePlanGrid() {
    // A font change can reach changeEvent before the constructor has created the grid.
    if (!Grid) return;
    const QFontMetrics metrics(Grid->font());
    TPlanSizeRules rules;
    rules.measure = [&metrics](const QString& s) { return metrics.horizontalAdvance(s); };
    rules.zoomX = [](int v) { return zoomX(v); };
    rules.zoomY = [](int v) { return zoomY(v); };
    // The prefix picks the free function; without it the name would mean this method. Handing over
    // the matrix again also renews the cell starts and the scroll ranges.
    Grid->setMatrix(&m_matrix, clavora::autoSizePlanGrid(m_matrix, rules));
}

// The grid keeps pointing at the same member, now empty, and the empty sizes make it paint
// nothing.
void TPlanForm::clearPlanGrid() {
    m_matrix = TPlanMatrix();
    Grid->setMatrix(&m_matrix, {});
}

// Does nothing while the boxes are being filled. Otherwise it reads the filters from the controls,
// builds the matrix anew and selects the current cell. The go-to buttons are off from the start
// and come back through gridClick, so they stay off after an empty result or without a key system.
void TPlanForm::buildPlanMatrix() {
    if (m_filling) return;
    syncMenus();
    noResultsPanel->hide();
    GotoDoorBtn->setEnabled(false);
    GotoCylBtn->setEnabled(false);
    GotoKeyBtn->setEnabled(false);
    TPlanQuery query;
    query.keySystem = getComboSelectedObject(KeysystemCombo, 0);
    query.building = getComboSelectedObject(HouseCombo, 0);
    query.singleKeys = ESKeysCheck->isChecked();
    query.unusedKeys = UnusedKeysCheck->isChecked();
    // The build below lets events be processed. With the grid detached, a paint or key event in
    // that time finds no matrix; autoSizePlanGrid attaches it again.
    Grid->setMatrix(nullptr, {});
    std::unique_ptr<TWaitPanel> wait;
    if (query.keySystem >= 1) wait.reset(showWaitPanel(Grid, UnitCV100::GetText(45)));
    // The targets passed in are still those of the last current cell, since gridClick has not run
    // for the new matrix yet.
    m_matrix = clavora::buildPlanMatrix(gSettings, query, m_targets, [] { processMessagesCounted(); });
    // The wait panel goes away before the grid is filled and before a message may take its place.
    wait.reset();
    autoSizePlanGrid();
    if (m_matrix.noResults) {
        noResultsPanel->setText(PlanUnit::GetText(4));
        placeNoResultsPanel();
        noResultsPanel->show();
        noResultsPanel->raise();
        return;
    }
    if (query.keySystem < 1) return;
    gridClick();
    // Both bars go back to the start first, so showCurrent scrolls no further than the current
    // cell requires.
    Grid->horizontalScrollBar()->setValue(0);
    Grid->verticalScrollBar()->setValue(0);
    Grid->showCurrent();
}

void TPlanForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The grid has its size only now: the current cell is brought into view again.
    QTimer::singleShot(0, this, [this] {
        Grid->horizontalScrollBar()->setValue(0);
        Grid->verticalScrollBar()->setValue(0);
        Grid->showCurrent();
    });
}

// The one place where the targets and the go-to buttons are derived from the current cell. It has
// to run after each change of that cell or of the matrix, or the buttons would lead to the
// previous record. A target of 0 means there is none, and its button is disabled.
void TPlanForm::gridClick() {
    const TStringGridModel& g = m_matrix.grid;
    m_targets = m_matrix.targetsAt(g.currentCol(), g.currentRow());
    GotoDoorBtn->setEnabled(m_targets.door != 0);
    GotoCylBtn->setEnabled(m_targets.cylinder != 0);
    GotoKeyBtn->setEnabled(m_targets.key != 0);
    Grid->viewport()->update();
}

// Used for moves by key, search or go-to, where the new cell may lie out of view; a mouse click
// needs no scrolling and goes through gridMouse.
void TPlanForm::setCurrentCell(int col, int row) {
    m_matrix.grid.setCurrent(col, row);
    gridClick();
    Grid->showCurrent();
}

void TPlanForm::gridMouse(TPlanCell cell, Qt::MouseButton button) {
    const TStringGridModel& g = m_matrix.grid;
    const bool right = button == Qt::RightButton;
    int col = g.currentCol();
    int row = g.currentRow();
    const bool planRow = m_matrix.isPlanRow(cell.row);
    const bool keyCol = m_matrix.isKeyColumn(cell.col);
    // A left click on a mark cell sets row and column together.
    if (planRow && keyCol && !right) {
        col = cell.col;
        row = cell.row;
    } else {
        // Elsewhere a click changes one direction and keeps the other: an info cell sets the row,
        // a header cell above a key sets the column. A right click takes over whatever fits, so on
        // a mark cell it sets both. A click that fits neither leaves the current cell where it
        // was.
        if (planRow && (cell.col < m_matrix.infoColumns || right)) row = cell.row;
        if (keyCol && (cell.row < kPlanHeaderRows || right)) col = cell.col;
    }
    m_matrix.grid.setCurrent(col, row);
    gridClick();
    // Opened after gridClick, because the menu copies the state of the buttons as it opens and
    // these must already fit the clicked cell.
    if (right) GridPopup->popup(QCursor::pos());
}

// Starts from the effective settings, the ones the menu shows, so the toggle turns over what the
// user sees.
void TPlanForm::toggleColumn(TPlanColumn column) {
    TPlanViewSettings s = gSettings.effective();
    s.shown[column] = !s.shown[column];
    gSettings = s;
    syncMenus();
    buildPlanMatrix();
}

void TPlanForm::chooseSort(TPlanSort sort) {
    gSettings = gSettings.effective();
    gSettings.sort = sort;
    // Sorting by door or room number also shows that column, so the order can be seen in the plan.
    if (sort == TPlanSort::Door) gSettings.shown[pcDoor] = true;
    if (sort == TPlanSort::RoomNumber) gSettings.shown[pcRoomNumber] = true;
    syncMenus();
    buildPlanMatrix();
}

void TPlanForm::exportPlan() {
    exportGridToExcel(m_matrix.grid, 0, 0, shellServices());
}

void TPlanForm::gotoCoLocking() {
    (void)trySetFocus(Grid);
    // The result is empty when there is no such cell; the current cell then stays and a message
    // tells the user.
    if (const std::optional<TPlanCell> cell = findCoLocking(m_matrix))
        setCurrentCell(cell->col, cell->row);
    else
        MsgInfo(PlanUnit::GetText(13));
}

void TPlanForm::gotoCentralCylinder() {
    (void)trySetFocus(Grid);
    const int row = findCentralCylinderRow(m_matrix);
    if (row < 0) {
        MsgInfo(PlanUnit::GetText(10));
        return;
    }
    // Only the row changes; the column of the current key is kept.
    setCurrentCell(m_matrix.grid.currentCol(), row);
}

// Moves to the key's column and keeps the row. A key can be absent from the shown plan, for
// example through the filters; then a message appears, nothing moves and the result is false.
bool TPlanForm::gotoKeyColumn(int64_t key) {
    const int col = m_matrix.columnOfKey(key);
    if (col < 0) {
        MsgInfo(PlanUnit::GetText(11));
        return false;
    }
    setCurrentCell(col, m_matrix.grid.currentRow());
    return true;
}

bool TPlanForm::gotoCylinderRow(int64_t cylinder) {
    const int row = m_matrix.rowOfCylinder(cylinder);
    if (row < 0) {
        MsgInfo(PlanUnit::GetText(12));
        return false;
    }
    setCurrentCell(m_matrix.grid.currentCol(), row);
    return true;
}

void TPlanForm::searchClick() {
    (void)trySetFocus(Grid);
    const int64_t id = showFindForm(this).ItemID;
    // No record was chosen in the search window, so the current cell stays.
    if (id <= 0) return;
    switch (mainDB().getItemClass(id)) {
    case rcKey: (void)gotoKeyColumn(id); break;
    case rcCylinder: (void)gotoCylinderRow(id); break;
    // A found record that is neither a key nor a cylinder has no row or column to go to and is
    // passed over without a message.
    default: break;
    }
}

// =============================================================================================

TPlanForm* planForm() {
    // Null until the plan was opened for the first time, and again after the form was deleted.
    return gForm.data();
}

// Runs the window and returns the id of the record to open, or 0 when it was just closed. With a
// run function the form is shown without a modal loop and that function supplies the result code;
// without one the dialog runs modally.
int64_t showPlanView(const std::function<int(TPlanForm&)>& run) {
    // Reloads the data first, so that the boxes and the plan are built from its current state.
    if (TShellServices* s = shellServices())
        s->reloadDBAndRefresh();
    else if (mainDB().isLoaded())
        (void)mainDB().reloadDB();
    if (!gForm) {
        QWidget* main = nullptr;
        if (TShellServices* s = shellServices(); s && s->host().mainWidget()) main = s->host().mainWidget()->window();
        gForm = new TPlanForm(main);
    }
    TPlanForm& form = *gForm;
    form.prepare();
    // The stored code must be read and applied before the build, which takes its columns and order
    // from gSettings. An empty code leaves the settings of this run as they are.
    loadStoredPlanViewCode();
    if (!shellGlobals().planView.isEmpty()) gSettings = applyPlanViewCode(shellGlobals().planView);
    // Only a view the user changed is stored: a window that was only looked at writes nothing.
    const QByteArray shownWith = planViewCode(gSettings.effective());
    // The first build takes place before the window is shown; showEvent brings the current cell
    // into view again once the grid has its size.
    form.buildPlanMatrix();
    (void)trySetFocus(form.KeysystemCombo);
    int result = 0;
    if (run) {
        form.show();
        result = run(form);
        form.hide();
    } else {
        // Maximised; where no window manager does that, the screen's free area.
        if (QScreen* screen = form.parentWidget() ? form.parentWidget()->screen() : QGuiApplication::primaryScreen())
            form.setGeometry(screen->availableGeometry());
        form.setWindowState(form.windowState() | Qt::WindowMaximized);
        result = form.exec();
    }
    const TPlanTargets targets = form.targets();
    // The hidden form lives on until the next opening, so the matrix is given up here instead of
    // staying in memory.
    form.clearPlanGrid();
    if (planViewCode(gSettings.effective()) != shownWith) storePlanViewCode();
    // The go-to codes select the matching target of the last current cell. Any other way of
    // closing gives 0.
    switch (result) {
    case TPlanForm::kGotoDoor: return targets.door;
    case TPlanForm::kGotoCylinder: return targets.cylinder;
    case TPlanForm::kGotoKey: return targets.key;
    default: return 0;
    }
}

} // namespace clavora
