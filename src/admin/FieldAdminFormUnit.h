#pragma once
// The field administrator's dialog ("Database Admin"): class, operation, fields, value and
// condition; OK runs admin/FieldAdminUnit.h's operation. Made on first use and kept with its
// last inputs.
#include "admin/FieldAdminUnit.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace clavora {

class TDBAdminForm final : public QDialog {
    Q_OBJECT
public:
    explicit TDBAdminForm(QWidget* parent = nullptr);

    // What the inputs ask for.
    TFieldAdminRequest request() const;
    // Shows which inputs matter for the chosen operation (the controls stay enabled).
    void RadioClick();
    // Runs the operation; the dialog closes with OK when it ran.
    void OkBtnClick();

    QComboBox* ClassCombo;
    QRadioButton* CopyRadio;
    QRadioButton* MoveRadio;
    QRadioButton* DelRadio;
    QRadioButton* SetRadio;
    QComboBox* SrcCombo;
    QComboBox* DstCombo;
    QLineEdit* SetValueEd;
    QCheckBox* IfCheck;
    QCheckBox* IfNotCheck;
    QComboBox* IfCombo;
    QLineEdit* IfValueEd;
    QPushButton* OkBtn;
    QPushButton* EscBtn;
};

// The dialog while it exists (made by showDBAdmin).
TDBAdminForm* dbAdminForm();
// Makes the dialog on first use and shows it modally; true when an operation ran.
bool showDBAdmin();

} // namespace clavora
