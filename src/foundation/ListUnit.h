#pragma once
// The system's own pointer list, optionally owning (and freeing) its objects.
#include "foundation/OwnedObjectUnit.h"

#include <cstdint>
#include <memory>

namespace clavora {

// Slots may hold nullptr and the same object may stand in several slots; an owning list
// frees an object when it leaves its last slot. Indexes are 0-based; out-of-range indexes
// are ignored. The list is also an owner (addOwned): on destruction it frees its items
// first (when it owns them), then the objects it owns through addOwned.
class TObjectList : public TActionObject {
public:
    static constexpr int32_t kMaxCapacity = 0x0FFFFFFF;

    TObjectList() = default;
    // Runs TObjectList::Clear; a descendant that overrides Clear calls its own in its destructor.
    ~TObjectList() override;

    // Appends obj (nullptr allowed); the new index, or -1 when the list cannot grow.
    int32_t add(TObject* obj);
    // Appends the items of other in order (nothing for a null other).
    void addList(const TObjectList* other);
    // First index holding exactly obj; -1 when absent.
    int32_t indexOf(const TObject* obj) const;
    // Removes slot i; an owning list frees the object unless it stands in another slot.
    void Delete(int32_t i);
    // Removes slot i, never frees.
    void extractAt(int32_t i);
    // Removes the first slot holding obj without freeing; its former index or -1.
    int32_t extract(const TObject* obj);
    // Removes the first slot holding obj with Delete; its former index or -1.
    int32_t remove(const TObject* obj);
    // Sets every slot holding obj to nullptr (Count stays); frees obj when found and freeIt.
    bool nilEntriesOf(TObject* obj, bool freeIt);
    void exchange(int32_t i, int32_t j);
    // Reallocates to n slots when Count <= n <= kMaxCapacity; false for other values
    // or when the memory cannot be had.
    bool setCapacity(int32_t n);
    // Growing fills new slots with nullptr; shrinking only lowers Count (nothing is freed).
    void setCount(int32_t n);
    // An owning list frees every distinct object once, first slot first; then empty, capacity 0.
    virtual void Clear();

    int32_t Count() const { return m_count; }
    int32_t Capacity() const { return m_capacity; }
    bool OwnsObjects() const { return m_ownsObjects; }
    void setOwnsObjects(bool owns) { m_ownsObjects = owns; }
    // The object in slot i; nullptr for an index outside 0..Count-1.
    TObject* Items(int32_t i) const { return i >= 0 && i < m_count ? m_items[i] : nullptr; }
    // Puts obj into slot i without freeing the previous one; ignored outside 0..Count-1.
    void setItems(int32_t i, TObject* obj) {
        if (i >= 0 && i < m_count) m_items[i] = obj;
    }
    TObject* const* begin() const { return m_items.get(); }
    TObject* const* end() const { return m_items.get() + m_count; }

    // The capacity that follows c when the list is full.
    static int32_t grownCapacity(int32_t c);

protected:
    bool m_ownsObjects = false;

private:
    void removeSlot(int32_t i);
    void freeIfGone(TObject* obj);

    std::unique_ptr<TObject*[]> m_items;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
};

// The same list, owning its objects.
class TObjectOwnerList : public TObjectList {
public:
    TObjectOwnerList() { m_ownsObjects = true; }
};

// Typed access for the lists built on these two.
template <class T, class Base = TObjectOwnerList> class TTypedObjectList : public Base {
public:
    T* item(int32_t i) const { return static_cast<T*>(Base::Items(i)); }
};

} // namespace clavora
