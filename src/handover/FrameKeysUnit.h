#pragma once
// The keys card (page 5): keys (record class 4) and key bunches (class 14). Left the record
// list over the links (doors, groups, cylinders, and for a bunch the keys on it); right the
// button bar, the fields with the cabinet lines, the holders grid with its seek box and the
// holder buttons.
//
// The rules are the services': TKeysCardService (fields, save, delete, list views, links),
// handover/KeyHoldersUnit.h (the holders grid and the movements booked from it),
// handover/StampedKeysUnit.h (identified copies) and handover/CabInLinesUnit.h (cabinet lines).
// The card reads the fields, calls them and shows the result. Every movement of a copy starts
// on the transfer page.
#include "cards/FrameMotherUnit.h"
#include "database/HolderUnit.h"
#include "handover/KeyHoldersUnit.h"
#include "handover/KeysCardServiceUnit.h"
#include "handover/UniquePiecesUnit.h"
#include "shell/SubsystemHooksUnit.h"

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QTabWidget;
class QTableWidget;

namespace clavora {

class TCabInFrame;
class TLinkingFrame;
class TStampedKeysFrame;
class TIventurForm;

class TFrameKeys final : public TFrameMother {
    Q_OBJECT
public:
    explicit TFrameKeys(QWidget* parent = nullptr);
    ~TFrameKeys() override;

    // ----- TFrameMother / the page ---------------------------------------------------------
    void initFrame() override;
    void setTexts() override;
    void setViewMode() override;
    void setEditMode() override;
    void clearCard() override;
    void showItem(int64_t id) override;
    // A record the list's seek text hides is shown with the seek text cleared, so that the
    // list holds what the card shows.
    bool gotoItem(int64_t id) override;
    void refreshList() override;
    using TFrameMother::newRecord;
    bool newRecord() override { return newKey(rcKey, {}, 0); }
    bool newRecord(int kind) override { return newKey(kind == rcKeyBunch ? rcKeyBunch : rcKey, {}, 0); }
    bool newKeyForDoor(const QString& name, int64_t keySystem, int64_t door) override;
    TCardSaveRequest readCard() override;
    QWidget* nameField() const override;
    void layoutCard() override;
    void afterSaveCard(int64_t id) override;
    int selectHolderRow(int64_t key, int64_t holder, const QString& handoverDate,
                        const QString& documentNumber, int mode) override;
    bool selectHolderRowByGuid(int64_t key, const QByteArray& guid, int mode) override;
    // The holding selected in the holder grid while the grid has the focus (for the basket).
    const TOwnerInfo* focusedHolding() const override;

    // ----- the card's own operations --------------------------------------------------------
    // A new key or bunch; name and key system preset when given.
    bool newKey(int cls, const QString& name, int64_t keySystem);
    TKeyFields readFields() const;
    void setListView(int view, bool store, bool refresh);
    int listView() const { return m_listView; }
    void loadListView();
    void setOnlyBunches(bool on);
    // A frame's edit button: exclusive access; a general master key refuses (text 16).
    bool linkFrameEdBtnClick(TLinkingFrame* frame);
    void copyLinks();
    bool pasteLinks();
    // Shows the doors page with a new door named like the shown key, in its key system, the
    // key linked when the door is saved. False without a shown key or doors page.
    bool createAsDoor();
    // The holders grid.
    void fillOwnersGrid();
    // A click on a column title of the holders grid sorts its rows by that column.
    void sortOwnersBy(int column);
    void sizeOwnersColumns();
    void updateHolderActions();
    TOwnerInfo* selectedHolding() const;
    // The selected holding with its GUID: a line of older data gets one in the file, then the
    // list, the record and the grid are shown anew with the holding's row current again.
    // nullptr (shown) when there is none or it could not be marked.
    TOwnerInfo* selectedHoldingWithGuid();
    bool selectHoldingRow(int row);
    // The holder actions: return, loss and find start on the transfer page (each shows its
    // refusal); the revocation of a defect is booked here and the card shows the record again.
    bool returnHolding();
    bool bookHoldingLost();
    bool bookHoldingFound();
    bool revokeDefect();
    void gotoHolder();
    // The selected key on the bunch shown with the bunch's holding selected (mode 0), or taken
    // off the bunch on the transfer page (mode 3); selectHolderRow's answer.
    int showBunchMember(int mode);
    // The bunch members' menu enabled for the selection.
    void linkKeysPopupPopup();
    void issueKey();
    // The issue of the shown key (a copy with its identifier, '' any) from the cabinet, on the
    // transfer page; asks first when no copy is left. Whether the page took it.
    bool issueCopy(const QString& copyId, int64_t cabinet);
    bool cardCommand(TCardCommand command) override;
    // The single receipt of the selected holding (phrase 55 without one) and the loan overview
    // of its holder when that is a person; true when the receipt run was started.
    // The details dialog of the selected holding; true when it was changed.
    bool editHoldingDetails();
    bool printHoldingReceipt();
    // The print menu's single receipt: of the selected holding, without the questions of the
    // holders' menu entry.
    bool printReceiptFromPrintMenu();
    // "Quittung/Beleg anzeigen": the selected holding's stored receipt opened; without one the
    // user may make a new single receipt. Whether a document was opened.
    bool showHoldingReceipt();
    bool printLoanOverview();
    // The printed lists: the key list (the page's print and export commands) and the holders
    // list, each through the print dialog; the template chosen last is offered again.
    bool printListOf(bool preselectSpreadsheet) override;
    bool printHolderList();
    TKeyListPrint listPrint() const;
    // The identified-copies window for the shown key and the action chosen there.
    void stampBtnClick();
    bool runCopyAction(TransferModeType action, TUniquePieces_LineInfo* line);
    void doubleLockClick();
    void editBarcodeClick();
    TKeysCardService& keys() const { return static_cast<TKeysCardService&>(service()); }
    int newRecordClass() const { return m_newClass; }
    unsigned holderActions() const { return m_holderActions; }

