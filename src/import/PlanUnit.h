#pragma once
// The locking-plan view " Schließplan": the matrix of one key system (PlanMatrixUnit.h) in a
// grid drawn by the window, with the choice of columns, sort order, building, single keys and
// unused keys, the go-to commands that close the window with the door, cylinder or key to open,
// search, and the export of the grid. The choice of columns and sort order holds for the
// program run and is stored in the database's settings record under "PlanView".
#include "import/PlanMatrixUnit.h"

#include <QAbstractScrollArea>
#include <QDialog>

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QWidget;

namespace clavora {

// The grid: fixed header rows and information columns, the key columns scrolled, every cell
// drawn here.
class TPlanMatrixGrid final : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TPlanMatrixGrid(QWidget* parent = nullptr);
    // The matrix shown (owned by the window) and its sizes.
    void setMatrix(const TPlanMatrix* matrix, const TPlanSizes& sizes);
    // The cell at a point of the viewport; (-1, -1) outside the cells.
    TPlanCell cellAt(const QPoint& pos) const;
    // The rectangle of a cell in the viewport (empty when it is scrolled out of view).
    QRect cellRect(int col, int row) const;
    // Scrolls the current cell into view.
    void showCurrent();

    // A mouse button on a cell (Qt::LeftButton or Qt::RightButton).
    std::function<void(TPlanCell cell, Qt::MouseButton button)> onMouse;
    // The arrow keys moved the current cell.
    std::function<void(TPlanCell cell)> onMove;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateScrollBars();
    int fixedWidth() const;
    int fixedHeight() const;
    int colX(int col) const;
    int rowY(int row) const;
    void paintCell(QPainter& p, int col, int row, const QRect& r) const;

    const TPlanMatrix* m_matrix = nullptr;
    TPlanSizes m_sizes;
    std::vector<int> m_colStart; // left edge of each column without scrolling
    std::vector<int> m_rowStart;
};

class TPlanForm final : public QDialog {
    Q_OBJECT
public:
    // The results of the go-to buttons.
    static constexpr int kGotoDoor = 1;     // OK
    static constexpr int kGotoCylinder = 4; // retry
    static constexpr int kGotoKey = 6;      // yes

    explicit TPlanForm(QWidget* parent = nullptr);
    ~TPlanForm() override;

    // Fills the key-system and building choices (keeping the key system chosen before).
    void prepare();
    // Builds the matrix of the current choices again.
    void buildPlanMatrix();
    // After closing: the matrix is dropped.
    void clearPlanGrid();

    const TPlanMatrix& matrix() const { return m_matrix; }
    TPlanTargets targets() const { return m_targets; }
    // Makes the cell current and runs the click handler.
    void setCurrentCell(int col, int row);

    // Menu and button commands.
    void exportPlan();
    void gotoCoLocking();
    void gotoCentralCylinder();
    void searchClick();
    // The key's column, the cylinder's first row become current; false (message shown) when
    // absent.
    bool gotoKeyColumn(int64_t key);
    bool gotoCylinderRow(int64_t cylinder);
    // Shows or hides an information column, chooses a sort order; both rebuild.
    void toggleColumn(TPlanColumn column);
    void chooseSort(TPlanSort sort);
    QAction* action(const char* name) const;

    QWidget* TopPanel = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* KeysystemCombo = nullptr;
    QComboBox* HouseCombo = nullptr;
    QCheckBox* ESKeysCheck = nullptr;
    QCheckBox* UnusedKeysCheck = nullptr;
    TPlanMatrixGrid* Grid = nullptr;
    QLabel* noResultsPanel = nullptr;
    QWidget* FootPanel = nullptr;
    QPushButton* GotoDoorBtn = nullptr;
    QPushButton* GotoCylBtn = nullptr;
    QPushButton* GotoKeyBtn = nullptr;
    QPushButton* ExportBtn = nullptr;
    QPushButton* EscBtn = nullptr;
    QMenu* GridPopup = nullptr;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void gridClick();
    void gridMouse(TPlanCell cell, Qt::MouseButton button);
    void keySystemChanged();
    void unusedKeysChanged();
    void fillHouseCombo();
    void autoSizePlanGrid();
    void placeNoResultsPanel();
    void syncMenus();

    TPlanMatrix m_matrix;
    TPlanTargets m_targets;
    QActionGroup* m_sortGroup = nullptr;
    bool m_filling = false;
};

// The program-wide choice of columns and sort order (defaults at program start).
TPlanViewSettings& planViewSettings();
// The code last read or stored ('' when none yet).
QByteArray& planViewCodeInMemory();
// Stores the current choice's code in the settings record when it differs from the one in
// memory.
void storePlanViewCode();

// Shows the view modally; the door, cylinder or key to open afterwards, or 0. run (tests)
// replaces the modal loop and answers as the window would.
int64_t showPlanView(const std::function<int(TPlanForm&)>& run = {});
// The window while it exists (tests).
TPlanForm* planForm();

} // namespace clavora
