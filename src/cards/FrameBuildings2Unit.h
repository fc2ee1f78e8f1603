#pragma once
// The buildings card (page 1): buildings and parts of buildings (record class 2) with the
// building they are part of ("ist Teil von:"), their key system, address and remark; read-only
// the doors and persons assigned to the building; a floors page (its tab hidden until asked
// for) from which floors are made; the export mark and the restriction of the view to one
// building in the list menu.
//
// Every rule (rights, refusals, what a save, delete or new floor writes, the parent choices)
// is TBuildingsCardService's (cards/BuildingsCardServiceUnit.h), the card's service; the card
// reads its fields (readCard) and shows; the operations are TFrameMother's.
#include "cards/BuildingsCardServiceUnit.h"
#include "cards/FrameMotherUnit.h"

class QAction;
class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace clavora {

class TLinkingFrame;

class TFrameBuildings2 final : public TFrameMother {
    Q_OBJECT
public:
    explicit TFrameBuildings2(QWidget* parent = nullptr);
    ~TFrameBuildings2() override;

    // ----- TFrameMother ----------------------------------------------------------------------
    void initFrame() override;
    void setTexts() override;
    void setViewMode() override;
    void setEditMode() override;
    void clearCard() override;
    void showItem(int64_t id) override;
    TCardSaveRequest readCard() override;
    QWidget* nameField() const override;
    void layoutCard() override;
    // The card offers no list print: nothing happens and false comes back (the list menu's
    // entry is hidden).
    bool printListOf(bool preselectSpreadsheet) override;

    // ----- the card's own commands -----------------------------------------------------------
    // "Neu" on the floors page: asks the floor's name and makes it for the shown building;
    // the floor made (0: none, also when one of that name exists).
    int64_t newFloorBtnClick();
    // "Grundriss" on the floors page: the plan window on the selected floor (the only one when
    // nothing is selected); whether it was shown.
    bool planBtnClick();
    // The list menu's export mark of the shown building.
    void markHouseForExportMenuClick(bool checked);
    // "Ansicht auf dieses Gebäude beschränken ..." (forced), or a double click in the list.
    void viewOnlyThisHouse(int64_t building, bool forced);
    // The floors page's tab shown or hidden (hidden at set-up).
    void showFloorsPage(bool visible);
    // Both link frames on the building (no key-system filter).
    void setLinkFramesItem(int64_t building);
    // The fields as the card shows them.
    TBuildingFields readFields() const;
    // The card's service (made by this card).
    TBuildingsCardService& buildings() const { return static_cast<TBuildingsCardService&>(service()); }

    // The filters the restriction sets on the other pages, and the dialog it asks (without a
    // target the shell's pages are restricted, without shell it is not available; an empty
    // ask uses the shell's dialog).
    TBuildingFilterTarget* BuildingFilterTarget = nullptr;
    TOnlyThisHouseAsk OnlyThisHouseAsk;

    // Components.
    QLabel* BuildingNameLabel = nullptr;
    QLineEdit* BuildingNameEd = nullptr;
    QLineEdit* BuildingName2Ed = nullptr;
    QLabel* ParentHouseLabel = nullptr;
    QComboBox* ParentHouseCombo = nullptr;
    QLabel* BuildingAdrLabel = nullptr;
    QLineEdit* BuildingAdrEd = nullptr;
    QLabel* KeysystemLabel = nullptr;
    QComboBox* KeysystemCombo = nullptr;
    QLabel* BuildingRemLabel = nullptr;
    QPlainTextEdit* BuildingRemMemo = nullptr;
    QTabWidget* DoorsPageControl = nullptr;
    QWidget* DoorsSheet = nullptr;
    TLinkingFrame* DoorsLinkingFrame = nullptr;
    QWidget* FloorsSheet = nullptr;
    QListWidget* FloorsListbox = nullptr;
    QPushButton* NewFloorBtn = nullptr;
    QPushButton* PlanBtn = nullptr;
    QTabWidget* PersonsPageControl = nullptr;
    QWidget* PersonsSheet = nullptr;
    TLinkingFrame* PersLinkingFrame = nullptr;
    QAction* MarkHouseForExportMenu = nullptr;
    QAction* ViewOnlyThisHouse1 = nullptr;
    QAction* ShowFloors1 = nullptr;

public:
    void refillChoiceBoxes() override;

private:
    // BuildingFilterTarget, else the shell's pages; null without either.
    TBuildingFilterTarget* buildingFilterTarget() const;
    void fillKeySystemCombo();
    void showFloors();
    void setFieldsInput(bool input);
};

} // namespace clavora
