#pragma once
// The client register: one installation keeps the databases of several clients, each in a
// data folder of its own below (or away from) the clients root. The register lists them; it
// is read from "automaticRegister.csv" in the clients root and optionally from a second,
// shared register file named by the setting "MultiSubscriber".
//
// Register file: text lines in Windows-1252 with CR LF (a register holding characters that
// Windows-1252 lacks is written as UTF-8 with a byte-order mark, which reading honours).
// Line 0 is empty when the program writes it and always skipped when read; line 1 is the title
// entry; client entries follow. A line holds six TAB-separated fields: name, text1, text2,
// text3, path (as stored: absolute, or relative to the clients root) and the sandbox flag
// "1" or "0". Fields are trimmed of characters with codes 32 and below when read; a field that
// begins with a quote is read as a quoted CSV field (see clientRegisterLine). A file may
// also be semicolon-separated CSV; it is read as such and rewritten with TAB.
//
// Paths from a register are resolved and checked before the program uses them
// (clientDataPath): a relative path must stay inside the clients root, also through symbolic
// links; a path with characters not allowed in file names is refused.
#include "database/ItemListUnit.h"
#include "foundation/ErrorUnit.h"
#include "foundation/SLUnit.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace clavora {

constexpr int kMaxClientNameLength = 31;
inline constexpr char kClientRegisterFileName[] = "automaticRegister.csv";
// A register file larger than this is not read (and so never written over).
constexpr int64_t kMaxClientRegisterBytes = 4 * 1024 * 1024;

struct TMandantInfoRec {
    QByteArray name;  // at most 31 characters, Windows-1252
    QByteArray text1; // the client's title shown in lists (Windows-1252)
    QByteArray text2;
    QByteArray text3;
    QString path;                    // the data folder as stored: absolute or relative to the clients root
    bool fromSecondRegister = false; // read from (and written back to) the second register
    bool sandbox = false;            // a sandbox copy

    bool operator==(const TMandantInfoRec&) const = default;
};

// Entry 0 is the title entry (empty name, text1 "Title") when built from register files.
using TMandantInfosArray = std::vector<TMandantInfoRec>;

// ---------------------------------------------------------------------------------------------
// Module state (resetMandantUnit clears it all)

// The clients root folder with a trailing '/', '' until determineClientsRoot found one.
QString& gClientsRoot();
// Set when the root was created in this run.
bool& gClientsRootCreated();
// The second register file ("MultiSubscriber" setting); '' when not configured.
QString& gMultiSubscriberPath();
// The register in memory.
TMandantInfosArray& gClientRegister();
// The current client (a copy of its entry), or none.
std::optional<TMandantInfoRec>& gCurrentClient();
// The client the next login opens without a client list (a sandbox just made); taken by it.
std::optional<TMandantInfoRec>& gClientForNextLogin();
void resetMandantUnit();

// A second register given as a spreadsheet (".xls*", ".ods*") is read through this reader:
// the sheet's rows as lines, each cell followed by a TAB; false when the file cannot be
// opened. The output layer installs it; without one such a register reads as rCannotOpenFile.
using TSpreadsheetLinesReader = std::function<bool(const QString& fileName, TStringList& lines)>;
TSpreadsheetLinesReader setSpreadsheetLinesReader(TSpreadsheetLinesReader reader); // returns the previous one

// ---------------------------------------------------------------------------------------------
// Names and folders

// At most 31 characters, each one of '-', '.', '0'-'9', 'A'-'Z', 'a'-'z' or a Windows-1252
// byte from 192 to 255; an empty name is valid.
bool isValidClientName(const QByteArray& name);
// "Data", or "Data-" + name for a named client; '' for an invalid name.
QString clientDataFolderName(const TMandantInfoRec& client);
// The client's data folder with a trailing '/': its stored path resolved against the clients
// root ('\' read as a delimiter, "." and ".." segments resolved), the root itself for an empty
// path. '' when the result is not an absolute path or fails the checks at the top of this file.
QString clientDataPath(const TMandantInfoRec& client);
// The data path + the sub-folder name (one leading and one trailing '\' or '/' dropped) +
// "-" + the client's name for a named client, with a trailing '/'; the data path alone when
// the sub-folder name is empty; '' without data path, for an invalid client name or a
// sub-folder name that is not a plain folder name.
QString clientDataSubPath(const TMandantInfoRec& client, const QString& subFolder);
// Creates clients root + "Sandbox yyyy-mm-dd hh.nn.ss/" (local time) and returns it; '' when
// no clients root is known, the folder exists already or cannot be created.
QString newSandboxFolder();

