#pragma once
// The road from the login page to a working database and back, without widgets: the start of
// the login (client register or not), the opening of the chosen client's database with the
// checks that decide whether it may be written, the user list and the login itself (names
// compared trimmed and upper-cased, the lowest ID first, passwords through the domain's
// password services), the automatic login of a second instance through a single-use token
// file, what the window does for the user after the login, and the logout in its fixed order.
//
// The main window (MainFormLogin.cpp) and the login page (cards/FrameLoginUnit) call these and
// only show the results. The login page implements TLoginPage so that the window reaches it
// without knowing the cards layer.
#include "database/MandantUnit.h"
#include "domain/UnitCV100Passwords.h"
#include "domain/UserAuthUnit.h"
#include "database/TimeBackUnit.h"
#include "foundation/ErrorUnit.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

namespace clavora {

class TMiniDB;
class TPageHost;
class TShellServices;

// The login page's text table ("FrameLogin"): 1 the wrong-login text, 2 the failed automatic
// login, 3..9 why it failed (see autoLoginRefusalText).
namespace FrameLogin {
QString GetText(int number);
} // namespace FrameLogin

// The name written to the journal and shown as the logged-in name when the database has no
// named software users.
inline constexpr char kNoNameUser[] = "NoName";

// ---------------------------------------------------------------------------------------------
// Login state (reset with the other globals)

// True between a successful login and the logout. The logged-in user's ID is currentUserID()
// (0 for the login without users), the name shellGlobals().currentUserName.
bool isLoggedIn();
// The journal reference of the logged-in user ("i=<id>;n=<name>"); '' when nobody is.
const QByteArray& loggedInUserRef();
// Nobody logged in: flag, acting user, name, journal reference.
void clearLoginState();

// ---------------------------------------------------------------------------------------------
// The login page as the window sees it

class TLoginPage {
public:
    virtual ~TLoginPage() = default;
    // Clears the login and shows the client list when there is one: rOk (a client must be
    // chosen, onClientChosen follows), rNoData (no register: open the data path's database at
    // once), rInternalErr (automatic login and import while a client must be chosen: quit).
    virtual TStandardResult startLogin() = 0;
    // After the database was opened: the user list, the automatic login, the start message.
    virtual void prepareUsers() = 0;
    // After a successful login: frees the logo and information areas.
    virtual void freeInfoAreas() = 0;
    // Focuses the name box when it lists users, else the password box.
    virtual void focusLoginField() = 0;
    // Whether the client list shows now (rather than the user list of an opened client).
    virtual bool showsClientList() const = 0;

