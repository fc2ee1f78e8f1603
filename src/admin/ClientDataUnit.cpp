/*
 * Reads, checks and stores the client data and the key-system names for the dialogs. Both
 * loadMandantData and storeKeySystemSlotNames take the access lock and reload the database before
 * touching its data, so they work on the current state. The key-system names in force live in a
 * shared table indexed by slot from 1, whereas the lists passed around here start at 0. Checking
 * and importing change only the caller's list; storeKeySystemSlotNames is the step that puts it
 * into force.
 */
#include "admin/ClientDataUnit.h"

#include "database/AccessProtectUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100DataFolder.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100KeySystems.h"
#include "domain/UnitCV100Settings.h"
#include "domain/UserAuthUnit.h"

#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "shell/UnitCV100WinServices.h"

#include <QRegularExpression>
#include <algorithm>

namespace clavora {

// ---------------------------------------------------------------------------------------------
// Client name, branch and running number

std::optional<TMandantData> loadMandantData() {
    TMiniDB& db = mainDB();
    if (!db.isLoaded()) return std::nullopt;
    TMandantData data;
    {
        // The lock is held to the end of this block and released before the running number is
        // read.
        const TAccessTicket access = db.lockAccess();
        if (!access) return std::nullopt;
        db.reloadDB();
        const int64_t settings = db.getSettingsItemID(false);
        // Without a settings record name and branch stay empty, but the data are still returned,
        // so the window can open on a new database.
        if (settings > 0) {
            data.name = QString::fromUtf8(db.getItemField(settings, "MandantName"));
            data.branch = QString::fromUtf8(db.getItemField(settings, "MandantBranch"));
        }
    }
    data.nextSeqNo = formSeqNoText(nextFormSeqNo(false));
    return data;
}

// Right, number and database are tested in this order before anything is written. " 12 " is
// accepted as 12; "0", "-3", "abc" and an empty text give BadNumber.
TMandantSave saveMandantData(const QString& name, const QString& branch, const QString& nextSeqNoText) {
    // The client's name and the running number of printed forms are shared settings.
    if (userAuth().isDenied(UserCanSettings)) return TMandantSave::Denied;
    bool isNumber = false;
    const qlonglong next = nextSeqNoText.trimmed().toLongLong(&isNumber);
    if (!isNumber || next < 1) return TMandantSave::BadNumber;
    TMiniDB& db = mainDB();
    if (!db.isLoaded()) return TMandantSave::NotStored;
    // A refused lock is shown by the lock itself.
    const bool saved = writeSettingsRecord(db, [&](TMiniDB& d, int64_t settings) {
        d.setItemField(settings, "MandantName", name.trimmed().toUtf8());
        d.setItemField(settings, "MandantBranch", branch.trimmed().toUtf8());
        // The stored value is one below the next number: entering 12 stores 11, entering 1 stores
        // 0.
        d.setItemField(settings, "FormSeqNo", QByteArray::number(next - 1));
    });
    return saved ? TMandantSave::Saved : TMandantSave::NotStored;
}

// ---------------------------------------------------------------------------------------------
// Key-system names

QStringList keySystemSlotNames() {
    QStringList names;
    const auto& table = shellGlobals().keySystemNames;
    for (int slot = 1; slot <= kKeySystemSlots; ++slot) names << table[static_cast<size_t>(slot)];
    return names;
}

bool keySystemSlotInUse(int slot) { return isKeySystemNumberUsed(slot); }

TKeySystemNamesCheck checkKeySystemNames(QStringList& names, const QStringList& old,
                                         const std::function<bool(int slot)>& inUse) {
    TKeySystemNamesCheck check;
    for (int i = 0; i < names.size(); ++i) {
        names[i] = names[i].trimmed();
        // inUse comes last in the condition, so it is asked only for slots that had a name and
        // lost it.
        if (names[i].isEmpty() && i < old.size() && !old[i].trimmed().isEmpty() && inUse(i + 1)) {
            names[i] = old[i].trimmed();
            check.restored << i + 1;
        }
    }
    QStringList upper;
    upper.reserve(names.size());
    for (const QString& n : names) upper << n.toUpper();
    // Ends at the first pair. For "A", "", "b", "B" the empty name is skipped and the result is
    // slots 3 and 4 with the name "b". Restored names take part in the comparison.
    for (int i = 0; i < upper.size() && check.namesDiffer(); ++i) {
        if (upper[i].isEmpty()) continue;
        for (int j = i + 1; j < upper.size(); ++j) {
            if (upper[i] != upper[j]) continue;
            check.firstDuplicate = i + 1;
            check.secondDuplicate = j + 1;
            check.duplicateName = names[i];
            break;
        }
    }
    return check;
}

bool storeKeySystemSlotNames(const QStringList& names) {
    TMiniDB& db = mainDB();
    // The names live in the database's header: without a database one is opened first.
    if (!db.isLoaded() && !openMainDatabase()) {
        if (TShellServices* services = shellServices())
            services->showCannotCreateDBMessage();
        else
            MsgError(GetLngTextCr(151));
        return false;
    }
    bool saved = false;
    {
        const TAccessTicket access = db.lockAccess();
        if (!access) return false;
        db.reloadDB();
        auto& table = shellGlobals().keySystemNames;
        // Slots beyond the end of the list are cleared: with three names given, slots 4 to 500
        // become empty.
        for (int slot = 1; slot <= kKeySystemSlots; ++slot)
            table[static_cast<size_t>(slot)] = slot <= names.size() ? names[slot - 1] : QString();
        saved = saveKeySystemNames();
    }
    // Runs after a failed save too; otherwise the names just put into the shared table would stay
    // in force without being stored.
    loadKeySystemNames();
    return saved;
}

std::optional<QString> importKeySystemLines(QStringList& names, const QString& text) {
    // "\r\n" stands first in the pattern so that it counts as one line break, not two.
    const QStringList lines = text.trimmed().split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        // With slots "A", "", "" the lines A, B, B, C, D fill in B and C, skip A and the second B,
        // and return D. Letter case counts here, so "nord" is taken beside "Nord" and is reported
        // only by checkKeySystemNames.
        if (line.isEmpty() || names.contains(line)) continue;
        const auto freeSlot = std::find_if(names.begin(), names.end(), [](const QString& n) {
            return n.trimmed().isEmpty();
        });
        if (freeSlot == names.end()) return line;
        *freeSlot = line;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------

bool tabWordingAllowed(int cls) { return cls == rcBuilding || cls == rcDoor || cls == rcPerson; }

} // namespace clavora
