// The doors card's rules: what a door shows, its save with building, cylinder and key, the
// keys that fit it and its categories.
#include "cards/DoorsCardServiceUnit.h"

#include "database/HistoryUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100DisplayTexts.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100KeySystems.h"
#include "domain/UnitCV100Lookups.h"
#include "domain/UnitCV100Relations.h"
#include "domain/UnitCV100SortKeys.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "platform/Presenter.h"
#include "shell/ContactUnit.h"

#include <algorithm>

namespace clavora {

namespace FrameDoors2Unit {
namespace {
// Loads a door for display, lists its keys and possible cylinders, and supplies the door's own
// steps for the save run by TRecordCardService. The inputs travel as named texts made by request,
// and the steps turn them back with fieldsOf. checkRequest must come before writeFields: it
// settles the key system, asking the user if need be, and leaves it in m_keySystem for the write.
// writeFields notes a new cylinder in m_madeCylinder and a key held elsewhere in m_keyHeldBy,
// which afterSave logs and reports. Categories are stored apart from this, by setCategories under
// a write of its own.
TMLStringList* texts() {
    static TMLStringList* table = nullptr;
    return UnitTextTable(
        table, "FrameDoors",
        {
            {1, u"passende Schl\u00FCssel"},
            {2, u"zutrittsberechtigte Personen"},
            {3, u"Diese T\u00FCr wurde zwischenzeitlich gel\u00F6scht#13#und kann nicht mehr bearbeitet "
                u"werden."},
            {4, u"nur die angezeigte T\u00FCr"},
            {5, u"die in der Liste angezeigten T\u00FCren"},
            {6, u"Es gibt bereits eine T\u00FCr mit diesem Namen."},
            {7, u"Es kann keine neue T\u00FCr angelegt werden."},
            {10, u"Bitte schlie\u00DFen Sie zuvor die \u00C4nderungen am zugeh\u00F6rigen Zylinder ab."},
            {11, u"Der neue Zylinder ist keiner Schlie\u00DFanlage zugeordnet."},
        });
}
} // namespace
// Through the using declaration below, a plain GetText means this table; texts from the shared
// table are fetched as UnitCV100::GetText. The numbers of the two tables are unrelated, so the
// qualifier matters.
QString GetText(int number) {
    return GetUnitText(texts(), number).Text;
}
} // namespace FrameDoors2Unit

using FrameDoors2Unit::GetText;

namespace {

// Link kind of classification categories (records of class 17 that hold only a name).
constexpr int kCategoryKind = 17;

// A lone dash counts as no cylinder: " - " gives an empty name, while "A-1" stays as typed.
QString typedCylinderName(const QString& text) {
    const QString name = text.trimmed();
    return name == QStringLiteral("-") ? QString() : name;
}

TItemList linksOf(int64_t id, int kind) {
    TItemList list;
    // A new door has id 0 and gets an empty list without a database query.
    if (id > 0) mainDB().getItemLinks(id, kind, list);
    return list;
}

} // namespace

bool buildingHasOwnKeySystem(int64_t building) {
    // The comparison is on the exact text after trimming, and without a building the answer is
    // false.
    return building > 0 && mainDB().getItemFieldW(building, "ks").trimmed() == QStringLiteral("1001");
}

TDoorsCardService::TDoorsCardService() : TRecordCardService(rcDoor, UserCanEditDoors) {}

QString TDoorsCardService::duplicateNameText() const {
    return GetText(6);
}
QString TDoorsCardService::deletedText() const {
    return GetText(3);
}
QString TDoorsCardService::notCreatedText() const {
    return GetText(7);
}
QByteArray TDoorsCardService::saveStatusLine() const {
    return "User clicked SAVE Door";
}

// ---------------------------------------------------------------------------------------------
// Reading

TDoorView TDoorsCardService::load(int64_t door) const {
    TDoorView v;
    // Without a door the view keeps its default values.
    if (door <= 0) return v;
    TMiniDB& db = mainDB();
    TDoorFields& f = v.fields;
    f.name = db.getItemFieldW(door, "n");
    f.building = db.getFirstLinkedItem(door, rcBuilding);
    f.floor = db.getItemFieldW(door, "flr");
    f.roomNr = db.getItemFieldW(door, "romn");
    f.room = db.getItemFieldW(door, "rom");
    f.position = db.getItemFieldW(door, "pos");
    f.remark = db.getItemFieldW(door, "r");
    // The field holds the exception: empty means the door is listed with its keys, and writeFields
    // stores "2" when it is not.
    f.listWithKeys = db.getItemFieldW(door, "nii").isEmpty();
    v.cylinders = linksOf(door, rcCylinder);
    v.categories = linksOf(door, kCategoryKind);
    v.hasDoorSymbols = db.hasLinksOfClass(door, rcDoorSymbol);
    // The first linked cylinder fills the input fields; the full list stays in v.cylinders for
    // doors that have several.
    const int64_t cyl = v.cylinders.get(0);
    // With a linked cylinder its own record supplies key system, name and length. Otherwise the
    // values kept on the door are shown, which writeFields stores when no cylinder was linked.
    if (cyl > 0 && db.getItemClass(cyl) == rcCylinder) {
        v.cylinder = cyl;
        f.keySystem = db.getItemKeySystem(cyl);
        f.cylinderName = QString::fromUtf8(db.getCachedName(cyl));
        f.cylinderLength = db.getItemFieldW(cyl, "len");
        f.cylinderPosition = db.getItemFieldW(cyl, "pos");
        v.lockingNumber = db.getItemFieldW(cyl, "k603");
    } else {
        f.keySystem = db.getItemKeySystem(door);
        f.cylinderName = db.getItemFieldW(door, "cyl");
        f.cylinderLength = db.getItemFieldW(door, "len");
        f.cylinderPosition = db.getItemFieldW(door, "pos");
    }
    return v;
}

QString TDoorsCardService::countText(const QString& count, const QString& total) {
    // A total of one digit gets a blank in front to line up with longer ones: "3" and "5" give "3
    // /  5", "3" and "12" give "3 / 12".
    return count + QStringLiteral(" / ") + (total.size() < 2 ? QStringLiteral(" ") + total : total);
}

QString TDoorsCardService::personsText(const QStringList& names) {
    QString text;
    for (int i = 0; i < names.size(); ++i) {
        // Checked before a name is added, so names are not cut and the text can run past 100
        // characters by the last one. The first name goes in whatever its length.
        if (i > 0 && text.size() > 100) {
            text += QStringLiteral(" ...; ");
            break;
        }
        text += names.at(i) + QStringLiteral("; ");
    }
    // Cuts the separator after the last entry: "A; B; " becomes "A; B". The minimum keeps an empty
    // text from being cut.
    text.chop(std::min<qsizetype>(2, text.size()));
    return text;
}

std::vector<TDoorKeyRow> TDoorsCardService::keyRows(int64_t door) const {
    std::vector<TDoorKeyRow> rows;
    if (door <= 0) return rows;
    TMiniDB& db = mainDB();
    const auto keys = keysOfDoor(door, true, true);
    // The sort key is kept beside its row, so it is worked out once per key and not again at each
    // comparison.
    std::vector<std::pair<QString, TDoorKeyRow>> sorted;
    for (const int64_t key : *keys) {
        if (!db.isItemActive(key)) continue;
        TDoorKeyRow row;
        row.key = key;
        row.text = QString::fromUtf8(db.getCachedText(key, false));
        row.count = countText(db.getItemFieldW(key, "cnt"), db.getItemFieldW(key, "total"));
        QStringList names;
        for (const int64_t person : linksOf(key, rcPerson))
            if (db.isItemActive(person)) names << QString::fromUtf8(db.getCachedName(person));
        row.persons = personsText(names);
        // row.text can still be read here: std::move is just a cast, and the row is moved inside
        // emplace_back, after the sort key has been computed.
        sorted.emplace_back(classSortKey(rcKey, row.text), std::move(row));
    }
    // Stable, so keys with equal sort keys stay in the order in which keysOfDoor gave them.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [sortKey, row] : sorted) rows.push_back(std::move(row));
    return rows;
}

void TDoorsCardService::fillKeysGrid(TStringGridModel& grid, const std::vector<TDoorKeyRow>& rows) const {
    // Titles and key texts: trailing blanks cut, one blank in front (an empty text stays empty).
    const auto cellText = [](const QString& text) {
        QString t = text;
        while (!t.isEmpty() && t.back().unicode() <= 32) t.chop(1);
        return t.isEmpty() ? t : QStringLiteral(" ") + t;
    };
    TGridUpdate update(grid);
    grid.setColCount(3);
    // Row 0 holds the titles, and at least one row stays below it: no keys give 2 rows, three keys
    // give 4.
    grid.setRowCount(std::max<int>(2, static_cast<int>(rows.size()) + 1));
    grid.setFixedRows(1);
    // The grid may hold an earlier door's keys. Emptying the rows first also leaves the spare row
    // blank when there are no keys.
    for (int r = 1; r < grid.rowCount(); ++r)
        for (int c = 0; c < 3; ++c) {
            grid.setCell(c, r, {});
            grid.setValue(c, r, 0);
        }
    grid.setCell(0, 0, cellText(GetText(1)));
    grid.setCell(1, 0, cellText(UnitCV100::GetText(101)));
    grid.setCell(2, 0, cellText(GetText(2)));
    int r = 1;
    for (const TDoorKeyRow& row : rows) {
        // The key's id is attached to the row, so that a grid row can be traced back to its key.
        grid.setRowObject(r, row.key);
        grid.setCell(0, r, cellText(row.text));
        grid.setCell(1, r, row.count);
        grid.setCell(2, r, row.persons.isEmpty() ? QString() : QStringLiteral(" ") + row.persons);
        ++r;
    }
}

// Turns the choice in the box into a stored key system number. The entry for the building's own
// key system becomes building + kBuildingKeySystemBase, or 0 without a building; other numbers
// pass through, with negative ones raised to 0.
int64_t TDoorsCardService::boxKeySystem(int64_t boxNumber, int64_t building) {
    if (boxNumber == kBuildingKeySystemBase) return building > 0 ? building + kBuildingKeySystemBase : 0;
    return std::max<int64_t>(boxNumber, 0);
}

// Finds the existing cylinder that the inputs describe, 0 when no name was typed. alsoReserved and
// writeFields must share this lookup: if they differed, a cylinder could be linked that had not
// been reserved.
int64_t TDoorsCardService::cylinderOfInputs(const TDoorFields& f) const {
    const QString name = typedCylinderName(f.cylinderName);
    if (name.isEmpty()) return 0;
    int64_t keySystem = boxKeySystem(f.keySystem, f.building);
    // With no key system chosen, the search goes to the building's own, if it has one.
    if (keySystem == 0 && buildingHasOwnKeySystem(f.building))
        keySystem = f.building + kBuildingKeySystemBase;
    return findCylinderByNameAndLength(name, keySystem, f.cylinderLength.trimmed());
}

std::vector<std::pair<QString, int64_t>> TDoorsCardService::cylinderChoices(int64_t keySystem) const {
    TMiniDB& db = mainDB();
    std::vector<std::pair<QString, int64_t>> list;
    for (const int64_t cyl : activeItemsOfClassInKeySystem(rcCylinder, keySystem))
        list.emplace_back(QString::fromUtf8(db.getCachedName(cyl)), cyl);
    // Case is ignored in the order, and names that differ in case alone keep the order of the
    // query.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
    });
    return list;
}

