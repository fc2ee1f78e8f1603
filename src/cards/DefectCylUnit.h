#pragma once
// The dialog "Zylinder ausmustern": pieces of a cylinder taken out of the available stock as
// defect or destroyed, or as lost. The rules are TCylindersCardService::retire's; a refused
// input leaves the dialog open.
#include "cards/CylindersCardServiceUnit.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace clavora {

class TDefectCylForm final : public QDialog {
    Q_OBJECT
public:
    TDefectCylForm(TCylindersCardService& service, int64_t cylinder, QWidget* parent = nullptr);
    ~TDefectCylForm() override;

    // "Übernehmen": the retirement booked and the dialog closed; false (open) when refused.
    bool okBtnClick();
    // The date moved a day forward (up) or back; a text that is no date starts from today.
    void dateUpDownClick(bool up);
    TRetireInput input() const;

    QLabel* CylNameLabel = nullptr;
    QComboBox* ActionCombo = nullptr;
    QLineEdit* CntEd = nullptr;
    QLineEdit* DateEd = nullptr;
    QToolButton* DateUpBtn = nullptr;
    QToolButton* DateDownBtn = nullptr;
    QLineEdit* RemEd = nullptr;
    QCheckBox* PrintCheck = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

private:
    TCylindersCardService& m_service;
    int64_t m_cylinder;
};

// The dialog for the cylinder; true when closed with OK (the pieces were booked).
bool retireCylinder(TCylindersCardService& service, int64_t cylinder,
                    const std::function<int(TDefectCylForm&)>& run = {});

} // namespace clavora
