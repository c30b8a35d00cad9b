// The rows of the screen written since its picture was last shown, kept as a
// few spans of rows, so that a backend that copies the picture somewhere
// (a window's texture) copies only those rows.
#pragma once

#include <cstdint>
#include <vector>

namespace keplets {

class WrittenRows {
 public:
  // Rows first to end - 1.
  struct Span {
    std::int32_t first = 0;
    std::int32_t end = 0;
    bool operator==(const Span&) const = default;
  };
  // Beyond this many spans, the two nearest are joined with the rows between
  // them: a few more rows copied cost less than many separate copies.
  static constexpr std::size_t kMaxSpans = 8;

  // Adds rows first to end - 1 (nothing when end <= first).
  void Add(std::int32_t first, std::int32_t end);
  void Clear() { spans_.clear(); }
  bool Empty() const { return spans_.empty(); }
  // Ascending, apart from each other by at least one row, every row added
  // inside one of them.
  const std::vector<Span>& Spans() const { return spans_; }

 private:
  std::vector<Span> spans_;
};

}  // namespace keplets
