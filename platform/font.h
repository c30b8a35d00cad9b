// The 8 x 8 glyphs of code page 437, one for each byte value. Row r of glyph c
// is kFont8x8[c][r]; bit 7 is the leftmost pixel.
#pragma once

#include <array>
#include <cstdint>

namespace keplets {

using Glyph = std::array<std::uint8_t, 8>;
extern const std::array<Glyph, 256> kFont8x8;

}  // namespace keplets
