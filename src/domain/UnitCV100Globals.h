#pragma once
// The domain's shared state: the open client database, the locksmith database, the names of
// the key systems, the records made in this run and the logged-in user's name and settings,
// together with the domain's numbered text table. Every service of the domain layer (display
// texts, words, settings, key systems, relations, stock, passwords, rights, sandbox copies)
// reads and writes the state through shellGlobals().
//
// The state is one object. A test that plays two workstations keeps two of them and switches
// between them with TUseShellGlobals; the test listener puts the default one back to its start
// after every test.
#include "database/ItemListUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/ParamsUnit.h"
#include "foundation/SLUnit.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>

namespace clavora {

class TMiniDB;

// ---------------------------------------------------------------------------------------------
// The text table of the domain ("UnitCV100")

namespace UnitCV100 {
// The entry translated into the interface language, "#13#" as a line break; '' for a number
// without text.
QString GetText(int number);
TLngStrRec GetTextRec(int number);
// GetText with every "%1" replaced by arg.
QString GetTextFmt(int number, const QString& arg);
} // namespace UnitCV100

// ---------------------------------------------------------------------------------------------
// Key-system numbers

constexpr int kMaxKeySystemSlot = 500;
// 501..1001: no key system; 1001 stands in lists for the chosen building's own key system.
constexpr int64_t kBuildingKeySystemBase = 1001;
// Every key system, in filter lists.
constexpr int64_t kAllKeySystems = 2147483647;

// ---------------------------------------------------------------------------------------------
// The shared state

struct TShellGlobals {
    TShellGlobals();
    ~TShellGlobals();
    TShellGlobals(const TShellGlobals&) = delete;
    TShellGlobals& operator=(const TShellGlobals&) = delete;

    // The open client database: made here (not opened), opened by openMainDatabase.
    std::unique_ptr<TMiniDB> mainDB;
    // The second database of locksmith records; none until opened.
    std::unique_ptr<TMiniDB> locksmithDB;
    // Names of key systems 1..500; slot 0 stays empty.
    std::array<QString, kMaxKeySystemSlot + 1> keySystemNames;
    // Filter entries "alle von <name>" with the key-system number as object (sorted, equal
    // texts once).
    TStringList allOfKeySystemList;
    // Records made by this workstation in this run: filters show them even when the user's
    // hidden key systems or buildings would hide them.
    TItemList createdItems;

    bool remindMode = false;
    bool timeTravelMode = false;
    QDateTime timeTravelDate;
    bool sandboxMode = false;
    // The program shows the data read-only: a database opened read-only or a past state.
    bool readOnly = false;
    // The user a view of the past took in for his login though the moment shown does not hold
    // him (made later, or deleted then); the view's lists of users leave him out. 0: none.
    int64_t viewGuestUserID = 0;
    // The login name of the logged-in user (its ID is the main database's acting user).
    QString currentUserName;
    // The configured words for persons and departments (German source texts; '' when none).
    QString personsTerm;
    QString deptTerm;
    // The configured documents folder ('' when none).
    QString documentsFolder;
    // The two plain log files ('' switches a log off).
    QString errorLogFile;
    QString successLogFile;
    PackedDate loginDate = 0;
    // Letters of switched-on optional views (at most 7).
    QByteArray someViews;
    // Form template files 1..5 (slot 0 is never loaded).
    std::array<QString, 6> formTemplates;
    // Program settings read at start: signature pads may be used, the install entry of the
    // menu may be shown, the import dialogs' default folder.
    bool sigPadEnabled = true;
    bool menuInstallEnabled = true;
    QString importPath;
    // The locking plan's column code in force: the database's, replaced at login by the
    // logged-in user's own when he has one.
    QByteArray planView;
};

// The state in force.
TShellGlobals& shellGlobals();
// The open client database of the state in force (always exists; maybe not opened).
TMiniDB& mainDB();
// The logged-in user's record ID (0: nobody): the main database's acting user.
int64_t currentUserID();
// The program only looks at the data (opened read-only, or a view of the past): no editing is
// offered.
bool sessionOnlyLooks();
// A software user the data shown holds: not the user a view of the past took in for the login.
bool isUserOfShownData(int64_t id);

// Puts the given state in force for a scope (a second workstation in a test).
class [[nodiscard]] TUseShellGlobals {
public:
    explicit TUseShellGlobals(TShellGlobals& globals);
    ~TUseShellGlobals();
    TUseShellGlobals(const TUseShellGlobals&) = delete;
    TUseShellGlobals& operator=(const TUseShellGlobals&) = delete;

private:
    TShellGlobals* m_previous;
};

// Puts the default state back to its start: a new, unopened main database and no setup of
// new main databases (the start installs the display builders again).
void resetShellGlobals();
// Called with the new main database after resetShellGlobals and for every TShellGlobals made:
// the display-text unit installs its builders through it.
using TMainDBSetup = void (*)(TMiniDB& db);
void setMainDBSetup(TMainDBSetup setup);

// ---------------------------------------------------------------------------------------------
// Key-system names (the rest of the key-system services: UnitCV100KeySystems.h)

// 1..500 the slot's name; above 1001 the display name of building (number - 1001); else ''.
QString keySystemName(int64_t number);
// The name of the number in the item's "ks" ('' when absent or not above 0).
QString keySystemNameOfItem(int64_t id);

// ---------------------------------------------------------------------------------------------
// Small helpers several services share

// The text's 64-bit value when it is a valid number above 0, else 0.
int64_t positiveInt64OrZero(QByteArrayView text);
// Clears the list, then appends every ";"-separated piece that reads as a 32-bit integer
// above 0 (others skipped); the capacity is trimmed to the count.
void semicolonTextToItemList(QByteArrayView text, TItemList& list);
// The error "access to the database file is blocked by another user" (text 27); nothing
// while the program ends.
void showFileAccessBlocked();

} // namespace clavora
