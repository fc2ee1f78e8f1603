// The groups card's rules: save with its link lists, start of an edit, the lists it shows.
#include "cards/GroupsCardServiceUnit.h"

#include "cards/CardWriteUnit.h"
#include "database/HistoryUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Lookups.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"

namespace clavora {

namespace FrameGroupsUnit {
namespace {
TMLStringList* texts() {
    static TMLStringList* table = nullptr;
    return UnitTextTable(
        table, "FrameGroups",
        {
            {1,
             u"Diese Gruppe wurde zwischenzeitlich gel\u00F6scht#13#und kann nicht mehr bearbeitet werden."},
            {2, u"Es gibt bereits eine Gruppe mit diesem Namen."},
            {3, u"Es kann keine neue Gruppe angelegt werden."},
            {6, u"Bitte w\u00E4hlen Sie zun\u00E4chst eine Schlie\u00DFanlage f\u00FCr diese Gruppe."},
        });
}
} // namespace
QString GetText(int number) {
    return GetUnitText(texts(), number).Text;
}
} // namespace FrameGroupsUnit

namespace {

using FrameGroupsUnit::GetText;

TItemList activeLinks(int64_t id, int kind) {
    TItemList list;
    if (id <= 0) return list;
    TMiniDB& db = mainDB();
    TItemList linked;
    db.getItemLinks(id, kind, linked);
    for (const int64_t other : linked)
        if (db.isItemActive(other)) list.add(other);
    return list;
}

bool isGroup(TMiniDB& db, int64_t id) {
    return id > 0 && db.isItemActive(id) && db.classOfItem(id) == rcGroup;
}

} // namespace

TGroupFields TGroupsCardService::load(int64_t group) const {
    TGroupFields f;
    if (group <= 0) return f;
    TMiniDB& db = mainDB();
    f.name = db.getItemFieldW(group, "n");
    f.keySystem = db.getItemKeySystem(group);
    f.remark = db.getItemFieldW(group, "r");
    return f;
}

TItemList TGroupsCardService::subGroupsOf(int64_t group) const {
    return activeLinks(group, rcGroup);
}
TItemList TGroupsCardService::cylindersOf(int64_t group) const {
    return activeLinks(group, rcCylinder);
}
TItemList TGroupsCardService::keysOf(int64_t group) const {
    return activeLinks(group, rcKey);
}

int64_t TGroupsCardService::storedKeySystem(int64_t boxNumber) {
    return boxNumber <= 0 || boxNumber == kBuildingKeySystemBase ? 0 : boxNumber;
}

TCardServiceResult TGroupsCardService::mayCreate() const {
    mainDB().reloadDB();
    if (userAuth().isDenied(UserCanEditSystems)) return refusedCard(TCardStatus::Denied);
    return {};
}

TCardEditStart TGroupsCardService::startEdit(int64_t group) const {
    TCardEditStart start;
    start.result.id = group;
    if (group <= 0) {
        start.result.status = TCardStatus::Deleted;
        return start;
    }
    TMiniDB& db = mainDB();
    db.reloadDB();
    if (userAuth().isDenied(UserCanEditSystems)) {
        start.result.status = TCardStatus::Denied;
        return start;
    }
    start.reservation = db.reserveForEdit(group, true);
    if (!start.reservation) {
        start.result.status = TCardStatus::Blocked;
        return start;
    }
    if (!db.isItemActive(group)) {
        start.reservation = {};
        start.result = shownCardError(TCardStatus::Deleted, GetText(1), group);
    }
    return start;
}

TCardServiceResult TGroupsCardService::beginLinkEdit(int64_t boxKeySystem) const {
    if (storedKeySystem(boxKeySystem) != 0) return {};
    const QString text = GetText(6);
    MsgInfo(text);
    return {TCardStatus::NoKeySystem, 0, text};
}

TCardServiceResult TGroupsCardService::save(int64_t group, const TGroupFields& fields,
                                            const TGroupLinks& links) const {
    const QString name = fields.name.trimmed();
    if (name.isEmpty()) return shownCardError(TCardStatus::NameMissing, UnitCV100::GetText(31), group);
    TMiniDB& db = mainDB();
    if (!db.isLoaded()) return shownCardError(TCardStatus::NotCreated, UnitCV100::GetText(151), group);
    if (userAuth().isDenied(UserCanEditSystems)) return refusedCard(TCardStatus::Denied, group);

    TCardWrite w(db);
    if (!w) return refusedCard(TCardStatus::Blocked, group);
    const int64_t keySystem = storedKeySystem(fields.keySystem);
    // Checked on every save, whatever changed: another workstation may have taken the name.
    if (findItemByNameInKeySystem(name, rcGroup, keySystem, group) != 0)
        return shownCardError(TCardStatus::DuplicateName,
                          GetText(2) + QLatin1Char('\r') + UnitCV100::GetText(119), group);
    if (group > 0 && !isGroup(db, group)) return shownCardError(TCardStatus::Deleted, GetText(1), group);

    const QString oldName = group > 0 ? db.getItemFieldW(group, "n") : QString();
    int64_t id = group;
    if (id == 0) {
        id = db.newItem(rcGroup);
        if (id == 0) return shownCardError(TCardStatus::NotCreated, GetText(3));
    }
    // A write that ends uncommitted throws a new record away: the card stays new.
    if (!w.reserve({id})) return refusedCard(TCardStatus::Blocked, group);
    db.setItemFieldW(id, "n", name);
    db.setItemKeySystem(id, keySystem);
    if (fields.remark.isEmpty())
        db.deleteItemField(id, "r");
    else
        db.setItemFieldW(id, "r", fields.remark);

    struct LinkList {
        const std::optional<TItemList>& wished;
        int kind;
        bool oneWay;
    };
    const LinkList lists[] = {
        {links.subGroups, rcGroup, true}, {links.cylinders, rcCylinder, false}, {links.keys, rcKey, false}};
    bool linksSaved = true;
    for (const LinkList& l : lists) {
        if (!l.wished) continue;
        TItemList wished = *l.wished;
        wished.remove(id); // a group is never its own sub-group
        QByteArray station;
        if (!db.setItemLinks(station, id, rcGroup, l.kind, &wished, l.oneWay)) {
            showEditRejected(station, true);
            linksSaved = false;
            break;
        }
    }
    if (!w.commit()) return refusedCard(TCardStatus::SaveFailed, group);

    if (group == 0) {
        logHistoryNew(rcGroup, id, name.toUtf8(), QByteArray());
        shellGlobals().createdItems.add(id);
    } else if (oldName != name) {
        logHistoryRename(rcGroup, id, oldName.toUtf8(), name.toUtf8());
    }
    db.updateTextCacheEntry(id);
    if (!linksSaved) return refusedCard(TCardStatus::LinksFailed, id);
    return {TCardStatus::Ok, id, {}};
}

} // namespace clavora
