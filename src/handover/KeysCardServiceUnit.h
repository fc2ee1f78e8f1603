#pragma once
// The rules of the keys card (keys, record class 4, and key bunches, class 14) without
// widgets: the record's fields, what a save writes (the counts, the key type's door rule, the
// minimum stock, the cabinet lines, the locksmith's cut data), the refusals of a delete, the
// list's views and cabinet scope, and copying a key's locking links to another.
//
// A key or bunch: "n" (required), "n2" (the display name is "n [n2]"), "ks" (key system, 0
// removes it), "kt" (key type 0..9; 5 is a general master key, which keeps no door links),
// "area", "k603" (locking number), "cnt" (available copies, moved by bookings), "total",
// "min" (minimum stock), "r" (remark), the cabinet lines ("l8" with "ct", "tl", "po",
// handover/CabInLinesUnit.h) and the links "l3" doors, "l6" cylinders, "l7" groups (keys
// only). A key's name is unique among the active keys of its key system, a bunch's among all
// active bunches.
//
// Every write runs under one TCardWrite: the record, every link partner whose list changes
// (doors, cylinders, groups, cabinets, old and new) are reserved before the first change, so
// that a partner held at another workstation refuses the save before anything is written.
#include "cards/RecordCardServiceUnit.h"
#include "database/ItemListUnit.h"
#include "handover/CabInLinesUnit.h"
#include "handover/KeysCardTextsUnit.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace clavora {

constexpr int kKeyTypeCount = 10; // 0 none, 1..9 the abbreviations of UnitCV100 text 46
constexpr int kKeyTypeMaster = 5; // "GHS"

struct TKeyFields {
    int recordClass = rcKey; // rcKey or rcKeyBunch
    QString name;            // "n"
    QString name2;           // "n2"
    int64_t keySystem = 0;   // the key-system box's number
    int keyType = 0;         // 0..9
    QString area;
    QString lockNumber;         // "k603"
    QString stock;              // "cnt" as shown (never typed)
    QString total;              // "total" as typed
    QString minStock;           // "min"
    QString remark;             // "r"
    std::optional<QString> cut; // the locksmith's "kc" (only while that database is open)
    TCabinetLines cabinets;
    bool operator==(const TKeyFields&) const = default;
};

// The link lists the user edited; a list left empty (nullopt) is not written.
struct TKeyLinks {
    std::optional<TCardLinkList> doors;
    std::optional<TCardLinkList> cylinders;
    std::optional<TCardLinkList> groups;
};

// The key list's views ("KeyName" of the user's ini values).
enum TKeyListView : int { kvKeySystem = 0, kvLockNumber = 1, kvArea = 2 };

class TKeysCardService final : public TRecordCardService {
public:
    TKeysCardService();

    // ----- reading ---------------------------------------------------------------------------
    TKeyFields load(int64_t id) const;
    static QString displayNameOf(const QString& name, const QString& name2);
    // Whether the record has a parent record (a record copy): its counts are not typed.
    static bool countsLocked(int64_t id);

    // ----- saving ----------------------------------------------------------------------------
    // The values of a save; the service keeps them for the write of the save that follows.
    TCardSaveRequest prepareSave(int64_t id, const TKeyFields& fields, const TKeyLinks& links = {});
    using TRecordCardService::save;
    TCardServiceResult save(int64_t id, const TKeyFields& fields, const TKeyLinks& links = {}) {
        return save(prepareSave(id, fields, links));
    }
    // After a save: the differences between the counts and the cabinet lines (texts 18, 21);
    // '' none.
    static QString countCheckText(int64_t id);
    // The key system of the last key made (the next new key starts with it) and the cabinet of
    // the last record made with exactly one cabinet.
    int64_t lastNewKeySystem() const { return m_lastNewKeySystem; }
    int64_t lastNewCabinet() const { return m_lastNewCabinet; }
    // The cabinet a new record starts with: the last one, else the user's only cabinet; only one
    // that the user's key right covers (none otherwise).
    int64_t presetCabinet() const;

    // ----- the list --------------------------------------------------------------------------
    // The user's stored view (0 when none or not a number) and storing one (saved at once).
    static int storedListView();
    [[nodiscard]] static bool storeListView(int view);
    // Makes the view's text builder the one of keys; true when it changed.
    static bool applyListView(int view);
    // The user's "saco": only keys in one of the user's cabinets are listed.
    static bool usersCabinetsOnly();
    static bool keyInUsersCabinets(int64_t id);
    // The building filter of the key list: the keys and bunches whose related doors lie in the
    // building or its parts, as the list's own test selects them, worked out once per fill from
    // the doors' side (the keys of each door of the building) instead of walking every key's
    // groups; general master keys and bunches are tested one by one.
    static std::function<bool(int64_t)> keysInBuilding(int64_t building);

