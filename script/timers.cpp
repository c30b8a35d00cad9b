#include "script/timers.h"

#include <string>

#include "base/control_properties.h"
#include "base/numbers.h"
#include "base/text.h"
#include "kernel/system.h"
#include "script/labels.h"

namespace keplets {

namespace {

double IntervalSeconds(const Timer& timer) { return double(timer.interval) / 1000.0; }

}  // namespace

Timer& TimerTable::Add(Timer timer) {
  if (budget_)
    budget_->Charge(RecordBytes(sizeof(Timer)) + TextBytes(timer.name) + TextBytes(timer.callback));
  return entries.emplace_back(std::move(timer));
}

void TimerTable::SetCallback(Timer& timer, std::string callback) {
  if (budget_)
    ChangeChargedText(*budget_, timer.callback,
                      [&](std::string& text) { text = std::move(callback); });
  else
    timer.callback = std::move(callback);
}

void CreateTimer(System& system, std::int32_t program, std::string_view name) {
  Timer timer;
  timer.name = std::string(TrimBlanks(name));
  timer.program = program;
  system.timers.Add(std::move(timer));
}

void SetTimerProperty(System& system, std::int32_t program, std::string_view name,
                      std::string_view property, std::string_view value) {
  Timer* target = nullptr;
  for (Timer& timer : system.timers.entries) {
    if (timer.program == program && EqualsIgnoringCase(timer.name, name)) {
      target = &timer;
      break;
    }
  }
  if (target == nullptr) return;
  const std::string_view trimmed = TrimBlanks(value);
  const auto known = FindTimerProperty(property);
  if (!known) return;
  switch (*known) {
    case TimerProperty::Enabled:
      if (trimmed == "1" || EqualsIgnoringCase(trimmed, "true")) {
        target->enabled = 1;
        target->due = system.platform.ClockSeconds() + IntervalSeconds(*target);
      } else {
        target->enabled = 0;
      }
      break;
    case TimerProperty::Interval:
      target->interval = RoundToInteger(TextToNumber(trimmed));
      break;
    case TimerProperty::Callback:
      system.timers.SetCallback(*target, LowerCase(trimmed));
      break;
  }
}

void FireTimers(System& system) {
  const double now = system.platform.ClockSeconds();
  // Starting a handler only moves a program counter, so the table cannot
  // grow under the walk; it keeps to the timers counted at its start anyway.
  const std::size_t count = system.timers.entries.size();
  for (std::size_t slot = 0; slot < count; ++slot) {
    Timer& timer = system.timers.entries[slot];
    if (timer.enabled != 1 || now < timer.due) continue;
    StartHandler(system, timer.program, timer.callback, HandlerCause::Timer);
    // From the moment of firing: a late timer does not make up lost periods.
    timer.due = system.platform.ClockSeconds() + IntervalSeconds(timer);
  }
}

}  // namespace keplets
