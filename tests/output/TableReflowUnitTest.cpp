// Column reflow: the closed-form cap of the narrowing against a step-by-step narrowing that
// lowers the cap one pixel at a time, and what the cap leaves of short and long columns.
#include "output/TableReflowUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace clavora {
namespace {

// Every column at min(maximum, C) but not below its minimum; C falls by one from the widest
// maximum until the first row fits the target or every column is at its minimum.
std::vector<int32_t> narrowStepByStep(const std::vector<int32_t>& mins, const std::vector<int32_t>& maxs,
                                      const std::vector<int32_t>& firstRow, int32_t target) {
    int32_t cap = maxs.empty() ? 0 : *std::max_element(maxs.begin(), maxs.end());
    std::vector<int32_t> current;
    for (;; --cap) {
        current.clear();
        bool shrinkable = false;
        for (size_t c = 0; c < mins.size(); ++c) {
            current.push_back(std::max(std::min(maxs[c], cap), mins[c]));
            if (current.back() > mins[c]) shrinkable = true;
        }
        int32_t total = 0;
        for (int32_t c : firstRow) total += current[static_cast<size_t>(c)];
        if (!shrinkable || total <= target || cap == 0) break;
    }
    return current;
}

std::vector<int32_t> narrowClosedForm(const std::vector<int32_t>& mins, const std::vector<int32_t>& maxs,
                                      const std::vector<int32_t>& firstRow, int32_t target) {
    const int32_t cap = columnCap(mins, maxs, firstRow, target);
    std::vector<int32_t> out;
    for (size_t c = 0; c < mins.size(); ++c) out.push_back(std::max(std::min(maxs[c], cap), mins[c]));
    return out;
}

TEST(TableReflow, TheWidestColumnsGiveUpWidthFirstAndShortOnesStayWhole) {
    struct Case {
        std::vector<int32_t> mins, maxs, firstRow;
        int32_t target;
        std::vector<int32_t> expected;
    } cases[] = {
        {{80, 60}, {300, 100}, {0, 1}, 200, {100, 100}},
        {{80, 60}, {300, 100}, {0, 1}, 600, {300, 100}},
        {{80, 60}, {300, 100}, {0, 1}, 100, {80, 60}}, // nothing fits: all at minimum
        {{80, 60}, {300, 100}, {0, 1}, 141, {80, 61}},
        {{80, 60}, {300, 100}, {0, 1}, 350, {250, 100}}, // the short column keeps its line
        {{10, 10, 10}, {50, 50, 50}, {0, 1, 2}, 100, {33, 33, 33}},
        {{10, 10, 10}, {50, 50, 50}, {0}, 20, {20, 20, 20}}, // a first row of one cell
        {{10, 90}, {50, 80}, {0, 1}, 50, {10, 90}},          // maximum below minimum
        {{0, 0}, {0, 0}, {0, 1}, 10, {0, 0}},
        {{5, 5}, {40, 40}, {}, 10, {40, 40}}, // an empty first row fits at once
        // A persons list: name, department, number, a long remark and the keys one a line.
        {{31, 30, 31, 60, 50}, {62, 50, 62, 900, 90}, {0, 1, 2, 3, 4}, 490, {62, 50, 62, 226, 90}},
    };
    for (const Case& c : cases) {
        const auto reference = narrowStepByStep(c.mins, c.maxs, c.firstRow, c.target);
        EXPECT_EQ(narrowClosedForm(c.mins, c.maxs, c.firstRow, c.target), reference) << c.target;
        EXPECT_EQ(reference, c.expected) << c.target;
    }

    std::mt19937 random(4711);
    for (int round = 0; round < 3000; ++round) {
        const int n = 1 + static_cast<int>(random() % 7);
        std::vector<int32_t> mins, maxs, firstRow;
        for (int c = 0; c < n; ++c) {
            mins.push_back(static_cast<int32_t>(random() % 120));
            maxs.push_back(static_cast<int32_t>(random() % 400));
        }
        const int cells = static_cast<int>(random() % (n + 1));
        for (int c = 0; c < cells; ++c) firstRow.push_back(c);
        const int32_t target = 1 + static_cast<int32_t>(random() % 1500);
        ASSERT_EQ(narrowClosedForm(mins, maxs, firstRow, target),
                  narrowStepByStep(mins, maxs, firstRow, target))
            << "round " << round;
    }
}

} // namespace
} // namespace clavora