// ---------------------------------------------------------------------------------------------
// Register

// The name, a TAB and the client's path made absolute against the clients root (the root for
// an empty path); '' for no record.
QString clientNameAndPath(const TMandantInfoRec* client);
// name TAB text1 TAB text2 TAB text3 TAB path as stored TAB "1" or "0". So that every field
// reads back as it was, a TAB or line break inside a field becomes a blank, and a field that
// begins with a double or single quote is written in double quotes, inner ones doubled.
QString clientRegisterLine(const TMandantInfoRec& client);
// The second register's path, or clients root + "automaticRegister.csv"; '' without a root.
QString clientRegisterPath(bool secondRegister);

// Reads one register file into the array: rFileNotFound without a path; a spreadsheet without
// reader rCannotOpenFile; a failed load the loader's code (rFileReadErr for an oversized file).
// The first line used is 1 for an empty array, else 2 (a further file's title is not taken
// again); empty lines and, from line 2, lines with an invalid name are skipped; a longer title
// name is cut to 31 characters and then trimmed. An array left with the title alone is emptied.
TStandardResult loadClientRegister(bool secondRegister, TMandantInfosArray& clients);
// Empties the register and the current client, reads the second register, then the root's;
// when only the root's register gave entries, the default entry is added.
void reloadClientRegister();
// Writes one register file: an empty line, the title entry (entry 0), then every entry from 1
// whose second-register flag equals the file's kind. False without a path; a spreadsheet
// file is refused with the message "An Excel file cannot be saved.". The root's register
// with fewer than 2 entries is deleted instead (true when that succeeded). The new file
// replaces the old one only once it is complete.
bool saveClientRegister(const TMandantInfosArray& clients, bool secondRegister);
// Adds the record to that register file (title first when the file has no entries) and writes
// it; true only when written. A file that did not read (other than not existing) is left alone.
// A written file is read again into the register the program holds (the current client kept),
// also where a start option named the data folder and the register was not read at login.
bool addClientToRegister(const TMandantInfoRec& client, bool secondRegister);
// Whether this run wrote a register file (added or removed a client).
bool clientRegisterWrittenThisRun();
// Removes the entry whose name-and-path text equals the record's and writes the file (read
// again as above). True when the file does not exist, holds no clients or lacks the entry.
bool removeClientFromRegister(const TMandantInfoRec& client, bool secondRegister);
// Compares the upper-cased name-and-path text with every entry from index 1: a match gives
// its index and false; else a copy is appended (index: its position) and true.
bool addClientIfMissing(const TMandantInfoRec& client, TMandantInfosArray& clients, int& index);
// Adds the title entry (text1 "Title").
void addClientTitleEntry(TMandantInfosArray& clients);
// The title entry when the array is empty, then the entry of the original database (no name,
// no path, text1 "Original-Datenbank").
void addDefaultClientEntry(TMandantInfosArray& clients);
// Makes the client current: a copy becomes gCurrentClient and its data folder
// (clientDataPath) the program's data folder through setDataFolder, which points the
// data-folder ini at that folder and applies its key settings. False, with nothing changed,
// when the client has no usable data path; else setDataFolder's result.
bool selectClient(const TMandantInfoRec& client);
// Registers a sandbox copy of the current client in the root's register (text1 + " " +
// "SANDKASTEN", the sandbox folder as path, sandbox set) and, when that worked, stores its
// name-and-path text as the user's registry value "LastSubscriber" and makes it the client
// the next login opens (gClientForNextLogin).
bool registerSandboxClient(const QString& sandboxPath);