void TDoorsCardService::setListView(TDoorListView view) {
    TMiniDB& db = mainDB();
    // The text builder belongs to the whole door class in the database, so the choice affects door
    // texts wherever the cache is read, not just one list.
    db.setTextBuilder(rcDoor, view == dlvBuilding   ? doorTextWithBuildingAndFloor
                              : view == dlvCylinder ? doorTextWithCylinderAndKeySystem
                                                    : nullptr);
    // The cached texts were made by the previous builder and would go on showing the old form
    // without this.
    db.rebuildTextCacheOfClass(rcDoor);
}

// Reads the view back from the installed builder instead of a copy of its own. A builder other
// than the two compared here, null included, counts as the plain name view.
TDoorsCardService::TDoorListView TDoorsCardService::listView() {
    const TTextBuilder builder = mainDB().textBuilder(rcDoor);
    if (builder == doorTextWithBuildingAndFloor) return dlvBuilding;
    if (builder == doorTextWithCylinderAndKeySystem) return dlvCylinder;
    return dlvName;
}

// ---------------------------------------------------------------------------------------------
// Saving

TDoorsCardService::TKeySystemChoice TDoorsCardService::resolveKeySystem(const TDoorFields& f) const {
    int64_t ks = f.keySystem;
    // The building's own key system was chosen without a building, so there is nothing to derive
    // it from and the save is refused.
    if (ks == kBuildingKeySystemBase && f.building <= 0) {
        MsgError(UnitCV100::GetText(37));
        return {0, TCardStatus::NoKeySystem};
    }
    // From here on, ks is 0 for none, a listed key system, or the base plus the building's id.
    ks = boxKeySystem(ks, f.building);
    // Asked when no key system was chosen although the building has its own. Yes takes the
    // building's, No leaves ks at 0.
    if (f.building > 0 && ks == 0 && buildingHasOwnKeySystem(f.building)) {
        // Both answers save the door: Cancel (and Escape) saves nothing, the card stays in edit.
        const int answer = AskYesNoCancel(UnitCV100::GetText(38));
        if (answer != platform::mrYes && answer != platform::mrNo) return {0, TCardStatus::NotConfirmed};
        if (answer == platform::mrYes) ks = f.building + kBuildingKeySystemBase;
    }
    // The door was to get the building's own key system, but the building has none. The door takes
    // the one assigned to the building instead, which may be 0, and the user is told which case
    // applies.
    if (ks >= kBuildingKeySystemBase && !buildingHasOwnKeySystem(f.building)) {
        ks = mainDB().getItemKeySystem(f.building);
        // A building with a key system of the list gives it to the door: that is said alone,
        // for "has no key system of its own" would read as if it had none at all.
        MsgInfo(ks != 0 ? UnitCV100::GetTextFmt(40, keySystemName(ks))
                        : UnitCV100::GetText(41) + QLatin1Char('\r') + UnitCV100::GetText(39));
    }
    return {ks, TCardStatus::Ok};
}

