/*
 * Carries an export from the dialog's choices to a finished file. exportOptionsOf packs the
 * choices into bits; exportDatabase checks the right and the target, saves a copy and, for options
 * other than 0, has anonymizeExportedDatabase open it as a second TMiniDB. thinCopy then works in
 * a fixed order: persons, records outside the marked buildings, holder lines, users. The marked
 * buildings are shared state, changed by toggleExportBuilding and read while thinning, so they
 * must be set before the export starts. Failures travel up as bool results, and exportDatabase
 * then deletes the new file.
 */
#include "domain/DBExportUnit.h"

#include "database/HolderUnit.h"
#include "database/ItemListUnit.h"
#include "database/MandantUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Passwords.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "platform/GlobalResets.h"

#include <QFile>
#include <QFileInfo>
#include <vector>

namespace clavora {

namespace {

TItemList& markedBuildings() {
    static TItemList list;
    return list;
}

const platform::GlobalResetRegistrar g_reset("domain.DBExportUnit", [] { markedBuildings().clear(); });

TMLStringList* g_texts = nullptr;

constexpr int kLinkedFileKind = rcLinkedFile;

bool sameKey(QByteArrayView a, QByteArrayView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Needs at least one digit after the letter: "l12" passes, while "l" and "l1a" do not.
bool isLinkFieldKey(QByteArrayView key) {
    if (key.size() < 2 || (key[0] != 'l' && key[0] != 'L')) return false;
    for (qsizetype i = 1; i < key.size(); ++i)
        if (key[i] < '0' || key[i] > '9') return false;
    return true;
}

QByteArray keyOfField(const QByteArray& field) {
    const qsizetype eq = field.indexOf('=');
    return eq < 0 ? field : field.left(eq);
}

// The files linked to the person (their names and paths speak of the person).
std::vector<int64_t> linkedFilesOf(TMiniDB& db, int64_t person) {
    TItemList files;
    db.getItemLinks(person, kLinkedFileKind, files);
    std::vector<int64_t> out;
    for (const int64_t f : files)
        if (db.getItemClass(f) == kLinkedFileKind) out.push_back(f);
    return out;
}

// Reduces the person to what the options leave; false when a change could not be made.
bool thinPerson(TMiniDB& db, int64_t person, uint16_t bits, int32_t& nameCounter) {
    if ((bits & kExportPersonBits) == 0) return true;
    bool ok = true;
    // eraseItem stands left of && so that every file is still tried after one has failed.
    for (const int64_t file : linkedFilesOf(db, person)) ok = db.eraseItem(file) && ok;
    // Counts before the drop test, so a dropped person also uses up a number: if the second of
    // three is dropped, the others become Person1 and Person3.
    if (bits & exReplaceNames) ++nameCounter;
    if (bits & exDropPersons) return db.eraseItem(person) && ok;

    const std::optional<QByteArray> line = db.getItemCommaText(person);
    if (!line) return false;
    // Loops over a snapshot of the record's fields, so deleting from the record does not disturb
    // the loop.
    for (const QByteArray& field : commaTextToFields(*line)) {
        const QByteArray key = keyOfField(field);
        if (!isPersonFieldKept(key, bits)) db.deleteItemField(person, key);
    }
    if (bits & exReplaceNames)
        ok = db.setItemField(person, "n", "Person" + QByteArray::number(nameCounter)) && ok;
    return ok;
}

// Holder lines of the item without remarks and document references, unless their holder is a
// person left unchanged; lines that cannot be read are dropped.
void scrubHolderLines(TMiniDB& db, int64_t item, const TItemList& unchangedPersons) {
    const QString text = db.getItemFieldW(item, "own");
    if (text.isEmpty()) return;
    QStringList kept;
    for (const QString& line : text.split(u';', Qt::SkipEmptyParts)) {
        TOwnerInfo entry;
        if (parseOwnerLine(&entry, line, item, 0, true) != rOk) continue;
        // A line of type owLost also counts as held by a person, so it stays as it is when its
        // HolderID is in unchangedPersons.
        const bool personHolder = entry.OwnerType == owAPerson || entry.OwnerType == owLost;
        if (personHolder && unchangedPersons.indexOf(entry.HolderID) >= 0) {
            kept << line;
            continue;
        }
        entry.Remark.clear();
        entry.DocNumber.clear();
        entry.ProtocolID.clear();
        entry.GUID.clear();
        entry.DocDate.clear();
        entry.DocGUID.clear();
        entry.ExtraFields.clear();
        QString rebuilt;
        buildOwnerLine(entry, rebuilt, false, false);
        kept << rebuilt;
    }
    const QString joined = kept.join(u';');
    // Writes only on a difference, so items whose lines stay the same are not touched; when no
    // line is left the field goes altogether.
    if (joined != text) {
        if (joined.isEmpty())
            db.deleteItemField(item, "own");
        else
            db.setItemFieldW(item, "own", joined);
    }
}

// The items of the class that lie outside the building set.
std::vector<int64_t> outsideOfSet(TMiniDB& db, int cls, const TItemList& set) {
    TItemList items;
    db.fillActiveItemsOfClass(cls, items);
    std::vector<int64_t> out;
    for (const int64_t id : items) {
        const bool inside = cls == rcBuilding ? set.indexOf(id) >= 0 : isInBuildingSet(db, id, 0, &set);
        if (!inside) out.push_back(id);
    }
    return out;
}

// Takes the access lock and the reservation first and gives up without changes if either fails.
// Later failures only turn the result false while the remaining steps still run; exportDatabase
// then deletes the file.
bool thinCopy(TMiniDB& copy, uint16_t options, const QString& userName, const QString& password) {
    const TAccessTicket access = copy.lockAccess();
    if (!access) return false;
    const TItemReservation all = copy.reserveAll();
    if (!all) return false;
    copy.reloadDB();
    copy.setSaveAfterWriteBack(false);
    bool ok = true;
    {
        TUpdateBracket bracket(copy);

        TItemList set;
        for (const int64_t building : exportBuildings())
            set.addList(childItemsOf(copy, building, true).get());
        set.removeDuplicates();

        // Persons, deleted ones included.
        TItemList persons;
        copy.fillItemsOfClass(rcPerson, persons);
        TItemList unchanged;
        bool anyTreated = false;
        int32_t nameCounter = 0;
        // Runs before keys, doors and buildings are erased, so every person is judged against the
        // full copy.
        for (const int64_t person : persons) {
            uint16_t bits = options;
            // Adding all person bits includes exDropPersons, so the person is erased. With options
            // 128, a person inside the set keeps 128, and 128 & 31 is 0, hence unchanged; one
            // outside gets 128 | 31 = 159.
            if ((options & exOnlyBuildingPersons) && !isBuildingInList(copy, person, &set) &&
                !personKeysReachBuildings(copy, person, &set))
                bits |= kExportPersonBits;
            if ((bits & kExportPersonBits) == 0) {
                unchanged.add(person);
                continue;
            }
            anyTreated = true;
            ok = thinPerson(copy, person, bits, nameCounter) && ok;
        }

        if (options & exOnlyMarkedBuildings) {
            // Decided before anything goes: erasing doors would move keys outside.
            std::vector<int64_t> gone;
            for (const int cls : {int(rcKey), int(rcCylinder), int(rcDoor), int(rcBuilding)}) {
                const std::vector<int64_t> outside = outsideOfSet(copy, cls, set);
                gone.insert(gone.end(), outside.begin(), outside.end());
            }
            for (const int64_t id : gone) ok = copy.eraseItem(id) && ok;
        }

        if (anyTreated) {
            for (const int cls : {int(rcKey), int(rcKeyBunch), int(rcCylinder)}) {
                TItemList items;
                copy.fillItemsOfClass(cls, items);
                for (const int64_t id : items) scrubHolderLines(copy, id, unchanged);
            }
        }

        if (options & exDropUsers) {
            TItemList users;
            copy.fillItemsOfClass(rcUser, users);
            for (const int64_t user : users) ok = copy.eraseItem(user) && ok;
        }
        // Comes after the users are erased, otherwise the new one would go too: options 32 + 64
        // leave just this user. An empty name adds nobody and is not a failure.
        if ((options & exAddUser) && !userName.isEmpty()) {
            const int64_t user = copy.newNamedItem(rcUser, userName.toUtf8(), QByteArray());
            ok = user > 0 && setUserPassword(copy, user, password) && ok;
        }
        copy.releaseCurrentItem();
        ok = bracket.commit() && ok;
    }
    return ok;
}

void removeIfMadeHere(const QString& path, bool existedBefore) {
    if (!existedBefore) QFile::remove(path);
}

// exists() follows a link and is false when its target is missing, so isSymLink() catches dangling
// links.
bool pathExists(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

// Anything not listed is dropped, so a new person field vanishes from anonymised records until it
// is added here. With options 2, "Abt" goes while "Nr" and "r" stay.
bool isPersonFieldKept(QByteArrayView key, uint16_t options) {
    if (isLinkFieldKey(key)) return true;
    for (const char* kept : kPersonFieldsKept)
        if (sameKey(key, kept)) return true;
    if (sameKey(key, "n")) return true; // replaced, not removed, with exReplaceNames
    if (sameKey(key, "Abt")) return (options & exRemoveDept) == 0;
    if (sameKey(key, "Nr")) return (options & exRemoveNumber) == 0;
    if (sameKey(key, "r")) return (options & exRemoveRemarks) == 0;
    return false;
}

const TItemList& exportBuildings() {
    return markedBuildings();
}

bool toggleExportBuilding(int64_t building) {
    if (building < 1) return false;
    TItemList& list = markedBuildings();
    if (list.indexOf(building) >= 0) {
        list.remove(building);
        return false;
    }
    list.add(building);
    return true;
}

bool isMarkedForExport(int64_t building) {
    return building > 0 && markedBuildings().indexOf(building) >= 0;
}

std::optional<uint16_t> exportOptionsOf(const TDBExportChoice& c) {
    uint16_t options = 0;
    if (c.anonymize) {
        if (c.anoNames) options |= exReplaceNames;
        if (c.anoDept) options |= exRemoveDept;
        if (c.anoNumber) options |= exRemoveNumber;
        if (c.anoRemarks) options |= exRemoveRemarks;
        // Decided before the persons choice is read, so even WithoutPersons gives no options here.
        if (options == 0) return std::nullopt;
    }
    // Plain assignment loses nothing: only the bits 1, 2, 4 and 8 can be set so far, and 31
    // contains them. The default choice goes from 15 to 31; the building and user bits must be
    // added after this.
    if (c.persons == TDBExportChoice::WithoutPersons) options = kExportPersonBits;
    if (c.persons == TDBExportChoice::OnlyBuildingPersons) options |= exOnlyBuildingPersons;
    if (c.onlyMarkedBuildings) options |= exOnlyMarkedBuildings;
    if (c.deleteUsers) options |= exDropUsers;
    if (c.newUser) options |= exAddUser;
    return options;
}

// Swaps the last suffix for the extension: "a.b.txt" with options 31 loses four characters and
// becomes "a.b.adaX". A name starting with a dot is kept whole, so ".x" becomes ".x.ada" for
// options 0.
QString exportFileName(const QString& chosenFile, uint16_t options) {
    const QString extension = options == 0 ? QStringLiteral(".ada") : QStringLiteral(".adaX");
    const QFileInfo info(chosenFile);
    const QString suffix = info.suffix();
    QString base = chosenFile;
    if (!suffix.isEmpty() && !info.fileName().startsWith(u'.') && info.fileName() != suffix)
        base.chop(suffix.size() + 1);
    return base + extension;
}

namespace DBExportUnit {
QString GetText(int number) {
    TMLStringList* t = UnitTextTable(
        g_texts, "DBExport",
        {
            {2, u"Bitte w\u00E4hlen Sie einen anderen Namen."},
            {4, u"Fotos, Grundrisse und das Protokoll sind in der exportierten Datenbank nicht enthalten."},
        });
    return GetUnitText(t, number).Text;
}
} // namespace DBExportUnit

TDBExportResult exportDatabase(const QString& chosenFile, uint16_t options, const QString& userName,
                               const QString& password) {
    // The copy holds every record of the client: only who may administer the database exports.
    if (userAuth().isDeniedFor(UserCanSettings, 0, false)) return TDBExportResult::Denied;
    const QString file = exportFileName(chosenFile, options);
    // Tests the final name, not the chosen one, since the extension may have changed. A failed
    // export removes this path, so an existing file must be turned away here.
    if (pathExists(file)) {
        MsgError(GetLngTextFmt(111, QFileInfo(file).fileName()) + QLatin1Char('\r') +
                 DBExportUnit::GetText(2));
        return TDBExportResult::TargetExists;
    }
    // The lock and backup files of the copy; one that stood there before belongs to another
    // database and stays.
    const QString base = QFileInfo(file).absolutePath() + u'/' + QFileInfo(file).completeBaseName();
    // The backup keeps the full name while the others drop the last extension: "a.b.adaX" gives
    // "a.b.adaX.bak", "a.b.wpf" and "a.b.wpi".
    const QStringList sideFiles{file + QStringLiteral(".bak"), base + QStringLiteral(".wpf"),
                                base + QStringLiteral(".wpi")};
    std::vector<std::pair<QString, bool>> existed;
    for (const QString& s : sideFiles) existed.emplace_back(s, pathExists(s));

    TMiniDB& db = mainDB();
    bool ok = db.isLoaded() && db.saveCopyAs(file);
    if (ok && options != 0)
        ok = anonymizeExportedDatabase(file, options, userName.trimmed(), password.trimmed());
    // Runs after success and failure alike, once the second database object is gone.
    for (const auto& [path, before] : existed) removeIfMadeHere(path, before);
    if (!ok) {
        QFile::remove(file);
        MsgError(UnitCV100::GetText(74));
        return TDBExportResult::Failed;
    }
    return TDBExportResult::Done;
}

bool anonymizeExportedDatabase(const QString& file, uint16_t options, const QString& userName,
                               const QString& password) {
    TMiniDB copy;
    copy.setActingUserID(currentUserID());
    if (!copy.openDBFile(file, mainDB().appName())) return false;
    const bool thinned = thinCopy(copy, options, userName, password);
    // closeDB runs whatever thinCopy returned, after its locks went at its return; both results
    // must be good for the export to count.
    const TStandardResult closed = copy.closeDB();
    return thinned && isOk(closed);
}

} // namespace clavora
