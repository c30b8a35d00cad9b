// The program table and the KPS loader.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/image.h"

namespace keplets {

struct System;
struct Program {
  std::string fileName;        // the path given to LoadProgram, blanks trimmed
  std::uint32_t number = 0;    // random, at most nine digits; scopes variables
  std::string code;            // the code section; fixed once ParseProgram has stored it
  std::int32_t pc = 0;         // 1-based position of the next byte; 0 = idle
  std::int32_t wait = 0;       // slices still to sleep through
  Colour colour = 0xFF000000;  // drawing colour
};

struct ProgramTable {
  std::vector<Program> entries;  // indexed by program index
  std::int32_t HighestIndex() const { return std::int32_t(entries.size()) - 1; }
};

// The new program's number, or 0 when the file cannot be read or has a fault
// (a faulty file still gets its entry).
std::uint32_t LoadProgram(System& system, std::string_view path);
std::uint32_t AddProgram(System& system, std::string_view path);
std::uint32_t NewProgramNumber(System& system);
// True when a fault was met.
bool ParseProgram(System& system, std::string_view contents, std::int32_t index);

}  // namespace keplets
