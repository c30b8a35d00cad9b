// BMP files: the kinds the system reads and the layout it writes. Both work on
// bytes in memory so that they are easy to test and to fuzz.
#pragma once

#include <string>
#include <string_view>

#include "platform/image.h"

namespace keplets {

// Reads a BMP file's bytes into the image, pixel (0, 0) onto pixel (0, 0),
// only where both have pixels; false when the bytes are not a BMP file. Reads
// 12-byte and 16-byte-or-more headers, 1 to 32 bits, run-length, bit fields
// and top-down rows; a damaged file changes only the pixels read from it.
bool DecodeBitmapInto(std::string_view bytes, Image& target);

// The screenshot layout: a 14-byte file header and a 40-byte information
// header, rows from the bottom up; a 32-bit screen gives 32 bits per pixel,
// a 16-bit screen 24 bits per pixel with rows padded to 4 bytes.
std::string EncodeScreenBitmap(const Image& screen);

}  // namespace keplets
