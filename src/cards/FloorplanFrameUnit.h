#pragma once
// The floor-plan frame: the picture of one floor with its door symbols, zoomed (12 % to 200 %)
// and turned in quarter turns, panned with the mouse. Hovering a symbol shows its door, its
// cylinder and the keys that lock it; a click shows the door on the doors page. The symbol
// editor places, sizes and turns symbols and links them to a door; the file menu adds,
// replaces and removes the plan picture and links an outside plan file, which is shown as a
// link and opened only on the user's click (a program file only after a confirmation).
//
// The frame holds no rules of its own: records, rights and locks are FloorplanDoorsUnit's,
// the view state and geometry FloorplanVisualUnit's. One frame sits in the doors card when
// that card offers one (TFloorPlanHost); the plan window (FloorplanFormUnit) takes it into a
// maximised modal window and gives it back as it was.
#include "cards/FloorplanVisualUnit.h"

#include <QFrame>
#include <QPointer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace clavora {

class TFloorPlanFrame;

// A page that carries a floor-plan frame of its own (the doors card). The frame in it shows and
// writes the floor of the card's record only, whatever the plan window chose meanwhile.
class TFloorPlanHost {
public:
    virtual ~TFloorPlanHost() = default;
    virtual TFloorPlanFrame* floorPlanFrame() = 0;
    // The building and floor of the record on the card (building 0 or an empty floor where the
    // record has none).
    virtual TPlanPlace floorPlanPlace() const = 0;
    // The door whose symbol is selected when the card's plan is shown again (0 for none).
    virtual int64_t floorPlanDoor() const = 0;
};

// The text table of the frame ("FloorPlanFrame").
namespace FloorplanFrameUnit {
QString GetText(int number);
}

// The file chooser of the frame's file menu: title and filter in, the chosen path out ('' when
// cancelled). Tests install their own; an empty one brings back the file dialog.
using TPlanFileChooser = std::function<QString(QWidget* parent, const QString& title, const QString& filter)>;
TPlanFileChooser setPlanFileChooser(TPlanFileChooser chooser);

class TFloorPlanFrame final : public QWidget {
    Q_OBJECT
public:
    explicit TFloorPlanFrame(QWidget* parent = nullptr);
    ~TFloorPlanFrame() override;

    void initFrame();
    // Shows the floor's plan and selects the door's symbol; false when the floor has no picture
    // or it does not read. The same picture again keeps the view and its cache.
    bool loadPlan(int64_t building, const QString& floor, int64_t door, QWidget* waitParent = nullptr);
    // Drops the shown plan's state.
    void newVisualFloorplan();
    // The building box holds every building, the given one chosen (none for 0).
    void fillHouseCombo(int64_t building);
    // Both boxes as the records are now: every building, and the shown building's floors, the
    // shown building and floor chosen.
    void refreshChoices();
    // A frame whose plan was dropped (the doors card closed it) shows its building and floor
    // again, as the files hold them now.
    void reloadDroppedPlan();
    // In the card, the frame that shows another place than the card's record (the plan window
    // chose it) shows the record's floor again; true when it changed. Elsewhere nothing.
    bool followCardPlace();
    bool selectSymbolOfDoor(int64_t door, bool scroll);
    // Key handling passed on by the doors card and the plan window; true when taken.
    bool handleKeyPress(const QString& text);
    bool handleKeyDown(int key);

    void zoomIn();
    void zoomOut();
    void setZoom(int zoom, bool redraw);
    void rotateRight();
    void rotateLeft();
    void renderPlan(bool wait);
    void showNoPlan(const QString& message);
    // The no-plan panel with the frame's text of that number; it follows a language change.
    void showNoPlanText(int number);
    // The number of the text that says what the shown place lacks before it can have a plan
    // (0 when it lacks nothing). In the plan window the user chooses building and floor in its
    // boxes; in the doors card they are the door's, set on the card.
    int placeRequestText() const;
    // The texts the frame composes (the no-plan panel, the outside file's link, the file
    // button's hint) again in the current language.
    void setTexts();

    // The mouse on the shown picture (points of the shown picture).
    void clickAtView(QPoint viewPoint);
    void hoverAtView(QPoint viewPoint);
    // The pop-up menu's entries enabled for the point; the point becomes the next symbol's place.
    void preparePopupAt(QPoint viewPoint);
    // The pop-up menu's commands.
    void insertDoorSymbol();
    void openSymbolEditor();
    void deleteActiveSymbol();
    void editPlanProps();
    // The editor's buttons.
    void growSymbol(int by);
    void moveSymbol(int dx, int dy);
    void turnSymbol(int by);
    void selectDoorForSymbol();
    bool saveSymbol();
    void cancelSymbol();
    // The file menu.
    void addPlanPicture();
    void deletePlanPicture();
    void linkExternalPlanFile();
    void removeExternalLink();
    // The click on the outside file's link.
    void openExternalPlanFile();

