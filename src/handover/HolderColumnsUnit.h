#pragma once
// The widths of the holders grid's columns on the keys card, without widgets.
#include <vector>

namespace clavora {

// The widths of the holders grid's columns in room pixels. Each column starts at what it needs
// and the last one (the remark) takes the room left over. Where the room is short the columns
// give way in turn (a text cut ends with "…"): the last one down to lastKept (its title), the
// holder down to holderKept, the last one down to its least width, then the holder, the
// identifier, the dates and the quantity down to theirs. Only what is still too wide then scrolls sideways.
std::vector<int> holderColumnWidths(const std::vector<int>& needs, const std::vector<int>& least, int holderKept,
                                    int lastKept, int room);

} // namespace clavora
