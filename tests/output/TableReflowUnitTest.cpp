// Column reflow: the closed-form narrowing step against the step-by-step narrowing it
// replaces, kept here word for word as the reference.
#include "output/TableReflowUnit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace clavora {
namespace {

// Every column at maximum - k but not below its minimum; k grows by one until the first row
// fits the target or no column is above its minimum.
std::vector<int32_t> narrowStepByStep(const std::vector<int32_t>& mins, const std::vector<int32_t>& maxs,
                                      const std::vector<int32_t>& firstRow, int32_t target) {
    std::vector<int32_t> current(mins.size(), -1);
    for (int32_t k = 0;; ++k) {
        bool shrinkable = false;
        for (size_t c = 0; c < mins.size(); ++c) {
            int32_t v = maxs[c] - k;
            if (v < mins[c]) v = mins[c];
            if (v > mins[c]) shrinkable = true;
            if (current[c] != v) current[c] = v;
        }
        int32_t total = 0;
        for (int32_t c : firstRow) total += current[static_cast<size_t>(c)];
        if (!shrinkable || total <= target) break;
    }
    return current;
}

std::vector<int32_t> narrowClosedForm(const std::vector<int32_t>& mins, const std::vector<int32_t>& maxs,
                                      const std::vector<int32_t>& firstRow, int32_t target) {
    const int32_t k = shrinkStep(mins, maxs, firstRow, target);
    std::vector<int32_t> out;
    for (size_t c = 0; c < mins.size(); ++c) out.push_back(std::max(maxs[c] - k, mins[c]));
    return out;
}

TEST(TableReflow, ClosedFormNarrowingMatchesTheStepByStepLoop) {
    struct Case {
        std::vector<int32_t> mins, maxs, firstRow;
        int32_t target;
        std::vector<int32_t> expected;
    } cases[] = {
        {{80, 60}, {300, 100}, {0, 1}, 200, {140, 60}},
        {{80, 60}, {300, 100}, {0, 1}, 600, {300, 100}},
        {{80, 60}, {300, 100}, {0, 1}, 100, {80, 60}}, // nothing fits: all at minimum
        {{80, 60}, {300, 100}, {0, 1}, 141, {81, 60}},
        {{10, 10, 10}, {50, 50, 50}, {0, 1, 2}, 100, {33, 33, 33}},
        {{10, 10, 10}, {50, 50, 50}, {0}, 20, {20, 20, 20}}, // a first row of one cell
        {{10, 90}, {50, 80}, {0, 1}, 50, {10, 90}},          // maximum below minimum
        {{0, 0}, {0, 0}, {0, 1}, 10, {0, 0}},
        {{5, 5}, {40, 40}, {}, 10, {40, 40}}, // an empty first row fits at once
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
