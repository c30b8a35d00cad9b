// The interpreter: one time slice of one program per call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace keplets {

struct System;

void RunTimeSlice(System& system, std::int32_t programIndex);

// A program's name for its variable or Keplet: its program number in
// decimal, "." and the name unchanged.
std::string ScopedName(const System& system, std::int32_t programIndex, std::string_view name);

}  // namespace keplets
