/*
 * Fits column widths into the given room on a copy of the needs, leaving the caller's vectors
 * untouched.
 */
#include "handover/HolderColumnsUnit.h"

#include <algorithm>

namespace clavora {

std::vector<int> holderColumnWidths(const std::vector<int>& needs, const std::vector<int>& least, int holderKept,
                                    int lastKept, int room) {
    std::vector<int> widths = needs;
    if (widths.empty()) return widths;
    const size_t last = widths.size() - 1;
    int used = 0;
    for (const int w : widths) used += w;
    if (used <= room) {
        widths[last] += room - used;
        return widths;
    }
    int excess = used - room;
    // The clamp keeps a column already below its floor from growing and cuts no more than is still
    // missing.
    const auto giveWay = [&](size_t column, int floor) {
        if (column >= widths.size() || excess <= 0) return;
        const int cut = std::clamp(widths[column] - floor, 0, excess);
        widths[column] -= cut;
        excess -= cut;
    };
    const auto leastOf = [&](size_t column) { return column < least.size() ? least[column] : 0; };
    // Needs 100 and 60, least 40 and 20, holderKept 80, lastKept 50, room 120: the last falls to
    // 50, the holder to 80, then the last to 40.
    giveWay(last, std::max(lastKept, leastOf(last)));
    giveWay(0, std::max(holderKept, leastOf(0)));
    giveWay(last, leastOf(last));
    for (const size_t column : {size_t{0}, size_t{2}, size_t{3}, size_t{4}, size_t{1}})
        if (column < last) giveWay(column, leastOf(column));
    return widths;
}

} // namespace clavora
