// The label table: named positions in programs' code, qualified by program index.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "script/observer.h"

namespace keplets {

struct System;

struct Label {
  std::string qualifiedName;  // program index + "_" + name as in the file
  std::uint32_t address = 0;
};

struct LabelTable {
  std::vector<Label> entries;  // slot n is entries[n - 1]

  // Lookups answer from an index of the lower-cased qualified names, each
  // pointing at the first entry (in registration order) of that name. It
  // catches up with entries appended since the last lookup, so it always
  // gives what a walk from the first entry would give.
  mutable std::unordered_map<std::string, std::size_t> firstOfName;
  mutable std::size_t indexedCount = 0;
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
