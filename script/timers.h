// Timers: made as controls of type 0, fired once per main-loop pass.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/memory_budget.h"

namespace keplets {

struct System;

struct Timer {
  std::string name;  // trimmed
  std::uint8_t enabled = 0;
  std::int32_t program = 0;
  std::int32_t interval = 0;  // milliseconds
  double due = 0.0;           // ClockSeconds reading at or after which it fires
  std::string callback;       // lower case
};

class TimerTable {
 public:
  explicit TimerTable(MemoryBudget* budget = nullptr) : budget_(budget) {}

  std::vector<Timer> entries;  // slot n is entries[n - 1]

  // Appends a timer, charged to the budget first: the one way timers come in.
  Timer& Add(Timer timer);
  // Changes a timer's callback, its growth charged.
  void SetCallback(Timer& timer, std::string callback);

 private:
  MemoryBudget* budget_;
};

void CreateTimer(System& system, std::int32_t program, std::string_view name);
void SetTimerProperty(System& system, std::int32_t program, std::string_view name,
                      std::string_view property, std::string_view value);
// The timer step of the main loop.
void FireTimers(System& system);

}  // namespace keplets
