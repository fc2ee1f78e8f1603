#pragma once
// The window of the keys-and-holders list: filters by key system, department and cabinet, the
// key or holder view, lost and damaged copies, stock rows of a cabinet; the list shown in a
// table grid, printed through the print-selection dialog or exported, and a key or a person
// chosen to go to.
#include "admin/AnalysisListFrameUnit.h"
#include "admin/KeysHoldersListUnit.h"

#include <cstdint>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QRadioButton;

namespace clavora {

class TKeysAndHoldersFrame final : public TAnalysisListFrame {
    Q_OBJECT
public:
    explicit TKeysAndHoldersFrame(QWidget* parent = nullptr);

    // Fills the choices once, then builds the table from the database and shows it.
    void refreshList();
    // The filters and the view as the controls hold them.
    TKeysHoldersFilter currentFilter() const;
    bool holderView() const;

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
    QPushButton* GotoKeyBtn;
    QPushButton* GotoPersonBtn;

protected:
    std::unique_ptr<TTable> outputTable() const override;
    QString outputTitle() const override;

private:
    void ensureChoices();
    bool m_choicesFilled = false;
    bool m_filling = false;
};

// Opens the list maximised in a window frame of the content window, modally; afterwards the
// chosen key, else the chosen person, is shown on its page.
void showKeysAndHolders(TContentForm* form);

} // namespace clavora
