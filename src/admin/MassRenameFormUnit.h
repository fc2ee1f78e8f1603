#pragma once
// The mass renaming dialog ("Massenumbenennung"): one button per rule of admin/MassRenameUnit.h.
// Made on first use and kept with its key rule and search word.
#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace clavora {

struct TToolResult;

class TRenameForm final : public QDialog {
    Q_OBJECT
public:
    explicit TRenameForm(QWidget* parent = nullptr);
    // Captions of the class words, the key rules (the previous choice kept) and whether the
    // name part can be removed (a record page is in front).
    void prepare(bool recordPageInFront);

    void RenamePersonsBtnClick();
    void RenameCylsBtnClick();
    void RenameKeysBtnClick();
    void DeletePartBtnClick();

    QLabel* CylsLabel;
    QLabel* KeysLabel;
    QPushButton* RenamePersonsBtn;
    QPushButton* RenameCylsBtn;
    QComboBox* KeysHowCombo;
    QPushButton* RenameKeysBtn;
    QLineEdit* SeekEd;
    QPushButton* DeletePartBtn;
    QPushButton* EscBtn;

private:
    // OK when names changed; a run that did not start (declined) leaves the dialog open.
    void finish(const TToolResult& result);
};

TRenameForm* renameForm();
// Reloads (refreshing the pages when another station saved), prepares and shows the dialog;
// true when names were changed.
bool showMassRename();

} // namespace clavora