    // Components.
    QLabel* NameLabel = nullptr;
    QLineEdit* KeyNameEd = nullptr;
    QLineEdit* KeyName2Ed = nullptr;
    QLabel* KeySystemLabel = nullptr;
    QComboBox* KeyKeysystemCombo = nullptr;
    QLineEdit* KeyCutEd = nullptr;
    QLabel* TypeLabel = nullptr;
    QComboBox* KeyTypeCombo = nullptr;
    QLabel* LockLabel = nullptr;
    QLineEdit* LockNrEd = nullptr;
    QLabel* AreaLabel = nullptr;
    QComboBox* AreaCombo = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* KeyInventoryEd = nullptr;
    QLabel* AvailLabel = nullptr;
    QLabel* MinStockLabel = nullptr;
    QLineEdit* MinStockEd = nullptr;
    QLabel* OfTotalLabel = nullptr;
    QLineEdit* KeyTotalEd = nullptr;
    QLabel* PiecesLabel = nullptr;
    // The counts from "Anzahl:" to "Stück": beside the type box, or on a line of their own
    // below it when the row is too narrow (a large zoom step).
    QWidget* CountsBox = nullptr;
    QLabel* CabLabel = nullptr;
    TCabInFrame* CabInFrame = nullptr;
    QLabel* Label5 = nullptr;
    QPlainTextEdit* KeyRemMemo = nullptr;
    QToolButton* KeyStampBtn = nullptr;
    QLineEdit* OwnerSeekEd = nullptr;
    QTableWidget* OwnersGrid = nullptr;
    QWidget* FootPanel = nullptr;
    QToolButton* KeyGotoMaBtn = nullptr;
    QToolButton* KeyReturnBtn = nullptr;
    QToolButton* KeyLostBtn = nullptr;
    QToolButton* KeyFoundBtn = nullptr;
    QTabWidget* LinkPageControl = nullptr;
    QWidget* LinkDoorsSheet = nullptr;
    TLinkingFrame* LinkDoorsFrame = nullptr;
    QCheckBox* GhsDoorsDetailedCheck = nullptr;
    QWidget* LinkGroupsSheet = nullptr;
    TLinkingFrame* LinkGroupsFrame = nullptr;
    QWidget* LinkCylsSheet = nullptr;
    TLinkingFrame* LinkCylsFrame = nullptr;
    QWidget* LinkKeysSheet = nullptr;
    QListWidget* LinkKeysListBox = nullptr;
    QMenu* LinkKeysPopup = nullptr;
    QAction* ShowLinkedKey1 = nullptr;
    QAction* RemoveKeyFromBunch1 = nullptr;
    QAction* PrintKeysInBunch1 = nullptr; // hidden, no action
    // The key list's menu entries of the card.
    QAction* NNewBunch1 = nullptr;
    QAction* ShowOnlyBunches1 = nullptr;
    QAction* ViewKeyKS1 = nullptr;
    QAction* ViewKeyLock1 = nullptr;
    QAction* ViewKeyArea1 = nullptr;
    QAction* CopyLinksMenu = nullptr;
    QAction* PasteLinksMenu = nullptr;
    QAction* DoubleLock1 = nullptr;
    QAction* EditBarcode1 = nullptr;
    QAction* createAsDoor1 = nullptr;
    QAction* Count1 = nullptr;
    // The print button's menu.
    QMenu* PrintPopup = nullptr;
    QAction* PrintKeyListsMenu = nullptr;
    QAction* PrintHoldersList = nullptr;
    QAction* PrintEinzelquittungsMenu = nullptr;
    void printBtnClick();
    void printPopupPopup();
    // The holders grid's menu.
    QMenu* KeyOwnersPopup = nullptr;
    QMenu* Ansicht1 = nullptr;
    QAction* KeyGotoMa1 = nullptr;
    QAction* ShowAllEntries = nullptr;
    QAction* ShowDefectAndLostKeys = nullptr;
    QAction* ShowClock1 = nullptr;
    QAction* Frist1 = nullptr;
    QAction* KeyRetraction1 = nullptr;
    QAction* KeyLost1 = nullptr;
    QAction* KeyFound1 = nullptr;
    QAction* NotDamaged1 = nullptr;
    QAction* PrintReceipt1 = nullptr;
    QAction* ShowReceipt1 = nullptr;
    QAction* PrintLendControl1 = nullptr;
    QAction* KeyPrintOwners1 = nullptr;
    // The window of identified copies (made on first use).
    TStampedKeysFrame* stampedKeysFrame();

