// The Keplet table: every image DC, the Desktop at entry 0 and the Keplets
// after it, with the z-order list. Apart from the operations on Keplets, which
// compose the screen, so that the compositor can read the table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/memory_budget.h"
#include "platform/image.h"

namespace keplets {

struct Keplet {
  std::string name;              // trimmed and lower-cased
  std::unique_ptr<Image> image;  // null when the facility made none
  std::int32_t x1 = 0;
  std::int32_t y1 = 0;
  std::int32_t x2 = 0;  // one past the right column
  std::int32_t y2 = 0;  // one past the bottom row
  std::uint8_t visible = 0;
  std::string title;
  std::uint8_t hasCaption = 0;
  std::string keyBuffer;
};

class KepletTable {
 public:
  explicit KepletTable(MemoryBudget* budget = nullptr) : budget_(budget) {}

  // Appends an entry of the already normalised name, at the bottom of the
  // z-order list, charged to the budget first; the one way entries come in.
  Keplet& Add(std::string normalisedName);
  // The first entry whose name equals an already normalised name, or -1. A
  // later entry of the same name is never reached by name, so an entry once
  // found stays the answer for good.
  std::int32_t FirstNamed(const std::string& normalisedName) const;

  std::int32_t HighestIndex() const { return std::int32_t(entries_.size()) - 1; }
  const std::vector<Keplet>& Entries() const { return entries_; }
  Keplet& At(std::int32_t index) { return entries_[std::size_t(index)]; }
  const Keplet& At(std::int32_t index) const { return entries_[std::size_t(index)]; }

  // zOrder[p] is the Keplet at position p; 1 is the topmost, 0 the Desktop.
  std::vector<std::int32_t> zOrder;

 private:
  MemoryBudget* budget_;
  std::vector<Keplet> entries_;
  std::unordered_map<std::string, std::int32_t> firstOfName_;
};

}  // namespace keplets
