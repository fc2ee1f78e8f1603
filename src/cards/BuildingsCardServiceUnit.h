#pragma once
// The rules of the buildings card (record class 2) without widgets: the card's service (its
// display name, duplicate rule, refusals and what a save and a delete write beside the base's
// operations), a new floor, and the lists the card shows. The card widget reads the fields
// from here, calls these operations and shows their results; every write goes through
// TCardWrite (access lock, reload, reservations, update bracket, commit).
//
// Buildings form a hierarchy of one level: a building may be part of another ("l10" holds the
// parent, the parent's "l11" its children); only a building without parent can be a parent, and
// a building with children cannot become a part. "ks": 0 none (field removed), 1..500 a named
// key system, 1001 the building's own key system (counted elsewhere as 1001 + its ID).
//
// Operations work on the main database of the state in force and ask the logged-in user's
// right UserCanEditSystems before they change anything. The database-ready guard of the shell
// (checkDBReady) stays with the widget.
#include "cards/RecordCardServiceUnit.h"
#include "database/ItemListUnit.h"
#include "domain/OnlyThisHouseUnit.h"
#include "shell/BasicsWinUnit.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace clavora {

// The card's text table ("FrameBuildings"), shared with the card widget.
namespace FrameBuildings2Unit {
QString GetText(int number);
QString GetTextFmt(int number, const QString& arg);
} // namespace FrameBuildings2Unit

// What the card edits of a building.
struct TBuildingFields {
    QString name;          // "n", trimmed, required
    QString name2;         // "n2", trimmed
    int64_t parent = 0;    // the building it is part of; 0 none
    int64_t keySystem = 0; // "ks": 0, 1..500 or 1001 (own key system)
    QString address;       // "Adr", trimmed
    QString remark;        // "r", as typed
    bool operator==(const TBuildingFields&) const = default;
};

// The result of a new floor: the floor made, or the one of that name that exists already.
struct TFloorResult {
    TCardServiceResult result;
    bool existed = false; // a floor of that name exists somewhere: nothing was made
};

class TBuildingsCardService final : public TRecordCardService {
public:
    TBuildingsCardService();

    // ----- reading ---------------------------------------------------------------------------
    TBuildingFields load(int64_t building) const;
    // The name with the second name in brackets ("Haus [Nord]"): duplicates and the journal.
    static QString displayName(const TBuildingFields& fields);
    // The values of a save: n2, the parent (l10), ks, Adr and r.
    static TCardSaveRequest request(int64_t building, const TBuildingFields& fields);
    // The parent box while browsing: "-" and, with a parent, the parent's display name.
    TChoiceList shownParentChoices(int64_t building) const;
    // The parent box while editing: a building with a parent keeps "-" and its parent; one with
    // children gets "-" alone; otherwise "-" and every active building without parent except
    // the building itself, sorted.
    TChoiceList editParentChoices(int64_t building) const;
    // Whether the parent may be stored for the building (0 always).
    bool isParentAllowed(int64_t building, int64_t parent) const;
    // Read-only lists of the card: the active doors ("l3") and persons ("l5") assigned to the
    // building, and its floors ("l18").
    TItemList doorsOf(int64_t building) const;
    TItemList personsOf(int64_t building) const;
    TItemList floorsOf(int64_t building) const;

    // ----- editing (the operations are the base's) -------------------------------------------
    // The base's save of request(building, fields): a duplicate display name is refused (text
    // 2), a key system the box never offers and a parent the rules forbid are internal faults;
    // the parents change with the building. The long texts and the key-system filter list are
    // rebuilt afterwards. The delete is refused while doors are assigned (text 5), asks text 6
    // and takes the persons' links to the building with it.
    using TRecordCardService::save;
    TCardServiceResult save(int64_t building, const TBuildingFields& fields) {
        return save(request(building, fields));
    }
    // A floor (class 18) named name (trimmed) linked both ways with the building, unless an
    // active floor of that name (case ignored) exists anywhere. Needs the right to edit key
    // systems and a writable database.
    TFloorResult createFloor(int64_t building, const QString& name) const;

    // ----- marks and view ----------------------------------------------------------------------
    // The list menu's export mark (nothing without a building); true when marked afterwards.
    static bool setMarkedForExport(int64_t building, bool marked);
    static bool isMarkedForExport(int64_t building);
    // "Ansicht auf dieses Gebäude beschränken ...": forced from the menu, unforced on a double
    // click in the list (skipped when the dialog's "do not ask again" is ticked).
    static bool restrictViewToBuilding(int64_t building, bool forced, const TOnlyThisHouseAsk& ask,
                                       TBuildingFilterTarget& target);

    QString duplicateNameText() const override;
    QString deletedText() const override;
    QString alreadyDeletedText() const override;
    QString notCreatedText() const override;
    QString deleteQuestion(const QString& name) const override;

protected:
    QString displayName(const TCardSaveRequest& request) const override;
    int64_t findDuplicate(const TCardSaveRequest& request) override;
    TCardServiceResult checkRequest(const TCardSaveRequest& request) override;
    TCardServiceResult checkUnderLock(const TCardSaveRequest& request) override;
    TCardServiceResult canDelete(int64_t building) override;
    std::vector<int64_t> alsoReservedForDelete(int64_t building) override;
    bool writeDeletion(TCardWrite& write, int64_t building) override;
    void afterSave(int64_t building, bool made) override;
    void afterDelete(int64_t building) override;
    QByteArray saveStatusLine() const override;
};

} // namespace clavora
