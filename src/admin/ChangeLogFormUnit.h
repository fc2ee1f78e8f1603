#pragma once
// The window of the detailed change log: the month with its up and down buttons and "Suchen",
// the two-line choice, the list in a table grid with a context menu that narrows it to one
// user or one record, going to the record of a row, printing through the print-selection
// dialog and exporting into a spreadsheet file (without the header row and the date column).
#include "admin/AnalysisListFrameUnit.h"
#include "admin/ChangeLogUnit.h"

#include <QColor>

#include <cstdint>
#include <vector>

class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace clavora {

// What the window keeps between openings in one run (the month, the filters, two lines).
struct TChangeLogState {
    TChangeLogMonth month; // year 0: the current month at the next opening
    TChangeLogView view;
};
TChangeLogState& changeLogState();
void resetChangeLogState();

class TChangeLogFrame final : public TAnalysisListFrame {
    Q_OBJECT
public:
    explicit TChangeLogFrame(QWidget* parent = nullptr);

    // Reads the month (loadMonth) and fills the grid (fillGrid).
    void loadMonth();
    void fillGrid();
    void monthStep(int delta);
    void SeekBtnClick();
    // The four context-menu commands.
    void onlyThisUser();
    void allUsers();
    void onlyThisRecord();
    void allRecords();
    // The record ID of the grid's current body row; 0 when none.
    int64_t currentRecord() const;

    QLabel* MonthLabel;
    QToolButton* MonthDownBtn;
    QToolButton* MonthUpBtn;
    QPushButton* SeekBtn;
    QCheckBox* TwoLinesCheck;
    QLabel* NoResultsLabel;
    QPushButton* GotoBtn;
    QMenu* GridPopup;

protected:
    std::unique_ptr<TTable> outputTable() const override;
    QString outputTitle() const override;
    QPoint exportOrigin() const override { return {1, 1}; }

private:
    QColor blockColour(int32_t col, int32_t row) const;
    void updateButtons();
    void showPopup(const QPoint& pos);
    TChangeList m_changes;
    std::vector<bool> m_shaded; // per grid row: the change's block is green
    qint64 m_lastReloadMs = -1; // the database was reloaded here (monotonic clock)
};

// Opens the log maximised in a window frame of the content window, modally, on the month
// kept from the last opening (at first the current one); afterwards the chosen record is shown
// on its page.
void showChangeLog(TContentForm* form);

} // namespace clavora
