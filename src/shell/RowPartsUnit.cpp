#include "shell/RowPartsUnit.h"

#include <algorithm>

namespace clavora {

TRowPartWidths rowPartWidths(int room, int leftWidth, int rightWidth) {
    // The gap and the margin at the right that rowRightTextRect leaves.
    constexpr int kGap = 8 + 2;
    room = std::max(room, 0);
    leftWidth = std::max(leftWidth, 0);
    rightWidth = std::max(rightWidth, 0);
    if (rightWidth == 0) return {std::min(leftWidth, room), 0};
    const int both = std::max(room - kGap, 0);
    if (leftWidth + rightWidth <= both) return {leftWidth, rightWidth};
    const int right = std::min(rightWidth, std::max(both - leftWidth, both * 2 / 5));
    return {both - right, right};
}

} // namespace clavora
