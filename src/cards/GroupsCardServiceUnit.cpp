// The groups card's rules: save with its link lists, start of an edit, the lists it shows.
#include "cards/GroupsCardServiceUnit.h"

#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Lookups.h"
#include "domain/UserAuthUnit.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"

namespace clavora {

namespace FrameGroupsUnit {
namespace {
// Supplies what the general card save needs to know about groups. request() turns the card's
// values and the edited link lists into a save request with the key system in its stored form, and
// findDuplicate() later reads name and key system back from that same request. The texts for a
// refusal come from the table here. On the reading side load() and the three list methods fetch a
// group's fields and its active links from the main database.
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

// An ID not above 0 (a group not saved yet) has no links. Inactive partners are left out of the
// returned list; the stored links are not touched.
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

} // namespace

// Without a stored group the defaults are returned: empty name and remark, key system 0.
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

TGroupsCardService::TGroupsCardService() : TRecordCardService(rcGroup, UserCanEditSystems) {}

TCardSaveRequest TGroupsCardService::request(int64_t group, const TGroupFields& f, const TGroupLinks& links) {
    TCardSaveRequest r;
    r.id = group;
    r.name = f.name;
    r.fields = {{"ks", QString::number(storedKeySystem(f.keySystem))}, {"r", f.remark}};
    // A list that was not edited adds no entry to the request, whereas one edited down to nothing
    // is passed on as an empty list and so removes the links.
    const auto add = [&r](const std::optional<TItemList>& wished, int kind, bool oneWay) {
        if (wished) r.links.push_back({kind, *wished, oneWay, false});
    };
    add(links.subGroups, rcGroup, true); // only the upper group lists the lower one
    add(links.cylinders, rcCylinder, false);
    add(links.keys, rcKey, false);
    return r;
}

QString TGroupsCardService::duplicateNameText() const {
    return GetText(2);
}
QString TGroupsCardService::deletedText() const {
    return GetText(1);
}
QString TGroupsCardService::notCreatedText() const {
    return GetText(3);
}

// The key system compared is the stored form request() put in, so a group saved under box number
// 1001 is checked against those with key system 0. The group's own ID goes along so that it is not
// its own duplicate.
int64_t TGroupsCardService::findDuplicate(const TCardSaveRequest& r) {
    // Checked on every save, whatever changed: another workstation may have taken the name.
    return findItemByNameInKeySystem(displayName(r), rcGroup, r.number("ks"), r.id);
}

TCardServiceResult TGroupsCardService::beginLinkEdit(int64_t boxKeySystem) const {
    // An empty result means the edit may begin.
    if (storedKeySystem(boxKeySystem) != 0) return {};
    const QString text = GetText(6);
    MsgInfo(text);
    return {TCardStatus::NoKeySystem, 0, text, {}};
}

} // namespace clavora
