#pragma once
// The export of the open client database to a new file, thinned on the way: persons made
// anonymous or dropped, only the marked buildings with their doors, cylinders and keys kept,
// the software users removed, a new user added. It hands a database to somebody else without
// personal data. Photos, floor plans and the journal are never part of it.
//
// The copy is written first, then opened as a second database object and thinned there; the
// open database is never changed. A copy with any option is named ".adaX", a plain copy ".ada".
//
// What leaves with an anonymised person: a person made anonymous keeps only the fields of
// kPersonFieldsKept (and those of "Abt", "Nr", "r" the options leave), its name replaced when
// asked; a dropped person is erased to its tombstone, as are dropped users. The files linked to
// such a person are erased, and the holder lines of keys, bunches and cylinders lose their
// remarks and their references to handover documents unless their holder is a person that
// stays unchanged.
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <optional>

namespace clavora {

class TItemList;

// Option bits.
enum TDBExportOption : uint16_t {
    exReplaceNames = 1,          // "n" := "Person" + running number
    exRemoveDept = 2,            // "Abt" removed
    exRemoveNumber = 4,          // "Nr" removed
    exRemoveRemarks = 8,         // "r" removed
    exDropPersons = 16,          // the person erased
    exDropUsers = 32,            // every software user erased
    exAddUser = 64,              // a new software user with the given name and password
    exOnlyBuildingPersons = 128, // persons outside the marked buildings get bits 0-4
    exOnlyMarkedBuildings = 256  // keys, cylinders, doors and buildings outside erased
};
constexpr uint16_t kExportPersonBits = 31;

// The fields of a person record that carry nothing personal: kept when the person is made
// anonymous (besides the link fields "l" + number).
inline constexpr const char* kPersonFieldsKept[] = {"i", "c", "v", "cd", "cu", "GUID", "ext"};
bool isPersonFieldKept(QByteArrayView key, uint16_t options);

// The buildings marked for export (the buildings card's toggle).
const TItemList& exportBuildings();
// Adds the building when it is not marked, else removes it; true when it is marked afterwards.
bool toggleExportBuilding(int64_t building);
bool isMarkedForExport(int64_t building);

// The dialog's choices.
struct TDBExportChoice {
    enum TPersons { WithPersons, OnlyBuildingPersons, WithoutPersons };
    bool onlyMarkedBuildings = false;
    TPersons persons = WithoutPersons;
    bool anonymize = true;
    bool anoNames = true;
    bool anoDept = true;
    bool anoNumber = true;
    bool anoRemarks = true;
    bool deleteUsers = false;
    bool newUser = false;
};
// The option bits of the choices; none when "anonymise" is ticked without any of its four
// boxes (the dialog then chooses "with all persons" and exports nothing).
std::optional<uint16_t> exportOptionsOf(const TDBExportChoice& choice);
// The chosen file with the extension ".ada" (no options) or ".adaX".
QString exportFileName(const QString& chosenFile, uint16_t options);

// The text table "DBExport": 2 "choose another name", 4 what the export leaves out.
namespace DBExportUnit {
QString GetText(int number);
}

enum class TDBExportResult {
    Done,
    Denied,       // the logged-in user may not (the refusal was shown)
    TargetExists, // the file exists (shown; nothing written)
    Failed        // the copy or its thinning failed (shown; the partial file is gone)
};
// The export of the main database to the chosen file (the save button's work after the file
// dialog): needs the right to change settings; refuses an existing target; writes the copy,
// thins it (options other than 0) and removes the lock and backup files the export made.
TDBExportResult exportDatabase(const QString& chosenFile, uint16_t options, const QString& userName,
                               const QString& password);
// Thins an exported file in a database object of its own (see the top of this file), with the
// marked buildings of exportBuildings(). False when the file cannot be opened, locked or saved.
[[nodiscard]] bool anonymizeExportedDatabase(const QString& file, uint16_t options, const QString& userName,
                                             const QString& password);

} // namespace clavora
