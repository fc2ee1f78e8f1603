#pragma once
// The locksmith database: a second item database in the client's data folder that keeps the
// technical data of keys and cylinders (pinning and the like). A client record's "lmi" holds
// the ID of its locksmith record (class 16, named like the client record), whose "id1" holds
// the client record's ID. The settings record of the client database names the file ("LmDbFn",
// relative to the data folder) and switches it on ("LmDbUse" = "1").
//
// Also the pin combinations of a key from rows of digits.
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace clavora {

inline constexpr const char* kLocksmithAppName = "ClavoraLocksmith";
inline constexpr const char* kDefaultLocksmithFileName = "Locksmith.ada";
// No more codes than this are listed.
inline constexpr int kMaxPinningCombinations = 100000;
// Nor more characters in all (long rows).
inline constexpr qsizetype kMaxPinningCharacters = 4 * 1024 * 1024;

// True when shellGlobals().locksmithDB is open afterwards. Without create only a file that is
// switched on and exists is opened; with create the settings are switched on (file name
// "Locksmith.ada" when none is set) and a missing file is made. The file must lie inside the
// data folder (the main database's folder), links followed; any other name gives false.
[[nodiscard]] bool openLocksmithDB(bool create);
// The field of the item's locksmith record; '' when the locksmith database is not open or the
// item has none. A record whose "id1" names another item is not the item's (a record without
// "id1" is).
QString getLocksmithField(int64_t id, QByteArrayView field);
// Sets the field of the item's locksmith record (made when missing or another item's, and the
// value is not empty); both records are written back into their databases' lines, the caller saves. True
// when the value is in place.
[[nodiscard]] bool setLocksmithField(int64_t id, QByteArrayView field, const QString& value);

struct TPinningCombinations {
    QStringList codes;
    // True when the codes stopped at kMaxPinningCombinations or kMaxPinningCharacters.
    bool cut = false;
};
// Every pin combination of the rows: the text (with afterTwoColumns the part after the second
// TAB) is split at ";" into rows of digits. At each position the running sums of the rows'
// digits, last decimal digit, are the choices (row 1, rows 1..2, ...; the first row without a
// digit there ends them); every choice is combined with every choice of the later positions,
// depth first.
TPinningCombinations listPinningCombinations(const QString& text, bool afterTwoColumns);

} // namespace clavora
