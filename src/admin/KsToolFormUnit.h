#pragma once
// The three small dialogs of the special functions' key-system tools: moving every record of
// one key system to another, assigning the keys of a key system to a cabinet, and picking a
// key system or a building. Each is made on first use and kept with its last selection.
#include <QDialog>
#include <optional>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace clavora {

class TKsToolForm final : public QDialog {
    Q_OBJECT
public:
    explicit TKsToolForm(QWidget* parent = nullptr);
    void fill();
    void ChangeBtnClick();
    QComboBox* KsOldCombo;
    QComboBox* KsNewCombo;
    QPushButton* ChangeBtn;
    QPushButton* EscBtn;
};

class TCabinetToolForm final : public QDialog {
    Q_OBJECT
public:
    explicit TCabinetToolForm(QWidget* parent = nullptr);
    void fill();
    void ChangeBtnClick();
    QComboBox* KsCombo;
    QComboBox* CabCombo;
    QCheckBox* OnlyOrphansCheck;
    QPushButton* ChangeBtn;
    QPushButton* EscBtn;
};

class TKsSelForm final : public QDialog {
    Q_OBJECT
public:
    explicit TKsSelForm(QWidget* parent = nullptr);
    // Closes with OK only when an entry other than "-" is chosen, or "-" may be.
    void OkBtnClick();
    bool mayConfirm() const { return noneAllowed || chosenId() != 0; }
    // "-" stands for the records without a key system and may be confirmed.
    bool noneAllowed = false;
    int64_t chosenId() const;
    QLabel* Label1;
    QLabel* Label2;
    QComboBox* Combo;
    QPushButton* OkBtn;
    QPushButton* EscBtn;
};

// True when records were changed (the rights check shows its refusal).
bool runKsTool();
bool runCabinetTool();
// The chosen key-system number / building id; 0 when cancelled. text: the caller's
// explanation, shown as it is.
int64_t chooseKeySystemDialog(const QString& text);
// The same, where "-" may be chosen (0); nothing when cancelled.
std::optional<int64_t> chooseKeySystemOrNoneDialog(const QString& text);
int64_t chooseBuildingDialog(const QString& text);

// The dialogs while they exist.
TKsToolForm* ksToolForm();
TCabinetToolForm* cabinetToolForm();
TKsSelForm* ksSelForm();

} // namespace clavora
