#pragma once
// The record card that the pages of buildings, doors, cylinders, groups, cabinets and persons
// are made of: the record list on the left (TListingFrame), a button bar and an edit panel on
// the right, the shown record's ID and the editing state. The rules (rights, refusals, what a
// save, delete, duplicate or reactivation writes, the journal) live in the card's
// TRecordCardService (cards/RecordCardServiceUnit.h); this widget only calls it and shows.
//
// How a card is made
// ------------------
// 1. A service for the record class (derive from TRecordCardService when a rule differs):
//        class TBuildingsService : public TRecordCardService {
//        public:
//            TBuildingsService() : TRecordCardService(rcBuilding, UserCanEditSystems) {}
//            QString duplicateNameText() const override { return ...; }
//            bool writeFields(TCardWrite& w, int64_t id, const TCardSaveRequest& r) override;
//        };
// 2. The card derives from TFrameMother, creates its fields on EdPanel (a scroll area's
//    content widget) and overrides:
//        showItem(id)      read the record into the fields; call TFrameMother::showItem(id)
//                          first (it keeps the shown ID)
//        clearCard()       empty the fields; call TFrameMother::clearCard()
//        setViewMode()     fields read-only (setViewMode of shell/BasicsWinUnit.h); call the base,
//                          which sets the buttons and the state csBrowsing
//        setEditMode()     fields editable (setInputMode); call the base (buttons)
//        readCard()        the values to save (TCardSaveRequest: name and fields)
//        writeLinks(w, id) the link frames' saveLinks (TLinkingFrame) inside the save
//        setTexts()        re-texting after a change of language
//    and wires its read-only edits to the typing message: watchReadOnlyTyping(edit).
// 3. The page: pageRegistry().registerPage(pgBuildings, [](QWidget* p) {
//        return new TFrameBuildings(p); });   (in cards/CardPagesUnit.cpp)
// 4. A card whose rules live in a service of its own (buildings, groups: a field set and link
//    lists of their own) overrides the three calls into the service instead of readCard and
//    writeLinks: reserveForEdit (the start of an edit), saveRecord, deleteRecord. The base's
//    states, buttons, letters, duplicate and reactivation stay as they are.
// The base wires the buttons: NewBtn → newRecord(), EdBtn → startEdit() (after checkDBReady),
// CancelBtn → cancelEdit(), KillBtn → deleteShownRecord(), SaveBtn → saveCard(); the main
// menu's letters "N", "E", "S", "D" reach letterCommand. An edit keeps the record reserved in
// the workstation list (a TItemEditReservation) until the save or cancel.
#include "cards/FramesSizingUnit.h"
#include "cards/RecordCardServiceUnit.h"
#include "shell/UnitCV100Win.h"

#include <QList>
#include <QWidget>
#include <memory>

class QAction;
class QFrame;
class QLineEdit;
class QMenu;
class QScrollArea;
class QToolButton;

namespace clavora {

class TFieldList;
class TListingFrame;
class TShellServices;

class TFrameMother : public QWidget, public TPageFrame {
    Q_OBJECT
public:
    // The page index, the card's service (its class and right) and the parent.
    TFrameMother(int page, std::unique_ptr<TRecordCardService> service, QWidget* parent = nullptr);
    ~TFrameMother() override;

    TRecordCardService& service() const { return *m_service; }
    int recordClass() const { return m_service->recordClass(); }
    TCardState editState() const { return m_state; }
    // The record the card holds reserved while editing (0: none).
    bool holdsReservation() const { return m_edit.granted(); }

    // ----- TPageFrame -------------------------------------------------------------------------
    int pageIndex() const override { return m_page; }
    QWidget* widget() override { return this; }
    void initFrame() override;
    void setTexts() override {}
    void setViewMode() override;
    void clearCard() override;
    // The card emptied and the list's search text cleared.
    void clearForNextUser() override;
    void refreshList() override;
    bool isEditing() const override { return m_state != csBrowsing; }
    void cancelEdit() override;
    int64_t currentItem() const override { return m_shownId; }
    void showItem(int64_t id) override;
    bool gotoItem(int64_t id) override;
    bool letterCommand(QChar letter) override { return handleLetterShortcut(letter); }
    QWidget* listWidget() override;
    void printList(bool preselectSpreadsheet) override { (void)printListOf(preselectSpreadsheet); }

