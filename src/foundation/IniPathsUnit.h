#pragma once
// Where the program's settings outside the databases live, and the data-path rules.
//
// Four global stores, living for the whole run (ResetIniStores makes them anew for tests):
//   data-folder ini   "Clavora.ini" in the data folder of the program set (shared by all
//                     workstations on that data folder); it follows the data folder
//   program ini       the ini file found by findIniFile
//   machine registry  registry value "ini" of the product key, local machine (read by nothing)
//   user registry     registry value "ini" of the product key, current user
//
// The program ini is looked for in this order: the program file's folder; per-user
// application data ($XDG_CONFIG_HOME) + "Tarvo/Clavora/"; application data of all users (the
// first of $XDG_CONFIG_DIRS) + "Tarvo/Clavora/"; then the registry value "Exec" (current
// user, then local machine) with its extension changed to ".ini". The roots of that search
// can be replaced (ScopedIniRoots) so that tests run it in a folder tree of their own.
#include "foundation/SettingsStoreUnit.h"

#include <QString>
#include <functional>
#include <optional>

namespace clavora {

class TPgmParams;

// The folders the ini search starts from.
struct TIniRoots {
    QString ExeFolder;           // the program file's folder, with trailing '/'
    QString AppDataFolder;       // per-user application data; '' when unknown
    QString CommonAppDataFolder; // application data of all users; '' when unknown
};

// The roots in use: those installed by SetIniRoots, else the program set's ExeFolder and the
// XDG folders.
TIniRoots IniRoots();
// Installs other roots (std::nullopt: the default ones); returns the previous setting.
std::optional<TIniRoots> SetIniRoots(std::optional<TIniRoots> roots);

class ScopedIniRoots {
public:
    explicit ScopedIniRoots(const TIniRoots& roots) : m_prev(SetIniRoots(roots)) {}
    ~ScopedIniRoots() { SetIniRoots(m_prev); }
    ScopedIniRoots(const ScopedIniRoots&) = delete;
    ScopedIniRoots& operator=(const ScopedIniRoots&) = delete;

private:
    std::optional<TIniRoots> m_prev;
};

// The session modes in which settings are not written: a sandbox client and time travel.
// The shell installs the questions; without them both modes count as off.
struct TIniSessionModes {
    std::function<bool()> Sandbox;
    std::function<bool()> TimeTravel;
};
// Installs the questions; returns the previous ones.
TIniSessionModes SetIniSessionModes(TIniSessionModes modes);

// The global stores, as they are (nothing is loaded by these).
TIniFileStore& DataFolderIniStore();
TIniFileStore& ProgramIniStore();
TRegistryIniStore& MachineRegistryStore();
TRegistryIniStore& UserRegistryStore();
// Set by findIniFile when the ini file lies in the program file's folder.
bool IniInProgramFolder();
void SetIniInProgramFolder(bool on);
// Makes the four stores anew (empty, not loaded) and clears ini-in-program-folder (tests).
void ResetIniStores();

// Registry re-read interval of getRegistryStore, on the monotonic clock.
constexpr qint64 kRegistryStoreMaxAgeMs = 5000;

// The program's ini file (see the top of this file); '' when none is found.
QString findIniFile();
// The folder of findIniFile's path with trailing '/'; '' when none is found.
QString iniFolder();
// The data-folder store (dataFolderIni) or the program store, loaded when it is not yet. A
// missing file counts as loaded and empty; a failed load is tried again on the next access.
// The data-folder store follows the program set's DataPath: when that names another folder
// than the store's file, the store is emptied and points at the new folder's ini (none while
// DataPath is empty).
TIniFileStore& getIniFileStore(bool dataFolderIni);
// The program store's file name, loading the store first while it is empty.
QString getProgramIniFileName();
// A setting from the start option of the same name, else from an ini store ("DataPath"
// always from the program store). "DataPath" and "DocPath" (any case) are paths: trimmed,
// unquoted, "*UserName*" expanded and made absolute (an option against the program file's
// folder, an ini value against its ini file's folder). Other values as stored.
QString getOptionOrIniValue(bool dataFolderIni, const QString& key);
// Writes a setting into an ini store and its file ("DataPath" always into the program store;
// while no program ini exists it is created in the program file's folder). True when the file
// was written or the value was there already; true without writing in a sandbox or time
// travel; false for an empty key or when the file cannot be written, and then the store in
// memory keeps what the file holds.
bool setIniValue(bool dataFolderIni, const QString& key, const QString& value);
// A registry store, read again from the registry when it is older than kRegistryStoreMaxAgeMs.
TRegistryIniStore& getRegistryStore(bool inLocalMachine);
// A value of the user registry store.
QString getRegistryValue(const QString& key);
// Sets a value of the user registry store and writes the store back (not in a sandbox).
// False when the value could not be written.
bool setRegistryValue(const QString& key, const QString& value);
// The data folder from "DataPath" with trailing '/'; '' when none is set. With create a
// missing folder is made with all its parents, unless the ini is not in the program folder
// (then ''); a folder that cannot be made gives a status entry, an error message and ''.
QString getDataFolder(bool create);
// The start options "DataPath" and "DataFile" given as relative paths mean a place seen from
// the folder the program was started in: each that names something there is made absolute
// against currentFolder (DataPath with trailing '/'). Others stay and follow the program-folder
// rule of getOptionOrIniValue. Called once at start, before anything reads them.
void makeStartOptionPathsAbsolute(TPgmParams& params, const QString& currentFolder);
// "Data/" or "DemoData/" beside the ini file (or the program file) when it holds "Data.ada";
// '' otherwise.
QString getDefaultDataFolder();

} // namespace clavora
