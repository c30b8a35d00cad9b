// The program table and the KPS loader.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/memory_budget.h"
#include "platform/image.h"

namespace keplets {

struct System;
// What every slice reads comes first, so that a pass over many programs
// touches one cache line of each.
struct Program {
  std::int32_t pc = 0;         // 1-based position of the next byte; 0 = idle
  std::int32_t wait = 0;       // slices still to sleep through
  std::uint32_t version = 0;   // new with every code and number; what its caches are keyed by
  std::uint32_t number = 0;    // random, at most nine digits; scopes variables
  Colour colour = 0xFF000000;  // drawing colour
  std::string code;            // the code section; fixed once ParseProgram has stored it
  std::string fileName;        // the path given to LoadProgram, blanks trimmed
};

class ProgramTable {
 public:
  explicit ProgramTable(MemoryBudget* budget = nullptr) : budget_(budget) {}

  std::vector<Program> entries;  // indexed by program index
  std::int32_t HighestIndex() const { return std::int32_t(entries.size()) - 1; }

  // Appends an entry, charged to the budget first: the one way programs come in.
  Program& Add(Program program);
  // Gives the program at the index a new code, with the next version.
  void SetCode(std::int32_t index, std::string code);
  // Gives the program another number, with the next version: its names are
  // scoped by the number, so what was looked up under the old one is stale.
  void Renumber(std::int32_t index, std::uint32_t number);

 private:
  MemoryBudget* budget_;
  std::uint32_t lastVersion_ = 0;  // the ceiling is met long before it could wrap
};

// The new program's number, or 0 when the file cannot be read or has a fault
// (a faulty file still gets its entry).
std::uint32_t LoadProgram(System& system, std::string_view path);
std::uint32_t AddProgram(System& system, std::string_view path);
std::uint32_t NewProgramNumber(System& system);
// True when a fault was met.
bool ParseProgram(System& system, std::string_view contents, std::int32_t index);

// A program's name for its variable or Keplet: its program number in
// decimal, "." and the name unchanged.
std::string ScopedName(const System& system, std::int32_t programIndex, std::string_view name);

}  // namespace keplets
