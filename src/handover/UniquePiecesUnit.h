#pragma once
// Identified copies of a key. Some copies of a key (class 4) or bunch (class 14) carry an
// identifier of their own (an engraved running number). Such a copy may have a record of its
// own (class 66: "emb" the identifier, "prc" the parent's class, "prt" the parent's ID, "po"
// the hook, linked both ways to the parent and to at most one cabinet); the parent lists its
// identifiers in "embs"; a holder line names the identifier of the copy it holds. The state of
// a copy (in stock, issued, lost, defective) is the holder line that names it; a booking never
// moves a copy's cabinet or hook.
#include "database/HolderUnit.h"
#include "database/ItemListUnit.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace clavora {

// The copy record of the identifier among the key's class-66 links: the first whose "emb"
// equals it exactly, else the last equal to the trimmed identifier without regard to case.
// Deleted records are found too. 0 for key 0 or a blank identifier.
int64_t findCopyItem(int64_t key, const QString& identifier);
// The active copy record of the trimmed identifier, made (or made active again) under the
// access lock when needed. 0 for key 0, a blank identifier or one that cannot be stored; when
// the lock is refused (shown) the record found, active or not, or 0.
int64_t ensureCopyItem(int64_t key, const QString& identifier);
// Test seam: while set, a missing copy record cannot be made (ensureCopyItem answers 0).
// Returns the previous setting; reset with the globals.
bool setFailingCopyRecords(bool on);
std::unique_ptr<TItemList> listCopyItems(int64_t key);
// Marks the identifier's copy record deleted and drops the identifier from "embs", under the
// access lock (refusal shown). False when nothing was done.
bool deleteCopy(int64_t key, const QString& identifier);

struct TCabinetAndHook {
    bool ok = false;
    int64_t cabinet = 0;
    QString hook;
};
// The copy's first cabinet link and its "po"; not ok for copy 0.
TCabinetAndHook getCopyCabinetAndHook(int64_t copy);
// Makes the cabinet the copy's only cabinet and sets the hook; false for copy 0, a hook that
// cannot be stored or a refused link change (then the hook is not written).
bool setCopyCabinetAndHook(int64_t copy, int64_t cabinet, const QString& hook);
// Test seam: while set, every cabinet and hook write of a copy is refused. Returns the
// previous setting; reset with the globals.
bool setFailingCopyPlaces(bool on);
// The hook of the key in the cabinet; cabinet 0 stands for the key's only cabinet (not ok when
// it has none or several). The key's "cabpos" serves its only cabinet.
TCabinetAndHook getKeyCabinetAndHook(int64_t key, int64_t cabinet);
// getCopyCabinetAndHook; when that gives no hook, the parent key's hook in the copy's cabinet
// (or the given one when the copy has none).
TCabinetAndHook getCopyCabinetAndHookWithFallback(int64_t copy, int64_t cabinet);

// One copy line: the identifier with its record and the holder line that names it.
class TUniquePieces_LineInfo {
public:
    ~TUniquePieces_LineInfo();

    int64_t KeyId = 0;
    QString Identifier;
    QString SortKey;
    int64_t CopyItemId = 0;
    TOwnerInfo* Holding = nullptr; // borrowed from the list's Owners unless OwnsHolding
    bool OwnsHolding = false;

    // Replaces a borrowed holding by an owned copy.
    void takeOwnership();
    TCabinetAndHook getCabinetAndHook(bool withFallback, int64_t cabinet) const;
};

class TUniquePiecesList {
public:
    ~TUniquePiecesList();

    int64_t KeyId = 0;
    std::unique_ptr<TOwnersInfoList> Owners;

    int32_t count() const { return static_cast<int32_t>(m_lines.size()); }
    TUniquePieces_LineInfo* item(int32_t index) const;

    void clearAll();
    // The copies of the key: one line per holder line (in "own" order), then per active copy
    // record not met yet, then per "embs" identifier not met yet.
    bool load(int64_t key);
    // By identifier, upper case, digit runs padded to 7 digits; stable.
    void sortByIdentifier();
    TUniquePieces_LineInfo* findByIdentifier(const QString& identifier) const;
    TUniquePieces_LineInfo* findByCopyItem(int64_t id) const;
    TUniquePieces_LineInfo* addHolding(TOwnerInfo* holding);
    TUniquePieces_LineInfo* addCopyItem(int64_t id);
    TUniquePieces_LineInfo* addIdentifier(const QString& identifier, bool create);

private:
    TUniquePieces_LineInfo* append(std::unique_ptr<TUniquePieces_LineInfo> line);
    // findCopyItem for the list's key from the copies read once per load (0 when not read).
    int64_t copyOf(int64_t key, const QString& identifier) const;
    std::vector<std::unique_ptr<TUniquePieces_LineInfo>> m_lines;
    // The lines by identifier (the first of each, as written and in upper case) and by copy
    // record, so that a key with many copies is read in time that grows with their number.
    QHash<QString, TUniquePieces_LineInfo*> m_byIdentifier, m_byUpperIdentifier;
    QHash<int64_t, TUniquePieces_LineInfo*> m_byCopyItem;
    // The key's copy records by "emb": the first exactly, the last trimmed and upper-cased.
    QHash<QString, int64_t> m_copyByEmb, m_copyByUpperEmb;
    bool m_copiesRead = false;
};

} // namespace clavora