    // Stock-taking: the menu of the stock box, and the dialog for the shown key (editing started
    // for it and ended again when the card was browsing); true when a count was stored.
    QMenu* InventurPopupMenu = nullptr;
    QAction* Inventur1 = nullptr;
    bool takeStock();
    // "Schließung:": the stock overview of the keys with this locking number in this key system.
    void lockLabelClick();
    // Replaces the dialog's modal loop (tests).
    std::function<int(TIventurForm&)> stockTakingRun;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

public:
    void refillChoiceBoxes() override;

private:
    // The parts of the card, each made by the file of its concern: the holders grid with its
    // buttons and menus, the link pages with the keys on a bunch, the print button's menu.
    void buildHolders();
    void buildLinkPages();
    void buildPrintMenu();
    // The texts in the current language; with shownRecordLines the shown record's holder lines
    // and door list are filled anew in it (a language change), else they are left to the caller.
    void applyTexts(bool shownRecordLines);
    void showNameLabel();
    void fillKeySystemCombo();
    void fillKeyTypeCombo();
    void setFieldsInput(bool input);
    void showLinks(int64_t id, int cls);
    void setLinkItems(int64_t id, int64_t keySystem);
    void showBunchKeys(int64_t id);
    void showDoorLinks(int64_t id);
    void placeGhsCheck();
    // Puts the counts beside the type box when they fit a fields panel of this width, else on
    // their own line.
    // The counts beside the type or on a line of their own, the labels beside or above their
    // fields: as the panel's width allows.
    void arrangeFieldRows(int panelWidth);
    void placeFieldRows();
    void afterBooking();
    bool startSelectedTransfer(TransferModeType mode, unsigned action);
    void guessKeyType();
    void ownersPopupPopup();
    QList<TLinkingFrame*> linkFrames() const { return {LinkDoorsFrame, LinkGroupsFrame, LinkCylsFrame}; }

    int m_newClass = rcKey;
    int m_listView = kvKeySystem;
    int64_t m_copiedLinksSource = 0;
    int64_t m_keyListTemplate = 0;
    int64_t m_holderListTemplate = 0;
    unsigned m_holderActions = 0;
    std::unique_ptr<TOwnersInfoList> m_holdings;
    // The rows of m_rows into the grid, the holding select selected when it is among them.
    void showOwnerRows(const TOwnerInfo* select);
    std::vector<THoldingRow> m_rows;
    TStampedKeysFrame* m_stamped = nullptr;
    QHBoxLayout* m_typeRow = nullptr;
    QHBoxLayout* m_namesRow = nullptr;
    QHBoxLayout* m_systemRow = nullptr;
    bool m_countsWrapped = false;
    bool m_fieldsStacked = false;
};

// The keys page replaces its placeholder (the program calls it once at start).
void registerKeysPage();

} // namespace clavora
