#pragma once
// The window of the keys-and-holders list: filters by key system, department and cabinet, the
// key or holder view, lost and damaged copies, stock rows of a cabinet; the list shown in a
// table grid, printed or exported through the print-selection dialog, and a key or a person
// chosen to go to.
#include "admin/KeysHoldersListUnit.h"
#include "shell/ContentFrameUnit.h"

#include <cstdint>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;

namespace clavora {

class TContentForm;
class TTableGrid;

class TKeysAndHoldersFrame final : public TContentFrame {
    Q_OBJECT
public:
    explicit TKeysAndHoldersFrame(QWidget* parent = nullptr);

    // Fills the choices once, then builds the table from the database and shows it.
    void refreshList();
    // The filters and the view as the controls hold them.
    TKeysHoldersFilter currentFilter() const;
    bool holderView() const;

    void ExportBtnClick();
    void PrintBtnClick();
    void GotoKeyBtnClick();
    void GotoPersonBtnClick();

    int64_t SelectedKeyID = 0;
    int64_t SelectedHolderID = 0;

    QGroupBox* RadioGroup1;
    QRadioButton* KeysRadio;
    QRadioButton* HoldersRadio;
    QComboBox* SysCombo;
    QComboBox* DeptCombo;
    QComboBox* CabCombo;
    QCheckBox* ShowDefectCheck;
    QCheckBox* CabBestandCheck;
    TTableGrid* Grid;
    QPushButton* ExportBtn;
    QPushButton* PrintBtn;
    QPushButton* GotoKeyBtn;
    QPushButton* GotoPersonBtn;
    QPushButton* EscBtn;

private:
    void ensureChoices();
    // The body row under the grid's current row; nullptr when none.
    const class TTableRow* currentBodyRow() const;
    bool m_choicesFilled = false;
    bool m_filling = false;
};

// Opens the list maximised in a window frame of the content window, modally; afterwards the
// chosen key, else the chosen person, is shown on its page.
void showKeysAndHolders(TContentForm* form);

} // namespace clavora
