/*
 * Decides whether the user may write a link into the records at its other end, without changing a
 * record itself. changedLinkPartners and copiedLinkPartners collect the partner IDs of a planned
 * change, isLinkDenied turns the class of each partner into a right through linkRightOf and asks
 * userAuth() for it. A command calls these before its first write, and the first refusal ends the
 * check with at most one message.
 */
#include "domain/LinkRightsUnit.h"

#include "database/LinkFieldKind.h"
#include "database/MiniDBUnit.h"
#include "domain/ToolFrameUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/SLUnit.h"

#include <algorithm>

namespace clavora {

namespace LinkRightsUnit {
namespace {
TMLStringList* g_texts = nullptr;
TMLStringList* texts() {
    return UnitTextTable(g_texts, "LinkRights",
                         {
                             {1, u"Die Verkn\u00FCpfung w\u00FCrde auch diesen Datensatz \u00E4ndern: %1"},
                         });
}
} // namespace
QString GetTextFmt(int number, const QString& arg) {
    return GetUnitTextFmt(texts(), number, arg);
}
} // namespace LinkRightsUnit

namespace {

// Drops IDs of 0 or below and keeps the order of first appearance, which decides the partner a
// refusal names.
void addOnce(std::vector<int64_t>& ids, int64_t id) {
    if (id > 0 && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

// "Schlüssel KB2": a record of the class as the refusal names it.
QString recordText(int cls, const QString& name) {
    const QString word = classWord(cls, false).Text;
    if (word.isEmpty()) return name;
    return name.isEmpty() ? word : word + u' ' + name;
}
QString recordText(TMiniDB& db, int64_t id) {
    return recordText(db.getItemClass(id), QString::fromUtf8(db.getCachedName(id)).trimmed());
}

void showLinkRefusal(const QString& record) {
    MsgError(UnitCV100::GetText(42) + u'\r' + LinkRightsUnit::GetTextFmt(1, record));
}

} // namespace

// The answer depends on the direction: a door linking to a cylinder asks nothing for the cylinder,
// while a cylinder linking to a door asks the door's right. No value means that no further right
// is needed, not that the link is refused.
std::optional<TUserAuthIndex> linkRightOf(int ownClass, int partnerClass) {
    switch (partnerClass) {
    case rcKey:
    case rcKeyBunch:
    case rcDoor:
    case rcPerson:
    case rcUser:
    case rcGroup:
        return editRightOfClass(partnerClass);
    case rcCylinder:
        // The doors card makes and fills the cylinder of its door.
        if (ownClass == rcDoor) return std::nullopt;
        return editRightOfClass(partnerClass);
    default:
        // What holds the record (building, floor, key system, key cabinet) and the parts of a
        // record take its links with the record's own right.
        return std::nullopt;
    }
}

std::vector<int64_t> changedLinkPartners(TMiniDB& db, int64_t record, int kind, const TItemList& wished,
                                         bool oneWay) {
    // With 3 and 5 present and 5 and 8 wished, the result is 8, then 3; 5 stands in both lists and
    // its record is not changed.
    std::vector<int64_t> partners;
    if (oneWay) return partners;
    TItemList present;
    if (record > 0) db.getItemLinks(record, kind, present);
    for (const int64_t p : wished)
        if (p != record && present.indexOf(p) < 0) addOnce(partners, p);
    for (const int64_t p : present)
        if (p != record && wished.indexOf(p) < 0) addOnce(partners, p);
    return partners;
}

bool isLinkDenied(TMiniDB& db, int ownClass, std::span<const int64_t> partners, bool silent) {
    const TUserAuth& auth = userAuth();
    for (const int64_t partner : partners) {
        if (partner <= 0) continue;
        const int cls = db.getItemClass(partner);
        if (cls == 0) continue; // no record: nothing of it is written
        const std::optional<TUserAuthIndex> right = linkRightOf(ownClass, cls);
        // Partners that ask no right or are allowed are passed over; only a denied one gets beyond
        // this line.
        if (!right || !auth.isDeniedFor(*right, partner, true)) continue;
        // A database that must not be written showed its state text already.
        if (!silent && db.loadState() == lsNormal) showLinkRefusal(recordText(db, partner));
        return true;
    }
    return false;
}

bool isNewLinkedRecordDenied(int cls, const QString& name, bool silent) {
    // The record does not exist yet, so ID 0 stands in for it and the class alone selects the
    // right.
    if (!userAuth().isDeniedFor(editRightOfClass(cls), 0, true)) return false;
    if (!silent && mainDB().loadState() == lsNormal) showLinkRefusal(recordText(cls, name.trimmed()));
    return true;
}

bool isPairLinkDenied(TMiniDB& db, int64_t a, int64_t b, bool silent) {
    const int64_t bOnly[] = {b};
    const int64_t aOnly[] = {a};
    // The second check runs only if the first allowed the link, so two refusals do not show two
    // messages. For a door a and a cylinder b, the first asks nothing and the second asks the
    // door's right.
    return isLinkDenied(db, db.getItemClass(a), bOnly, silent) || isLinkDenied(db, db.getItemClass(b), aOnly, silent);
}

std::vector<int64_t> copiedLinkPartners(TMiniDB& db, int64_t record, bool keepDoorLinksOfCylinder) {
    std::vector<int64_t> partners;
    TStringList fields;
    // A record that is not there or cannot be copied gives an empty list, which isLinkDenied
    // answers with false.
    if (record <= 0 || !db.copyItemFieldsTo(record, fields)) return partners;
    const int cls = db.getItemClass(record);
    TItemList links;
    for (int i = 0; i < fields.count(); ++i) {
        // The copied field lines tell which link lists the record has; a negative kind marks a
        // line that is no link list. The IDs themselves are then read with getItemLinks.
        const int kind = linkKindOfLine(fields.get(i));
        if (kind < 0 || kind == rcPerson || kind == TMiniDB::kLinkParent || kind == TMiniDB::kLinkChildren) continue;
        if (kind == rcDoor && cls == rcCylinder && !keepDoorLinksOfCylinder) continue;
        db.getItemLinks(record, kind, links);
        for (const int64_t p : links)
            if (p != record) addOnce(partners, p);
    }
    return partners;
}

} // namespace clavora
