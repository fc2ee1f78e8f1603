#pragma once
// The holding details dialog ("Eigenschaften Schlüsselbesitz"): the copy identifier, the
// return deadline and the remark of one holder line, changed in place. The rules are
// handover/HoldingDetailsUnit.h's; the dialog reads its fields and shows.
#include "database/HolderUnit.h"
#include "handover/HoldingDetailsUnit.h"

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace clavora {

class TFristEdForm final : public QDialog {
    Q_OBJECT
public:
    explicit TFristEdForm(QWidget* parent = nullptr);
    ~TFristEdForm() override;

    // Fills the fields from the holding (remembered, not owned).
    void fill(const TOwnerInfo& holding);
    // "Übernehmen": writes the line and closes with 1; false (dialog stays) when refused.
    bool saveBtnClick();
    // The up-down arrows of the deadline.
    void limitUpDownClick(bool up);

    QLabel* Label1 = nullptr;
    QLabel* KeyLabel = nullptr;
    QLabel* EmbossLabel = nullptr;
    QLineEdit* EmbossEd = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* HolderLabel = nullptr;
    QLabel* FristLabel = nullptr;
    QLineEdit* FristEd = nullptr;
    QToolButton* LimitUpBtn = nullptr;
    QToolButton* LimitDownBtn = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* RemEd = nullptr;
    QPushButton* SaveBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fristEdChange();
    const TOwnerInfo* m_holding = nullptr;
    THoldingDetailsInput m_shown;
};

// Opens the details of the holding with its key reserved for this workstation (a refused lock
// or reservation is told and the dialog does not open); true when saved. run: the modal loop
// (tests give their own; empty: the counted modal loop).
bool showFristEdForm(const TOwnerInfo* holding, QWidget* owner = nullptr,
                     const std::function<int(TFristEdForm&)>& run = {});

} // namespace clavora