TCardSaveRequest TDoorsCardService::request(int64_t door, const TDoorFields& f, int64_t pendingKey) {
    TCardSaveRequest r;
    r.id = door;
    r.name = f.name;
    // Numbers travel as decimal text. The names must match those read in fieldsOf; "cylpos" is
    // separate because "pos" already carries the door's position in the same request.
    r.fields = {{"l2", QString::number(f.building)},
                {"flr", f.floor},
                {"romn", f.roomNr},
                {"rom", f.room},
                {"pos", f.position},
                {"r", f.remark},
                {"nii", f.listWithKeys ? QString() : QStringLiteral("2")},
                {"ks", QString::number(f.keySystem)},
                {"cyl", f.cylinderName},
                {"len", f.cylinderLength},
                {"cylpos", f.cylinderPosition},
                {"key", QString::number(pendingKey)}};
    return r;
}

// The reverse of request, except for "key": the pending key is no input field, and the steps that
// need it read it from the request directly.
TDoorFields TDoorsCardService::fieldsOf(const TCardSaveRequest& r) {
    TDoorFields f;
    f.name = r.name;
    f.building = r.number("l2");
    f.floor = r.value("flr");
    f.roomNr = r.value("romn");
    f.room = r.value("rom");
    f.position = r.value("pos");
    f.remark = r.value("r");
    f.listWithKeys = r.value("nii").isEmpty();
    f.keySystem = r.number("ks");
    f.cylinderName = r.value("cyl");
    f.cylinderLength = r.value("len");
    f.cylinderPosition = r.value("cylpos");
    return f;
}

