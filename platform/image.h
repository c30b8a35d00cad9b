// Off-screen images and the pixel rules every backend shares: the row pitch,
// the size formula, colour storage at 32 and 16 bits, the opaque copy, lines,
// boxes and 8 x 8 text. The screen buffer is an Image too.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/int32.h"
#include "platform/pixel_memory.h"

namespace keplets {

// 0xAARRGGBB, stored unchanged into 32-bit pixels and never blended.
using Colour = std::uint32_t;

// A rectangle of pixels: the columns left to right - 1 and the rows top to
// bottom - 1, the way a Keplet's edges count. Empty when it holds no pixel.
struct PixelRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;

  bool Empty() const { return right <= left || bottom <= top; }
  std::int64_t Area() const {
    return Empty() ? 0 : (std::int64_t(right) - left) * (std::int64_t(bottom) - top);
  }
  bool operator==(const PixelRect&) const = default;
};

// Inline: the composition works them out for every Keplet of every pass.

// The smallest rectangle holding both; an empty one adds nothing.
inline PixelRect BoundingUnion(const PixelRect& a, const PixelRect& b) {
  if (a.Empty()) return b.Empty() ? PixelRect{} : b;
  if (b.Empty()) return a;
  return PixelRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                   std::max(a.bottom, b.bottom)};
}

inline PixelRect Intersection(const PixelRect& a, const PixelRect& b) {
  const PixelRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                    std::min(a.bottom, b.bottom)};
  return r.Empty() ? PixelRect{} : r;
}

// Whether every pixel of `inner` is one of `outer`'s (an empty one always is).
inline bool Contains(const PixelRect& outer, const PixelRect& inner) {
  return inner.Empty() || (outer.left <= inner.left && outer.top <= inner.top &&
                           inner.right <= outer.right && inner.bottom <= outer.bottom);
}

// The rectangle moved by (dx, dy), cut to the 32-bit range.
inline PixelRect Moved(const PixelRect& r, std::int64_t dx, std::int64_t dy) {
  return PixelRect{ClampToInt32(r.left + dx), ClampToInt32(r.top + dy), ClampToInt32(r.right + dx),
                   ClampToInt32(r.bottom + dy)};
}

// The rectangle of the given extent at (x, y), cut to the 32-bit range.
inline PixelRect RectAt(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height) {
  return PixelRect{ClampToInt32(x), ClampToInt32(y), ClampToInt32(x + width),
                   ClampToInt32(y + height)};
}

// What has been written into an image since its owner last took note: a
// version that every drawing operation that writes a pixel advances, and the
// bounding rectangle of what they wrote. Composition reads it to copy only
// the part of a Keplet that can have changed.
struct ImageChanges {
  std::uint64_t version = 0;
  PixelRect area;
  ImageChanges() = default;
  ImageChanges(const ImageChanges&) = default;
  // An image that takes another's pixels is written: its version goes on
  // from the greater of the two, never back to one somebody noted before.
  ImageChanges& operator=(const ImageChanges& other) {
    version = (version > other.version ? version : other.version) + 1;
    area = other.area;
    return *this;
  }
  void Add(const PixelRect& written) {
    if (written.Empty()) return;
    ++version;
    area = BoundingUnion(area, written);
  }
};

struct Image {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t bytesPerPixel = 0;  // 4 in the 32-bit modes, 2 in the 16-bit one
  std::int32_t rowPitch = 0;       // width * bytesPerPixel rounded up to 16
  std::vector<std::uint8_t, PixelAllocator<std::uint8_t>> pixels;
  // Kept by the drawing operations below (InitImage counts as writing every
  // pixel); whoever reads it clears the area when it has taken note.
  ImageChanges changes;

  PixelRect Bounds() const { return PixelRect{0, 0, width, height}; }
  std::uint8_t* Row(std::int32_t y) {
    return pixels.data() + std::size_t(y) * std::size_t(rowPitch);
  }
  const std::uint8_t* Row(std::int32_t y) const {
    return pixels.data() + std::size_t(y) * std::size_t(rowPitch);
  }
  // Bounds are not checked: callers clip first.
  void SetPixel(std::int32_t x, std::int32_t y, std::uint32_t stored);
  std::uint32_t GetPixel(std::int32_t x, std::int32_t y) const;  // the stored value
};

struct ImageInfo {
  bool ok = false;
  std::int32_t width = -1;
  std::int32_t height = -1;
  std::int32_t bytesPerPixel = -1;
  std::int32_t rowPitch = -1;
  const std::uint8_t* pixels = nullptr;
  std::int64_t size = -1;  // 32 + height * rowPitch
};

std::int32_t RowPitchFor(std::int32_t width, std::int32_t bytesPerPixel);

// Sets up an image of the given size with every pixel the fill colour. Returns
// false (and leaves the image empty) for a width or height of 0 or less, a
// depth other than 2 or 4, or a size that cannot be allocated.
bool InitImage(Image& image, std::int32_t width, std::int32_t height, std::int32_t bytesPerPixel,
               Colour fill);

ImageInfo GetImageInfo(const Image* image);
// GetImageInfo(image).ok without the rest: whether the image has pixels.
inline bool HasPixels(const Image* image) { return image != nullptr && image->width > 0; }

// What a colour becomes in a pixel of the given depth: unchanged at 4 bytes,
// 5-6-5 (top bits of red, green and blue) at 2.
std::uint32_t StoredPixel(Colour colour, std::int32_t bytesPerPixel);
// The colour a stored pixel shows; at 2 bytes each channel is widened by
// repeating its top bits and alpha is 0xFF.
Colour ColourOfPixel(std::uint32_t stored, std::int32_t bytesPerPixel);

// Drawing operations take floating coordinates and round halves away from zero.
std::int32_t RoundCoordinate(double v);

// Each drawing operation below returns the rectangle of the target that it
// may have written (every pixel it wrote lies inside; empty when it wrote
// none) and adds it to the target's changes.

// Opaque copy of the whole source with its top-left corner at (x, y), clipped
// to the target. Nothing happens when the depths differ.
PixelRect PutImage(Image& target, std::int32_t x, std::int32_t y, const Image& source);
// The same copy, of only the part `area` of the source (in the source's own
// pixels): every pixel it writes is one the whole copy would write, with the
// same value.
PixelRect PutImageArea(Image& target, std::int32_t x, std::int32_t y, const Image& source,
                       const PixelRect& area);

enum class Shape { Line, Box, FilledBox };

PixelRect DrawLine(Image& target, double x1, double y1, double x2, double y2, Colour colour,
                   Shape shape);

// Glyphs of the 8 x 8 code page 437 font; only set pixels are painted.
PixelRect DrawText(Image& target, double x, double y, std::string_view text, Colour colour);

}  // namespace keplets
