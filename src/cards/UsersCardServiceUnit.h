#pragma once
// The rules of the software users card (records of class 1) without widgets: login name
// ("n", unique without regard to case), print name ("nice", trimmed), remark ("r", as typed),
// the password ("pw" and "pw2" through setUserPassword: only the salted hash is stored, the
// typed text is never logged, shown or kept after the save) and the coded rights ("rg").
//
// Editing another user's record needs UserCanEditUsers; a user edits his own record without
// it. A new user takes the "ini" settings of the logged-in user (or, without one, of the
// settings record) and gets a GUID. After a save that leaves no active user holding the right
// to edit users (or to change the settings), the logged-in user holds it in memory for the run
// and the card tells why (texts 5 or 6 and 7): nobody is ever locked out.
// Nobody deletes his own record, and the last user holding the right to edit users for all can
// be neither deleted nor stripped of it: the user file always keeps an administrator.
#include "cards/RecordCardServiceUnit.h"
#include "domain/UnitCV100Passwords.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace clavora {

// The card's text table ("FrameUsers").
namespace FrameUsersUnit {
QString GetText(int number);
QString GetTextFmt(int number, const QString& arg);
} // namespace FrameUsersUnit

// What the password boxes hold while an edit starts: five characters of code 15, which
// count as "unchanged".
QString unchangedPasswordPlaceholder();

struct TUserFields {
    QString name;      // "n"
    QString printName; // "nice"
    QString remark;    // "r"
    bool operator==(const TUserFields&) const = default;
};

// The two password boxes; changed is false when they were read-only or held the placeholder.
struct TUserPasswordEntry {
    bool changed = false;
    QString password;
    QString repetition;
};
// The boxes as typed: changed unless read-only or the placeholder.
TUserPasswordEntry passwordEntryOf(bool writable, const QString& password, const QString& repetition);

enum class TPasswordVerdict {
    Unchanged,  // nothing to store
    Accepted,   // store it
    RuleBroken, // blanks around it, or the rules of the settings record not met (phrase 266)
    NotRepeated // the repetition differs (text 3)
};
TPasswordVerdict judgePassword(const TUserPasswordEntry& entry, const TPasswordRules& rules);

class TUsersCardService final : public TRecordCardService {
public:
    TUsersCardService();

    TUserFields load(int64_t user) const;
    // The rights string the rights dialog gave; stored by the next save, dropped by cancel or
    // by showing another user.
    void setPendingRights(const QByteArray& rights) {
        m_pendingRights = rights;
        m_rightsChanged = true;
    }
    void dropPendingRights() {
        m_pendingRights.clear();
        m_rightsChanged = false;
    }
    bool rightsChanged() const { return m_rightsChanged; }
    // The string the rights dialog is to show: the pending one, else the stored "rg".
    QByteArray rightsToShow(int64_t user) const;

    // The password of the next save (the card sets it from its boxes just before); it is
    // forgotten once written or when the save is refused.
    void setPasswordEntry(const TUserPasswordEntry& entry) { m_password = entry; }
    void forgetPassword() { m_password = {}; }

    // Saves (user 0: a new one). Refusals: name missing or taken (text 2), the password
    // (phrase 266 or text 3), the right (another user's record), a reservation held elsewhere.
    using TRecordCardService::save;
    TCardServiceResult save(int64_t user, const TUserFields& fields, const TUserPasswordEntry& password);
    static TCardSaveRequest request(int64_t user, const TUserFields& fields);

    // The notes of the last save about a right nobody held (texts 5 and 6, each ending in CR,
    // then text 7); '' when none. The card shows them as information.
    const QString& rightsNote() const { return m_rightsNote; }

    // Whether the user has a standing login key.
    bool hasLoginKey(int64_t id) const;
    // Whether this session may write the user file: not read-only, no past state shown, the
    // database in its normal state. The card offers writing commands only then.
    bool sessionWrites() const;
    // Removes the user's standing login key: one's own, another user's only with the right to
    // edit users; under the access lock with the record reserved. Refusals are shown (a session
    // that may not write: text 16; the right; text 15). Whether none is stored afterwards.
    bool removeLoginKey(int64_t id);
    // Whether removeLoginKey could succeed for the logged-in user, asked without a message: a
    // session that writes, a key to remove, and his own record or the right to edit users. The
    // card offers the removal only then.
    bool mayRemoveLoginKey(int64_t id) const;

    bool isDeniedForRecord(int64_t id) const override;
    // His own record is offered for a change without the right; its deletion never is.
    bool offersChangeOf(int64_t id) const override;
    bool offersDeleteOf(int64_t id) const override;
    QString duplicateNameText() const override;
    QString deletedText() const override;
    QString alreadyDeletedText() const override;
    QString notCreatedText() const override;
    QString deleteQuestion(const QString& name) const override;

protected:
    TCardServiceResult checkRequest(const TCardSaveRequest& request) override;
    // Refuses (text 13) rights that take the right to edit users from its last holder.
    TCardServiceResult checkUnderLock(const TCardSaveRequest& request) override;
    // Refuses deleting one's own record (text 12) and the last holder of that right (text 13).
    TCardServiceResult canDelete(int64_t id) override;
    void writeFields(TCardWrite& write, int64_t id, const TCardSaveRequest& request) override;
    void afterSave(int64_t id, bool made) override;

private:
    TCardServiceResult refuseStrippingLastAdmin(const TCardSaveRequest& request) const;

    TUserPasswordEntry m_password;
    QByteArray m_pendingRights;
    bool m_rightsChanged = false;
    // The rights string this save writes (taken from the pending one under the write).
    std::optional<QByteArray> m_rightsWritten;
    QString m_rightsNote;
};

} // namespace clavora
