#pragma once
// The doors card (page 2): doors (record class 3) with building, floor, room, position, remark
// and the door's lock cylinder (a cylinder record, or a name and length kept on the door); the
// grid of the keys that fit the door across the bottom; a second grid when the door has several
// cylinders. The list menu filters doors without or with several cylinders, sets how doors are
// listed and opens the classification of the shown door.
//
// The card carries the one floor-plan frame of the program (TFloorPlanFrame): the plan button
// shows it in the place of the record list on the floor of the shown door; F8 and F11 take it
// into the plan window for full-screen work, and it comes back when that window closes.
//
// Every rule is TDoorsCardService's (cards/DoorsCardServiceUnit.h); the card reads its fields
// (readDoorFields) and shows. To show a given door from elsewhere: gotoItem(door) (refused while
// editing), as for every card.
#include <memory>

#include "cards/DoorsCardServiceUnit.h"
#include "cards/FloorplanFrameUnit.h"
#include "cards/FrameMotherUnit.h"
#include "shell/ContactUnit.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace clavora {

class TFieldRows;

class TFrameDoors2 final : public TFrameMother, public TFloorPlanHost {
    Q_OBJECT
public:
    explicit TFrameDoors2(QWidget* parent = nullptr);
    ~TFrameDoors2() override;

    // ----- TFrameMother ----------------------------------------------------------------------
    void initFrame() override;
    void setTexts() override;
    void setViewMode() override;
    void setEditMode() override;
    void clearCard() override;
    void showItem(int64_t id) override;
    bool newRecord() override;
    TCardSaveRequest readCard() override;
    QWidget* nameField() const override;
    void layoutCard() override;
    bool printListOf(bool preselectSpreadsheet) override;

    // ----- the card's own operations ---------------------------------------------------------
    // A new door named like the key (the keys card's "door named like the key"): refused while
    // editing, without the right or database; the key is linked when the door is saved.
    bool newDoor(const QString& name, int64_t keySystem, int64_t key);
    // The fields as the card shows them.
    TDoorFields readDoorFields() const;
    // The cylinder box refilled with the cylinders of the chosen key system.
    void fillCylinderCombo();
    // The typed cylinder: a known one fixes the key system and shows its data.
    void cylinderComboChanged();
    // The plan button: shows the plan of the chosen building and floor in the place of the record
    // list, the shown door's symbol selected; with the plan shown, closes it.
    void floorPlanBtnClick();
    // Hides the plan and brings the record list back; in the plan window, closes that window.
    void closeFloorPlan();
    // Whether the plan stands in the card in the place of the list.
    bool floorPlanShown() const;
    // F8 and F11: with the plan shown, its full-screen button (delivered later, like a click),
    // else the plan button.
    void floorPlanKey();
    // The main menu's "Grundriss ..." (F8): on this page as F8; from another page the plan
    // window on the card's plan frame.
    bool floorPlanCommand(bool pageActive) override;
    // "zeige Tür im Grundriss ...": the plan window on the plan that holds the door's symbol,
    // else on the door's own floor; false when there is none.
    bool showInFloorplanClick();
    // The "Schließung:" label: the stock overview on the cylinders of the inputs' key system
    // and locking number.
    void lockLabelClick();
    TFloorPlanFrame* floorPlanFrame() override { return FloorPlanFrame; }
    // The building and floor the card's fields give (also while they are edited), and the door.
    TPlanPlace floorPlanPlace() const override;
    int64_t floorPlanDoor() const override { return currentItem(); }
    // The cylinder label: the cylinder that the inputs name shown on the cylinders page, or,
    // without a cylinder name, the cylinders page; false when the name matches no cylinder.
    bool cylLabelClick();
    // The key of the keys grid's current row shown on the keys page (activated).
    void gotoSelectedKey();
    // The grid's key issued through the keys card (shown there, not activated); false when the
    // keys card edits or did not take the key.
    bool issueSelectedKey();
    // A new key on the keys page named like the shown door, in its key system, linked to the
    // door when it is saved.
    bool createAsKey();
    // The classification of the shown door; true when the door's categories were written.
    bool categoriesClick();
    int64_t pendingKey() const { return m_pendingKey; }
    TDoorsCardService& doors() const { return static_cast<TDoorsCardService&>(service()); }
    TStringGridModel& keysGrid() { return m_keysGrid; }
    TStringGridModel& multiCylsGrid() { return m_cylsGrid; }

    // Components.
    QLabel* DoorNameLabel = nullptr;
    QLineEdit* DoorNameEd = nullptr;
    QLabel* HouseLabel = nullptr;
    QComboBox* HouseCombo = nullptr;
    QLabel* FloorLabel = nullptr;
    QLineEdit* FloorEd = nullptr;
    QPushButton* FloorPlanBtn = nullptr;
    QLabel* DoorPosLabel = nullptr;
    QLineEdit* DoorPosEd = nullptr;
    QLabel* RoomNrLabel = nullptr;
    QLineEdit* RoomNrEd = nullptr;
    QLabel* RoomLabel = nullptr;
    QLineEdit* RoomEd = nullptr;
    QCheckBox* InterestingCheck = nullptr;
    QLabel* RemLabel = nullptr;
    QPlainTextEdit* DoorRemMemo = nullptr;
    QLabel* KeysystemLabel = nullptr;
    QComboBox* KeysystemCombo = nullptr;
    QLabel* CylLabel = nullptr;
    QComboBox* CylCombo = nullptr;
    QLabel* CylPosLabel = nullptr;
    QLineEdit* CylPosEd = nullptr;
    QLabel* LockLabel = nullptr;
    QLineEdit* CylLockEd = nullptr;
    QLabel* CylLenLabel = nullptr;
    QLineEdit* CylLenEd = nullptr;
    QTableView* MultiCylsGrid = nullptr;
    QTableView* KeysGrid = nullptr;
    TFloorPlanFrame* FloorPlanFrame = nullptr;
    QAction* ShowInFloorplan1 = nullptr;
    QAction* OnlyDoorsWithoutCyls1 = nullptr;
    QAction* OnlyDoorsWithMultiCyls1 = nullptr;
    QAction* Categ1 = nullptr;
    QAction* Count1 = nullptr; // the number of list entries (information)
    QAction* ListnamePure1 = nullptr;
    QAction* ListnameWithBuilding1 = nullptr;
    QAction* ListnameWithKS1 = nullptr;
    QAction* DoorGotoKey1 = nullptr;
    QAction* IssueKey1 = nullptr;    // "Schlüssel ausgeben ..." of the keys grid
    QAction* createAsKey1 = nullptr; // "gleichnamigen Schlüssel anlegen ..." of the list menu

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    void refillChoiceBoxes() override;

private:
    void fillHouseCombo();
    void fillKeySystemCombo();
    void setFieldsInput(bool input);
    void showKeys(int64_t door);
    void showMultiCyls(const TItemList& cylinders);
    void filterCylinders(int which, bool on);
    void markFloorPlanBtn(bool doorHasSymbols);
    QString floorPlanCaption() const;

    TStringGridModel m_keysGrid{3, 2, 0, 1};
    TStringGridModel m_cylsGrid{2, 2, 0, 1};
    int64_t m_pendingKey = 0;
    int64_t m_lastBuilding = 0;
    int64_t m_keySystem = 0;
    bool m_filling = false;
    int m_planMarks = 0; // bullets after the plan button's caption: a plan picture, door symbols
    std::unique_ptr<TFieldRows> m_fieldRows;
};

} // namespace clavora
