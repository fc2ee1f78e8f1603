#pragma once
// The rights of the logged-in user. Every editing, handover, print and settings operation asks
// userAuth() first and stops when it answers "denied"; the refusal has then been shown.
//
// A software user (class 1) keeps his rights in the field "rg": the id-bound coded form
// (idBoundEncode with the low 32 bits of the user's ID, not scrambled) of up to 13 bytes, byte
// n being the TUserAuthorisation (0..3) of right n-1. "cnvks" and "cnvb" list the key systems
// and buildings hidden from the user (";"-separated IDs); "l8" lists the user's key cabinets.
#include "database/ItemListUnit.h"
#include "database/TypesUnit.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

namespace clavora {

class TMiniDB;

// One value per right.
enum TUserAuthorisation : int32_t {
    UaNotDef = 0,         // nothing stored for the right: denies
    UaNo = 1,             // denied
    UaYesAll = 2,         // granted (for a cabinet-scoped right: for all key cabinets)
    UaAssignedCabinet = 3 // granted for records kept in a key cabinet assigned to the user
};

// The rights in their stored order. Only keys and the four handover rights may take
// UaAssignedCabinet. Index 12 is held by nobody: the answer for operations no right covers.
enum TUserAuthIndex : int32_t {
    UserCanEditPersons = 0,
    UserCanEditKeys = 1,
    UserCanEditDoors = 2,
    UserCanEditSystems = 3,
    UserCanEditUsers = 4,
    UserCanKeyIssue = 5,
    UserCanKeyReturn = 6,
    UserCanKeyLost = 7,
    UserCanKeyOrder = 8,
    UserCanSettings = 9,
    UserCanTextSettings = 10,
    UserCanPrint = 11,
    UserCan_Last_AllesVerboten = 12
};
constexpr int kUserAuthCount = 13;

using TUserAuthsArray = std::array<TUserAuthorisation, kUserAuthCount>;

class TUserAuth {
public:
    // Every right UaNo; no hidden key systems or buildings.
    TUserAuth();

    TUserAuthsArray Rights;
    TItemList HiddenKeySystems;
    TItemList HiddenBuildings;

    // Every right := value, then index 12 := UaNo.
    void setAll(TUserAuthorisation value);
    // isDeniedFor(right, 0, false).
    bool isDenied(TUserAuthIndex right) const;
    // THE rights check of the program: every write path, handover, print and settings change
    // calls it (directly or through isDenied / isDeniedForAny) before it acts. True when
    // denied. In this order: a restricted database state refuses every right below
    // UserCanPrint with the state text (shown even when silent); a value other than UaYesAll
    // or UaAssignedCabinet refuses; a read-only program (read-only data or a past state)
    // refuses; UaAssignedCabinet with an item refuses unless one of the item's cabinets ("l8")
    // is one of the logged-in user's. A refusal shows the right's message unless silent.
    bool isDeniedFor(TUserAuthIndex right, int64_t item, bool silent) const;
    // Whether the check would let the logged-in user act now (for the item when given): the
    // quiet form of isDeniedFor, which greys what would refuse after a click. Asks nothing and
    // shows nothing, the database's state included.
    bool grants(TUserAuthIndex right, int64_t item = 0) const;
    // No or an empty list: isDenied. Else isDeniedFor each item (not silent) in list order up
    // to the first refusal (true).
    bool isDeniedForAny(TUserAuthIndex right, const TItemList* items) const;
    // For a run that may write records of every key cabinet (a tool, an import): isDenied,
    // and a right limited to the assigned cabinets refuses too (UnitCV100 text 145 unless
    // silent), since the run would write records outside them.
    bool isDeniedForEveryRecord(TUserAuthIndex right, bool silent) const;
    // Whether the right covers that cabinet: UaYesAll always, UaAssignedCabinet when the
    // cabinet is one of the logged-in user's. No message, no database-state check.
    bool allowedForCabinet(TUserAuthIndex right, int64_t cabinet) const;
    // True when one of the cabinets is in the logged-in user's "l8"; false for none or empty.
    static bool hasAnyOfCabinets(const TItemList* cabinets);
};

// The check with a possibly missing rights object: nullptr is denied without a message.
bool isDeniedFor(const TUserAuth* auth, TUserAuthIndex right, int64_t item, bool silent);

// The logged-in user's rights (all UaNo until the first login fills them).
TUserAuth& userAuth();
// Set when at least one active user record holds a rights string (by the login page) or when
// the users card saves one. Without it every user may do everything.
bool& userRightsInUse();

// Decodes a stored rights string: all entries UaNotDef, then byte n (1..13) gives entry n-1
// when it is 0..3. An empty string gives all UaNotDef; one that does not decode shows
// "Error in setUserAuthsArray() / decrypt" and gives all UaNotDef. The bound user ID is not
// checked.
TUserAuthsArray setUserAuthsArray(int64_t userID, const QByteArray& rights);
// The stored form of the rights for that user (what the rights dialog writes into "rg").
QByteArray rightsToString(int64_t userID, const TUserAuthsArray& rights);
// The names of the active users (ascending ID) whose rights give UaYesAll for the right,
// joined by CR; '' when none.
QString usersWithRight(TUserAuthIndex right);
// Whether the user is the only active user holding the right at UaYesAll: a change that takes
// it from him (deleting him, lowering it) would leave nobody holding it.
bool isLastHolderOfRight(int64_t userID, TUserAuthIndex right);
// Whether any active user of db holds the right for all records.
bool anyHolderOfRight(TMiniDB& db, TUserAuthIndex right);
// The right that guards a key movement; UserCan_Last_AllesVerboten for a mode no right covers.
TUserAuthIndex authIndexOfTransferMode(TransferModeType mode);

// After a login: fills userAuth() for that user. With rights in use, his decoded "rg"
// (index 12 stays UaNo), else UaYesAll everywhere; UserCanEditUsers and UserCanSettings are
// granted while no user holds them at UaYesAll; the hidden lists from "cnvks" and "cnvb".
void loadUserRights(int64_t userID);

} // namespace clavora
