#include "platform/region.h"

#include <cstdint>
#include <limits>

namespace keplets {

namespace {

// Whether the two make one rectangle side by side or one above the other.
bool FormOneRect(const PixelRect& a, const PixelRect& b) {
  if (a.left == b.left && a.right == b.right) return a.bottom == b.top || b.bottom == a.top;
  if (a.top == b.top && a.bottom == b.bottom) return a.right == b.left || b.right == a.left;
  return false;
}

}  // namespace

void Region::Add(PixelRect r) {
  r = Intersection(r, bounds_);
  if (r.Empty()) return;
  // Already inside one rectangle (the whole bounds, or a Keplet's place that
  // many Keplets stacked there add again): nothing to join.
  for (std::size_t i = 0; i < count_; ++i)
    if (Contains(rects_[i], r)) return;
  Join(r);
  if (count_ <= kMaxRects) return;
  std::size_t a = 0, b = 1;
  std::int64_t least = std::numeric_limits<std::int64_t>::max();
  for (std::size_t i = 0; i < count_; ++i) {
    for (std::size_t j = i + 1; j < count_; ++j) {
      const std::int64_t added =
          BoundingUnion(rects_[i], rects_[j]).Area() - rects_[i].Area() - rects_[j].Area();
      if (added < least) least = added, a = i, b = j;
    }
  }
  const PixelRect joined = BoundingUnion(rects_[a], rects_[b]);
  Remove(b);  // the later one first, so that a stays where it is
  Remove(a);
  Join(joined);
}

// Takes every rectangle that overlaps r, or makes one with it, into it until
// none does, then keeps it.
void Region::Join(PixelRect r) {
  for (std::size_t i = 0; i < count_;) {
    if (Intersection(rects_[i], r).Empty() && !FormOneRect(rects_[i], r)) {
      ++i;
      continue;
    }
    r = BoundingUnion(r, rects_[i]);
    Remove(i);
    i = 0;
  }
  rects_[count_++] = r;
}

}  // namespace keplets
