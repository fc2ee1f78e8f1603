#pragma once
// The rules of a record card without widgets: what an edit reserves, what a save, delete,
// duplicate or reactivation writes, which refusals apply and which journal entries follow.
// The card widget (TFrameMother, cards/FrameMotherUnit.h) only reads the state, calls these
// operations and shows the record again; every message is shown here, once.
//
// One service per record class. The base holds everything the cards share; a card derives
// and overrides what differs for its class:
//   duplicateNameText()   the card's text when the name is taken (a line break and UnitCV100
//                         text 119 "Bitte den Namen ändern!" follow)
//   findDuplicateName()   which other record counts as having the same name
//   canEdit/canDelete/canDuplicate   the card's own refusals (shown by the override)
//   writeFields()         the record's fields of a save (the base writes the name and the
//                         listed fields)
//   writeDeletion/writeDuplicate/writeReactivation   what those operations write
//   journalNew/journalRename/journalDelete   the journal lines "a=New", "a=Ren", "a=Del"
//
// Every write goes through TCardWrite (access lock, reload, reservation, update bracket,
// commit = save); an edit holds the record in the workstation list through a
// TItemEditReservation that the card keeps for the duration of the edit.
#include "cards/CardServiceResultUnit.h"
#include "cards/CardWriteUnit.h"
#include "domain/UserAuthUnit.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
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

// How an operation of the card ended.
enum class TCardOutcome {
    Done,           // written and saved
    Refused,        // a right, a rule, the lock or the reservation refused (shown)
    Cancelled,      // the user said no; nothing was locked or written
    AlreadyDeleted, // another workstation deleted the record meanwhile (shown)
    NoRecord        // no record was given; nothing asked
};

// What a save writes: the record (0: a new one), its name and further text fields.
struct TCardSaveRequest {
    int64_t id = 0;
    QString name;
    // Field key and value; single-line values are trimmed, remarks ("r") stored as typed.
    std::vector<std::pair<QByteArray, QString>> fields;
};

struct TCardSaveResult {
    TCardOutcome outcome = TCardOutcome::Refused;
    int64_t id = 0; // the saved record (the new one's ID for a new record)
};

// The outcome of a card service's answer (cards/CardServiceResultUnit.h).
TCardOutcome cardOutcomeOf(const TCardServiceResult& result);

class TRecordCardService {
public:
    TRecordCardService(int recordClass, TUserAuthIndex editRight);
    virtual ~TRecordCardService();
    TRecordCardService(const TRecordCardService&) = delete;
    TRecordCardService& operator=(const TRecordCardService&) = delete;

    int recordClass() const { return m_class; }
    TUserAuthIndex editRight() const { return m_right; }
    TMiniDB& db() const;

    // ----- what differs per card --------------------------------------------------------------
    virtual QString duplicateNameText() const;
    virtual int64_t findDuplicateName(const QString& name, int64_t exceptId);
    virtual bool canEdit(int64_t id);
    virtual bool canDelete(int64_t id);
    virtual bool canDuplicate(int64_t id);
    // Inside the write, after the record was made (new) and reserved. False stops the save.
    virtual bool writeFields(TCardWrite& write, int64_t id, const TCardSaveRequest& request);
    virtual bool writeDeletion(TCardWrite& write, int64_t id);
    // The new ID, 0 when nothing was copied.
    virtual int64_t writeDuplicate(int64_t id);
    virtual bool writeReactivation(TCardWrite& write, int64_t id);
    virtual void journalNew(int64_t id, const QByteArray& name);
    virtual void journalRename(int64_t id, const QByteArray& oldName, const QByteArray& newName);
    virtual void journalDelete(int64_t id, const QByteArray& name);

    // ----- the shared rules -------------------------------------------------------------------
    // The card's right; true (shown) when denied.
    bool isDenied() const;
    // Starts the edit of a shown record: the right, the card's own refusal, reload, the record
    // still active, then its reservation in the workstation list. Refused (shown, the other
    // workstation named): an empty reservation. The card keeps the granted one while editing.
    [[nodiscard]] TItemEditReservation beginEdit(int64_t id);
    // Saves a card: the file must be free; the name trimmed and required; under the write the
    // duplicate-name check, the record made when new and reserved, writeFields, then
    // writeLinks (when given), then the save; the journal line (new or renamed).
    TCardSaveResult saveRecord(const TCardSaveRequest& request,
                               const std::function<bool(TCardWrite&, int64_t)>& writeLinks = {});
    // Deletes the record after the question "\"%1\" wirklich löschen?": reload, still active,
    // right, canDelete, question, then under the write the reservation, writeDeletion and the
    // journal line "a=Del". Answered No: nothing is locked or written.
    TCardOutcome deleteRecord(int64_t id);
    // Copies the record (name suffix " *Kopie*"); the new ID, 0 when refused or failed (text 113
    // shown for a failed copy). The copy gets the journal line "a=New".
    int64_t duplicateRecord(int64_t id);
    // Makes a deleted record active again: under the write (access lock and reload first) the
    // right, the record still deleted, its reservation, writeReactivation.
    TCardOutcome reactivateRecord(int64_t id);

private:
    int m_class;
    TUserAuthIndex m_right;
};

} // namespace clavora
