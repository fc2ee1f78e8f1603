/*
 * Holds object pointers in one growable block; null entries and duplicates are allowed. With
 * m_ownsObjects set, Delete, remove and Clear also free the objects, each one only once however
 * often it is entered, while extractAt and extract give an entry up without freeing it. Single
 * removals close the gap through removeSlot, which may also shrink the block.
 */
#include "foundation/ListUnit.h"

#include "foundation/ProcessUtilsUnit.h"

#include <algorithm>
#include <new>
#include <unordered_set>

namespace clavora {

TObjectList::~TObjectList() {
    // Any derived part is already destroyed here, so this class's own Clear is named outright.
    TObjectList::Clear();
}

// Examples: 0 gives 4, 4 gives 12, 9 gives 25, and 128 gives 128 + 16 + 32 = 176. At kMaxCapacity
// the result equals c, which add takes as "full".
int32_t TObjectList::grownCapacity(int32_t c) {
    if (c >= kMaxCapacity) return kMaxCapacity;
    int64_t step = c <= 3 ? 4 : (c <= 8 ? 8 : 16);
    if (c >= 128) step += c / 4;
    return static_cast<int32_t>(std::min<int64_t>(int64_t{c} + step, kMaxCapacity));
}

bool TObjectList::setCapacity(int32_t n) {
    if (n < m_count || n > kMaxCapacity) return false;
    if (n == m_capacity) return true;
    std::unique_ptr<TObject*[]> items;
    if (n > 0) {
        items.reset(new (std::nothrow) TObject*[static_cast<size_t>(n)]);
        if (!items) {
            SetOutOfMemory();
            return false;
        }
        std::copy(m_items.get(), m_items.get() + m_count, items.get());
        std::fill(items.get() + m_count, items.get() + n, nullptr);
    }
    m_items = std::move(items);
    m_capacity = n;
    return true;
}

int32_t TObjectList::add(TObject* obj) {
    if (m_count >= m_capacity) {
        const int32_t grown = grownCapacity(m_capacity);
        if (grown <= m_capacity || !setCapacity(grown)) return -1;
    }
    m_items[m_count] = obj;
    return m_count++;
}

void TObjectList::addList(const TObjectList* other) {
    if (!other || other->m_count == 0) return;
    const int32_t n = other->m_count; // fixed first: other may be this list
    const int64_t sum = int64_t{m_count} + n;
    // Grows to exactly the sum, and only when the room is short. On failure nothing is appended,
    // and only the unchanged count shows it.
    if (sum > m_capacity && (sum > kMaxCapacity || !setCapacity(static_cast<int32_t>(sum)))) return;
    for (int32_t i = 0; i < n; ++i) m_items[m_count++] = other->m_items[i];
}

int32_t TObjectList::indexOf(const TObject* obj) const {
    for (int32_t i = 0; i < m_count; ++i)
        if (m_items[i] == obj) return i;
    return -1;
}

// Callers check the range of i first. As an example of the shrinking, capacity 512 drops to 256
// when the count falls to 127; if the smaller block cannot be had, the old one stays in use.
void TObjectList::removeSlot(int32_t i) {
    std::copy(m_items.get() + i + 1, m_items.get() + m_count, m_items.get() + i);
    --m_count;
    m_items[m_count] = nullptr;
    // Halve a large array once it is less than a quarter used.
    if (m_capacity > 256 && m_count < m_capacity / 4) setCapacity(m_capacity / 2);
}

// Call this only after the slot is removed, else indexOf still finds obj. An object entered twice
// survives the first Delete and is freed with the second.
void TObjectList::freeIfGone(TObject* obj) {
    if (obj && indexOf(obj) < 0) delete obj;
}

void TObjectList::Delete(int32_t i) {
    if (i < 0 || i >= m_count) return;
    TObject* obj = m_items[i];
    removeSlot(i);
    if (m_ownsObjects) freeIfGone(obj);
}

void TObjectList::extractAt(int32_t i) {
    if (i < 0 || i >= m_count) return;
    removeSlot(i);
}

int32_t TObjectList::extract(const TObject* obj) {
    const int32_t i = indexOf(obj);
    if (i >= 0) extractAt(i);
    return i;
}

int32_t TObjectList::remove(const TObject* obj) {
    const int32_t i = indexOf(obj);
    if (i >= 0) Delete(i);
    return i;
}

// Entries become null instead of being removed, so count and indexes stay valid. With freeIt the
// object is freed once, after the loop, whatever m_ownsObjects says, but not when it was not in
// the list.
bool TObjectList::nilEntriesOf(TObject* obj, bool freeIt) {
    if (!obj) return false;
    bool found = false;
    for (int32_t i = 0; i < m_count; ++i) {
        if (m_items[i] == obj) {
            m_items[i] = nullptr;
            found = true;
        }
    }
    if (found && freeIt) delete obj;
    return found;
}

void TObjectList::exchange(int32_t i, int32_t j) {
    if (i < 0 || i >= m_count || j < 0 || j >= m_count) return;
    std::swap(m_items[i], m_items[j]);
}

// Lowering the count frees nothing, even in an owning list. Raising it nulls the regained slots,
// so going from 5 to 2 and back to 5 leaves entries 2 to 4 null.
void TObjectList::setCount(int32_t n) {
    if (n < 0 || n > kMaxCapacity) return;
    if (n > m_capacity && !setCapacity(n)) return;
    if (n > m_count) std::fill(m_items.get() + m_count, m_items.get() + n, nullptr);
    m_count = n;
}

void TObjectList::Clear() {
    if (!m_items) return;
    // The array is detached first, so that no freed object stays reachable through the list
    // while the others are freed.
    std::unique_ptr<TObject*[]> items = std::move(m_items);
    const int32_t count = m_count;
    m_count = 0;
    m_capacity = 0;
    if (!m_ownsObjects) return;
    std::unordered_set<TObject*> freed;
    freed.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        TObject* obj = items[i];
        // The set compares addresses only, so a duplicate entry is skipped without touching the
        // object already freed.
        if (obj && freed.insert(obj).second) delete obj;
    }
}

} // namespace clavora
