// The interpreter: one time slice of one program per call.
#pragma once

#include <cstdint>

namespace keplets {

struct System;

void RunTimeSlice(System& system, std::int32_t programIndex);

}  // namespace keplets
