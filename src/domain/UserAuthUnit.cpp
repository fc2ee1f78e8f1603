/*
 * Keeps the rights of the logged-in user and answers whether an action is refused. After login
 * loadUserRights fills the one global TUserAuth from the user's record, or grants everything when
 * rights are not in use; userRightsInUse() must therefore be set before. The isDenied family and
 * grants() go through the one decision in refusalOf and differ in what they show, while
 * allowedForCabinet reads the table alone. Stored rights are decoded by setUserAuthsArray, which
 * the searches for holders of a right use for each user as well.
 */
#include "domain/UserAuthUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/StrToolsUnit.h"
#include "platform/GlobalResets.h"

#include <algorithm>
#include <memory>

namespace clavora {

namespace {

// Item and user are both linked to cabinets under this kind; a right limited to assigned cabinets
// compares the two sets of links.
constexpr int kUserCabinetsKind = rcKeyCabinet;

std::unique_ptr<TUserAuth>& authSlot() {
    static std::unique_ptr<TUserAuth> auth = std::make_unique<TUserAuth>();
    return auth;
}

bool g_rightsInUse = false;

void resetUserAuth() {
    // The old object is destroyed here, so a reference from userAuth() must not be kept across a
    // reset.
    authSlot() = std::make_unique<TUserAuth>();
    g_rightsInUse = false;
}

const platform::GlobalResetRegistrar g_reset("domain.UserAuth", resetUserAuth);

bool validRight(TUserAuthIndex right) {
    return right >= 0 && right < kUserAuthCount;
}

void showRefusal(TUserAuthIndex right) {
    switch (right) {
    case UserCanEditUsers: {
        QString text = UnitCV100::GetText(42);
        const QString holders = usersWithRight(UserCanEditUsers);
        // Names the users who hold the right, so the refused user knows whom to ask; the block is
        // left out when there are none.
        if (!holders.isEmpty()) text += QStringLiteral("\r\r") + UnitCV100::GetText(64) + u'\r' + holders;
        MsgError(text);
        return;
    }
    case UserCanKeyIssue:
    case UserCanKeyReturn:
    case UserCanKeyLost:
    case UserCanKeyOrder:
        MsgError(UnitCV100::GetText(65));
        return;
    case UserCanPrint:
        MsgError(UnitCV100::GetText(66));
        return;
    // Refused without a word; authIndexOfTransferMode gives this index for a movement that has no
    // right of its own.
    case UserCan_Last_AllesVerboten:
        return;
    default:
        MsgError(UnitCV100::GetText(42));
        return;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TUserAuth

TUserAuth::TUserAuth() {
    // A new object refuses everything until loadUserRights has run.
    Rights.fill(UaNo);
}

void TUserAuth::setAll(TUserAuthorisation value) {
    Rights.fill(value);
    // This entry stands for "always forbidden" and must stay UaNo even when everything else is
    // granted.
    Rights[UserCan_Last_AllesVerboten] = UaNo;
}

bool TUserAuth::isDenied(TUserAuthIndex right) const {
    // Item 0 names no record, so a right limited to assigned cabinets passes here; cabinets are
    // compared only when an item is given.
    return isDeniedFor(right, 0, false);
}

bool TUserAuth::isDeniedFor(TUserAuthIndex right, int64_t item, bool silent) const {
    return clavora::isDeniedFor(this, right, item, silent);
}

namespace {
// The two refusals are kept apart because they are reported differently: isDeniedFor shows the
// database state even to a silent caller, a missing right only to one that is not silent.
enum class TRefusal { None, DatabaseState, Right };

// The one decision of the rights check, without a word shown.
TRefusal refusalOf(const TUserAuth& auth, TUserAuthIndex right, int64_t item) {
    // The numeric order of the rights matters below: those before UserCanPrint are refused in
    // every load state but the normal one.
    TMiniDB& db = mainDB();
    // A database that did not load, or one that must not be written, refuses every change
    // with its state text; printing what is shown stays possible.
    if (db.loadState() != lsNormal && right < UserCanPrint) return TRefusal::DatabaseState;
    // There is no range check here; both callers ask validRight() first.
    const TUserAuthorisation value = auth.Rights[right];
    bool denied = value == UaNotDef || value == UaNo || right == UserCan_Last_AllesVerboten;
    if (shellGlobals().readOnly || db.loadState() == lsTimeTravel) denied = true;
    // One shared cabinet is enough: an item linked to cabinets 5 and 8 is open to a user linked to
    // 8. An item without a cabinet is refused.
    if (!denied && item != 0 && value == UaAssignedCabinet) {
        TItemList cabinets;
        db.getItemLinks(item, kUserCabinetsKind, cabinets);
        denied = !TUserAuth::hasAnyOfCabinets(&cabinets);
    }
    return denied ? TRefusal::Right : TRefusal::None;
}
} // namespace

bool isDeniedFor(const TUserAuth* auth, TUserAuthIndex right, int64_t item, bool silent) {
    // A missing object or an index out of range is refused without a message.
    if (!auth || !validRight(right)) return true;
    switch (refusalOf(*auth, right, item)) {
    case TRefusal::None:
        return false;
    case TRefusal::DatabaseState:
        MsgError(mainDB().getDBStateText());
        return true;
    case TRefusal::Right:
        // A refused right shows its own message, also when only the read-only state refused it
        // (the window told the user at the start that changes are switched off for now).
        if (!silent) showRefusal(right);
        return true;
    }
    return true;
}

bool TUserAuth::grants(TUserAuthIndex right, int64_t item) const {
    // The silent counterpart of isDeniedFor: it shows nothing, not even the database state, and is
    // also false in a session that only looks.
    return validRight(right) && !sessionOnlyLooks() && refusalOf(*this, right, item) == TRefusal::None;
}

bool TUserAuth::isDeniedForAny(TUserAuthIndex right, const TItemList* items) const {
    // Without items the right itself is asked, so an empty selection is not granted by default.
    // With items the first refusal ends the loop, and the user sees one message rather than one
    // per item.
    if (!items || items->count() == 0) return isDenied(right);
    for (const int64_t item : *items) {
        if (isDeniedFor(right, item, false)) return true;
    }
    return false;
}

bool TUserAuth::isDeniedForEveryRecord(TUserAuthIndex right, bool silent) const {
    // Comes first because it also rejects an index out of range before Rights is read with it.
    if (isDeniedFor(right, 0, silent)) return true;
    // A right limited to assigned cabinets passed the check above, as no item was named, but
    // cannot cover every record; it gets its own message.
    if (Rights[right] != UaAssignedCabinet) return false;
    if (!silent) MsgError(UnitCV100::GetText(145));
    return true;
}

// Goes by the table and the user's links only; the load state and the read-only mode are not
// looked at. UaYesAll is true even for cabinet 0, while a limited right needs a real cabinet.
bool TUserAuth::allowedForCabinet(TUserAuthIndex right, int64_t cabinet) const {
    if (!validRight(right)) return false;
    switch (Rights[right]) {
    case UaYesAll:
        return true;
    case UaAssignedCabinet:
        return cabinet > 0 && mainDB().isLinkedTo(currentUserID(), kUserCabinetsKind, cabinet);
    default:
        return false;
    }
}

bool TUserAuth::hasAnyOfCabinets(const TItemList* cabinets) {
    if (!cabinets || cabinets->count() == 0) return false;
    const int64_t user = currentUserID();
    if (user <= 0) return false;
    TMiniDB& db = mainDB();
    for (const int64_t cabinet : *cabinets) {
        if (cabinet > 0 && db.isLinkedTo(user, kUserCabinetsKind, cabinet)) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// The global state

TUserAuth& userAuth() {
    return *authSlot();
}

// Handed out as a reference so that it can be set from outside; a change takes effect on the
// rights only with the next loadUserRights.
bool& userRightsInUse() {
    return g_rightsInUse;
}

// ---------------------------------------------------------------------------------------------
// Rights strings

TUserAuthsArray setUserAuthsArray(int64_t /*userID*/, const QByteArray& rights) {
    TUserAuthsArray result;
    // Everything starts as UaNotDef, which the check treats as refused. An empty or undecodable
    // string therefore grants nothing.
    result.fill(UaNotDef);
    if (rights.isEmpty()) return result;
    QByteArray plain = rights;
    // Bound ID 0: a record copied to another ID keeps its rights.
    if (!idBoundDecode(0, plain, false)) {
        MsgError(QStringLiteral("Error in setUserAuthsArray() / decrypt"));
        return result;
    }
    // A shorter string is accepted: with 5 codes the first 5 rights are set and the rest stay
    // UaNotDef. Surplus bytes are ignored, and so is a code above UaAssignedCabinet.
    const qsizetype n = std::min<qsizetype>(plain.size(), kUserAuthCount);
    for (qsizetype i = 0; i < n; ++i) {
        const auto code = static_cast<uint8_t>(plain[i]);
        if (code <= UaAssignedCabinet) result[static_cast<size_t>(i)] = static_cast<TUserAuthorisation>(code);
    }
    return result;
}

QByteArray rightsToString(int64_t userID, const TUserAuthsArray& rights) {
    // Byte i belongs to right i, so the order of the rights is the stored format: moving one would
    // change the meaning of strings already saved.
    QByteArray plain(kUserAuthCount, '\0');
    for (int i = 0; i < kUserAuthCount; ++i) {
        const int32_t v = rights[static_cast<size_t>(i)];
        plain[i] = static_cast<char>(v >= UaNotDef && v <= UaAssignedCabinet ? v : UaNotDef);
    }
    QByteArray out;
    // Only the low 32 bits of the ID are used: 4294967301 is bound as 5.
    idBoundEncode(out, static_cast<uint32_t>(static_cast<uint64_t>(userID) & 0xFFFFFFFFu), plain, false);
    return out;
}

QString usersWithRight(TUserAuthIndex right) {
    if (!validRight(right)) return QString();
    TMiniDB& db = mainDB();
    TItemList users;
    if (!db.fillActiveItemsOfClass(rcUser, users)) return QString();
    QStringList names;
    for (const int64_t user : users) {
        const QByteArray stored = db.getItemField(user, "rg");
        if (stored.isEmpty()) continue;
        // Only the unlimited right counts; a user who has it just for assigned cabinets is not
        // named. The same holds for the two searches below.
        if (setUserAuthsArray(user, stored)[static_cast<size_t>(right)] == UaYesAll) {
            names << QString::fromUtf8(db.getCachedName(user));
        }
    }
    return names.join(u'\r');
}

bool isLastHolderOfRight(int64_t userID, TUserAuthIndex right) {
    if (userID <= 0 || !validRight(right)) return false;
    TMiniDB& db = mainDB();
    if (!db.isItemActive(userID)) return false;
    TItemList users;
    if (!db.fillActiveItemsOfClass(rcUser, users)) return false;
    bool holds = false;
    for (const int64_t user : users) {
        const QByteArray stored = db.getItemField(user, "rg");
        if (stored.isEmpty() || setUserAuthsArray(user, stored)[static_cast<size_t>(right)] != UaYesAll)
            continue;
        // Another holder settles the question at once. If users 3 and 7 both hold the right, the
        // answer is false for either; if only 3 does, it is true for 3.
        if (user != userID) return false;
        holds = true;
    }
    return holds;
}

// Takes the database as a parameter, so one other than mainDB() can be asked, and stops at the
// first holder.
bool anyHolderOfRight(TMiniDB& db, TUserAuthIndex right) {
    if (!validRight(right)) return false;
    TItemList users;
    if (!db.fillActiveItemsOfClass(rcUser, users)) return false;
    for (const int64_t user : users) {
        const QByteArray stored = db.getItemField(user, "rg");
        if (!stored.isEmpty() && setUserAuthsArray(user, stored)[static_cast<size_t>(right)] == UaYesAll) return true;
    }
    return false;
}

TUserAuthIndex authIndexOfTransferMode(TransferModeType mode) {
    switch (mode) {
    case tmOrder:
    case tmDamaged:
        return UserCanKeyOrder;
    case tmIssue:
        return UserCanKeyIssue;
    case tmReturn:
        return UserCanKeyReturn;
    case tmLost:
    case tmFound:
        return UserCanKeyLost;
    default:
        // Any other movement maps to the index that is always refused.
        return UserCan_Last_AllesVerboten;
    }
}

// ---------------------------------------------------------------------------------------------
// After login

void loadUserRights(int64_t userID) {
    TMiniDB& db = mainDB();
    TUserAuth& auth = userAuth();
    if (userRightsInUse()) {
        auth.Rights = setUserAuthsArray(userID, db.getItemField(userID, "rg"));
        // The stored string may carry a value for this entry too, so it is put back to UaNo after
        // loading.
        auth.Rights[UserCan_Last_AllesVerboten] = UaNo;
    } else {
        auth.setAll(UaYesAll);
    }
    // Nobody may lock everybody out of the user administration or the settings.
    if (usersWithRight(UserCanEditUsers).isEmpty()) auth.Rights[UserCanEditUsers] = UaYesAll;
    // Changes the rights in memory only; the user's "rg" is not written.
    if (usersWithRight(UserCanSettings).isEmpty()) auth.Rights[UserCanSettings] = UaYesAll;
    // The hidden key systems and buildings are loaded whether or not rights are in use.
    semicolonTextToItemList(db.getItemField(userID, "cnvks"), auth.HiddenKeySystems);
    semicolonTextToItemList(db.getItemField(userID, "cnvb"), auth.HiddenBuildings);
}

} // namespace clavora
