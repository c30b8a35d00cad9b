#include "platform/bmp.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

namespace keplets {

namespace {

constexpr std::uint32_t kCompressionNone = 0;
constexpr std::uint32_t kCompressionRle8 = 1;
constexpr std::uint32_t kCompressionRle4 = 2;
constexpr std::uint32_t kCompressionBitFields = 3;

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;  // the OS/2 header
constexpr std::uint32_t kShortestInfoHeaderSize = 16;
constexpr std::uint32_t kInfoHeaderSize = 40;

// Reads little-endian fields; callers check that the bytes are there.
std::uint32_t Read16(std::string_view bytes, std::size_t at) {
  return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8;
}
std::uint32_t Read32(std::string_view bytes, std::size_t at) {
  return Read16(bytes, at) | Read16(bytes, at + 2) << 16;
}
bool Holds(std::string_view bytes, std::uint64_t at, std::uint64_t count) {
  return at <= bytes.size() && count <= bytes.size() - at;
}

// One colour channel of a 16- or 32-bit pixel, given as a bit mask. The bits
// from the lowest to the highest set bit of the mask form the channel's value.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
};

Channel ChannelOf(std::uint32_t mask) {
  Channel c;
  c.mask = mask;
  if (mask == 0) return c;
  c.shift = std::countr_zero(mask);
  c.bits = 32 - std::countl_zero(mask) - c.shift;
  return c;
}

// The channel's value as 8 bits: wider values keep their top 8 bits, narrower
// ones are widened by repeating their bits, so that all ones gives 255.
std::uint32_t ChannelValue(std::uint32_t pixel, const Channel& c) {
  if (c.bits == 0) return 0;
  const std::uint32_t v = (pixel & c.mask) >> c.shift;
  if (c.bits >= 8) return v >> (c.bits - 8);
  std::uint32_t wide = 0;
  int filled = 0;
  while (filled < 8) {
    wide = (wide << c.bits) | v;
    filled += c.bits;
  }
  return wide >> (filled - 8);
}

struct Bitmap {
  std::int64_t width = 0;
  std::int64_t height = 0;  // the number of rows, always above 0
  bool topDown = false;
  std::uint32_t bitsPerPixel = 0;
  std::uint32_t compression = kCompressionNone;
  std::uint64_t pixelOffset = 0;
  // Only the entries present in the file; an index beyond them has no colour.
  std::array<Colour, 256> palette{};
  std::size_t paletteSize = 0;
  Channel red, green, blue, alpha;
};

bool ValidDepth(std::uint32_t bitsPerPixel, std::uint32_t compression) {
  switch (compression) {
    case kCompressionNone:
      return bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8 || bitsPerPixel == 16 ||
             bitsPerPixel == 24 || bitsPerPixel == 32;
    case kCompressionRle8:
      return bitsPerPixel == 8;
    case kCompressionRle4:
      return bitsPerPixel == 4;
    case kCompressionBitFields:
      return bitsPerPixel == 16 || bitsPerPixel == 32;
    default:
      return false;
  }
}

// Reads and checks the headers, the colour table and the channel masks.
bool ParseBitmap(std::string_view bytes, Bitmap& bmp) {
  if (!Holds(bytes, 0, kFileHeaderSize + 4) || bytes[0] != 'B' || bytes[1] != 'M') return false;
  bmp.pixelOffset = Read32(bytes, 10);
  const std::uint32_t headerSize = Read32(bytes, 14);
  const std::size_t h = kFileHeaderSize;
  std::uint32_t planes = 0;
  std::uint32_t coloursUsed = 0;
  std::size_t paletteEntrySize = 4;
  if (headerSize == kCoreHeaderSize) {
    if (!Holds(bytes, h, kCoreHeaderSize)) return false;
    bmp.width = Read16(bytes, h + 4);
    bmp.height = Read16(bytes, h + 6);
    planes = Read16(bytes, h + 8);
    bmp.bitsPerPixel = Read16(bytes, h + 10);
    paletteEntrySize = 3;
  } else if (headerSize >= kShortestInfoHeaderSize) {
    // Only the fields that the header's size covers are read; the rest keep
    // their defaults.
    const std::size_t present = std::min<std::uint32_t>(headerSize, 56);
    if (!Holds(bytes, h, present)) return false;
    bmp.width = std::int32_t(Read32(bytes, h + 4));
    const auto height = std::int32_t(Read32(bytes, h + 8));
    planes = Read16(bytes, h + 12);
    bmp.bitsPerPixel = Read16(bytes, h + 14);
    if (headerSize >= 20) bmp.compression = Read32(bytes, h + 16);
    if (headerSize >= 36) coloursUsed = Read32(bytes, h + 32);
    bmp.topDown = height < 0;
    bmp.height = height < 0 ? -std::int64_t(height) : height;
  } else {
    return false;
  }
  if (planes != 1 || bmp.width <= 0 || bmp.height == 0) return false;
  if (!ValidDepth(bmp.bitsPerPixel, bmp.compression)) return false;
  if (bmp.topDown && bmp.compression != kCompressionNone &&
      bmp.compression != kCompressionBitFields)
    return false;

  const std::uint64_t afterHeader = std::uint64_t(h) + headerSize;
  if (bmp.bitsPerPixel <= 8) {
    const std::size_t fullTable = std::size_t(1) << bmp.bitsPerPixel;
    std::uint64_t entries = fullTable;
    if (headerSize == kCoreHeaderSize) {
      // The OS/2 header has no count: the table fills the room up to the pixels.
      entries =
          bmp.pixelOffset > afterHeader ? (bmp.pixelOffset - afterHeader) / paletteEntrySize : 0;
    } else if (coloursUsed != 0) {
      entries = coloursUsed;
    }
    entries = std::min<std::uint64_t>(entries, fullTable);
    if (afterHeader >= bytes.size()) {
      entries = 0;
    } else {
      entries = std::min<std::uint64_t>(entries, (bytes.size() - afterHeader) / paletteEntrySize);
    }
    bmp.paletteSize = std::size_t(entries);
    for (std::size_t i = 0; i < bmp.paletteSize; ++i) {
      const std::size_t at = std::size_t(afterHeader) + i * paletteEntrySize;
      const auto blue = std::uint8_t(bytes[at]);
      const auto green = std::uint8_t(bytes[at + 1]);
      const auto red = std::uint8_t(bytes[at + 2]);
      bmp.palette[i] = 0xFF000000u | Colour(red) << 16 | Colour(green) << 8 | blue;
    }
    return true;
  }

  // Without bit fields the masks are the fixed ones of the depth, and the
  // fourth byte of a 32-bit pixel is not alpha: such pixels are opaque. Only a
  // bit-fields file with an alpha mask gives its pixels their own alpha.
  if (bmp.compression == kCompressionBitFields) {
    std::uint64_t masksAt = afterHeader;  // a short header is followed by three masks
    if (headerSize >= 52) masksAt = h + kInfoHeaderSize;
    if (!Holds(bytes, masksAt, 12)) return false;
    bmp.red = ChannelOf(Read32(bytes, std::size_t(masksAt)));
    bmp.green = ChannelOf(Read32(bytes, std::size_t(masksAt) + 4));
    bmp.blue = ChannelOf(Read32(bytes, std::size_t(masksAt) + 8));
    if (headerSize >= 56) bmp.alpha = ChannelOf(Read32(bytes, h + kInfoHeaderSize + 12));
  } else if (bmp.bitsPerPixel == 16) {
    bmp.red = ChannelOf(0x7C00);
    bmp.green = ChannelOf(0x03E0);
    bmp.blue = ChannelOf(0x001F);
  } else {
    bmp.red = ChannelOf(0x00FF0000);
    bmp.green = ChannelOf(0x0000FF00);
    bmp.blue = ChannelOf(0x000000FF);
  }
  return true;
}

// Writes picture pixels into the target a row at a time, clipped to the area
// both share. The colour table is converted to the target's depth once.
class ClippedTarget {
 public:
  ClippedTarget(Image& target, const Bitmap& bmp) : target_(target), bmp_(bmp) {
    const bool usable =
        (target.bytesPerPixel == 2 || target.bytesPerPixel == 4) && target.width > 0 &&
        target.height > 0 &&
        std::int64_t(target.rowPitch) >= std::int64_t(target.width) * target.bytesPerPixel &&
        target.pixels.size() >= std::size_t(target.height) * std::size_t(target.rowPitch);
    if (usable) {
      width_ = std::min<std::int64_t>(bmp.width, target.width);
      height_ = std::min<std::int64_t>(bmp.height, target.height);
    }
    for (std::size_t i = 0; i < bmp.paletteSize; ++i)
      palette_[i] = StoredPixel(bmp.palette[i], target.bytesPerPixel);
  }
  std::int64_t Width() const { return width_; }
  std::int64_t Height() const { return height_; }
  bool Wide() const { return target_.bytesPerPixel == 4; }

