#pragma once
// The rules of a record card without widgets: what an edit reserves, what a save, delete,
// duplicate or reactivation writes, which refusals apply and which journal lines follow. The
// card widget (TFrameMother, cards/FrameMotherUnit.h) only reads the state, calls these
// operations and shows the record again; every refusal is shown here, once.
//
// One service per record class. The operations are written once, here; a card derives and
// overrides only what differs for its class (each default is stated at its hook):
//   displayName(request) / storedName(id)   the name that is unique, journaled and asked about
//   journalName(request) / storedJournalName(id)   the names of "a=New" / "a=Ren" (default the above)
//   findDuplicate(request)   which other record counts as having the same name
//   checkRequest(request)    refusals of the values alone (before the access lock)
//   checkUnderLock(request)  refusals on the state just reloaded (before the first change)
//   canEdit / canDelete / canDuplicate   the card's own refusals (shown by the override)
//   alsoReserved(request) / alsoReservedForDelete(id)   further records the write changes
//   otherLinkPartners(request)   records a save links or unlinks outside its link lists
//   writeFields / writeDeletion / writeDuplicate / writeReactivation   what is written
//   afterSave / afterDelete  caches to rebuild once the change is saved
//   journalsSaves            whether a save writes its journal line (a deletion always does)
//   texts: duplicateNameText, deletedText, alreadyDeletedText, notCreatedText, deleteQuestion
//
// The commit rule of every write: all checks that can refuse (right, name, values, the record
// still there, the duplicate name, the reservations) run before the first change, inside one
// TCardWrite (access lock, reload, reservations, update bracket); its commit() saves. What a
// refused or uncommitted write changed is thrown away with it (records restored, records it
// made gone), so nothing half-done reaches the file with a later save; a save that fails
// answers SaveFailed with the ID given (0 for a new record: none was kept). Journal lines
// follow only a successful save.
//
// A save's link lists (TCardLinkList, cards/LinkSaveUnit.h) are written under the same write
// after the fields; a refused target does not stop the save: the record is saved and the
// answer is LinksFailed with the record's ID and the refused targets. A card whose links come
// first (linksBeforeFields) keeps nothing when one is refused. The records the links are
// written into (the partners added or dropped, otherLinkPartners) are asked for their rights
// before the first change: one refused, the save answers Denied and writes nothing. A copy
// asks the rights of the partners it would be linked to likewise.
#include "cards/CardServiceResultUnit.h"
#include "cards/CardWriteUnit.h"
#include "cards/LinkSaveUnit.h"
#include "domain/UserAuthUnit.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace clavora {

class TMiniDB;

// The unit's text table ("FrameMother").
namespace FrameMotherUnit {
QString GetText(int number);
QString GetTextFmt(int number, const QString& arg);
} // namespace FrameMotherUnit

// The editing state of a card.
enum TCardState : int32_t {
    csBrowsing = 0, // a record (or none) is shown read-only
    csEditing = 1,  // the shown record is edited (and reserved)
    csNew = 2       // a new record is entered
};

// What a save writes: the record (0: a new one), its name, further fields and link lists.
struct TCardSaveRequest {
    int64_t id = 0;
    QString name;
    // Field key and value; single-line values are trimmed, remarks ("r") stored as typed, an
    // empty value removes the field. "ks" is the key system (a number, 0 none) and "l10" the
    // parent record (a number, 0 none; linked both ways).
    std::vector<std::pair<QByteArray, QString>> fields;
    std::vector<TCardLinkList> links;

    // The value of a field ('' when not given), and as a number (0 when not given or no number).
    QString value(const QByteArray& key) const;
    int64_t number(const QByteArray& key) const;
    bool has(const QByteArray& key) const;
};

class TRecordCardService {
public:
    TRecordCardService(int recordClass, TUserAuthIndex editRight);
    virtual ~TRecordCardService();
    TRecordCardService(const TRecordCardService&) = delete;
    TRecordCardService& operator=(const TRecordCardService&) = delete;

    int recordClass() const { return m_class; }
    TUserAuthIndex editRight() const { return m_right; }
    TMiniDB& db() const;
    // Whether a record of the class belongs to this card (see ownsClass).
    bool ownsClassOf(int cls) const { return ownsClass(cls); }

    // When set and true, a card is still in edit mode (its guard warned): the delete asks
    // nothing and deletes nothing.
    std::function<bool()> inputActive;

