// The memory budget: one ceiling on what texts, tables and caches may take
// together, well below what the machine has, so that a program that grows
// memory without bound (a text doubled in a loop, a program that starts
// itself twice) ends the run through the panic screen before the allocator
// fails, and never drives the machine into swap.
//
// Each table charges what it grows by on its own insert and grow paths and
// gives back what it lets go, so the figure follows the tables' design and is
// checked where the growth happens. A process-wide counting allocator would
// see every allocation, but it would be a mutable global shared by every
// System of a process (the tests make many), it would count the images,
// which have a failure path of their own, and it could only fail in the
// middle of whatever allocated. The figures are estimates in bytes (string
// capacities, element sizes and a fixed cost for a record's bookkeeping),
// which is all a ceiling needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

namespace keplets {

inline constexpr const char* kOutOfMemoryReason = "Out of memory!";

// Thrown when a charge would pass the ceiling. It is a bad_alloc, so the
// main loop ends both it and a real allocation failure the same way.
struct MemoryCeilingReached : std::bad_alloc {
  const char* what() const noexcept override { return "memory ceiling reached"; }
};

class MemoryBudget {
 public:
  static constexpr std::uint64_t kCeiling = std::uint64_t{256} << 20;
  // What a record of any table costs besides its texts: the element itself
  // and a node of the name index beside it, roughly.
  static constexpr std::uint64_t kRecordCost = 128;

  explicit MemoryBudget(std::uint64_t ceiling = kCeiling) : ceiling_(ceiling) {}

  // Throws MemoryCeilingReached when `bytes` more would pass the ceiling;
  // nothing is charged then.
  void Check(std::uint64_t bytes) const {
    if (used_ > ceiling_ || bytes > ceiling_ - used_) throw MemoryCeilingReached();
  }
  void Charge(std::uint64_t bytes) {
    Check(bytes);
    used_ += bytes;
  }
  void Refund(std::uint64_t bytes) { used_ -= bytes < used_ ? bytes : used_; }
  // A text or array that went from `before` to `after` bytes.
  void Recharge(std::uint64_t before, std::uint64_t after) {
    if (after > before)
      Charge(after - before);
    else
      Refund(before - after);
  }

  // What a text or array went from and to once its growth was checked: the
  // true figure is kept even when it lands past the ceiling, for the next
  // check to meet.
  void Settle(std::uint64_t before, std::uint64_t after) {
    if (after > before)
      used_ += after - before;
    else
      Refund(before - after);
  }

  std::uint64_t Used() const { return used_; }
  std::uint64_t Ceiling() const { return ceiling_; }
  // Tests lower it to reach it quickly.
  void SetCeiling(std::uint64_t ceiling) { ceiling_ = ceiling; }

 private:
  std::uint64_t ceiling_;
  std::uint64_t used_ = 0;
};

// What a text's own buffer takes: nothing while it fits in the string itself.
inline std::uint64_t TextBytes(const std::string& text) {
  return text.capacity() > std::string().capacity() ? text.capacity() + 1 : 0;
}

// The one way a table changes a text it has been charged for (`copies` times
// over): the budget follows what the text's buffer grew or shrank by.
template <typename Change>
void ChangeChargedText(MemoryBudget& budget, std::string& text, Change change,
                       std::uint64_t copies = 1) {
  const std::uint64_t before = TextBytes(text);
  change(text);
  budget.Recharge(copies * before, copies * TextBytes(text));
}

}  // namespace keplets
