/*
 * Shrinks a picture by area averaging: each target pixel becomes the mean of the source area it
 * covers, with partly covered pixels counted by their share. The quick routine works one axis at a
 * time, first across each source row and then down the columns, using overlap weights worked out
 * once per axis. A plain routine reaches the same pixels by measuring each overlap directly. Both
 * do whole-number arithmetic and divide once, at the end, and both leave the output empty for a
 * request they cannot serve.
 */
#include "platform/shrink.h"

#include <algorithm>

namespace keplets {
namespace {

// Which source pixels a target pixel covers along one axis, and by how much.
// Target pixel d spans [d * from, (d + 1) * from) and source pixel s spans
// [s * to, (s + 1) * to), both in units of 1 / (from * to) of the picture;
// the weights of one target pixel add up to `from`.
struct Span {
  std::int32_t first = 0;
  std::vector<std::uint32_t> weights;
};

// With from 5 and to 2, target 0 spans [0, 5) and gets first 0 and weights 2, 2, 1; target 1 spans
// [5, 10) and gets first 2 and weights 1, 2, 2. Source pixel 2 is thus split between both.
std::vector<Span> Spans(std::int32_t from, std::int32_t to) {
  std::vector<Span> spans(std::size_t(std::max(to, 0)));
  for (std::int32_t d = 0; d < to; ++d) {
    // Widened before multiplying, since d * from can pass 32 bits.
    const std::int64_t begin = std::int64_t(d) * from, end = begin + from;
    Span& span = spans[std::size_t(d)];
    span.first = std::int32_t(begin / to);
    for (std::int64_t s = span.first; s * to < end && s < from; ++s) {
      const std::int64_t lo = std::max(begin, s * to), hi = std::min(end, (s + 1) * to);
      span.weights.push_back(std::uint32_t(hi - lo));
    }
  }
  return spans;
}

// The three channels of a source pixel, as 8-bit values.
void Channels(const Image& source, std::int32_t x, std::int32_t y, std::uint32_t c[3]) {
  const Colour colour = ColourOfPixel(source.GetPixel(x, y), source.bytesPerPixel);
  c[0] = (colour >> 16) & 0xFF;
  c[1] = (colour >> 8) & 0xFF;
  c[2] = colour & 0xFF;
}

// Adding half the divisor rounds to nearest: a sum of 510 over a total of 4 gives 512 / 4 = 128.
// The top byte stays 0xFF, so the result is opaque. The total must not be zero.
std::uint32_t Mean(const std::uint64_t sum[3], std::uint64_t total) {
  std::uint32_t pixel = 0xFF000000;
  for (int i = 0; i < 3; ++i) pixel |= std::uint32_t((sum[i] + total / 2) / total) << (16 - 8 * i);
  return pixel;
}

// Equal sizes pass, enlarging does not. The positive sizes also keep the divisors in Spans and
// Mean above zero.
bool Usable(const Image& source, std::int32_t width, std::int32_t height) {
  return width > 0 && height > 0 && width <= source.width && height <= source.height &&
         (source.bytesPerPixel == 4 || source.bytesPerPixel == 2);
}

}  // namespace

void ShrinkPicture(const Image& source, std::int32_t width, std::int32_t height,
                   std::vector<std::uint32_t>& out, std::vector<std::uint32_t>& scratch) {
  out.clear();
  if (!Usable(source, width, height)) return;
  const std::vector<Span> columns = Spans(source.width, width);
  const std::vector<Span> rows = Spans(source.height, height);
  // Rows first: every source row summed into `width` target columns, three
  // channels each. A sum is at most 255 x the source width: it fits.
  scratch.assign(std::size_t(width) * 3 * std::size_t(source.height), 0);
  for (std::int32_t y = 0; y < source.height; ++y) {
    std::uint32_t* sums = scratch.data() + std::size_t(y) * std::size_t(width) * 3;
    for (std::int32_t d = 0; d < width; ++d) {
      const Span& span = columns[std::size_t(d)];
      std::uint32_t c[3];
      for (std::size_t i = 0; i < span.weights.size(); ++i) {
        Channels(source, span.first + std::int32_t(i), y, c);
        for (int k = 0; k < 3; ++k) sums[3 * d + k] += c[k] * span.weights[i];
      }
    }
  }
  // Column weights add up to the source width and row weights to its height, so this product is
  // the full weight of every target pixel.
  const std::uint64_t total = std::uint64_t(source.width) * std::uint64_t(source.height);
  out.resize(std::size_t(width) * std::size_t(height));
  std::vector<std::uint64_t> column(std::size_t(width) * 3);
  for (std::int32_t d = 0; d < height; ++d) {
    const Span& span = rows[std::size_t(d)];
    // The sums belong to one target row and must start again from zero for the next.
    std::fill(column.begin(), column.end(), 0);
    for (std::size_t i = 0; i < span.weights.size(); ++i) {
      const std::uint32_t* sums =
          scratch.data() + std::size_t(span.first + std::int32_t(i)) * std::size_t(width) * 3;
      for (std::size_t k = 0; k < column.size(); ++k)
        column[k] += std::uint64_t(sums[k]) * span.weights[i];
    }
    for (std::int32_t x = 0; x < width; ++x)
      out[std::size_t(d) * std::size_t(width) + std::size_t(x)] = Mean(&column[3 * x], total);
  }
}

// Visits the whole source height for each target pixel, so its cost grows with the product of both
// picture sizes; it needs no scratch buffer.
void ShrinkPicturePlain(const Image& source, std::int32_t width, std::int32_t height,
                        std::vector<std::uint32_t>& out) {
  out.clear();
  if (!Usable(source, width, height)) return;
  const std::int64_t sw = source.width, sh = source.height;
  out.resize(std::size_t(width) * std::size_t(height));
  for (std::int32_t ty = 0; ty < height; ++ty) {
    for (std::int32_t tx = 0; tx < width; ++tx) {
      std::uint64_t sum[3] = {0, 0, 0};
      for (std::int32_t y = 0; y < source.height; ++y) {
        // The overlap is the smaller end minus the larger start. Shrinking 3 rows to 2, target row
        // 0 spans [0, 3): source row 1 at [2, 4) gives 1, and row 2 at [4, 6) gives -1 and is
        // skipped.
        const std::int64_t wy = std::min((ty + 1) * sh, (y + 1) * std::int64_t(height)) -
                                std::max(ty * sh, y * std::int64_t(height));
        if (wy <= 0) continue;
        for (std::int32_t x = 0; x < source.width; ++x) {
          const std::int64_t wx = std::min((tx + 1) * sw, (x + 1) * std::int64_t(width)) -
                                  std::max(tx * sw, x * std::int64_t(width));
          if (wx <= 0) continue;
          std::uint32_t c[3];
          Channels(source, x, y, c);
          for (int k = 0; k < 3; ++k) sum[k] += std::uint64_t(c[k]) * std::uint64_t(wx * wy);
        }
      }
      out[std::size_t(ty) * std::size_t(width) + std::size_t(tx)] =
          Mean(sum, std::uint64_t(sw) * std::uint64_t(sh));
    }
  }
}

}  // namespace keplets
