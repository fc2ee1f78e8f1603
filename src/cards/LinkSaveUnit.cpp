// Saving a record's link lists inside the card's write.
#include "cards/LinkSaveUnit.h"

#include "cards/LinkingFrameUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/LinkRightsUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Vocabulary.h"
#include "foundation/MsgDlgUnit.h"
#include "platform/Presenter.h"

#include <algorithm>

namespace clavora {

// Works out which records a link save touches and writes their lists. linkSaveTargets gives the
// record with its relatives, askLinksToRelatives decides before the write whether they are
// included, and linkSavePartners tells the caller whose lists would change on the other side.
// saveLinkLists then writes within a write the caller has opened and still has to commit; a
// refused target does not stop the others.
TItemList linkSaveTargets(int64_t item) {
    TItemList targets;
    if (item == 0) return targets;
    (void)mainDB().getParentAndChildren(item, targets);
    if (targets.indexOf(item) < 0) targets.add(item);
    return targets;
}

std::vector<int64_t> linkSavePartners(TMiniDB& db, int64_t item, TUserAuthIndex right,
                                      const std::vector<TCardLinkList>& lists) {
    std::vector<int64_t> partners;
    const auto add = [&partners](const std::vector<int64_t>& ids) {
        for (const int64_t id : ids)
            if (std::find(partners.begin(), partners.end(), id) == partners.end()) partners.push_back(id);
    };
    for (const TCardLinkList& list : lists) {
        TItemList targets;
        // A record not made yet (item 0) has no relatives to look up, so 0 itself stands as the
        // single target and its right is not asked.
        if (list.toRelatives && item != 0)
            targets = linkSaveTargets(item);
        else
            targets.add(item);
        for (const int64_t target : targets) {
            // A target the user may not write keeps its links (saveLinkLists refuses it).
            if (target != 0 && userAuth().isDeniedFor(right, target, true)) continue;
            // A copy per target, since the target is taken out of its own list: with relatives 5
            // and 6 and the list {6, 9}, target 5 gets {6, 9} and target 6 gets {9}.
            TItemList wished = list.links;
            (void)wished.remove(target);
            add(changedLinkPartners(db, target, list.kind, wished, list.oneWay));
        }
    }
    return partners;
}

bool askLinksToRelatives(int64_t item, int kind) {
    // The targets include the item itself, so a count of 1 means there are no relatives to ask
    // about.
    if (item == 0 || linkSaveTargets(item).count() < 2) return false;
    const QString word = builtinClassWord(kind, true).Text;
    // Asked inside a save already decided, and both answers save: only a button answers it.
    return AskYesNoBothActing(LinkingFrameUnit::GetTextFmt(1, word)) == platform::mrYes;
}

TLinkSaveResult saveLinkLists(TCardWrite& write, int64_t item, int ownClass, TUserAuthIndex right,
                              const std::vector<TCardLinkList>& lists) {
    TLinkSaveResult result;
    const auto fail = [&result](int64_t target) {
        if (std::find(result.failedTargets.begin(), result.failedTargets.end(), target) ==
            result.failedTargets.end())
            result.failedTargets.push_back(target);
    };
    if (lists.empty()) return result;
    // Without a record or an open write nothing can be stored; the item is reported as failed so
    // that the result is not taken for a success.
    if (item == 0 || !write) {
        fail(item);
        return result;
    }
    TMiniDB& db = write.db();
    // Both are kept across all lists, so a user who lacks the right or meets the same station
    // several times sees one message for it.
    bool rightShown = false;
    QByteArrayList stationsShown;
    for (const TCardLinkList& list : lists) {
        TItemList targets;
        if (list.toRelatives)
            targets = linkSaveTargets(item);
        else
            targets.add(item);
        // Every target is checked before the first of them changes.
        std::vector<int64_t> allowed;
        for (const int64_t target : targets) {
            if (userAuth().isDeniedFor(right, target, rightShown)) {
                rightShown = true;
                fail(target);
            } else {
                allowed.push_back(target);
            }
        }
        for (const int64_t target : allowed) {
            TItemList wished = list.links;
            (void)wished.remove(target); // a record is never its own partner
            QByteArray station;
            if (db.setItemLinks(station, target, ownClass, list.kind, &wished, list.oneWay)) continue;
            fail(target);
            // A failure that names no station shows no message here; it is still in the result.
            if (!station.isEmpty() && !stationsShown.contains(station)) {
                stationsShown.append(station);
                showEditRejected(station, true);
            }
        }
    }
    return result;
}

} // namespace clavora
