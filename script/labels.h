// The label table: named positions in programs' code, qualified by program index.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kernel/memory_budget.h"
#include "script/observer.h"

namespace keplets {

struct System;

struct Label {
  std::string qualifiedName;  // program index + "_" + name as in the file
  std::uint32_t address = 0;
};

// The labels in registration order, with an index of the lower-cased
// qualified names: each points at the first entry of that name, the only one
// a lookup can reach, so an entry once indexed stays the answer for good.
class LabelTable {
 public:
  explicit LabelTable(MemoryBudget* budget = nullptr) : budget_(budget) {}

  // Appends an entry, charged to the budget first; the one way labels come in.
  void Add(Label label);
  // Address of the first entry whose lower-cased qualified name is the key,
  // or 0. The same as a walk from the first entry.
  std::uint32_t AddressOf(const std::string& key) const;

  const std::vector<Label>& Entries() const { return entries_; }  // slot n is entry n - 1

 private:
  MemoryBudget* budget_;
  std::vector<Label> entries_;
  std::unordered_map<std::string, std::size_t> firstOfName_;
};

void RegisterLabel(System& system, std::int32_t program, std::string_view name,
                   std::uint32_t address);
// Address of the first label of the program with that name, compared in lower
// case (A to Z only); 0 when there is none.
std::uint32_t FindLabel(const System& system, std::int32_t program, std::string_view name);
// Sets the program's program counter to FindLabel of the label.
void StartHandler(System& system, std::int32_t program, std::string_view label, HandlerCause cause);

// The table's lower-cased key for a program's label: index, "_", name.
std::string LabelKey(std::int32_t program, std::string_view name);

}  // namespace keplets
