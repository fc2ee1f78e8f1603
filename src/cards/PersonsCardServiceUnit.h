#pragma once
// The rules of the persons card (record class 5) without widgets: the person's fields, the
// number helpers, the stored form of dates, the four display forms of person names, the
// warnings after a save (same name, same number), the refusal to delete a person who holds
// keys, the holdings and the doors a person can open, and the final destroy chain.
//
// A person: "n" (required, trimmed), "Abt", "Nr", "Firm", "Room", "Adr", "Tel", "eMail"
// (trimmed; empty removes the field), "ext" ("1" or removed), "Out" and "Insp" (stored as
// "yyyy", "yyyy-mm" or "yyyy-mm-dd", as far as entered; a date that does not read is stored
// empty), "r" (as typed) and the building as the single link of kind 2 (both ways). Duplicate
// names and numbers never block a save: they are told after it.
//
// The destroy chain of a deleted person runs its steps in order and stops at the first that
// fails, naming it: the name in every journal year, the record in every monthly time-travel
// copy, the receipt files of its holdings, the record itself (its tombstone), the photo.
#include "cards/RecordCardServiceUnit.h"
#include "database/HolderUnit.h"
#include "database/ItemListUnit.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace clavora {

// The card's text table ("FramePersons").
namespace FramePersonsUnit {
QString GetText(int number);
QString GetTextFmt(int number, const QString& arg);
} // namespace FramePersonsUnit

struct TPersonFields {
    QString name, dept, number, firm;
    bool external = false;
    QString room, address, phone, email;
    QString leaving, inspection; // as typed
    QString remark;
    int64_t building = 0;
    bool operator==(const TPersonFields&) const = default;
};

// ----- helpers of the card (pure) ----------------------------------------------------------

// The stored form of a typed date: "yyyy", "yyyy-mm" or "yyyy-mm-dd"; '' when it does not read.
QString storedPersonDate(const QString& typed);
// The date a stored or typed value stands for (day and month may be 0); 0 when none.
PackedDate personDateValue(const QString& text);
// Numbers that convert completely to an integer above 0 ("7", "0007"; not "A7", "7a", "0").
std::optional<int64_t> personNumberValue(const QString& number);
// The smallest number from 1 up that none of the numbers uses, and the largest plus 1 (1 when
// none is numeric).
int64_t lowestFreePersonNumber(const QStringList& numbers);
int64_t nextHighPersonNumber(const QStringList& numbers);
// The popup caption with the number that the item would insert: the caption cut before its
// first "(", trimmed at its end, two blanks, "(" number ")".
QString numberMenuCaption(const QString& caption, int64_t number);
// "ext" read: checked only for the exact value "1".
bool isExternalValue(const QByteArray& stored);
// Whether the address can take a mail ("@" after the first character); the "mailto:" link.
bool canMailTo(const QString& address);
QString mailToLink(const QString& address);

// The display forms of person names (1..4; anything else counts as 3).
enum TPersonNameView : int { pvDeptNameNumber = 1, pvNumberNameDept = 2, pvNameDeptNumber = 3, pvNameFirm = 4 };
int personNameViewOf(const QByteArray& stored);
// The display text of the form for the values (tab: the tabular text of forms 3 and 4).
QString personDisplayText(int view, const QString& name, const QString& dept, const QString& number,
                          const QString& firm, bool tabular);
// The form applied to the database's builder of class 5 (what every list of persons shows).
void applyPersonNameView(TMiniDB& db, int view);

// ----- the photo (see PersonPhotoUnit.h for the store) -------------------------------------

// ----- holdings and access -----------------------------------------------------------------

// The holder lines of the person in every key (l4) and key bunch (l14) linked to the person,
// lost ones left out (with the lost and defective ones when asked).
std::vector<std::unique_ptr<TOwnerInfo>> holdingsOfPerson(TMiniDB& db, int64_t person, bool withLost = false);

