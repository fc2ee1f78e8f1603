#pragma once
// How the two parts of an owner-drawn list row (the text before a TAB at the left, the part
// after it at the right) share a row too narrow for both.

namespace clavora {

// The widths the two parts of a row text are drawn in when the row is room wide (the gap
// between them included): each part whole where both fit; else the left part (the record's
// name) whole as long as the right part keeps two fifths of the row, and what is cut ends in
// "...". The parts never overlap.
struct TRowPartWidths {
    int left = 0;
    int right = 0;
};
TRowPartWidths rowPartWidths(int room, int leftWidth, int rightWidth);

} // namespace clavora
