#pragma once
// The rules of the groups card (locking groups, record class 7) without widgets: the card's
// service (its duplicate rule and the link lists a save writes beside the base's operations)
// and the link lists the card shows.
//
// A group: "n" (required, unique by plain name among the active groups of the same key
// system), "ks" (0 none, the field removed), "r" (remark as typed); "l7" its direct sub-groups,
// written one way (the sub-group gets no link back); "l6" its cylinders and "l4" its group
// keys, both written both ways (the cylinder or key lists the group in its "l7"). A group may
// be deleted whatever it is linked to (the base's delete as it stands).
//
// Operations work on the main database of the state in force and ask the logged-in user's
// right UserCanEditSystems before they change anything; every write goes through TCardWrite.
// The database-ready guard and the exclusive-access check before a link list is edited
// (TShellServices::checkExclusiveDBAccess) stay with the widget.
#include "cards/RecordCardServiceUnit.h"
#include "database/ItemListUnit.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace clavora {

// The card's text table ("FrameGroups"), shared with the card widget.
namespace FrameGroupsUnit {
QString GetText(int number);
} // namespace FrameGroupsUnit

struct TGroupFields {
    QString name;          // "n", trimmed, required
    int64_t keySystem = 0; // the key-system box's number (1001, the own-key-system entry, counts as 0)
    QString remark;        // "r", as typed
    bool operator==(const TGroupFields&) const = default;
};

// The link lists the user edited; a list left empty (nullopt) is not written.
struct TGroupLinks {
    std::optional<TItemList> subGroups; // "l7", one way
    std::optional<TItemList> cylinders; // "l6", both ways
    std::optional<TItemList> keys;      // "l4", both ways
};

class TGroupsCardService final : public TRecordCardService {
public:
    TGroupsCardService();

    // ----- reading ---------------------------------------------------------------------------
    TGroupFields load(int64_t group) const;
    // The stored links (deleted records left out).
    TItemList subGroupsOf(int64_t group) const;
    TItemList cylindersOf(int64_t group) const;
    TItemList keysOf(int64_t group) const;
    // The key system stored for a number of the box: 1001 and anything not above 0 give 0.
    static int64_t storedKeySystem(int64_t boxNumber);
    // The values of a save: ks (stored form), r and the given link lists in the order
    // sub-groups (one way), cylinders, keys (both ways).
    static TCardSaveRequest request(int64_t group, const TGroupFields& fields, const TGroupLinks& links = {});

    // ----- editing (the operations are the base's) -------------------------------------------
    // Before a link list is edited: a group without key system cannot take links (information
    // text 6).
    TCardServiceResult beginLinkEdit(int64_t boxKeySystem) const;
    // The base's save of request(group, fields, links): another active group of the key system
    // with the same plain name is refused on every save (text 2). A refused link list leaves
    // the group saved with the other lists: LinksFailed with the group's ID.
    using TRecordCardService::save;
    TCardServiceResult save(int64_t group, const TGroupFields& fields, const TGroupLinks& links = {}) {
        return save(request(group, fields, links));
    }

    QString duplicateNameText() const override;
    QString deletedText() const override;
    QString notCreatedText() const override;

protected:
    int64_t findDuplicate(const TCardSaveRequest& request) override;
};

} // namespace clavora