    // The buttons of the top panel.
    void fullScreenBtnClick();
    void closeBtnClick();
    // Whether the frame sits in the plan window.
    bool inPlanWindow() const;
    // Whether the frame sits in the doors card (the card that hosts it).
    bool inCard() const;
    // The door a new symbol is for when the editor opens (0: none chosen yet).
    int64_t doorForNewSymbol() const;
    // Whether a command may run now: no messages run nested beyond the level of the window the
    // frame sits in (the plan window runs one level deeper than the main window).
    bool commandOk() const;
    void setBaseNesting(int32_t level) { m_baseNesting = level; }

    TVisualFloorplan& view() { return *m_view; }
    int64_t building() const { return m_building; }
    const QString& floor() const { return m_floor; }
    bool pictureShown() const;
    bool editorShown() const;
    const TDoorCoord& symbolTemplate() const { return m_template; }
    // The scroll positions of the picture.
    QPoint scrollPosition() const;

    // Components (German source texts; translated through the frame's registration).
    QFrame* TopPanel = nullptr;
    QLabel* Label8 = nullptr;
    QPushButton* CloseBtn = nullptr;
    QPushButton* FullScreenBtn = nullptr;
    QPushButton* FileBtn = nullptr;
    QWidget* TopPanel2 = nullptr;
    QComboBox* HouseCombo = nullptr;
    QComboBox* FloorCombo = nullptr;
    QLabel* Label1 = nullptr;
    QToolButton* ZoomOutBtn = nullptr;
    QToolButton* ZoomInBtn = nullptr;
    QLabel* ZoomLabel = nullptr;
    QLabel* Label2 = nullptr;
    QToolButton* RotateLeftBtn = nullptr;
    QToolButton* RotateRightBtn = nullptr;
    QLabel* RotationLabel = nullptr;
    QScrollArea* ScrollBox = nullptr;
    QLabel* TheDisplayImage = nullptr;
    QFrame* NoPlanPanel = nullptr;
    QLabel* InfoLabel1 = nullptr;
    QLabel* InfoLabel2 = nullptr;
    QLabel* InfoLabel3 = nullptr;
    QFrame* EdPanel = nullptr;
    QLineEdit* DoorEd = nullptr;
    QToolButton* SelectDoorBtn = nullptr;
    QLineEdit* HintEd = nullptr;
    QPushButton* EdSaveBtn = nullptr;
    QPushButton* EdCancelBtn = nullptr;
    std::array<QToolButton*, 8> EdArrows{}; // size − +, left, right, up, down, turn left, right
    QFrame* HintPanel = nullptr;
    std::array<QLabel*, 4> HintLabels{};
    QMenu* FilePopup2 = nullptr;
    QAction* AddPlan1 = nullptr;
    QAction* DelPlan1 = nullptr;
    QAction* AddLink1 = nullptr;
    QAction* DelLink1 = nullptr;
    QMenu* ImagePopup = nullptr;
    QAction* ZoomIn1 = nullptr;
    QAction* ZoomOut1 = nullptr;
    QAction* Rotate90r1 = nullptr;
    QAction* Rotate90ccw1 = nullptr;
    QAction* InsertDoorSymbol1 = nullptr;
    QAction* EditDoorSymbol1 = nullptr;
    QAction* DeleteDoorSymbol1 = nullptr;
    QAction* FloorplanProps1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildComponents();
    void showDoorHint(int64_t symbol);
    void placePanels();
    void placeHintPanel();
    // The part of the picture the scroll box shows, in the picture's coordinates.
    QRect seenPictureRect() const;
    void applyPlanProps(bool redraw);
    void centreOnPlanPoint(int32_t x, int32_t y);
    QPoint visibleCentrePlanPoint() const;
    void fillFloorCombo(int64_t building, const QString& floor);
    // "Building / floor" of the plan shown, as the questions about its picture name it.
    QString placeName() const;
    // Shows what the place lacks in the no-plan panel.
    void showPlaceRequest();
    // True when building and floor are chosen; else the user is told what to choose.
    bool placeChosen();
    // The boxes grow with their longest entry, up to a width that keeps the zoom and turn
    // buttons in sight.
    void limitChoiceWidths();
    void houseComboSelect();
    void floorComboSelect();
    void showExternalLink();
    void updateLabels();

    std::unique_ptr<TVisualFloorplan> m_view;
    QPoint m_dragStart{-1, -1};
    bool m_dragged = false;
    QPoint m_pressPoint;
    TDoorCoord m_template;
    // The active symbol as the file had it when its edit began.
    TDoorCoord m_shownCoord;
    QPoint m_editorAnchor;
    int64_t m_hintSymbol = 0;
    TDoorCoord m_hintCoord;
    int64_t m_building = 0;
    QString m_floor;
    int32_t m_baseNesting = 0;
    int m_noPlanText = 0; // the text number the no-plan panel shows, 0 for another text
};

} // namespace clavora
