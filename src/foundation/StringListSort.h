#pragma once
// The search and sort shared by the 8-bit and the wide string list. Items are a vector of
// structs with a member `text`; compare(a, b) gives -1, 0 or 1.
#include <utility>
#include <vector>

namespace clavora::detail {

// Binary search of key in sorted items: true when found; index is where it stands or would
// be inserted. With firstOfEqual, index is the first of several equal items.
template <class Item, class Key, class Compare>
bool findInSortedItems(const std::vector<Item>& items, const Key& key, bool firstOfEqual, Compare compare,
                       int& index) {
    bool found = false;
    int l = 0, h = static_cast<int>(items.size()) - 1;
    while (l <= h) {
        const int i = (l + h) / 2;
        const int c = compare(items[i].text, key);
        if (c < 0) {
            l = i + 1;
        } else {
            h = i - 1;
            if (c == 0) {
                found = true;
                if (firstOfEqual) l = i;
            }
        }
    }
    index = l;
    return found;
}

// Quicksort of items[l..r] with the middle item as pivot, items exchanged in place (so equal
// items end in the order this exchange gives, as stored lists expect).
template <class Item, class Compare>
void quickSortItems(std::vector<Item>& items, int l, int r, Compare compare) {
    while (l < r) {
        int i = l, j = r;
        const auto pivot = items[(l + r) / 2].text;
        while (i <= j) {
            while (compare(items[i].text, pivot) < 0) ++i;
            while (compare(items[j].text, pivot) > 0) --j;
            if (i <= j) {
                if (i != j) std::swap(items[i], items[j]);
                ++i;
                --j;
            }
        }
        // Recurse into the smaller part so that the depth stays logarithmic.
        if (j - l < r - i) {
            if (l < j) quickSortItems(items, l, j, compare);
            l = i;
        } else {
            if (i < r) quickSortItems(items, i, r, compare);
            r = j;
        }
    }
}

} // namespace clavora::detail
