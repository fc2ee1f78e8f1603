#pragma once
// The cylinders card (page 3): lock cylinders (record class 6) with name, additional name, key
// system, position, length, type, surface, locking number and type, total and the available
// count, remark and the pinning display; below the list the doors, groups and keys of the
// cylinder in link frames; beside them the whereabouts of its pieces (defect and lost ones),
// from which pieces are retired or such an entry revoked.
//
// Every rule is TCylindersCardService's (cards/CylindersCardServiceUnit.h); the card reads its
// fields and the link lists the user edited (readCard) and shows.
#include <memory>

#include "cards/CylindersCardServiceUnit.h"
#include "cards/FrameMotherUnit.h"
#include "shell/ContactUnit.h"

class QAction;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;

namespace clavora {

class TFieldRows;
class TLinkingFrame;
class TPinningFrame;

class TFrameCyls final : public TFrameMother {
    Q_OBJECT
public:
    explicit TFrameCyls(QWidget* parent = nullptr);
    ~TFrameCyls() override;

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
    void cancelEdit() override;

    // ----- the card's own commands -----------------------------------------------------------
    // "Bestiftung:": only with the locksmith database (else text 9); starts the edit first.
    // run: the dialog's modal loop (tests give their own).
    bool pinsLabelClick(const std::function<int(class TPinningForm&)>& run = {});
    // "Zylinder ausmustern ...": while editing text 32; else the retire dialog.
    bool defectCylsClick(const std::function<int(class TDefectCylForm&)>& run = {});
    bool cardCommand(TCardCommand command) override;
    // "Defekt/Verlust widerrufen" for the whereabouts row (1..).
    bool notDamagedClick(int row);
    // "Beleg drucken" for the whereabouts row (1..): the single receipt of a holder entry whose
    // kind has a copy state; false when the row has none.
    bool printOwnerReceipt(int row);
    // "Schließung:" and "Länge:": the stock overview on the cylinders of the chosen key system
    // with this very locking number (and, from "Länge:", this very length).
    void lockLabelClick(bool fromLength);
    // "diesem Zylinder keine Schlüssel zuweisen".
    bool cannotKeysClick();
    // A frame's "bearbeiten": with exclusive access the key system is fixed and the frame shows
    // its check list.
    bool linkFrameEdBtnClick(TLinkingFrame* frame);
    TCylinderFields readFields() const;
    // How the list names cylinders (0 with the key system, 1 with the locking number): only
    // when it changes, the builder is put in force, stored for the user when asked and the
    // pages refreshed when asked.
    void setListView(int mode, bool remember, bool refresh);
    const QString& pinText() const { return m_pinText; }
    TCylindersCardService& cyls() const { return static_cast<TCylindersCardService&>(service()); }
    TStringGridModel& ownersGrid() { return m_ownersGrid; }

    // Components.
    QLabel* NameLabel = nullptr;
    QLineEdit* NameEd = nullptr;
    QLineEdit* Name2Ed = nullptr;
    QLabel* KeySystemLabel = nullptr;
    QComboBox* KeysystemCombo = nullptr;
    QLineEdit* PosEd = nullptr;
    QLabel* LenLabel = nullptr;
    QLineEdit* CylLenEd = nullptr;
    QLineEdit* CylTypeEd = nullptr;
    QLineEdit* OFlEd = nullptr;
    QLabel* LockLabel = nullptr;
    QLineEdit* LockNrEd = nullptr;
    QComboBox* LockTypCombo = nullptr;
    QLineEdit* CountEd = nullptr;
    QLineEdit* TotalEd = nullptr;
    QPlainTextEdit* RemMemo = nullptr;
    QPushButton* PinsLabel = nullptr;
    TPinningFrame* PinsFrame = nullptr;
    QTabWidget* LinkPageControl = nullptr;
    QWidget* LinkDoorsSheet = nullptr;
    TLinkingFrame* LinkDoorsFrame = nullptr;
    QWidget* LinkGroupsSheet = nullptr;
    TLinkingFrame* LinkGroupsFrame = nullptr;
    QWidget* LinkKeysSheet = nullptr;
    TLinkingFrame* LinkKeysFrame = nullptr;
    QTableView* OwnersGrid = nullptr;
    QAction* defectCyls1 = nullptr;
    QAction* NotDamaged1 = nullptr;
    QAction* PrintReceipt1 = nullptr;
    QAction* CylCannotKeys1 = nullptr;
    QAction* Count1 = nullptr; // the number of list entries (information)
    QAction* ViewOnlyCylsWithoutKeys1 = nullptr;
    QAction* ViewCylKS1 = nullptr;
    QAction* ViewCylLock1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    void refillChoiceBoxes() override;

private:
    void fillKeySystemCombo();
    void setFieldsInput(bool input);
    void setLinkItems(int64_t cylinder, int64_t keySystem);
    void showOwners(int64_t cylinder);
    void updateOwnersMenu();
    QList<TLinkingFrame*> linkFrames() const { return {LinkDoorsFrame, LinkGroupsFrame, LinkKeysFrame}; }

    TStringGridModel m_ownersGrid{4, 2, 0, 1};
    std::vector<TCylinderHolderRow> m_owners;
    QString m_pinText;
    QString m_shownPinText;
    int64_t m_keySystem = 0;
    bool m_reportDoors = false;
    std::unique_ptr<TFieldRows> m_fieldRows;
};

} // namespace clavora