  // The row's pixels x to x + count - 1 (cut to the shared area), each the
  // colour `colourAt(i)` gives for the i-th of them.
  template <typename ColourAt>
  void PutRow(std::int64_t x, std::int64_t y, std::int64_t count, ColourAt colourAt) {
    const std::int64_t n = Clip(x, y, count);
    if (n <= 0) return;
    if (Wide())
      Store<4>(x, y, n, [&](std::int64_t i) { return colourAt(i); });
    else
      Store<2>(x, y, n, [&](std::int64_t i) { return StoredPixel(colourAt(i), 2); });
  }
  // The same from colour-table indices: an index that has no entry leaves
  // its pixel be.
  template <typename IndexAt>
  void PutIndexedRow(std::int64_t x, std::int64_t y, std::int64_t count, IndexAt indexAt) {
    const std::int64_t n = Clip(x, y, count);
    if (n <= 0) return;
    const auto stored = [&](std::int64_t i) -> std::optional<std::uint32_t> {
      const std::uint32_t index = indexAt(i);
      if (index >= bmp_.paletteSize) return std::nullopt;
      return palette_[index];
    };
    if (Wide())
      Store<4>(x, y, n, stored);
    else
      Store<2>(x, y, n, stored);
  }
  // `count` pixels of one colour-table index.
  void FillIndexed(std::int64_t x, std::int64_t y, std::int64_t count, std::uint32_t index) {
    const std::int64_t n = Clip(x, y, count);
    if (n <= 0 || index >= bmp_.paletteSize) return;
    std::uint8_t* row = target_.Row(std::int32_t(y));
    if (Wide()) {
      auto* p = reinterpret_cast<std::uint32_t*>(row) + x;
      std::fill(p, p + n, palette_[index]);
    } else {
      auto* p = reinterpret_cast<std::uint16_t*>(row) + x;
      std::fill(p, p + n, std::uint16_t(palette_[index]));
    }
  }

