// The buildings card's rules: save, delete, floors, parent choices and the lists it shows.
#include "cards/BuildingsCardServiceUnit.h"

#include "cards/CardWriteUnit.h"
#include "database/HistoryUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/DBExportUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100KeySystems.h"
#include "domain/UnitCV100Lookups.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "platform/Presenter.h"
#include "shell/UnitCV100WinLists.h"

#include <algorithm>

namespace clavora {

namespace FrameBuildings2Unit {
namespace {
TMLStringList* texts() {
    // The static pointer outlives the call, so every call hands UnitTextTable the same variable
    // instead of starting with a null one.
    static TMLStringList* table = nullptr;
    return UnitTextTable(
        table, "FrameBuildings",
        {
            {1, u"Dieses Geb\u00E4ude wurde zwischenzeitlich gel\u00F6scht#13#und kann nicht mehr bearbeitet "
                u"werden."},
            {2, u"Es gibt bereits ein Geb\u00E4ude mit diesem Namen."},
            {3, u"Es kann kein neues Geb\u00E4ude angelegt werden."},
            {4, u"Dieses Geb\u00E4ude war bereits gel\u00F6scht."},
            {5, u"Das Geb\u00E4ude kann nicht gel\u00F6scht werden#13#solange T\u00FCren zugeordnet sind."},
            {6, u"Geb\u00E4ude \"%1\" wirklich l\u00F6schen?"},
            {19, u"Bezeichnung eines neuen Stockwerks"},
        });
}
} // namespace
QString GetText(int number) {
    return GetUnitText(texts(), number).Text;
}
QString GetTextFmt(int number, const QString& arg) {
    return GetUnitTextFmt(texts(), number, arg);
}
} // namespace FrameBuildings2Unit

namespace {

using FrameBuildings2Unit::GetText;
const QString kDash = QStringLiteral("-");

bool isBuilding(TMiniDB& db, int64_t id) {
    // Both tests are needed, since an active record may be of another class; an ID of 0 or below
    // fails first and never reaches the database.
    return id > 0 && db.isItemActive(id) && db.classOfItem(id) == rcBuilding;
}

// The active linked records of the kind, then the active records of the class whose first
// building is the building (a link written one way counts as well).
TItemList assignedTo(int64_t building, int cls) {
    TItemList list;
    if (building <= 0) return list;
    TMiniDB& db = mainDB();
    TItemList linked;
    db.getItemLinks(building, cls, linked);
    for (const int64_t id : linked)
        if (db.isItemActive(id) && db.classOfItem(id) == cls) list.add(id);
    const TItemList inside = activeItemsOfClassInBuilding(cls, building);
    list.addList(&inside);
    // A record that is linked and also has this building as its first one stands in both lists.
    // Linked {7, 9} and inside {9, 12} give the three records 7, 9 and 12, so nothing is shown or
    // unlinked twice.
    list.removeDuplicates();
    return list;
}

bool validKeySystem(int64_t ks) {
    // Only the base value itself passes above the named slots. With the header's limits, 0, 1, 500
    // and 1001 are accepted, while 501 and 1002 are refused, and so is a negative number.
    return ks == 0 || (ks >= 1 && ks <= kMaxKeySystemSlot) || ks == kBuildingKeySystemBase;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Reading

TBuildingFields TBuildingsCardService::load(int64_t building) const {
    TBuildingFields f;
    // Without a building the fields keep their defaults: empty texts, no parent and no key system.
    if (building <= 0) return f;
    TMiniDB& db = mainDB();
    f.name = db.getItemFieldW(building, "n");
    f.name2 = db.getItemFieldW(building, "n2");
    f.parent = db.getParentItem(building);
    f.keySystem = db.getItemKeySystem(building);
    f.address = db.getItemFieldW(building, "Adr");
    f.remark = db.getItemFieldW(building, "r");
    return f;
}

QString TBuildingsCardService::displayName(const TBuildingFields& fields) {
    // Must join the names in the same way as the overload for a save request, because the
    // duplicate check runs on that one.
    return appendBracketed(fields.name.trimmed(), fields.name2.trimmed());
}

TChoiceList TBuildingsCardService::shownParentChoices(int64_t building) const {
    TChoiceList list{{kDash, 0}};
    const int64_t parent = building > 0 ? mainDB().getParentItem(building) : 0;
    if (parent != 0) list.append({QString::fromUtf8(mainDB().getCachedName(parent)), parent});
    return list;
}

TChoiceList TBuildingsCardService::editParentChoices(int64_t building) const {
    TMiniDB& db = mainDB();
    // A building that is already a part may only keep its parent or leave it, so the full list is
    // not built for it. The order of the two tests matters little to a top-level building, which
    // falls through to the test for children.
    if (building > 0 && db.getParentItem(building) != 0) return shownParentChoices(building);
    if (building > 0 && db.hasLinksOfClass(building, TMiniDB::kLinkChildren)) return {{kDash, 0}};
    TChoiceList list{{kDash, 0}};
    for (const auto& entry : buildBuildingList(false, true)) {
        // Keeps the hierarchy at one level. With A on its own, B part of A and C on its own,
        // editing C offers "-" and A: B is left out as a part, and C as the building itself.
        if (entry.second == building || db.getParentItem(entry.second) != 0) continue;
        list.append(entry);
    }
    return list;
}

// Applies the rules of editParentChoices to a single value. checkUnderLock calls it at save time,
// when the database may differ from what the box was filled from, so a change to the rules has to
// be made in both methods.
bool TBuildingsCardService::isParentAllowed(int64_t building, int64_t parent) const {
    if (parent == 0) return true;
    TMiniDB& db = mainDB();
    if (parent == building || !isBuilding(db, parent) || db.getParentItem(parent) != 0) return false;
    if (building <= 0) return true;
    const int64_t current = db.getParentItem(building);
    // A direct move between parents is refused. If B is part of A, storing C fails; B has to be
    // saved with 0 first and can then take C as its parent.
    if (current != 0) return current == parent; // keep it or leave it
    // A building with children has to stay at the top, otherwise its children would end up on a
    // second level.
    return !db.hasLinksOfClass(building, TMiniDB::kLinkChildren);
}

TItemList TBuildingsCardService::doorsOf(int64_t building) const {
    return assignedTo(building, rcDoor);
}
TItemList TBuildingsCardService::personsOf(int64_t building) const {
    return assignedTo(building, rcPerson);
}

TItemList TBuildingsCardService::floorsOf(int64_t building) const {
    TItemList list;
    if (building <= 0) return list;
    TMiniDB& db = mainDB();
    TItemList linked;
    db.getItemLinks(building, rcFloor, linked);
    // Floors come from the direct links alone; unlike doors and persons, they are not also
    // searched by their first building.
    for (const int64_t id : linked)
        if (db.isItemActive(id)) list.add(id);
    return list;
}

// ---------------------------------------------------------------------------------------------
// The card's rules in the base's operations

TBuildingsCardService::TBuildingsCardService() : TRecordCardService(rcBuilding, UserCanEditSystems) {}

TCardSaveRequest TBuildingsCardService::request(int64_t building, const TBuildingFields& f) {
    TCardSaveRequest r;
    r.id = building;
    r.name = f.name;
    // The field keys are a contract with the checks below: checkRequest reads "ks" back as a
    // number, checkUnderLock reads "l10", and displayName takes "n2". Renaming one here alone
    // would make its check look at a missing value.
    r.fields = {{"n2", f.name2},
                {"l10", QString::number(f.parent)},
                {"ks", QString::number(f.keySystem)},
                {"Adr", f.address},
                {"r", f.remark}};
    return r;
}

QString TBuildingsCardService::duplicateNameText() const {
    return GetText(2);
}
QString TBuildingsCardService::deletedText() const {
    return GetText(1);
}
QString TBuildingsCardService::alreadyDeletedText() const {
    return GetText(4);
}
QString TBuildingsCardService::notCreatedText() const {
    return GetText(3);
}
QString TBuildingsCardService::deleteQuestion(const QString& name) const {
    return FrameBuildings2Unit::GetTextFmt(6, name);
}

QString TBuildingsCardService::displayName(const TCardSaveRequest& r) const {
    return appendBracketed(r.name.trimmed(), r.value("n2").trimmed());
}

int64_t TBuildingsCardService::findDuplicate(const TCardSaveRequest& r) {
    // The combined name is compared, not the first name alone, so "Haus [Nord]" and "Haus [Süd]"
    // can exist side by side although both are called "Haus".
    return findItemByDisplayName(displayName(r), rcBuilding, r.id);
}

TCardServiceResult TBuildingsCardService::checkRequest(const TCardSaveRequest& r) {
    // Needs nothing but the request itself, in contrast to the parent check, which depends on the
    // current records.
    if (const int64_t ks = r.number("ks"); !validKeySystem(ks))
        return shownCardError(TCardStatus::Invalid, QStringLiteral("Err #1151: key system %1").arg(ks));
    return {};
}

TCardServiceResult TBuildingsCardService::checkUnderLock(const TCardSaveRequest& r) {
    if (const int64_t parent = r.number("l10"); !isParentAllowed(r.id, parent))
        return shownCardError(TCardStatus::Invalid,
                              QStringLiteral("Err #1152: parent building %1").arg(parent));
    return {};
}

TCardServiceResult TBuildingsCardService::canDelete(int64_t building) {
    // Only doors block the deletion. Assigned persons do not, because writeDeletion removes their
    // links.
    if (doorsOf(building).count() > 0) return shownCardError(TCardStatus::InUse, GetText(5), building);
    return {};
}

std::vector<int64_t> TBuildingsCardService::alsoReservedForDelete(int64_t building) {
    // The persons' records are changed by writeDeletion, so they have to be reserved along with
    // the building. Both methods take them from personsOf and have to keep using the same
    // selection.
    const TItemList persons = personsOf(building);
    return {persons.begin(), persons.end()};
}

bool TBuildingsCardService::writeDeletion(TCardWrite& write, int64_t building) {
    TMiniDB& db = write.db();
    // Persons lose their building with it, also where the link was written one way.
    for (const int64_t person : personsOf(building)) db.unlinkItems(person, building, rcPerson, rcBuilding);
    // Runs after the unlinking, because personsOf finds the persons through their tie to this
    // building. The loop walks a list built beforehand, so removing links does not disturb it.
    return db.deleteItem(building);
}

void TBuildingsCardService::afterSave(int64_t, bool) {
    // Door texts carry building names; buildings can carry their own key system.
    mainDB().rebuildTextCache();
    rebuildAllOfKeySystemList();
}

void TBuildingsCardService::afterDelete(int64_t building) {
    // afterSave uses neither argument, so the false carries no meaning; a deletion needs the same
    // two rebuilds.
    afterSave(building, false);
}

QByteArray TBuildingsCardService::saveStatusLine() const {
    return QByteArrayLiteral("User clicked SAVE Building");
}

TFloorResult TBuildingsCardService::createFloor(int64_t building, const QString& name) const {
    TFloorResult out;
    // Every early return below leaves the ID at 0, except the one for a floor that exists already.
    out.result.id = 0;
    const QString floorName = name.trimmed();
    if (floorName.isEmpty()) {
        out.result.status = TCardStatus::NameMissing;
        return out;
    }
    TMiniDB& db = mainDB();
    if (!isBuilding(db, building)) {
        out.result.status = TCardStatus::Deleted;
        return out;
    }
    // A floor is part of the locking system's records: the same right as the building, which
    // also refuses a read-only database or a past state.
    if (userAuth().isDenied(UserCanEditSystems)) {
        out.result.status = TCardStatus::Denied;
        return out;
    }
    TCardWrite w(db);
    if (!w) {
        out.result.status = TCardStatus::Blocked;
        return out;
    }
    // The name is looked up across all buildings. If "EG" exists as floor 40 of building 7 and is
    // requested for building 9, the result is ID 40 with existed set; no link to building 9 is
    // written and nothing is committed.
    if (const int64_t existing = db.findItemByName(floorName, rcFloor, 0)) {
        out.existed = true;
        out.result.id = existing;
        return out;
    }
    // Repeats the earlier test because opening the write reloads the database, and the building
    // may have been deleted elsewhere in the meantime.
    if (!isBuilding(db, building)) {
        out.result.status = TCardStatus::Deleted;
        return out;
    }
    // The link is written to both records, so the building is reserved too. Doing it before
    // newItem means that a refusal here leaves no new record behind.
    if (!w.reserve({building})) {
        out.result.status = TCardStatus::Blocked;
        return out;
    }
    const int64_t floor = db.newItem(rcFloor);
    // The zero test comes first, so a failed newItem never reaches reserve; the next line uses the
    // same test to tell the two failures apart.
    if (floor == 0 || !w.reserve({floor})) {
        out.result.status = floor == 0 ? TCardStatus::NotCreated : TCardStatus::Blocked;
        return out;
    }
    db.setItemFieldW(floor, "n", floorName);
    db.linkItems(floor, building, rcFloor, rcBuilding);
    if (!w.commit()) {
        out.result.status = TCardStatus::SaveFailed;
        return out;
    }
    // The journal entry and the list of created items follow only after a successful commit, so a
    // failed one leaves no trace in either and returns no ID.
    logHistoryNew(rcFloor, floor, floorName.toUtf8(), QByteArray());
    shellGlobals().createdItems.add(floor);
    out.result.id = floor;
    return out;
}

// ---------------------------------------------------------------------------------------------
// Marks and view

bool TBuildingsCardService::setMarkedForExport(int64_t building, bool marked) {
    if (building <= 0) return false;
    // The mark can only be toggled, so it is compared first; setting a mark that is already set
    // would otherwise clear it. The state is then read again, so the caller gets the actual result
    // rather than the requested one.
    if (clavora::isMarkedForExport(building) != marked) toggleExportBuilding(building);
    return clavora::isMarkedForExport(building);
}

bool TBuildingsCardService::isMarkedForExport(int64_t building) {
    // The clavora:: prefix selects the free function. Without it the name would resolve to this
    // method, which would call itself endlessly.
    return building > 0 && clavora::isMarkedForExport(building);
}

bool TBuildingsCardService::restrictViewToBuilding(int64_t building, bool forced,
                                                   const TOnlyThisHouseAsk& ask,
                                                   TBuildingFilterTarget& target) {
    return showOnlyThisHouse(building, forced, ask, target);
}

} // namespace clavora
