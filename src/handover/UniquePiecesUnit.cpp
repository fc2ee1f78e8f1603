#include "handover/UniquePiecesUnit.h"

#include <QHash>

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
    TAccessTicket ticket(db.accessProtection(), nullptr, TLockRefusal::CallerShows);
    if (!ticket) {
        showFileAccessBlocked();
        return ticket;
    }
    db.reloadDB();
    return ticket;
}

} // namespace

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
std::atomic<bool> g_failingCopyRecords{false};
const platform::GlobalResetRegistrar kCopySeamReset("handover.UniquePiecesUnit.copySeam",
                                                    [] { g_failingCopyRecords = false; });
} // namespace

bool setFailingCopyRecords(bool on) {
    return g_failingCopyRecords.exchange(on);
}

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
        db.deleteItemField(copy, "v");
        db.setItemFieldW(copy, "emb", trimmed);
        const int keyClass = db.getItemClass(key);
        db.setItemFieldInt(copy, "prc", keyClass);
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

bool deleteCopy(int64_t key, const QString& identifier) {
    const QString trimmed = identifier.trimmed();
    if (key < 1 || trimmed.isEmpty()) return false;
    TMiniDB& db = mainDB();
    const TAccessTicket ticket = lockAndReload(db);
    if (!ticket) return false;
    {
        TUpdateBracket bracket(db);
        if (const int64_t copy = findCopyItem(key, trimmed); copy > 0) db.setItemField(copy, "v", "0");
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
    if (copy < 1 || !isStorableRecordText(hook)) return false;
    TMiniDB& db = mainDB();
    const TAccessTicket ticket = lockAndReload(db);
    if (!ticket) return false;
    {
        TUpdateBracket bracket(db);
        if (!db.replaceSingleLink(copy, cabinet, rcKeyCopy, rcKeyCabinet)) return false;
        db.setItemFieldW(copy, "po", hook);
        return bracket.commit();
    }
}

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

void TUniquePieces_LineInfo::takeOwnership() {
    if (OwnsHolding || !Holding) return;
    Holding = Holding->clone().release();
    OwnsHolding = Holding != nullptr;
}

TCabinetAndHook TUniquePieces_LineInfo::getCabinetAndHook(bool withFallback, int64_t cabinet) const {
    if (CopyItemId > 0) {
        TCabinetAndHook r = withFallback ? getCopyCabinetAndHookWithFallback(CopyItemId, cabinet)
                                         : getCopyCabinetAndHook(CopyItemId);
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
    KeyId = 0;
    Owners.reset();
}

TUniquePieces_LineInfo* TUniquePiecesList::append(std::unique_ptr<TUniquePieces_LineInfo> line) {
    m_lines.push_back(std::move(line));
    return m_lines.back().get();
}

bool TUniquePiecesList::load(int64_t key) {
    clearAll();
    KeyId = key;
    if (key < 1) return true;
    TMiniDB& db = mainDB();
    Owners = createOwnersInfoList(db, key, 0, true);
    // Holder lines in the order of "own" (the loader sorts by date).
    TOwnersInfoList& owners = *Owners;
    QHash<QString, qsizetype> position;
    {
        const QStringList order = db.getItemFieldW(key, "own").split(u';', Qt::SkipEmptyParts);
        for (qsizetype i = order.size() - 1; i >= 0; --i) position.insert(order[i], i);
    }
    std::vector<TOwnerInfo*> entries;
    for (int32_t i = 0; i < owners.Count(); ++i) entries.push_back(owners.item(i));
    std::stable_sort(entries.begin(), entries.end(), [&position](const TOwnerInfo* a, const TOwnerInfo* b) {
        return position.value(a->Line, -1) < position.value(b->Line, -1);
    });

    // The key's copy records and the lines made so far are looked up through hashes with the
    // answers of findCopyItem, findByIdentifier and findByCopyItem: a key may have thousands.
    const auto copies = listCopyItems(key);
    QHash<QString, int64_t> copyExact, copyCaseless;
    for (const int64_t id : *copies) {
        const QString emb = db.getItemFieldW(id, "emb");
        if (!copyExact.contains(emb)) copyExact.insert(emb, id);
        copyCaseless.insert(emb.trimmed().toUpper(), id);
    }
    const auto copyOf = [&](const QString& identifier) -> int64_t {
        const QString trimmed = identifier.trimmed();
        if (trimmed.isEmpty()) return 0;
        if (const auto it = copyExact.constFind(identifier); it != copyExact.cend()) return *it;
        return copyCaseless.value(trimmed.toUpper(), 0);
    };
    QHash<QString, TUniquePieces_LineInfo*> byIdentifier, byUpper;
    QHash<int64_t, TUniquePieces_LineInfo*> byCopy;
    const auto lineOf = [&](const QString& identifier) -> TUniquePieces_LineInfo* {
        if (TUniquePieces_LineInfo* line = byIdentifier.value(identifier)) return line;
        return byUpper.value(identifier.toUpper());
    };
    const auto add = [&](int64_t lineKey, const QString& identifier, int64_t copy, TOwnerInfo* holding) {
        auto made = std::make_unique<TUniquePieces_LineInfo>();
        made->KeyId = lineKey;
        made->Identifier = identifier;
        made->CopyItemId = copy;
        made->Holding = holding;
        TUniquePieces_LineInfo* line = append(std::move(made));
        if (!byIdentifier.contains(identifier)) byIdentifier.insert(identifier, line);
        if (const QString upper = identifier.toUpper(); !byUpper.contains(upper)) byUpper.insert(upper, line);
        if (copy >= 1 && !byCopy.contains(copy)) byCopy.insert(copy, line);
    };

    for (TOwnerInfo* holding : entries) {
        if (!holding) continue;
        if (!holding->CopyID.isEmpty()) {
            if (TUniquePieces_LineInfo* line = lineOf(holding->CopyID)) {
                if (line->Holding == holding) continue;
                if (!line->Holding) {
                    line->Holding = holding;
                    continue;
                }
            }
        }
        const int64_t copy =
            holding->ItemID == key ? copyOf(holding->CopyID) : findCopyItem(holding->ItemID, holding->CopyID);
        add(holding->ItemID, holding->CopyID, copy, holding);
    }
    for (const int64_t copy : *copies)
        if (copy >= 1 && !byCopy.contains(copy) && db.isItemActive(copy))
            add(KeyId, db.getItemFieldW(copy, "emb"), copy, nullptr);
    TStringList names;
    listEmbsNames(key, names);
    for (int i = 0; i < names.count(); ++i) {
        const QString identifier = names.getWide(i).trimmed();
        if (!identifier.isEmpty() && !lineOf(identifier)) add(KeyId, identifier, copyOf(identifier), nullptr);
    }
    return true;
}

void TUniquePiecesList::sortByIdentifier() {
    if (count() < 2) return;
    for (auto& line : m_lines) line->SortKey = padDigitRunsForSort(line->Identifier.toUpper());
    std::stable_sort(m_lines.begin(), m_lines.end(),
                     [](const auto& a, const auto& b) { return a->SortKey < b->SortKey; });
}

TUniquePieces_LineInfo* TUniquePiecesList::findByIdentifier(const QString& identifier) const {
    for (const auto& line : m_lines)
        if (line->Identifier == identifier) return line.get();
    const QString upper = identifier.toUpper();
    for (const auto& line : m_lines)
        if (line->Identifier.toUpper() == upper) return line.get();
    return nullptr;
}

TUniquePieces_LineInfo* TUniquePiecesList::findByCopyItem(int64_t id) const {
    if (id < 1) return nullptr;
    for (const auto& line : m_lines)
        if (line->CopyItemId == id) return line.get();
    return nullptr;
}

TUniquePieces_LineInfo* TUniquePiecesList::addHolding(TOwnerInfo* holding) {
    if (!holding) return nullptr;
    if (!holding->CopyID.isEmpty()) {
        if (TUniquePieces_LineInfo* line = findByIdentifier(holding->CopyID)) {
            if (line->Holding == holding) return line;
            if (!line->Holding) {
                line->Holding = holding;
                return line;
            }
        }
    }
    auto line = std::make_unique<TUniquePieces_LineInfo>();
    line->KeyId = holding->ItemID;
    line->Identifier = holding->CopyID;
    line->CopyItemId = findCopyItem(holding->ItemID, holding->CopyID);
    line->Holding = holding;
    return append(std::move(line));
}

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
    line->CopyItemId = create ? ensureCopyItem(KeyId, identifier) : findCopyItem(KeyId, identifier);
    return append(std::move(line));
}

} // namespace clavora
