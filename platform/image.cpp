#include "platform/image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "base/int32.h"
#include "platform/font.h"

namespace keplets {

namespace {

__extension__ using Int128 = __int128;

// Images larger than this are refused as if memory had run out, so that an
// absurd request fails cleanly instead of taking the machine's memory.
constexpr std::int64_t kMaxImageBytes = std::int64_t(1) << 30;

// Coordinates far outside any image behave alike; keeping them within this
// range lets the clipping arithmetic below stay exact in 64 bits.
constexpr std::int64_t kCoordinateLimit = std::int64_t(1) << 40;

std::int64_t ClampedCoordinate(double v) {
  // NaN has to be caught first: it fails both range tests below, and converting it to an integer
  // is undefined. Infinities are caught by those tests and become the limits.
  if (std::isnan(v)) return 0;
  double r = std::round(v);  // halves away from zero
  if (r > double(kCoordinateLimit)) return kCoordinateLimit;
  if (r < -double(kCoordinateLimit)) return -kCoordinateLimit;
  return std::int64_t(r);
}

// Both ends are inclusive and may lie outside the image, but xFrom must not exceed xTo or nothing
// is drawn. The row is tested before it is narrowed to 32 bits, so a far-away row cannot wrap
// round into the image.
void FillSpan(Image& image, std::int64_t y, std::int64_t xFrom, std::int64_t xTo,
              std::uint32_t stored) {
  if (y < 0 || y >= image.height) return;
  xFrom = std::max<std::int64_t>(xFrom, 0);
  xTo = std::min<std::int64_t>(xTo, image.width - 1);
  if (xFrom > xTo) return;
  std::uint8_t* row = image.Row(std::int32_t(y));
  if (image.bytesPerPixel == 4) {
    auto* p = reinterpret_cast<std::uint32_t*>(row) + xFrom;
    std::fill(p, p + (xTo - xFrom + 1), stored);
  } else {
    auto* p = reinterpret_cast<std::uint16_t*>(row) + xFrom;
    std::fill(p, p + (xTo - xFrom + 1), std::uint16_t(stored));
  }
}

// The rows from top to bottom between xFrom and xTo, clipped: the first row
// filled a pixel at a time, the others copies of it (on the page a bulk copy
// each rather than a cold loop).
void FillBox(Image& image, std::int64_t top, std::int64_t bottom, std::int64_t xFrom,
             std::int64_t xTo, std::uint32_t stored) {
  top = std::max<std::int64_t>(top, 0);
  bottom = std::min<std::int64_t>(bottom, image.height - 1);
  xFrom = std::max<std::int64_t>(xFrom, 0);
  xTo = std::min<std::int64_t>(xTo, image.width - 1);
  if (top > bottom || xFrom > xTo) return;
  FillSpan(image, top, xFrom, xTo, stored);
  const std::size_t offset = std::size_t(xFrom) * std::size_t(image.bytesPerPixel);
  const std::size_t bytes = std::size_t(xTo - xFrom + 1) * std::size_t(image.bytesPerPixel);
  const std::uint8_t* source = image.Row(std::int32_t(top)) + offset;
  for (std::int64_t y = top + 1; y <= bottom; ++y)
    std::memcpy(image.Row(std::int32_t(y)) + offset, source, bytes);
}

// The pixels from (x1, y1) to (x2, y2), both corners included, that lie in
// the image.
PixelRect ClippedCorners(const Image& image, std::int64_t x1, std::int64_t y1, std::int64_t x2,
                         std::int64_t y2) {
  // Adding 1 turns inclusive corners into the exclusive right and bottom edges of PixelRect:
  // columns 5 and 2 give left 2 and width 4, so right is 6. Taking the minimum lets the corners
  // come in either order.
  return Intersection(image.Bounds(), RectAt(std::min(x1, x2), std::min(y1, y2),
                                             std::llabs(x2 - x1) + 1, std::llabs(y2 - y1) + 1));
}

void PlotClipped(Image& image, std::int64_t x, std::int64_t y, std::uint32_t stored) {
  if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
  image.SetPixel(std::int32_t(x), std::int32_t(y), stored);
}

// The integer line rule: one pixel per step along the longer axis; on the
// shorter axis the pixel nearest the ideal line, halves going away from the
// start. Only the steps that can land inside the image are walked, so a line
// between far-away points costs no more than one across the image.
void DrawStraightLine(Image& image, std::int64_t x1, std::int64_t y1, std::int64_t x2,
                      std::int64_t y2, std::uint32_t stored) {
  const std::int64_t dx = x2 - x1;
  const std::int64_t dy = y2 - y1;
  // A tie counts as x-major, so an exact diagonal is walked along x.
  const bool xMajor = std::llabs(dx) >= std::llabs(dy);
  const std::int64_t major = xMajor ? std::llabs(dx) : std::llabs(dy);
  const std::int64_t minor = xMajor ? std::llabs(dy) : std::llabs(dx);
  const std::int64_t majorStep = (xMajor ? dx : dy) < 0 ? -1 : 1;
  const std::int64_t minorStep = (xMajor ? dy : dx) < 0 ? -1 : 1;
  const std::int64_t majorStart = xMajor ? x1 : y1;
  const std::int64_t minorStart = xMajor ? y1 : x1;
  const std::int64_t majorLimit = xMajor ? image.width : image.height;

  // Steps i whose major coordinate majorStart + majorStep * i lies in
  // [0, majorLimit).
  std::int64_t first = 0;
  std::int64_t last = major;
  if (majorStep > 0) {
    // The first step that reaches the image: from -5 going up, step 5 lands on 0. Going down from
    // 105 with a limit of 100, the other branch gives 105 - 99 = 6, which lands on 99.
    first = std::max<std::int64_t>(first, -majorStart);
    last = std::min<std::int64_t>(last, majorLimit - 1 - majorStart);
  } else {
    first = std::max<std::int64_t>(first, majorStart - (majorLimit - 1));
    last = std::min<std::int64_t>(last, majorStart);
  }
  if (first > last) return;
  // This also takes the single-point line, where major is 0 as well, so the division by 2 * major
  // below cannot divide by zero.
  if (minor == 0) {  // straight along an axis: one span
    const std::int64_t a = majorStart + majorStep * first;
    const std::int64_t b = majorStart + majorStep * last;
    if (xMajor) {
      FillSpan(image, minorStart, std::min(a, b), std::max(a, b), stored);
    } else {
      for (std::int64_t y = std::min(a, b); y <= std::max(a, b); ++y)
        PlotClipped(image, minorStart, y, stored);
    }
    return;
  }
  // Lines between points on or near the image fit 64-bit arithmetic; only
  // far-away ends need the wide division.
  const bool narrow = major < (std::int64_t(1) << 30);
  for (std::int64_t i = first; i <= last; ++i) {
    // Adding major before dividing by 2 * major rounds to the nearest pixel. With major 4 and
    // minor 2, steps 0 to 4 give offsets 0, 1, 1, 2, 2: the half at step 1 goes up to 1. In the
    // narrow case i and minor are below 2^30, so the product stays below 2^61; ends at the
    // coordinate limit can make major 2^41, which would overflow 64 bits.
    const std::int64_t offset =
        narrow ? (2 * i * minor + major) / (2 * major)
               : std::int64_t((Int128(2) * i * minor + major) / (Int128(2) * major));
    const std::int64_t a = majorStart + majorStep * i;
    const std::int64_t b = minorStart + minorStep * offset;
    if (xMajor)
      PlotClipped(image, a, b, stored);
    else
      PlotClipped(image, b, a, stored);
  }
}

}  // namespace

void Image::SetPixel(std::int32_t x, std::int32_t y, std::uint32_t stored) {
  std::uint8_t* p = Row(y) + std::size_t(x) * std::size_t(bytesPerPixel);
  if (bytesPerPixel == 4) {
    std::memcpy(p, &stored, 4);
  } else {
    const auto v = std::uint16_t(stored);
    std::memcpy(p, &v, 2);
  }
}

std::uint32_t Image::GetPixel(std::int32_t x, std::int32_t y) const {
  const std::uint8_t* p = Row(y) + std::size_t(x) * std::size_t(bytesPerPixel);
  if (bytesPerPixel == 4) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

std::int32_t RowPitchFor(std::int32_t width, std::int32_t bytesPerPixel) {
  const std::int64_t raw = std::int64_t(width) * bytesPerPixel;
  // Rounds up to a multiple of 16: 5 pixels of 4 bytes are 20 bytes and take a pitch of 32.
  return std::int32_t((raw + 15) / 16 * 16);
}

bool InitImage(Image& image, std::int32_t width, std::int32_t height, std::int32_t bytesPerPixel,
               Colour fill) {
  image = Image{};
  if (width <= 0 || height <= 0 || (bytesPerPixel != 2 && bytesPerPixel != 4)) return false;
  const std::int64_t pitch = (std::int64_t(width) * bytesPerPixel + 15) / 16 * 16;
  if (pitch > kMaxImageBytes || pitch * height > kMaxImageBytes) return false;
  try {
    image.pixels.resize(std::size_t(pitch * height));
  } catch (const std::bad_alloc&) {
    image = Image{};
    return false;
  }
  image.width = width;
  image.height = height;
  image.bytesPerPixel = bytesPerPixel;
  image.rowPitch = std::int32_t(pitch);
  // New pixel memory is not zeroed: every pixel gets the fill, and the bytes
  // that pad a row to its pitch are zeroed. Only the first row is filled a
  // pixel at a time; the rest are copies of the rows already made, doubling,
  // which the page runs as a few bulk copies instead of a cold loop.
  const std::uint32_t stored = StoredPixel(fill, bytesPerPixel);
  const std::size_t used = std::size_t(width) * std::size_t(bytesPerPixel);
  FillSpan(image, 0, 0, width - 1, stored);
  std::memset(image.Row(0) + used, 0, std::size_t(pitch) - used);
  std::uint8_t* const first = image.pixels.data();
  const std::size_t total = image.pixels.size();
  for (std::size_t made = std::size_t(pitch); made < total;) {
    const std::size_t copied = std::min(made, total - made);
    std::memcpy(first + made, first, copied);
    made += copied;
  }
  image.changes.Add(image.Bounds());
  return true;
}

ImageInfo GetImageInfo(const Image* image) {
  if (image == nullptr || image->width <= 0) return ImageInfo{};
  ImageInfo info;
  info.ok = true;
  info.width = image->width;
  info.height = image->height;
  info.bytesPerPixel = image->bytesPerPixel;
  info.rowPitch = image->rowPitch;
  info.pixels = image->pixels.data();
  info.size = 32 + std::int64_t(image->height) * image->rowPitch;
  return info;
}

std::uint32_t StoredPixel(Colour colour, std::int32_t bytesPerPixel) {
  if (bytesPerPixel == 4) return colour;
  const std::uint32_t r = (colour >> 16) & 0xFF;
  const std::uint32_t g = (colour >> 8) & 0xFF;
  const std::uint32_t b = colour & 0xFF;
  // Alpha is dropped. Red 255, green 128 and blue 64 become 31, 32 and 8, stored as 0xFC08.
  return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
}

Colour ColourOfPixel(std::uint32_t stored, std::int32_t bytesPerPixel) {
  if (bytesPerPixel == 4) return stored;
  const std::uint32_t r5 = (stored >> 11) & 0x1F;
  const std::uint32_t g6 = (stored >> 5) & 0x3F;
  const std::uint32_t b5 = stored & 0x1F;
  // Repeating the top bits lets full strength come back as full: 31 becomes 248 | 7 = 255, and 0
  // stays 0.
  const std::uint32_t r = (r5 << 3) | (r5 >> 2);
  const std::uint32_t g = (g6 << 2) | (g6 >> 4);
  const std::uint32_t b = (b5 << 3) | (b5 >> 2);
  return 0xFF000000u | (r << 16) | (g << 8) | b;
}

std::int32_t RoundCoordinate(double v) { return ClampToInt32(ClampedCoordinate(v)); }

PixelRect PutImage(Image& target, std::int32_t x, std::int32_t y, const Image& source) {
  return PutImageArea(target, x, y, source, source.Bounds());
}

PixelRect PutImageArea(Image& target, std::int32_t x, std::int32_t y, const Image& source,
                       const PixelRect& area) {
  if (source.bytesPerPixel != target.bytesPerPixel || source.width <= 0 || target.width <= 0)
    return {};
  // The area is cut to the source before it is moved, so an oversized area cannot make the copy
  // read outside the source rows.
  const PixelRect from = Intersection(area, source.Bounds());
  const PixelRect to = Intersection(Moved(from, x, y), target.Bounds());
  if (to.Empty()) return {};
  const std::size_t bpp = std::size_t(source.bytesPerPixel);
  const std::size_t bytes = std::size_t(to.right - to.left) * bpp;
  // The columns cut off on the left are skipped in the source too: at x = -3 the copy starts in
  // target column 0 and source column 3.
  const std::size_t sourceX = std::size_t(std::int64_t(to.left) - x) * bpp;
  for (std::int32_t row = to.top; row < to.bottom; ++row) {
    std::memcpy(target.Row(row) + std::size_t(to.left) * bpp,
                source.Row(std::int32_t(std::int64_t(row) - y)) + sourceX, bytes);
  }
  target.changes.Add(to);
  return to;
}

PixelRect DrawLine(Image& target, double x1, double y1, double x2, double y2, Colour colour,
                   Shape shape) {
  if (target.width <= 0) return {};
  std::int64_t ax = ClampedCoordinate(x1), ay = ClampedCoordinate(y1);
  std::int64_t bx = ClampedCoordinate(x2), by = ClampedCoordinate(y2);
  const std::uint32_t stored = StoredPixel(colour, target.bytesPerPixel);
  // Every shape stays inside the rectangle of its two corners.
  const PixelRect written = ClippedCorners(target, ax, ay, bx, by);
  target.changes.Add(written);
  if (shape == Shape::Line) {
    DrawStraightLine(target, ax, ay, bx, by, stored);
    return written;
  }
  if (ax > bx) std::swap(ax, bx);
  if (ay > by) std::swap(ay, by);
  if (shape == Shape::FilledBox) {
    FillBox(target, ay, by, ax, bx, stored);
    return written;
  }
  FillSpan(target, ay, ax, bx, stored);
  FillSpan(target, by, ax, bx, stored);
  const std::int64_t top = std::max<std::int64_t>(ay, 0);
  const std::int64_t bottom = std::min<std::int64_t>(by, target.height - 1);
  for (std::int64_t y = top; y <= bottom; ++y) {
    PlotClipped(target, ax, y, stored);
    PlotClipped(target, bx, y, stored);
  }
  return written;
}

PixelRect DrawText(Image& target, double x, double y, std::string_view text, Colour colour) {
  if (target.width <= 0 || text.empty()) return {};
  const std::int64_t left = ClampedCoordinate(x);
  const std::int64_t top = ClampedCoordinate(y);
  // Past this test left is below the width, so the cell count below is at least 1 before it is
  // limited by the text length.
  if (top >= target.height || top + 8 <= 0 || left >= target.width) return {};
  const std::uint32_t stored = StoredPixel(colour, target.bytesPerPixel);
  // Only the cells that can touch the image are looked at.
  std::size_t firstCell = 0;
  // At left = -20 two cells are skipped, and the third starts at -4 with its last four columns
  // showing.
  if (left < 0) firstCell = std::size_t((-left) / 8);
  // The count may include one cell just outside: with width 100 and left 92 it is 2, and the
  // second cell starts at 100. Clipping discards it.
  const std::size_t lastCell =
      std::min<std::size_t>(text.size(), std::size_t((target.width - left) / 8 + 1));
  if (firstCell >= lastCell) return {};
  // The rectangle covers whole cells, though only set pixels are painted, so even text of spaces
  // counts as a change.
  const PixelRect written = Intersection(
      target.Bounds(),
      RectAt(left + std::int64_t(firstCell) * 8, top, std::int64_t(lastCell - firstCell) * 8, 8));
  target.changes.Add(written);
  const bool rowsInside = top >= 0 && top + 8 <= target.height;
  for (std::size_t i = firstCell; i < lastCell; ++i) {
    // The cast matters where char is signed: bytes from 0x80 up would otherwise become negative
    // indexes.
    const Glyph& glyph = kFont8x8[std::uint8_t(text[i])];
    const std::int64_t cellX = left + std::int64_t(i) * 8;
    if (rowsInside && cellX >= 0 && cellX + 8 <= target.width) {
      // The whole cell is inside: no clipping per pixel.
      for (int row = 0; row < 8; ++row) {
        const std::uint8_t bits = glyph[std::size_t(row)];
        for (int col = 0; bits != 0 && col < 8; ++col)
          if (bits & (0x80 >> col))
            target.SetPixel(std::int32_t(cellX + col), std::int32_t(top + row), stored);
      }
      continue;
    }
    for (int row = 0; row < 8; ++row) {
      const std::uint8_t bits = glyph[std::size_t(row)];
      if (bits == 0) continue;
      for (int col = 0; col < 8; ++col) {
        if (bits & (0x80 >> col)) PlotClipped(target, cellX + col, top + row, stored);
      }
    }
  }
  return written;
}

}  // namespace keplets
