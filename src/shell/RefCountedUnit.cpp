/*
 * Counts references to objects that delete themselves at zero, and keeps a list that owns one
 * reference per entry. An object added twice is counted twice and needs both entries removed.
 */
#include "shell/RefCountedUnit.h"

#include <algorithm>

namespace clavora {

void TReferenceCountedObject_rca::Release() {
    if (m_refCount == 0) return;
    if (--m_refCount == 0) delete this;
}

TListOfRCObjects::~TListOfRCObjects() {
    // Not virtual dispatch here: the base's own Clear frees what the base holds.
    TListOfRCObjects::Clear();
}

TReferenceCountedObject_rca* TListOfRCObjects::Items(int32_t index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return m_items[static_cast<size_t>(index)];
}

// Growth from empty runs 0, 4, 12, 28, then by 16; from 128 on a quarter is added too, so 140
// becomes 140 + 16 + 35 = 191.
int32_t TListOfRCObjects::grownCapacity(int32_t capacity) {
    int64_t delta = capacity <= 3 ? 4 : capacity <= 8 ? 8 : 16;
    if (capacity >= 128) delta += capacity / 4;
    return static_cast<int32_t>(std::min<int64_t>(capacity + delta, kMaxCount));
}

int32_t TListOfRCObjects::Add(TReferenceCountedObject_rca* object) {
    if (!object || Count() >= kMaxCount) return -1;
    if (Count() >= m_capacity) {
        m_capacity = grownCapacity(m_capacity);
        m_items.reserve(static_cast<size_t>(m_capacity));
    }
    m_items.push_back(object);
    object->AddRef();
    return Count() - 1;
}

void TListOfRCObjects::Delete(int32_t index) {
    if (index < 0 || index >= Count()) return;
    TReferenceCountedObject_rca* object = m_items[static_cast<size_t>(index)];
    // The entry goes before the release, which may run the object's destructor.
    m_items.erase(m_items.begin() + index);
    object->Release();
    // A capacity of 333 is halved to 166 once fewer than 83 entries remain.
    if (m_capacity > 256 && m_capacity / 4 > Count()) {
        m_capacity /= 2;
        m_items.shrink_to_fit();
        m_items.reserve(static_cast<size_t>(m_capacity));
    }
}

void TListOfRCObjects::Clear() {
    // Taken out first: an object freed here may not see itself in the list any more.
    std::vector<TReferenceCountedObject_rca*> items;
    items.swap(m_items);
    m_capacity = 0;
    for (TReferenceCountedObject_rca* object : items) object->Release();
}

} // namespace clavora