    // ----- the operations (written once) -----------------------------------------------------
    // The card's right; true (shown) when denied.
    bool isDenied() const;
    // The right for editing, saving, deleting or copying that record (0: a new one); default
    // isDenied. The users card lets a user edit his own record without the right; the keys card
    // asks it for the key's cabinets.
    virtual bool isDeniedForRecord(int64_t id) const {
        (void)id;
        return isDenied();
    }
    // Whether the card offers a change of that record (0: a new one) to the logged-in user: the
    // quiet form of isDeniedForRecord, so that what would refuse after a click is greyed.
    virtual bool offersChangeOf(int64_t id) const;
    // Whether it offers the record's deletion (default offersChangeOf).
    virtual bool offersDeleteOf(int64_t id) const { return offersChangeOf(id); }
    // The New button: reload when the file changed, then the right.
    TCardServiceResult mayCreate();
    // Starts the edit of a shown record: reload, right, canEdit, the record still active, then
    // its reservation in the workstation list (refused: the other workstation is named), then
    // a reload again (another workstation may have saved between the first reload and the
    // reservation) and the record still active. The card keeps the granted reservation while
    // editing and shows the record again before the user types. The record's fields as the
    // file has them now are kept as the edit's start (see save).
    TCardEditStart startEdit(int64_t id);
    // The edit of the record ended without a save (cancelled): its start is forgotten.
    void endEdit() { m_editStart.reset(); }
    // Saves the card's values (request.id 0: a new record). Before the lock: the status line
    // of the card, the database ready, the name trimmed and required, the right, checkRequest.
    // Under the write: the record still active, the duplicate name, checkUnderLock, the
    // reservations; then the record made (new), writeFields, the link lists, the save; then the
    // journal line ("a=New", or "a=Ren" when the name changed) and afterSave.
    // A save of the record whose edit startEdit began writes only what the user changed: a
    // stored field that the write leaves as it was at the edit's start keeps the value the file
    // has now, so that a stale form never takes back another workstation's value of a field
    // the user did not touch.
    TCardServiceResult save(const TCardSaveRequest& request);
    // Deletes the record after the question: reload, still active, right, canDelete, the
    // input guard, the question; under the write again still active and canDelete, the
    // reservations, writeDeletion, the save, the journal line "a=Del", afterDelete. Answered
    // No: nothing is locked or written.
    TCardServiceResult deleteRecord(int64_t id);
    // Copies the record (name suffix " *Kopie*"): right, canEdit, canDuplicate; the copy's ID
    // (text 113 shown for a failed copy); the copy gets the journal line "a=New".
    TCardServiceResult duplicateRecord(int64_t id);
    // Makes a deleted record active again: right; under the write the record still deleted
    // and of this class, its reservation, writeReactivation, the save.
    TCardServiceResult reactivateRecord(int64_t id);