TCardServiceResult TDoorsCardService::checkRequest(const TCardSaveRequest& r) {
    // Cleared at the start of each check, so that afterSave does not log a cylinder or report a
    // held key left from an earlier save.
    m_madeCylinder = 0;
    m_keyHeldBy.clear();
    const TDoorFields f = fieldsOf(r);
    const TKeySystemChoice keySystem = resolveKeySystem(f);
    // The user cancelled the question himself, so this refusal carries no text.
    if (keySystem.refusal == TCardStatus::NotConfirmed) return refusedCard(TCardStatus::NotConfirmed, r.id);
    if (keySystem.refusal != TCardStatus::Ok)
        return refusedCard(TCardStatus::NoKeySystem, r.id, UnitCV100::GetText(37));
    // Kept for writeFields, so that the question is settled before the write and is not asked
    // again during it.
    m_keySystem = keySystem.keySystem;
    // Told before the lock: the typed cylinder will be made without key system.
    if (m_keySystem == 0 && !typedCylinderName(f.cylinderName).isEmpty() && cylinderOfInputs(f) == 0 &&
        (r.id == 0 || db().countLinksOfClass(r.id, rcCylinder) <= 1))
        MsgInfo(GetText(11));
    return {};
}

// An unchanged name and building pass without a search. Where two doors of one building already
// share a name, the remark of either can still be saved; a rename or a change of building is
// checked.
int64_t TDoorsCardService::findDuplicate(const TCardSaveRequest& request) {
    const TDoorFields f = fieldsOf(request);
    TMiniDB& d = db();
    const QString name = f.name.trimmed();
    if (request.id > 0 && name == d.getItemFieldW(request.id, "n") &&
        f.building == d.getFirstLinkedItem(request.id, rcBuilding))
        return 0; // neither name nor building changed
    return findDoorByName(name, f.building, request.id);
}

