#pragma once
// The dialog that tells what one cell of the plan import's grid is: the title of a plan field,
// its first data cell, or nothing of importance. The answer changes the program run's range
// definitions (PlanImportSessionUnit.h).
#include "import/PlanRangeDefUnit.h"

#include <QDialog>

class QListWidget;
class QPushButton;
class QRadioButton;

namespace clavora {

namespace ImportPlanDefUnit {
QString GetText(int number);
} // namespace ImportPlanDefUnit

class TImportPlanDefForm final : public QDialog {
    Q_OBJECT
public:
    explicit TImportPlanDefForm(QWidget* parent = nullptr);
    ~TImportPlanDefForm() override;

    // Both lists filled again (nothing chosen); the radio buttons keep their state.
    void prepare();
    // The OK button: the definitions changed for the cell; false (an error shown, the dialog
    // stays) when no field is chosen for a title or data definition.
    bool apply(TIndiDefList& definitions);

    int32_t col = -1, row = -1;
    QString cellText;

    QRadioButton* TitleRadio = nullptr;
    QRadioButton* DataRadio = nullptr;
    QRadioButton* NothingRadio = nullptr;
    QListWidget* Box1 = nullptr;
    QListWidget* Box2 = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* EscBtn = nullptr;

private:
    void radioClicked();
};

// Shows the dialog for the cell (col, row) holding cellText; true when it closed with OK after
// the definitions were changed.
bool runRangeDefinitionDialog(QWidget* parent, int32_t col, int32_t row, const QString& cellText,
                              TIndiDefList& definitions);

} // namespace clavora
