#pragma once
// The client data kept in the settings record of the open database: the client's name and
// branch, the running number of printed forms, the names of the numbered key systems 1..500
// and the words a page uses for its records. Everything here works without a window; the
// dialogs (admin/ClientDataFormsUnit.h) only show it.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace clavora {

// ---------------------------------------------------------------------------------------------
// Client name, branch and the running number of printed forms

struct TMandantData {
    QString name;
    QString branch;
    // The next running number as at least four digits ("0012"); '' when none is given yet.
    QString nextSeqNo;
};

// Read under the access lock after a reload; the settings record is not made. None without an
// open database or when the lock is refused (shown).
std::optional<TMandantData> loadMandantData();

enum class TMandantSave { Saved, BadNumber, NotStored, Denied };
// The next number must be a decimal number from 1 up (BadNumber, nothing written, the message
// is the caller's). Stores the trimmed name and branch and "FormSeqNo" := next - 1 under the
// lock; a refused lock is shown and gives NotStored, as does a failed save. Without
// UserCanSettings: Denied (shown), nothing written.
TMandantSave saveMandantData(const QString& name, const QString& branch, const QString& nextSeqNoText);

// ---------------------------------------------------------------------------------------------
// Names of the numbered key systems

inline constexpr int kKeySystemSlots = 500;

// The names of slots 1..500 as they are in force (index 0 is slot 1).
QStringList keySystemSlotNames();

struct TKeySystemNamesCheck {
    // Slots whose name was cleared although a record still uses them: they got their old name
    // back (in ascending order).
    QList<int> restored;
    // The first pair of equal names (letter case ignored), 0 when all differ.
    int firstDuplicate = 0;
    int secondDuplicate = 0;
    QString duplicateName;
    bool namesDiffer() const { return firstDuplicate == 0; }
};
// Trims every name; an empty name of a key system still in use takes its old name back; then
// compares every pair of non-empty names in upper case. names and old hold one entry per slot.
TKeySystemNamesCheck checkKeySystemNames(QStringList& names, const QStringList& old,
                                         const std::function<bool(int slot)>& inUse);
// Whether some record not deleted has "ks" = slot.
bool keySystemSlotInUse(int slot);

// Puts the names into the slots in force and stores them under the access lock after a reload
// (one write of the stored value, which saves); the slots are read again afterwards. False when
// the lock was refused (shown) or the save failed; the slots then hold what is stored.
bool storeKeySystemSlotNames(const QStringList& names);

// Each trimmed non-empty line of text that no slot holds exactly goes into the first slot with
// no visible character. The first line that finds no free slot is returned (the rest are not
// taken); none when every line found its place.
std::optional<QString> importKeySystemLines(QStringList& names, const QString& text);

// ---------------------------------------------------------------------------------------------
// Words of a page's records

// Only buildings, doors and persons may be renamed.
bool tabWordingAllowed(int cls);

} // namespace clavora
