#pragma once
// The rules of the doors card (record class 3) without widgets: what a door shows, what its
// save writes (the building link, the fields, the one cylinder of the door, a key handed over
// by the keys card), the keys that fit it and the categories it is classified by.
//
// A door: "n" (required, trimmed; unique among the active doors of its building, of all doors
// without building, checked when the name or the building changes), "flr", "romn", "rom",
// "pos", "r" (as typed), "nii" = "2" when it shall not be listed with the keys that lock it;
// "l2" its one building; "l6" its cylinder records; "l4" keys linked directly; "l17" its
// classification categories. A door whose cylinder has no record keeps the cylinder's name in
// "cyl", its length in "len" and the key system in "ks"; a door with a cylinder record keeps
// none of these (the cylinder holds them). A door with several cylinder links keeps them all
// as they are when it is saved.
//
// Key-system numbers of the door card's box: 0 none, 1..500 numbered key systems, 1001 the
// building's own key system, building + 1001 the own key system of that building.
//
// The doors card and the cylinders card watch each other: a door cannot be edited while its
// cylinder is edited on the cylinders card (cylinderInEdit), nor the other way round.
#include "cards/RecordCardServiceUnit.h"
#include "database/ItemListUnit.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace clavora {

class TStringGridModel;

// The card's text table ("FrameDoors"), shared with the card widget.
namespace FrameDoors2Unit {
QString GetText(int number);
} // namespace FrameDoors2Unit

// A building is its own key system when its "ks" is "1001".
bool buildingHasOwnKeySystem(int64_t building);

struct TDoorFields {
    QString name;
    int64_t building = 0;
    QString floor;            // "flr"
    QString roomNr;           // "romn"
    QString room;             // "rom"
    QString position;         // "pos"
    QString remark;           // "r", as typed
    bool listWithKeys = true; // "nii" absent
    int64_t keySystem = 0;    // the box's number (1001: the building's own)
    QString cylinderName;     // the typed cylinder; "-" counts as none
    QString cylinderLength;   // the cylinder's "len" (with a record) or the door's "len"
    QString cylinderPosition; // the cylinder record's "pos"
    bool operator==(const TDoorFields&) const = default;
};

// What the card shows beside the fields.
struct TDoorView {
    TDoorFields fields;
    int64_t cylinder = 0;  // the first cylinder record (0: none)
    QString lockingNumber; // its "k603"
    TItemList cylinders;   // every cylinder link (several: the card lists them)
    TItemList categories;  // "l17"
    bool hasDoorSymbols = false;
};

// One row of the keys grid.
struct TDoorKeyRow {
    int64_t key = 0;
    QString text;    // the key's long display text
    QString count;   // "cnt / total"
    QString persons; // the persons linked to the key
    bool operator==(const TDoorKeyRow&) const = default;
};

class TDoorsCardService final : public TRecordCardService {
public:
    TDoorsCardService();

    // ----- reading ---------------------------------------------------------------------------
    TDoorView load(int64_t door) const;
    // The keys that fit the door (its own, those of its cylinders and their groups and the
    // groups above them, the master keys, the bunches holding any), sorted by the keys' sort
    // form, one row each.
    std::vector<TDoorKeyRow> keyRows(int64_t door) const;
    // The grid: a title row and the rows; one empty data row unless two or more keys fit.
    void fillKeysGrid(TStringGridModel& grid, const std::vector<TDoorKeyRow>& rows) const;
    // The person texts of the key: names joined by "; "; once more than 100 characters are
    // collected and more names follow, " ..." ends the text.
    static QString personsText(const QStringList& names);
    // "cnt / total", a total shorter than two characters with a blank in front.
    static QString countText(const QString& count, const QString& total);
    // The cylinder record the typed inputs name: an active cylinder of the key system (the
    // building's own for 1001 or for none when the building is its own) whose display name
    // and length match; 0 for none or no name.
    int64_t cylinderOfInputs(const TDoorFields& fields) const;
    // The key system the box's number stands for (1001: the building + 1001).
    static int64_t boxKeySystem(int64_t boxNumber, int64_t building);
    // The cylinders the box offers for the key system (display names sorted, with their IDs).
    std::vector<std::pair<QString, int64_t>> cylinderChoices(int64_t keySystem) const;

    // How the list names doors: 0 the name alone, 1 with floor and building (the program's
    // start), 2 with the first cylinder and its key system. The texts are built again.
    enum TDoorListView { dlvName = 0, dlvBuilding = 1, dlvCylinder = 2 };
    static void setListView(TDoorListView view);
    static TDoorListView listView();

    // ----- editing (start, delete and the rest are the base's) -------------------------------
    // The questions before the lock: the building's own key system without a building is
    // refused (UnitCV100 text 37); a building that is its own key system offers it for a door
    // without one (text 38); a building's own key system chosen for a building that has none
    // takes the building's key system (texts 41 and 40 or 39). The stored key system; refused
    // (NoKeySystem, shown) or cancelled at the question (NotConfirmed, nothing shown).
    struct TKeySystemChoice {
        int64_t keySystem = 0;
        TCardStatus refusal = TCardStatus::Ok;
    };
    TKeySystemChoice resolveKeySystem(const TDoorFields& fields) const;
    // The values of a save: the fields and the key to link (see request()).
    static TCardSaveRequest request(int64_t door, const TDoorFields& fields, int64_t pendingKey = 0);
    static TDoorFields fieldsOf(const TCardSaveRequest& request);
    // Saves the door through the base's save: before the lock the questions of
    // resolveKeySystem and, when a typed cylinder name will make a cylinder without key
    // system, information text 11; under the write the building link, the fields, the
    // cylinder (a typed name that matches no cylinder makes one, journalled "a=New"; a door
    // with several cylinder links keeps them untouched) and the key handed over by the keys
    // card (pendingKey), linked both ways.
    using TRecordCardService::save;
    TCardServiceResult save(int64_t door, const TDoorFields& fields, int64_t pendingKey = 0) {
        return save(request(door, fields, pendingKey));
    }
    // The categories "l17" of the door become exactly the list, both ways, under one write;
    // the user needs the right to edit doors. A refused link is reported, not shown as success.
    TCardServiceResult setCategories(int64_t door, const TItemList& categories);

    // The cylinders card's cylinder being edited (0: none); set by the card.
    std::function<int64_t()> cylinderInEdit;
    // The cylinder the last save made (0: none).
    int64_t lastMadeCylinder() const { return m_madeCylinder; }
    // The station that held the pending key of the last save ('' when linked or none given).
    const QByteArray& pendingKeyHeldBy() const { return m_keyHeldBy; }

    QString duplicateNameText() const override;
    QString deletedText() const override;
    QString notCreatedText() const override;

protected:
    TCardServiceResult checkRequest(const TCardSaveRequest& request) override;
    int64_t findDuplicate(const TCardSaveRequest& request) override;
    bool canEdit(int64_t id) override;
    std::vector<int64_t> alsoReserved(const TCardSaveRequest& request) override;
    // The key handed over by the keys card, when the save would link it.
    std::vector<int64_t> otherLinkPartners(const TCardSaveRequest& request) override;
    void writeFields(TCardWrite& write, int64_t id, const TCardSaveRequest& request) override;
    void afterSave(int64_t id, bool made) override;
    QByteArray saveStatusLine() const override;

private:
    // The key system the questions of the save in progress chose (stored form).
    int64_t m_keySystem = 0;
    int64_t m_madeCylinder = 0;
    QByteArray m_keyHeldBy;
};

} // namespace clavora
