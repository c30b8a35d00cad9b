// The time of day as the system shows it: eight characters, HH:MM:SS.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace keplets {

// "HH:MM:SS" of a number of seconds since midnight (taken modulo a day).
std::string FormatTimeOfDay(std::int64_t secondsOfDay);
// The seconds since midnight of such a text, or false when it is none.
bool ParseTimeOfDay(std::string_view text, std::int32_t& secondsOfDay);

// Whole milliseconds since it was made, from the machine's coarse monotonic
// clock: the main loop reads the clock once a pass, and a reading of the fine
// clock costs about as much as a whole pass of an empty loop. Its steps are a
// few milliseconds, far below the second that timers and pass counting need.
class CoarseMilliseconds {
 public:
  CoarseMilliseconds();
  double Now() const;

 private:
  std::int64_t startMilliseconds_;
};

// The local time of day. The main loop asks on every pass, so the local time
// is worked out only when the second has changed.
class LocalTimeOfDay {
 public:
  const std::string& Now();

 private:
  std::int64_t second_ = -1;
  std::string text_;
};

}  // namespace keplets
