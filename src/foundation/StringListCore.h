#pragma once
// The storage and the operations shared by the 8-bit and the wide string list: lines with an
// object each (not owned), capacity, sorted flag, duplicates and case rules, and the update
// bracket with its change events. Derived is the list class; it gives
// compareStrings(a, b) (-1, 0 or 1 by its case rule) and setCapacity(n).
// Indexes are 0-based; out-of-range indexes are ignored by the writers and give nullptr in the
// reads.
#include "foundation/StringListSort.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace clavora {

class TObject;

enum TDuplicates : uint8_t { dupIgnore = 0, dupAccept = 1, dupError = 2 };

namespace detail {

template <class Derived, class Text> class TStringListCore {
public:
    struct Item {
        Text text;
        TObject* object = nullptr;
    };

    int count() const { return static_cast<int>(m_items.size()); }
    int capacity() const { return m_capacity; }

    TObject* getObject(int index) const {
        return index >= 0 && index < count() ? m_items[index].object : nullptr;
    }
    void putObject(int index, TObject* obj) {
        if (index < 0 || index >= count()) return;
        changing();
        m_items[index].object = obj;
        changed();
    }

    // Unsorted: appended. Sorted: inserted at its place; an equal line under dupIgnore or
    // dupError is not added and the existing index is returned.
    int addObject(const Text& s, TObject* obj) {
        int index = count();
        if (m_sorted && find(s, index) && m_duplicates != dupAccept) return index;
        insertItem(index, s, obj);
        return index;
    }
    void deleteAt(int index) {
        if (index < 0 || index >= count()) return;
        changing();
        m_items.erase(m_items.begin() + index);
        changed();
    }
    void clear() {
        if (m_items.empty() && m_capacity == 0) return;
        changing();
        m_items.clear();
        m_items.shrink_to_fit();
        m_capacity = 0;
        changed();
    }
    void exchange(int a, int b) {
        if (a < 0 || a >= count() || b < 0 || b >= count()) return;
        changing();
        std::swap(m_items[a], m_items[b]);
        changed();
    }

    // Bisection search of a sorted list: true when found; index of the match (the first of
    // equal ones unless duplicates are accepted) or of the insertion point.
    bool find(const Text& s, int& index) const {
        return findInSortedItems(m_items, s, m_duplicates != dupAccept, comparer(), index);
    }
    void sort() {
        if (count() < 2) return;
        changing();
        quickSortItems(m_items, 0, count() - 1, comparer());
        changed();
    }
    bool sorted() const { return m_sorted; }
    void setSorted(bool on) {
        if (on == m_sorted) return;
        if (on) sort();
        m_sorted = on;
    }
    TDuplicates duplicates() const { return m_duplicates; }
    void setDuplicates(TDuplicates d) { m_duplicates = d; }
    bool caseSensitive() const { return m_caseSensitive; }
    void setCaseSensitive(bool on) {
        if (on == m_caseSensitive) return;
        m_caseSensitive = on;
        if (m_sorted) sort();
    }

    // Entering the first update raises onChanging, leaving the last raises onChange.
    void beginUpdate() {
        if (m_updateCount == 0 && onChanging) onChanging();
        ++m_updateCount;
    }
    void endUpdate() {
        if (m_updateCount <= 0) return;
        --m_updateCount;
        if (m_updateCount == 0 && onChange) onChange();
    }
    int updateCount() const { return m_updateCount; }
    std::function<void()> onChange;
    std::function<void()> onChanging;

protected:
    // A single change outside an update bracket raises both events.
    void changing() {
        if (m_updateCount == 0 && onChanging) onChanging();
    }
    void changed() {
        if (m_updateCount == 0 && onChange) onChange();
    }
    void growIfFull() {
        if (count() < m_capacity) return;
        const int delta = m_capacity > 64 ? m_capacity / 4 : (m_capacity > 8 ? 16 : 4);
        self().setCapacity(m_capacity + delta);
    }
    void insertItem(int index, Text s, TObject* obj) {
        changing();
        growIfFull();
        m_items.insert(m_items.begin() + index, Item{std::move(s), obj});
        changed();
    }
    // The index of the first line equal to s by the list's rule (by bisection when sorted);
    // -1 when there is none.
    int indexOfText(const Text& s) const {
        if (m_sorted) {
            int i = 0;
            return find(s, i) ? i : -1;
        }
        for (int i = 0; i < count(); ++i)
            if (self().compareStrings(m_items[i].text, s) == 0) return i;
        return -1;
    }

    std::vector<Item> m_items;
    int m_capacity = 0;
    int m_updateCount = 0;
    bool m_sorted = false;
    bool m_caseSensitive = false;
    TDuplicates m_duplicates = dupIgnore;

private:
    Derived& self() { return static_cast<Derived&>(*this); }
    const Derived& self() const { return static_cast<const Derived&>(*this); }
    auto comparer() const {
        return [this](const Text& a, const Text& b) { return self().compareStrings(a, b); };
    }
};

} // namespace detail
} // namespace clavora
