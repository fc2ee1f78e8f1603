#pragma once
// Colour value of the layout engine's style properties.
#include <cstdint>

namespace clavora {

struct TCssColor {
    uint32_t Value = 0;    // 0xRRGGBB
    uint32_t Reserved = 0; // always 0
    int32_t Kind = 0;      // 0 not set, 1 transparent, 2 value
};

} // namespace clavora
