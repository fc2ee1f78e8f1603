/*
 * Checks the pointer lists: how the array grows and shrinks, how slots are changed, and who frees
 * an object. Ownership is observed through Item, whose destructor writes its id to a FreeLog, so a
 * test can compare both the number and the order of frees. TObjectList leaves its entries alone,
 * while TObjectOwnerList and TTypedObjectList free theirs. Where only identity matters, addresses
 * of plain ints stand in for objects, and those may only go into a non-owning list.
 */
#include "foundation/ListUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace clavora;

namespace {

// Counts how often each object was freed (a second free would also show as an ASan report).
struct FreeLog {
    std::vector<int> freed;
    int count(int id) const { return static_cast<int>(std::count(freed.begin(), freed.end(), id)); }
};

// The destructor writes through the reference to the log, so a FreeLog must be declared before the
// list or the items that use it.
class Item : public TOwnedObject {
public:
    Item(FreeLog& log, int id) : m_log(log), m_id(id) {}
    ~Item() override { m_log.freed.push_back(m_id); }
    int id() const { return m_id; }

private:
    FreeLog& m_log;
    int m_id;
};

// Expects an empty list, since each add must return the loop index. Null entries are enough
// because they take up a slot like any other.
std::vector<int32_t> capacitiesWhileAdding(TObjectList& list, int n) {
    std::vector<int32_t> seen;
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(list.add(nullptr), i);
        if (seen.empty() || seen.back() != list.Capacity()) seen.push_back(list.Capacity());
    }
    return seen;
}

} // namespace

TEST(ListUnit, GrowthStepsFromEmpty) {
    TObjectList list;
    EXPECT_EQ(list.Capacity(), 0);
    EXPECT_EQ(capacitiesWhileAdding(list, 200),
              (std::vector<int32_t>{4, 12, 28, 44, 60, 76, 92, 108, 124, 140, 191, 254}));
    EXPECT_EQ(list.Count(), 200);

    // The step rule at its borders, and the ceiling of the list.
    const struct {
        // The rows fit four steps: 0 and 3 grow by 4, 4 and 8 by 8, 9 and 127 by 16, and 128 and
        // 1000 by a quarter plus 16 (1000 + 250 + 16 = 1266). Near the ceiling the result is
        // clamped to it.
        int32_t from, to;
    } steps[] = {{0, 4},
                 {3, 7},
                 {4, 12},
                 {8, 16},
                 {9, 25},
                 {127, 143},
                 {128, 176},
                 {1000, 1266},
                 {TObjectList::kMaxCapacity - 5, TObjectList::kMaxCapacity},
                 {TObjectList::kMaxCapacity, TObjectList::kMaxCapacity}};
    for (const auto& s : steps) EXPECT_EQ(TObjectList::grownCapacity(s.from), s.to) << s.from;
}

TEST(ListUnit, LargeArrayHalvesOnceLessThanAQuarterIsUsed) {
    // Every removing operation applies the same rule once per removal.
    const std::vector<std::pair<const char*, std::function<void(TObjectList&)>>> removals = {
        {"Delete", [](TObjectList& l) { l.Delete(0); }},
        {"extractAt", [](TObjectList& l) { l.extractAt(l.Count() - 1); }},
        {"remove", [](TObjectList& l) { l.remove(l.Items(0)); }},
        {"extract", [](TObjectList& l) { l.extract(l.Items(0)); }},
    };
    // The addresses are distinct, so remove and extract hit exactly the slot whose entry they are
    // given. They serve only as values to compare.
    std::vector<int> markers(130);
    for (const auto& [name, removeOne] : removals) {
        TObjectList list;
        ASSERT_TRUE(list.setCapacity(512));
        for (int i = 0; i < 129; ++i) list.add(reinterpret_cast<TObject*>(&markers[static_cast<size_t>(i)]));
        removeOne(list);
        EXPECT_EQ(list.Count(), 128) << name;
        EXPECT_EQ(list.Capacity(), 512) << name; // 128 is not below 512 / 4
        // 127 is below 512 / 4 = 128, so this removal halves the array.
        removeOne(list);
        EXPECT_EQ(list.Count(), 127) << name;
        EXPECT_EQ(list.Capacity(), 256) << name;
        list.setCount(0); // the markers are not objects: nothing may be freed
    }

    // A capacity of 256 is never halved.
    TObjectList small;
    // One entry is left after the Delete, far below 256 / 4 = 64, yet the array keeps its size.
    small.setCapacity(256);
    small.add(nullptr);
    small.add(nullptr);
    small.Delete(0);
    EXPECT_EQ(small.Capacity(), 256);
}

TEST(ListUnit, OwnedObjectInTwoSlotsIsFreedWhenItLeavesTheLast) {
    FreeLog log;
    TObjectOwnerList list;
    auto* shared = new Item(log, 1);
    list.add(shared);
    list.add(new Item(log, 2));
    list.add(new Item(log, 3));
    list.add(shared);

    // The later entries move down, so the second copy of shared goes from slot 3 to slot 2.
    list.Delete(0);
    EXPECT_EQ(log.count(1), 0); // still in slot 2
    EXPECT_EQ(list.indexOf(shared), 2);
    EXPECT_EQ(list.remove(shared), 2);
    EXPECT_EQ(log.count(1), 1);
    EXPECT_EQ(list.Count(), 2);

    // extract never frees, even the last slot.
    auto* kept = static_cast<Item*>(list.Items(0));
    EXPECT_EQ(list.extract(kept), 0);
    EXPECT_EQ(log.count(2), 0);
    EXPECT_EQ(list.extract(kept), -1);
    EXPECT_EQ(list.remove(kept), -1);
    // After extract the list no longer owns the object, so the test has to free it.
    delete kept;
    list.Delete(5); // out of range: ignored
    list.Delete(-1);
    EXPECT_EQ(list.Count(), 1);
}

