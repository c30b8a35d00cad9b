// What keplets-run writes at the end of a run: the variable store as lines of
// tab-separated fields, and the system's tables as one JSON object.
#pragma once

#include <string>

namespace keplets {

struct System;

std::string DumpVariables(const System& system);
std::string DumpState(const System& system);
// A JSON string literal; every byte above 0x7F stands as the code point of the
// same value, so bytes round-trip.
std::string JsonString(const std::string& bytes);

}  // namespace keplets
