#include "database/MiniDBUnit.h"

#include "database/MiniDBInternal.h"

#include "database/AccessProtectUnit.h"
#include "database/AccessRefusalUnit.h"
#include "database/Base32Unit.h"
#include "database/ItemLockUnit.h"
#include "database/RunProofUnit.h"
#include "database/TimeBackUnit.h"
#include "foundation/FileCtrl2.h"
#include "foundation/LngUnit.h"
#include "foundation/MsgDlgUnit.h"
#include "foundation/SLUnit.h"
#include "foundation/StrToolsUnit.h"
#include "foundation/WideSLUnit.h"
#include "platform/Clock.h"
#include "platform/DateTimeValue.h"
#include "platform/Presenter.h"
#include "platform/Win1252.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <optional>
#include <unordered_set>

// The item database: reservations and their guards, links, and creating, copying and removing
// items.

namespace clavora {

using namespace minidb_detail;

// =============================================================================================
// Update bracket/locking: reservations, the journal observer and the standard messages

namespace {
// A line of another computer's run whose lock file looks free here but was renewed a moment ago:
// its program may run where locks are not shared, or may just have ended. The sentence that says
// when such a line frees itself at the latest and who may free it before; empty for every other
// line.
QString mayHaveEndedText(const QByteArray& stationText) {
    const std::optional<qint64> left =
        secondsUntilFreeRunCountsEnded(stationText.trimmed());
    if (!left) return QString();
    const qint64 minutes = std::max<qint64>(1, (*left + 59) / 60);
    const QString span =
        minutes == 1 ? MiniDBUnit::GetText(22) : MiniDBUnit::GetTextFmt(23, QString::number(minutes));
    return QString(2, QLatin1Char(kCR)) + MiniDBUnit::GetTextFmt(21, span);
}
} // namespace

void showEditRejected(const QByteArray& stationText, bool savingForm, bool entriesKept) {
    // This station's own reservation was taken or freed elsewhere meanwhile: nothing was
    // written over the other's work, and what the user entered waits for a save again.
    if (isTakenStationText(stationText)) {
        const QByteArray holder = takenByOf(stationText);
        QString text = MiniDBUnit::GetText(savingForm ? 2 : 3) + QLatin1Char(kCR) +
                       (holder.isEmpty() ? MiniDBUnit::GetText(25) : MiniDBUnit::GetTextFmt(24, stationForUsers(holder)));
        if (entriesKept) text += QString(2, QLatin1Char(kCR)) + MiniDBUnit::GetText(26);
        MsgError(text);
        return;
    }
    const QByteArray station = displayStationName(stationText);
    const bool named = !station.isEmpty() && station != "*" && station != "?";
    // The list could not be reached because another workstation held the access lock: that
    // wait is the whole story, told once in its own words.
    if (!named && lastAccessLockRefused()) {
        tellUntoldAccessRefusal();
        return;
    }
    QString text = MiniDBUnit::GetText(savingForm ? 2 : 3) + QLatin1Char(kCR);
    // Trying again does not help against a line no run frees: the text says what frees it.
    if (noRunCanFree(stationText)) {
        MsgError(text + MiniDBUnit::GetTextFmt(19, stationForUsers(stationText)));
        return;
    }
    if (named)
        text += MiniDBUnit::GetTextFmt(5, stationForUsers(stationText));
    else
        text += MiniDBUnit::GetText(4);
    text += QLatin1Char(kCR);
    text += QLatin1Char(kCR);
    text += MiniDBUnit::GetText(6);
    if (named) text += mayHaveEndedText(stationText);
    MsgError(text);
}

namespace {
QString noExclusiveAccessText(const QByteArray& stationText) {
    if (noRunCanFree(stationText))
        return MiniDBUnit::GetText(20) + QLatin1Char(kCR) + MiniDBUnit::GetTextFmt(19, stationForUsers(stationText));
    return MiniDBUnit::GetTextFmt(9, stationForUsers(stationText)) + mayHaveEndedText(stationText);
}
} // namespace

void showNoExclusiveAccess(const QByteArray& stationText) {
    MsgError(noExclusiveAccessText(stationText));
}

void TMiniDB::setWriteBackObserver(TWriteBackObserver* observer) {
    if (observer != m_writeBackObserver) {
        // The holds of an open bracket move along, so that no hold is left behind.
        for (int32_t i = 0; m_writeBackObserver && i < m_updateNesting; ++i)
            m_writeBackObserver->updateEnded();
        m_writeBackObserver = observer;
        for (int32_t i = 0; observer && i < m_updateNesting; ++i) observer->updateBegun();
    }
    if (m_ownedObserver && m_ownedObserver.get() != observer) m_ownedObserver.reset();
}

void TMiniDB::setWriteBackObserver(std::unique_ptr<TWriteBackObserver> observer) {
    setWriteBackObserver(observer.get());
    m_ownedObserver = std::move(observer);
}

void TMiniDB::rewriteItem(int64_t id) {
    if (id == 0 || !ensureCurrent(id)) return;
    m_currentChanged = true;
    flushCache();
}

bool TMiniDB::reserveItemForEdit(int64_t id, bool showMessage) {
    m_saveAfterWriteBack = true;
    QByteArray station;
    QByteArrayList entries = idEntries({id});
    if (m_itemsLock && m_itemsLock->setDBAccess(station, TItemsLock::actReserve, entries)) {
        // The edit holds the record now and frees it with its own save: a retry of an
        // earlier save's release must not free it under the edit.
        std::erase(m_itemsLeftReserved, id);
        return true;
    }
    if (station.isEmpty()) station = "*";
    if (showMessage) showEditRejected(station, false);
    return false;
}

TItemEditReservation TMiniDB::reserveForEdit(int64_t id, bool showMessage) {
    TItemEditReservation r;
    if (reserveItemForEdit(id, showMessage)) {
        r.m_db = this;
        r.m_id = id;
    }
    return r;
}

void TItemEditReservation::saveAndRelease() {
    // A failed save was shown; its change stays in the image for the next save.
    if (m_db) (void)std::exchange(m_db, nullptr)->saveAndReleaseItem(m_id);
}

TStandardResult TMiniDB::saveAndReleaseItem(int64_t id) {
    m_saveAfterWriteBack = true;
    // A refused lock is told by the lock; a lock file that cannot be taken then as the failed
    // save it means (another workstation's write is no failure). The item stays reserved and is
    // noted: the next guard that finds this station busy tries again.
    const TAccessTicket access(m_accessProtection, nullptr, TLockRefusal::ShowMessage);
    if (!access) {
        if (std::find(m_itemsLeftReserved.begin(), m_itemsLeftReserved.end(), id) == m_itemsLeftReserved.end())
            m_itemsLeftReserved.push_back(id);
        if (!accessRefusedAsBusy(m_accessProtection)) showSaveFailed();
        return rCannotCreateFile;
    }
    // A failed save was shown; the change stays in the image for the next save.
    const TStandardResult result = flushCacheAndSaveDB() ? rOk : rFileWriteErr;
    std::erase(m_itemsLeftReserved, id);
    if (m_itemsLock) {
        QByteArray station;
        QByteArrayList entries = idEntries({id});
        m_itemsLock->setDBAccess(station, TItemsLock::actRelease, entries);
    }
    return result;
}

bool TMiniDB::retryItemsLeftReserved() {
    if (m_itemsLeftReserved.empty()) return true;
    const TAccessTicket access(m_accessProtection, nullptr, TLockRefusal::CallerShows);
    if (!access) return false;
    m_saveAfterWriteBack = true;
    // A failed save was shown and keeps its change in the image; the reservation is freed as
    // after any failed save.
    (void)flushCacheAndSaveDB();
    const std::vector<int64_t> ids = std::exchange(m_itemsLeftReserved, {});
    if (m_itemsLock) {
        QByteArray station;
        QByteArrayList entries;
        for (const int64_t id : ids) entries.append(QByteArray::number(id));
        m_itemsLock->setDBAccess(station, TItemsLock::actRelease, entries);
    }
    return true;
}

bool TMiniDB::retryItemsLeftReservedWithoutWait() {
    if (m_itemsLeftReserved.empty()) return true;
    int32_t ticket = 0;
    if (!TAccessProtection::TryStart(m_accessProtection.get(), ticket)) return false;
    const bool done = retryItemsLeftReserved();
    TAccessProtection::Stop(m_accessProtection.get(), ticket);
    return done;
}

TItemReservation TMiniDB::reserveItems(const QByteArrayList& items) {
    TItemReservation r;
    r.m_db = this;
    if (!m_itemsLock) {
        r.m_station = "*";
        return r;
    }
    if (m_itemsLock->allCount() > 0) {
        // The whole database is held: nothing is recorded, so nothing is to be freed later.
        r.m_granted = true;
        return r;
    }
    r.m_items = items;
    r.m_granted = m_itemsLock->setDBAccess(r.m_station, TItemsLock::actReserve, r.m_items);
    if (!r.m_granted) {
        r.m_items.clear();
        if (r.m_station.isEmpty()) r.m_station = "*";
    } else {
        // What this reservation holds is freed at its end, not by a retry meanwhile; the
        // reservation itself frees only what it recorded, so it takes those over as well.
        for (const QByteArray& item : items) {
            bool ok = false;
            const int64_t id = item.toLongLong(&ok);
            if (ok && std::find(m_itemsLeftReserved.begin(), m_itemsLeftReserved.end(), id) != m_itemsLeftReserved.end()) {
                std::erase(m_itemsLeftReserved, id);
                r.m_items.append(item);
            }
        }
    }
    return r;
}

TItemReservation TMiniDB::claimItemsInHold(const QByteArrayList& items) {
    if (!m_itemsLock || !isDBFileLocked()) return reserveItems(items);
    TItemReservation r;
    r.m_db = this;
    r.m_granted = m_itemsLock->checkDBAccess(r.m_station, items);
    if (!r.m_granted && r.m_station.isEmpty()) r.m_station = "*";
    return r; // nothing recorded: nothing to free
}

TItemReservation TMiniDB::reserveAll() {
    TItemReservation r;
    r.m_db = this;
    r.m_all = true;
    r.m_granted = m_itemsLock && m_itemsLock->reserveAllAccess(r.m_station);
    if (!r.m_granted && r.m_station.isEmpty()) r.m_station = "*";
    return r;
}

TItemReservation TMiniDB::reserveForChange(const QByteArrayList& items) {
    TItemReservation all = reserveAll();
    if (all) return all;
    // Another station is working: only the items touched.
    return reserveItems(items);
}

void TMiniDB::releaseReservation(TItemReservation& reservation) {
    if (!m_itemsLock) return;
    if (reservation.m_all) {
        m_itemsLock->releaseAllAccess();
    } else if (!reservation.m_items.isEmpty()) {
        QByteArray station;
        m_itemsLock->setDBAccess(station, TItemsLock::actRelease, reservation.m_items);
    }
}

TItemReservation::TItemReservation(TItemReservation&& other) noexcept
    : m_db(other.m_db), m_items(std::move(other.m_items)), m_all(other.m_all), m_granted(other.m_granted),
      m_station(std::move(other.m_station)) {
    other.m_granted = false;
}

TItemReservation& TItemReservation::operator=(TItemReservation&& other) noexcept {
    if (this != &other) {
        release();
        m_db = other.m_db;
        m_items = std::move(other.m_items);
        m_all = other.m_all;
        m_granted = std::exchange(other.m_granted, false);
        m_station = std::move(other.m_station);
    }
    return *this;
}

void TItemReservation::release() {
    if (!m_granted) return;
    m_granted = false;
    if (m_db) m_db->releaseReservation(*this);
    m_items.clear();
}

TAccessTicket TMiniDB::lockAccess(QObject* waitPanelParent) {
    return TAccessTicket(m_accessProtection, waitPanelParent);
}

// =============================================================================================
// Links

QByteArray TMiniDB::getLinkField(int64_t id, int kind) {
    if (id < 1 || !validKind(kind) || !ensureCurrent(id)) return QByteArray();
    return bufferValue(linkKey(kind));
}

void TMiniDB::getItemLinks(int64_t id, int kind, TItemList& list) {
    list.clear();
    const QByteArray text = getLinkField(id, kind);
    if (text.isEmpty()) return;
    list.setCapacity(static_cast<int32_t>(std::min<qsizetype>(text.size() / 2 + 1, TItemList::kMaxCapacity)));
    forEachLinkID(text, [&list](int64_t v) { list.add(v); });
    list.setCapacity(list.count());
}

bool TMiniDB::hasLinksOfClass(int64_t id, int kind) {
    return !getLinkField(id, kind).isEmpty();
}

bool TMiniDB::hasAnyLinks(int64_t id) {
    if (id < 1 || !ensureCurrent(id)) return false;
    for (const QByteArray& line : m_buffer) {
        const int kind = linkKindOfLine(line);
        if (kind >= 0 && !bufferValue(linkKey(kind)).isEmpty()) return true;
    }
    return false;
}

bool TMiniDB::isLinkedTo(int64_t id, int kind, int64_t other) {
    if (other < 1) return false;
    const QByteArray text = getLinkField(id, kind);
    bool found = false;
    forEachLinkPart(text, [&](QByteArrayView part) {
        int64_t v = 0;
        if (!parseDecimal(part, v)) v = -1;
        found = v == other;
        return !found;
    });
    return found;
}

int32_t TMiniDB::countLinksOfClass(int64_t id, int kind) {
    int32_t n = 0;
    forEachLinkID(getLinkField(id, kind), [&n](int64_t) { ++n; });
    return n;
}

int64_t TMiniDB::getFirstLinkedItem(int64_t id, int kind) {
    const QByteArray text = getLinkField(id, kind);
    const qsizetype semi = text.indexOf(';');
    int64_t v = 0;
    if (!parseDecimal(QByteArrayView(text).first(semi < 0 ? text.size() : semi), v) || v < 1) return 0;
    return v;
}

int64_t TMiniDB::getOnlyLinkedItem(int64_t id, int kind) {
    const QByteArray text = getLinkField(id, kind);
    const qsizetype semi = text.indexOf(';');
    if (semi >= 0 && semi < text.size() - 1) return 0; // a further part follows
    int64_t v = 0;
    if (!parseDecimal(QByteArrayView(text).first(semi < 0 ? text.size() : semi), v) || v < 1) return 0;
    return v;
}

bool TMiniDB::addOneWayLink(int64_t id, int64_t other, int kind) {
    if (id < 1 || other < 1 || id == other || !validKind(kind) || !ensureCurrent(id)) return false;
    const QByteArray key = linkKey(kind);
    QByteArray text = bufferValue(key);
    if (!semicolonListAddUnique(text, QByteArray::number(other))) return false;
    setStoredValue(key, text);
    m_currentChanged = true;
    return true;
}

int32_t TMiniDB::addOneWayLinks(int64_t id, std::span<const int64_t> others, int kind) {
    if (id < 1 || others.empty() || !validKind(kind) || !ensureCurrent(id)) return 0;
    const QByteArray key = linkKey(kind);
    QByteArray text = bufferValue(key);
    // The parts the list holds, as semicolonListAddUnique compares them: text by text.
    QSet<QByteArray> there;
    for (const QByteArray& part : text.split(';')) there.insert(part);
    int32_t added = 0;
    for (const int64_t other : others) {
        if (other < 1 || other == id) continue;
        QByteArray part = QByteArray::number(other);
        if (there.contains(part)) continue;
        if (!text.isEmpty() && !text.endsWith(';')) text += ';';
        text += part;
        there.insert(std::move(part));
        ++added;
    }
    if (added == 0) return 0;
    setStoredValue(key, text);
    m_currentChanged = true;
    return added;
}

bool TMiniDB::removeOneWayLink(int64_t id, int64_t other, int kind) {
    if (id < 1 || other < 1 || !validKind(kind) || !ensureCurrent(id)) return false;
    const QByteArray key = linkKey(kind);
    QByteArray text = bufferValue(key);
    const QByteArray otherText = QByteArray::number(other);
    if (!semicolonListContains(otherText, text)) return false;
    semicolonListRemove(text, otherText);
    setStoredValue(key, text);
    m_currentChanged = true;
    return true;
}

int32_t TMiniDB::removeOneWayLinks(int64_t id, std::span<const int64_t> others, int kind) {
    if (id < 1 || others.empty() || !validKind(kind) || !ensureCurrent(id)) return 0;
    std::unordered_set<int64_t> gone;
    for (const int64_t other : others)
        if (other >= 1) gone.insert(other);
    if (gone.empty()) return 0;
    const QByteArray key = linkKey(kind);
    const QByteArray text = bufferValue(key);
    QByteArray kept;
    kept.reserve(text.size());
    std::unordered_set<int64_t> found;
    bool first = true;
    forEachLinkPart(text, [&](QByteArrayView part) {
        // A part goes when it reads as one of the others written in decimal, as removeOneWayLink
        // compares the texts ("07" is not 7).
        int64_t v = 0;
        if (parseDecimal(part, v) && gone.count(v) > 0 && part == QByteArray::number(v)) {
            found.insert(v);
            return true;
        }
        if (!first) kept += ';';
        kept += part;
        first = false;
        return true;
    });
    if (found.empty()) return 0;
    // Empty parts at the ends go, as after a single removal.
    qsizetype b = 0, e = kept.size();
    while (b < e && kept[b] == ';') ++b;
    while (e > b && kept[e - 1] == ';') --e;
    setStoredValue(key, kept.sliced(b, e - b));
    m_currentChanged = true;
    return static_cast<int32_t>(found.size());
}

void TMiniDB::linkItems(int64_t a, int64_t b, int kindOfA, int kindOfB) {
    TUpdateBracket bracket(*this);
    addOneWayLink(a, b, kindOfB);
    addOneWayLink(b, a, kindOfA);
    (void)bracket.commit(); // a failed save was shown
}

void TMiniDB::unlinkItems(int64_t a, int64_t b, int kindOfA, int kindOfB) {
    TUpdateBracket bracket(*this);
    removeOneWayLink(a, b, kindOfB);
    removeOneWayLink(b, a, kindOfA);
    deleteLinkSettings(a, b, true);
    (void)bracket.commit(); // a failed save was shown
}

int64_t TMiniDB::getParentItem(int64_t id) {
    return getFirstLinkedItem(id, kLinkParent);
}

int32_t TMiniDB::getParentAndChildren(int64_t id, TItemList& list) {
    list.clear();
    if (id < 1 || !ensureCurrent(id)) return -1;
    const int64_t parent = getParentItem(id);
    getItemLinks(parent > 0 ? parent : id, kLinkChildren, list);
    if (parent > 0 && list.indexOf(parent) < 0) list.add(parent);
    if (list.indexOf(id) < 0) list.add(id);
    return list.indexOf(id);
}

void TMiniDB::linkParentChild(int64_t parent, int64_t child) {
    if (parent < 1 || child < 1 || parent == child) return;
    TUpdateBracket bracket(*this);
    addOneWayLink(parent, child, kLinkChildren);
    addOneWayLink(child, parent, kLinkParent);
    (void)bracket.commit(); // a failed save was shown
}

void TMiniDB::removeFromParent(int64_t parent, int64_t child) {
    if (child < 1) return;
    if (parent == 0) parent = getParentItem(child);
    if (parent < 1) return;
    TUpdateBracket bracket(*this);
    removeOneWayLink(parent, child, kLinkChildren);
    removeOneWayLink(child, parent, kLinkParent);
    (void)bracket.commit(); // a failed save was shown
}

void TMiniDB::setParentItem(int64_t child, int64_t newParent) {
    if (child < 1 || getParentItem(child) == newParent) return;
    TUpdateBracket bracket(*this);
    // Every parent the child names is left, so that the new one is the first afterwards.
    TItemList parents;
    getItemLinks(child, kLinkParent, parents);
    for (int64_t p : parents)
        if (p != newParent) removeFromParent(p, child);
    linkParentChild(newParent, child);
    (void)bracket.commit(); // a failed save was shown
}

bool TMiniDB::haveSameLinks(int64_t a, int64_t b, int kind) {
    TItemList la, lb;
    getItemLinks(a, kind, la);
    getItemLinks(b, kind, lb);
    if (la.count() != lb.count()) return false;
    std::vector<int64_t> va(la.begin(), la.end()), vb(lb.begin(), lb.end());
    std::sort(va.begin(), va.end());
    std::sort(vb.begin(), vb.end());
    return va == vb;
}

QByteArray TMiniDB::getLinkSetting(int64_t id, int64_t other, QByteArrayView name) {
    if (id < 1 || other < 1 || name.isEmpty()) return QByteArray();
    return commaTextValue(getItemField(id, optionsKey(other)), name);
}

bool TMiniDB::setLinkSetting(int64_t id, int64_t other, QByteArrayView name, const QByteArray& value) {
    if (id < 1 || other < 1 || name.isEmpty() || name.size() > kMaxNameLength || !ensureCurrent(id))
        return false;
    const QByteArray key = optionsKey(other);
    QByteArrayList options = commaTextToFields(getItemField(id, key));
    if (setFieldsValue(options, name, value)) setItemField(id, key, fieldsToCommaText(options));
    return true;
}

void TMiniDB::deleteLinkSettings(int64_t id, int64_t other, bool both) {
    if (id < 1 || other < 1) return;
    const QByteArray key = optionsKey(other);
    if (hasItemField(id, key)) deleteItemField(id, key);
    if (!both) return;
    const QByteArray back = optionsKey(id);
    if (hasItemField(other, back)) deleteItemField(other, back);
}

bool TMiniDB::setItemLinks(QByteArray& station, int64_t id, int cls, int kind, const TItemList* wished,
                           bool oneWay) {
    station = kNoDatasetStation;
    if (id < 1 || !validKind(kind) || !ensureCurrent(id)) return false;
    station.clear();
    const TItemList none;
    if (!wished) wished = &none;

    std::vector<int64_t> wishedSorted(wished->begin(), wished->end());
    std::sort(wishedSorted.begin(), wishedSorted.end());
    TItemList current;
    getItemLinks(id, kind, current);
    std::vector<int64_t> drop;
    for (int64_t v : current)
        if (!std::binary_search(wishedSorted.begin(), wishedSorted.end(), v) &&
            std::find(drop.begin(), drop.end(), v) == drop.end())
            drop.push_back(v);

    QByteArrayList items;
    items.reserve(1 + wished->count() + static_cast<qsizetype>(drop.size()));
    items.append(QByteArray::number(id));
    for (int64_t v : *wished) items.append(QByteArray::number(v));
    for (int64_t v : drop) items.append(QByteArray::number(v));
    const TItemReservation reservation = reserveForChange(items);
    if (!reservation) {
        station = reservation.blockingStation();
        return false;
    }

    // The item's intermediate states stay out of the journal; it is written once, as a whole.
    TScopedDBValue<bool> noSave(m_saveAfterWriteBack, false);
    TScopedDBValue<int64_t> skip(m_journalSkipID, id);
    TUpdateBracket bracket(*this);
    for (int64_t v : drop) unlinkItems(id, v, cls, kind);
    for (int64_t v : *wished) {
        addOneWayLink(id, v, kind);
        if (!oneWay) addOneWayLink(v, id, cls);
    }
    noSave.restore();
    // The last item touched goes back while the item is still kept out of the journal: no
    // journal line, nor the month's snapshot it may write, meets the item's intermediate state.
    ensureCurrent(id);
    skip.restore();
    rewriteItem(id);
    return bracket.commit();
}

bool TMiniDB::removeAllLinks(int64_t id, bool includeKeyCopies) {
    if (id < 1 || !ensureCurrent(id)) return false;
    int64_t itemClass = 0;
    if (!parseDecimal(bufferValue("c"), itemClass) || itemClass < 0 || itemClass > 255) return false;
    struct Link {
        int kind;
        int64_t other;
    };
    std::vector<Link> links;
    for (qsizetype i = m_buffer.size() - 1; i >= 0; --i) {
        const QByteArray& line = m_buffer[i];
        const int kind = linkKindOfLine(line);
        if (kind < 0 || (kind == rcKeyCopy && !includeKeyCopies)) continue;
        forEachLinkID(QByteArrayView(line).sliced(line.indexOf('=') + 1), [&links, kind](int64_t v) {
            links.push_back(Link{kind, v});
        });
    }
    if (links.empty()) return true;

    const TAccessTicket access = lockAccess();
    if (!access) return false;
    QByteArrayList items;
    items.reserve(static_cast<qsizetype>(links.size()) + 1);
    items.append(QByteArray::number(id));
    for (const Link& l : links) items.append(QByteArray::number(l.other));
    const TItemReservation reservation = reserveForChange(items);
    if (!reservation) {
        showEditRejected(reservation.blockingStation(), false);
        return false;
    }
    TScopedDBValue<int64_t> skip(m_journalSkipID, id);
    TUpdateBracket bracket(*this);
    for (const Link& l : links) {
        // Each ID leaves the field it stands in; the other side loses the item under the
        // item's class, or for a parent or child under the counterpart kind.
        const int back = l.kind == kLinkParent     ? kLinkChildren
                         : l.kind == kLinkChildren ? kLinkParent
                                                   : static_cast<int>(itemClass);
        unlinkItems(id, l.other, back, l.kind);
    }
    // As in setItemLinks: the last item touched goes back while the item is still skipped.
    ensureCurrent(id);
    skip.restore();
    rewriteItem(id);
    return bracket.commit();
}

bool TMiniDB::replaceSingleLink(int64_t id, int64_t newID, int cls, int kind) {
    if (id < 1 || !validKind(kind) || !ensureCurrent(id)) return false;
    if (newID < 0) newID = 0;
    if (getFirstLinkedItem(id, kind) == newID && getOnlyLinkedItem(id, kind) == newID) return true;
    // Every other ID of the kind goes, so that the new one is the only one afterwards.
    TItemList current;
    getItemLinks(id, kind, current);
    QByteArrayList items;
    items.append(QByteArray::number(id));
    for (int64_t v : current)
        if (v != newID) items.append(QByteArray::number(v));
    if (newID > 0) items.append(QByteArray::number(newID));
    const TItemReservation reservation = reserveItems(items);
    if (!reservation) {
        showEditRejected(reservation.blockingStation(), true);
        return false;
    }
    TUpdateBracket bracket(*this);
    for (int64_t v : current)
        if (v != newID) unlinkItems(id, v, cls, kind);
    if (newID > 0) linkItems(id, newID, cls, kind);
    return bracket.commit();
}

// =============================================================================================
// Creating, copying and removing

int64_t TMiniDB::newNamedItem(int cls, const QByteArray& name, const QByteArray& name2) {
    const int64_t id = newItem(cls);
    if (id <= 0) return 0;
    setItemField(id, "n", name);
    if (!name2.isEmpty()) setItemField(id, "n2", name2);
    return id;
}

bool TMiniDB::createItemWithID(int64_t id, int cls) {
    if (!m_haveLines || id < 1 || cls < 1 || cls > 255) return false;
    // The same bound as the loader's: an ID far beyond the lines comes from damaged input.
    const int64_t limit = std::min<int64_t>(std::numeric_limits<int32_t>::max() - 1,
                                            int64_t(4) * m_lines.count() + kIdSlackBeyondLines);
    if (id > limit) {
        statusMsg(slError, rParametersErr, "DB.createItemWithID()", "ID " + QByteArray::number(id));
        return false;
    }
    if (id > m_lastID) m_lastID = static_cast<int32_t>(id);
    growIndexTo(m_lastID);
    const size_t pos = static_cast<size_t>(id);
    if (m_index.line[pos] < 0) {
        noteItemChange(id);
        m_index.line[pos] = m_lines.append("i=" + QByteArray::number(id) + ",c=" + QByteArray::number(cls));
        markItemPending(id, false);
        m_modified = true;
        raiseClassCountHint(cls);
    }
    m_index.cls[pos] = static_cast<uint8_t>(cls);
    m_index.active[pos] = 1;
    // The class may have changed: name and text are built again on their next use.
    m_nameCache.invalidate(id);
    return true;
}

bool TMiniDB::deleteItem(int64_t id) {
    if (id < 1) return true;
    if (!ensureCurrent(id)) return false;
    TUpdateBracket bracket(*this);
    const bool ok = removeAllLinks(id, false) && ensureCurrent(id);
    if (ok) {
        setStoredValue("v", "0");
        m_currentChanged = true;
        syncIndexFromBuffer("v");
    }
    return ok && bracket.commit();
}

bool TMiniDB::deleteItemWithLocks(int64_t id) {
    if (id < 1) return true;
    const TAccessTicket access = lockAccess();
    if (!access) return false;
    reloadDB();
    TItemEditReservation edit = reserveForEdit(id, true);
    if (!edit) return false;
    return deleteItem(id);
}

bool TMiniDB::eraseItem(int64_t id) {
    if (id < 1) return true;
    if (!ensureCurrent(id)) return false;
    // A tombstone stays as it is: erasing it again would lose its former class.
    if (classOr0(bufferValue("c")) == rcErased) return true;
    TUpdateBracket bracket(*this);
    if (!removeAllLinks(id, true) || !ensureCurrent(id)) return false;
    const int formerClass = classOr0(bufferValue("c"));
    const double utc = platform::toDateTimeValue(platform::currentClock().utcNow());
    QByteArrayList tombstone;
    tombstone.reserve(6);
    tombstone << "i=" + QByteArray::number(id) << "c=" + QByteArray::number(int(rcErased))
              << QByteArrayLiteral("v=0") << "co=" + QByteArray::number(formerClass)
              << "utc=" + FloatToBase32(utc) << "ui=" + QByteArray::number(m_actingUserID);
    m_buffer = std::move(tombstone);
    m_currentChanged = true;
    if (id < indexSize()) {
        m_index.cls[static_cast<size_t>(id)] = rcErased;
        m_index.active[static_cast<size_t>(id)] = 0;
    }
    clearCacheEntries(id);
    return bracket.commit();
}

int32_t TMiniDB::purgeDeletedItems(bool silent) {
    const TAccessTicket access = lockAccess();
    if (!access) {
        if (!silent) showNoExclusiveAccess(QByteArray());
        return 0;
    }
    const TItemReservation all = reserveAll();
    if (!all) {
        if (!silent) showNoExclusiveAccess(all.blockingStation() == "*" ? QByteArray() : all.blockingStation());
        return 0;
    }
    reloadDB();
    int32_t count = 0;
    {
        TScopedDBValue<bool> noSave(m_saveAfterWriteBack, false);
        // One bracket for all: the file is written once, at the end.
        TUpdateBracket bracket(*this);
        for (int64_t id = 1; id <= m_lastID; ++id) {
            // Tombstones are deleted items too, but erasing them again would lose their former class.
            if (lineOfItem(id) < 0 || isItemActive(id) || classOfItem(id) == rcErased) continue;
            if (eraseItem(id)) ++count;
        }
        noSave.restore();
        if (!bracket.commit()) count = 0; // the failed save was shown; nothing was erased
    }
    (void)flushCacheAndSaveDB(); // a failed save was shown; the erasures stay in the image
    return count;
}

int64_t TMiniDB::duplicateItem(int64_t id, bool nameSuffix, bool keepDoorLinksOfCylinder) {
    if (id < 1) return 0;
    const TAccessTicket access = lockAccess();
    if (!access) return 0;
    reloadDB();
    TItemReservation reservation;
    TUpdateBracket bracket(*this);
    int64_t newID = 0;
    QByteArrayList reserved;
    const int cls = getItemClass(id);
    if (cls != 0 && ensureCurrent(id)) {
        // The links the copy takes over, by kind; persons, parent and children stay with the
        // original, and so do the doors of a cylinder unless asked.
        std::vector<std::pair<int, TItemList>> kept;
        std::vector<int> kinds;
        for (const QByteArray& line : m_buffer) {
            const int kind = linkKindOfLine(line);
            if (kind < 0 || kind == rcPerson || kind == kLinkParent || kind == kLinkChildren) continue;
            if (kind == rcDoor && cls == rcCylinder && !keepDoorLinksOfCylinder) continue;
            if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(kind);
        }
        std::sort(kinds.begin(), kinds.end());
        for (int kind : kinds) {
            TItemList links;
            getItemLinks(id, kind, links);
            if (links.count() == 0) continue;
            for (int64_t v : links) reserved.append(QByteArray::number(v));
            kept.emplace_back(kind, std::move(links));
        }
        reservation = reserveItems(reserved);
        if (reservation && ensureCurrent(id)) {
            QByteArrayList fields;
            fields.reserve(m_buffer.size());
            const QByteArray total = bufferValue("total");
            for (const QByteArray& line : m_buffer) {
                const qsizetype eq = line.indexOf('=');
                const QByteArrayView key = QByteArrayView(line).first(eq < 0 ? 0 : eq);
                if (isKey(key, "i") || isKey(key, "c") || isKey(key, "bc") || isKey(key, "GUID") ||
                    isKey(key, "extID") || isKey(key, "own") || linkKindOfLine(line) >= 0)
                    continue;
                if (isKey(key, "cnt") && line.size() > eq + 1)
                    fields.append(key.toByteArray() + '=' + total);
                else
                    fields.append(line);
            }
            newID = newItem(cls);
            if (newID > 0 && ensureCurrent(newID)) {
                m_buffer.append(fields);
                m_currentChanged = true;
                syncIndexFromBuffer("v");
                if (nameSuffix) {
                    const QByteArray copyWord =
                        TranslateText(QStringLiteral("Kopie"), kLangGerman).Text.toUtf8();
                    setItemField(newID, "n", getItemField(newID, "n") + " *" + copyWord + '*');
                }
                refreshCurrentItemCaches();
                QByteArray linkStation;
                for (const auto& [kind, links] : kept)
                    setItemLinks(linkStation, newID, cls, kind, &links, false);
            }
        }
    }
    // A copy whose save failed is gone again.
    return bracket.commit() ? newID : 0;
}

bool TMiniDB::copyLinksAndCounts(int64_t source, int64_t target) {
    if (source < 1 || target < 1 || source == target) return false;
    const int64_t targetSystem = getItemKeySystem(target);
    if (targetSystem != 0 && targetSystem != getItemKeySystem(source)) return false;
    const TAccessTicket access = lockAccess();
    if (!access) return false;
    reloadDB();
    TUpdateBracket bracket(*this);
    const int64_t sourceSystem = getItemKeySystem(source);
    if (sourceSystem != 0) setItemKeySystem(target, sourceSystem);
    const int32_t sourceTotal = getItemFieldInt(source, "total");
    if (sourceTotal > 0 && getItemFieldInt(target, "total") == 0) {
        const int64_t count = int64_t(sourceTotal) + getItemFieldInt(target, "cnt");
        setItemFieldInt(target, "total", sourceTotal);
        setItemField(target, "cnt", QByteArray::number(count));
    }
    const int targetClass = getItemClass(target);
    bool ok = true;
    for (int kind : {int(rcDoor), int(rcCylinder), int(rcGroup)}) {
        TItemList links;
        getItemLinks(source, kind, links);
        QByteArray station;
        if (!setItemLinks(station, target, targetClass, kind, &links, false)) ok = false;
    }
    return bracket.commit() && ok;
}

QByteArray TMiniDB::storedGUIDOf(int64_t id) const {
    const QByteArray stored = peekRawField(id, "GUID");
    return stored.isEmpty() ? stored : decodeStoredValue(stored);
}

int64_t TMiniDB::findItemByGUID(const QByteArray& guid, int cls) {
    if (guid.isEmpty() || !m_haveLines) return 0;
    const qsizetype dot = guid.indexOf('.');
    if (dot > 0) {
        bool ok = false;
        const qlonglong hinted = guid.left(dot).toLongLong(&ok, 16);
        if (ok && hinted > 0 && hinted < indexSize() && lineOfItem(hinted) >= 0 &&
            storedGUIDOf(hinted) == guid)
            return hinted;
    }
    for (int64_t id = 1; id < indexSize(); ++id) {
        if (lineOfItem(id) < 0 || (cls != 0 && classOfItem(id) != cls)) continue;
        if (storedGUIDOf(id) == guid) return id;
    }
    return 0;
}

int64_t TMiniDB::importItemByGUID(int cls, const QByteArray& guid, const TStringList& fields) {
    const TAccessTicket access = lockAccess();
    if (!access) return 0;
    reloadDB();
    TUpdateBracket bracket(*this);
    int64_t id = findItemByGUID(guid, cls);
    if (id == 0) {
        id = newItem(cls);
        if (id > 0) setItemField(id, "GUID", guid);
    }
    if (id > 0) replaceItemFields(fields, id);
    return bracket.commit() ? id : 0;
}

bool TMiniDB::replaceItemFields(const TStringList& fields, int64_t id) {
    if (fields.isEmpty() || id < 1) return false;
    const TAccessTicket access = lockAccess();
    if (!access) return false;
    reloadDB();
    if (!ensureCurrent(id)) return false;
    const TItemReservation reservation = reserveItems(idEntries({id}));
    if (!reservation) return false;
    auto keyOf = [](const QByteArray& line) {
        const qsizetype eq = line.indexOf('=');
        return QByteArrayView(line).first(eq < 0 ? 0 : eq);
    };
    QByteArrayList next;
    next.reserve(fields.count() + 3);
    next.append("i=" + bufferValue("i"));
    next.append("c=" + bufferValue("c"));
    const QByteArray guid = bufferValue("GUID");
    if (!guid.isEmpty()) next.append("GUID=" + guid);
    for (int i = 0; i < fields.count(); ++i) {
        const QByteArray line = fields.get(i);
        const QByteArrayView key = keyOf(line);
        if (line.isEmpty() || isKey(key, "i") || isKey(key, "c") || isKey(key, "GUID") ||
            linkKindOfLine(line) >= 0)
            continue;
        next.append(line);
    }
    for (const QByteArray& line : m_buffer)
        if (linkKindOfLine(line) >= 0 && line.size() > line.indexOf('=') + 1) next.append(line);
    m_buffer = std::move(next);
    m_currentChanged = true;
    syncIndexFromBuffer("v");
    refreshCurrentItemCaches();
    return flushCacheAndSaveDB();
}

} // namespace clavora
