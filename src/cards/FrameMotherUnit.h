#pragma once
// The record card that the pages of buildings, doors, cylinders, groups, cabinets and persons
// are made of: the record list (TListingFrame), a button bar and an edit panel, the shown
// record's ID and the editing state. The rules (rights, refusals, what a save, delete,
// duplicate or reactivation writes, the journal) live in the card's service, derived from
// TRecordCardService (cards/RecordCardServiceUnit.h); this widget only calls it and shows.
//
// How a card is made (the one way; tests/cards/SampleCardUnit.h is a whole card in this form)
// ---------------------------------------------------------------------------------------------
// 1. The service: derive from TRecordCardService with the record class and the right that
//    guards editing, and override only what differs for the class (each default is stated in
//    RecordCardServiceUnit.h). Start, save, delete, duplicate and reactivation are the base's.
//        class TCabinetsService final : public TRecordCardService {
//        public:
//            TCabinetsService() : TRecordCardService(rcKeyCabinet, UserCanEditKeys) {}
//            QString duplicateNameText() const override { return ...; }
//        protected:
//            TCardServiceResult canDelete(int64_t id) override;  // shows why not
//        };
//    Refusals go into the checks (checkRequest before the lock, checkUnderLock and canDelete
//    under it): every check that can refuse runs before the first change.
// 2. The card: derive from TFrameMother, hand it the service, build the fields inside the
//    edit panel's slot EdContent (a layout, no fixed geometry) and override:
//        readCard()         the values to save: name, fields, and the link lists the user
//                           edited (TLinkingFrame::linksToSave asks its question here)
//        showItem(id)       read the record into the fields; call TFrameMother::showItem first
//        clearCard()        empty the fields; call the base
//        setViewMode() / setEditMode()   fields read-only / editable; call the base
//        nameField()        the edit that gets the focus when the name is missing or taken
//        setTexts()         re-texting after a change of language
//        newRecord()        only to preset fields of a new record: call the base first
//    and, where the card has more than the three slots, layoutCard() (called on every resize;
//    the card's zoom hook calls it too) to place the list, the bar, the edit panel and its own
//    parts from the frame's present size. watchReadOnlyTyping(edit) gives read-only edits the
//    not-in-edit-mode message. A card command of its own (the buildings card's new floor) is a
//    function of the service answering TCardServiceResult; the card reaches its service as
//        TBuildingsCardService& buildings() const {
//            return static_cast<TBuildingsCardService&>(service()); }   // the card made it
// 3. The page: pageRegistry().registerPage(pgBuildings, [](QWidget* p) {
//        return new TFrameBuildings(p); });   (in cards/CardPagesUnit.cpp)
// Nothing else: New, Edit, Save, Cancel, Delete, the letters "N", "E", "S", "D", duplicate,
// reactivation, the list menu and the reservation of an edited record are the base's. An
// edit keeps the record reserved in the workstation list until the save or cancel; a save
// that made its record but failed later goes on editing that record. An edit starts from the
// file: once the record is reserved the card shows it again (showItem) before the first key
// stroke, and the save writes only what changed since (the service compares).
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
    // Whether the card holds the edited record reserved in the workstation list.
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
    bool offersLetter(QChar letter) const override;
    QWidget* listWidget() override;
    void printList(bool preselectSpreadsheet) override { (void)printListOf(preselectSpreadsheet); }

    // ----- what a card overrides (see the head of this file) ----------------------------------
    virtual void afterCreate();
    virtual void setEditMode();
    // The values of the card to save (the ID is the base's).
    virtual TCardSaveRequest readCard();
    // The edit that gets the focus when the name is missing or taken (none: the focus stays).
    virtual QWidget* nameField() const { return nullptr; }
    // Places the slots and the card's own parts in the frame's present size; called on every
    // resize and after zoom. The base: the list left (two fifths of the width, full height),
    // the bar and under it the edit panel right of it.
    virtual void layoutCard();
    // The list as shown (its caption as the column title) printed as a plain table (PDF); the
    // cards with a print of their own override it, and only they offer the spreadsheet.
    virtual bool printListOf(bool preselectSpreadsheet);
    virtual void frameKeyPress() {}
    // After a successful save, once the saved record is shown again (the users card offers the
    // copy into the other clients' databases).
    virtual void afterSaveCard(int64_t id) { (void)id; }

    // ----- the operations (the base's, through the service) ---------------------------------
    // Reserves the shown record and enters the edit (state csEditing); false when refused.
    // The record is shown again from the file once it is reserved, before the first key stroke.
    bool startEdit();
    // While browsing: when another workstation saved since the last look (a stat of the file),
    // the database is reloaded and the pages refresh, the shown record included.
    void reshowIfFileChanged();
    // Enters a new record (state csNew) after the database check and the right.
    virtual bool newRecord();
    // Saves the card through the service; on success the edit ends and the record is shown.
    // A new record that was made but not completely written is edited from then on.
    bool saveCard();
    // Deletes the shown record (question, locks, journal); on success the card is cleared.
    TCardServiceResult deleteShownRecord();
    // Copies the shown record and starts editing the copy; the new ID (0: none).
    int64_t duplicateRecord();
    // Makes the shown deleted record active again.
    TCardServiceResult reactivateShownRecord();
    void setShowDeleted(bool on);
    // The card menu's hide item: the page's tab hidden and the user's view setting stored.
    void hidePage();

    // The list's selected record, and all listed records in list order.
    int64_t selectedItemId() const;
    // The records selected in the list, in list order; whether the list has the focus.
    TItemList selectedItems() const override;
    bool hasMarkedRows() const override;
    bool listHasFocus() const override;
    std::unique_ptr<TItemList> listedItemIds() const;
    // Before a command on the record shown (its caption given): while other rows of the list
    // are marked too, the user is told that it acts on the shown record only and goes on with
    // it or cancels (false). True at once for one marked row.
    bool confirmShownRecordOnly(const QString& command);
    // Once such a command was carried out: the list marks the record shown alone, so that what
    // stays marked is what was acted on. A command that was not (its own question answered No,
    // a refusal) leaves the marks as they were.
    void keepOnlyShownMarked();
    // "D" duplicates; "E", "N", "S" click their button when it is visible and enabled.
    bool handleLetterShortcut(QChar letter);
    // A printable key typed into the read-only edit while browsing shows the
    // not-in-edit-mode message.
    void watchReadOnlyTyping(QLineEdit* edit);

    // Proportional sizing for a card whose layoutCard uses it.
    FrameSizingRec& sizing() { return m_sizing; }

    // The slots: the list, the button bar and the edit panel (the fields go into EdContent).
    TListingFrame* ListingFrame = nullptr;
    QFrame* BtnPanel = nullptr;
    QScrollArea* EdPanel = nullptr;
    QWidget* EdContent = nullptr;
    // The bar's buttons.
    QToolButton* NewBtn = nullptr;
    QToolButton* EdBtn = nullptr;
    QToolButton* CancelBtn = nullptr;
    QToolButton* KillBtn = nullptr;
    QToolButton* SaveBtn = nullptr;
    QToolButton* JournalBtn = nullptr;
    QToolButton* TransferBtn = nullptr;
    QToolButton* PrintBtn = nullptr;
    // The list's menu, and the card's own (its hide item first).
    QMenu* ListPopup = nullptr;
    QAction* Ed1 = nullptr;
    QAction* PrintList1 = nullptr;
    QAction* ShowDeletedEntries1 = nullptr;
    QAction* ReactivateEntry1 = nullptr;
    QMenu* FramePopup = nullptr;
    QAction* Hide1 = nullptr;
    const QList<QToolButton*>& speedButtons() const { return m_buttons; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    // The buttons follow the user logged in now (a login since the card was last shown).
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void setEditState(TCardState state) { m_state = state; }
    // Ends the edit's reservation (saves and frees it).
    void releaseEdit();
    // Every one-line field and editable box of the card shows its text's beginning, the one
    // with the focus too (the edit that ended left its cursor at the end of what was typed).
    void showFieldStarts();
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
    // The button row arranged: the buttons share one height and stand in the bar's width, each
    // with its whole caption; those that do not fit beside the others go on to further lines.
    // When that changes the number of lines, the card is laid out again (the bar's height).
    void arrangeButtons();
    // The bar's height for the present font and buttons in a bar of the given width (one line
    // for each line of buttons).
    int barHeight(int width) const;
    // The card in two halves: the list at the top left over belowList, the button bar at the
    // top right (arranged). The right column's place and the first free line under the bar.
    struct TCardHalves {
        int gapY = 0;
        int rightX = 0;
        int rightW = 0;
        int panelY = 0;
    };
    TCardHalves layoutHalves(QWidget* belowList);
    // A card's own button at the end of the row (arranged with the others).
    QToolButton* addSpeedButton(const QString& caption, const QString& name);

private:
    void listClick();
    // The pages follow a reload that loaded another workstation's save.
    void refreshAfterReload();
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
    // Set by the first resize (the card is whole then); the bar may ask for a new layout.
    bool m_sized = false;
    bool m_arranging = false;
};

} // namespace clavora
