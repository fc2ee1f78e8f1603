#pragma once
// The settings of the settings page and where each lives: the data folder's ini (holder words,
// web links, the other way of reserving records), the open database's settings record
// (minimum stock, the first page after login, password rules, the save method, the locksmith
// database) and the logged-in user's record (signature pad). The ini and user settings are
// written when their box changes; the database settings together when the page closes, in one
// write under the access lock. Everything here works without a window.
#include "domain/UnitCV100Passwords.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace clavora {

// Holder words offered (German source texts): the built-in ones with the word in use third.
QStringList personsTermChoices(const QString& inUse);
QStringList personsDeptTermChoices();
// Takes both words (German source texts) into the data folder's ini and applies them: they are
// shared by every workstation, so they need UserCanSettings (Denied: the refusal is shown).
// NotWritten when the ini could not be written (nothing is applied then).
enum class TTermsTake { Taken, Denied, NotWritten };
[[nodiscard]] TTermsTake takePersonsTerms(const QString& personsTerm, const QString& deptTerm);

// The settings kept in the settings record of the open database.
struct TDatabaseSettings {
    bool minStockKeys = false;
    // 2 buildings, 3 doors, 4 keys, 5 persons.
    int startTab = 4;
    TPasswordRules passwordRules;
    // Only shown here: the box stores its state on its click (setSaveWithoutBackup).
    bool saveWithoutBak = false;
    // Key cuts and pinning are kept in the locksmith database.
    bool keyCut = false;
    bool operator==(const TDatabaseSettings&) const = default;
};
// As they are in force (defaults without an open database).
TDatabaseSettings loadDatabaseSettings();
// A password-rule box's text: a decimal number from 0 up, anything else 0.
int32_t passwordRuleValue(const QString& text);

enum class TSettingsSave {
    Saved,
    NotOpen,
    Refused,
    // Without the settings right (its message shown): nothing written.
    Denied,
    // The other changes are stored, but the locksmith database could not be opened or made:
    // key cuts stay switched off.
    KeyCutRefused
};
// Writes the settings that differ between loaded (what the page showed) and wanted, each
// alone, in one write under the access lock after a reload (the settings record made when
// missing), and puts them in force; a setting left alone keeps what another station may have
// stored meanwhile. Nothing changed: nothing written. Needs the settings right. Switching key
// cuts on opens (makes when needed) the locksmith database inside that write, so that the
// switch is stored only with an open locksmith database; switching them off removes "LmDbUse"
// and closes it. Refused when the lock, the record or the save failed (the lock's refusal is
// shown by the lock): nothing of this visit is stored then.
TSettingsSave saveDatabaseSettings(const TDatabaseSettings& loaded, const TDatabaseSettings& wanted);

// The save method ("SaveMethod" of the settings record: saves without a .bak copy), stored at
// once and in force only when stored; needs the settings right (its refusal shown).
[[nodiscard]] bool setSaveWithoutBackup(bool on);

// The program-wide switches kept outside the database; each is written at once.
[[nodiscard]] bool setWebLinksAllowed(bool on);
[[nodiscard]] bool setAltBlocking(bool on);
bool altBlockingOn();
// The logged-in user's "SigPad" (nobody logged in: only the switch of this run).
[[nodiscard]] bool setSignaturePadAllowed(bool on);

// The word of a folder path that refuses it as a data folder ("Sandbox" before "Backup",
// matched case-sensitively anywhere in the path), '' when it may be used.
QString refusedDataFolderWord(const QString& path);

// What a folder chosen as the new data folder is.
enum class TDataFolderKind {
    HoldsDatabase, // "Data.ada" or "Data.adaX" is in it
    Empty,         // nothing in it (or it does not exist yet): a new database starts there
    Current,       // the data folder in use
    Refused,       // inside "Sandbox" or "Backup" (refusedDataFolderWord)
    Other          // holds files but no database: not taken, so no folder is filled by mistake
};
TDataFolderKind dataFolderKind(const QString& folder, const QString& currentDataFolder);

// The documents folder as the page shows it: the configured folder + "*Year*/", else
// "*DataPath*/Documents/*Year*/".
QString documentsFolderText();
// Phrase 169 and the year's documents folder that could not be made.
QString documentsFolderRefusedText();

} // namespace clavora
