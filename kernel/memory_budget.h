// The memory budget: one ceiling on what texts, tables and caches take together,
// so that a program that grows without bound ends through the panic screen
// before the allocator fails or the machine swaps.
//
// Each table charges in its one insert path and through ChangeChargedText, and
// gives back what it lets go; the figures are estimates (the allocator's
// block sizes of texts, element sizes with a vector's slack, the index node
// and buckets of a record). A counting allocator would be a
// global shared by every System, and could fail only in the middle of a step.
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

// What the allocator takes for a block of `bytes`: its header, rounded up to
// its 16-byte steps, and never less than its smallest block.
inline constexpr std::uint64_t AllocatedBytes(std::uint64_t bytes) {
  if (bytes == 0) return 0;
  const std::uint64_t block = (bytes + 8 + 15) & ~std::uint64_t{15};
  return block < 32 ? 32 : block;
}

// A record's element in a vector that holds between one and two times its
// size as it grows (half as much again, on average).
inline constexpr std::uint64_t ElementBytes(std::uint64_t elementBytes) {
  return elementBytes + elementBytes / 2;
}

// A node of a name index (the node, its key and value, the cached hash) with
// its share of the buckets.
inline constexpr std::uint64_t IndexEntryBytes() {
  return AllocatedBytes(8 + sizeof(std::string) + 8 + 8) + 16;
}

// What a record of a table with a name index takes besides its texts.
inline constexpr std::uint64_t RecordBytes(std::uint64_t elementBytes) {
  return ElementBytes(elementBytes) + IndexEntryBytes();
}

// What a text's own buffer takes: nothing while it fits in the string itself.
inline std::uint64_t TextBytes(const std::string& text) {
  return text.capacity() > std::string().capacity() ? AllocatedBytes(text.capacity() + 1) : 0;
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
