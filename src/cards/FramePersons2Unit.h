#pragma once
// The persons card (page 7): the persons who hold keys (record class 5) with their fields, the
// photo, the keys and bunches they hold (with the way to the key, return and loss), the doors
// and rooms they can open, their first linked file, the number helpers, the department
// rename, the four name views and the final destroy of a deleted person.
//
// Every rule is TPersonsCardService's (cards/PersonsCardServiceUnit.h) and the photo store's
// (cards/PersonPhotoUnit.h); the card reads its fields and shows.
#include "cards/FrameMotherUnit.h"
#include "cards/PersonsCardServiceUnit.h"

#include <QImage>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;

namespace clavora {

class TFramePersons final : public TFrameMother {
    Q_OBJECT
public:
    explicit TFramePersons(QWidget* parent = nullptr);
    ~TFramePersons() override;

    // ----- TFrameMother ----------------------------------------------------------------------
    void initFrame() override;
    void setTexts() override;
    void setViewMode() override;
    void setEditMode() override;
    void clearCard() override;
    void clearForNextUser() override;
    void showItem(int64_t id) override;
    void refreshList() override;
    bool newRecord() override;
    TCardSaveRequest readCard() override;
    QWidget* nameField() const override;
    void layoutCard() override;
    // The height the keys held need at that width: title, three rows and the buttons.
    int keysAreaLeastHeight(int keysW) const;
    // The listed persons (or only the shown one) as a table to the print-or-export dialog;
    // needs UserCanPrint.
    bool printListOf(bool preselectSpreadsheet) override;
    void afterSaveCard(int64_t id) override;

    TPersonsCardService& persons() const { return static_cast<TPersonsCardService&>(service()); }
    TPersonFields readFields() const;

    // ----- the card's commands ----------------------------------------------------------------
    void insertNumber(bool lowest);
    void stepDate(QLineEdit* field, int days);
    // Name views 1..4 (stored as the user's "PersonName" when save).
    void setNameView(int view, bool save);
    void loadNameView();
    void renameDept();
    // "Eintrag endgültig vernichten": the destroy chain of the shown deleted person.
    bool finallyDeletePerson();
    // Photo: add from a picture file (picked through the seam), remove, show.
    bool addPhotoFrom(const QString& fileName);
    bool deletePhoto();
    bool showPhoto(bool large);
    void hidePhoto();
    // Key grid and access lists.
    void fillKeysGrid();
    void fillAccessLists();
    const TOwnerInfo* selectedHolding() const;
    // The holding selected in the keys grid while the grid has the focus (for the basket).
    const TOwnerInfo* focusedHolding() const override;
    std::vector<const TOwnerInfo*> focusedHoldings() const override;
    // Return (tmReturn) or loss (tmLost) of the selected holding: refused and refreshed when the
    // database changed since the grid was filled.
    bool startHoldingTransfer(int mode);
    void gotoSelectedKey();
    void gotoSelectedDoor();
    // The selected holding with a GUID (lines without one get theirs first, and the grid is
    // filled again); none when nothing is selected or the GUID cannot be given (shown).
    std::unique_ptr<TOwnerInfo> selectedHoldingWithGuid();
    // The key grid's menu: the holding's details; its single receipt; the person's handover
    // protocol; every holding of the person into the basket for taking back.
    bool editHoldingDetails();
    void printHoldingReceipt();
    void printHandoverProtocol();
    bool takeBackAll();
    // "Quittung/Beleg anzeigen": the selected holding's stored receipt opened; without one the
    // user may make a new single receipt. Whether a document was opened.
    bool showHoldingReceipt();
    // "Alle Belege zu dieser Person anzeigen": the person's documents in a new temporary folder,
    // shown in the file manager; the folder ('' when none).
    QString showAllDocuments();
    // The selected holding's files: a file linked to its entry (needs UserCanKeyIssue), and the
    // person's linked-files window at that entry.
    bool addHoldingLinkedFile();
    bool showHoldingLinkedFiles();
    // "Inhalt von Schlüsselbunden auflisten" (program-wide): the grid is filled again.
    void setListBunchContents(bool on);
    // "Übergabe": the transfer page takes the shown person as the new holder.
    bool transferBtnClick();
    // "Ausgeben": the keys card's current key issued to the shown person.
    void popupIssue();
    bool issueKeysCardKey();
    // "Barcode bearbeiten ...": the barcode dialog for the shown person (needs the persons right).
    bool editBarcode();
    // Files: the first linked file in the field; "Datei aufrufen" opens only an existing local
    // file after the user asked, and asks again before a program file.
    void showLinkedFile();
    bool callLinkedFile();
    // "Datei im Ordner anzeigen": the file's folder; a missing file is said and its folder opened.
    bool showLinkedFileFolder();
    // "Verknüpfte Dateien anzeigen ..." and "Mit Datei verknüpfen ..." (the persons right) for
    // the shown person; the field follows. Whether the window was shown / a file was added.
    bool showPersonLinkedFiles();
    bool linkFileToPerson();
    // The file menu's entries for the present field and person.
    void filePopupPopup();
    // ShowLinkedFile: the field shows the first linked file again.
    bool cardCommand(TCardCommand command) override;
    // The dialog of the shown person's link to a further database; true when it closed with OK.
    bool linkToOtherDatabase();
    // Whether a file is a program (executable bit or a program extension).
    static bool isProgramFile(const QString& path);
    void sendEMail();

    // Test seams.
    std::function<QString()> pickPhotoFile;
    std::function<QStringList(int64_t person)> linkedFilesOf;

