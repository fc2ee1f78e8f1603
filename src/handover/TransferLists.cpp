// Lists of orders, done movements and their receipt documents, and the taking back of
// holdings.
#include "database/HistoryUnit.h"
#include "database/AccessRefusalUnit.h"
#include "database/ItemLockUnit.h"
#include "database/RunProofUnit.h"
#include "database/MiniDBUnit.h"
#include "domain/UnitCV100Globals.h"
#include "domain/UnitCV100Relations.h"
#include "domain/UnitCV100Settings.h"
#include "domain/UnitCV100TextChecks.h"
#include "domain/UserAuthUnit.h"
#include "foundation/BasicsUnit.h"
#include "foundation/IntegerListUnit.h"
#include "foundation/LogFilesUnit.h"
#include "handover/PrintOrderData.h"
#include "handover/TransferBooking.h"
#include "handover/TransferRecheckUnit.h"
#include "handover/TransferUnit.h"
#include "shell/UnitCV100WinServices.h"

#include <QSet>
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace clavora {

namespace {

bool isStorageKind(int32_t kind) {
    return kind == owStandardStorage || kind == owAStorage;
}

int32_t int32Or0(const QByteArray& text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

QString namesText(const TItemList* list) {
    if (!list) return QString();
    return QString::fromUtf8(mainDB().getItemNamesText(*list, 5));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Done movements

TDoneTransfer* TDoneTransfersList::item(int32_t index) const {
    return index >= 0 && index < count() ? m_entries[static_cast<size_t>(index)].get() : nullptr;
}

TDoneTransfer* TDoneTransfersList::addDone(int64_t itemId, const QUuid& lineGuid, const QString& text) {
    if (itemId == 0 || (lineGuid.isNull() && text.isEmpty())) return nullptr;
    auto e = std::make_unique<TDoneTransfer>();
    e->ItemId = itemId;
    e->LineGuidBin = lineGuid;
    e->PrevText = text;
    m_entries.push_back(std::move(e));
    return m_entries.back().get();
}

TDoneTransfer* TDoneTransfersList::addOrder(const TTransferOrder& o) {
    const QUuid guid = QUuid::fromString(o.LineGuid);
    if (guid.isNull() && o.PrevLineGuid.isEmpty()) return nullptr;
    auto e = std::make_unique<TDoneTransfer>();
    e->ItemId = o.ItemId;
    e->LineGuidBin = guid;
    e->PrevText = o.PrevLineGuid;
    e->RowNo = o.RowNo;
    e->CopyId = o.CopyId;
    e->CabinetId = o.CabinetId;
    e->Count = o.Count;
    e->Deadline = o.Deadline;
    e->SeqNo = o.SeqNo;
    e->Remark = o.Remark;
    if (o.Mode == tmReturn) {
        e->Date = o.HoldingDate.isEmpty() ? 0 : ParseDateText(o.HoldingDate, false, true);
        e->ReturnDate = o.Date;
    } else {
        e->Date = o.Date;
    }
    m_entries.push_back(std::move(e));
    return m_entries.back().get();
}

void TDoneTransfersList::addItemsTo(TItemList& list) const {
    std::unordered_set<int64_t> there(list.begin(), list.end());
    for (const auto& e : m_entries)
        if (there.insert(e->ItemId).second) list.add(e->ItemId);
}

void TDoneTransfersList::addRowNumbersTo(TIntegerList& list) const {
    for (const auto& e : m_entries) list.add(e->RowNo);
}

void TDoneTransfersList::copyItemsFrom(const TDoneTransfersList& other) {
    for (const auto& src : other.m_entries) {
        if (src->ItemId == 0) continue;
        auto e = std::make_unique<TDoneTransfer>();
        e->ItemId = src->ItemId;
        e->CopyId = src->CopyId;
        e->CabinetId = src->CabinetId;
        e->Count = src->Count;
        m_entries.push_back(std::move(e));
    }
}

void TDoneTransfersList::truncate(int32_t size) {
    if (size >= 0 && size < count()) m_entries.resize(static_cast<size_t>(size));
}

bool TDoneTransfersList::recordDocument(const QString& documentNumber, PackedDate date, const QUuid& pdfGuid,
                                        TransferModeType mode) {
    if (documentNumber.isEmpty() && pdfGuid.isNull()) return false;
    if (!checkNameAllowed(documentNumber, QStringLiteral("Belegnummer"))) return false;
    TMiniDB& db = mainDB();
    TAccessTicket ticket(db.accessProtection(), nullptr, TLockRefusal::CallerShows);
    if (!ticket) {
        tellUntoldAccessRefusal();
        return false;
    }
    // While this workstation holds the whole database no other can have saved: no reload.
    const TItemsLock* lock = db.itemsLock();
    if (!lock || lock->allCount() == 0) db.reloadDB();

    const QByteArray pdfText = holderGuidText(pdfGuid).toUtf8();
    const QString dateText = FormatPackedDate(date);
    QByteArrayList blockingStations;
    // The keys are claimed under the lock held here, all in one check; only when another
    // workstation holds one of them is each key checked alone, to name those left out. A claim
    // in hold records nothing: nothing is written to the lock list for every key.
    std::unordered_map<int64_t, QByteArray> refused; // key: the station holding it
    {
        std::unordered_set<int64_t> seen;
        QByteArrayList claims;
        for (const auto& e : m_entries)
            if (e->ItemId > 0 && seen.insert(e->ItemId).second) claims.append(QByteArray::number(e->ItemId));
        if (!claims.isEmpty() && !db.claimItemsInHold(claims))
            for (const QByteArray& id : claims)
                if (TItemReservation one = db.claimItemsInHold({id}); !one)
                    refused.emplace(id.toLongLong(), one.blockingStation());
    }
    bool all = true;
    bool saved = false;
    {
        // The journal's lines wait for the save of the documents' lines.
        THistoryLineQueue journal;
        TUpdateBracket bracket(db);
        for (const auto& e : m_entries) {
            TOwnersInfoList lines(&db);
            const QString guid = holderGuidText(e->LineGuidBin);
            TOwnerInfo* line = nullptr;
            if (e->ItemId > 0 && !guid.isEmpty() && lines.loadFromItem(db, e->ItemId, 0, true))
                line = lines.findByGuid(guid);
            if (!line) {
                // The line is gone (a return removes it): the document is recorded for the line
                // the movement started from.
                logHistoryPdf(e->PrevText.toUtf8(), pdfText, dateText.toUtf8(), documentNumber.toUtf8(),
                              mode);
                continue;
            }
            if (const auto at = refused.find(e->ItemId); at != refused.end()) {
                all = false;
                blockingStations.append(at->second);
                globalStatusList()->addMsg(
                    slWarning, rErr, QByteArrayLiteral("TDoneTransfersList.recordDocument()"),
                    TCodePageString(
                        QStringLiteral("Beleg %1 nicht eingetragen: Datensatz %2 ist reserviert von %3")
                            .arg(documentNumber)
                            .arg(e->ItemId)
                            .arg(stationForUsers(at->second))),
                    QString());
                continue;
            }
            logHistoryPdf(guid.toUtf8(), pdfText, dateText.toUtf8(), documentNumber.toUtf8(), mode);
            if (!documentNumber.isEmpty()) line->DocNumber = documentNumber;
            if (!pdfGuid.isNull()) {
                line->DocGUID = QString::fromUtf8(pdfText);
                line->DocDate = dateText;
            }
            // The lock, the reload and the claim are held here: the lines go in as they are.
            if (const QString text = lines.toText(); text != db.getItemFieldW(e->ItemId, "own") &&
                                                      !db.setItemFieldW(e->ItemId, "own", text))
                all = false;
        }
        saved = bracket.commit();
        if (saved) journal.keep();
    }
    ticket.release();
    // The persons, keys and cylinders pages show the receipt in their holder lines.
    if (TShellServices* s = shellServices()) s->reshowCurrentRecords();
    QByteArrayList told;
    for (const QByteArray& station : blockingStations) {
        if (told.contains(station)) continue;
        told.append(station);
        showEditRejected(station, true);
    }
    return all && saved;
}

bool TDoneTransfersList::doAction(bool flag, const TPrintOrderData* order) {
    if (!flag || !order) return false;
    const PackedDate date =
        order->DocumentDateTime.isValid() ? DateToPackedDate(order->DocumentDateTime.date()) : 0;
    (void)recordDocument(order->documentNumber(), date, order->PdfGuid, order->Mode);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Lists of orders

TTransferOrder* TTransferOrderList::item(int32_t index) const {
    return index >= 0 && index < count() ? m_orders[static_cast<size_t>(index)].get() : nullptr;
}

TTransferOrder* TTransferOrderList::add(std::unique_ptr<TTransferOrder> order) {
    if (!order) return nullptr;
    m_orders.push_back(std::move(order));
    return m_orders.back().get();
}

TTransferOrder* TTransferOrderList::add(const TTransferOrder& order) {
    return add(std::make_unique<TTransferOrder>(order));
}

void TTransferOrderList::setModeAndTarget(TransferModeType mode, const THolderRef& holder, PackedDate date) {
    for (const auto& o : m_orders) {
        o->Mode = mode;
        o->Destination = holder;
        o->Date = date;
        if (mode == tmReturn && isStorageKind(holder.Kind)) o->Destination.HolderId = o->CabinetId;
    }
}

bool TTransferOrderList::textsAllowed() const {
    for (const auto& o : m_orders) {
        if (!checkNameAllowed(o->CopyId, QStringLiteral("Kennung"))) return false;
        if (!checkNameAllowed(o->Remark, QStringLiteral("Bemerkung"))) return false;
    }
    return true;
}

namespace {

// The booking of a list (TTransferOrderList::execute); with a recheck, that runs first under
// the lock and a change it names gives the lock back before anything is booked.
TTransferOrderList::TResult executeList(TTransferOrderList& list, TDoneTransfersList* done,
                                        const std::function<void(TMiniDB&)>& insideBracket,
                                        const TBookingRecheck& recheck, QStringList* changed) {
    TTransferOrderList::TResult r;
    if (list.count() == 0) return r;
    std::set<int64_t> ids;
    for (int32_t i = 0; i < list.count(); ++i)
        for (const QByteArray& id : transferClaimsOf(*list.item(i))) ids.insert(id.toLongLong());
    QByteArrayList claims;
    for (const int64_t id : ids) claims.append(QByteArray::number(id));

    const int32_t doneBefore = done ? done->count() : 0;
    TBookingSession session(mainDB(), claims);
    if (!session) return r;
    // What the caller asked about may have changed at another workstation before the lock:
    // the lock is given back before the caller tells the user and asks again.
    if (recheck) {
        QStringList found = recheck(mainDB());
        if (!found.isEmpty()) {
            session.abort();
            if (changed) *changed = std::move(found);
            r.failedIndex = 0;
            return r;
        }
    }
    // Double locks are checked for all issues of the list first, so that a refused list books
    // nothing of it.
    struct TIssuesOfHolder {
        int32_t first = 0; // index of its first issue
        TItemList items;
        std::unordered_set<int64_t> seen;
    };
    std::map<int64_t, TIssuesOfHolder> holders;
    for (int32_t i = 0; i < list.count(); ++i) {
        const TTransferOrder& o = *list.item(i);
        const bool toHolder = o.Destination.Kind == owAPerson || o.Destination.Kind == owBunch;
        if (o.Mode != tmIssue || !toHolder || o.Destination.HolderId < 1) continue;
        const auto [at, added] = holders.try_emplace(o.Destination.HolderId);
        if (added) at->second.first = i;
        if (o.ItemId != 0 && at->second.seen.insert(o.ItemId).second) at->second.items.add(o.ItemId);
    }
    std::vector<std::pair<int32_t, const TIssuesOfHolder*>> inOrder; // as the list names them
    for (const auto& [holder, issues] : holders) inOrder.emplace_back(issues.first, &issues);
    std::sort(inOrder.begin(), inOrder.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [first, issues] : inOrder) {
        const int64_t holder = list.item(first)->Destination.HolderId;
        if (const int64_t lock = findDoubleLockOfIssue(issues->items, holder)) {
            session.abort();
            showDoubleLockRefusal(lock);
            r.failedIndex = first;
            return r;
        }
    }
    // The orders book in the list's session, without a savepoint each: a savepoint keeps a copy
    // of every record its order changes, and the holder's and the cabinet's records grow with
    // every order. One that fails leaves nothing and the orders before it stay booked: the list's
    // changes are thrown away and those orders booked again on the state they met before.
    // The holders' sides of the links the take-backs end are removed together, a holder's list
    // in one pass, before an order that links and at the end. A pass that fails fails the
    // first order whose holder's side it held: that order and those after it are not booked.
    const auto bookUpTo = [&](int32_t end) {
        if (insideBracket) insideBracket(mainDB());
        THolderUnlinks unlinks;
        int32_t queuedFrom = 0; // the first order whose holder's side may wait in the queue
        for (int32_t i = 0; i < end; ++i) {
            TTransferOrder& o = *list.item(i);
            // The caller throws the run away after a failure.
            if (!takesBackOnly(o.Mode) && !unlinks.flush(mainDB())) return queuedFrom;
            if (unlinks.empty()) queuedFrom = i;
            if (!bookOrderInSession(o, &unlinks)) return i;
            if (done) done->addOrder(o);
        }
        return unlinks.flush(mainDB()) ? end : queuedFrom;
    };
    const auto nothingBooked = [&] {
        for (int32_t i = 0; i < list.count(); ++i) list.item(i)->Executed = false;
        if (done) done->truncate(doneBefore);
    };
    const int32_t reached = bookUpTo(list.count());
    if (reached < list.count()) {
        session.restart();
        nothingBooked();
        if (bookUpTo(reached) < reached) {
            // Booked once and refused now: nothing of the list stays.
            session.abort();
            nothingBooked();
            r.failedIndex = 0;
            return r;
        }
        r.failedIndex = reached;
    }
    if (!session.finish()) {
        // Nothing of the list reached the file.
        nothingBooked();
        r.failedIndex = 0;
        return r;
    }
    r.ok = r.failedIndex < 0;
    return r;
}

} // namespace

TTransferOrderList::TResult TTransferOrderList::execute(TDoneTransfersList* done,
                                                      const std::function<void(TMiniDB&)>& insideBracket) {
    return executeList(*this, done, insideBracket, {}, nullptr);
}

TRecheckedBooking executeRechecked(TTransferOrderList& list, TDoneTransfersList* done,
                                   const std::function<void(TMiniDB&)>& insideBracket,
                                   const TBookingRecheck& recheck) {
    TRecheckedBooking booking;
    booking.result = executeList(list, done, insideBracket, recheck, &booking.changed);
    return booking;
}

void TTransferOrderList::addItemsTo(TItemList& list) const {
    std::unordered_set<int64_t> there(list.begin(), list.end());
    for (const auto& o : m_orders)
        if (o->ItemId != 0 && there.insert(o->ItemId).second) list.add(o->ItemId);
}

int32_t TTransferOrderList::countOfItem(int64_t itemId) const {
    int32_t sum = 0;
    for (const auto& o : m_orders)
        if (o->ItemId == itemId) sum += o->Count;
    return sum;
}

std::unique_ptr<TItemList> TTransferOrderList::itemsShortOfStock() const {
    TMiniDB& db = mainDB();
    // The count the orders take of each item, in the order the items first come.
    std::vector<int64_t> items;
    std::unordered_map<int64_t, int64_t> taken;
    for (const auto& o : m_orders) {
        if (o->ItemId == 0) continue;
        const auto [at, added] = taken.try_emplace(o->ItemId, 0);
        if (added) items.push_back(o->ItemId);
        at->second += o->Count;
    }
    auto shortList = std::make_unique<TItemList>();
    for (const int64_t id : items) {
        if (!db.isItemActive(id)) {
            shortList->add(id);
            continue;
        }
        // A key that never counted its stock (imported without a total) has none: its stock
        // would go below zero as any other's.
        if (int32Or0(db.getItemField(id, "cnt")) < taken[id]) shortList->add(id);
    }
    if (shortList->count() == 0) return nullptr;
    return shortList;
}

QString TTransferOrderList::shortOfStockText() const {
    return namesText(itemsShortOfStock().get());
}

std::unique_ptr<TItemList> TTransferOrderList::itemsWithoutCabinet() const {
    TMiniDB& db = mainDB();
    auto list = std::make_unique<TItemList>();
    std::unordered_set<int64_t> there;
    for (const auto& o : m_orders)
        if (o->CabinetId == 0 && o->ItemId > 0 && !there.count(o->ItemId) &&
            db.hasLinksOfClass(o->ItemId, rcKeyCabinet)) {
            there.insert(o->ItemId);
            list->add(o->ItemId);
        }
    if (list->count() == 0) return nullptr;
    return list;
}

QString TTransferOrderList::itemsWithoutCabinetText() const {
    return namesText(itemsWithoutCabinet().get());
}

std::unique_ptr<TItemList> TTransferOrderList::cabinetsNotAllowed(TransferModeType mode) const {
    const auto right = static_cast<TUserAuthIndex>(rightOfTransferMode(mode));
    auto list = std::make_unique<TItemList>();
    for (const auto& o : m_orders)
        if (o->CabinetId != 0 && list->indexOf(o->CabinetId) < 0 &&
            !userAuth().allowedForCabinet(right, o->CabinetId))
            list->add(o->CabinetId);
    if (list->count() == 0) return nullptr;
    return list;
}

QString TTransferOrderList::cabinetsNotAllowedText(TransferModeType mode) const {
    return namesText(cabinetsNotAllowed(mode).get());
}

QString TTransferOrderList::copyIdsInUseText() const {
    TMiniDB& db = mainDB();
    QString text;
    int lines = 0;
    for (const auto& o : m_orders) {
        if (o->CopyId.isEmpty() || !hasHolderWithCopyId(db, o->ItemId, o->CopyId)) continue;
        if (lines == 6) {
            text += QStringLiteral("\r...");
            break;
        }
        text += u'\r' + QString::fromUtf8(db.getCachedName(o->ItemId)) + QStringLiteral("   ") + o->CopyId;
        ++lines;
    }
    return text;
}

int64_t TTransferOrderList::findDoubleLock(int64_t holder) const {
    TItemList items;
    addItemsTo(items);
    return findDoubleLockOfIssue(items, holder);
}

int64_t TTransferOrderList::commonSource() const {
    if (m_orders.empty()) return 0;
    const int64_t first = m_orders.front()->Source.HolderId;
    for (const auto& o : m_orders)
        if (o->Source.HolderId != first) return 0;
    return first;
}

// ---------------------------------------------------------------------------------------------
// Taking back holdings

namespace {

bool bookHoldingBack(const TOwnerInfo* holding, const QString& remark, PackedDate date,
                     TransferModeType mode) {
    if (!holding || holding->ItemID < 1) return false;
    const int32_t count = holding->quantityValue();
    if (count <= 0) return false;
    TMiniDB& db = mainDB();
    TTransferOrder o;
    o.Mode = mode;
    o.ItemId = holding->ItemID;
    o.Count = o.MaxCount = count;
    o.HoldingDate = holding->Date;
    o.HoldingDocNo = holding->DocNumber;
    o.PrevLineGuid = holding->GUID;
    o.CopyId = holding->CopyID;
    o.CabinetId = holding->CabinetID;
    o.UserId = currentUserID();
    o.Source = {holding->OwnerType, holding->HolderID};
    if (mode == tmReturn && o.Source.Kind == owUnknown)
        o.Source.Kind = db.classOfItem(holding->HolderID) == rcKeyBunch ? owBunch : owAPerson;
    o.Destination = {owStandardStorage, holding->CabinetID};
    o.Factor = 1;
    o.Remark = remark;
    if (date != 0) {
        o.Date = date;
        o.TimeStamp = FormatPackedDate(date);
    } else {
        o.Date = GetLocalPackedDate();
        o.TimeStamp = QString::fromUtf8(toUtf8(logTimeStamp()));
    }
    return o.execute();
}

} // namespace

bool bookReturn(const TOwnerInfo* holding, const QString& remark, PackedDate date) {
    return bookHoldingBack(holding, remark, date, tmReturn);
}

bool bookNotDamaged(const TOwnerInfo* holding, const QString& remark) {
    return bookHoldingBack(holding, remark, 0, tmNotDamaged);
}

bool returnKeyOfHolder(int64_t key, int64_t holder, const QString& remark, PackedDate date) {
    if (key == 0) return true;
    if (!checkNameAllowed(remark, QStringLiteral("Bemerkung"))) return false;
    TMiniDB& db = mainDB();
    TBookingSession session(db, {});
    if (!session) return false;
    const auto lines = createOwnersInfoList(db, key, holder, true);
    bool ok = true;
    for (int32_t i = 0; i < lines->Count(); ++i) ok = bookReturn(lines->item(i), remark, date) && ok;
    return session.finish() && ok;
}

bool returnAllOfHolder(int64_t holder, const QString& remark, PackedDate date) {
    if (holder == 0) return true;
    if (!checkNameAllowed(remark, QStringLiteral("Bemerkung"))) return false;
    TMiniDB& db = mainDB();
    TBookingSession session(db, {});
    if (!session) return false;
    const auto items = getKeysAndBunchesOfItem(holder);
    bool ok = true;
    for (const int64_t item : *items) ok = returnKeyOfHolder(item, holder, remark, date) && ok;
    return session.finish() && ok;
}

std::unique_ptr<TDoneTransfersList> doneTransfersOfHolder(int64_t holder, bool skipDocumented) {
    if (holder == 0) return nullptr;
    TMiniDB& db = mainDB();
    auto done = std::make_unique<TDoneTransfersList>();
    done->Holder = holder;
    std::optional<TAccessTicket> ticket;
    std::optional<TUpdateBracket> bracket;
    const auto items = getKeysAndBunchesOfItem(holder);
    for (const int64_t item : *items) {
        auto lines = createOwnersInfoList(db, item, 0, true);
        if (lines->anyWithoutGuid()) {
            if (!ticket) {
                ticket.emplace(db.accessProtection(), nullptr, TLockRefusal::CallerShows);
                if (*ticket) {
                    db.reloadDB();
                    bracket.emplace(db);
                } else {
                    tellUntoldAccessRefusal();
                }
            }
            if (*ticket) {
                for (int32_t i = 0; i < lines->Count(); ++i) {
                    const TOwnerInfo* line = lines->item(i);
                    if (!line->GUID.isEmpty()) continue;
                    QString guid;
                    (void)getOwnerLineGuid(db, item, line->Line, guid); // gives every line its GUID
                    break;
                }
                lines = createOwnersInfoList(db, item, 0, true);
            }
        }
        for (int32_t i = 0; i < lines->Count(); ++i) {
            const TOwnerInfo* line = lines->item(i);
            if (line->HolderID != holder) continue;
            if (skipDocumented && !line->DocGUID.isEmpty()) continue;
            done->addDone(item, QUuid::fromString(line->GUID), QString());
        }
    }
    // The GUIDs given are kept (a failed save was shown).
    if (bracket) (void)bracket->commit();
    bracket.reset();
    ticket.reset();
    return done;
}

std::unique_ptr<TOwnerInfo> reloadHolding(const TDoneTransfer* done, int64_t holderFilter) {
    if (!done || done->ItemId < 1) return nullptr;
    const auto lines = createOwnersInfoList(mainDB(), done->ItemId, holderFilter, true);
    TOwnerInfo* line = lines->findByGuid(holderGuidText(done->LineGuidBin));
    if (!line) return nullptr;
    return lines->takeEntry(line);
}

// ---------------------------------------------------------------------------------------------
// Print order data

TPrintOrderData::TPrintOrderData() = default;
TPrintOrderData::~TPrintOrderData() = default;

QString TPrintOrderData::documentNumber() const {
    return FormSeqNo > 0 ? formSeqNoText(FormSeqNo) : DocumentNumberValue;
}

} // namespace clavora