    // Texts: the name is taken (a line break and UnitCV100 text 119 follow); the record was
    // deleted meanwhile (edit, save); it was deleted already (delete); no record could be
    // made ('' shows nothing more); the delete question with the name.
    virtual QString duplicateNameText() const;
    virtual QString deletedText() const;
    virtual QString alreadyDeletedText() const;
    virtual QString notCreatedText() const;
    virtual QString deleteQuestion(const QString& name) const;

protected:
    // ----- what differs per card (defaults stated) --------------------------------------------
    // The name of the saved values: the trimmed name.
    virtual QString displayName(const TCardSaveRequest& request) const;
    // The stored record's name for the delete question: its cached display name.
    virtual QString storedName(int64_t id) const;
    // The names of the save's journal line: the new one ("a=New", the new name of "a=Ren") and
    // the stored one (the old name of "a=Ren"; the line is written when the two differ).
    // Default displayName and storedName.
    virtual QString journalName(const TCardSaveRequest& request) const { return displayName(request); }
    virtual QString storedJournalName(int64_t id) const { return storedName(id); }
    // Another active record of the class named displayName (as the database matches names); 0: none.
    virtual int64_t findDuplicate(const TCardSaveRequest& request);
    // Refusals of the values alone (shown); default none.
    virtual TCardServiceResult checkRequest(const TCardSaveRequest& request);
    // Refusals on the reloaded state, before anything changes (shown); default none.
    virtual TCardServiceResult checkUnderLock(const TCardSaveRequest& request);
    virtual bool canEdit(int64_t id);
    // The card's own refusal of a delete (shown by the override); default none.
    virtual TCardServiceResult canDelete(int64_t id);
    // Runs after the delete question, before the delete's write (which it may not hold): a
    // step of its own write, such as a record copy giving its count back; default none.
    virtual TCardServiceResult beforeDeleteWrite(int64_t id) {
        (void)id;
        return {};
    }
    virtual bool canDuplicate(int64_t id);
    // Further records a save changes: default the old and the new parent when "l10" is given.
    virtual std::vector<int64_t> alsoReserved(const TCardSaveRequest& request);
    // Records whose link lists a save changes besides its link lists (a key the save links,
    // links a save drops), read on the state just reloaded: their rights are asked with the
    // lists' partners before the first change (domain/LinkRightsUnit.h); default none.
    virtual std::vector<int64_t> otherLinkPartners(const TCardSaveRequest& request);
    // Further records a delete changes; default none.
    virtual std::vector<int64_t> alsoReservedForDelete(int64_t id);
    // Inside the write, after the record was made (new) and reserved: the request's fields
    // (see TCardSaveRequest) and the name "n". Never refuses: refusals belong in the checks.
    virtual void writeFields(TCardWrite& write, int64_t id, const TCardSaveRequest& request);
    virtual bool writeDeletion(TCardWrite& write, int64_t id);
    // The new ID, 0 when nothing was copied.
    virtual int64_t writeDuplicate(int64_t id);
    virtual bool writeReactivation(TCardWrite& write, int64_t id);
    // After the save: default the record's list text.
    virtual void afterSave(int64_t id, bool made);
    virtual void afterDelete(int64_t id);
    // The status log's line at the start of a save ('' none).
    virtual QByteArray saveStatusLine() const;
    // A card of two classes (keys and bunches): whether a record of the class is the card's,
    // and the class a save makes a new record of. Default: the service's class.
    virtual bool ownsClass(int cls) const { return cls == m_class; }
    virtual int classOfNewRecord(const TCardSaveRequest& request) const {
        (void)request;
        return m_class;
    }
    // Whether a save writes its link lists before the fields, and a refused link keeps nothing
    // of the save (answer LinksFailed with the ID given, 0 for a new record); default no.
    virtual bool linksBeforeFields() const { return false; }
    // Whether a save writes its journal line ("a=New", "a=Ren"); default yes.
    virtual bool journalsSaves() const { return true; }
    // The stock text of the "a=New" journal line of a saved new record; default ''.
    virtual QByteArray newRecordStockText(int64_t id) const {
        (void)id;
        return {};
    }

protected:
    // A second database written with this save (the locksmith database of the cylinders): taken
    // in checkUnderLock (its lock and reload; nullptr when refused, shown), changed in
    // writeFields, and committed once right after the record's own commit, so that a record
    // save that fails leaves it as it was. A save that ends before throws its changes away.
    TCardWrite* takeCompanionWrite(TMiniDB& other);
    TCardWrite* companionWrite() const { return m_companion.get(); }
    // A change of writeFields that could not be made (the companion's): the save stops before
    // its commit with this answer, and nothing of it is kept.
    void refuseSave(TCardServiceResult refusal) { m_lateRefusal = std::move(refusal); }
    // The companion could not be saved after the record was (shown by the database): what the
    // record says about the companion's records is taken back here; default nothing.
    virtual void companionNotSaved(int64_t id) { (void)id; }

private:
    // A record's plain fields (key in lower case, decoded value); links and the item's
    // identity ("i", "c", "v") are not part of it.
    using TFieldValues = std::map<QByteArray, std::pair<QByteArray, QByteArray>>;
    static TFieldValues plainFieldsOf(TMiniDB& db, int64_t id);
    // After the write: each field the write left as at the edit's start gets the file's value
    // back. True when the name ("n" or "n2") was given back.
    static bool keepOthersChanges(TMiniDB& db, int64_t id, const TFieldValues& start, const TFieldValues& file);
    // The records whose links the save would change besides the record and its relatives.
    std::vector<int64_t> linkPartnersOf(const TCardSaveRequest& request);

    struct TEditStart {
        int64_t id = 0;
        TFieldValues fields;
    };
    int m_class;
    TUserAuthIndex m_right;
    std::optional<TEditStart> m_editStart;
    std::unique_ptr<TCardWrite> m_companion;
    std::optional<TCardServiceResult> m_lateRefusal;
};

} // namespace clavora
