// The keys card's rules.
#include "handover/KeysCardServiceUnit.h"

#include "cards/CardWriteUnit.h"
#include "handover/CabInLinesUnit.h"


#include "database/HistoryUnit.h"
#include "database/MandantUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/LinkRightsUnit.h"
#include "domain/UnitCV100DisplayTexts.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100KeySystems.h"
#include "domain/UnitCV100Locksmith.h"
#include "domain/UnitCV100Lookups.h"
#include "domain/UnitCV100Relations.h"
#include "domain/UnitCV100Stock.h"
#include "domain/UnitCV100TextChecks.h"
#include "domain/UnitCV100Settings.h"
#include "domain/UserAuthUnit.h"
#include "foundation/MsgDlgUnit.h"

#include <QSet>
#include <algorithm>
#include <limits>
#include <memory>
#include <unordered_set>

namespace clavora {

namespace {

// A count typed as a whole number of 0 or more; nothing otherwise.
std::optional<int64_t> nonNegativeCount(const QString& text) {
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok || v < 0) return std::nullopt;
    return v;
}

int64_t numberOrZero(const QString& text) {
    return text.trimmed().toLongLong();
}

void addOnce(std::vector<int64_t>& ids, int64_t id) {
    if (id != 0 && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

void setOrRemove(TMiniDB& db, int64_t id, const char* key, const QString& value, bool asTyped = false) {
    const QString v = asTyped ? value : value.trimmed();
    if (v.isEmpty())
        (void)db.deleteItemField(id, key);
    else
        (void)db.setItemFieldW(id, key, v);
}

} // namespace

TKeysCardService::TKeysCardService() : TRecordCardService(rcKey, UserCanEditKeys) {}

// ---------------------------------------------------------------------------------------------
// Reading

TKeyFields TKeysCardService::load(int64_t id) const {
    TKeyFields f;
    if (id <= 0) return f;
    TMiniDB& d = db();
    f.recordClass = d.getItemClass(id);
    f.name = d.getItemFieldW(id, "n");
    f.name2 = d.getItemFieldW(id, "n2");
    f.keySystem = d.getItemKeySystem(id);
    const int type = d.getItemFieldW(id, "kt").toInt();
    f.keyType = type > 0 && type < kKeyTypeCount ? type : 0;
    f.area = d.getItemFieldW(id, "area");
    f.lockNumber = d.getItemFieldW(id, "k603");
    f.stock = d.getItemFieldW(id, "cnt");
    f.total = d.getItemFieldW(id, "total");
    f.minStock = d.getItemFieldW(id, "min");
    f.remark = d.getItemFieldW(id, "r");
    if (shellGlobals().locksmithDB && shellGlobals().locksmithDB->isLoaded())
        f.cut = getLocksmithField(id, "kc");
    f.cabinets = loadCabinetLines(id);
    return f;
}

QString TKeysCardService::displayNameOf(const QString& name, const QString& name2) {
    const QString n = name.trimmed(), n2 = name2.trimmed();
    return n2.isEmpty() || n.isEmpty() ? n : n + QStringLiteral(" [") + n2 + u']';
}

bool TKeysCardService::countsLocked(int64_t id) {
    return id > 0 && mainDB().getParentItem(id) != 0;
}

// ---------------------------------------------------------------------------------------------
// Saving

TCardSaveRequest TKeysCardService::prepareSave(int64_t id, const TKeyFields& fields, const TKeyLinks& links) {
    m_pendingId = id;
    m_pending = fields;
    TCardSaveRequest r;
    r.id = id;
    r.name = fields.name;
    r.fields = {{"n2", fields.name2},
                {"ks", QString::number(fields.keySystem)},
                {"cls", QString::number(fields.recordClass)}};
    // A bunch's lists come from its keys: it keeps no locking links of its own.
    if (fields.recordClass == rcKey) {
        for (const auto* list : {&links.doors, &links.cylinders, &links.groups})
            if (*list) r.links.push_back(**list);
    }
    return r;
}

int TKeysCardService::classOfNewRecord(const TCardSaveRequest& request) const {
    return request.number("cls") == rcKeyBunch ? rcKeyBunch : rcKey;
}

QString TKeysCardService::displayName(const TCardSaveRequest& request) const {
    return displayNameOf(request.name, request.value("n2"));
}

QString TKeysCardService::journalName(const TCardSaveRequest& request) const {
    return request.name.trimmed();
}

QString TKeysCardService::storedJournalName(int64_t id) const {
    return db().getItemFieldW(id, "n");
}

int64_t TKeysCardService::findDuplicate(const TCardSaveRequest& r) {
    const QString name = displayName(r);
    const int cls = r.id > 0 ? db().getItemClass(r.id) : classOfNewRecord(r);
    const int64_t keySystem = r.number("ks");
    // Asked only when the name or the key system changes: a record keeps a name it has.
    if (r.id > 0 && nameMatchKey(QString::fromUtf8(db().getCachedName(r.id))) == nameMatchKey(name) &&
        db().getItemKeySystem(r.id) == keySystem)
        return 0;
    if (cls == rcKeyBunch) return findItemByDisplayName(name, rcKeyBunch, r.id);
    return findItemByDisplayNameInKeySystem(name, rcKey, keySystem, r.id);
}

bool TKeysCardService::isDeniedForRecord(int64_t id) const {
    return id > 0 ? userAuth().isDeniedFor(editRight(), id, false) : isDenied();
}

bool TKeysCardService::offersChangeOf(int64_t id) const {
    return userAuth().grants(editRight(), id > 0 ? id : 0);
}

TCardServiceResult TKeysCardService::checkRequest(const TCardSaveRequest& r) {
    if (m_pendingId != r.id)
        return shownCardError(TCardStatus::Invalid, QStringLiteral("keys card: values not prepared"));
    const TKeyFields& f = m_pending;
    // Texts that go into the separated formats of the records.
    for (const TCabinetLine& line : f.cabinets)
        if (!checkNameAllowed(line.hook.trimmed(), UnitCV100::GetText(99)))
            return refusedCard(TCardStatus::Invalid);
    const TCabinetLinesCheck lines = checkCabinetLines(f.cabinets);
    if (!lines.ok()) return shownCardError(TCardStatus::Invalid, lines.message);
    const TUserAuth& auth = userAuth();
    if (auth.Rights[UserCanEditKeys] == UaAssignedCabinet && !TUserAuth::hasAnyOfCabinets(&lines.cabinets))
        return shownCardError(TCardStatus::Denied, UnitCV100::GetText(122));
    // A cabinet whose line is added, changed or removed needs the right for that cabinet.
    const TCabinetLines stored = r.id > 0 ? loadCabinetLines(r.id) : TCabinetLines{};
    const auto lineOf = [](const TCabinetLines& ls, int64_t cab) -> std::optional<TCabinetLine> {
        for (const TCabinetLine& l : ls)
            if (l.cabinet == cab)
                return TCabinetLine{l.cabinet, l.count.trimmed(), l.total.trimmed(), l.hook.trimmed()};
        return std::nullopt;
    };
    for (const int64_t cab : cabinetsTouched(r.id, f.cabinets))
        if (lineOf(stored, cab) != lineOf(f.cabinets, cab) && !auth.allowedForCabinet(UserCanEditKeys, cab))
            return shownCardError(TCardStatus::Denied, UnitCV100::GetText(145));
    return {};
}

std::vector<int64_t> TKeysCardService::alsoReserved(const TCardSaveRequest& r) {
    // Every record whose links change is reserved before the first write: a partner held at
    // another workstation refuses the save while nothing is written yet.
    std::vector<int64_t> ids;
    TMiniDB& d = db();
    const auto addLinks = [&](int kind) {
        if (r.id <= 0) return;
        TItemList present;
        d.getItemLinks(r.id, kind, present);
        for (const int64_t p : present) addOnce(ids, p);
    };
    for (const TCardLinkList& list : r.links) {
        addLinks(list.kind);
        for (const int64_t p : list.links) addOnce(ids, p);
    }
    if (m_pending.keyType == kKeyTypeMaster) addLinks(rcDoor);
    for (const int64_t cab : cabinetsTouched(r.id, m_pending.cabinets)) addOnce(ids, cab);
    return ids;
}

std::vector<int64_t> TKeysCardService::otherLinkPartners(const TCardSaveRequest& r) {
    TMiniDB& d = db();
    if (r.id <= 0 || m_pending.keyType != kKeyTypeMaster || d.getItemClass(r.id) != rcKey) return {};
    TItemList doors;
    d.getItemLinks(r.id, rcDoor, doors);
    return {doors.begin(), doors.end()};
}

void TKeysCardService::writeFields(TCardWrite& write, int64_t id, const TCardSaveRequest& r) {
    TMiniDB& d = write.db();
    const TKeyFields& f = m_pending;
    const bool made = r.id == 0;
    const int cls = d.getItemClass(id);

    // A changed total moves the available count by the same amount. The available count is
    // the stored one (the record is reserved: no booking changed it), never a typed one.
    QString totalText = made ? QString() : d.getItemFieldW(id, "total");
    if (!countsLocked(id))
        if (const auto typed = nonNegativeCount(f.total)) totalText = QString::number(*typed);
    QString stockText;
    m_totalChange = 0;
    if (made) {
        stockText = totalText;
    } else {
        stockText = d.getItemFieldW(id, "cnt").trimmed();
        m_totalChange =
            static_cast<int32_t>(numberOrZero(totalText) - numberOrZero(d.getItemFieldW(id, "total")));
        if (m_totalChange != 0) stockText = QString::number(numberOrZero(stockText) + m_totalChange);
    }
    m_stockText = stockText;
    m_totalText = totalText;

    (void)d.setItemFieldW(id, "n", f.name.trimmed());
    d.setItemKeySystem(id, f.keySystem);
    setOrRemove(d, id, "n2", f.name2);
    setOrRemove(d, id, "area", f.area);
    setOrRemove(d, id, "kt",
                f.keyType > 0 && f.keyType < kKeyTypeCount ? QString::number(f.keyType) : QString());
    setOrRemove(d, id, "k603", f.lockNumber);
    setOrRemove(d, id, "cnt", stockText);
    setOrRemove(d, id, "total", totalText);
    setOrRemove(d, id, "r", f.remark, true);
    if (!countsLocked(id)) setOrRemove(d, id, "min", f.minStock);
    QByteArray station;
    // A general master key opens every door of its key system: it keeps no door links.
    if (cls == rcKey && f.keyType == kKeyTypeMaster) {
        const TItemList none;
        (void)d.setItemLinks(station, id, cls, rcDoor, &none, false);
    }
    // A refused cabinet line stops the whole save: no key without the cabinets it was saved with.
    if (!writeCabinetLines || !writeCabinetLines(d, id, cls, f.cabinets, station)) {
        write.refuseFor(station.isEmpty() ? QByteArray("*") : station);
        refuseSave(refusedCard(TCardStatus::Blocked, r.id));
        return;
    }
    // The cuts go into the locksmith database, saved right after the key (its lock was taken
    // before anything changed); a write that cannot be made stops the key's save as well.
    m_locksmithLinkBefore = d.getItemField(id, "lmi");
    if (companionWrite() && !setLocksmithField(id, "kc", f.cut.value_or(QString()).trimmed()))
        refuseSave(shownCardError(TCardStatus::Invalid, FrameKeysUnit::GetText(26), r.id));
}

TCardServiceResult TKeysCardService::checkUnderLock(const TCardSaveRequest& r) {
    if (TCardServiceResult base = TRecordCardService::checkUnderLock(r); !base.ok()) return base;
    const auto& lm = shellGlobals().locksmithDB;
    if (!m_pending.cut || !lm || !lm->isLoaded()) return {TCardStatus::Ok, r.id, {}, {}};
    if (r.id > 0 && getLocksmithField(r.id, "kc") == m_pending.cut->trimmed())
        return {TCardStatus::Ok, r.id, {}, {}};
    if (!takeCompanionWrite(*lm)) return refusedCard(TCardStatus::Blocked, r.id);
    return {TCardStatus::Ok, r.id, {}, {}};
}

void TKeysCardService::companionNotSaved(int64_t id) {
    // The key was saved and the cuts were not (the failed save was shown): the key names no
    // locksmith record that the locksmith file does not hold. Should this write be refused,
    // the next write of the cuts makes the record anew.
    TMiniDB& d = db();
    if (d.getItemField(id, "lmi") == m_locksmithLinkBefore) return;
    TCardWrite write(d);
    if (!write || !write.reserve({id})) return;
    if (m_locksmithLinkBefore.isEmpty())
        (void)d.deleteItemField(id, "lmi");
    else
        d.setItemField(id, "lmi", m_locksmithLinkBefore);
    (void)write.commit();
}

QByteArray TKeysCardService::newRecordStockText(int64_t) const {
    return (m_stockText + QStringLiteral(" / ") + m_totalText).toUtf8();
}

void TKeysCardService::afterSave(int64_t id, bool made) {
    TMiniDB& d = db();
    d.updateTextCacheEntry(id);
    if (m_totalChange != 0)
        logHistoryTotal(static_cast<uint8_t>(d.getItemClass(id)), id, d.getCachedName(id), m_totalChange,
                        (m_stockText + QStringLiteral(" / ") + m_totalText).toUtf8());
    if (made && m_pending.recordClass == rcKey) m_lastNewKeySystem = m_pending.keySystem;
    if (made) {
        const TCabinetLinesCheck lines = checkCabinetLines(m_pending.cabinets);
        if (lines.cabinets.count() == 1) m_lastNewCabinet = lines.cabinets.get(0);
    }
    rebuildAllOfKeySystemList();
    m_pendingId = -1;
    m_totalChange = 0;
}

QString TKeysCardService::countCheckText(int64_t id) {
    TMiniDB& d = mainDB();
    return cabinetCountsMismatchText(id, d.getItemFieldW(id, "cnt"), d.getItemFieldW(id, "total"));
}

int64_t TKeysCardService::presetCabinet() const {
    TMiniDB& d = mainDB();
    // Only a cabinet the user may keep keys in: the last one may be another user's (made before
    // a change of login), and a key preset there could not be saved.
    const auto usable = [&d](int64_t cabinet) {
        return cabinet != 0 && d.isItemActive(cabinet) && userAuth().allowedForCabinet(UserCanEditKeys, cabinet);
    };
    if (usable(m_lastNewCabinet)) return m_lastNewCabinet;
    const int64_t user = currentUserID();
    if (user <= 0) return 0;
    TItemList cabs;
    d.getItemLinks(user, rcKeyCabinet, cabs);
    return cabs.count() == 1 && usable(cabs.get(0)) ? cabs.get(0) : 0;
}

// ---------------------------------------------------------------------------------------------
// Deleting and duplicating

TCardServiceResult TKeysCardService::canDelete(int64_t id) {
    TMiniDB& d = db();
    TItemList linked;
    d.getItemLinks(id, 11, linked);
    if (linked.count() > 0) return shownCardError(TCardStatus::InUse, UnitCV100::GetText(76), id);
    linked.clear();
    d.getItemLinks(id, rcPerson, linked);
    if (linked.count() > 0) return shownCardError(TCardStatus::InUse, FrameKeysUnit::GetText(5), id);
    if (d.getItemClass(id) == rcKeyBunch) {
        linked.clear();
        d.getItemLinks(id, rcKey, linked);
        if (linked.count() > 0) return shownCardError(TCardStatus::InUse, FrameKeysUnit::GetText(17), id);
    }
    return {};
}

TCardServiceResult TKeysCardService::beforeDeleteWrite(int64_t id) {
    // Without a parent nothing moves (total 0). The move is saved on its own: when the delete
    // fails afterwards, the copy stays with nothing in it and no count is lost.
    const std::optional<int32_t> left = returnCountFromCopy(id, std::numeric_limits<int32_t>::max());
    if (!left || *left != 0) return shownCardError(TCardStatus::Invalid, UnitCV100::GetText(77), id);
    return {};
}

std::vector<int64_t> TKeysCardService::alsoReservedForDelete(int64_t id) {
    // The deletion removes the record's links on both sides.
    std::vector<int64_t> ids;
    TMiniDB& d = db();
    for (const int kind : {rcDoor, rcCylinder, rcGroup, rcKeyCabinet, rcKeyBunch}) {
        TItemList linked;
        d.getItemLinks(id, kind, linked);
        for (const int64_t p : linked) addOnce(ids, p);
    }
    return ids;
}

bool TKeysCardService::canDuplicate(int64_t id) {
    return db().getItemClass(id) == rcKey;
}

int64_t TKeysCardService::writeDuplicate(int64_t id) {
    TMiniDB& d = db();
    // The copy and its cabinet counts are saved together or not at all.
    TCardWrite write(d);
    if (!write) return 0;
    const int64_t copy = d.duplicateItem(id, true, false);
    if (copy == 0) return 0;
    const TCabinetLines lines = loadCabinetLines(copy);
    if (!lines.empty() && !d.getItemField(copy, "cnt").isEmpty()) {
        const TCabinetLines inStock = countsForAllInStock(lines, d.getItemFieldInt(copy, "cnt"));
        std::vector<int64_t> cabinets{copy};
        for (const TCabinetLine& l : inStock) cabinets.push_back(l.cabinet);
        QByteArray station;
        if (!write.reserve(cabinets) || !saveCabinetLines(d, copy, rcKey, inStock, station)) return 0;
    }
    return write.commit() ? copy : 0;
}

// ---------------------------------------------------------------------------------------------
// The list

int TKeysCardService::storedListView() {
    const QByteArray v = mainDB().getUserIniValue("KeyName");
    if (v.isEmpty()) return kvKeySystem;
    const int digit = v.at(0) - '0';
    return digit >= kvKeySystem && digit <= kvArea ? digit : kvKeySystem;
}

bool TKeysCardService::storeListView(int view) {
    const int64_t user = currentUserID();
    if (user <= 0 || view < kvKeySystem || view > kvArea) return false;
    return saveUserViewSetting(user, "KeyName", QByteArray::number(view));
}

bool TKeysCardService::applyListView(int view) {
    TTextBuilder builder = keyTextWithKeySystem;
    if (view == kvLockNumber) builder = keyTextWithLockingNumber;
    if (view == kvArea) builder = keyTextWithArea;
    TMiniDB& d = mainDB();
    if (d.textBuilder(rcKey) == builder) return false;
    d.setTextBuilder(rcKey, builder);
    return true;
}

bool TKeysCardService::usersCabinetsOnly() {
    const int64_t user = currentUserID();
    return user > 0 && !mainDB().getItemField(user, "saco").isEmpty();
}

bool TKeysCardService::keyInUsersCabinets(int64_t id) {
    TItemList cabs;
    mainDB().getItemLinks(id, rcKeyCabinet, cabs);
    return TUserAuth::hasAnyOfCabinets(&cabs);
}

std::function<bool(int64_t)> TKeysCardService::keysInBuilding(int64_t building) {
    TMiniDB& db = mainDB();
    std::shared_ptr<TItemList> parts(childItemsOf(db, building, false).release());
    const auto exact = [building, parts](int64_t id) {
        return isInBuildingSet(mainDB(), id, building, parts.get());
    };
    // "Without building" and a building of no doors keep the test of every record.
    if (building <= 0 || building == kAllBuildings) return exact;
    TItemList places = parts ? *parts : TItemList();
    places.add(building);
    auto keys = std::make_shared<std::unordered_set<int64_t>>();
    for (const int64_t place : places) {
        TItemList doors;
        db.getItemLinks(place, rcDoor, doors);
        for (const int64_t door : doors) {
            // The list asks for the door's first building only.
            const int64_t first = db.getFirstLinkedItem(door, rcBuilding);
            if (first != building && (!parts || parts->indexOf(first) < 0)) continue;
            const auto opening = keysOfDoor(door, false, false);
            for (const int64_t key : *opening) keys->insert(key);
        }
    }
    return [keys, exact](int64_t id) {
        TMiniDB& d = mainDB();
        if (d.getItemClass(id) == rcKeyBunch || d.getItemField(id, "kt") == "5") return exact(id);
        return keys->count(id) > 0;
    };
}

// ---------------------------------------------------------------------------------------------
// Links

bool TKeysCardService::refuseWhileCabinetsEdit() const {
    if (!cabinetsInEdit || !cabinetsInEdit()) return false;
    MsgError(FrameKeysUnit::GetText(24));
    return true;
}

bool TKeysCardService::canEdit(int64_t id) {
    return !refuseWhileCabinetsEdit() && TRecordCardService::canEdit(id);
}

TItemList TKeysCardService::listedDoorsOf(int64_t id) {
    TItemList listed;
    if (id <= 0) return listed;
    TMiniDB& d = mainDB();
    const auto doors = doorsOpenedBy(d, id);
    // A set instead of a search of the list per door: a general master key opens every door.
    QSet<int64_t> seen;
    seen.reserve(doors->count());
    for (const int64_t door : *doors)
        if (d.getItemField(door, "nii") != "2" && !seen.contains(door)) {
            seen.insert(door);
            listed.add(door);
        }
    return listed;
}

TItemList TKeysCardService::listedGroupsOf(int64_t id) {
    TItemList groups;
    if (id <= 0) return groups;
    mainDB().getItemLinks(id, rcGroup, groups);
    addGroupsReachable(groups);
    return groups;
}

QStringList TKeysCardService::keyAreas() {
    TMiniDB& db = mainDB();
    QStringList areas;
    QSet<QString> seen;
    for (const int cls : {int(rcKey), int(rcKeyBunch)}) {
        TItemList items;
        (void)db.fillActiveItemsOfClass(cls, items);
        for (const int64_t id : items) {
            const QString area = db.getItemFieldW(id, "area").trimmed();
            if (!area.isEmpty() && !seen.contains(area.toUpper())) {
                seen.insert(area.toUpper());
                areas << area;
            }
        }
    }
    areas.sort(Qt::CaseInsensitive);
    return areas;
}

bool TKeysCardService::hasLockingLinks(int64_t id) {
    if (id <= 0) return false;
    TMiniDB& d = mainDB();
    for (const int kind : {rcDoor, rcCylinder, rcGroup}) {
        TItemList l;
        d.getItemLinks(id, kind, l);
        if (l.count() > 0) return true;
    }
    return false;
}

TCardServiceResult TKeysCardService::pasteLinks(int64_t source, int64_t target) {
    if (source <= 0 || target <= 0 || source == target) return refusedCard(TCardStatus::NoRecord, target);
    TMiniDB& d = db();
    // The target, and the doors, cylinders and groups it gains and loses as its lists become the
    // source's: each is written, each asks its right (a key of one of the user's cabinets).
    const auto writtenRecords = [&d, source, target] {
        std::vector<int64_t> records{target};
        for (const int kind : {rcDoor, rcCylinder, rcGroup}) {
            TItemList links;
            d.getItemLinks(source, kind, links);
            for (const int64_t p : changedLinkPartners(d, target, kind, links, false)) records.push_back(p);
        }
        return records;
    };
    if (isLinkDenied(d, d.getItemClass(target), writtenRecords(), false))
        return refusedCard(TCardStatus::Denied, target);
    TCardWrite write(d);
    if (!write) return refusedCard(TCardStatus::Blocked, target);
    // Once more on the state just reloaded: another workstation may have linked the source or
    // moved the target meanwhile. Refused, the write is given back before the one message.
    const std::vector<int64_t> records = writtenRecords();
    if (isLinkDenied(d, d.getItemClass(target), records, true)) {
        write.giveBack();
        (void)isLinkDenied(d, d.getItemClass(target), records, false);
        return refusedCard(TCardStatus::Denied, target);
    }
    if (!write.reserve(records)) return refusedCard(TCardStatus::Blocked, target);
    if (!d.copyLinksAndCounts(source, target)) {
        write.giveBack();
        return shownCardError(TCardStatus::Blocked, KeyHoldersUnit::GetText(6), target);
    }
    if (!write.commit()) return refusedCard(TCardStatus::SaveFailed, target);
    d.updateTextCacheEntry(target);
    return {TCardStatus::Ok, target, {}, {}};
}

// ---------------------------------------------------------------------------------------------
// Texts

QString TKeysCardService::duplicateNameText() const {
    return FrameKeysUnit::GetText(2);
}
QString TKeysCardService::deletedText() const {
    return FrameKeysUnit::GetText(1);
}
QString TKeysCardService::alreadyDeletedText() const {
    return FrameKeysUnit::GetText(4);
}
QString TKeysCardService::notCreatedText() const {
    return FrameKeysUnit::GetText(3);
}
QString TKeysCardService::deleteQuestion(const QString& name) const {
    return FrameKeysUnit::GetTextFmt(6, name);
}

} // namespace clavora
