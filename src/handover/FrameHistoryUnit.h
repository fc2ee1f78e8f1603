#pragma once
// The journal page (page 10): the journal entries of one key, person or software user, or the
// whole journal, in a nine-column grid, oldest first; filters by kind and copy identifier, the
// pairing of issue and return, the way to the key or the person, the stored receipt, and the
// deletion of selected entries (with the right UserCanEditSystems).
//
// The rows and the deletion are JournalPageServiceUnit's; the page shows them.
#include "handover/JournalPageServiceUnit.h"
#include "shell/UnitCV100Win.h"

#include <QWidget>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;

namespace clavora {

class TJournalGridModel;

class TFrameHistory final : public QWidget, public TPageWithoutRecords {
    Q_OBJECT
public:
    explicit TFrameHistory(QWidget* parent = nullptr);
    ~TFrameHistory() override;

    // ----- TPageFrame -------------------------------------------------------------------------
    int pageIndex() const override { return pgHistory; }
    QWidget* widget() override { return this; }
    void initFrame() override;
    void setTexts() override;
    void showItemJournal(int cls, int64_t id) override;
    void clearGrid() override;
    void printList(bool preselectSpreadsheet) override;
    // "Exportieren": the grid into a spreadsheet or CSV file the user names.
    void exportList();
    QWidget* listWidget() override;

    // The entries of the record (class 0 and id 0: every entry) with the copy filter.
    void showJournalOf(uint8_t cls, int64_t id, const QString& name, const QString& copyFilter);
    void fillGrid(uint8_t cls, int64_t id, const QString& name);
    // Empties the grid when the record shown last is one of the two (0 never matches).
    void clearIfShowing(int64_t id1, int64_t id2);
    // After a booking, or another workstation's save: a journal changed since the grid was
    // filled is read again once the page is shown and no command runs (now, when that is so).
    void refreshList() override;
    // The grid read again, its selected entry kept, when the journal's files changed since the
    // fill; whether it was read.
    bool refreshIfJournalChanged();
    // "Suchen": the seek words, else the type and the name typed.
    void seekBtnClick();
    // Buttons for the selected entry.
    void historyGridClick();
    void gotoKeyOfEntry(int mode);
    void gotoPersonBtnClick();
    void showBeleg();
    void showDetails();
    // "Eintrag löschen": the selected rows of every year.
    void deleteSelected();
    // "Zeitreise": a second instance shows the database at the selected entry's moment with
    // its user, holder and object current.
    TJournalTravelOutcome timebackBtnClick();

    const std::vector<TJournalRow>& rows() const { return m_rows; }
    // The grid as shown: its rows, a cell's text ('' outside), the current row (-1 none) and
    // the column titles.
    int gridRowCount() const;
    QString gridCell(int row, int column) const;
    int gridCurrentRow() const;
    QString gridTitle(int column) const;
    // The selected data row's entry; nullptr when none.
    const TJournalRow* selectedRow() const;

    // Components.
    QFrame* SeekPanel = nullptr;
    QLabel* SeekLabel = nullptr;
    QComboBox* ClassCombo = nullptr;
    QLabel* NameLabel = nullptr;
    QComboBox* HistNameCombo = nullptr;
    QPushButton* SeekBtn = nullptr;
    QFrame* OptionsPanel = nullptr;
    QCheckBox* ShowHandoverCheck = nullptr;
    QCheckBox* ShowNewCheck = nullptr;
    QCheckBox* ShowRenamedCheck = nullptr;
    QCheckBox* ShowDeletedCheck = nullptr;
    QCheckBox* ShowQtyCheck = nullptr;
    QLabel* KennLabel = nullptr;
    QComboBox* KennCombo = nullptr;
    QTableView* HistoryGrid = nullptr;
    QLabel* HistoryInfoPanel = nullptr;
    // On the searching panel while the journal is read: how far, and the way to stop.
    QProgressBar* HistoryReadBar = nullptr;
    QPushButton* HistoryReadCancelBtn = nullptr;
    QLabel* HistoryNoResultsPanel = nullptr;
    QFrame* FootPanel = nullptr;
    QPushButton* ExportBtn = nullptr;
    QPushButton* HistoryPrintBtn = nullptr;
    QPushButton* ReturnBtn = nullptr;
    QPushButton* GotoKeyBtn = nullptr;
    QPushButton* GotoPersonBtn = nullptr;
    QPushButton* TimebackBtn = nullptr;
    QLabel* TipPanel = nullptr;
    QMenu* GridPopup = nullptr;
    QAction* ShowBeleg1 = nullptr;
    QAction* ShowSig1 = nullptr;
    QAction* ShowDetails1 = nullptr;
    QAction* Delete1 = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // A long list shown (the whole journal) is let go while another page is shown, and read
    // again when this page comes back.
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TJournalFilter currentFilter() const;
    void sizeColumns();
    void fillClassCombo();
    void histNameComboDropDown();
    void kennComboDropDown();
    void gridPopupPopup();
    void placeOverlays();
    void setButtonsForSelection();
    bool ownsRow(int row) const { return row >= 0 && static_cast<size_t>(row) < m_rows.size(); }
    // How a read of the rows is shown: the page's own panel with progress and "Abbrechen" (a
    // search or a refresh), or the main window's wait message with progress (a change of
    // language, where the page's words follow).
    enum class TReadShown { OwnPanel, WaitMessage };
    // Reads the rows of the record shown into the grid; false when the user cancelled it (the
    // rows shown before stay, else the grid stays empty). keepTag: the entry to select again
    // (0: the newest).
    bool loadRows(TReadShown shown, int32_t keepTag = 0);
    void scheduleRefresh();
    // The rows of a long list let go (another page is current), to be read again when shown.
    void letLongListGo();

    std::vector<TJournalRow> m_rows;
    TJournalGridModel* m_model = nullptr;
    bool m_filled = false; // a record (or the whole journal) is shown
    uint8_t m_class = 0;
    int64_t m_id = 0;
    QString m_name;
    TJournalFilter m_filter; // of the last search
    TJournalStamp m_stamp;   // the journal's files as the last read found them
    bool m_readCancelled = false;
    bool m_reading = false;
    // The rows were let go while the page was hidden: shown again, it reads them once more and
    // selects the entry that was selected.
    bool m_letGo = false;
    int32_t m_letGoTag = 0;
    QTimer* m_refreshTimer = nullptr;
};

// Registers the handover pages with the page registry (the journal page).
void registerHandoverPages();

} // namespace clavora
