#pragma once
// The return-deadline page (page 9): the holdings of keys and bunches whose deadline has passed
// or falls within the chosen horizon, or whose holder leaves by then; one department or all;
// print and export; the way to the key or to the holder. The main window runs its search after
// login and opens the page only when something is due.
//
// The horizon, the selection, the order and the cells are DeadlinesServiceUnit's; the page
// shows them.
#include "handover/DeadlinesServiceUnit.h"
#include "shell/UnitCV100Win.h"

#include <QWidget>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QTableWidget;

namespace clavora {

class TFrameLimits final : public QWidget, public TPageWithoutRecords {
    Q_OBJECT
public:
    explicit TFrameLimits(QWidget* parent = nullptr);
    ~TFrameLimits() override;

    // ----- TPageFrame -------------------------------------------------------------------------
    int pageIndex() const override { return pgLimits; }
    QWidget* widget() override { return this; }
    void initFrame() override;
    void setTexts() override;
    void clearForNextUser() override;
    void clearGrid() override;
    int32_t searchDeadlines() override;
    void hideSearchNotice() override;
    void printList(bool preselectSpreadsheet) override;
    // "Exportieren": the grid into a spreadsheet or CSV file the user names.
    void exportList();
    QWidget* listWidget() override;

    // The selected row's holding; nullptr when none.
    const TOwnerInfo* selectedHolding() const;
    void updateButtons();
    void gotoKey();
    void gotoHolder();
    const TDeadlineResult& result() const { return m_result; }

    // Components.
    QFrame* SeekPanel = nullptr;
    QLabel* SeekLabel = nullptr;
    QComboBox* LimitsDaysCombo = nullptr;
    QLabel* DeptLabel = nullptr;
    QComboBox* DeptCombo = nullptr;
    QPushButton* SeekBtn = nullptr;
    QTableWidget* LimitsGrid = nullptr;
    QLabel* LimitsInfoPanel = nullptr;
    QLabel* LimitsNoResultsPanel = nullptr;
    QFrame* FootPanel = nullptr;
    QPushButton* LimitsPrintBtn = nullptr;
    QPushButton* ExportBtn = nullptr;
    QPushButton* LimitsGotoKeyBtn = nullptr;
    QPushButton* LimitsGotoMaBtn = nullptr;
    QMenu* LimitsPopup = nullptr;
    QAction* LimitsGotoKey1 = nullptr;
    QAction* LimitsGotoMa1 = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fillHorizonCombo();
    void fillDepartmentCombo();
    void horizonChosen(int index);
    void setColumnWidths();
    void placeOverlays();

    TDeadlineResult m_result;
    int m_noResultHorizon = -1; // the horizon entry of the empty result's notice; -1 none
};

// Registers the return-deadline page (page 9) with the page registry.
void registerDeadlinesPage();

} // namespace clavora