    // Components.
    QLabel* NameLabel = nullptr;
    QLineEdit* MaNameEd = nullptr;
    QLabel* AbtLabel = nullptr;
    QComboBox* MaAbtEd = nullptr;
    QLabel* NrLabel = nullptr;
    QLineEdit* MaNrEd = nullptr;
    QLabel* FirmaLabel = nullptr;
    QComboBox* FirmaEd = nullptr;
    QCheckBox* ExternCheck = nullptr;
    QLabel* HouseLabel = nullptr;
    QComboBox* HouseCombo = nullptr;
    QLabel* RoomLabel = nullptr;
    QLineEdit* RoomEd = nullptr;
    QLabel* AdrLabel = nullptr;
    QLineEdit* AdrEd = nullptr;
    QLabel* TelLabel = nullptr;
    QLineEdit* TelEd = nullptr;
    QLabel* DateLabel = nullptr;
    QLineEdit* DateEd = nullptr;
    QToolButton* DateDownBtn = nullptr;
    QToolButton* DateUpBtn = nullptr;
    QLabel* EMailLabel = nullptr;
    QLineEdit* EMailEd = nullptr;
    QLabel* InspectionLabel = nullptr;
    QLineEdit* InspectionEd = nullptr;
    QToolButton* InspectionDownBtn = nullptr;
    QToolButton* InspectionUpBtn = nullptr;
    QLabel* FileLabel = nullptr;
    QLineEdit* FileEd = nullptr;
    QToolButton* FileBtn = nullptr;
    QLabel* RemLabel = nullptr;
    QPlainTextEdit* MaRemMemo = nullptr;
    QToolButton* PhotoThumb = nullptr;
    QLabel* PhotoPanel = nullptr;
    QLabel* KeysTitle = nullptr;
    QCheckBox* ListBunchContentCheck = nullptr;
    QTableWidget* KeysGrid = nullptr;
    QPushButton* GotoKeyBtn = nullptr;
    QPushButton* ReturnBtn = nullptr;
    QPushButton* LostBtn = nullptr;
    QMenu* MaMatchingKeysPopup = nullptr;
    QAction* LendFieldsView1 = nullptr; // "Ansicht ...": the columns of the grid and the protocol
    QAction* MaGotoKey1 = nullptr;
    QAction* MaReturn1 = nullptr;
    QAction* MaLost1 = nullptr;
    QAction* EdKeyDetails1 = nullptr;
    QAction* PrintReceipt1 = nullptr;
    QAction* LendControl1 = nullptr;
    QAction* TakeBackAllMenu1 = nullptr;
    QAction* ShowReceipt1 = nullptr;
    QAction* ShowAllDocuments1 = nullptr;
    QAction* AddLinkedFile1 = nullptr;
    QAction* ShowLinkedFiles1 = nullptr;
    QAction* ListBunchContent1 = nullptr;
    QToolButton* IssueBtn = nullptr;
    QMenu* IssuePopup = nullptr;
    QAction* IssueKey1 = nullptr;
    QAction* SelectOtherKey1 = nullptr;
    QCheckBox* ShowAllDoorsCheck = nullptr;
    QCheckBox* GhsDoorsDetailedCheck = nullptr;
    QTabWidget* ZugangPageControl = nullptr;
    QListWidget* MaMatchingDoorsListBox = nullptr;
    QListWidget* RoomsListBox = nullptr;
    QMenu* NrPopup = nullptr;
    QAction* InsertNrLow = nullptr;
    QAction* InsertNrHigh = nullptr;
    QMenu* DeptPopup = nullptr;
    QAction* RenameDept1 = nullptr;
    QMenu* PhotoPopup = nullptr;
    QAction* AddPhoto1 = nullptr;
    QAction* CopyPhoto1 = nullptr;
    QAction* DelPhoto1 = nullptr;
    QMenu* EMailPopup = nullptr;
    QAction* SendEMail1 = nullptr;
    QMenu* FilePopup = nullptr;
    QAction* CallLinkedFile1 = nullptr;
    QAction* ShowLinkedFileFolder1 = nullptr;
    QAction* ShowLinkedFiles2 = nullptr;
    QAction* LinkFileToPerson1 = nullptr;
    std::array<QAction*, 4> NameViews{};
    QAction* FinallyDeletePerson1 = nullptr;
    QAction* EditBarcode1 = nullptr;
    QAction* Count1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The holding a row of the keys grid shows; nullptr for none.
    const TOwnerInfo* holdingOfRow(int row) const;
    void setFieldsInput(bool input);
    void fillChoiceBoxes();
    void dateChanged(QLineEdit* field);
    void popupNumbers();
    void popupKeysMenu(const QPoint& at);
    // Return and loss of the selected holding, buttons and menu entries: offered for a selected
    // holding whose movement the user's rights allow for its key (greyed otherwise, as on the
    // keys card).
    void updateHoldingActions();
    // The photo may be added, changed or removed: a person shown and the right to edit it.
    bool photoChangeOffered() const;
    void fillListFilters(const QStringList& companies);
    void fitKeysGridColumns();
    void widenLastKeysColumn();
    // The logged-in user's stored name view (3 without one).
    int storedNameView() const;
    int m_nameView = 0;
    int m_keysLastColumnWidth = 0; // the last key column's own width, before it is widened to the grid
    int32_t m_keysCounter = -1; // the database's reload counter when the key grid was filled
    std::vector<std::unique_ptr<TOwnerInfo>> m_holdings;
    std::vector<int> m_rowHolding; // per grid row: the index into m_holdings, -1 for a key on a bunch
    QImage m_photo;
    QString m_linkedFile;
};

} // namespace clavora