// Refuses while the door's first linked cylinder is open for editing, because saving the door
// writes length and position into that cylinder too. Without the callback there is nothing to
// compare, and editing is allowed.
bool TDoorsCardService::canEdit(int64_t id) {
    if (!cylinderInEdit) return true;
    const int64_t edited = cylinderInEdit();
    // The test against 0 keeps "no cylinder in edit" from matching a door that has no cylinder.
    if (edited != 0 && edited == db().getFirstLinkedItem(id, rcCylinder)) {
        MsgInfo(GetText(10));
        return false;
    }
    return true;
}

// Names the records whose links the save can change: the new and the old building, the cylinders
// linked now and the one typed. The list may hold 0 or repeats, as when building 7 stays and
// appears twice.
std::vector<int64_t> TDoorsCardService::alsoReserved(const TCardSaveRequest& request) {
    std::vector<int64_t> ids;
    const TDoorFields f = fieldsOf(request);
    TMiniDB& d = db();
    ids.push_back(f.building);
    if (request.id > 0) {
        ids.push_back(d.getFirstLinkedItem(request.id, rcBuilding));
        for (const int64_t cyl : linksOf(request.id, rcCylinder)) ids.push_back(cyl);
    }
    ids.push_back(cylinderOfInputs(f));
    // The key handed over by the keys card is claimed after the door (writeFields): held
    // elsewhere, it stays pending and never blocks the door's save.
    return ids;
}

std::vector<int64_t> TDoorsCardService::otherLinkPartners(const TCardSaveRequest& request) {
    const int64_t key = request.number("key");
    TMiniDB& d = db();
    // The key counts as a partner when this save would newly link it: one must be pending, active
    // and not yet linked to the door. writeFields tests the same before linking.
    if (key <= 0 || !d.isItemActive(key) || (request.id > 0 && d.isLinkedTo(request.id, rcKey, key))) return {};
    return {key};
}

