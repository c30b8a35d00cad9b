// The interpreter: one time slice of one program per call.
#pragma once

#include <cstdint>

namespace keplets {

struct System;

void RunTimeSlice(System& system, std::int32_t programIndex);
// RunTimeSlice of every index from 0 to the highest, read by the caller
// before the first slice.
void RunTimeSlices(System& system, std::int32_t highestIndex);

}  // namespace keplets
