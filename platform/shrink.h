// A picture made smaller by area averaging, for a window smaller than the
// screen: every target pixel is the mean of the screen pixels it covers,
// each weighted by how much of it lies under the target pixel. Unlike
// dropping rows and columns, this keeps every stroke of the 8 x 8 letters:
// a thin line turns lighter instead of vanishing.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/image.h"

namespace keplets {

// The source shrunk to width x height (each at most the source's), as 32-bit
// XRGB pixels, row after row without padding. The weights are whole numbers
// (the overlaps in units of 1 / (target size)), so the result is exact up to
// the one rounding of each mean. Works in two passes, rows then columns;
// `scratch` keeps its memory from one call to the next.
void ShrinkPicture(const Image& source, std::int32_t width, std::int32_t height,
                   std::vector<std::uint32_t>& out, std::vector<std::uint32_t>& scratch);

// The same means, one target pixel at a time over every source pixel it
// covers: the plain form that the two-pass one is checked against.
void ShrinkPicturePlain(const Image& source, std::int32_t width, std::int32_t height,
                        std::vector<std::uint32_t>& out);

}  // namespace keplets
