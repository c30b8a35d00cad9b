// BMP files: the kinds the system reads and the layout it writes. Both work on
// bytes in memory so that they are easy to test and to fuzz.
#pragma once

#include <string>
#include <string_view>

#include "platform/image.h"

namespace keplets {

// Reads a BMP file's bytes into the image: picture pixel (0, 0) lands on image
// pixel (0, 0) and only the area both have in common is written. Accepts the
// OS/2 12-byte header and Windows headers of 16 bytes or more; 1, 4 and 8 bits
// with a colour table; 16, 24 and 32 bits; 8- and 4-bit run-length; bit
// fields; top-down rows. False when the bytes are not such a file. A damaged
// file changes at most the pixels that could be read from it.
bool DecodeBitmapInto(std::string_view bytes, Image& target);

// The screenshot layout: a 14-byte file header and a 40-byte information
// header, rows from the bottom up; a 32-bit screen gives 32 bits per pixel,
// a 16-bit screen 24 bits per pixel with rows padded to 4 bytes.
std::string EncodeScreenBitmap(const Image& screen);

}  // namespace keplets