TEST(ListUnit, ClearFreesEveryDistinctObjectOnceInSlotOrder) {
    FreeLog log;
    TObjectOwnerList list;
    auto* a = new Item(log, 1);
    auto* b = new Item(log, 2);
    // b fills slots 0, 3 and 6, and a fills slots 2 and 4. The first slot of each object decides
    // the order, which gives 2, 1, 3; the null is passed over.
    for (TObject* o : std::vector<TObject*>{b, nullptr, a, b, a, new Item(log, 3), b}) list.add(o);
    list.Clear();
    EXPECT_EQ(log.freed, (std::vector<int>{2, 1, 3}));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 0);
    EXPECT_EQ(list.Items(0), nullptr);
    list.Clear(); // an empty list: nothing
    EXPECT_EQ(list.add(nullptr), 0);
}

TEST(ListUnit, NonOwningListNeverFrees) {
    FreeLog log;
    std::vector<std::unique_ptr<Item>> items;
    for (int i = 0; i < 3; ++i) items.push_back(std::make_unique<Item>(log, i));
    {
        // The list dies at the end of this block while the items still live, so the check after it
        // covers the destructor as well.
        TObjectList list;
        for (auto& it : items) list.add(it.get());
        list.Delete(0);
        list.remove(items[1].get());
        list.add(items[0].get());
        list.Clear();
        list.add(items[2].get());
    }
    EXPECT_TRUE(log.freed.empty());
}

TEST(ListUnit, NilEntriesOfKeepsTheCount) {
    FreeLog log;
    TObjectOwnerList list;
    auto* a = new Item(log, 1);
    auto* b = new Item(log, 2);
    for (TObject* o : std::vector<TObject*>{a, b, a}) list.add(o);

    EXPECT_TRUE(list.nilEntriesOf(a, false));
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Items(0), nullptr);
    EXPECT_EQ(list.Items(2), nullptr);
    EXPECT_EQ(log.count(1), 0);
    EXPECT_FALSE(list.nilEntriesOf(a, true)); // no longer there: not freed
    // Null is refused even though slots 0 and 2 hold it by now.
    EXPECT_FALSE(list.nilEntriesOf(nullptr, true));
    delete a;

    EXPECT_TRUE(list.nilEntriesOf(b, true));
    EXPECT_EQ(log.count(2), 1);
    EXPECT_EQ(list.Count(), 3);
}

TEST(ListUnit, SlotOperationsIgnoreBadIndexes) {
    int x = 0, y = 0;
    auto* px = reinterpret_cast<TObject*>(&x);
    auto* py = reinterpret_cast<TObject*>(&y);
    TObjectList list;
    list.add(px);
    list.add(py);
    list.exchange(0, 1);
    EXPECT_EQ(list.Items(0), py);
    // Index 2 equals Count and is the first invalid one.
    list.exchange(0, 2);
    list.exchange(-1, 1);
    EXPECT_EQ(list.Items(0), py);
    EXPECT_EQ(list.Items(1), px);

    EXPECT_FALSE(list.setCapacity(1)); // below Count
    EXPECT_FALSE(list.setCapacity(TObjectList::kMaxCapacity + 1));
    EXPECT_TRUE(list.setCapacity(2));
    EXPECT_EQ(list.Capacity(), 2);

    list.setCount(6); // new slots hold null
    EXPECT_EQ(list.Count(), 6);
    EXPECT_GE(list.Capacity(), 6);
    EXPECT_EQ(list.Items(5), nullptr);
    // Null can be searched for like any entry; slots 0 and 1 are taken, so the first new slot is
    // found.
    EXPECT_EQ(list.indexOf(nullptr), 2);
    list.setCount(-1);
    EXPECT_EQ(list.Count(), 6);
    list.setCount(1);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(1), nullptr);
    EXPECT_EQ(list.indexOf(px), -1);
}

TEST(ListUnit, AddListAppendsInOrderAfterOneCapacityRaise) {
    int v[3] = {};
    TObjectList a;
    TObjectList b;
    a.add(reinterpret_cast<TObject*>(&v[0]));
    b.add(reinterpret_cast<TObject*>(&v[1]));
    b.add(reinterpret_cast<TObject*>(&v[2]));
    b.add(nullptr);
    a.addList(&b);
    EXPECT_EQ(a.Count(), 4);
    EXPECT_EQ(a.Capacity(), 4); // raised once to the sum
    EXPECT_EQ(a.Items(1), b.Items(0));
    EXPECT_EQ(a.Items(3), nullptr);
    a.addList(nullptr);
    // Only the four entries present at the start may be copied; a loop that read Count afresh each
    // time would chase its own growth.
    a.addList(&a); // a list appended to itself doubles
    EXPECT_EQ(a.Count(), 8);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a.Items(i + 4), a.Items(i));
}

TEST(ListUnit, DestructorFreesItemsBeforeObjectsOwnedThroughAddOwned) {
    FreeLog log;
    {
        TTypedObjectList<Item> list;
        // Added first but freed last. It takes no slot either: item(1) below is the second object
        // passed to add.
        list.addOwned(new Item(log, 10));
        list.add(new Item(log, 1));
        list.add(new Item(log, 2));
        EXPECT_EQ(list.item(1)->id(), 2);
    }
    EXPECT_EQ(log.freed, (std::vector<int>{1, 2, 10}));
}
