#pragma once
// The plan window and the plan-properties dialog.
//
// The plan window is a maximised modal window that takes a floor-plan frame for full-screen
// work and gives it back on closing (Escape, "Schließen" or F8) with its old parent, place,
// size and visibility. openFloorplan opens it on a floor: the doors card's own frame when the
// doors page offers one (TFloorPlanHost), else a frame the window keeps for itself.
#include <QDialog>
#include <QPointer>
#include <QRect>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace clavora {

class TFloorPlanFrame;
struct TFloorplanPropsRec;

class TFloorplanForm final : public QDialog {
    Q_OBJECT
public:
    explicit TFloorplanForm(QWidget* parent = nullptr);
    ~TFloorplanForm() override;
    // The frame shown now (none outside showFrame).
    TFloorPlanFrame* frame() const { return m_frame; }
    // Shows the frame modally; returns when the window closed and the frame is back.
    void showFrame(TFloorPlanFrame* frame);
    // The frame the window keeps for plans opened without a doors card frame (made on first use).
    TFloorPlanFrame* ownFrame();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;
    // Minimising the window minimises the program: the main window goes with it.
    void changeEvent(QEvent* event) override;

private:
    QPointer<TFloorPlanFrame> m_frame;
    TFloorPlanFrame* m_ownFrame = nullptr;
};

// The window, made once (null before; tests).
TFloorplanForm* floorplanForm();
TFloorplanForm& ensureFloorplanForm();
// Shows the frame in the plan window; returns when the window closed.
void showFrameInFloorplanForm(TFloorPlanFrame* frame);
// Opens the plan window on the floor; without skipPictureCheck only when the floor has a plan
// picture. Whether the window was shown.
bool openFloorplan(int64_t building, const QString& floor, int64_t door, bool skipPictureCheck);
// Opens the plan of the door's symbol, else (with fallBack) the door's own floor.
bool openPlanOfDoor(int64_t door, bool fallBack);
// The properties dialog on the plan; true when new values were stored.
bool editFloorplanProps(int64_t plan, QWidget* parent);

class TFloorplanPropsForm final : public QDialog {
    Q_OBJECT
public:
    explicit TFloorplanPropsForm(QWidget* parent = nullptr);
    ~TFloorplanPropsForm() override;
    // Shows the values; on OK they are taken back. True on OK.
    bool execute(TFloorplanPropsRec& props);
    void setValues(const TFloorplanPropsRec& props);
    void readValues(TFloorplanPropsRec& props) const;
    void colorResetBtnClick();

    QLabel* Label1 = nullptr;
    QComboBox* ZoomCombo = nullptr;
    QCheckBox* GrauCheck = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* ColorBox1 = nullptr;
    QLabel* Label3 = nullptr;
    QComboBox* ColorBox2 = nullptr;
    QPushButton* SaveBtn = nullptr;
    QPushButton* ESCBtn = nullptr;
    QPushButton* ColorResetBtn = nullptr;
};

// The dialog while it is open (tests).
TFloorplanPropsForm* floorplanPropsForm();

} // namespace clavora
