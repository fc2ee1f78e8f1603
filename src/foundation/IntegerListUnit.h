#pragma once
// A growable list of 32-bit integers (marked rows, record positions).
#include <cstdint>
#include <memory>

namespace clavora {

// Indexes are 0-based. Nothing raises: lack of memory shows as false or -1.
class TIntegerList {
public:
    static constexpr int32_t kMaxCapacity = 0x1FFFFFFF;

    TIntegerList() = default;
    ~TIntegerList() { clear(); }
    TIntegerList(const TIntegerList&) = delete;
    TIntegerList& operator=(const TIntegerList&) = delete;

    // Index of the new entry, or -1 when the list is full and cannot grow.
    int32_t add(int32_t value);
    // Appends the values of other (nothing for a null or empty other), the capacity set to
    // exactly the sum first; false when that fails.
    bool addList(const TIntegerList* other);
    // Index of the first equal value, or -1.
    int32_t indexOf(int32_t value) const;
    // indexOf that also answers -1 for a null list.
    static int32_t indexOfIn(const TIntegerList* list, int32_t value) {
        return list ? list->indexOf(value) : -1;
    }
    // Deletes the first occurrence of value; its former index or -1.
    int32_t remove(int32_t value);
    // Removes one entry, later entries move down; other indexes are ignored.
    void Delete(int32_t index);
    // Count and capacity 0, the block released.
    void clear();
    // False when n is below Count or above kMaxCapacity, or the memory cannot be had.
    bool setCapacity(int32_t n);

    int32_t Count() const { return m_count; }
    int32_t Capacity() const { return m_capacity; }
    // The value at index (0 outside 0..Count-1).
    int32_t Items(int32_t index) const { return index >= 0 && index < m_count ? m_values[index] : 0; }
    const int32_t* begin() const { return m_values.get(); }
    const int32_t* end() const { return m_values.get() + m_count; }

    // The capacity that follows c when the list is full (may pass kMaxCapacity: refused then).
    static int64_t grownCapacity(int32_t c);

private:
    std::unique_ptr<int32_t[]> m_values;
    int32_t m_capacity = 0;
    int32_t m_count = 0;
};

} // namespace clavora
