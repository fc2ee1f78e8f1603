/*
 * Checks the 64-bit integer list for growth, bounds handling, capacity, appending, duplicate
 * removal and sorting, and the transfer mode names and per-class item array beside it. Most list
 * cases build their input through add(), so they also pass through the growth path. They then copy
 * the list into a vector and compare contents and order in one step. Each test makes its own
 * lists, so the tests can run in any order.
 */
#include "database/ItemListUnit.h"
#include "database/TypesUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace clavora;

namespace {

std::vector<int64_t> entries(const TItemList& l) {
    return std::vector<int64_t>(l.begin(), l.end());
}

TItemList listOf(std::initializer_list<int64_t> values) {
    TItemList l;
    for (int64_t v : values) l.add(v);
    return l;
}

int32_t ascending(int64_t a, int64_t b) {
    // Compares instead of subtracting, since a 64-bit difference could overflow or lose its sign
    // when narrowed to 32 bits.
    return a < b ? -1 : (a > b ? 1 : 0);
}

} // namespace

TEST(ItemListUnit, GrowthSteps) {
    // Below 65 the list grows by 16; from 65 on by a quarter, at most 1,000.
    const struct {
        int32_t from;
        // For example, 80 gains a quarter (20) and becomes 100, while a quarter of 8000 would be
        // 2000, so the cap makes it 9000.
        int32_t to;
    } cases[] = {{0, 16}, {16, 32}, {48, 64}, {64, 80}, {80, 100}, {4000, 5000}, {8000, 9000}};
    for (const auto& c : cases) EXPECT_EQ(TItemList::grownCapacity(c.from), c.to) << c.from;

    TItemList l;
    for (int i = 0; i < 16; ++i) l.add(i);
    EXPECT_EQ(l.capacity(), 16);
    // add() returns the index of the new item: the 17th value lands at index 16 and forces the
    // step from 16 to 32.
    EXPECT_EQ(l.add(16), 16);
    EXPECT_EQ(l.capacity(), 32);

    ASSERT_TRUE(l.setCapacity(64));
    while (l.count() < 64) l.add(1);
    // The list is full at 64, which still counts as below 65, so it grows by 16 to 80.
    l.add(2);
    EXPECT_EQ(l.capacity(), 80);
}

TEST(ItemListUnit, AccessOutsideTheListIsHarmless) {
    TItemList l = listOf({7, 8, 9});
    // An index outside the list reads as 0, so a caller cannot tell it from a stored 0.
    EXPECT_EQ(l.get(-1), 0);
    EXPECT_EQ(l.get(3), 0);
    EXPECT_EQ(l.get(1), 8);
    l.deleteAt(3);
    l.deleteAt(-1);
    EXPECT_EQ(entries(l), (std::vector<int64_t>{7, 8, 9}));
    EXPECT_EQ(l.indexOf(10), -1);
    EXPECT_EQ(l.remove(10), -1);
    // remove() returns the index the value had, or -1 if it was not found.
    EXPECT_EQ(l.remove(8), 1);
    EXPECT_EQ(entries(l), (std::vector<int64_t>{7, 9}));
}

TEST(ItemListUnit, Capacity) {
    TItemList l = listOf({1, 2, 3});
    const int32_t cap = l.capacity();
    EXPECT_FALSE(l.setCapacity(2)); // below the count: refused, nothing changes
    EXPECT_EQ(l.capacity(), cap);
    EXPECT_EQ(entries(l), (std::vector<int64_t>{1, 2, 3}));
    EXPECT_FALSE(l.setCapacity(TItemList::kMaxCapacity + 1));
    EXPECT_TRUE(l.setCapacity(cap)); // equal
    EXPECT_TRUE(l.setCapacity(3));
    EXPECT_EQ(l.capacity(), 3);
    // ensureCapacity() only raises the capacity: asking for 2 succeeds and leaves 3.
    EXPECT_TRUE(l.ensureCapacity(2));
    EXPECT_EQ(l.capacity(), 3);
    EXPECT_TRUE(l.ensureCapacity(100));
    EXPECT_EQ(l.capacity(), 100);
    l.clear();
    EXPECT_EQ(l.count(), 0);
    EXPECT_EQ(l.capacity(), 0);
}