    // ----- the card's operations (virtual: a card extends them) ---------------------------
    virtual void afterCreate();
    virtual void setEditMode();
    virtual bool canEdit() { return true; }
    virtual bool canDelete() { return true; }
    virtual bool canDuplicate() { return true; }
    // Reserves the shown record and enters the edit (state csEditing); false when refused.
    virtual bool startEdit();
    // Enters a new record (state csNew) after the right was granted.
    virtual bool newRecord();
    // The values of the card to save.
    virtual TCardSaveRequest readCard();
    // Writes the link lists inside the save (true: go on).
    virtual bool writeLinks(TCardWrite& write, int64_t id);
    virtual bool printListOf(bool flag) {
        (void)flag;
        return false;
    }
    virtual void frameKeyPress() {}

    // ----- the calls into the card's rules (the base: through service()) --------------------
    // The reservation that keeps the record while it is edited; empty when refused (shown).
    [[nodiscard]] virtual TItemEditReservation reserveForEdit(int64_t id);
    // Saves the card's values (id 0: a new record). Refused with an ID other than 0 for a new
    // record: the record was made but not completely written; the card goes on editing it.
    virtual TCardSaveResult saveRecord(int64_t id);
    // Deletes the record after the question.
    virtual TCardOutcome deleteRecord(int64_t id);

    // Saves the card through the service; on success the edit ends and the record is shown.
    bool saveCard();
    // Deletes the shown record (question, locks, journal); on success the card is cleared.
    TCardOutcome deleteShownRecord();
    // Copies the shown record and starts editing the copy; the new ID (0: none).
    int64_t duplicateRecord();
    // Makes the shown deleted record active again.
    TCardOutcome reactivateShownRecord();
    void setShowDeleted(bool on);

    // The list's selected record, and all listed records in list order.
    int64_t selectedItemId() const;
    std::unique_ptr<TItemList> listedItemIds() const;
    // "D" duplicates; "E", "N", "S" click their button when it is visible and enabled.
    bool handleLetterShortcut(QChar letter);
    // A printable key typed into the read-only edit while browsing shows the
    // not-in-edit-mode message.
    void watchReadOnlyTyping(QLineEdit* edit);

    // Sizing.
    FrameSizingRec& sizing() { return m_sizing; }

    // Components.
    QFrame* BtnPanel = nullptr;
    QToolButton* NewBtn = nullptr;
    QToolButton* EdBtn = nullptr;
    QToolButton* CancelBtn = nullptr;
    QToolButton* KillBtn = nullptr;
    QToolButton* SaveBtn = nullptr;
    QToolButton* JournalBtn = nullptr;
    QToolButton* TransferBtn = nullptr;
    QToolButton* PrintBtn = nullptr;
    TListingFrame* ListingFrame = nullptr;
    QScrollArea* EdPanel = nullptr;
    QWidget* EdContent = nullptr; // the fields' parent inside EdPanel
    QMenu* ListPopup = nullptr;
    QAction* Ed1 = nullptr;
    QAction* PrintList1 = nullptr;
    QAction* ShowDeletedEntries1 = nullptr;
    QAction* ReactivateEntry1 = nullptr;
    QMenu* FramePopup = nullptr;
    const QList<QToolButton*>& speedButtons() const { return m_buttons; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Sets the shown record's ID without reading it (derived showItem calls the base).
    void setShownId(int64_t id) { m_shownId = id; }
    void setEditState(TCardState state) { m_state = state; }
    // Ends the edit's reservation (saves and frees it).
    void releaseEdit();
    // Updates the list popup's entries for the present selection and record.
    void listPopupPopup();
    // The button states of the present editing state.
    void updateButtons();
    // The cards that show only the buttons of their state: browsing New, and Edit and Delete
    // with a shown record; editing only Save and Cancel. The row is arranged again.
    void showStateButtons();
    // The derived cards build their controls after the base registered the card with the
    // translation engine: they call this at the end of their set-up.
    void translateNewComponents();
    // The button row arranged and every button on one line of the bar.
    void arrangeButtons();

private:
    void listClick();
    TShellServices* services() const;

    int m_page;
    std::unique_ptr<TRecordCardService> m_service;
    std::unique_ptr<TFieldList> m_fields;
    int64_t m_shownId = 0;
    TCardState m_state = csBrowsing;
    TItemEditReservation m_edit;
    int32_t m_changeCounter = 0;
    FrameSizingRec m_sizing;
    QList<QToolButton*> m_buttons;
};

} // namespace clavora
