#pragma once
// The growable array of item IDs that every enumeration of the item database fills and
// that record cards, handovers and tools pass around.
#include <cstdint>
#include <memory>

namespace clavora {

// Compare function of TItemList::sort: negative, 0 or positive.
using TItemCompare = int32_t (*)(int64_t a, int64_t b);

// b - a as 32-bit signed (clamped where the difference does not fit): sorts largest first.
int32_t compareItemsDescending(int64_t a, int64_t b);

// Item IDs in slots 0..count-1. Indexes are 0-based; indexes outside the list are ignored.
class TItemList {
public:
    static constexpr int32_t kMaxCapacity = 0x0FFFFFFF;

    TItemList() = default;
    ~TItemList() = default;
    TItemList(const TItemList& other);
    TItemList& operator=(const TItemList& other);
    TItemList(TItemList&&) noexcept = default;
    TItemList& operator=(TItemList&&) noexcept = default;

    // Index of the new entry; grows first when full; -1 when the list cannot grow.
    int32_t add(int64_t value);
    // The entry; 0 for an index outside 0..count-1.
    int64_t get(int32_t index) const { return index >= 0 && index < m_count ? m_items[index] : 0; }
    // Index of the first equal entry; -1 when absent.
    int32_t indexOf(int64_t value) const;
    // Removes the entry, moving the later ones down; an index outside the list is ignored.
    void deleteAt(int32_t index);
    // Deletes the first equal entry; its former index, -1 when absent.
    int32_t remove(int64_t value);
    // Count and capacity 0, storage freed.
    void clear();
    // False below the count, above kMaxCapacity or when the memory cannot be had; true when
    // equal; else the storage is resized.
    bool setCapacity(int32_t newCapacity);
    // True when the capacity is already at least minimum; else setCapacity(minimum).
    bool ensureCapacity(int32_t minimum);
    // Appends all entries of other (capacity raised first); false when this list cannot
    // grow; true for a missing or empty other list.
    bool addList(const TItemList* other);
    // Removes later repetitions, keeping each value's first occurrence and the order.
    void removeDuplicates();
    // Quicksort with the middle entry as pivot; nothing for an empty list or no function.
    void sort(TItemCompare compare);

    int32_t count() const { return m_count; }
    int32_t capacity() const { return m_capacity; }
    const int64_t* begin() const { return m_items.get(); }
    const int64_t* end() const { return m_items.get() + m_count; }

    // The capacity after one growth step from capacity c.
    static int32_t grownCapacity(int32_t c);

private:
    void quickSort(int32_t low, int32_t high, TItemCompare compare);

    std::unique_ptr<int64_t[]> m_items;
    int32_t m_capacity = 0;
    int32_t m_count = 0;
};

} // namespace clavora
