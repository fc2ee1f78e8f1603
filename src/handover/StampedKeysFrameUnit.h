#pragma once
// The identified-copies window of a key: a grid of its copies (identifier, cabinet, hook,
// handover date, document number, holder), a menu of the actions a copy offers and an edit
// panel for new identifiers (singly or as a numbered range) and a copy's cabinet and hook. It
// books nothing: the chosen action and copy line go back to the keys card. The rules are
// handover/StampedKeysUnit.h's.
#include "database/TypesUnit.h"
#include "handover/StampedKeysUnit.h"

#include <QDialog>
#include <memory>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;

namespace clavora {

class TStampedKeysFrame : public QDialog {
    Q_OBJECT
public:
    explicit TStampedKeysFrame(QWidget* parent = nullptr);
    ~TStampedKeysFrame() override;

    // Fills the window for the key and shows it modally; the chosen action (tmNone: none).
    TransferModeType showForKey(int64_t key);
    void refill(int64_t key);
    TUniquePieces_LineInfo* selectedLine() const;
    bool selectIdentifier(const QString& identifier);
    // The menu entries shown for the selected line.
    void gridPopupPopup();
    // Closes the window with the action for the selected line (when the line offers it).
    bool chooseAction(TransferModeType action);
    // The edit panel for a new identifier (line nullptr) or the selected line's place.
    void editLine(TUniquePieces_LineInfo* line);
    // Saves the edit panel; a range is asked for (Yes: the range, No: one identifier).
    bool saveEdit();
    void cancelEdit();
    bool deleteSelected();

    TransferModeType ChosenAction = tmNone;
    std::unique_ptr<TUniquePieces_LineInfo> ChosenLine;
    int64_t KeyId = 0;

    QLabel* KeyNameLabel = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* SumLabel = nullptr;
    QTableWidget* Grid = nullptr;
    QFrame* EdPanel = nullptr;
    QLabel* KennungLabel = nullptr;
    QLineEdit* StampEd = nullptr;
    QLabel* Label3 = nullptr;
    QComboBox* CabinetCombo = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* HookEd = nullptr;
    QPushButton* EdSaveBtn = nullptr;
    QPushButton* EdCancelBtn = nullptr;
    QMenu* GridPopupMenu = nullptr;
    QAction* IssueMenu = nullptr;
    QAction* ReturnMenu = nullptr;
    QAction* LostMenu = nullptr;
    QAction* FoundMenu = nullptr;
    QAction* DefectMenu = nullptr;
    QAction* NotDefectMenu = nullptr;
    QAction* NewMenu = nullptr;
    QAction* EditDepotMenu = nullptr;
    QAction* DeleteMenu = nullptr;
    QAction* ShowPersonMenu = nullptr;

    void setTexts();

private:
    void fillGrid();

    std::unique_ptr<TUniquePiecesList> m_pieces;
    TUniquePieces_LineInfo* m_editedLine = nullptr;
};

} // namespace clavora