TEST(ItemListUnit, AddList) {
    TItemList a = listOf({1, 2});
    TItemList b = listOf({3, 4, 5});
    EXPECT_TRUE(a.addList(&b));
    EXPECT_TRUE(a.addList(nullptr));
    TItemList empty;
    EXPECT_TRUE(a.addList(&empty));
    EXPECT_EQ(entries(a), (std::vector<int64_t>{1, 2, 3, 4, 5}));
    // The source grows while it is being appended, so only the three items present at the start
    // may be copied.
    EXPECT_TRUE(b.addList(&b)); // itself
    EXPECT_EQ(entries(b), (std::vector<int64_t>{3, 4, 5, 3, 4, 5}));
}

TEST(ItemListUnit, RemoveDuplicatesKeepsFirstOccurrences) {
    const struct {
        std::vector<int64_t> in;
        std::vector<int64_t> out;
    } cases[] = {
        {{5, 3, 5, 7, 3}, {5, 3, 7}},       {{}, {}}, {{1}, {1}}, {{2, 2, 2}, {2}},
        {{4, 1, 4, 1, 9, 9, 4}, {4, 1, 9}},
    };
    for (const auto& c : cases) {
        TItemList l;
        for (int64_t v : c.in) l.add(v);
        l.removeDuplicates();
        EXPECT_EQ(entries(l), c.out);
    }
}

TEST(ItemListUnit, Sort) {
    TItemList l = listOf({3, 10, 7});
    l.sort(compareItemsDescending);
    EXPECT_EQ(entries(l), (std::vector<int64_t>{10, 7, 3}));
    // The result is the second value minus the first, clamped to the 32-bit range: 10 - 3 = 7.
    EXPECT_EQ(compareItemsDescending(3, 10), 7);
    // A difference beyond 32 bits keeps its sign.
    EXPECT_EQ(compareItemsDescending(0, INT64_C(1) << 40), INT32_MAX);
    EXPECT_EQ(compareItemsDescending(INT64_C(1) << 40, 0), INT32_MIN);

    TItemList empty;
    empty.sort(compareItemsDescending);
    EXPECT_EQ(empty.count(), 0);

    // A larger pseudo-random list with repetitions sorts like std::sort.
    TItemList big;
    std::vector<int64_t> expect;
    uint32_t x = 12345;
    for (int i = 0; i < 5000; ++i) {
        x = x * 1103515245u + 12345u;
        // Only 700 distinct values for 5000 items guarantees repetitions; the shift drops the
        // generator's low bits, which repeat with short periods.
        const int64_t v = (x >> 8) % 700;
        big.add(v);
        expect.push_back(v);
    }
    big.sort(ascending);
    std::sort(expect.begin(), expect.end());
    EXPECT_EQ(entries(big), expect);

    // An inconsistent compare function never leaves the list.
    TItemList odd = listOf({5, 1, 4, 1, 5, 9, 2, 6});
    // No order satisfies this function, so only the count is checked afterwards.
    odd.sort([](int64_t, int64_t) -> int32_t { return -1; });
    EXPECT_EQ(odd.count(), 8);
}

TEST(TypesUnit, TransferModeNamesAndItemsByClass) {
    EXPECT_EQ(transferModeName(tmNone), "");
    EXPECT_EQ(transferModeName(tmIssue), "Issuance");
    EXPECT_EQ(transferModeName(tmNotDamaged), "NotDamaged");
    EXPECT_EQ(transferModeName(tmShowPerson), "");
    EXPECT_EQ(transferModeName(13), "");
    TItemsByClass items;
    // Non-zero values first, so that the zeros below can only come from the clearing.
    items.fill(5);
    clearItemsByClass(items);
    for (int64_t v : items) EXPECT_EQ(v, 0);
}
