// The label table: named positions in programs' code, qualified by program index.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace keplets {

struct System;

struct Label {
  std::string qualifiedName;  // program index + "_" + name as in the file
  std::uint32_t address = 0;
};

struct LabelTable {
  std::vector<Label> entries;  // slot n is entries[n - 1]
};

void RegisterLabel(System& system, std::int32_t program, std::string_view name, std::uint32_t address);
// Address of the first label of the program with that name, compared in lower
// case (A to Z only); 0 when there is none.
std::uint32_t FindLabel(const System& system, std::int32_t program, std::string_view name);
// Sets the program's program counter to FindLabel of the label.
void StartHandler(System& system, std::int32_t program, std::string_view label);

}  // namespace keplets
