#pragma once
// Saving a record's link lists, without widgets. A card collects the lists the user edited
// before its save takes the access lock (the question whether the record's parent and sibling
// records get the same links is asked then, never while other workstations wait) and the save
// writes them under its one write:
//
//     TCardLinkList cyls{rcCylinder, wished};
//     cyls.toRelatives = askLinksToRelatives(id, rcCylinder);      // before the lock
//     ...
//     TCardWrite w(db); ...                                        // the card's write
//     const TLinkSaveResult r = saveLinkLists(w, id, rcKey, UserCanEditKeys, {cyls});
//
// Every target is checked first (the user's right for it); then each target's list is written
// both ways (one way with oneWay), a target never linked to itself. A target that is refused
// (right, or a partner held at another workstation) keeps its links as they were; the others
// are written. The answer is a failure when any target failed, and names those targets.
//
// The partners a save adds or drops are written too: the card's save asks their rights
// (linkSavePartners, domain/LinkRightsUnit.h) before its first change, and a refusal keeps the
// whole save from being written.
#include "cards/CardWriteUnit.h"
#include "database/ItemListUnit.h"
#include "domain/UserAuthUnit.h"

#include <QByteArray>
#include <cstdint>
#include <vector>

namespace clavora {

// One link list of a record as the user left it.
struct TCardLinkList {
    int kind = 0;             // the class of the linked records ("l<kind>")
    TItemList links;          // the wished list
    bool oneWay = false;      // only the record lists the partners (a group's sub-groups)
    bool toRelatives = false; // the parent and sibling records get the same list
};

struct [[nodiscard]] TLinkSaveResult {
    // The targets whose list was refused, each once, in the order they were met.
    std::vector<int64_t> failedTargets;
    bool ok() const { return failedTargets.empty(); }
    explicit operator bool() const { return ok(); }
};

// The records a link save goes to: the item's parent (the item itself without one), its
// children, the parent and the item (each once).
TItemList linkSaveTargets(int64_t item);
// The partners whose lists the save of the lists would change (added or dropped, one-way lists
// none), for each target the user's right allows (item 0: a record not made yet), each once.
std::vector<int64_t> linkSavePartners(TMiniDB& db, int64_t item, TUserAuthIndex right,
                                      const std::vector<TCardLinkList>& lists);
// Asks whether the parent and sibling records get the same links of the kind (text 1 of the
// link frame); false without a question when the record has none. Ask before the write.
bool askLinksToRelatives(int64_t item, int kind);
// Writes the lists of the record inside the caller's write (see above). right: the right
// asked for each target (the card's right; the targets are of the record's class). A refusal
// is shown once per cause (the rights message, the station that holds a partner).
TLinkSaveResult saveLinkLists(TCardWrite& write, int64_t item, int ownClass, TUserAuthIndex right,
                              const std::vector<TCardLinkList>& lists);

} // namespace clavora
