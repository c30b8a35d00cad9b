/*
 * Keeps the spans sorted and apart by merging each new range with its neighbours before inserting
 * it, then limits their number.
 */
#include "platform/written_rows.h"

#include <algorithm>
#include <limits>

namespace keplets {

void WrittenRows::Add(std::int32_t first, std::int32_t end) {
  if (end <= first) return;
  // The spans that touch or overlap the new one are taken into it.
  auto from = std::lower_bound(spans_.begin(), spans_.end(), first,
                               [](const Span& s, std::int32_t row) { return s.end < row; });
  auto to = from;
  // Touching counts as overlap: with spans 0-3 and 5-8, adding 3-5 leaves the single span 0-8.
  while (to != spans_.end() && to->first <= end) {
    first = std::min(first, to->first);
    end = std::max(end, to->end);
    ++to;
  }
  from = spans_.erase(from, to);
  spans_.insert(from, Span{first, end});
  // One call adds at most one span, so a single join restores the limit.
  if (spans_.size() <= kMaxSpans) return;
  std::size_t nearest = 0;
  std::int64_t gap = std::numeric_limits<std::int64_t>::max();
  for (std::size_t i = 0; i + 1 < spans_.size(); ++i) {
    const std::int64_t g = std::int64_t(spans_[i + 1].first) - spans_[i].end;
    if (g < gap) {
      gap = g;
      nearest = i;
    }
  }
  spans_[nearest].end = spans_[nearest + 1].end;
  spans_.erase(spans_.begin() + std::ptrdiff_t(nearest) + 1);
}

}  // namespace keplets
