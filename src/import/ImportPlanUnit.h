#pragma once
// The locking-plan import window: the sheet in a grid with its recognised parts coloured, the
// user's range definitions from the grid's context menu, the choice of key system, building,
// cylinder naming and options, and the import run. The logic is the session's
// (PlanImportSessionUnit.h); the window shows it.
#include "import/PlanImportSessionUnit.h"
#include "import/ImportProgressUnit.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QTableView;

namespace clavora {

// The grid's data: sheet cells from grid column and row 1, the headers from row and column 0.
class TPlanGridModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TPlanGridModel(const TPlanImportSession& session, QObject* parent = nullptr)
        : QAbstractTableModel(parent), m_session(session) {}
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void refresh() {
        beginResetModel();
        endResetModel();
    }

private:
    const TPlanImportSession& m_session;
};

class TImportPlanForm final : public QDialog {
    Q_OBJECT
public:
    explicit TImportPlanForm(QWidget* parent = nullptr);
    ~TImportPlanForm() override;

    TPlanImportSession& session() { return m_session; }
    // The state of a new opening: empty grid, step 0, the choices filled again.
    void resetForOpening();
    void clearAfterShowing();
    bool loadSheetIntoGrid(const QString& fileName);
    // Recognition after a change, then step 1; the recognition's result.
    bool afterSheetLoaded();
    void setImportStep(int step);
    void refreshBuildingChoice();
    // The run's options as the controls hold them.
    TPlanImportOptions runOptions() const;
    // The grid cell (column and row from 1) of the current cell; -1/-1 without one.
    QPoint currentGridCell() const;
    void setCurrentGridCell(int32_t col, int32_t row);
    QAction* action(const char* name) const;

    void importBtnClick();
    void openBtnClick();
    void continueBtnClick();
    void cellContainsWhatClick();
    void loadDefsClick();
    void saveDefsAsClick();
    void clearDefsClick();
    void tiltClick();
    void splitEnumerationsClick();
    void saveTableAsClick();
    void helpClick();

    // File choices (tests replace them): '' when cancelled.
    std::function<QString(const QString& title, const QString& filter)> chooseOpenFile;
    std::function<QString(const QString& title, const QString& filter)> chooseSaveFile;
    // Where the next file dialog starts: the sheet or definition file used last, the folder of
    // the definition file, or the sheet loaded as a CSV file.
    const QString& dialogStart() const { return m_dialogStart; }
    // The range-definition dialog for a cell (tests replace it); true when definitions changed.
    std::function<bool(int32_t col, int32_t row, const QString& text)> defineRange;

    QPushButton* OpenBtn = nullptr;
    QLabel* InfoLabel = nullptr;
    QPushButton* ContinueBtn = nullptr;
    QWidget* ImportBtnPanel = nullptr;
    QComboBox* KeysystemCombo = nullptr;
    QComboBox* HouseCombo = nullptr;
    QComboBox* CylNameCombo = nullptr;
    QCheckBox* AddKeyCountsCheck = nullptr;
    QCheckBox* IgnoreZeroCountCheck = nullptr;
    QCheckBox* AddImportCountToOldCountCheck = nullptr;
    QCheckBox* InformAboutNewItemsCheck1 = nullptr;
    QCheckBox* SeekByPosCheck1 = nullptr;
    QPushButton* ImportBtn = nullptr;
    QTableView* Grid = nullptr;
    QMenu* GridPopup = nullptr;

protected:
    void changeEvent(QEvent* event) override;

private:
    void fillPlanCaptions();
    void fillKeySystems();
    void fitColumns();
    void refreshGrid();

    TPlanImportSession m_session;
    QString m_dialogStart;
    TMinimiseWithMain m_minimise;
    QString m_saveTableStart;
    TPlanGridModel* m_model = nullptr;
    QWidget* m_infoPanel = nullptr;
};

// Opens the window modally (made on first use and kept for the program run); true when it
// closed after an import. False without opening when the header vocabulary cannot be read.
bool runPlanImportWindow();
// The kept window, or null.
TImportPlanForm* planImportForm();
// Deletes the kept window (program end, tests).
void freePlanImportForm();

} // namespace clavora
