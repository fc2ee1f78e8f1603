#pragma once
// The rights dialog of a software user: one choice box per right, all yes / all no, the check
// box for keys of assigned cabinets only, and the way to the restrictions dialog. What it
// shows and stores is TAuthorisationsModel's (cards/AuthorisationsModelUnit.h).
#include "cards/AuthorisationsModelUnit.h"

#include <QDialog>
#include <QPointer>
#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace clavora {

class TAuthorisationsForm : public QDialog {
    Q_OBJECT
public:
    TAuthorisationsForm(int64_t userID, const QByteArray& rightsString, QWidget* parent = nullptr);

    TAuthorisationsModel& model() { return m_model; }
    QComboBox* box(int row) const { return m_boxes[static_cast<size_t>(row)]; }
    QLabel* label(int row) const { return m_labels[static_cast<size_t>(row)]; }
    QPushButton* AllYesBtn = nullptr;
    QPushButton* AllNoBtn = nullptr;
    QPushButton* ViewBtn = nullptr;
    QCheckBox* ShowOnlyAssignedCabsCheck = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* EscBtn = nullptr;
    // The rights string given by OK ('' before).
    const QByteArray& result() const { return m_result; }

    // Shows the dialog modally for the user; on OK rights holds the new coded rights (the
    // caller stores them in "rg") and the user's "saco" is written; true. Cancel: false,
    // nothing changes.
    static bool editAuthorisations(int64_t userID, QByteArray& rights, QWidget* parent = nullptr);

private:
    void showBox(int row);
    void showAll();
    void okClicked();

    TAuthorisationsModel m_model;
    std::array<QComboBox*, kAuthorisationRows> m_boxes{};
    std::array<QLabel*, kAuthorisationRows> m_labels{};
    QByteArray m_result;
    bool m_filling = false;
};

} // namespace clavora
