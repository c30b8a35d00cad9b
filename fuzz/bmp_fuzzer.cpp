// The BMP reader into a 32-bit and a 16-bit image: any bytes, no fault, and
// nothing written outside the image.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/bmp.h"
#include "platform/image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace keplets;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Sizes that are not multiples of the row pitch's rounding, so that
  // writes past a row's end show.
  for (const std::int32_t bytesPerPixel : {4, 2}) {
    Image image;
    if (!InitImage(image, 37, 23, bytesPerPixel, 0xFF123456)) __builtin_trap();
    DecodeBitmapInto(bytes, image);
  }
  return 0;
}
