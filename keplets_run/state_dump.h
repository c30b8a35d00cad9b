// What keplets-run writes at the end of a run: the variable store as lines of
// tab-separated fields, and the system's tables as one JSON object.
#pragma once

#include <string>

namespace keplets {

struct System;

std::string DumpVariables(const System& system);
std::string DumpState(const System& system);

}  // namespace keplets
