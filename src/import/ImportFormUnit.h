#pragma once
// The table import window: a table file shown in a grid, the table's content, the column list
// that says which field each column fills, the key system, building and date format of the
// rows, the options, the profiles, and the check and import runs. The logic is the session's
// (ImportSessionUnit.h); the window shows it.
#include "import/ImportSessionUnit.h"
#include "import/ImportProgressUnit.h"

#include <QDialog>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;
class QSplitter;
class QTableWidget;
class QToolButton;

namespace clavora {

class TConcatCellsForm;

// The import window's size at the normal font.
inline constexpr int kImportWindowWidth = 1000;
inline constexpr int kImportWindowHeight = 640;
// Its size for the zoom of the moment: the normal size grown with the font, so that a larger
// zoom leaves the table its share; inside the work area (none when not valid), never below what
// the content needs.
QSize importWindowSize(const QSize& workArea, const QSize& contentMinimum);

class TImportForm final : public QDialog {
    Q_OBJECT
public:
    explicit TImportForm(QWidget* parent = nullptr);
    ~TImportForm() override;

    TImportSession& session() { return m_session; }
    // Fills the choices from the database and resets the buttons.
    void prepareImportForm();
    // The options that would make or change records of a class the user may not write are
    // unticked and greyed, with the right they need as their hint.
    void applyOptionRights();
    // The preset column list of the main window's command (3 doors, 4 keys, 5 persons, 15
    // handovers; others keep the list).
    void applyPreset(int kind);
    // A content kept from an earlier showing that the user's rights refuse (the renaming, which
    // asks at its run, aside) gives way to no content, with no columns.
    void dropDeniedContent();
    bool loadTableFile(const QString& fileName, bool quiet);
    bool loadImportProfile(const QString& fileName, bool noAsk, bool quiet);
    // The table after a change of the session's lines (the join dialog).
    void refreshGrid();
    void refreshColumnHeaders();
    // After the window closed: the grid, the file name and the run buttons are reset.
    void clearAfterShowing();

    // File choices (tests replace them): open and save; '' when cancelled.
    std::function<QString(const QString& title, const QString& filter)> chooseOpenFile;
    std::function<QString(const QString& title, const QString& filter)> chooseSaveFile;

    // Components.
    QPushButton* openBtn() const { return m_openBtn; }
    QPushButton* checkBtn() const { return m_checkBtn; }
    QPushButton* importBtn() const { return m_importBtn; }
    QPushButton* addBtn() const { return m_addBtn; }
    QPushButton* delBtn() const { return m_delBtn; }
    QComboBox* contentCombo() const { return m_contentCombo; }
    QListWidget* stockBox() const { return m_stockBox; }
    QListWidget* goodBox() const { return m_goodBox; }
    QTableWidget* grid() const { return m_grid; }
    QLineEdit* fileEdit() const { return m_fnEd; }
    QCheckBox* headlinesCheck() const { return m_headlinesCheck; }
    QComboBox* recordTypeCombo() const { return m_recordTypeCombo; }
    QAction* action(const char* name) const;

    // The import run of an unattended import, shown in the window; true when it went well.
    [[nodiscard]] bool runUnattended(bool quiet);
    // The exit status of the last run (autoImportExitStatus).
    int lastExitStatus() const { return m_exitStatus; }
    void checkBtnClick();
    void importBtnClick();
    void openBtnClick();
    void saveProfileClick();
    void loadProfileClick();
    void concatCellsClick();
    void importBigKeyClick();
    // Set by the main window's Big-Key command before the window shows; cleared when it is
    // first activated.
    void setBigKeyOnce(bool on) { m_bigKeyOnce = on; }
    bool bigKeyOnce() const { return m_bigKeyOnce; }
    // Where the next file dialog starts: the table loaded, or the profile loaded or saved last.
    const QString& dialogStart() const { return m_dialogStart; }
    TConcatCellsForm* concatForm() const { return m_concatForm; }

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    int m_exitStatus = 1;
    QSplitter* m_splitter = nullptr;
    QScrollArea* m_colsScroll = nullptr;
    // The window sized for the zoom of the moment (importWindowSize).
    void sizeToZoom();
    void contentSelected();
    void fillFieldChoice();
    void addBtnClick();
    void delBtnClick();
    void moveEntry(int delta);
    void syncColumnsFromBox();
    void fillGoodBox();
    void updateButtons();
    void readChoices();
    void showChoices();
    bool run(bool checkOnly, bool quiet = false);

    TImportSession m_session;
    std::vector<TImportColumn> m_stock;
    TMinimiseWithMain m_minimise;
    bool m_checked = false;
    bool m_bigKeyOnce = false;
    QString m_dialogStart;
    QString m_profileFile;
    TConcatCellsForm* m_concatForm = nullptr;

    QPushButton* m_openBtn = nullptr;
    QLineEdit* m_fnEd = nullptr;
    QComboBox* m_contentCombo = nullptr;
    QListWidget* m_stockBox = nullptr;
    QPushButton* m_addBtn = nullptr;
    QPushButton* m_delBtn = nullptr;
    QToolButton* m_upBtn = nullptr;
    QToolButton* m_downBtn = nullptr;
    QListWidget* m_goodBox = nullptr;
    QCheckBox* m_headlinesCheck = nullptr;
    QComboBox* m_keySystemCombo = nullptr;
    QComboBox* m_houseCombo = nullptr;
    QComboBox* m_dateFormatCombo = nullptr;
    QLabel* m_recordTypeLabel = nullptr;
    QComboBox* m_recordTypeCombo = nullptr;
    QPushButton* m_checkBtn = nullptr;
    QPushButton* m_importBtn = nullptr;
    QPushButton* m_escBtn = nullptr;
    QTableWidget* m_grid = nullptr;
    std::vector<std::vector<uint8_t>> m_used;
    // The grid rows the last run named as not taken (faulty, refused, naming no record).
    std::vector<int32_t> m_notTaken;
};

// The window of the run, made on first use and kept until the program ends.
TImportForm& importForm();
// Shows the window modally with the preset of the kind; true when it closed after an import.
// bigKey: opened by the main window's Big-Key command.
bool showImportForm(int kind, bool bigKey = false);
// The window's table, column list and options run unattended from the profile; exitStatus
// (when given) gets the program's exit status (autoImportExitStatus).
bool runAutoImport(const QString& profileFile, bool quiet, int* exitStatus = nullptr);
// Deletes the kept window (program end, tests).
void freeImportForm();

} // namespace clavora