    // Set by the window.
    std::function<void()> onClientChosen;
    std::function<void()> onAfterLogin;
    std::function<void(bool visible)> onPagesVisible;
};

// ---------------------------------------------------------------------------------------------
// Start of the login

// 15 (rInternalErr) when automatic login and import are both asked while the register has
// clients; 9 (rOk) when the client list is to be shown; 21 (rNoData) without register.
TStandardResult loginStartResult(bool registerHasClients, bool autoLogin, bool autoImport);
// Clears the login, reloads the client register unless "datafile" or "datapath" is given and
// decides as above; the refusal is written to the error log. A client waiting for the next
// login (a sandbox just made) is selected instead and answers rNoData: it is opened at once.
TStandardResult startLoginSession();

// The client list of the register: a column for each of name, text1..3 and path whose title in
// entry 0 is set (without any title: "ID" and "Title"); one row per client from entry 1, with
// the client's index; the row of lastSubscriber (clientNameAndPath) selected, else -1.
struct TClientGrid {
    QStringList titles;
    std::vector<QStringList> rows;
    std::vector<int> clientIndex;
    int selectedRow = -1;
};
TClientGrid buildClientGrid(TMandantInfosArray& clients, const QString& lastSubscriber);
// Makes the register's entry the current client; false for an index outside the register.
bool chooseClient(int clientIndex);

// ---------------------------------------------------------------------------------------------
// Opening the database

enum class TOpenOutcome {
    Opened,        // the database is open (maybe read-only)
    NothingOpened, // no data path and no "datafile": nothing was to be opened
    NotWritable,   // the data folder failed the write test: read-only, nothing opened
    OpenFailed     // the database could not be opened: the program ends
};
struct TOpenReport {
    TOpenOutcome outcome = TOpenOutcome::NothingOpened;
    // The database is in use at this workstation already: opened read-only.
    bool inUseHere = false;
};
// The data-folder settings ("PersonsTerm", "PersonsDeptTerm", "DocPath", "BackupInterval",
// "WebLinks", "AltBlocking", "SomeViews"), a start option of the same name winning.
void applyDataFolderSettings();
// Every running instance of the program is a workstation of its own in the lock list: its
// station name carries the instance tag, whatever "AltBlocking" says (the setting is kept).
void applyStationIdentity();
// Opens the current client's database in mainDB() with its checks and messages: write test of
// the data folder (error text 2, read-only), "datafile" or the data path, the error text 4
// when it fails, read-only with texts 25-27 when this workstation uses it already, the change
// journal outside read-only, sandbox and time travel, the view of the past moment in time
// travel (journal replayed, nothing written), the locksmith database, the minimum-stock flag
// and the key-system names.
TOpenReport openClientDatabase();
// Whether the backup reminder is asked for ("BackupInterval" non-zero).
bool backupReminderWanted();
// Whether the open database's settings record holds "MinStkKeys" (minimum stock of keys).
bool minStockKeysSet();
// The settings page changed the flag (the settings record holds it already).
void setMinStockKeysFlag(bool on);
// Takes the flag from the database's settings record (off without one); done when the
// database opens and at every login, so that the flag is what is stored.
void loadMinStockKeysFlag(TMiniDB& db);
// Whether the database opened last was made by that opening (its first login's steps are due);
// firstLoginStepsDone clears it.
bool openedNewDatabase();
void firstLoginStepsDone();

// ---------------------------------------------------------------------------------------------
// Users and the login

struct TLoginUser {
    int64_t id = 0;
    QString text; // the name, or the ID in decimal when the name is empty
};
// The active software users by ascending ID; sets userRightsInUse() when one holds "rg".
std::vector<TLoginUser> listLoginUsers(TMiniDB& db);
// The users in the order of the name box: by text without regard to case, equal texts by
// ascending ID.
std::vector<TLoginUser> sortedByName(std::vector<TLoginUser> users);
// The entry to select: the automatic user's, else the first whose text equals lastUser without
// regard to case, else 0 (the first of the list as given: the box's first name when the list
// comes in the box's order, see sortedByName); -1 for an empty list.
int preselectedUser(const std::vector<TLoginUser>& users, int64_t autoUserID, const QString& lastUser);

enum class TLoginVerdict {
    LoggedIn,            // a named user
    LoggedInWithoutUser, // the database holds no named user: "NoName"
    Refused
};
struct TLoginDecision {
    TLoginVerdict verdict = TLoginVerdict::Refused;
    int64_t userID = 0;
    QString userName; // as stored
};
// The login rule on mainDB(): the typed name trimmed and upper-cased is looked for among the
// active software users' upper-cased names, the lowest ID first; the password (trimmed) must be
// the user's (checkUserPassword, which rewrites a legacy plain password at once), or be empty
// when tokenUserID is that user (a checked automatic login). Without any named user the login
// goes through without a user. A refusal does not tell whether the name exists.
TLoginDecision decideLogin(const QString& typedName, const QString& password, int64_t tokenUserID);
// Records a login that was not refused: the state, the registry ("Exec"/"Ver", "LastUser"),
// the acting user of the database, the journal reference and the "a=Login" journal entry.
void recordLogin(const TLoginDecision& decision);
// "Benutzername oder Passwort falsch." and, when users may edit users, who they are.
QString wrongLoginText();

// ---------------------------------------------------------------------------------------------
// Automatic login through a single-use token

// A token older than this (seconds) is refused.
inline constexpr int kLoginTokenMaxAgeSeconds = 300;
// The first instance: a new owner-only token file for the user in this run's temporary folder;
// its path, '' when none could be written. Only this path goes on the new instance's command
// line ("autoLogin=<path>").
QString writeLoginToken(int64_t userID);
// Why an automatic login was refused, as the user is told.
enum class TAutoLoginRefusal {
    None,
    KeyFileMissing,  // the key file named is not there
    KeyFileOpen,     // the key file is not a file of this user, or others may read it
    KeyAsText,       // the key itself was given on the command line
    KeyInvalid,      // the key is not (or no longer) a user's: replaced, removed, password changed
    PasswordDiffers, // the token's proof does not match the user's password here
    UserUnknown,     // the token's user is not an active user of this database
    TokenInvalid     // a token that is stale, used, altered or not this program's
};
struct TTokenCheck {
    int64_t userID = 0; // 0: refused
    QString problem;    // why (for the error log; never secrets)
    TAutoLoginRefusal refusal = TAutoLoginRefusal::TokenInvalid;
    // The view of a past moment took the user in for the login: the moment does not hold him.
    bool admittedToView = false;
    bool ok() const { return userID > 0; }
};
// The receiving instance: the file must be a fresh, owner-only token file of a run folder of
// this user, its token matching its name and its user an active software user of db. The file
// is deleted in any case once read.
TTokenCheck checkLoginToken(const QString& tokenFile, TMiniDB& db,
                            TTokenBinding binding = TTokenBinding::UserGuid,
                            const QString& snapshotPath = QString());
struct TAutoLogin {
    bool requested = false; // the "autoLogin" option is given
    int64_t userID = 0;     // the checked user; 0 when refused
    bool readOnly = false;  // the session may not change anything (set in the shell's globals)
    QString problem;        // for the error log
    TAutoLoginRefusal refusal = TAutoLoginRefusal::None;
    bool ok() const { return userID > 0; }
};
// The "autoLogin" option checked against mainDB(): a user's standing login key ("<user
// ID>;<key>", see makeAutoLoginKey), checked against its stored hash; or a token file of a
// first instance. A token of the view of a past state names the user by his ID with a proof
// made from his password hash as the live database file holds it now (a user the moment
// shown lacks is taken into the view, which stays read-only); any other token (the jump from another
// database) must name the user by his GUID with a proof made from his stored password hash,
// and the session is then read-only. The key's text itself is refused (KeyAsText).
TAutoLogin resolveAutoLogin();
// The "autoLogin" start option logs in once, at start: it is pending until the first login
// page has used it (spendAutoLogin), whether it logged anybody in or not; after a logout the
// login page asks as at any other start.
bool autoLoginPending();
void spendAutoLogin();
// The failed automatic login's message (text 2) with its reason; '' for None.
QString autoLoginRefusalText(TAutoLoginRefusal refusal);

// A user's standing login key: a random key shown once when made, of which the user record
// keeps only a hash bound to the user's GUID ("alk" in its ini field, never copied to another
// user or client, see kAutoLoginKeyField); making a new one, revoking it or a new password
// makes an old start option useless. Never a password or anything derived from one.
//
// The start option text "autoLogin=<key file>" of a newly made key for the user (the old one
// replaced), written under the access lock with the user's record reserved; '' when no random
// key can be had, the session is read-only, or the record could not be reserved or written.
QString makeAutoLoginKey(int64_t userID);
// Removes the user's key under the access lock with his record reserved; true when none is
// stored afterwards. A read-only session stores nothing and answers false.
[[nodiscard]] bool revokeAutoLoginKey(int64_t userID);
bool hasAutoLoginKey(TMiniDB& db, int64_t userID);
// The user whose stored hash the "<ID>;<key>" text matches; 0 for any other text.
int64_t checkAutoLoginKey(TMiniDB& db, const QString& text);

// ---------------------------------------------------------------------------------------------
// After the login

// The user's "ViewTab" (at least 4 characters, at most 7 kept, else the current one) and
// "ViewTabMore", the sort settings and the signature-pad switch; for ID 0 (a login without
// users) those of the database's settings record.
void loadUserViewSettings(int64_t userID);
// The tab digits padded: "1" up to 4 characters, then "0" up to 6.
QByteArray paddedViewTab(QByteArray viewTab);
struct TAfterLoginPlan {
    bool showTransferTab = false;
    int firstPage = 0;
};
// The transfer tab shows unless both issue and return are denied or the data is read-only; the
// first page is that of the sticker class (keys for an unknown class).
TAfterLoginPlan planAfterLogin(const TUserAuth& auth, bool readOnly, int stickerClass);
// The rights of the logged-in user (loadUserRights) or, without a user, every right.
void applyUserRights(int64_t userID);

// The pages' steps after a login, in this order: the keys, doors and persons cards (when made)
// leave editing; the handover page (when made) resets its rows; the deadlines page is made and
// searches with its own horizon: with anything due it is shown (its tab too), else the notice
// of its search is hidden; then showHelp gets "index.html" and the handover page's help (when
// made) shows its index. What the deadlines search counted.
struct TAfterLoginPages {
    int32_t dueHoldings = 0;
    bool deadlinesShown = false;
};
TAfterLoginPages runAfterLoginPageSteps(TPageHost& host, const std::function<void(const QString&)>& showHelp);

// ---------------------------------------------------------------------------------------------
// Logout

// The window-only steps of the logout; empty ones are skipped.
struct TLogoutHooks {
    std::function<void()> closeCommonDialog;
    // Ends a running demo tour, so that it does not stay over the login page.
    std::function<void()> stopDemoTour;
    std::function<void()> hideBasket;
    // Empties the basket once the user is logged out: the next user does not find its rows.
    std::function<void()> emptyBasket;
    // Closes the content window's frames; false when one refused.
    std::function<bool(bool force)> closeAllWindowFrames;
    std::function<void()> releasePhotoStore;
};
struct TLogoutOutcome {
    bool loggedOut = false;
    // The program ends instead of going back to the login page (time travel, read-only data,
    // a removed sandbox).
    bool endProgram = false;
};
// The logout in its order: open input (forced: cancelled; else warned and refused), the records
// made in this run forgotten, frames closed, the user's "LastItems" cleared, the pages
// disabled, the database closed (a close that fails keeps the login), the journal written,
// the sandbox question, the state cleared and the data path back at the clients root.
TLogoutOutcome logoutSession(TShellServices& services, bool force, const TLogoutHooks& hooks);

} // namespace clavora
