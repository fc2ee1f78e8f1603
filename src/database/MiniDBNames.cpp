/*
 * Builds the display names and texts of items, keeps them in a name cache, and lists, counts and
 * finds items by class, name or field. getCachedName and getCachedText answer from the cache; on a
 * miss they call the builder set for the item's class, else names fall back to the "n" field and
 * texts to the name. A builder receives the database itself and may cause a reload, so the cache
 * slot or the reload counter is checked again before a built value is stored. The walks by class
 * read the index arrays, which are addressed by item ID, from ID 1 upwards.
 */
#include "database/MiniDBUnit.h"

#include "database/MiniDBInternal.h"

#include "database/AccessProtectUnit.h"
#include "database/Base32Unit.h"
#include "database/ItemLockUnit.h"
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

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <map>
#include <new>

// The item database: names, caches and enumeration.

namespace clavora {

using namespace minidb_detail;

// ---------------------------------------------------------------------------------------------
// Names, caches and enumeration

namespace {

// The one mode whose texts go into the cache; a text in another mode is built anew through
// buildItemText.
constexpr uint8_t kLongTextMode = 9;

inline bool isClassNumber(int cls) {
    return TItemNameCache::isClassNumber(cls);
}

// The ID must not be negative: the cast would turn it into a huge index. The callers here pass
// loop counters that start at 1.
inline size_t slot(int64_t id) {
    return static_cast<size_t>(id);
}

} // namespace

// An item counts as present while it is the current one or set aside, even if no line in m_lines
// belongs to it. The upper bound guards against an index entry that points past the lines.
bool TMiniDB::hasItemLine(int64_t id) const {
    if (id < 1) return false;
    if (id == m_currentID || findSetAside(id)) return true;
    const int32_t line = lineOfItem(id);
    return line >= 0 && line < m_lines.count();
}

// The order decides which state is seen: the buffer of the current item wins over a set-aside
// copy, and that over the stored line. Reading the line first would hide changes held in the other
// two. An unknown ID gives an empty list.
QByteArrayList TMiniDB::fieldsOfItem(int64_t id) const {
    if (id < 1) return QByteArrayList();
    if (id == m_currentID) return m_buffer;
    if (const TSetAside* item = findSetAside(id)) return item->fields;
    const int32_t line = lineOfItem(id);
    if (line < 0 || line >= m_lines.count()) return QByteArrayList();
    return commaTextToFields(m_lines.at(line));
}

QByteArray TMiniDB::peekDecodedField(int64_t id, QByteArrayView key) const {
    if (id < 1 || key.isEmpty()) return QByteArray();
    const QByteArray stored = peekRawField(id, key);
    if (stored.isEmpty()) return stored;
    // These keys hold their values undecoded; running them through decodeStoredValue could alter
    // them.
    if (isKey(key, "i") || isKey(key, "c") || isKey(key, "v") || isLinkKey(key)) return stored;
    // In an item of class rcErased these three fields are kept as they stand, while in other
    // classes the same keys are decoded. The class is therefore looked up only for these keys.
    if ((isKey(key, "co") || isKey(key, "utc") || isKey(key, "ui")) && classOfItem(id) == rcErased)
        return stored;
    return decodeStoredValue(stored);
}

// Works past the cache and stores nothing; the caller does that after checking for a reload. A
// builder gets all fields, in contrast to the fallback, which reads just one.
QByteArray TMiniDB::computeName(int64_t id) {
    if (!hasItemLine(id)) return QByteArray();
    const int cls = classOfItem(id);
    if (const TNameBuilder builder = m_nameCache.nameBuilder(cls))
        return builder(*this, id, fieldsOfItem(id), cls);
    return peekDecodedField(id, "n");
}

QByteArray TMiniDB::computeText(int64_t id, uint8_t mode) {
    const TTextBuilder builder = m_nameCache.textBuilder(classOfItem(id));
    // Without a builder the text is the cached name, so a name must be up to date before the text
    // that may rest on it is made.
    if (!builder || !hasItemLine(id)) return getCachedName(id);
    return builder(*this, id, fieldsOfItem(id), mode);
}

void TMiniDB::setNameBuilder(int cls, TNameBuilder builder) {
    m_nameCache.setNameBuilder(cls, builder, m_index.cls);
}

void TMiniDB::setTextBuilder(int cls, TTextBuilder builder) {
    swapTextBuilder(cls, builder);
}

TTextBuilder TMiniDB::swapTextBuilder(int cls, TTextBuilder builder) {
    return m_nameCache.swapTextBuilder(cls, builder, m_index.cls);
}

// Takes the fields from the caller rather than looking them up, so a name can be made from a
// buffer that has not become a line yet. Replaces the cached name even if one is there, unlike
// getCachedName. Without a builder the first "n" field counts, and with no such field the name
// becomes empty.
void TMiniDB::updateNameCacheEntry(int64_t id, int cls, const QByteArrayList& fields) {
    if (!ensureCacheSlot(id)) return;
    QByteArray name;
    if (const TNameBuilder builder = m_nameCache.nameBuilder(cls)) {
        name = builder(*this, id, fields, cls);
    } else {
        for (const QByteArray& field : fields) {
            if (!hasNamePrefix(field, "n")) continue;
            // Skips two bytes, the key letter and the separator after it.
            name = decodeStoredValue(field.mid(2));
            break;
        }
    }
    if (!ensureCacheSlot(id)) return; // a builder that reloaded the database
    m_nameCache.putName(id, name);
}

void TMiniDB::updateTextCacheEntry(int64_t id) {
    if (!ensureCacheSlot(id)) return;
    // The old text has to go first, as getCachedText would otherwise return it instead of building
    // a new one.
    m_nameCache.invalidateText(id);
    getCachedText(id, false);
}

void TMiniDB::refreshCurrentItemCaches() {
    const int64_t id = m_currentID;
    if (id < 1) return;
    // Name before text: a class without a text builder takes its text from the cached name. The
    // class comes from the buffer, the same source as the fields.
    updateNameCacheEntry(id, classOr0(bufferValue("c")), m_buffer);
    updateTextCacheEntry(id);
}

void TMiniDB::clearCacheEntries(int64_t id) {
    if (ensureCacheSlot(id)) m_nameCache.putEmpty(id);
}

void TMiniDB::rebuildTextCache() {
    m_nameCache.invalidateAllTexts();
    const int32_t loads = m_reloadCounter;
    // A builder that reloads the database ends the loop, because the remaining IDs would then be
    // walked for an image this call did not start with.
    for (int32_t id = 1; id <= m_lastID && loads == m_reloadCounter; ++id)
        if (hasItemLine(id)) (void)getCachedText(id, false);
}

void TMiniDB::fillCachesOfLoad() {
    const int32_t loads = m_reloadCounter;
    // Asks for the highest slot before the loops, and for slot 1 when there are no items, in which
    // case neither loop runs.
    if (!ensureCacheSlot(m_lastID > 0 ? m_lastID : 1)) return;
    for (int32_t id = 1; id <= m_lastID && loads == m_reloadCounter; ++id)
        if (hasItemLine(id)) (void)getCachedName(id);
    // Texts come in a second pass, when the names they may use, also those of items with higher
    // IDs, are already cached.
    for (int32_t id = 1; id <= m_lastID && loads == m_reloadCounter; ++id)
        if (hasItemLine(id)) (void)getCachedText(id, false);
}

// Only drops the texts of the class; each is built again when getCachedText next asks for it.
void TMiniDB::rebuildTextCacheOfClass(int cls) {
    m_nameCache.invalidateTextsOfClass(cls, m_index.cls);
}

// Reads and writes no cached text, so it suits modes that the cache does not hold. The name cache
// may still be used when the class has no text builder.
QByteArray TMiniDB::buildItemText(int64_t id, bool onlyActive, uint8_t mode) {
    if (id < 1 || (onlyActive && !isItemActive(id))) return QByteArray();
    return computeText(id, mode);
}

QByteArray TMiniDB::getCachedName(int64_t id) {
    if (!ensureCacheSlot(id)) return QByteArray();
    if (m_nameCache.hasName(id)) return m_nameCache.name(id);
    const int32_t loads = m_reloadCounter;
    QByteArray name = computeName(id);
    // A builder may have caused a reload: its result then belongs to the older image.
    if (loads == m_reloadCounter && ensureCacheSlot(id)) m_nameCache.putName(id, name);
    return name;
}

QByteArray TMiniDB::getCachedNameIfActive(int64_t id) {
    return isItemActive(id) ? getCachedName(id) : QByteArray();
}

QByteArray TMiniDB::getCachedText(int64_t id, bool onlyActive) {
    if ((onlyActive && !isItemActive(id)) || !ensureCacheSlot(id)) return QByteArray();
    if (m_nameCache.hasText(id)) return m_nameCache.text(id);
    // Remembered before the builder runs, so that a text made across a reload is returned to the
    // caller but not kept for the new image.
    const int32_t loads = m_reloadCounter;
    QByteArray text = computeText(id, kLongTextMode);
    if (loads == m_reloadCounter && ensureCacheSlot(id)) m_nameCache.putText(id, text);
    return text;
}

// Walks the class array. Class 0 takes only IDs that have a line (IDs without an item have
// class 0 as well).
bool TMiniDB::fillClassItems(int cls, bool onlyActive, TItemList& list) {
    list.clear();
    // A number that is no class is not a failure: the list is empty and the result true. False
    // means that the list could not get its capacity.
    if (!isClassNumber(cls)) return true;
    const int32_t length = indexSize();
    const int32_t hint = m_nameCache.classCountHint(cls);
    // The last count of the class plus 10 spare places, or half the index if none is known: a hint
    // of 40 gives 50, and no hint with a length of 1001 gives 501.
    const int64_t capacity = hint >= 0 ? int64_t(hint) + 10 : length / 2 + 1;
    if (!list.setCapacity(static_cast<int32_t>(std::min<int64_t>(capacity, TItemList::kMaxCapacity))))
        return false;
    const uint8_t c = static_cast<uint8_t>(cls);
    // The raw pointers hold only while the index arrays stay as they are; nothing called in the
    // loop may resize or reload them.
    const uint8_t* classes = m_index.cls.data();
    const uint8_t* active = m_index.active.data();
    int32_t found = 0;
    for (int32_t id = 1; id < length; ++id) {
        if (classes[id] != c || (c == 0 && m_index.line[static_cast<size_t>(id)] < 0)) continue;
        // Counted before the active test, so the hint means all items of the class, whichever kind
        // of list was asked for.
        ++found;
        if (onlyActive && active[id] == 0) continue;
        if (list.count() == list.capacity() && !list.setCapacity(list.capacity() + 100)) return false;
        list.add(id);
    }
    // Gives back the places that the estimate left over.
    list.setCapacity(list.count());
    m_nameCache.setClassCountHint(cls, found);
    return true;
}

bool TMiniDB::fillItemsOfClass(int cls, TItemList& list) {
    return fillClassItems(cls, false, list);
}

std::unique_ptr<TItemList> TMiniDB::newItemListOfClass(int cls) {
    auto list = std::make_unique<TItemList>();
    fillClassItems(cls, false, *list);
    return list;
}

bool TMiniDB::fillActiveItemsOfClass(int cls, TItemList& list) {
    return fillClassItems(cls, true, list);
}

bool TMiniDB::fillAllItems(TItemList& list, bool onlyActive) {
    list.clear();
    const int32_t length = indexSize();
    // Both passes use this one test, so the count of the first is exactly the capacity the second
    // needs. Class 0 is left out, as it also marks IDs without an item.
    auto taken = [&](int32_t id) {
        return m_index.cls[slot(id)] != 0 && (!onlyActive || m_index.active[slot(id)] != 0);
    };
    int32_t count = 0;
    for (int32_t id = 1; id < length; ++id) count += taken(id) ? 1 : 0;
    if (!list.setCapacity(count)) return false;
    for (int32_t id = 1; id < length; ++id)
        if (taken(id)) list.add(id);
    return true;
}

int64_t TMiniDB::firstActiveItemOfClass(int cls) const {
    // Class 0 is refused here, since IDs without an item carry it too; 0 as the result means that
    // none was found.
    if (cls <= 0 || cls > 255) return 0;
    const int32_t length = indexSize();
    for (int32_t id = 1; id < length; ++id)
        if (m_index.cls[slot(id)] == cls && m_index.active[slot(id)] != 0) return id;
    return 0;
}

int32_t TMiniDB::countActiveItemsOfClass(int cls) const {
    if (!isClassNumber(cls)) return 0;
    const int32_t length = indexSize();
    int32_t count = 0;
    for (int32_t id = 1; id < length; ++id)
        if (m_index.cls[slot(id)] == cls && m_index.active[slot(id)] != 0) ++count;
    return count;
}

int32_t TMiniDB::countActiveItemsInList(const TItemList& list) const {
    int32_t count = 0;
    for (const int64_t id : list)
        if (isItemActive(id)) ++count;
    return count;
}

void TMiniDB::fillStringsWithClassNames(TStringList& list, int cls) {
    list.clear();
    TItemList ids;
    // The IDs are collected before any name is fetched: getCachedName may run a builder that
    // reloads, which must not happen during a walk of the index arrays.
    fillActiveItemsOfClass(cls, ids);
    list.beginUpdate();
    list.setCapacity(ids.count());
    for (const int64_t id : ids)
        list.addObject(TCodePageString(getCachedName(id), kCpUtf8), itemIDToObject(id));
    list.endUpdate();
}

// Compares the stored "n" field, not the name a builder would make, and ignores case. Only the
// wanted name is trimmed. An excludedID of 0 excludes nothing, as IDs start at 1.
int64_t TMiniDB::findItemByName(const QString& name, int cls, int64_t excludedID) {
    if (!isClassNumber(cls)) return 0;
    const QString wanted = name.trimmed().toUpper();
    const int32_t length = indexSize();
    for (int32_t id = 1; id < length; ++id) {
        if (m_index.cls[slot(id)] != cls || m_index.active[slot(id)] == 0 || id == excludedID) continue;
        if (QString::fromUtf8(peekDecodedField(id, "n")).toUpper() == wanted) return id;
    }
    return 0;
}

int64_t TMiniDB::findItemByField(int cls, QByteArrayView key, const QByteArray& value, bool exact) {
    if (!isClassNumber(cls) || key.isEmpty()) return 0;
    // Converted once before the loop, and only for the comparison that ignores case; the exact one
    // compares bytes.
    const QString wanted = exact ? QString() : QString::fromUtf8(value).toUpper();
    const int32_t length = indexSize();
    for (int32_t id = 1; id < length; ++id) {
        // Class 0 means every class here, unlike in findItemByName, where it is compared like any
        // other number.
        if (m_index.active[slot(id)] == 0 || (cls != 0 && m_index.cls[slot(id)] != cls)) continue;
        const QByteArray v = peekDecodedField(id, key);
        if (exact ? v == value : QString::fromUtf8(v).toUpper() == wanted) return id;
    }
    return 0;
}

int64_t TMiniDB::findItemInListByField(const TItemList& list, QByteArrayView key, const QByteArray& value) {
    if (key.isEmpty()) return 0;
    // The first match in the order of the list wins, not the lowest ID, and inactive items count
    // as well.
    for (const int64_t id : list)
        if (id >= 1 && peekDecodedField(id, key) == value) return id;
    return 0;
}

QByteArray TMiniDB::getItemNamesText(const TItemList& list, int32_t maximum) {
    QByteArray text;
    int32_t names = 0;
    for (const int64_t id : list) {
        const QByteArray name = getCachedName(id);
        if (name.isEmpty()) continue;
        text += kCR;
        // Tested before the next name is added: with a maximum of 2, three names are listed and a
        // fourth non-empty one becomes "...". Each entry begins with a CR, so the text does too.
        if (names > maximum) {
            text += "...";
            break;
        }
        text += name;
        ++names;
    }
    return text;
}

QByteArray TMiniDB::reportDuplicateExtIDs() {
    QByteArray report;
    std::map<QByteArray, int64_t> seen;
    const int32_t length = indexSize();
    for (int32_t id = 1; id < length; ++id) {
        if (!hasItemLine(id)) continue;
        const QByteArray ext = peekDecodedField(id, "extID");
        if (ext.isEmpty()) continue;
        // The map keeps the first item of each external ID, and later ones are reported against
        // it: if items 3, 7 and 9 share one, the report pairs 7 with 3 and 9 with 3.
        const auto [it, added] = seen.emplace(ext, id);
        if (added) continue;
        report +=
            "Ext.ID. " + ext + " :   " + getCachedName(id) + "  <=>  " + getCachedName(it->second) + kCR;
    }
    return report;
}

// The count is what will be added to the present size, not a total; up to 4 more items are left to
// normal growth. The index arrays and the name cache are enlarged along with the lines because a
// new item needs a place in each.
void TMiniDB::reserveCapacity(int32_t count) {
    if (count <= 4) return;
    const size_t more = static_cast<size_t>(count);
    m_lines.reserve(m_lines.count() + count);
    m_index.line.reserve(m_index.line.size() + more);
    m_index.cls.reserve(m_index.cls.size() + more);
    m_index.active.reserve(m_index.active.size() + more);
    m_nameCache.reserveMore(more);
}

} // namespace clavora
