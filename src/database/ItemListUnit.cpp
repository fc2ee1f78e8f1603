/*
 * Keeps 64-bit IDs in one heap block, where the count marks the filled slots and the capacity the
 * allocated ones. Everything that changes the block's size goes through setCapacity: add asks for
 * a growth step, addList and assignment for an exact size. Deleting and removing duplicates work
 * in place and leave the capacity alone. Failed growth is reported by a return value, with the
 * entries kept as they were.
 */
#include "database/ItemListUnit.h"

#include <algorithm>
#include <limits>
#include <new>
#include <unordered_set>

namespace clavora {

int32_t compareItemsDescending(int64_t a, int64_t b) {
    const int64_t d = b - a; // IDs are far from the 64-bit limits
    // A plain cast could flip the sign: a difference of 3000000000 would become -1294967296 and
    // reverse the order.
    if (d > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (d < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(d);
}

TItemList::TItemList(const TItemList& other) {
    *this = other;
}

TItemList& TItemList::operator=(const TItemList& other) {
    if (this == &other) return *this;
    // The old entries go first, so when the allocation fails this list ends up empty. The new
    // capacity is the other list's count, not its capacity.
    clear();
    if (other.m_count > 0 && setCapacity(other.m_count)) {
        std::copy(other.begin(), other.end(), m_items.get());
        m_count = other.m_count;
    }
    return *this;
}

int32_t TItemList::grownCapacity(int32_t c) {
    // From empty the steps run 16, 32, 48, 64, 80, then by a quarter to 100 and 125; from 4000 on
    // each step adds 1000.
    if (c < 65) return c + 16;
    return c + std::min(c / 4, 1000);
}

bool TItemList::setCapacity(int32_t newCapacity) {
    if (newCapacity < m_count || newCapacity > kMaxCapacity) return false;
    if (newCapacity == m_capacity) return true;
    if (newCapacity == 0) {
        m_items.reset();
        m_capacity = 0;
        return true;
    }
    std::unique_ptr<int64_t[]> fresh(new (std::nothrow) int64_t[static_cast<size_t>(newCapacity)]);
    if (!fresh) return false;
    // The old block is replaced only after the copy.
    if (m_count > 0) std::copy(m_items.get(), m_items.get() + m_count, fresh.get());
    m_items = std::move(fresh);
    m_capacity = newCapacity;
    return true;
}

bool TItemList::ensureCapacity(int32_t minimum) {
    if (m_capacity >= minimum) return true;
    return setCapacity(minimum);
}

int32_t TItemList::add(int64_t value) {
    if (m_count >= m_capacity) {
        const int32_t grown = std::min(grownCapacity(m_capacity), kMaxCapacity);
        // At kMaxCapacity the capped step no longer exceeds the count, so a full list is refused
        // here.
        if (grown <= m_count || !setCapacity(grown)) return -1;
    }
    m_items[m_count] = value;
    return m_count++;
}

int32_t TItemList::indexOf(int64_t value) const {
    for (int32_t i = 0; i < m_count; ++i)
        if (m_items[i] == value) return i;
    return -1;
}

void TItemList::deleteAt(int32_t index) {
    if (index < 0 || index >= m_count) return;
    // Copying forwards suits this overlap, as the target starts before the source; for the last
    // entry the range is empty.
    std::copy(m_items.get() + index + 1, m_items.get() + m_count, m_items.get() + index);
    --m_count;
}

int32_t TItemList::remove(int64_t value) {
    const int32_t i = indexOf(value);
    if (i >= 0) deleteAt(i);
    return i;
}

void TItemList::clear() {
    m_items.reset();
    m_capacity = 0;
    m_count = 0;
}

bool TItemList::addList(const TItemList* other) {
    if (!other || other->m_count == 0) return true;
    const int64_t needed = static_cast<int64_t>(m_count) + other->m_count;
    if (needed > kMaxCapacity || !ensureCapacity(static_cast<int32_t>(needed))) return false;
    // other may be this list: copy from a stable count
    const int32_t n = other->m_count;
    // The source pointer is read only now because, when other is this list, ensureCapacity may
    // have replaced the block.
    std::copy(other->m_items.get(), other->m_items.get() + n, m_items.get() + m_count);
    m_count += n;
    return true;
}

void TItemList::removeDuplicates() {
    // Linear form of "delete every later repetition": keeps first occurrences in order.
    if (m_count < 2) return;
    std::unordered_set<int64_t> seen;
    seen.reserve(static_cast<size_t>(m_count));
    int32_t out = 0;
    // out never passes i, so no unread entry is overwritten: 7,3,7,5 becomes 7,3,5.
    for (int32_t i = 0; i < m_count; ++i)
        if (seen.insert(m_items[i]).second) m_items[out++] = m_items[i];
    m_count = out;
}

void TItemList::sort(TItemCompare compare) {
    if (m_count > 1 && compare) quickSort(0, m_count - 1, compare);
}

void TItemList::quickSort(int32_t low, int32_t high, TItemCompare compare) {
    // Hoare partition around the middle entry. The two parts are disjoint, so sorting the
    // smaller one recursively and looping on the larger gives the same order with a shallow
    // stack. The bounds checks keep an inconsistent compare function inside the list.
    int64_t* a = m_items.get();
    while (low < high) {
        int32_t i = low;
        int32_t j = high;
        const int64_t pivot = a[low + (high - low) / 2];
        do {
            while (i < high && compare(a[i], pivot) < 0) ++i;
            while (j > low && compare(a[j], pivot) > 0) --j;
            // Entries equal to the pivot are swapped too, which moves both indexes on but means
            // equal entries may change their order.
            if (i <= j) {
                std::swap(a[i], a[j]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (j - low < high - i) {
            if (low < j) quickSort(low, j, compare);
            low = i;
        } else {
            if (i < high) quickSort(i, high, compare);
            high = j;
        }
    }
}

} // namespace clavora
