// The session of a run in the window, which both window programs (keplets,
// and keplets-desktop in develop mode) record and keep as ./ss/session.txt.
#pragma once

#include <string_view>

namespace keplets {

class Platform;

inline constexpr const char* kWindowSessionPath = "./ss/session.txt";

// Whether to record one: always, unless KEPLETS_SESSION=0 (for measurements of
// what recording costs).
bool WindowSessionWanted();

// Writes the recorded session, readable by the user alone, and says on
// standard error, as PROGRAM, that it is at SHOWN (or could not be written).
void WriteWindowSession(const Platform& platform, std::string_view program,
                        std::string_view shown = kWindowSessionPath);

}  // namespace keplets
