/*
 * Keeps a record for each identified copy of a key and merges what is known about a key's copies
 * into one list of lines. A copy record is an item of its own, linked to its key, with the
 * identifier in "emb", an optional cabinet link and a hook in "po". Functions that write take the
 * access lock, reload, look the record up again and then change it inside an update bracket. The
 * list's load reads holdings, copy records and "embs" names in that order and joins them by
 * identifier or record. Its lines point into Owners, so Owners must outlive them unless a line has
 * taken its own clone.
 */
#include "handover/UniquePiecesUnit.h"

#include "database/AccessRefusalUnit.h"
#include "database/AccessProtectUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Stock.h"
#include "domain/UnitCV100TextChecks.h"
#include "foundation/BasicsUnit.h"
#include "foundation/SLUnit.h"
#include "platform/GlobalResets.h"

#include <atomic>
#include <optional>

namespace clavora {

namespace {

// The access lock, refusal shown here; a reload follows when granted.
TAccessTicket lockAndReload(TMiniDB& db) {
    // The caller must keep the returned ticket alive until its bracket is committed, and must test
    // it first. Values read before this call may be outdated after the reload, so look them up
    // again.
    TAccessTicket ticket(db.accessProtection(), nullptr, TLockRefusal::CallerShows);
    if (!ticket) {
        tellUntoldAccessRefusal();
        return ticket;
    }
    db.reloadDB();
    return ticket;
}

} // namespace

// An exact match ends the search at once; otherwise the last record that matches without regard to
// case and outer blanks is returned. Whether the record is active is not tested here, so callers
// that need that check it themselves.
int64_t findCopyItem(int64_t key, const QString& identifier) {
    const QString trimmed = identifier.trimmed();
    if (key < 1 || trimmed.isEmpty()) return 0;
    TMiniDB& db = mainDB();
    TItemList copies;
    db.getItemLinks(key, rcKeyCopy, copies);
    const QString upper = trimmed.toUpper();
    int64_t caseless = 0;
    for (const int64_t id : copies) {
        const QString emb = db.getItemFieldW(id, "emb");
        if (emb == identifier) return id;
        if (emb.trimmed().toUpper() == upper) caseless = id;
    }
    return caseless;
}

namespace {
// Switches that force failures: the first makes ensureCopyItem act as if no new record could be
// made, the second makes setCopyCabinetAndHook refuse before it takes the lock. The reset below
// turns both off.
std::atomic<bool> g_failingCopyRecords{false};
std::atomic<bool> g_failingCopyPlaces{false};
const platform::GlobalResetRegistrar kCopySeamReset("handover.UniquePiecesUnit.copySeam", [] {
    g_failingCopyRecords = false;
    g_failingCopyPlaces = false;
});
} // namespace

// Returns the previous state, so that a caller can restore it afterwards.
bool setFailingCopyRecords(bool on) {
    return g_failingCopyRecords.exchange(on);
}

bool setFailingCopyPlaces(bool on) {
    return g_failingCopyPlaces.exchange(on);
}

// An active record is returned without lock or write. An inactive one is reused rather than
// duplicated: it is brought back under the lock and takes the spelling given now.
int64_t ensureCopyItem(int64_t key, const QString& identifier) {
    const QString trimmed = identifier.trimmed();
    if (key < 1 || trimmed.isEmpty() || !isStorableRecordText(identifier)) return 0;
    TMiniDB& db = mainDB();
    int64_t copy = findCopyItem(key, trimmed);
    if (copy > 0 && db.isItemActive(copy)) return copy;

    const TAccessTicket ticket = lockAndReload(db);
    if (!ticket) return copy;
    {
        TUpdateBracket bracket(db);
        copy = findCopyItem(key, trimmed); // another workstation may have made it meanwhile
        if (copy < 1 && !g_failingCopyRecords.load()) copy = db.newItem(rcKeyCopy);
        if (copy < 1) return 0;
        // deleteCopy marks a record by setting "v" to "0"; removing the field undoes that for a
        // record found again.
        db.deleteItemField(copy, "v");
        db.setItemFieldW(copy, "emb", trimmed);
        const int keyClass = db.getItemClass(key);
        db.setItemFieldInt(copy, "prc", keyClass);
        // getCopyCabinetAndHookWithFallback reads "prt" to get from the copy back to its key,
        // while findCopyItem depends on the link made below. Both must be written.
        db.setItemField(copy, "prt", QByteArray::number(key));
        db.linkItems(key, copy, keyClass, rcKeyCopy);
        // The outermost commit saves; inside a caller's bracket the caller's commit does.
        return bracket.commit() ? copy : 0;
    }
}

std::unique_ptr<TItemList> listCopyItems(int64_t key) {
    auto list = std::make_unique<TItemList>();
    if (key > 0) mainDB().getItemLinks(key, rcKeyCopy, *list);
    return list;
}

// The record is kept and only marked inactive, so ensureCopyItem can bring it back under the same
// number.
bool deleteCopy(int64_t key, const QString& identifier) {
    const QString trimmed = identifier.trimmed();
    if (key < 1 || trimmed.isEmpty()) return false;
    TMiniDB& db = mainDB();
    const TAccessTicket ticket = lockAndReload(db);
    if (!ticket) return false;
    {
        TUpdateBracket bracket(db);
        if (const int64_t copy = findCopyItem(key, trimmed); copy > 0) db.setItemField(copy, "v", "0");
        // Runs even when no record was found, because an identifier may be known from "embs" alone
        // and load makes lines from those names too.
        setEmbsEntry(key, trimmed, QString(), true);
        return bracket.commit();
    }
}

TCabinetAndHook getCopyCabinetAndHook(int64_t copy) {
    if (copy < 1) return {};
    TMiniDB& db = mainDB();
    return {true, db.getFirstLinkedItem(copy, rcKeyCabinet), db.getItemFieldW(copy, "po")};
}

bool setCopyCabinetAndHook(int64_t copy, int64_t cabinet, const QString& hook) {
    if (copy < 1 || !isStorableRecordText(hook) || g_failingCopyPlaces.load()) return false;
    TMiniDB& db = mainDB();
    const TAccessTicket ticket = lockAndReload(db);
    if (!ticket) return false;
    {
        TUpdateBracket bracket(db);
        // A failed link change returns before the commit, and the hook is not written, so cabinet
        // and hook change together.
        if (!db.replaceSingleLink(copy, cabinet, rcKeyCopy, rcKeyCabinet)) return false;
        db.setItemFieldW(copy, "po", hook);
        return bracket.commit();
    }
}

// Cabinet 0 asks for the key's only cabinet. The key's own "cabpos" counts only for that cabinet;
// any other takes "po" from its link. With 12 as the only cabinet and "cabpos" B3, asking for 0 or
// 12 gives B3, while asking for 15 reads the link to 15.
TCabinetAndHook getKeyCabinetAndHook(int64_t key, int64_t cabinet) {
    TMiniDB& db = mainDB();
    const int64_t only = key > 0 ? db.getOnlyLinkedItem(key, rcKeyCabinet) : 0;
    if (cabinet == 0) {
        if (only == 0) return {};
        cabinet = only;
    }
    if (cabinet == only) {
        const QString cabpos = db.getItemFieldW(key, "cabpos");
        if (!cabpos.isEmpty()) return {true, cabinet, cabpos};
    }
    return {true, cabinet, QString::fromUtf8(db.getLinkSetting(key, cabinet, "po"))};
}

// The copy's own hook wins. Without one the key's hook is used, in the copy's cabinet if it has
// one, else in the cabinet passed: a copy in 12 asked with 15 gets the key's hook in 12.
TCabinetAndHook getCopyCabinetAndHookWithFallback(int64_t copy, int64_t cabinet) {
    TCabinetAndHook r = getCopyCabinetAndHook(copy);
    if (!r.hook.isEmpty()) return r;
    const int64_t parent = copy > 0 ? positiveInt64OrZero(mainDB().getItemField(copy, "prt")) : 0;
    return getKeyCabinetAndHook(parent, r.cabinet != 0 ? r.cabinet : cabinet);
}

// ---------------------------------------------------------------------------------------------
// Copy lines

TUniquePieces_LineInfo::~TUniquePieces_LineInfo() {
    if (OwnsHolding) delete Holding;
}

// Replaces the borrowed holding with a clone that the line deletes itself, so the line no longer
// depends on Owners. The pointer changes, so comparing it with the original holding no longer
// matches.
void TUniquePieces_LineInfo::takeOwnership() {
    if (OwnsHolding || !Holding) return;
    Holding = Holding->clone().release();
    OwnsHolding = Holding != nullptr;
}

TCabinetAndHook TUniquePieces_LineInfo::getCabinetAndHook(bool withFallback, int64_t cabinet) const {
    if (CopyItemId > 0) {
        TCabinetAndHook r = withFallback ? getCopyCabinetAndHookWithFallback(CopyItemId, cabinet)
                                         : getCopyCabinetAndHook(CopyItemId);
        // The fallback reports not ok when it finds no cabinet; a line with a copy record counts
        // as answered even then.
        r.ok = true;
        return r;
    }
    if (withFallback) return getKeyCabinetAndHook(KeyId, cabinet);
    return {};
}

TUniquePiecesList::~TUniquePiecesList() {
    // The lines borrow their holdings from Owners: they go first.
    m_lines.clear();
    clearAll();
}

TUniquePieces_LineInfo* TUniquePiecesList::item(int32_t index) const {
    return index >= 0 && index < count() ? m_lines[static_cast<size_t>(index)].get() : nullptr;
}

void TUniquePiecesList::clearAll() {
    m_lines.clear();
    m_byIdentifier.clear();
    m_byUpperIdentifier.clear();
    m_byCopyItem.clear();
    m_copyByEmb.clear();
    m_copyByUpperEmb.clear();
    // Sends copyOf back to the database until load has filled the maps for the new key.
    m_copiesRead = false;
    KeyId = 0;
    Owners.reset();
}

TUniquePieces_LineInfo* TUniquePiecesList::append(std::unique_ptr<TUniquePieces_LineInfo> line) {
    TUniquePieces_LineInfo* added = line.get();
    m_lines.push_back(std::move(line));
    // The first line with an identifier stays the indexed one; later lines with the same
    // identifier are reachable only by position.
    if (!m_byIdentifier.contains(added->Identifier)) m_byIdentifier.insert(added->Identifier, added);
    const QString upper = added->Identifier.toUpper();
    if (!m_byUpperIdentifier.contains(upper)) m_byUpperIdentifier.insert(upper, added);
    if (added->CopyItemId > 0 && !m_byCopyItem.contains(added->CopyItemId))
        m_byCopyItem.insert(added->CopyItemId, added);
    return added;
}

int64_t TUniquePiecesList::copyOf(int64_t key, const QString& identifier) const {
    // The maps describe the loaded key only. Any other key, or a call before they are filled, is
    // searched in the database.
    if (!m_copiesRead || key != KeyId) return findCopyItem(key, identifier);
    const QString trimmed = identifier.trimmed();
    if (key < 1 || trimmed.isEmpty()) return 0;
    if (const auto exact = m_copyByEmb.constFind(identifier); exact != m_copyByEmb.constEnd()) return *exact;
    return m_copyByUpperEmb.value(trimmed.toUpper(), 0);
}

bool TUniquePiecesList::load(int64_t key) {
    clearAll();
    KeyId = key;
    if (key < 1) return true;
    TMiniDB& db = mainDB();
    Owners = createOwnersInfoList(db, key, 0, true);
    // Holder lines in the order of "own" (the loader sorts by date).
    TOwnersInfoList& owners = *Owners;
    // Each line's place in "own" is looked up once (the first place of equal lines, -1 for
    // none), not per comparison.
    QHash<QString, int> placeInOwn;
    {
        const QStringList order = db.getItemFieldW(key, "own").split(u';', Qt::SkipEmptyParts);
        for (int i = 0; i < order.size(); ++i)
            if (!placeInOwn.contains(order[i])) placeInOwn.insert(order[i], i);
    }
    std::vector<std::pair<int, TOwnerInfo*>> entries;
    // Lines not found in "own" get -1 and come first. For "L1;L2;L1" both holdings of L1 get place
    // 0 and L2 gets 1; the stable sort keeps the loader's order among equals.
    for (int32_t i = 0; i < owners.Count(); ++i)
        entries.emplace_back(placeInOwn.value(owners.item(i)->Line, -1), owners.item(i));
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // The key's copy records are read once: a holding finds its record by identifier.
    const auto copies = listCopyItems(key);
    for (const int64_t copy : *copies) {
        const QString emb = db.getItemFieldW(copy, "emb");
        if (!m_copyByEmb.contains(emb)) m_copyByEmb.insert(emb, copy);
        // Overwriting is intended: like findCopyItem, the last caseless match wins while an exact
        // one goes first. With records 31 "a7" and 32 "A7", "a7" gives 31 but " a7 " gives 32.
        m_copyByUpperEmb.insert(emb.trimmed().toUpper(), copy);
    }
    m_copiesRead = true;
    // Holdings go first so that their lines claim their copy records; addCopyItem then skips those
    // records, and addIdentifier skips names that already have a line. A holding "A7" with record
    // 31 and the name "a7" thus gives one line. Passing false keeps loading free of writes.
    for (const auto& entry : entries) addHolding(entry.second);
    for (const int64_t copy : *copies) addCopyItem(copy);
    TStringList names;
    listEmbsNames(key, names);
    for (int i = 0; i < names.count(); ++i) addIdentifier(names.getWide(i).trimmed(), false);
    return true;
}

void TUniquePiecesList::sortByIdentifier() {
    if (count() < 2) return;
    // The key is computed once per line, not per comparison. Sorting moves only the owning
    // pointers, so the indexes stay valid.
    for (auto& line : m_lines) line->SortKey = padDigitRunsForSort(line->Identifier.toUpper());
    std::stable_sort(m_lines.begin(), m_lines.end(),
                     [](const auto& a, const auto& b) { return a->SortKey < b->SortKey; });
}

TUniquePieces_LineInfo* TUniquePiecesList::findByIdentifier(const QString& identifier) const {
    if (TUniquePieces_LineInfo* exact = m_byIdentifier.value(identifier, nullptr)) return exact;
    return m_byUpperIdentifier.value(identifier.toUpper(), nullptr);
}

TUniquePieces_LineInfo* TUniquePiecesList::findByCopyItem(int64_t id) const {
    if (id < 1) return nullptr;
    return m_byCopyItem.value(id, nullptr);
}

TUniquePieces_LineInfo* TUniquePiecesList::addHolding(TOwnerInfo* holding) {
    if (!holding) return nullptr;
    if (!holding->CopyID.isEmpty()) {
        if (TUniquePieces_LineInfo* line = findByIdentifier(holding->CopyID)) {
            if (line->Holding == holding) return line;
            // A line made from a record or name takes the holding over. If it already has another
            // holding, a second line is added for the same identifier.
            if (!line->Holding) {
                line->Holding = holding;
                return line;
            }
        }
    }
    auto line = std::make_unique<TUniquePieces_LineInfo>();
    line->KeyId = holding->ItemID;
    line->Identifier = holding->CopyID;
    // Uses the holding's own item, which need not be the list's key.
    line->CopyItemId = copyOf(holding->ItemID, holding->CopyID);
    line->Holding = holding;
    return append(std::move(line));
}

// Returns nullptr also when the record already has a line, unlike addIdentifier, which returns the
// existing one.
TUniquePieces_LineInfo* TUniquePiecesList::addCopyItem(int64_t id) {
    if (id < 1 || findByCopyItem(id) || !mainDB().isItemActive(id)) return nullptr;
    auto line = std::make_unique<TUniquePieces_LineInfo>();
    line->KeyId = KeyId;
    line->Identifier = mainDB().getItemFieldW(id, "emb");
    line->CopyItemId = id;
    return append(std::move(line));
}

TUniquePieces_LineInfo* TUniquePiecesList::addIdentifier(const QString& identifier, bool create) {
    if (identifier.isEmpty()) return nullptr;
    if (TUniquePieces_LineInfo* line = findByIdentifier(identifier)) return line;
    auto line = std::make_unique<TUniquePieces_LineInfo>();
    line->KeyId = KeyId;
    line->Identifier = identifier;
    // With create set this may take the lock and write. If no record results, the line is still
    // added, with CopyItemId 0.
    line->CopyItemId = create ? ensureCopyItem(KeyId, identifier) : copyOf(KeyId, identifier);
    return append(std::move(line));
}

} // namespace clavora