// Finds the clients root (nothing happens when one is known); true when one is known
// afterwards. In this order: the start options "datapath" (a folder; with dataFileRequired
// only when it holds "Data.ada") and "datafile" (its folder; with dataFileRequired only when
// the file exists), both with "*UserName*" expanded and made absolute against the program
// folder; the data folder of the program settings (created when createAllowed); an existing
// "Tarvo/Clavora/Data/" holding "Data.ada" under the common, then the user's application
// data folder; the default data folder beside the ini file; with createAllowed, that folder
// under the first of those application data folders that accepts a test file (created,
// gClientsRootCreated set). The folders come from IniRoots() (ScopedIniRoots in tests).
bool determineClientsRoot(bool dataFileRequired, bool createAllowed);

// ---------------------------------------------------------------------------------------------
// Item relation queries
//
// Read-only questions over the links of a locking system's records. A link list "l" + k of an
// item holds the linked items of class k: l2 buildings (the first one is the item's building),
// l3 doors, l4 keys, l6 cylinders, l7 locking groups, l11 children, l14 key bunches. A general
// master key is a key whose "kt" is "5"; its "ks" names the key system it opens completely.
// The lists are new and ordered as the links are (first occurrences kept).

class TMiniDB;

// The key system ("ks" above 0) of a general master key; 0 for any other item.
int64_t masterKeySystemOf(TMiniDB& db, int64_t item);
// The item's children (l11), then the item itself when withSelf; empty for item 0.
std::unique_ptr<TItemList> childItemsOf(TMiniDB& db, int64_t item, bool withSelf);
// The item's l4.
std::unique_ptr<TItemList> linkedKeysOf(TMiniDB& db, int64_t item);
// The item's l4; withBunches adds its l14, or with expandBunches the keys of those bunches
// (without repetitions).
std::unique_ptr<TItemList> keysOfItem(TMiniDB& db, int64_t item, bool withBunches, bool expandBunches);
// A general master key: every door of its key system. Otherwise the key's l3 and the doors
// of every cylinder it closes directly or through groups.
std::unique_ptr<TItemList> doorsOpenedByKey(TMiniDB& db, int64_t key);
// The doors opened by the bunch's keys.
std::unique_ptr<TItemList> doorsOpenedByBunch(TMiniDB& db, int64_t bunch);
// doorsOpenedByBunch for a key bunch (class 14), else doorsOpenedByKey.
std::unique_ptr<TItemList> doorsOpenedBy(TMiniDB& db, int64_t item);
// Every active door whose "ks" is the key system, or whose first cylinder's "ks" is; empty
// for a key system below 1.
std::unique_ptr<TItemList> doorsOfKeySystem(TMiniDB& db, int64_t keySystem);
// Appends the cylinder's l3 and removes repetitions.
void addDoorsOfCylinder(TMiniDB& db, int64_t cylinder, TItemList& list);
// With direct the item's l6; with throughGroups the l6 of every group in the item's l7 and,
// in turn, of their l7 groups, each group visited once (cycles of groups end).
std::unique_ptr<TItemList> cylindersClosedBy(TMiniDB& db, int64_t item, bool direct, bool throughGroups);
// By the item's class: a building's l3, a door itself, the doors a key or key bunch opens,
// a cylinder's l3, the doors of a group's cylinders (sub-groups included); else empty.
std::unique_ptr<TItemList> doorsRelatedTo(TMiniDB& db, int64_t item);
// The first buildings of the doors that the person's keys (bunches expanded) relate to,
// once each; nullptr when the person has no keys.
std::unique_ptr<TItemList> buildingsOfPersonKeys(TMiniDB& db, int64_t person);
// False for person 0 or no or an empty building list; else whether one of
// buildingsOfPersonKeys is in the list.
bool personKeysReachBuildings(TMiniDB& db, int64_t person, const TItemList* buildings);
// False for item 0 or no list; else whether the item's first building is in the list.
bool isBuildingInList(TMiniDB& db, int64_t item, const TItemList* buildings);
// The "all" value of the building filters.
constexpr int64_t kAllBuildings = 0x7FFFFFFF;
// The tested items are the person itself (class 5) or the doors related to the item; true
// when the first building of one of them (0 without) equals building (kAllBuildings counts
// as 0) or is in the list when one is given.
bool isInBuildingSet(TMiniDB& db, int64_t item, int64_t building, const TItemList* buildings);
// The user setting "stic" (the logged-in user's, else the settings item's); 4 without an
// open database or when it is missing, not a number or 0.
int32_t getStickerSetting(TMiniDB* db);

} // namespace clavora