void TDoorsCardService::writeFields(TCardWrite& write, int64_t id, const TCardSaveRequest& request) {
    const TDoorFields f = fieldsOf(request);
    const int64_t keySystem = m_keySystem;
    const int64_t key = request.number("key");
    TMiniDB& d = db();
    // An emptied input removes the field instead of storing an empty text.
    const auto put = [&d, id](const char* key, const QString& value) {
        if (value.isEmpty())
            (void)d.deleteItemField(id, key);
        else
            (void)d.setItemFieldW(id, key, value);
    };
    // Every record the links touch is reserved by this write.
    (void)d.replaceSingleLink(id, f.building, rcDoor, rcBuilding);
    (void)d.setItemFieldW(id, "n", f.name.trimmed());
    put("flr", f.floor.trimmed());
    put("romn", f.roomNr.trimmed());
    put("rom", f.room.trimmed());
    put("pos", f.position.trimmed());
    d.setItemKeySystem(id, keySystem);
    put("r", f.remark);
    put("nii", f.listWithKeys ? QString() : QStringLiteral("2"));

    // A door with several cylinders keeps its cylinder links as they are.
    if (d.countLinksOfClass(id, rcCylinder) <= 1) {
        const QString name = typedCylinderName(f.cylinderName);
        // Searched again at write time; a typed name without a match makes a new cylinder.
        int64_t cyl = cylinderOfInputs(f);
        if (cyl == 0 && !name.isEmpty()) {
            cyl = d.newItem(rcCylinder);
            // The new record has to be reserved before its fields are written. If that fails, cyl
            // returns to 0 and the typed name is kept on the door as plain text.
            if (cyl != 0 && write.reserve({cyl})) {
                (void)d.setItemFieldW(cyl, "n", name);
                d.setItemKeySystem(cyl, keySystem);
                // Remembered so that afterSave can put the new cylinder into the text cache and
                // the history.
                m_madeCylinder = cyl;
            } else {
                cyl = 0;
            }
        }
        (void)d.replaceSingleLink(id, cyl, rcDoor, rcCylinder);
        if (cyl != 0) {
            const auto putCyl = [&d, cyl](const char* key, const QString& value) {
                if (value.isEmpty())
                    (void)d.deleteItemField(cyl, key);
                else
                    (void)d.setItemFieldW(cyl, key, value);
            };
            // These go to the cylinder record, whether it was just made or already existed, so an
            // existing cylinder takes over the values typed on the door card.
            putCyl("len", f.cylinderLength.trimmed());
            putCyl("pos", f.cylinderPosition.trimmed());
            // load takes key system, name and length from the linked cylinder, so the door's own
            // copies are dropped, including the key system set further up.
            for (const char* key : {"ks", "cyl", "len"}) (void)d.deleteItemField(id, key);
        } else {
            // With no cylinder linked, the typed name and length stay on the door, where load
            // looks for them in that case.
            put("cyl", name);
            put("len", f.cylinderLength.trimmed());
        }
    }
    if (key > 0 && d.isItemActive(key) && !d.isLinkedTo(id, rcKey, key)) {
        // Claimed under the write's access lock, after the door: refused, the door is saved
        // without it and the key stays unlinked (told after the save).
        const TItemReservation claimed =
            d.claimItemsInHold({QByteArray::number(static_cast<qlonglong>(key))});
        // The claim stays in scope while the link is made. If the blocking station is unknown, "?"
        // keeps m_keyHeldBy from being empty, since afterSave takes an empty value to mean that no
        // key was refused.
        if (claimed)
            d.linkItems(id, key, rcDoor, rcKey);
        else
            m_keyHeldBy = claimed.blockingStation().isEmpty() ? QByteArray("?") : claimed.blockingStation();
    }
}

void TDoorsCardService::afterSave(int64_t id, bool made) {
    TRecordCardService::afterSave(id, made);
    if (!m_keyHeldBy.isEmpty()) showEditRejected(m_keyHeldBy, true);
    if (m_madeCylinder != 0) {
        // The cache entry must exist before the next line reads the cylinder's name from it for
        // the history.
        db().updateTextCacheEntry(m_madeCylinder);
        logHistoryNew(rcCylinder, m_madeCylinder, db().getCachedName(m_madeCylinder), QByteArray());
    }
    // Runs after each save, not just when a cylinder was made, since a changed key system on the
    // door is enough to alter the lists.
    rebuildAllOfKeySystemList();
}

// ---------------------------------------------------------------------------------------------
// Categories

TCardServiceResult TDoorsCardService::setCategories(int64_t door, const TItemList& categories) {
    if (door <= 0) return refusedCard(TCardStatus::NoRecord);
    if (isDenied()) return refusedCard(TCardStatus::Denied, door);
    TMiniDB& d = db();
    TCardWrite write(d);
    if (!write) return refusedCard(TCardStatus::Blocked, door);
    // Tested inside the write, as the door may have been deleted since the card was shown.
    if (!d.isItemActive(door) || d.getItemClass(door) != rcDoor)
        return shownCardInfo(TCardStatus::Deleted, deletedText(), door);
    // Dropped and added categories both have their links changed, so both are reserved: old 4 and
    // 5 with new 5 and 6 give the door, 4, 5, 5, 6.
    std::vector<int64_t> touched{door};
    for (const int64_t c : linksOf(door, kCategoryKind)) touched.push_back(c);
    for (const int64_t c : categories) touched.push_back(c);
    if (!write.reserve(touched)) return refusedCard(TCardStatus::Blocked, door);
    QByteArray station;
    // On failure the call fills in the blocking station, which is shown to the user and passed on
    // in the result; the function then returns without a commit.
    if (!d.setItemLinks(station, door, rcDoor, kCategoryKind, &categories, false)) {
        showEditRejected(station, true);
        return refusedCard(TCardStatus::LinksFailed, door, QString::fromUtf8(station));
    }
    if (!write.commit()) return refusedCard(TCardStatus::SaveFailed, door);
    return {TCardStatus::Ok, door, {}, {}};
}

} // namespace clavora
