#pragma once
// The rules of the cylinders card (record class 6) without widgets: what a cylinder shows
// (total, the available count, the whereabouts of its pieces), what its save writes, the
// pinning kept in the locksmith database, retiring pieces as defect or lost, revoking such an
// entry, and the marker that no keys shall be assigned.
//
// A cylinder: "n" (required), "n2" (the display name is "n [n2]"; unique among the active
// cylinders of the key system, checked when the display name or the key system changes), "ks",
// "pos", "len", "ctyp", "ofl", "k603" (each trimmed), "k605" (as chosen), "ccnt" (the total
// as typed; an older "total" is shown instead and removed on every save), "r" (as typed),
// "dnl" (';' list of classes not to be linked; "4": no keys), "own" (the holder entries of its
// pieces: defect and lost ones); links l3, l7, l4 (doors, groups, keys) through the link
// frames. The available count is total − doors − pieces held out of stock, not clamped at 0;
// empty without total.
//
// Every change needs UserCanEditSystems: saving, retiring, revoking (asked there too, which the
// card alone did not) and the marker. A cylinder cannot be edited while one of its doors is
// edited on the doors card (doorInEdit).
#include "cards/RecordCardServiceUnit.h"
#include "database/ItemListUnit.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace clavora {

class TOwnerInfo;
class TStringGridModel;

// The card's text table ("FrameCyls"), shared with the card widget.
namespace FrameCylsUnit {
QString GetText(int number);
} // namespace FrameCylsUnit
// The retire dialog's text table ("DefectCyl").
namespace DefectCylUnit {
QString GetText(int number);
} // namespace DefectCylUnit

struct TCylinderFields {
    QString name;  // "n"
    QString name2; // "n2"
    int64_t keySystem = 0;
    QString position;      // "pos"
    QString length;        // "len"
    QString type;          // "ctyp"
    QString surface;       // "ofl"
    QString lockingNumber; // "k603"
    QString lockingType;   // "k605"
    QString total;         // "ccnt" (shown: "total" when set)
    QString remark;        // "r"
    bool operator==(const TCylinderFields&) const = default;
};

// One row of the whereabouts grid.
struct TCylinderHolderRow {
    QString holder;
    QString quantity;
    QString date;
    QString remark;
    QString line; // the holder line, to find the entry again
    int32_t ownerType = 0;
    int64_t holderId = 0;
    QString docNumber;
    QString copyId;      // the entry's copy identifier
    int64_t cabinetId = 0; // the entry's cabinet
};

// What the retire dialog read.
struct TRetireInput {
    int action = -1; // -1 none chosen, 0 defect or destroyed, 1 lost
    QString count;
    QString date;
    QString remark;
};

class TCylindersCardService final : public TRecordCardService {
public:
    TCylindersCardService();

    // ----- reading ---------------------------------------------------------------------------
    TCylinderFields load(int64_t cylinder) const;
    // "total" when set, else "ccnt".
    static QString totalText(int64_t cylinder);
    // The available count (may be below 0); '' without total.
    static QString availableText(int64_t cylinder);
    std::vector<TCylinderHolderRow> holderRows(int64_t cylinder) const;
    void fillHolderGrid(TStringGridModel& grid, const std::vector<TCylinderHolderRow>& rows) const;
    // The display name of the fields: name, and " [name2]" when both are set.
    static QString displayNameOf(const TCylinderFields& fields);
    // The stored key system of a box number (1001, the own-key-system entry, counts as none).
    static int64_t storedKeySystem(int64_t boxNumber);
    // The pinning ("cp" of the locksmith record); '' when that database is not open.
    static QString pinningText(int64_t cylinder);
    static bool locksmithOpen();
    // The doors of the cylinder that have further cylinders (their display names, sorted).
    QStringList doorsWithSeveralCylinders(int64_t cylinder) const;
    // Whether "dnl" holds "4".
    static bool noKeysMarked(int64_t cylinder);
    // The holder entry of the row for its single receipt: only an entry whose holder kind has a
    // copy state (a person or bunch, defect, lost) and that still stands in the cylinder's
    // holder list; nullptr otherwise.
    std::unique_ptr<TOwnerInfo> receiptHolding(int64_t cylinder, const TCylinderHolderRow& row) const;

    // ----- the list ---------------------------------------------------------------------------
    // How the list names a cylinder: with its key system (0, the default) or with its locking
    // number (1, after a TAB either way).
    enum TCylListView { cvKeySystem = 0, cvLockNumber = 1 };
    // The view stored for the logged-in user ("CylName": its first character as a digit;
    // anything else counts as 0).
    static int storedListView();
    // Stores the view for the logged-in user (saved at once); false without a user.
    static bool storeListView(int view);
    // Puts the view's text builder in force; false when it was in force already.
    static bool applyListView(int view);
    static int listView();

    // ----- editing ---------------------------------------------------------------------------
    // The values of a save; with a pinning (not null) "cp" of the locksmith record is written
    // with it when that database is open.
    static TCardSaveRequest request(int64_t cylinder, const TCylinderFields& fields,
                                    const QString& pinning = {});
    using TRecordCardService::save;
    TCardServiceResult save(int64_t cylinder, const TCylinderFields& fields) {
        return save(request(cylinder, fields));
    }
    // Stores the pinning in the locksmith database (refused when it is not open: text 9).
    TCardServiceResult savePinning(int64_t cylinder, const QString& text);
    // Retires pieces: the input checked (phrases 232, 233, 230, the dialog stays), the right,
    // then the next form number drawn (only now: a refused input uses none) and a new holder
    // entry (defect or lost, holder 0, the count, the date, the remark, the number) written
    // under the access lock with the cylinder reserved.
    TCardServiceResult retire(int64_t cylinder, const TRetireInput& input);
    // Revokes a defect or lost entry after the question (UnitCV100 text 146): the entry's
    // quantity taken back from the entry with its document number; an entry reaching 0 goes.
    TCardServiceResult revoke(int64_t cylinder, const TCylinderHolderRow& row);
    // Toggles the no-keys marker; text 8 (and phrase 32 when it was set while keys are linked).
    TCardServiceResult toggleNoKeys(int64_t cylinder);

    // The doors card's door being edited (0: none); set by the card.
    std::function<int64_t()> doorInEdit;

    QString duplicateNameText() const override;
    QString deletedText() const override;
    QString notCreatedText() const override;

protected:
    QString displayName(const TCardSaveRequest& request) const override;
    int64_t findDuplicate(const TCardSaveRequest& request) override;
    bool canEdit(int64_t id) override;
    TCardServiceResult checkUnderLock(const TCardSaveRequest& request) override;
    void writeFields(TCardWrite& write, int64_t id, const TCardSaveRequest& request) override;
    void afterSave(int64_t id, bool made) override;
    void companionNotSaved(int64_t id) override;
    QByteArray saveStatusLine() const override;

private:
    // The link the write of the cylinder starts from: a link that could not be taken back
    // before is written back first.
    QByteArray locksmithLinkBeforeWrite(int64_t cyl);
    // After the cylinder's write was saved: a locksmith save that failed takes the link back,
    // and a take-back that fails too is kept for the next write.
    void afterLocksmithWrite(int64_t cyl, bool companionSaved);

    // The cylinder's "lmi" before the save under way wrote its pinning.
    QByteArray m_locksmithLinkBefore;
    // Cylinders whose link to a locksmith record that was never saved could not be taken back,
    // with the link to take back.
    std::map<int64_t, QByteArray> m_linksToTakeBack;
    // The cylinder whose pending link the write under way took back (0: none).
    int64_t m_linkTakenBackIn = 0;
};

} // namespace clavora
