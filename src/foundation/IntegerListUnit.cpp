/*
 * Keeps 32-bit integers in one owned block with a count and a capacity. Growth goes through
 * setCapacity, which swaps the block only once the new one is allocated and filled, so a failed
 * add or addList leaves the list unchanged. Removal closes the gap without shrinking the block.
 */
#include "foundation/IntegerListUnit.h"

#include "foundation/ProcessUtilsUnit.h"

#include <algorithm>
#include <new>

namespace clavora {

// Steps by 16 up to c = 64, then by a quarter of c, at most 1000: 0 gives 16, 65 gives 81, 8000
// gives 9000.
int64_t TIntegerList::grownCapacity(int32_t c) {
    if (c < 65) return int64_t{c} + 16;
    return int64_t{c} + std::min(c / 4, 1000);
}

bool TIntegerList::setCapacity(int32_t n) {
    if (n < m_count || n > kMaxCapacity) return false;
    if (n == m_capacity) return true;
    std::unique_ptr<int32_t[]> values;
    if (n > 0) {
        values.reset(new (std::nothrow) int32_t[static_cast<size_t>(n)]);
        if (!values) {
            SetOutOfMemory();
            return false;
        }
        std::copy(m_values.get(), m_values.get() + m_count, values.get());
    }
    m_values = std::move(values);
    m_capacity = n;
    return true;
}

int32_t TIntegerList::add(int32_t value) {
    if (m_count >= m_capacity) {
        const int64_t grown = grownCapacity(m_capacity);
        if (grown > kMaxCapacity || !setCapacity(static_cast<int32_t>(grown))) return -1;
    }
    m_values[m_count] = value;
    return m_count++;
}

bool TIntegerList::addList(const TIntegerList* other) {
    if (!other || other->m_count == 0) return true;
    const int32_t n = other->m_count; // fixed first: other may be this list
    const int64_t sum = int64_t{m_count} + n;
    // This can also shrink: count 3, capacity 16 and two new values give capacity 5, so the next
    // add has to grow again.
    if (sum > kMaxCapacity || !setCapacity(static_cast<int32_t>(sum))) return false;
    // When other is this list, its m_values is already the new block.
    std::copy(other->m_values.get(), other->m_values.get() + n, m_values.get() + m_count);
    m_count += n;
    return true;
}

int32_t TIntegerList::indexOf(int32_t value) const {
    for (int32_t i = 0; i < m_count; ++i)
        if (m_values[i] == value) return i;
    return -1;
}

int32_t TIntegerList::remove(int32_t value) {
    const int32_t i = indexOf(value);
    if (i >= 0) Delete(i);
    return i;
}

void TIntegerList::Delete(int32_t index) {
    if (index < 0 || index >= m_count) return;
    std::copy(m_values.get() + index + 1, m_values.get() + m_count, m_values.get() + index);
    --m_count;
}

void TIntegerList::clear() {
    m_values.reset();
    m_count = 0;
    m_capacity = 0;
}

} // namespace clavora