    // ----- links -----------------------------------------------------------------------------
    static bool hasLockingLinks(int64_t id);
    // The areas of all active keys and bunches, each once (compared trimmed, without regard to
    // case), sorted.
    static QStringList keyAreas();
    // Whether the cabinets card edits now (set by the card; none: never).
    std::function<bool()> cabinetsInEdit;
    // Writes the cabinet lines inside the save's write (saveCabinetLines; a test hands in one
    // that refuses).
    std::function<bool(TMiniDB&, int64_t key, int keyClass, const TCabinetLines&, QByteArray& station)>
        writeCabinetLines = saveCabinetLines;
    // Refuses (text 24, shown) while the cabinets card edits.
    bool refuseWhileCabinetsEdit() const;
    // The doors listed for a key or bunch: a key's own door links, then the doors of every
    // cylinder it closes directly or through its groups (each group once); a bunch's those of
    // its keys; a general master key's every door of its key system (only asked in detail).
    // Doors marked "nii" = "2" are not listed, repetitions once.
    static TItemList listedDoorsOf(int64_t id);
    // A key's groups: its own, extended by every group they link to.
    static TItemList listedGroupsOf(int64_t id);
    // Copies key system, counts (when the target has none) and the door, cylinder and group
    // links of the source to the target: the right to edit keys for the target; refused
    // (text 6 of the holders' table) for another key system or a refused write.
    TCardServiceResult pasteLinks(int64_t source, int64_t target);

    // A stored key needs the right for one of its cabinets (a user limited to his cabinets edits,
    // deletes and copies only keys kept in one of them); a new one the right alone.
    bool isDeniedForRecord(int64_t id) const override;
    // A right limited to assigned cabinets offers the keys kept in one of them.
    bool offersChangeOf(int64_t id) const override;
    QString duplicateNameText() const override;
    QString deletedText() const override;
    QString alreadyDeletedText() const override;
    QString notCreatedText() const override;
    QString deleteQuestion(const QString& name) const override;

protected:
    bool ownsClass(int cls) const override { return cls == rcKey || cls == rcKeyBunch; }
    int classOfNewRecord(const TCardSaveRequest& request) const override;
    QString displayName(const TCardSaveRequest& request) const override;
    // The journal names a key by its name "n" alone: a new "n2" is no rename.
    QString journalName(const TCardSaveRequest& request) const override;
    QString storedJournalName(int64_t id) const override;
    int64_t findDuplicate(const TCardSaveRequest& request) override;
    TCardServiceResult checkRequest(const TCardSaveRequest& request) override;
    // Refused (text 24, shown) while the cabinets card edits: the key's cabinet lines and the
    // cabinet's keys would be changed from both sides.
    bool canEdit(int64_t id) override;
    std::vector<int64_t> alsoReserved(const TCardSaveRequest& request) override;
    // The doors a general master key drops.
    std::vector<int64_t> otherLinkPartners(const TCardSaveRequest& request) override;
    void writeFields(TCardWrite& write, int64_t id, const TCardSaveRequest& request) override;
    TCardServiceResult canDelete(int64_t id) override;
    // A record copy gives its whole count back to its parent before it is deleted.
    TCardServiceResult beforeDeleteWrite(int64_t id) override;
    std::vector<int64_t> alsoReservedForDelete(int64_t id) override;
    bool canDuplicate(int64_t id) override;
    // The copy's copies are all in stock: its cabinet counts are made to agree in the same save.
    int64_t writeDuplicate(int64_t id) override;
    void afterSave(int64_t id, bool made) override;
    // The cuts ("kc") changed: the locksmith database's lock is taken with the key's.
    TCardServiceResult checkUnderLock(const TCardSaveRequest& request) override;
    void companionNotSaved(int64_t id) override;
    QByteArray newRecordStockText(int64_t id) const override;
    QByteArray saveStatusLine() const override { return "User clicked SAVE Key"; }

private:
    // The values kept by prepareSave for the write.
    int64_t m_pendingId = -1;
    TKeyFields m_pending;
    // What the write did, for the journal after the save.
    int32_t m_totalChange = 0;
    QString m_stockText, m_totalText;
    // The key's link to its locksmith record before the write (given back when the cuts could
    // not be saved).
    QByteArray m_locksmithLinkBefore;
    int64_t m_lastNewKeySystem = 0;
    int64_t m_lastNewCabinet = 0;
};

} // namespace clavora