// The key grid's columns: the codes (1..18) chosen in the settings field "PrtFieldsLendCtrl"
// (";"-separated base-32 numbers in display order, bit 30 set when chosen), the long caption of
// a code and the cell of a holding for the item (0: the holding's own; a key on a bunch for the
// rows of the bunch's contents). The door, building and rooms are those of the door that stands
// for the key at the holder's building; a holding still held has no return date.
std::vector<int> lendControlColumns(const QByteArray& stored);
QString lendControlCaption(int code);
QString lendControlCell(TMiniDB& db, const TOwnerInfo& holding, int code, int64_t item = 0);

// The rows of the persons card's key grid: one per holding of the person, and with
// bunchContents, after a bunch's row one per key on the bunch (its key cell " > " and the
// name, no identifier or count, no holding of its own). Holdings of key systems hidden from the
// user, and, for a user with assigned cabinets, holdings outside them are left out.
struct TKeyGridRow {
    int holding = -1; // index into the holdings; -1 for a key on a bunch
    int64_t item = 0;
    QStringList cells;
};
struct TKeyGrid {
    std::vector<std::unique_ptr<TOwnerInfo>> holdings;
    std::vector<TKeyGridRow> rows;
};
TKeyGrid personKeyGrid(TMiniDB& db, int64_t person, const std::vector<int>& codes, bool bunchContents);

struct TPersonAccess {
    QStringList doors;      // door texts, sorted; the master lines first
    TItemList doorIds;      // in the order of doors (0 for a master line)
    QStringList rooms;      // room texts, once each, sorted; the master lines first
    TItemList masterSystems; // key systems of the person's general master keys
};
// The doors and rooms the person's keys and bunches open. Unless detailed, a general master key
// gives one line "alle von <key system>" instead of its doors.
TPersonAccess personAccess(TMiniDB& db, int64_t person, bool detailed);

// ----- the service --------------------------------------------------------------------------

class TPersonsCardService final : public TRecordCardService {
public:
    TPersonsCardService();

    TPersonFields load(int64_t person) const;
    static TCardSaveRequest request(int64_t person, const TPersonFields& fields);
    using TRecordCardService::save;
    // Saves; once saved, a person of the same name is told (text 12) and one of the same number
    // (text 22 with the other's name; silenced for the run by the box of the message).
    TCardServiceResult save(int64_t person, const TPersonFields& fields);

    // The department pair of the last save (old, new).
    const QString& oldDept() const { return m_oldDept; }
    const QString& newDept() const { return m_newDept; }
    void clearDeptPair() { m_oldDept.clear(), m_newDept.clear(); }
    // Whether the number check was silenced for this run.
    static bool& numberCheckSilenced();

    // The numbers of the active persons.
    QStringList personNumbers() const;

    // Destroys a deleted person for good (see the head); the failing step's number (1..5) and
    // its name when one failed. The steps can be replaced (tests).
    struct TDestroyStep {
        QString name;
        std::function<bool(int64_t person)> run;
    };
    struct TDestroyResult {
        int failedStep = 0; // 0: every step done
        QString failedName;
        bool ok() const { return failedStep == 0; }
    };
    std::vector<TDestroyStep>& destroySteps() { return m_destroySteps; }
    TDestroyResult destroyPerson(int64_t person);

    QString duplicateNameText() const override;
    QString deletedText() const override;
    QString notCreatedText() const override;

protected:
    int64_t findDuplicate(const TCardSaveRequest& request) override;
    TCardServiceResult canDelete(int64_t id) override;
    void writeFields(TCardWrite& write, int64_t id, const TCardSaveRequest& request) override;
    void afterSave(int64_t id, bool made) override;
    void afterDelete(int64_t id) override;
    QByteArray saveStatusLine() const override;
    // The building link is set first; refused, nothing of the person is written.
    bool linksBeforeFields() const override { return true; }

private:
    QString m_oldDept, m_newDept;
    QString m_oldNumber, m_savedName, m_savedNumber;
    std::vector<TDestroyStep> m_destroySteps;
};

} // namespace clavora