 private:
  // How many of the `count` pixels from (x, y) lie in the shared area, whose
  // left edge is 0, so x is never negative.
  std::int64_t Clip(std::int64_t x, std::int64_t y, std::int64_t count) const {
    if (y < 0 || y >= height_ || x < 0 || x >= width_) return 0;
    return std::min(count, width_ - x);
  }
  template <int kBytes, typename StoredAt>
  void Store(std::int64_t x, std::int64_t y, std::int64_t n, StoredAt storedAt) {
    std::uint8_t* out = target_.Row(std::int32_t(y)) + std::size_t(x) * kBytes;
    for (std::int64_t i = 0; i < n; ++i, out += kBytes) {
      const std::optional<std::uint32_t> value = storedAt(i);
      if (!value) continue;
      if constexpr (kBytes == 4) {
        std::memcpy(out, &*value, 4);
      } else {
        const auto narrow = std::uint16_t(*value);
        std::memcpy(out, &narrow, 2);
      }
    }
  }

  Image& target_;
  const Bitmap& bmp_;
  std::array<std::uint32_t, 256> palette_{};  // the colour table as stored pixels
  std::int64_t width_ = 0;
  std::int64_t height_ = 0;
};

Colour MaskedColour(const Bitmap& bmp, std::uint32_t pixel) {
  const std::uint32_t alpha = bmp.alpha.bits == 0 ? 0xFF : ChannelValue(pixel, bmp.alpha);
  return alpha << 24 | ChannelValue(pixel, bmp.red) << 16 | ChannelValue(pixel, bmp.green) << 8 |
         ChannelValue(pixel, bmp.blue);
}

void DecodeRows(std::string_view bytes, const Bitmap& bmp, ClippedTarget& out) {
  const std::uint64_t bitsPerPixel = bmp.bitsPerPixel;
  const std::uint64_t stride = (std::uint64_t(bmp.width) * bitsPerPixel + 31) / 32 * 4;
  if (bmp.pixelOffset >= bytes.size()) return;
  const std::uint64_t dataSize = bytes.size() - bmp.pixelOffset;
  for (std::int64_t y = 0; y < out.Height(); ++y) {
    const std::uint64_t fileRow =
        bmp.topDown ? std::uint64_t(y) : std::uint64_t(bmp.height - 1 - y);
    if (fileRow >= (dataSize + stride - 1) / stride) continue;  // past the end of the file
    const std::uint64_t rowStart = bmp.pixelOffset + fileRow * stride;
    const std::uint64_t rowBytes = std::min(stride, bytes.size() - rowStart);
    const auto* row = reinterpret_cast<const std::uint8_t*>(bytes.data()) + rowStart;
    const std::int64_t readable =
        std::min<std::int64_t>(out.Width(), std::int64_t(rowBytes * 8 / bitsPerPixel));
    const auto at = [](std::int64_t x) { return std::size_t(x); };
    switch (bmp.bitsPerPixel) {
      case 1:
        out.PutIndexedRow(0, y, readable,
                          [&](std::int64_t x) { return (row[at(x) / 8] >> (7 - at(x) % 8)) & 1u; });
        break;
      case 4:
        out.PutIndexedRow(0, y, readable, [&](std::int64_t x) {
          return (row[at(x) / 2] >> (at(x) % 2 == 0 ? 4 : 0)) & 0xFu;
        });
        break;
      case 8:
        out.PutIndexedRow(0, y, readable,
                          [&](std::int64_t x) { return std::uint32_t(row[at(x)]); });
        break;
      case 16:
        out.PutRow(0, y, readable, [&](std::int64_t x) {
          return MaskedColour(bmp, Read16(bytes, std::size_t(rowStart) + at(x) * 2));
        });
        break;
      case 24:
        out.PutRow(0, y, readable, [&](std::int64_t x) {
          const std::uint8_t* p = row + at(x) * 3;
          return 0xFF000000u | Colour(p[2]) << 16 | Colour(p[1]) << 8 | p[0];
        });
        break;
      default:
        out.PutRow(0, y, readable, [&](std::int64_t x) {
          return MaskedColour(bmp, Read32(bytes, std::size_t(rowStart) + at(x) * 4));
        });
    }
  }
}

// Run-length pictures go from the bottom row up. Pixels that a code skips (a
// jump, the rest of a row after an early end of line, or everything after the
// end of the picture) keep what the image held; runs that go past the right
// edge are cut there, not carried over to the next row.
void DecodeRunLength(std::string_view bytes, const Bitmap& bmp, ClippedTarget& out) {
  const bool fourBit = bmp.compression == kCompressionRle4;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t end = bytes.size();
  if (bmp.pixelOffset >= end) return;
  std::size_t at = std::size_t(bmp.pixelOffset);
  std::int64_t x = 0;
  std::int64_t rowFromBottom = 0;
  // Every code takes at least two bytes, so the walk ends with the file.
  while (rowFromBottom < bmp.height && end - at >= 2) {
    const std::uint32_t count = data[at];
    const std::uint32_t value = data[at + 1];
    at += 2;
    const std::int64_t y = bmp.height - 1 - rowFromBottom;
    if (count > 0) {
      if (!fourBit || value >> 4 == (value & 0xF))
        out.FillIndexed(x, y, count, fourBit ? value & 0xF : value);
      else
        out.PutIndexedRow(x, y, count,
                          [&](std::int64_t i) { return i % 2 == 0 ? value >> 4 : value & 0xF; });
      x += count;
      continue;
    }
    switch (value) {
      case 0:  // end of the row
        x = 0;
        ++rowFromBottom;
        break;
      case 1:  // end of the picture
        return;
      case 2:  // jump right and up
        if (end - at < 2) return;
        x += data[at];
        rowFromBottom += data[at + 1];
        at += 2;
        break;
      default: {  // that many pixels given one by one, padded to a 16-bit boundary
        const std::size_t length = fourBit ? (value + 1) / 2 : value;
        const std::size_t present = std::min(length, end - at);
        const std::int64_t pixels = fourBit
                                        ? std::int64_t(std::min<std::size_t>(value, present * 2))
                                        : std::int64_t(present);
        const std::uint8_t* literal = data + at;
        out.PutIndexedRow(x, y, pixels, [&](std::int64_t i) -> std::uint32_t {
          const std::uint8_t byte = literal[std::size_t(fourBit ? i / 2 : i)];
          return fourBit ? (i % 2 == 0 ? byte >> 4 : byte & 0xF) : byte;
        });
        x += value;
        at += std::min(length + length % 2, end - at);
      }
    }
  }
}

void AppendLittleEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(char((value >> (8 * i)) & 0xFF));
}

}  // namespace

