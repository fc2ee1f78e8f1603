#include "admin/DemoDataUnit.h"

#include "database/AccessProtectUnit.h"
#include "database/HistoryUnit.h"
#include "database/HolderUnit.h"
#include "database/MiniDBUnit.h"
#include "foundation/LogFilesUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100DataFolder.h"
#include "domain/UnitCV100KeySystems.h"
#include "domain/UnitCV100Stock.h"
#include "domain/UnitCV100Vocabulary.h"
#include "domain/LinkRightsUnit.h"
#include "domain/ToolFrameUnit.h"
#include "domain/UserAuthUnit.h"
#include "foundation/BasicsUnit.h"
#include "foundation/LngUnit.h"
#include "handover/CabInLinesUnit.h"
#include "handover/TransferUnit.h"
#include "shell/UnitCV100WinServices.h"
#include "foundation/MsgDlgUnit.h"
#include "platform/AppTermination.h"
#include "platform/Clock.h"
#include "platform/MessagePump.h"

#include <QSet>

#include <functional>
#include <limits>
#include <optional>
#include <random>

namespace clavora {

namespace {

// The language phrase of the doors made for the demo ("Verwaltung Büro").
constexpr int32_t kDemoDoorWordId = 512;

constexpr const char16_t* kGermanLastNames =
    u"M\u00FCller;Schmidt;Schneider;Fischer;Weber;Meyer;Wagner;Becker;Schulz;Hoffmann"
    u";Sch\u00E4fer;Koch;Bauer;Richter;Klein;Wolf;Schr\u00F6der;Neumann;Schwarz;Zimmermann;Braun"
    u";Kr\u00FCger;Hofmann;Hartmann;Lange;Schmitt;Werner;Schmitz;Krause;Meier;Lehmann"
    u";Schmid;Schulze;Maier;K\u00F6hler;Herrmann;K\u00F6nig;Walter;Mayer;Huber;Kaiser;Fuchs"
    u";Peters;Lang;Scholz;M\u00F6ller;Wei\u00DF;Jung;Hahn;Schubert;Vogel;Friedrich;Keller"
    u";G\u00FCnther;Frank;Berger;Winkler;Roth;Beck;Lorenz;Baumann;Franke;Albrecht;Schuster"
    u";Simon;Ludwig;B\u00F6hm;Winter;Kraus;Martin;Schumacher;Kr\u00E4mer;Vogt;Stein;J\u00E4ger"
    u";Bergmann;Pfeffer";
constexpr const char16_t* kGermanFirstNames =
    u"Julia;Sarah;Jennifer;Anna;Laura;Lisa;Katharina;Christina;Stefanie;Sabine;Claudia"
    u";Andrea;Nicole;Susanne;Petra;Monika;Birgit;Sandra;Melanie;Tanja;Kerstin;Anja"
    u";Martina;Heike;Daniela;Silke;Nadine;Katrin;Simone;Jana;Lena;Miriam;Eva;Ines"
    u";Carina;Hannah;Lea;Marie;Sophie;Johanna;Thomas;Michael;Andreas;Stefan;Christian"
    u";Peter;Frank;J\u00FCrgen;Uwe;Klaus;Wolfgang;Matthias;Alexander;Daniel;Martin;Tobias"
    u";Florian;Sebastian;Jan;Tim;Lukas;Felix;Jonas;Philipp;Dominik;Oliver;Jens;Holger"
    u";Markus;Nils";
constexpr const char16_t* kEnglishLastNames =
    u"Smith;Johnson;Williams;Brown;Jones;Miller;Davis;Garcia;Rodriguez;Wilson;Martinez"
    u";Anderson;Taylor;Thomas;Hernandez;Moore;Martin;Jackson;Thompson;White;Lopez;Lee"
    u";Gonzalez;Harris;Clark;Lewis;Robinson;Walker;Perez;Hall;Young;Allen;Sanchez"
    u";Wright;King;Scott;Green;Baker;Adams;Nelson;Hill;Ramirez;Campbell;Mitchell"
    u";Roberts;Carter;Phillips;Evans;Turner;Torres";
constexpr const char16_t* kEnglishFirstNames =
    u"Jessica;Ashley;Brittany;Amanda;Samantha;Sarah;Stephanie;Jennifer;Elizabeth"
    u";Lauren;Megan;Emily;Nicole;Kayla;Amber;Rachel;Courtney;Danielle;Heather;Melissa"
    u";Rebecca;Michelle;Tiffany;Chelsea;Christina;Katherine;Alyssa;Jasmine;Laura"
    u";Hannah;Michael;Christopher;Matthew;Joshua;Daniel;David;Andrew;James;Justin"
    u";Joseph;Ryan;John;Robert;Nicholas;Anthony;William;Jonathan;Kyle;Brandon;Jacob"
    u";Tyler;Zachary;Kevin;Eric;Steven;Thomas;Brian;Alexander;Jordan;Timothy";
constexpr const char16_t* kGermanDepartments =
    u"Verwaltung;Orga/IT;Buchhaltung;Haustechnik;Einkauf;Geb\u00E4udemanagement;Finanzen"
    u";Instandhaltung;Logistik;Marketing;Produktion I;Produktion II";
constexpr const char16_t* kEnglishDepartments =
    u"Administration;Accounting;Orga/IT;Building services;Procurement"
    u";Facility Management;Finance;Maintenance;Logistics;Marketing;Production I"
    u";Production II";

std::optional<std::mt19937>& generator() {
    static std::optional<std::mt19937> g;
    return g;
}

QStringList split(const char16_t* list) {
    return QString::fromUtf16(list).split(u';');
}

TItemList activeOfClass(int cls) {
    TItemList list;
    mainDB().fillActiveItemsOfClass(cls, list);
    return list;
}

QString nameOf(int64_t id) {
    return QString::fromUtf8(mainDB().getItemField(id, "n"));
}

bool nameAmong(const TItemList& list, const QString& name) {
    for (const int64_t id : list)
        if (nameOf(id) == name) return true;
    return false;
}

// The names taken in the scope of a generation (a key system, a building, all persons), read
// once: each new record is checked and added in constant time instead of a walk over its class.
// Unset for a single record, which looks at its class itself.
struct TNameScope {
    QSet<QString> names;
};
TNameScope*& nameScope() {
    static TNameScope* scope = nullptr;
    return scope;
}
QSet<QString> namesOf(const TItemList& list) {
    QSet<QString> names;
    names.reserve(list.count());
    for (const int64_t id : list) names.insert(nameOf(id));
    return names;
}
// Whether the name is free; in a generation it is taken at once.
bool nameFree(const QString& name, const std::function<TItemList()>& scopeItems) {
    if (TNameScope* scope = nameScope()) {
        if (scope->names.contains(name)) return false;
        scope->names.insert(name);
        return true;
    }
    return !nameAmong(scopeItems(), name);
}

// Doors without a cylinder among a generation's door candidates, kept as cylinders take them.
struct TFreeDoors {
    QList<int64_t> doors;
};
TFreeDoors*& freeDoorsOfGeneration() {
    static TFreeDoors* doors = nullptr;
    return doors;
}

QList<int64_t> toList(const TItemList& list) {
    return {list.begin(), list.end()};
}

int64_t pick(const QList<int64_t>& list) {
    return list.isEmpty() ? 0 : list[demoRandomBelow(int(list.size()))];
}

// A new record with name and remark; the remark is stored as the cards store a typed one (doors,
// keys, cylinders and persons keep it as it stands, so no quotes show on their cards).
int64_t newRecord(int cls, const QString& name, const QString& remark) {
    TMiniDB& db = mainDB();
    const int64_t id = db.newItem(cls);
    if (id <= 0) return 0;
    db.setItemField(id, "n", name.toUtf8());
    if (!remark.isEmpty()) db.setItemFieldW(id, "r", remark);
    return id;
}

void finishRecord(int cls, int64_t id, const QByteArray& stock = {}) {
    TMiniDB& db = mainDB();
    logHistoryNew(static_cast<uint8_t>(cls), id, db.getItemField(id, "n"), stock);
    db.releaseCurrentItem();
}

void setLinks(int64_t id, int cls, int kind, const QList<int64_t>& ids) {
    TItemList wished;
    for (const int64_t other : ids) wished.add(other);
    QByteArray station;
    (void)mainDB().setItemLinks(station, id, cls, kind, &wished, false);
}

// Issues one copy of the key from stock to the person as the logged-in user.
bool issueOneCopy(int64_t person, int64_t key) {
    bool ok = false;
    if (mainDB().getItemField(key, "cnt").trimmed().toInt(&ok) < 1 || !ok) return false;
    TTransferOrder order;
    setOrderEndpoints(order, tmIssue, person, 0);
    order.Mode = tmIssue;
    order.ItemId = key;
    order.Count = 1;
    order.Date = GetLocalPackedDate();
    order.UserId = currentUserID();
    // The demo state refuses every change that would be saved: its handovers stay in memory.
    return mainDB().loadState() == kDemoLoadState ? order.bookInDemo() : order.execute();
}

// Walks the keys; each with stock is issued with a chance of 31 in 100, until this call has
// issued two copies (a tour person gets up to two when made and up to two more in the round
// over all persons).
void issueRandomKeys(int64_t person, const QList<int64_t>& keys) {
    int issued = 0;
    for (const int64_t key : keys) {
        bool ok = false;
        if (mainDB().getItemField(key, "cnt").trimmed().toInt(&ok) < 1 || !ok) continue;
        if (demoRandomBelow(100) >= 31) continue;
        if (issueOneCopy(person, key) && ++issued >= 2) return;
    }
}

// The candidates a new record of the class may be linked to: those whose own list the user may
// write (a link stands in both records).
QList<int64_t> linkableBy(int ownClass, const TItemList& candidates) {
    QList<int64_t> kept;
    for (const int64_t id : candidates) {
        const int64_t one[] = {id};
        if (!isLinkDenied(mainDB(), ownClass, one, true)) kept << id;
    }
    return kept;
}

// The keys the user may issue (a right limited to his cabinets: the keys kept in one of them).
QList<int64_t> issuableKeys(const TItemList& keys) {
    QList<int64_t> kept;
    for (const int64_t id : keys)
        if (!userAuth().isDeniedFor(UserCanKeyIssue, id, true)) kept << id;
    return kept;
}

// Every person gets a random share of the keys, at most two copies more.
void issueRandomKeysToAll(const QList<int64_t>& keys) {
    const TItemList persons = activeOfClass(rcPerson);
    for (const int64_t person : persons) issueRandomKeys(person, keys);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Random choices and word lists

void seedDemoRandom(uint32_t seed) {
    generator().emplace(seed);
}

int demoRandomBelow(int below) {
    if (below < 1) return 0;
    if (!generator()) generator().emplace(std::random_device{}());
    return std::uniform_int_distribution<int>(0, below - 1)(*generator());
}

QStringList demoLastNames(uint8_t lang) {
    return split(lang == kLangGerman ? kGermanLastNames : kEnglishLastNames);
}
QStringList demoFirstNames(uint8_t lang) {
    return split(lang == kLangGerman ? kGermanFirstNames : kEnglishFirstNames);
}
QStringList demoDepartments(uint8_t lang) {
    return split(lang == kLangGerman ? kGermanDepartments : kEnglishDepartments);
}

QString demoRemark() {
    return GetLngText(99);
}

int64_t& demoRecordsThisRun() {
    static int64_t count = 0;
    return count;
}

// ---------------------------------------------------------------------------------------------
// Single records

// Skipped when an active door of the name is in the building (anywhere for building 0).
int64_t newDemoDoor(const QString& name, const QString& remark, int64_t building, int room,
                    const QList<int64_t>& cylinders) {
    if (!nameFree(name, [building] {
            return building > 0 ? activeItemsOfClassInBuilding(rcDoor, building) : activeOfClass(rcDoor);
        }))
        return 0;
    TMiniDB& db = mainDB();
    const int64_t id = newRecord(rcDoor, name, remark);
    if (id <= 0) return 0;
    if (room > 0) {
        db.setItemField(id, "romn", QByteArray::number(room));
        db.setItemField(id, "rom", (UnitCV100::GetText(87) + u' ' + QString::number(room)).toUtf8());
    }
    finishRecord(rcDoor, id);
    if (building > 0) db.linkItems(id, building, rcDoor, rcBuilding);
    if (!cylinders.isEmpty()) (void)db.replaceSingleLink(id, pick(cylinders), rcDoor, rcCylinder);
    return id;
}

// Skipped when an active key of the name is in the key system.
int64_t newDemoKey(const QString& name, int64_t keySystem, int keyType, int number, const QString& remark,
                   const QList<int64_t>& cylinders, int64_t cabinet) {
    if (!nameFree(name, [keySystem] { return activeItemsOfClassInKeySystem(rcKey, keySystem); })) return 0;
    TMiniDB& db = mainDB();
    const int64_t id = newRecord(rcKey, name, remark);
    if (id <= 0) return 0;
    if (keySystem > 0) db.setItemField(id, "ks", QByteArray::number(static_cast<qlonglong>(keySystem)));
    db.setItemField(id, "kt", QByteArray::number(keyType));
    if (number > 0) db.setItemField(id, "k603", QByteArray::number(number));
    const int stock = keyType == 5 ? 1 : 2 + demoRandomBelow(4);
    db.setItemField(id, "cnt", QByteArray::number(stock));
    db.setItemField(id, "total", QByteArray::number(stock));
    finishRecord(rcKey, id, QByteArray::number(stock));
    if (cabinet > 0) {
        const QString copies = QString::number(stock);
        QByteArray station;
        (void)saveCabinetLines(db, id, rcKey, {{cabinet, copies, copies, QString()}}, station);
    }
    if (keyType != 5 && !cylinders.isEmpty()) {
        const int wanted = keyType == 1 ? 1 : 5;
        QList<int64_t> kept;
        for (int tries = 0; tries < 21 && kept.size() < wanted; ++tries) {
            const int64_t cylinder = pick(cylinders);
            if (db.getItemKeySystem(cylinder) != keySystem || kept.contains(cylinder)) continue;
            kept << cylinder;
        }
        if (!kept.isEmpty()) setLinks(id, rcKey, rcCylinder, kept);
    }
    return id;
}

// Skipped when an active cylinder of the name is in the key system.
int64_t newDemoCylinder(const QString& name, int64_t keySystem, int number, const QString& remark,
                        const QList<int64_t>& keys, const QList<int64_t>& doors) {
    if (!nameFree(name, [keySystem] { return activeItemsOfClassInKeySystem(rcCylinder, keySystem); }))
        return 0;
    TMiniDB& db = mainDB();
    const int64_t id = newRecord(rcCylinder, name, remark);
    if (id <= 0) return 0;
    if (keySystem > 0) db.setItemField(id, "ks", QByteArray::number(static_cast<qlonglong>(keySystem)));
    if (number > 0) {
        db.setItemField(id, "k603", QByteArray::number(number));
        db.setItemField(id, "pos", QByteArray::number(number));
    }
    finishRecord(rcCylinder, id);
    QList<int64_t> keptKeys;
    for (int tries = 0; tries < 21 && !keys.isEmpty() && keptKeys.size() < 5; ++tries) {
        const int64_t key = pick(keys);
        if (db.getItemKeySystem(key) == keySystem && !keptKeys.contains(key)) keptKeys << key;
    }
    if (!keptKeys.isEmpty()) setLinks(id, rcCylinder, rcKey, keptKeys);
    QList<int64_t> keptDoors;
    if (TFreeDoors* freeDoors = freeDoorsOfGeneration()) {
        // The doors without a cylinder, as the generation keeps them: the same chances in the
        // same order, without asking every door of the building for each new cylinder.
        QList<int64_t> stillFree;
        for (const int64_t door : freeDoors->doors) (demoRandomBelow(100) < 30 ? keptDoors : stillFree) << door;
        freeDoors->doors = std::move(stillFree);
    } else {
        for (const int64_t door : doors) {
            TItemList has;
            db.getItemLinks(door, rcCylinder, has);
            if (has.count() == 0 && demoRandomBelow(100) < 30) keptDoors << door;
        }
    }
    if (!keptDoors.isEmpty()) setLinks(id, rcCylinder, rcDoor, keptDoors);
    return id;
}

// Skipped when an active person of the name exists.
int64_t newDemoPerson(QString name, const QString& remark, bool randomLinks, int64_t building,
                      const QList<int64_t>& keys, bool fewKeys) {
    const uint8_t lang = GlobalLngEnv()->getCurrentLanguage();
    QString department;
    if (name.isEmpty()) {
        const QStringList last = demoLastNames(lang), first = demoFirstNames(lang),
                          departments = demoDepartments(lang);
        name = last[demoRandomBelow(int(last.size()))] + QStringLiteral(", ") +
               first[demoRandomBelow(int(first.size()))];
        department = departments[demoRandomBelow(int(departments.size()))];
    }
    if (!nameFree(name, [] { return activeOfClass(rcPerson); })) return 0;
    TMiniDB& db = mainDB();
    const int64_t id = newRecord(rcPerson, name, remark.isEmpty() ? demoRemark() : remark);
    if (id <= 0) return 0;
    if (randomLinks) {
        if (department.isEmpty()) {
            const QStringList departments = demoDepartments(lang);
            department = departments[demoRandomBelow(int(departments.size()))];
        }
        db.setItemField(id, "Abt", department.toUtf8());
        db.setItemField(id, "Nr", QByteArray::number(1000 + demoRandomBelow(9000)));
    }
    finishRecord(rcPerson, id);
    if (building > 0) db.linkItems(id, building, rcPerson, rcBuilding);
    if (fewKeys) {
        issueRandomKeys(id, keys);
    } else {
        for (const int64_t key : keys) (void)issueOneCopy(id, key);
    }
    return id;
}

// ---------------------------------------------------------------------------------------------
// Generating

TDemoInput checkDemoInput(const QString& countText, const QString& firstText) {
    TDemoInput in;
    in.count = countText.trimmed().toInt();
    in.first = firstText.trimmed().toInt();
    in.countText = countText;
    in.firstText = firstText;
    if (in.count < 1) {
        in.countText = QStringLiteral("1");
        return in;
    }
    if (in.count > kMaxDemoRecords) {
        in.count = kMaxDemoRecords;
        in.countText = QString::number(kMaxDemoRecords);
        in.countCut = true;
    }
    if (in.first < 1) {
        in.firstText = QStringLiteral("1");
        return in;
    }
    in.ok = true;
    return in;
}

QString demoCountCutText() {
    return TranslateText(
               QStringLiteral(
                   "H\u00F6chstens %1 Datens\u00E4tze auf einmal: Die Anzahl wurde auf %1 gesetzt."),
               kLangGerman)
        .Text.replace(QStringLiteral("%1"), QString::number(kMaxDemoRecords));
}

QString demoKeyCabinetRefusal(int activeCabinets) {
    const auto german = [](const char16_t* text) {
        return TranslateText(QString::fromUtf16(text), kLangGerman).Text;
    };
    return activeCabinets > 1
               ? german(u"Erzeugte Schl\u00FCssel kommen in Ihren Schl\u00FCsselschrank. Sie d\u00FCrfen aber "
                        u"Schl\u00FCssel in mehreren Schr\u00E4nken bearbeiten, und hier l\u00E4sst sich keiner "
                        u"davon w\u00E4hlen. Legen Sie die Schl\u00FCssel mit \"Neu\" auf der Seite der "
                        u"Schl\u00FCssel an, dort w\u00E4hlen Sie den Schrank.")
               : german(u"Erzeugte Schl\u00FCssel kommen in Ihren Schl\u00FCsselschrank. Ihnen ist aber kein "
                        u"Schl\u00FCsselschrank zugewiesen, deshalb d\u00FCrfen Sie hier keine Schl\u00FCssel "
                        u"erzeugen.");
}

TDemoRights demoRightsOf(int cls, bool silent) {
    TDemoRights rights;
    const TUserAuthIndex right = editRightOfClass(cls);
    const TUserAuth& auth = userAuth();
    if (auth.isDeniedFor(right, 0, silent)) return rights;
    if (right == UserCanEditKeys && auth.Rights[right] == UaAssignedCabinet) {
        // As "New" on the keys card presets it: the user's only cabinet.
        TMiniDB& db = mainDB();
        TItemList cabinets;
        if (const int64_t user = currentUserID(); user > 0) db.getItemLinks(user, rcKeyCabinet, cabinets);
        int64_t only = 0;
        int active = 0;
        for (const int64_t cabinet : cabinets)
            if (db.isItemActive(cabinet) && db.getItemClass(cabinet) == rcKeyCabinet) {
                only = cabinet;
                ++active;
            }
        if (active != 1 || !auth.allowedForCabinet(right, only)) {
            if (!silent) MsgError(demoKeyCabinetRefusal(active));
            return rights;
        }
        rights.keyCabinet = only;
    }
    rights.denied = false;
    return rights;
}

QList<int> demoClassesAllowed() {
    QList<int> allowed;
    // A database that must not be written allows none (its state text is the window's to say).
    if (mainDB().loadState() != lsNormal) return allowed;
    for (const int cls : {int(rcKey), int(rcCylinder), int(rcDoor), int(rcPerson)})
        if (!userAuth().isDeniedFor(editRightOfClass(cls), 0, true)) allowed << cls;
    return allowed;
}

bool demoWindowAllowed() {
    TMiniDB& db = mainDB();
    if (db.loadState() != lsNormal) {
        MsgError(db.getDBStateText());
        return false;
    }
    if (!demoClassesAllowed().isEmpty()) return true;
    MsgError(UnitCV100::GetText(42));
    return false;
}

int generateDemoRecords(const TDemoRequest& r) {
    TMiniDB& db = mainDB();
    if (!db.isLoaded()) return 0;
    if (demoRightsOf(r.cls, true).denied) return 0;
    const TAccessTicket access = db.lockAccess();
    if (!access) return 0;
    TItemReservation all = db.reserveAll();
    if (!all) {
        showNoExclusiveAccess(all.blockingStation());
        return 0;
    }
    db.reloadDB();
    // Asked again on the file as it is now (his cabinet may have gone meanwhile).
    const TDemoRights rights = demoRightsOf(r.cls, true);
    if (rights.denied) return 0;
    int made = 0;
    THistoryLineQueue lines;
    {
        TUpdateBracket bracket(db);
        QList<int64_t> cylinders, keys, doors;
        if (r.randomLinks) {
            cylinders = linkableBy(r.cls, activeItemsOfClassInKeySystem(rcCylinder, r.keySystem));
            const TItemList systemKeys = activeItemsOfClassInKeySystem(rcKey, r.keySystem);
            keys = r.cls == rcPerson ? issuableKeys(systemKeys) : linkableBy(r.cls, systemKeys);
            doors = linkableBy(r.cls, activeItemsOfClassInBuilding(rcDoor, r.building));
        }
        // The names of the class in the request's scope, and the free doors, read once.
        TNameScope scope;
        switch (r.cls) {
        case rcDoor:
            scope.names = namesOf(r.building > 0 ? activeItemsOfClassInBuilding(rcDoor, r.building)
                                                 : activeOfClass(rcDoor));
            break;
        case rcKey:
        case rcCylinder:
            scope.names = namesOf(activeItemsOfClassInKeySystem(r.cls, r.keySystem));
            break;
        case rcPerson:
            scope.names = namesOf(activeOfClass(rcPerson));
            break;
        default:
            break;
        }
        TFreeDoors freeDoors;
        for (const int64_t door : doors)
            if (db.getFirstLinkedItem(door, rcCylinder) == 0) freeDoors.doors << door;
        struct TGenerationScope {
            TGenerationScope(TNameScope* names, TFreeDoors* doors) {
                nameScope() = names;
                freeDoorsOfGeneration() = doors;
            }
            ~TGenerationScope() {
                nameScope() = nullptr;
                freeDoorsOfGeneration() = nullptr;
            }
            TGenerationScope(const TGenerationScope&) = delete;
            TGenerationScope& operator=(const TGenerationScope&) = delete;
        } generationScope(&scope, &freeDoors);
        db.reserveCapacity(r.count);
        db.setJournalSkipID(std::numeric_limits<int64_t>::max());
        // Messages run (and the cancel button is asked) every 16 records, and sooner when
        // records take long in a big database, so that "Abbrechen" answers at once.
        const platform::Clock& clock = platform::currentClock();
        qint64 lastPump = clock.monotonicMs();
        int done = 0;
        for (; done < r.count; ++done) {
            const int i = done;
            if (i % 16 == 0 || clock.monotonicMs() - lastPump >= kDemoPumpEveryMs) {
                if (r.progress) r.progress(i, false);
                platform::messagePump().processMessages();
                lastPump = clock.monotonicMs();
                if (platform::applicationTerminating() || (r.cancelled && r.cancelled())) break;
            }
            const int number = r.first + i;
            const QString name = r.prefix + QString::number(number);
            int64_t id = 0;
            switch (r.cls) {
            case rcDoor:
                id = newDemoDoor(name, r.remark, r.building, number / 2, cylinders);
                break;
            case rcKey:
                id = newDemoKey(name, r.keySystem, 1, number, r.remark, cylinders, rights.keyCabinet);
                break;
            case rcPerson:
                id = newDemoPerson(name, r.remark, r.randomLinks, r.building, keys, r.fewKeys);
                break;
            case rcCylinder:
                id = newDemoCylinder(name, r.keySystem, number, r.remark, keys, doors);
                break;
            default:
                break;
            }
            if (id > 0) ++made;
        }
        if (r.progress) {
            r.progress(done, true);
            platform::messagePump().processMessages();
        }
        db.setJournalSkipID(0);
        if (!bracket.commit()) made = 0;
    }
    if (made > 0) lines.keep();
    demoRecordsThisRun() += made;
    return made;
}

// ---------------------------------------------------------------------------------------------
// Filling an empty database for the demo tour

bool isDemoDatabase() {
    return mainDB().isLoaded() && mainDB().loadState() == kDemoLoadState;
}

bool fillEmptyDatabaseWithDemoData() {
    TMiniDB& db = mainDB();
    if (db.isLoaded()) db.reloadDB();
    if (!db.isLoaded() && !openMainDatabase()) return false;
    const int keys = activeOfClass(rcKey).count();
    const int persons = activeOfClass(rcPerson).count();
    if (keys >= 1 && persons >= 1) return false;

    // From here on nothing reaches a file: no save, no journal line (none is even kept for a
    // later write, so that nothing waits when the program ends).
    historyLog().setWritable(false);
    setHistoryDiscarding(true);
    db.setLoadState(kDemoLoadState);
    db.setSaveAfterWriteBack(false);
    // The change journal is told of every write-back and writes its lines (and the month's
    // snapshot) at once: it goes for the rest of the run, and every line is skipped.
    db.setWriteBackObserver(nullptr);
    db.setJournalSkipID(TMiniDB::kJournalSkipAll);
    (void)ensureMainBuildingAndCabinet(false);

    const QString remark = demoRemark();
    const QList<int64_t> cylinders = toList(activeOfClass(rcCylinder));
    for (int i = 0; i < 15 - keys; ++i) {
        const bool master = i < 3;
        const QString name = master ? QStringLiteral("GS %1").arg(i + 1) : QString::number(i + 200);
        (void)newDemoKey(name, 1, master ? 2 : 1, 0, remark, cylinders);
    }
    const QList<int64_t> buildings = toList(activeOfClass(rcBuilding));
    const QList<int64_t> allKeys = toList(activeOfClass(rcKey));
    for (int i = 0; i < 15 - persons; ++i)
        (void)newDemoPerson(QString(), remark, true, pick(buildings), allKeys, true);
    if (activeOfClass(rcDoor).count() == 0) {
        const int64_t building = pick(buildings);
        const QString word = GetLngText(kDemoDoorWordId);
        for (int n = 1; n <= 3; ++n) {
            const int64_t door = newDemoDoor(word + u' ' + QString::number(n), remark, building, 0, {});
            if (door > 0 && !allKeys.isEmpty()) db.linkItems(door, pick(allKeys), rcDoor, rcKey);
        }
    }
    // The tour shows a cylinder with its keys and door: three when there is none.
    if (activeOfClass(rcCylinder).count() == 0) {
        const QList<int64_t> doors = toList(activeOfClass(rcDoor));
        for (int n = 1; n <= 3; ++n) {
            const int64_t cylinder = newDemoCylinder(
                classWord(rcCylinder, false).Text + u' ' + QString::number(n), 1, n, remark, {}, {});
            if (cylinder <= 0) continue;
            // Linked in memory only: no reservation list is made for records nobody else sees.
            for (int k = 0; k < 3 && !allKeys.isEmpty(); ++k) {
                const int64_t key = pick(allKeys);
                if (db.getItemKeySystem(key) == 1) db.linkItems(cylinder, key, rcCylinder, rcKey);
            }
            if (n <= doors.size()) db.linkItems(doors[n - 1], cylinder, rcDoor, rcCylinder);
        }
    }
    issueRandomKeysToAll(allKeys);
    if (TShellServices* services = shellServices()) services->refreshAllTabs(false);
    return true;
}

} // namespace clavora
