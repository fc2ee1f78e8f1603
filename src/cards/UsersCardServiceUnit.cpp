// The software users card's rules: names, passwords, rights and the settings a new user takes.
#include "cards/UsersCardServiceUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "shell/LoginSessionUnit.h"
#include "shell/UnitCV100WinServices.h"

namespace clavora {

namespace FrameUsersUnit {
namespace {
// Table of this card's messages, looked up by the literal numbers used further down in this file,
// so renumbering an entry means changing its callers too. Entries holding %1 (9, 13 and 14) need
// the caller's argument and go through GetTextFmt.
TMLStringList* texts() {
    static TMLStringList* table = nullptr;
    return UnitTextTable(
        table, "FrameUsers",
        {
            {1, u"Dieser Benutzer wurde zwischenzeitlich gel\u00F6scht#13#und kann nicht mehr bearbeitet "
                u"werden."},
            {2, u"Es gibt bereits einen Benutzer mit diesem Namen."},
            {3, u"Passwort und Wiederholung m\u00FCssen gleich sein."},
            {4, u"Es kann kein neuer Benutzer angelegt werden."},
            {5, u"Es ist keinem Benutzer das Recht zur \"Benutzer-\u00C4nderung\" zugewiesen."},
            {6, u"Es ist keinem Benutzer das Recht f\u00FCr \"Programm-Einstellungen\" zugewiesen."},
            {7, u"Deshalb tritt solange ein Sonderrecht f\u00FCr ALLE Benutzer in Kraft! (unsicher)"},
            {8, u"Dieser Benutzer war bereits gel\u00F6scht."},
            {9, u"Benutzer \"%1\" wirklich l\u00F6schen?"},
            {10, u"Bitte speichern Sie den neuen Benutzer zun\u00E4chst#13#und klicken Sie anschlie\u00DFend "
                 u"diese "
                 u"Funktion nochmal an."},
            {11, u"Alternativer Name f\u00FCr Ausdrucke (falls vom Login-Namen abweichend)"},
            {12, u"Sie k\u00F6nnen Ihren eigenen Benutzer nicht l\u00F6schen."},
            {13,
             u"\"%1\" ist der letzte Benutzer mit dem Recht \"Benutzer + Benutzerrechte\" f\u00FCr alle.#13#"
             u"Geben Sie dieses Recht zuerst einem anderen Benutzer."},
            {14, u"Den Anmeldeschl\u00FCssel von \"%1\" entfernen?#13#Eine Verkn\u00FCpfung, die "
                 u"damit startet, fragt danach wieder nach Name und Passwort."},
            {15, u"Der Anmeldeschl\u00FCssel konnte nicht entfernt werden: Der Benutzer wird gerade an "
                 u"einem anderen Arbeitsplatz bearbeitet, oder die Datenbank ist nicht erreichbar."},
            {16, u"Die Datenbank ist schreibgesch\u00FCtzt oder zeigt einen fr\u00FCheren Stand;#13#der "
                 u"Anmeldeschl\u00FCssel kann nicht entfernt werden."},
        });
}
} // namespace
QString GetText(int number) {
    return GetUnitText(texts(), number).Text;
}
QString GetTextFmt(int number, const QString& arg) {
    return GetUnitTextFmt(texts(), number, arg);
}
} // namespace FrameUsersUnit

using FrameUsersUnit::GetText;

// passwordEntryOf compares the box with this string as a whole: one character more or less makes
// it a new password. Five such characters plus "a" would be judged as a six-character entry.
QString unchangedPasswordPlaceholder() {
    return QString(5, QChar(15));
}

// A box that is not writable yields an unchanged entry whatever it holds. An emptied writable box
// differs from the placeholder, so it counts as a change to the empty password and is left to
// judgePassword.
TUserPasswordEntry passwordEntryOf(bool writable, const QString& password, const QString& repetition) {
    TUserPasswordEntry e;
    e.changed = writable && password != unchangedPasswordPlaceholder();
    // The texts are taken over only for a change; in an unchanged entry both are empty, so test
    // changed before reading password.
    if (e.changed) {
        e.password = password;
        e.repetition = repetition;
    }
    return e;
}

// The order of the tests decides the answer. Unchanged comes first because such an entry holds an
// empty password that must not be measured by the rules. The rules come before the repetition: "
// abc" repeated as "abc" breaks both and is reported as RuleBroken.
TPasswordVerdict judgePassword(const TUserPasswordEntry& e, const TPasswordRules& rules) {
    if (!e.changed) return TPasswordVerdict::Unchanged;
    // Blanks at either end are refused rather than cut off; blanks inside are left to
    // passwordMeetsRules.
    if (e.password != e.password.trimmed() || !passwordMeetsRules(e.password, rules))
        return TPasswordVerdict::RuleBroken;
    if (e.password != e.repetition) return TPasswordVerdict::NotRepeated;
    return TPasswordVerdict::Accepted;
}

TUsersCardService::TUsersCardService() : TRecordCardService(rcUser, UserCanEditUsers) {}

// Without a user (0 or below) the result is empty fields, as a new user's form needs them, and the
// database is not touched. Password and rights are not loaded here.
TUserFields TUsersCardService::load(int64_t user) const {
    TUserFields f;
    if (user <= 0) return f;
    TMiniDB& d = db();
    f.name = d.getItemFieldW(user, "n");
    f.printName = d.getItemFieldW(user, "nice");
    f.remark = d.getItemFieldW(user, "r");
    return f;
}

QByteArray TUsersCardService::rightsToShow(int64_t user) const {
    // The flag decides, not whether the string is empty: an empty pending string is a real choice
    // that makes writeFields remove "rg". The pending string carries no user ID, so it has to be
    // dropped before another user is shown.
    if (m_rightsChanged) return m_pendingRights;
    return user > 0 ? db().getItemField(user, "rg") : QByteArray();
}

// Carries only the name and the plain fields. Password and rights reach the write through
// m_password and the pending rights instead.
TCardSaveRequest TUsersCardService::request(int64_t user, const TUserFields& f) {
    TCardSaveRequest r;
    r.id = user;
    r.name = f.name;
    r.fields = {{"r", f.remark}, {"nice", f.printName}};
    return r;
}

TCardServiceResult TUsersCardService::save(int64_t user, const TUserFields& fields,
                                           const TUserPasswordEntry& password) {
    // Set before the inherited save runs, since checkRequest judges it and writeFields stores it.
    // Forgetting it again after the call also covers refusals that come before either of them,
    // such as a missing name.
    m_password = password;
    TCardServiceResult r = save(request(user, fields));
    forgetPassword();
    return r;
}

bool TUsersCardService::isDeniedForRecord(int64_t id) const {
    // A user keeps his own name and password without the right; a read-only program or a
    // restricted database refuses that too (the rights check says why).
    if (id > 0 && id == currentUserID() && !shellGlobals().readOnly && db().isItemActive(id)) return false;
    return isDenied();
}

// For his own active record the right is not asked, only whether the session can write; any other
// record, a new one (0) included, gets the inherited answer.
bool TUsersCardService::offersChangeOf(int64_t id) const {
    if (id > 0 && id == currentUserID() && db().isItemActive(id)) return sessionWrites();
    return TRecordCardService::offersChangeOf(id);
}

// The own record is ruled out first, matching the refusal in canDelete. The inherited default
// would ask the override of offersChangeOf, which says yes to one's own record.
bool TUsersCardService::offersDeleteOf(int64_t id) const {
    return id != currentUserID() && TRecordCardService::offersChangeOf(id);
}

bool TUsersCardService::hasLoginKey(int64_t id) const {
    return hasAutoLoginKey(db(), id);
}

bool TUsersCardService::sessionWrites() const {
    const TShellGlobals& g = shellGlobals();
    return !g.readOnly && !g.timeTravelMode && db().isLoaded() && db().loadState() == lsNormal;
}

// True means that no key is stored, not that one was removed: a missing user or a user without a
// key answers true with no message, even in a session that cannot write.
bool TUsersCardService::removeLoginKey(int64_t id) {
    TMiniDB& d = db();
    // A session that only looks says so, not that a right or another workstation stands in
    // the way.
    if (!sessionWrites()) {
        if (id <= 0 || !hasAutoLoginKey(d, id)) return true;
        MsgError(GetText(16));
        return false;
    }
    (void)d.reloadDB();
    // Asked again on the reloaded file: if another workstation has removed the key meanwhile, the
    // goal is reached and neither the right nor a reservation matters.
    if (id <= 0 || !hasAutoLoginKey(d, id)) return true;
    // One's own key goes without the right, another user's only with the right to edit users.
    if (isDeniedForRecord(id)) return false;
    if (revokeAutoLoginKey(id)) return true;
    MsgError(GetText(15));
    return false;
}

// Works on the state in memory without a reload, so it is only a forecast; removeLoginKey reloads
// and decides anew.
bool TUsersCardService::mayRemoveLoginKey(int64_t id) const {
    if (id <= 0 || !sessionWrites() || !hasAutoLoginKey(db(), id)) return false;
    // The same test as the removal's (a session that writes shows nothing here).
    if (id == currentUserID() && db().isItemActive(id)) return true;
    return !userAuth().isDeniedFor(editRight(), 0, true);
}

QString TUsersCardService::duplicateNameText() const {
    return GetText(2);
}
QString TUsersCardService::deletedText() const {
    return GetText(1);
}
QString TUsersCardService::alreadyDeletedText() const {
    return GetText(8);
}
QString TUsersCardService::notCreatedText() const {
    return GetText(4);
}
QString TUsersCardService::deleteQuestion(const QString& name) const {
    return FrameUsersUnit::GetTextFmt(9, name);
}

// Runs before the lock and judges the rights first, then the password. Each refusal here forgets
// the typed password, so the user has to enter it again.
TCardServiceResult TUsersCardService::checkRequest(const TCardSaveRequest& request) {
    m_rightsNote.clear();
    // A refusal of the rights comes first, before anything is read under the lock.
    if (TCardServiceResult r = refuseStrippingLastAdmin(request); !r.ok()) {
        forgetPassword();
        return r;
    }
    // The rules are fetched before the entry is looked at, so without them even a save with an
    // unchanged password is refused.
    const std::optional<TPasswordRules> rules = getPasswordRules();
    if (!rules) {
        forgetPassword();
        if (TShellServices* s = shellServices())
            s->showCannotCreateDBMessage();
        else
            MsgError(UnitCV100::GetText(152));
        return refusedCard(TCardStatus::NotCreated, request.id);
    }
    switch (judgePassword(m_password, *rules)) {
    case TPasswordVerdict::RuleBroken:
        forgetPassword();
        return shownCardError(TCardStatus::Invalid, GetLngTextCr(266), request.id);
    case TPasswordVerdict::NotRepeated:
        forgetPassword();
        return shownCardError(TCardStatus::Invalid, GetText(3), request.id);
    // Unchanged and Accepted both pass. The entry is kept here because writeFields still needs it.
    default:
        return {};
    }
}

TCardServiceResult TUsersCardService::checkUnderLock(const TCardSaveRequest& request) {
    // Asked before the lock (checkRequest) and again on the file as just reloaded: another
    // workstation may have changed who holds the right meanwhile.
    return refuseStrippingLastAdmin(request);
}

TCardServiceResult TUsersCardService::refuseStrippingLastAdmin(const TCardSaveRequest& request) const {
    // Nothing can be stripped without pending rights, and a new user (0) holds none yet.
    if (!m_rightsChanged || request.id <= 0) return {};
    const TUserAuthsArray rights = setUserAuthsArray(request.id, m_pendingRights);
    // Only the full grade UaYesAll counts as keeping the right; a lesser one is treated like
    // losing it. With an empty pending string the sole holder is refused, while the same change
    // passes if a second user holds the right.
    if (rights[UserCanEditUsers] == UaYesAll || !isLastHolderOfRight(request.id, UserCanEditUsers)) return {};
    return shownCardError(TCardStatus::Denied, FrameUsersUnit::GetTextFmt(13, storedName(request.id)),
                          request.id);
}

TCardServiceResult TUsersCardService::canDelete(int64_t id) {
    // Nobody removes himself, nor the last user who may give the right to edit users: without
    // him every user would get it at the next login.
    if (id == currentUserID()) return shownCardError(TCardStatus::Denied, GetText(12), id);
    if (isLastHolderOfRight(id, UserCanEditUsers))
        return shownCardError(TCardStatus::Denied, FrameUsersUnit::GetTextFmt(13, storedName(id)), id);
    return {};
}

void TUsersCardService::writeFields(TCardWrite& write, int64_t id, const TCardSaveRequest& request) {
    TMiniDB& d = db();
    // The request's ID tells a new user; the parameter id already names the record just made.
    if (request.id == 0) {
        // A new user starts with the settings of the one who makes it (else the database's).
        const int64_t from = currentUserID() > 0 ? currentUserID() : d.getSettingsItemID(false);
        const QByteArray ini = from > 0 ? d.getItemField(from, "ini") : QByteArray();
        // The copy brings the maker's login key along with his settings, so the clearing below has
        // to stay after it.
        if (!ini.isEmpty()) (void)d.setItemField(id, "ini", ini);
        // The maker's standing login key is his alone.
        (void)d.setIniValue(id, kAutoLoginKeyField, QByteArray());
        (void)d.ensureItemGUID(id);
    }
    TRecordCardService::writeFields(write, id, request);
    if (m_password.changed) (void)setUserPassword(d, id, m_password.password);
    forgetPassword();
    // Clears what an earlier save may have left when it wrote rights but failed to commit;
    // otherwise afterSave would apply those to this save.
    m_rightsWritten.reset();
    if (m_rightsChanged) {
        if (m_pendingRights.isEmpty())
            (void)d.deleteItemField(id, "rg");
        else
            (void)d.setItemField(id, "rg", m_pendingRights);
        // The pending rights stay pending until afterSave, which follows only a successful save,
        // so a failed one can be repeated without opening the rights dialog again.
        m_rightsWritten = m_pendingRights;
    }
}

void TUsersCardService::afterSave(int64_t id, bool made) {
    TRecordCardService::afterSave(id, made);
    TMiniDB& d = db();
    TUserAuth& auth = userAuth();
    const bool own = id == currentUserID();
    // Has to run before the emergency grants below: for one's own record it replaces the whole
    // rights array in memory and would wipe them out.
    if (m_rightsWritten) {
        if (!m_rightsWritten->isEmpty()) userRightsInUse() = true;
        if (own) {
            auth.Rights = setUserAuthsArray(id, *m_rightsWritten);
            auth.Rights[UserCan_Last_AllesVerboten] = UaNo;
        }
        dropPendingRights();
        m_rightsWritten.reset();
    }
    // Nobody may be locked out of the users card or the settings: while no active user holds
    // the right, the logged-in user holds it in memory.
    QString note;
    // The grant changes only the array in memory; no record is written. If both rights are without
    // a holder, the note reads text 5, CR, text 6, CR, text 7.
    if (usersWithRight(UserCanEditUsers).isEmpty()) {
        auth.Rights[UserCanEditUsers] = UaYesAll;
        note += GetText(5) + QLatin1Char('\r');
    }
    if (usersWithRight(UserCanSettings).isEmpty()) {
        auth.Rights[UserCanSettings] = UaYesAll;
        note += GetText(6) + QLatin1Char('\r');
    }
    // These values describe the logged-in user, so saving someone else's record leaves them alone.
    if (own) {
        shellGlobals().currentUserName = d.getItemFieldW(id, "n");
        semicolonTextToItemList(d.getItemField(id, "cnvks"), auth.HiddenKeySystems);
        semicolonTextToItemList(d.getItemField(id, "cnvb"), auth.HiddenBuildings);
    }
    if (!note.isEmpty()) {
        m_rightsNote = note + GetText(7);
        MsgInfo(m_rightsNote);
    }
}

} // namespace clavora
