/*
 * Pins down how TIntegerList grows, searches, deletes and appends. The tests watch Capacity as
 * well as the contents, since the growth steps and the exact size after addList are part of what
 * is checked. Indexes outside the list and values that are not found have defined results here and
 * are not errors.
 */
#include "foundation/IntegerListUnit.h"

#include <gtest/gtest.h>

#include <vector>

using namespace clavora;

namespace {

std::vector<int32_t> values(const TIntegerList& l) {
    return std::vector<int32_t>(l.begin(), l.end());
}

} // namespace

TEST(IntegerListUnit, CapacityGrowsBy16ThenByAQuarterAtMost1000) {
    TIntegerList list;
    std::vector<int32_t> seen{list.Capacity()};
    for (int32_t i = 0; i < 12000; ++i) {
        ASSERT_EQ(list.add(i), i);
        if (seen.back() != list.Capacity()) seen.push_back(list.Capacity());
    }
    const std::vector<int32_t> start{0, 16, 32, 48, 64, 80, 100, 125, 156, 195, 243, 303};
    // Guards the prefix copy below, which would run past the end of a shorter vector.
    ASSERT_GT(seen.size(), start.size());
    EXPECT_EQ(std::vector<int32_t>(seen.begin(), seen.begin() + static_cast<long>(start.size())), start);
    for (size_t i = 1; i < seen.size(); ++i) {
        const int32_t c = seen[i - 1];
        // Up to 64 a step adds 16, so 64 gives 80; above that it adds a quarter, so 80 gives 100
        // and 125 gives 156. From 4000 on the quarter is 1000 or more and the cap takes over.
        const int32_t expected = c < 65 ? c + 16 : c + std::min(c / 4, 1000);
        EXPECT_EQ(seen[i], expected) << "after " << c;
        if (c >= 4000) {
            EXPECT_EQ(seen[i] - c, 1000);
        }
    }
    EXPECT_EQ(list.Items(11999), 11999);

    // A growth past the ceiling is refused.
    EXPECT_GT(TIntegerList::grownCapacity(TIntegerList::kMaxCapacity - 999), TIntegerList::kMaxCapacity);
}

TEST(IntegerListUnit, DeleteRemoveAndIndexOf) {
    TIntegerList list;
    for (int32_t v : {5, -1, 7, 5}) list.add(v);
    // Both indexes lie outside 0 to 3, so the list stays as it was.
    list.Delete(-1);
    list.Delete(4);
    EXPECT_EQ(values(list), (std::vector<int32_t>{5, -1, 7, 5}));
    EXPECT_EQ(list.indexOf(5), 0);
    EXPECT_EQ(list.indexOf(-1), 1);
    EXPECT_EQ(list.indexOf(9), -1);
    EXPECT_EQ(TIntegerList::indexOfIn(nullptr, 5), -1);
    EXPECT_EQ(TIntegerList::indexOfIn(&list, 7), 2);

    EXPECT_EQ(list.remove(5), 0); // the first occurrence
    EXPECT_EQ(values(list), (std::vector<int32_t>{-1, 7, 5}));
    EXPECT_EQ(list.remove(9), -1);
    list.Delete(1);
    EXPECT_EQ(values(list), (std::vector<int32_t>{-1, 5}));
    // Index 2 is just past the end and reads as 0, the same as a stored zero would.
    EXPECT_EQ(list.Items(2), 0);

    list.clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0);
    EXPECT_EQ(list.add(3), 0);
}

TEST(IntegerListUnit, AddListSetsTheCapacityToTheSum) {
    TIntegerList a;
    TIntegerList b;
    a.add(1);
    a.add(2);
    EXPECT_EQ(a.Capacity(), 16);
    EXPECT_TRUE(a.addList(nullptr));
    EXPECT_TRUE(a.addList(&b)); // empty: nothing changes
    EXPECT_EQ(a.Capacity(), 16);
    b.add(3);
    // Two elements plus one: the capacity goes down from 16 here, not up.
    EXPECT_TRUE(a.addList(&b));
    EXPECT_EQ(a.Capacity(), 3); // exactly the sum
    EXPECT_EQ(values(a), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_TRUE(a.addList(&a));
    EXPECT_EQ(values(a), (std::vector<int32_t>{1, 2, 3, 1, 2, 3}));

    EXPECT_FALSE(a.setCapacity(5)); // below the count
    EXPECT_FALSE(a.setCapacity(TIntegerList::kMaxCapacity + 1));
    EXPECT_TRUE(a.setCapacity(6)); // unchanged
    EXPECT_TRUE(a.setCapacity(40));
    EXPECT_EQ(a.Capacity(), 40);
    EXPECT_EQ(values(a), (std::vector<int32_t>{1, 2, 3, 1, 2, 3}));
}