bool DecodeBitmapInto(std::string_view bytes, Image& target) {
  Bitmap bmp;
  if (!ParseBitmap(bytes, bmp)) return false;
  // A picture may write any pixel of the image; it counts as a change of all
  // of it.
  target.changes.Add(target.Bounds());
  ClippedTarget out(target, bmp);
  if (bmp.compression == kCompressionRle8 || bmp.compression == kCompressionRle4) {
    DecodeRunLength(bytes, bmp, out);
  } else {
    DecodeRows(bytes, bmp, out);
  }
  return true;
}

std::string EncodeScreenBitmap(const Image& screen) {
  if ((screen.bytesPerPixel != 2 && screen.bytesPerPixel != 4) || screen.width <= 0 ||
      screen.height <= 0 ||
      screen.pixels.size() < std::size_t(screen.height) * std::size_t(screen.rowPitch))
    return std::string();
  const bool full = screen.bytesPerPixel == 4;
  const std::uint32_t bitsPerPixel = full ? 32 : 24;
  const std::uint64_t rowBytes =
      full ? std::uint64_t(screen.width) * 4 : (std::uint64_t(screen.width) * 3 + 3) / 4 * 4;
  const std::uint64_t dataSize = rowBytes * std::uint64_t(screen.height);
  constexpr std::uint32_t kDataOffset = kFileHeaderSize + kInfoHeaderSize;
  if (dataSize + kDataOffset > 0xFFFFFFFFu) return std::string();

  std::string out;
  out.reserve(std::size_t(kDataOffset + dataSize));
  out += "BM";
  AppendLittleEndian(out, std::uint32_t(kDataOffset + dataSize), 4);
  AppendLittleEndian(out, 0, 2);
  AppendLittleEndian(out, 0, 2);
  AppendLittleEndian(out, kDataOffset, 4);
  AppendLittleEndian(out, kInfoHeaderSize, 4);
  AppendLittleEndian(out, std::uint32_t(screen.width), 4);
  AppendLittleEndian(out, std::uint32_t(screen.height), 4);
  AppendLittleEndian(out, 1, 2);  // planes
  AppendLittleEndian(out, bitsPerPixel, 2);
  AppendLittleEndian(out, kCompressionNone, 4);
  AppendLittleEndian(out, std::uint32_t(dataSize), 4);
  AppendLittleEndian(out, 2834, 4);  // pixels per metre, about 72 per inch
  AppendLittleEndian(out, 2834, 4);
  AppendLittleEndian(out, 0, 4);  // colours used
  AppendLittleEndian(out, 0, 4);  // important colours

  for (std::int32_t y = screen.height - 1; y >= 0; --y) {
    const std::size_t rowStart = out.size();
    for (std::int32_t x = 0; x < screen.width; ++x) {
      const std::uint32_t stored = screen.GetPixel(x, y);
      if (full) {
        AppendLittleEndian(out, stored, 4);
      } else {
        const Colour colour = ColourOfPixel(stored, 2);
        AppendLittleEndian(out, colour & 0xFFFFFF, 3);  // blue, green, red
      }
    }
    out.resize(rowStart + std::size_t(rowBytes), '\0');
  }
  return out;
}

}  // namespace keplets
