// The damage of a screen: a few rectangles inside it that do not overlap, so
// that the composition paints a pixel at most once and a backend uploads only
// what was written.
#pragma once

#include <array>
#include <cstddef>

#include "platform/image.h"

namespace keplets {

class Region {
 public:
  // Beyond this many rectangles, the two whose joining adds the least area
  // are joined: a few more pixels copied cost less than many separate copies.
  static constexpr std::size_t kMaxRects = 8;

  explicit Region(const PixelRect& bounds = {}) : bounds_(bounds) {}

  // Adds the part of r inside the bounds; rectangles it overlaps, or that
  // make one rectangle with it, are joined into it.
  void Add(PixelRect r);
  void Clear() { count_ = 0; }
  // Clears it and sets the bounds that later rectangles are cut to.
  void Reset(const PixelRect& bounds) {
    bounds_ = bounds;
    count_ = 0;
  }
  bool Empty() const { return count_ == 0; }
  const PixelRect* begin() const { return rects_.data(); }
  const PixelRect* end() const { return rects_.data() + count_; }

 private:
  void Join(PixelRect r);
  void Remove(std::size_t i) { rects_[i] = rects_[--count_]; }

  PixelRect bounds_;
  std::array<PixelRect, kMaxRects + 1> rects_{};
  std::size_t count_ = 0;
};

}  // namespace keplets
